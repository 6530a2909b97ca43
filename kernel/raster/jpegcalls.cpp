// The JPEG library loaded on first use (jpegcalls.h).
#include "jpegcalls.h"

#include "win/lazylib.h"

#ifndef VG_JPEG_SONAME
// A build may define this beforehand to load the library under another file name.
#define VG_JPEG_SONAME "libjpeg.so"
#endif

namespace {

VGK_JPEG_CALLS g_calls{};
// Pairs each exported name with its slot in g_calls; a field added to VGK_JPEG_CALLS needs a row
// here too, or it stays null.
constexpr VgwLazyCall g_table[] = {
    vgw_lazy_call("jpeg_std_error", &g_calls.std_error),
    vgw_lazy_call("jpeg_CreateDecompress", &g_calls.CreateDecompress),
    vgw_lazy_call("jpeg_destroy_decompress", &g_calls.destroy_decompress),
    vgw_lazy_call("jpeg_stdio_src", &g_calls.stdio_src),
    vgw_lazy_call("jpeg_read_header", &g_calls.read_header),
    vgw_lazy_call("jpeg_start_decompress", &g_calls.start_decompress),
    vgw_lazy_call("jpeg_read_scanlines", &g_calls.read_scanlines),
    vgw_lazy_call("jpeg_finish_decompress", &g_calls.finish_decompress),
};
VgwLazyLibrary g_jpeg("raster", "the JPEG library", VG_JPEG_SONAME, g_table, sizeof g_table / sizeof g_table[0]);

}  // namespace

// Hands out the table only when get() succeeds, so callers must test for null before using an
// entry.
const VGK_JPEG_CALLS* vgk_jpeg(void) { return g_jpeg.get() ? &g_calls : nullptr; }

const char* vgk_jpeg_error(void) { return g_jpeg.error(); }
