// Layers: the layer table grows entry by entry, refuses what lies outside
// it, and, when layers are in use, gives new elements the current layer and
// hides or protects elements by their layer's switches.
#include "../elements/store_fixture.h"
#include "entity_svc.h"
#include "layer.h"
#include "meqry.h"
#include "mltmi.h"

namespace {

ELMPTR line() { return store(2, doubles({0.0, 1.0, 0.0, 0.0, 1.0})); }

int32_t payload_words(ELMPTR tbl) {
  C_mltmi_micrnt(tbl.mno);
  return vgk_d4(vgk_h4(tbl.hp + HW_DATA1)) - 2;
}

class Layers : public ::testing::Test {
 protected:
  void TearDown() override {
    C_layer_fkuse_set(0);
    C_layer_lychkelm_mode(0);
    C_layer_setelm_mode(1);
  }
};

TEST_F(Layers, TheTableGrowsByOneEntryPerLayer) {
  open_empty_model();
  EXPECT_EQ(C_layer_getlynum(), 0);
  int32_t k = 0;
  ASSERT_EQ(C_layer_crtlayer(&k), 0);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(C_layer_getlynum(), 1);
  EXPECT_EQ(C_layer_getcrlyno(), 0);
  ELMPTR tbl{};
  int32_t ofst = 0;
  ASSERT_EQ(C_layer_getlytbl(1, &tbl, &ofst), 0);
  EXPECT_EQ(ofst, 2);
  const int32_t before = payload_words(tbl);
  ASSERT_EQ(C_layer_crtlayer(&k), 0);
  EXPECT_EQ(k, 2);
  ASSERT_EQ(C_layer_getlytbl(2, &tbl, &ofst), 0);
  EXPECT_EQ(payload_words(tbl), before + 102);

  // A new layer's values.
  int32_t v = -9;
  EXPECT_EQ(C_layer_getlyclpr(2, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(C_layer_getlystl(2, &v), 0);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(C_layer_getlysho(2, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(C_layer_getlyplot(2, &v), 0);
  EXPECT_EQ(v, 1);
}

TEST_F(Layers, QueriesAndUpdatesStayInsideTheTable) {
  open_empty_model();
  int32_t v = 7;
  EXPECT_EQ(C_layer_getlyclr(1, &v), 1);  // no table
  EXPECT_EQ(v, 0);
  int32_t k = 0;
  ASSERT_EQ(C_layer_crtlayer(&k), 0);
  for (int32_t bad : {0, 2}) {
    v = 7;
    EXPECT_EQ(C_layer_getlyclr(bad, &v), 1) << bad;
    EXPECT_EQ(v, 0);
  }
  EXPECT_EQ(C_layer_setlyclr(1, 5), 0);
  EXPECT_EQ(C_layer_setlyclr(1, 121), 2);
  EXPECT_EQ(C_layer_getlyclr(1, &v), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(C_layer_getlyclpr(1, &v), 0);
  EXPECT_EQ(v, 1);  // the other half of the word kept

  // A count claiming more layers than the table holds names no more entries.
  ASSERT_EQ(C_layer_setlynum(50), 0);
  EXPECT_EQ(C_layer_getlyclr(2, &v), 1);
  EXPECT_EQ(C_layer_setlyclr(2, 3), 1);
  ASSERT_EQ(C_layer_setlynum(1), 0);

  // A plain width code leaves the explicit width alone.
  ASSERT_EQ(C_layer_setlylw(1, 5, 0.7, 3), 0);
  int32_t lw = 0, endc = 42;
  double width = 4.5;
  EXPECT_EQ(C_layer_getlylw(1, &lw, &width, &endc), 0);
  EXPECT_EQ(lw, 5);
  EXPECT_EQ(width, 4.5);
  EXPECT_EQ(endc, 42);
  ASSERT_EQ(C_layer_setlylw(1, 100, 0.7, 3), 0);
  EXPECT_EQ(C_layer_getlylw(1, &lw, &width, &endc), 0);
  EXPECT_EQ(width, 0.7);
  EXPECT_EQ(endc, 3);

  char name[256] = {};
  ASSERT_EQ(C_layer_setlyname(1, "WALLS"), 0);
  ASSERT_EQ(C_layer_getlyname(1, name), 0);
  EXPECT_STREQ(name, "WALLS");
}

TEST_F(Layers, InUseLayersAssignAndHideOrProtect) {
  open_empty_model();
  int32_t one = 0, two = 0;
  ASSERT_EQ(C_layer_crtlayer(&one), 0);
  ASSERT_EQ(C_layer_crtlayer(&two), 0);
  ASSERT_EQ(C_layer_setcrlyno(one), 0);

  // Not in use: new elements keep layer 0 and every element passes.
  ELMPTR plain = line();
  EXPECT_EQ(C_layer_gethlyno(plain), 0);

  C_layer_fkuse_set(1);
  ELMPTR a = line();
  EXPECT_EQ(C_layer_gethlyno(a), one);
  C_layer_setelm_mode(0);
  EXPECT_EQ(C_layer_gethlyno(line()), 0);
  C_layer_setelm_mode(1);

  EXPECT_EQ(C_layer_setlysho(one, 0), 1);  // not on the current layer
  C_layer_chghlyno(a, two);
  EXPECT_EQ(C_layer_gethlyno(a), two);
  ASSERT_EQ(C_layer_setlysho(two, 0), 0);
  EXPECT_EQ(C_layer_lychkelm(0, a), 0);
  EXPECT_EQ(C_layer_lychkelm(1, a), 0);
  EXPECT_EQ(C_layer_lychkelm(2, a), 1);
  ASSERT_EQ(C_layer_setlysho(two, 1), 0);
  ASSERT_EQ(C_layer_setlyprot(two, 1), 0);
  EXPECT_EQ(C_layer_lychkelm(1, a), 1);
  EXPECT_EQ(C_layer_lychkelm(2, a), 0);
  EXPECT_EQ(C_layer_selqry(a), 1);
  C_layer_lychkelm_mode(-1);
  EXPECT_EQ(C_layer_lychkelm(2, a), 1);
  C_layer_lychkelm_mode(0);

  C_layer_fkuse_set(0);
  EXPECT_EQ(C_layer_lychkelm(2, a), 1);

  // Colour from the layer when its priority says so.
  ASSERT_EQ(C_layer_setlyclr(two, 9), 0);
  EXPECT_EQ(C_layer_setelm_lycolor(two, a), 1);
  EXPECT_EQ(C_mgqry_gethcolr(a), 9);
  ASSERT_EQ(C_layer_setlyclpr(two, 0), 0);
  EXPECT_EQ(C_layer_setelm_lycolor(two, a), 0);

  // Removing the table clears every element's layer. Deliberate: every
  // header is visited directly (no traversal to save and restore), which
  // also reaches elements outside any view or detail.
  EXPECT_EQ(C_layer_erslyelm(), 0);
  EXPECT_EQ(C_layer_gethlyno(a), 0);
  EXPECT_EQ(C_layer_getlynum(), 0);
  EXPECT_EQ(C_layer_erslyelm(), 1);
}

TEST_F(Layers, TheSelectionMaskStackIsBounded) {
  EXPECT_EQ(C_layer_selcnt(0), 0);
  EXPECT_EQ(C_layer_selmode(), 1);
  EXPECT_EQ(C_layer_selcnt(2), -1);
  for (int32_t i = 1; i <= 199; ++i) ASSERT_EQ(C_layer_selcnt(1), i);
  EXPECT_EQ(C_layer_selcnt(1), -1);
  C_layer_selmask(0);
  EXPECT_EQ(C_layer_selmode(), 0);
  EXPECT_EQ(C_layer_selcnt(0), 0);
}

}  // namespace
