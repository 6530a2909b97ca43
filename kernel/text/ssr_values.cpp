// The drawing-surface register SSRMODE: a query and a checked setter for
// every setting, batch start and end, and the text-input mode.
//
// Writes SSRMODE, DLMTINDT and, at batch start, a few fields of SSRPARM.
// Invariant: a setter whose check fails leaves its field as it was.
#include <algorithm>
#include <cstring>

#include "nls_ninit.h"
#include "nls_strk.h"
#include "ssrmode.h"
#include "ssrparm.h"

namespace {

// -4 means no batch is open and 0 means one is; SSR_sinit_BatchInitialize and SSR_sinit_BatchExit
// test it, so the two must alternate.
int16_t InitFlag = -4;  // 0 while batch work is initialised

// Folds any non-zero value, negatives included, to 1, so the switch setters store just 0 or 1.
constexpr int32_t as_switch(int32_t v) { return v != 0 ? 1 : 0; }

// check 0 takes any value, 1 takes zero and above, any other number takes values above zero. A NaN
// passes with check 0 alone, since its comparisons are false.
bool double_ok(double v, int check) { return check == 0 || (check == 1 ? v >= 0.0 : v > 0.0); }

// One value outside 1 to 999 rejects the whole set, so a spacing pattern is not stored in part.
bool spacing_ok(std::initializer_list<int32_t> values) {
  return std::all_of(values.begin(), values.end(), [](int32_t v) { return v >= 1 && v <= 999; });
}

// Guards each access to DispStyl2; the setters ignore an index outside 0 to 17.
bool style2_index(int32_t LS) { return LS >= 0 && LS <= 17; }

bool colour_ok(int32_t c) { return c >= 0 && c <= 120; }

}  // namespace

// ---- the setting families -----------------------------------------------------------------

#define SSR_DEFINE_SWITCH(name, field)                                      \
  void SSR_scnt_##name(int32_t value) { SSRMODE.field = as_switch(value); } \
  int32_t SSR_qcnt_##name(void) { return SSRMODE.field; }
// Each list macro applies the given macro to its (name, field, ...) rows, so one row yields a
// setter and its query. The families differ in how they treat a bad value: switches fold it to 0
// or 1, ranged integers and doubles ignore it, and defaulted integers store the row's replacement
// value instead.
SSR_SWITCHES(SSR_DEFINE_SWITCH)
#undef SSR_DEFINE_SWITCH

#define SSR_DEFINE_RETURNING_SWITCH(name, field) \
  int32_t SSR_scnt_##name(int32_t value) { return SSRMODE.field = as_switch(value); } \
  int32_t SSR_qcnt_##name(void) { return SSRMODE.field; }
SSR_SWITCHES_RETURNING(SSR_DEFINE_RETURNING_SWITCH)
#undef SSR_DEFINE_RETURNING_SWITCH

#define SSR_DEFINE_ANY_INT(name, field)                           \
  void SSR_scnt_##name(int32_t value) { SSRMODE.field = value; } \
  int32_t SSR_qcnt_##name(void) { return SSRMODE.field; }
SSR_ANY_INTS(SSR_DEFINE_ANY_INT)
#undef SSR_DEFINE_ANY_INT

#define SSR_DEFINE_RANGED_INT(name, field, lo, hi)                                  \
  void SSR_scnt_##name(int32_t value) {                                             \
    if (value >= (lo) && value <= (hi)) SSRMODE.field = value;                      \
  }                                                                                 \
  int32_t SSR_qcnt_##name(void) { return SSRMODE.field; }
SSR_RANGED_INTS(SSR_DEFINE_RANGED_INT)
#undef SSR_DEFINE_RANGED_INT

#define SSR_DEFINE_DEFAULTED_INT(name, field, lo, hi, other)                          \
  void SSR_scnt_##name(int32_t value) {                                               \
    SSRMODE.field = (value >= (lo) && value <= (hi)) ? value : (other);               \
  }                                                                                   \
  int32_t SSR_qcnt_##name(void) { return SSRMODE.field; }
SSR_DEFAULTED_INTS(SSR_DEFINE_DEFAULTED_INT)
#undef SSR_DEFINE_DEFAULTED_INT

#define SSR_DEFINE_DOUBLE(name, field, check)                          \
  void SSR_scnt_##name(double value) {                                 \
    if (double_ok(value, check)) SSRMODE.field = value;                \
  }                                                                    \
  double SSR_qcnt_##name(void) { return SSRMODE.field; }
SSR_DOUBLES(SSR_DEFINE_DOUBLE)
#undef SSR_DEFINE_DOUBLE

// ---- settings of their own form -----------------------------------------------------------

void SSR_scnt_NoteSize(const double* size) { std::copy(size, size + 4, SSRMODE.NoteSize); }
// size needs room for four doubles; the result is always 0.
int32_t SSR_qcnt_NoteSize(double* size) {
  std::copy(SSRMODE.NoteSize, SSRMODE.NoteSize + 4, size);
  return 0;
}

