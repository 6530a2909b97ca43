// Hidden-line pieces of the converters: reading an element's pieces
// (sub-block 5101) and the model's hidden style (sub-block 5100 of the model
// header), the hidden style of an element, the comparison of positions along
// spline-like elements, the temporary hidden style of a piece's records, and
// the two piece walks: the parameter walk of lines and arcs and the position
// walk of splines and multi-lines.
//
// Reads the element store and UNITS (toler, abstol); writes only the header
// line style of the element being converted, and always writes the element's
// own style back before a walk goes on.
//
// Invariants:
//   1. No read runs past the sub-block: a piece count larger than the
//      records present is cut to the whole records present.
//   2. Both walks end: each step takes the next piece, and after the last
//      piece at most one trailing stretch is drawn.
#include "qdconvert.h"
#include "elmtypes.h"
#include "qdconv_int.h"
#include "qdimport.h"
#include "elmstore.h"
#include "subcore.h"
#include "units.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586476925;  // radians
constexpr double kEllipseBays = 4.0;                // an ellipse spline turns once in four bays
constexpr int32_t kEllipseSubtype = 1;

ELMPTR as_elm(const int32_t* ptr) { return ELMPTR{ptr[0], ptr[1]}; }

// -1 when the pointer is not a valid element, else 0.
int32_t check_ptr(const int32_t* ptr) {
  if (ptr == nullptr) return -1;
  int32_t err = 1;
  C_mgqry_ptrchk(as_elm(ptr), &err);
  return err == 0 ? 0 : -1;
}

bool pieces_type(int32_t gt, bool with_points) {
  return (with_points && gt == ELM_POINT) || gt == ELM_LINE || gt == ELM_ARC || gt == ELM_SPLINE || gt == ELM_MULTILINE;
}

int32_t record_words(int32_t gt) { return (gt == ELM_SPLINE || gt == ELM_MULTILINE) ? QD_HD_REC_SPLINE : QD_HD_REC_ARC; }

bool valid_hidden_style(int32_t s) { return (s >= 0 && s <= 6) || s == QD_HD_INVISIBLE; }

double doubles_at(const int32_t* words, int32_t k) {
  double v = 0.0;
  std::memcpy(&v, words + k, sizeof v);
  return v;
}

// Value of a position {bay, u} along the element.
double position_value(const double* pos) { return pos[0] + pos[1]; }

}  // namespace

// ---- reading the hidden-line data ------------------------------------------------------------

int32_t qdconv::subrecord_words(int32_t dptr, int32_t dlen, int32_t no, int32_t subid, int64_t records) {
  if (no < 1) return -1;
  int32_t count = 0;
  for (int64_t pos = 0; pos < dlen && records-- > 0;) {
    const uint32_t head = uint32_t(vgk_d4(dptr + 2 + pos));
    const int32_t rl = int32_t(int16_t(uint16_t(head & 0xFFFFu)));
    const int32_t id = int32_t(head >> 16);
    if (rl < 1 || pos + rl > dlen) return -1;  // damaged block: nothing further is trusted
    if (id == subid && ++count == no) return rl - 1;
    pos += rl;
  }
  return -1;
}

int32_t QDIMPORT_hdutl_adsublen(const int32_t* ptr, int32_t no, int32_t subid, int32_t* len) {
  *len = 0;
  if (ptr == nullptr || no < 1) return 1;
  int32_t dptr = 0, dlen = 0;
  if (C_mgqry_ptrck2(as_elm(ptr), &dptr, &dlen) != 0) return 1;
  const int32_t words = qdconv::subrecord_words(dptr, dlen, no, subid);
  if (words < 0) return 1;
  *len = words;
  return 0;
}

int32_t QDIMPORT_hdutl_gethdnum(const int32_t* ptr) {
  if (check_ptr(ptr) != 0) return -1;
  if (!pieces_type(C_mgqry_getgt(as_elm(ptr)), true)) return -2;
  int32_t n = 0, got = 0;
  const int32_t st = C_mgqry_retadta(as_elm(ptr), 1, 1, QD_HD_PIECES, &got, &n);
  if (st == 1 || got < 1) return -3;
  return n;
}

int32_t QDIMPORT_hdutl_gethdinf(const int32_t* ptr, int32_t* hdinfo) {
  if (check_ptr(ptr) != 0) return -1;
  const int32_t gt = C_mgqry_getgt(as_elm(ptr));
  if (!pieces_type(gt, true)) return -2;
  int32_t len = 0;
  if (QDIMPORT_hdutl_adsublen(ptr, 1, QD_HD_PIECES, &len) != 0 || len < 1) return -3;
  if (gt == ELM_POINT) return QDIMPORT_hdutl_gethdnum(ptr);

  auto* tmp = static_cast<int32_t*>(C_subcore_malloc(len * int32_t(sizeof(int32_t))));
  if (tmp == nullptr) return -6;
  int32_t got = 0;
  (void)C_mgqry_retadta(as_elm(ptr), len, 1, QD_HD_PIECES, &got, tmp);
  int32_t count = got >= 1 ? tmp[0] : 0;
  const int32_t whole = got >= 1 ? (got - 1) / record_words(gt) : 0;
  if (count > whole) count = whole;
  if (got > 1 && hdinfo != nullptr) std::memcpy(hdinfo, tmp + 1, size_t(got - 1) * sizeof(int32_t));
  C_subcore_free(tmp);
  return count;
}

