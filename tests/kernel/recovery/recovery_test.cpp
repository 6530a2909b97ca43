// Model recovery after load: structural repairs, element repairs and the
// pattern recovery, on images built with the element store and damaged by
// hand.
#include "../elements/store_fixture.h"
#include "dwgfile.h"
#include "elmtypes.h"
#include "mdlrecvr.h"
#include "merpl.h"
#include "dimension.h"
#include "neighbour_svc.h"
#include "subcore.h"
#include "win/machinefault.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

int32_t dword(int32_t hp, int32_t n) { return vgk_payload(hp, n); }
void dput(int32_t hp, int32_t n, int32_t v) { vgk_d4_put(vgk_h4(hp + HW_DATA1) + 2 + n, v); }
int32_t lo(int32_t w) { return int32_t(uint32_t(w) & 0xFFFF); }

// A detail with a data block whose use count reads `stored`; its header.
int32_t detail(int32_t stored) {
  const int32_t header[8] = {3007, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR det{};
  EXPECT_EQ(C_mgcrt_stodata(header, 30, &det), 0);
  for (int32_t k = 0; k < 24; ++k) dput(det.hp, k, det.hp);
  dput(det.hp, 26, stored);
  return det.hp;
}

class Recovery : public ::testing::Test {
 protected:
  int32_t m = 0;
  void SetUp() override {
    m = open_empty_model();
    ASSERT_NE(m, 0);
    C_mltmi_micrnt(m);
  }
  void recover() {
    C_mltmi_miactv(m);
    C_mltmi_micrnt(m);
    C_merpl_mdlrecvr();
    C_mltmi_micrnt(m);
  }
};

}  // namespace

TEST_F(Recovery, ModelHeaderViewIdsAndPlot) {
  vgk_d4_put(2, 5);                                        // back pointer of the model header
  vgk_d4_put(3, int32_t((uint32_t(vgk_d4(3)) & 0xFFFF0000u) | 0x0305));
  const int32_t vl = vgk_payload(1, VGK_DIR_VIEWLIST);
  dput(vl, 0, int32_t('P'));                              // "P" and three zero bytes
  const int32_t pe = vgk_payload(1, VGK_DIR_PLOT);
  dput(pe, 0, 5);
  dput(pe, 1, 0);
  recover();
  EXPECT_EQ(vgk_d4(2), 1);
  EXPECT_EQ(lo(vgk_d4(3)), 0x0205);
  EXPECT_EQ(std::memcmp(&MD4D.base[vgk_h4(vl + HW_DATA1) + 2 - 1], "P   ", 4), 0);
  EXPECT_EQ(dword(pe, 0), 0);
  EXPECT_EQ(dword(pe, 1), 0);
  // Kept: another legacy code, and plot words both set.
  vgk_d4_put(3, int32_t((uint32_t(vgk_d4(3)) & 0xFFFF0000u) | 0x0405));
  dput(pe, 0, 5);
  dput(pe, 1, 7);
  recover();
  EXPECT_EQ(lo(vgk_d4(3)), 0x0405);
  EXPECT_EQ(dword(pe, 0), 5);
  EXPECT_EQ(dword(pe, 1), 7);
}

TEST_F(Recovery, CirclesAndSubTypes) {
  const ELMPTR neg = store(3, doubles({0, 0, -0.5, 0, 6.28}));
  const ELMPTR zero = store(3, doubles({0, 0, 0.0, 0, 6.28}), 0, nullptr, 8);
  const ELMPTR line = store(2, doubles({0, 0, 1, 1}), 4, nullptr, 0, 3);
  ASSERT_NE(neg.hp, 0);
  ASSERT_NE(zero.hp, 0);
  ASSERT_NE(line.hp, 0);
  recover();
  EXPECT_EQ(vgk_h4(neg.hp + HW_DATA1), 0) << "a circle of negative radius is erased";
  EXPECT_NE(vgk_h4(zero.hp + HW_DATA1), 0);
  EXPECT_EQ(lo(vgk_h4(zero.hp + HW_STYCOL)), 0) << "line style 8 becomes 0";
  EXPECT_EQ(vgk_elm_subtype(line.hp), 0) << "a sub type outside a set is dropped";
  EXPECT_EQ(int32_t(uint32_t(vgk_h4(line.hp)) & 0xFF), C_mgqry_gethlw(line)) << "width code kept";
}

