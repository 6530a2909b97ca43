// The view walk and element dispatch over models built in memory: views in
// list order, empty and damaged view lists, shown and hidden elements,
// members of compounds, element types without converter, the records of one
// view released before the next, and the traversal state around a walk.
#include "../elements/hand_model.h"
#include "road_env.h"
#include "roadfix.h"

#include "elmstore.h"
#include "meqry.h"
#include "mltmi.h"
#include "qdimport.h"
#include "qdroad.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

int32_t data1(int32_t hp) { return vgk_h4(hp + HW_DATA1); }

ELMPTR store(int32_t type, const std::vector<double>& d, int32_t sub = 0, int32_t show = 1) {
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  int32_t hd[8] = {type, sub, show, 0, 0, 1, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << type;
  return p;
}

// Segments of the current lists as {x1, y1, x2, y2}.
std::vector<std::vector<double>> segments() {
  std::vector<std::vector<double>> got;
  segmentinfo s{};
  for (int32_t r = QDIMPORT_GetFirstSegment(nullptr, &s); r == 1; r = QDIMPORT_GetNextSegment(nullptr, &s))
    got.push_back({s.x1, s.y1, s.x2, s.y2});
  return got;
}

int32_t polylines() {
  int32_t n = 0;
  polylineinfo p{};
  for (int32_t r = QDIMPORT_GetFirstPolyline(nullptr, &p); r == 1; r = QDIMPORT_GetNextPolyline(nullptr, &p)) ++n;
  return n;
}

// Word 2n + 1 of the view list (view n's header pointer).
void set_view_word(int32_t n, int32_t value) {
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(3002, &list), 0);
  (void)vgk_d4_put(data1(list.hp) + 2 + 2 * n + 1, value);
}

// A private VG_HOME: the list release deletes work files on drive C.
class RoadView : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    UNITS.upi = 25.4;
  }
  void TearDown() override {
    QDIMPORT_freeall();
    RoadHome::TearDown();
  }
};

}  // namespace

TEST_F(RoadView, ViewsInListOrderEachWithItsOwnRecords) {
  roadfix::Drawing d;
  d.views = 3;
  d.lines = 2;
  d.circles = 1;
  const int32_t m = roadfix::build_model(d);
  ASSERT_NE(m, 0);
  _qdimport_view v{};
  ASSERT_EQ(QDIMPORT_GetFirstView(&v), 1);
  EXPECT_EQ(v.Id, 49);
  EXPECT_EQ(std::string(v.name, 2), "PV");
  EXPECT_EQ(segments(), (std::vector<std::vector<double>>{{0, 0, 10, 0}, {0, 1, 10, 1}}));
  EXPECT_EQ(polylines(), 1);
  for (int32_t n = 1; n <= 2; ++n) {
    ASSERT_EQ(QDIMPORT_GetNextView(&v), 1) << n;
    EXPECT_EQ(QDIMPORT.view_counter, n);
    EXPECT_EQ(vgk_elm_type(v.Id), 3005);
    EXPECT_EQ(std::string(v.name, 2), "V" + std::to_string(n));
    const double x = n;
    EXPECT_EQ(segments(), (std::vector<std::vector<double>>{{x, 0, x + 10, 0}, {x, 1, x + 10, 1}})) << n;
    EXPECT_EQ(polylines(), 1);
  }
  EXPECT_EQ(QDIMPORT_GetNextView(&v), 0);
  EXPECT_EQ(QDIMPORT.set_segment_counter, 0);  // the last view's records are released
  EXPECT_EQ(QDIMPORT.set_polyline_counter, 0);
  segmentinfo s{};
  polylineinfo p{};
  EXPECT_EQ(QDIMPORT_GetFirstSegment(nullptr, &s), 0);
  EXPECT_EQ(QDIMPORT_GetFirstPolyline(nullptr, &p), 0);
  // A new walk of the same drawing starts again at view 0.
  ASSERT_EQ(QDIMPORT_GetFirstView(&v), 1);
  EXPECT_EQ(v.Id, 49);
  EXPECT_EQ(segments().size(), 2u);
}

