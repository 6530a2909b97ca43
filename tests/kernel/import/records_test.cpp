// The compact store of segment and polyline records: many records over
// several chunks under every shape of attribute runs, read in order and by
// jumping; the readers' cursors over it; point arrays that stay put; a view
// emptied and filled again in the same memory; appends that fail leave the
// store as it was.
#include "import_fixture.h"
#include "import/qdconv_int.h"
#include "import/qdrecords.h"
#include "../../support/import_records.h"
#include "subcore.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

using qdrecords::Attributes;

// Distinct attributes; 0 and 1 differ only in the sign of a zero thickness.
const Attributes kAttributes[] = {
    {0.0, 0, 0, 0, 0}, {-0.0, 0, 0, 0, 0}, {0.25, 1003, 255, 127, 0}, {0.25, 1003, 255, 127, 1}, {2.0 / 25.4, 105, 1, 2, 3},
};

segmentinfo segment_of(int32_t i, const Attributes& a) {
  segmentinfo s{};
  s.x1 = i;
  s.y1 = i + 0.5;
  s.x2 = -i;
  s.y2 = 1e6 + i;
  s.thickness = a.thickness;
  s.stipple = a.stipple;
  s.r = a.r;
  s.g = a.g;
  s.b = a.b;
  return s;
}

// Set n: the five above, then as many more as asked for, all distinct.
Attributes attributes(int n) {
  if (n < 5) return kAttributes[n];
  return Attributes{n / 64.0, 1000 + n % 7, n % 256, (n / 256) % 256, 7};
}

bool same_segment(const segmentinfo& a, const segmentinfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_polyline(const polylineinfo& a, const polylineinfo& b) {
  return a.numberpoints == b.numberpoints && a.points == b.points &&
         std::memcmp(&a.thickness, &b.thickness, sizeof a.thickness) == 0 && a.stipple == b.stipple && a.r == b.r &&
         a.g == b.g && a.b == b.b;
}

}  // namespace

