// Hidden-line members of expanded parts over hand-built parts: lines,
// circles, splines (with offset splines and ellipses) and multi-lines
// split into one copy per visible stretch and per hidden piece; copies
// carry no pieces; members without pieces (or with status bit 21 clear)
// copied whole.
#include "road_env.h"
#include "roadfix.h"

#include "elmstore.h"
#include "elmtypes.h"
#include "entity_blocks.h"
#include "entity_svc.h"
#include "expand.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "subcore.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int32_t kOwn = 10000;  // a piece style code 10000 + s gives the element's own hidden style s

struct Copy {
  int32_t gt, sgt, style, shown, pieces;
  std::vector<double> data;  // the range (lines, circles: t1 t2; splines: 4) or the points of a multi-line
  int32_t hp;
};

class HiddenMembers : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    fresh();
  }
  // A new model (active and current) with an empty detail made the owner of
  // new elements; styles, pens and widths inherited as the import sets them.
  void fresh() {
    roadfix::Drawing d;
    d.lines = 0;
    model_ = roadfix::build_model(d);
    ASSERT_NE(model_, 0);
    UNITS.toler = 0.001;
    MODEL.mcurv = 49;
    const int32_t header[8] = {ELM_DETAIL, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(C_mgcrt_stodata(header, 30, &detail_), 0);
    for (int32_t k = 0; k < 24; ++k) (void)vgk_d4_put(vgk_h4(detail_.hp + HW_DATA1) + 2 + k, detail_.hp);
    MODEL.mcurd = detail_.hp;
    for (int32_t k = 0; k < 5; ++k) (void)C_styl2_stinhert(k, 1);
  }

  ELMPTR store(int32_t type, const std::vector<double>& d, int32_t sub = 0, int32_t style = 1) {
    std::vector<int32_t> w(d.size() * 2);
    std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
    int32_t hd[8] = {type, sub, 1, style, 0, 5, 0, 0};
    int32_t name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
    EXPECT_EQ(err, 0);
    return p;
  }
  ELMPTR line(double t1, double t2) { return store(ELM_LINE, {0, 1, 0, t1, t2}); }  // the x-axis
  // A polynomial spline of n straight bays along the x-axis, 10 long each.
  ELMPTR spline(int32_t n, int32_t sub = 0, std::vector<double> range = {}) {
    if (range.empty()) range = {1, 0, double(n), 1};
    std::vector<double> d = range;
    for (int32_t b = 0; b < n; ++b) d.insert(d.end(), {10.0 * b, 0, 10, 0, 1, 0, 1, 0, 10, 0});
    d.insert(d.end(), {10.0 * n, 0, 0.0});  // end point, no offset splines
    return store(ELM_SPLINE, d, sub);
  }
  ELMPTR offset_spline(ELMPTR parent, const std::vector<double>& range, double dist) {
    std::vector<int32_t> w(11);
    std::vector<double> d = range;
    d.push_back(dist);
    std::memcpy(w.data(), d.data(), 5 * sizeof(double));
    w[10] = parent.hp;
    int32_t hd[8] = {ELM_SPLINE, 2, 1, 1, 0, 5, 0, 0};
    int32_t name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, 11, w.data(), &name, &p, &err);
    EXPECT_EQ(err, 0);
    C_merpl_addosp(p, &err);
    EXPECT_EQ(err, 0);
    return p;
  }
  ELMPTR multi_line(const std::vector<double>& xy) {
    std::vector<double> d{double(xy.size() / 2)};
    d.insert(d.end(), xy.begin(), xy.end());
    return store(ELM_MULTILINE, d);
  }
  // Pieces of lines and circles: {s, e} each.
  static void line_pieces(ELMPTR e, const std::vector<std::vector<double>>& p, int32_t code) {
    std::vector<int32_t> w(6 * p.size());
    for (size_t i = 0; i < p.size(); ++i) {
      w[6 * i + 1] = code;
      std::memcpy(&w[6 * i + 2], p[i].data(), 2 * sizeof(double));
    }
    ASSERT_EQ(C_parts_sethdinf(e, int32_t(p.size()), reinterpret_cast<const double*>(w.data())), 0);
  }
  // Pieces of splines and multi-lines: {bay, u, bay, u} each.
  static void range_pieces(ELMPTR e, const std::vector<std::vector<double>>& p, int32_t code) {
    std::vector<int32_t> w(10 * p.size());
    for (size_t i = 0; i < p.size(); ++i) {
      w[10 * i + 1] = code;
      std::memcpy(&w[10 * i + 2], p[i].data(), 4 * sizeof(double));
    }
    ASSERT_EQ(C_parts_sethdinf(e, int32_t(p.size()), reinterpret_cast<const double*>(w.data())), 0);
  }

  // Expands a part of the detail in the view; the elements it created.
  std::vector<Copy> expand() {
    (void)C_mgqry_update(1);  // the members join their detail's chains
    MODEL.mcurd = 0;
    const std::vector<double> axis{0, 0, 1, 0, 1};
    std::vector<int32_t> w(10);
    std::memcpy(w.data(), axis.data(), sizeof(double) * 5);
    w.push_back(0), w.push_back(detail_.hp);
    int32_t hd[8] = {ELM_PART, 10, 1, 0, 0, 5, 0, 0};
    int32_t name = 0, err = -1;
    C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &part_, &err);
    EXPECT_EQ(err, 0);
    (void)C_mltmi_mitrvs(1, 0, 1);  // walk the model as the import does
    const int32_t from = MODEL.munint;
    EXPECT_EQ(C_fksy1_ccvvtt(part_), 0);
    return created(from);
  }
  std::vector<Copy> created(int32_t from) {
    (void)C_mltmi_micrnt(model_);
    std::vector<Copy> got;
    for (int32_t hp = from; hp < MODEL.munint; hp += HW_WORDS) {
      const ELMPTR e{model_, hp};
      int32_t err = 1;
      C_mgqry_ptrchk(e, &err);
      if (err != 0) continue;
      Copy c{C_mgqry_getgt(e), C_mgqry_getsgt(e), C_mgqry_gethls(e), C_mgqry_getshob(e), C_parts_gethdnum(e), {}, hp};
      if (c.gt == ELM_LINE || c.gt == ELM_ARC) {
        double d[5];
        (void)C_mgqry_retrve(e, 5, 0, d);
        c.data = {d[3], d[4]};
      } else if (c.gt == ELM_SPLINE) {
        c.data.resize(4);
        (void)C_mgqry_retrve(e, 4, 0, c.data.data());
      } else if (c.gt == ELM_MULTILINE) {
        double n = 0;
        (void)C_mgqry_retrve(e, 1, 0, &n);
        c.data.resize(size_t(2 * n));
        (void)C_mgqry_retrve(e, int32_t(2 * n), 1, c.data.data());
      } else {
        continue;
      }
      got.push_back(c);
    }
    return got;
  }
  int32_t parent_of(const Copy& osp) {
    int32_t w = 0;
    (void)C_mgqry_retrve_l(ELMPTR{model_, osp.hp}, 1, 10, &w);
    return w;
  }

  int32_t model_ = 0;
  ELMPTR detail_{}, part_{};
};

