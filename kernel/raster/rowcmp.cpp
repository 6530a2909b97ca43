// Row compression of picture elements: the row compressor every writer of
// pictures calls row by row, PackBits both ways, and the run-byte decoder.
//
// Module state (process-wide, never freed): the row buffer (pending rows of
// a Group 4 strip, from 131,072 bytes) and the code buffer (from 393,216
// bytes), both grown and never shrunk; the pending row count and the rows
// per strip. One picture is compressed at a time; every picture ends with
// iopt 2.
//
// Invariants:
//   1. A strip is 12 header bytes (coded length, width, rows; little-endian)
//      followed by its Group 4 code; a strip holds 131072 / row bytes rows.
//   2. Nothing is written past either buffer: each is grown before it is
//      written, and a failed growth leaves the pending rows pending.
//   3. A PackBits row longer than its 16-bit count can hold is refused (-1).
//   4. No rows stay pending after a call that throws.
#include "raster.h"
#include "subcore.h"
#include <algorithm>
#include <cstring>

namespace {

struct Buffer {
  uint8_t* p = nullptr;
  int64_t size = 0;
  bool reserve(int64_t n) {
    if (n <= size) return true;
    if (n > 0x7FFFFFFF) return false;
    auto* q = static_cast<uint8_t*>(C_subcore_realloc(p, int32_t(n)));
    if (!q) return false;
    p = q;
    size = n;
    return true;
  }
};

Buffer g_rows;  // pending rows of a strip
Buffer g_code;  // what a call returns
int32_t g_pending = 0;
int32_t g_per_strip = 0;

void put_le32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(u >> (8 * k));
}

// Codes the pending rows as one strip into the code buffer. false on
// failure (no memory, or a row the coder refuses).
bool code_strip(int32_t width, int32_t row_bytes, int32_t* cmp_len) {
  const int64_t in = int64_t(g_pending) * row_bytes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int32_t coded = 0;
    const int32_t cap = int32_t(g_code.size - PIC_STRIP_HEADER);
    if (writeG4(width, g_rows.p, int32_t(in), g_code.p + PIC_STRIP_HEADER, cap, &coded) == 1) {
      put_le32(g_code.p, coded);
      put_le32(g_code.p + 4, width);
      put_le32(g_code.p + 8, g_pending);
      *cmp_len = coded + PIC_STRIP_HEADER;
      return true;
    }
    // Too small: grow to the coded length plus 1,024 bytes and code again.
    if (coded <= cap || !g_code.reserve(int64_t(coded) + PIC_STRIP_HEADER + 1024)) return false;
  }
  return false;
}

// Compression 101 of one row into the code buffer.
bool code_runs(const uint8_t* row, int32_t width, int32_t* cmp_len) {
  // A row of n pixels needs at most n + n / 254 + 3 bytes.
  if (!g_code.reserve(int64_t(width) + width / 254 + 8)) return false;
  uint8_t* out = g_code.p;
  int32_t n = 0;
  int colour = width > 0 ? (row[0] >> 7) & 1 : 0;
  if (colour) out[n++] = 0;
  int32_t run = 0;
  for (int32_t x = 0; x < width; ++x) {
    const int px = (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (px != colour) {
      out[n++] = uint8_t(run);
      run = 1;
      colour = px;
    } else if (run == 254) {
      out[n++] = 255;
      run = 1;
    } else {
      ++run;
    }
  }
  if (run > 0) out[n++] = uint8_t(run);
  out[n++] = 0;
  *cmp_len = n;
  return true;
}

}  // namespace

