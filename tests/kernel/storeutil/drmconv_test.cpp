/*
 * Checks the conversions between packed 256-byte version-2 file records, in-memory records of both
 * versions and the index record built from them. Most version-2 cases start from v2_file_record,
 * pass through drmcm_v2_from_file and compare single fields, so a wrong offset shows up in the
 * field that moved. The index tests run S_v3u_makeftd_bydrmcm forward and S_v3u_ftd2drm back. The
 * version-2 index test needs the clock and time zone set first, because those records hold no
 * seconds.
 */
#include "drmconv.h"
#include "srvtime.h"
#include "v3fixture.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// A packed version-2 file record with distinct bytes in every plot field.
std::vector<uint8_t> v2_file_record() {
  // Bytes not assigned below stay blank, so the gaps between fields have a known value when the
  // whole record is compared after a round trip.
  std::vector<uint8_t> f(256, ' ');
  f[0] = 0;
  f[1] = 1;
  std::memcpy(&f[54], "ZWK VG", 6);
  std::memcpy(&f[24], "V2DRAWING           ", 20);
  std::memcpy(&f[118], "CREATR", 6);
  std::memcpy(&f[124], "1230", 4);
  std::memcpy(&f[128], "95123 ", 6);
  std::memcpy(&f[150], "05001 ", 6);
  std::memcpy(&f[156], "0945", 4);
  std::memcpy(&f[160], "CHANGR", 6);
  f[168] = 0x80;
  f[169] = 0;
  // Offsets 174 and 206 are not multiples of 4, so the numbers are copied in with memcpy rather
  // than stored through a typed pointer.
  float pltagl = 1.5f, plthix = 2.5f, pltwdy = 3.5f;
  std::memcpy(&f[174], &pltagl, 4);
  f[190] = 0x34;  // nunint 0x1234
  f[191] = 0x12;
  int32_t plt111 = 0x01020304;
  std::memcpy(&f[206], &plt111, 4);
  std::memcpy(&f[210], "PLOTNAME            ", 20);
  f[234] = 7;  // plt222[0]
  f[235] = 0;
  std::memcpy(&f[240], &plthix, 4);
  std::memcpy(&f[252], &pltwdy, 4);
  return f;
}

// Stands in for the system clock. 1700000017 is 28333333 * 60 + 37, which gives the 37 expected
// where a record stores only hours and minutes.
int64_t fixed_clock(int32_t* ms) {
  if (ms) *ms = 0;
  return 1700000017;  // second 37 of its minute (UTC)
}

}  // namespace

TEST(DrawingRecords, Version2RecordMovesFieldByField) {
  std::vector<uint8_t> f = v2_file_record();
  DRMCM_V2 r;
  drmcm_v2_from_file(f.data(), &r);
  EXPECT_EQ(r.pltagl, 1.5f);
  EXPECT_EQ(r.nunint, 0x1234);
  EXPECT_EQ(r.plt111, 0x01020304);
  EXPECT_EQ(std::memcmp(r.pltpfn, "PLOTNAME", 8), 0);
  EXPECT_EQ(r.plt222[0], 7);
  EXPECT_EQ(r.plthix, 2.5f);
  EXPECT_EQ(r.pltwdy, 3.5f);
  EXPECT_EQ(std::memcmp(r.txtusr, "CREATR", 6), 0);
  // The 0xEE fill exposes any byte the writer skips: the comparison covers all 256 bytes, gaps
  // included.
  std::vector<uint8_t> back(256, 0xEE);
  drmcm_v2_to_file(&r, back.data());
  EXPECT_EQ(back, f);
}

TEST(DrawingRecords, Recognition) {
  std::vector<uint8_t> f = v2_file_record();
  EXPECT_EQ(S_clu_chk_v2drmcm(f.data()), 1);
  f[1] = 2;
  EXPECT_EQ(S_clu_chk_v2drmcm(f.data()), 0);
  TAG_CLU_DRMCM rec{};
  // The raw, v2 and v3 members share storage, so setting the type here is enough for the check
  // that reads rec.raw.
  std::memcpy(rec.v3.dwgtyp, "30\0\0", 4);
  EXPECT_EQ(S_clu_chk_v3drmcm(rec.raw), 1);
  EXPECT_EQ(S_clu_check_dwgtyp(&rec), 2);
  rec.v3.dwgtyp[0] = 's';
  EXPECT_EQ(S_clu_check_dwgtyp(&rec), 16);
  // A leading '2' gives 0 here, although S_v3u_judge_dwgver3 below still answers 300 for "20".
  rec.v3.dwgtyp[0] = '2';
  EXPECT_EQ(S_clu_check_dwgtyp(&rec), 0);
  std::vector<uint8_t> v2 = v2_file_record();
  drmcm_v2_from_file(v2.data(), &rec.v2);
  EXPECT_EQ(S_clu_check_dwgtyp(&rec), 1);
}

