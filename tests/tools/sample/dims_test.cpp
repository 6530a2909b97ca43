// Dimension groups through the whole load: the dimension drawings of
// mkdrawing (made by the dimension builders), saved with the group's fine
// type as its generic type, opened with the drafting-file access; the load
// turns each group into its memory form (3015 or 3016, the fine type in the
// header) and the older radius set data into five doubles.
#include "mkdrawing.h"

#include "dimension.h"
#include "expand.h"
#include "elmstore.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "qdconvert.h"
#include "qdimport.h"
#include "import_records.h"
#include "vgtest_env.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  mkdrawing::Dims dims;
  int32_t memory_type, fine_type, kind;
  int32_t lines;
  std::vector<double> setdata;
  std::vector<std::array<double, 4>> lines_drawn;  // member lines the host receives
  bool stubs = false;  // the dimension line's pieces are stubs drawn as nothing
};

// The dimension line, its two extension lines and the wings of its end marks.
const std::vector<std::array<double, 4>> kLinear = {{0, 10, 40, 10},  {0, 0, 0, 12},    {40, 0, 40, 12},
                                                    {0, 10, 3, 11},   {0, 10, 3, 9},    {40, 10, 37, 11},
                                                    {40, 10, 37, 9}};

// The ISO/ANSI form: two pieces ending at the text box, marks at the outer ends.
const std::vector<std::array<double, 4>> kPieces = {{0, 10, 12.5, 10}, {27.5, 10, 40, 10}, {0, 0, 0, 12},
                                                    {40, 0, 40, 12},   {0, 10, 3, 11},     {0, 10, 3, 9},
                                                    {40, 10, 37, 11},  {40, 10, 37, 9}};

// Writes the dimension drawing `dims` into a fresh home's files folder and
// opens it with the drafting-file access; the loaded model is made current.
void open_dims_drawing(const std::string& home_name, const std::string& file_name, mkdrawing::Dims dims) {
  vgsupport::clear_drive_settings();
  const std::string home = vgsupport::fresh_home(home_name);
  ASSERT_FALSE(home.empty());
  ASSERT_EQ(std::system(("mkdir -p '" + home + "/files'").c_str()), 0);
  ASSERT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so"), "");
  const std::string file = home + "/files/" + file_name + ".VGD";
  mkdrawing::Options opt;
  opt.dims = dims;
  std::string error;
  ASSERT_EQ(mkdrawing::write_drawing(file, opt, &error), 0) << error;
  int32_t mno = -1, count = -1;
  drawinginfo first{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file.c_str(), &mno, &count, &first), 1);
  ASSERT_EQ(C_mltmi_micrnt(MD.amno), 0);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DimRoad : public ::testing::TestWithParam<Case> {};

