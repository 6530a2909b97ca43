// Parametric design against the real element store: parameter tables and
// the global link, the dimension-text reader, the load conversion, the
// dissolving of parametric sets and the release of a model's parametric
// data, and the assignment list, undo table and drafting variables.
#include "../elements/store_fixture.h"
#include "parts.h"
#include "adm.h"
#include "cptxt.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "pdu.h"
#include "units.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Builds small parametric drawings in a model and checks what the parameter tables, expressions,
// dimension texts, load conversion, release and undo table make of them. Helpers store sets, data
// members and texts through the element store and read results back from its words. The Parametric
// fixture opens an empty model for each of its tests; the drafting-variable test resets its own
// table instead. Order matters: names are defined before formulas use them, and conversion runs
// before release. Table calls take names as unterminated blank-padded fields, so pad's argument
// must not exceed PDU_NAME_LEN, or the blank count wraps.
std::string pad(const std::string& s) { return s + std::string(PDU_NAME_LEN - s.size(), ' '); }

// The text call takes its parameters as 32-bit words, so the five floats are copied as raw bits
// into words 0 to 4; the other nine stay zero.
std::vector<int32_t> text_params() {
  std::vector<int32_t> p(14, 0);
  const float reals[5] = {2.5f, 3.0f, 1.0f, 0.5f, 0.25f};
  std::memcpy(p.data(), reals, sizeof reals);
  return p;
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value, so after a
// failure the caller goes on with whatever handle t holds. Presetting iret to -1 makes a call that
// leaves it untouched count as failed.
ELMPTR text(const std::string& chars) {
  const double at[2] = {1.0, 2.0};
  const auto prm = text_params();
  ELMPTR t{};
  int32_t iret = -1;
  C_merpl_puttxt(1, at, prm.data(), int32_t(chars.size()), chars.c_str(), &t, &iret);
  EXPECT_EQ(iret, 0);
  return t;
}

ELMPTR make_set(int32_t type, int32_t sub) {
  int32_t name = 0, err = -1;
  ELMPTR s{};
  C_mecrt_makset(type, sub, 4, &name, &s, &err);
  EXPECT_EQ(err, 0);
  return s;
}

// The order of members matters, since tests read them back by position. A failed ASSERT leaves
// just this helper; the calling test runs on.
void add(ELMPTR set, std::vector<ELMPTR> members) {
  int32_t err = -1;
  C_merpl_addmem(set, int32_t(members.size()), 0x7FFF, members.data(), &err);
  ASSERT_EQ(err, 0);
}

// The value goes first because value_of reads the first double of the data member.
ELMPTR set_data(double value) { return store(ELM_SET_DATA, doubles({value, 0})); }
ELMPTR line() { return store(ELM_LINE, doubles({0, 1, 0, 0, 2})); }

int32_t pdu_member_count(ELMPTR set) {
  int32_t isaset = 0, kids = 0, parents = 0, dlen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parents, &dlen);
  return kids;
}

// k counts from 0, so 2 is the last member of a set of three.
ELMPTR pdu_member_at(ELMPTR set, int32_t k) {
  ELMPTR m[1] = {};
  C_meqry_getmem(set, 1, k, m);
  return m[0];
}

// Header addresses are read in the current model, so the element's model is made current first.
// The data begins two words after the address kept in HW_DATA1, the same offset the merge test
// uses to fill a table.
double value_of(ELMPTR sdt) {
  C_mltmi_micrnt(sdt.mno);
  return vgk_d8(vgk_h4(sdt.hp + HW_DATA1) + 2);
}

// Hands back the query's own result, which is -1 without a table and otherwise tells the table's
// size, not how many names it holds; that count goes to named.
int32_t slots(int32_t iopt, int32_t* named = nullptr) {
  ELMPTR t{};
  int32_t n = 0;
  const int32_t s = C_pdu_qrycptb(iopt, &t, &n);
  if (named) *named = n;
  return s;
}

// idx counts from 0. The name comes back without a terminator, so the string is built from its
// fixed length, and an empty slot yields all blanks.
std::string slot_name(int32_t iopt, int32_t idx) {
  ELMPTR t{};
  int32_t n = 0;
  C_pdu_qrycptb(iopt, &t, &n);
  char name[PDU_NAME_LEN];
  double v;
  int32_t info[4];
  EXPECT_EQ(C_pdu_rtcprm(t, idx, name, nullptr, &v, info), 0);
  return std::string(name, PDU_NAME_LEN);
}

// A parametric dimension: a 3031 set {data, dimension group {data, text}}.
struct ParamDim {
  // sdt is the data member inside the dimension, which carries the value; the set's own data
  // member is not kept.
  ELMPTR set, dim, sdt, txt;
};
// The outer set gets its data member first and the dimension second, so a member added by the
// conversion lands at index 2. The sign of value matters: the conversion takes a negative one as
// the mark of a formula.
ParamDim param_dim(double value, const std::string& chars, int32_t sub = 0) {
  ParamDim p;
  p.dim = make_set(ELM_DIMENSION, 0);
  p.sdt = set_data(value);
  p.txt = text(chars);
  add(p.dim, {p.sdt, p.txt});
  p.set = make_set(ELM_PARAM_DIM_SET, sub);
  add(p.set, {set_data(0), p.dim});
  return p;
}

