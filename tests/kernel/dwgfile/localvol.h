// A test fixture with the local store server registered in a private
// VG_HOME and an operating-system directory volume "VGLOCAL" on C:\\DWG
// (dir_ is its directory); call() loads a file of it through
// KZ_QDDModel_CallModel.
#pragma once
#include "cfinfo.h"
#include "cfrec.h"
#include "dwgfile.h"
#include "storeclient.h"
#include "vvtbl.h"
#include "com/combase.h"
#include "win/loader.h"
#include "test_paths.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class CallModel : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VG_TEST_TMP");
    std::string root = base ? base : "/tmp";
    mkdir(root.c_str(), 0700);
    std::string tmpl = root + "/callmodel.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    setenv("VG_HOME", home_.c_str(), 1);
    const std::string c = home_ + "/drive_c";
    mkdir(c.c_str(), 0700);
    // Its temporary folder too: the store fixes C:\TEMP as its work folder
    // once per process (made by the first test that asks), not per drive.
    mkdir((c + "/TEMP").c_str(), 0700);
    setenv("VG_DRIVE_C", c.c_str(), 1);
    dir_ = c + "/DWG";
    mkdir(dir_.c_str(), 0700);
    const std::string module = std::string(VG_BIN_DIR) + "/libPkLIO.so";
    if (access(module.c_str(), R_OK) != 0) GTEST_FAIL() << "the local store server is not built: " << module;
    HMODULE h = LoadLibraryA(module.c_str());
    ASSERT_NE(h, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    ASSERT_EQ(C_dwg_socket(17), 0);
    connected_ = true;
    // An operating-system directory volume of the local store.
    IDM_idm_vvtbl_vvinit();
    row_ = IDM_idm_vvtbl_vvadd(2, "*001", "VGLOCAL");
    ASSERT_NE(row_, 0);
    ASSERT_EQ(IDM_idm_vvtbl_vvvgdef(row_, "C:\\DWG"), 1);
    ASSERT_EQ(IDM_idm_vvtbl_vvvgidx(row_, 4), 1);
    // No current-file user is recorded here: the loader records the user of
    // the descriptor it checked.
  }
  void TearDown() override {
    if (connected_) {
      EXPECT_EQ(C_dwg_socket(18), 0);
    }
    std::system(("rm -rf '" + home_ + "'").c_str());
  }
  // The user the volume checks and searches log on with, and the drawings'
  // file extension (drawings of a directory volume are named without it).
  void log_on_as_tester() {
    ASSERT_EQ(C_drm_cfsuid("TESTER"), 0);
    ASSERT_EQ(C_drm_cfspsw("SECRET"), 0);
    C_drm_cfsext_os(".VGD");
    IDMINI_idm_cfinfo_cfsext_os(".VGD");
  }
  int32_t call(const char* name, int32_t modeltype = 0, _kz_convert_file* out = nullptr,
               const char* userid = "TESTER", const char* password = "SECRET") {
    static _kz_os os;
    std::memset(&os, 0, sizeof os);
    std::memcpy(os.userid, userid, strnlen(userid, sizeof os.userid));
    std::memcpy(os.userpaswd, password, strnlen(password, sizeof os.userpaswd));
    std::snprintf(os.host, sizeof os.host, "VGLOCAL");
    std::snprintf(os.path, sizeof os.path, "%s", path_.c_str());
    std::snprintf(os.dwg, sizeof os.dwg, "%s", name);
    _kz_convert_file cf{};
    cf.SourceFileType = 105;
    cf.SourceFile = &os;
    cf.status.modeltype = modeltype;
    const int32_t r = KZ_QDDModel_CallModel(&cf);
    if (out) *out = cf;
    return r;
  }
  std::string home_, dir_;
  std::string path_ = "C:\\DWG";  // the folder call() loads from
  int32_t row_ = 0;
  bool connected_ = false;
};
