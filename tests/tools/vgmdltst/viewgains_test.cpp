// What the views of a repaired copy draw that the same views of its drawing
// do not (vgmdltst's exit 5 for a copy that draws in one view what the
// drawing drew in another), and the words that name them.
#include "viewgains.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vgmdltst::record_key;
using vgmdltst::ViewRecords;

uint64_t seg(uint64_t n) { return record_key(n << 1, false); }
uint64_t ply(uint64_t n) { return record_key(n << 1, true); }

// N segments numbered from `first`.
std::vector<uint64_t> segs(uint64_t first, int n) {
  std::vector<uint64_t> r;
  for (int k = 0; k < n; ++k) r.push_back(seg(first + uint64_t(k)));
  return r;
}

std::string words(const ViewRecords& copy, const ViewRecords& drawing) {
  return vgmdltst::view_gains_words(vgmdltst::view_gains(copy, drawing));
}

std::vector<uint64_t> operator+(std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  ViewRecords copy, drawing;
  const char* said;
};

TEST(ViewGains, ViewsThatDrawWhatTheSameViewOfTheDrawingDoesNot) {
  const ViewRecords sample = {segs(100, 4), segs(200, 20) + std::vector<uint64_t>{ply(7)}, segs(300, 3)};
  const Case cases[] = {
      {"the same records, in another order, or fewer",
       {{seg(103), seg(101), seg(100), seg(102)}, sample[1], {seg(300)}},
       sample,
       ""},
      // The repaired sample of the issue: view 10 also draws 20 segments of view 6.
      {"another view's records",
       {sample[0], sample[1], sample[2] + segs(200, 20)},
       sample,
       "view 3 gains 20 segments of view 2"},
      {"records no view draws",
       {sample[0] + std::vector<uint64_t>{seg(900), seg(901), ply(900)}, sample[1], sample[2]},
       sample,
       "view 1 gains 2 new segments and 1 new polyline"},
      {"another view's polyline and a new one",
       {sample[0], sample[1], sample[2] + std::vector<uint64_t>{ply(7), ply(8)}},
       sample,
       "view 3 gains 1 polyline of view 2 and 1 new polyline"},
      {"a record of its own drawn twice",
       {sample[0] + std::vector<uint64_t>{seg(100)}, sample[1], sample[2]},
       sample,
       "view 1 gains 1 new segment"},
      {"a record the view and another draw, drawn twice",
       {sample[0], sample[1], sample[2] + std::vector<uint64_t>{seg(300)}},
       {sample[0], sample[1] + std::vector<uint64_t>{seg(300)}, sample[2]},
       "view 3 gains 1 segment of view 2"},
      {"a view the drawing does not have",
       {sample[0], sample[1], sample[2], {seg(100), seg(950)}},
       sample,
       "view 4 gains 1 segment of view 1 and 1 new segment"},
      {"several views",
       {sample[0] + std::vector<uint64_t>{seg(300)}, sample[1], sample[2] + std::vector<uint64_t>{seg(100)}},
       sample,
       "view 1 gains 1 segment of view 3; view 3 gains 1 segment of view 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(words(c.copy, c.drawing), c.said) << c.name;
}

// Views that gain from many views, and many views that gain: the first
// three of each are named, the rest counted.
TEST(ViewGains, ManyGainsAreCounted) {
  ViewRecords drawing;
  for (uint64_t v = 0; v < 6; ++v) drawing.push_back(segs(100 * v, 2));
  ViewRecords copy = drawing;
  copy[0] = copy[0] + segs(100, 1) + segs(200, 1) + segs(300, 2) + segs(400, 2) + segs(500, 1) + segs(999, 1);
  EXPECT_EQ(words(copy, drawing),
            "view 1 gains 1 segment of view 2, 1 segment of view 3, 2 segments of view 4, 3 records of 2 more views "
            "and 1 new segment");
  copy = drawing;
  for (uint64_t v = 0; v < 5; ++v) copy[v].push_back(ply(50 + v));
  EXPECT_EQ(words(copy, drawing),
            "view 1 gains 1 new polyline; view 2 gains 1 new polyline; view 3 gains 1 new polyline; and 2 more views "
            "gain");
  copy.back().push_back(seg(0));
  EXPECT_EQ(words(copy, drawing),
            "view 1 gains 1 new polyline; view 2 gains 1 new polyline; view 3 gains 1 new polyline; and 3 more views "
            "gain");
  EXPECT_EQ(words({}, drawing), "");
}

}  // namespace
