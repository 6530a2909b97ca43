// Datum symbols (3018/9: an equilateral triangle standing on a line or
// circle, with a leader from its apex to a letter) and datum targets
// (3018/10: a circle with a dividing line and up to two texts).
//
// Reads SYJIS.dtmtri, UNITS.toler and abstol; KANJI.putsgt is set around
// the text makes and put back. Stores in the active model.
// Invariants:
//   1. A symbol that cannot be made leaves the model as it was.
//   2. No division by zero: a side of 0 or a base radius below the
//      tolerance gives 7.
#include "symbols.h"
#include "symbol_int.h"

#include "cptxt.h"
#include "drfprm.h"
#include "elmtypes.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "meqry.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "numfunc.h"
#include "units.h"
#include "vgk_guard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }

// Mirrors p across the line through a and b.
void mirror_across(const double* a, const double* b, double* p) {
  // The axis record holds a point, the unit direction, the angle and twice the angle. Points a and
  // b that coincide give no direction, so p then stays as it is.
  const double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
  if (len <= 0) return;
  const double th = std::atan2(dy, dx);
  const double axis[7] = {a[0], a[1], dx / len, dy / len, 1.0, th, 2 * th};
  C_fkgp1_flputl(FLP_POINT, axis, p, p);
}

// The leader: bend point B on the triangle's axis at the text's height.
int32_t leader(const double* text_xy, double* jgeo) {
  // Works on a jgeo that already holds the foot F at 0, the corners at 3 to 6 and the apex at 12.
  // It adds the text point at 10 and again at 16, and the bend at 14.
  jgeo[10] = jgeo[16] = text_xy[0];
  jgeo[11] = jgeo[17] = text_xy[1];
  const double F[2] = {jgeo[0], jgeo[1]};
  double* A = jgeo + 12;
  const double w[2] = {A[0] - F[0], A[1] - F[1]};
  double B[2];
  // A horizontal axis never reaches another height, and dividing by w[1] would blow up, so the
  // bend takes the text's x at the apex's height instead.
  if (std::fabs(w[1]) <= 1e-12 * std::max(1.0, std::fabs(w[0]))) {
    B[0] = text_xy[0], B[1] = A[1];
  } else {
    // F + t*w is the point of the axis at the text's height. With F (0,0), apex (0,3) and text
    // (5,-10), t is -10/3 and B is (0,-10).
    const double t = (text_xy[1] - F[1]) / w[1];
    B[0] = F[0] + t * w[0], B[1] = F[1] + t * w[1];
  }
  const double fb[2] = {B[0] - F[0], B[1] - F[1]};
  // A negative product means the bend lies on the far side of the base from the apex, so the apex
  // is flipped over the line through the corners; in the example above (0,3) becomes (0,-3). On a
  // slanted base this can happen even when the text is on the apex's side.
  if (dot(w, fb) < 0) mirror_across(jgeo + 3, jgeo + 5, A);
  // The bend must not fall inside the triangle. A is read again here because the mirroring may
  // have moved it.
  if (std::hypot(fb[0], fb[1]) < std::hypot(A[0] - F[0], A[1] - F[1])) {
    std::fill(jgeo + 14, jgeo + 18, 0.0);
    return 7;
  }
  jgeo[14] = B[0], jgeo[15] = B[1];
  return 0;
}

// The base circle's arc from corner C1 to corner C2.
void base_arc(const double* jgeo, double* arc) {
  // The arc runs from the first corner to the second, so the corner order in jgeo decides which
  // part of the circle is drawn; C_fksy2_mkdatumx settles that order.
  double a1 = 0, a2 = 0;
  C_func1_angfix(1, std::atan2(jgeo[4] - jgeo[8], jgeo[3] - jgeo[7]), std::atan2(jgeo[6] - jgeo[8], jgeo[5] - jgeo[7]),
                 &a1, &a2);
  arc[0] = jgeo[7], arc[1] = jgeo[8], arc[2] = jgeo[9], arc[3] = a1, arc[4] = a2;
}

// Element defaults (style, width, width mode) pushed away while storing.
struct Defaults {
  // The destructor undoes the push, so each return after the object is declared puts the defaults
  // back.
  Defaults() { (void)C_mgoper_modset(1, 7); }
  ~Defaults() { (void)C_mgoper_modset(2, 7); }
};

}  // namespace

