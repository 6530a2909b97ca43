// Conversion-model set-up: KZ_InitUM puts the kernel's process-global state
// back to what a fresh start of the drafting system has, before every load
// of a drawing; KZ_InitUM_Raster notes the current directory; KZ_StartUM and
// KZ_DestroyUM are the batch interface's model life cycle.
//
// Writes: MODEL, GPCOM, GPCOM2, COLR, LWLS2, MODAL, DITSV, MDCVT, V2V3MD,
// V2V3MD, the cell chains of every model slot, FKOVY2, FKOVY3, DTCOM, SYDTA,
// KANJI, DMDTA, PTCOM, SYPRM, SYCOM, TYWTH, TXTDF, NTSPC, VGPF2, HCPRM, BOUND,
// BOUND2, MDLTST, SBSETC, the legacy blocks MODEL_V2 and DITSV_V2 and the
// work-file failure record (forgotten); reads VGFILE. KZ_StartUM and
// KZ_DestroyUM open and close models.
//
// Invariants:
//   1. KZ_InitUM closes no model; fields of a previous drawing never reach
//      the next one through the blocks it writes.
//   2. The cell chains of a model slot and the raster work files still
//      entered are freed, not just forgotten, so a reset between two loads
//      leaks nothing.
#include "ssrmode.h"
#include "kzum.h"

#include "cel_blocks.h"
#include "cfgblocks.h"
#include "dwgfile.h"
#include "drfprm.h"
#include "elmstore.h"
#include "entity_svc.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "nls_strk.h"
#include "ovut2.h"
#include "raster.h"
#include "sysfile.h"
#include "units.h"
#include "v2v3.h"
#include "vgparams.h"

#include <algorithm>
#include <climits>
#include <cstring>

// ---- the reset ---------------------------------------------------------------------

