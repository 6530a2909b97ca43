// Element data queries: the offset-spline words of splines and the
// relation between a spline and its offset splines, the outline of a break
// line, the segments of a multi-line, and the extents of an element placed
// by an axis.
//
// Reads elements of any model (made current); no state of its own.
// Invariants: counts read from a model (points, segments, list entries)
// are used only up to their block.
#include "elmtypes.h"
#include "meqry.h"
#include "entity_int.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "units.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Payload word in which an offset spline (sub type 2) names its base spline. C_meqry_chkspl treats
// two offset splines as related when these words are equal.
constexpr int32_t kParentWord = 10;

// sub is written only when the result is true, so callers give it a value first.
bool is_spline(ELMPTR p, int32_t* sub) {
  if (!entity_valid(p) || vgk_elm_type(p.hp) != ELM_SPLINE) return false;
  *sub = vgk_elm_subtype(p.hp);
  return true;
}

// Points of a multi-line (count clamped to its block).
int32_t ml_count(ELMPTR p) {
  if (!entity_valid(p) || vgk_elm_type(p.hp) != ELM_MULTILINE) return 0;
  // Two payload words hold the count as a double and each point takes four, so a payload of 18
  // words has room for 4 points.
  const int32_t room = (entity_payload_len(p.hp) - 2) / 4;
  double n = 0;
  C_mgqry_retrve(p, 1, 0, &n);
  // Written as a negation so that a NaN count also gives 0.
  if (!(n >= 0)) return 0;
  // Compared as doubles before the cast, because converting a huge count to int32_t would be
  // undefined. With room for 4, a stored 7.0 gives 4.
  return n < double(room) ? int32_t(n) : std::max(room, int32_t(0));
}

// Double 0 is the count, so point k starts at double 2k - 1: point 3 is doubles 5 and 6.
void ml_point(ELMPTR p, int32_t k, double* pt) {  // k 1..N
  pt[0] = pt[1] = 0;
  C_mgqry_retrve(p, 2, 2 * k - 1, pt);
}

}  // namespace

// Does not look at the element's type; the word is a base spline only if the caller passes an
// offset spline.
int32_t C_meqry_getparsp(ELMPTR offspl) {
  return C_mltmi_micrnt(offspl.mno) == 0 ? vgk_payload(offspl.hp, kParentWord) : 0;
}
int32_t C_meqry_getmirr(ELMPTR ptr) { return C_mltmi_micrnt(ptr.mno) == 0 ? vgk_payload(ptr.hp, kParentWord) : 0; }

// Returns the count on success but the model status on failure; num is 0 in the failure case.
int32_t C_meqry_ospnum(ELMPTR elmptr, int32_t* num) {
  *num = 0;
  if (int32_t st = C_mltmi_micrnt(elmptr.mno); st != 0) return st;
  const int32_t plen = entity_payload_len(elmptr.hp);
  if (plen >= 2) *num = vgk_payload(elmptr.hp, plen - 2);
  return *num;
}

// The last two payload words are the number of offset splines and the header of the list naming
// them. Sub types 2 and 3 are refused, and on a return of 1 both outputs are left as they were.
int32_t C_meqry_getoffsp(ELMPTR parspl, int32_t* len, int32_t* offsplist) {
  int32_t sub = 0;
  if (!is_spline(parspl, &sub) || sub == 2 || sub == 3) return 1;
  const int32_t plen = entity_payload_len(parspl.hp);
  if (plen < 2) return 1;
  *len = vgk_payload(parspl.hp, plen - 2);
  *offsplist = vgk_payload(parspl.hp, plen - 1);
  return 0;
}

int32_t C_meqry_getnbxb(ELMPTR ptr) {
  if (C_mltmi_micrnt(ptr.mno) != 0 || !vgk_is_used_hp(ptr.hp)) return 0;
  return int32_t((uint32_t(vgk_h4(ptr.hp + HW_STATUS)) >> VGK_ST_NBXB) & 1u);
}

