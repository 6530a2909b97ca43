// The local road end to end: the store client against the registered local
// store server PkLIO (drawing files read and written, write sessions,
// general files, application-data records and streams, drive file types).
// Skipped, with a message, only while the server module is not built.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com/combase.h"
#include "storeclient/comclnt.h"
#include "aplarea.h"
#include "pkitf.h"
#include "sc_env.h"
#include "storeclient.h"
#include "subcore.h"
#include "sysfile.h"
#include "vgtest_env.h"
#include "v3fixture.h"
#include "vgsvstat.h"
#include "win/loader.h"
#include "win/machinefault.h"
#include "test_paths.h"

namespace {

class Pklio : public ScEnv {
 protected:
  void SetUp() override {
    ScEnv::SetUp();
    std::string module = std::string(VG_BIN_DIR) + "/libPkLIO.so";
    if (access(module.c_str(), R_OK) != 0) {
      GTEST_FAIL() << "the local store server is not built: " << module;
    }
    ASSERT_EQ(vgsupport::register_module(module, /*keep_loaded=*/true), "");
    dir_ = drive_c_ + "/DWG";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    ASSERT_EQ(C_dwg_socket(17), 0);
    connected_ = true;
  }
  void TearDown() override {
    if (connected_) {
      EXPECT_EQ(C_dwg_socket(18), 0);
    }
    ScEnv::TearDown();
  }
  std::vector<uint8_t> put_fixture(const char* name, const v3fix::FileLayout& layout) {
    std::vector<uint8_t> bytes = v3fix::build(layout);
    EXPECT_TRUE(v3fix::write_file(dir_ + "/" + name, bytes));
    return bytes;
  }
  bool connected_ = false;
  std::string dir_;
  const char* kDir = "C:\\DWG";
};

}  // namespace

TEST_F(Pklio, ReadsADrawingFileThroughTheServer) {
  std::vector<uint8_t> want = put_fixture("LINES.VGD", v3fix::model_with_lines(5));
  ASSERT_GT(want.size(), 600u);
  int32_t hd = 0;
  ASSERT_EQ(C_dwg_c_open("VGLOCAL", kDir, "LINES.VGD", 2, "", 0, 0, &hd), 0);
  EXPECT_GT(hd, 0);
  std::vector<uint8_t> got(want.size() + 64);
  int32_t n = 0, total = 0;
  int32_t st = C_dwg_c_read(hd, got.data(), 500, &n);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 500);
  total += n;
  int32_t left = int32_t(want.size()) - total;
  st = C_dwg_c_read(hd, got.data() + total, 4096, &n);
  EXPECT_EQ(st, 100 + left);  // short read: a count, not a failure
  EXPECT_EQ(n, left);
  total += n;
  EXPECT_EQ(C_dwg_c_read(hd, got.data() + total, 4096, &n), 100);  // at the end
  EXPECT_EQ(n, 0);
  got.resize(size_t(total));
  EXPECT_EQ(got, want);
  int32_t pos = -1;
  EXPECT_EQ(C_dwg_c_seek(hd, 2, 0, &pos), 0);
  EXPECT_EQ(pos, int32_t(want.size()));
  EXPECT_EQ(C_dwg_c_close(hd), 0);
  EXPECT_EQ(C_dwg_c_read(hd, got.data(), 4, &n), 47);  // handle gone
  EXPECT_EQ(C_dwg_c_open("VGLOCAL", kDir, "NONE.VGD", 2, "", 0, 0, &hd), 2);
}

