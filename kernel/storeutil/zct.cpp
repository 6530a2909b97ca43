// Zero-byte suppression codec (see zct.h for the encoded layout).
//
// Reads and writes no global state. Invariants:
//  1. Header integers pass through Endian() both ways, so encoded data is the
//     same on every host.
//  2. The decoder checks that InfoLength, the bitmap and every data byte it
//     takes lie inside srclen before touching them.
#include "zct.h"
#include <cstring>

namespace {

uint32_t Endian(uint32_t v) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

void put_be32(uint8_t* p, uint32_t v) {
  uint32_t be = Endian(v);  // Endian is its own inverse
  std::memcpy(p, &be, 4);
}

uint32_t get_be32(const uint8_t* p) {
  uint32_t raw;
  std::memcpy(&raw, p, 4);
  return Endian(raw);
}

uint32_t BitDiv(uint32_t n) { return n / 8 + (n % 8 ? 1 : 0); }

void BitInit(VgsvBitAccess* c, uint8_t* data) {
  c->BitData = data;
  c->BitCount = 8;
  c->ByteCount = 0;
}

void BitWt(VgsvBitAccess* c, int bit) {
  uint8_t mask = uint8_t(1u << (c->BitCount - 1));
  if (bit) c->BitData[c->ByteCount] |= mask;
  else c->BitData[c->ByteCount] &= uint8_t(~mask);
  if (--c->BitCount == 0) {
    c->BitCount = 8;
    ++c->ByteCount;
  }
}

int BitRd(VgsvBitAccess* c) {
  int bit = (c->BitData[c->ByteCount] >> (c->BitCount - 1)) & 1;
  if (--c->BitCount == 0) {
    c->BitCount = 8;
    ++c->ByteCount;
  }
  return bit;
}

// Header check shared by the readers: length and tag. Returns false when
// the source cannot be a header.
bool header_ok(const uint8_t* src, uint32_t srclen) {
  return src != nullptr && srclen >= ZCT_INFO_LENGTH && std::memcmp(src + 4, ZCT_TAG, 16) == 0;
}

}  // namespace

VGK_API uint32_t S_srv_zct_query_encodedmaxlen(uint32_t length) {
  uint64_t n = uint64_t(ZCT_INFO_LENGTH) + BitDiv(length) + length;
  return n > UINT32_MAX ? 0 : uint32_t(n);
}

VGK_API uint32_t S_srv_zct_query_encodedminlen(const void* source, uint32_t length) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint64_t n = uint64_t(ZCT_INFO_LENGTH) + BitDiv(length);
  if (s != nullptr)
    for (uint32_t i = 0; i < length; ++i) n += s[i] != 0;
  return n > UINT32_MAX ? 0 : uint32_t(n);
}

VGK_API uint32_t S_srv_zct_encode(const void* source, void* target, uint32_t length) {
  if (target == nullptr || (source == nullptr && length != 0)) return 0;
  if (S_srv_zct_query_encodedmaxlen(length) == 0) return 0;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* t = static_cast<uint8_t*>(target);
  VgsvBitAccess cur;
  BitInit(&cur, t + ZCT_INFO_LENGTH);
  uint8_t* out = t + ZCT_INFO_LENGTH + BitDiv(length);
  for (uint32_t i = 0; i < length; ++i) {
    if (s[i] != 0) {
      BitWt(&cur, 1);
      *out++ = s[i];
    } else {
      BitWt(&cur, 0);
    }
  }
  put_be32(t, ZCT_INFO_LENGTH);
  std::memcpy(t + 4, ZCT_TAG, 16);
  put_be32(t + 20, 1);
  put_be32(t + 24, length);
  put_be32(t + 28, 0);
  return uint32_t(out - t);
}

VGK_API void S_srv_zct_query_info(const void* source, uint32_t srclen, int32_t* type, int32_t* length) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  int32_t ty = 0, len = 0;
  if (header_ok(s, srclen)) {
    ty = int32_t(get_be32(s + 20));
    len = int32_t(get_be32(s + 24));
  }
  if (type) *type = ty;
  if (length) *length = len;
}

VGK_API uint32_t S_srv_zct_query_decodedlen(const void* source, uint32_t srclen) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  if (!header_ok(s, srclen) || get_be32(s + 20) != 1) return 0;
  return get_be32(s + 24);
}

VGK_API uint32_t S_srv_zct_decode(const void* source, uint32_t srclen, void* target, int32_t length) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  if (!header_ok(s, srclen) || get_be32(s + 20) != 1 || target == nullptr) return 0;
  uint32_t info = get_be32(s);
  uint32_t total = get_be32(s + 24);
  if (info < ZCT_INFO_LENGTH || info > srclen) return 0;
  uint32_t count = (length <= 0 || uint32_t(length) > total) ? total : uint32_t(length);
  // The whole bitmap of the plain string must lie inside the source, since
  // the data bytes start after it.
  uint64_t data_at = uint64_t(info) + BitDiv(total);
  if (data_at > srclen) return 0;
  VgsvBitAccess cur;
  BitInit(&cur, const_cast<uint8_t*>(s) + info);  // read-only use
  const uint8_t* data = s + data_at;
  const uint8_t* end = s + srclen;
  uint8_t* t = static_cast<uint8_t*>(target);
  for (uint32_t i = 0; i < count; ++i) {
    if (BitRd(&cur)) {
      if (data >= end) return 0;
      t[i] = *data++;
    } else {
      t[i] = 0;
    }
  }
  return count;
}
