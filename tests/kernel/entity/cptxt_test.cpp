// Composite text: the parameter record exchange, breaking plain texts,
// variable texts and leader labels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../elements/hand_model.h"
#include "../elements/store_fixture.h"
#include "cptxt.h"
#include "drfprm.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "ssrparm.h"
#include "geometry.h"
#include "units.h"
#include "meqry.h"

namespace {

// A text element: height 5, point (x, y), width 3, then the text.
ELMPTR text_elm(int32_t sgt, double x, double y, const std::string& text, int32_t word9 = 0) {
  std::vector<int32_t> w(16 + (text.size() + 3) / 4, 0x20202020);
  const double h = 5, wd = 3;
  std::memcpy(w.data(), &h, 8), std::memcpy(w.data() + 3, &x, 8), std::memcpy(w.data() + 5, &y, 8);
  std::memcpy(w.data() + 7, &wd, 8);
  w[2] = 0, w[9] = word9;
  for (int k = 10; k < 16; ++k) w[size_t(k)] = 0;
  std::memcpy(w.data() + 16, text.data(), text.size());
  return store(1000, w, sgt);
}

std::vector<int32_t> line(double x1, double y1, double x2, double y2) {
  const double len = std::hypot(x2 - x1, y2 - y1), A = -(y2 - y1) / len, B = (x2 - x1) / len;
  return doubles({A, B, A * x1 + B * y1, x1 * B - y1 * A, x2 * B - y2 * A});
}

struct Broken {
  int32_t type[2] = {}, txt[14] = {}, nchar = -1, iret = -1;
  double jgeo[18] = {};
  char s[600] = {};
};
Broken brk(int32_t iopt, ELMPTR e) {
  Broken b;
  C_cptxt_brktxt(iopt, e, b.type, b.jgeo, b.txt, &b.nchar, b.s, &b.iret);
  return b;
}

}  // namespace

TEST(CompositeText, ParameterRecordExchange) {
  TXTCM.chgt = 7.0, TXTCM.slant = 33;
  int32_t rec[14] = {};
  const float big = 99.0f;
  std::memcpy(&rec[0], &big, 4);
  rec[5] = 450, rec[12] = 5;
  C_cptxt_txtprm(10, rec);
  EXPECT_EQ(TXTCM.chgt, 7.0);
  EXPECT_EQ(TXTCM.slant, 33);
  EXPECT_EQ(TXTCM.angle, 450);
  C_cptxt_txtprm(0, rec);
  EXPECT_EQ(TXTCM.chgt, 99.0);
}

TEST(CompositeText, BreakingTexts) {
  setenv("VG_CODEPAGE", "932", 1);
  open_empty_model();
  const ELMPTR plain = text_elm(0, 10, 20, "AB  ");
  Broken b = brk(0, plain);
  ASSERT_EQ(b.iret, 0);
  EXPECT_EQ(b.jgeo[0], 10.0);
  EXPECT_EQ(b.jgeo[1], 20.0);
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "AB");
  float h;
  std::memcpy(&h, &b.txt[0], 4);
  EXPECT_EQ(h, 5.0f);
  // Two trailing full-width blanks go.
  const ELMPTR wide = text_elm(11, 0, 0, std::string("\x82\x60\x82\x61\x81\x40\x81\x40", 8));
  b = brk(0, wide);
  EXPECT_EQ(b.nchar, 4);
  // A variable text of 6 characters in 8 bytes with vtmax 2: blanks kept.
  const ELMPTR var = text_elm(4, 0, 0, "AB  CD  ", 2 << 16);
  b = brk(0, var);
  EXPECT_EQ(b.nchar, 6);
  EXPECT_EQ(std::string(b.s, 6), "AB  CD");
  EXPECT_EQ(brk(5, plain).iret, 1);
  const ELMPTR ln = store(2, line(0, 0, 1, 0));
  EXPECT_EQ(brk(0, ln).iret, 3);
}

