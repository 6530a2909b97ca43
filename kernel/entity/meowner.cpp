// Owner, view, detail and part queries: the current owner, the walks over
// the view list, the detail list and the parts list, the words owners and
// references carry, the axis that applies to an element and the current
// axis.
//
// Reads the current model's structure (meqry.h), the cell index and
// MODEL; writes MODEL's current-owner fields only in C_meoper_setvdp,
// C_meqry_stnexte, C_mecrt_ststoelm and C_meoper_ptrax (3).
// Invariant: the list walks scan finite lists and wrap at most once.
#include "meqry.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "elements/elmstore_int.h"
#include "parts.h"
#include "subcore.h"
#include <algorithm>
#include <cstring>

namespace {
// Payload length and address of a directory element of the current model;
// false when the model has none.
bool dir_block(int32_t gt, int32_t* a, int32_t* plen) {
  ELMPTR e{};
  if (C_meqry_getmdlh(gt, &e) != 0) return false;
  *a = vgk_h4(e.hp + HW_DATA1);
  // The address is tested first because the next step reads the block's length word through it.
  // Two leading words are not payload, so a block of 12 words gives a plen of 10.
  if (!vgk_block_sane(*a)) return false;
  *plen = vgk_d4(*a) - 2;
  return true;
}

// Count-prefixed list (3003 details, 3400 parts): slot n is payload word n.
struct SlotList {
  int32_t a = 0, n = 0;
  // Slots count from 1: payload word 0 at a + 2 holds the count, so slot 1 is at a + 3.
  int32_t slot(int32_t k) const { return vgk_d4(a + 2 + k); }
};
bool slot_list(int32_t gt, SlotList* l) {
  int32_t a = 0, plen = 0;
  if (!dir_block(gt, &a, &plen) || plen < 1) return false;
  l->a = a;
  // The stored count is held to what the block can carry. With a plen of 8 there is room for 7
  // slots, so a count of 20 becomes 7 and a negative count becomes 0.
  l->n = std::clamp(vgk_d4(a + 2), int32_t(0), plen - 1);
  return true;
}

// First non-free slot after position p (wrapping, p itself last); 0 none.
int32_t slot_after(const SlotList& l, int32_t p) {
  // With n = 5 and p = 3 the slots are tried in the order 4, 5, 1, 2, 3. Passing p = n starts at
  // slot 1, which callers use to get the first entry. An empty list skips the loop, so the modulo
  // does not divide by zero.
  for (int32_t k = 1; k <= l.n; ++k) {
    const int32_t s = (p + k - 1) % l.n + 1;
    if (l.slot(s) != 0) return s;
  }
  return 0;
}

// The first two bytes become a signed half-word in the machine's byte order. C_meqry_vuid compares
// names in this form, so both sides must be converted here.
int32_t half_of_chars(const char* c) {
  int16_t h = 0;
  std::memcpy(&h, c, 2);
  return int32_t(h);
}

const double kIdentity[5] = {0, 0, 1, 0, 1};

// Gives five doubles, the last being the scale that C_meqry_gtaxscl returns. A zero or
// unacceptable axis pointer gives the identity instead of an error.
void read_axis(int32_t axis_hp, double* axdata) {
  if (axis_hp == 0 || !vgk_hp_checked(axis_hp)) {
    std::memcpy(axdata, kIdentity, sizeof kIdentity);
    return;
  }
  const int64_t a = int64_t(vgk_h4(axis_hp + HW_DATA1)) + 2;
  // Five doubles fill the ten words a to a + 9, and a counts from 1 while base counts from 0. The
  // block copy needs both ends inside the area; otherwise each double is fetched through vgk_d8.
  if (a >= 1 && a + 9 <= MD4D.len) {
    std::memcpy(axdata, &MD4D.base[a - 1], 5 * sizeof(double));  // all inside the area
    return;
  }
  for (int k = 0; k < 5; ++k) axdata[k] = vgk_d8(a + 2 * k);
}
}  // namespace

// ---- current owner ----------------------------------------------------------------

void C_meqry_getvdt(int32_t* vord, ELMPTR* vptr) {
  // A current detail takes precedence over the current view, which is reported only while mcurd is
  // 0.
  if (MODEL.mcurd != 0) {
    *vord = 1;
    *vptr = ELMPTR{MD.cmno, MODEL.mcurd};
  } else {
    *vord = 0;
    *vptr = ELMPTR{MD.cmno, MODEL.mcurv};
  }
}

