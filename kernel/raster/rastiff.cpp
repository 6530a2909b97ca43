// Raster file readers: the format detector and the TIFF reader (libtiff,
// loaded on the first TIFF opened: tifflib.h).
// Every reader fills a RASTER_HEADER at open and delivers rows top first
// through its method packet.
//
// Module state of the TIFF reader: the fill order of the open file and the
// band cache of tiled one-bit images (one TIFF open at a time).
//
// Invariants:
//   1. Paths are the kernel's (Windows form or native): they are resolved
//      through the platform's drive table before libtiff opens them.
//   2. A row is only read into a buffer of the reader's scanline size; the
//      band cache is sized from the tile size libtiff reports and checked
//      against the image limit before it is allocated.
#include "raster.h"
#include "raster_int.h"
#include "subcore.h"
#include "win/paths.h"
#include "tifflib.h"
#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cerrno>
#include <cstring>

namespace {

struct TiffState {
  TIFF* tif;
  int32_t tile_row_bytes;  // tiled one-bit images: (width + 7) / 8, else 0
};

int g_fill_order = 1;
// Band cache of a tiled one-bit image.
uint8_t* g_band = nullptr;
int32_t g_band_first = -1, g_band_rows = 0;

bool host_path(const char* name, char* out, size_t size) {
  return name && vgw_host_path(name, out, DWORD(size)) == 0;
}

bool starts_with(const char* filename, const char* sig, size_t n) {
  char host[1024];
  if (!host_path(filename, host, sizeof host)) return false;
  FILE* f = raster_open_host(host);
  if (!f) return false;
  char buf[16] = {};
  const bool ok = std::fread(buf, 1, n, f) == n && std::memcmp(buf, sig, n) == 0;
  std::fclose(f);
  return ok;
}

struct Named {
  int32_t code;
  const char* name;
};

void name_of(char* out, int32_t code, const Named* table, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (table[k].code == code) {
      std::snprintf(out, 32, "%s", table[k].name);
      return;
    }
  std::snprintf(out, 32, "%6d", code);
}

void reverse_bits(uint8_t* row, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    uint8_t b = row[k];
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    row[k] = uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
  }
}

void free_band() {
  C_subcore_free(g_band);
  g_band = nullptr;
  g_band_first = -1;
  g_band_rows = 0;
}

// Row r of a tiled one-bit image from the band cache.
int32_t get_tile_row(TiffState* st, RASTER_HEADER* h, uint8_t* row, int32_t r) {
  const VGK_TIFF_CALLS* T = vgk_tiff();
  uint32_t tw = 0, th = 0;
  T->GetField(st->tif, TIFFTAG_TILEWIDTH, &tw);
  T->GetField(st->tif, TIFFTAG_TILELENGTH, &th);
  const tmsize_t tsize = T->TileSize(st->tif);
  if (tw == 0 || th == 0 || tsize <= 0 || r < 0 || r >= h->height) return -1;
  const int64_t rb = st->tile_row_bytes, tile_rb = (int64_t(tw) + 7) / 8;
  if (tile_rb * th > tsize || rb * th > RAS_MAX_IMAGE_BYTES) return -1;
  const int32_t first = int32_t(r / int64_t(th) * th);
  if (g_band_first != first) {
    if (!g_band) {
      g_band = static_cast<uint8_t*>(C_subcore_malloc(int32_t(rb * th)));
      g_band_rows = int32_t(th);
    }
    auto* tile = static_cast<uint8_t*>(C_subcore_malloc(int32_t(tsize)));
    if (!g_band || !tile) {
      C_subcore_free(tile);
      return -1;
    }
    std::memset(g_band, 0, size_t(rb * th));
    for (uint32_t x = 0; x < uint32_t(h->width); x += tw) {
      if (T->ReadTile(st->tif, tile, x, uint32_t(first), 0, 0) < 0) continue;
      const int64_t at = x / 8, n = std::min<int64_t>(tile_rb, rb - at);
      for (uint32_t y = 0; y < th; ++y) std::memcpy(g_band + y * rb + at, tile + y * tile_rb, size_t(n));
    }
    C_subcore_free(tile);
    g_band_first = first;
  }
  std::memcpy(row, g_band + int64_t(r - first) * rb, size_t(rb));
  return 0;
}

}  // namespace

