// Picture access calls of the access interface: the header of a picture
// (VG_getpic), its rows one by one, decompressed (VG_getpcd), changing a
// picture (VG_cgpic) and adding one (VG_addpic). Option 2 exchanges the
// placement in the terms of the element's view.
//
// Module state of the row reader (kept between calls, reset by offset 0):
// the decoded strip and its number, the rows per strip, the byte offset of
// the next strip header.
//
// Invariants:
//   1. Strip headers, strip lengths and row lengths are used only inside the
//      element's data; a strip or row that lies outside, or a strip that
//      does not decode, gives white rows.
//   2. A strip is decoded once however many of its rows are asked for.
#include "raster.h"
#include "raster_int.h"
#include "elmtypes.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "meqry.h"
#include "placeholders.h"
#include "subcore.h"
#include <algorithm>
#include <cstring>

namespace {

// The row reader.
struct RowReader {
  uint8_t* strip = nullptr;   // decoded rows of the current strip
  int64_t strip_cap = 0;
  int32_t per_strip = 0;
  int32_t current = -1;       // strip held in `strip`
  int64_t next_off = 0;       // byte offset (behind the header) of strip current + 1
  int32_t decoded = 0;        // strips decoded (for tests)
  ELMPTR pic{};
} g_rr;

// The element's data bytes behind the 76-byte picture header.
struct PicData {
  const uint8_t* p = nullptr;
  int64_t n = 0;
};

PicData pic_data(ELMPTR e) {
  const int32_t a = vgk_h4(e.hp + HW_DATA1);
  const int32_t words = C_mgqry_getdleng(e);
  if (a <= 0 || words < PIC_HEADER_BYTES / 4) return {};
  return {reinterpret_cast<const uint8_t*>(&MD4D.base[a + 1]) + PIC_HEADER_BYTES,
          int64_t(words) * 4 - PIC_HEADER_BYTES};
}

V4PICTURE_MOD header_of(ELMPTR e) {
  V4PICTURE_MOD h{};
  int32_t w[19] = {};
  C_mgqry_retrve_l(e, 19, 0, w);
  std::memcpy(&h, w, sizeof h);
  return h;
}

// Drawing terms to view terms (to_view) or back, through the axis of the
// element's view; nothing turns while a detail is current.
void turn(V4PICTURE_MOD* h, const double* axis, bool to_view) {
  if (MODEL.mcurd != 0) return;
  const int32_t opt = to_view ? 2 : 1;
  double xy[2] = {h->x, h->y}, ab[2] = {h->a, h->b};
  C_geom_t2dpt(opt, axis, xy, xy);
  C_geom_t2dvc(opt, axis, ab, ab);
  h->x = xy[0], h->y = xy[1], h->a = ab[0], h->b = ab[1];
  const double s = axis[4] != 0 ? axis[4] : 1.0;
  if (to_view) h->scalex /= s, h->scaley /= s;
  else h->scalex *= s, h->scaley *= s;
}

V4PICTURE_MOD narrow(const V4PICTURE& v) {
  V4PICTURE_MOD h{};
  std::memcpy(&h, &v, 72);  // placement, scales, resolutions, rows, columns
  h.nplanes = int16_t(v.nplanes);
  h.photo = uint8_t(v.photo);
  h.comptype = uint8_t(v.comptype);
  return h;
}

// A picture element of the current model, valid and of type 2005.
bool is_picture(int32_t modno, int32_t mptr, ELMPTR* e) {
  if (IUE_change_model(modno) != 0) return false;
  *e = ELMPTR{MD.cmno, mptr};
  int32_t err = 1;
  C_mgqry_ptrchk(*e, &err);
  return err == 0 && C_mgqry_getgt(*e) == ELM_RASTER;
}

bool grow(uint8_t** buf, int64_t* cap, int64_t need) {
  if (need <= *cap) return true;
  if (need > 0x7FFFFFFF) return false;
  auto* q = static_cast<uint8_t*>(C_subcore_realloc(*buf, int32_t(need)));
  if (!q) return false;
  *buf = q;
  *cap = need;
  return true;
}

// Row `wanted` of a Group 4 picture into out (white when it cannot be had).
void g4_row(ELMPTR e, const PicData& d, int32_t rl, int32_t wanted, uint8_t* out) {
  std::memset(out, 0, size_t(rl));
  const int32_t strip = wanted / g_rr.per_strip;
  if (strip < g_rr.current || g_rr.pic.hp != e.hp || g_rr.pic.mno != e.mno) {  // restart from the first strip
    g_rr.current = -1;
    g_rr.next_off = 0;
    g_rr.pic = e;
  }
  while (g_rr.current < strip) {
    if (g_rr.next_off + PIC_STRIP_HEADER > d.n) return;
    uint32_t h[3];
    std::memcpy(h, d.p + g_rr.next_off, 12);
    const int64_t coded = h[0];
    const int64_t at = g_rr.next_off + PIC_STRIP_HEADER;
    if (coded > d.n - at) return;
    g_rr.next_off = at + coded;
    ++g_rr.current;
    if (g_rr.current < strip) continue;
    const int64_t bytes = int64_t(g_rr.per_strip) * rl;
    if (!grow(&g_rr.strip, &g_rr.strip_cap, bytes)) return;
    std::memset(g_rr.strip, 0, size_t(bytes));
    int32_t n = 0;
    const int32_t width = int32_t(std::min<uint32_t>(h[1], 0x7FFFFFF0u));
    // A strip that fails stays white from the row where it failed.
    (void)readG4(width, d.p + at, int32_t(coded), g_rr.strip, int32_t(bytes), &n);
    ++g_rr.decoded;
  }
  if (g_rr.current == strip) std::memcpy(out, g_rr.strip + int64_t(wanted - strip * g_rr.per_strip) * rl, size_t(rl));
}

}  // namespace

