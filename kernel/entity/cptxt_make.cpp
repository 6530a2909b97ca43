// Composite text: making a text or a text group (arrow mark, balloon, delta
// mark, text-line mark, datum mark) from its points and text, with the rules
// that place a leader's tail and a text on its line.
//
// Reads TXTCM, TXTDF, SYCOM, SYJIS, KANJI.putsgt, UNITS.toler; stores
// elements in the current model.
// Invariants:
//   1. A group that cannot be made leaves the model as it was: every member
//      stored before the failure is erased.
//   2. No division by a zero length: points closer than UNITS.toler are
//      refused before any direction is taken.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cptxt.h"
#include "elmtypes.h"
#include "drfprm.h"
#include "elmstore.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "numfunc.h"
#include "ssrparm.h"
#include "geometry.h"
#include "symbols.h"
#include "units.h"

namespace {

// Works out where leader tails, side lines and texts lie, then stores them as elements and ties
// them into one group. C_cptxt_maktxt drives the rest: it settles the text parameters, stores
// lines and arcs, puts the text, then makes the set and adds the members to it. C_cptxt_leader and
// C_cptxt_textln change their arguments in place, so they must run before the text is put. A datum
// mark goes the other way round: its text is inserted once the set exists.
constexpr double kTwoPi = 6.283185307179586;

double dist(const double* a, const double* b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// The members stored so far; erased again when the group cannot be made.
struct Stored {
  ELMPTR m[8];
  // The largest group here, a datum mark, records five members, and store_words does not test the
  // bound, so a new kind must stay within eight.
  int32_t n = 0;
  void erase_all() {
    for (int32_t k = n - 1; k >= 0; --k) {
      int32_t err = 0;
      C_mgers_erasee(m[k], &err);
    }
    n = 0;
  }
};

bool store_words(Stored& s, int32_t gt, int32_t sgt, int32_t style, int32_t end1, const double* d, int32_t nd) {
  int32_t hd[8] = {gt, sgt, 1, style, 0, 0, end1, 0};
  int32_t words[16];
  // Each double fills two header-style words, so nd may be at most 8; the five-double records used
  // here give 10 words.
  std::memcpy(words, d, size_t(nd) * sizeof(double));
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, 2 * nd, words, &name, &p, &err);
  if (err != 0 || p.hp == 0) return false;
  // Recorded only after a successful store, so erase_all meets no element that was never made.
  s.m[s.n++] = p;
  return true;
}

bool store_line(Stored& s, int32_t sgt, int32_t style, int32_t end1, const double* a, const double* b) {
  double blk[5];
  int32_t iret = 0;
  C_geom_ptlpt(a, b, blk, &iret);
  return iret == 0 && store_words(s, 2, sgt, style, end1, blk, 5);
}

}  // namespace

// ---- tail points -----------------------------------------------------------------------------

void C_calhpos(const double* xybase, const double* xytext, int32_t* hpos) {
  const double dx = xytext[0] - xybase[0], dy = xytext[1] - xybase[1];
  // Height decides only when x agrees within the tolerance: an offset of (-5, 3) gives 4, while
  // (0, 3) gives 0.
  if (std::fabs(dx) <= UNITS.toler) *hpos = dy >= 0 ? 0 : 4;
  else *hpos = dx > 0 ? 0 : 4;
}

// The position code and angle (degrees, 0 to 360) of a text led along line
// lndata: the leader runs from the base towards the text (upwards when the
// text lies above the base; as stored when both are at one height), and the
// code follows C_calhpos: 0 when that direction points right, or straight
// up, 4 otherwise.
void C_anghpos(const double* lndata, double text_y, double base_y, int32_t* hpos, double* ang) {
  // The record holds the line's normal (a, b), so its direction is (b, -a): the normal (0, 1)
  // gives (1, 0), angle 0 and code 0.
  double u[2] = {lndata[1], -lndata[0]};
  if ((text_y > base_y && u[1] < 0) || (text_y < base_y && u[1] > 0)) u[0] = -u[0], u[1] = -u[1];
  double deg = std::atan2(u[1], u[0]) * 57.29577951308232;
  if (deg < 0) deg += 360.0;
  *ang = deg;
  const double b0[2] = {0.0, 0.0};
  C_calhpos(b0, u, hpos);
}

