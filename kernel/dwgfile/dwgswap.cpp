// Byte-order conversion of the current model's areas between the drafting
// file's big-endian order and the native (little-endian) image.
//
// The element payloads are converted by their layouts in the payload layout
// table (elmlayout.h): this file walks the headers and data blocks and runs
// the table's steps; it knows no layout of its own, and of the element types
// only the links of the drawing's structure (role_links). The few irregular
// layouts are the table's named hooks, converted here.
//
// Reads and writes the current model's header and data areas (MD4H, MD4D,
// through the element store's accessors); reads MDCVT, and MODEL.mfree in
// C_dwgswap (the loader and the save pass the free list's head); extends
// the layer pages (GPLIST/GPCOM2 through C_group_makgpbit).
//
// Invariants:
//  1. No word outside [1, hsize) of the header area or [1, dsize) of the data
//     area is touched, and nothing outside the block or record being
//     converted: every length read from the image is checked first. A block
//     length of 0 or 1 is a one-word filler where no header names the word;
//     a record, loop or segment length below 1 or past its block ends the
//     conversion of that block.
//  2. Lengths and counts that steer a conversion are taken as native values:
//     after the word is converted when reading (dir 1), before when writing
//     (dir 2), and decisions on words ahead of the walk (where a block
//     ends) once per conversion, before any step converts them. So dir 2
//     followed by dir 1 gives back the image exactly.
//  3. A data block is converted as the block of the used header that names
//     it (its data1, data2, set or attribute pointer): the one its owner word
//     names when that header names it, else the first such header; the owner
//     word alone decides only for a block no used header names. A damaged
//     owner word thus leaves the model as a little-endian file with the same
//     damage gives it (which is not converted at all). A block no header
//     names is the main block of its owner word's header when that header's
//     data pointer names no block (0 off the free list, a word outside the
//     data area, or a word found to start no block). Any other block no
//     header claims (one given up) keeps its content as it stands: its
//     layout is not known.
//  4. The headers' block pointers are the reliable links, a block's length
//     word is not: a named word whose length and owner word agree with the
//     header naming it starts a block, and so does one that the blocks and
//     fillers before it lead to by their lengths, whatever its own words
//     hold (the walk arrives there); a block whose length runs over such a
//     word ends there; a length that names no place (below 2, past
//     dsize) ends the block at the next such word; a named block whose
//     length ends short of the next such word takes the words up to it,
//     unless free blocks and fillers lead there by their lengths. So one
//     damaged length costs no block but its own, in either byte order.
//  5. Where the drawing's structure tells what a block is, the structure
//     decides, as the kernel reads it: the block at data word 1 is the model
//     header's, converted as the model header whatever the headers say; the
//     main block of a header a directory word of the model header names is
//     converted as that word's list whatever its type word, unless the type
//     word is the kind of a directory word naming it or the header lies in a
//     view (no list does: the directory word is the damaged one there); the
//     main block of a header whose type word names no layout is converted by
//     the type its place gives it (role_links: the model header's
//     directory, the lists and tables it names, the elements they name).
//     Elsewhere a type word that names a layout is kept: a damaged link must
//     not turn a sound element's conversion.
//  6. A header whose data pointer (word 7) is 0 is free, its word 0 the
//     free-list link (one integer), where the free-header list reaches it:
//     walked from the list's head (the preamble's free-header word), each
//     link one integer naming a header 12k + 1 below hsize whose data pointer
//     is 0, each header once (a loop or a link out of range ends the walk).
//     One with data pointer 0 that the list does not reach is an element
//     whose data pointer was lost: its word 0 is two halves (type and
//     subtype). The list is walked once all headers are in: when reading,
//     the word 0 of such headers is converted after every other header word,
//     from the links as stored; when writing, before any word is converted,
//     and the save's conversion back keeps that walk.
//  So one damaged type word or data pointer leaves the model as the
//  little-endian file with the same damage gives it.
#include "ckarith.h"
#include "dwgfile.h"
#include "dwgswap_int.h"
#include "elmlayout.h"
#include "entity_svc.h"
#include "meqry.h"
#include "pagewarm.h"
#include "subcore.h"
#include "sysmem.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using namespace elmlayout;

enum Dir : int32_t { kToNative = 1, kToFile = 2 };

inline uint32_t swap_halves(uint32_t w) { return ((w & 0x00FF00FFu) << 8) | ((w >> 8) & 0x00FF00FFu); }
inline uint32_t swap_int(uint32_t w) { return __builtin_bswap32(w); }

// A header and a data word its block pointers name.
struct Named {
  int32_t pos, hp;
};

// The data words that used headers name as blocks (their data1, data2, set
// and attribute pointers), by which the data walk converts each block as
// the block of the header that names it, and takes the named words that
// start blocks as the ends of the blocks before them. Made before the walk
// from the native headers, in the kernel's memory and on the calling
// thread. The walk's decisions on the words ahead of it are taken once, in
// increasing order, before any step converts those words, and kept here, so
// that every pass and both directions take the same.
struct Starts {
  uint64_t* bits = nullptr;  // bit i: data word i is named (cleared once found to start no block)
  uint64_t* runs_on = nullptr;  // bit i: a named block ending at word i takes the words up to the next named one
  int32_t words = 0;         // the bits cover data words 0 .. words - 1
  bool marked = false;       // the bits are set
  int32_t decided = 0;       // named words up to this one are decided: a bit still set there starts a block
  int32_t gap_decided = 0;   // ends of named blocks up to this one are decided (runs_on)
  // next_named's last answer and the position it was asked from: no word in
  // (next_from, next) is named.
  int32_t next = 0, next_from = 0;
  // The walk by lengths from the end of a block (lead_from) so far: the
  // words from lead_from lead by their lengths to lead_at.
  int32_t lead_from = 0, lead_at = 0;
  // Every (named word, header) pair in word order, made when a block
  // must be found by its word; none when there was no memory for it.
  Named* named = nullptr;
  int32_t nnamed = 0;
  bool named_made = false;

  Starts() = default;
  Starts(const Starts&) = delete;
  Starts& operator=(const Starts&) = delete;
  ~Starts() { clear(); }
  void clear() {
    C_subcore_free(bits);
    C_subcore_free(named);
    bits = runs_on = nullptr;
    named = nullptr;
    words = decided = gap_decided = next = next_from = lead_from = lead_at = nnamed = 0;
    marked = named_made = false;
  }
};

// The type each header's place in the drawing's structure gives it (the
// model header, the lists and tables its directory names, the elements those
// name: role_links), by which the main block of a header whose type word
// names no layout is converted. Made once per conversion, only when such a
// header is used, before any data word is converted.
struct Roles {
  uint16_t* type = nullptr;  // by header (hp - 1) / 12; 0: no role. None when not made or without memory
  bool made = false;

  Roles() = default;
  Roles(const Roles&) = delete;
  Roles& operator=(const Roles&) = delete;
  ~Roles() { C_subcore_free(type); }
};

// The free-header list (invariant 6): the headers it reaches from its head,
// walked once per conversion when every header is in, and, when reading,
// the headers whose word 0 waits for that walk. Its memory is had before
// any word is converted.
struct FreeList {
  uint64_t* reached = nullptr;  // bit k: header 12k + 1 is on the list
  uint64_t* waiting = nullptr;  // bit k: header 12k + 1 has data pointer 0 and its word 0 as stored
  bool walked = false;

  FreeList() = default;
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;
  ~FreeList() { C_subcore_free(reached); }
};

inline bool bit(const uint64_t* bits, int32_t k) { return ((bits[k >> 6] >> (k & 63)) & 1u) != 0; }
inline void set_bit(uint64_t* bits, int32_t k) { bits[k >> 6] |= uint64_t(1) << (k & 63); }

// The headers that the model header's directory words name, each with the
// list kind of every word naming it, by which their main blocks are
// converted (invariant 5). Made once per conversion from the block at data
// word 1 before it is converted.
struct Directory {
  static constexpr int32_t kMost = 32;  // more than the directory's words
  int32_t hp[kMost] = {};
  int32_t type[kMost] = {};
  int32_t n = 0;
  uint64_t some = 0;  // bit (hp >> 2) & 63 of each header named: most headers are none
  bool made = false;
};

// One conversion: its direction, its bounds and the words it converted.
struct Conv {
  int32_t dir;
  int32_t hsize;  // headers below this pointer
  int32_t dsize;  // data words below this index
  int32_t count;  // words converted; -1 when a layer page could not be had
  int32_t mfree = 0;  // the head of the free-header list
  // The layout row found last and its type and subtype (neighbouring
  // elements mostly share them).
  int32_t row_type = -1, row_sub = -1;
  const TypeRow* row = nullptr;
  int32_t hnext = 1;    // the next header to convert
  int32_t headers = 0;  // headers converted
  // To native: the block pointers (data1, data2, set, attribute) of used
  // headers that are not 0, those of them the one walk met as the start of
  // a block the header owns, and whether every used header's element
  // pointers (view, up, down) lie in [0, hsize).
  int64_t block_ptrs = 0, block_ptrs_met = 0;
  bool links_inside = true;
  Starts starts;
  bool rowless = false;  // a used header's type word names no layout (found by starts_mark)
  Roles roles;
  FreeList free;
  Directory directory;
};

constexpr int32_t kBlockPtrs[] = {HW_DATA1, HW_DATA2, HW_SET, HW_ATTRIB};  // counted as these in conv_headers_upto