// Finds the corners directly, for a side about as long as the radius. Needs the foot, side, centre
// and radius in jgeo and fills only the corners, at 3 to 6; *iret stays 2 when there is no
// solution.
void C_mkdatumx_rrLL(double* jgeo, int32_t* iret) {
  const double F[2] = {jgeo[0], jgeo[1]}, M[2] = {jgeo[7], jgeo[8]}, r = jgeo[9], L = jgeo[2];
  const double len = std::hypot(F[0] - M[0], F[1] - M[1]);
  *iret = 2;
  if (len <= 0 || r < L * 0.5) return;
  const double u[2] = {(F[0] - M[0]) / len, (F[1] - M[1]) / len}, v[2] = {-u[1], u[0]};
  // Distance from the centre to the chord of length L. With r = 10 and L = 10 it is 8.66, and
  // corners 5 to either side are again 10 from the centre.
  const double along = std::sqrt(r * r - L * L * 0.25);
  if (along > len) return;  // outside the segment M-F
  for (int k = 0; k < 2; ++k) {
    const double s = k == 0 ? L * 0.5 : -L * 0.5;
    jgeo[3 + 2 * k] = M[0] + s * v[0] + along * u[0];
    jgeo[4 + 2 * k] = M[1] + s * v[1] + along * u[1];
  }
  *iret = 0;
}

// Computes the whole symbol geometry without touching the model: iopt 1 stands the triangle on a
// line, 2 on a circle. jgeo holds the foot at 0, side at 2, corners at 3 to 6, circle at 7 to 9
// and apex at 12; iopt2 1 stops there, other values add the leader. A result of 7 means the
// geometry is impossible.
int32_t C_fksy2_mkdatumx(int32_t iopt, int32_t iopt2, const double* base_pt, const double* base, const double* text_xy,
                         double length, double* jgeo) {
  if (iopt != 1 && iopt != 2) return 300;
  std::fill(jgeo, jgeo + 18, 0.0);
  const double L = length;
  if (!(L > 0)) return 7;
  jgeo[2] = L;
  if (iopt == 1) {
    double F[2];
    C_intsc_ptxln(base_pt, base, F);
    jgeo[0] = F[0], jgeo[1] = F[1];
    // The line is given as a unit normal and an offset, so turning the normal by 90 degrees gives
    // the direction along which the corners lie, half a side from the foot each way.
    const double t[2] = {base[1], -base[0]};
    double c1[2] = {F[0] - 0.5 * L * t[0], F[1] - 0.5 * L * t[1]};
    double c2[2] = {F[0] + 0.5 * L * t[0], F[1] + 0.5 * L * t[1]};
    // The corner with the smaller x comes first, whichever way the normal points.
    if (c2[0] < c1[0]) std::swap(c1, c2);
    jgeo[3] = c1[0], jgeo[4] = c1[1], jgeo[5] = c2[0], jgeo[6] = c2[1];
    // The apex goes to the text's side of the line; a text exactly on the line counts as the
    // normal's side. For the line y = 2 with normal (0,1) and a text at y = -1, the value is -3
    // and the apex points down.
    const double sign = base[0] * text_xy[0] + base[1] * text_xy[1] - base[2] < 0 ? -1.0 : 1.0;
    jgeo[12] = F[0] + sign * base[0] * sym::kHalfRoot3 * L;
    jgeo[13] = F[1] + sign * base[1] * sym::kHalfRoot3 * L;
  } else {
    const double M[2] = {base[0], base[1]}, r = base[2];
    jgeo[7] = M[0], jgeo[8] = M[1], jgeo[9] = r;
    // L / root 3 is the radius of the circle through all three corners of the triangle. This bound
    // also keeps the square root below positive: for L = 6, r must be at least 3.46, and r*r - 9
    // is then about 3.
    if (r < UNITS.toler || r < L / sym::kRoot3) return 7;
    double F[2];
    int32_t bad = 0;
    const double circle[5] = {M[0], M[1], r, 0.0, sym::kTwoPi};
    C_intsc_ptxcr(base_pt, circle, base_pt, F, &bad);
    if (bad != 0) return 7;
    jgeo[0] = F[0], jgeo[1] = F[1];
    const double h = std::sqrt(r * r - L * L * 0.25);
    const double mf[2] = {M[0] - F[0], M[1] - F[1]}, bf[2] = {base_pt[0] - F[0], base_pt[1] - F[1]};
    // hh is the apex's distance from the centre along the ray to the foot. A base point on the
    // centre's side of the foot, or on the circle itself, puts the triangle inside. With r = 10
    // and L = 6, h is 9.54 and the height 5.20, so hh is 4.34 inside and 14.74 outside.
    const double hh = dot(mf, bf) >= 0 ? h - sym::kHalfRoot3 * L : h + sym::kHalfRoot3 * L;
    jgeo[12] = M[0] + (F[0] - M[0]) / r * hh;
    jgeo[13] = M[1] + (F[1] - M[1]) / r * hh;
    // With L equal to r an inside apex falls on the centre, and the circle of radius L around it
    // would be the base circle itself, giving no two crossing points. The direct solution is used
    // instead.
    if (std::fabs(L - r) < UNITS.toler) {
      int32_t ir = 2;
      C_mkdatumx_rrLL(jgeo, &ir);
      if (ir != 0) {
        std::fill(jgeo + 3, jgeo + 7, 0.0);
        return 7;
      }
    } else {
      // Both corners lie one side length from the apex, so they are where a circle of radius L
      // around it crosses the base circle.
      const double around[5] = {jgeo[12], jgeo[13], L, 0.0, sym::kTwoPi};
      double p3[2], p4[2];
      int32_t ir = 2;
      (void)C_bnd_crxcr2(circle, around, p3, p4, &ir);
      if (ir != 0) return 7;
      jgeo[3] = p3[0], jgeo[4] = p3[1], jgeo[5] = p4[0], jgeo[6] = p4[1];
    }
    double a1 = 0, a2 = 0;
    C_func1_angfix(1, std::atan2(jgeo[4] - M[1], jgeo[3] - M[0]), std::atan2(jgeo[6] - M[1], jgeo[5] - M[0]), &a1,
                   &a2);
    // A span above half a turn means the corners run the long way round. Swapping them makes
    // base_arc draw the short arc under the triangle.
    if (std::fabs(a2 - a1) - UNITS.abstol > 3.141592653589793) {
      std::swap(jgeo[3], jgeo[5]);
      std::swap(jgeo[4], jgeo[6]);
    }
  }
  return iopt2 == 1 ? 0 : leader(text_xy, jgeo);
}

