// Loading missing symbol definitions into a model from a symbol-table
// drawing written to the symbol directory of an operating-system directory
// volume (import-drawing mode), through the drawing cache and the transfer
// mailbox.
#include "cfgblocks.h"
#include "cfinfo.h"
#include "drmcall.h"
#include "dwgfile.h"
#include "elements/elmstore_int.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "geometry.h"
#include "idmconn.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "symbols.h"
#include "symdir_fixture.h"
#include "trans.h"
#include "units.h"
#include "vgparams.h"
#include "../elements/store_fixture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void line(double y, double x2) {
  double blk[5];
  int32_t bad = 0;
  const double p1[2] = {0, y}, p2[2] = {x2, y};
  C_geom_ptlpt(p1, p2, blk, &bad);
  int32_t hd[8] = {ELM_LINE, 0, 1, 0, 0, 0, 0, 0}, w[10], name = 0, err = 1;
  std::memcpy(w, blk, sizeof w);
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, 10, w, &name, &p, &err);
  ASSERT_EQ(err, 0);
}

// Lines of a definition group (all classes).
int32_t lines_under(ELMPTR owner) {
  C_mltmi_micrnt(owner.mno);
  int32_t n = 0;
  std::vector<int32_t> chains(24);
  C_mgqry_retrve_l(owner, 24, 0, chains.data());
  for (int32_t c = 0; c < 8; ++c)
    for (int32_t e = chains[3 * c]; e != owner.hp && e != 0; e = C_mgqry_getdwptr(ELMPTR{owner.mno, e}))
      n += C_mgqry_getgt(ELMPTR{owner.mno, e}) == ELM_LINE;
  return n;
}

class SymbolLoading : public SymbolDirectory {
 protected:
  void SetUp() override {
    SymbolDirectory::SetUp();
    setenv("TRANS_PROC", "memory", 1);
    VGFILE.wrkdrv = uint8_t(row_);
    SYDTA.sydriv = row_;
    std::memset(SYDTA.sygrp, ' ', sizeof SYDTA.sygrp);
    std::snprintf(SYDTA.sysgrp, sizeof SYDTA.sysgrp, "C:\\DWG");
  }
  // A symbol-table drawing whose definition k (1 to count) holds k lines.
  void symbol_drawing(const char* name, int32_t count, const char* dir = "C:\\DWG") {
    const int32_t m = open_empty_model();
    ASSERT_NE(m, 0);
    for (int32_t k = 1; k <= count; ++k) {
      ELMPTR d{};
      int32_t number = 0, iret = 1;
      C_fkdt1_startd(&d, &number, &iret);
      ASSERT_EQ(iret, 0);
      ASSERT_EQ(number, k);
      for (int32_t n = 0; n < k; ++n) line(n, k);
    }
    ASSERT_EQ(KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, m, "VGLOCAL", "", "", dir, name), 1);
    ASSERT_EQ(C_mltmi_miclos(m), 0);
  }
  // The model to load into: a table of (page, number) entries without
  // definition groups, active and current.
  void target(const std::vector<std::pair<int32_t, int32_t>>& entries) {
    model_ = open_empty_model();
    ASSERT_NE(model_, 0);
    std::vector<int32_t> words;
    for (auto [page, number] : entries) words.insert(words.end(), {0, page, number, 1});
    const int32_t header[8] = {ELM_SYSTEM_SYMBOLS, 0, 0, 0, 0, 0, 0, 0};
    ELMPTR t{};
    ASSERT_EQ(C_mgcrt_stodata(header, int32_t(words.size()) + 2, &t), 0);
    ASSERT_EQ(C_mgrpl_replce_l(t, int32_t(words.size()), 0, words.data()), 0);
    vgk_d4_put(1 + 2 + VGK_DIR_SYMBOLS, t.hp);
    ASSERT_EQ(C_init1_intsym(1), 0);
  }
  ELMPTR definition(int32_t idx) {
    C_mltmi_micrnt(model_);
    return ELMPTR{model_, C_meqry_gtssydat(idx - 1, 0)};
  }
  int32_t model_ = 0;
};

}  // namespace

