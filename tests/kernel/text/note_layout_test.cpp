// Note record and control codes, block layout, drawing-surface values and
// note metrics, device conversion, clip tests and dash data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dimsym_blocks.h"
#include "nls_code.h"
#include "ssrmode.h"
#include "ssrnote.h"
#include "ssrparm.h"

namespace {

// Every note below is measured with these sizes. A character advances by the pitch, 7 + 2 = 9, and
// the gap after a line's last character is not counted, so n characters are 9n - 2 wide.
constexpr double kH = 10.0, kW = 7.0, kWsp = 2.0, kHsp = 4.0, kPitch = kW + kWsp;

// A classified single-byte note in the process's note work area.
struct Note {
  _NTMDL rec{};
  // Borrowed, since the area belongs to the process and a Note neither copies nor frees it. Each
  // test reads what it needs from one note before it classifies the next.
  SSR_NOTE_WORK* w = nullptr;
  int32_t blocks = 0;
  // Strlen is read after classification, which can change it: an unclosed tolerance gains a
  // character.
  std::string text() const { return std::string(w->text, size_t(rec.Strlen)); }
  int32_t code(int32_t i) const { return w->chr[i].CtlCode; }
  const _DT_NTBLK& blk(int32_t b) const { return w->blk[b]; }
  // The layout leaves a block's offsets in the entry just past its last character, x in [0] and y
  // in [1]. In "AB$CDE" block 0 ends at index 1, so its offsets sit in the entry of the "$". The
  // values are meaningful only after lay_out.
  const double* size_after(int32_t b) const { return w->chr[w->blk[b].End + 1].Size; }
};

// Prepares a note as the layout expects it: text in the work area, one chr entry per character and
// the block list. Code type 1 takes one byte per character and 2 takes two, while the length
// handed in is in bytes for both.
Note classify(const std::string& s, int32_t code_type = 1) {
  Note n;
  n.w = SSR_ssr7_NoteWork(int32_t(s.size()));
  EXPECT_NE(n.w, nullptr);
  std::memcpy(n.w->text, s.data(), s.size());
  n.rec.CodeType = code_type;
  n.rec.Strlen = int32_t(s.size());
  SSR_ssr7_GetBlockCode(&n.rec, n.w->text, n.w->chr, &n.blocks, n.w->blk);
  return n;
}

struct Layout {
  int32_t lines = 0;
  double widest = 0, height = 0, top = 0, bottom = 0;
};
// Needs a classified note, since it works on the blocks and character codes found there and writes
// the offsets back into chr.
Layout lay_out(Note& n, int32_t pos_vert = 0) {
  // The measuring gets its sizes from these globals and not from the note record, whose size
  // fields classify leaves at zero. Setting them on each call keeps values from other tests out.
  SRNBX.hight = kH, SRNBX.width = kW, SRNBX.wsp = kWsp, SRNBX.hsp = kHsp, SRNBX.rxsize = 1.0;
  Layout l;
  SSR_ssr7_CheckBlockData(n.blocks, pos_vert, n.w->chr, n.w->blk, &l.lines, &l.widest, &l.height, &l.top,
                          &l.bottom);
  return l;
}

// A text payload: height, parameter word, point, width, slant word, spacings, weight, text.
std::vector<int32_t> payload(double h, uint32_t param, double x, double y, const std::string& text) {
  // The head takes 16 words (64 bytes) and the text is rounded up to whole words, the rest filled
  // with blanks: five characters take two words, the last three bytes blank.
  std::vector<int32_t> w(16 + (text.size() + 3) / 4, 0x20202020);
  // Offsets such as 12, 20 and 28 are not multiples of 8, so the doubles are copied bytewise and
  // not stored through a double pointer.
  auto put = [&](int byte, double v) { std::memcpy(reinterpret_cast<char*>(w.data()) + byte, &v, 8); };
  put(0, h), put(12, x), put(20, y), put(28, kW), put(40, kWsp), put(48, kHsp), put(56, 0.0);
  w[2] = int32_t(param);
  w[9] = 0;
  std::memcpy(w.data() + 16, text.data(), text.size());
  return w;
}

}  // namespace

// ---- note record ---------------------------------------------------------------------------

