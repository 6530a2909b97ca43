// The layer that governs a part: asked with the outermost-part rule, a
// nested part (or its holder) takes the layer of the part that places the
// outermost holder.
#include "layer.h"
#include "parts_fixture.h"

TEST(PartsLayer, NestedPartsAreGovernedByTheOutermostPart) {
  open_empty_model();
  int32_t shown = 0, hidden = 0;
  ASSERT_EQ(C_layer_crtlayer(&shown), 0);
  ASSERT_EQ(C_layer_crtlayer(&hidden), 0);
  ASSERT_EQ(C_layer_setlysho(hidden, 0), 0);
  const Part outer = make_part(model_view());
  const Part inner = make_part(outer.h);
  ASSERT_NE(inner.p.hp, 0);
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);  // parts may be changed
  ASSERT_EQ(KZ_layer_chghlyno(outer.p, shown), 0);
  ASSERT_EQ(KZ_layer_chghlyno(inner.p, hidden), 0);
  C_parts_stmodelm(modelm);
  ASSERT_EQ(C_layer_gethlyno(inner.p), hidden);

  int32_t sho = -1, prot = -1;
  EXPECT_EQ(C_layer_lychkelm_getinf(0, inner.p, &sho, &prot), 0);
  EXPECT_EQ(sho, 0);  // its own layer
  EXPECT_EQ(C_layer_lychkelm_getinf(1, inner.p, &sho, &prot), 0);
  EXPECT_EQ(sho, 1);  // the outermost part's
  EXPECT_EQ(C_layer_lychkelm_getinf(1, inner.h, &sho, &prot), 0);
  EXPECT_EQ(sho, 1);
  const ELMPTR inside = line_in(inner.h);
  EXPECT_EQ(C_layer_lychkelm_getinf(1, inside, &sho, &prot), 1);  // an element on no layer
}
