// Geometry rewrites of single elements: multi-line compression, arc angles,
// dimension data, offset splines and the records of a part contour moved
// between axis frames.
#include "geometry.h"
#include "merpl.h"
#include "elmstore.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// An axis frame is five numbers: origin x and y, cosine and sine of the turn, and the scale. This
// one leaves coordinates as they are.
const double kIdentity[5] = {0, 0, 1, 0, 1};

// Gives 0 as soon as one step fails, so a test can stop on it before it touches the store.
int32_t open_model() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 0;
  return m;
}

// Works on a copy because the store call takes a pointer to non-const words. A failed store comes
// back as a zero pair, so a caller can test hp against 0.
ELMPTR store_words(int32_t type, int32_t sub, const std::vector<int32_t>& payload) {
  int32_t hd[8] = {type, sub, 1, 0, 0, 0, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  std::vector<int32_t> copy = payload;
  C_mgcrt_stoelm_l(hd, int32_t(copy.size()), copy.data(), &name, &p, &err);
  return err == 0 ? p : ELMPTR{0, 0};
}

// Doubles are split into words by memcpy because they may start at an odd word of the payload. The
// spline record of the contour does this: its doubles follow a single length word.
void append_doubles(std::vector<int32_t>& w, std::initializer_list<double> d) {
  for (double x : d) {
    int32_t h[2];
    std::memcpy(h, &x, 8);
    w.push_back(h[0]);
    w.push_back(h[1]);
  }
}

// The buffer takes its size from the length the store reports at the time of the call, so an
// element that shrank shows its new size.
std::vector<int32_t> words_of(ELMPTR p) {
  std::vector<int32_t> w(size_t(C_mgqry_getdleng(p)));
  C_mgqry_retrve_l(p, int32_t(w.size()), 0, w.data());
  return w;
}

double dbl(const std::vector<int32_t>& w, size_t at) {
  double x;
  std::memcpy(&x, &w[at], 8);
  return x;
}

// The type sits in the high 16 bits and the sub type in the low 16: type 15 with sub type 3 gives
// 0x000F0003.
int32_t record_head(int32_t type, int32_t sub) { return int32_t(uint32_t(sub) | (uint32_t(type) << 16)); }

// A part contour of one loop: a line, an arc, a spline of one bay, a
// two-point multi-line and a line-spline of two points. `at` receives the
// payload word of each record's first data word.
struct Contour {
  std::vector<int32_t> w;
  size_t line = 0, arc = 0, spline = 0, multi = 0, lspline = 0;
};
// Each offset is taken just after a two-word record head, so it stays right when an earlier record
// changes. With this data line is 4, arc 16, spline 28, multi 65 and lspline 77, and the payload
// has 94 words.
Contour make_contour() {
  Contour c;
  std::vector<int32_t>& w = c.w;
  w = {0, 0};  // payload word 0 unused; word 1 the loop's length
  w.push_back(record_head(2, 0));
  w.push_back(0);
  c.line = w.size();
  append_doubles(w, {0.6, 0.8, 2.0, -1.0, 3.0});
  w.push_back(record_head(3, 0));
  w.push_back(0);
  c.arc = w.size();
  append_doubles(w, {1.0, 2.0, 3.0, 0.5, 2.5});
  // Spline of sub type 0: L, then the spline payload (trim range, one bay,
  // the final point, count and list).
  w.push_back(record_head(15, 0));
  w.push_back(0);
  c.spline = w.size();
  // The length counts its own word: 1 + 16 doubles of 2 words + the 2 closing words = 35. It must
  // be changed by hand along with the data below.
  w.push_back(35);
  append_doubles(w, {1, 0, 1, 1});
  // One bay: start point, start tangent, four weights, end tangent.
  append_doubles(w, {1, 2, 0.5, -0.25, 1, 0, 1, 0, 0.75, 0.125});
  append_doubles(w, {4, 5});
  w.push_back(0);
  w.push_back(0);
  w.push_back(record_head(21, 0));
  w.push_back(0);
  c.multi = w.size();
  append_doubles(w, {2, 7, 8, 9, 10});
  w.push_back(record_head(15, 3));
  w.push_back(0);
  c.lspline = w.size();
  // Counted like the spline's length: 1 + 8 doubles of 2 words = 17.
  w.push_back(17);
  append_doubles(w, {1, 0, 1, 1, -1, -2, -3, -4});
  // The loop length counts itself but not word 0, here 94 - 1 = 93, and can be filled in only when
  // the last record is complete.
  w[1] = int32_t(w.size() - 1);
  return c;
}

}  // namespace

