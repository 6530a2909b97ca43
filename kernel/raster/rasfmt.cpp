// Raster file readers of our own: CALS (Group 4), BMP, XWD, Sun raster and
// PCX. Each test reads the signature; each open reads the whole file, checks
// its header and (with what_to_do 1) decodes the image into memory, from
// which rows are delivered top first.
//
// Invariants (no header is trusted):
//   1. Sizes are computed in 64 bits, products of header values through
//      image_fits (checked); a width or height of 0 (a BMP height
//      below 1), a depth the format does not allow, or an image over
//      RAS_MAX_IMAGE_BYTES is refused (-1) before anything is allocated.
//   2. Every run, row and palette read is bounded by the file's bytes and
//      by the image buffer; a short file is refused (-1).
#include "ckarith.h"
#include "raster.h"
#include "raster_int.h"
#include "subcore.h"
#include "rasterkit/rasterkit.h"
#include "win/machinefault.h"
#include "win/paths.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The decoded image of an open file (RASTER_HEADER.file_ptr).
struct Image {
  // Bytes per stored row; pix holds rows times row_bytes bytes with the top row first, so row r
  // starts at r * row_bytes.
  int32_t row_bytes;
  int32_t rows;
  uint8_t* pix;
};

// The whole file; null when it cannot be read or is too large.
struct FileBytes {
  // Owned by this object and freed by its destructor, so an open method may return at any point;
  // whatever must outlive the open has to be copied out first.
  uint8_t* p = nullptr;
  int64_t n = 0;
  ~FileBytes() { C_subcore_free(p); }
  bool load(const char* name) {
    char host[1024];
    if (!name || vgw_host_path(name, host, sizeof host) != 0) return false;
    FILE* f = raster_open_host(host);
    if (!f) return false;
    // The size comes from seeking to the end, so the file must be seekable. The limit is tested
    // before the allocation, and the narrowing cast there depends on it.
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size <= RAS_MAX_IMAGE_BYTES && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
      n = size;
      // An empty file still asks for one byte, so a null pointer here means that memory ran out
      // and not that the file had no content.
      p = static_cast<uint8_t*>(C_subcore_malloc(int32_t(std::max<long>(size, 1))));
      if (!p) raster_note_no_memory("a raster image's file");
      ok = p && std::fread(p, 1, size_t(size), f) == size_t(size);
    }
    std::fclose(f);
    return ok;
  }
  // The range may end exactly at the end of the file: with n = 100, four bytes at 96 pass and four
  // at 97 do not. The sum is formed in 64 bits, so callers can pass lengths built from 32-bit
  // header fields.
  bool has(int64_t at, int64_t len) const { return at >= 0 && len >= 0 && at + len <= n; }
  // Least significant byte first: 42 4D reads as 0x4D42. Outside the file the result is 0, which
  // looks like a stored 0, so callers test has() first where the difference matters.
  uint32_t le16(int64_t at) const { return has(at, 2) ? p[at] | (uint32_t(p[at + 1]) << 8) : 0; }
  uint32_t le32(int64_t at) const { return has(at, 4) ? le16(at) | (le16(at + 2) << 16) : 0; }
  uint32_t be32(int64_t at) const {
    return has(at, 4) ? (uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) | (uint32_t(p[at + 2]) << 8) | p[at + 3]
                      : 0;
  }
};

// Fails when the file holds fewer than n bytes, so a signature test rejects a file shorter than
// the header part it looks at.
bool read_head(const char* name, uint8_t* buf, size_t n) {
  char host[1024];
  if (!name || vgw_host_path(name, host, sizeof host) != 0) return false;
  FILE* f = raster_open_host(host);
  if (!f) return false;
  const bool ok = std::fread(buf, 1, n, f) == n;
  std::fclose(f);
  return ok;
}

// true when a x b bytes (sizes from a header, each up to 2^32) stay within
// RAS_MAX_IMAGE_BYTES; the product is formed without overflow.
bool image_fits(int64_t a, int64_t b) {
  int64_t n = 0;
  return vgk_mul_ok(a, b, &n) && n <= RAS_MAX_IMAGE_BYTES;
}