struct Expect {
  std::vector<double> data;
  int32_t style;
};

void check(const std::vector<Copy>& got, const std::vector<Expect>& want, const std::string& name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(got[k].data.size(), want[k].data.size()) << name << " copy " << k;
    for (size_t j = 0; j < want[k].data.size(); ++j) EXPECT_NEAR(got[k].data[j], want[k].data[j], 1e-9) << name << " " << k;
    EXPECT_EQ(got[k].style, want[k].style) << name << " copy " << k;
  }
}

TEST_F(HiddenMembers, LinesAndCirclesSplitAtTheirPieces) {
  struct Case {
    std::string name;
    bool circle;
    std::vector<std::vector<double>> pieces;
    int32_t code;       // style code word of the pieces
    int32_t model_style;  // -1: the model defines none
    std::vector<Expect> want;
  } cases[] = {
      {"style 2", false, {{4, 6}}, kOwn + 2, -1, {{{0, 4}, 1}, {{4, 6}, 2}, {{6, 10}, 1}}},
      {"style 9", false, {{4, 6}}, kOwn + 9, -1, {{{0, 4}, 1}, {{6, 10}, 1}}},
      {"piece at the start", false, {{0, 3}}, kOwn + 2, -1, {{{0, 3}, 2}, {{3, 10}, 1}}},
      {"piece at the end", false, {{7, 10}}, kOwn + 4, -1, {{{0, 7}, 1}, {{7, 10}, 4}}},
      {"two pieces", false, {{1, 2}, {5, 6}}, kOwn + 3, -1,
       {{{0, 1}, 1}, {{1, 2}, 3}, {{2, 5}, 1}, {{5, 6}, 3}, {{6, 10}, 1}}},
      {"model style", false, {{4, 6}}, 0, 5, {{{0, 4}, 1}, {{4, 6}, 5}, {{6, 10}, 1}}},
      {"no hidden style", false, {{4, 6}}, 0, -1, {{{0, 4}, 1}, {{4, 6}, 1}, {{6, 10}, 1}}},
      {"arc", true, {{1, 2}}, kOwn + 3, -1, {{{0, 1}, 1}, {{1, 2}, 3}, {{2, kPi}, 1}}},
  };
  for (const Case& c : cases) {
    fresh();
    if (c.model_style >= 0) { ASSERT_EQ(C_parts_sethdsty(c.model_style), 0); }
    const ELMPTR m = c.circle ? store(ELM_ARC, {0, 0, 5, 0, kPi}) : line(0, 10);
    line_pieces(m, c.pieces, c.code);
    const std::vector<Copy> got = expand();
    check(got, c.want, c.name);
    for (const Copy& k : got) EXPECT_LT(k.pieces, 1) << c.name;  // copies carry no pieces
  }
}