// The padding count lives in byte 2 of word 9 of a variable text only; a
// write keeps the rest of the word and refuses counts outside 1 to 4.
TEST(CompositeText, VariableTextPadding) {
  open_empty_model();
  const int32_t w9 = 0x11020304;
  const ELMPTR var = text_elm(4, 0, 0, "ABCDEF  ", w9);
  const ELMPTR plain = text_elm(0, 0, 0, "ABCDEF  ", w9);
  int32_t vt = -1;
  EXPECT_EQ(C_cptxt_getvtmax(var, &vt), 0);
  EXPECT_EQ(vt, 2);
  vt = -1;
  EXPECT_EQ(C_cptxt_getvtmax(plain, &vt), 1);
  EXPECT_EQ(vt, -1);
  const struct {
    ELMPTR elm;
    int32_t vtmax, ret, word9;
  } cases[] = {
      {var, 3, 0, 0x11030304}, {var, 4, 0, 0x11040304}, {var, 1, 0, 0x11010304},
      {var, 0, 1, 0x11010304}, {var, 5, 1, 0x11010304}, {var, -1, 1, 0x11010304},
      {plain, 2, 1, w9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(C_cptxt_putvtmax(c.elm, c.vtmax), c.ret) << c.vtmax;
    int32_t got = 0;
    ASSERT_EQ(C_mgqry_retrve_l(c.elm, 1, 9, &got), 0);
    EXPECT_EQ(got, c.word9) << c.vtmax;
  }
  // Breaking follows the written count: 8 bytes less 1.
  int32_t type[2], txt[14], nchar = 0, iret = -1;
  double jgeo[16];
  char s[600];
  C_cptxt_brktxt(3, var, type, jgeo, txt, &nchar, s, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(nchar, 7);
}

// Members of leader labels, datum marks and surface marks by kind and text
// number; absent members come back empty, a circle stands in for a line.
TEST(CompositeText, MarkMembers) {
  open_empty_model();
  auto numbered = [](int32_t id) {
    const ELMPTR t = text_elm(0, 0, 0, "A");
    if (id != 0) {
      EXPECT_EQ(C_mgrpl_repadta(t, 1, 5400, 1, &id), 0);
    }
    return t;
  };
  auto ln = [](int32_t sgt) { return store(2, line(0, 0, 1, 1), sgt); };
  auto same = [](ELMPTR a, ELMPTR b) { return a.mno == b.mno && a.hp == b.hp; };
  const ELMPTR none{0, 0};
  // A group with room for its member list.
  auto group = [](int32_t sgt, const std::vector<int32_t>& members) {
    const ELMPTR g = store(3018, std::vector<int32_t>(3 + members.size(), 0), sgt);
    make_set(g, members);
    return g;
  };

  const ELMPTR arrow = ln(7), tail = ln(11), frame = ln(12), tail2 = ln(21);
  const ELMPTR main = numbered(0), second = numbered(2);
  const ELMPTR label = group(6, {second.hp, tail2.hp, arrow.hp, main.hp, tail.hp, frame.hp});
  ELMPTR a, t, t1, f1, a2, t2;
  C_cptxt_brkarw(label, &a, &t, &t1, &f1, &a2, &t2);
  EXPECT_TRUE(same(a, arrow) && same(t, tail) && same(f1, frame) && same(a2, tail2));
  EXPECT_TRUE(same(t1, main) && same(t2, second));
  const ELMPTR bare = store(3018, {0, 0, 0, 0}, 6);
  const ELMPTR arrow_b = ln(7);
  make_set(bare, {arrow_b.hp});
  C_cptxt_brkarw(bare, &a, &t, &t1, &f1, &a2, &t2);
  EXPECT_TRUE(same(a, arrow_b));
  EXPECT_TRUE(same(t, none) && same(t1, none) && same(f1, none) && same(a2, none) && same(t2, none));

  const ELMPTR circle = store(3, doubles({0, 0, 2, 0, 6.283185307179586}), 0);
  const ELMPTR d_arrow = ln(7), d_text = numbered(0), d_f1 = ln(12), d_f2 = ln(13);
  const ELMPTR datum = group(9, {d_f1.hp, d_f2.hp, circle.hp, d_arrow.hp, d_text.hp});
  ELMPTR base, f2;
  EXPECT_EQ(C_cptxt_brkdatum(datum, &a, &t, &t1, &f1, &f2, &base), 0);
  EXPECT_TRUE(same(a, d_arrow) && same(t, none) && same(t1, d_text) && same(f1, d_f1) && same(f2, d_f2));
  EXPECT_TRUE(same(base, circle));

  ELMPTR got[8];
  ELMPTR* texts[8];
  for (int k = 0; k < 8; ++k) texts[k] = &got[k];
  const ELMPTR s_arrow = ln(7), s_f1 = ln(12), s_circle = store(3, doubles({5, 5, 1, 0, 6.283185307179586}), 0);
  const ELMPTR first = numbered(0), third = numbered(3), eighth = numbered(8);
  const ELMPTR surf = group(11, {eighth.hp, s_arrow.hp, first.hp, s_f1.hp, s_circle.hp, third.hp});
  C_cptxt_brksurf(surf, &a, &t, &f1, &f2, texts);
  EXPECT_TRUE(same(a, s_arrow) && same(t, none) && same(f1, s_f1) && same(f2, s_circle));
  EXPECT_TRUE(same(got[0], first) && same(got[2], third) && same(got[7], eighth));
  for (int k : {1, 3, 4, 5, 6}) EXPECT_TRUE(same(got[k], none)) << k;
}

TEST(CompositeText, LeaderLabels) {
  open_empty_model();
  const ELMPTR arrow = store(2, line(0, 0, 10, 10), 7);
  const ELMPTR group = store(3018, {0, 0, 0, 0}, 1);
  make_set(group, {arrow.hp});
  Broken b = brk(4, group);
  ASSERT_EQ(b.iret, 0);
  EXPECT_NEAR(b.jgeo[0], 0, 1e-12);
  EXPECT_NEAR(b.jgeo[2], 10, 1e-12);
  EXPECT_NEAR(b.jgeo[3], 10, 1e-12);
  EXPECT_EQ(b.jgeo[4], b.jgeo[2]);  // no text: the leader end
  EXPECT_EQ(b.jgeo[5], b.jgeo[3]);
  EXPECT_EQ(b.jgeo[12], b.jgeo[2]);  // no arrow tail: a copy of the leader end
  EXPECT_EQ(b.nchar, 0);
  for (int32_t w : b.txt) EXPECT_EQ(w, 0);
  EXPECT_EQ(brk(0, group).iret, 4);
  // Two geometry members, one of them an arrow tail, and no text: refused.
  const ELMPTR a3 = store(2, line(0, 0, 10, 10), 7), t3 = store(2, line(10, 10, 20, 10), 11);
  const ELMPTR group3 = store(3018, std::vector<int32_t>(5, 0), 1);
  make_set(group3, {a3.hp, t3.hp});
  EXPECT_EQ(brk(4, group3).iret, 3);
  // With its text the label breaks whole.
  const ELMPTR label = text_elm(0, 12, 11, "M6");
  const ELMPTR group2 = store(3018, std::vector<int32_t>(5, 0), 1);
  const ELMPTR arrow2 = store(2, line(0, 0, 10, 10), 7);
  make_set(group2, {arrow2.hp, label.hp});
  b = brk(0, group2);
  ASSERT_EQ(b.iret, 0);
  EXPECT_EQ(b.jgeo[4], 12.0);
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "M6");
}

namespace {

std::vector<int32_t> params() {
  std::vector<int32_t> t(14, 0);
  const float h = 5, w = 3, hs = 1, vs = 2;
  std::memcpy(&t[0], &h, 4), std::memcpy(&t[1], &w, 4), std::memcpy(&t[2], &hs, 4), std::memcpy(&t[3], &vs, 4);
  t[11] = 1;  // vertical position 1: the tail stops short of the text
  return t;
}

}  // namespace

TEST(CompositeText, MakingGroups) {
  setenv("VG_CODEPAGE", "932", 1);
  open_empty_model();
  MODEL.mcurv = 49;
  std::vector<int32_t> t = params();
  char text[8] = "M6";
  ELMPTR made{};
  int32_t iret = -1;
  // Base point and leader end closer than the tolerance: 5, nothing stored.
  const int32_t before = elements_in_model();
  double close[6] = {0, 0, 0, 0.0001, 20, 10};
  const int32_t arrow_mark[2] = {3018, 1};
  C_cptxt_maktxt(0, arrow_mark, close, t.data(), 2, text, &made, &iret);
  EXPECT_EQ(iret, 5);
  EXPECT_EQ(elements_in_model(), before);
  // A text-line mark whose text point lies outside its two points: 5.
  double outside[6] = {0, 0, 10, 0, 20, 0};
  const int32_t text_line[2] = {3018, 4};
  C_cptxt_maktxt(0, text_line, outside, t.data(), 2, text, &made, &iret);
  EXPECT_EQ(iret, 5);
  EXPECT_EQ(elements_in_model(), before);
  // A leader label breaks back into its points and text.
  double leader[6] = {0, 0, 10, 10, 14, 10};
  C_cptxt_maktxt(0, arrow_mark, leader, t.data(), 2, text, &made, &iret);
  ASSERT_EQ(iret, 0);
  Broken b = brk(0, made);
  ASSERT_EQ(b.iret, 0);
  EXPECT_EQ(b.type[1], 1);
  EXPECT_NEAR(b.jgeo[2], 10, 1e-9);
  EXPECT_NEAR(b.jgeo[3], 10, 1e-9);
  EXPECT_EQ(b.jgeo[4], 14.0);
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "M6");
  // A datum with a positive radius stores an arc as its third member.
  double datum[18] = {0, 0, 0, -5, 0, 5, 0, 0, 0, 5, 20, 20, 10, 10, 15, 15, 20, 15};
  const int32_t datum_mark[2] = {3018, 9};
  C_cptxt_maktxt(0, datum_mark, datum, t.data(), 0, text, &made, &iret);
  ASSERT_EQ(iret, 0);
  ELMPTR third[3];
  C_meqry_getmem(made, 3, 0, third);
  EXPECT_EQ(C_mgqry_getgt(third[2]), 3);
  datum[9] = 0;
  C_cptxt_maktxt(0, datum_mark, datum, t.data(), 0, text, &made, &iret);
  ASSERT_EQ(iret, 0);
  C_meqry_getmem(made, 3, 0, third);
  EXPECT_EQ(C_mgqry_getgt(third[2]), 2);
  EXPECT_EQ(C_mgqry_getsgt(third[2]), 14);
}

