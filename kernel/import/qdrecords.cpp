// Compact segment and polyline records (see qdrecords.h).
//
// Invariants:
//   1. A list of n records uses chunks 0 .. (n - 1) / per-chunk of its
//      chunk table; chunks past those are spare and filled next.
//   2. The run table is sorted by `first`; run 0 starts at record index 0
//      whenever the list is not empty, and no two neighbouring runs hold
//      the same attributes.
//   3. A run names its attributes by their place in the list's palette,
//      which holds each distinct set of attributes once (records whose
//      attributes change at every record cost a small run entry each, not
//      a copy of the attributes).
//   4. Every allocation an append needs is made before anything of the
//      store changes.
#include "qdrecords.h"
#include "subcore.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qdrecords {
namespace {

constexpr size_t kChunkBytes = size_t(64) << 10;
constexpr uint32_t kPrefetchAhead = 32;  // records

// A growable array in the kernel's memory (no constructors run: T is plain).
template <class T>
struct Table {
  T* at = nullptr;
  int32_t n = 0, cap = 0;

  // Room for one more entry: false when memory runs out (the table unchanged).
  bool reserve_one() {
    if (n < cap) return true;
    const int64_t want = cap == 0 ? 16 : int64_t(cap) * 2;
    if (want * int64_t(sizeof(T)) > INT32_MAX) return false;
    void* p = C_subcore_realloc(at, int32_t(want * int64_t(sizeof(T))));
    if (p == nullptr) return false;
    at = static_cast<T*>(p);
    cap = int32_t(want);
    return true;
  }
  void give_back() {
    C_subcore_free(at);
    *this = Table{};
  }
};

// Records of type T in chunks of kChunkBytes; a record never moves.
template <class T>
struct Chunks {
  static constexpr uint32_t kPer = uint32_t(kChunkBytes / sizeof(T));
  static_assert((kPer & (kPer - 1)) == 0, "records per chunk: a power of two");

  Table<T*> chunks;  // chunks.n: chunks held, in use or spare
  int32_t count = 0;

  // Where the next record goes (allocating its chunk when needed), or null
  // when memory runs out or the count is at its largest. Does not count the
  // record.
  T* next_slot() {
    if (count == INT32_MAX) return nullptr;
    const uint32_t c = uint32_t(count) / kPer;
    if (c == uint32_t(chunks.n)) {
      if (!chunks.reserve_one()) return nullptr;
      auto* fresh = static_cast<T*>(C_subcore_malloc(int32_t(kChunkBytes)));
      if (fresh == nullptr) return nullptr;
      chunks.at[chunks.n++] = fresh;
    }
    return chunks.at[c] + uint32_t(count) % kPer;
  }
  const T& operator[](int32_t i) const { return chunks.at[uint32_t(i) / kPer][uint32_t(i) % kPer]; }
  void give_back() {
    for (int32_t c = 0; c < chunks.n; ++c) C_subcore_free(chunks.at[c]);
    chunks.give_back();
    count = 0;
  }
};

bool same(const Attributes& a, const Attributes& b) {
  return std::memcmp(&a.thickness, &b.thickness, sizeof a.thickness) == 0 && a.stipple == b.stipple &&
         a.r == b.r && a.g == b.g && a.b == b.b;
}

// The table's slot is taken from the low bits: every field is mixed into
// all of them (thickness bits mostly end in zeros, colours and styles are
// small numbers).
uint32_t hash(const Attributes& a) {
  uint64_t bits = 0;
  std::memcpy(&bits, &a.thickness, sizeof bits);
  uint64_t h = bits ^ ((uint64_t(uint32_t(a.stipple)) << 32) | uint32_t(a.r));
  h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
  h ^= (uint64_t(uint32_t(a.g)) << 32) | uint32_t(a.b);
  h = (h ^ (h >> 32)) * 0x94D049BB133111EBull;
  return uint32_t(h >> 32);
}

// Each distinct set of attributes of a list once, found by a hash table
// (open addressing, at most half full).
struct Palette {
  Table<Attributes> entries;
  int32_t* slots = nullptr;  // entry number, or -1 for an empty slot
  uint32_t nslots = 0;       // a power of two, or 0

