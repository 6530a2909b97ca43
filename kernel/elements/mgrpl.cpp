// Element header field updates: status bits, words, half-words and bytes of
// the header, the header rewrite from a header record, display flags and
// show/hide/erase through the show bit.
//
// Writes header words of the current model through the per-write guard;
// sets the model's modified flag (MIMGR.udf) where marked below.
// Invariants:
//   1. A setter that asks the parts-mode permission writes nothing when it
//      refuses; nothing is reported.
//   2. Only a header pointer in use (12k+1 below munint) is written.
//   3. Bits and bytes are changed arithmetically on the word value, so the
//      result does not depend on the host byte order.
#include "elmstore.h"
#include "elmtypes.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "neighbour_svc.h"
#include "meqry.h"
#include "merpl.h"

#include <vector>

namespace {
enum class Perm { ask, none, active_only };
enum class Model { make_current, current };

// Checks shared by the setters; true when the element may be written.
bool rpl_begin(ELMPTR ptr, Perm perm, Model model) {
  if (perm == Perm::ask && !C_parts_modelm(ptr)) return false;
  if (perm == Perm::active_only && ptr.mno != MD.amno) return false;
  if (model == Model::make_current) {
    if (C_mltmi_micrnt(ptr.mno) != 0) return false;
  }
  return MD.cmno != 0 && vgk_is_used_hp(ptr.hp);
}

// Bit service in word mode: 0 clear, 1 set, -1 invert, other values leave it.
int32_t rpl_zsetb(int32_t word, int32_t bit, int32_t onoff) {
  const uint32_t m = 1u << bit;
  uint32_t w = uint32_t(word);
  if (onoff == 0) w &= ~m;
  else if (onoff == 1) w |= m;
  else if (onoff == -1) w ^= m;
  return int32_t(w);
}

void rpl_bit(ELMPTR ptr, int32_t bit, int32_t onoff, Perm perm, Model model) {
  if (!rpl_begin(ptr, perm, model)) return;
  const int32_t i = ptr.hp + HW_STATUS;
  const int32_t old = vgk_h4(i), now = rpl_zsetb(old, bit, onoff);
  // An unchanged word is not stored again (the load clears a bit of every
  // element, and a store would dirty every header's memory); the guard
  // still runs.
  if (now == old) (void)vgk_guard_h(i);
  else vgk_h4_put(i, now);
}

void rpl_word(ELMPTR ptr, int32_t w, int32_t v, Perm perm) {
  if (!rpl_begin(ptr, perm, Model::make_current)) return;
  vgk_h4_put(ptr.hp + w, v);
}

// Replaces bits [shift, shift+width) of header word w with the low bits of v.
// A symbol instance whose type word this writes (or that it makes one) is
// noted in the log of touched headers; a part holder whose type word it
// changes is told as a change of its records (its kind).
bool rpl_field(ELMPTR ptr, int32_t w, int32_t shift, int32_t width, int32_t v) {
  if (!rpl_begin(ptr, Perm::ask, Model::make_current)) return false;
  const uint32_t mask = ((width == 16) ? 0xFFFFu : 0xFFu) << shift;
  const uint32_t old = uint32_t(vgk_h4(ptr.hp + w));
  const uint32_t nw = (old & ~mask) | ((uint32_t(v) << shift) & mask);
  const bool written = vgk_h4_put(ptr.hp + w, int32_t(nw)) != 0;
  if (w == HW_SGTGT && vgk_elm_type(ptr.hp) == ELM_SYMBOL) vgk_crt_log_note(ptr.mno, ptr.hp);
  if (w == HW_SGTGT && nw != old && vgk_elm_type(ptr.hp) == ELM_PART_HOLDER) vgk_rpl_note_holder_record(ptr, 0);
  return written;
}

void rpl_modified(ELMPTR ptr) { C_mltmi_miattr(ptr.mno, 8, 1); }
}  // namespace