TEST_F(Pklio, DisconnectReleasesInterfacesAndLaterCallsGive60) {
  put_fixture("A.VGD", v3fix::model_header_only());
  int32_t hd = 0;
  ASSERT_EQ(C_dwg_c_open("VGLOCAL", kDir, "A.VGD", 2, "", 0, 0, &hd), 0);
  EXPECT_NE(pIPkDwgC, nullptr);
  EXPECT_EQ(C_dwg_socket(18), 0);
  connected_ = false;
  EXPECT_EQ(pIPkDwgC, nullptr);
  EXPECT_EQ(pIPkGfl, nullptr);
  EXPECT_EQ(lConnectType, 17);  // still the local road
  uint8_t b[8];
  int32_t n = 0;
  EXPECT_EQ(C_dwg_c_read(hd, b, 8, &n), 60);
  EXPECT_EQ(C_gfl_mkdir("VGLOCAL", "C:\\X"), 60);
  // Connecting again creates the objects anew.
  ASSERT_EQ(C_dwg_socket(17), 0);
  connected_ = true;
  int32_t hd2 = 0;
  EXPECT_EQ(C_dwg_c_open("VGLOCAL", kDir, "A.VGD", 2, "", 0, 0, &hd2), 0);
  EXPECT_NE(hd2, hd);  // the stale handle is still listed: no collision
  EXPECT_EQ(C_dwg_c_close(hd2), 0);
}

TEST_F(Pklio, WriteSessionCommitsTheDrawing) {
  std::vector<uint8_t> bytes = v3fix::build(v3fix::model_with_lines(2));
  ASSERT_EQ(C_dwg_v4dwgbgn(nullptr), 0);
  int32_t hd = 0;
  ASSERT_EQ(C_dwg_c_open("VGLOCAL", kDir, "NEW.VGD", 1, "0000000000", 0, 0, &hd), 0);
  EXPECT_EQ(V4DWGF.nProcType, 4);
  EXPECT_EQ(V4DWGF.lProcHdl, hd);
  EXPECT_STREQ(V4DWGF.OpenParam.OS.name, "NEW.VGD");
  EXPECT_GT(std::strlen(V4DWGF.szWrkFName), 0u);
  int32_t put = 0;
  EXPECT_EQ(C_dwg_c_write(hd, bytes.data(), int32_t(bytes.size()), &put), 0);
  EXPECT_EQ(put, int32_t(bytes.size()));
  // Another drawing read during the session loses its handle at its close,
  // both while the session's drawing is open and after its first close
  // (when the server's descriptor of the session's drawing is free again).
  std::vector<uint8_t> other_bytes = put_fixture("OTHER.VGD", v3fix::model_header_only());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      EXPECT_EQ(C_dwg_c_close(hd), 0);  // first phase: the handle is kept
      EXPECT_NE(access((dir_ + "/NEW.VGD").c_str(), F_OK), 0);
    }
    int32_t other = 0, n0 = 0;
    ASSERT_EQ(C_dwg_c_open("VGLOCAL", kDir, "OTHER.VGD", 2, "", 0, 0, &other), 0);
    EXPECT_NE(other, hd);
    std::vector<uint8_t> got(other_bytes.size());
    EXPECT_EQ(C_dwg_c_read(other, got.data(), int32_t(got.size()), &n0), 0);
    EXPECT_EQ(got, other_bytes);
    EXPECT_EQ(C_dwg_c_close(other), 0);
    EXPECT_EQ(C_dwg_c_read(other, &n0, 4, &n0), 47);
  }
  EXPECT_EQ(C_dwg_v4dwgend(0), 0);
  EXPECT_EQ(v3fix::read_file(dir_ + "/NEW.VGD"), bytes);
  EXPECT_EQ(V4DWGF.bgn_flg, 0);
  int32_t n = 0;
  EXPECT_EQ(C_dwg_c_read(hd, &n, 4, &n), 47);  // removed by the session's end
}

TEST_F(Pklio, WriteSessionWithMissingAnnouncedRecordsGives51) {
  std::vector<uint8_t> bytes = v3fix::build(v3fix::model_with_lines(1));
  TAG_VGSV_V4DWGBGN prm{12, 2, nullptr};
  ASSERT_EQ(C_dwg_v4dwgbgn(&prm), 0);
  int32_t hd = 0;
  ASSERT_EQ(C_dwg_c_open("VGLOCAL", kDir, "TWO.VGD", 1, "", 0, 0, &hd), 0);
  int32_t put = 0;
  EXPECT_EQ(C_dwg_c_write(hd, bytes.data(), int32_t(bytes.size()), &put), 0);
  EXPECT_EQ(C_dwg_c_close(hd), 0);
  EXPECT_EQ(C_dwg_v4dwgend(0), 51);
  EXPECT_EQ(V4DWGF.bgn_flg, 0);
}

