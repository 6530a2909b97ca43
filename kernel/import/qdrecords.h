// The store behind the segment and polyline records of a view: geometry in
// fixed-size chunks, the attributes once per run of consecutive records
// that share them (each distinct set of attributes held once, the runs
// naming it). Records are numbered from 1 in the order appended and
// are found by number in constant time (the attributes by a read cursor
// into the run table, or a binary search when the reader jumps).
//
// Memory: chunks and tables stay when the store is emptied (the next view
// fills them again, their pages already in place) and are given back by
// release. An append that cannot have the memory it needs fails and leaves
// the store as it was. Nothing here allocates per record.
#pragma once
#include "qdimport.h"

#include <cstdint>

namespace qdrecords {

// Output attributes of a record.
struct Attributes {
  double thickness;
  int32_t stipple, r, g, b;
};

// 0, or 1 when memory runs out (nothing appended). When `entry` is given,
// a record appended sets it to the number under which the segment list
// holds `at` (see add_segment_as).
int32_t add_segment(const Attributes& at, const double* seg1, const double* seg2, int32_t* entry = nullptr);
// add_segment with the attributes the segment list holds as `entry` (a
// number add_segment gave since the store was last emptied): the
// attributes are not looked up again. 0, or 1 when memory runs out or no
// attributes are held as `entry` (nothing appended).
int32_t add_segment_as(int32_t entry, const double* seg1, const double* seg2);
// Keeps `points` (n pairs, owned by the caller, which keeps them until the
// store is emptied) as the record's point array. 0, or 1 when memory runs out.
int32_t add_polyline(const Attributes& at, int32_t n, double* points);

// Number of records appended since the store was last emptied.
int32_t segment_count();
int32_t polyline_count();

// Record k (from 1) copied into *out: 1, or 0 (out untouched) when there is
// no record k.
int32_t segment_at(int32_t k, segmentinfo* out);
int32_t polyline_at(int32_t k, polylineinfo* out);

// Empties both lists, keeping their memory for the next view.
void empty();
// Empties both lists and gives their memory back.
void release();

}  // namespace qdrecords
