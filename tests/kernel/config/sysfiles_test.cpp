// System files and key tables: line format, look-ups with their
// treatments, key-table drivers with defaults and handlers, the front
// end's handlers, the error queue and the number converters.
#include "config_fixture.h"
#include "cfgblocks.h"
#include "subcore.h"
#include "sysfiles.h"
#include "vvtbl.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using SystemFiles = ConfigFixture;

namespace {

const std::string kLong(400, 'v');
// A line of more than 2043 characters whose characters from 2044 on read
// like a line of their own: they are dropped with the rest of the line,
// never taken as a key.
const std::string kSpilling = "W=" + std::string(2041, 'w') + "SPILL=1";

// "VGFILE5.SYS" of the first tests: remarks, "#" keys, a repeated key,
// lines without "=", an over-long key and an over-long line.
void write_vgfile(ConfigFixture& f) {
  f.write_lines("C:\\VGRAPH\\VGFILE5.SYS",
                {
                    "* a remark line",
                    "DRWSYS = LOCALOS   * the local store",
                    "#WRKDRV=\tc",
                    "KEY = a",
                    "NO EQUALS SIGN",
                    "KEY = b",
                    "= no key",
                    "LONGKEYNAME12345 = cut key",
                    "V=" + kLong,
                    "NEXT = 1",
                    kSpilling,
                    "TABBED\t= tab",
                    "SPLIT = a,,b , c",
                    "PADDED   =  Mixed Case  ",
                    "UNKNOWN = ignored",
                    "",
                });
}

std::vector<std::string> slots(const esys_values v, int n = ESYS_VALUES) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(v[i]);
  return out;
}

// Handler calls recorded by the test tables.
std::vector<std::vector<std::string>> calls;
int32_t record(int32_t code, esys_values data) {
  if (code != 1) return code;
  calls.push_back(slots(data, 3));
  return 0;
}

esys_db entry(const char* key, int32_t instantly, std::vector<std::string> defaults) {
  esys_db e{};
  std::strncpy(e.Keyword, key, sizeof e.Keyword - 1);
  e.Instantly_flag = instantly;
  e.Split_flag = 1;
  e.Call_back = record;
  e.Data_num = int32_t(defaults.size());
  for (size_t i = 0; i < defaults.size(); ++i) std::strncpy(e.Data[i], defaults[i].c_str(), ESYS_DEFAULT_SIZE - 1);
  return e;
}

}  // namespace

TEST_F(SystemFiles, LinesKeysAndValuesAsStored) {
  write_vgfile(*this);
  ASSERT_EQ(CFU_init_ReadFileData(2), 0);
  EXPECT_EQ(CFU_init_ReadFileData(2), -1);  // read once

  // No CR, no newline and no remark reaches a stored key or value.
  const esys_read_file& file = CFU_ESYSDT.ReadFile[0];
  ASSERT_EQ(file.FileMode, 2);
  EXPECT_EQ(file.KeywordNum, 13);
  for (int32_t i = 0; i < file.KeywordNum; ++i) {
    EXPECT_EQ(std::strpbrk(file.FileData[i].Data, "\r\n*"), nullptr) << i;
    EXPECT_EQ(std::strpbrk(file.FileData[i].Keyword, "\r\n"), nullptr) << i;
  }

  char value[ESYS_DATA_SIZE];
  const struct {
    const char* key;
    const char* value;
  } plain[] = {
      {"DRWSYS", "LOCALOS"},         // remark and trailing blanks cut
      {"WRKDRV", "c"},               // "#" key answers for the key without it; tab after "=" skipped
      {"KEY", "b"},                  // last occurrence
      {"LONGKEYNAME", "cut key"},    // key cut to 11 characters
      {"NEXT", "1"},                 // the over-long line did not spill into the next
      {"SPILL", ""},                 // nor did the tail of a line of more than 2043 characters
      {"TABBED", ""},                // a key ends at a blank only: the line's key is "TABBED<tab>"
      {"TABBED\t", "tab"},
      {"PADDED", "Mixed Case"},      // leading and trailing blanks gone, inner kept
      {"", "no key"},                // an empty key matches only an empty search key
      {"MISSING", ""},
  };
  for (const auto& p : plain) {
    EXPECT_EQ(CFU_init_QueryFileData(2, p.key, value), 0) << p.key;
    EXPECT_STREQ(value, p.value) << p.key;
  }
  // The over-long line's value is what fits in a line of 255 characters.
  EXPECT_EQ(CFU_init_QueryFileData(2, "V", value), 0);
  EXPECT_EQ(std::string(value), kLong.substr(0, 253));
  EXPECT_EQ(CFU_init_QueryFileData(2, "W", value), 0);
  EXPECT_EQ(std::string(value), kSpilling.substr(2, 253));

  EXPECT_EQ(CFU_init_QueryFileData2(2, "KEY", 0, value), 0);
  EXPECT_STREQ(value, "a");
  EXPECT_EQ(CFU_init_QueryFileData2(2, "KEY", 1, value), 0);
  EXPECT_STREQ(value, "b");
  EXPECT_EQ(CFU_init_QueryFileData2(2, "KEY", 2, value), -3);
  EXPECT_EQ(CFU_init_QueryFileData2(2, "NONE", 0, value), -2);
}

