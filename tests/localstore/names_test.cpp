// Routines shared by the classes: store path builders and name rules,
// drawing-name rules, wildcards, attribute texts and patterns, search
// entries, the directory scanners and the record sort.
#include "pklio_env.h"

#include <algorithm>
#include "win/files.h"

using namespace pktest;

namespace {

// In these tests C:\WORK names the directory that host_write fills.
class PkNames : public PkEnv {};

TEST_F(PkNames, StorePathBuildersAndDriveNames) {
  char out[300];
  // The result is the length without the final zero: 2 + 7 for the drive and \VGRAPH, then 5 for
  // \GRP1, makes 14. An empty user adds no backslash.
  EXPECT_EQ(S_loc_path_user("C:", "GRP1", "", out), 14);
  EXPECT_STREQ(out, "C:\\VGRAPH\\GRP1");
  // Group names are cut to four characters and user names to six, so GROUP99 becomes GROU and
  // USERNAME1 becomes USERNA.
  EXPECT_EQ(S_loc_path_user("C:", "GROUP99", "USERNAME1", out), int32_t(std::strlen("C:\\VGRAPH\\GROU\\USERNA")));
  EXPECT_STREQ(out, "C:\\VGRAPH\\GROU\\USERNA");
  S_loc_path_root("D:", out);
  EXPECT_STREQ(out, "D:\\VGRAPH");
  char drive[4];
  S_loc_drive_name("D:\\DATA", drive);
  EXPECT_STREQ(drive, "D:");
}

// Zero means the path fits the rule, and no path here fits both. Letter case does not matter, and
// MYVGRAPH2 shows that the store directory's name only has to contain VGRAPH. A user file has one
// more directory level; its extensions H01 and 1AB pass where 201 does not, and a letter among the
// six digits fails both checks.
TEST_F(PkNames, StoreFileRules) {
  struct Case {
    const char* path;
    int16_t group, user;
  } cases[] = {
      {"c:\\vgraph\\grp1\\vg000123.xxx", 0, VGSV_BADNAME},
      {"C:\\VGRAPH\\GRP1\\USER01\\VG000123.H01", VGSV_BADNAME, 0},
      {"C:\\VGRAPH\\GRP1\\USER01\\VG000123.201", VGSV_BADNAME, VGSV_BADNAME},
      {"C:\\MYVGRAPH2\\G\\U\\VG000001.1AB", VGSV_BADNAME, 0},
      {"C:\\DATA\\GRP1\\VG000123.XXX", VGSV_BADNAME, VGSV_BADNAME},
      {"C:\\VGRAPH\\GRP1\\VG00012X.XXX", VGSV_BADNAME, VGSV_BADNAME},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S_loc_chk_groupfile(c.path), c.group) << c.path;
    EXPECT_EQ(S_loc_chk_userfile(c.path), c.user) << c.path;
  }
}

// The cases sit on the edges of the rule: 20 characters before the dot pass and 21 fail, as does
// an extension of four. A blank may stand inside the name, but not just before the dot or at the
// end. A name without a dot or with nothing before it is refused.
TEST_F(PkNames, DrawingNameRule) {
  struct Case {
    const char* name;
    int16_t want;
  } cases[] = {{"ABC.VGD", 0},
               {"A+B.VGD", 0},
               {"A B.VGD", 0},
               {"ABC", VGSV_NOTV3},
               {"ABC.VGDX", VGSV_NOTV3},
               {"ABCDEFGHIJKLMNOPQRSTU.V", VGSV_NOTV3},
               {"ABCDEFGHIJKLMNOPQRST.V", 0},
               {"ABC .VGD", VGSV_NOTV3},
               {"ABC.VG ", VGSV_NOTV3},
               {".VGD", VGSV_NOTV3},
               {"ABCDEFGHIJKLMNOPQRSTUVWXY", VGSV_NOTV3}};
  for (const Case& c : cases) EXPECT_EQ(S_lst_chkdwgname(c.name), c.want) << c.name;
}

TEST_F(PkNames, WildcardsPatternsAndPermissions) {
  char w[64] = "A***B*";
  // Works in place: a run of stars shrinks to one, so the text never needs more room here.
  EXPECT_EQ(S_lst_normwild(w), 0);
  EXPECT_STREQ(w, "A*B*");
  char longw[64] = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  // The same 25 characters are too long for S_lst_normwild but accepted by S_lst_normwild5.
  EXPECT_EQ(S_lst_normwild(longw), VGSV_NOTV3);
  EXPECT_EQ(S_lst_normwild5(longw), 0);
  char pat[32];
  // Letters are raised to upper case, anything but Y and N becomes a question mark, and the rest
  // is filled up to 31 characters; the 32nd byte is the final zero.
  S_lst_attrpattern("yn?x", pat);
  EXPECT_EQ(std::string(pat), "YN" + std::string(29, '?'));
  // Adding bit 2 to the input adds 2 to the result: 1 gives 4 and 3 gives 6.
  EXPECT_EQ(S_lst_permbits(3), 6);
  EXPECT_EQ(S_lst_permbits(1), 4);
}

