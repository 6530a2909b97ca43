// Element queries: header fields and status bits, the decoded header,
// payload slices in words, doubles and half-words, application records of
// the data2 block, owning sets, the line width, pointer checks and the
// guarded word access used by the compaction.
//
// Every query first makes the element's model current (C_mltmi_micrnt);
// reads MODEL and the current areas only. Invariants:
//   1. Nothing here writes the model.
//   2. A read never leaves the allocated area (the accessors answer 0
//      outside it); reads beyond a block answer zeros.
//   3. Sub type, width code and end conditions are bytes 0..255 and are
//      read unsigned.
#include "elmstore.h"
#include "elmtypes.h"
#include "elmstore_int.h"
#include "meqry.h"
#include <algorithm>

// Makes ptr's model current; true when ptr names a header in use there.
static bool qry_elm(ELMPTR ptr) {
  return vgk_make_current(ptr.mno) == 0 && MD.cmno != 0 && vgk_is_used_hp(ptr.hp);
}
static int32_t qry_word(ELMPTR ptr, int32_t w) { return qry_elm(ptr) ? vgk_h4(ptr.hp + w) : 0; }
static int32_t qry_bit(ELMPTR ptr, int32_t bit) { return (uint32_t(qry_word(ptr, HW_STATUS)) >> bit) & 1u; }
static uint32_t qry_u(ELMPTR ptr, int32_t w) { return uint32_t(qry_word(ptr, w)); }

int32_t C_mgqry_getgt(ELMPTR p) { return int32_t(int16_t(uint16_t(qry_u(p, HW_SGTGT) >> 16))); }
int32_t C_mgqry_getsgt(ELMPTR p) { return int32_t((qry_u(p, HW_SGTGT) >> 8) & 0xFF); }
int32_t C_mgqry_gethlw(ELMPTR p) { return int32_t(qry_u(p, HW_SGTGT) & 0xFF); }
int32_t C_mgqry_gethend1(ELMPTR p) { return int32_t((qry_u(p, HW_RSVEND) >> 24) & 0xFF); }
int32_t C_mgqry_gethend2(ELMPTR p) { return int32_t((qry_u(p, HW_RSVEND) >> 16) & 0xFF); }
int32_t C_mgqry_gethls(ELMPTR p) { return int32_t(int16_t(uint16_t(qry_u(p, HW_STYCOL) & 0xFFFF))); }
int32_t C_mgqry_gethcolr(ELMPTR p) { return int32_t(int16_t(uint16_t(qry_u(p, HW_STYCOL) >> 16))); }
int32_t C_mgqry_getwork(ELMPTR p) { return qry_word(p, HW_WORK); }
int32_t C_mgqry_getvwptr(ELMPTR p) { return qry_word(p, HW_VIEW); }
int32_t C_mgqry_getd2ptr(ELMPTR p) { return qry_word(p, HW_DATA2); }
int32_t C_mgqry_getdtptr(ELMPTR p) { return qry_word(p, HW_DATA1); }
int32_t C_mgqry_getstptr(ELMPTR p) { return qry_word(p, HW_SET); }
int32_t C_mgqry_getatptr(ELMPTR p) { return qry_word(p, HW_ATTRIB); }
int32_t C_mgqry_getupptr(ELMPTR p) { return qry_word(p, HW_UP); }
int32_t C_mgqry_getdwptr(ELMPTR p) { return qry_word(p, HW_DOWN); }

// Payload length of the current model's element hp (0 without main block).
static int32_t qry_payload_len(int32_t hp) {
  const int32_t a = vgk_h4(hp + HW_DATA1);
  return a > 0 ? int32_t(std::max(int64_t(vgk_d4(a)) - 2, int64_t(0))) : 0;
}

int32_t C_mgqry_getdleng(ELMPTR p) { return qry_elm(p) ? qry_payload_len(p.hp) : 0; }

