// Set, attribute and table queries: members and owning sets, compounds,
// set data and names, attributes linked to an element, and the directory
// tables (overlay element, model colour element, pattern table, rasters).
//
// Reads only. Every query makes the element's model current first.
// Invariants: counts read from the model are clamped to the block they
// describe, so a damaged count never reads past a block.
#include "meqry.h"
#include "elmtypes.h"
#include "merpl.h"
#include "iuevg.h"
#include "entity_svc.h"
#include "entity_int.h"
#include "neighbour_svc.h"
#include "merpl.h"
#include "raster.h"
#include <algorithm>
#include <cstring>

// The range 9000 to 9500 counts as compound at both ends. vgk_is_set calls this test, so a type
// added here also becomes a set for every query and for C_merpl_addmem.
int32_t vgk_is_compound(int32_t t) {
  return (t == ELM_DIMENSION || t == ELM_DIMENSION_3016 || (t >= ELM_COMPOUND && t <= ELM_DIM_GROUP_3021) || (t >= 9000 && t <= 9500)) ? 1 : 0;
}

int32_t vgk_is_set(int32_t t) {
  return (t == ELM_SYSTEM_SET || t == ELM_USER_SET || vgk_is_compound(t) || (t >= ELM_CONSTRAINT_SET && t <= ELM_PARAM_DIM_SET_3032)) ? 1 : 0;
}

namespace {
using Listed = EntityList;
Listed listed(int32_t a) { return entity_list(a); }
// Counts the slots in use, not the list length: slots 120, 0, 340 give 2 although n is 3. Offsets
// passed to C_meqry_getmem count the empty slots too.
int32_t non_empty(const Listed& l) {
  int32_t k = 0;
  for (int32_t i = 1; i <= l.n; ++i) k += l.at(i) != 0;
  return k;
}
bool valid(ELMPTR p) { return entity_valid(p); }
int32_t set_data_member(const Listed& m) { return entity_set_data_member(m); }
// On success plen is the block length less its two leading words. On failure e may already be
// filled, so callers must go by the return value.
bool dir_payload(int32_t gt, ELMPTR* e, int32_t* a, int32_t* plen) {
  if (C_meqry_getmdlh(gt, e) != 0) return false;
  *a = vgk_h4(e->hp + HW_DATA1);
  if (!vgk_block_sane(*a)) return false;
  *plen = vgk_d4(*a) - 2;
  return true;
}
}  // namespace

// isaset receives the element type, not a flag, and stays 0 for an element that is no set. parnts
// is filled for any valid element, and kids includes the set data member.
void C_meqry_qryset(ELMPTR setptr, int32_t* isaset, int32_t* kids, int32_t* parnts, int32_t* dtalen) {
  *isaset = *kids = *parnts = *dtalen = 0;
  if (!valid(setptr)) return;
  const int32_t hp = setptr.hp;
  *parnts = non_empty(listed(vgk_h4(hp + HW_SET)));
  const int32_t t = vgk_elm_type(hp);
  if (!vgk_is_set(t)) return;
  *isaset = t;
  const Listed m = listed(vgk_h4(hp + HW_DATA1));
  *kids = non_empty(m);
  // The first set data member decides dtalen, which counts 4-byte words: a set data block of 12
  // words gives 10, the room of five doubles.
  for (int32_t i = 1; i <= m.n; ++i) {
    const int32_t e = m.at(i);
    if (vgk_is_used_hp(e) && vgk_elm_type(e) == ELM_SET_DATA) {
      const int32_t a = vgk_h4(e + HW_DATA1);
      *dtalen = a > 0 ? vgk_d4(a) - 2 : 0;
      break;
    }
  }
}

