// Shared set-up of the import front-end tests: a private VG_HOME (the list
// release deletes work files on drive C) and an empty model with its view,
// colour element and colour map. Each test starts from the same state
// whatever ran before it in the process: the record lists and their blocks,
// the drawing information, the overlay colour, the allocation-failure
// switch and every open model are reset before it and after it.
#pragma once
#include "../elements/store_fixture.h"
#include "import/qdconv_int.h"
#include "mltmi.h"
#include "qdimport.h"
#include "subcore.h"
#include "units.h"
#include "vgtest_env.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

class ImportModel : public ::testing::Test {
 protected:
  void SetUp() override {
    start_clean();
    home_ = vgsupport::fresh_home("qdimport.");
    ASSERT_FALSE(home_.empty());
    model_ = open_empty_model();
    ASSERT_NE(model_, 0);
    UNITS.upi = 25.4;
  }
  void TearDown() override {
    start_clean();
    if (!home_.empty()) vgsupport::remove_tree(home_);
  }

  static void start_clean() {
    vgk_subcore_fail_after(0);
    SUBCORE.memory_full = 0;
    QDIMPORT_freeall();
    vgk_qdimport_release_records();
    vgk_qdimport_free_drawinginfo();
    AC_OV.modeltype = QD_MODELTYPE_OWN;
    AC_OV.ov_color = 0;
    for (int32_t m = 1; m <= MD.mdmax; ++m)
      if (vgk_model_valid(m)) (void)C_mltmi_miclos(m);
  }

  // A line in the model's view with the given pen, style and colour.
  ELMPTR line(int32_t pen = 0, int32_t style = 0, int32_t colour = 1) {
    return store(2, doubles({0, 1, 0, 0, 10}), 0, nullptr, style, pen, colour);
  }

  // Appends one segment of element e; the append's result.
  static int32_t emit(ELMPTR e, double x = 1.0) {
    const int32_t p[2] = {e.mno, e.hp};
    const double a[2] = {x, 2.0}, b[2] = {3.0, 4.0};
    return QDIMPORT_set_segment(p, a, b);
  }

  std::string home_;
  int32_t model_ = 0;
};
