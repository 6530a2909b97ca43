// Fetching symbol definitions through the transfer mailbox: a symbol (page,
// number) is looked up in the current model, its symbol drawing loaded,
// its definition written into a cell and read back into the current model,
// in one call or in phases (write several cells, then read them in order).
//
// State: the cell counter `dtno` (between phased calls), SMTRN. The
// traversal state, the view and detail pointers and the axis of the active
// model are restored on every path.
#include <cstring>

#include "cel_blocks.h"
#include "drfprm.h"
#include "drmcall.h"
#include "elements/elmstore_int.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "meqry.h"
#include "merpl.h"
#include "neighbour_svc.h"
#include "symbols.h"
#include "trans.h"
#include "units.h"
#include "vgparams.h"
#include "v2v3.h"

namespace {

int32_t dtno;  // cells written or read in the running phase sequence

// Asks for (1) or loads (2) the current symbol drawing with the units kept
// as they were.
int32_t load_drawing(int32_t iopt, int32_t* mno) {
  const double upi = UNITS.upi, toler = UNITS.toler;
  const int32_t rc = C_fksy1_getsy2(iopt, SYDTA.sydriv, SYDTA.sygrp, SYDTA.sysgrp, SYDTA.curfil, mno);
  UNITS.upi = upi, UNITS.toler = toler;
  return rc;
}

void close_discarding() {
  C_trans_mbxclose(1);
  dtno = 0;
}

// Writes the definition of `number` of the symbol drawing `mno` as the next
// cell; 0 or a failure.
int32_t write_definition(int32_t mno, int32_t number, bool open) {
  int32_t one = mno;
  C_mltmi_mitrve(1, &one);
  if (C_mltmi_micrnt(mno) != 0) return 1;
  if (open) {
    if (const int32_t rc = C_trans_mbxopen(1); rc != 0) return rc;
    dtno = 0;
    C_cel_frcelall();
  }
  int32_t n = number - SYDTA.curofs, err = 1;
  ELMPTR def{};
  C_meqry_dcheck(&n, &def, &err);
  if (err != 0 || def.hp == 0) return 1;
  C_meqry_stnexte(def);
  cel_def_chkinf rec{};
  rec.ptr = def.hp;
  rec.gt = vgk_elm_type(def.hp);
  rec.sgt = vgk_elm_subtype(def.hp);
  if (const int32_t rc = C_cel_adcelinf(dtno, &rec); rc != 0) return rc;
  if (const int32_t rc = C_trans_mbxmark(&dtno); rc != 0) return rc;
  return C_trans_mbxput(1, def);
}

// Frees a definition header that a failed read leaves behind.
void release_definition(ELMPTR def) {
  if (C_mltmi_micrnt(def.mno) != 0 || !vgk_is_used_hp(def.hp)) return;
  for (int32_t k = 0; k < HW_WORDS; ++k) vgk_h4_put(def.hp + k, 0);
  vgk_h4_put(def.hp, MODEL.mfree);
  MODEL.mfree = def.hp;
}

// Reads the current cell as the definition of (page, number) in the active
// model; iret 0, 90 or 100.
int32_t read_definition(int32_t page, int32_t number, int32_t* symidx, bool phased) {
  C_mltmi_mitrvs(1, 0, 1);
  C_mltmi_micrnt(MD.amno);
  ELMPTR def{};
  int32_t irc = 0;
  C_fksy1_starts(page, number, &def, symidx, &irc);
  if (irc == 100 || irc == 90) {
    close_discarding();
    return irc;
  }
  SYDTA.curidx = *symidx;
  const int32_t clmod = COLR.clmod;
  COLR.clmod = 0;
  C_mecrt_ststoelm(def);
  const bool count_on = C_sgldbl_qrymtype() != 3 && C_init1_gtsymcnt() == 0;
  if (count_on) C_fksy1_stcrtsym(1);
  const int32_t rc = C_trans_mbxget(1, def);
  if (count_on) C_fksy1_stcrtsym(0);
  COLR.clmod = clmod;
  C_mltmi_micrnt(MD.amno);
  if (rc != 0) {
    C_mgqry_update(0);
    if (SYDTA.curidx >= 1) C_merpl_ptssydat(SYDTA.curidx - 1, 0, 0);
    release_definition(def);
    close_discarding();
    return 100;
  }
  if (phased) {
    C_trans_mbxskip(&dtno);
    if (dtno != 0) return 0;  // the next cell waits for option 6
  }
  close_discarding();
  C_mgqry_update(1);
  return 0;
}

}  // namespace