// Both values are checked before either is written, so (5, -1) leaves the old pair whole.
void SSR_scnt_GridGap(int32_t a, int32_t b) {
  if (a >= 0 && b >= 0) SSRMODE.GridGap[0] = a, SSRMODE.GridGap[1] = b;
}
void SSR_qcnt_GridGap(int32_t* v) { std::copy(SSRMODE.GridGap, SSRMODE.GridGap + 2, v); }
void SSR_scnt_GridBright(int32_t a, int32_t b) {
  if (a >= 0 && b >= 0) SSRMODE.GridBright[0] = a, SSRMODE.GridBright[1] = b;
}
void SSR_qcnt_GridBright(int32_t* v) { std::copy(SSRMODE.GridBright, SSRMODE.GridBright + 2, v); }

void SSR_scnt_Rcssr(int32_t index, int32_t flag) {
  if (index >= 0 && index < SSR_RCSSR_COUNT) SSRMODE.RCSSR[index] = as_switch(flag);
}
// A stored flag is set to 0 or 1, so -3 marks a bad index unmistakably.
int32_t SSR_qcnt_Rcssr(int32_t index) {
  return index >= 0 && index < SSR_RCSSR_COUNT ? SSRMODE.RCSSR[index] : -3;
}

// Three values fill a four-part cycle in which the gap b follows both the a part and the c part:
// (8, 2, 1) is stored as 8, 2, 1, 2.
void SSR_scnt_DotSpace(int32_t a, int32_t b, int32_t c) {
  if (!spacing_ok({a, b, c})) return;
  const int32_t v[4] = {a, b, c, b};
  std::copy(v, v + 4, SSRMODE.DotLN);
}
// Returns the expanded cycle, so v needs room for four values although the setter takes three.
void SSR_qcnt_DotSpace(int32_t* v) { std::copy(SSRMODE.DotLN, SSRMODE.DotLN + 4, v); }
void SSR_scnt_DashSpace(int32_t a, int32_t b) {
  if (spacing_ok({a, b})) SSRMODE.DashLN[0] = a, SSRMODE.DashLN[1] = b;
}
void SSR_qcnt_DashSpace(int32_t* v) { std::copy(SSRMODE.DashLN, SSRMODE.DashLN + 2, v); }
// The four values are mirrored into a six-part cycle: (10, 2, 1, 3) is stored as 10, 2, 1, 3, 1,
// 2. The query hands back all six.
void SSR_scnt_DoubleDotSpace(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (!spacing_ok({a, b, c, d})) return;
  const int32_t v[6] = {a, b, c, d, c, b};
  std::copy(v, v + 6, SSRMODE.DoubleDotLN);
}
void SSR_qcnt_DoubleDotSpace(int32_t* v) { std::copy(SSRMODE.DoubleDotLN, SSRMODE.DoubleDotLN + 6, v); }

// Five doubles are copied whatever count says, so data must hold five; count is merely kept for
// the query to return.
void SSR_scnt_SetBoxLineData(int32_t count, const double* data) {
  SSRMODE.DataGt = count;
  std::copy(data, data + 5, SSRMODE.BoxLnData);
}
int32_t SSR_qcnt_GetBoxLineData(double* data) {
  std::copy(SSRMODE.BoxLnData, SSRMODE.BoxLnData + 5, data);
  return SSRMODE.DataGt;
}