int32_t QDIMPORT_hdutl_gethdls(const int32_t* ptr, int32_t position) {
  if (check_ptr(ptr) != 0) return -1;
  const int32_t gt = C_mgqry_getgt(as_elm(ptr));
  if (!pieces_type(gt, false)) return -2;
  const int32_t n = QDIMPORT_hdutl_gethdnum(ptr);
  if (position < 1 || position > n) return -3;
  const int64_t offset = int64_t(record_words(gt)) * (position - 1) + 2;
  int32_t len = 0;
  if (QDIMPORT_hdutl_adsublen(ptr, 1, QD_HD_PIECES, &len) != 0 || offset >= len) return -3;
  int32_t code = 0;
  if (C_mgqry_rtsbdt_l(as_elm(ptr), 1, QD_HD_PIECES, 1, int32_t(offset), &code) != 0) return -3;
  return code;
}

int32_t QDIMPORT_hdutl_gethdstyle(const int32_t* ptr, int32_t position, int32_t* hidden_style) {
  const int32_t code = QDIMPORT_hdutl_gethdls(ptr, position);
  if (code < QD_HD_STYLE_BASE || !valid_hidden_style(code - QD_HD_STYLE_BASE)) return 0;
  *hidden_style = code - QD_HD_STYLE_BASE;
  return 1;
}

int32_t QDIMPORT_hdutl_gethdsty(int32_t modelno) {
  int32_t word = 0, got = 0;
  const int32_t st = C_mgqry_retadta(ELMPTR{modelno, 1}, 1, 1, QD_HD_MODEL_STYLE, &got, &word);
  if (st == 1) return -4;
  if (st != 0 || got != 1) return -5;
  const int32_t low = int32_t(int16_t(uint16_t(uint32_t(word) & 0xFFFFu)));
  if (!valid_hidden_style(low)) return -5;
  return word;
}

int32_t QDIMPORT_hdutl_elmhdstyle(const int32_t* ptr) {
  int32_t h = 0;
  if (QDIMPORT_hdutl_gethdstyle(ptr, 1, &h) == 1) return h;
  return QDIMPORT_hdutl_gethdsty(ptr[0]);
}

// ---- positions along spline-like elements -------------------------------------------------------

int32_t QDIMPORT_hdutl_chkrelimdata(int32_t subgt, const double* pos1, const double* pos2) {
  const double diff = position_value(pos1) - position_value(pos2);
  if (std::fabs(diff) < UNITS.toler) return 1;
  if (subgt == kEllipseSubtype && std::fabs(diff - kEllipseBays) < UNITS.toler) return 1;
  return 0;
}

int32_t QDIMPORT_hdutl_chkhidrelimdata(int32_t subgt, const double* range1, const double* range2) {
  return (QDIMPORT_hdutl_chkrelimdata(subgt, range1, range2) == 1 &&
          QDIMPORT_hdutl_chkrelimdata(subgt, range1 + 2, range2 + 2) == 1)
             ? 1
             : 0;
}

// ---- the hidden style of a piece's records -------------------------------------------------------

int32_t QDIMPORT_setstyle(const int32_t* ptr, int32_t* style) {
  const ELMPTR e = as_elm(ptr);
  const int32_t own = C_mgqry_gethls(e);
  C_mgrpl_chghls(e, *style);
  *style = own;
  return 0;
}

// ---- the position walk ------------------------------------------------------------------------------

namespace {

struct PosWalk {
  const int32_t* ptr;
  int32_t nbays;
  int32_t hstyle;
  double offset;
  QDIMPORT_rangedraw draw;
  int32_t result = 1;

  void emit(const double* r, bool hidden) {
    if (hidden && hstyle == QD_HD_INVISIBLE) return;
    const auto bay = [](double b) { return std::isfinite(b) ? int32_t(std::fmax(std::fmin(b, 1e9), -1e9)) : 0; };
    int32_t s = hstyle;
    if (hidden) QDIMPORT_setstyle(ptr, &s);
    result = draw(ptr, nbays, bay(r[0]), r[1], bay(r[2]), r[3], offset);
    if (hidden) QDIMPORT_setstyle(ptr, &s);
  }
};

}  // namespace

