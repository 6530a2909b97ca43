// The element transfer mailbox: streams, cells and positions over the
// memory and file backends, the pointer correspondence table and the
// pointer stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cel_blocks.h"
#include "cfgblocks.h"
#include "trans.h"
#include "vgtest_env.h"
#include "vvtbl.h"

namespace fs = std::filesystem;

namespace {

// Checks that what is written to the mailbox comes back unchanged, whichever backend holds it. The
// tests build cells of elements in memory; write() turns each element into a header and a data
// block, and read_all() rebuilds the cells through the mailbox calls so that same() can compare
// them. The calls work on the global IOBF2 and CELCHK records, so order matters: open, mark or
// skip to a cell, transfer its elements, close. Close option 2 keeps the mailbox for a later read,
// while option 1 discards it.
struct Element {
  int32_t type, sub, color;
  std::vector<int32_t> payload;
};
using Cell = std::vector<Element>;

// A header as the element store lays it out.
std::vector<int32_t> header_of(const Element& e) {
  // Type, sub-type and colour share words with fixed bits, so a wrong shift in the reader shows up
  // as a wrong value. Type 1000 with sub-type 2 gives 1000 << 16 | 2 << 8 | 3 = 0x03E80203.
  std::vector<int32_t> h(TRANS_HEADER_WORDS, 0);
  h[0] = int32_t((uint32_t(e.type) << 16) | (uint32_t(e.sub) << 8) | 3u);
  h[1] = int32_t((7u << 24) | (5u << 16));
  h[2] = int32_t((uint32_t(e.color) << 16) | 2u);
  h[HW_WORK] = 11;
  h[HW_STATUS] = 1;
  return h;
}

// Each test runs once for each parameter string, which selects the backend through the
// environment; the empty string leaves TRANS_PROC unset.
class MailboxTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("trans");
    ASSERT_FALSE(home_.empty());
    vgsupport::clear_drive_settings();
    const std::string c = vgsupport::make_drive_c(home_);
    fs::create_directories(c + "/VGRAPH");
    vgraph_ = c + "/VGRAPH";
    // The environment outlives a test within the process, so a simulated run would otherwise carry
    // over into the next parameter.
    unsetenv("TRANS_V3SIM");
    if (std::string(GetParam()) == "simulated")
      setenv("TRANS_V3SIM", "1", 1);
    else if (GetParam()[0])
      setenv("TRANS_PROC", GetParam(), 1);
    else
      unsetenv("TRANS_PROC");
    IDM_idm_vvtbl_vvinit();
    const int32_t vol = IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL");
    ASSERT_GT(vol, 0);
    // The file backend needs this volume: with wrkdrv 0 its open fails, as NoWorkVolumeNoFiles
    // expects.
    VGFILE.wrkdrv = uint8_t(vol);
  }
  // Runs after a failed assertion too, so a mailbox left open or kept does not reach the next
  // test. The close status is ignored because the test may have closed the mailbox itself.
  void TearDown() override {
    C_trans_mbxclose(1);
    C_cel_frcelall();
  }
  // Only the first letter is compared, so a new parameter beginning with f or s would be taken for
  // one of these two backends.
  bool files() { return GetParam()[0] == 'f'; }
  bool simulated() { return GetParam()[0] == 's'; }

  // Leaves the mailbox closed but kept. A failed ASSERT returns from this helper only, and the
  // calling test goes on.
  void write(const std::vector<Cell>& cells) {
    ASSERT_EQ(C_trans_mbxopen(1), 0);
    // Declared outside the loop so that whatever mbxmark leaves in it carries over to the next
    // cell.
    int32_t cell = 0;
    for (const Cell& c : cells) {
      cel_def_chkinf rec{};
      ASSERT_EQ(C_cel_adcelinf(cell, &rec), 0);
      ASSERT_EQ(C_trans_mbxmark(&cell), 0);
      for (const Element& e : c) {
        ASSERT_EQ(vgk_trans_puthead(header_of(e).data()), 0);
        // The first word is the block length including itself and the second word: payload {1, 2,
        // 3} becomes {5, 85, 1, 2, 3}.
        std::vector<int32_t> block{int32_t(e.payload.size()) + 2, 12 * 7 + 1};
        block.insert(block.end(), e.payload.begin(), e.payload.end());
        ASSERT_EQ(C_trans_mbxputdt(int32_t(block.size()), block.data()), 0);
      }
    }
    ASSERT_EQ(C_trans_mbxclose(2), 0);
  }

  // Reads the current cell's elements.
  Cell read_cell() {
    // Stops when mbxhead sets hrno[0] to 0, the end of the cell. EXPECT is used because ASSERT
    // cannot appear in a function that returns a value.
    Cell out;
    int32_t hrno[2] = {0, 0}, drno[2], header[10], len = 0;
    // The bound ends the loop should the end of the cell never be reported.
    for (int guard = 0; guard < 100000; ++guard) {
      EXPECT_EQ(C_trans_mbxhead(hrno, drno, header, &len), 0);
      if (hrno[0] == 0) break;
      Element e{header[0], header[1], header[5], {}};
      EXPECT_EQ(header[2], 1);
      // These two are the 7 and the 5 that header_of packs into the top bytes of word 1.
      EXPECT_EQ(header[6], 7);
      EXPECT_EQ(header[7], 5);
      // len leaves out the two leading block words, so the read asks for two more and the payload
      // starts at index 2.
      std::vector<int32_t> block(size_t(len) + 2);
      EXPECT_EQ(C_trans_mbxgetdt(len + 2, block.data()), 0);
      e.payload.assign(block.begin() + 2, block.end());
      IOBF2.bfhnwd += TRANS_HEADER_WORDS;  // the reader's step past the header
      out.push_back(e);
    }
    return out;
  }

  // The first skip moves to the first cell and each later one to the next, until cell comes back
  // as 0. The mailbox stays open for reading; TearDown closes it.
  std::vector<Cell> read_all() {
    std::vector<Cell> cells;
    EXPECT_EQ(C_trans_mbxopen(2), 0);
    int32_t cell = 0;
    C_trans_mbxskip(&cell);
    while (cell != 0) {
      cells.push_back(read_cell());
      C_trans_mbxskip(&cell);
    }
    return cells;
  }

  std::string home_, vgraph_;
};

