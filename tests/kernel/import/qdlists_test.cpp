// Import records and lists: output attributes of the appenders (pen
// thickness, width table, style codes, colours, overlay colour), the
// readers' cursors, release, allocation failure and the linear cost of long
// lists.
#include "../elements/hand_model.h"
#include "import_fixture.h"
#include "import/qdconv_int.h"
#include "kzinit.h"
#include "sysfile.h"

#include <vector>

namespace {

segmentinfo first_segment() {
  segmentinfo s{};
  EXPECT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 1);
  return s;
}

// Gives the model a width table whose entry 1 holds `width` and entry 2 holds
// 0.25, and attaches record 5002 {entry, end condition} to e.
void attach_width(ELMPTR e, int32_t entry, int32_t endc, double width) {
  C_mltmi_micrnt(e.mno);
  const int32_t header[8] = {3120, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR wt{};
  ASSERT_EQ(C_mgcrt_stodata(header, 2 + 7, &wt), 0);  // payload: word 0, two entries
  const int32_t a = vgk_h4(wt.hp + HW_DATA1);
  vgk_d8_put(a + 2 + 1, width);
  vgk_d8_put(a + 2 + 4, 0.25);
  vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + VGK_DIR_WIDTHS, wt.hp);
  const int32_t ref = int32_t((uint32_t(endc) << 16) | (uint32_t(entry) & 0xFFFFu));
  ASSERT_EQ(C_mgrpl_repadta(e, 1, 5002, 1, &ref), 0);
}

void set_view_scale(double scale) {
  const int32_t view = 49;
  const int32_t axis = vgk_payload(view, 24);
  vgk_d8_put(vgk_h4(axis + HW_DATA1) + 2 + 8, scale);
}

// Replaces the colour map: entry n as {r, g, b} percentages.
void set_colour(int32_t entry, uint32_t r, uint32_t g, uint32_t b) {
  ELMPTR col{};
  ASSERT_EQ(C_meqry_getmdlh(3100, &col), 0);
  int32_t map[131] = {};
  int32_t n = 0;
  C_mgqry_retadta(col, 131, 1, 5004, &n, map);
  ASSERT_EQ(n, 131);
  map[2 + entry] = int32_t(r | (g << 8) | (b << 16));
  ASSERT_EQ(C_mgrpl_repadta(col, 1, 5004, 131, map), 0);
}

}  // namespace

TEST_F(ImportModel, PenNumbersBecomeThickness) {
  struct Case {
    int32_t pen;
    double upi, thickness;
  } cases[] = {{12, 25.4, 2.0}, {12, 1.0, 2.0 / 25.4}, {1, 25.4, 0.18}, {5, 50.8, 1.0},
               {0, 25.4, 0.0},  {13, 25.4, 0.0},      {99, 25.4, 0.0}, {101, 25.4, 0.0}};
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    UNITS.upi = c.upi;
    ASSERT_EQ(emit(line(c.pen)), 0) << c.pen;
    const segmentinfo s = first_segment();
    EXPECT_DOUBLE_EQ(s.thickness, c.thickness) << c.pen << " " << c.upi;
    EXPECT_EQ(s.stipple, 0) << c.pen;
  }
}

TEST_F(ImportModel, LineStylesBecomeStyleCodes) {
  struct Case {
    int32_t style, code;
  } cases[] = {{205, 105}, {199, 199}, {200, 100}, {3, 3}, {0, 0}};
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    ASSERT_EQ(emit(line(1, c.style)), 0);
    EXPECT_EQ(first_segment().stipple, c.code) << c.style;
  }
}