namespace {

template <size_t N>
void fill_text(char (&dst)[N], const char* src) {
  std::memset(dst, 0, N);
  std::memcpy(dst, src, std::min(N, std::strlen(src)));
}

// Kernel blocks of the model store and the group state.
void reset_models() {
  MODEL.mhamax = 64;
  MODEL.save_mdatao = 1;
  MODEL_V2.mhamax = 64;

  GPCOM.tscale[0] = 1.0;
  GPCOM.tscale[1] = 1.0;
  std::memcpy(GPCOM.aplnam, "USER    ", 8);
  GPCOM.drug_status = 0;
  GPCOM.drug_display = 0;
  GPCOM.mirror = 0;
  GPCOM.trap_mode = 1;
  for (auto& slot : GPCOM.group_mode)
    for (int32_t& g : slot) g = 1;
  GPCOM.layer_gp_vu_mode = 1;
  GPCOM.save_units = 0;
  for (int32_t& g : GPCOM2.mdl_cur_group) g = 1;
}

// Current attributes, raster work files, instance stack, conversion switches
// and model type words.
void reset_attributes() {
  COLR.clnsto = 0;
  COLR.clsid2 = 0;
  COLR.sidmnu_check = 0;
  COLR.exspc = 0;
  COLR.usrxor = 0;
  LWLS2 = LWLS2_BLOCK{};
  LWLS2.lwdisp = 3;
  MODAL.mdstyl = 0;
  (void)C_raster_vgrstr(0, nullptr, nullptr);
  DITSV.ditolv = 0;
  DITSV.ditomx = 10;
  DITSV.ditcol = 1;
  DITSV_V2.ditolv = 0;
  DITSV_V2.ditomx = 10;
  DITSV_V2.ditcol = 1;
  MDCVT.spc_symbol = 0;
  MDCVT.ref_entity = 0;
  MDCVT.model_ver = 0;
  MDCVT.v3_mdl_open = 0;
  MDCVT.RC_Sect_Line = 1;
  MDCVT.mdl3D_cvt_flag = 1;
  V2V3MD.v2_vgsize_val = 64;

  V2V3MD.vgsize_val = INT32_MAX;
  V2V3MD.unlimit_flag = 0;
  V2V3MD.mdlchk_guard = 1;
  V2V3MD.numint = 1;
  V2V3MD.mdatao[0] = 1;
  V2V3MD.mdatao[1] = 1;
  V2V3MD.smdatao[0] = 1;
  V2V3MD.cvt_debug = V2V3MD.PD_exist_flag = V2V3MD.stc_exist_flag = 0;
  V2V3MD.v2v3_count = V2V3MD.ref_parts_count = V2V3MD.del_elm_exist = 0;
  V2V3MD.v2_double_cnt = V2V3MD.rfp_exist_flag = V2V3MD.bkot_exist_flag = 0;
  V2V3MD.set_mark_exist = 0;
  V2V3MD.save_mdatao[0] = 1;
  V2V3MD.save_mdatao[1] = 1;
  V2V3MD.save_smdatao[0] = 1;
  V2V3MD.save_numint = 1;
  V2V3MD.osrfp_non_erase = 0;
}

// Cell chains and detail tables of every model slot, overlay and model
// control state.
void reset_slots() {
  for (int32_t m = 1; m <= 1000; ++m) (void)C_cel_frcel(m);
  FKOVY2.clmode = 0;
  FKOVY3.fmode = 0;
  FKOVY3.drmchk_iopt = 0;
  FKOVY3.status_parent_file_flag = 1;
  FKOVY3.pltmode = 0;
  FKOVY3.plton = 0;
  FKOVY3.save_fmode = 0;
  FKOVY3.reset_fmd = 0;
  DRM.no_volchk = 0;
  MDLCTL.temp_pack = 0;
  MDLCTL.work_table = 14;
  (void)C_sgldbl_chgmdtyp(3);
  DTCOM = DTCOM_BLOCK{};
}

// Symbol, text, dimension, note and boundary defaults.
void reset_drafting() {
  SYDTA.pagflg = 0;
  SYDTA.symsw1 = 0;
  SYDTA.symsw2 = 0;
  SYDTA.hight = 8.0;
  SYDTA.width = 10.0;
  SYDTA.min_page = 1;
  SYDTA.max_page = 60;
  SYDTA.cursno = 1;
  std::memset(SYDTA.curfil, ' ', sizeof SYDTA.curfil);
  SYDTA.pop_mode = SYDTA.pop_opflg = SYDTA.brkflg = 0;
  SYDTA.modelnum = SYDTA.svv = SYDTA.svr = 0;
  SYDTA.pop_clsflg = 0;
  // The symbol library: the symbol path's directory when drawings are
  // imported from files, else the store's group SYS, user SYMBOL.
  SYDTA.sydriv = 'C';
  std::memset(SYDTA.sygrp, ' ', sizeof SYDTA.sygrp);
  std::memset(SYDTA.sysgrp, ' ', sizeof SYDTA.sysgrp);
  SYDTA.sysgrp[sizeof SYDTA.sysgrp - 1] = 0;
  if (VGFILE.impdwg != 0) {
    std::memcpy(SYDTA.sysgrp, VGFILE.sympth_pth, strnlen(VGFILE.sympth_pth, std::min(sizeof VGFILE.sympth_pth, size_t(255))));
  } else {
    std::memcpy(SYDTA.sygrp, "SYS", 3);
    std::memcpy(SYDTA.sysgrp, "SYMBOL", 6);
  }
  std::memset(SSRMODE.RCSSR, 0, sizeof SSRMODE.RCSSR);  // the compatibility switches (RCSSR)

  KANJI.knjmod = KANJI.knjdrw = KANJI.knjkin = 0;
  KANJI.kjmenu = 1;
  KANJI.strkfl = 1;
  KANJI.gaijif = 0;
  KANJI.knjwin = 0;
  KANJI.knjdsp = 1;
  KANJI.rptknjwin = 0;

  DMDTA = DMDTA_BLOCK{};
  DMDTA.idcp2 = 2;
  DMDTA.idcpa2 = -3;
  DMDTA.idcprd2 = 3;
  DMDTA.ansiarc = 0;
  DMDTA.tole_ht[0] = 0;
  DMDTA.tole_ht[1] = 0;

  PTCOM.grddiv = 1;
  PTCOM.ptsize[0] = 4;
  PTCOM.ptsize[1] = 3;

  SYPRM = SYPRM_BLOCK{};
  SYPRM.txclose = 0;
  SYPRM.arwtyp = 1;
  SYPRM.arwendc = 1;
  SYPRM.blnendc = 1;
  SYPRM.dltendc = 1;
  SYPRM.dtsize = 1.0;
  SYPRM.elmtyp = 0;

  SYCOM = SYCOM_BLOCK{};
  SYCOM.angdeg = 0.0;
  SYCOM.curlen = 1.0;
  SYCOM.rvt_size = 8.0;
  SYCOM.autpnt = 1;
  SYCOM.symint = 4;
  SYCOM.arwext = 1.0;
  SYCOM.ar2ext = 2.0;
  SYCOM.symcol = 1;
  SYCOM.create_sym_elm = 0;
  SYCOM.scale = 1.0;
  SYCOM.angle = 0.0;

  TYWTH = TYWTH_BLOCK{};
  TYWTH.cpage = 1;

  TXTDF = TXTDF_BLOCK{};
  TXTDF.dchgt = 4.0;
  TXTDF.dcwdt = 2.0;
  TXTDF.dhspac = 1.0;
  TXTDF.dvspac = 2.0;
  TXTDF.dlnwt = 0.0;
  TXTDF.dhposn = 1;
  TXTDF.dvposn = 3;

  NTSPC.align_lspace = 0.0;
  NTSPC.align_cspace = 0.0;
  NTSPC.align_vnum = 1;
  NTSPC.align_vcount = 0;
  NTSPC.align_spctyp = 1;

  VGPF2.filang = 1.570796326794897;  // as the drafting system writes it

  HCPRM.ntscal = 1.0;
  HCPRM.arwscl = 1.0;
  HCPRM.ntlmck = 1;

  BOUND.flag_search = 8071;
  BOUND.flag_define = 0;
  BOUND.inside = 1;
  BOUND.outside = 0;
  BOUND.parts_elm = 0;
  BOUND2.bound_count = 0;

  MDLTST.model_type = 3;
  MDLTST.txtht = 3.2;
  MDLTST.txvspc = 4.8;
  MDLTST.mdltst = 1;
  for (int32_t& o : MDLTST.option) o = 0;
}

}  // namespace

