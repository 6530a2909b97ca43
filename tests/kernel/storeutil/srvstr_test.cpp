#include "srvstr.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "drmconv.h"
#include "srvfile.h"
#include "vgsvstat.h"
#include "storeutil_env.h"
#include "v3fixture.h"

TEST(StorePaths, SplitsRespectDoubleByteTrailBackslashes) {
  char dir[256];
  // "C:\A\<0x95 0x5C>\B.VGD": the backslash after 0x95 is a trail byte.
  const char sjis[] = "C:\\A\\X\x95\\Y\\B.VGD";
  EXPECT_EQ(S_utl_str_getdir(sjis, dir), int32_t(std::strlen("C:\\A\\X\x95\\Y")));
  EXPECT_STREQ(dir, "C:\\A\\X\x95\\Y");
  const char last_is_trail[] = "C:\\DIR\\NAME\x95\\";
  EXPECT_STREQ((S_utl_str_getdir(last_is_trail, dir), dir), "C:\\DIR");
  struct Case {
    const char* path;
    const char* dir;
    const char* fname;
  } cases[] = {
      {"A.VGD", "", "A.VGD"},
      {"C:\\VGRAPH\\A.VGD", "C:\\VGRAPH", "A.VGD"},
      {"/tmp/x/a.vgd", "/tmp/x", "a.vgd"},
      {"\\A.VGD", "", "A.VGD"},
  };
  for (const Case& c : cases) {
    std::string p = c.path;
    S_utl_str_getdir(c.path, dir);
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(S_utl_str_getfname(p.data()), c.fname) << c.path;
  }
}

TEST(StorePaths, Extensions) {
  char p1[64] = "C:\\DIR.X\\NAME";
  EXPECT_EQ(S_utl_str_getextension(p1), nullptr);  // the only dot is in a directory name
  EXPECT_STREQ(S_utl_str_chgextension(p1, "VGD"), "C:\\DIR.X\\NAME.VGD");
  char p2[64] = "C:\\D\\A.B.VGD";
  EXPECT_STREQ(S_utl_str_getextension(p2), "VGD");
  EXPECT_STREQ(S_utl_str_chgextension(p2, "CMP"), "C:\\D\\A.B.CMP");
  EXPECT_STREQ(S_utl_str_delextension(p2), "C:\\D\\A.B");
}

