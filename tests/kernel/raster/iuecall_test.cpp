// Coordinate, view, delete, colour and width calls of the access interface,
// on model 1 with the interface switched on by the tests; error reports
// watched through the trace seam.
#include "raster.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "mdlrecvr.h"
#include "merpl.h"
#include "placeholders.h"
#include <gtest/gtest.h>
#include "meqry.h"
#include "geometry_blocks.h"
#include <cstring>
#include <string>
#include <vector>


namespace {

// One error report as seen through the trace seam: its number and, when the report carries data,
// four words of it.
struct Report {
  int32_t number;
  std::vector<int32_t> values;
};
std::vector<Report> g_reports;
// The seam also receives trace labels, so anything but "IUE_error" is dropped. For an error the
// text pointer addresses four int32_t values, not a string, and they are copied at once because
// the record outlives the call.
void watch(const char* label, const char* text, int32_t value) {
  if (std::strcmp(label, "IUE_error") != 0) return;
  Report r{value, {}};
  if (text) r.values.assign(reinterpret_cast<const int32_t*>(text), reinterpret_cast<const int32_t*>(text) + 4);
  g_reports.push_back(r);
}

// Gives each test model 1, the interface switched on and an empty report list.
class Calls : public ::testing::Test {
 protected:
  void SetUp() override {
    IUE.init_flag = 1;
    IUE_trace_seam = watch;
    // The list is global, so without this the counts and positions checked in a test would include
    // reports of the one before.
    g_reports.clear();
    const int32_t m = C_mltmi_miopen(0, 0);
    ASSERT_EQ(m, 1);
    ASSERT_EQ(C_mltmi_miactv(m), 0);
    ASSERT_EQ(C_mgcrt_initm(), 0);
  }
  void TearDown() override {
    IUE_trace_seam = nullptr;
    IUE.init_flag = 0;
  }
  // A line of pen `lw` in the current view.
  static int32_t line(int32_t lw, int32_t type = ELM_LINE, int32_t sub = 0) {
    // The pen goes into the fifth header word; type and sub type lead, which lets the same helper
    // make axes and dimensions.
    int32_t hdata[8] = {type, sub, 1, 1, lw, 7, 0, 0};
    const double d[5] = {0, 1, 5, 0, 10};
    int32_t name = 0, err = 0;
    ELMPTR p{};
    // The length counts 32-bit words: 5 doubles are 10 words.
    C_mgcrt_stoelm_l(hdata, 10, reinterpret_cast<const int32_t*>(d), &name, &p, &err);
    // 0 stands for failure, so callers can test the pointer alone.
    return err == 0 ? p.hp : 0;
  }
};

TEST_F(Calls, CoordinatesAndTheirReports) {
  const double in[2] = {12.5, -3};
  double view[2], back[2];
  // Option 1 goes to view coordinates and option 2 comes back. The test checks just the round
  // trip, so it does not depend on the view's scale or origin.
  ASSERT_EQ(VG_u1tr2d(1, 1, 0, in, view, 0), 0);
  ASSERT_EQ(VG_u1tr2d(2, 1, 0, view, back, 0), 0);
  EXPECT_NEAR(back[0], 12.5, 1e-9);
  EXPECT_NEAR(back[1], -3, 1e-9);
  EXPECT_EQ(VG_u1tr2d(5, 1, 0, in, view, 0), 3);
  // A fatal check, since the lines below index the first report.
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].number, 50);
  EXPECT_EQ(g_reports[0].values, (std::vector<int32_t>{5, 1, 0, 1})) << "option, model, view, status - 10";
  // 1e15 is beyond the coordinate limit that IUE_chkdvl applies.
  const double huge[2] = {1e15, 0};
  EXPECT_EQ(VG_butr2d(1, 1, 0, huge, view, 0), 3);
  EXPECT_EQ(VG_butr2d(1, 1, 7, in, view, 0), 3) << "view 7 not found: 14, reported as 3";
}

