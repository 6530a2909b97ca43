// CCITT Group 4 (T.6) scanline coder of the raster kit (rasterkit.h).
//
// A row is coded against its reference row by the three modes of T.6: pass,
// vertical (|a1 - b1| <= 3) and horizontal (two runs with the modified
// Huffman codes of T.4). Changing elements are read straight from the run
// pairs of a scanline: value i of the pair list is a change at s[i] for a
// run start (even i) and at s[i] + 1 for a run end (odd i); past the last
// run every change sits at the row's width.
//
// Invariants:
//   1. The decoder reads only bytes inside [inbufr, eob); a code that needs
//      bits past the end is a cut strip (error 1).
//   2. Every decoded change lies in [0, width]; a0 grows with every mode, so
//      a row ends after at most 2 * width + 2 modes.
//   3. Decoded runs are kept strictly increasing: two changes at one place
//      cancel (a run of length 0), so a scanline never holds more than
//      width + 1 values before its terminator.
#include "rasterkit.h"
#include "win/machinefault.h"
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// ---- code tables -----------------------------------------------------------------

// Modified Huffman codes (T.4), as bit strings: terminating codes 0..63,
// make-up codes 64..1728 by 64, and the shared extended make-up codes
// 1792..2560.
const char* const kWhiteTerm[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
const char* const kWhiteMakeup[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
const char* const kBlackTerm[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};
const char* const kBlackMakeup[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};
const char* const kExtMakeup[13] = {"00000001000",  "00000001100",  "00000001101",  "000000010010",
                                    "000000010011", "000000010100", "000000010101", "000000010110",
                                    "000000010111", "000000011100", "000000011101", "000000011110",
                                    "000000011111"};

struct Code {
  uint16_t bits;
  uint8_t len;
};

// Decoding: the next kLookBits bits index an entry {code length, run}.
constexpr int kLookBits = 13;
struct RunEntry {
  uint8_t len;  // 0: no code starts with these bits
  int16_t run;
};

enum Mode : uint8_t { M_BAD = 0, M_PASS, M_HORIZ, M_V0, M_VR1, M_VR2, M_VR3, M_VL1, M_VL2, M_VL3 };
struct ModeEntry {
  uint8_t len;
  uint8_t mode;
};
constexpr int kModeBits = 7;

struct Tables {
  Code term[2][64];
  Code makeup[2][27];
  Code ext[13];
  RunEntry look[2][1 << kLookBits];
  ModeEntry mode[1 << kModeBits];
};

Code parse(const char* s) {
  Code c{0, 0};
  for (; *s; ++s) c.bits = uint16_t((c.bits << 1) | (*s == '1')), ++c.len;
  return c;
}

void enter(RunEntry* look, Code c, int run) {
  const int shift = kLookBits - c.len;
  for (int k = 0; k < (1 << shift); ++k) look[(c.bits << shift) | k] = RunEntry{c.len, int16_t(run)};
}

const Tables& tables() {
  static const Tables* t = [] {
    auto* x = new Tables();
    for (int colour = 0; colour < 2; ++colour) {
      const char* const* term = colour ? kBlackTerm : kWhiteTerm;
      const char* const* mk = colour ? kBlackMakeup : kWhiteMakeup;
      for (int r = 0; r < 64; ++r) enter(x->look[colour], x->term[colour][r] = parse(term[r]), r);
      for (int k = 0; k < 27; ++k) enter(x->look[colour], x->makeup[colour][k] = parse(mk[k]), 64 * (k + 1));
      for (int k = 0; k < 13; ++k) enter(x->look[colour], parse(kExtMakeup[k]), 1792 + 64 * k);
    }
    for (int k = 0; k < 13; ++k) x->ext[k] = parse(kExtMakeup[k]);
    const struct {
      const char* code;
      Mode mode;
    } modes[] = {{"0001", M_PASS}, {"001", M_HORIZ}, {"1", M_V0},        {"011", M_VR1},     {"000011", M_VR2},
                 {"0000011", M_VR3}, {"010", M_VL1}, {"000010", M_VL2}, {"0000010", M_VL3}};
    for (const auto& m : modes) {
      const Code c = parse(m.code);
      const int shift = kModeBits - c.len;
      for (int k = 0; k < (1 << shift); ++k) x->mode[(c.bits << shift) | k] = ModeEntry{c.len, uint8_t(m.mode)};
    }
    return x;
  }();
  return *t;
}

constexpr uint32_t kEofb = 0x001001;  // two EOL codes, 24 bits

// ---- scanlines ---------------------------------------------------------------------

// Number of run values before the terminator; -1 when the list is not a
// valid run list of `width` columns within `cap` values.
int32_t run_values(const int32_t* s, int32_t cap, int32_t width) {
  int32_t n = 0, prev_end = -2;
  while (n + 1 < cap && s[n] >= 0) {
    const int32_t first = s[n], last = s[n + 1];
    if (first <= prev_end + 1 || last < first || last >= width) return -1;
    prev_end = last;
    n += 2;
  }
  return (n + 1 < cap && s[n] == -1) ? n : -1;
}

struct Line {
  const int32_t* s;
  int32_t n;
  int32_t width;
  int32_t at(int32_t i) const { return i < n ? s[i] + (i & 1) : width; }
};

// ---- bit writer ----------------------------------------------------------------------

void put_byte(RCB* rcb, uint8_t b) {
  RNLG34* w = rcb->rnlg34out;
  if (w->written < rcb->outBufrSize) rcb->outbufr[w->written] = b;
  else rcb->warning = RIO_WARN_OVERFLOW;
  ++w->written;
}

void put_bits(RCB* rcb, uint32_t code, int len) {
  RNLG34* w = rcb->rnlg34out;
  while (len > 0) {
    const int room = w->bit_number + 1;
    const int take = len < room ? len : room;
    const uint32_t part = (code >> (len - take)) & ((1u << take) - 1u);
    w->acc |= part << (room - take);
    w->bit_number -= take;
    len -= take;
    if (w->bit_number < 0) {
      for (int k = 3; k >= 0; --k) put_byte(rcb, uint8_t(w->acc >> (8 * k)));
      w->acc = 0;
      w->bit_number = 31;
    }
  }
}

void put_code(RCB* rcb, Code c) { put_bits(rcb, c.bits, c.len); }

void put_run(RCB* rcb, int colour, int32_t run) {
  const Tables& t = tables();
  while (run > 2560 + 63) {
    put_code(rcb, t.ext[12]);
    run -= 2560;
  }
  if (run >= 64) {
    const int32_t mk = run / 64;  // 1..40
    put_code(rcb, mk <= 27 ? t.makeup[colour][mk - 1] : t.ext[mk - 28]);
    run -= 64 * mk;
  }
  put_code(rcb, t.term[colour][run]);
}

// ---- bit reader ------------------------------------------------------------------------

struct Reader {
  const uint8_t* p;
  int64_t nbits;  // bits of input
  int64_t* pos;   // bits consumed
  int64_t left() const { return nbits - *pos; }
  // The next 24 bits; zeros past the end.
  uint32_t peek24() const {
    const int64_t byte = *pos >> 3;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int64_t at = byte + k;
      v = (v << 8) | (at < (nbits >> 3) ? p[at] : 0u);
    }
    return (v << (*pos & 7)) >> 8;
  }
  bool skip(int n) {
    *pos += n;
    return *pos <= nbits;
  }
};

// One run of `colour`: make-up codes then a terminating code. -1 on bad code.
int32_t get_run(Reader& r, int colour, int32_t limit) {
  const RunEntry* look = tables().look[colour];
  int32_t run = 0;
  for (;;) {
    const RunEntry e = look[r.peek24() >> (24 - kLookBits)];
    if (e.len == 0 || !r.skip(e.len)) return -1;
    run += e.run;
    if (run > limit) return -1;
    if (e.run < 64) return run;
  }
}

}  // namespace