void C_cptxt_arwhpos(int32_t proc_opt, int32_t arw_style, const double* xybase, const double* xytext,
                     double text_hspace, double mag, double* tail_pt, double* ptlen, int32_t* hpos) {
  const double dx = xytext[0] - xybase[0], dy = xytext[1] - xybase[1];
  // With proc_opt 1 the leader runs straight to the text and its full length counts; otherwise
  // only the horizontal distance does.
  const double L = proc_opt == 1 ? std::hypot(dx, dy) : std::fabs(dx);
  *ptlen = L;
  // The side of the text: right of the base, or above it for a vertical
  // leader (x within the tolerance), gives 0.
  int32_t side = 0;
  C_calhpos(xybase, xytext, &side);
  const double sign = side == 0 ? 1.0 : -1.0;
  *hpos = side;
  // The gap would swallow the whole leader, so a stub is left, 1.1 tolerances from the base in x
  // so that its length still passes the coincidence test. A length of zero also ends here, which
  // keeps it out of the division by L below.
  if (std::fabs(text_hspace) >= L) {
    tail_pt[0] = xybase[0] + 1.1 * UNITS.toler * sign, tail_pt[1] = xytext[1];
    return;
  }
  // Only style 1 stops short of the text. With base (0, 0), text (6, 8), spacing 2 and mag 1.5, f
  // is 3 and L is 10, so the slanted tail ends at (4.2, 5.6).
  const double f = arw_style == 1 ? std::fabs(text_hspace) * mag : 0.0;
  if (proc_opt == 1) {
    tail_pt[0] = xytext[0] - f * dx / L, tail_pt[1] = xytext[1] - f * dy / L;
  } else {
    tail_pt[0] = xytext[0] - f * sign, tail_pt[1] = xytext[1];
  }
}

void C_cptxt_artailpt(int32_t proc_opt, int32_t arw_style, const double* xybase, const double* xytext,
                      double text_width, double text_hspace, double mag1, double mag2, int32_t ispan,
                      int32_t text_type, int32_t nchar, const char* string, double* tail_pt, int32_t* hpos,
                      int32_t iang) {
  double L = 0.0;
  C_cptxt_arwhpos(proc_opt, arw_style, xybase, xytext, text_hspace, mag1, tail_pt, &L, hpos);
  // Style 2 carries the tail on along the text; the other styles keep the end found above.
  if (arw_style != 2) return;
  int32_t n = ispan;
  // A span below 2 counts as not given, and the character count is measured from the string
  // instead.
  if (n < 2) {
    int32_t ix = 0, iy = 0;
    SSR_ssr_TextXY(text_type < 10 ? 1 : 2, nchar, string, &ix, &iy);
    n = ix;
  }
  // Width 3, spacing 1, mag2 0.5 and four characters give 0.5 + 4 * 4 = 16.5.
  const double ext = std::fabs(text_hspace) * mag2 + (text_width + text_hspace) * n;
  double u[2];
  if (proc_opt == 1 && L >= UNITS.toler) {
    u[0] = (xytext[0] - xybase[0]) / L, u[1] = (xytext[1] - xybase[1]) / L;
  } else {
    // The angle is in tenths of a degree, so 900 is a right angle. It also serves a slanted leader
    // too short to give a direction.
    const double a = iang * 3.141592653589793 / 1800.0;
    u[0] = std::cos(a), u[1] = std::sin(a);
    if (*hpos == 4) u[0] = -u[0], u[1] = -u[1];
  }
  tail_pt[0] += ext * u[0], tail_pt[1] += ext * u[1];
}

