// The drafting-file writer of the save road: KZ_QDDModel_Save2 writes a
// model as a version-3 drafting file (always big-endian, the data area
// word-reversed when the compatibility flags ask for it), inline or with
// its areas as compressed application-data records 5001 and 5002; the
// helpers KZ_QDDModel_Save_dwgbgn (the store's write session),
// KZ_QDDModel_Save_apldata (raster records and sizes) and
// KZ_QDDModel_Save_drmcm (values for the model with id 9000).
//
// Writes DWIO.encode_mode, the model's drawing-management record and sizes;
// reads MODEL, MD. Invariants:
//  1. Every exit after the open gives the model back in its working form:
//     native byte order, texts in their memory code, the notes' blanks as a
//     load leaves them, plot origin unmarked, the same active and current
//     models; the failed open does so too. The save's own conversions stay:
//     layer words of elements outside views are 0, and a model with
//     dimensions keeps the saved form of its dimension groups (their fine
//     types back, their temporary elements erased).
//  2. A failed write inside the store's write session discards the
//     session's temporary file before the session ends, so the drawing that
//     was there stays as it was; outside a session the store commits only a
//     file as long as its preamble says.
#include "neighbour_svc.h"
#include "dwgfile.h"
#include "entity_svc.h"
#include "drmcm.h"
#include "dwgv3fmt.h"
#include "dwgswap_int.h"
#include "cfrec.h"
#include "drfprm.h"
#include "elmstore.h"
#include "mdlrecvr.h"
#include "meqry.h"
#include "nls_code.h"
#include "raster.h"
#include "storeclient.h"
#include "sysenv.h"
#include "v2v3.h"
#include "zct.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kRecordLength = 400;     // the header record of a written file
constexpr int32_t kPreambleTotal = 424;    // preamble, header record, free-header word
constexpr int32_t kWriteChunk = 1 << 20;   // bytes per write call
constexpr uint32_t kWriterMark = 0x5647'5647u;  // upper half of the stored plot origin x

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void put_be64(uint8_t* p, uint64_t v) {
  put_be32(p, uint32_t(v >> 32));
  put_be32(p + 4, uint32_t(v));
}

// Status of a failed store write, record or close (31, 60, 65 kept; 31 for
// a short transfer of 100 or more; 99 for the rest).
int32_t write_status(int32_t st) {
  if (st == 31 || st == 60 || st == 65) return st;
  return st >= 100 ? 31 : 99;
}

// The drawing being written, through the store kind's entries.
struct Dst {
  int32_t kind = 0;  // 0 drawing store, 2 client store
  int32_t hd = -1;
  bool open = false;

  int32_t write(const void* buf, int64_t n) {
    const auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0) {
      const int32_t step = int32_t(std::min<int64_t>(n, kWriteChunk));
      int32_t done = 0;
      const int32_t st = kind == 0 ? C_dwg_write(hd, p, step, &done) : C_dwg_c_write(hd, p, step, &done);
      if (st != 0) return write_status(st);
      if (done != step) return 31;
      p += step;
      n -= step;
    }
    return 0;
  }
  int32_t close() {
    if (!open) return 0;
    open = false;
    const int32_t st = kind == 0 ? C_dwg_close(hd) : C_dwg_c_close(hd);
    return st == 0 ? 0 : write_status(st);
  }
};

