// The ISO/ANSI arrangement of a dimension's text in a gap of its dimension
// line: classification of how the text box lies on a witness (by its
// parameters, on a line, on an arc) and on a tail line.
//
// A witness array is ten doubles: the first piece's data (a line block or an
// arc's five values) and the second piece's. The arrangement reads the
// primitive table, the text's note box (SSR_ssr_GetNoteInfo), RCSSR switch
// 4, UNITS; it rewrites the witness pieces, the tail or extension line
// (kind 13: its extension arc), the text's position codes and set data
// [2], [3].
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "splin.h"
#include "merpl.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStub = 0.001;  // length of a piece kept as a stub

struct Sorted {
  double s[4];
};

Sorted sorted(double t1, double t2, double in1, double in2) {
  Sorted v{{t1, t2, in1, in2}};
  std::sort(v.s, v.s + 4);
  return v;
}

bool between(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

int32_t C_fkdm2_answitx(double* wit, double in1, double in2, int32_t subtyp) {
  const double T1 = wit[3], T2 = wit[4];
  std::copy(wit, wit + 5, wit + 5);
  const Sorted q = sorted(T1, T2, in1, in2);
  const double* s = q.s;
  const double lo = std::min(in1, in2), hi = std::max(in1, in2);
  if (between(in1, T1, T2) && between(in2, T1, T2)) {  // the text inside the line
    wit[4] = s[1];
    wit[8] = s[2];
    return 0;
  }
  if (lo <= T1 && T2 <= hi) {  // the line inside the text
    wit[4] = T1 + kStub;
    wit[8] = T2 - kStub;
    return 1;
  }
  if (hi < T1 || lo > T2) {  // the text beyond one end
    if (subtyp == 27) {
      if (in1 <= T1) wit[3] = s[1], wit[4] = T1;
      else wit[3] = T1, wit[4] = s[2];
    } else if (in1 <= T1) {
      wit[8] = s[1], wit[9] = T1;
    } else {
      wit[8] = T2, wit[9] = s[2];
    }
    return 2;
  }
  // One end covered.
  if (subtyp == 27) {
    if (s[0] == T1) wit[3] = T1, wit[4] = s[1];
    else wit[3] = s[2], wit[4] = T2;
    return 3;
  }
  if (T1 == s[1]) {
    wit[4] = T1 + kStub;
    wit[8] = s[2];
    return 5;
  }
  if (T2 == s[2]) {
    if (subtyp == 5) return 3;
    wit[4] = s[1];
    wit[8] = T2 - kStub;
    wit[9] = T2;
    return 5;
  }
  return 3;
}

int32_t C_fkdm2_answitl(double* wit, const double* in1, const double* in2, int32_t subtyp) {
  const double a = wit[0], b = wit[1];
  return C_fkdm2_answitx(wit, in1[0] * b - in1[1] * a, in2[0] * b - in2[1] * a, subtyp);
}

int32_t C_fkdm2_answitc(double* wit, const double* in1, const double* in2, int32_t subtyp) {
  const double mid = (wit[3] + wit[4]) / 2.0;
  auto near = [](double v, double to) {
    if (!std::isfinite(v) || !std::isfinite(to)) return v;
    while (v - to > kPi) v -= 2 * kPi;
    while (to - v > kPi) v += 2 * kPi;
    return v;
  };
  const double a1 = near(std::atan2(in1[1] - wit[1], in1[0] - wit[0]), mid);
  const double a2 = near(std::atan2(in2[1] - wit[1], in2[0] - wit[0]), a1);
  return C_fkdm2_answitx(wit, a1, a2, subtyp);
}

void C_fkdm2_anstail(double* wit, double in1, double in2) {
  const double T1 = wit[3], T2 = wit[4];
  const Sorted q = sorted(T1, T2, in1, in2);
  const double* s = q.s;
  const double lo = std::min(in1, in2), hi = std::max(in1, in2);
  if (between(in1, T1, T2) && between(in2, T1, T2)) {
    wit[4] = s[1];
  } else if (lo <= T1 && T2 <= hi) {
    wit[4] = T1 + kStub;
  } else if (hi < T1 || lo > T2) {
    if (in1 <= T1) {  // remade from its point at T1 to its point at s1
      auto at = [&](double t, double* p) {
        p[0] = wit[2] * wit[0] + t * wit[1];
        p[1] = wit[2] * wit[1] - t * wit[0];
      };
      double p1[2], p2[2], blk[5];
      at(T1, p1);
      at(s[1], p2);
      int32_t iret = 0;
      C_geom_ptlpt(p1, p2, blk, &iret);
      if (iret == 0) std::copy(blk, blk + 5, wit);
    } else {
      wit[4] = s[2];
    }
  } else {
    wit[4] = s[0] == T1 ? s[1] : T1 + kStub;
  }
}

// ---- the arrangement ------------------------------------------------------------

namespace {

constexpr double kFar = 99999.0;  // a witness line is extended this far for the crossings

double twomm() { return UNITS.upi * 0.07874015748031496; }

// Crossings of the segment p-q with the box's four edges, in edge order.
int32_t box_crossings_line(const double* p, const double* q, const double* box, double out[][2], int32_t max) {
  const double cx[5] = {box[0], box[2], box[2], box[0], box[0]}, cy[5] = {box[1], box[1], box[3], box[3], box[1]};
  int32_t n = 0;
  for (int32_t e = 0; e < 4 && n < max; ++e) {
    const double r[2] = {q[0] - p[0], q[1] - p[1]}, s[2] = {cx[e + 1] - cx[e], cy[e + 1] - cy[e]};
    const double den = r[0] * s[1] - r[1] * s[0];
    if (std::fabs(den) < 1e-15) continue;
    const double w[2] = {cx[e] - p[0], cy[e] - p[1]};
    const double t = (w[0] * s[1] - w[1] * s[0]) / den, u = (w[0] * r[1] - w[1] * r[0]) / den;
    if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0) continue;
    out[n][0] = p[0] + t * r[0];
    out[n][1] = p[1] + t * r[1];
    ++n;
  }
  return n;
}

// Crossings of the full circle (centre, radius) with the box's edges.
int32_t box_crossings_circle(const double* c, double rad, const double* box, double out[][2], int32_t max) {
  const double cx[5] = {box[0], box[2], box[2], box[0], box[0]}, cy[5] = {box[1], box[1], box[3], box[3], box[1]};
  int32_t n = 0;
  for (int32_t e = 0; e < 4 && n < max; ++e) {
    const double d[2] = {cx[e + 1] - cx[e], cy[e + 1] - cy[e]}, f[2] = {cx[e] - c[0], cy[e] - c[1]};
    const double A = d[0] * d[0] + d[1] * d[1], B = 2 * (f[0] * d[0] + f[1] * d[1]);
    const double C = f[0] * f[0] + f[1] * f[1] - rad * rad, disc = B * B - 4 * A * C;
    if (A <= 0.0 || disc < 0.0) continue;
    for (double sg : {-1.0, 1.0}) {
      const double t = (-B + sg * std::sqrt(disc)) / (2 * A);
      if (t < 0.0 || t > 1.0 || n >= max) continue;
      out[n][0] = cx[e] + t * d[0];
      out[n][1] = cy[e] + t * d[1];
      ++n;
    }
  }
  return n;
}

int32_t outside_form(int32_t e) {
  switch (e) {
    case 1: return 2;
    case 9: return 10;
    case 11: return 12;
    case 31: return 32;
    case 17: return 18;
    default: return e;
  }
}
bool is_outside(int32_t e) { return e == 2 || e == 10 || e == 12 || e == 32 || e == 18; }

// Writes the two pieces of a witness array to wit1 and wit2 with their
// sub types 1 and 6.
void write_pieces(const double* w) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  (void)C_mgrpl_replce(r.wit1, 5, 0, w);
  (void)C_mgrpl_replce(r.wit2, 5, 0, w + 5);
  C_mgrpl_chgsgt(r.wit1, 1);
  C_mgrpl_chgsgt(r.wit2, 6);
}

