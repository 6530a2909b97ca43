// Hidden-line member conversion of the instance expansion: a part's line,
// circle, spline or multi-line that carries hidden pieces is copied as one
// element per visible stretch, in its own style, and one per hidden piece,
// in the hidden style (none for the invisible style 9). Offset splines of a
// spline are re-created on the first piece copied and split by their own
// pieces. Members without pieces are copied whole.
//
// Reads the members' hidden-line data (record 5101) and the model's hidden
// style (record 5100); writes new elements in the active owner; saves and
// restores the style, pen and width inherit switches around every hidden
// copy. The created-element list and the instance pointer belong to one
// C_Expand_cvthdelm call.
//
// Invariants:
//   1. Copies carry no hidden-line data (the converters would split piece
//      copies again; the element copy leaves application data behind).
//   2. A hidden style the model does not define (negative) is never
//      written as a line style: such hidden copies keep the member's style.
//   3. Every walk ends: each step takes the next piece, and after the last
//      piece at most one trailing stretch is copied.
//   4. The created-element list grows geometrically and always ends with a
//      null pair.
#include "expand.h"

#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "geometry_blocks.h"
#include "meqry.h"
#include "merpl.h"
#include "neighbour_svc.h"
#include "qdaccount.h"
#include "subcore.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kInvisible = 9;           // hidden style: hidden pieces are not copied
constexpr int32_t kStyleCodeBase = 10000;   // a piece's style code is 10000 + hidden style
constexpr int32_t kHiddenBit = 1 << VGK_ST_HIDEN;
constexpr int32_t kWordsLineRecord = 6;     // piece record of lines and circles
constexpr int32_t kWordsSplineRecord = 10;  // piece record of splines and multi-lines
constexpr int32_t kSplineOffset = 2;        // spline sub type of an offset spline
constexpr int32_t kLineSpline = 3;
constexpr int32_t kEllipse = 1;

// The created-element list of the running C_Expand_cvthdelm call.
ELMPTR* ptrbuf;
int32_t bufcount;  // words in use (two per pointer)
int32_t bufcap;    // pointers the array holds
ELMPTR partsptr;
int32_t save_inherit_style, save_inherit_width, save_inherit_pen;

bool valid(ELMPTR p) {
  int32_t err = 1;
  C_mgqry_ptrchk(p, &err);
  return err == 0;
}

double word_double(const int32_t* w, int64_t k) {
  double v = 0.0;
  std::memcpy(&v, w + k, sizeof v);
  return v;
}

void erase(ELMPTR e) {
  if (e.hp == 0) return;
  int32_t err = 0;
  C_mgers_erasee(e, &err);
}

// The piece buffer of one element: the records as C_parts_gethdinf copies
// them, or none.
struct PieceBuffer {
  int32_t* words = nullptr;
  int32_t count = 0;
  PieceBuffer() = default;
  PieceBuffer(const PieceBuffer&) = delete;
  PieceBuffer& operator=(const PieceBuffer&) = delete;
  ~PieceBuffer() { C_subcore_free(words); }
  // False when the buffer cannot be allocated or the pieces not read.
  bool read(ELMPTR e) {
    const int32_t len = C_parts_adsublen(e, 1, 5101);
    if (len < 1) return false;
    words = static_cast<int32_t*>(C_subcore_malloc(len * int32_t(sizeof(int32_t))));
    if (words == nullptr) return false;
    count = C_parts_gethdinf(e, reinterpret_cast<double*>(words));
    return count >= 1;
  }
};

// The hidden style of a member: its own first piece's, else its model's
// (negative when the model defines none).
int32_t hidden_style_of(ELMPTR e) {
  int32_t s = 0;
  if (C_fksy1_GetHiddenStyle(e, &s) == 1) return s;
  return C_parts_gethdsty(e.mno);
}

// Gives a hidden copy its hidden style, or the member's own style when the
// model defines no hidden style.
void set_hidden_style(ELMPTR copy, ELMPTR member, int32_t hdstyle) {
  C_mgrpl_chghls(copy, hdstyle >= 0 ? hdstyle : C_mgqry_gethls(member));
}

