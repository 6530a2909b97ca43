// Compatibility flags of the drawing header record: the check on load
// (C_cmpat_drmfck2: drawing type, pairs that need a newer reader, the
// word-order mode) and the marking on save (C_cmpat_drmfck).
//
// Reads MDINF2.dwgtyp, VGPF3.v31230 and v43240 and the current model;
// writes the word-order mode
// (C_cvt_encmode) and nothing else.
//
// Flag layout: ten bytes of four bit pairs each, from the most significant;
// in a pair the upper bit says "used", the lower "a reader must know it".
#include "neighbour_svc.h"
#include "elmtypes.h"
#include "mdlrecvr.h"
#include "dwgfile.h"
#include "meqry.h"
#include "raster.h"
#include "vgparams.h"
#include <algorithm>
#include <cstring>

namespace {

bool hp_ok(int32_t hp) { return hp >= 1 && hp < MODEL.munint && (hp - 1) % 12 == 0 && hp + 11 <= MD4H.len; }
int32_t subtype_of(int32_t hp) { return int32_t(int16_t(uint32_t(vgk_h4(hp)) & 0xFFFFu)) / 256; }

int32_t drmfck_plot_size_only() {
  int32_t flgs[2] = {};
  char label[1];
  double d[11];
  char form[40];
  C_mltmi_drmplt(0, MD.cmno, flgs, label, d, form);
  return flgs[1] == 2 ? 1 : 0;
}

int32_t drmfck_v31() {
  if (VGPF3.v31230 == 1) return 0;
  ELMPTR r{};
  if (C_raster_gtptr(&r) == 0) return 1;  // a raster element, not an empty list
  if (C_fkpl1_xmpldfc(2) == 1) return 1;
  return C_pdu_chkver() != 0 ? 1 : 0;
}

// An element with a data2 record of a flange kind longer than one word.
int32_t flgchk(ELMPTR e) {
  static const int32_t ids[] = {5300, 5301, 1500, 1501, 5302, 5303};
  for (int32_t id : ids) {
    int32_t buf[1] = {}, len = 0;
    if (C_mgqry_retadta(e, 1, 1, id, &len, buf) == 2) return 1;
  }
  return 0;
}

// 1 when the walk of the current owner meets an element with flange data
// (the walk is bounded by the model's header count).
bool owner_has_flange_data(int32_t m) {
  ELMPTR e{};
  int32_t steps = MODEL.munint / HW_WORDS + 1;
  for (C_mgqry_nexte(ELMPTR{m, 0}, &e); e.hp != 0 && steps > 0; C_mgqry_nexte(e, &e), --steps)
    if (flgchk(e)) return true;
  return false;
}

// The elements of store class 4 of the views, then of each detail of the
// detail list; the walk state, the current owner and its axis are put back.
int32_t C_drmfck_flange_data_check() {
  const int32_t m = MD.cmno;
  if (!vgk_model_valid(m)) return 0;
  C_mgoper_rsttrv(1);
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(3, 0, 2);
  int32_t vord = 0;
  ELMPTR owner{}, axis{};
  C_meqry_getvdt(&vord, &owner);
  if (vord == 1)
    C_mgoper_activd(0, owner);
  else
    (void)C_meoper_ptrax(11, &axis);
  C_mgoper_sttrvs(4, 0, 0, 0, 0, 0, 0, 0, 1);
  bool found = owner_has_flange_data(m);
  ELMPTR first{}, d{};
  int32_t no = 0;
  C_meqry_nextd(ELMPTR{m, 0}, &first, &no);
  d = first;
  for (int32_t steps = MODEL.munint / HW_WORDS + 1; !found && d.hp != 0 && steps > 0; --steps) {
    C_mgoper_activd(1, d);
    found = owner_has_flange_data(m);
    C_meqry_nextd(d, &d, &no);
    if (d.hp == first.hp) break;
  }
  C_mltmi_micrnt(m);
  if (vord == 1) {
    C_mgoper_activd(1, owner);
  } else {
    C_mgoper_activd(0, ELMPTR{m, 0});
    if (owner.hp != 0 && hp_ok(owner.hp) && vgk_elm_type(owner.hp) == ELM_VIEW) (void)C_mgoper_activv(owner);
    (void)C_meoper_ptrax(13, &axis);
  }
  C_mltmi_mistrv(2);
  C_mgoper_rsttrv(2);
  return found ? 1 : 0;
}

int32_t drmfck_inv_vgname() { return 0; }  // the current-file system flag is 0 in this system

int32_t drmfck_linkparts_check() {
  ELMPTR pl{};
  if (C_meqry_getmdlh(ELM_PARTS_LIST, &pl) != 0) return 0;
  const int32_t n = std::min(vgk_payload(pl.hp, 0), C_mgqry_getdleng(pl) - 1);
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t h = vgk_payload(pl.hp, k);
    if (hp_ok(h) && C_parts_cklnkprt(ELMPTR{MD.cmno, h})) return 1;
  }
  return 0;
}

