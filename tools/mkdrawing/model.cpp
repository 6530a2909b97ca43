// The drawings of mkdrawing built as model images with the element store:
// the sample drawing (three views of a plate: outlines, colours 1 to 8, width
// codes 1 to 12 and an explicit width, line styles with a break line, end
// conditions, circles and arcs, hidden-line pieces with own styles 3 and 9 and
// the model's style, a hidden element; a fourth view of splines, a
// line-spline and a multi-line; a fifth of area fills; a sixth of dittos,
// symbols and a part; a seventh of a part with hidden-line pieces; an
// eighth of symbols and three of surface-texture symbols, made with the
// kernel's symbol builders) and the generated bulk drawing of N lines and M
// arcs in one view, and the dimension drawings of one group each.
//
// Reads and writes the element store's global blocks (MD, MODEL, the word
// views) of the model being built; UNITS is not touched. Units are
// millimetres: the model header's units per inch is 25.4.
//
// Invariants:
//  1. Every element lies in the view it was stored for: MODEL.mcurv names the
//     owner before each store; a further view gets empty class chains, its
//     axis element (class 6), its view matrix (class 7), an entry in the view
//     list and a view cell.
//  2. A failing store ends the build; the model is closed and 0 returned.
#include "mkdrawing.h"

#include "dimension.h"
#include "drfprm.h"
#include "elmtypes.h"
#include "elmstore.h"
#include "entity_svc.h"
#include "geometry_blocks.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "cptxt.h"
#include "nls_strk_slot.h"
#include "parts.h"
#include "pdu.h"
#include "qdconvert.h"
#include "raster.h"
#include "symbols.h"
#include "syscode.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace mkdrawing {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kTypeLine = 2, kTypeArc = 3, kTypeSpline = 15, kTypeMultiLine = 21, kTypeAxis = 2000, kTypeView = 3005,
                  kTypeViewMatrix = 3006;
constexpr int32_t kViewBlockWords = 31;  // 2 + 29 payload words, as the model's first view
constexpr int32_t kPieceWords = 6;       // hidden piece of a line or arc
constexpr int32_t kRangePieceWords = 10; // hidden piece of a spline or multi-line
constexpr int32_t kOwnStyle = 10000;     // style code of a piece with its own hidden style

// Header attributes of one element.
struct Attr {
  int32_t colour = 7;
  int32_t pen = 0;    // width code: 1-12 pens, 100 explicit width
  int32_t style = 1;  // line style
  int32_t end1 = 0, end2 = 0;
  int32_t show = 1;
};

struct Piece {
  double s, e;   // parameters (lines) or angles (arcs)
  int32_t code;  // style code word
};

class Builder {
 public:
  explicit Builder(std::string* error) : error_(error) {}

  bool fail(const char* what) {
    if (error_ && error_->empty()) *error_ = what;
    ok_ = false;
    return false;
  }
  bool ok() const { return ok_; }

  int32_t data1(int32_t hp) const { return vgk_h4(hp + HW_DATA1); }
  bool put_payload(int32_t hp, int32_t n, int32_t v) { return vgk_d4_put(data1(hp) + 2 + n, v) != 0; }

  ELMPTR store(int32_t type, const double* d, int32_t nd, const Attr& a) {
    if (!ok_) return {};
    int32_t hd[8] = {type, 0, a.show, a.style, a.pen == 100 ? 0 : a.pen, a.colour, a.end1, a.end2};
    int32_t words[24];  // at most twelve doubles
    std::memcpy(words, d, size_t(nd) * sizeof(double));
    int32_t name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, 2 * nd, words, &name, &p, &err);
    if (err != 0 || p.hp == 0) {
      fail("an element could not be stored (model full or out of memory)");
      return {};
    }
    if (a.pen == 100) explicit_width(p);
    return p;
  }

  // Width code 100 with the explicit width kSampleExplicitWidth (end
  // condition 0): the element store's width change when it keeps width-table
  // entries, otherwise the model's width table (directory element 3120, one
  // entry {use count, width}) and the element's record 5002 {entry 1, end
  // condition 0} are written here in the layout the kernel reads.
  void explicit_width(ELMPTR p) {
    if (C_styl2_chgwdth(p, 100, kSampleExplicitWidth, 0) != 0) {
      fail("an explicit width could not be set");
      return;
    }
    int32_t lw = 0, idx = 0, endc = 0;
    double width = 0;
    if (C_mgqry_getwdth(p, &lw, &idx, &endc, &width) == 0 && lw == 100 && idx > 0) return;
    if (width_table_ == 0) {
      const int32_t header[8] = {3120, 0, 0, 0, 0, 0, 0, 0};
      ELMPTR t{};
      if (C_mgcrt_stodata(header, 2 + 3, &t) != 0) {
        fail("the width table could not be stored");
        return;
      }
      width_table_ = t.hp;
      if (vgk_d8_put(data1(t.hp) + 2 + 1, kSampleExplicitWidth) == 0 ||
          vgk_d4_put(data1(1) + 2 + VGK_DIR_WIDTHS, t.hp) == 0) {
        fail("the width table could not be written");
        return;
      }
    }
    const int32_t ref = 1;  // entry 1 in the low half, end condition 0 in the high half
    C_mgrpl_chghlw(p, 100);
    if (C_mgrpl_repadta(p, 1, 5002, 1, &ref) != 0 ||
        vgk_d4_put(data1(width_table_) + 2, vgk_payload(width_table_, 0) + 1) == 0)
      fail("an explicit width could not be set");
  }

  // A line from (x1, y1) to (x2, y2): unit normal (A, B) = (-dy, dx) / |d|,
  // distance C, parameters t = x B - y A, so the line runs from t1 to t2.
  ELMPTR line(double x1, double y1, double x2, double y2, const Attr& a) {
    double dx = x2 - x1, dy = y2 - y1;
    const double len = std::hypot(dx, dy);
    if (len <= 0) {
      fail("a line of no length");
      return {};
    }
    dx /= len;
    dy /= len;
    const double A = -dy, B = dx;
    const double d[5] = {A, B, A * x1 + B * y1, x1 * B - y1 * A, x2 * B - y2 * A};
    return store(kTypeLine, d, 5, a);
  }
  // Start parameter of a line stored by line() from (x1, y1) in direction
  // (dx, dy): pieces are given as distances from the start.
  static double param_at(double x1, double y1, double x2, double y2, double dist) {
    const double len = std::hypot(x2 - x1, y2 - y1);
    const double A = -(y2 - y1) / len, B = (x2 - x1) / len;
    return x1 * B - y1 * A + dist;
  }

  ELMPTR arc(double xc, double yc, double r, double a1, double a2, const Attr& a) {
    const double d[5] = {xc, yc, r, a1, a2};
    return store(kTypeArc, d, 5, a);
  }

  // An element of any payload length and sub type: the doubles d, then the
  // 32-bit words `tail`.
  ELMPTR store_long(int32_t type, int32_t sub, const std::vector<double>& d, const Attr& a,
                    std::initializer_list<int32_t> tail = {}) {
    if (!ok_) return {};
    int32_t hd[8] = {type, sub, a.show, a.style, a.pen, a.colour, a.end1, a.end2};
    std::vector<int32_t> words(2 * d.size());
    std::memcpy(words.data(), d.data(), d.size() * sizeof(double));
    words.insert(words.end(), tail);
    int32_t name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(words.size()), words.data(), &name, &p, &err);
    if (err != 0 || p.hp == 0) {
      fail("an element could not be stored (model full or out of memory)");
      return {};
    }
    return p;
  }

  // Hidden-line pieces of a spline-like element: records of 10 words
  // {_, code, start bay, u, end bay, u}.
  void range_pieces(ELMPTR e, const std::vector<double>& range, int32_t code) {
    if (!ok_) return;
    std::vector<int32_t> w(1 + kRangePieceWords, 0);
    w[0] = 1;
    w[2] = code;
    std::memcpy(&w[3], range.data(), 4 * sizeof(double));
    if (C_mgrpl_repadta(e, 1, QD_HD_PIECES, int32_t(w.size()), w.data()) != 0) fail("hidden-line pieces could not be stored");
  }

  // Hidden-line pieces (sub-block 5101) of a line or an arc.
  void pieces(ELMPTR e, std::initializer_list<Piece> list) {
    if (!ok_) return;
    std::vector<int32_t> w(1 + kPieceWords * list.size(), 0);
    w[0] = int32_t(list.size());
    size_t i = 0;
    for (const Piece& p : list) {
      int32_t* r = &w[1 + kPieceWords * i++];
      r[1] = p.code;
      std::memcpy(r + 2, &p.s, sizeof(double));
      std::memcpy(r + 4, &p.e, sizeof(double));
    }
    if (C_mgrpl_repadta(e, 1, QD_HD_PIECES, int32_t(w.size()), w.data()) != 0) fail("hidden-line pieces could not be stored");
  }

  // A further view with empty class chains, its own axis of the given scale,
  // its pair in the view list and its view cell; it becomes the current view.
  int32_t add_view(const char id[2], double scale) {
    if (!ok_) return 0;
    const int32_t header[8] = {kTypeView, 0, 1, 0, 0, 0, 0, 0};
    ELMPTR v{};
    if (C_mgcrt_stodata(header, kViewBlockWords, &v) != 0) return fail("a view could not be stored"), 0;
    for (int32_t k = 0; k < 24; ++k) put_payload(v.hp, k, v.hp);  // eight empty class chains
    ELMPTR list{};
    if (C_meqry_getmdlh(3002, &list) != 0) return fail("the model has no view list"), 0;
    const int32_t plen = vgk_d4(data1(list.hp)) - 2;
    int32_t at = 0;
    if (C_mgcrt_expdata(2, list, 2, plen, &at) != 0 || at == 0) return fail("the view list could not grow"), 0;
    const char idw[4] = {id[0], id[1], ' ', ' '};
    int32_t w = 0;
    std::memcpy(&w, idw, 4);
    if (vgk_d4_put(at + 2 + plen, w) == 0 || vgk_d4_put(at + 2 + plen + 1, v.hp) == 0)
      return fail("the view list could not be written"), 0;
    MODEL.mcurv = v.hp;
    MODEL.curaxp = 0;
    const double axis[5] = {0, 0, 1, 0, scale};
    Attr plain;
    plain.style = 0;
    plain.colour = 0;
    const ELMPTR ax = store(kTypeAxis, axis, 5, plain);
    if (!ok_) return 0;
    put_payload(v.hp, 24, ax.hp);
    MODEL.curaxp = ax.hp;
    // Its view matrix (class 7), the identity as in the model's first view.
    double matrix[12] = {};
    matrix[0] = matrix[5] = matrix[10] = 1.0;
    const ELMPTR mx = store(kTypeViewMatrix, matrix, 12, plain);
    if (!ok_) return 0;
    put_payload(v.hp, 25, mx.hp);
    avw_def_adminf cell{};
    // View links: every further view names the first; the first counts them.
    put_payload(v.hp, 26, 49);
    put_payload(v.hp, 27, 0);
    put_payload(49, 27, vgk_payload(49, 27) + 1);
    cell.ptr = v.hp;
    cell.axis_ptr = ax.hp;
    std::memcpy(cell.name, idw, 4);
    int32_t pos = 0;
    C_cel_adavinf(1, v.hp, &cell, &pos);
    return v.hp;
  }

  void use_view(int32_t hp) {
    MODEL.mcurv = hp;
    MODEL.curaxp = vgk_payload(hp, 24);
  }

 private:
  std::string* error_;
  bool ok_ = true;
  int32_t width_table_ = 0;  // header pointer of the width table written here
};