TEST_F(HiddenMembers, MembersWithoutPiecesOrHiddenBitAreCopiedWhole) {
  const ELMPTR flagged_off = line(0, 10);
  line_pieces(flagged_off, {{4, 6}}, kOwn + 2);
  C_merpl_sthiden(0, flagged_off);  // status bit 21 clear: pieces ignored
  line(20, 30);
  multi_line({0, 0, 10, 0, 10, 10, 20, 10, 20, 20});
  const std::vector<Copy> got = expand();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].data, (std::vector<double>{0, 10}));
  EXPECT_LT(got[0].pieces, 1);  // the copy holds no pieces: it is drawn whole
  EXPECT_EQ(got[1].data, (std::vector<double>{20, 30}));
  EXPECT_EQ(got[2].data.size(), 10u);
}

TEST_F(HiddenMembers, PieceCountPastTheRecordIsCut) {
  const ELMPTR m = line(0, 10);
  line_pieces(m, {{4, 6}}, kOwn + 2);
  int32_t len = C_parts_adsublen(m, 1, 5101);
  ASSERT_EQ(len, 7);
  std::vector<int32_t> w(size_t(len) + 1);
  int32_t got = 0;
  ASSERT_NE(C_mgqry_retadta(m, len + 1, 1, 5101, &got, w.data()), 1);
  w[0] = 40;  // forty pieces claimed, one held
  ASSERT_EQ(C_mgrpl_repadta(m, 1, 5101, len + 1, w.data()), 0);
  check(expand(), {{{0, 4}, 1}, {{4, 6}, 2}, {{6, 10}, 1}}, "count 40");
}

