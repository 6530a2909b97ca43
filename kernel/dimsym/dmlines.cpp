// The member makers of the dimension builders: witness lines (straight or
// arcs, with their end conditions), extension lines and arcs,
// sub-extension lines, the witness line of a linear dimension, the leader
// with its tail, and the point of an arc an arrow or leader attaches to.
// Each maker stores a new element (iopt 1) or rewrites an existing one.
//
// Reads DMDTA (witend, gapcod, flptol, toofar), DMCM2, DMQCK, UNITS,
// IUEVG.iue_mode, savldr; writes the primitive table's leader slots.
// Invariants:
//   1. Degenerate or non-finite geometry gives a code and stores nothing.
//   2. A leader whose tail cannot be made leaves no leader behind.
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "iuevg.h"
#include "merpl.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kMinDistance = 5e-6;  // points closer than this coincide

bool finite(const double* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Outside form of an end mark (drawn outside a line too short for it).
int32_t outside_form(int32_t e) {
  // Codes outside the list, 0 among them, come back unchanged, so an end that was cleared earlier
  // stays cleared when C_fkdm2_makwit passes both ends through here.
  switch (e) {
    case 1: return 2;
    case 9: return 10;
    case 11: return 12;
    case 31: return 32;
    case 17: return 18;
    default: return e;
  }
}

bool in(int32_t k, int32_t lo, int32_t hi) { return k >= lo && k <= hi; }

// Stores a new element of five doubles: 0, or the store's own code (100 a
// full model, 1 no owner to store into, 7 a type it cannot store).
int32_t store5(int32_t* hd, const double* d, ELMPTR* out) {
  int32_t name = 0, err = 0;
  C_mgcrt_stoelm(hd, 5, d, &name, out, &err);
  return err;
}

}  // namespace

// The meaning of witarr depends on the kind and subtype. It holds either five finished doubles of
// line or arc data, or two points that still have to be joined. C_fkdm2_makdim4 passes kinds 9,
// 10, 17 and 18 with subtype 1, so its witness arrives in the finished form.
void C_fkdm2_makwit(int32_t iopt, int32_t subtyp, int32_t itype, const double* witarr, ELMPTR* witptr, int32_t* iret) {
  const int32_t k = itype;
  int32_t hd[8] = {ELM_LINE, iopt == 1 ? subtyp : 0, 1, 1, 0, 0, 0, 0};
  double d[5] = {};
  *iret = 0;
  const bool arc = k == 7 || k == 8 || k == 41;
  // The subtype matters here: the same kinds called with subtype 4 or 5 pass two points and take
  // the other branch.
  const bool block = (subtyp == 1 || subtyp == 6) &&
                     (in(k, 1, 3) || k == 9 || k == 10 || in(k, 17, 20) || in(k, 28, 30) || in(k, 37, 39));
  if (arc || block) {
    if (arc) hd[0] = ELM_ARC;
    std::memcpy(d, witarr, sizeof d);
  } else {
    C_geom_ptlpt(witarr, witarr + 2, d, iret);
    if (*iret != 0) return;
  }
  if (!finite(d, 5)) {
    *iret = 7;
    return;
  }
  int32_t e1 = DMDTA.witend, e2 = DMDTA.witend;
  if (subtyp == 4 || subtyp == 5) {
    e1 = 0;
  } else {
    // The last two doubles are the end parameters, so their difference is a length on a line but
    // an angle on an arc. The arc branch below multiplies it by the radius d[2]: radius 10 from 0
    // to 0.5 radians gives 5, which can then be compared with flptol.
    double len = d[4] - d[3];
    bool rule = true;
    // Kinds that clear rule keep their end marks as they are however short the line is. The others
    // clear at most the first end and still go through the length test.
    if (k == 9 || k == 10 || k == 17 || k == 18) e1 = 0, rule = false;
    else if (k == 5 || in(k, 13, 15) || k == 46) e1 = 0;
    else if (k == 25 || k == 26) e2 = 0, rule = false;
    else if (k == 6 || k == 16 || k == 47) len *= 2.0, e1 = k == 47 ? 0 : e1;
    else if (k == 11 || k == 27 || k == 31 || k == 32 || in(k, 42, 45)) e2 = 0, rule = false;
    else if (arc) len *= d[2];
    if (rule && len <= DMDTA.flptol) {
      e1 = outside_form(e1);
      e2 = outside_form(e2);
      if (std::fabs(len) < UNITS.toler * 1e-5 && (in(k, 1, 4) || in(k, 37, 39))) e1 = e2 = 0;
    }
  }
  // This comes after the length rule, so it judges the final mark. Only the first end is cleared;
  // a 3 or 14 at the second end stays.
  if (DMQCK.mode == 2 && DMQCK.multi >= 1 && (e1 == 3 || e1 == 14)) e1 = 0;
  hd[HD_END1] = e1;
  hd[HD_END2] = e2;
  if (iopt == 1) {
    *iret = store5(hd, d, witptr);
    // C_utdim_ansmod stops at the first witness member that has this bit set and takes the extent
    // from that member alone.
    if (*iret == 0 && (k == 46 || k == 47)) C_mgrpl_sethidb(1, *witptr);
  } else {
    (void)C_mgrpl_replce(*witptr, 5, 0, d);
    *iret = 0;
  }
}

