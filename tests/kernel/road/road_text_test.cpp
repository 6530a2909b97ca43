// Notes and dimensions through the view walk: notes stroked into segment
// records of the note (placement, angle, justification, second lines,
// boxes, lines above, degree and diameter marks), notes that give nothing,
// dimensions with their members, damaged notes, and the text stroke data of
// the converter services.
#include "road_env.h"
#include "roadfix.h"

#include "elmstore.h"
#include "kztextssr.h"
#include "meqry.h"
#include "mltmi.h"
#include "nls_strk.h"
#include "qdconvert.h"
#include "qdimport.h"
#include "units.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kX = 10, kY = 20, kH = 5, kW = 3, kS = 1, kP = kW + kS;

struct Seg {
  double x1, y1, x2, y2;
  int32_t r, g, b, stipple;
};

std::vector<Seg> segments() {
  std::vector<Seg> got;
  segmentinfo s{};
  for (int32_t r = QDIMPORT_GetFirstSegment(nullptr, &s); r == 1; r = QDIMPORT_GetNextSegment(nullptr, &s))
    got.push_back({s.x1, s.y1, s.x2, s.y2, s.r, s.g, s.b, s.stipple});
  return got;
}

std::vector<polylineinfo> polylines() {
  std::vector<polylineinfo> got;
  polylineinfo p{};
  for (int32_t r = QDIMPORT_GetFirstPolyline(nullptr, &p); r == 1; r = QDIMPORT_GetNextPolyline(nullptr, &p))
    got.push_back(p);
  return got;
}

struct NoteSpec {
  std::string text = "AB";
  int32_t sub = 0;
  uint32_t angle = 0;  // tenths of a degree
  int32_t just = 0, posh = 0, posv = 0;
  int32_t slant = 0;   // tenths of a degree
  double h = kH, w = kW, s = kS, vs = 2.0;
  int32_t colour = 3, style = 1;
  int32_t status_box = 0;
};

std::vector<int32_t> note_payload(const NoteSpec& n) {
  std::vector<int32_t> w(16 + (n.text.size() + 3) / 4, 0x20202020);
  auto put = [&](int byte, double v) { std::memcpy(reinterpret_cast<char*>(w.data()) + byte, &v, 8); };
  put(0, n.h), put(12, kX), put(20, kY), put(28, n.w), put(40, n.s), put(48, n.vs), put(56, 0.0);
  const uint32_t h = uint32_t(n.just) << 8 | uint32_t(n.posh) << 4 | uint32_t(n.posv);
  w[2] = int32_t(h << 16 | (n.angle & 0xFFFF));
  if (w[2] == 0 && (n.angle || h)) w[2] = 1;
  w[9] = n.slant ? int32_t(n.slant & 0xFFFF) : 0;
  std::memcpy(w.data() + 16, n.text.data(), n.text.size());
  return w;
}

