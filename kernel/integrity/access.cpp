// Bounds-checked access to the current model for the integrity test, and
// the shared checks of header fields, pointers, real values, traversal slots
// and area definitions.
//
// Reads MODEL (munint, mdatao), MD4H and MD4D on every call; the put and move
// functions grow the areas through C_mltmi_miexp and keep MODEL.mhasiz,
// MODEL.mdasiz and the group-bit pages (C_group_makgpbit) in step.
// Invariants:
//  1. A header word w is valid when 1 <= w < munint, a data word when
//     1 <= w < mdatao; half-word h when 0 < h < 2*munint (2*mdatao). Reads
//     also need the word to be allocated; a read range must be valid from
//     its first to its last unit, else nothing is copied and the first unit
//     is 0.
//  2. Positions are widened to 64 bits before any sum, so a hostile pointer
//     or length never wraps into the area.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <cstring>
#include <vector>

#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "integrity_int.h"
#include "subcore.h"

namespace {

bool half_valid(int64_t h, bool header) {
  const int64_t limit = 2 * int64_t(header ? MODEL.munint : MODEL.mdatao);
  return h > 0 && h < limit;
}
bool word_valid(int64_t w, bool header) { return half_valid(2 * w, header); }

VGK_WORDVIEW& view(bool header) { return header ? MD4H : MD4D; }

// Word w of an area when valid and allocated, else 0.
int32_t word_at(int64_t w, bool header) {
  const VGK_WORDVIEW& v = view(header);
  return word_valid(w, header) && v.base && w <= v.len ? v.base[w - 1] : 0;
}
int32_t half_at(int64_t h, bool header) {
  if (!half_valid(h, header)) return 0;
  return vgk_half_of(word_at((h + 1) / 2, header), int32_t(h & 1 ? 1 : 2));
}

// Makes the area hold `words` words: 1 when it does (grown to words + 4096
// when short), 0 after raising the memory flag.
bool reserve_words(int64_t words, bool header) {
  if (MD.cmno == 0) return false;
  const VGK_WORDVIEW& v = view(header);
  if (words <= v.len) return true;
  const int64_t size = words + VGK_GUARD_SLACK_WORDS;
  if (size > VGK_AREA_MAX_WORDS || C_mltmi_miexp(MD.cmno, header ? 0 : 1, int32_t(size)) != 0) {
    C_subcore_msgflg(4);
    return false;
  }
  (header ? MODEL.mhasiz : MODEL.mdasiz) = int32_t(size);
  return true;
}

// Keeps the group-bit pages ahead of header number n (from 0).
void extend_group_pages(int64_t n) {
  if (n > INT32_MAX) n = INT32_MAX;
  if (C_group_makgpbit(int32_t(n)) != 0) C_subcore_msgflg(4);
}

void put_half(int64_t h, int32_t value, bool header) {
  int32_t& w = view(header).base[(h + 1) / 2 - 1];
  const uint32_t u = uint32_t(w), v16 = uint32_t(value) & 0xFFFFu;
  w = int32_t(h & 1 ? (u & 0xFFFF0000u) | v16 : (u & 0x0000FFFFu) | (v16 << 16));
}

template <class T>
void get_units(T* data, int32_t ptr, int32_t len, bool header, bool halves) {
  if (!data) return;
  const int64_t last = int64_t(ptr) + len - 1;
  const bool ok = len > 0 && (halves ? half_valid(ptr, header) && half_valid(last, header)
                                     : word_valid(ptr, header) && word_valid(last, header) &&
                                           last <= view(header).len);
  if (!ok) {
    data[0] = 0;
    return;
  }
  for (int64_t i = 0; i < len; ++i)
    data[i] = halves ? T(half_at(ptr + i, header)) : T(word_at(ptr + i, header));
}

template <class T>
void put_units(const T* data, int32_t ptr, int32_t len, bool header, bool halves) {
  if (!data || len <= 0 || !(halves ? half_valid(ptr, header) : word_valid(ptr, header))) return;
  const int64_t end = int64_t(ptr) + len;
  if (header) extend_group_pages(halves ? (end - 1) / 24 : (end - 1) / 12);
  if (!reserve_words(halves ? end / 2 + 1 : end - 1, header)) return;
  for (int64_t i = 0; i < len; ++i) {
    if (halves)
      put_half(ptr + i, int32_t(data[i]), header);
    else
      view(header).base[ptr + i - 1] = int32_t(data[i]);
  }
}

void move_units(int32_t ptr1, int32_t ptr2, int32_t len, bool header, bool halves) {
  if (len <= 0) return;
  const bool ok = halves ? half_valid(ptr1, header) && half_valid(ptr2, header)
                         : word_valid(ptr1, header) && word_valid(ptr2, header);
  if (!ok) return;
  std::vector<int32_t> units(size_t(len) <= size_t(2) * size_t(view(header).len) + 2 ? size_t(len) : 0);
  if (units.size() != size_t(len)) return;  // a source longer than the area
  for (int64_t i = 0; i < len; ++i)
    units[size_t(i)] = halves ? half_at(ptr2 + i, header) : word_at(ptr2 + i, header);
  const int64_t end = int64_t(ptr1) + len;
  if (header) extend_group_pages(halves ? (end - 1) / 24 : (end - 1) / 12);
  if (!reserve_words(halves ? end / 2 + 1 : end - 1, header)) return;
  for (int64_t i = 0; i < len; ++i) {
    if (halves)
      put_half(ptr1 + i, units[size_t(i)], header);
    else
      view(header).base[ptr1 + i - 1] = units[size_t(i)];
  }
}

bool in_list(int32_t v, std::initializer_list<int32_t> list) {
  for (int32_t x : list)
    if (x == v) return true;
  return false;
}

bool valid_end_condition(int32_t v) { return (v >= 0 && v <= 7) || (v >= 9 && v <= 15) || in_list(v, {17, 18, 31, 32}); }

}  // namespace