int32_t QDIMPORT_hdutl_poswalk(const int32_t* ptr, int32_t subgt, int32_t nbays, const double* range,
                               int32_t npieces, const int32_t* hdinfo, int32_t hstyle, double offset,
                               QDIMPORT_rangedraw draw) {
  if (ptr == nullptr || range == nullptr || draw == nullptr || hdinfo == nullptr || npieces < 1) return 1;
  PosWalk w{ptr, nbays, hstyle, offset, draw};
  const auto piece = [&](int32_t i, double* p) {
    for (int32_t k = 0; k < 4; ++k) p[k] = doubles_at(hdinfo, QD_HD_REC_SPLINE * i + 2 + 2 * k);
  };
  const double* end = range + 2;
  double t[4] = {range[0], range[1], range[2], range[3]};
  double p[4] = {0, 0, 0, 0};
  for (int32_t i = 0;; ++i) {
    if (i >= npieces) {
      if (QDIMPORT_hdutl_chkrelimdata(subgt, t + 2, end) == 1) break;
      const double next[4] = {t[2], t[3], end[0], end[1]};
      std::memcpy(t, next, sizeof t);
    } else {
      piece(i, p);
      if (i == 0) {
        const bool at_start = QDIMPORT_hdutl_chkrelimdata(subgt, range, p) == 1;
        const double next[4] = {range[0], range[1], at_start ? p[2] : p[0], at_start ? p[3] : p[1]};
        std::memcpy(t, next, sizeof t);
      } else {
        const double next[4] = {t[2], t[3], p[0], p[1]};
        std::memcpy(t, next, sizeof t);
      }
    }
    if (QDIMPORT_hdutl_chkhidrelimdata(subgt, t, p) == 1) {
      w.emit(p, true);
    } else {
      w.emit(t, false);
      if (QDIMPORT_hdutl_chkrelimdata(subgt, t + 2, end) == 1) break;
      std::memcpy(t, p, sizeof t);
      w.emit(p, true);
    }
    if (i >= npieces) break;  // the trailing stretch and the last piece have been drawn
  }
  return w.result;
}

// ---- pieces of lines and arcs, and the parameter walk ---------------------------------------------

namespace qdconv {

double mm_to_units() { return UNITS.upi / 25.4; }

Pieces::~Pieces() { C_subcore_free(words); }

bool has_pieces(const int32_t* ptr) {
  return ptr != nullptr && C_mgqry_getd2ptr(as_elm(ptr)) != 0 && QDIMPORT_hdutl_gethdnum(ptr) >= 1;
}

bool has_pieces(const int32_t* ptr, const Header& h) {
  return ptr != nullptr && h.w[HW_DATA2] != 0 && QDIMPORT_hdutl_gethdnum(ptr) >= 1;
}

int32_t read_pieces(const int32_t* ptr, int32_t reclen, Pieces* out) {
  int32_t len = 0;
  if (QDIMPORT_hdutl_adsublen(ptr, 1, QD_HD_PIECES, &len) != 0 || len < 1) return 1;
  out->words = static_cast<int32_t*>(C_subcore_malloc(len * int32_t(sizeof(int32_t))));
  if (out->words == nullptr) return 1;
  const int32_t n = QDIMPORT_hdutl_gethdinf(ptr, out->words);
  if (n == -6) return 1;
  out->count = n > 0 ? n : 0;
  if (out->count > (len - 1) / reclen) out->count = (len - 1) / reclen;
  return 0;
}

void piece_range(const Pieces& p, int32_t i, double* s, double* e) {
  *s = doubles_at(p.words, QD_HD_REC_ARC * i + 2);
  *e = doubles_at(p.words, QD_HD_REC_ARC * i + 4);
}

namespace {

// True when the arc stretch x spans a non-zero whole number of turns.
bool whole_turns(double x) {
  if (!(std::fabs(x) > UNITS.abstol)) return false;
  return std::fabs(x - std::trunc(x / kTwoPi) * kTwoPi) < UNITS.abstol;
}

}  // namespace

int32_t parameter_walk(const int32_t* ptr, const double* block, const Pieces& pieces, bool arc, StretchDraw draw) {
  const double t2 = block[4];
  const int32_t n = pieces.count;
  const int32_t hstyle = QDIMPORT_hdutl_elmhdstyle(ptr);
  int32_t result = 1;
  double cur = block[3];
  for (int32_t i = 0;; ++i) {
    double s = t2, e = t2;
    if (i < n) piece_range(pieces, i, &s, &e);
    double next = s;
    if (std::fabs(cur - next) > UNITS.toler) {
      result = draw(ptr, block, cur, next);
      if (arc && whole_turns(next - cur)) break;
    }
    if (!(std::fabs(next - t2) >= UNITS.toler) || i >= n) break;
    cur = next;
    next = e;
    if (hstyle != QD_HD_INVISIBLE && !(arc && std::fabs(next - cur) < UNITS.abstol)) {
      int32_t style = hstyle;
      QDIMPORT_setstyle(ptr, &style);
      result = draw(ptr, block, cur, next);
      QDIMPORT_setstyle(ptr, &style);
      if (arc && whole_turns(next - cur)) break;
    }
    if (!(std::fabs(next - t2) >= UNITS.toler)) break;
    cur = next;
  }
  return result;
}

}  // namespace qdconv