// The 400-byte header record of model m in the file's (big-endian) order,
// with the writer's mark in the plot origin.
void build_record(int32_t m, DRMCM_V3HDR* r) {
  std::memset(r, 0, sizeof *r);
  char pnfn[40] = {}, stat[2] = {}, tx[16] = {};
  int32_t dt = 0;
  C_mltmi_drmatr(0, m, pnfn, &dt, stat, tx);
  std::memcpy(r->idxpfn, pnfn, 40);
  std::memcpy(r->dwgtyp, &dt, 4);
  std::memcpy(r->drmydm, stat, 2);
  std::memcpy(r->txtdy3, tx, 12);
  char sec[1] = {}, pw[8] = {};
  C_mltmi_drmsec(0, m, sec, pw);
  r->idxflg[1] = sec[0];
  std::memcpy(r->passwd, pw, 8);
  C_mltmi_drmtxt(0, m, r->txtar1);
  char user[8], tim[4], yer[8], apid[3];
  C_mltmi_drmlog(0, m, 0, user, tim, yer, apid);
  std::memcpy(r->txtusr, user, 8);
  std::memcpy(r->txttim, tim, 4);
  std::memcpy(r->txtyer, yer, 8);
  r->txtdy3[10] = uint8_t(apid[0]);
  r->txtdy3[12] = uint8_t(apid[1]);
  r->txtdy3[13] = uint8_t(apid[2]);
  C_mltmi_drmlog(0, m, 1, user, tim, yer, apid);
  std::memcpy(r->offusr, user, 8);
  std::memcpy(r->offtim, tim, 4);
  std::memcpy(r->offyer, yer, 8);
  r->txtdy3[11] = uint8_t(apid[0]);
  r->txtdy3[14] = uint8_t(apid[1]);
  r->txtdy3[15] = uint8_t(apid[2]);
  int32_t flgs[2] = {};
  char label[1] = {};
  double dbl[11] = {};
  char form[40] = {};
  C_mltmi_drmplt(0, m, flgs, label, dbl, form);
  r->idxflg[0] = label[0];
  put_be32(r->pltflg, uint32_t(flgs[0]));
  put_be32(r->plt000, uint32_t(flgs[1]));
  auto* plt = reinterpret_cast<uint8_t*>(r) + offsetof(DRMCM_V3HDR, pltptx);
  for (int32_t k = 0; k < 11; ++k) {
    uint64_t bits = 0;
    std::memcpy(&bits, &dbl[k], 8);
    if (k == 0) bits = (uint64_t(kWriterMark) << 32) | (bits & 0xFFFF'FFFFu);
    put_be64(plt + 8 * k, bits);
  }
  std::memcpy(r->pltpfn, form, 40);
  char flg[4] = {};
  C_mltmi_drmflg(0, m, flg);
  // Held in memory as the reader turned it around: stored big-endian.
  r->dwgflg[0] = uint8_t(flg[3]);
  r->dwgflg[1] = uint8_t(flg[2]);
  r->dwgflg[2] = uint8_t(flg[1]);
  r->dwgflg[3] = uint8_t(flg[0]);
}

// The header-record values of a save in the model's record: name, logs,
// drawing type, compatibility flags (which may turn on the word-reversed
// data area) and the picture kind.
void set_record_values(int32_t m, const char* name) {
  char pnfn[40] = {}, stat[2] = {}, tx[16] = {};
  int32_t dt = 0;
  C_mltmi_drmatr(0, m, pnfn, &dt, stat, tx);
  // The record names the drawing in 20 bytes; the rest of the field is
  // cleared, not left with the tail of a longer name it was loaded under.
  std::memset(pnfn, ' ', 20);
  std::memset(pnfn + 20, 0, 20);
  std::memcpy(pnfn, name, strnlen(name, 20));
  std::memset(&dt, 0, 4);
  std::memcpy(&dt, "30", 2);
  C_cmpat_drmfck(tx);
  // Picture kind: "3" raster images and an image, "2" an image only, "1"
  // raster images only, blank neither.
  ELMPTR rp{};
  const bool raster = C_raster_gtptr(&rp) == 0;
  const bool image = MODEL.image_exist == 1;
  stat[1] = raster && image ? '3' : image ? '2' : raster ? '1' : ' ';
  C_mltmi_drmatr(1, m, pnfn, &dt, stat, tx);

  // The last-change log: now, and the current-file user, unless the
  // switches keep the stored ones.
  char user[8], tim[4], yer[8], apid[3];
  C_mltmi_drmlog(0, m, 1, user, tim, yer, apid);
  if (C_init1_flgfldat(2) != 1) {
    int32_t now[6] = {};
    SYS_env_date(1, now);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d", now[3] % 100, now[4] % 100);
    std::memcpy(tim, buf, 4);
    std::snprintf(buf, sizeof buf, "%04d%03d ", now[0] % 10000, now[1] % 1000);
    std::memcpy(yer, buf, 8);
  }
  if (C_init1_flgfluid(2) != 1) {
    const char* uid = C_drm_cfguid();
    std::memset(user, ' ', 8);
    std::memcpy(user, uid, strnlen(uid, 8));
  }
  apid[0] = 0;
  apid[1] = 100;
  apid[2] = 0;
  C_mltmi_drmlog(1, m, 1, user, tim, yer, apid);
  int32_t t6[6] = {};
  C_mltmi_miqtim(m, t6);
  char cuser[8], ctim[4], cyer[8], capid[3];
  C_mltmi_drmlog(0, m, 0, cuser, ctim, cyer, capid);
  if (std::all_of(t6, t6 + 6, [](int32_t v) { return v == 0; })) {
    std::memcpy(cuser, user, 8);
    std::memcpy(ctim, tim, 4);
    std::memcpy(cyer, yer, 8);
  }
  capid[0] = 0;
  if (capid[1] == 0 && capid[2] == 0) capid[1] = 100;
  C_mltmi_drmlog(1, m, 0, cuser, ctim, cyer, capid);
}

}  // namespace