TEST_F(Pklio, GeneralFileRoundTrip) {
  const char* path = "C:\\DWG\\NOTE.TXT";
  int32_t hd = -1;
  ASSERT_EQ(C_gfl_open("VGLOCAL", path, 1, &hd), 0);
  const char text[] = "general file bytes";
  int32_t n = 0;
  EXPECT_EQ(C_gfl_write(hd, text, int32_t(sizeof text - 1), &n), 0);
  EXPECT_EQ(n, int32_t(sizeof text - 1));
  EXPECT_EQ(C_gfl_close(hd), 0);
  int32_t size = 0;
  EXPECT_EQ(C_gfl_getsize("VGLOCAL", path, &size), 0);
  EXPECT_EQ(size, int32_t(sizeof text - 1));
  ASSERT_EQ(C_gfl_open("VGLOCAL", path, 2, &hd), 0);
  int32_t pos = 0;
  EXPECT_EQ(C_gfl_seek(hd, 0, 8, &pos), 0);
  EXPECT_EQ(pos, 8);
  char got[32] = {};
  EXPECT_EQ(C_gfl_read(hd, got, 14, &n), 110);  // 10 left of 14 asked
  EXPECT_EQ(n, 10);
  EXPECT_STREQ(got, "file bytes");
  EXPECT_EQ(C_gfl_read(hd, got, 14, &n), 100);
  EXPECT_EQ(C_gfl_close(hd), 0);
  int32_t t[6] = {};
  EXPECT_EQ(C_dwg_c_time("VGLOCAL", "C:\\DWG", "NOTE.TXT", 1, t), 0);
  EXPECT_GE(t[0], 2000);
  EXPECT_EQ(C_gfl_mkdir("VGLOCAL", "C:\\DWG\\SUB"), 0);
  EXPECT_EQ(C_gfl_ckdir("VGLOCAL", "C:\\DWG\\SUB"), 0);
  int32_t cnt = 0;
  char names[256] = {};
  EXPECT_EQ(C_gfl_sbdir("VGLOCAL", "C:\\DWG", 255, 1, 10, &cnt, names), 0);
  EXPECT_EQ(cnt, 1);
  EXPECT_STREQ(names, "SUB");
  EXPECT_EQ(C_gfl_delete("VGLOCAL", path), 0);
  EXPECT_EQ(C_gfl_getsize("VGLOCAL", path, &size), 2);
}

