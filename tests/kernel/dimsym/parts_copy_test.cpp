// Part copy up to the transfer mailbox, shared parts and the display mode
// of reference parts.
#include "parts_fixture.h"
#include "neighbour_svc.h"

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