TEST_P(DimRoad, GroupsLoadInTheirMemoryForm) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(open_dims_drawing("dims", "DIMS", c.dims));
  std::vector<ELMPTR> groups;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{MD.amno, hp};
    const int32_t gt = C_mgqry_getgt(p);
    EXPECT_TRUE(gt < 3019 || gt > 3021) << "a file type left in memory";
    if (gt == ELM_DIMENSION || gt == ELM_DIMENSION_3016) groups.push_back(p);
  }
  ASSERT_EQ(groups.size(), 1u);
  const ELMPTR g = groups[0];
  EXPECT_EQ(C_mgqry_getgt(g), c.memory_type);
  EXPECT_EQ(C_utdim_gt5dimgt(g), c.fine_type);
  EXPECT_EQ(C_mgqry_getsgt(g), c.kind);

  C_fkdm2_dmprim(g);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  ASSERT_NE(r.txtptr.hp, 0);
  EXPECT_EQ(C_mgqry_getshob(r.txtptr), 1);  // the group's own text, not a blank one
  int32_t lines = 0;
  for (const ELMPTR& p : DMSPC.u3.dmptrs) lines += (p.hp != 0 && C_mgqry_getgt(p) == ELM_LINE) ? 1 : 0;
  EXPECT_EQ(lines, c.lines);
  std::vector<double> sd(c.setdata.size() + 1, -99.0);
  C_meqry_getsdt(g, int32_t(sd.size()), 0, sd.data());
  for (size_t k = 0; k < c.setdata.size(); ++k) EXPECT_NEAR(sd[k], c.setdata[k], 1e-9) << k;
  EXPECT_EQ(sd.back(), 0.0);  // no more doubles than these

  // The host receives the member lines, the wings of the end marks and the
  // strokes of the value.
  std::vector<segmentinfo> segs;
  _qdimport_view v{};
  for (int32_t more = QDIMPORT_GetFirstView(&v); more == 1; more = QDIMPORT_GetNextView(&v)) {
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&v, &s); k == 1; k = QDIMPORT_GetNextSegment(&v, &s)) segs.push_back(s);
  }
  for (const auto& l : c.lines_drawn) {
    int32_t found = 0;
    for (const segmentinfo& s : segs)
      found += std::fabs(s.x1 - l[0]) < 1e-9 && std::fabs(s.y1 - l[1]) < 1e-9 && std::fabs(s.x2 - l[2]) < 1e-9 &&
               std::fabs(s.y2 - l[3]) < 1e-9;
    EXPECT_EQ(found, 1) << l[0] << " " << l[1] << " " << l[2] << " " << l[3];
  }
  EXPECT_GT(segs.size(), c.lines_drawn.size() + 4);  // and the strokes of the text
  if (c.stubs) {
    for (const segmentinfo& s : segs)
      EXPECT_FALSE(s.y1 == 10 && s.y2 == 10 && std::fabs(s.x1 - s.x2) < 1) << s.x1 << " " << s.x2;
  }
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, DimRoad,
    ::testing::Values(Case{"Linear3015", mkdrawing::Dims::Linear3015, ELM_DIMENSION, 3015, 1, 3, {40, 0}, kLinear},
                      Case{"Linear3019", mkdrawing::Dims::Linear3019, ELM_DIMENSION, 3019, 1, 3, {40, 0}, kLinear},
                      Case{"Linear3021", mkdrawing::Dims::Linear3021, ELM_DIMENSION, 3021, 1, 3, {40, 0}, kLinear},
                      Case{"Linear3020", mkdrawing::Dims::Linear3020, ELM_DIMENSION_3016, 3020, 1, 4, {40, 0, 0, 40},
                           kPieces},
                      Case{"Linear3016", mkdrawing::Dims::Linear3016, ELM_DIMENSION_3016, 3016, 1, 4, {40, 0, 0, 40},
                           kPieces},
                      // 5 mm: the marks turned outward, the pieces not drawn.
                      Case{"Short3016", mkdrawing::Dims::Short3016, ELM_DIMENSION_3016, 3016, 1, 4, {5, 0, 0, 5},
                           {{0, 0, 0, 12}, {5, 0, 5, 12}, {0, 10, -3, 9}, {0, 10, -3, 11}, {5, 10, 8, 11}, {5, 10, 8, 9}},
                           true},
                      // value, tilt, centre (0, 10) a radius before the line's start, radius
                      Case{"Radius3016", mkdrawing::Dims::Radius3016, ELM_DIMENSION_3016, 3016, 25, 2,
                           {10, 0, 0, 10, 10}, {{10, 10, 20, 10}, {20, 10, 26, 10}}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Every kind the builders make, under standards 1 to 6: each group loads
// with its kind and the fine type of its standard, and the drawing reaches
// the host.
TEST(DimRoadEveryKind, EachStandardsGroupsLoadWithTheirFineType) {
  ASSERT_NO_FATAL_FAILURE(open_dims_drawing("dimsall", "DIMSALL", mkdrawing::Dims::EveryKind));
  std::map<int32_t, int32_t> kinds, fine;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{MD.amno, hp};
    const int32_t gt = C_mgqry_getgt(p);
    if (gt != ELM_DIMENSION && gt != ELM_DIMENSION_3016) continue;
    ++kinds[C_mgqry_getsgt(p)];
    ++fine[C_utdim_gt5dimgt(p)];
    EXPECT_EQ(gt, C_utdim_gt5dimgt(p) == 3016 || C_utdim_gt5dimgt(p) == 3020 ? ELM_DIMENSION_3016 : ELM_DIMENSION);
  }
  const std::map<int32_t, int32_t> every = {{1, 6},  {3, 6},  {4, 6},  {5, 6},  {6, 6},  {7, 6},
                                            {8, 6},  {9, 6},  {11, 6}, {13, 6}, {14, 6}, {16, 6},
                                            {25, 6}, {26, 6}, {28, 6}, {37, 6}, {41, 6}};
  EXPECT_EQ(kinds, every);
  EXPECT_EQ(fine, (std::map<int32_t, int32_t>{{3015, 34}, {3016, 17}, {3019, 17}, {3020, 17}, {3021, 17}}));
  int32_t segs = 0;
  _qdimport_view v{};
  for (int32_t more = QDIMPORT_GetFirstView(&v); more == 1; more = QDIMPORT_GetNextView(&v)) {
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&v, &s); k == 1; k = QDIMPORT_GetNextSegment(&v, &s)) ++segs;
  }
  EXPECT_GT(segs, 102 * 10);  // members, marks and the strokes of every text
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

