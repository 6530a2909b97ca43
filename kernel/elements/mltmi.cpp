// Model table: opening, closing, switching and growing model images, the
// per-model attributes and record fields, and the model traversal list.
//
// Reads and writes MD, MODEL, MD4H/MD2H/MD4D/MD2D, MIMG1, V2V3MD,
// Ole_ObjectData; reads DRMCM (copied into each new model) and DRWMODE.
// Invariants:
//   1. The word views describe MD.cmno's areas, or are empty when cmno is 0;
//      they are re-pointed after every switch and every growth of the
//      current model's areas.
//   2. MD.mdmax <= 1000 and every open slot lies at or below it.
//   3. A failed open or growth leaves the table and every area as it was.
//   4. A slot's content serial is new after every open, close and swap of
//      its areas (and every C_mgcrt_initm); no two contents share one.
#include "mltmi.h"
#include "elmstore.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "neighbour_svc.h"
#include "pagewarm.h"
#include "raster.h"
#include "ssrdraw.h"
#include "subcore.h"
#include "v2v3.h"
#include "vgparams.h"
#include <algorithm>
#include <cstring>
#include <iterator>

int32_t vgk_model_valid(int32_t mno) { return vgk_model_open(mno) ? 1 : 0; }

// Incremented before use, so the first content gets 1 and 0 is left for slots not yet opened and
// for numbers out of range.
static uint32_t mltmi_serials = 0;  // content serials given out so far
static uint32_t mltmi_serial[1000];  // of each slot

uint32_t vgk_model_serial(int32_t mno) {
  return mno >= 1 && mno <= int32_t(std::size(mltmi_serial)) ? mltmi_serial[mno - 1] : 0;
}

// A close renews the number too, so anything remembered under the old serial stops matching at
// once and not just when the slot is used again.
void vgk_model_renew_serial(int32_t mno) {
  if (mno >= 1 && mno <= int32_t(std::size(mltmi_serial))) mltmi_serial[mno - 1] = ++mltmi_serials;
}

// The half-word views cover the same memory as the word views, hence the doubled length: 5000
// words are 10000 half-words. The views hold copies of the base pointers, so they go stale
// whenever an area moves.
static void mltmi_point_views(int32_t mno) {
  if (mno < 1 || mno > int32_t(std::size(MD.mddir)) || !vgk_model_valid(mno)) {
    MD4H = MD2H = MD4D = MD2D = VGK_WORDVIEW{nullptr, 0};
    return;
  }
  const _DIR& s = MD.mddir[mno - 1];
  MD4H = {s.h.data, int32_t(s.h.len)};
  MD2H = {s.h.data, int32_t(s.h.len) * 2};
  MD4D = {s.d.data, int32_t(s.d.len)};
  MD2D = {s.d.data, int32_t(s.d.len) * 2};
}

// Both areas of a new model begin at this one size, cleared; a null result is left for the caller
// to handle.
static int32_t* mltmi_alloc_area() {
  auto* p = static_cast<int32_t*>(C_subcore_malloc(VGK_AREA_FIRST_WORDS * int32_t(sizeof(int32_t))));
  if (p) std::memset(p, 0, VGK_AREA_FIRST_WORDS * sizeof(int32_t));
  return p;
}