// A new image of rows x row_bytes, cleared; null when too large or no memory.
Image* new_image(int64_t row_bytes, int64_t rows) {
  // The limit is tested before the product is narrowed to 32 bits for the allocation; moving this
  // test below the allocations would let a cut-off size through.
  if (row_bytes < 1 || rows < 1 || !image_fits(row_bytes, rows)) return nullptr;
  auto* img = static_cast<Image*>(C_subcore_malloc(sizeof(Image)));
  auto* pix = static_cast<uint8_t*>(C_subcore_malloc(int32_t(row_bytes * rows)));
  // Either allocation may have failed alone, so both pointers are released.
  if (!img || !pix) {
    C_subcore_free(img);
    C_subcore_free(pix);
    return nullptr;
  }
  // Pixels that a decoder does not reach stay 0.
  std::memset(pix, 0, size_t(row_bytes * rows));
  *img = Image{int32_t(row_bytes), int32_t(rows), pix};
  return img;
}

void free_image(Image* img) {
  if (!img) return;
  C_subcore_free(img->pix);
  C_subcore_free(img);
}

// Called before an open method returns anything, so the header is defined even on failure:
// file_ptr is null and the texts name the format. Values that differ per file are overwritten
// later.
void common_header(RASTER_HEADER* h, const char* filename, const char* type, const char* comp, const char* photo) {
  std::memset(h, 0, sizeof *h);
  std::snprintf(h->type, sizeof h->type, "%s", type);
  std::snprintf(h->filename, sizeof h->filename, "%s", filename);
  std::snprintf(h->compression, sizeof h->compression, "%s", comp);
  std::snprintf(h->photometrics, sizeof h->photometrics, "%s", photo);
  std::snprintf(h->orientation, sizeof h->orientation, "Top Left");
  h->number_of_planes = 1;
  h->iphoto = 0;
  // The default palette is a grey ramp, entry i having all three colours equal to i. Images
  // without a colour map of their own use it as it stands, and palette entries a file leaves out
  // keep it.
  for (int32_t i = 0; i < 256; ++i) h->reds[i] = h->greens[i] = h->blues[i] = uint8_t(i);
}

// Pixel k (most significant bits first) of a packed row of `bits` per pixel.
inline uint8_t packed(const uint8_t* row, int64_t k, int bits) {
  // The depth must divide 8 evenly. With 2 bits there are 4 pixels per byte, so k = 5 lies in byte
  // 1 at shift 8 - 2 * 2 = 4; a byte 0xE4 holds the pixels 3, 2, 1, 0 in that order.
  const int per = 8 / bits;
  const int shift = 8 - bits * (int(k % per) + 1);
  return uint8_t((row[k / per] >> shift) & ((1 << bits) - 1));
}

// After an open with what_to_do 0 there is no image, so the size comes from the header. The open
// methods store the same number in both places, and a change to one must be made to the other.
int32_t image_scanline(RASTER_HEADER* h) {
  auto* img = static_cast<Image*>(h->file_ptr);
  return img ? img->row_bytes : h->bytes_per_line;
}

// The caller's buffer must hold the number of bytes that image_scanline returns. A row outside 0
// to rows - 1, or a header without a decoded image, gives -1 and leaves the buffer untouched.
int32_t image_row(RASTER_HEADER* h, uint8_t* row, int32_t r) {
  auto* img = static_cast<Image*>(h->file_ptr);
  if (!img || r < 0 || r >= img->rows) return -1;
  std::memcpy(row, img->pix + int64_t(r) * img->row_bytes, size_t(img->row_bytes));
  return 0;
}

int32_t image_close(RASTER_HEADER* h) {
  free_image(static_cast<Image*>(h->file_ptr));
  // Clearing the pointer makes a second close harmless and turns later row reads into -1.
  h->file_ptr = nullptr;
  return 0;
}

// Hands a decoded image to the header, or frees it when decoding failed.
int32_t keep_image(RASTER_HEADER* h, Image* img, bool ok = true) {
  // Takes over img in both cases: the caller must not free it afterwards. On failure file_ptr
  // keeps the null set by common_header.
  if (!ok) {
    free_image(img);
    return -1;
  }
  h->file_ptr = img;
  return 0;
}

// Record `at` of a CALS header (128 bytes) as a NUL-terminated text.
void cals_record(const FileBytes& f, int64_t at, char* out) {
  // out needs 129 bytes, and the record must lie wholly inside the file, which the caller has to
  // establish because nothing is checked here.
  std::memcpy(out, f.p + at, 128);
  out[128] = 0;
}

}  // namespace

FILE* raster_open_host(const char* host) {
  // Cleared first so that the value saved after a failure belongs to this fopen.
  errno = 0;
  FILE* f = std::fopen(host, "rb");
  if (!f) {
    // Saved before the calls below, which may change errno, and put back at the end so that the
    // caller still sees why the open failed.
    const int e = errno;
    char what[1100];
    std::snprintf(what, sizeof what, "open the raster image %s", host);
    (void)vgw_note_errno_fault(e, what);
    errno = e;
  }
  return f;
}

