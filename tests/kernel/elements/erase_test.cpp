// The erase of one element: what it is taken out of (class chain, sets,
// attribute elements, view and detail lists, counters), how its header and
// blocks are given up, what refuses it (and that a refusal changes nothing),
// and the commit or discard of an owner's new elements. One case per
// process: kernel state is process-global.
#include "removal_helpers.h"
#include "store_fixture.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"
#include "symbols.h"

#include <string>
#include <vector>

namespace {

// The argument changes just one value of the payload, so several lines in one case can carry
// different data.
ELMPTR line(double d = 1.0) { return store(ELM_LINE, doubles({0, 1, d, 0, 2})); }

// Returns the erase's own code: the cases expect 0 for done, 1 for an invalid pointer and 3 for a
// refusal. Starting at -1 keeps an unset code from passing as 0. The element's model is selected
// again before returning because callers read MODEL and raw words straight afterwards.
int32_t erase(ELMPTR e) {
  int32_t err = -1;
  C_mgers_erasee(e, &err);
  C_mltmi_micrnt(e.mno);
  return err;
}

int32_t line_class() {
  int32_t cls = 0;
  C_mgqry_gttrvsno(ELM_LINE, &cls);
  return cls;
}

// Walks from slot 0 along the down links until it is back at the owner. An empty chain has the
// owner itself in slot 0 and gives an empty vector; the limit of 100 ends the walk on a damaged
// chain.
std::vector<int32_t> chain(int32_t owner, int32_t c) {
  std::vector<int32_t> out;
  for (int32_t e = class_slot(owner, c, 0), n = 0; e != owner && n < 100; e = vgk_h4(e + HW_DOWN), ++n) out.push_back(e);
  return out;
}

// ---- the cases -------------------------------------------------------------------

void only_element_of_its_chain() {
  const int32_t owner = MODEL.mcurv, c = line_class();
  const ELMPTR a = line();
  ASSERT_EQ(erase(a), 0);
  // An empty class is not marked by zeros: all three words of its slot name the owner again.
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(class_slot(owner, c, k), owner) << k;
}

void middle_and_tail_of_a_chain() {
  const int32_t owner = MODEL.mcurv, c = line_class();
  const ELMPTR a = line(1), b = line(2), t = line(3);
  ASSERT_EQ(erase(b), 0);
  EXPECT_EQ(chain(owner, c), (std::vector<int32_t>{a.hp, t.hp}));
  ASSERT_EQ(erase(t), 0);
  EXPECT_EQ(chain(owner, c), std::vector<int32_t>{a.hp});
  // Slot 1 names the last element, so losing the tail must move it back to a, and a's down link
  // must then close the chain at the owner.
  EXPECT_EQ(class_slot(owner, c, 1), a.hp);
  EXPECT_EQ(vgk_h4(a.hp + HW_DOWN), owner);
}

void last_header_lowers_munint() {
  const ELMPTR a = line();
  // munint is the first word past the last header. A header takes 12 words, so one at 49 would put
  // munint at 61. mfree equal to munint means that the free list is empty.
  ASSERT_EQ(MODEL.munint, a.hp + 12);
  ASSERT_EQ(MODEL.mfree, MODEL.munint);
  ASSERT_EQ(erase(a), 0);
  EXPECT_EQ(MODEL.munint, a.hp);
  EXPECT_EQ(MODEL.mfree, a.hp);
}

void other_header_goes_on_the_free_list() {
  const ELMPTR a = line(1), b = line(2);
  // b sits above a, so munint cannot drop and the header of a has to be kept for reuse.
  const int32_t munint = MODEL.munint, mfree = MODEL.mfree;
  ASSERT_EQ(erase(a), 0);
  EXPECT_EQ(MODEL.munint, munint);
  EXPECT_EQ(MODEL.mfree, a.hp);
  // The freed header becomes the head of the free list, and its first word links to the previous
  // head. The loop below therefore starts at word 1, where everything must be zero.
  EXPECT_EQ(vgk_h4(a.hp), mfree);
  for (int32_t k = 1; k < HW_WORDS; ++k) EXPECT_EQ(vgk_h4(a.hp + k), 0) << k;
  EXPECT_TRUE(alive(b));
}

void block_at_the_end_lowers_mdatao() {
  const ELMPTR a = line(1);
  const int32_t ablock = vgk_h4(a.hp + HW_DATA1);
  const ELMPTR b = line(2);
  const int32_t bblock = vgk_h4(b.hp + HW_DATA1), end = MODEL.mdatao;
  // A block begins with its length, so start plus length gives the next free data word when the
  // block is the last one.
  ASSERT_EQ(bblock + vgk_d4(bblock), end);
  ASSERT_EQ(erase(a), 0);  // not the last: only abandoned
  EXPECT_EQ(MODEL.mdatao, end);
  // The second word of a block points back at its element; zero there marks the block as
  // abandoned.
  EXPECT_EQ(vgk_d4(ablock + 1), 0);
  // Five doubles take 10 words, plus the length word and the back pointer: 12.
  EXPECT_EQ(vgk_d4(ablock), 12);  // keeps its length word
  ASSERT_EQ(erase(b), 0);
  // The end drops to the start of b's block and no further, although the block of a below it is
  // abandoned too.
  EXPECT_EQ(MODEL.mdatao, bblock);
}

void barrier_refuses_until_cleared() {
  const int32_t owner = MODEL.mcurv, c = line_class();
  const ELMPTR a = line();
  const ELMPTR s = set_of({a, line()});
  C_merpl_setersb(1, a);
  // Taken after the barrier is set, so any difference later can come only from the refused erase.
  const int32_t munint = MODEL.munint, mfree = MODEL.mfree, mdatao = MODEL.mdatao;
  EXPECT_EQ(erase(a), 3);
  EXPECT_TRUE(alive(a));
  EXPECT_EQ(members(s), 2);  // still in its set
  EXPECT_EQ(chain(owner, c).front(), a.hp);
  EXPECT_EQ(MODEL.munint, munint);
  EXPECT_EQ(MODEL.mfree, mfree);
  EXPECT_EQ(MODEL.mdatao, mdatao);
  int32_t err = -1;
  // This second erase entry point has to respect the barrier as well.
  C_mgers_erasex(a, &err);
  EXPECT_EQ(err, 3);
  C_merpl_setersb(0, a);
  EXPECT_EQ(erase(a), 0);
  EXPECT_EQ(members(s), 1);
}

// Model attribute 8 is the modified flag. Erasing the work element w leaves it at 0, and so does
// C_mgers_erasez on the ordinary line z; the plain erase of p raises it to 1.
void modified_flag_kept_for_work_elements_and_erasez() {
  const int32_t m = MD.cmno;
  const ELMPTR w = line(1), z = line(2), p = line(3);
  C_mgrpl_setwrkb(1, w);
  C_mltmi_miattr(m, 8, 0);
  ASSERT_EQ(erase(w), 0);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);
  int32_t err = -1;
  C_mgers_erasez(z, &err);
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(alive(z));
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);
  ASSERT_EQ(erase(p), 0);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 1);
  // Also when the element carries attributes (which the erase drops).
  const ELMPTR wa = line(4), za = line(5);
  C_mgrpl_setwrkb(1, wa);
  for (const ELMPTR e : {wa, za}) {
    // The element is the single entry of att, which goes with it, but shares the other with a
    // second line, so both outcomes of dropping an attribute entry are covered.
    const ELMPTR att = store(ELM_ELEMENT_LIST, {1, 0, 0}), shared = store(ELM_ELEMENT_LIST, {2, 0, 0});
    ELMPTR one[1] = {e}, two[2] = {e, line(6)};
    int32_t iret = -1;
    C_merpl_addatt(att, 1, 0, one, &iret);
    ASSERT_EQ(iret, 0);
    C_merpl_addatt(shared, 2, 0, two, &iret);
    ASSERT_EQ(iret, 0);
  }
  // Cleared after all the set-up, so that nothing but the erase itself can have raised it.
  C_mltmi_miattr(m, 8, 0);
  ASSERT_EQ(erase(wa), 0);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);
  C_mltmi_miattr(m, 8, 0);
  C_mgers_erasez(za, &err);
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(alive(za));
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);
}

