// The import's damage checks over real drawings, in process with the local
// store server: no drawing the project's writer makes, in either byte
// order, nor its repaired copy, nor a fixture whose views the walk reaches
// whole, is called damaged (one test per drawing kind and byte order); a
// drawing with one bit flipped in a chain pointer or a class slot hands
// over what the walk reaches and is noted as damaged, with the elements
// the walk could not reach; damage on the other roads of the import (the
// preamble and the model header, a detail's chain, a part holder, what the
// break-up copies and converts, what a conversion reads beside an
// element's block) is noted the same way; and a member the break-up leaves
// undrawn by its rule is no loss only when it is the kind its type says.
#include "road_env.h"

#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "qdimport.h"
#include "test_paths.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

// What one import of a file handed over and what it found damaged.
struct Imported {
  int32_t opened = 0;
  std::vector<int32_t> segments;  // per view, the drawings in turn
  std::vector<int32_t> view_ids;  // per view, its header pointer
  int32_t records = 0;            // segments and polylines, every view
  int32_t damaged = 0;
  qdimport_damage first{};
  int32_t first_walk = 0;            // the first's walk (QDIMPORT_GetDamagedViews)
  std::vector<int32_t> first_views;  // the first's views named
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
      r.view_ids.push_back(v.Id);
      r.records += n;
      polylineinfo p{};
      for (int32_t g = QDIMPORT_GetFirstPolyline(&v, &p); g == 1; g = QDIMPORT_GetNextPolyline(&v, &p)) ++r.records;
    }
    int32_t next = 0;
    drawinginfo ni{};
    more = QDIMPORT_GetNextDrawing(path.c_str(), drawing, &next, &ni);
    drawing = next;
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  r.damaged = QDIMPORT_GetDamage(&r.first);
  int32_t views[QDIMPORT_DAMAGED_VIEWS_KEPT + 1] = {};  // (one more: none past the kept is written)
  const int32_t named = QDIMPORT_GetDamagedViews(0, &r.first_walk, views, QDIMPORT_DAMAGED_VIEWS_KEPT + 1);
  r.first_views.assign(views, views + std::max(named, 0));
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
  static std::string fixture(const std::string& name) { return std::string(VG_TEST_FIXTURES) + "/" + name; }
  // A drafting file's bytes, and its words in its byte order.
  struct FileWords {
    std::string b;
    bool little = false;
    explicit FileWords(const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      little = !b.empty() && (uint8_t(b[0]) & 0x80) != 0;
    }
    uint32_t get(size_t at) const {
      uint32_t v = 0;
      for (size_t k = 0; k < 4; ++k) v |= uint32_t(uint8_t(b.at(at + k))) << (little ? 8 * k : 8 * (3 - k));
      return v;
    }
    void put(size_t at, uint32_t v) {
      for (size_t k = 0; k < 4; ++k) b.at(at + k) = char(v >> (little ? 8 * k : 8 * (3 - k)));
    }
    // The byte of word `word` of header hp, and of data word a.
    size_t header(int32_t hp, int32_t word) const { return 24 + size_t(get(4)) + 4 * size_t(hp - 1 + word); }
    size_t data(int64_t a) const { return header(int32_t(get(8)), 0) + 4 * size_t(a - 1); }
    void write(const std::string& path) const {
      std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
    }
  };
  // A copy of `name` whose header hp has the type half-word `type` (bytes 2
  // and 3 of its word 0, in the file's byte order); the type it had.
  int32_t set_type(const std::string& name, int32_t hp, uint16_t type, const std::string& copy) {
    FileWords f(file(name));
    const size_t at = f.header(hp, 0) + 2;
    const auto byte = [&f](size_t i) { return int32_t(uint8_t(f.b.at(i))); };
    const int32_t was = f.little ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1);
    f.b.at(at) = char(f.little ? type & 0xFF : type >> 8);
    f.b.at(at + 1) = char(f.little ? type >> 8 : type & 0xFF);
    f.write(file(copy));
    return was;
  }
  // A copy of `name` whose word `word` of the block that header hp's
  // pointer word `pointer` names is `value`; the value it had.
  int32_t set_block_word(const std::string& name, int32_t hp, int32_t pointer, int32_t word, int32_t value,
                         const std::string& copy) {
    FileWords f(file(name));
    const size_t at = f.data(int64_t(f.get(f.header(hp, pointer))) + word);
    const int32_t was = int32_t(f.get(at));
    f.put(at, uint32_t(value));
    f.write(file(copy));
    return was;
  }
  // A drawing that loses records no walk of its views meets damage over:
  // imported, `records` handed over, called damaged with a sound model
  // header, `unreached` elements not reached.
  struct Unwalked {
    const char* file;
    int32_t records, unreached;
  };
  void expect_unwalked_loss(std::initializer_list<Unwalked> cases) {
    for (const Unwalked& c : cases) {
      SCOPED_TRACE(c.file);
      const Imported r = import_file(file(c.file));
      ASSERT_EQ(r.opened, 1);
      EXPECT_EQ(r.records, c.records);
      EXPECT_EQ(r.damaged, 1);
      EXPECT_EQ(r.first.walk_views, 0);
      EXPECT_EQ(r.first.unreached, c.unreached);
      EXPECT_EQ(r.first.check, 0);
      EXPECT_EQ(r.first.model, VGK_MH_SOUND);
    }
  }
  // Imports `path` and expects it sound: opened, views handed over, no
  // drawing found damaged.
  static void expect_sound(const std::string& path) {
    const Imported r = import_file(path);
    EXPECT_EQ(r.opened, 1) << path;
    EXPECT_FALSE(r.segments.empty()) << path;
    EXPECT_EQ(r.damaged, 0) << path << ": " << r.first.name << " walk " << r.first.walk_views << " unreached "
                            << r.first.unreached << " check " << r.first.check << " model " << r.first.model;
  }
};

