// Missing symbol definitions and the values of variable-text groups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../elements/hand_model.h"
#include "../elements/store_fixture.h"
#include "cptxt.h"
#include "elmtypes.h"
#include "meqry.h"
#include "merpl.h"
#include "nls_code.h"
#include "symbols.h"
#include "symbol_int.h"
#include "drfprm.h"
#include "nls_strk.h"
#include "elmstore.h"
#include "vgparams.h"

namespace {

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

// ---- variable-text groups of instances --------------------------------------------------------

namespace {

constexpr char kPlaceholder[] = "*[Z[D$@[";

struct Slot {
  const char* text;
  int32_t angle;
};

// A definition (page 4, the number) whose variable-text set holds one text a
// slot (none: no set); returns its table index.
int32_t definition(const std::vector<Slot>& slots, bool with_set = true, int32_t number = 7) {
  ELMPTR g{};
  int32_t idx = 0, iret = -1;
  C_fksy1_starts(4, number, &g, &idx, &iret);
  EXPECT_EQ(iret, 0);
  const int32_t used = 1;  // in use: a compaction keeps it
  EXPECT_EQ(C_mgrpl_replce_l(ELMPTR{MD.amno, SYDTA.ssyptr}, 1, 4 * (idx - 1) + 3, &used), 0);
  const ELMPTR view{MD.amno, MODEL.mcurv};
  C_mecrt_ststoelm(g);
  std::vector<ELMPTR> texts;
  for (const Slot& s : slots) {
    std::vector<int32_t> t(14, 0);
    const float h = 3.5f, w = 2.5f;
    std::memcpy(&t[0], &h, 4), std::memcpy(&t[1], &w, 4);
    t[5] = s.angle;
    double at[2] = {1, 2};
    ELMPTR e{};
    int32_t r = 1;
    C_merpl_puttxt(1, at, t.data(), int32_t(std::strlen(s.text)), s.text, &e, &r);
    EXPECT_EQ(r, 0);
    C_mgrpl_chghcolr(e, 6);
    texts.push_back(e);
  }
  if (with_set) {
    int32_t name = 0, err = 1;
    ELMPTR set{};
    C_mecrt_makset(ELM_SYSTEM_SET, 2, int32_t(texts.size()), &name, &set, &err);
    EXPECT_EQ(err, 0);
    C_merpl_addmem(set, int32_t(texts.size()), 0, texts.data(), &err);
    EXPECT_EQ(err, 0);
  }
  C_mecrt_ststoelm(view);
  return idx;
}

ELMPTR instance(int32_t idx, int32_t mirror = 0) {
  std::vector<int32_t> w = doubles({10, 5, 1, 0, 1});
  w.push_back(mirror), w.push_back(idx);
  return store(ELM_SYMBOL, w, 0);
}

ELMPTR user_set(ELMPTR member) {
  int32_t name = 0, err = 1;
  ELMPTR s{};
  C_mecrt_makset(ELM_USER_SET, 0, 3, &name, &s, &err);
  C_merpl_addmem(s, 1, 0, &member, &err);
  EXPECT_EQ(err, 0);
  return s;
}

ELMPTR first_parent(ELMPTR e) {
  ELMPTR p{0, 0};
  C_mgqry_getpar(e, 1, 0, &p);
  return p;
}

struct Value {
  std::string text;
  int32_t sgt, angle;
  double x;
};
Value value_of(ELMPTR t) {
  double at[2];
  int32_t prm[14], n = 0, r = 1;
  char s[600];
  C_cptxt_gettxt(at, prm, &n, s, t, &r);
  EXPECT_EQ(r, 0);
  return Value{std::string(s, size_t(std::max(n, 0))), C_mgqry_getsgt(t), prm[5], at[0]};
}

class VariableTextGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VG_CODEPAGE", "932", 1);
    ASSERT_NE(open_empty_model(), 0);
    MODEL.mcurv = 49;
    ASSERT_EQ(C_init1_intsym(1), 0);
  }
};

}  // namespace

