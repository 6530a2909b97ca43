// The version-3 drafting-file reader C_dwio_miload and its load fix-ups:
// word order of the data area (C_cvt_encmode, C_cvt_encode) and the padding
// of notes (C_cvt_vtmax).
//
// Reads and writes DWIO (check_swap_flag, encode_mode), the model table MD,
// MODEL of the new model, V2V3MD.sgl_dbl; reads MIMG1 limits. Calls the
// store client (C_dwg_*, C_dwg_c_*, C_apl_*), the element store, the model
// recovery and the conversions of later areas.
//
// Invariants of a load:
//  1. Nothing is sized from the file before it is checked: the preamble's
//     header-record length (64..1000), the drawing type and compatibility
//     flags, the area sizes (12k + 1 headers, no more than the preamble's
//     total length, no more than the slot's limits) are checked first, and
//     the areas grow in steps of at most kReadChunk words as bytes arrive,
//     so a file that lies about its sizes costs no more memory than it has.
//  2. A short read is DWIO_DAMAGED on every store kind.
//  3. A failed load leaves no slot open, the handle closed once, *mno 0 and
//     the previous current model current again.
//  4. Areas the reader refuses (a partial header area, areas past the
//     preamble's total, a used header's pointer outside the areas or a block
//     of it past the data area, a directory list outside the header area)
//     fail the load; the as-read mode (dwgfile_load_as_read, for the
//     integrity test) reads them as the file holds them and then runs no
//     load step that follows a pointer. Sizes stay bounded by the bytes the
//     file holds either way.
//  5. An area size word of 1 whose application-data record the drawing
//     does not hold (the store's 47) is a damaged drawing in either mode.
#include "neighbour_svc.h"
#include "dwgfile.h"
#include "elmtypes.h"
#include "mdlrecvr.h"
#include "mltmi.h"
#include "drmcm.h"
#include "dwgv3fmt.h"
#include "dwkeep_int.h"
#include "pagewarm.h"
#include "dwgswap_int.h"
#include "drmconv.h"
#include "entity_svc.h"
#include "meqry.h"
#include "storeclient.h"
#include "aplarea.h"
#include "subcore.h"
#include "sysfile.h"
#include "v2v3.h"
#include "vgparams.h"
#include "zct.h"
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The last load's findings (dwgfile_last_damage) and the as-read mode.
int32_t g_last_damage = DWIO_SOUND;
int32_t g_last_free_word = 0;
bool g_as_read = false;

// Words per read step (256 KB): the store hands each step over through a
// buffer of its own, which stays in the cache at this size.
constexpr int32_t kReadChunk = 1 << 16;
// Data areas from this many words up are converted to native order while
// they are read (SwapFollower).
constexpr int64_t kFollowWords = int64_t(1) << 20;
constexpr int32_t kBigLimit = 0x0A000000;

// Statuses of the store entries that the reader passes on or maps.
enum StoreStatus : int32_t {
  kStoreOk = 0,
  kStoreNotFound = 2,
  kStoreShortRead = 31,
  kStoreNoRecord = 47,  // the drawing holds no application-data record of that id
  kStore60 = 60,
  kStore65 = 65,
};

int32_t map_store(int32_t st) {
  switch (st) {
    case kStoreOk: return DWIO_OK;
    case kStoreNotFound: return DWIO_NOT_FOUND;
    case kStoreShortRead: return DWIO_DAMAGED;
    case kStore60: return DWIO_STORE_60;
    case kStore65: return DWIO_STORE_65;
    default: return DWIO_STORE_FAILED;
  }
}

// One open drawing of any store kind.
struct Src {
  int32_t fsys = 1;
  int32_t hd = -1;
  SFILE* fp = nullptr;
  bool open = false;

  int32_t close() {
    if (!open) return DWIO_OK;
    open = false;
    if (fsys == DWIO_FSYS_OSFILE) return SYS_file_close(fp) != 0 ? DWIO_DAMAGED : DWIO_OK;
    const int32_t st = fsys == DWIO_FSYS_STORE ? C_dwg_close(hd) : C_dwg_c_close(hd);
    return map_store(st);
  }
  // Reads exactly n bytes: DWIO_OK, DWIO_DAMAGED for a short read, or the
  // mapped store status.
  int32_t read(void* buf, int32_t n) {
    if (n <= 0) return DWIO_OK;
    if (fsys == DWIO_FSYS_OSFILE) return SYS_file_read(fp, buf, n) == n ? DWIO_OK : DWIO_DAMAGED;
    int32_t got = 0;
    const int32_t st = fsys == DWIO_FSYS_STORE ? C_dwg_read(hd, buf, n, &got) : C_dwg_c_read(hd, buf, n, &got);
    if (st >= 1 && st <= 99) return map_store(st);
    return got == n ? DWIO_OK : DWIO_DAMAGED;
  }
  // Bytes of the drawing after byte `pos`, the read position: -1 when the
  // store cannot tell, -2 when asking it lost the read position.
  int64_t bytes_after(int64_t pos) {
    if (fsys == DWIO_FSYS_OSFILE) return int64_t(SYS_file_length(fp)) - pos;
    auto seek = [&](int32_t fn, int32_t cp, int32_t* rp) {
      return fsys == DWIO_FSYS_STORE ? C_dwg_seek(hd, fn, cp, rp) : C_dwg_c_seek(hd, fn, cp, rp);
    };
    int32_t end = 0, back = 0;
    if (seek(2, 0, &end) != 0) return -1;
    if (seek(0, int32_t(pos), &back) != 0 || back != pos) return -2;
    return std::max<int64_t>(0, int64_t(end) - pos);
  }
};

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t le32(const uint8_t* p) { return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]; }