// A path is joined whole or refused, never cut: a folder longer than the
// store holds, or a path that does not fit its buffer with its terminator,
// is refused with the output left empty.
TEST(StorePaths, MakeFullPathJoinsWholeOrRefuses) {
  const std::string dir255(255, 'd'), dir256(256, 'd');
  struct Case {
    std::string dir, name;
    size_t size;
    int32_t status;
    std::string path;
  } const cases[] = {
      {"C:\\DIR\\", "A.VGD", 512, 0, "C:\\DIR\\A.VGD"},
      {"C:\\DIR", "A.VGD", 512, 0, "C:\\DIR\\A.VGD"},
      // A folder ending in a double-byte character whose trail byte is "\".
      {"C:\\D\x95\\", "A", 512, 0, "C:\\D\x95\\\\A"},
      {"/tmp/x", "a", 512, 0, "/tmp/x/a"},
      {"/tmp/x/", "a", 512, 0, "/tmp/x/a"},
      {"", "a", 512, 0, "\\a"},
      {dir255, "f", 512, 0, dir255 + "\\f"},
      {dir256, "f", 512, VGSV_BADNAME, ""},  // the store holds no such folder: never cut to 255
      {"/x", "abc", 7, 0, "/x/abc"},         // six bytes and the terminator
      {"/x", "abcd", 7, VGSV_BADNAME, ""},
      {"/x/", "abc", 7, 0, "/x/abc"},
      {"/x/", "abcd", 7, VGSV_BADNAME, ""},
      {dir255, std::string(800, 'n'), 1024, VGSV_BADNAME, ""},
      {dir255, std::string(767, 'n'), 1024, 0, dir255 + "\\" + std::string(767, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir.substr(0, 20) + " (" + std::to_string(c.dir.size()) + ") " + c.name.substr(0, 20) + " in " +
                 std::to_string(c.size));
    std::vector<char> out(c.size, 'x');  // exactly the size given, so that a write past it is caught
    EXPECT_EQ(S_utl_str_makefpath(out.data(), out.size(), c.dir.c_str(), c.name.c_str()), c.status);
    EXPECT_EQ(std::string(out.data()), c.path);
  }
}

using StorePathFiles = StoreEnv;

// The store's calls that join a folder and a name into a buffer of their
// own refuse a path that does not fit it (a name of 800 bytes after a
// folder of 255 ran past a buffer of 1,024), and one whose folder is longer
// than the store holds: cut to 255 bytes, it named the folder above it,
// whose drawing they read and wrote in its place.
TEST_F(StorePathFiles, CallsThatJoinAPathRefuseOneThatDoesNotFit) {
  std::string upper = dir_;  // 254 bytes, in parts of at most 200
  while (upper.size() < 254) {
    const size_t rest = 254 - upper.size();
    upper += "/" + std::string(rest - 1 <= 200 ? rest - 1 : rest - 201 >= 2 ? 200 : 100, 'u');
    ASSERT_EQ(mkdir(upper.c_str(), 0700), 0) << upper;
  }
  const std::string longer = upper + "/y";  // 256 bytes: its first 255 are `upper` and its slash
  ASSERT_EQ(mkdir(longer.c_str(), 0700), 0);
  const std::vector<uint8_t> drawing = v3fix::build(v3fix::model_header_only());
  v3fix::write_file(upper + "/v.vgd", drawing);
  v3fix::write_file(longer + "/v.vgd", drawing);
  const std::string name800(800, 'n'), dir255 = upper + "/";
  TAG_CLU_DRMCM rec;
  int16_t type = -1;
  ASSERT_EQ(S_clu_get_drmcm(dir255.c_str(), "v.vgd", &type, &rec), 0);
  struct Case {
    bool put;
    std::string dir, name;
  } const cases[] = {
      {false, longer, "v.vgd"},
      {false, dir255, name800},
      {true, longer, "v.vgd"},
      {true, dir255, name800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.put ? "put " : "get ") + std::to_string(c.dir.size()) + " + " +
                 std::to_string(c.name.size()));
    if (c.put) std::memcpy(rec.v3.txtar1, "NOT THIS ONE", 12);
    EXPECT_EQ(c.put ? S_clu_put_drmcm(c.dir.c_str(), c.name.c_str(), 3, &rec)
                    : S_clu_get_drmcm(c.dir.c_str(), c.name.c_str(), &type, &rec),
              VGSV_BADNAME);
  }
  EXPECT_EQ(v3fix::read_file(upper + "/v.vgd"), drawing);  // the folder above was not written either
}

TEST(StoreStrings, CaseConversionStepsOverDoubleByteCharacters) {
  char t[] = "ab\x82" "a" "cd";  // 0x82 'a' is one double-byte character
  EXPECT_STREQ(S_srv_strupr(t), "AB\x82" "a" "CD");
  char u[] = "AB\x82" "A" "CD";
  EXPECT_STREQ(S_srv_strlwr(u), "ab\x82" "A" "cd");
  char lead_at_end[] = "a\x82";
  EXPECT_STREQ(S_srv_strupr(lead_at_end), "A\x82");
  EXPECT_EQ(S_srv_stricmp("abc", "ABC"), 0);
  EXPECT_LT(S_srv_stricmp("abc", "ABD"), 0);
  EXPECT_EQ(S_srv_strnicmp("abcX", "ABCy", 3), 0);
  EXPECT_EQ(S_srv_iskanji1(0x81), 1);
  EXPECT_EQ(S_srv_iskanji1(0xA0), 0);
  EXPECT_EQ(S_srv_iskanji1(0xFC), 1);
}

