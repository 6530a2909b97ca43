// Element geometry updates: multi-line compression, dimension data after a
// transform, splines with their offset splines, the records of a part
// contour moved between axis frames. They belong to the entity structure
// but live with the geometry, whose frame conversions they use.
//
// Writes the element given (its model made current) through guarded
// writes; keeps the transform values of the contour being moved in
// `telemcnt` (oldang, newang, angle, scalef), read by the record
// transforms. Invariants:
//   1. Counts and lengths read from a model (points, loops, records,
//      segments) are used only up to their block: a walk never reads or
//      writes past the payload.
//   2. Every point of a spline record is converted once as a point and
//      every tangent once as a vector; a tangent is never taken for a point.
//   3. Arc angles are normalised by C_merpl_fixcirc, the one normalisation
//      of the element store and the transforms.
#include "elmtypes.h"
#include "merpl.h"
#include "geom_telem.h"
#include "geom_telem_int.h"
#include "geom_tol.h"
#include "geometry.h"
#include "numfunc.h"
#include "units.h"
#include "entity/entity_int.h"
#include "entity_svc.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Transform values of the contour being moved.
struct {
  double oldang, newang, angle, scalef;
} telemcnt;

constexpr double kScaleSame = 1e-8;  // scale ratios closer to 1 are no scaling (unitless)

// Record types of a part contour and their fixed lengths.
enum : int32_t { kRecLine = 2, kRecArc = 3, kRecSpline = 15, kRecMultiLine = 21 };
constexpr int32_t kRecLineWords = 12;
constexpr int32_t kRecDataWord = 2;  // data word 0 of a record is record word 2

// Spline record data (data word 0 holds the length L; the spline's payload
// follows, payload word p at data word p + 1): bays of 20 words from data
// word 9 (11 for an offset spline, which keeps its distance before them),
// the final point after the last bay; a line-spline's points from data
// word 9, 4 words each.
constexpr int32_t kSplBayWords = 20;
constexpr int32_t kSplFirstBay = 9;
constexpr int32_t kSplFirstBayOffset = 11;
constexpr int32_t kSplBayT0 = 4;   // start tangent within a bay
constexpr int32_t kSplBayT1 = 16;  // end tangent within a bay

double scale_ratio(const double* oldaxs, const double* newaxs) {
  return oldaxs[AXS_SCALE] != 0.0 ? newaxs[AXS_SCALE] / oldaxs[AXS_SCALE] : newaxs[AXS_SCALE];
}

double get_d(const int32_t* w) {
  double x;
  std::memcpy(&x, w, sizeof x);
  return x;
}
void put_d(int32_t* w, double x) { std::memcpy(w, &x, sizeof x); }

// Converts the point (or with `vector`, the vector) held in 4 words.
void convert_words(const double* axsold, const double* axsnew, int32_t* w, bool vector) {
  double v[2] = {get_d(w), get_d(w + 2)};
  if (vector) C_geom_dabcs(axsold, axsnew, v);
  else C_geom_dtabc(axsold, axsnew, v);
  put_d(w, v[0]);
  put_d(w + 2, v[1]);
}

bool read_words(ELMPTR p, int32_t offset, int32_t n, std::vector<int32_t>& buf) {
  buf.assign(size_t(n), 0);
  return n == 0 || C_mgqry_retrve_l(p, n, offset, buf.data()) == 0;
}

}  // namespace

void C_geom_telem_line(const double* axsold, const double* axsnew, double* lndata) {
  (void)geom_telem_line_block(lndata, axsold, axsnew, telemcnt.scalef,
                              std::fabs(telemcnt.angle) > geom::kTransformMinAngle);
}

void C_geom_telem_circle(const double* axsold, const double* axsnew, double* crdata) {
  C_geom_dtabc(axsold, axsnew, crdata);
  crdata[GTC_R] *= telemcnt.scalef;
  if (std::fabs(telemcnt.angle) > geom::kTransformMinAngle) {
    crdata[GTC_A1] += telemcnt.angle;
    crdata[GTC_A2] += telemcnt.angle;
    C_merpl_fixcirc(crdata[GTC_R], &crdata[GTC_A1], &crdata[GTC_A2]);
  }
}

