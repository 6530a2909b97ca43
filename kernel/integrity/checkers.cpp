// Levels 3 to 5 of the integrity test: the element-type table and one
// checker per element type. Level 1 of a checker (test level 3) looks at its
// pointers, level 2 (test level 4) at its header fields and data layout,
// level 3 (test level 5) at its real values.
//
// Reads the current model through the checked accessors only; writes
// nothing.
// Invariants:
//  1. Every loop over entries, pairs or records is bounded by the block's
//     own length (and a length from the model is never trusted beyond the
//     data area: reads past it give 0).
//  2. A check that does not end the checker lets the next check run, as a
//     finding must not hide the others.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "elmstore.h"
#include "elmtypes.h"
#include "integrity_int.h"
#include "meqry.h"

namespace {

constexpr double kArcSlack = 6.284185307179586;  // 2 pi plus 0.001 radians

// One element under test.
struct Elm {
  // An element is named by hp, the word position of its header. The other fields are copies read
  // once in the constructor, so all checks in one checker call work on the same values.
  int32_t hp;
  int64_t d;    // data position of the main block
  int32_t len;  // its length in words, prefix included
  int32_t sgt, lw, end1, end2, style;

  explicit Elm(int32_t h) : hp(h) {
    // The order matters: the length is read from the first word of the main block, so d must be
    // known before len.
    d = dump_data1(h);
    len = dump_d4(d);
    sgt = dump_sgt(h);
    lw = dump_lw(h);
    const int32_t ends = dump_h2(2 * int64_t(h) + 2);
    // One half-word holds both end fields, END2 in the low byte and END1 above it. For example
    // 1797 (0x0705) gives end2 = 5 and end1 = 7.
    end2 = ends & 0xFF;
    end1 = ends / 256;
    style = dump_h2(2 * int64_t(h) + 3);
  }
  // The payload starts after the two prefix words, so payload word n of a block of length len
  // exists for n from 0 to len - 3. The sum is made in 64 bits, as n can come from counts stored
  // in the model.
  int64_t pos(int64_t n) const { return d + 2 + n; }
  int32_t word(int64_t n) const { return dump_d4(pos(n)); }
  // A double takes two payload words, n and n + 1, which is why lists of doubles step by 2
  // throughout.
  double real(int64_t n) const { return dump_double(pos(n)); }
  // The last word is found from the length in the block and not from a fixed offset. In a block of
  // length 14 it is payload word 11.
  int32_t last_word() const { return dump_d4(d + len - 1); }
  // Narrowed for the report and real-check calls. reals and positive compare the 64-bit position
  // with INT32_MAX before they use it.
  int32_t pos32(int64_t n) const { return int32_t(pos(n)); }
  // Payload words of the block that lie inside the used data area.
  int64_t payload_words() const { return dump_block_words(d, len) - 2; }

  void pointers(int32_t mask) const { C_dump_chkhtod(mask, hp); }
  void zero(int32_t mask) const { C_dump_chkhdta0(mask, hp); }
  void range(int32_t mask) const { C_dump_chkhdta(mask, hp); }
  void bad_length() const { dump_report(1037, hp, len); }
  void length_in(std::initializer_list<int32_t> ok) const {
    // The first match leaves without a report, so a wrong length gives one finding however many
    // lengths are allowed.
    for (int32_t v : ok)
      if (v == len) return;
    bad_length();
  }
  // Takes the verdict and not the value, so that a caller can join several ranges. sgt_in(false)
  // reports at once, which the checkers that branch on the sub type use for one they don't know.
  void sgt_in(bool ok) const {
    if (!ok) dump_report(1030, hp, sgt);
  }
  // Doubles at payload words a, a+2, ..., b.
  void reals(int64_t a, int64_t b) const {
    // b is the start of the last double, not the last word: reals(0, 8) tests the doubles at 0, 2,
    // 4, 6 and 8, which fill words 0 to 9. The clamp keeps a bound computed from a wrong length
    // from running on far beyond the data area; with b below a nothing is tested.
    const int64_t last = b < payload_words() ? b : payload_words();
    for (int64_t n = a; n <= last; n += 2)
      if (pos(n) <= INT32_MAX) C_dump_chkrdata(1, hp, pos32(n));
  }
  // Runs test modes 2 and 3 on one double. Mode 1 is left to reals, which the callers run over the
  // same word first.
  void positive(int64_t n) const {
    if (pos(n) > INT32_MAX) return;
    C_dump_chkrdata(2, hp, pos32(n));
    C_dump_chkrdata(3, hp, pos32(n));
  }
  void in_range(int64_t n, double lo, double hi) const {
    const double v = real(n);
    // Written as a negated "inside" test on purpose: a NaN fails both comparisons and is reported,
    // while v < lo || v > hi would let it pass.
    if (!(v >= lo && v <= hi)) dump_report_real(1039, hp, pos32(n), 3, v);
  }
  // A pointer word that must be a valid header pointer (code 1010 unless said).
  void valid_at(int64_t n, int32_t code = 1010) const {
    const int32_t v = word(n);
    if (C_dump_ptrchk(1, v) != 0) {
      // Code 1010 is shared by many words and so carries the position and value. Any other code
      // names one particular word by itself and needs only the element.
      if (code == 1010)
        dump_report(1010, hp, pos32(n), v);
      else
        dump_report(code, hp);
    }
  }
  // For optional words: 0 means not set and gives no finding, anything else must pass the same
  // test as a required pointer.
  void valid_if_set(int64_t n, int32_t code = 1010) const {
    if (word(n) != 0) valid_at(n, code);
  }
  // A word that must name an element of the type (1038 [hp, position, value]).
  void of_type(int64_t n, int32_t type) const {
    // Zero gets no special treatment here, so this is the test for words that have to be set;
    // optional ones go through of_type_if_set.
    const int32_t v = word(n);
    if (!dump_is_type(v, type)) dump_report(1038, hp, pos32(n), v);
  }
  void of_type_if_set(int64_t n, int32_t type) const {
    if (word(n) != 0) of_type(n, type);
  }
  void last_valid() const {
    const int32_t v = last_word();
    if (C_dump_ptrchk(1, v) != 0) dump_report(1010, hp, int32_t(d + len - 1), v);
  }
  void last_of_type(int32_t type) const {
    const int32_t v = last_word();
    if (!dump_is_type(v, type)) dump_report(1038, hp, int32_t(d + len - 1), v);
  }
  void style_in(bool ok) const {
    if (!ok) dump_report(1034, hp, style);
  }
  // Entry list: count at payload 0, entries after it, each a valid header pointer.
  void entry_list() const {
    // The count is not trusted by itself: the loop also stops at the end of the payload. With 3
    // payload words it looks at entries 1 and 2 even if the count says 1000, and a count of 0 or
    // less looks at none.
    const int32_t n = word(0);
    for (int64_t j = 1; j <= n && j < payload_words(); ++j) valid_at(j);
  }
  // Set block: count n at payload 0, first entry of type 3009.
  void set_block() const {
    const int32_t n = word(0);
    // Two prefix words, the count word and n entries make n + 3, so 4 entries need a length of at
    // least 7. A longer block is accepted. The sum is 64-bit so that a huge count cannot wrap.
    if (int64_t(len) < int64_t(n) + 3) bad_length();
    if (n <= 0) dump_report(1042, hp, n);
    // Payload word 1 lies inside the block only from length 4 on; a shorter block has no first
    // entry to test.
    if (len >= 4) of_type(1, 3009);
  }
  // Hands the count back even when it doesn't fit the length, so a caller that loops over it must
  // still bound the loop by payload_words().
  void counted(int32_t* n) const {
    *n = word(0);
    if (int64_t(len) < int64_t(*n) + 3) bad_length();
  }
  void typed_list(int32_t type) const {
    int32_t n;
    counted(&n);
    // Unset entries (0) are allowed in these lists; only entries that are set must have the type.
    for (int64_t j = 1; j <= n && j < payload_words(); ++j) of_type_if_set(j, type);
  }
  // Owner slots: head, tail and list mark of store classes 1 to 7.
  void owner_slots() const {
    // Seven classes of three slots fill payload words 0 to 20: class 1 has words 0 to 2, class 7
    // has 18 to 20. The holders that call this keep their own fields from word 24 on.
    for (int32_t c = 1; c <= 7; ++c)
      for (int32_t k = 0; k < 3; ++k) {
        const int64_t n = 3 * (c - 1) + k;
        C_dump_chktrvsl(c, word(n), pos32(n), hp);
      }
  }
  void instance_block() const {
    // Length 14 means 12 payload words: five doubles in 0 to 9, the mirror flag in 10 and in 11
    // the last word, which the callers test for themselves.
    if (len != 14) bad_length();
    const int32_t mirror = word(10);
    if (mirror != 0 && mirror != 1) dump_report(1040, hp, mirror);
  }
  // s < e <= s + 2 pi (+ slack), s and e the doubles at payload 6 and 8.
  void arc(int32_t code) const {
    const double s = real(6), e = real(8);
    // The slack lets a full circle through in spite of rounding: from 0, an end of 6.2832 passes
    // and 6.29 is reported. Equal angles are reported too, and the negated form also catches NaN.
    if (!(s < e && e <= s + kArcSlack)) dump_report(code, hp);
  }
};

// The element under test, with its pointers checked against `mask` at
// level 1 (the first check of every checker at that level).
Elm checked(int32_t level, int32_t elmptr, int32_t mask) {
  // The element is read at each level, but its pointers are tested only at level 1, so the mask
  // has no effect at levels 2 and 3.
  Elm e(elmptr);
  if (level == 1) e.pointers(mask);
  return e;
}

// A list header: a counted list of elements of one type.
void check_list_header(int32_t level, int32_t elmptr, int32_t type) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) {
    e.zero(0x7B7F);
    e.typed_list(type);
  }
}

