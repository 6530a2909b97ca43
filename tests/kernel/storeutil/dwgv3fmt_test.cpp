/*
 * Checks how dwgv3_read_layout splits a version-3 image into its header record, areas and
 * application-data table. Images come from v3fix::build in both byte orders, and sizes, positions
 * and record ids are compared with values worked out by hand. Damaged copies must give a definite
 * status instead of a layout. The last test runs the mkv3fixture program and reads its output with
 * the same reader.
 */
#include "dwgv3fmt.h"
#include "vgsvstat.h"
#include "v3fixture.h"
#include "test_paths.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// The status goes to *st and the layout is returned by value. Callers assert a status of 0 before
// they use the layout.
DWGV3_LAYOUT layout_of(const std::vector<uint8_t>& f, int32_t* st) {
  DWGV3_LAYOUT L;
  *st = dwgv3_read_layout(f.data(), uint32_t(f.size()), &L);
  return L;
}
}  // namespace

TEST(DraftingFile, ModelHeaderOnlyHasItsSizes) {
  for (bool little : {false, true}) {
    v3fix::FileLayout s = v3fix::model_header_only();
    s.little = little;
    std::vector<uint8_t> f = v3fix::build(s);
    int32_t st = -1;
    DWGV3_LAYOUT L = layout_of(f, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(L.mode, little ? 0 : 1);
    EXPECT_EQ(L.mhdsiz, 13);
    EXPECT_EQ(L.mdtsiz, 38);
    // Both area sizes count one word more than is stored: 13 gives 12 * 4 = 48 bytes and 38 gives
    // 37 * 4 = 148, so the file has 424 + 48 + 148 = 620 bytes.
    EXPECT_EQ(L.dwgsiz, 424 + 48 + 37 * 4);
    EXPECT_EQ(f.size(), size_t(424 + 48 + 37 * 4));
    EXPECT_EQ(L.mfree, 13);
    EXPECT_EQ(L.apnum, 0);
    EXPECT_EQ((f[0] & 0x80) != 0, little);  // the mark is in w0's top bit, w0 itself big-endian
    int32_t ok = 0;
    // Words are numbered from 1, so area 1 runs from word 1 to word 37. Word 38 and word 0 return
    // 0 with ok cleared, and ok is what tells that apart from a stored zero.
    EXPECT_EQ(dwgv3_area_word(f.data(), &L, 1, 1, &ok), 37u);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(dwgv3_area_word(f.data(), &L, 1, 2, &ok), 1u);
    EXPECT_EQ(dwgv3_area_word(f.data(), &L, 1, 38, &ok), 0u);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(dwgv3_area_word(f.data(), &L, 0, 0, &ok), 0u);
    EXPECT_EQ(ok, 0);
    // dwgflg stays big-endian in either file.
    EXPECT_EQ(v3fix::get32(f, 20 + 368, false), 0x01020304u);
  }
}

TEST(DraftingFile, ApplicationDataModeIsTheHeaderRecordPlusItsArea) {
  v3fix::FileLayout s = v3fix::model_with_lines(3);
  s.apl_mode = true;
  std::vector<uint8_t> f = v3fix::build(s);
  int32_t st = -1;
  DWGV3_LAYOUT L = layout_of(f, &st);
  ASSERT_EQ(st, 0);
  // A size of 1 means an empty area, because the count is one above the words stored. The area
  // contents are in records 5001 and 5002 instead.
  EXPECT_EQ(L.mhdsiz, 1);
  EXPECT_EQ(L.mdtsiz, 1);
  EXPECT_EQ(L.aplpos, 424u);  // 424 bytes, then the application-data area
  EXPECT_EQ(f.size(), size_t(424 + L.aplsiz));
  ASSERT_EQ(L.apnum, 2);
  EXPECT_EQ(L.ap[0].id, 5001);
  EXPECT_EQ(L.ap[1].id, 5002);
  EXPECT_EQ(dwgv3_find_record(&L, 5002), 1);
  EXPECT_EQ(dwgv3_find_record(&L, 7), -1);
  // Record data is packed in table order with no padding between records.
  EXPECT_EQ(L.ap[1].pos, L.ap[0].pos + uint32_t(L.ap[0].len));
}

TEST(DraftingFile, RecordsAndReservedSlots) {
  v3fix::FileLayout s = v3fix::model_header_only();
  s.little = true;
  // The second record is empty but still takes a table entry.
  s.records = {{7, {1, 2, 3}}, {30100, {}}};
  s.reserved_slots = 2;
  std::vector<uint8_t> f = v3fix::build(s);
  int32_t st = -1;
  DWGV3_LAYOUT L = layout_of(f, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(L.apnum, 4);
  // Two records and two reserved slots make four entries of 8 bytes after a 4-byte length: 4 + 4 *
  // 8 = 36. The data adds only the 3 bytes of record 7.
  EXPECT_EQ(L.aptbllen, 36);
  EXPECT_EQ(L.ap[0].len, 3);
  EXPECT_EQ(f[L.ap[0].pos + 2], 3);
  EXPECT_EQ(L.ap[2].id, 0);
  EXPECT_EQ(L.aplsiz, 36 + 3);
}

TEST(DraftingFile, DamagedContainersGiveTheirStatus) {
  std::vector<uint8_t> good = v3fix::build(v3fix::model_with_lines(1));
  // Each case changes one byte in a fresh copy, so its status comes from that byte alone.
  auto with = [&](size_t off, uint8_t v) {
    std::vector<uint8_t> f = good;
    f[off] = v;
    return f;
  };
  std::vector<uint8_t> v2(300, 0);
  v2[1] = 1;
  std::memcpy(&v2[54], "ZWK VG", 6);
  // The words w0 to w4 fill bytes 0 to 19, four bytes each. Setting byte 6 to 0x10 makes w1 at
  // least 4096, well above the limit of 1000. Version-2 data gets its own status, apart from data
  // that is no drawing.
  struct Case {
    const char* what;
    std::vector<uint8_t> f;
    int32_t status;
  } cases[] = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1), VGSV_IOERR},
      {"tiny", std::vector<uint8_t>(good.begin(), good.begin() + 40), VGSV_NOTV3},
      {"version 2", v2, VGSV_WRONGTYPE},
      {"not a drawing type", with(80, 'X'), VGSV_NOTV3},
      {"w1 above 1000", with(6, 0x10), VGSV_IOERR},
      {"w2 absurd", with(8, 0x7F), VGSV_IOERR},
      {"w3 absurd", with(12, 0x40), VGSV_IOERR},
      {"w4 absurd", with(16, 0x7F), VGSV_IOERR},
  };
  for (Case& c : cases) {
    DWGV3_LAYOUT L;
    EXPECT_EQ(dwgv3_read_layout(c.f.data(), uint32_t(c.f.size()), &L), c.status) << c.what;
  }
  // A table longer than 132 bytes, or not 4 + 8n.
  v3fix::FileLayout s = v3fix::model_header_only();
  s.records = {{7, {1}}};
  std::vector<uint8_t> f = v3fix::build(s);
  // One record of one byte makes the area 4 + 8 + 1 = 13 bytes, so this is where the table begins.
  // Its true length is 12; the loop puts in 136, 11 and 0.
  size_t apl = f.size() - 13;
  for (uint32_t L : {136u, 11u, 0u}) {
    std::vector<uint8_t> g = f;
    g[apl + 3] = uint8_t(L);
    DWGV3_LAYOUT out;
    EXPECT_EQ(dwgv3_read_layout(g.data(), uint32_t(g.size()), &out), VGSV_IOERR) << L;
  }
}

