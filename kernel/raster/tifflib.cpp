// The TIFF library loaded on first use (tifflib.h).
#include "tifflib.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#ifndef VG_TIFF_SONAME
#define VG_TIFF_SONAME "libtiff.so"
#endif

namespace {

std::once_flag g_once;
VGK_TIFF_CALLS g_calls{};
bool g_loaded = false;
char g_error[512] = "";

template <class F>
bool find(void* lib, const char* name, F* out, char* why, size_t size) {
  *out = reinterpret_cast<F>(dlsym(lib, name));
  if (*out == nullptr) std::snprintf(why, size, "the TIFF library has no %s", name);
  return *out != nullptr;
}

}  // namespace

bool vgk_tiff_load(const char* soname, VGK_TIFF_CALLS* calls, char* why, size_t size) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* e = dlerror();
    std::snprintf(why, size, "the TIFF library %s cannot be loaded: %s", soname, e ? e : "not found");
    return false;
  }
  VGK_TIFF_CALLS c{};
  const bool ok = find(lib, "TIFFOpen", &c.Open, why, size) && find(lib, "TIFFClose", &c.Close, why, size) &&
                  find(lib, "TIFFGetField", &c.GetField, why, size) &&
                  find(lib, "TIFFGetFieldDefaulted", &c.GetFieldDefaulted, why, size) &&
                  find(lib, "TIFFSetField", &c.SetField, why, size) &&
                  find(lib, "TIFFIsTiled", &c.IsTiled, why, size) &&
                  find(lib, "TIFFReadDirectory", &c.ReadDirectory, why, size) &&
                  find(lib, "TIFFSetDirectory", &c.SetDirectory, why, size) &&
                  find(lib, "TIFFReadScanline", &c.ReadScanline, why, size) &&
                  find(lib, "TIFFReadTile", &c.ReadTile, why, size) &&
                  find(lib, "TIFFScanlineSize", &c.ScanlineSize, why, size) &&
                  find(lib, "TIFFStripSize", &c.StripSize, why, size) &&
                  find(lib, "TIFFTileSize", &c.TileSize, why, size) &&
                  find(lib, "TIFFWriteEncodedStrip", &c.WriteEncodedStrip, why, size) &&
                  find(lib, "TIFFSetErrorHandler", &c.SetErrorHandler, why, size) &&
                  find(lib, "TIFFSetWarningHandler", &c.SetWarningHandler, why, size);
  if (!ok) {
    dlclose(lib);
    return false;
  }
  *calls = c;
  return true;
}

const VGK_TIFF_CALLS* vgk_tiff(void) {
  std::call_once(g_once, [] {
    g_loaded = vgk_tiff_load(VG_TIFF_SONAME, &g_calls, g_error, sizeof g_error);
    if (!g_loaded) {
      std::fprintf(stderr, "raster: %s\n", g_error);
      return;
    }
    g_error[0] = '\0';
  });
  return g_loaded ? &g_calls : nullptr;
}

const char* vgk_tiff_error(void) { return g_error; }
