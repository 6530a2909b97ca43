// Overlay state: reset before a drawing is loaded, member questions, the
// overlay colour mode, and element-list updates over every member model.
//
// Reads and writes OVLY, FKOVY2, FKOVY3 and the statics below; makes
// models active and current in C_ovut2_lyupdate and restores both.
#include "ovut2.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "meqry.h"
#include <algorithm>
#include <cstring>

// Keeps the overlay slots in two parallel stores: FKOVY2 holds model numbers, allocation and purge
// states, OVLY.FKOVY1 the matching records, both indexed 0 to 200. Slot 0 stands apart: its name
// is in papnfn, and the scans for purge state and active status begin at 1. The reset fills the
// table, the queries scan it, and C_ovut2_lyupdate takes its list of models from it. Functions
// that visit another model do so through the global MD, so they note the active or current number
// first and put it back.
static int32_t flag_ovgetpar, flag_memcall;
static int32_t ckov_iret = -1, ckov_save_clmode;
static bool ckov_first = true;

void C_ovut2_ovinitia() {
  FKOVY2.mincur = 1;
  FKOVY2.maxcur = FKOVY2.curidx = FKOVY2.list = FKOVY2.ovnum = FKOVY2.shonum = FKOVY2.lstpos = 0;
  FKOVY2.overlay = 0;
  FKOVY2.maxovy = 200;
  for (int32_t k = 0; k <= 200; ++k) {
    FKOVY2.mno[k] = FKOVY2.alloc[k] = FKOVY2.purge[k] = 0;
    _vgovrly& r = OVLY.FKOVY1[k];
    r = _vgovrly{};
    r.status = 9;
    r.sho = 1;
    r.plot = 1;
    std::memset(r.pnfn, ' ', 20);
  }
  FKOVY2.clmode = C_ovut2_ckovcolr();
  FKOVY3.vid[0] = FKOVY3.vid[1] = ' ';
  FKOVY3.vid_save = 0;
  FKOVY3.plotdata = 0;
}

// The first call fixes which value is used; later calls read clmode again just when that first
// value was 10 to 12. A first value of 2 keeps answering 2 after clmode changes, while a first 11
// answers 1 and the next call follows the clmode of that moment. Outside both ranges the answer is
// 0.
int32_t C_ovut2_ckovcolr() {
  if (ckov_first) {
    ckov_first = false;
    ckov_iret = ckov_save_clmode = FKOVY2.clmode;
  } else if (ckov_save_clmode >= 10 && ckov_save_clmode <= 12) {
    ckov_iret = FKOVY2.clmode;
  }
  if (ckov_iret >= 0 && ckov_iret <= 2) return ckov_iret;
  if (ckov_iret >= 10 && ckov_iret <= 12) return ckov_iret - 10;
  return 0;
}

int32_t C_ovut2_layerfg() { return (FKOVY2.overlay != 0 && FKOVY3.layer_flag != 0) ? 1 : 0; }

int32_t C_ovut2_flgovget(int32_t flag) {
  if (flag == 0 || flag == 1) flag_ovgetpar = flag;
  return flag_ovgetpar;
}

int32_t C_ovut2_flgmemcall(int32_t flag) {
  if (flag == 0 || flag == 1) flag_memcall = flag;
  return flag_memcall;
}

void C_ovut2_ovflmno2(int32_t* count, int32_t* mnos) {
  *count = 0;
  const int32_t top = std::min(FKOVY2.maxcur, int32_t(200));
  for (int32_t k = 1; k <= top; ++k)
    if (FKOVY2.purge[k] == 1 && OVLY.FKOVY1[k].protect != 1) mnos[(*count)++] = FKOVY2.mno[k];
}

void C_ovut2_lyupdate(int32_t opt) {
  if (C_ovut2_layerfg() != 1) {
    C_mgqry_update(opt);
    return;
  }
  const int32_t active = MD.amno, current = MD.cmno;
  int32_t n = 0, mnos[200];
  C_ovut2_ovflmno2(&n, mnos);
  for (int32_t k = 0; k < n; ++k) {
    // A member that cannot be made active is passed over, and the rest are still updated.
    if (C_mltmi_miactv(mnos[k]) == 0) C_mgqry_update(opt);
  }
  if (vgk_model_valid(active)) C_mltmi_miactv(active);
  C_mltmi_micrnt(current);
}

int32_t C_ovut2_lychkelm(ELMPTR ptr) {
  if (C_mltmi_miqatr(ptr.mno, 10) != 0 || C_layer_lychkelm(0, ptr) == 0) return 0;
  if (C_ovut2_layerfg() == 1 && ptr.mno != MD.amno) {
    if (C_parts_ckpartmd(2, MD.amno)) return 0;
    const int32_t before = MD.cmno;
    int32_t answer = 0;
    // Headers start every 12 words from 1, so 13 and 25 pass while 24 is refused before its owner
    // word is read.
    if (C_mltmi_micrnt(ptr.mno) == 0 && ptr.hp >= 1 && (ptr.hp - 1) % 12 == 0 && ptr.hp < MODEL.munint) {
      const int32_t o = vgk_h4(ptr.hp + HW_VIEW);
      answer = (o != 0 && vgk_elm_type(o) != ELM_PART_HOLDER) ? 1 : 0;
    }
    C_mltmi_micrnt(before);
    return answer;
  }
  return C_parts_modelm(ptr);
}

int32_t C_ovut2_gtovpnfn(int32_t mno, char* name) {
  const int32_t top = std::min(FKOVY2.maxcur, int32_t(200));
  for (int32_t k = 0; k <= top; ++k) {
    if (FKOVY2.mno[k] != mno) continue;
    // The caller's buffer must hold 21 bytes.
    std::memcpy(name, k == 0 ? FKOVY2.papnfn : OVLY.FKOVY1[k].pnfn, 21);
    return 0;
  }
  return 1;
}

int32_t C_ovut2_ovchkdrw(int32_t flags, int32_t k) {
  if ((flags & 1) && (k < 1 || k > 200)) return 3;
  // Without bit 1 in flags, an index outside the table answers 0 here, before the record is
  // touched. The tests below run in a fixed order and the first hit wins.
  if (k < 0 || k > 200) return 0;
  const _vgovrly& r = OVLY.FKOVY1[k];
  if ((flags & 2) && FKOVY2.mno[k] == 0 && r.status == 9) return 2;
  if ((flags & 4) && FKOVY2.alloc[k] == 1 && FKOVY2.purge[k] != 2) return 1;
  if ((flags & 8) && r.status == 1) return 4;
  if ((flags & 16) && FKOVY2.purge[k] == 2) return 6;
  return 0;
}

int32_t C_ovut2_ovlyget(int32_t* num, int32_t* records) {
  const int32_t before = MD.cmno;
  int32_t st = 1;
  if (C_mltmi_micrnt(FKOVY2.mno[0]) == 0 && vgk_model_valid(MD.cmno)) st = C_meqry_getovly(200, num, records);
  C_mltmi_micrnt(before);
  return st;
}

int32_t C_ovut2_getact(int32_t* index) {
  *index = 0;
  for (int32_t k = 1; k <= 200; ++k)
    if (OVLY.FKOVY1[k].status == 1) {
      *index = k;
      break;
    }
  return *index;
}

// Model 0 would be the drawing window's model; this system has no drawing
// window, so it is answered as a slot that is not valid.
int32_t C_ovut2_chkovmd(int32_t mno) {
  if (!vgk_model_valid(mno)) return 1;
  return C_mltmi_miqatr(mno, 2) != 0 ? 1 : 0;
}