// ---- accessors -------------------------------------------------------------------

int32_t C_dump_ivmih2(int32_t ptr) { return half_at(ptr, true); }
int32_t C_dump_ivmid2(int32_t ptr) { return half_at(ptr, false); }
int32_t C_dump_ivmih4(int32_t ptr) { return word_at(ptr, true); }
int32_t C_dump_ivmid4(int32_t ptr) { return word_at(ptr, false); }
void C_dump_gvmih2(int16_t* data, int32_t ptr, int32_t len) { get_units(data, ptr, len, true, true); }
void C_dump_gvmid2(int16_t* data, int32_t ptr, int32_t len) { get_units(data, ptr, len, false, true); }
void C_dump_gvmih4(int32_t* data, int32_t ptr, int32_t len) { get_units(data, ptr, len, true, false); }
void C_dump_gvmid4(int32_t* data, int32_t ptr, int32_t len) { get_units(data, ptr, len, false, false); }
void C_dump_pvmih2(const int16_t* data, int32_t ptr, int32_t len) { put_units(data, ptr, len, true, true); }
void C_dump_pvmid2(const int16_t* data, int32_t ptr, int32_t len) { put_units(data, ptr, len, false, true); }
void C_dump_pvmih4(const int32_t* data, int32_t ptr, int32_t len) { put_units(data, ptr, len, true, false); }
void C_dump_pvmid4(const int32_t* data, int32_t ptr, int32_t len) { put_units(data, ptr, len, false, false); }
void C_dump_mvmih2(int32_t ptr1, int32_t ptr2, int32_t len) { move_units(ptr1, ptr2, len, true, true); }
void C_dump_mvmid2(int32_t ptr1, int32_t ptr2, int32_t len) { move_units(ptr1, ptr2, len, false, true); }
void C_dump_mvmih4(int32_t ptr1, int32_t ptr2, int32_t len) { move_units(ptr1, ptr2, len, true, false); }
void C_dump_mvmid4(int32_t ptr1, int32_t ptr2, int32_t len) { move_units(ptr1, ptr2, len, false, false); }

int32_t C_dump_st_chklen(int32_t len) { return len <= 0 ? 1 : 0; }
int32_t C_dump_st_chkhptr(int32_t ptr) { return half_valid(ptr, true) ? 0 : 1; }
int32_t C_dump_st_chkdptr(int32_t ptr) { return half_valid(ptr, false) ? 0 : 1; }

// ---- header fields -----------------------------------------------------------------