TEST(StoreStrings, SearchAndTokens) {
  const char* text = "DRAWING";
  EXPECT_EQ(S_srv_strstr_wild(text, "A,I"), text + 2);
  EXPECT_EQ(S_srv_strstr_wild(text, ""), text);
  EXPECT_EQ(S_srv_strstr_wild(text, "XYZ"), nullptr);
  int32_t pos = -1;
  EXPECT_EQ(S_srv_utl_dbstrstr("ABCDEF", "CD", &pos), 0);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(S_srv_utl_dbstrstr("CD", "ABCDEF", &pos), 0);  // the shorter inside the longer
  EXPECT_EQ(pos, 2);
  // "A" matches inside the double-byte character 0x82 'A' only: no match on a boundary.
  EXPECT_EQ(S_srv_utl_dbstrstr("\x82" "AB", "AB", &pos), -1);
  EXPECT_EQ(S_srv_utl_dbstrstr("\x82" "AAB", "AB", &pos), 0);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(S_srv_utl_dbstrstr("", "A", &pos), -1);

  char list[] = ";;A;BC;";
  char* cont = nullptr;
  EXPECT_STREQ(S_utl_strtok(list, ";", &cont), "A");
  EXPECT_STREQ(S_utl_strtok(cont, ";", &cont), "BC");
  EXPECT_EQ(S_utl_strtok(cont, ";", &cont), nullptr);
  char delims_only[] = ";;";
  char* tok = S_utl_strtok(delims_only, ";", &cont);
  ASSERT_NE(tok, nullptr);
  EXPECT_STREQ(tok, "");
}