void C_meqry_getvdp(int32_t* vord, ELMPTR* vd_ptr, int32_t* mcurp, int32_t* stoelm_ph) {
  C_meqry_getvdt(vord, vd_ptr);
  *mcurp = MODEL.mcurp;
  *stoelm_ph = MODEL.stoelm_ph;
}

void C_meqry_stnexte(ELMPTR vdp_ptr) {
  if (C_mltmi_micrnt(vdp_ptr.mno) != 0) return;
  // The detail state is set first with order 0, and the view is activated only if it is not
  // already mcurv. Any other type is entered as an owner with order 1.
  if (vgk_elm_type(vdp_ptr.hp) == ELM_VIEW) {
    C_mgoper_activd(0, vdp_ptr);
    if (vdp_ptr.hp != MODEL.mcurv) C_mgoper_activv(vdp_ptr);
  } else {
    C_mgoper_activd(1, vdp_ptr);
  }
}

void C_meoper_setvdp(ELMPTR vd_ptr, int32_t mcurp, int32_t stoelm_ph) {
  C_meqry_stnexte(vd_ptr);
  // C_meqry_stnexte reports no failure, so the model number is compared here. Without this test
  // the two part fields could be written into a different model's state.
  if (MD.cmno != vd_ptr.mno) return;
  MODEL.mcurp = mcurp;
  MODEL.stoelm_ph = stoelm_ph;
}

void C_mecrt_ststoelm(ELMPTR vdp_ptr) {
  if (C_mltmi_miactv(vdp_ptr.mno) != 0) return;
  // In part mode only the start owner is recorded and the current owner stays as it is; otherwise
  // the owner itself is switched.
  if (C_parts_ckpartmd(1, vdp_ptr.mno)) MODEL.stoelm_ph = vdp_ptr.hp;
  else C_meqry_stnexte(vdp_ptr);
}

void C_meqry_gtstoelm(ELMPTR* vdp_ptr) {
  // The answer concerns the active model, which may differ from the current one, so the current
  // model is noted here and put back at the end.
  const int32_t before = MD.cmno;
  *vdp_ptr = ELMPTR{0, 0};
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
  if (C_parts_ckpartmd(1, MD.amno)) {
    *vdp_ptr = ELMPTR{MD.amno, MODEL.stoelm_ph};
  } else {
    int32_t vord = 0;
    C_meqry_getvdt(&vord, vdp_ptr);
  }
  C_mltmi_micrnt(before);
}

// Finds which of the owner's eight three-word groups holds ptr in word which_word, then turns that
// group number into its position in the traverse order. If group 3 matches and mtravs starts 1, 3,
// mwhich becomes 2. It stays 8 when the owner is unusable, ptr is not found or the group is not in
// the order.
static void chkmwh(int32_t vord, int32_t ptr, int32_t which_word) {
  MODEL.mwhich = 8;
  const int32_t a = vgk_h4(vord + HW_DATA1);
  // Eight groups of three words plus the two leading words make 26, the least length the loop
  // below can read.
  if (!vgk_is_used_hp(vord) || !vgk_block_sane(a) || vgk_d4(a) < 26) return;
  for (int32_t c = 1; c <= 8; ++c) {
    if (vgk_d4(a + 2 + 3 * (c - 1) + which_word) != ptr) continue;
    for (int32_t k = 0; k < 8; ++k)
      if (MODEL.mtravs[k] == c) {
        MODEL.mwhich = k + 1;
        return;
      }
    return;
  }
}
void C_meqry_chkmwh(int32_t vord, int32_t ptr) { chkmwh(vord, ptr, 1); }
void C_meqry_bchkmwh(int32_t vord, int32_t ptr) { chkmwh(vord, ptr, 0); }

// ---- views -----------------------------------------------------------------------------

