// Details, the symbol page-and-number table and auxiliary views.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../elements/store_fixture.h"
#include "elmtypes.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "symbols.h"
#include "units.h"

namespace {

// The detail list's payload words, grown to n words.
std::vector<int32_t> detail_list(int32_t n = 0) {
  // The checks here are EXPECT, not ASSERT, because a fatal gtest assertion can only be used in a
  // function returning void.
  ELMPTR list{};
  EXPECT_EQ(C_meqry_getmdlh(ELM_DETAIL_LIST, &list), 0);
  const int32_t have = C_mgqry_getdleng(list);
  int32_t at = 0;
  // The list only ever grows: the missing n - have words go in at offset have, behind the existing
  // ones. With n = 0 it is just read.
  if (n > have) { EXPECT_EQ(C_mgcrt_expdata(2, list, n - have, have, &at), 0); }
  std::vector<int32_t> w(size_t(C_mgqry_getdleng(list)));
  EXPECT_EQ(C_mgqry_retrve_l(list, int32_t(w.size()), 0, w.data()), 0);
  return w;
}
// Overwrites from word 0 and does not lengthen the list, so detail_list(n) must have grown it to
// w.size() words first.
void put_list(const std::vector<int32_t>& w) {
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_DETAIL_LIST, &list), 0);
  ASSERT_EQ(C_mgrpl_replce_l(list, int32_t(w.size()), 0, w.data()), 0);
}

}  // namespace

TEST(Details, NewDetailsTakeTheFirstFreeNumberOrGrowTheList) {
  ASSERT_NE(open_empty_model(), 0);
  // Details 1, 2 and 4 (standing in as pointers 13, 25, 37): number 3, word 0 stays 4.
  std::vector<int32_t> w = detail_list(5);
  w[0] = 4, w[1] = 13, w[2] = 25, w[3] = 0, w[4] = 37;
  put_list(w);
  const int32_t counter = MODEL.mcurdo;
  ELMPTR d{};
  int32_t number = 0, iret = -1;
  C_fkdt1_startd(&d, &number, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(MODEL.mcurdo, counter + 1);
  // Read again because w is a copy taken before the new detail was entered.
  w = detail_list();
  EXPECT_EQ(w[0], 4);
  EXPECT_EQ(w[3], d.hp);
  EXPECT_EQ(MODEL.mcurd, d.hp);
  EXPECT_EQ(C_mgqry_getgt(d), ELM_DETAIL);
  // Each of the first 24 payload words of a fresh detail holds the detail's own pointer.
  for (int32_t k = 0; k < 24; ++k) EXPECT_EQ(payload(d, k), d.hp) << k;
  int32_t name[3] = {-1, -1, -1}, len = 0;
  EXPECT_EQ(C_mgqry_retadta(d, 3, 1, ATTR_5007, &len, name), 0);
  EXPECT_EQ(name[1], 0);
  // Details 1 to 5 in a list of words 0 to 5: the list grows by one word,
  // the new detail is number 6 and word 0 becomes 6.
  w = detail_list(6);
  // Words 1, 2 and 4 still hold 13, 25 and 37 and word 3 the detail just made, so filling word 5
  // leaves no zero to reuse.
  w[0] = 5, w[5] = 49;
  put_list(w);
  C_fkdt1_startd(&d, &number, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(number, 6);
  w = detail_list();
  ASSERT_EQ(w.size(), 7u);
  EXPECT_EQ(w[0], 6);
  EXPECT_EQ(w[6], d.hp);
}

TEST(Details, SymbolPageAndNumberTable) {
  int32_t pair[2] = {4, 7}, got[2] = {};
  // The calls share one table and depend on their order: option 0 sets it up for 3 pairs, 1 stores
  // a pair, 2 reads it back, 3 releases it. Index 2 is the last valid one.
  EXPECT_EQ(C_fkdt1_spgsno(0, 3, nullptr), 0);
  EXPECT_EQ(C_fkdt1_spgsno(1, 2, pair), 0);
  EXPECT_EQ(C_fkdt1_spgsno(2, 2, got), 0);
  EXPECT_EQ(got[0], 4);
  EXPECT_EQ(got[1], 7);
  EXPECT_EQ(C_fkdt1_spgsno(1, 3, pair), 1);  // index = count
  EXPECT_EQ(C_fkdt1_spgsno(2, -1, got), 1);
  EXPECT_EQ(C_fkdt1_spgsno(4, 0, got), 1);
  EXPECT_EQ(C_fkdt1_spgsno(3, 0, nullptr), 0);
  // The same read at index 0 is refused once the table is released.
  EXPECT_EQ(C_fkdt1_spgsno(2, 0, got), 1);
  EXPECT_EQ(SMTRN.smtspg, nullptr);
}

TEST(Details, AuxiliaryViews) {
  ASSERT_NE(open_empty_model(), 0);
  const ELMPTR first{MD.amno, 49};
  ASSERT_EQ(C_mgqry_getgt(first), ELM_VIEW);
  ASSERT_EQ(C_mgqry_getdleng(first), 29);  // a 31-word block
  // Three rows of four with ones at 0, 5 and 10, so v[5] below is the second row's diagonal.
  double view[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, axis[5] = {10, 20, 0, 1, 2};
  ELMPTR aux{};
  int32_t iret = -1;
  C_fkav1_startv(first, "AX", view, axis, &aux, &iret);
  ASSERT_EQ(iret, 0);
  int32_t count = -1;
  C_fkav1_countv(first, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(MODEL.mcurv, aux.hp);
  // Payload word 26 links the auxiliary view to the view it was started from.
  EXPECT_EQ(payload(aux, 26), first.hp);
  double v[12] = {}, a[5] = {};
  C_fkav1_praxs(aux, v, a);
  EXPECT_EQ(a[0], 10.0);
  EXPECT_EQ(a[4], 2.0);
  EXPECT_EQ(v[5], 1.0);
  // The view list names it with its id.
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_VIEW_LIST, &list), 0);
  const int32_t n = C_mgqry_getdleng(list);
  int32_t pair[2] = {};
  // The new entry is the last two words, id then pointer. The id is blank-padded to 4 bytes and
  // compared as bytes, so word byte order does not matter.
  ASSERT_EQ(C_mgqry_retrve_l(list, 2, n - 2, pair), 0);
  EXPECT_EQ(std::memcmp(&pair[0], "AX  ", 4), 0);
  EXPECT_EQ(pair[1], aux.hp);
}