void C_trans_getsym(int32_t inopt, int32_t mno, int32_t sympg, int32_t symno, int32_t* symidx, int32_t* iret) {
  SYDTA.no_pack = 1;
  C_mltmi_mistrv(1);
  *iret = 0;
  const bool lookup = inopt >= 1 && inopt <= 4;
  const int32_t k = inopt > 10 ? inopt - 10 : inopt;
  C_mltmi_micrnt(MD.amno);
  const int32_t active = MD.amno;
  int32_t vord = 0, mcurp = 0, stoelm = 0;
  ELMPTR vd{}, axis{};
  C_meqry_getvdp(&vord, &vd, &mcurp, &stoelm);
  C_meoper_ptrax(1, &axis);

  auto finish = [&]() {
    C_mltmi_mistrv(2);
    if (vgk_model_valid(active)) {
      C_mltmi_micrnt(active);
      if (vd.hp != 0) C_meoper_setvdp(vd, mcurp, stoelm);
      C_meoper_ptrax(3, &axis);
    }
    SYDTA.no_pack = 0;
  };
  if (k < 1 || k > 6) {
    *iret = 9;
    return finish();
  }
  // Look-up: a symbol the model holds is only checked against its drawing.
  int32_t drawing = inopt == 13 || inopt == 14 ? mno : 0;
  bool loaded = false;
  if (lookup) {
    int32_t pg = sympg, no = symno;
    if (k == 1) {
      int32_t hed = 0, cnt = 0, found = 1;
      C_meqry_qrysym(3, symidx, &hed, &pg, &no, &cnt, &found);
      if (found == 0) {
        SYDTA.curidx = *symidx;
        if (C_drm_get_impdwg() == 1)
          *iret = C_fksy2_symchkcf(2, SYDTA.curfil, &pg, &no);
        else
          C_fksy2_symchk(2, SYDTA.curfil, &pg, &no, iret);
        return finish();
      }
    }
    // A symbol of the drawing found last may be in a drawing already loaded.
    if (SYDTA.snomin <= symno && symno <= SYDTA.snomax) {
      const int32_t rc = load_drawing(1, &drawing);
      if (rc == 0) loaded = true;
      if (rc == 65) {
        *iret = 65;
        return finish();
      }
    }
    if (!loaded) {
      int32_t found = 1;
      C_fksy1_sylistm();
      C_fksy1_qryspg(1, &pg, &no, SYDTA.curfil, &SYDTA.curofs, &found);
      C_fksy1_sylistc();
      if (found != 0) {
        *iret = 9;
        return finish();
      }
    }
  }
  if (k == 1 || k == 2) {
    if (!loaded && (lookup || drawing == 0)) {
      const int32_t rc = load_drawing(2, &drawing);
      if (rc == 200 || rc == 300 || rc == 65 || rc == 10) {
        *iret = rc;
        return finish();
      }
      if (rc != 0) {
        if (k == 1) close_discarding();
        *iret = 9;
        return finish();
      }
    }
    if (k == 2) return finish();
  }
  // Options 3 and 4 write from a symbol drawing loaded before (option 2).
  if ((k == 3 || k == 4) && !loaded && drawing == 0) load_drawing(1, &drawing);
  if (k == 1 || k == 3 || k == 4) {
    if (write_definition(drawing, symno, k != 4) != 0) {
      if (k == 1) close_discarding();
      *iret = 9;
      return finish();
    }
    if (k != 1) return finish();
  }
  if (k == 1 || k == 5) {
    int32_t rc = C_trans_mbxclose(2);
    if (rc == 0) rc = C_trans_mbxopen(2);
    dtno = 0;
    if (rc == 0) rc = C_trans_mbxskip(&dtno);
    if (rc != 0) {
      close_discarding();
      *iret = 9;
      return finish();
    }
    if (dtno == 0) {
      close_discarding();
      C_mltmi_micrnt(MD.amno);
      C_mgqry_update(1);
      return finish();
    }
  }
  *iret = read_definition(sympg, symno, symidx, k != 1);
  finish();
}

int32_t C_trans_dtsset() {
  int32_t purged = 0;
  C_meers_erases(1, &purged);
  C_mltmi_micrnt(MD.cmno);
  SMTRN.lsmtrn = 0;
  SMTRN.smtnum = 0;
  ELMPTR table{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &table) != 0 || !vgk_is_used_hp(table.hp)) return 1;
  const int32_t a = vgk_h4(table.hp + HW_DATA1);
  if (!vgk_block_sane(a)) return 1;
  int32_t n = (vgk_d4(a) - 2) / 4;
  if (n > SYDTA.ssymax) n = SYDTA.ssymax;
  if (n <= 0) return 0;
  if (const int32_t rc = C_fkdt1_spgsno(0, n, nullptr); rc != 0) return rc;
  for (int32_t i = 0; i < n; ++i) {
    int32_t pn[2] = {vgk_payload(table.hp, 4 * i + 1), vgk_payload(table.hp, 4 * i + 2)};
    const int32_t uses = vgk_payload(table.hp, 4 * i + 3);
    if (const int32_t rc = C_fkdt1_spgsno(1, i, pn); rc != 0) return rc;
    if (pn[0] >= 0 && pn[1] > 0 && uses > 0) {
      SMTRN.lsmtrn = 1;
      SMTRN.smtnum = n;
    }
  }
  return 0;
}
