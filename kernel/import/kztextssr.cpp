// Text stroke data for converter programs (see kztextssr.h): one text
// element rendered by the note renderer with the stroke-line, text-block and
// control-code collectors on.
//
// State: the three lists and the collection switch, private to this file;
// writes SSRPARM, SSRMODE.RCSSR[2] (restored), SRTXT2 and the font slot
// choice (restored to the default) while rendering.
// Invariants:
//   1. The import's segment and polyline lists are never touched.
//   2. A list that cannot grow keeps what it had.
#include <cmath>
#include <cstring>
#include <vector>

#include "cptxt.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "kztextssr.h"
#include "meqry.h"
#include "nls_code.h"
#include "nls_geotl.h"
#include "nls_ninit.h"
#include "nls_strk_slot.h"
#include "ssrdraw.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "subcore.h"
#include "units.h"

namespace {

// A list of records of the kernel allocator, grown by doubling.
template <class T>
struct List {
  T* data = nullptr;
  int32_t n = 0, cap = 0;
  bool push(const T& v) {
    if (n == cap) {
      const int32_t want = cap == 0 ? 64 : 2 * cap;
      if (want > 0x4000000 / int32_t(sizeof(T))) return false;
      auto* d = static_cast<T*>(C_subcore_realloc(data, want * int32_t(sizeof(T))));
      if (!d) return false;
      data = d;
      cap = want;
    }
    data[n++] = v;
    return true;
  }
  void clear() {
    C_subcore_free(data);
    data = nullptr;
    n = cap = 0;
  }
};

List<_linedata> save_LineData;
List<_textblkdata> save_TextBlkData;
List<_ctlcodedata> save_CtlCodeData;
int32_t save_SetTextSSRData = 0;

// Geometric-tolerance conversion scale of the character cells.
double g_conv = 0.0, g_adj = 0.0;

void clear_blocks() {
  for (int32_t i = 0; i < save_TextBlkData.n; ++i) C_subcore_free(save_TextBlkData.data[i].TextData);
  save_TextBlkData.clear();
}

}  // namespace

int32_t KZ_TextSSRData_Collecting(void) { return save_SetTextSSRData; }

int32_t KZ_TextSSRData_AddSolidLine(const double* st, const double* ed) {
  if (!save_SetTextSSRData) return 1;
  return save_LineData.push({{st[0], st[1]}, {ed[0], ed[1]}}) ? 1 : 0;
}

int32_t KZ_TextSSRData_AddCtlCode(int32_t CtlCode, const double* xy) {
  if (!save_SetTextSSRData) return 1;
  return save_CtlCodeData.push({{xy[0], xy[1]}, CtlCode}) ? 1 : 0;
}

int32_t KZ_TextSSRData_AddArc(const double* c) {
  // Chords of about 1 mm on paper, at most 50, as the arc converter makes them.
  const double k = UNITS.upi / 25.4, h = 0.5 * k, r = c[2], span = c[4] - c[3];
  if (!(r > 0.0) || !std::isfinite(span) || span == 0.0) return 0;
  const double q = h / r;
  const double beta = q >= 1.0 ? 1.5707963267948966 : (q >= 0.001 ? std::asin(q) : q);
  const int32_t n = int32_t(std::fmin(std::fmax(std::trunc(std::fabs(span) / beta), 1.0), 50.0));
  double prev[2] = {c[0] + r * std::cos(c[3]), c[1] + r * std::sin(c[3])};
  for (int32_t i = 1; i <= n; ++i) {
    const double a = i == n ? c[4] : c[3] + span * i / n;
    const double p[2] = {c[0] + r * std::cos(a), c[1] + r * std::sin(a)};
    if (KZ_TextSSRData_AddSolidLine(prev, p) == 0) return 1;
    prev[0] = p[0], prev[1] = p[1];
  }
  return 0;
}