// Everything is checked before the first write, so a bad index, count or value keeps the old
// pattern.
void SSR_scnt_Style2Space(const double* values, int32_t count, int32_t LS) {
  if (!style2_index(LS) || count < 1 || count > 16) return;
  if (!std::all_of(values, values + count, [](double v) { return v > 0.0; })) return;
  _DT_STYLE2_DT& s = SSRMODE.DispStyl2[LS];
  // Clears all 16 places first, or the tail of a longer earlier pattern would show through the
  // query. With {3, 1} the result is 3, 1, then fourteen zeros, and Num is 2.
  std::fill(s.Seg, s.Seg + 16, 0.0);
  std::copy(values, values + count, s.Seg);
  s.Num = count;
}
// A bad index leaves Info and num untouched, so the caller should preset them. Info needs room for
// 16 doubles, however many are in use.
void SSR_qcnt_Style2Space(double* Info, int32_t* num, int32_t LS) {
  if (!style2_index(LS)) return;
  std::copy(SSRMODE.DispStyl2[LS].Seg, SSRMODE.DispStyl2[LS].Seg + 16, Info);
  *num = SSRMODE.DispStyl2[LS].Num;
}
void SSR_scnt_Style2Type(int32_t LS, int32_t Type) {
  if (style2_index(LS) && Type >= 0 && Type <= 3) SSRMODE.DispStyl2[LS].Type = Type;
}
// 0 is also a valid type, so the result does not reveal a bad index.
int32_t SSR_qcnt_Style2Type(int32_t LS) { return style2_index(LS) ? SSRMODE.DispStyl2[LS].Type : 0; }
void SSR_scnt_Style2ID(int32_t LS, int32_t id) {
  // The accepted ids have gaps: 1, 17 and 999, for example, are refused and the old id stays.
  const bool valid = id == 0 || (id >= 2 && id <= 16) || (id >= 1000 && id <= 1017) || id == 9999;
  if (style2_index(LS) && valid) SSRMODE.DispStyl2[LS].JIS_ID = id;
}
int32_t SSR_qcnt_Style2ID(int32_t LS) { return style2_index(LS) ? SSRMODE.DispStyl2[LS].JIS_ID : 0; }
// Zero is allowed here, unlike in the segment lengths of SSR_scnt_Style2Space.
void SSR_scnt_Style2D0(int32_t LS, double x) {
  if (style2_index(LS) && x >= 0.0) SSRMODE.DispStyl2[LS].D0 = x;
}
double SSR_qcnt_Style2D0(int32_t LS) { return style2_index(LS) ? SSRMODE.DispStyl2[LS].D0 : 0.0; }
void SSR_scnt_Style2Lends(int32_t LS, double x) {
  if (style2_index(LS) && x >= 0.0) SSRMODE.DispStyl2[LS].Lends = x;
}
double SSR_qcnt_Style2Lends(int32_t LS) { return style2_index(LS) ? SSRMODE.DispStyl2[LS].Lends : 0.0; }

// ---- colours ----------------------------------------------------------------------------

void SSR_scol_PointColor(int32_t value) { SSRMODE.PointColor = colour_ok(value) ? value : 0; }
int32_t SSR_qcol_PointColor(void) { return SSRMODE.PointColor; }
void SSR_scol_GridColor(int32_t value) { SSRMODE.GridColor = colour_ok(value) ? value : 0; }
int32_t SSR_qcol_GridColor(void) { return SSRMODE.GridColor; }
// All three colours are stored or none. A bad one is reported with -3, whereas the point and grid
// colour setters replace a bad value by 0.
int32_t SSR_scol_LineWeight(int32_t light, int32_t medium, int32_t heavy) {
  if (!colour_ok(light) || !colour_ok(medium) || !colour_ok(heavy)) return -3;
  SSRMODE.LWColor[0] = light, SSRMODE.LWColor[1] = medium, SSRMODE.LWColor[2] = heavy;
  return 0;
}
void SSR_qcol_LineWeight(int32_t* light, int32_t* medium, int32_t* heavy) {
  *light = SSRMODE.LWColor[0], *medium = SSRMODE.LWColor[1], *heavy = SSRMODE.LWColor[2];
}

// ---- batch work ------------------------------------------------------------

int32_t SSR_sinit_BatchInitialize(void) {
  // A second start is refused before anything is written, so settings made since the first one
  // survive.
  if (InitFlag != -4) return -6;
  const _DT_FONT* font = NLS_strk_GetFontPointer();
  // Copies the flag of the font slot that is current now; a slot chosen later does not update it.
  SSRPARM.FontType = font ? font->InitialFlag : 0;
  InitFlag = 0;
  SSRPARM.BoxMode = SSRPARM.GeometricTextIM = SSRPARM.DimlexFlag = SSRPARM.LineXNoteBoxMode = 0;
  // From here on fixed start values overwrite whatever the setters stored in these fields, so a
  // caller's own settings must follow the batch start. Fields not named here keep their values.
  SSRMODE.PickSize = 5;
  SSRMODE.ShowWidth = SSRMODE.ShowPoint = SSRMODE.ShowGrid = SSRMODE.ShowPattern = 1;
  SSRMODE.ShowCRLF = 0;
  std::fill(SSRMODE.LWColor, SSRMODE.LWColor + 3, 0);
  SSRMODE.HatchSpace = 2.0;
  SSRMODE.PreviewDataCreateMode = SSRMODE.IPMPlotMode = SSRMODE.DatumFillHatchDispOnly = 0;
  SSRMODE.ContourRepaintMode = SSRMODE.CheckNoShowBitMode = 0;
  return 0;
}

// Only closes the batch: SSRMODE and SSRPARM stay as they are until the next start resets its
// fields.
int32_t SSR_sinit_BatchExit(void) {
  if (InitFlag == -4) return -4;
  InitFlag = -4;
  return 0;
}

// ---- text input ------------------------------------------------------

int32_t DLM_tin_getmode(void) { return DLMTINDT.mode == 4 ? 3 : DLMTINDT.mode; }
// Tells mode 4 from mode 3, which DLM_tin_getmode reports alike as 3.
int32_t DLM_tin_getmode_actual(void) { return DLMTINDT.mode; }