namespace {

struct Modify {
  int32_t type[2] = {}, nchar = 0, iret = -1;
  double jgeo[64] = {};
  int32_t txt[14] = {};
  char s[600] = {};
};

// Modifies e with option iopt from the given layout, parameters and string.
int32_t modify(int32_t iopt, ELMPTR e, Modify& m) {
  C_cptxt_modtxt(iopt, e, m.type, m.jgeo, m.txt, &m.nchar, m.s, &m.iret);
  return m.iret;
}

ELMPTR make(int32_t sub, std::vector<double> jgeo, const char* text) {
  std::vector<int32_t> t = params();
  jgeo.resize(64, 0.0);
  ELMPTR made{};
  int32_t iret = -1;
  const int32_t kind[2] = {3018, sub};
  char buf[16];
  std::strcpy(buf, text);
  C_cptxt_maktxt(0, kind, jgeo.data(), t.data(), int32_t(std::strlen(text)), buf, &made, &iret);
  EXPECT_EQ(iret, 0) << sub;
  return made;
}

// Every data word of the group's members, to tell that nothing changed.
std::vector<int32_t> contents(ELMPTR group) {
  std::vector<int32_t> all;
  int32_t isaset = 0, kids = 0, parents = 0, dl = 0;
  C_meqry_qryset(group, &isaset, &kids, &parents, &dl);
  std::vector<ELMPTR> m(size_t(std::max(kids, 1)));
  if (kids > 0) C_meqry_getmem(group, kids, 0, m.data());
  for (int32_t k = 0; k < kids; ++k) {
    const int32_t n = C_mgqry_getdleng(m[size_t(k)]);
    std::vector<int32_t> w(static_cast<size_t>(n));
    (void)C_mgqry_retrve_l(m[size_t(k)], n, 0, w.data());
    all.push_back(C_mgqry_getgt(m[size_t(k)]));
    all.insert(all.end(), w.begin(), w.end());
  }
  return all;
}

}  // namespace