// The expansion driver on the loaded groups of every kind and standard:
// flag 0x8 explodes exactly the groups of fine type 3016 into plain copies
// of their members (lines and arcs of sub type 0 in no set, the value texts
// kept), and the exploded groups' own members go with them; every other
// group stays as it was.
TEST(DimRoadEveryKind, StandardDimensionsExplodeIntoTheirMembers) {
  ASSERT_NO_FATAL_FAILURE(open_dims_drawing("dimsexp", "DIMSEXP", mkdrawing::Dims::EveryKind));
  const int32_t m = MD.amno;
  struct Tally {
    std::map<int32_t, int32_t> fine;        // groups by fine type
    int32_t loose = 0, loose_sub0 = 0;      // lines and arcs in no set, of sub type 0
    int32_t texts = 0;
  };
  auto tally = [m] {
    Tally t;
    EXPECT_EQ(C_mltmi_micrnt(m), 0);
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
      const ELMPTR p{m, hp};
      int32_t err = 1;
      C_mgqry_ptrchk(p, &err);
      if (err != 0) continue;
      const int32_t gt = C_mgqry_getgt(p);
      if (gt == ELM_DIMENSION || gt == ELM_DIMENSION_3016) ++t.fine[C_utdim_gt5dimgt(p)];
      t.texts += gt == ELM_TEXT;
      int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
      C_meqry_qryset(p, &isaset, &kids, &parnts, &dtalen);
      if ((gt == ELM_LINE || gt == ELM_ARC) && parnts == 0) {
        ++t.loose;
        t.loose_sub0 += C_mgqry_getsgt(p) == 0;
      }
    }
    return t;
  };
  const Tally before = tally();
  ASSERT_EQ(before.fine.at(3016), 17);
  ASSERT_EQ(C_Expand(m, EXPAND_STD_DIMENSION), 0);
  const Tally after = tally();
  std::map<int32_t, int32_t> kept = before.fine;
  kept.erase(3016);
  EXPECT_EQ(after.fine, kept);
  EXPECT_GT(after.loose, before.loose + 17);  // at least a line or arc of each group
  EXPECT_EQ(after.loose - before.loose, after.loose_sub0 - before.loose_sub0);
  EXPECT_GE(after.texts, before.texts);       // every value text copied out, none lost
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

}  // namespace

