// Part copy up to the transfer mailbox, shared parts and the display mode
// of reference parts.
#include "parts_fixture.h"
#include "neighbour_svc.h"
#include "symbols.h"
#include <cmath>

namespace {
bool display_bit(ELMPTR p) {
  int32_t st = 0;
  C_mgqry_getstats(p, &st);
  return (st >> VGK_ST_NBXB) & 1;
}
// The first set holding h (0 when none).
int32_t set_of(ELMPTR h) {
  ELMPTR set{};
  return C_mgqry_getpar(h, 1, 0, &set) == 0 ? set.hp : 0;
}
}  // namespace

TEST(PartShowMode, LimitOfShownTopReferenceParts) {
  open_empty_model();
  for (int k = 0; k < 100; ++k) make_part(model_view(), 30);
  const Part target = make_part(model_view(), 30);
  C_mgrpl_setnbxb(1, target.p);
  EXPECT_EQ(C_parts_chgsmsho(2, 1, target.p), 11);  // clearing: the limit is reached
  EXPECT_TRUE(display_bit(target.p));
  EXPECT_EQ(C_parts_chgsmsho(2, 3, target.p), 11);
  EXPECT_EQ(C_parts_chgsmsho(2, 4, target.p), 0);  // limit reached: set
  EXPECT_TRUE(display_bit(target.p));
  PARTSCOM.ref_count = 101;
  EXPECT_EQ(C_parts_chgsmsho(1, 4, target.p), 0);  // below the limit: clear
  EXPECT_FALSE(display_bit(target.p));
  EXPECT_EQ(C_parts_chgsmsho(2, 3, target.p), 0);
  EXPECT_TRUE(display_bit(target.p));

  const Part plain = make_part(model_view(), 10);
  EXPECT_EQ(C_parts_chgsmsho(2, 2, plain.p), 1);
  C_mgrpl_chghlw(target.p, 3);  // marked
  EXPECT_EQ(C_parts_chgsmsho(2, 1, target.p), 2022);
  EXPECT_EQ(C_parts_chgsmsho(2, 5, target.p), 1);
}

TEST(SharedParts, PairsOfTheTwoTreesShareSets) {
  open_empty_model();
  const Part a = make_part(model_view()), b = make_part(model_view());
  const Part a1 = make_part(a.h), b1 = make_part(b.h);
  ASSERT_EQ(C_parts_adshared(a.p, b.p, 0), 0);
  EXPECT_NE(set_of(a.h), 0);
  EXPECT_EQ(set_of(a.h), set_of(b.h));
  EXPECT_NE(set_of(a1.h), 0);
  EXPECT_EQ(set_of(a1.h), set_of(b1.h));
  EXPECT_NE(set_of(a.h), set_of(a1.h));
  const ELMPTR set{a.h.mno, set_of(a.h)};
  EXPECT_EQ(C_mgqry_getgt(set), ELM_SYSTEM_SET);
  EXPECT_EQ(C_mgqry_getsgt(set), 3);
  EXPECT_EQ(C_parts_ckshared(a.p), 1);
  EXPECT_EQ(C_parts_ckshared(b1.p), 1);
  // A holder of the second tree already in a set: 1.
  const Part c = make_part(model_view());
  EXPECT_EQ(C_parts_adshared(c.p, b.p, 0), 1);
  EXPECT_EQ(C_parts_gethead(0)->data.header_ptr, 0);
  EXPECT_EQ(C_parts_gethead(1) ? C_parts_gethead(1)->data.header_ptr : 0, 0);
}

TEST(SharedParts, PartsOfDifferentContainersAreLeftAlone) {
  open_empty_model();
  ELMPTR detail{};
  ASSERT_EQ(C_parts_createrd(&detail), 0);
  const Part a = make_part(model_view()), b = make_part(detail);
  EXPECT_EQ(C_parts_adshared(a.p, b.p, 0), 0);
  EXPECT_EQ(set_of(a.h), 0);
  EXPECT_EQ(set_of(b.h), 0);
}

