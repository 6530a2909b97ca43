// The parameter formula language without tables: normalisation, tokens,
// the evaluator's arithmetic, functions, literals and limits, the bounds on
// untrusted formulas, and the parameter-text reader.
#include "pdu.h"
#include "units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Keeps status and value side by side because a zero value alone does not tell whether evaluation
// failed; in the table below 5-5 and LOG(0) both give value 0 with status 1.
struct Result {
  int32_t status;
  double value;
};

// A formula of numbers and functions through the whole road: formsub
// (normalise, compile, evaluate); the status is the evaluator's.
Result eval(const std::string& text) {
  char norm[PDU_FORMULA_MAX + 1];
  // Mode 1 keeps a tab in the text where mode 0 drops it. The buffer has room for PDU_FORMULA_MAX
  // characters and the terminator, so longer texts go straight to C_pdu_formsub in the tests and
  // not through here.
  C_pdu_form_mixed(1, text.c_str(), norm);
  // Compile by hand to see the evaluator's status, which the compiler drops.
  uint8_t stream[PDU_STREAM_MAX] = {};
  const size_t n = std::strlen(norm);
  size_t pos = 0;
  // Each run is a tag byte, a length byte and up to PDU_RUN_MAX characters. The length has only
  // one byte, so a long formula must be split over several runs, and the evaluator has to read
  // across their joints. An empty text writes no run, just the end piece.
  for (size_t i = 0; i < n; i += PDU_RUN_MAX) {
    const size_t k = std::min<size_t>(PDU_RUN_MAX, n - i);
    stream[pos] = PDU_PIECE_TEXT;
    stream[pos + 1] = uint8_t(k);
    std::memcpy(stream + pos + 2, norm + i, k);
    pos += 2 + k;
  }
  stream[pos] = PDU_PIECE_END;
  Result r{};
  r.status = C_pdu_formval(stream, &r.value);
  return r;
}

// The value is compared even when status is 1, so the failing rows also require the evaluator to
// deliver 0.
struct Case {
  const char* text;
  double value;
  int32_t status;
};