extern "C" {

// ---- format detection ---------------------------------------------------------------

int32_t ras_calculate_type(const char* filename, RASTER_METHOD_PACKET* packet) {
  if (ras_load_tiff_methods(filename, packet) == 0 || ras_load_cals_methods(filename, packet) == 0 ||
      ras_load_bmp_methods(filename, packet) == 0 || ras_load_xwd_methods(filename, packet) == 0 ||
      ras_load_pixrect_methods(filename, packet) == 0)
    return 0;
  // The JPEG reader takes what the others refuse; a file that cannot even be
  // opened fails in its open.
  if (ras_load_jpeg_methods(filename, packet) != 0)
    *packet = RASTER_METHOD_PACKET{open_jpeg_file, get_jpeg_scanline_size, read_jpeg_scanline, close_jpeg_file};
  return 0;
}

int32_t ras_load_tiff_methods(const char* filename, RASTER_METHOD_PACKET* packet) {
  if (!starts_with(filename, "II", 2) && !starts_with(filename, "MM", 2)) return -1;
  *packet = RASTER_METHOD_PACKET{open_tiff_file, get_tiff_scanline_size, read_tiff_scanline, close_tiff_file};
  return 0;
}

// ---- TIFF -----------------------------------------------------------------------------

int32_t open_tiff_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* h) {
  (void)what_to_do;
  std::memset(h, 0, sizeof *h);
  const VGK_TIFF_CALLS* T = vgk_tiff();
  if (T == nullptr) return -1;
  vgk_tiff_quiet_handlers(T);
  char host[1024];
  if (!host_path(filename, host, sizeof host)) return -1;
  errno = 0;  // (the library's messages of memory are told by it)
  TIFF* tif = T->Open(host, "r");
  if (!tif) return -1;
  (void)T->ReadDirectory(tif);
  (void)T->SetDirectory(tif, 0);
  std::snprintf(h->type, sizeof h->type, "TIFF");
  std::snprintf(h->filename, sizeof h->filename, "%s", filename);
  h->picture_number = 0;

  uint16_t unit = 2;
  float xr = 0, yr = 0;
  T->GetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (T->GetField(tif, TIFFTAG_XRESOLUTION, &xr) != 1) xr = 0;
  if (T->GetField(tif, TIFFTAG_YRESOLUTION, &yr) != 1) yr = 0;
  if (unit == RESUNIT_CENTIMETER) xr *= 2.54f, yr *= 2.54f;
  if (unit == RESUNIT_NONE) xr = yr = 100;
  if (!(xr >= 1) || !(yr >= 1)) xr = yr = 60;
  h->xres = xr;
  h->yres = yr;

  uint16_t comp = 1;
  T->GetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &comp);
  static const Named comps[] = {{1, "None"},          {2, "CCITT RLE"},    {3, "CCITT Group 3"},
                                {4, "CCITT Group 4"}, {5, "LZW"},          {6, "JPEG"},
                                {32766, "NEXT RLE"},  {32771, "CCITT RLEW"}, {32773, "Packbits"},
                                {32809, "Thunderscan"}};
  name_of(h->compression, comp, comps, std::size(comps));

  uint32_t w = 0, len = 0;
  uint16_t bps = 1, spp = 1;
  T->GetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  T->GetField(tif, TIFFTAG_IMAGELENGTH, &len);
  T->GetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  T->GetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  if (w == 0 || len == 0 || w > 0x7FFFFFF0u || len > 0x7FFFFFFFu) {
    T->Close(tif);
    return -1;
  }
  h->width = h->real_width = int32_t(w);
  h->height = int32_t(len);
  h->depth = bps;
  h->number_of_planes = spp;

  g_fill_order = 1;
  if (comp == COMPRESSION_PACKBITS) {
    uint16_t fo = 1;
    if (T->GetField(tif, TIFFTAG_FILLORDER, &fo) != 1) fo = 1;
    g_fill_order = (spp > 1 || bps > 1) ? 1 : fo;
  }

  uint16_t photo = 0;
  if (T->GetField(tif, TIFFTAG_PHOTOMETRIC, &photo) != 1) photo = 0;
  h->iphoto = photo;
  static const Named photos[] = {{0, "Min is white"}, {1, "Min is black"}, {2, "RGB"},       {3, "Palette"},
                                 {4, "Mask"},         {5, "Separated"},    {6, "CCIR 601"},  {8, "CIE L*a*b"}};
  name_of(h->photometrics, photo, photos, std::size(photos));
  if (bps > 8 || spp > 1) {
    T->Close(tif);
    return 1;
  }
  uint16_t orient = 1;
  if (T->GetField(tif, TIFFTAG_ORIENTATION, &orient) != 1) orient = 1;
  static const Named orients[] = {{1, "Top Left"},  {2, "Top Right"}, {3, "Bottom Right"}, {4, "Bottom Left"},
                                  {5, "Left Top"},  {6, "Right Top"}, {7, "Right Bottom"}, {8, "Left Bottom"}};
  name_of(h->orientation, orient, orients, std::size(orients));

  // Palette: a ramp, the other way round for min-is-white, or the colour map.
  const int32_t ncol = bps == 0 ? 1 : 1 << bps;
  h->number_of_colors = ncol;
  for (int32_t i = 0; i < 256; ++i) h->reds[i] = h->greens[i] = h->blues[i] = uint8_t(i);
  for (int32_t i = 0; i < ncol; ++i) {
    int32_t v = 256 * i / ncol;
    if (photo == 0) v = i == 0 ? 255 : 256 * (ncol - i) / ncol;
    if (photo == 0 && i == ncol - 1) v = ncol == 1 ? 255 : 0;
    h->reds[i] = h->greens[i] = h->blues[i] = uint8_t(std::min(v, 255));
  }
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (photo == 3 && T->GetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 1 && r && g && b) {
    for (int32_t i = 0; i < ncol; ++i) {
      h->reds[i] = uint8_t(uint32_t(r[i]) * 255 / 65535);
      h->greens[i] = uint8_t(uint32_t(g[i]) * 255 / 65535);
      h->blues[i] = uint8_t(uint32_t(b[i]) * 255 / 65535);
    }
  }

  auto* st = static_cast<TiffState*>(C_subcore_malloc(sizeof(TiffState)));
  if (!st) {
    T->Close(tif);
    return -1;
  }
  st->tif = tif;
  st->tile_row_bytes = T->IsTiled(tif) && bps == 1 ? int32_t((int64_t(w) + 7) / 8) : 0;
  h->file_ptr = st;
  free_band();
  return 0;
}

