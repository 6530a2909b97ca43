// End-condition data of general splines (type 15, sub type 0): the tangent
// angle at every knot with its derivatives on both sides (records 5300 and
// 5301), the per-bay scales (5302) and the z offset (5303); the conversion
// of the old single-precision form (1500, 1501) on every load; and keeping
// the data in line when a spline is mirrored, scaled or copied.
//
// Reads and writes attribute-data records of spline elements through the
// element store; reads UNITS.toler. Buffers are kernel allocations sized
// from the spline's bay count.
//
// Invariants:
//   1. Angle data of n bays: per bay {angle at the knot, derivative at the
//      bay's start, derivative at its end}, then the last knot's angle:
//      3n + 1 doubles, 6n + 2 words.
//   2. An old-form record too short for the spline's bay count is left as
//      it is; a stored scale of 0 or a non-finite one counts as 1.0.
//   3. A count handed back never exceeds the caller's buffer, whatever the
//      record's length: C_spflg_flgret gives at most max_angles knots,
//      C_spflg_rsclret at most max_scl scales. An angle record whose length
//      is not 6n + 2 words is brought to that length on load (cut when
//      longer, dropped when shorter); C_spflg_rsclret reads at most 2 *
//      max_scl words.
#include "ckarith.h"
#include "geometry_blocks.h"
#include "geom_deps.h"
#include "hdrlist.h"
#include "neighbour_svc.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "mltmi.h"
#include "splin.h"
#include "subcore.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int32_t kAngles = 5300, kAnglesMirrored = 5301, kScales = 5302, kZOffset = 5303;
constexpr int32_t kOld = 1500, kOldNoZ = 1501;
constexpr int32_t kOldMaxWords = 810;
constexpr double kRightAngle = 1.570796326794897;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kGeneral = 0;

// A kernel allocation of n doubles, freed with the scope.
class Doubles {
 public:
  explicit Doubles(int64_t n, double fill = 0.0) {
    if (n > 0 && n < (int64_t(1) << 26)) p_ = static_cast<double*>(C_subcore_malloc(int32_t(n * 8)));
    for (int64_t k = 0; p_ != nullptr && k < n; ++k) p_[k] = fill;
  }
  ~Doubles() { C_subcore_free(p_); }
  Doubles(const Doubles&) = delete;
  Doubles& operator=(const Doubles&) = delete;
  double* get() const { return p_; }

 private:
  double* p_ = nullptr;
};

bool general_spline(ELMPTR p) {
  int32_t err = 1;
  C_mgqry_ptrchk(p, &err);
  if (err != 0) return false;
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  return C_mgqry_gethdr(p, &gt, &sgt, &sho, &len) == 0 && gt == ELM_SPLINE && sgt == kGeneral;
}

int32_t bays_of(ELMPTR p) {
  int32_t n = 0, b1 = 0, b2 = 0;
  double u1 = 0, u2 = 0, off = 0;
  C_splin_spinfo(p, &n, &b1, &u1, &b2, &u2, &off);
  return n;
}

bool has_record(ELMPTR p, int32_t id) {
  int32_t len = 0, none = 0;
  return C_mgqry_retadta(p, 0, 1, id, &len, &none) != 1;
}

// Record 1 of id as doubles (at most max doubles); its length in words, or
// -1 when missing.
int32_t read_doubles(ELMPTR p, int32_t id, int32_t max, double* out) {
  int32_t len = 0;
  if (C_mgqry_retadta(p, 2 * max, 1, id, &len, reinterpret_cast<int32_t*>(out)) == 1) return -1;
  return len;
}

bool write_doubles(ELMPTR p, int32_t id, int32_t words, const double* d) {
  return C_mgrpl_repadta(p, 1, id, words, reinterpret_cast<const int32_t*>(d)) == 0;
}

// Angle data of kind `id` (5300 or 5301) recomputed from its angles with the
// scales s, written back; false when the record is missing.
bool rederive(ELMPTR p, int32_t id, int32_t n, const double* s, bool negate, bool mirror) {
  Doubles ang(3 * (int64_t(n) + 1));
  if (ang.get() == nullptr) return false;
  int32_t na = 0;
  if (C_spflg_flgret(p, id, n + 1, &na, ang.get()) != 1) return false;
  for (int32_t j = 0; j < na; ++j) {
    double& a = ang.get()[3 * j];
    if (negate) a = -a;
    if (mirror) {
      a = kPi - a;
      while (a > kPi) a -= 2.0 * kPi;
    }
  }
  (void)C_spflg_intdrv(na, 0, s, ang.get());
  return C_spflg_flgrpl(p, id, na, ang.get()) == 1;
}

