// Element conversions from version 2 to version 3: the 24-byte header
// becomes a 48-byte header and each block (data, set, attribute, second
// data) a version-3 block, with every header pointer it carries mapped.
//
// Reads the current version-2 image (for the few look-ups of the header
// rules) and MDCVT; writes MDCVT.gt/sgt/ref_entity. Input blocks are the
// driver's copies, already checked against their areas; every converter
// reads only inside its input block (a missing word reads as 0 through
// v2_half / v2_word) and checks its output against 65000 words.
#include "v2cvt_int.h"
#include "dwgfile.h"
#include "elmtypes.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace v2cvt {

namespace {

// Halfwords count from the low end of each word: halfword 2 is the low half of word 1, halfword 3
// its high half. The converters below take their pointer and count positions in these units.
int32_t half(const Blk& b, size_t h) {  // halfword h of a block, 0 outside
  if (h / 2 >= b.size()) return 0;
  return (h & 1) ? hi(b[h / 2]) : lo(b[h / 2]);
}
int32_t word(const Blk& b, size_t w) { return w < b.size() ? b[w] : 0; }
int32_t mapped(int32_t hp) { return C_cvt_ptr(1, hp); }

// Output of n words with the head: [n, mapped owner].
void start(const Blk& in, Blk& out, size_t n) {
  // The assign also clears what the previous element left in the reused buffer, so a word a
  // converter doesn't set is 0. In version 2 the owner shares word 0 with the length; here it gets
  // word 1, which moves the payload up by one.
  out.assign(n, 0);
  out[0] = int32_t(n);
  if (n > 1) out[1] = mapped(hi(in[0]));
}

double get_d(const Blk& b, size_t w) {
  // Doubles sit at arbitrary word offsets, so the two words are gathered and copied instead of
  // being read through a double pointer. A word past the block counts as 0.
  int32_t v[2] = {word(b, w), word(b, w + 1)};
  double x;
  std::memcpy(&x, v, 8);
  return x;
}
void put_d(Blk& b, size_t w, double x) {
  // A double that doesn't fit whole is not written, so normalising a short block leaves it as it
  // is.
  if (w + 1 >= b.size()) return;
  std::memcpy(&b[w], &x, 8);
}

// Plain copy: [L + 1, owner, payload words unchanged].
int32_t C_cvt_cvt2b(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  if (L > kMaxBlock || L + 1 > kMaxBlock) return 4;
  // The split of length and owner adds one word: L = 5 gives 6 words, with input words 1 to 4
  // landing at 2 to 5.
  start(in, out, L + 1);
  for (size_t w = 1; w < L; ++w) out[w + 1] = word(in, w);
  return 0;
}

// Lines and lists whose last word packs two halves.
int32_t C_cvt_cvtl2(const Blk& in, Blk& out, int kind) {
  const size_t L = lo(in[0]);
  // Without a word after the head there is no last word to unpack.
  if (L < 2) return 5;
  if (L + 2 > kMaxBlock) return 4;
  const int32_t last = word(in, L - 1);
  // Kinds 2 and 4 keep one half of the last word, the others both. With L = 8, kind 2 gives 9
  // words and fills word 8; kind 1 gives 10 and fills words 8 and 9.
  const size_t n = (kind == 2 || kind == 4) ? L + 1 : L + 2;
  start(in, out, n);
  // Stops one short of the last word, which the switch unpacks from out[L] on.
  for (size_t w = 1; w + 1 < L; ++w) out[w + 1] = word(in, w);
  switch (kind) {
    case 1: out[L] = lo(last); out[L + 1] = mapped(hi(last)); break;  // cvtl1 and cvtl2 kind 1
    // The high half is dropped here and in the default case; the low half is a pointer here and a
    // plain number there.
    case 2: out[L] = mapped(lo(last)); break;
    case 3: out[L] = lo(last); out[L + 1] = hi(last); break;
    default: out[L] = lo(last); break;
  }
  return 0;
}

// Splines: the last word's low half a word, its high half a mapped pointer.
int32_t C_cvt_cvtl1(const Blk& in, Blk& out) { return C_cvt_cvtl2(in, out, 1); }

// A pointer list: halfword 2 the count, then the members.
int32_t C_cvt_cvtm3(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  const size_t n = size_t(half(in, 2));
  if (L > kMaxBlock || n >= 64998) return 4;
  // Members occupy halfwords 3 to n + 2 of a block of 2L halfwords, so L = 4 has room for 5. The
  // limit of 64998 above keeps n + 3 within 65000.
  if (n + 3 > 2 * L) return 5;  // members past the block
  start(in, out, n + 3);
  out[2] = int32_t(n);
  for (size_t k = 0; k < n; ++k) out[3 + k] = mapped(half(in, 3 + k));
  return 0;
}

// Halfwords first..last of the block become mapped pointer words at the same index.
void halves_to_words(const Blk& in, Blk& out, size_t first, size_t last) {
  // The index can stay the same because both layouts put length at 0, owner at 1 and payload from
  // 2, counted in halfwords before and in words after. The bound on out keeps a long input from
  // writing past a fixed-size output.
  for (size_t h = first; h <= last && h < out.size(); ++h) out[h] = mapped(half(in, h));
}

int32_t C_cvt_cvtm1(const Blk& in, Blk& out) {  // model header
  // The size is fixed whatever the input length. Words 30 to 36 stay 0 here; C_cvt_header later
  // fills 30 to 32, and 34 with the 3D flag, when the type is 3001.
  start(in, out, 37);
  for (size_t w = 0; w < 3; ++w) out[2 + w] = word(in, 4 + w);    // bytes 16..27
  for (size_t w = 0; w < 18; ++w) out[5 + w] = word(in, 7 + w);   // bytes 28..99
  out[23] = 13;
  // The six pointers stood right after the head, in halfwords 2 to 7, and move behind the copied
  // words.
  for (size_t k = 0; k < 6; ++k) out[24 + k] = mapped(half(in, 2 + k));
  return 0;
}
int32_t C_cvt_cvtm2(const Blk& in, Blk& out) {  // view list: {id, mapped view}
  const size_t L = lo(in[0]);
  if (2 * L > kMaxBlock) return 4;
  // Each payload word becomes a pair and the head takes two words: L = 3 gives 2 + 2 * 2 = 6
  // words.
  start(in, out, 2 * L);
  for (size_t w = 1; w < L; ++w) {
    out[2 * w] = lo(in[w]);
    out[2 * w + 1] = mapped(hi(in[w]));
  }
  return 0;
}
int32_t C_cvt_cvtm4(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  // Groups are four halfwords, the first a pointer and the other three plain numbers, each widened
  // to a word. L = 5 holds two groups and gives 10 words. C_cvt_conv has rejected a zero length,
  // so L - 1 can't wrap.
  const size_t groups = (L - 1) / 2;
  start(in, out, 4 * groups + 2);
  for (size_t g = 0; g < groups; ++g) {
    out[2 + 4 * g] = mapped(half(in, 2 + 4 * g));
    for (size_t k = 1; k < 4; ++k) out[2 + 4 * g + k] = half(in, 2 + 4 * g + k);
  }
  return 0;
}
int32_t C_cvt_cvtm5(const Blk& in, Blk& out) {  // view
  const size_t L = lo(in[0]);
  start(in, out, 31);
  // Halfword 29 is a number, not a pointer, so the mapping must stop before it. With L = 15 the
  // range is 2 to 28, and a longer block is capped at the same place.
  halves_to_words(in, out, 2, std::min<size_t>(2 * L - 2, 28));
  out[29] = half(in, 29);
  out[30] = 0;
  return 0;
}
int32_t C_cvt_cvtm7(const Blk& in, Blk& out) {  // detail
  const size_t L = lo(in[0]);
  const size_t n = L == 15 ? 30 : 25;
  start(in, out, n);
  // The halfword at last is carried as a plain number and those before it are mapped. L = 15 gives
  // 30 words with last = 28 and word 29 left 0; L = 13 gives 25 words with last = 24.
  const size_t last = std::min(2 * L - 2, n - 1);
  halves_to_words(in, out, 2, last - 1);
  out[last] = half(in, last);
  return 0;
}
int32_t C_cvt_cvtsh(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  start(in, out, 28);
  // The final two halfwords of the block are not carried over: L = 10 maps halfwords 2 to 17 of
  // its 20. Output words beyond the range stay 0.
  halves_to_words(in, out, 2, std::min<size_t>(2 * L - 3, 27));
  return 0;
}
int32_t C_cvt_cvtat(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  if (L < 2) return 5;
  // Word 1 is spread over two words, which with the owner word makes the block two longer; words
  // from 2 on move up by two. Bytes 6 and 7 each widen to a halfword and change places.
  start(in, out, L + 2);
  // The byte view and the shifts in half() describe the same layout only on a little-endian host.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(in.data());
  auto byte = [&](size_t i) -> int32_t { return i < 4 * in.size() ? b[i] : 0; };
  // Output halfwords at bytes 8, 10, 12.
  out[2] = pack(uint32_t(half(in, 2)), uint32_t(byte(7)));
  out[3] = pack(uint32_t(byte(6)), 0);
  for (size_t w = 2; w < L; ++w) out[w + 2] = word(in, w);
  return 0;
}
int32_t C_cvt_cvtg(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  if (L < 10) return 5;
  if (L + 83 > kMaxBlock) return 4;
  // Three words are gained, one for the owner and two from widening four halves, so word 9 lands
  // at 12. A short block is padded with zeros: L = 20 gives 92 words, L = 100 gives 103.
  start(in, out, std::max<size_t>(92, L + 3));
  // Halfwords at bytes 10, 12, 14: halfword at byte 6 plus 3, halfwords at bytes 8 and 10.
  out[2] = pack(0, uint32_t(half(in, 3) + 3));
  out[3] = pack(uint32_t(half(in, 4)), uint32_t(half(in, 5)));
  // The cast sign-extends, since half() returns 0 to 65535: 0xFFFF must arrive as -1.
  for (size_t k = 0; k < 4; ++k) out[4 + k] = int16_t(half(in, 14 + k));  // bytes 28..35, signed
  for (size_t k = 0; k < 4; ++k) out[8 + k] = word(in, 3 + k);            // bytes 12..27
  for (size_t w = 9; w < L; ++w) out[12 + w - 9] = word(in, w);
  return 0;
}
int32_t C_cvt_cvtov(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  const size_t n = (L - 1) / 8;
  // Eight-word entries grow to 13, the last five left 0. 4999 entries need 13 * 4999 + 2 = 64989
  // words, while 5000 would need 65002 and pass the limit.
  if (n >= 5000) return 4;
  start(in, out, 13 * n + 2);
  for (size_t e = 0; e < n; ++e)
    for (size_t k = 0; k < 8; ++k) out[2 + 13 * e + k] = word(in, 1 + 8 * e + k);
  return 0;
}
int32_t C_cvt_cvtlw(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  const size_t n = (L - 1) / 3;
  start(in, out, 3 * n + 2);
  for (size_t e = 0; e < n; ++e) {
    // The third word of each entry moves to the front, so (a, b, c) becomes (c, a, b). Words that
    // don't make up a full entry are dropped.
    out[2 + 3 * e] = word(in, 1 + 3 * e + 2);
    out[3 + 3 * e] = word(in, 1 + 3 * e);
    out[4 + 3 * e] = word(in, 1 + 3 * e + 1);
  }
  return 0;
}
int32_t C_cvt_cvtpt(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  // Records are three halfwords, a pointer and two numbers, and become two words. L = 4 has 6
  // payload halfwords, so 2 records and 6 output words.
  const size_t n = (2 * L - 2) / 3;
  start(in, out, 2 * n + 2);
  for (size_t e = 0; e < n; ++e) {
    out[2 + 2 * e] = mapped(half(in, 2 + 3 * e));
    out[3 + 2 * e] = pack(uint32_t(half(in, 3 + 3 * e)), uint32_t(half(in, 4 + 3 * e)));
  }
  return 0;
}
int32_t C_cvt_cvtpb(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  const size_t c = size_t(half(in, 9));
  // Halfword 8 is the length of the record section including its own head word, so it must agree
  // with the count in halfword 9. For c = 2 it must be 11; the records then fill words 5 to 14 and
  // the count n stands at word 15.
  if (size_t(half(in, 8)) != 5 * c + 1) return 5;
  // The records start at halfword 10 (word 5); the count n follows them.
  const size_t rec0 = 5, after = rec0 + 5 * c;
  // Must come before the read of in[after], as c comes from the block itself.
  if (after >= L) return 5;
  const size_t n = size_t(lo(in[after]));
  if (after + 1 + n > L) return 5;
  if (3 * c + n + 7 > kMaxBlock) return 4;
  // With c = 2 and n = 4 this is 17 words: 7 of head, 6 of records, 4 of trailing data.
  start(in, out, 3 * c + n + 7);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(in.data());
  out[2] = pack(uint32_t(half(in, 2)), 0);
  char name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // The name grows from 6 to 8 characters, so the last two remain blank.
  std::memcpy(name, b + 6, 6);
  std::memcpy(&out[3], name, 8);
  out[5] = word(in, 3);
  out[6] = pack(3 * c + 1, uint32_t(c));
  for (size_t r = 0; r < c; ++r) {
    // Each record shrinks from five words to three. Only the high half of its first word and its
    // next two words are kept; the head at word 6 gives the new section length, 3c + 1.
    const int32_t* rec = &in[rec0 + 5 * r];
    out[7 + 3 * r] = pack(3, hi(rec[0]));
    out[8 + 3 * r] = rec[1];
    out[9 + 3 * r] = rec[2];
  }
  for (size_t k = 0; k < n; ++k) out[7 + 3 * c + k] = word(in, after + 1 + k);
  return 0;
}

// Placed part: one 63-word composite that the driver splits into the part,
// its holder and the holder's axis.
int32_t C_cvt_cvtrf(const Blk& in, Blk& out, int32_t own_hp) {
  const size_t L = lo(in[0]);
  // The last word read below is 19.
  if (L < 20) return 5;
  start(in, out, 63);
  for (size_t w = 1; w + 9 <= L && w <= 10; ++w) out[w + 1] = word(in, w);
  // Halfword 23, the other half of this word, is not copied here; C_cvt_gtreft tests it for a
  // status bit.
  out[12] = half(in, 22);
  out[13] = 0;
  // Words 14 and 47 hold lengths that tile the composite: 14 + 33 = 47 and 47 + 16 = 63. Word 49
  // opens a record of 14 words that also ends at 63. Changing one size means moving all that
  // follows.
  out[14] = 33;
  out[46] = mapped(own_hp);
  out[47] = 16;
  out[48] = 0;
  out[49] = pack(14, 5044);
  for (size_t k = 0; k < 8; ++k) out[50 + k] = word(in, 12 + k);
  ++MDCVT.ref_entity;
  return 0;
}

int32_t C_cvt_aplst(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  if (2 * L > kMaxBlock) return 4;
  return C_cvt_cvtm2(in, out);
}
int32_t C_cvt_alptr(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  if (2 * L > kMaxBlock) return 4;
  start(in, out, 2 * L);
  // Here the range runs to the last halfword of the block, because the whole payload is pointers.
  halves_to_words(in, out, 2, 2 * L - 1);
  return 0;
}
int32_t C_cvt_3dset(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  // The sub-type comes from MDCVT, which C_cvt_conv sets before it calls a converter.
  if (MDCVT.sgt == 1) {
    // Eight plain words are followed by six pointers in halfwords 18 to 23, which gives 2 + 8 + 6
    // = 16 words. Sub-type 2 has four plain words and its pointers at halfwords 10 to 15, so 12.
    if (L != 12) return 5;
    start(in, out, 16);
    for (size_t w = 1; w <= 8; ++w) out[w + 1] = word(in, w);
    for (size_t k = 0; k < 6; ++k) out[10 + k] = mapped(half(in, 18 + k));
    return 0;
  }
  if (MDCVT.sgt == 2) {
    if (L != 8) return 5;
    start(in, out, 12);
    for (size_t w = 1; w <= 4; ++w) out[w + 1] = word(in, w);
    for (size_t k = 0; k < 6; ++k) out[6 + k] = mapped(half(in, 10 + k));
    return 0;
  }
  return C_cvt_cvt2b(in, out);
}
int32_t C_cvt_3dm1(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  const size_t m = size_t(half(in, 2)), n = size_t(half(in, 3));
  // m words of paired pointers and n plain words follow a two-word head. m = 3 and n = 5 require L
  // = 10 and give 5 + 6 + 4 = 15 words.
  if (L != n + m + 2) return 5;
  if (n + 2 * m + 4 > kMaxBlock) return 4;
  start(in, out, n + 2 * m + 4);
  // The count doubles because each pointer now has a word of its own.
  out[2] = int32_t(2 * m);
  out[3] = int32_t(n);
  for (size_t k = 0; k < 2 * m; ++k) out[4 + k] = mapped(half(in, 4 + k));
  for (size_t k = 0; k < n; ++k) out[4 + 2 * m + k] = word(in, m + 2 + k);
  return 0;
}

// ---- hatching patterns ---------------------------------------------------------

struct Pt {
  double x, y;
};
double dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Seg {
  int32_t kind;  // 2 line, 3 arc
  // For a line: unit normal (d[0], d[1]), offset d[2] along it, and the positions d[3] and d[4] of
  // the two ends along the line. For an arc: centre x and y, radius, start and end angle.
  double d[5];
  // 1 when an arc is traversed from p2 to p1, otherwise 0. Lines keep 0.
  int32_t flag;
  Pt p1, p2;  // arc end points
};

// A line segment from p to q, in normal form.
Seg C_cvt_patt_gtpnt(Pt a, Pt b) {
  Seg s{2, {}, 0, a, b};
  const double dx = b.x - a.x, dy = b.y - a.y, n = std::hypot(dx, dy);
  // Two coinciding points give no direction, and dividing by n would fail. The normal (1, 0) is
  // taken instead, and the values are those the general formula gives for A = 1, B = 0.
  if (n <= 1e-15) {
    s.d[0] = 1; s.d[1] = 0; s.d[2] = a.x; s.d[3] = -a.y; s.d[4] = -b.y;
  } else {
    const double A = -dy / n, B = dx / n;
    // From (1, 2) to (4, 2) the normal is (0, 1), the offset 2 and the ends lie at 1 and 4, so
    // d[4] - d[3] is the length 3.
    s.d[0] = A; s.d[1] = B; s.d[2] = A * a.x + B * a.y; s.d[3] = B * a.x - A * a.y; s.d[4] = B * b.x - A * b.y;
  }
  return s;
}

// An arc segment from the five doubles at word w, with its end points.
Seg C_cvt_patt_gtcrcl(const Blk& in, size_t w) {
  Seg s{3, {}, 0, {}, {}};
  for (size_t k = 0; k < 5; ++k) s.d[k] = get_d(in, w + 2 * k);
  s.p1 = {s.d[0] + s.d[2] * std::cos(s.d[3]), s.d[1] + s.d[2] * std::sin(s.d[3])};
  s.p2 = {s.d[0] + s.d[2] * std::cos(s.d[4]), s.d[1] + s.d[2] * std::sin(s.d[4])};
  return s;
}

// The direction flags of a loop's segments: a current point and a pending arc.
void C_cvt_patt_setdir(std::vector<Seg>& segs) {
  bool have_point = false;
  Pt cur{};
  // Only the first segment can be pending, as the next one settles it whatever its kind. The
  // pointer stays valid because the vector isn't resized here. A lone arc keeps flag 0.
  Seg* pending = nullptr;
  for (size_t i = 0; i < segs.size(); ++i) {
    Seg& s = segs[i];
    if (s.kind == 3) {
      if (pending) {
        const Pt Q1 = pending->p1, Q2 = pending->p2;
        // The closest pair of ends is where the two arcs join. If C is smallest, the pending arc
        // ends at its p2 and this one starts at its p1, so both run forward. Ties go to the
        // earlier case.
        const double A = dist(s.p1, Q1), B = dist(s.p2, Q1), C = dist(s.p1, Q2), D = dist(s.p2, Q2);
        const double m = std::min({A, B, C, D});
        if (A == m) { pending->flag = 1; s.flag = 0; cur = s.p2; }
        else if (B == m) { pending->flag = 1; s.flag = 1; cur = s.p1; }
        else if (C == m) { pending->flag = 0; s.flag = 0; cur = s.p2; }
        else { pending->flag = 0; s.flag = 1; cur = s.p1; }
        pending = nullptr;
        have_point = true;
      } else if (!have_point) {
        // No point has been reached yet, so the direction has to wait for the next segment.
        pending = &s;
      } else if (dist(s.p1, cur) <= dist(s.p2, cur)) {
        s.flag = 0;
        cur = s.p2;
      } else {
        s.flag = 1;
        cur = s.p1;
      }
    } else {
      // The first line of a polyline group after a pending arc decides its flag.
      if (pending && (i == 0 || segs[i - 1].kind == 3)) {
        // The line starts where the arc ends; if that is nearer to p1, the arc runs backwards.
        // Equal distances leave it forward.
        if (dist(s.p1, pending->p1) < dist(s.p1, pending->p2)) pending->flag = 1;
        pending = nullptr;
      }
      cur = s.p2;
      have_point = true;
    }
  }
}

int32_t C_cvt_patt2(const Blk& in, size_t p, size_t c, Blk& out) {
  const int32_t head = in[p];
  // The head's high half is the number of groups, checked against those found once the walk ends.
  const size_t g = hi(head);
  std::vector<Seg> segs;
  size_t q = p + 1, groups = 0;
  while (q < p + c) {
    const size_t l = lo(in[q]);
    const int32_t kind = hi(in[q]);
    if (kind == 1) {
      if (l < 2) return 5;
      // A polyline of l points takes four words per point plus its head and gives l - 1 segments:
      // 3 points fill 13 words and give 2. The size is checked before any point is read.
      if (q + 4 * l + 1 > p + c) return 5;
      for (size_t i = 0; i + 1 < l; ++i) {
        const Pt a{get_d(in, q + 1 + 4 * i), get_d(in, q + 3 + 4 * i)};
        const Pt b{get_d(in, q + 5 + 4 * i), get_d(in, q + 7 + 4 * i)};
        segs.push_back(C_cvt_patt_gtpnt(a, b));
      }
      q += 4 * l + 1;
    } else if (kind == 3) {
      if (l < 1) return 5;
      if (q + 10 * l + 1 > p + c) return 5;
      for (size_t i = 0; i < l; ++i) segs.push_back(C_cvt_patt_gtcrcl(in, q + 1 + 10 * i));
      q += 10 * l + 1;
    } else {
      return 5;
    }
    ++groups;
  }
  // The groups must fill the loop exactly and match the announced number.
  if (q != p + c || groups != g) return 5;

  C_cvt_patt_setdir(segs);
  const size_t len = 1 + 12 * segs.size();
  if (len > 0xFFFF || out.size() + len > kMaxBlock) return 4;
  // The new head counts segments where the old one counted groups. Each segment takes 12 words:
  // kind, five doubles, flag.
  out.push_back(pack(uint32_t(len), uint32_t(segs.size())));
  for (const Seg& s : segs) {
    const size_t at = out.size();
    out.resize(at + 12, 0);
    out[at] = pack(0, uint32_t(s.kind));
    for (size_t k = 0; k < 5; ++k) std::memcpy(&out[at + 1 + 2 * k], &s.d[k], 8);
    out[at + 11] = s.flag;
  }
  return 0;
}

int32_t C_cvt_patt(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  if (L < 18) return 5;
  // The final length depends on how many segments the loops give, so the block is built by
  // appending and word 0 is set at the end.
  out.assign(2, 0);
  out[1] = mapped(hi(in[0]));
  for (size_t w = 1; w < 18; ++w) out.push_back(in[w]);
  for (size_t p = 18; p < L;) {
    const size_t c = lo(in[p]);
    // A record of just its head word has nothing to convert and gets no output.
    if (c == 1) {
      ++p;
      continue;
    }
    // A zero length would never advance p, so it must end the walk.
    if (c == 0 || c > kMaxBlock) return 4;
    if (p + c > L) return 5;
    if (const int32_t r = C_cvt_patt2(in, p, c, out); r != 0) return r;
    p += c;
  }
  out[0] = int32_t(out.size());
  return 0;
}

// ---- set, attribute and second data blocks -------------------------------------

// A set or attribute block: a pointer list.
int32_t C_cvt_set_l_1(const Blk& in, Blk& out) { return C_cvt_cvtm3(in, out); }

// A set or attribute block of a 10821 whose halfwords 2 and 3 are 0 and 10.
int32_t C_cvt_set_l_2(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  if (L + 2 > kMaxBlock) return 4;
  // The two halves of word 1 are widened to words 2 and 3 as numbers, and the rest moves up by
  // two.
  start(in, out, L + 2);
  out[2] = half(in, 2);
  out[3] = half(in, 3);
  for (size_t w = 2; w < L; ++w) out[w + 2] = word(in, w);
  return 0;
}

int32_t C_cvt_set_l(const Blk& in, Blk& out) {
  const size_t L = lo(in[0]);
  if (L > kMaxBlock) return 4;
  // C_cvt_cvtm3 would take the 0 in halfword 2 for an empty list and lose the rest of the block,
  // so this form must be picked out first.
  if (MDCVT.mdl3D_cvt_flag && MDCVT.gt == 10821 && half(in, 2) == 0 && half(in, 3) == 10) return C_cvt_set_l_2(in, out);
  return C_cvt_set_l_1(in, out);
}

// A record copied unchanged: len words at word p.
void C_cvt_cvtcp_sub(const Blk& in, size_t p, size_t len, Blk& out) {
  out.insert(out.end(), in.begin() + long(p), in.begin() + long(p + len));
}

// The colour-table record at word p, cut to 128 words, its head widened.
void C_cvt_cvtcl_sub(const Blk& in, size_t p, size_t len, Blk& out) {
  const uint32_t id = hi(in[p]);
  const size_t n = std::min<size_t>(len, 128);
  Blk rec(in.begin() + long(p), in.begin() + long(p + n));
  // The writes to bytes 6 and 7 would destroy source bytes still to be read, so the reads go to a
  // copy.
  const Blk old = rec;
  const uint8_t* ob = reinterpret_cast<const uint8_t*>(old.data());
  uint8_t* nb = reinterpret_cast<uint8_t*>(rec.data());
  rec[0] = pack(uint32_t(n), id);
  // The rearranged fields reach byte 11, which needs three words. Bytes 4 and 5 widen to halfwords
  // at 4 and 6, and bytes 6 and 7 move to 10 and 11, replacing what word 2 held.
  if (n >= 3) {
    const uint16_t h4 = ob[4], h6 = ob[5];
    std::memcpy(nb + 4, &h4, 2);
    std::memcpy(nb + 6, &h6, 2);
    nb[8] = nb[9] = 0;
    nb[10] = ob[6];
    nb[11] = ob[7];
  }
  out.insert(out.end(), rec.begin(), rec.end());
}

int32_t C_cvt_cvt2(const Blk& in, Blk& out) {
  out.assign(2, 0);
  out[1] = mapped(hi(in[0]));
  // Records carry their length in the low half and an id in the high half of their first word. The
  // walk runs over the whole vector and not to the length in word 0. An id outside the lists below
  // fails the element.
  for (size_t p = 1; p < in.size();) {
    const size_t len = lo(in[p]);
    const uint32_t id = hi(in[p]);
    // A zero word between records is stepped over singly; adding its length would loop forever.
    if (len == 0) {
      ++p;
      continue;
    }
    if (len > kMaxBlock) return 4;
    if (p + len > in.size()) return 5;
    const bool keep = id == 1500 || id == 1501 || (id >= 5001 && id <= 5003) || id == 5005 || id == 5006 ||
                      id == 5010 || id == 5020 || id == 5030 || (id >= 5300 && id <= 5303);
    if (keep) {
      C_cvt_cvtcp_sub(in, p, len, out);
    } else if (id == 5004) {
      C_cvt_cvtcl_sub(in, p, len, out);
    } else {
      return 5;
    }
    if (out.size() > kMaxBlock) return 4;
    p += len;
  }
  out[0] = int32_t(out.size());
  return 0;
}

void C_mdlnrm_vec2(Blk& b, size_t w) {  // the 2-vector of doubles at words w..w+3
  const double x = get_d(b, w), y = get_d(b, w + 2), n = std::hypot(x, y);
  // A zero vector has no direction and is left as it is.
  if (n == 0) return;
  put_d(b, w, x / n);
  put_d(b, w + 2, y / n);
}
void C_mdlnrm_vec3(Blk& b, size_t w) {
  const double x = get_d(b, w), y = get_d(b, w + 2), z = get_d(b, w + 4), n = std::sqrt(x * x + y * y + z * z);
  if (n == 0) return;
  put_d(b, w, x / n);
  put_d(b, w + 2, y / n);
  put_d(b, w + 4, z / n);
}
void C_mdlnrm_twopi(Blk& b, size_t w) {
  const double a = get_d(b, w);
  // Moves a value within about a millionth of a full turn to the exact double nearest 2 pi, so
  // 6.2831850 becomes 6.283185307179586.
  if (a > 6.283184 && a < 6.283186) put_d(b, w, 6.283185307179586);
}

bool in_list(int32_t v, std::initializer_list<int32_t> l) { return std::find(l.begin(), l.end(), v) != l.end(); }

}  // namespace