// The end marks on the outer ends of the two pieces (turned to their
// outside form for codes 1 and 6, carried by wit1 for codes 2 and 6) and
// the pieces' line styles; both pieces shown.
void end_marks(int32_t code, int32_t k) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  int32_t m1 = C_mgqry_gethend2(r.wit1);
  if (m1 == 0) m1 = C_mgqry_gethend1(r.wit1);
  int32_t m2 = C_mgqry_gethend1(r.wit2);
  if (m2 == 0) m2 = C_mgqry_gethend2(r.wit2);
  int32_t h1[10] = {}, h2[10] = {}, n = 0;
  C_mgqry_retrvh(r.wit1, h1, &n);
  C_mgqry_retrvh(r.wit2, h2, &n);
  h1[HD_COLOR] = h2[HD_COLOR] = 0;
  // A mark of 0 leaves the end's own: arranged again, a radius (kind 5),
  // whose first piece starts bare, finds its arrowhead on wit2 alone.
  const int32_t own2 = h2[HD_END2], own1 = h1[HD_END1];
  h1[HD_END1] = h1[HD_END2] = h2[HD_END1] = h2[HD_END2] = 0;
  h2[HD_END2] = m1 != 0 ? m1 : own2;
  h1[HD_END1] = k == 5 ? 0 : (m2 != 0 ? m2 : own1);
  if (code == 1 || code == 6) {
    h2[HD_END2] = outside_form(h2[HD_END2]);
    h1[HD_END1] = outside_form(h1[HD_END1]);
  }
  if (code == 2 || code == 6) {
    h1[HD_END2] = h2[HD_END2];
    h2[HD_END2] = 0;
  }
  // A piece with a mark in outside form is not drawn (style 9).
  if (code == 2 || code == 6) {
    h1[HD_STYLE] = (is_outside(h1[HD_END1]) || is_outside(h1[HD_END2])) ? 9 : 1;
    h2[HD_STYLE] = 1;
  } else {
    h1[HD_STYLE] = is_outside(h1[HD_END1]) ? 9 : 1;
    h2[HD_STYLE] = is_outside(h2[HD_END2]) ? 9 : 1;
  }
  C_mgrpl_replch(r.wit1, h1);
  C_mgrpl_replch(r.wit2, h2);
  C_mgrpl_sethidb(0, r.wit1);
  C_mgrpl_sethidb(0, r.wit2);
}