TEST(NoteRecord, PayloadAndParameterWord) {
  SSRPARM.DW.Angle = 0.25;
  HCPRM.ntlmck = 1;
  _NTMDL n{};
  // Angle 900, justification 2, horizontal position 3, vertical position 4.
  const uint32_t param = (uint32_t(2 << 8 | 3 << 4 | 4) << 16) | 900;
  std::vector<int32_t> p = payload(kH, param, 100.0, -50.0, "ABCD");
  p[9] = int32_t(uint32_t(5) << 24 | 150);  // span 5, slant 15 degrees
  ASSERT_EQ(SSR_ssr7_GetNoteData(p.data(), int32_t(p.size()), &n), 0);
  // Angles in the payload are tenths of a degree, so 900 is a quarter turn. The window's 0.25 is
  // added to Angle only; the sine comes from the text's own angle, as does the cosine of 1 for the
  // zero word further down.
  EXPECT_DOUBLE_EQ(n.Angle, 900 * 0.00174532925199433 + 0.25);
  EXPECT_DOUBLE_EQ(n.AngSin, std::sin(900 * 0.00174532925199433));
  EXPECT_EQ(n.StatusJust, 2);
  EXPECT_EQ(n.PosHoriz, 3);
  EXPECT_EQ(n.PosVert, 4);
  EXPECT_EQ(n.Strlen, 4);
  EXPECT_EQ(n.Span, 5);
  EXPECT_DOUBLE_EQ(n.Slant, 150 * 0.00174532925199433);
  EXPECT_DOUBLE_EQ(n.HorizSize, kPitch);
  EXPECT_EQ(n.CoordX, 100.0);
  // A parameter word of 0 takes the window's angle.
  p = payload(kH, 0, 1, 2, "A");
  ASSERT_EQ(SSR_ssr7_GetNoteData(p.data(), int32_t(p.size()), &n), 0);
  EXPECT_EQ(n.Angle, 0.25);
  EXPECT_EQ(n.AngCos, 1.0);
  // Refused: height 0, a point beyond 1e15, a payload of 10 words, a NaN width.
  p = payload(0.0, 0, 1, 2, "A");
  EXPECT_EQ(SSR_ssr7_GetNoteData(p.data(), int32_t(p.size()), &n), -1);
  p = payload(kH, 0, 1e16, 2, "A");
  EXPECT_EQ(SSR_ssr7_GetNoteData(p.data(), int32_t(p.size()), &n), -1);
  EXPECT_EQ(SSR_ssr7_GetNoteData(p.data(), 10, &n), -1);
  // The payload is built anew so that the NaN, written over the width at byte 28, is the only
  // thing that can cause the refusal.
  p = payload(kH, 0, 1, 2, "A");
  const double nan = std::nan("");
  std::memcpy(reinterpret_cast<char*>(p.data()) + 28, &nan, 8);
  EXPECT_EQ(SSR_ssr7_GetNoteData(p.data(), int32_t(p.size()), &n), -1);
}

// ---- control codes and blocks ------------------------------------------------------------------

