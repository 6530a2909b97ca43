/*
 * Reads and writes drawing records in real files in the fixture's directory, by name and through
 * an open descriptor. Each test writes files of chosen length and content, then checks the status,
 * the type found and the record. Type 2 means a 256-byte version-2 record at the start of the
 * file, type 3 a 400-byte record at offset 20. The descriptor calls must leave the file position
 * as they found it, so the tests seek to an odd position first.
 */
#include "drmconv.h"
#include "srvfile.h"
#include "vgsvstat.h"
#include "storeutil_env.h"
#include "v3fixture.h"
#include "files.h"
#include <cstring>

using RecordFiles = StoreEnv;

TEST_F(RecordFiles, RecognisesBothFormsAndRefusesTheRest) {
  // The file runs past the 256-byte record, and the 0xAA tail later proves that a write stays
  // inside the record.
  std::vector<uint8_t> v2(600, 0xAA);
  v2[0] = 0;
  v2[1] = 1;
  std::memcpy(&v2[54], "ZWK VG", 6);
  float wdy = 4.25f;
  std::memcpy(&v2[252], &wdy, 4);
  v3fix::write_file(path("v2.vgd"), v2);
  v3fix::FileLayout s = v3fix::model_header_only();
  s.dwgtyp = "s1";
  v3fix::write_file(path("v3.vgd"), v3fix::build(s));
  // 100 bytes are too few for either record, which gives an I/O error. The 500 bytes of 'x' below
  // are long enough but match neither form, which gives VGSV_NOTV3.
  v3fix::write_file(path("short.vgd"), std::vector<uint8_t>(100, 0));
  std::vector<uint8_t> other(500, 'x');
  v3fix::write_file(path("other.vgd"), other);
  S_srv_mkdir(path("adir").c_str(), 0);

  TAG_CLU_DRMCM rec;
  int16_t type = -1;
  ASSERT_EQ(S_clu_get_drmcm(dir_.c_str(), "v2.vgd", &type, &rec), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(rec.v2.pltwdy, 4.25f);  // the last field, moved past the gaps
  ASSERT_EQ(S_clu_get_drmcm(dir_.c_str(), "v3.vgd", &type, &rec), 0);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(std::memcmp(rec.v3.idxpfn, "FIXTURE", 7), 0);
  EXPECT_EQ(S_clu_get_drmcm(dir_.c_str(), "short.vgd", &type, &rec), VGSV_IOERR);
  EXPECT_EQ(S_clu_get_drmcm(dir_.c_str(), "other.vgd", &type, &rec), VGSV_NOTV3);
  // A failed read resets the type to 0, replacing the 3 left by the call before it.
  EXPECT_EQ(type, 0);
  EXPECT_EQ(S_clu_get_drmcm(dir_.c_str(), "adir", &type, &rec), VGSV_NOTV3);
  EXPECT_EQ(S_clu_get_drmcm(dir_.c_str(), "none.vgd", &type, &rec), VGSV_NOTFOUND);

  // The position of an open descriptor is restored.
  int32_t fd = S_srv_open(path("v3.vgd").c_str(), VGSV_O_RDWR | VGSV_O_BINARY, 0);
  // Position 33 is neither the start of the file nor the start of a record, so a call that merely
  // rewound would be noticed.
  S_srv_lseek(fd, 33, 0);
  ASSERT_EQ(S_clu_get_drmcm2(fd, &type, &rec), 0);
  EXPECT_EQ(S_srv_lseek(fd, 0, 1), 33);
  std::memcpy(rec.v3.txtar1, "NEW TITLE", 9);
  ASSERT_EQ(S_clu_put_drmcm2(fd, type, &rec), 0);
  EXPECT_EQ(S_srv_lseek(fd, 0, 1), 33);
  S_srv_close(fd);
  std::vector<uint8_t> f = v3fix::read_file(path("v3.vgd"));
  // The title field is 84 bytes into the record, so it lies at 20 + 84 = 104 in the file.
  EXPECT_EQ(std::memcmp(&f[20 + 84], "NEW TITLE", 9), 0);

  // A version-2 record is written back in its packed file form.
  ASSERT_EQ(S_clu_get_drmcm(dir_.c_str(), "v2.vgd", &type, &rec), 0);
  rec.v2.pltwdy = 8.5f;
  ASSERT_EQ(S_clu_put_drmcm(dir_.c_str(), "v2.vgd", type, &rec), 0);
  std::vector<uint8_t> g = v3fix::read_file(path("v2.vgd"));
  float back = 0;
  std::memcpy(&back, &g[252], 4);
  EXPECT_EQ(back, 8.5f);
  // Only the first 256 bytes belong to the record; the other 344 must come through the write
  // unchanged.
  EXPECT_EQ(std::vector<uint8_t>(g.begin() + 256, g.end()), std::vector<uint8_t>(v2.begin() + 256, v2.end()));
}

// The record is taken by its length: a file long enough for the version-2
// record but not for the version-3 one is only a version-2 drawing, and a
// lock held elsewhere counts only over the bytes the record found needs.
TEST_F(RecordFiles, RecordLengthAndLocksDecideTogether) {
  std::vector<uint8_t> v2(256, 0x55);
  v2[0] = 0;
  v2[1] = 1;
  std::memcpy(&v2[54], "ZWK VG", 6);
  std::vector<uint8_t> v3 = v3fix::build(v3fix::model_header_only());
  // A version-3 record ends at 20 + 400 = 420, and the cases below cut the file there and one byte
  // earlier.
  ASSERT_GE(v3.size(), 420u);
  std::vector<uint8_t> v2long = v2;
  v2long.resize(1000, 0x55);
  // The locked bytes 300 to 309 lie beyond a version-2 record but inside a version-3 one, so the
  // same lock lets v2locked through and stops v3locked. A 256-byte file that is not version 2
  // fails as too short for version 3, while 420 bytes of the same filler can be read and are
  // refused by content.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool locked;  // another handle holds bytes 300 to 309
    int32_t result;
    int16_t type;
  } cases[] = {
      {"v2exact.vgd", v2, false, 0, 2},
      {"v2locked.vgd", v2long, true, 0, 2},
      {"v3exact.vgd", std::vector<uint8_t>(v3.begin(), v3.begin() + 420), false, 0, 3},
      {"v3short.vgd", std::vector<uint8_t>(v3.begin(), v3.begin() + 419), false, VGSV_IOERR, 0},
      {"v3locked.vgd", v3, true, VGSV_IOERR, 0},
      {"len256.vgd", std::vector<uint8_t>(256, 'x'), false, VGSV_IOERR, 0},
      {"len255.vgd", std::vector<uint8_t>(255, 0), false, VGSV_IOERR, 0},
      {"len420.vgd", std::vector<uint8_t>(420, 'x'), false, VGSV_NOTV3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v3fix::write_file(path(c.name), c.bytes);
    HANDLE h = INVALID_HANDLE_VALUE;
    if (c.locked) {
      // The lock needs a handle of its own, and both share modes let S_srv_open open the same file
      // while it is held.
      h = CreateFileA(path(c.name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      ASSERT_TRUE(LockFile(h, 300, 0, 10, 0));
    }
    int32_t fd = S_srv_open(path(c.name).c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
    ASSERT_GE(fd, 0);
    // The position must come back after failed reads too, so the check below runs for every case.
    S_srv_lseek(fd, 7, 0);
    TAG_CLU_DRMCM rec;
    int16_t type = -1;
    EXPECT_EQ(S_clu_get_drmcm2(fd, &type, &rec), c.result);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(S_srv_lseek(fd, 0, 1), 7);
    if (c.type == 3) {
      EXPECT_EQ(std::memcmp(rec.v3.idxpfn, "FIXTURE", 7), 0);
    }
    S_srv_close(fd);
    // Closing the handle also gives up its lock, so it stays open until the read has been checked.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}
