// Instances through the view walk: dittos, symbols and parts broken up into
// moved, scaled, mirrored and coloured copies that reach the records once
// each; undefined symbols, kind-30 parts and details that reach themselves
// give nothing and change nothing; a walk leaves the instance and its
// committed copies but no copy of a nested instance; the walk's traversal
// state is kept; a detail whose member chain leaves it is left where it
// leaves (no more copies than it holds, no walk through the view).
#include "../elements/hand_model.h"
#include "road_env.h"
#include "roadfix.h"

#include "elmstore.h"
#include "expand.h"
#include "meqry.h"
#include "mltmi.h"
#include "nls_strk.h"
#include "parts.h"
#include "elmtypes.h"
#include "qdconvert.h"
#include "import/qdaccount.h"
#include "qdimport.h"
#include "subcore.h"
#include "units.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VG_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VG_TEST_ASAN 1
#endif
#ifdef VG_TEST_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

struct Seg {
  double x1, y1, x2, y2;
  int32_t r, g, b;
};

std::vector<Seg> segments() {
  std::vector<Seg> got;
  segmentinfo s{};
  for (int32_t r = QDIMPORT_GetFirstSegment(nullptr, &s); r == 1; r = QDIMPORT_GetNextSegment(nullptr, &s))
    got.push_back({s.x1, s.y1, s.x2, s.y2, s.r, s.g, s.b});
  return got;
}

int32_t count(const std::vector<Seg>& got, double x1, double y1, double x2, double y2, double tol = 1e-6) {
  int32_t n = 0;
  for (const Seg& s : got) {
    const bool fwd = std::fabs(s.x1 - x1) < tol && std::fabs(s.y1 - y1) < tol && std::fabs(s.x2 - x2) < tol &&
                     std::fabs(s.y2 - y2) < tol;
    const bool back = std::fabs(s.x1 - x2) < tol && std::fabs(s.y1 - y2) < tol && std::fabs(s.x2 - x1) < tol &&
                      std::fabs(s.y2 - y1) < tol;
    n += fwd || back;
  }
  return n;
}

// Segments as sortable tuples, rounded to 1e-6.
std::vector<std::tuple<long, long, long, long, int32_t>> canonical(const std::vector<Seg>& got) {
  std::vector<std::tuple<long, long, long, long, int32_t>> v;
  for (const Seg& s : got)
    v.emplace_back(std::lround(s.x1 * 1e6), std::lround(s.y1 * 1e6), std::lround(s.x2 * 1e6), std::lround(s.y2 * 1e6),
                   s.r << 16 | s.g << 8 | s.b);
  std::sort(v.begin(), v.end());
  return v;
}

// Bytes the process holds allocated now: the break-up keeps its flags
// between walks, so a walk that sized them from a damaged pointer shows.
#ifdef VG_TEST_ASAN
size_t heap_in_use() { return __sanitizer_get_current_allocated_bytes(); }
#else
size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
#endif

std::vector<int32_t> words(const std::vector<double>& d) {
  std::vector<int32_t> w(d.size() * 2);
  if (!d.empty()) std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  return w;
}

ELMPTR store(int32_t type, std::vector<int32_t> w, int32_t sub = 0, int32_t colour = 5, int32_t style = 1,
             int32_t end1 = 0, int32_t end2 = 0) {
  if (w.empty()) w.assign(2, 0);
  int32_t hd[8] = {type, sub, 1, style, 0, colour, end1, end2};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << type;
  return p;
}

ELMPTR line(double x1, double y1, double x2, double y2, int32_t colour = 5, int32_t end1 = 0, int32_t end2 = 0) {
  const double len = std::hypot(x2 - x1, y2 - y1), A = -(y2 - y1) / len, B = (x2 - x1) / len;
  return store(ELM_LINE, words({A, B, A * x1 + B * y1, x1 * B - y1 * A, x2 * B - y2 * A}), 0, colour, 1, end1, end2);
}

struct Note {
  double x = 0, y = 0, h = 2.5, w = 2, s = 0.5, vs = 1;
  uint32_t angle = 0;
  int32_t colour = 3;
};
ELMPTR note(const Note& n) {
  const std::string text("\0A\0B", 4);
  std::vector<int32_t> w(16 + 1, 0x20202020);
  auto put = [&](int byte, double v) { std::memcpy(reinterpret_cast<char*>(w.data()) + byte, &v, 8); };
  put(0, n.h), put(12, n.x), put(20, n.y), put(28, n.w), put(40, n.s), put(48, n.vs), put(56, 0.0);
  w[2] = int32_t(n.angle & 0xFFFF);
  w[9] = 0;
  std::memcpy(w.data() + 16, text.data(), text.size());
  return store(ELM_TEXT, w, 10, n.colour);
}

// An empty detail (a 3007 owner with empty class chains), entered in the
// detail list.
ELMPTR detail(int32_t sub = 0) {
  const int32_t header[8] = {ELM_DETAIL, sub, 0, 0, 0, 0, 0, 0};
  ELMPTR d{};
  EXPECT_EQ(C_mgcrt_stodata(header, 30, &d), 0);
  const int32_t a = vgk_h4(d.hp + HW_DATA1);
  for (int32_t k = 0; k < 24; ++k) (void)vgk_d4_put(a + 2 + k, d.hp);
  return d;
}

// Makes `d` the owner of the elements stored until `in_view` is called.
void in_detail(ELMPTR d) { MODEL.mcurd = d.hp; }
void in_view() { MODEL.mcurd = 0; }