// Content words 0 .. n-1 of a block or record: content word c is data word a + c.
struct Blk {
  int32_t a;
  int32_t n;
  uint32_t* at(int32_t c) const { return reinterpret_cast<uint32_t*>(&MD4D.base[a + c - 1]); }
  bool in(int32_t c) const { return c >= 0 && c < n; }
  // Words c .. c+len-1 as a block of their own (cut at this block's end).
  Blk sub(int32_t c, int32_t len) const { return Blk{a + c, std::min(len, n - c)}; }
};

inline bool header_ok(const Conv& cv, int32_t hp) {
  return hp >= 1 && hp < cv.hsize && (hp - 1) % HW_WORDS == 0 && hp + HW_WORDS - 1 <= MD4H.len;
}
inline int32_t header_word(int32_t i) { return i >= 1 && i <= MD4H.len ? MD4H.base[i - 1] : 0; }

// ---- words ---------------------------------------------------------------------------------

// Words [lo, hi) of b as `kind`; nothing when lo is negative. Doubles go by
// whole word pairs: an odd last word stays.
void convert(Conv& cv, const Blk& b, Word kind, int32_t lo, int32_t hi) {
  if (lo < 0) return;
  hi = std::min(hi, b.n);
  uint32_t* const p = b.at(0);
  switch (kind) {
    case Word::Int:
      for (int32_t c = lo; c < hi; ++c) p[c] = swap_int(p[c]);
      break;
    case Word::Halves:
      for (int32_t c = lo; c < hi; ++c) p[c] = swap_halves(p[c]);
      break;
    case Word::FirstHalf:
      for (int32_t c = lo; c < hi; ++c) p[c] = (p[c] & 0xFFFF0000u) | (swap_halves(p[c]) & 0x0000FFFFu);
      break;
    case Word::SecondHalf:
      for (int32_t c = lo; c < hi; ++c) p[c] = (p[c] & 0x0000FFFFu) | (swap_halves(p[c]) & 0xFFFF0000u);
      break;
    case Word::Double: {
      // A pair {w0, w1} becomes {swap(w1), swap(w0)}: the pair's bytes reversed.
      int32_t c = lo;
      for (; c + 1 < hi; c += 2) {
        uint64_t x;
        std::memcpy(&x, p + c, 8);
        x = __builtin_bswap64(x);
        std::memcpy(p + c, &x, 8);
      }
      cv.count += c - lo;
      return;
    }
  }
  if (hi > lo) cv.count += hi - lo;
}
void convert_n(Conv& cv, const Blk& b, Word kind, int32_t c, int32_t n) {
  if (n > 0) convert(cv, b, kind, c, c + std::min(n, b.n));
}

// Native value of a steering word that has just been converted (0 when it
// lies outside the block): as it is when reading, converted back when writing.
int32_t native(const Conv& cv, const Blk& b, int32_t c, Part part) {
  if (!b.in(c)) return 0;
  uint32_t v = *b.at(c);
  if (part == Part::Whole) return int32_t(cv.dir == kToNative ? v : swap_int(v));
  if (cv.dir == kToFile) v = swap_halves(v);
  return part == Part::First ? int32_t(int16_t(v & 0xFFFFu)) : int32_t(int16_t(v >> 16));
}
// Native double of words c, c+1 just converted as a double (0 outside the block).
double native_double(const Conv& cv, const Blk& b, int32_t c) {
  if (!b.in(c + 1)) return 0.0;
  uint32_t lo = *b.at(c), hi = *b.at(c + 1);
  if (cv.dir == kToFile) {
    const uint32_t t = swap_int(hi);
    hi = swap_int(lo);
    lo = t;
  }
  const uint64_t bits = (uint64_t(hi) << 32) | lo;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}
// Converts word c as `kind` and answers its native value.
int32_t steer(Conv& cv, const Blk& b, int32_t c, Part part) {
  if (!b.in(c)) return 0;
  convert(cv, b, part == Part::Whole ? Word::Int : Word::Halves, c, c + 1);
  return native(cv, b, c, part);
}

// Generic type and subtype of the first set owning element hp (0 when none).
void first_set(const Conv& cv, int32_t hp, int32_t* type, int32_t* sub) {
  *type = *sub = 0;
  const int32_t sp = header_word(hp + HW_SET);
  int32_t w = 0;  // the set's word 3
  if (sp < 1 || !vgk_add_ok(sp, 3, &w) || w >= cv.dsize || w > MD4D.len) return;
  const int32_t s = MD4D.base[w - 1];
  if (!header_ok(cv, s)) return;
  *type = vgk_elm_type(s);
  *sub = vgk_elm_subtype(s);
}

// ---- steps ---------------------------------------------------------------------------------

void apply(Conv& cv, const Blk& b, Steps steps, int32_t owner);

void run_hook(Conv& cv, const Blk& b, const Step& s, int32_t owner);

const RecordRow* find_record(const Step& s, int32_t id, int32_t len, int32_t owner) {
  const bool line_or_arc = owner != 0 && (vgk_elm_type(owner) == ELM_LINE || vgk_elm_type(owner) == ELM_ARC);
  const RecordRow* first = s.records;
  const RecordRow* last = s.records + s.ncases;
  if (s.ncases > 4)  // sorted by id
    first = std::lower_bound(first, last, id, [](const RecordRow& r, int32_t v) { return r.id < v; });
  for (const RecordRow* r = first; r != last; ++r) {
    if (r->id != -1 && r->id != id) {
      if (s.ncases > 4) break;
      continue;
    }
    if (r->length != 0 && r->length != len) continue;
    if (r->owner == Owner::LineOrArc && !line_or_arc) continue;
    if (r->owner == Owner::Other && line_or_arc) continue;
    return r;
  }
  return nullptr;
}

void apply_step(Conv& cv, const Blk& b, const Step& s, int32_t owner) {
  switch (s.op) {
    case Op::Run: {
      const int32_t lo = s.from_end ? b.n - s.from : s.from;
      int32_t hi = 0;
      if (s.to == To::Fixed) hi = s.to_at;
      else if (s.to == To::End) hi = b.n - s.to_at;
      else {
        const int32_t n = native(cv, b, s.word, s.part) - s.to_at;
        if (n <= 0) return;
        hi = lo + std::min(n, b.n);
      }
      convert(cv, b, s.kind, lo, hi);
      return;
    }
    case Op::Group: {
      int32_t n = s.groups > 0 ? s.groups : INT32_MAX;
      if (s.to == To::Counted) n = native(cv, b, s.word, s.part);
      for (int32_t k = 0; k < n; ++k) {
        const int64_t at = int64_t(s.from) + int64_t(k) * s.stride;
        if (at + s.need > b.n) return;
        apply(cv, Blk{b.a + int32_t(at), b.n - int32_t(at)}, s.inner, owner);
      }
      return;
    }
    case Op::Switch: {
      uint32_t v = 0;
      if (b.in(s.word)) v = uint32_t(steer(cv, b, s.word, s.part)) & s.mask;
      for (int32_t k = 0; k < s.ncases; ++k) {
        const Case& c = s.cases[k];
        if (c.otherwise || (v < 64 && (c.values >> v) & 1)) {
          apply(cv, b, c.steps, owner);
          return;
        }
      }
      return;
    }
    case Op::BySet: {
      int32_t type = 0, sub = 0;
      first_set(cv, owner, &type, &sub);
      for (int32_t k = 0; k < s.ncases; ++k) {
        const SetCase& c = s.set_cases[k];
        if (c.set_type == type && (c.set_subs == kAll || (sub < 64 && (c.set_subs >> sub) & 1))) {
          apply(cv, b, c.steps, owner);
          return;
        }
      }
      return;
    }
    case Op::Records: {
      int32_t c = s.from;
      for (int32_t k = 0; b.in(c) && (s.max_records == 0 || k < s.max_records); ++k) {
        convert(cv, b, Word::Halves, c, c + 1);
        const int32_t len = native(cv, b, c, Part::First);
        const int32_t id = native(cv, b, c, Part::Second);
        if (len < 1 || !b.in(c + len - 1)) return;
        if (const RecordRow* r = find_record(s, id, len, owner)) apply(cv, b.sub(c, len), r->steps, owner);
        c += len;
      }
      return;
    }
    case Op::Hook:
      run_hook(cv, b, s, owner);
      return;
  }
}

void apply(Conv& cv, const Blk& b, Steps steps, int32_t owner) {
  for (const Step& s : steps) apply_step(cv, b, s, owner);
}

// ---- the irregular layouts ------------------------------------------------------------------