TEST_F(ImportModel, WidthTableWidthIsScaledAndMarksTheStyle) {
  struct Case {
    int32_t entry, endc;
    double thickness;
    int32_t code;
  } cases[] = {{1, 0, 1.0, 1003}, {1, 1, 1.0, 2003}, {1, 2, 1.0, 3}, {2, 0, 0.5, 1003},
               {0, 0, 0.0, 3},    {3, 0, 0.0, 3},    {-1, 0, 0.0, 3}};
  for (const Case& c : cases) {
    ASSERT_NE(open_empty_model(), 0);
    const ELMPTR e = line(100, 3);
    attach_width(e, c.entry, c.endc, 0.5);
    set_view_scale(2.0);
    QDIMPORT_freeall();
    ASSERT_EQ(emit(e), 0);
    const segmentinfo s = first_segment();
    EXPECT_DOUBLE_EQ(s.thickness, c.thickness) << c.entry << "/" << c.endc;
    EXPECT_EQ(s.stipple, c.code) << c.entry << "/" << c.endc;

    const int32_t p[2] = {e.mno, e.hp};
    int32_t lw = -1, idx = -1, endc = -1;
    double w = -1;
    QDIMPORT_local_getwdth(p, &lw, &idx, &endc, &w);
    const bool valid = c.thickness > 0;
    EXPECT_EQ(lw, valid ? 100 : 0);
    EXPECT_EQ(idx, valid ? c.entry : 0);
    EXPECT_EQ(endc, valid ? c.endc : 0);
  }
}

TEST_F(ImportModel, PenHundredWithoutWidthTableHasNoWidth) {
  const ELMPTR e = line(100, 4);
  ASSERT_EQ(emit(e), 0);
  const segmentinfo s = first_segment();
  EXPECT_EQ(s.thickness, 0.0);
  EXPECT_EQ(s.stipple, 4);
}

TEST_F(ImportModel, ColourPercentagesBecomeBytes) {
  set_colour(0, 100, 50, 0);     // colour 1
  set_colour(2, 0, 100, 255);    // colour 3: an out-of-range percentage is taken as 100
  set_colour(120, 10, 20, 30);   // colour 0, the default colour
  struct Case {
    int32_t colour, r, g, b;
  } cases[] = {{1, 255, 127, 0}, {3, 0, 255, 255}, {0, 25, 51, 76}};
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    ASSERT_EQ(emit(line(1, 0, c.colour)), 0);
    const segmentinfo s = first_segment();
    EXPECT_EQ(s.r, c.r) << c.colour;
    EXPECT_EQ(s.g, c.g) << c.colour;
    EXPECT_EQ(s.b, c.b) << c.colour;
  }
}

TEST_F(ImportModel, OverlayColourReplacesElementColours) {
  set_colour(0, 100, 0, 0);  // colour 1
  set_colour(2, 0, 0, 100);  // colour 3
  struct Case {
    int32_t modeltype, ov_color, b;
  } cases[] = {{202, 3, 255}, {202, 0, 0}, {200, 3, 0}};
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    AC_OV.modeltype = c.modeltype;
    AC_OV.ov_color = c.ov_color;
    ASSERT_EQ(emit(line(1, 0, 1)), 0);
    EXPECT_EQ(first_segment().b, c.b) << c.modeltype << "/" << c.ov_color;
  }
}

TEST_F(ImportModel, MembersOfACompoundTakeItsColour) {
  set_colour(0, 100, 0, 0);  // colour 1
  set_colour(2, 0, 0, 100);  // colour 3
  const ELMPTR member = line(1, 0, 1);
  const ELMPTR dim = store(3015, {0, 0, 0}, 0, nullptr, 0, 0, 3);
  make_set(dim, {member.hp});
  ASSERT_EQ(emit(member), 0);
  const segmentinfo s = first_segment();
  EXPECT_EQ(s.r, 0);
  EXPECT_EQ(s.b, 255);
}

TEST_F(ImportModel, NoColourTableRefusesTheAppend) {
  const ELMPTR e = line(1);
  ASSERT_EQ(emit(e), 0);
  vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + VGK_DIR_COLOUR, 0);
  EXPECT_EQ(emit(e), 1);
  const double pts[4] = {0, 0, 1, 1};
  const int32_t p[2] = {e.mno, e.hp};
  EXPECT_EQ(QDIMPORT_set_polyline(p, 2, pts), 1);
  EXPECT_EQ(QDIMPORT.set_segment_counter, 1);
  EXPECT_EQ(QDIMPORT.set_polyline_counter, 0);
  polylineinfo pl{};
  EXPECT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &pl), 0);
}