bool raster_read_row(RASTER_METHOD_PACKET* mp, RASTER_HEADER* h, uint8_t* row, int32_t r, size_t size) {
  // Sampled before the read, so that a memory fault noted earlier is not blamed on this row.
  const bool memory_before = vgw_machine_fault(nullptr, 0) == VGW_MACHINE_MEMORY;
  if (mp->read_scanline(h, row, r) == 0) return true;
  // A row that cannot be read is delivered as zeros. The result is false only when a memory fault
  // appeared during this very read; other failures return true, and the caller goes on with the
  // blank row.
  std::memset(row, 0, size);
  return memory_before || vgw_machine_fault(nullptr, 0) != VGW_MACHINE_MEMORY;
}

void raster_note_no_memory(const char* what) {
  char words[160];
  std::snprintf(words, sizeof words, "no memory for %s", what);
  vgw_note_machine_fault(VGW_MACHINE_MEMORY, words);
}

// The scanline-size, row and close methods of a format whose open method
// decodes the whole image into memory.
#define IMAGE_ACCESSORS(fmt)                                                                               \
  int32_t get_##fmt##_scanline_size(RASTER_HEADER* h) { return image_scanline(h); }                      \
  int32_t read_##fmt##_scanline(RASTER_HEADER* h, uint8_t* row, int32_t r) { return image_row(h, row, r); } \
  int32_t close_##fmt##_file(RASTER_HEADER* h) { return image_close(h); }

extern "C" {

// ---- CALS ---------------------------------------------------------------------------

void decompress_ccitt(int32_t kind, int32_t pixels, int32_t in_len, const uint8_t* in, int32_t out_size,
                      uint8_t* out, int32_t* out_len, int32_t* status) {
  *out_len = 0;
  *status = 0;
  // Returning here leaves status 0, which the caller takes as failure; success is the value 0x9F00
  // set at the end.
  if (kind != 4 || pixels < 1 || in_len < 0 || out_size < 0) return;
  const RcbOwner owner(openRcb(0, pixels, in, in_len, out, out_size, out_len));
  RCB* rcb = owner.get();
  if (!rcb) return;
  // One bit per pixel, rounded up to whole bytes: 1728 pixels take 216 bytes and 1729 take 217.
  const int32_t row_bytes = (pixels + 7) / 8;
  bool ok = true;
  // Rows beyond the output are not wanted: decoding stops when it is full.
  while (*out_len + row_bytes <= out_size && rcb->rnlg34in->bitpos < int64_t(in_len) * 8) {
    // A zero result ends the decoding. With error -1 the rows written so far count as a good
    // image; with another value status stays 0 and the caller discards it.
    if (rio_readSline_g4(rcb) == 0) {
      ok = rcb->error == -1;
      break;
    }
    std::memset(out + *out_len, 0, size_t(row_bytes));
    // The line must be written out before rotateSline moves on, because Group 4 codes each row
    // against the row above it.
    WriteBitmapString(out + *out_len, rcb->this_sline, 1);
    *out_len += row_bytes;
    rotateSline(rcb);
  }
  if (ok) *status = 0x9F00;
}

int32_t ras_load_cals_methods(const char* filename, RASTER_METHOD_PACKET* packet) {
  uint8_t head[8];
  // The packet is filled in after the signature has matched, so a caller trying several formats in
  // turn keeps its packet unchanged on -1.
  if (!read_head(filename, head, 8) || std::memcmp(head, "srcdocid", 8) != 0) return -1;
  *packet = RASTER_METHOD_PACKET{open_cals_file, get_cals_scanline_size, read_cals_scanline, close_cals_file};
  return 0;
}

int32_t open_cals_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* h) {
  common_header(h, filename, "CALS", "G4", "Bi-Level");
  FileBytes f;
  // The header takes 2048 bytes, 16 records of 128, and the coded data follow it. This size test
  // is what allows cals_record to copy the records at 768, 1024 and 1152 unchecked.
  if (!f.load(filename) || f.n < 2048 || std::memcmp(f.p, "srcdocid", 8) != 0) return -1;
  char rec[129], word[64];
  int32_t rtype = 0, pels = 0, lines = 0, density = 0;
  cals_record(f, 768, rec);
  // Raster type 1 is the one decoded here. Another type, or a record that does not parse, gives -2
  // and not the -1 of the other refusals.
  if (std::sscanf(rec, "%63s %d", word, &rtype) != 2 || rtype != 1) return -2;
  cals_record(f, 1024, rec);
  // The first word is a label and is skipped; the two counts are decimal, so "001728,002200" gives
  // 1728 pixels by 2200 lines.
  if (std::sscanf(rec, "%63s %d,%d", word, &pels, &lines) != 3) return -1;
  cals_record(f, 1152, rec);
  // The density is optional: a record that does not parse gives a resolution of 0 and the image is
  // still opened.
  if (std::sscanf(rec, "%63s %d", word, &density) != 2) density = 0;
  if (pels < 1 || lines < 1) return -1;
  const int64_t row_bytes = (int64_t(pels) + 7) / 8;
  if (!image_fits(row_bytes, lines)) return -1;
  h->width = h->real_width = pels;
  h->height = lines;
  h->bytes_per_line = int32_t(row_bytes);
  h->depth = 1;
  h->number_of_colors = 2;
  h->xres = h->yres = float(density);
  // With what_to_do 0 the caller gets the header alone, and file_ptr stays null.
  if (what_to_do == 0) return 0;
  Image* img = new_image(row_bytes, lines);
  if (!img) return -1;
  int32_t out_len = 0, status = 0;
  // The narrowing casts depend on the checks above: the file size was limited by load and the
  // image size by image_fits.
  decompress_ccitt(4, pels, int32_t(f.n - 2048), f.p + 2048, int32_t(row_bytes * lines), img->pix, &out_len,
                   &status);
  return keep_image(h, img, status == 0x9F00);
}

