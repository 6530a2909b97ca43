// Area-fill geometry: the stored form of an area fill (type 2110) and the
// geometry on it: placement values, the boundary and member cursors, the
// first hatch line of a line family, crossing sorts, the circle-line
// relation, extents, the transform between axis frames, and the building of
// a fill from boundary elements.
//
// Reads and writes SRPAT (cursors, placement values) and reads UNITS,
// VGPF3.pathml (the style of a new fill) and DITSV (mirror flag of the
// instance level being expanded). Invariant: a
// reader never looks past the fill's payload; a boundary block of length
// below 1 or past the payload, a member outside its block, a member other
// than a line or arc, or a non-finite value make the fill unreadable.
#include "geometry.h"
#include "geometry_blocks.h"
#include "elmtypes.h"
#include "elmstore.h"
#include "elements/elmstore_int.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "subcore.h"
#include "vgparams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Stands for an endless line while staying finite, so arithmetic on it gives no infinities.
constexpr double kUnbounded = 1e100;
constexpr double kMinSpacing = 1e-15;
// A stored pattern offset beyond this size is read as no offset in C_arfl_gtpvl1.
constexpr double kMaxOffset = 100000.0;
constexpr double kMaxLineMm = 5.08e5;
constexpr double kMaxParam = 1e20;
constexpr double kMaxLinesPerFamily = 1e7;

// Holds the data address, not the data, so it has to be opened again after a call that may grow or
// move the block; C_arf_makpat does so before it appends.
struct Fill {
  int32_t a = 0;      // data address of the main block
  int32_t words = 0;  // payload words
  int32_t w(int32_t k) const { return vgk_d4(int64_t(a) + 2 + k); }
  double d(int32_t k) const { return vgk_d8(int64_t(a) + 2 + k); }
};

bool open_fill(ELMPTR e, Fill* f) {
  if (!vgk_model_valid(e.mno) || C_mltmi_micrnt(e.mno) != 0) return false;
  if (!vgk_is_used_hp(e.hp) || vgk_elm_type(e.hp) != ELM_HATCH) return false;
  const int32_t a = vgk_h4(e.hp + HW_DATA1);
  if (!vgk_block_sane(a)) return false;
  f->a = a;
  f->words = vgk_d4(a) - 2;
  // Address and length are already set when a payload shorter than the fixed part is refused, so
  // only the result tells whether f may be used.
  return f->words >= ARF_FIRST_BOUNDARY;
}