TEST(NoteCodes, FramesBoxesLiteralsAndBlanks) {
  setenv("VG_CODEPAGE", "932", 1);
  SSRMODE.BoxSize = 1;
  // Of three bars the first opens the frame (101), the middle one divides it (301) and the last
  // closes it (201). Ordinary characters have code 1.
  Note f = classify("|a|b|");
  EXPECT_EQ(std::vector<int32_t>({f.code(0), f.code(1), f.code(2), f.code(3), f.code(4)}),
            (std::vector<int32_t>{101, 1, 301, 1, 201}));
  SSRMODE.BoxSize = 2;
  Note g = classify("|a|");
  EXPECT_EQ(g.code(0), 102);
  EXPECT_EQ(g.code(2), 202);
  EXPECT_EQ(g.text(), " a ");  // the rectangle's marks keep their cells

  // The literal is split because a hex escape takes in all hex digits that follow, and A and B are
  // hex digits. BoxSize is still 2 here, yet this opener gives 101: the setting changes the code
  // of the bars only.
  Note twice = classify("\x1D\x1D" "AB\x1F");
  EXPECT_EQ(twice.code(0), 101);
  EXPECT_EQ(twice.code(1), 1);  // the second opener is an ordinary character
  EXPECT_EQ(twice.code(4), 201);

  // The byte 0x03 makes the next character literal and is itself removed, so the "[" moves up to
  // index 1.
  Note lit = classify("A\x03[B");
  ASSERT_EQ(lit.blocks, 1);
  EXPECT_EQ(lit.blk(0).Type, 0);
  EXPECT_EQ(lit.text().substr(0, 3), "A[B");  // drawn as itself, no stacked row

  EXPECT_EQ(classify("    ").blocks, 0);
  Note dot = classify("1.5");
  EXPECT_EQ(dot.code(1), 1);  // no decimal alignment on the import road
  // A prefix and its second character form one control: the code goes to the first entry, and -1
  // marks the second as already used.
  Note two = classify("\x14\x06" "AB\x14\x07");
  EXPECT_EQ(two.code(0), 104);
  EXPECT_EQ(two.code(1), -1);
  EXPECT_EQ(classify("\x14\x06" "AB").code(0), 1);  // a line never closed is an ordinary character
  EXPECT_EQ(classify("AB\x14").code(2), 1);  // a prefix at the end is ordinary
  EXPECT_EQ(classify("*[Z[D$@[").code(0), 999);
}

TEST(NoteCodes, UnclosedToleranceGetsASectionEnd) {
  Note n = classify("10[+1$-2");
  // Eight characters go in and nine come out, because the missing end of the section is appended.
  // It forms the fourth block, after "10", "+1" and "-2".
  EXPECT_EQ(n.rec.Strlen, 9);
  ASSERT_EQ(n.blocks, 4);
  EXPECT_EQ(n.blk(0).Type, 0);
  EXPECT_EQ(n.blk(1).Type, 1);
  EXPECT_EQ(n.blk(2).Type, 1);
  EXPECT_EQ(n.blk(3).Type, 6);
  // An empty block has its end before its beginning, so a loop from Begin to CEnd runs zero times.
  EXPECT_LT(n.blk(3).CEnd, n.blk(3).Begin);  // empty
  EXPECT_EQ(std::string(n.w->text + n.blk(1).Begin, 2), "+1");
}

TEST(NoteCodes, TwoByteForm) {
  setenv("VG_CODEPAGE", "932", 1);
  SSRPARM.DE.SubGt = 11;
  // The length is given explicitly because the text starts with a zero byte, which would otherwise
  // end the string at once. Eight bytes make four characters, and codes and block ends are counted
  // in characters.
  const std::string s("\x00" "A" "\x81\x90" "\x82\x60" "\x20\x20", 8);  // A, full-width $, full-width A, blank
  Note n = classify(s, 2);
  EXPECT_EQ(n.code(0), 1);
  EXPECT_EQ(n.code(1), 3000);
  ASSERT_EQ(n.blocks, 2);
  EXPECT_EQ(n.blk(1).End, 2);  // the trailing blank pair is dropped
}

// The two-byte control characters are compared in the text code of the
// note's own code page and subtype: notes classified one after the other
// under different code pages each find their own.
TEST(NoteCodes, TwoByteControlsFollowEachNotesCodePage) {
  // The row break (Shift-JIS 8190h) as the text of a code page and subtype
  // holds it, between two full-width letters.
  auto text = [](const char* page, int32_t sgt) {
    // The code page must be set before the conversion, which follows the current page. Only the
    // row break is converted; the letters around it keep the same bytes in all three texts.
    setenv("VG_CODEPAGE", page, 1);
    return std::string("\x82\x60", 2) + std::string(NLS_code_object(sgt, "\x81\x90"), 2) +
           std::string("\x82\x60", 2);
  };
  const std::string sjis = text("932", 11), big5 = text("950", 11), common = text("950", 12);
  // If two of these forms were equal, the cases that expect an ordinary character could not hold.
  ASSERT_NE(sjis, big5);
  ASSERT_NE(big5, common);
  struct Case {
    const char* page;
    int32_t sgt;
    const std::string* text;
    int32_t code;
  } cases[] = {
      {"932", 11, &sjis, 3000}, {"950", 11, &sjis, 1},    {"950", 11, &big5, 3000},
      {"932", 11, &big5, 1},    {"950", 12, &common, 3000}, {"950", 11, &common, 1},
  };
  // The order matters: neighbouring cases change the page, the subtype or the text, so a control
  // code kept from the previous note would show. The first two use the same text under 932 and
  // then 950, and only the first may find a break.
  for (const Case& c : cases) {
    setenv("VG_CODEPAGE", c.page, 1);
    SSRPARM.DE.SubGt = c.sgt;
    Note n = classify(*c.text, 2);
    EXPECT_EQ(n.code(1), c.code) << "code page " << c.page << ", subtype " << c.sgt;
    EXPECT_EQ(n.blocks, c.code == 3000 ? 2 : 1) << "code page " << c.page << ", subtype " << c.sgt;
  }
  setenv("VG_CODEPAGE", "932", 1);
}