// Every sub type outside a set goes, 128 and above included; the width
// code stays.
TEST_F(Recovery, LargeSubTypesOutsideASetBecomeZero) {
  std::vector<ELMPTR> lines;
  for (const int32_t sub : {1, 127, 128, 200, 255}) {
    const ELMPTR l = store(2, doubles({0, 1, 0, 0, 1}));
    ASSERT_NE(l.hp, 0);
    ASSERT_NE(vgk_h4_put(l.hp, int32_t((2u << 16) | (uint32_t(sub) << 8) | 3u)), 0);
    lines.push_back(l);
  }
  recover();
  for (const ELMPTR& l : lines) EXPECT_EQ(lo(vgk_h4(l.hp)), 3) << l.hp;
}

TEST_F(Recovery, TextIdsInTheWrongByteOrder) {
  struct Case {
    int32_t stored, expected;
  } cases[] = {{int32_t(__builtin_bswap32(5u)), 5}, {int32_t(__builtin_bswap32(9u)), int32_t(__builtin_bswap32(9u))},
               {5, 5}};
  std::vector<ELMPTR> texts;
  for (const Case& c : cases) {
    std::vector<int32_t> p(20, 0);
    const ELMPTR t = store(1000, p);
    ASSERT_NE(t.hp, 0);
    ASSERT_EQ(C_mgrpl_repadta(t, 1, 5400, 1, &c.stored), 0);
    texts.push_back(t);
  }
  recover();
  for (size_t k = 0; k < texts.size(); ++k) {
    int32_t id = 0, len = 0;
    ASSERT_EQ(C_mgqry_retadta(texts[k], 1, 1, 5400, &len, &id), 0);
    EXPECT_EQ(id, cases[k].expected) << k;
  }
}

TEST_F(Recovery, OrphanedSetDataIsRemoved) {
  const ELMPTR orphan = store(3009, {1, 2, 3});
  const ELMPTR kept = store(3009, {1, 2, 3}, 1);
  ASSERT_NE(orphan.hp, 0);
  ASSERT_NE(kept.hp, 0);
  const int32_t a = vgk_h4(orphan.hp + HW_DATA1);
  recover();
  EXPECT_EQ(vgk_h4(orphan.hp + HW_DATA1), 0);
  EXPECT_EQ(vgk_d4(a + 1), 0) << "its block is given up";
  EXPECT_TRUE(MODEL.mfree == orphan.hp || MODEL.munint <= orphan.hp) << "its header is reusable";
  EXPECT_NE(vgk_h4(kept.hp + HW_DATA1), 0) << "sub type 1 is never removed";
}

TEST_F(Recovery, DrawingFlags) {
  const ELMPTR e = store(9503, {int32_t(1u << 16)});
  ASSERT_NE(e.hp, 0);
  char f[4] = {1, 0, 0, 0x06};
  C_mltmi_drmflg(1, m, f);
  recover();
  C_mltmi_drmflg(0, m, f);
  EXPECT_EQ(f[0], 0) << "the marker is cleared";
  EXPECT_EQ(uint8_t(f[3]), 0x80) << "9503 sets 0x80; no linked parts clear 0x02 and 0x04";
  // A clear marker leaves the flags as they are.
  char g[4] = {0, 0, 0, 0x06};
  C_mltmi_drmflg(1, m, g);
  recover();
  C_mltmi_drmflg(0, m, g);
  EXPECT_EQ(uint8_t(g[3]), 0x86) << "only the 9503 bit is set; the linked-part bits stay";
}

