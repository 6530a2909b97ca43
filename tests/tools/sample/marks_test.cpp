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
  ASSERT_EQ(vgsupport::register_module(VG_BIN_DIR "/libPkLIO.so"), "");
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
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}