TEST_F(ImportModel, ReadersWalkThreeSegmentsThenStop) {
  const ELMPTR e = line(1);
  for (int32_t k = 1; k <= 3; ++k) ASSERT_EQ(emit(e, k), 0);
  segmentinfo s{};
  ASSERT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 1.0);
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 2.0);
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 3.0);
  s.x1 = -7;
  EXPECT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 0);
  EXPECT_EQ(s.x1, -7);  // untouched
  EXPECT_EQ(QDIMPORT.get_segment_counter, 4);  // stays advanced
  // GetFirst does not move the cursor.
  ASSERT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 1.0);
  EXPECT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 0);
}

TEST_F(ImportModel, EmptyListsYieldNothing) {
  segmentinfo s{};
  polylineinfo p{};
  drawinginfo d{};
  EXPECT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 0);
  EXPECT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &p), 0);
  EXPECT_EQ(QDIMPORT_GetFirstDrawinginfo("dummy", &d), 0);
  EXPECT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 0);
  EXPECT_EQ(QDIMPORT_GetNextPolyline(nullptr, &p), 0);
  EXPECT_EQ(QDIMPORT_GetNextDrawinginfo("dummy", &d), 0);
}

TEST_F(ImportModel, PolylinesOwnACopyOfTheirPoints) {
  const ELMPTR e = line(2, 0, 1);
  const int32_t p[2] = {e.mno, e.hp};
  std::vector<double> pts = {0, 0, 1, 1, 2, 0};
  ASSERT_EQ(QDIMPORT_set_polyline(p, 3, pts.data()), 0);
  pts.assign(6, 99.0);
  ASSERT_EQ(QDIMPORT_set_polyline(p, 0, nullptr), 0);
  polylineinfo a{}, b{};
  ASSERT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &a), 1);
  ASSERT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &b), 1);
  EXPECT_EQ(a.numberpoints, 3);
  EXPECT_EQ(a.points, b.points);  // copies share the front end's array
  EXPECT_EQ(a.points[4], 2.0);
  EXPECT_DOUBLE_EQ(a.thickness, 0.25);
  ASSERT_EQ(QDIMPORT_GetNextPolyline(nullptr, &b), 1);
  EXPECT_EQ(b.numberpoints, 0);
  EXPECT_EQ(QDIMPORT_GetNextPolyline(nullptr, &b), 0);
  EXPECT_EQ(QDIMPORT_set_polyline(p, -1, pts.data()), 1);
  EXPECT_EQ(QDIMPORT_set_polyline(p, 2, nullptr), 1);
  EXPECT_EQ(QDIMPORT.set_polyline_counter, 2);
}

// Points computed in a room are kept where they are; the room's unused tail
// and a room left unused go back to the block, so the next points follow
// without overlapping the points already kept.
TEST_F(ImportModel, PointsComputedInTheirRoomStayInPlace) {
  const ELMPTR e = line(2, 0, 1);
  const int32_t p[2] = {e.mno, e.hp};
  double* first = vgk_qdimport_point_room(4);
  ASSERT_NE(first, nullptr);
  for (int32_t k = 0; k < 8; ++k) first[k] = k;
  ASSERT_EQ(QDIMPORT_set_polyline(p, 3, first), 0);  // the fourth point goes back
  double* second = vgk_qdimport_point_room(2);
  ASSERT_EQ(second, first + 6);
  for (int32_t k = 0; k < 4; ++k) second[k] = 50 + k;
  ASSERT_EQ(QDIMPORT_set_polyline(p, 2, second), 0);
  double* unused = vgk_qdimport_point_room(5);
  const double copied[4] = {-1, -2, -3, -4};
  ASSERT_EQ(QDIMPORT_set_polyline(p, 2, copied), 0);  // another array: copied into the room's place
  double* inner = vgk_qdimport_point_room(4);
  for (int32_t k = 0; k < 8; ++k) inner[k] = 100 + k;
  ASSERT_EQ(QDIMPORT_set_polyline(p, 3, inner + 2), 0);  // inside the room, not its start: copied out
  EXPECT_EQ(vgk_qdimport_point_room(0), nullptr);
  EXPECT_EQ(vgk_qdimport_point_room(-1), nullptr);

  polylineinfo a{};
  ASSERT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &a), 1);
  EXPECT_EQ(a.points, first);
  EXPECT_EQ(a.numberpoints, 3);
  EXPECT_EQ(a.points[5], 5.0);
  ASSERT_EQ(QDIMPORT_GetNextPolyline(nullptr, &a), 1);
  EXPECT_EQ(a.points, second);
  EXPECT_EQ(a.points[3], 53.0);
  ASSERT_EQ(QDIMPORT_GetNextPolyline(nullptr, &a), 1);
  EXPECT_EQ(a.points, unused);
  EXPECT_EQ(a.points[3], -4.0);
  ASSERT_EQ(QDIMPORT_GetNextPolyline(nullptr, &a), 1);
  EXPECT_EQ(a.points[0], 102.0);
  EXPECT_EQ(a.points[5], 107.0);
  EXPECT_EQ(QDIMPORT_GetNextPolyline(nullptr, &a), 0);
}

