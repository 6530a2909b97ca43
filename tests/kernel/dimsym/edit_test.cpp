// The dimension edits on a real model: the arrow of an ISO/ANSI radius
// moving with its text.
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "merpl.h"
#include "meqry.h"
#include "mltmi.h"
#include "nls_code.h"
#include "ssrmode.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

int32_t open_model() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 0;
  return m;
}

void setup(int32_t standard) {
  UNITS.upi = 25.4;
  C_utdim_dminit(11, 0);
  C_utdim_stdimtyp(standard);
  DMDTA.funits = 1, DMDTA.idcp = 0, DMDTA.witend = 1, DMDTA.gapcod = 0, DMDTA.toofar = 2.0, DMDTA.flptol = 0.0;
  DMDTA.txtht = DMDEF.txtht = 3.5;
  DMDTA.rbflg = 0;
  VGPF2.dnwid = 3.0, VGPF2.dnhsp = 4.0, VGPF2.dnvsp = 5.0, VGPF2.dimext = 0.5;
  DMCM2.mode = 0;
  SSRMODE.RCSSR[3] = 0;
}

ELMPTR make(int32_t kind, std::vector<double> arr) {
  arr.resize(kDimArrayLength, 0.0);
  ELMPTR g{};
  int32_t iret = -1;
  C_fkdm2_makdim(1, 0, kind, arr.data(), &g, &iret);
  EXPECT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  return g;
}

void text_point(ELMPTR t, double* p) {
  int32_t tt[8] = {}, prm[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  static char chars[1024];
  C_cptxt_brktxt(1, t, tt, jgeo, prm, &n, chars, &iret);
  p[0] = jgeo[0], p[1] = jgeo[1];
}

}  // namespace

// The arrow of a 3016 radius (centre (10, 10), radius 10) follows its text
// about the circle: on the side facing the knee, or on the far side when
// the witness passed through the circle; the witness points at the centre.
TEST(DimArrow, ArrowTravelsAlongTheCircleWithTheText) {
  ASSERT_NE(open_model(), 0);
  struct Case {
    double p1x, p1y;  // the arrow point: (16, 18) near side, (4, 2) through the circle
    int32_t side;     // +1 the arrow faces the knee, -1 the far side
  } cases[] = {{16, 18, 1}, {4, 2, -1}};
  for (const Case& c : cases) {
    setup(1);
    const ELMPTR g = make(25, {30, 25, 10, c.p1x, c.p1y, 0.6, 0.8});
    // The circle in the set data (a witness through it is made by hand).
    const double circle[3] = {10, 10, 10};
    ASSERT_EQ(dimset::replace(g, 2, 3, circle), 0);
    const double to[2] = {-20, 30};
    ASSERT_EQ(C_fkdm1_chgasarw(g, to), 0) << c.p1x;
    C_fkdm2_dmprim(g);
    const DMSPC_ROLES& r = DMSPC.u3.s3;
    double t[2];
    text_point(r.txtptr, t);
    EXPECT_NEAR(t[0], -20, 1e-9);
    EXPECT_NEAR(t[1], 30, 1e-9);
    double a[2], b[2], v1[2], v2[2];
    int32_t iret = 0;
    C_mgqry_endpts(r.wit1, a, b, v1, v2, &iret);
    EXPECT_NEAR(std::hypot(a[0] - 10, a[1] - 10), 10, 1e-9) << c.p1x;  // on the circle
    const double dir[2] = {b[0] - a[0], b[1] - a[1]}, out[2] = {a[0] - 10, a[1] - 10};
    EXPECT_NEAR(dir[0] * out[1] - dir[1] * out[0], 0, 1e-6) << c.p1x;  // aimed at the centre
    EXPECT_EQ((dir[0] * out[0] + dir[1] * out[1]) > 0 ? 1 : -1, c.side) << c.p1x;
    EXPECT_NEAR(b[1], 30, 1e-9);  // the knee at the text's height, toward the circle
    EXPECT_GT(b[0], -20);
    EXPECT_EQ(C_mgqry_getsgt(g), 25);
  }
  // A text point that is not a number: a code, nothing changed.
  setup(1);
  const ELMPTR g = make(25, {30, 25, 10, 16, 18, 0.6, 0.8});
  double before[5], after[5];
  C_mgqry_retrve(DMSPC.u3.s3.wit1, 5, 0, before);
  const double nan[2] = {std::nan(""), 0};
  EXPECT_NE(C_fkdm1_chgasarw(g, nan), 0);
  C_mgqry_retrve(DMSPC.u3.s3.wit1, 5, 0, after);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(before[i], after[i]);
}