// Boundary loops of a hatching pattern or contour, from word c to the end.
void hatch_loops(Conv& cv, const Blk& b, int32_t c) {
  enum Segment : int32_t { kLine = 2, kArc = 3, kSpline = 15, kCurve = 21 };
  while (b.in(c)) {
    const int32_t llen = steer(cv, b, c, Part::First);
    if (llen < 1 || !b.in(c + llen - 1)) return;
    const Blk lp = b.sub(c, llen);
    int32_t s = 1;
    while (lp.in(s)) {
      const int32_t kind = steer(cv, lp, s, Part::Second);
      int32_t n = 0;
      if (kind == kLine || kind == kArc) {
        convert_n(cv, lp, Word::Double, s + 1, 10);
        convert_n(cv, lp, Word::Int, s + 11, 1);
        n = 12;
      } else if (kind == kSpline) {
        const int32_t bb = steer(cv, lp, s + 1, Part::Whole);
        if (bb < 1 || bb > lp.n) return;
        convert_n(cv, lp, Word::Double, s + 2, bb - 1);
        convert_n(cv, lp, Word::Int, s + 1 + bb, 1);
        n = bb + 2;
      } else if (kind == kCurve) {
        if (lp.in(s + 2)) convert(cv, lp, Word::Double, s + 1, s + 3);
        const double d = native_double(cv, lp, s + 1);
        if (!(d >= 1.0 && d <= double(lp.n))) return;
        const int32_t bb = int32_t(d);
        convert_n(cv, lp, Word::Double, s + 3, 4 * bb);
        convert_n(cv, lp, Word::Int, s + 3 + 4 * bb, 1);
        n = 4 * bb + 4;
      } else {
        return;  // unknown segment kind: the rest of the block stays
      }
      s += n;
    }
    c += llen;
  }
}

// Point block of a user pattern.
void point_block(Conv& cv, const Blk& b) {
  convert_n(cv, b, Word::FirstHalf, 0, 1);
  convert_n(cv, b, Word::Halves, 3, 1);
  const int32_t d = steer(cv, b, 4, Part::First);
  int32_t c = 5;
  const int32_t stop = 4 + std::max(d, 0);
  while (c < stop && b.in(c)) {
    const int32_t a = steer(cv, b, c, Part::First);
    if (a < 1) return;
    convert_n(cv, b.sub(c, std::min(a, stop - c)), Word::Double, 1, 2);
    c += a;
  }
  if (d < 1) return;
  c = stop;
  convert_n(cv, b, Word::Halves, c, 1);
  ++c;
  while (b.in(c)) {
    const int32_t a = steer(cv, b, c, Part::First);
    if (a < 2 || !b.in(c + a - 1)) return;
    const Blk r = b.sub(c, a);
    convert_n(cv, r, Word::Halves, 1, 1);
    convert_n(cv, r, Word::Double, 2, a - 2);
    c += a;
  }
}

// n pairs {integer, two halves} from word c.
void int_half_pairs(Conv& cv, const Blk& b, int32_t c, int32_t n) {
  for (int32_t k = 0; k < n && c + 2 * k < b.n; ++k) {
    convert_n(cv, b, Word::Int, c + 2 * k, 1);
    convert_n(cv, b, Word::Halves, c + 2 * k + 1, 1);
  }
}

// Set data of parametric dimension sets, subtypes 2 to 4.
void dim_members_234(Conv& cv, const Blk& b) {
  static constexpr Word kHead[] = {Word::Halves, Word::Int, Word::Halves, Word::Halves, Word::Int, Word::Halves};
  for (int32_t c = 0; c < 6; ++c) convert_n(cv, b, kHead[c], c, 1);
  const int32_t n = steer(cv, b, 6, Part::Second);
  if (n <= 0) return;
  int_half_pairs(cv, b, 7, n);
  if (n >= 3) {
    const int32_t m = steer(cv, b, 7 + 2 * n, Part::Second);
    if (m > 0) int_half_pairs(cv, b, 8 + 2 * n, m);
  }
}

void run_hook(Conv& cv, const Blk& b, const Step& s, int32_t owner) {
  switch (s.hook) {
    case Hook::None:
      return;
    case Hook::HatchLoops:
      hatch_loops(cv, b, s.from);
      return;
    case Hook::PointBlock:
      point_block(cv, b);
      return;
    case Hook::DimMembers234:
      dim_members_234(cv, b);
      return;
    case Hook::Attr5042:
      // When reading, word 1 is one integer if its first two bytes as
      // stored are zero; otherwise, and always when writing, two halves.
      if (b.in(1)) {
        const bool as_int = cv.dir == kToNative && (*b.at(1) & 0xFFFFu) == 0;
        convert_n(cv, b, as_int ? Word::Int : Word::Halves, 1, 1);
      }
      return;
    case Hook::SectionList:
      // Converted only while enabled; when reading, a block whose word 0 as
      // stored lies between 1 and 22 is already native.
      if (!MDCVT.RC_Sect_Line) return;
      if (cv.dir == kToNative && b.in(0) && int32_t(*b.at(0)) >= 1 && int32_t(*b.at(0)) <= 22) return;
      convert(cv, b, Word::Int, 0, b.n);
      return;
    case Hook::Solid10620: {
      // Word 0: d and t; then (t / 256 + 3) / 4 words of bytes, P words of
      // halves, 6d words of doubles.
      const int32_t d = steer(cv, b, 0, Part::First);
      const int32_t t = native(cv, b, 0, Part::Second);
      const int32_t cc = (t / 256 + 3) / 4;
      const int32_t P = b.n - 6 * d - cc - 1;
      if (P <= 0 || d < 0 || cc < 0) return;
      convert_n(cv, b, Word::Halves, 1 + cc, P);
      convert_n(cv, b, Word::Double, 1 + cc + P, 6 * d);
      return;
    }
  }
  (void)owner;
}

// ---- element data --------------------------------------------------------------------------

// The type that the place of header hp, owner of the main block at pos,
// gives it in the drawing's structure (0: none known): the model header's
// at data word 1, else its role.
int32_t place_type(const Conv& cv, int32_t pos, int32_t hp) {
  if (pos == 1) return ELM_MODEL_HEADER;
  return cv.roles.type != nullptr ? cv.roles.type[(hp - 1) / HW_WORDS] : 0;
}

// The type of header `owner` where a directory word names it (the
// directory's `some` bit for it is set): the word's list, unless its type
// word is the kind of a directory word naming it or it lies in a view (no
// list does: the directory word is the damaged one there).
int32_t listed_type(const Conv& cv, int32_t owner, int32_t type) {
  const Directory& d = cv.directory;
  int32_t role = 0;
  for (int32_t k = 0; k < d.n; ++k) {
    if (d.hp[k] != owner) continue;
    if (d.type[k] == type) return type;
    if (role == 0) role = d.type[k];
  }
  return role != 0 && header_word(owner + HW_VIEW) == 0 ? role : type;
}

// The type by which the main block at pos of header `owner` converts, as
// the kernel reads it: the model header's at data word 1; a list's where a
// directory word names the header (listed_type); else its type word.
inline int32_t main_type(const Conv& cv, int32_t pos, int32_t owner) {
  if (pos == 1) return ELM_MODEL_HEADER;
  const int32_t type = vgk_elm_type(owner);
  if (((cv.directory.some >> ((owner >> 2) & 63)) & 1u) == 0) return type;
  return listed_type(cv, owner, type);
}

// The main block b of header `owner`, of type `type` (main_type).
void convert_data1(Conv& cv, const Blk& b, int32_t owner, int32_t type) {
  const int32_t sub = vgk_elm_subtype(owner);
  if (type != cv.row_type || sub != cv.row_sub) {
    cv.row = find_row(type, sub);
    cv.row_type = type;
    cv.row_sub = sub;
  }
  const TypeRow* row = cv.row;
  // A type word that names no layout: the type the owner's place gives it.
  if (row == nullptr) {
    if (const int32_t place = place_type(cv, b.a - 2, owner); place != 0) row = find_row(place, sub);
  }
  if (row == nullptr) return;
  if (row->gate == Gate::ThreeD && !MDCVT.mdl3D_cvt_flag) return;
  apply(cv, b, row->steps, owner);
}

// Whether the steps read the owning set's block (Op::BySet), at any depth.
bool steps_read_set(Steps steps) {
  for (const Step& s : steps) {
    if (s.op == Op::BySet || steps_read_set(s.inner)) return true;
    for (int32_t k = 0; s.op == Op::Switch && k < s.ncases; ++k)
      if (steps_read_set(s.cases[k].steps)) return true;
    for (int32_t k = 0; s.op == Op::Records && k < s.ncases; ++k)
      if (steps_read_set(s.records[k].steps)) return true;
  }
  return false;
}

// What the walks ask of an element type, for every 16-bit type (the type
// half-word of a header): whether it has a layout row (for no subtype, any,
// or some) and whether its rows read the owning set's block (Op::BySet), at
// any depth; and whether the attribute block (any element's) may read it.
// Made once, in static storage: the conversion allocates nothing of the C++
// heap, so that memory that runs out is said by its status (-1), never
// thrown through C_dwgswap.
class TypeFacts {
 public:
  static const TypeFacts& get() {
    static const TypeFacts facts;
    return facts;
  }
  bool attributes_read_set() const { return attributes_read_set_; }
  bool reads_set(int32_t type) const { return (of(type) & kReadsSet) != 0; }
  // No row (for no subtype), rows for any subtype, or for some.
  uint8_t layout(int32_t type) const { return of(type) & kLayout; }
  static constexpr uint8_t kNone = 0, kAny = 1, kSome = 2;

 private:
  static constexpr uint8_t kLayout = 3, kReadsSet = 4;
  TypeFacts() {
    attributes_read_set_ = steps_read_set(attribute_block());
    const Table t = table();
    for (size_t k = 0; k < t.ntypes; ++k) {
      const bool reads = steps_read_set(t.types[k].steps);
      for (int32_t type = std::max(t.types[k].first, 0); type <= std::min(t.types[k].last, 0xFFFF); ++type) {
        uint8_t& f = of_[size_t(type)];
        const uint8_t rows = t.types[k].subs == kAll ? kAny : std::max(uint8_t(f & kLayout), kSome);
        f = uint8_t(rows | (f & kReadsSet) | (reads ? kReadsSet : 0));
      }
    }
  }
  uint8_t of(int32_t type) const { return type >= 0 && type <= 0xFFFF ? of_[size_t(type)] : 0; }
  uint8_t of_[size_t(1) << 16] = {};
  bool attributes_read_set_ = false;
};