// Copies source as a piece with range `range` (count doubles at data
// double `at`): iret 0 or the failing call's status.
int32_t copy_piece(const double* oldaxis, const double* newaxis, ELMPTR member, ELMPTR source, const double* range,
                   int32_t count, int32_t at, bool hidden, int32_t hdstyle, ELMPTR* newptr) {
  ELMPTR copy{0, 0};
  int32_t iret = 0;
  if (hidden) C_fksy1_SetInheritMode(0);
  C_Expand_dtluse(oldaxis, newaxis, partsptr, source, &copy, &iret);
  if (hidden) C_fksy1_SetInheritMode(1);
  if (iret != 0) return iret;
  if (copy.hp == 0) return 0;
  C_parts_rmvhdinf(copy);
  if (int32_t st = C_mgrpl_replce(copy, count, at, range); st != 0) return st;
  if (hidden) set_hidden_style(copy, member, hdstyle);
  *newptr = copy;
  return C_fksy1_addbuf(copy);
}

// ---- the position walk -----------------------------------------------------------------

// One range of a spline-like element: start (bay, u), end (bay, u).
struct Range {
  double v[4];
};

// Copies one visible or hidden range; its status.
struct RangeCopy {
  virtual int32_t copy(const Range& r, bool hidden) = 0;
  virtual ~RangeCopy() = default;
};

Range piece_of(const int32_t* words, int32_t i) {
  Range r;
  for (int32_t k = 0; k < 4; ++k) r.v[k] = word_double(words, int64_t(kWordsSplineRecord) * i + 2 + 2 * k);
  return r;
}

bool same_pos(int32_t mode, const double* p, const double* q) { return ChkRelimData(mode, p, q) == 1; }

// Walks the range R of an element over its pieces: visible stretches
// between them, hidden pieces (skipped for style 9). Status of the first
// failing copy, else 0.
int32_t position_walk(const Range& R, const int32_t* words, int32_t hdnum, int32_t mode, int32_t hdstyle,
                      RangeCopy& out) {
  const double* E = R.v + 2;
  Range T = R, P{};
  auto hidden = [&](const Range& r) { return hdstyle == kInvisible ? 0 : out.copy(r, true); };
  for (int32_t i = 0; i <= hdnum; ++i) {
    if (i >= hdnum) {
      if (same_pos(mode, T.v + 2, E)) break;
      T = Range{{T.v[2], T.v[3], E[0], E[1]}};
    } else {
      P = piece_of(words, i);
      if (i == 0) {
        const bool at_start = same_pos(mode, R.v, P.v);
        T = Range{{R.v[0], R.v[1], at_start ? P.v[2] : P.v[0], at_start ? P.v[3] : P.v[1]}};
      } else {
        T = Range{{T.v[2], T.v[3], P.v[0], P.v[1]}};
      }
    }
    if (ChkHideRelimData(mode, T.v, P.v) == 1) {
      if (int32_t st = hidden(P); st != 0) return st;
      continue;
    }
    if (int32_t st = out.copy(T, false); st != 0) return st;
    if (same_pos(mode, T.v + 2, E) || i >= hdnum) break;
    T = P;
    if (int32_t st = hidden(T); st != 0) return st;
  }
  return 0;
}

// Reads an element's first `n` data doubles.
bool data_doubles(ELMPTR e, int32_t n, double* d) { return C_mgqry_retrve(e, n, 0, d) == 0; }

int32_t offset_count(ELMPTR spline) {
  if (C_mgqry_getsgt(spline) == kLineSpline) return 0;
  int32_t n = 0;
  (void)C_meqry_ospnum(spline, &n);
  return std::max(n, int32_t(0));
}

}  // namespace

// ---- switches, comparisons and the list --------------------------------------------------

void C_fksy1_SetInheritMode(int32_t option) {
  if (option == 0) {
    save_inherit_style = C_styl2_gtinhert(0);
    save_inherit_pen = C_styl2_gtinhert(1);
    save_inherit_width = C_styl2_gtinhert(2);
    for (int32_t k : {0, 1, 2}) (void)C_styl2_stinhert(k, 0);
    return;
  }
  (void)C_styl2_stinhert(0, save_inherit_style != 0 ? 1 : 0);
  (void)C_styl2_stinhert(1, save_inherit_pen != 0 ? 1 : 0);
  (void)C_styl2_stinhert(2, save_inherit_width != 0 ? 1 : 0);
}