// Both bounds are included.
bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
bool any_of(int32_t v, std::initializer_list<int32_t> list) {
  for (int32_t x : list)
    if (x == v) return true;
  return false;
}

}  // namespace

// One signature for all checkers, so that TABLE can hold them as plain function pointers. A
// checker runs once per level and keeps nothing between calls, so no level may rely on what an
// earlier one found.
#define CHECKER(name) extern "C" void name(int32_t level, int32_t elmptr)

// For types that are known but have nothing to test. Their rows in TABLE keep the driver from
// reporting them as unknown types (1045).
CHECKER(C_dump_dummy) {}

CHECKER(C_dump_gtpnt) {
  const Elm e = checked(level, elmptr, 0x1E00);
  if (level == 2) {
    e.zero(0x1);
    e.sgt_in(in(e.sgt, 0, 3) || e.sgt == 10);
    e.range(0x40);
    if (e.end1 != 0 && e.end1 != 5) dump_report(1033, elmptr, e.end1);
    if (e.end2 != 0 && e.end2 != 5) dump_report(1032, elmptr, e.end2);
    e.style_in(e.style == 0 || e.style == 7);
    // Two prefix words and the two doubles tested at level 3 make 6.
    e.length_in({6});
  }
  if (level == 3) e.reals(0, 2);
}

CHECKER(C_dump_gtline) {
  const Elm e = checked(level, elmptr, 0x1E00);
  if (level == 2) {
    e.sgt_in(in(e.sgt, 0, 14) || e.sgt == 21 || in(e.sgt, 31, 34));
    e.range(0x79);
    // Five doubles, ten words, after the two prefix words; this matches the range 0 to 8 at level
    // 3.
    e.length_in({12});
  }
  if (level == 3) e.reals(0, 8);
}

CHECKER(C_dump_gtcrcl) {
  const Elm e = checked(level, elmptr, 0x1E00);
  if (level == 2) {
    e.sgt_in(in(e.sgt, 0, 3) || e.sgt == 6);
    e.range(0x79);
    e.length_in({12});
  }
  if (level == 3) {
    e.reals(0, 8);
    e.positive(4);
    // Reads payload 6 and 8, already covered by reals above. Since no check ends the checker, one
    // bad angle can give a finding from both.
    e.arc(1401);
  }
}