TEST(PartCopy, TooDeepChangesNothing) {
  open_empty_model();
  const Part source = make_part(model_view());
  Part inner = make_part(model_view());
  for (int k = 1; k < 100; ++k) inner = make_part(inner.h);  // 100 holders on the chain
  const std::vector<int32_t> slots = parts_slots();
  const int32_t munint = MODEL.munint, mdatao = MODEL.mdatao;
  ELMPTR copy{1, 1};
  EXPECT_EQ(C_parts_copypart(source.p, inner.h, &copy), 11);
  EXPECT_EQ(copy.hp, 0);
  EXPECT_EQ(parts_slots(), slots);
  EXPECT_EQ(MODEL.munint, munint);
  EXPECT_EQ(MODEL.mdatao, mdatao);
  EXPECT_EQ(C_parts_gtcopypa(), 0);
  EXPECT_EQ(C_parts_gtmodelm(), 0);
}

// Elements of class c of owner o in chain order.
static std::vector<int32_t> chain(ELMPTR o, int32_t c) {
  std::vector<int32_t> v;
  C_mltmi_micrnt(o.mno);
  for (int32_t e = vgk_payload(o.hp, 3 * (c - 1)); e != o.hp && e != 0 && v.size() < 100; e = vgk_h4(e + HW_DOWN))
    v.push_back(e);
  return v;
}

TEST(PartCopy, ANestedPartIsRebuiltWithNewHolders) {
  open_empty_model();
  const Part source = make_part(model_view());
  const Part nested = make_part(source.h);
  line_in(source.h, 7.0);
  ELMPTR copy{};
  ASSERT_EQ(C_parts_copypart(source.p, model_view(), &copy), 0);
  ASSERT_TRUE(alive_as(copy, ELM_PART));
  EXPECT_EQ(C_mgqry_getvwptr(copy), 49);
  const ELMPTR h{copy.mno, payload(copy, PA_HOLDER)};
  ASSERT_TRUE(alive_as(h, ELM_PART_HOLDER));
  EXPECT_NE(h.hp, source.h.hp);
  EXPECT_EQ(payload(h, PH_PART), copy.hp);
  EXPECT_EQ(payload(h, PH_REFCOUNT), 1);
  EXPECT_EQ(chain(h, 2).size(), 1u);  // the line
  std::vector<int32_t> parts;
  for (int32_t e : chain(h, 6))
    if (vgk_elm_type(e) == ELM_PART) parts.push_back(e);
  ASSERT_EQ(parts.size(), 1u);
  const ELMPTR inner{copy.mno, payload(ELMPTR{copy.mno, parts[0]}, PA_HOLDER)};
  EXPECT_NE(inner.hp, nested.h.hp);
  EXPECT_TRUE(alive_as(inner, ELM_PART_HOLDER));
  EXPECT_EQ(payload(inner, PH_PART), parts[0]);
  // Each cell of the copy reads its own container's contents: the inner
  // holder gets the nested part's axis only, no part placing itself.
  const std::vector<int32_t> inner_chain = chain(inner, 6);
  ASSERT_EQ(inner_chain.size(), 1u);
  EXPECT_EQ(vgk_elm_type(inner_chain[0]), ELM_AXIS);
  EXPECT_EQ(C_parts_gtnestpa(2, 0, model_view(), 0), 0);
  C_parts_clrarea(1);
  EXPECT_EQ(parts_slots().size(), 4u);
  EXPECT_EQ(C_parts_gtcopypa(), 0);
  EXPECT_EQ(C_parts_gtmodelm(), 0);
  EXPECT_EQ(C_parts_gttoppar(), 1);
}

TEST(PartCopy, IntoAnElementThatIsNoContainerChangesNothing) {
  open_empty_model();
  const Part source = make_part(model_view());
  const ELMPTR line = store(ELM_LINE, doubles({0.0, 1.0, 0.0, 0.0, 1.0}));
  const std::vector<int32_t> slots = parts_slots();
  const int32_t munint = MODEL.munint;
  ELMPTR copy{1, 1};
  EXPECT_EQ(C_parts_copypart(source.p, line, &copy), 1);
  EXPECT_EQ(copy.hp, 0);
  EXPECT_EQ(parts_slots(), slots);
  EXPECT_EQ(MODEL.munint, munint);
  EXPECT_EQ(C_parts_gtcopypa(), 0);
}

// New holders of the parts placed in holder h, in chain order.
static std::vector<ELMPTR> nested_parts(ELMPTR h) {
  std::vector<ELMPTR> r;
  for (int32_t e : chain(h, 6))
    if (vgk_elm_type(e) == ELM_PART) r.push_back(ELMPTR{h.mno, payload(ELMPTR{h.mno, e}, PA_HOLDER)});
  return r;
}