int32_t iue_strips_decoded() { return g_rr.decoded; }

extern "C" {

// ---- workers ----------------------------------------------------------------------------

int32_t IUE_getpic(int32_t iopt, int32_t modno, int32_t mptr, V4PICTURE* data) {
  if (IUE.init_flag == 0) return IUE_NOT_INIT;
  ELMPTR e{};
  if ((iopt != 1 && iopt != 2) || !is_picture(modno, mptr, &e)) return IUE_BAD_ARG;
  const int32_t sub = C_mgqry_getsgt(e);
  if (sub != 0 && sub != 1) return IUE_BAD_ARG;
  V4PICTURE_MOD h = header_of(e);
  if (iopt == 2) {
    double axis[5];
    C_meqry_getcp2(e, axis, 1);
    turn(&h, axis, true);
  }
  V4PICTURE v{};
  std::memcpy(&v, &h, 72);
  v.comptype = h.comptype;
  v.photo = h.photo;
  v.nplanes = h.nplanes;
  v.space = C_mgqry_getdleng(e) * 4 - PIC_HEADER_BYTES;
  v.color = C_mgqry_gethcolr(e);
  v.subtype = sub;
  *data = v;
  return IUE_OK;
}

int32_t IUE_getpcd(int32_t modno, int32_t mptr, int32_t row, int32_t* offset, int32_t* len, uint8_t* pic_data_out) {
  if (IUE.init_flag == 0) return IUE_NOT_INIT;
  ELMPTR e{};
  if (!is_picture(modno, mptr, &e)) return IUE_BAD_ARG;
  const V4PICTURE_MOD h = header_of(e);
  const PicData d = pic_data(e);
  const int64_t rl64 = h.nplanes == 1 ? (int64_t(h.ncolumns) + 7) / 8 : int64_t(h.ncolumns);
  if (rl64 < 1 || rl64 > PIC_STRIP_BYTES) return IUE_BAD_ARG;
  const int32_t rl = int32_t(rl64);
  if (row == -1) {
    const int64_t n = std::min<int64_t>(PIC_COLOURMAP_BYTES, d.n);
    std::memset(pic_data_out, 0, PIC_COLOURMAP_BYTES);
    if (n > 0) std::memcpy(pic_data_out, d.p, size_t(n));
    *offset = *len = PIC_COLOURMAP_BYTES;
    return IUE_OK;
  }
  if (row < 0 || *offset < 0) return IUE_BAD_ARG;
  switch (h.comptype) {
    case PIC_COMP_G4: {
      if (*offset == 0) {
        g_rr.per_strip = PIC_STRIP_BYTES / rl;
        g_rr.current = -1;
        g_rr.next_off = 0;
        g_rr.pic = e;
      }
      if (g_rr.per_strip < 1) g_rr.per_strip = PIC_STRIP_BYTES / rl;
      const int64_t wanted = int64_t(row) + *offset;
      if (wanted > 0x7FFFFFF0) return IUE_BAD_ARG;
      g4_row(e, d, rl, int32_t(wanted), pic_data_out);
      *offset = int32_t(wanted + 1);
      *len = rl;
      return IUE_OK;
    }
    case PIC_COMP_PACKBITS: {
      int64_t at = *offset;
      const uint8_t* last = nullptr;
      int32_t last_len = 0;
      for (int32_t k = 0; k <= row; ++k) {
        if (at + 2 > d.n) {
          last = nullptr;
          break;
        }
        const int32_t n = d.p[at] | (d.p[at + 1] << 8);
        if (n > d.n - at - 2) {
          last = nullptr;
          break;
        }
        last = d.p + at + 2;
        last_len = n;
        at += 2 + n;
      }
      *offset = int32_t(std::min<int64_t>(at, 0x7FFFFFFF));
      std::memset(pic_data_out, 0, size_t(rl));
      *len = rl;
      if (!last) return IUE_OK;  // outside the data: a white row
      int32_t out = rl;
      if (decompress_packbits(last, last_len, pic_data_out, &out) != 0) return -1;
      *len = out;
      return IUE_OK;
    }
    case PIC_COMP_RUNS: {
      // Rows begin 8 bytes behind the header; each ends with the first 0 at
      // or after its second byte.
      int64_t at = 8 + int64_t(*offset);
      int64_t start = -1, end = -1;
      for (int32_t k = 0; k <= row && at < d.n; ++k) {
        start = at;
        int64_t z = at + 1;
        while (z < d.n && d.p[z] != 0) ++z;
        end = z;
        at = z + 1;
      }
      *offset = int32_t(std::min<int64_t>(at - 8, 0x7FFFFFFF));
      int32_t n = rl;
      if (start < 0 || end > d.n) {
        std::memset(pic_data_out, 0, size_t(rl));
        *len = 1;
        return IUE_OK;
      }
      decmprlc(d.p + start, int32_t(end - start), pic_data_out, &n);
      *len = n;
      return IUE_OK;
    }
    default: return 1;
  }
}

int32_t IUE_cgpic(int32_t iopt, int32_t modno, int32_t mptr, V4PICTURE* data, const uint8_t* pic) {
  if (IUE.init_flag == 0) return IUE_NOT_INIT;
  ELMPTR e{};
  if ((iopt != 1 && iopt != 2) || !data || !is_picture(modno, mptr, &e)) return IUE_BAD_ARG;
  if (C_pdu_pdelm(e, 1, 1, 1) != 0) return 60;
  if (IUE_check_mod_elm(e) != 0) return IUE_PROTECTED;
  V4PICTURE_MOD h = narrow(*data);
  if (iopt == 2) {
    double axis[5];
    C_meqry_getcp2(e, axis, 1);
    turn(&h, axis, false);
  }
  if (data->color != C_mgqry_gethcolr(e)) C_mgrpl_chghcolr(e, data->color);
  if (data->subtype != C_mgqry_getsgt(e)) C_mgrpl_chgsgt(e, data->subtype);
  int32_t st = 0;
  if (pic) {
    if (data->space < 0 || int64_t(data->space) + PIC_HEADER_BYTES > 0x7FFFFFF0) return IUE_BAD_ARG;
    const int32_t words = (data->space + 3) / 4 + 19;
    auto* buf = static_cast<int32_t*>(C_subcore_malloc(words * 4));
    if (!buf) return 100;
    std::memset(buf, 0, size_t(words) * 4);
    std::memcpy(buf, &h, sizeof h);
    std::memcpy(reinterpret_cast<uint8_t*>(buf) + PIC_HEADER_BYTES, pic, size_t(data->space));
    C_mgrpl_repdat(e, words, buf, &st);
    if (st == 100) {
      (void)C_mgrpl_pack();
      C_mgrpl_repdat(e, words, buf, &st);
    }
    C_subcore_free(buf);
  } else {
    int32_t w[19];
    std::memcpy(w, &h, sizeof w);
    st = C_mgrpl_replce_l(e, 19, 0, w);
  }
  return IUE_change_elm_parts(st, e);
}

int32_t IUE_addpic(int32_t iopt, int32_t modno, V4PICTURE* data, const uint8_t* pic, int32_t* mptr) {
  if (IUE.init_flag == 0) return IUE_NOT_INIT;
  if ((iopt != 1 && iopt != 2) || !data || IUE_change_model(modno) != 0) return IUE_BAD_ARG;
  if (data->space < 0 || int64_t(data->space) + PIC_HEADER_BYTES > 0x7FFFFFF0 || (data->space > 0 && !pic))
    return IUE_BAD_ARG;
  V4PICTURE_MOD h = narrow(*data);
  if (iopt == 2) {
    int32_t vord = 0;
    double axis[5];
    C_meqry_getax(&vord, axis);
    turn(&h, axis, false);
  }
  const int32_t words = (data->space + 3) / 4 + 19;
  auto* buf = static_cast<int32_t*>(C_subcore_malloc(words * 4));
  if (!buf) return 6;
  std::memset(buf, 0, size_t(words) * 4);
  std::memcpy(buf, &h, sizeof h);
  if (data->space > 0) std::memcpy(reinterpret_cast<uint8_t*>(buf) + PIC_HEADER_BYTES, pic, size_t(data->space));
  int32_t hdata[8] = {ELM_RASTER, data->subtype, 1, 0, 0, data->color, 0, 0};
  int32_t name = 0, err = 0;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hdata, words, buf, &name, &p, &err);
  C_subcore_free(buf);
  if (err != 0) return 6;
  (void)C_mgqry_update(1);
  *mptr = p.hp;
  return IUE_OK;
}

