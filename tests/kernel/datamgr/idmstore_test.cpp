// The data manager against the registered local store server PkLIO:
// connection, log-on, privilege checks and their caches, information and
// counts of fixture drawings in a directory, and the per-drawing loop under
// a judge. Skipped, with a message, only while the server module is not
// built.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfinfo.h"
#include "com/combase.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idminfo.h"
#include "idmlist.h"
#include "idmrec.h"
#include "ovlyfix.h"
#include "storeclient.h"
#include "v3fixture.h"
#include "vvtbl.h"
#include "win/loader.h"
#include "test_paths.h"

namespace {

uint32_t error_code() {
  _idm_error e{};
  IDM_idm_idmerr_get_error(&e);
  return e.error_id;
}

_idm_privelege logon(const char* uid, const char* psw) {
  _idm_privelege p{};
  std::snprintf(p.userid, sizeof p.userid, "%s", uid);
  std::snprintf(p.password, sizeof p.password, "%s", psw);
  return p;
}

class LocalStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VG_TEST_TMP");
    std::string root = base ? base : "/tmp";
    mkdir(root.c_str(), 0700);
    std::string tmpl = root + "/datamgr.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    setenv("VG_HOME", home_.c_str(), 1);
    drive_c_ = home_ + "/drive_c";
    mkdir(drive_c_.c_str(), 0700);
    setenv("VG_DRIVE_C", drive_c_.c_str(), 1);
    for (const char* v : {"DEV_VGSVPATH", "NOUSEVGSERVER", "DEV_VGLOCALUID", "IDMCONNECT", "IDMDEBUG"}) unsetenv(v);

    const std::string module = std::string(VG_BIN_DIR) + "/libPkLIO.so";
    if (access(module.c_str(), R_OK) != 0) GTEST_FAIL() << "the local store server is not built: " << module;
    HMODULE h = LoadLibraryA(module.c_str());
    ASSERT_NE(h, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);

    dir_ = drive_c_ + "/DWG";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    IDMINI_idm_cfinfo_cfsdsys(3);  // the local store
    IDM_idm_vvtbl_vvinit();
    local_ = IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL");
    ASSERT_GT(local_, 0);
    ASSERT_EQ(IDM_idm_vvtbl_vvvgdef(local_, "C:"), 1);
    ASSERT_EQ(IDM_idm_vvtbl_vvvgidx(local_, IDM_IDX_STORE), 1);
    osdir_ = IDM_idm_vvtbl_vvadd(4, "*000", "VGLOCAL");
    ASSERT_GT(osdir_, 0);
    ASSERT_EQ(IDM_idm_vvtbl_vvvgdef(osdir_, "C:\\DWG"), 1);
    ASSERT_EQ(IDM_idm_vvtbl_vvvgidx(osdir_, IDM_IDX_OSDIR), 1);
    ASSERT_EQ(IDM_idm_vgpriv_set(local_, 0), 1);
    ASSERT_EQ(IDM_idm_system_vgsocket(1), 1);
    connected_ = true;
  }

  void TearDown() override {
    if (connected_) { EXPECT_EQ(IDM_idm_system_vgsocket(2), 1); }
    if (!home_.empty() && std::system(("rm -rf '" + home_ + "'").c_str()) != 0) ADD_FAILURE() << "cleanup";
  }

  size_t put_fixture(const char* name, int lines) {
    const std::vector<uint8_t> bytes = v3fix::build(v3fix::model_with_lines(lines));
    EXPECT_TRUE(v3fix::write_file(dir_ + "/" + name, bytes));
    return bytes.size();
  }

  _idm_models_clear_file file_request(const char* name) {
    _idm_models_clear_file r{};
    r.vol = uint8_t(osdir_);
    std::snprintf(r.path, sizeof r.path, "C:\\DWG");
    std::snprintf(r.modelname, sizeof r.modelname, "%s", name);
    return r;
  }

  std::string home_, drive_c_, dir_;
  int32_t local_ = 0, osdir_ = 0;
  bool connected_ = false;
};

// A judge that records every drawing's result and answers from a script.
struct JudgeLog {
  std::vector<std::string> names;
  std::vector<uint32_t> codes;
  std::vector<int32_t> answers;  // answer for the n-th call; 0 once the script ends
};
JudgeLog* g_log = nullptr;

int32_t scripted_judge(_idm_modelx* x1, _idm_modelx_clear_file* xc1, _idm_modelx*, _idm_modelx_clear_file*,
                       _idm_error* rcodes) {
  g_log->names.emplace_back(x1 ? x1->modelname : (xc1 ? xc1->modelname : "(none)"));
  g_log->codes.push_back(rcodes ? rcodes->error_id : 0);
  const size_t n = g_log->names.size() - 1;
  return n < g_log->answers.size() ? g_log->answers[n] : 0;
}

