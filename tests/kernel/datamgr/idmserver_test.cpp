// The data manager against a drawing server (the stand-in network library
// built beside these tests): the connection ring and its eviction, the
// version rule, failures of the connect sequence, log-on and privilege
// enforcement, privilege caches, part-number fields, drawing counts,
// drawing information and the size run.
#include <gtest/gtest.h>

#include "fake_server.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfinfo.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idminfo.h"
#include "idmlist.h"
#include "idmrec.h"
#include "ovlyfix.h"
#include "storeclient.h"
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

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VG_TEST_TMP");
    std::string root = base ? base : "/tmp";
    mkdir(root.c_str(), 0700);
    std::string tmpl = root + "/datamgr-srv.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    setenv("VG_HOME", home_.c_str(), 1);
    for (const char* v : {"NOUSEVGSERVER", "IDMCONNECT", "IDMDEBUG"}) unsetenv(v);
    setenv("DEV_VGSVPATH", (VG_DATAMGR_TESTNET + "/").c_str(), 1);
    IDMINI_idm_cfinfo_cfsdsys(1);  // a drawing server
    ASSERT_EQ(IDM_idm_system_vgsocket(1), 1);
    auto fn = reinterpret_cast<FakeServer* (*)()>(GetProcAddress(static_cast<HMODULE>(TCPHMD), "fake_server"));
    ASSERT_NE(fn, nullptr);
    srv_ = fn();
    *srv_ = FakeServer{};  // the library stays loaded from one test to the next
    IDM_idm_vvtbl_vvinit();
    for (int i = 1; i <= 5; ++i) {
      const std::string alias = "V" + std::to_string(i), host = "HOST" + std::to_string(i);
      const int32_t vol = IDM_idm_vvtbl_vvadd(1, alias.c_str(), host.c_str());
      ASSERT_EQ(vol, i);
      IDM_idm_vvtbl_vvvgdef(vol, (std::string(1, char('B' + i)) + ":").c_str());
      IDM_idm_vvtbl_vvvgidx(vol, IDM_IDX_STORE);
    }
    ASSERT_EQ(IDM_idm_vgpriv_set(1, 0), 1);
  }
  void TearDown() override {
    if (!home_.empty() && std::system(("rm -rf '" + home_ + "'").c_str()) != 0) ADD_FAILURE() << "cleanup";
  }
  int32_t connect(int32_t vol) {
    int32_t out = -1;
    const _idm_privelege me = logon("ME", "PW");
    const int32_t ok = IDM_idm_vgsocket_manager(vol, &me, &out);
    return ok ? 0 : out;
  }
  std::string home_;
  FakeServer* srv_ = nullptr;
};

// Shared judge of the size runs.
std::vector<uint32_t> g_codes;
int32_t recording_judge(_idm_modelx*, _idm_modelx_clear_file*, _idm_modelx*, _idm_modelx_clear_file*,
                        _idm_error* rcodes) {
  g_codes.push_back(rcodes->error_id);
  return 0;
}

}  // namespace

TEST_F(Server, RingOfThreeEvictsTheOldestHost) {
  for (int v = 1; v <= 3; ++v) ASSERT_EQ(connect(v), 0) << v;
  EXPECT_EQ(srv_->cltver, 3);
  EXPECT_EQ(VGsocket_Connect_Count, 3);
  // A cached host logs on again with the caller's id, without a new handshake.
  ASSERT_EQ(connect(2), 0);
  EXPECT_EQ(srv_->cltver, 3);
  EXPECT_STREQ(srv_->last_infuid_user, "ME");
  // A fourth host evicts the first, which is disconnected and marked so.
  ASSERT_EQ(connect(4), 0);
  EXPECT_STREQ(srv_->last_socketct, "HOST1");
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(1, 1), IDM_HOST_NOT_CONNECTED);
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(4, 1), IDM_HOST_CONNECTED);
  EXPECT_EQ(VGsocket_Connect_Count, 3);
  // Reconnecting it runs the whole sequence again.
  ASSERT_EQ(connect(1), 0);
  EXPECT_EQ(srv_->cltver, 5);
  EXPECT_STREQ(srv_->last_socketct, "HOST2");
  EXPECT_EQ(IDM_idm_vgsocket_disconnect(), 1);
  EXPECT_EQ(VGsocket_Connect_Count, 0);
}

TEST_F(Server, RingSizeFromTheEnvironment) {
  const struct {
    const char* value;
    int32_t size;
  } cases[] = {{"3", 3}, {"21", 3}, {"x", 3}, {"4", 4}, {"20", 20}};
  for (const auto& c : cases) {
    VGsocket_Connect_Max = IDM_CONNECT_DEFAULT;
    setenv("IDMCONNECT", c.value, 1);
    ASSERT_EQ(connect(1), 0);
    EXPECT_EQ(VGsocket_Connect_Max, c.size) << c.value;
    IDM_idm_vgsocket_disconnect();
  }
  setenv("IDMCONNECT", "4", 1);
  VGsocket_Connect_Max = IDM_CONNECT_DEFAULT;
  for (int v = 1; v <= 4; ++v) ASSERT_EQ(connect(v), 0);
  EXPECT_EQ(srv_->socketct, 5);  // only the disconnects of the loop above
  EXPECT_EQ(VGsocket_Connect_Count, 4);
}

TEST_F(Server, VersionAndTypeRule) {
  const struct {
    int16_t type, ver, rev, api_ver, api_rev;
    int32_t code;
  } cases[] = {
      {13, 5, 29, 5, 21, 0},   {13, 5, 19, 5, 21, 184}, {13, 6, 0, 5, 21, 0}, {13, 4, 99, 5, 21, 184},
      {12, 6, 0, 5, 21, 184},  {21, 5, 20, 5, 29, 0},   {23, 5, 20, 5, 30, 184},
  };
  for (const auto& c : cases) {
    srv_->sv_type = c.type;
    srv_->sv_ver = c.ver;
    srv_->sv_rev = c.rev;
    srv_->api_ver = c.api_ver;
    srv_->api_rev = c.api_rev;
    const int32_t before = srv_->socketct;
    EXPECT_EQ(connect(1), c.code) << c.type << " " << c.ver << "." << c.rev;
    if (c.code) {
      EXPECT_EQ(srv_->socketct, before + 1) << "a refused server is disconnected";
      EXPECT_EQ(IDM_idm_vvtbl_vvtype(1, 1), IDM_HOST_NOT_CONNECTED);
      EXPECT_EQ(VGsocket_Connect_Count, 0);
    }
    IDM_idm_vgsocket_disconnect();
  }
}

TEST_F(Server, FailuresOfTheConnectSequence) {
  const struct {
    const char* entry;
    int16_t status;
    int32_t code;
    const char* trace;
  } cases[] = {
      {"cltver", 60, 141, "Error C_dwg_cltver\n"},  {"idchg_r", 95, 184, "Error C_dwg_idchg_r\n"},
      {"infuid", 7, 185, "Error C_rpr_infuid\n"},   {"idset", 61, 221, "Error C_dwg_idset\n"},
      {"apiver", 61, 185, "Error C_dwg_apiver\n"},  {"getsvtp2", 60, 141, "Error C_dwg_getsvtp2\n"},
  };
  IDM_idm_idmerr_debug(IDM_DEBUG_FUNC);
  for (const auto& c : cases) {
    std::strcpy(srv_->fail_entry, c.entry);
    srv_->fail_status = c.status;
    testing::internal::CaptureStdout();
    EXPECT_EQ(connect(2), c.code) << c.entry;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace);
    EXPECT_EQ(VGsocket_Connect_Count, 0);
  }
  IDM_idm_idmerr_debug(0);
  srv_->fail_entry[0] = '\0';
  EXPECT_EQ(connect(2), 0);
  // A volume without a host.
  int32_t out = 0;
  EXPECT_EQ(IDM_idm_vgsocket_manager(77, nullptr, &out), 0);
  EXPECT_EQ(out, 200);
}

