// Least forms of the drawing-surface settings of the foundation
// (docs/PENDING.md): the register SSRMODE with its load values (all 0), the
// style-2 and dash pattern queries and marks the dash data of the text code
// uses, the text-input mode, and the small blocks the note renderer reads
// (decimal alignment, compatibility words, plotter settings, form-overlay
// and output-file state). Delete each when its owner defines it.
#include <algorithm>

#include "ssrmode.h"

[[gnu::weak]] SSRMODE_BLOCK SSRMODE = {};
[[gnu::weak]] DECPSP_BLOCK DECPSP = {.ratio = 1.0, .flag_spacing = 0, .flag_decpl = 0};
[[gnu::weak]] R14REG_BLOCK R14REG = {};
[[gnu::weak]] VGHC_BLOCK VGHC = {};
[[gnu::weak]] FMTOVPLT_BLOCK FMTOVPLT = {};
[[gnu::weak]] MDFIL_BLOCK MDFIL = {};

[[gnu::weak]] void SSR_qcnt_Style2Space(double* Info, int32_t* num, int32_t LS) {
  if (LS < 0 || LS > 17) return;
  std::copy(SSRMODE.DispStyl2[LS].Seg, SSRMODE.DispStyl2[LS].Seg + 16, Info);
  *num = SSRMODE.DispStyl2[LS].Num;
}
[[gnu::weak]] void SSR_qcnt_DashSpace(int32_t* v) { std::copy(SSRMODE.DashLN, SSRMODE.DashLN + 2, v); }
[[gnu::weak]] void SSR_qcnt_DotSpace(int32_t* v) { std::copy(SSRMODE.DotLN, SSRMODE.DotLN + 4, v); }
[[gnu::weak]] void SSR_qcnt_DoubleDotSpace(int32_t* v) { std::copy(SSRMODE.DoubleDotLN, SSRMODE.DoubleDotLN + 6, v); }
[[gnu::weak]] void SSR_scnt_Style2Type(int32_t LS, int32_t Type) {
  if (LS >= 0 && LS <= 17 && Type >= 0 && Type <= 3) SSRMODE.DispStyl2[LS].Type = Type;
}
[[gnu::weak]] void SSR_scnt_Style2ID(int32_t LS, int32_t id) {
  const bool valid = id == 0 || (id >= 2 && id <= 16) || (id >= 1000 && id <= 1017) || id == 9999;
  if (LS >= 0 && LS <= 17 && valid) SSRMODE.DispStyl2[LS].JIS_ID = id;
}
[[gnu::weak]] int32_t SSR_qcnt_IgnoreControlCode(void) { return SSRMODE.IgnoreCtlCode; }
[[gnu::weak]] int32_t SSR_qcnt_ShowCRLF(void) { return SSRMODE.ShowCRLF; }
[[gnu::weak]] void SSR_scnt_Display1Pixel(int32_t on) { SSRMODE.Display1Pixel = on ? 1 : 0; }
// The display dash patterns are not kept: nothing reads them on the import road.
[[gnu::weak]] void SSR_sinit_StyleParameter(void) {}
// No text-input mode in this system: mode 0.
[[gnu::weak]] int32_t DLM_tin_getmode(void) { return 0; }
