// Data compaction: live blocks slide down with the header word that points
// at each, abandoned blocks, zero words and blocks nobody points at go, the
// detail list closes its gaps, and an item running past the end stays.
#include "store_fixture.h"
#include "elmtypes.h"
#include "entity_blocks.h"

namespace {

std::vector<int32_t> payload_of(ELMPTR e) {
  C_mltmi_micrnt(e.mno);
  const int32_t a = vgk_h4(e.hp + HW_DATA1);
  std::vector<int32_t> v;
  for (int32_t k = 0; k < vgk_d4(a) - 2; ++k) v.push_back(vgk_d4(int64_t(a) + 2 + k));
  return v;
}

// Appends raw words at the end of the data area.
void append(std::initializer_list<int32_t> words) {
  for (int32_t w : words) {
    ASSERT_EQ(vgk_d4_put(MODEL.mdatao, w), 1);
    ++MODEL.mdatao;
  }
}

// Walks the data area: every item's start, as the compaction reads them.
std::vector<int32_t> items() {
  std::vector<int32_t> at;
  for (int32_t i = 1; i < MODEL.mdatao;) {
    at.push_back(i);
    const int32_t n = vgk_d4(i);
    i += n > 0 ? n : 1;
  }
  return at;
}

TEST(DataCompaction, LiveBlocksSlideDownWithTheirPointers) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  const ELMPTR l1 = store(ELM_LINE, doubles({1, 2, 3, 4}));
  const ELMPTR l2 = store(ELM_LINE, doubles({5, 6, 7, 8}));
  const ELMPTR l3 = store(ELM_LINE, doubles({9, 10, 11, 12}));
  int32_t err = -1;
  C_mgers_erasee(l2, &err);  // its block is abandoned
  ASSERT_EQ(err, 0);
  C_mltmi_micrnt(m);
  append({4, l3.hp, 7, 8});  // names l3, which does not point at it: nobody's
  append({0});               // a single zero word
  const ELMPTR l4 = store(ELM_ARC, doubles({0, 0, 5, 0, 1}));
  const auto p1 = payload_of(l1), p3 = payload_of(l3), p4 = payload_of(l4);
  ELMPTR views{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_VIEW_LIST, &views), 0);
  const auto pv = payload_of(views);
  C_mltmi_micrnt(m);
  const int32_t live_words = MODEL.mdatao - 1 - 10 - 4 - 1;  // less l2's block, the orphan, the zero word

  ASSERT_EQ(C_mgrpl_pack(), 0);
  C_mltmi_micrnt(m);
  EXPECT_EQ(MODEL.mdatao, 1 + live_words);
  EXPECT_EQ(MODEL.save_mdatao, MODEL.mdatao);
  EXPECT_EQ(payload_of(l1), p1);
  EXPECT_EQ(payload_of(l3), p3);
  EXPECT_EQ(payload_of(l4), p4);
  EXPECT_EQ(payload_of(views), pv);
  C_mltmi_micrnt(m);
  EXPECT_EQ(vgk_h4(l4.hp + HW_DATA1), vgk_h4(l3.hp + HW_DATA1) + 10) << "l4 follows l3 directly";
  // Every item is a live block whose back-pointer's header points at it.
  for (int32_t i : items()) {
    const int32_t b = vgk_d4(int64_t(i) + 1);
    ASSERT_GE(b, 1) << "item at " << i;
    bool named = false;
    for (int32_t w : {HW_DATA1, HW_SET, HW_ATTRIB, HW_DATA2}) named = named || vgk_h4(b + w) == i;
    EXPECT_TRUE(named) << "item at " << i;
  }
}

TEST(DataCompaction, DetailListClosesItsGaps) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  ELMPTR dl{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_DETAIL_LIST, &dl), 0);
  // The list {3, d1, 0, d3} as a new block; the old one is abandoned.
  C_mltmi_micrnt(m);
  const int32_t old = vgk_h4(dl.hp + HW_DATA1);
  vgk_d4_put(old + 1, 0);
  vgk_h4_put(dl.hp + HW_DATA1, MODEL.mdatao);
  append({6, dl.hp, 3, 301, 0, 303});
  DTCOM.kurdt = 3;
  ASSERT_EQ(C_mgrpl_pack(), 0);
  EXPECT_EQ(payload_of(dl), (std::vector<int32_t>{2, 301, 303}));
  EXPECT_EQ(DTCOM.kurdt, 2) << "the current detail follows the renumbering";
}

TEST(DataCompaction, ADetailListOfOneEmptyEntryKeepsItsLength) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  ELMPTR dl{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_DETAIL_LIST, &dl), 0);
  const int32_t a = vgk_h4(dl.hp + HW_DATA1);
  // {1, 0}: the new model's list block of 4 words.
  ASSERT_EQ(vgk_d4(a), 4);
  vgk_d4_put(a + 2, 1);
  vgk_d4_put(a + 3, 0);
  ASSERT_EQ(C_mgrpl_pack(), 0);
  EXPECT_EQ(payload_of(dl), (std::vector<int32_t>{0, 0}));
}