// Three results must be told apart: an array left untouched when the model cannot be made current,
// {0, 0} entries when setptr is no set, and entries with the model number but header pointer 0 for
// slots outside the list.
void C_meqry_getmem(ELMPTR setptr, int32_t length, int32_t offset, ELMPTR* ptrarr) {
  if (C_mltmi_micrnt(setptr.mno) != 0) return;
  const bool set = vgk_is_used_hp(setptr.hp) && vgk_is_set(vgk_elm_type(setptr.hp));
  const Listed m = set ? listed(vgk_h4(setptr.hp + HW_DATA1)) : Listed{};
  for (int32_t k = 0; k < length; ++k) {
    // Offset 0 means slot 1. With three members, offset 2 and length 2, slot 3 is returned and
    // slot 4 gives a zero pointer. The sum is 64-bit so that a large offset cannot wrap into the
    // valid range.
    const int64_t slot = int64_t(offset) + k + 1;
    if (!set) ptrarr[k] = ELMPTR{0, 0};
    else if (slot >= 1 && slot <= m.n) ptrarr[k] = ELMPTR{setptr.mno, m.at(int32_t(slot))};
    else ptrarr[k] = ELMPTR{setptr.mno, 0};
  }
}

// The buffer is zeroed first, so each early return leaves zeros. User sets are refused because
// their set data holds the name characters that C_merpl_putnam stores, not doubles.
void C_meqry_getsdt(ELMPTR setptr, int32_t length, int32_t offset, double* data) {
  std::fill(data, data + std::max(length, int32_t(0)), 0.0);
  if (!valid(setptr)) return;
  const int32_t t = vgk_elm_type(setptr.hp);
  if (!vgk_is_set(t) || t == ELM_USER_SET) return;
  const int32_t sd = set_data_member(listed(vgk_h4(setptr.hp + HW_DATA1)));
  if (sd == 0) return;
  C_mgqry_retrve(ELMPTR{setptr.mno, sd}, length, offset, data);
}

// setnam must have room for 20 characters and gets no terminating zero; it is all blanks when iret
// is 1.
void C_meqry_getnam(ELMPTR setptr, char* setnam, int32_t* iret) {
  std::memset(setnam, ' ', 20);
  *iret = 1;
  if (!valid(setptr) || vgk_elm_type(setptr.hp) != ELM_USER_SET) return;
  const int32_t sd = set_data_member(listed(vgk_h4(setptr.hp + HW_DATA1)));
  if (sd == 0) return;
  int32_t w[5] = {};
  C_mgqry_retrve_l(ELMPTR{setptr.mno, sd}, 5, 0, w);
  // A blank-padded copy: a name shorter than 20 characters ends in blanks.
  const char* name = reinterpret_cast<const char*>(w);
  std::memcpy(setnam, name, strnlen(name, 20));
  *iret = 0;
}

// cmptyp must have room for two words, type and subtype. An element outside a compound returns
// itself with both at 0; if the model or element is unusable, the outputs are left as they were.
void C_meqry_cmpchk(ELMPTR elmptr, ELMPTR* parptr, int32_t* cmptyp) {
  if (vgk_make_current(elmptr.mno) != 0 || !vgk_is_used_hp(elmptr.hp)) return;
  *parptr = elmptr;
  cmptyp[0] = cmptyp[1] = 0;
  const Listed s = listed(vgk_h4(elmptr.hp + HW_SET));
  if (s.n < 1) return;
  // Only the first entry of the set block is looked at, so a compound listed behind another set is
  // not reported.
  const int32_t owner = s.at(1);
  if (!vgk_is_used_hp(owner)) return;
  const int32_t t = vgk_elm_type(owner);
  if (!vgk_is_compound(t)) return;
  *parptr = ELMPTR{elmptr.mno, owner};
  cmptyp[0] = t;
  cmptyp[1] = vgk_elm_subtype(owner);
}