// The size checks come first because they keep the indexing in range. Order counts, for cells as
// well as for elements.
bool same(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t j = 0; j < a[i].size(); ++j) {
      const Element &x = a[i][j], &y = b[i][j];
      if (x.type != y.type || x.sub != y.sub || x.color != y.color || x.payload != y.payload) return false;
    }
  }
  return true;
}

std::vector<int32_t> counting(int32_t n, int32_t from) {
  std::vector<int32_t> v(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) v[size_t(i)] = from + i;
  return v;
}

TEST_P(MailboxTest, SmallTransferReadsBackExactly) {
  const std::vector<Cell> cells{{{2, 0, 4, {1, 2, 3}}, {3, 1, 5, {9}}}, {{1000, 2, 6, counting(40, 100)}}};
  write(cells);
  // The mode reads 0 while the mailbox is closed, although the backend choice itself is kept.
  EXPECT_EQ(IOBF2.trans_admin.proc_mode, 0);
  EXPECT_EQ(IOBF2.bfhnum, 1);
  EXPECT_TRUE(same(read_all(), cells));
}

TEST_P(MailboxTest, CellsAcrossHeadAndDataBlocks) {
  Cell full;  // 341 headers leave 4 words: the next cell starts a new head block
  // Each payload holds its own index, so a lost, repeated or shifted header shows up in the
  // comparison.
  for (int32_t i = 0; i < 341; ++i) full.push_back({2, 0, i % 100, {i}});
  const Cell big{{15, 4, 1, counting(5000, 7)}, {2, 0, 2, {42}}};  // data across blocks
  const std::vector<Cell> cells{full, big, {}};
  write(cells);
  EXPECT_EQ(IOBF2.bfhnum, 2);
  // Entry 1 is the second cell, which must start at record 1 of block 2 and not in the words left
  // over in block 1.
  EXPECT_EQ(CELCHK.cell_head[1].chkinf.bfinf.head_stblk, 2);
  EXPECT_EQ(CELCHK.cell_head[1].chkinf.bfinf.head_strec, 1);
  EXPECT_TRUE(same(read_all(), cells));
}

