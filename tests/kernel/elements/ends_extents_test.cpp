// End points, extents, the expanding walk over dittos, the normalisation
// after a transform, and the element data queries of splines, break lines
// and multi-lines.
#include "store_fixture.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "cel_blocks.h"
#include "raster.h"
#include "trans.h"
#include "units.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

ELMPTR line(double x1, double y1, double x2, double y2) {
  double blk[5];
  int32_t bad = 0;
  const double p1[2] = {x1, y1}, p2[2] = {x2, y2};
  C_geom_ptlpt(p1, p2, blk, &bad);
  return store(2, doubles({blk[0], blk[1], blk[2], blk[3], blk[4]}));
}

struct Box {
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
};

// An empty detail: a 3007 owner whose eight class chains are empty.
ELMPTR detail() {
  const int32_t header[8] = {3007, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR d{};
  EXPECT_EQ(C_mgcrt_stodata(header, 30, &d), 0);
  const int32_t a = vgk_h4(d.hp + HW_DATA1);
  for (int32_t k = 0; k < 24; ++k) vgk_d4_put(a + 2 + k, d.hp);
  return d;
}

// A ditto of detail d placed at (x, y), turned by angle, scaled, mirrored
// when mirrored is 1.
ELMPTR ditto(ELMPTR d, double x, double y, double angle, double scale, int32_t mirrored = 0) {
  auto w = doubles({x, y, std::cos(angle), std::sin(angle), scale});
  w.push_back(mirrored);  // word 10
  w.push_back(d.hp);
  return store(2001, w);
}

std::vector<int32_t> spline_payload(std::initializer_list<double> trim, const std::vector<double>& bays) {
  std::vector<double> d(trim);
  d.insert(d.end(), bays.begin(), bays.end());
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  w.push_back(0);
  w.push_back(0);
  return w;
}

// Three straight bays along x: from (k, 0) to (k + 1, 0).
std::vector<double> three_bays(double tangent_y = 0.0) {
  std::vector<double> b;
  for (int32_t k = 0; k < 3; ++k) {
    const double bay[10] = {double(k), 0, 1, 0, 1, 0, 1, 0, 1, k == 1 ? tangent_y : 0.0};
    b.insert(b.end(), bay, bay + 10);
  }
  b.push_back(3);
  b.push_back(0);
  return b;
}

}  // namespace