void C_geom_telem_spline(const double* axsold, const double* axsnew, int32_t subgt, int32_t ioffset, int32_t length,
                         ELMPTR cntptr) {
  std::vector<int32_t> w;
  if (length < 1 || !read_words(cntptr, ioffset, length, w)) return;
  if (subgt == 3) {
    const int32_t points = length >= kSplFirstBay + 4 ? (length - 13) / 4 + 1 : 0;
    for (int32_t k = 0; k < points; ++k) convert_words(axsold, axsnew, &w[size_t(kSplFirstBay + 4 * k)], false);
  } else if (subgt == 0 || subgt == 1 || subgt == 4 || subgt == 2) {
    const int32_t first = subgt == 2 ? kSplFirstBayOffset : kSplFirstBay;
    const int32_t bays = length >= first + 4 ? (length - first - 4) / kSplBayWords : 0;
    for (int32_t k = 0; k < bays; ++k) {
      int32_t* bay = &w[size_t(first + kSplBayWords * k)];
      convert_words(axsold, axsnew, bay, false);
      convert_words(axsold, axsnew, bay + kSplBayT0, true);
      convert_words(axsold, axsnew, bay + kSplBayT1, true);
    }
    if (bays > 0) convert_words(axsold, axsnew, &w[size_t(first + kSplBayWords * bays)], false);
  } else {
    return;
  }
  (void)C_mgrpl_replce_l(cntptr, length, ioffset, w.data());
}

void C_geom_telem_multiline(const double* axsold, const double* axsnew, int32_t ioffset, int32_t length,
                            ELMPTR cntptr) {
  std::vector<int32_t> w;
  if (length < 1 || !read_words(cntptr, ioffset + 2, 4 * length, w)) return;
  for (int32_t k = 0; k < length; ++k) convert_words(axsold, axsnew, &w[size_t(4 * k)], false);
  (void)C_mgrpl_replce_l(cntptr, 4 * length, ioffset + 2, w.data());
}

int32_t C_merpl_telemcnt(const double* axsold, const double* axsnew, ELMPTR cont_ptr) {
  telemcnt.oldang = C_func1_atanx(axsold[AXS_SIN], axsold[AXS_COS]);
  telemcnt.newang = C_func1_atanx(axsnew[AXS_SIN], axsnew[AXS_COS]);
  telemcnt.angle = telemcnt.newang - telemcnt.oldang;
  telemcnt.scalef = scale_ratio(axsold, axsnew);
  if (!entity_valid(cont_ptr)) return 1;
  const int32_t plen = entity_payload_len(cont_ptr.hp);
  auto word = [&](int64_t n) { return n < plen ? vgk_payload(cont_ptr.hp, int32_t(n)) : 0; };
  // Loops from payload word 1; a damaged length ends the walk.
  for (int64_t pos = 1; pos < plen;) {
    const int32_t loop = int32_t(int16_t(uint16_t(uint32_t(word(pos)) & 0xFFFFu)));
    if (loop < 1 || pos + loop > plen) return 0;
    for (int64_t used = 1; used < loop;) {
      const int64_t r = pos + used;
      const uint32_t head = uint32_t(word(r));
      const int32_t sub = int32_t(head & 0xFFu), type = int32_t(head >> 16);
      int64_t len = 0;
      if (type == kRecLine || type == kRecArc) {
        len = kRecLineWords;
      } else if (type == kRecSpline) {
        len = int64_t(word(r + kRecDataWord)) + 2;
      } else if (type == kRecMultiLine) {
        int32_t d[2] = {word(r + kRecDataWord), word(r + kRecDataWord + 1)};
        const double n = get_d(d);
        len = (n >= 0.0 && n <= double(plen)) ? 4 * int64_t(n) + 4 : -1;
      }
      if (len < 1 || used + len > loop) return 0;
      const int32_t data = int32_t(r + kRecDataWord);
      if (type == kRecLine || type == kRecArc) {
        int32_t w[10];
        double blk[5];
        if (C_mgqry_retrve_l(cont_ptr, 10, data, w) == 0) {
          std::memcpy(blk, w, sizeof blk);
          if (type == kRecLine) C_geom_telem_line(axsold, axsnew, blk);
          else C_geom_telem_circle(axsold, axsnew, blk);
          std::memcpy(w, blk, sizeof w);
          (void)C_mgrpl_replce_l(cont_ptr, 10, data, w);
        }
      } else if (type == kRecSpline) {
        C_geom_telem_spline(axsold, axsnew, sub, data, int32_t(len - 2), cont_ptr);
      } else {
        C_geom_telem_multiline(axsold, axsnew, data, int32_t((len - 4) / 4), cont_ptr);
      }
      used += len;
    }
    pos += loop;
  }
  return 0;
}