void KZ_InitUM(void) {
  // A work file that could not be made is said for the load that failed on
  // it, never for a later one.
  SYS_workfile_forget();
  reset_models();
  reset_attributes();
  reset_slots();
  reset_drafting();
  KZ_InitUM_Raster();
}

void KZ_InitUM_Raster(void) {
  char cwd[1024] = {};  // SYS_file_getcwd writes at most 260 bytes
  (void)SYS_file_getcwd(cwd, 0);
  cwd[sizeof cwd - 1] = '\0';
  const size_t n = std::min(std::strlen(cwd), sizeof SBSETC.cpath - 1);
  std::memset(SBSETC.cpath, 0, sizeof SBSETC.cpath);
  std::memcpy(SBSETC.cpath, cwd, n);
}

int32_t KZ_StartUM(int32_t* status) {
  int32_t dummy = 0;
  int32_t& st = status != nullptr ? *status : dummy;
  st = KZ_STATUS_OK;
  C_flut_cfssys(0);
  (void)C_sgldbl_chgmdtyp(3);
  constexpr int32_t kUnlimitedWords = 0x1000000;
  V2V3MD.unlimit_flag = 1;
  MODEL.mhamax = kUnlimitedWords;
  MODEL.mdamax = kUnlimitedWords;
  V2V3MD.v3_mhamax = kUnlimitedWords;
  V2V3MD.v3_mdamax = kUnlimitedWords;
  (void)C_mltmi_miinit();
  int32_t mno = 0;
  if (C_dwio_mistart(0, 0, "", "", "", "", "", &mno) != 0) {
    st = KZ_STATUS_NOMODEL;
    return 0;
  }
  C_merpl_setupi(25.4);
  UNITS.upi = 25.4;
  return 1;
}

int32_t KZ_DestroyUM(int32_t* status) {
  if (status != nullptr) *status = KZ_STATUS_OK;
  const int32_t m = MD.amno;
  if (m > 0 && C_mltmi_micrnt(m) == 0) {
    (void)KZ_clrtbl_ClearData();  // while m is still the active model
    (void)C_mltmi_miclos(m);
  }
  return 1;
}
