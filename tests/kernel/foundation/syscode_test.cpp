// Character-code services, bit masks, byte swaps and product information.
#include "prodinit.h"
#include "syscode.h"
#include "sysmem.h"
#include "linkstubs.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>

// Pages outside the seven known ones, UTF-8 (65001) among them, give language 0 and not an error.
// The setter returns the page it was given, known or not.
TEST(SysCode, CodePageToLanguage) {
  const struct {
    int32_t page, lang;
  } cases[] = {{932, 1}, {950, 2}, {949, 3}, {936, 4}, {1252, 5}, {1250, 6},
               {1251, 7}, {874, 0}, {65001, 0}, {437, 0}, {0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(SYS_code_set_nlslang(c.page), c.page);
    EXPECT_EQ(SYS_code_get_nlslang(), c.page);
    // -9 is no language number, so a call that failed to store its answer would show.
    int32_t lang = -9;
    SYS_code_nlslang(&lang);
    EXPECT_EQ(lang, c.lang) << c.page;
  }
}

TEST(SysCode, UnforcedLanguageFollowsAnsiCodePageAndIsCachedByByteChecks) {
  // -1 takes off the forced page but does not empty the cache of the byte checks. That cache lasts
  // as long as the process, so an unforced byte check made earlier under another page would decide
  // the results below.
  SYS_code_set_nlslang(-1);
  setenv("VG_CODEPAGE", "1252", 1);
  int32_t lang = -9;
  SYS_code_nlslang(&lang);
  EXPECT_EQ(lang, 5);
  EXPECT_EQ(SYS_code_sjischk(0x81), 0);
  EXPECT_EQ(SYS_code_sbcschk(0, 0xE9), 2);
  // The byte checks keep the language they saw first.
  setenv("VG_CODEPAGE", "932", 1);
  EXPECT_EQ(SYS_code_sjischk(0x81), 0);
  // SYS_code_nlslang reads the environment afresh and already answers 1 for 932, while the byte
  // checks still hold to 1252.
  SYS_code_nlslang(&lang);
  EXPECT_EQ(lang, 1);
  // A forced code page wins on every call, and -1 returns to the cache.
  SYS_code_set_nlslang(932);
  EXPECT_EQ(SYS_code_sjischk(0x81), 1);
  SYS_code_set_nlslang(-1);
  EXPECT_EQ(SYS_code_sjischk(0x81), 0);
  unsetenv("VG_CODEPAGE");
}

// For the four double-byte pages the code is ten times the language number, so 936, language 4,
// gives 40; 1252 gives 0. The variable changes from row to row with no reset between, so all three
// calls have to read it each time.
TEST(SysCode, ConsoleAndOemLanguageCodes) {
  const struct {
    const char* page;
    int32_t code;
  } cases[] = {{"932", 10}, {"950", 20}, {"949", 30}, {"936", 40}, {"1252", 0}};
  for (const auto& c : cases) {
    setenv("VG_CODEPAGE", c.page, 1);
    int32_t console = -9, oem = -9, x = -9;
    SYS_code_consolelang(&console);
    SYS_file2_xlang(&oem);
    SYS_code_xlang(&x);
    EXPECT_EQ(console, c.code) << c.page;
    EXPECT_EQ(oem, c.code) << c.page;
    EXPECT_EQ(x, c.code) << c.page;
  }
  unsetenv("VG_CODEPAGE");
}

// The single-byte check answers 1 for ASCII, 2 for a single byte above it and 0 for neither; iopt
// 1 also admits control bytes such as 0x1F and 0x7F. The rows sit at the edges of the ranges. In
// 932, 0x5C is both a valid trail byte and a single byte, so one byte alone does not settle what
// it is: text has to be scanned from its start.
TEST(SysCode, LeadTrailAndSingleByteChecksPerLanguage) {
  // page, byte, lead, trail, sbcs(iopt 0), sbcs(iopt 1)
  const struct {
    int32_t page, byte, lead, trail, sb0, sb1;
  } cases[] = {
      {932, 0x81, 1, 1, 0, 0},   {932, 0x9F, 1, 1, 0, 0},   {932, 0xA0, 0, 1, 0, 0},
      {932, 0xE0, 1, 1, 0, 0},   {932, 0xFC, 1, 1, 0, 0},   {932, 0xFD, 0, 0, 0, 0},
      {932, 0xB1, 0, 1, 2, 2},   {932, 0xA1, 0, 1, 2, 2},   {932, 0xDF, 0, 1, 2, 2},
      {932, 0x80, 0, 1, 0, 0},   {932, 0x5C, 0, 1, 1, 1},   {932, 0x40, 0, 1, 1, 1},
      {932, 0x3F, 0, 0, 1, 1},   {932, 0x7F, 0, 0, 0, 1},   {932, 0x1F, 0, 0, 0, 1},
      {950, 0x81, 1, 0, 0, 0},   {950, 0xFE, 1, 1, 0, 0},   {950, 0x7E, 0, 1, 1, 1},
      {950, 0xA1, 1, 1, 0, 0},   {950, 0xA0, 1, 0, 0, 0},   {950, 0xFF, 0, 0, 0, 0},
      {949, 0x81, 1, 1, 0, 0},   {949, 0x41, 0, 1, 1, 1},   {949, 0x5B, 0, 0, 1, 1},
      {949, 0x61, 0, 1, 1, 1},   {949, 0xC1, 1, 1, 2, 2},   {949, 0xFD, 1, 1, 0, 0},
      {936, 0xA1, 1, 1, 0, 0},   {936, 0x81, 0, 0, 0, 0},   {936, 0xFE, 1, 1, 0, 0},
      {1252, 0x81, 0, 0, 2, 2},  {1252, 0xE9, 0, 0, 2, 2},  {1252, 0xFF, 0, 0, 0, 0},
      {1250, 0x80, 0, 0, 2, 2},  {1251, 0xFE, 0, 0, 2, 2},  {874, 0x81, 0, 1, 0, 0},
      {874, 0xB1, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SYS_code_set_nlslang(c.page);
    EXPECT_EQ(SYS_code_sjischk(c.byte), c.lead) << c.page << " " << std::hex << c.byte;
    EXPECT_EQ(SYS_code_sjischk2(c.byte), c.trail) << c.page << " " << std::hex << c.byte;
    EXPECT_EQ(SYS_code_sbcschk(0, c.byte), c.sb0) << c.page << " " << std::hex << c.byte;
    EXPECT_EQ(SYS_code_sbcschk(1, c.byte), c.sb1) << c.page << " " << std::hex << c.byte;
    EXPECT_EQ(SYS_code_sbcschk(2, c.byte), 0);
    // A byte passed as a signed char classifies the same.
    EXPECT_EQ(SYS_code_sjischk(int32_t(static_cast<signed char>(c.byte))), c.lead);
  }
}

TEST(SysCode, BoundedCopies) {
  using Copy = int32_t (*)(char*, const char*, int32_t);
  // All four copies keep the same contract. The last argument is the size of the target with its
  // terminator, so 5 leaves room for 4 characters: "ABCD" fits and returns 0, "ABCDE" is cut to
  // "ABCD" and returns 1.
  for (Copy copy : {SYS_code_systovg, SYS_code_vgtosys, SYS_file2_sjtoeuc, SYS_file2_euctosj}) {
    char out[16];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(copy(out, "ABCDEFG", 5), 1);
    EXPECT_STREQ(out, "ABCD");
    EXPECT_EQ(copy(out, "ABC", 5), 0);
    EXPECT_STREQ(out, "ABC");
    EXPECT_EQ(copy(out, "ABCD", 5), 0);
    EXPECT_STREQ(out, "ABCD");
    EXPECT_EQ(copy(out, "ABCDE", 5), 1);
    EXPECT_STREQ(out, "ABCD");
    std::memset(out, 'z', sizeof out);
    // With size 0 there is no room even for the terminator, so nothing may be written and the
    // result is the one for a cut text.
    EXPECT_EQ(copy(out, "ABC", 0), 1);
    EXPECT_EQ(out[0], 'z');
  }
  EXPECT_EQ(SYS_file2_eucchk(), 0);
}

TEST(SysCode, UpperCaseSkipsDoubleByteCharacters) {
  SYS_code_set_nlslang(932);
  // 0x83 0x61 is one Shift-JIS character whose trail byte looks like 'a'.
  char text[] = "ab\x83\x61z\x81";
  EXPECT_EQ(SYS_string_strupr(text), text);
  EXPECT_STREQ(text, "AB\x83\x61Z\x81");
  EXPECT_EQ(SYS_string_chklower("AB\x83\x61Z"), 0);
  EXPECT_EQ(SYS_string_chklower("AB\x83\x61z"), 1);
  EXPECT_EQ(SYS_string_chklower("AB\x83"), 0);
  // Under 1252 the byte 0x83 is a character by itself, so the 0x61 after it is a plain 'a' and
  // becomes 0x41. The same bytes stay unchanged under 932.
  SYS_code_set_nlslang(1252);
  char western[] = "ab\x83\x61";
  SYS_string_strupr(western);
  EXPECT_STREQ(western, "AB\x83\x41");
}

// The type gives the width: 0 for 8 bits, 1 for 16, 2 for 32. Option 1 sets the bit, 0 and -1
// clear it. Type 0 at position 3 uses the mask 0x80 >> 3 = 0x10, so clearing it turns 0xFF into
// 0xEF. An unknown type or option, or a position outside the width, leaves the unit as it was.
TEST(SysMem, BitsCountedFromMostSignificant) {
  // type, pos, opt, start value, expected value
  const struct {
    int32_t type, pos, opt;
    uint32_t start, expected;
  } cases[] = {
      {0, 0, 1, 0x00, 0x80},         {0, 7, 1, 0x00, 0x01},         {0, 3, 0, 0xFF, 0xEF},
      {0, 7, -1, 0x01, 0x00},        {1, 0, 1, 0x0000, 0x8000},     {1, 15, 1, 0x0000, 0x0001},
      {1, 8, -1, 0x00FF, 0x007F},    {2, 31, -1, 1, 0},             {2, 0, 1, 0, 0x80000000u},
      {2, 16, 0, 0xFFFFFFFFu, 0xFFFF7FFFu}, {2, 5, 2, 0, 0},        {3, 0, 1, 0, 0},
      {0, 8, 1, 0, 0},               {1, 16, 1, 0, 0},              {2, 32, 1, 0, 0},
      {2, -1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    // The 0xAA in front is a guard that shows a write before the unit. Values go in and out by
    // memcpy because the unit is not aligned for 16 or 32 bits.
    unsigned char buf[5] = {0xAA, 0, 0, 0, 0};  // unit at an odd address
    void* unit = buf + 1;
    if (c.type == 0) {
      buf[1] = uint8_t(c.start);
    } else if (c.type == 1) {
      const uint16_t v = uint16_t(c.start);
      std::memcpy(unit, &v, 2);
    } else {
      std::memcpy(unit, &c.start, 4);
    }
    SYS_mem_zsetb(unit, c.pos, c.opt, c.type);
    uint32_t got = 0;
    if (c.type == 0) {
      got = buf[1];
    } else if (c.type == 1) {
      uint16_t v;
      std::memcpy(&v, unit, 2);
      got = v;
    } else {
      std::memcpy(&got, unit, 4);
    }
    EXPECT_EQ(got, c.expected) << c.type << "/" << c.pos << "/" << c.opt;
    EXPECT_EQ(buf[0], 0xAA);
  }
  EXPECT_EQ(SYS_charBits[0], 0x80);
  EXPECT_EQ(SYS_shortBits[15], 0x0001);
  EXPECT_EQ(SYS_longBits[0], 0x80000000u);
  EXPECT_EQ(SYS_longBits[31], 1u);
}

TEST(SysMem, ByteSwapsInPlaceAndApart) {
  unsigned char b4[] = {0x11, 0x22, 0x33, 0x44};
  // Source and target are the same, so the swap must read a byte before it overwrites it.
  SYS_mem_bsw4(b4, b4);
  EXPECT_EQ(std::memcmp(b4, "\x44\x33\x22\x11", 4), 0);
  unsigned char b2[] = {0x11, 0x22};
  SYS_mem_bsw2(b2, b2);
  EXPECT_EQ(std::memcmp(b2, "\x22\x11", 2), 0);
  // A double read from a big-endian file, swapped to host order apart.
  const unsigned char be[9] = {0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0x77};
  unsigned char out[9] = {};
  out[8] = 0x55;
  SYS_mem_bsw8(out, be);
  double d;
  std::memcpy(&d, out, 8);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(out[8], 0x55);
  unsigned char b8[] = {1, 2, 3, 4, 5, 6, 7, 8};
  SYS_mem_bsw8(b8, b8);
  EXPECT_EQ(std::memcmp(b8, "\x08\x07\x06\x05\x04\x03\x02\x01", 8), 0);
}

TEST(ProductInfo, VersionStoredAndVersionString) {
  prodinit rec{};
  // Option 0 copies the stored version into the record and returns that record; option 1 below
  // stores the record given. The checks for 5.2.1 must therefore come before that call.
  EXPECT_EQ(CFU_init_ProductInit(0, &rec), &rec);
  EXPECT_EQ(rec.version, 5);
  EXPECT_EQ(rec.release, 2);
  EXPECT_EQ(rec.modification, 1);
  EXPECT_STREQ(CFU_init_setverstr("V?.?.?"), "V5.2.1");
  EXPECT_STREQ(CFU_init_setverstr("R?-?"), "R5-2");
  EXPECT_STREQ(CFU_init_setverstr("none"), "none");
  // Each question mark takes one digit in turn. With three digits to hand out, the fourth mark
  // stays.
  EXPECT_STREQ(CFU_init_setverstr("????"), "521?");
  // A long pattern is cut to 255 characters.
  EXPECT_EQ(std::strlen(CFU_init_setverstr(std::string(400, '?').c_str())), 255u);

  prodinit set{6, 10, 3};
  CFU_init_ProductInit(1, &set);
  prodinit got{};
  CFU_init_version(&got);
  EXPECT_EQ(got.version, 6);
  EXPECT_EQ(got.release, 10);
  EXPECT_EQ(got.modification, 3);
  // 6, 10 and 3 run together as 6103 and each mark takes one digit of it, so release 10 is spread
  // over two marks and the modification is not reached.
  EXPECT_STREQ(CFU_init_setverstr("V?.?.?"), "V6.1.0");
  EXPECT_EQ(CFU_init_OSType(), 1);
  EXPECT_EQ(CFU_init_prodtype(), 39);
  EXPECT_EQ(CFU_init_ZWKorQM(), 1);
}

TEST(ProductInfo, BuildDate) {
  _bltdate d{-1, -1, -1};
  EXPECT_EQ(CFU_init_bltdate(&d), 0);
  EXPECT_GE(d.month, 1);
  EXPECT_LE(d.month, 12);
  EXPECT_GE(d.year, 2000);

  // PRODVER is global and the rows below overwrite its date, so it is saved here and put back at
  // the end for later tests.
  const _prodver saved = PRODVER;
  std::snprintf(PRODVER.date, sizeof PRODVER.date, "Feb 29 2024");
  EXPECT_EQ(CFU_init_bltdate(&d), 0);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  std::snprintf(PRODVER.date, sizeof PRODVER.date, "Foo 1 2024");
  // A date that does not parse must leave the caller's record alone; 77 is no month and shows
  // whether it was touched.
  d.month = 77;
  EXPECT_NE(CFU_init_bltdate(&d), 0);
  EXPECT_EQ(d.month, 77);
  PRODVER = saved;
}

TEST(ProductInfo, LinkStubsDoNothingAndSucceed) {
  EXPECT_EQ(OFI_ofi_DrawLine(1, 2.0, "x"), 0);
  EXPECT_EQ(C_cinit(), 0);
  // The stub returns 0, not the number of characters as printf would.
  EXPECT_EQ(DLM_debug_printf("%s %d", "a", 1), 0);
  EXPECT_EQ(C_parts_stpartcl(nullptr), 0);
}