// Lays out the tlen characters of txt from pos into character records:
// each gets its cell (in drawing units), control code 0 and its code. The
// cells are full character cells of the given width and height: the
// character and tolerance-symbol scales of the font slot count as 1.0.
// They are not written into the slot, which keeps the scales the settings
// gave it for every later note the renderer strokes.
static void KZ_TextSSRData_DrawString(const double* pos, int32_t tlen, const char* txt, const double* tsize,
                                      const double* tang, _textdata* outTextBlkData) {
  _textdata* recs = outTextBlkData;
  const _DT_FONT* font = NLS_strk_GetFontPointer();
  const bool two = SSRPARM.DE.CodeType == 2;
  const double w = tsize[0], h = tsize[1], pitch = tsize[2];
  const double slant_w = std::tan(tang[1]) * h;
  const double cs = std::fabs(tang[0]) <= UNITS.toler ? 1.0 : std::cos(tang[0]);
  const double sn = std::fabs(tang[0]) <= UNITS.toler ? 0.0 : std::sin(tang[0]);
  const double up = SSRPARM.DW.UnitsPixel;
  double wk[2] = {pos[0], pos[1]};
  for (int32_t i = 0; i < tlen; ++i) {
    const uint8_t first = two ? uint8_t(txt[2 * i]) : 0, second = two ? uint8_t(txt[2 * i + 1]) : uint8_t(txt[i]);
    const char unit[2] = {char(first), char(second)};
    double scl[2] = {1.0, 1.0}, adj[2] = {font->Info.CharAdj[0] * w, font->Info.CharAdj[1] * h};
    const int32_t sym = two ? NLS_geotl_gtolchk(unit) : 0;
    if (sym) {
      if (g_conv == 0.0 || g_adj == 0.0)
        if (NLS_geotl_gtolmods(sym, &g_conv, &g_adj) != 0) g_conv = g_adj = 1.0;
      double cell[2], off[2];
      if (NLS_geotl_gtolscl(sym, cell) == 0 && NLS_geotl_gtoladj(sym, off) == 0) {
        scl[0] = cell[0], scl[1] = cell[1];
        adj[0] = off[0] * g_conv * w + font->Info.GtolAdj[0] * w;
        adj[1] = off[1] * g_conv * h + font->Info.GtolAdj[1] * h;
      }
    }
    // The cell in device orientation (y downwards), then in drawing units.
    const double ax = (adj[0] * cs - adj[1] * sn) * up, ay = (adj[0] * sn + adj[1] * cs) * up;
    double P[4][2];
    P[0][0] = wk[0] + ax, P[0][1] = wk[1] - ay;
    P[1][0] = P[0][0] + scl[0] * w * cs * up, P[1][1] = P[0][1] - scl[1] * w * sn * up;
    const double hx = (slant_w * cs - sn * h) * scl[0] * up, hy = -(slant_w * sn + cs * h) * scl[1] * up;
    P[2][0] = P[1][0] + hx, P[2][1] = P[1][1] + hy;
    P[3][0] = P[0][0] + hx, P[3][1] = P[0][1] + hy;
    _textdata& r = recs[i];
    for (int k = 0; k < 4; ++k) {
      double p[2] = {P[k][0], P[k][1]};
      SSR_misc_ConvertDevPap(p);
      r.rectXY[k][0] = p[0], r.rectXY[k][1] = p[1];
    }
    r.CtlCode = 0;
    r.code = two ? uint16_t(first << 8 | second) : second;
    wk[0] += pitch * cs * up, wk[1] -= pitch * sn * up;
  }
}

int32_t KZ_TextSSRData_AddTextBlk(const double* pos, int32_t tlen, const char* txt, const double* tsize,
                                  const double* tang) {
  if (!save_SetTextSSRData) return 1;
  if (tlen <= 0) return 1;
  auto* recs = static_cast<_textdata*>(C_subcore_malloc(tlen * int32_t(sizeof(_textdata))));
  if (!recs) return 0;
  KZ_TextSSRData_DrawString(pos, tlen, txt, tsize, tang, recs);
  if (!save_TextBlkData.push({tlen, recs})) {
    C_subcore_free(recs);
    return 0;
  }
  return 1;
}

