// Bit masks, byte-order swaps, dynamic libraries and the named shared area
// of the kernel's system services.
//
// Bits are counted from the most significant bit of the unit (bit 0 is
// 0x80, 0x8000 or 0x80000000). The byte swaps serve the drawing-file reader
// (drawing files are big-endian).
#pragma once
#include "vgk_types.h"
#include "win/wintypes.h"

// Bit-mask tables, most significant bit first.
VGK_API const uint8_t SYS_charBits[8];
VGK_API const uint16_t SYS_shortBits[16];
VGK_API const uint32_t SYS_longBits[32];

// Changes bit pos of the unit at data (type 0 byte, 1 16-bit, 2 32-bit word;
// bit 0 the most significant): opt 1 sets, 0 clears, -1 toggles. Other
// options, types and positions outside the unit change nothing.
VGK_API void SYS_mem_zsetb(void* data, int32_t pos, int32_t opt, int32_t type);
// Store the 2, 4 or 8 bytes at din in reverse order at dout (dout may be din).
VGK_API void SYS_mem_bsw2(void* dout, const void* din);
VGK_API void SYS_mem_bsw4(void* dout, const void* din);
VGK_API void SYS_mem_bsw8(void* dout, const void* din);

// ---- Dynamic libraries ----------------------------------------------------------
// Exported services for the kernel's front ends. Nothing read from a drawing
// file may reach them: callers pass only names of their own.

// Code of the last library service: 0 success, -1 load failed, -2 symbol not
// found, -3 not enough memory, -4 sharing violation.
VGK_API int32_t dllError;

VGK_API HMODULE SYS_mem_load(const char* path);
VGK_API void* SYS_mem_symfind(HMODULE dll, const char* name);
VGK_API int32_t SYS_mem_unload(HMODULE dll);  // non-zero on success
VGK_API int32_t SYS_mem_error(void);

// ---- Shared area -------------------------------------------------------------------
// The semaphore "SEM_NAME_EXEC" marks a running instance; the mutex
// "VGMSGBOX.SEM" guards the mapping "VGMSGBOX.MEM".
struct SMEM {
  int32_t option;    // option given at open
  HANDLE hSemExec;   // instance semaphore if this open created it, else null
  HANDLE hSem;       // the mutex
  HANDLE hMap;       // the file mapping
};

// Address of the shared area with the mutex held, or null. *mh gets the new
// handle (null on failure); *iret 0 nothing mapped, 1 an existing area was
// opened (option 2: an instance runs), 2 a new area was created.
VGK_API void* SYS_mem_openSMem(SMEM** mh, int32_t option, int32_t size, int32_t* iret);
VGK_API int32_t SYS_mem_waitSMem(SMEM* mh);     // 0, or 1
VGK_API int32_t SYS_mem_releaseSMem(SMEM* mh);  // 0, or 1 for a bad handle
VGK_API int32_t SYS_mem_closeSMem(SMEM* mh);    // 0, or 1 for a bad handle