// Every record reads back as it was appended, bit for bit, in order and when
// the reader jumps about, whatever the runs of attributes look like.
TEST(RecordStore, RecordsReadBackAsAppendedWhateverTheRuns) {
  constexpr int32_t kRecords = 10000;  // several chunks of either kind
  struct Pattern {
    const char* name;
    std::function<int(int32_t)> attributes_of;
  } patterns[] = {
      {"one run", [](int32_t) { return 2; }},
      {"alternating", [](int32_t i) { return i % 2; }},
      {"every third", [](int32_t i) { return 2 + (i / 3) % 3; }},
      {"twice then other", [](int32_t i) { return i % 3 < 2 ? 3 : 4; }},
      {"runs across chunk ends", [](int32_t i) { return (i / 1500) % 5; }},
      {"a thousand sets, each met again", [](int32_t i) { return 5 + (i * 7) % 1000; }},
  };
  std::vector<double> points(2 * kRecords + 16);
  for (size_t k = 0; k < points.size(); ++k) points[k] = double(k);

  for (const Pattern& p : patterns) {
    qdrecords::empty();
    std::vector<segmentinfo> segs;
    std::vector<polylineinfo> plys;
    for (int32_t i = 0; i < kRecords; ++i) {
      const Attributes a = attributes(p.attributes_of(i));
      const double s1[2] = {double(i), i + 0.5}, s2[2] = {double(-i), 1e6 + i};
      ASSERT_EQ(qdrecords::add_segment(a, s1, s2), 0) << p.name;
      segs.push_back(segment_of(i, a));
      const Attributes b = attributes(p.attributes_of(kRecords - 1 - i));
      ASSERT_EQ(qdrecords::add_polyline(b, i % 7, &points[2 * i]), 0) << p.name;
      plys.push_back(polylineinfo{i % 7, &points[2 * i], b.thickness, b.stipple, b.r, b.g, b.b});
    }
    ASSERT_EQ(qdrecords::segment_count(), kRecords);
    ASSERT_EQ(qdrecords::polyline_count(), kRecords);

    // In order, backwards, and in long strides that land anywhere.
    std::vector<int32_t> order;
    for (int32_t k = 1; k <= kRecords; ++k) order.push_back(k);
    for (int32_t k = kRecords; k >= 1; --k) order.push_back(k);
    for (int32_t j = 0; j < kRecords; ++j) order.push_back(1 + int32_t((int64_t(j) * 7919) % kRecords));
    int32_t wrong = 0;
    for (int32_t k : order) {
      segmentinfo s{};
      polylineinfo l{};
      ASSERT_EQ(qdrecords::segment_at(k, &s), 1);
      ASSERT_EQ(qdrecords::polyline_at(k, &l), 1);
      if (!same_segment(s, segs[k - 1]) || !same_polyline(l, plys[k - 1])) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << p.name;

    for (int32_t k : {0, -1, kRecords + 1}) {
      segmentinfo s = segment_of(-7, kAttributes[4]);
      EXPECT_EQ(qdrecords::segment_at(k, &s), 0) << k;
      EXPECT_TRUE(same_segment(s, segment_of(-7, kAttributes[4]))) << k;  // untouched
      polylineinfo l{};
      EXPECT_EQ(qdrecords::polyline_at(k, &l), 0) << k;
    }
  }
  qdrecords::release();
}

// The plug-in's view of many records: the readers hand out each record in
// turn, GetFirst leaves the cursor alone, a read past the end leaves the
// caller's record as it was with the cursor advanced, and a cursor set back
// reads from where it was set.
TEST_F(ImportModel, ReadersHandOutManyRecordsInOrder) {
  const ELMPTR kinds[] = {line(1, 0, 1), line(12, 205, 3), line(5, 3, 0)};
  std::vector<segmentinfo> of_kind;
  for (const ELMPTR& e : kinds) {
    QDIMPORT_freeall();
    ASSERT_EQ(emit(e), 0);
    of_kind.push_back(vgsupport::all_segments().at(0));
  }

  QDIMPORT_freeall();
  constexpr int32_t kRecords = 5000;
  std::vector<segmentinfo> want;
  for (int32_t i = 1; i <= kRecords; ++i) {
    const int kind = (i % 11) < 4 ? 0 : (i % 11) < 5 ? 1 : 2;
    ASSERT_EQ(emit(kinds[kind], i), 0);
    segmentinfo s = of_kind[kind];
    s.x1 = i;
    want.push_back(s);
  }
  EXPECT_EQ(QDIMPORT.set_segment_counter, kRecords);

  segmentinfo s{};
  ASSERT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 1);
  EXPECT_TRUE(same_segment(s, want[0]));
  int32_t n = 1;
  while (QDIMPORT_GetNextSegment(nullptr, &s) == 1) {
    ASSERT_LT(n, kRecords);
    ASSERT_TRUE(same_segment(s, want[n])) << "record " << n + 1;
    ++n;
  }
  EXPECT_EQ(n, kRecords);
  EXPECT_EQ(QDIMPORT.get_segment_counter, kRecords + 1);
  EXPECT_TRUE(same_segment(s, want[kRecords - 1]));  // untouched by the read past the end
  EXPECT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 0);
  EXPECT_EQ(QDIMPORT.get_segment_counter, kRecords + 2);

  ASSERT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 1);
  EXPECT_EQ(QDIMPORT.get_segment_counter, kRecords + 2);
  QDIMPORT.get_segment_counter = 2500;
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);
  EXPECT_TRUE(same_segment(s, want[2500]));
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);
  EXPECT_TRUE(same_segment(s, want[2501]));
}

// A polyline's points stay where they were handed out while later
// polylines, one of them larger than any block, are appended.
TEST_F(ImportModel, HandedOutPointsStayPutWhileMoreAreAppended) {
  const ELMPTR e = line(2, 0, 1);
  const int32_t p[2] = {e.mno, e.hp};
  const double first[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(QDIMPORT_set_polyline(p, 3, first), 0);
  polylineinfo handed{};
  ASSERT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &handed), 1);

  std::vector<double> pts(2 * 100);
  for (int32_t k = 0; k < 3000; ++k) {
    for (size_t j = 0; j < pts.size(); ++j) pts[j] = k + j / 1000.0;
    ASSERT_EQ(QDIMPORT_set_polyline(p, 100, pts.data()), 0) << k;
  }
  std::vector<double> big(2 * 300000);
  for (size_t j = 0; j < big.size(); ++j) big[j] = double(j);
  ASSERT_EQ(QDIMPORT_set_polyline(p, 300000, big.data()), 0);
  ASSERT_EQ(QDIMPORT_set_polyline(p, 2, first), 0);

  EXPECT_EQ(std::vector<double>(handed.points, handed.points + 6), std::vector<double>(first, first + 6));
  const std::vector<polylineinfo> all = vgsupport::all_polylines();
  ASSERT_EQ(all.size(), 3003u);
  EXPECT_EQ(all[0].points, handed.points);
  EXPECT_EQ(all[1234].points[199], 1233 + 199 / 1000.0);
  ASSERT_EQ(all[3001].numberpoints, 300000);
  EXPECT_EQ(std::vector<double>(all[3001].points, all[3001].points + big.size()), big);
  EXPECT_EQ(all[3002].points[3], 4.0);
}

