// Area-fill geometry and the pattern table against the real element store:
// placement values, the transform between frames, extents, built-in pattern
// names and numbers, the change of pattern, and the line-family walk over a
// built-in definition block.
#include "../elements/store_fixture.h"
#include "ditsv.h"
#include "elmtypes.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "merpl.h"
#include "mltmi.h"
#include "ssrparm.h"
#include "units.h"
#include "vgparams.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives each test an empty model and fixed units, on which the expected numbers rest: a tolerance
// of 0.001 and 25.4 units per inch. Other global blocks are not reset here, so tests that change
// the style defaults or mirror flags put them back themselves.
struct Fills : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(open_empty_model(), 0);
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
  }
  // A fill of pattern 1 with one boundary: the given members.
  static ELMPTR fill(const std::vector<ELMPTR>& members) {
    ELMPTR f{};
    std::vector<int32_t> dir(members.size(), 0);
    EXPECT_EQ(C_arf_makpat(int32_t(members.size()), 1, members.data(), dir.data(), &f), 0);
    return f;
  }
  // Stores a double as two 32-bit words, so neighbouring values lie two words apart: 7, 9, 11. get
  // uses the same word numbers.
  static void put(ELMPTR f, int32_t word, double v) {
    int32_t w[2];
    std::memcpy(w, &v, sizeof v);
    ASSERT_EQ(C_mgrpl_replce_l(f, 2, word, w), 0);
  }
  static double get(ELMPTR f, int32_t word) {
    C_mltmi_micrnt(f.mno);
    return vgk_d8(vgk_h4(f.hp + HW_DATA1) + 2 + word);
  }
  static ELMPTR circle(double r) { return store(ELM_ARC, doubles({0, 0, r, 0, 2 * kPi})); }
  // A line is held as its normal (0, 1), its distance 0 and its two end parameters 0 and 10: the
  // stretch of the x axis from 0 to 10.
  static ELMPTR xline() { return store(ELM_LINE, doubles({0, 1, 0, 0, 10})); }
};

// pathml has three cases: -1 falls back to MODAL.mdstyl, a positive value wins over it, and 0
// gives style 0 even though the default is 2. Both globals are restored at the end.
TEST_F(Fills, NewFillTakesTheProfileStyleOrTheDefault) {
  MODAL.mdstyl = 2;
  EXPECT_EQ(C_mgqry_gethls(fill({circle(2)})), 2);  // pathml -1: the default style
  VGPF3.pathml = 5;
  EXPECT_EQ(C_mgqry_gethls(fill({circle(2)})), 5);
  VGPF3.pathml = 0;
  EXPECT_EQ(C_mgqry_gethls(fill({circle(2)})), 0);  // the default held off
  EXPECT_EQ(MODAL.mdstyl, 2);
  VGPF3.pathml = -1;
  MODAL.mdstyl = 0;
}

TEST_F(Fills, PlacementValuesDefaultsAndRefusedNumbers) {
  const ELMPTR f = fill({circle(2)});
  double x, y, r, dx, dy, ang, s1, s2;
  int32_t patno = 0, iret = -1;
  const int32_t w0 = int32_t((1u << 16) | 1u);
  ASSERT_EQ(C_mgrpl_replce_l(f, 1, 0, &w0), 0);
  C_arfl_gtpvl1(f, &x, &y, &r, &dx, &dy, &ang, &s1, &s2, &patno, &iret);
  ASSERT_EQ(iret, 0);
  // Nothing has been stored for the offsets yet, so they come from the tolerance: 15 * 0.001 =
  // 0.015, and 0.020 for dy.
  EXPECT_EQ(dx, 15 * UNITS.toler);
  EXPECT_EQ(dy, 20 * UNITS.toler);
  EXPECT_NEAR(r, 2 * std::sqrt(2.0), 1e-12);  // half the diagonal of the extents
  EXPECT_EQ(s1, 1.0);
  put(f, 7, 200000.0);  // beyond the limit: the default again
  // A negative offset within the limit is kept with its sign, so only the size of the value
  // decides whether the default is used.
  put(f, 9, -3.5);
  C_arfl_gtpvl1(f, &x, &y, &r, &dx, &dy, &ang, &s1, &s2, &patno, &iret);
  EXPECT_EQ(dx, 15 * UNITS.toler);
  EXPECT_EQ(dy, -3.5);
  // The low half of the word holds the pattern number, and the high half stays 1. Numbers 0, 18
  // and 99 lie outside the built-in range, which ends at 17, and below the first user number, 100.
  for (int32_t bad : {0, 18, 99}) {
    const int32_t w = int32_t((1u << 16) | uint32_t(bad));
    ASSERT_EQ(C_mgrpl_replce_l(f, 1, 0, &w), 0);
    C_arfl_gtpvl1(f, &x, &y, &r, &dx, &dy, &ang, &s1, &s2, &patno, &iret);
    EXPECT_EQ(iret, 1) << bad;
  }
}