// Token pasting forms the names get_cals_scanline_size, read_cals_scanline and close_cals_file,
// which ras_load_cals_methods stores in the packet; a format's name must match in both.
IMAGE_ACCESSORS(cals)

// ---- BMP ------------------------------------------------------------------------------

int32_t ras_load_bmp_methods(const char* filename, RASTER_METHOD_PACKET* packet) {
  uint8_t head[2];
  // 19778 is 0x4D42, the letters BM read least significant byte first.
  if (!read_head(filename, head, 2) || (head[0] | (head[1] << 8)) != 19778) return -1;
  *packet = RASTER_METHOD_PACKET{open_bmp_file, get_bmp_scanline_size, read_bmp_scanline, close_bmp_file};
  return 0;
}

int32_t open_bmp_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* h) {
  common_header(h, filename, "BMP", "None", "Palette");
  FileBytes f;
  // 18 bytes cover the 14-byte file header and the length field of the information header, which
  // decides how much more must be present.
  if (!f.load(filename) || !f.has(0, 18)) return -1;
  const int64_t fsize = f.le32(2), offset = f.le32(10), isize = f.le32(14);
  if (isize != 12 && isize != 40) return -1;
  if (!f.has(14, isize)) return -1;
  int64_t w, ht;
  uint32_t bpp, comp = 0, xppm = 0, yppm = 0, used = 0;
  if (isize == 12) {
    w = f.le16(18);
    // The height is read as signed in both header forms, so a negative one, which marks a bitmap
    // stored top row first, is caught by the test for values below 1.
    ht = int16_t(f.le16(20));
    bpp = f.le16(24);
  } else {
    w = int32_t(f.le32(18));
    ht = int32_t(f.le32(22));
    bpp = f.le16(28);
    comp = f.le32(30);
    xppm = f.le32(38);
    yppm = f.le32(42);
    used = f.le32(46);
  }
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return -1;
  if (w < 1 || ht < 1) return -1;
  // The declared file size may be smaller than the real one but not larger, and the pixels must
  // start behind the headers and before the declared end. The divisions and differences below need
  // this.
  if (fsize > f.n || offset >= fsize || offset < 14 + isize) return -1;
  // Palette.
  const int64_t entry = isize == 40 ? 4 : 3;
  // A count of 0 means a full palette, for example 16 colours at 4 bits. The limit of 256 on the
  // next line keeps the index inside the colour tables.
  const int64_t colours = used != 0 ? used : (int64_t(1) << bpp);
  if (colours > 256 || !f.has(14 + isize, colours * entry)) return -1;
  h->number_of_colors = int32_t(colours);
  for (int64_t i = 0; i < colours; ++i) {
    const uint8_t* e = f.p + 14 + isize + i * entry;
    h->blues[i] = e[0];
    h->greens[i] = e[1];
    h->reds[i] = e[2];
  }
  // Resolution: pixels per metre over 39.36, truncated.
  int32_t xr = int32_t(double(xppm) * 0.02540650406504065), yr = int32_t(double(yppm) * 0.02540650406504065);
  // A file that states no resolution gives 0 and becomes 72. A stated 2835 pixels per metre gives
  // 72.03, truncated to 72.
  if (xr < 1) xr = 72;
  if (yr < 1) yr = 72;
  if (xr < 21 || xr > 1199 || yr < 21 || yr > 1199) xr = 100;
  h->xres = float(xr);
  h->yres = float(yr);
  // Row width: an uncompressed bitmap's width includes the row padding.
  const int per = 8 / int(bpp);
  // Rows are padded to 32 bits: 10 pixels of 4 bits are 40 bits, which take two words, so the
  // stride is 8 bytes.
  int64_t width = w, stride = (w * bpp + 31) / 32 * 4;
  if (isize == 40 && comp == 0) {
    // The row width is worked out from the size of the data. For 10 pixels of 4 bits in 3 rows, 24
    // bytes are stored, and 24 * 2 / 3 gives a width of 16 with a stride of 8; the declared 10 is
    // kept in real_width.
    width = (fsize - offset) * per / ht;
    stride = width / per;
    if (width < 1) return -1;
  }
  // Both products are needed: the image in memory takes one byte per pixel, while the stored rows
  // may be longer, as with a single 1-bit pixel padded to 4 bytes.
  if (!image_fits(width, ht) || !image_fits(stride, ht)) return -1;
  std::snprintf(h->compression, sizeof h->compression, "%s", comp != 0 ? "RLE" : "None");
  h->width = int32_t(width);
  h->real_width = int32_t(w);
  h->height = int32_t(ht);
  h->bytes_per_line = int32_t(width);
  h->depth = 8;
  if (what_to_do == 0) return 0;

  // The packed rows as stored (bottom row first).
  const int64_t packed_bytes = stride * ht;
  if (comp != 0) {
    // Run-length codes: the decoded pixels fill the rows one after the other
    // at the declared width (no row padding), bottom row first. Decoding
    // stops when the image is full or the uncompressed size has been read.
    const int64_t pixels = width * ht, image_bytes = (pixels + per - 1) / per;
    auto* decoded = static_cast<uint8_t*>(C_subcore_malloc(int32_t(std::max<int64_t>(image_bytes, 1))));
    if (!decoded) return -1;
    std::memset(decoded, 0, size_t(image_bytes));
    int64_t in = offset, out = 0;
    const int64_t end = std::min<int64_t>(fsize, offset + packed_bytes);
    while (out < image_bytes && in + 1 < end) {
      const int32_t n = f.p[in], v = f.p[in + 1];
      in += 2;
      if (n > 0) {
        // n counts pixels while the buffer holds packed bytes: at 4 bits a count of 8 writes v
        // four times. The minimum stops a run at the end of the image.
        const int64_t c = std::min<int64_t>(n / per, image_bytes - out);
        std::memset(decoded + out, v, size_t(c));
        out += c;
      } else if (v > 2) {
        // v literal pixels follow. They are padded to an even number of bytes, so 5 bytes are
        // copied but the input moves on by 6; the copy is limited by both the image and the input.
        const int64_t c = v / per;
        const int64_t take = std::min({c, image_bytes - out, end - in});
        std::memcpy(decoded + out, f.p + in, size_t(std::max<int64_t>(take, 0)));
        out += std::max<int64_t>(take, 0);
        in += c + (c & 1);
      }
    }
    Image* img = new_image(width, ht);
    if (!img) {
      // The packed buffer does not belong to an Image yet, so it has to be released separately
      // here.
      C_subcore_free(decoded);
      return -1;
    }
    // Turns the rows over while unpacking to one byte per pixel. With width 10 and height 3, pixel
    // 2 belongs to the bottom row and goes to (3 - 1 - 0) * 10 + 2 = 22.
    for (int64_t i = 0; i < pixels; ++i) img->pix[(ht - 1 - i / width) * width + i % width] = packed(decoded, i, int(bpp));
    C_subcore_free(decoded);
    return keep_image(h, img);
  }
  if (!f.has(offset, packed_bytes)) return -1;
  const uint8_t* src = f.p + offset;
  Image* img = new_image(width, ht);
  if (!img) return -1;
  for (int64_t r = 0; r < ht; ++r) {
    // The last stored row is the top of the picture, so row 0 of the image is read from stored row
    // ht - 1.
    const uint8_t* s = src + (ht - 1 - r) * stride;
    uint8_t* d = img->pix + r * width;
    // The second condition matters when the data do not divide evenly: 26 bytes in 3 rows of 4-bit
    // pixels give width 17 but stride 8, and pixel 16 would come from the next stored row. It
    // stays 0.
    for (int64_t k = 0; k < width && k / per < stride; ++k) d[k] = packed(s, k, int(bpp));
  }
  return keep_image(h, img);
}