int32_t ChkRelimData(int32_t mode, const double* pos1, const double* pos2) {
  const double tol = UNITS.toler / 10.0;
  const double diff = (pos1[0] + pos1[1]) - (pos2[0] + pos2[1]);
  if (std::fabs(diff) < tol) return 1;
  // An ellipse turns once in four bays: four bays apart either way is the
  // same point.
  return mode == kEllipse && (std::fabs(diff - 4.0) < tol || std::fabs(diff + 4.0) < tol) ? 1 : 0;
}

int32_t ChkHideRelimData(int32_t mode, const double* range1, const double* range2) {
  return ChkRelimData(mode, range1, range2) == 1 && ChkRelimData(mode, range1 + 2, range2 + 2) == 1 ? 1 : 0;
}

int32_t C_fksy1_addbuf(ELMPTR ptr) {
  const int32_t used = bufcount / 2;
  if (used + 2 > bufcap) {
    const int32_t cap = std::max(used + 2, 2 * bufcap);
    auto* grown = static_cast<ELMPTR*>(C_subcore_realloc(ptrbuf, cap * int32_t(sizeof(ELMPTR))));
    if (grown == nullptr) {
      bufcount = 0;
      if (ptrbuf != nullptr) ptrbuf[0] = ELMPTR{0, 0};
      return 100;
    }
    ptrbuf = grown;
    bufcap = cap;
  }
  ptrbuf[used] = ptr;
  ptrbuf[used + 1] = ELMPTR{0, 0};
  bufcount += 2;
  return 0;
}

int32_t C_fksy1_GetHiddenStyle(ELMPTR elmptr, int32_t* hdstyle) {
  const int32_t code = C_parts_gethdls(elmptr, 1);
  const int32_t s = code - kStyleCodeBase;
  if (code < kStyleCodeBase || !((s >= 0 && s <= 6) || s == kInvisible)) return 0;
  *hdstyle = s;
  return 1;
}

// ---- element makers ----------------------------------------------------------------------

void C_fksy1_CreateSpline(ELMPTR elmptr, const double* elmdata, ELMPTR* cpyptr, int32_t* iret) {
  *cpyptr = ELMPTR{0, 0};
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  if (C_mgqry_gethdr(elmptr, &gt, &sgt, &sho, &len) != 0 || len < 4) {
    *iret = 1;
    return;
  }
  auto* data = static_cast<int32_t*>(C_subcore_malloc(len * int32_t(sizeof(int32_t))));
  if (data == nullptr) {
    *iret = 1;
    return;
  }
  *iret = C_mgqry_retrve_l(elmptr, len, 0, data);
  if (*iret == 0) {
    data[len - 2] = data[len - 1] = 0;  // no offset splines
    int32_t hd[8] = {gt, sgt, sho, 0, 0, 0, 0, 0};
    int32_t name = 0;
    C_mgcrt_stoelm_l(hd, len, data, &name, cpyptr, iret);
  }
  C_subcore_free(data);
  if (*iret != 0) return;
  C_fkof1_cpinhert(elmptr, *cpyptr, iret);
  if (*iret == 0) *iret = C_mgrpl_replce(*cpyptr, 4, 0, elmdata);
}

void C_fksy1_CreateOffsetSpline(ELMPTR orgofspptr, ELMPTR newparptr, const double* elmdata, ELMPTR* newofspptr,
                                int32_t* iret) {
  *newofspptr = ELMPTR{0, 0};
  int32_t words[11];
  std::memcpy(words, elmdata, 5 * sizeof(double));
  words[10] = newparptr.hp;
  int32_t hd[8] = {ELM_SPLINE, kSplineOffset, C_mgqry_getshob(orgofspptr), 0, 0, 0, 0, 0};
  int32_t name = 0;
  C_mgcrt_stoelm_l(hd, 11, words, &name, newofspptr, iret);
  if (*iret != 0) return;
  C_fkof1_cpinhert(orgofspptr, *newofspptr, iret);
  if (*iret != 0) return;
  C_merpl_addosp(*newofspptr, iret);
  if (*iret == 0) C_mecrt_cpdimosp(orgofspptr, *newofspptr);
}