TEST_F(PkNames, AttributeTextAndHiddenFiles) {
  host_write("RO.DAT", {1});
  ASSERT_TRUE(SetFileAttributesA("C:\\WORK\\RO.DAT", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
  char text[32];
  EXPECT_EQ(S_lst_attrtext("C:\\WORK\\RO.DAT", text), 0);
  EXPECT_EQ(text[0], 'Y');
  EXPECT_EQ(text[1], 'N');
  EXPECT_EQ(text[11], 'Y');
  EXPECT_EQ(text[13], 'N');
  EXPECT_EQ(text[2], '-');
  // The file is not marked hidden, yet the check denies it: the attributes set above are enough.
  EXPECT_EQ(S_loc_chk_hidden("C:\\WORK\\RO.DAT"), VGSV_DENIED);
  EXPECT_EQ(S_loc_chk_hidden("C:\\WORK\\NONE.DAT"), VGSV_NOTFOUND);
  // On failure the text is still filled, with 31 dashes, replacing what the earlier call left
  // there.
  EXPECT_EQ(S_lst_attrtext("C:\\WORK\\NONE.DAT", text), VGSV_SHBUF);
  EXPECT_EQ(std::string(text), std::string(31, '-'));
}

TEST_F(PkNames, SearchEntriesPackTheirStampsBigEndian) {
  TAG_CLU_DRMCM rec;
  std::memset(&rec, ' ', sizeof rec);
  std::memcpy(rec.v3.txtyer, "2003045 ", 8);
  std::memcpy(rec.v3.txttim, "0705", 4);
  std::memcpy(rec.v3.offyer, "2004001 ", 8);
  std::memcpy(rec.v3.offtim, "2359", 4);
  uint8_t e[92];
  std::memset(e, 0, sizeof e);
  S_lst_makeent(3, &rec, "A1.VGD", e);
  // The stamp is the seven date digits followed by the hour: 2003045 and 07 make 200304507, which
  // fits in 32 bits. With the high byte first, comparing the raw bytes gives the order in time.
  uint32_t crt = uint32_t(e[0]) << 24 | uint32_t(e[1]) << 16 | uint32_t(e[2]) << 8 | e[3];
  EXPECT_EQ(crt, 200304507u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e + 12)), "A1.VGD");
  char name[81];
  S_lst_entname(e, name);
  EXPECT_STREQ(name, "A1.VGD");
  uint8_t e5[57];
  std::string attr = "YY" + std::string(29, 'N');
  S_lst_makeent5(3, &rec, "A1.VGD", attr.c_str(), e5);
  EXPECT_EQ(e5[53], 0);
  // The two leading Y characters set the two lowest bits, 1 + 2 = 3. The value is stored high byte
  // first, so the 3 lands in the last of the 57 bytes, and S_lst_ent5rec turns the bits back into
  // the same 31 characters.
  EXPECT_EQ(e5[56], 3);
  char back[32];
  S_lst_ent5rec(e5, name, back);
  EXPECT_STREQ(name, "A1.VGD");
  EXPECT_EQ(std::string(back), attr);
}

TEST_F(PkNames, StreamingScanSkipsLongNamesAndClosesRows) {
  host_write("SHORT.DAT", {1});
  // One character over the limit of 80 given to the scan below: the name has to be skipped without
  // ending the scan.
  host_write(std::string(81, 'L'), {1});
  int16_t idx = -1;
  ASSERT_EQ(S_dir_scanopen("C:\\WORK\\", &idx), 0);
  char name[81];
  std::vector<std::string> seen;
  int32_t attr = 0;
  while (S_dir_scannameattr(idx, 80, name, &attr) == 0) seen.push_back(name);
  EXPECT_EQ(seen, std::vector<std::string>{"SHORT.DAT"});
  EXPECT_EQ(S_dir_scanclose(idx), 0);
  // A row can be closed once; the second close reports an error. A missing directory and a file
  // used as a directory, tried next, have different codes.
  EXPECT_EQ(S_dir_scanclose(idx), VGSV_IOERR);
  EXPECT_EQ(S_dir_scanopen("C:\\NODIR", &idx), VGSV_NODIR);
  EXPECT_EQ(S_dir_scanopen("C:\\WORK\\SHORT.DAT", &idx), VGSV_IOERR);
  int16_t rows[5];
  // There is room for five open scans, and the sixth is refused. All five fit only because the
  // first scan was closed and the failed opens kept no row.
  for (int16_t& r : rows) ASSERT_EQ(S_dir_scanopen("C:\\WORK", &r), 0);
  EXPECT_EQ(S_dir_scanopen("C:\\WORK", &idx), VGSV_IOERR);
  for (int16_t r : rows) S_dir_scanclose(r);
}

