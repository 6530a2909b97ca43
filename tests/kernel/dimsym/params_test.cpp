// Dimension standard, parameter initialisation and restores, switches,
// readable text angles and labels.
#include "dimension.h"
#include "mltmi.h"
#include "merpl.h"
#include "units.h"
#include "vgparams.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>

// An input outside 1 to 6 (here 0, 7 and -1) falls back to standard 2. Standards 1 and 6 turn istd
// on, and 3 alone turns isoext on.
TEST(DimParams, StandardSetsItsSwitches) {
  struct Case {
    int32_t in, std_, istd, isoext;
  } cases[] = {{0, 2, 0, 0}, {7, 2, 0, 0}, {-1, 2, 0, 0}, {1, 1, 1, 0}, {2, 2, 0, 0},
               {3, 3, 0, 1}, {4, 4, 0, 0}, {5, 5, 0, 0}, {6, 6, 1, 0}};
  for (const Case& c : cases) {
    // Seeding both switches with 9 shows that the setter writes them even when the result is 0, so
    // nothing carries over from the previous case.
    DMDTA.istd = 9, DMCM2.isoext = 9;
    C_utdim_stdimtyp(c.in);
    EXPECT_EQ(C_utdim_gtdimtyp(), c.std_) << c.in;
    EXPECT_EQ(DMDTA.istd, c.istd) << c.in;
    EXPECT_EQ(DMCM2.isoext, c.isoext) << c.in;
  }
}

TEST(DimParams, InitialisationKeepsTolerancesAndCopiesThePrefixTable) {
  DMDTA.tole_ht[0] = 3;
  // Zero counts as not set, so initialisation replaces it with 2, while the 3 beside it survives.
  DMDTA.tole_ht[1] = 0;
  DMDTA.ftype = 2;
  DMDTA.box_text[0] = 1;
  DMDTA.iblank[0] = 7;
  VGPF2.dnibk[0] = 4;
  C_utdim_dminit(11, 0);
  EXPECT_EQ(DMDTA.tole_ht[0], 3);  // set by the user: kept
  EXPECT_EQ(DMDTA.tole_ht[1], 2);
  EXPECT_EQ(DMDTA.ftype, 0);
  EXPECT_EQ(DMDTA.box_text[0], 0);
  EXPECT_EQ(DMDTA.dim_type, 2);
  EXPECT_EQ(DMDTA.angl1, 60.0);
  EXPECT_STREQ(DMDTA.insrtc[4], "R ");
  EXPECT_STREQ(DMDTA.insrtc[5], "{ ");
  EXPECT_STREQ(DMDTA.insrtc[10], "C ");
  EXPECT_STREQ(DMDTA.insrtc[12], "R ");
  EXPECT_STREQ(DMDTA.insrtc[0], "");
  // suptol is compared by length because it is a 16-character blank-padded field.
  EXPECT_EQ(std::string(DMDTA.suptol, 16), std::string(16, ' '));
  EXPECT_EQ(DMDTA.iblank[0], 4);
  EXPECT_EQ(DMDEF.iblank[0], 7);  // the default copy keeps the older codes
  // A second run finds 3 and 2, both nonzero now, and must leave them alone.
  C_utdim_dminit(11, 0);
  EXPECT_EQ(DMDTA.tole_ht[0], 3);
  EXPECT_EQ(DMDTA.tole_ht[1], 2);
}

TEST(DimParams, RestoresTakeOneFieldFromTheDefaults) {
  C_utdim_dminit(1, 0);
  // The defaults get values unlike those just initialised, so a restored field can be told from
  // one left untouched.
  DMDEF.funits = 7, DMDEF.ftype = 3, DMDEF.stype = 4, DMDEF.iblank[2] = 5;
  DMDEF.angl1 = 11.0, DMDEF.usrdot = 12.0, DMDEF.angl_extldr = 13.0;
  std::memcpy(DMDEF.slabel, "LABEL           ", 16);
  std::strcpy(DMDEF.insrtc[2], "X");
  C_utdim_dminit(2, 1);
  EXPECT_EQ(DMDTA.funits, 7);
  EXPECT_EQ(DMDTA.ftype, 0);  // only funits
  C_utdim_dminit(2, 18);
  C_utdim_dminit(2, 6);
  EXPECT_EQ(DMDTA.stype, 4);
  EXPECT_EQ(DMDTA.iblank[2], 5);
  C_utdim_dminit(3, 1);
  C_utdim_dminit(3, 13);
  C_utdim_dminit(3, 14);
  EXPECT_EQ(DMDTA.angl1, 11.0);
  EXPECT_EQ(DMDTA.usrdot, 12.0);
  EXPECT_EQ(DMDTA.angl_extldr, 13.0);
  // The changed default label must not leak in through the earlier restores; only option 4 with
  // item 5 brings it over.
  EXPECT_EQ(std::string(DMDTA.slabel, 16), std::string(16, ' '));
  C_utdim_dminit(4, 5);
  EXPECT_EQ(std::string(DMDTA.slabel, 16), "LABEL           ");
  C_utdim_dminit(4, 1);
  EXPECT_STREQ(DMDTA.insrtc[2], "X");
  // Comparing the whole block shows that unrecognised option and item pairs alter no field at all.
  const DMDTA_BLOCK before = DMDTA;
  for (auto [o, v] : {std::pair{2, 0}, {2, 19}, {3, 15}, {4, 8}, {5, 1}})
    C_utdim_dminit(o, v);
  EXPECT_EQ(std::memcmp(&before, &DMDTA, sizeof before), 0);
}

