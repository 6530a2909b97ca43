// Least forms of the parts layer (docs/PENDING.md): its switches, the
// part-move services the geometry calls, the parts
// information and default drawing of the drawing management, and the
// linked-part test of the compatibility flags. Delete this file when the
// parts layer lands.
#include "elmstore.h"
#include "geometry/geom_deps.h"
#include "neighbour_svc.h"
#include "drmcall.h"

// ---- switches ----------------------------------------------------------------------

[[gnu::weak]] PARTSC1_BLOCK PARTSC1 = {};

[[gnu::weak]] int32_t C_parts_gtctrfpa() { return PARTSC1.create_ref_parts; }
[[gnu::weak]] int32_t C_parts_gtgrptrn(void) { return PARTSC1.group_tran; }

[[gnu::weak]] int32_t C_parts_gtmodelm() { return PARTSC1.parts_modelm; }
[[gnu::weak]] int32_t C_parts_stmodelm(int32_t parts_modelm) { return PARTSC1.parts_modelm = parts_modelm; }

[[gnu::weak]] int32_t C_parts_rmpartmd(int32_t iopt, int32_t adm_no) {
  if (adm_no == MD.cmno && vgk_model_valid(adm_no)) {
    MODEL.mcurp = 0;
    MODEL.stoelm_ph = 0;
  }
  (void)iopt;
  return 0;
}

// ---- part move --------------------------------------------------

// Never in part-move mode; a part's contents are not moved.
[[gnu::weak]] int32_t C_parts_gtmovepa() { return 0; }
[[gnu::weak]] int32_t C_parts_translpa(ELMPTR, const double*, const double*, ELMPTR*) { return 0; }

// ---- parts information and default drawing ------------------------------------------------

[[gnu::weak]] int32_t C_parts_chkinfo(int32_t opt, int32_t mno) {
  (void)opt;
  (void)mno;
  return 0;
}
[[gnu::weak]] int32_t C_parts_gtdefdwg() { return 0; }
[[gnu::weak]] int32_t C_parts_stdefdwg(int32_t value) { return (void)value, 0; }
[[gnu::weak]] int32_t C_parts_paglval(int32_t opt, int32_t number, int32_t* value) {
  (void)opt, (void)number;
  if (opt == 31) *value = 0;
  return 0;
}

// Linked parts count as not used.
[[gnu::weak]] int32_t C_parts_cklnkprt(ELMPTR holder) { return (void)holder, 0; }

// ---- copies -----------------------------------------------------------------------------

// No part can be copied or transferred yet (1, nothing stored); no
// conversion owner.
[[gnu::weak]] int32_t C_parts_copypart(ELMPTR, ELMPTR, ELMPTR* copy) {
  *copy = ELMPTR{0, 0};
  return 1;
}
[[gnu::weak]] int32_t C_parts_transfer(int32_t, int32_t, ELMPTR, ELMPTR, ELMPTR* part) {
  *part = ELMPTR{0, 0};
  return 1;
}
[[gnu::weak]] void C_parts_gtcnvelm(ELMPTR* owner) { *owner = ELMPTR{0, 0}; }
// Parts are never shared: the switches have nothing to act on.
[[gnu::weak]] int32_t C_parts_gtshared(void) { return 0; }
[[gnu::weak]] void C_parts_stshrdpa(int32_t) {}
[[gnu::weak]] void C_parts_stsetnam(int32_t) {}
[[gnu::weak]] int32_t C_parts_adshared(ELMPTR, ELMPTR, int32_t) { return 0; }

// Nothing to draw for a reference part.
[[gnu::weak]] int32_t C_parts_chgsmsho(int32_t, int32_t, ELMPTR) { return 0; }

// ---- instance expansion and mirroring -------------------------------------------------------

// No part is marked or non-referenced; a part's contents are not flipped
// and it keeps no mirror axis, kind or z value of its own yet.
[[gnu::weak]] int32_t C_parts_ckmarkpa(ELMPTR) { return 0; }
[[gnu::weak]] int32_t C_parts_cknrefpa(ELMPTR) { return 0; }
[[gnu::weak]] int32_t C_parts_flippa(ELMPTR, int32_t, const double*) { return 0; }
[[gnu::weak]] int32_t C_parts_stmirax(ELMPTR, const double*) { return 0; }
[[gnu::weak]] int32_t C_parts_dlmirax(ELMPTR) { return 0; }
[[gnu::weak]] void C_parts_chparmpa(ELMPTR) {}
[[gnu::weak]] void C_parts_gtzvalue(ELMPTR, double* z) { *z = 0.0; }
[[gnu::weak]] void C_parts_stzvalue(ELMPTR, double) {}

// No drawing carries part links yet: nothing unresolved, nothing to load.
[[gnu::weak]] int32_t C_parts_drmcminf(int32_t, int32_t, int32_t* flag) {
  *flag = 0;
  return 0;
}
[[gnu::weak]] int32_t C_parts_aplsvdat(int32_t, const char*, const char*, const char*, int32_t) { return 0; }