// ---- entries ----------------------------------------------------------------------------

VGRK_API int32_t rio_allocate_2slines(RCB* rcb) {
  if (!rcb || rcb->cols_limit < 1 || rcb->cols_limit > 0x3FFFFFF0) return 0;
  const int32_t size = rcb->cols_limit + 4;
  auto* a = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(size)));
  auto* b = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(size)));
  if (!a || !b) {
    std::free(a);
    std::free(b);
    vgw_note_machine_fault(VGW_MACHINE_MEMORY, "the rows of a raster image's code");
    return 0;
  }
  a[0] = a[1] = b[0] = b[1] = -1;
  rcb->this_sline = a;
  rcb->prev_sline = b;
  rcb->SlineSz = size;
  rcb->numSlines = 2;
  return 1;
}

VGRK_API void rio_free_2slines(RCB* rcb) {
  if (!rcb) return;
  std::free(rcb->this_sline);
  std::free(rcb->prev_sline);
  rcb->this_sline = rcb->prev_sline = nullptr;
  rcb->numSlines = 0;
}

// First column at or after x, up to last, whose pixel is not `colour`;
// last + 1 when there is none. Whole bytes of one colour are skipped.
static int32_t next_other(const uint8_t* row, int32_t x, int32_t last, int colour) {
  const uint8_t same = colour ? 0xFF : 0x00;
  while (x <= last) {
    if ((x & 7) == 0 && x + 7 <= last) {
      const uint8_t diff = uint8_t(row[x >> 3] ^ same);
      if (diff == 0) {
        x += 8;
        continue;
      }
      return x + (__builtin_clz(uint32_t(diff)) - 24);
    }
    if (((row[x >> 3] >> (7 - (x & 7))) & 1) != colour) return x;
    ++x;
  }
  return last + 1;
}