// Records come from blocks: an append fails when the block it needs cannot
// be had, and leaves both lists as they were.
TEST_F(ImportModel, FailedAllocationsLeaveTheListsAsTheyWere) {
  const ELMPTR e = line(1);
  const int32_t p[2] = {e.mno, e.hp};
  const double pts[4] = {0, 0, 1, 1};
  QDIMPORT_freeall();  // no block yet
  vgk_subcore_fail_after(1);
  EXPECT_EQ(emit(e), 1);
  vgk_subcore_fail_after(1);
  EXPECT_EQ(QDIMPORT_set_polyline(p, 2, pts), 1);
  vgk_subcore_fail_after(0);
  EXPECT_EQ(SUBCORE.memory_full, 1);
  EXPECT_EQ(QDIMPORT.set_segment_counter, 0);
  segmentinfo none{};
  EXPECT_EQ(QDIMPORT_GetFirstSegment(nullptr, &none), 0);
  ASSERT_EQ(emit(e, 5.0), 0);
  // Points larger than any block need a block of their own.
  const std::vector<double> many(2 * 1000000, 1.0);
  vgk_subcore_fail_after(1);
  EXPECT_EQ(QDIMPORT_set_polyline(p, 1000000, many.data()), 1);
  vgk_subcore_fail_after(0);
  EXPECT_EQ(QDIMPORT.set_polyline_counter, 0);
  polylineinfo pl{};
  EXPECT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &pl), 0);
  ASSERT_EQ(QDIMPORT_set_polyline(p, 1000000, many.data()), 0);
  ASSERT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &pl), 1);
  EXPECT_EQ(pl.numberpoints, 1000000);
  EXPECT_EQ(pl.points[1999999], 1.0);
  segmentinfo s{};
  ASSERT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 5.0);
  EXPECT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 0);
}

// The release of a view keeps its blocks for the next view: that view's
// records need no new memory as long as they fit. Closing the file gives the
// blocks back.
TEST_F(ImportModel, TheNextViewFillsTheBlocksOfTheLast) {
  const ELMPTR e = line(1);
  const int32_t p[2] = {e.mno, e.hp};
  const std::vector<double> pts(2 * 5000, 0.5);
  for (int32_t k = 1; k <= 2000; ++k) ASSERT_EQ(emit(e, k), 0);
  ASSERT_EQ(QDIMPORT_set_polyline(p, 5000, pts.data()), 0);
  for (int round = 0; round < 2; ++round) {
    QDIMPORT_freeall();
    vgk_subcore_fail_after(1);
    for (int32_t k = 1; k <= 2000; ++k) ASSERT_EQ(emit(e, 10.0 * k), 0) << round << " " << k;
    const std::vector<double> other(2 * 5000, double(round));
    ASSERT_EQ(QDIMPORT_set_polyline(p, 5000, other.data()), 0) << round;
    vgk_subcore_fail_after(0);
    EXPECT_EQ(SUBCORE.memory_full, 0);
    segmentinfo s{};
    int32_t n = 0;
    for (int32_t r = QDIMPORT_GetFirstSegment(nullptr, &s); r == 1; r = QDIMPORT_GetNextSegment(nullptr, &s)) {
      ++n;
      ASSERT_EQ(s.x1, 10.0 * n) << round;
    }
    EXPECT_EQ(n, 2000);
    polylineinfo pl{};
    ASSERT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &pl), 1);
    ASSERT_EQ(pl.numberpoints, 5000);
    EXPECT_EQ(pl.points[0], double(round));
    EXPECT_EQ(pl.points[9999], double(round));
    EXPECT_EQ(QDIMPORT_GetNextPolyline(nullptr, &pl), 0);
  }
  vgk_qdimport_release_records();
  EXPECT_EQ(QDIMPORT.set_segment_counter, 0);
  segmentinfo none{};
  EXPECT_EQ(QDIMPORT_GetFirstSegment(nullptr, &none), 0);
  vgk_subcore_fail_after(1);
  EXPECT_EQ(emit(e), 1);  // no block is left to fill
  vgk_subcore_fail_after(0);
  ASSERT_EQ(emit(e, 7.0), 0);
  segmentinfo s{};
  ASSERT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 7.0);
}

