// Zero-byte suppression codec: a 32-byte header, a presence bitmap with one
// bit per plain byte (most significant bit first) and the non-zero bytes in
// order. Used for every compressed drawing area and application-data record.
//
// Encoded layout (all header integers big-endian):
//   0  InfoLength (32)   4  tag "TOVU0914........" (16 bytes)
//   20 Type (1)          24 DataLength          28 reserved (0)
//   InfoLength           bitmap, ceil(DataLength / 8) bytes
//   then                 the non-zero plain bytes
//
// Invariants:
//  1. Pure functions, no state, no allocation: callers size every buffer with
//     the query functions.
//  2. Every reader is bounded by srclen: a header, bitmap or data run that
//     reaches past the source is rejected (result 0), never read.
#pragma once
#include "vgk_types.h"

inline constexpr uint32_t ZCT_INFO_LENGTH = 32;
constexpr char ZCT_TAG[17] = "TOVU0914........";

// Header of encoded data as the readers see it (host order).
struct VgsvEncodeInfo {
  int32_t InfoLength;
  char Password[16];
  int32_t Type;
  int32_t DataLength;
  int32_t reserved;
};
static_assert(sizeof(VgsvEncodeInfo) == 32);

// Bit cursor over a bitmap.
struct VgsvBitAccess {
  uint8_t* BitData;
  uint32_t BitCount;   // bits left in the current byte, 8 .. 1
  uint32_t ByteCount;  // index of the current byte
};

// 32 + ceil(length / 8) + length; 0 when that does not fit in 32 bits.
VGK_API uint32_t S_srv_zct_query_encodedmaxlen(uint32_t length);
// Exact encoded length of these bytes; 0 when it does not fit in 32 bits.
VGK_API uint32_t S_srv_zct_query_encodedminlen(const void* source, uint32_t length);
// Encodes into target (S_srv_zct_query_encodedmaxlen bytes); the encoded length.
VGK_API uint32_t S_srv_zct_encode(const void* source, void* target, uint32_t length);
// Decodes a prefix of `length` bytes (all when length <= 0 or too large);
// the bytes produced, 0 on rejection.
VGK_API uint32_t S_srv_zct_decode(const void* source, uint32_t srclen, void* target, int32_t length);
// Type and DataLength of a header with the right tag; both 0 otherwise.
VGK_API void S_srv_zct_query_info(const void* source, uint32_t srclen, int32_t* type, int32_t* length);
// DataLength of a valid header of Type 1, else 0.
VGK_API uint32_t S_srv_zct_query_decodedlen(const void* source, uint32_t srclen);