TEST(StorePatterns, Matcher) {
  struct Case {
    const char* text;
    const char* pattern;
    int32_t result;
  } cases[] = {
      {"ABCD", "AB", 2}, {"ABCD", "B*", 0}, {"ABCD", "A*", 4}, {"ABCD", "A?C", 3},
      {"ABCD", "*C", 3}, {"ABCD", "*X", 0}, {"\x82" "AB", "?B", 3}, {"AB", "???", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(S_utl_stcpmax(c.text, c.pattern), c.result) << c.text << " " << c.pattern;
  EXPECT_EQ(S_utl_stcpmax_sjis("ABCD", "AB"), 2);
}

TEST(StorePatterns, WildcardTests) {
  struct Case {
    const char* name;
    const char* pattern;
    int32_t result;
  } os[] = {
      {"ABC.VGD", "*.vgd", 1}, {"ABC.VGD", "?.VGD", 2}, {"ABC.VGD", "A*", 1},
      {"ABC.VGD", "ABC", 2},   {"abc.vgd", "A?C.*", 1}, {"ABC.VGD", "*.VGDX", 2},
  };
  for (const Case& c : os) EXPECT_EQ(S_dwg_os_wildcheck(c.name, c.pattern), c.result) << c.name << " " << c.pattern;
  EXPECT_EQ(S_dwg_os_multiwildcheck("ABC.VGD", "*.TXT;*.vgd"), 1);
  EXPECT_EQ(S_dwg_os_multiwildcheck("ABC.VGD", "*.TXT;B*"), 2);
  EXPECT_EQ(S_dwg_vg_wildcheck("AB12", "A,,2", 0), 1);
  EXPECT_EQ(S_dwg_vg_wildcheck("AB12", "A,,2", 1), 2);
  EXPECT_EQ(S_dwg_vg_wildcheck("AB12", "a??2", 1), 1);
  EXPECT_EQ(S_dwg_vg_wildcheck("AB12", "A,,", 0), 2);

  char a[] = "A", b[] = "B", c[] = "C";
  char pa[] = "A", pb[] = "B*", pq[] = "?", px[] = "X";
  char* items[] = {a, b, c};
  char* pats[] = {pa, pb, pq};
  char* pats_bad[] = {pa, pb, px};
  EXPECT_EQ(S_dwg_filelocation_wildcheck(2, items, pats), 1);
  EXPECT_EQ(S_dwg_filelocation_wildcheck(2, items, pats_bad), 2);
  EXPECT_EQ(S_dwg_filelocation_wildcheck(9, nullptr, nullptr), 1);

  const int16_t fields[8] = {4, 3, 0};
  EXPECT_EQ(S_dwg_vg_multiwildcheck("ABCDXYZ", fields, "A*,X?Z", 0), 1);
  EXPECT_EQ(S_dwg_vg_multiwildcheck("ABCDXYZ", fields, "A*,Y*", 0), 2);
  EXPECT_EQ(S_dwg_vg_multiwildcheck("ABCDXYZ", fields, "ABCD,XYZ", 1), 1);
  EXPECT_EQ(S_dwg_vg_multiwildcheck("ABCDXYZ", fields, "ABCD,XY", 1), 2);
}

TEST(StoreNames, HexCoding) {
  char hex[41], name[21];
  EXPECT_EQ(S_dwg_namectoh("AB", hex), 0);
  EXPECT_STREQ(hex, "4142");
  EXPECT_EQ(S_dwg_namehtoc("4142", name), 0);
  EXPECT_STREQ(name, "AB");
  S_dwg_namectoh("\x95\x5C" "ABCDEFGHIJKLMNOPQRSTUVW", hex);
  EXPECT_EQ(std::strlen(hex), 40u);
  EXPECT_EQ(std::string(hex, 4), "955C");
  S_dwg_namehtoc(hex, name);
  EXPECT_EQ(std::string(name), std::string("\x95\x5C" "ABCDEFGHIJKLMNOPQR"));
  S_dwg_namehtoc("414", name);  // a last single digit alone
  EXPECT_EQ(std::string(name), std::string("A\x04"));
}

// A module is looked for in the current folder, then along "PATH"; with no
// "PATH" it is not looked for at all.
class ModulePath : public StoreEnv {
 protected:
  void SetUp() override {
    StoreEnv::SetUp();
    if (const char* p = std::getenv("PATH")) saved_path_ = p;
    ASSERT_GT(S_srv_getcwd(saved_cwd_, int32_t(sizeof saved_cwd_)), 0);
    ASSERT_EQ(S_srv_mkdir("C:\\CUR", 0), 0);
    ASSERT_EQ(S_srv_mkdir("C:\\LIB", 0), 0);
    ASSERT_TRUE(v3fix::write_file(home_ + "/drive_c/CUR/HERE.DLL", {}));
    ASSERT_TRUE(v3fix::write_file(home_ + "/drive_c/CUR/BOTH.DLL", {}));
    ASSERT_TRUE(v3fix::write_file(home_ + "/drive_c/LIB/BOTH.DLL", {}));
    ASSERT_TRUE(v3fix::write_file(home_ + "/drive_c/LIB/LIB.DLL", {}));
    ASSERT_EQ(S_srv_chdir("C:\\CUR"), 0);
  }
  void TearDown() override {
    S_srv_chdir(saved_cwd_);
    setenv("PATH", saved_path_.c_str(), 1);
    StoreEnv::TearDown();
  }
  std::string saved_path_;
  char saved_cwd_[512] = {};
};

TEST_F(ModulePath, CurrentFolderThenThePathAndNothingWithoutAPath) {
  struct Case {
    const char* path;
    const char* name;
    int32_t want;
    const char* found;
  } cases[] = {
      {"C:\\NONE;C:\\LIB", "LIB.DLL", 0, "C:\\LIB\\LIB.DLL"},
      {"C:\\LIB", "BOTH.DLL", 0, "\\CUR\\BOTH.DLL"},  // the current folder first
      {"C:\\LIB", "NONE.DLL", -1, ""},
      {"", "HERE.DLL", -1, ""},  // no path: not even the current folder
      {"C:\\LIB", nullptr, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + (c.name ? c.name : "(null)"));
    setenv("PATH", c.path, 1);
    char out[1024] = "x";
    EXPECT_EQ(C_get_module_path(c.name, out), c.want);
    if (c.want == 0) {
      EXPECT_NE(std::strstr(out, c.found), nullptr) << out;
    } else {
      EXPECT_STREQ(out, "");
    }
  }
  // A name too long for any folder is refused, not copied.
  setenv("PATH", "C:\\LIB", 1);
  std::string longname(3000, 'A');
  char out[1024];
  EXPECT_EQ(C_get_module_path(longname.c_str(), out), -1);
}
