// Symbol marks and arrows: the end marks of lines and arcs from their end
// conditions, the small marks stored as one element (rivet, triangle, dot,
// rectangle, section), the wavy break line and the annotation compounds (arrow marks, balloons,
// delta marks, text-line marks, datum marks and targets, surface marks,
// section lines), as segments and polylines.
//
// Reads UNITS; stores and erases temporary arc elements in the current
// model (circles of marks), so that the model holds what it held after a
// mark; writes the import's record lists.
// Invariants:
//   1. Mark data is read only inside the element's data block.
//   2. A temporary element is erased on every path.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "elmstore.h"
#include "elmtypes.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "meqry.h"
#include "mltmi.h"
#include "merpl.h"
#include "nls_code.h"
#include "numfunc.h"
#include "qdaccount.h"
#include "qdconv_int.h"
#include "qdconvert.h"
#include "qdimport.h"
#include "subcore.h"
#include "units.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMaxArcTurn = 0.3665191429188092;
constexpr double kDeg20 = 0.34906585039886595, kDeg160 = 2.7925268031909276, kDeg270 = 4.71238898038469;
constexpr int32_t kMaxBreakSidePoints = 10000;  // trunc(sqrt(1e6 + 0.24) * 10)

double mm() { return UNITS.upi / 25.4; }
ELMPTR elm(const int32_t* p) { return ELMPTR{p[0], p[1]}; }

// The first n doubles of the element's data; false when the block is shorter.
bool data_doubles(const int32_t* ptr, int32_t n, double* out) {
  const ELMPTR e = elm(ptr);
  if (C_mgqry_getdleng(e) < 2 * n) return false;
  return C_mgqry_retrve(e, n, 0, out) == 0;
}

int32_t segment(const int32_t* ptr, const double* a, const double* b) { return QDIMPORT_set_segment(ptr, a, b); }

// A circle or arc {xc, yc, r, a1, a2} through a temporary arc element with
// the show flag, line width and colour of `attrs` (line style 0): stored,
// converted and erased. 0, or the element store's code.
int32_t temp_arc(const int32_t* attrs, const double* arc) {
  const ELMPTR a = elm(attrs);
  if (C_mltmi_micrnt(a.mno) != 0) return 1;
  double c[5] = {arc[0], arc[1], arc[2], arc[3], arc[4]};
  (void)C_merpl_fixcirc(c[2], &c[3], &c[4]);
  int32_t hd[8] = {3, 0, C_mgqry_getshob(a), 0, C_mgqry_gethlw(a), C_mgqry_gethcolr(a), 0, 0};
  int32_t words[10];
  std::memcpy(words, c, sizeof words);
  int32_t name = 0, err = -1;
  ELMPTR tmp{};
  C_mgcrt_stoelm_l(hd, 10, words, &name, &tmp, &err);
  if (err != 0 || tmp.hp == 0) return err != 0 ? err : 1;
  const int32_t tp[2] = {tmp.mno, tmp.hp};
  (void)QDIMPORT_creatcrc(tp);
  int32_t erased = 0;
  C_mgers_erasee(tmp, &erased);
  return erased;
}

struct Mark {
  double L, W, L2, W2;
  int kind;  // 0 two wings, 1 circle, 2 closed arrow, -1 nothing
};

Mark mark_of(int32_t m) {
  const double s6 = 3.175 / 6;
  switch (m) {
    case 1: case 7: return {3, 1, 3, -1, 0};
    case 2: return {-3, -1, -3, 1, 0};
    case 3: case 14: return {1.27, 0, 0, 0, 1};
    case 9: case 11: return {2.236, 2.236, 2.236, -2.236, 0};
    case 10: case 12: return {-2.236, 2.236, -2.236, -2.236, 0};
    case 13: case 15: return {2.236, 2.236, -2.236, -2.236, 0};
    case 17: return {3.175, s6, 3.175, -s6, 2};
    case 18: return {-3.175, s6, -3.175, -s6, 2};
    case 31: return {3.114, 0.549, 3.114, -0.549, 0};
    case 32: return {-3.114, -0.549, -3.114, 0.549, 0};
    default: return {0, 0, 0, 0, -1};
  }
}

bool turned_on_arcs(int32_t m) {
  return m == 1 || m == 2 || m == 7 || m == 9 || m == 10 || m == 11 || m == 12 || m == 17 || m == 18 || m == 31 ||
         m == 32;
}

