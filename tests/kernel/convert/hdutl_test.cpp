// Hidden-line pieces: the readers of an element's pieces and the model's
// hidden style with their status codes, the hidden style of an element,
// position and range comparison, the temporary style swap, and the position
// walk of spline-like elements over a recording range drawing.
#include "convert_fixture.h"

namespace {

// Range drawings seen by the position walk: positions and the header style
// in force while drawing.
struct Drawn {
  // A position is a bay number plus a parameter from 0 to 1 within it: (2, 0.25) lies a quarter
  // into bay 2, and (1, 1) is the same place as (2, 0).
  int32_t bay1;
  double u1;
  int32_t bay2;
  double u2;
  int32_t style;
  double offset;
};
std::vector<Drawn> g_drawn;

// The style is not passed to the range drawing; it is read from the element header at the time of
// the call, where the walk must have put it.
int32_t record_range(const int32_t* ptr, int32_t, int32_t bay1, double u1, int32_t bay2, double u2, double offset) {
  g_drawn.push_back({bay1, u1, bay2, u2, C_mgqry_gethls(ELMPTR{ptr[0], ptr[1]}), offset});
  return int32_t(g_drawn.size()) + 40;  // distinct results: the walk must return the last one
}

// 10-word piece records of splines and multi-lines.
std::vector<int32_t> spline_pieces(const std::vector<std::vector<double>>& ranges, int32_t code = 0) {
  // Each record is 10 words: word 0 stays 0, word 1 is the code, words 2 to 9 are start bay, start
  // parameter, end bay and end parameter as doubles. No count word comes first; a test that stores
  // the block must add it.
  std::vector<int32_t> w(10 * ranges.size());
  for (size_t i = 0; i < ranges.size(); ++i) {
    w[10 * i + 1] = code;
    std::memcpy(&w[10 * i + 2], ranges[i].data(), 4 * sizeof(double));
  }
  return w;
}

}  // namespace