// The bits of the free-header list for the headers below cv.hsize, all
// clear; false when the memory cannot be had.
bool free_list_make(Conv& cv) {
  FreeList& fl = cv.free;
  const int64_t headers = (int64_t(cv.hsize) - 1 + HW_WORDS - 1) / HW_WORDS;
  const int64_t n = (std::max<int64_t>(headers, 1) + 63) / 64;
  fl.reached = static_cast<uint64_t*>(C_subcore_malloc(int32_t(2 * n * 8)));
  if (fl.reached == nullptr) return false;
  std::memset(fl.reached, 0, size_t(2 * n) * 8);
  fl.waiting = fl.reached + n;
  return true;
}

// Whether the free-header list reaches header hp.
bool on_free_list(const Conv& cv, int32_t hp) {
  return cv.free.reached != nullptr && bit(cv.free.reached, (hp - 1) / HW_WORDS);
}

// Converts the headers from cv.hnext up to and including the one at hp, in
// the header area of `len` words at `base`.
void conv_headers_in(Conv& cv, int32_t hp, int32_t* base, int32_t len) {
  // Counted in locals: the header stores could alias the fields of cv.
  const int32_t last = std::min({hp, cv.hsize - 1, len - (HW_WORDS - 1)});
  const bool native = cv.dir == kToNative;
  const uint32_t hsize = uint32_t(cv.hsize);
  int32_t at = cv.hnext, n = 0;
  int64_t ptrs = 0;
  bool links = true;
  for (; at <= last; at += HW_WORDS, ++n) {
    int32_t* h = &base[at - 1];
    if (at + 12 * 32 <= len) __builtin_prefetch(h + 12 * 32, 1);
    const bool used = h[HW_DATA1] != 0;
    // Words HW_WORK .. 11 are integers: the first alone, then pairs, each
    // pair's bytes reversed and its halves exchanged back.
    static_assert(HW_WORK == 3 && HW_WORDS == 12, "one integer, then four pairs");
    h[HW_WORK] = int32_t(swap_int(uint32_t(h[HW_WORK])));
    for (int32_t w = HW_WORK + 1; w < HW_WORDS; w += 2) {
      uint64_t x;
      std::memcpy(&x, h + w, 8);
      x = __builtin_bswap64(x);
      x = (x << 32) | (x >> 32);
      std::memcpy(h + w, &x, 8);
    }
    // Word 0 is two halves, or the free list's link where the list reaches
    // a header whose data pointer is 0; when reading, that is known once
    // every header is in (conv_all_headers).
    if (used) h[HW_SGTGT] = int32_t(swap_halves(uint32_t(h[HW_SGTGT])));
    else if (native) set_bit(cv.free.waiting, (at - 1) / HW_WORDS);
    else {
      const uint32_t w0 = uint32_t(h[HW_SGTGT]);
      h[HW_SGTGT] = int32_t(on_free_list(cv, at) ? swap_int(w0) : swap_halves(w0));
    }
    h[HW_RSVEND] = int32_t(swap_halves(uint32_t(h[HW_RSVEND])));
    h[HW_STYCOL] = int32_t(swap_halves(uint32_t(h[HW_STYCOL])));
    if (native && used) {
      ptrs += 1 + int32_t(h[HW_DATA2] != 0) + int32_t(h[HW_SET] != 0) + int32_t(h[HW_ATTRIB] != 0);
      links = links & (uint32_t(h[HW_VIEW]) < hsize) & (uint32_t(h[HW_UP]) < hsize) & (uint32_t(h[HW_DOWN]) < hsize);
    }
  }
  cv.hnext = at;
  cv.count += HW_WORDS * n;
  cv.headers += n;
  cv.block_ptrs += ptrs;
  cv.links_inside = cv.links_inside && links;
}

// The same in the current model's header area.
void conv_headers_upto(Conv& cv, int32_t hp) { conv_headers_in(cv, hp, MD4H.base, MD4H.len); }

// Walks the free-header list, once, from its head: each link one integer
// (as stored while reading: the word 0 of a header whose data pointer is 0
// waits), naming a header 12k + 1 below hsize whose data pointer is 0, each
// header once. The rest of the header must be native.
void free_list_walk(Conv& cv) {
  FreeList& fl = cv.free;
  if (fl.walked || fl.reached == nullptr) return;
  fl.walked = true;
  for (int32_t hp = cv.mfree; header_ok(cv, hp) && MD4H.base[hp - 1 + HW_DATA1] == 0;) {
    const int32_t k = (hp - 1) / HW_WORDS;
    if (bit(fl.reached, k)) break;  // a loop
    set_bit(fl.reached, k);
    const uint32_t link = uint32_t(MD4H.base[hp - 1 + HW_SGTGT]);
    hp = int32_t(cv.dir == kToNative ? swap_int(link) : link);
  }
}

// Every header to native order: the words 0 that waited for the free
// list's walk last.
void conv_all_headers(Conv& cv) {
  conv_headers_upto(cv, INT32_MAX);
  if (cv.dir != kToNative || cv.free.waiting == nullptr) return;
  free_list_walk(cv);
  const int32_t words = ((cv.hsize - 1 + HW_WORDS - 1) / HW_WORDS + 63) / 64;
  for (int32_t j = 0; j < words; ++j) {
    for (uint64_t w = cv.free.waiting[j]; w != 0; w &= w - 1) {
      const int32_t hp = (64 * j + __builtin_ctzll(w)) * HW_WORDS + 1;
      const uint32_t w0 = uint32_t(MD4H.base[hp - 1 + HW_SGTGT]);
      MD4H.base[hp - 1 + HW_SGTGT] = int32_t(on_free_list(cv, hp) ? swap_int(w0) : swap_halves(w0));
    }
    cv.free.waiting[j] = 0;
  }
}

// The headers not converted yet, then the layer pages for all of them (they
// depend on the number of headers only).
void conv_headers(Conv& cv) {
  conv_all_headers(cv);
  if (cv.headers > 0 && C_group_makgpbit(cv.headers) != 0) {
    C_subcore_msgflg(4);
    cv.count = -1;
  }
}

// Counts the block pointers of used header hp that point at pos, the start
// of a block it owns whose native length prefix is in place.
void note_met(Conv& cv, int32_t pos, int32_t hp) {
  const int32_t* h = &MD4H.base[hp - 1];
  if (h[HW_DATA1] != 0)
    for (int32_t w : kBlockPtrs) cv.block_ptrs_met += h[w] == pos;
}

// Which of its owner's blocks the block at pos is.
enum class Kind { None, Set, Attrib, Data2, Data1 };
Kind block_kind(int32_t pos, int32_t owner) {
  if (pos == header_word(owner + HW_SET)) return Kind::Set;
  if (pos == header_word(owner + HW_ATTRIB)) return Kind::Attrib;
  if (pos == header_word(owner + HW_DATA2)) return Kind::Data2;
  if (pos == header_word(owner + HW_DATA1)) return Kind::Data1;
  return Kind::None;
}

// Converts the content of block b of that kind; `type`: a main block's
// (main_type).
void conv_block(Conv& cv, Kind kind, const Blk& b, int32_t owner, int32_t type) {
  switch (kind) {
    case Kind::Set:
    case Kind::Attrib: convert(cv, b, Word::Int, 0, b.n); return;
    case Kind::Data2: apply(cv, b, attribute_block(), owner); return;
    case Kind::Data1: convert_data1(cv, b, owner, type); return;
    case Kind::None: return;
  }
}

// ---- where the blocks are ------------------------------------------------------------------

// The headers below this pointer are native: when reading, those converted
// so far (all of them before the data walk).
int32_t native_headers_end(const Conv& cv) { return cv.dir == kToNative ? cv.hnext : cv.hsize; }
bool header_used(int32_t hp) { return MD4H.base[hp - 1 + HW_DATA1] != 0; }

// The bits of data words 0 .. words - 1, all clear; false when the memory
// cannot be had.
bool starts_make(Starts& st, int32_t words) {
  if (st.bits != nullptr && st.words == words) return true;
  st.clear();
  const int64_t n = (int64_t(std::max(words, int32_t(1))) + 63) / 64;
  st.bits = static_cast<uint64_t*>(C_subcore_malloc(int32_t(2 * n * 8)));
  if (st.bits == nullptr) return false;
  std::memset(st.bits, 0, size_t(2 * n) * 8);
  st.runs_on = st.bits + n;
  st.words = words;
  return true;
}

bool is_named(const Starts& st, int32_t i) {
  return i >= 0 && i < st.words && ((st.bits[i >> 6] >> (i & 63)) & 1u) != 0;
}

// Whether a type and subtype have a layout row: by the type's facts (most
// rows take any subtype), for the walk over every header.
bool has_layout(int32_t type, int32_t sub) {
  const uint8_t r = TypeFacts::get().layout(type);
  return r == TypeFacts::kAny || (r == TypeFacts::kSome && find_row(type, sub) != nullptr);
}

