// The reference index of a reference part (record 5044), and the bulk
// setter and getter of a part's records: apart from the other accessors
// because the index asks the import front end's drawing mode.
//
// Writes the holder's data2 block through the element store's record
// replace.
// Invariant: open lengths are refused with 10 before anything is written.
#include "parts_int.h"
#include "drmcall.h"
#include "subcore.h"

using namespace parts_int;

// The record is 13 words, 52 bytes: group in bytes 0 to 3, user in 4 to 11, drawing id in 12 to
// 51. Group "AB" with user "17" fills bytes 0, 1, 4 and 5 and leaves NULs in the rest of the first
// 12.
int32_t C_parts_strefidx(ELMPTR p, parts_indx indx) {
  ELMPTR h{};
  if (p.mno != MD.cmno) return 1;
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  // The limits are the room each field has in rec; a longer group would run into the user
  // characters.
  if (indx.group_length < 0 || indx.group_length > 4 || indx.user_length < 0 || indx.user_length > 8) return 10;
  char rec[52] = {};
  if (C_drm_get_impdwg() == 0) {
    // Bounded copies: a NUL ends the characters, the rest stays NUL.
    for (int32_t k = 0; k < indx.group_length && indx.group[k] != '\0'; ++k) rec[k] = indx.group[k];
    for (int32_t k = 0; k < indx.user_length && indx.user[k] != '\0'; ++k) rec[4 + k] = indx.user[k];
  } else {
    // In this mode the group and user characters are ignored and stored as blanks, though their
    // lengths must still pass the check above.
    std::memset(rec, ' ', 12);
  }
  std::memcpy(rec + 12, indx.dwg_id, 40);
  if (C_mltmi_micrnt(p.mno) != 0) return 1;
  return write_record(h, PREC_INDX, 13, rec);
}

// ---- bulk setter and getter -------------------------------------------------------------

int32_t C_parts_setadta(int32_t mask, ELMPTR hp, parts_adta_data d, int32_t* out) {
  *out = 0;
  ELMPTR p{};
  if (int32_t st = C_parts_ckphptr(hp, &p); st != 0) return st;
  struct Item {
    int32_t bit;
    int32_t (*set)(ELMPTR, const parts_adta_data&);
  };
  static const Item items[] = {
      {PMASK_ID, [](ELMPTR e, const parts_adta_data& x) { return C_parts_stpartid(3, e, x.parts_id); }},
      {PMASK_DESC, [](ELMPTR e, const parts_adta_data& x) { return C_parts_stdesc(1, e, x.parts_desc); }},
      {PMASK_Z, [](ELMPTR e, const parts_adta_data& x) { return C_parts_stzvalue(e, x.parts_z.z_value); }},
      {PMASK_SW, [](ELMPTR e, const parts_adta_data& x) { return C_parts_stcontsw(e, x.parts_sw.contour_sw); }},
      {PMASK_INDX, [](ELMPTR e, const parts_adta_data& x) { return C_parts_strefidx(e, x.parts_indx); }},
      {PMASK_LIB, [](ELMPTR e, const parts_adta_data& x) { return C_parts_stlibnam(e, x.parts_lib); }},
      {PMASK_LINK1, [](ELMPTR e, const parts_adta_data& x) { return C_parts_stlnk1dt(e, x.parts_link1); }},
      {PMASK_LINK2,
       [](ELMPTR e, const parts_adta_data& x) {
         return C_parts_stlnk2dt(e, x.parts_link2, x.parts_hidden.count, x.parts_hidden.hidden_inf);
       }},
      {PMASK_MIRAXIS, [](ELMPTR e, const parts_adta_data& x) { return C_parts_stmirax(e, x.parts_maxs.mir_axis); }},
  };
  // Records are written in table order and the first failure stops the loop. Those already written
  // stay, and *out tells which they are. Only the second link passes on its own status; a refused
  // index length, for example, comes back as VGK_E_FULL and not as 10.
  for (const Item& it : items) {
    if (!(mask & it.bit)) continue;
    if (int32_t st = it.set(p, d); st != 0) return it.bit == PMASK_LINK2 ? st : VGK_E_FULL;
    *out |= it.bit;
  }
  return 0;
}

int32_t C_parts_getadta(int32_t mask, ELMPTR hp, parts_adta_data* d, int32_t* out, part_hidden_inf*) {
  *out = 0;
  ELMPTR p{};
  if (int32_t st = C_parts_ckphptr(hp, &p); st != 0) return st;
  // A getter that fails only leaves its bit clear and does not end the call. The resulting mask
  // therefore names the records that were read, and the part copy hands it on to C_parts_setadta.
  auto take = [&](int32_t bit, int32_t st) {
    if ((mask & bit) && st == 0) *out |= bit;
  };
  if (mask & PMASK_ID) take(PMASK_ID, C_parts_gtpartid(3, p, &d->parts_id));
  if (mask & PMASK_DESC) take(PMASK_DESC, C_parts_gtdesc(1, p, &d->parts_desc));
  if (mask & PMASK_Z) take(PMASK_Z, C_parts_gtzvalue(p, &d->parts_z.z_value));
  if (mask & PMASK_SW) take(PMASK_SW, C_parts_gtcontsw(p, &d->parts_sw.contour_sw));
  if (mask & PMASK_INDX) take(PMASK_INDX, C_parts_gtrefidx(p, &d->parts_indx));
  if (mask & PMASK_LIB) take(PMASK_LIB, C_parts_gtlibnam(p, &d->parts_lib));
  if (mask & PMASK_MIRAXIS) take(PMASK_MIRAXIS, C_parts_gtmirax(p, d->parts_maxs.mir_axis));
  if (mask & PMASK_LINK1) take(PMASK_LINK1, C_parts_gtlnk1dt(p, &d->parts_link1));
  if (mask & PMASK_LINK2) {
    take(PMASK_LINK2, C_parts_gtlnk2dt(p, &d->parts_link2));
    part_hidden_inf* list = nullptr;
    int32_t n = 0;
    if (C_parts_gthidtyp(p, -1, 0, &list, &n) != 0) return VGK_E_FULL;
    part_hidden_inf* copy = nullptr;
    if (n > 0) {
      // The list belongs to the getter and is released below, so the caller receives its own copy,
      // which it must free with C_subcore_free.
      copy = static_cast<part_hidden_inf*>(C_subcore_malloc(n * int32_t(sizeof(part_hidden_inf))));
      if (!copy) return VGK_E_FULL;
      std::memcpy(copy, list, size_t(n) * sizeof(part_hidden_inf));
    }
    C_parts_gthidtyp_free();
    // The previous list is freed here, so on entry the pointer must be null or come from the same
    // allocator. An uninitialised d would free a stray address; the part copy passes a zeroed one.
    // With no hidden entries the pointer becomes null and the count 0.
    C_subcore_free(d->parts_hidden.hidden_inf);
    d->parts_hidden.hidden_inf = copy;
    d->parts_hidden.count = n;
  }
  return 0;
}

