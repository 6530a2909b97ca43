// Value texts: units, decimals, fractions, feet and inches, angles, limits,
// tolerance texts, zero suppression, and values no format can hold.
#include "dimension.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>

namespace {

std::string digmod(int32_t unit, double value, int32_t kdecpl, double tol = 0.0) {
  DMDTA.funits = unit;
  char s[100] = {};
  int32_t n = -1;
  C_utdim_digmod(1, value, tol, kdecpl, s, &n);
  EXPECT_EQ(n, int32_t(std::string(s).size()));
  return std::string(s, size_t(n));
}

std::string composed(int32_t iopt, double value, int32_t decpl) {
  char s[100] = {};
  int32_t n = -1;
  C_utdim_dimtxt(iopt, value, decpl, s, &n);
  return std::string(s, size_t(n));
}

std::string suppressed(int32_t mode, std::string t) {
  int32_t n = int32_t(t.size());
  C_utdim_dsply0(mode, &n, t.data());
  return t.substr(0, size_t(n));
}

const std::string kFF = "\xFF";

}  // namespace

TEST(DimValue, LengthsInEveryUnitForm) {
  struct Case {
    double upi;
    int32_t unit;
    double value;
    int32_t kdecpl;
    const char* want;
  } cases[] = {
      {25.4, 1, 12.5, 2, "12.50"},                 // mm, decimals
      {25.4, 2, 12.5, 1, "1.3"},                   // cm
      {1.0, 6, 11.6, 0, "1'0\""},                  // inches carried into the feet
      {1.0, 6, 30.0, 0, "2'6\""},                  // feet and inches
      {1.0, 8, 2.5, -8, "2 1/2\""},                // plain fraction, inch mark
      {1.0, 8, 2.5, 108, "2\x15\x11" "1$\x14\x06" "2\x14\x07\x16\""},  // stacked
      {1.0, 7, 3.97, -8, "4"},                     // a fraction rounding up to a whole
      {1.0, 7, 0.0, -8, "0"},                      // nothing written
      {1.0, 5, 24.0, 1, "2.0'"},                   // feet with a foot mark
      {25.4, 9, 12.5, 2, ""},                      // no value text
  };
  for (const Case& c : cases) {
    UNITS.upi = c.upi;
    EXPECT_EQ(digmod(c.unit, c.value, c.kdecpl), c.want) << c.unit << " " << c.value;
  }
}

TEST(DimValue, ComposerFramesZeroSuppressesAndComposesTolerances) {
  UNITS.upi = 25.4;
  DMDTA.funits = 1;
  DMDTA.ftype = 0;
  EXPECT_EQ(composed(1, 12.5, 2), kFF + "12.50" + kFF);
  EXPECT_EQ(suppressed(1, kFF + "12.50" + kFF), kFF + "12.5" + kFF);
  EXPECT_EQ(suppressed(3, kFF + "0.50" + kFF), kFF + ".5" + kFF);
  EXPECT_EQ(suppressed(1, kFF + "12.00" + kFF), kFF + "12" + kFF);   // no digit left: the point goes
  EXPECT_EQ(suppressed(1, kFF + "30.50!" + kFF), kFF + "30.5!" + kFF);  // the degree mark stays
  EXPECT_EQ(suppressed(1, kFF + "1200" + kFF), kFF + "1200" + kFF);   // no point: unchanged
  EXPECT_EQ(suppressed(0, kFF + "0.50" + kFF), kFF + "0.50" + kFF);
  EXPECT_EQ(composed(-1, 12.5, 2), "");  // form 0 has no tolerance text

  // Tolerance texts of the parameter block under the height codes.
  DMDTA.ftype = 1;
  std::memcpy(DMDTA.fuptol, "+0.1            ", 16);
  std::memcpy(DMDTA.flotol, "-0.2            ", 16);
  DMDTA.tole_ht[1] = 2;
  EXPECT_EQ(composed(-1, 12.5, 2), "[+0.1$-0.2[");
  DMDTA.tole_ht[1] = 3;
  EXPECT_EQ(composed(-1, 12.5, 2), "\x15\x01+0.1$-0.2\x16");
  std::memset(DMDTA.fuptol, ' ', 16);
  DMDTA.tole_ht[1] = 1;
  EXPECT_EQ(composed(-1, 12.5, 2), "\x15\x10-0.2\x16");
  std::memset(DMDTA.flotol, ' ', 16);
  EXPECT_EQ(composed(-1, 12.5, 2), "");

  // Limits: upper "$" blanks lower; a lower limit below 0 shows the value.
  DMDTA.ftype = 2;
  DMDTA.fover = 0.1;
  DMDTA.funder = -0.1;
  DMTXT.iblnk = 2;
  EXPECT_EQ(composed(1, 10.0, 1), "10.1$  9.9");
  DMDTA.funder = -0.5;
  EXPECT_EQ(composed(1, 0.25, 2), "0.35$  0.25");
  EXPECT_EQ(std::string(DMTXT.w1text), "0.35$  0.25");  // the last text is kept
  EXPECT_EQ(composed(-1, 10.0, 1), "");
}

TEST(DimValue, AnglesInDegreesMinutesSecondsAndRadians) {
  struct Case {
    double deg;
    int32_t dec;
    const char* want;
  } cases[] = {
      {30.5, -2, "30!30'"},     {30.5, -3, "30!30'0\""},  {30.5, 1, "30.5!"},
      {30.0, 0, "30!"},         {29.9999, -2, "30!0'"},   {-30.5, -2, "-30!30'"},
      {0.5, -3, "0!30'0\""},
  };
  for (const Case& c : cases) {
    char s[100] = {};
    int32_t n = 0;
    C_utdim_angtxt(c.deg, c.dec, s, &n);
    EXPECT_EQ(std::string(s, size_t(n)), c.want) << c.deg << " " << c.dec;
  }
  // Radians: the value turned into radians, its mark dropped.
  EXPECT_EQ(composed(-3, 180.0, 3), kFF + "3.142" + kFF);
  EXPECT_EQ(composed(3, 45.0, 0), kFF + "45!" + kFF);
}

TEST(DimValue, ValuesNoFormatCanHoldGiveStars) {
  UNITS.upi = 1.0;
  const double bad[] = {std::nan(""), INFINITY, 1e300, -1e300};
  for (double v : bad) {
    for (int32_t unit : {1, 6, 7}) {
      for (int32_t dec : {0, 3, -8, 116}) {
        const std::string t = digmod(unit, v, dec);
        EXPECT_FALSE(t.empty());
        EXPECT_LE(t.size(), 40u);
        if (std::isnan(v)) { EXPECT_NE(t.find('*'), std::string::npos) << unit << " " << dec; }
      }
    }
    char s[100] = {};
    int32_t n = 0;
    C_utdim_angtxt(v, -3, s, &n);
    EXPECT_GT(n, 0);
    C_utdim_angtxt(v, 2, s, &n);
    EXPECT_GT(n, 0);
  }
  EXPECT_EQ(digmod(7, 5.0, 99), std::string(digmod(7, 5.0, 99).size(), '*'));  // more decimals than the field
}