// Option 2: the instance and a placeholder for each slot, placed at the
// instance; the group takes the instance's place in its user set.
TEST_F(VariableTextGroups, ANewGroupHoldsPlaceholders) {
  const int32_t idx = definition({{"AAAA", 0}, {"BB", 0}, {"CCC", 0}});
  const ELMPTR inst = instance(idx);
  const ELMPTR set = user_set(inst);
  int32_t iret = -1;
  C_fksy1_makvartx(2, inst, idx, &iret);
  ASSERT_EQ(iret, 0);
  const ELMPTR group = first_parent(inst);
  ASSERT_EQ(C_mgqry_getgt(group), ELM_COMPOUND);
  ASSERT_EQ(C_mgqry_getsgt(group), 5);
  const std::vector<ELMPTR> ms = sym::members(group);
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_EQ(ms[0].hp, inst.hp);
  for (size_t k = 1; k < 4; ++k) {
    const Value v = value_of(ms[k]);
    EXPECT_EQ(v.text, kPlaceholder);
    EXPECT_EQ(v.sgt, 4);
    EXPECT_DOUBLE_EQ(v.x, 11.0) << "moved to the instance";
    EXPECT_EQ(C_mgqry_gethcolr(ms[k]), 6);
  }
  const std::vector<ELMPTR> in_set = sym::members(set);
  ASSERT_EQ(in_set.size(), 1u);
  EXPECT_EQ(in_set[0].hp, group.hp);
  EXPECT_EQ(KANJI.putsgt, 0);
}

// Option 0 notes the group and the set; the user set keeps the instance.
TEST_F(VariableTextGroups, OptionZeroNotesWhatItMade) {
  const int32_t idx = definition({{"AB", 0}});
  const ELMPTR inst = instance(idx);
  const ELMPTR set = user_set(inst);
  int32_t iret = -1;
  C_fksy1_makvartx(0, inst, idx, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_NE(SYCOM.ivar, 0);
  EXPECT_EQ(C_mgqry_getsgt(ELMPTR{MD.amno, SYCOM.ivar}), 5);
  EXPECT_EQ(C_mgqry_getgt(ELMPTR{MD.amno, SYCOM.setptr}), ELM_SYSTEM_SET);
  EXPECT_EQ(sym::members(set)[0].hp, inst.hp);
  // A definition without variable texts: nothing made, nothing noted.
  const int32_t plain = definition({{"AB", 0}}, false, 8);
  const ELMPTR other = instance(plain);
  const int32_t before = elements_in_model();
  C_fksy1_makvartx(0, other, plain, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(SYCOM.ivar, 0);
  EXPECT_EQ(elements_in_model(), before);
}

// The refresh after a part transfer: the filled member keeps its value
// (blank-padded to the slot), two placeholders are added.
TEST_F(VariableTextGroups, RefreshKeepsValuesAndAddsPlaceholders) {
  const int32_t idx = definition({{"AAAA", 0}, {"BB", 0}, {"CCC", 0}});
  const ELMPTR inst = instance(idx);
  const ELMPTR group = variable_group({inst, text("AB", 0, 3)});
  EXPECT_EQ(C_fkdt1_dtsmtr2(), 0);
  const std::vector<ELMPTR> ms = sym::members(group);
  ASSERT_EQ(ms.size(), 4u);
  const Value v = value_of(ms[1]);
  EXPECT_EQ(v.text, "AB  ");
  EXPECT_EQ(v.sgt, 0);
  EXPECT_EQ(value_of(ms[2]).text, kPlaceholder);
  EXPECT_EQ(value_of(ms[3]).sgt, 4);
}

// A definition without variable texts: the group dissolves, the instance
// is back in the user set.
TEST_F(VariableTextGroups, RefreshWithoutSetDissolvesTheGroup) {
  const int32_t idx = definition({{"AB", 0}}, false);
  const ELMPTR inst = instance(idx);
  const ELMPTR value = text("AB", 0, 3);
  const ELMPTR group = variable_group({inst, value});
  const ELMPTR set = user_set(group);
  int32_t iret = -1;
  C_fksy1_makvartx(1, inst, idx, &iret);
  EXPECT_EQ(iret, 0);
  int32_t err = 0;
  C_mgqry_ptrchk(group, &err);
  EXPECT_NE(err, 0) << "the group is gone";
  C_mgqry_ptrchk(value, &err);
  EXPECT_NE(err, 0) << "its texts are erased";
  const std::vector<ELMPTR> in_set = sym::members(set);
  ASSERT_EQ(in_set.size(), 1u);
  EXPECT_EQ(in_set[0].hp, inst.hp);
}

// A symbol whose definition is missing (the load skipped it): the group,
// its values and its place in the user set stay as they are.
TEST_F(VariableTextGroups, RefreshWithTheDefinitionMissingKeepsTheGroup) {
  const int32_t idx = definition({{"AB", 0}});
  const int32_t none = 0;
  ASSERT_EQ(C_mgrpl_replce_l(ELMPTR{MD.amno, SYDTA.ssyptr}, 1, 4 * (idx - 1), &none), 0);
  const ELMPTR inst = instance(idx);
  const ELMPTR value = text("AB", 0, 3);
  const ELMPTR group = variable_group({inst, value});
  const ELMPTR set = user_set(group);
  EXPECT_EQ(C_fksy1_synoint(inst), 1);
  const Value before = value_of(value);
  EXPECT_EQ(C_fkdt1_dtsmtr2(), 0);
  int32_t err = 1;
  C_mgqry_ptrchk(group, &err);
  ASSERT_EQ(err, 0) << "the group stays";
  const std::vector<ELMPTR> ms = sym::members(group);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].hp, inst.hp);
  EXPECT_EQ(ms[1].hp, value.hp);
  const Value after = value_of(value);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.text.substr(0, 2), "AB");
  EXPECT_EQ(after.sgt, before.sgt);
  EXPECT_EQ(after.x, before.x);
  const std::vector<ELMPTR> in_set = sym::members(set);
  ASSERT_EQ(in_set.size(), 1u);
  EXPECT_EQ(in_set[0].hp, group.hp);
}