TEST_F(Server, LogOnIsAlwaysTheCallersOwn) {
  _idm_privelege stranger = logon("NOBODY", "X");
  EXPECT_EQ(IDM_idm_system_setprivilege(&stranger), 0);
  EXPECT_EQ(error_code(), 182u);  // the registry's -9
  EXPECT_EQ(IDM_idm_system_getprivilege_status(), 0);
  // Privileges enforced and nobody logged on: the check fails and never takes
  // over the first registered user.
  int32_t mode = -1;
  EXPECT_EQ(IDM_idm_system_chkprivilege(&mode), 0);
  EXPECT_EQ(error_code(), 182u);
  EXPECT_EQ(srv_->gtuid, 0);
  _idm_privelege got{};
  EXPECT_EQ(IDM_idm_system_getprivilege(&got), 0);

  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  ASSERT_EQ(IDM_idm_system_chkprivilege(&mode), 1);
  EXPECT_EQ(mode, 0);
  ASSERT_EQ(IDM_idm_system_getprivilege(&got), 1);
  EXPECT_STREQ(got.userid, "ME      ");
  int32_t flag = -1;
  ASSERT_EQ(IDM_idm_system_getprivmode(&flag), 1);
  EXPECT_EQ(flag, 1);  // class A
  srv_->enforced = '0';
  ASSERT_EQ(IDM_idm_system_chkprivilege(&mode), 1);
  EXPECT_EQ(mode, 1);
  ASSERT_EQ(IDM_idm_system_checkuse_mode(&flag), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(srv_->gtuid, 0);
}

TEST_F(Server, PrivilegeCacheIsKeyedByPlaceAndLogOn) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1);
  EXPECT_EQ(IDM_idm1_client_ckprv(1, "HOST1", "C:", "CAD", "TRAIN"), 0);
  EXPECT_EQ(IDM_idm1_client_ckprv(1, "HOST1", "C:", "CAD", "TRAIN"), 0);
  EXPECT_EQ(srv_->ckprv, 1);
  EXPECT_EQ(IDM_idm1_client_ckprv(4, "HOST1", "C:", "CAD", "TRAIN"), 0);  // another option
  EXPECT_EQ(srv_->ckprv, 2);
  EXPECT_EQ(IDM_idm1_client_ckprv(0, "HOST1", "C:", "CAD", "TRAIN"), 0);
  EXPECT_EQ(IDM_idm1_client_ckprv(4, "HOST1", "C:", "CAD", "TRAIN"), 0);
  EXPECT_EQ(srv_->ckprv, 3);
  // A refused check leaves the cache as it was and asks again next time.
  std::strcpy(srv_->fail_entry, "ckprv");
  srv_->fail_status = -13;
  EXPECT_EQ(IDM_idm1_client_ckprv(1, "HOST1", "C:", "CAD", "OTHER"), 180);
  EXPECT_EQ(IDM_idm1_client_ckprv(1, "HOST1", "C:", "CAD", "OTHER"), 180);
  EXPECT_EQ(srv_->ckprv, 5);
  srv_->fail_entry[0] = '\0';
  // The same place under a new log-on asks the store again.
  IDM_idm_system_setprivilege(&me);
  EXPECT_EQ(IDM_idm1_client_ckprv(4, "HOST1", "C:", "CAD", "TRAIN"), 0);
  EXPECT_EQ(srv_->ckprv, 6);
  // Two places.
  EXPECT_EQ(IDM_idm1_client_ckprv2(2, "HOST1", "C:", "CAD", "A", "HOST2", "D:", "CAD", "B"), 0);
  EXPECT_EQ(IDM_idm1_client_ckprv2(2, "HOST1", "C:", "CAD", "A", "HOST2", "D:", "CAD", "B"), 0);
  EXPECT_EQ(srv_->ckprv, 7);
  EXPECT_EQ(IDM_idm1_client_ckprv2(2, "HOST1", "C:", "CAD", "A", "HOST2", "D:", "CAD", "C"), 0);
  EXPECT_EQ(srv_->ckprv, 8);
  IDM_idm_system_clearprivilege();
  EXPECT_EQ(IDM_idm1_client_ckprv(4, "HOST1", "C:", "CAD", "TRAIN"), 182);
}

TEST_F(Server, PartNumberFieldsOfAGroup) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1);
  char request[8] = {};
  request[0] = 2;
  std::strcpy(request + 1, "CAD");
  ASSERT_EQ(IDM_idm_system_setpnfield(request), 1) << error_code();
  _idm_pn_fields f[8];
  IDM_idm_system_getpnfields(f);
  EXPECT_STREQ(f[0].field, "PN");
  EXPECT_EQ(f[0].field_length, 12);
  EXPECT_STREQ(f[2].field, "SH");
  EXPECT_EQ(f[3].field_length, 0);
  char out[64];
  EXPECT_EQ(IDM_idm_system_wildck("A", out), 1);
  EXPECT_STREQ(out, "A,*,*");
  request[0] = 99;  // no such volume: the caller's table gets the current layout
  _idm_pn_fields mine[8] = {};
  EXPECT_EQ(IDM_idm_system_pnfields(request, mine), 0);
  EXPECT_EQ(error_code(), 200u);
  EXPECT_EQ(mine[0].field_length, 12);
  IDM_idm_system_clearprivilege();
  IDM_idm_system_getpnfields(f);
  EXPECT_EQ(f[0].field_length, 16);
  EXPECT_EQ(f[1].field_length, 4);
  EXPECT_EQ(f[2].field_length, 0);
}

TEST_F(Server, CountsOfAStoreUser) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1);
  _idm_models r{};
  r.vol = 2;
  std::strcpy(r.group, "CAD");
  std::strcpy(r.user, "TRAIN");
  int32_t number = -1, max = -1;
  ASSERT_EQ(IDM_idm_model_querycount(&r, &number, &max), 1) << error_code();
  EXPECT_EQ(number, 5);
  EXPECT_EQ(max, 100);
  srv_->dwgcnt_status = 2;  // nothing found: still counts
  srv_->dwgcnt[0] = 0;
  ASSERT_EQ(IDM_idm_model_querycount(&r, &number, &max), 1);
  EXPECT_EQ(number, 0);
  srv_->dwgcnt_status = 65;  // file permission, reported for the directory
  EXPECT_EQ(IDM_idm_model_querycount(&r, &number, &max), 0);
  EXPECT_EQ(error_code(), 106u);
  EXPECT_EQ(number, 0);
  int32_t mdls = -1;
  EXPECT_EQ(IDM_idm1_client_dwgcnt("HOST2", "D:", "CAD", "TRAIN", &mdls), 106);
  srv_->dwgcnt_status = 0;
  srv_->dwgcnt[0] = 5;
  EXPECT_EQ(IDM_idm1_client_dwgcnt("HOST2", "D:", "CAD", "TRAIN", &mdls), 0);
  EXPECT_EQ(mdls, 5);
  // The index query of one record.
  int32_t counts[2] = {}, out = -1;
  ASSERT_EQ(IDM_idm_system_index(&r, counts, &out), 1) << out;
  EXPECT_EQ(counts[1], 100);
  srv_->devtyp = 2;
  srv_->devsts = 2;  // removable medium not ready
  EXPECT_EQ(IDM_idm_system_index(&r, counts, &out), 0);
  EXPECT_EQ(out, 120);
}