// The totals start with the compound itself, and sizes are whole block lengths, leading words
// included: a block of 10 words with members of 6 and 8 gives 3 elements and 24 words.
int32_t C_meqry_ckcmpsiz(ELMPTR cmpptr, int32_t* elem_num, int32_t* data_size) {
  *elem_num = 1;
  *data_size = 0;
  if (C_mltmi_micrnt(cmpptr.mno) != 0 || !vgk_is_used_hp(cmpptr.hp)) return 1;
  const int32_t a = vgk_h4(cmpptr.hp + HW_DATA1);
  *data_size = a > 0 ? vgk_d4(a) : 0;
  const int32_t t = vgk_elm_type(cmpptr.hp);
  if (!(t == ELM_SET_3014 || t == ELM_DIMENSION || t == ELM_DIMENSION_3016 || (t >= ELM_COMPOUND && t <= ELM_DIM_GROUP_3021) || t == ELM_SECTION_LIST)) return 1;
  const Listed m = listed(a);
  for (int32_t i = 1; i <= m.n; ++i) {
    const ELMPTR e{cmpptr.mno, m.at(i)};
    // The count ends at the first invalid or empty slot; the result is still 0, with the totals
    // reached so far.
    if (!valid(e)) break;
    ++*elem_num;
    *data_size += vgk_d4(vgk_h4(e.hp + HW_DATA1));
  }
  return 0;
}

// An ELM_ELEMENT_LIST gives 0 because its attribute block lists the elements it is linked to, not
// attributes of its own; C_merpl_addatt fills both directions.
int32_t C_meqry_attcnt(ELMPTR ielm) {
  if (C_mltmi_micrnt(ielm.mno) != 0 || !vgk_is_used_hp(ielm.hp) || vgk_elm_type(ielm.hp) == ELM_ELEMENT_LIST) return 0;
  return listed(vgk_h4(ielm.hp + HW_ATTRIB)).n;
}

void C_meqry_getatt(ELMPTR ielm, int32_t length, int32_t offset, ELMPTR* ptrarr) {
  if (C_mltmi_micrnt(ielm.mno) != 0) return;
  for (int32_t k = 0; k < length; ++k) ptrarr[k] = ELMPTR{0, 0};
  const int32_t n = C_meqry_attcnt(ielm);
  if (length < 0 || offset < 0 || offset >= n) return;
  const Listed l = listed(vgk_h4(ielm.hp + HW_ATTRIB));
  // With 5 attributes, offset 3 and length 4, two entries are filled and the other two keep the
  // zero pointers set above. The offset test before this keeps n - offset positive.
  for (int32_t k = 0; k < std::min(length, n - offset); ++k) ptrarr[k] = ELMPTR{ielm.mno, l.at(offset + 1 + k)};
}

int32_t C_meqry_qryovly(ELMPTR* ptr, int32_t* dptr, int32_t* len) {
  // The model header block starts at data word 1 and its length includes two leading words, so a
  // shorter, older header has no overlay word to read.
  if (!vgk_model_valid(MD.cmno) || vgk_d4(1) <= VGK_DIR_OVERLAY + 2) return 1;
  const int32_t hp = vgk_d4(1 + 2 + VGK_DIR_OVERLAY);
  if (!vgk_is_used_hp(hp) || vgk_elm_type(hp) != ELM_OVERLAY_TABLE) return 1;
  const int32_t a = vgk_h4(hp + HW_DATA1);
  // The second word of a block names its owner; a mismatch means the address does not lead to this
  // table's block.
  if (!vgk_block_sane(a) || vgk_d4(a + 1) != hp) return 1;
  *ptr = ELMPTR{MD.cmno, hp};
  *dptr = a;
  *len = vgk_d4(a) - 2;
  return 0;
}

// num is the number of entries in the table, not the number copied. With 4 entries and nmax 3, 39
// words are copied, num is 4 and the result is 2, which tells the caller to come back with more
// room.
int32_t C_meqry_getovly(int32_t nmax, int32_t* num, int32_t* ovly) {
  ELMPTR e{};
  int32_t a = 0, len = 0;
  if (C_meqry_qryovly(&e, &a, &len) != 0) return 1;
  *num = len / 13;
  const int32_t n = std::min(std::max(nmax, int32_t(0)), *num);
  for (int32_t k = 0; k < 13 * n; ++k) ovly[k] = vgk_d4(a + 2 + k);
  return *num > nmax ? 2 : 0;
}