void C_mgrpl_setshob(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_SHOB, o, Perm::ask, Model::make_current); }
void C_mgrpl_setshob2(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_SHOB, o, Perm::none, Model::current); }
void C_mgrpl_sethidb(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_HIDB, o, Perm::ask, Model::make_current); }
void C_mgrpl_setdspb2(int32_t o, ELMPTR p, int32_t mltno) {
  if (mltno >= 1 && mltno <= 4) rpl_bit(p, 2 + mltno, o, Perm::none, Model::current);
}
void C_mgrpl_setbrtb(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_BRTB, o, Perm::ask, Model::make_current); }
void C_mgrpl_setbrtb2(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_BRTB, o, Perm::none, Model::current); }
void C_mgrpl_setnbxb(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_NBXB, o, Perm::ask, Model::make_current); }
void C_mgrpl_setpshob(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_PSHOB, o, Perm::ask, Model::make_current); }
void C_mgrpl_setpdb(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_PDB, o, Perm::ask, Model::make_current); }
void C_mgrpl_setgrpb(int32_t opt, int32_t o, ELMPTR p) {
  if (opt >= 1 && opt <= 4) rpl_bit(p, VGK_ST_GRPB0 + opt, o, Perm::ask, Model::make_current);
}
void C_mgrpl_setgrpb2(int32_t opt, int32_t o, ELMPTR p) {
  if (opt >= 1 && opt <= 4) rpl_bit(p, VGK_ST_GRPB0 + opt, o, Perm::active_only, Model::make_current);
}
void C_mgrpl_setwrkb(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_WRKB, o, Perm::ask, Model::make_current); }
void C_mgrpl_setinrfb(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_INRFB, o, Perm::ask, Model::make_current); }
void C_mgrpl_setsymb(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_SYMB, o, Perm::none, Model::make_current); }
void C_mgrpl_setnshob(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_NSHOB, o, Perm::none, Model::make_current); }
void C_mgrpl_setdimhb(int32_t o, ELMPTR p) { rpl_bit(p, VGK_ST_DIMHB, o, Perm::none, Model::make_current); }

void C_mgrpl_chgstats(ELMPTR p, int32_t v) { rpl_word(p, HW_STATUS, v, Perm::none); }
void C_mgrpl_chgwork(ELMPTR p, int32_t v) { rpl_word(p, HW_WORK, v, Perm::ask); }
void C_mgrpl_chgvwptr(ELMPTR p, int32_t v) { rpl_word(p, HW_VIEW, v, Perm::ask); }
void C_mgrpl_chgd2ptr(ELMPTR p, int32_t v) {
  if (rpl_begin(p, Perm::ask, Model::make_current)) vgk_rpl_note_holder_record(p, 0);  // its records go or move
  rpl_word(p, HW_DATA2, v, Perm::ask);
}
void C_mgrpl_chgdtptr(ELMPTR p, int32_t v) { rpl_word(p, HW_DATA1, v, Perm::ask); }
void C_mgrpl_chgstptr(ELMPTR p, int32_t v) { rpl_word(p, HW_SET, v, Perm::ask); }
void C_mgrpl_chgupptr(ELMPTR p, int32_t v) { rpl_word(p, HW_UP, v, Perm::ask); }
void C_mgrpl_chgdwptr(ELMPTR p, int32_t v) { rpl_word(p, HW_DOWN, v, Perm::ask); }

void C_mgrpl_chggt(ELMPTR p, int32_t gt) { rpl_field(p, HW_SGTGT, 16, 16, gt); }
void C_mgrpl_chgsgt(ELMPTR p, int32_t sgt) { rpl_field(p, HW_SGTGT, 8, 8, sgt); }
void C_mgrpl_chghlw(ELMPTR p, int32_t lw) {
  if (rpl_field(p, HW_SGTGT, 0, 8, lw)) rpl_modified(p);
}
void C_mgrpl_chghls(ELMPTR p, int32_t hls) {
  if (rpl_field(p, HW_STYCOL, 0, 16, hls)) rpl_modified(p);
}
void C_mgrpl_chghcolr(ELMPTR p, int32_t c) {
  if (rpl_field(p, HW_STYCOL, 16, 16, c)) rpl_modified(p);
}
void C_mgrpl_chghend1(ELMPTR p, int32_t e) { rpl_field(p, HW_RSVEND, 24, 8, e); }
void C_mgrpl_chghend2(ELMPTR p, int32_t e) { rpl_field(p, HW_RSVEND, 16, 8, e); }

