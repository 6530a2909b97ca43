// The parts-mode permission that every element update asks, and the parts
// mode queries.
//
// Reads MD, MODEL (mcurp, stoelm_ph), the models' saved mcurp and PARTSC1.
// Invariant: an element of a model other than the active one is never
// permitted, whatever the switches say.
#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "neighbour_svc.h"

// Decides whether an element may be changed, and holds the switches that bear on that decision.
// C_parts_modelm narrows the answer step by step: active model, override switch, plausible header
// address, then the element's owner against the part being edited. Two separate notions of parts
// mode meet in C_parts_ckpartmd: option 2 reads the global switch and ignores the model number,
// option 1 asks whether that model has a part open.
int32_t C_parts_ckpartmd(int32_t iopt, int32_t model_no) {
  if (iopt == 2) return PARTSC1.parts_mode ? 1 : 0;
  if (iopt != 1 || !vgk_model_valid(model_no)) return 0;
  // The current model's value is taken from MODEL, another model's from its saved image; the
  // directory counts from 0, so model 1 is entry 0.
  const int32_t mcurp = model_no == MD.cmno ? MODEL.mcurp : MD.mddir[model_no - 1].mimgr->mcurp;
  return mcurp != 0 ? 1 : 0;
}

int32_t C_parts_modelm(ELMPTR elmptr) {
  if (elmptr.mno != MD.amno || !vgk_model_valid(elmptr.mno)) return 0;
  // The override skips the owner tests below but not the active-model test above.
  if (PARTSC1.parts_modelm) return 1;
  if (C_mltmi_micrnt(elmptr.mno) != 0) return 0;
  const int32_t hp = elmptr.hp;
  if (hp < 1 || (hp - 1) % 12 != 0 || hp >= MODEL.munint) return 0;
  const int32_t owner = vgk_h4(hp + HW_VIEW);
  // An element without an owner is permitted even while a part is open. With a part open, an owned
  // element must belong to that part's holder; with none open, elements owned by a part holder are
  // refused.
  if (owner == 0) return 1;
  if (C_parts_ckpartmd(1, MD.amno)) return owner == MODEL.stoelm_ph ? 1 : 0;
  return vgk_elm_type(owner) == ELM_PART_HOLDER ? 0 : 1;
}

// ---- parts-mode switches --------------------------------------------------------------

PARTSC1_BLOCK PARTSC1 = {
    .initialize_flag = 0, .shared_flag = 1, .parts_mode = 0, .copy_parts = 0, .parts_modelm = 0,
    .shared_parts = 0, .init_ref_parts = 1, .group_tran = 0, .control_ssr = 0, .parts_pickelm = 0,
    .cont_pick = 0, .cont_show = 0, .NOT_USE2 = 0, .win_recursive = 0, .top_parts = 1, .trans_flag = 0,
    .move_parts = 0, .create_ref_parts = 0, .parts_pick_set = 0, .import_mode = 0, .hold_set_name = 0,
    .init_symbol = 1, .elm_cont_show = 0, .ref_parts_init_call = 0, .edit_parts = 0, .import_parts = 0,
    .ref_parts = 0, .chklkf = 1, .conv_elm = 0, .v43pvt = 1};

// The setters return the value just stored, not the previous one, so a caller that means to
// restore a switch must read it with the getter first.
int32_t C_parts_gtctrfpa() { return PARTSC1.create_ref_parts; }
int32_t C_parts_stctrfpa(int32_t v) { return PARTSC1.create_ref_parts = v; }
int32_t C_parts_gtgrptrn() { return PARTSC1.group_tran; }
int32_t C_parts_stgrptrn(int32_t v) { return PARTSC1.group_tran = v; }
int32_t C_parts_gtmodelm() { return PARTSC1.parts_modelm; }
int32_t C_parts_stmodelm(int32_t v) { return PARTSC1.parts_modelm = v; }
int32_t C_parts_gttoppar() { return PARTSC1.top_parts; }
int32_t C_parts_sttoppar(int32_t v) { return PARTSC1.top_parts = v; }
int32_t C_parts_gtmovepa() { return PARTSC1.move_parts; }
int32_t C_parts_stmovepa(int32_t v) { return PARTSC1.move_parts = v; }
int32_t C_parts_gtcopypa() { return PARTSC1.copy_parts; }
int32_t C_parts_stcopypa(int32_t v) { return PARTSC1.copy_parts = v; }
int32_t C_parts_gtshrdpa() { return PARTSC1.shared_parts; }
int32_t C_parts_gtshared() { return PARTSC1.shared_flag; }
void C_parts_gtcnvelm(ELMPTR* owner) { *owner = ELMPTR{MD.cmno, PARTSC1.conv_elm}; }
int32_t C_parts_gtsetnam() { return PARTSC1.hold_set_name; }
int32_t C_parts_gttranfl() { return PARTSC1.trans_flag; }
int32_t C_parts_sttranfl(int32_t v) { return PARTSC1.trans_flag = v; }
int32_t C_parts_gtinitsy() { return PARTSC1.init_symbol; }
int32_t C_parts_gteditpa() { return PARTSC1.edit_parts; }
int32_t C_parts_gtimppa() { return PARTSC1.import_parts; }
int32_t C_parts_gtpartsm() { return PARTSC1.parts_mode; }
int32_t C_parts_stpartsm(int32_t v) { return PARTSC1.parts_mode = v; }