// The next view fills the memory of the last: no allocation while it holds
// no more records than the last did, even with a run for every record, and
// it yields only its own records.
TEST_F(ImportModel, ARefilledViewYieldsOnlyItsOwnRecords) {
  const ELMPTR a = line(1, 0, 1), b = line(3, 4, 3);
  const int32_t pa[2] = {a.mno, a.hp}, pb[2] = {b.mno, b.hp};
  const double pts[4] = {0, 0, 1, 1};
  for (int32_t i = 1; i <= 10000; ++i) {
    ASSERT_EQ(emit(i % 2 ? a : b, i), 0);
    ASSERT_EQ(QDIMPORT_set_polyline(i % 2 ? pa : pb, 2, pts), 0);
  }
  QDIMPORT_freeall();
  vgk_subcore_fail_after(1);
  for (int32_t i = 1; i <= 10000; ++i) {
    ASSERT_EQ(emit(i % 2 ? b : a, -i), 0) << i;
    ASSERT_EQ(QDIMPORT_set_polyline(i % 2 ? pb : pa, 2, pts), 0) << i;
  }
  vgk_subcore_fail_after(0);
  EXPECT_EQ(SUBCORE.memory_full, 0);
  std::vector<segmentinfo> got = vgsupport::all_segments();
  ASSERT_EQ(got.size(), 10000u);
  for (int32_t i = 1; i <= 10000; ++i) {
    ASSERT_EQ(got[i - 1].x1, -i);
    ASSERT_EQ(got[i - 1].stipple, i % 2 ? 4 : 0) << i;
  }
  EXPECT_EQ(vgsupport::all_polylines().size(), 10000u);

  QDIMPORT_freeall();
  for (int32_t i = 1; i <= 3; ++i) ASSERT_EQ(emit(a, 100.0 + i), 0);
  got = vgsupport::all_segments();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].x1, 103.0);
  EXPECT_TRUE(vgsupport::all_polylines().empty());
}

// An append refused for want of a colour table changes nothing the readers
// see: counters, the record read next, the end.
TEST_F(ImportModel, ARefusedAppendLeavesTheRecordsAsTheyWere) {
  const ELMPTR e = line(1);
  const int32_t p[2] = {e.mno, e.hp};
  const double pts[4] = {0, 0, 1, 1};
  for (int32_t k = 1; k <= 3; ++k) ASSERT_EQ(emit(e, k), 0);
  ASSERT_EQ(QDIMPORT_set_polyline(p, 2, pts), 0);
  segmentinfo s{};
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);
  vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + VGK_DIR_COLOUR, 0);
  EXPECT_EQ(emit(e, 9.0), 1);
  EXPECT_EQ(QDIMPORT_set_polyline(p, 2, pts), 1);
  EXPECT_EQ(QDIMPORT.set_segment_counter, 3);
  EXPECT_EQ(QDIMPORT.set_polyline_counter, 1);
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 3.0);
  EXPECT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 0);
  EXPECT_EQ(vgsupport::all_polylines().size(), 1u);
}

