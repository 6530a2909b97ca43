// The expansion driver for converter programs (C_Expand) on hand-built
// models: symbols standing alone and inside variable-text groups expanded
// and erased, the switch words reset before every run, a model with a
// current part and a full model, the offset splines of a sub-type-12
// dimension, what the erasure of expanded instances takes, and details
// whose member chain leaves them (no more copies than a detail holds, no
// walk through the view).
#include "../elements/hand_model.h"
#include "road_env.h"
#include "roadfix.h"

#include "dimension.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "expand.h"
#include "group.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "nls_ninit.h"
#include "nls_strk.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "trans.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<int32_t> words(const std::vector<double>& d) {
  std::vector<int32_t> w(d.size() * 2);
  if (!d.empty()) std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  return w;
}

ELMPTR store(int32_t type, std::vector<int32_t> w, int32_t sub = 0) {
  int32_t hd[8] = {type, sub, 1, 1, 0, 5, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << type;
  return p;
}

// A text "AB" at (x, y), 2 high.
ELMPTR text(double x, double y) {
  std::vector<int32_t> t(17, 0x20202020);
  auto put = [&](int byte, double v) { std::memcpy(reinterpret_cast<char*>(t.data()) + byte, &v, 8); };
  put(0, 2.0), put(12, x), put(20, y), put(28, 1.5), put(40, 0.5), put(48, 1.0), put(56, 0.0);
  t[2] = int32_t(1u << 20);
  t[9] = 0;
  std::memcpy(t.data() + 16, "AB", 2);
  return store(ELM_TEXT, t, 10);
}

ELMPTR detail() {
  const ELMPTR d = roadfix::new_detail();
  EXPECT_NE(d.hp, 0);
  return d;
}

ELMPTR instance(int32_t type, double x, double y, int32_t mirror, int32_t ref, int32_t sub = 0) {
  std::vector<int32_t> w = words({x, y, 1, 0, 1});
  w.push_back(mirror);
  w.push_back(ref);
  return store(type, w, sub);
}

bool alive(ELMPTR e) {
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  return err == 0;
}

class ExpandDriver : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    new_model();
  }
  // A fresh model without elements, active and current, its view current.
  void new_model() {
    roadfix::Drawing d;
    d.lines = 0;
    model_ = roadfix::build_model(d);
    ASSERT_NE(model_, 0);
    MODEL.mcurv = 49;
    MODEL.mcurd = 0;
  }

  // A detail holding the line (0, 1)-(4, 1), defined as symbol 1.
  ELMPTR symbol_one() {
    const ELMPTR d = detail();
    MODEL.mcurd = d.hp;
    store(ELM_LINE, words({0, 1, 1, 0, 4}));
    MODEL.mcurd = 0;
    ELMPTR list{};
    EXPECT_EQ(C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list), 0);
    (void)vgk_d4_put(vgk_h4(list.hp + HW_DATA1) + 2, d.hp);
    return d;
  }

  // The start points of the lines of the view, in header order.
  std::vector<std::pair<double, double>> view_lines() {
    std::vector<std::pair<double, double>> got;
    (void)C_mltmi_micrnt(model_);
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
      const ELMPTR e{model_, hp};
      if (!alive(e) || C_mgqry_getgt(e) != ELM_LINE || vgk_h4(hp + HW_VIEW) != 49) continue;
      double p1[2], p2[2], v1[2], v2[2];
      int32_t iret = 1;
      C_mgqry_endpts(e, p1, p2, v1, v2, &iret);
      got.push_back({p1[0], p1[1]});
    }
    return got;
  }

  int32_t model_ = 0;
};

}  // namespace