TEST_F(SystemFiles, LookUpTreatmentsAndOccurrences) {
  write_vgfile(*this);
  ASSERT_EQ(CFU_init_ReadFileData(2), 0);
  esys_values v;
  ASSERT_EQ(CFU_init1_GetKeywordData(2, 0, "SPLIT", 0, 0, 1, v), 0);
  EXPECT_EQ(slots(v), (std::vector<std::string>{"a", "", "b ", " c", "", ""}));
  ASSERT_EQ(CFU_init1_GetKeywordData(2, 0, "SPLIT", 1, 0, 1, v), 0);
  EXPECT_EQ(slots(v, 4), (std::vector<std::string>{"a", "", "b", "c"}));
  ASSERT_EQ(CFU_init1_GetKeywordData(2, 0, "PADDED", 1, 1, 0, v), 0);
  EXPECT_STREQ(v[0], "MIXEDCASE");
  ASSERT_EQ(CFU_init1_GetKeywordData(2, 0, "WRKDRV", 0, 1, 0, v), 0);
  EXPECT_STREQ(v[0], "C");

  // Occurrence after occurrence, then -3; an absent key -2; an unread file -1.
  ASSERT_EQ(CFU_init1_GetKeywordData(2, 0, "KEY", 0, 0, 0, v), 0);
  EXPECT_STREQ(v[0], "a");
  ASSERT_EQ(CFU_init1_GetKeywordData(2, 1, "KEY", 0, 0, 0, v), 0);
  EXPECT_STREQ(v[0], "b");
  EXPECT_EQ(CFU_init1_GetKeywordData(2, 2, "KEY", 0, 0, 0, v), -3);
  EXPECT_EQ(CFU_init1_GetKeywordData(2, 0, "ABSENT", 0, 0, 0, v), -2);
  EXPECT_EQ(CFU_init1_GetKeywordData(1, 0, "KEY", 0, 0, 0, v), -1);
  EXPECT_EQ(CFU_init_QueryFileData(1, "KEY", v[0]), -1);
  EXPECT_EQ(C_chkset_QueryFileData(1, "KEY", v[0]), 0);

  // A missing file gives -4 and stays unread.
  EXPECT_EQ(CFU_init_ReadFileData(1), -4);
  EXPECT_EQ(CFU_init_ReadFileData(9), -4);
  EXPECT_EQ(CFU_init1_GetKeywordData(1, 0, "KEY", 0, 0, 0, v), -1);
}

TEST_F(SystemFiles, FileWithoutKeyLinesCanBeReadAgain) {
  write_lines("C:\\VGRAPH\\VGRAPH5.SYS", {"##"});
  ASSERT_EQ(CFU_init_ReadFileData(1), 0);
  esys_values v;
  EXPECT_EQ(CFU_init1_GetKeywordData(1, 0, "COMPRS", 0, 0, 0, v), -2);
  write_lines("C:\\VGRAPH\\VGRAPH5.SYS", {"COMPRS = Yes"});
  ASSERT_EQ(CFU_init_ReadFileData(1), 0);
  EXPECT_EQ(CFU_init_ReadFileData(1), -1);
  EXPECT_EQ(CFU_ESYSDT.ReadFileNum, 1);  // the slot was reused
  ASSERT_EQ(CFU_init1_GetKeywordData(1, 0, "COMPRS", 0, 0, 0, v), 0);
  EXPECT_STREQ(v[0], "Yes");
}