TEST(PartCopy, SharedPairsInsideTheSourceShareANewSetInTheCopy) {
  open_empty_model();
  // S(A(A1), B(B1), C): A and B shared (so A1 and B1 too), C alone.
  const Part s = make_part(model_view());
  const Part a = make_part(s.h), b = make_part(s.h);
  make_part(s.h);
  const Part a1 = make_part(a.h), b1 = make_part(b.h);
  ASSERT_EQ(C_parts_adshared(a.p, b.p, 0), 0);
  const int32_t old_set = set_of(a.h), old_inner_set = set_of(a1.h);
  ASSERT_NE(old_set, 0);
  ASSERT_EQ(set_of(b1.h), old_inner_set);

  ELMPTR copy{};
  ASSERT_EQ(C_parts_copypart(s.p, model_view(), &copy), 0);
  const ELMPTR h{copy.mno, payload(copy, PA_HOLDER)};
  const std::vector<ELMPTR> top = nested_parts(h);
  ASSERT_EQ(top.size(), 3u);
  const ELMPTR a2 = top[0], b2 = top[1], c2 = top[2];
  EXPECT_NE(set_of(a2), 0);
  EXPECT_EQ(set_of(a2), set_of(b2));
  EXPECT_NE(set_of(a2), old_set);
  EXPECT_EQ(set_of(c2), 0);
  EXPECT_EQ(set_of(h), 0);
  const std::vector<ELMPTR> in_a = nested_parts(a2), in_b = nested_parts(b2);
  ASSERT_EQ(in_a.size(), 1u);
  ASSERT_EQ(in_b.size(), 1u);
  EXPECT_NE(set_of(in_a[0]), 0);
  EXPECT_EQ(set_of(in_a[0]), set_of(in_b[0]));
  EXPECT_NE(set_of(in_a[0]), old_inner_set);
  EXPECT_NE(set_of(in_a[0]), set_of(a2));
  // The source's sets are as they were.
  EXPECT_EQ(set_of(a.h), old_set);
  EXPECT_EQ(set_of(b.h), old_set);
  EXPECT_EQ(C_parts_gethead(0)->data.header_ptr, 0);
}

TEST(PartCopy, CopiesInPartModelModeAreRecoloured) {
  const int32_t m = open_empty_model();
  ASSERT_EQ(C_cel_mkcel(m), 0);
  const Part active = make_part(model_view());
  const Part source = make_part(model_view());
  make_part(source.h);
  MODEL.mcurp = active.h.hp;
  MODEL.stoelm_ph = active.h.hp;
  ELMPTR outside{}, inside_active{};
  ASSERT_EQ(C_parts_copypart(source.p, model_view(), &outside), 0);
  ASSERT_EQ(C_parts_copypart(source.p, active.h, &inside_active), 0);
  EXPECT_EQ(MODEL.mcurp, active.h.hp);
  for (const ELMPTR& p : {outside, inside_active}) {
    const ELMPTR h{m, payload(p, PA_HOLDER)};
    const std::vector<ELMPTR> inner = nested_parts(h);
    ASSERT_EQ(inner.size(), 1u);
    const int32_t expected = p.hp == outside.hp ? 129 : 128;
    EXPECT_EQ(C_mgqry_gethcolr(h), expected);
    EXPECT_EQ(C_mgqry_gethcolr(inner[0]), expected);  // made by the copy itself
  }
}

TEST(PartCopy, CopyingASharedPartSharesTheCopyWithIt) {
  open_empty_model();
  const Part a = make_part(model_view()), b = make_part(model_view());
  const Part a1 = make_part(a.h);
  make_part(b.h);
  ASSERT_EQ(C_parts_adshared(a.p, b.p, 0), 0);
  ASSERT_EQ(C_parts_gtshared(), 1);  // the switch at load
  ELMPTR copy{};
  int32_t name = 0, err = -1;
  C_mgcrt_cpyelt(a.p, &name, &copy, &err);
  ASSERT_EQ(err, 0);
  ASSERT_TRUE(alive_as(copy, ELM_PART));
  const ELMPTR h{copy.mno, payload(copy, PA_HOLDER)};
  EXPECT_NE(h.hp, a.h.hp);
  EXPECT_EQ(set_of(h), set_of(a.h));  // joins the source's shared set
  const std::vector<ELMPTR> inner = nested_parts(h);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(set_of(inner[0]), set_of(a1.h));
  EXPECT_EQ(C_parts_gtshrdpa(), 0);
  EXPECT_EQ(C_parts_gtsetnam(), 0);
}

