// Bit masks counted from the most significant bit, and byte-order swaps of
// 2, 4 and 8 bytes in memory.
//
// Reads SYS_charBits, SYS_shortBits, SYS_longBits (globals.cpp).
// Invariants:
//   1. Bit 0 is always the most significant bit of the unit.
//   2. A swap reads its whole source before writing, so it works in place.
//   3. Units are accessed with memcpy: data need not be aligned.
#include "sysmem.h"
#include <cstring>

namespace {

template <typename Unit>
void bits_change(void* data, Unit mask, int32_t opt) {
  Unit unit;
  std::memcpy(&unit, data, sizeof unit);
  switch (opt) {
    case 1: unit = Unit(unit | mask); break;
    case 0: unit = Unit(unit & Unit(~mask)); break;
    case -1: unit = Unit(unit ^ mask); break;
    default: return;
  }
  std::memcpy(data, &unit, sizeof unit);
}

template <size_t N>
void bytes_reverse(void* dout, const void* din) {
  unsigned char tmp[N];
  std::memcpy(tmp, din, N);
  unsigned char* out = static_cast<unsigned char*>(dout);
  for (size_t i = 0; i < N; ++i) out[i] = tmp[N - 1 - i];
}

}  // namespace

void SYS_mem_zsetb(void* data, int32_t pos, int32_t opt, int32_t type) {
  if (!data || pos < 0) return;
  switch (type) {
    case 0:
      if (pos < 8) bits_change<uint8_t>(data, SYS_charBits[pos], opt);
      break;
    case 1:
      if (pos < 16) bits_change<uint16_t>(data, SYS_shortBits[pos], opt);
      break;
    case 2:
      if (pos < 32) bits_change<uint32_t>(data, SYS_longBits[pos], opt);
      break;
    default: break;
  }
}

void SYS_mem_bsw2(void* dout, const void* din) {
  if (dout && din) bytes_reverse<2>(dout, din);
}
void SYS_mem_bsw4(void* dout, const void* din) {
  if (dout && din) bytes_reverse<4>(dout, din);
}
void SYS_mem_bsw8(void* dout, const void* din) {
  if (dout && din) bytes_reverse<8>(dout, din);
}