// One drawing's steps: its information from the store, into the record.
int32_t info_steps(void* record, void*, void*) {
  auto* xc = static_cast<_idm_modelx_clear_file*>(record);
  _idm_models_clear_file request{};
  request.vol = xc->vol;
  std::memcpy(request.path, xc->path, sizeof request.path);
  std::memcpy(request.modelname, xc->modelname, sizeof request.modelname);
  if (!IDM_idm_cmodel_info(&request, xc)) return int32_t(error_code());
  return 0;
}

}  // namespace

TEST_F(LocalStore, ConnectAndLogOnToTheLocalVolume) {
  // Without a log-on nothing that needs one is done.
  _idm_privelege got{};
  EXPECT_EQ(IDM_idm_system_getprivilege(&got), 0);
  EXPECT_EQ(error_code(), 182u);
  _idm_models_clear_file r = file_request("NONE.VGD");
  _idm_modelx_clear_file xc{};
  EXPECT_EQ(IDM_idm_cmodel_info(&r, &xc), 0);
  EXPECT_EQ(error_code(), 182u);

  const _idm_privelege me = logon("AB", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  EXPECT_EQ(IDM_idm_system_getprivilege_status(), 1);
  ASSERT_EQ(IDM_idm_system_getprivilege(&got), 1);
  EXPECT_STREQ(got.userid, "AB      ");
  EXPECT_STREQ(got.password, "PW      ");
  EXPECT_EQ(VGsocket_Connect_Count, 1);
  EXPECT_STREQ(ConnectedHost[0], "VGLOCAL");
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(local_, 1), IDM_HOST_CONNECTED);
  // The local store grants every privilege: the check reports no
  // enforcement and keeps the caller's own log-on.
  int32_t mode = -1;
  ASSERT_EQ(IDM_idm_system_chkprivilege(&mode), 1);
  EXPECT_EQ(mode, 1);
  ASSERT_EQ(IDM_idm_system_getprivilege(&got), 1);
  EXPECT_STREQ(got.userid, "AB      ");
  // An id longer than 8 characters is refused, never cut to another user's.
  const _idm_privelege longer = logon("ABCDEFGH", "PW");
  _idm_privelege too_long = longer;
  std::memcpy(too_long.userid, "ABCDEFGHX", 9);  // no terminator within the field
  EXPECT_EQ(IDM_idm_system_setprivilege(&too_long), 0);
  EXPECT_EQ(error_code(), 182u);
  ASSERT_EQ(IDM_idm_system_clearprivilege(), 1);
  EXPECT_EQ(IDM_idm_system_getprivilege(&got), 0);
  // Disconnecting drops the ring.
  EXPECT_EQ(IDM_idm_vgsocket_disconnect(), 1);
  EXPECT_EQ(VGsocket_Connect_Count, 0);
  EXPECT_STREQ(ConnectedHost[0], "");
}

TEST_F(LocalStore, InformationAndCountOfFixtureDrawings) {
  const size_t size_a = put_fixture("A.VGD", 3);
  put_fixture("B.VGD", 5);
  put_fixture("C.VGD", 7);
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();

  _idm_models_clear_file r = file_request("A.VGD");
  _idm_modelx_clear_file xc{};
  ASSERT_EQ(IDM_idm_cmodel_info(&r, &xc), 1) << error_code();
  EXPECT_STREQ(xc.modelname, "A.VGD");
  EXPECT_STREQ(xc.path, "C:\\DWG");
  EXPECT_EQ(xc.vol, osdir_);
  EXPECT_EQ(xc.dwgsize, double(size_a));
  EXPECT_EQ(xc.read_flag, 1);
  EXPECT_EQ(xc.dwgtype, 8);  // a version-3 drawing

  // Made read-only through the store, the file reads as read flag 3.
  int32_t attr = 0;
  ASSERT_EQ(C_dwg_c_flattr("VGLOCAL", "C:\\DWG", "A.VGD", 4, &attr), 0);
  ASSERT_EQ(IDM_idm_cmodel_info(&r, &xc), 1);
  EXPECT_EQ(xc.read_flag, 3);

  // A file name longer than the list record's 24 characters comes back
  // whole (up to its 40), not cut to the record's.
  const char* long_name = "A_DRAWING_NAME_OF_35_CHARACTERS.VGD";
  put_fixture(long_name, 1);
  _idm_models_clear_file longer = file_request(long_name);
  ASSERT_EQ(IDM_idm_cmodel_info(&longer, &xc), 1) << error_code();
  EXPECT_STREQ(xc.modelname, long_name);

  _idm_models_clear_file missing = file_request("NONE.VGD");
  EXPECT_EQ(IDM_idm_cmodel_info(&missing, &xc), 0);
  EXPECT_EQ(error_code(), 212u);
  _idm_models_clear_file no_path = file_request("A.VGD");
  no_path.path[0] = '\0';
  EXPECT_EQ(IDM_idm_cmodel_info(&no_path, &xc), 0);
  EXPECT_EQ(error_code(), 100u);

  int32_t number = -1;
  _idm_models_clear_file on_store = r;
  on_store.vol = uint8_t(local_);
  EXPECT_EQ(IDM_idm_cmodel_querycount(&on_store, "*.VGD", &number), 0);
  EXPECT_EQ(error_code(), 214u);

  // Store drawings: the local store does not count them.
  _idm_models user{};
  user.vol = uint8_t(local_);
  std::memcpy(user.group, "CAD", 4);
  std::memcpy(user.user, "TRAIN", 6);
  int32_t max = -1;
  EXPECT_EQ(IDM_idm_model_querycount(&user, &number, &max), 0);
  EXPECT_EQ(error_code(), 184u);  // status 95: not offered
  EXPECT_EQ(number, 0);
}

