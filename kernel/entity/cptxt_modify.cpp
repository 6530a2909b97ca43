// Composite text: modifying a text or a text group in place (its text, its
// parameters, its geometry), re-routing leader tails and datum leaders, and
// saving a datum mark around a modification that may fail.
//
// Reads UNITS, KANJI.putsgt (restored where it is changed), the note metrics
// of the drawing surface; rewrites members of the group, stores and adds a
// missing tail or side line, erases a tail that no longer fits.
// Invariants:
//   1. No direction is taken from points closer than UNITS.toler; a line
//      record that must exist between coinciding points keeps the normal it
//      had (a zero-length line).
//   2. A datum mark whose modification fails is written back as it was.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cptxt.h"
#include "drfprm.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "geometry.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "numfunc.h"
#include "ssrparm.h"
#include "units.h"

namespace {

constexpr double kPi = 3.141592653589793;

bool none(ELMPTR p) { return p.hp == 0; }
double dist(const double* a, const double* b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

bool leader_label(int32_t sgt) { return sgt == 1 || sgt == 6 || sgt == 7 || sgt == 8 || sgt == 13 || sgt == 14; }

// Line record {a, b, d, t1, t2} from p to q. Points closer than the
// tolerance give the zero-length record at p along `keep` (a record to
// take the normal from; (0, 1) without one) when `degenerate` is allowed.
bool line_record(const double* p, const double* q, double* out, bool degenerate, const double* keep = nullptr) {
  int32_t iret = 1;
  C_geom_ptlpt(p, q, out, &iret);
  if (iret == 0) return true;
  if (!degenerate) return false;
  const double a = keep ? keep[0] : 0.0, b = keep ? keep[1] : 1.0;
  out[0] = a, out[1] = b, out[2] = a * p[0] + b * p[1];
  out[3] = out[4] = b * p[0] - a * p[1];
  return true;
}

void point_at(const double* L, double t, double* p) { p[0] = L[0] * L[2] + L[1] * t, p[1] = L[1] * L[2] - L[0] * t; }
double param_of(const double* L, const double* p) { return L[1] * p[0] - L[0] * p[1]; }

bool read5(ELMPTR p, double* d) { return !none(p) && C_mgqry_getdleng(p) >= 10 && C_mgqry_retrve(p, 5, 0, d) == 0; }
bool write5(ELMPTR p, const double* d) { return C_mgrpl_replce(p, 5, 0, d) == 0; }

// Stores a line (header type, subtype, show 1, style) and adds it to the group.
bool add_line(ELMPTR group, int32_t sgt, int32_t style, const double* rec, ELMPTR* out) {
  int32_t hd[8] = {2, sgt, 1, style, 0, 0, 0, 0}, words[10];
  std::memcpy(words, rec, sizeof words);
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, 10, words, &name, &p, &err);
  if (err != 0 || none(p)) return false;
  C_merpl_addmem(group, 1, 0, &p, &err);
  if (err != 0) {
    int32_t e2 = 0;
    C_mgers_erasee(p, &e2);
    return false;
  }
  if (out) *out = p;
  return true;
}

// The text point (data words 3 to 6) of a text element.
bool text_point(ELMPTR t, double* p) {
  int32_t w[4];
  if (none(t) || C_mgqry_getdleng(t) < 7 || C_mgqry_retrve_l(t, 4, 3, w) != 0) return false;
  std::memcpy(p, w, 16);
  return true;
}

// Rewrites text t in place: 0, 100 when the model is full, 3 otherwise.
int32_t put_text(ELMPTR t, const double* tp, const int32_t* prm, int32_t nchar, const char* s) {
  int32_t r = 1;
  ELMPTR p = t;
  C_merpl_puttxt(2, tp, prm, nchar, s, &p, &r);
  if (r == 0) return 0;
  return (r == 100 || r == 212) ? 100 : 3;
}

}  // namespace