TEST_F(ImportModel, FreeallEmptiesTheListsAndDeletesTheWorkFiles) {
  // This process's work folder, where the open writes the work files.
  ASSERT_EQ(SYS_file_mkdir(vgk_workdir_root(), 0), 0);
  ASSERT_EQ(SYS_file_mkdir(vgk_workdir(), 0), 0);
  char work[QDVGRAPH_WORK_PATH];
  vgk_workfile_path("vgchar17.wrk", work);
  SFILE* f = SYS_file_open(work, "wb", 0);
  ASSERT_NE(f, nullptr);
  SYS_file_close(f);
  ASSERT_EQ(SYS_file_chkfile(work, 0), 0);

  const ELMPTR e = line(1);
  const int32_t p[2] = {e.mno, e.hp};
  const double pts[4] = {0, 0, 1, 1};
  ASSERT_EQ(emit(e), 0);
  ASSERT_EQ(QDIMPORT_set_polyline(p, 2, pts), 0);
  segmentinfo s{};
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 0);
  QDIMPORT_freeall();
  polylineinfo pl{};
  EXPECT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 0);
  EXPECT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &pl), 0);
  EXPECT_EQ(QDIMPORT.set_segment_counter, 0);
  EXPECT_EQ(QDIMPORT.set_polyline_counter, 0);
  EXPECT_EQ(QDIMPORT.get_segment_counter, 1);
  EXPECT_EQ(SYS_file_chkfile(work, 0), 1);
  QDIMPORT_freeall();  // a second release frees nothing twice

  ASSERT_EQ(emit(e, 9.0), 0);
  EXPECT_EQ(QDIMPORT.set_segment_counter, 1);
  ASSERT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 9.0);
}

TEST_F(ImportModel, ACursorSetFromOutsideReadsTheRecordAfterIt) {
  const ELMPTR e = line(1);
  for (int32_t k = 1; k <= 3; ++k) ASSERT_EQ(emit(e, k), 0);
  segmentinfo s{};
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);  // cursor 2
  // The view walk resets the cursor itself before its first read.
  QDIMPORT.get_segment_counter = 0;
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 1.0);
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);
  EXPECT_EQ(s.x1, 2.0);
}

TEST_F(ImportModel, DrawingInformationListKeepsItsOrder) {
  drawinginfo a{}, b{}, got{};
  std::strcpy(a.drawingPNFN, "ASSY");
  a.modelno = 1;
  std::strcpy(a.year, "1998");
  std::strcpy(a.mon, "2");
  std::strcpy(a.day, "14");
  std::strcpy(b.drawingPNFN, "PLATE               ");
  b.modelno = 2;
  std::memset(b.info, 'T', 100);
  ASSERT_EQ(vgk_qdimport_add_drawinginfo(&a), 0);
  ASSERT_EQ(vgk_qdimport_add_drawinginfo(&b), 0);
  ASSERT_EQ(QDIMPORT_GetFirstDrawinginfo("dummy", &got), 1);
  EXPECT_STREQ(got.drawingPNFN, "ASSY");
  EXPECT_STREQ(got.day, "14");
  ASSERT_EQ(QDIMPORT_GetNextDrawinginfo("dummy", &got), 1);
  EXPECT_STREQ(got.drawingPNFN, "PLATE               ");
  EXPECT_EQ(got.modelno, 2);
  EXPECT_EQ(std::strlen(got.info), 100u);
  EXPECT_STREQ(got.year, "");
  EXPECT_EQ(QDIMPORT_GetNextDrawinginfo("dummy", &got), 0);
  vgk_qdimport_free_drawinginfo();
  EXPECT_EQ(QDIMPORT.first_drawinginfo_address.next, nullptr);
  EXPECT_EQ(QDIMPORT.set_drawinginfo_counter, 0);
  EXPECT_EQ(QDIMPORT.get_drawinginfo_counter, 1);
  EXPECT_EQ(QDIMPORT_GetFirstDrawinginfo("dummy", &got), 0);
}