// Members of a compound, in order, handed to `f`; the last result.
template <class F>
int32_t for_members(const int32_t* ptr, F f) {
  const ELMPTR set = elm(ptr);
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parents, &dtalen);
  int32_t result = 0;
  ELMPTR members[32];
  for (int32_t at = 0; at < kids; at += 32) {
    const int32_t n = std::min(kids - at, 32);
    C_meqry_getmem(set, n, at, members);
    for (int32_t k = 0; k < n; ++k) {
      int32_t err = 1;
      C_mgqry_ptrchk(members[k], &err);
      if (err != 0) continue;  // a member outside the model
      const int32_t mp[2] = {members[k].mno, members[k].hp};
      const int64_t before = qdaccount::handed();
      result = f(mp, C_mgqry_getgt(members[k]), C_mgqry_getsgt(members[k]));
      qdaccount::member_converted(mp[1], qdaccount::handed() != before);
    }
  }
  return result;
}

// The point of line block L at parameter t.
void line_point(const double* L, double t, double* p) { p[0] = L[0] * L[2] + L[1] * t, p[1] = L[1] * L[2] - L[0] * t; }

}  // namespace

// ---- end marks -------------------------------------------------------------------------------

int32_t QDIMPORT_arwutl_arwbreak(const int32_t* ptr, int32_t opt, int32_t endcn, int32_t gt, const double* d) {
  const Mark mk = mark_of(endcn);
  if (mk.kind < 0) return 0;
  const double k = mm();
  double T[2], dir[2];
  if (gt == ELM_LINE) {
    line_point(d, opt == 1 ? d[3] : d[4], T);
    dir[0] = opt == 1 ? d[1] : -d[1];
    dir[1] = opt == 1 ? -d[0] : d[0];
  } else {
    const double r = d[2] == 0.0 ? 1.5 * k : d[2];
    const double a = opt == 1 ? d[3] : d[4];
    T[0] = d[0] + r * std::cos(a), T[1] = d[1] + r * std::sin(a);
    const double sg = opt == 1 ? 1.0 : -1.0;
    double g = 0.0;
    if (turned_on_arcs(endcn)) g = std::min(mk.L * k / (2 * r), kMaxArcTurn);
    dir[0] = -sg * std::sin(a + sg * g);
    dir[1] = sg * std::cos(a + sg * g);
  }
  if (mk.kind == 1) {
    const double c[5] = {T[0], T[1], mk.L * k, 0.0, kTwoPi};
    return temp_arc(ptr, c);
  }
  const double n[2] = {-dir[1], dir[0]};
  const double w1[2] = {T[0] + mk.L * k * dir[0] + mk.W * k * n[0], T[1] + mk.L * k * dir[1] + mk.W * k * n[1]};
  const double w2[2] = {T[0] + mk.L2 * k * dir[0] + mk.W2 * k * n[0], T[1] + mk.L2 * k * dir[1] + mk.W2 * k * n[1]};
  int32_t rc = segment(ptr, T, w1);
  rc = segment(ptr, T, w2);
  if (mk.kind == 2) rc = segment(ptr, w1, w2);
  return rc;
}

int32_t QDIMPORT_arwutl_arwdata(const int32_t* ptr, int32_t gt, const int32_t* endcn, const double* data) {
  (void)QDIMPORT_arwutl_arwbreak(ptr, 1, endcn[0], gt, data);
  (void)QDIMPORT_arwutl_arwbreak(ptr, 2, endcn[1], gt, data);
  return 1;
}

int32_t QDIMPORT_arwutl_arw(const int32_t* ptr) {
  const ELMPTR e = elm(ptr);
  const int32_t gt = C_mgqry_getgt(e);
  if (gt != ELM_LINE && gt != ELM_ARC) return 0;
  double data[5];
  if (!data_doubles(ptr, 5, data)) return 0;
  for (double v : data)
    if (!std::isfinite(v)) return 0;
  const int32_t endcn[2] = {C_mgqry_gethend1(e), C_mgqry_gethend2(e)};
  return QDIMPORT_arwutl_arwdata(ptr, gt, endcn, data);
}

// ---- direct marks ---------------------------------------------------------------------------

int32_t QDIMPORT_symrivet(const int32_t* ptr) {
  double d[5];
  if (!data_doubles(ptr, 5, d) || !(d[4] >= 1e-5)) return 0;
  const double h = d[4] * UNITS.upi / 50.8;
  const double a[2] = {d[0] - h * d[2], d[1] - h * d[3]}, b[2] = {d[0] + h * d[2], d[1] + h * d[3]};
  const double c[2] = {d[0] - h * d[3], d[1] + h * d[2]}, e[2] = {d[0] + h * d[3], d[1] - h * d[2]};
  (void)segment(ptr, a, b);
  return segment(ptr, c, e);
}

