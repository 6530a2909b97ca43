// Damaged drafting files found by the fuzz targets (tests/fixtures/corrupt/,
// each described in its README.md): a file the reader refuses gets its
// status, leaves no model slot behind, and cannot be opened through the
// import front end either (the local store server registered); a damaged
// file the reader loads is converted in bounded time with the damage
// flagged. Never a crash, a hang or a sanitizer report.
#include "drmcall.h"
#include "dwgfile.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "qdimport.h"
#include "subcore.h"
#include "units.h"
#include "vgk_guard.h"
#include "vgtest_env.h"
#include "view_walk.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The process's peak resident size so far, KiB (0 when unknown).
long peak_kib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmHWM:" && in >> value) return value;
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

class FuzzRegress : public ::testing::Test {
 protected:
  void SetUp() override {
    vgsupport::clear_drive_settings();
    home_ = vgsupport::fresh_home("fuzzregress.");
    ASSERT_FALSE(home_.empty());
  }
  void TearDown() override { EXPECT_TRUE(vgsupport::remove_tree(home_)); }

  // The fixture copied into the test's home; its path there.
  std::string fixture(const std::string& name) {
    const std::string to = home_ + "/" + name;
    std::error_code ec;
    std::filesystem::copy_file(std::string(VG_TEST_FIXTURES) + "/corrupt/" + name, to, ec);
    EXPECT_FALSE(ec) << name << ": " << ec.message();
    return to;
  }

  // Loads the file as a plain file: the reader's status; a refused load
  // must leave no slot and no model number.
  int32_t load(const std::string& path) {
    const int32_t slots = MD.mdcnt;
    int32_t m = -1;
    const int32_t st = C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", path.c_str(), &m);
    if (st != 0) {
      EXPECT_EQ(m, 0);
      EXPECT_EQ(MD.mdcnt, slots);
    } else if (m != 0) {
      EXPECT_EQ(C_mltmi_miclos(m), 0);
    }
    return st;
  }

  // Opens the file through the import front end with the local store
  // server registered: the open's result (the file is closed again).
  int32_t open_for_import(const std::string& path) {
    EXPECT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so"), "");
    int32_t mno = 0, count = 0;
    drawinginfo info{};
    const int32_t r = QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info);
    (void)QDIMPORT_CloseDraftFile(mno);
    return r;
  }

  std::string home_;
};

// A line whose main block claims a length of INT_MIN: the view walk
// computed its payload length with a signed overflow.
TEST_F(FuzzRegress, BlockLengthBelowItsPrefix) {
  const std::string f = fixture("block_length_min.VGD");
  EXPECT_EQ(load(f), 31);
  EXPECT_EQ(open_for_import(f), 0);
}

// The view list names the view "PV" at header pointer 0x7FFFFFF1: the cell
// index of the load was sized by that pointer (some 700 MB zeroed per
// load).
TEST_F(FuzzRegress, ViewListPointerPastTheHeaders) {
  const std::string f = fixture("view_pointer_huge.VGD");
  EXPECT_EQ(load(f), 31);
  EXPECT_EQ(open_for_import(f), 0);
}

// An application-data drawing of 620 bytes whose data-area record claims an
// original length just under the area limit (some 640 MiB): the area was
// sized and cleared from the claim before a byte of it was read. It is now
// sized by what the record's stored bytes can expand to, and the file is
// refused within the memory of reading it.
TEST_F(FuzzRegress, AreaRecordClaimingMoreThanItsBytes) {
  const std::string f = fixture("apl_area_claim_huge.VGD");
  const long before = peak_kib();
  ASSERT_GT(before, 0);
  EXPECT_EQ(open_for_import(f), 0);
  EXPECT_LT(peak_kib() - before, 50 * 1024);
}

// The views of the current active model walked with every segment read:
// the number of views.
int32_t walk_views() {
  const int32_t views = vgsupport::walk_views(/*polylines=*/false);
  QDIMPORT_freeall();
  return views;
}

// Loads a fixture as the current, active model with the import's units: its
// model number, 0 when it cannot be loaded or made current.
int32_t load_active(const std::string& path) {
  int32_t m = 0;
  if (C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", path.c_str(), &m) != 0 || C_mltmi_micrnt(m) != 0 ||
      C_mltmi_miactv(m) != 0)
    return 0;
  UNITS.upi = 25.4;
  UNITS.toler = 0.001;
  UNITS.abstol = 5e-05;
  return m;
}

// The views of a damaged model walked to the end: `views` of them, and the
// bad-model flag raised (then cleared). A walk that never ends is stopped by
// the test's time limit in ctest.
void expect_walk_ends_flagged(int32_t views) {
  (void)C_subcore_msgflg(10);
  EXPECT_EQ(walk_views(), views);
  EXPECT_EQ(C_subcore_msgflg(7), 1);
  (void)C_subcore_msgflg(10);
}

// A loadable drawing whose views, once the first is erased and the model
// compacted, hold a detail whose member chain leads into the view holding
// one of its instances: the expansion walked the detail, met every copy it
// had just added to that view, one new copy per step, and never ended. The
// walk now stops after as many steps as the model has headers, raises the
// bad-model flag and drops the instance; the views are still converted.
TEST_F(FuzzRegress, DetailChainRunningIntoTheCopies) {
  const int32_t m = load_active(fixture("detail_chain_into_view.VGD"));
  ASSERT_NE(m, 0);
  EXPECT_EQ(walk_views(), 11);
  ASSERT_TRUE(vgsupport::erase_first_view_and_compact(m));
  ASSERT_EQ(C_mltmi_micrnt(m), 0);
  expect_walk_ends_flagged(11);
  ASSERT_EQ(C_mltmi_micrnt(m), 0);
  EXPECT_EQ(C_mltmi_miclos(m), 0);
}