// Takes the lowest free slot, or a new one above mdmax, and returns its number; 0 means that the
// table is full or memory ran out. Nothing is written into the slot before all four blocks exist.
int32_t C_mltmi_miopen(int32_t hmax, int32_t dmax) {
  int32_t slot = 0;
  for (int32_t m = 1; m <= MD.mdmax; ++m) {
    if (MD.mddir[m - 1].use == 0) { slot = m; break; }
  }
  if (slot == 0) {
    if (MD.mdmax >= 1000) return 0;
    slot = ++MD.mdmax;
  }
  int32_t* h = mltmi_alloc_area();
  // Each allocation is tried only if the one before it succeeded, so testing the last pointer is
  // enough to know that all four are there.
  int32_t* d = h ? mltmi_alloc_area() : nullptr;
  auto* rec = d ? static_cast<MIMGR*>(C_subcore_malloc(int32_t(sizeof(MIMGR)))) : nullptr;
  auto* drm = rec ? static_cast<DRMCM_REC*>(C_subcore_malloc(int32_t(sizeof(DRMCM_REC)))) : nullptr;
  if (!drm) {
    C_subcore_free(rec);
    C_subcore_free(d);
    C_subcore_free(h);
    // Takes back the slot added above. A free slot that already lay at mdmax may be dropped as
    // well, since nothing open is there.
    if (slot == MD.mdmax) --MD.mdmax;
    return 0;
  }
  _DIR& s = MD.mddir[slot - 1];
  s.use = 1;
  std::memcpy(drm, &DRMCM, sizeof *drm);
  s.h = {uint32_t(VGK_AREA_FIRST_WORDS), h};
  s.d = {uint32_t(VGK_AREA_FIRST_WORDS), d};
  std::memset(rec, 0, sizeof *rec);
  rec->show = 1;
  // The value lies within the 1 to 200 that C_mltmi_migtrv accepts, so a new model can take part
  // in a group traversal.
  rec->prty = 100;
  rec->colr = -12;
  rec->mhamax = hmax;
  rec->mdamax = dmax;
  rec->mhasiz = VGK_AREA_FIRST_WORDS;
  rec->mdasiz = VGK_AREA_FIRST_WORDS;
  rec->v2_sgldbl = C_sgldbl_qrymtype();
  s.mimgr = rec;
  s.drmcm = drm;
  vgk_model_renew_serial(slot);
  Ole_ObjectData[slot - 1] = objdata{};
  // The note renderer below reads elements through the store from now on.
  SSR_ssr7_SetElementReads(vgk_note_reads());

  // Only the first open model becomes current and active by itself. Later ones are opened in the
  // background, and the caller switches to them with C_mltmi_micrnt or C_mltmi_miactv.
  if (++MD.mdcnt == 1) {
    MD.cmno = MD.amno = MD.umno = slot;
    // The counters start from the fresh record; the caller fills them (an
    // empty model through C_mgcrt_initm, a drawing through the loader).
    C_mltmi_micsav(2, slot);
    mltmi_point_views(slot);
  }
  return slot;
}

// Closes a model and frees what its slot owns. No other model is made current or active in its
// place, so after closing the current one the caller must choose another before using the word
// views.
int32_t C_mltmi_miclos(int32_t mno) {
  if (!vgk_model_valid(mno)) return 1;
  // These two calls take the model number, so they run while the slot is still open.
  PK_ole_callback_DeleteModel(mno);
  C_cel_frcel(mno);
  _DIR& s = MD.mddir[mno - 1];
  C_subcore_free(s.h.data);
  C_subcore_free(s.d.data);
  if (s.mimgr) {
    // The blocks hanging off the record are freed before the record itself, because their pointers
    // are stored in it.
    if (s.mimgr->pvi_data) C_subcore_free(s.mimgr->pvi_data);
    if (s.mimgr->imp_size != 0) C_subcore_free(s.mimgr->imp_data);
  }
  C_subcore_free(s.mimgr);
  C_subcore_free(s.drmcm);
  s = _DIR{};
  vgk_model_renew_serial(mno);
  if (MD.amno == mno) MD.amno = 0;
  if (MD.umno == mno) MD.umno = 0;
  if (MD.cmno == mno) {
    MD.cmno = 0;
    mltmi_point_views(0);  // no view may address the freed areas
  }
  --MD.mdcnt;
  // mdmax drops by one at most, so the slot now at mdmax may be free. Opening 1, 2 and 3 and then
  // closing 2 and 3 leaves mdmax at 2 with slot 2 free; loops up to mdmax therefore have to test
  // each slot.
  if (mno == MD.mdmax) --MD.mdmax;
  C_raster_rstrclos(mno);
  return 0;
}

// Option 1 copies MODEL and V2V3MD into the record, option 2 copies the record back. One list of
// fields serves both directions. A field that belongs to each model must be listed here, or its
// value carries over into the next model at a switch, as the class order and mwhich do.
int32_t C_mltmi_micsav(int32_t opt, int32_t mno) {
  if (!vgk_model_valid(mno) || (opt != 1 && opt != 2)) return 1;
  MIMGR& r = *MD.mddir[mno - 1].mimgr;
  auto move = [opt](int32_t& rec, int32_t& cur) {
    if (opt == 1) rec = cur; else cur = rec;
  };
  move(r.mdatao, MODEL.mdatao);
  move(r.mfree, MODEL.mfree);
  move(r.munint, MODEL.munint);
  move(r.mcurv, MODEL.mcurv);
  move(r.mcurd, MODEL.mcurd);
  move(r.curaxp, MODEL.curaxp);
  move(r.mhamax, MODEL.mhamax);
  move(r.mdamax, MODEL.mdamax);
  move(r.mhasiz, MODEL.mhasiz);
  move(r.mdasiz, MODEL.mdasiz);
  move(r.mname, MODEL.mname);
  move(r.mcurp, MODEL.mcurp);
  move(r.stoelm_ph, MODEL.stoelm_ph);
  move(r.v2_numint, V2V3MD.numint);
  move(r.v2_smdatao[0], V2V3MD.smdatao[0]);
  move(r.v2_smdatao[1], V2V3MD.smdatao[1]);
  move(r.v2_mdatao[0], V2V3MD.mdatao[0]);
  move(r.v2_mdatao[1], V2V3MD.mdatao[1]);
  return 0;
}