void C_mgrpl_replch(ELMPTR p, int32_t* data) {
  if (!C_parts_modelm(p)) return;
  if (data[HD_SHOW] != 0) data[HD_SHOW] = 1;
  C_mgrpl_chggt(p, data[HD_TYPE]);
  C_mgrpl_chgsgt(p, data[HD_SUBTYPE]);
  C_mgrpl_setshob(data[HD_SHOW], p);
  C_mgrpl_chghls(p, data[HD_STYLE]);
  C_mgrpl_chghlw(p, data[HD_WIDTH]);
  C_mgrpl_chghcolr(p, data[HD_COLOR]);
  C_mgrpl_chghend1(p, data[HD_END1]);
  C_mgrpl_chghend2(p, data[HD_END2]);
  rpl_modified(p);
}

void C_mgrpl_flgset(ELMPTR p, int32_t iopt, int32_t onoff) {
  switch (iopt) {
    case 1: C_mgrpl_setshob2(onoff, p); break;
    case 2: C_mgrpl_setbrtb2(onoff, p); break;
    case 3:
      C_mgrpl_setshob2(onoff, p);
      C_mgrpl_setdspb2(onoff, p, 1);
      break;
    case 4:
      C_mgrpl_setshob2(onoff, p);
      C_mgrpl_setbrtb2(0, p);
      break;
    default: break;
  }
}

int32_t C_mgrpl_elmsho(ELMPTR p) { return (C_mgqry_getshob(p) == 1 && C_mgqry_getpshob(p) == 0) ? 1 : 0; }

static void sho_request(int32_t op, int32_t mode, ELMPTR e) {
  const int32_t w[2] = {e.mno, e.hp};
  SSR_ssr_ssr(op, mode, w, 0);
}

int32_t C_mgrpl_sho(int32_t iopt, ELMPTR mh, int32_t iswssr) {
  if (!vgk_model_valid(MD.amno)) return 1;
  if (int32_t st = C_mltmi_micrnt(MD.amno); st != 0) return st;
  const bool single = mh.hp != 0;
  const bool frame = single && C_mgqry_getgt(mh) == ELM_POINT_2008;
  ELMPTR e = mh;
  if (!single) C_mgqry_lst2nx(ELMPTR{0, 0}, &e);
  // A new-element list is at most every header of the model long; a
  // damaged chain that loops ends there.
  for (int32_t guard = MODEL.munint / 12 + 1; e.hp != 0 && guard > 0; --guard) {
    ELMPTR next{0, 0};
    if (!single && iopt == 3) C_mgqry_lst2nx(e, &next);  // taken before the erase
    switch (iopt) {
      case 1:
      case 11:
        if (!C_mgqry_getshob(e)) C_mgrpl_setshob2(1, e);
        if (iopt == 1) sho_request(5, 0, e);
        break;
      case 2:
      case 12:
        if (iopt == 2) sho_request(5, 1, e);
        if (C_mgqry_getshob(e)) {
          C_mgrpl_setshob2(0, e);
          C_mgrpl_setdspb2(0, e, 1);
        }
        if (frame) sho_request(1, 0, e);
        break;
      case 3: {
        if (C_mgqry_getshob(e)) sho_request(5, 1, e);
        if (frame) sho_request(1, 0, e);
        int32_t err = 0;
        C_mgers_erasee(e, &err);
        if (err != 0) sho_request(5, 0, e);
        break;
      }
      default:
        break;
    }
    if (single) break;
    if (iopt != 3) C_mgqry_lst2nx(e, &next);
    e = next;
  }
  if (!single && iopt == 3) C_mgqry_update(0);
  (void)iswssr;
  return 0;
}