int32_t QDIMPORT_symtri(const int32_t* ptr) {
  const ELMPTR e = elm(ptr);
  double d[5];
  if (C_mgqry_gethls(e) != 0 || !data_doubles(ptr, 5, d)) return 0;
  int32_t mirror = 0;  // data word 10, when the block holds it
  if (C_mgqry_getdleng(e) >= 11) (void)C_mgqry_retrve_l(e, 1, 10, &mirror);
  const double b = d[4], c = (mirror == 1 ? -0.866 : 0.866) * b;
  const double u[2] = {d[2], d[3]}, n[2] = {-d[3], d[2]};
  const double pts[8] = {d[0], d[1], d[0] + b * u[0], d[1] + b * u[1], d[0] + 0.5 * b * u[0] + c * n[0],
                         d[1] + 0.5 * b * u[1] + c * n[1], d[0], d[1]};
  return QDIMPORT_set_polyline(ptr, 4, pts);
}

int32_t QDIMPORT_symdot(const int32_t* ptr) {
  double d[5];
  if (C_mgqry_gethls(elm(ptr)) != 0 || !data_doubles(ptr, 5, d)) return 0;
  return temp_arc(ptr, d);
}

// The five corners are data doubles 1 to 10.
int32_t QDIMPORT_symrect(const int32_t* ptr) {
  double d[11];
  if (C_mgqry_gethls(elm(ptr)) != 0 || !data_doubles(ptr, 11, d)) return 0;
  return QDIMPORT_set_polyline(ptr, 5, d + 1);
}

int32_t QDIMPORT_symsect(const int32_t* ptr) {
  double L[5];
  if (!data_doubles(ptr, 5, L)) return 0;
  double a[2], b[2];
  line_point(L, L[3], a);
  line_point(L, L[4], b);
  (void)segment(ptr, a, b);
  return QDIMPORT_arwutl_arwbreak(ptr, 2, 1, 2, L);
}

// The break line's polyline: 1 + the spacing counts of its bays points, in a
// buffer of 1 + 2 doubles per point. A side's count grows with the square
// root of its length without end (a ditto of scale 1e11 gave one side 28
// million points), so a side takes at most kMaxBreakSidePoints: the count of
// a side of 1,000,000 drawing units, more points than pixels wherever the
// side is seen whole. Nothing is drawn when the data cannot be read, fewer
// than 2 points come out, the buffer cannot be allocated or the fit fails.
int32_t QDIMPORT_symbrk2(const int32_t* ptr) {
  double pts[10], wiggle = 0.0, base_wiggle[4];
  int32_t n = 0, space_num[4];
  if (C_meqry_brkotdat(elm(ptr), pts, &n, &wiggle, space_num, base_wiggle) != 0 || n < 2 || n > 5) return 1;
  int32_t count = 1;  // at most 1 + 4 * kMaxBreakSidePoints
  for (int32_t k = 0; k + 1 < n; ++k) {
    space_num[k] = std::min(space_num[k], kMaxBreakSidePoints);
    count += space_num[k];
  }
  if (count < 2) return 1;
  auto* buf = static_cast<double*>(C_subcore_malloc(int32_t((1 + 2 * count) * sizeof(double))));
  if (buf == nullptr) return 1;
  int32_t rc = 1;
  if (C_brkot_brkmlt(pts, n, base_wiggle, space_num, buf) == 0) rc = QDIMPORT_set_polyline(ptr, count, buf + 1);
  C_subcore_free(buf);
  return rc;
}

// ---- compound marks -------------------------------------------------------------------------

