// The plot-definition table: loading with the plot flag, switching,
// deleting the last, the first and every definition, the compatibility
// question of the save, and a stored scale of 0.
#include "../elements/store_fixture.h"
#include "elmtypes.h"
#include "geometry_blocks.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"

#include <cstring>

namespace {

// Gives each test a fresh model; the plot element is left to make(), so that a test can choose the
// number of definitions, the current one and the flag.
struct PlotTable : ::testing::Test {
  int32_t m = 0;
  ELMPTR plot{};
  void SetUp() override {
    m = open_empty_model();
    ASSERT_NE(m, 0);
  }
  // A plot element of n definitions (pltptx = k, pltnot 0 for k = 2), current cur.
  void make(int32_t n, int32_t cur, int32_t flag = 1) {
    PLDMOD_BLOCK t{};
    t.tpldno = n;
    t.cpldno = cur;
    // Slot 0 is filled as well: the definitions proper are 1 to n, and slot 0 holds the current
    // one after a reload.
    for (int32_t k = 0; k <= n; ++k) {
      t.ple[k].pltptx = k;
      t.ple[k].pltscl = 1.0;
      t.ple[k].pltnot = k == 2 ? 0.0 : 2.0;
      // Fills the whole name without a closing zero, so the loader has to cut it itself.
      std::memset(t.ple[k].pltpfn, 'F', 40);
    }
    // Two count words and 34 words for each of the slots 0 to n; three definitions take 2 + 34 * 4
    // = 138 words.
    std::vector<int32_t> w(size_t(2 + 34 * (n + 1)));
    std::memcpy(w.data(), &t, w.size() * 4);
    plot = store(ELM_PLOT, w);
    ASSERT_EQ(C_merpl_setmdlh(ELM_PLOT, plot), 0);
    int32_t flgs[2] = {flag, 0};
    char label = 'P';
    double data[11] = {};
    char form[40] = {};
    ASSERT_EQ(C_mltmi_drmplt(1, m, flgs, &label, data, form), 0);
  }
  // The model is made current before its words are read. The block's length word counts two words
  // beyond the payload, hence the - 2.
  int32_t payload_words() {
    C_mltmi_micrnt(m);
    return vgk_d4(vgk_h4(plot.hp + HW_DATA1)) - 2;
  }
};

TEST_F(PlotTable, PlotFlagZeroLoadsAnEmptyTable) {
  make(3, 2, 0);
  // The flag decides, not the element: three definitions are stored, yet the load succeeds with
  // none.
  EXPECT_EQ(C_fkpl1_getplt(0), 0);
  EXPECT_EQ(PLDMOD.tpldno, 0);
  EXPECT_EQ(PLDMOD.cpldno, 1);
  EXPECT_EQ(PLDT.cpldnum, 1);
}

TEST_F(PlotTable, LoadingReadsScaleZeroAsOneAndCutsTheName) {
  make(3, 2);
  ASSERT_EQ(C_fkpl1_getplt(0), 0);
  EXPECT_EQ(PLDMOD.tpldno, 3);
  EXPECT_EQ(PLDMOD.ple[2].pltnot, 1.0);
  EXPECT_EQ(PLDMOD.ple[3].pltnot, 2.0);
  EXPECT_EQ(PLDMOD.ple[1].pltpfn[19], 'F');
  // Twenty characters are kept, at 0 to 19, and the zero follows at 20.
  EXPECT_EQ(PLDMOD.ple[1].pltpfn[20], 0);
}

TEST_F(PlotTable, DeletingTheLastTheFirstAndAll) {
  make(3, 3);
  ASSERT_EQ(C_fkpl1_getplt(0), 0);
  EXPECT_EQ(C_fkpl1_pltacc_delplt(3), 0);
  EXPECT_EQ(PLDMOD.tpldno, 2);
  // The current definition 3 is gone, so the new last one, 2, becomes current.
  EXPECT_EQ(PLDMOD.cpldno, 2);
  EXPECT_EQ(payload_words(), 36 + 34 * 2);
  ASSERT_EQ(C_fkpl1_getplt(0), 0);  // stored: it loads back
  EXPECT_EQ(PLDMOD.tpldno, 2);
  // Slot 0 carries the current definition, here number 2.
  EXPECT_EQ(PLDMOD.ple[0].pltptx, 2.0);

  EXPECT_EQ(C_fkpl1_pltacc_delplt(1), 0);  // 2 moves down into slot 1
  EXPECT_EQ(PLDMOD.tpldno, 1);
  EXPECT_EQ(PLDMOD.cpldno, 1);
  EXPECT_EQ(PLDMOD.ple[1].pltptx, 2.0);
  EXPECT_EQ(C_fkpl1_pltacc_delplt(5), 1);  // out of range: unchanged
  EXPECT_EQ(PLDMOD.tpldno, 1);

  EXPECT_EQ(C_fkpl1_pltacc_delplt_all(), 0);
  EXPECT_EQ(PLDMOD.tpldno, 0);
  EXPECT_EQ(PLDMOD.cpldno, 0);
  // Slot 0 outlives the last definition: 2 + 34 = 36 words remain. The current number is then 0,
  // not the 1 that an empty load gives.
  EXPECT_EQ(payload_words(), 36);
  EXPECT_EQ(PLDMOD.ple[0].pltscl, 1.0);
}

TEST_F(PlotTable, SaveAsksWhetherADefinitionBeyondTheFirstIsCurrent) {
  make(2, 2);
  EXPECT_EQ(C_fkpl1_xmpldfc(2), 1);
  // Makes definition 1 current, which turns the answer for the same argument from 1 to 0.
  ASSERT_EQ(C_fkpl1_jmpplt(0, 1, 0), 0);
  EXPECT_EQ(C_fkpl1_xmpldfc(2), 0);
  EXPECT_EQ(C_fkpl1_xmpldfc(7), 0);
}

TEST_F(PlotTable, NoPlotElementLoadsEmptyAndIsNeverCreated) {
  ASSERT_EQ(C_merpl_setmdlh(ELM_PLOT, ELMPTR{m, 0}), 0);  // the model loses its plot element
  int32_t flgs[2] = {1, 0};
  char label = 'P';
  double data[11] = {};
  char form[40] = {};
  // The flag is set to 1 again, so the empty table below comes from the missing element and not
  // from the flag.
  ASSERT_EQ(C_mltmi_drmplt(1, m, flgs, &label, data, form), 0);
  EXPECT_EQ(C_fkpl1_getplt(0), 1);
  EXPECT_EQ(PLDMOD.tpldno, 0);
  EXPECT_EQ(PLDMOD.cpldno, 1);
  EXPECT_EQ(C_fkpl1_pltacc_delplt_all(), 0);
  ELMPTR p{};
  // Either answer proves that deleting did not create an element: the query fails, or it gives a
  // null head pointer.
  EXPECT_TRUE(C_meqry_getmdlh(ELM_PLOT, &p) != 0 || p.hp == 0);
}

}  // namespace