void C_meqry_nextv(ELMPTR ptr1, ELMPTR* ptr2, int32_t* viewn) {
  const int32_t m = ptr1.mno != 0 ? ptr1.mno : MD.cmno;
  if (C_mltmi_micrnt(m) != 0 || !vgk_model_valid(MD.cmno)) return;
  const int32_t h = ptr1.hp;
  int32_t a = 0, plen = 0;
  const int32_t p = h != 0 ? vgk_cel_position(MD.cmno, h) : 0;
  // The list 3002 holds pairs of name word and view pointer. The position from the cell index is
  // used only if the pair there still names h. With 3 pairs, p = 1 leads to pair 2 at a + 4 and p
  // = 3 wraps to pair 1.
  if (p > 0 && dir_block(3002, &a, &plen)) {
    const int32_t pairs = plen / 2;
    if (p <= pairs && vgk_d4(a + 2 + 2 * (p - 1) + 1) == h) {
      const int32_t q = p == pairs ? 1 : p + 1;
      const int32_t id = vgk_d4(a + 2 + 2 * (q - 1));
      char c[4];
      std::memcpy(c, &id, 4);
      *ptr2 = ELMPTR{MD.cmno, vgk_d4(a + 2 + 2 * (q - 1) + 1)};
      *viewn = half_of_chars(c);
      return;
    }
  }
  // Start of a walk, or a position the list does not confirm: the cell index answers instead. A
  // request past its last cell falls back to cell 1, and if that fails too the result is a zero
  // pointer.
  avw_def_adminf cell{};
  int32_t n = 0;
  if (h != 0) C_cel_gtavinf(1, h, &cell, &n);
  if (C_cel_gtavinf(0, n + 1, &cell, &n) != 0 && C_cel_gtavinf(0, 1, &cell, &n) != 0) {
    *ptr2 = ELMPTR{MD.cmno, 0};
    *viewn = 0;
    return;
  }
  *ptr2 = ELMPTR{MD.cmno, cell.ptr};
  *viewn = half_of_chars(cell.name);
}

void C_meqry_vuid(int32_t iopt, char* vid, ELMPTR* vuptr, int32_t* iret) {
  *iret = 1;
  // Option 1 looks up a view by the first two bytes of vid; other options write those two bytes
  // for the view in vuptr. iret stays 1 unless a match is found.
  if (iopt == 1) {
    if (!vgk_model_valid(MD.cmno)) return;
    ELMPTR first{}, v{};
    int32_t viewn = 0;
    C_meqry_nextv(ELMPTR{MD.cmno, 0}, &first, &viewn);
    v = first;
    int32_t a = 0, plen = 0;
    // C_meqry_nextv wraps round, so the walk needs its own end: either the return to the first
    // view or this bound, which holds even if the first view is not met again.
    const int32_t bound = dir_block(3002, &a, &plen) ? plen / 2 + 1 : 2;
    for (int32_t k = 0; k < bound && v.hp != 0; ++k) {
      if (half_of_chars(vid) == viewn) {
        *vuptr = v;
        *iret = 0;
        return;
      }
      C_meqry_nextv(v, &v, &viewn);
      if (v.hp == first.hp) return;
    }
    return;
  }
  if (C_mltmi_micrnt(vuptr->mno) != 0) return;
  avw_def_adminf cell{};
  int32_t pos = 0;
  if (C_cel_gtavinf(1, vuptr->hp, &cell, &pos) == 0) {
    std::memcpy(vid, cell.name, 2);
    *iret = 0;
    return;
  }
  int32_t a = 0, plen = 0;
  if (!dir_block(3002, &a, &plen)) return;
  for (int32_t k = 0; k + 1 < plen; k += 2) {
    if (vgk_d4(a + 3 + k) == vuptr->hp) {
      const int32_t id = vgk_d4(a + 2 + k);
      std::memcpy(vid, &id, 2);
      *iret = 0;
      return;
    }
  }
}

void C_meqry_getvdn(int32_t* vnum, int32_t* dnum, int32_t* iret) {
  int32_t a = 0, plen = 0;
  *vnum = dir_block(3002, &a, &plen) ? plen / 2 : 0;
  *dnum = -1;
  // The request code -1 preset in dnum makes C_meqry_dcheck return the highest used slot number,
  // not the number of details.
  ELMPTR p{};
  C_meqry_dcheck(dnum, &p, iret);
}

void C_meqry_getaxs(ELMPTR vptr, ELMPTR* aptr) {
  if (C_mltmi_micrnt(vptr.mno) != 0) return;
  *aptr = ELMPTR{vptr.mno, vgk_payload(vptr.hp, 24)};
}

void C_meqry_getvmx(ELMPTR view, ELMPTR* vmtrx) {
  C_mltmi_micrnt(view.mno);
  *vmtrx = ELMPTR{MD.cmno, vgk_payload(view.hp, 25)};
}

// ---- details ----------------------------------------------------------------------------