// ptdata serves both as the point that fixes the foot and as the one the apex turns to. Bad
// geometry gives 1 and a failed store 100; *datum_ptr is set only on success.
int32_t C_fksy2_mkdatum1(ELMPTR base_elmptr, const double* ptdata, int32_t fill, ELMPTR* datum_ptr) {
  const int32_t gt = C_mgqry_getgt(base_elmptr);
  if (gt != ELM_LINE && gt != ELM_ARC) return 300;
  double base[5], jgeo[18];
  if (!sym::read_doubles(base_elmptr, 5, base)) return 300;
  if (C_fksy2_mkdatumx(gt == ELM_LINE ? 1 : 2, 1, ptdata, base, ptdata, SYJIS.dtmtri, jgeo) != 0) return 1;
  const double A[2] = {jgeo[12], jgeo[13]}, c1[2] = {jgeo[3], jgeo[4]}, c2[2] = {jgeo[5], jgeo[6]};
  double blk[5];
  int32_t bad = 0;
  // Trial segments only: blk is thrown away, but a side that cannot be built is found before
  // anything is stored.
  for (const double* c : {c1, c2}) {
    C_geom_ptlpt(A, c, blk, &bad);
    if (bad != 0) return 1;
  }
  if (gt == ELM_LINE) {
    C_geom_ptlpt(c1, c2, blk, &bad);
    if (bad != 0) return 1;
  }
  Defaults pushed;
  ELMPTR m[3] = {}, set{};
  auto fail = [&] {
    for (ELMPTR e : m) sym::erase(e);
    return 100;
  };
  // The subtypes tell the parts apart: 12 and 13 are the sides from the apex, 14 the closing line.
  // On a circle an arc closes the triangle instead.
  if (sym::store_line(12, A, c1, &m[0]) != 0 || sym::store_line(13, A, c2, &m[1]) != 0) return fail();
  if (gt == ELM_LINE) {
    if (sym::store_line(14, c1, c2, &m[2]) != 0) return fail();
  } else {
    double arc[5];
    base_arc(jgeo, arc);
    if (sym::store(ELM_ARC, 0, arc, 5, &m[2]) != 0) return fail();
  }
  if (sym::make_group(9, 3, &set) != 0) return fail();
  if (fill) C_mgrpl_chghls(set, 1);
  if (sym::append(set, m, 3) != 0) {
    sym::erase_group(set);
    return fail();
  }
  *datum_ptr = set;
  return 0;
}