IMAGE_ACCESSORS(bmp)

// ---- XWD ------------------------------------------------------------------------------

int32_t ras_load_xwd_methods(const char* filename, RASTER_METHOD_PACKET* packet) {
  uint8_t head[8];
  if (!read_head(filename, head, 8)) return -1;
  const int64_t size = (int64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
  const int32_t version = int32_t((uint32_t(head[4]) << 24) | (head[5] << 16) | (head[6] << 8) | head[7]);
  // There is no signature to compare, so the test accepts a plausible header length, 100 to 228
  // bytes, with a small version number. The open method is stricter and wants version 1 to 9.
  if (size - 100 < 0 || size - 100 > 128 || version < -9 || version > 9) return -1;
  *packet = RASTER_METHOD_PACKET{open_xwd_file, get_xwd_scanline_size, read_xwd_scanline, close_xwd_file};
  return 0;
}

int32_t open_xwd_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* h) {
  common_header(h, filename, "X11 Image", "None", "Palette");
  FileBytes f;
  if (!f.load(filename) || !f.has(0, 100)) return -1;
  const int64_t hsize = f.be32(0), version = f.be32(4), depth = f.be32(12), height = f.be32(20);
  const int64_t bpl = f.be32(48), ncolors = f.be32(76);
  if (hsize < 100 || hsize > 228 || version < 1 || version > 9) return -1;
  if (depth < 1 || depth > 8 || height < 1 || bpl < 1 || ncolors > 256) return -1;
  // The width covers the whole stored row with its padding: 8 bytes per line at depth 1 make 64
  // pixels.
  const int64_t width = bpl * 8 / depth;
  if (width < 1 || !image_fits(bpl, height)) return -1;
  // The colour map of 12-byte entries follows the header, whose length varies, and the pixels
  // follow the map.
  const int64_t cmap = hsize, data = cmap + 12 * ncolors;
  if (!f.has(cmap, 12 * ncolors) || !f.has(data, bpl * height)) return -1;
  for (int64_t i = 0; i < ncolors; ++i) {
    const int64_t e = cmap + 12 * i;
    const uint32_t pixel = f.be32(e);
    // The entry names its own palette index; one above 255 would be written outside the colour
    // tables, so it is skipped.
    if (pixel > 255) continue;
    // Colours are 16-bit values with the high byte first, and that byte alone is kept: 0xFFFF
    // becomes 255.
    h->reds[pixel] = f.p[e + 4];
    h->greens[pixel] = f.p[e + 6];
    h->blues[pixel] = f.p[e + 8];
  }
  h->number_of_colors = ncolors > 0 ? int32_t(ncolors) : 1 << depth;
  h->xres = h->yres = 72;
  h->width = h->real_width = int32_t(width);
  h->height = int32_t(height);
  h->bytes_per_line = int32_t(bpl);
  h->depth = int32_t(depth);
  if (what_to_do == 0) return 0;
  Image* img = new_image(bpl, height);
  if (!img) return -1;
  // The rows are already stored top first and are kept packed at their own depth, unlike the other
  // formats here that unpack to 8 bits.
  std::memcpy(img->pix, f.p + data, size_t(bpl * height));
  return keep_image(h, img);
}