TEST_F(Recovery, PatternBlocksWithoutHatchingsGo) {
  // Pattern block 12 stored with its number word byte-reversed, one of 20
  // (invalid once reversed), and a pattern table.
  auto pblock = [&](uint32_t w0, int32_t A, int32_t B, std::vector<int32_t> entries) {
    std::vector<int32_t> p = {int32_t(w0), 0x41414141, 0x41414141, 0, int32_t(uint32_t(A) | (uint32_t(B) << 16))};
    p.insert(p.end(), entries.begin(), entries.end());
    return store(3111, p);
  };
  const ELMPTR p12 = pblock(uint32_t(0x0C00) << 16, 4, 1, {1, 0, 0});
  const ELMPTR p20 = pblock(uint32_t(0x1400) << 16, 4, 1, {1, 0, 0});
  const ELMPTR tbl = store(3110, {p12.hp, 12, p20.hp, 20});
  ASSERT_NE(p12.hp, 0);
  ASSERT_NE(tbl.hp, 0);
  const int32_t a12 = vgk_h4(p12.hp + HW_DATA1);
  recover();
  // No hatchings: the table and every block are removed.
  EXPECT_EQ(vgk_h4(tbl.hp + HW_DATA1), 0);
  EXPECT_EQ(vgk_h4(p12.hp + HW_DATA1), 0);
  EXPECT_EQ(vgk_h4(p20.hp + HW_DATA1), 0);
  EXPECT_EQ(vgk_d4(a12 + 2), 12) << "the number word was put in order before";
}

TEST_F(Recovery, PatternEntriesOfTheOldFormAreShortened) {
  // A = 12, B = 3, entry 1 of kind 5 (five words).
  std::vector<int32_t> p = {7, 0, 0, 0, int32_t(12u | (3u << 16)), 3, 10, 11, 5, 20, 21, 22, 23, 3, 30, 31};
  const ELMPTR pb = store(3111, p);
  const ELMPTR hatch = store(2110, std::vector<int32_t>(20, 0));
  ASSERT_NE(pb.hp, 0);
  ASSERT_NE(hatch.hp, 0);
  const int32_t a = vgk_h4(pb.hp + HW_DATA1);
  const int32_t n = vgk_d4(a);
  recover();
  EXPECT_EQ(vgk_d4(a), n - 2);
  EXPECT_EQ(lo(vgk_d4(a + 2 + 4)), 10);
  EXPECT_EQ(lo(vgk_d4(a + 2 + 8)), 3) << "the entry becomes kind 3";
  EXPECT_EQ(vgk_d4(a + 2 + 10), 21) << "the entry keeps its first three words";
  EXPECT_EQ(vgk_d4(a + 2 + 11), 3) << "the next entry moved two words down";
  EXPECT_EQ(vgk_d4(a + 2 + 13), 31);
  EXPECT_EQ(vgk_d4(a + 2 + 14), 0) << "the last two words are cleared";
  // The hatching without a pattern number was removed.
  EXPECT_EQ(vgk_h4(hatch.hp + HW_DATA1), 0);
}

namespace {
// A good pattern block of number `no` (one entry of kind 1).
ELMPTR pattern_block(int32_t no) {
  return store(3111, {no, 0x41414141, 0x41414141, 0, int32_t(4u | (1u << 16)), 1, 0, 0});
}
ELMPTR hatching(int32_t no) {
  std::vector<int32_t> p(20, 0);
  p[0] = no;
  return store(2110, p);
}
bool removed(ELMPTR e) { return vgk_h4(e.hp + HW_DATA1) == 0; }
}  // namespace

// Without a pattern block of block length 3 the reconciliation does not
// run: an unused block, a hatching of an unknown pattern and a table that
// disagrees all stay (the table's capacity only moves a block to the bad
// list, which nothing then removes).
TEST_F(Recovery, PatternsAreLeftAsTheyAreWithoutTheShortBlock) {
  const ELMPTR p5 = pattern_block(5), p6 = pattern_block(6);
  const ELMPTR h5 = hatching(5), h9 = hatching(9);
  const ELMPTR tbl = store(3110, {p5.hp, 5});  // room for one entry of two
  ASSERT_EQ(C_merpl_setmdlh(3110, tbl), 0);
  recover();
  for (const ELMPTR& e : {p5, p6, h5, h9, tbl}) EXPECT_FALSE(removed(e)) << e.hp;
  EXPECT_EQ(dword(tbl.hp, 0), p5.hp);
  EXPECT_EQ(dword(tbl.hp, 1), 5);
}

