// Note character forms (C_func1_kjchng, C_func1_kjcheck, C_tool2_findchar)
// and the geometric-tolerance symbol tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nls_geotl.h"
#include "nls_kjchng.h"

namespace {

std::string b(std::initializer_list<int> v) {
  std::string s;
  for (int c : v) s.push_back(char(c));
  return s;
}

// Converts s with option iopt in a buffer of the largest output.
std::string kjchng(int32_t iopt, const std::string& s, int32_t* len_out = nullptr) {
  char buf[1100] = {};
  s.copy(buf, s.size());
  int32_t n = int32_t(s.size());
  C_func1_kjchng(iopt, buf, &n);
  if (len_out) *len_out = n;
  return std::string(buf, size_t(n > 0 ? n : 0));
}

}  // namespace

TEST(NoteForms, ConversionsBetweenTheForms) {
  setenv("VG_CODEPAGE", "932", 1);
  struct Case {
    int32_t iopt;
    std::string in, out;
  } cases[] = {
      {0, "AB", b({0, 'A', 0, 'B'})},
      {1, b({0, 'A', 0, 'B'}), "AB"},
      {1, b({0, 'A', 0x82, 0x60}), b({0, 'A', 0x82, 0x60})},  // not all units single: unchanged
      {2, b({'A', 0x82, 0x60, 'B'}), b({0, 'A', 0x82, 0x60, 0, 'B'})},
      {3, b({0, 'A', 0x82, 0x60, 'B'}), b({'A', 0x82, 0x60, 'B'})},
      {10, "a|b", b({'a', 0x03, '|', 'b'})},
      {10, "\n", "$"},
      {10, b({0x82, 0x7C}), b({0x82, 0x7C})},  // a trail byte 0x7C is no bar
      {11, b({'$', 0x81, 0x90, 'x', '\n'}), b({0, 0x03, 0, '$', 0, 0x03, 0x81, 0x90, 0, 'x', 0, '$'})},
      {20, b({0x21, '1', '2'}), b({0x81, 0x8B, '1', '2'})},  // degree sign
      {20, "$", "\n"},
      {20, b({0x03, 0x03}), b({0x81, 0x5F})},
      {20, b({0x03, '$'}), "$"},
      // Deliberate: a two-byte character is kept whole, so its trail byte
      // (0x97 here) is never taken for a code of its own.
      {20, b({0x88, 0x97, 0x97}), b({0x88, 0x97, 0x2D})},
      {20, b({0x14, 0x06, 'X', 0x14, 0x07, 0x97}), b({'X', 0x2D})},  // overline deleted, minus replaced
      {21, b({0, 0x15, 0, 0x10, 0, 'A', 0x81, 0x90, 0x82, 0x60}), b({'A', 0x0A, 0x82, 0x60})},
      {21, b({0, 0x03, 0, '[', 0, 0x97}), b({'[', 0x81, 0x7C})},
  };
  for (const Case& c : cases) EXPECT_EQ(kjchng(c.iopt, c.in), c.out) << "option " << c.iopt;
}

TEST(NoteForms, OtherLanguagesDropSymbolCodes) {
  setenv("VG_CODEPAGE", "1252", 1);
  EXPECT_EQ(kjchng(20, b({0x21, '1', '2'})), "12");
  EXPECT_EQ(kjchng(20, "$"), "\n");
  EXPECT_EQ(kjchng(20, b({0x97, 0x1A})), "-!");  // replacements kept for every language
  EXPECT_EQ(kjchng(21, b({0, 0x9D, 0, 'x'})), "x");
}

TEST(NoteForms, LimitsAndUnknownOptions) {
  setenv("VG_CODEPAGE", "932", 1);
  int32_t n = 0;
  const std::string long259(259, 'a');
  EXPECT_EQ(kjchng(0, long259, &n), long259);  // over the input limit: unchanged
  EXPECT_EQ(kjchng(0, std::string(258, 'a'), &n).size(), 516u);
  // Option 2 overflows: the input stays, the length becomes 0; option 4 cuts.
  char buf[1100];
  std::string in(300, 'z');
  in.copy(buf, in.size());
  n = 300;
  C_func1_kjchng(2, buf, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(std::string(buf, 300), in);
  EXPECT_EQ(kjchng(4, in, &n).size(), 512u);
  EXPECT_EQ(kjchng(10, std::string(200, '|'), &n).size(), 256u);
  kjchng(7, "abc", &n);
  EXPECT_EQ(n, 0);
  n = 0;
  C_func1_kjchng(0, buf, &n);
  EXPECT_EQ(n, 0);
}

TEST(NoteForms, CharacterKindsAndSearch) {
  setenv("VG_CODEPAGE", "932", 1);
  EXPECT_EQ(C_func1_kjcheck(b({0, 0x41, 0x82, 0x60}).data(), 4), 6);
  EXPECT_EQ(C_func1_kjcheck("A", 1), 1);
  EXPECT_EQ(C_func1_kjcheck("A", 513), 0);
  const std::string s = b({'a', 0x5C, 0x95, 0x5C, 'b', 0});  // 0x95 0x5C: trail byte 0x5C
  EXPECT_EQ(C_tool2_findchar(0, s.data(), 0x5C), 2);
  EXPECT_EQ(C_tool2_findchar(1, s.data(), 0x5C), 2);
  EXPECT_EQ(C_tool2_findchar(1, s.data(), 'b'), 5);
  EXPECT_EQ(C_tool2_findchar(0, s.data(), 'q'), 0);
}

TEST(ToleranceSymbols, TestAndTables) {
  struct Case {
    int first, second, symbol;
  } cases[] = {{2, 0x2E, 46}, {2, 0x2F, 47}, {2, 1, 1}, {2, 31, 31}, {2, 0, 0}, {2, 0x20, 0}, {2, 0x30, 0}, {1, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(NLS_geotl_gtolchk(b({c.first, c.second}).data()), c.symbol) << c.second;

  EXPECT_EQ(NLS_geotl_gtolschk(b({0, 'A', 0, 'B', 2}).data(), 5), 0);  // the odd last byte is not read
  EXPECT_EQ(NLS_geotl_gtolschk(b({0, 'A', 2, 5}).data(), 4), 1);

  double s[2] = {-1, -1}, a[2] = {-1, -1}, cs = 0, as = 0;
  EXPECT_EQ(NLS_geotl_gtolscl(32, s), -1);
  EXPECT_EQ(s[0], -1);
  EXPECT_EQ(NLS_geotl_gtoladj(29, a), 0);
  EXPECT_EQ(a[0], -64);
  EXPECT_EQ(a[1], 218);
  EXPECT_EQ(NLS_geotl_gtolscl(47, s), 0);
  EXPECT_EQ(s[0], 3.0);
  EXPECT_EQ(s[1], 0.6);
  EXPECT_EQ(NLS_geotl_gtolmods(13, &cs, &as), 0);
  EXPECT_DOUBLE_EQ(cs, 0.007288425419785272);
  EXPECT_DOUBLE_EQ(as, 9.73076923076923);

  EXPECT_EQ(NLS_geotl_gtolsmax(b({0, 'A'}).data(), 2, s, a), 0);
  EXPECT_EQ(s[0], 0.0);
  EXPECT_EQ(a[1], -9999.0);
  EXPECT_EQ(NLS_geotl_gtolsmax(b({2, 1, 0, 'x', 2, 13}).data(), 6, s, a), 1);
  EXPECT_EQ(s[0], 2.0);
  EXPECT_EQ(s[1], 0.55);
  EXPECT_EQ(a[0], 114);
  EXPECT_EQ(a[1], -31);
}
