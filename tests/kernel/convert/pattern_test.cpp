// Hatching converter: area fills made as a drafting program makes them
// (C_arf_makpat, the pattern table and blocks from C_arf_mkspblk), clipped
// by squares, circles, holes and vertices; dashed families; chunks; and
// hostile fills that must end without a hang.
#include "convert_fixture.h"
#include "elmtypes.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "merpl.h"

#include <algorithm>
#include <map>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Builds a fill from the inside out: the shape helpers make boundary elements, fill registers the
// pattern and gathers the boundaries into one element, and hatch converts that element and hands
// back the segments it left.
class HatchModel : public ConvertModel {
 protected:
  ELMPTR segment(double x1, double y1, double x2, double y2) {
    const double p[2] = {x1, y1}, q[2] = {x2, y2};
    double b[5];
    // Starts at 1 so that a call which leaves it untouched fails the check below.
    int32_t r = 1;
    C_geom_ptlpt(p, q, b, &r);
    EXPECT_EQ(r, 0);
    return element(2, {b[0], b[1], b[2], b[3], b[4]});
  }
  // Boundary elements of a closed polygon.
  std::vector<ELMPTR> polygon(const std::vector<std::pair<double, double>>& pts) {
    std::vector<ELMPTR> out;
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto& a = pts[i];
      // The index wraps, so the last point joins back to the first: four points give four edges,
      // the last from point 3 to point 0.
      const auto& b = pts[(i + 1) % pts.size()];
      out.push_back(segment(a.first, a.second, b.first, b.second));
    }
    return out;
  }
  std::vector<ELMPTR> square(double x0, double y0, double x1, double y1) {
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  }
  std::vector<ELMPTR> circle(double xc, double yc, double r) { return {arc(xc, yc, r, 0.0, 2 * kPi)}; }

  // The pattern's block in the model's table (as a load recovers it).
  static void register_pattern(int32_t n) {
    // The solid pattern gets no table entry, so fill can call this for any number. The fatal
    // checks below leave only this helper, not the test that called it.
    if (n == ARF_SOLID_PATTERN) return;
    int32_t block[ARF_MAX_BUILTIN_WORDS];
    const int32_t len = C_arf_mkspblk(n, block);
    ELMPTR p{};
    ASSERT_EQ(C_arfl_ptstelm(ELM_USER_PATTERN, block, len, &p), 0);
    int32_t ier = -1;
    C_merpl_stptrn(n, p, &ier);
    ASSERT_EQ(ier, 0);
  }
  // A fill of pattern n from its boundaries.
  ELMPTR fill(int32_t n, const std::vector<std::vector<ELMPTR>>& boundaries) {
    register_pattern(n);
    // Starts empty and goes into each call, so the calls gather their boundaries in one element,
    // numbered from 1. A hole is simply one more boundary.
    ELMPTR f{};
    for (size_t b = 0; b < boundaries.size(); ++b) {
      std::vector<int32_t> dir(boundaries[b].size(), 0);
      EXPECT_EQ(C_arf_makpat(int32_t(boundaries[b].size()), int32_t(b + 1), boundaries[b].data(), dir.data(), &f), 0);
    }
    // The pattern number goes on last, because it needs the element that the calls above have
    // made.
    EXPECT_EQ(C_arf_chgpatno(n, 0.0, f), 0);
    return f;
  }
  static std::vector<Seg> hatch(ELMPTR f) {
    // Emptied first, so that the segments returned come from this fill alone.
    QDIMPORT_freeall();
    EXPECT_EQ(QDIMPORT_creatptn(P(f)), 1);
    return segments();
  }
  static double len(const Seg& s) { return std::hypot(s.x2 - s.x1, s.y2 - s.y1); }
};

TEST_F(HatchModel, SolidFillOfASquare) {
  const std::vector<Seg> s = hatch(fill(17, {square(0, 0, 10, 10)}));
  // Lines lie at y = 0.0001 + 0.2 k. Here k runs from 0 to 49, the last at 9.8001; k = 50 would
  // give 10.0001, just outside the square.
  ASSERT_EQ(s.size(), 50u);
  std::vector<double> ys;
  for (const Seg& g : s) {
    EXPECT_EQ(g.y1, g.y2);
    // Which end of a segment comes first is left open, so the smaller and the larger x are
    // compared.
    EXPECT_NEAR(std::min(g.x1, g.x2), 0.0, 1e-9);
    EXPECT_NEAR(std::max(g.x1, g.x2), 10.0, 1e-9);
    ys.push_back(g.y1);
  }
  std::sort(ys.begin(), ys.end());
  for (int k = 0; k < 50; ++k) EXPECT_NEAR(ys[k], 0.0001 + 0.2 * k, 1e-9) << k;
}