TEST_F(LocalStore, CountOfMatchingDrawingFiles) {
  put_fixture("A.VGD", 1);
  put_fixture("B.VGD", 1);
  put_fixture("C.VGD", 1);
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  _idm_models_clear_file r = file_request("A.VGD");
  int32_t number = -1;
  ASSERT_EQ(IDM_idm_cmodel_querycount(&r, "*.VGD", &number), 1) << error_code();
  EXPECT_EQ(number, 3);
  ASSERT_EQ(IDM_idm_cmodel_querycount(&r, "B*", &number), 1);
  EXPECT_EQ(number, 1);
}

TEST_F(LocalStore, PerDrawingLoopUnderAJudge) {
  put_fixture("A.VGD", 1);
  put_fixture("C.VGD", 2);
  put_fixture("D.VGD", 3);
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELXC), 1);
  ASSERT_EQ(IDM_idm_idmmem_allocate(&list, 4), 1);
  _idm_handle* h = IDM_idm_memarray_open(&list);
  for (const char* n : {"A.VGD", "B.VGD", "C.VGD", "D.VGD"})
    ASSERT_EQ(IDM_idm_array_assemble(h, osdir_, nullptr, nullptr, "C:\\DWG", n), 1);
  IDM_idm_memarray_close(&h);

  JudgeLog log;
  g_log = &log;
  const IDM_LOOP loop{.store = 0, .two_lists = 0, .source = &list, .target = nullptr, .steps = info_steps,
                      .ctx = nullptr, .judge = scripted_judge, .interrupt_asks_judge = 0};
  // Every drawing is treated; B is missing; the last one succeeded, so the
  // run reports IDM_CHECK_RCODES.
  EXPECT_EQ(IDM_idm_model_loop(&loop), 0);
  EXPECT_EQ(error_code(), 1u);
  EXPECT_EQ(log.names, (std::vector<std::string>{"A.VGD", "B.VGD", "C.VGD", "D.VGD"}));
  EXPECT_EQ(log.codes, (std::vector<uint32_t>{1, 212, 1, 1}));
  EXPECT_GT(static_cast<_idm_modelx_clear_file*>(list.modellist)[2].dwgsize, 0.0);

  // The judge stops the run at C; a retry of A treats it twice.
  log = JudgeLog{};
  log.answers = {3, 0, 0, 2};
  EXPECT_EQ(IDM_idm_model_loop(&loop), 0);
  EXPECT_EQ(error_code(), 2u);
  EXPECT_EQ(log.names, (std::vector<std::string>{"A.VGD", "A.VGD", "B.VGD", "C.VGD"}));

  // Answer 1 after a success that followed a failure keeps the run failed
  // and the success's own code (the error state is cleared per drawing).
  log = JudgeLog{};
  log.answers = {0, 0, 1, 0};
  EXPECT_EQ(IDM_idm_model_loop(&loop), 0);
  EXPECT_EQ(error_code(), 1u);

  // An interrupt stops the run before the first drawing.
  log = JudgeLog{};
  IDM_idm_system_set_interrupt([]() -> int32_t { return 1; });
  EXPECT_EQ(IDM_idm_model_loop(&loop), 0);
  EXPECT_EQ(error_code(), 143u);
  EXPECT_TRUE(log.names.empty());
  IDM_idm_system_set_interrupt(nullptr);

  // A list without B succeeds.
  IDM_idm_idmmem_free(&list);
  IDM_idm_idmmem_init(&list, IDM_TYPE_MODELXC);
  IDM_idm_idmmem_allocate(&list, 2);
  h = IDM_idm_memarray_open(&list);
  IDM_idm_array_assemble(h, osdir_, nullptr, nullptr, "C:\\DWG", "A.VGD");
  IDM_idm_array_assemble(h, osdir_, nullptr, nullptr, "C:\\DWG", "D.VGD");
  IDM_idm_memarray_close(&h);
  log = JudgeLog{};
  EXPECT_EQ(IDM_idm_model_loop(&loop), 1);
  EXPECT_EQ(error_code(), 0u);
  IDM_idm_idmmem_free(&list);
  g_log = nullptr;
}