// A view with many segments must not be quadratic in appends or reads: a
// walk from the head per call would take hours here, past the test's time
// limit in ctest.
TEST_F(ImportModel, LongListsAreAppendedAndReadInLinearTime) {
  constexpr int32_t kCount = 200000;
  const ELMPTR e = line(1);
  for (int32_t k = 1; k <= kCount; ++k) ASSERT_EQ(emit(e, k), 0);
  segmentinfo s{};
  int32_t read = QDIMPORT_GetFirstSegment(nullptr, &s);
  while (QDIMPORT_GetNextSegment(nullptr, &s) == 1) {
    ++read;
    ASSERT_EQ(s.x1, double(read));
  }
  EXPECT_EQ(read, kCount);
}

// The view walk hands each line's header words on to its segment: every
// segment carries the attributes of its own line even where neighbours
// differ in a single word (pen, width-table entry, style, colour), as an
// append of that line alone gives them.
TEST_F(ImportModel, TheViewWalkGivesEachLineItsOwnAttributes) {
  set_colour(0, 100, 0, 0);  // colour 1
  set_colour(2, 0, 0, 100);  // colour 3
  struct Case {
    int32_t pen, style, colour;
  } cases[] = {{1, 0, 1}, {1, 0, 3}, {12, 0, 3}, {12, 205, 3}, {100, 3, 3}, {100, 3, 3},
               {0, 3, 0}, {5, 3, 1}, {5, 3, 1}, {100, 5, 1}};
  std::vector<ELMPTR> lines;
  for (const Case& c : cases) lines.push_back(line(c.pen, c.style, c.colour));
  ASSERT_EQ(lines.back().hp != 0, true);
  attach_width(lines[4], 1, 0, 0.5);  // lines 4 and 5 differ only in the entry
  attach_width(lines[5], 2, 1, 0.5);
  attach_width(lines[9], 1, 1, 0.5);
  set_view_scale(2.0);

  std::vector<segmentinfo> alone;
  for (const ELMPTR& e : lines) {
    QDIMPORT_freeall();
    ASSERT_EQ(emit(e), 0);
    alone.push_back(first_segment());
  }

  _qdimport_view view{};
  ASSERT_EQ(QDIMPORT_GetFirstView(&view), 1);
  std::vector<segmentinfo> walked;
  segmentinfo s{};
  for (int32_t k = QDIMPORT_GetFirstSegment(&view, &s); k == 1; k = QDIMPORT_GetNextSegment(&view, &s))
    walked.push_back(s);
  ASSERT_EQ(walked.size(), alone.size());
  for (size_t i = 0; i < alone.size(); ++i) {
    EXPECT_DOUBLE_EQ(walked[i].thickness, alone[i].thickness) << i;
    EXPECT_EQ(walked[i].stipple, alone[i].stipple) << i;
    EXPECT_EQ(walked[i].r, alone[i].r) << i;
    EXPECT_EQ(walked[i].b, alone[i].b) << i;
  }
  // The cases give distinct neighbours: thickness 0.5 against 0.25, codes
  // 1003 against 2003.
  EXPECT_NE(alone[4].thickness, alone[5].thickness);
  EXPECT_NE(alone[4].stipple, alone[5].stipple);
}