// ---- layout ---------------------------------------------------------------------------------

TEST(NoteLayout, LinesAndWidths) {
  SSRMODE.BoxSize = 1;
  Note one = classify("ABCDE");
  Layout l = lay_out(one);
  EXPECT_EQ(l.lines, 1);
  EXPECT_DOUBLE_EQ(l.widest, 5 * kPitch - kWsp);
  EXPECT_DOUBLE_EQ(l.height, kH);
  EXPECT_DOUBLE_EQ(l.top, 0.5 * kH);

  Note two = classify("AB$CDE");
  l = lay_out(two);
  EXPECT_EQ(l.lines, 2);
  // Offsets run downwards from zero: the first line lies at -5 and the next one height and one
  // line gap lower, -5 - 14 = -19.
  EXPECT_DOUBLE_EQ(two.size_after(0)[1], -0.5 * kH);
  EXPECT_DOUBLE_EQ(two.size_after(1)[1], -(1.5 * kH + kHsp));
  EXPECT_DOUBLE_EQ(l.height, 2 * kH + kHsp);
  EXPECT_DOUBLE_EQ(l.widest, 3 * kPitch - kWsp);
}

TEST(NoteLayout, HalfSizeStack) {
  // Inside a stack the "$" separates the two rows instead of starting a new line, so the line
  // count stays 1. The four blocks are "X", "AB", "C" and the empty section end.
  Note n = classify("X[AB$C");
  Layout l = lay_out(n);
  ASSERT_EQ(n.blocks, 4);
  const double rs = 0.5 * kHsp;
  EXPECT_DOUBLE_EQ(n.size_after(1)[1], 0.5 * kH + 0.5 * rs);  // upper row above the line's origin
  EXPECT_DOUBLE_EQ(n.size_after(2)[1], -0.5 * rs);
  EXPECT_DOUBLE_EQ(n.size_after(1)[0], kPitch - 0.5 * kWsp * 0.5);  // after "X", moved left
  // Rows are set at half size: "AB" advances 2 * 4.5 = 9 after the 9 of "X", and without the last
  // gap the line is 18 - 2 = 16 wide. The shorter row "C" does not count.
  EXPECT_DOUBLE_EQ(l.widest, kPitch + 0.5 * 2 * kPitch - kWsp);
  EXPECT_EQ(l.lines, 1);
}

TEST(NoteLayout, BoxesLinesAndFrames) {
  SSRMODE.BoxSize = 1;
  Note box = classify("\x1D" "ABC\x1F");
  lay_out(box);
  EXPECT_DOUBLE_EQ(box.w->chr[0].Size[0], 0.75 * kH);
  // A box spans whole pitches, 27 for three characters, whereas the line over the same text stops
  // at the last character, 25.
  EXPECT_DOUBLE_EQ(box.w->chr[0].Size[1], 3 * kPitch);
  Note over = classify("\x14\x06" "ABC\x14\x07");
  lay_out(over);
  EXPECT_DOUBLE_EQ(over.w->chr[0].Size[0], kH);
  EXPECT_DOUBLE_EQ(over.w->chr[0].Size[1], 3 * kPitch - kWsp);
  Note under = classify("\x14\x04" "AB\x14\x05");
  lay_out(under);
  EXPECT_DOUBLE_EQ(under.w->chr[0].Size[0], -kH);
  // A frame round a stack grows to the stack's top + 0.25 h.
  Note frame = classify("|X[AB$C\x16|");
  lay_out(frame);
  ASSERT_EQ(frame.code(0), 101);
  const double rs = 0.5 * kHsp;
  EXPECT_DOUBLE_EQ(frame.w->chr[0].Size[0], (kH + 2 * rs) * 0.5 + 0.25 * kH);
}