TEST(DrawingRecords, JudgementTables) {
  // With a leading S or s the version digits are the third and fourth characters: "S?21" gives 2 *
  // 100 + 1 * 10 = 210. In "s?x1" the non-digit counts as 1, giving 110, while in "9/" the bad
  // second character counts as 0, giving 900.
  struct V3 {
    const char* t;
    int32_t v;
  } v3[] = {{"30\0", 300}, {"31\0", 310}, {"20\0", 300}, {"S?21", 210}, {"s?x1", 110}, {"9/", 900}};
  for (const V3& c : v3) EXPECT_EQ(S_v3u_judge_dwgver3(c.t), c.v) << c.t;
  // For version 2 the class comes from the flag byte: 0x80 alone gives 2, and 0xA0, which adds bit
  // 0x20, gives 3. A record type of 0 gives class 0 whatever else is passed.
  const uint8_t dbl = 0x80, third = 0xA0, plain = 0;
  EXPECT_EQ(S_v3u_judge_dwgclass(2, &plain, nullptr), 1);
  EXPECT_EQ(S_v3u_judge_dwgclass(2, &dbl, nullptr), 2);
  EXPECT_EQ(S_v3u_judge_dwgclass(2, &third, nullptr), 3);
  EXPECT_EQ(S_v3u_judge_dwgclass(3, nullptr, "30"), 4);
  EXPECT_EQ(S_v3u_judge_dwgclass(3, nullptr, "S130"), 5);
  EXPECT_EQ(S_v3u_judge_dwgclass(0, &dbl, "30"), 0);
  // The flag is a sum of 1, 2 and 16 over the range between a and b, in either order. From 250 to
  // 300 it is 1 + 2 = 3, and from 1200 to 1299 it is 16 + 1 = 17. The range 150 to 2000 gives 0.
  struct Cls {
    int32_t a, b;
    int16_t flag;
  } cls[] = {{250, 1250, 19}, {1250, 250, 19}, {1250, 1350, 19}, {150, 2000, 0}, {250, 260, 1},
             {250, 300, 3},   {350, 999, 2},   {350, 1000, 18},  {1100, 1100, 16}, {1400, 1500, 18},
             {1200, 1299, 17}};
  for (const Cls& c : cls) {
    // Starting from -1 shows a result that was never written, since 0 is a valid answer.
    int16_t f = -1;
    C_dwg_utl_cvt_dwgclass(c.a, c.b, &f);
    EXPECT_EQ(f, c.flag) << c.a << " " << c.b;
  }
  // The rows sit on the edges: 299 and 300 fall on different sides, as do 599 and 600, and 1000
  // gives 16 while 1100 gives 0.
  struct Clt {
    int32_t v;
    int16_t flag;
  } clt[] = {{200, 1}, {299, 1}, {300, 2}, {599, 2}, {600, 0}, {1000, 16}, {1100, 0}};
  for (const Clt& c : clt) {
    int16_t f = -1;
    C_dwg_utl_cvt_cltclass(c.v, 0, &f);
    EXPECT_EQ(f, c.flag) << c.v;
  }
  uint32_t key = 0;
  // The key takes characters 0, 4, 14 and 19 of the 20-character name, here A, E, O and T.
  S_v3u_make_srchkey("ABCDEFGHIJKLMNOPQRST", &key);
  EXPECT_EQ(std::memcmp(&key, "AEOT", 4), 0);
}

TEST(DrawingRecords, Version2StampVersion) {
  // T = 1230, D = 95123 -> D - 14464 = 80659 -> mod 65536 = 15123.
  uint8_t m[16] = {};
  // The time is stored low byte first and the date high byte first, so one stamp covers both byte
  // orders.
  m[0] = 1230 & 0xFF;
  m[1] = 1230 >> 8;
  m[2] = 15123 >> 8;  // the other byte order also counts
  m[3] = 15123 & 0xFF;
  m[14] = 0x0F;  // 271 with byte 15 high
  m[15] = 0x01;
  EXPECT_EQ(S_v3u_judge_dwgver2("95123 ", "1230", m), 271);
  m[14] = 0x00;
  m[15] = 0x00;
  EXPECT_EQ(S_v3u_judge_dwgver2("95123 ", "1230", m), 200);  // stamp 0
  m[14] = 0x01;  // 1 high, 0x37 low: 0x0137 = 311 -> major 3 becomes 2
  m[15] = 0x37;
  EXPECT_EQ(S_v3u_judge_dwgver2("95123 ", "1230", m), 211);
  // The first two bytes now read 1024 or 4, neither of them 1230, so the version bytes are ignored
  // and the answer falls back to 200.
  m[0] = 0;  // time does not match
  EXPECT_EQ(S_v3u_judge_dwgver2("95123 ", "1230", m), 200);
}