VGRK_API void ReadBitmapString(const uint8_t* row, int32_t* sline, int32_t first, int32_t last) {
  int32_t n = 0, x = first;
  int colour = 0;
  for (;;) {
    x = next_other(row, x, last, colour);
    if (x > last) break;
    sline[n++] = colour == 0 ? x : x - 1;
    colour ^= 1;
  }
  if (colour) sline[n++] = last;
  sline[n] = sline[n + 1] = -1;
}

VGRK_API void WriteBitmapString(uint8_t* row, const int32_t* sline, int32_t value) {
  for (int32_t k = 0; sline[k] >= 0 && sline[k + 1] >= sline[k]; k += 2) {
    for (int32_t x = sline[k]; x <= sline[k + 1]; ++x) {
      const uint8_t bit = uint8_t(0x80u >> (x & 7));
      if (value) row[x >> 3] |= bit;
      else row[x >> 3] &= uint8_t(~bit);
    }
  }
}

VGRK_API int32_t rio_writeSline_g4(RCB* rcb) {
  if (!rcb || !rcb->write || !rcb->rnlg34out) return 0;
  const int32_t w = rcb->cols_limit;
  const int32_t cn = run_values(rcb->this_sline, rcb->SlineSz, w);
  const int32_t rn = run_values(rcb->prev_sline, rcb->SlineSz, w);
  if (cn < 0 || rn < 0) return 0;
  const Line cur{rcb->this_sline, cn, w}, ref{rcb->prev_sline, rn, w};
  int32_t a0 = -1, ai = 0, bi = 0;
  int colour = 0;
  while (a0 < w) {
    while (ai < cn && cur.at(ai) <= a0) ++ai;
    while (bi < rn && ref.at(bi) <= a0) ++bi;
    const int32_t b1i = (bi & 1) == colour ? bi : bi + 1;
    const int32_t a1 = cur.at(ai), b1 = ref.at(b1i), b2 = ref.at(b1i + 1);
    if (b2 < a1) {
      put_bits(rcb, 0x1, 4);
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      static const Code v[7] = {{0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7}};
      put_code(rcb, v[a1 - b1 + 3]);
      a0 = a1;
      colour ^= 1;
    } else {
      const int32_t a2 = cur.at(ai + 1);
      put_bits(rcb, 0x1, 3);
      put_run(rcb, colour, a1 - (a0 < 0 ? 0 : a0));
      put_run(rcb, colour ^ 1, a2 - a1);
      a0 = a2;
    }
  }
  ++rcb->rows_written;
  if (rcb->returnedSize) *rcb->returnedSize = int32_t(rcb->rnlg34out->written);
  return 1;
}