TEST(NoteLayout, StartOfTheFirstLine) {
  _NTMDL n{};
  n.Size = kH, n.SpaceVert = kHsp, n.SpaceHoriz = kWsp, n.Width = kW;
  // A two-line note: T = 24 is its total height, Tt and Tb are 5 each. Position 0 then gives 24 -
  // 2.5 = 21.5, or 24 - 3 = 21 with the switch on; positions 1 to 3 give the same value either
  // way.
  const double T = 2 * kH + kHsp, Tt = 0.5 * kH, Tb = 0.5 * kH;
  struct Case {
    int32_t pos;
    double plain, r7;
  } cases[] = {
      {0, T - 0.25 * kH, T - (kH - kHsp) * 0.5},
      {1, T - Tb - 0.5 * kH, T - Tb - 0.5 * kH},
      {2, (T - kH) * 0.5, (T - kH) * 0.5},
      {3, Tt - 0.5 * kH, Tt - 0.5 * kH},
      {4, -0.75 * kH, -(kHsp + kH) * 0.5},
      {5, T + 0.25 * kH, T - 0.5 * kH + 1.5 * kHsp},
      {6, -1.25 * kH, -0.5 * kH - 1.5 * kHsp},
  };
  for (const Case& c : cases) {
    n.PosVert = c.pos;
    for (int r7 = 0; r7 <= 1; ++r7) {
      SSRMODE.RCSSR[7] = r7;
      // A value no case expects, so that a position left unwritten fails.
      double y = 12345;
      SSR_ssr7_GetYPosition(&n, T, Tt, Tb, &y);
      EXPECT_DOUBLE_EQ(y, r7 ? c.r7 : c.plain) << c.pos << " rcssr7 " << r7;
    }
  }
  SSRMODE.RCSSR[7] = 0;
  // The width of the text box. The start moves left as the position rises: 2, -3.5, -20, -36.5 and
  // -42.
  const double B = 40.0;
  struct XCase {
    int32_t pos;
    double x;
  } xs[] = {{0, kWsp}, {1, -0.5 * kW}, {2, -0.5 * B}, {3, 0.5 * kW - B}, {4, -B - kWsp}};
  for (const XCase& c : xs) {
    n.PosHoriz = c.pos;
    double x = 0;
    SSR_ssr7_GetXPosition(&n, B, &x);
    EXPECT_DOUBLE_EQ(x, c.x) << c.pos;
  }
}

TEST(NoteLayout, LongNotesAndTooManyBlocks) {
  // 2,000 characters, and a payload of 8,000 words (31,936 bytes of text).
  for (size_t len : {size_t(2000), size_t(4 * 8000 - 64)}) {
    std::string s(len, 'A');
    // The longer text gets 329 breaks, more than the 299 refused below. It must still be laid out,
    // because lay_out calls the block measuring directly and not through SSR_ssr_TextXY.
    for (size_t i = 50; i < len; i += 97) s[i] = '$';
    Note n = classify(s);
    Layout l = lay_out(n);
    EXPECT_GT(l.lines, 1);
    EXPECT_GT(n.blocks, 1);
  }
  // Every "$" starts a block: 256 of them give 257 blocks, laid out as 257
  // lines; 299 give 300 blocks, which the measuring refuses (no lines).
  const std::string breaks(299, '$');
  EXPECT_EQ(classify(breaks).blocks, 300);
  int32_t ix = -1, iy = -1;
  SSR_ssr_TextXY(1, 256, breaks.c_str(), &ix, &iy);
  EXPECT_EQ(iy, 257);
  // iy still holds 257 from the call before, so the 0 shows that a refusal writes the result and
  // does not just leave it alone.
  SSR_ssr_TextXY(1, 299, breaks.c_str(), &ix, &iy);
  EXPECT_EQ(iy, 0);
}