TEST_F(Server, DrawingInformationAndDrawingType) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1);
  _idm_models r{};
  r.vol = 2;
  std::strcpy(r.group, "CAD");
  std::strcpy(r.user, "TRAIN");
  std::strcpy(r.modelname, "PART-0001");
  _idm_modelx x{};
  ASSERT_EQ(IDM_idm_model_info(&r, &x), 1) << error_code();
  EXPECT_STREQ(x.modelname, "PART-0001");
  EXPECT_STREQ(x.group, "CAD");
  EXPECT_EQ(x.vol, 2);
  EXPECT_EQ(x.dwgtype, 8);
  EXPECT_EQ(x.dwgsize, 4321.0);
  EXPECT_STREQ(x.modeltext, "TITLE");
  EXPECT_EQ(x.update.date, 2024061);
  EXPECT_EQ(srv_->sctlmd, 1);  // the drive's file type went first
  std::strcpy(srv_->fail_drawing, "PART-0001");
  EXPECT_EQ(IDM_idm_model_info(&r, &x), 0);
  EXPECT_EQ(error_code(), 212u);
  char ext[41] = {};
  srv_->fail_drawing[0] = '\0';
  IDMINI_idm_cfinfo_cfsext_os(".VGD");
  IDM_idm_idmosut_getext(1, &r, ext);
  EXPECT_STREQ(ext, ".VGD");  // a type-8 drawing takes the configured extension
}

TEST_F(Server, SizeRunResultsFollowTheLastDrawing) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1);
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, IDM_TYPE_MODELX);
  IDM_idm_idmmem_allocate(&list, 3);
  _idm_handle* h = IDM_idm_memarray_open(&list);
  for (const char* n : {"D1", "D22", "D333"}) IDM_idm_array_assemble(h, 2, "CAD", "TRAIN", nullptr, n);
  IDM_idm_memarray_close(&h);
  auto* x = static_cast<_idm_modelx*>(list.modellist);

  g_codes.clear();
  ASSERT_EQ(IDM_idm_model_size(&list, recording_judge), 1) << error_code();
  EXPECT_EQ(x[0].dwgsize, 1002.0);
  EXPECT_EQ(x[2].dwgsize, 1004.0);
  EXPECT_EQ(g_codes, (std::vector<uint32_t>{1, 1, 1}));

  g_codes.clear();
  std::strcpy(srv_->fail_drawing, "D22");
  EXPECT_EQ(IDM_idm_model_size(&list, recording_judge), 0);
  EXPECT_EQ(error_code(), 1u);  // the last drawing succeeded after a failure
  EXPECT_EQ(g_codes, (std::vector<uint32_t>{1, 212, 1}));
  EXPECT_EQ(x[1].dwgsize, 0.0);

  g_codes.clear();
  std::strcpy(srv_->fail_drawing, "D333");
  x[1].dwgsize = 5.0;
  EXPECT_EQ(IDM_idm_model_size(&list, recording_judge), 0);
  EXPECT_EQ(error_code(), 212u);  // the last drawing's own code
  IDM_idm_idmmem_free(&list);
}