void C_cptxt_leader(int32_t iopt, const double* xybase, const double* xytext, int32_t* txtdta, int32_t nchar,
                    const char* string, double* xypt, int32_t* iret) {
  *iret = 1;
  if (nchar <= 0 || (iopt != 1 && iopt != 2 && iopt != 11 && iopt != 12)) return;
  const bool jis = iopt >= 11;
  const double mag1 = jis ? SYJIS.ar2ext[0] : SYCOM.arwext, mag2 = jis ? SYJIS.ar2ext[1] : SYCOM.ar2ext;
  const int32_t proc = (iopt == 1 || iopt == 11) ? 0 : 1;
  // A zero in txtdta[11] selects the tail that runs along the text.
  const int32_t style = txtdta[11] == 0 ? 2 : 1;
  int32_t hpos = 0;
  C_cptxt_artailpt(proc, style, xybase, xytext, txtrec_get_float(txtdta, 1), txtrec_get_float(txtdta, 2), mag1, mag2,
                   txtdta[13], KANJI.putsgt, nchar, string, xypt, &hpos, txtdta[5]);
  // The caller's parameters are updated here, so the text must be put with this same array
  // afterwards.
  txtdta[10] = hpos;
  if (proc == 1 && txtdta[11] == 0) {
    const double vec[2] = {xytext[0] - xybase[0], xytext[1] - xybase[1]};
    int32_t rev = 1;
    C_fksy2_txtang(vec, &txtdta[5], &rev);
  }
  *iret = 0;
}

// ---- text on a line --------------------------------------------------------------------------

void C_cptxt_textln(const double* xypt1, double* xytext, const double* xypt4, const double* txtdta, int32_t nchar,
                    const char* string, double* xypt2, double* xypt3, int32_t* iret1, int32_t* iret2) {
  *iret1 = *iret2 = 2;
  const double L = dist(xypt1, xypt4);
  if (L < UNITS.toler) return;  // no direction to place the text along
  const double u[2] = {(xypt4[0] - xypt1[0]) / L, (xypt4[1] - xypt1[1]) / L};
  int32_t ix = 0, iy = 0;
  SSR_ssr_TextXY(KANJI.putsgt < 10 ? 1 : 2, nchar, string, &ix, &iy);
  const double n = ix;
  // A text on the first point has no direction of its own and skips the test. Any other must lie
  // in the direction of the second point and no further away than it.
  if (std::fabs(xytext[0] - xypt1[0]) > UNITS.toler || std::fabs(xytext[1] - xypt1[1]) > UNITS.toler) {
    const double d = dist(xypt1, xytext);
    const double v[2] = {(xytext[0] - xypt1[0]) / d, (xytext[1] - xypt1[1]) / d};
    if (std::fabs(v[0] - u[0]) > UNITS.toler || std::fabs(v[1] - u[1]) > UNITS.toler || d > L) return;
  }
  const double cw = txtdta[1], hs = txtdta[2];
  double w, p;
  // Width and spacing may differ in sign. In each case the size of p + w equals that of cw + hs,
  // the step between characters: cw 3 and hs -8 give w 3, p 2 and a step of 5.
  if (cw * hs >= 0) w = std::fabs(cw), p = std::fabs(hs);
  else if (hs * (cw + hs) >= 0) w = std::fabs(cw), p = std::fabs(hs) - 2 * std::fabs(cw);
  else w = cw, p = hs;
  // Half the room for n widths, n - 1 gaps and one extra width. With w 3, p 1 and n 4 it is (4 * 5
  // - 2) / 2 = 9.
  const double h = std::fabs(((p + w) * (n + 1) - 2 * p) / 2);
  // Both inner ends are taken from the incoming text point, the middle of the text, which is
  // overwritten only afterwards. On a line along x with the middle at 20 and h 9 they fall at 11
  // and 29, and the text point moves to 14.
  xypt2[0] = xytext[0] - h * u[0], xypt2[1] = xytext[1] - h * u[1];
  xypt3[0] = xytext[0] + h * u[0], xypt3[1] = xytext[1] + h * u[1];
  *iret1 = dist(xypt2, xypt4) >= L ? 1 : 0;
  *iret2 = dist(xypt3, xypt1) >= L ? 1 : 0;
  if (cw + hs >= 0) xytext[0] = xypt2[0] + w * u[0], xytext[1] = xypt2[1] + w * u[1];
  else xytext[0] = xypt3[0] - std::fabs(w) * u[0], xytext[1] = xypt3[1] - std::fabs(w) * u[1];
}

// ---- making ----------------------------------------------------------------------------------