// ---- drawing-surface values and metrics --------------------------------------------------------

TEST(Surface, SettersAndQueries) {
  SSR_sval_Upi(25.4);
  EXPECT_DOUBLE_EQ(SSRPARM.DW.Units1MM, 1.0);
  EXPECT_DOUBLE_EQ(SSRPARM.DW.Units3MM, 3.0);
  EXPECT_DOUBLE_EQ(SSRPARM.DW.Units5MM, 5.0);
  SSR_sval_DrawMode(8);
  EXPECT_EQ(SSR_qval_DrawMode(), 0);
  SSR_sval_DrawMode(12);
  EXPECT_EQ(SSR_qval_DrawMode(), 12);
  const int32_t clip[4] = {0, 0, 100, 50};
  SSR_sval_ClipRect(clip);
  EXPECT_EQ(SSRPARM.DW.WCenter[0], 50);
  EXPECT_EQ(SSRPARM.DW.WCenter[1], 25);
  EXPECT_EQ(SSRPARM.DW.DWCenter[0], 50.0);
  // A bytewise copy of the whole parameter block: a refused window must not leave even one field
  // half set.
  std::vector<char> before(sizeof SSRPARM);
  std::memcpy(before.data(), &SSRPARM, sizeof SSRPARM);
  const _DT_VGWIN flat{1, 2, 0, 0};
  EXPECT_EQ(SSR_sval_Window(&flat), -3);
  EXPECT_EQ(SSR_sval_ViewportWindow(5), -3);
  EXPECT_EQ(std::memcmp(before.data(), &SSRPARM, sizeof SSRPARM), 0);
  // A zero scale leaves the derived values.
  SSRPARM.DW.Size = 0.0;
  SSRPARM.DW.UnitsPixel = 3.0;
  SSR_sval_DisplayParam();
  EXPECT_EQ(SSRPARM.DW.UnitsPixel, 3.0);
  // The last two values are a width and a height, not a corner. The centre would be 2147483000 +
  // 1073741500, which is beyond a 32-bit integer.
  const int32_t huge[4] = {2147483000, 0, 2147483000, 0};
  SSR_sval_ClipRect(huge);
  EXPECT_EQ(SSRPARM.DW.WCenter[0], 2147483647);  // saturated
}

TEST(Surface, TextColumnsAndLines) {
  int32_t ix = 0, iy = 0;
  SSR_ssr_TextXY(1, 3, "ABC", &ix, &iy);
  EXPECT_EQ(ix, 3);
  EXPECT_EQ(iy, 1);
  SSR_ssr_TextXY(1, 6, "AB$CDE", &ix, &iy);
  EXPECT_EQ(ix, 3);
  EXPECT_EQ(iy, 2);
}

TEST(Surface, MeasuringLinesAndCircles) {
  double full[5] = {1, 2, 3, 0, 6.283185307179586};
  double st[2], ed[2];
  GetCircleEnd(full, st, ed);
  // The ends are compared exactly. In floating point 2 + 3 * sin(6.283185307179586) falls just
  // below 2, so an end computed separately would leave the circle open.
  EXPECT_EQ(st[0], ed[0]);
  EXPECT_EQ(st[1], ed[1]);
  EXPECT_DOUBLE_EQ(st[0], 4.0);

  const int32_t clip[4] = {0, 0, 1000, 1000};
  const _DT_VGWIN win{0, 0, 0, 1};
  SSR_sval_MMPixel(4.0);
  ASSERT_EQ(SSR_sval_WindowInfo(0, 25.4, clip, &win), 0);
  SSR_ssr_SetDrawParm(0, 3, 0);
  // Taken after the setup, so the comparison at the end covers just the two queries: the measured
  // line and the circle that returns 0 must both leave the parameters as they were.
  std::vector<char> before(sizeof SSRPARM);
  std::memcpy(before.data(), &SSRPARM, sizeof SSRPARM);
  // The line x = 5 from y = 10 to y = 20: a = 1, b = 0, d = 5, t = -y.
  const double line[5] = {1, 0, 5, -10, -20};
  int32_t data[10];
  std::memcpy(data, line, sizeof line);
  const int32_t t_line[3] = {2, 0, 10};
  double info[8] = {};
  EXPECT_EQ(SSR_ssr_GetDisplayInfo(t_line, data, info), 1);
  EXPECT_NEAR(info[0], 5.0, 1e-9);
  EXPECT_NEAR(info[1], 10.0, 1e-9);
  EXPECT_NEAR(info[3], 20.0, 1e-9);
  const double circle[5] = {0, 0, 5, 0, 1};
  std::memcpy(data, circle, sizeof circle);
  const int32_t t_circle[3] = {3, 0, 10};
  EXPECT_EQ(SSR_ssr_GetDisplayInfo(t_circle, data, info), 0);
  EXPECT_EQ(std::memcmp(before.data(), &SSRPARM, sizeof SSRPARM), 0);
}