// Grows area opt of model m to hold `want` words on the way to `room`: at
// least doubling, so that an area whose size is not known beforehand is
// copied a bounded number of times. The words below `n`, which the read
// fills, are not cleared first. DWIO_OK, or DWIO_NO_MEMORY when it cannot
// grow.
int32_t grow_area(int32_t m, int32_t opt, int32_t want, int32_t room, int32_t n) {
  const _INDEX& a = opt == 0 ? MD.mddir[m - 1].h : MD.mddir[m - 1].d;
  if (want <= int32_t(a.len)) return DWIO_OK;
  const int32_t to = int32_t(std::min<int64_t>(room, std::max<int64_t>(want, 2 * int64_t(a.len))));
  return vgk_area_grow_unfilled(m, opt, std::max(to, want), n) != 0 ? DWIO_NO_MEMORY : DWIO_OK;
}

// The words an area of n declared words is first sized to: its final room
// when the bytes that can still arrive (`deliverable`, -1 unknown) can fill
// it, else no more than those bytes (one read step when unknown); it grows
// as further bytes arrive.
int32_t first_size(int32_t n, int32_t room, int64_t deliverable) {
  if (deliverable / 4 >= n) return room;
  if (deliverable < 0) return std::min(room, kReadChunk);
  return int32_t(deliverable / 4) + 1;
}

// Reads n words of area opt (0 header, 1 data) of model m from word 1 into
// an area of `room` words, sized once when the file can deliver them. When
// `swap` is given (the areas of the current model, read header area first),
// the conversion to native order follows the read of an area sized once:
// from the header area's first words when that area is, else from the data
// area's once the header area is in (*swap is then set; a failed read leaves
// it to be given up); mfree is the head of the free-header list.
int32_t read_area(Src& src, int32_t m, int32_t opt, int32_t n, int32_t room, int64_t deliverable,
                  std::optional<SwapFollower>* swap = nullptr, int32_t hsize = 0, int32_t dsize = 0,
                  int32_t mfree = 0) {
  const int32_t first = first_size(n, room, deliverable);
  if (vgk_area_grow_unfilled(m, opt, first, n) != 0) return DWIO_NO_MEMORY;
  // An area sized once does not move while it fills: its pages can be
  // faulted in ahead of the reads, and the conversion can follow them.
  {
    const bool once = first == room;
    const _INDEX& sized = opt == 0 ? MD.mddir[m - 1].h : MD.mddir[m - 1].d;
    PageWarmer warm(once ? sized.data : nullptr, size_t(std::max(n, 0)) * 4);
    const bool follow = once && swap != nullptr;
    if (follow) {
      if (opt == 0) swap->emplace(SwapFollower::FromHeaders{}, hsize, dsize, mfree, n);
      else if (swap->has_value()) (*swap)->data_in_place();
      else swap->emplace(hsize, dsize, mfree);
    }
    for (int32_t done = 0; done < n;) {
      const int32_t step = std::min(kReadChunk, n - done);
      if (grow_area(m, opt, done + step, room, n) != 0) return DWIO_NO_MEMORY;
      _INDEX& a = opt == 0 ? MD.mddir[m - 1].h : MD.mddir[m - 1].d;
      if (int32_t st = src.read(a.data + done, step * 4); st != 0) return st;
      done += step;
      if (follow && opt == 0) (*swap)->headers_up_to(done);
      else if (follow) (*swap)->read_up_to(done);
    }
  }
  return C_mltmi_miexp(m, opt, room) != 0 ? DWIO_NO_MEMORY : DWIO_OK;
}