TEST_F(LocalStore, SizeRunReportsEachDrawingToTheJudge) {
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  _idm_modellist kind1{};
  IDM_idm_idmmem_init(&kind1, IDM_TYPE_MODELS);
  IDM_idm_idmmem_allocate(&kind1, 1);
  EXPECT_EQ(IDM_idm_model_size(&kind1, scripted_judge), 0);
  EXPECT_EQ(error_code(), 0u);
  IDM_idm_idmmem_free(&kind1);

  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, IDM_TYPE_MODELX);
  IDM_idm_idmmem_allocate(&list, 3);
  _idm_handle* h = IDM_idm_memarray_open(&list);
  for (const char* n : {"D1", "D2", "D3"}) IDM_idm_array_assemble(h, local_, "CAD", "TRAIN", nullptr, n);
  IDM_idm_memarray_close(&h);
  JudgeLog log;
  g_log = &log;
  // The local store does not offer the size query (status 95 -> 184): each
  // drawing fails and the run ends with the last drawing's code.
  EXPECT_EQ(IDM_idm_model_size(&list, scripted_judge), 0);
  EXPECT_EQ(error_code(), 184u);
  EXPECT_EQ(log.codes, (std::vector<uint32_t>{184, 184, 184}));
  log = JudgeLog{};
  log.answers = {2};
  EXPECT_EQ(IDM_idm_model_size(&list, scripted_judge), 0);
  EXPECT_EQ(error_code(), 2u);
  EXPECT_EQ(log.names.size(), 1u);
  IDM_idm_idmmem_free(&list);
  g_log = nullptr;
}

