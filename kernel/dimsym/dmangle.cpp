// Readable text angles of dimension texts and the user's labels.
//
// Reads DMDTA.flabel and DMDTA.slabel, the primitive table and UNITS.toler;
// moves texts through the composite-text modifier. Angles are in tenths of
// a degree, counter-clockwise from the x axis.
#include "cptxt.h"
#include "dimension.h"
#include "elmtypes.h"
#include "nls_code.h"
#include "numfunc.h"
#include "ssrparm.h"
#include "units.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kDegPerRad = 57.29577951308232;
}

void C_fkdm2_txtangx(double atext, double btext, int32_t* iang, int32_t* mmm) {
  double theta = C_func1_atanx(atext, -btext) * kDegPerRad;
  if (theta < 0.0) theta += 360.0;
  // Adding half a tenth before cutting off rounds to the nearest tenth: 45.07 becomes 45.12 and
  // gives 451, 45.03 gives 450. An angle of 359.97 gives 3600, not 0, so callers must accept both.
  theta += theta >= 0.0 ? 0.05 : -0.05;  // to the nearest tenth
  const double t = std::trunc(theta * 10.0);
  *iang = std::isfinite(t) ? int32_t(t) : 0;
  *mmm = (*iang > 900 && *iang <= 2700) ? 0 : 4;
}

// Turns an angle that would read upside down by half a turn: 1350 becomes 3150 and 1800 becomes 0,
// while 900 stays. The code in mmm still belongs to the angle before the turn.
int32_t C_fkdm2_txtang(double atext, double btext, int32_t* iang, int32_t* mmm) {
  C_fkdm2_txtangx(atext, btext, iang, mmm);
  int32_t& g = *iang;
  if (g > 900 && g < 1800) g += 1800;
  else if (g >= 1800 && g <= 2700) g -= 1800;
  return g;
}

void C_fkdm2_usrtxt(int32_t iopt, char* string, int32_t* nchars) {
  const char* label = iopt == 2 ? DMDTA.slabel : DMDTA.flabel;
  *nchars = C_utdim_lstdmc(label);
  // Copies the whole 16-byte label whatever its length, so the string needs room for 16 bytes;
  // with an empty label it is left untouched.
  if (*nchars > 0) std::memcpy(string, label, 16);
}

// ---- position codes and placement of a stored dimension's text --------------------

namespace {

constexpr double kTenthsPerRad = 1800.0 / 3.14159265358979323846;

// The text's position (two doubles at data word 3).
void text_point(ELMPTR txt, double* p) {
  // The doubles start at an odd word, so they are fetched as four 32-bit words and put together by
  // a byte copy.
  double d[2] = {};
  int32_t w[4] = {};
  C_mgqry_retrve_l(txt, 4, 3, w);
  std::memcpy(d, w, sizeof d);
  p[0] = d[0];
  p[1] = d[1];
}

void ends_of(ELMPTR e, double* a, double* b) {
  double v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(e, a, b, v1, v2, &iret);
}

// Rewrites a text's position codes and moves it (composite-text modifier).
void place_text(ELMPTR txt, const double* target, int32_t hpos, int32_t vpos, bool move_first) {
  int32_t type[8] = {}, prm[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  static char chars[1024];
  C_cptxt_brktxt(2, txt, type, jgeo, prm, &n, chars, &iret);
  // A text that cannot be broken into its parts stays as it is, and the callers are not told.
  if (iret != 0) return;
  prm[10] = hpos;
  prm[11] = vpos;
  double at[2] = {target[0], target[1]};
  if (move_first) C_cptxt_modtxt(1, txt, type, at, prm, &n, chars, &iret);
  C_cptxt_modtxt(2, txt, type, at, prm, &n, chars, &iret);
  if (!move_first) C_cptxt_modtxt(1, txt, type, at, prm, &n, chars, &iret);
}

}  // namespace

// Works on the roles in DMSPC, which must already be those of dimptr. Kinds with a reference point
// compare the text with that point; the others derive the code from the text's angle.
void C_fkdm2_qryhzpos(ELMPTR dimptr, int32_t* hpos, int32_t* vpos) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t k = C_mgqry_getsgt(dimptr), f = C_utdim_gt5dimgt(dimptr);
  double t[2] = {};
  text_point(r.txtptr, t);
  *vpos = f == ELM_DIM_GROUP_3019 ? 5 : 0;
  double dir[2] = {};
  // The witness of these kinds is an arc whose data begin with its centre, so the direction from
  // centre to text stands in for the line normal used by the other kinds.
  if (k == 7 || k == 8 || k == 41) {
    double c[2] = {};
    C_mgqry_retrve(r.wit1, 2, 0, c);
    dir[0] = t[0] - c[0];
    dir[1] = t[1] - c[1];
  } else {
    C_mgqry_retrve(k == 19 || k == 20 ? r.ltlptr : r.wit1, 2, 0, dir);
  }
  // Kinds whose text sits beside a reference point.
  ELMPTR ref{dimptr.mno, 0};
  bool beside = true, second = false;
  if (k == 11 || k == 31 || k == 42 || k == 43) ref = r.wit1;
  else if (k == 46 || k == 47) ref = r.wit1, second = true;
  else if (k == 9 || k == 10 || k == 21 || k == 22) ref = r.exptr1;
  else if (k >= 33 && k <= 36) ref = r.ltlptr;
  else beside = false;
  if (beside) {
    double a[2] = {}, b[2] = {};
    if (ref.hp != 0) ends_of(ref, a, b);
    const double* p = second ? b : a;
    *hpos = 2;
    // Level with the point, the side decides: 4 to its left, 0 to its right. Above the point the
    // initial vertical code stays; below it becomes 4 or 6.
    if (std::fabs(t[1] - p[1]) <= UNITS.toler) {
      *vpos = 2;
      *hpos = t[0] <= p[0] ? 4 : 0;
    } else if (t[1] <= p[1]) {
      *vpos = f == ELM_DIM_GROUP_3019 ? 6 : 4;
    }
    return;
  }
  int32_t g = 0, mmm = 0;
  C_fkdm2_txtangx(dir[0], dir[1], &g, &mmm);
  while (g < 0) g += 3600;
  while (g > 3600) g -= 3600;
  // Horizontal angles give 2; vertical ones and those in the first and third quadrants give 4; the
  // rest give 0. So 450 gives 4 and 1350 gives 0.
  if (g == 0 || g == 1800 || g == 3600) *hpos = 2;
  else if (g == 900 || g == 2700 || (g > 0 && g < 900) || (g > 1800 && g < 2700)) *hpos = 4;
  else *hpos = 0;
}

