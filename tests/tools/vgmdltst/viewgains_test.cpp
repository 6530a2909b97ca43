// What the views of a repaired copy hand over against the same views of its
// drawing, views matched by which view they are (vgmdltst's exit 5 for a
// copy that lost views or records, or that draws in one view what the
// drawing drew in another), and the words that name what views gain.
#include "viewgains.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vgmdltst::record_key;
using vgmdltst::ViewRecords;
using Records = std::vector<uint64_t>;

uint64_t seg(uint64_t n) { return record_key(n << 1, false); }
uint64_t ply(uint64_t n) { return record_key(n << 1, true); }

// N segments numbered from `first`.
Records segs(uint64_t first, int n) {
  Records r;
  for (int k = 0; k < n; ++k) r.push_back(seg(first + uint64_t(k)));
  return r;
}

// Views of the given records, known by ids 1, 2, ... in order (the same
// views on both sides but where a case says otherwise).
ViewRecords views(const std::vector<Records>& lists) {
  ViewRecords out;
  for (const Records& r : lists) out.push_back({out.size() + 1, r});
  return out;
}

std::string words(const ViewRecords& copy, const ViewRecords& drawing) {
  return vgmdltst::view_gains_words(vgmdltst::compare_views(copy, drawing).gains);
}

Records operator+(Records a, const Records& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  std::vector<Records> copy, drawing;
  const char* said;
};

