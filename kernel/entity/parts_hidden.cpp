// Hidden-line data: the stretches of a primitive hidden behind other
// geometry (record 5101 on the element, flagged by status bit 21) and the
// line style of hidden stretches (record 5100 on a model's header).
//
// A stretch record is {n, n stretches}; a stretch is 6 words for lines and
// circles, 10 for splines and multi-lines; a point's record is the count
// alone. The caller's buffer sees the stretches as doubles (3 or 5 each).
//
// Invariant: a count read from a model is cut to the whole stretches its
// record holds, so no read ever goes past the record or the caller's
// buffer sized by that count.
#include <cstring>

#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "merpl.h"
#include "neighbour_svc.h"
#include "subcore.h"

namespace {

constexpr int32_t kStyleSubId = 5100;
constexpr int32_t kStretchSubId = 5101;
constexpr int32_t kMaxRecordWords = 0x7FFE;  // a record length is a signed half-word, head word included

bool style_valid(int32_t s) { return (s >= 0 && s <= 6) || s == 9; }

bool elm_valid(ELMPTR p) {
  int32_t err = 1;
  C_mgqry_ptrchk(p, &err);
  return err == 0;
}

// Words per stretch of the element's type: 0 for a point, -1 for a type
// that carries no hidden-line data.
int32_t stretch_words(ELMPTR p) {
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  C_mgqry_gethdr(p, &gt, &sgt, &sho, &len);
  switch (gt) {
    case ELM_POINT: return 0;
    case ELM_LINE:
    case ELM_ARC: return 6;
    case ELM_SPLINE:
    case ELM_MULTILINE: return 10;
    default: return -1;
  }
}

// The stretch count of a valid element of words-per-stretch w, cut to the
// whole stretches of its record; -3 without a record.
int32_t stored_count(ELMPTR p, int32_t w) {
  const int32_t len = C_parts_adsublen(p, 1, kStretchSubId);
  if (len < 1) return -3;
  int32_t n = 0, got = 0;
  if (C_mgqry_retadta(p, 1, 1, kStretchSubId, &got, &n) == 1 || got < 1) return -3;
  const int32_t whole = w == 0 ? 1 : (len - 1) / w;
  return n < 0 ? 0 : (n > whole ? whole : n);
}

}  // namespace

int32_t vgk_parts_stretch_words(ELMPTR ptr) { return stretch_words(ptr); }

int32_t C_parts_adsublen(ELMPTR ptr, int32_t no, int32_t subid) {
  if (no < 1 || !elm_valid(ptr)) return 0;
  int32_t d2 = 0, plen = 0;
  if (C_mgqry_ptrck2(ptr, &d2, &plen) != 0 || d2 <= 0 || plen < 1) return 0;
  int32_t count = 0;
  for (int32_t pos = 0; pos < plen;) {
    const uint32_t head = uint32_t(vgk_d4(int64_t(d2) + 2 + pos));
    const int32_t rl = int32_t(int16_t(uint16_t(head & 0xFFFFu)));
    if (rl < 1 || int64_t(pos) + rl > plen) return 0;  // damaged block
    if (int32_t(head >> 16) == subid && ++count == no) return rl - 1;
    pos += rl;
  }
  return 0;
}

int32_t C_parts_sethdsty(int32_t hdtype) {
  if (!style_valid(hdtype)) return -5;
  return C_mgrpl_repadta(ELMPTR{MD.amno, 1}, 1, kStyleSubId, 1, &hdtype) == 0 ? 0 : -6;
}

int32_t C_parts_gethdsty(int32_t modelno) {
  if (!vgk_model_valid(modelno)) return -5;
  int32_t v = 0, len = 0;
  const int32_t st = C_mgqry_retadta(ELMPTR{modelno, 1}, 1, 1, kStyleSubId, &len, &v);
  if (st == 1) return -4;
  if (len < 1) return -5;
  return style_valid(v) ? v : -5;
}

int32_t C_parts_sethdinf(ELMPTR elmptr, int32_t hdnum, const double* hdinfo) {
  if (!elm_valid(elmptr)) return -1;
  const int32_t w = stretch_words(elmptr);
  if (w < 0) return -2;
  if (w == 0 ? (hdnum < 0 || hdnum > 1) : hdnum <= 0) return -7;
  const int64_t words = w == 0 ? 1 : int64_t(w) * hdnum + 1;
  if (words > kMaxRecordWords) return -6;
  auto* rec = static_cast<int32_t*>(C_subcore_malloc(int32_t(words) * int32_t(sizeof(int32_t))));
  if (rec == nullptr) return -6;
  rec[0] = hdnum;
  if (w > 0) std::memcpy(rec + 1, hdinfo, size_t(words - 1) * sizeof(int32_t));
  const int32_t st = C_mgrpl_repadta(elmptr, 1, kStretchSubId, int32_t(words), rec);
  C_subcore_free(rec);
  if (st == VGK_E_FULL) return -9;
  if (st != 0) return -6;
  C_merpl_sthiden(1, elmptr);
  return 0;
}

int32_t C_parts_gethdnum(ELMPTR elmptr) {
  if (!elm_valid(elmptr)) return -1;
  const int32_t w = stretch_words(elmptr);
  if (w < 0) return -2;
  return stored_count(elmptr, w);
}

int32_t C_parts_gethdinf(ELMPTR elmptr, double* hdinfo) {
  if (!elm_valid(elmptr)) return -1;
  const int32_t w = stretch_words(elmptr);
  if (w < 0) return -2;
  const int32_t n = stored_count(elmptr, w);
  if (n <= 0 || w == 0) return n;
  const int32_t words = w * n + 1;
  auto* rec = static_cast<int32_t*>(C_subcore_malloc(words * int32_t(sizeof(int32_t))));
  if (rec == nullptr) return -6;
  int32_t got = 0;
  const bool read = C_mgqry_retadta(elmptr, words, 1, kStretchSubId, &got, rec) != 1 && got == words;
  if (read) std::memcpy(hdinfo, rec + 1, size_t(words - 1) * sizeof(int32_t));
  C_subcore_free(rec);
  return read ? n : -3;
}

int32_t C_parts_gethdls(ELMPTR elmptr, int32_t position) {
  if (!elm_valid(elmptr)) return -1;
  const int32_t w = stretch_words(elmptr);
  if (w < 0) return -2;
  const int32_t n = stored_count(elmptr, w);
  if (position <= 0 || position > n) return -3;
  if (w == 0) return -2;
  int32_t v = 0;
  if (C_mgqry_rtsbdt_l(elmptr, 1, kStretchSubId, 1, w * (position - 1) + 2, &v) != 0) return -3;
  return v;
}

void C_parts_rmvhdinf(ELMPTR elmptr) {
  if (!elm_valid(elmptr) || stretch_words(elmptr) < 0) return;
  if (C_meers_deladta(elmptr, 1, kStretchSubId) == 0) C_merpl_sthiden(0, elmptr);
}