void C_meqry_rtcolr(int32_t maxdta, int32_t* data, int32_t* ldata) {
  *ldata = 0;
  ELMPTR e{};
  int32_t a = 0, plen = 0;
  if (!dir_payload(3100, &e, &a, &plen)) return;
  *ldata = std::clamp(plen, int32_t(0), std::max(maxdta, int32_t(0)));
  for (int32_t k = 0; k < *ldata; ++k) data[k] = vgk_d4(a + 2 + k);
}

// The request is cut at the end of the payload: 30 words, offset 27 and getlen 5 give datalen 3.
// An offset at or past the end gives 0.
void C_meqry_rtcolr2(int32_t getlen, int32_t offset, int32_t* data, int32_t* datalen) {
  *datalen = 0;
  ELMPTR e{};
  int32_t a = 0, plen = 0;
  if (!dir_payload(3100, &e, &a, &plen) || offset < 0 || offset >= plen || getlen <= 0) return;
  *datalen = int64_t(offset) + getlen > plen ? plen - offset : getlen;
  for (int32_t k = 0; k < *datalen; ++k) data[k] = vgk_d4(a + 2 + offset + k);
}

void C_meqry_gptptr(int32_t patno, ELMPTR* ptr, int32_t* iret) {
  *iret = 1;
  ELMPTR e{};
  int32_t a = 0, plen = 0;
  if (!dir_payload(3110, &e, &a, &plen)) return;
  // Entries are pairs as C_merpl_stptrn writes them: header pointer, then a word with the pattern
  // number in its low 16 bits. The limit of 250 words matches kPatternMaxWords, and k + 1 < plen
  // skips half a pair at the end.
  for (int32_t k = 0; k + 1 < plen && k < 250; k += 2) {
    const uint32_t w = uint32_t(vgk_d4(a + 3 + k));
    if ((w & 0xFFFFu) == (uint32_t(patno) & 0xFFFFu)) {
      *ptr = ELMPTR{MD.cmno, vgk_d4(a + 2 + k)};
      *iret = 0;
      return;
    }
  }
}

int32_t C_meqry_rstrget(ELMPTR ptr, int32_t* data) {
  if (C_mgqry_getgt(ptr) != ELM_PICTURE_2006) return 1;
  C_mgqry_retrve_l(ptr, 13, 0, data);
  return 0;
}

int32_t C_meers_rstrall(void) {
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_RASTER_LIST, &list) != 0) return 0;
  const int32_t len = C_mgqry_getdleng(list);
  // Payload word 0 is the count and the pointers follow from word 1, hence the limit of len - 1: a
  // stored count of 9 in a list of length 5 is used as 4.
  const int32_t count = std::clamp(vgk_payload(list.hp, 0), int32_t(0), std::max(len - 1, int32_t(0)));
  for (int32_t k = 1; k <= count; ++k) {
    const ELMPTR r{MD.cmno, vgk_payload(list.hp, k)};
    int32_t err = 1;
    C_mgqry_ptrchk(r, &err);
    if (err == 0 && C_mgqry_getgt(r) == ELM_PICTURE_2006) C_mgers_erasee(r, &err);
  }
  int32_t err = 0;
  // The list goes only after the loop, which reads its pointers, and the directory word is cleared
  // last so that it does not go on naming an erased element.
  C_mgers_erasee(list, &err);
  (void)C_merpl_setmdlh(ELM_RASTER_LIST, ELMPTR{MD.cmno, 0});
  return 0;
}

