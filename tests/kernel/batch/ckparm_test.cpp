// Checkers and readers of batch parameter values.
#include <cctype>

#include "batch_table.h"

using namespace batchtest;

namespace {

// One row of the checker table. CheckerTest builds a store of howMany slots of howLong bytes,
// hands value to the checker, and compares the returned code with code. An accepted value returns
// 1 and fills the store as listed in slots; a refused value has a DMN_CK_ code and an empty slots
// list, because its stored text is not compared.
struct Case {
  const char* what;
  DMN_CHECKER checker;
  int32_t howMany;
  int32_t howLong;
  const char* value;
  int32_t code;
  std::vector<std::string> slots;  // the stored values when accepted (numUsed = their count)
};

// One character over the 128 that the file name check accepts. Its row uses a slot of 200 bytes,
// so the refusal must come from the name limit and not from the slot size.
const std::string kLong129(129, 'A');
// A slash and 39 letters make exactly 40 characters. In a slot of 40 bytes the text would fit only
// without its terminating zero, so the rows using it expect a refusal. Both strings must stay
// above kCases and outlive it, because the table keeps their c_str() pointers.
const std::string kPath40 = "/" + std::string(39, 'p');

// Some rows show values that are stored differently from how they were typed. A drive path without
// a host gets VGLOCAL as its first slot, a user without a password still takes two slots with the
// second empty, and P without a number becomes P60. The two-digit years 00 and 65 are told apart
// by leap year: 000229 passes as a day in 2000, while 650229 fails because 1965 has no 29
// February.
const Case kCases[] = {
    {"from: volume and group", DMN_dmnbat1_ckparm_from, 3, 8, "vol:grp", 1, {"VOL", "GRP"}},
    {"from: volume and a colon", DMN_dmnbat1_ckparm_from, 3, 8, "VOL:", 1, {"VOL"}},
    {"from: volume, group, user", DMN_dmnbat1_ckparm_from, 3, 8, "V:G,user1", 1, {"V", "G", "USER1"}},
    {"from: 7-character volume", DMN_dmnbat1_ckparm_from, 3, 8, "VOLUME7:G", DMN_CK_PATH, {}},
    {"from: empty volume", DMN_dmnbat1_ckparm_from, 3, 8, ":G", DMN_CK_PATH, {}},
    {"from: user of 7", DMN_dmnbat1_ckparm_from, 3, 8, "V:G,USER567", DMN_CK_PATH, {}},
    {"from: two slots", DMN_dmnbat1_ckparm_from, 2, 8, "V:G", DMN_CK_NOSLOT, {}},
    {"from_cf: host and slash path", DMN_dmnbat1_ckparm_from_cf, 2, 64, "C:/usr/in", 1, {"C", "/usr/in"}},
    {"from_cf: drive path", DMN_dmnbat1_ckparm_from_cf, 2, 64, "C:\\IN", 1, {"VGLOCAL", "C:\\IN"}},
    {"from_cf: host and drive path", DMN_dmnbat1_ckparm_from_cf, 2, 64, "HOST:C:\\IN", 1, {"HOST", "C:\\IN"}},
    {"from_cf: path longer than its slot", DMN_dmnbat1_ckparm_from_cf, 2, 40, kPath40.c_str(), DMN_CK_PATH, {}},
    {"id: user alone", DMN_dmnbat1_ckparm_id, 2, 9, "u", 1, {"U", ""}},
    {"id: user and password", DMN_dmnbat1_ckparm_id, 2, 9, "u,pw", 1, {"U", "PW"}},
    {"id: 9-character password", DMN_dmnbat1_ckparm_id, 2, 9, "U,123456789", DMN_CK_ID, {}},
    {"id: 9-character user", DMN_dmnbat1_ckparm_id, 2, 9, "123456789,P", DMN_CK_ID, {}},
    {"msg: file and F on 2 slots", DMN_dmnbat1_ckparm_msg, 2, 64, "F.LOG,f", 1, {"F.LOG", "F"}},
    {"msg: page option on 2 slots", DMN_dmnbat1_ckparm_msg, 2, 64, "F.LOG,F,P60", DMN_CK_MSG, {}},
    {"msg: second item not F", DMN_dmnbat1_ckparm_msg, 3, 64, "F.LOG,X", DMN_CK_MSG, {}},
    {"msg: P alone", DMN_dmnbat1_ckparm_msg, 3, 64, "F.LOG,F,p", 1, {"F.LOG", "F", "P60"}},
    {"msg: P8", DMN_dmnbat1_ckparm_msg, 3, 64, "F.LOG,F,P8", DMN_CK_MSG, {}},
    {"msg: RA", DMN_dmnbat1_ckparm_msg, 3, 64, "F.LOG,F,RA", 1, {"F.LOG", "F", "RA"}},
    {"msg: name longer than its slot", DMN_dmnbat1_ckparm_msg, 3, 40, kPath40.c_str(), DMN_CK_MSG, {}},
    {"dos: name longer than 128", DMN_dmnbat1_ckparm_dos, 1, 200, kLong129.c_str(), DMN_CK_FILENAME, {}},
    {"dos: name longer than its slot", DMN_dmnbat1_ckparm_dos, 1, 40, kPath40.c_str(), DMN_CK_FILENAME, {}},
    {"dos: upper-cased", DMN_dmnbat1_ckparm_dos, 1, 40, "c:\\in\\a.dxf", 1, {"C:\\IN\\A.DXF"}},
    {"queue: empty", DMN_dmnbat1_ckparm_queue, 1, 40, "", DMN_CK_QUEUE, {}},
    {"dwg: 36 characters", DMN_dmnbat1_ckparm_dwg, 0, 48, "123456789012345678901234567890123456", DMN_CK_DWGNAME, {}},
    {"date: 29 February 2000", DMN_dmnbat1_ckparm_date, 1, 7, "000229", 1, {"000229"}},
    {"date: 29 February 1965", DMN_dmnbat1_ckparm_date, 1, 7, "650229", DMN_CK_DATE, {}},
    {"date: five digits", DMN_dmnbat1_ckparm_date, 1, 7, "00022", DMN_CK_DATE, {}},
    {"opt123M: letter", DMN_dmnbat1_ckparm_opt123M, 2, 2, "3,m", 1, {"3", "M"}},
    {"opt123M: other letter", DMN_dmnbat1_ckparm_opt123M, 2, 2, "3,L", DMN_CK_OPT, {}},
    {"opt123_cf: 12", DMN_dmnbat1_ckparm_opt123_cf, 1, 3, "12", 1, {"12"}},
    {"byGUD: RGU", DMN_dmnbat1_ckparm_byGUD, 1, 4, "rgu", 1, {"RGU"}},
    {"by: first character", DMN_dmnbat1_ckparm_by, 1, 2, "g", 1, {"G"}},
    {"attr: two items", DMN_dmnbat1_ckparm_attr, 2, 2, "r,p", 1, {"R", "P"}},
    {"pos: items", DMN_dmnbat1_ckparm_pos, 0, 12, "30-10,5", 1, {"30-10", "5"}},
    {"dm: two characters", DMN_dmnbat1_ckparm_dm, 1, 2, "ab", DMN_CK_DM, {}},
    {"rpa: one character", DMN_dmnbat1_ckparm_rpa, 1, 2, "x", 1, {"X"}},
    {"ext: not a letter", DMN_dmnbat1_ckparm_ext, 1, 4, "D.F", DMN_CK_EXT, {}},
    {"v4wild: yes", DMN_dmnbat1_ckparm_v4wild, 1, 4, "yes", 1, {"YES"}},
    {"txt: 59 characters", DMN_dmnbat1_ckparm_txt, 1, 64, "12345678901234567890123456789012345678901234567890123456789",
     DMN_CK_TXT, {}},
    {"pw: no slot", DMN_dmnbat1_ckparm_pw, 0, 9, "PW", DMN_CK_NOSLOT, {}},
};

// Adds the table row as the test parameter to the common batch fixture, so every row of kCases
// runs as a separate test with its own setup.
class CheckerTest : public BatchTest, public ::testing::WithParamInterface<Case> {};

// Runs one checker on a cleared store and compares the code, then the slots. The text of what goes
// into each failure message, since all rows share this body.
TEST_P(CheckerTest, StoresOrRefuses) {
  const Case& c = GetParam();
  _idm_parmdata store{c.howMany, c.howLong, 0, nullptr};
  // Rows with howMany 0 still get one slot allocated, so that store.data can be cleared below. For
  // the pos row this is 1 * 12 = 12 bytes.
  ASSERT_EQ(DMN_dmnbat1_parms_allocate(&store, c.howMany > 0 ? c.howMany : 1), 1);
  std::memset(store.data, 0, size_t(c.howMany > 0 ? c.howMany : 1) * size_t(c.howLong));
  // The checker receives a writable copy, so nothing it does to its input can reach the constant
  // text in kCases.
  std::string value = c.value;
  EXPECT_EQ(c.checker(value.data(), &store), c.code) << c.what;
  if (c.code == 1) {
    // This must be an ASSERT: the loop below relies on the number of slots in use and would
    // otherwise compare slots that the checker never filled. Slot i starts at byte i * howLong, so
    // USER1 of the volume, group and user row is read at 2 * 8 = 16, up to its terminating zero.
    ASSERT_EQ(store.numUsed, int32_t(c.slots.size())) << c.what;
    for (size_t i = 0; i < c.slots.size(); ++i)
      EXPECT_EQ(std::string(store.data + i * size_t(c.howLong)), c.slots[i]) << c.what << " slot " << i + 1;
  }
  // The id and msg checkers must also leave numUsed at 0 when they refuse a value. For the other
  // checkers the count after a refusal is deliberately left unchecked here.
  const bool resets = c.checker == DMN_dmnbat1_ckparm_id || c.checker == DMN_dmnbat1_ckparm_msg;
  if (resets && c.code != 1) {
    EXPECT_EQ(store.numUsed, 0) << c.what;
  }
  DMN_dmnbat1_parms_free(&store);
}

// Builds the test name that GoogleTest shows and filters by. Such names may hold only letters,
// digits and underscores, so everything else becomes an underscore. The index in front keeps names
// unique even if two texts differ only in punctuation: row 0 becomes 0_from__volume_and_group.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  // The cast is needed because std::isalnum is undefined for negative values, which a plain char
  // can hold.
  for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Checkers, CheckerTest, ::testing::ValuesIn(kCases), case_name);