namespace {

// Every kind of drawing mkdrawing writes (the raster drawing whose record
// is missing the load refuses), by a name for the test.
struct Kind {
  const char* name;
  const char* args;
};
constexpr Kind kKinds[] = {
    {"Sample", ""},
    {"LinesArcs", "--lines 50 --arcs 20"},
    {"Chars", "--lines 20 --chars 60"},
    {"Kanji", "--lines 20 --chars 60 --kanji"},
    {"Notes", "--notes"},
    {"Marks", "--marks"},
    {"Parts", "--parts"},
    {"Texts1", "--texts 1"},
    {"Texts2", "--texts 2"},
    {"Texts3", "--texts 3"},
    {"Texts4", "--texts 4"},
    {"Texts5ShortText", "--texts 5 --short-text"},
    {"Dims3015", "--dims 3015"},
    {"Dims3019", "--dims 3019"},
    {"Dims3021", "--dims 3021"},
    {"Dims3020", "--dims 3020"},
    {"Dims3016", "--dims 3016"},
    {"DimsShort", "--dims short"},
    {"DimsRadius", "--dims radius"},
    {"DimsAll", "--dims all"},
    {"DimsEdits", "--dims edits"},
    {"ParametricFormula", "--parametric formula"},
    {"ParametricPlain", "--parametric plain"},
    {"ParametricTableLine", "--parametric table-line"},
    {"ParametricNan", "--parametric nan"},
    {"ParametricLoop", "--parametric loop"},
    {"ParametricSetdata", "--parametric setdata"},
    {"ParametricParens", "--parametric parens"},
    {"RasterScanner", "--raster scanner"},
    {"RasterTiff", "--raster tiff"},
    {"RasterOther", "--raster other"},
    {"Overlay3", "--overlay 3"},
};

}  // namespace

// One kind in one byte order: the drawing, and the copy `vgmdltst --repair
// --out` saves of it, import with no drawing called damaged.
class RoadSoundDrawing : public RoadWalkDamage, public ::testing::WithParamInterface<std::tuple<Kind, bool>> {};

TEST_P(RoadSoundDrawing, IsNotCalledDamagedNorIsItsRepairedCopy) {
  const auto& [kind, little] = GetParam();
  mkdrawing(kind.args + std::string(little ? " --little" : ""), "K.VGD");
  expect_sound(file("K.VGD"));
  const std::string saved = dir_ + "/vgmdltst.txt";
  (void)std::system((std::string(VG_BIN_DIR) + "/vgmdltst --repair --out '" + file("R.VGD") + "' '" + file("K.VGD") +
                     "' >'" + saved + "' 2>&1")
                        .c_str());
  std::ifstream copy(file("R.VGD"));
  ASSERT_TRUE(copy.good()) << "no repaired copy: " << read(saved);
  expect_sound(file("R.VGD"));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RoadSoundDrawing, ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Little" : "Big");
                         });