TEST_F(Calls, ViewsDetailsAndComponents) {
  // A negative number names a detail: -2 is detail 2, which does not exist in this new model,
  // hence the 4.
  int32_t num = -2, count = -1;
  EXPECT_EQ(VG_u1cds(1, 1, 1, &num, &count, 0), 4);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports.back().number, 754);
  num = 0;
  ASSERT_EQ(VG_bucds(1, 1, 2, &num, &count, 0), 0);
  // The count is 0 in the empty view and becomes 1 once a line is stored, as the query with option
  // 2 shows below.
  EXPECT_EQ(count, 0);
  ASSERT_NE(line(5), 0);
  ASSERT_EQ(VG_bucds(2, 1, 2, &num, &count, 0), 0);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(count, 1);
  num = 1000;
  ASSERT_EQ(VG_bucds(1, 1, 1, &num, &count, 0), 0);
  ASSERT_EQ(VG_bucds(2, 1, 1, &num, &count, 0), 0);
  EXPECT_EQ(num, 1000) << "view 0 with the traversal flag";
  // The same argument that carried a view number carries an element pointer under option 3.
  int32_t comp = 13;
  EXPECT_EQ(VG_bucds(3, 1, 1, &comp, &count, 0), 5) << "not a dimension or compound";
  EXPECT_EQ(VG_bucds(9, 1, 1, &comp, &count, 0), 3);
}

TEST_F(Calls, PaletteInPercent) {
  int32_t icoln = 0, array[4] = {5, 100, 50, 0};
  ASSERT_EQ(VG_excolr(2, 1, 2, &icoln, array, nullptr), 0);
  int32_t rgb[3];
  ASSERT_EQ(CLM_mltcl_GetModelColor(1), 0);
  // Entry 5 of the interface is index 4 of the colour map: the interface counts from 1, the map
  // from 0.
  ASSERT_EQ(CLM_mltcl_QueryColorMap(4, rgb), 0);
  EXPECT_EQ(rgb[0], 255);
  // 50 percent of 255 is 127.5, and the fraction is dropped.
  EXPECT_EQ(rgb[1], 127) << "50 percent is 127, not 128";
  EXPECT_EQ(rgb[2], 0);
  int32_t read[4] = {5, 0, 0, 0};
  ASSERT_EQ(VG_excolr(1, 1, 2, &icoln, read, nullptr), 0);
  EXPECT_EQ(read[1], 100);
  // 127 of 255 is 49.8 percent, yet it reads back as 50, so a value written in percent survives
  // the round trip.
  EXPECT_EQ(read[2], 50);
  EXPECT_EQ(read[3], 0);
  const int32_t c128[3] = {128, 128, 128};
  // 128 of 255 is 50.2 percent, the other neighbour of 50. The map is changed first and then put
  // to model 1, where the read below finds it.
  ASSERT_EQ(CLM_mltcl_SetColorMap(4, c128), 0);
  ASSERT_EQ(CLM_mltcl_PutModelColor(1), 0);
  ASSERT_EQ(VG_excolr(1, 1, 2, &icoln, read, nullptr), 0);
  EXPECT_EQ(read[1], 50) << "128 reads 50 too";
  int32_t bad[4] = {5, 101, 0, 0};
  EXPECT_EQ(VG_excolr(2, 1, 2, &icoln, bad, nullptr), 4);
  int32_t no[4] = {200, 0, 0, 0};
  EXPECT_EQ(VG_excolr(1, 1, 2, &icoln, no, nullptr), 4);
  // An element's colour.
  const int32_t hp = line(5);
  // With 1 as the third argument the array holds a colour and an element pointer instead of a
  // palette entry and three percentages.
  int32_t el[2] = {42, hp};
  ASSERT_EQ(VG_excolr(2, 1, 1, &icoln, el, nullptr), 0);
  int32_t q[2] = {0, hp};
  ASSERT_EQ(VG_excolr(1, 1, 1, &icoln, q, nullptr), 0);
  EXPECT_EQ(q[0], 42);
  ASSERT_EQ(VG_excolr(3, 1, 1, &icoln, q, nullptr), 0);
  EXPECT_EQ(q[0], 0);
}