void C_fksy1_CreateMultiLine(ELMPTR elmptr, const double* elmdata, ELMPTR* newptr, int32_t* iret) {
  *newptr = ELMPTR{0, 0};
  ELMPTR temp{0, 0};
  *iret = C_bnd_cvtmltln(elmptr, &temp);
  if (*iret != 0) return;
  *iret = C_mgrpl_replce(temp, 4, 0, elmdata);
  // The limited points are at most the member's points and one more.
  const int32_t words = C_mgqry_getdleng(elmptr) + 4;
  auto* data = *iret == 0 ? static_cast<double*>(C_subcore_malloc(words * int32_t(sizeof(int32_t)))) : nullptr;
  if (*iret == 0 && data == nullptr) *iret = 1;
  if (*iret == 0) *iret = C_bnd_cvtlnspl(temp, data);
  erase(temp);
  if (*iret == 0) {
    const int32_t n = int32_t(data[0]);
    int32_t hd[8] = {ELM_MULTILINE, 0, 1, 0, 0, 0, 0, 0};
    int32_t name = 0;
    C_mgcrt_stoelm(hd, 2 * n + 1, data, &name, newptr, iret);
  }
  C_subcore_free(data);
  if (*iret != 0) return;
  C_merpl_mlcmpr(*newptr, iret);
  if (*iret == 0) C_fkof1_cpinhert(elmptr, *newptr, iret);
}

// ---- conversions -------------------------------------------------------------------------------

void C_fksy1_ConvertHiddenOffsetSpline(ELMPTR orgparptr, ELMPTR newparptr, int32_t* iret) {
  *iret = 0;
  int32_t count = 0;
  if (C_meqry_ospnum(orgparptr, &count) < 1) return;
  for (int32_t k = 1; k <= count; ++k) {
    ELMPTR osp{0, 0};
    C_meqry_splchk(orgparptr, k, &osp);
    if (osp.hp == 0) break;
    double data[5];
    if (!valid(osp) || !data_doubles(osp, 5, data)) continue;
    ELMPTR made{0, 0};
    PieceBuffer pieces;
    const bool split = C_parts_gethdnum(osp) >= 1 && pieces.read(osp);
    if (!split) {
      C_fksy1_CreateOffsetSpline(osp, newparptr, data, &made, iret);
      if (*iret != 0) qdaccount::not_drawn(osp.hp);  // its copy failed
      continue;
    }
    struct OffsetCopy : RangeCopy {
      ELMPTR osp, par;
      double dist;
      int32_t style, own;
      int32_t copy(const Range& r, bool hidden) override {
        const double d[5] = {r.v[0], r.v[1], r.v[2], r.v[3], dist};
        ELMPTR made{0, 0};
        int32_t st = 0;
        if (hidden) C_fksy1_SetInheritMode(0);
        C_fksy1_CreateOffsetSpline(osp, par, d, &made, &st);
        if (hidden) C_fksy1_SetInheritMode(1);
        if (st == 0 && hidden) C_mgrpl_chghls(made, style >= 0 ? style : own);
        return st;
      }
    } out;
    out.osp = osp, out.par = newparptr, out.dist = data[4];
    out.style = hidden_style_of(osp), out.own = C_mgqry_gethls(osp);
    const Range R{{data[0], data[1], data[2], data[3]}};
    *iret = position_walk(R, pieces.words, pieces.count, 0, out.style, out);
    if (*iret != 0) qdaccount::not_drawn(osp.hp);  // the pieces after the failed one are not made
  }
}

void C_fksy1_ConvertNonHiddenElement(const double* oldaxis, const double* newaxis, ELMPTR elmptr, ELMPTR* newptr,
                                     int32_t* iret) {
  *iret = 0;
  const int32_t gt = C_mgqry_getgt(elmptr);
  if (gt == ELM_SPLINE && C_mgqry_getsgt(elmptr) == kSplineOffset) return;
  ELMPTR copy{0, 0};
  if (gt == ELM_SPLINE && offset_count(elmptr) > 0) {
    double range[4];
    if (!data_doubles(elmptr, 4, range)) return;
    C_fksy1_CreateSpline(elmptr, range, &copy, iret);
    if (*iret != 0) {
      erase(copy);
      return;
    }
    C_fksy1_ConvertHiddenOffsetSpline(elmptr, copy, iret);
  } else {
    C_Expand_dtluse(oldaxis, newaxis, partsptr, elmptr, &copy, iret);
    if (*iret != 0 || copy.hp == 0) return;
  }
  *newptr = copy;
  if (int32_t st = C_fksy1_addbuf(copy); st != 0) *iret = st;
}