namespace {

// The edited copies of the 40 mm dimension reach the host as their edits
// made them: the tolerance in the text, leader and tail, extension lines
// turned by 30 degrees ending on the rebuilt dimension line, the dimension
// line carried on to the text moved outside (stopping at its box).
TEST(DimRoadEdited, EditedGroupsReachTheHost) {
  ASSERT_NO_FATAL_FAILURE(open_dims_drawing("dimsedit", "DIMSEDIT", mkdrawing::Dims::Edited));
  std::vector<int32_t> kinds;
  bool tolerance = false;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{MD.amno, hp};
    const int32_t gt = C_mgqry_getgt(p);
    if (gt != ELM_DIMENSION && gt != ELM_DIMENSION_3016) continue;
    kinds.push_back(C_mgqry_getsgt(p));
    C_fkdm2_dmprim(p);
    C_fkdm1_dmbrkt(1, DMSPC.u3.s3.txtptr);
    tolerance = tolerance || std::string(DMTXT.textt, size_t(DMTXT.nchar)) == "\xFF" "40\xFF[+0.1$-0.2\x16";
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_TRUE(tolerance);
  std::vector<segmentinfo> segs;
  _qdimport_view v{};
  for (int32_t more = QDIMPORT_GetFirstView(&v); more == 1; more = QDIMPORT_GetNextView(&v)) {
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&v, &s); k == 1; k = QDIMPORT_GetNextSegment(&v, &s)) segs.push_back(s);
  }
  const double t30 = 10 * std::tan(30 * 3.14159265358979323846 / 180), knee = 20 + 15 * std::tan(30 * 3.14159265358979323846 / 180);
  const std::vector<std::array<double, 4>> expected = {
      {20, 50, knee, 65},               // the leader, at 60 degrees from the line's middle
      {knee, 65, 38.5, 65},             // its tail, under the text and half its length on
      {0, 80, t30, 90},                 // the tilted extension lines ...
      {40, 80, 40 + t30, 90},           // ... ending on the dimension line
      {t30, 90, 40 + t30, 90},          // rebuilt between them
      {40, 130, 52.5, 130},             // the second piece, carried on from the extension line to
                                        // the box of the text moved outside (half the note width
                                        // and a character's width and spacing before its centre)
  };
  for (const auto& l : expected) {
    int32_t found = 0;
    for (const segmentinfo& s : segs)
      found += std::fabs(s.x1 - l[0]) < 1e-6 && std::fabs(s.y1 - l[1]) < 1e-6 && std::fabs(s.x2 - l[2]) < 1e-6 &&
               std::fabs(s.y2 - l[3]) < 1e-6;
    EXPECT_EQ(found, 1) << l[0] << " " << l[1] << " " << l[2] << " " << l[3];
  }
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

}  // namespace

namespace {

struct Stroke {
  double x1, y1, x2, y2;
};

// What the host receives from the converters run by `draw`: its segments
// and the pieces of its polylines.
template <class Draw>
std::vector<Stroke> host_strokes(Draw draw) {
  QDIMPORT_freeall();
  draw();
  std::vector<Stroke> out;
  for (const segmentinfo& s : vgsupport::all_segments()) out.push_back({s.x1, s.y1, s.x2, s.y2});
  for (const polylineinfo& p : vgsupport::all_polylines())
    for (int32_t i = 1; i < p.numberpoints; ++i)
      out.push_back({p.points[2 * i - 2], p.points[2 * i - 1], p.points[2 * i], p.points[2 * i + 1]});
  QDIMPORT_freeall();
  return out;
}

// True when the segment p-q passes through the inside of the box
// [x0, x1] x [y0, y1] (clipped by its four sides).
bool enters(double px, double py, double qx, double qy, double x0, double y0, double x1, double y1) {
  double lo = 0.0, hi = 1.0;
  const double d[2] = {qx - px, qy - py};
  const double p[4] = {-d[0], d[0], -d[1], d[1]}, q[4] = {px - x0, x1 - px, py - y0, y1 - py};
  for (int32_t i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] <= 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) lo = std::max(lo, t);
    else hi = std::min(hi, t);
  }
  return lo < hi;
}

// Calls `take(member, strokes)` for each line and arc member of group `g`
// with the strokes the host receives for it and its end marks.
template <typename Take>
void for_each_member(ELMPTR g, Take take) {
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(g, &isaset, &kids, &parents, &dtalen);
  for (int32_t i = 0; i < kids; ++i) {
    ELMPTR m{};
    C_meqry_getmem(g, 1, i, &m);
    const int32_t gt = C_mgqry_getgt(m);
    if (gt != ELM_LINE && gt != ELM_ARC) continue;
    const int32_t mp[2] = {m.mno, m.hp};
    const bool shown = C_mgqry_gethidb(m) == 0 && C_mgqry_gethls(m) != 9;
    take(m, host_strokes([&] {
           if (shown) (void)(gt == ELM_LINE ? QDIMPORT_creatln(mp) : QDIMPORT_creatcrc(mp));
           (void)QDIMPORT_arwutl_arw(mp);
         }));
  }
}

