// Line styles and widths of elements: adjusted styles and their record,
// end conditions of style 7, explicit widths in the width table with their
// use counts (also through an element copy), the table handed out, the
// inheritance switches and the cached styles.
#include "../elements/store_fixture.h"
#include "drfprm.h"
#include "elmstore.h"
#include "entity_svc.h"
#include "merpl.h"
#include "meqry.h"
#include "mltmi.h"
#include "vgparams.h"

namespace {

ELMPTR line() { return store(2, doubles({0.0, 1.0, 0.0, 0.0, 1.0})); }

int32_t use_count(int32_t idx) {
  _vgwtbl t[239];
  int32_t num = 0;
  EXPECT_EQ(C_styl2_getwtbl(239, &num, t), 0);
  return idx >= 1 && idx <= num ? t[idx - 1].count : -1;
}

struct Width {
  int32_t lw, idx, endc;
  double width;
};
Width width_of(ELMPTR e) {
  Width w{};
  EXPECT_EQ(C_mgqry_getwdth(e, &w.lw, &w.idx, &w.endc, &w.width), 0);
  return w;
}

}  // namespace

TEST(StylesWidths, AdjustedStylesKeepTheirRecordAndStyleSevenItsEnds) {
  open_empty_model();
  ELMPTR e = line();
  C_mgrpl_chghls(e, 210);
  int32_t ls = 0;
  double adjust = 9.0;
  EXPECT_EQ(C_styl2_getstyl(e, &ls, &adjust), 0);
  EXPECT_EQ(ls, 110);  // no record 5001: the plain style
  EXPECT_EQ(adjust, 0.0);
  // Such a style changes like the plain style it reads as: there is no record
  // to delete, and the header takes the new style.
  ASSERT_EQ(C_styl2_chgstyl(e, 3, 0.0), 0);
  EXPECT_EQ(C_mgqry_gethls(e), 3);
  C_mgrpl_chghls(e, 210);

  ASSERT_EQ(C_styl2_chgstyl(e, 205, 1.5), 0);
  EXPECT_EQ(C_styl2_getstyl(e, &ls, &adjust), 0);
  EXPECT_EQ(ls, 205);
  EXPECT_EQ(adjust, 1.5);
  ASSERT_EQ(C_styl2_chgstyl(e, 3, 0.0), 0);
  int32_t n = 0, words[2] = {};
  EXPECT_EQ(C_mgqry_retadta(e, 2, 1, 5001, &n, words), 1);  // the record went with the style

  ASSERT_EQ(C_styl2_chgstyl(e, 7, 0.0), 0);
  EXPECT_EQ(C_mgqry_gethend1(e), 5);
  EXPECT_EQ(C_mgqry_gethend2(e), 5);
  ASSERT_EQ(C_styl2_chgstyl(e, 3, 0.0), 0);
  EXPECT_EQ(C_mgqry_gethend1(e), 0);
  EXPECT_EQ(C_mgqry_gethend2(e), 0);
}

TEST(StylesWidths, ExplicitWidthsCountTheirUsers) {
  open_empty_model();
  ELMPTR e = line();
  ASSERT_EQ(C_styl2_chgwdth(e, 100, 0.5, 1), 0);
  const Width first = width_of(e);
  EXPECT_EQ(first.lw, 100);
  EXPECT_EQ(first.width, 0.5);
  EXPECT_EQ(first.endc, 1);
  EXPECT_EQ(use_count(first.idx), 1);

  ASSERT_EQ(C_styl2_chgwdth(e, 100, 0.5004, 1), 0);  // within the match: nothing changes
  EXPECT_EQ(width_of(e).idx, first.idx);
  EXPECT_EQ(use_count(first.idx), 1);
  ASSERT_EQ(C_styl2_chgwdth(e, 100, 0.5004, 2), 0);  // only the end condition
  EXPECT_EQ(width_of(e).endc, 2);
  EXPECT_EQ(use_count(first.idx), 1);

  ASSERT_EQ(C_styl2_chgwdth(e, 100, 0.501, 2), 0);  // another entry
  const Width second = width_of(e);
  EXPECT_NE(second.idx, first.idx);
  EXPECT_EQ(use_count(first.idx), 0);
  EXPECT_EQ(use_count(second.idx), 1);

  // A copy of the element uses the same entry once more.
  ELMPTR copy{};
  int32_t name = 0, err = -1;
  C_mgcrt_cpyelt(e, &name, &copy, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(width_of(copy).idx, second.idx);
  EXPECT_EQ(use_count(second.idx), 2);

  ASSERT_EQ(C_styl2_chgwdth(e, 2, 0.0, 0), 0);  // a plain code removes the record
  EXPECT_EQ(width_of(e).lw, 2);
  int32_t n = 0, word = 0;
  EXPECT_EQ(C_mgqry_retadta(e, 1, 1, 5002, &n, &word), 1);
  EXPECT_EQ(use_count(second.idx), 1);
}

TEST(StylesWidths, TheWidthTableIsHandedOutUpToTheCallersRoom) {
  open_empty_model();
  for (double w : {0.1, 0.2, 0.3, 0.4, 0.5}) ASSERT_EQ(C_styl2_chgwdth(line(), 100, w, 0), 0);
  _vgwtbl t[3] = {};
  int32_t num = 0;
  EXPECT_EQ(C_styl2_getwtbl(3, &num, t), 2);
  EXPECT_GE(num, 5);  // the table may hold free entries beyond the five used
  EXPECT_EQ(t[2].width, 0.3);
  EXPECT_EQ(t[2].count, 1);
}

TEST(StylesWidths, SwitchesAndCachedStyles) {
  EXPECT_EQ(C_styl2_stinhert(5, 1), 300);
  EXPECT_EQ(C_styl2_stinhert(0, 2), 300);
  const int32_t saved = LNCOM.centerln;
  LNCOM.centerln = 9;
  EXPECT_EQ(C_styl2_chgctrln(), 0);
  EXPECT_EQ(C_styl2_chkctrln(), 0);
  LNCOM.centerln = 4;
  EXPECT_EQ(C_styl2_chkctrln(), 0);  // cached until re-read
  EXPECT_EQ(C_styl2_chgctrln(), 4);
  LNCOM.centerln = saved;
  (void)C_styl2_chgctrln();
}