// ---- device conversion, clip tests, dash data ----------------------------------------------------

TEST(SurfaceDevice, ConversionBothWays) {
  SSRPARM.DW = {};
  SSRPARM.DW.UnitsPixel = 2.0;
  SSRPARM.DW.WCenter[0] = 50, SSRPARM.DW.WCenter[1] = 25;
  SSRPARM.DW.CosAngle = 1.0;
  // From the centre (50, 25) at 2 pixels per unit: x = (52 - 50) / 2 = 1 and y = (25 - 21) / 2 =
  // 2. Device y runs down and paper y runs up, hence the reversed difference.
  double p[2] = {52, 21};
  SSR_misc_ConvertDevPap(p);
  EXPECT_DOUBLE_EQ(p[0], 1.0);
  EXPECT_DOUBLE_EQ(p[1], 2.0);
  SSR_misc_ConvertPapDev(p);
  EXPECT_DOUBLE_EQ(p[0], 52.0);
  EXPECT_DOUBLE_EQ(p[1], 21.0);
  SSRPARM.DW.Mirror = 1;
  SSR_misc_ConvertDevPap(p);
  EXPECT_DOUBLE_EQ(p[1], -2.0);
  SSR_misc_ConvertPapDev(p);
  EXPECT_DOUBLE_EQ(p[1], 21.0);
  // A rotated window converts back exactly.
  SSRPARM.DW.Mirror = 0;
  // The test writes the fields directly, so the angle, its cosine and its sine have to be set
  // together to describe the same rotation.
  SSRPARM.DW.Angle = 0.5, SSRPARM.DW.CosAngle = std::cos(0.5), SSRPARM.DW.SinAngle = std::sin(0.5);
  SSRPARM.DW.x = 3, SSRPARM.DW.y = -4;
  double q[2] = {7.5, -9.25};
  SSR_misc_ConvertPapDev(q);
  SSR_misc_ConvertDevPap(q);
  EXPECT_NEAR(q[0], 7.5, 1e-12);
  EXPECT_NEAR(q[1], -9.25, 1e-12);
}

TEST(SurfaceDevice, CellAndPointTests) {
  SSRPARM.DW.Clip[0] = 0, SSRPARM.DW.Clip[1] = 0, SSRPARM.DW.Clip[2] = 100, SSRPARM.DW.Clip[3] = 50;
  const double touching[8] = {-10, 10, 0, 10, 0, 0, -10, 0};  // maxx == xmin
  const double crossing[8] = {-5, 10, 5, 10, 5, 0, -5, 0};
  const double inside[8] = {10, 20, 20, 20, 20, 10, 10, 10};
  // The first test asks for overlap, the second for a cell wholly inside. An edge that merely
  // touches the clip border is no overlap, and the crossing cell passes only the first.
  EXPECT_EQ(SSR_misc_ClipDeviceRect(touching), 0);
  EXPECT_EQ(SSR_misc_ClipDeviceRect2(touching), 0);
  EXPECT_EQ(SSR_misc_ClipDeviceRect(crossing), 1);
  EXPECT_EQ(SSR_misc_ClipDeviceRect2(crossing), 0);
  EXPECT_EQ(SSR_misc_ClipDeviceRect2(inside), 1);
  const double cell[8] = {0, 10, 10, 10, 10, 0, 0, 0};
  const double a[2] = {5, 5}, b[2] = {15, 5};
  EXPECT_EQ(SSR_misc_ClipDeviceRectPoint(cell, a), 1);
  EXPECT_EQ(SSR_misc_ClipDeviceRectPoint(cell, b), 0);
  const double dot[8] = {3, 3, 3, 3, 3, 3, 3, 3};
  EXPECT_EQ(SSR_misc_ClipDeviceRectPoint(dot, a), 0);
  const double huge[8] = {0, 1e300, 1e300, 1e300, 1e300, 0, 0, 0};
  const double far[2] = {-1e300, 1e300};
  (void)SSR_misc_ClipDeviceRectPoint(huge, far);  // saturates, no undefined conversion
  double st[2] = {1, 2}, ed[2] = {30, 40};
  EXPECT_EQ(SSR_misc_ClipWideLine(st, ed, 4.0), 0);
  EXPECT_EQ(st[0], 1.0);
  EXPECT_EQ(ed[1], 40.0);
}