TEST_F(HatchModel, SolidFillOfACircleTouchesNothingAtTheTop) {
  const std::vector<Seg> s = hatch(fill(17, {circle(0, 0, 5)}));
  // k runs from -24 (y = -4.7999) to 24 (y = 4.8001): 49 lines with one chord each.
  ASSERT_EQ(s.size(), 49u);
  for (const Seg& g : s) {
    EXPECT_NEAR(std::hypot(g.x1, g.y1), 5.0, UNITS.toler);
    EXPECT_NEAR(std::hypot(g.x2, g.y2), 5.0, UNITS.toler);
    EXPECT_LT(std::fabs(g.y1), 4.9999);  // not the touching lines at -4.9999 and 5.0001
  }
}

TEST_F(HatchModel, HoleSplitsTheLinesThatCrossIt) {
  const std::vector<Seg> s = hatch(fill(17, {square(-10, -10, 10, 10), circle(0, 0, 5)}));
  // The square alone holds 100 lines, from y = -9.9999 to 9.8001. The 49 that cross the circle
  // give two segments each, so 51 + 98 = 149.
  EXPECT_EQ(s.size(), 149u);
  for (const Seg& g : s) {
    const double xm = 0.5 * (g.x1 + g.x2);
    // The middle tells the cases apart: a piece beside the hole has its middle outside the circle,
    // an unsplit line has it at x = 0. The limit 4.999 leaves out the line at -4.9999, which only
    // touches the circle, stays whole and has its middle 4.9999 from the centre.
    if (std::fabs(g.y1) < 4.999) { EXPECT_GT(std::hypot(xm, g.y1), 5.0) << "segment through the hole at y " << g.y1; }
  }
}

TEST_F(HatchModel, VerticesCountOnceWhereTheBoundaryCrossesTwiceWhereItTouches) {
  // The heights are chosen so that all four vertices lie exactly on hatch lines: 0.2001 is k = 1,
  // 5.2001 is k = 26 and -4.7999 is k = -24.
  const std::vector<Seg> s = hatch(fill(17, {polygon({{0, 0.2001}, {5, 5.2001}, {10, 0.2001}, {5, -4.7999}})}));
  // The lines through the top and bottom vertices only touch the boundary and give nothing, which
  // leaves k = -23 to 25, 49 lines.
  ASSERT_EQ(s.size(), 49u);
  int through_side_vertices = 0;
  for (const Seg& g : s) {
    EXPECT_GT(len(g), UNITS.toler) << g.y1;
    if (std::fabs(g.y1 - 0.2001) < 1e-9) {
      ++through_side_vertices;
      EXPECT_NEAR(std::min(g.x1, g.x2), 0.0, 1e-9);
      EXPECT_NEAR(std::max(g.x1, g.x2), 10.0, 1e-9);
    }
    EXPECT_GT(g.y1, -4.7999 + 1e-6);
    EXPECT_LT(g.y1, 5.2001 - 1e-6);
  }
  // At the side vertices the boundary passes from one side of the line to the other, so each
  // counts as one crossing and the line gives a single segment from 0 to 10.
  EXPECT_EQ(through_side_vertices, 1);
}

TEST_F(HatchModel, HatchPatternLinesAt45Degrees) {
  const std::vector<Seg> s = hatch(fill(1, {square(0, 0, 10, 10)}));
  ASSERT_EQ(s.size(), 5u);
  std::vector<double> offs;
  for (const Seg& g : s) {
    // atan2 would give -135 degrees for a segment with its ends swapped, so this also fixes the
    // direction in which segments run.
    EXPECT_NEAR(std::atan2(g.y2 - g.y1, g.x2 - g.x1), kPi / 4, 2e-6);  // 45 degrees and the 1e-6 nudge
    offs.push_back((g.y1 - g.x1) / std::sqrt(2.0));
  }
  std::sort(offs.begin(), offs.end());
  for (size_t i = 1; i < offs.size(); ++i) EXPECT_NEAR(offs[i] - offs[i - 1], 3.175, 1e-4);
}

