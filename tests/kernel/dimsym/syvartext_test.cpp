// Missing symbol definitions and the values of variable-text groups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../elements/store_fixture.h"
#include "cptxt.h"
#include "elmtypes.h"
#include "meqry.h"
#include "merpl.h"
#include "nls_code.h"
#include "symbols.h"
#include "vgparams.h"

namespace {

int32_t elements_in_model() {
  int32_t n = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    int32_t err = 1;
    C_mgqry_ptrchk(ELMPTR{MD.cmno, hp}, &err);
    n += err == 0;
  }
  return n;
}

ELMPTR text(const char* s, int32_t sgt, int32_t colour) {
  std::vector<int32_t> t(14, 0);
  const float h = 3.5f, w = 2.5f;
  std::memcpy(&t[0], &h, 4), std::memcpy(&t[1], &w, 4);
  double at[2] = {1, 2};
  ELMPTR e{};
  int32_t r = 1;
  C_merpl_puttxt(1, at, t.data(), int32_t(std::strlen(s)), s, &e, &r);
  EXPECT_EQ(r, 0);
  C_mgrpl_chgsgt(e, sgt);
  C_mgrpl_chghcolr(e, colour);
  return e;
}

ELMPTR variable_group(std::vector<ELMPTR> members) {
  int32_t name = 0, err = 1;
  ELMPTR set{};
  C_mecrt_makset(ELM_COMPOUND, 5, int32_t(members.size()) + 1, &name, &set, &err);
  C_merpl_addmem(set, int32_t(members.size()), 0, members.data(), &err);
  EXPECT_EQ(err, 0);
  return set;
}

}  // namespace

TEST(VariableTexts, MissingDefinitions) {
  ASSERT_NE(open_empty_model(), 0);
  ASSERT_EQ(C_init1_intsym(1), 0);
  ELMPTR g{};
  int32_t idx = 0, iret = -1;
  C_fksy1_starts(4, 7, &g, &idx, &iret);
  ASSERT_EQ(iret, 0);
  auto instance = [](int32_t index) {
    std::vector<int32_t> w = doubles({0, 0, 1, 0, 1});
    w.push_back(0), w.push_back(index);
    return store(ELM_SYMBOL, w, 0);
  };
  EXPECT_EQ(C_fksy1_synoint(instance(1)), 0);
  // Entry 2 names symbol (4, 8) without a definition group.
  C_fksy1_starts(4, 8, &g, &idx, &iret);
  ASSERT_EQ(idx, 2);
  const int32_t none = 0;
  ASSERT_EQ(C_mgrpl_replce_l(ELMPTR{MD.amno, SYDTA.ssyptr}, 1, 4, &none), 0);
  EXPECT_EQ(C_fksy1_synoint(instance(2)), 1);
  EXPECT_EQ(C_fksy1_synoint(instance(400)), 1);  // beyond the table
  EXPECT_EQ(C_fksy1_synoint(store(ELM_LINE, doubles({0, 1, 0, 0, 1}))), 0);
}

TEST(VariableTexts, ValuesBecomeFreeTexts) {
  setenv("VG_CODEPAGE", "932", 1);
  ASSERT_NE(open_empty_model(), 0);
  MODEL.mcurv = 49;
  const ELMPTR inst = store(ELM_SYMBOL, doubles({0, 0, 1, 0, 1}), 0);
  const ELMPTR value = text("AB", 0, 3);
  const ELMPTR placeholder = text("*[Z[D$@[", 4, 3);
  const ELMPTR group = variable_group({inst, value, placeholder});
  const int32_t before = elements_in_model();
  ASSERT_EQ(C_fksy1_cvtvts(1, group), 0);
  EXPECT_EQ(elements_in_model(), before + 1);  // one copy, of the value
  EXPECT_EQ(C_mgqry_getshob(group), 0);
  EXPECT_EQ(C_mgqry_getshob(placeholder), 0);
  EXPECT_EQ(C_mgqry_getshob(value), 1);
  // The copy: the value's text and header fields, shown.
  ELMPTR copy{0, 0};
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR e{MD.cmno, hp};
    int32_t err = 1;
    C_mgqry_ptrchk(e, &err);
    if (err == 0 && C_mgqry_getgt(e) == ELM_TEXT && hp != value.hp && hp != placeholder.hp) copy = e;
  }
  ASSERT_NE(copy.hp, 0);
  EXPECT_EQ(C_mgqry_gethcolr(copy), 3);
  EXPECT_EQ(C_mgqry_getshob(copy), 1);
  double at[2];
  int32_t prm[14], n = 0, r = 1;
  char s[600];
  C_cptxt_gettxt(at, prm, &n, s, copy, &r);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(std::string(s, 2), "AB");
  // Option 2 hides the copies; a group of placeholders only makes no text.
  const ELMPTR only = variable_group({store(ELM_SYMBOL, doubles({0, 0, 1, 0, 1}), 0), text("*[Z[D$@[", 4, 1)});
  const int32_t now = elements_in_model();
  EXPECT_EQ(C_fksy1_cvtvts(2, only), 0);
  EXPECT_EQ(elements_in_model(), now);
  EXPECT_EQ(C_fksy1_cvtvts(1, inst), 1);
}

TEST(VariableTexts, LoadingStateIsSavedAndRestored) {
  SYDTA.curspg = 4, SYDTA.cursno = 7, SYDTA.curofs = 50, SYDTA.curidx = 3;
  std::memcpy(SYDTA.curfil, "SYMTB004-051        ", 20);
  EXPECT_EQ(C_sym_svsydta(0), 0);
  SYDTA.curspg = SYDTA.cursno = SYDTA.curofs = SYDTA.curidx = 0;
  std::memset(SYDTA.curfil, ' ', 20);
  EXPECT_EQ(C_sym_svsydta(2), 1);
  EXPECT_EQ(SYDTA.curspg, 0);
  EXPECT_EQ(C_sym_svsydta(1), 0);
  EXPECT_EQ(SYDTA.curspg, 4);
  EXPECT_EQ(SYDTA.cursno, 7);
  EXPECT_EQ(SYDTA.curofs, 50);
  EXPECT_EQ(SYDTA.curidx, 3);
  EXPECT_EQ(std::string(SYDTA.curfil, 12), "SYMTB004-051");
  EXPECT_EQ(C_fksy1_flgintsy(1), 1);
  EXPECT_EQ(C_fksy1_flgintsy(5), 1);
  EXPECT_EQ(C_fksy1_flgintsy(0), 0);
  EXPECT_EQ(C_fksy1_flgintsy(-1), 0);
}