int32_t C_mltmi_micrnt(int32_t mno) {
  // Number 0 counts as success and leaves the current model in place, so a caller that depends on
  // the switch must also check MD.cmno.
  if (mno == 0 || mno == MD.cmno) return 0;
  if (!vgk_model_valid(mno)) return 1;
  // The outgoing counters have to be saved before the load overwrites MODEL. After a close there
  // is no current model, and the save is skipped.
  if (vgk_model_valid(MD.cmno)) C_mltmi_micsav(1, MD.cmno);
  C_mltmi_micsav(2, mno);
  MD.cmno = mno;
  mltmi_point_views(mno);
  return 0;
}

int32_t C_mltmi_miactv(int32_t mno) {
  if (!vgk_model_valid(mno)) return 1;
  if (MD.amno == mno) return 0;  // already active: the current model stays as it is
  MD.amno = mno;
  const int32_t st = C_mltmi_micrnt(mno);
  // A model that holds nothing yet has munint 0 and skips this call.
  if (st == 0 && MD.mddir[mno - 1].mimgr->munint > 0) C_init1_intsym(1);
  return st;
}

// Grows area opt of model mno to `size` words; the new words from index
// `clear_from` on are cleared (those below it are the caller's to write).
static int32_t mltmi_grow(int32_t mno, int32_t opt, int32_t size, int64_t clear_from) {
  if (!vgk_model_valid(mno)) return 1;
  if (opt != 0 && opt != 1) return 0;
  _INDEX& a = opt == 0 ? MD.mddir[mno - 1].h : MD.mddir[mno - 1].d;
  // Areas do not shrink: a request that already fits is a success and changes nothing.
  if (size <= int32_t(a.len)) return 0;
  if (size > VGK_AREA_MAX_WORDS) return 1;  // never a request beyond the largest model
  // The block may move, so a raw pointer taken into the area before a growth must not be used
  // after it.
  auto* p = static_cast<int32_t*>(C_subcore_realloc(a.data, size * int32_t(sizeof(int32_t))));
  if (!p) return 1;  // the old area stays valid and in use
  vgk_advise_huge_pages(p, size_t(size) * sizeof(int32_t));  // a large area is filled whole
  // The clamp keeps the old contents from being cleared. Growing from 4096 to 10000 words with
  // clear_from 0 clears words 4096 to 9999; with 9000 it clears 9000 to 9999, and the caller must
  // fill 4096 to 8999.
  const size_t from = size_t(std::clamp<int64_t>(clear_from, a.len, size));
  std::memset(p + from, 0, (size_t(size) - from) * sizeof(int32_t));
  a.data = p;
  a.len = uint32_t(size);
  // Another model's views are pointed when it becomes current. The size fields mhasiz and mdasiz
  // are not touched here; keeping them in step is left to the caller.
  if (mno == MD.cmno) mltmi_point_views(mno);
  return 0;
}

int32_t C_mltmi_miexp(int32_t mno, int32_t opt, int32_t size) { return mltmi_grow(mno, opt, size, 0); }

// For a caller about to fill the new words itself: those below index `written` are left uncleared,
// which saves a pass over them.
int32_t vgk_area_grow_unfilled(int32_t mno, int32_t opt, int32_t size, int32_t written) {
  return mltmi_grow(mno, opt, size, written);
}