TEST_F(Calls, WidthsAndPenNames) {
  struct {
    int32_t index;
    // Names are padded with blanks to four characters, and index 13 gives four blanks.
    const char* name;
  } pens[] = {{0, "NP  "}, {1, "4X  "}, {3, "00  "}, {7, "2+  "}, {12, "7   "}, {13, "    "}};
  for (const auto& p : pens) EXPECT_STREQ(IUE_width_name(p.index), p.name);
  EXPECT_EQ(IUE_width_index("2+  "), 7);
  EXPECT_EQ(IUE_width_index("??  "), 1) << "unknown names map to 1";
  const int32_t hp = line(5);
  ASSERT_NE(hp, 0);
  int32_t len = 0, ar[3] = {};
  EXPECT_EQ(VG_u1wdth(1, 1, hp, &len, ar), 3) << "a named pen";
  // The name is returned as four raw bytes in the third word, without a terminator, so the length
  // is given explicitly. It is filled in even though the call answers 3.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ar[2]), 4), "1   ");
  float w = 1000.0f;
  // Widths travel as float bit patterns inside an int32_t array, so they are copied and not
  // converted.
  std::memcpy(&ar[0], &w, 4);
  ar[1] = 1;
  EXPECT_EQ(VG_u1wdth(2, 1, hp, &len, ar), 3) << "width 1000.0";
  float add[2] = {0.5f, 0};
  std::memcpy(ar, add, 8);
  // Options 4 to 6 work on the model's width table, so the element pointer is 0: 5 adds a width, 4
  // reads the table and 6 replaces an entry.
  ASSERT_EQ(VG_u1wdth(5, 1, 0, &len, ar), 0);
  int32_t table[239];
  ASSERT_EQ(VG_u1wdth(4, 1, 0, &len, table), 0);
  EXPECT_EQ(len, 1);
  // The new width comes first, the one to replace second. The new one is refused for lying 0.0004
  // from 0.5, although 0.5 is the entry being replaced.
  float repl[2] = {0.5004f, 0.5f};
  std::memcpy(ar, repl, 8);
  EXPECT_EQ(VG_u1wdth(6, 1, 0, &len, ar), 9) << "0.5004 lies within 0.0009 of 0.5";
  float repl2[2] = {0.75f, 0.5f};
  std::memcpy(ar, repl2, 8);
  EXPECT_EQ(VG_u1wdth(6, 1, 0, &len, ar), 0);
  // By now the table holds 0.75 in place of 0.5, so 0.9 is far enough away and the missing 0.3
  // decides the answer.
  float repl3[2] = {0.9f, 0.3f};
  std::memcpy(ar, repl3, 8);
  EXPECT_EQ(VG_u1wdth(6, 1, 0, &len, ar), 8) << "0.3 not in the table";
}

TEST_F(Calls, TextsKeepTheirOwnLineWidth) {
  int32_t prm[14] = {};
  // The fifth value, 0.35, is the text's line width, which the first read below must return.
  const float sizes[5] = {3.5f, 3.0f, 0.5f, 1.0f, 0.35f};
  std::memcpy(prm, sizes, sizeof sizes);
  const double at[2] = {10, 20};
  ELMPTR t{};
  int32_t iret = -1;
  C_merpl_puttxt(1, at, prm, 3, "ABC", &t, &iret);
  ASSERT_EQ(iret, 0);
  int32_t len = 0, ar[3] = {};
  float w = 0;
  ASSERT_EQ(VG_u1wdth(1, 1, t.hp, &len, ar), 0);
  std::memcpy(&w, ar, 4);
  EXPECT_FLOAT_EQ(w, 0.35f);
  w = 0.5f;
  std::memcpy(ar, &w, 4);
  ASSERT_EQ(VG_u1wdth(2, 1, t.hp, &len, ar), 0);
  ASSERT_EQ(VG_u1wdth(1, 1, t.hp, &len, ar), 0);
  std::memcpy(&w, ar, 4);
  EXPECT_FLOAT_EQ(w, 0.5f);
  w = 0.0005f;
  std::memcpy(ar, &w, 4);
  EXPECT_EQ(VG_u1wdth(2, 1, t.hp, &len, ar), 3) << "below 0.001";
  EXPECT_EQ(VG_u1wdth(3, 1, t.hp, &len, ar), 0);
  // Removing the width changes the answer from a value to 11, and a second removal answers 1, so
  // the order of these calls matters.
  EXPECT_EQ(VG_u1wdth(1, 1, t.hp, &len, ar), 11) << "no width of its own";
  EXPECT_EQ(VG_u1wdth(3, 1, t.hp, &len, ar), 1) << "already 0";
}

