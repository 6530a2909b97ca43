/*
 * Checks the error module from outside: the message texts, the stored error states, the debug
 * output and the translation of status numbers into IDM codes. Most tests run a table of inputs
 * and expected answers through one or more functions and print the input when a row fails. The
 * error states and debug bits belong to the module and outlive a call, so the tests set or clear
 * what they rely on. The translators are called with plain numbers and judged by their return
 * value alone.
 */
#include "idmerr.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {
// Returns a std::string and thereby a copy, so a result stays valid when a later call overwrites
// the module's buffer.
std::string message_of(uint32_t code) { return IDM_idm_idmerr_get_message(_idm_error{code}); }
}  // namespace

TEST(IdmError, MessagesNameTheCodeOrFallBackToUnknown) {
  // Numbers without a name, such as 105 and 187 inside the range, get the fallback text. It prints
  // the code as signed, so 0xFFFFFFFF shows as -1, and ends in a newline, which the named texts
  // lack.
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0, "IDM_NO_ERROR"},
      {1, "IDM_CHECK_RCODES"},
      {185, "IDM_VGSERVER_EXEC_ERROR"},
      {212, "IDM_DWG_NO_EXIST"},
      {253, "IDM_FAILED_PROTECTED"},
      {105, "IDM_UNKNOWN_ERROR 105\n"},
      {187, "IDM_UNKNOWN_ERROR 187\n"},
      {254, "IDM_UNKNOWN_ERROR 254\n"},
      {999, "IDM_UNKNOWN_ERROR 999\n"},
      {0xFFFFFFFFu, "IDM_UNKNOWN_ERROR -1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.code), c.text) << c.code;
  // The text lives in one buffer, overwritten by the next call.
  const char* first = IDM_idm_idmerr_get_message(_idm_error{212});
  IDM_idm_idmerr_get_message(_idm_error{100});
  EXPECT_STREQ(first, "IDM_PATH_NO_EXIST");
}

TEST(IdmError, SetGetAndClearKeepTwoIndependentStates) {
  // The 77 must be overwritten by the get, so a function that stored nothing would be noticed.
  _idm_error e{77};
  IDM_idm_idmerr_really_set_error(212);
  IDM_idm_idmerr_realset_host_err(141);
  EXPECT_EQ(IDM_idm_idmerr_get_error(&e), &e);
  EXPECT_EQ(e.error_id, 212u);
  IDM_idm_idmerr_get_host_error(&e);
  EXPECT_EQ(e.error_id, 141u);
  // This clear resets only the first state: the host code 141 must survive until the host clear
  // below.
  IDM_idm_idmerr_clear();
  IDM_idm_idmerr_get_error(&e);
  EXPECT_EQ(e.error_id, 0u);
  IDM_idm_idmerr_get_host_error(&e);
  EXPECT_EQ(e.error_id, 141u);
  IDM_idm_idmerr_host_clear();
  IDM_idm_idmerr_get_host_error(&e);
  EXPECT_EQ(e.error_id, 0u);

  double space = -1, size = -1;
  IDM_idm_idmerr_set_space(1234.5, 99.0);
  IDM_idm_idmerr_get_space(&space, &size);
  EXPECT_EQ(space, 1234.5);
  EXPECT_EQ(size, 99.0);
}

TEST(IdmError, DebugOutputOnlyWithDebugBits) {
  testing::internal::CaptureStdout();
  IDM_idm_idmerr_really_set_error(212);
  IDM_idm_idmerr_realset_host_err(5);
  // Nothing may be printed yet, which requires that no debug bits are set when the test begins.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(IDM_idm_idmerr_debug(IDM_DEBUG_FILE), 2);
  testing::internal::CaptureStdout();
  IDM_idm_idmerr_really_set_error(212);
  IDM_idm_idmerr_really_set_error(105);
  IDM_idm_idmerr_realset_host_err(5);
  // The empty line after code 105 comes from the newline inside the fallback text, followed by the
  // one that ends the output line.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "IDM Error:    212: IDM_DWG_NO_EXIST\n"
            "IDM Error:    105: IDM_UNKNOWN_ERROR 105\n\n"
            "IDM Host Error:      5\n");
}

TEST(IdmError, DebugSwitchesFromEnvironment) {
  // Names must match completely and in upper case. DEBUG_NO followed by digits sets that number,
  // so DEBUG_NO12 gives 12, and a number too large for 32 bits stops at INT32_MAX.
  const struct {
    const char* value;  // null: variable absent
    int32_t bits;
  } cases[] = {
      {nullptr, 0},        {"DEBUG_ALL", 255},    {"DEBUG_MEM", 1},     {"DEBUG_FILE", 2},
      {"DEBUG_CONNECT", 4}, {"DEBUG_PRIV", 8},    {"DEBUG_FUNC", 16},   {"DEBUG_NO", 0},
      {"DEBUG_NO12", 12},   {"debug_all", 0},     {"DEBUG_ALLX", 0},    {"DEBUG_MEMORY", 0},
      {"", 0},              {"DEBUG_NO99999999999", INT32_MAX},
  };
  for (const auto& c : cases) {
    // Starts from bits that no row expects, so a result of 0 proves a reset and not an untouched
    // value.
    IDM_idm_idmerr_debug(77);
    if (c.value)
      setenv("IDMDEBUG", c.value, 1);
    else
      unsetenv("IDMDEBUG");
    IDM_idm_idmdebug_set();
    EXPECT_EQ(IDM_idm_idmerr_query_debug(), c.bits) << (c.value ? c.value : "(absent)");
  }
  unsetenv("IDMDEBUG");
}

