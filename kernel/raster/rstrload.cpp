// Raster load on drawing open and raster save. A drawing carries at most one
// raster: a raster element (2006) listed in the raster list (3140) whose
// file is the drawing's application-data record 100 (or 5100). The load
// copies the file into a work file, turns a scanner header into a TIFF
// header, reads the image and replaces the raster element by a picture
// element (2005) of Group 4 strips whose rows are the image turned a
// quarter turn. The save writes the work file back.
//
// Reads SBSETI.vgrstr, VGPF3.rstfle, the model's units per inch; writes
// VGRSTR.rstrdrop, lgtx.comptypem/comptypec.
//
// Invariants:
//   1. The load restores the active and current models on every path.
//   2. Every size taken from the image is checked before it drives an
//      allocation or a loop: no rows or columns, more than 1,048,576 input
//      rows (a stored row of more than 131,072 bytes) or a bitmap over
//      1 GiB is refused before anything is allocated.
//   3. A row the reader cannot deliver is white.
//   4. A picture is made only where it replaces the raster (the raster
//      list's one raster), so that a saved model loads as it was saved.
#include "raster.h"
#include "elmstore.h"
#include "entity_svc.h"
#include "meqry.h"
#include "dwgfile.h"
#include "raster_int.h"
#include "units.h"
#include "vgparams.h"
#include "subcore.h"
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Status of convert_raster_v3_v4 for an image that is not one bit deep.
constexpr int32_t kNotBilevel = 11;
constexpr int32_t kMaxInputRows = 1048576;

double model_upi() {
  double upi = 0;
  C_meqry_getupi(&upi);
  return upi > 0 ? upi : UNITS.upi;
}

uint32_t get32(const uint8_t* p, bool big) {
  return big ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
             : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}
void put_be32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (24 - 8 * k));
}
void put_be16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

}  // namespace

// The TIFF header written over a 128-byte scanner header.
void raster_scanner_to_tiff(const uint8_t* s, uint8_t* t) {
  std::memset(t, 0, 128);
  t[0] = 'M', t[1] = 'M', t[2] = 0, t[3] = 42;
  put_be32(t + 4, 10);
  put_be16(t + 10, 8);
  struct Entry {
    uint16_t tag, type;
    const uint8_t* raw;  // the four value bytes as they stand, or null
    uint32_t value;
  } entries[8] = {{256, 4, s + 30, 0}, {257, 4, s + 26, 0},     {259, 3, nullptr, 4},   {266, 3, nullptr, 2},
                  {273, 4, nullptr, 128}, {279, 4, s + 14, 0}, {282, 5, nullptr, 112}, {283, 5, nullptr, 120}};
  uint8_t* e = t + 12;
  for (const Entry& x : entries) {
    put_be16(e, x.tag);
    put_be16(e + 2, x.type);
    put_be32(e + 4, 1);
    if (x.raw) std::memcpy(e + 8, x.raw, 4);
    else if (x.type == 3) put_be16(e + 8, uint16_t(x.value));
    else put_be32(e + 8, x.value);
    e += 12;
  }
  put_be32(t + 112, get32(s + 18, true) / 10);
  put_be32(t + 116, 1);
  put_be32(t + 120, get32(s + 22, true) / 10);
  put_be32(t + 124, 1);
}

