// Data-manager utilities: dates, texts, names laid into part-number fields,
// name edits, list requests and list entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfinfo.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idmrec.h"
#include "idmutil.h"
#include "pkitf.h"
#include "syscode.h"

namespace {

// Only two fields have a width, so a laid-out name is 16 + 4 = 20 characters: the first field at
// offsets 0 to 15, the second at 16 to 19. The other six entries are zero.
const _idm_pn_fields kPnFn[8] = {{{'P', 'N', 0}, 16}, {{'F', 'N', 0}, 4}};

// Stops at the terminating zero, so a comparison through it also checks where the routine ended
// its output.
std::string s20(const char* a) { return std::string(a); }

}  // namespace

TEST(IdmDates, CalendarAndIdmFormsConvert) {
  const int32_t march1[5] = {2024, 3, 1, 10, 5};
  _idm_date d{-1, -1};
  ASSERT_EQ(IDM_idm1_idmdate_toidmdate(march1, &d), 1);
  // 2024 is a leap year, so March 1 is day 31 + 29 + 1 = 61 and the date is 2024061. The time is
  // 10 * 100 + 5.
  EXPECT_EQ(d.date, 2024 * 1000 + 61);
  EXPECT_EQ(d.time, 1005);
  int32_t back[5] = {};
  ASSERT_EQ(IDM_idm1_idmdate_tocalendar(&d, back), 1);
  EXPECT_EQ(std::memcmp(back, march1, sizeof back), 0);
  const int32_t feb29_2023[5] = {2023, 2, 29, 0, 0};
  _idm_date untouched{7, 7};
  // February 29 does not exist in 2023. A refused conversion must leave the output alone, which
  // the preset 7 shows.
  EXPECT_EQ(IDM_idm1_idmdate_toidmdate(feb29_2023, &untouched), 0);
  EXPECT_EQ(untouched.date, 7);
  const int32_t bad_month[5] = {2024, 13, 1, 0, 0};
  EXPECT_EQ(IDM_idm1_idmdate_toidmdate(bad_month, &untouched), 0);
  int32_t days = 0;
  EXPECT_EQ(IDM_idm1_idmdate_returndays(2000, 2, &days), 1);
  EXPECT_EQ(days, 29);
  // 1900 is divisible by 100 but not by 400, so February has 28 days, while 2000 has 29. The 29
  // left in days shows that this call really writes.
  IDM_idm1_idmdate_returndays(1900, 2, &days);
  EXPECT_EQ(days, 28);
  // The rows sit on the edges: year 99 is refused and year 100 accepted, day 366 passes only in a
  // leap year, and hour 24, minute 60 and day 0 fail.
  const struct {
    _idm_date d;
    int32_t valid;
  } checks[] = {{{99001, 0}, 0}, {{100001, 0}, 1}, {{2024366, 2359}, 1}, {{2023366, 0}, 0},
                {{2024001, 2400}, 0}, {{2024001, 1260}, 0}, {{2024000, 0}, 0}};
  for (const auto& c : checks) EXPECT_EQ(IDM_idm1_idmdate_chkidmdate(&c.d), c.valid) << c.d.date << " " << c.d.time;
  _idm_date now{};
  ASSERT_EQ(IDM_idm1_idmdate_localidmdate(&now), 1);
  EXPECT_EQ(IDM_idm1_idmdate_chkidmdate(&now), 1);
}

