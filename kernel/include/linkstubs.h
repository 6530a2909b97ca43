// Entry points of the display, printing and user-interface layers that the
// kernel's code calls but that have no task in an import library. Each one
// takes whatever arguments its callers pass, does nothing and returns 0.
#pragma once
#include "vgk_types.h"

#define VGK_LINK_STUBS(X)                                                                    \
  /* drawing-surface output */                                                               \
  X(OFI_ofi_DrawCircle) X(OFI_ofi_DrawDashCircle) X(OFI_ofi_DrawSBCSText)                    \
  X(OFI_ofi_DrawDBCSText) X(OFI_ofi_DrawLine) X(OFI_ofi_DrawDashLine) X(OFI_ofi_DrawFill)    \
  X(OFI_ofi_DrawTTF)                                                                         \
  /* display */                                                                              \
  X(UI_uidsp_DrawDSCircularArc) X(UI_uidsp_SetAdaptiveRGBValue) X(UI_uidsp_DrawDSSegments)   \
  X(UI_uidsp_SetColor) X(UI_uidsp_DrawDSPolymarker) X(UI_uidsp_GetRGBValue)                  \
  /* printing */                                                                             \
  X(PRTM_draw_lines) X(PRTM_draw_polypolygon) X(PRTM_set_rgb)                                \
  /* rendering */                                                                            \
  X(SSR_ssr5_DrawIPMFill) X(SSR_ssr7_DrawTrueTypeFont) X(SSR_ssr7_DrawTrueTypeFont_rect)     \
  X(SSR_lsr_DrawIPMLine) X(dwipmfil) X(dwipmln)                                              \
  /* text and attributes */                                                                  \
  X(DLM_debug_printf) X(DLM_tin1_cpyattr) X(DLM_tin1_check_ttf)                              \
  /* colour */                                                                               \
  X(CLM_mltcl_SetOverlayColorMode)                                                           \
  /* interactive start-up and commands */                                                    \
  X(C_cinit) X(C_cinit2) X(C_cinit21) X(C_cinit3) X(C_uexit_uexitfl)                         \
  X(C_fkty1_chk_sty2def) X(C_fkac1_clear_iuemtbl)                                            \
  /* parts library */                                                                        \
  X(C_parts_stlnkpsp) X(C_parts_initsysr) X(C_parts_stpartcl)

#define VGK_DECLARE_LINK_STUB(name) VGK_API int32_t name(...);
VGK_LINK_STUBS(VGK_DECLARE_LINK_STUB)
#undef VGK_DECLARE_LINK_STUB
