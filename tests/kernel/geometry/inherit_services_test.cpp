// Attribute inheritance and element clean-up services on a real model: the
// attributes a new element takes from its origin, recolouring of an element,
// a variable-text group and a part with the parts nested in it, dissolving a
// text's sentence structure, the duplicate-attribute search and the
// single-byte model form's line-style test.
#include "../elements/store_fixture.h"
#include "elmtypes.h"
#include "expand.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "vgparams.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

ELMPTR line(int32_t style = 1, int32_t pen = 0, int32_t colour = 3) {
  return store(ELM_LINE, doubles({0.0, 1.0, 1.0, 0.0, 4.0}), 0, nullptr, style, pen, colour);
}
ELMPTR spline() { return store(ELM_SPLINE, doubles({1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0}), 0); }
ELMPTR text(int32_t colour = 3) {
  std::vector<int32_t> w(17, 0x20202020);
  const double h = 2.5;
  std::memcpy(w.data(), &h, sizeof h);
  w[2] = 0;
  return store(ELM_TEXT, w, 10, nullptr, 0, 0, colour);
}
int32_t header(ELMPTR e, int n) {
  int32_t h[10] = {}, len = 0;
  EXPECT_EQ(C_mgqry_retrvh(e, h, &len), 0);
  return h[n];
}
enum { kType, kSub, kShow, kStyle, kPen, kColour, kEnd1, kEnd2 };
int32_t work(ELMPTR e) {
  C_mltmi_micrnt(e.mno);
  return vgk_h4(e.hp + HW_WORK);
}
bool alive(ELMPTR e) {
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  return err == 0;
}

// Width code 100 with an explicit width: a width table (directory element
// 3120, entries {use count, width}) and the element's record 5002 naming
// its entry.
void explicit_width(ELMPTR e, double width) {
  const int32_t header[8] = {ELM_WIDTH_TABLE, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR t{};
  ASSERT_EQ(C_mgcrt_stodata(header, 2 + 3, &t), 0);
  const int32_t a = vgk_h4(t.hp + HW_DATA1) + 2;
  (void)vgk_d4_put(a, 1);
  (void)vgk_d8_put(a + 1, width);
  (void)vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + VGK_DIR_WIDTHS, t.hp);
  const int32_t ref = 1;
  C_mgrpl_chghlw(e, 100);
  ASSERT_EQ(C_mgrpl_repadta(e, 1, 5002, 1, &ref), 0);
  int32_t lw = 0, idx = 0, endc = 0;
  double w = 0;
  ASSERT_EQ(C_mgqry_getwdth(e, &lw, &idx, &endc, &w), 0);
  ASSERT_EQ(lw, 100);
  ASSERT_EQ(w, width);
}

// A user set named `name` (20 characters, blank padded) owning `members`.
ELMPTR named_set(const std::string& name, std::vector<ELMPTR> members) {
  int32_t id = 0, err = -1;
  ELMPTR s{};
  C_mecrt_makset(ELM_USER_SET, 0, int32_t(members.size()) + 1, &id, &s, &err);
  EXPECT_EQ(err, 0);
  std::string padded = name;
  padded.resize(20, ' ');
  int32_t iret = -1;
  C_merpl_putnam(s, padded.c_str(), &iret);
  EXPECT_EQ(iret, 0);
  if (!members.empty()) {
    C_merpl_addmem(s, int32_t(members.size()), 0, members.data(), &err);
    EXPECT_EQ(err, 0);
  }
  return s;
}

class InheritServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(open_empty_model(), 0);
    MODAL = {};
    LWLS2 = {};
    OFCM1 = {};
  }
};

}  // namespace

// ---- inheritance ------------------------------------------------------------------------