// Index 0 yields the base spline, index k from 1 the k-th offset spline or the element that owns
// it. ptra stays {0, 0} when nothing fits.
void C_meqry_splchk(ELMPTR ptr, int32_t index, ELMPTR* ptra) {
  *ptra = ELMPTR{0, 0};
  if (index < 0 || ptr.hp == 0 || !entity_valid(ptr)) return;
  ELMPTR p = ptr;
  const int32_t t = vgk_elm_type(p.hp);
  if ((t == ELM_DIMENSION || t == ELM_DIMENSION_3016 || t == ELM_DIM_GROUP_3019 || t == ELM_DIM_GROUP_3020) &&
      vgk_elm_subtype(p.hp) == 12) {
    // A dimension of sub type 12: its first offset-spline member.
    const EntityList m = entity_block(p.hp, HW_DATA1);
    ELMPTR found{0, 0};
    for (int32_t i = 1; i <= m.n && found.hp == 0; ++i) {
      const ELMPTR e{p.mno, m.at(i)};
      if (entity_valid(e) && vgk_elm_type(e.hp) == ELM_SPLINE && vgk_elm_subtype(e.hp) == 2) found = e;
    }
    if (found.hp == 0) return;
    p = found;
  }
  int32_t sub = 0;
  if (!is_spline(p, &sub) || sub == 3) return;
  const ELMPTR base = sub == 2 ? ELMPTR{p.mno, vgk_payload(p.hp, kParentWord)} : p;
  if (index == 0) {
    *ptra = base;
    return;
  }
  int32_t count = 0, list = 0;
  if (C_meqry_getoffsp(base, &count, &list) != 0 || !entity_valid(ELMPTR{p.mno, list})) return;
  const EntityList l = entity_block(list, HW_DATA1);
  // The spline's own count and the list's may differ; the smaller one bounds every later l.at().
  count = std::min(count, l.n);
  if (index > count) return;
  auto owner_of = [&](int32_t k, int32_t* type) {
    ELMPTR e{p.mno, l.at(k)}, par{};
    int32_t c[2] = {0, 0};
    C_meqry_cmpchk(e, &par, c);
    type[0] = c[0];
    type[1] = c[1];
    return c[0] != 0 ? par : ELMPTR{0, 0};
  };
  int32_t ty[2];
  const ELMPTR cmp = owner_of(index, ty);
  if (cmp.hp == 0) {
    *ptra = ELMPTR{p.mno, l.at(index)};
    return;
  }
  // An owner is reported only if the entry just before or after has the same owner and the same
  // type pair. Index 3 looks at 2 and 4, index 1 only at 2; without a match ptra stays {0, 0}.
  for (int32_t k : {index - 1, index + 1}) {
    if (k < 1 || k > count) continue;
    int32_t t2[2];
    const ELMPTR other = owner_of(k, t2);
    if (other.hp == cmp.hp && t2[0] == ty[0] && t2[1] == ty[1]) {
      *ptra = cmp;
      return;
    }
  }
}

void C_meqry_chkspl(ELMPTR ptr1, ELMPTR ptr2, int32_t* iret) {
  *iret = 0;
  if (ptr1.mno != ptr2.mno || !entity_valid(ptr1) || !entity_valid(ptr2)) return;
  const bool s1 = vgk_elm_type(ptr1.hp) == ELM_SPLINE, s2 = vgk_elm_type(ptr2.hp) == ELM_SPLINE;
  const int32_t g1 = vgk_elm_subtype(ptr1.hp), g2 = vgk_elm_subtype(ptr2.hp);
  const bool o1 = s1 && g1 == 2, o2 = s2 && g2 == 2;
  // Once either one is an offset spline, only a shared base spline counts and the geometry is not
  // compared.
  if (o1 || o2) {
    *iret = (o1 && o2 && vgk_payload(ptr1.hp, kParentWord) == vgk_payload(ptr2.hp, kParentWord)) ? 1 : 0;
    return;
  }
  if (s1 && s2 && g1 == 3 && g2 == 3) return;
  const int32_t n1 = (entity_payload_len(ptr1.hp) - 14) / 20, n2 = (entity_payload_len(ptr2.hp) - 14) / 20;
  if (n1 != n2 || n1 < 0) return;
  // Every segment's twelve doubles, from double 4.
  const int32_t a1 = vgk_h4(ptr1.hp + HW_DATA1) + 2, a2 = vgk_h4(ptr2.hp + HW_DATA1) + 2;
  // Compared exactly, without tolerance. Neighbouring segments share two doubles, so n segments
  // span 10n + 2: for n = 2 that is words 8 to 51 of a 54-word payload, which leaves out the last
  // two, the offset count and list.
  for (int32_t k = 8; k < 8 + 20 * n1 + 4; k += 2)
    if (vgk_d8(a1 + k) != vgk_d8(a2 + k)) return;
  *iret = 1;
}

// The caller provides ten doubles for splpt_data and four entries each for space_num and
// base_wiggle.
int32_t C_meqry_brkotdat(ELMPTR elmptr, double* splpt_data, int32_t* splpt_num, double* wiggle,
                         int32_t* space_num, double* base_wiggle) {
  std::memset(splpt_data, 0, 10 * sizeof(double));
  if (!entity_valid(elmptr) || vgk_elm_type(elmptr.hp) != ELM_BREAKLINE) return 1;
  // One double is the wiggle and each point takes two, so 18 payload words are 9 doubles and 4
  // points.
  const int32_t count = (entity_payload_len(elmptr.hp) / 2 - 1) / 2;
  if (C_brkot_chkdefpt(count) != 0) return 1;
  C_mgqry_retrve(elmptr, 1, 0, wiggle);
  C_mgqry_retrve(elmptr, 2 * count, 1, splpt_data);
  *splpt_num = count;
  // Four points whose ends lie apart are closed by repeating the first as a fifth, giving four
  // sides. If the ends already meet within tolerance, three sides remain.
  if (count == 4 && std::hypot(splpt_data[6] - splpt_data[0], splpt_data[7] - splpt_data[1]) >= UNITS.toler) {
    splpt_data[8] = splpt_data[0];
    splpt_data[9] = splpt_data[1];
    *splpt_num = 5;
  }
  C_bkotdat2(splpt_data, *splpt_num, *wiggle, space_num, base_wiggle);
  return 0;
}