// A drawing (28 KB, as the fuzz target found it) with a detail whose chain
// of dittos leaves it for the view holding its instances, where their
// copies are added: each instance's walk ran on until its step bound (the
// model's headers), and its copies raised the bound of the next one, so the
// model doubled with every instance (some 265,000 headers made by the fuzz
// target's two walks, 38 s in the fuzz build). The walk of a detail now
// stops at the first element the detail does not own: the walks make fewer
// headers than the drawing has (84 of 216), far within the bound here.
TEST_F(FuzzRegress, DetailChainIntoTheViewOfItsInstances) {
  const int32_t m = load_active(fixture("part_copy_after_erase.VGD"));
  ASSERT_NE(m, 0);
  const uint32_t headers = uint32_t(MODEL.munint / 12), taken = vgk_crt_headers_taken();
  expect_walk_ends_flagged(11);
  ASSERT_TRUE(vgsupport::erase_first_view_and_compact(m));
  ASSERT_EQ(C_mltmi_micrnt(m), 0);
  expect_walk_ends_flagged(11);
  EXPECT_LE(vgk_crt_headers_taken() - taken, 4 * headers) << "headers the two walks made, of " << headers;
  ASSERT_EQ(C_mltmi_micrnt(m), 0);
  EXPECT_EQ(C_mltmi_miclos(m), 0);
}

// A drawing (28 KB, as the fuzz target found it) in one of whose views the
// element chain leads back to an element walked before, through instances
// the break-up expands: the view walk went round that ring without end,
// adding copies on every round (about 1 GB in a minute). The walk now meets
// each element once, stops where the chain comes back and raises the
// bad-model flag; the ten views are still converted.
TEST_F(FuzzRegress, ViewChainLeadingBackIntoItself) {
  const int32_t m = load_active(fixture("view_chain_back_into_itself.VGD"));
  ASSERT_NE(m, 0);
  expect_walk_ends_flagged(10);
  ASSERT_EQ(C_mltmi_micrnt(m), 0);
  EXPECT_EQ(C_mltmi_miclos(m), 0);
}

// A notes drawing (little-endian) with one bit of a text's data pointer
// changed: the text's block now starts inside another text, whose blanks
// read as a length of some 539 million words. The text conversion of the
// load sized its work buffer as that count times 4 in 32 bits, which
// wrapped round to 16 MB, and copied the claimed words into it. A text
// whose block runs past the data area is now left as it is, and the
// drawing opens.
TEST_F(FuzzRegress, TextBlockClaimingMoreThanTheArea) {
  const std::string f = fixture("notes_text_length_huge.VGD");
  EXPECT_EQ(load(f), 0);
  EXPECT_EQ(open_for_import(f), 1);
}

// A radius-dimension drawing in which an element's set pointer is
// 0x7FFFFFFF: the byte-order conversion tested the set's third word against
// the data area after the sum had overflowed, and read far outside the
// area. The pointer is now refused before the sum.
TEST_F(FuzzRegress, SetPointerAtTheTopOfTheRange) {
  const std::string f = fixture("set_pointer_max.VGD");
  EXPECT_EQ(load(f), 31);
  EXPECT_EQ(open_for_import(f), 0);
}

// The sample drawing with the angle record (5300) of the two-bay spline in
// detail "angle" lengthened from 14 to 19 words (it takes in the bay-scale
// record after it). Read into a buffer of three knots it counted four, and
// the dittos of the detail (plain, turned and doubled, mirrored, and nested
// in "frame") mirrored, scaled and copied it past the buffer: the heap was
// corrupted and the import aborted. The load now cuts the record to its
// bays, the reads stay within their buffers, and every view is converted.
TEST_F(FuzzRegress, SplineAngleRecordLongerThanItsBays) {
  const std::string f = fixture("spline_angles_long.VGD");
  EXPECT_EQ(open_for_import(f), 1);
  const int32_t m = load_active(f);
  ASSERT_NE(m, 0);
  EXPECT_EQ(walk_views(), 11);
  EXPECT_EQ(C_mltmi_miclos(m), 0);
}

// A big-endian drawing whose variable-text group (3018, sub type 5) has a
// negative first-member word (8B0000FD): the break-up sized its flags from
// that word and the import aborted (std::length_error). The group is now
// left as it is: the drawing opens and every view is converted, with no
// internal fault.
TEST_F(FuzzRegress, VariableTextGroupWithAMemberWordOutsideTheModel) {
  const std::string f = fixture("vtgroup_member_pointer.VGD");
  char fault[200] = "";
  (void)vgk_take_fault(fault, sizeof fault);
  EXPECT_EQ(open_for_import(f), 1);
  const int32_t m = load_active(f);
  ASSERT_NE(m, 0);
  EXPECT_EQ(walk_views(), 1);
  EXPECT_EQ(vgk_take_fault(fault, sizeof fault), 0) << fault;
  EXPECT_EQ(C_mltmi_miclos(m), 0);
}

}  // namespace