// Trades the model's area for the caller's block, and ownership goes with it: the caller now holds
// the old area and its length. The block given must come from the C_subcore allocator, since
// growth and close hand it back there. The counters in MODEL or the record are not adjusted.
int32_t C_mltmi_miswap(int32_t mno, int32_t opt, int32_t** data, uint32_t* len) {
  if (!vgk_model_valid(mno) || (opt != 0 && opt != 1)) return 1;
  _INDEX& a = opt == 0 ? MD.mddir[mno - 1].h : MD.mddir[mno - 1].d;
  std::swap(a.data, *data);
  std::swap(a.len, *len);
  vgk_model_renew_serial(mno);
  if (mno == MD.cmno) mltmi_point_views(mno);
  return 0;
}

// ---- attributes ----------------------------------------------------------------

static MIMGR* mltmi_rec(int32_t mno) { return vgk_model_valid(mno) ? MD.mddir[mno - 1].mimgr : nullptr; }

int32_t C_mltmi_miattr(int32_t mno, int32_t type, int32_t val) {
  MIMGR* r = mltmi_rec(mno);
  if (!r) return 1;
  switch (type) {
    case 1:
      // A positive mid must be unique among the open models, so that C_mltmi_mifind has a single
      // answer; zero and negative values may repeat.
      if (val > 0) {
        for (int32_t m = 1; m <= MD.mdmax; ++m)
          if (vgk_model_valid(m) && MD.mddir[m - 1].mimgr->mid == val) return 1;
      }
      r->mid = val;
      break;
    case 2: r->gid = val; break;
    case 3: r->show = val; break;
    case 4: r->colr = val; break;
    case 5: r->prty = val; break;
    case 8: r->udf = val; break;
    case 9: r->rname = val; break;
    case 10: r->lock = val; break;
    default: break;  // 6, 7 and others cannot be set
  }
  return 0;
}

// Reads the record. For the current model munint and mdatao are only as fresh as the last
// C_mltmi_micsav, because the live counters are in MODEL. A closed model gives -1 and an unknown
// type gives mno back.
int32_t C_mltmi_miqatr(int32_t mno, int32_t type) {
  const MIMGR* r = mltmi_rec(mno);
  if (!r) return -1;
  switch (type) {
    case 1: return r->mid;
    case 2: return r->gid;
    case 3: return r->show;
    case 4: return r->colr;
    case 5: return r->prty;
    case 6: return r->munint;
    case 7: return r->mdatao;
    case 8: return r->udf;
    case 9: return r->rname;
    case 10: return r->lock;
    default: return mno;
  }
}

int32_t C_mltmi_mifind(int32_t mid) {
  // Zero stands for a model without an identifier, so it is not searched for.
  if (mid == 0) return 0;
  for (int32_t m = 1; m <= MD.mdmax; ++m)
    if (vgk_model_valid(m) && MD.mddir[m - 1].mimgr->mid == mid) return m;
  return 0;
}

int32_t C_mltmi_mistim(int32_t mno, const int32_t* time) {
  MIMGR* r = mltmi_rec(mno);
  if (!r) return 1;
  std::memcpy(r->time, time, sizeof r->time);
  return 0;
}

int32_t C_mltmi_miqtim(int32_t mno, int32_t* time) {
  const MIMGR* r = mltmi_rec(mno);
  if (!r) return 1;
  std::memcpy(time, r->time, sizeof r->time);
  return 0;
}

int32_t C_mltmi_mispwd(int32_t mno, const char* passwd) {
  MIMGR* r = mltmi_rec(mno);
  if (!r) return 1;
  // A null or empty password leaves the field zeroed, which C_mltmi_miqpwd reports as none set.
  std::memset(r->passwd, 0, sizeof r->passwd);
  if (!passwd || passwd[0] == '\0') return 0;
  size_t n = 0;
  while (n < 8 && passwd[n] != '\0') ++n;
  std::memcpy(r->passwd, passwd, n);
  // Shorter passwords are padded with blanks, so "abc" is stored as those three letters and five
  // blanks; characters after the eighth are ignored.
  std::memset(r->passwd + n, ' ', 8 - n);
  return 0;
}

// The buffer needs nine bytes, and the padding blanks are part of the text returned. The result 1
// means that no password is set or, with the buffer untouched, that the model is not open.
int32_t C_mltmi_miqpwd(int32_t mno, char* passwd) {
  const MIMGR* r = mltmi_rec(mno);
  if (!r) return 1;
  std::memcpy(passwd, r->passwd, 8);
  passwd[8] = '\0';
  return r->passwd[0] == 0 ? 1 : 0;
}