TEST_F(PkNames, NameListsFilterHiddenAndSystemEntries) {
  host_write("A.VGD", {1});
  host_write("H.VGD", {1});
  host_write("S.VGD", {1});
  mkdir(host("SUBDIR").c_str(), 0700);
  ASSERT_TRUE(SetFileAttributesA("C:\\WORK\\H.VGD", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA("C:\\WORK\\S.VGD", FILE_ATTRIBUTE_SYSTEM));
  int32_t n = 0;
  int16_t idx = -1;
  // The number is a mask of accepted attributes: -7 has every bit set except 2 and 4, the hidden
  // and system attributes. A subdirectory passes it.
  ASSERT_EQ(S_dir_loadnames_attr("C:\\WORK", -7, &n, &idx), 0);
  std::vector<std::string> names;
  char name[82];
  while (S_dir_nextname(idx, 81, name) == 0) names.push_back(name);
  // The order in which a directory lists its names is not fixed, so they are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.VGD", "SUBDIR"}));
  EXPECT_EQ(S_dir_freenames(idx), 0);
  mkdir(host("EMPTY").c_str(), 0700);
  // An existing but empty directory is an error as well, with a code other than that of a missing
  // one.
  EXPECT_EQ(S_dir_loadnames("C:\\WORK\\EMPTY", &n, &idx), VGSV_IOERR);
  EXPECT_EQ(S_dir_loadnames("C:\\WORK\\NONE", &n, &idx), VGSV_NODIR);
}

TEST_F(PkNames, ShellSortOrderAndKeyChecks) {
  // Five 4-byte records sorted by their first byte: equal records change order.
  const char* src = "Z0\0\0K1\0\0L0\0\0K2\0\0K3\0\0";
  char dst[20];
  // Direction, offset, length and kind of the key, in that order.
  TAG_LSTSRTKEY key{1, 0, 1, 3};
  ASSERT_EQ(S_lst_sort(src, dst, 20, 4, 1, &key), 0);
  std::string order;
  for (int i = 0; i < 5; ++i) order += std::string(dst + 4 * i, 2) + " ";
  // K1, K2, K3 come out as K3, K1, K2. The expected text pins this exact order, so a stable sort
  // in place of the present one would fail here.
  EXPECT_EQ(order, "K3 K1 K2 L0 Z0 ");
  // The first key has no valid direction. The second starts at offset 2 with length 3 and so ends
  // at 5, beyond the 4-byte record.
  TAG_LSTSRTKEY bad_dir{0, 0, 1, 3}, bad_len{1, 2, 3, 3};
  std::memset(dst, 'x', sizeof dst);
  EXPECT_EQ(S_lst_sort(src, dst, 20, 4, 1, &bad_dir), VGSV_REJECTED);
  EXPECT_EQ(S_lst_sort(src, dst, 20, 4, 1, &bad_len), VGSV_REJECTED);
  // 19 bytes do not divide into 4-byte records. The untouched x shows that sizes and keys are
  // checked before anything is written.
  EXPECT_EQ(S_lst_sort(src, dst, 19, 4, 1, &key), VGSV_REJECTED);
  EXPECT_EQ(dst[0], 'x');
  // Numbers: "  12X" gives 12, "X12" gives 0.
  const char* nums[] = {"  12X", "X12  ", "  3  "};
  char numsrc[15], numdst[15];
  for (int i = 0; i < 3; ++i) std::memcpy(numsrc + 5 * i, nums[i], 5);
  TAG_LSTSRTKEY num{1, 0, 5, 1};
  ASSERT_EQ(S_lst_sort(numsrc, numdst, 15, 5, 1, &num), 0);
  EXPECT_EQ(std::string(numdst, 15), std::string("X12    3    12X"));
}

TEST_F(PkNames, TextKeysLeaveOutTheExtensionByDefault) {
  // Makes the next S_lst_sortopt read the environment again. It comes first because an earlier
  // test may have left another option in force, and it is needed after each change of the
  // variable.
  pk_sortopt_reset();
  EXPECT_EQ(S_lst_sortopt(), 2);
  EXPECT_EQ(S_lst_cmptext("ab01", "AB01"), 0);
  const char recs[3][12] = {"AB10.VGD", "AB09.VGD", "AB01.XYZ"};
  char dst[36];
  // The key spans the whole 12-byte record, name and zero padding together; the sort itself leaves
  // the extension out.
  TAG_LSTSRTKEY text{1, 0, 12, 2};
  ASSERT_EQ(S_lst_sort(recs, dst, 36, 12, 1, &text), 0);
  EXPECT_STREQ(dst, "AB01.XYZ");
  EXPECT_STREQ(dst + 12, "AB09.VGD");
  EXPECT_STREQ(dst + 24, "AB10.VGD");
  setenv("DEV_VGOSFLOPT", "1", 1);
  pk_sortopt_reset();
  EXPECT_EQ(S_lst_sortopt(), 1);
  unsetenv("DEV_VGOSFLOPT");
}

// The system-locale comparison under code page 932: case, full and half
// width, hiragana and katakana, and voicing and accent marks are ignored;
// then code-point order. A text the code page cannot decode compares as 1.
TEST_F(PkNames, SystemLocaleComparisonFoldsCaseWidthKanaAndMarks) {
  // The code page is changed again further down without any reset between, so the comparison has
  // to notice the new value by itself.
  setenv("VG_CODEPAGE", "932", 1);
  struct Case {
    const char *a, *b;
    int32_t want;
  } cases[] = {
      {"ab01", "AB01", 0},
      {"\x82\x60\x82\x61\x82\x4f\x82\x50", "AB01", 0},  // full-width "ＡＢ０１"
      {"ab01", "\x82\x60\x82\x61\x82\x4f\x82\x50", 0},
      {"\xB6", "\x83\x4A", 0},                           // half-width ｶ, katakana カ
      {"\x82\xA9", "\x83\x4A", 0},                       // hiragana か, katakana カ
      {"\x82\xAA", "\x83\x4A", 0},                       // hiragana が (voiced) and カ
      {"\xB6\xDE", "\x83\x4B", 0},                       // half-width ｶﾞ and ガ
      {"AB09", "AB10", -1},
      {"AB10", "AB09", 1},
      {"\x83\x4A", "\x83\x4C", -1},                      // カ before キ
      {"ABC", "AB", 1},
      {"\x81", "A", 1},                                  // a lone lead byte cannot be decoded
      {"A", "\x81", 1},
  };
  // A text that cannot be decoded gives 1 on either side, so swapping the arguments does not
  // always flip the sign.
  for (const Case& c : cases) EXPECT_EQ(S_lst_cmptext(c.a, c.b), c.want) << c.a << " / " << c.b;
  setenv("VG_CODEPAGE", "1252", 1);
  EXPECT_EQ(S_lst_cmptext("\xE9t\xE9", "ETE"), 0);  // été
  unsetenv("VG_CODEPAGE");
}

// With the system-locale comparison (option 1: whole texts) the sort gives
// the order of S_lst_cmptext; its keys are prepared once per record.
TEST_F(PkNames, SortWithTheSystemLocaleComparison) {
  setenv("VG_CODEPAGE", "932", 1);
  setenv("DEV_VGOSFLOPT", "1", 1);
  pk_sortopt_reset();
  const char recs[5][12] = {"b2", "\x82\x60\x82\x50", "a2", "\x81", "A1"};  // "Ａ１" full width
  char dst[60];
  TAG_LSTSRTKEY text{1, 0, 12, 2};
  ASSERT_EQ(S_lst_sort(recs, dst, 60, 12, 1, &text), 0);
  // The zero padding of each record ends its string, so a record can be read as plain text.
  std::vector<std::string> got, want;
  for (int i = 0; i < 5; ++i) got.emplace_back(dst + 12 * i);
  // The same order from the unprepared sort of record pointers.
  const uint8_t* ptrs[5];
  for (int i = 0; i < 5; ++i) ptrs[i] = reinterpret_cast<const uint8_t*>(recs[i]);
  // Full-width A1 and plain A1 compare as equal, and the lone lead byte compares as 1 both ways,
  // so the final order depends on each step of the sort. The two results agree only if the
  // prepared keys compare just as S_lst_cmptext does.
  S_lst_shellsort(ptrs, 1, &text, 5);
  for (int i = 0; i < 5; ++i) want.emplace_back(reinterpret_cast<const char*>(ptrs[i]));
  EXPECT_EQ(got, want);
  // Position of a text in the sorted result; one that is missing gives 5, past the last record.
  auto at = [&](const std::string& t) { return std::find(got.begin(), got.end(), t) - got.begin(); };
  EXPECT_LT(at("A1"), at("a2"));
  EXPECT_LT(at("\x82\x60\x82\x50"), at("a2"));
  EXPECT_LT(at("a2"), at("b2"));
  unsetenv("DEV_VGOSFLOPT");
  unsetenv("VG_CODEPAGE");
  // Both variables are gone by now, so this returns later tests to the default option.
  pk_sortopt_reset();
}

}  // namespace