// Walks the headers of the current model from 1 in steps of HW_WORDS. A zero data address marks an
// erased element, which must be passed over before its type is read.
int32_t count_type(int32_t gt) {
  int32_t n = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (vgk_h4(hp + HW_DATA1) != 0 && vgk_elm_type(hp) == gt) ++n;
  return n;
}

struct Parametric : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(open_empty_model(), 0);
    UNITS.upi = 25.4;
    // The status is global and the link test leaves link_mode at 1; without this reset, later
    // formulas could take a global's value instead of the local one.
    PDSTAT = {};
    KANJI.putsgt = 0;  // single-byte texts
  }
};

// ---- tables -------------------------------------------------------------------------

TEST_F(Parametric, TablesGrowByEightAndKeepNamesSorted) {
  EXPECT_EQ(slots(1), -1);
  // The names arrive out of order, so finding A, B, C in slots 0 to 2 shows that adding sorts
  // them.
  for (const char* n : {"B", "A", "C"}) ASSERT_EQ(C_pdu_prmadd(pad(n).c_str(), 1.0), 0);
  EXPECT_EQ(slots(1), 7);
  EXPECT_EQ(slot_name(1, 0), pad("A"));
  EXPECT_EQ(slot_name(1, 1), pad("B"));
  EXPECT_EQ(slot_name(1, 2), pad("C"));
  EXPECT_EQ(C_pdu_prmadd(pad("B").c_str(), 9.0), 2);  // exists: nothing changes
  double v = 0;
  // The result is the slot index, 1 for B behind A; the value 1.0 shows that the refused add left
  // the entry alone.
  EXPECT_EQ(C_pdu_prmval(1, pad("B").c_str(), &v), 1);
  EXPECT_EQ(v, 1.0);
  // Three names plus four make seven, which still fit the first table size.
  for (const char* n : {"D", "E", "F", "G"}) ASSERT_EQ(C_pdu_prmadd(pad(n).c_str(), 2.0), 0);
  EXPECT_EQ(slots(1), 7);
  ASSERT_EQ(C_pdu_prmadd(pad("H").c_str(), 2.0), 0);  // the 8th grows the table
  int32_t named = 0;
  EXPECT_EQ(slots(1, &named), 15);
  EXPECT_EQ(named, 8);
  // Deleting the first moves the rest down and blanks the last named slot.
  EXPECT_EQ(C_pdu_prmdel(pad("A").c_str()), 0);
  EXPECT_EQ(slot_name(1, 0), pad("B"));
  // H moved from index 7 to 6, so index 7 must now be blank or H would appear twice.
  EXPECT_EQ(slot_name(1, 7), pad(""));
  EXPECT_EQ(C_pdu_prmdel(pad("A").c_str()), 1);
}

TEST_F(Parametric, NameFormsAndTheGlobalLink) {
  char out[PDU_NAME_LEN];
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  // The $ takes one of the 20 places, so the last letter, T, is lost.
  EXPECT_EQ(C_pdu_gparam_cvtname(1, twenty.c_str(), out), 0);
  EXPECT_EQ(std::string(out, PDU_NAME_LEN), "$ABCDEFGHIJKLMNOPQRS");
  // Input and output are the same buffer, so the conversion has to work in place. Taking off the $
  // frees a place that is filled with a blank; T does not come back, and a second removal finds no
  // $ and returns 1.
  EXPECT_EQ(C_pdu_gparam_cvtname(0, out, out), 0);
  EXPECT_EQ(std::string(out, PDU_NAME_LEN), "ABCDEFGHIJKLMNOPQRS ");
  EXPECT_EQ(C_pdu_gparam_cvtname(0, out, out), 1);

  ASSERT_EQ(C_pdu_prmadd(pad("A").c_str(), 1.0), 0);
  // Local and global differ in value, so the result tells which was read: A*2 is 2 from the local
  // 1 and 10 from the global 5.
  ASSERT_EQ(C_pdu_prmadd(pad("$A").c_str(), 5.0), 0);
  double v = 0;
  char formula[] = "A*2";
  EXPECT_EQ(C_pdu_form_lex(1, 0, formula, &v), 0);
  EXPECT_EQ(v, 2.0);  // link off: the local value
  PDSTAT.link_mode = 1;
  EXPECT_EQ(C_pdu_form_lex(1, 0, formula, &v), 0);
  EXPECT_EQ(v, 10.0);  // link on: the global's value wins
  char missing[] = "B+1";
  EXPECT_EQ(C_pdu_form_lex(1, 0, missing, &v), -1);
  // A global used for the first time is copied into the local table.
  ASSERT_EQ(C_pdu_prmadd(pad("$G").c_str(), 4.0), 0);
  EXPECT_EQ(C_pdu_gparam_cpytbl(pad("G").c_str(), &v), 0);
  EXPECT_EQ(v, 4.0);
  EXPECT_GE(C_pdu_prmfind(pad("G").c_str()), 0);
}