TEST_F(ConvertModel, PieceReadersAnswerCountsAndStatusCodes) {
  const ELMPTR plain = line(0, 10);
  const ELMPTR split = line(0, 10);
  set_pieces(split, {{2, 4, 10002}, {6, 8, 0}});
  const ELMPTR text = element(1000, {0, 0, 0});
  const ELMPTR point = element(1, {1, 2});
  // One word: the count 5 with no record behind it. Both gethdnum and gethdinf repeat that 5 for
  // the point, so the number alone does not prove that records exist.
  ASSERT_EQ(C_mgrpl_repadta(point, 1, QD_HD_PIECES, 1, std::vector<int32_t>{5}.data()), 0);

  // Negative answers tell the reasons apart: -1 for a pointer that names no element, -2 for an
  // element of an unsuitable type, -3 for a suitable element without pieces.
  EXPECT_EQ(QDIMPORT_hdutl_gethdnum(P(split)), 2);
  EXPECT_EQ(QDIMPORT_hdutl_gethdnum(P(plain)), -3);
  EXPECT_EQ(QDIMPORT_hdutl_gethdnum(P(text)), -2);
  EXPECT_EQ(QDIMPORT_hdutl_gethdnum(P(point)), 5);
  EXPECT_EQ(QDIMPORT_hdutl_gethdnum(P(ELMPTR{split.mno, split.hp + 1})), -1);
  EXPECT_EQ(QDIMPORT_hdutl_gethdnum(P(ELMPTR{999, 1})), -1);

  int32_t len = -1;
  EXPECT_EQ(QDIMPORT_hdutl_adsublen(P(split), 1, QD_HD_PIECES, &len), 0);
  EXPECT_EQ(len, 13);
  EXPECT_EQ(QDIMPORT_hdutl_adsublen(P(split), 2, QD_HD_PIECES, &len), 1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(QDIMPORT_hdutl_adsublen(P(plain), 1, QD_HD_PIECES, &len), 1);

  std::vector<int32_t> buf(13, -7);
  EXPECT_EQ(QDIMPORT_hdutl_gethdinf(P(split), buf.data()), 2);
  double s2 = 0, e2 = 0;
  std::memcpy(&s2, &buf[6 + 2], 8);
  std::memcpy(&e2, &buf[6 + 4], 8);
  EXPECT_EQ(buf[1], 10002);
  EXPECT_EQ(s2, 6.0);
  EXPECT_EQ(e2, 8.0);
  EXPECT_EQ(buf[12], -7);  // word 0 (the count) is not copied
  EXPECT_EQ(QDIMPORT_hdutl_gethdinf(P(point), buf.data()), 5);
  EXPECT_EQ(QDIMPORT_hdutl_gethdinf(P(plain), buf.data()), -3);
  EXPECT_EQ(QDIMPORT_hdutl_gethdinf(P(text), buf.data()), -2);

  EXPECT_EQ(QDIMPORT_hdutl_gethdls(P(split), 1), 10002);
  EXPECT_EQ(QDIMPORT_hdutl_gethdls(P(split), 2), 0);
  EXPECT_EQ(QDIMPORT_hdutl_gethdls(P(split), 0), -3);
  EXPECT_EQ(QDIMPORT_hdutl_gethdls(P(split), 3), -3);
  EXPECT_EQ(QDIMPORT_hdutl_gethdls(P(point), 1), -2);
  EXPECT_EQ(QDIMPORT_hdutl_gethdls(P(ELMPTR{split.mno, 0}), 1), -1);
}

TEST_F(ConvertModel, PieceCountBeyondTheRecordsIsCutToWholeRecords) {
  const ELMPTR e = line(0, 10);
  set_pieces(e, {{2, 4, 10002}}, /*count=*/1000);
  // Room for one record: the block has 7 words, and (7 - 1) / 6 is 1, whatever count is claimed.
  // Copying 1000 records would run far past this buffer.
  std::vector<int32_t> buf(7, 0);
  EXPECT_EQ(QDIMPORT_hdutl_gethdinf(P(e), buf.data()), 1);
  EXPECT_EQ(QDIMPORT_hdutl_gethdls(P(e), 2), -3);  // the claimed second piece is not there

  // The converter draws the one piece that exists.
  ASSERT_EQ(QDIMPORT_creatln(P(e)), 0);
  EXPECT_EQ(segments().size(), 3u);
}

TEST_F(ConvertModel, SplinePieceStyleWordsAreTenWordsApart) {
  const ELMPTR spl = element(15, {0, 0, 0, 0});
  std::vector<int32_t> w = spline_pieces({{1, 0, 1, 0.5}, {2, 0, 2, 0.5}});
  w.insert(w.begin(), 2);
  // Count word, first record of 10 words, then word 1 of the second record: word 12. Counting in
  // 6-word records would land on word 8, inside the positions of the first piece.
  w[1 + 10 + 1] = 10005;
  ASSERT_EQ(C_mgrpl_repadta(spl, 1, QD_HD_PIECES, int32_t(w.size()), w.data()), 0);
  int32_t h = -1;
  EXPECT_EQ(QDIMPORT_hdutl_gethdstyle(P(spl), 1, &h), 0);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(QDIMPORT_hdutl_gethdstyle(P(spl), 2, &h), 1);
  EXPECT_EQ(h, 5);
}

TEST_F(ConvertModel, OwnHiddenStylesOfPieces) {
  struct Case {
    int32_t code, result, style;
  } cases[] = {{10000, 1, 0}, {10002, 1, 2}, {10006, 1, 6}, {10009, 1, 9}, {10007, 0, -1},
               {10008, 0, -1}, {9999, 0, -1}, {2, 0, -1},    {-10002, 0, -1}};
  for (const Case& c : cases) {
    const ELMPTR e = line(0, 10);
    set_pieces(e, {{2, 4, c.code}});
    // Preset to -1 to show that a refused code leaves the output alone: the codes with s 0, 2, 6
    // and 9 are taken, s 7 and 8 and the codes below 10000 are not.
    int32_t h = -1;
    EXPECT_EQ(QDIMPORT_hdutl_gethdstyle(P(e), 1, &h), c.result) << c.code;
    EXPECT_EQ(h, c.style) << c.code;
  }
}

TEST_F(ConvertModel, ModelHiddenStyle) {
  EXPECT_EQ(QDIMPORT_hdutl_gethdsty(model_), -4);
  struct Case {
    // -4 means that there is no style to read, -5 that the stored one is refused: 7, -1 and a
    // block of two words. 0x00030002 is accepted and handed back whole, so a result need not be a
    // small number.
    std::vector<int32_t> words;
    int32_t result;
  } cases[] = {{{9}, 9},  {{0}, 0},          {{6}, 6},   {{7}, -5},
               {{-1}, -5}, {{0x00030002}, 0x00030002}, {{3, 4}, -5}};
  for (const Case& c : cases) {
    set_model_style(c.words);
    EXPECT_EQ(QDIMPORT_hdutl_gethdsty(model_), c.result) << c.words[0];
  }
  EXPECT_EQ(QDIMPORT_hdutl_gethdsty(999), -4);
}

TEST_F(ConvertModel, ElementHiddenStyleFallsBackToTheModel) {
  const ELMPTR own = line(0, 10);
  set_pieces(own, {{2, 4, 10003}, {6, 8, 10009}});
  const ELMPTR none = line(0, 10);
  set_pieces(none, {{2, 4, 0}, {6, 8, 10002}});  // only the first record counts

  EXPECT_EQ(QDIMPORT_hdutl_elmhdstyle(P(own)), 3);
  EXPECT_EQ(QDIMPORT_hdutl_elmhdstyle(P(none)), -4);
  // Until here the model has no hidden style and the fallback answers -4. With it set, the element
  // with its own style still answers 3.
  set_model_style({9});
  EXPECT_EQ(QDIMPORT_hdutl_elmhdstyle(P(own)), 3);
  EXPECT_EQ(QDIMPORT_hdutl_elmhdstyle(P(none)), 9);
}

TEST_F(ConvertModel, PositionsCoincideWithinTheToleranceAndAcrossAnEllipseTurn) {
  struct Case {
    // With subgt 1, four bays make a full turn: (4, 1) is position 5, which wraps to 1. Only the
    // first position wraps, so (1, 0) against (5, 0) differs, and with subgt 0 or 3 position 5
    // stays apart from 1. The tolerance lies between 0.0005 and 0.002.
    int32_t subgt;
    double p1[2], p2[2];
    int32_t same;
  } cases[] = {
      {0, {1, 0.5}, {1, 0.5}, 1},    {0, {2, 0}, {1, 1}, 1},          {0, {2, 0}, {1, 0.9995}, 1},
      {0, {2, 0}, {1, 0.998}, 0},    {0, {5, 0}, {1, 0}, 0},          {1, {5, 0}, {1, 0}, 1},
      {1, {4, 1}, {1, 0.0004}, 1},   {1, {1, 0}, {5, 0}, 0},          {3, {5, 0}, {1, 0}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QDIMPORT_hdutl_chkrelimdata(c.subgt, c.p1, c.p2), c.same)
        << c.subgt << " " << c.p1[0] << "+" << c.p1[1] << " / " << c.p2[0] << "+" << c.p2[1];

  const double r1[4] = {1, 0, 2, 0.5}, r2[4] = {0, 1, 2, 0.5}, r3[4] = {1, 0, 2, 0.6}, r4[4] = {5, 0, 6, 0.5};
  EXPECT_EQ(QDIMPORT_hdutl_chkhidrelimdata(0, r1, r2), 1);
  EXPECT_EQ(QDIMPORT_hdutl_chkhidrelimdata(0, r1, r3), 0);
  EXPECT_EQ(QDIMPORT_hdutl_chkhidrelimdata(0, r4, r1), 0);
  EXPECT_EQ(QDIMPORT_hdutl_chkhidrelimdata(1, r4, r1), 1);
}

TEST_F(ConvertModel, StyleSwapWritesTheOwnStyleBack) {
  const ELMPTR e = line(0, 10, /*style=*/4);
  // The variable carries the new style in and the old one out, so a second call with the same
  // variable restores the element.
  int32_t s = 2;
  EXPECT_EQ(QDIMPORT_setstyle(P(e), &s), 0);
  EXPECT_EQ(C_mgqry_gethls(e), 2);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(QDIMPORT_setstyle(P(e), &s), 0);
  EXPECT_EQ(C_mgqry_gethls(e), 4);
  EXPECT_EQ(s, 2);
}

TEST_F(ConvertModel, PositionWalkSplitsAtPiecesInOwnAndHiddenStyles) {
  const ELMPTR e = element(15, {0, 0, 0, 0}, /*style=*/1);
  const double range[4] = {1, 0, 4, 1};
  struct Case {
    const char* name;
    std::vector<std::vector<double>> pieces;
    // The hidden style comes from this argument, not from the records, whose code is 0 here. Style
    // 9 drops the hidden ranges, while style 0 is still drawn.
    int32_t hstyle;
    std::vector<Drawn> expect;
  } cases[] = {
      {"middle", {{2, 0.25, 2, 0.75}}, 2,
       {{1, 0, 2, 0.25, 1, 0}, {2, 0.25, 2, 0.75, 2, 0}, {2, 0.75, 4, 1, 1, 0}}},
      {"at start", {{1, 0, 1, 0.5}}, 3, {{1, 0, 1, 0.5, 3, 0}, {1, 0.5, 4, 1, 1, 0}}},
      {"to end", {{3, 0, 4, 1}}, 3, {{1, 0, 3, 0, 1, 0}, {3, 0, 4, 1, 3, 0}}},
      {"invisible", {{2, 0, 2, 0.5}, {3, 0, 3, 0.5}}, 9,
       {{1, 0, 2, 0, 1, 0}, {2, 0.5, 3, 0, 1, 0}, {3, 0.5, 4, 1, 1, 0}}},
      {"two", {{2, 0, 2, 0.5}, {3, 0, 3, 0.5}}, 0,
       {{1, 0, 2, 0, 1, 0}, {2, 0, 2, 0.5, 0, 0}, {2, 0.5, 3, 0, 1, 0}, {3, 0, 3, 0.5, 0, 0},
        {3, 0.5, 4, 1, 1, 0}}},
  };
  for (const Case& c : cases) {
    g_drawn.clear();
    const std::vector<int32_t> w = spline_pieces(c.pieces);
    const int32_t r = QDIMPORT_hdutl_poswalk(P(e), 0, 4, range, int32_t(c.pieces.size()), w.data(), c.hstyle,
                                             0.0, record_range);
    ASSERT_EQ(g_drawn.size(), c.expect.size()) << c.name;
    EXPECT_EQ(r, int32_t(g_drawn.size()) + 40) << c.name;
    for (size_t i = 0; i < c.expect.size(); ++i) {
      EXPECT_EQ(g_drawn[i].bay1, c.expect[i].bay1) << c.name << " " << i;
      EXPECT_EQ(g_drawn[i].u1, c.expect[i].u1) << c.name << " " << i;
      EXPECT_EQ(g_drawn[i].bay2, c.expect[i].bay2) << c.name << " " << i;
      EXPECT_EQ(g_drawn[i].u2, c.expect[i].u2) << c.name << " " << i;
      EXPECT_EQ(g_drawn[i].style, c.expect[i].style) << c.name << " " << i;
    }
    EXPECT_EQ(C_mgqry_gethls(e), 1) << c.name;
  }
}

TEST_F(ConvertModel, PositionWalkCarriesTheOffsetAndAnswersOneWithoutPieces) {
  const ELMPTR e = element(15, {0, 0, 0, 0});
  const double range[4] = {1, 0, 2, 1};
  const std::vector<int32_t> w = spline_pieces({{1, 0.5, 2, 0.5}});
  g_drawn.clear();
  // The count decides: with 0 the record in w is ignored, nothing is drawn and the answer is 1.
  EXPECT_EQ(QDIMPORT_hdutl_poswalk(P(e), 2, 2, range, 0, w.data(), 0, 1.5, record_range), 1);
  EXPECT_TRUE(g_drawn.empty());
  // Style 9 skips the piece, leaving (1, 0) to (1, 0.5) and (2, 0.5) to (2, 1): two ranges, so 42.
  EXPECT_EQ(QDIMPORT_hdutl_poswalk(P(e), 2, 2, range, 1, w.data(), 9, 1.5, record_range), 42);
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_EQ(g_drawn[0].offset, 1.5);
  EXPECT_EQ(g_drawn[1].offset, 1.5);
}