TEST(IdmDates, StampRepairCopiesOrFillsTheMissingHalves) {
  // The stamps are fixed-width and carry no terminating zero, so strings made from them below need
  // an explicit length.
  char cd[8], ct[4], ud[8], ut[4];
  // Copies exactly 8 or 4 bytes whatever the literal holds, so each argument must supply at least
  // that many, its terminator included.
  auto set = [&](const char* a, const char* b, const char* c, const char* e) {
    std::memcpy(cd, a, 8);
    std::memcpy(ct, b, 4);
    std::memcpy(ud, c, 8);
    std::memcpy(ut, e, 4);
  };
  set("2024061 ", "1005", "2024062 ", "2359");
  EXPECT_EQ(IDM_idm1_drmcm_chkdatetime(3, cd, ct, ud, ut), 1);
  set("2024061 ", "1005", "\0\0\0\0\0\0\0\0", "1200");
  // Only the missing half is repaired: the update date is taken from the creation date, while the
  // valid time 1200 stays. The result 0 reports that something was changed.
  EXPECT_EQ(IDM_idm1_drmcm_chkdatetime(3, cd, ct, ud, ut), 0);
  EXPECT_EQ(std::string(ud, 7), "2024061");
  EXPECT_EQ(std::string(ut, 4), "1200");
  set("ABCDEFG ", "XXXX", "       ", "YYYY");
  // With no usable half to copy from, the creation stamp comes from the clock and the update stamp
  // follows it.
  EXPECT_EQ(IDM_idm1_drmcm_chkdatetime(3, cd, ct, ud, ut), 0);
  _idm_date now{};
  IDM_idm1_idmdate_localidmdate(&now);
  // A seven-digit date and one blank fill the eight characters.
  EXPECT_EQ(std::string(cd, 8), std::to_string(now.date) + " ");
  EXPECT_EQ(std::string(ud, 8), std::string(cd, 8));
  EXPECT_EQ(std::string(ct, 4), std::string(ut, 4));
  // Drawing type 7 keeps five-digit dates.
  set("24061   ", "1005", "24062   ", "2359");
  EXPECT_EQ(IDM_idm1_drmcm_chkdatetime(7, cd, ct, ud, ut), 1);
}

TEST(IdmTexts, TableOfTextRoutines) {
  char buf[64];
  EXPECT_EQ(IDM_idm1_idmstr_strccpy(buf, "AB,CD", ','), 2);
  EXPECT_STREQ(buf, "AB");
  std::strcpy(buf, "a-b-c");
  // These edits work in place and return the buffer, so each line depends on the one before:
  // a-b-c, a+b+c, abc, ABC.
  EXPECT_STREQ(IDM_idm1_idmstr_replace(buf, '-', '+'), "a+b+c");
  EXPECT_STREQ(IDM_idm1_idmstr_remove(buf, '+'), "abc");
  EXPECT_STREQ(IDM_idm1_idmstr_strupr(buf), "ABC");
  EXPECT_EQ(IDM_idm1_idmstr_chrsearch("ABC", 'C'), 2);
  EXPECT_EQ(IDM_idm1_idmstr_chrsearch("ABC", 'Z'), -1);
  // Looks for a non-blank within the given number of characters, stopping earlier at the end of
  // the text. With a limit of 2 the X at offset 2 is not reached.
  EXPECT_EQ(IDM_idm1_idmstr_chkstr("   ", 10), 0);
  EXPECT_EQ(IDM_idm1_idmstr_chkstr("  X", 10), 1);
  EXPECT_EQ(IDM_idm1_idmstr_chkstr("  X", 2), 0);
  EXPECT_EQ(IDM_idm1_idmstr_chklower("ABc"), 1);
  // Only the first two characters are examined, so the letter after them does not matter until the
  // limit is 3.
  EXPECT_EQ(IDM_idm1_idmstr_chkdigit("12a", 2), 1);
  EXPECT_EQ(IDM_idm1_idmstr_chkdigit("12a", 3), 0);
  char out[5];
  // Both hour 29 and minute 60 are out of range. The output is still filled, with midnight, so it
  // can be used after a refusal.
  EXPECT_EQ(IDM_idm1_idmstr_chktimestr("2960", out), 0);
  EXPECT_STREQ(out, "0000");
  EXPECT_EQ(IDM_idm1_idmstr_chktimestr("2359", out), 1);
  EXPECT_STREQ(out, "2359");
  std::strcpy(buf, " A B ");
  // The result 2 matches the characters left, not the three blanks removed.
  EXPECT_EQ(IDM_idm1_strblnks_Strip_BlanksA(buf), 2);
  EXPECT_STREQ(buf, "AB");
  std::strcpy(buf, "AB CD");
  // Cuts at the first blank, so CD is lost along with it.
  EXPECT_EQ(IDM_idm1_strblnks_Strip_BlanksF(buf), 1);
  EXPECT_STREQ(buf, "AB");
  std::strcpy(buf, "AB  ");
  EXPECT_EQ(IDM_idm1_strblnks_Strip_BlanksB(buf), 1);
  EXPECT_STREQ(buf, "AB");
  std::strcpy(buf, "   ");
  // A text of blanks only is reported with 0 and is not shortened to an empty one.
  EXPECT_EQ(IDM_idm1_strblnks_Strip_BlanksB(buf), 0);
  EXPECT_STREQ(buf, "   ");
  int16_t s = 0x1234;
  int32_t l = 0x12345678;
  IDM_idm1_bswap_short(&s);
  IDM_idm1_bswap_long(&l);
  EXPECT_EQ(uint16_t(s), 0x3412);
  EXPECT_EQ(uint32_t(l), 0x78563412u);
}

