// The part rules of the access interface: which elements inside parts may
// be changed, the active part and its parents in parts mode, the
// hidden-line data after a change, the parent's detail and the settings
// re-initialised when the interface switches models.
#include "../dimsym/parts_fixture.h"
#include "raster.h"
#include "placeholders.h"
#include "drfprm.h"
#include "symbols.h"
#include <vector>

namespace {

// Just the report numbers are kept here; the values that go with them are not looked at in these
// tests.
std::vector<int32_t> g_reports;
void watch(const char* label, const char*, int32_t value) {
  if (std::strcmp(label, "IUE_error") == 0) g_reports.push_back(value);
}

// Starts each test with an empty model 1, the interface switched on and no reports.
class PartRules : public ::testing::Test {
 protected:
  void SetUp() override {
    IUE.init_flag = 1;
    IUE_trace_seam = watch;
    g_reports.clear();
    ASSERT_EQ(open_empty_model(), 1);
  }
  void TearDown() override {
    IUE_trace_seam = nullptr;
    IUE.init_flag = 0;
  }
  // Part-model mode with `a` the active part of the model's view; new
  // elements go to `target`.
  static void activate(const Part& a, ELMPTR target) {
    // MODEL describes the current model, so model 1 is made current before its fields are set.
    C_mltmi_micrnt(1);
    MODEL.mcurp = a.h.hp;
    MODEL.stoelm_ph = target.hp;
    avw_def_adminf cell{};
    int32_t pos = 0;
    // The view's record is read, changed and written back at the position found here, so its other
    // fields keep their values. Parts mode needs both halves: the fields in MODEL and the flag and
    // part pointer in this record.
    ASSERT_EQ(C_cel_gtavinf(1, model_view().hp, &cell, &pos), 0);
    cell.status_flag |= 1;
    cell.parts_ptr = a.p.hp;
    ASSERT_EQ(C_cel_adavinf(1, model_view().hp, &cell, &pos), 0);
  }
};

TEST_F(PartRules, ElementsInsidePartsByHolderClass) {
  const Part plain = make_part(model_view(), 10), param = make_part(model_view(), 20);
  const Part second = make_part(model_view(), 11), second_param = make_part(model_view(), 21);
  const Part linked = make_part(model_view(), 12), linked2 = make_part(model_view(), 23);
  // A part of class 10 could be changed on its own; placed inside the linked one it tests that the
  // parts around it count too.
  const Part in_linked = make_part(linked.h, 10);
  const Part shared_a = make_part(model_view(), 10), shared_b = make_part(model_view(), 10);
  // Two parts of class 10 are joined as shared. The class number stays the same, so just the
  // sharing can make the table below expect a refusal.
  ASSERT_EQ(C_parts_adshared(shared_a.p, shared_b.p, 0), 0);
  ELMPTR ref_detail{};
  ASSERT_EQ(C_parts_createrd(&ref_detail), 0);
  const Part reference = make_part(model_view(), 30);
  // An expected 0 means that the element may be changed, 1 that it may not. The text names the
  // failing row, since all rows go through the same check.
  struct Case {
    const char* what;
    ELMPTR element;
    int32_t expect;
  } cases[] = {
      {"in the view", line_in(model_view()), 0},
      {"a part element in the view", plain.p, 0},
      {"plain part", line_in(plain.h), 0},
      {"plain part with parametric data", line_in(param.h), 0},
      {"part of the second class", line_in(second.h), 1},
      {"second class with parametric data", line_in(second_param.h), 1},
      {"reference part", line_in(reference.h), 1},
      {"linked part, not in parts mode", line_in(linked.h), 1},
      {"linked part with link data 2", line_in(linked2.h), 1},
      {"plain part inside a linked one", line_in(in_linked.h), 1},
      {"shared plain part", line_in(shared_a.h), 1},
      {"a bad pointer", ELMPTR{1, 99999}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IUE_check_mod_elm(c.element), c.expect) << c.what;
}

TEST_F(PartRules, LinkedPartsOnlyWhileActive) {
  const Part linked = make_part(model_view(), 12), other = make_part(model_view(), 13);
  const Part in_linked = make_part(linked.h, 10), in_other = make_part(other.h, 10);
  const ELMPTR a = line_in(linked.h), b = line_in(other.h), c = line_in(in_linked.h), d = line_in(in_other.h);
  // Checked before activate runs, so the 0 for the same pair below comes from parts mode and not
  // from the part itself.
  EXPECT_EQ(Check_active(linked.h, linked.p), 1) << "not in parts mode";
  activate(linked, linked.h);
  EXPECT_EQ(Check_active(linked.h, linked.p), 0);
  EXPECT_EQ(Check_active(other.h, other.p), 1);
  EXPECT_EQ(IUE_check_mod_elm(a), 0);
  EXPECT_EQ(IUE_check_mod_elm(b), 1);
  EXPECT_EQ(IUE_check_mod_elm(c), 0) << "the linked part around it is active";
  EXPECT_EQ(IUE_check_mod_elm(d), 1);
  // New elements go into a nested part: the active part still counts, and
  // so does the holder that receives new elements.
  activate(linked, in_other.h);
  EXPECT_EQ(Check_active(linked.h, linked.p), 0);
  // This part is not the active one; it passes because new elements now go into it.
  EXPECT_EQ(Check_active(in_other.h, in_other.p), 0);
  EXPECT_EQ(Check_active(other.h, other.p), 1);
  // The first argument belongs to the active part and the second to another, so matching one of
  // the two is not enough.
  EXPECT_EQ(Check_active(linked.h, other.p), 1) << "holder and part must both match";
}

TEST_F(PartRules, TheActivePartAndItsParentsAreNotDeleted) {
  // A chain: top contains mid, mid contains act, and act contains inside. Walking up from the
  // active part meets act, mid and top, but neither the part inside nor the sibling.
  const Part top = make_part(model_view(), 10), mid = make_part(top.h, 10), act = make_part(mid.h, 10);
  const Part sibling = make_part(model_view(), 10), inside = make_part(act.h, 10);
  const ELMPTR ln = line_in(model_view());
  activate(act, act.h);
  struct Case {
    ELMPTR part;
    int32_t expect;
  } parents[] = {{act.p, 1}, {mid.p, 1}, {top.p, 1}, {sibling.p, 0}, {inside.p, 0}, {ln, 0}, {act.h, 0}};
  // The last row passes act.h in place of act.p and expects 0, so the check goes by the part
  // pointer.
  for (const Case& c : parents) EXPECT_EQ(IUE_check_active_parent(c.part), c.expect) << c.part.hp;
  C_parts_stmodelm(1);  // the element store would let every element go
  const int32_t p_top[2] = {top.p.hp, 0}, p_sib[2] = {sibling.p.hp, 0};
  EXPECT_EQ(VG_u1del(1, 1, p_top), 4);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports.back(), 726);
  EXPECT_TRUE(alive_as(top.p, ELM_PART));
  // With the same store setting, a part off the active chain is deleted, so the refusal above
  // comes from the chain.
  EXPECT_EQ(VG_u1del(1, 1, p_sib), 0) << "any other part goes";
  EXPECT_FALSE(alive_as(sibling.p, ELM_PART));
  // Puts the setting back so that it does not carry over into later tests.
  C_parts_stmodelm(0);
}

// Choosing a view in part-model mode recolours the holders: the active
// part's own holder takes its top part's colour, the holders inside it 128,
// all others 129.
TEST_F(PartRules, ChoosingAViewInPartModelModeRecoloursTheHolders) {
  const Part top = make_part(model_view(), 10), act = make_part(top.h, 10), child = make_part(act.h, 10);
  const Part sibling = make_part(model_view(), 10);
  // The colour is given to the top part, not to the active one, so a 5 on the active holder can
  // only have been passed down.
  C_mgrpl_chghcolr(top.p, 5);
  activate(act, act.h);
  int32_t num = 0, count = 0;
  // Choosing view 0 is what triggers the recolouring; activate alone sets no colours.
  ASSERT_EQ(VG_u1cds(1, 1, 1, &num, &count, 0), 0);
  struct {
    const char* what;
    ELMPTR holder;
    int32_t colour;
  } cases[] = {{"active", act.h, 5}, {"inside it", child.h, 128}, {"around it", top.h, 129}, {"beside it", sibling.h, 129}};
  for (const auto& c : cases) EXPECT_EQ(C_mgqry_gethcolr(c.holder), c.colour) << c.what;
}

TEST_F(PartRules, AChangeRemovesHiddenLineData) {
  const ELMPTR ln = line_in(model_view());
  const double stretch[3] = {0, 0.25, 0.75};
  ASSERT_EQ(C_parts_sethdinf(ln, 1, stretch), 0);
  // Confirms that there is something to remove; otherwise the check after the colour change would
  // prove nothing.
  ASSERT_EQ(C_parts_gethdnum(ln), 1);
  int32_t icoln = 0, el[2] = {42, ln.hp};
  // A colour change stands for any change of the element made through the interface.
  ASSERT_EQ(VG_excolr(2, 1, 1, &icoln, el, nullptr), 0);
  EXPECT_EQ(C_parts_gethdnum(ln), -3) << "the stretches are gone";
  int32_t status = 0;
  (void)C_mgqry_getstats(ln, &status);
  // The flag is bit 21 of the status word. It must go together with the data, or the element would
  // still be marked as having some.
  EXPECT_EQ((status >> 21) & 1, 0) << "and the hidden-line flag";
}

// Model 1 whose parent is model 2: a detail asked for by number must be
// the one current in the parent.
TEST_F(PartRules, ADetailOfAModelWithParentMustBeTheParentsCurrentDetail) {
  ELMPTR d1{};
  int32_t number = 0, iret = -1;
  C_fkdt1_startd(&d1, &number, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_EQ(number, 1);
  // Cleared so that the check of mcurd below can pass only if VG_u1cds activates the detail
  // itself.
  MODEL.mcurd = 0;
  ASSERT_EQ(open_empty_model(), 2);
  ELMPTR d2{};
  // Model 2, the later parent, gets a detail of its own, which becomes the current one there.
  C_fkdt1_startd(&d2, &number, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_EQ(C_mltmi_miattr(1, 2, 2), 0);
  ASSERT_EQ(C_mltmi_miactv(1), 0);
  int32_t num = -1, count = 0;
  EXPECT_EQ(VG_u1cds(1, 1, 1, &num, &count, 0), 0) << "detail 1 is current in the parent";
  // The number is looked up in model 1: its own detail becomes current, not the parent's.
  EXPECT_EQ(MODEL.mcurd, d1.hp);
  num = 0;
  ASSERT_EQ(VG_u1cds(1, 1, 1, &num, &count, 0), 0) << "views are not checked";
  // MODEL follows the current model, so clearing the parent's current detail takes a switch to
  // model 2 and back. Without the first switch the field of model 1 would be cleared instead.
  ASSERT_EQ(C_mltmi_micrnt(2), 0);
  MODEL.mcurd = 0;
  ASSERT_EQ(C_mltmi_micrnt(1), 0);
  num = -1;
  EXPECT_EQ(VG_u1cds(1, 1, 1, &num, &count, 0), 303);
  EXPECT_TRUE(g_reports.empty()) << "303 is returned as it is, unreported";
  EXPECT_EQ(MODEL.mcurd, 0) << "nothing activated";
}

TEST_F(PartRules, AModelSwitchKeepsTheSymbolVolumeAndSetsTheDimensionType) {
  ASSERT_EQ(open_empty_model(), 2);  // the kernel now works on model 2
  SYDTA.sydriv = 7;
  // 99 lies outside the range 1 to 6 checked below, so that check passes only if the switch sets
  // the type anew.
  DMDTA.dim_type = 99;
  const double in[2] = {1, 2};
  double out[2];
  // Any call that names model 1 would do: it makes the interface leave model 2, and the
  // coordinates themselves are not checked.
  ASSERT_EQ(VG_u1tr2d(1, 1, 0, in, out, 0), 0);
  EXPECT_EQ(IUEMDL.cmno, 1);
  EXPECT_EQ(SYDTA.sydriv, 7);
  EXPECT_GE(DMDTA.dim_type, 1);
  EXPECT_LE(DMDTA.dim_type, 6);
  EXPECT_EQ(MD.amno, 1);
}

}  // namespace