// Removes two members of the symbol; used both for the previous arrow and tail and to back out a
// new leader when a later step fails.
void C_mkdatum2_mopup(ELMPTR elmptr, const ELMPTR* pair) {
  for (int k = 0; k < 2; ++k) sym::drop_member(elmptr, pair[k]);
}

// Draws the leader again and deals with the letter: iopt 1 makes a new text at text_pos, 2 takes
// the existing text elm_ptr into the symbol, and 3 only leads to the point of elm_ptr.
static int32_t datum_text(int32_t iopt, ELMPTR datum_ptr, const double* text_pos, const char* text,
                          int32_t text_len, const int32_t* txparm, int32_t text_sgt, int32_t country_code,
                          ELMPTR elm_ptr) {
  if (iopt < 1 || iopt > 3) return 300;
  static double jgeo[32];
  static int32_t prm[14];
  static char str[VGK_TEXT_MAX_BYTES + 2];
  int32_t type[2] = {}, n = 0, r = 1;
  C_cptxt_brktxt(1, datum_ptr, type, jgeo, prm, &n, str, &r);
  if (r != 0 || type[0] != ELM_COMPOUND || type[1] != 9) return 1;
  double tp[2];
  if (iopt == 1) {
    tp[0] = text_pos[0], tp[1] = text_pos[1];
  } else {
    const int32_t gt = C_mgqry_getgt(elm_ptr), sgt = C_mgqry_getsgt(elm_ptr);
    static double other[32];
    int32_t ot[2] = {}, on = 0, orr = 1;
    if (gt == ELM_TEXT) {
      double w[2];
      if (C_mgqry_getdleng(elm_ptr) < 7 || C_mgqry_retrve_l(elm_ptr, 4, 3, reinterpret_cast<int32_t*>(w)) != 0) return 300;
      tp[0] = w[0], tp[1] = w[1];
    } else if (iopt == 3 && gt == ELM_COMPOUND &&
               (sgt == 1 || (sgt >= 6 && sgt <= 8) || sgt == 13 || sgt == 14 || sgt == 9)) {
      C_cptxt_brktxt(1, elm_ptr, ot, other, prm, &on, str, &orr);
      if (orr != 0) return 300;
      // Another datum is met at its foot, the other symbols at the second point of their geometry.
      tp[0] = sgt == 9 ? other[0] : other[2];
      tp[1] = sgt == 9 ? other[1] : other[3];
    } else {
      return 300;
    }
  }
  // The present parts and the geometry with the leader to the text point.
  ELMPTR arrow{}, tail{}, dtext{}, side1{}, side2{}, base{};
  (void)C_cptxt_brkdatum(datum_ptr, &arrow, &tail, &dtext, &side1, &side2, &base);
  const int32_t bgt = C_mgqry_getgt(base);
  double bdata[5];
  if ((bgt != ELM_LINE && bgt != ELM_ARC) || side1.hp == 0 || side2.hp == 0 || !sym::read_doubles(base, 5, bdata))
    return 1;
  const double apex[2] = {jgeo[12], jgeo[13]};
  double g[18];
  // The present apex stands in for the base point, which finds the same foot again, and the side
  // comes from the symbol rather than from SYJIS.dtmtri, so a changed setting does not resize an
  // existing datum.
  if (C_fksy2_mkdatumx(bgt == ELM_LINE ? 1 : 2, 2, apex, bdata, tp, jgeo[2], g) != 0) return 1;
  const double A[2] = {g[12], g[13]}, c1[2] = {g[3], g[4]}, c2[2] = {g[5], g[6]}, B[2] = {g[14], g[15]};
  double b1[5], b2[5];
  int32_t bad1 = 0, bad2 = 0;
  C_geom_ptlpt(A, c1, b1, &bad1);
  C_geom_ptlpt(A, c2, b2, &bad2);
  if (bad1 != 0 || bad2 != 0) return 1;
  if (bgt == ELM_ARC) {
    double arc[5];
    base_arc(g, arc);
    if (C_mgrpl_replce(base, 5, 0, arc) != 0) return 1;
  }
  // The sides are rewritten because the apex may have changed sides. On a line base the corners
  // depend only on foot and length, so the closing line can stay.
  if (C_mgrpl_replce(side1, 5, 0, b1) != 0 || C_mgrpl_replce(side2, 5, 0, b2) != 0) return 1;
  const ELMPTR old[2] = {arrow, tail};
  C_mkdatum2_mopup(datum_ptr, old);

  Defaults pushed;
  ELMPTR lead[2] = {};
  if (sym::store_line(7, A, B, &lead[0]) != 0 || sym::store_line(11, B, tp, &lead[1]) != 0 ||
      sym::append(datum_ptr, lead, 2) != 0) {
    for (ELMPTR e : lead) sym::drop_member(datum_ptr, e);
    return 100;
  }
  ELMPTR added{0, 0};
  if (iopt == 1 && text_len > 0) {
    const int32_t dtype[2] = {ELM_COMPOUND, 9};
    // The insert call hands back no element, so the text present beforehand is noted and the new
    // one is recognised by differing from it.
    const ELMPTR before = sym::first(datum_ptr, ELM_TEXT, -1);
    const int32_t saved = KANJI.putsgt;
    KANJI.putsgt = text_sgt;
    int32_t ir = 1;
    C_fksy2_instxt(0, datum_ptr, dtype, tp, txparm, text_len, text, 0, &ir);
    // Put back before the result is looked at, so the failure return cannot leave the changed
    // subtype behind.
    KANJI.putsgt = saved;
    if (ir != 0) {
      C_mkdatum2_mopup(datum_ptr, lead);
      return 100;
    }
    for (ELMPTR m : sym::members(datum_ptr))
      if (C_mgqry_getgt(m) == ELM_TEXT && m.hp != before.hp) added = m;
    if (added.hp != 0) C_mgrpl_chghend1(added, country_code);
  } else if (iopt == 2) {
    static double tj[32];
    static int32_t tprm[14];
    static char ts[VGK_TEXT_MAX_BYTES + 2];
    int32_t tt[2] = {}, tn = 0, tr = 1;
    C_cptxt_brktxt(0, elm_ptr, tt, tj, tprm, &tn, ts, &tr);
    double tail_end[2];
    int32_t lr = 1;
    if (tr == 0) C_cptxt_leader(1, B, tp, tprm, tn, ts, tail_end, &lr);
    int32_t mr = 1;
    if (tr == 0) C_cptxt_modtxt(2, elm_ptr, tt, tj, tprm, &tn, ts, &mr);
    if (tr != 0 || mr != 0) {
      C_mkdatum2_mopup(datum_ptr, lead);
      return 1;
    }
    ELMPTR one = elm_ptr;
    if (sym::append(datum_ptr, &one, 1) != 0) {
      C_mkdatum2_mopup(datum_ptr, lead);
      return 100;
    }
  }
  const ELMPTR txt = sym::first(datum_ptr, ELM_TEXT, -1);
  // A datum without a letter is complete with its leader, for instance after iopt 1 with an empty
  // text.
  if (txt.hp == 0) return 0;
  if (sym::reroute_datum(iopt == 1 ? 1 : 2, datum_ptr, txt) != 0) {
    if (added.hp != 0) sym::drop_member(datum_ptr, added);
    C_mkdatum2_mopup(datum_ptr, lead);
    return 1;
  }
  if (iopt == 1) {
    // The text rewritten on the datum's own geometry, which centres it on
    // its point. A rewrite that fails puts the datum back as it was here.
    int32_t rt[2] = {}, rn = 0, rr = 1, mr = 0;
    C_cptxt_brktxt(1, datum_ptr, rt, jgeo, prm, &rn, str, &rr);
    if (rr == 0) C_cptxt_modtxt(1, datum_ptr, rt, jgeo, prm, &rn, str, &mr);
  }
  return 0;
}