TEST(DimParams, SwitchesAndTheirRanges) {
  C_utdim_stboxtxt(1, 1);
  // A value of 5 does not switch the box on, and index 3 reads back 0 even after being set to 1.
  C_utdim_stboxtxt(2, 5);
  C_utdim_stboxtxt(3, 1);
  EXPECT_EQ(C_utdim_gtboxtxt(1), 1);
  EXPECT_EQ(C_utdim_gtboxtxt(2), 0);
  EXPECT_EQ(C_utdim_gtboxtxt(3), 0);
  DMDTA.tole_ht[0] = 1, DMDTA.tole_ht[1] = 2;
  EXPECT_EQ(C_utdim_gttoleht(0), 1);
  EXPECT_EQ(C_utdim_gttoleht(1), 2);
  // Index 2 lies past the two tolerance heights and gives -1 instead of a stored value.
  EXPECT_EQ(C_utdim_gttoleht(2), -1);
}

TEST(DimParams, AccessLayerTakesTheUnitFromTheDrawingUnits) {
  const int32_t m = C_mltmi_miopen(0, 0);
  ASSERT_NE(m, 0);
  ASSERT_EQ(C_mltmi_miactv(m), 0);
  ASSERT_EQ(C_mgcrt_initm(), 0);
  ASSERT_EQ(C_merpl_setdim(5), 0);
  struct Case {
    double upi;
    int32_t funits;
  } cases[] = {{25.4, 1}, {1.0, 7}, {0.0254, 3}, {5.0, 2}, {0.1, 4}};
  for (const Case& c : cases) {
    UNITS.upi = c.upi;
    // Clearing the unit first proves that this call derived it. Neighbouring cases need different
    // upi values, since repeated units leave funits alone.
    DMDTA.funits = 0;
    C_utdim_dmint2();
    EXPECT_EQ(DMDTA.funits, c.funits) << c.upi;
    EXPECT_EQ(DMDTA.dim_type, 2);  // a recorded 5 reads as 2
  }
  // upi is still 0.1 from the last case, so the 0 stays instead of becoming 4.
  DMDTA.funits = 0;
  C_utdim_dmint2();  // the same units again: the unit is left alone
  EXPECT_EQ(DMDTA.funits, 0);
}

// Angles are in tenths of a degree, and the text direction is (-b, a). For a = -1, b = 0 that is
// (0, -1), so raw 2700, which folds by 1800 to 900.
TEST(DimParams, ReadableTextAngles) {
  struct Case {
    double a, b;
    int32_t raw, mmm, folded;
  } cases[] = {
      {0, 1, 1800, 0, 0},      // a line from right to left reads left to right
      {0, -1, 0, 4, 0},        // direction (1, 0)
      {1, 0, 900, 4, 900},     // upward
      {-1, 0, 2700, 0, 900},   // downward reads as upward
  };
  for (const Case& c : cases) {
    int32_t iang = -1, mmm = -1;
    C_fkdm2_txtangx(c.a, c.b, &iang, &mmm);
    EXPECT_EQ(iang, c.raw) << c.a << " " << c.b;
    EXPECT_EQ(mmm, c.mmm);
    // The folded angle is the return value, whereas txtangx hands back the raw one through its
    // pointer.
    EXPECT_EQ(C_fkdm2_txtang(c.a, c.b, &iang, &mmm), c.folded);
  }
  // Folding of unfolded angles: the vector at angle g is (cos g, sin g) = (-b, a).
  for (auto [g, want] : {std::pair{1200, 3000}, {2000, 200}, {3000, 3000}, {900, 900}, {3599, 3599}}) {
    // Tenths of a degree become radians: 1200 is 120 degrees, about 2.094. Its text would be
    // upside down, so it turns by 1800 to 3000, while 3000 and 3599 already read properly.
    const double r = g / 10.0 * 3.14159265358979323846 / 180.0;
    int32_t iang = 0, mmm = 0;
    EXPECT_EQ(C_fkdm2_txtang(std::sin(r), -std::cos(r), &iang, &mmm), want) << g;
  }
  int32_t iang = 0, mmm = 0;
  C_fkdm2_txtangx(std::nan(""), 1.0, &iang, &mmm);  // no undefined conversion
  EXPECT_GE(iang, 0);
}

TEST(DimParams, LabelsUpToTheirLastCharacter) {
  // Sixteen label characters plus a terminator; the starting text reveals whether a blank label
  // writes to the buffer.
  char s[17] = "unchanged";
  int32_t n = -1;
  std::memset(DMDTA.flabel, ' ', 16);
  C_fkdm2_usrtxt(1, s, &n);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(s, "unchanged");
  std::memcpy(DMDTA.slabel, " TYP            ", 16);
  C_fkdm2_usrtxt(2, s, &n);
  // The leading blank counts and the trailing ones do not, yet all 16 characters are copied.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::string(s, 16), " TYP            ");
}