// An instance of `type` at (x, y) with direction angle, scale, mirror flag
// and reference word.
ELMPTR instance(int32_t type, int32_t sub, double x, double y, double angle, double scale, int32_t mirror,
                int32_t ref, int32_t colour) {
  const double c = std::fabs(std::cos(angle)) < 1e-12 ? 0.0 : std::cos(angle);
  std::vector<int32_t> w = words({x, y, c, std::sin(angle), scale});
  w.push_back(mirror);
  w.push_back(ref);
  return store(type, w, sub, colour);
}
constexpr double kQuarter = 1.5707963267948966;

// Symbol n of the model's symbol list names detail d.
void define_symbol(int32_t n, ELMPTR d) {
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list), 0);
  const int32_t plen = C_mgqry_getdleng(list);
  if (plen < 4 * n) {
    int32_t dp = 0;
    ASSERT_EQ(C_mgcrt_expdata(2, list, 4 * n - plen, plen, &dp), 0);
  }
  const int32_t a = vgk_h4(list.hp + HW_DATA1);
  for (int32_t k = plen; k < 4 * n; ++k) (void)vgk_d4_put(a + 2 + k, 0);
  (void)vgk_d4_put(a + 2 + 4 * (n - 1), d.hp);
}

class RoadBreak : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    setenv("VG_CODEPAGE", "932", 1);
    UNITS.upi = 25.4;  // millimetres
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
    new_model();
    // A stroke table without glyphs: every character draws its lattice.
    const std::string table = dir_ + "/stroktab.dat";
    FILE* f = std::fopen(table.c_str(), "wb");
    const unsigned char empty[6] = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(std::fwrite(empty, 1, sizeof empty, f), sizeof empty);
    std::fclose(f);
    ASSERT_EQ(newgetstrks(1, table.c_str(), 0, nullptr, nullptr), 0);
    STRK.Font[0].InitialFlag = 1;
    STRK.Font[0].Info = STRK.DefInfo[0];
    STRK.VGCHAR1[0].Initial = 1;
    for (int c = 0; c < 256; ++c) STRK.VGCHAR1[0].Table[c] = uint16_t(0x42 | c << 8);
    STRK.VGCHAR1[0].Table[int(' ')] = uint16_t(0x41 | 0x40 << 8);
  }
  void TearDown() override {
    QDIMPORT_freeall();
    RoadHome::TearDown();
  }
  void new_model() {
    roadfix::Drawing d;
    d.lines = 0;
    ASSERT_NE(roadfix::build_model(d), 0);
    MODEL.mcurv = 49;
    MODEL.mcurd = 0;
  }
  std::vector<Seg> walk() {
    in_view();
    (void)C_mgqry_update(1);
    _qdimport_view v{};
    EXPECT_EQ(QDIMPORT_GetFirstView(&v), 1);
    return segments();
  }
  // A chain of `depth` details, detail k holding its line (0, k)-(10, k) and
  // a ditto of detail k + 1, and a ditto of the first in the view at (100, 0).
  void chain_of_dittos(int depth) {
    std::vector<ELMPTR> chain;
    for (int k = 0; k < depth; ++k) chain.push_back(detail());
    for (int k = 0; k < depth; ++k) {
      in_detail(chain[size_t(k)]);
      line(0, k, 10, k);
      if (k + 1 < depth) instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, chain[size_t(k) + 1].hp, 5);
    }
    in_view();
    instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, chain[0].hp, 5);
  }
};

}  // namespace

TEST_F(RoadBreak, DittoCopiesAreMovedScaledTurnedAndColoured) {
  for (int32_t colour : {4, 0}) {
    const ELMPTR d = detail();
    in_detail(d);
    line(0, 0, 10, 0, 5);
    note({.x = 0, .y = 5});
    in_view();
    instance(ELM_DITTO, 0, 100, 50, kQuarter, 2, 0, d.hp, colour);
    const std::vector<Seg> got = walk();
    ASSERT_EQ(count(got, 100, 50, 100, 70), 1) << colour;

    // The same records as the line and the note placed by hand.
    new_model();
    line(100, 50, 100, 70, colour == 0 ? 5 : colour);
    note({.x = 90, .y = 50, .h = 5, .w = 4, .s = 1, .vs = 2, .angle = 900, .colour = colour == 0 ? 3 : colour});
    const std::vector<Seg> want = walk();
    ASSERT_GT(want.size(), 1u);
    EXPECT_EQ(canonical(got), canonical(want)) << "ditto colour " << colour;
    new_model();
  }
}

TEST_F(RoadBreak, MirroredSymbolIsReflectedAboutItsAxis) {
  const ELMPTR d = detail();
  in_detail(d);
  line(0, 1, 4, 1);
  in_view();
  define_symbol(1, d);
  instance(ELM_SYMBOL, 0, 100, 50, 0, 1, 1, 1, 0);
  const std::vector<Seg> got = walk();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].x1, 100, 1e-9);
  EXPECT_NEAR(got[0].y1, 49, 1e-9);
  EXPECT_NEAR(got[0].x2, 104, 1e-9);
  EXPECT_NEAR(got[0].y2, 49, 1e-9);
}

TEST_F(RoadBreak, NestedDittosTakeTheOuterColour) {
  const ELMPTR inner = detail();
  in_detail(inner);
  line(0, 0, 10, 0, 6);
  const ELMPTR outer = detail();
  in_detail(outer);
  instance(ELM_DITTO, 0, 0, 0, kQuarter, 3, 0, inner.hp, 5);
  in_view();
  instance(ELM_DITTO, 0, 100, 100, kQuarter, 2, 0, outer.hp, 4);
  const std::vector<Seg> got = walk();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(count(got, 100, 100, 40, 100), 1);
  new_model();
  line(0, 0, 1, 0, 4);
  const std::vector<Seg> four = walk();
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(std::tie(got[0].r, got[0].g, got[0].b), std::tie(four[0].r, four[0].g, four[0].b));
}