// The group's member list can meet no memory: no exception leaves the entry
// (1, the fault kept for vgk_take_fault).
int32_t C_fksy2_mkdatum2(int32_t iopt, ELMPTR datum_ptr, const double* text_pos, const char* text, int32_t text_len,
                         const int32_t* txparm, int32_t text_sgt, int32_t country_code, ELMPTR elm_ptr) {
  return vgk::guard_entry("C_fksy2_mkdatum2", 1, [&] {
    return datum_text(iopt, datum_ptr, text_pos, text, text_len, txparm, text_sgt, country_code, elm_ptr);
  });
}

int32_t C_fksy2_mkdtmtg1(const double* center_pos, double radius, ELMPTR* dtmtgt_ptr) {
  Defaults pushed;
  const double circle[5] = {center_pos[0], center_pos[1], radius, 0.0, sym::kTwoPi};
  ELMPTR m[2] = {}, set{};
  if (sym::store(ELM_ARC, 0, circle, 5, &m[0]) != 0) return 100;
  const double a[2] = {center_pos[0] - radius, center_pos[1]}, b[2] = {center_pos[0] + radius, center_pos[1]};
  // A radius below the tolerance would give a dividing line of no length. It ends as 1, other
  // failures as 100, and the circle already stored is erased either way.
  const int32_t st = radius < UNITS.toler ? 7 : sym::store_line(0, a, b, &m[1]);
  if (st != 0) {
    sym::erase(m[0]);
    return st == 7 ? 1 : 100;
  }
  if (sym::make_group(10, 2, &set) != 0 || sym::append(set, m, 2) != 0) {
    sym::erase_group(set);
    for (ELMPTR e : m) sym::erase(e);
    return 100;
  }
  *dtmtgt_ptr = set;
  return 0;
}