TEST_F(HatchModel, DashesLineUpAndShiftFromLineToLine) {
  const std::vector<Seg> s = hatch(fill(4, {square(0, 0, 100, 100)}));
  ASSERT_FALSE(s.empty());
  // Group the dashes by hatch line (their distance across the lines).
  const double c = std::cos(kPi / 4), sn = std::sin(kPi / 4);
  // Ordered by line number, so that neighbouring lines follow each other in the phase check below.
  std::map<long, std::vector<std::pair<double, double>>> lines;
  for (const Seg& g : s) {
    const double across = -sn * g.x1 + c * g.y1;
    double t1 = c * g.x1 + sn * g.y1, t2 = c * g.x2 + sn * g.y2;
    if (t1 > t2) std::swap(t1, t2);
    // Dividing by the line spacing and rounding gives dashes of one line the same key and the next
    // line the key one higher.
    lines[std::lround(across / 3.175)].push_back({t1, t2});
  }
  ASSERT_GT(lines.size(), 10u);
  double prev_phase = 0;
  bool have_prev = false;
  long prev_key = 0;
  for (auto& [key, dashes] : lines) {
    std::sort(dashes.begin(), dashes.end());
    for (size_t i = 0; i < dashes.size(); ++i) {
      const double l = dashes[i].second - dashes[i].first;
      const bool end = i == 0 || i + 1 == dashes.size();
      // The first and last dash may be cut by the square's edge, so they have only an upper limit;
      // the ones between must have the full 3.81.
      if (end) EXPECT_LE(l, 3.81 + 1e-6);
      else EXPECT_NEAR(l, 3.81, 1e-6) << key;
      if (i > 0 && !end) { EXPECT_NEAR(dashes[i].first - dashes[i - 1].second, 2.286, 1e-6) << key; }
    }
    // Phase of the dash starts along the line: shifted by the stagger per line.
    const auto& inner = dashes[dashes.size() / 2];
    // The period is 3.81 + 2.286 = 6.096. A dash from the middle is taken because one that follows
    // a gap starts where the pattern starts it, not where the edge cuts.
    const double phase = std::fmod(inner.first, 6.096);
    if (have_prev && key == prev_key + 1) {
      // The added periods keep the argument of fmod positive, so d falls in 0 to 6.096 even when
      // the phase drops from one line to the next.
      double d = std::fmod(phase - prev_phase + 2 * 6.096, 6.096);
      // The stagger 3.048 is half the period, so a shift forwards and a shift backwards look the
      // same.
      EXPECT_TRUE(std::fabs(d - 3.048) < 1e-4 || std::fabs(d - (6.096 - 3.048)) < 1e-4) << d;
    }
    prev_phase = phase;
    prev_key = key;
    have_prev = true;
  }
}

TEST_F(HatchModel, DashedSegmentStartingInAGapBeginsWithItsRest) {
  // Dash 2, gap 1 along x; the phase of x = 2.5 lies 0.5 into the gap.
  _DT_PATTBRK r{{2.5, 0}, {8.5, 0}, 1.0, {2.0, 1.0}, 0.0};
  QDIMPORT_freeall();
  (void)QDIMPORT_local_pattdash(P(line(0, 1)), 0, &r);
  std::vector<std::pair<double, double>> got;
  for (const segmentinfo& n : vgsupport::all_segments()) got.push_back({n.x1, n.x2});
  // The period is 3, so dashes cover 0 to 2, 3 to 5 and 6 to 8. The gap after 8 reaches to 9, past
  // the end at 8.5, so no third dash begins.
  const std::vector<std::pair<double, double>> want = {{3.0, 5.0}, {6.0, 8.0}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-12) << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-12) << i;
  }
  QDIMPORT_freeall();
}