int32_t dump_h4(int64_t w) { return word_at(w, true); }
int32_t dump_d4(int64_t w) { return word_at(w, false); }
int32_t dump_h2(int64_t h) { return half_at(h, true); }
int32_t dump_d2(int64_t h) { return half_at(h, false); }
int32_t dump_type(int64_t hp) { return dump_h2(2 * hp); }
int32_t dump_sgt(int64_t hp) { return dump_h2(2 * hp - 1) / 256; }
int32_t dump_lw(int64_t hp) { return dump_h2(2 * hp - 1) & 0xFF; }
int32_t dump_data1(int64_t hp) { return dump_h4(hp + 7); }
int32_t dump_length(int64_t hp) { return dump_d4(dump_data1(hp)); }
int32_t dump_payload(int64_t hp, int64_t n) { return dump_d4(int64_t(dump_data1(hp)) + 2 + n); }
double dump_double(int64_t data_ptr) {
  if (!word_valid(data_ptr, false) || !word_valid(data_ptr + 1, false)) return 0.0;
  const int32_t w[2] = {dump_d4(data_ptr), dump_d4(data_ptr + 1)};
  double d;
  std::memcpy(&d, w, sizeof d);
  return d;
}
double dump_payload_double(int64_t hp, int64_t n) { return dump_double(int64_t(dump_data1(hp)) + 2 + n); }
void dump_put_h4(int64_t w, int32_t v) {
  if (w >= 1 && w <= INT32_MAX) C_dump_pvmih4(&v, int32_t(w), 1);
}
void dump_put_d4(int64_t w, int32_t v) {
  if (w >= 1 && w <= INT32_MAX) C_dump_pvmid4(&v, int32_t(w), 1);
}
void dump_put_h2(int64_t h, int32_t v) {
  const int16_t half = int16_t(v);
  if (h >= 1 && h <= INT32_MAX) C_dump_pvmih2(&half, int32_t(h), 1);
}

int64_t dump_block_words(int64_t d, int64_t len) {
  const int64_t inside = int64_t(MODEL.mdatao) - d;
  const int64_t n = len < inside ? len : inside;
  return n > 0 ? n : 0;
}

DumpBlockStarts::DumpBlockStarts() {
  for (int32_t hp = 1; hp < dump_header_end(); hp += 12) {
    if (dump_data1(hp) == 0) continue;  // a free header names no block
    for (int32_t w : {DUMP_HW_DATA1, DUMP_HW_DATA2, DUMP_HW_SET, DUMP_HW_ATTRIB}) {
      const int32_t b = dump_h4(int64_t(hp) + w);
      if (b >= 1 && b < MODEL.mdatao) starts_.push_back(b);
    }
  }
  std::sort(starts_.begin(), starts_.end());
}

int64_t DumpBlockStarts::room(int64_t d, int64_t len) const {
  const int64_t words = dump_block_words(d, len);
  const auto next = std::upper_bound(starts_.begin(), starts_.end(), d);
  return next != starts_.end() && *next < d + words ? *next - d : words;
}

int32_t dump_header_end() {
  const int64_t allocated = int64_t(MD4H.base ? MD4H.len : 0) / 12 * 12 + 1;
  return int32_t(allocated < MODEL.munint ? allocated : MODEL.munint);
}

void dump_set_work(int32_t hp, int32_t value) {
  const int64_t w = int64_t(hp) + 3;
  if (word_valid(w, true) && MD4H.base && w <= MD4H.len) MD4H.base[w - 1] = value;
}

bool dump_is_type(int64_t hp, int32_t type) {
  return hp >= INT32_MIN && hp <= INT32_MAX && C_dump_ptrchk(1, int32_t(hp)) == 0 && dump_type(hp) == type;
}

// ---- shared checks ----------------------------------------------------------------

int32_t C_dump_ptrchk(int32_t iopt, int32_t ptr) {
  if (iopt == 1) return ptr % 12 == 1 && ptr >= 1 && ptr <= MODEL.munint && dump_data1(ptr) != 0 ? 0 : 1;
  if (iopt == 2) return ptr >= 1 && ptr <= MODEL.mdatao ? 0 : 1;
  return 1;
}

void C_dump_chkhdta0(int32_t mask, int32_t elmptr) {
  const int64_t h = 2 * int64_t(elmptr);
  struct Field {
    int32_t bit, code, value;
  } fields[] = {
      {0x1, 1029, dump_h2(h - 1) & 0xFF},
      {0x2, 1030, dump_h2(h - 1) / 256},
      {0x4, 1031, dump_h2(h + 1)},
      {0x8, 1032, dump_h2(h + 2) & 0xFF},
      {0x10, 1033, dump_h2(h + 2) / 256},
      {0x20, 1034, dump_h2(h + 3)},
      {0x40, 1035, dump_h2(h + 4)},
      {0x80, 1036, dump_h4(int64_t(elmptr) + 4)},
      {0x100, 1026, dump_h4(int64_t(elmptr) + 5)},
      {0x200, 1013, dump_h4(int64_t(elmptr) + 6)},
      {0x800, 1014, dump_h4(int64_t(elmptr) + 8)},
      {0x1000, 1015, dump_h4(int64_t(elmptr) + 9)},
      {0x2000, 1027, dump_h4(int64_t(elmptr) + 10)},
      {0x4000, 1028, dump_h4(int64_t(elmptr) + 11)},
  };
  for (const Field& f : fields)
    if ((mask & f.bit) && f.value != 0) dump_report(f.code, elmptr, f.value);
}