namespace {

// Rewrites the header of an open work file: 1 scanner, 2 TIFF, 0 another
// format, kWorkFileFailed when the file cannot be read or written.
constexpr int32_t kWorkFileFailed = -1;

int32_t rewrite_header(SFILE* f) {
  // A read shorter than asked is the format's matter; one that fails, or a
  // seek or a write that fails, is the work file's.
  auto read = [f](void* into, int32_t n, int32_t* got) { return (*got = SYS_file_read(f, into, n)) >= 0; };
  auto rewind = [f] { return SYS_file_seek(f, 0, 0) == 0; };
  uint8_t head[8] = {};
  int32_t got = 0;
  if (!read(head, 8, &got) || !rewind()) return kWorkFileFailed;
  if (got < 8) return 0;
  if (std::memcmp(head, "GTX ", 4) == 0 || std::memcmp(head, "NSC ", 4) == 0) {
    uint8_t scan[128], tiff[128];
    if (!read(scan, 128, &got) || !rewind()) return kWorkFileFailed;
    if (got < 128) return 0;
    raster_scanner_to_tiff(scan, tiff);
    if (SYS_file_write(f, tiff, 128) != 128 || SYS_file_flush(f) != 0 || !rewind()) return kWorkFileFailed;
    return 1;
  }
  const bool le = head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0;
  const bool be = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42;
  if (!le && !be) return 0;
  const uint32_t ifd = get32(head + 4, be);
  if (ifd > 0x7FFFFFFFu) return 0;
  if (SYS_file_seek(f, 0, int32_t(ifd)) != 0) return kWorkFileFailed;
  uint8_t cnt[2];
  if (!read(cnt, 2, &got)) return kWorkFileFailed;
  if (got < 2) return 0;
  const uint32_t count = be ? (uint32_t(cnt[0]) << 8) | cnt[1] : (uint32_t(cnt[1]) << 8) | cnt[0];
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t e[12];
    if (!read(e, 12, &got)) return kWorkFileFailed;
    if (got < 12) return 0;
    const uint32_t tag = be ? (uint32_t(e[0]) << 8) | e[1] : (uint32_t(e[1]) << 8) | e[0];
    if (tag != 262) continue;
    std::memset(e + 8, 0, 4);  // white is zero
    if (SYS_file_seek(f, 1, -12) != 0 || SYS_file_write(f, e, 12) != 12 || SYS_file_flush(f) != 0 || !rewind())
      return kWorkFileFailed;
    break;
  }
  return 2;
}

// The work file's header rewritten (rewrite_header); kWorkFileFailed also
// when it cannot be opened.
int32_t convert_work_file(const char* filename) {
  SysFileOwner f(SYS_file_open(filename, "r+b", 0));
  if (!f) return kWorkFileFailed;
  const int32_t r = rewrite_header(f.get());
  return SYS_file_close(f.release()) != 0 ? kWorkFileFailed : r;
}

struct Model {
  int32_t cur, act;
  Model() : cur(MD.cmno), act(MD.amno) {}
  ~Model() {
    if (vgk_model_valid(act)) (void)C_mltmi_miactv(act);
    if (vgk_model_valid(cur)) (void)C_mltmi_micrnt(cur);
  }
};

}  // namespace

