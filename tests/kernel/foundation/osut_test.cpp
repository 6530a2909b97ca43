// Name rules, directory normalisation and display shortening, and display
// paths of operating-system directory volumes. The volume table is a small
// fixture defined here (it replaces the foundation's empty stand-in).
#include "osut.h"
#include "syscode.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {
// One row stands for one volume. The lookups below count from 1, so row 0 answers for volume 1,
// and host may carry more text after a blank, as in "pc01 extra".
struct FakeVolume {
  int32_t type;  // host type: 1 UNIX, 4 WIN, 8/16 remote connection
  int32_t idx;   // index kind: 4 operating-system directory
  char host[32];
};
// Volumes 1..4 in alias order.
FakeVolume volumes[] = {
    {4, 4, "pc01 extra"},
    {1, 4, "unixhost"},
    {8, 0, "rcs"},
    {4, 4, "VGLOCAL"},
    {4, 2, "store"},
};
// Counted from the table, so a row added there is at once walked by IDM_idm_vvtbl_vvnext and
// accepted by the range checks of the other two lookups.
constexpr int32_t kVolumes = sizeof volumes / sizeof volumes[0];
}  // namespace

// Starts a walk when given 0 and ends it by returning 0: with five rows the answers run 1, 2, 3,
// 4, 5, 0.
extern "C" int32_t IDM_idm_vvtbl_vvnext(int32_t vol) { return vol < kVolumes ? vol + 1 : 0; }
extern "C" int32_t IDM_idm_vvtbl_vvtype(int32_t vol, int32_t option) {
  if (vol < 1 || vol > kVolumes) return 0;
  const FakeVolume& v = volumes[vol - 1];
  if (option == 0) return v.type;
  // 0x18 is 8 | 16, so a remote connection reports index kind 0 whatever its row holds.
  if (option == 4) return (v.type & 0x18) ? 0 : v.idx;
  return 0;
}
// Returns a pointer into the table, not a copy, so a caller must neither free it nor keep changes
// in it. A volume out of range or an option other than 1 gives null.
extern "C" char* IDM_idm_vvtbl_vvname(int32_t vol, int32_t option) {
  if (vol < 1 || vol > kVolumes || option != 1) return nullptr;
  return volumes[vol - 1].host;
}

class Osut : public testing::Test {
 protected:
  // The Shift-JIS rows need code page 932, where 0x83 and 0x95 are lead bytes. The forced page
  // outlives the test because nothing here takes it back.
  void SetUp() override { SYS_code_set_nlslang(932); }
};

// The type picks the rule set. Type 13 takes up to 20 bytes, not counting trailing blanks, and
// refuses path characters. Type 99 refuses lower case, commas and double-byte characters but takes
// ':' and '/'. The check has to step by character, not by byte: a lone backslash fails for type
// 13, while 0x83 0x5C passes as one character.
TEST_F(Osut, NameCheckPerSystemType) {
  const struct {
    int32_t type;
    const char* id;
    int32_t result;
  } cases[] = {
      {13, "PART 1", 0},
      {13, "A:B", 1},
      {13, "123456789012345678901", 1},
      {13, "12345678901234567890", 0},
      {13, "ABC          ", 0},
      {13, "", 1},
      {13, "    ", 1},
      {13, "a?b", 1},
      {13, "a\\b", 1},
      {13, "a/b", 1},
      {13, "abc", 0},
      {13, "a,b", 0},
      {13, "a\tb", 1},
      {13, "a\x7f", 1},
      {13, "\x83\x5C", 0},  // Shift-JIS character with trail byte '\'
      {13, "\x83\x20", 1},  // invalid trail byte
      {13, "AB\x83", 1},    // lead byte at the end
      {13, "\xB1\xB2", 1},  // half-width katakana are not printable ASCII
      {21, "a:b\\c", 0},
      {21, "a/b", 1},
      {22, "a/b", 1},
      {99, "abc", 1},
      {99, "ABC", 0},
      {99, "A,B", 1},
      {99, "A:B/C", 0},
      {99, "\x83\x41", 1},
      {14, "ABC", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CFU_osut_ckname(c.type, c.id), c.result) << c.type << " '" << c.id << "'";
    EXPECT_EQ(C_osut_ckname(c.type, c.id), c.result);
  }
}

