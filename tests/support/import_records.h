// The segment and polyline records of the current view as the plug-in
// reads them (through the six readers), with the read cursors left where
// they were.
#pragma once
#include "qdimport.h"

#include <vector>

namespace vgsupport {

inline std::vector<segmentinfo> all_segments() {
  std::vector<segmentinfo> out;
  const int32_t cursor = QDIMPORT.get_segment_counter;
  segmentinfo s{};
  if (QDIMPORT_GetFirstSegment(nullptr, &s) == 1) {
    out.push_back(s);
    QDIMPORT.get_segment_counter = 1;
    while (QDIMPORT_GetNextSegment(nullptr, &s) == 1) out.push_back(s);
  }
  QDIMPORT.get_segment_counter = cursor;
  return out;
}

inline std::vector<polylineinfo> all_polylines() {
  std::vector<polylineinfo> out;
  const int32_t cursor = QDIMPORT.get_polyline_counter;
  polylineinfo p{};
  if (QDIMPORT_GetFirstPolyline(nullptr, &p) == 1) {
    out.push_back(p);
    QDIMPORT.get_polyline_counter = 1;
    while (QDIMPORT_GetNextPolyline(nullptr, &p) == 1) out.push_back(p);
  }
  QDIMPORT.get_polyline_counter = cursor;
  return out;
}

}  // namespace vgsupport