TEST(ViewGains, ViewsThatDrawWhatTheSameViewOfTheDrawingDoesNot) {
  const std::vector<Records> sample = {segs(100, 4), segs(200, 20) + Records{ply(7)}, segs(300, 3)};
  const Case cases[] = {
      {"the same records, in another order, or fewer",
       {{seg(103), seg(101), seg(100), seg(102)}, sample[1], {seg(300)}},
       sample,
       ""},
      // The repaired sample of the issue: view 10 also draws 20 segments of view 6.
      {"another view's records", {sample[0], sample[1], sample[2] + segs(200, 20)}, sample,
       "view 3 gains 20 segments of view 2"},
      {"records no view draws",
       {sample[0] + Records{seg(900), seg(901), ply(900)}, sample[1], sample[2]},
       sample,
       "view 1 gains 2 new segments and 1 new polyline"},
      {"another view's polyline and a new one",
       {sample[0], sample[1], sample[2] + Records{ply(7), ply(8)}},
       sample,
       "view 3 gains 1 polyline of view 2 and 1 new polyline"},
      {"a record of its own drawn twice", {sample[0] + Records{seg(100)}, sample[1], sample[2]}, sample,
       "view 1 gains 1 new segment"},
      {"a record the view and another draw, drawn twice",
       {sample[0], sample[1], sample[2] + Records{seg(300)}},
       {sample[0], sample[1] + Records{seg(300)}, sample[2]},
       "view 3 gains 1 segment of view 2"},
      {"a view the drawing does not have",
       {sample[0], sample[1], sample[2], {seg(100), seg(950)}},
       sample,
       "view 4 (not in the drawing) gains 1 segment of the drawing's view 1 and 1 new segment"},
      {"several views",
       {sample[0] + Records{seg(300)}, sample[1], sample[2] + Records{seg(100)}},
       sample,
       "view 1 gains 1 segment of view 3; view 3 gains 1 segment of view 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(words(views(c.copy), views(c.drawing)), c.said) << c.name;
}

// Views are matched by which view they are, not by their place: a view one
// side does not hand over shifts no other, and what the copy keeps of the
// drawing (its views, and its records each in the same view) is counted
// by view. The n-th view of an id is the n-th view of that id on the other
// side (a view list may name one view twice).
TEST(ViewGains, ViewsAreMatchedByWhichViewTheyAre) {
  const Records a = segs(100, 4), b = segs(200, 5) + Records{ply(7)}, c = segs(300, 3);
  struct Matched {
    const char* name;
    ViewRecords copy, drawing;
    int64_t views_kept, records_kept;
    const char* gains;    // all gains in words
    size_t moved, fresh;  // gains from other views, new ones
  } const cases[] = {
      {"the same views", {{1, a}, {2, b}, {3, c}}, {{1, a}, {2, b}, {3, c}}, 3, 13, "", 0, 0},
      {"a view the copy does not hand over", {{1, a}, {3, c}}, {{1, a}, {2, b}, {3, c}}, 2, 7, "", 0, 0},
      {"a view the drawing does not hand over", {{1, a}, {2, b}, {3, c}}, {{1, a}, {3, c}}, 2, 7,
       "view 2 (not in the drawing) gains 5 new segments and 1 new polyline", 0, 1},
      {"views in another order", {{3, c}, {1, a}}, {{1, a}, {3, c}}, 2, 7, "", 0, 0},
      {"a view's records drawn in another", {{1, a}, {3, c + segs(200, 2)}}, {{1, a}, {2, b}, {3, c}}, 2, 7,
       "view 2 (the drawing's view 3) gains 2 segments of the drawing's view 2", 1, 0},
      {"records a view lost", {{1, segs(100, 2)}, {2, b}}, {{1, a}, {2, b}}, 2, 8, "", 0, 0},
      {"records moved to a new place", {{1, segs(150, 4)}}, {{1, a}}, 1, 0, "view 1 gains 4 new segments", 0, 1},
      {"one view named twice", {{1, a}}, {{1, a}, {1, a}}, 1, 4, "", 0, 0},
      {"one view named twice in the copy", {{1, a}, {1, a}}, {{1, a}}, 1, 4,
       "view 2 (not in the drawing) gains 4 segments of the drawing's view 1", 1, 0},
      {"views of other drawings with the same header", {{1, a}, {(uint64_t(1) << 32) | 1, c}},
       {{1, a}, {(uint64_t(1) << 32) | 1, c}}, 2, 7, "", 0, 0},
  };
  for (const Matched& m : cases) {
    SCOPED_TRACE(m.name);
    const vgmdltst::ViewComparison weighed = vgmdltst::compare_views(m.copy, m.drawing);
    EXPECT_EQ(weighed.views_kept, m.views_kept);
    EXPECT_EQ(weighed.records_kept, m.records_kept);
    EXPECT_EQ(vgmdltst::view_gains_words(weighed.gains), m.gains);
    EXPECT_EQ(vgmdltst::moved_gains(weighed.gains).size(), m.moved);
    EXPECT_EQ(vgmdltst::new_gains(weighed.gains).size(), m.fresh);
  }
}

// Views that gain from many views, and many views that gain: the first
// three of each are named, the rest counted.
TEST(ViewGains, ManyGainsAreCounted) {
  std::vector<Records> drawing;
  for (uint64_t v = 0; v < 6; ++v) drawing.push_back(segs(100 * v, 2));
  std::vector<Records> copy = drawing;
  copy[0] = copy[0] + segs(100, 1) + segs(200, 1) + segs(300, 2) + segs(400, 2) + segs(500, 1) + segs(999, 1);
  EXPECT_EQ(words(views(copy), views(drawing)),
            "view 1 gains 1 segment of view 2, 1 segment of view 3, 2 segments of view 4, 3 records of 2 more views "
            "and 1 new segment");
  copy = drawing;
  for (uint64_t v = 0; v < 5; ++v) copy[v].push_back(ply(50 + v));
  EXPECT_EQ(words(views(copy), views(drawing)),
            "view 1 gains 1 new polyline; view 2 gains 1 new polyline; view 3 gains 1 new polyline; and 2 more views "
            "gain");
  copy.back().push_back(seg(0));
  EXPECT_EQ(words(views(copy), views(drawing)),
            "view 1 gains 1 new polyline; view 2 gains 1 new polyline; view 3 gains 1 new polyline; and 3 more views "
            "gain");
  EXPECT_EQ(words({}, views(drawing)), "");
}

}  // namespace
