// Dynamic loading: ".dll" names found as lib*.so, symbols, unloading,
// module paths and the error results callers translate.
#include "loader.h"
#include "paths.h"

#include <string>

#include "testenv.h"

namespace {

class Loader : public ::testing::Test {
 protected:
  void SetUp() override { vgtest::fresh_home(); }
};

const std::string kBin = VG_BIN_DIR;

TEST_F(Loader, DllNameIsFoundAsSharedObjectAndSymbolsResolve) {
  for (std::string name : {kBin + "/vgw_testmod.dll", kBin + "/VGW_TESTMOD.dll" /* exact case is needed natively */,
                           kBin + "/libvgw_testmod.so", kBin + "/vgw_testmod"}) {
    SCOPED_TRACE(name);
    HMODULE h = LoadLibraryA(name.c_str());
    if (name.find("VGW_") != std::string::npos) {  // native paths are used as they are
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
      continue;
    }
    ASSERT_NE(h, nullptr);
    auto answer = reinterpret_cast<int32_t (*)()>(GetProcAddress(h, "vgw_testmod_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, "no_such_entry"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    char path[512];
    DWORD n = GetModuleFileNameA(h, path, sizeof path);
    EXPECT_EQ(std::string(path, n), kBin + "/libvgw_testmod.so");
    EXPECT_TRUE(FreeLibrary(h));
  }
}

TEST_F(Loader, ModuleFindsItsOwnHandleAndPath) {
  HMODULE h = LoadLibraryA((kBin + "/vgw_testmod.dll").c_str());
  ASSERT_NE(h, nullptr);
  auto self = reinterpret_cast<const void* (*)()>(GetProcAddress(h, "vgw_testmod_self"));
  HMODULE found = nullptr;
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCSTR>(self()), &found));
  EXPECT_EQ(found, h);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(FreeLibrary(h));  // the only reference is gone
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Loader, LoadsThroughADriveAndReportsWindowsFormPath) {
  setenv("VG_DRIVE_E", VG_BIN_DIR, 1);
  HMODULE h = LoadLibraryA("E:\\vgw_testmod.DLL");
  ASSERT_NE(h, nullptr);
  char path[512];
  ASSERT_GT(GetModuleFileNameA(h, path, sizeof path), 0u);
  EXPECT_STREQ(path, "E:\\libvgw_testmod.so");
  char small[5];
  EXPECT_EQ(GetModuleFileNameA(h, small, sizeof small), 5u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(small, "E:\\l");
  FreeLibrary(h);
}

TEST_F(Loader, Failures) {
  EXPECT_EQ(LoadLibraryA((kBin + "/no_such_module.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA("Q:\\nothing.dll"), nullptr);  // no drive Q
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  std::string junk = vgtest::make_temp_dir("ld") + "/junk.dll";
  vgtest::write_file(junk, "this is not a library");
  EXPECT_EQ(LoadLibraryA(junk.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
  int x;
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&x), "f"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Loader, RunningProgramPath) {
  char path[512];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(path, n), kBin + "/test_platform_win");
}

}  // namespace