TEST_F(RoadView, EmptyAndDamagedViewLists) {
  ASSERT_NE(roadfix::build_model(roadfix::Drawing{}), 0);
  _qdimport_view v{};
  v.Id = -5;
  // A zero header pointer, a pointer to an element that is no view, and a
  // pointer outside the header area end the walk without activating anything.
  for (int32_t word : {0, 13, 1201, -7}) {
    set_view_word(0, word);
    EXPECT_EQ(QDIMPORT_GetFirstView(&v), 0) << word;
    EXPECT_EQ(v.Id, -5) << word;
    EXPECT_EQ(segments().size(), 0u);
  }
  // A view list of length 0.
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(3002, &list), 0);
  C_mgers_deldat(list, 2, 0);
  ASSERT_EQ(C_mgqry_getdleng(list), 0);
  EXPECT_EQ(QDIMPORT_GetFirstView(&v), 0);
  EXPECT_EQ(QDIMPORT_GetNextView(&v), 0);
  // A model without a view list.
  (void)vgk_d4_put(data1(1) + 2 + VGK_DIR_VIEWLIST, 0);
  EXPECT_EQ(QDIMPORT_GetFirstView(&v), 0);
}

// An invalid entry between views is skipped: the views after it still
// reach the host, from the first view and from the next.
TEST_F(RoadView, InvalidEntryIsSkippedAndTheLaterViewsAreWalked) {
  roadfix::Drawing d;
  d.views = 3;
  for (int32_t word : {0, 13, -7}) {
    ASSERT_NE(roadfix::build_model(d), 0);
    _qdimport_view v{};
    set_view_word(1, word);
    ASSERT_EQ(QDIMPORT_GetFirstView(&v), 1) << word;
    EXPECT_EQ(std::string(v.name, 2), "PV");
    ASSERT_EQ(QDIMPORT_GetNextView(&v), 1) << word;
    EXPECT_EQ(std::string(v.name, 2), "V2");
    EXPECT_EQ(QDIMPORT.view_counter, 2);
    EXPECT_EQ(segments(), (std::vector<std::vector<double>>{{2, 0, 12, 0}}));
    EXPECT_EQ(QDIMPORT_GetNextView(&v), 0);
    // A list whose first entry is invalid starts with the next view.
    set_view_word(0, word);
    ASSERT_EQ(QDIMPORT_GetFirstView(&v), 1) << word;
    EXPECT_EQ(std::string(v.name, 2), "V2");
    QDIMPORT_freeall();
    (void)C_mltmi_miclos(MD.amno);
  }
}

TEST_F(RoadView, OnlyShownElementsThatStandOnTheirOwnAreConverted) {
  roadfix::Drawing d;
  d.lines = 0;
  ASSERT_NE(roadfix::build_model(d), 0);
  MODEL.mcurv = 49;
  store(1, {5, 5});                                      // a point: no records, the walk goes on
  store(2, {0, 1, 1, 0, 4});                             // shown line y = 1
  store(2, {0, 1, 2, 0, 4}, 0, 0);                       // hidden line
  const ELMPTR member = store(2, {0, 1, 3, 0, 4});       // line of a dimension
  const ELMPTR dim = store(3015, {0, 0, 0, 0});
  make_set(dim, {member.hp});
  store(15, {0, 0, 0, 0, 0, 0, 0, 0}, 7);                // spline of an unknown subtype
  store(3, {0, 0, 1, 0, 3.141592653589793});             // shown arc
  (void)C_mgqry_update(1);
  _qdimport_view v{};
  ASSERT_EQ(QDIMPORT_GetFirstView(&v), 1);
  // The dimension's line comes once, through the dimension.
  EXPECT_EQ(segments(), (std::vector<std::vector<double>>{{0, 1, 4, 1}, {0, 3, 4, 3}}));
  EXPECT_EQ(polylines(), 1);
}

TEST_F(RoadView, DispatchByTypeAndSubtype) {
  ASSERT_NE(roadfix::build_model(roadfix::Drawing{}), 0);
  MODEL.mcurv = 49;
  struct Case {
    int32_t type, sub, result;
    size_t segments;
  } cases[] = {
      {2, 0, 0, 1},     // line
      {1, 0, 1, 0},     // point: no converter
      {15, 7, 0, 0},    // spline of an unknown subtype
      {2005, 0, 1, 0},  // raster picture
      {3005, 0, 1, 0},  // structure element
      {9999, 0, 1, 0},  // unknown type
  };
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    // A line whose type and subtype words are then set to the case's.
    const ELMPTR e = store(2, {0, 1, 0, 0, 1});
    C_mgrpl_chggt(e, c.type);
    C_mgrpl_chgsgt(e, c.sub);
    const int32_t ptr[2] = {e.mno, e.hp};
    EXPECT_EQ(QDIMPORT_local_type(ptr), c.result) << c.type << "/" << c.sub;
    EXPECT_EQ(segments().size(), c.segments) << c.type;
  }
}