TEST(FormulaLanguage, ArithmeticFunctionsAndLiterals) {
  // The scale for the feet and inches literal: 3'4" is 3 * 12 + 4 = 40 inches, and 40 * 25.4 gives
  // 1016. UNITS is global and keeps this value after the test.
  UNITS.upi = 25.4;
  const Case cases[] = {
      {"(1+2)*3", 9, 0},        {"2*(-3)", -6, 0},       {"2*-3", -1, 0},       {"-4", -4, 0},
      {"8/2*2", 8, 0},          {"8-2-1", 5, 0},         {"2+3*4", 14, 0},      {"5 1/2", 5.5, 0},
      {"3'4\"", 1016, 0},       {"1:30", 1.5, 0},        {"2E3", 2000, 0},      {"2E-3", 0.002, 0},
      {"2**10", 1024, 0},       {"(-8)**(1/3)", 0, 1},   {"(-2)**3", -8, 0},    {"MAX(1,-2,3)", 3, 0},
      {"MIN(4,-2,3)", -2, 0},   {"BTW(5,1,3)", 3, 0},    {"BTW(0,1,3)", 1, 0},  {"BTW(5,1)", 0, 1},
      {"SIN(180)", 0, 1},       {"SIN(-270)", 1, 0},     {"COS(180)", -1, 0},   {"TAN(90)", 1e10, 0},
      {"TAN(-90)", -1e10, 0},   {"ATAN(1,-1)", 135, 0},  {"ASIN(2)", 90, 0},    {"ACOS(-2)", 180, 0},
      {"INT(-1.5)", -2, 0},     {"INT(2.7)", 2, 0},      {"I(2.5)", 3, 0},      {"LOG(1000)", 3, 0},
      {"LOG(-1)", 0, 1},        {"LOG(0)", 0, 1},        {"1+2,3", 3, 0},       {"7/0", 7, 0},
      {"5-5", 0, 1},            {"2*SIN(30)+1", 2, 0},   {"ABS(SIN(-30))*4", 2, 0},
      {"MAX(1,2)*3", 6, 0},     {"10-MAX(1,2+3)", 5, 0}, {"0*LOG(0)", 0, 1},    {"1E16", 0, 1},
  };
  for (const Case& c : cases) {
    const Result r = eval(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    // The tolerance is relative for large values and absolute below 1: TAN(90) may be off by 10
    // from 1e10, while a zero may be off by 1e-9. That is too loose to prove an exact zero, so
    // SIN(180) is compared again after the loop.
    EXPECT_NEAR(r.value, c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << c.text;
  }
  EXPECT_EQ(eval("SIN(180)").value, 0.0);  // exactly, not 1e-16
}

// The length argument counts characters, the decimal point included, so 17 characters here hold 16
// digits.
TEST(FormulaLanguage, LiteralDigitsAndLimits) {
  double v = 0;
  ASSERT_EQ(C_pdu_tstvgs("123456.7890123456", 17, &v), 0);
  EXPECT_DOUBLE_EQ(v, 123456.7890123456);
  ASSERT_EQ(C_pdu_tstvgs("123456.78901234567", 18, &v), 0);  // the 17th digit is ignored
  EXPECT_DOUBLE_EQ(v, 123456.7890123456);
  ASSERT_EQ(C_pdu_tstvgs("0.00012", 7, &v), 0);  // leading zeros are not counted
  EXPECT_DOUBLE_EQ(v, 0.00012);
  EXPECT_EQ(C_pdu_tstvgs("1000000000000000", 16, &v), 1);  // reaches 1e15
  // An operand that reaches the limit fails the whole sum.
  EXPECT_EQ(eval("1000000000000000+1").status, 1);
}

// 130 operands evaluate, 131 fail: every entry the evaluator makes counts.
TEST(FormulaLanguage, OperandLimitAndNesting) {
  std::string sum = "1";
  for (int i = 1; i < 130; ++i) sum += "+1";
  EXPECT_EQ(eval(sum).value, 130);
  EXPECT_EQ(eval(sum + "+1").status, 1);

  // Deep parentheses are a depth counter: 255 levels around 1 give 1.
  EXPECT_EQ(eval(std::string(255, '(') + "1" + std::string(255, ')')).value, 1);
  // Each function call makes two entries: 150 nested calls fail at the limit.
  std::string calls;
  // The text is 451 characters long, so the length limit is not what stops it: 150 calls at two
  // entries each need 300, far more than the 130 available.
  for (int i = 0; i < 150; ++i) calls += "I(";
  calls += "1" + std::string(150, ')');
  const Result r = eval(calls);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.value, 0);
}

TEST(FormulaLanguage, HostileTextsAreBounded) {
  // Starts at a nonzero value so that the refused formula must be seen to write 0.
  double v = 7;
  // Deliberate: a formula longer than 512 bytes is refused rather than read
  // past its bounds.
  EXPECT_EQ(C_pdu_formsub(0, std::string(600, '1').c_str(), &v), -2);
  EXPECT_EQ(v, 0);
  // 512 open parentheses: accepted length, evaluates to nothing.
  EXPECT_EQ(C_pdu_formsub(0, std::string(512, '(').c_str(), &v), 0);
  EXPECT_EQ(v, 0);
  // A run of 256 digits is refused by the compiler without evaluation.
  EXPECT_EQ(C_pdu_formsub(0, std::string(256, '1').c_str(), &v), 0);
  EXPECT_EQ(v, 0);
  // A stream whose runs claim more bytes than the stream has fails.
  uint8_t bad[PDU_STREAM_MAX];
  std::memset(bad, '1', sizeof bad);
  // A header of two bytes plus 255 claimed bytes makes a step of 257. The loop condition keeps
  // both header writes inside the array, and no end piece is written.
  for (int p = 0; p + 2 <= PDU_STREAM_MAX; p += 257) bad[p] = PDU_PIECE_TEXT, bad[p + 1] = 255;
  EXPECT_EQ(C_pdu_formval(bad, &v), 1);
  // A value piece that is not finite fails the formula.
  uint8_t nan[12] = {PDU_PIECE_VALUE, 8};
  const double q = std::nan("");
  std::memcpy(nan + 2, &q, 8);
  EXPECT_EQ(C_pdu_formval(nan, &v), 1);
  EXPECT_EQ(v, 0);
}

TEST(FormulaLanguage, NormalisationAndTokens) {
  char out[64];
  // The blank between a whole number and its fraction becomes a plus sign, which is how 5 1/2
  // evaluates to 5.5; the other blanks and the tab vanish.
  C_pdu_form_mixed(0, "5 1/2 + max( a ,\tb)", out);
  EXPECT_STREQ(out, "5+1/2+MAX(A,B)");
  C_pdu_form_mixed(1, "a\tb", out);
  EXPECT_STREQ(out, "A\tB");

  struct Tok {
    const char* text;
    int32_t type, len;
  };
  // The length covers leading blanks, as in " +" with 2, but not the character that ends the
  // token: 12.5+ gives 4 and SIN( gives 3.
  const Tok toks[] = {{"12.5+", 0, 4}, {"2E(-3)", 0, 5}, {"SIN(", 0, 3}, {"AB12+", 1, 4},
                      {"  X", 3, 2},   {" +", 2, 2},     {"#?1+", 3, 3}};
  for (const Tok& t : toks) {
    int32_t len = 0;
    EXPECT_EQ(C_pdu_form_token(0, t.text, &len), t.type) << t.text;
    EXPECT_EQ(len, t.len) << t.text;
  }
  EXPECT_EQ(C_pdu_regfcn("ATAN", 4), 4);
  // Blanks around a name are ignored, but the whole name must match: ATANH is not taken for ATAN
  // and gives 0.
  EXPECT_EQ(C_pdu_regfcn(" I ", 3), 12);
  EXPECT_EQ(C_pdu_regfcn("ATANH", 5), 0);
}

TEST(FormulaLanguage, ParameterTextNames) {
  char name[PDU_NAME_LEN];
  int32_t off = -1;
  EXPECT_EQ(C_pdu_lexprm("  len1 = 12.5", 13, name, &off), 0);
  // The name is padded with blanks to PDU_NAME_LEN and compared by explicit length, not as a
  // terminated string.
  EXPECT_EQ(std::string(name, PDU_NAME_LEN), "LEN1" + std::string(16, ' '));
  // The offset counts from 0 and points at the first character of the value, past the blank after
  // the equals sign.
  EXPECT_EQ(off, 9);
  EXPECT_EQ(C_pdu_lexprm("1A=2", 4, name, &off), 1);
  EXPECT_EQ(C_pdu_lexprm("A 2", 3, name, &off), 2);
  EXPECT_EQ(C_pdu_lexprm("A=  ", 4, name, &off), 2);
}

}  // namespace

