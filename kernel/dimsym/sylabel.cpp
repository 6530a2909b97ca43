// Label texts: adding a text to a label group (with its leader for arrow labels and the datum line for
// datum labels) and the crossing of a label's arrow with its text base line.
//
// Reads SYPRM, TXTDF, TXTCM, SYJIS, SYCOM, KANJI.putsgt, UNITS.
// Invariants:
//   1. A label that cannot take the text is left as it was: the leader and
//      text made so far are erased.
#include "symbols.h"
#include "symbol_int.h"

#include "cptxt.h"
#include "drfprm.h"
#include "elmtypes.h"
#include "geometry.h"
#include "meqry.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "numfunc.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The parameter records are arrays of 32-bit words in which some words hold a float. The bits are
// copied unchanged, since a numeric conversion of the integer would give another value.
double get_float(const int32_t* rec, int i) {
  float f;
  std::memcpy(&f, &rec[i], sizeof f);
  return f;
}

bool leader_label(int32_t sgt) { return sgt == 1 || (sgt >= 6 && sgt <= 8) || sgt == 13 || sgt == 14; }

}  // namespace

// Breaks the datum group down, lets C_cptxt_moddtmln work out the text point, and overwrites the
// text's position with it. The two doubles go in as four words from word 3. The static buffers are
// overwritten by each call, so calls must not overlap.
int32_t sym::reroute_datum(int32_t iopt, ELMPTR datum, ELMPTR text) {
  static double jgeo[32];
  static int32_t prm[14];
  static char str[VGK_TEXT_MAX_BYTES + 2];
  int32_t type[2] = {}, n = 0, r = 1;
  C_cptxt_brktxt(1, datum, type, jgeo, prm, &n, str, &r);
  if (r != 0) return r;
  double pos[2];
  r = C_cptxt_moddtmln(iopt, datum, text, jgeo + 12, jgeo + 14, pos);
  if (r != 0) return r;
  int32_t w[4];
  std::memcpy(w, pos, sizeof w);
  return C_mgrpl_replce_l(text, 4, 3, w) == 0 ? 0 : 1;
}

void C_arwxldr2_unlim_line(double* line) {
  // The model-information query reports no extent in this system, so the
  // range stays at its fixed width.
  line[3] = -10000.0 * UNITS.upi;
  line[4] = 10000.0 * UNITS.upi;
}

// Moves the base line towards the arrow's start by `distance` and intersects it with the arrow.
// Option 1 reads both lines from the group, any other option builds them from jgeo. On success
// lndata holds the moved line, not the original. Returns 300 when a line cannot be read, 7 when
// there is no arrow line or no crossing.
int32_t C_fksy2_arwxldr2(int32_t iopt, ELMPTR arw_ptr, int32_t arw_kind_sgt, const double* jgeo, double distance,
                         double* cross_pt, double* lndata) {
  double start[2], end[2];
  if (iopt == 1) {
    const int32_t sgt = C_mgqry_getsgt(arw_ptr);
    const ELMPTR arrow = sym::first(arw_ptr, ELM_LINE, (sgt == 7 || sgt == 8) ? 12 : 7);
    const ELMPTR base = sym::first(arw_ptr, ELM_LINE, 11);
    if (!sym::line_ends(arrow, start, end) || !sym::read_doubles(base, 5, lndata)) return 300;
  } else {
    int32_t bad = 0;
    const double p2[2] = {jgeo[2], jgeo[3]}, p12[2] = {jgeo[12], jgeo[13]};
    C_geom_ptlpt(p2, p12, lndata, &bad);
    const int32_t from = (arw_kind_sgt == 1 || arw_kind_sgt == 6 || arw_kind_sgt == 14) ? 0 : 6;
    start[0] = jgeo[from], start[1] = jgeo[from + 1];
    end[0] = jgeo[2], end[1] = jgeo[3];
  }
  // The sign tells on which side of the base line the arrow starts. With the base line y = 5 (0,
  // 1, 5), a start at (3, 9) and distance 2, side is 4 and the constant becomes 7, so a vertical
  // arrow is crossed at (3, 7).
  const double side = lndata[0] * start[0] + lndata[1] * start[1] - lndata[2];
  lndata[2] += side >= 0 ? distance : -distance;
  C_arwxldr2_unlim_line(lndata);
  double arrow[5];
  int32_t bad = 0;
  C_geom_ptlpt(start, end, arrow, &bad);
  if (bad != 0) return 7;
  C_intsc_lnxln2(arrow, lndata, cross_pt, &bad);
  return bad == 0 ? 0 : 7;
}

