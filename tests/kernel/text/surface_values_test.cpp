// The drawing-surface register: checked setters keep the old value on a
// refused one, the odd-shaped settings, batch start and end, and the dash
// patterns of the line styles at a window scale.
#include <gtest/gtest.h>

#include <cstring>

#include "ssrmode.h"
#include "ssrparm.h"

namespace {

// Exercises the checked setters and getters of the global SSRMODE and SSRPARM blocks, then batch
// start and end, and the dash patterns derived from both blocks. The tests write global state, so
// the fixture copies both blocks before a test and puts them back afterwards. It also ends a batch
// that a test may have left open, ignoring the result because ending with none open answers -4.
class SurfaceValues : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = SSRMODE;
    saved_parm_ = SSRPARM;
  }
  void TearDown() override {
    SSRMODE = saved_mode_;
    SSRPARM = saved_parm_;
    (void)SSR_sinit_BatchExit();
  }
  SSRMODE_BLOCK saved_mode_;
  SSRPARM_BLOCK saved_parm_;
};

TEST_F(SurfaceValues, SettersKeepTheOldValueOnARefusedOne) {
  SSR_scnt_PointSize(3);
  SSR_scnt_PointSize(7);
  EXPECT_EQ(SSR_qcnt_PointSize(), 3);
  SSR_scnt_ShowNote(2);
  SSR_scnt_ShowNote(7);
  // Unlike the point size, this does not fall back to the earlier 2: after the 7 it reads 0.
  EXPECT_EQ(SSR_qcnt_ShowNote(), 0);
  SSR_scnt_CursorType(0);
  EXPECT_EQ(SSR_qcnt_CursorType(), 1);
  SSR_scnt_LineArc(17);
  EXPECT_EQ(SSR_qcnt_LineArc(), SSRMODE.ShowLinearc);
  SSR_scnt_LineArc(16);
  EXPECT_EQ(SSR_qcnt_LineArc(), 16);
  SSR_scnt_ShowPoint(42);
  EXPECT_EQ(SSR_qcnt_ShowPoint(), 1);
  EXPECT_EQ(SSR_scnt_VisualMode(-3), 1);

  SSR_scnt_FillSpace(1.5);
  SSR_scnt_FillSpace(0.0);
  EXPECT_EQ(SSR_qcnt_FillSpace(), 1.5);
  SSR_scnt_HatchSpace(0.0);
  // Zero is a valid hatch spacing, though the fill spacing above refuses it.
  EXPECT_EQ(SSR_qcnt_HatchSpace(), 0.0);
  SSR_scnt_DimDot(-1.0);
  SSR_scnt_DimDot(0.25);
  EXPECT_EQ(SSRMODE.DimDotSize, 0.25);

  SSR_scnt_DotSpace(5, 2, 1);
  SSR_scnt_DotSpace(1000, 2, 1);
  int32_t dot[4];
  SSR_qcnt_DotSpace(dot);
  // Three values go in and four come out: the second is repeated at the end, so 5, 2, 1 reads as
  // 5, 2, 1, 2.
  EXPECT_EQ(std::vector<int32_t>(dot, dot + 4), (std::vector<int32_t>{5, 2, 1, 2}));
  SSR_scnt_DoubleDotSpace(9, 1, 2, 3);
  int32_t dd[6];
  SSR_qcnt_DoubleDotSpace(dd);
  // The four inputs are mirrored around the last one: 9, 1, 2, 3 and then 2, 1.
  EXPECT_EQ(std::vector<int32_t>(dd, dd + 6), (std::vector<int32_t>{9, 1, 2, 3, 2, 1}));

  EXPECT_EQ(SSR_scol_LineWeight(1, 2, 3), 0);
  // One bad weight refuses the whole triple, so the 3 and the 5 are not stored either.
  EXPECT_EQ(SSR_scol_LineWeight(3, 121, 5), -3);
  int32_t l = 0, m = 0, h = 0;
  SSR_qcol_LineWeight(&l, &m, &h);
  EXPECT_EQ(std::vector<int32_t>({l, m, h}), (std::vector<int32_t>{1, 2, 3}));
  SSR_scol_PointColor(121);
  EXPECT_EQ(SSR_qcol_PointColor(), 0);

  SSR_scnt_Rcssr(22, 5);
  EXPECT_EQ(SSR_qcnt_Rcssr(22), 1);
  EXPECT_EQ(SSR_qcnt_Rcssr(23), -3);
  SSR_scnt_Attribute(5);
  EXPECT_EQ(SSR_qcnt_Attribute(), 5);
  SSR_scnt_Attribute(4);
  EXPECT_EQ(SSR_qcnt_Attribute(), 0);

  const double seg[3] = {1, 2, 3};
  SSR_scnt_Style2Space(seg, 3, 4);
  const double bad[2] = {1, 0};
  SSR_scnt_Style2Space(bad, 2, 4);
  double got[16];
  int32_t n = 0;
  SSR_qcnt_Style2Space(got, &n, 4);
  // The zero-length segment refused the whole second pattern, so the count is still 3.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(got[2], 3.0);
  SSR_scnt_Style2ID(4, 1017);
  SSR_scnt_Style2ID(4, 1018);
  EXPECT_EQ(SSR_qcnt_Style2ID(4), 1017);
  EXPECT_EQ(SSR_qcnt_Style2ID(18), 0);
  EXPECT_EQ(SSR_qcnt_Style2D0(-1), 0.0);
}