// xtnarr holds the measured point and then the point on the dimension line. Failure depends on
// iopt: a new line reports the code and stores nothing, while an existing one is kept as a tiny
// placeholder with iret 0, so the group does not lose a member.
void C_fkdm2_makxtn(int32_t iopt, int32_t subtyp, const double* xtnarr, ELMPTR* xtnptr, int32_t* iret) {
  double d[5] = {};
  int32_t code = 0;
  double u[2] = {xtnarr[2] - xtnarr[0], xtnarr[3] - xtnarr[1]};
  const double len = std::hypot(u[0], u[1]);
  // Written as a negated comparison so that a NaN length also fails; a plain less-than would let
  // it through to the division by len.
  if (!(len >= kMinDistance) || !finite(xtnarr, 4)) {
    code = 1;
  } else {
    // The extension line overshoots the dimension line by toofar.
    const double e[2] = {xtnarr[2] + DMDTA.toofar * u[0] / len, xtnarr[3] + DMDTA.toofar * u[1] / len};
    // From (0,0) to (0,10) with toofar 2, e is (0,12), so the stored line is 12 long.
    C_geom_ptlpt(xtnarr, e, d, &code);
    if (code == 0 && !finite(d, 5)) code = 7;
  }
  if (code == 0) {
    if (iopt != 1) {
      (void)C_mgrpl_replce(*xtnptr, 5, 0, d);
      // A line that an earlier rewrite without length set to 9 goes back to 1 now that it has a
      // length again.
      C_mgrpl_chghls(*xtnptr, 1);
      *iret = 0;
      return;
    }
    int32_t hd[8] = {ELM_LINE, subtyp, 1, 1, 0, 0, DMDTA.gapcod, 0};
    *iret = store5(hd, d, xtnptr);
    return;
  }
  if (iopt == 1) {
    *iret = code;
    return;
  }
  // A rewritten extension line of no length stays, toler long and not drawn.
  C_mgqry_retrve(*xtnptr, 5, 0, d);
  // The start parameter is kept and only the end moves, so the placeholder stays on its old
  // carrier line.
  d[4] = d[3] + UNITS.toler;
  (void)C_mgrpl_replce(*xtnptr, 5, 0, d);
  C_mgrpl_chghls(*xtnptr, 9);
  *iret = 0;
}