// ---- small rules -----------------------------------------------------------------------------

void C_cal_lartdata(const double* point1, const double* point2, double* lartdata) {
  if (point1[0] > point2[0]) {
    lartdata[0] = 0.0, lartdata[1] = -1.0, lartdata[2] = -point1[1];
    lartdata[3] = -point1[0], lartdata[4] = -point2[0];
  } else {
    lartdata[0] = 0.0, lartdata[1] = 1.0, lartdata[2] = point1[1];
    lartdata[3] = point1[0], lartdata[4] = point2[0];
  }
}

int32_t C_chk_rctinout(const double* pt, const double* rect) {
  const double x0 = std::min(rect[0], rect[2]), x1 = std::max(rect[0], rect[2]);
  const double y0 = std::min(rect[1], rect[3]), y1 = std::max(rect[1], rect[3]);
  return (pt[0] >= x0 && pt[0] <= x1 && pt[1] >= y0 && pt[1] <= y1) ? 1 : 0;
}

void C_leaderx(int32_t ioptx, int32_t texts, const double* point1, const double* point2, int32_t* txt_parm,
               int32_t nchar, const char* string, int32_t nchar1, const char* strng1, double* xypt, int32_t* iret) {
  static const char kOne[2] = {' ', ' '};
  if (texts != 0) C_cptxt_leader(ioptx, point1, point2, txt_parm, nchar, string, xypt, iret);
  else if (nchar1 > 0) C_cptxt_leader(ioptx, point1, point2, txt_parm, nchar1, strng1, xypt, iret);
  else C_cptxt_leader(ioptx, point1, point2, txt_parm, 1, kOne, xypt, iret);
}

// ---- leader tails ----------------------------------------------------------------------------