void C_meqry_nextd(ELMPTR ptr1, ELMPTR* ptr2, int32_t* detlno) {
  *ptr2 = ELMPTR{0, 0};
  *detlno = 0;
  const int32_t m = ptr1.mno != 0 ? ptr1.mno : MD.cmno;
  SlotList l;
  if (C_mltmi_micrnt(m) != 0 || !vgk_model_valid(MD.cmno) || !slot_list(3003, &l) || l.n == 0) return;
  const int32_t h = ptr1.hp;
  const int32_t p = h != 0 ? vgk_cel_position(MD.cmno, h) : 0;
  // The slot must still hold h before its position is used. Since the search tries p last, a model
  // with a single detail gets that same detail back.
  if (p > 0 && p <= l.n && l.slot(p) == h) {
    const int32_t s = slot_after(l, p);
    if (s != 0) {
      *ptr2 = ELMPTR{MD.cmno, l.slot(s)};
      *detlno = s;
    }
    return;
  }
  dtl_def_adminf cell{};
  int32_t n = 0;
  if (h != 0) C_cel_gtdtinf(1, h, &cell, &n);
  // The first pass runs from the cell after n to the end, the second from cell 1, skipping cells
  // without a pointer. When n is 0 the first pass has already covered everything, so the second is
  // left out.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t k = (pass == 0 ? n + 1 : 1);; ++k) {
      int32_t pos = 0;
      if (C_cel_gtdtinf(0, k, &cell, &pos) != 0) break;
      if (cell.ptr != 0) {
        *ptr2 = ELMPTR{MD.cmno, cell.ptr};
        *detlno = k;
        return;
      }
    }
    if (n == 0) return;
  }
}

void C_meqry_dcheck(int32_t* number, ELMPTR* ptr, int32_t* err) {
  *err = 1;
  // A positive number asks for that slot, -1 for the last used slot and -2 for the count of used
  // slots. With slots A, 0, B, code -1 gives 3 and the pointer B, while -2 gives 2 and leaves ptr
  // untouched. Other codes leave number as it is and err at 1.
  SlotList l;
  const bool have = vgk_model_valid(MD.cmno) && slot_list(3003, &l);
  const int32_t req = *number;
  if (req > 0) {
    if (have && req <= l.n && l.slot(req) != 0) {
      *ptr = ELMPTR{MD.cmno, l.slot(req)};
      *err = 0;
    }
    return;
  }
  if (req != -1 && req != -2) return;
  *number = 0;
  if (!have) return;
  int32_t count = 0;
  for (int32_t k = 1; k <= l.n; ++k) {
    if (l.slot(k) == 0) continue;
    ++count;
    if (req == -1) {
      *number = k;
      *ptr = ELMPTR{MD.cmno, l.slot(k)};
    }
  }
  if (req == -2) *number = count;
  *err = count > 0 ? 0 : 1;
}

int32_t C_meqry_getdthdr(ELMPTR d) { return C_mltmi_micrnt(d.mno) == 0 ? vgk_payload(d.hp, 11) : 0; }

int32_t C_meqry_getdtcnt(ELMPTR dtptr, int32_t* ditocnt) {
  if (C_mltmi_micrnt(dtptr.mno) != 0 || C_mgqry_getgt(dtptr) != ELM_DETAIL) return 1;
  *ditocnt = vgk_payload(dtptr.hp, 26);
  return 0;
}

int32_t C_meqry_getpvtpt(ELMPTR dtptr, ELMPTR* pvtptr) {
  const int32_t t = C_mgqry_getgt(dtptr);
  if (t != ELM_DETAIL && t != ELM_PART_ELEMENT && t != ELM_PART_HOLDER) return 1;
  *pvtptr = ELMPTR{MD.cmno, vgk_payload(dtptr.hp, 24)};
  return 0;
}

int32_t C_meqry_getlvrpt(ELMPTR dtptr, ELMPTR* lvrptr) {
  const int32_t t = C_mgqry_getgt(dtptr);
  if (t != ELM_DETAIL && t != ELM_PART_ELEMENT) return 1;
  *lvrptr = ELMPTR{MD.cmno, vgk_payload(dtptr.hp, 25)};
  return 0;
}

// ---- parts --------------------------------------------------------------------------------