TEST_F(Calls, DeleteRefusals) {
  const int32_t plain = line(5), barred = line(5), axis = line(0, ELM_AXIS, 0);
  ASSERT_NE(plain, 0);
  ASSERT_NE(axis, 0);
  C_mgrpl_setnbxb(0, ELMPTR{1, barred});
  int32_t status = 0;
  (void)C_mgqry_getstats(ELMPTR{1, barred}, &status);
  // The old status is read first and the bit is added with OR, so the element's other status bits
  // stay.
  C_mgrpl_chgstats(ELMPTR{1, barred}, status | (1 << 2));  // status bit 2
  // Each pair is an element and its carrier; the carrier is 0 for elements that are not
  // attributes.
  const int32_t p1[2] = {barred, 0}, p2[2] = {axis, 0}, p3[2] = {plain, 0}, p4[2] = {99999, 0};
  EXPECT_EQ(VG_u1del(1, 1, p1), 4);
  EXPECT_EQ(g_reports.back().number, 726);
  EXPECT_EQ(VG_u1del(1, 1, p2), 4) << "axis of sub type 0";
  EXPECT_EQ(VG_u1del(1, 1, p4), 3) << "pointer not valid: 13, reported as 3";
  EXPECT_EQ(g_reports.back().number, 40);
  EXPECT_EQ(VG_budel(1, 1, p3), 0);
  // A type of 0 means that no element is left at that pointer.
  EXPECT_EQ(C_mgqry_getgt(ELMPTR{1, plain}), 0) << "erased";
  EXPECT_EQ(VG_budel(2, 1, p3), 3) << "option";
}