// The members of group `g` whose drawn lines or end marks pass through the
// box of its value text's strokes (taken in the text's own direction and
// made 0.02 smaller on every side); each as "sub type N" of the member.
std::vector<std::string> crossings(ELMPTR g) {
  C_fkdm2_dmprim(g);
  const ELMPTR txt = DMSPC.u3.s3.txtptr;
  std::vector<std::string> found;
  if (txt.hp == 0) return {"no text"};
  const int32_t tp[2] = {txt.mno, txt.hp};
  const std::vector<Stroke> text = host_strokes([&] { (void)QDIMPORT_creattxt(tp); });
  if (text.empty()) return {"no text strokes"};
  int32_t pw = 0, ang = 0, font, scl, trn, just, hpos, vpos;
  C_mgqry_retrve_l(txt, 1, 2, &pw);
  C_meqry_txtp2(1, &pw, &ang, &font, &scl, &trn, &just, &hpos, &vpos);
  const double a = ang * 3.14159265358979323846 / 1800.0, c = std::cos(a), s = std::sin(a);
  auto along = [&](double x, double y) { return std::array<double, 2>{x * c + y * s, -x * s + y * c}; };
  double box[4] = {1e300, 1e300, -1e300, -1e300};
  for (const Stroke& t : text)
    for (const auto& p : {along(t.x1, t.y1), along(t.x2, t.y2)}) {
      box[0] = std::min(box[0], p[0]), box[1] = std::min(box[1], p[1]);
      box[2] = std::max(box[2], p[0]), box[3] = std::max(box[3], p[1]);
    }
  const double in = 0.02;
  for_each_member(g, [&](ELMPTR m, const std::vector<Stroke>& lines) {
    for (const Stroke& l : lines) {
      const auto p = along(l.x1, l.y1), q = along(l.x2, l.y2);
      if (enters(p[0], p[1], q[0], q[1], box[0] + in, box[1] + in, box[2] - in, box[3] - in)) {
        found.push_back("sub type " + std::to_string(C_mgqry_getsgt(m)));
        break;
      }
    }
  });
  return found;
}

// The ISO/ANSI groups (fine types 3016 and 3020) of the arc length, the
// leader form, the angle with sub-extension lines, the radii, the diameters
// and the tail form: their value texts stay clear of their own lines and
// end marks (the arc length and the radius have their dimension line in two
// pieces; a text over the start of a one-piece line, as kind 14's on its
// bent line, keeps the line from its far edge on, not a stub under the
// text; kind 13's text stands at its extension arc's end).
TEST(DimRoadTextsClear, IsoValueTextsAreNotCrossedByTheirOwnLines) {
  ASSERT_NO_FATAL_FAILURE(open_dims_drawing("dimsclear", "DIMSCLEAR", mkdrawing::Dims::EveryKind));
  std::map<std::pair<int32_t, int32_t>, std::vector<std::string>> seen;  // (kind, fine type): crossings
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{MD.amno, hp};
    const int32_t gt = C_mgqry_getgt(p);
    if (gt != ELM_DIMENSION && gt != ELM_DIMENSION_3016) continue;
    seen[{C_mgqry_getsgt(p), C_utdim_gt5dimgt(p)}] = crossings(p);
  }
  for (int32_t fine : {3016, 3020})
    for (int32_t kind : {1, 3, 4, 5, 6, 7, 8, 9, 13, 14, 16, 28, 41}) {
      const auto at = seen.find({kind, fine});
      ASSERT_NE(at, seen.end()) << kind << " " << fine;
      EXPECT_TRUE(at->second.empty()) << "kind " << kind << ", fine type " << fine << ": " << at->second.front();
    }
  // The tail form under every standard: its tail starts on the dimension
  // line (between the line's ends), so that the text beside it is joined to
  // the line.
  int32_t tails = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{MD.amno, hp};
    const int32_t gt = C_mgqry_getgt(p);
    if ((gt != ELM_DIMENSION && gt != ELM_DIMENSION_3016) || C_mgqry_getsgt(p) != 28) continue;
    C_fkdm2_dmprim(p);
    double w[5] = {}, t[5] = {};
    ASSERT_EQ(C_mgqry_retrve(DMSPC.u3.s3.wit1, 5, 0, w), 0);
    ASSERT_EQ(C_mgqry_retrve(DMSPC.u3.s3.talptr, 5, 0, t), 0);
    const double x = t[2] * t[0] + t[3] * t[1], y = t[2] * t[1] - t[3] * t[0];  // the tail's start
    const double along = x * w[1] - y * w[0];
    EXPECT_NEAR(w[0] * x + w[1] * y, w[2], 1e-6) << "fine type " << C_utdim_gt5dimgt(p);
    EXPECT_GE(along, std::min(w[3], w[4]) - 1e-6) << "fine type " << C_utdim_gt5dimgt(p);
    EXPECT_LE(along, std::max(w[3], w[4]) + 1e-6) << "fine type " << C_utdim_gt5dimgt(p);
    ++tails;
  }
  EXPECT_EQ(tails, 6);
  // The arc length's dimension line: two pieces, each with its end mark.
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{MD.amno, hp};
    if (C_mgqry_getgt(p) != ELM_DIMENSION_3016 || C_mgqry_getsgt(p) != 8) continue;
    C_fkdm2_dmprim(p);
    ASSERT_NE(DMSPC.u3.s3.wit2.hp, 0);
    EXPECT_NE(C_mgqry_gethend1(DMSPC.u3.s3.wit1), 0);
    EXPECT_NE(C_mgqry_gethend2(DMSPC.u3.s3.wit2), 0);
  }
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

