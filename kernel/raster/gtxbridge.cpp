// The bridge to the raster kit (platform/rasterkit): the Group 4 strip coder
// over the kit's scanline coder, starting and stopping the kit's use,
// loading a file through the kit and turning the loaded image into a
// picture element, and the kit's display callbacks.
//
// Reads and writes lgtx, tpar.mptrr. Module state: the scanline buffer of
// the display callbacks, the page number and page count of a multi-page
// load, the highlight and new pictures (model number and header pointer, 0
// when none), the highlight being built, the smoothing list.
//
// Invariants:
//   1. writeG4 and readG4 never touch bytes outside their buffers; readG4
//      writes only whole rows that fit the output buffer.
//   2. make_image stores a picture of exactly nrows rows: a row the kit
//      cannot deliver is white.
#include "raster.h"
#include "raster_int.h"
#include "rasterkit/rasterkit.h"
#include "placeholders.h"
#include "subcore.h"
#include "vgk_guard.h"
#include "win/tracelines.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int32_t* g_sline_buffer = nullptr;  // display callbacks' scanline buffer
int32_t g_page = 0;                 // page to read of a multi-page file
int32_t g_total_pages = 0;
ELMPTR g_hiptr{};   // highlight picture
ELMPTR g_newptr{};  // picture made by the last load

// The highlight being built by the display callbacks.
struct Highlight {
  V4PICTURE pic{};
  ELMPTR from{};            // the existing highlight picture whose rows are the start
  int32_t offset = 0;       // row reader position in it
  uint8_t* data = nullptr;  // compressed rows behind the header
  int64_t len = 0, cap = 0;
  uint8_t* row = nullptr;   // one uncompressed row
  int32_t row_bytes = 0;
};
Highlight g_hl;

// Smoothing results: type, then the values of the type.
int32_t* g_smooth = nullptr;
int32_t g_smooth_len = 0, g_smooth_cap = 0;

// Appends n bytes to a growable buffer, growing it to 1.5 times the need.
bool append(uint8_t** buf, int64_t* len, int64_t* cap, const uint8_t* bytes, int64_t n) {
  if (*len + n > *cap) {
    const int64_t want = (*len + n) * 3 / 2;
    if (want > 0x7FFFFFFF) return false;
    auto* q = static_cast<uint8_t*>(C_subcore_realloc(*buf, int32_t(want)));
    if (!q) return false;
    *buf = q;
    *cap = want;
  }
  if (n > 0) std::memcpy(*buf + *len, bytes, size_t(n));
  *len += n;
  return true;
}

void reset_ptr(ELMPTR* p) {
  if (p->hp == 0) return;
  const int32_t hp = p->hp;
  (void)VG_budel(1, p->mno, &hp);
  *p = ELMPTR{0, 0};
}

// The highlight picture and the newly made picture, deleted when set.
void reset_hiptr() { reset_ptr(&g_hiptr); }
void reset_newptr() { reset_ptr(&g_newptr); }

void free_highlight() {
  C_subcore_free(g_hl.data);
  C_subcore_free(g_hl.row);
  g_hl = Highlight{};
}

}  // namespace

