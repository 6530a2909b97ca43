// The access interface: the shipped state (not initialised: 2), the trace
// protocol, the shared checks, and the picture calls on model 1 with the
// interface initialised by the test.
#include "raster.h"
#include "raster_int.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "placeholders.h"
#include "vgtest_env.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Labels land here in call order. The list outlives a single test, so a test that compares its
// contents has to clear it between phases.
std::vector<std::string> g_trace;
void watch(const char* label, const char*, int32_t) { g_trace.push_back(label); }

// Returns 1 only if the opened model gets number 1 and both activation and set-up succeed,
// otherwise 0. The calls in these tests pass 1 as their model number, so another number counts as
// a failure too.
int32_t model_one() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m != 1 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 0;
  return m;
}

// A bilevel picture of `rows` rows of `rb` bytes in Group 4 strips, added
// through the interface; its rows in *image.
int32_t add_g4_picture(int32_t rows, int32_t rb, Bytes* image, int32_t subtype = 0) {
  // Seeding with the row count gives the same picture on each run for a given size.
  std::mt19937 rng(static_cast<uint32_t>(rows));
  image->assign(size_t(rows) * rb, 0);
  // About one byte in eight gets random bits and the rest stay 0, so rows hold long white runs
  // broken by short patterns.
  for (auto& b : *image) b = (rng() & 7) == 0 ? uint8_t(rng()) : 0;
  Bytes data;
  // Runs one step past the last row. That extra step calls rowcmp with option 2 to finish the
  // coding, and its bytes belong to the data too. The row index is clamped to rows - 1 there, so
  // the pointer stays inside the image.
  for (int32_t r = 0; r <= rows; ++r) {
    uint8_t* code = nullptr;
    int32_t n = 0;
    int16_t ir = 0;
    rowcmp(r < rows ? 1 : 2, rb * 8, PIC_COMP_G4, image->data() + size_t(std::min(r, rows - 1)) * rb, rb, &code,
           &n, &ir);
    if (ir != 0) return 0;
    data.insert(data.end(), code, code + n);
  }
  V4PICTURE pic{};
  pic.a = 1;
  pic.scalex = pic.scaley = 1;
  pic.dpix = pic.dpiy = 200;
  pic.nrows = rows;
  // The width is a whole number of bytes, so no row has padding bits and rows can be compared byte
  // for byte.
  pic.ncolumns = rb * 8;
  pic.comptype = PIC_COMP_G4;
  pic.photo = 2;
  pic.nplanes = 1;
  pic.space = int32_t(data.size());
  pic.color = 3;
  pic.subtype = subtype;
  int32_t hp = 0;
  // A failed add gives 0, the same as a coding error above, so callers need just one check for a
  // non-zero pointer.
  return VG_addpic(1, 1, &pic, data.data(), &hp) == 0 ? hp : 0;
}

// Nothing here sets init_flag, so the test relies on the flag still being 0. The Pictures fixture
// puts it back to 0 for that reason.
TEST(AccessInterface, NotInitialisedAnswers2ButSettingsWork) {
  const std::string home = vgsupport::fresh_home("iue");
  ASSERT_FALSE(home.empty());
  ASSERT_EQ(model_one(), 1);
  V4PICTURE pic{};
  // A marker value: it must survive the refused call below.
  pic.nrows = 77;
  // With the interface switched on, pointer 13 answers 3 (see WrongArgumentsAndSubTypes). The 2
  // here shows that the initialisation check comes before the pointer check.
  EXPECT_EQ(VG_getpic(1, 1, 13, &pic), 2);
  EXPECT_EQ(pic.nrows, 77) << "output untouched";
  int32_t hp = 0, off = 0, len = 0;
  uint8_t row[8];
  EXPECT_EQ(VG_addpic(1, 1, &pic, nullptr, &hp), 2);
  EXPECT_EQ(VG_cgpic(1, 1, 13, &pic, nullptr), 2);
  EXPECT_EQ(VG_getpcd(1, 13, 0, &off, &len, row), 2);
  // The variable carries the prefix DEV_, while the name passed to VG_buenv below does not.
  setenv("DEV_RASTERTEST", "C:\\IMAGES", 1);
  char buf[32] = {};
  int32_t err = -1;
  EXPECT_EQ(VG_buenv("RASTERTEST", buf, sizeof buf, &err), 0);
  EXPECT_STREQ(buf, "C:\\IMAGES");
  EXPECT_EQ(VG_buenv("NO_SUCH_SETTING_HERE", buf, sizeof buf, &err), 4);
  vgsupport::remove_tree(home);
}