TEST(ElementGeometryUpdates, ArcAnglesAreNormalised) {
  struct Case {
    double a1, a2, e1, e2;
  };
  // In the expected pairs the start lies between -pi and pi, and the end follows it by more than 0
  // and at most one full turn. So the equal angles 1.0 and 1.0 become a full circle, and 0 to 7,
  // which is more than a turn, ends at about 0.717.
  for (Case c : {Case{-4, -1, -4 + 2 * kPi, -1 + 2 * kPi}, Case{3.5, 1.0, 3.5 - 2 * kPi, 1.0},
                 Case{0.5, 2.0, 0.5, 2.0}, Case{4.0, 5.0, 4.0 - 2 * kPi, 5.0 - 2 * kPi},
                 Case{1.0, 1.0, 1.0, 1.0 + 2 * kPi}, Case{0.0, 7.0, 0.0, 7.0 - 2 * kPi}}) {
    double a1 = c.a1, a2 = c.a2;
    EXPECT_EQ(C_merpl_fixcirc(1.0, &a1, &a2), 0);
    EXPECT_NEAR(a1, c.e1, 1e-12) << c.a1 << " " << c.a2;
    EXPECT_NEAR(a2, c.e2, 1e-12) << c.a1 << " " << c.a2;
  }
}

TEST(ElementGeometryUpdates, MultiLineLosesRepeatedAndCollinearPoints) {
  ASSERT_NE(open_model(), 0);
  std::vector<int32_t> w;
  // Five points, of which three stay: (0, 0.0005) nearly repeats the first point, and (1, 0) lies
  // on the straight run to (2, 0).
  append_doubles(w, {5, 0, 0, 0, 0.0005, 1, 0, 2, 0, 2, 1});
  const ELMPTR ml = store_words(21, 0, w);
  C_mltmi_micrnt(ml.mno);
  // The block's address is read before the compression, so the checks on it below show that the
  // block was shortened in place.
  const int32_t a = vgk_h4(ml.hp + HW_DATA1);
  int32_t iret = -1;
  C_merpl_mlcmpr(ml, &iret);
  ASSERT_EQ(iret, 0);
  const auto got = words_of(ml);
  // One count and three points make 7 doubles, or 14 words.
  ASSERT_EQ(got.size(), 14u);
  EXPECT_EQ(dbl(got, 0), 3.0);
  const double expect[6] = {0, 0, 2, 0, 2, 1};
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(dbl(got, 2 + 2 * k), expect[k]);
  // The length word counts two words more than the payload: 14 + 2 = 16. The old block had 22 + 2
  // = 24, which leaves 8 free.
  EXPECT_EQ(vgk_d4(a), 16);
  EXPECT_EQ(vgk_d4(a + 16), 8);  // the free block behind it
  EXPECT_EQ(vgk_d4(a + 17), 0);

  C_merpl_mlcmpr(ELMPTR{ml.mno, 0}, &iret);
  EXPECT_EQ(iret, 1);
}