void temporary_elements_and_their_switch() {
  const int32_t m = MD.cmno;
  // Stored with its own header words rather than through line(), because this element must be one
  // that C_mgers_tmpers takes.
  int32_t hd[8] = {ELM_LINE, 0, 1, 0, 0, 0, 0, 0};
  const auto pl = doubles({0, 1, 2, 0, 2});
  int32_t name = 0, err = -1;
  ELMPTR t{};
  C_mgcrt_stoelt_l(hd, int32_t(pl.size()), pl.data(), &name, &t, &err);
  ASSERT_EQ(err, 0);
  const ELMPTR keep = line();
  C_mltmi_miattr(m, 8, 0);
  C_mgers_SetNoTempEraseFlag(1);
  C_mgers_tmpers();
  EXPECT_TRUE(alive(t));
  C_mgers_SetNoTempEraseFlag(0);
  C_mgers_tmpers();
  EXPECT_FALSE(alive(t));
  EXPECT_TRUE(alive(keep));
  // Removing the temporary element does not count as a modification of the model.
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);
}

void last_attribute_entry_takes_the_attribute_element() {
  const ELMPTR att = store(ELM_ELEMENT_LIST, {1, 0, 0});
  const ELMPTR other = store(ELM_ELEMENT_LIST, {2, 0, 0});
  const ELMPTR a = line(1), b = line(2);
  ELMPTR one[1] = {a}, both[2] = {a, b};
  int32_t iret = -1;
  C_merpl_addatt(att, 1, 0, one, &iret);
  ASSERT_EQ(iret, 0);
  C_merpl_addatt(other, 2, 0, both, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_EQ(erase(a), 0);
  EXPECT_FALSE(alive(att));  // its only entry went
  EXPECT_TRUE(alive(other));
  EXPECT_EQ(C_meqry_attcnt(b), 1);
  // Word 2 of the attribute block is the entry count: a and b before, b alone now.
  EXPECT_EQ(vgk_d4(vgk_h4(other.hp + HW_ATTRIB) + 2), 1);
  // An attribute element erased itself leaves the blocks of its elements.
  ASSERT_EQ(erase(other), 0);
  // That was b's last attribute, so its whole block goes and the header word returns to 0.
  EXPECT_EQ(vgk_h4(b.hp + HW_ATTRIB), 0);
  EXPECT_EQ(C_meqry_attcnt(b), 0);
}

void set_memberships_go_and_an_emptied_set_with_them() {
  const ELMPTR a = line(1), b = line(2);
  const ELMPTR only = set_of({a});
  const ELMPTR pair = set_of({a, b});
  // The nesting makes the erase cascade: without a, the first set is empty and goes, which in turn
  // takes an entry out of this one. It survives because it still holds b.
  const ELMPTR outer = set_of({only, b});
  ASSERT_EQ(owners(a), 2);
  ASSERT_EQ(erase(a), 0);
  EXPECT_FALSE(alive(only));  // left empty
  EXPECT_EQ(members(pair), 1);
  EXPECT_EQ(members(outer), 1);  // lost the emptied set
  EXPECT_EQ(owners(b), 2);
  // A set erased itself leaves its members' set blocks.
  ASSERT_EQ(erase(pair), 0);
  // Of pair and outer, outer remains.
  EXPECT_EQ(owners(b), 1);
}

void base_spline_with_offset_splines_refused_in_its_sets() {
  // Last two payload words: offset-spline count and list.
  const ELMPTR list = store(ELM_ELEMENT_LIST, {0, 0});
  const ELMPTR base = store(ELM_SPLINE, {0, 0, 0, 0, 1, list.hp}, 0);
  const ELMPTR s = set_of({base, line()});
  const int32_t mdatao = MODEL.mdatao, mfree = MODEL.mfree;
  // The refusal must come before any unlinking, otherwise the spline would survive but be missing
  // from its set.
  EXPECT_EQ(erase(base), 3);
  EXPECT_TRUE(alive(base));
  EXPECT_EQ(members(s), 2);
  EXPECT_EQ(owners(base), 1);
  EXPECT_EQ(MODEL.mdatao, mdatao);
  EXPECT_EQ(MODEL.mfree, mfree);
}

void fixed_directory_elements_refused() {
  for (int32_t type : {ELM_SYSTEM_SYMBOLS, ELM_PART_ELEMENT}) {
    const ELMPTR e = store(type, {0, 0, 0, 0});
    if (e.hp == 0) continue;  // a type the store refuses
    EXPECT_EQ(erase(e), 3) << type;
    EXPECT_TRUE(alive(e)) << type;
  }
  const ELMPTR once = line(1);
  // A second line keeps the erased header from being the last one, so it stays below munint as a
  // free header when it is erased again.
  line(2);
  ASSERT_EQ(erase(once), 0);
  EXPECT_EQ(erase(once), 1);  // a free header: invalid
}

void a_view_leaves_the_view_list() {
  const ELMPTR first{MD.amno, 49};
  double view[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, axis[5] = {10, 20, 0, 1, 2};
  ELMPTR aux{};
  int32_t iret = -1;
  C_fkav1_startv(first, "AX", view, axis, &aux, &iret);
  ASSERT_EQ(iret, 0);
  // Makes the first view the active one again, so that the view being erased is not.
  C_mgoper_activv(first);
  ASSERT_EQ(payload(first, 27), 1);
  ELMPTR vl{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_VIEW_LIST, &vl), 0);
  const int32_t len = C_mgqry_getdleng(vl);
  ASSERT_EQ(payload(vl, len - 1), aux.hp);
  ASSERT_EQ(erase(aux), 0);
  // An entry is a pair of words with the header pointer second, so the list shrinks by 2 and the
  // loop looks at the odd positions.
  EXPECT_EQ(C_mgqry_getdleng(vl), len - 2);
  for (int32_t k = 1; k < len - 2; k += 2) EXPECT_NE(payload(vl, k), aux.hp);
  EXPECT_EQ(payload(first, 27), 0);  // the referenced view's count
}

void a_detail_leaves_a_zero_slot() {
  ELMPTR d{};
  int32_t number = 0, iret = -1;
  C_fkdt1_startd(&d, &number, &iret);
  ASSERT_EQ(iret, 0);
  // The detail just started must not be the current one when it is erased.
  MODEL.mcurd = 0;
  ELMPTR dl{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_DETAIL_LIST, &dl), 0);
  const int32_t count = payload(dl, 0);
  ASSERT_EQ(payload(dl, number), d.hp);
  ASSERT_EQ(erase(d), 0);
  // The detail number is the index into the list. Keeping the count and zeroing the slot leaves
  // the numbers of other details unchanged.
  EXPECT_EQ(payload(dl, 0), count);
  EXPECT_EQ(payload(dl, number), 0);
}

