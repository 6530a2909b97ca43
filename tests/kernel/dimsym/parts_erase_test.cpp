// Erasing parts through the element erase: nested trees, the parts list and
// its ordinals, keeping the own holder, reference details, the active part
// and damaged nestings.
#include "parts_fixture.h"
#include "cel_blocks.h"
#include <algorithm>

namespace {

// Position of hp in the free-header list (-1 when not on it).
int32_t free_position(int32_t hp) {
  int32_t k = 0;
  for (int32_t f = MODEL.mfree; f != 0 && f != MODEL.munint && k < 100000; f = vgk_h4(f), ++k)
    if (f == hp) return k;
  return -1;
}

ELMPTR detail_ref_in(ELMPTR owner, ELMPTR detail) {
  std::vector<int32_t> w(12, 0);
  w[11] = detail.hp;
  ELMPTR e{};
  inside(owner, [&] { e = store(ELM_DITTO, w); });
  return e;
}

int32_t erase(ELMPTR e) {
  int32_t err = 1;
  C_mgers_erasee(e, &err);
  return err;
}

}  // namespace

TEST(PartErase, NestedTreeReleasedInnermostFirst) {
  open_empty_model();
  const Part other = make_part(model_view());
  const Part p1 = make_part(model_view());
  const Part p2 = make_part(p1.h);
  const Part p3 = make_part(p2.h);
  const ELMPTR l1 = line_in(p1.h), l3 = line_in(p3.h);
  ASSERT_EQ(parts_slots().size(), 4u);

  ASSERT_EQ(erase(p1.p), 0);
  for (ELMPTR e : {p1.p, p1.h, p2.p, p2.h, p3.p, p3.h, l1, l3}) EXPECT_FALSE(alive(e)) << e.hp;
  EXPECT_EQ(parts_slots(), std::vector<int32_t>{other.h.hp});
  // Released last is nearest the head of the free list.
  const int32_t f1 = free_position(p1.h.hp), f2 = free_position(p2.h.hp), f3 = free_position(p3.h.hp);
  EXPECT_TRUE(f1 >= 0 && f1 < f2 && f2 < f3) << f1 << " " << f2 << " " << f3;
  EXPECT_TRUE(alive_as(other.h, ELM_PART_HOLDER));
  EXPECT_EQ(C_parts_gttoppar(), 1);
  EXPECT_EQ(C_parts_gtmodelm(), 0);
}

TEST(PartErase, LaterSlotsMoveDownWithTheirOrdinals) {
  const int32_t m = open_empty_model();
  std::vector<Part> parts;
  for (int k = 0; k < 5; ++k) parts.push_back(make_part(model_view()));
  ASSERT_EQ(erase(parts[1].p), 0);
  const std::vector<int32_t> want = {parts[0].h.hp, parts[2].h.hp, parts[3].h.hp, parts[4].h.hp};
  EXPECT_EQ(parts_slots(), want);
  for (int k = 2; k < 5; ++k) EXPECT_EQ(vgk_cel_position(m, parts[size_t(k)].h.hp), k) << k;
  // The list block shrank with it: a new holder takes a new last slot.
  Part again = make_part(model_view());
  EXPECT_EQ(parts_slots().back(), again.h.hp);
  EXPECT_EQ(parts_slots().size(), 5u);
}