TEST_P(MailboxTest, ACellReadAfterSkippedOnesGetsItsOwnElements) {
  Cell a, b;
  // The two skipped cells put 800 headers before b, more than two head blocks of 341, so the third
  // skip must find b's own head and data positions. The payloads here have 20 words, so a lone 77
  // can only come from b.
  for (int32_t i = 0; i < 400; ++i) a.push_back({2, 0, 1, counting(20, i)});
  b.push_back({3, 0, 2, {77}});
  const std::vector<Cell> cells{a, a, b};
  write(cells);
  ASSERT_EQ(C_trans_mbxopen(2), 0);
  int32_t cell = 0;
  C_trans_mbxskip(&cell);
  C_trans_mbxskip(&cell);
  C_trans_mbxskip(&cell);
  ASSERT_EQ(cell, 3);
  const Cell got = read_cell();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, std::vector<int32_t>{77});
  C_trans_mbxskip(&cell);
  EXPECT_EQ(cell, 0);
}

TEST_P(MailboxTest, EmptyMailboxAndEmptyCell) {
  write({});
  ASSERT_EQ(C_trans_mbxopen(2), 0);
  int32_t cell = 0;
  C_trans_mbxskip(&cell);
  EXPECT_EQ(cell, 0);
  C_trans_mbxclose(1);
  // One cell without elements, unlike the call above, which writes no cell at all.
  write({{}});
  ASSERT_EQ(C_trans_mbxopen(2), 0);
  cell = 0;
  C_trans_mbxskip(&cell);
  // drno starts at 9 so that the zeros below prove mbxhead wrote both words.
  int32_t hrno[2] = {0, 0}, drno[2] = {9, 9}, header[10], len;
  EXPECT_EQ(C_trans_mbxhead(hrno, drno, header, &len), 0);
  EXPECT_EQ(hrno[0], 0);
  EXPECT_EQ(drno[0], 0);
  EXPECT_EQ(drno[1], 0);
}

