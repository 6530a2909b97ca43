// Element queries: payload slices, records, owning sets, widths, decoded
// headers, pointer checks and the guarded word access.
#include "store_fixture.h"

// Counts and offsets are in the unit of the call: doubles for retrve, words for retrve_l,
// half-words for retrvp. So retrve with count 1 and offset 4 yields the fifth double, 3.0.
TEST(Query, PayloadInWordsDoublesAndHalfWords) {
  const int32_t m = open_empty_model();
  const ELMPTR line = store(2, doubles({0.6, 0.8, 1.5, -2, 3}));
  double d[5] = {};
  EXPECT_EQ(C_mgqry_retrve(line, 5, 0, d), 0);
  EXPECT_EQ(d[1], 0.8);
  EXPECT_EQ(d[4], 3.0);
  double last = 0;
  C_mgqry_retrve(line, 1, 4, &last);
  EXPECT_EQ(last, 3.0);
  EXPECT_EQ(C_mgqry_getdleng(line), 10);
  int32_t w[4] = {9, 9, 9, 9};
  C_mgqry_retrve_l({m, 37}, 4, 0, w);  // system-symbol table created empty
  EXPECT_EQ(std::vector<int32_t>(w, w + 4), (std::vector<int32_t>{0, 0, 0, 0}));
  C_mgrpl_chgdtptr(line, 0);  // an element without main block reads zeros
  int32_t z[3] = {5, 5, 5};
  C_mgqry_retrve_l(line, 3, 0, z);
  EXPECT_EQ(std::vector<int32_t>(z, z + 3), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(C_mgqry_getdleng(line), 0);

  // The low half of each word comes first and is sign-extended: 0xFFFE0003 gives 3 and then -2,
  // 0x00017FFF gives 0x7FFF and then 1.
  const ELMPTR t = store(1000, {int32_t(0xFFFE0003), 0x00017FFF});
  int32_t h[4];
  C_mgqry_retrvp(t, 4, 0, h);
  EXPECT_EQ(std::vector<int32_t>(h, h + 4), (std::vector<int32_t>{3, -2, 0x7FFF, 1}));
  C_mgqry_retrvp(t, 2, 3, h);  // the second runs past the payload
  EXPECT_EQ(h[0], 1);
  EXPECT_EQ(h[1], 0);
}

// Each inner vector is a record's sub type followed by its data. Record number -1 appends, so the
// records keep the order of the list, which the lookups by occurrence rely on.
static ELMPTR with_records(std::vector<std::vector<int32_t>> recs) {
  const ELMPTR e = store(2, {1});
  for (const auto& r : recs) {
    const int32_t sub = r[0];
    const std::vector<int32_t> data(r.begin() + 1, r.end());
    EXPECT_EQ(C_mgrpl_repadta(e, -1, sub, int32_t(data.size()), data.data()), 0);
  }
  return e;
}

TEST(Query, RecordsOfTheData2Block) {
  open_empty_model();
  const ELMPTR e = with_records({{5002, 77}, {5001, 1, 2, 3, 4}, {5001, 9}});
  int32_t out[8] = {}, n = 0;
  EXPECT_EQ(C_mgqry_retadta(e, 3, 1, 5002, &n, out), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(out[0], 77);
  EXPECT_EQ(C_mgqry_retadta(e, 1, 1, 5001, &n, out), 2);  // cut to alen
  EXPECT_EQ(n, 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(C_mgqry_retadta(e, 8, 2, 5001, &n, out), 0);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(C_mgqry_retadta(e, 8, 3, 5001, &n, out), 1);
  EXPECT_EQ(C_mgqry_retadta(e, 8, 1, 5100, &n, out), 1);
  int32_t s[3] = {7, 7, 7};
  // Two words are skipped in {1, 2, 3, 4}, leaving 3 and 4 for a request of three. The rest is
  // filled with zero and the call still succeeds, while a request for no words returns 1.
  EXPECT_EQ(C_mgqry_rtsbdt_l(e, 1, 5001, 3, 2, s), 0);
  EXPECT_EQ(std::vector<int32_t>(s, s + 3), (std::vector<int32_t>{3, 4, 0}));
  EXPECT_EQ(C_mgqry_rtsbdt_l(e, 1, 5001, 0, 0, s), 1);
  const ELMPTR plain = store(2, {1});
  EXPECT_EQ(C_mgqry_retadta(plain, 8, 1, 5002, &n, out), 1);
  // A damaged record length ends the scan as "not found".
  const int32_t d2 = vgk_h4(e.hp + HW_DATA2);
  // A record's head word has the length in its low half, itself included, and the sub type in the
  // high half. The 5002 record comes first, so its zero length leaves no way on to the 5001
  // records behind it.
  vgk_d4_put(d2 + 2, int32_t(uint32_t(5002) << 16));  // length 0
  EXPECT_EQ(C_mgqry_retadta(e, 8, 1, 5001, &n, out), 1);
}

TEST(Query, DecodedHeaderReadsBytesUnsigned) {
  open_empty_model();
  // 200, 130 and 250 do not fit a signed byte; read as signed, 200 would come back as -56.
  const ELMPTR e = store(3, {0, 0, 0, 0, 0, 0}, 200, nullptr, 0, 130, 7, 1);
  C_mgrpl_chghend1(e, 250);
  C_mgrpl_chghend2(e, 2);
  C_mgrpl_chghls(e, 0xFFF0);
  C_mgrpl_setgrpb(3, 1, e);
  C_mgrpl_setdspb2(1, e, 2);
  int32_t d[20], len = -1;
  ASSERT_EQ(C_mgqry_rtrvhd(e, d, &len), 0);
  // Entry 9 is compared with itself here because the flag word gets its own check below, as bits
  // 0, 4 and 19.
  const int32_t want[13] = {3, 200, 1, 0xFFF0, 130, 7, 250, 2, 49, d[9], 0, 1, 0};
  for (int k = 0; k < 13; ++k) EXPECT_EQ(d[k], want[k]) << k;
  EXPECT_EQ(uint32_t(d[9]), 1u | (1u << 4) | (1u << 19));
  EXPECT_EQ(d[19], e.hp);
  EXPECT_EQ(len, 6);
  EXPECT_EQ(C_mgqry_getsgt(e), 200);
  EXPECT_EQ(C_mgqry_gethlw(e), 130);
  EXPECT_EQ(C_mgqry_gethend1(e), 250);
  EXPECT_EQ(C_mgqry_gethls(e), -16);  // the 16-bit fields are sign-extended
  EXPECT_EQ(C_mgqry_getgrpb(3, e), 1);
  EXPECT_EQ(C_mgqry_getgrpb(2, e), 0);
  int32_t gt, sgt, sho, dl;
  ASSERT_EQ(C_mgqry_gethdr(e, &gt, &sgt, &sho, &dl), 0);
  EXPECT_EQ(gt * 1000 + sgt, 3200);
  int32_t lens[5];
  ASSERT_EQ(C_mgqry_getdlen(e, lens), 0);
  // Six payload words plus the block's length word and back-pointer make 8.
  EXPECT_EQ(lens[1], 8);
  EXPECT_EQ(lens[4], 8);
  EXPECT_EQ(C_mgqry_rtrvhd({7, 1}, d, &len), 1);  // model not open
}

TEST(Query, PointerChecks) {
  const int32_t m = open_empty_model();
  const ELMPTR a = store(2, {1});
  int32_t err = -1;
  C_mgqry_ptrchk(a, &err);
  EXPECT_EQ(err, 0);
  // Headers start at 12k + 1, so 14 falls inside one; 0 and munint lie outside the headers in use,
  // and the last pointer names another model.
  for (ELMPTR bad : {ELMPTR{m, 14}, ELMPTR{m, 0}, ELMPTR{m, MODEL.munint}, ELMPTR{m + 1, a.hp}}) {
    C_mgqry_ptrchk(bad, &err);
    EXPECT_EQ(err, 1) << bad.mno << "/" << bad.hp;
  }
  C_mgers_erasee(a, &err);
  ASSERT_EQ(err, 0);
  C_mgqry_ptrchk(a, &err);  // freed header: no main block
  EXPECT_EQ(err, 1);
  const ELMPTR b = store(2, {1});
  int32_t dp = -1, dl = -1;
  // The result tells a missing data2 block (1) from a damaged block or bad header pointer (2); 0
  // means the block is usable.
  EXPECT_EQ(C_mgqry_ptrck2(b, &dp, &dl), 1);
  EXPECT_EQ(dp, 0);
  ASSERT_EQ(C_mgrpl_repadta(b, -1, 5002, 2, std::vector<int32_t>{1, 2}.data()), 0);
  EXPECT_EQ(C_mgqry_ptrck2(b, &dp, &dl), 0);
  // Two data words and the record's head word.
  EXPECT_EQ(dl, 3);
  vgk_d4_put(dp + 1, 0);  // back-pointer broken
  EXPECT_EQ(C_mgqry_ptrck2(b, &dp, &dl), 2);
  EXPECT_EQ(C_mgqry_ptrck2({m, 15}, &dp, &dl), 2);
}

TEST(Query, OwningSetsWidthAndTextId) {
  const int32_t m = open_empty_model();
  const ELMPTR e = store(2, {1});
  ELMPTR sets[3];
  C_mgqry_getpar(e, 3, 0, sets);
  EXPECT_EQ(sets[0].mno + sets[2].hp, 0);
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(3, e, 3, 0, &dp), 0);  // set block {2, 301, 313}
  vgk_d4_put(dp + 2, 2);
  vgk_d4_put(dp + 3, 301);
  vgk_d4_put(dp + 4, 313);
  // Offset 1 skips 301, so 313 lands in the first slot. Slots left over have a zero header pointer
  // but keep the model number, unlike the all-zero result without a set block.
  C_mgqry_getpar(e, 3, 1, sets);
  EXPECT_EQ(sets[0].hp, 313);
  EXPECT_EQ(sets[1].mno, m);
  EXPECT_EQ(sets[1].hp, 0);

  int32_t lw, idx, endc;
  double width;
  C_mgrpl_chghlw(e, 7);
  C_mgqry_getwdth(e, &lw, &idx, &endc, &width);
  EXPECT_EQ(lw, 7);
  EXPECT_EQ(idx + endc, 0);
  EXPECT_EQ(width, 0.0);
  C_mgrpl_chghlw(e, 100);
  C_mgqry_getwdth(e, &lw, &idx, &endc, &width);
  EXPECT_EQ(lw, 0);  // no record, no table
  // Width table {use, width} x 2 entered in the directory, and record 5002.
  const int32_t header[8] = {3120, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR wt{};
  ASSERT_EQ(C_mgcrt_stodata(header, 8, &wt), 0);
  C_mltmi_micrnt(m);
  vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + VGK_DIR_WIDTHS, wt.hp);
  // An entry takes three words, one for use and two for the double. Past the two block words, 3
  // skips the first entry and 1 the second entry's use word.
  vgk_d8_put(vgk_h4(wt.hp + HW_DATA1) + 2 + 3 + 1, 0.35);
  // The low half is the table index, 2, and the high half the end code, 3.
  const int32_t rec = int32_t(2u | (3u << 16));
  ASSERT_EQ(C_mgrpl_repadta(e, 1, 5002, 1, &rec), 0);
  C_mgqry_getwdth(e, &lw, &idx, &endc, &width);
  EXPECT_EQ(lw, 100);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(endc, 3);
  EXPECT_EQ(width, 0.35);

  const ELMPTR t = store(1000, {0});
  const int32_t id = 5;
  ASSERT_EQ(C_mgrpl_repadta(t, 1, 5400, 1, &id), 0);
  EXPECT_EQ(C_mgqry_gttextid(t), 5);
  const int32_t id9 = 9;
  // Record number 1 replaces the 5 just stored; an id of 9 is reported as 0.
  ASSERT_EQ(C_mgrpl_repadta(t, 1, 5400, 1, &id9), 0);
  EXPECT_EQ(C_mgqry_gttextid(t), 0);
}

TEST(Query, GuardedWordAccessAndPointerConversion) {
  // The areas hold 2000 and 3000 words. C_chkhptr and C_chkdptr count half-words, so their last
  // valid addresses are 4000 and 6000.
  open_empty_model(2000, 3000);
  EXPECT_EQ(C_chkhptr(-1), 1);
  EXPECT_EQ(C_chkhptr(4000), 0);
  EXPECT_EQ(C_chkhptr(4001), 1);
  EXPECT_EQ(C_chkdptr(6001), 1);
  EXPECT_EQ(C_chklen(0), 1);
  EXPECT_EQ(C_chk_ivmih4(13 + HW_DATA1), vgk_h4(13 + HW_DATA1));
  EXPECT_EQ(C_chk_ivmih4(2001), 0);
  EXPECT_EQ(C_chk_ivmid2(7), vgk_d2(7));
  int32_t dst[3] = {5, 5, 5};
  // Words 1999 to 2001 cross the end of the header area. The refused read clears the first output
  // word and leaves the others as they were.
  C_chk_gvmih4(dst, 1999, 3);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 5);
  C_chk_gvmid4(dst, 1, 2);
  EXPECT_EQ(dst[0], vgk_d4(1));
  int16_t h[2] = {1, 1};
  C_chk_gvmih2(h, 0, 0);
  EXPECT_EQ(h[0], 0);

  int32_t p = 0;
  EXPECT_EQ(C_tool1_ptrcv2(&p, 1), 0);
  EXPECT_EQ(C_tool1_ptrcv2(&p, 11), 1);
  const ELMPTR e = store(2, {1});
  // The work word holds the position the header moves to. Step 1 checks the pointer against it,
  // step 0 replaces the pointer with it.
  C_mgrpl_chgwork(e, 613);
  p = e.hp;
  EXPECT_EQ(C_tool1_ptrcv2(&p, 1), 0);
  EXPECT_EQ(C_tool1_ptrcv2(&p, 0), 0);
  EXPECT_EQ(p, 613);
  p = 14;
  EXPECT_EQ(C_tool1_ptrcv2(&p, 11), 1);
}

TEST(Query, DamagedBlockLengthReadsAsEmpty) {
  open_empty_model();
  const ELMPTR line = store(2, doubles({0, 0, 1, 1}));
  const int32_t a = vgk_h4(int64_t(line.hp) + HW_DATA1);
  // A valid block has at least its two leading words. Taking 2 from INT32_MIN would wrap to a huge
  // positive length, so the block length has to be tested before the subtraction.
  for (int32_t bad : {INT32_MIN, -5, 1}) {
    ASSERT_EQ(vgk_d4_put(a, bad), 1) << bad;
    EXPECT_EQ(C_mgqry_getdleng(line), 0) << bad;
    int32_t words[2] = {-1, -1};
    (void)C_mgqry_retrve_l(line, 2, 0, words);
    EXPECT_EQ(words[0], 0) << bad;
    EXPECT_EQ(words[1], 0) << bad;
  }
}