// On load: an angle record (5301, 5300) of a damaged file whose length is
// not 6n + 2 words for the spline's n bays. A longer one is cut to its n
// bays and last knot; a shorter one, or one on a spline without bays,
// is dropped (the spline then has the default angle data).
void fit_angle_records(ELMPTR e) {
  const int32_t n = bays_of(e);
  int32_t want = 0;
  if (n >= 1 && !vgk_mul_ok(n, 6, &want)) return;
  want += n >= 1 ? 2 : 0;
  for (const int32_t id : {kAnglesMirrored, kAngles}) {
    if (!has_record(e, id)) continue;
    const int32_t len = C_parts_adsublen(e, 1, id);
    if (n >= 1 && len == want) continue;
    if (n >= 1 && len > want) {
      Doubles keep(3 * int64_t(n) + 1);
      if (keep.get() == nullptr || read_doubles(e, id, 3 * n + 1, keep.get()) != want) continue;
      (void)C_meers_deladta(e, 1, id);
      (void)write_doubles(e, id, want, keep.get());
    } else {
      (void)C_meers_deladta(e, 1, id);
    }
  }
}

}  // namespace

int32_t C_spflg_flgqry(ELMPTR splptr) {
  if (!general_spline(splptr)) return 0;
  for (int32_t id : {kAnglesMirrored, kAngles, kOld, kOldNoZ})
    if (has_record(splptr, id)) return id;
  return 0;
}

int32_t C_spflg_flgret(ELMPTR splptr, int32_t sbtype, int32_t max_angles, int32_t* n_a, double* angles) {
  // The buffer holds 3 * max_angles doubles; a record of 6 * max_angles
  // words (3n + 3 doubles for n + 1 knots) would read as one knot more.
  int32_t room = 0;
  *n_a = 0;
  if (max_angles < 1 || !vgk_mul_ok(max_angles, 3, &room)) return 0;
  if (sbtype == kAngles || sbtype == kAnglesMirrored) {
    const int32_t words = read_doubles(splptr, sbtype, room, angles);
    if (words >= 0) {
      *n_a = std::min(words / 6 + 1, max_angles);
      return 1;
    }
  }
  const int32_t n = std::min(std::max(bays_of(splptr), int32_t(0)), max_angles - 1);
  for (int32_t j = 0; j < n; ++j) angles[3 * j] = kRightAngle, angles[3 * j + 1] = 0.0, angles[3 * j + 2] = 0.0;
  angles[3 * n] = kRightAngle;
  *n_a = n + 1;
  return 0;
}

int32_t C_spflg_flgrpl(ELMPTR splptr, int32_t sbtype, int32_t number_angles, const double* angles) {
  if ((sbtype != kAngles && sbtype != kAnglesMirrored) || number_angles < 1) return 0;
  (void)C_meers_deladta(splptr, 1, sbtype);
  return write_doubles(splptr, sbtype, 6 * number_angles - 4, angles) ? 1 : 0;
}

int32_t C_spflg_flgadd(ELMPTR splptr, int32_t sbtype, int32_t n_angles, const double* angles) {
  const int32_t kind = C_spflg_flgqry(splptr);
  if ((kind == kOld || kind == kOldNoZ) && C_spflg_r14v3t(splptr) != 1) return 0;
  const int32_t now = C_spflg_flgqry(splptr);
  if (now == kAngles && sbtype == kAnglesMirrored) return 0;
  return C_spflg_flgrpl(splptr, sbtype, n_angles, angles);
}

