// The system-symbol table and the names of symbol-table drawings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../elements/store_fixture.h"
#include "drfprm.h"
#include "elmtypes.h"
#include "meqry.h"
#include "symbols.h"

namespace {

// Takes at most 20 characters: for a longer name the unsigned subtraction wraps and the fill
// string cannot be built.
std::string padded(const std::string& s) { return s + std::string(20 - s.size(), ' '); }

}  // namespace

TEST(SymbolTables, CurrentFormNames) {
  char buf[24];
  int32_t page = 5, number = 12;
  // Option 2 composes the name from page and number, each zero-filled to three digits: 5 and 12
  // give SYMTB005-012.
  ASSERT_EQ(C_fksy2_symchkcf(2, buf, &page, &number), 0);
  EXPECT_EQ(std::string(buf, 20), padded("SYMTB005-012"));
  // A page of four digits does not fit the three-digit field, so the result is 1 and all 20
  // characters come back blank.
  page = 1000;
  EXPECT_EQ(C_fksy2_symchkcf(2, buf, &page, &number), 1);
  EXPECT_EQ(std::string(buf, 20), std::string(20, ' '));
  const struct {
    const char* name;
    int32_t result, page, number;
    const char* normalised;  // the buffer afterwards (nullptr: unchanged)
  } cases[] = {
      {"symtb005-012.xxx", 0, 5, 12, "SYMTB005-012"},
      {"SYMTB007", 0, 7, 1, "SYMTB007"},
      {"SYMTB007-201", 1, 7, -1, "SYMTB007-201"},
      {"SYMTB007-0 12", 0, 7, 12, "SYMTB007-0 12"},
      {"SYMTB007-000", 1, 7, -1, "SYMTB007-000"},
      {"SYMTB007-1A", 1, 7, -1, "SYMTB007-1A"},
      {"SYMTB007x001", 1, 7, -1, "SYMTB007X001"},
      {"SYMTBA07-001", 1, -1, -1, nullptr},
      {"DRAWING1", 1, -1, -1, nullptr},
  };
  for (const auto& c : cases) {
    char b[24];
    // The name is a blank-padded field, and the copy below brings no terminating zero.
    std::memset(b, ' ', sizeof b);
    std::memcpy(b, c.name, std::strlen(c.name));
    const std::string before(b, 20);
    int32_t p = -1, n = -1;
    EXPECT_EQ(C_fksy2_symchkcf(1, b, &p, &n), c.result) << c.name;
    // A negative expectation means the value is not compared. SYMTB007-201 is refused for its
    // number, yet its page 7 is still checked.
    if (c.page >= 0) { EXPECT_EQ(p, c.page) << c.name; }
    if (c.number >= 0) { EXPECT_EQ(n, c.number) << c.name; }
    // A refused name can be rewritten too: SYMTB007x001 gives 1 but comes back in capitals.
    EXPECT_EQ(std::string(b, 20), c.normalised ? padded(c.normalised) : before) << c.name;
  }
  EXPECT_EQ(C_fksy2_symchkcf(3, buf, &page, &number), 0);
}

TEST(SymbolTables, OlderFormNames) {
  char buf[24];
  // The filler shows which bytes the call writes: the first 16 change, the last four keep their x.
  std::memset(buf, 'x', sizeof buf);
  int32_t page = 7, number = 0, iret = -1;
  C_fksy2_symchk(2, buf, &page, &number, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(std::string(buf, 16), "SYMTB007        ");
  EXPECT_EQ(std::string(buf + 16, 4), "xxxx");  // the number field is not written
  page = -1;
  C_fksy2_symchk(2, buf, &page, &number, &iret);
  EXPECT_EQ(iret, 1);
  const struct {
    const char* name;
    int32_t iret, page, number;
  } cases[] = {
      {"SYMTB007            ", 0, 7, 1},
      {"SYMTB007          12", 0, 7, 12},
      {"SYMTB007        1 2 ", 0, 7, 12},
      {"symtb007            ", 1, 0, 0},
      {"SYMTB007-001        ", 1, 0, 0},
      {"SYMTB007         201", 1, 0, 0},
      {"SYMTB007        12A ", 1, 0, 0},
  };
  for (const auto& c : cases) {
    char b[21];
    // Copies exactly 20 bytes, so each name in the table must be that long. The number sits in the
    // last four, where blanks are skipped: "1 2 " reads as 12.
    std::memcpy(b, c.name, 20);
    int32_t p = 0, n = 0, r = -1;
    C_fksy2_symchk(1, b, &p, &n, &r);
    EXPECT_EQ(r, c.iret) << c.name;
    // In the refused rows the zeros for page and number are only fillers.
    if (c.iret == 0) {
      EXPECT_EQ(p, c.page) << c.name;
      EXPECT_EQ(n, c.number) << c.name;
    }
  }
}

TEST(SymbolTables, DefinitionGroupsAreEnteredUntilTheTableIsFull) {
  ASSERT_NE(open_empty_model(), 0);
  ASSERT_EQ(C_init1_intsym(1), 0);
  ASSERT_NE(SYDTA.ssyptr, 0);
  ELMPTR g{};
  int32_t idx = 0, iret = -1;
  C_fksy1_starts(4, 7, &g, &idx, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(C_mgqry_getgt(g), ELM_PART_ELEMENT);
  // Its owner chains name the group itself.
  for (int32_t k = 0; k < 24; ++k) EXPECT_EQ(payload(g, k), g.hp) << k;
  // The entry argument counts from 0 while idx counts from 1, so entry 0 here is idx 1.
  EXPECT_EQ(C_meqry_gtssydat(0, 0), g.hp);
  EXPECT_EQ(C_meqry_gtssydat(0, 1), 4);
  EXPECT_EQ(C_meqry_gtssydat(0, 2), 7);
  // Asked again, the entry is found.
  ELMPTR again{};
  int32_t idx2 = 0;
  C_fksy1_starts(4, 7, &again, &idx2, &iret);
  EXPECT_EQ(idx2, 1);
  EXPECT_EQ(again.hp, g.hp);
  // An entry the model uses without a definition is filled in place.
  const int32_t missing[3] = {0, 9, 3};
  ELMPTR s2{};
  C_fksy1_starts(4, 8, &s2, &idx2, &iret);
  // An entry takes four words, so offset 8 is the start of the third: no group, page 9, number 3.
  ASSERT_EQ(C_mgrpl_replce_l(ELMPTR{MD.amno, SYDTA.ssyptr}, 3, 8, missing), 0);
  C_fksy1_starts(9, 3, &s2, &idx2, &iret);
  EXPECT_EQ(idx2, 3);
  EXPECT_EQ(C_meqry_gtssydat(2, 0), s2.hp);
  // 1500 entries: the next is refused with 90.
  for (int32_t n = 4; n <= 1500 && iret == 0; ++n) C_fksy1_starts(100 + n / 200, 1 + n % 200, &s2, &idx2, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(idx2, 1500);
  EXPECT_EQ(SYDTA.ssyuse, 1500);
  // The loop's pages end at 107, so this pair is new and needs a free entry.
  C_fksy1_starts(999, 200, &s2, &idx2, &iret);
  EXPECT_EQ(iret, 90);
}

TEST(SymbolTables, CreateSymbolElementSwitch) {
  C_fksy1_stcrtsym(1);
  EXPECT_EQ(C_fksy1_gtcrtsym(), 1);
  // Also leaves the shared switch off for tests that run later in the same process.
  C_fksy1_stcrtsym(0);
  EXPECT_EQ(SYCOM.create_sym_elm, 0);
}
