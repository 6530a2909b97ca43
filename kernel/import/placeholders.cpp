// Placeholder routines of the kernel library: the display, menu, message,
// embedded-object and plot services of the full drafting system, each
// answering the value the kernel expects when nothing happened, and the few
// that do work (solid-line forwarding, view-to-paper conversion, the front
// end's system-file key handlers, fixed model number and status).
//
// Reads the key tables KZ_ESYSDB_VGRAPH, KZ_ESYSDB_VGFILE, KZ_ESYSDB_VGHC;
// writes only what their handlers write. Stateless apart from the value
// block handed to the convert handlers.
#include "placeholders.h"
#include "neighbour_svc.h"
#include "sysfiles.h"

// ---- no effect ---------------------------------------------------------------------

int32_t C_disp_bright(int32_t, ELMPTR) { return 0; }
int32_t C_disp_compbr(int32_t, ELMPTR) { return 0; }
int32_t C_errut_warning_init(void) { return 0; }
int32_t C_errut_warning_set(int32_t) { return 0; }
void DLM_msg_pcmsgi(int32_t, int32_t) {}
void DLM_msg_pcmsg(int32_t) {}
void DLM_mbar_atchange(int32_t) {}
int32_t DLM_prop_QueryEditDialog(void) { return 0; }
int32_t DWM_mwh_TitleString(int32_t) { return 0; }
int32_t DWM_mwh_PackDetail(int32_t) { return 0; }
int32_t DWM_mwh_QueryModelInfo(void*) { return 0; }
int32_t PK_ole_store_DeleteStorageObject(int32_t) { return 0; }
int32_t PK_ole_callback_DeleteModel(int32_t) { return 0; }
int32_t C_cvt_cvtole_get(int32_t) { return 0; }
void C_parts_dsblmbar(void) {}
void SSR_ssr_ssr(int32_t, int32_t, const int32_t*, int32_t) {}
int32_t SSR_ssr_GetSectionArrowInfo(void*) { return 0; }
int32_t SSR_misc_ClipDeviceArc(const double*, double, double, double) { return 0; }
int32_t SSR_misc_ClipDeviceLine(const double*, const double*) { return 0; }
int32_t SSR_ssr7_DrawCursor(int32_t, const double*) { return 0; }
int32_t SSR_ssr7_DrawDecimalString(const double*, const char*, int32_t) { return 0; }
int32_t SSR_ssr7_DrawModifyText(ELMPTR) { return 0; }
int32_t SSR_ssr7_GetDrawMode(void) { return 0; }
int32_t SSR_ssr3_DrawCircle(const double*, double) { return 0; }
int32_t OFI_ofi_SetTextAngle(double) { return 0; }
int32_t OFI_ofi_SetTextSlant(double) { return 0; }
int32_t OFI_ofi_SetTextAttr(int32_t) { return 0; }
int32_t OFI_ofi_SetBound(const double*) { return 0; }
int32_t OFI_ofi_SetLineWeight(int32_t) { return 0; }
int32_t OFI_ofi_DrawTextBoxLine(const double*, const double*) { return 0; }
void OFI_ofi_fmtovplt(void) {}
void SSR_lsr_SetDrawMode(int32_t) {}
int32_t SSR_lsr_SetRGBValue(int32_t, const int32_t*) { return 0; }
void IUE_error(int32_t, const int32_t*) {}
void IUE_p(const char*) {}
void IUE_lp(const char*, int32_t) {}
void IUE_cp(const char*, const char*, int32_t) {}
int16_t IUE_change_title(int32_t) { return 0; }
int16_t IUE_data_save(int32_t, int32_t) { return 0; }
int16_t VG_msgsetx(int32_t, int32_t, const int32_t*) { return 0; }
int16_t VG_budspe(int32_t, int32_t, const int32_t*) { return 1; }
int32_t IUE_serch_mno_iuemtbl(int32_t, int32_t) { return 1; }

// ---- with an effect -----------------------------------------------------------------

int32_t SSR_ssr3_DrawSolidLine(const double* st, const double* ed) {
  (void)KZ_TextSSRData_AddSolidLine(st, ed);
  return 0;
}

int16_t VG_curmdl(int32_t, int32_t* modno) {
  if (modno != nullptr) *modno = 1;
  return 0;
}

void C_fkdm2_makdms(int32_t, int32_t*, ELMPTR*, int32_t* iret) {
  if (iret != nullptr) *iret = 1;
}

void convert_view_to_paper(int32_t modno, double* x, double* y) {
  if (x == nullptr || y == nullptr) return;
  int32_t view = 0, count = 0;
  (void)VG_bucds(2, modno, 1, &view, &count, 45);
  const double point[2] = {*x, *y};
  double result[2] = {*x, *y};
  (void)VG_butr2d(2, modno, view, point, result, 45);
  *x = result[0];
  *y = result[1];
}

int32_t C_chkset_InitSysFileMain(int32_t type) {
  switch (type) {
    case CFU_FILE_VGFILE:
      (void)CFU_init_InitSystemFile(type, KZ_ESYSDB_VGFILE, 5);
      break;
    case CFU_FILE_VGRAPH:
      (void)CFU_init_InitSystemFile(type, KZ_ESYSDB_VGRAPH, 1);
      break;
    case CFU_FILE_VGHC:
      (void)CFU_init_InitSystemFile(type, KZ_ESYSDB_VGHC, 1);
      break;
    default:
      break;
  }
  return 0;
}

// Value block handed to the convert handlers.
static esys_values chkset_module_value;

static int32_t chkset_convert(int32_t code) {
  for (const esys_db& e : KZ_ESYSDB_VGRAPH)
    if (e.Convert_flag == 1 && e.Call_back != nullptr) (void)e.Call_back(code, chkset_module_value);
  return 0;
}

int32_t C_chkset_Convert(void) { return chkset_convert(2); }
int32_t C_chkset_ReConvert(void) { return chkset_convert(3); }

int32_t C_chkset_ReReadSysFile(void) { return CFU_init_ReInitSystemFile(CFU_FILE_VGRAPH, KZ_ESYSDB_VGRAPH, 1); }