TEST_F(SystemFiles, KeyTablesGiveLastValuesOrDefaults) {
  write_vgfile(*this);
  const esys_db table[] = {
      entry("KEY", 1, {"d"}),
      entry("ABSENT", 1, {"D1", "D2"}),
      entry("SPLIT", 0, {}),
      entry("NEXT", 0, {"unused"}),
  };
  // File not read: every entry gets its defaults.
  calls.clear();
  EXPECT_EQ(CFU_init_InitSystemFile(2, table, 4), 0);
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{
                       {"d", "", ""}, {"D1", "D2", ""}, {"", "", ""}, {"unused", "", ""}}));
  calls.clear();
  EXPECT_EQ(CFU_init_ReInitSystemFile(2, table, 4), 0);
  EXPECT_TRUE(calls.empty());

  ASSERT_EQ(CFU_init_ReadFileData(2), 0);
  calls.clear();
  EXPECT_EQ(CFU_init_InitSystemFile(2, table, 4), 0);
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{
                       {"b", "", ""}, {"D1", "D2", ""}, {"a", "", "b "}, {"1", "", ""}}));

  // The re-read runs the re-run entries only: once per occurrence, or once
  // with the defaults.
  calls.clear();
  EXPECT_EQ(CFU_init_ReInitSystemFile(2, table, 4), 0);
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"a", "", ""}, {"b", "", ""}, {"D1", "D2", ""}}));
}

TEST_F(SystemFiles, FrontEndDriveAndFontSettings) {
  add_drive('D');
  write_lines("D:\\VGRAPH\\keep", {"x"});
  write_lines("C:\\VGRAPH\\VGFILE5.SYS", {
                                              "PRPRPRPR = %d",
                                              "KJFNT = tt, C:\\FONT\\KANJI.TTF",
                                              "VGCHAR1 = d",
                                              "VGGTLFNT = Q",
                                              "VGGAIJI = C",
                                          });
  write_lines("C:\\VGRAPH\\VGRAPH5.SYS", {"COMPRS = yes"});
  IDM_idm_vvtbl_vvinit();
  for (const char* d : {"C", "D"}) {
    const int32_t v = IDM_idm_vvtbl_vvadd(4, d, "VGLOCAL");
    IDM_idm_vvtbl_vvvgdef(v, (std::string(d) + ":").c_str());
    IDM_idm_vvtbl_vvset(v, 2, 2);
    IDM_idm_vvtbl_vvset(v, 3, 1);
  }
  DRVCM.sysdrv = uint8_t(IDM_idm_vvtbl_vvfind("C"));
  const uint8_t d = uint8_t(IDM_idm_vvtbl_vvfind("D"));
  C_chkset_InitSysFileRead();
  EXPECT_EQ(CFU_init_InitSystemFile(2, KZ_ESYSDB_VGFILE, 5), 0);
  EXPECT_EQ(VGFILE.logon_prpr, d);
  EXPECT_EQ(VGFILE.prprprpr_prp, 0);  // "%": log on there, no profile volume
  EXPECT_STREQ(VGFILE.kjfnt_type, "tt");
  EXPECT_STREQ(VGFILE.kjfnt, "C:\\FONT\\KANJI.TTF");
  EXPECT_EQ(VGFILE.vgchar1_tbl, d);
  EXPECT_EQ(VGFILE.vggeotol_fnt, DRVCM.sysdrv);  // unknown volume Q: the system volume
  EXPECT_EQ(VGFILE.vggaiji_fnt, DRVCM.sysdrv);   // C itself, which has its \VGRAPH
  EXPECT_EQ(CFU_init_InitSystemFile(1, KZ_ESYSDB_VGRAPH, 1), 0);
  EXPECT_EQ(C_flut_gtcomprs(), 1);
  EXPECT_EQ(CFU_init_InitSystemFile(3, KZ_ESYSDB_VGHC, 1), 0);

  // A failing value is rewritten to the system volume's drive letter.
  esys_values v{};
  std::strcpy(v[0], "Q");
  EXPECT_EQ(C_chksetf_vggtlfnt(1, v), 0);
  EXPECT_STREQ(v[0], "C");
  EXPECT_EQ(C_chksetf_vggtlfnt(2, v), 2);  // other codes pass through unchanged

  // With an empty profile value the system volume is the log-on volume.
  esys_values empty{};
  C_chksetf_prprprpr(1, empty);
  EXPECT_EQ(VGFILE.logon_prpr, DRVCM.sysdrv);
  EXPECT_EQ(VGFILE.prprprpr_prp, 0);
  // A long font path is cut to its field.
  esys_values font{};
  std::strcpy(font[0], std::string(80, 'p').c_str());
  C_chksetf_kjfnt(1, font);
  EXPECT_EQ(std::strlen(VGFILE.kjfnt), 49u);
}