int32_t C_mgqry_getshob(ELMPTR p) { return qry_bit(p, VGK_ST_SHOB); }
int32_t C_mgqry_gethidb(ELMPTR p) { return qry_bit(p, VGK_ST_HIDB); }
int32_t C_mgqry_getersb(ELMPTR p) { return qry_bit(p, VGK_ST_ERSB); }
int32_t C_mgqry_getbrtb(ELMPTR p) { return qry_bit(p, VGK_ST_BRTB); }
int32_t C_mgqry_getpshob(ELMPTR p) { return qry_bit(p, VGK_ST_PSHOB); }
int32_t C_mgqry_getpdb(ELMPTR p) { return qry_bit(p, VGK_ST_PDB); }
int32_t C_mgqry_gthiden(ELMPTR p) { return qry_bit(p, VGK_ST_HIDEN); }
int32_t C_mgqry_getwrkb(ELMPTR p) { return qry_bit(p, VGK_ST_WRKB); }
int32_t C_mgqry_getinrfb(ELMPTR p) { return qry_bit(p, VGK_ST_INRFB); }
int32_t C_mgqry_getsymb(ELMPTR p) { return qry_bit(p, VGK_ST_SYMB); }
int32_t C_mgqry_getdimhb(ELMPTR p) { return qry_bit(p, VGK_ST_DIMHB); }
int32_t C_mgqry_getgrpb(int32_t iopt, ELMPTR p) {
  return (iopt >= 1 && iopt <= 4) ? qry_bit(p, VGK_ST_GRPB0 + iopt) : 0;
}

int32_t C_mgqry_getstats(ELMPTR p, int32_t* status) {
  if (!qry_elm(p)) return 1;
  *status = vgk_h4(p.hp + HW_STATUS);
  return 0;
}

int32_t C_mgqry_rtrvhd(ELMPTR p, int32_t* data, int32_t* dblock_len) {
  if (!qry_elm(p)) return 1;
  int32_t w[HW_WORDS];
  for (int32_t k = 0; k < HW_WORDS; ++k) w[k] = vgk_h4(p.hp + k);
  const uint32_t w0 = uint32_t(w[0]), w1 = uint32_t(w[1]), w2 = uint32_t(w[2]), st = uint32_t(w[4]);
  data[0] = int32_t(w0 >> 16);
  data[1] = int32_t((w0 >> 8) & 0xFF);
  data[2] = int32_t(st & 1u);
  data[3] = int32_t(w2 & 0xFFFF);
  data[4] = int32_t(w0 & 0xFF);
  data[5] = int32_t(w2 >> 16);
  data[6] = int32_t((w1 >> 24) & 0xFF);
  data[7] = int32_t((w1 >> 16) & 0xFF);
  data[8] = w[HW_VIEW];
  data[9] = w[HW_STATUS];
  data[10] = int32_t((st >> VGK_ST_ERSB) & 1u);
  data[11] = (st & (0xFu << VGK_ST_DSPB1)) ? 1 : 0;
  data[12] = int32_t((st >> VGK_ST_BRTB) & 1u);
  data[13] = w[HW_DATA2];
  data[14] = w[HW_DATA1];
  data[15] = w[HW_SET];
  data[16] = w[HW_ATTRIB];
  data[17] = w[HW_UP];
  data[18] = w[HW_DOWN];
  data[19] = p.hp;
  *dblock_len = qry_payload_len(p.hp);
  return 0;
}

int32_t C_mgqry_retrvh(ELMPTR p, int32_t* data, int32_t* len) {
  int32_t full[20];
  if (C_mgqry_rtrvhd(p, full, len) != 0) return 1;
  std::copy(full, full + 10, data);
  return 0;
}

int32_t C_mgqry_gethdr(ELMPTR p, int32_t* gt, int32_t* subgt, int32_t* sho, int32_t* len) {
  int32_t full[20], dl = 0;
  if (C_mgqry_rtrvhd(p, full, &dl) != 0) return 1;
  *gt = full[0];
  *subgt = full[1];
  *sho = full[2];
  *len = dl;
  return 0;
}

