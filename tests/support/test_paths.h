// Where the tests find the build's programs and working folders and the
// source's fixtures. The paths are compiled into one object made when the
// build is configured (test_paths.cpp.in): every other object of the tests
// is the same in every clone, so that the compiler cache serves it there.
#pragma once

#include <string>

namespace vgtest_paths {

const std::string& bin_dir();          // the build's programs and modules
const std::string& fixtures_dir();     // tests/fixtures in the source
const std::string& sample_drawing();   // the sample drawing mkdrawing writes in the build
const std::string& testnet_dir();      // the store client tests' network folder
const std::string& datamgr_testnet();  // the data manager tests' network folder
const std::string& translator_dir();   // the translator program's folder
const std::string& pending_md();       // docs/PENDING.md in the source

}  // namespace vgtest_paths

#define VG_BIN_DIR (::vgtest_paths::bin_dir())
#define VG_TEST_FIXTURES (::vgtest_paths::fixtures_dir())
#define VG_SAMPLE_DRAWING (::vgtest_paths::sample_drawing())
#define VG_TESTNET_DIR (::vgtest_paths::testnet_dir())
#define VG_DATAMGR_TESTNET (::vgtest_paths::datamgr_testnet())
#define VG_TRANSLATOR_DIR (::vgtest_paths::translator_dir())
#define VG_PENDING_MD (::vgtest_paths::pending_md())