TEST_F(SystemFiles, ManyLinesGrowTheStoreAndMemoryFailureReadsNothing) {
  std::string bytes;
  for (int i = 0; i < 450; ++i) bytes += "K" + std::to_string(i % 3) + " = " + std::to_string(i) + "\r\n";
  write_lines("C:\\VGRAPH\\VGHC5.SYS", {});
  write_bytes("C:\\VGRAPH\\VGHC5.SYS", bytes);

  // The first allocation is the line array, the second its first growth.
  vgk_subcore_fail_after(2);
  EXPECT_EQ(CFU_init_ReadFileData(3), -4);
  EXPECT_EQ(SUBCORE.memory_full, 1);
  char value[ESYS_DATA_SIZE];
  EXPECT_EQ(CFU_init_QueryFileData(3, "K0", value), -1);

  vgk_subcore_fail_after(0);
  ASSERT_EQ(CFU_init_ReadFileData(3), 0);
  EXPECT_EQ(CFU_ESYSDT.ReadFile[0].KeywordNum, 450);
  EXPECT_EQ(CFU_init_QueryFileData(3, "K2", value), 0);
  EXPECT_STREQ(value, "449");
  EXPECT_EQ(CFU_init_QueryFileData2(3, "K0", 149, value), 0);
  EXPECT_STREQ(value, "447");
}

TEST(SystemFileHelpers, Splitter) {
  char part[ESYS_DATA_SIZE];
  EXPECT_EQ(my_strtok("a,,bc", ",", part), 1);
  EXPECT_STREQ(part, "a");
  EXPECT_EQ(my_strtok(nullptr, ",", part), 0);
  EXPECT_EQ(my_strtok(nullptr, ",", part), 2);
  EXPECT_STREQ(part, "bc");
  EXPECT_EQ(my_strtok(nullptr, ",", part), -1);
  esys_values v;
  CFU_init1_ChangeData(1, ",1,2,3,4,5,6,7", v);
  EXPECT_EQ(slots(v), (std::vector<std::string>{"", "1", "2", "3", "4", "5"}));
  char line[] = "KEY = value * remark\n";
  EXPECT_EQ(CFU_init1_DelRemark(line), 0);
  EXPECT_STREQ(line, "KEY = value ");
  char remark[] = "* only a remark";
  EXPECT_EQ(CFU_init1_DelRemark(remark), -1);
  EXPECT_EQ(CFU_init1_min(3, -2), -2);
}

TEST(SystemFileHelpers, ErrorQueue) {
  C_chkset_Error_Clear();
  EXPECT_EQ(C_chkset_Error_Check(), 0);
  EXPECT_EQ(C_chkset_Error_Put(0, 7, "first"), 0);
  EXPECT_EQ(C_chkset_Error_Put(0, 8, std::string(40, 't').c_str()), 0);
  EXPECT_EQ(C_chkset_Error_Check(), 2);
  EXPECT_EQ(C_chkset_Error_Get(1), 8);
  EXPECT_EQ(std::strlen(C_chkset_Error_Text(1)), 31u);
  EXPECT_EQ(C_chkset_Error_Get(2), -1);
  EXPECT_EQ(C_chkset_Error_Text(-1), nullptr);
  for (int i = 2; i < 64; ++i) ASSERT_EQ(C_chkset_Error_Put(0, i, "x"), 0);
  EXPECT_EQ(C_chkset_Error_Put(0, 99, "full"), 1);
  EXPECT_EQ(C_chkset_Error_Check(), 64);

  // A stopping entry (the unreadable stroke table) empties and stops the queue.
  EXPECT_EQ(C_chkset_Error_Put(1, 19, ""), 0);
  EXPECT_EQ(C_chkset_Error_Check(), -1);
  EXPECT_EQ(C_chkset_Error_Get(0), 19);
  EXPECT_STREQ(C_chkset_Error_Text(0), "");
  EXPECT_EQ(C_chkset_Error_Put(0, 5, "later"), 1);
  EXPECT_EQ(C_chkset_Error_Put(1, 6, "later"), 1);
  C_chkset_Error_Clear();
  EXPECT_EQ(C_chkset_Error_Check(), 0);
}

TEST(SystemFileHelpers, NumberConverters) {
  const struct {
    const char* text;
    int32_t l;
    double f, f2;
  } cases[] = {
      {"12", 12, 12.0, 12.0},        {"-3.5", -3, -3.5, -3.5},   {"7abc", 7, 7.0, 7.0},
      {"-x", -32768, -32768.0, 1e16}, {" 5", -32768, -32768.0, 1e16}, {"", -32768, -32768.0, 1e16},
      {".5", -32768, -32768.0, 1e16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(C_chkset1_atol(c.text), c.l) << c.text;
    EXPECT_DOUBLE_EQ(C_chkset1_atof(c.text), c.f) << c.text;
    EXPECT_DOUBLE_EQ(C_chkset1_atof_2(c.text), c.f2) << c.text;
  }
  EXPECT_EQ(C_chkset1_atol(nullptr), -32768);
}