int32_t C_mgqry_getdlen(ELMPTR p, int32_t* length) {
  if (!qry_elm(p)) return 1;
  length[4] = 0;
  for (int32_t b = 1; b <= 4; ++b) {
    const int32_t a = vgk_h4(p.hp + vgk_block_word(b));
    length[b - 1] = a > 0 ? vgk_d4(a) : 0;
    length[4] += length[b - 1];
  }
  return 0;
}

// Copies n payload words of the block at a from word offset; zeros for any
// word outside the block.
static void qry_copy_words(int32_t a, int32_t off, int32_t n, int32_t* out) {
  const int64_t plen = a > 0 ? int64_t(vgk_d4(a)) - 2 : 0;  // a damaged length word may be any value
  for (int32_t k = 0; k < n; ++k) {
    const int64_t w = int64_t(off) + k;
    out[k] = (a > 0 && w >= 0 && w < plen) ? vgk_d4(int32_t(a + 2 + w)) : 0;
  }
}

int32_t C_mgqry_retrve_l(ELMPTR p, int32_t len, int32_t offset, int32_t* data) {
  if (!qry_elm(p)) return 1;
  if (len <= 0) return 0;
  qry_copy_words(vgk_h4(p.hp + HW_DATA1), offset, len, data);
  return 0;
}

int32_t C_mgqry_retrve(ELMPTR p, int32_t len, int32_t offset, void* data) {
  if (len <= 0) return qry_elm(p) ? 0 : 1;
  if (len > VGK_AREA_MAX_WORDS / 2) return 1;
  // Copy word by word into the caller's doubles (no aliasing of types).
  if (!qry_elm(p)) return 1;
  const int32_t a = vgk_h4(p.hp + HW_DATA1);
  if (vgk_payload_doubles(a, offset, len, data)) return 0;  // all inside: one copy
  auto* out = static_cast<unsigned char*>(data);
  for (int32_t k = 0; k < 2 * len; ++k) {
    int32_t w = 0;
    qry_copy_words(a, 2 * offset + k, 1, &w);
    std::memcpy(out + size_t(k) * 4, &w, 4);
  }
  return 0;
}

// Half-words of the block at a from half-word offset, sign-extended.
static void qry_copy_halves(int32_t a, int32_t off, int32_t n, int32_t* out) {
  const int64_t plen = a > 0 ? 2 * int64_t(vgk_d4(a) - 2) : 0;
  for (int32_t k = 0; k < n; ++k) {
    const int64_t h = int64_t(off) + k;
    out[k] = (a > 0 && h >= 0 && h < plen) ? vgk_d2(int32_t(2 * int64_t(a + 2) - 1 + h)) : 0;
  }
}

int32_t C_mgqry_retrvp(ELMPTR p, int32_t len, int32_t offset, int32_t* data) {
  if (!qry_elm(p)) return 1;
  if (len > 0) qry_copy_halves(vgk_h4(p.hp + HW_DATA1), offset, len, data);
  return 0;
}

int32_t C_mgqry_retrvp2(ELMPTR p, int32_t len, int32_t offset, int32_t* data) {
  if (!qry_elm(p)) return 1;
  if (len > 0) qry_copy_halves(vgk_h4(p.hp + HW_DATA2), offset, len, data);
  return 0;
}

// ---- records of the data2 block ------------------------------------------------

// Finds the no-th record of sub id subid; sets the record's payload offset
// (of its head word) and its length. False when absent or the block is
// damaged (a length below 1 or a record running past the block).
static bool qry_find_record(ELMPTR p, int32_t no, int32_t subid, int32_t* d2, int32_t* at, int32_t* rlen) {
  int32_t dptr = 0, dlen = 0;
  if (C_mgqry_ptrck2(p, &dptr, &dlen) != 0 || no < 1) return false;
  int32_t count = 0;
  for (int32_t pos = 0; pos < dlen;) {
    const uint32_t head = uint32_t(vgk_d4(dptr + 2 + pos));
    const int32_t len = int32_t(int16_t(uint16_t(head & 0xFFFF)));
    const int32_t id = int32_t(head >> 16);
    if (len < 1 || int64_t(pos) + len > dlen) return false;
    if (id == subid && ++count == no) {
      *d2 = dptr;
      *at = pos;
      *rlen = len;
      return true;
    }
    pos += len;
  }
  return false;
}