TEST(ElementGeometryUpdates, ContourTranslationMovesPointsNotTangentsAndComesBack) {
  ASSERT_NE(open_model(), 0);
  const Contour c = make_contour();
  const ELMPTR cnt = store_words(3011, 0, c.w);
  ASSERT_NE(cnt.hp, 0);
  const double to[5] = {5, 7, 1, 0, 1};
  ASSERT_EQ(C_merpl_telemcnt(kIdentity, to, cnt), 0);
  const auto w = words_of(cnt);
  // The expected point comes from C_geom_dtabc and is compared for equality, so the contour has to
  // be moved with the same arithmetic, not just to a near result.
  auto moved = [&](size_t at, double x, double y) {
    double p[2] = {x, y};
    C_geom_dtabc(kIdentity, to, p);
    EXPECT_EQ(dbl(w, at), p[0]) << at;
    EXPECT_EQ(dbl(w, at + 2), p[1]) << at;
  };
  // Spline: the bay's start point and the final point move; both tangents
  // and the weights stay.
  const size_t bay = c.spline + 1 + 8;
  moved(bay, 1, 2);
  EXPECT_EQ(dbl(w, bay + 4), 0.5);
  EXPECT_EQ(dbl(w, bay + 6), -0.25);
  EXPECT_EQ(dbl(w, bay + 8), 1.0);
  EXPECT_EQ(dbl(w, bay + 16), 0.75);
  EXPECT_EQ(dbl(w, bay + 18), 0.125);
  moved(bay + 20, 4, 5);
  EXPECT_EQ(dbl(w, c.spline + 1), 1.0);  // the trim range is no point
  // Multi-line and line-spline points; the arc's centre and angles; the
  // line's normal.
  moved(c.multi + 2, 7, 8);
  moved(c.multi + 6, 9, 10);
  moved(c.lspline + 9, -1, -2);
  moved(c.lspline + 13, -3, -4);
  moved(c.arc, 1, 2);
  EXPECT_EQ(dbl(w, c.arc + 4), 3.0);
  EXPECT_EQ(dbl(w, c.arc + 6), 0.5);
  EXPECT_EQ(dbl(w, c.line), 0.6);
  EXPECT_EQ(dbl(w, c.line + 2), 0.8);

  // Turned, scaled and back: the record within 1e-12.
  const double turned[5] = {-3, 2, std::cos(0.7), std::sin(0.7), 2.5};
  // The contour already lies in the frame `to`, so the chain has to start there and not at the
  // identity.
  ASSERT_EQ(C_merpl_telemcnt(to, turned, cnt), 0);
  ASSERT_EQ(C_merpl_telemcnt(turned, kIdentity, cnt), 0);
  const auto back = words_of(cnt);
  ASSERT_EQ(back.size(), c.w.size());
  for (size_t at : {c.line, c.line + 2, c.line + 4, c.line + 6, c.line + 8, c.arc, c.arc + 2, c.arc + 4,
                    c.arc + 6, c.arc + 8, bay, bay + 2, bay + 4, bay + 6, bay + 16, bay + 18, bay + 20, bay + 22,
                    c.multi + 2, c.multi + 8, c.lspline + 9, c.lspline + 15})
    EXPECT_NEAR(dbl(back, at), dbl(c.w, at), 1e-12) << at;
  // Words that are no coordinates, such as the loop length, two record heads and the spline's
  // length, have to match exactly.
  for (size_t k : {size_t(0), size_t(1), c.line - 2, c.spline, c.multi - 2}) EXPECT_EQ(back[k], c.w[k]) << k;
}

TEST(ElementGeometryUpdates, ContourLineParametersAreClampedAt1e20) {
  ASSERT_NE(open_model(), 0);
  std::vector<int32_t> w = {0, 13, record_head(2, 0), 0};
  append_doubles(w, {1, 0, 0, 0, 2e19});
  const ELMPTR cnt = store_words(3011, 0, w);
  const double scaled[5] = {0, 0, 1, 0, 10};
  ASSERT_EQ(C_merpl_telemcnt(kIdentity, scaled, cnt), 0);
  // Word 12 is the line's fifth double (4 + 4 * 2). Scaling by 10 would make 2e19 into 2e20, which
  // is above the limit.
  EXPECT_EQ(dbl(words_of(cnt), 12), 1e20);
}