TEST_F(Pklio, ApplicationDataRecordsAndStreams) {
  v3fix::FileLayout layout = v3fix::model_with_lines(1);
  v3fix::Record r;
  r.id = 100;
  for (int i = 0; i < 40; ++i) r.bytes.push_back(uint8_t(i + 1));
  layout.records.push_back(r);
  put_fixture("APL.VGD", layout);
  int32_t num = 0;
  EXPECT_EQ(C_apl_c_getnum("VGLOCAL", kDir, "APL.VGD", &num), 0);
  EXPECT_EQ(num, 1);
  uint8_t buf[64] = {};
  int32_t got = 0;
  EXPECT_EQ(C_apl_c_getadt("VGLOCAL", kDir, "APL.VGD", 100, 0, 40, buf, &got), 0);
  EXPECT_EQ(got, 40);
  EXPECT_EQ(std::memcmp(buf, r.bytes.data(), 40), 0);

  // A stream reads the plain record whole.
  int32_t h = 0, olen = 0;
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "APL.VGD", 100, 1, 0, 0, &h), 0);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(C_apl_c_redapd(h, buf, 64, &olen), 0);
  EXPECT_EQ(olen, 40);
  EXPECT_EQ(buf[39], 40);
  EXPECT_EQ(C_apl_c_wrtapd(h, buf, 4), 55);  // opened for reading
  EXPECT_EQ(C_apl_c_sekapd(h, 0, -10, &olen), 0);
  EXPECT_EQ(olen, 0);
  EXPECT_EQ(C_apl_c_sekapd(h, 1, 1000, &olen), 0);
  EXPECT_EQ(olen, 40);
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);

  // A compressed record written through a stream reads back decoded.
  std::vector<uint8_t> sparse(3000, 0);
  sparse[10] = 9;
  sparse[2999] = 7;
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "APL.VGD", 30100, 2, 1, 3000, &h), 0);
  EXPECT_EQ(C_apl_c_redapd(h, buf, 4, &olen), 55);  // opened for writing
  EXPECT_EQ(C_apl_c_wrtapd(h, sparse.data(), 3000), 0);
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);
  EXPECT_GT(olen, 0);
  EXPECT_LT(olen, 3000);
  TAG_VGSV_GETCMI cmi{};
  EXPECT_EQ(C_apl_c_getcmi("VGLOCAL", kDir, "APL.VGD", 30100, &cmi), 0);
  EXPECT_EQ(cmi.orgl, 3000);
  EXPECT_EQ(cmi.cmpl, olen);
  EXPECT_NE(cmi.ctyp, 0);
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "APL.VGD", 30100, 1, 0, 0, &h), 0);
  std::vector<uint8_t> back(3000, 0xEE);
  EXPECT_EQ(C_apl_c_redapd(h, back.data(), 3000, &olen), 0);
  EXPECT_EQ(olen, 3000);
  EXPECT_EQ(back, sparse);
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);

  // Append to a missing record behaves as a new record.
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "APL.VGD", 30200, 3, 0, 5, &h), 0);
  EXPECT_EQ(C_apl_c_wrtapd(h, "HELLO", 5), 0);
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);
  EXPECT_EQ(olen, 5);
  int32_t len = 0;
  EXPECT_EQ(C_apl_c_getlen("VGLOCAL", kDir, "APL.VGD", 30200, &len), 0);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(C_apl_c_deladt("VGLOCAL", kDir, "APL.VGD", 30200), 0);
  EXPECT_EQ(C_apl_c_getlen("VGLOCAL", kDir, "APL.VGD", 30200, &len), 47);
}

// A drawing in application-data mode (its areas as records, as the store's
// compression leaves it) cut short: the store answers the compression
// information of a record past its end with its status 56, which is the
// drawing's, never memory (no memory-full flag, no machine's fault noted,
// which the import would say as "out of memory").
TEST_F(Pklio, ARecordPastTheEndOfADrawingCutShortIsNotMemory) {
  v3fix::FileLayout layout = v3fix::model_with_lines(5);
  layout.apl_mode = true;
  std::vector<uint8_t> bytes = v3fix::build(layout);
  bytes.resize(bytes.size() - 200);  // the data area's record and part of the header area's
  ASSERT_TRUE(v3fix::write_file(dir_ + "/CUT.VGD", bytes));
  for (const int32_t id : {5001, 5002}) {
    SCOPED_TRACE(id);
    (void)C_subcore_msgflg(9);
    vgw_clear_machine_fault();
    TAG_VGSV_GETCMI cmi{};
    EXPECT_EQ(C_apl_c_getcmi("VGLOCAL", kDir, "CUT.VGD", id, &cmi), VGSV_NOMEM);
    EXPECT_EQ(C_subcore_msgflg(5), 0);
    EXPECT_EQ(vgw_machine_fault(nullptr, 0), VGW_MACHINE_NONE);
  }
}

TEST_F(Pklio, LargeRecordUsesAMappedWorkFileThatDisappears) {
  put_fixture("BIG.VGD", v3fix::model_with_lines(1));
  std::vector<uint8_t> big(70000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i % 251);
  ASSERT_EQ(C_apl_c_putadt("VGLOCAL", kDir, "BIG.VGD", 100, 0, big.data(), int32_t(big.size())), 0);
  std::string tmp = home_ + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  setenv("TMP", tmp.c_str(), 1);
  int32_t h = 0, olen = 0;
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "BIG.VGD", 100, 1, 0, 0, &h), 0);
  EXPECT_EQ(access((tmp + "/vgsv0000.cmp").c_str(), F_OK), 0);
  std::vector<uint8_t> back(big.size());
  EXPECT_EQ(C_apl_c_redapd(h, back.data(), int32_t(back.size()), &olen), 0);
  EXPECT_EQ(back, big);
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);
  EXPECT_NE(access((tmp + "/vgsv0000.cmp").c_str(), F_OK), 0);
  unsetenv("TMP");
}

