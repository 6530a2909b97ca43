// What the views of a repaired copy draw that the same views of its drawing
// do not: records the drawing drew in another view, or does not draw
// there. A view that gains records makes the copy worse, whatever the
// import thinks of the drawing (a repair that freed a header a view still
// named let the import's next element stored there be drawn in that view).
//
// Records are the import's segments and polylines, each as a digest of
// what reaches the host (ViewRecords: one list a view, views in the order
// handed over); the digest's lowest bit says whether it is a polyline.
// Views of the copy and of the drawing are matched by their place in that
// order, 1-based as a person counts them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vgmdltst {

using ViewRecords = std::vector<std::vector<uint64_t>>;

// A record's digest with its kind in the lowest bit.
inline uint64_t record_key(uint64_t digest, bool polyline) { return (digest & ~uint64_t(1)) | (polyline ? 1 : 0); }

// The records view `view` of the copy gains from view `from` of the drawing
// (the first other view that draws them), or, `from` 0, that no other view
// draws (new there).
struct ViewGain {
  size_t view = 0;
  size_t from = 0;
  int64_t segments = 0, polylines = 0;
};

// Every view's gains, views in order; within a view those from the
// drawing's views in order, the new ones last. A view of the copy past the
// drawing's last gains all it draws. Linear in the records, but for a sort
// of each view's.
std::vector<ViewGain> view_gains(const ViewRecords& copy, const ViewRecords& drawing);

// The gains in words, "" for none: "view 10 gains 20 segments of view 6 and
// 21 new segments; view 11 gains 5 polylines of view 6". At most 3 views
// are named, and in each at most 3 views of the drawing; the rest are
// counted ("and 9 records of 2 more views", "; and 4 more views gain").
std::string view_gains_words(const std::vector<ViewGain>& gains);

}  // namespace vgmdltst
