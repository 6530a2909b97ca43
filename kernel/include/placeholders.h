// Services of the full drafting system that this kernel library does not
// carry (display, menus, message windows, embedded-object storage,
// interactive editing, plot output). The kernel code still calls them, so
// each has a routine with the service's name that does nothing and returns
// the value the kernel expects when nothing happened; a few do real work:
// the solid-line forwarding to the text stroke collector, the view-to-paper
// point conversion, the front end's system-file key handlers and two that
// report a fixed model number or status. Defined in kernel/import/.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"

// ---- no effect ---------------------------------------------------------------------
VGK_API int32_t C_disp_bright(int32_t iopt, ELMPTR ptr);            // 0
VGK_API int32_t C_disp_compbr(int32_t show, ELMPTR elmptr);         // 0
VGK_API int32_t C_errut_warning_init(void);                          // 0
VGK_API int32_t C_errut_warning_set(int32_t warning_no);            // 0
VGK_API void DLM_msg_pcmsgi(int32_t number, int32_t value);
VGK_API void DLM_msg_pcmsg(int32_t number);
VGK_API void DLM_mbar_atchange(int32_t item, int32_t, int32_t flag);
VGK_API int32_t DLM_prop_QueryEditDialog(void);                      // 0
VGK_API int32_t DWM_mwh_TitleString(int32_t mno);                   // 0
VGK_API int32_t DWM_mwh_PackDetail(int32_t mno);                    // 0
VGK_API int32_t DWM_mwh_QueryModelInfo(void* info);                 // 0
VGK_API int32_t PK_ole_store_DeleteStorageObject(int32_t mno);      // 0
// The id of a copy of an embedded storage object: none (0) in this system.
VGK_API int32_t PK_ole_store_CopyStorageObject(int32_t FromModel, int32_t FromId, int32_t ToModel);
VGK_API int32_t PK_ole_callback_DeleteModel(int32_t ModelNumber);   // 0
VGK_API int32_t C_cvt_cvtole_get(int32_t mno);                      // 0
VGK_API void C_parts_dsblmbar(void);
VGK_API void C_parts_wdwssr(void);  // redraws the part window
VGK_API int32_t DLM_menu_query(int32_t option);                     // 0
VGK_API void DLM_msg_clrlin(void);  // clears the message line
VGK_API int32_t SSR_mlsr_ModelExpose(void);                         // 0
VGK_API void C_mnbar_setgpbar(void);  // the group menu bar
VGK_API void SSR_ssr_ssr(int32_t operation, int32_t mode, const int32_t* elmptr, int32_t sw);
VGK_API int32_t SSR_ssr_GetSectionArrowInfo(void* info);            // 0
VGK_API int32_t SSR_misc_ClipDeviceArc(const double* centre, double radius, double a1, double a2);  // 0
VGK_API int32_t SSR_misc_ClipDeviceLine(const double* st, const double* ed);                         // 0
VGK_API int32_t SSR_ssr7_DrawCursor(int32_t type, const double* position);                           // 0
VGK_API int32_t SSR_ssr7_DrawDecimalString(const double* position, const char* text, int32_t len);  // 0
VGK_API int32_t SSR_ssr7_DrawModifyText(ELMPTR text);                                                // 0
VGK_API int32_t SSR_ssr7_GetDrawMode(void);                                                          // 0
VGK_API int32_t SSR_ssr3_DrawCircle(const double* centre, double radius);                            // 0
VGK_API int32_t OFI_ofi_SetTextAngle(double angle);                 // 0
VGK_API int32_t OFI_ofi_SetTextSlant(double slant);                 // 0
VGK_API int32_t OFI_ofi_SetTextAttr(int32_t attr);                  // 0
VGK_API int32_t OFI_ofi_SetBound(const double* bound);              // 0
VGK_API int32_t OFI_ofi_SetLineWeight(int32_t weight);              // 0
VGK_API int32_t OFI_ofi_DrawTextBoxLine(const double* st, const double* ed);  // 0
VGK_API void OFI_ofi_fmtovplt(void);
VGK_API void SSR_lsr_SetDrawMode(int32_t mode);
VGK_API int32_t SSR_lsr_SetRGBValue(int32_t number, const int32_t* rgb);      // 0
VGK_API void IUE_error(int32_t errnum, const int32_t* errary);
// Where the access interface's traces go: nowhere, unless a test sets the
// seam (label, text or null, number).
VGK_API void (*IUE_trace_seam)(const char* label, const char* text, int32_t value);
VGK_API void IUE_p(const char* string);
VGK_API void IUE_lp(const char* string, int32_t ldata);
VGK_API void IUE_cp(const char* string, const char* carray, int32_t len);
VGK_API int16_t IUE_change_title(int32_t mno);                      // 0
VGK_API int16_t IUE_data_save(int32_t iopt, int32_t mno);           // 0
VGK_API int16_t VG_msgsetx(int32_t msgno, int32_t number, const int32_t* value);  // 0
VGK_API int16_t VG_budspe(int32_t iopt, int32_t modno, const int32_t* elmptr);    // 1
VGK_API int32_t IUE_serch_mno_iuemtbl(int32_t modno, int32_t mdltype);            // 1

// ---- with an effect -----------------------------------------------------------------
// Passes the line (two points of two doubles) to the text stroke collector; 0.
VGK_API int32_t SSR_ssr3_DrawSolidLine(const double* st, const double* ed);
// *modno = 1; 0.
VGK_API int16_t VG_curmdl(int32_t iopt, int32_t* modno);
// *iret = 1: the dimension could not be made.
VGK_API void C_fkdm2_makdms(int32_t iopt, int32_t* dimarr, ELMPTR* dimptr, int32_t* iret);
// (x, y) in the axis of the current view of model modno becomes drawing
// coordinates, in place.
VGK_API void convert_view_to_paper(int32_t modno, double* x, double* y);
// type 2: the handlers of KZ_ESYSDB_VGFILE; 1: KZ_ESYSDB_VGRAPH; 3:
// KZ_ESYSDB_VGHC; other types nothing. 0.
VGK_API int32_t C_chkset_InitSysFileMain(int32_t type);
// Handlers of KZ_ESYSDB_VGRAPH entries whose convert flag is 1, with code 2
// (Convert) or 3 (ReConvert); 0.
VGK_API int32_t C_chkset_Convert(void);
VGK_API int32_t C_chkset_ReConvert(void);
// Re-reads the main system file for its "COMPRS" key.
VGK_API int32_t C_chkset_ReReadSysFile(void);

// ---- services of other areas the placeholders call -------------------------------------
// Text stroke collector: adds one solid line; 1 (also when collection is
// off), 0 when memory runs out.
VGK_API int32_t KZ_TextSSRData_AddSolidLine(const double* st, const double* ed);
// Access interface: option 2 answers the current view number of model modno
// in *ivudet (1000 stands for view 0); the element count in *numelm with
// numopt 2.
VGK_API int32_t VG_bucds(int32_t iopt, int32_t modno, int32_t numopt, int32_t* ivudet, int32_t* numelm,
                         int32_t caller);
// Access interface: option 2 transforms the point in (two doubles) from the
// axis of view ivunum to drawing coordinates in out.
VGK_API int32_t VG_butr2d(int32_t iopt, int32_t modno, int32_t ivunum, const double* in, double* out,
                          int32_t caller);