int32_t C_mltmi_missec(int32_t mno, int32_t s_flag) {
  MIMGR* r = mltmi_rec(mno);
  if (!r) return 1;
  // Only the low byte counts, taken as a character: '3' is kept, while a numeric 3 lies outside
  // '1' to '4' and becomes '1'.
  const char c = char(s_flag & 0xFF);
  r->s_flag = (c >= '1' && c <= '4') ? c : '1';
  return 0;
}

// Types 13 to 15 copy a whole record field, so val must point to that many words. For the current
// model, types 12 to 14 last only until the next save, which fills these fields from V2V3MD.
int32_t C_mltmi_miinf2(int32_t mno, int32_t type, const int32_t* val) {
  MIMGR* r = mltmi_rec(mno);
  if (!r) return 1;
  switch (type) {
    case 11: r->v2_sgldbl = val[0]; break;
    case 12: r->v2_numint = val[0]; break;
    case 13: std::memcpy(r->v2_smdatao, val, sizeof r->v2_smdatao); break;
    case 14: std::memcpy(r->v2_mdatao, val, sizeof r->v2_mdatao); break;
    case 15: std::memcpy(r->v2_mdlver, val, sizeof r->v2_mdlver); break;
    default: break;
  }
  return 0;
}

int32_t C_mltmi_dwsiz(int32_t opt, int32_t mno, int32_t* dwgsz, int32_t* dmnsz, int32_t* aplsz) {
  MIMGR* r = mltmi_rec(mno);
  if (!r) return 1;
  if (opt == 0) {
    *dwgsz = r->dwgsz; *dmnsz = r->dmnsz; *aplsz = r->aplsz;
  } else if (opt == 1) {
    r->dwgsz = *dwgsz; r->dmnsz = *dmnsz; r->aplsz = *aplsz;
  } else {
    return 1;
  }
  return 0;
}

void* C_mltmi_stgget(int32_t mno) { return vgk_model_valid(mno) ? Ole_ObjectData[mno - 1].RootStorage : nullptr; }

// The name is taken up to 19 characters; the caller's buffer is not written
// (it may be shorter than 20 bytes).
int32_t C_mltmi_ssdset(int32_t mno, char* filename) {
  // The result is the reverse of most calls here: 0 for a model that is not open, 1 when the name
  // was taken. A null filename stores an empty name.
  if (!vgk_model_valid(mno)) return 0;
  char* dst = Ole_ObjectData[mno - 1].ssdfilename;
  // Clearing all 20 bytes first leaves the last one zero as the terminator, since the loop fills
  // 19 at most.
  std::memset(dst, 0, 20);
  for (int32_t i = 0; filename && i < 19 && filename[i] != '\0'; ++i) dst[i] = filename[i];
  return 1;
}

// ---- model traversal list --------------------------------------------------------

namespace {
struct TravSave {
  int32_t tropt, trrev, trsho, trnid;
  int32_t trmid[1000];
};
TravSave trav_stack[200];
int32_t svlvl;
}  // namespace

// Sets the default traversal: the active model alone, provided it is shown, in normal order and
// with an empty explicit list.
int32_t C_mltmi_miinit() {
  MIMG1.tropt = 1;
  MIMG1.trrev = 0;
  MIMG1.trsho = 1;
  MIMG1.trnid = 0;
  MIMG1.mhamax = MODEL.mhamax;
  MIMG1.mdamax = MODEL.mdamax;
  return 0;
}

int32_t C_mltmi_mitrvs(int32_t opt, int32_t rev, int32_t sho) {
  MIMG1.tropt = opt;
  MIMG1.trrev = rev;
  MIMG1.trsho = sho;
  // The selection masks are switched on just for the traversal of the active model alone and off
  // for every other option.
  const int32_t on = opt == 1 ? 1 : 0;
  C_pdu_selmask(on, on, on);
  C_layer_selmask(on);
  return 0;
}

// Installs an explicit list and selects option 0. Entries past the thousandth are cut off without
// a report, and a negative n gives an empty list.
int32_t C_mltmi_mitrve(int32_t n, const int32_t* mary) {
  n = std::clamp(n, int32_t(0), int32_t(1000));
  MIMG1.tropt = 0;
  MIMG1.trnid = n;
  if (n > 0) std::memcpy(MIMG1.trmid, mary, size_t(n) * sizeof(int32_t));
  return 0;
}