// ---- entries ---------------------------------------------------------------------------------

int32_t VG_getpic(int32_t iopt, int32_t modno, int32_t mptr, V4PICTURE* data) {
  const bool t = iue_trace_begin("Entering GETPIC \n");
  if (t) IUE_lp(IUESTR.msg[0], modno), IUE_lp(IUESTR.msg[1], mptr);
  const int32_t st = IUE_getpic(iopt, modno, mptr, data);
  if (t) IUE_lp(IUESTR.msg[2], st);
  iue_trace_end(t, "Ending   GETPIC  \n\n");
  return int16_t(st);
}

int32_t VG_getpcd(int32_t modno, int32_t mptr, int32_t row, int32_t* offset, int32_t* len, uint8_t* pic_data_out) {
  const bool t = iue_trace_begin("Entering GETPCD \n");
  if (t) IUE_lp(IUESTR.msg[0], modno), IUE_lp(IUESTR.msg[1], mptr), IUE_lp("                       ROW    = %ld\n", row);
  const int32_t st = IUE_getpcd(modno, mptr, row, offset, len, pic_data_out);
  if (t && st == 0) IUE_lp("  Output parameters    OFFSET = %ld\n", *offset), IUE_lp("                       LEN    = %ld\n", *len);
  if (t && st != 0) IUE_lp(IUESTR.msg[2], st);
  iue_trace_end(t, "Ending   GETPCD  \n\n");
  return int16_t(st);
}