// With one: hatchings count the uses of the good blocks; unused and bad
// blocks go, and hatchings of no good block; a good block the table has no
// room for is bad; the table is rewritten and cut to the blocks kept.
TEST_F(Recovery, PatternsAreReconciledWithTheirTable) {
  const ELMPTR p5 = pattern_block(5), p6 = pattern_block(6), p8 = pattern_block(8);
  const ELMPTR shorty = store(3111, {0});  // block length 3
  const ELMPTR h5a = hatching(5), h5b = hatching(5), h8 = hatching(8), h9 = hatching(9);
  const ELMPTR tbl = store(3110, {p5.hp, 5, p6.hp, 6});  // two entries for three good blocks
  ASSERT_NE(shorty.hp, 0);
  ASSERT_EQ(C_merpl_setmdlh(3110, tbl), 0);
  const int32_t ta = vgk_h4(tbl.hp + HW_DATA1);
  recover();
  for (const ELMPTR& e : {p5, h5a, h5b, tbl}) EXPECT_FALSE(removed(e)) << e.hp;
  for (const ELMPTR& e : {p6, p8, shorty, h8, h9}) EXPECT_TRUE(removed(e)) << e.hp;
  ASSERT_EQ(vgk_d4(ta), 4);
  EXPECT_EQ(dword(tbl.hp, 0), p5.hp);
  EXPECT_EQ(dword(tbl.hp, 1), int32_t(5u | (2u << 16)));
  EXPECT_EQ(vgk_d4(ta + 4), 0) << "the words past the new end are cleared";
  EXPECT_EQ(vgk_d4(ta + 5), 0);
}

// Memory that runs out in the recovery's own allocations (its state, the
// first block of hatchings) is said by its status: a model it did not
// repair, or repaired half, must not be handed over as loaded.
TEST_F(Recovery, MemoryThatRunsOutInItsPassIsSaid) {
  const ELMPTR p5 = pattern_block(5);
  const ELMPTR h5 = hatching(5);
  ASSERT_NE(p5.hp, 0);
  ASSERT_NE(h5.hp, 0);
  for (const int32_t nth : {1, 2}) {
    C_mltmi_miactv(m);
    C_mltmi_micrnt(m);
    vgk_subcore_fail_after(nth);
    EXPECT_EQ(C_merpl_mdlrecvr(), VGK_RECOVERY_NO_MEMORY) << "allocation " << nth;
    vgk_subcore_fail_after(0);
  }
  C_mltmi_micrnt(m);
  EXPECT_EQ(C_merpl_mdlrecvr(), 0);
  vgw_clear_machine_fault();  // the memory the faults noted
}

TEST_F(Recovery, DamagedLengthsStayInsideTheirBlocks) {
  std::vector<int32_t> p(20, 0);
  const ELMPTR t = store(1000, p);
  int32_t rec[3] = {1, 2, 3};
  ASSERT_EQ(C_mgrpl_repadta(t, 1, 5002, 3, rec), 0);
  // A record length of 0 inside the data2 block, and a pattern block whose
  // entry count runs far past its end.
  const int32_t d2 = vgk_h4(t.hp + HW_DATA2);
  vgk_d4_put(d2 + 2, int32_t(5400u << 16));
  const ELMPTR pb = store(3111, {3, 0, 0, 0, int32_t(1u | (30000u << 16)), 5, 0, 0});
  ASSERT_NE(pb.hp, 0);
  const int32_t old_end = MODEL.mdatao;
  const std::vector<int32_t> before(MD4D.base, MD4D.base + old_end - 1 + 64);
  const int32_t pa = vgk_h4(pb.hp + HW_DATA1), plen = vgk_d4(pa);
  recover();
  // Only the pattern block itself changed (shortening stopped, block given up).
  for (int32_t i = 1; i < old_end + 64; ++i) {
    if (i >= pa && i < pa + plen) continue;
    ASSERT_EQ(MD4D.base[i - 1], before[size_t(i - 1)]) << "data word " << i;
  }
  EXPECT_EQ(vgk_d4(pa), plen) << "the length of 10 is too short for the shortening";
}