// A symbol standing alone and a symbol inside a variable-text group (3018/5)
// are both replaced by their contents; the group goes with its symbol.
TEST_F(ExpandDriver, SymbolsAloneAndInVariableTextGroupsAreExpandedAndErased) {
  symbol_one();
  const ELMPTR lone = instance(ELM_SYMBOL, 100, 0, 0, 1);
  const ELMPTR inner = instance(ELM_SYMBOL, 200, 0, 0, 1);
  const ELMPTR value = text(200, 10);
  const ELMPTR group = store(ELM_COMPOUND, words({0, 0}), 5);
  make_set(group, {inner.hp, value.hp});
  (void)C_mgqry_update(1);
  ASSERT_EQ(C_Expand(model_, EXPAND_SYMBOL), 0);
  EXPECT_FALSE(alive(lone));
  EXPECT_FALSE(alive(inner));
  EXPECT_FALSE(alive(group));
  EXPECT_FALSE(alive(value));
  const auto lines = view_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].first + lines[1].first, 300, 1e-9);
  EXPECT_NEAR(lines[0].second, 1, 1e-9);
  EXPECT_NEAR(lines[1].second, 1, 1e-9);
}

// Every run starts from the same switch words, whatever the last left.
TEST_F(ExpandDriver, SwitchWordsAreResetBeforeEveryRun) {
  const _DT_FONT* font = NLS_strk_GetFontPointer();
  ASSERT_NE(font, nullptr);
  for (int run = 0; run < 2; ++run) {
    SSRPARM.FontType = 77;
    IOBF2.use_hdinfo = 1;
    DLMTINDT.mode = 4;
    SSR_scnt_Toler(0.5);
    SSRMODE.RCSSR[2] = 1;
    ASSERT_EQ(C_Expand(model_, 0), 0) << run;
    EXPECT_EQ(SSRPARM.FontType, font->InitialFlag) << run;
    EXPECT_EQ(IOBF2.use_hdinfo, 0) << run;
    EXPECT_EQ(DLMTINDT.mode, 3) << run;
    EXPECT_EQ(SSR_qcnt_Toler(), 0.001) << run;
    EXPECT_EQ(SSRMODE.RCSSR[2], 0) << run;
  }
}

// A model with a current part is left as it is (20); a model that becomes
// full stops the run (99) and keeps none of the pass's copies.
TEST_F(ExpandDriver, CurrentPartAndFullModel) {
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  store(ELM_LINE, words({0, 1, 1, 0, 4}));
  MODEL.mcurd = 0;
  const ELMPTR ditto = instance(ELM_DITTO, 100, 0, 1, d.hp);
  (void)C_mgqry_update(1);
  const int32_t before = elements_in_model();

  MODEL.mcurp = ditto.hp;  // any part header makes the model's part current
  EXPECT_EQ(C_Expand(model_, EXPAND_DITTO), 20);
  (void)C_mltmi_micrnt(model_);
  MODEL.mcurp = 0;
  EXPECT_TRUE(alive(ditto));
  EXPECT_EQ(elements_in_model(), before);

  MODEL.mdamax = MODEL.mdatao;  // no room for a copy
  EXPECT_EQ(C_Expand(model_, EXPAND_DITTO), 99);
  (void)C_mltmi_micrnt(model_);
  EXPECT_TRUE(alive(ditto));
  EXPECT_EQ(elements_in_model(), before);
}