// Crossings of a spline witness with the box's edges as parameters bay +
// u (at most `max`, in the order found).
int32_t box_crossings_spline(ELMPTR spline, const double* box, double* out, int32_t max) {
  const double cx[5] = {box[0], box[2], box[2], box[0], box[0]}, cy[5] = {box[1], box[1], box[3], box[3], box[1]};
  const double tol = UNITS.toler;
  int32_t n = 0;
  for (int32_t e = 0; e < 4 && n < max; ++e) {
    const double p[2] = {cx[e], cy[e]}, q[2] = {cx[e + 1], cy[e + 1]};
    double edge[5];
    int32_t iret = 0;
    C_geom_ptlpt(p, q, edge, &iret);
    if (iret != 0) continue;
    int32_t bay = 0, num = 0, first = 1;
    double ustart = 0.0, pts[20];
    do {
      num = 0;
      C_intsc_lnxrp3(0, edge, spline, &bay, &ustart, &num, pts, first, &iret);
      first = 0;
      for (int32_t i = 0; i < num && n < max; ++i) {
        const double* x = pts + 2 * i;
        if (x[0] < std::min(p[0], q[0]) - tol || x[0] > std::max(p[0], q[0]) + tol ||
            x[1] < std::min(p[1], q[1]) - tol || x[1] > std::max(p[1], q[1]) + tol)
          continue;  // on the edge's line, off the edge
        double foot[2], tan[2], u = 0.0;
        int32_t fb = 0, fr = 1;
        C_splin_ptxrp(x, spline, x, foot, tan, &fb, &u, &fr);
        if (fr != 0) continue;
        const double t = double(fb) + u;
        bool seen = false;
        for (int32_t j = 0; j < n; ++j) seen = seen || std::fabs(out[j] - t) < 1e-9;
        if (!seen) out[n++] = t;
      }
    } while (iret == 1 && n < max);
  }
  return n;
}

// A parameter bay + u written as its whole part and the rest; an end on a
// whole number stays in the bay before it, at fraction 1.
void split_parameter(double t, bool end, double* whole, double* frac) {
  *whole = std::trunc(t);
  *frac = t - *whole;
  if (end && *frac == 0.0) {
    *whole -= 1.0;
    *frac = 1.0;
  }
}

void write_parameters(ELMPTR piece, double t1, double t2) {
  double v[4];
  split_parameter(t1, false, v, v + 1);
  split_parameter(t2, true, v + 2, v + 3);
  (void)C_mgrpl_replce(piece, 4, 0, v);
}