// An item is a single number or a range, and a range may be written from high to low. 30-10 gives
// the lower end 10 as position and 30 - 10 + 1 = 21 as count; a single 7 gives a count of 1. Zero,
// a sign, an open range and 100000 are refused, while 99999 still passes.
TEST(CheckPos, RangesAndMalformedItems) {
  struct {
    const char* item;
    int32_t ok, position, count;
  } cases[] = {{"30-10", 1, 10, 21}, {"7", 1, 7, 1}, {"99999", 1, 99999, 1}, {"100000", 0, 0, 0},
               {"0", 0, 0, 0},       {"-5", 0, 0, 0}, {"5-", 0, 0, 0},        {"a", 0, 0, 0}};
  for (const auto& c : cases) {
    int32_t position = 0, count = 0;
    EXPECT_EQ(DMN_dmnbat1_check_pos(c.item, &position, &count), c.ok) << c.item;
    // The two outputs are compared only for accepted items; the zeros in the refused rows are
    // fillers.
    if (c.ok) {
      EXPECT_EQ(position, c.position) << c.item;
      EXPECT_EQ(count, c.count) << c.item;
    }
  }
}

// A result of 1 means the character may stand for a space in drawing names. The two refusal codes
// are kept apart: 2013 for the wildcards * and ?, 2007 for the others refused here.
TEST(CheckDm, RefusedReplacementCharacters) {
  EXPECT_EQ(DMN_dmnbat1_check_dm("<"), 1);
  EXPECT_EQ(DMN_dmnbat1_check_dm(">"), 2007);
  EXPECT_EQ(DMN_dmnbat1_check_dm("\\"), 2007);
  EXPECT_EQ(DMN_dmnbat1_check_dm("*"), 2013);
  EXPECT_EQ(DMN_dmnbat1_check_dm("?"), 2013);
  EXPECT_EQ(DMN_dmnbat1_check_dm("_"), 1);
}