namespace {

int32_t member(const int32_t* mp, int32_t gt, bool lines, bool line_marks, bool arcs) {
  if (gt == ELM_LINE && lines) {
    const int32_t rc = QDIMPORT_creatln(mp);
    if (line_marks) (void)QDIMPORT_arwutl_arw(mp);
    return rc;
  }
  if (gt == ELM_ARC && arcs) return QDIMPORT_creatcrc(mp);
  if (gt == ELM_TEXT || gt == ELM_TEXT_1010) return QDIMPORT_creattxt(mp);
  return 0;
}

// The delta symbol (2002/2) of a delta mark, appended for the mark.
int32_t delta_symbol(const int32_t* mark, const int32_t* sym) {
  double d[5];
  if (!data_doubles(sym, 5, d)) return 0;
  const double c = d[4] * UNITS.upi / 2.54, dd = 0.35 * c, e = 0.35719 * c, h = 0.1 * c;
  const double u[2] = {d[2], d[3]}, n[2] = {-d[3], d[2]};
  const double th = C_func1_atanx(u[1], u[0]);
  const double B1[2] = {d[0] + e * u[0] - dd * n[0], d[1] + e * u[1] - dd * n[1]};
  const double B2[2] = {d[0] - e * u[0] - dd * n[0], d[1] - e * u[1] - dd * n[1]};
  int32_t rc = segment(mark, B1, B2);
  double line[5];
  int32_t iret = 0;
  C_geom_ptlpt(B1, B2, line, &iret);
  if (iret != 0) return rc;
  const double c1[5] = {B1[0] + h * n[0], B1[1] + h * n[1], h, th + kDeg270, th + kDeg20 + kTwoPi};
  const double c2[5] = {B2[0] + h * n[0], B2[1] + h * n[1], h, th + kDeg160, th + kDeg270};
  const double c3[5] = {d[0], d[1], dd, th + kDeg20, th + kDeg160};
  for (const double* arc : {c1, c2, c3})
    if ((rc = temp_arc(mark, arc)) != 0) return rc;
  const double tc_a[2] = {d[0] + e * u[0], d[1] + e * u[1]}, tc_b[2] = {d[0] - e * u[0], d[1] - e * u[1]};
  for (int side = 0; side < 2; ++side) {
    const double* small = side == 0 ? c1 : c2;
    const double* near = side == 0 ? tc_a : tc_b;
    double tangent[5];
    C_geom_crlcr(small, c3, near, near, tangent, &iret);
    if (iret != 0) continue;
    double a[2], b[2];
    line_point(tangent, tangent[3], a);
    line_point(tangent, tangent[4], b);
    rc = segment(mark, a, b);
  }
  return rc;
}

// End strokes of one section-line segment: 8 mm polylines at both ends.
void section_ends(const int32_t* mark, const double* L) {
  const double s = 8.0 * mm();
  double a[4], b[4];
  line_point(L, L[3], a);
  line_point(L, L[3] + s, a + 2);
  line_point(L, L[4] - s, b);
  line_point(L, L[4], b + 2);
  (void)QDIMPORT_set_polyline(mark, 2, a);
  (void)QDIMPORT_set_polyline(mark, 2, b);
}

}  // namespace

int32_t QDIMPORT_local_symsecln(const int32_t* ptr, const double* data) {
  section_ends(ptr, data);
  return 0;
}

int32_t QDIMPORT_local_datumbox(const int32_t* ptr) {
  int32_t type[2] = {}, nchar = 0, cvt = 0, txtdta[14] = {};  // type and subtype
  double jgeo[64] = {};
  char text[1024];
  if (NLS_code_aspbrktx(0, elm(ptr), type, jgeo, txtdta, &nchar, text, &cvt) != 0) return 0;
  float ht, wd, sp;
  std::memcpy(&ht, &txtdta[0], 4), std::memcpy(&wd, &txtdta[1], 4), std::memcpy(&sp, &txtdta[2], 4);
  double ang = txtdta[12] / 10.0;
  if (ang < 0) ang += 360.0;
  const double omega = ang * 0.017453292519943295;
  const int32_t kind = txtdta[6];
  const bool one = (kind == 0 || kind == 3 || kind == 4 || kind == 5) ? nchar == 2 : nchar == 4;
  const double w = (double(wd) + sp) * (one ? 1 : 2);
  const double x0 = jgeo[0] - w / 2, y = jgeo[1], t = std::tan(omega) * ht;
  const double pts[10] = {x0 + t, y + ht, x0 + t + w, y + ht, x0 - t + w, y - ht, x0 - t, y - ht, x0 + t, y + ht};
  return QDIMPORT_set_polyline(ptr, 5, pts);
}