TEST_F(Server, DrawingListOfAStoreUser) {
  _idm_search search{};
  search.type = 1;
  search.order = 21;
  std::strcpy(search.model_name, "DWG-*");
  IDM_idm_idmerr_debug(IDM_DEBUG_FILE);
  testing::internal::CaptureStdout();
  int32_t count = 0, handle = 0;
  ASSERT_EQ(IDM_idm1_client_listm("HOST2", "D:", "CAD", "TRAIN", &search, &count, &handle), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(handle, 42);
  EXPECT_STREQ(reinterpret_cast<const char*>(srv_->last_request + 104), "DWG-*");  // szWild
  EXPECT_EQ(srv_->sort_keys[0], (2 << 16) | 1);  // order 21: key 2, direction 1
  std::vector<uint8_t> buf(300 * 256);
  int32_t got = 0, rcode = -1;
  ASSERT_EQ(IDM_idm1_client_listg(handle, 0, 2, &got, buf.data(), &rcode), 1);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(rcode, 0);
  _idm_models m{};
  IDM_idm1_mdllist_setdata(1, 256, buf.data() + 256, &m);
  EXPECT_STREQ(m.modelname, "DWG-2");
  ASSERT_EQ(IDM_idm1_client_listg(handle, 2, 5, &got, buf.data(), &rcode), 1);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(rcode, 164);  // the end was reached
  ASSERT_EQ(IDM_idm1_client_listg(handle, 3, 5, &got, buf.data(), &rcode), 1);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(rcode, 164);
  EXPECT_EQ(IDM_idm1_client_listc(handle), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  IDM_idm_idmerr_debug(0);
  EXPECT_EQ(srv_->lists_open, 0);
  EXPECT_NE(out.find("Drawing list file  MAKE:  file_handle 42  Make count 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Drawing list file  DELETE: file_handle 42  Make count 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("List5c : "), std::string::npos) << out;
}

TEST_F(Server, DrawingTypeDrivesAndDevices) {
  const struct {
    const char* name;
    int32_t type;
  } versions[] = {{"2-OLD", 205}, {"3-CURRENT", 301}, {"4-NEWER", 100}};
  for (const auto& v : versions) {
    int32_t type = 0;
    EXPECT_EQ(IDM_idm1_client_qrydwgtype("HOST2", "D:", "CAD", "TRAIN", v.name, &type), 0);
    EXPECT_EQ(type, v.type) << v.name;
  }
  int32_t rcode = 0;
  EXPECT_EQ(IDM_idm1_client_sctlmd("HOST2", "D:", "3", &rcode), 1);
  EXPECT_EQ(rcode, 1);
  EXPECT_EQ(srv_->sctlmd, 1);
  EXPECT_EQ(IDM_idm1_client_sctlmd("HOST2", "D:\\DWG", "3", &rcode), 1);  // a path: nothing sent
  EXPECT_EQ(rcode, 1);
  EXPECT_EQ(srv_->sctlmd, 1);
  EXPECT_EQ(IDM_idm1_client_sctlmd(std::string(33, 'H').c_str(), "D:", "3", &rcode), 0);
  EXPECT_EQ(rcode, 200);
  std::strcpy(srv_->fail_entry, "sctlmd");
  srv_->fail_status = 60;
  EXPECT_EQ(IDM_idm1_client_sctlmd("HOST2", "E", "3", &rcode), 0);
  EXPECT_EQ(rcode, 141);
  const struct {
    int32_t typ, sts, result, rcode, remote;
  } devices[] = {{3, 1, 1, 1, 0}, {2, 2, 0, 120, 0}, {2, 3, 0, 121, 0}, {4, 0, 1, 1, 1}};
  for (const auto& d : devices) {
    srv_->devtyp = d.typ;
    srv_->devsts = d.sts;
    EXPECT_EQ(IDM_idm1_client_devcheck("HOST2", "D:", &rcode), d.result);
    EXPECT_EQ(rcode, d.rcode);
    EXPECT_EQ(IDM_idm1_client_devcheck2("HOST2", "D:", &rcode), 1);
    EXPECT_EQ(rcode, d.remote);
  }
}

TEST_F(Server, GroupFilesOfThisMachine) {
  const std::string drive = home_ + "/drive_c";
  mkdir(drive.c_str(), 0700);
  setenv("VG_DRIVE_C", drive.c_str(), 1);
  int32_t fh = -1;
  EXPECT_EQ(IDM_idm1_client_gflopen(1, "", "C:\\NONE.DAT", 2, &fh), 101);
  EXPECT_EQ(IDM_idm1_client_gflopen(1, "", "C:\\NODIR\\NEW.DAT", 1, &fh), 100);
  ASSERT_EQ(IDM_idm1_client_gflopen(1, "", "C:\\NEW.DAT", 1, &fh), 0);
  int32_t n = 0;
  EXPECT_EQ(IDM_idm1_client_gflwrite(1, fh, 5, "ABCDE", &n), 0);
  EXPECT_EQ(n, 5);
  int32_t pos = -1;
  EXPECT_EQ(IDM_idm1_client_gflseek(1, fh, 0, 1, &pos), 0);
  EXPECT_EQ(pos, 1);
  char buf[8] = {};
  EXPECT_EQ(IDM_idm1_client_gflread(1, fh, 3, buf, &n), 1);
  EXPECT_STREQ(buf, "BCD");
  EXPECT_EQ(IDM_idm1_client_gflread(1, fh, 3, buf, &n), -1);  // only one byte left
  EXPECT_EQ(n, 1);
  EXPECT_EQ(IDM_idm1_client_gflseek(1, fh, 1, -10, &pos), 222);
  EXPECT_EQ(IDM_idm1_client_gflclose(1, fh), 0);
  ASSERT_EQ(IDM_idm1_client_gflopen(1, "", "C:\\NEW.DAT", 2, &fh), 0);
  EXPECT_EQ(IDM_idm1_client_gflwrite(1, fh, 1, "X", &n), 104);  // opened for reading
  EXPECT_EQ(n, 0);
  EXPECT_EQ(IDM_idm1_client_gflclose(1, fh), 0);
}

TEST_F(Server, NameChecksByTheHostsRules) {
  _idm_models_clear_file file{};
  file.vol = 2;
  std::strcpy(file.modelname, "GOOD.VGD");
  char id[41] = {};
  // Without a log-on nothing can be asked: the name counts as invalid and
  // the extension stays.
  EXPECT_EQ(IDM_idm_idmosut_cknameOS(&file), 1);
  EXPECT_EQ(IDM_idm_idmosut_delext(&file, ".VGD", id), 1);
  EXPECT_STREQ(id, "GOOD.VGD");
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1);
  EXPECT_EQ(IDM_idm_idmosut_cknameOS(&file), 0);  // server type 13: Windows rules
  EXPECT_EQ(IDM_idm_idmosut_delext(&file, ".VGD", id), 0);
  EXPECT_EQ(std::string(id), "GOOD" + std::string(16, ' '));
  std::strcpy(file.modelname, "A?B.VGD");
  EXPECT_EQ(IDM_idm_idmosut_cknameOS(&file), 1);
  char name[21] = "A?B";
  EXPECT_EQ(IDM_idm_idmosut_cknameOS_RPA(2, name, "_?-"), 0);
  EXPECT_STREQ(name, "A-B");
  char ext[41] = {};
  IDM_idm_idmosut_getext(3, &file, ext);
  EXPECT_STREQ(ext, ".VGD");
  _idm_models store{};
  std::strcpy(store.modelname, "a,b");
  EXPECT_EQ(IDM_idm_idmosut_cknameVG(&store), 1);
  std::strcpy(store.modelname, "PART-1");
  EXPECT_EQ(IDM_idm_idmosut_cknameVG(&store), 0);
  char osfile[25] = {};
  EXPECT_EQ(IDM_idm_idmosut_addext(&store, ".VGD", osfile), 0);
  EXPECT_STREQ(osfile, "PART-1.VGD");
}

// The index query: the log-on and privilege are checked once for all the
// requests; every failed step is recorded with its request (position,
// code), and a request whose count succeeded has its counts whatever else
// failed. Without a log-on nothing is asked: 200.
TEST_F(Server, IndexQueryOfSeveralUserDirectories) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1);
  _idm_modellist requests{}, counts{}, errors{};
  IDM_idm_idmmem_init(&requests, IDM_TYPE_MODELS);
  IDM_idm_idmmem_allocate(&requests, 3);
  _idm_handle* h = IDM_idm_memarray_open(&requests);
  IDM_idm_array_assemble(h, 2, "CAD", "BAD", nullptr, "X");
  IDM_idm_array_assemble(h, 3, "CAD", "TRAIN", nullptr, "X");
  IDM_idm_array_assemble(h, 4, "CAD", "TRAIN2", nullptr, "X");
  IDM_idm_memarray_close(&h);
  IDM_idm_idmmem_init(&counts, IDM_TYPE_ENTRY8);
  IDM_idm_idmmem_init(&errors, IDM_TYPE_ENTRY4);
  auto entries = [](const _idm_modellist& l, uint32_t per) {
    const auto* v = static_cast<const int32_t*>(l.modellist);
    return v ? std::vector<int32_t>(v, v + l.num_used * per) : std::vector<int32_t>{};
  };
  const int32_t checks_before = srv_->ckprv;
  EXPECT_EQ(IDM_idm_system_queryindex(&requests, &counts, &errors), 0);
  EXPECT_EQ(error_code(), 1u);
  EXPECT_EQ(srv_->ckprv, checks_before + 1) << "one privilege check for all the requests";
  EXPECT_EQ(entries(counts, 2), (std::vector<int32_t>{5, 100, 5, 100}));  // the second and third request
  EXPECT_EQ(entries(errors, 1), (std::vector<int32_t>{0, 209}));         // the first request: no such user

  // A step other than the count fails for every request: each still counts.
  IDM_idm_idmmem_format(&counts);
  IDM_idm_idmmem_format(&errors);
  requests.num_used = 2;
  std::strcpy(srv_->fail_entry, "sctlmd");
  srv_->fail_status = 60;
  const int32_t sctlmd_code = IDM_idm1_rcode_dwg_to_idm(60);
  EXPECT_EQ(IDM_idm_system_queryindex(&requests, &counts, &errors), 0);
  EXPECT_EQ(error_code(), 1u);
  EXPECT_EQ(entries(counts, 2), (std::vector<int32_t>{5, 100}));
  EXPECT_EQ(entries(errors, 1), (std::vector<int32_t>{0, sctlmd_code, 0, 209, 1, sctlmd_code}));
  srv_->fail_entry[0] = '\0';

  // Every step of every request succeeds: 1.
  IDM_idm_idmmem_format(&counts);
  IDM_idm_idmmem_format(&errors);
  requests.num_used = 3;
  std::strcpy(static_cast<_idm_models*>(requests.modellist)[0].user, "TRAIN");
  EXPECT_EQ(IDM_idm_system_queryindex(&requests, &counts, &errors), 1);
  EXPECT_EQ(entries(counts, 2), (std::vector<int32_t>{5, 100, 5, 100, 5, 100}));
  EXPECT_EQ(errors.num_used, 0u);

  // Without a log-on: 200, and nothing is asked or counted.
  IDM_idm_idmmem_format(&counts);
  ASSERT_EQ(IDM_idm_system_clearprivilege(), 1);
  const int32_t counts_before = srv_->dwgcnt_calls;
  EXPECT_EQ(IDM_idm_system_queryindex(&requests, &counts, &errors), 0);
  EXPECT_EQ(error_code(), 200u);
  EXPECT_EQ(srv_->dwgcnt_calls, counts_before);
  EXPECT_EQ(counts.num_used, 0u);
  for (_idm_modellist* l : {&requests, &counts, &errors}) IDM_idm_idmmem_free(l);
}

// A list of the drawings of a store user: 650 drawings fetched with
// num_requested 0 take three store fetches (300, 300, 50); the next
// sequential chunk is past the end (164); a group or user the store does
// not know is 212, not 209; no pending list is 212.
TEST_F(Server, StoreDrawingListInChunks) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  srv_->list_length = 650;
  _idm_models req{};
  req.vol = 1;
  std::snprintf(req.group, sizeof req.group, "CAD");
  std::snprintf(req.user, sizeof req.user, "TRAIN");
  _idm_search search{};
  int32_t n = 0;
  ASSERT_EQ(IDM_idm_model_listm(&req, &search, &n), 1) << error_code();
  EXPECT_EQ(n, 650);
  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELS), 1);
  _idm_chunk chunk{0, 0, 0};
  ASSERT_EQ(IDM_idm_model_listg(&req, &chunk, &list), 1) << error_code();
  EXPECT_EQ(list.num_used, 650u);
  EXPECT_EQ(chunk.last_position, 650u);
  EXPECT_EQ(srv_->fetches, 3);
  EXPECT_EQ(std::vector<int32_t>(srv_->fetch_sizes, srv_->fetch_sizes + 3), (std::vector<int32_t>{300, 300, 50}));
  const auto* recs = static_cast<const _idm_models*>(list.modellist);
  EXPECT_STREQ(recs[0].modelname, "DWG-1");
  EXPECT_STREQ(recs[649].modelname, "DWG-650");
  EXPECT_STREQ(recs[0].group, "CAD");
  EXPECT_EQ(IDM_idm_model_listg(&req, &chunk, &list), 0);
  EXPECT_EQ(error_code(), uint32_t(IDM_EXCEED_DATA));
  // A second start ends the first list first.
  srv_->dwgcnt_status = 3;  // the store knows no such group or user (209)
  EXPECT_EQ(IDM_idm_model_listm(&req, &search, &n), 0);
  EXPECT_EQ(error_code(), uint32_t(IDM_DWG_NO_EXIST));
  EXPECT_EQ(srv_->lists_open, 0);
  EXPECT_EQ(IDM_idm_model_listg(&req, &chunk, &list), 0);
  EXPECT_EQ(error_code(), uint32_t(IDM_DWG_NO_EXIST));
  // A device check refusing with 121 (write-protected medium) lets a list
  // proceed; 120 stops it.
  srv_->dwgcnt_status = 0;
  srv_->list_length = 3;
  const struct {
    int32_t sts;
    int32_t result;
  } devices[] = {{3, 1}, {2, 0}};
  for (const auto& d : devices) {
    srv_->devtyp = 2;
    srv_->devsts = d.sts;
    EXPECT_EQ(IDM_idm_model_listm(&req, &search, &n), d.result) << d.sts;
  }
  EXPECT_EQ(error_code(), 120u);
  EXPECT_EQ(IDM_idm_model_listc(), 1);
  IDM_idm_idmmem_free(&list);
}