// Its work file's names all taken (by other imports, or left behind): the
// open fails and says which folder and why, for the caller's words.
TEST_F(Pklio, ALargeRecordsWorkFileThatCannotBeMadeIsNoted) {
  put_fixture("BIG.VGD", v3fix::model_with_lines(1));
  std::vector<uint8_t> big(70000, 3);
  ASSERT_EQ(C_apl_c_putadt("VGLOCAL", kDir, "BIG.VGD", 100, 0, big.data(), int32_t(big.size())), 0);
  const std::string tmp = home_ + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  setenv("TMP", tmp.c_str(), 1);
  for (int n = 0; n < 1000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/vgsv%04d.cmp", n);
    std::FILE* f = std::fopen((tmp + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  int32_t h = 0;
  EXPECT_NE(C_apl_c_opnapd("VGLOCAL", kDir, "BIG.VGD", 100, 1, 0, 0, &h), 0);
  char folder[1024] = "";
  int32_t error = 0;
  ASSERT_EQ(SYS_workfile_failure(folder, sizeof folder, &error), 1);
  EXPECT_EQ(std::string(folder).rfind(tmp, 0), 0u) << folder;
  EXPECT_EQ(error, EEXIST);
}

TEST_F(Pklio, RecordsOfTheSessionDrawingGoToItsTemporaryFile) {
  std::vector<uint8_t> bytes = v3fix::build(v3fix::model_with_lines(1));
  TAG_VGSV_V4DWGBGN prm{12, 1, nullptr};
  ASSERT_EQ(C_dwg_v4dwgbgn(&prm), 0);
  int32_t hd = 0, put = 0;
  ASSERT_EQ(C_dwg_c_open("VGLOCAL", kDir, "SES.VGD", 1, "", 0, 0, &hd), 0);
  ASSERT_EQ(C_dwg_c_write(hd, bytes.data(), int32_t(bytes.size()), &put), 0);
  ASSERT_EQ(C_dwg_c_close(hd), 0);
  EXPECT_EQ(C_apl_c_putadt("VGLOCAL", kDir, "SES.VGD", 100, 1, "X", 1), 99);  // append with reserved slots
  int32_t h = 0, olen = 0;
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "SES.VGD", 100, 2, 0, 3, &h), 0);
  EXPECT_EQ(C_apl_c_wrtapd(h, "ABC", 3), 0);
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);
  EXPECT_EQ(V4DWGF.nApNumCnt, 1);
  EXPECT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "SES.VGD", 101, 2, 0, 3, &h), 50);  // all slots used
  EXPECT_EQ(C_dwg_v4dwgend(0), 0);
  char rec[8] = {};
  int32_t got = 0;
  EXPECT_EQ(C_apl_c_getadt("VGLOCAL", kDir, "SES.VGD", 100, 0, 3, rec, &got), 0);
  EXPECT_STREQ(rec, "ABC");
}

