// Part creation: the slot a new holder takes in the parts list, the list's
// growth, refused containers and the reference-part switch.
#include "parts_fixture.h"

namespace {
void put_slot(int32_t k, int32_t value) {
  ELMPTR l{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_PARTS_LIST, &l), 0);
  ASSERT_EQ(C_mgrpl_replce_l(l, 1, k, &value), 0);
}
}  // namespace

TEST(PartCreate, HoldersTakeTheFirstFreeSlotOrGrowTheList) {
  open_empty_model();
  std::vector<Part> p;
  for (int k = 0; k < 5; ++k) p.push_back(make_part(model_view()));
  EXPECT_EQ(parts_slots(), (std::vector<int32_t>{p[0].h.hp, p[1].h.hp, p[2].h.hp, p[3].h.hp, p[4].h.hp}));
  const Part sixth = make_part(model_view());  // a full list of 5 grows to 6
  EXPECT_EQ(parts_slots().size(), 6u);
  EXPECT_EQ(parts_slots()[5], sixth.h.hp);
  // A free slot among used ones (as a drawing may bring it), then the model
  // edited: the next holder takes that slot and the list does not grow.
  put_slot(2, 0);
  line_in(model_view());
  ELMPTR h{};
  ASSERT_EQ(C_parts_createph(0, 10, kIdentityAxis, &h), 0);
  EXPECT_EQ(parts_slots().size(), 6u);
  EXPECT_EQ(parts_slots()[1], h.hp);
  ASSERT_EQ(C_parts_createph(0, 10, kIdentityAxis, &h), 0);
  EXPECT_EQ(parts_slots().size(), 7u);
  EXPECT_EQ(parts_slots()[6], h.hp);
  // Erasing compacts the list; the next holder goes to its end.
  int32_t err = 0;
  C_mgers_erasee(p[0].p, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(parts_slots().size(), 6u);
  ASSERT_EQ(C_parts_createph(0, 10, kIdentityAxis, &h), 0);
  EXPECT_EQ(parts_slots().size(), 7u);
  EXPECT_EQ(parts_slots()[6], h.hp);
}

TEST(PartCreate, RefusedContainersStoreNothing) {
  const int32_t first = open_empty_model();
  const ELMPTR line = line_in(model_view());
  const int32_t m = open_empty_model();
  ELMPTR h{};
  ASSERT_EQ(C_parts_createph(1, 10, kIdentityAxis, &h), 0);
  const int32_t munint = MODEL.munint, refs = payload(h, PH_REFCOUNT);
  ELMPTR p{1, 1};
  EXPECT_EQ(C_parts_createp(10, h, ELMPTR{first, 49}, kIdentityAxis, &p), 1);  // another model
  EXPECT_EQ(p.hp, 0);
  C_mltmi_micrnt(m);
  const ELMPTR own_line = line_in(model_view());
  const int32_t after_line = MODEL.munint;
  EXPECT_EQ(C_parts_createp(10, h, own_line, kIdentityAxis, &p), 1);  // a line
  EXPECT_EQ(MODEL.munint, after_line);
  EXPECT_GT(after_line, munint);
  EXPECT_EQ(payload(h, PH_REFCOUNT), refs);
  EXPECT_EQ(payload(h, PH_PART), 0);
  (void)line;
}

TEST(PartCreate, ReferenceHolderRestoresTheSwitch) {
  open_empty_model();
  for (int32_t before : {0, 7}) {
    C_parts_stctrfpa(before);
    ELMPTR h{};
    ASSERT_EQ(C_parts_createph(1, 30, kIdentityAxis, &h), 0);
    EXPECT_EQ(C_parts_gtctrfpa(), before);
    EXPECT_NE(payload(h, PH_OWNAXIS), 0);
    EXPECT_EQ(payload(h, PH_CURAXIS), payload(h, PH_OWNAXIS));
  }
  C_parts_stctrfpa(0);
}