CHECKER(C_dump_gtpspl) {
  // Built without checked(), because layout and pointer tests depend on the sub type. An unknown
  // sub type gets no pointer or real tests and is reported at level 2 only, so once and not three
  // times.
  Elm e(elmptr);
  const int32_t s = e.sgt;
  if (s == 0 || s == 1 || s == 4) {
    if (level == 1) {
      e.pointers(0x1E00);
      const int32_t last = e.last_word();
      // This pointer is optional: 0 is accepted here, and level 2 then requires the count next to
      // it to be 0 as well.
      if (last != 0 && C_dump_ptrchk(1, last) != 0) dump_report(1010, elmptr, int32_t(e.d + e.len - 1), last);
    }
    if (level == 2) {
      e.range(0x79);
      // Allowed lengths are 16, 36, 56 and so on, that is steps of 20 words.
      if (e.len % 20 != 16) e.bad_length();
      const int32_t n = dump_d4(e.d + e.len - 2), p = e.last_word();
      // The last two words belong together: either both are 0, or the count is positive and the
      // pointer is set. A count without a pointer, a pointer without a count and a negative count
      // are all reported as 1161.
      const bool ok = n != 0 ? (p != 0 && n > 0) : p == 0;
      if (!ok) dump_report(1161, elmptr, n, p);
      if (p != 0 && !dump_is_type(p, 3011)) dump_report(1038, elmptr, int32_t(e.d + e.len - 1), p);
    }
    if (level == 3) {
      e.in_range(0, 1, 200);
      e.in_range(2, 0, 1);
      e.in_range(4, 1, 200);
      e.in_range(6, 0, 1);
      // Left out of the length are the two prefix words, the four doubles tested above (8 words)
      // and the closing count and pointer. Length 36 gives (36 - 12) / 2 = 12 doubles, at payload
      // 8 to 30, and the count follows at 32.
      const int64_t count = (int64_t(e.len) - 12) / 2;
      e.reals(8, 8 + 2 * (count - 1));
    }
  } else if (s == 2) {
    if (level == 1) {
      e.pointers(0x1E00);
      e.valid_at(10);
    }
    if (level == 2) {
      e.zero(0x4);
      e.range(0x79);
      // Eleven payload words: four ranged doubles in 0 to 7, one free double in 8 and 9, and the
      // required pointer in word 10.
      e.length_in({13});
      e.of_type(10, 15);
    }
    if (level == 3) {
      e.in_range(0, 1, 200);
      e.in_range(2, 0, 1);
      e.in_range(4, 1, 200);
      e.in_range(6, 0, 1);
      e.reals(8, 8);
    }
  } else if (s == 3) {
    if (level == 1) e.pointers(0x1E00);
    if (level == 2) {
      e.zero(0x4);
      e.range(0x79);
      // Lengths 18, 22, 26 and so on pass. This layout has no closing count and pointer, so its
      // doubles run to the end of the block.
      if (e.len < 18 || (e.len - 14) % 4 != 0) e.bad_length();
    }
    if (level == 3) {
      e.in_range(0, 1, 500);
      e.in_range(2, 0, 1);
      e.in_range(4, 1, 500);
      e.in_range(6, 0, 1);
      // Length 18 gives (18 - 10) / 2 = 4 doubles, at payload 8 to 14, which end exactly with the
      // 16 payload words.
      const int64_t count = (int64_t(e.len) - 10) / 2;
      e.reals(8, 8 + 2 * (count - 1));
    }
  } else if (level == 2) {
    e.sgt_in(false);
  }
}

CHECKER(C_dump_gtmltl) {
  const Elm e = checked(level, elmptr, 0x1E00);
  const double count = e.real(0);
  // The count is stored as a double. It is converted only when finite and below 1e9 in size,
  // because converting a value that doesn't fit the integer type is undefined in C++. Everything
  // else becomes -1, which the range test below rejects; a fraction is cut off, so 2.7 counts as
  // 2.
  const int64_t n = std::isfinite(count) && std::fabs(count) < 1e9 ? int64_t(count) : -1;
  if (level == 2) {
    e.sgt_in(e.sgt == 0 || e.sgt == 1);
    e.range(0x79);
    if (n < 1 || n > 400) {
      dump_report_real(1181, elmptr, 0, 2, count);
      // Leaves here because the length rule below has no meaning without a usable count. The
      // report carries the stored double, not the converted n.
      return;
    }
    // Two prefix words, two for the count and two doubles for each of the n items: n = 3 needs
    // length 16, and level 3 then tests six doubles at payload 2 to 12.
    if (e.len != 4 * n + 4) e.bad_length();
  }
  // The range of n is tested again because level 3 also runs on elements that level 2 has
  // reported.
  if (level == 3 && n >= 1 && n <= 400) e.reals(2, 2 + 2 * (2 * n - 1));
}

CHECKER(C_dump_gtbkot) {
  const Elm e = checked(level, elmptr, 0x1C00);
  if (level == 2) {
    e.zero(0x21B);
    e.range(0x60);
    e.length_in({12, 16, 20});
  }
  // As many doubles as fit after the prefix: length 16 holds (16 - 2) / 2 = 7, the last at payload
  // 12.
  if (level == 3) e.reals(0, 2 * ((int64_t(e.len) - 2) / 2 - 1));
}

CHECKER(C_dump_gttext) {
  const Elm e = checked(level, elmptr, 0x1E00);
  if (level == 2) {
    e.zero(0x28);
    const int32_t s = e.sgt;
    e.sgt_in(s == 0 || in(s, 3, 5) || in(s, 10, 15) || s == 20 || s == 22 || s == 24 || in(s, 30, 36) ||
             in(s, 40, 46));
    if (e.lw > 3) dump_report(1029, elmptr, e.lw);
    if (!in(e.end1, 0, 7)) dump_report(1033, elmptr, e.end1);
    e.range(0x40);
    // The fixed part tested at level 3 ends with the double at payload 14 and 15, which is length
    // 18. A text needs at least one word after it.
    if (e.len <= 18) e.bad_length();
  }
  if (level == 3) {
    C_dump_chkrdata(1, elmptr, e.pos32(0));
    C_dump_chkrdata(2, elmptr, e.pos32(0));
    // Tested one by one because they are not evenly spaced: words 2 and 9 lie between them and are
    // no part of a double.
    for (int32_t n : {3, 5, 7, 10, 12, 14}) e.reals(n, n);
    // Payload 2 holds the angle in its first half-word and the packed
    // scale, turn, justification and positions in its second.
    const int32_t half = dump_d2(2 * e.pos(2)) & 0xFFFF;
    // Example: 0x0123 has 3 in its low four bits (6 at most), 2 in the next four (4 at most) and 0
    // in the top four, so it passes. Bits 8 to 11 are not tested.
    if ((half & 0xF) > 6) dump_report(1201, elmptr, half & 0xF);
    if (((half >> 4) & 0xF) > 4) dump_report(1202, elmptr, (half >> 4) & 0xF);
    if ((half >> 12) != 0) dump_report(1203, elmptr, half >> 12);
  }
}

CHECKER(C_dump_gtaxis) {
  const Elm e = checked(level, elmptr, 0xE00);
  if (level == 2) {
    e.zero(0x103C);
    e.sgt_in(e.sgt == 0 || e.sgt == 1);
    e.range(0x41);
    e.length_in({12});
  }
  if (level == 3) {
    e.reals(0, 8);
    e.positive(8);
  }
}

// Dittos, symbols and parts share the instance checks.
static void check_instance_reals(const Elm& e) {
  e.reals(0, 8);
  e.positive(8);
}

CHECKER(C_dump_gtdito) {
  const Elm e = checked(level, elmptr, 0x1E00);
  if (level == 1) e.last_valid();
  if (level == 2) {
    e.zero(0x1A);
    e.style_in(in(e.style, 0, 3));
    e.range(0x41);
    e.instance_block();
    // Level 1 has tested the last word as a pointer; here it must also lead to an element of the
    // right type.
    e.last_of_type(3007);
  }
  if (level == 3) check_instance_reals(e);
}