TEST_F(SymbolLoading, MissingSymbolsOfOneDrawingLoadInOneOpen) {
  symbol_drawing("SYMTB004-001", 10);
  target({{4, 3}, {4, 7}, {4, 9}});
  UNITS.upi = 1;
  UNITS.toler = 0.5;
  const int32_t models = MD.mdcnt;
  int32_t iret = -1;
  EXPECT_EQ(C_fksy1_initsy(3, &iret), 0);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(MD.mdcnt, models + 1) << "one drawing opened";
  EXPECT_EQ(UNITS.upi, 1);
  EXPECT_EQ(UNITS.toler, 0.5);
  EXPECT_EQ(MD.amno, model_);
  const int32_t want[3] = {3, 7, 9};
  int32_t previous = 0;
  for (int32_t i = 1; i <= 3; ++i) {
    const ELMPTR def = definition(i);
    ASSERT_NE(def.hp, 0) << i;
    EXPECT_EQ(lines_under(def), want[i - 1]) << i;
    EXPECT_GT(def.hp, previous) << "built in table order";
    previous = def.hp;
  }
  EXPECT_EQ(IOBF2.bfsmbl, 0);
  EXPECT_EQ(C_fksy1_flgintsy(2), 0);
}

TEST_F(SymbolLoading, NothingMissingOpensNothing) {
  symbol_drawing("SYMTB004-001", 2);
  target({{4, 1}});
  int32_t iret = -1;
  ASSERT_EQ(C_fksy1_initsy(3, &iret), 0);
  ASSERT_NE(definition(1).hp, 0);
  const int32_t models = MD.mdcnt;
  const SYDTA_BLOCK before = SYDTA;
  EXPECT_EQ(C_fksy1_initsy(3, &iret), 0);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(MD.mdcnt, models);
  EXPECT_EQ(std::memcmp(&before, &SYDTA, sizeof SYDTA), 0);
}

// A symbol no drawing holds is skipped; the next is loaded.
TEST_F(SymbolLoading, ASymbolWithoutDrawingIsSkipped) {
  symbol_drawing("SYMTB004-001", 2);
  target({{5, 1}, {4, 2}});
  int32_t iret = -1;
  EXPECT_EQ(C_fksy1_initsy(3, &iret), 0);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(definition(1).hp, 0);
  ASSERT_NE(definition(2).hp, 0);
  EXPECT_EQ(lines_under(definition(2)), 2);
}

// The part transfer's call: the same load, the symbol-transfer flag back
// at 0.
TEST_F(SymbolLoading, ThePartTransferLoadsTheMissingSymbols) {
  symbol_drawing("SYMTB004-001", 3);
  target({{4, 3}});
  int32_t iret = -1;
  EXPECT_EQ(C_fkdt1_dtsmtr(&iret), 0);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(lines_under(definition(1)), 3);
  EXPECT_EQ(IOBF2.bfsmbl, 0);
}

// Option 1 recounts the active model's table (another model current), loads
// nothing; option 2 loads every symbol again.
TEST_F(SymbolLoading, RecountAndLoadAll) {
  symbol_drawing("SYMTB004-001", 9);
  target({{4, 3}, {-1, 0}, {4, 9}});
  const int32_t other = C_mltmi_miopen(0, 0);
  ASSERT_NE(other, 0);
  C_mltmi_micrnt(other);
  SYDTA.ssyuse = 0;
  int32_t iret = -1;
  EXPECT_EQ(C_fksy1_initsy(1, &iret), 0);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(SYDTA.ssyuse, 3);
  EXPECT_EQ(SYDTA.nxtidx, 2);
  EXPECT_EQ(definition(1).hp, 0) << "nothing loaded";
  EXPECT_EQ(C_fksy1_initsy(2, &iret), 0);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(lines_under(definition(1)), 3);
  EXPECT_EQ(definition(2).hp, 0);
  EXPECT_EQ(lines_under(definition(3)), 9);
}