// A walk leaves the instance it broke up and its copies, committed; the
// copy of a nested instance was expanded and is gone. The walk is made once
// per loaded drawing: a second walk meets the instance again and breaks it
// up beside the first copies.
TEST_F(RoadBreak, WalkKeepsTheInstanceAndItsCommittedCopiesOnly) {
  const ELMPTR inner = detail();
  in_detail(inner);
  line(0, 0, 10, 0);
  const ELMPTR outer = detail();
  in_detail(outer);
  instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, inner.hp, 5);
  in_view();
  const ELMPTR ditto = instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, outer.hp, 5);
  (void)C_mgqry_update(1);
  const int32_t before = elements_in_model();
  ASSERT_EQ(walk().size(), 1u);
  EXPECT_EQ(elements_in_model(), before + 1);  // the line's copy, not the inner ditto's
  int32_t err = 1;
  C_mgqry_ptrchk(ditto, &err);
  EXPECT_EQ(err, 0);
  ELMPTR uncommitted{};
  C_mgqry_lstnx(ELMPTR{0, 0}, &uncommitted);
  EXPECT_EQ(uncommitted.hp, 0);

  const std::vector<Seg> again = walk();
  EXPECT_EQ(count(again, 100, 0, 110, 0), 2);
  EXPECT_EQ(elements_in_model(), before + 2);
}

TEST_F(RoadBreak, UndefinedSymbolsKind30PartsAndLoopsGiveNothing) {
  const ELMPTR d = detail();
  in_detail(d);
  line(0, 0, 10, 0);
  const ELMPTR self = detail();  // holds a ditto of itself
  in_detail(self);
  line(0, 0, 5, 0);
  const ELMPTR loop_a = detail(), loop_b = detail();  // a part of b in a, a ditto of a in b
  in_detail(loop_a);
  instance(ELM_PART, 0, 0, 0, 0, 1, 0, loop_b.hp, 5);
  in_detail(loop_b);
  instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, loop_a.hp, 5);
  in_detail(self);
  instance(ELM_DITTO, 0, 1, 1, 0, 1, 0, self.hp, 5);
  in_view();
  line(0, 20, 10, 20);
  instance(ELM_SYMBOL, 0, 50, 50, 0, 1, 0, 7, 5);   // symbol 7 has no entry
  instance(ELM_PART, 30, 60, 60, 0, 1, 0, d.hp, 5);  // kind 30: not broken up
  instance(ELM_DITTO, 0, 70, 70, 0, 1, 0, self.hp, 5);
  instance(ELM_PART, 0, 80, 80, 0, 1, 0, loop_a.hp, 5);
  instance(ELM_DITTO, 0, 90, 90, 0, 1, 0, 999999, 5);  // names nothing
  line(0, 30, 10, 30);
  (void)C_mgqry_update(1);
  const int32_t before = elements_in_model();
  const std::vector<Seg> got = walk();
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(count(got, 0, 20, 10, 20), 1);
  EXPECT_EQ(count(got, 0, 30, 10, 30), 1);
  EXPECT_EQ(elements_in_model(), before);
}

// A variable-text group whose first-member word (read from the drawing)
// names no element is left as it is: it gives nothing and the model is not
// changed, the rest of the view is converted, and the break-up's flags are
// not sized from the word (a negative word asked for some 2^64 flags and
// aborted the import; 0x7FFFFFF0 held on to 179 MB).
TEST_F(RoadBreak, VariableTextGroupWhoseMemberWordNamesNoElementStaysAsItIs) {
  struct Case {
    int32_t member;  // 0: the group's own symbol, sound
    const char* what;
  } cases[] = {
      {0, "sound"},
      {int32_t(0x8b0000fd), "negative"},
      {0x7ffffff0, "far past the headers"},
      {0x7ffffff0 / 12 * 12 + 1, "of a header's form, past the headers"},
      {-11, "of a header's form, negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    new_model();
    const ELMPTR sym = detail();
    in_detail(sym);
    line(0, 3, 10, 3);
    in_view();
    define_symbol(1, sym);
    line(0, 20, 10, 20);
    const ELMPTR inst = instance(ELM_SYMBOL, 0, 100, 0, 0, 1, 0, 1, 5);
    const ELMPTR group = store(ELM_COMPOUND, words({0, 0}), 5);
    make_set(group, {inst.hp, note({.x = 1, .y = 1}).hp});
    if (c.member != 0) (void)vgk_d4_put(vgk_h4(group.hp + HW_DATA1) + 3, c.member);
    (void)C_mgqry_update(1);
    const int32_t before = elements_in_model();
    const size_t heap = heap_in_use();
    const std::vector<Seg> got = walk();
    EXPECT_LT(heap_in_use(), heap + (16u << 20)) << "bytes held after the walk";
    EXPECT_EQ(count(got, 0, 20, 10, 20), 1);
    if (c.member == 0) {
      EXPECT_EQ(count(got, 100, 3, 110, 3), 1);  // the symbol's line
      continue;
    }
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(elements_in_model(), before);
  }
}

TEST_F(RoadBreak, EachElementAndCopyOnceAndTheWalkStateKept) {
  const ELMPTR d = detail();
  in_detail(d);
  line(0, 0, 1, 0);
  store(2002, words({5, 5, 1, 0, 2}), 3);  // a rivet of 2 mm
  const ELMPTR dl = line(0, 10, 8, 10, 5, 1, 1);
  make_set(store(ELM_DIMENSION, words({0, 0})), {dl.hp});
  store(ELM_HATCH, std::vector<int32_t>(17, 0));
  in_view();
  line(0, -10, 1, -10);
  instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, d.hp, 0);
  line(0, -20, 1, -20);
  instance(ELM_DITTO, 0, 200, 0, 0, 1, 0, d.hp, 0);
  const int32_t level = TRVSV.level;
  const std::vector<Seg> got = walk();
  EXPECT_EQ(TRVSV.level, level);
  EXPECT_EQ(count(got, 0, -10, 1, -10), 1);
  EXPECT_EQ(count(got, 0, -20, 1, -20), 1);
  for (double x : {100.0, 200.0}) {
    EXPECT_EQ(count(got, x, 0, x + 1, 0), 1) << x;
    EXPECT_EQ(count(got, x + 4, 5, x + 6, 5), 1) << x;    // the rivet's strokes
    EXPECT_EQ(count(got, x, 10, x + 8, 10), 1) << x;      // the dimension line
    EXPECT_EQ(count(got, x, 10, x + 3, 11), 1) << x;      // and its arrowheads
    EXPECT_EQ(count(got, x + 8, 10, x + 5, 11), 1) << x;
  }
}

