// What the views of a repaired copy hand over against the same views of
// its drawing: the drawing's views and records the copy keeps, and the
// records a view of the copy draws that the same view of the drawing does
// not: records the drawing drew in another view (a repair that freed a
// header a view still named let the import's next element stored there be
// drawn in that view), or records no view of the drawing draws (new: ones
// the damage hid from the drawing's import, or ones the repair made).
//
// Records are the import's segments and polylines, each as a digest of its
// geometry (a record drawn in another line style or colour is the same
// record); the digest's lowest bit says whether it is a polyline. A view is
// known by its id (the drawing of the walk and the view element's header),
// so a view skipped on one side shifts no other: the n-th view of an id in
// the copy is the n-th view of that id in the drawing. Views are named by
// their place in the order handed over, 1-based as a person counts them
// (as the views of the two SVGs stand): a view of the copy by its place in
// the copy, a view of the drawing by its place in the drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vgmdltst {

// One view as the import handed it over: which view it is, and its records.
struct View {
  uint64_t id = 0;
  std::vector<uint64_t> records;
};
using ViewRecords = std::vector<View>;

// A record's digest with its kind in the lowest bit.
inline uint64_t record_key(uint64_t digest, bool polyline) { return (digest & ~uint64_t(1)) | (polyline ? 1 : 0); }

// The records view `view` of the copy (view `same` of the drawing, 0 when
// the drawing does not hand it over) gains from view `from` of the drawing
// (the first other view that draws them), or, `from` 0, that no view of the
// drawing draws (new).
struct ViewGain {
  size_t view = 0;
  size_t same = 0;
  size_t from = 0;
  int64_t segments = 0, polylines = 0;
};

// The copy weighed against the drawing.
struct ViewComparison {
  int64_t views_kept = 0;    // views of the drawing the copy hands over
  int64_t records_kept = 0;  // records of the drawing the copy draws in the same view
  // Every view's gains, views in the copy's order; within a view those from
  // the drawing's views in order, the new ones last. A view the drawing
  // does not hand over gains all it draws.
  std::vector<ViewGain> gains;
};

// Linear in the records, but for a sort of each view's.
ViewComparison compare_views(const ViewRecords& copy, const ViewRecords& drawing);

// The gains from other views of the drawing (a copy worse than its
// drawing), and the new ones.
std::vector<ViewGain> moved_gains(const std::vector<ViewGain>& gains);
std::vector<ViewGain> new_gains(const std::vector<ViewGain>& gains);

// The gains in words, "" for none: "view 10 gains 20 segments of view 6 and
// 21 new segments; view 11 gains 5 polylines of view 6". A view whose place
// in the drawing is another says both, "view 4 (the drawing's view 5) gains
// 2 segments of the drawing's view 2", or "view 4 (not in the drawing)
// gains ...". At most 3 views are named, and in each at most 3 views of the
// drawing; the rest are counted ("and 9 records of 2 more views", "; and 4
// more views gain").
std::string view_gains_words(const std::vector<ViewGain>& gains);

}  // namespace vgmdltst