int32_t C_fkdm2_rddpos(int32_t, ELMPTR witptr, ELMPTR exptr1, ELMPTR txtptr) {
  double a[2], b[2], wa[2], wb[2];
  C_fkdm1_dmendp(exptr1, a, b);
  const int32_t end1 = C_mgqry_gethend1(exptr1);
  const double* target = end1 == 0 ? a : b;
  C_fkdm1_dmendp(witptr, wa, wb);
  const double ang = std::atan2(wb[1] - wa[1], wb[0] - wa[0]) * kTenthsPerRad;
  int32_t g = std::isfinite(ang) ? int32_t(std::trunc(ang)) : 0;
  // With negative angles shifted, values above 1800 mean a witness running downward, for which the
  // horizontal code is mirrored: -450 becomes 3150 and turns 4 into 0.
  if (g < 0) g += 3600;
  int32_t hpos = end1 != 0 ? 4 : 0;
  if (g < 0 || g > 1800) hpos = 4 - hpos;
  place_text(txtptr, target, hpos, 2, false);
  return 0;
}

int32_t C_fkdm2_dt2pos(int32_t five_type, ELMPTR witptr, ELMPTR txtptr) {
  double a[2], b[2], n[2] = {};
  C_fkdm1_dmendp(witptr, a, b);
  C_mgqry_retrve(witptr, 2, 0, n);
  // The line's direction is its normal turned clockwise by a right angle: normal (0, 1) gives
  // angle 0, and so hpos 4.
  const double theta = std::atan2(-n[0], n[1]);
  const double gt = theta * kTenthsPerRad;
  const int32_t g = std::isfinite(gt) ? int32_t(std::trunc(gt)) : 0;
  const int32_t hpos = (g >= -898 && g <= 900) ? 4 : 0;
  const int32_t vpos = five_type == ELM_DIMENSION ? 0 : 5;
  double w = 0.0;  // the text's character width (data words 7-8)
  int32_t words[2] = {};
  C_mgqry_retrve_l(txtptr, 2, 7, words);
  std::memcpy(&w, words, sizeof w);
  // One character width from the witness's second end, against the direction theta; with theta 0
  // the text point lies w to the left of b.
  const double target[2] = {b[0] + w * std::cos(theta + 3.14159265358979323846),
                            b[1] + w * std::sin(theta + 3.14159265358979323846)};
  place_text(txtptr, target, hpos, vpos, true);
  return 0;
}

// Gives half the measured length, which the builders add as it stands. The arrays start at zero,
// so a query that fills in nothing gives 0.
void C_fkdm2_dmtlen(ELMPTR txtptr, double* dlen) {
  double rect[4] = {}, info[4] = {};
  (void)SSR_ssr_GetNoteInfo(txtptr, rect, info);
  *dlen = info[0] / 2.0;
}