// ---- commit or discard of the current owner's new elements ----------------------

namespace {

// Owner of the new-element list: the current part holder, detail or view.
int32_t updat_owner() {
  if (C_parts_ckpartmd(1, MD.cmno)) return MODEL.stoelm_ph;
  return MODEL.mcurd != 0 ? MODEL.mcurd : MODEL.mcurv;
}

bool lifts_barriers(int32_t type) {
  return type == ELM_USER_SET || type == ELM_CONSTRAINT_SET || type == ELM_PARAM_DIM_SET ||
         type == ELM_PARAM_DIM_SET_3032;
}

// One pass over the new-element list (walked whole before anything is
// erased, so that erasures cannot derail the walk); the number erased.
int32_t discard_pass(int32_t nxtlst, std::vector<ELMPTR>& list) {
  list.clear();
  const size_t most = size_t(MODEL.munint / HW_WORDS + 1);
  ELMPTR e{};
  for (C_mgqry_lst2nx(ELMPTR{0, 0}, &e); e.hp != 0 && list.size() < most; C_mgqry_lst2nx(e, &e)) list.push_back(e);
  int32_t erased = 0;
  for (const ELMPTR& p : list) {
    int32_t err = 1;
    C_mgqry_ptrchk(p, &err);
    if (err != 0) continue;
    const int32_t type = vgk_elm_type(p.hp), sub = vgk_elm_subtype(p.hp);
    if (nxtlst == 10 && lifts_barriers(type)) {
      ELMPTR members[64];
      int32_t isaset = 0, kids = 0, parents = 0, dlen = 0;
      C_meqry_qryset(p, &isaset, &kids, &parents, &dlen);
      for (int32_t off = 0; off < kids; off += 64) {
        const int32_t n = std::min(kids - off, int32_t(64));
        C_meqry_getmem(p, n, off, members);
        for (int32_t k = 0; k < n; ++k) {
          int32_t iret = 0;
          if (members[k].hp != 0) C_meqry_seters(members[k], p, &iret);
        }
      }
      if (C_mgqry_getersb(p) == 1) C_merpl_setersb(0, p);
    }
    if (type == ELM_SPLINE && sub == 2) {
      C_meers_delosp(p, &err);
    } else if (type == ELM_SYSTEM_SET && sub == 0) {
      continue;
    } else {
      C_mgers_erasee(p, &err);
    }
    if (err == 0) ++erased;
  }
  return erased;
}

}  // namespace

static uint32_t list_updates = 0;

uint32_t vgk_list_updates() { return list_updates; }

void C_mgrpl_updat(int32_t nxtlst) {
  ++list_updates;
  if (!vgk_model_valid(MD.cmno)) return;
  const int32_t o = updat_owner();
  const int32_t ob = vgk_is_used_hp(o) ? vgk_h4(o + HW_DATA1) : 0;
  if (!vgk_block_sane(ob) || vgk_d4(ob) < 26) return;
  if (nxtlst == 1) {
    for (int32_t c = 0; c < 8; ++c) vgk_d4_put(ob + 2 + 3 * c + 2, vgk_d4(ob + 2 + 3 * c + 1));
  } else if (nxtlst == 0 || nxtlst == 10) {
    // Erasing a set can make later elements erasable: passes until one
    // erases nothing (each pass that counts erases at least one element).
    std::vector<ELMPTR> list;
    const int32_t mno = MD.cmno;
    for (int32_t guard = MODEL.munint / HW_WORDS + 1; guard > 0; --guard) {
      if (discard_pass(nxtlst, list) == 0) break;
      C_mltmi_micrnt(mno);
    }
  }
}