TEST(IdmError, StoreStatusTranslationTable) {
  // status, dwg, gfl, rc, then dwgaccess and dmnaccess for option 1 (open)
  const struct {
    // One status may get a different code from each translator: 2 is 212 for a drawing but 101 for
    // gfl. Numbers without a rule, such as 0, -2 and 150, end at 185, or at 193 in the rc column.
    int32_t status, dwg, gfl, rc, dwgaccess1, dmnaccess1;
  } cases[] = {
      {2, 212, 101, 212, 212, 101},  {3, 209, 100, 209, 209, 100},  {18, 185, 111, 193, 185, 185},
      {31, 194, 110, 193, 102, 102}, {32, 109, 109, 109, 109, 109}, {43, 185, 185, 203, 185, 185},
      {44, 185, 185, 206, 185, 185}, {45, 253, 253, 253, 185, 185}, {46, 183, 185, 183, 185, 185},
      {50, 260, 185, 193, 185, 185}, {51, 261, 185, 193, 185, 185}, {52, 214, 185, 193, 185, 185},
      {56, 140, 140, 140, 140, 140}, {59, 219, 185, 193, 219, 185}, {60, 141, 141, 141, 141, 141},
      {61, 221, 185, 221, 185, 185}, {65, 107, 107, 107, 107, 107}, {80, 252, 252, 252, 252, 185},
      {95, 184, 184, 192, 184, 184}, {96, 185, 185, 193, 185, 185}, {0, 185, 185, 193, 185, 185},
      {1, 185, 185, 193, 185, 185},  {-2, 185, 185, 193, 185, 185}, {150, 185, 185, 193, 185, 185},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IDM_idm1_rcode_dwg_to_idm(c.status), c.dwg) << c.status;
    EXPECT_EQ(IDM_idm1_rcode_gflidm(c.status), c.gfl) << c.status;
    EXPECT_EQ(IDM_idm1_rcode_rc_to_idm(c.status), c.rc) << c.status;
    EXPECT_EQ(IDM_idm1_rcode_dwgaccess_to_idm(1, c.status), c.dwgaccess1) << c.status;
    EXPECT_EQ(IDM_idm1_rcode_dmnaccess_to_idm(1, c.status), c.dmnaccess1) << c.status;
  }
}

TEST(IdmError, AccessTranslationDependsOnOption) {
  const struct {
    // For status 31 the option picks the code: 1 to 4 give 102 to 105, others 999. Above 100 the
    // two functions part for option 2 only: 101 gives 185 from the first and 222 from the second,
    // while 100 still gives 185 from both.
    int32_t option, status, dwgaccess, dmnaccess;
  } cases[] = {
      {1, 31, 102, 102}, {2, 31, 103, 103}, {3, 31, 104, 104}, {4, 31, 105, 105},
      {0, 31, 999, 999}, {7, 31, 999, 999}, {2, 150, 185, 222}, {1, 150, 185, 185},
      {2, 100, 185, 185}, {2, 101, 185, 222}, {2, 2, 212, 101},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IDM_idm1_rcode_dwgaccess_to_idm(c.option, c.status), c.dwgaccess)
        << c.option << "/" << c.status;
    EXPECT_EQ(IDM_idm1_rcode_dmnaccess_to_idm(c.option, c.status), c.dmnaccess)
        << c.option << "/" << c.status;
  }
}

TEST(IdmError, PrivilegeTranslationTable) {
  // Negative statuses five apart share a code: -12 and -7 give 206, -9 and -4 give 182. The sign
  // matters except for 60: -80 gives 180, but 80 falls to 185.
  const struct {
    int32_t status, idm;
  } cases[] = {
      {56, 140},  {60, 141},  {-60, 141}, {95, 184},  {-80, 180}, {-13, 180}, {-8, 180},
      {-12, 206}, {-7, 206},  {-11, 203}, {-6, 203},  {-10, 183}, {-5, 183},  {-9, 182},
      {-4, 182},  {-3, 181},  {-2, 181},  {-1, 185},  {0, 185},   {2, 185},   {80, 185},
  };
  for (const auto& c : cases) EXPECT_EQ(IDM_idm1_rcode_rpr_to_idm(c.status), c.idm) << c.status;
}