TEST(IdmTexts, DoubleByteAwareScansUnderJapanese) {
  // Must precede the scans: under a single-byte code page the 0x5C at offset 2 would itself match
  // as a backslash.
  SYS_code_set_nlslang(932);
  // 0x83 0x5C is one character whose second byte is a backslash.
  const char text[] = "A\x83\x5C" "B\\C";
  EXPECT_EQ(IDM_idm1_idmstr_strchr(text, '\\'), text + 4);
  EXPECT_EQ(IDM_idm1_idmstr_strrchr(text, '\\'), text + 4);
  EXPECT_EQ(IDM_idm1_idmstr_strchr(text, 'C'), text + 5);
  EXPECT_EQ(IDM_idm1_idmstr_strrchr("", '\\'), nullptr);
  EXPECT_EQ(IDM_idm1_idmstr_chkduble("A\x83\x5C", 2), 1);  // cut inside the character
  EXPECT_EQ(IDM_idm1_idmstr_chkduble("A\x83\x5C", 3), 0);
  EXPECT_EQ(IDM_idm1_idmstr_chk2byte("A\x83\x5C"), 1);
  EXPECT_EQ(IDM_idm1_idmstr_chk2byte("AB"), 0);
  // The literal is split because a hex escape takes in every hex digit that follows, and c and d
  // are hex digits.
  char t1[] = "ab\x83\x5C" "cd\x83";
  // Raises single-byte letters, keeps a complete two-byte character, and blanks a lead byte that
  // has no second byte.
  EXPECT_EQ(IDM_idm1_idmstr_clmdltxt(t1), 1);
  EXPECT_STREQ(t1, "AB\x83\x5C" "CD ");
  char t2[] = "x\x83 ";
  // A blank cannot be the second byte of a character, so the lead byte before it is blanked too.
  IDM_idm1_idmstr_clmdltxt(t2);
  EXPECT_STREQ(t2, "X  ");
}

TEST(IdmNames, FieldsOfADrawingName) {
  char out[64];
  IDM_idm1_idmstr_filldwgname("ABC,12", kPnFn, out);
  // The comma ends the first field, which is padded with 13 blanks to 16; the second is padded to
  // 4.
  EXPECT_EQ(s20(out), "ABC" + std::string(13, ' ') + "12  ");
  IDM_idm1_idmstr_wildtostr("AB*,1?", kPnFn, out);
  // In the output a comma stands for one arbitrary character: '*' fills the rest of its field, 16
  // - 2 = 14, and '?' gives just one.
  EXPECT_EQ(s20(out), "AB" + std::string(14, ',') + "1,  ");
  IDM_idm1_idmstr_wildtostr("A*", kPnFn, out);
  // With no comma in the pattern the '*' runs on through the second field as well, 20 - 1 = 19.
  EXPECT_EQ(s20(out), "A" + std::string(19, ','));
  // A first field written past its end is blanked again at the comma.
  IDM_idm1_idmstr_filldwgname("ABCDEFGHIJKLMNOPQR,Z", kPnFn, out);
  // Q and R first land at offsets 16 and 17, inside the second field; once they are blanked, Z
  // goes to offset 16.
  EXPECT_EQ(s20(out), "ABCDEFGHIJKLMNOPZ   ");
  EXPECT_EQ(IDM_idm1_idmstr_wildtostr_withcomma("AB*", kPnFn, out), 1);
  // The separating comma is kept here, and a second field that was not given becomes '*'.
  EXPECT_STREQ(out, "AB*,*");
  EXPECT_EQ(IDM_idm1_idmstr_wildtostr_withcomma("AB,C", kPnFn, out), 1);
  EXPECT_EQ(std::string(out), "AB" + std::string(14, ' ') + ",C   ");
  const _idm_pn_fields wide[8] = {{{'A', 'A', 0}, 30}, {{'B', 'B', 0}, 20}};
  // 30 + 1 + 20 characters are refused, and the output then holds the pattern as it was given.
  EXPECT_EQ(IDM_idm1_idmstr_wildtostr_withcomma("X,Y", wide, out), 0);  // 51 characters
  EXPECT_STREQ(out, "X,Y");
}

