// The arc-angle normalisation: the one form that the element fix-up, the
// element transform and the contour record transform share, so their arcs
// agree bit for bit. No state, no model access (linkable on its own).
#include "merpl.h"
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kArcSpanSlack = 0.0001;  // radians beyond a full turn kept on an arc
}  // namespace

int32_t C_merpl_fixcirc(double, double* a1, double* a2) {
  if (*a1 < -kPi) {
    const double k = std::trunc((*a1 - kPi) * (-1.0 / kTwoPi));
    *a1 += kTwoPi * k;
    *a2 += kTwoPi * k;
  } else if (*a2 > kTwoPi) {
    const double k = std::trunc(*a1 / kTwoPi);
    *a1 -= kTwoPi * k;
    *a2 -= kTwoPi * k;
  }
  if (*a2 - *a1 > kTwoPi + kArcSpanSlack) *a2 -= kTwoPi;
  if (*a1 >= *a2) {
    if (*a1 > kPi) *a1 -= kTwoPi;
    else *a2 += kTwoPi;
  } else if (*a1 >= kPi) {
    *a1 -= kTwoPi;
    *a2 -= kTwoPi;
  }
  return 0;
}

