// Display dash patterns of the line styles at the current window scale, in
// DispStyl of the register. In a file of its own: it alone needs the
// renderer's style data, so the register's settings link without it.
#include <algorithm>

#include "ssrmode.h"
#include "ssrparm.h"

int32_t SSR_sinit_StyleParameter(void) {
  const _DT_DRAWWIN& dw = SSRPARM.DW;
  // Which styles start with a dash, a gap and a dot (their pattern is
  // centred on the dot).
  const bool by_id = SSRMODE.RCSSR[20] == 0 && !(SSRMODE.VisualMode == 0 && SSRMODE.Rcssr21 == 1);
  for (int32_t k = 0; k <= 24; ++k) {
    int32_t num = 0;
    double dash[16] = {};
    (void)SSR_misc_GetStyleData(uint32_t(k), &num, dash);
    num = std::clamp(num, int32_t(0), int32_t(16));
    _DT_STYLE& st = SSRMODE.DispStyl[k];
    st.Num = num;
    std::fill(st.Seg, st.Seg + 16, 0.0);
    for (int32_t i = 0; i < num; ++i) {
      if (k <= 20 || SSRPARM.SystemMode == 2) {
        st.Seg[i] = dash[i] * dw.Units1MM;
        if (k <= 20 && dw.UnitsPixel > 0.0 && st.Seg[i] * dw.UnitsPixel < 3.0) st.Seg[i] = 3.0 / dw.UnitsPixel;
      } else {
        st.Seg[i] = dw.UnitsPixel > 0.0 ? dash[i] / dw.UnitsPixel : dash[i];
      }
    }
    const int32_t id = k <= 17 ? SSRMODE.DispStyl2[k].JIS_ID : 0;
    const bool dotted = (k <= 17 && by_id) ? (id >= 1009 && id <= 1013) : (k >= 9 && k <= 13);
    st.Adjust = dotted ? st.Seg[0] + st.Seg[1] + st.Seg[2] / 2.0 : st.Seg[0] / 2.0;
  }
  return 0;
}

