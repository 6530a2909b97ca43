// Text routines: number texts with their rounding and overflow forms, the
// 1-based field operations, fill-mark removal and volume paths. Buffers
// are pre-filled with '#' so that a write past the field shows.
#include "numfunc.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

// The volume table of this test: volume 3 is "C", volume 4 a name long
// enough to overflow a path, every other volume has no name.
extern "C" char* IDM_idm_vvtbl_vvname(int32_t vol, int32_t opt) {
  static char c[] = "C";
  static std::string longname(300, 'V');
  if (opt != 0) return nullptr;
  if (vol == 3) return c;
  if (vol == 4) return longname.data();
  return nullptr;
}

namespace {

struct Field {
  char buf[64];
  Field() { std::memset(buf, '#', sizeof buf); }
  std::string first(int n) const { return std::string(buf, static_cast<size_t>(n)); }
};

}  // namespace

TEST(FuncText, IntegerTextAndLengths) {
  const struct {
    int32_t v;
    const char* text;
  } cases[] = {{0, "0"}, {-123, "-123"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const auto& c : cases) {
    Field f;
    EXPECT_EQ(C_func1_i2chr(c.v, f.buf), static_cast<int32_t>(std::strlen(c.text)));
    EXPECT_STREQ(f.buf, c.text);
  }
  EXPECT_EQ(C_func1_zlen(""), 0);
  EXPECT_EQ(C_func1_zlen("abc"), 3);
  char nonul[120];
  std::memset(nonul, 'x', sizeof nonul);
  EXPECT_EQ(C_func1_zlen(nonul), 101);
  EXPECT_EQ(C_func1_lstchr(nonul), 101);
  EXPECT_EQ(C_func1_firchr(nonul), 1);

  const struct {
    const char* s;
    int32_t first, last;
  } trims[] = {{"  ab c  ", 3, 6}, {"", 0, 0}, {"    ", 0, 0}, {"x", 1, 1}};
  for (const auto& t : trims) {
    EXPECT_EQ(C_func1_firchr(t.s), t.first) << '"' << t.s << '"';
    EXPECT_EQ(C_func1_lstchr(t.s), t.last) << '"' << t.s << '"';
  }
}

TEST(FuncText, FixedPointTextRoundsIntoTheField) {
  const struct {
    double v;
    int32_t n, d;
    const char* text;  // the n characters and the NUL after them
  } cases[] = {
      {9.996, 6, 2, " 10.00"},
      {99.996, 6, 2, " 100.0"},  // 100.00 would not fit: one decimal fewer
      {5000.5, 6, 2, "*****"},
      {-1.5, 6, 2, " -1.50"},
      {3.14159, 8, 3, "   3.142"},
      {0.0, 5, 1, "  0.0"},
      {-0.001, 6, 2, " -0.00"},
      {-12.0, 4, 0, "-12."},
      {-123.0, 4, 0, "***"},    // the sign does not fit
      {7.25, 5, 0, "   7."},
      {1.0, 3, 2, "**"},          // no room for the integer part
      {-99.0, 5, 2, "****"},      // sign and digits do not fit
      {12.0, 6, 4, "*****"},
      {9999999.4, 12, 2, "  9999999.40"},
  };
  for (const auto& c : cases) {
    Field f;
    C_func1_dcharx(c.v, c.n, c.d, f.buf);
    EXPECT_STREQ(f.buf, c.text) << c.v << " " << c.n << "," << c.d;
    EXPECT_EQ(f.buf[std::strlen(c.text) + 1], '#');
  }
  // One character wide with no room: nothing is written.
  Field one;
  C_func1_dcharx(5.0, 1, 1, one.buf);
  EXPECT_EQ(one.buf[0], '#');
}

TEST(FuncText, FixedPointFormsWithoutTerminator) {
  // numdec < 0: the integer part alone, no point and no NUL.
  Field f;
  C_func1_dcharx(42.7, 4, -1, f.buf);
  EXPECT_EQ(f.first(5), "  42#");
  // Beyond 10,000,000: the mantissa form up to index numchr, no NUL.
  // Deliberate: the point is put after the first digit and every digit is
  // kept (putting it in place of a digit would show 123456789 as 1.3456789E8).
  Field m;
  C_func1_dcharx(123456789.0, 10, 8, m.buf);
  EXPECT_EQ(m.first(12), "1.234567890#");
  Field neg;
  C_func1_dcharx(-123456789.0, 10, 7, neg.buf);
  EXPECT_EQ(neg.first(12), "-1.23456789#");
}

TEST(FuncText, ExponentTextForLargeAndSmallValues) {
  const struct {
    double v;
    int32_t n, d;
    const char* text;
  } cases[] = {
      {123456789.0, 12, 2, "1.2345678E8 "},
      {0.000012345, 10, 3, "0.12345E-4"},
      {-1.5e-12, 10, 3, "-0.150E-11"},
      {3.5, 6, 2, "  3.50"},            // exponent from -3 to 5: plain text
      {0.0, 6, 2, "  0.00"},
  };
  for (const auto& c : cases) {
    Field f;
    C_func1_dchar(c.v, c.n, c.d, f.buf);
    EXPECT_STREQ(f.buf, c.text) << c.v << " " << c.n << "," << c.d;
  }
  // Three-digit exponents stay inside the field.
  Field small;
  C_func1_dchar(-2.5e-300, 12, 2, small.buf);
  EXPECT_STREQ(small.buf, " -0.250E-299");
  EXPECT_EQ(small.buf[13], '#');
  Field big;
  C_func1_dchar(1.5e200, 12, 2, big.buf);
  EXPECT_EQ(std::strlen(big.buf), 12u);
  EXPECT_EQ(std::string(big.buf + 8), "E200");
  EXPECT_EQ(big.buf[13], '#');
  // Narrower than 5: the fixed-point forms unchanged.
  Field narrow;
  C_func1_dchar(1e9, 4, 1, narrow.buf);
  EXPECT_EQ(narrow.first(6), "1.000#");
}

TEST(FuncText, FieldCopiesAndComparisons) {
  char f[8];
  std::memset(f, '#', sizeof f);
  C_func2_txtcpy(f, 6, "abc", 3);
  EXPECT_EQ(std::string(f, 8), "abc   ##");
  C_func2_txtcpy(f, 2, "xyz", 3);
  EXPECT_EQ(std::string(f, 8), "xyc   ##");
  char ov[] = "abcdef";
  C_func2_txtcpy(ov + 1, 5, ov, 5);  // overlapping
  EXPECT_STREQ(ov, "aabcde");

  char b1[] = "0123456789";
  C_func2_zmovec(b1, 3, 6, "WXYZ", 2, 3);  // positions 3..6 get "XY" and blanks
  EXPECT_STREQ(b1, "01XY  6789");
  C_func2_zmovec(b1, 6, 5, "WXYZ", 1, 4);  // e1 < s1: nothing
  C_func2_zmovec(b1, 1, 2, "WXYZ", 3, 2);  // e2 < s2: nothing
  EXPECT_STREQ(b1, "01XY  6789");

  EXPECT_EQ(C_func2_zcompc("abc", 1, "xyz", 1, 0), 1);
  EXPECT_EQ(C_func2_zcompc("abcd", 2, "xbcx", 2, 2), 1);
  EXPECT_EQ(C_func2_zcompc("abcd", 2, "xbcx", 2, 3), 0);
  EXPECT_EQ(C_func2_zcompc("abcd", 3, "cd", 1, 2), 1);

  EXPECT_EQ(C_func2_zindx1("a,b,c", 1, 5, ','), 2);
  EXPECT_EQ(C_func2_zindx1("a,b,c", 3, 5, ','), 4);
  EXPECT_EQ(C_func2_zindx1("a,b,c", 5, 5, ','), 0);
  EXPECT_EQ(C_func2_zindx1("a,b,c", 4, 3, ','), 0);
}

TEST(FuncText, FillMarksRemoved) {
  struct Case {
    int32_t num, subgt;
    std::string in, out;
  };
  const Case cases[] = {
      {1, 0, std::string("ab\xFF" "cd\xFF", 6), std::string("abcd\xFF", 5)},
      {2, 5, std::string("ab\xFF" "cd\xFF", 6), "abcd"},
      {5, 0, std::string("\xFF" "a", 2), "a"},            // fewer marks than passes
      {1, 0, "abc", "abc"},
      {1, 10, std::string("\x00\x41\x00\xFF\x00\x42", 6), std::string("\x00\x41\x00\x42", 4)},
      // An 0x00 0xFF pair at an odd offset is not a mark.
      {1, 12, std::string("\x41\x00\xFF\x00\x00\xFF", 6), std::string("\x41\x00\xFF\x00", 4)},
      {0, 0, std::string("\xFF", 1), std::string("\xFF", 1)},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    int32_t n = static_cast<int32_t>(s.size());
    C_tool1_delff(c.num, c.subgt, &n, s.data());
    EXPECT_EQ(s.substr(0, static_cast<size_t>(n)), c.out);
  }
}

TEST(FuncText, VolumePaths) {
  char path[FUNC2_RVPATH_MAX];
  EXPECT_EQ(C_func2_rvpath(path, 3, "VGRAPH", "VGGAIJI.FNT", nullptr), 0);
  EXPECT_STREQ(path, "C:\\VGRAPH\\VGGAIJI.FNT");
  EXPECT_EQ(C_func2_rvpath(path, 3, nullptr), 0);
  EXPECT_STREQ(path, "C:");
  EXPECT_EQ(C_func2_rvpath(path, 9, "VGRAPH", nullptr), 1);  // no such volume
  EXPECT_STREQ(path, "");
  EXPECT_EQ(C_func2_rvpath(path, 4, "X", nullptr), 1);       // would not fit
  EXPECT_STREQ(path, "");
  const std::string big(256, 'd');
  EXPECT_EQ(C_func2_rvpath(path, 3, big.c_str(), "more", nullptr), 1);
  EXPECT_STREQ(path, "");
}