void commit_then_discard_erases_nothing() {
  const ELMPTR a = line(1), b = line(2);
  // Argument 1 commits what is new so far; argument 0 discards what was stored since the last
  // commit, which here is nothing.
  C_mgrpl_updat(1);
  C_mgrpl_updat(0);
  EXPECT_TRUE(alive(a));
  EXPECT_TRUE(alive(b));
  const ELMPTR c = line(3), d = line(4);
  const ELMPTR s = set_of({c, d});
  C_mgrpl_updat(0);  // the new ones go, the set with its members
  EXPECT_FALSE(alive(c));
  EXPECT_FALSE(alive(d));
  EXPECT_FALSE(alive(s));
  EXPECT_TRUE(alive(a));
  EXPECT_EQ(chain(MODEL.mcurv, line_class()), (std::vector<int32_t>{a.hp, b.hp}));
}

void discard_ten_lifts_the_barriers_of_new_sets() {
  const ELMPTR a = line(1);
  C_mgrpl_updat(1);
  const ELMPTR b = line(2);
  const ELMPTR s = set_of({b}, ELM_USER_SET);
  C_merpl_setersb(1, s);
  C_merpl_setersb(1, b);
  C_mgrpl_updat(0);  // barriers hold
  EXPECT_TRUE(alive(b));
  EXPECT_TRUE(alive(s));
  // Argument 10 discards as 0 does but passes over the barriers. The committed line a must still
  // stay.
  C_mgrpl_updat(10);
  EXPECT_FALSE(alive(b));
  EXPECT_FALSE(alive(s));
  EXPECT_TRUE(alive(a));
}