TEST_F(Parametric, ExpressionsAreReEvaluatedWhenTheirNameChanges) {
  ASSERT_EQ(C_pdu_prmadd(pad("A").c_str(), 2.0), 0);
  // Expressions are blank-padded to a fixed width like names, so each 3-character formula needs
  // PDU_EXPR_LEN - 3 blanks.
  std::string expr = "A*3" + std::string(PDU_EXPR_LEN - 3, ' ');
  ASSERT_EQ(C_pdu_prmadd_expr(pad("B").c_str(), expr.c_str(), 0.0), 0);
  expr = "B+1" + std::string(PDU_EXPR_LEN - 3, ' ');
  ASSERT_EQ(C_pdu_prmadd_expr(pad("C").c_str(), expr.c_str(), 0.0), 0);
  // A holds a plain value and gives 1; C holds an expression and gives 0.
  EXPECT_EQ(C_pdu_prmeval(0, pad("A").c_str()), 1);
  EXPECT_EQ(C_pdu_prmeval(0, pad("C").c_str()), 0);
  double v = 5.0;
  // C depends on A only through B, so B must be settled first: A = 5 gives B = 5*3 = 15, then C =
  // 15+1 = 16.
  EXPECT_GE(C_fkpd_gprmval(2, pad("A").c_str(), &v), 0);  // writes, then settles the chain
  EXPECT_EQ(C_pdu_prmval(1, pad("B").c_str(), &v), 1);
  EXPECT_EQ(v, 15.0);
  EXPECT_EQ(C_pdu_prmval(1, pad("C").c_str(), &v), 2);
  EXPECT_EQ(v, 16.0);
  EXPECT_EQ(C_fkpd_gprmval_check(pad("B").c_str(), &v), 1);  // defined by an expression
  EXPECT_EQ(C_fkpd_gprmval_check(pad("Z").c_str(), &v), 3);
}