TEST(SurfaceDevice, DashData) {
  int32_t num = -1;
  double dash[16] = {};
  SSRPARM.SystemMode = 2;
  HCPRM.dashsd = 2.5;
  ASSERT_EQ(SSR_misc_GetStyleData(23, &num, dash), 0);
  EXPECT_EQ(std::vector<double>(dash, dash + num), (std::vector<double>{17.5, 2.5, 2.5, 2.5}));
  // A marker: a refused style sets the count to 0 but must not touch the pattern array.
  dash[0] = 42;
  EXPECT_EQ(SSR_misc_GetStyleData(25, &num, dash), -1);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(dash[0], 42);
  struct Case {
    uint32_t style;
    int32_t plot;
    int32_t rcssr20, visual0_rcssr21;
    std::vector<double> want;
  } cases[] = {
      {24, 1, 0, 0, {12.5, 2.5, 2.5, 2.5, 2.5, 2.5}},
      {21, 1, 0, 0, {2.5, 2.5}},
      {19, 0, 0, 0, {1.0}},
      {3, 0, 1, 0, {9.906, 2.286}},
      {14, 0, 1, 0, {44.196, 2.286, 2.286, 2.286, 2.286, 2.286, 2.286, 2.286}},
      {16, 0, 0, 1, {66.0, 2.0, 4.0, 2.0, 4.0, 2.0}},
      {22, 0, 0, 0, {3.0, 1.0}},          // the dash setting of the register
      {5, 0, 0, 0, {6.0, 0.5, 6.0}},      // the style-2 pattern of the register
  };
  // These feed the last two cases, which read their patterns from the register instead of
  // computing them. The cases before them write other entries, so entry 5 survives until its turn.
  SSRMODE.DashLN[0] = 3, SSRMODE.DashLN[1] = 1;
  SSRMODE.DispStyl2[5].Num = 3;
  SSRMODE.DispStyl2[5].Seg[0] = 6.0, SSRMODE.DispStyl2[5].Seg[1] = 0.5, SSRMODE.DispStyl2[5].Seg[2] = 6.0;
  for (const Case& c : cases) {
    // All switches are set again for each case, so none carries over from the case before.
    SSRPARM.SystemMode = c.plot ? 2 : 0;
    SSRMODE.RCSSR[20] = c.rcssr20;
    SSRMODE.VisualMode = 0;
    SSRMODE.Rcssr21 = c.visual0_rcssr21;
    ASSERT_EQ(SSR_misc_GetStyleData(c.style, &num, dash), 0) << c.style;
    EXPECT_EQ(std::vector<double>(dash, dash + num), c.want) << c.style;
    if (c.rcssr20 && c.style <= 17) { EXPECT_EQ(SSRMODE.DispStyl2[c.style].JIS_ID, 9999); }
  }
  int32_t n2 = 7;
  double d2[16] = {};
  C_style2_def_stldt(18, &n2, d2);
  // Style 18 is out of range and leaves the 7 as it was, while style 0 overwrites it.
  EXPECT_EQ(n2, 7);
  C_style2_def_stldt(0, &n2, d2);
  EXPECT_EQ(n2, 2);
  EXPECT_EQ(d2[1], 0.5);
}