// A remote-connection volume: the whole list is fetched at start; an entry
// with the attribute characters 'P' and 'M' becomes attributes 2, dwgtype
// 1024 and read_flag 23; chunks copy from the kept list.
TEST_F(Server, RemoteConnectionListIsFetchedWhole) {
  const int32_t rc = IDM_idm_vvtbl_vvadd(8, "R1", "RCHOST");
  ASSERT_GT(rc, 0);
  ASSERT_EQ(IDM_idm_vvtbl_vvrclog(rc, "USER1", "secret"), 1);
  srv_->rc_length = 450;
  srv_->rc_attr[0] = 'P';
  srv_->rc_attr[1] = 'M';
  _idm_models req{};
  req.vol = uint8_t(rc);
  std::snprintf(req.group, sizeof req.group, "G");
  std::snprintf(req.user, sizeof req.user, "U");
  _idm_search search{};
  int32_t n = 0;
  ASSERT_EQ(IDM_idm_model_listm(&req, &search, &n), 1) << error_code();
  EXPECT_EQ(n, 450);
  EXPECT_EQ(srv_->rc_windows, 2);
  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELX), 1);
  _idm_chunk chunk{0, 0, 10};
  ASSERT_EQ(IDM_idm_model_listg(&req, &chunk, &list), 1) << error_code();
  ASSERT_EQ(list.num_used, 10u);
  EXPECT_EQ(chunk.last_position, 10u);
  const auto* first = static_cast<const _idm_modelx*>(list.modellist);
  EXPECT_EQ(std::string(first->modelname, 4), "RC-1");
  EXPECT_EQ(first->attributes, 2);
  EXPECT_EQ(first->dwgtype, 1024);
  EXPECT_EQ(first->read_flag, 23);
  EXPECT_EQ(first[1].dwgtype, 8192);
  EXPECT_EQ(IDM_idm_model_listc(), 1);
  IDM_idm_idmmem_free(&list);
}

// The members of a store overlay drawing: a version-2 drawing (type 2xx)
// is read piece by piece in its own layout; a version-3 drawing whole; a
// member named with a path is left out and named so; the drawing is closed
// whatever happened.
TEST_F(Server, OverlayMembersOfStoreDrawings) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  const std::vector<ovlyfix::Member> members = {{1, "PLATE"}, {9, "GONE"}, {1, "BOLT"}, {1, ""}, {1, "SUB\\NUT"}};
  struct Case {
    const char* name;  // '2' first: a version-2 drawing for the server
    std::vector<uint8_t> file;
  } cases[] = {{"2-ASSY", ovlyfix::v2(members)}, {"3-ASSY", ovlyfix::v3(false, members)}};
  for (const Case& c : cases) {
    srv_->image = c.file.data();
    srv_->image_len = int32_t(c.file.size());
    srv_->opens = srv_->closes = 0;
    _idm_models req{};
    req.vol = 1;
    std::snprintf(req.group, sizeof req.group, "CAD");
    std::snprintf(req.user, sizeof req.user, "TRAIN");
    std::snprintf(req.modelname, sizeof req.modelname, "%s", c.name);
    _idm_modellist list{};
    ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELX), 1);
    ASSERT_EQ(IDM_idm_overlay_list(&req, &list), 1) << c.name << " " << error_code();
    ASSERT_EQ(list.num_used, 2u) << c.name;
    const auto* recs = static_cast<const _idm_modelx*>(list.modellist);
    EXPECT_EQ(std::string(recs[0].modelname, 5), "PLATE") << c.name;
    EXPECT_EQ(std::string(recs[1].modelname, 4), "BOLT") << c.name;
    char left[21] = "";
    int32_t why = 0;
    EXPECT_EQ(IDM_idm_overlay_leftout(0, left, sizeof left, &why), 1) << c.name;
    EXPECT_STREQ(left, "SUB\\NUT") << c.name;
    EXPECT_EQ(why, IDM_OVERLAY_NAME_SEPARATOR) << c.name;
    EXPECT_EQ(srv_->opens, 1);
    EXPECT_EQ(srv_->closes, 1);
    IDM_idm_idmmem_free(&list);
  }
  // A version-2 drawing that is no overlay drawing: 215, and closed.
  std::vector<uint8_t> plain = ovlyfix::v2(members);
  plain[52] = ' ';
  srv_->image = plain.data();
  srv_->image_len = int32_t(plain.size());
  srv_->closes = 0;
  _idm_models req{};
  req.vol = 1;
  std::snprintf(req.group, sizeof req.group, "CAD");
  std::snprintf(req.user, sizeof req.user, "TRAIN");
  std::snprintf(req.modelname, sizeof req.modelname, "2-PLAIN");
  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELS), 1);
  EXPECT_EQ(IDM_idm_overlay_list(&req, &list), 0);
  EXPECT_EQ(error_code(), uint32_t(IDM_NOT_PARENT));
  EXPECT_EQ(srv_->closes, 1);
  srv_->image = nullptr;
  IDM_idm_idmmem_free(&list);
}