TEST_F(HatchModel, ChunksServeEveryFamilyAfterAFullChunk) {
  // Pattern 2 (two families) on a square: the first family fills whole chunks.
  const ELMPTR f = fill(2, {square(0, 0, 100, 100)});
  const size_t total = hatch(f).size();
  int32_t idshfl, numdsh, count;
  // e1 and e2 hold an x and a y for each segment end, so 100 doubles serve the 50 segments a chunk
  // may bring.
  double adjust[50], dshpat[2], dshlen, e1[100], e2[100];
  std::vector<int32_t> results;
  size_t served = 0;
  // The bound turns a sequence that never reports its end into a failed check instead of a hang.
  for (int32_t iseq = 1; iseq < 1000; ++iseq) {
    const int32_t r = QDIMPORT_gpatrn(P(f), iseq, &idshfl, adjust, &numdsh, dshpat, &dshlen, &count, e1, e2);
    ASSERT_NE(r, 3);
    EXPECT_LE(count, 50);
    // Added before the test for 0, since the closing chunk can carry segments too.
    served += size_t(count);
    results.push_back(r);
    if (r == 0) break;
  }
  EXPECT_EQ(served, total);
  // Code 5 closes a family that has another after it and 0 closes the last, so two families give
  // one 5 and then 0.
  EXPECT_EQ(std::count(results.begin(), results.end(), 5), 1);
  EXPECT_EQ(results.back(), 0);
}

TEST_F(HatchModel, OnlyTheFirstEightFamiliesAreDrawn) {
  // A user pattern of nine solid families, one line each across the square.
  std::vector<int32_t> w = {100, 0x52455355, 0x20202039, 0, 1, int32_t((1 + 9 * 10) | (9u << 16))};
  for (int f = 0; f < 9; ++f) {
    // The low half is the record's length in words, the high half its line kind: 2 head words and
    // 4 doubles of 2 words make 10. Nine such records and the count word itself make the 91 in the
    // pattern's head.
    w.insert(w.end(), {int32_t(10 | (1u << 16)), 0});
    // A horizontal line at 0.5 + f with spacing 10: the family's next line falls above the square,
    // so each family shows as exactly one segment.
    for (double v : {0.0, 1.0, 0.5 + f, 10.0}) {
      int32_t d[2];
      std::memcpy(d, &v, sizeof v);
      w.insert(w.end(), {d[0], d[1]});
    }
  }
  ELMPTR p{};
  ASSERT_EQ(C_arfl_ptstelm(ELM_USER_PATTERN, w.data(), int32_t(w.size()), &p), 0);
  int32_t ier = -1;
  C_merpl_stptrn(100, p, &ier);
  ASSERT_EQ(ier, 0);
  const std::vector<Seg> s = hatch(fill(100, {square(0, 0, 10, 10)}));
  // The ninth family, near y = 8.5, would cross the square as well, so its absence comes from the
  // limit and not from clipping.
  ASSERT_EQ(s.size(), 8u);
  std::vector<double> ys;
  for (const Seg& g : s) ys.push_back(g.y1);
  std::sort(ys.begin(), ys.end());
  for (int f = 0; f < 8; ++f) EXPECT_NEAR(ys[size_t(f)], 0.5 + f + 0.02 + 0.0001, 1e-4) << f;
}

// The chunks tell each family's line kind: a family of two dash pairs
// (kind 3) gives 3, a solid one 1.
TEST_F(HatchModel, ChunksTellTheFamilysLineKind) {
  auto doubles_of = [](std::vector<int32_t>& w, std::initializer_list<double> v) {
    for (double x : v) {
      int32_t d[2];
      std::memcpy(d, &x, sizeof x);
      w.insert(w.end(), {d[0], d[1]});
    }
  };
  std::vector<int32_t> w = {101, 0x52455355, 0x20202032, 0, 1, int32_t((1 + 22 + 10) | (2u << 16))};
  // 2 head words and 10 doubles make 22 words; with the solid record of 10 and the count word, the
  // pattern's head says 33.
  w.insert(w.end(), {int32_t(22 | (3u << 16)), 0});
  doubles_of(w, {0.0, 1.0, 0.5, 0.0, 2.0, 0.0, 1.0, 0.5, 0.3, 0.5});  // line, shift, spacing, stagger, 2 pairs
  w.insert(w.end(), {int32_t(10 | (1u << 16)), 0});
  doubles_of(w, {1.0, 0.0, 0.5, 2.0});
  ELMPTR p{};
  ASSERT_EQ(C_arfl_ptstelm(ELM_USER_PATTERN, w.data(), int32_t(w.size()), &p), 0);
  int32_t ier = -1;
  C_merpl_stptrn(101, p, &ier);
  ASSERT_EQ(ier, 0);
  const ELMPTR f = fill(101, {square(0, 0, 10, 10)});
  int32_t idshfl, numdsh, count;
  double adjust[50], dshpat[2], dshlen, e1[100], e2[100];
  std::vector<std::pair<int32_t, int32_t>> families;  // dash flag, line kind
  for (int32_t iseq = 1; iseq < 100; ++iseq) {
    const int32_t r = QDIMPORT_gpatrn(P(f), iseq, &idshfl, adjust, &numdsh, dshpat, &dshlen, &count, e1, e2);
    ASSERT_NE(r, 3);
    // Only codes 5 and 0 close a family, so each is noted once however many chunks it takes.
    if (r == 0 || r == 5) families.push_back({idshfl, numdsh});
    if (r == 0) break;
  }
  EXPECT_EQ(families, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {0, 1}}));
}