int32_t C_modtxt_leader(const double* point1, double* point2, ELMPTR arw_ptr, ELMPTR elmptr, int32_t sgt,
                        int32_t* txt_parm, int32_t texts, int32_t nchar, const char* string, int32_t nchar1,
                        const char* strng1) {
  const double tol = UNITS.toler;
  double tail[5] = {};
  const bool has_tail = read5(elmptr, tail);
  // 1. Text on the leader end: the tail's nearer end goes there.
  if (has_tail && dist(point1, point2) < tol) {
    double a[2], b[2];
    point_at(tail, tail[3], a);
    point_at(tail, tail[4], b);
    if (dist(a, point1) <= dist(b, point1)) tail[3] = param_of(tail, point1);
    else tail[4] = param_of(tail, point1);
    (void)write5(elmptr, tail);
    point_at(tail, tail[3], a);
    point_at(tail, tail[4], b);
    if (point2[0] < std::min(a[0], b[0]) || point2[0] > std::max(a[0], b[0])) point2[0] = 2 * point1[0] - point2[0];
  }
  // 2. Horizontal tail or not.
  const bool horizontal = !has_tail || std::fabs(tail[0]) < tol;
  const int32_t option = (sgt == 21 ? 10 : 0) + (horizontal ? 1 : 2);
  const int32_t group = C_mgqry_getsgt(arw_ptr);
  // 3. The tail's line d, and the label's present text of that number.
  double d[5];
  if (has_tail) std::copy(tail, tail + 5, d);
  else C_cal_lartdata(point1, point2, d);
  double present_pt[2] = {point2[0], point2[1]};
  int32_t present[14] = {};
  bool have_present = false;
  const int32_t saved_putsgt = KANJI.putsgt;
  if (leader_label(group)) {
    ELMPTR arw{}, art{}, t1{}, bd1{}, at2{}, t2{};
    C_cptxt_brkarw(arw_ptr, &arw, &art, &t1, &bd1, &at2, &t2);
    const ELMPTR t = sgt == 21 ? t2 : t1;
    if (!none(t)) {
      int32_t n = 0, r = 1;
      char buf[VGK_TEXT_MAX_BYTES + 2];
      C_cptxt_gettxt(present_pt, present, &n, buf, t, &r);
      have_present = r == 0;
      if (have_present) {
        KANJI.putsgt = NLS_code_asptxsgt(C_mgqry_getsgt(t));
        if (!none(art) && txt_parm[11] != present[11]) {
          int32_t trial[14];
          std::copy(txt_parm, txt_parm + 14, trial);
          double e[2];
          int32_t r2 = 1;
          C_leaderx(option, texts, point1, point2, trial, nchar, string, nchar1, strng1, e, &r2);
          if (r2 != 0 || !line_record(point1, e, d, false)) C_cal_lartdata(point1, point2, d);
        }
      }
    }
  }
  // 4. The tail end.
  const double theta = txt_parm[5] * kPi / 1800.0;
  const double u[2] = {std::cos(theta), std::sin(theta)};
  const double kept2[2] = {point2[0], point2[1]};
  const bool project_first = txt_parm[11] == 0 && have_present && present[5] == txt_parm[5];
  if (project_first) {
    const double s = (point2[0] - point1[0]) * u[0] + (point2[1] - point1[1]) * u[1];
    point2[0] = point1[0] + s * u[0], point2[1] = point1[1] + s * u[1];
  }
  const int32_t hpos_before = txt_parm[10];
  double e[2] = {}, raw[2] = {};
  int32_t lret = 1;
  C_leaderx(option, texts, point1, point2, txt_parm, nchar, string, nchar1, strng1, e, &lret);
  if (project_first) point2[0] = kept2[0], point2[1] = kept2[1];
  raw[0] = e[0], raw[1] = e[1];
  if (lret == 0) {
    if (txt_parm[11] == 3) {
      double p12[5];
      const bool line12 = line_record(point1, point2, p12, false);
      if (line12 && std::fabs(p12[0] * d[1] - p12[1] * d[0]) <= tol) {
        const double along = d[4] - param_of(d, present_pt);
        const double t = param_of(d, point2) + (txt_parm[10] != hpos_before ? -along : along);
        const double par[5] = {d[0], d[1], d[0] * point1[0] + d[1] * point1[1], 0, 0};
        point_at(par, t, e);
      } else if (line12) {
        const double len = std::fabs(d[4] - d[3]), l = dist(point1, point2);
        e[0] = point1[0] + (point2[0] - point1[0]) / l * len, e[1] = point1[1] + (point2[1] - point1[1]) / l * len;
      }
    } else if (txt_parm[11] == 0) {
      const double s = (e[0] - point1[0]) * u[0] + (e[1] - point1[1]) * u[1];
      e[0] = point1[0] + s * u[0], e[1] = point1[1] + s * u[1];
    }
  }
  KANJI.putsgt = saved_putsgt;
  // 5. A datum's text is centred.
  if (group == 9) txt_parm[10] = txt_parm[11] = 2;
  // 6. The tail itself.
  if (lret != 0) {
    if (has_tail) {
      int32_t r = 0;
      C_meers_delmem(arw_ptr, elmptr, &r);
      C_mgers_erasee(elmptr, &r);
    }
    return 0;
  }
  double rec[5];
  bool real = line_record(point1, e, rec, false);
  if (!real && txt_parm[11] == 3) real = line_record(point1, raw, rec, false);  // the unadjusted end
  if (!real && !has_tail) return 0;  // no tail of no length is added (as when a group is made)
  if (!real) (void)line_record(point1, e, rec, true, tail);
  if (has_tail) return write5(elmptr, rec) ? 0 : 100;
  return add_line(arw_ptr, sgt, 1, rec, nullptr) ? 0 : 100;
}

// ---- datum marks ----------------------------------------------------------------------------