// Reads one application-data record (the area of a large model) into area
// opt of model m: n words expected, in an area of `room` words. The area is
// sized from the record's claim only as far as `deliverable` bytes (what
// the record's stored bytes can produce, -1 unknown) reach, and grows as
// bytes arrive, so that a record claiming more than it holds costs no more
// than its bytes.
int32_t read_apl_area(int32_t fsys, int32_t m, int32_t opt, int32_t id, int32_t n, int32_t room,
                      int64_t deliverable, const char* host, const char* vol, const char* group, const char* user,
                      const char* dwg) {
  if (n <= 0) return DWIO_OK;
  if (vgk_area_grow_unfilled(m, opt, first_size(n, room, deliverable), n) != 0) return DWIO_NO_MEMORY;
  int32_t hd = 0;
  int32_t st = fsys == DWIO_FSYS_STORE ? C_apl_opnapd(host, vol, group, user, dwg, id, 1, 1, 0, &hd)
                                       : C_apl_c_opnapd(host, user, dwg, id, 1, 1, 0, &hd);
  if (st != 0) return map_store(st);
  int64_t total = 0;
  bool grown = true;
  for (int32_t done = 0; done < n;) {
    const int32_t step = std::min(kReadChunk, n - done);
    if (grow_area(m, opt, done + step, room, n) != 0) {
      grown = false;
      break;
    }
    _INDEX& a = opt == 0 ? MD.mddir[m - 1].h : MD.mddir[m - 1].d;
    int32_t got = 0;
    st = fsys == DWIO_FSYS_STORE ? C_apl_redapd(hd, a.data + done, step * 4, &got)
                                 : C_apl_c_redapd(hd, a.data + done, step * 4, &got);
    if (st != 0 || got != step * 4) {
      total += std::max(got, 0);
      break;
    }
    total += got;
    done += step;
  }
  int32_t olen = 0;
  const int32_t cst = fsys == DWIO_FSYS_STORE ? C_apl_clsapd(hd, &olen) : C_apl_c_clsapd(hd, &olen);
  if (!grown) return DWIO_NO_MEMORY;
  if (st >= 1 && st <= 99) return map_store(st);
  if (total != int64_t(n) * 4) return DWIO_DAMAGED;
  if (cst >= 1 && cst <= 99) return map_store(cst);
  return C_mltmi_miexp(m, opt, room) != 0 ? DWIO_NO_MEMORY : DWIO_OK;
}

// Plot element 3300 of the current model into the model's plot values.
void copy_plot_element(int32_t m) {
  ELMPTR pe{};
  if (C_meqry_getmdlh(ELM_PLOT, &pe) != 0) return;
  int32_t err = 0;
  C_mgqry_ptrchk(pe, &err);
  if (err != 0 || C_mgqry_getdleng(pe) < 36) return;
  int32_t flgs[2] = {};
  char label[1] = {};
  double dbl[11] = {};
  char form[40] = {};
  C_mltmi_drmplt(0, m, flgs, label, dbl, form);
  flgs[0] = vgk_payload(pe.hp, 1);
  const double v = vgk_d8(vgk_h4(pe.hp + HW_DATA1) + 2 + 2);
  flgs[1] = (v > -2147483648.0 && v < 2147483648.0) ? int32_t(v) : 0;
  for (int32_t k = 0; k < 11; ++k) dbl[k] = vgk_d8(vgk_h4(pe.hp + HW_DATA1) + 2 + 4 + 2 * k);
  for (int32_t k = 0; k < 10; ++k) {
    const int32_t w = vgk_payload(pe.hp, 26 + k);
    std::memcpy(form + 4 * k, &w, 4);
  }
  C_mltmi_drmplt(1, m, flgs, label, dbl, form);
}

// Every pointer of a used header lies inside the areas: blocks inside the
// data area (with a length of at least its 2-word prefix that ends inside
// the area), owners and chain neighbours inside the header area. A file
// whose headers point elsewhere is damaged; nothing after the load is
// asked to follow such a pointer. DWIO_SOUND, or what is wrong.
int32_t pointers_inside(int32_t munint, int32_t mdatao) {
  for (int32_t hp = 1; hp + 11 < munint; hp += 12) {
    const int32_t* h = &MD4H.base[hp - 1];
    // The walk waits on memory: ask for the headers ahead, and for the data
    // block of a header nearer ahead (its words already asked for).
    if (hp + 12 * 32 + 11 < munint) __builtin_prefetch(h + 12 * 32);
    if (hp + 12 * 8 + 11 < munint && uint32_t(h[12 * 8 + HW_DATA1]) - 1u < uint32_t(mdatao - 1))
      __builtin_prefetch(&MD4D.base[h[12 * 8 + HW_DATA1] - 1]);
    if (h[HW_DATA1] == 0) continue;  // a free header
    for (int32_t w : {HW_DATA1, HW_DATA2, HW_SET, HW_ATTRIB}) {
      if (h[w] < 0 || h[w] >= mdatao || (w == HW_DATA1 && h[w] == 0)) return DWIO_POINTER_OUTSIDE;
      if (h[w] == 0) continue;
      const int32_t len = MD4D.base[h[w] - 1];
      if (len < 2 || int64_t(h[w]) + len > mdatao) return DWIO_BLOCK_PAST_AREA;
    }
    for (int32_t w : {HW_VIEW, HW_UP, HW_DOWN}) {
      if (h[w] < 0 || h[w] >= munint) return DWIO_POINTER_OUTSIDE;
    }
  }
  return DWIO_SOUND;
}