// The two offset splines of a dimension of sub type 12 are copied out and
// the copies are registered with their parent spline in place of the
// originals, which go with the dimension.
TEST_F(ExpandDriver, OffsetSplinesOfASubType12DimensionKeepTheirParent) {
  std::vector<double> bay = {1, 0, 1, 1, 0, 0, 10, 0, 1, 0, 1, 0, 10, 0, 10, 0, 0.0};
  const ELMPTR parent = store(ELM_SPLINE, words(bay));
  auto offset = [&](double dist) {
    std::vector<int32_t> w(11);
    const double d[5] = {1, 0, 1, 1, dist};
    std::memcpy(w.data(), d, sizeof d);
    w[10] = parent.hp;
    const ELMPTR o = store(ELM_SPLINE, w, 2);
    int32_t err = -1;
    C_merpl_addosp(o, &err);
    EXPECT_EQ(err, 0);
    return o;
  };
  const ELMPTR o1 = offset(2), o2 = offset(-2);
  std::vector<int32_t> t(20, 0x20202020);
  const double h = 2, x = 5, y = 5, w = 1.5;
  std::fill(t.begin(), t.begin() + 16, 0);
  std::memcpy(t.data(), &h, 8), std::memcpy(t.data() + 3, &x, 8), std::memcpy(t.data() + 5, &y, 8);
  std::memcpy(t.data() + 7, &w, 8);
  std::memcpy(t.data() + 16, "10", 2);
  const ELMPTR value = store(ELM_TEXT, t);
  const ELMPTR dim = store(ELM_DIMENSION, words({0, 0}), 12);
  make_set(dim, {o1.hp, o2.hp, value.hp});
  C_utdim_st5dimgt(dim, ELM_DIMENSION);
  (void)C_mgqry_update(1);
  ASSERT_EQ(C_Expand(model_, EXPAND_JIS_DIMENSION), 0);
  EXPECT_FALSE(alive(dim));
  EXPECT_FALSE(alive(o1));
  EXPECT_FALSE(alive(o2));
  const int32_t plen = C_mgqry_getdleng(parent);
  int32_t tail[2] = {};
  ASSERT_EQ(C_mgqry_retrve_l(parent, 2, plen - 2, tail), 0);
  ASSERT_EQ(tail[0], 2);
  const ELMPTR list{model_, tail[1]};
  int32_t entries[3] = {};
  ASSERT_EQ(C_mgqry_retrve_l(list, 3, 0, entries), 0);
  ASSERT_EQ(entries[0], 2);
  for (int k = 1; k <= 2; ++k) {
    const ELMPTR copy{model_, entries[k]};
    ASSERT_TRUE(alive(copy)) << k;
    EXPECT_EQ(C_mgqry_getgt(copy), ELM_SPLINE) << k;
    EXPECT_EQ(C_mgqry_getsgt(copy), 2) << k;
    int32_t back = 0;
    ASSERT_EQ(C_mgqry_retrve_l(copy, 1, 10, &back), 0);
    EXPECT_EQ(back, parent.hp) << k;
  }
}

// The erasure of expanded instances takes dittos, parts other than kind 30,
// defined symbols, and a defined symbol's variable-text group (or the
// group's defined first member) with the group; everything else stays in
// the model.
TEST_F(ExpandDriver, ErasureTakesTheExpandedInstancesOnly) {
  symbol_one();
  const ELMPTR d = detail();
  const ELMPTR ditto = instance(ELM_DITTO, 0, 0, 0, d.hp);
  const ELMPTR part = instance(ELM_PART, 0, 0, 0, d.hp, 10);  // an unmarked part of kind 10
  const ELMPTR part30 = instance(ELM_PART, 0, 0, 0, d.hp, 30);
  const ELMPTR undefined = instance(ELM_SYMBOL, 0, 0, 0, 9);
  const ELMPTR defined = instance(ELM_SYMBOL, 0, 0, 0, 1);
  const ELMPTR grouped = instance(ELM_SYMBOL, 0, 0, 0, 1);
  const ELMPTR grouped_text = text(0, 0);
  const ELMPTR group = store(ELM_COMPOUND, words({0, 0}), 5);
  make_set(group, {grouped.hp, grouped_text.hp});
  const ELMPTR first = instance(ELM_SYMBOL, 0, 0, 0, 1);
  const ELMPTR first_text = text(0, 0);
  const ELMPTR by_group = store(ELM_COMPOUND, words({0, 0}), 5);
  make_set(by_group, {first.hp, first_text.hp});
  const ELMPTR line = store(ELM_LINE, words({0, 1, 1, 0, 4}));
  C_group_inttmp();
  for (const ELMPTR& e : {ditto, part, part30, undefined, defined, grouped, by_group, line}) C_group_addtmp(e);
  C_Expand_erase();
  const struct {
    const char* what;
    ELMPTR e;
    bool stays;
  } cases[] = {
      {"ditto", ditto, false},          {"part", part, false},
      {"part of kind 30", part30, true}, {"undefined symbol", undefined, true},
      {"defined symbol", defined, false}, {"symbol of a group", grouped, false},
      {"its group", group, false},       {"the group's text", grouped_text, false},
      {"group in the list", by_group, false}, {"its first member", first, false},
      {"its text", first_text, false},   {"line", line, true},
  };
  for (const auto& c : cases) EXPECT_EQ(alive(c.e), c.stays) << c.what;
  for (const auto& c : cases) {
    if (c.stays) {
      EXPECT_NE(C_group_chkgrp(c.e), 0) << c.what << " stays in the group";
    }
  }
}

