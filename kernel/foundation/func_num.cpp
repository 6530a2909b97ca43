// Angle and numeric routines: vector angles, the trigonometric equation,
// angle unit conversions, arc angle normalisation, rounding and powers,
// copies of doubles, element-pointer swap and single-bit updates.
//
// Reads and writes no global block.
//
// Invariants:
//  1. Every loop is bounded: arc normalisation works on fmod results, which
//     lie within one turn, so its loops end after a few steps; NaN ends
//     them at once.
//  2. C_func1_nint never converts an out-of-range double to int32_t.
#include "numfunc.h"
#include "geom_tol.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace geom;

namespace {

// Shared body of C_func1_atanx and C_func1_atanxd.
double func1_atan_with(double y, double x, double quarter) {
  if (std::fabs(x) >= kAtanZero) {
    const double t = std::atan(y / x);
    if (x >= 0.0) return t;
    return y > 0.0 ? t + kPi : t - kPi;
  }
  if (std::fabs(y) < kAtanZero) return 0.0;
  return y > 0.0 ? quarter : -quarter;
}

// Angle conversion factors as the system spells them.
constexpr double kRadToTurn = 0.15915494309189535;  // 1 / (2 pi)
constexpr double kDegToTurn = 0.002777777777777778; // 1 / 360
constexpr double kSecToDeg = 0.0002777777777777778; // 1 / 3600

// Arc normalisation: radians (option 1) or degrees (option 2).
struct AngleUnit {
  double full, half, tol;
};
constexpr AngleUnit kRadians{kTwoPi, kPi, 0.00002};
constexpr AngleUnit kDegrees{360.0, 180.0, 0.001};

}  // namespace

double C_func1_atanx(double y, double x) { return func1_atan_with(y, x, kHalfPiShort); }

double C_func1_atanxd(double y, double x) { return func1_atan_with(y, x, kHalfPiExact); }

int32_t C_func1_guatan(const double* dxy1, const double* dxy2, double* dt) {
  const double dx = dxy1[0] - dxy2[0];
  const double dy = dxy1[1] - dxy2[1];
  if (std::fabs(dx) < kCentreHit && std::fabs(dy) < kCentreHit) return 1;
  *dt = std::atan2(dy, dx);
  return 0;
}

void C_tool1_trifnc(int32_t iopt, double x, double y, double z, double* theta, int32_t* nroot) {
  const double e = x * x + y * y;
  if (!(e > 0.0)) {
    *nroot = -1;
    return;
  }
  const double phi = C_func1_atanx(x, y);
  double s = z / std::sqrt(e);
  if (std::fabs(s) > 1.00000001) {
    *nroot = 0;
    if (iopt == 2) {
      theta[0] = s >= 1.0 ? std::fmod(kHalfPiShort - phi, kTwoPi)
                          : std::fmod(-phi - kHalfPiShort, kTwoPi);
    }
    return;
  }
  if (s > 1.0) s = 1.0;
  if (s < -1.0) s = -1.0;
  const double alpha = std::asin(s);
  theta[0] = std::fmod(alpha - phi, kTwoPi);
  theta[1] = std::fmod(kPi - alpha - phi, kTwoPi);
  *nroot = theta[0] != theta[1] ? 2 : 1;
}

