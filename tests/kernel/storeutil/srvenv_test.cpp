/*
 * Checks where settings are read from, how they are stored and removed, and how version numbers
 * are formed. The name of a setting decides its registry section, while PATH is kept in the
 * process environment and a DEV_ variable overrides the registry. Reads return the length copied,
 * so 0 means absent or empty. Tests that change process variables put them back, since later tests
 * share the process.
 */
#include "srvcrc.h"
#include "srvenv.h"
#include "srvfile.h"
#include "storeutil/storeutil_int.h"
#include "vgsvstat.h"
#include "storeutil_env.h"
#include "v3fixture.h"
#include "win/registry.h"
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using Settings = StoreEnv;

namespace {
// A fatal assertion needs a function returning void; the key and name are added to the message to
// show which setting failed.
void put_reg(const char* key, const char* name, const char* value) {
  ASSERT_EQ(vgsupport::put_setting(key, name, value), ERROR_SUCCESS) << key << " " << name;
}
}  // namespace

TEST_F(Settings, NamesChooseTheirSection) {
  put_reg("Software\\ZorlanSystems\\VORTAGRAPH\\COMMON\\V5R2M1", "VGVOL", "D");
  put_reg("Software\\ZorlanSystems\\VORTAGRAPH\\VGSERVER", "VERIFY", "Yes please");
  put_reg("Software\\ZorlanSystems\\VORTAGRAPH\\VGSERVER\\V5R2M1\\TEST", "VGSVPATH", "C:\\NETLIB");
  // The same name under COMMON is a decoy: reading it would give "wrong section" instead of "Yes
  // please".
  put_reg("Software\\ZorlanSystems\\VORTAGRAPH\\COMMON", "VERIFY", "wrong section");
  char buf[64];
  EXPECT_EQ(S_srv_get_environment("VGVOL", buf, 63), 1);
  EXPECT_STREQ(buf, "D");
  // The name was stored in capitals, so this shows that case does not matter in the lookup.
  EXPECT_EQ(S_srv_get_environment("verify", buf, 63), 10);
  EXPECT_STREQ(buf, "Yes please");
  EXPECT_EQ(S_srv_get_environment("VERIFY", buf, 3), 3);  // cut to the buffer length
  EXPECT_STREQ(buf, "Yes");
  EXPECT_EQ(S_srv_get_environment("VGSVPATH", buf, 63), 9);
  // An absent name also empties the buffer, so the text of the previous read does not linger.
  EXPECT_EQ(S_srv_get_environment("NOSUCH", buf, 63), 0);
  EXPECT_STREQ(buf, "");
  setenv("DEV_VGSVPATH", "C:\\OTHER", 1);  // the development override wins
  EXPECT_EQ(S_srv_get_environment("VGSVPATH", buf, 63), 8);
  EXPECT_STREQ(buf, "C:\\OTHER");
  unsetenv("DEV_VGSVPATH");
  EXPECT_EQ(S_utl_GetSubkeyType("vgstandalone"), 1);
  EXPECT_EQ(S_utl_GetSubkeyType("VGSVPATH"), 2);
  EXPECT_EQ(S_utl_SetProcSw("Path"), 2);
  EXPECT_EQ(S_utl_SetProcSw("VGVOL"), 1);
}

TEST_F(Settings, PathIsTheProcessVariable) {
  // The value is copied into a string because later setenv calls may invalidate the pointer from
  // getenv.
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", "/a;/b", 1);
  char buf[64];
  EXPECT_EQ(S_srv_get_environment("path", buf, 63), 5);
  EXPECT_STREQ(buf, "/a;/b");
  // The length counts, not the terminator: the first 4 characters of "/c;/d/e" are "/c;/".
  EXPECT_EQ(S_srv_put_environment("PATH", "/c;/d/e", 4), 0);
  EXPECT_STREQ(std::getenv("PATH"), "/c;/");
  // This call skips the process environment, and no PATH was put in the registry, so it finds
  // nothing.
  EXPECT_EQ(S_srv_Get_EnvOfRegIni("PATH", buf, 63), 0);  // always the registry
  setenv("PATH", saved.c_str(), 1);
}

TEST_F(Settings, StoreAndRemove) {
  char buf[64];
  EXPECT_EQ(S_srv_put_environment("VGSVTMP", "C:\\TMPXYZ", 6), 0);
  EXPECT_EQ(S_srv_get_environment("VGSVTMP", buf, 63), 6);
  EXPECT_STREQ(buf, "C:\\TMP");
  EXPECT_EQ(S_srv_del_environment("VGSVTMP"), 0);
  EXPECT_EQ(S_srv_get_environment("VGSVTMP", buf, 63), 0);
  EXPECT_EQ(S_srv_del_environment("VGSVTMP"), 0);  // an absent value counts as removed
}

TEST(LocalServerVersion, ProductVersionsToNumbers) {
  // The number is version, release and modification as digits. A version of 3 is raised to 4, so
  // 3.5.2 gives 452. A part outside 0 to 9 counts as 0, so 5.12.3 gives 503 and 4.-1.10 gives 400.
  struct Case {
    int16_t v, r, m, number;
  } cases[] = {{5, 1, 0, 510}, {3, 5, 2, 452}, {5, 12, 3, 503}, {4, -1, 10, 400}, {6, 9, 9, 699}};
  for (const Case& c : cases) EXPECT_EQ(srvenv_version_number(c.v, c.r, c.m), c.number);
}

TEST_F(Settings, UnregisteredLocalServerIs430AndKept) {
  // With no registered component the version falls back to 430, and a second call below must give
  // the same.
  EXPECT_EQ(S_utl_GetPklioVer(), 430);
  char path[512];
  EXPECT_NE(S_utl_GetComponentPath("PkLIO.DwgC", path), 0);
  EXPECT_EQ(S_utl_GetComponentPath(nullptr, path), VGSV_BADARG);
  EXPECT_EQ(S_utl_GetPklioVer(), 430);
  // Starting from 9 shows that a missing file sets the four parts to 0 instead of leaving them
  // alone.
  int16_t v = 9, r = 9, m = 9, d = 9;
  EXPECT_EQ(S_utl_GetFileVersion((dir_ + "/none.so").c_str(), &v, &r, &m, &d), VGSV_NOTFOUND);
  EXPECT_EQ(v + r + m + d, 0);
}
