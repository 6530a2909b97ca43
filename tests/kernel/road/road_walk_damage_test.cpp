// The view walk's damage checks over real drawings, in process with the
// local store server: no drawing the project's writer makes, in either byte
// order, nor a fixture whose views the walk reaches whole, is called
// damaged; a drawing with one bit flipped in a chain pointer or a class slot
// hands over what the walk reaches and is noted as damaged, with the
// elements the walk could not reach.
#include "road_env.h"

#include "qdimport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What one import of a file handed over and what it found damaged.
struct Imported {
  int32_t opened = 0;
  std::vector<int32_t> segments;  // per view, the drawings in turn
  int32_t damaged = 0;
  qdimport_damage first{};
};

Imported import_file(const std::string& path) {
  Imported r;
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  r.opened = QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info);
  for (int32_t drawing = mno, more = r.opened; more == 1;) {
    _qdimport_view v{};
    for (int32_t k = QDIMPORT_GetFirstView(&v); k == 1; k = QDIMPORT_GetNextView(&v)) {
      int32_t n = 0;
      segmentinfo s{};
      for (int32_t g = QDIMPORT_GetFirstSegment(&v, &s); g == 1; g = QDIMPORT_GetNextSegment(&v, &s)) ++n;
      r.segments.push_back(n);
    }
    int32_t next = 0;
    drawinginfo ni{};
    more = QDIMPORT_GetNextDrawing(path.c_str(), drawing, &next, &ni);
    drawing = next;
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  r.damaged = QDIMPORT_GetDamage(&r.first);
  return r;
}

}  // namespace

class RoadWalkDamage : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    register_store();
  }
  // A copy of `name` with bit `bit` of byte `byte` flipped.
  void flip(const std::string& name, size_t byte, int bit, const std::string& copy) {
    std::ifstream in(file(name), std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_LT(byte, b.size());
    b[byte] = char(b[byte] ^ (1 << bit));
    std::ofstream(file(copy), std::ios::binary).write(b.data(), std::streamsize(b.size()));
  }
  std::string fixture(const std::string& name) const { return std::string(VG_TEST_FIXTURES) + "/" + name; }
};

// Every kind of drawing mkdrawing writes (the raster drawing whose record is
// missing the load refuses), in both byte orders, and the fixtures whose
// damage the load mends or the walk never meets.
TEST_F(RoadWalkDamage, NoDrawingWhoseViewsTheWalkReachesWholeIsCalledDamaged) {
  const char* kinds[] = {"",
                         "--lines 50 --arcs 20",
                         "--lines 20 --chars 60",
                         "--lines 20 --chars 60 --kanji",
                         "--notes",
                         "--marks",
                         "--parts",
                         "--texts 1",
                         "--texts 2",
                         "--texts 3",
                         "--texts 4",
                         "--texts 5 --short-text",
                         "--dims 3015",
                         "--dims 3019",
                         "--dims 3021",
                         "--dims 3020",
                         "--dims 3016",
                         "--dims short",
                         "--dims radius",
                         "--dims all",
                         "--dims edits",
                         "--parametric formula",
                         "--parametric plain",
                         "--parametric table-line",
                         "--parametric nan",
                         "--parametric loop",
                         "--parametric setdata",
                         "--parametric parens",
                         "--raster scanner",
                         "--raster tiff",
                         "--raster other",
                         "--overlay 3"};
  std::vector<std::string> files;
  for (const char* kind : kinds)
    for (const char* order : {"", " --little"}) {
      const std::string name = "K" + std::to_string(files.size()) + ".VGD";
      mkdrawing(kind + std::string(order), name);
      files.push_back(file(name));
    }
  for (const char* f : {"corrupt/spline_angles_long.VGD", "corrupt/vtgroup_member_pointer.VGD",
                        "damaged/vtgroup-member-pointer.VGD"})
    files.push_back(fixture(f));
  for (const std::string& f : files) {
    const Imported r = import_file(f);
    EXPECT_EQ(r.opened, 1) << f;
    EXPECT_FALSE(r.segments.empty()) << f;
    EXPECT_EQ(r.damaged, 0) << f << ": " << r.first.name << " walk " << r.first.walk_views << " check "
                            << r.first.check;
  }
}

// One bit flipped: in the notes drawing a chain pointer (the notes view
// hands over 68 of its 698 segments), in the sample a class slot's last
// element (its last view hands over nothing), and two flips that leave the
// sample's view 8 one segment of 104. What the walk reached is handed over;
// the drawing is damaged, with the elements of the view it could not reach.
TEST_F(RoadWalkDamage, ABitFlippedInAChainIsADamagedDrawing) {
  mkdrawing("", "SAMPLE.VGD");
  const Imported sound = import_file(file("SAMPLE.VGD"));
  ASSERT_EQ(sound.damaged, 0);
  ASSERT_EQ(sound.segments.size(), 11u);
  ASSERT_EQ(sound.segments[7], 104);  // the flips below are made for this drawing
  flip("SAMPLE.VGD", 9303, 5, "S9303.VGD");
  flip("SAMPLE.VGD", 23369, 1, "S23369.VGD");
  struct Case {
    std::string path;
    size_t view;  // the view the walk breaks off in
    int32_t segments, unreached;
  } cases[] = {
      {fixture("damaged/bitflip-notes-chain.VGD"), 1, 68, 16},
      {fixture("damaged/bitflip-sample-view11.VGD"), 10, 0, 4},
      {file("S9303.VGD"), 7, 1, 18},
      {file("S23369.VGD"), 7, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Imported r = import_file(c.path);
    ASSERT_EQ(r.opened, 1);
    ASSERT_GT(r.segments.size(), c.view);
    EXPECT_EQ(r.segments[c.view], c.segments);
    EXPECT_EQ(r.damaged, 1);
    EXPECT_EQ(r.first.walk_views, 1);
    EXPECT_EQ(r.first.unreached, c.unreached);
    EXPECT_EQ(r.first.check, 0);
    EXPECT_EQ(r.first.elements, 0);
    if (c.path.find("/files/S") != std::string::npos) {
      std::vector<int32_t> expected = sound.segments;  // every other view whole
      expected[c.view] = c.segments;
      EXPECT_EQ(r.segments, expected);
    }
  }
}