// A witness that keeps its end parameters as whole part and fraction (kind
// 12 and spline witnesses): the pieces around the text, the end marks.
void arrange_spline(ELMPTR group, int32_t k, const double* box, double px, double py) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  double v[4] = {};
  if (k == 12) {
    C_meqry_getsdt(group, 4, 2, v);
    (void)C_mgrpl_replce(r.wit1, 4, 0, v);
    if (r.wit2.hp != 0) (void)C_mgrpl_replce(r.wit2, 4, 0, v);
  } else {
    C_mgqry_retrve(r.wit1, 4, 0, v);
  }
  if (C_mgqry_getgt(r.wit1) != ELM_SPLINE) return;  // no curve to cross
  double x[2];
  if (box_crossings_spline(r.wit1, box, x, 2) < 2) return;  // the text does not lie on the witness
  double w[10] = {};
  w[3] = v[0] + v[1], w[4] = v[2] + v[3];
  int32_t code = C_fkdm2_answitx(w, x[0], x[1], k);
  write_parameters(r.wit1, w[3], w[4]);
  if (r.wit2.hp == 0) return;
  write_parameters(r.wit2, w[8], w[9]);
  if (code == 5) {  // the text's centre between the pieces
    const double c[2] = {px, py};
    double foot[2], tan[2], u = 0.0;
    int32_t bay = 0, iret = 1;
    C_splin_ptxrp(c, r.wit1, c, foot, tan, &bay, &u, &iret);
    const double t = double(bay) + u;
    code = (iret == 0 && t > w[4] && t < w[8]) ? 0 : 3;
  }
  C_mgrpl_chgsgt(r.wit1, 1);
  C_mgrpl_chgsgt(r.wit2, 6);
  end_marks(code, k);
}

// Trims a tail or extension line around the text box (the second pass).
void trim_tail(ELMPTR line, const double* box) {
  if (line.hp == 0 || C_mgqry_getgt(line) != ELM_LINE) return;
  double d[5];
  C_mgqry_retrve(line, 5, 0, d);
  double p[2] = {d[2] * d[0] + (d[3] - kFar) * d[1], d[2] * d[1] - (d[3] - kFar) * d[0]};
  double q[2] = {d[2] * d[0] + (d[4] + kFar) * d[1], d[2] * d[1] - (d[4] + kFar) * d[0]};
  double x[4][2];
  if (box_crossings_line(p, q, box, x, 4) < 2) return;
  C_fkdm2_anstail(d, x[0][0] * d[1] - x[0][1] * d[0], x[1][0] * d[1] - x[1][1] * d[0]);
  (void)C_mgrpl_replce(line, 5, 0, d);
}

// Trims an extension arc clear of the text box: an end inside the box
// goes to the box's crossing beyond it. An arc with both ends inside, or
// with neither, stays as it is.
void trim_arc(ELMPTR arc, const double* box) {
  if (arc.hp == 0 || C_mgqry_getgt(arc) != ELM_ARC) return;
  double d[5];
  C_mgqry_retrve(arc, 5, 0, d);
  double x[2][2];
  if (!(d[2] > 0.0) || !std::isfinite(d[3] + d[4]) || box_crossings_circle(d, d[2], box, x, 2) < 2) return;
  const double mid = (d[3] + d[4]) / 2.0;
  auto angle_near_mid = [&](const double* p) {
    const double a = std::atan2(p[1] - d[1], p[0] - d[0]);
    return mid + std::remainder(a - mid, 2 * kPi);  // within half a turn of the middle
  };
  const double c1 = angle_near_mid(x[0]), c2 = angle_near_mid(x[1]);
  const double lo = std::min(c1, c2), hi = std::max(c1, c2);
  const bool start_in = between(d[3], lo, hi), end_in = between(d[4], lo, hi);
  if (start_in == end_in) return;
  if (start_in) d[3] = hi;
  else d[4] = lo;
  if (d[4] > d[3]) (void)C_mgrpl_replce(arc, 2, 3, d + 3);
}

// 11. The second pass: the tail line, or the extension line of radius
//     forms; kind 13's extension arc, at whose end its text stands.
void second_pass(int32_t k, const double* box) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  if ((k >= 27 && k <= 30) || k == 32) trim_tail(r.talptr, box);
  if (k == 25 || k == 26) trim_tail(r.exptr1, box);
  if (k == 13) trim_arc(r.exptr1, box);
}

// Where the (extended) witness line w meets the tail line; false without
// a tail line or when the two are parallel.
bool tail_meets(const double* w, ELMPTR tail, double* at) {
  if (tail.hp == 0 || C_mgqry_getgt(tail) != ELM_LINE) return false;
  double t[5];
  C_mgqry_retrve(tail, 5, 0, t);
  const double det = w[0] * t[1] - t[0] * w[1];
  if (!(std::fabs(det) > 1e-12)) return false;
  at[0] = (w[2] * t[1] - t[2] * w[1]) / det;
  at[1] = (w[0] * t[2] - t[0] * w[2]) / det;
  return std::isfinite(at[0]) && std::isfinite(at[1]);
}

}  // namespace