void C_fkdm2_maksbxtn(int32_t iopt, int32_t subgt, const double* endpt1, const double* endpt2, int32_t endcn,
                      ELMPTR dimptr, ELMPTR* sub_xtnptr, int32_t* iret, int32_t) {
  int32_t hd[8] = {ELM_LINE, iopt == 1 ? subgt : 33, 1, 1, 0, 0, 0, 0};
  *iret = 0;
  if (iopt == 1) sub_xtnptr->hp = 0;
  const double dx = endpt2[0] - endpt1[0], dy = endpt2[1] - endpt1[1];
  // Coinciding points are not an error: iret stays 0, a new call leaves sub_xtnptr empty, and an
  // existing sub-extension line is removed from the dimension.
  if (!(std::hypot(dx, dy) >= kMinDistance)) {
    if (iopt != 1 && sub_xtnptr->hp != 0) (void)C_fkdm1_dmdelm(dimptr, sub_xtnptr);
    return;
  }
  double d[5] = {};
  int32_t code = 0;
  C_geom_ptlpt(endpt1, endpt2, d, &code);
  if (code != 0 || !finite(d, 5)) {
    *iret = 7;
    if (iopt != 1 && sub_xtnptr->hp != 0) (void)C_fkdm1_dmdelm(dimptr, sub_xtnptr);
    return;
  }
  if (iopt != 1) {
    (void)C_mgrpl_replce(*sub_xtnptr, 5, 0, d);
    return;
  }
  // Code 5 belongs to the second end and 6 to the first; with other codes both ends stay 0.
  if (endcn == 5) hd[HD_END2] = 5;
  if (endcn == 6) hd[HD_END1] = 6;
  *iret = store5(hd, d, sub_xtnptr);
}

// Drops both measured points square onto the line through textxy with normal (a, b). The normal
// must have unit length, because off is used directly as a distance and nothing here normalises
// it.
void C_fkdm2_witarrdt(const double* dimarr, const double* textxy, double* witarr, double* witnes, double* endptw,
                      double* prjptw) {
  const double a = dimarr[7], b = dimarr[8];
  const double c = a * textxy[0] + b * textxy[1];
  const double* p[2] = {dimarr + 3, dimarr + 5};
  double t[2];
  for (int32_t i = 0; i < 2; ++i) {
    const double off = c - (a * p[i][0] + b * p[i][1]);
    prjptw[2 * i] = p[i][0] + off * a;
    prjptw[2 * i + 1] = p[i][1] + off * b;
    endptw[2 * i] = p[i][0];
    endptw[2 * i + 1] = p[i][1];
    // The parameter runs along (b, -a). With normal (0,1), text height 5 and points (2,0) and
    // (8,1), the feet are (2,5) and (8,5), and witarr becomes 0, 1, 5, 2, 8.
    t[i] = b * prjptw[2 * i] - a * prjptw[2 * i + 1];
  }
  witnes[0] = a, witnes[1] = b, witnes[2] = c;
  witarr[0] = a, witarr[1] = b, witarr[2] = c, witarr[3] = t[0], witarr[4] = t[1];
  // Negating all five values describes the same line run the other way. Parameters 8 and 2 become
  // -8 and -2, so they ascend while the start still belongs to the first point. witnes keeps the
  // original sign.
  if (t[1] < t[0])
    for (int32_t i = 0; i < 5; ++i) witarr[i] = -witarr[i];
}