TEST(DrawingRecords, IndexRecordFromVersion2) {
  // tzset makes the C library reread TZ, so it has to follow setenv and come before the
  // conversions.
  setenv("TZ", "UTC", 1);
  tzset();
  storeutil_set_clock(fixed_clock);
  std::vector<uint8_t> f = v2_file_record();
  TAG_CLU_DRMCM rec{};
  drmcm_v2_from_file(f.data(), &rec.v2);
  TAG_V3IDX_DATA ftd;
  S_v3u_makeftd_bydrmcm(2, &rec, &ftd);
  // Two-digit years gain a century: 95 becomes 1995 and 05 becomes 2005. The missing seconds are
  // written as 00 in the index record.
  EXPECT_EQ(std::string(ftd.crt_dat, 8), "1995123 ");
  EXPECT_EQ(std::string(ftd.crt_tim, 6), "123000");
  EXPECT_EQ(std::string(ftd.mod_dat, 8), "2005001 ");
  EXPECT_EQ(std::string(ftd.crt_uid, 8), "CREATR  ");
  EXPECT_EQ(std::string(ftd.dwg_nam, 9), "V2DRAWING");
  // Characters 0 and 4 of "V2DRAWING" are V and A; positions 14 and 19 are blank padding.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ftd.src_key), 4), "VA  ");
  EXPECT_EQ(ftd.dwg_idr[0], '0');
  EXPECT_EQ(std::string(ftd.dwg_cls, 2), "2 ");
  EXPECT_EQ(ftd.dwg_ver[0] << 8 | ftd.dwg_ver[1], 200);
  EXPECT_EQ(uint8_t(ftd.flags[0]), 0x80);

  int16_t v[10];
  // Unlike the index record, this call fills the missing seconds from the clock, so both times end
  // in 37.
  S_clu_get_dattim(2, &rec, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
  const int16_t want[10] = {1995, 123, 12, 30, 37, 2005, 1, 9, 45, 37};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], want[i]) << i;

  // Back into a record: the version-2 dates lose their century again.
  TAG_CLU_DRMCM back{};
  S_v3u_ftd2drm(2, V3U_ALL, &ftd, &back);
  EXPECT_EQ(std::memcmp(back.v2.txtyer, "95123 ", 6), 0);
  EXPECT_EQ(std::memcmp(back.v2.txttim, "1230", 4), 0);
  EXPECT_EQ(std::memcmp(back.v2.idxpfn, "V2DRAWING", 9), 0);
  // The clock hook outlives this test, so fixed_clock must be dropped before another test runs.
  storeutil_set_clock(nullptr);
}

TEST(DrawingRecords, IndexRecordFromVersion3) {
  v3fix::FileLayout s = v3fix::model_header_only();
  s.dwgtyp = "S?21";
  std::vector<uint8_t> file = v3fix::build(s);
  TAG_CLU_DRMCM rec;
  // The 400-byte drawing record starts after the five 4-byte words at the head of the file, at
  // offset 20.
  std::memcpy(rec.raw, file.data() + 20, 400);
  TAG_V3IDX_DATA ftd;
  S_v3u_makeftd_bydrmcm(3, &rec, &ftd);
  EXPECT_EQ(ftd.dwg_idr[0], 'H');
  EXPECT_EQ(std::string(ftd.dwg_cls, 2), "5 ");
  EXPECT_EQ(ftd.dwg_ver[0] << 8 | ftd.dwg_ver[1], 210);
  EXPECT_EQ(std::string(ftd.crt_dat, 8), "2024123 ");
  EXPECT_EQ(std::string(ftd.crt_tim, 6), "123000");
  EXPECT_EQ(std::string(ftd.mod_uid, 8), "CHANGER ");
  EXPECT_EQ(std::string(ftd.mdl_txt, 12), "TEST DRAWING");
  EXPECT_EQ(ftd.byExtBits, 0x01);  // dwgflg[0], stored big-endian
  EXPECT_EQ(std::string(ftd.dwg_atr, 4), "N1  ");
  S_v3i_setdata_dwgsiz(&ftd, 0x01020304);
  EXPECT_EQ(ftd.dwg_siz[0], 1);
  EXPECT_EQ(ftd.dwg_siz[3], 4);

  // A year of 0099 is written back as 1999, so the date is repaired on its way into the record.
  std::memcpy(ftd.crt_dat, "0099001 ", 8);
  std::memcpy(ftd.dwg_nam, "RENAMED             ", 20);
  // The mask names the two fields to copy; the later check of "N1  " shows that the attribute text
  // is still in place.
  S_v3u_ftd2drm(3, V3U_CRT_DAT | V3U_DWG_NAM, &ftd, &rec);
  EXPECT_EQ(std::memcmp(rec.v3.txtyer, "1999001 ", 8), 0);
  EXPECT_EQ(std::memcmp(rec.v3.idxpfn, "RENAMED", 7), 0);
  char f1f2[4];
  S_clu_get_f1f2(3, &rec, f1f2);
  EXPECT_EQ(std::memcmp(f1f2, "N1  ", 4), 0);
}
