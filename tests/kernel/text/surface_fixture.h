// A drawing surface for the renderer tests: the register and parameters
// saved and put back, display mode, a 1000 x 1000 device window and empty
// line and point buffers.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>

#include "ssrlsr.h"
#include "ssrmode.h"
#include "ssrparm.h"

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = SSRMODE;
    saved_parm_ = SSRPARM;
    SSRBUF.line_number = SSRBUF.point_number = 0;
    SSRPARM.SystemMode = 0;
    SSRMODE.IPMPlotMode = 0;
    SSRMODE.Display1Pixel = 0;
    const double clip[4] = {0, 0, 1000, 1000};
    std::copy(clip, clip + 4, SSRPARM.DW.Clip);
  }
  void TearDown() override {
    SSRMODE = saved_mode_;
    SSRPARM = saved_parm_;
    SSRBUF.line_number = SSRBUF.point_number = 0;
  }

 private:
  SSRMODE_BLOCK saved_mode_;
  SSRPARM_BLOCK saved_parm_;
};