void C_dump_chkhdta(int32_t mask, int32_t elmptr) {
  const int64_t h = 2 * int64_t(elmptr);
  if (mask & 0x1) {
    int32_t lw = dump_h2(h - 1) & 0xFF;
    if (!((lw >= 0 && lw <= 12) || lw == 100)) dump_report(1029, elmptr, lw);
  }
  if (mask & 0x8) {
    int32_t end2 = dump_h2(h + 2) & 0xFF;
    if (!valid_end_condition(end2)) dump_report(1032, elmptr, end2);
  }
  if (mask & 0x10) {
    int32_t end1 = dump_h2(h + 2) / 256;
    if (!valid_end_condition(end1)) dump_report(1033, elmptr, end1);
  }
  if (mask & 0x20) {
    int32_t ls = dump_h2(h + 3);
    bool ok = (ls >= 0 && ls <= 10) || (ls >= 101 && ls <= 118) || (ls >= 201 && ls <= 218);
    if (ls == 8 && dump_type(elmptr) == 3) ok = false;
    if (!ok) dump_report(1034, elmptr, ls);
  }
  if (mask & 0x40) {
    int32_t color = dump_h2(h + 4);
    if (color < 0 || color > 128) dump_report(1035, elmptr, color);
  }
}

void C_dump_chkhtod(int32_t mask, int32_t elmptr) {
  struct Pointer {
    int32_t bit, word, bad_code, back_code, count_code, entry_code;
    bool zero_allowed, empty_allowed;
  } pointers[] = {
      {0x400, 7, 1011, 1022, 0, 0, false, false},
      {0x200, 6, 1013, 1023, 0, 0, true, false},
      {0x800, 8, 1014, 1024, 1042, 1043, true, false},
      {0x1000, 9, 1015, 1025, 1042, 1044, true, true},
  };
  for (const Pointer& p : pointers) {
    if (!(mask & p.bit)) continue;
    const int32_t d = dump_h4(int64_t(elmptr) + p.word);
    if (d == 0 && p.zero_allowed) continue;
    if (C_dump_ptrchk(2, d) != 0) dump_report(p.bad_code, elmptr, d);
    if (dump_d4(int64_t(d) + 1) != elmptr) dump_report(p.back_code, elmptr, d);
    if (!p.count_code) continue;
    const int32_t n = dump_d4(int64_t(d) + 2);
    if (n < 0 || (n == 0 && !p.empty_allowed)) dump_report(p.count_code, elmptr, n);
    const int64_t inside = dump_block_words(d, int64_t(n) + 3) - 3;
    for (int64_t i = 1; i <= n && i <= inside; ++i) {
      const int64_t pos = int64_t(d) + 2 + i;
      const int32_t e = dump_d4(pos);
      if (C_dump_ptrchk(1, e) != 0) {
        dump_report(p.entry_code, elmptr, int32_t(pos), e);
        break;
      }
    }
  }
}

int32_t C_dump_chkdvl(double val) {
  if (val == 0.0) return 0;
  const int kind = std::fpclassify(val);
  if (kind != FP_NORMAL) return 1;  // denormal, infinite or not a number
  return val > -1e15 && val < 1e15 ? 0 : 1;
}

void C_dump_chkrdata(int32_t iopt, int32_t elmptr, int32_t data_ptr) {
  const double d = dump_double(data_ptr);
  bool bad = C_dump_chkdvl(d) != 0;
  if (iopt == 1 && d != 0.0 && std::fabs(d) > g_dump.chk_value) bad = true;
  if (iopt == 2 && d == 0.0) bad = true;
  if (iopt == 3 && d < 0.0) bad = true;
  if (bad) dump_report_real(1039, elmptr, data_ptr, 3, d);
}