int32_t QDIMPORT_symarw(const int32_t* ptr) {
  return for_members(ptr, [&](const int32_t* mp, int32_t gt, int32_t sgt) {
    return member(mp, gt, true, gt == ELM_LINE && sgt == 7, false);
  });
}
int32_t QDIMPORT_symball(const int32_t* ptr) {
  return for_members(ptr, [&](const int32_t* mp, int32_t gt, int32_t) { return member(mp, gt, true, true, true); });
}
int32_t QDIMPORT_symdelt(const int32_t* ptr) {
  return for_members(ptr, [&](const int32_t* mp, int32_t gt, int32_t sgt) {
    if (gt == ELM_SYMBOL && sgt == 2) return delta_symbol(ptr, mp);
    return member(mp, gt, true, true, false);
  });
}
int32_t QDIMPORT_symtxtln(const int32_t* ptr) {
  return for_members(ptr, [&](const int32_t* mp, int32_t gt, int32_t) { return member(mp, gt, true, false, false); });
}
int32_t QDIMPORT_symdatum(const int32_t* ptr) {
  return for_members(ptr, [&](const int32_t* mp, int32_t gt, int32_t) {
    const int32_t rc = member(mp, gt, true, false, true);
    if (gt == ELM_TEXT || gt == ELM_TEXT_1010) (void)QDIMPORT_local_datumbox(mp);
    return rc;
  });
}
int32_t QDIMPORT_symdtmt(const int32_t* ptr) {
  return for_members(ptr, [&](const int32_t* mp, int32_t gt, int32_t) { return member(mp, gt, true, true, true); });
}
int32_t QDIMPORT_symsurf(const int32_t* ptr) {
  return for_members(ptr, [&](const int32_t* mp, int32_t gt, int32_t) { return member(mp, gt, true, false, true); });
}
int32_t QDIMPORT_symsecln(const int32_t* ptr) {
  int32_t result = 0;
  (void)for_members(ptr, [&](const int32_t* mp, int32_t gt, int32_t sgt) {
    double L[5];
    if (gt == ELM_LINE && sgt == 0) {
      if (data_doubles(mp, 5, L)) {
        double pts[4];
        line_point(L, L[3], pts);
        line_point(L, L[4], pts + 2);
        result = QDIMPORT_set_polyline(ptr, 2, pts);
      }
    } else if (gt == ELM_LINE && sgt == 8) {
      if (data_doubles(mp, 5, L)) section_ends(ptr, L);
    } else if (gt == ELM_LINE && (sgt == 31 || sgt == 32)) {
      result = member(mp, gt, true, true, false);
    } else if (gt == ELM_MULTILINE && sgt == 0) {
      result = QDIMPORT_creatml(mp);
    } else if (gt == ELM_MULTILINE && sgt == 1) {
      // Every segment of the multi-line: the line through its vertices and
      // its end strokes. The block holds the vertex count, then the vertices.
      const ELMPTR m = elm(mp);
      const int32_t n = qdconv::multiline_vertices(m);
      for (int32_t i = 0; i + 1 < n; ++i) {
        double p[4];
        if (C_mgqry_retrve(m, 4, 2 * i + 1, p) != 0) break;
        int32_t iret = 0;
        C_geom_ptlpt(p, p + 2, L, &iret);
        if (iret != 0) {
          result = 0;
          break;
        }
        section_ends(ptr, L);
      }
    } else if (gt == ELM_TEXT || gt == ELM_TEXT_1010) {
      result = QDIMPORT_creattxt(mp);
    }
    return result;
  });
  return result;
}

// ---- dispatch ---------------------------------------------------------------------------------

int32_t QDIMPORT_creatsym(const int32_t* ptr) {
  const ELMPTR e = elm(ptr);
  const int32_t gt = C_mgqry_getgt(e), sgt = C_mgqry_getsgt(e);
  if (gt == ELM_SYMBOL) {
    switch (sgt) {
      case 3: return QDIMPORT_symrivet(ptr);
      case 4: return QDIMPORT_symtri(ptr);
      case 5: return QDIMPORT_symdot(ptr);
      case 6: return QDIMPORT_symrect(ptr);
      case 7: return QDIMPORT_symsect(ptr);
      default: return 0;
    }
  }
  if (gt == ELM_COMPOUND) {
    switch (sgt) {
      case 1: case 6: case 7: case 8: case 13: case 14: return QDIMPORT_symarw(ptr);
      case 2: return QDIMPORT_symball(ptr);
      case 3: return QDIMPORT_symdelt(ptr);
      case 4: return QDIMPORT_symtxtln(ptr);
      case 9: return QDIMPORT_symdatum(ptr);
      case 10: return QDIMPORT_symdtmt(ptr);
      case 11: return QDIMPORT_symsurf(ptr);
      case 12: return QDIMPORT_symsecln(ptr);
      default: return 0;
    }
  }
  if (gt == ELM_BREAKLINE) return sgt == 0 ? QDIMPORT_symbrk2(ptr) : 0;
  return 1;
}