// Type 13 matches the extension without regard to case, type 21 exactly. The id is then
// blank-padded or cut to 20 characters: "part1.vgd" leaves 5 letters and 15 blanks. A file name of
// 24 characters is cut with result 0, one of 25 gives 2.
TEST_F(Osut, ExtensionRemovalAndAddition) {
  const struct {
    int32_t type;
    const char* file;
    const char* ext;
    int32_t result;
    const char* id;
  } cases[] = {
      {13, "part1.vgd", ".VGD", 0, "part1               "},
      {13, "part1.vgdx", ".VGD", 0, "part1.vgdx          "},
      {13, "part1.VGD", ".vgd", 0, "part1               "},
      {21, "part1.vgd", ".VGD", 0, "part1.vgd           "},
      {21, "part1.VGD", ".VGD", 0, "part1               "},
      {13, "a.b.vgd", ".vgd", 0, "a.b                 "},
      {13, "nodot", ".vgd", 0, "nodot               "},
      {13, "x.tiff", ".tiff", 0, "x.tiff              "},  // extension too long
      {13, "123456789012345678901234", ".x", 0, "12345678901234567890"},
      {13, "1234567890123456789012345", ".vgd", 2, nullptr},
      {99, "part1.vgd", ".vgd", 1, nullptr},
  };
  for (const auto& c : cases) {
    char id[21];
    // Filled without a zero byte, so the expected text matches only if the call writes both the
    // padding and the terminator at id[20].
    std::memset(id, '#', sizeof id);
    EXPECT_EQ(CFU_osut_delext(c.type, c.file, c.ext, id), c.result) << c.file;
    if (c.id) {
      EXPECT_STREQ(id, c.id) << c.file;
    }
  }
  char id[21];
  EXPECT_EQ(C_osut_delext(13, "drawing.vgd", id), 0);
  EXPECT_STREQ(id, "drawing             ");

  // The longest result is 20 id characters, 4 for the extension and the terminator, which makes 25
  // bytes.
  char file[25];
  EXPECT_EQ(CFU_osut_addext("ABCDEFGHIJ          ", ".VGD", file), 0);
  EXPECT_STREQ(file, "ABCDEFGHIJ.VGD");
  EXPECT_EQ(CFU_osut_addext("12345678901234567890", ".VGD", file), 0);
  EXPECT_STREQ(file, "12345678901234567890.VGD");
  std::strcpy(file, "untouched");
  // An id of 22 characters is refused before anything is written, so the caller's old text
  // survives.
  EXPECT_EQ(CFU_osut_addext("1234567890123456789012", ".VGD", file), 1);
  EXPECT_STREQ(file, "untouched");
  char copy[21];
  EXPECT_EQ(CFU_osut_cvname("PART 1", copy), 0);
  EXPECT_STREQ(copy, "PART 1");
}