IMAGE_ACCESSORS(xwd)

// ---- Sun raster ---------------------------------------------------------------------------

int32_t ras_load_pixrect_methods(const char* filename, RASTER_METHOD_PACKET* packet) {
  uint8_t head[4];
  if (!read_head(filename, head, 4)) return -1;
  const uint32_t be = (uint32_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
  // The second value is the first with its bytes reversed, so files written in either byte order
  // are accepted.
  if (be != 0x59A66A95u && be != 0x956AA659u) return -1;
  *packet =
      RASTER_METHOD_PACKET{open_pixrect_file, get_pixrect_scanline_size, read_pixrect_scanline, close_pixrect_file};
  return 0;
}

// Reverses the four bytes of a value.
uint32_t flipl(uint32_t v) { return __builtin_bswap32(v); }

int32_t open_pixrect_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* h) {
  common_header(h, filename, "SUN Raster", "None", "Palette");
  FileBytes f;
  if (!f.load(filename) || !f.has(0, 32)) return -1;
  // Decides how every header word is read: any first word other than this one selects the reversed
  // order.
  const bool big = f.be32(0) == 0x59A66A95u;
  auto word = [&](int k) { return big ? f.be32(4 * k) : flipl(f.be32(4 * k)); };
  const int64_t width = word(1), height = word(2), depth = word(3), type = word(5), maptype = word(6);
  const int64_t maplen = word(7);
  if ((depth != 1 && depth != 8) || type > 3 || maptype > 2 || width < 1 || height < 1) return -1;
  if (!image_fits(width, height) || !f.has(32, maplen)) return -1;
  if (type == 2) std::snprintf(h->compression, sizeof h->compression, "RLE");
  if (maptype == 1 && maplen > 0) {
    // The map holds all reds, then all greens, then all blues. A length of 768 gives 256 of each;
    // a longer map is cut to 256 entries, but the offsets still use the full third.
    const int64_t third = maplen / 3, n = std::min<int64_t>(third, 256);
    for (int64_t i = 0; i < n; ++i) {
      h->reds[i] = f.p[32 + i];
      h->greens[i] = f.p[32 + third + i];
      h->blues[i] = f.p[32 + 2 * third + i];
    }
    h->number_of_colors = int32_t(n);
  } else if (depth == 1) {
    std::snprintf(h->photometrics, sizeof h->photometrics, "Monochrome");
    h->reds[0] = h->greens[0] = h->blues[0] = 0;
    h->reds[1] = h->greens[1] = h->blues[1] = 255;
    h->number_of_colors = 2;
  } else {
    std::snprintf(h->photometrics, sizeof h->photometrics, "Gray Scale");
    // The grey ramp from common_header serves as the palette.
    h->number_of_colors = 256;
  }
  h->xres = h->yres = 72;
  h->width = h->real_width = int32_t(width);
  h->height = int32_t(height);
  h->bytes_per_line = int32_t(width);
  h->depth = 8;
  if (what_to_do == 0) return 0;
  // Stored rows are padded to 16 bits: 20 pixels of depth 1 take 4 bytes, and 5 pixels of depth 8
  // take 6.
  const int64_t row_bytes = (depth * width + 15) / 16 * 2;
  Image* img = new_image(width, height);
  auto* line = static_cast<uint8_t*>(C_subcore_malloc(int32_t(row_bytes)));
  if (!img || !line) {
    free_image(img);
    C_subcore_free(line);
    return -1;
  }
  int64_t in = 32 + maplen;
  bool ok = true;
  for (int64_t r = 0; r < height && ok; ++r) {
    std::memset(line, 0, size_t(row_bytes));
    if (type == 2) {  // rle_read: 0x80 n v gives n + 1 copies of v; 0x80 0 one 0x80
      int64_t o = 0;
      while (o < row_bytes && in < f.n) {
        const uint8_t b = f.p[in++];
        if (b != 0x80) {
          line[o++] = b;
        } else if (in < f.n && f.p[in] == 0) {
          ++in;
          line[o++] = 0x80;
        } else if (in + 1 < f.n) {
          // The stored count is one less than the run: 80 03 07 writes 07 four times. The minimum
          // keeps the run inside the line buffer.
          const int64_t c = std::min<int64_t>(f.p[in] + 1, row_bytes - o);
          std::memset(line + o, f.p[in + 1], size_t(c));
          o += c;
          in += 2;
        } else {
          in = f.n;
        }
      }
    } else {
      const int64_t take = std::min(row_bytes, f.n - in);
      // The last row alone may be short, for files that leave out its final padding; its missing
      // bytes stay 0. A row cut off earlier makes the whole image fail.
      if (take < row_bytes && r != height - 1) ok = false;
      if (take > 0) std::memcpy(line, f.p + in, size_t(take));
      in += row_bytes;
    }
    uint8_t* d = img->pix + r * width;
    if (depth == 1) {
      // A set bit is black in this format, while the default palette has black at 0 and white at
      // 1, so the bit is turned over.
      for (int64_t k = 0; k < width; ++k) d[k] = packed(line, k, 1) ? 0 : 1;  // SunRas1to8
    } else {
      std::memcpy(d, line, size_t(width));
    }
  }
  C_subcore_free(line);
  return keep_image(h, img, ok);
}

