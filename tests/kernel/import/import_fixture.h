// Shared set-up of the import front-end tests: a private VG_HOME (the list
// release deletes work files on drive C) and an empty model with its view,
// colour element and colour map.
#pragma once
#include "../elements/store_fixture.h"
#include "qdimport.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

class ImportModel : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VG_TEST_TMP");
    std::string tmpl = std::string(base ? base : "/tmp") + "/qdimport.XXXXXX";
    std::system(("mkdir -p '" + std::string(base ? base : "/tmp") + "'").c_str());
    home_ = tmpl;
    ASSERT_NE(mkdtemp(home_.data()), nullptr);
    setenv("VG_HOME", home_.c_str(), 1);
    model_ = open_empty_model();
    ASSERT_NE(model_, 0);
    UNITS.upi = 25.4;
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