TEST(IdmNames, ExtensionsOfPaths) {
  char out[128];
  // The dot belongs to the directory before the backslash, so the name still counts as having no
  // extension.
  IDM_idm1_idmstr_addext("DIR.X\\NAME", "VGD", out);
  EXPECT_STREQ(out, "DIR.X\\NAME.VGD");
  // The extension is matched without regard to case and the name keeps its own spelling.
  IDM_idm1_idmstr_addext("NAME.vgd", "VGD", out);
  EXPECT_STREQ(out, "NAME.vgd");
  IDM_idm1_idmstr_addext("NAME.", "VGD", out);
  EXPECT_STREQ(out, "NAME.VGD");
  // A different extension is kept and the new one is added after it.
  IDM_idm1_idmstr_addext("NAME.OLD", "VGD", out);
  EXPECT_STREQ(out, "NAME.OLD.VGD");
}

TEST(IdmNames, ReplacementPairsAndTheReplacingCheck) {
  char id[] = "A/B?C";
  CFU_osut_chgchar_rpa(id, "_/-");
  // The pair "/-" turns the slash into a hyphen; the question mark is in no pair and stays.
  EXPECT_STREQ(id, "A-B?C");
  char untouched[] = "A/B";
  CFU_osut_chgchar_rpa(untouched, "");
  EXPECT_STREQ(untouched, "A/B");
  EXPECT_EQ(CFU_osut_ckname_rpa(13, "A?B", "_"), 0);    // '?' replaced by '_'
  EXPECT_EQ(CFU_osut_ckname_rpa(13, "A?B", "?"), 1);    // the replacement is forbidden too
  EXPECT_EQ(CFU_osut_ckname_rpa(13, "A?B", "\xFF"), 0);  // 255: no check
  EXPECT_EQ(CFU_osut_ckname_rpa(13, std::string(21, 'A').c_str(), "_"), 1);
}

TEST(IdmNames, EditByFieldsAndPatternCheck) {
  char name[41] = {};
  std::strcpy(name, "X,Y");
  // The name is edited in place: the short text goes in and the full 20 characters come out, so
  // the buffer must be larger than the text typed.
  ASSERT_EQ(IDM_idm_system_checkname(kPnFn, std::string(20, ' ').c_str(), name), 1);
  EXPECT_EQ(std::string(name), "X" + std::string(15, ' ') + "Y   ");
  // An empty part keeps its old field; lower case is raised.
  const std::string old = "OLDPN" + std::string(11, ' ') + "OF  ";
  std::strcpy(name, ",new");
  ASSERT_EQ(IDM_idm_system_checkname(kPnFn, old.c_str(), name), 1);
  EXPECT_EQ(std::string(name), "OLDPN" + std::string(11, ' ') + "NEW ");
  // One refusal each: a third part, 17 characters for a field of 16, and 5 characters for a field
  // of 4.
  const std::string bad[] = {"A,B,C", std::string(17, 'P'), "A,BCDEF"};
  for (const std::string& b : bad) {
    std::strcpy(name, b.c_str());
    EXPECT_EQ(IDM_idm_system_checkname(kPnFn, old.c_str(), name), 0) << b;
    // A refusal puts the old name back, so the typed text is gone afterwards.
    EXPECT_EQ(std::string(name), old);
  }
  std::strcpy(name, "  ");
  EXPECT_EQ(IDM_idm_system_checkname(kPnFn, std::string(20, ' ').c_str(), name), 0);  // 20 blanks

  char out[64];
  EXPECT_EQ(IDM_idm_system_wildck("A", out), 1);
  // A part that was not given matches anything.
  EXPECT_STREQ(out, "A,*");
  EXPECT_EQ(IDM_idm_system_wildck("", out), 1);
  EXPECT_STREQ(out, "*,*");
  EXPECT_EQ(IDM_idm_system_wildck("A,B,C", out), 0);
  EXPECT_STREQ(out, "*,*");
  EXPECT_EQ(IDM_idm_system_pnfnck("AB,CD", name), 1);
  EXPECT_EQ(std::string(name), "AB" + std::string(14, ' ') + "CD  ");
  EXPECT_EQ(IDM_idm_system_pnfnck("AB,CDEFG", name), 0);
  // Unlike the edit above, a refusal here leaves the text as typed.
  EXPECT_STREQ(name, "AB,CDEFG");
  EXPECT_EQ(IDM_idm_system_fielddisp(kPnFn, ("PART" + std::string(12, ' ') + "F1  ").c_str(), out), 1);
  // The reverse of laying out: a comma is inserted after offset 15, so 20 characters become 21.
  EXPECT_EQ(std::string(out), "PART" + std::string(12, ' ') + ",F1  ");
}