int32_t drmfck_New_Jis() {
  for (int32_t hp = 1; hp < MODEL.munint && hp_ok(hp); hp += 12) {
    const int32_t t = vgk_elm_type(hp), s = subtype_of(hp);
    if ((t == ELM_DIMENSION || t == ELM_DIMENSION_3016 || t == ELM_DIM_GROUP_3019 || t == ELM_DIM_GROUP_3020 || t == ELM_DIM_GROUP_3021) && s >= 31 && s <= 47) return 1;
    if (t == ELM_COMPOUND && s >= 6 && s <= 14) return 1;
  }
  return 0;
}

int32_t drmfck_v43() {
  if (VGPF3.v43240 == 1 || VGPF3.v31230 == 1) return 0;
  if (drmfck_New_Jis()) return 1;
  return C_pdu_chkv43() == 1 ? 1 : 0;
}

int32_t drmfck_ole_frame() {
  if (C_mltmi_stgget(MD.cmno) == nullptr) return 0;
  for (int32_t hp = 1; hp < MODEL.munint && hp_ok(hp); hp += 12)
    if (vgk_elm_type(hp) == ELM_POINT_2008) return 1;
  return 0;
}

// Both bits of the pair at MSB-first position p of the 16-bit view of bytes
// 0-1 (positions 0-7 byte 1, 8-15 byte 0).
void set_pair(char* flags, int32_t p, int32_t yes) {
  if (!yes) return;
  for (int32_t q : {p, p + 1}) {
    const int32_t byte = q < 8 ? 1 : 0;
    const int32_t bit = 7 - (q % 8);
    flags[byte] = char(uint8_t(flags[byte]) | (1u << bit));
  }
}

}  // namespace

extern "C" {

int32_t C_cmpat_drmfck2(const char* dwgtyp, const char* flags) {
  if (dwgtyp[0] != MDINF2.dwgtyp[0] || dwgtyp[1] != MDINF2.dwgtyp[1]) return 3;
  int32_t res = 0;
  for (int32_t i = 0; i < 10; ++i) {
    const uint8_t b = uint8_t(flags[i]);
    for (int32_t j = 0; j < 8; j += 2) {
      const bool hi = (b >> (7 - j)) & 1u, lo = (b >> (6 - j)) & 1u;
      if (i == 0) continue;
      if (i == 1) {
        if (j == 4 && hi && lo) C_cvt_encmode(1);
        continue;
      }
      if (hi && lo) return 2;
      if (hi) res = 1;
    }
  }
  return res;
}

void C_cmpat_drmfck(char* flags) {
  std::memset(flags, 0, 10);
  set_pair(flags, 8, drmfck_plot_size_only());
  set_pair(flags, 10, drmfck_v31());
  set_pair(flags, 12, C_drmfck_flange_data_check());
  set_pair(flags, 14, drmfck_inv_vgname());
  set_pair(flags, 0, drmfck_linkparts_check());
  const int32_t v43 = drmfck_v43();
  set_pair(flags, 4, v43);
  if (v43) C_cvt_encmode(1);
  set_pair(flags, 6, drmfck_ole_frame());
}

}  // extern "C"