// Sets the bits of the data words that the native used headers name, and
// notes whether a used header's type word names no layout (cv.rowless).
void starts_mark(Conv& cv) {
  Starts& st = cv.starts;
  if (st.marked) return;
  st.marked = true;
  const int32_t end = native_headers_end(cv);
  bool rowless = false;
  for (int32_t hp = 1; hp < end && header_ok(cv, hp); hp += HW_WORDS) {
    const int32_t* h = &MD4H.base[hp - 1];
    if (h[HW_DATA1] == 0) continue;
    for (int32_t w : kBlockPtrs)
      if (h[w] >= 1 && h[w] < st.words) st.bits[h[w] >> 6] |= uint64_t(1) << (h[w] & 63);
    const uint32_t sgt = uint32_t(h[HW_SGTGT]);
    rowless = rowless || !has_layout(int32_t(sgt >> 16), int32_t((sgt >> 8) & 0xFF));
  }
  cv.rowless = rowless;
}

// The first named word after pos (words when there is none). The words
// between a former question and its answer are not named (a bit is never
// set again), so a walk's questions scan the bits once.
int32_t next_named(Starts& st, int32_t pos) {
  int64_t i;
  if (pos >= st.next_from && pos < st.next) {
    if (st.next >= st.words || is_named(st, st.next)) return st.next;
    i = int64_t(st.next) + 1;  // none named in (pos, st.next]
  } else {
    st.next_from = pos;
    i = int64_t(pos) + 1;
  }
  while (i < st.words) {
    const uint64_t w = st.bits[i >> 6] >> (i & 63);
    if (w != 0) {
      i += __builtin_ctzll(w);
      break;
    }
    i = (i | 63) + 1;
  }
  st.next = int32_t(std::min<int64_t>(i, st.words));
  return st.next;
}

// Data word i as a native value, before any step of this conversion has
// converted it.
int32_t unconverted(const Conv& cv, int32_t i) {
  const uint32_t v = uint32_t(MD4D.base[i - 1]);
  return int32_t(cv.dir == kToNative ? swap_int(v) : v);
}

// Whether the words from e lead by their lengths exactly to word q, as
// free blocks (length 2 or more) and one-word fillers do. The walk from
// one e goes on where it stopped for an earlier q, so the questions about
// the named words after one block read each word once.
bool leads_to(Conv& cv, int32_t e, int32_t q) {
  Starts& st = cv.starts;
  if (st.lead_from != e || st.lead_at > q) st.lead_from = st.lead_at = e;
  int32_t& i = st.lead_at;
  while (i < q) {
    const int32_t n = unconverted(cv, i);
    if (n == 0 || n == 1) {
      ++i;
      continue;
    }
    if (n < 0 || int64_t(i) + n > q) break;
    i += n;
  }
  return i == q;
}

// Whether the named word q starts a block: its length, 2 or more, ends by
// dsize and its owner word names a used header that names q; or the words
// from e, the end of the block before it (0: none), lead to it by their
// lengths, so that the walk arrives at it whatever it holds, as it arrives
// at a named word right behind a block. A damaged owner word or length of
// q's block then costs the blocks before it nothing: q is converted as the
// block of the header that names it, in either byte order. Decided once
// per conversion, before any step converts q's words (the walk asks about
// the words ahead of it, in increasing order); a word that starts no block
// is named no more.
bool starts_block(Conv& cv, int32_t q, int32_t e) {
  Starts& st = cv.starts;
  if (q <= st.decided) return is_named(st, q);
  st.decided = q;
  const int32_t len = unconverted(cv, q);
  bool starts = len >= 2 && int64_t(q) + len <= cv.dsize;
  if (starts) {
    const int32_t owner = unconverted(cv, q + 1);
    starts = header_ok(cv, owner) && owner < native_headers_end(cv) && header_used(owner) &&
             block_kind(q, owner) != Kind::None;
  }
  starts = starts || (e > 0 && leads_to(cv, e, q));
  if (!starts) st.bits[q >> 6] &= ~(uint64_t(1) << (q & 63));
  return starts;
}

// Whether the main block at pos, of native length len, ends inside a run of
// doubles of its own layout, leaving the double's second word after it: a
// top-level run of doubles that runs to the block's end (or past it) over
// an odd number of words. Its layout is its type word's (main_type); a
// block whose owner word does not name it as a main block, or whose type
// has no layout, is not looked at.
bool cuts_a_double(const Conv& cv, int32_t pos, int32_t len) {
  const int32_t owner = unconverted(cv, pos + 1);
  if (!header_ok(cv, owner) || owner >= native_headers_end(cv) || !header_used(owner) ||
      block_kind(pos, owner) != Kind::Data1)
    return false;
  const TypeRow* row = find_row(main_type(cv, pos, owner), vgk_elm_subtype(owner));
  if (row == nullptr) return false;
  const int32_t n = len - 2;
  for (const Step& s : row->steps) {
    if (s.op != Op::Run || s.kind != Word::Double || s.to == To::Counted) continue;
    const int32_t lo = s.from_end ? n - s.from : s.from;
    const bool to_end = s.to == To::Fixed ? s.to_at > n : s.to_at == 0;
    if (to_end && lo >= 0 && lo < n && (n - lo) % 2 != 0) return true;
  }
  return false;
}

// Whether the words from e lead by their lengths exactly to word q, as
// free blocks (length 2 or more) and one-word fillers do; else a named
// block whose length ends at e takes them (runs_on). A block at pos whose
// length cuts one of its doubles in two takes them whatever they hold (a
// double whose second word is 0 would read as a filler): its double is
// converted whole, in either direction. Decided once per e.
bool gap_is_free(Conv& cv, int32_t pos, int32_t e, int32_t q) {
  Starts& st = cv.starts;
  if (e <= st.gap_decided) return ((st.runs_on[e >> 6] >> (e & 63)) & 1u) == 0;
  st.gap_decided = e;
  if (leads_to(cv, e, q) && !cuts_a_double(cv, pos, e - pos)) return true;
  st.runs_on[e >> 6] |= uint64_t(1) << (e & 63);
  return false;
}

// Whether a block at pos of native length len lies inside the data area.
bool block_fits(const Conv& cv, int32_t pos, int32_t len) { return len >= 2 && int64_t(pos) + len <= cv.dsize; }

// ---- roles -----------------------------------------------------------------------------------

// A link of the drawing's structure: payload words of a `source` element's
// main block that name headers of the `target` type, as the kernel reads
// them (the model header's directory, the lists, a view's axis and matrix).
struct RoleLink {
  int32_t source;
  PtrRun words;
  int32_t target;
};

// The links, in static storage (made once; the conversion allocates
// nothing of the C++ heap): one per directory word of the model header, and
// those of the lists and views.
struct RoleLinks {
  RoleLink links[std::size(kElmTypeCodes) + 7];
  size_t n = 0;
  void add(const RoleLink& l) { links[n++] = l; }
  const RoleLink* begin() const { return links; }
  const RoleLink* end() const { return links + n; }
};

const RoleLinks& role_links() {
  static const RoleLinks links = [] {
    RoleLinks v;
    for (int32_t type : kElmTypeCodes)
      if (const int32_t w = vgk_dir_word(type); w >= 0) v.add({ELM_MODEL_HEADER, ptr_words(w, 1), type});
    v.add({ELM_VIEW_LIST, ptr_every(1, 2), ELM_VIEW});  // pairs {view id, view}
    // Entries {detail, page, number, use count}: the detail holding a symbol
    // is a part element here (a detail of any kind converts alike).
    v.add({ELM_SYSTEM_SYMBOLS, ptr_every(0, 4), ELM_PART_ELEMENT});
    v.add({ELM_DETAIL_LIST, ptr_counted(1, 0), ELM_DETAIL});
    v.add({ELM_PARTS_LIST, ptr_counted(1, 0), ELM_PART_HOLDER});
    v.add({ELM_PATTERN_TABLE, ptr_every(0, 2), ELM_USER_PATTERN});  // pairs {pattern block, number}
    v.add({ELM_VIEW, ptr_words(24, 1), ELM_AXIS});
    v.add({ELM_VIEW, ptr_words(25, 1), ELM_VIEW_MATRIX});
    return v;
  }();
  return links;
}

// Calls f(hp, target) for each header that the links of a `source` element
// whose main block is at data word pos name, from the native words not yet
// converted. The block is taken by its length word, as the kernel reads it.
template <class F>
void role_targets(const Conv& cv, int32_t source, int32_t pos, F f) {
  if (pos < 1 || pos >= cv.dsize) return;
  const int32_t len = unconverted(cv, pos);
  if (!block_fits(cv, pos, len)) return;
  const auto word_at = [&](int32_t w) { return unconverted(cv, pos + 2 + w); };
  for (const RoleLink& l : role_links()) {
    if (l.source != source) continue;
    for_each_pointer_at(Pointers{false, false, false, &l.words, 1}, word_at, len - 2,
                        [&](int32_t w, bool) { f(word_at(w), l.target); });
  }
}