void C_dump_chktrvsl(int32_t iopt, int32_t elmptr, int32_t data_ptr, int32_t vdsp_h_ptr) {
  if (elmptr == vdsp_h_ptr) return;
  const int32_t type = dump_type(elmptr);
  bool ok;
  switch (iopt) {
    case 1:
    case 2:
    case 3:
      ok = type == iopt;
      break;
    case 4:
      ok = in_list(type, {12, 15, 21, 25});
      break;
    case 5:
      ok = in_list(type, {ELM_TEXT, ELM_TEXT_1010});
      break;
    case 6:
      ok = in_list(type, {2000, 2001, 2002, 2003, 2005, 2007, 2008, 2010, 2110});
      break;
    case 7:
      ok = in_list(type, {3006, 3008, 3009, 3011, 3012, 3014, 3015, 3016, 3018, 3019, 3020, 3021, 3030, 3031, 3032,
                          3500, 9450, 9501, 9502, 9503, 9504});
      break;
    default:
      return;
  }
  if (!ok) dump_report(1038, vdsp_h_ptr, data_ptr, elmptr);
}

namespace {

// A double at position p must lie in [lo, hi], else 1039.
void check_range(int32_t elmptr, int64_t p, double lo, double hi) {
  const double v = dump_double(p);
  if (!(v >= lo && v <= hi)) dump_report_real(1039, elmptr, int32_t(p), 3, v);
}

void check_flag(int32_t elmptr, int64_t p) {
  const int32_t flag = dump_d4(p);
  if (flag != 0 && flag != 1) dump_report(1381, elmptr, int32_t(p), flag);
}

void check_reals(int32_t elmptr, int64_t from, int64_t count) {
  for (int64_t k = 0; k < count; ++k) {
    const int64_t p = from + 2 * k;
    if (p > INT32_MAX) return;
    C_dump_chkrdata(1, elmptr, int32_t(p));
  }
}

}  // namespace

// A spline or multi-line entry whose own count would not move the walk
// forward, or would carry it past the definition's length, ends the walk
// with 1010 (an invalid data value) at the count's position with the count:
// the count is what is wrong, not a segment flag (1381).
void C_dump_chkaread(int32_t elmptr, int32_t data_ptr) {
  const int64_t start = data_ptr;
  const int64_t end = start + (dump_d2(2 * start - 1) & 0xFFFF);
  int64_t i = start + 1;
  while (i < end) {
    const int32_t first = dump_d4(i);
    const int32_t type = int32_t(uint32_t(first) >> 16);
    int64_t next;
    if (type == ELM_LINE || type == ELM_ARC) {
      check_reals(elmptr, i + 1, 5);
      check_flag(elmptr, i + 11);
      next = i + 12;
    } else if (type == ELM_SPLINE) {
      const int32_t n_word = dump_d4(i + 1);
      int64_t n = n_word;
      const int32_t sub = int32_t(uint32_t(first) & 0xFFFF);
      next = i + 2 + n;
      // An entry whose own count would not move the walk forward, or would
      // carry it past the definition's end, is reported as a bad value
      // (1010 at the count, with the count) and ends the walk. Taken as it
      // stands, such a count would have its words checked as this entry's
      // reals although they are the next definitions' or another element's
      // words (and as many as a hostile count says); the report names the
      // damaged word instead. The same for a multi-line's point count below.
      if (next <= i || next > end) {
        dump_report(1010, elmptr, int32_t(i + 1), n_word);
        return;
      }
      int64_t p = i + 2;
      if (sub == 2) {
        check_range(elmptr, p, 1, 200);
        check_range(elmptr, p + 2, 0, 1);
        check_range(elmptr, p + 4, 1, 200);
        check_range(elmptr, p + 6, 0, 1);
        check_reals(elmptr, p + 8, 1);
        p = i + 12;
        n -= 10;
      }
      check_range(elmptr, p, 1, 200);
      check_range(elmptr, p + 2, 0, 1);
      check_range(elmptr, p + 4, 1, 200);
      check_range(elmptr, p + 6, 0, 1);
      const int64_t reals = n >= 9 ? (n - 9) / 2 : 0;
      check_reals(elmptr, p + 8, reals);
      check_flag(elmptr, p + 8 + 2 * reals);
    } else if (type == ELM_MULTILINE) {
      const double count = dump_double(i + 1);
      const int64_t c = std::isfinite(count) && std::fabs(count) < 1e9 ? int64_t(count) : -1;
      next = i + (c + 1) * 4;
      if (next <= i || next > end) {
        dump_report(1010, elmptr, int32_t(i + 1), int32_t(c));
        return;
      }
      check_reals(elmptr, i + 3, 2 * c);
      check_flag(elmptr, i + 3 + 4 * c);
    } else {
      dump_report(1382, elmptr, int32_t(i), type);
      return;
    }
    i = next;
  }
}