// Options, refusals and the string rules of a modification.
TEST(CompositeText, ModifyingTexts) {
  setenv("VG_CODEPAGE", "932", 1);
  open_empty_model();
  MODEL.mcurv = 49;
  // A leader label: option 5 is refused and changes nothing.
  const ELMPTR label = make(1, {0, 0, 10, 10, 14, 10}, "M6");
  const std::vector<int32_t> before = contents(label);
  Modify m;
  EXPECT_EQ(modify(5, label, m), 1);
  EXPECT_EQ(contents(label), before);
  // Option 1 moves the text and re-routes its tail from the leader end.
  Broken b = brk(0, label);
  ASSERT_EQ(b.iret, 0);
  std::copy(b.jgeo, b.jgeo + 18, m.jgeo);
  m.jgeo[4] = 30, m.jgeo[5] = 10;
  ASSERT_EQ(modify(1, label, m), 0);
  b = brk(0, label);
  ASSERT_EQ(b.iret, 0);
  EXPECT_EQ(b.jgeo[4], 30.0);
  EXPECT_EQ(b.jgeo[5], 10.0);
  EXPECT_NEAR(b.jgeo[12] - b.jgeo[2], 30.0 - 10.0, 3.0);  // the tail runs on towards the moved text
  EXPECT_NEAR(b.jgeo[13], 10.0, 1e-9);
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "M6");
  // Option 3 replaces the string only.
  std::strcpy(m.s, "M10");
  m.nchar = 3;
  ASSERT_EQ(modify(3, label, m), 0);
  b = brk(0, label);
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "M10");
  EXPECT_EQ(b.jgeo[4], 30.0);

  // A group without text: option 1 gives 3.
  const ELMPTR arrow = store(2, line(0, 0, 10, 10), 7);
  const ELMPTR bare = store(3018, {0, 0, 0, 0}, 1);
  make_set(bare, {arrow.hp});
  EXPECT_EQ(modify(1, bare, m), 3);

  // A delta mark keeps two characters of five.
  const ELMPTR delta = make(3, {5, 5, 0, 0, 2}, "A");
  std::strcpy(m.s, "ABCDE");
  m.nchar = 5;
  KANJI.putsgt = 0;
  ASSERT_EQ(modify(3, delta, m), 0);
  b = brk(0, delta);
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "AB");

  // A text-line mark whose text moves outside its points: 5.
  const ELMPTR txtln = make(4, {0, 0, 100, 0, 50, 0}, "X");
  b = brk(1, txtln);
  ASSERT_EQ(b.iret, 0);
  std::copy(b.jgeo, b.jgeo + 18, m.jgeo);
  m.jgeo[4] = 120;
  EXPECT_EQ(modify(1, txtln, m), 5);

  // A variable text rewritten with 6 characters pads 2 bytes.
  const ELMPTR var = text_elm(4, 0, 0, "ABCD");
  std::strcpy(m.s, "ABCDEF");
  m.nchar = 6;
  ASSERT_EQ(modify(3, var, m), 0);
  int32_t vt = 0;
  ASSERT_EQ(C_cptxt_getvtmax(var, &vt), 0);
  EXPECT_EQ(vt, 2);
  b = brk(0, var);
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "ABCDEF");

  // Option 2 on a plain text rewrites its parameters and keeps its string.
  const ELMPTR plain = text_elm(0, 7, 8, "PQ");
  std::vector<int32_t> t = params();
  const float tall = 9;
  std::memcpy(&t[0], &tall, 4);
  std::copy(t.begin(), t.end(), m.txt);
  ASSERT_EQ(modify(2, plain, m), 0);
  b = brk(0, plain);
  float h = 0;
  std::memcpy(&h, &b.txt[0], 4);
  EXPECT_EQ(h, 9.0f);
  EXPECT_EQ(b.jgeo[0], 7.0);
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "PQ");

  // Option 0 replaces parameters, string and point; option 4 the string and
  // the text's subtype, which becomes the one being put.
  m.jgeo[0] = 40, m.jgeo[1] = 41;
  std::strcpy(m.s, "XYZ");
  m.nchar = 3;
  ASSERT_EQ(modify(0, plain, m), 0);
  b = brk(0, plain);
  EXPECT_EQ(b.jgeo[0], 40.0);
  EXPECT_EQ(b.jgeo[1], 41.0);
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "XYZ");
  KANJI.putsgt = 3;
  std::memcpy(m.s, "\x82\x60", 2);
  m.nchar = 2;
  ASSERT_EQ(modify(4, plain, m), 0);
  EXPECT_EQ(C_mgqry_getsgt(plain), 3);
  b = brk(0, plain);
  EXPECT_EQ(b.jgeo[0], 40.0);  // the point stays
  EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "\x82\x60");
  KANJI.putsgt = 0;
}