// An append whose chunk or whose new run cannot be had fails and leaves the
// store as it was; the next append goes where the failed one would have.
TEST(RecordStore, AppendsWithoutMemoryLeaveTheStoreAsItWas) {
  qdrecords::empty();
  std::vector<segmentinfo> want;
  const auto add = [&](int32_t i, int n) {
    const double s1[2] = {double(i), i + 0.5}, s2[2] = {double(-i), 1e6 + i};
    const int32_t rc = qdrecords::add_segment(attributes(n), s1, s2);
    if (rc == 0) want.push_back(segment_of(i, attributes(n)));
    return rc;
  };
  const auto unchanged = [&] {
    segmentinfo s{};
    if (qdrecords::segment_count() != int32_t(want.size())) return false;
    if (qdrecords::segment_at(int32_t(want.size()) + 1, &s) != 0) return false;
    return qdrecords::segment_at(int32_t(want.size()), &s) == 1 && same_segment(s, want.back());
  };

  // The first chunk, then the first record of the second.
  vgk_subcore_fail_after(1);
  EXPECT_EQ(add(0, 2), 1);
  EXPECT_EQ(qdrecords::segment_count(), 0);
  int32_t i = 0;
  while (qdrecords::segment_count() < 2048) ASSERT_EQ(add(i++, 2), 0);
  vgk_subcore_fail_after(1);
  EXPECT_EQ(add(i, 3), 1);
  EXPECT_TRUE(unchanged());
  ASSERT_EQ(add(i++, 3), 0);

  // A new run once the run table is full; a record of the last run still
  // needs no new memory.
  int32_t failed = 0;
  for (int k = 0; k < 40 && failed == 0; ++k) {
    vgk_subcore_fail_after(1);
    if (add(i, 2 + k % 2) == 1) {  // differs from the last run's
      failed = 1;
      EXPECT_TRUE(unchanged()) << k;
      EXPECT_EQ(add(i, 2 + (k + 1) % 2), 0);  // the last run again
    }
    ++i;
  }
  EXPECT_EQ(failed, 1);

  // Sets of attributes not met before, each a new run: whenever the run
  // table or the palette must grow, the append fails once, changes nothing
  // and then succeeds.
  failed = 0;
  for (int k = 0; k < 80; ++k) {
    vgk_subcore_fail_after(1);
    if (add(i, 100 + k) == 1) {
      ++failed;
      EXPECT_TRUE(unchanged()) << k;
      ASSERT_EQ(add(i, 100 + k), 0) << k;
    }
    ++i;
  }
  vgk_subcore_fail_after(0);
  EXPECT_GE(failed, 3);
  ASSERT_EQ(add(i++, 4), 0);
  ASSERT_EQ(add(i++, 100), 0);

  ASSERT_EQ(qdrecords::segment_count(), int32_t(want.size()));
  for (int32_t k = 1; k <= qdrecords::segment_count(); ++k) {
    segmentinfo s{};
    ASSERT_EQ(qdrecords::segment_at(k, &s), 1);
    ASSERT_TRUE(same_segment(s, want[k - 1])) << k;
  }
  qdrecords::release();
}

// Segments appended by the number the list gave their attributes read back
// as if appended with the attributes themselves, runs merging across both
// kinds of append; a number the list does not hold (never given, or given
// before the store was emptied) appends nothing.
TEST(RecordStore, AppendsByNumberReadBackAsAppendsByAttributes) {
  constexpr int32_t kRecords = 6000;
  const std::function<int(int32_t)> patterns[] = {
      [](int32_t) { return 2; },
      [](int32_t i) { return i % 2; },
      [](int32_t i) { return i % 3 < 2 ? 3 : 4; },
      [](int32_t i) { return 5 + (i * 7) % 312; },
  };
  for (const auto& pattern : patterns) {
    qdrecords::empty();
    std::vector<int32_t> number(400, -1);  // by set of attributes
    std::vector<segmentinfo> want;
    for (int32_t i = 0; i < kRecords; ++i) {
      const int n = pattern(i);
      const double s1[2] = {double(i), i + 0.5}, s2[2] = {double(-i), 1e6 + i};
      if (number[n] < 0) {
        ASSERT_EQ(qdrecords::add_segment(attributes(n), s1, s2, &number[n]), 0);
        ASSERT_GE(number[n], 0);
      } else {
        ASSERT_EQ(qdrecords::add_segment_as(number[n], s1, s2), 0);
      }
      want.push_back(segment_of(i, attributes(n)));
    }
    ASSERT_EQ(qdrecords::segment_count(), kRecords);
    for (int32_t k = 1; k <= kRecords; ++k) {
      segmentinfo s{};
      ASSERT_EQ(qdrecords::segment_at(k, &s), 1);
      ASSERT_TRUE(same_segment(s, want[k - 1])) << k;
    }
  }

  const double s1[2] = {1, 2}, s2[2] = {3, 4};
  int32_t held = -1;
  qdrecords::empty();
  ASSERT_EQ(qdrecords::add_segment(attributes(3), s1, s2, &held), 0);
  for (int32_t bad : {-1, held + 1, 1000}) EXPECT_EQ(qdrecords::add_segment_as(bad, s1, s2), 1) << bad;
  EXPECT_EQ(qdrecords::segment_count(), 1);
  qdrecords::empty();
  EXPECT_EQ(qdrecords::add_segment_as(held, s1, s2), 1);
  EXPECT_EQ(qdrecords::segment_count(), 0);
  qdrecords::release();
}