// Holders erased in a batch (C_parts_unlistbatch) leave the parts list as
// the same erasures one by one: its slots (free slots a drawing brought
// among them: the first is taken by a holder created inside the batch,
// which sees the list as the erasures before it left it, the other kept),
// count, block length and the ordinals that follow. The same erasures run
// once each way in two models.
TEST(PartErase, ErasuresInABatchLeaveTheListAsErasuresOneByOne) {
  struct List {
    std::vector<int32_t> slots, ordinals;
    int32_t length = 0;
  };
  auto run = [](bool batch) {
    const int32_t m = open_empty_model();
    std::vector<Part> parts;
    for (int k = 0; k < 9; ++k) parts.push_back(make_part(model_view()));
    ELMPTR l{};
    EXPECT_EQ(C_meqry_getmdlh(ELM_PARTS_LIST, &l), 0);
    const int32_t zero = 0;
    EXPECT_EQ(C_mgrpl_replce_l(l, 1, 4, &zero), 0);  // slots 4 and 7 free
    EXPECT_EQ(C_mgrpl_replce_l(l, 1, 7, &zero), 0);
    if (batch) C_parts_unlistbatch(1);
    for (int k : {1, 7, 0}) EXPECT_EQ(erase(parts[size_t(k)].p), 0) << k;
    const Part made = make_part(model_view());  // takes the free slot
    for (int k : {5, 8}) EXPECT_EQ(erase(parts[size_t(k)].p), 0) << k;
    if (batch) C_parts_unlistbatch(0);
    List got;
    got.slots = parts_slots();
    for (int32_t h : got.slots) got.ordinals.push_back(h == 0 ? 0 : vgk_cel_position(m, h));
    got.length = C_mgqry_getdleng(l);
    EXPECT_NE(std::find(got.slots.begin(), got.slots.end(), made.h.hp), got.slots.end());
    C_mltmi_miclos(m);
    return got;
  };
  const List one_by_one = run(false), batched = run(true);
  EXPECT_EQ(batched.slots, one_by_one.slots);
  EXPECT_EQ(batched.ordinals, one_by_one.ordinals);
  EXPECT_EQ(batched.length, one_by_one.length);
  ASSERT_EQ(one_by_one.slots.size(), 4u);
  EXPECT_EQ(std::count(one_by_one.slots.begin(), one_by_one.slots.end(), 0), 1);  // one free slot kept
  for (size_t k = 0; k < one_by_one.slots.size(); ++k) {
    if (one_by_one.slots[k] == 0) continue;
    EXPECT_EQ(one_by_one.ordinals[k], int32_t(k) + 1) << k;
  }
}

TEST(PartErase, OptionTwoKeepsTheOwnHolderAndAxis) {
  open_empty_model();
  const Part p1 = make_part(model_view());
  const Part p2 = make_part(p1.h);
  const ELMPTR l1 = line_in(p1.h), l2 = line_in(p2.h);
  const ELMPTR own_axis{p1.h.mno, payload(p1.h, PH_OWNAXIS)};
  ASSERT_EQ(C_parts_erasepa(2, p1.p), 0);
  EXPECT_TRUE(alive_as(p1.h, ELM_PART_HOLDER));
  EXPECT_TRUE(alive_as(own_axis, ELM_AXIS));
  EXPECT_TRUE(alive_as(p1.p, ELM_PART));
  for (ELMPTR e : {l1, l2, p2.p, p2.h}) EXPECT_FALSE(alive(e)) << e.hp;
  EXPECT_EQ(parts_slots(), std::vector<int32_t>{p1.h.hp});
  EXPECT_EQ(payload(p1.h, PH_CURAXIS), 0);
}

