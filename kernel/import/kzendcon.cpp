// End conditions as plain geometry for converter programs: the arrowheads,
// dots and slashes at the ends of a line or arc become lists of line and
// circle blocks, and the element is reported hidden where its expansion
// stands in for it (dimension lines lengthened past their arrows).
//
// Module state: the two lists being filled, handed over (and forgotten) by
// KZ_EndCondition_GetExpandData. Reads the current model's units per inch.
// Invariants:
//   1. The lists are allocated with malloc and grow geometrically; what is
//      handed over belongs to the caller, who frees it with free.
//   2. An addition that fails (no line through two equal points, no memory)
//      keeps what was added before.
#include "kzendcon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "elmstore.h"
#include "elmtypes.h"
#include "geometry.h"
#include "meqry.h"

namespace {

constexpr double kPi = 3.141592653589793, kTwoPi = 6.283185307179586;

double* save_LineData = nullptr;
int32_t save_LineDataNum = 0, line_capacity = 0;
double* save_CirData = nullptr;
int32_t save_CirDataNum = 0, circle_capacity = 0;

// Drawing units per millimetre of the current model.
double unit() {
  double upi = 25.4;
  C_meqry_getupi(&upi);
  return upi / 25.4;
}

// Appends one block of five doubles, growing the list geometrically.
bool append(double*& list, int32_t& num, int32_t& capacity, const double* block) {
  if (num == capacity) {
    const int32_t grown = capacity == 0 ? 8 : capacity * 2;
    auto* more = static_cast<double*>(std::realloc(list, size_t(grown) * 5 * sizeof(double)));
    if (more == nullptr) return false;
    list = more, capacity = grown;
  }
  std::memcpy(list + 5 * num, block, 5 * sizeof(double));
  ++num;
  return true;
}

// The class of an end-condition code: 1, 2, 3, 15, or 0 for no mark.
int32_t fold(int32_t code) {
  switch (code) {
    case 1: case 7: case 9: case 11: case 17: case 31: case 9999: return 1;
    case 2: case 10: case 12: case 18: case 32: return 2;
    case 3: case 14: return 3;
    case 13: case 15: return 15;
    default: return 0;
  }
}

bool marked(int32_t cls) { return cls == 1 || cls == 2 || cls == 3 || cls == 15; }

void point_at(const double* L, double t, double* p) { p[0] = L[2] * L[0] + t * L[1], p[1] = L[2] * L[1] - t * L[0]; }

// An arc's angles brought into one turn: a span beyond 2 pi loses whole
// turns, and the start lies within one turn below the end.
void one_turn(double& a1, double& a2) {
  constexpr double tol = 0.0001;
  while (a2 - a1 > kTwoPi + tol) a2 -= kTwoPi;
  while (a2 - a1 < -tol) a1 -= kTwoPi;
}

}  // namespace

int32_t KZ_EndCondition_Expand_AddLineData(const double* startXY, const double* endXY) {
  double block[5];
  int32_t iret = 1;
  C_geom_ptlpt(startXY, endXY, block, &iret);
  if (iret != 0) return 0;
  return append(save_LineData, save_LineDataNum, line_capacity, block) ? 1 : 0;
}

int32_t KZ_EndCondition_Expand_AddCircleData(const double* xy, double rad, double start, double end) {
  const double block[5] = {xy[0], xy[1], rad, start, end};
  return append(save_CirData, save_CirDataNum, circle_capacity, block) ? 1 : 0;
}

void KZ_EndCondition_Expand_GetEndData(int32_t endc, double* data) {
  static const double kTable[4][4] = {
      {3, 1, 3, -1}, {-3, -1, -3, 1}, {1.27, 0, 1.27, 0}, {2.236, 2.236, -2.236, -2.236}};
  const int row = endc == 1 ? 0 : endc == 2 ? 1 : endc == 3 ? 2 : endc == 15 ? 3 : -1;
  const double u = unit();
  for (int k = 0; k < 4; ++k) data[k] = row < 0 ? 0.0 : kTable[row][k] * u;
}

void KZ_EndCondition_Expand_GetEndLength(int32_t end, double* length) {
  const double u = unit();
  if (fold(end) == 2) *length = 6.35 * u;
  else if (end == 5) *length = -2.54 * u;
  else if (end == 6 || end == 13 || end == 14) *length = 2.54 * u;
  else *length = 0.0;
}

void KZ_EndCondition_Expand_MakeEachElement(int32_t endc, const double* pt, const double* vec, const double* data) {
  double d[4];
  KZ_EndCondition_Expand_GetEndData(endc, d);
  if (d[0] == 0.0 && d[1] == 0.0) return;
  if (d[1] == 0.0) {  // a dot
    (void)KZ_EndCondition_Expand_AddCircleData(pt, d[0], 0.0, kTwoPi);
    return;
  }
  double vx = vec[0], vy = vec[1];
  const double r = data[0], alpha = data[1];
  if (r != 0.0 && (endc == 1 || endc == 2)) {  // barbs follow the curve
    const double s = r < 0 ? -1.0 : 1.0;
    const double theta = std::min(d[0] / (2 * r * s), kPi / 6);
    const double L = std::hypot(vx, vy), beta = theta * s + alpha;
    vx = -std::sin(beta) * L * s, vy = std::cos(beta) * L * s;
  }
  const double w1[2] = {pt[0] + d[0] * vx - d[1] * vy, pt[1] + d[0] * vy + d[1] * vx};
  const double w2[2] = {pt[0] + d[2] * vx - d[3] * vy, pt[1] + d[2] * vy + d[3] * vx};
  (void)KZ_EndCondition_Expand_AddLineData(pt, w1);
  (void)KZ_EndCondition_Expand_AddLineData(pt, w2);
}