void C_datum_savedtm(ELMPTR datum_ptr, save_datum* s) {
  std::memset(s, 0, sizeof *s);
  ELMPTR arw{}, art{}, txt{}, bd1{}, bd2{}, base{};
  (void)C_cptxt_brkdatum(datum_ptr, &arw, &art, &txt, &bd1, &bd2, &base);
  (void)read5(arw, s->stlarw_data);
  (void)read5(art, s->stlart_data);
  (void)read5(bd1, s->stlbd1_data);
  (void)read5(bd2, s->stlbd2_data);
  (void)read5(base, s->base_elmdt);
  s->putsgt = none(txt) ? -1 : C_mgqry_getsgt(txt);
  if (none(txt)) return;
  int32_t type[2] = {}, r = 1;
  double jgeo[64] = {};
  C_cptxt_brktxt(0, datum_ptr, type, jgeo, s->txtdta, &s->nchar, s->strng, &r);
  if (r != 0) s->nchar = 0;
  (void)text_point(txt, s->txtpt);
}

void C_datum_rsetdtm(ELMPTR datum_ptr, const save_datum* s) {
  ELMPTR arw{}, art{}, txt{}, bd1{}, bd2{}, base{};
  (void)C_cptxt_brkdatum(datum_ptr, &arw, &art, &txt, &bd1, &bd2, &base);
  const ELMPTR members[5] = {arw, art, bd1, bd2, base};
  const double* data[5] = {s->stlarw_data, s->stlart_data, s->stlbd1_data, s->stlbd2_data, s->base_elmdt};
  for (int k = 0; k < 5; ++k)
    if (!none(members[k])) (void)write5(members[k], data[k]);
  if (none(txt) || s->putsgt < 0) return;
  if (C_mgqry_getsgt(txt) != s->putsgt) C_mgrpl_chgsgt(txt, s->putsgt);
  if (s->nchar > 0) (void)put_text(txt, s->txtpt, s->txtdta, s->nchar, s->strng);
}

