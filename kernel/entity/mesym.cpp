// System-symbol table queries, the rebuild of their bookkeeping
// (C_init1_intsym) and the detail look-up by name.
//
// Reads the active model's 3004 table and the detail cells; reads SYDTA,
// which C_init1_intsym writes.
// The model current on entry is current again afterwards (system symbols).
#include "meqry.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "neighbour_svc.h"
#include "elements/elmstore_int.h"
#include "mltmi.h"
#include "vgparams.h"
#include <algorithm>
#include <cstring>

// Rebuilds the system-symbol bookkeeping of the active model from its
// symbol list (3004); mode 1 also starts the symbol-name state afresh unless
// a symbol-table drawing is being opened.
int32_t C_init1_intsym(int32_t mode) {
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return 1;
  SYDTA.ssymax = 1500;
  SYDTA.ssyptr = SYDTA.ssylen = 0;
  ELMPTR t{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &t) == 0) {
    SYDTA.ssyptr = t.hp;
    SYDTA.ssylen = std::min(std::max(vgk_d4(vgk_h4(t.hp + HW_DATA1)), 2), 4 * SYDTA.ssymax + 2);
  }
  if (mode == 1 && SYDTA.symsw1 == 0) {
    std::memset(SYDTA.curfil, ' ', sizeof SYDTA.curfil);
    SYDTA.curspg = 0;
    SYDTA.cursno = 1;
    SYDTA.curofs = 0;
  }
  const int32_t a = SYDTA.ssyptr ? vgk_h4(SYDTA.ssyptr + HW_DATA1) + 2 : 0;
  const int32_t entries = (SYDTA.ssylen - 2) / 4;
  SYDTA.nxtidx = entries + 1;
  for (int32_t e = 0; e < entries; ++e) {
    if (vgk_d4(a + 4 * e) < 0 || vgk_d4(a + 4 * e + 1) <= 0) {
      SYDTA.nxtidx = e + 1;
      break;
    }
  }
  SYDTA.curidx = 0;
  return 0;
}

int32_t C_meqry_gtssydat(int32_t idxno, int32_t iopt) {
  if (idxno < 0 || iopt < 0 || iopt > 3) return 0;
  if (idxno > SYDTA.ssyuse - 1) return iopt == 1 ? -1 : 0;
  const int32_t before = MD.cmno;
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return 0;
  int32_t v = 0;
  const int32_t a = vgk_is_used_hp(SYDTA.ssyptr) ? vgk_h4(SYDTA.ssyptr + HW_DATA1) : 0;
  if (vgk_block_sane(a) && 4 * idxno + iopt < vgk_d4(a) - 2) v = vgk_d4(a + 2 + 4 * idxno + iopt);
  C_mltmi_micrnt(before);
  return v;
}

int32_t C_meqry_gtsymidx(ELMPTR ptr) { return C_mltmi_micrnt(ptr.mno) == 0 ? vgk_payload(ptr.hp, 11) : 0; }

void C_meqry_qrysym(int32_t iopt, int32_t* symidx, int32_t* symhed, int32_t* sympg, int32_t* symno,
                    int32_t* symcnt, int32_t* iret) {
  *iret = 1;
  if (SYDTA.ssyuse <= 0) return;
  auto word = [](int32_t e, int32_t w) { return C_meqry_gtssydat(e, w); };
  switch (iopt) {
    case 1:
    case 5: {
      const int32_t e = *symidx - 1;
      if (e < 0 || e >= SYDTA.ssyuse) return;
      const int32_t h = word(e, 0), pg = word(e, 1), no = word(e, 2);
      if (iopt == 1 && (h == 0 || pg < 0 || no <= 0)) return;
      *symhed = h;
      *sympg = pg;
      *symno = no;
      *symcnt = word(e, 3);
      *iret = 0;
      return;
    }
    case 2:
      if (*symhed == 0) return;
      for (int32_t e = 0; e < SYDTA.ssyuse; ++e) {
        if (word(e, 0) != *symhed) continue;
        if (word(e, 1) <= 0 || word(e, 2) <= 0) return;  // the first match decides
        *symidx = e + 1;
        *sympg = word(e, 1);
        *symno = word(e, 2);
        *symcnt = word(e, 3);
        *iret = 0;
        return;
      }
      return;
    case 3:
    case 4:
      if (*sympg < 0 || *symno <= 0) return;
      for (int32_t e = 0; e < SYDTA.ssyuse; ++e) {
        if (word(e, 1) != *sympg || word(e, 2) != *symno) continue;
        if (iopt == 3 && word(e, 0) == 0) return;
        *symidx = e + 1;
        *symhed = word(e, 0);
        *symcnt = word(e, 3);
        *iret = 0;
        return;
      }
      return;
    default:
      return;
  }
}

// Significant length of an 8-character name: trailing characters that are
// not single-byte characters of the language are dropped (blanks count).
static int32_t name_length(const char* name) {
  int32_t n = 8;
  while (n > 0 && NLS_code_sbcschk(0, static_cast<unsigned char>(name[n - 1])) == 0) --n;
  return n;
}

void C_meqry_gtdlnm(int32_t iopt, ELMPTR* dtlhdr, char* dtlname, int32_t* iret) {
  *iret = 1;
  if (iopt == 1) {
    int32_t err = 1;
    C_mgqry_ptrchk(*dtlhdr, &err);
    if (err != 0 || C_mltmi_micrnt(dtlhdr->mno) != 0) return;
    std::memset(dtlname, ' ', 8);
    dtl_def_adminf cell{};
    int32_t pos = 0;
    if (C_cel_gtdtinf(1, dtlhdr->hp, &cell, &pos) != 0) return;
    const int32_t n = name_length(cell.name);
    if (n == 0) return;
    std::memcpy(dtlname, cell.name, size_t(n));
    *iret = 0;
    return;
  }
  if (iopt != 2 || !vgk_model_valid(MD.cmno)) return;
  const int32_t L = name_length(dtlname);
  dtl_def_adminf cell{};
  int32_t pos = 0;
  for (int32_t k = 1; C_cel_gtdtinf(0, k, &cell, &pos) == 0; ++k) {
    if (name_length(cell.name) == 0) continue;
    if (std::memcmp(dtlname, cell.name, size_t(L)) == 0) {
      *dtlhdr = ELMPTR{MD.cmno, cell.ptr};
      *iret = 0;
      return;
    }
  }
}