void KZ_EndCondition_Expand_Line(ELMPTR lineptr, int32_t EndCon1, int32_t EndCon2) {
  double L[5];
  if (C_mgqry_getdleng(lineptr) < 10 || C_mgqry_retrve(lineptr, 5, 0, L) != 0) return;
  const double u = unit();
  if (L[3] - 0.5 > L[4]) L[4] = L[3] + 10 * u;
  const int32_t cls[2] = {EndCon1, EndCon2};
  const double none[2] = {0.0, 0.0};
  for (int e = 0; e < 2; ++e) {
    if (!marked(cls[e])) continue;
    const double t = e == 0 ? L[3] : L[4];
    double pt[2];
    point_at(L, t, pt);
    const double dir[2] = {e == 0 ? L[1] : -L[1], e == 0 ? -L[0] : L[0]};
    KZ_EndCondition_Expand_MakeEachElement(cls[e], pt, dir, none);
    if (cls[e] == 2) {
      double len = 0, q[2];
      KZ_EndCondition_Expand_GetEndLength(cls[e], &len);
      point_at(L, e == 0 ? t - len : t + len, q);
      (void)KZ_EndCondition_Expand_AddLineData(pt, q);
    }
  }
}

void KZ_EndCondition_Expand_Circle(ELMPTR cirptr, int32_t EndCon1, int32_t EndCon2) {
  double C[5];
  if (C_mgqry_getdleng(cirptr) < 10 || C_mgqry_retrve(cirptr, 5, 0, C) != 0) return;
  const double R = C[2] == 0.0 ? 1.5 * unit() : C[2];
  const int32_t cls[2] = {EndCon1, EndCon2};
  for (int e = 0; e < 2; ++e) {
    if (!marked(cls[e])) continue;
    const double a = e == 0 ? C[3] : C[4];
    const double pt[2] = {C[0] + R * std::cos(a), C[1] + R * std::sin(a)};
    const double dir[2] = {e == 0 ? -std::sin(a) : std::sin(a), e == 0 ? std::cos(a) : -std::cos(a)};
    const double data[2] = {e == 0 ? R : -R, a};
    KZ_EndCondition_Expand_MakeEachElement(cls[e], pt, dir, data);
    if (cls[e] == 2) {
      double len = 0;
      KZ_EndCondition_Expand_GetEndLength(cls[e], &len);
      double a1 = e == 0 ? a - len / R : a, a2 = e == 0 ? a : a + len / R;
      one_turn(a1, a2);
      (void)KZ_EndCondition_Expand_AddCircleData(C, R, a1, a2);
    }
  }
}

int32_t KZ_EndCondition_Expand(ELMPTR ptr) {
  const int32_t c1 = fold(C_mgqry_gethend1(ptr)), c2 = fold(C_mgqry_gethend2(ptr));
  if (!marked(c1) && !marked(c2)) return 1;
  if (C_mgqry_getgt(ptr) == ELM_LINE) KZ_EndCondition_Expand_Line(ptr, c1, c2);
  else KZ_EndCondition_Expand_Circle(ptr, c1, c2);
  return 1;
}

int32_t KZ_EndCondition_GetExpandData(ELMPTR ptr, int32_t* HiddenLine, int32_t* LineNum, double** LineData,
                                      int32_t* CirNum, double** CirData) {
  *HiddenLine = 0, *LineNum = 0, *CirNum = 0;
  *LineData = nullptr, *CirData = nullptr;
  const int32_t gt = C_mgqry_getgt(ptr);
  if (gt != ELM_LINE && gt != ELM_ARC) return 0;
  (void)KZ_EndCondition_Expand(ptr);
  if (save_LineDataNum > 0) *LineNum = save_LineDataNum, *LineData = save_LineData;
  else std::free(save_LineData);
  if (save_CirDataNum > 0) *CirNum = save_CirDataNum, *CirData = save_CirData;
  else std::free(save_CirData);
  save_LineData = save_CirData = nullptr;
  save_LineDataNum = save_CirDataNum = line_capacity = circle_capacity = 0;
  // A dimension line lengthened past its arrows stands in for the element.
  const int32_t sgt = C_mgqry_getsgt(ptr);
  const int32_t e1 = C_mgqry_gethend1(ptr), e2 = C_mgqry_gethend2(ptr);
  if ((sgt == 1 || sgt == 6) && (fold(e1) == 2 || fold(e2) == 2)) {
    ELMPTR parent = ptr;
    int32_t cmptyp[2] = {0, 0};
    C_meqry_cmpchk(ptr, &parent, cmptyp);
    const int32_t ps = cmptyp[1];
    if ((cmptyp[0] == ELM_DIMENSION_3016 || cmptyp[0] == ELM_DIM_GROUP_3020) &&
        ((ps >= 1 && ps <= 4) || ps == 7 || (ps >= 28 && ps <= 30)))
      *HiddenLine = 1;
  }
  return 1;
}