TEST_F(LocalStore, PrivilegeChecksAskTheStoreOncePerPlaceAndLogOn) {
  const _idm_privelege me = logon("QORBE", "SECRETPW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  IDM_idm_idmerr_debug(IDM_DEBUG_PRIV);
  auto checks = [](const std::string& out) {
    size_t n = 0;
    for (size_t at = out.find("Check privilege "); at != std::string::npos; at = out.find("Check privilege ", at + 1))
      ++n;
    return n;
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(IDM_idm1_client_ckprv(1, "VGLOCAL", "C:", "CAD", "TRAIN"), 0);
  EXPECT_EQ(IDM_idm1_client_ckprv(1, "VGLOCAL", "C:", "CAD", "TRAIN"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(checks(out), 1u) << out;
  EXPECT_EQ(out.find("SECRETPW"), std::string::npos) << "no trace shows the password";

  testing::internal::CaptureStdout();
  EXPECT_EQ(IDM_idm1_client_ckprv(0, "VGLOCAL", "C:", "CAD", "TRAIN"), 0);
  EXPECT_EQ(IDM_idm1_client_ckprv(1, "VGLOCAL", "C:", "CAD", "TRAIN"), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(checks(out), 1u) << "option 0 makes the next check ask the store";

  // A new log-on never inherits the cached answer.
  const _idm_privelege other = logon("OTHER", "X");
  ASSERT_EQ(IDM_idm_system_setprivilege(&other), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(IDM_idm1_client_ckprv(1, "VGLOCAL", "C:", "CAD", "TRAIN"), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(checks(out), 1u);

  // Without a log-on the check fails and never reports success.
  IDM_idm_system_clearprivilege();
  EXPECT_EQ(IDM_idm1_client_ckprv(1, "VGLOCAL", "C:", "CAD", "TRAIN"), 182);
  IDM_idm_idmerr_debug(0);
}

TEST_F(LocalStore, ErrorTracesAtTheDebugLevels) {
  IDM_idm_idmerr_debug(IDM_DEBUG_FILE);
  testing::internal::CaptureStdout();
  _idm_models_clear_file r = file_request("A.VGD");
  _idm_modelx_clear_file xc{};
  EXPECT_EQ(IDM_idm_cmodel_info(&r, &xc), 0);  // no log-on
  int32_t handle = 0;
  EXPECT_EQ(IDM_idm1_client_cdwgopen("VGLOCAL", "C:\\DWG", "NONE.VGD", 2, "", 0, 0, &handle), 212);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("IDM Error:    182: IDM_INVALID_USER_ID\n"), std::string::npos) << out;
  EXPECT_NE(out.find("C_dwg_c_open return code 2\n"), std::string::npos) << out;
  IDM_idm_idmerr_debug(0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(IDM_idm_cmodel_info(&r, &xc), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LocalStore, DrawingFilesOpenAndCloseThroughTheWrappers) {
  const size_t size = put_fixture("A.VGD", 2);
  IDM_idm_idmerr_debug(IDM_DEBUG_FILE);
  testing::internal::CaptureStdout();
  int32_t handle = 0;
  ASSERT_EQ(IDM_idm1_client_cdwgopen("VGLOCAL", "C:\\DWG", "A.VGD", 2, "", 0, 0, &handle), 0);
  int32_t n = 0;
  std::vector<uint8_t> buf(size);
  EXPECT_EQ(C_dwg_c_read(handle, buf.data(), int32_t(size), &n), 0);
  EXPECT_EQ(n, int32_t(size));
  EXPECT_EQ(IDM_idm1_client_cdwgclose(handle), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  IDM_idm_idmerr_debug(0);
  EXPECT_NE(out.find("OS Drawing file  OPEN: A.VGD. Open count 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("OS Drawing file  CLOSE                       Open count 0\n"), std::string::npos) << out;
  EXPECT_EQ(Client_dwgopen_count, 0);
}

// A list of the drawing files of a directory, made by the local store and
// handed out in chunks: all 650 at once (the store fetches in windows of
// 300), a chunk that ends short (1 without a code), the list kinds a
// drawing-file list takes, and the drawing text left out without
// get_modeltext.
TEST_F(LocalStore, DrawingFileListInChunks) {
  for (int i = 0; i < 650; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.VGD", i);
    put_fixture(name, 1);
  }
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  _idm_models_clear_file r = file_request("");
  _idm_search search{};
  int32_t n = 0;
  ASSERT_EQ(IDM_idm_cmodel_listm(&r, &search, &n), 1) << error_code();
  EXPECT_EQ(n, 650);

  _idm_modellist wrong{};
  ASSERT_EQ(IDM_idm_idmmem_init(&wrong, IDM_TYPE_MODELS), 1);
  _idm_chunk chunk{0, 0, 0};
  EXPECT_EQ(IDM_idm_cmodel_listg(&r, &chunk, &wrong), 0);
  EXPECT_EQ(error_code(), uint32_t(IDM_INVALID_TYPE));

  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELXC), 1);
  ASSERT_EQ(IDM_idm_cmodel_listg(&r, &chunk, &list), 1) << error_code();
  EXPECT_EQ(list.num_used, 650u);
  EXPECT_EQ(chunk.last_position, 650u);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < list.num_used; ++i) {
    const auto* rec = static_cast<const _idm_modelx_clear_file*>(list.modellist) + i;
    names.emplace_back(rec->modelname);
    EXPECT_STREQ(rec->path, "C:\\DWG");
    EXPECT_EQ(rec->modeltext[0], '\0');
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names.front(), "F000.VGD");
  EXPECT_EQ(names.back(), "F649.VGD");
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // Past the end in sequential mode: 164.
  EXPECT_EQ(IDM_idm_cmodel_listg(&r, &chunk, &list), 0);
  EXPECT_EQ(error_code(), uint32_t(IDM_EXCEED_DATA));
  // A chunk that asks past the end gets what is left, with no code.
  _idm_chunk tail{0, 640, 20};
  ASSERT_EQ(IDM_idm_cmodel_listg(&r, &tail, &list), 1);
  EXPECT_EQ(error_code(), 0u);
  EXPECT_EQ(list.num_used, 660u);
  EXPECT_EQ(tail.last_position, 650u);
  EXPECT_EQ(IDM_idm_cmodel_listc(), 1);
  EXPECT_EQ(IDM_idm_cmodel_listg(&r, &tail, &list), 0);
  EXPECT_EQ(error_code(), uint32_t(IDM_DWG_NO_EXIST));
  IDM_idm_idmmem_free(&list);
  IDM_idm_idmmem_free(&wrong);
}

namespace {

std::vector<std::string> listed_names(const _idm_modellist& list) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list.num_used; ++i) {
    std::string n = static_cast<const _idm_models_clear_file*>(list.modellist)[i].modelname;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    out.push_back(n);
  }
  return out;
}

}  // namespace

// The members of an overlay drawing file, in either byte order: free
// records, blank names and names that would leave the directory are not
// listed, and the last are named as left out with why; a drawing that is no
// overlay drawing is 215; a damaged table or one of 201 records is 103,
// leaves the list as it was and names nothing left out; a drawing larger
// than the 524,288-byte work buffer is read whole.
TEST_F(LocalStore, OverlayMembersOfDrawingFiles) {
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  const std::vector<ovlyfix::Member> members = {
      {1, "M1"}, {9, "GONE"}, {1, ""}, {1, "M2"}, {1, "..\\X"}, {1, "A/B"}, {1, "C:Y"}, {1, "\x95\\"}, {1, "\x95/"}};
  for (const bool little : {false, true}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    ASSERT_TRUE(v3fix::write_file(dir_ + "/ASSY.VGD", ovlyfix::v3(little, members)));
    _idm_models_clear_file r = file_request("ASSY.VGD");
    _idm_modellist list{};
    ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELSC), 1);
    ASSERT_EQ(IDM_idm_coverlay_list(&r, &list), 1) << error_code();
    // (0x95 0x5C is one Shift-JIS character; '/' is a separator wherever it stands.)
    EXPECT_EQ(listed_names(list), (std::vector<std::string>{"M1", "M2", "\x95\\"}));
    IDM_idm_idmmem_free(&list);
    const std::pair<std::string, int32_t> left_out[] = {
        {"..\\X", IDM_OVERLAY_NAME_PARENT},
        {"A/B", IDM_OVERLAY_NAME_SEPARATOR},
        {"C:Y", IDM_OVERLAY_NAME_DRIVE},
        {"\x95/", IDM_OVERLAY_NAME_SEPARATOR}};
    ASSERT_EQ(IDM_idm_overlay_leftout(-1, nullptr, 0, nullptr), 4);
    for (int32_t k = 0; k < 4; ++k) {
      char name[21] = "?";
      int32_t cause = -1;
      EXPECT_EQ(IDM_idm_overlay_leftout(k, name, sizeof name, &cause), 4);
      EXPECT_EQ(name, left_out[k].first) << k;
      EXPECT_EQ(cause, left_out[k].second) << k;
    }
    char name[21] = "?";
    int32_t cause = -1;
    EXPECT_EQ(IDM_idm_overlay_leftout(4, name, sizeof name, &cause), 4);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(cause, 0);
  }
  struct Case {
    ovlyfix::Damage damage;
    uint32_t code;
  } cases[] = {{ovlyfix::Damage::NotOverlay, IDM_NOT_PARENT},    {ovlyfix::Damage::DirectoryWord, IDM_READ_ERROR},
               {ovlyfix::Damage::ElementType, IDM_READ_ERROR},   {ovlyfix::Damage::Owner, IDM_READ_ERROR},
               {ovlyfix::Damage::TooMany, IDM_READ_ERROR}};
  for (const Case& c : cases) {
    ASSERT_TRUE(v3fix::write_file(dir_ + "/BAD.VGD", ovlyfix::v3(false, members, c.damage)));
    _idm_models_clear_file r = file_request("BAD.VGD");
    _idm_modellist list{};
    ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELSC), 1);
    EXPECT_EQ(IDM_idm_coverlay_list(&r, &list), 0) << int(c.damage);
    EXPECT_EQ(error_code(), c.code) << int(c.damage);
    EXPECT_EQ(list.num_used, 0u);
    EXPECT_EQ(IDM_idm_overlay_leftout(0, nullptr, 0, nullptr), 0) << int(c.damage);
    IDM_idm_idmmem_free(&list);
  }
  // 2 MB: the table lies before a large data area.
  ASSERT_TRUE(v3fix::write_file(dir_ + "/BIG.VGD", ovlyfix::v3(true, members, ovlyfix::Damage::None, 512 * 1024)));
  _idm_models_clear_file r = file_request("BIG.VGD");
  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELXC), 1);
  ASSERT_EQ(IDM_idm_coverlay_list(&r, &list), 1) << error_code();
  EXPECT_EQ(list.num_used, 3u);
  IDM_idm_idmmem_free(&list);
}