int32_t C_spflg_r14v3t(ELMPTR splptr) {
  const int32_t kind = C_spflg_flgqry(splptr);
  if (kind != kOld && kind != kOldNoZ) return 0;
  const int32_t n = bays_of(splptr);
  int32_t f[kOldMaxWords];
  int32_t len = 0;
  if (C_mgqry_retadta(splptr, kOldMaxWords, 1, kind, &len, f) == 1) return 0;
  const int64_t need = int64_t(n) + 2 * (int64_t(n) + 1) + (kind == kOld ? 1 : 0);
  if (n < 1 || len < need) return 0;  // too short for its bays: left as it is
  auto fl = [&](int32_t i) {
    float v;
    std::memcpy(&v, &f[i], 4);
    return double(v);
  };
  const double z = kind == kOld ? fl(len - 1) : 0.0;
  Doubles scales(n), ang(3 * int64_t(n) + 1);
  if (scales.get() == nullptr || ang.get() == nullptr) return 0;
  for (int32_t k = 0; k < n; ++k) scales.get()[k] = fl(k);
  for (int32_t j = 0; j < n; ++j) {
    ang.get()[3 * j] = fl(n + 2 * j);
    ang.get()[3 * j + 1] = fl(n + 2 * j + 1);
    ang.get()[3 * j + 2] = fl(n + 2 * (j + 1) + 1);
  }
  ang.get()[3 * n] = fl(n + 2 * n);
  if (!write_doubles(splptr, kZOffset, 2, &z) || !write_doubles(splptr, kScales, 2 * n, scales.get()) ||
      !write_doubles(splptr, kAngles, 6 * n + 2, ang.get()))
    return 0;
  return C_meers_deladta(splptr, 1, kind) == 0 ? 1 : 0;
}

void C_spflg_cvflgtyp(int32_t iopt) { vgk_spflg_cvflgtyp_listed(iopt, nullptr); }

void vgk_spflg_cvflgtyp_listed(int32_t iopt, const VgkHeaderList* splines) {
  // Every used header of the current model: the general splines still in
  // the old form are converted, and angle records of a wrong length fitted
  // to their bays (iopt 0).
  const int32_t mno = MD.cmno;
  if (mno == 0) return;
  auto step = [&](int32_t hp) {
    if (vgk_h4(hp + HW_DATA1) == 0) return;  // a free header
    if (vgk_elm_type(hp) != ELM_SPLINE || vgk_elm_subtype(hp) != kGeneral) return;
    const ELMPTR e{mno, hp};
    const int32_t kind = C_spflg_flgqry(e);
    if (iopt == 0 && (kind == kOld || kind == kOldNoZ)) (void)C_spflg_r14v3t(e);
    if (iopt == 0 && (kind == kAngles || kind == kAnglesMirrored)) fit_angle_records(e);
  };
  int32_t from = 1;
  if (splines != nullptr && splines->sealed_and_unchanged()) {
    // Only the listed headers can be splines; should a conversion give a
    // header to a new element, the walk goes on over every header after it.
    const uint32_t takes = vgk_crt_headers_taken();
    int32_t k = 0;
    for (; k < splines->count && splines->hps[k] + 11 < MODEL.munint; ++k) {
      step(splines->hps[k]);
      if (vgk_crt_headers_taken() != takes) break;
    }
    if (k == splines->count || splines->hps[k] + 11 >= MODEL.munint) return;
    from = splines->hps[k] + 12;
  }
  for (int32_t hp = from; hp + 11 < MODEL.munint; hp += 12) step(hp);
}

int32_t C_spflg_rsclret(ELMPTR splptr, int32_t max_scl, int32_t* n_scl, double* rscales) {
  const int32_t words = max_scl > 0 ? read_doubles(splptr, kScales, max_scl, rscales) : -1;
  if (words >= 0) {
    *n_scl = words / 2;
    for (int32_t k = 0; k < *n_scl; ++k)
      if (!std::isfinite(rscales[k]) || rscales[k] == 0.0) rscales[k] = 1.0;
    return 1;
  }
  const int32_t n = bays_of(splptr);
  double bay[SPLIN_BAYDTA_DOUBLES];
  for (int32_t k = 0; k < n; ++k) {
    C_splin_getbay(splptr, k + 1, bay);
    const double chord = std::hypot(bay[10] - bay[0], bay[11] - bay[1]);
    rscales[k] = chord <= 0.1 * UNITS.toler ? 1.0 : chord;
  }
  rscales[n] = 0.0;
  *n_scl = n;
  return 0;
}

int32_t C_spflg_rscldel(ELMPTR splptr) { return C_meers_deladta(splptr, 1, kScales) == 0 ? 1 : 0; }