struct EraseCase {
  const char* name;
  void (*run)();
};

// A case function runs only if it has a row here, and the row's name becomes part of the test
// name.
const EraseCase kCases[] = {
    {"OnlyElementOfItsChain", only_element_of_its_chain},
    {"MiddleAndTailOfAChain", middle_and_tail_of_a_chain},
    {"LastHeaderLowersMunint", last_header_lowers_munint},
    {"OtherHeaderGoesOnTheFreeList", other_header_goes_on_the_free_list},
    {"BlockAtTheEndLowersMdatao", block_at_the_end_lowers_mdatao},
    {"BarrierRefusesUntilCleared", barrier_refuses_until_cleared},
    {"ModifiedFlagKeptForWorkElementsAndErasez", modified_flag_kept_for_work_elements_and_erasez},
    {"TemporaryElementsAndTheirSwitch", temporary_elements_and_their_switch},
    {"LastAttributeEntryTakesTheAttributeElement", last_attribute_entry_takes_the_attribute_element},
    {"SetMembershipsGoAndAnEmptiedSetWithThem", set_memberships_go_and_an_emptied_set_with_them},
    {"BaseSplineWithOffsetSplinesRefusedInItsSets", base_spline_with_offset_splines_refused_in_its_sets},
    {"FixedDirectoryElementsRefused", fixed_directory_elements_refused},
    {"AViewLeavesTheViewList", a_view_leaves_the_view_list},
    {"ADetailLeavesAZeroSlot", a_detail_leaves_a_zero_slot},
    {"CommitThenDiscardErasesNothing", commit_then_discard_erases_nothing},
    {"DiscardTenLiftsTheBarriersOfNewSets", discard_ten_lifts_the_barriers_of_new_sets},
};

