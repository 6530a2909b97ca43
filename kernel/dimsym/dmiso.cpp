// The ISO/ANSI arrangement of a dimension's text in a gap of its dimension
// line: classification of how the text box lies on a witness (by its
// parameters, on a line, on an arc) and on a tail line.
//
// A witness array is ten doubles: the first piece's data (a line block or an
// arc's five values) and the second piece's. Reads UNITS; no global writes.
#include "dimension.h"
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStub = 0.001;  // length of a piece kept as a stub

struct Sorted {
  double s[4];
};

Sorted sorted(double t1, double t2, double in1, double in2) {
  Sorted v{{t1, t2, in1, in2}};
  std::sort(v.s, v.s + 4);
  return v;
}

bool between(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

int32_t C_fkdm2_answitx(double* wit, double in1, double in2, int32_t subtyp) {
  const double T1 = wit[3], T2 = wit[4];
  std::copy(wit, wit + 5, wit + 5);
  const Sorted q = sorted(T1, T2, in1, in2);
  const double* s = q.s;
  const double lo = std::min(in1, in2), hi = std::max(in1, in2);
  if (between(in1, T1, T2) && between(in2, T1, T2)) {  // the text inside the line
    wit[4] = s[1];
    wit[8] = s[2];
    return 0;
  }
  if (lo <= T1 && T2 <= hi) {  // the line inside the text
    wit[4] = T1 + kStub;
    wit[8] = T2 - kStub;
    return 1;
  }
  if (hi < T1 || lo > T2) {  // the text beyond one end
    if (subtyp == 27) {
      if (in1 <= T1) wit[3] = s[1], wit[4] = T1;
      else wit[3] = T1, wit[4] = s[2];
    } else if (in1 <= T1) {
      wit[8] = s[1], wit[9] = T1;
    } else {
      wit[8] = T2, wit[9] = s[2];
    }
    return 2;
  }
  // One end covered.
  if (subtyp == 27) {
    if (s[0] == T1) wit[3] = T1, wit[4] = s[1];
    else wit[3] = s[2], wit[4] = T2;
    return 3;
  }
  if (T1 == s[1]) {
    wit[4] = T1 + kStub;
    wit[8] = s[2];
    return 5;
  }
  if (T2 == s[2]) {
    if (subtyp == 5) return 3;
    wit[4] = s[1];
    wit[8] = T2 - kStub;
    wit[9] = T2;
    return 5;
  }
  return 3;
}

int32_t C_fkdm2_answitl(double* wit, const double* in1, const double* in2, int32_t subtyp) {
  const double a = wit[0], b = wit[1];
  return C_fkdm2_answitx(wit, in1[0] * b - in1[1] * a, in2[0] * b - in2[1] * a, subtyp);
}

int32_t C_fkdm2_answitc(double* wit, const double* in1, const double* in2, int32_t subtyp) {
  const double mid = (wit[3] + wit[4]) / 2.0;
  auto near = [](double v, double to) {
    if (!std::isfinite(v) || !std::isfinite(to)) return v;
    while (v - to > kPi) v -= 2 * kPi;
    while (to - v > kPi) v += 2 * kPi;
    return v;
  };
  const double a1 = near(std::atan2(in1[1] - wit[1], in1[0] - wit[0]), mid);
  const double a2 = near(std::atan2(in2[1] - wit[1], in2[0] - wit[0]), a1);
  return C_fkdm2_answitx(wit, a1, a2, subtyp);
}

void C_fkdm2_anstail(double* wit, double in1, double in2) {
  const double T1 = wit[3], T2 = wit[4];
  const Sorted q = sorted(T1, T2, in1, in2);
  const double* s = q.s;
  const double lo = std::min(in1, in2), hi = std::max(in1, in2);
  if (between(in1, T1, T2) && between(in2, T1, T2)) {
    wit[4] = s[1];
  } else if (lo <= T1 && T2 <= hi) {
    wit[4] = T1 + kStub;
  } else if (hi < T1 || lo > T2) {
    if (in1 <= T1) {  // remade from its point at T1 to its point at s1
      auto at = [&](double t, double* p) {
        p[0] = wit[2] * wit[0] + t * wit[1];
        p[1] = wit[2] * wit[1] - t * wit[0];
      };
      double p1[2], p2[2], blk[5];
      at(T1, p1);
      at(s[1], p2);
      int32_t iret = 0;
      C_geom_ptlpt(p1, p2, blk, &iret);
      if (iret == 0) std::copy(blk, blk + 5, wit);
    } else {
      wit[4] = s[2];
    }
  } else {
    wit[4] = s[0] == T1 ? s[1] : T1 + kStub;
  }
}