TEST_F(Recovery, DetailUseCountsAndStrayReferences) {
  // A detail entered in the detail list, with a use count that is wrong.
  const int32_t det = detail(99);
  ASSERT_NE(det, 0);
  ELMPTR dl{};
  ASSERT_EQ(C_meqry_getmdlh(3003, &dl), 0);
  int32_t dp = 0;
  const int32_t plen = C_mgqry_getdleng(dl);
  ASSERT_EQ(C_mgcrt_expdata(2, dl, 1, plen, &dp), 0);
  C_mltmi_micrnt(m);
  dput(dl.hp, 0, 1);
  dput(dl.hp, 1, det);
  // Three references to it, one to a line, and one to a line without links.
  std::vector<int32_t> ref(26, 0);
  ref[11] = det;
  for (int k = 0; k < 3; ++k) ASSERT_NE(store(2001, ref).hp, 0);
  const ELMPTR line = store(2, doubles({0, 0, 1, 1}));
  ref[11] = line.hp;
  const ELMPTR unlinked = store(2001, ref);
  const ELMPTR stray = store(2001, ref);
  ASSERT_NE(stray.hp, 0);
  ASSERT_NE(unlinked.hp, 0);
  C_mgrpl_chgdwptr(unlinked, 0);
  recover();
  EXPECT_EQ(dword(det, 26), 3);
  EXPECT_EQ(vgk_h4(stray.hp + HW_DATA1), 0) << "a reference to no detail is removed";
  EXPECT_EQ(vgk_h4(stray.hp + HW_VIEW), 0);
  EXPECT_EQ(MODEL.mfree, stray.hp) << "its header is the next to be reused";
  EXPECT_NE(vgk_h4(unlinked.hp + HW_DATA1), 0) << "one without both links stays";
  // The owner's chain no longer names the removed reference.
  EXPECT_NE(class_slot(49, 6, 1), stray.hp);
}

// A detail outside the detail list (a part's detail) is recounted too: its
// use count stays the number of its references however often the drawing
// is recovered.
TEST_F(Recovery, UnlistedDetailsAreRecountedOnEveryRun) {
  const int32_t det = detail(1);
  ASSERT_NE(det, 0);
  std::vector<int32_t> ref(26, 0);
  ref[11] = det;
  ASSERT_NE(store(2001, ref).hp, 0);
  for (int run = 1; run <= 3; ++run) {
    recover();
    EXPECT_EQ(dword(det, 26), 1) << "run " << run;
  }
}

// References may come before or after the detail they name in header
// order: each detail's count is the number of its references wherever they
// stand, and a detail that nothing names counts 0.
TEST_F(Recovery, DetailUseCountsWhereverTheReferencesStand) {
  std::vector<int32_t> ref(26, 0);
  auto reference = [&]() {
    const ELMPTR r = store(2001, ref);
    EXPECT_NE(r.hp, 0);
    return r.hp;
  };
  // In header order: two references ahead of their details, then the first
  // detail, one reference back to it, the second detail, two references back
  // to it, and a third detail that nothing names.
  const int32_t ahead2 = reference(), ahead1 = reference();
  const int32_t det1 = detail(99);
  ref[11] = det1;
  reference();
  const int32_t det2 = detail(7);
  ref[11] = det2;
  reference();
  reference();
  const int32_t det3 = detail(5);
  dput(ahead2, 11, det2);
  dput(ahead1, 11, det1);
  for (int run = 1; run <= 2; ++run) {
    recover();
    EXPECT_EQ(dword(det1, 26), 2) << "run " << run;
    EXPECT_EQ(dword(det2, 26), 3) << "run " << run;
    EXPECT_EQ(dword(det3, 26), 0) << "run " << run;
  }
}

TEST_F(Recovery, WidthTableIsCutOutOfItsChain) {
  // A width table stored in the view's structure chain between the matrix
  // and another element, as older releases left it.
  const ELMPTR wt = store(3120, {1, 0, 0});
  ASSERT_NE(wt.hp, 0);
  C_mltmi_micrnt(m);
  vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + VGK_DIR_WIDTHS, wt.hp);
  // Last in its chain: the owner is its neighbour, so nothing changes.
  const int32_t up = vgk_h4(wt.hp + HW_UP);
  C_mltmi_miactv(m);
  EXPECT_EQ(C_merpl_mdlrecvr(), 1);
  EXPECT_EQ(vgk_h4(wt.hp + HW_UP), up);
  EXPECT_EQ(vgk_h4(wt.hp + HW_VIEW), 49);
  // With an element after it, the chain is mended around it.
  const ELMPTR after = store(3009, {1, 2}, 1);
  ASSERT_NE(after.hp, 0);
  C_mltmi_miactv(m);
  C_mltmi_micrnt(m);
  EXPECT_EQ(C_merpl_mdlrecvr(), 0);
  EXPECT_EQ(vgk_h4(wt.hp + HW_UP), 0);
  EXPECT_EQ(vgk_h4(wt.hp + HW_DOWN), 0);
  EXPECT_EQ(vgk_h4(wt.hp + HW_VIEW), 0);
  EXPECT_EQ(vgk_h4(up + HW_DOWN), after.hp);
  EXPECT_EQ(vgk_h4(after.hp + HW_UP), up);
  EXPECT_EQ(check_chain(49), 0);
  // A table without links is left alone.
  EXPECT_EQ(C_merpl_mdlrecvr(), 0);
}