namespace {

TEST(FormulaConditions, ComparisonsCombinedByDepth) {
  // A result of 0 stands for a false condition and also for a text without a comparison or with a
  // dangling ||, so callers cannot tell these apart; C_pdu_text_logic gives separate codes for
  // malformed texts.
  const std::pair<const char*, int32_t> cases[] = {
      {"1<2", 1},           {"2<=1", 0},          {"1+1==2", 1},          {"3!=3", 0},
      {"1>2||2>1", 1},      {"1>2&&2>1", 0},      {"(1>2||2>1)&&3==3", 1}, {"1>2||(2>1&&3==4)", 0},
      {"(2+1)*2>=6", 1},    {"no comparison", 0}, {"1<2||", 0},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(C_pdu_form_logic(text), want) << text;
}

TEST(FormulaConditions, ParametricFileLines) {
  EXPECT_EQ(C_pdu_text_keyword("  "), 0);
  EXPECT_EQ(C_pdu_text_keyword("* note"), 9);
  EXPECT_EQ(C_pdu_text_keyword("PARAMETRIC-FILE-V3.10  "), 1);
  EXPECT_EQ(C_pdu_text_keyword("CONDITION-STATEMENT"), 3);
  EXPECT_EQ(C_pdu_text_keyword("VARIABLE-STATEMENT x"), -1);

  char cond[PDU_FORMULA_MAX + 1];
  // A negative result marks a line that starts as a conditional statement but ends wrongly, such
  // as IF without THEN. IFA>1 gives 0, since without a blank after IF it is not a conditional at
  // all.
  const std::pair<const char*, int32_t> ifs[] = {{"IF A>1 THEN", 1}, {"ELSE IF B<2 THEN", 4}, {"ELSE", 2},
                                                  {"ENDIF", 3},      {"ENDIF x", -1},        {"ELSE A", -1},
                                                  {"IF A>1", -1},    {"IFA>1 THEN", 0},      {"X=1", 0}};
  for (const auto& [line, want] : ifs) EXPECT_EQ(C_pdu_text_ifthen(line, cond), want) << line;
  C_pdu_text_ifthen("ELSE IF B < 2 THEN", cond);
  // The condition comes back with its inner blanks, not normalised as the formula from
  // C_pdu_text_parm is.
  EXPECT_STREQ(cond, "B < 2");

  EXPECT_EQ(C_pdu_text_form(""), 0);
  EXPECT_EQ(C_pdu_text_form("A = 1"), 1);
  EXPECT_EQ(C_pdu_text_form("A == 1"), 2);
  EXPECT_EQ(C_pdu_text_form("A ="), -1);

  char name[16], form[PDU_FORMULA_MAX + 1];
  EXPECT_EQ(C_pdu_text_parm("len = 5 1/2", name, form), 0);
  EXPECT_STREQ(name, "LEN");
  EXPECT_STREQ(form, "5+1/2");
  EXPECT_EQ(C_pdu_text_parm("L = (1", name, form), -2);
  EXPECT_EQ(C_pdu_text_parm("1L = 1", name, form), -1);
  // Eight characters are the longest name accepted.
  EXPECT_EQ(C_pdu_text_name("ABCDEFGH"), 0);
  EXPECT_EQ(C_pdu_text_name("ABCDEFGHI"), -1);
  EXPECT_EQ(C_pdu_text_rsvword("ENDIF"), 1);
  EXPECT_EQ(C_pdu_text_rsvword("ATAN"), 0);
  EXPECT_EQ(C_pdu_text_rsvword("WIDTH"), -1);

  // The codes tell the kinds of error apart: A+ and A*( stop where an operand is due (-4), while
  // *A and A+) have an operator or a closing parenthesis in its place (-6). In A***2 the first two
  // stars form the power operator and the third is the error.
  const std::pair<const char*, int32_t> forms[] = {
      {"A+2*SIN(30)", 0}, {"2E-3*(A-1)", 0}, {"A#1", -1}, {"2X", -2},  {"SIN+1", -2},
      {"FOO(1)", -3},     {"A+", -4},        {"A*(", -4}, {"A***2", -5}, {"*A", -6}, {"A+)", -6}};
  for (const auto& [f, want] : forms) EXPECT_EQ(C_pdu_text_prmfn(f), want) << f;

  int32_t len = 0;
  // Returns 0 when a connective follows the comparison and -1 when it is the last; the length 3
  // covers A>1 without the connective.
  EXPECT_EQ(C_pdu_text_getref("A>1||B<2", &len), 0);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(C_pdu_text_getref("A>1", &len), -1);
  char l[64], r[64];
  EXPECT_EQ(C_pdu_text_chkref("A+1 >= B", l, r), 0);
  EXPECT_STREQ(l, "A+1");
  EXPECT_STREQ(r, "B");
  // A single equals sign is an assignment, not a comparison, so no operator is found.
  EXPECT_EQ(C_pdu_text_chkref("A = B", l, r), -1);
  EXPECT_EQ(C_pdu_text_chkref("A<B<C", l, r), -2);
  EXPECT_EQ(C_pdu_text_chkref("<B", l, r), -3);
  EXPECT_EQ(C_pdu_text_chkref("A<", l, r), -4);

  EXPECT_EQ(C_pdu_text_logic("(A>1||B<2)&&C==3"), 0);
  EXPECT_EQ(C_pdu_text_logic("(A>1"), -11);
  EXPECT_EQ(C_pdu_text_logic("A>1&&"), -10);
  EXPECT_EQ(C_pdu_text_logic("A+>1"), -12);
  EXPECT_EQ(C_pdu_text_logic("A>FOO(1)"), -13);
}

}  // namespace