TEST_F(Parametric, MergingIntoAViewSkipsNamesItsGlobalsShadow) {
  ASSERT_EQ(C_pdu_prmadd(pad("$A").c_str(), 1.0), 0);
  ELMPTR dst{};
  int32_t n = 0;
  // Adding $A created the table that option 2 finds; it serves as the target of the merge.
  ASSERT_EQ(C_pdu_qrycptb(2, &dst, &n), 7);
  // A received table {A, B} as a detached 3131 element.
  std::vector<int32_t> payload(2 + 2 * 17, 0);
  // An entry is 68 bytes: 52 blank-filled characters that begin with the name, the value at byte
  // 52 and 8 zero bytes. The bytes go in by memcpy because the word array does not promise the
  // alignment a double needs.
  auto put = [&](int32_t slot, const std::string& name, double v) {
    char e[68];
    std::memset(e, ' ', 52);
    std::memcpy(e, name.data(), name.size());
    std::memcpy(e + 52, &v, 8);
    std::memset(e + 60, 0, 8);
    std::memcpy(payload.data() + 2 + 17 * slot, e, 68);
  };
  put(0, "A", 7.0);
  put(1, "B", 8.0);
  const int32_t header[8] = {ELM_PARAMETER_TABLE, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR src{};
  // The length passed is two words more than the payload, matching the offset of 2 at which the
  // payload is then written.
  ASSERT_EQ(C_mgcrt_stodata(header, int32_t(payload.size()) + 2, &src), 0);
  for (size_t k = 0; k < payload.size(); ++k) vgk_d4_put(vgk_h4(src.hp + HW_DATA1) + 2 + int32_t(k), payload[k]);
  const ELMPTR view{MD.cmno, MODEL.mcurv};
  ASSERT_EQ(C_pdu_mergetbl(src, view, dst), 0);
  EXPECT_EQ(slot_name(2, 0), pad("$A"));
  EXPECT_EQ(slot_name(2, 1), pad("B"));
  // The received A must not turn up as a local name either, since $A already stands for it.
  EXPECT_EQ(C_pdu_prmfind(pad("A").c_str()), -1);
}

TEST_F(Parametric, ATableWordNamingAnotherElementIsNoTable) {
  const ELMPTR l = line();
  const int32_t w = l.hp;
  // Word 33 of element 1 holds the header address of the parameter table. Here it gets the address
  // of a line, so the table calls have to check the type of what they find before reading entries.
  ASSERT_EQ(C_mgrpl_replce_l(ELMPTR{MD.cmno, 1}, 1, 33, &w), 0);
  EXPECT_EQ(slots(1), -1);
  double v = 0;
  EXPECT_EQ(C_pdu_prmval(1, pad("A").c_str(), &v), -1);
  vgk_pdu_erase_table(ELMPTR{MD.cmno, 1}, 33);  // clears the word, leaves the line
  EXPECT_EQ(vgk_payload(1, 33), 0);
  EXPECT_EQ(C_mgqry_getgt(l), ELM_LINE);
}

// ---- dimension texts ---------------------------------------------------------------

TEST_F(Parametric, VariablePartsOfDimensionTexts) {
  char head[600], tail[600], var[600], vname[PDU_NAME_LEN + 1];
  int32_t hl = 0, tl = 0, vl = 0, code = 0;
  // The question marks enclose the variable part and are dropped from all three pieces. Within it,
  // the @ splits the formula X*2 from the decimals code 3.
  const std::string t1 = "ABC?X*2@3?DEF";
  EXPECT_EQ(C_pdu_varstr_divide(3, int32_t(t1.size()), t1.c_str(), &hl, head, &tl, tail, &vl, var), 1);
  EXPECT_EQ(std::string(head, hl), "ABC");
  EXPECT_EQ(std::string(var, vl), "X*2@3");
  EXPECT_EQ(std::string(tail, tl), "DEF");
  EXPECT_EQ(C_pdu_varstr_getdecp(3, int32_t(t1.size()), t1.c_str(), var, vname, &code), 0);
  EXPECT_STREQ(var, "X*2");
  EXPECT_EQ(code, 3);

  // The characters are ABC\?D. The backslash makes the question mark a plain character, so nothing
  // is divided: the result is 2 and the whole text comes back in var without the backslash.
  const std::string t2 = "ABC\\?D";
  EXPECT_EQ(C_pdu_varstr_divide(3, int32_t(t2.size()), t2.c_str(), &hl, head, &tl, tail, &vl, var), 2);
  EXPECT_EQ(std::string(var, vl), "ABC?D");

  struct Case {
    const char* text;
    int32_t result;
    const char* formula;
    const char* name;
    int32_t code;
  };
  // The result tells what follows the @: 1 for a name, 0 for a number, which may be negative, and
  // -1 when there is neither. The last text has no marks, and its lone @ stays in the formula.
  const Case cases[] = {{"?A+B@N1?", 1, "A+B", "N1", 0}, {"?A+B@-2?", 0, "A+B", "", -2},
                        {"?A+B?", -1, "A+B", "", 0},      {"??", -1, "", "", 0},
                        {"?A?B?", -1, "A", "", 0},        {"X@", -1, "X@", "", 0}};
  for (const Case& c : cases) {
    // Reset for each case, so that a code left by the one before cannot pass for a result.
    code = 0;
    EXPECT_EQ(C_pdu_varstr_getdecp(3, int32_t(std::strlen(c.text)), c.text, var, vname, &code), c.result) << c.text;
    EXPECT_STREQ(var, c.formula) << c.text;
    if (c.result == 1) { EXPECT_STREQ(vname, c.name); }
    if (c.result == 0) { EXPECT_EQ(code, c.code); }
  }

  char buf[32] = "L=?X*2@1?mm";
  // len goes in as the 11 characters of the text and comes back as 7, because the two marks and
  // the @1 are taken out.
  int32_t len = 11;
  EXPECT_EQ(C_pdu_varstr_chgdmtxt(3, &len, buf), 1);
  EXPECT_EQ(std::string(buf, len), "L=X*2mm");
  char plain[8] = "12.5";
  len = 4;
  EXPECT_EQ(C_pdu_varstr_chgdmtxt(3, &len, plain), 0);
  // A trailing backslash ends the scan; nothing is read past the text.
  const std::string t3 = std::string(300, 'A') + "\\";
  EXPECT_EQ(C_pdu_varstr_divide(3, int32_t(t3.size()), t3.c_str(), &hl, head, &tl, tail, &vl, var), 0);
  // With no variable part the text itself comes back in var, cut to 256 of its 301 characters.
  EXPECT_EQ(vl, 256);
}

// ---- load conversion -----------------------------------------------------------------

TEST_F(Parametric, LoadConversionAddsOneHiddenFormulaCopy) {
  // The two dimensions differ only in the sign of their value, so the sign alone decides which one
  // is converted.
  const ParamDim neg = param_dim(-6.0, "?X*2?");
  const ParamDim pos = param_dim(6.0, "?X*2?");
  ASSERT_EQ(C_pdu_filver(0), 0);
  EXPECT_EQ(C_pdu_vflag_get(neg.set), 1);
  EXPECT_EQ(pdu_member_count(neg.set), 3);
  const ELMPTR copy = pdu_member_at(neg.set, 2);
  EXPECT_EQ(C_mgqry_getgt(copy), ELM_TEXT);
  EXPECT_EQ(C_mgqry_getshob(copy), 0);
  EXPECT_EQ(C_mgqry_gethidb(copy), 1);
  EXPECT_EQ(C_mgqry_getpdb(copy), 1);
  EXPECT_EQ(C_mgqry_getersb(copy), 1);
  EXPECT_EQ(C_pdu_vflag_get(pos.set), 0);  // a positive value is no formula
  EXPECT_EQ(pdu_member_count(pos.set), 2);
  EXPECT_EQ(C_pdu_chkver(), 1);

  ASSERT_EQ(C_pdu_filver(0), 0);  // a second conversion finds the flag
  EXPECT_EQ(pdu_member_count(neg.set), 3);
}

TEST_F(Parametric, AMarkedDrawingIsNotConverted) {
  const ParamDim neg = param_dim(-6.0, "?X*2?");
  char pnfn[40] = {}, stat[2] = {}, txtdy3[12] = {};
  int32_t dwgtyp = 0;
  // This byte value marks the drawing. The conversion returns 0 either way, so only the set's flag
  // shows whether it was skipped.
  txtdy3[0] = 0x20;
  if (C_mltmi_drmatr(1, MD.cmno, pnfn, &dwgtyp, stat, txtdy3) != 0) GTEST_SKIP() << "no drawing record";
  EXPECT_EQ(C_pdu_cvtpdset(), 0);
  EXPECT_EQ(C_pdu_vflag_get(neg.set), 0);
  // Clearing the mark and converting the same set again shows that the mark alone held it back.
  txtdy3[0] = 0;
  C_mltmi_drmatr(1, MD.cmno, pnfn, &dwgtyp, stat, txtdy3);
  EXPECT_EQ(C_pdu_cvtpdset(), 0);
  EXPECT_EQ(C_pdu_vflag_get(neg.set), 1);
}

// ---- dissolving ------------------------------------------------------------------------

TEST_F(Parametric, ReleasingAModelStoresFormulaValuesAndLeavesNoParametricData) {
  ASSERT_EQ(C_pdu_prmadd(pad("X").c_str(), 3.0), 0);
  // Every dimension starts at -1.0, so the values found after the release must come from the
  // formulas: with X = 3, X*2 is 6 and X-3 is 0.
  const ParamDim flagged = param_dim(-1.0, "?X*2?");
  const ParamDim flag2 = param_dim(-1.0, "?X*2?");
  const ParamDim zero = param_dim(-1.0, "?X-3?");
  ASSERT_EQ(C_pdu_filver(0), 0);
  // This has to follow the conversion, which gives the set flag 1.
  C_pdu_vflag_chg(2, flag2.set);
  // A parameter text set shows X.
  const ELMPTR shown = make_set(ELM_USER_SET, 100);
  add(shown, {set_data(0), text("X=3"), text("3")});
  C_meers_pders();

  EXPECT_EQ(value_of(flagged.sdt), -6.0);  // flag 1: stays parametric
  EXPECT_EQ(value_of(flag2.sdt), 6.0);     // flag 2: made positive
  // A plain 0 would not test as negative, and the negative sign is what marks a formula, so a tiny
  // negative number is stored in its place.
  EXPECT_EQ(value_of(zero.sdt), -1e-10);   // a zero value
  for (int32_t gt : {ELM_PARAM_DIM_SET, ELM_PARAM_DIM_SET_3032, ELM_CONSTRAINT_SET, ELM_PARAMETER_TABLE})
    EXPECT_EQ(count_type(gt), 0) << gt;
  int32_t text_sets = 0;
  // The same walk as in count_type, narrowed to user sets of subtype 100 and above, the range in
  // which the set made here lies.
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (vgk_h4(hp + HW_DATA1) != 0 && vgk_elm_type(hp) == ELM_USER_SET && vgk_elm_subtype(hp) >= 100) ++text_sets;
  EXPECT_EQ(text_sets, 0);
  EXPECT_EQ(vgk_payload(1, 33), 0);
  EXPECT_EQ(C_mgqry_getgt(flagged.dim), ELM_DIMENSION);  // the dimension itself stays
}

// A release that found the model without parametric data is not repeated
// in full until something may have given an owner some again: each such
// change is released by the next call. A table made by a parameter's
// entry; a part holder's table word written through the element store (to
// a table stored before the last release).
TEST_F(Parametric, AReleaseFindsParametricDataGivenAfterTheLastOne) {
  ASSERT_EQ(C_pdu_prmadd(pad("X").c_str(), 3.0), 0);
  C_meers_pders();
  EXPECT_EQ(vgk_payload(1, 33), 0);
  C_meers_pders();  // nothing to release
  EXPECT_EQ(count_type(ELM_PARAMETER_TABLE), 0);
  ASSERT_EQ(C_pdu_prmadd(pad("Y").c_str(), 4.0), 0);
  ASSERT_NE(vgk_payload(1, 33), 0);
  C_meers_pders();
  EXPECT_EQ(vgk_payload(1, 33), 0);
  EXPECT_EQ(count_type(ELM_PARAMETER_TABLE), 0);

  const double axis[5] = {0, 0, 1, 0, 1};
  ELMPTR h{}, p{}, table{};
  ASSERT_EQ(C_parts_createph(1, 10, axis, &h), 0);
  ASSERT_EQ(C_parts_createp(10, h, ELMPTR{MD.cmno, 49}, axis, &p), 0);
  const int32_t header[8] = {ELM_PARAMETER_TABLE, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(C_mgcrt_stodata(header, 4, &table), 0);
  // The table was stored directly and no owner points to it, so the release leaves it standing.
  C_meers_pders();  // the table is no owner's: nothing to release
  EXPECT_EQ(count_type(ELM_PARAMETER_TABLE), 1);
  // The word is written by the general replace call, not by a parameter routine. The release must
  // notice this change as well, and then both the word and the table are gone.
  ASSERT_EQ(C_mgrpl_replce_l(h, 1, PH_PARAM, &table.hp), 0);
  C_meers_pders();
  EXPECT_EQ(vgk_payload(h.hp, PH_PARAM), 0);
  EXPECT_EQ(count_type(ELM_PARAMETER_TABLE), 0);
}

// A set of subtype 1 keeps only member 1 of its four, while one of subtype 2 loses just its data
// member. Erased elements are recognised by a zero data address, so their headers are read
// directly.
TEST_F(Parametric, ConstraintSetOfSubtypeOneIsLeftToTheSecondPass) {
  const ELMPTR set = make_set(ELM_CONSTRAINT_SET, 1);
  const ELMPTR m0 = set_data(0), m1 = line(), m2 = line(), m3 = line();
  add(set, {m0, m1, m2, m3});
  const ELMPTR other = make_set(ELM_CONSTRAINT_SET, 2);
  const ELMPTR o0 = set_data(0), o1 = line();
  add(other, {o0, o1});
  C_pdu_mfree();
  EXPECT_EQ(count_type(ELM_CONSTRAINT_SET), 0);
  C_mltmi_micrnt(m0.mno);
  EXPECT_EQ(vgk_h4(m0.hp + HW_DATA1), 0);  // members 0, 2 and 3 erased
  EXPECT_EQ(vgk_h4(m2.hp + HW_DATA1), 0);
  EXPECT_EQ(vgk_h4(m3.hp + HW_DATA1), 0);
  EXPECT_EQ(C_mgqry_getgt(m1), ELM_LINE);  // member 1 stays
  EXPECT_EQ(C_mgqry_getgt(o1), ELM_LINE);
  EXPECT_EQ(vgk_h4(o0.hp + HW_DATA1), 0);
}

TEST_F(Parametric, SetDataBlocksAreReadOnlyInsideTheDataMember) {
  const ELMPTR set = make_set(ELM_CONSTRAINT_SET, 2);
  // Block of format 2 claiming 65,535 records in a 5-word data member.
  const int32_t head = int32_t((65535u << 16) | (2u << 8));
  const ELMPTR sdt = store(ELM_SET_DATA, {head, 7, 0, 9, 0});
  add(set, {sdt, line()});
  testing::internal::CaptureStdout();
  C_pdu_dbreak(set);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "set data broken!\n");
  int32_t dn = -1, flags[4];
  EXPECT_EQ(C_pdu_getsr(sdt, 1, 0, &dn, flags), 0);
  EXPECT_EQ(dn, 0);  // the solver's numbers cleared
  EXPECT_EQ(C_pdu_getsr(sdt, 3, 0, &dn, flags), 0);
  EXPECT_EQ(dn, 0);
  // A record takes two words here: offset 3 uses words 3 and 4, the last of the member, while
  // offset 4 would need a word 5.
  EXPECT_EQ(C_pdu_getsr(sdt, 4, 0, &dn, flags), 1);  // past the member
}

TEST_F(Parametric, MembershipQueriesAndSelectionMasks) {
  const ParamDim p = param_dim(-2.0, "?1+1?");
  const ELMPTR l = line();
  EXPECT_EQ(C_pdu_pdelm(p.dim, 1, 0, 1), 0);  // a set-type member answers to dim
  EXPECT_EQ(C_pdu_pdelm(p.dim, 0, 1, 0), 1);
  EXPECT_EQ(C_pdu_pdelm(l, 1, 1, 1), 0);
  int32_t par = 0;
  EXPECT_EQ(C_pdu_qrycsp(0, p.dim, &par), 1);
  EXPECT_EQ(par, 1);
  ELMPTR s{};
  EXPECT_EQ(C_pdu_tstpcs(p.dim, ELM_PARAM_DIM_SET, -1, &s), 1);
  EXPECT_EQ(s.hp, p.set.hp);
  C_pdu_selmask(0, 0, 0);
  EXPECT_EQ(C_pdu_selqry(p.dim), 0);
  EXPECT_EQ(C_pdu_selmode(), 0);
  // After this call the dimension masked above answers 1 again and the count starts over, so the
  // loop sees 1 to 199 and the next step is refused.
  EXPECT_EQ(C_pdu_selcnt(0), 0);
  EXPECT_EQ(C_pdu_selqry(p.dim), 1);
  for (int32_t i = 1; i <= 199; ++i) ASSERT_EQ(C_pdu_selcnt(1), i);
  EXPECT_EQ(C_pdu_selcnt(1), -1);
}

// ---- assignments, undo, variables ------------------------------------------------------

TEST_F(Parametric, AssignmentListAndUndoTable) {
  // Numbers 0 to 100 make 101 entries, one more than a block holds.
  for (int i = 0; i < 101; ++i) ASSERT_EQ(C_fkpd_parm_add(("P" + std::to_string(i)).c_str(), i), 0);
  ASSERT_NE(P_PARM, nullptr);
  ASSERT_NE(P_PARM->next, nullptr);  // the 101st opened a second block
  EXPECT_EQ(P_PARM->next->ent[0].stat, 2);
  ASSERT_EQ(C_fkpd_parm_add("P5", 55.0), 0);  // the same name keeps one entry
  double v = 0;
  EXPECT_EQ(C_fkpd_parm_get("P5", &v), 0);
  EXPECT_EQ(v, 55.0);
  // 21 characters are one more than a name can have.
  EXPECT_EQ(C_fkpd_parm_add(std::string(21, 'A').c_str(), 1.0), -1);
  C_fkpd_parm_end();
  EXPECT_EQ(P_PARM, nullptr);

  // The result is the index of the new entry. 128 entries fill the first page, so index 128 opens
  // the second.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(C_fkpd_udadd(3, ELMPTR{0, 0}, i, 0, "    ", 4), i);
  EXPECT_EQ(C_fkpd_udadd(3, ELMPTR{0, 0}, 128, 0, "    ", 4), 128);  // a second page
  EXPECT_EQ(C_fkpd_uduse(), 129);
  // Deleting returns how many entries remain, 129 - 1 = 128, and leaves entry 5 free for the next
  // add.
  EXPECT_EQ(C_fkpd_uddel(5), 128);
  EXPECT_EQ(C_fkpd_udadd(2, ELMPTR{1, 13}, 77, 1.5, "OLD", 3), 5);  // the freed entry is reused
  // The entry can be found by the number it was stored with or by its element; both lead to 5.
  EXPECT_EQ(C_fkpd_udix(77), 5);
  EXPECT_EQ(C_fkpd_udelm(ELMPTR{1, 13}), 5);
  ELMPTR e{};
  int32_t idx = 0, n = 0, kind = -1;
  char t[512];
  EXPECT_EQ(C_fkpd_udget(5, &e, &idx, &v, t, &n, &kind), 2);
  EXPECT_EQ(std::string(t, n), "OLD");
  EXPECT_EQ(C_fkpd_udget(1000, &e, &idx, &v, t, &n, &kind), -1);
  // The buffer holds 512 characters, so a length of 513 must be refused before anything is copied.
  EXPECT_EQ(C_fkpd_udadd(3, ELMPTR{0, 0}, 1, 0, t, 513), -1);
  C_fkpd_udclear();
  EXPECT_EQ(C_fkpd_uduse(), 0);
}

TEST_F(Parametric, ValueTextsKeepTheirDecimals) {
  char out[64];
  vgk_pdu_value_text("12.50", 5, 3.14159, out);
  EXPECT_STREQ(out, "3.14159");
  vgk_pdu_value_text("12.50", 5, 7.0, out);
  EXPECT_STREQ(out, "7.00");
  vgk_pdu_value_text("12", 2, 7.0, out);
  EXPECT_STREQ(out, "7");
}

TEST_F(Parametric, AssignmentTexts) {
  char name[PDU_NAME_LEN], ebuf[PDU_EXPR_LEN];
  double v = 0;
  // The name comes back in capitals, without the surrounding blanks and padded to the field width.
  // The results below tell the failures apart: 1 for a bad name, 2 for a missing value, 3 for an
  // unknown name in the expression and 4 for an expression that is too long.
  EXPECT_EQ(C_fkpd_asignprm(" len = 2*3", 10, name, &v), 0);
  EXPECT_EQ(std::string(name, PDU_NAME_LEN), pad("LEN"));
  EXPECT_EQ(v, 6.0);
  EXPECT_EQ(C_fkpd_asignprm("1A=2", 4, name, &v), 1);
  EXPECT_EQ(C_fkpd_asignprm("A=", 2, name, &v), 2);
  ASSERT_EQ(C_pdu_prmadd(pad("W").c_str(), 4.0), 0);
  EXPECT_EQ(C_fkpd_asignprm_expr(0, "H = w+1", 7, name, ebuf, &v), 0);
  EXPECT_EQ(v, 5.0);
  // The expression is returned as well as its value, in capitals and blank-padded, in the form the
  // table calls take.
  EXPECT_EQ(std::string(ebuf, PDU_EXPR_LEN), "W+1" + std::string(PDU_EXPR_LEN - 3, ' '));
  EXPECT_EQ(C_fkpd_asignprm_expr(0, "H = Q+1", 7, name, ebuf, &v), 3);
  const std::string longer = "H=" + std::string(33, '1');
  EXPECT_EQ(C_fkpd_asignprm_expr(0, longer.c_str(), int32_t(longer.size()), name, ebuf, &v), 4);
}

TEST(DraftingVariables, DefineEvaluateAndSubstitute) {
  C_adm_varini();
  double v = 0;
  // A successful definition returns the entry's index, so 0 is the first entry and not just a
  // status; only -1 means that nothing was defined.
  EXPECT_EQ(C_adm_vardef("LEN = 10*2", &v), 0);
  EXPECT_EQ(v, 20.0);
  char name[8], text[32], comment[32];
  ASSERT_EQ(C_adm_varget(0, name, text, comment, &v), 0);
  EXPECT_STREQ(name, "LEN");
  EXPECT_STREQ(text, " 10*2");
  EXPECT_EQ(C_adm_vardef("len=5", &v), 0);  // the same entry, overwritten
  EXPECT_EQ(my_usage, 1);
  // The characters between the @ and the equals sign are kept as the entry's comment.
  EXPECT_EQ(C_adm_vardef("W @width of part= 3", &v), 1);
  ASSERT_EQ(C_adm_varget(1, name, text, comment, &v), 0);
  EXPECT_STREQ(name, "W");
  EXPECT_STREQ(comment, "width of part");
  EXPECT_EQ(C_adm_vardef("2X=1", &v), -1);
  EXPECT_EQ(C_adm_vardef("A-B=1", &v), -1);
  // Nothing is defined, hence -1, yet the value is still worked out: LEN is 5 by now and W is 3,
  // so 5*3+1 = 16.
  EXPECT_EQ(C_adm_vardef("LEN*W+1", &v), -1);  // a plain expression
  EXPECT_EQ(v, 16.0);
  EXPECT_EQ(C_adm_reval("LENGTHXY+2", &v), 0);  // looked up by its first 6: LENGTH, absent
  EXPECT_EQ(v, 2.0);
  EXPECT_EQ(C_adm_reval("LENGTHXY*2", &v), -1);  // a zero result fails
  ASSERT_GE(C_adm_vardef("LENGTH=4", &v), 0);
  EXPECT_EQ(C_adm_reval("LENGTHXY*2", &v), 0);
  EXPECT_EQ(v, 8.0);

  double vals[2] = {};
  // Returns the number of values filled in. The comma inside MAX must not be taken for the one
  // between assignments.
  EXPECT_EQ(C_adm_varary("A=1,B=MAX(2,3)", 2, vals), 2);
  EXPECT_EQ(vals[0], 1.0);
  EXPECT_EQ(vals[1], 3.0);

  char buf[16];
  // A quoted name is replaced by its value; W is 3 and is written with a blank before it.
  EXPECT_EQ(C_adm_teval("x\"W\"y", 16, buf), 0);
  EXPECT_STREQ(buf, "x 3y");
  // Six characters and a terminator do not fit in the 4 bytes allowed.
  EXPECT_EQ(C_adm_teval("abcdef", 4, buf), 1);

  // The entries made above would shift the indexes and use up room, so the table is emptied before
  // counting to its limit of 50.
  C_adm_varini();
  for (int i = 0; i < 50; ++i) ASSERT_EQ(C_adm_vardef(("V" + std::to_string(i) + "=1").c_str(), &v), i);
  EXPECT_EQ(C_adm_vardef("V50=1", &v), -1);
}

}  // namespace