// The table's length is kept in words (its data + 2) by the start-up count
// and the recount alike, so the element copy finds room for a new entry in
// a free slot and grows the table only when it is full.
TEST_F(SymbolLoading, TableLengthIsKeptInWords) {
  target({{4, 3}, {-1, 0}, {4, 9}});
  const ELMPTR table{model_, SYDTA.ssyptr};
  ASSERT_EQ(C_mgqry_getdleng(table), 12);
  EXPECT_EQ(SYDTA.ssylen, 14);
  SYDTA.ssyuse = 3;
  int32_t idx = 0, iret = -1;
  C_ctpst_cpstarts(7, 7, &idx, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(idx, 2) << "the free slot";
  EXPECT_EQ(C_mgqry_getdleng(table), 12) << "no growth";
  EXPECT_EQ(C_fksy1_initsy(1, &iret), 0);
  EXPECT_EQ(SYDTA.ssylen, 14);
  EXPECT_EQ(SYDTA.ssyuse, 3);
  C_mltmi_micrnt(model_);
  C_ctpst_cpstarts(8, 8, &idx, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(idx, 4);
  EXPECT_EQ(C_mgqry_getdleng(table), 32) << "grown by 20 words";
  EXPECT_EQ(SYDTA.ssylen, C_mgqry_getdleng(table) + 2);
}

// The symbol path setting alone says where the symbol-table drawings lie:
// the volume, the path and the symbol library start as an import start
// leaves them.
class SymbolPathSetting : public SymbolLoading {
 protected:
  void SetUp() override {
    SymbolLoading::SetUp();
    VGFILE.sympth_vol = 0;
    std::memset(VGFILE.sympth_pth, 0, sizeof VGFILE.sympth_pth);
    SYDTA.sydriv = 'C';
    std::memcpy(SYDTA.sygrp, "SYS ", 4);
    std::memset(SYDTA.sysgrp, ' ', sizeof SYDTA.sysgrp - 1);
    std::memcpy(SYDTA.sysgrp, "SYMBOL", 6);
    ASSERT_EQ(mkdir((home_ + "/drive_c/SYM").c_str(), 0700), 0);
  }
  void setting(const char* host, const char* dir) {
    IDMINI_idm_cfinfo_cfssympth_h(host);
    IDMINI_idm_cfinfo_cfssympth_p(dir);
  }
};

// Host letter case ignored: the existing directory volume of the host is
// taken; without one a volume is registered for the place.
TEST_F(SymbolPathSetting, TheSettingLeadsTheLoadToTheDrawing) {
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "registered volume" : "existing volume");
    if (registered) { ASSERT_EQ(IDM_idm_vvtbl_vvdel(row_), 1); }
    setting("vglocal", "C:\\SYM");
    const int32_t page = registered ? 5 : 4;
    symbol_drawing(registered ? "SYMTB005-001" : "SYMTB004-001", 10, "C:\\SYM");
    target({{page, 3}, {page, 7}, {page, 9}});
    int32_t iret = -1;
    EXPECT_EQ(C_fksy1_initsy(3, &iret), 0);
    EXPECT_EQ(iret, 0);
    if (registered) {
      EXPECT_EQ(IDM_idm_vvtbl_vvfind("#000"), VGFILE.sympth_vol);
      EXPECT_EQ(IDM_idm_vvtbl_vvtype(VGFILE.sympth_vol, 4), 4) << "a directory volume";
    } else {
      EXPECT_EQ(VGFILE.sympth_vol, row_);
    }
    EXPECT_STREQ(VGFILE.sympth_pth, "C:\\SYM");
    EXPECT_EQ(SYDTA.sydriv, VGFILE.sympth_vol);
    const int32_t want[3] = {3, 7, 9};
    for (int32_t i = 1; i <= 3; ++i) {
      ASSERT_NE(definition(i).hp, 0) << i;
      EXPECT_EQ(lines_under(definition(i)), want[i - 1]) << i;
    }
    (void)C_fksy1_getsy2(3, 0, "", "", "", nullptr);
    ASSERT_EQ(C_mltmi_miclos(model_), 0);
  }
}

// Settings that lead nowhere: a host no store serves (the local store
// answers for every host, so a volume may be registered), a directory
// without drawings, a directory too long for the path (volume 0, the symbol
// library left alone). Nothing is found or loaded.
TEST_F(SymbolPathSetting, AnUnusableSettingFindsNothing) {
  const std::string long_dir = "C:\\" + std::string(300, 'S');
  const struct {
    const char* host;
    std::string dir;
    bool no_volume;
  } cases[] = {{"NO-SUCH-HOST", "C:\\SYM", false}, {"VGLOCAL", "C:\\NOWHERE", false}, {"VGLOCAL", long_dir, true}};
  symbol_drawing("SYMTB004-001", 3, "C:\\DWG");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir.substr(0, 12));
    SYDTA.sydriv = 'C';  // as each import start leaves it
    setting(c.host, c.dir.c_str());
    target({{4, 3}});
    int32_t iret = -1;
    (void)C_fksy1_initsy(3, &iret);
    EXPECT_EQ(iret, 0);
    EXPECT_EQ(definition(1).hp, 0);
    if (c.no_volume) {
      EXPECT_EQ(VGFILE.sympth_vol, 0);
      EXPECT_STREQ(VGFILE.sympth_pth, "");
      EXPECT_EQ(SYDTA.sydriv, 'C') << "the symbol library stays";
    }
    ASSERT_EQ(C_mltmi_miclos(model_), 0);
  }
}