int32_t lo16(int32_t w) { return int32_t(uint32_t(w) & 0xFFFFu); }
int32_t hi16(int32_t w) { return int32_t(uint32_t(w) >> 16); }
bool finite5(const double* v) {
  for (int i = 0; i < 5; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Visits every member of every boundary in order: fn(boundary from 1,
// member payload position, type, five doubles). False when unreadable.
template <class Fn>
bool walk_members(const Fill& f, Fn fn) {
  int32_t pos = ARF_FIRST_BOUNDARY, nb = 0;
  while (pos < f.words) {
    // Boundary blocks lie end to end. The low half of the header word is the block's length with
    // the header included, the high half its member count.
    const int32_t head = f.w(pos), len = lo16(head), n = hi16(head);
    // A length below 1 would keep pos from advancing and the loop from ending. The 64-bit sums
    // keep large counts from wrapping round the comparison.
    if (len < 1 || int64_t(pos) + len > f.words || 1 + int64_t(n) * ARF_MEMBER_WORDS > len) return false;
    ++nb;
    for (int32_t m = 0; m < n; ++m) {
      const int32_t p = pos + 1 + m * ARF_MEMBER_WORDS;
      const int32_t type = hi16(f.w(p));
      // By now fn may have run for earlier members, so a caller that writes must have checked the
      // whole fill beforehand, as C_arfl_telpat does.
      if (type != ELM_LINE && type != ELM_ARC) return false;
      double v[5];
      for (int i = 0; i < 5; ++i) v[i] = f.d(p + 1 + 2 * i);
      if (!finite5(v)) return false;
      fn(nb, p, type, v);
    }
    pos += len;
  }
  return true;
}

// An arc whose range spans a full turn within toler is read as 0 to 2 pi.
void full_turn(double* arc) {
  // Multiplying by the radius turns the angle difference into a length along the arc. At radius
  // 100 and a tolerance of 0.001, the range may miss a full turn by 0.00001 radians.
  if (std::fabs(arc[GTC_A2] - arc[GTC_A1] - kTwoPi) * arc[GTC_R] <= UNITS.toler) {
    arc[GTC_A1] = 0.0;
    arc[GTC_A2] = kTwoPi;
  }
}

// Widens the box by point p, carried through the axis data first.
void C_ptmnmx(const double* p, const double* ax, bool mirror, double* x0, double* x1, double* y0, double* y1) {
  // The mirror flips y in the fill's own frame, so it has to come before the axis transform.
  double q[2] = {p[0], mirror ? -p[1] : p[1]};
  if (ax) C_geom_t2dpt(GEOM_LOCAL_TO_MODEL, ax, q, q);
  *x0 = std::fmin(*x0, q[0]);
  *x1 = std::fmax(*x1, q[0]);
  *y0 = std::fmin(*y0, q[1]);
  *y1 = std::fmax(*y1, q[1]);
}

// Widens the caller's box and never resets it, so the four limits must hold start values, and
// after a failure they may already be partly widened. The code is 0 for success, 1 for a line of
// unusable length and 2 for an unreadable fill.
void extents(ELMPTR e, const double* ax, double* x0, double* x1, double* y0, double* y1, int32_t* iret) {
  Fill f;
  *iret = 2;
  if (!open_fill(e, &f)) return;
  const bool mirror = ax && vgk_ditto_level_mirrored(DITSV.ditolv);
  int32_t bad = 0;
  const bool ok = walk_members(f, [&](int32_t, int32_t, int32_t type, double* v) {
    // The walk cannot be stopped from inside, so the members after a bad line are passed over
    // here.
    if (bad) return;
    double p[4];
    if (type == ELM_LINE) {
      // The length is turned into millimetres before the test: with UNITS.upi = 1, a line of 2
      // units is 50.8 long. Lines shorter than the tolerance or reaching 508000 are refused.
      const double len = (v[GTL_D2] - v[GTL_D1]) * 25.4 / UNITS.upi;
      if (len < UNITS.toler || len >= kMaxLineMm - UNITS.toler) {
        bad = 1;
        return;
      }
      C_geom_gglinexy(v, p);
      C_ptmnmx(p, ax, mirror, x0, x1, y0, y1);
      C_ptmnmx(p + 2, ax, mirror, x0, x1, y0, y1);
      return;
    }
    full_turn(v);
    C_gtcirpt(v, p, p + 2);
    C_ptmnmx(p, ax, mirror, x0, x1, y0, y1);
    C_ptmnmx(p + 2, ax, mirror, x0, x1, y0, y1);
    // An arc can reach further than its ends where it crosses an axis direction. From 45 to 135
    // degrees at radius 1 both ends lie at y = 0.707, and only the point at 90 degrees brings in y
    // = 1.
    for (int k = 0; k < 4; ++k) {
      const double ang = k * kPi / 2;
      int32_t out = 1;
      C_geom_crangchk(ang, v[GTC_A2], v[GTC_A1], &out);
      if (out != 0) continue;
      const double q[2] = {v[GTC_X] + v[GTC_R] * std::cos(ang), v[GTC_Y] + v[GTC_R] * std::sin(ang)};
      C_ptmnmx(q, ax, mirror, x0, x1, y0, y1);
    }
  });
  *iret = !ok ? 2 : bad;
}

}  // namespace

// The placement values are set together once all checks pass, but patno is written first and may
// have changed even when iret is 1.
void C_arfl_gtpvl1(ELMPTR ic, double* x, double* y, double* rc, double* dx, double* dy, double* angle,
                   double* scale, double* scale2, int32_t* patno, int32_t* iret) {
  *iret = 1;
  Fill f;
  if (!open_fill(ic, &f)) return;
  *patno = int32_t(int16_t(uint16_t(lo16(f.w(0)))));
  // Accepted are 1 to 17 and everything from 100 up. A new fill from C_arf_makpat has number 0 and
  // is refused until a pattern is set.
  if (*patno < 1 || (*patno >= 18 && *patno <= 99)) return;
  double v[8];
  for (int i = 0; i < 8; ++i) v[i] = f.d(1 + 2 * i);
  for (double t : v)
    if (!std::isfinite(t)) return;
  if (!(v[2] >= 0.0)) return;
  *x = v[0];
  *y = v[1];
  *rc = v[2];
  // An offset that is zero or too large becomes a small default, so dx and dy are never exactly
  // zero. With a tolerance of 0.001, a stored 0 gives dx = 0.015 and dy = 0.02.
  auto origin = [](double s, double dflt) {
    if (std::fabs(s) > kMaxOffset) s = 0.0;
    return s == 0.0 ? dflt : s;
  };
  *dx = origin(v[3], 15.0 * UNITS.toler);
  *dy = origin(v[4], 20.0 * UNITS.toler);
  *angle = v[5];
  *scale = v[6];
  *scale2 = v[7];
  *iret = 0;
}

void C_arfl_gtnplg(ELMPTR ptr, int32_t* iret) {
  *iret = 1;
  // Cleared first, so the shared count is 0 when the fill turns out unreadable.
  SRPAT.npolg = 0;
  Fill f;
  if (!open_fill(ptr, &f)) return;
  int32_t n = 0;
  // This pass proves every block length, which lets the count below step from block to block
  // without checks of its own.
  if (!walk_members(f, [&](int32_t b, int32_t, int32_t, double*) { n = b; })) return;
  // Count blocks without members too.
  int32_t pos = ARF_FIRST_BOUNDARY;
  n = 0;
  while (pos < f.words) {
    pos += lo16(f.w(pos));
    ++n;
  }
  SRPAT.npolg = n;
  *iret = 0;
}

// Steps through the members of the boundary whose start and end are in SRPAT.nxpptr. Call it with
// isblk 1 for the first member, then with higher values; those continue from the position the
// previous call left in SRPAT.nxeptr[1], whatever their number.
void C_arfl_gtnelm(ELMPTR ptr, int32_t isblk, int32_t* subgt, int32_t* gttype, int32_t* iret) {
  *iret = 1;
  Fill f;
  if (!open_fill(ptr, &f)) return;
  const int32_t start = isblk <= 1 ? SRPAT.nxpptr[0] + 1 : SRPAT.nxeptr[1];
  // The member must end inside both the payload and the current boundary, so reading stops at the
  // boundary's end and does not run into the next one.
  if (start < ARF_FIRST_BOUNDARY + 1 || int64_t(start) + ARF_MEMBER_WORDS > std::min(f.words, SRPAT.nxpptr[1]))
    return;
  const int32_t head = f.w(start);
  *gttype = hi16(head);
  *subgt = lo16(head);
  // The cursor moves on even when the type is neither line nor arc and 1 is returned.
  SRPAT.nxeptr[0] = start;
  SRPAT.nxeptr[1] = start + ARF_MEMBER_WORDS;
  *iret = (*gttype == ELM_LINE || *gttype == ELM_ARC) ? 0 : 1;
}

// Finds the first line of a hatch family and how many are needed to cover the clip circle. A line
// through the circle's centre along the family's normal is cut with the circle, and the two
// crossings give the range of distances to cover. The normal (A, B) must have unit length.
void C_arfl_gtstln(const double* clpcr, const double* patln, double dltold, double* dltnew, double* data1,
                   int32_t* nloop, int32_t* iret) {
  const double A = patln[GTL_A], B = patln[GTL_B], C = patln[GTL_D];
  const double s = SRPAT.offset[0], as = std::fabs(s);
  *nloop = 0;
  const double p1[2] = {clpcr[0], clpcr[1]}, p2[2] = {clpcr[0] + A, clpcr[1] + B};
  double cons[5];
  C_geom_ptlpt(p1, p2, cons, iret);
  if (*iret != 0) return;
  cons[GTL_D1] = -kUnbounded;
  cons[GTL_D2] = kUnbounded;
  // The circle is widened by one spacing, so the rounding to whole spacings cannot drop a line at
  // its edge.
  const double cr[5] = {clpcr[0], clpcr[1], clpcr[2] + as, 0.0, kTwoPi};
  double q[2][2];
  C_intsc_lnxcr2(cons, cr, q[0], q[1], iret);
  // The negated comparison refuses a spacing that is zero, tiny or not a number, which the
  // division below could not take.
  if (*iret == 2 || !(as > kMinSpacing) || !std::isfinite(as)) {
    *iret = 1;
    return;
  }
  double d[2], n[2];
  for (int k = 0; k < 2; ++k) {
    d[k] = A * q[k][0] + B * q[k][1];
    // Rounds to the nearest multiple of the spacing. With centre 0, radius 10 and spacing 3 the
    // widened range is -13 to 13; 13 / 3 = 4.33 gives 4 and the other side -4, so the distances
    // become -12 and 12 and the count is 8 + 3 = 11.
    double r = d[k] / as;
    r += r > 0 ? 0.5 : -0.5;
    n[k] = r >= 0 ? std::floor(r) : std::ceil(r);
    d[k] = n[k] * as;
  }
  // Counted in floating point first: a family of too many lines gives nothing.
  const double lines = std::fabs(std::trunc(n[0] - n[1])) + 3.0;
  // Tested while still a double, because converting a value beyond the int32_t range is undefined.
  if (!(lines <= kMaxLinesPerFamily)) {
    *iret = 1;
    return;
  }
  *nloop = int32_t(lines);
  // The pattern origin is split in two: phi is its part along the normal, and the part along the
  // line is added to dltold.
  const double phi = A * SRPAT.dx + B * SRPAT.dy + 0.1 * UNITS.toler;
  *dltnew = B * SRPAT.dx - A * SRPAT.dy + dltold;
  // A positive spacing starts at the smaller distance and a negative one at the larger, so
  // repeated steps of s run across the circle and not away from it.
  const int k = s > 0 ? (d[0] < d[1] ? 0 : 1) : (d[0] > d[1] ? 0 : 1);
  // Whole spacings in phi only renumber the lines, and the remainder moves them. With spacing 3
  // and phi 7, the index falls by 2 and the line shifts by 1.
  SRPAT.xmloop = n[k] - std::trunc(phi / as);
  data1[GTL_A] = A;
  data1[GTL_B] = B;
  data1[GTL_D] = C + d[k] + std::fmod(phi, as);
  data1[GTL_D1] = -kUnbounded;
  data1[GTL_D2] = kUnbounded;
  *iret = 0;
}

// Fewer than two crossings cannot bound a piece of hatch line, so they are reported as 1 and left
// unsorted.
void C_arfl_pntsrt(double* p, int32_t ipoint, int32_t* iret) {
  if (ipoint < 2) {
    *iret = 1;
    return;
  }
  std::sort(p, p + ipoint);
  *iret = 0;
}

void C_arfl_ckcrln(const double* crdata, const double* lndata, int32_t* iret) {
  // Distance of the centre from the line, less the radius; the line's normal must have unit
  // length. For radius 5, a distance of 3 gives -2 and code 0, the line cuts; 8 gives 3 and code
  // 2, it misses; within tolerance of 0 it touches, code 1.
  const double e = std::fabs(lndata[GTL_A] * crdata[GTC_X] + lndata[GTL_B] * crdata[GTC_Y] - lndata[GTL_D]) -
                   crdata[GTC_R];
  *iret = std::fabs(e) <= UNITS.toler ? 1 : (e > 0 ? 2 : 0);
}

// Angles within 0.00001 of a full turn either way are set to 0 in a local copy, so both ends of a
// full circle come out as the same point instead of differing by rounding.
void C_gtcirpt(const double* arc, double* p1, double* p2) {
  double a[5];
  std::memcpy(a, arc, sizeof a);
  for (int i = GTC_A1; i <= GTC_A2; ++i)
    if (std::fabs(std::fabs(a[i]) - kTwoPi) <= 1e-5) a[i] = 0.0;
  C_geom_ggarcxy3(a, a[GTC_R], a[GTC_A1], p1);
  C_geom_ggarcxy3(a, a[GTC_R], a[GTC_A2], p2);
}

// Rewrites the stored fill in place. Clip centre, clip radius, both pattern scales and all members
// are changed, while the pattern offsets and the angle at payload words 7, 9 and 11 stay as
// stored.
void C_arfl_telpat(ELMPTR ic, const double* axsold, const double* axsnew, double scale, double angle,
                   int32_t* retcod) {
  *retcod = 1;
  Fill f;
  int32_t r = 1;
  // Called for its full check of the members: the rewriting walk below has no way back and must
  // not stop halfway. It also sets SRPAT.npolg as a side effect.
  C_arfl_gtnplg(ic, &r);
  if (r != 0 || !open_fill(ic, &f)) return;
  double c[2] = {f.d(1), f.d(3)};
  C_geom_dtabc(axsold, axsnew, c);
  vgk_d8_put(f.a + 2 + 1, c[0]);
  vgk_d8_put(f.a + 2 + 3, c[1]);
  vgk_d8_put(f.a + 2 + 5, f.d(5) * scale);
  vgk_d8_put(f.a + 2 + 13, f.d(13) * scale);
  vgk_d8_put(f.a + 2 + 15, f.d(15) * scale);
  const bool turn = std::fabs(angle) > 1e-5;
  walk_members(f, [&](int32_t, int32_t pos, int32_t type, double* v) {
    if (type == ELM_LINE) {
      double p[4];
      C_geom_gglinexy(v, p);
      C_geom_dtabc(axsold, axsnew, p);
      C_geom_dtabc(axsold, axsnew, p + 2);
      double nrm[2] = {v[GTL_A], v[GTL_B]};
      // Without a turn the stored normal is used again exactly, which avoids rounding it.
      if (turn) {
        C_geom_dabc(axsold, axsnew, nrm);
        double l = 0;
        C_geom_v2norm(nrm, nrm, &l);
        // A component this close to zero is cleared and the other set to 1 or -1, so lines
        // parallel to an axis stay exactly parallel after the turn.
        for (int i = 0; i < 2; ++i)
          if (std::fabs(nrm[i]) < 1e-10) {
            nrm[i] = 0.0;
            nrm[1 - i] = nrm[1 - i] < 0 ? -1.0 : 1.0;
          }
      }
      v[GTL_A] = nrm[0];
      v[GTL_B] = nrm[1];
      // Distance and end parameters are computed again from the moved end points. With normal (0,
      // 1) and the point (3, 5), the distance is 5 and the parameter B * x - A * y is 3.
      v[GTL_D] = nrm[0] * p[0] + nrm[1] * p[1];
      double t1 = nrm[1] * p[0] - nrm[0] * p[1], t2 = nrm[1] * p[2] - nrm[0] * p[3];
      // The turn or a mirrored frame can reverse the ends, and readers expect the lower parameter
      // first.
      if (t1 > t2) std::swap(t1, t2);
      v[GTL_D1] = std::clamp(t1, -kMaxParam, kMaxParam);
      v[GTL_D2] = std::clamp(t2, -kMaxParam, kMaxParam);
    } else {
      // Decided before anything changes. A full circle keeps its angles, since turning it has no
      // visible effect and rounding could break this exact comparison the next time.
      const bool full = v[GTC_A2] - v[GTC_A1] == kTwoPi;
      C_geom_dtabc(axsold, axsnew, v);
      v[GTC_R] *= scale;
      if (turn && !full) {
        v[GTC_A1] += angle;
        v[GTC_A2] += angle;
      }
    }
    for (int i = 0; i < 5; ++i) vgk_d8_put(f.a + 2 + pos + 1 + 2 * i, v[i]);
  });
  C_mltmi_miattr(ic.mno, 8, 1);
  *retcod = 0;
}

void C_arf_patmnmx(ELMPTR elmptr, double* xmin, double* xmax, double* ymin, double* ymax, int32_t* iret) {
  extents(elmptr, nullptr, xmin, xmax, ymin, ymax, iret);
}

void C_arf_patnmnmx(ELMPTR elmptr, const double* axdata, double* xmin, double* xmax, double* ymin, double* ymax,
                    int32_t* iret) {
  extents(elmptr, axdata, xmin, xmax, ymin, ymax, iret);
}

// The circle goes through the corners of the rectangle, given as xmin, ymin, xmax, ymax. For 0, 0,
// 6, 8 the centre is (3, 4) and the radius 5.
void C_arf_calclpcr(const double* rect, double* x, double* y, double* r) {
  *x = 0.5 * (rect[0] + rect[2]);
  *y = 0.5 * (rect[1] + rect[3]);
  *r = 0.5 * std::hypot(rect[2] - rect[0], rect[3] - rect[1]);
}

// ---- building an area fill -------------------------------------------------------------------

namespace {
// Lives across calls of C_arf_makpat, so all boundaries of one fill must be built before another
// fill is begun. It starts inverted, so the first member sets all four sides.
double g_rect[4] = {1e300, 1e300, -1e300, -1e300};  // xmin, ymin, xmax, ymax of the fill being built
}

// Gives a member's data words plus one for its header word, or 0 for a type not handled. A line or
// arc has five doubles, so 10 + 1 = 11.
int32_t C_arf_getgtlen(ELMPTR elmptr) {
  if (!vgk_model_valid(elmptr.mno) || C_mltmi_micrnt(elmptr.mno) != 0 || !vgk_is_used_hp(elmptr.hp)) return 0;
  const int32_t type = vgk_elm_type(elmptr.hp), sub = vgk_elm_subtype(elmptr.hp);
  const int32_t a = vgk_h4(elmptr.hp + HW_DATA1);
  const int32_t len = vgk_block_sane(a) ? vgk_d4(a) - 2 : 0;
  if (type == ELM_LINE || type == ELM_ARC) return 11;
  if (type == ELM_SPLINE) {
    if (sub == 2) {
      // A spline of subtype 2 takes its size from the element that payload word 10 refers to, not
      // from its own block.
      const int32_t parent = vgk_payload(elmptr.hp, 10);
      const int32_t pa = vgk_is_used_hp(parent) ? vgk_h4(parent + HW_DATA1) : 0;
      return vgk_block_sane(pa) ? vgk_d4(pa) - 2 + 1 : 0;
    }
    if (sub == 3) return len + 1;
    return len - 1;
  }
  if (type == ELM_MULTILINE) return len + 1;
  return 0;
}

int32_t C_arf_bndsto(ELMPTR patptr, int32_t* offset, ELMPTR bndptr, int32_t index, int32_t direction,
                     int32_t* dataptr) {
  (void)dataptr;
  if (!vgk_model_valid(bndptr.mno) || C_mltmi_micrnt(bndptr.mno) != 0 || !vgk_is_used_hp(bndptr.hp))
    return VGK_E_FULL;
  const int32_t type = vgk_elm_type(bndptr.hp), sub = vgk_elm_subtype(bndptr.hp);
  const int32_t a = vgk_h4(bndptr.hp + HW_DATA1);
  if (!vgk_block_sane(a)) return VGK_E_FULL;
  // Takes the header word off again. For a line n is 10 and the record 12 words: header, ten data
  // words and the direction flag.
  const int32_t n = std::max(0, C_arf_getgtlen(bndptr) - 1);
  const int32_t avail = vgk_d4(a) - 2;
  // Record: header word, the data words, the direction flag.
  const int32_t words = n + 2;
  int32_t* rec = static_cast<int32_t*>(C_subcore_malloc(int32_t(sizeof(int32_t)) * words));
  if (!rec) return VGK_E_FULL;
  rec[0] = int32_t((uint32_t(type) << 16) | (uint32_t(sub) & 0xFFFFu));
  // Words beyond the element's own payload are stored as zero.
  for (int32_t k = 0; k < n; ++k) rec[1 + k] = k < avail ? vgk_d4(int64_t(a) + 2 + k) : 0;
  rec[words - 1] = direction;
  // Only the first member leaves this gap; C_arf_makpat fills it once the length of the boundary
  // is known.
  const int32_t head = index == 1 ? 1 : 0;  // the boundary's header word comes first
  int32_t dp = 0, ret = 0;
  // The block has to be expanded at the offset before the record can be written there. The offset
  // moves on only after both have succeeded.
  if (C_mltmi_micrnt(patptr.mno) != 0 || C_mgcrt_expdata(2, patptr, words + head, *offset, &dp) != 0 ||
      C_mgrpl_replce_l(patptr, words, *offset + head, rec) != 0)
    ret = VGK_E_FULL;
  C_subcore_free(rec);
  if (ret == 0) *offset += words + head;
  return ret;
}

// Adds one boundary to a fill. Call it with bound 1 first, which creates the fill and sets patptr,
// then with 2, 3 and so on using the same patptr.
int32_t C_arf_makpat(int32_t elmcnt, int32_t bound, const ELMPTR* relimtarray, const int32_t* direction,
                     ELMPTR* patptr) {
  if (bound > ARF_MAX_BOUNDARIES || bound < 1 || elmcnt < 0) return 1;
  // The block length is a 16-bit field: refuse members that would not fit.
  int64_t words = 1;
  // Mirrors the record size used in C_arf_bndsto. Each line takes 12 words and the header one, so
  // at most 5461 lines fit: 1 + 12 * 5461 = 65533.
  for (int32_t i = 0; i < elmcnt; ++i) words += int64_t(C_arf_getgtlen(relimtarray[i])) + 1;
  if (words > 0xFFFF) return 1;
  if (bound == 1) {
    int32_t w[ARF_FIRST_BOUNDARY] = {};
    // One boundary in the high half and pattern number 0 in the low half. Words 13 and 15 below
    // are the two pattern scales, which start at 1.
    w[0] = int32_t(1u << 16);
    const double one = 1.0;
    std::memcpy(&w[13], &one, sizeof one);
    std::memcpy(&w[15], &one, sizeof one);
    int32_t hd[8] = {ELM_HATCH, 0, 1, 0, 0, 0, 0, 0};
    int32_t name = 0, err = 0;
    if (VGPF3.pathml != -1) {
      // The fill's own style, with the default style held off while it is stored.
      hd[HD_STYLE] = VGPF3.pathml;
      (void)C_mgoper_modset(1, 1);
      C_mgcrt_stoelm_l(hd, ARF_FIRST_BOUNDARY, w, &name, patptr, &err);
      (void)C_mgoper_modset(2, 1);
    } else {
      C_mgcrt_stoelm_l(hd, ARF_FIRST_BOUNDARY, w, &name, patptr, &err);
    }
    if (err != 0) return VGK_E_FULL;
    g_rect[0] = g_rect[1] = 1e300;
    g_rect[2] = g_rect[3] = -1e300;
  }
  Fill f;
  if (!open_fill(*patptr, &f)) return VGK_E_FULL;
  // The boundary count is replaced while the pattern number in the low half is kept.
  const int32_t w0 = int32_t((uint32_t(f.w(0)) & 0xFFFFu) | (uint32_t(bound) << 16));
  if (C_mgrpl_replce_l(*patptr, 1, 0, &w0) != 0) return VGK_E_FULL;
  // The box still holds the earlier boundaries, so the clip circle computed from it covers the
  // whole fill and not just the new part.
  for (int32_t i = 0; i < elmcnt; ++i) {
    int32_t r = 1;
    C_mgqry_elemnmx(relimtarray[i], &g_rect[0], &g_rect[2], &g_rect[1], &g_rect[3], &r);
  }
  double clip[3];
  C_arf_calclpcr(g_rect, &clip[0], &clip[1], &clip[2]);
  // The three doubles for centre and radius fill payload words 1 to 6.
  int32_t cw[6];
  std::memcpy(cw, clip, sizeof cw);
  if (C_mltmi_micrnt(patptr->mno) != 0 || C_mgrpl_replce_l(*patptr, 6, 1, cw) != 0) return VGK_E_FULL;
  // Opened again so that the new boundary is appended at the block's present end.
  if (!open_fill(*patptr, &f)) return VGK_E_FULL;
  const int32_t start = f.words;
  int32_t offset = start;
  for (int32_t i = 0; i < elmcnt; ++i) {
    const int32_t r = C_arf_bndsto(*patptr, &offset, relimtarray[i], i + 1, direction ? direction[i] : 0, nullptr);
    if (r != 0) return r;
  }
  if (elmcnt == 0) {  // a boundary without members still has its header word
    int32_t dp = 0;
    if (C_mltmi_micrnt(patptr->mno) != 0 || C_mgcrt_expdata(2, *patptr, 1, offset, &dp) != 0) return VGK_E_FULL;
    ++offset;
  }
  // Written last because the length is known only after all records are in. Two lines give 1 + 2 *
  // 12 = 25 words and the header 0x00020019.
  const int32_t head = int32_t((uint32_t(offset - start) & 0xFFFFu) | (uint32_t(elmcnt) << 16));
  if (C_mltmi_micrnt(patptr->mno) != 0 || C_mgrpl_replce_l(*patptr, 1, start, &head) != 0) return VGK_E_FULL;
  return 0;
}
