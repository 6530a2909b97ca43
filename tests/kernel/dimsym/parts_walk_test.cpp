// The part walker on a real model: siblings with and without wrapping,
// enclosing and top parts, and the shown-part mode passing over parts.
#include "parts_fixture.h"

namespace {
struct Walk {
  int32_t status;
  ELMPTR part, holder;
};
Walk walk(int32_t iopt, int32_t iopt2, ELMPTR from) {
  Walk w{0, {0, 0}, {0, 0}};
  w.status = C_parts_gtnxpart(iopt, iopt2, from, &w.part, &w.holder);
  return w;
}
}  // namespace

TEST(PartWalker, SiblingsOfAView) {
  open_empty_model();
  EXPECT_EQ(walk(3, 1, model_view()).status, 10);  // no parts
  const Part a = make_part(model_view());
  Walk w = walk(4, 1, a.h);
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.part.hp, a.p.hp);  // the only part, itself
  const Part b = make_part(model_view()), c = make_part(model_view());
  EXPECT_EQ(walk(6, 1, c.h).status, 10);
  w = walk(4, 1, c.h);
  EXPECT_EQ(w.part.hp, a.p.hp);
  EXPECT_EQ(w.holder.hp, a.h.hp);
  EXPECT_EQ(walk(6, 1, a.h).part.hp, b.p.hp);
  EXPECT_EQ(walk(7, 1, b.h).part.hp, a.p.hp);
  EXPECT_EQ(walk(5, 1, a.h).part.hp, c.p.hp);
  EXPECT_EQ(walk(3, 1, model_view()).part.hp, a.p.hp);
  EXPECT_EQ(walk(8, 1, a.h).status, 10);
  EXPECT_EQ(walk(3, 3, model_view()).status, 10);
  EXPECT_EQ(walk(4, 1, model_view()).status, 22);
}

TEST(PartWalker, EnclosingAndTopParts) {
  open_empty_model();
  const Part p1 = make_part(model_view());
  const Part p2 = make_part(p1.h);
  const Part p3 = make_part(p2.h);
  EXPECT_EQ(walk(1, 1, p1.h).status, 10);  // its container is the view
  Walk w = walk(1, 1, p3.h);
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.part.hp, p1.p.hp);
  EXPECT_EQ(w.holder.hp, p1.h.hp);
  w = walk(2, 1, p3.h);
  EXPECT_EQ(w.part.hp, p2.p.hp);
  EXPECT_EQ(walk(3, 1, p1.h).part.hp, p2.p.hp);
}

TEST(PartWalker, ShownPartModePassesOver) {
  open_empty_model();
  const Part hidden = make_part(model_view()), shown = make_part(model_view());
  C_mgrpl_setshob(0, hidden.p);
  Walk w = walk(3, 2, model_view());
  EXPECT_EQ(w.status, 28);
  EXPECT_EQ(w.part.hp, shown.p.hp);
  // A marked plain part as the only candidate: 28 at the chain's last element.
  C_mgrpl_chghlw(shown.p, 1);
  const ELMPTR after = [] {
    ELMPTR e{};
    inside(model_view(), [&] { e = store(ELM_AXIS, doubles({0, 0, 1, 0, 1})); });
    return e;
  }();
  w = walk(3, 2, model_view());
  EXPECT_EQ(w.status, 28);
  EXPECT_EQ(w.part.hp, after.hp);
  const Part second = make_part(model_view(), 11);
  EXPECT_EQ(walk(4, 2, second.h).status, 1);  // kind 11 in shown-part mode
}