// The view walk counts what it gives no records because the import never
// draws it: raster images and elements of types without a name (also one
// inside a range of structure types); points, structure elements and hidden
// elements are not counted.
TEST_F(RoadView, ElementsNotDrawnAreCountedByCause) {
  roadfix::Drawing d;
  d.lines = 1;
  ASSERT_NE(roadfix::build_model(d), 0);
  MODEL.mcurv = 49;
  auto as_type = [](int32_t type, int32_t show) {
    const ELMPTR e = store(2, {0, 1, 0, 0, 1}, 0, show);
    C_mgrpl_chggt(e, type);
  };
  as_type(2005, 1);  // a raster picture
  as_type(2005, 1);
  as_type(9999, 1);  // types without a name
  as_type(3010, 1);
  as_type(9999, 0);  // hidden: never drawn, not counted
  as_type(1, 1);     // a point: nothing to draw
  (void)C_mgqry_update(1);
  int32_t before[QDIMPORT_NOT_DRAWN_CAUSES] = {}, after[QDIMPORT_NOT_DRAWN_CAUSES] = {};
  const int32_t total = QDIMPORT_GetNotDrawn(before, QDIMPORT_NOT_DRAWN_CAUSES);
  _qdimport_view v{};
  ASSERT_EQ(QDIMPORT_GetFirstView(&v), 1);
  EXPECT_EQ(QDIMPORT_GetNotDrawn(after, QDIMPORT_NOT_DRAWN_CAUSES), total + 4);
  EXPECT_EQ(after[QDIMPORT_NOT_DRAWN_RASTER] - before[QDIMPORT_NOT_DRAWN_RASTER], 2);
  EXPECT_EQ(after[QDIMPORT_NOT_DRAWN_UNKNOWN] - before[QDIMPORT_NOT_DRAWN_UNKNOWN], 2);
  EXPECT_EQ(after[QDIMPORT_NOT_DRAWN_MARKED_PART], before[QDIMPORT_NOT_DRAWN_MARKED_PART]);
  EXPECT_EQ(after[QDIMPORT_NOT_DRAWN_KIND30_PART], before[QDIMPORT_NOT_DRAWN_KIND30_PART]);
  EXPECT_EQ(segments().size(), 1u);  // the drawing's own line
}

TEST_F(RoadView, TraversalStateIsTheSameAfterAViewCall) {
  roadfix::Drawing d;
  d.views = 2;
  ASSERT_NE(roadfix::build_model(d), 0);
  C_mgoper_sttrvs(2, 3, 0, 0, 0, 0, 0, 0, 1);
  (void)C_mltmi_mitrvs(3, 1, 2);
  int32_t before[8];
  std::memcpy(before, MODEL.mtravs, sizeof before);
  const int32_t travsv = MODEL.travsv, level = TRVSV.level;
  _qdimport_view v{};
  ASSERT_EQ(QDIMPORT_GetFirstView(&v), 1);
  ASSERT_EQ(QDIMPORT_GetNextView(&v), 1);
  EXPECT_EQ(QDIMPORT_GetNextView(&v), 0);
  EXPECT_EQ(std::memcmp(before, MODEL.mtravs, sizeof before), 0);
  EXPECT_EQ(MODEL.travsv, travsv);
  EXPECT_EQ(TRVSV.level, level);
  EXPECT_EQ(MIMG1.tropt, 3);
  EXPECT_EQ(MIMG1.trrev, 1);
  EXPECT_EQ(MIMG1.trsho, 2);
}

TEST_F(RoadView, FullTraversalStacksAreNotUnwoundByAWalk) {
  roadfix::Drawing d;
  ASSERT_NE(roadfix::build_model(d), 0);
  for (int k = 0; k < 50; ++k) C_mgoper_rsttrv(1);
  for (int k = 0; k < 200; ++k) ASSERT_EQ(C_mltmi_mistrv(1), 0);
  _qdimport_view v{};
  ASSERT_EQ(QDIMPORT_GetFirstView(&v), 1);
  EXPECT_EQ(TRVSV.level, 50);
  int pops = 0;
  while (C_mltmi_mistrv(2) == 0) ++pops;
  EXPECT_EQ(pops, 200);  // the walk popped none of the caller's levels
}