int32_t get_tiff_scanline_size(RASTER_HEADER* h) {
  auto* st = static_cast<TiffState*>(h->file_ptr);
  if (!st) return 0;
  if (st->tile_row_bytes) return st->tile_row_bytes;
  const tmsize_t n = vgk_tiff()->ScanlineSize(st->tif);
  return n > 0 && n < 0x7FFFFFFF ? int32_t(n) : 0;
}

int32_t read_tiff_scanline(RASTER_HEADER* h, uint8_t* row, int32_t row_number) {
  auto* st = static_cast<TiffState*>(h->file_ptr);
  if (!st || row_number < 0 || row_number >= h->height) return -1;
  int32_t r;
  if (st->tile_row_bytes) r = get_tile_row(st, h, row, row_number);
  else if (vgk_tiff()->IsTiled(st->tif)) r = -1;  // tiled images deeper than one bit are not read
  else r = vgk_tiff()->ReadScanline(st->tif, row, uint32_t(row_number), 0) == 1 ? 0 : -1;
  if (r == 0 && g_fill_order == 2) reverse_bits(row, get_tiff_scanline_size(h));
  return r;
}

int32_t close_tiff_file(RASTER_HEADER* h) {
  auto* st = static_cast<TiffState*>(h->file_ptr);
  if (!st) return -1;
  free_band();
  vgk_tiff()->Close(st->tif);
  C_subcore_free(st);
  h->file_ptr = nullptr;
  return 0;
}

}  // extern "C"
