// Libraries loaded on first use: the first get() opens the library once and
// fills every slot; a library that is missing, or lacks one of the calls,
// gives false with a reason naming what was missing, fills no slot and
// notes the cause as the machine's; a library that failed is tried again
// in the next step of the record of the machine's faults, not before.
// (This program does not link the test module it loads.)
#include "lazylib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "machinefault.h"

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

// The cause noted in the record of the machine's faults, and its words.
std::pair<int32_t, std::string> noted() {
  char words[512] = "";
  const int32_t cause = vgw_machine_fault(words, sizeof words);
  return {cause, words};
}

// A library that is missing is noted at every get() of the step, and looked
// for again only in the next step (the next import of a host that runs
// long), where one installed meanwhile is loaded.
TEST(LazyLibrary, AMissingLibraryIsTriedAgainInTheNextStepOnly) {
  const std::string dir = vgtest::make_temp_dir("lazylib");
  const std::string path = dir + "/libvg-not-yet.so.1";
  ModuleCalls calls;
  const VgwLazyCall table[] = {vgw_lazy_call("vgw_testmod_answer", &calls.answer)};
  VgwLazyLibrary lib("test", "the test module", path.c_str(), table, 1);
  testing::internal::CaptureStderr();
  vgw_clear_machine_fault();
  EXPECT_FALSE(lib.get());
  const std::string why = lib.error();
  EXPECT_NE(why.find("the test module " + path + " cannot be loaded"), std::string::npos) << why;
  EXPECT_EQ(noted(), std::make_pair(int32_t(VGW_MACHINE_LIBRARY), why));
  // Installed afterwards: the same step does not look for it again, and
  // is told the cause at each get().
  std::filesystem::copy_file(kModule, path);
  EXPECT_FALSE(lib.get());
  EXPECT_FALSE(mapped(path));
  EXPECT_EQ(noted(), std::make_pair(int32_t(VGW_MACHINE_LIBRARY), why));
  // The next step loads it.
  vgw_clear_machine_fault();
  EXPECT_TRUE(lib.get()) << lib.error();
  EXPECT_STREQ(lib.error(), "");
  EXPECT_EQ(noted().first, VGW_MACHINE_NONE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the tool says the cause, not the library";
  ASSERT_NE(calls.answer, nullptr);
  EXPECT_EQ(calls.answer(), 42);
}

// A library that needs one that is not installed is one that cannot be
// loaded, said with the loader's words, which name the library missing.
TEST(LazyLibrary, ALibraryNeedingAMissingOneIsSaidAsALibraryThatCannotBeLoaded) {
  const std::string path = vgtest::make_temp_dir("lazylib") + "/libvg-fake.so.1";
  vgtest::write_module_needing_a_missing_library(kModule, path);
  ModuleCalls calls;
  const VgwLazyCall table[] = {vgw_lazy_call("vgw_testmod_answer", &calls.answer)};
  char why[512] = "";
  int32_t cause = VGW_MACHINE_NONE;
  EXPECT_FALSE(vgw_lazy_load("the fake library", path.c_str(), table, 1, why, sizeof why, &cause));
  EXPECT_EQ(cause, VGW_MACHINE_LIBRARY);
  EXPECT_NE(std::string(why).find("libc.so.9: cannot open shared object file"), std::string::npos) << why;
  EXPECT_EQ(calls.answer, nullptr);
}

// A library that could not be loaded for a cause that passes (here the
// process could open no more files) is tried again in the next step, and
// loads once the cause is gone (in a child, which holds the limit).
TEST(LazyLibrary, AFailureThatMayPassIsTriedAgainInTheNextStep) {
  const int rc = vgtest::run_child([] {
    ModuleCalls calls;
    const VgwLazyCall table[] = {vgw_lazy_call("vgw_testmod_answer", &calls.answer)};
    VgwLazyLibrary lib("test", "the test module", kModule.c_str(), table, 1);
    rlimit was{};
    const int lowest = dup(STDIN_FILENO);
    if (lowest < 0 || getrlimit(RLIMIT_NOFILE, &was) != 0) return 2;
    close(lowest);
    const rlimit none{rlim_t(lowest), was.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &none) != 0) return 2;
    vgw_clear_machine_fault();
    const bool loaded = lib.get();
    const int32_t cause = vgw_machine_fault(nullptr, 0);
    if (setrlimit(RLIMIT_NOFILE, &was) != 0) return 2;
    if (loaded) return 3;
    if (cause != VGW_MACHINE_DESCRIPTORS) return 4;
    vgw_clear_machine_fault();
    if (!lib.get() || calls.answer == nullptr || calls.answer() != 42) return 5;
    return std::strcmp(lib.error(), "") == 0 ? 0 : 6;
  });
  EXPECT_EQ(rc, 0) << "3: loaded with no descriptor; 4: not said as open files; 5: not loaded again; 6: the "
                      "earlier reason kept";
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