// The fixtures whose damage the load mends or the walk never meets, a
// drawing sound in form whose ditto is drawn at a huge scale, a detail
// holding a text of a kind the break-up makes no copy of (left undrawn by
// its rule, in either byte order), and a detail holding a text of blanks
// (whose copies, as the text itself in a view, draw nothing).
class RoadSoundFixture : public RoadWalkDamage, public ::testing::WithParamInterface<const char*> {};

TEST_P(RoadSoundFixture, IsNotCalledDamaged) { expect_sound(fixture(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Sound, RoadSoundFixture,
                         ::testing::Values("corrupt/spline_angles_long.VGD", "corrupt/vtgroup_member_pointer.VGD",
                                           "damaged/vtgroup-member-pointer.VGD", "damaged/ditto-scale-1e11.VGD",
                                           "damaged/detail-text1010-skipped-le.VGD",
                                           "damaged/detail-text1010-skipped-be.VGD", "damaged/detail-blank-text-le.VGD"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c != '\0' && *c != '.'; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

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
    EXPECT_EQ(r.first_walk, 1);
    EXPECT_EQ(r.first_views, std::vector<int32_t>{int32_t(c.view) + 1});  // as the walk handed it over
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

// The views whose walk met damage are named as the walk handed them over:
// a view-list word that names an element but no view (a view's type
// changed to a line's) as 0, for which no view is handed over, so that the
// views after it keep the numbers the host gives them; a drawing whose
// every view is no view names the first 8 of them, its record counting
// all; an overlay's member by its walk, the second drawing walked.
TEST_F(RoadWalkDamage, TheViewsWhoseWalkMetDamageAreNamedAsHandedOver) {
  mkdrawing("", "SAMPLE.VGD");
  const Imported sound = import_file(file("SAMPLE.VGD"));
  ASSERT_EQ(sound.damaged, 0);
  ASSERT_EQ(sound.view_ids.size(), 11u);
  ASSERT_EQ(set_type("SAMPLE.VGD", sound.view_ids[2], ELM_LINE, "V3.VGD"), ELM_VIEW);
  Imported r = import_file(file("V3.VGD"));
  EXPECT_EQ(r.segments.size(), 10u);
  EXPECT_EQ(r.damaged, 1);
  EXPECT_EQ(r.first.walk_views, 1);
  EXPECT_EQ(r.first_walk, 1);
  EXPECT_EQ(r.first_views, std::vector<int32_t>{0});

  std::string from = "SAMPLE.VGD";
  for (size_t k = 0; k < sound.view_ids.size(); ++k, from = "NONE.VGD")
    ASSERT_EQ(set_type(from, sound.view_ids[k], ELM_LINE, "NONE.VGD"), ELM_VIEW);
  r = import_file(file("NONE.VGD"));
  EXPECT_TRUE(r.segments.empty());
  EXPECT_EQ(r.damaged, 1);
  EXPECT_EQ(r.first.walk_views, 11);
  EXPECT_EQ(r.first_views, std::vector<int32_t>(QDIMPORT_DAMAGED_VIEWS_KEPT, 0));

  mkdrawing("--overlay 2", "ASSY.VGD");
  std::ifstream damaged(fixture("damaged/bitflip-sample-view11.VGD"), std::ios::binary);
  std::ofstream(file("ASSY-2.VGD"), std::ios::binary) << damaged.rdbuf();
  r = import_file(file("ASSY.VGD"));
  EXPECT_EQ(r.damaged, 1);
  EXPECT_EQ(r.first_walk, 2);
  EXPECT_EQ(r.first_views, std::vector<int32_t>{11});
  int32_t walk = 7, view = 7;
  EXPECT_EQ(QDIMPORT_GetDamagedViews(1, &walk, &view, 1), -1);  // no second damaged drawing
  EXPECT_EQ(walk, 0);
  EXPECT_EQ(view, 7);
}

// One bit flipped on the other roads of the import, each once imported
// with exit 0 and not a word, or said to reach every element: the
// preamble's header-area offset (no model header where the model's first
// element stands: nothing is handed over, and what was lost is not known),
// the model header's units per inch and a word of the sample's model header
// that the load turns into an impossible precision flag (every element is
// met, but what each hands over rests on a value no drawing holds: how many
// handed over what they hold is not known), the type of a detail its
// dittos name (its members are reached by no walk), a part holder's data
// pointer (the part cannot read its holder: the part and its 4 members), a
// view-list word whose walk meets damage though every element is reached,
// a text's data pointer and the owner word of a dimension's block (the walk
// meets the text, or the dimension and its members, and cannot read them),
// and the model header's word naming the symbol list (a nested part's copy
// fails: the part, its holder's line and part, and that part's line), and
// the tail word of a view's chain of sets in the little-endian sample (the
// copy of an offset spline that a part's spline carries fails half made:
// 462 of 464, once said to reach every element). What was reached is
// handed over; the drawing is damaged, with what its import did not reach.
TEST_F(RoadWalkDamage, DamageOnEveryRoadIsNotedWithWhatWasNotReached) {
  struct Case {
    const char* fixture;
    int32_t records;  // handed over (the sound drawing's in the comment)
    int32_t model, walk_views, unreached;
  } cases[] = {
      {"bitflip-notes-headerarea-all-lost.VGD", 0, VGK_MH_MISSING, 0, QDIMPORT_UNREACHED_UNKNOWN},  // 700
      {"bitflip-marks-upi-93-lost.VGD", 36, VGK_MH_UPI, 0, QDIMPORT_UNREACHED_UNKNOWN},             // 129
      {"bitflip-sample-modelhdr-87-lost.VGD", 377, VGK_MH_PRECISION, 0, QDIMPORT_UNREACHED_UNKNOWN},  // 464
      {"bitflip-sample-detail-20-lost.VGD", 444, VGK_MH_SOUND, 0, 4},                               // 464
      {"bitflip-parts-holder-ptr-lost.VGD", 4, VGK_MH_SOUND, 0, 5},                                 // 8
      {"bitflip-notes-viewlist-no-loss.VGD", 700, VGK_MH_SOUND, 1, 0},                              // 700
      {"bitflip-notes-textptr-78lost.VGD", 622, VGK_MH_SOUND, 1, 1},                                // 700
      {"bitflip-marks-dimblock-46lost.VGD", 83, VGK_MH_SOUND, 1, 4},                                // 129
      {"bitflip-parts-symlist-2lost.VGD", 6, VGK_MH_SOUND, 0, 4},                                   // 8
      {"bitflip-sample-viewword21-2lost.VGD", 462, VGK_MH_SOUND, 1, 1},                              // 464
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Imported r = import_file(fixture(std::string("damaged/") + c.fixture));
    ASSERT_EQ(r.opened, 1);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.damaged, 1);
    EXPECT_EQ(r.first.model, c.model);
    EXPECT_EQ(r.first.walk_views, c.walk_views);
    EXPECT_EQ(r.first.unreached, c.unreached);
    EXPECT_EQ(r.first.check, 0);
    EXPECT_EQ(r.first.elements, 0);
    EXPECT_EQ(std::string(r.first.model_words).empty(), c.model == VGK_MH_SOUND) << r.first.model_words;
  }
}

// An instance whose owner cannot be read leaves what that owner holds not
// reached, however the owner is lost, each once imported with exit 0 and
// not a word: a part's holder word names no holder (the holder names the
// part as its own: the part and its rectangle's 4 lines), a nested part's
// data pointer (its holder names it: the part, its line, and its own
// nested part and line), and in the sample the model header's word naming
// the symbol list and the list's word naming symbol 1's definition, through
// which its two symbol instances name what they hold (which then cannot be
// told). The walks meet no damage.
TEST_F(RoadWalkDamage, WhatAnInstanceNotDrawnHoldsIsNotReached) {
  mkdrawing("--little --parts", "P.VGD");
  mkdrawing("", "S.VGD");
  ASSERT_EQ(import_file(file("P.VGD")).records, 8);
  ASSERT_EQ(import_file(file("S.VGD")).records, 464);  // the flips below are made for these drawings
  flip("P.VGD", 4488, 0, "P4488.VGD");
  flip("P.VGD", 1700, 5, "P1700.VGD");
  flip("S.VGD", 10899, 0, "S10899.VGD");
  flip("S.VGD", 10982, 0, "S10982.VGD");
  expect_unwalked_loss({
      {"P4488.VGD", 4, 5},
      {"P1700.VGD", 6, 4},
      {"S10899.VGD", 460, QDIMPORT_UNREACHED_UNKNOWN},
      {"S10982.VGD", 460, QDIMPORT_UNREACHED_UNKNOWN},
  });
}

// An element whose main block does not name it back (so the count cannot
// see it) and that the walk meets counts by what its conversion handed
// over: one bit of the notes drawing's byte 3757 leaves element 425's
// block not naming it back, yet it converts into its records (all 700
// handed over: every element was reached, once said as 1 not reached),
// while a text whose data pointer names another block converts into
// nothing (622: 1 not reached). A member drawn with its compound hands over
// nothing of its own to tell by: in the marks drawing, byte 4777 leaves a
// dimension's member's block not naming it back, and the dimension hands
// over 1 record less (128 of 129, once said to reach every element).
TEST_F(RoadWalkDamage, AnElementTheCountCannotSeeIsReachedByWhatItHandsOver) {
  mkdrawing("--little --notes", "N.VGD");
  mkdrawing("--little --marks", "M.VGD");
  ASSERT_EQ(import_file(file("N.VGD")).records, 700);  // the flips below are made for these drawings
  ASSERT_EQ(import_file(file("M.VGD")).records, 129);
  flip("N.VGD", 3757, 0, "N3757.VGD");
  flip("M.VGD", 4777, 0, "M4777.VGD");
  struct Case {
    std::string path;
    int32_t records, unreached;
  } cases[] = {
      {file("N3757.VGD"), 700, 0},
      {file("M4777.VGD"), 128, 1},
      {fixture("damaged/bitflip-notes-textptr-78lost.VGD"), 622, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Imported r = import_file(c.path);
    ASSERT_EQ(r.opened, 1);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.damaged, 1);
    EXPECT_EQ(r.first.walk_views, 1);
    EXPECT_EQ(r.first.unreached, c.unreached);
  }
}

// What an element hands over may rest on an element no walk meets: the
// sample's fills draw by a user pattern, and one bit of that pattern's
// data pointer (byte 5015) leaves its block not naming it back, or one bit
// of the little-endian sample's byte 18646 makes the pattern table's pair
// for it name no pattern; the fills draw 4 lines fewer (460 of 464, each
// once with exit 0 and not a word), and how many elements hand over less
// cannot be told from a pattern that cannot be read.
TEST_F(RoadWalkDamage, WhatAFillDrawsByIsAPatternThatCanBeRead) {
  mkdrawing("", "S.VGD");
  mkdrawing("--little", "L.VGD");
  ASSERT_EQ(import_file(file("S.VGD")).records, 464);  // the flips below are made for these drawings
  ASSERT_EQ(import_file(file("L.VGD")).records, 464);
  flip("S.VGD", 5015, 6, "S5015.VGD");
  flip("L.VGD", 18646, 3, "L18646.VGD");
  expect_unwalked_loss({
      {"S5015.VGD", 460, QDIMPORT_UNREACHED_UNKNOWN},
      {"L18646.VGD", 460, QDIMPORT_UNREACHED_UNKNOWN},
  });
}

// What the view list names is a view to the account, whatever its type
// word says: one bit of the sample's byte 7531 turns view 1777's type into
// a detail's, so the walk skips it (a view-list word naming no view) and
// hands over 350 of 464 records; its 37 shown elements are not reached
// (once said to reach every element, as a detail no instance names).
TEST_F(RoadWalkDamage, AViewTheListNamesIsCountedWhateverItsTypeSays) {
  mkdrawing("", "S.VGD");
  ASSERT_EQ(import_file(file("S.VGD")).records, 464);  // the flip below is made for this drawing
  flip("S.VGD", 7531, 1, "S7531.VGD");
  const Imported r = import_file(file("S7531.VGD"));
  ASSERT_EQ(r.opened, 1);
  EXPECT_EQ(r.records, 350);
  EXPECT_EQ(r.damaged, 1);
  EXPECT_EQ(r.first.walk_views, 1);
  EXPECT_EQ(r.first.unreached, 37);
}

// What the break-up copies counts as reached only when its copies are
// converted, each case once said to reach every element. In the
// little-endian sample, a damaged class-slot word of the view of dittos
// (bit 4 of byte 19631, bits of bytes 19618 and 21896) cuts the walk of
// the new elements after the first copy of a ditto's break-up: the copies
// it never converts leave their originals not reached (1 to 4 records
// fewer).
TEST_F(RoadWalkDamage, WhatTheBreakUpCopiesIsReachedOnlyWhenItsCopiesAreConverted) {
  mkdrawing("--little", "L.VGD");
  ASSERT_EQ(import_file(file("L.VGD")).records, 464);  // the flips below are made for this drawing
  struct Case {
    size_t byte;
    int bit;
    int32_t walk_views, records, unreached;
  } cases[] = {
      {19631, 4, 1, 460, 4}, {19618, 0, 1, 461, 3}, {19618, 7, 1, 461, 3},
      {21896, 0, 1, 459, 2}, {21896, 7, 1, 459, 2},
  };
  for (const Case& c : cases) {
    const std::string copy = "L" + std::to_string(c.byte) + "_" + std::to_string(c.bit) + ".VGD";
    SCOPED_TRACE(copy);
    flip("L.VGD", c.byte, c.bit, copy);
    const Imported r = import_file(file(copy));
    ASSERT_EQ(r.opened, 1);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.damaged, 1);
    EXPECT_EQ(r.first.walk_views, c.walk_views);
    EXPECT_EQ(r.first.unreached, c.unreached);
    EXPECT_EQ(r.first.check, 0);
  }
}

// Damage in what an element's conversion reads beside its own block, each
// once imported with exit 0 and not a word (or said to reach every
// element), in the little-endian parts and sample drawings. A part's copy
// copies the holders nested in it by their class chains: a damaged class
// slot of the nested holder 289 keeps its line out of the copy (bit 0 of
// byte 5032: 7 of 8 records, the line not reached), or its nested part and
// that part's line (bit 0 of byte 5080: 7 of 8; the walk of the view meets
// the copies' damage). The owner word of a multi-line's additional-data
// block (bit 4 of byte 18069) no longer names it: the block holds
// hidden-line pieces it cannot read, and it is drawn whole (462 of 464,
// the multi-line not reached, drawn whole without its pieces). So is a
// line or an arc whose main block's owner word no longer names it (bit 0
// of byte 15732, line 901: one solid segment for its pieces, 460 of 464;
// of byte 15056, arc 793: 462), once said to reach every element: the
// conversion takes it for no element whose pieces it may read. A line of
// the marks drawing whose additional-data word was 0 and names the model
// header's block (bit 0 of byte 1360) shows no pieces it lost: every
// record, nothing said.
TEST_F(RoadWalkDamage, WhatAConversionCannotReadBesideAnElementsBlockIsNotReached) {
  mkdrawing("--little --parts", "P.VGD");
  mkdrawing("--little", "L.VGD");
  mkdrawing("--little --marks", "M.VGD");
  ASSERT_EQ(import_file(file("P.VGD")).records, 8);  // the flips below are made for these drawings
  ASSERT_EQ(import_file(file("L.VGD")).records, 464);
  ASSERT_EQ(import_file(file("M.VGD")).records, 129);
  struct Case {
    const char* drawing;
    size_t byte;
    int bit;
    int32_t records, damaged, walk_views, unreached, drawn_whole;
  } cases[] = {
      {"P.VGD", 5032, 0, 7, 1, 0, 1, 0},       {"P.VGD", 5080, 0, 7, 1, 1, 2, 0},
      {"L.VGD", 18069, 4, 462, 1, 0, 1, 1},    {"L.VGD", 15732, 0, 460, 1, 1, 1, 1},
      {"L.VGD", 15056, 0, 462, 1, 1, 1, 1},    {"M.VGD", 1360, 0, 129, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string copy = std::to_string(c.byte) + c.drawing;
    SCOPED_TRACE(copy);
    flip(c.drawing, c.byte, c.bit, copy);
    const Imported r = import_file(file(copy));
    ASSERT_EQ(r.opened, 1);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.damaged, c.damaged);
    EXPECT_EQ(r.first.walk_views, c.walk_views);
    EXPECT_EQ(r.first.unreached, c.unreached);
    EXPECT_EQ(r.first.drawn_short, c.drawn_whole);
    EXPECT_EQ(r.first.drawn_twice, 0);
    EXPECT_EQ(r.first.check, 0);
  }
}

// A compound's conversion draws its members (a mark its lines, a dimension
// its arcs and texts), and the view walk draws on their own the elements
// that belong to no compound by their set lists. The first set named by
// the set list of a mark's line (217) or of a dimension's arc (169) in the
// marks drawing, set to 0, makes the walk draw the member on its own as
// well: drawn twice (once 130 records with exit 0 and not a word, or 128:
// the line's end marks, which only a member draws, go), in either byte
// order. The element is not reached (what was drawn is not what the
// drawing holds), and said to be drawn twice.
TEST_F(RoadWalkDamage, AMemberTheWalkAlsoDrawsOnItsOwnIsDrawnTwice) {
  struct Case {
    int32_t hp, records;
  } cases[] = {{217, 128}, {169, 130}};
  for (const char* order : {"--marks", "--little --marks"}) {
    mkdrawing(order, "M.VGD");
    ASSERT_EQ(import_file(file("M.VGD")).records, 129);  // the changes below are made for this drawing
    for (const Case& c : cases) {
      const std::string copy = std::string(order[2] == 'l' ? "L" : "B") + std::to_string(c.hp) + ".VGD";
      SCOPED_TRACE(copy);
      ASSERT_NE(set_block_word("M.VGD", c.hp, HW_SET, 3, 0, copy), 0);
      const Imported r = import_file(file(copy));
      ASSERT_EQ(r.opened, 1);
      EXPECT_EQ(r.records, c.records);
      EXPECT_EQ(r.damaged, 1);
      EXPECT_EQ(r.first.walk_views, 0);
      EXPECT_EQ(r.first.unreached, 1);
      EXPECT_EQ(r.first.drawn_twice, 1);
      EXPECT_EQ(r.first.drawn_short, 0);
      EXPECT_EQ(r.first.check, 0);
    }
  }
}

// A damaged list of free headers costs no record: the store takes a header
// from it only when it is free, and otherwise adds new headers at the end,
// so that the break-up's copies of dittos and parts never overwrite an
// element of the drawing. Every element is intact, so the import hands
// over all the records of the sound drawing and finds nothing damaged:
// the free-header word naming the view list (the sample, both byte orders:
// 175 of 464 records before), and, with free headers added behind the
// drawing's, a link naming the view list, a link out of range and a loop,
// in the sample and in the parts drawing (both byte orders).
class FreeListDamage : public RoadWalkDamage {
 protected:
  // A copy of `name` with free headers added behind its headers, the
  // free-header word naming the first; the k-th added header's link is
  // links[k]: 0 the next added header (the end after the last), -1 the
  // first added.
  void add_free_headers(const std::string& name, const std::vector<int32_t>& links, const std::string& copy) {
    std::ifstream in(file(name), std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(b.size(), 424u);
    const bool little = (uint8_t(b[0]) & 0x80) != 0;
    auto get = [&](size_t at, bool le) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) v |= uint32_t(uint8_t(b[at + size_t(k)])) << (le ? 8 * k : 8 * (3 - k));
      return v;
    };
    auto put = [](char* at, uint32_t v, bool le) {
      for (int k = 0; k < 4; ++k) at[k] = char(v >> (le ? 8 * k : 8 * (3 - k)));
    };
    const uint32_t w0 = get(0, false), w1 = get(4, little), w2 = get(8, little);
    const uint32_t n = uint32_t(links.size());
    std::vector<char> added(48 * n, 0);
    for (uint32_t k = 0; k < n; ++k)
      put(&added[48 * k], links[k] == 0 ? w2 + 12 * (k + 1) : links[k] == -1 ? w2 : uint32_t(links[k]), little);
    b.insert(b.begin() + std::ptrdiff_t(24 + w1 + (w2 - 1) * 4), added.begin(), added.end());
    put(&b[0], w0 + 48 * n, false);
    put(&b[8], w2 + 12 * n, little);
    put(&b[20 + w1], w2, little);
    std::ofstream(file(copy), std::ios::binary).write(b.data(), std::streamsize(b.size()));
  }
};

TEST_F(FreeListDamage, CostsNoRecord) {
  const std::vector<std::pair<std::string, int32_t>> drawings = {
      {"--little", 464}, {"", 464}, {"--little --parts", 8}, {"--parts", 8}};
  std::vector<std::pair<std::string, int32_t>> files = {{fixture("damaged/freeword-names-live-BE.VGD"), 464},
                                                        {fixture("damaged/freeword-names-live-LE.VGD"), 464}};
  for (size_t d = 0; d < drawings.size(); ++d) {
    const std::string sound = "D" + std::to_string(d) + ".VGD";
    mkdrawing(drawings[d].first, sound);
    const std::vector<std::pair<std::string, std::vector<int32_t>>> damages = {
        {"names_view_list", {0, 13}}, {"out_of_range", {0, 99997}}, {"loop", {0, 0, -1}}};
    for (const auto& [damage, links] : damages) {
      const std::string copy = "D" + std::to_string(d) + damage + ".VGD";
      add_free_headers(sound, links, copy);
      files.emplace_back(file(copy), drawings[d].second);
    }
    files.emplace_back(file(sound), drawings[d].second);
  }
  for (const auto& [path, records] : files) {
    SCOPED_TRACE(path);
    const Imported r = import_file(path);
    ASSERT_EQ(r.opened, 1);
    EXPECT_EQ(r.records, records);
    EXPECT_EQ(r.damaged, 0) << r.first.name << " walk " << r.first.walk_views << " unreached " << r.first.unreached;
  }
}

// The break-up makes no copy of a member of type 1010 (a text of a kind no
// group holds), which is no loss only when the member is that text. In the
// sample, in either byte order, the type word of a line, a circle and a
// spline of detail 1309 and of a line of part holder 1537 set to 1010 makes
// the break-up skip them: their records are lost (459 or 463 of 464, once
// with exit 0 and not a word), and they are not reached. So in the parts
// drawing at every level of its nested parts: the line of the outer holder
// 241, which the break-up walks itself, and the line of holder 289 and of
// holder 337 nested in it, and the part of 289 that names 337, which the
// break-up meets only as copies in the outer part's copy (7 of 8 records,
// once with exit 0 and not a word; the skipped part leaves its holder's
// line not reached too). A text of the detail drawing given that type
// stays a skipped text: nothing is lost.
TEST_F(RoadWalkDamage, AMemberSkippedByItsKindIsReachedOnlyWhenItIsThatKind) {
  struct Case {
    const char* drawing;  // the drawing written in the byte order of the pass: S the sample, P the parts drawing
    int32_t hp, type, records, unreached;
  } cases[] = {{"S", 1321, ELM_LINE, 459, 1}, {"S", 1345, ELM_ARC, 459, 1}, {"S", 1357, ELM_SPLINE, 459, 1},
               {"S", 1561, ELM_LINE, 463, 1}, {"P", 277, ELM_LINE, 7, 1},   {"P", 325, ELM_LINE, 7, 1},
               {"P", 373, ELM_LINE, 7, 1},    {"P", 361, ELM_PART, 7, 2}};
  for (const char* order : {"", "--little"}) {
    mkdrawing(order, "S.VGD");
    mkdrawing(order + std::string(" --parts"), "P.VGD");
    ASSERT_EQ(import_file(file("S.VGD")).records, 464);  // the changes below are made for these drawings
    ASSERT_EQ(import_file(file("P.VGD")).records, 8);
    for (const Case& c : cases) {
      const std::string copy = std::string(*order ? "L" : "B") + c.drawing + std::to_string(c.hp) + ".VGD";
      SCOPED_TRACE(copy);
      ASSERT_EQ(set_type(c.drawing + std::string(".VGD"), c.hp, ELM_TEXT_1010, copy), c.type);
      const Imported r = import_file(file(copy));
      ASSERT_EQ(r.opened, 1);
      EXPECT_EQ(r.records, c.records);
      EXPECT_EQ(r.damaged, 1);
      EXPECT_EQ(r.first.walk_views, 0);
      EXPECT_EQ(r.first.unreached, c.unreached);
      EXPECT_EQ(r.first.check, 0);
    }
  }
  for (const char* name : {"damaged/detail-text1010-skipped-le.VGD", "damaged/detail-text1010-skipped-be.VGD"}) {
    SCOPED_TRACE(name);
    const Imported r = import_file(fixture(name));
    ASSERT_EQ(r.opened, 1);
    EXPECT_EQ(r.records, 723);
    EXPECT_EQ(r.damaged, 0);
  }
}