TEST_F(HiddenMembers, SplinesWalkTheirPositions) {
  struct Case {
    std::string name;
    int32_t sub, bays;
    std::vector<std::vector<double>> pieces;
    int32_t code;
    std::vector<Expect> want;
  } cases[] = {
      {"hidden whole", 0, 3, {{1, 0, 3, 1}}, kOwn + 2, {{{1, 0, 3, 1}, 2}}},
      {"middle piece", 0, 3, {{2, 0.5, 3, 0.5}}, kOwn + 2,
       {{{1, 0, 2, 0.5}, 1}, {{2, 0.5, 3, 0.5}, 2}, {{3, 0.5, 3, 1}, 1}}},
      // An ellipse turns once in four bays: (4, 1) is its start again.
      {"ellipse", 1, 4, {{4, 1, 1, 0.5}}, kOwn + 3, {{{4, 1, 1, 0.5}, 3}, {{1, 0.5, 4, 1}, 1}}},
      {"ellipse style 9", 1, 4, {{4, 1, 1, 0.5}}, kOwn + 9, {{{1, 0.5, 4, 1}, 1}}},
  };
  for (const Case& c : cases) {
    fresh();
    const ELMPTR s = spline(c.bays, c.sub);
    range_pieces(s, c.pieces, c.code);
    const std::vector<Copy> got = expand();
    check(got, c.want, c.name);
    for (const Copy& k : got) EXPECT_LT(k.pieces, 1) << c.name;
  }
}

TEST_F(HiddenMembers, OffsetSplinesMoveOnceOntoTheFirstPieceSplitByTheirOwnPieces) {
  const ELMPTR s = spline(3);
  const ELMPTR o1 = offset_spline(s, {1, 0, 3, 1}, 1.5);
  offset_spline(s, {1, 0, 3, 1}, -2.0);
  range_pieces(s, {{2, 0, 2, 1}}, kOwn + 2);
  range_pieces(o1, {{1, 0.5, 2, 0}}, kOwn + 4);
  const std::vector<Copy> got = expand();
  std::vector<Copy> bases, offsets;
  for (const Copy& c : got) (c.sgt == 2 ? offsets : bases).push_back(c);
  check(bases, {{{1, 0, 2, 0}, 1}, {{2, 0, 2, 1}, 2}, {{2, 1, 3, 1}, 1}}, "base");
  // o1 in three stretches, the second offset spline whole; all on the first piece.
  check(offsets, {{{1, 0, 1, 0.5}, 1}, {{1, 0.5, 2, 0}, 4}, {{2, 0, 3, 1}, 1}, {{1, 0, 3, 1}, 1}}, "offsets");
  for (const Copy& o : offsets) EXPECT_EQ(parent_of(o), bases[0].hp);
  int32_t n = 0;
  EXPECT_EQ(C_meqry_ospnum(ELMPTR{model_, bases[0].hp}, &n), 4);
  EXPECT_EQ(C_meqry_ospnum(ELMPTR{model_, bases[1].hp}, &n), 0);
}

TEST_F(HiddenMembers, InvisibleSplineKeepsItsOffsetSplinesOnAHiddenCarrier) {
  const ELMPTR s = spline(2);
  offset_spline(s, {1, 0, 2, 1}, 1.0);
  range_pieces(s, {{1, 0, 2, 1}}, kOwn + 9);
  const std::vector<Copy> got = expand();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].sgt, 0);
  EXPECT_EQ(got[0].shown, 0);  // the carrier
  EXPECT_EQ(got[1].sgt, 2);
  EXPECT_EQ(parent_of(got[1]), got[0].hp);
}

TEST_F(HiddenMembers, MultiLineSplitIntoThreeMultiLines) {
  const ELMPTR m = multi_line({0, 0, 10, 0, 10, 10, 20, 10, 20, 20});
  range_pieces(m, {{2, 0.5, 3, 0.5}}, kOwn + 2);
  check(expand(),
        {{{0, 0, 10, 0, 10, 5}, 1}, {{10, 5, 10, 10, 15, 10}, 2}, {{15, 10, 20, 10, 20, 20}, 1}}, "multi-line");
}