// Style: the origin's when inherited; otherwise for curves the current style
// (-1 none: 0; 0: the default style), style 0 for other elements.
TEST_F(InheritServices, NewElementsTakeTheStyleTheSwitchesChoose) {
  struct Case {
    const char* what;
    int32_t inherit, mls2;
    bool curve_is_spline, new_is_text;
    int32_t want;
  } cases[] = {
      {"not inherited, current style none", 0, -1, true, false, 0},
      {"not inherited, no current style", 0, 0, true, false, 6},
      {"not inherited, current style 4", 0, 4, false, false, 4},
      {"not inherited, a text", 0, 4, false, true, 0},
      {"inherited", 1, 4, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MODAL.inherit_style = c.inherit;
    MODAL.mdstyl = 6;
    LWLS2.mls2 = c.mls2;
    const ELMPTR origin = line(3);
    const ELMPTR made = c.new_is_text ? text() : c.curve_is_spline ? spline() : line(1);
    int32_t iret = -1;
    C_fkof1_cpinhert(origin, made, &iret);
    ASSERT_EQ(iret, 0);
    EXPECT_EQ(header(made, kStyle), c.want);
  }
}

// Colour and end conditions: the origin's colour when inherited, else the
// default colour; the end conditions unless the offset mode is on.
TEST_F(InheritServices, ColourAndEndConditionsFollowTheSwitches) {
  for (int32_t inherit : {0, 1})
    for (int32_t offset : {0, 1}) {
      SCOPED_TRACE(std::to_string(inherit) + " " + std::to_string(offset));
      MODAL.inherit_color = inherit;
      OFCM1.fk_offset = offset;
      const ELMPTR origin = line(1, 0, 4);
      C_mgrpl_chghend1(origin, 2);
      C_mgrpl_chghend2(origin, 5);
      const ELMPTR made = line(1, 0, 7);
      MODAL.mdcolr = 9;  // a store with the colours given clears it
      int32_t iret = -1;
      C_fkof1_cpinhert(origin, made, &iret);
      ASSERT_EQ(iret, 0);
      EXPECT_EQ(header(made, kColour), inherit ? 4 : 9);
      EXPECT_EQ(header(made, kEnd1), offset ? 0 : 2);
      EXPECT_EQ(header(made, kEnd2), offset ? 0 : 5);
    }
}

// Width: kept when pen and width are inherited, when the pen is and the code
// is no explicit width, or when only the width is and the code is one;
// otherwise the current default for a curve (not of style 8) and 0 for
// anything else.
TEST_F(InheritServices, WidthIsKeptOrResetToTheCurrentDefault) {
  struct Case {
    const char* what;
    int32_t pen, width, origin_code;
    bool new_is_text;
    int32_t new_style, want;
  } cases[] = {
      {"pen inherited, code 4", 1, 0, 4, false, 1, 4},
      {"pen inherited, explicit width: a line takes the default", 1, 0, 100, false, 1, 7},
      {"pen inherited, explicit width: a text gets 0", 1, 0, 100, true, 0, 0},
      {"nothing inherited, a break line gets 0", 0, 0, 4, false, 8, 0},
      {"width inherited, code 4: the default", 0, 1, 4, false, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MODAL.inherit_pen = c.pen;
    MODAL.inherit_width = c.width;
    MODAL.inherit_style = 0;
    LWLS2.mls2 = c.new_style;
    LWLS2.mlw = 7;
    const ELMPTR origin = line(1, c.origin_code == 100 ? 0 : c.origin_code);
    if (c.origin_code == 100) explicit_width(origin, 0.5);
    const ELMPTR made = c.new_is_text ? text() : line(1, 2);
    int32_t iret = -1;
    C_fkof1_cpinhert(origin, made, &iret);
    ASSERT_EQ(iret, 0);
    EXPECT_EQ(header(made, kPen), c.want);
  }
}

// An origin that is no element: failure, and the new element is erased.
TEST_F(InheritServices, AFailedInheritanceErasesTheNewElement) {
  const ELMPTR made = line();
  int32_t iret = 0;
  C_fkof1_cpinhert(ELMPTR{made.mno, 999997}, made, &iret);
  EXPECT_NE(iret, 0);
  EXPECT_FALSE(alive(made));
}

// ---- recolouring ------------------------------------------------------------------------

// Options 2, 3, 12 and 13 keep the previous colour in the work word (option
// 3 with bit 16); a variable-text group is recoloured with its first member
// only.
TEST_F(InheritServices, RecolouringKeepsThePreviousColourAndReachesAVariableTextsFirstMember) {
  struct Case {
    int32_t iopt, want_work;
  } cases[] = {{0, 0}, {12, 3}, {3, 0x10003}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iopt);
    const ELMPTR first = text(3), second = text(3);
    int32_t id = 0, err = -1;
    ELMPTR group{};
    C_mecrt_makset(ELM_COMPOUND, 5, 2, &id, &group, &err);
    ASSERT_EQ(err, 0);
    ELMPTR members[2] = {first, second};
    C_merpl_addmem(group, 2, 0, members, &err);
    ASSERT_EQ(err, 0);
    C_mgrpl_chghcolr(group, 3);
    for (ELMPTR e : {group, first, second}) C_mgrpl_chgwork(e, 0);
    const ELMPTR given = group;
    EXPECT_EQ(C_col_chgcolr(c.iopt, group, 6), c.iopt);
    EXPECT_EQ(given.hp, group.hp);
    EXPECT_EQ(header(group, kColour), 6);
    EXPECT_EQ(header(first, kColour), 6);
    EXPECT_EQ(header(second, kColour), 3);
    EXPECT_EQ(work(group), c.want_work);
    EXPECT_EQ(work(first), c.want_work);
    EXPECT_EQ(work(second), 0);
  }
}

namespace {

// A part holder of kind 10 (an owner with empty class chains) and the part
// element naming it, stored in the current owner.
struct Part {
  ELMPTR element, holder;
};
Part make_part(int32_t colour) {
  const int32_t hd[8] = {ELM_PART_HOLDER, 10, 0, 0, 0, 0, 0, 0};
  Part p{};
  EXPECT_EQ(C_mgcrt_stodata(hd, 33, &p.holder), 0);
  const int32_t a = vgk_h4(p.holder.hp + HW_DATA1) + 2;
  for (int32_t k = 0; k < 24; ++k) (void)vgk_d4_put(a + k, p.holder.hp);
  std::vector<int32_t> w = doubles({0, 0, 1, 0, 1});
  w.insert(w.end(), {0, p.holder.hp});
  p.element = store(ELM_PART, w, 10, nullptr, 0, 0, colour);
  (void)vgk_d4_put(a + 30, p.element.hp);
  return p;
}

}  // namespace

// A part with everything below it: the elements of its holder and of the
// holders of the parts nested in it (option 12: previous colour in the work
// word), the part element itself with option 3 (iopt 1) or 0; elements
// outside the part and a holder word naming no holder are left alone; the
// current view and detail come back.
TEST_F(InheritServices, PartRecolouringReachesNestedParts) {
  for (int32_t iopt : {1, 0}) {
    SCOPED_TRACE(iopt);
    MODEL.mcurd = 0;
    const ELMPTR outside = line(1, 0, 3);
    const Part outer = make_part(2);
    MODEL.mcurd = outer.holder.hp;
    const ELMPTR a = line(1, 0, 3);
    const Part inner = make_part(4);
    const Part broken = make_part(4);
    (void)vgk_d4_put(vgk_h4(broken.element.hp + HW_DATA1) + 2 + 11, 999997);  // names nothing
    MODEL.mcurd = inner.holder.hp;
    const ELMPTR b = line(1, 0, 5);
    const Part again = make_part(4);  // names the outer holder: walked once
    (void)vgk_d4_put(vgk_h4(again.element.hp + HW_DATA1) + 2 + 11, outer.holder.hp);
    MODEL.mcurd = 0;
    for (ELMPTR e : {outside, outer.element, a, b}) C_mgrpl_chgwork(e, 0);
    const int32_t mcurv = MODEL.mcurv;

    C_col_chgpartc(iopt, outer.element, 8);
    EXPECT_EQ(MODEL.mcurv, mcurv);
    EXPECT_EQ(MODEL.mcurd, 0);
    for (ELMPTR e : {outer.element, a, inner.element, b, broken.element, again.element})
      EXPECT_EQ(header(e, kColour), 8) << e.hp;
    EXPECT_EQ(header(outside, kColour), 3);
    EXPECT_EQ(work(outside), 0);
    EXPECT_EQ(work(a), 3);
    EXPECT_EQ(work(b), 5);
    EXPECT_EQ(work(outer.element), iopt == 1 ? 0x10002 : 0);
  }
}

// ---- sentence structure --------------------------------------------------------------------

// A text in set "SNT00000A00000000001" inside a SENTENCE set: the SENTENCE
// set and its member set whose characters 3 to 14 match the SNT name's 8 to
// 19 are deleted; a member set that differs there stays, as does the SNT set.
TEST_F(InheritServices, DissolvingASentenceDeletesItsMatchingSets) {
  const ELMPTR t = text();
  const ELMPTR snt = named_set("SNT00000A00000000001", {t});
  const ELMPTR match = named_set("XYZA00000000001", {line()});
  const ELMPTR other = named_set("XYZB00000000001", {line()});
  const ELMPTR sentence = named_set("SENTENCE", {snt, match, other});
  EXPECT_EQ(C_fkgp1_stcabort(t, ELM_TEXT), 0);
  EXPECT_FALSE(alive(sentence));
  EXPECT_FALSE(alive(match));
  EXPECT_TRUE(alive(other));
  EXPECT_TRUE(alive(snt));
  EXPECT_TRUE(alive(t));
}

// Nothing to dissolve: not a text, a text in no SNT set, an SNT set in no
// SENTENCE set (1); a set without members, not even its set data (-1).
TEST_F(InheritServices, TextsWithoutASentenceAreLeftAlone) {
  const ELMPTR l = line();
  named_set("SNT00000A00000000001", {l});
  EXPECT_EQ(C_fkgp1_stcabort(l, ELM_LINE), 1);
  const ELMPTR lone = text();
  EXPECT_EQ(C_fkgp1_stcabort(lone, ELM_TEXT), 1);
  const ELMPTR t = text();
  const ELMPTR snt = named_set("SNT00000A00000000001", {t});
  named_set("OTHER", {snt});
  EXPECT_EQ(C_fkgp1_stcabort(t, ELM_TEXT), 1);
  EXPECT_TRUE(alive(snt));
  int32_t id = 0, err = -1;
  ELMPTR empty{};
  C_mecrt_makset(ELM_USER_SET, 0, 1, &id, &empty, &err);  // not even set data
  ASSERT_EQ(err, 0);
  EXPECT_EQ(C_nt2_abortex(empty, "SNT00000A00000000001"), -1);
  EXPECT_TRUE(alive(empty));
}

// ---- duplicate attributes -------------------------------------------------------------------

TEST_F(InheritServices, DuplicateAttributeNeedsNumberTypeLengthAndText) {
  const ELMPTR e = line();
  std::vector<ELMPTR> atts;
  for (auto [num, txt] : {std::pair{1, "NOTE"}, {2, "BOLT"}}) {
    const int32_t type[2] = {ELM_ELEMENT_LIST, 0};
    ELMPTR att{};
    int32_t id = 0, iret = -1;
    C_mecrt_makatt(type, num, txt, 4, 2, &id, &att, &iret);
    ASSERT_EQ(iret, 0);
    ELMPTR one[1] = {e};
    C_merpl_addatt(att, 1, 0, one, &iret);
    ASSERT_EQ(iret, 0);
    atts.push_back(att);
  }
  // The attributes hold single-byte text: text type 1.
  struct Case {
    int32_t num, type, len;
    const char* txt;
    int32_t want;
  } cases[] = {{2, 1, 4, "BOLT", 1}, {1, 1, 4, "NOTE", 1}, {2, 1, 4, "BOLX", 0},
               {3, 1, 4, "BOLT", 0}, {2, 1, 3, "BOL", 0},  {2, 0, 4, "BOLT", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.num) + " " + std::to_string(c.type) + " " + c.txt);
    ELMPTR dup{0, 0};
    EXPECT_EQ(C_fkgp4_attdup(e, c.num, c.type, c.len, c.txt, &dup), c.want);
    if (c.want == 1) { EXPECT_EQ(dup.hp, atts[size_t(c.num - 1)].hp); }
  }
  ELMPTR dup{0, 0};
  EXPECT_EQ(C_fkgp4_attdup(line(), 2, 1, 4, "BOLT", &dup), 0);  // an element without attributes
}