// A rectangle of four lines.
void rectangle(Builder& b, double x0, double y0, double x1, double y1, const Attr& a) {
  b.line(x0, y0, x1, y0, a);
  b.line(x1, y0, x1, y1, a);
  b.line(x1, y1, x0, y1, a);
  b.line(x0, y1, x0, y0, a);
}

// View "PV", plan of the plate (scale 1).
void sample_plan(Builder& b) {
  b.use_view(49);
  Attr outline{.colour = 1, .pen = 5, .style = 1};
  rectangle(b, 0, 0, 160, 100, outline);
  // Colours 1 to 8.
  for (int k = 0; k < 8; ++k) b.line(10 + 5 * k, 8, 10 + 5 * k, 28, Attr{.colour = k + 1, .pen = 2, .style = 1});
  // Width codes 1 to 12, and an explicit width of 0.5 mm (code 100).
  for (int k = 0; k < 12; ++k) b.line(95, 8 + 4 * k, 150, 8 + 4 * k, Attr{.colour = 7, .pen = k + 1, .style = 1});
  b.line(95, 58, 150, 58, Attr{.colour = 5, .pen = 100, .style = 1});
  // Line styles 0 to 7 (7 with its end conditions 5).
  for (int k = 0; k < 8; ++k) b.line(10, 36 + 5 * k, 80, 36 + 5 * k, Attr{.colour = 3, .pen = 2, .style = k});
  // A break line (style 8) of 70 mm: three zigzag marks.
  b.line(10, 80, 80, 80, Attr{.colour = 4, .pen = 3, .style = 8});
  // Holes and a slot end: two circles and two arcs.
  b.arc(20, 90, 4, 0, 2 * kPi, Attr{.colour = 2, .pen = 3, .style = 1});
  b.arc(40, 90, 4, 0, 2 * kPi, Attr{.colour = 2, .pen = 3, .style = 1});
  b.arc(140, 80, 10, 0, kPi / 2, Attr{.colour = 6, .pen = 3, .style = 1});
  b.arc(110, 80, 10, kPi / 2, kPi, Attr{.colour = 6, .pen = 3, .style = 1});
  // Hidden-line pieces on lines: own style 3, own style 9 (invisible), and
  // end conditions 2 (+6.35 mm at both ends of every stretch).
  const ELMPTR h3 = b.line(95, 66, 150, 66, Attr{.colour = 1, .pen = 3, .style = 1});
  b.pieces(h3, {{Builder::param_at(95, 66, 150, 66, 20), Builder::param_at(95, 66, 150, 66, 35), kOwnStyle + 3}});
  const ELMPTR h9 = b.line(95, 72, 150, 72, Attr{.colour = 1, .pen = 3, .style = 1});
  b.pieces(h9, {{Builder::param_at(95, 72, 150, 72, 20), Builder::param_at(95, 72, 150, 72, 35), kOwnStyle + 9}});
  const ELMPTR he = b.line(100, 92, 140, 92, Attr{.colour = 8, .pen = 2, .style = 1, .end1 = 2, .end2 = 2});
  b.pieces(he, {{Builder::param_at(100, 92, 140, 92, 15), Builder::param_at(100, 92, 140, 92, 25), kOwnStyle + 3}});
  // A hidden element: never imported.
  b.line(0, 0, 160, 100, Attr{.colour = 2, .pen = 1, .style = 1, .show = 0});
}

// View "FR", front of the plate (scale 1): holes seen as dashed lines,
// centre lines, a boss circle partly hidden by own style 3, a circle half
// invisible (own style 9).
void sample_front(Builder& b) {
  const int32_t v = b.add_view("FR", 1.0);
  if (v == 0) return;
  b.use_view(v);
  rectangle(b, 0, 0, 160, 20, Attr{.colour = 1, .pen = 5, .style = 1});
  for (double x : {16.0, 24.0, 36.0, 44.0}) b.line(x, 0, x, 20, Attr{.colour = 4, .pen = 2, .style = 3});
  for (double x : {20.0, 40.0}) b.line(x, -5, x, 25, Attr{.colour = 6, .pen = 1, .style = 5});
  const ELMPTR boss = b.arc(120, 10, 8, 0, 2 * kPi, Attr{.colour = 2, .pen = 3, .style = 1});
  b.pieces(boss, {{kPi / 2, kPi, kOwnStyle + 3}});
  const ELMPTR half = b.arc(80, 10, 6, 0, 2 * kPi, Attr{.colour = 2, .pen = 3, .style = 1});
  b.pieces(half, {{0, kPi, kOwnStyle + 9}});
}

// View "SD", side of the plate (scale 2): pieces without an own style take
// the model's hidden style 5; the explicit width doubles with the scale; the
// arcs get fewer points than at scale 1.
void sample_side(Builder& b) {
  const int32_t v = b.add_view("SD", 2.0);
  if (v == 0) return;
  b.use_view(v);
  rectangle(b, 0, 0, 100, 20, Attr{.colour = 1, .pen = 5, .style = 1});
  const ELMPTR ml = b.line(0, 10, 100, 10, Attr{.colour = 3, .pen = 2, .style = 1});
  b.pieces(ml, {{Builder::param_at(0, 10, 100, 10, 30), Builder::param_at(0, 10, 100, 10, 45), 0},
                {Builder::param_at(0, 10, 100, 10, 60), Builder::param_at(0, 10, 100, 10, 70), 0}});
  b.line(0, 25, 100, 25, Attr{.colour = 5, .pen = 100, .style = 1});
  b.arc(50, 20, 10, 0, kPi / 2, Attr{.colour = 6, .pen = 3, .style = 1});
  b.arc(50, 20, 10, kPi / 2, kPi, Attr{.colour = 6, .pen = 3, .style = 4});
}

// View "CV", curves (scale 1): a spline of three polynomial bays, the circle
// of radius 10 as an ellipse spline (whole, trimmed within two bays,
// trimmed across its seam, and an offset spline 2 inside it), a line-spline
// and a multi-line with a hidden piece of own style 3.
void sample_curves(Builder& b) {
  const int32_t v = b.add_view("CV", 1.0);
  if (v == 0) return;
  b.use_view(v);
  const double sp[4][2] = {{0, 60}, {20, 70}, {40, 60}, {60, 70}};
  std::vector<double> d = {1, 0, 3, 1};
  for (int k = 0; k < 3; ++k) d.insert(d.end(), {sp[k][0], sp[k][1], 20, 0, 1, 0, 1, 0, 20, 0});
  d.insert(d.end(), {sp[3][0], sp[3][1]});
  b.store_long(kTypeSpline, 0, d, Attr{.colour = 3, .pen = 3}, {0, 0});  // no offset splines
  // Quarter bays of the circle: end points, tangents of length 10 sqrt 2
  // and the ellipse weights.
  constexpr double kT = 14.142135623730951, kW = 1.1715728752538082, kWd = 0.6862915010152326;
  auto circle = [&](double xc, double yc, std::vector<double> range) {
    const double p[5][2] = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {10, 0}};
    for (int k = 0; k < 4; ++k) {
      const double t0[2] = {-p[k][1] / 10 * kT, p[k][0] / 10 * kT}, t1[2] = {-p[k + 1][1] / 10 * kT, p[k + 1][0] / 10 * kT};
      range.insert(range.end(), {xc + p[k][0], yc + p[k][1], t0[0], t0[1], kW, -kWd, kW, kWd, t1[0], t1[1]});
    }
    range.insert(range.end(), {xc + 10, yc});
    return b.store_long(kTypeSpline, 1, range, Attr{.colour = 2, .pen = 3}, {0, 0});
  };
  const ELMPTR whole = circle(100, 60, {1, 0, 4, 1});
  circle(130, 60, {1, 0.5, 2, 0.5});
  circle(160, 60, {3, 0.5, 1, 0.5});
  // Offset 2, then the parent's header pointer; registered on the parent.
  const ELMPTR os = b.store_long(kTypeSpline, 2, {1, 0, 4, 1, 2}, Attr{.colour = 6, .pen = 3}, {whole.hp});
  int32_t err = 0;
  if (b.ok()) C_merpl_addosp(os, &err);
  if (err != 0) b.fail("the offset spline could not be registered");
  const double chain[5][2] = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}};
  std::vector<double> ls = {1, 0, 4, 1}, ml = {5};
  for (const auto& q : chain) {
    ls.insert(ls.end(), {q[0], q[1] + 20});
    ml.insert(ml.end(), {q[0] + 40, q[1] + 20});
  }
  b.store_long(kTypeSpline, 3, ls, Attr{.colour = 4, .pen = 3});
  const ELMPTR m = b.store_long(kTypeMultiLine, 0, ml, Attr{.colour = 5, .pen = 3});
  b.range_pieces(m, {2, 0.5, 3, 0.25}, kOwnStyle + 3);
}

