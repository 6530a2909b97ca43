// The front end's key handlers of the main system file.
#include "placeholders.h"
#include "sysfiles.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

TEST(KeyHandlers, MainSystemFileHandlersRunForTypeOneOnly) {
  // Without a system file the COMPRS entry's default "No" reaches its handler.
  C_flut_stcomprs(1);
  EXPECT_EQ(C_chkset_InitSysFileMain(4), 0);
  EXPECT_EQ(C_flut_gtcomprs(), 1);
  EXPECT_EQ(C_chkset_InitSysFileMain(1), 0);
  EXPECT_EQ(C_flut_gtcomprs(), 0);
  // The built-in table has no entry to convert.
  C_flut_stcomprs(1);
  EXPECT_EQ(C_chkset_Convert(), 0);
  EXPECT_EQ(C_chkset_ReConvert(), 0);
  EXPECT_EQ(C_flut_gtcomprs(), 1);
}

namespace {
std::vector<std::string> calls;
int32_t record_a(int32_t code, esys_values data) {
  calls.push_back("a" + std::to_string(code) + data[0]);
  return code;
}
int32_t record_b(int32_t code, esys_values) {
  calls.push_back("b" + std::to_string(code));
  return code;
}
}  // namespace

// Convert and reconvert call, in table order, the handler of every entry
// whose convert flag is set, and only those.
TEST(KeyHandlers, ConvertAndReconvertCallTheFlaggedHandlers) {
  esys_db table[4] = {};
  table[0].Convert_flag = 1, table[0].Call_back = record_a;
  table[1].Convert_flag = 0, table[1].Call_back = record_b;  // not flagged
  table[2].Convert_flag = 1;                                   // no handler
  table[3].Convert_flag = 1, table[3].Call_back = record_b;
  calls.clear();  // the recorder is the program's
  EXPECT_EQ(vgk_chkset_convert(table, 4, 2), 0);
  EXPECT_EQ(vgk_chkset_convert(table, 4, 3), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b2", "a3", "b3"}));
  // The main system file's table flags nothing: its handler sees no code.
  EXPECT_EQ(KZ_ESYSDB_VGRAPH[0].Convert_flag, 0);
}

// The third system file's table: one entry, an empty key with default "0",
// handled by the dummy, which answers code 1 with 0 and passes the others.
TEST(KeyHandlers, TheThirdFilesTable) {
  const esys_db& e = KZ_ESYSDB_VGHC[0];
  EXPECT_STREQ(e.Keyword, "");
  EXPECT_EQ(e.Data_num, 1);
  EXPECT_STREQ(e.Data[0], "0");
  EXPECT_EQ(e.Call_back, &C_chkset_dummy);
  esys_values v{};
  EXPECT_EQ(C_chkset_dummy(1, v), 0);
  EXPECT_EQ(C_chkset_dummy(2, v), 2);
  EXPECT_EQ(C_chkset_dummy(3, v), 3);
  EXPECT_EQ(C_chkset_InitSysFileMain(3), 0);
}