// A variable-text group whose first-member word names no element, inside a
// mirrored ditto: the run replaces the ditto by its contents and goes on
// (only a full model ends a run); the group's copy, which has no symbol to
// expand, stays as it is.
TEST_F(ExpandDriver, ADamagedGroupInsideADittoLeavesTheRunGoing) {
  symbol_one();
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  store(ELM_LINE, words({0, 1, 1, 0, 4}));
  const ELMPTR inner = instance(ELM_SYMBOL, 0, 10, 0, 1);
  const ELMPTR group = store(ELM_COMPOUND, words({0, 0}), 5);
  make_set(group, {inner.hp, text(0, 10).hp});
  (void)vgk_d4_put(vgk_h4(group.hp + HW_DATA1) + 3, int32_t(0x8b0000fd));
  MODEL.mcurd = 0;
  const ELMPTR ditto = instance(ELM_DITTO, 100, 0, 1, d.hp);
  const ELMPTR after = instance(ELM_DITTO, 200, 0, 1, d.hp);
  (void)C_mgqry_update(1);
  ASSERT_EQ(C_Expand(model_, EXPAND_DITTO | EXPAND_SYMBOL), 0);
  EXPECT_FALSE(alive(ditto));
  EXPECT_FALSE(alive(after));
  const auto lines = view_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].first + lines[1].first, 300, 1e-9);
  EXPECT_TRUE(alive(group)) << "the detail's group is untouched";
  int32_t copies = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR e{model_, hp};
    copies += alive(e) && hp != group.hp && C_mgqry_getgt(e) == ELM_COMPOUND && C_mgqry_getsgt(e) == 5;
  }
  EXPECT_EQ(copies, 2) << "one copy of the group per ditto, left as it is";
}