IMAGE_ACCESSORS(pixrect)

// ---- PCX --------------------------------------------------------------------------------

int32_t ras_load_pcx_methods(const char* filename, RASTER_METHOD_PACKET* packet) {
  uint8_t head[128];
  if (!read_head(filename, head, 128) || head[0] != 10 || head[3] == 1) return -1;
  *packet = RASTER_METHOD_PACKET{open_pcx_file, get_pcx_scanline_size, read_pcx_scanline, close_pcx_file};
  return 0;
}

int32_t open_pcx_file(const char* filename, uint8_t what_to_do, RASTER_HEADER* h) {
  FileBytes f;
  // The compression text depends on header byte 2, which cannot be read until the file is loaded;
  // the failure path therefore fills in the header by itself.
  if (!f.load(filename) || !f.has(0, 128) || f.p[0] != 10) {
    common_header(h, filename, "PCX", "RLL", "Palette");
    return -1;
  }
  // Header byte 2, the encoding: 1 run-length coded rows, 0 rows as stored.
  const bool runs = f.p[2] != 0;
  common_header(h, filename, "PCX", runs ? "RLL" : "None", "Palette");
  const int32_t bits = f.p[3], planes = f.p[65];
  // Bytes 8 and 10 hold the last column and row, not counts, so 639 gives a width of 640.
  const int64_t width = int64_t(f.le16(8)) + 1, height = int64_t(f.le16(10)) + 1, bpl = f.le16(66);
  // Bits times planes may not exceed 8 because the planes of a pixel are merged into one byte.
  if (bits == 1 || bits < 1 || planes < 1 || bits * planes > 8 || (bits != 2 && bits != 4 && bits != 8)) return -1;
  // One plane's row must hold the full width, since the unpacking below reads width pixels from
  // it: 80 bytes at 2 bits are enough for 320 pixels.
  if (bpl < 1 || bpl * 8 / bits < width || !image_fits(width, height)) return -1;
  h->number_of_colors = 16;
  for (int i = 0; i < 16; ++i) {
    h->reds[i] = f.p[16 + 3 * i];
    h->greens[i] = f.p[17 + 3 * i];
    h->blues[i] = f.p[18 + 3 * i];
  }
  // A 256-colour palette sits in the last 768 bytes, announced by a byte 12 just before it. The
  // size test keeps it from overlapping the header; without the marker the 16 colours above
  // remain.
  if (bits == 8 && f.n >= 128 + 769 && f.p[f.n - 769] == 12) {
    const uint8_t* pal = f.p + f.n - 768;
    for (int i = 0; i < 256; ++i) {
      h->reds[i] = pal[3 * i];
      h->greens[i] = pal[3 * i + 1];
      h->blues[i] = pal[3 * i + 2];
    }
    h->number_of_colors = 256;
  }
  h->xres = h->yres = 72;
  h->width = h->real_width = int32_t(width);
  h->height = int32_t(height);
  h->bytes_per_line = int32_t(width);
  h->depth = 8;
  if (what_to_do == 0) return 0;
  // A decoded line holds the rows of all planes one after the other, bpl bytes each.
  const int64_t line_bytes = planes * bpl;
  Image* img = new_image(width, height);
  auto* line = static_cast<uint8_t*>(C_subcore_malloc(int32_t(line_bytes)));
  if (!img || !line) {
    free_image(img);
    C_subcore_free(line);
    return -1;
  }
  int64_t in = 128;
  for (int64_t r = 0; r < height; ++r) {
    // ExpandScanLine: a byte with both top bits set counts the next byte.
    int64_t o = 0;
    std::memset(line, 0, size_t(line_bytes));
    while (o < line_bytes && in < f.n) {
      const uint8_t b = f.p[in++];
      // The low six bits are the count: C5 07 writes 07 five times. A single pixel byte of C0 or
      // more has to be coded as a run, such as C1 C8.
      if (runs && (b & 0xC0) == 0xC0) {
        if (in >= f.n) break;
        const int64_t c = std::min<int64_t>(b & 0x3F, line_bytes - o);
        std::memset(line + o, f.p[in++], size_t(c));
        o += c;
      } else {
        line[o++] = b;
      }
    }
    uint8_t* d = img->pix + r * width;
    if (bits == 8 && planes == 1) {
      std::memcpy(d, line, size_t(width));
    } else {
      for (int64_t k = 0; k < width; ++k) {
        uint8_t v = 0;
        // Plane p supplies the bits from p * bits upwards: with 2 bits and 2 planes, 1 from plane
        // 0 and 2 from plane 1 give 1 + 2 * 4 = 9.
        for (int32_t p = 0; p < planes; ++p) v = uint8_t(v | (packed(line + p * bpl, k, bits) << (p * bits)));
        d[k] = v;
      }
    }
  }
  C_subcore_free(line);
  return keep_image(h, img);
}

IMAGE_ACCESSORS(pcx)

}  // extern "C"