// A compound goes with its members through the set utility; a plot element
// loses every plot definition.
TEST_F(Calls, DeleteOfCompoundsAndPlotDefinitions) {
  const int32_t a = line(5), b = line(5);
  ELMPTR comp{};
  int32_t name = 0, err = -1;
  C_mecrt_makset(ELM_COMPOUND, 0, 2, &name, &comp, &err);
  ASSERT_EQ(err, 0);
  ELMPTR members[2] = {ELMPTR{1, a}, ELMPTR{1, b}};
  C_merpl_addmem(comp, 2, 0, members, &err);
  ASSERT_EQ(err, 0);
  const int32_t pc[2] = {comp.hp, 0};
  EXPECT_EQ(VG_u1del(1, 1, pc), 0);
  EXPECT_EQ(C_mgqry_getgt(ELMPTR{1, a}), 0) << "member erased";
  EXPECT_EQ(C_mgqry_getgt(comp), 0) << "compound erased";

  PLDMOD_BLOCK t{};
  t.tpldno = 2;
  t.cpldno = 1;
  for (int32_t k = 0; k <= 2; ++k) t.ple[k].pltscl = 1.0;
  // Two leading words and 34 words for each of the entries 0 to 2 make 104 words. Only that front
  // part of the block is copied, so the count must follow the block's layout.
  std::vector<int32_t> w(size_t(2 + 34 * 3));
  std::memcpy(w.data(), &t, w.size() * 4);
  int32_t hdr[8] = {ELM_PLOT, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR plot{};
  // The two extra words precede the data, which is why the loop below writes from data + 2: 106
  // words in all.
  ASSERT_EQ(C_mgcrt_stodata(hdr, int32_t(w.size()) + 2, &plot), 0);
  C_mltmi_micrnt(1);
  const int32_t data = vgk_h4(plot.hp + HW_DATA1);
  for (size_t k = 0; k < w.size(); ++k) vgk_d4_put(data + 2 + int32_t(k), w[k]);
  // Entered in the model header so that the plot definitions can be found from the model.
  ASSERT_EQ(C_merpl_setmdlh(ELM_PLOT, plot), 0);
  const int32_t pp[2] = {plot.hp, 0};
  EXPECT_EQ(VG_u1del(1, 1, pp), 0);
  (void)C_fkpl1_getplt(1);
  // Two definitions were stored, so 0 after reading them again shows that they went with the
  // element.
  EXPECT_EQ(PLDMOD.tpldno, 0);
}

TEST_F(Calls, DeleteOfAttributesAndGroups) {
  // An attribute whose carrier is not an element: 14, reported with the
  // carrier as 13.
  int32_t hdr[8] = {ELM_ELEMENT_LIST, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR att{};
  ASSERT_EQ(C_mgcrt_stodata(hdr, 2 + 4, &att), 0);
  // The second word names the carrier, and here it points to no element.
  const int32_t p1[2] = {att.hp, 77777};
  EXPECT_EQ(VG_u1del(1, 1, p1), 3);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports.back().number, 40);
  EXPECT_EQ(g_reports.back().values[2], 77777);
  EXPECT_EQ(g_reports.back().values[3], 13);
  // An attribute not among a line's attributes: 14 as well.
  const int32_t ln = line(5);
  // The carrier is now a real line, but the attribute was never attached to it.
  const int32_t p2[2] = {att.hp, ln};
  EXPECT_EQ(VG_u1del(1, 1, p2), 3);
  // A dimension is given up through the set utility.
  const int32_t dim = line(0, ELM_DIMENSION, 1);
  ASSERT_NE(dim, 0);
  const int32_t p3[2] = {dim, 0};
  EXPECT_EQ(VG_u1del(1, 1, p3), 0);
  EXPECT_EQ(C_mgqry_getgt(ELMPTR{1, dim}), 0);
}

TEST_F(Calls, ViewAndDetailNumbers) {
  int32_t num = 0;
  ELMPTR v{};
  // Option 1 turns a number into a pointer and option 2 a pointer into a number. Numbers from 0 up
  // are views, negative ones are details.
  ASSERT_EQ(IUE_vdnum(1, &num, &v), 0);
  EXPECT_EQ(C_mgqry_getgt(v), ELM_VIEW);
  // Starts at a value that is no valid answer here, so the 0 below must come from the call.
  int32_t back = -5;
  EXPECT_EQ(IUE_vdnum(2, &back, &v), 0);
  EXPECT_EQ(back, 0);
  num = 1;
  EXPECT_EQ(IUE_vdnum(1, &num, &v), 1) << "counting wraps";
  num = -1;
  EXPECT_EQ(IUE_vdnum(1, &num, &v), 1) << "no detail 1";
  ELMPTR l{1, line(5)};
  EXPECT_EQ(IUE_vdnum(2, &back, &l), 3) << "neither a view nor a detail";
  EXPECT_EQ(IUE_vdnum(7, &back, &l), 3);
}

TEST_F(Calls, NotInitialisedEveryCallAnswers2AndReports11) {
  // SetUp switched the interface on and opened the model, so the flag alone causes the refusals
  // below.
  IUE.init_flag = 0;
  const double in[2] = {1, 2};
  double out[2] = {7, 8};
  EXPECT_EQ(VG_butr2d(2, 1, 0, in, out, 0), 2);
  EXPECT_EQ(out[0], 7) << "the point stays as it was";
  int32_t num = 0, count = 0, icoln = 0, ar[4] = {1, 0, 0, 0}, len = 0;
  EXPECT_EQ(VG_bucds(2, 1, 1, &num, &count, 0), 2);
  EXPECT_EQ(VG_budel(1, 1, ar), 2);
  EXPECT_EQ(VG_excolr(1, 1, 2, &icoln, ar, nullptr), 2);
  EXPECT_EQ(VG_buwdth(4, 1, 0, &len, ar), 2);
  ASSERT_GE(g_reports.size(), 4u);
  // The answer 2 and report 11 belong together whichever call was refused.
  for (const Report& r : g_reports) EXPECT_EQ(r.number, 11);
}

}  // namespace
