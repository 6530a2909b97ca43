// Drafting parameter presets: the first preset from the profile, the
// derivation of zero widths and pitches, terminator codes, rescaling after
// a change of model units, model limits, the line and annotation reset and
// the save flags.
#include <gtest/gtest.h>
#include <cstring>

#include "drfprm.h"
#include "mltmi.h"
#include "ovut2.h"
#include "units.h"
#include "v2v3.h"

namespace {

// Exercises the functions that fill the global parameter blocks, then reads the blocks back.
// Option 3 of C_vgprst derives the default and current blocks from the profile (VGPRF, VGPF2),
// option 2 rescales them when UNITS.upi has moved away from VGPRST.upi_applied, and option 12
// derives them again from a remembered base. The remaining tests cover the way back into the
// profile, the resets, the model limits and the save flags. The tests change these globals without
// putting them back, and several expect untouched profile values, so each must start from freshly
// initialised blocks.
constexpr double kEps = 1e-9;

TEST(Vgprst, FirstPresetDerivesTheCurrentBlocksFromTheProfile) {
  // Starts at 99 so that the 0 below has to come from the call.
  int32_t status = 99;
  C_vgprst(3, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(PFDEF.ratio, 1.0, kEps);
  EXPECT_EQ(UNITS.upi, 25.4);
  EXPECT_EQ(VGPRST.upi_applied, 25.4);
  // Height 3.5 with zero width and pitches in the profile.
  EXPECT_NEAR(TXTDF.dchgt, 3.5, kEps);
  // A zero width becomes height times 0.714286, here 3.5 * 0.714286 = 2.500001. The horizontal
  // space is the rest of the height, 0.999999, and the vertical space is half of it, 1.75.
  EXPECT_NEAR(TXTDF.dcwdt, 2.500001, kEps);
  EXPECT_NEAR(TXTDF.dhspac, 0.999999, kEps);
  EXPECT_NEAR(TXTDF.dvspac, 1.75, kEps);
  EXPECT_EQ(TXTCM.chgt, TXTDF.dchgt);
  EXPECT_EQ(TXTCM.cwdt, TXTDF.dcwdt);
  EXPECT_EQ(TXTCM.hspac, TXTDF.dhspac);
  EXPECT_EQ(TXTCM.vspac, TXTDF.dvspac);
  EXPECT_NEAR(NTSPC.lspace, 5.25, kEps);
  EXPECT_EQ(NTSPC.spctyp, 1);
  EXPECT_EQ(NTSPC.align_vnum, 1);
  EXPECT_EQ(NTSPC.align_spctyp, 1);
  // Dimensions from the profile, their copies, and the gap of lines.
  EXPECT_EQ(DMDTA.idcp, VGPRF.nidcp);
  EXPECT_EQ(DMDTA.idcpa, VGPRF.nidca);
  EXPECT_EQ(DMDTA.idcpt, DMDTA.idcp);
  EXPECT_EQ(DMDTA.idcpta, DMDTA.idcpa);
  EXPECT_EQ(DMDTA.txtht, VGPRF.ntxth);
  EXPECT_EQ(DMDTA.toofar, VGPRF.ntoof);
  EXPECT_EQ(DMDTA.gapcod, VGPRF.ngapc);
  EXPECT_EQ(DMDTA.dim_type, 2);
  EXPECT_EQ(DMDEF.txtht, DMDTA.txtht);
  EXPECT_NEAR(LNCOM.gap, 2.54, kEps);
  EXPECT_NEAR(VGPF2.dnwid, 3.5 * 0.714286, kEps);
  EXPECT_NEAR(VGPF2.dnhsp, 3.5, kEps);
  EXPECT_NEAR(VGPF2.dnvsp, 1.75, kEps);
  // Symbols take the note values when the profile has none of their own.
  EXPECT_NEAR(SYPRM.dchgt, 3.5, kEps);
  EXPECT_NEAR(SYPRM.dcwdt, 2.500001, kEps);
  EXPECT_NEAR(SYPRM.dchsp, 0.999999, kEps);
  EXPECT_NEAR(SYPRM.dcvsp, 1.75, kEps);
  EXPECT_EQ(SYPRM.chgt, SYPRM.dchgt);
  EXPECT_EQ(SYDEF.syprm.dchgt, SYPRM.dchgt);
  // Points.
  EXPECT_EQ(PTCOM.ptmsw, 1);
  const int32_t header[8] = {1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(PTCOM.header, header, sizeof header), 0);
}

// The profile holds pitches, from one character or line to the next, while the text blocks hold
// the gaps between them, so the expected values are differences.
TEST(Vgprst, GivenWidthsAndPitchesAreKept) {
  VGPRF.nvnote = 4.0;
  VGPF2.ntwid = 3.0;
  VGPF2.nthsp = 4.5;
  VGPF2.ntvsp = 6.0;
  VGPRF.symht = 5.0;
  VGPRF.syslaa_prm = 1;
  VGPRF.syslaa = 15;
  NTPOS.getpos = 5;  // justification and horizontal position
  NTPOS.just = 7;
  NTPOS.hposn = 2;
  NTPOS.vposn = 9;
  int32_t status = 0;
  C_vgprst(3, &status);
  EXPECT_NEAR(TXTDF.dcwdt, 3.0, kEps);
  // Pitch 4.5 less width 3.0 leaves 1.5; on the next line, pitch 6.0 less height 4.0 leaves 2.0.
  EXPECT_NEAR(TXTDF.dhspac, 1.5, kEps);
  EXPECT_NEAR(TXTDF.dvspac, 2.0, kEps);
  EXPECT_NEAR(SYPRM.dchgt, 5.0, kEps);
  // The symbol gap is the line pitch of 6.0 less the symbols' own height of 5.0, not the note
  // height of 4.0.
  EXPECT_NEAR(SYPRM.dcvsp, 1.0, kEps);
  EXPECT_EQ(SYPRM.dslnt, 15);
  EXPECT_EQ(TXTCM.just, 7);
  EXPECT_EQ(TXTCM.hposn, 2);
  // With getpos 5 the vertical position is not taken over; 9 is only a marker that must not
  // arrive.
  EXPECT_NE(TXTCM.vposn, 9);
}

TEST(Vgprst, TerminatorCodesAndZeroSuppressionFromTheProfile) {
  const struct {
    int32_t profile, internal;
  } cases[] = {{0, 0}, {1, 3}, {2, 14}, {3, 13}, {4, 1}, {5, 9}, {6, 11}, {7, 31}, {8, 17}, {9, 15}, {10, 0}, {-1, 0}};
  // Profile codes 1 to 9 each map to an internal code. The neighbours 10 and -1 fall back to 0, as
  // 0 itself does.
  for (const auto& k : cases) {
    VGPRF.dimtype = k.profile;
    VGPRF.ldrtype = k.profile;
    C_restset();
    EXPECT_EQ(DMDTA.witend, k.internal) << k.profile;
    EXPECT_EQ(DMDEF.witend, k.internal) << k.profile;
    EXPECT_EQ(DMCM2.ldrtyp, k.internal) << k.profile;
  }
  // Only mode 3 is carried over; the values on both sides of it and a negative one become 0.
  for (int32_t mode : {-1, 0, 3, 4}) {
    VGPRF.mode = mode;
    C_restset();
    EXPECT_EQ(DMCM2.mode, mode == 3 ? 3 : 0) << mode;
  }
}

TEST(Vgprst, UnchangedUnitsRescaleNothing) {
  int32_t status = 0;
  C_vgprst(3, &status);
  // Markers that neither the profile nor a rescale would produce, so that any rewrite of these
  // fields shows.
  TXTCM.chgt = 99.0;
  TXTDF.dchgt = 98.0;
  FKOVY3.fmode = 4;
  // Half the tolerance away still counts as the same units.
  UNITS.upi = 25.4 + UNITS.toler / 2;
  C_vgprst(2, &status);
  EXPECT_EQ(TXTCM.chgt, 99.0);
  EXPECT_EQ(TXTDF.dchgt, 98.0);
  // The fmode copy is made even when nothing is rescaled.
  EXPECT_EQ(FKOVY3.save_fmode, 4);
  // The applied value stays at exactly 25.4 and does not follow the small deviation.
  EXPECT_EQ(VGPRST.upi_applied, 25.4);
}

TEST(Vgprst, ChangedUnitsRescaleFromTheUnitsLastApplied) {
  int32_t status = 0;
  C_vgprst(3, &status);
  const double sym_chgt = SYPRM.chgt;
  UNITS.upi = 1.0;  // inches
  C_vgprst(2, &status);
  // The factor is new units over last applied units, so a height of 3.5 becomes about 0.1378.
  const double k = 1.0 / 25.4;
  EXPECT_NEAR(TXTCM.chgt, 3.5 * k, kEps);
  EXPECT_NEAR(TXTCM.cwdt, 2.500001 * k, kEps);
  EXPECT_NEAR(TXTCM.vspac, 1.75 * k, kEps);
  EXPECT_NEAR(TXTDF.dchgt, 3.5 * k, kEps);
  EXPECT_NEAR(NTSPC.lspace, 5.25 * k, kEps);
  EXPECT_NEAR(DMDTA.txtht, VGPRF.ntxth * k, kEps);
  EXPECT_NEAR(SYPRM.dchgt, 3.5 * k, kEps);
  EXPECT_NEAR(SYPRM.chgt, sym_chgt * k, 1e-6);
  EXPECT_EQ(VGPRST.upi_applied, 1.0);
  // The profile keeps its own units.
  EXPECT_NEAR(VGPRF.nvnote, 3.5, kEps);
  // The profile width started at zero; the first preset wrote the derived width back in the old
  // units, and the rescale leaves it alone.
  EXPECT_NEAR(VGPF2.ntwid, 2.500001, kEps);
  // Back to millimetres gives the first values again.
  UNITS.upi = 25.4;
  // The factor is now 25.4 / 1.0, which works only because the previous call recorded 1.0 as
  // applied.
  C_vgprst(2, &status);
  EXPECT_NEAR(TXTCM.chgt, 3.5, kEps);
  EXPECT_NEAR(TXTDF.dcwdt, 2.500001, kEps);
  EXPECT_NEAR(DMDTA.txtht, VGPRF.ntxth, kEps);
}

TEST(Vgprst, OptionTwelveDerivesFromTheRememberedBase) {
  int32_t status = 0;
  C_vgprst(3, &status);
  TXTDF.dchgt = 1.0;  // anything current is replaced
  UNITS.upi = 50.8;
  C_vgprst(12, &status);
  // Twice the base height of 3.5, since 50.8 / 25.4 = 2. Rescaling the current 1.0 would have
  // given 2.0.
  EXPECT_NEAR(TXTDF.dchgt, 7.0, kEps);
  EXPECT_NEAR(TXTCM.cwdt, 5.000002, kEps);
  EXPECT_NEAR(TXTDF.dvspac, 3.5, kEps);
  EXPECT_NEAR(SYPRM.dchgt, 7.0, kEps);
  EXPECT_NEAR(DMDTA.txtht, 2 * VGPRF.ntxth, kEps);
  EXPECT_EQ(DMDEF.txtht, DMDTA.txtht);
  EXPECT_EQ(VGPRST.upi_applied, 50.8);
  EXPECT_EQ(SYDEF.syprm.dchgt, SYPRM.dchgt);
}

// The reverse of the preset: gaps are joined to sizes again to form pitches, then everything but
// the slant is multiplied by the factor.
TEST(Vgprst, ReconvertWritesTheCurrentValuesIntoTheProfile) {
  TXTCM.chgt = 2.0, TXTCM.cwdt = 1.0, TXTCM.hspac = 0.5, TXTCM.vspac = 1.5, TXTCM.slant = 12;
  DMDTA.txtht = 3.0, DMDTA.gap = 0.25;
  C_init4_reconvert(2.0);
  EXPECT_EQ(VGPF2.ntwid, 2.0);
  // (width 1.0 + gap 0.5) * 2 = 3.0, and for the lines below (height 2.0 + gap 1.5) * 2 = 7.0.
  EXPECT_EQ(VGPF2.nthsp, 3.0);
  EXPECT_EQ(VGPF2.ntvsp, 7.0);
  EXPECT_EQ(VGPRF.nvnote, 4.0);
  EXPECT_EQ(VGPF2.ntsla, 12);
  EXPECT_EQ(VGPRF.ntxth, 6.0);
  EXPECT_EQ(VGPRF.ngap, 0.5);
}

TEST(Vgprst, StartsetSavesAndRestoresTheUnitsOfTheProfile) {
  VGPRF.nupix = 25.4;
  VGPRF.ndims = 3;
  // Argument 0 takes the copy and 1 puts it back, so the save has to come before the fields are
  // changed.
  C_startset(0);
  VGPRF.nupix = 1.0;
  VGPRF.ndims = 5;
  C_startset(1);
  EXPECT_EQ(VGPRF.nupix, 25.4);
  EXPECT_EQ(VGPRF.ndims, 3);
}

TEST(Vgprst, ParameterSetsScaleTheirFourSizes) {
  int32_t set[14] = {};
  const float in[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  // The first five words of the integer array hold float bit patterns, so they are copied in and
  // out as bytes rather than converted.
  std::memcpy(set, in, sizeof in);
  set[5] = 7;
  parms_convert(2.0, set);
  float out[5];
  std::memcpy(out, set, sizeof out);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[3], 8.0f);
  EXPECT_EQ(out[4], 5.0f);  // line weight stays
  EXPECT_EQ(set[5], 7);
}

TEST(Mdlint, ModelLimitsFromTheConfiguredSize) {
  const struct {
    int32_t size;
    int32_t unlimited, mhamax, mdamax, mdlsiz;
  } cases[] = {
      {8, 1, 0xA000000, 0xA000000, 327680},
      {100, 0, 102400, 102400, 200},
      {16, 0, 16384, 16384, 32},
      {999, 0, 1022976, 1022976, 1998},
      {1000, 1, 0xA000000, 0xA000000, 327680},
  };
  // A limited size gives limits of size * 1024 and a model size of 2 * size: 100 gives 102400 and
  // 200. The sizes 8 and 1000 switch to unlimited, with fixed values in the same proportion.
  for (const auto& k : cases) {
    V2V3MD.vgsize_val = k.size;
    C_mdlint();
    EXPECT_EQ(V2V3MD.unlimit_flag, k.unlimited) << k.size;
    EXPECT_EQ(CONFG.wflag[3], k.unlimited) << k.size;
    EXPECT_EQ(MODEL.mhamax, k.mhamax) << k.size;
    EXPECT_EQ(MODEL.mdamax, k.mdamax) << k.size;
    EXPECT_EQ(V2V3MD.v3_mdamax, k.mdamax) << k.size;
    EXPECT_EQ(CONFG.mdlsiz, k.mdlsiz) << k.size;
    EXPECT_EQ(MDL3D.mdamax2, k.mdamax) << k.size;
  }
  EXPECT_EQ(CONFG.hd, 0.5);
  const int32_t order[8] = {1, 2, 3, 4, 5, 6, 7, 0};
  EXPECT_EQ(std::memcmp(MODEL.mtravs, order, sizeof order), 0);
  EXPECT_EQ(MDL3D.mdatao2, 1);
}

TEST(Rstprm, ResetsLineAndAnnotationStateByOption) {
  // Sets every field the options may clear to a nonzero value. It runs before each option, so that
  // what one option cleared cannot pass for the work of the next.
  auto arm = [] {
    TYWTH = {};
    TYWTH.cls2 = 4, TYWTH.mls2 = 2, TYWTH.mlw = 3, TYWTH.mwidth = 0.5;
    LWLS2.mls2 = 6, LWLS2.mlw = 100, LWLS2.mwidx = 2, LWLS2.mwidth = 0.7;
    SYPRM.setprm = SYPRM.arwprm = SYPRM.blnprm = 1;
  };
  arm();
  C_init1_rstprm(1);
  EXPECT_EQ(TYWTH.mls2, 0);
  EXPECT_EQ(LWLS2.mls2, 0);
  EXPECT_EQ(LWLS2.mlw, 100);  // an explicit width stays
  EXPECT_EQ(TYWTH.mlw, 3);
  arm();
  // Option 2 clears the widths, whereas option 1 above cleared mls2 and left them.
  C_init1_rstprm(2);
  EXPECT_EQ(TYWTH.mlw, 0);
  EXPECT_EQ(LWLS2.mlw, 0);  // outside 0 to 12
  EXPECT_EQ(LWLS2.mwidth, 0.0);
  EXPECT_EQ(SYPRM.setprm, 1);
  arm();
  C_init1_rstprm(4);
  EXPECT_EQ(TYWTH.cls2, 0);
  EXPECT_EQ(TYWTH.mls2, 0);
  EXPECT_EQ(TYWTH.mlw, 0);
  EXPECT_EQ(SYPRM.setprm, 1);  // option 4 leaves the annotation switches
  arm();
  // Option 0 is the only one tried here that also clears the three annotation switches.
  C_init1_rstprm(0);
  EXPECT_EQ(TYWTH.cls2, 0);
  EXPECT_EQ(SYPRM.setprm + SYPRM.arwprm + SYPRM.blnprm, 0);
  arm();
  // An unknown option changes nothing.
  C_init1_rstprm(9);
  EXPECT_EQ(TYWTH.cls2, 4);
  EXPECT_EQ(SYPRM.setprm, 1);
}

// Each call returns the flag as it stands afterwards, so an argument other than 0 or 1 acts as a
// query. The lines depend on their order: 5 answers 1 only because 1 was set just before.
TEST(SaveFlags, SetOnlyWithZeroOrOne) {
  EXPECT_EQ(C_init1_flgfluid(1), 1);
  EXPECT_EQ(C_init1_flgfluid(5), 1);
  EXPECT_EQ(C_init1_flgfluid(0), 0);
  EXPECT_EQ(C_init1_flgfluid(-1), 0);
  EXPECT_EQ(C_init1_flgfldat(1), 1);
  EXPECT_EQ(C_init1_flgfldat(2), 1);
  EXPECT_EQ(C_init1_flgfluid(7), 0);  // the two flags are apart
}

}  // namespace
