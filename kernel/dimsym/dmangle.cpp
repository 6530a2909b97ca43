// Readable text angles of dimension texts and the user's labels.
//
// Reads DMDTA.flabel and DMDTA.slabel. Angles are in tenths of a degree,
// counter-clockwise from the x axis.
#include "dimension.h"
#include "numfunc.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kDegPerRad = 57.29577951308232;
}

void C_fkdm2_txtangx(double atext, double btext, int32_t* iang, int32_t* mmm) {
  double theta = C_func1_atanx(atext, -btext) * kDegPerRad;
  if (theta < 0.0) theta += 360.0;
  theta += theta >= 0.0 ? 0.05 : -0.05;  // to the nearest tenth
  const double t = std::trunc(theta * 10.0);
  *iang = std::isfinite(t) ? int32_t(t) : 0;
  *mmm = (*iang > 900 && *iang <= 2700) ? 0 : 4;
}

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
  if (*nchars > 0) std::memcpy(string, label, 16);
}