TEST_F(SurfaceValues, BatchWorkIsBracketedOnce) {
  EXPECT_EQ(SSR_sinit_BatchExit(), -4);
  // Set to 1 first, so that the 0 read below shows that starting a batch resets it.
  SSRMODE.ShowCRLF = 1;
  EXPECT_EQ(SSR_sinit_BatchInitialize(), 0);
  EXPECT_EQ(SSR_sinit_BatchInitialize(), -6);
  EXPECT_EQ(SSRMODE.PickSize, 5);
  EXPECT_EQ(SSRMODE.ShowCRLF, 0);
  EXPECT_EQ(SSRMODE.HatchSpace, 2.0);
  EXPECT_EQ(SSR_sinit_BatchExit(), 0);
  EXPECT_EQ(SSR_sinit_BatchExit(), -4);
}

TEST_F(SurfaceValues, TextInputModeFourReadsAsThree) {
  DLMTINDT.mode = 4;
  EXPECT_EQ(DLM_tin_getmode(), 3);
  EXPECT_EQ(DLM_tin_getmode_actual(), 4);
  // The fixture does not save this block, so the test resets the mode itself.
  DLMTINDT.mode = 0;
}

// With 1 unit per millimetre and 2 pixels per unit, a 1 mm dash of style 3
// is raised to 3 pixels (1.5 units) and a 4 mm gap stays 4; a style starting
// with dash, gap and dot is centred on its dot.
TEST_F(SurfaceValues, DashPatternsAtTheWindowScale) {
  SSRPARM.DW.Units1MM = 1.0;
  SSRPARM.DW.UnitsPixel = 2.0;
  SSRPARM.SystemMode = 0;
  SSRMODE.RCSSR[20] = 0;
  SSRMODE.VisualMode = 1;
  const double three[2] = {1.0, 4.0};
  SSR_scnt_Style2Space(three, 2, 3);
  SSR_scnt_Style2ID(3, 2);
  const double dotted[4] = {6.0, 1.0, 2.0, 1.0};
  SSR_scnt_Style2Space(dotted, 4, 5);
  SSR_scnt_Style2ID(5, 1010);
  EXPECT_EQ(SSR_sinit_StyleParameter(), 0);
  EXPECT_EQ(SSRMODE.DispStyl[3].Num, 2);
  EXPECT_DOUBLE_EQ(SSRMODE.DispStyl[3].Seg[0], 1.5);
  EXPECT_DOUBLE_EQ(SSRMODE.DispStyl[3].Seg[1], 4.0);
  // Half of the raised first dash: 1.5 / 2.
  EXPECT_DOUBLE_EQ(SSRMODE.DispStyl[3].Adjust, 0.75);
  // Dash 6, gap 1 raised to 1.5, then half of the 2-unit dot: 8.5.
  EXPECT_DOUBLE_EQ(SSRMODE.DispStyl[5].Adjust, 6.0 + 1.5 + 1.0);
}

}  // namespace