// Discards the temporary file of an open write session (after a failure),
// so that the session's end has nothing to commit.
void dwgfile_discard_session(int32_t kind) {
  TAG_V4DWGF_2 s;
  C_ctl_io_dwg41f_tbl(1, &s);
  if (s.bgn_flg != 1 || s.end_flg != 0 || s.szWrkFName[0] == 0 || kind != DWIO_FSYS_CLIENT) return;
  (void)C_dwg_c_delete(s.szHostName, s.szWrkDir, s.szWrkFName, 0);
}

namespace {

// One area as one application-data record (mode 2, compression kind 1);
// *stored gets the record's stored length.
int32_t write_area_record(int32_t kind, int32_t id, const int32_t* words, int32_t n, const char* host,
                          const char* vol, const char* group, const char* user, const char* name, int32_t* stored) {
  const int32_t len = n * 4;
  int32_t hd = 0;
  int32_t st = kind == 0 ? C_apl_opnapd(host, vol, group, user, name, id, 2, 1, len, &hd)
                         : C_apl_c_opnapd(host, user, name, id, 2, 1, len, &hd);
  if (st != 0) return write_status(st);
  st = kind == 0 ? C_apl_wrtapd(hd, words, len) : C_apl_c_wrtapd(hd, words, len);
  int32_t olen = 0;
  const int32_t cst = kind == 0 ? C_apl_clsapd(hd, &olen) : C_apl_c_clsapd(hd, &olen);
  if (st != 0) return write_status(st);
  if (cst != 0) return write_status(cst);
  *stored = olen;
  return 0;
}

// Writes the data area of the current model, from a word-reversed copy when
// the word-order mode asks for it.
template <class Writer>
int32_t write_data_area(int32_t n, Writer&& w) {
  int32_t* area = MD4D.base;
  const bool reversed = DWIO.encode_mode == 1;
  if (reversed && C_cvt_encode(0, &area, n) != 0) return 99;
  const int32_t st = w(area, n);
  if (reversed) C_cvt_encode(1, &area, n);
  return st;
}

}  // namespace