CHECKER(C_dump_gtsmbl) {
  // The sub type decides pointer mask, length and reals, so it is looked at before any test. As
  // with splines, an unknown one is reported at level 2 only.
  Elm e(elmptr);
  const int32_t s = e.sgt;
  if (s == 0 || s == 1) {
    if (level == 1) e.pointers(0x1E00);
    if (level == 2) {
      e.zero(0x18);
      e.style_in(in(e.style, 0, 3));
      e.range(0x41);
      e.instance_block();
      // Unlike the last word of a ditto, this one is tested only for being positive, not as a
      // pointer.
      if (e.last_word() <= 0) dump_report(1281, elmptr, e.last_word());
    }
    if (level == 3) check_instance_reals(e);
  } else if (in(s, 2, 4)) {
    if (level == 1) e.pointers(0x1C00);
    if (level == 2) {
      e.zero(0x218);
      e.style_in(in(e.style, 0, 3));
      e.range(0x41);
      e.length_in({12, 13});
      // The mirror flag is payload word 10, which exists only in the 13-word form.
      if (e.len == 13 && e.word(10) != 0 && e.word(10) != 1) dump_report(1040, elmptr, e.word(10));
    }
    if (level == 3) check_instance_reals(e);
  } else if (s == 5) {
    if (level == 1) e.pointers(0x1C00);
    if (level == 2) {
      e.zero(0x218);
      e.style_in(in(e.style, 0, 3));
      e.range(0x41);
      e.length_in({12});
    }
    if (level == 3) {
      e.reals(0, 8);
      e.positive(4);
      e.arc(1282);
    }
  } else if (s == 6) {
    if (level == 1) e.pointers(0x1C00);
    if (level == 2) {
      e.zero(0x218);
      e.style_in(in(e.style, 0, 3));
      e.range(0x41);
      e.length_in({24});
    }
    if (level == 3) {
      // Compared exactly: the first double of this layout must be 5.0. The ten doubles after it,
      // at payload 2 to 20, fill the rest of the 24 words.
      if (e.real(0) != 5.0) dump_report_real(1041, elmptr, 0, 2, e.real(0));
      e.reals(2, 20);
    }
  } else if (s == 7) {
    if (level == 1) e.pointers(0x1C00);
    if (level == 2) {
      e.zero(0x230);
      // This sub type tests END2, where the others test the style.
      if (e.end2 != 1 && e.end2 != 7) dump_report(1032, elmptr, e.end2);
      e.range(0x41);
      e.length_in({12});
    }
    if (level == 3) e.reals(0, 8);
  } else if (level == 2) {
    e.sgt_in(false);
  }
}

CHECKER(C_dump_gtpart) {
  const Elm e = checked(level, elmptr, 0x1C00);
  if (level == 1) e.last_valid();
  if (level == 2) {
    e.zero(0x38);
    e.sgt_in(in(e.sgt, 10, 13) || in(e.sgt, 20, 23) || e.sgt == 30);
    if (e.lw != 0 && e.lw != 1) dump_report(1029, elmptr, e.lw);
    e.range(0x40);
    e.instance_block();
    e.last_of_type(3410);
  }
  if (level == 3) check_instance_reals(e);
}

CHECKER(C_dump_gtgrid) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) {
    e.zero(0x7A3F);
    e.range(0x40);
    e.length_in({92});
  }
  if (level == 3) {
    // Two words packed with two half-words each, taken as unsigned so that the shifts bring in
    // zeros. For example 0x00020001 in the second word gives 1 below and 2 above, and both pass.
    const uint32_t w0 = uint32_t(e.word(0)), w1 = uint32_t(e.word(1));
    if ((w0 & 0xFFFF) != 0) dump_report(1301, elmptr, int32_t(w0 & 0xFFFF));
    if ((w0 >> 16) > 30) dump_report(1302, elmptr, int32_t(w0 >> 16));
    if ((w1 & 0xFFFF) > 1) dump_report(1303, elmptr, int32_t(w1 & 0xFFFF));
    if ((w1 >> 16) != 1 && (w1 >> 16) != 2) dump_report(1304, elmptr, int32_t(w1 >> 16));
    // 42 doubles that end with payload word 89, the last one of a 92-word block. Words 2 to 5 are
    // not tested.
    e.reals(6, 88);
  }
}

CHECKER(C_dump_gtrast) {
  const Elm e = checked(level, elmptr, 0x1C00);
  if (level == 2) {
    e.zero(0x27F);
    if (e.len <= 22) e.bad_length();
  }
  if (level == 3) {
    e.reals(0, 14);
    e.positive(8);
    e.positive(10);
  }
}

CHECKER(C_dump_gtrstr) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) {
    e.zero(0x1B3F);
    e.range(0x40);
    e.length_in({15});
  }
  if (level == 3) {
    e.reals(0, 6);
    e.positive(6);
  }
}

CHECKER(C_dump_gtfrme) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) {
    e.zero(0x1A7F);
    e.length_in({58});
  }
  if (level == 3) e.reals(0, 18);
}

// Area definitions one after another from payload `from` over `words`
// words; a length of 0 or less reports `code` [elmptr, position, length]
// (the position doubled minus 1 when `half_position`). Answers the count.
static int32_t walk_areas(const Elm& e, int64_t from, int64_t words, int32_t code, bool half_position) {
  int32_t count = 0;
  int64_t p = e.pos(from);
  const int64_t inside = e.payload_words() - from;
  // The smaller of the words the caller claims and the words really there, so a wrong block length
  // cannot lead the walk out of the data area.
  const int64_t end = p + (words < inside ? words : inside);
  while (p < end) {
    // Each area starts with its own length in the first half-word of its first word. The mask
    // makes it unsigned, 0 to 65535.
    const int32_t l = dump_d2(2 * p - 1) & 0xFFFF;
    if (l <= 0) {
      dump_report(code, e.hp, int32_t(half_position ? 2 * p - 1 : p), l);
      // The walk has to stop here: with length 0, p would not move on and the loop would never
      // end. Areas before this one stay counted.
      break;
    }
    C_dump_chkaread(e.hp, int32_t(p));
    ++count;
    // The only way to the next area is this length, so areas cannot be tested out of order. One
    // that reaches past the end is still counted and ends the loop.
    p += l;
  }
  return count;
}

CHECKER(C_dump_gtpatt) {
  const Elm e = checked(level, elmptr, 0x1C00);
  if (level == 2) {
    e.zero(0x21A);
    if (e.lw != 0 && e.lw != 1) dump_report(1029, elmptr, e.lw);
    e.style_in(in(e.style, 0, 2));
    e.range(0x40);
  }
  if (level == 3) {
    e.reals(1, 15);
    const int32_t c = int32_t(uint32_t(e.word(0)) >> 16);
    // The eight doubles take words 1 to 16, so the areas start at 17 and have len - 2 - 17 = len -
    // 19 words.
    const int32_t found = walk_areas(e, 17, int64_t(e.len) - 19, 1421, false);
    // The expected count comes from the upper half of word 0. If the walk broke off early the
    // count usually differs as well, so one zero length can give both 1421 and 1422.
    if (found != c) dump_report(1422, elmptr, c);
  }
}