TEST_P(MailboxTest, BackendIsChosenOnceAndWritingDiscardsAKeptMailbox) {
  if (simulated()) {
    // One block per stream stays in memory; more go to work files, which a
    // discarding close deletes.
    write({{{2, 0, 1, {1}}}});
    EXPECT_TRUE(fs::is_empty(vgraph_));
    // 9,000 payload words do not fit in the one block kept in memory, so a work file must appear.
    write({{{15, 0, 1, counting(9000, 1)}}});
    EXPECT_FALSE(fs::is_empty(vgraph_));
    ASSERT_EQ(C_trans_mbxopen(2), 0);
    ASSERT_EQ(C_trans_mbxclose(1), 0);
    EXPECT_TRUE(fs::is_empty(vgraph_));
    return;
  }
  write({{{2, 0, 1, {1}}}});
  // After a keeping close no file handle stays open; the file backend finds its data again by the
  // stored name, which is empty for the others.
  EXPECT_EQ(IOBF2.trans_admin.head_inf.fh == nullptr, true);
  const std::string kept = IOBF2.trans_admin.head_inf.filename;
  EXPECT_EQ(files(), !kept.empty());
  if (files()) {
    EXPECT_EQ(fs::directory_iterator(vgraph_) != fs::directory_iterator(), true);
  } else {
    EXPECT_EQ(IOBF2.trans_admin.head_inf.cnt, 1);
  }
  setenv("TRANS_PROC", files() ? "memory" : "file", 1);  // too late: the choice holds
  ASSERT_EQ(C_trans_mbxopen(1), 0);
  // An unset TRANS_PROC must behave like "memory" here: mode 1 and no file name.
  EXPECT_EQ(IOBF2.trans_admin.proc_mode, files() ? 2 : 1);
  // A count of 0 shows that opening for writing dropped the kept block instead of adding to it.
  EXPECT_EQ(IOBF2.trans_admin.head_inf.cnt, 0);
  if (files()) {
    EXPECT_NE(std::string(IOBF2.trans_admin.head_inf.filename), kept);
  }
  ASSERT_EQ(C_trans_mbxclose(1), 0);
  EXPECT_TRUE(fs::is_empty(vgraph_));  // a discarding close deletes the files
  EXPECT_EQ(C_trans_mbxopen(3), TRANS_BADOPT);
  EXPECT_EQ(C_trans_mbxwrite(1), TRANS_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(Backends, MailboxTest, ::testing::Values("file", "memory", "", "simulated"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // A test name may not be empty, so the empty parameter is given a word.
                           return std::string(info.param[0] ? info.param : "unset");
                         });

// The missing volume does not stop the open here; only the write call returns a special status,
// and the close still succeeds.
TEST(MailboxFiles, SimulatedStoreWithoutAWorkVolumeAnswers1) {
  setenv("TRANS_V3SIM", "1", 1);
  VGFILE.wrkdrv = 0;
  ASSERT_EQ(C_trans_mbxopen(1), 0);
  EXPECT_EQ(C_trans_mbxwrite(2), TRANS_OTHER_BACKEND);
  EXPECT_EQ(C_trans_mbxclose(1), 0);
}

// Here the open itself fails, and it must leave proc_mode at 0, as for a closed mailbox.
TEST(MailboxFiles, NoWorkVolumeNoFiles) {
  setenv("TRANS_PROC", "FILE", 1);
  VGFILE.wrkdrv = 0;
  EXPECT_EQ(C_trans_mbxopen(1), TRANS_NOFILE);
  EXPECT_EQ(IOBF2.trans_admin.proc_mode, 0);
}

// ---- Pointer stack and correspondence table -----------------------------------------------------

TEST(PointerStack, ChunksLimitAndPositions) {
  int32_t no = 0, value = 0;
  for (int32_t i = 1; i <= 4097; ++i) {
    value = i * 10;
    ASSERT_EQ(C_trans_stoptr(1, &no, &value), 0);
  }
  EXPECT_EQ(no, 4097);
  for (int32_t n : {1, 4096, 4097}) {
    no = n;
    C_trans_stoptr(3, &no, &value);
    EXPECT_EQ(value, n * 10) << n;
  }
  ASSERT_EQ(C_trans_stoptr(2, &no, &value), 0);  // empties the second chunk
  EXPECT_EQ(no, 4096);
  no = 4097;
  value = -1;
  C_trans_stoptr(3, &no, &value);
  EXPECT_EQ(value, 0);
  value = 5;
  ASSERT_EQ(C_trans_stoptr(1, &no, &value), 0);
  no = 4097;
  C_trans_stoptr(3, &no, &value);
  EXPECT_EQ(value, 5);
  for (int32_t n : {0, -3}) {
    no = n;
    value = 99;
    C_trans_stoptr(4, &no, &value);  // never written
    C_trans_stoptr(3, &no, &value);
    EXPECT_EQ(value, 0) << n;
  }
  for (int32_t i = 4098; i <= 32767; ++i) ASSERT_EQ(C_trans_stoptr(1, &no, &i), 0);
  value = 1;
  EXPECT_EQ(C_trans_stoptr(1, &no, &value), 2);  // push 32,768
  no = 32767;
  C_trans_stoptr(3, &no, &value);
  EXPECT_EQ(value, 32767);
  EXPECT_EQ(C_trans_stoptr(9, &no, &value), 0);
  EXPECT_EQ(C_trans_stoptr(2, &no, &value), 1);  // empty
}

TEST(PointerTable, RecordLookupAndUnknownPointers) {
  int32_t iret = 0;
  ELMPTR a{1, 13}, b{2, 25}, out{};
  EXPECT_EQ(C_trans_modptr(1, &a, &b, &iret), 0);
  EXPECT_EQ(iret, 1);  // not reset yet
  C_trans_modptr(0, nullptr, nullptr, &iret);
  ASSERT_EQ(iret, 0);
  for (int32_t i = 0; i < 1000; ++i) {
    ELMPTR from{1, 12 * i + 1}, to{2, 12 * (i + 500) + 1};
    C_trans_modptr(1, &from, &to, &iret);
    ASSERT_EQ(iret, 0);
  }
  ELMPTR again{1, 1}, other{2, 999};
  C_trans_modptr(1, &again, &other, &iret);  // a second entry for 1: the first answers
  C_trans_modptr(2, &again, &out, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(out.mno, 1);
  EXPECT_EQ(out.hp, 12 * 500 + 1);
  ELMPTR last{1, 12 * 999 + 1};
  C_trans_modptr(2, &last, &out, &iret);
  EXPECT_EQ(out.hp, 12 * 1499 + 1);
  ELMPTR unknown{1, 5}, wrong_model{3, 13};
  C_trans_modptr(2, &unknown, &out, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(out.hp, 5);
  C_trans_modptr(2, &wrong_model, &out, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(out.mno, 3);
  C_trans_modptr(1, &wrong_model, &b, &iret);
  EXPECT_EQ(iret, 1);  // another model without layer mode
}

}  // namespace