TEST_F(Recovery, ViewLinksAreRebuiltWhenOneIsMissing) {
  // A second view in the view list whose link to the first view is 0.
  const int32_t header[8] = {3005, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR v2{};
  ASSERT_EQ(C_mgcrt_stodata(header, 31, &v2), 0);
  C_mltmi_micrnt(m);
  for (int32_t k = 0; k < 24; ++k) dput(v2.hp, k, v2.hp);
  ELMPTR vl{};
  ASSERT_EQ(C_meqry_getmdlh(3002, &vl), 0);
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(2, vl, 2, C_mgqry_getdleng(vl), &dp), 0);
  C_mltmi_micrnt(m);
  dput(vl.hp, 2, int32_t(uint32_t('V') | (uint32_t('2') << 8)));
  dput(vl.hp, 3, v2.hp);
  dput(49, 27, 7);  // the first view's count is wrong
  recover();
  EXPECT_EQ(dword(v2.hp, 26), 49);
  EXPECT_EQ(dword(v2.hp, 27), 0);
  EXPECT_EQ(dword(49, 27), 1);
  EXPECT_EQ(std::memcmp(&MD4D.base[vgk_h4(vl.hp + HW_DATA1) + 2 + 2 - 1], "V2  ", 4), 0);
  // All links present: the words stay as they are, even a wrong count.
  dput(49, 27, 5);
  recover();
  EXPECT_EQ(dword(49, 27), 5);
}

TEST_F(Recovery, ListsTheTextsAndSplinesItLeavesInHeaderOrder) {
  // Texts, attributes and splines around a plain line, a circle the repair
  // erases and a text erased before: the lists hold exactly the used ones,
  // so the text and spline conversions of the load can follow them. The
  // set data of no set after them goes, as the repair lists it too.
  std::vector<int32_t> words(20, 0);
  const ELMPTR t1 = store(1000, words);
  const ELMPTR gone = store(1000, words);
  const ELMPTR line = store(2, doubles({0, 0, 1, 1}));
  const ELMPTR attr = store(3008, words);
  const ELMPTR spline = store(15, words);
  const ELMPTR neg = store(3, doubles({0, 0, -0.5, 0, 6.28}));
  const ELMPTR t2 = store(1000, words);
  const ELMPTR spline2 = store(15, words, 2);
  const ELMPTR loose = store(ELM_SET_DATA, words);  // set data of no set: removed
  for (const ELMPTR& e : {t1, gone, line, attr, spline, neg, t2, spline2, loose}) ASSERT_NE(e.hp, 0);
  int32_t err = 0;
  C_mgers_erasee(gone, &err);
  ASSERT_EQ(err, 0);
  C_mltmi_miactv(m);
  C_mltmi_micrnt(m);
  VgkHeaderList texts, splines;
  vgk_merpl_mdlrecvr_listing(&texts, &splines);
  EXPECT_EQ(vgk_h4(neg.hp + HW_DATA1), 0);
  EXPECT_EQ(vgk_h4(loose.hp + HW_DATA1), 0);
  EXPECT_TRUE(texts.usable_for(m));
  EXPECT_FALSE(texts.usable_for(m + 1));
  EXPECT_EQ(std::vector<int32_t>(texts.hps, texts.hps + texts.count), (std::vector<int32_t>{t1.hp, attr.hp, t2.hp}));
  EXPECT_EQ(std::vector<int32_t>(splines.hps, splines.hps + splines.count),
            (std::vector<int32_t>{spline.hp, spline2.hp}));

  // A sealed list holds only while no header is taken or freed.
  C_mltmi_micrnt(m);
  splines.seal();
  EXPECT_TRUE(splines.sealed_and_unchanged());
  const ELMPTR more = store(2, doubles({0, 0, 2, 2}));
  ASSERT_NE(more.hp, 0);
  C_mltmi_micrnt(m);
  EXPECT_FALSE(splines.sealed_and_unchanged()) << "a header was taken";
  splines.seal();
  C_mgers_erasee(more, &err);
  C_mltmi_micrnt(m);
  EXPECT_FALSE(splines.sealed_and_unchanged()) << "a header was freed";
}

