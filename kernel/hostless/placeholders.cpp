// Placeholder routines of the kernel library: the menu, message,
// embedded-object, plot and editing services of the full drafting system,
// each answering the value the kernel expects when nothing happened, and the
// fixed model number and dimension status. The display services are in
// display_hooks.cpp (each file is linked only where its routines are called).
//
// Reads and writes no global block; stateless.
#include "placeholders.h"

// ---- no effect ---------------------------------------------------------------------

int32_t C_disp_bright(int32_t, ELMPTR) { return 0; }
int32_t C_disp_compbr(int32_t, ELMPTR) { return 0; }
int32_t C_errut_warning_init(void) { return 0; }
int32_t C_errut_warning_set(int32_t) { return 0; }
void DLM_msg_pcmsgi(int32_t, int32_t) {}
void DLM_msg_pcmsg(int32_t) {}
void DLM_mbar_atchange(int32_t, int32_t, int32_t) {}
int32_t DLM_prop_QueryEditDialog(void) { return 0; }
int32_t DWM_mwh_TitleString(int32_t) { return 0; }
int32_t DWM_mwh_PackDetail(int32_t) { return 0; }
int32_t DWM_mwh_QueryModelInfo(void*) { return 0; }
int32_t PK_ole_store_DeleteStorageObject(int32_t) { return 0; }
int32_t PK_ole_store_CopyStorageObject(int32_t, int32_t, int32_t) { return 0; }
int32_t PK_ole_callback_DeleteModel(int32_t) { return 0; }
int32_t C_cvt_cvtole_get(int32_t) { return 0; }
void C_parts_dsblmbar(void) {}
void C_parts_wdwssr(void) {}
int32_t DLM_menu_query(int32_t) { return 0; }
void DLM_msg_clrlin(void) {}
int32_t OFI_ofi_SetTextAngle(double) { return 0; }
int32_t OFI_ofi_SetTextSlant(double) { return 0; }
int32_t OFI_ofi_SetTextAttr(int32_t) { return 0; }
int32_t OFI_ofi_SetBound(const double*) { return 0; }
int32_t OFI_ofi_SetLineWeight(int32_t) { return 0; }
int32_t OFI_ofi_DrawTextBoxLine(const double*, const double*) { return 0; }
void OFI_ofi_fmtovplt(void) {}
// The access interface's traces write nothing; a test may watch them.
void (*IUE_trace_seam)(const char* label, const char* text, int32_t value) = nullptr;
void IUE_p(const char* string) {
  if (IUE_trace_seam) IUE_trace_seam(string, nullptr, 0);
}
void IUE_lp(const char* string, int32_t ldata) {
  if (IUE_trace_seam) IUE_trace_seam(string, nullptr, ldata);
}
void IUE_cp(const char* string, const char* carray, int32_t len) {
  if (IUE_trace_seam) IUE_trace_seam(string, carray, len);
}
// Error reports go the same way: label "IUE_error", the value array as
// text, the message number.
void IUE_error(int32_t errnum, const int32_t* errary) {
  if (IUE_trace_seam) IUE_trace_seam("IUE_error", reinterpret_cast<const char*>(errary), errnum);
}
int16_t IUE_change_title(int32_t) { return 0; }
int16_t IUE_data_save(int32_t, int32_t) { return 0; }
int16_t VG_msgsetx(int32_t, int32_t, const int32_t*) { return 0; }
int16_t VG_budspe(int32_t, int32_t, const int32_t*) { return 1; }
int32_t IUE_serch_mno_iuemtbl(int32_t, int32_t) { return 1; }

// ---- with an effect -----------------------------------------------------------------

int16_t VG_curmdl(int32_t, int32_t* modno) {
  if (modno != nullptr) *modno = 1;
  return 0;
}

void C_fkdm2_makdms(int32_t, int32_t*, ELMPTR*, int32_t* iret) {
  if (iret != nullptr) *iret = 1;
}