int32_t vgk_meers_rstr_sole(ELMPTR ptr) {
  ELMPTR list{};
  if (C_mgqry_getgt(ptr) != ELM_PICTURE_2006 || C_meqry_getmdlh(ELM_RASTER_LIST, &list) != 0) return 0;
  return C_mgqry_getdleng(list) >= 2 && vgk_payload(list.hp, 0) == 1 && vgk_payload(list.hp, 1) == ptr.hp ? 1 : 0;
}

int32_t C_meers_rstreras(ELMPTR ptr) {
  // A raster that shares the list with others is refused with 1 and nothing is erased; this is why
  // erasing the whole list below removes just this one.
  if (vgk_meers_rstr_sole(ptr) != 1) return 1;
  (void)C_raster_delworkfile(ptr.mno);
  return C_meers_rstrall();
}

// ---- attributes --------------------------------------------------------------------

void C_meqry_attqry(ELMPTR attptr, int32_t* iattno, int32_t* attype, char* attdat, int32_t* nbytes,
                    int32_t* numelm) {
  if (!valid(attptr) || vgk_elm_type(attptr.hp) != ELM_ELEMENT_LIST) return;
  const int32_t a = vgk_h4(attptr.hp + HW_DATA1);
  const int32_t plen = vgk_d4(a) - 2;
  // Word 0 packs the attribute number in the low half and the type in the high half; the low half
  // of word 1 is a length code, whose 0 can stand for the full length.
  const uint32_t w0 = uint32_t(vgk_payload(attptr.hp, 0));
  const int32_t code = int32_t(uint32_t(vgk_payload(attptr.hp, 1)) & 0xFFFF);
  *iattno = int32_t(w0 & 0xFFFF);
  *attype = int32_t(w0 >> 16);
  int32_t n = 0;
  if (*attype == 0) n = 0;
  else if (NLS_code_aspstxdm(*attype) == 11) n = code == 0 ? 512 : 2 * code;
  else if (*attype == 1) n = code == 0 ? 256 : code;
  else n = code;
  // The limits are 512 bytes, the buffer C_meqry_fndatt passes, and the payload behind the first
  // two words: 7 payload words leave at most 20 bytes, whatever the length code says.
  n = std::clamp(n, int32_t(0), std::min(int32_t(512), std::max(int32_t(0), 4 * (plen - 2))));
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t w = uint32_t(vgk_d4(a + 4 + k / 4));
    char bytes[4];
    std::memcpy(bytes, &w, 4);
    attdat[k] = bytes[k % 4];
  }
  *nbytes = n;
  *numelm = listed(vgk_h4(attptr.hp + HW_ATTRIB)).n;
}

void C_meqry_fndatt(int32_t attnum, int32_t attype, const char* attext, int32_t attlen, ELMPTR* attptr) {
  const int32_t L = NLS_code_txtlen_given(attype, attext, attlen);
  // Empty text is searched as type 0, the type for which C_meqry_attqry reports no bytes.
  const int32_t type = L == 0 ? 0 : attype;
  int32_t order[8], view = 0, which = 0;
  C_mgoper_gettrv(order, &view, &which);
  C_mgoper_sttrvs(7, 0, 0, 0, 0, 0, 0, 0, 0);
  *attptr = ELMPTR{0, 0};
  ELMPTR e{};
  for (C_mgqry_nxtelm(3008, ELMPTR{0, 0}, &e); e.hp != 0; C_mgqry_nxtelm(3008, e, &e)) {
    int32_t no = 0, ty = 0, nb = 0, ne = 0;
    char text[512];
    C_meqry_attqry(e, &no, &ty, text, &nb, &ne);
    // The length is compared before the text, so memcmp reads no more than the bytes
    // C_meqry_attqry filled in.
    if (no == attnum && ty == type && nb == L && std::memcmp(text, attext, size_t(L)) == 0) {
      *attptr = e;
      break;
    }
  }
  C_mgoper_settrv(order, view, which);
}

// ---- numbered user sets -------------------------------------------------------------