  // The entry holding `at`, or -1.
  int32_t find(const Attributes& at) const {
    if (nslots == 0) return -1;
    for (uint32_t s = hash(at) & (nslots - 1);; s = (s + 1) & (nslots - 1)) {
      if (slots[s] < 0) return -1;
      if (same(entries.at[slots[s]], at)) return slots[s];
    }
  }

  // Room for one more entry: false when memory runs out (nothing changed).
  bool reserve_one() {
    if (!entries.reserve_one()) return false;
    if (uint32_t(entries.n + 1) * 2 <= nslots) return true;
    const uint32_t want = nslots == 0 ? 64 : nslots * 2;
    if (int64_t(want) * int64_t(sizeof(int32_t)) > INT32_MAX) return false;
    auto* fresh = static_cast<int32_t*>(C_subcore_malloc(int32_t(want * sizeof(int32_t))));
    if (fresh == nullptr) return false;
    std::memset(fresh, 0xFF, want * sizeof(int32_t));
    for (int32_t e = 0; e < entries.n; ++e) {
      uint32_t s = hash(entries.at[e]) & (want - 1);
      while (fresh[s] >= 0) s = (s + 1) & (want - 1);
      fresh[s] = e;
    }
    C_subcore_free(slots);
    slots = fresh;
    nslots = want;
    return true;
  }

  // Adds `at` (not held yet; room reserved): its entry number.
  int32_t add(const Attributes& at) {
    uint32_t s = hash(at) & (nslots - 1);
    while (slots[s] >= 0) s = (s + 1) & (nslots - 1);
    slots[s] = entries.n;
    entries.at[entries.n] = at;
    return entries.n++;
  }

  void empty() {
    entries.n = 0;
    if (slots != nullptr) std::memset(slots, 0xFF, nslots * sizeof(int32_t));
  }
  void give_back() {
    entries.give_back();
    C_subcore_free(slots);
    slots = nullptr;
    nslots = 0;
  }
};

struct Run {
  int32_t first;    // index (from 0) of the run's first record
  int32_t palette;  // entry of the run's attributes in the palette
};

// The attributes of a list's records, one entry per run.
struct Runs {
  Table<Run> t;
  Palette palette;
  int32_t cursor = 0;  // the run found last

  // The palette entry of `at`: the last run's when its attributes are the
  // same (no look-up), else the one found or added; -1 when memory runs out.
  int32_t entry_of(const Attributes& at) {
    if (t.n > 0 && same(palette.entries.at[t.at[t.n - 1].palette], at)) return t.at[t.n - 1].palette;
    const int32_t e = palette.find(at);
    if (e >= 0) return e;
    return palette.reserve_one() ? palette.add(at) : -1;
  }

  // Whether a record with the attributes of palette entry e appended now
  // starts a new run (each distinct set of attributes is one entry).
  bool starts_run(int32_t e) const { return t.n == 0 || t.at[t.n - 1].palette != e; }

  // The attributes of record index i (0 <= i < records appended).
  const Attributes& of(int32_t i) {
    int32_t r = cursor < t.n ? cursor : 0;
    if (t.at[r].first <= i) {
      // Reads go forward: the cursor's run or the one after it.
      if (r + 1 < t.n && t.at[r + 1].first <= i) {
        ++r;
        if (r + 1 < t.n && t.at[r + 1].first <= i) r = last_at_or_before(i, r + 1, t.n);
      }
    } else {
      r = last_at_or_before(i, 0, r);
    }
    cursor = r;
    return palette.entries.at[t.at[r].palette];
  }

  // The last run in [lo, hi) that starts at or before i (run lo - 1 when none).
  int32_t last_at_or_before(int32_t i, int32_t lo, int32_t hi) const {
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (t.at[mid].first <= i) lo = mid + 1;
      else hi = mid;
    }
    return lo - 1;
  }
};

struct Geometry {
  double x1, y1, x2, y2;
};
static_assert(sizeof(Geometry) == 32, "segment geometry: four doubles");

struct Chain {
  double* points;
  int32_t numberpoints;
};