namespace {
// The used elements of a type in the current model.
std::vector<int32_t> used_of(int32_t type) {
  std::vector<int32_t> v;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (alive_as(ELMPTR{MD.cmno, hp}, type)) v.push_back(hp);
  return v;
}
// Elements of every class of owner o.
std::vector<int32_t> members_of(ELMPTR o) {
  std::vector<int32_t> v;
  for (int32_t c = 1; c <= 8; ++c)
    for (int32_t e : chain(o, c)) v.push_back(e);
  return v;
}
// A detail reference to detail d at (x, y).
std::vector<int32_t> ditto_words(ELMPTR d, double x, double y) {
  std::vector<int32_t> w = doubles({x, y, 1.0, 0.0, 1.0});
  w.push_back(0);
  w.push_back(d.hp);
  return w;
}
}  // namespace

// A part nested three deep: three new holders, one new part element in
// the target; each nested part element lies in a new holder and names the
// next new holder, which names it back; each holder keeps its line.
TEST(PartCopy, APartNestedThreeDeepGivesThreeNewHolders) {
  open_empty_model();
  const Part top = make_part(model_view());
  const Part mid = make_part(top.h);
  const Part low = make_part(mid.h);
  const Part src[3] = {top, mid, low};
  for (int k = 0; k < 3; ++k) line_in(src[k].h, double(k));
  const std::vector<int32_t> parts_before = used_of(ELM_PART);
  const size_t slots = parts_slots().size();
  ELMPTR copy{};
  ASSERT_EQ(C_parts_copypart(top.p, model_view(), &copy), 0);
  EXPECT_EQ(parts_slots().size(), slots + 3);
  EXPECT_EQ(used_of(ELM_PART).size(), parts_before.size() + 3);
  EXPECT_EQ(C_mgqry_getvwptr(copy), 49);
  ELMPTR p = copy;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const ELMPTR h{p.mno, payload(p, PA_HOLDER)};
    ASSERT_TRUE(alive_as(h, ELM_PART_HOLDER));
    EXPECT_NE(h.hp, src[k].h.hp);
    EXPECT_EQ(payload(h, PH_PART), p.hp);
    std::vector<int32_t> lines, nested;
    for (int32_t e : members_of(h)) {
      if (vgk_elm_type(e) == ELM_LINE) lines.push_back(e);
      if (vgk_elm_type(e) == ELM_PART) nested.push_back(e);
    }
    ASSERT_EQ(lines.size(), 1u);
    double d[5];
    C_mgqry_retrve(ELMPTR{p.mno, lines[0]}, 5, 0, d);
    EXPECT_EQ(d[2], double(k));
    ASSERT_EQ(nested.size(), k < 2 ? 1u : 0u);
    if (k < 2) p = ELMPTR{p.mno, nested[0]};
  }
}