int32_t VG_cgpic(int32_t iopt, int32_t modno, int32_t mptr, V4PICTURE* data, const uint8_t* pic) {
  const bool t = iue_trace_begin("Entering CGPIC \n");
  if (t) IUE_lp(IUESTR.msg[3], iopt), IUE_lp(IUESTR.msg[0], modno), IUE_lp(IUESTR.msg[1], mptr);
  const int32_t st = IUE_cgpic(iopt, modno, mptr, data, pic);
  if (t) IUE_lp(IUESTR.msg[2], st);
  iue_trace_end(t, "Ending   CGPIC  \n\n");
  return int16_t(st);
}

int32_t VG_addpic(int32_t iopt, int32_t modno, V4PICTURE* data, const uint8_t* pic, int32_t* mptr) {
  const bool t = iue_trace_begin("Entering ADDPIC \n");
  if (t) IUE_lp(IUESTR.msg[3], iopt), IUE_lp(IUESTR.msg[0], modno);
  const int32_t st = IUE_addpic(iopt, modno, data, pic, mptr);
  if (t && st == 0) IUE_lp("                       MPTRAR = %ld\n", *mptr);
  if (t && st != 0) IUE_lp(IUESTR.msg[2], st);
  iue_trace_end(t, "Ending   ADDPIC  \n\n");
  return int16_t(st);
}

}  // extern "C"