CHECKER(C_dump_gtmodl) {
  const Elm e = checked(level, elmptr, 0x600);
  if (level != 2) return;
  e.zero(0x797F);
  // Payload word 21 counts the words that follow it: 2 prefix words plus words 0 to 21 make 24, so
  // a value of 13 goes with length 37.
  if (int64_t(e.len) != int64_t(e.word(21)) + 24) e.bad_length();
  const uint32_t w0 = uint32_t(e.word(0));
  // Word 0 holds three settings: precision in the upper half, units in the second lowest byte and
  // the standard in the lowest.
  const int32_t upper = int32_t(w0 >> 16), standard = int32_t(w0 & 0xFF), units = int32_t((w0 >> 8) & 0xFF);
  if (!vgk_mh_precision_sound(upper)) dump_report(1101, elmptr, upper);
  if (!vgk_mh_units_sound(units)) dump_report(1102, elmptr, units);
  if (!vgk_mh_standard_sound(standard)) dump_report(1103, elmptr, standard);
  const double upi = e.real(1);
  if (!vgk_mh_upi_sound(upi)) dump_report_real(1104, elmptr, 0, 2, upi);
  // These entries are tested even when they are 0; those in the next table may be left unset.
  for (auto [n, type] : {std::pair{22, ELM_VIEW_LIST}, {23, ELM_DETAIL_LIST}, {24, ELM_SYSTEM_SYMBOLS}, {31, ELM_PLOT}, {34, ELM_PARTS_LIST}}) e.of_type(n, type);
  for (auto [n, type] : {std::pair{25, ELM_PATTERN_TABLE}, {26, ELM_COLOUR}, {27, ELM_WIDTH_TABLE}, {28, ELM_OVERLAY_TABLE}, {29, ELM_INSTANCE_2004}, {30, ELM_WINDOW_SETTINGS},
                         {32, ELM_3D_10000}, {33, ELM_PARAMETER_TABLE}})
    e.of_type_if_set(n, type);
  // Payload word 35 exists only from length 38 on, so shorter headers are left alone here.
  if (e.len > 37) e.of_type_if_set(35, ELM_RASTER_LIST);
  const int32_t d2 = dump_h4(int64_t(elmptr) + 6);
  // Works the other way round from the tests above, as it reports a match: a second block of
  // length 3, so with one payload word, that holds 5010 in its upper half and 2 in its lower half.
  if (d2 != 0 && dump_d4(d2) == 3) {
    const uint32_t head = uint32_t(dump_d4(int64_t(d2) + 2));
    if ((head >> 16) == 5010 && (head & 0xFFFF) == 2) dump_report(1442, elmptr, d2);
  }
}

CHECKER(C_dump_gtvwlh) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level != 2) return;
  e.zero(0x7B3F);
  e.range(0x40);
  // Pairs of words after two prefix words, so the length is even. In each pair the first word must
  // not be 0 and the second must name an element of type 3005.
  if (e.len % 2 != 0) e.bad_length();
  for (int64_t k = 0; k < e.payload_words() / 2; ++k) {
    if (e.word(2 * k) == 0) dump_report(1121, elmptr, e.pos32(2 * k), 0);
    e.of_type(2 * k + 1, 3005);
  }
}

CHECKER(C_dump_gtdtlh) { check_list_header(level, elmptr, 3007); }

CHECKER(C_dump_gtsmlh) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level != 2) return;
  e.zero(0x7B7F);
  // Records of four words after the prefix give lengths 2, 6, 10 and so on. With a wrong length
  // the loop still tests the complete records.
  if (e.len % 4 != 2) e.bad_length();
  for (int64_t k = 0; k < e.payload_words() / 4; ++k) {
    const int64_t n = 4 * k;
    const int32_t w0 = e.word(n), w1 = e.word(n + 1), w2 = e.word(n + 2), w3 = e.word(n + 3);
    if (w0 != 0 && !dump_is_type(w0, 3099)) dump_report(1038, elmptr, e.pos32(n), w0);
    if (!in(w1, 0, 999)) dump_report(1141, elmptr, e.pos32(n + 1), w1);
    if (w2 < 0) dump_report(1142, elmptr, e.pos32(n + 2), w2);
    if (w3 < 0) dump_report(1143, elmptr, e.pos32(n + 3), w3);
  }
}

CHECKER(C_dump_gtvewh) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 1) {
    // Words 24 and 25 are required, 26 and 28 may be 0. Level 2 repeats this split when it tests
    // the types, so keep the two in step.
    e.valid_at(24);
    e.valid_at(25);
    e.valid_if_set(26);
    e.valid_if_set(28);
  }
  if (level == 2) {
    e.zero(0x7B7F);
    e.length_in({31});
    e.owner_slots();
    e.of_type(24, 2000);
    e.of_type(25, 3006);
    e.of_type_if_set(26, 3005);
    e.of_type_if_set(28, 3131);
    if (e.word(27) < 0) dump_report(1221, elmptr, e.word(27));
  }
}

CHECKER(C_dump_gttran) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) {
    e.zero(0x1A3D);
    e.sgt_in(e.sgt == 0 || e.sgt == 2);
    e.range(0x40);
    // Length and sub type are tested as a pair: 26 words (12 doubles) go with 0 and 34 words (16
    // doubles) with 2. Any other sub type is reported here as well as by sgt_in.
    if (!((e.sgt == 0 && e.len == 26) || (e.sgt == 2 && e.len == 34))) e.bad_length();
  }
  if (level == 3) e.reals(0, 2 * ((int64_t(e.len) - 2) / 2 - 1));
}

CHECKER(C_dump_gtdth) {
  const Elm e = checked(level, elmptr, 0x600);
  if (level == 1) {
    // Words 24 and 25 have codes of their own, so their reports name only the element; word 27
    // uses the common 1010 with position and value.
    e.valid_if_set(24, 1074);
    e.valid_if_set(25, 1075);
    e.valid_if_set(27);
  }
  if (level == 2) {
    e.zero(0x797D);
    e.sgt_in(e.sgt == 0 || e.sgt == 1 || e.sgt == 100);
    e.length_in({30});
    e.owner_slots();
    e.of_type_if_set(24, 1);
    e.of_type_if_set(25, 1);
    e.of_type_if_set(27, 3131);
    if (e.word(26) < 0) dump_report(1241, elmptr, e.word(26));
  }
}

