// Language and font start-up on the work files written by the import: the
// stroke table, slot 0 with its overrides, the national font's fall-backs,
// the single-byte character tables, the tolerance font and the vector font
// of slot 1.
#include <cstring>
#include <string>

#include "cfgblocks.h"
#include "env.h"
#include "kzinit.h"
#include "nls_ninit.h"
#include "subcore.h"
#include "sysfiles.h"
#include "nls_strk_slot.h"
#include "../text/kst_fixture.h"

namespace {

// Every test writes a new set of work files under its own home, so a test may cut, spoil or remove
// them without touching the next one's. The font state in STRK and the settings in KANJI and
// VGFILE are program-wide.
class Ninit : public StartupEnv {
 protected:
  void SetUp() override {
    // The base goes first: it makes the home and sets VG_HOME and VG_DRIVE_C, on which the work
    // files and c() depend.
    StartupEnv::SetUp();
    ASSERT_EQ(QDIMPORT_make_stroktab(), 1);
    // Host folder of this process's work files.
    work_ = c("vgimport_temp/p" + std::to_string(getpid()));
    ASSERT_TRUE(exists(work_ + "/stroktab.wrk"));
  }
  std::string work_;
};

// Exchanges the two bytes of a code, as the character tables hold them: 0x8260 becomes 0x6082.
uint16_t swapped(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

TEST_F(Ninit, SystemStartUpLoadsSlotZeroTablesAndToleranceFont) {
  // Each setting is given together with its _set flag. The x scale and the y origin are set here,
  // so CharScl[0] and CharAdj[1] change while CharScl[1] stays 1.0.
  KANJI.ccsclx = 1.5;
  KANJI.ccsclx_set = 1;
  KANJI.ccorgy = -0.25;
  KANJI.ccorgy_set = 1;
  ASSERT_EQ(NLS_ninit_SystemInitialize(), 0);
  EXPECT_EQ(STRK.Font[0].InitialFlag, 1);
  EXPECT_EQ(STRK.Font[0].Info.CharScl[0], 1.5);
  EXPECT_EQ(STRK.Font[0].Info.CharScl[1], 1.0);
  EXPECT_EQ(STRK.Font[0].Info.CharAdj[1], -0.25);
  // The national font: type 0 is slot 0 itself, then product type 39 goes
  // on to the stroke-font set of type 2, which this machine does not have.
  EXPECT_EQ(STRK.Font[1].InitialFlag, 0);
  // The slot keeps the type last tried even though nothing was loaded into it.
  EXPECT_EQ(STRK.Font[1].Info.Type, 2);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(STRK.VGCHAR1[k].Initial, 1) << k;
  EXPECT_EQ(STRK.VGCHAR1[0].Table['A'], swapped(0x42C1));  // to the common code
  // 0x8260 is the full-width A of Shift-JIS.
  EXPECT_EQ(STRK.VGCHAR1[1].Table['A'], swapped(0x8260));  // to Shift-JIS
  ASSERT_NE(STRK.GeoFont, nullptr);
  EXPECT_EQ(STRK.Current, 0);
  EXPECT_EQ(STRK.CurCode, -1);  // Japanese, code page 932
  EXPECT_EQ(STRK.CurSGT, 10);
}

TEST_F(Ninit, MissingStrokeTableStopsWithErrorNineteen) {
  ASSERT_EQ(unlink((work_ + "/stroktab.wrk").c_str()), 0);
  // Cleared first, so that the 19 read below can only come from this start-up.
  C_chkset_Error_Clear();
  EXPECT_EQ(NLS_ninit_SystemInitialize(), -1);
  EXPECT_EQ(C_chkset_Error_Check(), -1);
  EXPECT_EQ(C_chkset_Error_Get(0), 19);
  EXPECT_EQ(STRK.Font[0].InitialFlag, 0);
}

TEST_F(Ninit, CharacterTablesMustBeWhole) {
  // A table line takes 10 bytes with its line end, so 255 lines keep the first 2550 bytes.
  auto cut_to = [&](const std::string& name, int lines) {
    const std::string text = slurp(work_ + "/" + name);
    spit(work_ + "/" + name, text.substr(0, static_cast<size_t>(lines) * 10));
  };
  // Line 10 of `name` made one that holds no hexadecimal code: the table
  // ends before it.
  auto spoil_line_ten = [&](const std::string& name) {
    std::string text = slurp(work_ + "/" + name);
    text.replace(9 * 10, 9, "  no code");
    spit(work_ + "/" + name, text);
  };
  const struct {
    const char* file;
    int lines;  // -1 removes the file, -2 spoils its line 10
    int32_t want;
  } cases[] = {
      {nullptr, 0, 0},
      {"vgchar11.wrk", 255, -2000},
      {"vgchar11.wrk", -1, -2000},
      {"vgchar11.wrk", -2, -2000},
      {"vgchar1.wrk", 255, -2001},   // the table of the current language
      {"vgchar13.wrk", -1, 0},       // another language's table
  };
  for (const auto& k : cases) {
    // Writes the whole set again, so that the damage of one case does not reach the next.
    ASSERT_EQ(QDIMPORT_make_stroktab(), 1);
    if (k.file != nullptr && k.lines == -1) ASSERT_EQ(unlink((work_ + "/" + k.file).c_str()), 0);
    else if (k.file != nullptr && k.lines == -2) spoil_line_ten(k.file);
    else if (k.file != nullptr) cut_to(k.file, k.lines);
    EXPECT_EQ(NLS_ninit_MccharInitialize(nullptr), k.want) << (k.file ? k.file : "all whole");
  }
  // Left by the last case: the missing table of the other language stays unloaded, though the call
  // answered 0.
  EXPECT_EQ(STRK.VGCHAR1[3].Initial, 0);
}

TEST_F(Ninit, BrokenCharacterTableLeavesSlotZeroAndNoToleranceFont) {
  // One short line in place of the whole table. Slot 0 is already loaded when the tables fail, and
  // the tolerance font is not reached.
  spit(work_ + "/vgchar11.wrk", "4140\n");
  EXPECT_EQ(NLS_ninit_SystemInitialize(), -2000);
  EXPECT_EQ(STRK.Current, 0);
  EXPECT_EQ(STRK.GeoFont, nullptr);
  EXPECT_EQ(STRK.Font[0].InitialFlag, 1);
}

TEST_F(Ninit, ToleranceFontReadWholeOrNotAtAll) {
  unsigned char* holder = nullptr;
  EXPECT_EQ(NLS_ninit_GeotolInitialize(&holder), 0);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(std::memcmp(holder, slurp(work_ + "/vggtlfnt.wrk").data(), 64), 0);
  // Both failures below must leave the caller's pointer on the buffer already read.
  unsigned char* before = holder;
  // One byte more than 64 KiB.
  spit(work_ + "/vggtlfnt.wrk", std::string(65537, 'x'));
  EXPECT_EQ(NLS_ninit_GeotolInitialize(&holder), -5);
  EXPECT_EQ(holder, before);
  ASSERT_EQ(unlink((work_ + "/vggtlfnt.wrk").c_str()), 0);
  EXPECT_EQ(NLS_ninit_GeotolInitialize(&holder), -4);
  EXPECT_EQ(holder, before);
  // The holder is the test's own, not STRK.GeoFont, so the test frees it.
  C_subcore_free(holder);
}

// A vector font file of 400 bytes: the first text blank-filled to 32, the optional second text at
// offset 32, then zeros.
std::string vssk_file(bool second_text) {
  std::string f = "$VSSKJ16.V2";
  f.resize(32, ' ');
  if (second_text) f += "VectorFontV2";
  f.resize(400, '\0');
  return f;
}

TEST_F(Ninit, VectorFontWithItsUserCharactersFillsSlotOne) {
  const std::string font = home_ + "/vssk.fnt";
  const std::string gaiji = home_ + "/gaiji.fnt";
  spit(font, vssk_file(true));
  KANJI.ftsclx = 2.0;
  KANJI.ftsclx_set = 1;
  // Without the user-defined characters the slot stays unloaded.
  EXPECT_EQ(NLS_ninit_StrokeInitialize(3, font.c_str(), gaiji.c_str()), -1006);
  EXPECT_EQ(STRK.Font[1].InitialFlag, 0);
  EXPECT_EQ(STRK.Font[1].data.vss.vsskj_data, nullptr);
  spit(gaiji, std::string(300, '\x01'));
  EXPECT_EQ(NLS_ninit_StrokeInitialize(3, font.c_str(), gaiji.c_str()), 3);
  const _DT_FONT& s = STRK.Font[1];
  EXPECT_EQ(s.InitialFlag, 3);
  EXPECT_EQ(s.Info.Xdot, 15.0);
  EXPECT_EQ(s.Info.Ydot, 15.0);
  EXPECT_EQ(s.Info.CharScl[0], 2.0);
  // Only the x scale was set above; 1.08 is the slot's own y scale.
  EXPECT_EQ(s.Info.CharScl[1], 1.08);
  EXPECT_EQ(s.data.vss.vss_version, 1);
  EXPECT_EQ(s.data.vss.vsskj_size, 400);
  EXPECT_EQ(s.data.vss.gaiji_size, 300);
  // A loaded slot answers without reading any file.
  EXPECT_EQ(NLS_ninit_StrokeInitialize(3, "/no/such/font", "/no/such/gaiji"), 3);
}

TEST_F(Ninit, VectorFontWithoutTheSecondTextIsVersionOne) {
  const std::string font = home_ + "/vssk.fnt";
  const std::string gaiji = home_ + "/gaiji.fnt";
  spit(font, vssk_file(false));
  spit(gaiji, "g");
  EXPECT_EQ(NLS_ninit_StrokeInitialize(3, font.c_str(), gaiji.c_str()), 3);
  // The version field counts from 0: 0 without the second text, 1 with it.
  EXPECT_EQ(STRK.Font[1].data.vss.vss_version, 0);
}

TEST_F(Ninit, UnsupportedAndUnknownFontTypes) {
  EXPECT_EQ(NLS_ninit_StrokeInitialize(1, "x", "y"), -1003);
  EXPECT_EQ(STRK.Font[1].InitialFlag, 0);
  EXPECT_EQ(NLS_ninit_StrokeInitialize(6, "x", "y"), -1003);
  // The refused type 6 still makes slot 1 current, and its type is noted as -1, not 6.
  EXPECT_EQ(STRK.Current, 1);
  EXPECT_EQ(STRK.Font[1].Info.Type, -1);
  EXPECT_EQ(NLS_ninit_StrokeInitialize(4, "/no/such/set", ""), -1001);
  EXPECT_EQ(NLS_ninit_StrokeInitialize(2, "C:\\KST\\STV-NT", ""), -1001);
}

TEST_F(Ninit, DefaultStateFollowsTheLanguage) {
  NLS_strk_setdflt();
  EXPECT_EQ(STRK.CurCode, -1);
  EXPECT_EQ(STRK.CurSGT, 10);
  EXPECT_EQ(STRK.Current, 0);
}

TEST_F(Ninit, NationalFontPathFromTheSettings) {
  int32_t type = -1;
  char path[256];
  std::strcpy(VGFILE.kjfnt, "C:\\KST\\OWN");
  VGFILE.kjfnt_type[0] = '\0';
  EXPECT_EQ(NLS_strk_GetKjfntInfo(&type, path), 0);
  EXPECT_EQ(type, 0);
  EXPECT_STREQ(path, "C:\\KST\\OWN");
  // With a type named, the path becomes "KST", although kjfnt still holds the folder set above.
  std::strcpy(VGFILE.kjfnt_type, "kst");
  EXPECT_EQ(NLS_strk_GetKjfntInfo(&type, path), 0);
  EXPECT_STREQ(path, "KST");
}

}  // namespace

TEST_F(Ninit, StrokeFontSetAtTheDefaultPathLoadsTheSecondSlot) {
  // Product type 39 falls back to font type 2 at "C:\KST\STV-NT".
  ASSERT_EQ(std::system(("mkdir -p '" + c("KST/STV-NT") + "'").c_str()), 0);
  ASSERT_TRUE(kstfx::write_set(c("KST/STV-NT")));
  ASSERT_EQ(NLS_ninit_SystemInitialize(), 0);
  EXPECT_EQ(STRK.Font[1].InitialFlag, 2);
  EXPECT_EQ(STRK.Font[1].Info.Xdot, 24.0);
  // Stroke data comes from the current slot, so slot 1 has to be chosen before the read.
  ASSERT_EQ(NLS_strk_setcode(13, 1), 0);
  ASSERT_EQ(STRK.Current, 1);
  double buf[4 * 256];
  // The first byte of the Shift-JIS code 0x889F stands in the low byte, giving 0x9F88.
  ASSERT_EQ(NLS_strk_GetStrokeData(0x88 | 0x9F << 8, buf), 5);
  // Each entry takes four doubles, so entry 1 starts at index 4. Dots are divided by the 24 of the
  // cell: 12 gives 0.5 and 24 gives 1.0.
  EXPECT_DOUBLE_EQ(buf[4 * 1], 12 / 24.0);
  EXPECT_DOUBLE_EQ(buf[4 * 1 + 1], 24 / 24.0);
}