TEST(AccessInterface, OneEntryAndOneExitTracePerOuterCall) {
  setenv("DEV_X", "1", 1);  // answered from the environment, the store is not touched
  IUE_trace_seam = watch;
  IUE.trace_mode = 1;
  char buf[8];
  int32_t err = 0;
  (void)VG_buenv("X", buf, sizeof buf, &err);
  ASSERT_GE(g_trace.size(), 2u);
  // Labels are compared with their padding blanks and line ends, so a change in spacing fails the
  // test.
  EXPECT_EQ(g_trace.front(), "Entering BUENV  \n");
  EXPECT_EQ(g_trace.back(), "Ending   BUENV   \n\n");
  EXPECT_EQ(IUE.trace_mode, 1);
  g_trace.clear();
  // A call made while a trace runs (trace_mode 0) writes none.
  const bool outer = iue_trace_begin("Entering OUTER \n");
  // True means this begin opened the trace. The value is handed to iue_trace_end, which then
  // writes the closing line and sets trace_mode back to 1.
  EXPECT_TRUE(outer);
  (void)VG_buenv("X", buf, sizeof buf, &err);
  iue_trace_end(outer, "Ending   OUTER \n");
  EXPECT_EQ(g_trace, (std::vector<std::string>{"Entering OUTER \n", "Ending   OUTER \n"}));
  EXPECT_EQ(IUE.trace_mode, 1);
  IUE.trace_mode = 0;
  g_trace.clear();
  (void)VG_buenv("X", buf, sizeof buf, &err);
  EXPECT_TRUE(g_trace.empty()) << "traces off";
  // The seam is global, so it is cleared to keep calls of later tests out of g_trace.
  IUE_trace_seam = nullptr;
}

TEST(AccessInterface, SharedChecks) {
  // The limit lies above 1e14 in size and at or below 1e15. The product 1e300 * 1e300 overflows to
  // infinity and must be refused as well.
  struct {
    double v;
    int32_t want;
  } d[] = {{0, 0}, {1e15, 1}, {-1e14, 0}, {1e300 * 1e300, 1}, {-0.5, 0}};
  for (const auto& c : d) EXPECT_EQ(IUE_chkdvl(c.v), c.want) << c.v;
  // 1e-40 is below the smallest normal float, about 1.18e-38, so it is stored as a subnormal.
  EXPECT_EQ(IUE_chknvl(1e-40f), 1) << "not a normal value";
  EXPECT_EQ(IUE_chknvl(1e15f), 1);
  EXPECT_EQ(IUE_chknvl(3.5f), 0);
  ASSERT_EQ(model_one(), 1);
  ELMPTR v{};
  char name[2];
  EXPECT_EQ(IUE_check_view(0, &v, name), 0);
  EXPECT_NE(v.hp, 0);
  EXPECT_EQ(IUE_check_view(1, &v, name), 2) << "a number equal to the view count wraps";
  EXPECT_EQ(IUE_check_view(-1, &v, name), 1);
  // A valid pointer answers with its element type, so one call checks both existence and kind; -1
  // means no element.
  EXPECT_EQ(IUE_pointer_check(1, v.hp), ELM_VIEW);
  EXPECT_EQ(IUE_pointer_check(1, 5), -1);
}

// Switches the interface on for one test and off again afterwards. If SetUp fails an assertion the
// test body is skipped, but TearDown still runs and the flag does not leak.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    IUE.init_flag = 1;
    ASSERT_EQ(model_one(), 1);
  }
  void TearDown() override { IUE.init_flag = 0; }
};