void C_merpl_telems(const double* oldaxs, const double* newaxs, ELMPTR pspl) {
  if (!C_parts_modelm(pspl) || !vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
  C_geom_telem(oldaxs, newaxs, pspl);
  if (C_mltmi_micrnt(pspl.mno) != 0 || vgk_elm_type(pspl.hp) != ELM_SPLINE) return;
  const int32_t sub = vgk_elm_subtype(pspl.hp);
  if (sub != 0 && sub != 1 && sub != 4) return;
  if (newaxs[AXS_SCALE] == 0.0 || std::fabs(oldaxs[AXS_SCALE] / newaxs[AXS_SCALE] - 1.0) < kScaleSame) return;
  const int32_t plen = entity_payload_len(pspl.hp);
  if (plen < 2) return;
  const int32_t list = vgk_payload(pspl.hp, plen - 1);
  const int32_t count = vgk_payload(pspl.hp, plen - 2);
  if (!vgk_is_used_hp(list)) return;
  const EntityList l = entity_block(list, HW_DATA1);
  const int32_t n = std::min(count, l.room());
  std::vector<int32_t> members;
  for (int32_t i = 1; i <= n; ++i) members.push_back(l.at(i));
  for (int32_t hp : members)
    if (hp != 0 && hp != pspl.hp) C_geom_telem(oldaxs, newaxs, ELMPTR{pspl.mno, hp});
}

void C_merpl_trsdta(const double* oldaxs, const double* newaxs, int32_t pgt, int32_t psgt, ELMPTR ptr, int32_t len) {
  const bool dim = pgt == ELM_DIMENSION || pgt == ELM_DIMENSION_3016 || pgt == ELM_DIM_GROUP_3019 ||
                   pgt == ELM_DIM_GROUP_3020 || pgt == ELM_DIM_GROUP_3021;
  if (dim && psgt == 12) {
    if (len < 14) return;
    const double s = scale_ratio(oldaxs, newaxs);
    if (std::fabs(s - 1.0) < kScaleSame) return;
    double v = 0.0;
    if (C_mgqry_retrve(ptr, 1, 6, &v) != 0) return;
    v *= s;
    (void)C_mgrpl_replce(ptr, 1, 6, &v);
    return;
  }
  if ((pgt == ELM_DIMENSION_3016 || pgt == ELM_DIM_GROUP_3020) && (psgt == 25 || psgt == 26)) {
    double p[2] = {0, 0};
    if (C_mgqry_retrve(ptr, 2, 2, p) != 0) return;
    C_geom_dtabc(oldaxs, newaxs, p);
    (void)C_mgrpl_replce(ptr, 2, 2, p);
  }
}

void C_merpl_mlcmpr(ELMPTR ipt, int32_t* iret) {
  *iret = 1;
  if (ipt.hp == 0 || !C_parts_modelm(ipt) || !vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
  *iret = 0;
  if (C_mltmi_micrnt(ipt.mno) != 0 || !vgk_is_used_hp(ipt.hp)) return;
  const EntityList b = entity_block(ipt.hp, HW_DATA1);
  if (b.a == 0 || b.len < 4) return;
  const double eps = UNITS.toler;
  const int32_t room = (b.len - 4) / 4;
  const double dn = vgk_d8(b.a + 2);
  const int32_t n = (dn >= 0.0 && dn <= double(room)) ? int32_t(dn) : room;
  std::vector<double> pt(size_t(2 * n));
  for (int32_t k = 0; k < n; ++k) {
    pt[size_t(2 * k)] = vgk_d8(b.a + 4 + 4 * k);
    pt[size_t(2 * k + 1)] = vgk_d8(b.a + 6 + 4 * k);
  }
  // Repeats: a point is kept when it differs from the point read before it.
  int32_t m = n > 0 ? 1 : 0;
  for (int32_t k = 1; k < n; ++k) {
    const double* prev = &pt[size_t(2 * (k - 1))];
    const double* cur = &pt[size_t(2 * k)];
    if (std::fabs(cur[0] - prev[0]) > eps || std::fabs(cur[1] - prev[1]) > eps) {
      pt[size_t(2 * m)] = cur[0];
      pt[size_t(2 * m + 1)] = cur[1];
      ++m;
    }
  }
  // Collinear points: a point on the line through the last two kept ones
  // replaces the last kept point.
  if (m > 2) {
    int32_t kept = 2;
    for (int32_t k = 2; k < m; ++k) {
      double line[5];
      int32_t bad = 0;
      C_geom_ptlpt(&pt[size_t(2 * (kept - 2))], &pt[size_t(2 * (kept - 1))], line, &bad);
      const double* p = &pt[size_t(2 * k)];
      const bool off = bad != 0 || std::fabs(line[GTL_A] * p[0] + line[GTL_B] * p[1] - line[GTL_D]) > eps;
      const int32_t at = off ? kept++ : kept - 1;
      pt[size_t(2 * at)] = p[0];
      pt[size_t(2 * at + 1)] = p[1];
    }
    m = kept;
  }
  vgk_d8_put(b.a + 2, double(m));
  for (int32_t k = 0; k < m; ++k) {
    vgk_d8_put(b.a + 4 + 4 * k, pt[size_t(2 * k)]);
    vgk_d8_put(b.a + 6 + 4 * k, pt[size_t(2 * k + 1)]);
  }
  const int32_t keep = 4 * m + 4;
  if (keep < b.len) {
    vgk_d4_put(b.a, keep);
    entity_free_words(b.a + keep, b.len - keep);
  }
  C_mltmi_miattr(ipt.mno, 8, 1);
}
