// Part-model mode: the recolouring of holders around the active part, and
// leaving the mode.
#include "entity_svc.h"
#include "parts_fixture.h"

namespace {
int32_t colour(ELMPTR e) { return C_mgqry_gethcolr(e); }

// Marks the view's cell: part-model mode with `part` the active part.
void mark_view(ELMPTR part) {
  avw_def_adminf cell{};
  int32_t pos = 0;
  ASSERT_EQ(C_cel_gtavinf(1, 49, &cell, &pos), 0);
  cell.status_flag |= 1;
  cell.parts_ptr = part.hp;
  ASSERT_EQ(C_cel_adavinf(1, 49, &cell, &pos), 0);
}
int32_t view_bit() {
  avw_def_adminf cell{};
  int32_t pos = 0;
  EXPECT_EQ(C_cel_gtavinf(1, 49, &cell, &pos), 0);
  return cell.status_flag & 1;
}
}  // namespace

// View: A(B(C), E), D. The active part is B.
struct PartModel : ::testing::Test {
  Part a, b, c, e, d;
  void SetUp() override {
    const int32_t m = open_empty_model();
    ASSERT_NE(m, 0);
    ASSERT_EQ(C_cel_mkcel(m), 0);
    a = make_part(model_view());
    b = make_part(a.h);
    c = make_part(b.h);
    e = make_part(a.h);
    d = make_part(model_view());
    C_mgrpl_chghcolr(a.p, 5);
    C_mgrpl_chghcolr(d.p, 7);
    for (const Part* p : {&a, &b, &c, &e, &d}) C_mgrpl_chghcolr(p->h, 3);
  }
};

TEST_F(PartModel, NoCurrentPartChangesNoColour) {
  EXPECT_EQ(C_parts_setphcol(), 0);
  for (const Part* p : {&a, &b, &c, &e, &d}) EXPECT_EQ(colour(p->h), 3);
}

TEST_F(PartModel, ActivePartStandsOut) {
  MODEL.mcurp = b.h.hp;
  EXPECT_EQ(C_parts_setphcol(), 0);
  EXPECT_EQ(colour(b.h), 5);    // the colour of its top part A
  EXPECT_EQ(colour(c.h), 128);  // inside the active part
  EXPECT_EQ(colour(a.h), 129);
  EXPECT_EQ(colour(e.h), 129);  // after the active part's subtree
  EXPECT_EQ(colour(d.h), 129);
  EXPECT_EQ(MODEL.mcurp, b.h.hp);
  EXPECT_EQ(C_parts_gtmodelm(), 0);
  for (int32_t k = 0; k < 20; ++k)
    if (chain_list* h = C_parts_gethead(k)) { EXPECT_EQ(h->data.header_ptr, 0) << k; }  // lists cleared

  // A top part of colour 0 leaves the base colour unset: it is taken from
  // the next level down.
  C_parts_stmodelm(1);
  C_mgrpl_chghcolr(a.p, 0);
  C_mgrpl_chghcolr(b.p, 9);
  C_parts_stmodelm(0);
  EXPECT_EQ(C_parts_setphcol(), 0);
  EXPECT_EQ(colour(b.h), 9);
}

TEST_F(PartModel, NewPartsInsideTheActivePartGet128) {
  MODEL.mcurp = b.h.hp;
  const Part inner = make_part(b.h), outer = make_part(model_view());
  EXPECT_EQ(colour(inner.h), 128);
  EXPECT_EQ(colour(outer.h), 129);
}

TEST_F(PartModel, LeavingTheMode) {
  struct Case {
    int32_t iopt;
    int32_t parts_mode, cell_bit, mcurp_cleared;
  };
  const Case cases[] = {{1, 0, 0, 1}, {2, 1, 1, 1}, {3, 1, 0, 1}, {0, 1, 1, 0}, {4, 1, 1, 0}};
  const int32_t m = MD.cmno;
  for (const Case& k : cases) {
    mark_view(b.p);
    MODEL.mcurp = b.h.hp;
    MODEL.stoelm_ph = b.h.hp;
    C_parts_stpartsm(1);
    EXPECT_EQ(C_parts_rmpartmd(k.iopt, m), 0) << k.iopt;
    EXPECT_EQ(C_parts_gtpartsm(), k.parts_mode) << k.iopt;
    EXPECT_EQ(view_bit(), k.cell_bit) << k.iopt;
    EXPECT_EQ(MODEL.mcurp, k.mcurp_cleared ? 0 : b.h.hp) << k.iopt;
    EXPECT_EQ(MODEL.stoelm_ph, k.mcurp_cleared ? 0 : b.h.hp) << k.iopt;
  }
  C_parts_stpartsm(0);
  EXPECT_EQ(C_parts_rmpartmd(1, 1000), 1);  // no such model
}