TEST_F(Pictures, RowsComeBackStripByStripEachDecodedOnce) {
  Bytes image;
  const int32_t hp = add_g4_picture(3000, 125, &image);
  ASSERT_NE(hp, 0);
  V4PICTURE pic{};
  ASSERT_EQ(VG_getpic(1, 1, hp, &pic), 0);
  EXPECT_EQ(pic.nrows, 3000);
  EXPECT_EQ(pic.ncolumns, 1000);
  EXPECT_EQ(pic.color, 3);
  EXPECT_GE(pic.space, 36);  // three strip headers at least
  // The counter runs on across calls, so the test compares the difference and not the value
  // itself.
  const int32_t before = iue_strips_decoded();
  Bytes row(125);
  // The offset is both input and output: it starts at 0, and after row r it is r + 1, which is
  // where the next call continues.
  int32_t offset = 0, len = 0;
  for (int32_t r = 0; r < 3000; ++r) {
    ASSERT_EQ(VG_getpcd(1, hp, 0, &offset, &len, row.data()), 0);
    ASSERT_EQ(len, 125);
    ASSERT_EQ(offset, r + 1);
    ASSERT_TRUE(std::equal(row.begin(), row.end(), image.begin() + r * 125)) << r;
  }
  EXPECT_EQ(iue_strips_decoded() - before, 3) << "1,048 + 1,048 + 904 rows, one decode each";
  // Skipping rows: row 5 beyond the start.
  offset = 0;
  // Starting again from offset 0 and skipping 2000 rows gives the row with index 2000 and leaves
  // the offset at 2001.
  ASSERT_EQ(VG_getpcd(1, hp, 2000, &offset, &len, row.data()), 0);
  EXPECT_EQ(offset, 2001);
  EXPECT_TRUE(std::equal(row.begin(), row.end(), image.begin() + 2000 * 125));
  Bytes table(768);
  // A skip count of -1 asks for a table instead of a row, so the buffer must hold 768 bytes, not
  // one row.
  EXPECT_EQ(VG_getpcd(1, hp, -1, &offset, &len, table.data()), 0);
  EXPECT_EQ(len, 768);
}

TEST_F(Pictures, WrongArgumentsAndSubTypes) {
  Bytes image;
  const int32_t hp = add_g4_picture(4, 2, &image, 2);
  ASSERT_NE(hp, 0);
  V4PICTURE pic{};
  // A picture of sub type 2 can be added, as the non-zero pointer shows, but reading its header is
  // refused.
  EXPECT_EQ(VG_getpic(1, 1, hp, &pic), 3) << "sub type 2";
  EXPECT_EQ(VG_getpic(3, 1, hp, &pic), 3) << "option";
  EXPECT_EQ(VG_getpic(1, 1, 13, &pic), 3) << "not a picture";
  EXPECT_EQ(VG_getpic(1, 1, 99999, &pic), 3) << "not an element";
}

TEST_F(Pictures, ChangeWithoutDataRewritesOnlyTheHeader) {
  Bytes image;
  const int32_t hp = add_g4_picture(20, 4, &image);
  ASSERT_NE(hp, 0);
  V4PICTURE pic{};
  // The header is read first so that the fields not changed below go back with their old values.
  ASSERT_EQ(VG_getpic(1, 1, hp, &pic), 0);
  pic.x = 42.5;
  pic.color = 5;
  ASSERT_EQ(VG_cgpic(1, 1, hp, &pic, nullptr), 0);
  V4PICTURE back{};
  ASSERT_EQ(VG_getpic(1, 1, hp, &back), 0);
  EXPECT_EQ(back.x, 42.5);
  EXPECT_EQ(back.color, 5);
  EXPECT_EQ(back.space, pic.space);
  Bytes row(4);
  int32_t offset = 0, len = 0;
  // Reading all 20 rows again shows that the coded strips survived the header change.
  for (int32_t r = 0; r < 20; ++r) {
    ASSERT_EQ(VG_getpcd(1, hp, 0, &offset, &len, row.data()), 0);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), image.begin() + r * 4)) << r;
  }
}

TEST_F(Pictures, DamagedStripLengthsGiveWhiteRows) {
  Bytes image;
  const int32_t hp = add_g4_picture(30, 8, &image);
  ASSERT_NE(hp, 0);
  // The first strip's coded length claims far more than the element holds.
  const int32_t a = vgk_h4(hp + HW_DATA1);
  // The word is number 19 of the data, which starts two words after the element's data address.
  // The value is 255 below the largest int32_t, so adding more than that to it would overflow.
  ASSERT_TRUE(vgk_d4_put(a + 2 + 19, 0x7FFFFF00));
  // Filled with a non-white pattern, so the first zero row must have been written by the call.
  Bytes row(8, 0xAA);
  int32_t offset = 0, len = 0;
  for (int32_t r = 0; r < 30; ++r) {
    // The damage is not reported as an error: the call still answers 0 and the row comes out
    // white.
    ASSERT_EQ(VG_getpcd(1, hp, 0, &offset, &len, row.data()), 0);
    EXPECT_EQ(row, Bytes(8, 0)) << r;
  }
}

}  // namespace