// View "HA", area fills (scale 1): a square of 10 mm filled solid (pattern
// 17: 50 lines 0.2 mm apart) and one hatched with pattern 1 (5 lines at 45
// degrees), their boundaries drawn as lines too. The pattern table holds the
// built-in blocks of both patterns, as a drafting program stores them.
void sample_fills(Builder& b) {
  const int32_t v = b.add_view("HA", 1.0);
  if (v == 0 || !b.ok()) return;
  b.use_view(v);
  for (int32_t n : {17, 1}) {
    int32_t block[ARF_MAX_BUILTIN_WORDS];
    const int32_t len = C_arf_mkspblk(n, block);
    ELMPTR pat{};
    int32_t ier = 0;
    if (C_arfl_ptstelm(3111, block, len, &pat) != 0) return void(b.fail("the pattern block could not be stored"));
    C_merpl_stptrn(n, pat, &ier);
    if (ier != 0) return void(b.fail("the pattern table could not be written"));
  }
  const Attr edge{.colour = 3, .pen = 2, .style = 1};
  for (auto [x0, patno] : {std::pair{0.0, 17}, std::pair{20.0, 1}}) {
    const ELMPTR edges[4] = {b.line(x0, 0, x0 + 10, 0, edge), b.line(x0 + 10, 0, x0 + 10, 10, edge),
                             b.line(x0 + 10, 10, x0, 10, edge), b.line(x0, 10, x0, 0, edge)};
    const int32_t dir[4] = {0, 0, 0, 0};
    ELMPTR f{};
    if (!b.ok() || C_arf_makpat(4, 1, edges, dir, &f) != 0 || C_arf_chgpatno(patno, 0.0, f) != 0)
      return void(b.fail("an area fill could not be stored"));
  }
}

// An empty owner of `words` block words (empty class chains) entered in the
// counted list of type `list_type` of the model directory (payload word 0
// the count, then one word per entry, grown by a word when no slot is free;
// 0: no list): a detail (3007) in the detail list, a part holder (3410) in
// the parts list, a symbol definition group (3099, named by the symbol list
// instead). The elements stored while it is MODEL.mcurd belong to it.
ELMPTR owner(Builder& b, int32_t type, int32_t sub, int32_t words, int32_t list_type) {
  if (!b.ok()) return {};
  const int32_t header[8] = {type, sub, 0, 0, 0, 0, 0, 0};
  ELMPTR d{}, list{};
  if (C_mgcrt_stodata(header, words, &d) != 0) return b.fail("an owner could not be stored"), ELMPTR{};
  for (int32_t k = 0; k < 24; ++k) b.put_payload(d.hp, k, d.hp);
  if (list_type == 0) return d;
  if (C_meqry_getmdlh(list_type, &list) != 0) return b.fail("the model has no list for an owner"), ELMPTR{};
  const int32_t slots = C_mgqry_getdleng(list) - 1;
  const int32_t n = vgk_payload(list.hp, 0) + 1;
  int32_t at = 0;
  if (n > slots && C_mgcrt_expdata(2, list, 1, slots + 1, &at) != 0) return b.fail("a list could not grow"), ELMPTR{};
  if (!b.put_payload(list.hp, n, d.hp) || !b.put_payload(list.hp, 0, n)) b.fail("a list could not be written");
  return d;
}
ELMPTR detail(Builder& b) { return owner(b, ELM_DETAIL, 0, 30, ELM_DETAIL_LIST); }

// An instance (ditto, symbol or part) at (x, y), turned to `angle`, scaled,
// mirrored about its own x-axis when `mirror` is 1, of detail, symbol or
// holder `ref`; line style 0. Uses are counted as the system keeps them: a
// detail counts its dittos (payload word 26), a symbol-list entry its symbol
// instances of sub type 0 and 1 (word 3 of the entry); the data compaction
// drops an entry whose count is 0 and cuts its instances off from it.
ELMPTR instance(Builder& b, int32_t type, int32_t sub, double x, double y, double angle, double scale, int32_t mirror,
                int32_t ref, int32_t colour) {
  const double c = std::fabs(std::cos(angle)) < 1e-12 ? 0.0 : std::cos(angle);
  const double s = std::fabs(std::sin(angle)) < 1e-12 ? 0.0 : std::sin(angle);
  const ELMPTR e = b.store_long(type, sub, {x, y, c, s, scale}, Attr{.colour = colour, .style = 0}, {mirror, ref});
  if (!b.ok()) return e;
  if (type == ELM_DITTO && !b.put_payload(ref, 26, vgk_payload(ref, 26) + 1))
    b.fail("a detail's ditto count could not be written");
  ELMPTR list{};
  if (type == ELM_SYMBOL && (sub == 0 || sub == 1)) {
    const int32_t w = 4 * (ref - 1) + 3;
    if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list) != 0 || ref < 1 || w >= C_mgqry_getdleng(list) ||
        !b.put_payload(list.hp, w, vgk_payload(list.hp, w) + 1))
      b.fail("a symbol's use count could not be written");
  }
  return e;
}

// Symbol `n`: a symbol definition group (3099) entered as the first word of
// entry n of the model's symbol list (four words an entry).
ELMPTR symbol_group(Builder& b, int32_t n) {
  const ELMPTR g = owner(b, ELM_PART_ELEMENT, 0, 28, 0);
  if (!b.ok()) return {};
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list) != 0) return b.fail("the model has no symbol list"), ELMPTR{};
  const int32_t plen = C_mgqry_getdleng(list);
  int32_t at = 0;
  if (plen < 4 * n && C_mgcrt_expdata(2, list, 4 * n - plen, plen, &at) != 0)
    return b.fail("the symbol list could not grow"), ELMPTR{};
  bool ok = true;
  for (int32_t k = plen; k < 4 * n; ++k) ok = ok && b.put_payload(list.hp, k, 0);
  if (!ok || !b.put_payload(list.hp, 4 * (n - 1), g.hp)) b.fail("the symbol list could not be written");
  return g;
}

// A part of kind `kind` at the origin: its holder (3410, in the parts list)
// with its own axis, whose members `fill` stores at their places in the
// model; the part element names the holder and the holder the part.
template <class Fill>
void part(Builder& b, int32_t kind, Fill fill) {
  const int32_t view = MODEL.mcurd;
  const ELMPTR holder = owner(b, ELM_PART_HOLDER, kind, 33, ELM_PARTS_LIST);
  if (!b.ok()) return;
  MODEL.mcurd = holder.hp;
  const double axis[5] = {0, 0, 1, 0, 1};
  const ELMPTR ax = b.store(kTypeAxis, axis, 5, Attr{.colour = 0, .style = 0});
  fill();
  MODEL.mcurd = view;
  const ELMPTR p = instance(b, ELM_PART, kind, 0, 0, 0, 1, 0, holder.hp, 0);
  if (b.ok() && (!b.put_payload(holder.hp, 29, ax.hp) || !b.put_payload(holder.hp, 30, p.hp)))
    b.fail("a part holder could not be written");
}

// View "IN", instances (scale 1). Detail "angle" holds lines (0, 0)-(10, 0)
// in colour 5 and (10, 0)-(10, 5) in colour 6, a circle of radius 2 at
// (5, 2.5) in colour 2 and a spline of two straight bays from (0, 5) to
// (10, 5) in colour 3 with its angle data (record 5300, angles 0) and bay
// scales (5302, both 5); detail "frame" holds line (0, 0)-(20, 0) in colour 3
// and a ditto of "angle" at (5, 0) turned a quarter, colour 0 (nested);
// symbol 1 holds lines (0, 1)-(4, 1) and (0, 1)-(0, 3) in colour 1. The
// view holds: "angle" plain at (10, 10), turned a quarter and doubled in
// colour 4 at (60, 10), mirrored at (10, 40); "frame" at (100, 10) in
// colour 0 (the copies keep their colours) and at (100, 40) in colour 4 (all
// copies in colour 4); symbol 1 at (10, 70) scale 2, and mirrored at (40,
// 70) scale 2; a part (kind 10) of the rectangle (120, 60)-(150, 80) in
// colour 8, whose members keep their places; and the lines (0, 0)-(160, 0)
// before and (0, 100)-(160, 100) after them.
void sample_instances(Builder& b) {
  const int32_t v = b.add_view("IN", 1.0);
  if (v == 0 || !b.ok()) return;
  b.use_view(v);
  constexpr double kQuarter = kPi / 2;
  const ELMPTR angle = detail(b);
  MODEL.mcurd = angle.hp;
  b.line(0, 0, 10, 0, Attr{.colour = 5, .pen = 2});
  b.line(10, 0, 10, 5, Attr{.colour = 6, .pen = 2});
  b.arc(5, 2.5, 2, 0, 2 * kPi, Attr{.colour = 2, .pen = 2});
  {  // a spline of two bays from (0, 5) to (10, 5) with its fitting data
    std::vector<double> d = {1, 0, 2, 1};
    for (int k = 0; k < 2; ++k) d.insert(d.end(), {5.0 * k, 5, 5, 0, 1, 0, 1, 0, 5, 0});
    d.insert(d.end(), {10, 5});
    const ELMPTR sp = b.store_long(kTypeSpline, 0, d, Attr{.colour = 3, .pen = 2}, {0, 0});
    const double angles[7] = {0, 0, 0, 0, 0, 0, 0}, scales[2] = {5, 5};
    if (b.ok() && (C_spflg_flgrpl(sp, 5300, 3, angles) != 1 ||
                   C_mgrpl_repadta(sp, 1, 5302, 4, reinterpret_cast<const int32_t*>(scales)) != 0))
      b.fail("a spline's angle data could not be written");
  }
  const ELMPTR frame = detail(b);
  MODEL.mcurd = frame.hp;
  b.line(0, 0, 20, 0, Attr{.colour = 3, .pen = 2});
  instance(b, ELM_DITTO, 0, 5, 0, kQuarter, 1, 0, angle.hp, 0);
  const ELMPTR mark = symbol_group(b, 1);
  MODEL.mcurd = mark.hp;
  b.line(0, 1, 4, 1, Attr{.colour = 1, .pen = 2});
  b.line(0, 1, 0, 3, Attr{.colour = 1, .pen = 2});
  MODEL.mcurd = 0;
  b.line(0, 0, 160, 0, Attr{.colour = 7, .pen = 1});
  instance(b, ELM_DITTO, 0, 10, 10, 0, 1, 0, angle.hp, 0);
  instance(b, ELM_DITTO, 0, 60, 10, kQuarter, 2, 0, angle.hp, 4);
  instance(b, ELM_DITTO, 0, 10, 40, 0, 1, 1, angle.hp, 0);
  instance(b, ELM_DITTO, 0, 100, 10, 0, 1, 0, frame.hp, 0);
  instance(b, ELM_DITTO, 0, 100, 40, 0, 1, 0, frame.hp, 4);
  instance(b, ELM_SYMBOL, 0, 10, 70, 0, 2, 0, 1, 0);
  instance(b, ELM_SYMBOL, 0, 40, 70, 0, 2, 1, 1, 0);
  part(b, 10, [&] { rectangle(b, 120, 60, 150, 80, Attr{.colour = 8, .pen = 2}); });
  b.line(0, 100, 160, 100, Attr{.colour = 7, .pen = 1});
}