extern "C" {

int32_t KZ_QDDModel_Save_dwgbgn(int32_t mno, int32_t compressed) {
  (void)mno;
  if (C_sgldbl_qrymtype() != 3) return 1;
  ELMPTR rp{};
  TAG_VGSV_V4DWGBGN bgn{12, (compressed ? 2 : 0) + (C_raster_gtptr(&rp) == 0 ? 1 : 0), nullptr};
  (void)C_dwg_v4dwgbgn(&bgn);
  return 1;
}

int32_t KZ_QDDModel_Save_apldata(int32_t kind, int32_t mno, int32_t flags, int32_t row, const char* host,
                                 const char* vol, const char* group, const char* user, const char* name) {
  (void)flags;
  (void)row;
  if (C_sgldbl_qrymtype() != 3) return 1;
  int32_t stored = 0;
  if (C_raster_rstrwrit(kind, mno, host, vol, group, user, name, &stored) != 0) return 0;
  int32_t total = 0, rec = 0, apl = 0;
  C_mltmi_dwsiz(0, mno, &total, &rec, &apl);
  if (stored > 0) apl += stored + 8;
  if (apl != 0) {
    apl += 4;
    total += apl;
  }
  C_mltmi_dwsiz(1, mno, &total, &rec, &apl);
  return 1;
}

int32_t KZ_QDDModel_Save_drmcm() {
  const int32_t from = MD.cmno, to = C_mltmi_mifind(9000);
  if (!vgk_model_valid(from) || !vgk_model_valid(to) || from == to) return 0;
  char title[100];
  C_mltmi_drmtxt(0, from, title);
  C_mltmi_drmtxt(1, to, title);
  for (int32_t type = 0; type < 2; ++type) {
    char user[8], tim[4], yer[8], apid[3];
    C_mltmi_drmlog(0, from, type, user, tim, yer, apid);
    C_mltmi_drmlog(1, to, type, user, tim, yer, apid);
  }
  char sec[1], pw[8];
  C_mltmi_drmsec(0, from, sec, pw);
  C_mltmi_drmsec(1, to, sec, pw);
  int32_t flgs[2];
  char label[1], form[40];
  double dbl[11];
  C_mltmi_drmplt(0, from, flgs, label, dbl, form);
  C_mltmi_drmplt(1, to, flgs, label, dbl, form);
  return 0;
}

int32_t KZ_QDDModel_Save2(int32_t kind, int32_t compressed, int32_t mno, const char* host, const char* vol,
                          const char* group, const char* user, const char* name) {
  C_cvt_encmode(0);
  if (!vgk_model_valid(mno)) return 0;
  host = host ? host : "";
  vol = vol ? vol : "";
  group = group ? group : "";
  user = user ? user : "";
  name = name ? name : "";
  const int32_t prev_active = MD.amno, prev_current = MD.cmno;
  auto restore_models = [&] {
    if (vgk_model_valid(prev_active)) C_mltmi_miactv(prev_active);
    if (vgk_model_valid(prev_current)) C_mltmi_micrnt(prev_current);
  };
  C_mltmi_miactv(mno);
  C_mltmi_micrnt(mno);
  if (C_cvt_vtmax(1) != 0) {
    restore_models();
    return 0;
  }
  (void)KZ_layer_convert();  // layer words outside views are not saved
  C_utdim_cvdimtyp(1);
  if (NLS_code_cnvmain(1, mno) != 0) {
    (void)NLS_code_cnvmain(0, mno);
    restore_models();
    return 0;
  }
  // Every exit from here converts the texts back and restores the models
  // and the unmarked plot origin (the record's copy is never marked: the
  // mark is put into the written bytes only).
  auto finish = [&](int32_t result) {
    (void)NLS_code_cnvmain(0, mno);
    C_mltmi_micrnt(mno);
    (void)C_cvt_vtmax(0);  // the notes' blanks back, as a load leaves them
    restore_models();
    return result;
  };
  if (kind == DWIO_FSYS_CLIENT && C_sgldbl_qrymtype() != 3) return finish(0);
  if (kind != DWIO_FSYS_STORE && kind != DWIO_FSYS_CLIENT) return finish(0);
  C_mltmi_micrnt(mno);
  const int32_t munint = MODEL.munint, mdatao = MODEL.mdatao;
  const int32_t hwords = munint - 1, dwords = mdatao - 1;

  // Sizes.
  int64_t area_bytes = 0;
  if (compressed) {
    area_bytes = int64_t(S_srv_zct_query_encodedminlen(MD4H.base, uint32_t(hwords) * 4)) +
                 S_srv_zct_query_encodedminlen(MD4D.base, uint32_t(dwords) * 4);
  } else {
    area_bytes = (int64_t(munint) + mdatao) * 4 - 8;
  }
  int64_t total = area_bytes + kPreambleTotal;
  if (total > 0x7FFF'FFFF) return finish(0);

  // The header record.
  char padded[21] = {};
  std::snprintf(padded, sizeof padded, "%-20.20s", name);
  set_record_values(mno, padded);
  DRMCM_V3HDR rec;
  build_record(mno, &rec);
  char attrs[13] = {rec.idxflg[0], rec.idxflg[1], rec.drmydm[0], rec.drmydm[1], '.', '.', '.', '.', '.', '.', 0};

  // Open.
  char fname[1100] = {};
  if (kind == DWIO_FSYS_STORE) {
    std::snprintf(fname, sizeof fname, "%s", name);
  } else {
    char base[64] = {};
    std::snprintf(base, sizeof base, "%.40s", name);
    C_dwio_exosnm(1, base, fname);
  }
  Dst dst;
  dst.kind = kind;
  {
    const int32_t st = kind == DWIO_FSYS_STORE
                           ? C_dwg_open(host, vol, group, user, fname, 1, attrs, 1, int32_t(total), &dst.hd)
                           : C_dwg_c_open(host, user, fname, 1, attrs, 1, int32_t(total), &dst.hd);
    if (st != 0) return finish(st == 56 ? 120 : 0);
  }
  dst.open = true;
  if (compressed) total = kPreambleTotal;

  // Preamble, header record and free-header word.
  int32_t status = 0;
  {
    uint8_t head[kPreambleTotal] = {};
    put_be32(head, uint32_t(total));
    put_be32(head + 4, uint32_t(kRecordLength));
    put_be32(head + 8, uint32_t(compressed ? 1 : munint));
    put_be32(head + 12, uint32_t(compressed ? 1 : mdatao));
    std::memcpy(head + 20, &rec, sizeof rec);
    put_be32(head + 20 + kRecordLength, uint32_t(MODEL.mfree));
    status = dst.write(head, sizeof head);
  }

  // The areas in the file's order.
  int32_t aplsz = 0;
  if (status == 0) {
    SwapForWrite swap(munint, mdatao, MODEL.mfree);
    if (swap.to_file() < 0) status = 99;
    if (status == 0 && !compressed) {
      status = dst.write(MD4H.base, int64_t(hwords) * 4);
      if (status == 0)
        status = write_data_area(dwords, [&](const int32_t* a, int32_t n) { return dst.write(a, int64_t(n) * 4); });
    } else if (status == 0) {
      status = dst.close();
      int32_t stored = 0;
      if (status == 0)
        status = write_area_record(kind, DWGV3_APL_HDRAREA, MD4H.base, hwords, host, vol, group, user, fname, &stored);
      if (status == 0) {
        aplsz += stored + 8;
        status = write_data_area(dwords, [&](const int32_t* a, int32_t n) {
          return write_area_record(kind, DWGV3_APL_DATAREA, a, n, host, vol, group, user, fname, &stored);
        });
        if (status == 0) aplsz += stored + 8;
      }
    }
    if (swap.to_native() < 0 && status == 0) status = 99;
  }
  if (status == 0) {
    int32_t t = int32_t(total), r = kRecordLength;
    C_mltmi_dwsiz(1, mno, &t, &r, &aplsz);
  }
  const int32_t cst = dst.close();
  if (status == 0) status = cst;
  if (status != 0) dwgfile_discard_session(kind);
  C_cvt_encmode(0);
  return finish(status == 0 ? 1 : 0);
}

}  // extern "C"
