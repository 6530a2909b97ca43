// Symbol-table drawings in the symbol directory of an operating-system
// directory volume of the local store (import-drawing mode): the search for
// the drawing that holds a symbol and the cache of open symbol-table
// drawings.
#include "cfgblocks.h"
#include "cfinfo.h"
#include "cfrec.h"
#include "drmcall.h"
#include "dwgfix.h"
#include "idmconn.h"
#include "meqry.h"
#include "mltmi.h"
#include "symbols.h"
#include "symdir_fixture.h"
#include "units.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace dwgfix;

namespace {

class SymbolDrawings : public SymbolDirectory {
 protected:
  void table(const char* name) { ASSERT_TRUE(write_file(dir_ + "/" + name + ".VGD", emit(standard(), false))); }
};

}  // namespace

TEST_F(SymbolDrawings, TheDrawingHoldingASymbolIsFound) {
  for (const char* n : {"SYMTB007-001", "SYMTB007-051", "SYMTB007-101", "SYMTB008-001", "OTHER"}) table(n);
  C_fksy1_sylistm();
  EXPECT_EQ(SYDTA.modelnum, 4);
  const struct {
    int32_t page, number;
    int32_t result, offset, snomin, snomax;
    const char* name;
  } cases[] = {
      {7, 60, 0, 50, 51, 100, "SYMTB007-051"},
      {7, 1, 0, 0, 1, 50, "SYMTB007-001"},
      {7, 150, 0, 100, 101, 200, "SYMTB007-101"},
      {8, 199, 0, 0, 1, 200, "SYMTB008-001"},
      {9, 1, 1, 0, 0, 0, nullptr},
      {7, 201, 1, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    char file[24];
    std::memset(file, 0, sizeof file);
    int32_t page = c.page, number = c.number, ofs = -1, iret = -1;
    C_fksy1_qryspg(1, &page, &number, file, &ofs, &iret);
    EXPECT_EQ(iret, c.result) << c.page << "/" << c.number;
    EXPECT_EQ(SYDTA.snomin, c.snomin) << c.page << "/" << c.number;
    EXPECT_EQ(SYDTA.snomax, c.snomax) << c.page << "/" << c.number;
    if (c.name) {
      EXPECT_EQ(ofs, c.offset);
      EXPECT_EQ(std::string(file, 12), c.name);
    }
  }
  C_fksy1_sylistc();
  EXPECT_EQ(SYDTA.modelnum, 0);
  // Option 2 parses a name.
  char name[24] = "SYMTB005-012        ";
  int32_t page = 0, number = 0, ofs = 0, iret = -1;
  C_fksy1_qryspg(2, &page, &number, name, &ofs, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(page, 5);
  EXPECT_EQ(ofs, 11);
}

TEST_F(SymbolDrawings, TheCacheKeepsFiveDrawingsOpen) {
  const char* names[7] = {"SYMTB001-001", "SYMTB002-001", "SYMTB003-001", "SYMTB004-001",
                          "SYMTB005-001", "SYMTB006-001", "SYMTB007-001"};
  for (const char* n : names) table(n);
  int32_t caller = 0;
  ASSERT_EQ(C_drm_flcall(row_, "", "C:\\DWG", "SYMTB001-001", 0x80, nullptr, &caller), 0);
  int32_t mno[7] = {};
  for (int k = 0; k < 5; ++k) {
    UNITS.upi = 1;
    ASSERT_EQ(C_fksy1_getsy2(2, row_, "", "C:\\DWG", names[k], &mno[k]), 0) << k;
    EXPECT_NE(mno[k], 0);
    EXPECT_EQ(C_mltmi_mifind(3000 + k), mno[k]);
    EXPECT_EQ(UNITS.upi, 25.4);  // the drawing's units
    EXPECT_NEAR(UNITS.toler, 0.001, 1e-12);
  }
  EXPECT_EQ(MD.amno, caller);
  // A hit opens nothing.
  const int32_t models = MD.mdcnt;
  int32_t hit = 0;
  ASSERT_EQ(C_fksy1_getsy2(1, row_, "", "C:\\DWG", names[2], &hit), 0);
  EXPECT_EQ(hit, mno[2]);
  EXPECT_EQ(MD.mdcnt, models);
  EXPECT_EQ(C_fksy1_getsy2(1, row_, "", "C:\\DWG", names[5], &hit), 1);
  // A sixth drawing takes the entry named by erase_no (0), the next the following one.
  ASSERT_EQ(C_fksy1_getsy2(2, row_, "", "C:\\DWG", names[5], &mno[5]), 0);
  EXPECT_EQ(C_mltmi_mifind(3000), mno[5]);
  EXPECT_EQ(C_fksy1_getsy2(1, row_, "", "C:\\DWG", names[0], &hit), 1);
  ASSERT_EQ(C_fksy1_getsy2(2, row_, "", "C:\\DWG", names[6], &mno[6]), 0);
  EXPECT_EQ(C_mltmi_mifind(3001), mno[6]);
  EXPECT_EQ(C_fksy1_getsy2(1, row_, "", "C:\\DWG", names[1], &hit), 1);
  // A drawing closed elsewhere is not reported; option 2 opens it again.
  ASSERT_EQ(C_dwgut_dwgclose(mno[3]), 0);
  EXPECT_EQ(C_fksy1_getsy2(1, row_, "", "C:\\DWG", names[3], &hit), 1);
  ASSERT_EQ(C_fksy1_getsy2(2, row_, "", "C:\\DWG", names[3], &hit), 0);
  EXPECT_NE(hit, 0);
  // A drawing that is not there: the call's status (9 for "not found");
  // the entry it was to take (erase_no 2) was emptied first.
  EXPECT_EQ(C_fksy1_getsy2(2, row_, "", "C:\\DWG", "SYMTB099-001", &hit), 9);
  EXPECT_EQ(C_fksy1_getsy2(1, row_, "", "C:\\DWG", names[2], &hit), 1);
  // Option 3 closes them all: the caller's model is left.
  EXPECT_EQ(C_fksy1_getsy2(3, 0, "", "", "", nullptr), 0);
  EXPECT_EQ(MD.mdcnt, 1);
  EXPECT_EQ(C_fksy1_getsy2(1, row_, "", "C:\\DWG", names[4], &hit), 1);
}

// A user the privilege check refuses: 9, nothing opened.
TEST_F(SymbolDrawings, ARefusedUserOpensNothing) {
  table("SYMTB001-001");
  ASSERT_EQ(C_drm_cfsuid(""), 0);
  const int32_t models = MD.mdcnt;
  int32_t mno = -1;
  EXPECT_EQ(C_fksy1_getsy2(2, row_, "", "C:\\DWG", "SYMTB001-001", &mno), 9);
  EXPECT_EQ(MD.mdcnt, models);
}