// View "HP", a part with hidden-line pieces (scale 1): its holder (kind 10)
// holds a line (0, 0)-(10, 0) hidden from 4 to 6 in own style 2, the line
// (0, -10)-(10, -10) hidden there in own style 9 (invisible), the multi-line
// (0, 0), (10, 0), (10, 10), (20, 10), (20, 20) hidden from (2, 0.5) to
// (3, 0.5) in own style 2, and a spline of three bays along y = 40 with an
// offset spline 2 beside it, the spline hidden over its second bay (own
// style 2), the offset spline from (1, 0.5) to (2, 0) (own style 4). The
// import breaks the part up into one copy per stretch.
void sample_hidden_part(Builder& b) {
  const int32_t v = b.add_view("HP", 1.0);
  if (v == 0 || !b.ok()) return;
  b.use_view(v);
  // One stretch through the kernel's hidden-line store, which also sets
  // status bit 21 (the stretches are in force): `words` after the count.
  auto stretch = [&](ELMPTR e, std::vector<int32_t> words) {
    std::vector<double> buf((words.size() + 1) / 2);
    std::memcpy(buf.data(), words.data(), words.size() * sizeof(int32_t));
    if (b.ok() && C_parts_sethdinf(e, 1, buf.data()) != 0) b.fail("hidden-line stretches could not be stored");
  };
  auto piece = [&](ELMPTR e, double s, double t, int32_t code) {
    std::vector<int32_t> w(kPieceWords, 0);
    w[1] = code;
    std::memcpy(&w[2], &s, sizeof s);
    std::memcpy(&w[4], &t, sizeof t);
    stretch(e, w);
  };
  auto range = [&](ELMPTR e, std::vector<double> r, int32_t code) {
    std::vector<int32_t> w(kRangePieceWords, 0);
    w[1] = code;
    std::memcpy(&w[2], r.data(), 4 * sizeof(double));
    stretch(e, w);
  };
  part(b, 10, [&] {
    const int32_t modelm = C_parts_gtmodelm();
    C_parts_stmodelm(1);  // the elements of a part holder may be changed
    const Attr a{.colour = 3, .pen = 3, .style = 1};
    const ELMPTR l2 = b.line(0, 0, 10, 0, a);
    piece(l2, 4, 6, kOwnStyle + 2);
    const ELMPTR l9 = b.line(0, -10, 10, -10, a);
    piece(l9, 4, 6, kOwnStyle + 9);
    const ELMPTR ml = b.store_long(kTypeMultiLine, 0, {5, 0, 0, 10, 0, 10, 10, 20, 10, 20, 20}, a);
    range(ml, {2, 0.5, 3, 0.5}, kOwnStyle + 2);
    std::vector<double> d = {1, 0, 3, 1};
    for (int k = 0; k < 3; ++k) d.insert(d.end(), {10.0 * k, 40, 10, 0, 1, 0, 1, 0, 10, 0});
    d.insert(d.end(), {30, 40});
    const ELMPTR sp = b.store_long(kTypeSpline, 0, d, Attr{.colour = 4, .pen = 3, .style = 1}, {0, 0});
    range(sp, {2, 0, 2, 1}, kOwnStyle + 2);
    const ELMPTR os = b.store_long(kTypeSpline, 2, {1, 0, 3, 1, 2}, Attr{.colour = 6, .pen = 3, .style = 1}, {sp.hp});
    range(os, {1, 0.5, 2, 0}, kOwnStyle + 4);
    int32_t err = 0;
    if (b.ok()) C_merpl_addosp(os, &err);
    if (err != 0) b.fail("the offset spline could not be registered");
    C_parts_stmodelm(modelm);
  });
}

// A text parameter record: height, width, spacing and line spacing as
// floats, the settings 0.
std::vector<int32_t> text_record(float h, float w, float hs, float vs) {
  std::vector<int32_t> t(14, 0);
  std::memcpy(&t[0], &h, 4), std::memcpy(&t[1], &w, 4), std::memcpy(&t[2], &hs, 4), std::memcpy(&t[3], &vs, 4);
  return t;
}

// An arrow line (sub type 7) from the feature at `from` towards `to`,
// added to label group `set` with the arrow kind of the symbol settings.
void add_arrow(Builder& b, ELMPTR set, double fx, double fy, double tx, double ty) {
  const ELMPTR a = b.line(fx, fy, tx, ty, Attr{});
  if (!b.ok()) return;
  C_mgrpl_chgsgt(a, 7);
  ELMPTR one = a;
  int32_t err = 1;
  C_merpl_addmem(set, 1, 1 << 20, &one, &err);
  const ELMPTR pair[2] = {a, ELMPTR{0, 0}};
  if (err != 0 || C_fksy2_arwend(1, pair) != 0) b.fail("an arrow could not be added");
}

// View "SY" (scale 1): a balloon and a symbol mark with arrows re-aimed at
// them, two datum symbols on the x axis picked at (10, 0) with the letter
// above and below, one on a circle of radius 10 about (80, 30) picked
// outside, and a datum target of radius 6 about (120, 20) with two texts.
// Views "S1", "S2", "S3": a surface-texture symbol at (0, 0) along (0, 1)
// with legs 3 and 6 of shape 1 (with an extension of 2), 2 and 3, texts in
// several slots. All made with the symbol builders of the kernel, in
// millimetres; saved as a Japanese system saves them.
void sample_symbols(Builder& b) {
  const int32_t v = b.add_view("SY", 1.0);
  if (v == 0 || !b.ok()) return;
  b.use_view(v);
  const UNITS_BLOCK saved_units = UNITS;
  UNITS.upi = 25.4, UNITS.toler = 0.001, UNITS.abstol = 5e-05;
  const int32_t saved_lang = SYS_code_get_nlslang();
  (void)SYS_code_set_nlslang(932);
  // Balloon and mark numbers and datum letters centred on their points.
  std::vector<int32_t> prm = text_record(3.5f, 2.5f, 1.0f, 2.0f);
  prm[10] = prm[11] = 2;
  char one[2] = "1", two[2] = "2";
  auto group = [&](int32_t sgt, double* jgeo, char* text) {
    const int32_t type[2] = {3018, sgt};
    ELMPTR g{};
    int32_t iret = 1;
    C_cptxt_maktxt(0, type, jgeo, const_cast<int32_t*>(prm.data()), 1, text, &g, &iret);
    if (iret != 0) b.fail("a label group could not be made");
    return g;
  };
  double balloon_geo[6] = {40, 60, 5, 0, 0, 0};
  const ELMPTR balloon = group(2, balloon_geo, one);
  add_arrow(b, balloon, 25, 45, 40, 60);
  add_arrow(b, balloon, 60, 50, 40, 60);
  if (b.ok() && C_fksy2_arwajust(balloon) != 0) b.fail("the balloon's arrows could not be aimed");
  double mark_geo[6] = {90, 70, 0, 0, 1.2, 0};
  const ELMPTR mark = group(3, mark_geo, two);
  add_arrow(b, mark, 110, 55, 90, 70);
  if (b.ok() && C_fksy2_arwajust(mark) != 0) b.fail("the mark's arrow could not be aimed");

  const Attr plain{.colour = 7, .pen = 2, .style = 1};
  const ELMPTR axis = b.line(-20, 0, 60, 0, plain);
  const ELMPTR circle = b.arc(80, 30, 10, 0, 2 * kPi, plain);
  if (!b.ok()) return;
  SYJIS.dtmtri = 4;
  struct Datum {
    ELMPTR base;
    double pick[2], letter[2];
    const char* text;
  };
  for (const Datum& d : {Datum{axis, {10, 0}, {20, 10}, "A"}, Datum{axis, {10, 0}, {20, -10}, "B"},
                         Datum{circle, {80, 45}, {90, 50}, "C"}}) {
    ELMPTR datum{};
    if (C_fksy2_mkdatum1(d.base, d.pick, 0, &datum) != 0 ||
        C_fksy2_mkdatum2(1, datum, d.letter, d.text, 1, prm.data(), 0, 0, ELMPTR{0, 0}) != 0)
      return void(b.fail("a datum symbol could not be made"));
  }
  ELMPTR target{};
  const double centre[2] = {120, 20};
  if (C_fksy2_mkdtmtg1(centre, 6, &target) != 0 || C_fksy2_mkdtmtg2(1, target, "A1", 2, prm.data(), 0, 0) != 0 ||
      C_fksy2_mkdtmtg2(2, target, "6", 1, prm.data(), 0, 0) != 0)
    return void(b.fail("the datum target could not be made"));

  const std::vector<int32_t> small = text_record(2.5f, 1.8f, 0.5f, 1.0f);
  struct Surface {
    const char id[3];
    int32_t shape;
    double sfcldr;
    std::vector<std::pair<int32_t, const char*>> slots;
  };
  const Surface surfaces[3] = {{"S1", 1, 2, {{0, "Ra"}, {2, "6.3"}}},
                               {"S2", 2, 0, {{0, "Rz"}, {4, "M"}}},
                               {"S3", 3, 0, {{0, "G"}, {5, "0.8"}, {7, "X"}}}};
  for (const Surface& s : surfaces) {
    const int32_t sv = b.add_view(s.id, 1.0);
    if (sv == 0 || !b.ok()) return;
    b.use_view(sv);
    static sym_surf_data data;
    data = sym_surf_data{};
    data.sfcsht = 3, data.sfclng = 6, data.sfcldr = s.sfcldr, data.sfcshp = s.shape;
    for (const auto& [slot, text] : s.slots) (void)C_fksy2_srftxtdt(slot, text, small.data(), &data);
    const double p0[2] = {0, 0};
    double up[2] = {0, 1};
    ELMPTR made{};
    if (C_fksy2_mksurfx(p0, up, &data, &made) != 0) return void(b.fail("a surface-texture symbol could not be made"));
  }
  if (NLS_code_cnvmain(1, MD.amno) != 0) b.fail("the symbol texts could not be converted for saving");
  (void)SYS_code_set_nlslang(saved_lang);
  UNITS = saved_units;
}

