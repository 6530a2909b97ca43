// The TIFF library, loaded on the first TIFF read or write rather than with
// the kernel: a process that converts only vector drawings never maps it (nor
// the libraries it needs).
//
// Invariants:
//   1. The library is loaded at most once per process; once loaded every
//      entry below is set. A load that failed for a cause that may pass
//      (memory, open files) is tried again at the next vgk_tiff().
//   2. When it cannot be loaded, vgk_tiff() returns null, vgk_tiff_error()
//      says why and the cause is noted as the machine's fault
//      (machinefault.h); the TIFF reader and writer then fail with their
//      "cannot open" status.
#pragma once
#include <tiffio.h>

#include <cstddef>

struct VGK_TIFF_CALLS {
  TIFF* (*Open)(const char*, const char*);
  void (*Close)(TIFF*);
  int (*GetField)(TIFF*, uint32_t, ...);
  int (*GetFieldDefaulted)(TIFF*, uint32_t, ...);
  int (*SetField)(TIFF*, uint32_t, ...);
  int (*IsTiled)(TIFF*);
  int (*ReadDirectory)(TIFF*);
  int (*SetDirectory)(TIFF*, tdir_t);
  int (*ReadScanline)(TIFF*, void*, uint32_t, uint16_t);
  tmsize_t (*ReadTile)(TIFF*, void*, uint32_t, uint32_t, uint32_t, uint16_t);
  tmsize_t (*ScanlineSize)(TIFF*);
  tmsize_t (*StripSize)(TIFF*);
  tmsize_t (*TileSize)(TIFF*);
  tmsize_t (*WriteEncodedStrip)(TIFF*, uint32_t, void*, tmsize_t);
  TIFFErrorHandler (*SetErrorHandler)(TIFFErrorHandler);
  TIFFErrorHandler (*SetWarningHandler)(TIFFErrorHandler);
};

// The TIFF calls, loading the library on the first call; null when it
// cannot be loaded.
const VGK_TIFF_CALLS* vgk_tiff(void);
// Why the library could not be loaded ("" when it was, or was not tried).
const char* vgk_tiff_error(void);
// Sets the library's error and warning handlers (loaded: `calls`) to the
// kernel's: nothing is printed, and a message the library gives because an
// allocation of its own failed (errno ENOMEM as it speaks) notes memory as
// the machine's fault, so that an image it could not read for memory is
// not taken for a damaged one.
void vgk_tiff_quiet_handlers(const VGK_TIFF_CALLS* calls);
// Loads the calls from the library `soname` into *calls: true when every
// one was found, else false with the reason in `why` (size bytes).
bool vgk_tiff_load(const char* soname, VGK_TIFF_CALLS* calls, char* why, size_t size);