// Writes one of the two texts of a target, placed from the centre of its circle. An empty text is
// accepted and adds nothing.
static int32_t target_text(int32_t iopt, ELMPTR dtmtgt_ptr, const char* text, int32_t text_len,
                           const int32_t* text_parm, int32_t text_sgt, int32_t country_code) {
  if (iopt != 1 && iopt != 2) return 300;
  if (text_len <= 0) return 0;
  double c[3];
  if (!sym::read_doubles(sym::first(dtmtgt_ptr, ELM_ARC, -1), 3, c)) return 300;
  int32_t prm[14];
  // The caller's parameters are copied because entries 10 and 11 are overridden here; entry 11 is
  // what differs between the two texts.
  std::copy(text_parm, text_parm + 14, prm);
  prm[10] = 2;
  prm[11] = iopt == 1 ? 4 : 0;
  const int32_t saved = KANJI.putsgt;
  KANJI.putsgt = text_sgt;
  ELMPTR t{0, 0};
  int32_t r = 1;
  C_merpl_puttxt(1, c, prm, std::min(text_len, VGK_TEXT_MAX_BYTES), text, &t, &r);
  KANJI.putsgt = saved;
  if (r != 0 || t.hp == 0) return 100;
  C_mgrpl_chghend1(t, country_code);
  // The second text is numbered 2 before it joins the group. Until the append succeeds the text is
  // no member, so a failure has to erase it here.
  if ((iopt == 2 && sym::set_text_number(t, 2) != 0) || sym::append(dtmtgt_ptr, &t, 1) != 0) {
    sym::erase(t);
    return 100;
  }
  return 0;
}

// As C_fksy2_mkdatum2 (300).
int32_t C_fksy2_mkdtmtg2(int32_t iopt, ELMPTR dtmtgt_ptr, const char* text, int32_t text_len, const int32_t* text_parm,
                         int32_t text_sgt, int32_t country_code) {
  return vgk::guard_entry("C_fksy2_mkdtmtg2", 300, [&] {
    return target_text(iopt, dtmtgt_ptr, text, text_len, text_parm, text_sgt, country_code);
  });
}