// A text element (1000): the note parameters (height 3.5 at (x, y), width
// 3.0, spacing 1.0 and 5.0), then the text.
ELMPTR text(Builder& b, int32_t sgt, int32_t end1, double x, double y, const unsigned char* bytes, size_t n) {
  std::vector<int32_t> w(16 + (n + 3) / 4, 0x20202020);
  const double params[9] = {3.5, 0, x, y, 3.0, 0, 1.0, 5.0, 0};
  const int offsets[9] = {0, -1, 12, 20, 28, -1, 40, 48, 56};  // byte offsets of the doubles
  w[2] = 0;
  w[9] = 0;
  for (int k = 0; k < 9; ++k)
    if (offsets[k] >= 0) std::memcpy(reinterpret_cast<char*>(w.data()) + offsets[k], &params[k], sizeof(double));
  std::memcpy(w.data() + 16, bytes, n);
  if (!b.ok()) return {};
  int32_t hd[8] = {1000, sgt, 1, 0, 0, 7, end1, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  if (err != 0) b.fail("a text could not be stored");
  return p;
}

// A note: text at (x, y) with height h, width w, spacing s, the packed
// parameter word (angle in tenths of a degree, justification, positions)
// and slant; colour and line style of the element.
struct NoteArgs {
  int32_t sgt = 10, end1 = 0;
  double x = 0, y = 0, h = 5.0, w = 3.5, s = 1.5, vs = 2.5;
  int32_t angle = 0, just = 0, posh = 0, posv = 0, slant = 0;
  int32_t colour = 7, style = 0;  // texts carry no line style
};
// Single-byte characters as the two-byte units 0x00 c of the language forms.
std::string units(const std::string& ascii) {
  std::string u;
  for (char c : ascii) u.push_back('\0'), u.push_back(c);
  return u;
}

ELMPTR note(Builder& b, const NoteArgs& a, const std::string& text) {
  std::vector<int32_t> w(16 + (text.size() + 3) / 4, 0x20202020);
  auto put = [&](int byte, double v) { std::memcpy(reinterpret_cast<char*>(w.data()) + byte, &v, 8); };
  put(0, a.h), put(12, a.x), put(20, a.y), put(28, a.w), put(40, a.s), put(48, a.vs), put(56, 0.0);
  const uint32_t hw = uint32_t(a.just) << 8 | uint32_t(a.posh) << 4 | uint32_t(a.posv);
  w[2] = int32_t(hw << 16 | (uint32_t(a.angle) & 0xFFFF));
  w[9] = int32_t(uint32_t(a.slant) & 0xFFFF);
  std::memcpy(w.data() + 16, text.data(), text.size());
  if (!b.ok()) return {};
  int32_t hd[8] = {1000, a.sgt, 1, a.style, 0, a.colour, a.end1, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  if (err != 0) b.fail("a note could not be stored");
  return p;
}

// Makes `set` own `members` (payload count and pointers, the members' set blocks).
void own_members(Builder& b, ELMPTR set, const std::vector<int32_t>& members) {
  if (!b.ok()) return;
  const int32_t a = vgk_h4(set.hp + HW_DATA1);
  bool ok = vgk_d4_put(a + 2, int32_t(members.size())) != 0;
  for (size_t k = 0; k < members.size(); ++k) ok = ok && vgk_d4_put(a + 3 + int32_t(k), members[k]) != 0;
  for (int32_t m : members) {
    int32_t dp = 0;
    ok = ok && C_mgcrt_expdata(3, ELMPTR{set.mno, m}, 2, 0, &dp) == 0 && vgk_d4_put(dp + 2, 1) != 0 &&
         vgk_d4_put(dp + 3, set.hp) != 0;
  }
  if (!ok) b.fail("a dimension's members could not be stored");
}

// A linear dimension (3015 of kind 1, colour 5) put together by hand from
// `members`: its set data holds the value and no tilt.
void hand_dimension(Builder& b, double value, const std::vector<ELMPTR>& members) {
  if (!b.ok()) return;
  std::vector<ELMPTR> m = members;
  const double data[2] = {value, 0.0};
  int32_t name = 0, err = -1;
  ELMPTR dim{};
  C_mecrt_makset(ELM_DIMENSION, 1, int32_t(m.size()) + 1, &name, &dim, &err);
  if (err == 0) C_merpl_addmem(dim, int32_t(m.size()), 0, m.data(), &err);
  if (err == 0) C_merpl_putsdt(dim, 2, 0, data, &err);
  if (err == 0) C_mgrpl_chghcolr(dim, 5);
  if (err != 0) b.fail("the dimension could not be stored");
}

// Units of a common-code text in the native code of language `lang`.
std::vector<unsigned char> native(const unsigned char* ccs, size_t n, int32_t lang) {
  std::vector<unsigned char> out(ccs, ccs + n);
  (void)NLS_code_cvtall(lang, reinterpret_cast<const char*>(out.data()), -lang, reinterpret_cast<char*>(out.data()),
                        int32_t(n));
  return out;
}

// The text drawing of a system of language `lang` (1 to 5): its own texts in
// its native code and subtypes, the others in the common code with their
// language in end condition 1, then the old forms; saved as that system
// saves them.
void texts(Builder& b, int32_t lang, bool short_text) {
  b.use_view(49);
  const int32_t saved = SYS_code_get_nlslang();
  (void)SYS_code_set_nlslang(kLanguageCodePage[lang]);
  struct Form {
    const unsigned char* bytes;
    size_t n;
    int32_t common, native;
  } forms[3] = {{kTextSingle, sizeof kTextSingle, 12, 0},
                {kTextDouble, sizeof kTextDouble, 13, 1},
                {kTextMixed, sizeof kTextMixed, 22, 2}};
  static const int32_t japanese[3] = {10, 11, 20}, other[3] = {14, 15, 24};
  for (int32_t k = 1; k <= 5; ++k)
    for (int f = 0; f < 3; ++f) {
      const Form& form = forms[f];
      if (k == lang) {
        const std::vector<unsigned char> own = native(form.bytes, form.n, lang);
        text(b, lang == 1 ? japanese[f] : other[f], 0, kTextColumn * k, kTextRow * f, own.data(), own.size());
      } else {
        text(b, form.common, k, kTextColumn * k, kTextRow * f, form.bytes, form.n);
      }
    }
  // The old forms, subtypes 0 and 3, with characters both hold in every
  // language (ASCII).
  static const unsigned char old_single[4] = {'O', 'L', 'D', '0'};
  static const unsigned char old_three[4] = {'O', 'L', 'D', '3'};
  text(b, 0, 0, 0, 0, old_single, sizeof old_single);
  text(b, 3, 0, 0, kTextRow, old_three, sizeof old_three);
  // Only on request (Options::short_text), texts damaged on purpose that the
  // load must leave as they are: a text element of 10 data words (no room
  // for its parameters) and an attribute whose length (40 two-byte
  // characters) exceeds its data. The integrity test reports both.
  if (b.ok() && short_text) {
    int32_t hd[8] = {1000, lang == 1 ? 11 : 15, 1, 0, 0, 7, 0, 0}, name = 0, err = -1;
    int32_t w[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x60826082};
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, 10, w, &name, &p, &err);
    int32_t ha[8] = {3008, 0, 1, 0, 0, 0, 0, 0};
    int32_t a[4] = {int32_t(uint32_t(lang == 1 ? 11 : 15) << 16 | 1), 40, 0x60826082, 0x60826082};
    if (err == 0) C_mgcrt_stoelm_l(ha, 4, a, &name, &p, &err);
    if (err != 0) b.fail("a damaged text could not be stored");
  }
  if (b.ok() && NLS_code_cnvmain(1, MD.amno) != 0) b.fail("the texts could not be converted for saving");
  (void)SYS_code_set_nlslang(saved);
}

void notes_dimension(Builder& b);

// The notes drawing: view "PV" and view "NT", notes (scale 1), as a
// Japanese system saves them: plain,
// turned, centred, two-line right-justified, fitted, slanted, stacked,
// boxed, overlined and marked notes, a Japanese note and common-code notes
// of languages 2 to 5, and a linear dimension made by the builders.
void sample_notes(Builder& b) {
  const int32_t v = b.add_view("NT", 1.0);
  if (v == 0) return;
  b.use_view(v);
  const int32_t saved = SYS_code_get_nlslang();
  (void)SYS_code_set_nlslang(932);
  note(b, {.x = 10, .y = 10, .colour = 2}, units("ABC 123"));
  note(b, {.sgt = 0, .x = 10, .y = 18, .colour = 2}, "OLD FORM");
  note(b, {.x = 80, .y = 10, .angle = 300, .posh = 2, .colour = 3}, units("TURNED"));
  note(b, {.x = 10, .y = 30, .just = 2, .colour = 4}, units("LEFT$RIGHTS"));
  note(b, {.x = 80, .y = 30, .just = 3, .colour = 5}, units("AB$ABCDEF"));
  note(b, {.x = 10, .y = 50, .slant = 150, .colour = 6}, units("SLANT"));
  note(b, {.x = 60, .y = 50, .h = 3.5, .w = 2.5, .s = 1.0}, units("10[+0.1$-0.2"));
  note(b, {.x = 10, .y = 70, .colour = 1}, units("\x1D" "BOX" "\x1F"));
  note(b, {.x = 60, .y = 70, .colour = 1}, units("\x14\x06" "OVER" "\x14\x07"));
  note(b, {.x = 110, .y = 70, .colour = 8}, units("30! {20"));
  note(b, {.sgt = 11, .x = 10, .y = 90, .h = 7, .w = 7, .s = 1}, std::string("\x82\x60\x88\x9F\x82\xA0", 6));
  for (int32_t k = 2; k <= 5; ++k)
    note(b, {.sgt = 13, .end1 = k, .x = 40.0 + 25 * (k - 2), .y = 90, .h = 7, .w = 7, .s = 1},
         std::string("\x42\xC1\x00x\x42\xC1", 6));
  notes_dimension(b);
  if (b.ok() && NLS_code_cnvmain(1, MD.amno) != 0) b.fail("the notes could not be converted for saving");
  (void)SYS_code_set_nlslang(saved);
}

// An element of type and subtype with the given doubles (colour 6, line
// style `style`, end condition 2 `end2`), for the marks drawing.
ELMPTR mark_element(Builder& b, int32_t type, int32_t sub, const std::vector<double>& d, int32_t style = 1,
                    int32_t end2 = 0) {
  if (!b.ok()) return {};
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  int32_t hd[8] = {type, sub, 1, style, 0, 6, 0, end2}, name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  if (err != 0) b.fail("a mark could not be stored");
  return p;
}

// The line block of a line element from (x1, y1) to (x2, y2).
std::vector<double> line_block(double x1, double y1, double x2, double y2) {
  const double len = std::hypot(x2 - x1, y2 - y1), A = -(y2 - y1) / len, B = (x2 - x1) / len;
  return {A, B, A * x1 + B * y1, x1 * B - y1 * A, x2 * B - y2 * A};
}

// A composite text made by the composite-text code with the note
// parameters (height 3.5, width 2.5, spacing 1.0 and 2.0, the tail short
// of the text); the number of a balloon or delta mark and the letter of a
// datum mark centred on their point, as a drafter sets them.
void composite(Builder& b, int32_t sub, std::vector<double> jgeo, const std::string& ascii) {
  if (!b.ok()) return;
  int32_t prm[14] = {};
  const float sizes[4] = {3.5f, 2.5f, 1.0f, 2.0f};
  std::memcpy(prm, sizes, sizeof sizes);
  prm[11] = 1;
  if (sub == 2 || sub == 3 || sub == 9) prm[10] = prm[11] = 2;
  jgeo.resize(18, 0.0);
  std::string text = units(ascii);
  const int32_t kind[2] = {3018, sub};
  ELMPTR made{};
  int32_t iret = -1;
  C_cptxt_maktxt(0, kind, jgeo.data(), prm, int32_t(text.size()), text.data(), &made, &iret);
  if (iret != 0) {
    b.fail("a composite text could not be made");
    return;
  }
  // The group and its members are made in colour 0; the drawing shows them in colour 4.
  C_mgrpl_chghcolr(made, 4);
  int32_t isaset = 0, kids = 0, parents = 0, dl = 0;
  C_meqry_qryset(made, &isaset, &kids, &parents, &dl);
  for (int32_t k = 0; k < kids; ++k) {
    ELMPTR m{};
    C_meqry_getmem(made, 1, k, &m);
    if (m.hp != 0) C_mgrpl_chghcolr(m, 4);
  }
}

// The marks drawing: view "MK" (scale 1) of annotation marks as a Japanese
// system saves them: a dimension whose line has end conditions 1 and 17
// and whose arc (radius 2) has 1 at both ends; an arrow mark, a balloon, a
// delta mark, a text-line mark and a datum mark made by the composite-text
// code; a rivet, a triangle, a dot, a rectangle and a section mark; a break
// line; a section line of two end strokes, a path line and its letter.
void sample_marks(Builder& b) {
  const int32_t v = b.add_view("MK", 1.0);
  if (v == 0) return;
  b.use_view(v);
  const int32_t saved = SYS_code_get_nlslang(), saved_sgt = KANJI.putsgt;
  (void)SYS_code_set_nlslang(932);
  KANJI.putsgt = 10;
  const ELMPTR dl = b.line(0, -20, 100, -20, Attr{.colour = 5, .pen = 1, .style = 1, .end1 = 1, .end2 = 17});
  const ELMPTR da = b.arc(120, -20, 2, 0, kPi / 2, Attr{.colour = 5, .pen = 1, .style = 1, .end1 = 1, .end2 = 1});
  const ELMPTR value = note(b, {.x = 45, .y = -18, .h = 3.5, .w = 2.5, .s = 1.0, .colour = 5}, units("100"));
  hand_dimension(b, 100.0, {dl, da, value});
  composite(b, 1, {0, 0, 10, 10, 14, 10}, "M6");
  composite(b, 2, {40, 10, 5}, "1");
  composite(b, 3, {60, 10, 0, 0, 1.2}, "2");  // a mark that holds its number
  composite(b, 4, {80, 10, 120, 10, 100, 10}, "T");
  composite(b, 9, {0, 0, 0, 130, 0, 140, 0, 0, 0, 0, 135, 22, 135, 10, 135, 15, 135, 20}, "A");
  mark_element(b, 2002, 3, {0, 50, 1, 0, 5});
  mark_element(b, 2002, 4, {20, 50, 1, 0, 4}, 0);
  mark_element(b, 2002, 5, {40, 50, 1, 0, 2 * kPi}, 0);
  mark_element(b, 2002, 6, {5, 50, 48, 56, 48, 56, 52, 50, 52, 50, 48}, 0);  // 5 corners from double 1
  mark_element(b, 2002, 7, line_block(60, 50, 80, 50), 0, 1);  // the arrow at its end
  mark_element(b, 25, 0, {0.1, 0, 70, 10, 70});
  const ELMPTR s1 = mark_element(b, 2, 8, line_block(100, 60, 110, 60));
  const ELMPTR s2 = mark_element(b, 2, 0, line_block(110, 60, 130, 60));
  const ELMPTR s3 = mark_element(b, 2, 8, line_block(130, 60, 140, 60));
  const ELMPTR letter = note(b, {.x = 100, .y = 64, .h = 3.5, .w = 2.5, .s = 1.0, .colour = 6}, units("A"));
  const ELMPTR section = mark_element(b, 3018, 12, {0, 0, 0}, 0);
  own_members(b, section, {s1.hp, s2.hp, s3.hp, letter.hp});
  KANJI.putsgt = saved_sgt;
  if (b.ok() && NLS_code_cnvmain(1, MD.amno) != 0) b.fail("the marks could not be converted for saving");
  (void)SYS_code_set_nlslang(saved);
}

// Notes of `chars` characters in all, 100 to a note in rows, in the first
// view: repeated ASCII, or kanji cycling through 150 (past the stroke
// cache's 100 glyphs); saved as a Japanese system saves them.
void bulk_notes(Builder& b, int64_t chars, bool kanji) {
  b.use_view(49);
  const int32_t saved = SYS_code_get_nlslang();
  (void)SYS_code_set_nlslang(932);
  for (int64_t at = 0, n = 0; at < chars && b.ok(); at += 100, ++n) {
    const int64_t count = std::min<int64_t>(100, chars - at);
    std::string text;
    for (int64_t k = 0; k < count; ++k) {
      if (!kanji) {
        text.push_back('\0'), text.push_back(char('A' + (at + k) % 26));
        continue;
      }
      const int32_t i = int32_t((at + k) % 150);  // JIS row 16, cells 1 to 94, then row 17
      int32_t q = (16 + i / 94) * 100 + i % 94 + 1, p = 0;
      (void)C_sjcvtktn(2, &p, &q);
      text.push_back(char(p & 0xFF));
      text.push_back(char(p >> 8));
    }
    note(b, {.sgt = kanji ? 11 : 10, .x = double(n / 1000) * 800.0, .y = double(n % 1000) * 8.0}, text);
  }
  if (b.ok() && NLS_code_cnvmain(1, MD.amno) != 0) b.fail("the notes could not be converted for saving");
  (void)SYS_code_set_nlslang(saved);
}

// The bulk drawing: `lines` lines and `arcs` arcs in the first view, in rows
// of 1000, cycling through colours 1-8, width codes 0-12 and styles 1, 3, 5;
// every 100th line and arc carries a hidden piece (own style 3).
void bulk(Builder& b, int64_t lines, int64_t arcs) {
  b.use_view(49);
  static const int32_t styles[3] = {1, 3, 5};
  for (int64_t k = 0; k < lines && b.ok(); ++k) {
    const double x = double(k / 1000) * 12.0, y = double(k % 1000) * 2.0;
    const Attr a{.colour = int32_t(k % 8) + 1, .pen = int32_t(k % 13), .style = styles[k % 3]};
    const ELMPTR e = b.line(x, y, x + 10.0, y + 1.0, a);
    if (k % 100 == 99) {
      const double t = Builder::param_at(x, y, x + 10.0, y + 1.0, 0);
      b.pieces(e, {{t + 3.0, t + 6.0, kOwnStyle + 3}});
    }
  }
  const double x0 = double((lines + 999) / 1000) * 12.0 + 20.0;
  for (int64_t k = 0; k < arcs && b.ok(); ++k) {
    const double xc = x0 + double(k / 1000) * 12.0, yc = double(k % 1000) * 12.0;
    const double span = (double(k % 4) + 1.0) * kPi / 2;  // quarter .. full circle
    const Attr a{.colour = int32_t(k % 8) + 1, .pen = int32_t(k % 13), .style = styles[k % 3]};
    const ELMPTR e = b.arc(xc, yc, 5.0, 0, span, a);
    if (k % 100 == 99) b.pieces(e, {{span / 4, span / 2, kOwnStyle + 3}});
  }
}

// The older radius group: its members, its text made by the text assembly,
// the group stored from the primitive table, then the older set data of
// five single-precision words {tilt, value, 0, 0, 0}.
void older_radius(Builder& b) {
  for (ELMPTR& p : DMSPC.u3.dmptrs) p = ELMPTR{MD.amno, 0};
  DMSPC_ROLES& r = DMSPC.u3.s3;
  auto member = [&](int32_t sub, double x1, double y1, double x2, double y2, int32_t end1, int32_t end2) {
    const ELMPTR e = b.line(x1, y1, x2, y2, Attr{.colour = 3, .end1 = end1, .end2 = end2});
    if (b.ok()) C_mgrpl_chgsgt(e, sub);
    return e;
  };
  double value = 10.0;
  r.wit1 = member(1, 10, 10, 20, 10, 1, 0);
  r.exptr1 = member(2, 20, 10, 26, 10, 0, 0);
  ELMPTR g{};
  int32_t iret = 0;
  if (b.ok()) {
    double txtarr[5] = {22.0, 11.0, value, 0.0, 1.0};
    C_fkdm1_addtxt(1, ELM_DIMENSION_3016, 25, txtarr, &r.txtptr, &iret);
    if (iret != 0) b.fail("the dimension text could not be stored");
  }
  if (b.ok()) {
    C_fkdm2_stodim(1, ELM_DIMENSION_3016, 25, &value, &g, &iret);
    if (iret != 0) b.fail("the dimension group could not be stored");
  }
  if (b.ok()) {
    ELMPTR sd{};
    C_meqry_getmem(g, 1, 0, &sd);
    const float w[5] = {0.0f, float(value), 0.0f, 0.0f, 0.0f};
    int32_t words[5];
    std::memcpy(words, w, sizeof words);
    C_mgers_deldat(sd, C_mgqry_getdleng(sd), 0);
    C_mgrpl_insdat(sd, 5, 0, words, &iret);
    if (iret != 0) b.fail("the older set data could not be stored");
  }
  if (b.ok()) C_utdim_st5dimgt(g, 3016);
}

// One dimension made by the builders under `standard`, the points of its
// array moved by (dx, dy); its group (header pointer 0 when it failed).
ELMPTR built(Builder& b, int32_t standard, int32_t kind, std::vector<double> arr, double dx, double dy) {
  C_utdim_stdimtyp(standard);
  arr.resize(kDimArrayLength, 0.0);
  // The pairs of the array that are points (the others are directions).
  std::vector<int32_t> at = {0, 3};
  switch (kind) {
    case 5: case 6: case 13: case 14: case 16: at = {0, 3, 5, 8}; break;
    case 7: case 41: at = {0, 3, 5, 9, 11, 15}; break;
    case 8: at = {0, 3, 5, 7}; break;
    case 11: case 25: case 26: break;
    case 28: at = {0, 3, 5, 9}; break;
    case 37: at = {0, 3, 5, 11, 13, 15, 17}; break;
    default: at = {0, 3, 5}; break;
  }
  for (int32_t i : at) arr[size_t(i)] += dx, arr[size_t(i) + 1] += dy;
  ELMPTR g{};
  int32_t iret = 0;
  C_fkdm2_makdim(1, 0, kind, arr.data(), &g, &iret);
  if (iret != 0) {
    b.fail(("dimension kind " + std::to_string(kind) + " could not be built").c_str());
    return ELMPTR{};
  }
  // Colour 3 for the group and its members, like the drawing's other dimensions.
  C_mgrpl_chghcolr(g, 3);
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(g, &isaset, &kids, &parents, &dtalen);
  for (int32_t i = 0; i < kids; ++i) {
    ELMPTR m{};
    C_meqry_getmem(g, 1, i, &m);
    if (m.hp != 0 && C_mgqry_getgt(m) != ELM_SET_DATA) C_mgrpl_chghcolr(m, 3);
  }
  return g;
}

// Copies of the 40 mm kind-1 dimension, edited: a two-line tolerance, the
// text on a leader, a tilt of 30 degrees, and (standard 6, fine type 3020)
// the text moved outside the extension lines on the dimension line's own
// height, so that the line is carried on to it. (Moved off that height the
// group would turn into kind 30, whose tail runs along the horizontal
// through the text: on a horizontal dimension line that tail meets the line
// nowhere and is left as a stub under the text.)
void edited(Builder& b, const std::vector<double>& linear) {
  DMDTA.tole_ht[1] = 2;
  ELMPTR g = built(b, 2, 1, linear, 0, 0);
  char tol[34] = "+0.1";
  std::memcpy(tol + 17, "-0.2", 5);
  if (b.ok() && C_fkdm1_settole(0, g, 2, tol) != 0) b.fail("the tolerance could not be written");
  g = built(b, 2, 1, linear, 0, 40);
  if (b.ok()) {
    C_fkdm2_dmprim(g);
    double ldr[8] = {35, 65, 60 * 0.017453292519943295, 0, 0, 0, 0, 0};
    int32_t iret = 0;
    C_fkdm1_chgldr(1, g, ldr, &iret);
    if (iret != 0) b.fail("the leader could not be made");
  }
  g = built(b, 2, 1, linear, 0, 80);
  if (b.ok()) {
    C_fkdm2_dmprim(g);
    const double slant = 30.0;
    double was = 0.0;
    int32_t iret = 0;
    C_fkdm2_dmtilt(g, &slant, &was, &iret);
    if (iret != 0) b.fail("the dimension could not be tilted");
  }
  g = built(b, 6, 1, linear, 0, 120);
  if (b.ok()) {
    double to[2] = {60, 130}, old[2] = {};
    int32_t iret = 0;
    C_fkdm2_movdim(1, g, to, old, &iret);
    if (iret != 0) b.fail("the dimension text could not be moved");
  }
}

// The dimension parameters the drawings' dimensions are built with
// (standard 2 mm, 0 decimals, text height 3.5, end marks 1, overshoot 2;
// text width 3.0 at a pitch of 4.0, line spacing 1.5, the spacing a profile
// pitch of 5.0 gives a text of height 3.5). The parameters are the kernel's
// and are restored when the settings go.
struct DimensionSettings {
  DimensionSettings() {
    UNITS.upi = 25.4;
    C_utdim_dminit(11, 0);
    DMDTA.funits = 1;
    DMDTA.idcp = 0;
    DMDTA.witend = 1;
    DMDTA.gapcod = 0;
    DMDTA.toofar = 2.0;
    DMDTA.flptol = 0.0;
    DMDTA.txtht = DMDEF.txtht = 3.5;
    DMCM2.mode = 0;
    VGPF2.dnwid = 3.0, VGPF2.dnhsp = 4.0, VGPF2.dnvsp = 1.5, VGPF2.dnsla = 0, VGPF2.dimext = 0.5;
  }
  ~DimensionSettings() {
    DMDTA = dmdta, DMDEF = dmdef, DMCM2 = dmcm2, VGPF2 = vgpf2;
    UNITS.upi = upi;
  }
  DimensionSettings(const DimensionSettings&) = delete;
  DimensionSettings& operator=(const DimensionSettings&) = delete;

 private:
  const DMDTA_BLOCK dmdta = DMDTA, dmdef = DMDEF;
  const DMCM2_BLOCK dmcm2 = DMCM2;
  const VGPF2_BLOCK vgpf2 = VGPF2;
  const double upi = UNITS.upi;
};

// The dimension drawings: made by the builders with the settings above,
// then the save conversion that puts each group's fine type into its
// generic type.
void dims(Builder& b, Dims kind) {
  b.use_view(49);
  const DimensionSettings settings;
  const std::vector<double> linear = {20, 10, 40, 0, 0, 40, 0, 0, 1};
  switch (kind) {
    case Dims::Linear3015: (void)built(b, 2, 1, linear, 0, 0); break;
    case Dims::Linear3019: (void)built(b, 4, 1, linear, 0, 0); break;
    case Dims::Linear3021: (void)built(b, 5, 1, linear, 0, 0); break;
    case Dims::Linear3020: (void)built(b, 6, 1, linear, 0, 0); break;
    case Dims::Linear3016: (void)built(b, 1, 1, linear, 0, 0); break;
    case Dims::Short3016: (void)built(b, 1, 1, {2.5, 10, 5, 0, 0, 5, 0, 0, 1}, 0, 0); break;
    case Dims::Radius3016: older_radius(b); break;
    case Dims::Edited: edited(b, linear); break;
    case Dims::EveryKind: {
      // The radius and diameter kinds measure a circle of radius 20 about
      // (10, 10), large enough for their texts to stand in a gap of the
      // dimension line; kinds 13 and 14 one of radius 30, so that their
      // texts keep clear of the arrowhead: kind 13's text goes to the end
      // of its extension arc, which runs from the arc point 30 degrees
      // before the dimension line's end. The text of kind 28 stands beside
      // the vertical dimension line at its middle, where its tail meets the
      // line. The angle with sub-extension lines (kind 41) has a radius of
      // 35, so that under the ISO/ANSI standards the piece of its arc beyond
      // the text is seen.
      const double r45 = std::sqrt(0.5), pi = 3.14159265358979323846;
      const double c15 = std::cos(pi / 12), s15 = std::sin(pi / 12);
      const std::vector<std::pair<int32_t, std::vector<double>>> kinds = {
          {1, linear},
          {3, {20, 10, 40, 0, 0, 40, 20, 0, 1}},
          {4, {20, 5, 40, 0, 0, 40, 30}},
          {5, {30, 30, 20, 0, 0, 10, 10, 20}},
          {6, {30, 30, 40, 0, 0, 10, 10, 20}},
          {7, {20 * r45, 20 * r45, 90, 10, 0, 0, 10, 0, pi / 2, 0, 0}},
          {8, {0, 20, 31, 10, 0, -10, 0, 0, 0}},
          {9, {40, 20, 30, 0, 0, 30, 0, 0, 1}},
          {11, {30, 20, 10, 0, 0, -0.6, 0.8}},
          {13, {30, 30, 30, 10 + 30 * c15, 10 + 30 * s15, 10, 10, 30, 12, 12}},
          {14, {30, 30, 30, 14, 8, 10, 10, 30}},
          {16, {30, 30, 40, 30, 10, 10, 10, 20, -10, 10}},
          {25, {30, 20, 10, 10, 10, 0.6, 0.8}},
          {26, {30, 20, 20, 10, 10, 0.6, 0.8}},
          {28, {36, 20, 40, 0, 0, 0, 40, 1, 0, 20, 20}},
          {37, {20, 10, 40, 0, 0, 40, 0, 0, 1, 0, 0, -5, 0, -5, -5, 45, 0, 45, -5}},
          {41, {35 * r45, 35 * r45, 90, 10, 0, 0, 10, 0, pi / 2, 0, 0, 25, 0, 0, 0, 0, 25}},
      };
      // A row for each standard, a column for each kind, 80 mm apart.
      for (int32_t standard = 1; standard <= 6 && b.ok(); ++standard)
        for (size_t i = 0; i < kinds.size() && b.ok(); ++i)
          (void)built(b, standard, kinds[i].first, kinds[i].second, double(i) * 80.0, double(standard - 1) * 80.0);
      break;
    }
    case Dims::None: break;
  }
  if (b.ok()) C_utdim_cvdimtyp(1);
}

// The notes drawing's dimension: 50 between (10, 110) and (60, 110), its
// dimension line and value 12 above them.
void notes_dimension(Builder& b) {
  const DimensionSettings settings;
  (void)built(b, 2, 1, {35, 122, 50, 10, 110, 60, 110, 0, 1}, 0, 0);
  if (b.ok()) C_utdim_cvdimtyp(1);
}

// The detail list (3003) holds `details` (a damaged list may name one twice).
bool list_details(const std::vector<int32_t>& details) {
  ELMPTR list{};
  if (C_meqry_getmdlh(3003, &list) != 0) return false;
  const int32_t plen = C_mgqry_getdleng(list), need = 1 + int32_t(details.size());
  int32_t dp = 0;
  if (plen < need && C_mgcrt_expdata(2, list, need - plen, plen, &dp) != 0) return false;
  std::vector<int32_t> w = {int32_t(details.size())};
  w.insert(w.end(), details.begin(), details.end());
  return C_mgrpl_replce_l(list, int32_t(w.size()), 0, w.data()) == 0;
}

ELMPTR make_set(Builder& b, int32_t type, int32_t sub, const std::vector<ELMPTR>& members) {
  int32_t name = 0, err = -1;
  ELMPTR s{};
  if (!b.ok()) return {};
  C_mecrt_makset(type, sub, 4, &name, &s, &err);
  std::vector<ELMPTR> m = members;
  if (err == 0) C_merpl_addmem(s, int32_t(m.size()), 0x7FFF, m.data(), &err);
  if (err != 0) b.fail("a set could not be stored");
  return s;
}

// A set-data element of sub type `sub`: 1 a user set's name, 2 the data of
// a constraint or parametric dimension set.
ELMPTR set_data(Builder& b, int32_t sub, const std::vector<int32_t>& words) {
  int32_t hd[8] = {ELM_SET_DATA, sub, 0, 0, 0, 0, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  std::vector<int32_t> w = words;
  if (b.ok()) C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  if (b.ok() && err != 0) b.fail("a set-data element could not be stored");
  return p;
}

// Rewrites the characters of text element t (its two-byte units when its
// form is a two-byte one).
void retext(Builder& b, ELMPTR t, const std::string& ascii) {
  if (!b.ok()) return;
  const int32_t sgt = vgk_elm_subtype(t.hp);
  const std::string chars = NLS_code_aspcksgt(0, sgt) == 1 ? units(ascii) : ascii;
  const int32_t have = C_mgqry_getdleng(t), need = 16 + int32_t(chars.size() + 3) / 4;
  int32_t dp = 0;
  if (have < need && C_mgcrt_expdata(2, t, need - have, have, &dp) != 0) {
    b.fail("a dimension text could not be rewritten");
    return;
  }
  std::vector<int32_t> w(size_t(std::max(have, need) - 16), 0x20202020);
  std::memcpy(w.data(), chars.data(), chars.size());
  if (C_mgrpl_replce_l(t, int32_t(w.size()), 16, w.data()) != 0) b.fail("a dimension text could not be rewritten");
}

void parametric(Builder& b, Parametric kind) {
  const bool with_data = kind != Parametric::Plain;
  b.use_view(49);
  // A ditto of a detail holding one line.
  const ELMPTR d = detail(b);
  if (!b.ok()) return;
  MODEL.mcurd = d.hp;
  b.line(0, 0, 10, 0, Attr{.colour = 4});
  MODEL.mcurd = 0;
  if (kind == Parametric::LoopDetails) {
    const ELMPTR d2 = detail(b);
    if (b.ok() && !list_details({d.hp, d2.hp, d2.hp})) b.fail("the detail list could not be written");
  }
  instance(b, ELM_DITTO, 0, 100, 50, 0, 1, 0, d.hp, 5);

  // The dimension, its text carrying the formula.
  dims(b, Dims::Linear3015);
  if (!b.ok()) return;
  ELMPTR group{}, dim_text{}, sdt{};
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (vgk_h4(hp + HW_DATA1) != 0 && vgk_elm_type(hp) == ELM_DIMENSION) group = ELMPTR{MD.cmno, hp};
  for (int32_t k = 0; k < 16 && group.hp != 0; ++k) {
    ELMPTR m{};
    C_meqry_getmem(group, 1, k, &m);
    if (m.hp != 0 && vgk_elm_type(m.hp) == ELM_TEXT && dim_text.hp == 0) dim_text = m;
    if (m.hp != 0 && vgk_elm_type(m.hp) == ELM_SET_DATA && sdt.hp == 0) sdt = m;
  }
  if (dim_text.hp == 0 || sdt.hp == 0) {
    b.fail("the dimension has no text or data");
    return;
  }
  retext(b, dim_text, kind == Parametric::Parens ? std::string(512, '(') : "?X*2?");
  const double value = with_data ? -40.0 : 40.0;
  if (C_mgrpl_replce(sdt, 1, 0, &value) != 0) b.fail("the dimension value could not be written");

  // The parameter text: "X=3" (three characters 3.0 wide at a pitch of 4.0:
  // 11 units from x = 60) and, a gap of 5 after it, its value "3".
  const unsigned char name_text[3] = {'X', '=', '3'}, value_text[1] = {'3'};
  const ELMPTR shown_name = text(b, 0, 0, 60, 10, name_text, 3);
  const ELMPTR shown_value = text(b, 0, 0, 76, 10, value_text, 1);
  if (!with_data || !b.ok()) return;

  make_set(b, ELM_PARAM_DIM_SET, 1, {set_data(b, 2, {0, 0}), group});
  make_set(b, ELM_USER_SET, 100, {set_data(b, 1, {0, 0, 0, 0, 0}), shown_name, shown_value});
  const std::string x = "X" + std::string(PDU_NAME_LEN - 1, ' ');
  const double xv = kind == Parametric::NanSlot ? std::nan("") : 3.0;
  if (b.ok() && C_pdu_prmadd(x.c_str(), xv) != 0) b.fail("the parameter table could not be stored");
  if (kind == Parametric::TableLine) {
    const ELMPTR l = b.line(0, 80, 10, 80, Attr{});
    if (b.ok() && vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + 33, l.hp) == 0) b.fail("the table word could not be written");
  }
  if (kind == Parametric::SetData) {
    const int32_t head = int32_t((65535u << 16) | (2u << 8));
    make_set(b, ELM_CONSTRAINT_SET, 2, {set_data(b, 2, {head, 7, 0, 9, 0}), b.line(0, 90, 10, 90, Attr{})});
  }
}

}  // namespace