VGRK_API int32_t rio_close_g4(RCB* rcb) {
  if (!rcb || !rcb->write || !rcb->rnlg34out) return 0;
  RNLG34* w = rcb->rnlg34out;
  if (rcb->rows_written > 0) put_bits(rcb, kEofb, 24);
  const int used = 31 - w->bit_number;
  for (int k = 0; k * 8 < used; ++k) put_byte(rcb, uint8_t(w->acc >> (24 - 8 * k)));
  w->acc = 0;
  w->bit_number = 31;
  if (rcb->returnedSize) *rcb->returnedSize = int32_t(w->written > 0x7FFFFFFF ? 0x7FFFFFFF : w->written);
  return rcb->warning == RIO_WARN_OVERFLOW ? 0 : 1;
}

VGRK_API int32_t rio_readSline_g4(RCB* rcb) {
  if (!rcb || !rcb->read || !rcb->rnlg34in || rcb->eob < rcb->inbufr) return 0;
  const int32_t w = rcb->cols_limit;
  Reader r{rcb->inbufr, int64_t(rcb->eob - rcb->inbufr) * 8, &rcb->rnlg34in->bitpos};
  auto fail = [&] {
    rcb->error = 1;
    return 0;
  };
  // End of the data: nothing left, only the zero bits of the last byte, or
  // the end-of-block code.
  const int64_t left = r.left();
  if (left <= 0 || (left < 8 && (r.peek24() >> (24 - left)) == 0) || r.peek24() == kEofb) {
    rcb->error = -1;
    return 0;
  }
  const int32_t rn = run_values(rcb->prev_sline, rcb->SlineSz, w);
  if (rn < 0) return fail();
  const Line ref{rcb->prev_sline, rn, w};
  int32_t* out = rcb->this_sline;
  const int32_t cap = rcb->SlineSz - 2;
  int32_t n = 0;
  // A change at x; two changes at one place cancel.
  auto change = [&](int32_t x) {
    if (n > 0 && out[n - 1] + ((n - 1) & 1) == x) {
      --n;
      return true;
    }
    if (n >= cap) return false;
    out[n] = x - (n & 1);
    ++n;
    return true;
  };
  const ModeEntry* modes = tables().mode;
  int32_t a0 = -1, bi = 0;
  int colour = 0;
  while (a0 < w) {
    const ModeEntry m = modes[r.peek24() >> (24 - kModeBits)];
    if (m.mode == M_BAD || !r.skip(m.len)) return fail();
    while (bi < rn && ref.at(bi) <= a0) ++bi;
    const int32_t b1i = (bi & 1) == colour ? bi : bi + 1;
    const int32_t b1 = ref.at(b1i);
    if (m.mode == M_PASS) {
      a0 = ref.at(b1i + 1);
    } else if (m.mode == M_HORIZ) {
      const int32_t start = a0 < 0 ? 0 : a0;
      const int32_t r1 = get_run(r, colour, w - start);
      if (r1 < 0) return fail();
      const int32_t r2 = get_run(r, colour ^ 1, w - start - r1);
      if (r2 < 0) return fail();
      const int32_t a1 = start + r1, a2 = a1 + r2;
      if (a2 <= a0 || !change(a1) || !change(a2)) return fail();
      a0 = a2;
    } else {
      static const int8_t delta[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
      const int32_t a1 = b1 + delta[m.mode];
      if (a1 <= a0 || a1 > w || !change(a1)) return fail();
      a0 = a1;
      colour ^= 1;
    }
  }
  while (n > 0 && out[n - 1] + ((n - 1) & 1) >= w) --n;
  if (n & 1) out[n++] = w - 1;
  out[n] = out[n + 1] = -1;
  ++rcb->rows_read;
  return 1;
}