TEST(ElementGeometryUpdates, DamagedContoursEndTheWalkWithoutWriting) {
  ASSERT_NE(open_model(), 0);
  const Contour good = make_contour();
  // A spline record first, with a length of its own.
  auto spline_first = [](int32_t L) {
    std::vector<int32_t> w = {0, 40, record_head(15, 0), 0, L};
    w.resize(45, 0);
    append_doubles(w, {1, 2});
    return w;
  };
  struct Case {
    const char* what;
    std::vector<int32_t> w;
  };
  auto with = [&](size_t at, int32_t v) {
    std::vector<int32_t> w = good.w;
    w[at] = v;
    return w;
  };
  const std::vector<Case> cases = {
      {"loop length 0", with(1, 0)},
      {"loop past the payload", with(1, 0x7FFF)},
      {"negative loop length", with(1, 0xFFFF)},
      {"unknown record", with(2, record_head(99, 0))},
      {"spline past its loop", spline_first(5000)},
      {"negative spline length", spline_first(-40)},
  };
  for (const Case& c : cases) {
    const ELMPTR cnt = store_words(3011, 0, c.w);
    const double to[5] = {5, 7, 1, 0, 1};
    // Damage is not reported: the status is still 0, so only the comparison of the words shows
    // that nothing was moved.
    EXPECT_EQ(C_merpl_telemcnt(kIdentity, to, cnt), 0) << c.what;
    EXPECT_EQ(words_of(cnt), c.w) << c.what;
  }
}

TEST(ElementGeometryUpdates, DimensionDataFollowTheScaleOrThePoint) {
  ASSERT_NE(open_model(), 0);
  std::vector<int32_t> w;
  append_doubles(w, {0, 0, 1, 2, 0, 0, 3.0});
  const ELMPTR d12 = store_words(3016, 12, w);
  const double twice[5] = {0, 0, 1, 0, 2};
  // The seventh double, at word 12, follows the ratio of the scales, 2 / 1, so 3.0 becomes 6.0. It
  // ends with word 13, which is why a length of 14 is the least that reaches it.
  C_merpl_trsdta(kIdentity, twice, 3016, 12, d12, 14);
  EXPECT_EQ(dbl(words_of(d12), 12), 6.0);
  C_merpl_trsdta(kIdentity, twice, 3016, 12, d12, 13);  // too short: nothing
  EXPECT_EQ(dbl(words_of(d12), 12), 6.0);
  const ELMPTR d25 = store_words(3020, 25, w);
  const double moved[5] = {1, 1, 1, 0, 1};
  double p[2] = {1, 2};
  C_geom_dtabc(kIdentity, moved, p);
  C_merpl_trsdta(kIdentity, moved, 3020, 25, d25, 14);
  EXPECT_EQ(dbl(words_of(d25), 4), p[0]);
  EXPECT_EQ(dbl(words_of(d25), 6), p[1]);
  // Makes sure the frames really move the point, from (1, 2) to (2, 3); otherwise the checks above
  // would pass without any change.
  EXPECT_NE(p[0], 1.0);
  C_merpl_trsdta(kIdentity, moved, 3015, 25, d25, 14);  // not a 3016 or 3020
  EXPECT_EQ(dbl(words_of(d25), 4), p[0]);
}

TEST(ElementGeometryUpdates, ScalingASplineScalesItsOffsetSplines) {
  ASSERT_NE(open_model(), 0);
  std::vector<int32_t> base;
  append_doubles(base, {1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1});
  base.push_back(0);
  base.push_back(0);
  const ELMPTR parent = store_words(15, 0, base);
  std::vector<int32_t> off;
  append_doubles(off, {1, 0, 1, 1, 0.5});
  // The offset spline names its parent by head pointer, so the parent has to be stored first.
  off.push_back(parent.hp);
  off.push_back(0);
  const ELMPTR o = store_words(15, 2, off);
  int32_t iret = -1;
  // Ties the offset spline to its parent. The transforms below are given only the parent, so the
  // new offset at word 8 has to arrive through this tie.
  C_merpl_addosp(o, &iret);
  ASSERT_EQ(iret, 0);
  const double twice[5] = {0, 0, 1, 0, 2};
  C_merpl_telems(kIdentity, twice, parent);
  EXPECT_EQ(dbl(words_of(o), 8), 1.0);
  const double moved[5] = {3, 0, 1, 0, 2};
  C_merpl_telems(twice, moved, parent);  // no scale change: the offset stays
  EXPECT_EQ(dbl(words_of(o), 8), 1.0);
}