// The raster element (its data: corner, angle, scale, size, resolution,
// kind, record id 100) and the raster list naming it.
// The parts drawing, view "PA" (scale 1), made by the part creation calls
// (every axis the identity, members at their places in the model):
//   - a plain part (kind 10) of the rectangle (0, 0)-(20, 10) in colour 2;
//   - three nested plain parts: the outer holds the line (30, 0)-(50, 0)
//     and the middle one, which holds (30, 5)-(50, 5) and the inner one,
//     which holds (30, 10)-(50, 10) (colour 3);
//   - a marked plain part (width code 1) holding (60, 0)-(80, 0), colour 4;
//   - a linked part (kind 13) holding (60, 10)-(80, 10), colour 5;
//   - a reference part (kind 30) whose holder holds a detail reference of a
//     reference detail (3007 of sub type 100) holding the circle of radius
//     5 at (100, 5), colour 6.
// The import breaks up plain and linked parts only: a marked part and a
// reference part stay instances, for which the element dispatch has no
// converter, so the marked part's line and the reference part's circle are
// in the drawing but never reach the host (the picture shows neither).
void parts_drawing(Builder& b) {
  const int32_t v = b.add_view("PA", 1.0);
  if (v == 0 || !b.ok()) return;
  b.use_view(v);
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);  // elements inside holders may be stored and changed
  const double axis[5] = {0, 0, 1, 0, 1};
  const ELMPTR view{MD.cmno, v};
  auto make = [&](int32_t kind, ELMPTR in, ELMPTR* part = nullptr) {
    ELMPTR h{}, p{};
    if (b.ok() && (C_parts_createph(1, kind, axis, &h) != 0 || C_parts_createp(kind, h, in, axis, &p) != 0))
      b.fail("a part could not be created");
    if (part) *part = p;
    return h;
  };
  auto inside = [&](ELMPTR owner, auto fill) {
    if (!b.ok()) return;
    MODEL.mcurd = owner.hp;
    fill();
    MODEL.mcurd = 0;
  };
  const ELMPTR plain = make(10, view);
  inside(plain, [&] { rectangle(b, 0, 0, 20, 10, Attr{.colour = 2, .pen = 2}); });
  ELMPTR in = view;
  for (int32_t depth = 0; depth < 3; ++depth) {
    in = make(10, in);
    inside(in, [&] { b.line(30, 5.0 * depth, 50, 5.0 * depth, Attr{.colour = 3, .pen = 2}); });
  }
  ELMPTR marked_part{};
  const ELMPTR marked = make(10, view, &marked_part);
  inside(marked, [&] { b.line(60, 0, 80, 0, Attr{.colour = 4, .pen = 2}); });
  if (b.ok()) C_mgrpl_chghlw(marked_part, 1);
  const ELMPTR linked = make(13, view);
  inside(linked, [&] { b.line(60, 10, 80, 10, Attr{.colour = 5, .pen = 2}); });
  const ELMPTR reference = make(30, view);
  ELMPTR rd{};
  if (b.ok() && C_parts_createrd(&rd) != 0) b.fail("a reference detail could not be created");
  inside(rd, [&] { b.arc(100, 5, 5, 0, 2 * kPi, Attr{.colour = 6, .pen = 2}); });
  inside(reference, [&] { instance(b, ELM_DITTO, 0, 0, 0, 0, 1, 0, rd.hp, 0); });
  C_parts_stmodelm(modelm);
}

