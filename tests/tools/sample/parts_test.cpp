// The parts drawing through vghost: plain, nested and linked parts reach
// the host as the segments of their members; the import succeeds with the
// marked and reference parts in it, which are not broken up and so reach
// the host as nothing.
#include "mkdrawing.h"

#include "vgtest_env.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <string>

namespace {
using vgsupport::read_file;
using vgsupport::run_shell;
}  // namespace

TEST(PartsRoad, VghostImportsThePartsDrawing) {
  vgsupport::clear_drive_settings();
  const std::string home = vgsupport::fresh_home("parts");
  ASSERT_FALSE(home.empty());
  ASSERT_EQ(run_shell("mkdir -p '" + home + "/files'"), 0);
  ASSERT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so"), "");
  ASSERT_EQ(run_shell(VG_BIN_DIR + "/vghost register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null"), 0);
  mkdrawing::Options opt;
  opt.parts = true;
  std::string error;
  const std::string file = home + "/files/PARTS.VGD", dump = home + "/dump.txt";
  ASSERT_EQ(mkdrawing::write_drawing(file, opt, &error), 0) << error;
  const int rc =
      run_shell(VG_BIN_DIR + "/vghost import '" + file + "' --dump '" + dump + "' >'" + home + "/out.txt' 2>&1");
  EXPECT_EQ(rc, 0) << read_file(home + "/out.txt");
  const std::string d = read_file(dump);
  for (const char* seg : {" 0 0 20 0\n", " 20 10 0 10\n",                         // the plain part
                          " 30 0 50 0\n", " 30 5 50 5\n", " 30 10 50 10\n",       // three deep
                          " 60 10 80 10\n"})                                       // the linked part
    EXPECT_NE(d.find(seg), std::string::npos) << seg << d;
  EXPECT_EQ(d.find(" 60 0 80 0\n"), std::string::npos) << d;  // the marked part's line
  EXPECT_EQ(d.find("PLY "), std::string::npos) << d;          // the reference part's circle
  vgsupport::remove_tree(home);
}