// Rounded segments in the order they reached the records.
std::vector<std::tuple<long, long, long, long>> in_order(const std::vector<Seg>& got) {
  std::vector<std::tuple<long, long, long, long>> v;
  for (const Seg& s : got)
    v.emplace_back(std::lround(s.x1 * 1e6), std::lround(s.y1 * 1e6), std::lround(s.x2 * 1e6), std::lround(s.y2 * 1e6));
  return v;
}

// A dimension (two lines with arrowheads, then its text) copied out of a
// symbol or a ditto keeps its members' order: the records come in the
// order of the same dimension drawn in the view.
TEST_F(RoadBreak, CopiedDimensionsKeepTheirMemberOrder) {
  auto dimension = [](double x, double y) {
    const ELMPTR l1 = line(x, y, x + 8, y, 5, 1, 1);
    const ELMPTR l2 = line(x, y + 2, x + 8, y + 2, 5, 0, 17);
    const ELMPTR t = note({.x = x + 2, .y = y + 3});
    make_set(store(ELM_DIMENSION, words({0, 0})), {l1.hp, l2.hp, t.hp});
  };
  new_model();
  dimension(100, 50);
  const std::vector<Seg> want = walk();
  ASSERT_GT(want.size(), 4u);
  for (int32_t type : {ELM_SYMBOL, ELM_DITTO}) {
    new_model();
    const ELMPTR d = detail();
    in_detail(d);
    dimension(0, 0);
    in_view();
    if (type == ELM_SYMBOL) define_symbol(1, d);
    instance(type, 0, 100, 50, 0, 1, 0, type == ELM_SYMBOL ? 1 : d.hp, 0);
    EXPECT_EQ(in_order(walk()), in_order(want)) << type;
  }
}

// A variable-text group copied out of a ditto keeps its symbol as its first
// member and its texts after it.
TEST_F(RoadBreak, CopiedVariableTextGroupKeepsItsSymbolFirst) {
  const ELMPTR sym = detail();
  in_detail(sym);
  line(0, 0, 4, 0);
  const ELMPTR d = detail();
  in_detail(d);
  const ELMPTR inst = instance(ELM_SYMBOL, 0, 0, 0, 0, 1, 0, 1, 5);
  const ELMPTR value = note({.x = 1, .y = 1});
  const ELMPTR other = note({.x = 1, .y = 4});
  make_set(store(ELM_COMPOUND, words({0, 0}), 5), {inst.hp, value.hp, other.hp});
  in_view();
  define_symbol(1, sym);
  const ELMPTR ditto = instance(ELM_DITTO, 0, 100, 50, 0, 1, 0, d.hp, 0);
  (void)C_mgqry_update(1);
  (void)C_mltmi_mitrvs(1, 0, 1);
  ASSERT_EQ(C_fksy1_ccvvtt(ditto), 0);
  ELMPTR group{0, 0};
  for (ELMPTR n{0, 0}; C_mgqry_lstnx(n, &n), n.hp != 0;)
    if (C_mgqry_getgt(n) == ELM_COMPOUND) group = n;
  ASSERT_NE(group.hp, 0);
  ELMPTR members[3] = {};
  C_meqry_getmem(group, 3, 0, members);
  EXPECT_EQ(C_mgqry_getgt(members[0]), ELM_SYMBOL);
  ASSERT_EQ(C_mgqry_getgt(members[1]), ELM_TEXT);
  ASSERT_EQ(C_mgqry_getgt(members[2]), ELM_TEXT);
  auto text_y = [](ELMPTR e) {
    int32_t w[7] = {};
    EXPECT_EQ(C_mgqry_retrve_l(e, 7, 0, w), 0);
    double y = 0;
    std::memcpy(&y, w + 5, 8);
    return y;
  };
  EXPECT_NEAR(text_y(members[1]), 51, 1e-9);
  EXPECT_NEAR(text_y(members[2]), 54, 1e-9);
}

// Parts nested three deep, each placed turned and moved: a part's members
// are stored where they are drawn, so each level reaches the records where
// its holder stores it, whatever the axes above it.
TEST_F(RoadBreak, NestedPartsReachTheRecordsWhereTheyAreStored) {
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double axes[3][5] = {{100, 50, c, s, 1}, {-20, 10, 0, 1, 1}, {5, -7, c, -s, 2}};
  ELMPTR owner{MD.cmno, 49};
  ELMPTR holders[3];
  for (int k = 0; k < 3; ++k) {
    ELMPTR part{};
    ASSERT_EQ(C_parts_createph(1, 10, axes[k], &holders[k]), 0);
    ASSERT_EQ(C_parts_createp(10, holders[k], owner, axes[k], &part), 0);
    owner = holders[k];
  }
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);  // elements inside holders may be stored
  for (int k = 0; k < 3; ++k) {
    MODEL.mcurd = holders[k].hp;
    line(-10, -10 - k, 30, -10 - k);
  }
  C_parts_stmodelm(modelm);
  const std::vector<Seg> got = walk();
  EXPECT_EQ(got.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(count(got, -10, -10 - k, 30, -10 - k), 1) << "level " << k;
}

