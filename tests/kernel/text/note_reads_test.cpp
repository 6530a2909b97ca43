// The renderer's element reads: without the element store every element
// reads as missing (nothing is measured, nothing crashes); with reads set,
// the measuring asks them for its elements and a flipped ditto text turns
// by the axis they give, and is put back afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ssrdraw.h"
#include "ssrparm.h"

namespace {

std::vector<int32_t> g_asked;  // the header pointers the reads were asked for
double g_axis[5] = {0, 0, 1, 0, 1};

int32_t no_header(ELMPTR elm, int32_t*, int32_t*) {
  g_asked.push_back(elm.hp);
  return 1;
}
int32_t no_words(ELMPTR, int32_t, int32_t, int32_t*) { return 1; }
int32_t no_doubles(ELMPTR, int32_t, int32_t, void*) { return 1; }
int32_t no_line(ELMPTR, double*) { return 1; }
void axis(double* ax) { std::copy(g_axis, g_axis + 5, ax); }
constexpr SSR_ELEMENT_READS kFake{no_header, no_words, no_doubles, no_line, axis};

TEST(NoteElementReads, WithoutReadsElementsAreMissing) {
  ASSERT_EQ(SSR_ssr7_ElementReads(), nullptr);
  double rect[4] = {1, 1, 1, 1}, info[4] = {1, 1, 1, 1};
  EXPECT_EQ(SSR_ssr_GetNoteInfo(ELMPTR{1, 5}, rect, info), 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(rect[k] + info[k], 0.0) << k;
  const double base[2] = {3, 4};
  double near[2] = {};
  SSR_ssr_LineXNoteBox(ELMPTR{1, 7}, ELMPTR{1, 5}, base, near);
  EXPECT_EQ(near[0], 3.0);
  EXPECT_EQ(near[1], 4.0);
}

TEST(NoteElementReads, MeasuringAsksTheReadsSet) {
  g_asked.clear();
  EXPECT_EQ(SSR_ssr7_SetElementReads(&kFake), nullptr);
  double rect[4], info[4];
  (void)SSR_ssr_GetNoteInfo(ELMPTR{1, 5}, rect, info);
  const double base[2] = {3, 4};
  double near[2] = {};
  SSR_ssr_LineXNoteBox(ELMPTR{1, 7}, ELMPTR{1, 5}, base, near);
  EXPECT_EQ(g_asked, (std::vector<int32_t>{5, 7}));  // the line read as missing: the note is not measured
  EXPECT_EQ(near[0], 3.0);
  EXPECT_EQ(SSR_ssr7_SetElementReads(nullptr), &kFake);
}

// Turning a ditto's text for its flip: the window angle becomes the
// parent's angle turned by the model's own axis; the size and the mirror
// come back as they were.
TEST(NoteElementReads, FlippedDittoTextTurnsByTheModelAxis) {
  _DT_DRAWWIN& dw = SSRPARM.DW;
  const struct {
    bool reads;
    double cos, sin;
    double angle;
  } cases[] = {
      {false, 0, 1, 0.5},               // no reads: the plain axis
      {true, 1, 0, 0.5},                // the plain axis
      {true, 0, 1, 0.5 + M_PI / 2},     // a quarter turn
      {true, -1, 0, 0.5 - M_PI},        // a half turn
  };
  for (const auto& c : cases) {
    g_axis[2] = c.cos, g_axis[3] = c.sin;
    SSR_ssr7_SetElementReads(c.reads ? &kFake : nullptr);
    dw.ParAngle = 0.5, dw.ParSize = 2.0;
    dw.Angle = 1.25, dw.Size = 3.0, dw.Mirror = 1;
    EXPECT_EQ(SSR_ssr7_FlipDittoText(2), 0);
    EXPECT_NEAR(dw.Angle, c.angle, 1e-12) << c.cos << " " << c.sin;
    EXPECT_EQ(dw.Size, 2.0);
    EXPECT_EQ(dw.Mirror, 0);
    EXPECT_EQ(SSR_ssr7_FlipDittoText(4), 0);
    EXPECT_EQ(dw.Angle, 1.25);
    EXPECT_EQ(dw.Size, 3.0);
    EXPECT_EQ(dw.Mirror, 1);
  }
  SSR_ssr7_SetElementReads(nullptr);
}

}  // namespace
