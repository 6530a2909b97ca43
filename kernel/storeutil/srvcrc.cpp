// Verified writes, CRC-32, byte reversal and growable buffers (srvcrc.h).
//
// Globals: STOREUTIL_STATE.bVerifySw and bIsInitialized (the verify switch,
// written once on first use). Buffers come from the C heap: these routines
// are shared with the local store server, which has no kernel allocator.
// Invariants:
//  1. A write is reported written only when every byte went out; with
//     verification the bytes are read back and compared by CRC-32.
//  2. A growable buffer's new bytes are always zero.
#include "srvcrc.h"
#include "srvenv.h"
#include "srvfile.h"
#include "storeutil_int.h"
#include "vgsvstat.h"
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Each entry is its index byte run through eight rounds of the reflected CRC-32 polynomial, so the
// loops below handle a byte per look-up instead of a bit.
constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

}  // namespace

// Null or empty input gives 0, which is also what the formula yields for no bytes.
VGK_API uint32_t C_func2_CRC_Buff(const void* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t c = 0xFFFFFFFFu;
  for (int32_t i = 0; i < length; ++i) c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

// Inverting crc first undoes the final inversion of the previous call. Starting from 0 and feeding
// bytes one by one therefore ends at the C_func2_CRC_Buff value. A zero sw drops the running value
// and returns 0.
VGK_API uint32_t C_func2_CRC_Char(int32_t sw, uint8_t byte, uint32_t crc) {
  if (sw == 0) return 0;
  uint32_t c = ~crc;
  c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
  return ~c;
}

VGK_API int16_t S_rpr_sswap(int16_t v) {
  uint16_t u = uint16_t(v);
  return int16_t(uint16_t((u >> 8) | (u << 8)));
}

// Shifting the unsigned copy keeps the sign bit from spreading: 0x12345678 becomes 0x78563412.
VGK_API int32_t S_rpr_lswap(int32_t v) {
  uint32_t u = uint32_t(v);
  return int32_t((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

VGK_API void swap_long(void* p) {
  uint8_t* b = static_cast<uint8_t*>(p);
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
}

VGK_API void swap_short(void* p) {
  uint8_t* b = static_cast<uint8_t*>(p);
  std::swap(b[0], b[1]);
}

// Size 0 still allocates one byte, so a null result means failure. A negative size is reported as
// VGSV_NOMEM.
VGK_API int32_t S_utl_meminit_X(int32_t size, void** out) {
  if (out == nullptr) return VGSV_BADARG;
  *out = size >= 0 ? std::calloc(size_t(size) + (size == 0), 1) : nullptr;
  return *out ? 0 : VGSV_NOMEM;
}

// Unlike realloc, a failure frees the old block and nulls the pointer, so the caller loses the old
// contents and must not free them again. A null *ptr starts a new buffer.
VGK_API int32_t S_utl_addmem_X(void** ptr, int32_t cursize, int32_t addsize) {
  if (ptr == nullptr) return VGSV_BADARG;
  if (cursize < 0 || addsize < 0 || int64_t(cursize) + addsize > INT32_MAX) {
    std::free(*ptr);
    *ptr = nullptr;
    return VGSV_NOMEM;
  }
  if (*ptr == nullptr) return S_utl_meminit_X(cursize + addsize, ptr);
  size_t total = size_t(cursize) + size_t(addsize);
  void* grown = std::realloc(*ptr, total ? total : 1);
  if (grown == nullptr) {
    std::free(*ptr);
    *ptr = nullptr;
    return VGSV_NOMEM;
  }
  // realloc leaves the added tail undefined; this keeps invariant 2.
  std::memset(static_cast<uint8_t*>(grown) + cursize, 0, size_t(addsize));
  *ptr = grown;
  return 0;
}

VGK_API void S_utl_freemem_X(void* ptr) {
  if (ptr) std::free(ptr);
}

VGK_API int32_t S_utl_AllocDone(void) { return 1; }

VGK_API int32_t S_utl_IsWriteVerify(void) {
  if (!STOREUTIL_STATE.bIsInitialized) {
    char value[15] = {0};
    // The length passed excludes the terminator, which copy_cut writes after up to 14 characters.
    // Only the first character decides, and later changes to the setting go unseen.
    S_srv_get_environment("VERIFY", value, int16_t(sizeof value - 1));
    STOREUTIL_STATE.bVerifySw = (value[0] == 'Y' || value[0] == 'y') ? 1 : 0;
    STOREUTIL_STATE.bIsInitialized = 1;
  }
  return STOREUTIL_STATE.bVerifySw;
}

// The count comes back as the result and the status through pnRet. An unverified success gives
// VGSV_NOCOMPRESS, not 0, so callers must not take every non-zero status as a failure. The result
// is also -1 when the bytes went out but could not be read back.
VGK_API int32_t S_utl_WriteAndVerify(int32_t hDwg, const void* byData, int32_t dwReqLen, int16_t* pnRet) {
  int16_t st = 0;
  bool verify = S_utl_IsWriteVerify() != 0;
  uint32_t crc = verify ? C_func2_CRC_Buff(byData, dwReqLen) : 0;
  int32_t written = S_srv_write(hDwg, byData, dwReqLen);
  if (written == -1 || written < dwReqLen) st = VGSV_IOERR;
  if (st == 0 && verify && dwReqLen > 0) {
    void* back = std::malloc(size_t(dwReqLen));
    // Steps back over the bytes just written; reading them all puts the position after them again,
    // so the next write follows on. The handle must therefore be readable as well when
    // verification is on.
    if (back == nullptr || S_srv_lseek(hDwg, -dwReqLen, 1) == -1 ||
        S_srv_read(hDwg, back, dwReqLen) != dwReqLen) {
      std::free(back);
      if (pnRet) *pnRet = VGSV_IOERR;
      return -1;
    }
    if (C_func2_CRC_Buff(back, dwReqLen) != crc) st = VGSV_VERIFY;
    std::free(back);
  } else if (st == 0 && !verify) {
    st = VGSV_NOCOMPRESS;  // 50: written, not verified
  }
  if (pnRet) *pnRet = st;
  return written;
}

VGK_API int32_t S_utl_mem2file(const void* data, int32_t length, const char* path) {
  int32_t old = S_srv_umask(0);
  int32_t fd = S_srv_open(path, VGSV_O_WRONLY | VGSV_O_CREAT | VGSV_O_TRUNC | VGSV_O_BINARY, 0600);
  S_srv_umask(old);
  if (fd < 0) return S_srv_GetLastErrNum();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (int32_t done = 0; done < length;) {
    // Writes go out in pieces of at most 16384 bytes: 40000 becomes 16384, 16384 and 7232. A short
    // piece ends the copy and leaves the partial file in place.
    int32_t piece = length - done > 16384 ? 16384 : length - done;
    if (S_srv_write(fd, p + done, piece) != piece) {
      S_srv_close(fd);
      return VGSV_IOERR;
    }
    done += piece;
  }
  S_srv_close(fd);
  return 0;
}