void C_meqry_nextp(ELMPTR ptr1, ELMPTR* ptr2, int32_t* parts_no) {
  *ptr2 = ELMPTR{0, 0};
  *parts_no = 0;
  C_parts_unlistnow();  // the ordinals as the erasures of an open batch leave them
  if (ptr1.mno != 0 && C_mltmi_micrnt(ptr1.mno) != 0) return;
  SlotList l;
  if (!vgk_model_valid(MD.cmno) || !slot_list(3400, &l) || l.n == 0) return;
  int32_t s = 0;
  // The start of the walk is recognised by a zero model number, not by a zero pointer as in
  // C_meqry_nextd.
  if (ptr1.mno == 0) {
    s = slot_after(l, l.n);
  } else {
    int32_t p = vgk_cel_position(MD.cmno, ptr1.hp);
    // If the indexed position does not hold this pointer, the list is searched for it. A pointer
    // found nowhere restarts the walk at the first used slot.
    if (!(p > 0 && p <= l.n && l.slot(p) == ptr1.hp)) {
      p = 0;
      for (int32_t k = 1; k <= l.n; ++k)
        if (l.slot(k) == ptr1.hp) { p = k; break; }
    }
    s = p != 0 ? slot_after(l, p) : slot_after(l, l.n);
  }
  if (s == 0) return;
  *ptr2 = ELMPTR{MD.cmno, l.slot(s)};
  *parts_no = s;
}

int32_t C_meqry_getpacnt(ELMPTR p, int32_t* parts_count) {
  if (C_mgqry_getgt(p) != ELM_PART_HOLDER) return 1;
  *parts_count = vgk_payload(p.hp, 26);
  return 0;
}

int32_t C_meqry_gtcntptr(ELMPTR p) { return C_mltmi_micrnt(p.mno) == 0 ? vgk_payload(p.hp, 28) : 0; }
int32_t C_meqry_getpaptr(ELMPTR p) { return C_mltmi_micrnt(p.mno) == 0 ? vgk_payload(p.hp, 30) : 0; }
int32_t C_meqry_getpahdr(ELMPTR p) { return C_mltmi_micrnt(p.mno) == 0 ? vgk_payload(p.hp, 11) : 0; }

// Payload word 24 is accepted as the current axis only if it is a valid axis element owned by this
// holder. Otherwise the default axis in word 29 is returned and also stored in word 24, so this
// query can change the model's data.
int32_t C_meqry_gtpcaptr(ELMPTR holder) {
  if (C_mltmi_micrnt(holder.mno) != 0) return 0;
  const int32_t a = vgk_payload(holder.hp, 24);
  int32_t err = 1;
  C_mgqry_ptrchk(ELMPTR{holder.mno, a}, &err);
  if (err == 0 && vgk_elm_type(a) == ELM_AXIS && vgk_h4(a + HW_VIEW) == holder.hp) return a;
  const int32_t dflt = vgk_payload(holder.hp, 29);
  const int32_t b = vgk_h4(holder.hp + HW_DATA1);
  // Payload word 24 lies at b + 26, so the block must be longer than 26 words to contain it.
  if (vgk_block_sane(b) && vgk_d4(b) > 26) vgk_d4_put(b + 2 + 24, dflt);
  return dflt;
}

// ---- axes ---------------------------------------------------------------------------------------

void C_meqry_getcp2(ELMPTR elmptr, double* axdata, int32_t cax) {
  // The identity is set before any test, so each early return leaves a usable axis. A detail also
  // ends with it, as neither branch at the end handles that type.
  std::memcpy(axdata, kIdentity, sizeof kIdentity);
  if (vgk_make_current(elmptr.mno) != 0 || !vgk_model_open(MD.cmno)) return;
  const bool parts = C_parts_ckpartmd(1, MD.cmno) != 0;
  // In part mode the recorded start owner replaces the element passed in, whose pointer is then
  // not looked at.
  int32_t o = parts ? MODEL.stoelm_ph : elmptr.hp;
  if (o == 0 || !vgk_is_used_hp(o)) return;
  int32_t t = vgk_elm_type(o);
  if (t != ELM_VIEW && t != ELM_DETAIL && t != ELM_PART_HOLDER) {
    o = vgk_h4(o + HW_VIEW);
    if (!vgk_is_used_hp(o)) return;
    t = vgk_elm_type(o);
  }
  if (t == ELM_VIEW) {
    // The current axis applies only to the current view and only if cax is set; other views use
    // the axis in their own word 24.
    read_axis((o == MODEL.mcurv && cax != 0) ? MODEL.curaxp : vgk_payload(o, 24), axdata);
  } else if (t == ELM_PART_HOLDER) {
    const bool current = parts && o == MODEL.stoelm_ph && cax != 0;
    read_axis(current ? C_meqry_gtpcaptr(ELMPTR{MD.cmno, o}) : vgk_payload(o, 29), axdata);
  }
}

