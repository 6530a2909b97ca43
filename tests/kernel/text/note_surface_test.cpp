// The note renderer's drawing surface: the drawers hand every piece to the
// surface set from above, refuse a circle of no radius before it gets
// there, refuse everything without a surface, and give back the surface
// they had so that a caller can restore it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "ssrdraw.h"

namespace {

struct Recorded {
  std::vector<std::array<double, 4>> segments;
  std::vector<std::array<double, 5>> circles;
};
Recorded g_rec;

int32_t record_segment(const double* st, const double* ed) {
  g_rec.segments.push_back({st[0], st[1], ed[0], ed[1]});
  return 0;
}
int32_t record_circle(const double* c) {
  g_rec.circles.push_back({c[0], c[1], c[2], c[3], c[4]});
  return 0;
}
constexpr SSR_SURFACE kRecorder{record_segment, record_circle, nullptr};

TEST(NoteSurface, PiecesGoToTheSurfaceSetAndTheOldOneComesBack) {
  g_rec = {};
  const SSR_SURFACE* before = SSR_ssr7_SetSurface(&kRecorder);
  const double pos[2] = {10.0, 20.0}, w[2] = {2.0, 0.0}, h[2] = {0.0, 4.0};

  // The diameter mark: its circle, then its stroke through the centre.
  EXPECT_EQ(SSR_ssr7_DrawMarkPai(pos, w, h, 3.0), 0);
  ASSERT_EQ(g_rec.circles.size(), 1u);
  EXPECT_EQ(g_rec.circles[0][0], 10.0);
  EXPECT_EQ(g_rec.circles[0][2], 3.0);
  EXPECT_NEAR(g_rec.circles[0][4], 2 * M_PI, 1e-12);
  ASSERT_EQ(g_rec.segments.size(), 1u);
  EXPECT_EQ(g_rec.segments[0], (std::array<double, 4>{11.0, 24.0, 9.0, 16.0}));

  // A circle of no radius or not finite never reaches the surface.
  for (const double r : std::array<double, 4>{0.0, -1.0, NAN, INFINITY}) {
    const double c[5] = {0.0, 0.0, r, 0.0, 1.0};
    EXPECT_EQ(SSR_ssr7_EmitCircle(c), 1) << r;
  }
  EXPECT_EQ(g_rec.circles.size(), 1u);

  // The line-break mark: three strokes from its foot.
  EXPECT_EQ(SSR_ssr7_DrawMarkCRLF(pos, w, h), 0);
  EXPECT_EQ(g_rec.segments.size(), 4u);

  // Without a surface every piece is refused and nothing is recorded.
  EXPECT_EQ(SSR_ssr7_SetSurface(nullptr), &kRecorder);
  EXPECT_EQ(SSR_ssr7_DrawMarkCRLF(pos, w, h), 1);
  const double c[5] = {0.0, 0.0, 1.0, 0.0, 1.0};
  EXPECT_EQ(SSR_ssr7_EmitCircle(c), 1);
  EXPECT_EQ(g_rec.segments.size(), 4u);

  EXPECT_EQ(SSR_ssr7_SetSurface(before), nullptr);
}

}  // namespace