TEST_F(HiddenMembers, CreatedListEndsWithANullPairAndNamesEveryCopy) {
  const ELMPTR m = line(0, 10);
  line_pieces(m, {{1, 2}, {3, 4}, {5, 6}}, kOwn + 2);
  MODEL.mcurd = 0;
  const double axis[5] = {0, 0, 1, 0, 1};
  ELMPTR last{}, *list = nullptr;
  int32_t count = -1, iret = -1;
  C_Expand_cvthdelm(axis, axis, ELMPTR{model_, 0}, m, &last, &list, &count, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_EQ(count, 7);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[count].hp, 0);
  EXPECT_EQ(list[count - 1].hp, last.hp);
  for (int32_t k = 0; k < count; ++k) EXPECT_EQ(C_mgqry_getgt(list[k]), ELM_LINE);
  C_subcore_free(list);
}

TEST(HiddenPositions, CompareWithinATenthOfTheToleranceAndAcrossAnEllipseTurn) {
  UNITS.toler = 0.001;
  struct Case {
    int32_t mode;
    double p1[2], p2[2];
    int32_t same;
  } cases[] = {
      {0, {1, 0.5}, {1, 0.5}, 1}, {0, {2, 0}, {1, 1}, 1},    {0, {2, 0}, {1, 0.99995}, 1},
      {0, {2, 0}, {1, 0.9998}, 0}, {0, {5, 0}, {1, 0}, 0},   {1, {5, 0}, {1, 0}, 1},
      {1, {1, 0}, {5, 0}, 1},     {1, {4, 1}, {1, 0}, 1},    {2, {5, 0}, {1, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ChkRelimData(c.mode, c.p1, c.p2), c.same) << c.mode << " " << c.p1[0];
  const double r1[4] = {1, 0, 2, 0.5}, r2[4] = {5, 0, 2, 0.5}, r3[4] = {1, 0, 2, 0.6};
  EXPECT_EQ(ChkHideRelimData(1, r1, r2), 1);
  EXPECT_EQ(ChkHideRelimData(0, r1, r2), 0);
  EXPECT_EQ(ChkHideRelimData(1, r1, r3), 0);
}

}  // namespace

// A member's copy outside the expansion (set copies allowed) takes over the
// member's set list when any of its sets is a plain user set, not only the
// first; a spline's offset splines take over theirs, paired by number.
TEST_F(HiddenMembers, CopiesTakeOverSetMembershipsOfEveryPlainUserSet) {
  auto user_set = [&](int32_t sgt, std::vector<ELMPTR> members) {
    ELMPTR set{};
    int32_t name = 0, err = -1;
    C_mecrt_makset(ELM_USER_SET, sgt, 4, &name, &set, &err);
    EXPECT_EQ(err, 0);
    C_merpl_addmem(set, int32_t(members.size()), 0, members.data(), &err);
    EXPECT_EQ(err, 0);
    return set;
  };
  auto in_sets = [&](ELMPTR e) {
    int32_t isaset = 0, kids = 0, parents = 0, dl = 0;
    C_meqry_qryset(e, &isaset, &kids, &parents, &dl);
    return parents;
  };
  const double identity[5] = {0, 0, 1, 0, 1};
  const ELMPTR l = line(0, 10);
  user_set(25, {l});  // a set of a kind copies do not join, listed first
  user_set(0, {l});
  const ELMPTR s = spline(2);
  offset_spline(s, {1, 0, 2, 1}, 1.0);
  const ELMPTR o2 = offset_spline(s, {1, 0, 2, 1}, -1.0);
  user_set(0, {o2});
  SETAT.nocopyset = 0;
  ELMPTR lc{}, sc{};
  int32_t iret = -1;
  C_Expand_dtluse(identity, identity, l, l, &lc, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_NE(lc.hp, 0);
  EXPECT_EQ(in_sets(lc), 2);
  C_Expand_dtluse(identity, identity, s, s, &sc, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_NE(sc.hp, 0);
  ELMPTR c1{}, c2{};
  C_meqry_splchk(sc, 1, &c1);
  C_meqry_splchk(sc, 2, &c2);
  ASSERT_NE(c1.hp, 0);
  ASSERT_NE(c2.hp, 0);
  ASSERT_NE(c2.hp, o2.hp);
  EXPECT_EQ(in_sets(sc), 0);
  EXPECT_EQ(in_sets(c1), 0);
  EXPECT_EQ(in_sets(c2), 1);
}