// A chain of details, each holding its line (0, k)-(10, k) and a ditto of the
// next: every level reaches the records, however deep the chain.
TEST_F(RoadBreak, ChainsOfDittosOfAnyDepthDeliverEveryLevel) {
  for (int depth : {100, 102}) {
    SCOPED_TRACE(depth);
    new_model();
    chain_of_dittos(depth);
    const std::vector<Seg> got = walk();
    EXPECT_EQ(got.size(), size_t(depth));
    int32_t levels = 0;
    for (int k = 0; k < depth; ++k) levels += count(got, 100, k, 110, k);
    EXPECT_EQ(levels, depth);
    QDIMPORT_freeall();
  }
}

// A chain thousands of levels deep: one pass per level, each looking only at
// what the level before made, so the whole chain takes no longer than its
// levels (a break-up that walked every new element on every pass would take
// the square of the depth: some 10^8 element visits here, past the test's
// time limit in ctest).
TEST_F(RoadBreak, DeepChainsAreBrokenUpInTimeLinearInTheirDepth) {
  const int depth = 15000;
  chain_of_dittos(depth);
  const std::vector<Seg> got = walk();
  ASSERT_EQ(got.size(), size_t(depth));
  for (int k = 0; k < depth; ++k) ASSERT_NEAR(got[size_t(k)].y1, k, 1e-9) << k;
}

// The instances a level brings in are expanded in group order, by
// increasing header pointer, not in the order the list of new elements
// holds them (groups before instances: S, A, B). An outer detail holds a
// ditto of A, a variable-text group of symbol S and a ditto of B; the copy
// walks the detail class by class, so the dittos' copies take the lower
// headers and the lines come as A, B, S.
TEST_F(RoadBreak, InstancesOfALevelAreExpandedInGroupOrder) {
  const ELMPTR a = detail(), b = detail(), sym = detail(), outer = detail();
  in_detail(a);
  line(0, 1, 10, 1);
  in_detail(b);
  line(0, 2, 10, 2);
  in_detail(sym);
  line(0, 3, 10, 3);
  in_detail(outer);
  instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, a.hp, 5);
  const ELMPTR inst = instance(ELM_SYMBOL, 0, 0, 0, 0, 1, 0, 1, 5);
  make_set(store(ELM_COMPOUND, words({0, 0}), 5), {inst.hp, note({.x = 1, .y = 1}).hp});
  instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, b.hp, 5);
  in_view();
  define_symbol(1, sym);
  instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, outer.hp, 0);
  std::vector<double> lines;
  for (const Seg& s : walk())
    if (std::fabs(s.x2 - s.x1) > 9) lines.push_back(s.y1);
  EXPECT_EQ(lines, (std::vector<double>{1, 2, 3}));
}

// Only the details that reach themselves stop: an outer detail holding an
// instance of a detail that holds itself, or of one of two details that
// hold each other, gives its own members; the looping instances give
// nothing and leave no copy behind.
TEST_F(RoadBreak, OnlyTheDetailsThatReachThemselvesStop) {
  const ELMPTR self = detail(), loop_a = detail(), loop_b = detail(), outer = detail();
  in_detail(self);
  line(0, 5, 5, 5);
  instance(ELM_DITTO, 0, 1, 1, 0, 1, 0, self.hp, 5);
  in_detail(loop_a);
  line(0, 6, 5, 6);
  instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, loop_b.hp, 5);
  in_detail(loop_b);
  line(0, 7, 5, 7);
  instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, loop_a.hp, 5);
  in_detail(outer);
  line(0, 0, 10, 0);
  instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, self.hp, 5);
  instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, loop_b.hp, 5);
  in_view();
  line(0, 20, 10, 20);
  instance(ELM_DITTO, 0, 50, 50, 0, 1, 0, outer.hp, 5);
  instance(ELM_DITTO, 0, 70, 70, 0, 1, 0, loop_a.hp, 5);
  line(0, 30, 10, 30);
  (void)C_mgqry_update(1);
  const int32_t before = elements_in_model();
  const std::vector<Seg> got = walk();
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(count(got, 0, 20, 10, 20), 1);
  EXPECT_EQ(count(got, 50, 50, 60, 50), 1);
  EXPECT_EQ(count(got, 0, 30, 10, 30), 1);
  EXPECT_EQ(elements_in_model(), before + 1) << "the outer detail's line stays as its copy";
}