TEST(IdmLists, RequestsFromSearchRecords) {
  TAG_VGSV_LIST5M r;
  _idm_search s{};
  IDM_idm1_client_mkreq(1, &s, &r);
  // An empty drawing name becomes a run of commas, the one-character wildcard that wildtostr also
  // writes.
  EXPECT_STREQ(r.szWild, ",,,,,,,,,,,,,,,,,,,,");
  EXPECT_EQ(r.lSrchSb, 0);
  // No type was given, so the low ten bits are all set.
  EXPECT_EQ(r.lDwgTyp, 1023);
  std::strcpy(s.model_name, ".VGD");
  IDM_idm1_client_mkreq(0, &s, &r);
  // With a first argument of 0 the name is a file pattern, and an empty stem is replaced by '*'.
  EXPECT_STREQ(r.szWild, "*.VGD");
  EXPECT_EQ(r.lSrchSb, 1);
  EXPECT_EQ(r.lDwgTyp, 0);

  s.type = 4;
  s.dwgtype = 1023;
  IDM_idm1_client_mkreq(1, &s, &r);
  EXPECT_EQ(r.lDwgTyp, 1023);
  // A mask of 1023 narrows nothing, so the type condition (4) is dropped; the single type 16 below
  // brings it back.
  EXPECT_EQ(r.lSrchSb & 4, 0);
  s.dwgtype = 16;
  IDM_idm1_client_mkreq(1, &s, &r);
  EXPECT_EQ(r.lDwgTyp, 16);
  EXPECT_EQ(r.lSrchSb, 4);

  // Several kinds at once in search mode.
  IDMINI_idm_cfinfo_cfsext_os(".VGD");
  // The mode outlives the call and shapes later requests, so it is switched off again at the end
  // of this group.
  IDM_idm1_client_stsearchmd(1);
  s.type = 1 | 4;
  // 24 is 8 + 16, two kinds, and each yields its own pattern with the typed extension replaced.
  s.dwgtype = 24;
  std::strcpy(s.model_name, "A.XYZ");
  IDM_idm1_client_mkreq(0, &s, &r);
  EXPECT_STREQ(r.szWild, "A.VGD;A.PMM");
  EXPECT_EQ(r.lSrchSb, 1);  // every kind went into the pattern
  EXPECT_EQ(r.lDwgTyp, 0);
  s.dwgtype = 24 | 2048;
  IDM_idm1_client_mkreq(0, &s, &r);
  EXPECT_STREQ(r.szWild, "A.VGD;A.PMM");
  // 2048 adds no pattern, so the type condition remains and the whole mask is sent.
  EXPECT_EQ(r.lSrchSb, 1 | 4);
  EXPECT_EQ(r.lDwgTyp, 24 | 2048);
  IDM_idm1_client_stsearchmd(0);

  s = _idm_search{};
  s.type = 1 | 8 | 32 | 513;
  std::strcpy(s.model_name, "NAME");
  std::strcpy(s.user_id, "QORBE");
  s.date_before = {2003365, 1015};
  IDM_idm1_client_mkreq(1, &s, &r);
  EXPECT_EQ(r.lSrchSb, 512);
  EXPECT_STREQ(r.szWild, "NAME");
  EXPECT_EQ(std::string(r.szUpdUid, 8), "QORBE   ");
  // Day 365 of 2003 is December 31. The upper limit is sent one day later, rolling over into 2004,
  // with the time unchanged.
  const int32_t next_day[5] = {2004, 1, 1, 10, 15};
  EXPECT_EQ(std::memcmp(r.lUpdBf, next_day, sizeof next_day), 0);
}

