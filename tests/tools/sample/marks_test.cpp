// The marks drawing through the whole load and the view walk: the end
// marks of a dimension's line and arc, the composite texts made by the
// composite-text code, the symbol marks, the break line and the section
// line reach the host as segments and polylines, and the loaded model holds
// the same elements before and after the walk (temporary arcs erased).
#include "mkdrawing.h"

#include "../../kernel/elements/hand_model.h"

#include "elmstore.h"
#include "mltmi.h"
#include "qdimport.h"
#include "vgtest_env.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Seg {
  double x1, y1, x2, y2;
};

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

}  // namespace

TEST(MarksRoad, EveryMarkReachesTheHost) {
  vgsupport::clear_drive_settings();
  const std::string home = vgsupport::fresh_home("marks");
  ASSERT_FALSE(home.empty());
  ASSERT_EQ(std::system(("mkdir -p '" + home + "/files'").c_str()), 0);
  ASSERT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so"), "");
  const std::string file = home + "/files/MARKS.VGD";
  mkdrawing::Options opt;
  opt.marks = true;
  std::string error;
  ASSERT_EQ(mkdrawing::write_drawing(file, opt, &error), 0) << error;
  int32_t mno = -1, n = -1;
  drawinginfo first{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file.c_str(), &mno, &n, &first), 1);
  ASSERT_EQ(C_mltmi_micrnt(MD.amno), 0);
  const int32_t before = elements_in_model();
  std::vector<Seg> segs;
  std::vector<std::vector<double>> polys;
  _qdimport_view v{};
  for (int32_t more = QDIMPORT_GetFirstView(&v); more == 1; more = QDIMPORT_GetNextView(&v)) {
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&v, &s); k == 1; k = QDIMPORT_GetNextSegment(&v, &s))
      segs.push_back({s.x1, s.y1, s.x2, s.y2});
    polylineinfo p{};
    for (int32_t k = QDIMPORT_GetFirstPolyline(&v, &p); k == 1; k = QDIMPORT_GetNextPolyline(&v, &p))
      polys.emplace_back(p.points, p.points + 2 * p.numberpoints);
  }
  ASSERT_EQ(C_mltmi_micrnt(MD.amno), 0);
  EXPECT_EQ(elements_in_model(), before);

  // The dimension line: an open arrow at its start, a closed one at its end.
  const double w = 3.175 / 6;
  const struct {
    double x1, y1, x2, y2;
  } lines[] = {
      {0, -20, 3, -19}, {0, -20, 3, -21}, {100, -20, 96.825, -20 + w}, {100, -20, 96.825, -20 - w},
      {96.825, -20 - w, 96.825, -20 + w},
      // The arrow mark: its leader with wings at the base point.
      {0, 0, 10, 10}, {0, 0, std::sqrt(2.0), 2 * std::sqrt(2.0)}, {0, 0, 2 * std::sqrt(2.0), std::sqrt(2.0)},
      // The rivet of 5 mm and the section mark with its open arrow at t2.
      {-2.5, 50, 2.5, 50}, {0, 52.5, 0, 47.5}, {60, 50, 80, 50}, {80, 50, 77, 51},
  };
  for (const auto& l : lines) EXPECT_EQ(count(segs, l.x1, l.y1, l.x2, l.y2), 1) << l.x1 << " " << l.y1 << " " << l.x2 << " " << l.y2;
  // The arc's wings are turned towards the chord.
  const double g = 0.3665191429188092, d[2] = {-std::sin(g), std::cos(g)};
  EXPECT_EQ(count(segs, 122, -20, 122 + 3 * d[0] - d[1], -20 + 3 * d[1] + d[0]), 1);

  auto has_poly = [&](const std::vector<double>& want) {
    for (const auto& p : polys) {
      if (p.size() != want.size()) continue;
      bool same = true;
      for (size_t k = 0; k < want.size(); ++k) same = same && std::fabs(p[k] - want[k]) < 1e-6;
      if (same) return true;
    }
    return false;
  };
  // The triangle of side 4, the rectangle, the section line's path and its 8 mm end strokes.
  EXPECT_TRUE(has_poly({20, 50, 24, 50, 22, 50 + 0.866 * 4, 20, 50}));
  EXPECT_TRUE(has_poly({50, 48, 56, 48, 56, 52, 50, 52, 50, 48}));
  EXPECT_TRUE(has_poly({110, 60, 130, 60}));
  EXPECT_TRUE(has_poly({100, 60, 108, 60}));
  EXPECT_TRUE(has_poly({102, 60, 110, 60}));
  EXPECT_TRUE(has_poly({132, 60, 140, 60}));
  // The break line: 33 points from (0, 70) to (10, 70), the first pushed 1 sideways.
  bool wiggle = false;
  for (const auto& p : polys)
    if (p.size() == 66 && p[0] == 0 && p[1] == 70 && p[64] == 10 && p[65] == 70) wiggle = std::fabs(p[3] - 71) < 1e-9;
  EXPECT_TRUE(wiggle);
  // The datum letter's closed box of 5 points.
  bool box = false;
  for (const auto& p : polys) box = box || (p.size() == 10 && p[0] == p[8] && p[1] == p[9] && p[0] > 125 && p[0] < 145);
  EXPECT_TRUE(box);

  // The balloon's number, the delta mark's number and the datum letter stand
  // centred in their frames: the strokes within a window about each centre
  // (the frames' own lines and the datum's vertical leader left out).
  auto centre_of_strokes = [&](double x0, double x1, double y0, double y1, double* c) {
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    int n = 0;
    for (const Seg& s : segs) {
      if (std::min(s.x1, s.x2) < x0 || std::max(s.x1, s.x2) > x1 || std::min(s.y1, s.y2) < y0 ||
          std::max(s.y1, s.y2) > y1 || s.x1 == s.x2)
        continue;
      ++n;
      lo[0] = std::min({lo[0], s.x1, s.x2}), hi[0] = std::max({hi[0], s.x1, s.x2});
      lo[1] = std::min({lo[1], s.y1, s.y2}), hi[1] = std::max({hi[1], s.y1, s.y2});
    }
    c[0] = (lo[0] + hi[0]) / 2, c[1] = (lo[1] + hi[1]) / 2;
    return n;
  };
  const double h = 3.5;  // the text height; glyphs stand on the body's baseline, 17/127 above its foot
  const double lift = 0.5 * 17.0 / 127 * h;
  double c[2];
  // The balloon of radius 5 about (40, 10): the number across its middle and
  // inside it.
  EXPECT_GT(centre_of_strokes(36, 44, 6, 14, c), 0);
  EXPECT_NEAR(c[0], 40, 0.1);
  // The delta mark of size 1.2 at (60, 10): its base 4.2 below the point, its
  // top 4.2 above; the number across its middle and between the two.
  EXPECT_GT(centre_of_strokes(58.4, 61.6, 5.9, 14.1, c), 0);
  EXPECT_NEAR(c[0], 60, 0.1);
  for (const auto& p : polys) {
    if (p.size() != 10 || p[0] != p[8] || p[1] != p[9] || p[0] < 125 || p[0] > 145) continue;
    const double bx0 = std::min(p[0], p[4]), bx1 = std::max(p[0], p[4]);
    const double by0 = std::min(p[1], p[5]), by1 = std::max(p[1], p[5]);
    ASSERT_GT(centre_of_strokes(bx0, bx1, by0, by1, c), 0) << "no datum letter in its box";
    EXPECT_NEAR(c[0], (bx0 + bx1) / 2, 0.1);
    EXPECT_NEAR(c[1], (by0 + by1) / 2 + lift, 0.1);
  }
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}