CHECKER(C_dump_gtattr) {
  const Elm e = checked(level, elmptr, 0x1C00);
  if (level == 2) {
    e.zero(0x26F);
    if (!in(e.end1, 0, 7)) dump_report(1033, elmptr, e.end1);
    if (e.len < 4) e.bad_length();
    const int32_t kind = int32_t(uint32_t(e.word(0)) >> 16);
    if (!any_of(kind, {0, 1, 11, 13, 15})) dump_report(1321, elmptr, kind);
    const int32_t reserve = int32_t(uint32_t(e.word(1)) >> 16);
    if (reserve != 0) dump_report(1322, elmptr, reserve);
  }
}

CHECKER(C_dump_gtsdta) {
  Elm e(elmptr);
  const int32_t s = e.sgt;
  // Only these sub types are known. The early return keeps the rest away from the pointer tests,
  // and the report is made at level 2 only.
  if (s != 0 && s != 1 && s != 2) {
    if (level == 2) e.sgt_in(false);
    return;
  }
  if (level == 1) e.pointers(0x1C00);
  if (level == 2) {
    e.zero(s == 0 ? 0x21D : 0x23D);
    if (s == 0) e.style_in(e.style == 0 || e.style == 1);
    e.range(0x40);
    // Sub type 0 has four layouts that are told apart by length alone; level 3 branches on the
    // same four numbers. Sub type 2 has no length test.
    if (s == 0) e.length_in({6, 10, 12, 16});
    if (s == 1) e.length_in({7});
  }
  if (level == 3 && s == 0) {
    if (e.len == 6) {
      e.reals(0, 0);
      const double slant = e.real(2);
      if (!(slant >= -89 && slant <= 89)) {
        C_dump_errset(2, 2, 0, slant);
        // The report takes a whole number, so a slant of 95.7 is given as 95. NaN, infinity and
        // sizes from 2e9 up would not convert to 32 bits and are given as 0; the real value goes
        // to C_dump_errset first.
        dump_report(1361, elmptr, std::isfinite(slant) && std::fabs(slant) < 2e9 ? int32_t(slant) : 0);
      }
    } else if (e.len == 10) {
      e.reals(0, 6);
    } else if (e.len == 12) {
      e.reals(0, 8);
      e.positive(8);
    } else if (e.len == 16) {
      e.reals(0, 2);
      e.in_range(4, 1, 200);
      e.in_range(6, 0, 1);
      e.in_range(8, 1, 200);
      e.in_range(10, 0, 1);
      e.reals(12, 12);
    }
  }
}

CHECKER(C_dump_gtssys) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 1) e.entry_list();
  if (level == 2) {
    e.zero(0x1A3D);
    e.sgt_in(in(e.sgt, 0, 3));
    int32_t n;
    e.counted(&n);
    if (n <= 0) dump_report(1042, elmptr, n);
    if (e.len >= 4) {
      // The sub type fixes the one type all entries must have. Sub types other than 2 and 3, wrong
      // ones included, are tested against splines. Unlike in typed_list, an entry of 0 is not
      // skipped.
      const int32_t type = e.sgt == 2 ? ELM_TEXT : e.sgt == 3 ? ELM_PART_HOLDER : ELM_SPLINE;
      for (int64_t j = 1; j <= n && j < e.payload_words(); ++j) e.of_type(j, type);
    }
  }
}

CHECKER(C_dump_gtsusr) {
  const Elm e = checked(level, elmptr, 0x1E00);
  if (level == 1) e.entry_list();
  if (level == 2) {
    e.zero(0x1D);
    e.sgt_in(in(e.sgt, 0, 11) || in(e.sgt, 25, 29) || in(e.sgt, 100, 102));
    e.set_block();
  }
}

// K: the half-word that holds END2 and END1 in other elements.
static int32_t dimension_kind(const Elm& e) { return dump_h2(2 * int64_t(e.hp) + 2) & 0xFFFF; }

// The kinds the dimension builders make, under every standard and so in
// groups of every fine type: all of 1 to 47 but 12, 23, 24 and 40, which
// they refuse. Each fine type's own list adds the older kinds it keeps.
static bool built_kind(int32_t s) { return in(s, 1, 11) || in(s, 13, 22) || in(s, 25, 39) || in(s, 41, 47); }

CHECKER(C_dump_gtcidm) {
  const Elm e = checked(level, elmptr, 0x1E00);
  if (level == 1) e.entry_list();
  if (level == 2) {
    e.zero(0x21);
    // K is read as one 16-bit number, not as end1 and end2, since it can hold a whole element
    // type. It decides which sub types are allowed; an unknown K is reported itself and the sub
    // type is then not tested.
    const int32_t k = dimension_kind(e), s = e.sgt;
    if (k == 0 || k == ELM_DIMENSION)
      e.sgt_in(built_kind(s) || in(s, 23, 24));
    else if (k == ELM_DIM_GROUP_3019)
      e.sgt_in(built_kind(s) || s == 12);
    else if (k == ELM_DIM_GROUP_3021)
      e.sgt_in(built_kind(s) || s == 12);
    else
      dump_report(1032, elmptr, k);
    e.range(0x40);
    e.set_block();
  }
}

CHECKER(C_dump_gtcsdm) {
  const Elm e = checked(level, elmptr, 0x1E00);
  if (level == 1) e.entry_list();
  if (level == 2) {
    e.zero(0x21);
    const int32_t k = dimension_kind(e), s = e.sgt;
    // Differs from C_dump_gtcidm for the element's own kind: here 12 is the extra sub type, there
    // 23 and 24 are.
    if (k == 0 || k == ELM_DIMENSION_3016)
      e.sgt_in(built_kind(s) || s == 12);
    else if (k == ELM_DIM_GROUP_3020)
      e.sgt_in(built_kind(s) || s == 12);
    else
      dump_report(1032, elmptr, k);
    e.range(0x40);
    e.set_block();
  }
}

CHECKER(C_dump_gtwdws) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) {
    e.zero(0x7B7F);
    e.length_in({58, 242});
  }
  if (level == 3) e.reals(0, 2 * ((int64_t(e.len) - 2) / 2 - 1));
}

CHECKER(C_dump_gtctxt) {
  const Elm e = checked(level, elmptr, 0x1E00);
  if (level == 1) e.entry_list();
  if (level == 2) {
    // Sub type 9 has its own zero and range masks. It is left out of the list in the other branch,
    // so a new sub type has to go into one of the two.
    if (e.sgt == 9) {
      e.zero(0x18);
      e.range(0x61);
    } else {
      e.zero(0x38);
      e.sgt_in(in(e.sgt, 1, 8) || in(e.sgt, 10, 14));
      e.range(0x41);
    }
    int32_t n;
    e.counted(&n);
    if (n <= 0) dump_report(1042, elmptr, n);
  }
}

CHECKER(C_dump_gtsgcn) {
  const Elm e = checked(level, elmptr, 0x600);
  if (level == 1) e.entry_list();
  if (level == 2) {
    e.zero(0x187D);
    e.sgt_in(in(e.sgt, 1, 13));
    e.set_block();
  }
}

