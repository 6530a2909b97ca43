// Picture import and export for programs working on models: VG_add_image
// places a raster file as a picture element (the raster file readers, then
// the raster kit and the PCX reader, then a scanner file turned into a TIFF),
// VG_get_image writes a picture out as a TIFF file (frs_export_raster,
// libtiff, loaded on first use: tifflib.h).
//
// Module state of mkraster (one picture at a time): the file, the location,
// the result (model number and element pointer) and its status.
//
// Invariants:
//   1. The temporary image is created new in the journal directory under
//      the first free of "v4xxtemp.tif", "v4xxtemp1.tif" ... "v4xxtemp999.tif"
//      (an existing entry, another process's temporary image perhaps, is
//      never removed or written; a link is never followed) and deleted on
//      every path.
//   2. Every picture keeps its nrows rows: a row the reader cannot deliver
//      is white.
//   3. The request array is read only inside its n + 1 words.
#include "raster.h"
#include "raster_int.h"
#include "placeholders.h"
#include "subcore.h"
#include "win/paths.h"
#include "tifflib.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct AddState {
  char file[1024];
  double x, y;
  ELMPTR result;
  int32_t raster_return;
} g_add;

constexpr int32_t kNoMemory = 10;

void journal_dir(char* out, size_t n) {
  char buf[512] = {};
  int32_t err = 0;
  if (VG_buenv("JOURNAL", buf, sizeof buf, &err) == 0 && buf[0]) std::snprintf(out, n, "%s/", buf);
  else std::snprintf(out, n, "./");
}

constexpr int32_t kTempNames = 1000;
constexpr size_t kTempPath = 600;  // bytes of a temporary image's path

// Creates the temporary image new under the first free of its names in the
// journal directory (a name another process takes meanwhile is passed
// over): the open file with its path in `path`; null and "" when none can
// be made.
SFILE* create_temp_image(char* path) {
  char dir[560];
  journal_dir(dir, sizeof dir);
  for (int32_t n = 0; n < kTempNames; ++n) {
    if (n == 0) std::snprintf(path, kTempPath, "%sv4xxtemp.tif", dir);
    else std::snprintf(path, kTempPath, "%sv4xxtemp%d.tif", dir, int(n));
    errno = 0;
    if (SFILE* f = SYS_file_open(path, "wbx", 0)) return f;  // created new, never through a link
    if (errno != EEXIST) break;
  }
  path[0] = 0;
  return nullptr;
}

// A temporary image this process made, deleted when its owner goes (an
// exception's unwinding too) unless kept; its path is then "".
class TempImage {
 public:
  explicit TempImage(char* path) : path_(path) {}
  TempImage(const TempImage&) = delete;
  TempImage& operator=(const TempImage&) = delete;
  ~TempImage() {
    if (path_ == nullptr || path_[0] == 0) return;
    try {
      (void)SYS_file_delete(path_, 0);
    } catch (...) {  // the fault being unwound is the one to report
    }
    path_[0] = 0;
  }
  void keep() { path_ = nullptr; }

 private:
  char* path_;
};

// The scanner file `org` written as a TIFF into the file that
// `open_out(path)` creates: 0, or 1 when `org` is no scanner file or cannot
// be read, or the output cannot be made or written (the output removed, and
// `path` then "").
template <class OpenOut>
int32_t scanner_to_tiff(const char* org, char* path, OpenOut open_out) {
  const SysFileOwner in(SYS_file_open(org, "rb", 0));
  if (!in) return 1;
  uint8_t head[128];
  if (SYS_file_read(in.get(), head, 128) != 128 ||
      (std::memcmp(head, "GTX ", 4) != 0 && std::memcmp(head, "NSC ", 4) != 0))
    return 1;
  SysFileOwner out(open_out(path));
  if (!out) return 1;
  // Made here, so removed on every way out but success, an exception's too.
  TempImage made(path);
  uint8_t tiff[128];
  raster_scanner_to_tiff(head, tiff);
  bool ok = SYS_file_write(out.get(), tiff, 128) == 128;
  static uint8_t piece[16384];
  for (int32_t n; ok && (n = SYS_file_read(in.get(), piece, sizeof piece)) > 0;)
    ok = SYS_file_write(out.get(), piece, n) == n;
  ok = SYS_file_close(out.release()) == 0 && ok;
  if (!ok) return 1;
  made.keep();
  return 0;
}

