// Libraries loaded on first use: the first get() opens the library once and
// fills every slot; a library that is missing, or lacks one of the calls,
// gives false with a reason naming what was missing and fills no slot.
// (This program does not link the test module it loads.)
#include "lazylib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testenv.h"
#include "test_paths.h"

namespace {

const std::string kModule = std::string(VG_BIN_DIR) + "/libvgw_testmod.so";

bool mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream s;
  s << maps.rdbuf();
  return s.str().find(path) != std::string::npos;
}

struct ModuleCalls {
  int32_t (*answer)(void) = nullptr;
  const void* (*self)(void) = nullptr;
};

TEST(LazyLibrary, FirstGetLoadsTheLibraryOnceAndFillsEverySlot) {
  ASSERT_FALSE(mapped(kModule));
  ModuleCalls calls;
  const VgwLazyCall table[] = {vgw_lazy_call("vgw_testmod_answer", &calls.answer),
                               vgw_lazy_call("vgw_testmod_self", &calls.self)};
  VgwLazyLibrary lib("test", "the test module", kModule.c_str(), table, 2);
  EXPECT_FALSE(mapped(kModule)) << "nothing is loaded before the first use";
  EXPECT_STREQ(lib.error(), "");
  ASSERT_TRUE(lib.get()) << lib.error();
  ASSERT_TRUE(lib.get());
  EXPECT_STREQ(lib.error(), "");
  ASSERT_NE(calls.answer, nullptr);
  EXPECT_EQ(calls.answer(), 42);
  EXPECT_EQ(calls.self(), reinterpret_cast<const void*>(calls.answer));

  // Opened once: dropping one reference besides our own unloads it.
  void* h = dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr);
  dlclose(h);
  dlclose(h);
  EXPECT_EQ(dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was opened more than once";
}

TEST(LazyLibrary, MissingLibraryIsReportedOnceAndNotTriedAgain) {
  const std::string dir = vgtest::make_temp_dir("lazylib");
  const std::string path = dir + "/libvg-not-yet.so.1";
  ModuleCalls calls;
  const VgwLazyCall table[] = {vgw_lazy_call("vgw_testmod_answer", &calls.answer)};
  VgwLazyLibrary lib("test", "the test module", path.c_str(), table, 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(lib.get());
  // The library appears afterwards: it is not looked for again.
  std::filesystem::copy_file(kModule, path);
  EXPECT_FALSE(lib.get());
  const std::string printed = testing::internal::GetCapturedStderr();
  const std::string why = lib.error();
  EXPECT_NE(why.find("the test module " + path + " cannot be loaded"), std::string::npos) << why;
  EXPECT_EQ(printed, "test: " + why + "\n") << "the reason is printed once";
  EXPECT_EQ(calls.answer, nullptr);
  EXPECT_FALSE(mapped(path));
}

TEST(LazyLibrary, MissingCallRefusesTheLibraryAndFillsNoSlot) {
  ModuleCalls calls;
  int32_t (*missing)(void) = nullptr;
  const VgwLazyCall table[] = {vgw_lazy_call("vgw_testmod_answer", &calls.answer),
                               vgw_lazy_call("vgw_testmod_no_such_call", &missing),
                               vgw_lazy_call("vgw_testmod_self", &calls.self)};
  char why[256] = "";
  EXPECT_FALSE(vgw_lazy_load("the test module", kModule.c_str(), table, 3, why, sizeof why));
  EXPECT_STREQ(why, ("the test module " + kModule + " has no vgw_testmod_no_such_call").c_str());
  EXPECT_EQ(calls.answer, nullptr);
  EXPECT_EQ(calls.self, nullptr);
  EXPECT_FALSE(mapped(kModule)) << "a refused library is closed again";

  testing::internal::CaptureStderr();
  VgwLazyLibrary lib("test", "the test module", kModule.c_str(), table, 3);
  EXPECT_FALSE(lib.get());
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(lib.error(), why);
  EXPECT_EQ(calls.answer, nullptr);
}

}  // namespace