TEST(DraftingFile, FixtureProgramWritesContainers) {
  const char* tmp = std::getenv("VG_TEST_TMP");
  std::string dir = std::string(tmp ? tmp : "/tmp");
  // The process id keeps test processes running at the same time from writing the same file.
  std::string out = dir + "/mkv3fixture_test_" + std::to_string(getpid()) + ".vgd";
  std::string cmd = std::string(VG_BIN_DIR) + "/mkv3fixture --little --lines 3 --apl-mode --compress-records "
                    "--record 7=hello --record-hex 424242=00ff --reserve 2 --name TOOLMADE " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<uint8_t> f = v3fix::read_file(out);
  std::remove(out.c_str());
  int32_t st = -1;
  DWGV3_LAYOUT L = layout_of(f, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(L.mode, 0);
  ASSERT_EQ(L.apnum, 6);
  // Given records come first, then the two areas, then the reserved slots with id 0. With
  // --compress-records, record 7 is stored under 5007, while 424242 keeps its id.
  const int32_t ids[] = {5007, 424242, 5001, 5002, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(L.ap[i].id, ids[i]) << i;
  EXPECT_EQ(L.ap[1].len, 2);
  EXPECT_EQ(std::memcmp(f.data() + 40, "TOOLMADE", 8), 0);
  // An unknown option must give a non-zero exit status; the usage text is discarded to keep the
  // test output readable.
  EXPECT_NE(std::system((std::string(VG_BIN_DIR) + "/mkv3fixture --bogus 2>/dev/null").c_str()), 0);
}