template <class T>
struct List {
  Chunks<T> records;
  Runs runs;

  // Appends a record: `fill` writes it. 0 with *entry set to the palette
  // entry of `at`, or 1 when memory runs out.
  template <class Fill>
  int32_t add(const Attributes& at, Fill fill, int32_t* entry) {
    const int32_t e = runs.entry_of(at);
    if (e < 0 || add_as(e, fill) != 0) return 1;
    *entry = e;
    return 0;
  }

  // Appends a record with the attributes of palette entry e: 0, or 1 when
  // memory runs out or the palette has no entry e.
  template <class Fill>
  int32_t add_as(int32_t e, Fill fill) {
    if (e < 0 || e >= runs.palette.entries.n) return 1;  // a number the list does not hold
    T* slot = records.next_slot();
    if (slot == nullptr) return 1;
    // Appends go forward: the slots a few cache lines on are asked for
    // early (within the chunk).
    if ((uint32_t(records.count) + kPrefetchAhead) % Chunks<T>::kPer >= kPrefetchAhead)
      __builtin_prefetch(slot + kPrefetchAhead, 1);
    if (runs.starts_run(e)) {
      if (!runs.t.reserve_one()) return 1;
      runs.t.at[runs.t.n++] = Run{records.count, e};
    }
    fill(slot);
    ++records.count;
    return 0;
  }
  void empty() {
    records.count = 0;
    runs.t.n = 0;
    runs.palette.empty();
    runs.cursor = 0;
  }
  void give_back() {
    records.give_back();
    runs.t.give_back();
    runs.palette.give_back();
    runs.cursor = 0;
  }
};

List<Geometry> segments;
List<Chain> polylines;

}  // namespace

int32_t add_segment(const Attributes& at, const double* seg1, const double* seg2, int32_t* entry) {
  int32_t e = 0;
  const int32_t rc = segments.add(at, [&](Geometry* g) { *g = Geometry{seg1[0], seg1[1], seg2[0], seg2[1]}; }, &e);
  if (rc == 0 && entry != nullptr) *entry = e;
  return rc;
}

int32_t add_segment_as(int32_t entry, const double* seg1, const double* seg2) {
  return segments.add_as(entry, [&](Geometry* g) { *g = Geometry{seg1[0], seg1[1], seg2[0], seg2[1]}; });
}

int32_t add_polyline(const Attributes& at, int32_t n, double* points) {
  int32_t e = 0;
  return polylines.add(at, [&](Chain* c) { *c = Chain{points, n}; }, &e);
}

int32_t segment_count() { return segments.records.count; }
int32_t polyline_count() { return polylines.records.count; }

// The attributes a handed-out segment or polyline record carries.
template <class Record>
void put_attributes(const Attributes& a, Record* out) {
  out->thickness = a.thickness;
  out->stipple = a.stipple;
  out->r = a.r;
  out->g = a.g;
  out->b = a.b;
}

int32_t segment_at(int32_t k, segmentinfo* out) {
  if (k < 1 || k > segments.records.count || out == nullptr) return 0;
  const Geometry& g = segments.records[k - 1];
  // Readers go forward: the records a few cache lines on are asked for
  // early (within the chunk; a prefetch never faults).
  if ((uint32_t(k - 1) + kPrefetchAhead) % Chunks<Geometry>::kPer >= kPrefetchAhead)
    __builtin_prefetch(&g + kPrefetchAhead);
  out->x1 = g.x1;
  out->y1 = g.y1;
  out->x2 = g.x2;
  out->y2 = g.y2;
  put_attributes(segments.runs.of(k - 1), out);
  return 1;
}

int32_t polyline_at(int32_t k, polylineinfo* out) {
  if (k < 1 || k > polylines.records.count || out == nullptr) return 0;
  const Chain& c = polylines.records[k - 1];
  out->numberpoints = c.numberpoints;
  out->points = c.points;
  put_attributes(polylines.runs.of(k - 1), out);
  return 1;
}

void empty() {
  segments.empty();
  polylines.empty();
}

void release() {
  segments.give_back();
  polylines.give_back();
}

}  // namespace qdrecords