// Found by GoogleTest through argument-dependent lookup. Without it, a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

// A fatal failure in SetUp skips the test body, so no case runs without a model.
struct Erase : ::testing::TestWithParam<EraseCase> {
  void SetUp() override { ASSERT_NE(open_empty_model(), 0); }
};

TEST_P(Erase, Case) { GetParam().run(); }

// GoogleTest accepts just letters, digits and underscores in these names and needs them unique,
// giving for example Cases/Erase.Case/ADetailLeavesAZeroSlot.
INSTANTIATE_TEST_SUITE_P(Cases, Erase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EraseCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A chain of sets each holding the next: erasing the innermost element
// empties them all, in constant stack depth however deep the nesting.
TEST(EraseDepth, DeeplyNestedSetsGoWithTheirInnermostElement) {
  ASSERT_NE(open_empty_model(), 0);
  const ELMPTR e = line();
  std::vector<ELMPTR> chain = {set_of({e})};
  // Each new set holds the one before it, which makes 20000 sets with the first.
  for (int k = 1; k < 20000; ++k) chain.push_back(set_of({chain.back()}));
  ASSERT_EQ(erase(e), 0);
  // Fatal on purpose: the first surviving set ends the test instead of printing up to 20000
  // failures.
  for (const ELMPTR& s : chain) ASSERT_FALSE(alive(s)) << s.hp;
}

}  // namespace