TEST_F(VariableTextGroups, AMirroredInstanceTurnsItsTexts) {
  const int32_t idx = definition({{"AB", 450}});
  const ELMPTR inst = instance(idx, 1);
  int32_t iret = -1;
  C_fksy1_makvartx(2, inst, idx, &iret);
  ASSERT_EQ(iret, 0);
  const std::vector<ELMPTR> ms = sym::members(first_parent(inst));
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(value_of(ms[1]).angle, 2250);
}

// An older packed group: the values run on in one stream of 10 characters
// (texts are kept in whole words: a slot of "XX" takes 4); a blank value
// becomes a placeholder; record 5030 goes.
TEST_F(VariableTextGroups, PackedValuesAreSpreadOverTheSlots) {
  const int32_t idx = definition({{"XX", 0}, {"YY", 0}, {"ZZ", 0}});
  const ELMPTR inst = instance(idx);
  const ELMPTR old = text("ab  cd    ", 0, 3);
  const ELMPTR group = variable_group({inst, old});
  const int32_t count = 10;
  ASSERT_EQ(C_mgrpl_repadta(group, 1, ATTR_5030, 1, &count), 0);
  int32_t iret = -1;
  C_fksy1_makvartx(1, inst, idx, &iret);
  ASSERT_EQ(iret, 0);
  const std::vector<ELMPTR> ms = sym::members(group);
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_EQ(value_of(ms[1]).text, "ab  ");
  EXPECT_EQ(value_of(ms[2]).text, "cd  ");
  EXPECT_EQ(value_of(ms[3]).text, kPlaceholder);
  EXPECT_EQ(value_of(ms[3]).sgt, 4);
  int32_t err = 0;
  C_mgqry_ptrchk(old, &err);
  EXPECT_NE(err, 0) << "the packed member is erased";
  int32_t data[2], len = 0;
  EXPECT_EQ(C_mgqry_retadta(group, 2, 1, ATTR_5030, &len, data), 1);
  // A packed group with a count below 1 is refused.
  const ELMPTR other = instance(idx);
  const ELMPTR empty = variable_group({other, text("ab", 0, 3)});
  const int32_t none = 0;
  ASSERT_EQ(C_mgrpl_repadta(empty, 1, ATTR_5030, 1, &none), 0);
  EXPECT_EQ(C_fksy1_initvts(other, ELMPTR{MD.amno, 0}, empty), 1);
}