// A path with a drive needs one letter, a colon and then a backslash or the end. Repeated
// separators shrink to one and a trailing one goes, except at the root: "C:" gains its backslash
// and "//" becomes "/". A backslash path without a drive, or one that mixes both separators, is
// refused.
TEST_F(Osut, DirectoryNormalisation) {
  const struct {
    const char* dir;
    int32_t result;
    const char* clean;
  } cases[] = {
      {"C:", 0, "C:\\"},
      {"C:\\", 0, "C:\\"},
      {"C:\\\\", 0, "C:\\"},
      {"C:\\\\A\\\\", 0, "C:\\A"},
      {"C:\\\\A\\B\\", 0, "C:\\A\\B"},
      {"C:A", 1, nullptr},
      {"CD:", 1, nullptr},
      {"1:", 1, nullptr},
      {"C:\\A:B", 1, nullptr},
      {"\\A\\B", 1, nullptr},
      {"C:/A", 1, nullptr},
      {"\\a/b", 1, nullptr},
      {"/usr//lib/", 0, "/usr/lib"},
      {"/", 0, "/"},
      {"//", 0, "/"},
      {"usr/", 0, "usr/"},
      {"plain", 1, nullptr},
      {"", 1, nullptr},
      // Shift-JIS names whose second byte is a backslash: not separators.
      {"C:\\\x95\x5C\\\\", 0, "C:\\\x95\x5C"},
      {"C:\\\x95\x5C\x95\x5C", 0, "C:\\\x95\x5C\x95\x5C"},
      {"\x95\x5C:", 1, nullptr},
      {"/\x95\x5C/", 0, "/\x95\x5C"},
  };
  for (const auto& c : cases) {
    char out[64];
    std::strcpy(out, "#");
    EXPECT_EQ(CFU_osut_clndir(c.dir, out), c.result) << c.dir;
    if (c.clean) {
      EXPECT_STREQ(out, c.clean) << c.dir;
    }
  }
  // Source and target may be the same buffer. Here the text shrinks from 6 to 4 characters, but
  // "C:" grows by one, so a buffer reused this way needs a spare byte.
  char in_place[16] = "D:\\\\x\\";
  EXPECT_EQ(CFU_osut_clndir(in_place, in_place), 0);
  EXPECT_STREQ(in_place, "D:\\x");
}

// Type 1 splits at backslashes, type 2 at slashes, and type 3 is refused. A path of exactly len
// bytes is shown whole: "/usr/local/lib/x" has 16. With len 8 the Shift-JIS row keeps the slash,
// two whole characters and three dots, 1 + 4 + 3 = 8, so no character is split.
TEST_F(Osut, DisplayShortening) {
  const struct {
    int32_t type;
    const char* dir;
    int32_t len;
    int32_t result;
    const char* shown;
  } cases[] = {
      {1, "C:\\verylongdirectoryname\\sub", 20, 0, "C:\\verylong...\\sub"},
      {1, "C:\\short", 20, 0, "C:\\short"},
      {2, "/usr/local/lib/x", 10, 0, "/usr/.../x"},
      {2, "/usr/local/lib/x", 16, 0, "/usr/local/lib/x"},
      {2, "/usr/local/lib/x", 17, 0, "/usr/local/lib/x"},
      {2, "/usr/local/lib/x", 8, 0, "/usr/..."},
      {2, "/usr/local/lib/x", 5, 0, "/u..."},
      {1, "C:\\aaaaaaaaaaaa\\b\\c\\d", 16, 0, "C:\\aaaaaaaaaa..."},
      {1, "C:\\aaaaaaaaaaaa\\bbbbbbbbbbbb\\c", 18, 0, "C:\\aaaaaaaa...\\..."},
      {1, "C:\\aaaaaaaaaaaa\\bbbbbbbbbbbb\\c", 12, 0, "C:\\aaaaaa..."},
      {2, "/abcdefghijkl", 12, 0, "/abcdefgh..."},
      {2, "/\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C/x", 8, 0, "/\x95\x5C\x95\x5C..."},
      {3, "/usr", 10, 1, nullptr},
      {2, "/usr/local", 2, 1, nullptr},
  };
  for (const auto& c : cases) {
    char out[64];
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(CFU_osut_cvtdir(c.type, c.dir, c.len, out), c.result) << c.dir << " " << c.len;
    if (c.shown) {
      EXPECT_STREQ(out, c.shown) << c.dir << " " << c.len;
      // The limit counts bytes without the terminator and can be met exactly, as "/usr/.../x" does
      // with 10, so the buffer needs len + 1.
      EXPECT_LE(std::strlen(out), size_t(c.len)) << c.dir;
    }
  }
}