extern "C" {

void C_c2swap(uint8_t* two) { std::swap(two[0], two[1]); }

void C_s2swap(uint8_t* four) {
  std::swap(four[0], four[3]);
  std::swap(four[1], four[2]);
}

int32_t C_raster_convert_data(const char* filename) { return std::max(convert_work_file(filename), 0); }

int32_t convert_raster_v3_v4(const char* name, const double* pos, double scale, ELMPTR* ptr) {
  RASTER_METHOD_PACKET mp{};
  RASTER_HEADER hd{};
  int32_t st = ras_calculate_type(name, &mp);
  if (st != 0) return st;
  st = mp.open_file(name, 1, &hd);
  if (st != 0) return st;
  // The image's file is closed and every buffer freed whichever way the
  // conversion ends, an exception's unwinding too.
  struct OpenImage {
    RASTER_METHOD_PACKET& mp;
    RASTER_HEADER& hd;
    bool open = true;
    void close() {
      if (open) (void)mp.close_file(&hd);
      open = false;
    }
    ~OpenImage() {
      try {
        close();
      } catch (...) {  // the fault being unwound is the one to report
      }
    }
  } image{mp, hd};
  auto close = [&](int32_t status) {
    image.close();
    return status;
  };
  if (hd.depth != 1) return close(kNotBilevel);
  const int32_t W = hd.width, H = hd.height;
  if (W < 1 || H < 1 || H > kMaxInputRows || hd.xres < 1 || hd.yres < 1) return close(RSTR_NOMEM);
  const int32_t n = (H + 7) / 8;                 // bytes of a stored row
  const int64_t bitmap = int64_t(W) * n;
  if (bitmap > RAS_MAX_IMAGE_BYTES) return close(RSTR_NOMEM);
  lgtx.comptypem = PIC_COMP_G4;
  lgtx.comptypec = PIC_COMP_PACKBITS;
  const int64_t line = std::max<int64_t>(mp.scanline_size(&hd), (int64_t(W) + 7) / 8);
  if (line > RAS_MAX_IMAGE_BYTES) return close(RSTR_NOMEM);

  int64_t cap = 65536 + PIC_HEADER_BYTES, len = PIC_HEADER_BYTES;
  SubcoreOwner<uint8_t> data(static_cast<uint8_t*>(C_subcore_malloc(int32_t(cap))));
  const SubcoreOwner<uint8_t> bits_owner(
      static_cast<uint8_t*>(C_subcore_malloc(int32_t(std::max<int64_t>(bitmap, 1)))));
  const SubcoreOwner<uint8_t> row_owner(static_cast<uint8_t*>(C_subcore_malloc(int32_t(line + 4))));
  uint8_t* const bits = bits_owner.get();
  uint8_t* const row = row_owner.get();
  if (!data || !bits || !row) {
    raster_note_no_memory("a raster image's picture");
    return close(RSTR_NOMEM);
  }
  std::memset(bits, 0, size_t(bitmap));

  // Stored row k is input column W - 1 - k read from top to bottom.
  const int32_t in_bytes = (W + 7) / 8;
  for (int32_t i = 0; i < H; ++i) {
    if (!raster_read_row(&mp, &hd, row, i, size_t(line))) return close(RSTR_NOMEM);
    const uint8_t ibit = uint8_t(0x80u >> (i & 7));
    const int32_t ibyte = i >> 3;
    for (int32_t b = 0; b < in_bytes; ++b) {
      uint8_t v = row[b];
      if (b == in_bytes - 1 && (W & 7)) v &= uint8_t(0xFF00u >> (W & 7));
      while (v) {
        const int lead = __builtin_clz(uint32_t(v)) - 24;
        const int32_t j = b * 8 + lead;
        bits[int64_t(W - 1 - j) * n + ibyte] |= ibit;
        v &= uint8_t(~(0x80u >> lead));
      }
    }
  }
  (void)close(0);

  auto add = [&](const uint8_t* bytes, int32_t count) {
    if (len + count > cap) {
      const int64_t want = (len + count) * 3 / 2;
      if (want > 0x7FFFFFFF) return false;
      auto* q = static_cast<uint8_t*>(C_subcore_realloc(data.get(), int32_t(want)));
      if (!q) return false;
      (void)data.release();  // moved by the reallocation
      data.reset(q);
      cap = want;
    }
    std::memcpy(data.get() + len, bytes, size_t(count));
    len += count;
    return true;
  };
  for (int32_t k = 0; k <= W; ++k) {
    uint8_t* code = nullptr;
    int32_t clen = 0;
    int16_t ir = 0;
    rowcmp(k < W ? 1 : 2, H, PIC_COMP_G4, bits + int64_t(std::min(k, W - 1)) * n, n, &code, &clen, &ir);
    if (ir != 0 || !add(code, clen)) {
      if (k < W) {  // end the picture so that no rows stay pending
        rowcmp(2, H, PIC_COMP_G4, bits, n, &code, &clen, &ir);
      }
      return RSTR_NOMEM;
    }
  }

  const double upi = model_upi();
  V4PICTURE_MOD ph{};
  ph.x = pos[0] + W * upi / (2.0 * hd.xres);
  ph.y = pos[1] - H * upi / (2.0 * hd.yres);
  ph.a = 1;
  ph.b = 0;
  ph.scalex = ph.scaley = scale;
  ph.dpix = hd.xres;
  ph.dpiy = hd.yres;
  ph.nrows = W;
  ph.ncolumns = 8 * n;
  ph.nplanes = 1;
  ph.photo = 2;
  ph.comptype = PIC_COMP_G4;
  std::memcpy(data.get(), &ph, sizeof ph);
  // Pad to a whole word.
  const uint8_t pad[3] = {0, 0, 0};
  const int64_t words = (len + 3) / 4;
  if (!add(pad, int32_t(words * 4 - len))) return RSTR_NOMEM;
  int32_t hdata[8] = {ELM_RASTER, 0, 1, 0, 0, 0, 0, 0};
  int32_t elm_name = 0, err = 0;
  C_mgcrt_stoelm_l(hdata, int32_t(words), reinterpret_cast<const int32_t*>(data.get()), &elm_name, ptr, &err);
  if (err != 0) return err;
  (void)C_mgqry_update(1);
  return RSTR_OK;
}

int32_t C_raster_rstrread(int32_t fsys, int32_t mno, const char* host, const char* vol, const char* group,
                          const char* user, const char* dwgid) {
  if (!vgk_model_valid(mno)) return 0;
  Model keep;
  (void)C_mltmi_miactv(mno);
  (void)C_mltmi_micrnt(mno);
  ELMPTR r{};
  if (C_raster_gtptr(&r) != 0) return RSTR_OK;
  // Only the raster list's one raster is replaced by a picture, or dropped:
  // the erase takes no raster out of a list that names others. Such a raster
  // stays as it is, its record in a work file the save writes back; a
  // picture made beside it would be saved with it, and another made at
  // every load of the copy.
  const bool sole = vgk_meers_rstr_sole(r) == 1;
  if (sole && SBSETI.vgrstr == 0 && VGPF3.rstfle == 0) {
    (void)C_meers_rstreras(r);
    VGRSTR.rstrdrop = 1;
    return RSTR_OK;
  }
  rstrdata rd{};
  if (C_meqry_rstrget(r, reinterpret_cast<int32_t*>(&rd)) != 0) return RSTR_OK;
  const int32_t st = C_raster_crtworkfile1(fsys, mno, host, vol, group, user, dwgid, rd.aplid);
  if (st != 0 || !sole) return st;
  char name[VGRSTR_NAME] = {};
  int32_t m = mno;
  (void)C_raster_vgrstr(1, &m, name);
  // Only a raster of another format stays as it is: a work file that cannot
  // be read or written (memory run out among the causes) fails the load,
  // never keeps the raster in place of its picture.
  errno = 0;
  const int32_t kind = convert_work_file(name);
  if (kind == kWorkFileFailed) {
    raster_note_work_failure(name, errno != 0 ? errno : EIO);
    return RSTR_WRITE;
  }
  if (kind == 0) return RSTR_OK;
  // Placement: this raster element's own extent. A raster without a usable
  // size or resolution stays as it is.
  double x1, x2, y1, y2;
  if (rd.w < 1 || rd.h < 1 || C_raster_gtrstrxy(r, &x1, &x2, &y1, &y2) != 0) return RSTR_OK;
  const double centre[2] = {rd.x + (x2 - x1) / 2, rd.y + (y2 - y1) / 2};
  const double pos[2] = {rd.x, rd.y};
  ELMPTR pic{};
  const int32_t cv = convert_raster_v3_v4(name, pos, rd.scale, &pic);
  if (cv == kNotBilevel || cv == 1) return RSTR_OK;  // not one bit deep: kept as it is
  if (cv != 0) return RSTR_IMAGE;
  if (C_mgrpl_replce(pic, 2, 0, centre) != 0) return RSTR_IMAGE;
  (void)C_meers_rstreras(r);
  return RSTR_OK;
}

int32_t C_raster_crtapldata(int32_t fsys, int32_t mno, const char* host, const char* vol, const char* group,
                            const char* user, const char* dwgid, int32_t aplid, int32_t* size) {
  *size = 0;
  SFILE* fh = nullptr;
  if (C_raster_vgrstrfh(1, mno, &fh) != 0 || !fh) return RSTR_WRITE;
  const int32_t length = SYS_file_length(fh);
  if (length < 0 || SYS_file_seek(fh, 0, 0) != 0) return RSTR_WRITE;
  int32_t hd = 0;
  if (raster_rec_open(fsys, 0, 2, host, vol, group, user, dwgid, aplid, length, &hd) != 0) return RSTR_RECORD;
  static uint8_t piece[16384];
  int32_t status = RSTR_OK;
  for (int32_t done = 0; done < length && status == RSTR_OK;) {
    const int32_t want = std::min<int32_t>(16384, length - done);
    const int32_t got = SYS_file_read(fh, piece, want);
    if (got != want) status = RSTR_WRITE;
    else if (raster_rec_write(fsys, hd, piece, got) != 0) status = RSTR_RECORD;
    done += want;
  }
  (void)SYS_file_seek(fh, 0, 0);
  int32_t olen = 0;
  if (raster_rec_close(fsys, hd, &olen) != 0 && status == RSTR_OK) status = RSTR_RECORD;
  if (status != RSTR_OK) return status;
  *size = olen;
  return RSTR_OK;
}

int32_t C_raster_rstrwrit(int32_t fsys, int32_t mno, const char* host, const char* vol, const char* group,
                          const char* user, const char* dwgid, int32_t* size) {
  ELMPTR r{};
  if (C_raster_gtptr(&r) != 0 || C_mgqry_getgt(r) != ELM_PICTURE_2006) return RSTR_OK;
  rstrdata rd{};
  (void)C_meqry_rstrget(r, reinterpret_cast<int32_t*>(&rd));
  return C_raster_crtapldata(fsys, mno, host, vol, group, user, dwgid, rd.aplid, size);
}

}  // extern "C"