// Damaged member chains of a detail of two lines, two splines and a ditto
// of another detail (a line), with twelve mirrored dittos of it in the
// view: its last line leads on into the view holding the dittos, or its
// last spline back to its first. Each instance's expansion ran on until its
// step bound, the model's headers, and its copies raised the bound of the
// next: 14 million headers made and a full model (99), or 120,000 for the
// ring. Each expansion now stops where the chain leaves the detail, having
// made at most the detail's copies; the sound detail gives every copy.
TEST_F(ExpandDriver, DamagedDetailChainsMakeNoMoreCopiesThanTheDetailHolds) {
  constexpr int kDittos = 12, kMembers = 5;
  const std::vector<double> bay = {1, 0, 1, 1, 0, 0, 10, 0, 1, 0, 1, 0, 10, 0, 10, 0, 0.0};
  enum class Chain { sound, line_into_the_view, spline_back_to_the_first };
  for (Chain c : {Chain::sound, Chain::line_into_the_view, Chain::spline_back_to_the_first}) {
    SCOPED_TRACE(int(c));
    new_model();
    const ELMPTR inner = detail();
    MODEL.mcurd = inner.hp;
    store(ELM_LINE, words({0, 1, 3, 0, 4}));
    const ELMPTR d = detail();
    MODEL.mcurd = d.hp;
    store(ELM_LINE, words({0, 1, 1, 0, 4}));
    const ELMPTR line2 = store(ELM_LINE, words({0, 1, 2, 0, 4}));
    const ELMPTR spline1 = store(ELM_SPLINE, words(bay)), spline2 = store(ELM_SPLINE, words(bay));
    instance(ELM_DITTO, 0, 0, 0, inner.hp);
    MODEL.mcurd = 0;
    store(ELM_LINE, words({0, 1, -10, 0, 4}));
    const ELMPTR first = instance(ELM_DITTO, 100, 0, 1, d.hp);
    for (int k = 1; k < kDittos; ++k) instance(ELM_DITTO, 100 + 20.0 * k, 0, 1, d.hp);
    (void)C_mgqry_update(1);
    ASSERT_EQ(vgk_h4(line2.hp + HW_DOWN), d.hp);
    ASSERT_EQ(vgk_h4(spline2.hp + HW_DOWN), d.hp);
    if (c == Chain::line_into_the_view) (void)vgk_h4_put(line2.hp + HW_DOWN, first.hp);
    if (c == Chain::spline_back_to_the_first) (void)vgk_h4_put(spline2.hp + HW_DOWN, spline1.hp);
    const uint32_t taken = vgk_crt_headers_taken();
    EXPECT_EQ(C_Expand(model_, EXPAND_DITTO), 0);
    (void)C_mltmi_micrnt(model_);
    if (c == Chain::sound) {
      EXPECT_EQ(view_lines().size(), size_t(1 + 3 * kDittos));  // the view's, the detail's two and the inner one
    } else {
      EXPECT_LE(vgk_crt_headers_taken() - taken, uint32_t(kDittos * kMembers)) << "headers the expansion made";
      EXPECT_EQ(view_lines().size(), 1u);
    }
  }
}

// A detail whose ditto of another detail leads on into the view, through
// 60,000 dittos of a third detail to 60,000 mirrored dittos of its own: the
// nesting check of each of its instances walked the view up to them, some
// 3.6 billion steps in all (past ctest's time limit many times over). The
// check now stops where the chain leaves the detail, and the expansion
// finds the chain damaged: the instances give nothing.
TEST_F(ExpandDriver, ADetailChainRunningIntoAViewOfManyInstancesIsLeftWhereItLeaves) {
  constexpr int kDittos = 60000;
  const ELMPTR e = detail(), f = detail(), d = detail();
  MODEL.mcurd = e.hp;
  store(ELM_LINE, words({0, 1, 1, 0, 4}));
  MODEL.mcurd = f.hp;
  store(ELM_LINE, words({0, 1, 3, 0, 4}));
  MODEL.mcurd = d.hp;
  store(ELM_LINE, words({0, 1, 2, 0, 4}));
  const ELMPTR inner = instance(ELM_DITTO, 0, 0, 0, e.hp);
  MODEL.mcurd = 0;
  store(ELM_LINE, words({0, 1, -10, 0, 4}));
  const ELMPTR first = instance(ELM_DITTO, 0, 0, 0, f.hp);
  for (int k = 1; k < kDittos; ++k) instance(ELM_DITTO, 0, 20.0 * k, 0, f.hp);
  for (int k = 0; k < kDittos; ++k) instance(ELM_DITTO, 100 + 20.0 * k, 0, 1, d.hp);
  (void)C_mgqry_update(1);
  ASSERT_EQ(vgk_h4(inner.hp + HW_DOWN), d.hp);
  (void)vgk_h4_put(inner.hp + HW_DOWN, first.hp);
  const int32_t before = elements_in_model();
  EXPECT_EQ(C_Expand(model_, EXPAND_DITTO), 0);
  (void)C_mltmi_micrnt(model_);
  EXPECT_EQ(elements_in_model(), before - kDittos);
  EXPECT_EQ(view_lines().size(), 1u);
}