// The session counts the records it wrote: reading one back uses no slot,
// so a session that announced two and wrote one ends with 51 (its drawing
// is saved all the same).
TEST_F(Pklio, ASessionCountsTheRecordsItWroteNotThoseItReadBack) {
  std::vector<uint8_t> bytes = v3fix::build(v3fix::model_with_lines(1));
  TAG_VGSV_V4DWGBGN prm{12, 2, nullptr};
  ASSERT_EQ(C_dwg_v4dwgbgn(&prm), 0);
  int32_t hd = 0, put = 0;
  ASSERT_EQ(C_dwg_c_open("VGLOCAL", kDir, "SES.VGD", 1, "", 0, 0, &hd), 0);
  ASSERT_EQ(C_dwg_c_write(hd, bytes.data(), int32_t(bytes.size()), &put), 0);
  ASSERT_EQ(C_dwg_c_close(hd), 0);
  int32_t h = 0, olen = 0;
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "SES.VGD", 100, 2, 0, 3, &h), 0);
  EXPECT_EQ(C_apl_c_wrtapd(h, "ABC", 3), 0);
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "SES.VGD", 100, 1, 0, 0, &h), 0);
  char back[4] = {};
  EXPECT_EQ(C_apl_c_redapd(h, back, 3, &olen), 0);
  EXPECT_STREQ(back, "ABC");
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);
  EXPECT_EQ(V4DWGF.nApNumCnt, 1);
  EXPECT_EQ(C_dwg_v4dwgend(0), VGSV_NOEXPAND);
  char rec[4] = {};
  int32_t got = 0;
  EXPECT_EQ(C_apl_c_getadt("VGLOCAL", kDir, "SES.VGD", 100, 0, 3, rec, &got), 0);
  EXPECT_STREQ(rec, "ABC");
}

// A failed stream makes the session abandon its drawing at the next stream
// that writes into it: never at one that only reads a record back.
TEST_F(Pklio, ASessionIsAbandonedByAWriteAfterAFailureNeverByARead) {
  std::vector<uint8_t> old_file = put_fixture("SES.VGD", v3fix::model_with_lines(2));
  std::vector<uint8_t> bytes = v3fix::build(v3fix::model_with_lines(1));
  ASSERT_EQ(C_dwg_v4dwgbgn(nullptr), 0);
  int32_t hd = 0, put = 0;
  ASSERT_EQ(C_dwg_c_open("VGLOCAL", kDir, "SES.VGD", 1, "", 1, 0, &hd), 0);  // may replace
  ASSERT_EQ(C_dwg_c_write(hd, bytes.data(), int32_t(bytes.size()), &put), 0);
  ASSERT_EQ(C_dwg_c_close(hd), 0);
  const std::string temp = dir_ + "/SES.#m#";
  int32_t h = 0, olen = 0;
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "SES.VGD", 100, 2, 0, 3, &h), 0);
  EXPECT_EQ(C_apl_c_wrtapd(h, "ABC", 3), 0);
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);
  // A record of a drawing that is not there cannot be stored: the session
  // records the failure and keeps its own drawing for now.
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "NONE.VGD", 200, 2, 0, 1, &h), 0);
  EXPECT_EQ(C_apl_c_wrtapd(h, "X", 1), 0);
  EXPECT_NE(C_apl_c_clsapd(h, &olen), 0);
  EXPECT_EQ(V4DWGF.nErrSts, 3);
  EXPECT_EQ(access(temp.c_str(), F_OK), 0);
  // Reading its own record back leaves the drawing and the failure alone.
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "SES.VGD", 100, 1, 0, 0, &h), 0);
  char back[4] = {};
  EXPECT_EQ(C_apl_c_redapd(h, back, 3, &olen), 0);
  EXPECT_STREQ(back, "ABC");
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);
  EXPECT_EQ(access(temp.c_str(), F_OK), 0);
  EXPECT_EQ(V4DWGF.nErrSts, 3);
  // The next record written into it abandons the drawing.
  ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", kDir, "SES.VGD", 101, 2, 0, 2, &h), 0);
  EXPECT_EQ(C_apl_c_wrtapd(h, "DE", 2), 0);
  EXPECT_EQ(C_apl_c_clsapd(h, &olen), 0);
  EXPECT_NE(access(temp.c_str(), F_OK), 0);
  EXPECT_EQ(V4DWGF.nErrSts, 0);
  EXPECT_NE(C_dwg_v4dwgend(0), 0);
  EXPECT_EQ(v3fix::read_file(dir_ + "/SES.VGD"), old_file);  // never committed
}