// ---- Readers ------------------------------------------------------------------------------

enum { FROM = 1, BY, DWG, RPA, OPTM, DATE, TYPE, MSG, LO };

// Gives the reader tests a table with one row per keyword. The readers address rows by number,
// counted from 1, so the rows must stay in the order of the enum above.
class ReaderTest : public BatchTest {
 protected:
  Table table{"READERS",
              {{{"FROM"}, "vol:group,user", DMN_dmnbat1_ckparm_from, 3, 8},
               {{"BY"}, "G/U/D", DMN_dmnbat1_ckparm_byGUD, 1, 4},
               {{"DWG"}, "name", DMN_dmnbat1_ckparm_dwg, 1, 36},
               {{"RPA"}, "c", DMN_dmnbat1_ckparm_rpa, 1, 2},
               {{"OPT"}, "1/2/3[,M]", DMN_dmnbat1_ckparm_opt123M, 2, 2},
               {{"DATE"}, "yymmdd", DMN_dmnbat1_ckparm_date, 1, 7},
               {{"TYPE"}, "V2/V3/SD", DMN_dmnbat1_ckparm_type, 0, 3},
               {{"MSG"}, "file,F", DMN_dmnbat1_ckparm_msg, 3, 64},
               {{"LO"}, "lo", DMN_dmnbat1_ckparm_lo, 1, 3}}};
};

