// The JPEG library, loaded on the first JPEG read rather than with the
// kernel: a process that converts only vector drawings never maps it.
//
// Invariants:
//   1. The library is loaded at most once per process; once loaded every
//      entry below is set.
//   2. When it cannot be loaded, vgk_jpeg() returns null and
//      vgk_jpeg_error() says why; the JPEG reader then fails its open with
//      -1, as for a file it cannot read.
#pragma once
#include <cstdio>

#include <jpeglib.h>

// The calls of the reader, named as the library exports them:
// jpeg_create_decompress is a macro of the header over
// jpeg_CreateDecompress, which also takes the header's version and
// structure size.
struct VGK_JPEG_CALLS {
  decltype(&jpeg_std_error) std_error;
  decltype(&jpeg_CreateDecompress) CreateDecompress;
  decltype(&jpeg_destroy_decompress) destroy_decompress;
  decltype(&jpeg_stdio_src) stdio_src;
  decltype(&jpeg_read_header) read_header;
  decltype(&jpeg_start_decompress) start_decompress;
  decltype(&jpeg_read_scanlines) read_scanlines;
  decltype(&jpeg_finish_decompress) finish_decompress;
};

// The JPEG calls, loading the library on the first call; null when it
// cannot be loaded.
const VGK_JPEG_CALLS* vgk_jpeg(void);
// Why the library could not be loaded ("" when it was, or was not tried).
const char* vgk_jpeg_error(void);