// A detail reference becomes a part of kind 10 at the identity axis whose
// holder holds a copy of the detail's contents; a detail reference among
// them keeps its detail, whose use count goes up by one.
TEST(PartCopy, ADetailReferenceBecomesAPartOfItsContents) {
  open_empty_model();
  ELMPTR inner{}, outer{};
  int32_t n = 0, iret = 1;
  C_fkdt1_startd(&inner, &n, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdt1_startd(&outer, &n, &iret);
  ASSERT_EQ(iret, 0);
  MODEL.mcurd = 0;
  line_in(inner, 1.0);
  line_in(outer, 2.0);
  inside(outer, [&] { ASSERT_NE(store(ELM_DITTO, ditto_words(inner, 5, 5)).hp, 0); });
  const ELMPTR ref = store(ELM_DITTO, ditto_words(outer, 30, 40));
  ASSERT_NE(ref.hp, 0);
  const int32_t uses = payload(inner, 26);
  ELMPTR copy{};
  ASSERT_EQ(C_parts_copypart(ref, model_view(), &copy), 0);
  ASSERT_TRUE(alive_as(copy, ELM_PART));
  EXPECT_EQ(C_mgqry_getsgt(copy), 10);
  double axis[5];
  C_mgqry_retrve(copy, 5, 0, axis);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(axis[k], kIdentityAxis[k]) << k;
  const ELMPTR h{copy.mno, payload(copy, PA_HOLDER)};
  ASSERT_TRUE(alive_as(h, ELM_PART_HOLDER));
  EXPECT_EQ(C_mgqry_getsgt(h), 10);
  std::vector<int32_t> lines, dittos;
  for (int32_t e : members_of(h)) {
    if (vgk_elm_type(e) == ELM_LINE) lines.push_back(e);
    if (vgk_elm_type(e) == ELM_DITTO) dittos.push_back(e);
  }
  ASSERT_EQ(lines.size(), 1u);
  double d[5];
  C_mgqry_retrve(ELMPTR{h.mno, lines[0]}, 5, 0, d);
  EXPECT_EQ(d[2], 2.0);
  ASSERT_EQ(dittos.size(), 1u);
  EXPECT_EQ(payload(ELMPTR{h.mno, dittos[0]}, 11), inner.hp);
  EXPECT_EQ(payload(inner, 26), uses + 1);
  EXPECT_TRUE(alive_as(ref, ELM_DITTO)) << "the source stays";
}

// Three nested parts that share: their copies share one set of their own,
// each new holder once, the source's set as it was.
TEST(PartCopy, SharedNestedPartsShareNewSetsOfTheirOwn) {
  struct Case {
    int32_t shared;
    bool inner;
  } cases[] = {{3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shared * 10 + c.inner);
    open_empty_model();
    const Part src = make_part(model_view());
    std::vector<Part> nested, inner;
    for (int32_t k = 0; k < c.shared; ++k) {
      nested.push_back(make_part(src.h));
      line_in(nested.back().h, double(k));
      if (c.inner) inner.push_back(make_part(nested.back().h));
    }
    for (int32_t k = 1; k < c.shared; ++k) ASSERT_EQ(C_parts_adshared(nested[0].p, nested[size_t(k)].p, 0), 0);
    const int32_t src_set = set_of(nested[0].h);
    ASSERT_NE(src_set, 0);
    std::vector<ELMPTR> was(nested.size() + 1);
    C_meqry_getmem(ELMPTR{src.h.mno, src_set}, int32_t(was.size()), 0, was.data());
    ELMPTR copy{};
    ASSERT_EQ(C_parts_copypart(src.p, model_view(), &copy), 0);
    // The new holders of the nested parts, and of the parts inside them.
    const ELMPTR h{copy.mno, payload(copy, PA_HOLDER)};
    std::vector<ELMPTR> holders, inner_holders;
    for (int32_t e : members_of(h))
      if (vgk_elm_type(e) == ELM_PART) holders.push_back(ELMPTR{h.mno, payload(ELMPTR{h.mno, e}, PA_HOLDER)});
    ASSERT_EQ(holders.size(), size_t(c.shared));
    const int32_t set = set_of(holders[0]);
    EXPECT_NE(set, 0);
    EXPECT_NE(set, src_set);
    for (const ELMPTR& x : holders) EXPECT_EQ(set_of(x), set);
    std::vector<ELMPTR> members(holders.size() + 1);
    C_meqry_getmem(ELMPTR{h.mno, set}, int32_t(members.size()), 0, members.data());
    EXPECT_EQ(members.back().hp, 0) << "each new holder once";
    std::vector<ELMPTR> now(was.size());
    C_meqry_getmem(ELMPTR{h.mno, src_set}, int32_t(now.size()), 0, now.data());
    for (size_t k = 0; k < was.size(); ++k) EXPECT_EQ(now[k].hp, was[k].hp) << k;
    EXPECT_EQ(now.back().hp, 0);
    if (c.inner) {
      for (const ELMPTR& x : holders)
        for (int32_t e : members_of(x))
          if (vgk_elm_type(e) == ELM_PART) inner_holders.push_back(ELMPTR{h.mno, payload(ELMPTR{h.mno, e}, PA_HOLDER)});
      ASSERT_EQ(inner_holders.size(), 2u);
      EXPECT_NE(set_of(inner_holders[0]), 0);
      EXPECT_NE(set_of(inner_holders[0]), set_of(inner[0].h));
      EXPECT_EQ(set_of(inner_holders[0]), set_of(inner_holders[1]));
    }
  }
}

// A copy that runs out of room at any point (the data area held to the
// packed model plus a little more each time) leaves no new holder or part
// element behind; with room enough it succeeds.
TEST(PartCopy, ACopyOutOfRoomLeavesNothingBehind) {
  open_empty_model();
  const Part src = make_part(model_view());
  const Part nested = make_part(src.h);
  line_in(src.h, 1.0);
  line_in(nested.h, 2.0);
  const std::vector<int32_t> slots = parts_slots();
  const std::vector<int32_t> parts = used_of(ELM_PART);
  const int32_t mdamax = MODEL.mdamax;
  int32_t failures = 0;
  for (int32_t room = 0; room <= 4000; room += 25) {
    C_mgrpl_pack();
    MODEL.mdamax = MODEL.mdatao + room;
    ELMPTR copy{1, 1};
    const int32_t st = C_parts_copypart(src.p, model_view(), &copy);
    MODEL.mdamax = mdamax;
    if (st == 0) break;
    ++failures;
    SCOPED_TRACE(room);
    EXPECT_EQ(copy.hp, 0);
    EXPECT_EQ(parts_slots(), slots);
    EXPECT_EQ(used_of(ELM_PART), parts);
    EXPECT_EQ(used_of(ELM_PART_HOLDER).size(), 2u);
    EXPECT_EQ(C_parts_gtcopypa(), 0);
  }
  EXPECT_GT(failures, 3) << "the copy failed at several points";
  EXPECT_EQ(used_of(ELM_PART).size(), parts.size() + 2) << "room enough: copied";
}

// A reference part goes through the transfer, which makes a holder or
// detail for each one the part holds, nested first: a copy that runs out of
// room at any point (by data, then by headers) leaves no new element of any
// kind behind, whatever it had made; with room enough it succeeds.
TEST(PartCopy, AReferencePartCopyOutOfRoomLeavesNothingBehind) {
  struct Case {
    const char* held;
    int32_t step, most;
  } cases[] = {{"data", 10, 4000}, {"headers", 1, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    open_empty_model();
    ELMPTR inner{};
    int32_t n = 0, iret = 1;
    C_fkdt1_startd(&inner, &n, &iret);
    ASSERT_EQ(iret, 0);
    MODEL.mcurd = 0;
    line_in(inner, 3.0);
    const Part src = make_part(model_view(), 30);
    const Part nested = make_part(src.h);
    line_in(src.h, 1.0);
    line_in(nested.h, 2.0);
    inside(src.h, [&] { ASSERT_NE(store(ELM_DITTO, ditto_words(inner, 5, 5)).hp, 0); });
    std::vector<int32_t> live;
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
      if (alive(ELMPTR{MD.cmno, hp})) live.push_back(hp);
    const std::vector<int32_t> slots = parts_slots();
    const int32_t mdamax = MODEL.mdamax, mhamax = MODEL.mhamax;
    int32_t failures = 0, st = 1;
    ELMPTR copy{};
    for (int32_t room = 0; room <= c.most && st != 0; room += c.step) {
      SCOPED_TRACE(room);
      C_mgrpl_pack();
      if (c.step == 1) MODEL.mhamax = MODEL.munint + HW_WORDS * room;
      else MODEL.mdamax = MODEL.mdatao + room;
      copy = ELMPTR{1, 1};
      st = C_parts_copypart(src.p, model_view(), &copy);
      MODEL.mdamax = mdamax, MODEL.mhamax = mhamax;
      if (st == 0) break;
      ++failures;
      EXPECT_EQ(copy.hp, 0);
      std::vector<int32_t> now;
      for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
        if (alive(ELMPTR{MD.cmno, hp})) now.push_back(hp);
      EXPECT_EQ(now, live);
      EXPECT_EQ(parts_slots(), slots);
    }
    ASSERT_EQ(st, 0) << "room enough: copied";
    EXPECT_GT(failures, 3) << "the copy failed at several points";
    EXPECT_TRUE(alive_as(copy, ELM_PART));
    EXPECT_EQ(used_of(ELM_PART_HOLDER).size(), 4u);
  }
}

// A numbered set copied with a part is numbered on above the sets the model
// already has.
TEST(PartCopy, CopiedNumberedSetsGoOnAboveTheModelsSets) {
  open_empty_model();
  const Part source = make_part(model_view());
  const ELMPTR grouped = line_in(source.h, 1.0);
  auto user_set = [](ELMPTR member, int32_t no) {
    int32_t name = 0, err = 1;
    ELMPTR s{};
    C_mecrt_makset(ELM_USER_SET, 0, 1, &name, &s, &err);
    EXPECT_EQ(err, 0);
    C_merpl_addmem(s, 1, 0, &member, &err);
    EXPECT_EQ(err, 0);
    C_mgrpl_chghls(s, no);
    return s;
  };
  inside(source.h, [&] { user_set(grouped, 1); });
  const ELMPTR first = user_set(store(ELM_LINE, doubles({0.0, 1.0, 5.0, 0.0, 1.0})), 1);
  const ELMPTR second = user_set(store(ELM_LINE, doubles({0.0, 1.0, 6.0, 0.0, 1.0})), 2);
  auto number = [](ELMPTR s) {
    int32_t no = 0, iret = 1;
    C_meqry_setchk(1, &s, &no, &iret);
    EXPECT_EQ(iret, 0);
    return no;
  };
  ASSERT_EQ(number(first), 1);
  ASSERT_EQ(number(second), 2);
  ELMPTR copy{};
  ASSERT_EQ(C_parts_copypart(source.p, model_view(), &copy), 0);
  const ELMPTR h{copy.mno, payload(copy, PA_HOLDER)};
  std::vector<int32_t> sets;
  for (int32_t e : members_of(h))
    if (vgk_elm_type(e) == ELM_USER_SET) sets.push_back(e);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(number(ELMPTR{h.mno, sets[0]}), 3);
  EXPECT_EQ(number(first), 1);
  EXPECT_EQ(number(second), 2);
}

// Parts nested three deep, each placed turned and moved: the copy's holders
// hold their members and their axes as the source stores them, so every
// level lands where the source does.
TEST(PartCopy, NestedPartsKeepTheirMembersWhereTheyAreStored) {
  open_empty_model();
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double axes[3][5] = {{100, 50, c, s, 1}, {-20, 10, 0, 1, 1}, {5, -7, c, -s, 2}};
  const Part top = make_part(model_view(), 10, axes[0]);
  const Part mid = make_part(top.h, 10, axes[1]);
  const Part low = make_part(mid.h, 10, axes[2]);
  const Part src[3] = {top, mid, low};
  for (int k = 0; k < 3; ++k) {
    ELMPTR e{};
    inside(src[k].h, [&] { e = store(ELM_LINE, doubles({1.0, 0.0, -10.0 - k, -10.0, 30.0})); });
  }
  auto line_of = [](ELMPTR h) {
    std::vector<double> d(5, 0.0);
    for (int32_t e : members_of(h))
      if (vgk_elm_type(e) == ELM_LINE) C_mgqry_retrve(ELMPTR{h.mno, e}, 5, 0, d.data());
    return d;
  };
  auto axis_of = [](ELMPTR h) {
    std::vector<double> d(5, 0.0);
    const int32_t a = C_meqry_gtpcaptr(h);
    if (a != 0) C_mgqry_retrve(ELMPTR{h.mno, a}, 5, 0, d.data());
    return d;
  };
  ELMPTR copy{};
  ASSERT_EQ(C_parts_copypart(top.p, model_view(), &copy), 0);
  ELMPTR p = copy;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const ELMPTR h{p.mno, payload(p, PA_HOLDER)};
    ASSERT_TRUE(alive_as(h, ELM_PART_HOLDER));
    const std::vector<double> got = line_of(h), want = line_of(src[k].h);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], 1e-9) << i;
    const std::vector<double> ga = axis_of(h), wa = axis_of(src[k].h);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(ga[size_t(i)], wa[size_t(i)], 1e-9) << i;
    const std::vector<ELMPTR> inner = nested_parts(h);
    ASSERT_EQ(inner.size(), k < 2 ? 1u : 0u);
    if (k < 2) {
      for (int32_t e : members_of(h))
        if (vgk_elm_type(e) == ELM_PART) p = ELMPTR{h.mno, e};
      double placed[5], stored[5];
      C_mgqry_retrve(p, 5, 0, placed);
      C_mgqry_retrve(src[k + 1].p, 5, 0, stored);
      for (int i = 0; i < 5; ++i) EXPECT_NEAR(placed[i], stored[i], 1e-9) << "placement " << i;
    }
  }
}