void C_meqry_getcax(ELMPTR elmptr, double* axdata) { C_meqry_getcp2(elmptr, axdata, 1); }
void C_meqry_getpax(ELMPTR elmptr, double* axdata) { C_meqry_getcp2(elmptr, axdata, 0); }

void C_meqry_getax(int32_t* vord, double* ax) {
  ELMPTR v{};
  C_meqry_getvdt(vord, &v);
  C_meqry_getcax(v, ax);
}

void C_meqry_gtaxscl(int32_t iopt_cax, ELMPTR elmptr, double* scl) {
  *scl = 1.0;
  if (C_mltmi_micrnt(elmptr.mno) != 0 || !vgk_is_used_hp(elmptr.hp)) return;
  const int32_t o = vgk_h4(elmptr.hp + HW_VIEW);
  if (!vgk_is_used_hp(o)) return;
  const int32_t t = vgk_elm_type(o);
  int32_t axis = 0;
  // A detail owner matches neither case, so axis stays 0 and the scale remains 1.0.
  if (t == ELM_VIEW) axis = iopt_cax != 0 ? MODEL.curaxp : vgk_payload(o, 24);
  else if (t == ELM_PART_HOLDER) axis = iopt_cax != 0 ? C_meqry_gtpcaptr(ELMPTR{MD.cmno, o}) : vgk_payload(o, 29);
  if (axis == 0) return;
  double ax[5];
  read_axis(axis, ax);
  *scl = ax[4];
}

int32_t C_meoper_ptrax(int32_t iopt, ELMPTR* axpntr) {
  // From 10 up the active model is not made current first.
  if (iopt >= 10) {
    // Codes above 10 map to the plain ones, 12 to 2 and 13 to 3. Code 10 itself stays and reaches
    // the default case, which returns the current axis.
    if (iopt > 10) iopt -= 10;
  } else if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) {
    return 1;
  }
  if (!vgk_model_valid(MD.cmno)) return 1;
  const int32_t m = MD.cmno;
  const bool parts = C_parts_ckpartmd(1, m) != 0;
  const int32_t current = parts ? C_meqry_gtpcaptr(ELMPTR{m, C_mgqry_getmcurp(m)}) : MODEL.curaxp;
  switch (iopt) {
    case 2: {
      int32_t order[8], view = 0, which = 0;
      C_mgoper_gettrv(order, &view, &which);
      C_mgoper_sttrvs(6, 0, 0, 0, 0, 0, 0, 0, 0);
      C_mltmi_mistrv(1);
      C_mltmi_mitrvs(3, 0, 2);
      // The current axis is the preset answer, so it is returned again when no axis follows it or
      // the walk does not meet it. There is no wrap to the first axis.
      int32_t answer = current;
      bool seen = false;
      ELMPTR e{};
      for (C_mgqry_nexte3(ELMPTR{0, 0}, &e); e.hp != 0; C_mgqry_nexte3(e, &e)) {
        if (seen && vgk_elm_type(e.hp) == ELM_AXIS) {
          answer = e.hp;
          break;
        }
        // Set after the type test, so that the current axis is not taken as its own successor.
        if (e.hp == current) seen = true;
      }
      C_mgoper_settrv(order, view, 0);
      C_mltmi_mistrv(2);
      C_mltmi_micrnt(m);
      *axpntr = ELMPTR{m, answer};
      return 0;
    }
    case 3:
      if (parts) {
        const int32_t holder = C_mgqry_getmcurp(m);
        const int32_t b = vgk_h4(holder + HW_DATA1);
        if (vgk_block_sane(b) && vgk_d4(b) > 26) vgk_d4_put(b + 2 + 24, axpntr->hp);
      } else {
        MODEL.curaxp = axpntr->hp;
        avw_def_adminf cell{};
        int32_t pos = 0;
        // The view's cell carries its own axis pointer and is updated with MODEL, but only while
        // no detail is current.
        if (MODEL.mcurd == 0 && C_cel_gtavinf(1, MODEL.mcurv, &cell, &pos) == 0) {
          cell.axis_ptr = axpntr->hp;
          C_cel_adavinf(1, MODEL.mcurv, &cell, &pos);
        }
      }
      return 0;
    // Returns the owner's default axis, from the same words that C_meqry_getcp2 reads when cax is
    // 0.
    case 4:
      *axpntr = ELMPTR{m, parts ? vgk_payload(C_mgqry_getmcurp(m), 29) : vgk_payload(MODEL.mcurv, 24)};
      return 0;
    default:
      *axpntr = ELMPTR{m, current};
      return 0;
  }
}
