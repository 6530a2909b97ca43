// The TIFF library loaded on first use (tifflib.h).
#include "tifflib.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "win/lazylib.h"
#include "win/machinefault.h"

#ifndef VG_TIFF_SONAME
#define VG_TIFF_SONAME "libtiff.so"
#endif

namespace {

constexpr const char* kWhat = "the TIFF library";

constexpr std::array<VgwLazyCall, 16> table(VGK_TIFF_CALLS* c) {
  return {vgw_lazy_call("TIFFOpen", &c->Open),
          vgw_lazy_call("TIFFClose", &c->Close),
          vgw_lazy_call("TIFFGetField", &c->GetField),
          vgw_lazy_call("TIFFGetFieldDefaulted", &c->GetFieldDefaulted),
          vgw_lazy_call("TIFFSetField", &c->SetField),
          vgw_lazy_call("TIFFIsTiled", &c->IsTiled),
          vgw_lazy_call("TIFFReadDirectory", &c->ReadDirectory),
          vgw_lazy_call("TIFFSetDirectory", &c->SetDirectory),
          vgw_lazy_call("TIFFReadScanline", &c->ReadScanline),
          vgw_lazy_call("TIFFReadTile", &c->ReadTile),
          vgw_lazy_call("TIFFScanlineSize", &c->ScanlineSize),
          vgw_lazy_call("TIFFStripSize", &c->StripSize),
          vgw_lazy_call("TIFFTileSize", &c->TileSize),
          vgw_lazy_call("TIFFWriteEncodedStrip", &c->WriteEncodedStrip),
          vgw_lazy_call("TIFFSetErrorHandler", &c->SetErrorHandler),
          vgw_lazy_call("TIFFSetWarningHandler", &c->SetWarningHandler)};
}

VGK_TIFF_CALLS g_calls{};
constexpr std::array<VgwLazyCall, 16> g_table = table(&g_calls);
VgwLazyLibrary g_tiff("raster", kWhat, VG_TIFF_SONAME, g_table.data(), g_table.size());

}  // namespace

bool vgk_tiff_load(const char* soname, VGK_TIFF_CALLS* calls, char* why, size_t size) {
  const std::array<VgwLazyCall, 16> t = table(calls);
  return vgw_lazy_load(kWhat, soname, t.data(), t.size(), why, size);
}

const VGK_TIFF_CALLS* vgk_tiff(void) { return g_tiff.get() ? &g_calls : nullptr; }

const char* vgk_tiff_error(void) { return g_tiff.error(); }

namespace {

// The library's errors: only memory that ran out is kept, as the
// machine's fault (the library's own allocation set errno just before).
void note_memory(const char* module, const char* format, va_list args) {
  if (errno != ENOMEM) return;
  char said[256];
  std::vsnprintf(said, sizeof said, format ? format : "", args);
  char words[320];
  std::snprintf(words, sizeof words, "%s %s: %s", kWhat, module ? module : "", said);
  vgw_note_machine_fault(VGW_MACHINE_MEMORY, words);
}

void quiet(const char*, const char*, va_list) {}

}  // namespace

void vgk_tiff_quiet_handlers(const VGK_TIFF_CALLS* calls) {
  calls->SetErrorHandler(note_memory);
  // A warning fails nothing: it is not said, and an errno some earlier
  // call left is no memory that ran out.
  calls->SetWarningHandler(quiet);
}