void C_meqry_setchk(int32_t iopt, ELMPTR* setptr, int32_t* setno, int32_t* iret) {
  // Option 1 reads the number of the given set, 2 finds a number in the current owner, 12 finds it
  // in the whole model, 3 finds the highest number, and 4 lowers the numbers above setno. For 2, 4
  // and 12 setno is input and must be kept.
  if (iopt != 2 && iopt != 4 && iopt != 12) *setno = 0;
  *iret = 0;
  if (iopt == 1) {
    if (valid(*setptr) && vgk_elm_type(setptr->hp) == ELM_USER_SET) {
      *setno = int32_t(uint32_t(vgk_h4(setptr->hp + HW_STYCOL)) & 0xFFFF);
    } else {
      *iret = 1;
    }
    return;
  }
  *iret = 1;
  if (iopt == 4) {
    if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0 || !C_parts_modelm(*setptr) ||
        vgk_elm_type(setptr->hp) != ELM_USER_SET || vgk_elm_subtype(setptr->hp) >= 100)
      return;
  }
  // From here on there is no early return: the calls with 1 are paired with calls with 2 at the
  // end, in reverse order, and a return in between would leave the caller's traversal changed.
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(3, 0, 2);
  int32_t vord = 0;
  ELMPTR owner{};
  C_meqry_getvdt(&vord, &owner);
  const int32_t m = MD.cmno;
  const int32_t saved_view = MODEL.mcurv, saved_detail = MODEL.mcurd;
  if (iopt == 3 || iopt == 4) MODEL.mcurd = 0;
  C_mgoper_rsttrv(1);
  const int32_t saved_modelm = C_parts_gtmodelm();
  if (iopt == 4) C_parts_stmodelm(1);

  int32_t best = 0;
  ELMPTR best_set{0, 0};
  bool done = false;
  auto visit = [&](ELMPTR e) {
    if (vgk_elm_type(e.hp) != ELM_USER_SET) return;
    const int32_t f = int32_t(uint32_t(vgk_h4(e.hp + HW_STYCOL)) & 0xFFFF);
    if (iopt == 2 || iopt == 12) {
      if (f == *setno) {
        *setptr = e;
        *iret = 0;
        done = true;
      }
    } else if (iopt == 3) {
      // Strictly greater, so the first of several sets with the same highest number is returned
      // and number 0 never counts.
      if (f > best) {
        best = f;
        best_set = e;
      }
    } else if (f > *setno) {
      // Closes the gap a number leaves: with setno 3, sets numbered 2, 4 and 5 become 2, 3 and 4.
      // A set visited twice would be lowered twice.
      C_mgrpl_chghls(e, f - 1);
    }
  };
  // Option 2 looks in the current owner only, which in parts mode is the
  // current part (C_mgqry_nexte3). The searches over the whole model walk
  // the views, details and part holders themselves (C_mgqry_nexte), so a
  // current part hides none of them.
  auto walk_owner = [&](bool all_views) {
    C_mgoper_sttrvs(7, 0, 0, 0, 0, 0, 0, 0, all_views ? 1 : 0);
    ELMPTR e{};
    if (iopt == 2) {
      for (C_mgqry_nexte3(ELMPTR{0, 0}, &e); e.hp != 0 && !done; C_mgqry_nexte3(e, &e)) visit(e);
    } else {
      for (C_mgqry_nexte(ELMPTR{0, 0}, &e); e.hp != 0 && !done; C_mgqry_nexte(e, &e)) visit(e);
    }
  };
  if (iopt == 2) {
    walk_owner(false);
  } else if (vgk_model_valid(m)) {
    // Taken before C_mgoper_activd can change the current detail. Options 3 and 4 set mcurd to 0
    // above, so the second walk over the views is meant for option 12 alone.
    const bool began_in_detail = MODEL.mcurd != 0;
    walk_owner(true);
    int32_t top = -1, err = 1;
    ELMPTR p{};
    // Called with -1 to get the number of details in top; the loop then passes each index to get
    // that detail's pointer, and skips those that report an error.
    C_meqry_dcheck(&top, &p, &err);
    for (int32_t k = 1; k <= top && !done; ++k) {
      int32_t n = k;
      if (C_meqry_dcheck(&n, &p, &err), err != 0) continue;
      C_mgoper_activd(1, p);
      walk_owner(false);
    }
    ELMPTR first{}, ph{};
    int32_t no = 0;
    C_meqry_nextp(ELMPTR{0, 0}, &first, &no);
    for (ph = first; ph.hp != 0 && !done;) {
      C_mgoper_activd(1, ph);
      walk_owner(false);
      C_meqry_nextp(ph, &ph, &no);
      // The holders are walked as a ring: coming back to the first one ends the loop.
      if (ph.hp == first.hp || no <= 1) break;
    }
    C_mltmi_micrnt(m);
    MODEL.mcurd = 0;
    MODEL.mcurv = saved_view;
    // A walk that began in a detail has not seen the views yet.
    if (began_in_detail && !done) walk_owner(true);
  }
  if ((iopt == 2 || iopt == 12) && *iret != 0) *setptr = ELMPTR{0, 0};
  if (iopt == 3) {
    *setno = best;
    *setptr = best_set;
    *iret = best > 0 ? 0 : 1;
  }
  if (iopt == 4) *iret = 0;

  if (iopt == 4) C_parts_stmodelm(saved_modelm);
  C_mgoper_rsttrv(2);
  // The walks may have left another view or detail active, so both are put back, once the model
  // they belong to is current again.
  if (vgk_model_valid(m) && C_mltmi_micrnt(m) == 0) {
    MODEL.mcurv = saved_view;
    MODEL.mcurd = saved_detail;
  }
  (void)vord;
  (void)owner;
  C_mltmi_mistrv(2);
}