namespace {

TEST_F(Parametric, AValueTextIsRewrittenWithItsDecimals) {
  const ELMPTR t = text("12.50");
  // With no text given, the new one is formed from the value and the decimals of the old text.
  ASSERT_EQ(C_fkpd_udtext(t, 3.14159, 0, nullptr), 0);
  int32_t type[2] = {}, txtdta[14] = {}, n = 0, iret = -1;
  double jgeo[32] = {};
  char str[600];
  C_cptxt_brktxt(3, t, type, jgeo, txtdta, &n, str, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(std::string(str, n), "3.14159");
  ASSERT_EQ(C_fkpd_udtext(t, 7.0, 4, "  7X"), 0);  // a text given replaces it as it is
  C_cptxt_brktxt(3, t, type, jgeo, txtdta, &n, str, &iret);
  EXPECT_EQ(std::string(str, n), "  7X");
}

}  // namespace

namespace {

TEST_F(Parametric, AppliedAssignmentsChangeTheTablesAndAreRecordedForUndo) {
  ASSERT_EQ(C_pdu_prmadd(pad("A").c_str(), 1.0), 0);
  const std::string expr = "A*2" + std::string(PDU_EXPR_LEN - 3, ' ');
  ASSERT_EQ(C_pdu_prmadd_expr(pad("B").c_str(), expr.c_str(), 2.0), 0);
  // Starting from an empty undo table lets the entries be counted and read by index from 0.
  C_fkpd_udclear();
  ASSERT_EQ(C_fkpd_parm_add("A", 5.0), 0);
  ASSERT_EQ(C_fkpd_parm_add("NEW", 9.0), 0);
  EXPECT_EQ(C_fkpd_parm_add("B", 1.0), -4);  // defined by an expression
  ASSERT_EQ(C_fkpd_parm_update(), 0);
  double v = 0;
  ASSERT_GE(C_pdu_prmval(1, pad("A").c_str(), &v), 0);
  EXPECT_EQ(v, 5.0);
  ASSERT_GE(C_pdu_prmval(1, pad("B").c_str(), &v), 0);
  EXPECT_EQ(v, 10.0);  // its expression re-evaluated
  ASSERT_GE(C_pdu_prmval(1, pad("NEW").c_str(), &v), 0);
  EXPECT_EQ(v, 9.0);
  // Only A and NEW are recorded. B changed too, but its value follows from A through its
  // expression.
  ASSERT_EQ(C_fkpd_uduse(), 2);
  ELMPTR e{};
  int32_t idx = 0, n = 0, kind = 0;
  char t[512];
  // NEW comes first although A was assigned before it, so the order of records is not the order of
  // assignment.
  EXPECT_EQ(C_fkpd_udget(0, &e, &idx, &v, t, &n, &kind), 4);  // added, its name kept
  EXPECT_EQ(std::string(t, n), pad("NEW"));
  EXPECT_EQ(C_fkpd_udget(1, &e, &idx, &v, t, &n, &kind), 3);  // a plain value changed
  // The record holds the value A had before the update, which an undo needs; the table already has
  // 5.
  EXPECT_EQ(v, 1.0);
  // The assignment list and the undo table are global and outlive the model, so both are emptied
  // for the tests that follow.
  C_fkpd_parm_end();
  C_fkpd_udclear();
}

}  // namespace