// Makes cv.roles, once, when a used header's type word names no layout:
// from the model header's block at data word 1 along the links, each header
// taking the first role found for it. Before any data word is converted.
// Without memory for them, every block is converted by its header's type.
void roles_make(Conv& cv) {
  Roles& r = cv.roles;
  if (r.made) return;
  r.made = true;
  const int32_t n = (cv.hsize - 1 + HW_WORDS - 1) / HW_WORDS;  // headers below hsize
  if (!cv.rowless || n < 1) return;
  r.type = static_cast<uint16_t*>(C_subcore_malloc(n * int32_t(sizeof(uint16_t))));
  // Headers whose blocks are still to be read for their links: each once,
  // when it takes its role.
  auto* queue = static_cast<int32_t*>(C_subcore_malloc(n * int32_t(sizeof(int32_t))));
  if (r.type == nullptr || queue == nullptr) {
    C_subcore_free(r.type);
    C_subcore_free(queue);
    r.type = nullptr;
    return;
  }
  std::memset(r.type, 0, size_t(n) * sizeof(uint16_t));
  int32_t head = 0, tail = 0;
  const auto take = [&](int32_t hp, int32_t type) {
    if (!header_ok(cv, hp) || r.type[(hp - 1) / HW_WORDS] != 0) return;
    r.type[(hp - 1) / HW_WORDS] = uint16_t(type);
    for (const RoleLink& l : role_links())
      if (l.source == type) {
        queue[tail++] = hp;
        return;
      }
  };
  if (header_ok(cv, 1)) r.type[0] = ELM_MODEL_HEADER;
  role_targets(cv, ELM_MODEL_HEADER, 1, take);
  while (head < tail) {
    const int32_t hp = queue[head++];
    role_targets(cv, r.type[(hp - 1) / HW_WORDS], header_word(hp + HW_DATA1), take);
  }
  C_subcore_free(queue);
}

// Makes cv.directory, once, from the model header's block at data word 1
// (taken by its length word, as the kernel reads it) before any step
// converts it; `arrived(i)` waits for data word i. False when the read was
// given up first.
template <class Arrived>
bool directory_make(Conv& cv, const Arrived& arrived) {
  Directory& d = cv.directory;
  if (d.made) return true;
  if (cv.dsize > 1 && MD4D.len >= 1) {
    if (!arrived(1)) return false;
    const int32_t len = unconverted(cv, 1);
    if (block_fits(cv, 1, len) && !arrived(len)) return false;
  }
  d.made = true;
  role_targets(cv, ELM_MODEL_HEADER, 1, [&](int32_t hp, int32_t type) {
    if (hp == 1 || !header_ok(cv, hp) || d.n == Directory::kMost) return;
    d.hp[d.n] = hp;
    d.type[d.n++] = type;
    d.some |= uint64_t(1) << ((hp >> 2) & 63);
  });
  return true;
}

// Where the block at pos, of native length len, ends. A length that runs
// over a named word that starts a block ends there; one below 2 or past
// dsize ends at the next such word (or at dsize). A named block whose
// length ends short of the next such word takes the words up to it, unless
// they are free blocks and fillers that lead there by their lengths. Else
// at pos + len. `arrived(i)` waits for data word i: 0 when it never comes.
template <class Arrived>
int32_t block_end(Conv& cv, int32_t pos, int32_t len, const Arrived& arrived) {
  const bool fits = block_fits(cv, pos, len);
  const int32_t e = fits ? pos + len : 0;
  int32_t q;
  for (;;) {
    q = std::min(next_named(cv.starts, pos), cv.dsize);
    if (q >= cv.dsize) return fits ? e : cv.dsize;
    if (fits && (e == q || (e < q && !is_named(cv.starts, pos)))) return e;
    if (!arrived(std::min<int64_t>(int64_t(q) + 1, cv.dsize - 1))) return 0;
    if (starts_block(cv, q, fits && e < q ? e : 0)) break;
  }
  if (!fits || q <= e) return q;
  if (e > cv.starts.gap_decided && !arrived(int64_t(q) - 1)) return 0;
  return gap_is_free(cv, pos, e, q) ? e : q;
}

// The first used header that names data word pos (0: none), from the list
// of named words, made the first time (on the calling thread); without
// memory for the list, from the headers themselves.
int32_t header_naming(Conv& cv, int32_t pos) {
  Starts& st = cv.starts;
  const int32_t end = native_headers_end(cv);
  if (!st.named_made) {
    st.named_made = true;
    int64_t n = 0;
    for (int32_t hp = 1; hp < end && header_ok(cv, hp); hp += HW_WORDS)
      if (header_used(hp))
        for (int32_t w : kBlockPtrs) n += is_named(st, MD4H.base[hp - 1 + w]);
    if (n > 0 && n * int64_t(sizeof(Named)) <= INT32_MAX)
      st.named = static_cast<Named*>(C_subcore_malloc(int32_t(n * int64_t(sizeof(Named)))));
    if (st.named != nullptr) {
      for (int32_t hp = 1; hp < end && header_ok(cv, hp); hp += HW_WORDS) {
        if (!header_used(hp)) continue;
        for (int32_t w : kBlockPtrs) {
          const int32_t p = MD4H.base[hp - 1 + w];
          if (is_named(st, p) && st.nnamed < n) st.named[st.nnamed++] = {p, hp};
        }
      }
      std::sort(st.named, st.named + st.nnamed,
                [](const Named& a, const Named& b) { return a.pos != b.pos ? a.pos < b.pos : a.hp < b.hp; });
    }
  }
  if (st.named != nullptr) {
    const Named* last = st.named + st.nnamed;
    const Named* e = std::lower_bound(static_cast<const Named*>(st.named), last, pos,
                                      [](const Named& a, int32_t v) { return a.pos < v; });
    return e != last && e->pos == pos ? e->hp : 0;
  }
  for (int32_t hp = 1; hp < end && header_ok(cv, hp); hp += HW_WORDS)
    if (header_used(hp) && block_kind(pos, hp) != Kind::None) return hp;
  return 0;
}

// Whether header hp's main block pointer names no block, so that a block
// no header names whose owner word names hp is its main block: the pointer
// is 0 and the free list does not reach hp (the data pointer was lost), or
// it names a word outside the data area, or one before `end` (the end of
// the block asked about: the named words there are decided) that starts no
// block.
bool main_block_lost(const Conv& cv, int32_t hp, int32_t end) {
  const int32_t p = header_word(hp + HW_DATA1);
  if (p == 0) return !on_free_list(cv, hp);
  if (p < 1 || p >= cv.dsize) return true;
  return p < end && !is_named(cv.starts, p);
}

// Whose block the block at pos, ending at `end`, is (*hp) and in which
// role: at data word 1 the model header's (its main block unless header 1
// names it otherwise); else the header its owner word names, when that
// header is used and names pos; else the first used header that names pos;
// else the owner word's header when it names pos (the old pointer of a free
// header); else, for a block no header names, the main block of the owner
// word's header when that header's main block pointer names no block; else
// none (*hp 0). *hp is -1 when the block is named and its header must be
// found in the list of named words, which `may_list` 0 forbids to make.
Kind block_owner(Conv& cv, int32_t pos, int32_t end, int32_t owner, bool may_list, int32_t* hp) {
  // The model header's main block has its fixed place: the kernel reads
  // data word 1 as it, whatever the other headers say.
  if (pos == 1 && header_ok(cv, 1)) {
    *hp = 1;
    const Kind kind = block_kind(1, 1);
    return kind != Kind::None ? kind : Kind::Data1;
  }
  *hp = 0;
  const Kind by_word = owner != 0 && header_ok(cv, owner) ? block_kind(pos, owner) : Kind::None;
  const bool named = is_named(cv.starts, pos);
  if (by_word != Kind::None && (!named || header_used(owner))) {
    *hp = owner;
    return by_word;
  }
  if (named) {
    if (!may_list && !cv.starts.named_made) {
      *hp = -1;
      return Kind::None;
    }
    if (const int32_t h = header_naming(cv, pos); h != 0) {
      *hp = h;
      return block_kind(pos, h);
    }
  }
  if (by_word != Kind::None) {
    *hp = owner;
    return by_word;
  }
  // A block no header names, of an element whose main block pointer names
  // no block: its main block.
  if (!named && owner != 0 && header_ok(cv, owner) && main_block_lost(cv, owner, end)) {
    *hp = owner;
    return Kind::Data1;
  }
  return Kind::None;
}

// A walk of the data area from pos. The set blocks are converted in one
// pass, the attribute, data1 and data2 blocks in the other; the prefixes in
// the first pass when reading, the second when writing, so the walk always
// reads native lengths. Both passes take the same blocks: every decision is
// taken on native words, and those about named words ahead once.
void conv_data(Conv& cv, int32_t pass, int32_t pos = 1) {
  const bool prefix_now = (cv.dir == kToNative && pass == 1) || (cv.dir == kToFile && pass == 2);
  const bool set_pass = pass == (cv.dir == kToNative ? 1 : 2);
  const auto word = [](int32_t i) -> uint32_t& { return reinterpret_cast<uint32_t&>(MD4D.base[i - 1]); };
  const auto in_area = [&](int32_t i) { return i >= 1 && i < cv.dsize && i <= MD4D.len; };
  const auto always = [](int64_t) { return true; };
  const auto native_of = [&](uint32_t w) { return prefix_now && cv.dir == kToNative ? swap_int(w) : w; };
  while (pos < cv.dsize && in_area(pos)) {
    const int32_t len = int32_t(native_of(word(pos)));
    if ((len == 0 || len == 1) && !is_named(cv.starts, pos)) {  // one-word filler
      if (prefix_now) {
        word(pos) = swap_int(word(pos));
        ++cv.count;
      }
      ++pos;
      continue;
    }
    const int32_t end = block_end(cv, pos, len, always);
    const bool has_owner = pos + 1 < end;
    const int32_t owner_word = has_owner ? int32_t(native_of(word(pos + 1))) : 0;
    if (prefix_now) {
      word(pos) = swap_int(word(pos));
      if (has_owner) word(pos + 1) = swap_int(word(pos + 1));
      cv.count += 1 + int32_t(has_owner);
    }
    int32_t owner = 0;
    const Kind kind = block_owner(cv, pos, end, owner_word, true, &owner);
    if (kind != Kind::None) {
      if (cv.dir == kToNative && pass == 1 && block_fits(cv, pos, len)) note_met(cv, pos, owner);
      if ((kind == Kind::Set) == set_pass)
        conv_block(cv, kind, Blk{pos + 2, std::max(end - pos - 2, 0)}, owner,
                   kind == Kind::Data1 ? main_type(cv, pos, owner) : 0);
    }
    pos = end;
  }
}