// Damaged member chains of a detail of two lines and two splines, with
// twelve dittos in the view: its last line leads on into the view holding
// the dittos (where their copies are added), or its last spline back to its
// first (the splines are copied in a pass of their own, the lines after).
// Each instance's walk ran on until its step bound, the model's headers,
// and its copies raised the bound of the next: the model doubled with every
// instance. A detail's walk now meets only its own elements, each once: a
// damaged instance stops (bad-model flag raised, the instance not drawn)
// having made at most its detail's copies, and the rest of the view is
// drawn. The sound detail gives every copy.
TEST_F(RoadBreak, DamagedDetailChainsMakeNoMoreCopiesThanTheDetailHolds) {
  constexpr int kDittos = 12, kMembers = 4;
  const std::vector<double> bay = {1, 0, 1, 1, 0, 0, 10, 0, 1, 0, 1, 0, 10, 0, 10, 0, 0.0};
  enum class Chain { sound, line_into_the_view, spline_back_to_the_first };
  for (Chain c : {Chain::sound, Chain::line_into_the_view, Chain::spline_back_to_the_first}) {
    SCOPED_TRACE(int(c));
    new_model();
    const ELMPTR d = detail();
    in_detail(d);
    line(0, 0, 10, 0);
    const ELMPTR line2 = line(0, 1, 10, 1);
    const ELMPTR spline1 = store(ELM_SPLINE, words(bay)), spline2 = store(ELM_SPLINE, words(bay));
    in_view();
    line(0, -10, 10, -10);
    const ELMPTR first = instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, d.hp, 5);
    for (int k = 1; k < kDittos; ++k) instance(ELM_DITTO, 0, 100 + 20.0 * k, 0, 0, 1, 0, d.hp, 5);
    (void)C_mgqry_update(1);
    ASSERT_EQ(vgk_h4(line2.hp + HW_DOWN), d.hp);
    ASSERT_EQ(vgk_h4(spline2.hp + HW_DOWN), d.hp);
    if (c == Chain::line_into_the_view) (void)vgk_h4_put(line2.hp + HW_DOWN, first.hp);
    if (c == Chain::spline_back_to_the_first) (void)vgk_h4_put(spline2.hp + HW_DOWN, spline1.hp);
    (void)C_subcore_msgflg(10);
    const uint32_t taken = vgk_crt_headers_taken();
    const std::vector<Seg> got = walk();
    EXPECT_LE(vgk_crt_headers_taken() - taken, uint32_t(kDittos * kMembers)) << "headers the walk made";
    EXPECT_EQ(count(got, 0, -10, 10, -10), 1);
    EXPECT_EQ(C_subcore_msgflg(7), c == Chain::sound ? 0 : 1);
    if (c == Chain::sound) {
      EXPECT_EQ(vgk_crt_headers_taken() - taken, uint32_t(kDittos * kMembers));
      EXPECT_EQ(got.size(), size_t(1 + 2 * kDittos));  // the lines (the splines come as polylines)
      EXPECT_EQ(count(got, 100, 0, 110, 0), 1);
      EXPECT_EQ(count(got, 320, 1, 330, 1), 1);
    } else {
      EXPECT_EQ(got.size(), 1u);
    }
    (void)C_subcore_msgflg(10);
    QDIMPORT_freeall();
  }
}

// A detail whose ditto of another detail leads on into the view holding
// 30,000 dittos of it: the break-up's search for details that reach
// themselves walked the chain through every ditto of the view for every
// instance, some 900 million steps (past ctest's time limit many times
// over). The search now stops where the chain leaves the detail, and the
// expansion finds the chain damaged: the instances are not drawn (the
// bad-model flag raised), the lines around them are.
TEST_F(RoadBreak, ADetailChainRunningIntoAViewOfManyInstancesIsLeftWhereItLeaves) {
  constexpr int kDittos = 30000;
  const ELMPTR e = detail();
  in_detail(e);
  line(0, 0, 10, 0);
  const ELMPTR d = detail();
  in_detail(d);
  const ELMPTR inner = instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, e.hp, 5);
  in_view();
  line(0, -10, 10, -10);
  const ELMPTR first = instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, d.hp, 5);
  for (int k = 1; k < kDittos; ++k) instance(ELM_DITTO, 0, 100 + 20.0 * k, 0, 0, 1, 0, d.hp, 5);
  line(0, -20, 10, -20);
  (void)C_mgqry_update(1);
  ASSERT_EQ(vgk_h4(inner.hp + HW_DOWN), d.hp);
  (void)vgk_h4_put(inner.hp + HW_DOWN, first.hp);
  (void)C_subcore_msgflg(10);
  const uint32_t taken = vgk_crt_headers_taken();
  const std::vector<Seg> got = walk();
  EXPECT_EQ(vgk_crt_headers_taken(), taken);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(count(got, 0, -10, 10, -10), 1);
  EXPECT_EQ(count(got, 0, -20, 10, -20), 1);
  EXPECT_EQ(C_subcore_msgflg(7), 1);
  (void)C_subcore_msgflg(10);
}

// Each detail holding two dittos of the next, 1 and 2^k apart, the last
// one a line: with room, every copy of every level reaches the records;
// sixteen deep with the model held to a few thousand headers, the break-up
// fails when the model is full, its copies are discarded and the records
// around it are delivered.
TEST_F(RoadBreak, FanOutsDeliverEveryCopyOrFailCleanlyWhenTheModelFills) {
  struct Case {
    int depth;
    bool held;
  } cases[] = {{6, false}, {16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    new_model();
    std::vector<ELMPTR> chain;
    for (int k = 0; k < c.depth; ++k) chain.push_back(detail());
    for (int k = 0; k < c.depth; ++k) {
      in_detail(chain[size_t(k)]);
      if (k + 1 < c.depth) {
        instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, chain[size_t(k) + 1].hp, 5);
        instance(ELM_DITTO, 0, 0, double(1 << k), 0, 1, 0, chain[size_t(k) + 1].hp, 5);
      } else {
        line(0, 0, 1, 0);
      }
    }
    in_view();
    line(0, -10, 10, -10);
    instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, chain[0].hp, 5);
    line(0, -20, 10, -20);
    (void)C_mgqry_update(1);
    if (c.held) MODEL.mhamax = MODEL.munint + 12 * 3000;
    const int32_t before = elements_in_model();
    const std::vector<Seg> got = walk();
    EXPECT_EQ(count(got, 0, -10, 10, -10), 1);
    EXPECT_EQ(count(got, 0, -20, 10, -20), 1);
    const int copies = 1 << (c.depth - 1);
    if (c.held) {
      EXPECT_EQ(got.size(), 2u);
      EXPECT_EQ(elements_in_model(), before);
    } else {
      EXPECT_EQ(got.size(), size_t(copies) + 2);
      int32_t found = 0;
      for (int y = 0; y < copies; ++y) found += count(got, 100, y, 101, y);
      EXPECT_EQ(found, copies);
    }
    QDIMPORT_freeall();
  }
}