TEST_F(Osut, HostsAndDisplayPathsOfDirectoryVolumes) {
  char host[40];
  EXPECT_EQ(CFU_osut_clnhost("pc01 extra", host), 0);
  EXPECT_STREQ(host, "pc01");
  // The search ignores case and whatever follows the first blank, on both sides. Volumes 3 and 5
  // are not found by their hosts, as neither reports index kind 4.
  EXPECT_EQ(CFU_osut_getdrv("PC01"), 1);
  EXPECT_EQ(CFU_osut_getdrv("Unixhost more"), 2);
  EXPECT_EQ(CFU_osut_getdrv("rcs"), 0);
  EXPECT_EQ(CFU_osut_getdrv("store"), 0);
  EXPECT_EQ(CFU_osut_getdrv("nohost"), 0);

  // A host longer than len is cut and reported with 1, so "pc01" in 3 gives "pc0". A volume that
  // is no directory, or no volume at all, also gives 1 but leaves an empty text.
  const struct {
    int32_t drv, len, result;
    const char* text;
  } hosts[] = {{1, 8, 0, "pc01"}, {1, 3, 1, "pc0"}, {2, 8, 0, "unixhost"}, {2, 4, 1, "unix"},
               {3, 8, 1, ""},     {5, 8, 1, ""},    {9, 8, 1, ""}};
  for (const auto& h : hosts) {
    EXPECT_EQ(CFU_osut_cvthst(h.drv, h.len, host), h.result) << h.drv;
    EXPECT_STREQ(host, h.text) << h.drv;
    EXPECT_EQ(C_osut_cvthst(h.drv, h.len, host), h.result) << h.drv;
  }

  char shown[64];
  EXPECT_EQ(C_osut_cvtdir(2, "/usr/local/lib/x", 10, shown), 0);
  EXPECT_STREQ(shown, "/usr/.../x");
  EXPECT_EQ(C_osut_cvtdir(3, "/usr", 10, shown), 1);

  // Option 1 puts the host and a colon in front, though not for volume 4, whose host is VGLOCAL. A
  // directory that already ends in a separator gets no second one. With maxlen 11, "unixhost:"
  // takes 9 and leaves 2, too few even for three dots, so the result is 1 and an empty path.
  const struct {
    int32_t opt, drv;
    const char* dir;
    const char* file;
    int32_t maxlen, result;
    const char* path;
  } paths[] = {
      {1, 1, "C:\\dwg", "part1.vgd", 33, 0, "pc01:C:\\dwg\\part1.vgd"},
      {0, 1, "C:\\dwg", "part1.vgd", 33, 0, "C:\\dwg\\part1.vgd"},
      {7, 1, "C:\\dwg\\", "part1.vgd", 33, 0, "C:\\dwg\\part1.vgd"},
      {1, 2, "/home/dwg", "a.vgd", 33, 0, "unixhost:/home/dwg/a.vgd"},
      {1, 2, "/", "a.vgd", 33, 0, "unixhost:/a.vgd"},
      {1, 4, "C:\\dwg", "", 33, 0, "C:\\dwg"},
      {1, 2, "/home/dwg", "", 11, 1, ""},
      {1, 3, "/x", "a", 33, 1, ""},
      {1, 5, "C:\\x", "a", 33, 1, ""},
  };
  for (const auto& p : paths) {
    char path[80];
    EXPECT_EQ(C_osut_mkpath2_len(p.opt, p.drv, p.dir, p.file, p.maxlen, path), p.result) << p.dir;
    EXPECT_STREQ(path, p.path) << p.dir;
  }
  char path[80];
  // This form takes no length and applies a limit of its own: the full path would be 52
  // characters, the shown one is 26. The directory is what gets shortened, while host and file
  // name stay whole.
  EXPECT_EQ(C_osut_mkpath2(1, 2, "/home/verylongdirectory/of/drawings/x", "a.vgd", path), 0);
  EXPECT_STREQ(path, "unixhost:/home/.../x/a.vgd");
}