// trsho 2 takes every model; otherwise the model's show value must equal trsho, so 1 picks shown
// models and 0 hidden ones. The slot must be open, as its record is read.
static bool mltmi_shown(int32_t m) {
  return MIMG1.trsho == 2 || MD.mddir[m - 1].mimgr->show == MIMG1.trsho;
}

// Fills mary with model numbers in visiting order and returns how many. mary must have room for
// 1000, the most that an explicit list or a full group can give.
int32_t C_mltmi_migtrv(int32_t* mary) {
  int32_t n = 0;
  const int32_t a = MD.amno;
  switch (MIMG1.tropt) {
    case 0:
      n = std::clamp(MIMG1.trnid, int32_t(0), int32_t(1000));
      // The explicit list is copied as it stands, with no test for open or shown models, so the
      // user of the list has to check each entry.
      std::memcpy(mary, MIMG1.trmid, size_t(n) * sizeof(int32_t));
      return n;
    case 1:
      if (vgk_model_valid(a) && mltmi_shown(a)) mary[n++] = a;
      return n;
    case 3:
      if (vgk_model_valid(MD.cmno) && mltmi_shown(MD.cmno)) mary[n++] = MD.cmno;
      return n;
    case 2:
    case 4: {
      if (!vgk_model_valid(a)) return 0;
      const bool active_in = mltmi_shown(a);
      const int32_t gid = MD.mddir[a - 1].mimgr->gid;
      // Group members in slot order, then a stable sort by priority.
      int32_t others[1000];
      int32_t k = 0;
      // gid 0 means no group, which leaves the active model alone. Otherwise a member needs a
      // priority from 1 to 200, and option 4 also passes over locked models.
      if (gid != 0) {
        for (int32_t m = 1; m <= MD.mdmax; ++m) {
          if (m == a || !vgk_model_valid(m)) continue;
          const MIMGR& r = *MD.mddir[m - 1].mimgr;
          if (r.gid != gid || r.prty < 1 || r.prty > 200 || !mltmi_shown(m)) continue;
          if (MIMG1.tropt == 4 && r.lock != 0) continue;
          others[k++] = m;
        }
      }
      const bool desc = MIMG1.trrev != 0;
      // Equal priorities keep slot order in both directions, so a reversed list is not an exact
      // mirror: slots 2 and 5 with the same priority come out as 2, 5 either way.
      std::stable_sort(others, others + k, [desc](int32_t x, int32_t y) {
        const int32_t px = MD.mddir[x - 1].mimgr->prty, py = MD.mddir[y - 1].mimgr->prty;
        return desc ? px > py : px < py;
      });
      // The active model goes first, or last when reversed, whatever its own priority. With others
      // at 50 and 100 the order is active, 50, 100, or reversed 100, 50, active. A hidden active
      // model is left out but still determines the group.
      if (!desc && active_in) mary[n++] = a;
      for (int32_t i = 0; i < k; ++i) mary[n++] = others[i];
      if (desc && active_in) mary[n++] = a;
      return n;
    }
    default:
      return 0;
  }
}

// Option 0 empties the stack, 1 saves the traversal settings and 2 restores them; a full or empty
// stack gives 1. The pdu and layer calls come after the depth check, so a refused save or restore
// does not reach them.
int32_t C_mltmi_mistrv(int32_t opt) {
  switch (opt) {
    case 0:
      svlvl = 0;
      C_layer_selcnt(0);
      return 0;
    case 1: {
      if (svlvl >= 200) return 1;
      TravSave& s = trav_stack[svlvl++];
      s.tropt = MIMG1.tropt;
      s.trrev = MIMG1.trrev;
      s.trsho = MIMG1.trsho;
      s.trnid = MIMG1.trnid;
      std::memcpy(s.trmid, MIMG1.trmid, sizeof s.trmid);
      C_pdu_selcnt(1);
      C_layer_selcnt(1);
      return 0;
    }
    case 2: {
      if (svlvl <= 0) return 1;
      const TravSave& s = trav_stack[--svlvl];
      MIMG1.tropt = s.tropt;
      MIMG1.trrev = s.trrev;
      MIMG1.trsho = s.trsho;
      MIMG1.trnid = s.trnid;
      std::memcpy(MIMG1.trmid, s.trmid, sizeof s.trmid);
      C_pdu_selcnt(2);
      C_layer_selcnt(2);
      return 0;
    }
    default:
      return 0;
  }
}