// Sets iret to 0 when done, 3 when the group cannot be broken down, 1 when the request is refused
// and 100 when storing fails. txtdta is read only for options 0, 21 and 23.
void C_fksy2_instxt(int32_t iopt, ELMPTR elmptr, const int32_t* type, const double* xytext, const int32_t* txtdta,
                    int32_t nchar, const char* string, int32_t cvtflg, int32_t* iret) {
  // The group's present text part.
  static double jgeo[32];
  static int32_t old_prm[14];
  static char old_text[VGK_TEXT_MAX_BYTES + 2];
  int32_t gtype[2] = {}, old_n = 0, r = 1;
  std::fill(jgeo, jgeo + 32, 0.0);
  C_cptxt_brktxt(1, elmptr, gtype, jgeo, old_prm, &old_n, old_text, &r);
  if (r != 0) {
    *iret = 3;
    return;
  }
  const int32_t sgt = gtype[1];
  *iret = 1;
  // From here on a plain return reports 1.
  if (gtype[0] != ELM_COMPOUND || type[0] != ELM_COMPOUND || type[1] != sgt) return;

  // Text parameters.
  int32_t prm[14] = {};
  // Options 21 and 23 bring the caller's parameters, and word 11 picks the variant: 23 becomes 3
  // when that word is 3, otherwise 13. This must come before word 11 is overwritten below.
  int32_t opt = iopt;
  if (iopt == 0 || iopt == 21 || iopt == 23) {
    std::copy(txtdta, txtdta + 14, prm);
    if (iopt == 21) opt = prm[11] == 3 ? 1 : 11;
    if (iopt == 23) opt = prm[11] == 3 ? 3 : 13;
  } else if (iopt == 1 || iopt == 3 || iopt == 11 || iopt == 13) {
    C_fksy2_sytxpm(1, prm);
  } else {
    C_cptxt_txtprm(iopt == 2 ? 2 : 1, prm);
  }
  prm[11] = 3;

  // The text, one blank when empty.
  char text[VGK_TEXT_MAX_BYTES + 2];
  int32_t nc = std::clamp(nchar, 0, VGK_TEXT_MAX_BYTES);
  if (nc > 0) {
    std::memcpy(text, string, size_t(nc));
  } else if (KANJI.putsgt >= 10) {
    static const char kFullBlank[2] = {char(0x81), 0x40};
    std::memcpy(text, NLS_code_object(KANJI.putsgt, kFullBlank), 2);
    nc = 2;
  } else {
    text[0] = ' ';
    nc = 1;
  }

  double tp[2] = {xytext[0], xytext[1]};
  ELMPTR leader{0, 0};
  if (sgt == 2 || sgt == 3) {
    tp[0] = jgeo[0], tp[1] = jgeo[1];
  } else if (sgt == 9) {
    ELMPTR a{}, t{}, x{}, b1{}, b2{}, base{};
    (void)C_cptxt_brkdatum(elmptr, &a, &t, &x, &b1, &b2, &base);
  } else if (leader_label(sgt)) {
    // Options 1 and 11 run the leader from the arrow's end to the text point. The others start it
    // where the arrow crosses the shifted base line and end it at the computed tail.
    const bool at_text = opt == 1 || opt == 11;
    double from[2] = {jgeo[2], jgeo[3]};
    if (!at_text) {
      const double dist = (get_float(SYPRM.arwtxt, 0) + get_float(SYPRM.arwtxt, 3)) * SYJIS.arwspc;
      double line[5];
      if (C_fksy2_arwxldr2(1, elmptr, sgt, jgeo, dist, from, line) != 0) return;
    }
    int32_t kind = SYJIS.arwhzt ? ((opt == 3 || opt == 13) ? 11 : 1) : ((opt == 3 || opt == 13) ? 12 : 2);
    if (kind == 2 || kind == 12) {
      // With equal points the leader would have no direction, so x moves by one tolerance.
      if (std::fabs(tp[0] - from[0]) <= UNITS.toler && std::fabs(tp[1] - from[1]) <= UNITS.toler)
        tp[0] += UNITS.toler;
    }
    double tail[2];
    int32_t lr = 1;
    C_cptxt_leader(kind, from, tp, prm, nc, text, tail, &lr);
    const double* to = at_text ? xytext : tail;
    if (lr != 0 && !at_text) return;
    // Result 7, points too close, is not an error: the text is then added without a leader.
    int32_t st = sym::store_line(at_text ? 11 : 21, from, to, &leader);
    if (st == 100) {
      *iret = 100;
      return;
    }
    if (st == 0 && at_text && SYJIS.arwbdr) C_mgrpl_chghend1(leader, 3);
    // The leader already ends at xytext, so only the text moves away from it. With from x 5, text
    // x 8 and shift 0.5 it goes to 8.5; with text x 2 it goes to 1.5.
    if (sgt == 13 && at_text) {
      const double shift = std::fabs(get_float(prm, 1)) * SYCOM.arwext;
      const bool right = tp[0] >= from[0];
      tp[0] += right ? shift : -shift;
      // The text stands to that side of its point: horizontal position 0
      // to the right, 4 to the left (the justification is left alone).
      prm[10] = right ? 0 : 4;
      if (opt == 11 && to[1] > from[1]) prm[11] = 4;
    }
  } else {
    return;
  }

  // The text.
  const int32_t text_type[2] = {ELM_TEXT, KANJI.putsgt};
  ELMPTR made{0, 0};
  const int32_t st = NLS_code_aspmaktx(0, text_type, tp, prm, nc, text, cvtflg, &made);
  // Valid only until the append succeeds, because sym::erase takes loose elements.
  auto fail = [&] {
    sym::erase(made);
    sym::erase(leader);
    *iret = 100;
  };
  if (st != 0 || made.hp == 0) return fail();
  if (C_mgqry_getsgt(made) == 4) C_mgrpl_chgsgt(made, 0);
  const bool second = (opt == 3 || opt == 13) && (sgt == 1 || sgt == 7 || sgt == 14);
  if (second && sym::set_text_number(made, 2) != 0) return fail();
  ELMPTR add[2];
  int32_t n = 0;
  if (leader.hp != 0) add[n++] = leader;
  add[n++] = made;
  if (sym::append(elmptr, add, n) != 0) return fail();
  if (opt == 3 || opt == 13) {
    // The sub type changes only after the append, so a failed call leaves it alone. A later second
    // text finds 6 or 8 and is not numbered again.
    if (sgt == 1 || sgt == 14) C_mgrpl_chgsgt(elmptr, 6);
    else if (sgt == 7) C_mgrpl_chgsgt(elmptr, 8);
  }
  // Runs last because it breaks down the group with the new text in it. Its result does not change
  // iret; the text stays added either way.
  if (sgt == 9) (void)sym::reroute_datum(1, elmptr, made);
  *iret = 0;
}
