// Dimension text assembly: prefixes, marks, secondary values and their
// separators, boxes, the split into parts and the join back.
#include "dimension.h"
#include "dimtext_int.h"
#include "nls_strk.h"
#include "units.h"
#include "vgparams.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

const std::string kFF = "\xFF";

// Standard 2, mm, whole millimetres, default prefix table, no tolerances.
void defaults() {
  DMDTA.tole_ht[0] = DMDTA.tole_ht[1] = 0;  // the initialisation keeps set heights: take its own
  C_utdim_dminit(11, 0);
  UNITS.upi = 25.4;
  DMDTA.funits = 1;
  DMDTA.idcp = 0;
  DMDTA.sunits = 0;
  DMDTA.idimsw = 0;
  DMDTA.mnuitm = 0;
  DMCM2.mode = 0;
}

std::string digits(int32_t kind, double value) {
  char s[512] = {};
  int32_t n = -1;
  C_fkdm1_digits(3015, kind, value, s, &n);
  return std::string(s, size_t(n));
}

std::string part(const char* f, int32_t n) { return std::string(f, size_t(n)); }

}  // namespace

TEST(DimText, PrefixValueAndMarksByKindAndStandard) {
  struct Case {
    int32_t std_, kind, inchar;
    const char* want;  // "#" stands for a mark
    int32_t iblnk;
  } cases[] = {
      {2, 1, 0, "#40#", 0},
      {2, 25, 0, "R #40#", 2},      // radius prefix
      {2, 26, 0, "{ #40#", 2},      // diameter sign
      {2, 27, 0, "C #40#", 2},      // entry 11
      {2, 41, 0, "#40!#", 0},       // an angle: degrees
      {2, 48, 0, "#40#", 0},        // other kinds: no prefix
      {1, 26, 0, "#40# DIA", 0},    // standard 1: the mark after the value
      {1, 25, 0, "#40# R", 0},
      {1, 1, 5, "R #40#", 2},       // standard 1: the prefix by inchar
  };
  for (const Case& c : cases) {
    defaults();
    DMDTA.idcpa = -1;
    C_utdim_stdimtyp(c.std_);
    DMDTA.inchar = c.inchar;
    std::string want = c.want;
    for (char& ch : want)
      if (ch == '#') ch = '\xFF';
    EXPECT_EQ(digits(c.kind, 40.0), want) << c.std_ << " " << c.kind;
    EXPECT_EQ(DMTXT.iblnk, c.iblnk);
    EXPECT_EQ(KANJI.putsgt, 3);
  }
}

TEST(DimText, SecondaryValueSeparatorsAndBoxes) {
  defaults();
  DMDTA.sunits = 7;  // inches, two decimals
  DMDTA.idcp2 = 2;
  EXPECT_EQ(digits(1, 25.4), kFF + "25" + kFF + "$" + kFF + "1.00" + kFF);
  EXPECT_EQ(part(DMTXT.text3, DMTXT.n3), kFF + "1.00" + kFF);
  EXPECT_EQ(digits(14, 25.4), "R " + kFF + "25" + kFF + "$  " + kFF + "1.00" + kFF);  // aligned under the value
  DMDTA.idimsw = 5550;
  EXPECT_EQ(digits(1, 25.4), kFF + "25" + kFF + "\x14\x13" + kFF + "1.00" + kFF);
  DMDTA.idimsw = 0;
  C_utdim_stdimtyp(4);
  EXPECT_EQ(digits(1, 25.4).substr(4, 2), "\x14\x13");
  EXPECT_EQ(digits(9, 25.4).substr(4, 1), "$");  // kind 9 keeps the line break under standard 4

  // A boxed primary value has no tolerance text; zero suppression applies.
  defaults();
  DMDTA.ftype = 1;
  std::memcpy(DMDTA.fuptol, "+0.1            ", 16);
  std::memcpy(DMDTA.flotol, "-0.1            ", 16);
  DMDTA.idcp = 2;
  DMCM2.mode = 1;
  EXPECT_EQ(digits(1, 12.5), kFF + "12.5" + kFF + "[+0.1$-0.1[");
  C_utdim_stboxtxt(1, 1);
  EXPECT_EQ(digits(1, 12.5), "|" + kFF + "12.5" + kFF + "|");
}

TEST(DimText, TwoBytePrefixMakesTheTextTwoByte) {
  defaults();
  std::strcpy(DMDTA.insrtc[4], "\x83\xC6");  // a two-byte character
  const std::string t = digits(25, 7.0);
  ASSERT_EQ(t.size() % 2, 0u);
  EXPECT_EQ(t.substr(0, 2), "\x83\xC6");
  EXPECT_EQ(t.substr(2), std::string("\0\xFF\0" "7\0\xFF", 6));
  EXPECT_EQ(DMTXT.iblnk, 1);  // one character
  EXPECT_NE(KANJI.putsgt, 3);
  EXPECT_EQ(get_insrtc(4, "\x83\xC6" "ab"), 3);
}