// Long runs of plain lines and free headers go by quickly, and the pass
// still stops at every header inside them that it lists: the lines with the
// barrier bit, on either side of a free header and at the very end.
TEST_F(Recovery, RunsOfPlainLinesHideNoHeaderFromThePass) {
  std::vector<ELMPTR> lines;
  for (int k = 0; k < 120; ++k) {
    lines.push_back(store(2, doubles({0, 0, double(k), 1})));
    ASSERT_NE(lines.back().hp, 0);
  }
  int32_t err = 0;
  C_mgers_erasee(lines[50], &err);  // a free header inside the run
  C_mltmi_micrnt(m);
  for (int k : {49, 51, 97, 119}) C_mgrpl_setbrtb2(1, lines[size_t(k)]);
  C_mltmi_micrnt(m);
  C_mltmi_miactv(m);
  C_mltmi_micrnt(m);
  VgkHeaderList walk;
  vgk_merpl_mdlrecvr_listing(nullptr, nullptr, &walk);
  C_mltmi_micrnt(m);
  EXPECT_EQ(std::vector<int32_t>(walk.hps, walk.hps + walk.count),
            (std::vector<int32_t>{lines[49].hp, lines[51].hp, lines[97].hp, lines[119].hp}));
  EXPECT_EQ(walk.complete, 1);
}

TEST_F(Recovery, ListsWhatTheLoadsDimensionWalkChangesAndTheWalkFollowsIt) {
  // The walk's list: dimension groups of a fine type, rasters and elements
  // with the barrier bit, in header order; a plain line and a compound are
  // left out. While the seal holds the walk follows the list; once a header
  // is taken it walks every header, so a new element's barrier bit is
  // cleared as well.
  std::vector<int32_t> words(20, 0);
  const ELMPTR line = store(2, doubles({0, 0, 1, 1}));
  const ELMPTR dim = store(ELM_DIM_GROUP_3019, words);
  const ELMPTR compound = store(ELM_COMPOUND, words);
  const ELMPTR barrier = store(2, doubles({0, 0, 2, 2}));
  const ELMPTR raster = store(ELM_RASTER, words);
  for (const ELMPTR& e : {line, dim, compound, barrier, raster}) ASSERT_NE(e.hp, 0);
  C_mgrpl_setbrtb2(1, barrier);
  auto listed_walk = [&](bool take_before_walk) {
    C_mltmi_miactv(m);
    C_mltmi_micrnt(m);
    VgkHeaderList walk;
    vgk_merpl_mdlrecvr_listing(nullptr, nullptr, &walk);
    C_mltmi_micrnt(m);
    walk.seal();
    ELMPTR taken{};
    if (take_before_walk) {
      taken = store(2, doubles({0, 0, 3, 3}));
      C_mgrpl_setbrtb2(1, taken);
      C_mltmi_micrnt(m);
    }
    MODEL.image_exist = 0;
    vgk_utdim_cvdimtyp_listed(0, &walk);
    C_mltmi_micrnt(m);
    EXPECT_EQ(MODEL.image_exist, 1);
    EXPECT_EQ(C_mgqry_getbrtb(barrier), 0);
    if (take_before_walk) {
      EXPECT_EQ(C_mgqry_getbrtb(taken), 0) << "the seal broke: every header is walked";
    }
    return std::vector<int32_t>(walk.hps, walk.hps + walk.count);
  };
  EXPECT_EQ(listed_walk(false), (std::vector<int32_t>{dim.hp, barrier.hp, raster.hp}));
  EXPECT_EQ(vgk_elm_type(dim.hp), ELM_DIMENSION);
  EXPECT_EQ(C_utdim_gt5dimgt(dim), ELM_DIM_GROUP_3019);
  C_mgrpl_setbrtb2(1, barrier);
  EXPECT_EQ(listed_walk(true), (std::vector<int32_t>{dim.hp, barrier.hp, raster.hp}));
}