// Attributes worked out for one element are reused for later elements with
// the same header words, but never where anything else they follow
// differs: each case appends a first element, changes what the case names,
// appends a second, and the second's record must carry what an append of
// the second alone gives under the change (and differ from the first's).
TEST_F(ImportModel, ReusedAttributesFollowEverythingTheyDependOn) {
  set_colour(0, 100, 0, 0);  // colour 1
  set_colour(2, 0, 0, 100);  // colour 3
  const ELMPTR plain = line(5, 0, 1);
  const ELMPTR blue = line(5, 0, 3);
  const ELMPTR member = line(5, 0, 1);
  make_set(store(3015, {0, 0, 0}, 0, nullptr, 0, 0, 3), {member.hp});
  const ELMPTR entry1 = line(100, 3, 1);
  const ELMPTR entry2 = line(100, 3, 1);
  attach_width(entry1, 1, 0, 0.5);
  attach_width(entry2, 2, 0, 0.5);
  // The same header words in a model whose colour 1 is green.
  ASSERT_NE(open_empty_model(), 0);
  set_colour(0, 0, 100, 0);
  const ELMPTR elsewhere = line(5, 0, 1);
  ASSERT_EQ(C_mltmi_micrnt(model_), 0);
  set_view_scale(2.0);

  struct Case {
    const char* what;
    ELMPTR first, second;
    void (*change)();
    void (*undo)();
  } cases[] = {
      {"colour", plain, blue, [] {}, [] {}},
      {"width-table entry", entry1, entry2, [] {}, [] {}},
      {"compound owner", plain, member, [] {}, [] {}},
      {"view scale", entry1, entry1, [] { set_view_scale(3.0); }, [] { set_view_scale(2.0); }},
      {"overlay colour",
       plain,
       plain,
       [] {
         AC_OV.modeltype = QD_MODELTYPE_OVERLAY;
         AC_OV.ov_color = 3;
       },
       [] {
         AC_OV.modeltype = QD_MODELTYPE_OWN;
         AC_OV.ov_color = 0;
       }},
      {"units", plain, plain, [] { UNITS.upi = 50.8; }, [] { UNITS.upi = 25.4; }},
      {"model", plain, elsewhere, [] {}, [] {}},
  };
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    ASSERT_EQ(emit(c.first), 0) << c.what;
    c.change();
    ASSERT_EQ(emit(c.second), 0) << c.what;
    segmentinfo one{}, two{};
    ASSERT_EQ(QDIMPORT_GetFirstSegment(nullptr, &one), 1);
    ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &two), 1);
    QDIMPORT_freeall();
    ASSERT_EQ(emit(c.second), 0) << c.what;
    const segmentinfo alone = first_segment();
    c.undo();
    EXPECT_EQ(two.thickness, alone.thickness) << c.what;
    EXPECT_EQ(two.stipple, alone.stipple) << c.what;
    EXPECT_EQ(two.r, alone.r) << c.what;
    EXPECT_EQ(two.g, alone.g) << c.what;
    EXPECT_EQ(two.b, alone.b) << c.what;
    const bool differs = one.thickness != two.thickness || one.stipple != two.stipple || one.r != two.r ||
                         one.g != two.g || one.b != two.b;
    EXPECT_TRUE(differs) << c.what << ": the case must give the two records different attributes";
  }
}

// A new list numbers its attributes afresh: what the last list held under
// a number is not taken for the next list's.
TEST_F(ImportModel, ANewListDoesNotReuseTheNumbersOfTheLast) {
  set_colour(0, 100, 0, 0);  // colour 1
  set_colour(2, 0, 0, 100);  // colour 3
  const ELMPTR red = line(5, 0, 1), blue = line(5, 0, 3);
  ASSERT_EQ(emit(red), 0);
  ASSERT_EQ(emit(blue), 0);
  QDIMPORT_freeall();
  ASSERT_EQ(emit(blue), 0);
  ASSERT_EQ(emit(red), 0);
  segmentinfo s{};
  ASSERT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 1);
  EXPECT_EQ(s.b, 255);
  ASSERT_EQ(QDIMPORT_GetNextSegment(nullptr, &s), 1);
  EXPECT_EQ(s.r, 255);
  EXPECT_EQ(s.b, 0);
}