namespace {

// A reference part (kind 30) with its holder at `axis` in `owner`: the
// holder holds the line (0, 3)-(10, 3), a ditto of a detail holding the line
// (0, 7)-(10, 7) and a nested part holding the line (0, 9)-(10, 9).
ELMPTR reference_part(ELMPTR owner, const double* axis) {
  const double identity[5] = {0, 0, 1, 0, 1};
  ELMPTR h{}, p{}, nested_h{}, nested_p{};
  EXPECT_EQ(C_parts_createph(1, 30, axis, &h), 0);
  EXPECT_EQ(C_parts_createp(30, h, owner, axis, &p), 0);
  const ELMPTR inner = detail();
  in_detail(inner);
  line(0, 7, 10, 7);
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);  // elements inside holders may be stored
  in_detail(h);
  line(0, 3, 10, 3);
  instance(ELM_DITTO, 0, 0, 0, 0, 1, 0, inner.hp, 5);
  EXPECT_EQ(C_parts_createph(1, 10, identity, &nested_h), 0);
  EXPECT_EQ(C_parts_createp(10, nested_h, h, identity, &nested_p), 0);
  in_detail(nested_h);
  line(0, 9, 10, 9);
  C_parts_stmodelm(modelm);
  return p;
}

// The live headers of the model.
std::vector<int32_t> live_headers() {
  std::vector<int32_t> live;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    int32_t err = 1;
    C_mgqry_ptrchk(ELMPTR{MD.cmno, hp}, &err);
    if (err == 0) live.push_back(hp);
  }
  return live;
}

// The members of owner o in chain order, class by class.
std::vector<ELMPTR> members_of(ELMPTR o) {
  std::vector<ELMPTR> got;
  const int32_t a = vgk_h4(o.hp + HW_DATA1);
  for (int32_t c = 0; c < 8; ++c)
    for (int32_t e = vgk_d4(a + 2 + 3 * c); e != o.hp && e != 0; e = vgk_h4(e + HW_DOWN)) got.push_back({o.mno, e});
  return got;
}

std::vector<double> line_data(ELMPTR e) {
  std::vector<double> d(5, 0.0);
  EXPECT_EQ(C_mgqry_retrve(e, 5, 0, d.data()), 0);
  return d;
}

}  // namespace

// A ditto of a detail holding a line and a reference part: the reference
// part is copied whole (holder, nested part, detail) by the part transfer,
// which commits only the new holders and details it fills, so the break-up's
// last walk over its new elements still meets the line's copy and the new
// part element: the records are those of the same line and part placed by
// hand, and every copy stays committed, the part at the ditto's place.
TEST_F(RoadBreak, ReferencePartsInABrokenUpDittoAreCopiedWhole) {
  const double at[5] = {100, 0, 1, 0, 1};
  const double identity[5] = {0, 0, 1, 0, 1};
  const ELMPTR d = detail();
  const ELMPTR source = reference_part(d, identity);
  in_detail(d);
  line(0, 0, 10, 0);
  in_view();
  line(0, -10, 10, -10);
  const ELMPTR ditto = instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, d.hp, 4);
  line(0, -20, 10, -20);
  (void)C_mgqry_update(1);
  const std::vector<int32_t> before = live_headers();
  const std::vector<Seg> got = walk();

  ELMPTR uncommitted{};
  C_mgqry_lstnx(ELMPTR{0, 0}, &uncommitted);
  EXPECT_EQ(uncommitted.hp, 0);
  int32_t err = 1;
  C_mgqry_ptrchk(ditto, &err);
  EXPECT_EQ(err, 0) << "the instance stays";
  // The new part: in the view, at the ditto's place, its holder a copy of
  // the source's.
  ELMPTR part{};
  for (int32_t hp : live_headers())
    if (!std::binary_search(before.begin(), before.end(), hp) && vgk_elm_type(hp) == ELM_PART &&
        vgk_h4(hp + HW_VIEW) == 49)
      part = ELMPTR{MD.cmno, hp};
  ASSERT_NE(part.hp, 0);
  EXPECT_EQ(C_mgqry_getsgt(part), 30);
  double axis[5];
  ASSERT_EQ(C_mgqry_retrve(part, 5, 0, axis), 0);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(axis[k], at[k], 1e-12) << k;
  const ELMPTR holder{MD.cmno, vgk_payload(part.hp, 11)};
  ASSERT_NE(holder.hp, vgk_payload(source.hp, 11));
  std::vector<std::vector<double>> lines;
  int32_t dittos = 0, parts = 0;
  for (const ELMPTR& m : members_of(holder)) {
    const int32_t t = vgk_elm_type(m.hp);
    if (t == ELM_LINE) lines.push_back(line_data(m));
    if (t == ELM_PART) ++parts;
    if (t == ELM_DITTO) {
      ++dittos;
      const ELMPTR copied{MD.cmno, vgk_payload(m.hp, 11)};
      ASSERT_EQ(vgk_elm_type(copied.hp), ELM_DETAIL);
      EXPECT_FALSE(std::binary_search(before.begin(), before.end(), copied.hp)) << "a detail of its own";
      const std::vector<ELMPTR> in = members_of(copied);
      ASSERT_EQ(in.size(), 1u);
      EXPECT_EQ(line_data(in[0])[2], 7.0);
    }
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][2], 3.0);
  EXPECT_EQ(dittos, 1);
  EXPECT_EQ(parts, 1);

  new_model();
  line(0, -10, 10, -10);
  line(100, 0, 110, 0, 4);
  reference_part(ELMPTR{MD.cmno, 49}, at);
  in_view();
  line(0, -20, 10, -20);
  const std::vector<Seg> want = walk();
  ASSERT_EQ(want.size(), 3u);
  EXPECT_EQ(canonical(got), canonical(want));
}