bool readable(const char* name) {
  SFILE* f = SYS_file_open(name, "rb", 0);
  if (!f) return false;
  (void)SYS_file_close(f);
  return true;
}

// The reader of `name` opened for full reading: 0, or the reader's status.
int32_t open_with(int32_t (*load)(const char*, RASTER_METHOD_PACKET*), const char* name,
                  RASTER_METHOD_PACKET* mp, RASTER_HEADER* h) {
  const int32_t st = load ? load(name, mp) : ras_calculate_type(name, mp);
  return st != 0 ? st : mp->open_file(name, 1, h);
}

// The raster-kit path: the kit stores the picture itself; place it.
int32_t kit_add(const char* name, bool* handled) {
  ELMPTR p{};
  int32_t pages = 0;
  const int32_t st = gtxadd(2, name, nullptr, 1, &pages, &p);
  *handled = st != 25;
  if (st != 0) return st;
  V4PICTURE pic{};
  if (int32_t g = VG_getpic(1, p.mno, p.hp, &pic); g != 0) return g;
  pic.x = g_add.x;
  pic.y = g_add.y;
  if (int32_t c = VG_cgpic(1, p.mno, p.hp, &pic, nullptr); c != 0) return c;
  g_add.result = p;
  return 0;
}

int32_t closest_to_255(const RASTER_HEADER& h) {
  int32_t best = 0, best_d = 1 << 30;
  for (int32_t i = 0; i < 255; ++i) {
    const int32_t d = std::abs(h.reds[i] - h.reds[255]) + std::abs(h.greens[i] - h.greens[255]) +
                      std::abs(h.blues[i] - h.blues[255]);
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

// The picture of an open reader, stored in the current model.
int32_t store_picture(RASTER_METHOD_PACKET* mp, RASTER_HEADER* h, int32_t iopt) {
  const bool bilevel = h->depth == 1;
  if (h->width < 1 || h->height < 1 || h->depth < 1 || h->depth > 8 || h->real_width < 1) return -1;
  const int64_t cols = bilevel ? (int64_t(h->width) + 7) / 8 * 8 : int64_t(h->real_width);
  const int64_t rl = bilevel ? cols / 8 : cols;
  const int64_t in_line = std::max<int64_t>(mp->scanline_size(h), (int64_t(h->width) * h->depth + 7) / 8);
  if (rl > PIC_STRIP_BYTES || in_line > RAS_MAX_IMAGE_BYTES || rl * h->height > RAS_MAX_IMAGE_BYTES) return kNoMemory;
  const uint8_t comp = uint8_t(bilevel ? lgtx.comptypem : lgtx.comptypec);
  int64_t cap = (int64_t(h->width) * h->depth + 7) / 8 * h->height + (bilevel ? 0 : 3072);
  cap = std::clamp<int64_t>(cap, 1024, 0x7FFFFFF0);
  int64_t len = 0;
  int grows = 0;
  auto* data = static_cast<uint8_t*>(C_subcore_malloc(int32_t(cap)));
  auto* in = static_cast<uint8_t*>(C_subcore_malloc(int32_t(in_line + 8)));
  auto* row = static_cast<uint8_t*>(C_subcore_malloc(int32_t(std::max<int64_t>(rl, int64_t(h->width)) + 8)));
  auto done = [&](int32_t st) {
    C_subcore_free(data);
    C_subcore_free(in);
    C_subcore_free(row);
    return st;
  };
  if (!data || !in || !row) return done(kNoMemory);
  std::memset(data, 0, size_t(cap));
  auto add = [&](const uint8_t* b, int64_t n) {
    if (len + n > cap) {
      if (++grows > 4) return false;
      const int64_t want = (len + n) * 3 / 2;
      if (want > 0x7FFFFFF0) return false;
      auto* q = static_cast<uint8_t*>(C_subcore_realloc(data, int32_t(want)));
      if (!q) return false;
      data = q;
      cap = want;
    }
    if (n > 0) std::memcpy(data + len, b, size_t(n));
    len += n;
    return true;
  };
  int32_t closest = 0;
  if (!bilevel) {
    (void)add(h->reds, 256), (void)add(h->greens, 256), (void)add(h->blues, 256);
    closest = closest_to_255(*h);
  }
  for (int32_t r = 0; r < h->height; ++r) {
    if (iopt == 0) (void)percentcallback(std::min<int32_t>(100, int32_t((int64_t(r) + 1) * 100 / h->height)));
    if (!raster_read_row(mp, h, in, r, size_t(in_line))) return done(kNoMemory);
    if (bilevel) {
      std::memcpy(row, in, size_t(rl));
      if (h->width & 7) row[rl - 1] &= uint8_t(0xFF00u >> (h->width & 7));
    } else {
      // One byte per pixel, most significant bits first; 255 becomes the
      // closest of the other entries; the row cut to its real width.
      const int d = h->depth;
      for (int64_t k = 0; k < cols; ++k) {
        const int64_t bit = k * d;
        const uint8_t v = d == 8 ? in[k] : uint8_t((in[bit / 8] >> (8 - d - bit % 8)) & ((1 << d) - 1));
        row[k] = v == 255 ? uint8_t(closest) : v;
      }
    }
    uint8_t* code = nullptr;
    int32_t clen = 0;
    int16_t ir = 0;
    rowcmp(1, int32_t(cols), comp, row, int32_t(rl), &code, &clen, &ir);
    if (ir != 0) {
      rowcmp(2, int32_t(cols), comp, row, int32_t(rl), &code, &clen, &ir);
      return done(ir == 0 ? 1 : ir);
    }
    if (!add(code, clen)) {
      rowcmp(2, int32_t(cols), comp, row, int32_t(rl), &code, &clen, &ir);
      return done(kNoMemory);
    }
  }
  uint8_t* code = nullptr;
  int32_t clen = 0;
  int16_t ir = 0;
  rowcmp(2, int32_t(cols), comp, row, int32_t(rl), &code, &clen, &ir);
  grows = 0;
  const uint8_t zero = 0;  // space counts one byte beyond the data
  if (ir != 0 || !add(code, clen) || !add(&zero, 1)) return done(ir != 0 ? ir : kNoMemory);
  V4PICTURE pic{};
  pic.x = g_add.x;
  pic.y = g_add.y;
  pic.a = 1;
  pic.scalex = pic.scaley = 1;
  pic.dpix = h->xres;
  pic.dpiy = h->yres;
  pic.nrows = h->height;
  pic.ncolumns = int32_t(cols);
  pic.comptype = comp;
  pic.photo = 2;
  pic.nplanes = bilevel ? 1 : 8;
  pic.space = int32_t(len);
  int32_t modno = 0, hp = 0;
  (void)VG_curmdl(1, &modno);
  const int32_t st = VG_addpic(1, modno, &pic, data, &hp);
  if (st == 0) g_add.result = ELMPTR{modno, hp};
  return done(st);
}

// The reader cascade; on success the reader is open in *mp / *h. 0, or the
// last status; *stored is set when the raster kit stored the picture itself.
// `tmp` names the temporary image made for a scanner file ("" when none),
// which the caller deletes.
int32_t open_cascade(const char* name, char* tmp, RASTER_METHOD_PACKET* mp, RASTER_HEADER* h, bool* stored,
                     bool kit_stores) {
  tmp[0] = 0;
  *stored = false;
  int32_t st = open_with(nullptr, name, mp, h);
  if (st == 0) return 0;
  bool handled = false;
  if (kit_stores) {
    st = kit_add(name, &handled);
    if (handled) {
      *stored = st == 0;
      return st;
    }
  } else {
    int32_t info[4] = {};
    st = gtxadd(1, name, info, 1, nullptr, nullptr);
    if (st != 25) return st;
  }
  st = open_with(ras_load_pcx_methods, name, mp, h);
  if (st == 0) return 0;
  st = scanner_to_tiff(name, tmp, create_temp_image);
  if (st != 0) return st;
  return open_with(nullptr, tmp, mp, h);
}

// Closes an open reader when its owner goes, an exception's unwinding too.
class OpenReader {
 public:
  OpenReader(RASTER_METHOD_PACKET* mp, RASTER_HEADER* h) : mp_(mp), h_(h) {}
  OpenReader(const OpenReader&) = delete;
  OpenReader& operator=(const OpenReader&) = delete;
  ~OpenReader() {
    try {
      (void)mp_->close_file(h_);
    } catch (...) {  // the fault being unwound is the one to report
    }
  }

 private:
  RASTER_METHOD_PACKET* mp_;
  RASTER_HEADER* h_;
};

}  // namespace

extern "C" {

const char* Get_Uname(int32_t operation, const char* input_string, char* output_string) {
  switch (operation) {
    case 0: std::sprintf(output_string, "WIN"); break;
    case 1: std::sprintf(output_string, "%s%s", "WIN", input_string ? input_string : ""); break;
    case 2: std::sprintf(output_string, "%s%s", input_string ? input_string : "", "WIN"); break;
    default: output_string[0] = 0; break;
  }
  return output_string;
}

int32_t get_closest_for_overlay_entry(const RASTER_HEADER* header, int32_t* ovl) {
  *ovl = closest_to_255(*header);
  return 0;
}

int32_t convert_raster_nsg4_tiff(const char* org_filename, const char* tmp_filename) {
  if (!tmp_filename) return 1;
  std::string path = tmp_filename;
  // Created new, never through a link.
  return scanner_to_tiff(org_filename, path.data(), [](const char* p) { return SYS_file_open(p, "wbx", 0); });
}

int32_t save_raster_model_data(int32_t iopt) {
  char tmp[kTempPath] = "";
  const TempImage made(tmp);
  RASTER_METHOD_PACKET mp{};
  RASTER_HEADER h{};
  bool stored = false;
  int32_t st = open_cascade(g_add.file, tmp, &mp, &h, &stored, true);
  if (st == 0 && !stored) {
    const OpenReader reader(&mp, &h);
    st = store_picture(&mp, &h, iopt);
  }
  g_add.raster_return = st;
  return st;
}

int32_t mkraster(int32_t iopt, const double* rasloc, const char* filename, ELMPTR* mdlptr, int32_t* iret) {
  std::snprintf(g_add.file, sizeof g_add.file, "%s", filename ? filename : "");
  g_add.x = rasloc[0];
  g_add.y = rasloc[1];
  g_add.result = ELMPTR{0, 0};
  *iret = save_raster_model_data(iopt == 2 ? 1 : 0);
  *mdlptr = g_add.result;
  return *iret;
}

int32_t get_raster_file_data(const char* file, int32_t* rows, int32_t* cols, double* dpix, double* dpiy) {
  char tmp[kTempPath] = "";
  const TempImage made(tmp);
  RASTER_METHOD_PACKET mp{};
  RASTER_HEADER h{};
  bool stored = false;
  int32_t st = open_with(nullptr, file, &mp, &h);
  if (st != 0) {
    int32_t info[4] = {};
    st = gtxadd(1, file, info, 1, nullptr, nullptr);
    if (st == 0) {
      *cols = info[0], *rows = info[1], *dpix = info[2], *dpiy = info[3];
      return 0;
    }
    st = open_cascade(file, tmp, &mp, &h, &stored, false);
  }
  if (st == 0) {
    *cols = h.depth == 1 ? (h.real_width + 7) / 8 * 8 : h.real_width;
    *rows = h.height;
    *dpix = h.xres;
    *dpiy = h.yres;
    (void)mp.close_file(&h);
  }
  return st;
}

int32_t iue_add_raster_file(int32_t vopt, int32_t modno, int32_t indxs, int32_t indxf, const int32_t* iarray,
                            int32_t* mptr) {
  lgtx.comptypem = PIC_COMP_G4;
  lgtx.comptypec = PIC_COMP_PACKBITS;
  float v[5];
  std::memcpy(v, iarray + indxs - 1, sizeof v);
  double loc[2] = {v[0], v[1]};
  if (vopt == 2) {
    // The front end's view-to-paper conversion, through the interface's own
    // view and coordinate calls: the current view, then the point turned
    // into drawing terms. A failed conversion keeps the point as given.
    int32_t view = 0, count = 0;
    (void)VG_bucds(2, modno, 1, &view, &count, 45);
    double out[2] = {loc[0], loc[1]};
    if (VG_butr2d(2, modno, view, loc, out, 45) == 0 && std::isfinite(out[0]) && std::isfinite(out[1]))
      loc[0] = out[0], loc[1] = out[1];
  }
  if (v[2] == 0 || v[3] == 0) return 3;
  const char* path = reinterpret_cast<const char*>(iarray + indxf - 1);
  if (!readable(path)) return 12;
  const int32_t keep = MD.cmno;
  int32_t cur = modno;
  (void)VG_curmdl(2, &cur);
  ELMPTR p{};
  int32_t iret = 0;
  const int32_t st = mkraster(2, loc, path, &p, &iret);
  auto restore = [&](int32_t status) {
    if (vgk_model_valid(keep)) (void)C_mltmi_micrnt(keep);
    return status;
  };
  if (st != 0) return restore(st);
  V4PICTURE pic{};
  if (int32_t g = VG_getpic(2, p.mno, p.hp, &pic); g != 0) return restore(g);
  pic.scalex = v[2];
  pic.scaley = v[3];
  if (v[4] != 0) pic.a = std::cos(double(v[4])), pic.b = std::sin(double(v[4]));
  if (int32_t c = VG_cgpic(2, p.mno, p.hp, &pic, nullptr); c != 0) return restore(c);
  *mptr = p.hp;
  return restore(0);
}

int32_t VG_add_image(int32_t iopt, int32_t modno, const int32_t* iarray, int32_t* mptr) {
  if (!iarray) return 5;
  const int32_t n = iarray[0], s = iarray[1];
  if (n < 4 || s < 4) return 5;
  const int32_t f = iarray[3];
  if (f < 4 || iarray[n] != 1) return 5;
  // The five floats and the whole path lie inside the n + 1 words.
  if (int64_t(s) - 1 + 5 > n || f - 1 >= n) return 5;
  const char* path = reinterpret_cast<const char*>(iarray + f - 1);
  if (strnlen(path, size_t(n - (f - 1)) * 4) >= size_t(n - (f - 1)) * 4) return 5;
  return iue_add_raster_file(iopt, modno, s, f, iarray, mptr);
}

int32_t frs_export_raster(ELMPTR mdlptr, const _raster_export_struct* rex, const char* filename) {
  V4PICTURE pic{};
  if (int32_t g = VG_getpic(2, mdlptr.mno, mdlptr.hp, &pic); g != 0) return g;
  const bool bilevel = pic.nplanes == 1;
  char host[1024];
  if (!filename || vgw_host_path(filename, host, sizeof host) != 0) return 1;
  const VGK_TIFF_CALLS* T = vgk_tiff();
  if (T == nullptr) return 1;
  vgk_tiff_quiet_handlers(T);
  TIFF* t = T->Open(host, "wb");
  if (!t) return 1;
  char uname[16];
  T->SetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(pic.ncolumns));
  T->SetField(t, TIFFTAG_IMAGELENGTH, uint32_t(pic.nrows));
  T->SetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  T->SetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  T->SetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  T->SetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(rex->strip_flag ? 32 : pic.nrows));
  T->SetField(t, TIFFTAG_FILLORDER, rex->lsb_msb ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
  T->SetField(t, TIFFTAG_IMAGEDESCRIPTION, "TIFF File Generator");
  T->SetField(t, TIFFTAG_HOSTCOMPUTER, Get_Uname(0, nullptr, uname));
  T->SetField(t, TIFFTAG_SOFTWARE, "Vorta GRAPH PLUS");
  T->SetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  T->SetField(t, TIFFTAG_XRESOLUTION, float(pic.dpix));
  T->SetField(t, TIFFTAG_YRESOLUTION, float(pic.dpiy));
  T->SetField(t, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
  uint16_t comp = COMPRESSION_NONE;
  switch (rex->compression_type) {
    case 0: comp = COMPRESSION_NONE; break;
    case 5: comp = COMPRESSION_LZW; break;
    case 32773: comp = COMPRESSION_PACKBITS; break;
    default:
      if (!bilevel) comp = COMPRESSION_PACKBITS;
      else if (rex->compression_type == 3) comp = COMPRESSION_CCITTFAX3;
      else if (rex->compression_type == 4) comp = COMPRESSION_CCITTFAX4;
      break;
  }
  T->SetField(t, TIFFTAG_COMPRESSION, comp);
  if (comp == COMPRESSION_CCITTFAX3) T->SetField(t, TIFFTAG_GROUP3OPTIONS, 5);
  int32_t offset = 0, len = 0;
  const int32_t rl = bilevel ? (pic.ncolumns + 7) / 8 : pic.ncolumns;
  if (bilevel) {
    T->SetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  } else {
    uint8_t table[PIC_COLOURMAP_BYTES];
    (void)VG_getpcd(mdlptr.mno, mdlptr.hp, -1, &offset, &len, table);
    static uint16_t map[3][256];
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) map[c][i] = uint16_t(table[c * 256 + i] * 257);
    T->SetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    T->SetField(t, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
  }
  const tmsize_t strip = T->StripSize(t);
  auto* buf = strip > 0 && strip < 0x7FFFFFFF ? static_cast<uint8_t*>(C_subcore_malloc(int32_t(strip))) : nullptr;
  if (!buf) {  // the file is closed without image data
    T->Close(t);
    return 0;
  }
  auto* row = static_cast<uint8_t*>(C_subcore_malloc(std::max(rl, 1)));
  int32_t result = 0;
  tmsize_t filled = 0;
  uint32_t n_strip = 0;
  for (int32_t r = 0; r < pic.nrows && row && result == 0; ++r) {
    std::memset(row, 0, size_t(rl));
    (void)VG_getpcd(mdlptr.mno, mdlptr.hp, 0, &offset, &len, row);
    std::memcpy(buf + filled, row, size_t(std::min<tmsize_t>(rl, strip - filled)));
    filled += rl;
    if (filled >= strip || r == pic.nrows - 1) {
      if (T->WriteEncodedStrip(t, n_strip++, buf, std::min(filled, strip)) < 0) result = 2;
      filled = 0;
    }
  }
  C_subcore_free(row);
  C_subcore_free(buf);
  T->Close(t);
  return result;
}

int32_t iue_get_raster(int32_t modno, int32_t mptr, const char* filename, float* info) {
  V4PICTURE pic{};
  if (int32_t g = VG_getpic(2, modno, mptr, &pic); g != 0) return g;
  info[0] = float(pic.x);
  info[1] = float(pic.y);
  info[2] = float(pic.scalex);
  info[3] = float(pic.scaley);
  info[4] = float(std::atan2(pic.b, pic.a));
  int32_t m = IUE_qmodno(modno, nullptr, nullptr);
  const _raster_export_struct rex{0, 4, 1, 1};
  return frs_export_raster(ELMPTR{m, mptr}, &rex, filename);
}

int32_t VG_get_image(int32_t modno, int32_t mptr, const char* filename, float* info) {
  return iue_get_raster(modno, mptr, filename, info);
}

}  // extern "C"