void C_fkdm2_makldr(ELMPTR dimptr, const double* ldrarr, int32_t* mmm, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const double* text = ldrarr;
  const double* arrow = ldrarr + 2;
  if (!finite(ldrarr, 6)) {
    *iret = 7;
    return;
  }
  // Leader through the arrow point, tail through the text point; knee K.
  const double la = ldrarr[4], ta = ldrarr[5];
  const double n1[2] = {-std::sin(la), std::cos(la)}, n2[2] = {-std::sin(ta), std::cos(ta)};
  const double c1 = n1[0] * arrow[0] + n1[1] * arrow[1], c2 = n2[0] * text[0] + n2[1] * text[1];
  // The determinant is the sine of the angle from leader to tail, so near-parallel directions have
  // no usable knee and are refused with code 1. With the arrow at (0,0), a leader at 45 degrees,
  // and a level tail through (10,5), the knee is (5,5).
  const double det = n1[0] * n2[1] - n1[1] * n2[0];
  if (std::sqrt(std::fabs(det)) <= 100.0 * UNITS.abstol) {
    *iret = 1;
    return;
  }
  const double knee[2] = {(c1 * n2[1] - c2 * n1[1]) / det, (n1[0] * c2 - n2[0] * c1) / det};
  double ldr[5], tail[5];
  C_geom_ptlpt(arrow, knee, ldr, iret);
  if (*iret != 0) return;
  C_geom_ptlpt(knee, text, tail, iret);
  if (*iret != 0) {
    // When the knee falls on the text point the tail has no direction, so a short one along +x,
    // ten toler long, stands in for it.
    const double to[2] = {knee[0] + 10.0 * UNITS.toler, text[1]};
    C_geom_ptlpt(knee, to, tail, iret);
    if (*iret != 0) return;
  }
  const int32_t kind = C_mgqry_getsgt(dimptr);
  if (!(kind >= 33 && kind <= 36) && r.txtptr.hp != 0) {
    double half = 0.0;
    C_fkdm2_dmtlen(r.txtptr, &half);
    // Only the end parameter grows, so the tail lengthens at the text side and the knee stays
    // where it is.
    tail[4] += half;
  }
  int32_t end1 = IUEVG.iue_mode != 0 ? DMCM2.ldrtyp : savldr;
  // Either switch overrides the chosen leader mark with 4. C_fkdm2_makdim4 sets extldr for the
  // time of its leader change.
  if (DMCM2.extldr != 0 || DMCM2.arwldr != 0) end1 = 4;
  int32_t hl[8] = {ELM_LINE, 4, 1, 1, 0, 0, end1, 0};
  int32_t ht[8] = {ELM_LINE, 5, 1, 1, 0, 0, 0, 0};
  if (r.ldrptr.hp == 0) {
    if ((*iret = store5(hl, ldr, &r.ldrptr)) != 0) {
      r.ldrptr.hp = 0;
      return;
    }
    // The leader joins the group before the tail is stored, so a later failure has to take it out
    // of the group as well as erase it.
    C_merpl_addmem(dimptr, 1, 0, &r.ldrptr, iret);
    int32_t e = 0;
    if (*iret == 0) *iret = store5(ht, tail, &r.ltlptr);
    else r.ltlptr.hp = 0;
    if (*iret == 0) {
      C_merpl_addmem(dimptr, 1, 0, &r.ltlptr, iret);
      if (*iret != 0) C_mgers_erasee(r.ltlptr, &e), r.ltlptr.hp = 0;
    }
    if (*iret != 0) {  // nothing of this call stays
      C_meers_delmem(dimptr, r.ldrptr, &e);
      C_mgers_erasee(r.ldrptr, &e);
      r.ldrptr.hp = 0;
      return;
    }
    if (C_mgqry_getbrtb(dimptr) != 0) {
      C_mgrpl_setbrtb2(1, r.ldrptr);
      C_mgrpl_setbrtb2(1, r.ltlptr);
    }
  } else {
    // C_fkdm2_dmssr1 runs while the old geometry is still stored, and C_fkdm2_dmssr0 further down
    // runs on the new. A caller that sets rbflg to 1, as C_fkdm2_makdim4 does, turns both off.
    if (DMDTA.rbflg == 0) {
      C_fkdm2_dmssr1(r.ldrptr, 0);
      C_fkdm2_dmssr1(r.ltlptr, 0);
    }
    (void)C_mgrpl_replce(r.ldrptr, 5, 0, ldr);
    if (r.ltlptr.hp != 0) (void)C_mgrpl_replce(r.ltlptr, 5, 0, tail);
    if ((DMCM2.extldr != 0 || DMCM2.arwldr != 0) && (kind == 5 || kind == 6 || kind == 9 || kind == 10))
      C_mgrpl_chghend1(r.ldrptr, 4);
  }
  if (IUEVG.iue_mode != 1 && DMDTA.rbflg == 0) {
    C_fkdm2_dmssr0(r.ldrptr, 0);
    if (r.ltlptr.hp != 0) C_fkdm2_dmssr0(r.ltlptr, 0);
  }
  int32_t ang = 0, side = 0;
  C_fkdm2_txtang(tail[0], tail[1], &ang, &side);
  *mmm = 4 - side;
  *iret = 0;
}