// The element pointers of the directory lists of the current model (view
// list 3002: the odd words of its pairs; detail list 3003 and part-holder
// list 3400: their counted entries) are 0 or lie inside the header area. The
// cell index of the load is sized by these pointers, so a file with others
// is damaged.
bool directory_lists_inside() {
  for (int32_t gt : {3002, 3003, 3400}) {
    ELMPTR e{};
    if (C_meqry_getmdlh(gt, &e) != 0) continue;
    const int32_t a = vgk_h4(e.hp + HW_DATA1);
    const int32_t plen = vgk_d4(a) - 2;
    if (a < 1 || plen < 1) continue;
    auto ok = [](int32_t hp) { return hp >= 0 && hp < MODEL.munint; };
    if (gt == ELM_VIEW_LIST) {
      for (int32_t k = 0; k + 1 < plen; k += 2)
        if (!ok(vgk_d4(int64_t(a) + 3 + k))) return false;
    } else {
      const int32_t n = std::min(vgk_d4(a + 2), plen - 1);
      for (int32_t k = 1; k <= n; ++k)
        if (!ok(vgk_d4(int64_t(a) + 2 + k))) return false;
    }
  }
  return true;
}

// The steps every loaded model goes through, with model m current and prev
// the model that was current before the load: repair, text padding and
// codes, cells and the view "PV", plot values and the conversions of later
// areas. 0, or the status of the load.
int32_t finish_model(int32_t m, int32_t prev) {
  // Model repair with the new model active.
  const int32_t prev_active = MD.amno;
  C_mltmi_miactv(m);
  // The texts and splines the repair meets: the conversions below visit only
  // them (the splines only while no header was taken, freed or moved since);
  // the same for the headers the dimension-type walk changes, and only if
  // the repair itself took no header after its pass listed them.
  VgkHeaderList texts, splines, dim_walk;
  const uint32_t takes_before_repair = vgk_crt_headers_taken();
  const int32_t recovered = vgk_merpl_mdlrecvr_listing(&texts, &splines, &dim_walk);
  const bool repair_took = vgk_crt_headers_taken() != takes_before_repair;
  if (prev_active != 0 && vgk_model_valid(prev_active)) C_mltmi_miactv(prev_active);
  if (prev != 0 && vgk_model_valid(prev)) C_mltmi_micrnt(prev);
  C_mltmi_micrnt(m);
  if (recovered == VGK_RECOVERY_NO_MEMORY) return DWIO_NO_MEMORY;
  splines.seal();
  dim_walk.seal();

  // Note padding and character codes, in one pass over the texts (each
  // step reads and writes only the element at hand).
  if (vgk_nls_convert_model(0, m, vgk_cvt_vtmax_note, &texts) != 0) return DWIO_NO_MEMORY;

  // Cells and the view "PV".
  C_mltmi_micrnt(m);
  if (!directory_lists_inside()) {
    g_last_damage = DWIO_LIST_OUTSIDE;
    return DWIO_DAMAGED;
  }
  C_cel_frcel(m);
  // An index that cannot be made whole for want of memory fails the load:
  // what the later steps look up through it would be missed without a word.
  if (C_cel_mkcel(m) == 212) return DWIO_NO_MEMORY;
  {
    ELMPTR pv{};
    int32_t iret = 1;
    char id[3] = "PV";
    C_meqry_vuid(1, id, &pv, &iret);
    if (iret == 0) C_mgoper_activvp(pv);
  }

  // Plot values and the conversions of later areas.
  const int32_t prev_active2 = MD.amno;
  C_mltmi_miactv(m);
  copy_plot_element(m);
  vgk_utdim_cvdimtyp_listed(0, repair_took ? nullptr : &dim_walk);
  C_mltmi_micrnt(m);
  (void)C_pdu_cvtpdset();
  C_pctut_erasepct();
  vgk_spflg_cvflgtyp_listed(0, &splines);
  if (prev_active2 != 0 && vgk_model_valid(prev_active2)) C_mltmi_miactv(prev_active2);
  if (prev != 0 && vgk_model_valid(prev)) C_mltmi_micrnt(prev);
  C_mltmi_micrnt(m);

  return DWIO_OK;
}

// Status of the version-2 reader as the reader's own.
int32_t map_v2(int32_t st) {
  switch (st) {
    case 0: return DWIO_OK;
    case 2: return DWIO_NO_MEMORY;
    case 5: return DWIO_V2_INCONSISTENT;
    case 100: return DWIO_TOO_LARGE;
    case 300: return DWIO_TABLE_FULL;
    case 900: return DWIO_NEEDS_NEWER_READER;
    case 600: {
      const int32_t e = V2V3MD.cvt_error;
      return e == 0 || e == 31 ? DWIO_DAMAGED : e == 60 ? DWIO_STORE_60 : e == 65 ? DWIO_STORE_65 : DWIO_STORE_FAILED;
    }
    default: return DWIO_STORE_FAILED;
  }
}

}  // namespace

void dwio_size_follows(int32_t m, int64_t headers, int64_t data) {
  C_mltmi_micrnt(m);
  int32_t dwgsz = 0, dmnsz = 0, aplsz = 0;
  if (C_mltmi_dwsiz(0, m, &dwgsz, &dmnsz, &aplsz) != 0) return;
  const int64_t grown = 4 * ((int64_t(MODEL.munint) - headers) + (int64_t(MODEL.mdatao) - data));
  dwgsz = int32_t(std::clamp<int64_t>(int64_t(dwgsz) + grown, INT32_MIN, INT32_MAX));
  C_mltmi_dwsiz(1, m, &dwgsz, &dmnsz, &aplsz);
}