TEST_F(Pklio, ServerVersionAndDriveFileTypes) {
  int32_t typ = 0, ver = 0, rev = 0;
  EXPECT_EQ(C_dwg_getsvtp2("VGLOCAL", &typ, &ver, &rev), 0);
  EXPECT_EQ(typ, 13);
  EXPECT_EQ(ver, 5);
  EXPECT_EQ(rev, 21);
  setenv("VG_DRIVE_C_FS", "FAT", 1);
  TAG_VGSV_SCTLMD tbl[27] = {};
  tbl[0] = {'c', '0', ' ', 0};
  tbl[1] = {'Q', '9', ' ', 0};  // bad digit: skipped
  EXPECT_EQ(C_dwg_sctlmd("VGLOCAL", tbl), 0);
  EXPECT_EQ(tbl[0].rst, '3');
  EXPECT_EQ(tbl[1].rst, ' ');
  CLNTKEEPTBL_2 rec;
  ASSERT_EQ(sc_host_record("VGLOCAL", &rec, nullptr), 0);
  EXPECT_EQ(rec.nVgFmtType[2], 3);
  unsetenv("VG_DRIVE_C_FS");
}

TEST_F(Pklio, DrawingFileRecordsAttributesAndLocks) {
  v3fix::FileLayout layout = v3fix::model_header_only();
  layout.title = "A TITLE";
  put_fixture("ATTR.VGD", layout);
  char sht[200] = {};
  ASSERT_EQ(C_dwg_c_shtxt2("VGLOCAL", kDir, "ATTR.VGD", sht), 0);
  int32_t fsize = 0;
  std::memcpy(&fsize, sht + 168, 4);
  EXPECT_EQ(fsize, int32_t(v3fix::read_file(dir_ + "/ATTR.VGD").size()));
  EXPECT_EQ(std::string(sht + 28, 7), "A TITLE");
  TAG_VGSV_DRMACC acc{};
  acc.rwmod = 1;
  acc.op = PKDRMACC_MTEXT;
  std::memset(acc.sts1, 'z', sizeof acc.sts1);
  ASSERT_EQ(C_dwg_c_drmacc("VGLOCAL", kDir, "ATTR.VGD", &acc), 0);
  EXPECT_EQ(std::string(acc.mtext, 7), "A TITLE");
  EXPECT_EQ(acc.sts1[0], 'z');  // groups not asked for are untouched
  uint8_t pack[220] = {};
  EXPECT_EQ(C_dwg_c_shtxt4("VGLOCAL", kDir, "ATTR.VGD", pack), 0);
  EXPECT_EQ(std::memcmp(pack + 28, "A TITLE", 7), 0);
  char pw[9] = {}, at[3] = {};
  EXPECT_EQ(C_dwg_c_attr("VGLOCAL", kDir, "ATTR.VGD", 1, pw, at), 0);
  EXPECT_NE(at[0], 0);

  int32_t attr = 0;
  EXPECT_EQ(C_dwg_c_flattr("VGLOCAL", kDir, "ATTR.VGD", 0, &attr), 0);
  EXPECT_EQ(attr, 6);
  EXPECT_EQ(C_dwg_c_flattr("VGLOCAL", kDir, "ATTR.VGD", 4, &attr), 0);
  EXPECT_EQ(C_dwg_c_flattr("VGLOCAL", kDir, "ATTR.VGD", 0, &attr), 0);
  EXPECT_EQ(attr, 4);
  EXPECT_EQ(C_dwg_c_flattr("VGLOCAL", kDir, "ATTR.VGD", 6, &attr), 0);
  EXPECT_EQ(C_dwg_c_flattr("VGLOCAL", kDir, "ATTR.VGD", 0, &attr), 0);
  EXPECT_EQ(attr, 6);

  char out[256] = {};
  int32_t state = -1;
  const char* locks = "C:\\DWG\\LOCKS";
  ASSERT_EQ(mkdir((dir_ + "/LOCKS").c_str(), 0700), 0);
  EXPECT_EQ(C_dwg_c_lock("VGLOCAL", locks, "ATTR.LCK", PKLOCK_TAKE, "taken by test", out, &state), 0);
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(C_dwg_c_lock("VGLOCAL", locks, "ATTR.LCK", PKLOCK_READ, "", out, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_STREQ(out, "taken by test");
  EXPECT_EQ(C_dwg_c_lock("VGLOCAL", locks, "ATTR.LCK", PKLOCK_RELEASE, "", out, nullptr), 99);
  EXPECT_EQ(C_dwg_c_lock("VGLOCAL", locks, "ATTR.LCK", PKLOCK_RELEASE, "", out, &state), 0);
  EXPECT_EQ(C_dwg_c_lock("VGLOCAL", locks, "ATTR.LCK", PKLOCK_READ, "", out, &state), 0);
  EXPECT_EQ(state, 0);

  EXPECT_EQ(C_dwg_c_rename("VGLOCAL", kDir, "ATTR.VGD", "RENAMED.VGD", 0, ""), 0);
  EXPECT_EQ(access((dir_ + "/RENAMED.VGD").c_str(), F_OK), 0);
  EXPECT_EQ(C_dwg_c_delete("VGLOCAL", kDir, "RENAMED.VGD", 0), 0);
  EXPECT_NE(access((dir_ + "/RENAMED.VGD").c_str(), F_OK), 0);
}

TEST_F(Pklio, StoreDirectoriesAndDrives) {
  EXPECT_EQ(C_dwg_mkdir("VGLOCAL", "C", "CAD", "TRAIN"), 0);
  EXPECT_EQ(C_dwg_ckdir("VGLOCAL", "C", "CAD", "TRAIN"), 0);
  int32_t spc = -1;
  EXPECT_EQ(C_dwg_dspace("VGLOCAL", "C", &spc), 0);
  EXPECT_NE(spc, -1);
  int32_t cnt = 0;
  char vols[26 * 4 + 1] = {};
  EXPECT_EQ(C_dwg_vol("VGLOCAL", 1, 26, &cnt, vols), 0);
  ASSERT_GE(cnt, 1);
  EXPECT_EQ(vols[0], 'C');
  int32_t fb = -1;
  EXPECT_EQ(C_dwg_dspace2("VGLOCAL", "C", "CAD", "TRAIN", &fb), 0);
  EXPECT_EQ(C_dwg_rmdir("VGLOCAL", "C", "CAD", "TRAIN"), 0);
  // The drive and directory object is kept over a disconnect.
  EXPECT_EQ(C_dwg_socket(18), 0);
  EXPECT_NE(pIPkDwgM, nullptr);
  EXPECT_EQ(C_dwg_socket(17), 0);
}

// A version-5 list through the store client: the search leaves its work
// file in the store's temporary directory, fetches read its records, and
// closing the list deletes the file.
TEST_F(Pklio, DrawingListSearchFetchAndClose) {
  setenv("DEV_VGVOL", "C", 1);
  ASSERT_EQ(mkdir((drive_c_ + "/VGRAPH").c_str(), 0700), 0);
  put_fixture("A1.VGD", v3fix::model_with_lines(1));
  put_fixture("B2.VGD", v3fix::model_with_lines(2));
  TAG_VGSV_LIST5M req{};
  req.lSrchSb = 0x0001;
  std::snprintf(req.szWild, sizeof req.szWild, "*.VGD");
  int32_t count = 0, handle = 0;
  ASSERT_EQ(C_dwg_c_list5m("VGLOCAL", kDir, &req, &count, &handle), 0);
  EXPECT_EQ(count, 2);
  struct stat st {};
  ASSERT_EQ(stat((drive_c_ + "/VGRAPH/VGSV0000.LT5").c_str(), &st), 0);
  std::vector<uint8_t> recs(2 * 256);
  int32_t got = 0;
  EXPECT_EQ(C_dwg_c_list5g(handle, 1, 2, &got, recs.data()), 0);
  EXPECT_EQ(got, 2);
  std::vector<std::string> names = {reinterpret_cast<char*>(&recs[0]), reinterpret_cast<char*>(&recs[256])};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A1.VGD", "B2.VGD"}));
  EXPECT_EQ(C_dwg_c_list5c(handle), 0);
  EXPECT_NE(stat((drive_c_ + "/VGRAPH/VGSV0000.LT5").c_str(), &st), 0);
  unsetenv("DEV_VGVOL");
}