// Where the one walk to native order stopped (pos 0: at the end).
struct Stop {
  int32_t pos = 0;
  bool passes = false;  // at a block the passes of conv_data convert; else the read was given up
};

// How far the data area has been read, for a walk that follows the read: the
// reader raises `words` as words arrive; -1 says the read was given up.
struct Frontier {
  std::atomic<int32_t> words{0};
  int32_t seen = 0;  // the walk's own copy of the last value it read
  std::atomic<int32_t> waited_at{-1};  // `seen` when the walk last waited for more words

  // Whether data words 1 .. last are in, waiting for them: false when the
  // read was given up.
  bool reach(int64_t last) {
    while (seen < last) {
      const int32_t now = words.load(std::memory_order_acquire);
      if (now < 0) return false;
      if (now == seen) {
        waited_at.store(seen, std::memory_order_release);
        words.wait(now, std::memory_order_acquire);
      }
      seen = now;
    }
    return true;
  }
  // Whether word i is known to be in, without waiting.
  bool known(int64_t i) const { return i <= seen; }
};

// The headers and the data area to native order in one walk: every header
// first (the named words come from all of them), then each block whole in
// turn (prefix, content). A block's conversion reads its own words and
// native headers only, except where a layout reads the owning set's block,
// which may lie after it: the two passes of conv_data exist for those, so
// that every set block is native before any block reads it. Up to the first
// block that may read a set block, converting block by block gives the
// words the two passes give; the walk stops before it, and before a block
// whose header must be found in the list of named words (which the walk,
// perhaps on a helper thread, does not make), and the passes go on from
// there. The named words' bits must be had.
Stop conv_data_one_walk(Conv& cv, Frontier* ready = nullptr) {
  const TypeFacts& facts = TypeFacts::get();
  int32_t last_type = -1;  // and whether its rows read a set block
  bool last_reads = false;
  const auto word = [](int32_t i) -> uint32_t& { return reinterpret_cast<uint32_t&>(MD4D.base[i - 1]); };
  const auto in_area = [&](int32_t i) { return i >= 1 && i < cv.dsize && i <= MD4D.len; };
  // While the area is still being read, a word is read only once it is in,
  // and a block is touched only once all its words are in (words past dsize
  // are never touched: invariant 1).
  const auto arrived = [&](int64_t last) { return ready == nullptr || ready->reach(last); };
  conv_all_headers(cv);
  starts_mark(cv);
  if (!directory_make(cv, arrived)) return Stop{1, false};
  // The roles are made on the calling thread, before any block is converted.
  if (cv.rowless && !cv.roles.made) return Stop{1, true};
  int32_t pos = 1;
  while (pos < cv.dsize && in_area(pos)) {
    if (!arrived(std::min<int64_t>(pos + 1, cv.dsize - 1))) return Stop{pos, false};
    if (pos + 512 <= MD4D.len && (ready == nullptr || ready->known(pos + 512))) __builtin_prefetch(&word(pos + 512), 1);
    const uint32_t w0 = swap_int(word(pos));
    const int32_t len = int32_t(w0);
    if ((len == 0 || len == 1) && !is_named(cv.starts, pos)) {  // one-word filler
      word(pos) = w0;
      ++cv.count;
      ++pos;
      continue;
    }
    const int32_t end = block_end(cv, pos, len, arrived);
    if (end == 0 || !arrived(int64_t(end) - 1)) return Stop{pos, false};
    const bool has_owner = pos + 1 < end;
    const uint32_t w1 = has_owner ? swap_int(word(pos + 1)) : 0u;
    // Owners mostly follow in header order: ask for the header a few owners
    // ahead.
    if (int32_t(w1) > 0 && int64_t(w1) + 12 * 16 + 11 < MD4H.len) __builtin_prefetch(&MD4H.base[w1 - 1 + 12 * 16]);
    int32_t owner = 0;
    const Kind kind = block_owner(cv, pos, end, int32_t(w1), false, &owner);
    if (owner < 0) return Stop{pos, true};
    if (kind == Kind::Data2 && facts.attributes_read_set()) return Stop{pos, true};
    const int32_t type = kind == Kind::Data1 ? main_type(cv, pos, owner) : 0;
    if (kind == Kind::Data1) {
      // (Where it names no layout, neither it nor the type its place gives reads a set.)
      if (type != last_type) {
        last_type = type;
        last_reads = facts.reads_set(type);
      }
      if (last_reads) return Stop{pos, true};
    }
    if (kind != Kind::None && block_fits(cv, pos, len)) note_met(cv, pos, owner);
    word(pos) = w0;
    if (has_owner) word(pos + 1) = w1;
    cv.count += 1 + int32_t(has_owner);
    conv_block(cv, kind, Blk{pos + 2, std::max(end - pos - 2, 0)}, owner, type);
    pos = end;
  }
  return Stop{};
}

// What is left after the one walk stopped at `stop`: the layer pages, and
// the passes from the stop. The count, -1 when memory was missing.
int32_t finish_to_native(Conv& cv, const Stop& stop) {
  conv_headers(cv);
  const bool failed = cv.count < 0;
  if (failed) cv.count = 0;
  roles_make(cv);
  directory_make(cv, [](int64_t) { return true; });
  if (stop.pos > 0) {
    conv_data(cv, 1, stop.pos);
    conv_data(cv, 2, stop.pos);
  }
  return failed ? -1 : cv.count;
}

// The current model's areas to the file's order: the data blocks, then the
// headers, every decision taken on the native words first. -1, with nothing
// converted, when the free list's or the named words' bits cannot be had.
int32_t swap_to_file(Conv& cv) {
  if (!free_list_make(cv) || !starts_make(cv.starts, cv.dsize)) return -1;
  free_list_walk(cv);
  starts_mark(cv);
  roles_make(cv);
  directory_make(cv, [](int64_t) { return true; });
  conv_data(cv, 1);
  conv_data(cv, 2);
  conv_headers(cv);
  return cv.count;
}

}  // namespace

extern "C" {

int32_t C_dwgswap(int32_t dir, int32_t hsize, int32_t dsize) {
  if (dir == kToNative) return dwgswap_to_native(hsize, dsize, MODEL.mfree, nullptr);
  if (dir != kToFile) return 0;
  SwapForWrite swap(hsize, dsize, MODEL.mfree);
  return swap.to_file();
}

}  // extern "C"

// The follower's state: the conversion, the reads' frontiers and the thread
// that walks behind them.
struct SwapFollower::Walk {
  // Whether the data area may be walked: not yet said, yes, or never (the
  // area was not read in place, or the follower was given up or finished).
  enum Gate : int32_t { kWaiting = 0, kFollow = 1, kNoData = 2 };
  Conv cv;
  Frontier ready;    // data words in
  Frontier hready;   // header words in (a follower made FromHeaders)
  std::atomic<int32_t> gate{kFollow};
  int32_t data_dsize = 0;  // cv.dsize once the data area is in place, set before the gate opens
  bool walked = false;     // the thread walked the data area (its stop is in `stop`)
  Stop stop;
  std::atomic<bool> ended{false};  // the thread's walk is over (for progress())
  std::thread thread;
};

namespace {
// Marks the walk of a follower's thread over when the thread leaves it.
struct WalkEnds {
  std::atomic<bool>& ended;
  ~WalkEnds() { ended.store(true, std::memory_order_release); }
};
}  // namespace

bool SwapFollower::make_walk(int32_t dsize, bool data_in_place) {
  if (!vgk_model_valid(MD.cmno)) return false;
  // In the kernel's memory, so that running out of it is seen as the rest
  // of the load sees it.
  void* room = C_subcore_malloc(int32_t(sizeof(Walk)));
  if (room == nullptr) {
    no_memory_ = true;
    return false;
  }
  walk_.reset(new (room) Walk{Conv{kToNative, std::clamp(hsize_, int32_t(1), MD4H.len + 1), dsize, 0}});
  walk_->cv.mfree = mfree_;
  // The free list's and the named words' bits before a thread may walk the
  // areas.
  if (!free_list_make(walk_->cv) || (data_in_place && !starts_make(walk_->cv.starts, dsize))) {
    walk_.reset();
    no_memory_ = true;
    return false;
  }
  return true;
}

SwapFollower::SwapFollower(int32_t hsize, int32_t dsize, int32_t mfree, bool follow)
    : hsize_(hsize), dsize_(dsize), mfree_(mfree) {
  if (!make_walk(std::clamp(dsize, int32_t(1), MD4D.len + 1), true) || !follow || vgk_online_cores() < 2) return;
  try {
    walk_->thread = std::thread([w = walk_.get()] {
      const WalkEnds ends{w->ended};
      // The header area is in: the walk converts every header first.
      w->stop = conv_data_one_walk(w->cv, &w->ready);
      w->walked = true;
    });
  } catch (const std::exception&) {
    // no thread, or no memory for one, to be had: finish converts it all
  }
}