// The steps build on each other, because a value set earlier stays in force until its keyword is
// set again. BY=GU first meets FROM=V:G, which lacks a user, and gives 1206; then FROM=V lacks the
// group as well and gives 1203. With BY=V the volume alone is enough.
TEST_F(ReaderTest, FromWithSelections) {
  _idm_models req{};
  EXPECT_EQ(DMN_dmnbat1_getparm_from(FROM, 0, &req, nullptr), 1200);  // no volume
  table.set({"FROM=V:G"});
  EXPECT_EQ(DMN_dmnbat1_getparm_from(FROM, 0, &req, nullptr), 1);
  EXPECT_STREQ(req.group, "G");
  EXPECT_STREQ(req.user, "");
  table.set({"BY=RG"});
  std::strcpy(req.group, "OLD");
  EXPECT_EQ(DMN_dmnbat1_getparm_from(FROM, BY, &req, nullptr), 1);
  EXPECT_STREQ(req.group, "");  // cleared, and not read
  table.set({"BY=GU"});
  EXPECT_EQ(DMN_dmnbat1_getparm_from(FROM, BY, &req, nullptr), 1206);
  table.set({"FROM=V"});
  EXPECT_EQ(DMN_dmnbat1_getparm_from(FROM, BY, &req, nullptr), 1203);
  table.set({"BY=V"});
  EXPECT_EQ(DMN_dmnbat1_getparm_from(FROM, BY, &req, nullptr), 1);
}

TEST_F(ReaderTest, TypedValues) {
  // TYPE is given twice on purpose: its reader must merge both lines into one mask, 7 | 1008 =
  // 1015.
  table.set({"BY=GUD", "DWG=A_B", "RPA=_", "OPT=3,M", "DATE=000229", "TYPE=V2", "TYPE=SD", "LO=2d"});
  int32_t v = -1;
  EXPECT_EQ(DMN_dmnbat1_getparm_by(BY, &v), 1);
  EXPECT_EQ(v, 2 | 4 | 8);
  char name[48];
  EXPECT_EQ(DMN_dmnbat1_getparm_dwg(DWG, RPA, name), 1);
  // The underscore named by RPA stands for a space, so A_B is read as A B.
  EXPECT_STREQ(name, "A B");
  EXPECT_EQ(DMN_dmnbat1_getparm_opt123M(OPTM, &v), 1);
  // The digit and the letter are separate bits of one result: 3 gives 4 and M gives 16, together
  // 20.
  EXPECT_EQ(v, 4 | 16);
  _idm_date date{};
  EXPECT_EQ(DMN_dmnbat1_getparm_date(DATE, &date), 1);
  // The date is year * 1000 + day of the year. 29 February 2000 is day 31 + 29 = 60, hence
  // 2000060.
  EXPECT_EQ(date.date, 2000060);
  EXPECT_EQ(date.time, 0);
  EXPECT_EQ(DMN_dmnbat1_getparm_type(TYPE, &v), 1);
  EXPECT_EQ(v, 7 | 1008);
  EXPECT_EQ(DMN_dmnbat1_getparm_lo(LO, &v), 1);
  EXPECT_EQ(v, 22);

  // MSG was not among the values set above, so the first read finds no message file. After the
  // second set call the number of P20 arrives in o2, and the path keeps its lower case.
  int32_t kind = 0, o1 = -1, o2 = -1;
  char path[DMN_MSG_PATH_SIZE];
  EXPECT_EQ(DMN_dmnbat1_getparm_msg(MSG, &kind, &o1, &o2, path), 1);
  EXPECT_EQ(kind, 1);  // no message file
  table.set({"MSG=/m.log,F,P20"});
  EXPECT_EQ(DMN_dmnbat1_getparm_msg(MSG, &kind, &o1, &o2, path), 1);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(o1, 4);
  EXPECT_EQ(o2, 20);
  EXPECT_STREQ(path, "/m.log");
}

}  // namespace