int32_t C_func1_nint(double x) {
  if (std::isnan(x)) return 0;
  const double r = x >= 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

void C_func1_angcvt(int32_t iopt, double* angrad, double* angdeg, int32_t* iang) {
  const bool normalise = iopt <= 10;
  const int32_t op = normalise ? iopt : iopt - 10;
  switch (op) {
    case 1:
    case 4:
      if (normalise && (*angrad < -kTwoPi || *angrad > kTwoPi)) *angrad = std::fmod(*angrad, kTwoPi);
      *angdeg = *angrad * kRadToTurn * 360.0;
      break;
    case 2:
    case 5:
      if (normalise && (*angdeg < -360.0 || *angdeg > 360.0)) *angdeg = std::fmod(*angdeg, 360.0);
      *angrad = *angdeg * kDegToTurn * kTwoPi;
      break;
    case 3: {
      const double deg = iang[0], min = iang[1], sec = iang[2];
      const double total_min = deg < 0.0 ? deg * 60.0 - min : deg * 60.0 + min;
      const double total_sec = total_min < 0.0 ? total_min * 60.0 - sec : total_min * 60.0 + sec;
      *angdeg = total_sec * kSecToDeg;
      *angrad = *angdeg * kDegToTurn * kTwoPi;
      return;
    }
    default:
      return;
  }
  // Degrees, minutes and seconds of |angdeg|, with the carries.
  const double a = std::fabs(*angdeg);
  const double whole = std::trunc(a);
  const double min_f = (a - whole) * 60.0;
  const double min_w = std::trunc(min_f);
  const double sec_f = (min_f - min_w) * 60.0;
  int32_t d = C_func1_nint(whole);
  int32_t m = C_func1_nint(min_w);
  int32_t s = C_func1_nint(sec_f);
  if (s == 60) {
    s = 0;
    ++m;
  }
  if (m == 60) {
    m = 0;
    ++d;
  }
  if (*angdeg < 0.0) {
    if (d > 0) d = -d;
    else if (m > 0) m = -m;
    else if (s > 0) s = -s;
  }
  iang[0] = d;
  iang[1] = m;
  iang[2] = s;
  if (op == 4) *angdeg = std::fabs(sec_f);
  if (op == 5) *angrad = std::fabs(sec_f);
}

void C_func1_angfix(int32_t option, double angin1, double angin2, double* angot1, double* angot2) {
  AngleUnit u;
  if (option == 1) u = kRadians;
  else if (option == 2) u = kDegrees;
  else return;
  double s = std::fmod(angin1, u.full);
  double e = std::fmod(angin2, u.full);
  // fmod keeps both within one turn, so each pass moves e by one turn
  // towards the window and the loop ends after a few passes.
  for (int32_t pass = 0; pass < 8; ++pass) {
    while (s < -u.half) s += u.full;
    while (s >= u.half) s -= u.full;
    const double delta = e - s;
    if (std::fabs(delta) < u.tol) {
      e = s + u.full;
      break;
    }
    if (delta < 0.0) {
      e += u.full;
      continue;
    }
    if (delta > u.full) {
      e -= u.full;
      continue;
    }
    break;
  }
  *angot1 = s;
  *angot2 = e;
}

double npow(double x, int32_t n) {
  if (x == 0.0) return 0.0;
  if (n == 0) return 1.0;
  const int64_t m = n < 0 ? -static_cast<int64_t>(n) : n;
  if (m <= 10) {
    double r = x;
    for (int64_t i = 1; i < m; ++i) r *= x;
    return n < 0 ? 1.0 / r : r;
  }
  if (x >= 0.0) return std::pow(x, static_cast<double>(n));
  const double r = std::pow(-x, static_cast<double>(n));
  return (m % 2 == 1) ? -r : r;
}

double sign(double x, double y) {
  const double ax = std::fabs(x);
  return y >= 0.0 ? ax : -ax;
}

// ------------------------------------------------------- copies and bits

int32_t C_tool1_dpsto(const double* array1, double* array2, int32_t size) {
  if (size > 0) std::memmove(array2, array1, static_cast<size_t>(size) * sizeof(double));
  return size;
}

void C_tool1_dpswap(double* array1, double* array2, int32_t size) {
  for (int32_t i = 0; i < size; ++i) {
    const double t = array1[i];
    array1[i] = array2[i];
    array2[i] = t;
  }
}

void C_tool1_ptrswp(ELMPTR* ptr1, ELMPTR* ptr2) {
  const ELMPTR t = *ptr1;
  *ptr1 = *ptr2;
  *ptr2 = t;
}

int32_t C_func2_zsetb(int32_t* a, int32_t b, int32_t c, int32_t d) {
  const int32_t top = d == 0 ? 7 : d == 1 ? 15 : 31;
  if (b < 0 || b > top) return 0;  // no such bit: nothing changes
  const uint32_t mask = 1u << static_cast<uint32_t>(top - b);
  const uint32_t old = static_cast<uint32_t>(*a);
  const int32_t old_bit = (old & mask) != 0 ? 1 : 0;
  uint32_t now;
  if (c == 0) now = old & ~mask;
  else if (c > 0) now = old | mask;
  else now = old ^ mask;
  if (now == old) return old_bit;
  *a = static_cast<int32_t>(now);
  return *a;
}