int32_t C_cvt_conv(const Elm& e, Elm& o) {
  const int32_t gt = hi(e.hdr[0]) & 0x3FFF, sgt = (lo(e.hdr[0]) >> 8) & 0x1F;
  // Set before any converter runs: C_cvt_3dset and C_cvt_set_l choose their layout from these.
  MDCVT.gt = gt;
  MDCVT.sgt = sgt;
  // Rejecting a zero length here lets the converters compute L - 1 without wrapping.
  if (e.data.empty() || lo(e.data[0]) == 0) return 5;
  const Blk& in = e.data;
  Blk& out = o.data;
  // A type at or above 10000 that matches no list below falls through with this error.
  int32_t r = 5;
  // Payload double k of the converted block starts at word 2 + 2k.
  auto pd = [](int k) { return size_t(2 + 2 * k); };
  if (gt >= 10000) {
    if (!MDCVT.mdl3D_cvt_flag) return -3;
    if (in_list(gt, {10100, 10120, 10200, 10201, 10210, 10220, 10230, 10231, 10232, 10240, 10300, 10310, 10320, 10330,
                     10340, 10341, 10400, 10500, 10600, 10635, 10840, 10850}))
      r = C_cvt_cvt2b(in, out);
    else if (in_list(gt, {10610, 10611, 10620, 10630, 10820})) r = C_cvt_cvtm3(in, out);
    else if (gt == 10510) r = C_cvt_cvtl2(in, out, 2);
    else if (gt == 10810) r = C_cvt_cvtm2(in, out);
    else if (gt == 10000) r = C_cvt_aplst(in, out);
    else if (gt == 10811) r = C_cvt_alptr(in, out);
    else if (gt == 10605) r = C_cvt_3dset(in, out);
    else if (gt == 10800) r = C_cvt_3dm1(in, out);
    else if (gt == 10821) r = C_cvt_cvtm7(in, out);
  } else if (in_list(gt, {1, 2, 3, 21, 25, 991, 992, 993, 999, 1000, 1010, 1999, 2000, 2005, 2999, 3006, 3009, 3017,
                          3100, 3999}) ||
             (gt >= 9501 && gt <= 9504) || (gt == 15 && sgt == 3) ||
             (gt == 2002 && in_list(sgt, {2, 5, 6, 7}))) {
    r = C_cvt_cvt2b(in, out);
    if (r == 0) {
      if (gt == 2) C_mdlnrm_vec2(out, pd(0));
      if (gt == 3) {
        C_mdlnrm_twopi(out, pd(3));
        C_mdlnrm_twopi(out, pd(4));
      }
      if (gt == 2000 || (gt == 2002 && sgt == 2)) C_mdlnrm_vec2(out, pd(2));
      // The three vectors start at words 2, 8 and 14.
      if (gt == 3006)
        for (int k = 0; k < 3; ++k) C_mdlnrm_vec3(out, pd(3 * k));
    }
  } else if (gt == 15 && in_list(sgt, {0, 1, 4})) {
    r = C_cvt_cvtl1(in, out);
  } else if (gt == 15 && sgt == 2) {
    r = C_cvt_cvtl2(in, out, 2);
  } else if (gt == 2001 || (gt == 2002 && in_list(sgt, {0, 1, 3, 4}))) {
    // Kind 1 splits the last word into a number and a pointer, 3 into two numbers, and 4 keeps
    // only its low half. Sub-types 0 and 1 of 2002 take 3, sub-types 3 and 4 take 4.
    r = C_cvt_cvtl2(in, out, gt == 2001 ? 1 : sgt <= 1 ? 3 : 4);
    if (r == 0) C_mdlnrm_vec2(out, pd(2));
  } else if (gt == 3003 || (gt == 3011 && sgt <= 2) || gt == 3012 ||
             (in_list(gt, {3015, 3016, 3019, 3020, 3021}) && sgt >= 1 && sgt <= 30) ||
             (gt == 3018 && sgt >= 1 && sgt <= 5) || (gt >= 9000 && gt <= 9500)) {
    r = C_cvt_cvtm3(in, out);
  } else {
    switch (gt) {
      case ELM_MODEL_HEADER: r = C_cvt_cvtm1(in, out); break;
      case ELM_VIEW_LIST: r = C_cvt_cvtm2(in, out); break;
      case ELM_SYSTEM_SYMBOLS: r = C_cvt_cvtm4(in, out); break;
      case ELM_VIEW: r = C_cvt_cvtm5(in, out); break;
      case ELM_DETAIL: r = C_cvt_cvtm7(in, out); break;
      case ELM_ELEMENT_LIST: r = C_cvt_cvtat(in, out); break;
      case ELM_PART_ELEMENT: r = C_cvt_cvtsh(in, out); break;
      case ELM_INSTANCE_2004: r = C_cvt_cvtg(in, out); break;
      case ELM_OVERLAY_TABLE: r = C_cvt_cvtov(in, out); break;
      case ELM_WIDTH_TABLE: r = C_cvt_cvtlw(in, out); break;
      case ELM_USER_PATTERN: r = C_cvt_cvtpb(in, out); break;
      case ELM_PATTERN_TABLE: r = C_cvt_cvtpt(in, out); break;
      case ELM_HATCH: r = C_cvt_patt(in, out); break;
      case ELM_PLACED_PART_V2: r = C_cvt_cvtrf(in, out, e.hp); break;
      default: r = 5; break;
    }
  }
  if (r != 0) return r;
  // Cleared only once the data block has converted, so after an error o may still hold blocks of
  // an earlier element. Its contents count only when 0 is returned.
  o.set.clear();
  o.attr.clear();
  o.data2.clear();
  if (!e.set.empty() && lo(e.set[0]) != 0)
    if ((r = C_cvt_set_l(e.set, o.set)) != 0) return r;
  if (!e.attr.empty() && lo(e.attr[0]) != 0)
    if ((r = C_cvt_set_l(e.attr, o.attr)) != 0) return r;
  if (!e.data2.empty())
    if ((r = C_cvt_cvt2(e.data2, o.data2)) != 0) return r;
  return 0;
}