// 3031 and 3032: the same checks with their own sub types.
static void check_dimension_set(int32_t level, int32_t elmptr, bool sgt_ok) {
  const Elm e = checked(level, elmptr, 0x600);
  if (level == 1) e.entry_list();
  if (level != 2) return;
  // The set of header fields that must be 0 depends on the sub type: 2 to 4 use a different mask
  // from the rest.
  e.zero(in(e.sgt, 2, 4) ? 0x1845 : 0x185D);
  e.sgt_in(sgt_ok);
  e.style_in(in(e.style, 0, 2));
  // END2 is tested only when the style is not 2 to 4, and END1 only when END2 is not 2 to 4
  // either. With style 0 and END2 = 3, END2 is reported and END1 is passed over.
  if (!in(e.style, 2, 4)) {
    if (e.end2 != 0 && e.end2 != 1) dump_report(1032, elmptr, e.end2);
    if (!in(e.end2, 2, 4) && e.end1 != 0 && e.end1 != 1) dump_report(1033, elmptr, e.end1);
  }
  e.set_block();
}

CHECKER(C_dump_gtsdcn) { check_dimension_set(level, elmptr, in(dump_sgt(elmptr), 1, 10)); }

CHECKER(C_dump_gtsrdm) {
  const int32_t s = dump_sgt(elmptr);
  check_dimension_set(level, elmptr, in(s, 1, 6) || s == 10);
}

CHECKER(C_dump_gtsmh) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 1) {
    e.valid_if_set(24);
    e.valid_if_set(25);
  }
  if (level == 2) {
    e.zero(0x7B7F);
    e.length_in({28});
    e.owner_slots();
    e.of_type_if_set(24, 1);
    e.of_type_if_set(25, 1);
  }
}

CHECKER(C_dump_gtcolr) {
  const Elm e = checked(level, elmptr, 0x600);
  if (level == 2) {
    e.zero(0x797F);
    // Length 29 or anything from 32 up; only 30 and 31 are wrong among the longer ones.
    if (!(e.len == 29 || e.len >= 32)) e.bad_length();
  }
}

CHECKER(C_dump_gtptbl) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level != 2) return;
  e.zero(0x7B7F);
  if (e.len % 2 != 0) e.bad_length();
  // Only the first word of each pair is a pointer, and it may be 0; the second is not tested.
  for (int64_t k = 0; k < e.payload_words() / 2; ++k) e.of_type_if_set(2 * k, 3111);
}

CHECKER(C_dump_gtptbk) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) e.zero(0x7B7F);
}

CHECKER(C_dump_gtwtbl) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) {
    e.zero(0x7B7F);
    // Each record is one word and a double. Length 8 holds two records, with doubles at payload 1
    // and 4.
    if (e.len % 3 != 2) e.bad_length();
  }
  if (level == 3)
    for (int64_t k = 0; k < e.payload_words() / 3; ++k) e.reals(3 * k + 1, 3 * k + 1);
}

CHECKER(C_dump_gtcont) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) e.zero(0x7A7F);
  // Word 0 comes before the areas, so len - 3 words are left for them. The count is not compared
  // with anything here, and positions are reported in half-words.
  if (level == 3) walk_areas(e, 1, int64_t(e.len) - 3, 1441, true);
}

CHECKER(C_dump_gtcptb) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) e.zero(0x1A3F);
}

CHECKER(C_dump_gtrtlh) { check_list_header(level, elmptr, 2006); }

CHECKER(C_dump_gtovly) {
  const Elm e = checked(level, elmptr, 0x600);
  if (level != 2) return;
  e.zero(0x797F);
  if (e.len % 13 != 2) {
    e.bad_length();
  }
  for (int64_t k = 0; k < e.payload_words() / 13; ++k) {
    const int64_t n = 13 * k;
    const uint32_t w0 = uint32_t(e.word(n)), w1 = uint32_t(e.word(n + 1)), w2 = uint32_t(e.word(n + 2));
    // The casts to 16 bits restore the sign: 0xFC18 becomes -1000, which is an allowed colour,
    // where the unsigned value 64536 would be reported.
    const int32_t status = int16_t(w0 & 0xFFFF), colour = int16_t(w1 & 0xFFFF), shown = int16_t(w1 >> 16);
    const int32_t plotted = int16_t(w2 & 0xFFFF), reserve = int16_t(w2 >> 16);
    if (!any_of(status, {0, 1, 9})) dump_report(1341, elmptr, status);
    if (!(in(colour, -120, 120) || colour == -1000)) dump_report(1342, elmptr, colour);
    if (shown != 0 && shown != 1) dump_report(1343, elmptr, shown);
    if (plotted != 0 && plotted != 1) dump_report(1344, elmptr, plotted);
    if (reserve != 0) dump_report(1345, elmptr, reserve);
  }
}

CHECKER(C_dump_gtplot) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) {
    e.zero(0x7B7F);
    // Two prefix words and two leading payload words come before the 34-word records, so one
    // record gives length 38.
    if (e.len % 34 != 4) e.bad_length();
  }
  // In each record the first 24 words are tested as 12 doubles: for record 0 those at payload 2 to
  // 24. The other 10 words are not looked at.
  if (level == 3)
    for (int64_t r = 0; r < (e.payload_words() - 2) / 34; ++r) e.reals(2 + 34 * r, 2 + 34 * r + 22);
}

CHECKER(C_dump_gtpalh) { check_list_header(level, elmptr, 3410); }

CHECKER(C_dump_gtpah) {
  const Elm e = checked(level, elmptr, 0xE00);
  if (level == 1) {
    // Words 29 and 30 must be set, the four below may be 0. Word 26 is left out because it is a
    // count and not a pointer.
    e.valid_at(29);
    e.valid_at(30);
    for (int32_t n : {24, 25, 27, 28}) e.valid_if_set(n);
  }
  if (level == 2) {
    e.zero(0x7125);
    e.sgt_in(in(e.sgt, 10, 13) || in(e.sgt, 20, 23) || e.sgt == 30);
    e.length_in({33});
    e.owner_slots();
    e.of_type_if_set(24, 2000);
    e.of_type(29, 2000);
    e.of_type_if_set(25, 1);
    e.of_type_if_set(27, 3131);
    e.of_type_if_set(28, 3130);
    e.of_type(30, 2003);
    // The holder's reference count: one per part element made of it, so 1
    // is the usual value; only a negative count is wrong (as for details).
    if (e.word(26) < 0) dump_report(1261, elmptr, e.word(26));
  }
}

CHECKER(C_dump_gtlytb) {
  const Elm e = checked(level, elmptr, 0x400);
  if (level == 2) {
    e.zero(0x1A7F);
    // Word 0 counts the 102-word entries, so 2 entries need length 208. The product is made in 64
    // bits, as a large count would overflow 32.
    if (int64_t(e.len) != 102 * int64_t(e.word(0)) + 4) e.bad_length();
  }
}