// A header that points at words the walk takes for something else (here a
// block whose back-pointer was lost): sliding would leave it pointing at
// other blocks' words, so nothing moves.
TEST(DataCompaction, ADamagedAreaIsLeftAsItIs) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  const ELMPTR l1 = store(ELM_LINE, doubles({1, 2, 3, 4}));
  const ELMPTR l2 = store(ELM_LINE, doubles({5, 6, 7, 8}));
  const ELMPTR l3 = store(ELM_LINE, doubles({9, 10, 11, 12}));
  int32_t err = -1;
  C_mgers_erasee(l1, &err);  // room to slide into
  ASSERT_EQ(err, 0);
  C_mltmi_micrnt(m);
  vgk_d4_put(vgk_h4(l2.hp + HW_DATA1) + 1, 0);
  const auto p2 = payload_of(l2), p3 = payload_of(l3);
  C_mltmi_micrnt(m);
  std::vector<int32_t> area(MD4D.base, MD4D.base + MODEL.mdatao - 1);
  ASSERT_EQ(C_mgrpl_pack(), 0);
  C_mltmi_micrnt(m);
  EXPECT_EQ(std::vector<int32_t>(MD4D.base, MD4D.base + MODEL.mdatao - 1), area);
  EXPECT_EQ(payload_of(l2), p2);
  EXPECT_EQ(payload_of(l3), p3);
}

TEST(DataCompaction, AnEmptyAreaAndAnItemPastTheEndStay) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  C_mltmi_micrnt(m);
  const int32_t mdatao = MODEL.mdatao;
  MODEL.mdatao = 1;
  ASSERT_EQ(C_mgrpl_pack(), 0);
  C_mltmi_micrnt(m);
  EXPECT_EQ(MODEL.mdatao, 1);
  MODEL.mdatao = mdatao;
  // An abandoned block, a live one, then an item claiming more words than
  // the area has.
  const ELMPTR l1 = store(ELM_LINE, doubles({1, 2, 3, 4}));
  const ELMPTR l2 = store(ELM_LINE, doubles({5, 6, 7, 8}));
  int32_t err = -1;
  C_mgers_erasee(l1, &err);
  ASSERT_EQ(err, 0);
  C_mltmi_micrnt(m);
  const int32_t bad = MODEL.mdatao;
  append({1000, 1, 5, 6});
  const int32_t end = MODEL.mdatao;
  const auto p2 = payload_of(l2);
  ASSERT_EQ(C_mgrpl_pack(), 0);
  C_mltmi_micrnt(m);
  EXPECT_EQ(MODEL.mdatao, end) << "nothing past the stop is dropped";
  EXPECT_EQ(vgk_d4(bad), 1000) << "the item stays where it was";
  EXPECT_EQ(payload_of(l2), p2);
  C_mltmi_micrnt(m);
  EXPECT_EQ(vgk_h4(l2.hp + HW_DATA1), bad - 20) << "the live block moved down";
  EXPECT_EQ(vgk_d4(bad - 10), 10) << "the gap before the stop is one abandoned item";
  EXPECT_EQ(vgk_d4(bad - 9), 0);
}

}  // namespace

namespace {

// The forwarding rule of the header compaction on one stored pointer.
TEST(HeaderCompaction, StoredPointersAreCheckedAndConvertedByTheirForwardingWords) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  const ELMPTR a = store(ELM_LINE, doubles({1, 2, 3, 4}));
  const ELMPTR b = store(ELM_LINE, doubles({5, 6, 7, 8}));
  C_mltmi_micrnt(m);
  C_mgrpl_clrwork();
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) ASSERT_EQ(vgk_h4(hp + HW_WORK), 0) << hp;
  vgk_h4_put(a.hp + HW_WORK, 13);  // a moves to 13; b has no new position (free)
  const int32_t w = vgk_h4(a.hp + HW_DATA1) + 2;  // a data word to store pointers in
  struct Case {
    int32_t stored, hdstep, result;
  };
  const Case checks[] = {
      {a.hp, 1, 0}, {a.hp, 11, 0},  // valid
      {0, 1, 0},    {0, 11, 1},     // 0 passes only below step 10
      {b.hp, 1, 1},                 // no forwarding word
      {a.hp + 1, 1, 1},             // not 12k + 1
      {MODEL.munint, 1, 1},         // beyond the headers
  };
  for (const Case& c : checks) {
    vgk_d4_put(w, c.stored);
    EXPECT_EQ(C_mgrpl_ptrcvt(2, w, c.hdstep), c.result) << c.stored << " step " << c.hdstep;
    EXPECT_EQ(vgk_d4(w), c.stored) << "a check writes nothing";
  }
  EXPECT_EQ(C_mgrpl_ptrcvt(2, 0, 1), 1) << "word 0";
  EXPECT_EQ(C_mgrpl_ptrcvt(2, MODEL.mdatao, 1), 1) << "beyond the data";
  EXPECT_EQ(C_mgrpl_ptrcvt(1, MODEL.munint, 1), 1) << "beyond the headers";
  // Conversion, in either area.
  vgk_d4_put(w, a.hp);
  EXPECT_EQ(C_mgrpl_ptrcvt(2, w, 2), 0);
  EXPECT_EQ(vgk_d4(w), 13);
  vgk_d4_put(w, 0);
  EXPECT_EQ(C_mgrpl_ptrcvt(2, w, 12), 0);
  EXPECT_EQ(vgk_d4(w), 0);
  vgk_h4_put(b.hp + HW_UP, a.hp);
  EXPECT_EQ(C_mgrpl_ptrcvt(1, b.hp + HW_UP, 1), 0);
  EXPECT_EQ(C_mgrpl_ptrcvt(1, b.hp + HW_UP, 2), 0);
  EXPECT_EQ(vgk_h4(b.hp + HW_UP), 13);
}

}  // namespace