ELMPTR store(int32_t type, const std::vector<int32_t>& w, int32_t sub, int32_t colour, int32_t style) {
  int32_t hd[8] = {type, sub, 1, style, 0, colour, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << type;
  return p;
}

ELMPTR store_note(const NoteSpec& n) { return store(1000, note_payload(n), n.sub, n.colour, n.style); }

// A drawing without elements, view 49 current: false when it cannot be built.
bool empty_view() {
  roadfix::Drawing d;
  d.lines = 0;
  if (roadfix::build_model(d) == 0) return false;
  MODEL.mcurv = 49;
  return true;
}

// The six lattice segments of a cell starting at (x, y), angle 0.
std::vector<std::vector<double>> lattice(double x, double y, double w, double h) {
  std::vector<std::vector<double>> v;
  for (double f : {31.0, 63.0, 95.0}) v.push_back({x + f / 127 * w, y + 7.0 / 127 * h, x + f / 127 * w, y + 119.0 / 127 * h});
  for (double f : {31.0, 63.0, 95.0}) v.push_back({x, y + f / 127 * h, x + w, y + f / 127 * h});
  return v;
}

bool has(const std::vector<Seg>& got, const std::vector<double>& want, double tol = 1e-9) {
  for (const Seg& s : got)
    if (std::fabs(s.x1 - want[0]) < tol && std::fabs(s.y1 - want[1]) < tol && std::fabs(s.x2 - want[2]) < tol &&
        std::fabs(s.y2 - want[3]) < tol)
      return true;
  return false;
}

class RoadText : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    setenv("VG_CODEPAGE", "932", 1);
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    ASSERT_TRUE(empty_view());
    // A stroke table without glyphs: every character draws the lattice.
    const std::string table = dir_ + "/stroktab.dat";
    FILE* f = std::fopen(table.c_str(), "wb");
    const unsigned char empty[6] = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(std::fwrite(empty, 1, sizeof empty, f), sizeof empty);
    std::fclose(f);
    ASSERT_EQ(newgetstrks(1, table.c_str(), 0, nullptr, nullptr), 0);
    STRK.Font[0].InitialFlag = 1;
    STRK.Font[0].Info = STRK.DefInfo[0];
    // Single-byte table of slot 0: character c to the common code 0x42 c;
    // the blank to the common blank (no glyph).
    STRK.VGCHAR1[0].Initial = 1;
    for (int c = 0; c < 256; ++c) STRK.VGCHAR1[0].Table[c] = uint16_t(0x42 | c << 8);
    STRK.VGCHAR1[0].Table[' '] = uint16_t(0x41 | 0x40 << 8);
  }
  void TearDown() override {
    QDIMPORT_freeall();
    RoadHome::TearDown();
  }
  std::vector<Seg> walk() {
    (void)C_mgqry_update(1);
    _qdimport_view v{};
    EXPECT_EQ(QDIMPORT_GetFirstView(&v), 1);
    return segments();
  }
};

}  // namespace

TEST_F(RoadText, CellsOfAPlainNote) {
  store_note(NoteSpec{});
  const std::vector<Seg> got = walk();
  ASSERT_EQ(got.size(), 12u);  // two lattice glyphs, nothing else
  for (int i = 0; i < 2; ++i)
    for (const auto& want : lattice(kX + kS + i * kP, kY + 0.25 * kH, kW, kH)) EXPECT_TRUE(has(got, want)) << i;
  for (const Seg& s : got) EXPECT_EQ(s.stipple, got[0].stipple);
  EXPECT_EQ(got[0].r, 255);  // colour 3 of the note (the built-in drawing colours)
}

TEST_F(RoadText, TurnedCentredAndSecondLines) {
  NoteSpec turned;
  turned.angle = 900;
  turned.text = "A";
  store_note(turned);
  std::vector<Seg> got = walk();
  ASSERT_EQ(got.size(), 6u);
  // The cell starts at (X - 0.25 h, Y + s); its horizontal lines run along +y.
  EXPECT_TRUE(has(got, {kX - 0.25 * kH - 31.0 / 127 * kH, kY + kS, kX - 0.25 * kH - 31.0 / 127 * kH, kY + kS + kW},
                  1e-9));
  QDIMPORT_freeall();

  // Two lines, the second h + SpaceVert lower; right-justified lines end together.
  ASSERT_TRUE(empty_view());
  NoteSpec two;
  two.text = "ABC$D";
  two.just = 2;
  store_note(two);
  got = walk();
  ASSERT_EQ(got.size(), 24u);
  const double y1 = kY + 0.25 * kH + (kH + two.vs);  // the first line is raised by the second
  EXPECT_TRUE(has(got, lattice(kX + kS, y1, kW, kH)[3]));                  // "A"
  EXPECT_TRUE(has(got, lattice(kX + kS + 2 * kP, y1 - kH - two.vs, kW, kH)[3]));  // "D" under "C"
}