// The local store's registry through the data manager: its one group
// "CAD" and that group's one user "TRAIN".
TEST_F(LocalStore, GroupsAndUsersOfTheLocalRegistry) {
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  _idm_models req{};
  req.vol = uint8_t(local_);
  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELS), 1);
  ASSERT_EQ(IDM_idm_group_list(&req, 0, &list), 1) << error_code();
  ASSERT_EQ(list.num_used, 1u);
  EXPECT_STREQ(static_cast<const _idm_models*>(list.modellist)[0].group, "CAD");
  IDM_idm_idmmem_free(&list);
  std::snprintf(req.group, sizeof req.group, "CAD");
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELS), 1);
  ASSERT_EQ(IDM_idm_user_list(&req, 0, &list), 1) << error_code();
  ASSERT_EQ(list.num_used, 1u);
  EXPECT_STREQ(static_cast<const _idm_models*>(list.modellist)[0].user, "TRAIN");
  IDM_idm_idmmem_free(&list);
}

namespace {

// A list of short drawing-file records of C:\DWG.
_idm_modellist file_list(int32_t vol, const std::vector<std::string>& names) {
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, IDM_TYPE_MODELSC);
  IDM_idm_idmmem_allocate(&list, uint32_t(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    auto* r = static_cast<_idm_models_clear_file*>(list.modellist) + i;
    r->vol = uint8_t(vol);
    std::snprintf(r->path, sizeof r->path, "C:\\DWG");
    std::snprintf(r->modelname, sizeof r->modelname, "%s", names[i].c_str());
  }
  list.num_used = uint32_t(names.size());
  return list;
}

bool present(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

}  // namespace

// Drawing files renamed, protected, compressed and deleted through the
// local store, each drawing with its result code for the judge: a rename
// onto an existing name is 252 and changes neither file; names that would
// leave the directory are 218 and touch nothing; protecting a read-only
// file again (or freeing a writable one) is 254.
TEST_F(LocalStore, DrawingFileOperations) {
  put_fixture("A.VGD", 1);
  const size_t b_size = put_fixture("B.VGD", 2);
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  JudgeLog log;
  g_log = &log;

  _idm_modellist cur = file_list(osdir_, {"A.VGD", "A.VGD", "..\\X.VGD", "A/B.VGD", "C:X.VGD", ".."});
  _idm_modellist neu = file_list(osdir_, {"B.VGD", "R.VGD", "Y.VGD", "Y.VGD", "Y.VGD", "Y.VGD"});
  EXPECT_EQ(IDM_idm_cmodel_rename(&cur, &neu, scripted_judge), 0);
  EXPECT_EQ(log.codes, (std::vector<uint32_t>{252, 1, 218, 218, 218, 218}));
  EXPECT_FALSE(present(dir_ + "/A.VGD"));
  EXPECT_TRUE(present(dir_ + "/R.VGD"));
  EXPECT_EQ(v3fix::read_file(dir_ + "/B.VGD").size(), b_size);
  EXPECT_FALSE(present(dir_ + "/Y.VGD"));
  IDM_idm_idmmem_free(&cur);
  IDM_idm_idmmem_free(&neu);

  _idm_modellist one = file_list(osdir_, {"R.VGD"});
  struct Step {
    int32_t flag;
    uint32_t code;
  } steps[] = {{3, 1}, {3, 254}, {1, 1}, {1, 254}};
  for (const Step& st : steps) {
    log = JudgeLog{};
    (void)IDM_idm_cmodel_updateflags(&one, st.flag, 0, scripted_judge);
    EXPECT_EQ(log.codes, std::vector<uint32_t>{st.code}) << st.flag;
  }
  const std::vector<uint8_t> before = v3fix::read_file(dir_ + "/R.VGD");
  log = JudgeLog{};
  EXPECT_EQ(IDM_idm_cmodel_compress(&one, 0, scripted_judge), 1) << error_code();
  EXPECT_NE(v3fix::read_file(dir_ + "/R.VGD"), before);
  EXPECT_EQ(IDM_idm_cmodel_compress(&one, 1, scripted_judge), 1) << error_code();
  EXPECT_EQ(v3fix::read_file(dir_ + "/R.VGD").size(), before.size());

  _idm_modellist gone = file_list(osdir_, {"R.VGD", "..", "NONE.VGD"});
  log = JudgeLog{};
  EXPECT_EQ(IDM_idm_cmodel_delete(&gone, scripted_judge), 0);
  EXPECT_EQ(log.codes, (std::vector<uint32_t>{1, 218, 212}));
  EXPECT_FALSE(present(dir_ + "/R.VGD"));
  EXPECT_TRUE(present(dir_ + "/B.VGD"));
  IDM_idm_idmmem_free(&one);
  IDM_idm_idmmem_free(&gone);
}


namespace {

// Short drawing-file records, one for each (directory, name).
_idm_modellist file_pairs(int32_t vol, const std::vector<std::pair<std::string, std::string>>& places) {
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, IDM_TYPE_MODELSC);
  IDM_idm_idmmem_allocate(&list, uint32_t(places.size()));
  for (size_t i = 0; i < places.size(); ++i) {
    auto* r = static_cast<_idm_models_clear_file*>(list.modellist) + i;
    r->vol = uint8_t(vol);
    std::snprintf(r->path, sizeof r->path, "%s", places[i].first.c_str());
    std::snprintf(r->modelname, sizeof r->modelname, "%s", places[i].second.c_str());
  }
  list.num_used = uint32_t(places.size());
  return list;
}

size_t entries(const std::string& dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
  }
  return n;
}