namespace {

// A point of a detail whose word 13 halves agree gets sub-type 3.
void C_cvt_gtptpvlv(const int32_t* h, uint32_t* sgtlw) {
  const uint16_t v = lo(h[2]);
  // A header is six words and pointers start at 1, so a valid one is 1, 7, 13 and so on; anything
  // else is not followed.
  if (v && v < MODEL_V2.munint && (v - 1) % 6 == 0 && (hi(vgk_v2_word(0, v)) & 0x3FFF) == 3007) {
    const int32_t area = 1 + (hi(vgk_v2_word(0, v)) >> 14);
    const int32_t at = hi(vgk_v2_word(0, v + 3));
    // The view's data block must be longer than 13 words and name v as its owner before its word
    // 13 is believed.
    if (at && at < MODEL_V2.mdatao && lo(vgk_v2_word(area, at)) > 13 && hi(vgk_v2_word(area, at)) == v) {
      const int32_t w = vgk_v2_word(area, at + 13);
      if (lo(w) == hi(w)) *sgtlw = (*sgtlw & 0x7Fu) | (3u << 8);
    }
  }
}

// A placed part becomes a part of sub-type 30.
void C_cvt_gtreft(const Elm& e, int32_t* gt, uint32_t* sgtlw, int32_t* status) {
  *gt = 2003;
  *sgtlw = (*sgtlw & 0x7Fu) | (30u << 8);
  // The half is unsigned when read, so 0xFFFE is cast to compare as -2.
  if (int16_t(half(e.data, 23)) == -2) *status |= 0x4000;
}

// An axis the view does not name as its own gets sub-type bit 0.
void C_cvt_gtaxis(const Elm& e, uint32_t* sgtlw) {
  const int32_t* h = e.hdr;
  const uint16_t v = lo(h[2]);
  const int32_t area = 1 + (hi(h[0]) >> 14);
  // A missing or malformed view pointer gives 0, which makes names false, so the bit is set in
  // that case too.
  const int32_t at = (v && v < MODEL_V2.munint && (v - 1) % 6 == 0) ? hi(vgk_v2_word(0, v + 3)) : 0;
  const bool names = at && hi(vgk_v2_word(area, at)) == v && lo(vgk_v2_word(area, at)) > 13 &&
                     lo(vgk_v2_word(area, at + 13)) == e.hp;
  if (!names) *sgtlw |= 1u << 8;
}

// Line styles of thick primitives that version 3 draws by width.
void C_cvt_linestyle(int32_t gt, int32_t lw, int32_t* style) {
  if (in_list(gt, {2, 3, 12, 15, 21}) && lw >= 1 && lw <= 12 && *style >= 1 && *style <= 9)
    *style = (*style == 3 || *style == 4) ? 101 : *style == 5 ? 110 : *style == 6 ? 107 : 0;
}

// A detail's 8-character name (header bytes 4 to 11) as its second data block.
void C_cvt_dtname(const Elm& e, Elm& o) {
  // Must follow C_cvt_conv, which clears data2. The block is a two-word head and one record of
  // four words, 2 + 4 = 6, whose second word holds the name length 8.
  o.data2.assign(6, 0);
  o.data2[0] = 6;
  o.data2[1] = C_cvt_ptr(1, e.hp);
  o.data2[2] = pack(4, 5007);
  o.data2[3] = pack(0, 8);
  o.data2[4] = e.hdr[1];
  o.data2[5] = e.hdr[2];
}

}  // namespace