// Finds where an arrow or leader meets the arc in cirdata (centre, radius, start and end angle).
// The attachment point goes to newarr[3] and [4], its outward direction to [5] and [6]; the rest
// is copied from dimarr, apart from adjustments to the text point.
void C_fkdm2_arwgen(const double* dimarr, const double* cirdata, double* newarr) {
  std::memcpy(newarr, dimarr, 8 * sizeof(double));
  const double cx = cirdata[0], cy = cirdata[1], r = cirdata[2];
  const double s = cirdata[3], e = cirdata[4];
  double th = std::atan2(dimarr[1] - cy, dimarr[0] - cx);
  if (!std::isfinite(th)) th = 0.0;
  // atan2 gives angles from -pi to pi while the arc may use another turn. For an arc from 3.5 to
  // 6, the angle -1 counts as inside because -1 + 2 pi is about 5.28.
  auto inside = [&](double a) {
    for (double shift : {0.0, kTwoPi, -kTwoPi})
      if (a + shift >= s && a + shift <= e) return true;
    return false;
  };
  if (!inside(th)) {
    auto gap = [&](double a, double b) {
      double d = std::fmod(std::fabs(a - b), kTwoPi);
      return d > kPi ? kTwoPi - d : d;
    };
    // Outside the arc, the end at the smaller angular distance is taken; on a tie the start wins.
    th = gap(th, s) <= gap(th, e) ? s : e;
    if (th > kTwoPi || th < -kTwoPi) th = std::fmod(th, kTwoPi);
  }
  newarr[5] = std::cos(th), newarr[6] = std::sin(th);
  newarr[3] = cx + r * newarr[5], newarr[4] = cy + r * newarr[6];
  // A text point within the circle, or less than toler outside it, is moved along the attachment
  // direction to just beyond the circle.
  if (std::hypot(dimarr[0] - cx, dimarr[1] - cy) < r + UNITS.toler) {
    newarr[0] = cx + (r + 2.0 * UNITS.toler) * newarr[5];
    newarr[1] = cy + (r + 2.0 * UNITS.toler) * newarr[6];
  }
  const double h = kPi / 2;
  auto open = [](double a, double lo, double hi) { return a > lo && a < hi; };
  // The text x moves by one radius away from the centre, right or left by the side th lies on. The
  // ranges cover both negative angles from atan2 and arc ends up to 2 pi. At exactly pi/2 neither
  // branch applies.
  if ((th >= 0 && th < h) || open(th, 3 * h, kTwoPi) || open(th, -h, 0)) newarr[0] += r;
  else if (open(th, h, kPi) || open(th, kPi, 3 * h) || open(th, -kPi, -h)) newarr[0] -= r;
}

// Brings both angles into one turn and orders them so that the counter-clockwise run from alpha to
// beta is at most half a turn. For 0.5 and 6 the sweep is 5.5, so they are swapped and 1 is
// returned. Alpha may then exceed beta, and the caller must add a turn.
int32_t C_xxyyzz(double* alpha, double* beta) {
  for (double* a : {alpha, beta}) {
    if (!std::isfinite(*a)) *a = 0.0;
    *a = std::fmod(*a, kTwoPi);
    if (*a < 0.0) *a += kTwoPi;
    // Angles just short of a full turn snap to 0, so noise around zero cannot turn a tiny sweep
    // into almost a whole circle.
    if (*a < 1e-4 || kTwoPi - *a < 1e-4) *a = 0.0;
  }
  double sweep = *beta - *alpha;
  if (sweep < 0.0) sweep += kTwoPi;
  if (sweep <= kPi) return 0;
  std::swap(*alpha, *beta);  // the short way runs from beta to alpha
  return 1;
}