extern "C" {

int32_t C_dwio_miload(int32_t fsys, int32_t type, const char* host, const char* vol, const char* group,
                      const char* user, const char* dwgid, int32_t* mno) {
  *mno = 0;
  C_cvt_encmode(0);
  g_last_damage = DWIO_SOUND;
  g_last_free_word = 0;
  if (MD.mdcnt + 1 > 1000) return DWIO_TABLE_FULL;
  if (fsys != DWIO_FSYS_STORE && fsys != DWIO_FSYS_OSFILE && fsys != DWIO_FSYS_CLIENT) return DWIO_STORE_FAILED;
  host = host ? host : "";
  vol = vol ? vol : "";
  group = group ? group : "";
  user = user ? user : "";
  dwgid = dwgid ? dwgid : "";

  if (fsys == DWIO_FSYS_STORE) {
    int32_t ver[2] = {}, fmt = 0;
    const int32_t st = C_dwg_getdwgv(host, vol, group, user, dwgid, ver, &fmt);
    if (st >= 1 && st <= 99) return map_store(st);
    if (ver[0] < 3) {  // a version-2 drawing: the version-2 reader loads and converts it
      const int32_t prev = MD.cmno;
      int32_t m = 0;
      int32_t st = map_v2(C_V2_miload(type, host, vol, group, user, dwgid, &m));
      if (st == DWIO_OK) {
        C_mltmi_micrnt(m);
        if ((st = finish_model(m, prev)) == DWIO_OK) {
          *mno = m;
          return DWIO_OK;
        }
        C_mltmi_miclos(m);
      }
      if (prev != 0 && vgk_model_valid(prev)) C_mltmi_micrnt(prev);
      return st;
    }
  }

  // A new slot for the drawing.
  const int32_t prev = MD.cmno;
  const int32_t hlim = type == 0 ? MIMG1.mhamax : kBigLimit;
  const int32_t dlim = type == 0 ? MIMG1.mdamax : kBigLimit;
  const int32_t m = C_mltmi_miopen(hlim, dlim);
  if (m == 0) return DWIO_NO_MEMORY;
  C_mltmi_micrnt(m);
  V2V3MD.sgl_dbl[m - 1] = 3;

  Src src;
  src.fsys = fsys;
  int32_t status = 0;
  std::optional<SwapFollower> follower;  // the conversion to native order following the read
  auto fail = [&](int32_t st) {
    follower.reset();  // its thread must be gone before the areas are
    src.close();
    C_mltmi_miclos(m);
    if (prev != 0 && vgk_model_valid(prev)) C_mltmi_micrnt(prev);
    *mno = 0;
    return st;
  };

  // Open the drawing in its store.
  char fname[1025] = {};
  if (fsys == DWIO_FSYS_CLIENT) {
    char dwg[64] = {};
    std::strncpy(dwg, dwgid, 40);
    C_dwio_exosnm(1, dwg, fname);
  } else {
    std::strncpy(fname, dwgid, 1024);
  }
  if (fsys == DWIO_FSYS_OSFILE) {
    src.fp = SYS_file_open(fname, "rb", 0);
    if (!src.fp) return fail(DWIO_NOT_FOUND);
  } else {
    char attr[16] = {};
    const int32_t st = fsys == DWIO_FSYS_STORE ? C_dwg_open(host, vol, group, user, fname, 2, attr, 2, 1, &src.hd)
                                               : C_dwg_c_open(host, user, fname, 2, attr, 2, 1, &src.hd);
    if (st != 0) return fail(map_store(st));
  }
  src.open = true;

  // The preamble and the start of the header record (a version-2 file is
  // recognised by its own record there); the byte order of the file.
  uint8_t head[60] = {};
  if ((status = src.read(head, 60)) != 0) return fail(status);
  if (S_clu_chk_v2drmcm(head)) return fail(DWIO_NOT_VERSION3);
  const bool swap = (head[0] & 0x80) == 0;
  DWIO.check_swap_flag = swap ? 1 : 0;
  auto word = [&](int32_t i) { return int64_t(int32_t(swap ? be32(head + 4 * i) : le32(head + 4 * i))); };
  int64_t w0 = int64_t(be32(head) & 0x7FFFFFFFu);
  const int64_t w1 = word(1);
  int64_t w2 = word(2), w3 = word(3), w4 = word(4);
  if (w1 < 64 || w1 > 1000) return fail(DWIO_DAMAGED);
  // A file longer than its preamble's total (padded by a file transfer) is
  // read as on the store roads: the total is recorded as the drawing size
  // and the bytes behind the areas are not read. One cut short fails its
  // reads below.

  // The rest of the header record and the free-header word.
  uint8_t rec[1000] = {};
  std::memcpy(rec, head + 20, 40);
  if ((status = src.read(rec + 40, int32_t(w1) - 40)) != 0) return fail(status);
  uint8_t fw[4];
  if ((status = src.read(fw, 4)) != 0) return fail(status);
  // What the rest of the file can deliver bounds every area sized from it.
  const int64_t left = src.bytes_after(w1 + 24);
  if (left == -2) return fail(DWIO_DAMAGED);
  const DRMCM_V3HDR* hr = reinterpret_cast<const DRMCM_V3HDR*>(rec);
  // The drawing's source and first bytes, by which a load of the same
  // unchanged drawing is known.
  std::string source = std::to_string(fsys);
  for (const char* part : {host, vol, group, user, static_cast<const char*>(fname)}) (source += '\0') += part;
  std::string first(reinterpret_cast<const char*>(head), 20);
  first.append(reinterpret_cast<const char*>(rec), size_t(w1));
  first.append(reinterpret_cast<const char*>(fw), 4);
  first.append(reinterpret_cast<const char*>(&left), sizeof left);
  bool took_kept = false;

  // Drawing type and compatibility flags.
  {
    const int32_t ck = C_cmpat_drmfck2(hr->dwgtyp, reinterpret_cast<const char*>(hr->txtdy3));
    if (ck == 3) return fail(DWIO_NOT_VERSION3);
    if (ck == 2) return fail(DWIO_NEEDS_NEWER_READER);
  }

  // Application-data mode: the areas are the records 5001 and 5002.
  const bool aplmode = w2 == 1;
  int64_t deliverable[2] = {left, left};  // bytes that can arrive for the header and data areas
  if (w2 == 1 || w3 == 1) {
    for (int32_t k = 0; k < 2; ++k) {
      int64_t& w = k == 0 ? w2 : w3;
      if (w != 1) continue;
      TAG_VGSV_GETCMI cmi{};
      const int32_t id = k == 0 ? DWGV3_APL_HDRAREA : DWGV3_APL_DATAREA;
      const int32_t st = fsys == DWIO_FSYS_STORE ? C_apl_getcmi(host, vol, group, user, fname, id, &cmi)
                                                 : C_apl_c_getcmi(host, user, fname, id, &cmi);
      // A size word of 1 whose record the drawing does not hold is one
      // changed word of an inline drawing, not a failing store.
      if (st == kStoreNoRecord) {
        g_last_damage = DWIO_AREA_RECORD_MISSING;
        return fail(DWIO_DAMAGED);
      }
      if (st >= 1 && st <= 99) return fail(map_store(st));  // no area record: no model
      if (cmi.orgl < 0 || cmi.orgl % 4 != 0 || cmi.cmpl < 0) return fail(DWIO_DAMAGED);
      w = cmi.orgl / 4 + 1;
      // A stored record delivers its bytes; a compressed one at most eight
      // plain bytes per bitmap byte after the codec's header.
      const int64_t held = left < 0 ? int64_t(cmi.cmpl) : std::min<int64_t>(cmi.cmpl, left);
      deliverable[k] = cmi.ctyp == 0 ? held : std::max<int64_t>(0, held - int64_t(ZCT_INFO_LENGTH)) * 8;
      w0 = w0 + cmi.orgl - (int64_t(cmi.cmpl) + 8);
      w4 = w4 - (int64_t(cmi.cmpl) + 8);
    }
    if (w4 <= 4) {
      w0 -= w4;
      w4 = 0;
    }
  }

  // Sizes: whole headers, areas inside the file, within the limits. The
  // as-read mode reads a partial header area, and areas past the total,
  // as far as the file holds them.
  if (w2 < 1 || w3 < 1) return fail(DWIO_DAMAGED);
  int32_t damage = DWIO_SOUND;
  if ((w2 - 1) % 12 != 0) damage = DWIO_PARTIAL_HEADERS;
  else if (!aplmode && 24 + w1 + (w2 - 1) * 4 + (w3 - 1) * 4 > w0) damage = DWIO_AREAS_PAST_TOTAL;
  if (damage != DWIO_SOUND && !g_as_read) {
    g_last_damage = damage;
    return fail(DWIO_DAMAGED);
  }
  if (w2 > kBigLimit || w3 > kBigLimit) return fail(DWIO_TOO_LARGE);
  if (hlim > 0 && dlim > 0 && (w2 > hlim || w3 > dlim)) return fail(DWIO_TOO_LARGE);

  // The file's sizes recorded in the slot.
  {
    int32_t dwgsz = int32_t(std::clamp<int64_t>(w0, INT32_MIN, INT32_MAX)), dmnsz = int32_t(w1),
            aplsz = int32_t(std::clamp<int64_t>(w4, INT32_MIN, INT32_MAX));
    C_mltmi_dwsiz(1, m, &dwgsz, &dmnsz, &aplsz);
  }

  // The header record into the slot.
  {
    char name[40] = {};
    if (fsys == DWIO_FSYS_OSFILE) std::memcpy(name, hr->idxpfn, 40);
    else std::strncpy(name, dwgid, 40);
    int32_t dt = 0;
    std::memcpy(&dt, hr->dwgtyp, 4);
    char drmydm[2], txtdy3[16];
    std::memcpy(drmydm, hr->drmydm, 2);
    std::memcpy(txtdy3, hr->txtdy3, 16);
    C_mltmi_drmatr(1, m, name, &dt, drmydm, txtdy3);
    char user0[8], tim0[4], yer0[8], mark0[3] = {char(hr->txtdy3[10]), char(hr->txtdy3[12]), char(hr->txtdy3[13])};
    std::memcpy(user0, hr->txtusr, 8);
    std::memcpy(tim0, hr->txttim, 4);
    std::memcpy(yer0, hr->txtyer, 8);
    C_mltmi_drmlog(1, m, 0, user0, tim0, yer0, mark0);
    char mark1[3] = {char(hr->txtdy3[11]), char(hr->txtdy3[14]), char(hr->txtdy3[15])};
    std::memcpy(user0, hr->offusr, 8);
    std::memcpy(tim0, hr->offtim, 4);
    std::memcpy(yer0, hr->offyer, 8);
    C_mltmi_drmlog(1, m, 1, user0, tim0, yer0, mark1);
    int32_t flgs[2];
    flgs[0] = int32_t(swap ? be32(hr->pltflg) : le32(hr->pltflg));
    flgs[1] = int32_t(swap ? be32(hr->plt000) : le32(hr->plt000));
    double dbl[11];  // pltptx .. pltwdy, eleven doubles in a row of the record
    const uint8_t* plt = reinterpret_cast<const uint8_t*>(hr) + offsetof(DRMCM_V3HDR, pltptx);
    for (int32_t k = 0; k < 11; ++k) {
      uint8_t b[8];
      std::memcpy(b, plt + 8 * k, 8);
      if (swap) std::reverse(b, b + 8);
      std::memcpy(&dbl[k], b, 8);
    }
    char label[1] = {hr->idxflg[0]};
    char form[40];
    std::memcpy(form, hr->pltpfn, 40);
    C_mltmi_drmplt(1, m, flgs, label, dbl, form);
    char sec[1] = {hr->idxflg[1]};
    char pw[8];
    std::memcpy(pw, hr->passwd, 8);
    C_mltmi_drmsec(1, m, sec, pw);
    char title[100];
    std::memcpy(title, hr->txtar1, 100);
    C_mltmi_drmtxt(1, m, title);
    char flg[4] = {char(hr->dwgflg[3]), char(hr->dwgflg[2]), char(hr->dwgflg[1]), char(hr->dwgflg[0])};
    C_mltmi_drmflg(1, m, flg);
  }

  // The model's counters and its two areas.
  // A free-header word that names no header of the area is read as the
  // empty list (the free headers are then left unused): the next header the
  // model takes would be found through it. The as-read mode keeps it.
  int32_t mfree = int32_t(swap ? be32(fw) : le32(fw));
  g_last_free_word = mfree;
  if (mfree < 1 || mfree > w2 || (mfree - 1) % 12 != 0) {
    if (damage == DWIO_SOUND) damage = DWIO_FREE_WORD;
    if (!g_as_read) mfree = int32_t(w2);
  }
  const int32_t hroom = int32_t(w2) + 12, droom = int32_t(w3) + 2;  // room for the model's growth
  if (aplmode) {
    src.close();
    if ((status = read_apl_area(fsys, m, 0, DWGV3_APL_HDRAREA, int32_t(w2 - 1), hroom, deliverable[0], host, vol,
                                group, user, fname)) != 0)
      return fail(status);
    if ((status = read_apl_area(fsys, m, 1, DWGV3_APL_DATAREA, int32_t(w3 - 1), droom, deliverable[1], host, vol,
                                group, user, fname)) != 0)
      return fail(status);
  } else {
    // Both areas must fit in what the file still holds.
    if (left >= 0 && (w2 - 1 + w3 - 1) * 4 > left) return fail(DWIO_DAMAGED);
    // The same drawing as the marked load, byte for byte in its first
    // bytes, takes that load's areas (in native order, after the steps
    // below); the steps below run again on them.
    took_kept = !g_as_read && dwio_kept_take(m, source, first);
    if (took_kept) {
      if (C_mltmi_miexp(m, 0, hroom) != 0 || C_mltmi_miexp(m, 1, droom) != 0) return fail(DWIO_NO_MEMORY);
    } else {
      // The conversion waits for words the encoding may change; below a
      // few megabytes a thread of its own gains less than it costs.
      const bool follow = swap && DWIO.encode_mode != 1 && m == MD.cmno && w3 > kFollowWords;
      if ((status = read_area(src, m, 0, int32_t(w2 - 1), hroom, left, follow ? &follower : nullptr, int32_t(w2),
                              int32_t(w3), mfree)) != 0)
        return fail(status);
      if ((status = read_area(src, m, 1, int32_t(w3 - 1), droom, left, follow ? &follower : nullptr, int32_t(w2),
                              int32_t(w3), mfree)) != 0)
        return fail(status);
    }
  }
  C_mltmi_micrnt(m);
  MODEL.mfree = mfree;
  MODEL.munint = int32_t(w2);
  MODEL.mdatao = int32_t(w3);
  // The areas' sizes as read, for the room checks.
  MODEL.mhasiz = MD4H.len;
  MODEL.mdasiz = MD4D.len;
  if (!took_kept && DWIO.encode_mode == 1) {
    int32_t* area = MD.mddir[m - 1].d.data;
    if (C_cvt_encode(DWIO.check_swap_flag == 1 ? 4 : 2, &area, int32_t(w3 - 1)) != 0) return fail(DWIO_DAMAGED);
  }

  // Native byte order. Its walk may show every pointer of the headers inside
  // (the check below would pass then).
  bool pointers_met = false;
  if (!took_kept && swap &&
      (follower ? follower->finish(&pointers_met)
                : dwgswap_to_native(int32_t(w2), int32_t(w3), mfree, &pointers_met)) < 0)
    return fail(DWIO_NO_MEMORY);
  follower.reset();
  // Kept areas passed this check when they were read, and only the kernel
  // has written them since.
  if (!took_kept && !pointers_met && (damage == DWIO_SOUND || damage == DWIO_FREE_WORD)) {
    if (const int32_t inside = pointers_inside(int32_t(w2), int32_t(w3)); inside != DWIO_SOUND) damage = inside;
  }
  if (g_as_read && damage == DWIO_SOUND && !directory_lists_inside()) damage = DWIO_LIST_OUTSIDE;
  if (damage != DWIO_SOUND && damage != DWIO_FREE_WORD && !g_as_read) {
    g_last_damage = damage;
    return fail(DWIO_DAMAGED);
  }
  g_last_damage = damage;
  if (g_as_read && damage != DWIO_SOUND) {
    // Read as the file holds it: no step that follows a pointer runs.
    if (!aplmode && (status = src.close()) != 0) return fail(status);
    *mno = m;
    return DWIO_OK;
  }

  if (const int32_t st = finish_model(m, prev); st != 0) return fail(st);
  // The load's own repairs and conversions may have added headers and data:
  // the recorded drawing size follows them, so that it still describes the
  // model as it now stands (a file whose sizes did not add up stays so).
  dwio_size_follows(m, w2, w3);

  // A version-2 model type in force: its size account and model kind.
  if (C_sgldbl_qrymtype() != 3) {
    if (C_V2_v2dchk() != 0) return fail(DWIO_TOO_LARGE);
    int32_t which = 0;
    if (C_sgldbl_chkmdchg(C_sgldbl_qrymtype(), &which) != 0) return fail(DWIO_NEEDS_NEWER_READER);
  }

  // Close the file; the new model stays current.
  if (!aplmode && (status = src.close()) != 0) return fail(status);
  dwio_note_load(m, std::move(source), std::move(first), took_kept);
  *mno = m;
  return DWIO_OK;
}

int32_t dwgfile_model_damage(void) {
  if (MD.cmno == 0 || !vgk_model_valid(MD.cmno)) return DWIO_POINTER_OUTSIDE;
  const int32_t munint = MODEL.munint, mdatao = MODEL.mdatao;
  if (munint < 1 || mdatao < 1 || (munint - 1) % 12 != 0) return DWIO_PARTIAL_HEADERS;
  if (int64_t(munint) - 1 > MD4H.len || int64_t(mdatao) - 1 > MD4D.len) return DWIO_AREAS_PAST_TOTAL;
  if (const int32_t inside = pointers_inside(munint, mdatao); inside != DWIO_SOUND) return inside;
  return directory_lists_inside() ? DWIO_SOUND : DWIO_LIST_OUTSIDE;
}

int32_t dwgfile_model_loadable(void) { return dwgfile_model_damage() == DWIO_SOUND ? 1 : 0; }

const char* dwgfile_damage_words(int32_t damage) {
  switch (damage) {
    case DWIO_PARTIAL_HEADERS: return "its header area is not whole headers";
    case DWIO_AREAS_PAST_TOTAL: return "its areas run past the length its preamble gives";
    case DWIO_POINTER_OUTSIDE: return "a header points outside the header or data area";
    case DWIO_BLOCK_PAST_AREA: return "a data block a header names ends past the data area";
    case DWIO_LIST_OUTSIDE: return "a directory list names an element outside the header area";
    case DWIO_FREE_WORD: return "its free-header word names no header";
    case DWIO_AREA_RECORD_MISSING:
      return "an area's size word is 1 (the area kept as an application-data record), but the drawing has no "
             "such record";
    default: return "";
  }
}

int32_t dwgfile_last_damage(int32_t* free_word) {
  if (free_word != nullptr) *free_word = g_last_free_word;
  return g_last_damage;
}

void dwgfile_load_as_read(int32_t on) { g_as_read = on != 0; }

int32_t dwgfile_finish_as_read(int32_t m) {
  if (m < 1 || !vgk_model_valid(m)) return DWIO_DAMAGED;
  const int32_t prev = MD.cmno;
  C_mltmi_micrnt(m);
  const int32_t mfree = MODEL.mfree, munint = MODEL.munint;
  if (dwgfile_model_damage() != DWIO_SOUND || mfree < 1 || mfree > munint || (mfree - 1) % 12 != 0) {
    if (prev != 0 && vgk_model_valid(prev)) C_mltmi_micrnt(prev);
    return DWIO_DAMAGED;
  }
  const int64_t headers = munint, data = MODEL.mdatao;
  const int32_t st = finish_model(m, prev);
  if (st == DWIO_OK) dwio_size_follows(m, headers, data);
  return st;
}

}  // extern "C"