extern "C" {

void rowcmp(int16_t iopt, int32_t width, uint8_t comptype, const uint8_t* decmp_buffer, int32_t decmp_len,
            uint8_t** cmp_buffer, int32_t* cmp_len, int16_t* iret) {
  *cmp_len = 0;
  if (iopt == 2 && comptype != PIC_COMP_G4) {
    g_pending = 0;
    *iret = 0;
    return;
  }
  *iret = 1;
  if (!g_rows.reserve(131072) || !g_code.reserve(393216)) return;
  *cmp_buffer = g_code.p;
  switch (comptype) {
    case PIC_COMP_G4: {
      int32_t row_bytes = decmp_len;
      if (iopt == 1) {
        if (decmp_len < 1 || width < 1) return;
        if (g_pending == 0) g_per_strip = std::max<int32_t>(1, PIC_STRIP_BYTES / decmp_len);
        const int64_t need = int64_t(g_pending + 1) * decmp_len;
        if (need > g_rows.size && !g_rows.reserve(int64_t(g_pending + 2) * decmp_len)) return;
        std::memcpy(g_rows.p + int64_t(g_pending) * decmp_len, decmp_buffer, size_t(decmp_len));
        ++g_pending;
        if (g_pending < g_per_strip) {
          *iret = 0;
          return;
        }
      } else {
        row_bytes = (width + 7) / 8;
      }
      // A strip whose coding throws (memory running out in the coder) drops
      // its rows: the picture they belong to cannot be ended, and the next
      // picture must not start with them.
      bool coded = false;
      try {
        coded = code_strip(width, row_bytes, cmp_len);
      } catch (...) {
        g_pending = 0;
        throw;
      }
      if (!coded) return;
      *cmp_buffer = g_code.p;
      g_pending = 0;
      *iret = 0;
      return;
    }
    case PIC_COMP_PACKBITS: {
      if (decmp_len < 0) return;
      // Room for the worst case, so that a valid row never fails for space.
      if (!g_code.reserve(int64_t(decmp_len) + decmp_len / 126 + 16)) return;
      *cmp_buffer = g_code.p;
      int32_t out = int32_t(g_code.size - 2);
      const int32_t st = compress_packbits(decmp_buffer, decmp_len, g_code.p + 2, &out);
      if (st != 0 || out > 0xFFFF) {
        *iret = -1;
        return;
      }
      g_code.p[0] = uint8_t(out & 0xFF);
      g_code.p[1] = uint8_t(out >> 8);
      *cmp_len = out + 2;
      *iret = 0;
      return;
    }
    case PIC_COMP_RUNS:
      if (width < 0 || !code_runs(decmp_buffer, width, cmp_len)) return;
      *cmp_buffer = g_code.p;
      *iret = 0;
      return;
    default: return;
  }
}

int32_t compress_packbits(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t* out_len) {
  const int32_t cap = *out_len;
  int32_t o = 0;
  auto block = [&](int32_t header, const uint8_t* bytes, int32_t count) {
    if (o + 1 + count > cap) return false;
    out[o++] = uint8_t(header);
    std::memcpy(out + o, bytes, size_t(count));
    o += count;
    return true;
  };
  for (int32_t piece = 0; piece < in_len; piece += 8192) {
    const int32_t end = std::min(in_len, piece + 8192);
    int32_t i = piece;
    while (i < end) {
      int32_t run = 1;
      while (i + run < end && in[i + run] == in[i]) ++run;
      if (run >= 3) {
        for (int32_t left = run; left > 0;) {
          const int32_t c = std::min(left, int32_t(126));
          if (!block(1 - c, in + i, 1)) return -1;
          left -= c;
        }
        i += run;
        continue;
      }
      // A literal stretch: the short run, then byte by byte up to and
      // including the first byte of the next pair of equal neighbours.
      int32_t j = i + run;
      while (j < end) {
        const bool pair = j + 1 < end && in[j] == in[j + 1];
        ++j;
        if (pair) break;
      }
      for (int32_t at = i; at < j;) {
        const int32_t c = std::min(j - at, int32_t(126));
        if (!block(c - 1, in + at, c)) return -1;
        at += c;
      }
      i = j;
    }
  }
  *out_len = o;
  return 0;
}

int32_t decompress_packbits(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t* out_len) {
  const int32_t cap = *out_len;
  int32_t i = 0, o = 0;
  while (i < in_len) {
    const int32_t h = in[i++];
    if (h < 128) {
      const int32_t c = h + 1;
      if (i + c > in_len || o + c > cap) return -1;
      std::memcpy(out + o, in + i, size_t(c));
      i += c;
      o += c;
    } else {
      const int32_t c = 257 - h;
      if (i >= in_len || o + c > cap) return -1;
      std::memset(out + o, in[i++], size_t(c));
      o += c;
    }
  }
  *out_len = o;
  return 0;
}

void decmprlc(const uint8_t* cmp, int32_t cmp_len, uint8_t* row, int32_t* decmp_len) {
  const int64_t bytes = std::max<int32_t>(*decmp_len, 0);
  std::memset(row, 0, size_t(bytes));
  const int64_t limit = bytes * 8;
  int64_t x = 0;
  int colour = 0;
  int32_t i = 0;
  if (cmp_len > 0 && cmp[0] == 0) {
    colour = 1;
    i = 1;
  }
  for (; i < cmp_len && cmp[i] != 0; ++i) {
    const int32_t b = cmp[i];
    const int32_t run = b == 255 ? 254 : b;
    if (colour) {
      for (int64_t k = x; k < std::min(limit, x + run); ++k) row[k >> 3] |= uint8_t(0x80u >> (k & 7));
    }
    x += run;
    if (b != 255) colour ^= 1;
  }
  *decmp_len = int32_t(std::max<int64_t>(1, std::min(x, limit)));
}

}  // extern "C"
