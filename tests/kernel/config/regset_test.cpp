// Settings in the settings store: the fall-back along the key path, the
// "DEV_" override, writing and deleting, and the older triple family.
#include "config_fixture.h"
#include "regset.h"
#include "win/registry.h"
#include <cstring>
#include <string>

using Settings = ConfigFixture;

namespace {

// Writes a string value under HKEY_LOCAL_MACHINE, creating the key.
void put(const char* path, const char* name, const char* value) {
  ASSERT_EQ(vgsupport::put_setting(path, name, value), ERROR_SUCCESS) << path << " " << name;
}

std::string text(const char* s) { return s ? s : "(null)"; }

}  // namespace

TEST_F(Settings, ModuleKeyWrittenIsReadBackAlongThePath) {
  unsetenv("DEV_VGSVPATH");
  C_regist_SetupSuite("ZorlanSystems\\VORTAGRAPH");
  EXPECT_EQ(text(C_regist_GetModuleKey("SERVER", "VGSVPATH")), "(null)");  // missing: null

  // Written under suite\module\version, read through ...\TEST first.
  ASSERT_EQ(C_regist_SetModuleKey("SERVER", "VGSVPATH", "C:\\SV\\BIN and more", 9), 0);
  EXPECT_EQ(text(C_regist_GetModuleKey("SERVER", "VGSVPATH")), "C:\\SV\\BIN");
  C_regist_SetupModule("SERVER");
  EXPECT_EQ(text(C_regist_GetKey("vgsvpath")), "C:\\SV\\BIN");  // names without case

  // The TEST level wins over the version level.
  put("Software\\ZorlanSystems\\VORTAGRAPH\\SERVER\\V5R2M1\\TEST", "VGSVPATH", "test-level");
  EXPECT_EQ(text(C_regist_GetModuleKey("SERVER", "VGSVPATH")), "test-level");

  // The environment override wins when set and not empty.
  setenv("DEV_VGSVPATH", "from-env", 1);
  EXPECT_EQ(text(C_regist_GetModuleKey("SERVER", "VGSVPATH")), "from-env");
  EXPECT_EQ(text(C_regist_GetModuleKey("", "VGSVPATH")), "from-env");
  setenv("DEV_VGSVPATH", std::string(1500, 'e').c_str(), 1);
  EXPECT_EQ(std::strlen(C_regist_GetModuleKey("SERVER", "VGSVPATH")), 1023u);
  setenv("DEV_VGSVPATH", "", 1);
  EXPECT_EQ(text(C_regist_GetModuleKey("SERVER", "VGSVPATH")), "test-level");
  unsetenv("DEV_VGSVPATH");

  // At most 1,023 characters are written, and no more than the text has.
  ASSERT_EQ(C_regist_SetModuleKey("LONG", "V", std::string(1200, 'x').c_str(), 1200), 0);
  EXPECT_EQ(std::strlen(C_regist_GetModuleKey("LONG", "V")), 1023u);
  ASSERT_EQ(C_regist_SetModuleKey("LONG", "V", "abc", 50), 0);
  EXPECT_EQ(text(C_regist_GetModuleKey("LONG", "V")), "abc");

  // Deleting: a length of 0 deletes the value; a missing value counts as deleted.
  ASSERT_EQ(C_regist_SetModuleKey("SERVER", "VGSVPATH", "x", 0), 0);
  EXPECT_EQ(C_regist_SetModuleKey("SERVER", "VGSVPATH", nullptr, 0), 0);
  EXPECT_EQ(C_regist_SetModuleKey("", "VGSVPATH", "x", 1), 1);
  EXPECT_EQ(text(C_regist_GetModuleKey("SERVER", "VGSVPATH")), "test-level");  // only the TEST copy is left
}