TEST_F(InheritServices, DuplicateOfATwoByteTextOfOddLengthReadsOnlyTheBytesGiven) {
  // Seven bytes of two-byte text, in a block of exactly those bytes with no
  // blank pair after it: the attribute keeps the three whole characters, and
  // the search measures the same bytes the same way without reading past
  // them (the address checker watches the block).
  const std::unique_ptr<char[]> text(new char[7]);
  std::memcpy(text.get(), "AAAAAAA", 7);
  const ELMPTR e = line();
  const int32_t type[2] = {ELM_ELEMENT_LIST, 10};
  ELMPTR att{};
  int32_t id = 0, iret = -1;
  C_mecrt_makatt(type, 3, text.get(), 7, 2, &id, &att, &iret);
  ASSERT_EQ(iret, 0);
  ELMPTR one[1] = {e};
  C_merpl_addatt(att, 1, 0, one, &iret);
  ASSERT_EQ(iret, 0);
  ELMPTR dup{0, 0};
  EXPECT_EQ(C_fkgp4_attdup(e, 3, 11, 7, text.get(), &dup), 1);
  EXPECT_EQ(dup.hp, att.hp);
}

// ---- the single-byte model form's style test -----------------------------------------------

TEST_F(InheritServices, LineStylesAboveTenDoNotFitTheSingleByteForm) {
  struct Case {
    const char* what;
    int32_t mode;
    ELMPTR e;
    int32_t want;
  } cases[] = {
      {"width code 3, style 5", 1, line(5, 3), 0},
      {"width code 3, style 11", 1, line(11, 3), 1},
      {"mode 2, style 10", 2, line(10, 3), 0},
      {"a text", 1, text(), 1},
      {"width code 0", 1, line(5, 0), 1},
      {"style 0", 1, line(0, 3), 1},
      {"mode 0", 0, line(5, 3), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(C_fkty1_chkmdstl(c.mode, c.e), c.want) << c.what;
}