void C_cptxt_maktxt(int32_t iopt, const int32_t* type, double* jgeo, int32_t* txtdta, int32_t nchar, char* string,
                    ELMPTR* elmptr, int32_t* iret) {
  *iret = 1;
  if (C_mltmi_micrnt(MD.amno) != 0 || (iopt != 0 && iopt != 1 && iopt != 2 && iopt != 10)) return;
  // Option 10 adds the members to the group elmptr of the current model.
  const bool into = iopt == 10;
  if (into) {
    int32_t err = 1;
    if (elmptr == nullptr || elmptr->mno != MD.cmno) return;
    C_mgqry_ptrchk(*elmptr, &err);
    if (err != 0 || C_mgqry_getgt(*elmptr) != ELM_COMPOUND) return;
  }
  int32_t prm[14] = {};
  // Option 2 without characters falls through to txtdta, and a null txtdta leaves the parameters
  // all zero.
  if (iopt == 1) C_cptxt_txtprm(1, prm);
  else if (iopt == 2 && nchar > 0) C_cptxt_txtprm(2, prm);
  else if (txtdta) std::copy(txtdta, txtdta + 14, prm);
  double tp[2] = {jgeo[0], jgeo[1]};
  const double tol = UNITS.toler;
  Stored s;
  char text[VGK_TEXT_MAX_BYTES + 2];
  // A longer string is cut to the buffer's limit, and a negative count is taken as no text.
  int32_t nc = std::clamp(nchar, 0, VGK_TEXT_MAX_BYTES);
  if (nc > 0) std::memcpy(text, string, size_t(nc));
  auto fail = [&](int32_t code) {
    s.erase_all();
    *iret = code;
  };
  if (type[0] == ELM_TEXT) {
    ELMPTR t{};
    int32_t r = 1;
    C_merpl_puttxt(1, tp, prm, nc, text, &t, &r);
    if (r != 0) return fail(100);
    if (into) {
      // Recorded before it is added to the group, so that a failed addition erases it again.
      s.m[s.n++] = t;
      int32_t err = 1;
      C_merpl_addmem(*elmptr, 1, 0, &t, &err);
      if (err != 0) return fail(100);
    } else {
      *elmptr = t;
    }
    *iret = 0;
    return;
  }
  if (type[0] != ELM_COMPOUND) return;
  const int32_t kind = type[1];
  int32_t group = 0;
  switch (kind) {
    case 1: {
      group = 1;
      const double base[2] = {jgeo[0], jgeo[1]}, end[2] = {jgeo[2], jgeo[3]};
      if (dist(base, end) < tol) return fail(5);
      if (!store_line(s, 7, 1, 1, base, end)) return fail(100);
      tp[0] = jgeo[4], tp[1] = jgeo[5];
      if (nc > 0) {
        double tail[2];
        int32_t r = 1;
        // The leader rewrites prm, which the text put further down then uses. If it fails, or its
        // tail is shorter than the tolerance, the mark is made without a tail.
        C_cptxt_leader(SYJIS.arwhzt ? 1 : 2, end, tp, prm, nc, text, tail, &r);
        if (r == 0 && dist(end, tail) >= tol && !store_line(s, 11, 1, 0, end, tail)) return fail(100);
      }
      break;
    }
    case 2: {
      group = 2;
      const double c[5] = {jgeo[0], jgeo[1], jgeo[2], 0.0, kTwoPi};
      // The radius is tested first, so nothing is stored for a bad one: code 5 reports bad
      // geometry, 100 a failed store.
      if (!(jgeo[2] > 0) || !store_words(s, 3, 1, 1, 0, c, 5)) return fail(jgeo[2] > 0 ? 100 : 5);
      break;
    }
    case 3: {
      group = 3;
      const double d[5] = {jgeo[0], jgeo[1], 1.0, 0.0, jgeo[4]};
      if (!store_words(s, 2002, 2, 0, 0, d, 5)) return fail(100);
      break;
    }
    case 4: {
      group = 4;
      const double p1[2] = {jgeo[0], jgeo[1]}, p4[2] = {jgeo[2], jgeo[3]};
      tp[0] = jgeo[4], tp[1] = jgeo[5];
      // Only x is compared here; C_cptxt_textln then checks that the point really lies on the
      // line.
      if (tp[0] < std::min(p1[0], p4[0]) || tp[0] > std::max(p1[0], p4[0])) return fail(5);
      // An empty text becomes one blank, so the gap between the side lines can still be measured
      // and a text member exists.
      if (nc == 0) text[0] = ' ', nc = 1;
      const double sizes[4] = {txtrec_get_float(prm, 0), txtrec_get_float(prm, 1), txtrec_get_float(prm, 2),
                               txtrec_get_float(prm, 3)};
      double p2[2], p3[2];
      int32_t r1 = 2, r2 = 2;
      C_cptxt_textln(p1, tp, p4, sizes, nc, text, p2, p3, &r1, &r2);
      if (r1 != 0 || r2 != 0) return fail(5);
      if (!store_line(s, 9, SYCOM.txtln_ls, 0, p1, p2) || !store_line(s, 10, SYCOM.txtln_ls, 0, p3, p4))
        return fail(100);
      double rad = C_func1_atanx(p4[1] - p1[1], p4[0] - p1[0]), deg = 0;
      int32_t ideg[3] = {};
      C_func1_angcvt(1, &rad, &deg, ideg);
      // Kept in tenths of a degree and cut, not rounded: 33.37 becomes 333.
      prm[5] = int32_t(deg * 10), prm[10] = 1;
      break;
    }
    case 9: {
      group = 9;
      const double apex[2] = {jgeo[12], jgeo[13]}, b1[2] = {jgeo[3], jgeo[4]}, b2[2] = {jgeo[5], jgeo[6]};
      if (dist(apex, b1) < tol || dist(apex, b2) < tol) return fail(5);
      // A positive radius makes the base an arc, whose end points may coincide; a straight base
      // needs some length.
      if (!(jgeo[9] > 0) && dist(b1, b2) < tol) return fail(5);
      if (!store_line(s, 12, 1, 0, apex, b1) || !store_line(s, 13, 1, 0, apex, b2)) return fail(100);
      if (jgeo[9] > 0) {
        double a1 = 0, a2 = 0;
        // The second base point's angle goes in first, so the arc is asked for from b2 to b1.
        C_func1_angfix(1, std::atan2(b2[1] - jgeo[8], b2[0] - jgeo[7]), std::atan2(b1[1] - jgeo[8], b1[0] - jgeo[7]),
                       &a1, &a2);
        const double arc[5] = {jgeo[7], jgeo[8], jgeo[9], a1, a2};
        if (!store_words(s, 3, 0, 1, 0, arc, 5)) return fail(100);
      } else if (!store_line(s, 14, 1, 0, b1, b2)) {
        return fail(100);
      }
      const double ae[2] = {jgeo[14], jgeo[15]}, te[2] = {jgeo[16], jgeo[17]};
      if (!store_line(s, 7, 1, 0, apex, ae) || !store_line(s, 11, 1, 0, ae, te)) return fail(100);
      tp[0] = jgeo[10], tp[1] = jgeo[11];
      break;
    }
    default:
      return;  // iret 1: a subtype not listed
  }
  ELMPTR txt{};
  // A datum's text waits, because C_fksy2_instxt needs the finished group to insert it into.
  if (nc > 0 && group != 9) {
    int32_t r = 1;
    C_merpl_puttxt(1, tp, prm, nc, text, &txt, &r);
    if (r != 0) return fail(100);
    s.m[s.n++] = txt;
  }
  int32_t name = 0, err = -1;
  ELMPTR set{};
  if (into) {
    set = *elmptr;
    C_merpl_addmem(set, s.n, 0, s.m, &err);
    if (err != 0) return fail(100);
  } else {
    C_mecrt_makset(3018, group, s.n + 1, &name, &set, &err);
    if (err != 0) return fail(100);
    C_merpl_addmem(set, s.n, 0, s.m, &err);
    if (err != 0) {
      // The set goes first, then fail erases the members.
      int32_t e2 = 0;
      C_mgers_erasee(set, &e2);
      return fail(100);
    }
  }
  if (group == 9 && nc > 0) {
    const int32_t datum[2] = {ELM_COMPOUND, 9};
    int32_t r = 1;
    C_fksy2_instxt(0, set, datum, tp, prm, nc, text, 0, &r);
    if (r != 0) {
      if (into) return fail(100);  // the group stays; the new members go
      (void)C_meers_setutl(set, 4);
      // The set has been handed to C_meers_setutl, so the list is emptied to keep fail from
      // erasing the members as well.
      s.n = 0;
      return fail(100);
    }
  }
  *elmptr = set;
  *iret = 0;
}