// Groups and users of the registry: exactly 100 groups make a list of 100
// (the next chunk brings none); a two-character group is asked for padded
// to five; volumes of a store list skip invalid aliases and directory
// volumes.
TEST_F(Server, VolumeGroupAndUserLists) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  srv_->groups = 100;
  _idm_models req{};
  req.vol = 1;
  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELS), 1);
  ASSERT_EQ(IDM_idm_group_list(&req, 0, &list), 1) << error_code();
  EXPECT_EQ(list.num_used, 100u);
  EXPECT_EQ(srv_->gtgrp_calls, 2);
  EXPECT_STREQ(static_cast<const _idm_models*>(list.modellist)[99].group, "G099");
  IDM_idm_idmmem_free(&list);

  srv_->users = 3;
  std::snprintf(req.group, sizeof req.group, "XY");
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELX), 1);
  ASSERT_EQ(IDM_idm_user_list(&req, 0, &list), 1) << error_code();
  EXPECT_STREQ(srv_->last_user_group, "XY   ");
  EXPECT_EQ(list.num_used, 3u);
  EXPECT_STREQ(static_cast<const _idm_modelx*>(list.modellist)[2].user, "U00002");
  IDM_idm_idmmem_free(&list);
  srv_->groups = 0;
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELS), 1);
  EXPECT_EQ(IDM_idm_group_list(&req, 0, &list), 0);
  EXPECT_EQ(error_code(), uint32_t(IDM_GROUP_NO_EXIST));
  IDM_idm_idmmem_free(&list);

  // Volumes: V1..V5 are store volumes; "bad alias" and a directory volume
  // are not listed in a store list; the directory volume is in a file list.
  IDM_idm_vvtbl_vvadd(1, "bad alias", "HOST9");
  const int32_t osdir = IDM_idm_vvtbl_vvadd(1, "*001", "HOST1");
  ASSERT_EQ(IDM_idm_vvtbl_vvvgdef(osdir, "C:\\DWG"), 1);
  ASSERT_EQ(IDM_idm_vvtbl_vvvgidx(osdir, IDM_IDX_OSDIR), 1);
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELS), 1);
  ASSERT_EQ(IDM_idm_vol_list(&list), 1) << error_code();
  std::vector<int32_t> vols;
  for (uint32_t i = 0; i < list.num_used; ++i) vols.push_back(static_cast<const _idm_models*>(list.modellist)[i].vol);
  EXPECT_EQ(vols, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  IDM_idm_idmmem_free(&list);
  ASSERT_EQ(IDM_idm_idmmem_init(&list, IDM_TYPE_MODELSC), 1);
  ASSERT_EQ(IDM_idm_vol_list(&list), 1);
  ASSERT_EQ(list.num_used, 1u);
  EXPECT_EQ(static_cast<const _idm_models_clear_file*>(list.modellist)[0].vol, osdir);
  IDM_idm_idmmem_free(&list);
}

// The place iterator: a volume and a group visit every user of the group
// once, then 0 with a cleared target until the walk is ended; a group
// without a volume is ignored and every volume and group is walked.
TEST_F(Server, UserFindWalksEveryPlaceOnce) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  srv_->groups = 2;
  srv_->users = 3;
  _idm_models pattern{};
  pattern.vol = 2;
  std::snprintf(pattern.group, sizeof pattern.group, "CAD");
  _idm_models t{};
  std::vector<std::string> seen;
  while (IDM_idm_user_find(&pattern, 0, &t) == 1) seen.push_back(std::to_string(t.vol) + t.group + "/" + t.user);
  EXPECT_EQ(seen, (std::vector<std::string>{"2CAD/U00000", "2CAD/U00001", "2CAD/U00002"}));
  EXPECT_EQ(t.vol, 0);
  EXPECT_STREQ(t.user, "");
  EXPECT_EQ(IDM_idm_user_find(&pattern, 0, &t), 0);
  EXPECT_EQ(IDM_idm_user_find(nullptr, 0, &t), 1);

  _idm_models any_volume{};
  std::snprintf(any_volume.group, sizeof any_volume.group, "CAD");  // ignored without a volume
  int places = 0;
  std::string last;
  while (IDM_idm_user_find(&any_volume, 0, &t) == 1) {
    ++places;
    last = std::to_string(t.vol) + t.group + "/" + t.user;
  }
  EXPECT_EQ(places, 5 * 2 * 3);
  EXPECT_EQ(last, "5G001/U00002");
  EXPECT_EQ(IDM_idm_user_find(nullptr, 0, &t), 1);
}

namespace {

std::vector<uint32_t> g_rcodes;
std::vector<int32_t> g_flags;  // read_flag of the before and after records
int32_t g_answer_once = 0;
int32_t ops_judge(_idm_modelx* before, _idm_modelx_clear_file*, _idm_modelx* after, _idm_modelx_clear_file*,
                  _idm_error* rcodes) {
  g_rcodes.push_back(rcodes->error_id);
  if (before && after) {
    g_flags.push_back(before->read_flag);
    g_flags.push_back(after->read_flag);
  }
  const int32_t a = g_answer_once;
  g_answer_once = 0;
  return a;
}

_idm_modellist store_list(const std::vector<std::string>& names) {
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, IDM_TYPE_MODELS);
  IDM_idm_idmmem_allocate(&list, uint32_t(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    auto* r = static_cast<_idm_models*>(list.modellist) + i;
    r->vol = 2;
    std::snprintf(r->group, sizeof r->group, "CAD");
    std::snprintf(r->user, sizeof r->user, "TRAIN");
    std::snprintf(r->modelname, sizeof r->modelname, "%s", names[i].c_str());
  }
  list.num_used = uint32_t(names.size());
  return list;
}

}  // namespace