void C_fkdm2_makxtc(int32_t iopt, int32_t type, const double* array, const double* end, ELMPTR* ptr, int32_t* iret) {
  *iret = 0;
  const double c[2] = {array[5], array[6]}, r = array[7];
  if (!finite(array, 10) || !finite(end, 4) || !(r > 0.0)) {
    *iret = 7;
    return;
  }
  const bool one = type == 13 || type == 15;
  auto nearer = [&](const double* p) {
    return std::hypot(p[0] - end[0], p[1] - end[1]) <= std::hypot(p[0] - end[2], p[1] - end[3]) ? end : end + 2;
  };
  const double* arcpt[2] = {array + 3, array + 8};
  // Kinds 13 and 15 make one arc, which runs to the second dimension end. Otherwise each arc point
  // is paired with the end nearer to it.
  const double* dimend[2] = {one ? end + 2 : nearer(array + 3), nearer(array + 8)};
  // This is the direction from the first dimension-side end to the centre. The second arc uses it
  // plus pi, which takes its end to lie on the opposite side of the centre.
  const double phi0 = std::atan2(c[1] - dimend[0][1], c[0] - dimend[0][0]);
  for (int32_t i = 0; i < (one ? 1 : 2); ++i) {
    const double phi = phi0 + (i == 0 ? 0.0 : kPi);
    double a = std::atan2(arcpt[i][1] - c[1], arcpt[i][0] - c[0]);
    double b = std::atan2(dimend[i][1] - c[1], dimend[i][0] - c[0]);
    const bool swapped = C_xxyyzz(&a, &b) == 1;  // the arc runs a -> b counter-clockwise
    // The dimension-side end, pushed by toofar along the arc's direction.
    const double push = swapped ? phi + kPi / 2 : phi - kPi / 2;
    const double d[2] = {dimend[i][0] + DMDTA.toofar * std::cos(push), dimend[i][1] + DMDTA.toofar * std::sin(push)};
    // Only the angle of the pushed point is used, so the arc keeps radius r. With r 10 and toofar
    // 1, an end on the circle advances by atan(0.1), about 0.0997 radians.
    double pushed = std::atan2(d[1] - c[1], d[0] - c[0]);
    if (pushed < 0.0) pushed += kTwoPi;
    // After a swap, a belongs to the dimension side and b to the arc point. The pushed angle
    // therefore replaces the start instead of the stop, and the gap code moves to the second end
    // to stay at the arc point.
    double start = swapped ? pushed : a, stop = swapped ? b : pushed;
    // The stored stop must not lie below the start: 6 to 0.5 becomes 6 to about 6.78.
    if (stop < start) stop += kTwoPi;
    int32_t e1 = swapped ? 0 : DMDTA.gapcod, e2 = swapped ? DMDTA.gapcod : 0;
    ELMPTR& slot = ptr[i];
    if (iopt == 1) {
      int32_t hd[8] = {ELM_ARC, 2 + i, 1, 1, 0, 0, e1, e2};
      const double data[5] = {c[0], c[1], r, start, stop};
      if ((*iret = store5(hd, data, &slot)) != 0) return;
    } else {
      if (slot.hp == 0) continue;
      // The existing end conditions stay with the same ends.
      const int32_t o1 = C_mgqry_gethend1(slot), o2 = C_mgqry_gethend2(slot);
      const bool flip = (o1 == 0) != (e1 == 0);
      C_mgrpl_chghend1(slot, flip ? o2 : o1);
      C_mgrpl_chghend2(slot, flip ? o1 : o2);
      const double ang[2] = {start, stop};
      (void)C_mgrpl_replce(slot, 2, 3, ang);
    }
  }
}
