// What the views of a repaired copy hand over against the same views of
// its drawing (see viewgains.h).
#include "viewgains.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>

namespace vgmdltst {

namespace {

constexpr size_t kNamed = 3;  // views named in the words, and views of the drawing in each

bool is_polyline(uint64_t record) { return (record & 1) != 0; }

// "20 segments and 1 polyline", with `adjective` ("new ") before each kind.
std::string kinds_words(int64_t segments, int64_t polylines, const std::string& adjective) {
  auto one = [&](int64_t n, const char* kind) {
    return std::to_string(n) + " " + adjective + kind + (n == 1 ? "" : "s");
  };
  if (polylines == 0) return one(segments, "segment");
  if (segments == 0) return one(polylines, "polyline");
  return one(segments, "segment") + " and " + one(polylines, "polyline");
}

std::string more_words(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

ViewComparison compare_views(const ViewRecords& copy, const ViewRecords& drawing) {
  ViewComparison out;
  // The places of the drawing's views of each id, in order.
  std::unordered_map<uint64_t, std::vector<size_t>> places;
  for (size_t v = 0; v < drawing.size(); ++v) places[drawing[v].id].push_back(v + 1);
  // The first two views of the drawing that draw each record: a record a
  // view gains is another view's when either is not that view.
  std::unordered_map<uint64_t, std::pair<size_t, size_t>> drawn_in;
  for (size_t v = 0; v < drawing.size(); ++v)
    for (uint64_t r : drawing[v].records) {
      auto [at, fresh] = drawn_in.try_emplace(r, v + 1, 0);
      if (!fresh && at->second.first != v + 1 && at->second.second == 0) at->second.second = v + 1;
    }
  std::unordered_map<uint64_t, size_t> met;  // views of each id met in the copy so far
  std::vector<uint64_t> mine, theirs, more;
  for (size_t v = 0; v < copy.size(); ++v) {
    size_t same = 0;  // the place of the same view in the drawing, 0 for none
    if (const auto at = places.find(copy[v].id); at != places.end()) {
      const size_t nth = met[copy[v].id]++;
      if (nth < at->second.size()) same = at->second[nth];
    }
    mine = copy[v].records;
    theirs = same != 0 ? drawing[same - 1].records : std::vector<uint64_t>{};
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    more.clear();
    std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(more));
    if (same != 0) {
      ++out.views_kept;
      out.records_kept += int64_t(mine.size() - more.size());
    }
    std::map<size_t, ViewGain> by_source;  // 0, the new ones, first
    for (uint64_t r : more) {
      size_t from = 0;
      if (const auto at = drawn_in.find(r); at != drawn_in.end())
        from = at->second.first != same ? at->second.first : at->second.second;
      ViewGain& g = by_source.try_emplace(from, ViewGain{v + 1, same, from}).first->second;
      ++(is_polyline(r) ? g.polylines : g.segments);
    }
    for (const auto& [from, g] : by_source)
      if (from != 0) out.gains.push_back(g);
    if (const auto none = by_source.find(0); none != by_source.end()) out.gains.push_back(none->second);
  }
  return out;
}

std::vector<ViewGain> moved_gains(const std::vector<ViewGain>& gains) {
  std::vector<ViewGain> moved;
  std::copy_if(gains.begin(), gains.end(), std::back_inserter(moved), [](const ViewGain& g) { return g.from != 0; });
  return moved;
}

std::vector<ViewGain> new_gains(const std::vector<ViewGain>& gains) {
  std::vector<ViewGain> fresh;
  std::copy_if(gains.begin(), gains.end(), std::back_inserter(fresh), [](const ViewGain& g) { return g.from == 0; });
  return fresh;
}

std::string view_gains_words(const std::vector<ViewGain>& gains) {
  std::string words;
  size_t named_views = 0;
  for (size_t k = 0; k < gains.size();) {
    size_t end = k;  // the gains of one view: [k, end)
    while (end < gains.size() && gains[end].view == gains[k].view) ++end;
    if (named_views == kNamed) {
      int64_t more = 0;
      for (size_t j = k; j < gains.size(); ++j) more += j == k || gains[j].view != gains[j - 1].view;
      return words + "; and " + more_words(more, " more view gains", " more views gain");
    }
    // A view whose place in the drawing is not its place in the copy (a
    // view one side does not hand over comes before it) says both.
    const size_t view = gains[k].view, same = gains[k].same;
    const bool shifted = same != view;
    std::vector<std::string> parts;
    int64_t rest = 0, rest_views = 0;  // from the views of the drawing not named
    auto count_rest = [&] {
      if (rest > 0)
        parts.push_back(more_words(rest, " record", " records") + " of " +
                        more_words(rest_views, " more view", " more views"));
      rest = 0;
    };
    for (size_t j = k; j < end; ++j) {
      const ViewGain& g = gains[j];
      if (g.from == 0) {  // the view's last
        count_rest();
        parts.push_back(kinds_words(g.segments, g.polylines, "new "));
      } else if (parts.size() < kNamed) {
        parts.push_back(kinds_words(g.segments, g.polylines, "") + (shifted ? " of the drawing's view " : " of view ") +
                        std::to_string(g.from));
      } else {
        rest += g.segments + g.polylines;
        ++rest_views;
      }
    }
    count_rest();
    words += (named_views > 0 ? "; view " : "view ") + std::to_string(view);
    if (shifted) words += same == 0 ? " (not in the drawing)" : " (the drawing's view " + std::to_string(same) + ")";
    words += " gains ";
    for (size_t j = 0; j < parts.size(); ++j)
      words += (j == 0 ? "" : j + 1 == parts.size() ? " and " : ", ") + parts[j];
    ++named_views;
    k = end;
  }
  return words;
}

}  // namespace vgmdltst