SwapFollower::SwapFollower(FromHeaders, int32_t hsize, int32_t dsize, int32_t mfree, int32_t header_words)
    : hsize_(hsize), dsize_(dsize), mfree_(mfree), data_placed_late_(true) {
  if (!make_walk(1, false) || vgk_online_cores() < 2) return;
  walk_->gate.store(Walk::kWaiting, std::memory_order_relaxed);
  try {
    // The header area as it is placed now: the views of the areas are the
    // reader's to set again while the data area is placed.
    walk_->thread = std::thread([w = walk_.get(), base = MD4H.base, len = MD4H.len, words = int64_t(header_words)] {
      const WalkEnds ends{w->ended};
      // Each header once all its words are in (its conversion touches its
      // own words only); a header the read does not bring in whole is left
      // to finish.
      for (;;) {
        const int32_t next = w->cv.hnext;
        const int64_t need = int64_t(next) + HW_WORDS - 1;  // its last word
        if (need > words) break;
        if (!w->hready.reach(need)) return;  // given up
        conv_headers_in(w->cv, int32_t(std::min<int64_t>(w->hready.seen, words) - (HW_WORDS - 1)), base, len);
        if (w->cv.hnext == next) break;  // past the area's bounds
      }
      int32_t gate;
      while ((gate = w->gate.load(std::memory_order_acquire)) == Walk::kWaiting)
        w->gate.wait(Walk::kWaiting, std::memory_order_acquire);
      if (gate != Walk::kFollow) return;
      w->cv.dsize = w->data_dsize;
      w->stop = conv_data_one_walk(w->cv, &w->ready);
      w->walked = true;
    });
  } catch (const std::exception&) {
    // no thread, or no memory for one, to be had: finish converts it all
  }
}

void SwapFollower::WalkFree::operator()(Walk* w) const {
  w->~Walk();
  C_subcore_free(w);
}

SwapFollower::~SwapFollower() {
  if (walk_ == nullptr || !walk_->thread.joinable()) return;
  // Given up: the walk stops where it is.
  walk_->hready.words.store(-1, std::memory_order_release);
  walk_->hready.words.notify_all();
  walk_->ready.words.store(-1, std::memory_order_release);
  walk_->ready.words.notify_all();
  if (walk_->gate.load(std::memory_order_relaxed) == Walk::kWaiting) {
    walk_->gate.store(Walk::kNoData, std::memory_order_release);
    walk_->gate.notify_all();
  }
  walk_->thread.join();
}

void SwapFollower::headers_up_to(int32_t words) {
  if (walk_ == nullptr || !walk_->thread.joinable()) return;
  walk_->hready.words.store(words, std::memory_order_release);
  walk_->hready.words.notify_all();
}

void SwapFollower::data_in_place() {
  if (walk_ == nullptr || !walk_->thread.joinable() || walk_->gate.load(std::memory_order_relaxed) != Walk::kWaiting)
    return;
  walk_->data_dsize = std::clamp(dsize_, int32_t(1), MD4D.len + 1);
  // The named words' bits, on this thread; without them the data area is
  // left to finish().
  const bool bits = starts_make(walk_->cv.starts, walk_->data_dsize);
  walk_->gate.store(bits ? Walk::kFollow : Walk::kNoData, std::memory_order_release);
  walk_->gate.notify_all();
}

void SwapFollower::read_up_to(int32_t words) {
  if (walk_ == nullptr || !walk_->thread.joinable()) return;
  walk_->ready.words.store(words, std::memory_order_release);
  walk_->ready.words.notify_all();
}

int32_t SwapFollower::finish(bool* blocks_met) {
  if (blocks_met != nullptr) *blocks_met = false;
  if (walk_ == nullptr) return no_memory_ ? -1 : 0;
  Conv& cv = walk_->cv;
  if (walk_->thread.joinable()) {
    headers_up_to(INT32_MAX);  // every word is in
    if (walk_->gate.load(std::memory_order_relaxed) == Walk::kWaiting) {
      walk_->gate.store(Walk::kNoData, std::memory_order_release);  // the data area was not followed
      walk_->gate.notify_all();
    }
    read_up_to(INT32_MAX);
    walk_->thread.join();
  }
  Stop stop;
  if (walk_->walked) {
    stop = walk_->stop;
  } else {
    if (data_placed_late_) cv.dsize = std::clamp(dsize_, int32_t(1), MD4D.len + 1);
    if (!starts_make(cv.starts, cv.dsize)) return -1;
    stop = conv_data_one_walk(cv);
  }
  const int32_t count = finish_to_native(cv, stop);
  // Every block pointer met at a block of its header by the one walk or pass
  // 1 (the walks that convert prefixes; no later step writes one): that
  // block starts with its native length, at least 2, and ends by dsize.
  if (blocks_met != nullptr)
    *blocks_met = cv.hsize == hsize_ && cv.dsize == dsize_ && cv.hnext >= cv.hsize && cv.links_inside &&
                  cv.block_ptrs_met == cv.block_ptrs;
  return count;
}

SwapFollower::Progress SwapFollower::progress() const {
  Progress p;
  if (walk_ == nullptr || !walk_->thread.joinable()) return p;
  p.helper = true;
  p.ended = walk_->ended.load(std::memory_order_acquire);
  p.header_words = walk_->hready.waited_at.load(std::memory_order_acquire);
  p.data_words = walk_->ready.waited_at.load(std::memory_order_acquire);
  return p;
}

int32_t dwgswap_to_native(int32_t hsize, int32_t dsize, int32_t mfree, bool* blocks_met) {
  SwapFollower whole(hsize, dsize, mfree, false);
  return whole.finish(blocks_met);
}

// A save's two conversions share one conversion's state: the named words
// and the decisions taken on them.
struct SwapForWrite::Both {
  Conv cv;
  bool filed = false;  // to_file() converted the areas
};

void SwapForWrite::BothFree::operator()(Both* b) const {
  b->~Both();
  C_subcore_free(b);
}

SwapForWrite::SwapForWrite(int32_t hsize, int32_t dsize, int32_t mfree) {
  if (!vgk_model_valid(MD.cmno)) return;
  void* room = C_subcore_malloc(int32_t(sizeof(Both)));
  if (room == nullptr) {
    no_memory_ = true;
    return;
  }
  both_.reset(new (room) Both{Conv{kToFile, std::clamp(hsize, int32_t(1), MD4H.len + 1),
                                   std::clamp(dsize, int32_t(1), MD4D.len + 1), 0}});
  both_->cv.mfree = mfree;
}

SwapForWrite::~SwapForWrite() = default;

int32_t SwapForWrite::to_file() {
  if (both_ == nullptr) return no_memory_ ? -1 : 0;
  const int32_t count = swap_to_file(both_->cv);
  both_->filed = count >= 0 || both_->cv.starts.bits != nullptr;
  return count;
}

int32_t SwapForWrite::to_native() {
  if (both_ == nullptr || !both_->filed) return 0;
  both_->filed = false;
  // The same state, the counts and header walk started again: the named
  // words and the decisions on them stand (the native words are the same).
  Conv& cv = both_->cv;
  cv.dir = kToNative;
  cv.count = 0;
  cv.hnext = 1;
  cv.headers = 0;
  cv.block_ptrs = cv.block_ptrs_met = 0;
  cv.links_inside = true;
  return finish_to_native(cv, conv_data_one_walk(cv));
}

extern "C" {

void C_dwgswap_s(int32_t n, void* buf) {
  auto* p = static_cast<uint8_t*>(buf);
  for (int32_t k = 0; k < n; ++k) SYS_mem_bsw2(p + 2 * k, p + 2 * k);
}
void C_dwgswap_l(int32_t n, void* buf) {
  auto* p = static_cast<uint8_t*>(buf);
  for (int32_t k = 0; k < n; ++k) SYS_mem_bsw4(p + 4 * k, p + 4 * k);
}
void C_dwgswap_r(int32_t n, void* buf) {
  auto* p = static_cast<uint8_t*>(buf);
  for (int32_t k = 0; k < n; ++k) SYS_mem_bsw8(p + 8 * k, p + 8 * k);
}

// The word converters go through a 200-word buffer and the guarded write.
static void word_conv(int32_t n, int32_t w, int kind) {
  if (n <= 0 || w < 1) return;
  int32_t buf[200];
  while (n > 0) {
    int32_t m = std::min(n, int32_t(200));
    if (kind == 2) m &= ~1;  // whole doubles only
    if (m <= 0) return;
    for (int32_t k = 0; k < m; ++k) buf[k] = vgk_d4(w + k);
    if (kind == 0) C_dwgswap_s(2 * m, buf);
    else if (kind == 1) C_dwgswap_l(m, buf);
    else C_dwgswap_r(m / 2, buf);
    for (int32_t k = 0; k < m; ++k) vgk_d4_put(w + k, buf[k]);
    n -= m;
    w += m;
    if (kind == 2 && n == 1) return;
  }
}
void C_dwgswap_s1(int32_t n, int32_t w) { word_conv(n, w, 0); }
void C_dwgswap_l1(int32_t n, int32_t w) { word_conv(n, w, 1); }
void C_dwgswap_r1(int32_t n, int32_t w) { word_conv(n, w, 2); }

}  // extern "C"