TEST(EndsExtents, EndPointsAndBoxesByType) {
  open_empty_model();
  struct Case {
    const char* what;
    ELMPTR e;
    int32_t iret;
    double xmin, xmax, ymin, ymax;
  };
  const Case cases[] = {
      {"horizontal line", line(0, 0, 10, 0), 0, 0, 10, 0, 0},
      {"quarter arc", store(3, doubles({0, 0, 5, 0, kPi / 2})), 0, 0, 5, 0, 5},
      {"half arc", store(3, doubles({0, 0, 5, 0, kPi})), 0, -5, 5, 0, 5},
      {"point", store(1, doubles({3, 4})), 0, 3, 3, 4, 4},
      {"multi-line", store(21, doubles({3, 1, 1, 4, -2, 2, 6})), 0, 1, 4, -2, 6},
      {"ditto insertion point", store(2001, doubles({7, 8, 1, 0, 1, 0})), 0, 7, 7, 8, 8},
  };
  for (const Case& c : cases) {
    Box b;
    int32_t iret = -1;
    C_mgqry_elemnmx(c.e, &b.xmin, &b.xmax, &b.ymin, &b.ymax, &iret);
    EXPECT_EQ(iret, c.iret) << c.what;
    EXPECT_NEAR(b.xmin, c.xmin, 1e-12) << c.what;
    EXPECT_NEAR(b.xmax, c.xmax, 1e-12) << c.what;
    EXPECT_NEAR(b.ymin, c.ymin, 1e-12) << c.what;
    EXPECT_NEAR(b.ymax, c.ymax, 1e-12) << c.what;
  }
  // A construction line of 508000 mm does not count; a text has no ends.
  UNITS.upi = 25.4;
  Box b;
  int32_t iret = -1;
  C_mgqry_elemnmx(store(2, doubles({0, 1, 0, 0, 508000})), &b.xmin, &b.xmax, &b.ymin, &b.ymax, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_GT(b.xmin, b.xmax);
  C_mgqry_elemnmx(store(3011, {0, 0}), &b.xmin, &b.xmax, &b.ymin, &b.ymax, &iret);
  EXPECT_EQ(iret, 2);
  double p1[2], p2[2], v1[2], v2[2];
  C_mgqry_endpts(store(1000, std::vector<int32_t>(20, 0)), p1, p2, v1, v2, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(p2[0], 1.0);
  EXPECT_EQ(p2[1], 0.0);

  // Lines: the geometry's own points, both directions along the line.
  const ELMPTR l = line(1, 2, 4, 6);
  C_mgqry_endpts(l, p1, p2, v1, v2, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_NEAR(p1[0], 1, 1e-12);
  EXPECT_NEAR(p2[1], 6, 1e-12);
  EXPECT_NEAR(v1[0], 0.6, 1e-12);
  EXPECT_NEAR(v2[1], 0.8, 1e-12);
  // Arcs: the directions of travel at both ends.
  C_mgqry_endpts(store(3, doubles({0, 0, 2, 0, kPi / 2})), p1, p2, v1, v2, &iret);
  EXPECT_NEAR(p2[1], 2, 1e-12);
  EXPECT_NEAR(v1[1], 1, 1e-12);
  EXPECT_NEAR(v2[0], -1, 1e-12);
  // Splines: the trimmed ends of the bays.
  const ELMPTR s = store(15, spline_payload({1, 0.5, 3, 1}, three_bays()));
  C_mgqry_endpts(s, p1, p2, v1, v2, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_NEAR(p1[0], 0.5, 1e-12);
  EXPECT_NEAR(p2[0], 3.0, 1e-12);
  EXPECT_NEAR(v2[0], 1.0, 1e-12);
  // Multi-lines: first and last segment.
  C_mgqry_endpts(cases[4].e, p1, p2, v1, v2, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_NEAR(p1[0], 1, 1e-12);
  EXPECT_NEAR(p2[1], 6, 1e-12);
}

// A spline's box holds the drawn curve only: a spline trimmed inside its first
// bay does not reach back to that bay's start, neither on its own nor placed by
// an instance's axis.
TEST(EndsExtents, TrimmedSplinesKeepToTheDrawnCurve) {
  open_empty_model();
  struct Case {
    const char* what;
    std::initializer_list<double> trim;
    double xmin, xmax;
  };
  const Case cases[] = {
      {"whole", {1, 0, 3, 1}, 0, 3},
      {"trimmed in the first bay", {1, 0.5, 3, 1}, 0.5, 3},
      {"trimmed inside the middle bay", {2, 0.25, 2, 0.75}, 1.25, 1.75},
      {"from the middle bay", {2, 0.5, 3, 0.5}, 1.5, 2.5},
  };
  const double axis[5] = {10, 20, 1, 0, 2};  // moved by (10, 20), scale 2
  for (const Case& c : cases) {
    const ELMPTR s = store(15, spline_payload(c.trim, three_bays()));
    Box b;
    int32_t iret = -1;
    C_mgqry_elemnmx(s, &b.xmin, &b.xmax, &b.ymin, &b.ymax, &iret);
    EXPECT_EQ(iret, 0) << c.what;
    EXPECT_NEAR(b.xmin, c.xmin, 1e-12) << c.what;
    EXPECT_NEAR(b.xmax, c.xmax, 1e-12) << c.what;
    Box n;
    iret = -1;
    C_meqry_nstmnmx(s, axis, &n.xmin, &n.xmax, &n.ymin, &n.ymax, &iret);
    EXPECT_EQ(iret, 0) << c.what;
    EXPECT_NEAR(n.xmin, 10 + 2 * c.xmin, 1e-12) << c.what;
    EXPECT_NEAR(n.xmax, 10 + 2 * c.xmax, 1e-12) << c.what;
    EXPECT_NEAR(n.ymin, 20, 1e-12) << c.what;
    EXPECT_NEAR(n.ymax, 20, 1e-12) << c.what;
  }
}

TEST(EndsExtents, FixUpAfterATransform) {
  open_empty_model();
  struct Case {
    const char* what;
    ELMPTR e;
    int32_t iret;
    std::vector<double> after;  // the first doubles afterwards
  };
  const double tp = 2 * kPi;
  const Case cases[] = {
      {"line reversed", store(2, doubles({0, 1, 0, 5, 2})), 0, {0, 1, 0, 2, 5}},
      {"line degenerate", store(2, doubles({0, 1, 0, 3, 3})), 1, {0, 1, 0, 3, 3}},
      {"arc below -pi", store(3, doubles({0, 0, 1, -4, -3})), 0, {0, 0, 1, tp - 4, tp - 3}},
      {"arc over a turn kept", store(3, doubles({0, 0, 1, 1, 7})), 0, {0, 0, 1, 1, 7}},
      {"arc beyond pi", store(3, doubles({0, 0, 1, 3.5, 5})), 0, {0, 0, 1, 3.5 - tp, 5 - tp}},
      {"spline start at a bay's end", store(15, spline_payload({3, 1.0, 3, 0.5}, three_bays())), 0, {1, 0, 3, 0.5}},
      {"spline end at a bay's start", store(15, spline_payload({2, 0.5, 1, 0.0}, three_bays())), 0, {2, 0.5, 3, 1}},
      {"spline degenerate", store(15, spline_payload({2, 0.5, 2, 0.5}, three_bays())), 1, {2, 0.5, 2, 0.5}},
      {"other type", store(1, doubles({1, 2})), 2, {1, 2}},
  };
  for (const Case& c : cases) {
    int32_t iret = -1;
    C_mgrpl_fixelm(c.e, &iret);
    EXPECT_EQ(iret, c.iret) << c.what;
    std::vector<double> got(c.after.size());
    C_mgqry_retrve(c.e, int32_t(got.size()), 0, got.data());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.after[k], 1e-12) << c.what << " " << k;
  }
}

TEST(EndsExtents, WholeDrawingExtentsExpandDittos) {
  open_empty_model();
  C_mltmi_miinit();
  const int32_t view = MODEL.mcurv;
  // Inner detail: one line from (1, 0) to (2, 0).
  const ELMPTR inner = detail();
  C_mgoper_activd(1, inner);
  line(1, 0, 2, 0);
  // Outer detail: a ditto of the inner one, a quarter turn, scale 3.
  const ELMPTR outer = detail();
  C_mgoper_activd(1, outer);
  ditto(inner, 0, 0, kPi / 2, 3);
  C_mgoper_activd(0, outer);
  ASSERT_EQ(MODEL.mcurv, view);

  // A ditto of the inner detail alone, moved: the line's box, not the
  // insertion point.
  const ELMPTR d1 = ditto(inner, 10, 20, 0, 1);
  Box b;
  int32_t iret = -1;
  C_mgqry_windall(&b.xmin, &b.xmax, &b.ymin, &b.ymax, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_NEAR(b.xmin, 11, 1e-12);
  EXPECT_NEAR(b.xmax, 12, 1e-12);
  EXPECT_NEAR(b.ymin, 20, 1e-12);
  EXPECT_NEAR(b.ymax, 20, 1e-12);
  EXPECT_EQ(MODEL.mcurd, 0);  // the walk puts the owner back
  EXPECT_EQ(DITSV.ditolv, 0);

  // Nested: a ditto (quarter turn, scale 2) of the outer detail gives the
  // line turned half round and scaled 6.
  int32_t err = 0;
  C_mgers_erasee(d1, &err);
  ASSERT_EQ(err, 0);
  ditto(outer, 0, 0, kPi / 2, 2);
  b = Box{};
  C_mgqry_windall(&b.xmin, &b.xmax, &b.ymin, &b.ymax, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_NEAR(b.xmin, -12, 1e-9);
  EXPECT_NEAR(b.xmax, -6, 1e-9);
  EXPECT_NEAR(b.ymin, 0, 1e-9);
  EXPECT_NEAR(b.ymax, 0, 1e-9);

  // The walk answers the line with its outermost instance and axis.
  ELMPTR e{}, via{};
  double ax[5];
  std::vector<int32_t> types;
  for (C_mgqry_nextall3(15, ELMPTR{MD.cmno, 0}, &e, &via, ax); e.hp != 0; C_mgqry_nextall3(15, e, &e, &via, ax)) {
    types.push_back(C_mgqry_getgt(e));
    if (C_mgqry_getgt(e) == 2) {
      EXPECT_NE(via.hp, 0);
      EXPECT_NEAR(ax[4], 6, 1e-12);
      EXPECT_NEAR(ax[2], -1, 1e-12);
    }
  }
  EXPECT_EQ(std::count(types.begin(), types.end(), 2), 1);
}

TEST(EndsExtents, AreaFillsInMirroredDittosAreMirrored) {
  open_empty_model();
  C_mltmi_miinit();
  // Inner detail: a fill bounded by the circle of radius 1 about (1, 2),
  // the circle itself erased so that only the fill counts.
  const ELMPTR inner = detail();
  C_mgoper_activd(1, inner);
  const ELMPTR circle = store(3, doubles({1, 2, 1, 0, 2 * kPi}));
  ELMPTR fill{};
  int32_t dir = 0, err = 0;
  ASSERT_EQ(C_arf_makpat(1, 1, &circle, &dir, &fill), 0);
  C_mgers_erasee(circle, &err);
  ASSERT_EQ(err, 0);
  // Two details that hold the inner one through a plain and a mirrored ditto.
  const ELMPTR plain_mid = detail();
  C_mgoper_activd(1, plain_mid);
  ditto(inner, 0, 0, 0, 1, 0);
  const ELMPTR mirrored_mid = detail();
  C_mgoper_activd(1, mirrored_mid);
  ditto(inner, 0, 0, 0, 1, 1);
  C_mgoper_activd(0, mirrored_mid);

  struct Case {
    const char* what;
    ELMPTR detail;
    int32_t mirrored;
    double ymin, ymax;
  } cases[] = {
      {"mirrored ditto", inner, 1, 17, 19},
      {"plain ditto inside a mirrored one", plain_mid, 1, 17, 19},
      {"mirrored ditto inside a plain one", mirrored_mid, 0, 17, 19},
      {"mirrored ditto inside a mirrored one", mirrored_mid, 1, 21, 23},
      {"plain ditto", inner, 0, 21, 23},
  };
  for (const Case& c : cases) {
    const ELMPTR d = ditto(c.detail, 10, 20, 0, 1, c.mirrored);
    Box b;
    int32_t iret = -1;
    C_mgqry_windall(&b.xmin, &b.xmax, &b.ymin, &b.ymax, &iret);
    EXPECT_EQ(iret, 0) << c.what;
    EXPECT_NEAR(b.xmin, 10, 1e-9) << c.what;
    EXPECT_NEAR(b.xmax, 12, 1e-9) << c.what;
    EXPECT_NEAR(b.ymin, c.ymin, 1e-9) << c.what;
    EXPECT_NEAR(b.ymax, c.ymax, 1e-9) << c.what;
    C_mgers_erasee(d, &err);
    ASSERT_EQ(err, 0);
  }
}

TEST(EndsExtents, ADetailThatHoldsItselfEndsAtTheNestingLimit) {
  open_empty_model();
  C_mltmi_miinit();
  const ELMPTR d = detail();
  C_mgoper_activd(1, d);
  line(0, 0, 1, 0);
  ditto(d, 1, 0, 0, 1);  // the detail names itself
  C_mgoper_activd(0, d);
  ditto(d, 0, 0, 0, 1);
  Box b;
  int32_t iret = -1;
  C_mgqry_windall(&b.xmin, &b.xmax, &b.ymin, &b.ymax, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_GE(b.xmax, 1.0);
  EXPECT_EQ(DITSV.ditolv, 0);
}

TEST(ElementData, SplinesBreakLinesAndMultiLines) {
  open_empty_model();
  const ELMPTR a = store(15, spline_payload({1, 0, 3, 1}, three_bays()));
  const ELMPTR same = store(15, spline_payload({1, 0, 3, 1}, three_bays()));
  const ELMPTR other = store(15, spline_payload({1, 0, 3, 1}, three_bays(0.5)));
  int32_t iret = -1;
  C_meqry_chkspl(a, same, &iret);
  EXPECT_EQ(iret, 1);
  C_meqry_chkspl(a, other, &iret);
  EXPECT_EQ(iret, 0);
  ELMPTR base{};
  C_meqry_splchk(a, 0, &base);
  EXPECT_EQ(base.hp, a.hp);
  C_meqry_splchk(a, 1, &base);  // no offset splines
  EXPECT_EQ(base.hp, 0);

  // Break lines: four corners close with a fifth point unless they meet.
  double pts[10], wig = 0, base_w[4];
  int32_t n = 0, space[4];
  const ELMPTR open4 = store(25, doubles({0.5, 0, 0, 1, 0, 1, 1, 0, 1}));
  ASSERT_EQ(C_meqry_brkotdat(open4, pts, &n, &wig, space, base_w), 0);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(pts[8], 0.0);
  EXPECT_EQ(wig, 0.5);
  EXPECT_EQ(space[0], int32_t(std::trunc(std::sqrt(1.24) * 10)));
  const ELMPTR closed4 = store(25, doubles({0.5, 0, 0, 1, 0, 1, 1, 0, 0}));
  ASSERT_EQ(C_meqry_brkotdat(closed4, pts, &n, &wig, space, base_w), 0);
  EXPECT_EQ(n, 4);
  const double side[4] = {0, 0, 0.05, 0};
  C_bkotdat2(side, 2, 1.0, space, base_w);
  EXPECT_EQ(space[0], 5);
  EXPECT_EQ(C_meqry_brkotdat(a, pts, &n, &wig, space, base_w), 1);

  // Multi-lines of 4 points: the count, and the last segment.
  const ELMPTR ml = store(21, doubles({4, 0, 0, 1, 0, 2, 1, 3, 1}));
  double blk[5];
  int32_t seg = 0;
  const double sel[2] = {2.9, 1.2};
  C_meqry_mlmkln(2, ml, sel, &seg, blk, &iret);
  EXPECT_EQ(seg, 4);
  C_meqry_mlmkln(5, ml, sel, &seg, blk, &iret);
  EXPECT_EQ(seg, 3);
  EXPECT_EQ(iret, 1);
  C_meqry_mlmkln(3, ml, sel, &(seg = 2), blk, &iret);
  EXPECT_EQ(iret, 0);
  C_meqry_mlmkln(1, ml, sel, &seg, blk, &iret);
  EXPECT_EQ(seg, 3);
  C_meqry_mlmkln(3, ml, sel, &(seg = 4), blk, &iret);
  EXPECT_EQ(iret, 2);
  C_meqry_mlmkln(6, ml, sel, &seg, blk, &iret);
  EXPECT_EQ(iret, 2);
}

TEST(NestingCheck, ReferencedOwnersAreRecordedOnceAndCounted) {
  open_empty_model();
  C_mltmi_miinit();
  const int32_t view = MODEL.mcurv;
  const ELMPTR v{MD.cmno, view};
  // A view without references: itself only, with its elements and words.
  line(0, 0, 1, 0);
  auto view_totals = [&](int32_t* n, int32_t* words) {
    *n = 0;
    *words = 0;
    C_mgoper_sttrvs(1, 2, 3, 4, 5, 6, 7, 0, 0);
    ELMPTR e{};
    for (C_mgqry_nexte(ELMPTR{MD.cmno, 0}, &e); e.hp != 0; C_mgqry_nexte(e, &e)) {
      int32_t len[5] = {};
      C_mgqry_getdlen(e, len);
      ++*n;
      *words += len[0] + len[1] + len[2] + len[3];
    }
    C_mgoper_rstrvs();
  };
  int32_t before = 0, words = 0;
  view_totals(&before, &words);
  int32_t ndt = 0, nreq[2] = {}, nest = 0;
  ASSERT_EQ(C_meqry_dtpchk(3, 0, v, &ndt, nreq, &nest), 0);
  EXPECT_EQ(ndt, 1);
  EXPECT_EQ(nest, 1);
  EXPECT_EQ(nreq[0], 1 + before);
  EXPECT_EQ(nreq[1], 31 + words);

  // Three references to one detail: one cell with three uses, its line
  // counted once; a detail holding a reference to itself is walked once.
  const ELMPTR d = detail();
  C_mgoper_activd(1, d);
  line(0, 0, 2, 0);
  ditto(d, 0, 0, 0, 1);
  C_mgoper_activd(0, d);
  for (int32_t k = 0; k < 3; ++k) ditto(d, k, 0, 0, 1);
  ASSERT_EQ(C_meqry_dtpchk(1, 0, v, &ndt, nreq, &nest), 0);
  EXPECT_EQ(ndt, 2);
  EXPECT_EQ(nest, 3);
  int32_t cells = 0;
  C_cel_gtcelcnt(&cells);
  ASSERT_EQ(cells, 2);
  // Finished first: the detail (cell 0), then the view.
  EXPECT_EQ(CELCHK.cell_head[0].chkinf.ptr, d.hp);
  EXPECT_EQ(CELCHK.cell_head[0].chkinf.dit_cnt, 4);  // three from the view, one from itself
  EXPECT_EQ(CELCHK.cell_head[0].chkinf.gt, 3007);
  EXPECT_EQ(CELCHK.cell_head[1].chkinf.ptr, view);
  EXPECT_EQ(nreq[0], 1 + before + 3 + 1 + 2);  // the view, its elements and the dittos, the detail and its 2
  EXPECT_EQ(MODEL.mcurd, 0);
  EXPECT_EQ(DITSV.ditolv, 0);

  // With only part elements followed, the dittos are counted, not entered.
  ASSERT_EQ(C_meqry_dtpchk(2, 0, v, &ndt, nreq, &nest), 0);
  EXPECT_EQ(ndt, 1);
  EXPECT_EQ(nreq[0], 1 + before + 3);
}

// While a transfer's mailbox is active, the start owner's elements are the
// pointers saved for it; with trans_flag 1 the elements inside the details
// count only when modflg is set, with any other value nothing counts.
TEST(NestingCheck, TransferMailboxNamesTheStartOwnersElements) {
  open_empty_model();
  C_mltmi_miinit();
  const ELMPTR v{MD.cmno, MODEL.mcurv};
  const ELMPTR a = line(0, 0, 1, 0);
  line(0, 1, 1, 1);  // not saved: not walked
  const ELMPTR d = detail();
  C_mgoper_activd(1, d);
  const ELMPTR inner = line(0, 0, 2, 0);
  C_mgoper_activd(0, d);
  const ELMPTR ref = ditto(d, 0, 0, 0, 1);
  auto words = [](ELMPTR e) {
    int32_t len[5] = {};
    C_mgqry_getdlen(e, len);
    return len[0] + len[1] + len[2] + len[3];
  };
  int32_t no = 0;
  for (int32_t hp : {a.hp, ref.hp}) ASSERT_EQ(C_trans_stoptr(1, &no, &hp), 0);
  const struct {
    int32_t flag, modflg;
    int32_t n, w;
  } cases[] = {
      {1, 1, 1 + 2 + 1 + 1, 31 + words(a) + words(ref) + 31 + words(inner)},
      {1, 0, 1 + 2 + 1, 31 + words(a) + words(ref) + 31},
      {2, 1, 1 + 1, 31 + 31},
  };
  for (const auto& c : cases) {
    IUETRN.trans_flag = c.flag, IUETRN.modflg = c.modflg, IUETRN.setflg = 1;
    int32_t ndt = 0, nreq[2] = {}, nest = 0;
    ASSERT_EQ(C_meqry_dtpchk(1, 0, v, &ndt, nreq, &nest), 0);
    EXPECT_EQ(ndt, 2) << c.flag << c.modflg;
    EXPECT_EQ(nreq[0], c.n) << c.flag << c.modflg;
    EXPECT_EQ(nreq[1], c.w) << c.flag << c.modflg;
  }
  IUETRN = IUETRN_BLOCK{};
  int32_t drop = 0, zero = 0;
  (void)C_trans_stoptr(9, &drop, &zero);
}