// Runs a copy or move of one list pair and frees both lists.
std::vector<uint32_t> copy_run(int32_t (*op)(_idm_modellist*, _idm_modellist*, int32_t, IDM_JUDGE), _idm_modellist src,
                               _idm_modellist dst, int32_t overfile) {
  JudgeLog log;
  g_log = &log;
  (void)op(&src, &dst, overfile, scripted_judge);
  IDM_idm_idmmem_free(&src);
  IDM_idm_idmmem_free(&dst);
  g_log = nullptr;
  return log.codes;
}

}  // namespace

// Drawing files copied and moved through the local store: the copy equals
// its source but for the name at byte 40; an existing target with overfile
// 1, a target without room, the same file by another spelling and names
// that would leave their directory each fail their pair and change
// nothing; a missing target directory is made; no work file stays.
TEST_F(LocalStore, DrawingFileCopyAndMove) {
  put_fixture("A.VGD", 3);
  const std::vector<uint8_t> a = v3fix::read_file(dir_ + "/A.VGD");
  const std::string work = drive_c_ + "/VGRAPH", out = drive_c_ + "/OUT";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  IDMINI_idm_cfinfo_cfswvol(local_);
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();

  EXPECT_EQ(copy_run(IDM_idm_cmodel_copy,
                     file_pairs(osdir_, {{"C:\\DWG", "A.VGD"}, {"C:\\DWG", "A.VGD"}, {"C:\\DWG", "A.VGD"}}),
                     file_pairs(osdir_, {{"C:\\OUT", "B.VGD"}, {"C:\\NEW", ""}, {"C:\\DWG\\.\\", "a.vgd"}}), 0),
            (std::vector<uint32_t>{1, 1, 255}));
  std::vector<uint8_t> b = v3fix::read_file(out + "/B.VGD");
  ASSERT_EQ(b.size(), a.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 40, 20), "B.VGD               ");
  std::memcpy(b.data() + 40, a.data() + 40, 20);
  EXPECT_EQ(b, a);
  EXPECT_EQ(v3fix::read_file(dir_ + "/A.VGD"), a);
  EXPECT_EQ(v3fix::read_file(drive_c_ + "/NEW/A.VGD").size(), a.size());
  EXPECT_EQ(entries(work), 0u);

  // An existing target with overfile 1, then a target without room.
  const std::vector<uint8_t> b_before = v3fix::read_file(out + "/B.VGD");
  EXPECT_EQ(copy_run(IDM_idm_cmodel_copy, file_pairs(osdir_, {{"C:\\DWG", "A.VGD"}}),
                     file_pairs(osdir_, {{"C:\\OUT", "B.VGD"}}), 1),
            std::vector<uint32_t>{252});
  setenv("VG_DRIVE_C_FREE", "1000", 1);
  EXPECT_EQ(copy_run(IDM_idm_cmodel_copy, file_pairs(osdir_, {{"C:\\DWG", "A.VGD"}}),
                     file_pairs(osdir_, {{"C:\\OUT", "B.VGD"}}), 0),
            std::vector<uint32_t>{108});
  unsetenv("VG_DRIVE_C_FREE");
  double space = 0, need = 0;
  IDM_idm_idmerr_get_space(&space, &need);
  EXPECT_EQ(need, double(a.size() + 16384));
  EXPECT_LT(space, need);
  EXPECT_EQ(v3fix::read_file(out + "/B.VGD"), b_before);
  EXPECT_EQ(entries(work), 0u);

  // Names that would leave their directory, as source or as target.
  EXPECT_EQ(copy_run(IDM_idm_cmodel_copy,
                     file_pairs(osdir_, {{"C:\\DWG", "..\\X.VGD"}, {"C:\\DWG", "A.VGD"}, {"C:\\DWG", "A.VGD"},
                                         {"C:\\DWG", "A.VGD"}}),
                     file_pairs(osdir_, {{"C:\\OUT", "X.VGD"}, {"C:\\OUT", "A/B.VGD"}, {"C:\\OUT", "C:X.VGD"},
                                         {"C:\\OUT", ".."}}),
                     0),
            (std::vector<uint32_t>{218, 218, 218, 218}));
  EXPECT_EQ(entries(out), 1u);

  // A move onto the same file by another spelling keeps it; a real move
  // leaves the target and deletes the source.
  EXPECT_EQ(copy_run(IDM_idm_cmodel_move, file_pairs(osdir_, {{"C:\\DWG", "A.VGD"}, {"C:\\DWG", "A.VGD"}}),
                     file_pairs(osdir_, {{"C:\\DWG\\", "A.VGD"}, {"C:\\OUT", "M.VGD"}}), 0),
            (std::vector<uint32_t>{255, 1}));
  EXPECT_FALSE(present(dir_ + "/A.VGD"));
  EXPECT_EQ(v3fix::read_file(out + "/M.VGD").size(), a.size());
  EXPECT_EQ(entries(work), 0u);
}

// A drawing opened for writing and cancelled keeps its old bytes, or stays
// absent, and leaves no temporary file beside it.
TEST_F(LocalStore, CancelledWriteLeavesTheDrawingAsItWas) {
  put_fixture("OLD.VGD", 2);
  const std::vector<uint8_t> old = v3fix::read_file(dir_ + "/OLD.VGD");
  const _idm_privelege me = logon("QORBE", "QORBE");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  for (const char* name : {"OLD.VGD", "NEW.VGD"}) {
    int32_t hd = -1, put = 0;
    ASSERT_EQ(C_dwg_c_open("VGLOCAL", "C:\\DWG", name, 1, "0000......", 1, 100, &hd), 0) << name;
    ASSERT_EQ(C_dwg_c_write(hd, "garbage", 7, &put), 0);
    EXPECT_EQ(C_dwg_c_cancel(hd), 0);
  }
  EXPECT_EQ(v3fix::read_file(dir_ + "/OLD.VGD"), old);
  EXPECT_FALSE(present(dir_ + "/NEW.VGD"));
  EXPECT_EQ(entries(dir_), 1u);
}