// Protection of store drawings by the current protection: the privilege
// option and attribute operation of each change, the changes refused (254,
// 249) and a password-protected drawing (246, read_flag 2 in both records).
TEST_F(Server, StoreProtectionByTheCurrentProtection) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  struct Case {
    char current;
    int32_t flag;
    uint32_t code;
    int32_t option, op;  // expected when the change is made
    int32_t before, after;
  } cases[] = {
      {'1', 3, 1, 11, 21, 1, 3}, {'3', 3, 254, 0, 0, 3, 3}, {'3', 4, 1, 15, 41, 3, 4},
      {'4', 7, 249, 0, 0, 4, 4}, {'3', 7, 1, 12, 22, 3, 1}, {'4', 1, 1, 16, 42, 4, 1},
      {'2', 3, 246, 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    srv_->protection = c.current;
    srv_->last_attr_op = 0;
    g_rcodes.clear();
    g_flags.clear();
    _idm_modellist list = store_list({"P1"});
    (void)IDM_idm_model_updateflags(&list, c.flag, 0, ops_judge);
    EXPECT_EQ(g_rcodes, std::vector<uint32_t>{c.code}) << c.current << c.flag;
    EXPECT_EQ(g_flags, (std::vector<int32_t>{c.before, c.after})) << c.current << c.flag;
    if (c.code == 1) {
      EXPECT_EQ(srv_->last_attr_op, c.op) << c.current << c.flag;
      EXPECT_EQ(srv_->last_ckprv_option, c.option) << c.current << c.flag;
    } else {
      EXPECT_EQ(srv_->last_attr_op, 0) << c.current << c.flag;
    }
    IDM_idm_idmmem_free(&list);
  }
}

// Store renames: the new name upper-cased and blank-padded to 20; an empty
// new name fails its pair with 161 and the run goes on; a judge answering 3
// treats the same pair again. Names leaving the place are 400; deletes and
// compressions check privileges 4 and 1.
TEST_F(Server, StoreRenameDeleteAndCompress) {
  const _idm_privelege me = logon("ME", "PW");
  ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
  _idm_modellist cur = store_list({"OLD1", "OLD2", "OLD3"});
  _idm_modellist neu = store_list({"abc", "", "X\\Y"});
  g_rcodes.clear();
  g_answer_once = 3;
  EXPECT_EQ(IDM_idm_model_rename(&cur, &neu, ops_judge), 0);
  EXPECT_EQ(g_rcodes, (std::vector<uint32_t>{1, 1, 161, 400}));
  EXPECT_STREQ(srv_->last_new_name, "ABC                 ");
  IDM_idm_idmmem_free(&cur);
  IDM_idm_idmmem_free(&neu);

  _idm_modellist del = store_list({"D1", ".."});
  g_rcodes.clear();
  EXPECT_EQ(IDM_idm_model_delete(&del, ops_judge), 0);
  EXPECT_EQ(g_rcodes, (std::vector<uint32_t>{1, 400}));
  EXPECT_STREQ(srv_->last_deleted, "D1");
  EXPECT_EQ(srv_->last_ckprv_option, 4);
  g_rcodes.clear();
  EXPECT_EQ(IDM_idm_model_compress(&del, 7, ops_judge), 0);
  EXPECT_EQ(srv_->last_compress_op, 7);
  EXPECT_EQ(srv_->last_ckprv_option, 1);
  EXPECT_EQ(g_rcodes, (std::vector<uint32_t>{1, 400}));
  IDM_idm_idmmem_free(&del);
}


namespace {

// The fake's held store drawings (copy and move tests).
struct Held {
  void (*put)(const char*, const uint8_t*, int32_t, char);
  int32_t (*get)(const char*, uint8_t*, int32_t);
  void (*clear)();
  int32_t (*open_sessions)();
  std::vector<uint8_t> bytes(const char* key) const {
    const int32_t n = get(key, nullptr, 0);
    if (n < 0) return {};
    std::vector<uint8_t> out(size_t(n) + 1, 0);
    get(key, out.data(), n);
    out.pop_back();
    return out;
  }
  bool has(const char* key) const { return get(key, nullptr, 0) >= 0; }
};

// A version-2 drawing image (names beginning with '2' are type 205 at the
// fake): status "AB c" at byte 50, the rest a pattern.
std::vector<uint8_t> v2_image() {
  std::vector<uint8_t> b(1000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t('A' + i % 26);
  std::memcpy(b.data() + 50, "AB c", 4);
  return b;
}

_idm_modellist one_store(int32_t vol, const char* group, const char* user, const char* name) {
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, IDM_TYPE_MODELS);
  IDM_idm_idmmem_allocate(&list, 1);
  auto* r = static_cast<_idm_models*>(list.modellist);
  r->vol = uint8_t(vol);
  std::snprintf(r->group, sizeof r->group, "%s", group);
  std::snprintf(r->user, sizeof r->user, "%s", user);
  std::snprintf(r->modelname, sizeof r->modelname, "%s", name);
  list.num_used = 1;
  return list;
}

uint32_t store_copy_code(int32_t (*op)(_idm_modellist*, _idm_modellist*, int32_t, IDM_JUDGE), const char* from,
                         int32_t vol, const char* group, const char* user, const char* name, int32_t overfile) {
  _idm_modellist s = one_store(2, "CAD", "TRAIN", from), t = one_store(vol, group, user, name);
  g_rcodes.clear();
  (void)op(&s, &t, overfile, ops_judge);
  IDM_idm_idmmem_free(&s);
  IDM_idm_idmmem_free(&t);
  return g_rcodes.size() == 1 ? g_rcodes[0] : 0;
}

}  // namespace

class StoreCopy : public Server {
 protected:
  void SetUp() override {
    Server::SetUp();
    if (HasFatalFailure()) return;
    auto h = static_cast<HMODULE>(TCPHMD);
    held_.put = reinterpret_cast<decltype(held_.put)>(GetProcAddress(h, "fake_put"));
    held_.get = reinterpret_cast<decltype(held_.get)>(GetProcAddress(h, "fake_get"));
    held_.clear = reinterpret_cast<decltype(held_.clear)>(GetProcAddress(h, "fake_clear"));
    held_.open_sessions = reinterpret_cast<decltype(held_.open_sessions)>(GetProcAddress(h, "fake_open_sessions"));
    ASSERT_TRUE(held_.put && held_.get && held_.clear && held_.open_sessions);
    held_.clear();
    srv_->copy_store = 1;
    srv_->free_space = 1 << 30;
    srv_->dwgcnt[0] = 5;
    srv_->dwgcnt[1] = 100;
    // Work files go to C:\VGRAPH of a local directory volume.
    work_ = home_ + "/drives/C/VGRAPH";
    std::filesystem::create_directories(work_);
    const int32_t wvol = IDM_idm_vvtbl_vvadd(4, "W", "VGLOCAL");
    ASSERT_GT(wvol, 0);
    IDM_idm_vvtbl_vvvgdef(wvol, "C:");
    IDMINI_idm_cfinfo_cfswvol(wvol);
    ASSERT_EQ(IDM_idm_vvtbl_vvvgidx(3, IDM_IDX_V2X), 1);  // a volume of version-2 drawings
    const _idm_privelege me = logon("ME", "PW");
    ASSERT_EQ(IDM_idm_system_setprivilege(&me), 1) << error_code();
    image_ = v2_image();
    for (const char* name : {"2A", "3A", "2R", "2P", "2L"}) {
      const char prot = name[1] == 'R' ? '3' : name[1] == 'P' ? '2' : name[1] == 'L' ? '4' : '1';
      held_.put((std::string("CAD/TRAIN/") + name).c_str(), image_.data(), int32_t(image_.size()), prot);
    }
  }
  void TearDown() override {
    srv_->copy_store = 0;
    std::memset(srv_->fault_entry, 0, sizeof srv_->fault_entry);
    IDMINI_idm_cfinfo_cfsverify(0);
    Server::TearDown();
  }
  size_t work_files() const {
    return size_t(std::distance(std::filesystem::directory_iterator(work_), std::filesystem::directory_iterator{}));
  }
  Held held_{};
  std::string work_;
  std::vector<uint8_t> image_;
};