TEST(IdmLists, EntriesBecomeDrawingRecords) {
  uint8_t e[256] = {};
  std::memcpy(e, "DRAWING-1           ", 20);
  // The name takes the first 20 bytes; the offsets below count from the body after it.
  uint8_t* b = e + 20;
  b[0] = 'P';
  b[1] = '3';
  b[2] = 'O';
  b[3] = '2';
  b[4] = 'S';
  b[5] = 'A';
  b[6] = '3';
  b[7] = '1';
  std::memcpy(b + 28, "title text", 10);
  std::memcpy(b + 128, "0012045", 7);
  std::memcpy(b + 136, "0930", 4);
  std::memcpy(b + 148, "0098123", 7);
  std::memcpy(b + 156, "2359", 4);
  std::memcpy(b + 140, "UPDATER9", 8);
  std::memcpy(b + 160, "CREATOR ", 8);
  std::memcpy(b + 172, "PASSWORD", 8);
  const int32_t size = 123456, comp = 3;
  // The numbers are copied as bytes in the machine's own order, which needs no alignment.
  std::memcpy(b + 168, &size, 4);
  std::memcpy(b + 180, &comp, 4);
  _idm_modelx x{};
  // The first argument selects the record type to fill, so it must agree with the struct passed:
  // 1, 2 and 4 are used here, and 5 is refused.
  ASSERT_EQ(IDM_idm1_mdllist_setdata(2, 220, e, &x), 1);
  EXPECT_STREQ(x.modelname, "DRAWING-1           ");
  EXPECT_STREQ(x.modeltext, "TITLE TEXT");
  EXPECT_EQ(x.read_flag, 3);
  EXPECT_EQ(x.attributes, 2 + 1 + 8);
  EXPECT_EQ(x.dwgtype, 64);
  EXPECT_EQ(std::memcmp(x.dwgver, "31\0\0", 4), 0);
  // 'S' types are 64 and above: their dates stay as read.
  EXPECT_EQ(x.update.date, 12045);
  EXPECT_EQ(x.dwgsize, 123456.0);
  EXPECT_EQ(x.comp_flag, 3);
  EXPECT_STREQ(x.uuserid, "UPDATER9");
  EXPECT_STREQ(x.password, "PASSWORD");
  // A plain drawing (type 1) gets two-digit years widened.
  b[4] = 'X';
  ASSERT_EQ(IDM_idm1_mdllist_setdata(2, 220, e, &x), 1);
  EXPECT_EQ(x.dwgtype, 1);
  // 12045 gains 2000000 because year 12 is taken as 2012, while year 98 becomes 1998.
  EXPECT_EQ(x.update.date, 2012045);
  EXPECT_EQ(x.create.date, 1998123);
  b[4] = '3';
  b[5] = '1';
  ASSERT_EQ(IDM_idm1_mdllist_setdata(2, 220, e, &x), 1);
  EXPECT_EQ(x.dwgtype, 8);
  // Type 8 is below 64, yet its dates are not widened either.
  EXPECT_EQ(x.update.date, 12045);
  b[1] = '9';
  ASSERT_EQ(IDM_idm1_mdllist_setdata(2, 220, e, &x), 1);
  EXPECT_EQ(x.read_flag, 5);
  // Files of 256 bytes and more take the read flag from the flags word.
  uint8_t f[264] = {};
  std::memcpy(f, "LONG-FILE-NAME-OF-24.VGD-TAIL", 29);
  const int32_t readonly = 4;
  // A name in this longer form takes 40 bytes; the flags word lies at offset 193 of the body,
  // which is not aligned.
  std::memcpy(f + 40 + 193, &readonly, 4);
  _idm_modelx_clear_file xc{};
  ASSERT_EQ(IDM_idm1_mdllist_setdata(4, 264, f, &xc), 1);
  // The 29 characters are cut to 24.
  EXPECT_STREQ(xc.modelname, "LONG-FILE-NAME-OF-24.VGD");
  EXPECT_EQ(xc.read_flag, 3);
  EXPECT_EQ(IDM_idm1_mdllist_setdata(5, 264, f, &xc), 0);
  // A short entry is read as zero-extended.
  _idm_models s{};
  // Only three bytes are taken although more follow, so D to G must not show up in the name.
  ASSERT_EQ(IDM_idm1_mdllist_setdata(1, 3, "ABCDEFG", &s), 1);
  EXPECT_STREQ(s.modelname, "ABC");
}