void C_fksy1_ConvertHiddenLineOrCircle(const double* oldaxis, const double* newaxis, ELMPTR elmptr, int32_t hdnum,
                                       const double* hdinf, int32_t hdstyle, ELMPTR* newptr, int32_t* iret) {
  *iret = 0;
  double d[5];
  if (!data_doubles(elmptr, 5, d)) return;
  const auto* words = reinterpret_cast<const int32_t*>(hdinf);
  const double tol = UNITS.toler, end = d[4];
  auto copy = [&](double from, double to, bool hidden) {
    const double r[2] = {from, to};
    return copy_piece(oldaxis, newaxis, elmptr, elmptr, r, 2, 3, hidden, hdstyle, newptr);
  };
  double cur = d[3];
  for (int32_t i = 0; i <= hdnum; ++i) {
    double next = i < hdnum ? word_double(words, int64_t(kWordsLineRecord) * i + 2) : end;
    if (std::fabs(cur - next) > tol && (*iret = copy(cur, next, false)) != 0) return;
    if (std::fabs(next - end) < tol || i >= hdnum) return;
    cur = next;
    next = word_double(words, int64_t(kWordsLineRecord) * i + 4);
    if (hdstyle != kInvisible && (*iret = copy(cur, next, true)) != 0) return;
    if (std::fabs(next - end) < tol) return;
    cur = next;
  }
}

void C_fksy1_ConvertHiddenSpline(const double* oldaxis, const double* newaxis, ELMPTR elmptr, int32_t hdnum,
                                 const double* hdinf, int32_t hdstyle, ELMPTR* newptr, int32_t* iret) {
  *iret = 0;
  const int32_t sgt = C_mgqry_getsgt(elmptr);
  if (sgt == kSplineOffset) return;
  Range R;
  if (!data_doubles(elmptr, 4, R.v)) return;
  const bool offsets = offset_count(elmptr) > 0;
  ELMPTR work{0, 0};
  if (offsets) {
    C_fksy1_CreateSpline(elmptr, R.v, &work, iret);
    if (*iret != 0) {
      erase(work);
      return;
    }
  }
  struct SplineCopy : RangeCopy {
    const double *oldaxis, *newaxis;
    ELMPTR member, source;
    int32_t hdstyle;
    ELMPTR* newptr;
    bool moved;
    int32_t copy(const Range& r, bool hidden) override {
      ELMPTR made{0, 0};
      const int32_t st = copy_piece(oldaxis, newaxis, member, source, r.v, 4, 0, hidden, hdstyle, &made);
      if (made.hp != 0) *newptr = made;
      if (st != 0 || made.hp == 0 || moved) return st;
      moved = true;  // the offset splines move onto the first piece copied
      int32_t ost = 0;
      C_fksy1_ConvertHiddenOffsetSpline(member, made, &ost);
      return 0;
    }
  } out;
  out.oldaxis = oldaxis, out.newaxis = newaxis, out.member = elmptr, out.source = offsets ? work : elmptr;
  out.hdstyle = hdstyle, out.newptr = newptr, out.moved = !offsets;
  *iret = position_walk(R, reinterpret_cast<const int32_t*>(hdinf), hdnum, sgt, hdstyle, out);
  erase(work);
  if (out.moved) return;
  // No piece was copied: an invisible carrier holds the offset splines.
  ELMPTR carrier{0, 0};
  C_fksy1_SetInheritMode(0);
  C_fksy1_CreateSpline(elmptr, R.v, &carrier, iret);
  C_fksy1_SetInheritMode(1);
  if (*iret != 0) {
    erase(carrier);
    return;
  }
  C_fksy1_ConvertHiddenOffsetSpline(elmptr, carrier, iret);
  C_mgrpl_setshob(0, carrier);
  if (int32_t st = C_fksy1_addbuf(carrier); st != 0) *iret = st;
}