CHECKER(C_dump_gtcset) {
  const Elm e = checked(level, elmptr, 0x1C00);
  if (level == 1) e.entry_list();
  if (level == 2) {
    e.zero(0x27F);
    int32_t n;
    e.counted(&n);
    if (n <= 0) dump_report(1042, elmptr, n);
  }
}

CHECKER(C_dump_gtclpa) {
  const Elm e = checked(level, elmptr, 0x1C00);
  if (level == 2) {
    e.zero(0x27F);
    e.length_in({16});
  }
  if (level == 3) e.reals(0, 10);
}

CHECKER(C_dump_gtshinf) {
  const Elm e = checked(level, elmptr, 0x1C00);
  if (level == 2) {
    e.zero(0x27F);
    e.length_in({50});
  }
}

CHECKER(C_dump_gtlay) {
  const Elm e = checked(level, elmptr, 0x1C00);
  if (level == 2) {
    e.zero(0x27F);
    const int32_t c = int32_t(uint32_t(e.word(0)) >> 16);
    // The count is the upper half of word 0, followed by 21 words per entry: 2 entries give 42 + 3
    // = 45.
    if (int64_t(e.len) != 21 * int64_t(c) + 3) e.bad_length();
  }
}

namespace {

typedef void (*Checker)(int32_t level, int32_t elmptr);
struct DEF {
  int32_t gt;
  Checker func;
};

// Several types may share a checker, but each type should have one row, as the search in
// C_dump_test_level_3 takes the first match.
const DEF TABLE[] = {
    {ELM_POINT, C_dump_gtpnt},     {ELM_LINE, C_dump_gtline},    {ELM_ARC, C_dump_gtcrcl},    {ELM_SPLINE_12, C_dump_gtpspl},
    {ELM_SPLINE, C_dump_gtpspl},   {ELM_MULTILINE, C_dump_gtmltl},   {ELM_BREAKLINE, C_dump_gtbkot},   {ELM_TEXT, C_dump_gttext},
    {ELM_TEXT_1010, C_dump_gttext}, {ELM_AXIS, C_dump_gtaxis}, {ELM_DITTO, C_dump_gtdito}, {ELM_SYMBOL, C_dump_gtsmbl},
    {ELM_PART, C_dump_gtpart}, {ELM_INSTANCE_2004, C_dump_gtgrid}, {ELM_RASTER, C_dump_gtrast}, {ELM_PICTURE_2006, C_dump_gtrstr},
    {ELM_INSTANCE_2007, C_dump_dummy},  {ELM_POINT_2008, C_dump_gtfrme}, {ELM_PLACED_PART_V2, C_dump_dummy},  {ELM_HATCH, C_dump_gtpatt},
    {ELM_MODEL_HEADER, C_dump_gtmodl}, {ELM_VIEW_LIST, C_dump_gtvwlh}, {ELM_DETAIL_LIST, C_dump_gtdtlh}, {ELM_SYSTEM_SYMBOLS, C_dump_gtsmlh},
    {ELM_VIEW, C_dump_gtvewh}, {ELM_VIEW_MATRIX, C_dump_gttran}, {ELM_DETAIL, C_dump_gtdth},  {ELM_ELEMENT_LIST, C_dump_gtattr},
    {ELM_SET_DATA, C_dump_gtsdta}, {ELM_SYSTEM_SET, C_dump_gtssys}, {ELM_USER_SET, C_dump_gtsusr}, {ELM_DIMENSION, C_dump_gtcidm},
    {ELM_DIMENSION_3016, C_dump_gtcsdm}, {ELM_DIM_GROUP_3019, C_dump_gtcidm}, {ELM_DIM_GROUP_3020, C_dump_gtcsdm}, {ELM_DIM_GROUP_3021, C_dump_gtcidm},
    {ELM_WINDOW_SETTINGS, C_dump_gtwdws}, {ELM_COMPOUND, C_dump_gtctxt}, {ELM_CONSTRAINT_SET, C_dump_gtsgcn}, {ELM_PARAM_DIM_SET, C_dump_gtsdcn},
    {ELM_PARAM_DIM_SET_3032, C_dump_gtsrdm}, {ELM_PART_ELEMENT, C_dump_gtsmh},  {ELM_COLOUR, C_dump_gtcolr}, {ELM_PATTERN_TABLE, C_dump_gtptbl},
    {ELM_USER_PATTERN, C_dump_gtptbk}, {ELM_WIDTH_TABLE, C_dump_gtwtbl}, {ELM_CONTOUR, C_dump_gtcont}, {ELM_PARAMETER_TABLE, C_dump_gtcptb},
    {ELM_RASTER_LIST, C_dump_gtrtlh}, {ELM_OVERLAY_TABLE, C_dump_gtovly}, {ELM_PLOT, C_dump_gtplot}, {ELM_PARTS_LIST, C_dump_gtpalh},
    {ELM_PART_HOLDER, C_dump_gtpah},  {ELM_SECTION_LIST, C_dump_gtcset}, {ELM_SECTION_9501, C_dump_gtclpa}, {ELM_SECTION_9502, C_dump_gtshinf},
    {ELM_SECTION_9503, C_dump_gtlay},  {ELM_SECTION_9504, C_dump_dummy},  {ELM_LAYER_TABLE, C_dump_gtlytb},
};
// Adding or dropping a row without changing this number stops the build. It proves the number of
// rows only, not that the types differ.
static_assert(sizeof(TABLE) / sizeof(TABLE[0]) == 59, "one row per element type");

}  // namespace

// The level goes to the checkers as it is, so it is their 1 to 3 and not the test level 3 to 5.
int32_t C_dump_test_level_3(int32_t level) {
  // The count is compared with its value on entry, so findings from earlier tests don't make this
  // one answer 1.
  const int32_t before = dump_count();
  // Headers past the allocated area read as zeros: free, never looked at.
  const int32_t header_end = dump_header_end();
  // Headers are 12 words long and the first is at 1, so the positions are 1, 13, 25 and so on.
  for (int32_t hp = 1; hp < header_end; hp += 12) {
    // A header without a main block is free. It must be skipped before the type is looked up, or
    // each free header would be reported as an unknown type.
    if (dump_data1(hp) == 0) continue;
    const int32_t type = dump_type(hp);
    Checker func = nullptr;
    for (const DEF& row : TABLE)
      if (row.gt == type) {
        func = row.func;
        break;
      }
    // The type is an unsigned 16-bit field: 60000 is reported as 60000.
    if (func)
      func(level, hp);
    else
      dump_report(1045, hp, type & 0xFFFF);
  }
  return dump_count() != before ? 1 : 0;
}
