// The JPEG reader (libjpeg): one-component images are delivered as greys,
// others as colours reduced to 256 palette entries (vg_convert_24_to_8,
// exact mode). With what_to_do 0 only the header is read. The library is
// loaded by the first open (jpegcalls.h); when it cannot be, the open fails
// with -1 as for a file it cannot read.
//
// Invariants:
//   1. A libjpeg error returns control to the open (setjmp), which frees
//      what was decoded and answers -1; messages are formatted and dropped.
//   2. The decoded image is sized from the header and checked against the
//      image limit before it is allocated.
#include "jpegcalls.h"
#include "raster.h"
#include "raster_int.h"
#include "subcore.h"
#include "win/paths.h"
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf back;
};

void JPEG_Error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorMgr*>(cinfo->err)->back, 1); }

void JPEG_Message(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);  // formatted and discarded
}

struct Image {
  int32_t row_bytes;
  int32_t rows;
  uint8_t* pix;
};

}  // namespace

extern "C" {

int32_t ras_load_jpeg_methods(const char* filename, RASTER_METHOD_PACKET* packet) {
  // Any file that can be opened is taken; whether it is a JPEG shows in the open.
  char host[1024];
  if (!filename || vgw_host_path(filename, host, sizeof host) != 0) return -1;
  FILE* f = raster_open_host(host);
  if (!f) return -1;
  std::fclose(f);
  *packet = RASTER_METHOD_PACKET{open_jpeg_file, get_jpeg_scanline_size, read_jpeg_scanline, close_jpeg_file};
  return 0;
}

int32_t open_jpeg_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* h) {
  std::memset(h, 0, sizeof *h);
  std::snprintf(h->type, sizeof h->type, "JFIF");
  std::snprintf(h->filename, sizeof h->filename, "%s", filename ? filename : "");
  std::snprintf(h->compression, sizeof h->compression, "JPEG");
  std::snprintf(h->orientation, sizeof h->orientation, "Top Left");
  h->number_of_planes = 1;
  char host[1024];
  if (!filename || vgw_host_path(filename, host, sizeof host) != 0) return -1;
  FILE* f = raster_open_host(host);
  if (!f) return -1;
  const VGK_JPEG_CALLS* jpeg = vgk_jpeg();
  if (!jpeg) {
    std::fclose(f);
    return -1;
  }

  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  cinfo.err = jpeg->std_error(&err.pub);
  err.pub.error_exit = JPEG_Error;
  err.pub.output_message = JPEG_Message;
  // Locals changed after setjmp are volatile so that the error path sees them.
  uint8_t* volatile pix = nullptr;
  uint8_t* volatile rgb = nullptr;
  Image* volatile img = nullptr;
  if (setjmp(err.back)) {
    jpeg->destroy_decompress(&cinfo);
    std::fclose(f);
    C_subcore_free(pix);
    C_subcore_free(rgb);
    C_subcore_free(img);
    return -1;
  }
  jpeg->CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  jpeg->stdio_src(&cinfo, f);
  (void)jpeg->read_header(&cinfo, TRUE);
  const bool grey = cinfo.num_components == 1;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  const int64_t w = cinfo.image_width, ht = cinfo.image_height;
  std::snprintf(h->photometrics, sizeof h->photometrics, grey ? "Gray-Scale" : "RGB");
  h->xres = h->yres = 72;
  h->width = h->real_width = int32_t(w);
  h->height = int32_t(ht);
  h->bytes_per_line = int32_t(w);
  h->depth = 8;
  h->number_of_colors = 256;
  for (int32_t i = 0; i < 256; ++i) h->reds[i] = h->greens[i] = h->blues[i] = uint8_t(i);
  const int64_t comps = grey ? 1 : 3;
  if (w < 1 || ht < 1 || w * ht * comps > RAS_MAX_IMAGE_BYTES) {
    jpeg->destroy_decompress(&cinfo);
    std::fclose(f);
    return -1;
  }
  if (what_to_do == 0) {
    jpeg->destroy_decompress(&cinfo);
    std::fclose(f);
    return 0;
  }
  (void)jpeg->start_decompress(&cinfo);
  if (int64_t(cinfo.output_components) != comps || cinfo.output_width != w || cinfo.output_height != ht)
    JPEG_Error(reinterpret_cast<j_common_ptr>(&cinfo));
  uint8_t* buf = static_cast<uint8_t*>(C_subcore_malloc(int32_t(w * ht * comps)));
  if (grey) pix = buf;
  else rgb = buf;
  if (!buf) JPEG_Error(reinterpret_cast<j_common_ptr>(&cinfo));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = buf + int64_t(cinfo.output_scanline) * w * comps;
    (void)jpeg->read_scanlines(&cinfo, &row, 1);
  }
  (void)jpeg->finish_decompress(&cinfo);
  jpeg->destroy_decompress(&cinfo);
  std::fclose(f);
  if (!grey) {
    uint8_t* out = nullptr;
    const int32_t st = vg_convert_24_to_8(rgb, int32_t(w), int32_t(ht), h->reds, h->greens, h->blues, 256, &out, 2);
    C_subcore_free(rgb);
    rgb = nullptr;
    if (st != 0 || !out) return -1;
    pix = out;
  }
  img = static_cast<Image*>(C_subcore_malloc(sizeof(Image)));
  if (!img) {
    C_subcore_free(pix);
    return -1;
  }
  *img = Image{int32_t(w), int32_t(ht), pix};
  h->file_ptr = img;
  return 0;
}

int32_t get_jpeg_scanline_size(RASTER_HEADER* h) {
  auto* img = static_cast<Image*>(h->file_ptr);
  return img ? img->row_bytes : h->width;
}

int32_t read_jpeg_scanline(RASTER_HEADER* h, uint8_t* row, int32_t r) {
  auto* img = static_cast<Image*>(h->file_ptr);
  if (!img || r < 0 || r >= img->rows) return -1;
  std::memcpy(row, img->pix + int64_t(r) * img->row_bytes, size_t(img->row_bytes));
  return 0;
}

int32_t close_jpeg_file(RASTER_HEADER* h) {
  auto* img = static_cast<Image*>(h->file_ptr);
  if (img) {
    C_subcore_free(img->pix);
    C_subcore_free(img);
  }
  h->file_ptr = nullptr;
  return 0;
}

}  // extern "C"