void C_fksy1_ConvertHiddenMultiLine(const double* oldaxis, const double* newaxis, ELMPTR elmptr, int32_t hdnum,
                                    const double* hdinf, int32_t hdstyle, ELMPTR* newptr, int32_t* iret) {
  *iret = 0;
  double m = 0.0;
  if (!data_doubles(elmptr, 1, &m) || !std::isfinite(m) || m < 2) return;
  const Range R{{1.0, 0.0, std::trunc(m) - 1.0, 1.0}};
  struct MultiCopy : RangeCopy {
    const double *oldaxis, *newaxis;
    ELMPTR member;
    int32_t hdstyle;
    ELMPTR* newptr;
    int32_t copy(const Range& r, bool hidden) override {
      ELMPTR temp{0, 0};
      int32_t st = 0;
      C_fksy1_CreateMultiLine(member, r.v, &temp, &st);
      if (st != 0) {
        erase(temp);
        return st;
      }
      ELMPTR made{0, 0};
      if (hidden) C_fksy1_SetInheritMode(0);
      C_Expand_dtluse(oldaxis, newaxis, partsptr, temp, &made, &st);
      if (hidden) C_fksy1_SetInheritMode(1);
      erase(temp);
      if (st != 0 || made.hp == 0) return st;
      if (hidden) set_hidden_style(made, member, hdstyle);
      *newptr = made;
      return C_fksy1_addbuf(made);
    }
  } out;
  out.oldaxis = oldaxis, out.newaxis = newaxis, out.member = elmptr, out.hdstyle = hdstyle, out.newptr = newptr;
  *iret = position_walk(R, reinterpret_cast<const int32_t*>(hdinf), hdnum, 0, hdstyle, out);
}

void C_Expand_cvthdelm(const double* oldaxis, const double* newaxis, ELMPTR paptr, ELMPTR elmptr, ELMPTR* newptr,
                       ELMPTR** newptr2, int32_t* ptrcount, int32_t* iret) {
  *iret = 0;
  *newptr2 = nullptr;
  *ptrcount = 0;
  partsptr = paptr;
  int32_t status = 0;
  (void)C_mgqry_getstats(elmptr, &status);
  const int32_t hdnum = C_parts_gethdnum(elmptr);
  ptrbuf = static_cast<ELMPTR*>(C_subcore_malloc(int32_t(2 * sizeof(ELMPTR))));
  if (ptrbuf == nullptr) {
    *iret = 100;
    return;
  }
  ptrbuf[0] = ptrbuf[1] = ELMPTR{0, 0};
  bufcount = 0;
  bufcap = 2;

  PieceBuffer pieces;
  if ((status & kHiddenBit) == 0 || hdnum < 1 || !pieces.read(elmptr)) {
    C_fksy1_ConvertNonHiddenElement(oldaxis, newaxis, elmptr, newptr, iret);
  } else {
    const int32_t hdstyle = hidden_style_of(elmptr);
    const auto* hdinf = reinterpret_cast<const double*>(pieces.words);
    switch (C_mgqry_getgt(elmptr)) {
      case ELM_LINE:
      case ELM_ARC:
        C_fksy1_ConvertHiddenLineOrCircle(oldaxis, newaxis, elmptr, pieces.count, hdinf, hdstyle, newptr, iret);
        break;
      case ELM_SPLINE:
        C_fksy1_ConvertHiddenSpline(oldaxis, newaxis, elmptr, pieces.count, hdinf, hdstyle, newptr, iret);
        break;
      case ELM_MULTILINE:
        C_fksy1_ConvertHiddenMultiLine(oldaxis, newaxis, elmptr, pieces.count, hdinf, hdstyle, newptr, iret);
        break;
      default: C_fksy1_ConvertNonHiddenElement(oldaxis, newaxis, elmptr, newptr, iret); break;
    }
  }
  *newptr2 = ptrbuf;
  *ptrcount = std::max(bufcount / 2, int32_t(0));
  ptrbuf = nullptr;
  bufcount = bufcap = 0;
}
