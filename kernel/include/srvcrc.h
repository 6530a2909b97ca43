// Verified writes, CRC-32, byte reversal and growable zero-filled buffers of
// the server utility routines.
//
// CRC-32: IEEE 802.3, reflected polynomial 0xEDB88320, initial value
// 0xFFFFFFFF, final complement ("abc" -> 0x352441C2).
// Verification: on when the setting "VERIFY" begins with "Y" or "y"; read
// once per process.
#pragma once
#include "vgk_types.h"

VGK_API int32_t S_utl_WriteAndVerify(int32_t hDwg, const void* byData, int32_t dwReqLen, int16_t* pnRet);
VGK_API int32_t S_utl_IsWriteVerify(void);
VGK_API uint32_t C_func2_CRC_Buff(const void* buffer, int32_t length);
VGK_API uint32_t C_func2_CRC_Char(int32_t sw, uint8_t byte, uint32_t crc);
VGK_API int16_t S_rpr_sswap(int16_t v);
VGK_API int32_t S_rpr_lswap(int32_t v);
VGK_API void swap_long(void* p);
VGK_API void swap_short(void* p);
VGK_API int32_t S_utl_meminit_X(int32_t size, void** out);
VGK_API int32_t S_utl_addmem_X(void** ptr, int32_t cursize, int32_t addsize);
VGK_API void S_utl_freemem_X(void* ptr);
VGK_API int32_t S_utl_AllocDone(void);
VGK_API int32_t S_utl_mem2file(const void* data, int32_t length, const char* path);