bool add_raster(const Options& opt) {
  const rstrdata rd = {kRasterX, kRasterY, 0, 1, opt.raster_w, opt.raster_h, kRasterDpi, 0, 100};
  int32_t words[13];
  std::memcpy(words, &rd, sizeof words);
  int32_t hdr[8] = {ELM_PICTURE_2006, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR r{}, list{};
  if (C_mgcrt_stodata(hdr, 2 + 13, &r) != 0 || C_mgrpl_replce_l(r, 13, 0, words) != 0) return false;
  hdr[0] = ELM_RASTER_LIST;
  const int32_t entries[2] = {1, r.hp};
  if (C_mgcrt_stodata(hdr, 2 + 2, &list) != 0 || C_mgrpl_replce_l(list, 2, 0, entries) != 0) return false;
  return C_merpl_setmdlh(ELM_RASTER_LIST, list) == 0;
}

int32_t build_model(const Options& opt, std::string* error) {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0) {
    if (error) *error = "no model slot could be opened";
    return 0;
  }
  Builder b(error);
  if (C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) b.fail("the empty model could not be built");
  // Units per inch of the model header (payload words 1-2): millimetres.
  if (b.ok() && vgk_d8_put(vgk_h4(1 + HW_DATA1) + 2 + 1, 25.4) == 0) b.fail("the model header could not be written");
  // Dimension standard 1 in the low byte of payload word 0: the profile that
  // would give it is not built, so the empty model carries 0, which no
  // drawing has.
  if (b.ok()) {
    const int32_t at = vgk_h4(1 + HW_DATA1) + 2;
    const int32_t w0 = vgk_d4(at);
    if ((w0 & 0xFF) == 0 && vgk_d4_put(at, w0 | 1) == 0) b.fail("the model header could not be written");
  }
  if (opt.bulk) {
    bulk(b, opt.lines, opt.arcs);
    if (opt.chars > 0) bulk_notes(b, opt.chars, opt.kanji);
  } else if (opt.texts >= 1 && opt.texts <= 5) {
    texts(b, opt.texts, opt.short_text);
  } else if (opt.notes) {
    sample_notes(b);
  } else if (opt.marks) {
    sample_marks(b);
  } else if (opt.dims != Dims::None) {
    dims(b, opt.dims);
  } else if (opt.parametric != Parametric::None) {
    parametric(b, opt.parametric);
  } else if (opt.parts) {
    parts_drawing(b);
  } else {
    sample_plan(b);
    sample_front(b);
    sample_side(b);
    sample_curves(b);
    sample_fills(b);
    sample_instances(b);
    sample_hidden_part(b);
    sample_symbols(b);
    if (b.ok() && C_parts_sethdsty(kSampleHiddenStyle) != 0) b.fail("the model's hidden-line style could not be stored");
  }
  if (b.ok() && opt.raster != Raster::None && !add_raster(opt)) b.fail("the raster element could not be stored");
  if (b.ok()) {
    MODEL.mcurv = 49;
    MODEL.curaxp = vgk_payload(49, 24);
  }
  if (!b.ok()) {
    (void)C_mltmi_miclos(m);
    return 0;
  }
  return m;
}

}  // namespace mkdrawing
