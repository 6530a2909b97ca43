// Hidden-line data: the model's hidden-line style and the hidden stretches
// of primitives, with the element flag, and damaged counts.
#include "../elements/store_fixture.h"
#include "elmtypes.h"
#include "geom_telem.h"
#include "geometry.h"
#include "merpl.h"
#include "neighbour_svc.h"
#include <cmath>
#include <cstring>

namespace {

// Every call stores another element in the model, so a case table that calls this twice works on
// two separate lines.
ELMPTR line() { return store(ELM_LINE, doubles({0.0, 1.0, 0.0, 0.0, 10.0})); }
ELMPTR circle() { return store(ELM_ARC, doubles({0.0, 0.0, 1.0, 0.0, 2.0 * M_PI})); }
ELMPTR point() { return store(ELM_POINT, doubles({1.0, 1.0})); }

// A line/arc stretch as the caller's buffer holds it: {word 0, style word}, start, end.
void stretch(double* at, int32_t style, double from, double to) {
  // The style sits in the second int32 of the first double. That slot is therefore never a
  // meaningful floating-point value and has to be moved bytewise.
  const int32_t words[2] = {0, style};
  std::memcpy(at, words, sizeof(double));
  at[1] = from;
  at[2] = to;
}
int32_t style_word(const double* at) {
  int32_t words[2];
  std::memcpy(words, at, sizeof(double));
  return words[1];
}
// Shifts the element's status word down by VGK_ST_HIDEN and keeps one bit, so other status bits
// cannot affect the answer.
bool hidden_flag(ELMPTR e) {
  int32_t st = 0;
  C_mgqry_getstats(e, &st);
  return (st >> VGK_ST_HIDEN) & 1;
}
// Overwrites the count word of e's stretch record in place.
void poke_count(ELMPTR e, int32_t n) {
  // A failed ASSERT here returns from this helper only; the calling test carries on with the count
  // unchanged.
  int32_t d2 = 0, len = 0;
  ASSERT_EQ(C_mgqry_ptrck2(e, &d2, &len), 0);
  vgk_d4_put(d2 + 3, n);  // block header 2 words, then the record's head word
}

}  // namespace

TEST(HiddenLineStyle, AbsentThenStoredAndInvalidValuesRefused) {
  const int32_t m = open_empty_model();
  EXPECT_EQ(C_parts_gethdsty(m), -4);
  EXPECT_EQ(C_parts_sethdsty(9), 0);
  EXPECT_EQ(C_parts_gethdsty(m), 9);
  // The accepted styles are not one range: 0, 6 and 9 pass here, while 7 and 8 between them are
  // refused.
  for (int32_t bad : {7, -1, 8, 10}) {
    EXPECT_EQ(C_parts_sethdsty(bad), -5) << bad;
    EXPECT_EQ(C_parts_gethdsty(m), 9) << bad;  // unchanged
  }
  for (int32_t ok : {0, 6}) {
    EXPECT_EQ(C_parts_sethdsty(ok), 0);
    EXPECT_EQ(C_parts_gethdsty(m), ok);
  }
  // A stored value out of range reads as invalid.
  const int32_t eight = 8;
  // The setter answers -5 for 8, so the record is written directly under type 5100 to reach the
  // getter's own check.
  ASSERT_EQ(C_mgrpl_repadta(ELMPTR{m, 1}, 1, 5100, 1, &eight), 0);
  EXPECT_EQ(C_parts_gethdsty(m), -5);
  // A model number that was never opened gives -5, not the -4 of a model without a stored style.
  EXPECT_EQ(C_parts_gethdsty(9999), -5);
}