// The same ditto in a model held to a little more room each time, by
// headers and by data: a break-up that fails, before, inside or after the
// copy of the reference part, leaves the model as it was (no holder,
// detail or member of a half-made copy) and the records around it are
// delivered; with room enough it succeeds.
TEST_F(RoadBreak, ABreakUpThatFillsTheModelLeavesNoPartOfAReferencePartCopy) {
  struct Case {
    const char* held;
    int step, most;
  } cases[] = {{"headers", 1, 200}, {"data", 10, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    int32_t failures = 0;
    bool done = false;
    for (int room = 0; room <= c.most && !done; room += c.step) {
      SCOPED_TRACE(room);
      new_model();
      const double identity[5] = {0, 0, 1, 0, 1};
      const ELMPTR d = detail();
      reference_part(d, identity);
      in_detail(d);
      line(0, 0, 10, 0);
      in_view();
      line(0, -10, 10, -10);
      instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, d.hp, 4);
      line(0, -20, 10, -20);
      (void)C_mgqry_update(1);
      C_mgrpl_pack();
      const std::vector<int32_t> before = live_headers();
      if (c.step == 1) MODEL.mhamax = MODEL.munint + 12 * room;
      else MODEL.mdamax = MODEL.mdatao + room;
      const std::vector<Seg> got = walk();
      EXPECT_EQ(count(got, 0, -10, 10, -10), 1);
      EXPECT_EQ(count(got, 0, -20, 10, -20), 1);
      done = count(got, 100, 0, 110, 0) == 1;
      if (!done) {
        ++failures;
        EXPECT_EQ(got.size(), 2u);
        EXPECT_EQ(live_headers(), before);
      }
      QDIMPORT_freeall();
    }
    EXPECT_TRUE(done) << "room enough: broken up";
    EXPECT_GT(failures, 10) << "the break-up failed at many points";
  }
}

// A variable-text group without a member to expand (its first-member word
// names no element, or it has none), met inside an instance being broken
// up: that instance cannot be broken up whole, so it gives nothing and its
// copies are taken back (a half-drawn instance would pass for a whole one).
// The elements around it, and the next instance, reach the records; the
// model is as before.
TEST_F(RoadBreak, ADamagedGroupInsideAnInstanceFailsThatInstanceOnly) {
  struct Case {
    int32_t member;  // 0: the group's own symbol, sound
    const char* what;
    bool empty = false;  // the group's member count is 0
  } cases[] = {
      {0, "sound"},
      {int32_t(0x8b0000fd), "negative"},
      {0x7ffffff0 / 12 * 12 + 1, "of a header's form, past the headers"},
      {0, "no members", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    new_model();
    const ELMPTR sym = detail();
    in_detail(sym);
    line(0, 3, 10, 3);
    const ELMPTR d = detail();
    in_detail(d);
    line(0, 0, 10, 0);
    const ELMPTR inst = instance(ELM_SYMBOL, 0, 0, 5, 0, 1, 0, 1, 5);
    const ELMPTR group = store(ELM_COMPOUND, words({0, 0}), 5);
    make_set(group, {inst.hp, note({.x = 1, .y = 1}).hp});
    if (c.member != 0) (void)vgk_d4_put(vgk_h4(group.hp + HW_DATA1) + 3, c.member);
    if (c.empty) (void)vgk_d4_put(vgk_h4(group.hp + HW_DATA1) + 2, 0);
    const ELMPTR sound = detail();
    in_detail(sound);
    line(0, 0, 20, 0);
    in_view();
    define_symbol(1, sym);
    line(0, -10, 10, -10);
    instance(ELM_DITTO, 0, 100, 0, 0, 1, 0, d.hp, 4);
    instance(ELM_DITTO, 0, 200, 0, 0, 1, 0, sound.hp, 4);
    line(0, -20, 10, -20);
    (void)C_mgqry_update(1);
    const std::vector<int32_t> before = live_headers();
    const std::vector<Seg> got = walk();
    EXPECT_EQ(count(got, 0, -10, 10, -10), 1);
    EXPECT_EQ(count(got, 0, -20, 10, -20), 1);
    EXPECT_EQ(count(got, 200, 0, 220, 0), 1) << "the next instance";
    // The import's account of the view: what the failed break-up met of
    // its detail was not handed over, so the ditto itself, the detail's
    // line, instance, group and note, and the line of the symbol that
    // instance names, count as not reached.
    const std::optional<qdaccount::Reach> reach = qdaccount::close();
    ASSERT_TRUE(reach.has_value());
    const int32_t unreached = reach->unreached;
    if (c.member == 0 && !c.empty) {
      EXPECT_EQ(count(got, 100, 0, 110, 0), 1);
      EXPECT_EQ(count(got, 100, 8, 110, 8), 1) << "the group's symbol";
      EXPECT_EQ(unreached, 0);
      continue;
    }
    EXPECT_EQ(count(got, 100, 0, 110, 0), 0) << "nothing of the instance";
    EXPECT_EQ(unreached, 6);
    EXPECT_EQ(got.size(), 3u);
    ELMPTR uncommitted{};
    C_mgqry_lstnx(ELMPTR{0, 0}, &uncommitted);
    EXPECT_EQ(uncommitted.hp, 0);
    const std::vector<int32_t> after = live_headers();
    // The second ditto's copy stays committed; nothing else is added.
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
  }
}
