// Salted hashes of secrets: the hashing library is loaded by the first hash,
// not with the platform library; one that cannot be loaded makes no hash and
// matches no secret, with the reason. (This program does not link the
// hashing library itself.)
#include "secret.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testenv.h"

namespace {

// A hash of "Pa55-word" by the SHA-512 method with a fixed salt.
const char* const kHash =
    "$6$0123456789abcdef$uRFM6nNVBZBewysbJor5nCrqZgdTrceXWBGx6nAIDq556K3oALL2MxDYLDWAHYPak5KWm1V6xT1eaPkvXf1.V1";

bool mapped(const std::string& soname) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream s;
  s << maps.rdbuf();
  return s.str().find("/" + soname) != std::string::npos;
}

// The load by the first hash is seen in a child process started afresh: in
// this one an earlier test may have loaded the library.
TEST(Secret, FirstHashLoadsTheLibraryAndHashesAreSalted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool before = mapped(VG_CRYPT_SONAME);
        const bool hashed = !vgw_secret_hash("Pa55-word").empty();
        std::exit(!before && hashed && mapped(VG_CRYPT_SONAME) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  const std::string a = vgw_secret_hash("Pa55-word"), b = vgw_secret_hash("Pa55-word");
  EXPECT_TRUE(mapped(VG_CRYPT_SONAME));
  EXPECT_STREQ(vgw_secret_error(), "");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b) << "a fresh salt per hash";
  EXPECT_EQ(a.find("Pa55"), std::string::npos);
  EXPECT_TRUE(vgw_secret_matches(a.c_str(), "Pa55-word"));
  EXPECT_TRUE(vgw_secret_matches(b.c_str(), "Pa55-word"));
  EXPECT_FALSE(vgw_secret_matches(a.c_str(), "Pa55-wore"));
  EXPECT_FALSE(vgw_secret_matches("", ""));
  EXPECT_TRUE(vgw_secret_matches(kHash, "Pa55-word"));
  EXPECT_TRUE(vgw_secret_matches(vgw_secret_hash(nullptr).c_str(), ""));
}

// A hashing library that cannot be loaded (a file that is no library stands
// first in the loader's search path, in a child process started afresh).
TEST(Secret, HashingLibraryThatCannotBeLoadedMakesNoHashAndMatchesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = vgtest::make_temp_dir("nocrypt");
  std::ofstream(dir + "/" VG_CRYPT_SONAME) << "not a library\n";
  setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
  EXPECT_EXIT(
      {
        const bool ok = vgw_secret_hash("Pa55-word").empty() && !vgw_secret_matches(kHash, "Pa55-word") &&
                        std::strstr(vgw_secret_error(), VG_CRYPT_SONAME " cannot be loaded") != nullptr;
        std::filesystem::remove_all(dir);
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), testing::Truly([](const std::string& err) {
        const std::string said = "secret: the hashing library " VG_CRYPT_SONAME " cannot be loaded: ";
        const size_t at = err.find(said);
        return at != std::string::npos && err.find(said, at + 1) == std::string::npos;
      }));
  unsetenv("LD_LIBRARY_PATH");
  std::filesystem::remove_all(dir);
}

}  // namespace