TEST(HiddenLineStretches, CountsAndTypesAreChecked) {
  open_empty_model();
  double buf[6] = {};
  stretch(buf, 0, 0.0, 1.0);
  struct Case {
    ELMPTR e;
    int32_t n;
    int32_t want;
  };
  // Text is a valid element of a type that cannot carry stretches, so even the valid count 1 gives
  // -2.
  const ELMPTR text = store(ELM_TEXT, std::vector<int32_t>(20, 0));
  for (const Case& c : {Case{point(), 2, -7}, Case{point(), -1, -7}, Case{line(), 0, -7}, Case{circle(), -3, -7},
                        Case{text, 1, -2}, Case{ELMPTR{1, 999999}, 1, -1}}) {
    EXPECT_EQ(C_parts_sethdinf(c.e, c.n, buf), c.want) << c.n;
    // The -1 case has no element behind its pointer, so flag and record can be looked up only for
    // the others.
    if (c.want != -1) {
      EXPECT_FALSE(hidden_flag(c.e));
      EXPECT_EQ(C_parts_adsublen(c.e, 1, 5101), 0);  // nothing stored
    }
  }
  // The three failures stay distinct: -2 for an unsuitable type, -3 for a line with nothing
  // stored, -1 for a bad pointer.
  EXPECT_EQ(C_parts_gethdnum(text), -2);
  EXPECT_EQ(C_parts_gethdnum(line()), -3);
  EXPECT_EQ(C_parts_gethdnum(ELMPTR{1, 999999}), -1);
}

TEST(HiddenLineStretches, ThreeStretchesOnALineReadBackAndRemove) {
  open_empty_model();
  const ELMPTR l = line();
  double in[9];
  stretch(in, 10003, 0.5, 1.5);
  stretch(in + 3, 2, 2.0, 3.0);
  stretch(in + 6, 4, 7.25, 9.0);
  ASSERT_EQ(C_parts_sethdinf(l, 3, in), 0);
  EXPECT_TRUE(hidden_flag(l));
  EXPECT_EQ(C_parts_gethdnum(l), 3);
  // One count word plus three stretches of three doubles, two words each: 1 + 3 * 6 = 19.
  EXPECT_EQ(C_parts_adsublen(l, 1, 5101), 19);
  EXPECT_EQ(C_parts_adsublen(l, 2, 5101), 0);
  double out[9] = {};
  ASSERT_EQ(C_parts_gethdinf(l, out), 3);
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  // Stretches are numbered from 1, so 0 and 4 both fall outside the three stored and give -3.
  EXPECT_EQ(C_parts_gethdls(l, 1), 10003);
  EXPECT_EQ(C_parts_gethdls(l, 3), 4);
  EXPECT_EQ(C_parts_gethdls(l, 4), -3);
  EXPECT_EQ(C_parts_gethdls(l, 0), -3);

  // Replaced, not added.
  ASSERT_EQ(C_parts_sethdinf(l, 1, in + 3), 0);
  // The record shrinks to 1 + 6 = 7 words, and stretch 1 is now the former second one, with style
  // 2.
  EXPECT_EQ(C_parts_adsublen(l, 1, 5101), 7);
  EXPECT_EQ(C_parts_gethdls(l, 1), 2);

  C_parts_rmvhdinf(l);
  EXPECT_EQ(C_parts_gethdnum(l), -3);
  EXPECT_FALSE(hidden_flag(l));
}

TEST(HiddenLineStretches, APointHoldsACountOnly) {
  open_empty_model();
  const ELMPTR p = point();
  // A point's record is the count word alone. No stretch data is copied either way, which is why
  // null buffers work here and in the read below, and why asking for a style gives -2.
  ASSERT_EQ(C_parts_sethdinf(p, 1, nullptr), 0);
  EXPECT_EQ(C_parts_adsublen(p, 1, 5101), 1);
  EXPECT_EQ(C_parts_gethdnum(p), 1);
  EXPECT_EQ(C_parts_gethdinf(p, nullptr), 1);
  EXPECT_EQ(C_parts_gethdls(p, 1), -2);
}