void SSR_TextSSRData_SetCtlCode(void) {
  int32_t i = 0;
  for (int32_t b = 0; b < save_TextBlkData.n && i < save_CtlCodeData.n; ++b) {
    _textblkdata& blk = save_TextBlkData.data[b];
    for (int32_t c = 0; c < blk.TextDataNum && i < save_CtlCodeData.n; ++c) {
      _textdata& t = blk.TextData[c];
      const double cx = (t.rectXY[0][0] + t.rectXY[2][0]) * 0.5, cy = (t.rectXY[0][1] + t.rectXY[2][1]) * 0.5;
      const _ctlcodedata& cc = save_CtlCodeData.data[i];
      if (std::fabs(cx - cc.XY[0]) <= 0.0001 && std::fabs(cy - cc.XY[1]) <= 0.0001) {
        t.CtlCode = cc.CtlCode;
        ++i;
      }
    }
  }
}

// A nested text of a leader compound whose text breaks into its parts is
// drawn without switch 2.
void SSR_ssr1_Arrow2_Rcssr(const int32_t* comptr) {
  if (SSRPARM.DE.NestLevel <= 0 || SSRMODE.RCSSR[2] == 0) return;
  int32_t type[2] = {}, txtdta[14] = {}, nchar = 0, iret = 1;
  double jgeo[16] = {};
  std::vector<char> string(1024);
  C_cptxt_brktxt(0, ELMPTR{comptr[0], comptr[1]}, type, jgeo, txtdta, &nchar, string.data(), &iret);
  if (iret == 0) SSRMODE.RCSSR[2] = 0;
}

namespace {

int32_t collect_segment(const double* st, const double* ed) { return KZ_TextSSRData_AddSolidLine(st, ed) == 1 ? 0 : 1; }

void collect_text_block(const double* pos, int32_t tlen, const char* txt, const double* tsize, const double* tang) {
  (void)KZ_TextSSRData_AddTextBlk(pos, tlen, txt, tsize, tang);
}

// While the collector runs, the renderer's pieces go to its lists.
constexpr SSR_SURFACE kCollector{collect_segment, KZ_TextSSRData_AddArc, collect_text_block};

}  // namespace