int32_t C_spflg_intdrv(int32_t na, int32_t nv, const double* s, double* ang) {
  if (nv < 0 || na < 2) return 0;
  const int32_t nb = na - 1;
  auto A = [&](int32_t j) { return ang[3 * j]; };
  auto L = [&](int32_t j) -> double& { return ang[3 * j + 1]; };
  auto R = [&](int32_t j) -> double& { return ang[3 * j + 2]; };
  if (na == 2) {
    const double d = A(1) - A(0);
    if (nv == 0) L(0) = R(0) = d / s[0];
    else if (nv == 1) R(0) = (3.0 * d - s[0] * L(0)) / (2.0 * s[0]);
    else if (nv == 2) L(0) = (3.0 * d - s[0] * R(0)) / (2.0 * s[0]);
    return 1;
  }
  for (int32_t j = 0; j <= nb - 2; ++j) R(j) = L(j + 1) = (A(j + 2) - A(j)) / (s[j] + s[j + 1]);
  if (nv == 0 || nv == 2) L(0) = (3.0 * (A(1) - A(0)) - s[0] * R(0)) / (2.0 * s[0]);
  if (nv == 0 || nv == 1)
    R(nb - 1) = (3.0 * (A(nb) - A(nb - 1)) - s[nb - 1] * L(nb - 1)) / (2.0 * s[nb - 1]);
  for (int32_t j = 0; j < nb; ++j) L(j) *= s[j], R(j) *= s[j];
  return 1;
}

int32_t C_spflg_flgflp(ELMPTR splptr, int32_t option, const double* /*maxis*/) {
  int32_t kind = C_spflg_flgqry(splptr);
  if (kind == kOld || kind == kOldNoZ) {
    if (C_spflg_r14v3t(splptr) != 1) return 1;
    kind = C_spflg_flgqry(splptr);
  }
  if (kind != kAngles && kind != kAnglesMirrored) return 0;
  const int32_t n = bays_of(splptr);
  Doubles s(int64_t(n) + 1, 1.0);
  if (s.get() == nullptr) return 0;
  int32_t ns = 0;
  (void)C_spflg_rsclret(splptr, n, &ns, s.get());
  if (kind == kAnglesMirrored && !rederive(splptr, kAnglesMirrored, n, s.get(), false, option == 1)) return 0;
  return rederive(splptr, kAngles, n, s.get(), true, false) ? 1 : 0;
}

int32_t C_spflg_flgscl(ELMPTR splptr, double scalef) {
  if (std::fabs(1.0 - scalef) < 1e-6) return 0;
  int32_t kind = C_spflg_flgqry(splptr);
  if (kind == kOld || kind == kOldNoZ) {
    if (C_spflg_r14v3t(splptr) != 1) return 1;
    kind = C_spflg_flgqry(splptr);
  }
  if (kind != kAngles && kind != kAnglesMirrored) return 0;
  (void)C_spflg_rscldel(splptr);
  const int32_t n = bays_of(splptr);
  Doubles s(int64_t(n) + 1, 1.0);
  if (s.get() == nullptr) return 0;
  int32_t ns = 0;
  (void)C_spflg_rsclret(splptr, n, &ns, s.get());
  if (kind == kAnglesMirrored && !rederive(splptr, kAnglesMirrored, n, s.get(), false, false)) return 0;
  return rederive(splptr, kAngles, n, s.get(), false, false) ? 1 : 0;
}

void C_spflg_cpdat2(ELMPTR ptr1, ELMPTR ptr2) {
  const int32_t kind = C_spflg_flgqry(ptr1);
  if (kind == kAngles || kind == kAnglesMirrored) {
    const int32_t n = bays_of(ptr1);
    Doubles ang(3 * (int64_t(n) + 1));
    if (ang.get() != nullptr) {
      for (int32_t id : {kAnglesMirrored, kAngles}) {
        if (id == kAnglesMirrored && kind != kAnglesMirrored) continue;
        int32_t na = 0;
        (void)C_spflg_flgret(ptr1, id, n + 1, &na, ang.get());
        (void)C_spflg_flgrpl(ptr2, id, na, ang.get());
      }
    }
  }
  (void)C_spflg_zoffrpl(ptr2, C_spflg_zoffret(ptr1));
}

double C_spflg_zoffret(ELMPTR splptr) {
  double z = 0.0;
  return read_doubles(splptr, kZOffset, 1, &z) >= 2 ? z : 0.0;
}

int32_t C_spflg_zoffrpl(ELMPTR splptr, double zoffset) {
  if (zoffset != 0.0) return write_doubles(splptr, kZOffset, 2, &zoffset) ? 1 : 0;
  (void)C_meers_deladta(splptr, 1, kZOffset);
  return 1;
}