TEST_F(Fills, ExtentsOfAFullCircleAndOfAnotherType) {
  const ELMPTR f = fill({circle(2)});
  // The extents are merged into the values passed in, so they start inverted, with huge minimums
  // and tiny maximums; starting from zeros could hide a wrong result.
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  int32_t iret = -1;
  C_arf_patmnmx(f, &x0, &x1, &y0, &y1, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_NEAR(x0, -2, 1e-12);
  EXPECT_NEAR(x1, 2, 1e-12);
  EXPECT_NEAR(y0, -2, 1e-12);
  EXPECT_NEAR(y1, 2, 1e-12);
  C_arf_patmnmx(xline(), &x0, &x1, &y0, &y1, &iret);
  EXPECT_EQ(iret, 2);
}

TEST_F(Fills, ExtentsInAnAxisFollowTheMirrorFlagOfTheCurrentLevel) {
  // The circle of radius 1 about (1, 2), placed at (10, 20): y 21..23, or
  // 17..19 mirrored. Level n's flag is entry n - 1; the drawing itself
  // (level 0) is never mirrored.
  const ELMPTR f = fill({store(ELM_ARC, doubles({1, 2, 1, 0, 2 * kPi}))});
  const double ax[5] = {10, 20, 1, 0, 1};
  struct Case {
    int32_t level, flag0, flag1;
    double ymin;
  } cases[] = {
      {0, 1, 1, 21}, {1, 1, 0, 17}, {1, 0, 1, 21}, {2, 0, 1, 17}, {2, 1, 0, 21},
  };
  // The flags are global, so they are saved and put back. The loop uses only EXPECT checks, which
  // do not leave the test early, so the restore is reached even when a case fails.
  const DITSV_BLOCK saved = DITSV;
  for (const Case& k : cases) {
    DITSV.ditolv = k.level;
    DITSV.ditomr[0] = k.flag0;
    DITSV.ditomr[1] = k.flag1;
    DITSV.ditomr[2] = 0;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    int32_t iret = -1;
    C_arf_patnmnmx(f, ax, &x0, &x1, &y0, &y1, &iret);
    EXPECT_EQ(iret, 0) << k.level;
    EXPECT_NEAR(x0, 10, 1e-9) << k.level;
    EXPECT_NEAR(x1, 12, 1e-9) << k.level;
    EXPECT_NEAR(y0, k.ymin, 1e-9) << k.level << " " << k.flag0 << k.flag1;
    EXPECT_NEAR(y1, k.ymin + 2, 1e-9) << k.level << " " << k.flag0 << k.flag1;
  }
  DITSV = saved;
}

TEST_F(Fills, BuildingRefusesABoundaryBlockOverItsLengthField) {
  std::vector<ELMPTR> many(5462, xline());  // 1 + 5462 * 12 words > 65535
  std::vector<int32_t> dir(many.size(), 0);
  ELMPTR f{};
  EXPECT_EQ(C_arf_makpat(int32_t(many.size()), 1, many.data(), dir.data(), &f), 1);
  // 1 + 5461 * 12 = 65533 words fit under 65535, while one more member would make 65545. This is
  // therefore the largest boundary of this kind that can be built.
  many.resize(5461);
  EXPECT_EQ(C_arf_makpat(int32_t(many.size()), 1, many.data(), dir.data(), &f), 0);
  EXPECT_EQ(C_arf_makpat(1, 51, many.data(), dir.data(), &f), 1);
  int32_t iret = -1;
  C_arfl_gtnplg(f, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(SRPAT.npolg, 1);
}

TEST_F(Fills, TransformDoublesRadiusAndScalesAndKeepsAFullCircle) {
  const ELMPTR f = fill({xline(), circle(2)});
  const double old_axis[5] = {0, 0, 1, 0, 1}, new_axis[5] = {0, 0, 0, 1, 2};
  const double r0 = get(f, 5);
  int32_t ret = -1;
  C_arfl_telpat(f, old_axis, new_axis, 2.0, kPi / 2, &ret);
  ASSERT_EQ(ret, 0);
  EXPECT_NEAR(get(f, 5), 2 * r0, 1e-12);
  EXPECT_EQ(get(f, 13), 2.0);
  EXPECT_EQ(get(f, 15), 2.0);
  // The line along x from 0 to 10 now runs along y from 0 to 20.
  const int32_t line = 17 + 1 + 1;
  // The absolute value is taken because the normal may point either way along x for the same line.
  EXPECT_NEAR(std::fabs(get(f, line)), 1.0, 1e-12);  // normal along x
  EXPECT_EQ(get(f, line + 2), 0.0);
  EXPECT_NEAR(std::fabs(get(f, line + 8) - get(f, line + 6)), 20.0, 1e-9);
  const int32_t arc = line + 12;
  EXPECT_EQ(get(f, arc + 4), 4.0);
  // The frame turns by a quarter, but a full circle keeps its angles 0 and 2 pi instead of moving
  // to pi/2 and 5 pi/2.
  EXPECT_EQ(get(f, arc + 6), 0.0);
  EXPECT_EQ(get(f, arc + 8), 2 * kPi);
  C_arfl_telpat(xline(), old_axis, new_axis, 2.0, 0.0, &ret);
  EXPECT_EQ(ret, 1);
}

// Names are compared as eight characters padded with blanks. SOLID and NOPATT share number 17, and
// an unknown name gives 0.
TEST_F(Fills, BuiltInNamesAndNextUserNumber) {
  EXPECT_EQ(C_arf_qryuserp("SOLID   "), 17);
  EXPECT_EQ(C_arf_qryuserp("NOPATT  "), 17);
  EXPECT_EQ(C_arf_qryuserp("HATCH   "), 1);
  EXPECT_EQ(C_arf_qryuserp("HATCHX  "), 0);
  EXPECT_EQ(C_arf_getnxpno(), 100);  // no table
  for (int32_t n : {1, 5, 100, 101, 103}) {
    ELMPTR p{};
    const int32_t block[4] = {n, 0, 0, 0};
    ASSERT_EQ(C_arfl_ptstelm(ELM_USER_PATTERN, block, 4, &p), 0);
    int32_t ier = -1;
    C_merpl_stptrn(n, p, &ier);
    ASSERT_EQ(ier, 0);
  }
  // The next number is the first gap from 100 up: 1 and 5 do not count, 100 and 101 are taken, so
  // 102 comes before the used 103.
  EXPECT_EQ(C_arf_getnxpno(), 102);
}

TEST_F(Fills, ChangeToABrickPatternTakesTheViewScale) {
  const ELMPTR f = fill({circle(2)});
  ASSERT_EQ(C_arf_chgpatno(1, 0.0, f), 0);
  // Offset and angle get values other than zero so that the zeros expected below prove that the
  // change of pattern cleared them.
  put(f, 7, 3.0);
  put(f, 11, 30.0);
  double ax[5];
  int32_t vord = 0;
  C_meqry_getax(&vord, ax);
  const int32_t axis = MODEL.curaxp != 0 ? MODEL.curaxp : vgk_payload(MODEL.mcurv, 24);
  ASSERT_NE(axis, 0);
  // Word 8 is the fifth double of the axis, its scale. Doubling it here is what the expected
  // scales of 42 and 20 depend on.
  ASSERT_EQ(vgk_d8_put(vgk_h4(axis + HW_DATA1) + 2 + 8, 2.0), 1);
  ASSERT_EQ(C_arf_chgpatno(5, 0.0, f), 0);
  EXPECT_EQ(C_arf_getpatno(f), 5);
  EXPECT_EQ(get(f, 13), 42.0);
  EXPECT_EQ(get(f, 15), 20.0);
  EXPECT_EQ(get(f, 7), 0.0);
  EXPECT_EQ(get(f, 11), 0.0);
}

TEST_F(Fills, DashedFamilyOfABuiltInBlock) {
  int32_t block[ARF_MAX_BUILTIN_WORDS];
  const int32_t len = C_arf_mkspblk(4, block);
  EXPECT_EQ(C_arf_mkspblk(18, block + 0), 1);
  ASSERT_GT(len, 10);
  ASSERT_EQ(C_arf_mkspblk(4, block), len);
  ELMPTR p{};
  ASSERT_EQ(C_arfl_ptstelm(ELM_USER_PATTERN, block, len, &p), 0);
  int32_t ier = -1;
  C_merpl_stptrn(4, p, &ier);
  ASSERT_EQ(ier, 0);
  char name[8];
  EXPECT_EQ(C_arf_chkpnum(4, name), 0);
  EXPECT_EQ(std::memcmp(name, "DASHES  ", 8), 0);
  int32_t number = 0;
  EXPECT_EQ(C_arf_chknpat("DASHES  ", &number), 0);
  EXPECT_EQ(number, 4);

  SRPAT = SRPAT_BLOCK{};
  SRPAT.pscale = SRPAT.pscal2 = 1.0;
  int32_t lt = 0, iret = 0;
  double base[5], dlt = 0;
  C_meqry_gtlndx(4, &lt, 1, base, &dlt, &iret);
  EXPECT_EQ(iret, 2);  // one family: the last
  EXPECT_EQ(lt, 2);
  // The lengths are inch values times UNITS.upi: 0.125 * 25.4 = 3.175, and likewise 0.12, 0.15 and
  // 0.09 inch for the next three.
  EXPECT_NEAR(SRPAT.offset[0], 3.175, 1e-12);
  EXPECT_NEAR(SRPAT.offset[1], 3.048, 1e-12);
  EXPECT_NEAR(SRPAT.solid[0], 3.81, 1e-12);
  EXPECT_NEAR(SRPAT.solid[1], 2.286, 1e-12);
  EXPECT_NEAR(dlt, -1.905, 1e-12);
  // base starts with the normal of the line, so (base[1], -base[0]) is its direction. The extra
  // 1e-6 is part of the expected angle, since the tolerance is far smaller.
  EXPECT_NEAR(std::atan2(-base[0], base[1]), kPi / 4 + 1e-6, 1e-12);  // the 45 degree parameter
  C_meqry_gtlndx(4, &lt, 2, base, &dlt, &iret);
  EXPECT_EQ(iret, 3);

  // Too dense for the drawing unit: one solid family, upright in the drawing
  // window (turned by the window's rotation), and no further lines.
  for (double angle : {0.3, -0.5}) {
    // The block is cleared in each round because the walk leaves its results in it; a stale sclflg
    // would otherwise pass the check below.
    SRPAT = SRPAT_BLOCK{};
    SRPAT.pscale = SRPAT.pscal2 = 1.0;
    MMDTA.upsize = 100.0;
    SSRPARM.DW.Angle = angle;
    iret = 0;
    C_meqry_gtlndx(4, &lt, 1, base, &dlt, &iret);
    EXPECT_EQ(lt, 1) << angle;
    EXPECT_EQ(SRPAT.sclflg, 1) << angle;
    EXPECT_NEAR(SRPAT.offset[0], 25.0, 1e-12) << angle;
    EXPECT_EQ(dlt, 0.0) << angle;
    // The normal stands at pi/2 less the window angle: for 0.3 it is about (0.296, 0.955).
    EXPECT_NEAR(base[0], std::cos(kPi / 2 - angle), 1e-12) << angle;
    EXPECT_NEAR(base[1], std::sin(kPi / 2 - angle), 1e-12) << angle;
    EXPECT_EQ(base[2], 0.0) << angle;
    C_meqry_gtlndx(4, &lt, 2, base, &dlt, &iret);
    EXPECT_EQ(iret, 3) << angle;
  }
  SSRPARM.DW.Angle = 0.0;
}

}  // namespace
