// The raster image of a drawing written by mkdrawing: a bilevel image (a
// frame, a grid every 97 pixels and a diagonal, as a scanned drawing looks)
// coded with the kernel's Group 4 strip coder and wrapped as the file of
// application-data record 100: a scanner file (128-byte big-endian header
// "GTX ", code filled from the least significant bit) or a little-endian
// TIFF with one strip.
#include "mkdrawing.h"

#include "raster.h"

#include <cstring>

namespace mkdrawing {
namespace {

std::vector<uint8_t> image(int32_t w, int32_t h) {
  const size_t rb = size_t(w + 7) / 8;
  std::vector<uint8_t> b(rb * size_t(h), 0);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const bool frame = r < 2 || c < 2 || r >= h - 2 || c >= w - 2;
      const bool grid = r % 97 == 0 || c % 97 == 0;
      const bool diagonal = int64_t(c) * h / w == r;
      if (frame || grid || diagonal) b[size_t(r) * rb + size_t(c) / 8] |= uint8_t(0x80 >> (c & 7));
    }
  }
  return b;
}

// The image's Group 4 code in *code; false when the coder failed (memory
// it could not have, which the kernel's flag then tells).
bool group4(int32_t w, int32_t h, std::vector<uint8_t>* code) {
  const std::vector<uint8_t> img = image(w, h);
  code->assign(img.size() / 4 + 4096, 0);
  int32_t n = 0;
  if (writeG4(w, img.data(), int32_t(img.size()), code->data(), int32_t(code->size()), &n) != 1) {
    code->resize(size_t(n) + 16);  // n is the length needed
    if (writeG4(w, img.data(), int32_t(img.size()), code->data(), int32_t(code->size()), &n) != 1) return false;
  }
  code->resize(size_t(n));
  return true;
}

void be32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (24 - 8 * k));
}
void le16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void le32(std::vector<uint8_t>& b, uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}

uint8_t reversed(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

bool raster_record(const Options& opt, std::vector<uint8_t>* out) {
  const int32_t w = opt.raster_w, h = opt.raster_h;
  out->clear();
  std::vector<uint8_t> code;
  switch (opt.raster) {
    case Raster::None:
    case Raster::Missing: return true;
    case Raster::Other: {
      const char text[] = "PK\x03\x04 no raster format";
      out->assign(text, text + sizeof text - 1);
      return true;
    }
    case Raster::Scanner: {
      if (!group4(w, h, &code)) return false;
      std::vector<uint8_t>& f = *out;
      f.assign(128, 0);
      std::memcpy(f.data(), "GTX ", 4);
      be32(&f[14], uint32_t(code.size()));
      be32(&f[18], uint32_t(kRasterDpi * 10));
      be32(&f[22], uint32_t(kRasterDpi * 10));
      be32(&f[26], uint32_t(h));
      be32(&f[30], uint32_t(w));
      for (uint8_t& b : code) b = reversed(b);
      f.insert(f.end(), code.begin(), code.end());
      return true;
    }
    case Raster::Tiff: {
      if (!group4(w, h, &code)) return false;
      struct Entry {
        uint16_t tag, type;
        uint32_t value;
      };
      const uint32_t n = 12, rationals = 8 + 2 + 12 * n + 4, data = rationals + 16;
      const Entry entries[n] = {{256, 4, uint32_t(w)}, {257, 4, uint32_t(h)},      {258, 3, 1},
                                {259, 3, 4},           {262, 3, 0},                {273, 4, data},
                                {277, 3, 1},           {278, 4, uint32_t(h)},      {279, 4, uint32_t(code.size())},
                                {282, 5, rationals},   {283, 5, rationals + 8},    {296, 3, 2}};
      std::vector<uint8_t>& f = *out;
      f = {'I', 'I', 42, 0};
      le32(f, 8);
      le16(f, n);
      for (const Entry& e : entries) {
        le16(f, e.tag);
        le16(f, e.type);
        le32(f, 1);
        le32(f, e.value);
      }
      le32(f, 0);
      for (int k = 0; k < 2; ++k) {
        le32(f, uint32_t(kRasterDpi));
        le32(f, 1);
      }
      f.insert(f.end(), code.begin(), code.end());
      return true;
    }
  }
  return true;
}

}  // namespace mkdrawing