int32_t C_mgqry_retadta(ELMPTR p, int32_t alen, int32_t no, int32_t subid, int32_t* len, int32_t* adta) {
  int32_t d2 = 0, at = 0, rl = 0;
  *len = 0;
  if (!qry_find_record(p, no, subid, &d2, &at, &rl)) return 1;
  const int32_t n = std::min(std::max(alen, int32_t(0)), rl - 1);
  for (int32_t k = 0; k < n; ++k) adta[k] = vgk_d4(d2 + 2 + at + 1 + k);
  *len = n;
  return n < rl - 1 ? 2 : 0;
}

int32_t C_mgqry_rtsbdt_l(ELMPTR p, int32_t no, int32_t sub_id, int32_t len, int32_t offset, int32_t* data) {
  if (len <= 0) return 1;
  std::fill(data, data + len, 0);
  int32_t dptr = 0, dlen = 0;
  if (C_mgqry_ptrck2(p, &dptr, &dlen) != 0 || dlen < 3) return 1;
  int32_t d2 = 0, at = 0, rl = 0;
  if (!qry_find_record(p, no, sub_id, &d2, &at, &rl)) return 1;
  for (int32_t k = 0; k < len; ++k) {
    const int64_t w = int64_t(offset) + k;
    if (w >= 0 && w < rl - 1) data[k] = vgk_d4(int32_t(d2 + 2 + at + 1 + w));
  }
  return 0;
}

int32_t C_mgqry_getpar(ELMPTR setptr, int32_t length, int32_t offset, ELMPTR* ptrarr) {
  if (!qry_elm(setptr)) return 1;
  const int32_t s = vgk_h4(setptr.hp + HW_SET);
  const int32_t count = s > 0 ? vgk_d4(s + 2) : 0;
  const int32_t plen = s > 0 ? vgk_d4(s) - 2 : 0;
  for (int32_t k = 0; k < length; ++k) {
    const int64_t n = int64_t(offset) + k;
    if (s <= 0) {
      ptrarr[k] = ELMPTR{0, 0};
    } else if (n >= 0 && n < count && n + 1 < plen) {
      ptrarr[k] = ELMPTR{setptr.mno, vgk_d4(int32_t(s + 3 + n))};
    } else {
      ptrarr[k] = ELMPTR{setptr.mno, 0};
    }
  }
  return 0;
}

int32_t C_mgqry_getwdth(ELMPTR p, int32_t* lw, int32_t* idx, int32_t* endc, double* width) {
  *idx = *endc = 0;
  *width = 0.0;
  *lw = C_mgqry_gethlw(p);
  if (*lw != 100) return 0;
  int32_t rec = 0, n = 0;
  ELMPTR wt{};
  int32_t wd = 0, wlen = 0;
  if (C_mgqry_retadta(p, 1, 1, 5002, &n, &rec) == 1 || n < 1 || C_mltmi_micrnt(p.mno) != 0 ||
      C_meqry_qrywtbl(&wt, &wd, &wlen) != 0) {
    *lw = 0;
    return 0;
  }
  const int32_t index = int32_t(uint32_t(rec) & 0xFFFF);
  const int32_t entries = wlen / 3;
  if (index <= 0 || index > entries) {
    *lw = 0;
    return 0;
  }
  *idx = index;
  *endc = int32_t(uint32_t(rec) >> 16);
  *width = vgk_d8(wd + 2 + 3 * (index - 1) + 1);
  return 0;
}

int32_t C_mgqry_gttextid(ELMPTR p) {
  if (C_mgqry_getgt(p) != ELM_TEXT) return 0;
  int32_t v = 0, n = 0;
  if (C_mgqry_retadta(p, 1, 1, 5400, &n, &v) == 1 || n < 1) return 0;
  return (v >= 2 && v <= 8) ? v : 0;
}

// ---- pointer checks -------------------------------------------------------------

void C_mgqry_ptrchk(ELMPTR p, int32_t* err) {
  *err = vgk_make_current(p.mno) == 0 && vgk_hp_checked(p.hp) ? 0 : 1;
}