extern "C" {

// ---- Group 4 strips ----------------------------------------------------------------

RCB* openRcb(int32_t mode, int32_t numcols, const uint8_t* inbufr, int32_t inBufrSize, uint8_t* outbufr,
             int32_t outBufrSize, int32_t* returnedSize) {
  auto* rcb = static_cast<RCB*>(C_subcore_malloc(sizeof(RCB)));
  auto* st = static_cast<RNLG34*>(C_subcore_malloc(sizeof(RNLG34)));
  if (!rcb || !st) {
    C_subcore_free(rcb);
    C_subcore_free(st);
    return nullptr;
  }
  std::memset(rcb, 0, sizeof *rcb);
  std::memset(st, 0, sizeof *st);
  rcb->cols_limit = numcols;
  rcb->inbufr = const_cast<uint8_t*>(inbufr);
  rcb->eob = const_cast<uint8_t*>(inbufr) + std::max<int32_t>(inBufrSize, 0);
  rcb->outbufr = outbufr;
  rcb->outBufrSize = outBufrSize;
  rcb->returnedSize = returnedSize;
  errno = 0;
  if (rio_allocate_2slines(rcb) == 0) {
    vgk_subcore_note_errno();  // the scanlines' memory, had from the C library, ran out
    C_subcore_free(st);
    C_subcore_free(rcb);
    return nullptr;
  }
  if (mode == 1) {
    st->bit_number = 31;
    rcb->rnlg34out = st;
    rcb->write = 1;
  } else {
    rcb->rnlg34in = st;
    rcb->read = 1;
  }
  return rcb;
}

void closeRcb(RCB* rcb) {
  if (!rcb) return;
  C_subcore_free(rcb->rnlg34in);
  C_subcore_free(rcb->rnlg34out);
  rio_free_2slines(rcb);
  C_subcore_free(rcb);
}

void rotateSline(RCB* rcb) { std::swap(rcb->this_sline, rcb->prev_sline); }

// The coder makes its tables on first use, where memory can run out: no
// exception leaves writeG4 or readG4 (0, the fault kept for vgk_take_fault).
int32_t writeG4(int32_t numcols, const uint8_t* inbufr, int32_t inBufrSize, uint8_t* outbufr, int32_t outBufrSize,
                int32_t* returnedSize) {
  return vgk::guard_entry("writeG4", 0, [&] {
    *returnedSize = 0;
    if (numcols < 1 || inBufrSize < 0) return 0;
    const RcbOwner owner(openRcb(1, numcols, inbufr, inBufrSize, outbufr, outBufrSize, returnedSize));
    RCB* rcb = owner.get();
    if (!rcb) return 0;
    const int32_t row_bytes = (numcols + 7) / 8;
    const int32_t rows = inBufrSize / row_bytes;
    for (int32_t r = 0; r < rows; ++r) {
      ReadBitmapString(inbufr + int64_t(r) * row_bytes, rcb->this_sline, 0, numcols - 1);
      if (rio_writeSline_g4(rcb) == 0) {
        (void)rio_close_g4(rcb);
        return 0;
      }
      rotateSline(rcb);
    }
    return rio_close_g4(rcb);
  });
}

int32_t readG4(int32_t numcols, const uint8_t* inbufr, int32_t inBufrSize, uint8_t* outbufr, int32_t outBufrSize,
               int32_t* returnedSize) {
  return vgk::guard_entry("readG4", 0, [&] {
    *returnedSize = 0;
    if (numcols < 1 || inBufrSize < 0) return 0;
    const RcbOwner owner(openRcb(0, numcols, inbufr, inBufrSize, outbufr, outBufrSize, returnedSize));
    RCB* rcb = owner.get();
    if (!rcb) return 0;
    const int32_t row_bytes = (numcols + 7) / 8;
    int32_t ok = 1;
    while (rcb->rnlg34in->bitpos < int64_t(inBufrSize) * 8) {
      if (rio_readSline_g4(rcb) == 0) {
        if (rcb->error != -1) ok = 0;
        break;
      }
      if (int64_t(*returnedSize) + row_bytes > outBufrSize) {
        ok = 0;
        break;
      }
      uint8_t* row = outbufr + *returnedSize;
      std::memset(row, 0, size_t(row_bytes));
      WriteBitmapString(row, rcb->this_sline, 1);
      *returnedSize += row_bytes;
      rotateSline(rcb);
    }
    return ok;
  });
}

// ---- the kit's use -------------------------------------------------------------------

int32_t callGTX(int32_t iopt) {
  if (iopt == 0) {
    (void)callback_display(0);
    (void)rr2v_set_percent_callback(percentcallback);
  } else if (iopt == -1) {
    C_subcore_free(g_sline_buffer);
    g_sline_buffer = nullptr;
    (void)RasterEdit(REDIT_RELEASE, nullptr);
    (void)clear_selection_set();
    g_newptr = ELMPTR{0, 0};
    tpar.mptrr = ELMPTR{0, 0};
  }
  return 0;
}

int32_t gtxadd(int32_t iopt, const char* filename, int32_t* info, int32_t CurrentPage, int32_t* TotalPages,
               ELMPTR* mdlptr) {
  (void)callGTX(-1);
  (void)callGTX(0);
  g_page = CurrentPage;
  g_total_pages = 0;
  reditLoad ld{};
  std::snprintf(ld.FileName, sizeof ld.FileName, "%s", filename ? filename : "");
  ld.callback = lgtx.multipage ? MultipageReadCallback : nullptr;
  const int32_t r = RasterEdit(REDIT_LOAD, &ld);
  if (r != 0 && r != REDIT_LOADED_ALT) return r;
  if (lgtx.multipage && TotalPages) *TotalPages = std::max<int32_t>(1, g_total_pages);
  if (iopt == 1) return get_gtxinfo(info);
  return make_image(2, mdlptr);
}

int32_t get_gtxinfo(int32_t* info) {
  reditStatus st{};
  if (RasterEdit(REDIT_STATUS, &st) != 0) st = reditStatus{};
  const double v[4] = {st.szImageWidth, st.szImageHeight, st.resolutionX, st.resolutionY};
  for (int k = 0; k < 4; ++k) info[k] = v[k] >= 1 && v[k] < 2147483647.0 ? int32_t(v[k]) : 0;
  for (int k = 0; k < 4; ++k)
    if (info[k] == 0) return 26;
  return 0;
}

int32_t make_image(int32_t iopt, ELMPTR* mdlptr) {
  int32_t info[4] = {};
  if (get_gtxinfo(info) != 0) return 1;
  const int32_t w = info[0], h = info[1];
  const int32_t row_bytes = (w + 7) / 8;
  if (int64_t(row_bytes) * h > RAS_MAX_IMAGE_BYTES) return 1;
  V4PICTURE pic{};
  pic.a = 1;
  pic.scalex = pic.scaley = 1;
  pic.dpix = info[2];
  pic.dpiy = info[3];
  pic.nrows = h;
  pic.ncolumns = w;
  pic.comptype = lgtx.comptypem;
  pic.photo = 2;
  pic.nplanes = 1;
  int64_t cap = std::max<int64_t>(int64_t(row_bytes) * h / 4, 1024), len = 0;
  auto* data = static_cast<uint8_t*>(C_subcore_malloc(int32_t(cap)));
  auto* row = static_cast<uint8_t*>(C_subcore_malloc(row_bytes));
  int32_t result = 1;
  if (data && row) {
    bool ok = true;
    for (int32_t r = 0; r < h && ok; ++r) {
      if (iopt == 2) (void)percentcallback(std::min<int32_t>(100, int32_t(int64_t(r) * 100 / h + 1)));
      reditGetRow gr{uint32_t(r), row};
      if (RasterEdit(REDIT_GET_ROW, &gr) != 0) std::memset(row, 0, size_t(row_bytes));
      uint8_t* code = nullptr;
      int32_t clen = 0;
      int16_t ir = 0;
      rowcmp(1, w, uint8_t(pic.comptype), row, row_bytes, &code, &clen, &ir);
      ok = ir == 0 && append(&data, &len, &cap, code, clen);
    }
    if (ok) {
      uint8_t* code = nullptr;
      int32_t clen = 0;
      int16_t ir = 0;
      rowcmp(2, w, uint8_t(pic.comptype), row, row_bytes, &code, &clen, &ir);
      ok = ir == 0 && append(&data, &len, &cap, code, clen);
    }
    // space counts one byte beyond the data, which the access call copies.
    const uint8_t zero = 0;
    if (ok) ok = append(&data, &len, &cap, &zero, 1);
    if (ok) {
      pic.space = int32_t(len);
      int32_t modno = 0, hp = 0;
      (void)VG_curmdl(1, &modno);
      result = VG_addpic(1, modno, &pic, data, &hp);
      if (result == 0) {
        g_newptr = ELMPTR{modno, hp};
        if (mdlptr) *mdlptr = g_newptr;
      }
    }
  }
  C_subcore_free(data);
  C_subcore_free(row);
  return result;
}

int32_t percentcallback(int32_t percent) {
  if (percent == 100) return -1;
  if (percent == 99) percent = 100;
  const int32_t value[2] = {1, percent};
  (void)VG_msgsetx(25, 2, value);
  return percent;
}

int32_t MultipageReadCallback(int32_t opcode) {
  if (opcode > 0) g_total_pages = opcode;
  const int32_t page = std::max<int32_t>(1, g_page);
  vgw_trace_line(VGW_TRACE_STDOUT, " MultipageReadCallback:  opcode: %d, CurrentPageNum: %d, TotalNumPages:%d", opcode,
                 page, g_total_pages);
  return opcode > 0 ? page : 0;
}

int32_t clear_selection_set(void) {
  (void)RasterEdit(REDIT_CLEAR_SELECTION, nullptr);
  reset_hiptr();
  reset_newptr();
  return 0;
}

int32_t callback_display(int32_t type) {
  reditFunction f{};
  if (type == 1) {
    if (!g_sline_buffer) {
      V4PICTURE base{};
      int32_t cols = 0;
      if (tpar.mptrr.hp != 0 && VG_getpic(1, tpar.mptrr.mno, tpar.mptrr.hp, &base) == 0) cols = base.ncolumns;
      const int64_t bytes = std::max<int64_t>(4 * int64_t(std::max(cols, 0)) + 100, 8192);
      if (bytes > 0x7FFFFFFF) return -1;
      g_sline_buffer = static_cast<int32_t*>(C_subcore_malloc(int32_t(bytes)));
      if (!g_sline_buffer) return -1;
    }
    f.ptrInitFunction = InitHighlight;
    f.ptrTermFunction = TermHighlight;
    f.ptrSlineFunction = BuildHighlight;
    f.ptrSlineBuffer = g_sline_buffer;
  }
  return RasterEdit(REDIT_FUNCTIONS, &f);
}

int32_t IsEmpty(int32_t* image, int32_t* selection) {
  reditBounds b{};
  const int32_t r = RasterEdit(REDIT_BOUNDS, &b);
  auto zero = [](const double* v) { return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0 ? 1 : 0; };
  *image = zero(b.imageBounds);
  *selection = zero(b.selectionBounds);
  return r;
}

int32_t smoothcallback(int32_t type, const int32_t* buffer) {
  static const int32_t counts[4] = {0, 5, 8, 4};
  const int32_t n = type >= 0 && type <= 3 ? counts[type] : 0;
  if (g_smooth_len + 1 + n > g_smooth_cap) {
    const int32_t cap = g_smooth_cap + 250;
    auto* q = static_cast<int32_t*>(C_subcore_realloc(g_smooth, int32_t(sizeof(int32_t)) * cap));
    if (!q) return 1;
    g_smooth = q;
    g_smooth_cap = cap;
  }
  g_smooth[g_smooth_len++] = type;
  for (int32_t k = 0; k < n; ++k) g_smooth[g_smooth_len++] = buffer[k] / 1024;
  return 1;
}

// ---- highlighting a selection as a picture ----------------------------------------------

int32_t InitHighlight(void* context) {
  (void)context;
  free_highlight();
  V4PICTURE pic{};
  ELMPTR from{};
  if (g_hiptr.hp != 0 && VG_getpic(1, g_hiptr.mno, g_hiptr.hp, &pic) == 0) {
    from = g_hiptr;  // the existing highlight picture is rebuilt row by row
  } else if (tpar.mptrr.hp != 0 && VG_getpic(1, tpar.mptrr.mno, tpar.mptrr.hp, &pic) == 0) {
    reditBounds b{};
    (void)RasterEdit(REDIT_BOUNDS, &b);
    pic.x += b.selectionBounds[0];
    pic.y += b.selectionBounds[1];
  } else {
    return 0;
  }
  if (pic.ncolumns < 1 || pic.ncolumns > 0x7FFFFFF0) return 0;
  g_hl.pic = pic;
  g_hl.from = from;
  g_hl.offset = 0;
  g_hl.row_bytes = (pic.ncolumns + 7) / 8;
  g_hl.row = static_cast<uint8_t*>(C_subcore_malloc(g_hl.row_bytes));
  if (!g_hl.row) return 0;
  return 1;
}

int32_t BuildHighlight(void* context, int32_t* sline) {
  (void)context;
  if (!g_hl.row || !sline) return 0;
  // Start from the highlight element's row, or a white row.
  std::memset(g_hl.row, 0, size_t(g_hl.row_bytes));
  int32_t len = 0;
  if (g_hl.from.hp != 0 && VG_getpcd(g_hl.from.mno, g_hl.from.hp, 0, &g_hl.offset, &len, g_hl.row) != 0)
    std::memset(g_hl.row, 0, size_t(g_hl.row_bytes));
  // Highlight mode 3 sets the pixels of every run; the runs are clipped to
  // the row.
  for (int32_t k = 0; sline[k] >= 0 && sline[k + 1] >= 0; k += 2) {
    const int32_t first = std::max(sline[k], int32_t(0));
    const int32_t last = std::min(sline[k + 1], g_hl.pic.ncolumns - 1);
    for (int32_t x = first; x <= last; ++x) g_hl.row[x >> 3] |= uint8_t(0x80u >> (x & 7));
  }
  uint8_t* code = nullptr;
  int32_t clen = 0;
  int16_t ir = 0;
  rowcmp(1, g_hl.pic.ncolumns, uint8_t(lgtx.comptypem), g_hl.row, g_hl.row_bytes, &code, &clen, &ir);
  return ir == 0 && append(&g_hl.data, &g_hl.len, &g_hl.cap, code, clen) ? 1 : 0;
}

int32_t TermHighlight(void* context) {
  (void)context;
  if (!g_hl.row) return 0;
  uint8_t* code = nullptr;
  int32_t clen = 0;
  int16_t ir = 0;
  rowcmp(2, g_hl.pic.ncolumns, uint8_t(lgtx.comptypem), g_hl.row, g_hl.row_bytes, &code, &clen, &ir);
  if (ir != 0 || !append(&g_hl.data, &g_hl.len, &g_hl.cap, code, clen)) return 0;
  const uint8_t zero = 0;  // space counts one byte beyond the data
  if (!append(&g_hl.data, &g_hl.len, &g_hl.cap, &zero, 1)) return 0;
  g_hl.pic.space = int32_t(g_hl.len);
  g_hl.pic.photo = 2;
  g_hl.pic.nplanes = 1;
  int32_t st;
  if (g_hiptr.hp != 0) {
    st = VG_cgpic(1, g_hiptr.mno, g_hiptr.hp, &g_hl.pic, g_hl.data);
  } else {
    int32_t modno = 0, hp = 0;
    (void)VG_curmdl(1, &modno);
    st = VG_addpic(1, modno, &g_hl.pic, g_hl.data, &hp);
    if (st == 0) g_hiptr = ELMPTR{modno, hp};
  }
  free_highlight();
  return st == 0 ? 1 : 0;
}

}  // extern "C"