TEST(DimText, SplitAndJoinGiveTheSameBytes) {
  const std::string texts[] = {
      "R " + kFF + "12.5" + kFF + "[+0.1$-0.1[",
      kFF + "25" + kFF + "$  " + kFF + "1.00" + kFF + " TYP",
      kFF + "25" + kFF + "$" + kFF + "1.00",  // a third mark without a fourth stays in text2
      "plain text without marks",
  };
  for (const std::string& t : texts) {
    ASSERT_TRUE(dimtext::split(t.data(), int32_t(t.size()), false));
    std::memset(DMTXT.textt + DMTXT.iblnk, 0, sizeof DMTXT.textt - size_t(DMTXT.iblnk));
    ASSERT_TRUE(dimtext::join(false));
    if (t.find('\xFF') != std::string::npos) {
      EXPECT_EQ(part(DMTXT.textt, DMTXT.nchar), t);
    }
  }
  dimtext::split(texts[0].data(), int32_t(texts[0].size()), false);
  EXPECT_EQ(DMTXT.iblnk, 2);
  EXPECT_EQ(part(DMTXT.text1, DMTXT.n1), kFF + "12.5" + kFF);
  EXPECT_EQ(part(DMTXT.text2, DMTXT.n2), "[+0.1$-0.1[");
  EXPECT_EQ(DMTXT.n3, 0);
  dimtext::split(texts[1].data(), int32_t(texts[1].size()), false);
  EXPECT_EQ(part(DMTXT.text2, DMTXT.n2), "$  ");
  EXPECT_EQ(part(DMTXT.text3, DMTXT.n3), kFF + "1.00" + kFF);
  EXPECT_EQ(part(DMTXT.text4, DMTXT.n4), " TYP");
  dimtext::split(texts[3].data(), int32_t(texts[3].size()), false);
  EXPECT_EQ(DMTXT.iblnk, 0);
  EXPECT_EQ(DMTXT.n1 + DMTXT.n2 + DMTXT.n3 + DMTXT.n4, 0);

  // A changed part is joined in its place.
  dimtext::split(texts[0].data(), int32_t(texts[0].size()), false);
  std::memcpy(DMTXT.text1, "\xFF" "99\xFF", 4);
  DMTXT.n1 = 4;
  ASSERT_TRUE(dimtext::join(false));
  EXPECT_EQ(part(DMTXT.textt, DMTXT.nchar), "R " + kFF + "99" + kFF + "[+0.1$-0.1[");

  // Two-byte texts: marks are pairs; the values are kept single-byte.
  const std::string wide("\x83\xC6\0\xFF\0" "7\0\xFF", 8);
  ASSERT_TRUE(dimtext::split(wide.data(), int32_t(wide.size()), true));
  EXPECT_EQ(DMTXT.iblnk, 2);
  EXPECT_EQ(part(DMTXT.text1, DMTXT.n1), kFF + "7" + kFF);
  ASSERT_TRUE(dimtext::join(true));
  EXPECT_EQ(part(DMTXT.textt, DMTXT.nchar), wide);
}

TEST(DimText, OverlongPartsNeverWritePastTheirFields) {
  // Hundreds of bytes between the marks: text1 cannot hold them.
  std::string t(2, '\0');
  t[1] = '\xFF';
  t += std::string(200, 'A');
  t += std::string("\0\xFF", 2);
  DMTXT.n1 = 0;
  EXPECT_FALSE(dimtext::split(t.data(), int32_t(t.size()), false));
  EXPECT_EQ(DMTXT.n1, 78);
  // Joined again, the value is cut to its field and keeps both marks.
  EXPECT_TRUE(dimtext::join(false));
  EXPECT_EQ(part(DMTXT.textt, DMTXT.nchar), std::string(1, '\0') + kFF + std::string(76, 'A') + kFF);
  // What follows the secondary value, longer than its field, is cut to it;
  // the text is joined, not left as it was.
  const std::string tail = kFF + "1" + kFF + "$" + kFF + "2" + kFF + std::string(100, 'T');
  EXPECT_FALSE(dimtext::split(tail.data(), int32_t(tail.size()), false));
  EXPECT_EQ(DMTXT.n4, 78);
  std::memcpy(DMTXT.text1, "\xFF" "9\xFF", 3);
  EXPECT_TRUE(dimtext::join(false));
  EXPECT_EQ(part(DMTXT.textt, DMTXT.nchar), kFF + "9" + kFF + "$" + kFF + "2" + kFF + std::string(78, 'T'));
  std::string w = std::string("\0\xFF", 2) + std::string(400, 'B') + std::string("\0\xFF", 2);
  EXPECT_FALSE(dimtext::split(w.data(), int32_t(w.size()), true));
  EXPECT_LE(DMTXT.nchar, 512);

  // The join cuts what follows a value to the room left and stops at a
  // value that does not fit.
  defaults();
  const std::string ok = kFF + "1" + kFF + "x";
  ASSERT_TRUE(dimtext::split(ok.data(), int32_t(ok.size()), false));
  std::memset(DMTXT.text2, 'T', 512);
  DMTXT.n2 = 512;
  std::memcpy(DMTXT.text3, "\xFF" "2\xFF", 3);
  DMTXT.n3 = 3;
  ASSERT_TRUE(dimtext::join(false));
  EXPECT_EQ(DMTXT.nchar, 256);
  EXPECT_EQ(part(DMTXT.textt, 3), kFF + "1" + kFF);
}