TEST_F(Settings, FallBackOneLevelAtATime) {
  C_regist_SetupSuite("ZorlanSystems\\VORTAGRAPH");
  put("Software\\ZorlanSystems\\VORTAGRAPH", "ONLYSUITE", "suite");
  put("Software\\ZorlanSystems\\VORTAGRAPH\\MOD", "ONLYMODULE", "module");
  put("Software\\ZorlanSystems", "ONLYMAKER", "maker");
  put("Software", "ONLYTOP", "top");
  const struct {
    const char* module;
    const char* name;
    const char* value;
  } cases[] = {
      {"MOD", "ONLYSUITE", "suite"},    // fourth try
      {"MOD", "ONLYMODULE", "module"},  // third try
      {"MOD", "ONLYMAKER", "(null)"},   // beyond four tries
      {"", "ONLYSUITE", "suite"},       // empty module: the suite ...
      {"", "ONLYMAKER", "maker"},       // ... and its parent
      {"", "ONLYMODULE", "(null)"},
      {"", "ONLYTOP", "(null)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(C_regist_GetModuleKey(c.module, c.name)), c.value) << c.module << " " << c.name;

  put("Software\\ZorlanSystems\\VORTAGRAPH\\COMMON\\V6R0M0", "VGVOL", "D");
  EXPECT_EQ(text(C_regist_getsysvol(6, 0, 0)), "D");
  EXPECT_EQ(text(C_regist_getsysvol(5, 2, 1)), "(null)");
}

TEST_F(Settings, SuiteAndModuleNames) {
  EXPECT_EQ(C_regist_SetupSuite(nullptr), nullptr);
  EXPECT_STREQ(C_regist_SetupSuite(std::string(60, 's').c_str()), std::string(49, 's').c_str());
  EXPECT_STREQ(C_regist_SetSuite(nullptr), std::string(49, 's').c_str());  // null keeps it
  C_regist_SetupModule("COMMON");
  EXPECT_STREQ(C_regist_GetModule(), "COMMON");
}

TEST_F(Settings, ProductSettingsByNumber) {
  unsetenv("DEV_VGLANG");
  put("Software\\ZorlanSystems\\VORTAGRAPH", "VGLANG", "1");
  EXPECT_EQ(text(C_regist_VGGetEnv(REGIST_VGLANG)), "1");
  EXPECT_EQ(C_regist_VGSetEnv(REGIST_VGLANG, "2"), 0);
  EXPECT_EQ(text(C_regist_VGGetEnv(REGIST_VGLANG)), "2");
  EXPECT_EQ(C_regist_VGDelEnv(REGIST_VGLANG), 0);
  EXPECT_EQ(text(C_regist_VGGetEnv(REGIST_VGLANG)), "(null)");
  EXPECT_NE(C_regist_VGDelEnv(REGIST_VGLANG), 0);  // nothing left to delete

  // Other numbers, and the read-only setting.
  EXPECT_EQ(C_regist_VGGetEnv(4), nullptr);
  EXPECT_EQ(C_regist_VGSetEnv(4, "x"), 4);
  EXPECT_EQ(C_regist_VGDelEnv(12), 12);
  EXPECT_EQ(C_regist_VGSetEnv(REGIST_VGACCESSONLY, "x"), REGIST_VGACCESSONLY);

  // With a version the value is found one level up; a product key that
  // does not exist ends the look-up.
  C_regist_UTSetupEnv("ZorlanSystems", "VORTAGRAPH", "V9");
  put("Software\\ZorlanSystems\\VORTAGRAPH\\V9", "OWN", "v9");
  put("Software\\ZorlanSystems\\VORTAGRAPH", "UP", "up");
  EXPECT_EQ(text(C_regist_UTGetEnv("OWN")), "v9");
  EXPECT_EQ(text(C_regist_UTGetEnv("UP")), "up");
  EXPECT_EQ(C_regist_UTSetEnv("OWN", "new"), 0);
  EXPECT_EQ(text(C_regist_UTGetEnv("OWN")), "new");
  C_regist_UTSetupEnv(nullptr, "NOPRODUCT", nullptr);
  EXPECT_EQ(text(C_regist_UTGetEnv("OWN")), "(null)");
  EXPECT_EQ(C_regist_UTDelEnv("OWN"), -1);
  EXPECT_NE(C_regist_UTSetEnv("OWN", "x"), 0);
}

TEST_F(Settings, UTGetEnvWithoutSetupTracesAndAnswersNothing) {
  unsetenv("DEV_ANY");
  testing::internal::CaptureStdout();
  EXPECT_EQ(C_regist_UTGetEnv("ANY"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("UTSetupEnv has not been called"), std::string::npos);
  // The environment answers before the check.
  setenv("DEV_ANY", "env", 1);
  EXPECT_EQ(text(C_regist_UTGetEnv("ANY")), "env");
}