void C_fkdm2_isoans(ELMPTR iptr1, int32_t* mret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  int32_t err = 1;
  if (r.txtptr.hp != 0) C_mgqry_ptrchk(r.txtptr, &err);
  if (err == 0) {
    err = 1;
    if (r.wit1.hp != 0) C_mgqry_ptrchk(r.wit1, &err);
  }
  *mret = err;
  if (err != 0) return;
  const int32_t k = C_mgqry_getsgt(iptr1);
  const int32_t wt = C_mgqry_getgt(r.wit1);

  // 1-2. The text centred on its position, and its box.
  int32_t pw = 0, ang, font, scl, trn, just, hpos, vpos;
  C_mgqry_retrve_l(r.txtptr, 1, 2, &pw);
  C_meqry_txtp2(1, &pw, &ang, &font, &scl, &trn, &just, &hpos, &vpos);
  ang = 0, hpos = 2, vpos = 2;
  C_meqry_txtp2(0, &pw, &ang, &font, &scl, &trn, &just, &hpos, &vpos);
  (void)C_mgrpl_replce_l(r.txtptr, 1, 2, &pw);
  int32_t words[12] = {};  // height, position, character width, spacing at words 0, 3, 7, 10
  C_mgqry_retrve_l(r.txtptr, 12, 0, words);
  double h, px, py, cw, hs;
  std::memcpy(&h, words + 0, 8);
  std::memcpy(&px, words + 3, 8);
  std::memcpy(&py, words + 5, 8);
  std::memcpy(&cw, words + 7, 8);
  std::memcpy(&hs, words + 10, 8);
  double rect[4] = {}, info[4] = {};
  (void)SSR_ssr_GetNoteInfo(r.txtptr, rect, info);
  const bool narrow = SSRMODE.RCSSR[3] != 0;
  const double hw = narrow ? (info[0] + cw + hs) / 2 : info[0] / 2 + cw + hs;
  const double hh = narrow ? (info[1] + h) / 2 : info[1] / 2 + h;
  const double box[4] = {px - hw, py - hh, px + hw, py + hh};
  if (!std::isfinite(hw) || !std::isfinite(hh) || !std::isfinite(px) || !std::isfinite(py)) return;
  if (k == 12 || wt == ELM_SPLINE) {
    arrange_spline(iptr1, k, box, px, py);
    return;
  }

  // 3. The first piece.
  const bool arc = wt == ELM_ARC;
  double w[10] = {};
  C_mgqry_retrve(r.wit1, 5, 0, w);
  double sd[4] = {};
  C_meqry_getsdt(iptr1, 4, 0, sd);
  if (k == 5 && C_mgqry_gethidb(r.wit1) != 0 && r.wit2.hp != 0) {
    C_mgrpl_chghend2(r.wit2, C_mgqry_gethend2(r.wit1));
    C_mgrpl_chghend2(r.wit1, 0);
  }
  const bool tail_only = r.wit2.hp == 0 && (k == 25 || k == 26);
  // A radius line in one piece that starts at a given point (kind 13) is
  // kept whole: its text stands at its extension arc's end, off the line,
  // and cut at the text's place the line would shrink under its arrowhead.
  const bool kept_whole = r.wit2.hp == 0 && k == 13;
  if (r.wit2.hp != 0) {
    w[3] = sd[2], w[4] = sd[3];
    (void)C_mgrpl_replce(r.wit1, 2, 3, w + 3);
  } else if (!tail_only && !kept_whole) {
    const double tp = arc ? std::atan2(py - w[1], px - w[0]) : px * w[1] - py * w[0];
    if (k == 11 || k == 27 || k == 31 || k == 32) w[4] = tp;
    else w[3] = tp;
    double span[2] = {w[3], w[4]};
    (void)dimset::replace(iptr1, 2, 2, span);
    (void)C_mgrpl_replce(r.wit1, 2, 3, w + 3);
  }
  if (!tail_only && !kept_whole) {
    double len = w[4] - w[3];
    if (k == 6 || k == 16) len *= 2;
    if (arc) len *= w[2];

    // 4. Crossings of the witness (extended, or its full circle) with the box.
    double x[8][2];
    int32_t nx = 0;
    if (arc) {
      nx = box_crossings_circle(w, w[2], box, x, 8);
    } else {
      const double p[2] = {w[2] * w[0] + (w[3] - kFar) * w[1], w[2] * w[1] - (w[3] - kFar) * w[0]};
      const double q[2] = {w[2] * w[0] + (w[4] + kFar) * w[1], w[2] * w[1] - (w[4] + kFar) * w[0]};
      nx = box_crossings_line(p, q, box, x, 8);
    }
    // 5. The tail kinds: a text whose tail meets the witness farther from
    //    it than the box's half width does not sit on the witness; both
    //    crossings go to the witness's end.
    double meet[2];
    if (((k >= 27 && k <= 30) || k == 32) && !arc && tail_meets(w, r.talptr, meet) &&
        std::hypot(px - meet[0], py - meet[1]) > hw) {
      const double e[2] = {w[2] * w[0] + w[4] * w[1], w[2] * w[1] - w[4] * w[0]};
      x[0][0] = x[1][0] = e[0], x[0][1] = x[1][1] = e[1];
      nx = 2;
    }
    if (nx < 2) {
      // The text box does not meet the witness: the kinds with a tail or
      // an extension line or arc to their text still get it trimmed.
      second_pass(k, box);
      return;
    }

    // 6. Kinds 11, 27, 31, 32 are not classified: a witness from P (its
    //    first end) outside the crossings' span runs to the nearer one and
    //    is shown, otherwise it is hidden.
    if (!arc && (k == 11 || k == 27 || k == 31 || k == 32)) {
      const double P[2] = {w[2] * w[0] + w[3] * w[1], w[2] * w[1] - w[3] * w[0]};
      const double d0 = std::hypot(x[0][0] - P[0], x[0][1] - P[1]), d1 = std::hypot(x[1][0] - P[0], x[1][1] - P[1]);
      const double span = std::hypot(x[0][0] - x[1][0], x[0][1] - x[1][1]);
      double line[5];
      int32_t iret = 1;
      if (d0 >= span || d1 >= span) C_geom_ptlpt(P, d0 <= d1 ? x[0] : x[1], line, &iret);
      if (iret == 0) {
        (void)C_mgrpl_replce(r.wit1, 5, 0, line);
        C_mgrpl_sethidb(0, r.wit1);
      } else {
        C_mgrpl_sethidb(1, r.wit1);
      }
      if (k == 27 || k == 32) trim_tail(r.talptr, box);
      return;
    }
    int32_t code = arc ? C_fkdm2_answitc(w, x[0], x[1], k) : C_fkdm2_answitl(w, x[0], x[1], k);

    // 7. Without a second piece the witness is only trimmed.
    if (r.wit2.hp == 0) {
      // A text over the start leaves the line from its far edge to the end
      // (the first piece would be a stub under the text).
      if (code == 5 && w[4] == w[3] + kStub) w[3] = w[8], w[4] = w[9];
      (void)C_mgrpl_replce(r.wit1, 2, 3, w + 3);
      if (k == 9 || k == 10) C_mgrpl_sethidb(0, r.wit1);
    } else {
      // 8. Refine the code by the text's place and the shortness rule.
      if (code == 5) {
        const double c = arc ? std::atan2(py - w[1], px - w[0]) : px * w[1] - py * w[0];
        code = (c > w[4] && c < w[8]) ? 0 : 3;
      }
      const bool ruled = !(k == 12 || k == 5 || k == 9 || k == 11 || k == 31);
      if (ruled && (code == 2 || code == 3) && len <= 3 * twomm()) code = code == 2 ? 6 : 1;
      if (ruled && code == 0) {
        const double bw = 2 * hw, bh = 2 * hh;
        double lim = std::min(bw, bh);
        if (!arc && std::fabs(w[0]) > 1e-6) lim = std::min(bw, bh) / std::fabs(w[0]);
        const double room = len - 3 * twomm();
        if (room < std::max(bw, bh) && room < lim) {
          code = 1;
          const double T1 = w[3], T2 = w[9];
          w[4] = T1 + kStub;
          w[8] = T2 - kStub;
        }
      }
      // 9. A radius line (kind 5) inside its text is left as it is;
      //    otherwise the pieces leave the text's gap.
      const bool radius_inside_text = k == 5 && code == 1;
      if (radius_inside_text) code = 3;
      else write_pieces(w);
      end_marks(code, k);
    }
  }
  // 11. The second pass: the tail line, or the extension line of radius forms.
  second_pass(k, box);
}