// A verified copy to another user: the target holds the source's bytes with
// its own name and the cleaned status, and is committed once; the cases of
// overfile, drawing types, user limits and places each give their code.
TEST_F(StoreCopy, CopyAndMoveOfStoreDrawings) {
  IDMINI_idm_cfinfo_cfsverify(1);
  EXPECT_EQ(store_copy_code(IDM_idm_model_copy, "2A", 2, "CAD", "OTHER", "2B", 0), 1u) << error_code();
  std::vector<uint8_t> b = held_.bytes("CAD/OTHER/2B");
  ASSERT_EQ(b.size(), image_.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 24, 20), "2B                  ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 50, 4), "AB  ");
  EXPECT_TRUE(std::equal(b.begin() + 160, b.end(), image_.begin() + 160));
  EXPECT_EQ(srv_->commits, 1);
  IDMINI_idm_cfinfo_cfsverify(0);

  struct Case {
    const char* what;
    int32_t (*op)(_idm_modellist*, _idm_modellist*, int32_t, IDM_JUDGE);
    const char* from;
    int32_t vol;
    const char *group, *user, *name;
    int32_t overfile;
    uint32_t code;
  } cases[] = {
      {"same place by empty fields", IDM_idm_model_copy, "2A", 2, "", "", "", 0, 255},
      {"existing target, overfile 1", IDM_idm_model_copy, "2A", 2, "CAD", "OTHER", "2B", 1, 252},
      {"read-only target, overfile 2", IDM_idm_model_copy, "2A", 2, "CAD", "TRAIN", "2R", 2, 243},
      {"locked source, overfile 8", IDM_idm_model_copy, "2L", 2, "CAD", "OTHER", "2L", 8, 249},
      {"type 301 to a version-2 volume", IDM_idm_model_copy, "3A", 3, "CAD", "TRAIN", "3A", 0, 214},
      {"type 205 to a version-2 volume", IDM_idm_model_copy, "2A", 3, "CAD", "TRAIN", "2A", 0, 1},
      {"password source moved, overfile 2", IDM_idm_model_move, "2P", 2, "CAD", "OTHER", "2P", 2, 246},
  };
  for (const Case& c : cases)
    EXPECT_EQ(store_copy_code(c.op, c.from, c.vol, c.group, c.user, c.name, c.overfile), c.code) << c.what;
  EXPECT_TRUE(held_.has("CAD/TRAIN/2P"));
  EXPECT_FALSE(held_.has("CAD/OTHER/2P"));
  EXPECT_EQ(srv_->last_ckprv_option, 1);

  // A user the store does not know is made first; at the user's drawing
  // limit a new target is refused and an existing one is written.
  std::snprintf(srv_->missing_user, sizeof srv_->missing_user, "NEWU");
  EXPECT_EQ(store_copy_code(IDM_idm_model_copy, "2A", 2, "", "NEWU", "", 0), 1u);
  EXPECT_EQ(srv_->mkdirs, 1);
  EXPECT_TRUE(held_.has("CAD/NEWU/2A"));
  srv_->dwgcnt[0] = 100;
  EXPECT_EQ(store_copy_code(IDM_idm_model_copy, "2A", 2, "CAD", "OTHER", "2C", 0), 220u);
  EXPECT_EQ(store_copy_code(IDM_idm_model_copy, "2A", 2, "CAD", "OTHER", "2B", 0), 1u);
  srv_->dwgcnt[0] = 5;

  // No room: 108 with the space pair.
  srv_->free_space = 1000;
  EXPECT_EQ(store_copy_code(IDM_idm_model_copy, "2A", 2, "CAD", "OTHER", "2D", 0), 108u);
  double space = 0, need = 0;
  IDM_idm_idmerr_get_space(&space, &need);
  EXPECT_EQ(space, 1000.0);
  EXPECT_EQ(need, double(image_.size() + 16384));
  srv_->free_space = 1 << 30;

  // A move leaves the target and deletes the source.
  EXPECT_EQ(store_copy_code(IDM_idm_model_move, "2A", 2, "CAD", "MOVED", "2A", 0), 1u);
  EXPECT_FALSE(held_.has("CAD/TRAIN/2A"));
  EXPECT_EQ(held_.bytes("CAD/MOVED/2A").size(), image_.size());
  EXPECT_EQ(held_.open_sessions(), 0);
  EXPECT_EQ(work_files(), 0u);
}

// A copy and a move made to fail at each store call in turn, over an
// existing and an absent target: the source keeps its bytes, the target its
// old bytes or its absence, nothing stays open and no work file is left.
TEST_F(StoreCopy, FailureAtAnyStoreCallLosesNothing) {
  const std::vector<uint8_t> old = held_.bytes("CAD/TRAIN/2R");
  struct Fault {
    const char* entry;
    int32_t at;
  } faults[] = {{"open", 1}, {"open", 2}, {"read", 1}, {"write", 1}, {"close", 1}, {"close", 2}, {"delete", 1}};
  for (auto op : {IDM_idm_model_copy, IDM_idm_model_move})
    for (const char* target : {"2R", "2N"})
      for (const Fault& f : faults) {
        const bool move = op == IDM_idm_model_move;
        if (!move && std::strcmp(f.entry, "delete") == 0) continue;
        held_.put("CAD/TRAIN/2R", old.data(), int32_t(old.size()), '1');
        held_.put("CAD/OTHER/2R", old.data(), int32_t(old.size()), '1');
        std::snprintf(srv_->fault_entry, sizeof srv_->fault_entry, "%s", f.entry);
        srv_->fault_at = f.at;
        srv_->fault_calls = 0;
        const std::string where = std::string(move ? "move " : "copy ") + target + " at " + f.entry + " " +
                                  std::to_string(f.at);
        const uint32_t code = store_copy_code(op, "2R", 2, "CAD", "OTHER", target, 0);
        EXPECT_NE(code, 1u) << where;
        EXPECT_EQ(held_.bytes("CAD/TRAIN/2R"), old) << where;
        const std::string key = std::string("CAD/OTHER/") + target;
        if (std::strcmp(target, "2N") == 0 && std::strcmp(f.entry, "delete") != 0) {
          EXPECT_FALSE(held_.has(key.c_str())) << where;
        } else if (std::strcmp(f.entry, "delete") != 0) {
          EXPECT_EQ(held_.bytes(key.c_str()), old) << where;
        }
        EXPECT_EQ(held_.open_sessions(), 0) << where;
        EXPECT_EQ(work_files(), 0u) << where;
        (void)held_.get;
        std::memset(srv_->fault_entry, 0, sizeof srv_->fault_entry);
        held_.clear();
      }
}
