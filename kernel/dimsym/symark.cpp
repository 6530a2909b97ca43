// Balloons (3018/2), symbol marks (3018/3) and their arrows: where an arrow
// attaches to a mark, re-aiming the arrows after a move, scale or mirror,
// hiding arrows whose feature lies inside the circle or mark and the balloon
// resize.
//
// Reads UNITS.upi; writes the members of the group given.
// Invariants:
//   1. An arrow line runs from the feature it points at (its start) to the
//      circle or mark (its end).
//   2. A group without its circle or mark changes nothing: its arrows are
//      neither re-aimed nor hidden.
#include "symbols.h"
#include "symbol_int.h"

#include "elmtypes.h"
#include "geometry.h"
#include "meqry.h"
#include "trelem.h"
#include "units.h"
#include "vgk_guard.h"

#include <cmath>

namespace {

// Mark geometry in units of s' = scale * 0.8333333333333334 * upi.
constexpr double kMarkScale = 0.8333333333333334;
constexpr double kUpperX = 0.213145456, kUpperDrop = 0.101953754;
constexpr double kLowerX = 0.16875118, kLowerDrop = 0.16535433;
constexpr double kLowerZone = 0.16535433;  // times upi
constexpr double kInsideZone = 0.213145456;  // times scale * upi

// The circle of a balloon or datum target, the placement of a mark.
bool reference(ELMPTR symptr, int32_t sgt, double* ref) {
  const ELMPTR r = sgt == 3 ? sym::first(symptr, ELM_SYMBOL, -1) : sym::first(symptr, ELM_ARC, -1);
  return sym::read_doubles(r, 5, ref);
}

// Rotates p about o by the angle whose cosine and sine are c, s.
void rotate(const double* o, double c, double s, const double* p, double* out) {
  const double x = p[0] - o[0], y = p[1] - o[1];
  out[0] = o[0] + c * x - s * y;
  out[1] = o[1] + s * x + c * y;
}

}  // namespace

int32_t C_fksy2_ptxdlt(const double* pt, const double* dltdta, double* newpt) {
  const double s = dltdta[4] * kMarkScale * UNITS.upi;
  const double th = std::atan2(dltdta[3], dltdta[2]);
  const double c = std::cos(th), sn = std::sin(th);
  double p[2];
  rotate(dltdta, c, -sn, pt, p);
  const double sigma = p[0] > dltdta[0] ? 1.0 : -1.0;
  double q[2];
  if (dltdta[1] - kLowerZone * UNITS.upi < p[1]) {
    q[0] = dltdta[0] + sigma * kUpperX * s, q[1] = dltdta[1] - kUpperDrop * s;
  } else {
    q[0] = dltdta[0] + sigma * kLowerX * s, q[1] = dltdta[1] - kLowerDrop * s;
  }
  rotate(dltdta, c, sn, q, newpt);
  return 0;
}

// The group's member list can meet no memory: no exception leaves the entry
// (1, the fault kept for vgk_take_fault).
int32_t C_fksy2_arwajust(ELMPTR symptr) {
  return vgk::guard_entry("C_fksy2_arwajust", 1, [&] {
    const int32_t sgt = C_mgqry_getsgt(symptr);
    if (C_mgqry_getgt(symptr) != ELM_COMPOUND || (sgt != 2 && sgt != 3)) return 0;
    double ref[5];
    if (!reference(symptr, sgt, ref)) return 1;
    for (ELMPTR m : sym::members(symptr)) {
      if (C_mgqry_getgt(m) != ELM_LINE) continue;
      double p[2], e[2], at[2];
      if (!sym::line_ends(m, p, e)) return 1;
      if (sgt == 2) {
        int32_t bad = 0;
        C_intsc_ptxcr(p, ref, p, at, &bad);
        if (bad != 0) return 1;
      } else {
        (void)C_fksy2_ptxdlt(p, ref, at);
      }
      double blk[5];
      int32_t bad = 0;
      C_geom_ptlpt(p, at, blk, &bad);
      if (bad != 0 || C_mgrpl_replce(m, 5, 0, blk) != 0) return 1;
    }
    return 0;
  });
}

int32_t C_fksy2_ptinchk(int32_t iopt, ELMPTR symptr, const double* arwpt) {
  if (iopt != 1 && iopt != 2 && iopt != 3) return -1;
  double ref[5];
  if (!reference(symptr, iopt == 2 ? 3 : 2, ref)) return 0;
  const double d = std::hypot(arwpt[0] - ref[0], arwpt[1] - ref[1]);
  if (iopt == 2) return d < kInsideZone * ref[4] * UNITS.upi ? 1 : 0;
  return d <= ref[2] ? 1 : 0;
}

int32_t C_fksy2_arwptchk(ELMPTR symptr) {
  const int32_t sgt = C_mgqry_getsgt(symptr);
  const int32_t iopt = sgt == 3 ? 2 : sgt == 10 ? 3 : sgt == 2 ? 1 : 0;
  const std::vector<ELMPTR> ms = sym::members(symptr);
  for (ELMPTR m : ms)
    if (C_mgqry_getgt(m) == ELM_LINE) C_mgrpl_sethidb(0, m);
  if (iopt == 0) return 0;
  int32_t hidden = 0;
  for (ELMPTR m : ms) {
    double p[2], e[2];
    if (C_mgqry_getgt(m) != ELM_LINE || C_mgqry_getsgt(m) != 7 || !sym::line_ends(m, p, e)) continue;
    if (C_fksy2_ptinchk(iopt, symptr, p) == 1) {
      C_mgrpl_sethidb(1, m);
      hidden = 2;
    }
  }
  return hidden;
}

int32_t C_fksy2_chgblnsz(ELMPTR symptr, double radius) {
  const ELMPTR circle = sym::first(symptr, ELM_ARC, -1);
  double c[5];
  if (!sym::read_doubles(circle, 5, c)) return 1;
  const double old = c[2];
  c[2] = radius;
  if (C_mgrpl_replce(circle, 5, 0, c) != 0) return 1;
  const int32_t r = C_mgrpl_fixarw(symptr);
  if (r == 0) return 0;
  if (r == 1) return 2;
  c[2] = old;
  (void)C_mgrpl_replce(circle, 5, 0, c);
  return 1;
}