// A model without room: the instance stays where it was, nothing made is
// left behind; a packed group keeps its old values.
TEST_F(VariableTextGroups, NoRoomLeavesTheInstanceAndThePackedGroup) {
  const int32_t idx = definition({{"AAAA", 0}, {"BB", 0}, {"CCC", 0}});
  const ELMPTR inst = instance(idx);
  const ELMPTR set = user_set(inst);
  const ELMPTR old = text("ab  cd    ", 0, 3);
  const ELMPTR other = instance(idx);
  const ELMPTR packed = variable_group({other, old});
  const int32_t count = 10;
  ASSERT_EQ(C_mgrpl_repadta(packed, 1, ATTR_5030, 1, &count), 0);
  const int32_t before = elements_in_model();
  MODEL.mdamax = MODEL.mdatao + 40;  // room for the group, not for its texts
  int32_t iret = -1;
  C_fksy1_makvartx(2, inst, idx, &iret);
  EXPECT_EQ(iret, 100);
  int32_t err = 1;
  C_mgqry_ptrchk(inst, &err);
  EXPECT_EQ(err, 0) << "the instance stays";
  EXPECT_EQ(sym::members(set)[0].hp, inst.hp);
  EXPECT_EQ(elements_in_model(), before);
  C_fksy1_makvartx(1, other, idx, &iret);
  EXPECT_EQ(iret, 100);
  EXPECT_EQ(sym::members(packed).size(), 2u);
  EXPECT_EQ(value_of(old).text, "ab  cd      ");  // kept in whole words
}

// The characters of a stored text, as the text element holds them.
std::string stored_text(ELMPTR e) {
  double at[2];
  int32_t prm[14], n = 0, r = 1;
  static char s[VGK_TEXT_MAX_BYTES + 2];
  C_cptxt_gettxt(at, prm, &n, s, e, &r);
  EXPECT_EQ(r, 0);
  return std::string(s, size_t(std::max(n, 0)));
}

// The free text made of a value holds the value's own characters, however
// long the value before it was and however many data words the value's
// text element takes.
TEST(VariableTexts, EachValueKeepsItsOwnCharacters) {
  setenv("VG_CODEPAGE", "932", 1);
  ASSERT_NE(open_empty_model(), 0);
  MODEL.mcurv = 49;
  const std::string long_value(120, 'Q');  // more characters than data words
  const std::vector<std::vector<std::string>> groups = {{"ABCDEF"}, {"V2"}, {long_value, "X"}};
  for (const auto& values : groups) {
    std::vector<ELMPTR> members = {store(ELM_SYMBOL, doubles({0, 0, 1, 0, 1}), 0)};
    std::vector<std::string> want;
    for (const std::string& v : values) {
      members.push_back(text(v.c_str(), 0, 2));
      want.push_back(stored_text(members.back()));
      ASSERT_EQ(want.back().substr(0, v.size()), v);
      ASSERT_EQ(want.back().find_first_not_of(' ', v.size()), std::string::npos);  // blanks after the value
    }
    const ELMPTR group = variable_group(members);
    const int32_t first_new = MODEL.munint;
    ASSERT_EQ(C_fksy1_cvtvts(1, group), 0);
    std::vector<std::string> made;
    for (int32_t hp = first_new; hp < MODEL.munint; hp += HW_WORDS) {
      const ELMPTR e{MD.cmno, hp};
      int32_t err = 1;
      C_mgqry_ptrchk(e, &err);
      if (err == 0 && C_mgqry_getgt(e) == ELM_TEXT) made.push_back(stored_text(e));
    }
    EXPECT_EQ(made, want);
  }
}