int32_t C_cptxt_moddtmln(int32_t iopt, ELMPTR datum_ptr, ELMPTR txtptr, const double* top_pt,
                         const double* bend_pt, double* text_pos) {
  const double tol = UNITS.toler;
  ELMPTR arw{}, art{}, txt{}, bd1{}, bd2{}, base{};
  (void)C_cptxt_brkdatum(datum_ptr, &arw, &art, &txt, &bd1, &bd2, &base);
  if (iopt != 1) txt = txtptr;
  double arrow[5];
  if (none(txt) || !read5(arw, arrow) || !text_point(txt, text_pos)) return 300;
  int32_t type[2] = {}, nchar = 0, r = 1, prm[14];
  double jgeo[64] = {};
  char buf[VGK_TEXT_MAX_BYTES + 2];
  C_cptxt_brktxt(1, datum_ptr, type, jgeo, prm, &nchar, buf, &r);
  if (r != 0) return 300;
  double rect[4], info[4];
  (void)SSR_ssr_GetNoteInfo(txt, rect, info);
  if (C_chk_rctinout(top_pt, rect) == 1) return 300;
  double tail[5] = {};
  const bool has_tail = read5(art, tail);
  // The arrow line meets no frame edge: only the tail is fitted.
  double c[2];
  SSR_ssr_LineXNoteBox(arw, txt, top_pt, c);
  if (dist(c, top_pt) < tol) {
    if (!has_tail) return 0;
    double p[2];
    SSR_ssr_LineXNoteBox(art, txt, bend_pt, p);
    if (dist(p, bend_pt) < tol) {
      double aim[5];
      if (line_record(bend_pt, text_pos, aim, false)) {
        (void)write5(art, aim);
        SSR_ssr_LineXNoteBox(art, txt, bend_pt, p);
      }
      if (dist(p, bend_pt) < tol) p[0] = text_pos[0], p[1] = text_pos[1];
    }
    double rec[5];
    (void)line_record(bend_pt, p, rec, true, tail);
    (void)write5(art, rec);
    return 0;
  }
  // The arrow line must run on from the base midpoint through the apex.
  const double lc = dist(top_pt, c), lb = dist(jgeo, top_pt);
  if (lb < tol) return 300;
  const double dot = ((c[0] - top_pt[0]) * (top_pt[0] - jgeo[0]) + (c[1] - top_pt[1]) * (top_pt[1] - jgeo[1])) / (lc * lb);
  if (std::fabs(dot - 1.0) > tol) return 300;
  double rec[5];
  if (!line_record(top_pt, c, rec, false)) return 300;
  const double centre[2] = {(rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2};
  // The axis the text moves in: trial cuts of the line shifted along its normal.
  bool in_y;
  if (std::fabs(rec[0]) < tol && std::fabs(std::fabs(rec[1]) - 1.0) <= tol) {
    in_y = true;
  } else if (std::fabs(rec[1]) < tol && std::fabs(std::fabs(rec[0]) - 1.0) <= tol) {
    in_y = false;
  } else {
    auto trial = [&](double shift, double* q) {
      double moved[5] = {rec[0], rec[1], rec[2] + shift, rec[3], rec[4]};
      (void)write5(arw, moved);
      SSR_ssr_LineXNoteBox(arw, txt, top_pt, q);
    };
    double q[2];
    (void)write5(arw, rec);
    trial(tol, q);
    const bool xm = std::fabs(q[0] - c[0]) > 0.0, ym = std::fabs(q[1] - c[1]) > 0.0;
    if (!xm) in_y = true;
    else if (!ym) in_y = false;
    else {
      trial(-tol, q);
      in_y = !(std::fabs(q[0] - c[0]) > 0.0);
    }
  }
  (void)write5(arw, rec);
  if (has_tail) {
    double zero[5];
    (void)line_record(c, c, zero, true, tail);
    (void)write5(art, zero);
  }
  if (in_y) text_pos[1] += c[1] - centre[1];
  else text_pos[0] += c[0] - centre[0];
  return 0;
}

// ---- modifying ------------------------------------------------------------------------------

namespace {

// What a modification works on: the group's members and its present text.
struct Target {
  ELMPTR e{};
  int32_t gt = 0, sgt = 0;
  ELMPTR text{}, geo[2]{};
  ELMPTR arw{}, art{}, bd1{}, at2{}, text2{};  // leader labels
  ELMPTR bd2{}, base{};                        // datum marks
};

// The text-line mark: its side lines from the first point to the text's
// first inner end and from the second inner end to the second point.
int32_t rebuild_text_line(Target& g, const double* jgeo, int32_t* prm, int32_t nc, const char* s, double* tp) {
  const double p1[2] = {jgeo[0], jgeo[1]}, p4[2] = {jgeo[2], jgeo[3]};
  tp[0] = jgeo[4], tp[1] = jgeo[5];
  if (tp[0] < std::min(p1[0], p4[0]) || tp[0] > std::max(p1[0], p4[0])) return 5;
  const double sizes[4] = {txtrec_get_float(prm, 0), txtrec_get_float(prm, 1), txtrec_get_float(prm, 2),
                           txtrec_get_float(prm, 3)};
  double p2[2], p3[2];
  int32_t r1 = 2, r2 = 2;
  C_cptxt_textln(p1, tp, p4, sizes, nc, s, p2, p3, &r1, &r2);
  if (r1 != 0 || r2 != 0) return 5;
  const double* from[2] = {p1, p3};
  const double* to[2] = {p2, p4};
  for (int k = 0; k < 2; ++k) {
    double rec[5];
    const double* keep = nullptr;
    double old[5];
    if (read5(g.geo[k], old)) keep = old;
    (void)line_record(from[k], to[k], rec, true, keep);
    if (keep) {
      if (!write5(g.geo[k], rec)) return 100;
    } else if (!add_line(g.e, 9 + k, 0, rec, &g.geo[k])) {
      return 100;
    }
  }
  double rad = C_func1_atanx(p4[1] - p1[1], p4[0] - p1[0]), deg = 0;
  int32_t ideg[3] = {};
  C_func1_angcvt(1, &rad, &deg, ideg);
  prm[5] = int32_t(deg * 10), prm[10] = 1;
  return 0;
}

// The datum mark from its layout: base, frame lines, arrow line and tail.
int32_t rebuild_datum(Target& g, double* jgeo, int32_t* prm, int32_t texts, int32_t nkept, const char* kept,
                      int32_t nc, const char* s, double* tp) {
  double base[5];
  const bool arc = jgeo[9] > 0;
  if (!none(g.base) && (C_mgqry_getgt(g.base) == 3) != arc) return 5;  // a base of the other kind
  if (arc) {
    const double* c = jgeo + 7;
    double a1 = 0, a2 = 0;
    C_func1_angfix(1, std::atan2(jgeo[6] - c[1], jgeo[5] - c[0]), std::atan2(jgeo[4] - c[1], jgeo[3] - c[0]), &a1,
                   &a2);
    if (a2 - a1 > kPi + UNITS.abstol) {
      std::swap(jgeo[3], jgeo[5]), std::swap(jgeo[4], jgeo[6]);
      // The exchanged angles normalised again: the short arc, start below end.
      C_func1_angfix(1, a2, a1, &a1, &a2);
    }
    base[0] = c[0], base[1] = c[1], base[2] = c[2], base[3] = a1, base[4] = a2;
  } else {
    const double b1[2] = {jgeo[3], jgeo[4]}, b2[2] = {jgeo[5], jgeo[6]};
    if (!line_record(b1, b2, base, false)) return 5;
  }
  double kept_tail[5];
  const bool had_tail = read5(g.art, kept_tail);
  if (!none(g.text)) {
    double p2[2] = {jgeo[16], jgeo[17]};
    if (C_modtxt_leader(jgeo + 14, p2, g.e, g.art, 11, prm, texts, nkept, kept, nc, s) != 0) return 100;
    ELMPTR arw{}, txt{}, bd1{}, bd2{}, b{};
    (void)C_cptxt_brkdatum(g.e, &arw, &g.art, &txt, &bd1, &bd2, &b);
  }
  const double apex[2] = {jgeo[12], jgeo[13]};
  double f1[5], f2[5];
  if (!line_record(apex, jgeo + 3, f1, false) || !line_record(apex, jgeo + 5, f2, false)) {
    if (had_tail) (void)write5(g.art, kept_tail);
    return 5;
  }
  double arrow[5], tail[5], old[5];
  (void)line_record(apex, jgeo + 14, arrow, true, read5(g.arw, old) ? old : nullptr);
  (void)line_record(jgeo + 14, jgeo + 10, tail, true, read5(g.art, old) ? old : nullptr);
  const ELMPTR members[5] = {g.arw, g.art, g.bd1, g.bd2, g.base};
  const double* data[5] = {arrow, tail, f1, f2, base};
  for (int k = 0; k < 5; ++k)
    if (!none(members[k]) && !write5(members[k], data[k])) return 100;
  tp[0] = jgeo[10], tp[1] = jgeo[11];
  return 0;
}

// Leader labels: the arrow line (and for 7 and 8 frame line 1), the text
// point, and the tails of the main and second texts.
int32_t rebuild_leader(Target& g, double* jgeo, int32_t* prm, int32_t texts, int32_t nkept, const char* kept,
                       int32_t nc, const char* s, double* tp, int32_t* prm2, double* tp2, int32_t n2, const char* s2) {
  const bool framed = g.sgt == 7 || g.sgt == 8;
  double arrow[5], frame[5];
  const double* end = framed ? jgeo + 6 : jgeo + 2;
  if (!line_record(jgeo, end, arrow, false)) return 5;
  if (framed && !line_record(jgeo + 6, jgeo + 2, frame, false)) return 5;
  if (!none(g.arw) && !write5(g.arw, arrow)) return 100;
  if (framed && !none(g.bd1) && !write5(g.bd1, frame)) return 100;
  if (g.sgt == 13) {
    const double* b = jgeo;
    const double* le = jgeo + 2;
    if (prm[11] == 3) {
      if ((jgeo[4] - le[0]) * (b[0] - le[0]) > 0) {
        jgeo[4] = 2 * le[0] - jgeo[4];
        prm[10] = le[0] - b[0] < 0 ? 4 : 0;
      }
    } else if ((jgeo[5] - le[1]) * (b[1] - le[1]) > 0) {
      jgeo[5] = 2 * le[1] - jgeo[5];
      prm[11] = le[1] - b[1] < 0 ? 4 : 0;
    }
  } else if (!none(g.text)) {
    double p2[2] = {jgeo[4], jgeo[5]};
    if (C_modtxt_leader(jgeo + 2, p2, g.e, g.art, 11, prm, texts, nkept, kept, nc, s) != 0) return 100;
    jgeo[4] = p2[0], jgeo[5] = p2[1];
    if ((g.sgt == 6 || g.sgt == 8) && !none(g.text2)) {
      double q2[2] = {jgeo[10], jgeo[11]};
      if (C_modtxt_leader(jgeo + 8, q2, g.e, g.at2, 21, prm2, 1, n2, s2, n2, s2) != 0) return 100;
      jgeo[10] = q2[0], jgeo[11] = q2[1];
      tp2[0] = jgeo[10], tp2[1] = jgeo[11];
    }
  }
  tp[0] = jgeo[4], tp[1] = jgeo[5];
  return 0;
}

}  // namespace

void C_cptxt_modtxt(int32_t iopt, ELMPTR elmptr, int32_t* type, double* jgeo, int32_t* txtdta, int32_t* nchar,
                    char* string, int32_t* iret) {
  // 1. Permission, the active model, the option.
  if (C_parts_modelm(elmptr) == 0 || C_mltmi_micrnt(MD.amno) != 0) {
    *iret = 8;
    return;
  }
  if (iopt < 0 || iopt > 4) {
    *iret = 1;
    return;
  }
  // 2. The members.
  Target g;
  g.e = elmptr;
  int32_t kind[2] = {}, numgeo = 0, sret = 1;
  C_cptxt_spttxt(elmptr, kind, &numgeo, g.geo, &g.text, &sret);
  if (sret != 0) {
    *iret = 3;
    return;
  }
  g.gt = kind[0], g.sgt = kind[1];
  if (type) type[0] = kind[0], type[1] = kind[1];
  const bool group = g.gt == ELM_COMPOUND;
  if (group && leader_label(g.sgt)) {
    C_cptxt_brkarw(elmptr, &g.arw, &g.art, &g.text, &g.bd1, &g.at2, &g.text2);
  } else if (group && g.sgt == 9) {
    ELMPTR t{};
    (void)C_cptxt_brkdatum(elmptr, &g.arw, &g.art, &t, &g.bd1, &g.bd2, &g.base);
  }
  // 3. The present text (every option needs one).
  if (none(g.text)) {
    *iret = 3;
    return;
  }
  double tp[2];
  int32_t present[14], npresent = 0, r = 1;
  static char kept[VGK_TEXT_MAX_BYTES + 2];
  C_cptxt_gettxt(tp, present, &npresent, kept, g.text, &r);
  if (r != 0) {
    *iret = 3;
    return;
  }
  // A variable text's kept string ends before its padding blanks.
  if (int32_t vt = 0; C_cptxt_getvtmax(g.text, &vt) == 0 && vt > 0 && vt < npresent) npresent -= vt;
  static save_datum saved;
  const bool datum = group && g.sgt == 9;
  if (datum) C_datum_savedtm(elmptr, &saved);
  int32_t prm[14];
  std::copy(iopt == 0 || iopt == 2 ? txtdta : present, (iopt == 0 || iopt == 2 ? txtdta : present) + 14, prm);
  const bool new_string = iopt == 0 || iopt == 3 || iopt == 4;
  static char put[VGK_TEXT_MAX_BYTES + 2];
  int32_t nput = 0;
  if (new_string) {
    nput = std::clamp(*nchar, 0, VGK_TEXT_MAX_BYTES);
    if (nput > 0) std::memcpy(put, string, size_t(nput));
    else put[0] = ' ', nput = 1;
  } else {
    nput = npresent;
    std::memcpy(put, kept, size_t(nput));
  }
  const int32_t texts = new_string ? 0 : 1;  // the tail is measured on the kept string
  auto fail = [&](int32_t code) {
    if (datum) C_datum_rsetdtm(elmptr, &saved);
    *iret = code;
  };
  // The second text of a leader label keeps its string and parameters.
  int32_t prm2[14] = {}, n2 = 0;
  double tp2[2] = {};
  static char s2[VGK_TEXT_MAX_BYTES + 2];
  if (!none(g.text2)) C_cptxt_gettxt(tp2, prm2, &n2, s2, g.text2, &r);
  // 4. The geometry.
  const bool rebuilt_on_change = group && (leader_label(g.sgt) || g.sgt == 4);
  if (iopt <= 1 || rebuilt_on_change) {
    int32_t rc = 0;
    if (!group) {
      tp[0] = jgeo[0], tp[1] = jgeo[1];
    } else if (g.sgt == 2 || g.sgt == 3) {
      const int32_t nv = g.sgt == 2 ? 3 : 2;
      if (!none(g.geo[0]) && C_mgrpl_replce(g.geo[0], nv, 0, jgeo) != 0) rc = 100;
      tp[0] = jgeo[0], tp[1] = jgeo[1];
    } else if (leader_label(g.sgt)) {
      rc = rebuild_leader(g, jgeo, prm, texts, npresent, kept, nput, put, tp, prm2, tp2, n2, s2);
    } else if (g.sgt == 4) {
      rc = rebuild_text_line(g, jgeo, prm, iopt == 1 ? npresent : nput, iopt == 1 ? kept : put, tp);
    } else if (datum) {
      rc = rebuild_datum(g, jgeo, prm, texts, npresent, kept, nput, put, tp);
    }
    if (rc != 0) return fail(rc);
  }
  // 5. A delta mark holds two characters.
  if (group && g.sgt == 3) nput = std::min(nput, (KANJI.putsgt != 0 && KANJI.putsgt != 3) ? 4 : 2);
  // 6. The text's subtype.
  if (iopt == 4) C_mgrpl_chgsgt(g.text, KANJI.putsgt);
  // 7. The text (and the second text), a datum's leader.
  if (const int32_t rc = put_text(g.text, tp, prm, nput, put); rc != 0) return fail(rc);
  if (!none(g.text2) && n2 > 0) {
    if (const int32_t rc = put_text(g.text2, tp2, prm2, n2, s2); rc != 0) return fail(rc);
  }
  if (datum) {
    // The apex and the arrow line's end as the members now hold them.
    int32_t k2[2], p2[14], n0 = 0, rb = 1;
    double now[64] = {};
    C_cptxt_brktxt(1, elmptr, k2, now, p2, &n0, s2, &rb);
    double pos[2];
    if (rb != 0 || C_cptxt_moddtmln(1, elmptr, g.text, now + 12, now + 14, pos) != 0) return fail(3);
    if (const int32_t rc = put_text(g.text, pos, prm, nput, put); rc != 0) return fail(rc);
  }
  // 8. A variable text's padding count.
  if (C_mgqry_getsgt(g.text) == 4 && nput % 4 != 0) (void)C_cptxt_putvtmax(g.text, 4 - nput % 4);
  *iret = 0;
}