TEST_F(HatchModel, HostileFillsEndWithoutHang) {
  // The edges are shared, but each case makes its own fill, so damage done to one does not reach
  // the next.
  const auto edges = square(0, 0, 10, 10);
  // Overwrites words of the fill's stored data from the given word on; a double takes two words.
  auto payload_put = [](ELMPTR f, int32_t word, const void* v, int32_t words) {
    std::vector<int32_t> w(static_cast<size_t>(words));
    std::memcpy(w.data(), v, size_t(words) * 4);
    ASSERT_EQ(C_mgrpl_replce_l(f, words, word, w.data()), 0);
  };
  {  // a clip radius of 1e300: every family is too large to walk and gives nothing
    const ELMPTR f = fill(17, {edges});
    const double r = 1e300;
    payload_put(f, 5, &r, 2);
    QDIMPORT_freeall();
    // A fill that can be read but yields no lines still returns 1; the unreadable boundaries below
    // return 0.
    EXPECT_EQ(QDIMPORT_creatptn(P(f)), 1);
    EXPECT_TRUE(segments().empty());
  }
  {  // a NaN member: the boundary cannot be read
    const ELMPTR f = fill(17, {edges});
    const double nan = std::nan("");
    payload_put(f, 17 + 1 + 1, &nan, 2);
    QDIMPORT_freeall();
    EXPECT_EQ(QDIMPORT_creatptn(P(f)), 0);
    EXPECT_TRUE(segments().empty());
  }
  {  // a boundary block of length 0
    const ELMPTR f = fill(17, {edges});
    // The high half keeps the count of four edges while the length in the low half is 0, so a walk
    // that steps by the length would stay on the spot.
    const int32_t head = int32_t(4u << 16);
    payload_put(f, 17, &head, 1);
    QDIMPORT_freeall();
    EXPECT_EQ(QDIMPORT_creatptn(P(f)), 0);
  }
  {  // a user pattern whose family record has length 0: the pattern ends there
    // The head promises 11 words and one family, but that family's own length is 0 and its ten
    // words are not there.
    const std::vector<int32_t> w = {101, 0x52455355, 0x20202030, 0, 1, int32_t(11 | (1u << 16)), int32_t(1u << 16), 0};
    ELMPTR p{};
    ASSERT_EQ(C_arfl_ptstelm(ELM_USER_PATTERN, w.data(), int32_t(w.size()), &p), 0);
    int32_t ier = -1;
    C_merpl_stptrn(101, p, &ier);
    ASSERT_EQ(ier, 0);
    const ELMPTR f = fill(101, {edges});
    QDIMPORT_freeall();
    (void)QDIMPORT_creatptn(P(f));
    EXPECT_TRUE(segments().empty());
  }
  {  // pattern scale 1e-14: spacing below the smallest, nothing to draw
    const ELMPTR f = fill(1, {edges});
    const double s = 1e-14;
    payload_put(f, 13, &s, 2);
    payload_put(f, 15, &s, 2);
    QDIMPORT_freeall();
    EXPECT_EQ(QDIMPORT_creatptn(P(f)), 1);
    EXPECT_TRUE(segments().empty());
  }
}

}  // namespace