// The edited copies: no line or end mark of a group runs through its text,
// the two-line tolerance's lower line included (it stands on the text's
// line spacing, clear of the dimension line).
TEST(DimRoadTextsClear, EditedValueTextsAreNotCrossedByTheirOwnLines) {
  ASSERT_NO_FATAL_FAILURE(open_dims_drawing("dimseditclear", "DIMSEDCL", mkdrawing::Dims::Edited));
  int32_t groups = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{MD.amno, hp};
    const int32_t gt = C_mgqry_getgt(p);
    if (gt != ELM_DIMENSION && gt != ELM_DIMENSION_3016) continue;
    const std::vector<std::string> found = crossings(p);
    EXPECT_TRUE(found.empty()) << "group " << groups << ": " << found.front();
    ++groups;
  }
  EXPECT_EQ(groups, 4);
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

}  // namespace

namespace {

// The strokes the host receives for a group's lines and arcs and their end
// marks (its text left out).
std::vector<Stroke> member_strokes(ELMPTR g) {
  std::vector<Stroke> out;
  for_each_member(g, [&](ELMPTR, const std::vector<Stroke>& s) { out.insert(out.end(), s.begin(), s.end()); });
  return out;
}

// True when a chain of strokes meeting end to end runs from point a to
// point b (ends closer than 1e-3 meet: the host's coordinates pass
// through single precision).
bool joined(const std::vector<Stroke>& strokes, std::array<double, 2> a, std::array<double, 2> b) {
  auto at = [](double x, double y, const std::array<double, 2>& p) { return std::hypot(x - p[0], y - p[1]) < 1e-3; };
  auto touches = [&](const Stroke& s, const std::array<double, 2>& p) { return at(s.x1, s.y1, p) || at(s.x2, s.y2, p); };
  std::vector<bool> reached(strokes.size(), false);
  std::vector<size_t> todo;
  for (size_t i = 0; i < strokes.size(); ++i)
    if (touches(strokes[i], a)) reached[i] = true, todo.push_back(i);
  while (!todo.empty()) {
    const Stroke s = strokes[todo.back()];
    todo.pop_back();
    if (touches(s, b)) return true;
    for (size_t i = 0; i < strokes.size(); ++i)
      if (!reached[i] && (touches(strokes[i], {s.x1, s.y1}) || touches(strokes[i], {s.x2, s.y2})))
        reached[i] = true, todo.push_back(i);
  }
  return false;
}

std::array<double, 2> end_of(ELMPTR e, bool second) {
  double a[2], b[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(e, a, b, v1, v2, &iret);
  return second ? std::array<double, 2>{b[0], b[1]} : std::array<double, 2>{a[0], a[1]};
}

// The groups of kinds 13 and 14 in the drawing of every kind, by fine type.
std::vector<std::pair<int32_t, ELMPTR>> radius_forms(int32_t kind) {
  std::vector<std::pair<int32_t, ELMPTR>> out;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{MD.amno, hp};
    const int32_t gt = C_mgqry_getgt(p);
    if ((gt == ELM_DIMENSION || gt == ELM_DIMENSION_3016) && C_mgqry_getsgt(p) == kind)
      out.emplace_back(C_utdim_gt5dimgt(p), p);
  }
  return out;
}

// Under the ISO/ANSI standards (fine types 3016 and 3020) the radius line
// of kind 13 (from a point near the centre to the circle, with an extension
// arc to its text) and of kind 14 (bent near the centre, its text on the
// line) reaches its arrowhead: a drawn chain runs from the line's start
// (kind 13's point 2, 2 from the centre; kind 14's text's far edge, the
// bend left as made) to the arrowhead's point on the circle.
TEST(DimRoadRadiusForms, IsoRadiusLinesReachTheirArrowheads) {
  ASSERT_NO_FATAL_FAILURE(open_dims_drawing("dimsradius", "DIMSRAD", mkdrawing::Dims::EveryKind));
  int32_t checked = 0;
  for (const int32_t kind : {13, 14}) {
    for (const auto& [fine, g] : radius_forms(kind)) {
      if (fine != 3016 && fine != 3020) continue;
      const std::string what = "kind " + std::to_string(kind) + ", fine type " + std::to_string(fine);
      C_fkdm2_dmprim(g);
      const DMSPC_ROLES& r = DMSPC.u3.s3;
      ASSERT_NE(r.wit1.hp, 0) << what;
      ASSERT_NE(r.exptr1.hp, 0) << what;
      EXPECT_NE(C_mgqry_gethend2(r.wit1), 0) << what;  // the arrowhead at the circle
      const std::array<double, 2> tip = end_of(r.wit1, true);
      std::array<double, 2> start{};
      if (kind == 13) {
        double arc[5] = {};
        ASSERT_EQ(C_mgqry_retrve(r.exptr1, 5, 0, arc), 0) << what;
        EXPECT_NEAR(std::hypot(tip[0] - arc[0], tip[1] - arc[1]), 30, 1e-9) << what;
        start = {arc[0] + 2, arc[1] + 2};
      } else {
        start = end_of(r.wit1, false);
        int32_t words[7] = {};
        C_mgqry_retrve_l(r.txtptr, 7, 0, words);
        double text[2];
        std::memcpy(text, words + 3, sizeof text);
        EXPECT_LT(std::hypot(tip[0] - start[0], tip[1] - start[1]), std::hypot(tip[0] - text[0], tip[1] - text[1]))
            << what << ": the line starts before its text";
        const std::array<double, 2> bend = end_of(r.exptr1, false);  // the bend as made, from the given point
        EXPECT_NEAR(bend[0], 814, 1e-9) << what;
        EXPECT_NEAR(bend[1], fine == 3016 ? 8 : 408, 1e-9) << what;
      }
      const std::vector<Stroke> strokes = member_strokes(g);
      EXPECT_TRUE(joined(strokes, start, tip)) << what << ": the arrowhead at " << tip[0] << " " << tip[1]
                                               << " is not joined to " << start[0] << " " << start[1];
      ++checked;
    }
  }
  EXPECT_EQ(checked, 4);
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

// A member as the other standards make it: type, sub type, hidden bit,
// line style, end conditions, and its two ends (a text: its position and
// angle, horizontal and vertical codes), relative to the group's place in
// the drawing.
struct Member {
  int32_t type, sub, hidden, style, end1, end2;
  std::array<double, 4> at;
};

// Under standards 2 to 5 (fine types 3015, 3019, 3021) kinds 13 and 14
// keep the members they have always had: kind 13 its whole line from the
// point near the centre, its arc from the arc point past the line and its
// text reading away from the arc's end; kind 14 its bend and the line on
// to the circle, its text on the line's middle.
TEST(DimRoadRadiusForms, OtherStandardsKeepTheirMembers) {
  ASSERT_NO_FATAL_FAILURE(open_dims_drawing("dimsradkeep", "DIMSRADK", mkdrawing::Dims::EveryKind));
  const double line_end = 10 + 30 * std::sqrt(0.5), pi = 3.14159265358979323846;
  const double arc_x = 10 + 30 * std::cos(pi / 12), arc_y = 10 + 30 * std::sin(pi / 12);
  const double past = pi / 4 + std::atan(2.0 / 30.0);  // the line's end pushed 2 on
  const std::vector<Member> kind13 = {
      {ELM_LINE, 1, 0, 1, 0, 1, {12, 12, line_end, line_end}},
      {ELM_ARC, 2, 0, 1, 0, 0, {arc_x, arc_y, 10 + 30 * std::cos(past), 10 + 30 * std::sin(past)}},
      {ELM_TEXT, 3, 0, 0, 1, 0, {arc_x, arc_y, 3150, 0}},
  };
  const std::array<double, 2> bend = {19.5565855685045, 16.5565855685041}, knee = {17.737734478532, 17.737734478532};
  const std::vector<Member> kind14 = {
      {ELM_LINE, 1, 0, 1, 0, 1, {knee[0], knee[1], line_end, line_end}},
      {ELM_LINE, 12, 0, 1, 0, 0, {14, 8, bend[0], bend[1]}},
      {ELM_LINE, 13, 0, 1, 0, 0, {bend[0], bend[1], knee[0], knee[1]}},
      {ELM_TEXT, 3, 0, 0, 1, 0, {(knee[0] + line_end) / 2, (knee[1] + line_end) / 2, 450, 2}},
  };
  int32_t groups = 0;
  for (const int32_t kind : {13, 14}) {
    std::map<int32_t, int32_t> rows;
    for (const auto& [fine, g] : radius_forms(kind)) {
      if (fine == 3016 || fine == 3020) continue;
      ++rows[fine];
      const std::vector<Member>& want = kind == 13 ? kind13 : kind14;
      // The group's place: its column, and its standard's row (80 apart).
      C_fkdm2_dmprim(g);
      int32_t words[7] = {};
      C_mgqry_retrve_l(DMSPC.u3.s3.txtptr, 7, 0, words);
      double text[2];
      std::memcpy(text, words + 3, sizeof text);
      const double ox = kind == 13 ? 720 : 800, oy = std::floor(text[1] / 80) * 80;
      const std::string what = "kind " + std::to_string(kind) + " at " + std::to_string(oy);
      std::vector<Member> got;
      int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
      C_meqry_qryset(g, &isaset, &kids, &parents, &dtalen);
      for (int32_t i = 0; i < kids; ++i) {
        ELMPTR m{};
        C_meqry_getmem(g, 1, i, &m);
        const int32_t gt = C_mgqry_getgt(m);
        if (gt == ELM_SET_DATA) continue;
        Member e{gt, C_mgqry_getsgt(m), C_mgqry_gethidb(m), C_mgqry_gethls(m), C_mgqry_gethend1(m), C_mgqry_gethend2(m), {}};
        if (gt == ELM_TEXT) {
          int32_t pw = 0, ang = 0, font, scl, trn, just, hpos = 0, vpos = 0;
          C_mgqry_retrve_l(m, 1, 2, &pw);
          C_meqry_txtp2(1, &pw, &ang, &font, &scl, &trn, &just, &hpos, &vpos);
          e.at = {text[0] - ox, text[1] - oy, double(ang), double(hpos)};
          EXPECT_EQ(vpos, fine == 3015 ? (kind == 13 ? 2 : 0) : (kind == 13 ? 2 : 5)) << what;
        } else {
          const std::array<double, 2> a = end_of(m, false), b = end_of(m, true);
          e.at = {a[0] - ox, a[1] - oy, b[0] - ox, b[1] - oy};
        }
        got.push_back(e);
      }
      ASSERT_EQ(got.size(), want.size()) << what;
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << what << " member " << i;
        EXPECT_EQ(got[i].sub, want[i].sub) << what << " member " << i;
        EXPECT_EQ(got[i].hidden, want[i].hidden) << what << " member " << i;
        EXPECT_EQ(got[i].style, want[i].style) << what << " member " << i;
        EXPECT_EQ(got[i].end1, want[i].end1) << what << " member " << i;
        EXPECT_EQ(got[i].end2, want[i].end2) << what << " member " << i;
        for (size_t j = 0; j < 4; ++j) EXPECT_NEAR(got[i].at[j], want[i].at[j], 1e-9) << what << " member " << i << " value " << j;
      }
      ++groups;
    }
    EXPECT_EQ(rows, (std::map<int32_t, int32_t>{{3015, 2}, {3019, 1}, {3021, 1}})) << kind;
  }
  EXPECT_EQ(groups, 8);
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

}  // namespace