TEST(PartErase, AttachedElementsAreReleasedOrTheirWordCleared) {
  open_empty_model();
  const Part p = make_part(model_view());
  const int32_t header[8] = {ELM_CONTOUR, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR cont{};
  ASSERT_EQ(C_mgcrt_stodata(header, 4, &cont), 0);
  ASSERT_EQ(C_mgrpl_replce_l(p.h, 1, PH_CONTOUR, &cont.hp), 0);
  const int32_t bogus = 999999;  // names no element
  ASSERT_EQ(C_mgrpl_replce_l(p.h, 1, PH_PARAM, &bogus), 0);
  ASSERT_EQ(C_parts_erasepa(2, p.p), 0);
  EXPECT_FALSE(alive(cont));
  EXPECT_EQ(payload(p.h, PH_CONTOUR), 0);
  EXPECT_EQ(payload(p.h, PH_PARAM), 0);
}

TEST(PartErase, ReferenceDetailKeptWhileUsed) {
  const int32_t m = open_empty_model();
  ASSERT_EQ(C_cel_mkcel(m), 0);
  ELMPTR rd{};
  ASSERT_EQ(C_parts_createrd(&rd), 0);
  const Part r1 = make_part(model_view(), 30), r2 = make_part(model_view(), 30);
  detail_ref_in(r1.h, rd);
  detail_ref_in(r2.h, rd);
  int32_t two = 2;
  ASSERT_EQ(C_mgrpl_replce_l(rd, 1, 26, &two), 0);
  ASSERT_EQ(erase(r1.p), 0);
  EXPECT_TRUE(alive_as(rd, ELM_DETAIL));
  EXPECT_EQ(payload(rd, 26), 1);
  ASSERT_EQ(erase(r2.p), 0);
  EXPECT_FALSE(alive(rd));
  EXPECT_TRUE(parts_slots().empty());
}

TEST(PartErase, ActivePartOfTheViewIsCleared) {
  const int32_t m = open_empty_model();
  const Part p1 = make_part(model_view());
  const Part p2 = make_part(p1.h);
  ASSERT_EQ(C_cel_mkcel(m), 0);
  avw_def_adminf cell{};
  int32_t pos = 0;
  ASSERT_EQ(C_cel_gtavinf(1, 49, &cell, &pos), 0);
  cell.status_flag |= 1;
  cell.parts_ptr = p2.p.hp;
  ASSERT_EQ(C_cel_adavinf(1, 49, &cell, &pos), 0);
  ELMPTR active{};
  C_parts_gtactpa(&active);
  EXPECT_EQ(active.hp, p2.p.hp);
  ASSERT_EQ(erase(p1.p), 0);
  ASSERT_EQ(C_cel_gtavinf(1, 49, &cell, &pos), 0);
  EXPECT_EQ(cell.status_flag & 1, 0);
  EXPECT_EQ(cell.parts_ptr, 0);
  C_parts_gtactpa(&active);
  EXPECT_EQ(active.hp, 0);
}

TEST(PartErase, HolderPlacingItselfEndsTheCalls) {
  open_empty_model();
  const Part p = make_part(model_view());
  // A part element inside the holder that names the holder itself.
  std::vector<int32_t> w(PA_WORDS, 0);
  w[PA_HOLDER] = p.h.hp;
  ELMPTR loop{};
  inside(p.h, [&] { loop = store(ELM_PART, w, 10); });
  ASSERT_TRUE(alive(loop));
  ASSERT_EQ(C_mgrpl_replce_l(p.h, 1, PH_PART, &loop.hp), 0);  // and is placed by it
  ELMPTR top{};
  EXPECT_EQ(C_parts_gttoppa(loop, &top), 1);
  EXPECT_EQ(C_parts_cknestpa(p.h, 0), 11);
  EXPECT_EQ(C_parts_gtnestpa(2, 3, p.h, 0), 1);
  C_parts_clrarea(8);
  EXPECT_EQ(erase(p.p), 1);  // its tree cannot be collected: the element stays
  EXPECT_TRUE(alive(p.p));
  EXPECT_EQ(C_parts_gttoppar(), 1);
}

TEST(PartErase, CompoundsAndSetsOfTheHolderGo) {
  open_empty_model();
  const Part p = make_part(model_view());
  ELMPTR members[2] = {line_in(p.h, 1.0), line_in(p.h, 2.0)};
  ELMPTR grouped = line_in(p.h, 3.0);
  ELMPTR compound{}, user_set{};
  inside(p.h, [&] {
    int32_t name = 0, err = 1;
    C_mecrt_makset(ELM_COMPOUND, 1, 2, &name, &compound, &err);
    ASSERT_EQ(err, 0);
    C_merpl_addmem(compound, 2, 0, members, &err);
    ASSERT_EQ(err, 0);
    C_mecrt_makset(ELM_USER_SET, 0, 1, &name, &user_set, &err);
    ASSERT_EQ(err, 0);
    C_merpl_addmem(user_set, 1, 0, &grouped, &err);
    ASSERT_EQ(err, 0);
  });
  ASSERT_EQ(erase(p.p), 0);
  for (ELMPTR e : {members[0], members[1], grouped, compound, user_set}) EXPECT_FALSE(alive(e)) << e.hp;
}