void C_meqry_seters(ELMPTR elmptr, ELMPTR setptr, int32_t* iret) {
  *iret = 1;
  if (!C_parts_modelm(elmptr) || C_mgqry_getersb(elmptr) != 1) return;
  const Listed s = listed(vgk_h4(elmptr.hp + HW_SET));
  // Another owning set whose own flag is still 1 keeps the element's flag: for an element in sets
  // A and B, a call for A returns 1 while B has it. With a single owner the check is skipped.
  if (non_empty(s) > 1) {
    for (int32_t k = 1; k <= s.n; ++k) {
      const int32_t o = s.at(k);
      if (o == 0 || o == setptr.hp) continue;
      if (C_mgqry_getersb(ELMPTR{elmptr.mno, o}) == 1) return;
    }
  }
  C_merpl_setersb(0, elmptr);
  *iret = 0;
}

int32_t C_meers_delablk(ELMPTR ptr, int32_t*) {
  int32_t d = 0, n = 0;
  if (C_mgqry_ptrck2(ptr, &d, &n) != 0) return 1;
  int32_t lw = 0, idx = 0, endc = 0;
  double width = 0;
  // The element gives up its use of the width table entry. This must come before the next line,
  // because C_merpl_addwcnt makes the active model current and the writes below need the element's
  // model.
  if (C_mgqry_getwdth(ptr, &lw, &idx, &endc, &width) == 0 && lw == 100 && idx > 0) (void)C_merpl_addwcnt(idx, -1);
  C_mltmi_micrnt(ptr.mno);
  vgk_h4_put(ptr.hp + HW_DATA2, 0);
  // A zero owner word turns the block into a free one for the compaction. If it is the last in the
  // area, the end mark can move back instead: d 500, n 20 and mdatao 522 give 500.
  vgk_d4_put(d + 1, 0);
  // In the application mode the words go back to the area, when they are its last.
  if (IUEVG.aplcode == 1 && IUEVG.iue_mode == 1 && d + n + 2 == MODEL.mdatao) MODEL.mdatao -= n + 2;
  return 0;
}