int32_t C_mgqry_ptrck2(ELMPTR p, int32_t* dptr, int32_t* dlen) {
  *dptr = *dlen = 0;
  if (vgk_make_current(p.mno) != 0 || MD.cmno == 0 || !vgk_is_used_hp(p.hp)) return 2;
  const int32_t a = vgk_h4(p.hp + HW_DATA2);
  if (a == 0) return 1;
  if (!vgk_block_sane(a) || vgk_d4(a + 1) != p.hp) return 2;
  *dptr = a;
  *dlen = vgk_d4(a) - 2;
  return 0;
}

// ---- guarded word access ------------------------------------------------------------

// A size limit of 0 (a model opened without limits) stands for the largest
// area: twice 0 would refuse every index of such a model, although its
// areas may hold any number of words up to that size.
static int64_t chk_limit(int32_t lim) { return 2 * int64_t(lim != 0 ? lim : VGK_AREA_MAX_WORDS); }
int32_t C_chkhptr(int32_t i) { return (i < 0 || i > chk_limit(MODEL.mhamax)) ? 1 : 0; }
int32_t C_chkdptr(int32_t i) { return (i < 0 || i > chk_limit(MODEL.mdamax)) ? 1 : 0; }
int32_t C_chklen(int32_t n) { return n <= 0 ? 1 : 0; }

int32_t C_chk_ivmih2(int32_t i) { return C_chkhptr(i) ? 0 : vgk_h2(i); }
int32_t C_chk_ivmid2(int32_t i) { return C_chkdptr(i) ? 0 : vgk_d2(i); }
// Word index i tested as half-word index 2i, without overflow.
static bool chk_h4_bad(int64_t i) { return i < 0 || 2 * i > chk_limit(MODEL.mhamax); }
static bool chk_d4_bad(int64_t i) { return i < 0 || 2 * i > chk_limit(MODEL.mdamax); }
int32_t C_chk_ivmih4(int32_t i) { return chk_h4_bad(i) ? 0 : vgk_h4(i); }
int32_t C_chk_ivmid4(int32_t i) { return chk_d4_bad(i) ? 0 : vgk_d4(i); }

void C_chk_gvmih2(int16_t* dst, int32_t i, int32_t n) {
  if (n <= 0 || C_chkhptr(i) || int64_t(i) + n - 1 > chk_limit(MODEL.mhamax)) { dst[0] = 0; return; }
  for (int32_t k = 0; k < n; ++k) dst[k] = int16_t(vgk_h2(i + k));
}
void C_chk_gvmid2(int16_t* dst, int32_t i, int32_t n) {
  if (n <= 0 || C_chkdptr(i) || int64_t(i) + n - 1 > chk_limit(MODEL.mdamax)) { dst[0] = 0; return; }
  for (int32_t k = 0; k < n; ++k) dst[k] = int16_t(vgk_d2(i + k));
}
void C_chk_gvmih4(int32_t* dst, int32_t i, int32_t n) {
  if (n <= 0 || chk_h4_bad(i) || chk_h4_bad(int64_t(i) + n - 1)) { dst[0] = 0; return; }
  for (int32_t k = 0; k < n; ++k) dst[k] = vgk_h4(i + k);
}
void C_chk_gvmid4(int32_t* dst, int32_t i, int32_t n) {
  if (n <= 0 || chk_d4_bad(i) || chk_d4_bad(int64_t(i) + n - 1)) { dst[0] = 0; return; }
  for (int32_t k = 0; k < n; ++k) dst[k] = vgk_d4(i + k);
}

int32_t C_tool1_ptrcv2(int32_t* ptr, int32_t type) {
  const int32_t v = *ptr;
  if (type == 1 || type == 11) {
    if (v == 0) return type == 1 ? 0 : 1;
    if (vgk_is_hp(v) && uint32_t(v) < uint32_t(MODEL.munint) && vgk_h4(v + HW_WORK) != 0) return 0;
    return 1;
  }
  if (v != 0) *ptr = vgk_h4(v + HW_WORK);
  return 0;
}