void C_cvt_header(const Elm& e, Elm& o) {
  const int32_t* h = e.hdr;
  int32_t* out = o.hdr3;
  std::fill(out, out + 12, 0);
  const uint32_t b0 = uint32_t(h[0]) & 0xFF, b1 = (uint32_t(h[0]) >> 8) & 0xFF;
  int32_t gt = hi(h[0]) & 0x3FFF;
  // Keeps the low 7 bits and the five sub-type bits. The bits masked off, 7 and 13 to 15, are
  // flags that move to the status word at the end.
  uint32_t sgtlw = lo(h[0]) & 0x1F7Fu;
  // The text kinds 3 and 11 to 15 are the version-2 drawing's sub types (its
  // 15 becomes 20 below): the line-style rules for texts test that one.
  const int32_t sgt_v2 = int32_t(sgtlw >> 8) & 0x1F;
  const bool plain_text = gt == 1000 && !(sgt_v2 == 3 || (sgt_v2 >= 11 && sgt_v2 <= 15));
  int32_t status = 0;
  const bool threeD = MDCVT.mdl3D_cvt_flag != 0;
  const bool named = gt == 3007 || (threeD && gt == 10821);

  if (gt == 1 && (sgtlw >> 8) != 0) C_cvt_gtptpvlv(h, &sgtlw);
  // From here on gt is 2003, and the tests below see the new type.
  if (gt == 2010) C_cvt_gtreft(e, &gt, &sgtlw, &status);
  if (gt == 1000 && (sgtlw >> 8) == 15) sgtlw = (sgtlw & 0x7Fu) | (20u << 8);
  if (gt == 2000) C_cvt_gtaxis(e, &sgtlw);
  // The size is that of the converted block, so a version-2 block of six words, and C_cvt_conv
  // must have run first.
  const bool seven = o.data.size() == 7;
  if (gt == 3009 && seven) sgtlw |= 1u << 8;
  out[HW_SGTGT] = pack(sgtlw, uint32_t(gt));

  const uint32_t style2 = uint32_t(h[1]) & 0xFF;
  // In a named element these header bytes are characters of its name, so reading them as style,
  // colour or ends would give nonsense.
  if (!named) {
    const uint32_t color = (uint32_t(h[1]) >> 8) & 0xFF, end2 = (uint32_t(h[1]) >> 16) & 0xFF,
                   end1 = uint32_t(h[1]) >> 24;
    out[HW_RSVEND] = pack(0, end2 | end1 << 8);
    int32_t style = int32_t(style2);
    // In the longer form of 3009 the sign of the first payload double decides the style and the
    // header's own style byte is ignored.
    if (gt == 3009 && !seven) style = get_d(o.data, 2) < 0 ? 1 : 0;
    const int32_t lw = int32_t(sgtlw & 0x7F);
    if (gt == 1000 && !plain_text && style == 1) style = 0;
    C_cvt_linestyle(gt, lw, &style);
    uint32_t col = color;
    // Colour 127 is not kept as a number: it becomes colour 0 with a status bit.
    if (color == 127) {
      col = 0;
      status |= 0x2;
    }
    out[HW_STYCOL] = pack(uint32_t(style), col);
    if (plain_text && style2 == 1) {
      out[HW_STYCOL] = pack(0, col);
      status |= 0x4000;
      // A text held by a 3018 of sub-type 5 keeps its line-style mark off.
      const uint16_t first = e.set.size() > 1 ? uint16_t(half(e.set, 3)) : 0;
      // The first member of the text's set is looked up in the version-2 image, so the unmapped
      // pointer is the right one to use.
      if (first && first < MODEL_V2.munint && (first - 1) % 6 == 0) {
        const int32_t fw = vgk_v2_word(0, first);
        if ((hi(fw) & 0x3FFF) == 3018 && ((lo(fw) >> 8) & 0x1F) == 5) status &= ~0x4000;
      }
    }
  }
  // A 3001 keeps these pointers in its data block, in words C_cvt_cvtm1 left 0; its view and up
  // fields in the new header stay 0.
  if (gt == 3001) {
    if (o.data.size() > 34) {
      o.data[30] = C_cvt_ptr(1, lo(h[2]));
      o.data[31] = C_cvt_ptr(1, lo(h[4]));
      o.data[32] = C_cvt_ptr(1, hi(h[4]));
      if (threeD) o.data[34] = C_cvt_ptr(1, lo(h[5]));
    }
  } else if (named) {
    C_cvt_dtname(e, o);
  } else {
    out[HW_VIEW] = C_cvt_ptr(1, lo(h[2]));
  }
  if (gt != 3001) out[HW_UP] = C_cvt_ptr(1, lo(h[5]));
  out[HW_DOWN] = C_cvt_ptr(1, hi(h[5]));
  // These are the flag bits masked out of sgtlw above, each moved to its own status bit.
  if (b1 & 0x80) status |= 0x1;
  if (b1 & 0x40) status |= 0x4;
  if (b1 & 0x20) status |= 0x8;
  if (b0 & 0x80) status |= 0x800;
  out[HW_STATUS] = status;
}

}  // namespace v2cvt