int32_t KZ_TextSSRData_SetData(const int32_t* textptr) {
  const ELMPTR e{textptr[0], textptr[1]};
  int32_t hdr[32] = {}, dlen = 0;
  if (C_mgqry_rtrvhd(e, hdr, &dlen) != 0 || hdr[0] != ELM_TEXT) return 0;
  save_LineData.clear();
  save_CtlCodeData.clear();
  save_SetTextSSRData = 1;
  const SSR_SURFACE* drawn_on = SSR_ssr7_SetSurface(&kCollector);

  double upi = 25.4;
  C_meqry_getupi(&upi);
  SSRPARM.Upi = upi;
  SSRPARM.MMPixel = 1.0;
  _DT_DRAWWIN& dw = SSRPARM.DW;
  dw.Size = 1.0, dw.x = dw.y = dw.Angle = 0.0, dw.CosAngle = 1.0, dw.SinAngle = 0.0;
  dw.MMUnits = upi * dw.Size / 25.4;
  dw.Units1MM = upi / 25.4, dw.Units3MM = 3 * dw.Units1MM, dw.Units5MM = 5 * dw.Units1MM;
  dw.UnitsPixel = 25.4 * SSRPARM.MMPixel / (upi * dw.Size);
  dw.WindowRad = HUGE_VAL;
  dw.Mirror = 0;
  dw.WCenter[0] = dw.WCenter[1] = 0;
  dw.Clip[0] = dw.Clip[1] = -1e20, dw.Clip[2] = dw.Clip[3] = 1e20;
  SSRMODE.BoxSize = 1;
  SSRPARM.FontType = 2;
  const int32_t sgt = hdr[1];
  SSRPARM.DE.LineStyle = 19;
  SSRPARM.DE.SubGt = sgt;
  SSRPARM.DE.CodeType = ((sgt >= 10 && sgt <= 29) || sgt >= 40) ? 2 : 1;
  SSRPARM.DE.BoxDisplay = (hdr[9] >> 14) & 1;
  SSRPARM.DE.NoteType = sgt == 3 ? 11 : NLS_code_aspstxdm(sgt);

  const int32_t switch2 = SSRMODE.RCSSR[2];
  if (SSRPARM.DE.ParGt == ELM_DIMENSION) SSRMODE.RCSSR[2] = SSRMODE.RCSSR[1];
  const int32_t psgt = SSRPARM.DE.ParSGt;
  if (SSRPARM.DE.ParGt == ELM_COMPOUND && (psgt == 1 || (psgt >= 6 && psgt <= 8))) {
    const int32_t comptr[2] = {e.mno, SSRPARM.DE.ParPtr[1]};
    SSR_ssr1_Arrow2_Rcssr(comptr);
  }
  SRTXT2.sangle = SRTXT2.sangle_tan = 0.0;
  auto* data = dlen > 0 && dlen <= 0x1000000 ? static_cast<int32_t*>(C_subcore_malloc(4 * dlen)) : nullptr;
  if (data && C_mgqry_retrve_l(e, dlen, 0, data) == 0 && sgt != 4) {
    SSRPARM.BoxMode = 0;
    NLS_strk_setcode(sgt, C_mgqry_gethend1(e));
    if (dlen > 16) (void)NLS_strk_cvtfnt(reinterpret_cast<char*>(data + 16), 4 * dlen - 64);
    (void)SSR_ssr7_DrawNote(data, dlen);
    NLS_strk_setdflt();
  }
  C_subcore_free(data);
  SSRMODE.RCSSR[2] = switch2;
  SSR_ssr7_SetSurface(drawn_on);
  save_SetTextSSRData = 0;
  SSR_TextSSRData_SetCtlCode();
  save_CtlCodeData.clear();
  return 1;
}

int32_t KZ_TextSSRData_ClearData(void) {
  save_LineData.clear();
  save_CtlCodeData.clear();
  clear_blocks();
  save_SetTextSSRData = 0;
  return 1;
}

int32_t KZ_TextSSRData_GetLineNum(void) { return save_LineData.n; }

int32_t KZ_TextSSRData_GetLineData(int32_t num, double* stXY, double* edXY) {
  if (num < 0 || num >= save_LineData.n) return 0;
  const _linedata& l = save_LineData.data[num];
  stXY[0] = l.stXY[0], stXY[1] = l.stXY[1], edXY[0] = l.edXY[0], edXY[1] = l.edXY[1];
  return 1;
}

int32_t KZ_TextSSRData_GetTextBlkNum(void) { return save_TextBlkData.n; }

int32_t KZ_TextSSRData_GetTextNum(int32_t BlkNum) {
  return (BlkNum >= 0 && BlkNum < save_TextBlkData.n) ? save_TextBlkData.data[BlkNum].TextDataNum : 0;
}

int32_t KZ_TextSSRData_GetTextData(int32_t BlkNum, int32_t TextNum, uint16_t* code, int32_t* CtlCode,
                                   double* rectXY) {
  if (BlkNum < 0 || BlkNum >= save_TextBlkData.n) return 0;
  const _textblkdata& b = save_TextBlkData.data[BlkNum];
  if (TextNum < 0 || TextNum >= b.TextDataNum) return 0;
  const _textdata& t = b.TextData[TextNum];
  *code = t.code;
  *CtlCode = t.CtlCode;
  std::memcpy(rectXY, t.rectXY, sizeof t.rectXY);
  return 1;
}
