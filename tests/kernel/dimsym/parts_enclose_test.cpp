// Where an element lies among the parts: its own holder, and the nearest
// linked holder around it at any depth.
#include "parts_fixture.h"

// Each case climbs from the element's owner outward until a linked holder is met. A line in deeper
// passes deeper and inner, both plain, and stops at linked, giving status 1.
TEST(PartsEnclosing, NearestLinkedHolder) {
  open_empty_model();
  const Part plain = make_part(model_view(), 10);
  // The expected results treat kinds 12 and 23 as linked, 10 and 20 as plain, so the tens digit
  // alone does not decide.
  const Part linked = make_part(model_view(), 23);
  const Part inner = make_part(linked.h, 10);   // plain inside linked
  const Part deeper = make_part(inner.h, 20);   // two plain levels below it
  const Part link_in_link = make_part(linked.h, 12);
  struct Case {
    const char* what;
    ELMPTR element;
    int32_t status;
    // Header of the expected holder; 0 means none, and the model number must then be 0 too.
    int32_t holder;
  } cases[] = {
      {"line in the view", line_in(model_view()), 0, 0},
      {"line in a plain part", line_in(plain.h), 0, 0},
      {"line in a linked part", line_in(linked.h), 1, linked.h.hp},
      {"line in a plain part inside a linked one", line_in(inner.h), 1, linked.h.hp},
      {"two plain levels below", line_in(deeper.h), 1, linked.h.hp},
      {"the nearer of two linked parts", line_in(link_in_link.h), 1, link_in_link.h.hp},
      {"the linked part's own element", linked.p, 0, 0},
      {"a part element inside the linked part", inner.p, 1, linked.h.hp},
      {"a bad pointer", ELMPTR{MD.cmno, 99999}, 0, 0},
  };
  for (const Case& c : cases) {
    // Nonzero start values show that a call finding nothing clears both fields.
    ELMPTR h{7, 7};
    EXPECT_EQ(C_parts_gtplnkph(c.element, &h), c.status) << c.what;
    EXPECT_EQ(h.hp, c.holder) << c.what;
    EXPECT_EQ(h.mno, c.holder ? MD.cmno : 0) << c.what;
  }
}

TEST(PartsEnclosing, AHolderPlacingItselfEndsTheClimb) {
  open_empty_model();
  const Part a = make_part(model_view(), 10);
  const Part b = make_part(a.h, 10);
  const ELMPTR e = line_in(b.h);
  // Neither holder is linked, so only detecting the loop can end the climb from b to a and back.
  vgk_h4_put(a.p.hp + HW_VIEW, b.h.hp);  // a now lies in b, b in a
  ELMPTR h{};
  EXPECT_EQ(C_parts_gtplnkph(e, &h), 0);
  EXPECT_EQ(h.hp, 0);
}

TEST(PartsEnclosing, OwnHolder) {
  open_empty_model();
  const Part a = make_part(model_view(), 11);
  const ELMPTR in_part = line_in(a.h), in_view = line_in(model_view());
  ELMPTR p{}, h{};
  EXPECT_EQ(C_parts_ckinprt2(in_part, &p, &h), 0);
  EXPECT_EQ(h.hp, a.h.hp);
  EXPECT_EQ(p.hp, a.p.hp);
  // Drops the part found by the first call, which would otherwise fail the zero check below if p
  // were left unwritten.
  p = ELMPTR{0, 0};
  EXPECT_EQ(C_parts_ckinprt2(in_view, &p, &h), 25);
  EXPECT_EQ(h.hp, model_view().hp) << "the owner, though it is no holder";
  EXPECT_EQ(p.hp, 0);
  EXPECT_EQ(C_parts_ckinprt2(a.p, &p, &h), 25) << "a part element lies in its container";
  // The header is valid here and only the model number is wrong; the next call reverses that.
  // Status 1 marks a bad pointer, 25 an owner that is no holder.
  EXPECT_EQ(C_parts_ckinprt2(ELMPTR{MD.cmno + 5, in_part.hp}, &p, &h), 1) << "no such model";
  EXPECT_EQ(C_parts_ckinprt2(ELMPTR{MD.cmno, 99999}, &p, &h), 1) << "no such element";
}