// Datum marks: the leader is re-routed to the text; an apex inside the
// text is refused; a rebuilt datum centres its text and ends its tail at
// the text point.
TEST(CompositeText, DatumLeaders) {
  setenv("VG_CODEPAGE", "932", 1);
  open_empty_model();
  MODEL.mcurv = 49;
  EXPECT_EQ(C_chk_rctinout(std::array<double, 2>{1, 1}.data(), std::array<double, 4>{2, 2, 0, 0}.data()), 1);
  EXPECT_EQ(C_chk_rctinout(std::array<double, 2>{2, 0}.data(), std::array<double, 4>{2, 2, 0, 0}.data()), 1);
  EXPECT_EQ(C_chk_rctinout(std::array<double, 2>{2.1, 0}.data(), std::array<double, 4>{2, 2, 0, 0}.data()), 0);
  double lart[5];
  const double p1[2] = {5, 3}, p2[2] = {1, 9};
  C_cal_lartdata(p1, p2, lart);
  EXPECT_EQ(std::vector<double>(lart, lart + 5), (std::vector<double>{0, -1, -3, -5, -1}));

  // Base (-5, 0)-(5, 0), apex (0, 10), arrow line to (0, 15), tail to (20, 15).
  const ELMPTR datum = make(9, {0, 0, 0, -5, 0, 5, 0, 0, 0, 0, 20, 20, 0, 10, 0, 15, 20, 15}, "A");
  Broken b = brk(1, datum);
  ASSERT_EQ(b.iret, 0);
  ELMPTR arw{}, art{}, txt{}, bd1{}, bd2{}, base{};
  C_cptxt_brkdatum(datum, &arw, &art, &txt, &bd1, &bd2, &base);
  ASSERT_NE(txt.hp, 0);
  double rect[4], info[4];
  (void)SSR_ssr_GetNoteInfo(txt, rect, info);
  const std::vector<int32_t> before = contents(datum);
  double pos[2] = {-1, -1};
  const double inside[2] = {(rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2};
  EXPECT_EQ(C_cptxt_moddtmln(1, datum, txt, inside, b.jgeo + 14, pos), 300);
  EXPECT_EQ(contents(datum), before);

  // A boxed letter met by a horizontal arrow line: the arrow line is cut at
  // the box, the tail shrinks to the cut point and the text moves in y only.
  // (The text maker re-routes a datum's text as it puts it, so the letter is
  // added here as it stood before any re-route: a plain member at (25, -1).)
  const ELMPTR boxed = make(9, {0, 0, 0, 0, -5, 0, 5, 0, 0, 0, 25, -1, 10, 0, 15, 0, 20, 0}, "");
  {
    std::vector<int32_t> t = params();
    const double at[2] = {25, -1};
    ELMPTR letter{};
    int32_t r = 1, err = 1;
    C_merpl_puttxt(1, at, t.data(), 3, "\x1D" "A" "\x1F", &letter, &r);
    ASSERT_EQ(r, 0);
    C_merpl_addmem(boxed, 1, 5, &letter, &err);
    ASSERT_EQ(err, 0);
  }
  ELMPTR barw{}, bart{}, btxt{}, b1{}, b2{}, bb{};
  C_cptxt_brkdatum(boxed, &barw, &bart, &btxt, &b1, &b2, &bb);
  ASSERT_NE(btxt.hp, 0);
  double brect[4], binfo[4];
  (void)SSR_ssr_GetNoteInfo(btxt, brect, binfo);
  const double apex[2] = {10, 0}, bend[2] = {15, 0};
  double bpos[2] = {};
  ASSERT_EQ(C_cptxt_moddtmln(1, boxed, btxt, apex, bend, bpos), 0);
  double arrow[5], tail[5];
  ASSERT_EQ(C_mgqry_retrve(barw, 5, 0, arrow), 0);
  ASSERT_EQ(C_mgqry_retrve(bart, 5, 0, tail), 0);
  const double cut[2] = {arrow[1] * arrow[4] + arrow[0] * arrow[2], arrow[1] * arrow[2] - arrow[0] * arrow[4]};
  EXPECT_GT(cut[0], 15.0);  // the arrow line now reaches the box
  EXPECT_NEAR(cut[1], 0.0, 1e-9);
  EXPECT_EQ(tail[3], tail[4]);  // a zero-length tail at the cut point
  EXPECT_NEAR(tail[0] * tail[2] + tail[1] * tail[3], cut[0], 1e-9);
  EXPECT_EQ(bpos[0], 25.0);
  EXPECT_NEAR(bpos[1], -1.0 - (brect[1] + brect[3]) / 2, 1e-9);
  EXPECT_NE(bpos[1], -1.0);

  // A rebuilt datum: text centred, the tail from the arrow line's end to the text point.
  Modify m;
  std::copy(b.jgeo, b.jgeo + 18, m.jgeo);
  m.jgeo[10] = 25, m.jgeo[11] = 30;
  ASSERT_EQ(modify(1, datum, m), 0);
  C_cptxt_brkdatum(datum, &arw, &art, &txt, &bd1, &bd2, &base);
  Broken after = brk(0, datum);
  ASSERT_EQ(after.iret, 0);
  EXPECT_EQ(after.txt[10], 2);
  EXPECT_EQ(after.txt[11], 2);
  EXPECT_NEAR(after.jgeo[14], 0, 1e-9);
  EXPECT_NEAR(after.jgeo[15], 15, 1e-9);
  EXPECT_NEAR(after.jgeo[16], after.jgeo[10], 1e-9);
  EXPECT_NEAR(after.jgeo[17], after.jgeo[11], 1e-9);
  EXPECT_EQ(std::string(after.s, size_t(after.nchar)), "A");
}

// The section line's path ends: a multi-line's first and last points, or
// the crossings of its end strokes (subtype 8) with the path line; its two
// text points. A surface mark's arrow line crossing its frame line 2.
TEST(CompositeText, SectionLineAndSurfaceGeometry) {
  setenv("VG_CODEPAGE", "932", 1);
  open_empty_model();
  const ELMPTR a = store(2, line(0, 10, 0, -2), 8), b = store(2, line(-1, 0, 20, 0), 0);
  const ELMPTR c = store(2, line(20, -2, 20, 10), 8);
  const ELMPTR t1 = text_elm(0, 5, 5, "A"), t2 = text_elm(0, 15, 5, "A");
  const ELMPTR sect = store(3018, std::vector<int32_t>(6, 0), 12);
  make_set(sect, {a.hp, b.hp, c.hp, t1.hp, t2.hp});
  double jgeo[18];
  std::fill(jgeo, jgeo + 18, -7.0);
  C_brktxt_secl_jgeo(sect, jgeo);
  const double want[16] = {0, 0, 20, 0, -7, -7, -7, -7, -7, -7, -7, -7, 5, 5, 15, 5};
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(jgeo[k], want[k], 1e-9) << k;
  const ELMPTR ml = store(21, doubles({1, 1, 5, 5, 9, 1}), 1);
  const ELMPTR sect2 = store(3018, std::vector<int32_t>(6, 0), 12);
  make_set(sect2, {ml.hp});
  C_brktxt_secl_jgeo(sect2, jgeo);
  EXPECT_EQ(std::vector<double>(jgeo, jgeo + 4), (std::vector<double>{1, 1, 9, 1}));

  const ELMPTR arw = store(2, line(0, 0, 10, 10), 7), f2 = store(2, line(0, 10, 10, 0), 13);
  const ELMPTR surf = store(3018, std::vector<int32_t>(6, 0), 11);
  make_set(surf, {arw.hp, f2.hp});
  Broken s = brk(1, surf);
  ASSERT_EQ(s.iret, 0);
  EXPECT_NEAR(s.jgeo[11], std::sqrt(200.0), 1e-9);
  EXPECT_NEAR(s.jgeo[12], 5, 1e-9);
  EXPECT_NEAR(s.jgeo[13], 5, 1e-9);
}

// A text led along a line: the direction runs from the base towards the
// text, and the code is 0 for a text right of (or straight above) its base.
TEST(CompositeText, LeaderAngleAndPosition) {
  UNITS.toler = 0.001;
  const struct {
    double x1, y1, x2, y2, text_y, base_y;
    double ang;
    int32_t hpos;
  } cases[] = {
      {0, 0, 10, 10, 10, 0, 45, 0},  {0, 0, 10, 10, 0, 10, 225, 4}, {10, 10, 0, 0, 10, 0, 45, 0},
      {0, 0, 0, 10, 10, 0, 90, 0},   {0, 0, 0, 10, -5, 0, 270, 4},  {10, 0, 0, 0, 0, 0, 180, 4},
      {0, 0, -10, 10, 10, 0, 135, 4},
  };
  for (const auto& c : cases) {
    const double p[2] = {c.x1, c.y1}, q[2] = {c.x2, c.y2};
    double L[5];
    int32_t iret = 1, hpos = -1;
    C_geom_ptlpt(p, q, L, &iret);
    ASSERT_EQ(iret, 0);
    double ang = -1;
    C_anghpos(L, c.text_y, c.base_y, &hpos, &ang);
    EXPECT_NEAR(ang, c.ang, 1e-9) << c.x2 << "," << c.y2;
    EXPECT_EQ(hpos, c.hpos) << c.x2 << "," << c.y2;
  }
}

// A variable text keeps its padding count through rewrites that keep its
// string (geometry only, parameters only): a later break returns its
// characters without the padding blanks.
TEST(CompositeText, VariableTextKeepsItsPaddingThroughRewrites) {
  setenv("VG_CODEPAGE", "932", 1);
  open_empty_model();
  MODEL.mcurv = 49;
  for (const int32_t iopt : {1, 2}) {
    const ELMPTR var = text_elm(4, 3, 4, "AB  CD  ", 2 << 16);
    Broken b = brk(0, var);
    ASSERT_EQ(b.nchar, 6);
    Modify m;
    std::copy(b.jgeo, b.jgeo + 18, m.jgeo);
    std::copy(b.txt, b.txt + 14, m.txt);
    m.jgeo[0] = 30;
    ASSERT_EQ(modify(iopt, var, m), 0) << iopt;
    int32_t vt = 0;
    ASSERT_EQ(C_cptxt_getvtmax(var, &vt), 0);
    EXPECT_EQ(vt, 2) << iopt;
    b = brk(0, var);
    EXPECT_EQ(std::string(b.s, size_t(b.nchar)), "AB  CD") << iopt;
  }
}

// A single-byte text of blanks breaks to one blank; a two-byte text of
// blanks to nothing.
TEST(CompositeText, TextOfBlanksBreaksToOneBlank) {
  setenv("VG_CODEPAGE", "932", 1);
  open_empty_model();
  const struct {
    int32_t sgt;
    const char* text;
    int32_t nchar;
  } cases[] = {{0, " ", 1}, {0, "   ", 1}, {3, "      ", 1}, {11, "    ", 0}};
  for (const auto& c : cases) {
    const Broken b = brk(0, text_elm(c.sgt, 0, 0, c.text));
    ASSERT_EQ(b.iret, 0);
    EXPECT_EQ(b.nchar, c.nchar) << c.sgt << " '" << c.text << "'";
    if (c.nchar == 1) {
      EXPECT_EQ(b.s[0], ' ');
    }
  }
}

// Option 10 puts the new members into an existing group: no new set, the
// group grows by the members, a plain text joins it too; elmptr must name
// a group.
TEST(CompositeText, MakingIntoAnExistingGroup) {
  setenv("VG_CODEPAGE", "932", 1);
  open_empty_model();
  MODEL.mcurv = 49;
  const ELMPTR group = make(2, {5, 5, 3}, "A");
  auto members = [](ELMPTR g) {
    int32_t isaset = 0, kids = 0, parents = 0, dl = 0;
    C_meqry_qryset(g, &isaset, &kids, &parents, &dl);
    return kids;
  };
  ASSERT_EQ(members(group), 2);
  const int32_t before = elements_in_model();
  std::vector<int32_t> t = params();
  char text[8] = "M6";
  double leader[6] = {0, 0, 10, 10, 14, 10};
  const int32_t arrow_mark[2] = {3018, 1};
  ELMPTR into = group;
  int32_t iret = -1;
  C_cptxt_maktxt(10, arrow_mark, leader, t.data(), 2, text, &into, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(into.hp, group.hp);
  const int32_t grown = members(group);
  EXPECT_GE(grown, 4);  // arrow line, tail (when it has a length), text
  EXPECT_EQ(elements_in_model(), before + grown - 2);  // no new set
  const int32_t plain_text[2] = {1000, 0};
  double at[2] = {40, 40};
  C_cptxt_maktxt(10, plain_text, at, t.data(), 2, text, &into, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(into.hp, group.hp);
  EXPECT_EQ(members(group), grown + 1);
  // A text is no group: refused, nothing stored.
  const ELMPTR lone = text_elm(0, 0, 0, "X");
  const int32_t now = elements_in_model();
  ELMPTR bad = lone;
  C_cptxt_maktxt(10, arrow_mark, leader, t.data(), 2, text, &bad, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(elements_in_model(), now);
}

// The tail point's side: right of the base, or above it for a leader
// straight up (x equal within the tolerance), gives 0.
TEST(CompositeText, TailPointSideOfAVerticalLeader) {
  UNITS.toler = 0.001;
  const struct {
    int32_t proc;
    double tx, ty, hspace;
    int32_t hpos;
  } cases[] = {
      {0, 0, 10, 1, 0},      {0, -1e-9, 10, 1, 0}, {1, -1e-9, 10, 1, 0}, {1, -1e-9, 10, 20, 0},
      {0, -1e-9, -10, 1, 4}, {1, 1e-9, -10, 1, 4}, {0, 5, 10, 1, 0},     {0, -5, 10, 1, 4},
  };
  for (const auto& c : cases) {
    const double base[2] = {0, 0}, txt[2] = {c.tx, c.ty};
    double tail[2] = {}, L = 0;
    int32_t hpos = -1;
    C_cptxt_arwhpos(c.proc, 1, base, txt, c.hspace, 1.0, tail, &L, &hpos);
    EXPECT_EQ(hpos, c.hpos) << c.proc << " " << c.tx << "," << c.ty;
    if (std::fabs(c.hspace) >= L) {
      EXPECT_NEAR(tail[0], (c.hpos == 0 ? 1.1 : -1.1) * UNITS.toler, 1e-12);  // towards the text's side
    }
  }
}