void C_bkotdat2(const double* splpt_data, int32_t splpt_num, double wiggle, int32_t* space_num,
                double* base_wiggle) {
  for (int32_t i = 0; i < 4; ++i) {
    space_num[i] = 0;
    base_wiggle[i] = 0.0;
  }
  for (int32_t i = 0; i + 1 < splpt_num && i < 4; ++i) {
    // The side's length d sets its spacing count, trunc(10 * sqrt(d + 0.24)): d = 1 gives 11 and d
    // = 0.11 gives 5. Shorter sides are fixed at 5, as the formula would fall to 4 at d = 0.
    const double d =
        std::hypot(splpt_data[2 * i + 2] - splpt_data[2 * i], splpt_data[2 * i + 3] - splpt_data[2 * i + 1]);
    base_wiggle[i] = d * wiggle;
    // A count too large for 32 bits (a side of absurd length) is held at the largest.
    space_num[i] = d >= 0.11 ? int32_t(std::min(std::trunc(std::sqrt(d + 0.24) * 10), double(INT32_MAX))) : 5;
  }
}

// iret is 1 for the first or last segment, 0 for an inner one and 2 when no line could be made.
void C_multi_line_to_line(ELMPTR ipt, int32_t segno, double* line, int32_t* iret) {
  *iret = 2;
  const int32_t N = ml_count(ipt);
  if (segno < 1 || segno > N - 1) return;
  double p1[2], p2[2];
  ml_point(ipt, segno, p1);
  ml_point(ipt, segno + 1, p2);
  int32_t bad = 0;
  C_geom_ptlpt(p1, p2, line, &bad);
  if (bad != 0) return;
  *iret = (segno == 1 || segno == N - 1) ? 1 : 0;
}

void C_multi_line_sel(ELMPTR iptr, const double* selxy, int32_t* segno, int32_t* iret) {
  *iret = 0;
  const int32_t N = ml_count(iptr);
  double best = 0;
  for (int32_t s = 1; s <= N - 1; ++s) {
    double p1[2], p2[2], L[5], F[2];
    ml_point(iptr, s, p1);
    ml_point(iptr, s + 1, p2);
    int32_t bad = 0;
    C_geom_ptlpt(p1, p2, L, &bad);
    C_intsc_ptxln(selxy, L, F);
    // Position of the foot point along the line, on the same scale as the end values D1 and D2,
    // which may come in either order.
    const double t = L[GTL_B] * F[0] - L[GTL_A] * F[1];
    const double t1 = std::min(L[GTL_D1], L[GTL_D2]), t2 = std::max(L[GTL_D1], L[GTL_D2]);
    // The score is the larger of the distance across the line and the overshoot past an end, not
    // the true distance: 3 across and 4 beyond scores 4, not 5.
    double d = std::fabs(L[GTL_A] * selxy[0] + L[GTL_B] * selxy[1] - L[GTL_D]);
    if (t < t1) d = std::max(d, t1 - t);
    if (t > t2) d = std::max(d, t - t2);
    // The first segment seeds best; the strict comparison keeps the lower number on a tie.
    if (s == 1 || d < best) {
      best = d;
      *segno = s;
    }
  }
}

void C_meqry_mlmkln(int32_t iopt, ELMPTR ipt, const double* selxy, int32_t* segno, double* line, int32_t* iret) {
  *iret = 2;
  if (ipt.hp == 0) return;
  switch (iopt) {
    case 1: {
      int32_t r = 0;
      // With fewer than two points segno keeps the caller's value, which C_multi_line_to_line then
      // refuses with iret 2.
      C_multi_line_sel(ipt, selxy, segno, &r);
      break;
    }
    // Gives the number of points, one more than the segments, and leaves line untouched.
    case 2:
      *segno = ml_count(ipt);
      *iret = 0;
      return;
    case 3:
      break;
    case 4:
      *segno = 1;
      break;
    case 5:
      *segno = ml_count(ipt) - 1;
      break;
    default:
      return;
  }
  C_multi_line_to_line(ipt, *segno, line, iret);
}

void C_meqry_nstmnmx(ELMPTR elmptr, const double* axdata, double* xmin, double* xmax, double* ymin, double* ymax,
                     int32_t* iret) {
  ExtentBox box{axdata, xmin, xmax, ymin, ymax};
  vgk_extents(elmptr, box, iret);
}