TEST(HiddenLineStretches, SplineStretchesAreTenWords) {
  open_empty_model();
  const ELMPTR s = store(ELM_SPLINE, doubles({0, 0, 1, 1, 2, 0}));
  ASSERT_FALSE(s.hp == 0);
  double in[10] = {};
  const int32_t w[2] = {0, 5};
  std::memcpy(in, w, sizeof(double));
  std::memcpy(in + 5, w, sizeof(double));
  in[1] = 1.0, in[9] = 2.0;
  // Both stretches start with style 5; the second gets 6, so reading stretch 2 shows whether the
  // step of five doubles is right.
  reinterpret_cast<int32_t*>(in + 5)[1] = 6;
  ASSERT_EQ(C_parts_sethdinf(s, 2, in), 0);
  // One count word plus two stretches of ten words: 1 + 2 * 10 = 21.
  EXPECT_EQ(C_parts_adsublen(s, 1, 5101), 21);
  EXPECT_EQ(C_parts_gethdls(s, 2), 6);
  double out[10] = {};
  ASSERT_EQ(C_parts_gethdinf(s, out), 2);
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
}

// A count word larger than the record holds is cut to the whole stretches
// stored; a smaller one copies only what it reports (the buffer is sized by
// the count; the sanitizer catches any overrun).
TEST(HiddenLineStretches, DamagedCountsNeverReadPastTheRecordOrTheBuffer) {
  open_empty_model();
  const ELMPTR l = line();
  double in[9];
  for (int32_t k = 0; k < 3; ++k) stretch(in + 3 * k, k, k, k + 1.0);
  ASSERT_EQ(C_parts_sethdinf(l, 3, in), 0);
  struct Case {
    int32_t count, want;
  };
  // The 19-word record has room for (19 - 1) / 6 = 3 stretches, so 1000 is cut to 3. A count of 1
  // is believed although more data follows, and -5 reads as 0.
  for (const Case& c : {Case{1000, 3}, Case{1, 1}, Case{-5, 0}}) {
    poke_count(l, c.count);
    EXPECT_EQ(C_parts_gethdnum(l), c.want) << c.count;
    // Sized to exactly the reported stretches, for example 72 bytes for three, so one stretch too
    // many would overrun it. The minimum of one keeps the request above zero bytes.
    double* buf = static_cast<double*>(C_subcore_malloc(int32_t(std::max(c.want, 1) * 3 * sizeof(double))));
    EXPECT_EQ(C_parts_gethdinf(l, buf), c.want) << c.count;
    if (c.want > 0) {
      EXPECT_EQ(std::memcmp(buf, in, size_t(c.want) * 3 * sizeof(double)), 0);
    }
    C_subcore_free(buf);
    // With the count at 1, stretch 2 is still in the record but must be refused, since the count
    // sets the limit.
    EXPECT_EQ(C_parts_gethdls(l, c.want + 1), -3);
  }
}

TEST(HiddenLineStretches, ATransformMovesTheStretchesWithTheElement) {
  open_empty_model();
  const ELMPTR c = circle();
  double in[3];
  stretch(in, 3, 0.25, 0.5);
  ASSERT_EQ(C_parts_sethdinf(c, 1, in), 0);
  const double identity[5] = {0, 0, 1, 0, 1};
  // A quarter turn, cosine 0 and sine 1. An arc's stretch limits are angles, so 0.25 becomes about
  // 1.82, while the style word and the element flag must survive.
  const double quarter[5] = {0, 0, 0, 1, 1};
  C_geom_telem(identity, quarter, c);
  double out[3] = {};
  ASSERT_EQ(C_parts_gethdinf(c, out), 1);
  EXPECT_EQ(style_word(out), 3);
  EXPECT_NEAR(out[1], 0.25 + M_PI / 2, 1e-9);
  EXPECT_NEAR(out[2], 0.5 + M_PI / 2, 1e-9);
  EXPECT_TRUE(hidden_flag(c));
}