TEST_F(RoadText, BoxesLinesAndMarks) {
  NoteSpec box;
  box.text = std::string("\x1D" "ABC\x1F");
  store_note(box);
  std::vector<Seg> got = walk();
  ASSERT_EQ(got.size(), 18u + 4u);
  const double x0 = kX + 0.5 * kS, y0 = kY;  // half a pitch before the first cell's centre
  EXPECT_TRUE(has(got, {x0, y0, x0, y0 + 1.5 * kH}));
  EXPECT_TRUE(has(got, {x0 + 3 * kP, y0 + 1.5 * kH, x0 + 3 * kP, y0}));
  QDIMPORT_freeall();

  ASSERT_TRUE(empty_view());
  NoteSpec over;
  over.text = std::string("\x14\x06" "ABC\x14\x07");
  store_note(over);
  got = walk();
  ASSERT_EQ(got.size(), 18u + 1u);
  EXPECT_TRUE(has(got, {kX + kS, kY + 1.75 * kH, kX + 3 * kP, kY + 1.75 * kH}));
  QDIMPORT_freeall();

  ASSERT_TRUE(empty_view());
  NoteSpec deg;
  deg.text = "30!";
  store_note(deg);
  NoteSpec dia;
  dia.text = "{20";
  store_note(dia);
  got = walk();
  const std::vector<polylineinfo> circles = polylines();
  ASSERT_EQ(circles.size(), 2u);  // the degree circle and the diameter circle
  const double r_deg = 0.2 * std::min(kH, kW), r_dia = 0.4 * std::min(kH, kW);
  // Degree: about the third cell's origin + (0.25 w, h).
  const double cx = kX + kS + 2 * kP + 0.25 * kW, cy = kY + 0.25 * kH + kH;
  EXPECT_NEAR(std::hypot(circles[0].points[0] - cx, circles[0].points[1] - cy), r_deg, 1e-9);
  // Diameter: about the first cell's centre, with one stroke across.
  const double dx = kX + kS + 0.5 * kW, dy = kY + 0.25 * kH + 0.5 * kH;
  EXPECT_NEAR(std::hypot(circles[1].points[0] - dx, circles[1].points[1] - dy), r_dia, 1e-9);
  EXPECT_TRUE(has(got, {dx + 0.25 * kW, dy + 0.5 * kH, dx - 0.25 * kW, dy - 0.5 * kH}));
  EXPECT_EQ(got.size(), 12u + 12u + 1u);  // "30", "20" and the diameter stroke; no glyph for "!" or "{"
  // The temporary circles are gone again.
  (void)C_mgqry_update(1);
  int32_t circles_left = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    int32_t err = 1;
    C_mgqry_ptrchk(ELMPTR{MD.cmno, hp}, &err);
    if (err == 0 && C_mgqry_getgt(ELMPTR{MD.cmno, hp}) == 3) ++circles_left;
  }
  EXPECT_EQ(circles_left, 0);
}

// Controls that are removed from the text (value marks, box openers and
// closers) take no cell, so the marks and boxes after them still come.
TEST_F(RoadText, MarksAfterRemovedControls) {
  struct Case {
    const char* name;
    std::string text;
    size_t segments;   // glyph lattices and box edges
    int32_t mark_cell;  // cell of the degree circle, -1 for none
  } cases[] = {
      {"marked angle value", std::string("\xFF" "90!" "\xFF"), 12, 2},
      {"boxed angle", std::string("\x1D" "A!" "\x1F"), 6 + 4, 1},
      {"two boxes", std::string("\x1D" "A" "\x1F\x1D" "B" "\x1F"), 12 + 8, -1},
  };
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    ASSERT_TRUE(empty_view());
    NoteSpec note;
    note.text = c.text;
    store_note(note);
    const std::vector<Seg> got = walk();
    const std::vector<polylineinfo> circles = polylines();
    EXPECT_EQ(got.size(), c.segments) << c.name;
    if (c.mark_cell < 0) {
      EXPECT_TRUE(circles.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(circles.size(), 1u) << c.name;
    if (circles.size() != 1u) continue;
    const double cx = kX + kS + c.mark_cell * kP + 0.25 * kW, cy = kY + 0.25 * kH + kH;
    EXPECT_NEAR(std::hypot(circles[0].points[0] - cx, circles[0].points[1] - cy), 0.2 * std::min(kH, kW), 1e-9)
        << c.name;
  }
}

TEST_F(RoadText, NotesThatGiveNothingAndDamagedNotes) {
  NoteSpec dot;
  dot.text = "*[Z[D$@[";
  store_note(dot);
  NoteSpec empty;
  empty.text = "";
  store_note(empty);
  NoteSpec framed;
  const ELMPTR f = store_note(framed);
  C_mgrpl_setnbxb(1, f);  // status bit 14: the frame-display flag
  NoteSpec nan_height;
  nan_height.h = std::nan("");
  store_note(nan_height);
  store(1000, {0, 0, 0}, 0, 1, 1);  // 3 data words
  std::vector<int32_t> blocks = note_payload(NoteSpec{});
  std::string many(600, '$');
  blocks.resize(16 + 150);
  std::memcpy(blocks.data() + 16, many.data(), 600);
  store(1000, blocks, 0, 1, 1);  // 601 blocks
  EXPECT_TRUE(walk().empty());
  // A note of 100,000 characters and one far outside any view come whole.
  QDIMPORT_freeall();
  ASSERT_TRUE(empty_view());
  NoteSpec big;
  big.text = std::string(100000, 'A');
  store_note(big);
  EXPECT_EQ(walk().size(), 600000u);
}

TEST_F(RoadText, DimensionsConvertTheirMembersOnce) {
  const ELMPTR text = store_note(NoteSpec{});
  std::vector<int32_t> line(10);
  const double l[5] = {0, 1, 3, 0, 4};
  std::memcpy(line.data(), l, sizeof l);
  const ELMPTR ext = store(2, line, 0, 1, 1);
  const ELMPTR hidden = store(2, line, 0, 1, 1);
  C_mgrpl_sethidb(1, hidden);
  const ELMPTR style9 = store(2, line, 0, 1, 9);
  const ELMPTR dim = store(3015, std::vector<int32_t>(8, 0), 0, 5, 1);
  // The dimension owns its members.
  const int32_t members[4] = {text.hp, ext.hp, hidden.hp, style9.hp};
  const int32_t a = vgk_h4(dim.hp + HW_DATA1);
  (void)vgk_d4_put(a + 2, 4);
  for (int k = 0; k < 4; ++k) {
    (void)vgk_d4_put(a + 3 + k, members[k]);
    ELMPTR e{dim.mno, members[k]};
    int32_t dp = 0;
    ASSERT_EQ(C_mgcrt_expdata(3, e, 2, 0, &dp), 0);
    (void)vgk_d4_put(dp + 2, 1);
    (void)vgk_d4_put(dp + 3, dim.hp);
  }
  const std::vector<Seg> got = walk();
  EXPECT_EQ(got.size(), 12u + 1u);  // the note's strokes and one line
  const int32_t ptr[2] = {dim.mno, dim.hp};
  QDIMPORT_freeall();
  EXPECT_EQ(QDIMPORT_creatdim(ptr), 0);  // the last member (style 9) converts nothing
}

TEST_F(RoadText, TextStrokeDataLeavesTheImportListsAlone) {
  const ELMPTR note = store_note(NoteSpec{});
  std::vector<int32_t> line(10);
  const double l[5] = {0, 1, 3, 0, 4};
  std::memcpy(line.data(), l, sizeof l);
  const ELMPTR ln = store(2, line, 0, 1, 1);
  const int32_t np[2] = {note.mno, note.hp}, lp[2] = {ln.mno, ln.hp};
  EXPECT_EQ(KZ_TextSSRData_SetData(lp), 0);
  ASSERT_EQ(KZ_TextSSRData_SetData(np), 1);
  EXPECT_EQ(KZ_TextSSRData_GetLineNum(), 12);
  EXPECT_TRUE(segments().empty());
  double st[2], ed[2];
  EXPECT_EQ(KZ_TextSSRData_GetLineData(-1, st, ed), 0);
  EXPECT_EQ(KZ_TextSSRData_GetLineData(12, st, ed), 0);
  EXPECT_EQ(KZ_TextSSRData_GetLineData(11, st, ed), 1);
  ASSERT_EQ(KZ_TextSSRData_GetTextBlkNum(), 1);
  ASSERT_EQ(KZ_TextSSRData_GetTextNum(0), 2);
  uint16_t code = 0;
  int32_t ctl = -1;
  double rect[8];
  ASSERT_EQ(KZ_TextSSRData_GetTextData(0, 1, &code, &ctl, rect), 1);
  EXPECT_EQ(code, 'B');
  EXPECT_EQ(ctl, 0);
  EXPECT_NEAR(rect[0], kX + kS + kP, 1e-9);  // the second cell's lower left corner
  EXPECT_NEAR(rect[1], kY + 0.25 * kH, 1e-9);
  EXPECT_EQ(KZ_TextSSRData_GetTextData(0, 2, &code, &ctl, rect), 0);
  EXPECT_EQ(KZ_TextSSRData_ClearData(), 1);
  EXPECT_EQ(KZ_TextSSRData_GetTextBlkNum(), 0);
  // On import the same note gives as many segments as lines were collected
  // (and the line its own one).
  EXPECT_EQ(walk().size(), 12u + 1u);
}

TEST_F(RoadText, SlantFittingAndCentring) {
  auto records_of = [&](const NoteSpec& n) {
    QDIMPORT_freeall();
    EXPECT_TRUE(empty_view());
    store_note(n);
    return walk();
  };
  // A slant above 80 degrees is drawn at 80.
  NoteSpec s80, s85;
  s80.slant = 800, s85.slant = 850;
  const std::vector<Seg> a = records_of(s80), b = records_of(s85);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(has(b, {a[i].x1, a[i].y1, a[i].x2, a[i].y2})) << i;
  // A fitted line's pitch is stretched by t = (widest - w) / (line width - w).
  NoteSpec fitted;
  fitted.text = "AB$ABCDEF";
  fitted.just = 3;
  const std::vector<Seg> f = records_of(fitted);
  const double widest = 6 * kP - kS, line = 2 * kP - kS, t = (widest - kW) / (line - kW);
  const double y1 = kY + 0.25 * kH + (kH + fitted.vs);
  EXPECT_TRUE(has(f, lattice(kX + kS + kP * t, y1, kW, kH)[3]));  // "B" of the first line
  // Centred on the insertion point.
  NoteSpec centred;
  centred.posh = 2;
  const std::vector<Seg> c = records_of(centred);
  const double left = kX - 0.5 * (2 * kP - kS);
  EXPECT_TRUE(has(c, lattice(left, kY + 0.25 * kH, kW, kH)[3]));
  EXPECT_TRUE(has(c, lattice(left + kP, kY + 0.25 * kH, kW, kH)[3]));
  EXPECT_NEAR(left + kP + kW - kX, kX - left, 1e-12);  // symmetric about X
}

// Every segment of a note carries the note's own attributes, also when
// notes of other colours and styles, and a note's circle pieces, come in
// between, and again after the note's header was changed.
TEST_F(RoadText, EachNoteKeepsItsOwnAttributes) {
  struct Note {
    std::string text;
    int32_t colour, style;
    size_t segments;
  };
  const Note notes_made[] = {{"AB", 3, 1, 12}, {"{2", 5, 2, 7}, {"AB", 4, 3, 12}};  // "{": a circle and a stroke
  std::vector<ELMPTR> notes;
  for (const Note& s : notes_made) {
    NoteSpec n;
    n.text = s.text, n.colour = s.colour, n.style = s.style;
    notes.push_back(store_note(n));
  }
  // What the appender gives each note's element.
  auto attributes_of = [](ELMPTR e) {
    QDIMPORT_freeall();
    const int32_t p[2] = {e.mno, e.hp};
    const double a[2] = {0, 0}, b[2] = {1, 1};
    EXPECT_EQ(QDIMPORT_set_segment(p, a, b), 0);
    const std::vector<Seg> one = segments();
    return one.empty() ? Seg{} : one[0];
  };
  auto count = [](const std::vector<Seg>& got, const Seg& want) {
    return std::count_if(got.begin(), got.end(), [&](const Seg& s) {
      return s.r == want.r && s.g == want.g && s.b == want.b && s.stipple == want.stipple;
    });
  };
  std::vector<Seg> got = walk();
  ASSERT_EQ(got.size(), 31u);
  ASSERT_EQ(polylines().size(), 1u);
  std::vector<Seg> want;
  for (const ELMPTR& e : notes) want.push_back(attributes_of(e));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(count(got, want[i]), ptrdiff_t(notes_made[i].segments)) << i;
  EXPECT_EQ(count({want[0]}, want[1]) + count({want[1]}, want[2]) + count({want[0]}, want[2]), 0);

  // The first note in the second note's colour and style.
  C_mgrpl_chghcolr(notes[0], 5);
  C_mgrpl_chghls(notes[0], 2);
  got = walk();
  ASSERT_EQ(got.size(), 31u);
  EXPECT_EQ(count(got, want[1]), 19);
  EXPECT_EQ(count(got, want[2]), 12);
}

// The cell of a tolerance symbol in the text stroke data is the symbol's
// full cell: the font slot's tolerance scale, which the settings may change,
// is not applied, and the slot keeps it.
TEST_F(RoadText, ToleranceSymbolCellsAreFullCells) {
  NoteSpec n;
  n.text = std::string("\x00\x41\x02\x05", 4);  // a letter and tolerance symbol 5
  n.sub = 10;
  const ELMPTR note = store_note(n);
  const int32_t np[2] = {note.mno, note.hp};
  const double saved[2][2] = {{STRK.Font[0].Info.GtolScl[0], STRK.Font[0].Info.GtolScl[1]},
                              {STRK.Font[1].Info.GtolScl[0], STRK.Font[1].Info.GtolScl[1]}};
  auto symbol_cell = [&](double scale) {
    for (_DT_FONT& f : STRK.Font) f.Info.GtolScl[0] = f.Info.GtolScl[1] = scale;
    std::vector<double> cell;
    EXPECT_EQ(KZ_TextSSRData_SetData(np), 1);
    for (int32_t b = 0; b < KZ_TextSSRData_GetTextBlkNum(); ++b)
      for (int32_t c = 0; c < KZ_TextSSRData_GetTextNum(b); ++c) {
        uint16_t code = 0;
        int32_t ctl = 0;
        double rect[8];
        if (KZ_TextSSRData_GetTextData(b, c, &code, &ctl, rect) == 1 && code == 0x0205) cell.assign(rect, rect + 8);
      }
    EXPECT_EQ(KZ_TextSSRData_ClearData(), 1);
    for (const _DT_FONT& f : STRK.Font) EXPECT_EQ(f.Info.GtolScl[0], scale);
    return cell;
  };
  const std::vector<double> plain = symbol_cell(1.0), scaled = symbol_cell(2.5);
  for (int k = 0; k < 2; ++k) STRK.Font[k].Info.GtolScl[0] = saved[k][0], STRK.Font[k].Info.GtolScl[1] = saved[k][1];
  ASSERT_EQ(plain.size(), 8u);
  ASSERT_EQ(scaled.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(scaled[i], plain[i], 1e-9) << i;
  EXPECT_GT(std::fabs(plain[2] - plain[0]), 0.1);  // a cell of some width
}

// Without a stroke table in the slot the note is drawn with the built-in
// vector font, whose points lie on a grid of 8 x 15: every stroke of a
// character stays within its cell of width x height.
TEST_F(RoadText, BuiltInVectorFontFillsTheCell) {
  const int32_t saved = STRK.Font[0].InitialFlag;
  STRK.Font[0].InitialFlag = 0;
  NoteSpec n;
  n.text = "A";
  store_note(n);
  const std::vector<Seg> got = walk();
  STRK.Font[0].InitialFlag = saved;
  ASSERT_FALSE(got.empty());
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const Seg& s : got) {
    lo[0] = std::min({lo[0], s.x1, s.x2}), hi[0] = std::max({hi[0], s.x1, s.x2});
    lo[1] = std::min({lo[1], s.y1, s.y2}), hi[1] = std::max({hi[1], s.y1, s.y2});
  }
  EXPECT_LE(hi[0] - lo[0], kW + 1e-9);
  EXPECT_LE(hi[1] - lo[1], kH + 1e-9);
  EXPECT_GT(hi[1] - lo[1], kH / 2);  // a capital's height, not a dot
}
