// System volume checks, drive checks and the construction of the volume
// table from "VGFILE5.SYS" and the drive table, and the start of the data
// manager.
#include "config_fixture.h"
#include "cfinfo.h"
#include "idmerr.h"
#include "idmsys.h"
#include "sysfiles.h"
#include "storeclient.h"
#include "sysvol.h"
#include "vvtbl.h"
#include "test_paths.h"
#include <cstring>
#include <string>
#include <vector>

using Volumes = ConfigFixture;

namespace {

struct Vol {
  std::string alias, host, dir;
  int32_t type, where, local, idx;
  bool operator==(const Vol&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Vol& v) {
  return os << "{" << v.alias << " " << v.host << " " << v.dir << " t" << v.type << " w" << v.where << " l"
            << v.local << " i" << v.idx << "}";
}

std::vector<Vol> table() {
  std::vector<Vol> out;
  for (int32_t v = IDM_idm_vvtbl_vvnext(0); v != 0; v = IDM_idm_vvtbl_vvnext(v))
    out.push_back({IDM_idm_vvtbl_vvname(v, 0), IDM_idm_vvtbl_vvname(v, 1), IDM_idm_vvtbl_vvname(v, 2),
                   IDM_idm_vvtbl_vvtype(v, 0), IDM_idm_vvtbl_vvtype(v, 2), IDM_idm_vvtbl_vvtype(v, 3),
                   IDM_idm_vvtbl_vvtype(v, 4)});
  return out;
}

}  // namespace

TEST_F(Volumes, LocalStoreOnDrivesCAndD) {
  add_drive('D');
  write_lines("C:\\VGRAPH\\VGFILE5.SYS", {"DRWSYS = LOCALOS"});
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\VGRAPH"));
  ASSERT_EQ(IDMINI_idm_initial(), 1);
  _idm_error err;
  EXPECT_EQ(IDM_idm_idmerr_get_error(&err)->error_id, 0u);
  EXPECT_EQ(table(), (std::vector<Vol>{
                         {"C", "VGLOCAL", "C:", 4, 2, 1, 2},
                         {"D", "VGLOCAL", "D:", 4, 2, 1, 2},
                         {"*000", "VGLOCAL", "C:\\VGRAPH", 4, 2, 1, 4},  // the current directory
                     }));
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgdsys(), 3);
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgsvol(), IDM_idm_vvtbl_vvfind("C"));
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgwvol(), IDM_idm_vvtbl_vvfind("C"));
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgext_os(), ".VGD");
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgsympth_h(), "VGLOCAL");
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgsympth_p(), "C:\\VGRAPH\\SYS\\SYMBOL");
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgdtrtyp(), "V2");
  // The table is built once per process.
  EXPECT_EQ(CFU_init_MakeVVTable(), 0);
  EXPECT_EQ(table().size(), 3u);
}

TEST_F(Volumes, MissingSystemVolumeIsReported) {
  // Drive C has no \VGRAPH: IDM error 191.
  EXPECT_EQ(IDMINI_idm_initial(), 0);
  _idm_error err;
  EXPECT_EQ(IDM_idm_idmerr_get_error(&err)->error_id, 191u);
  EXPECT_EQ(IDM_idm_vvtbl_vvnext(0), 0);

  // A current drive that is not ready (removable without medium): 188.
  setenv("VG_DRIVE_E_TYPE", "removable", 1);
  add_drive('E');
  ASSERT_TRUE(SetCurrentDirectoryA("E:\\"));
  EXPECT_EQ(IDMINI_idm_initial(), 0);
  EXPECT_EQ(IDM_idm_idmerr_get_error(&err)->error_id, 188u);
  EXPECT_STREQ(IDM_idm_idmerr_get_message(err), "IDM_SYSVOL_NO_EXIST");
}

// The volumes of "VGFILE5.SYS": server and directory volumes, refusals and
// the barred volumes; then the removal of remote volumes, which differs by
// the store's mode.
void server_directory_and_barred_volumes(Volumes& f, bool standalone) {
  f.add_drive('D');
  f.write_lines("C:\\VGRAPH\\VGFILE5.SYS",
                {
                    "VGSERVER = ab:VGW_VGLOCAL/c",       // store volume AB on the local host
                    "VGSERVER = XY:VGX_VGLOCAL/D1",      // refused: VGLOCAL needs type VGW
                    "VGSERVER = AB:VG2_SRV9/E",          // same name again: the first wins
                    "VGSERVER = C:VG2_SRV1/E, extra",    // server volume named like drive C
                    "VGSERVER = Q1:VGX_SRV2/VOL1",       // directory of a VGX server: letters or digits
                    "VGSERVER = R1:RCS_SRV3/X",          // remote-connection types are skipped
                    "VGSERVER = TOOLONG:VGW_SRV4/C",     // name of more than 4 characters
                    "CONNECT = WIN_HostA:C:\\DATA\\DWG",  // first directory of HostA
                    "CONNECT = WIN_HostA:D:\\OTHER",      // second one: skipped
                    "CONNECT = UNIX_hostb:/usr/dwg/, more",
                    "CONNECT = OS2_hostc:C:\\OS2",        // OS2: no volume
                    "CONNECT = WIN_hostd:/not/dos",       // WIN needs a drive path
                    "NACVOL = XX",
                    "NACVOL = D,NOSUCH",                  // the last occurrence with text counts
                });
  ASSERT_EQ(CFU_init_ReadFileData(2), 0);
  ASSERT_EQ(CFU_init_MakeVVTable(), 0);
  EXPECT_EQ(table(), (std::vector<Vol>{
                         {"C", "SRV1 extra", "E:", 2, 1, 2, 2},  // local flag 2: drive C exists too
                         {"AB", "VGLOCAL", "C:", 4, 1, 1, 2},
                         {"Q1", "SRV2", "VOL1", 1, 1, 1, 2},
                         {"*000", "HostA", "C:\\DATA\\DWG", 4, 1, 1, 4},
                         {"*001", "hostb more", "/usr/dwg", 1, 1, 1, 4},
                         {"*002", "VGLOCAL", "C:\\", 4, 2, 1, 4},
                     }));

  // A volume on another host is removed; one that had a local drive of the
  // same name comes back as that local drive.
  const std::vector<Vol> built = table();
  ASSERT_EQ(IDM_idm_system_getservermode(), standalone ? 0 : 1);
  if (!standalone) {
    // A store in server mode keeps its remote volumes.
    EXPECT_EQ(CFU_init_CheckRemoteHost(), 0);
    EXPECT_EQ(table(), built);
    CFU_init_CheckRemoteHost_Local(IDM_idm_vvtbl_vvfind("Q1"));
    CFU_init_CheckRemoteHost_Local(IDM_idm_vvtbl_vvfind("C"));
    EXPECT_EQ(IDM_idm_vvtbl_vvfind("Q1"), 0);
    EXPECT_EQ(table().front(), (Vol{"C", "VGLOCAL", "C", 4, 2, 1, 2}));
    return;
  }
  // Stand-alone store: every remote volume goes.
  EXPECT_EQ(CFU_init_CheckRemoteHost(), 4);
  EXPECT_EQ(table(), (std::vector<Vol>{
                         {"C", "VGLOCAL", "C", 4, 2, 1, 2},
                         {"AB", "VGLOCAL", "C:", 4, 1, 1, 2},
                         {"*002", "VGLOCAL", "C:\\", 4, 2, 1, 4},
                     }));
  EXPECT_EQ(CFU_init_CheckRemoteHost(), 0);
}

// A fresh home has no store connected: server mode.
TEST_F(Volumes, ServerDirectoryAndBarredVolumes) { server_directory_and_barred_volumes(*this, false); }

// Connected to the local store, which runs stand-alone.
TEST_F(Volumes, ServerDirectoryAndBarredVolumesStandAlone) {
  ASSERT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so", true), "");
  ASSERT_EQ(C_dwg_socket(17), 0);
  server_directory_and_barred_volumes(*this, true);
  EXPECT_EQ(C_dwg_socket(18), 0);
}

TEST_F(Volumes, ConstructionWithoutSystemFile) {
  EXPECT_EQ(CFU_init_VVTableRemote(), -1);
  EXPECT_EQ(CFU_init_VVTableOS(), -1);
  EXPECT_EQ(CFU_init_CheckNoAccessVolume(), -1);
  ASSERT_EQ(CFU_init_MakeVVTable(), 0);
  EXPECT_EQ(table(), (std::vector<Vol>{{"C", "VGLOCAL", "C:", 4, 2, 1, 2}, {"*000", "VGLOCAL", "C:\\", 4, 2, 1, 4}}));
  write_lines("C:\\VGRAPH\\VGFILE5.SYS", {"DRWSYS = OS"});
  ASSERT_EQ(CFU_init_ReadFileData(2), 0);
  EXPECT_EQ(CFU_init_CheckNoAccessVolume(), -2);
}

TEST_F(Volumes, SystemVolumeChecks) {
  char name[4] = {};
  EXPECT_EQ(CFU_init_GetSvol(name), CFU_SVOL_NO_VGRAPH);
  EXPECT_STREQ(name, "C");
  write_lines("C:\\VGRAPH\\x", {"x"});
  EXPECT_EQ(CFU_init_GetSvol(name), CFU_SVOL_OK);

  // A network drive with \VGRAPH is usable; a removable one is not ready.
  add_drive('N');
  setenv("VG_DRIVE_N_TYPE", "remote", 1);
  write_lines("N:\\VGRAPH\\x", {"x"});
  add_drive('R');
  setenv("VG_DRIVE_R_TYPE", "removable", 1);
  write_lines("R:\\VGRAPH\\x", {"x"});
  const struct {
    const char* cwd;
    int32_t result;
  } cases[] = {{"N:\\VGRAPH", 0}, {"R:\\", 1}, {"C:\\VGRAPH", 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SetCurrentDirectoryA(c.cwd)) << c.cwd;
    EXPECT_EQ(CFU_init_GetSvol(name), c.result) << c.cwd;
    EXPECT_EQ(name[0], c.cwd[0]);
  }
  EXPECT_EQ(CFU_init_ChkSvol(""), 1);
  EXPECT_EQ(CFU_init_ChkSvol_Defaults("R"), 0);  // the medium is there
  EXPECT_EQ(CFU_init_ChkSvol_Defaults("D"), 3);  // no drive D: it cannot be probed

  const struct {
    const char* name;
    int32_t result;
  } names[] = {{"C:", 0}, {"AB12", 0}, {"AB12:", 0}, {"ABCDE", -1}, {":", -1}, {"c", -1}, {"", -1},
               {"A:B", -1}, {"ABCDEF", -1}};
  for (const auto& n : names) EXPECT_EQ(CFU_init_CheckVname(n.name), n.result) << n.name;
  EXPECT_EQ(CFU_init_CheckVname(nullptr), -1);
  char vname[4] = "d:";
  EXPECT_EQ(CFU_init_volume(vname), 0);
  EXPECT_STREQ(vname, "D");
}

TEST_F(Volumes, DriveChecksByFlags) {
  add_drive('N');
  setenv("VG_DRIVE_N_TYPE", "remote", 1);
  add_drive('R');
  setenv("VG_DRIVE_R_TYPE", "removable", 1);
  IDM_idm_vvtbl_vvinit();
  for (const char* d : {"C", "N", "R"}) {
    const int32_t v = IDM_idm_vvtbl_vvadd(4, d, "VGLOCAL");
    IDM_idm_vvtbl_vvset(v, 2, 2);
    IDM_idm_vvtbl_vvset(v, 3, 1);
  }
  const int32_t srv = IDM_idm_vvtbl_vvadd(1, "S1", "SRV");
  IDM_idm_vvtbl_vvset(srv, 2, 1);
  IDM_idm_vvtbl_vvset(srv, 3, 1);

  const struct {
    const char* name;
    int32_t flags, result;
  } cases[] = {
      {"C", 0, 0},   {"C", 8, -1},  {"N", 0, -1}, {"N", 1, 0},  {"R", 0, -1},
      {"R", 2, 0},   {"S1", 0, -1}, {"S1", 4, 0}, {"ZZ", 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CFU_init_chkdrv(c.name, c.flags), c.result) << c.name << " " << c.flags;
  // Flags 136 create a missing \VGRAPH on a fixed drive.
  EXPECT_EQ(CFU_init_chkdrv("C", 136), 0);
  EXPECT_EQ(CFU_init_chkdrv("C", 8), 0);
}

TEST(VolumeNames, Helpers) {
  IDM_idm_vvtbl_vvinit();
  char name[8];
  ASSERT_EQ(CFU_init_CreateVolName(name), 0);
  EXPECT_STREQ(name, "*000");
  IDM_idm_vvtbl_vvadd(4, "*000", "H");
  IDM_idm_vvtbl_vvadd(4, "*002", "H");
  ASSERT_EQ(CFU_init_CreateVolName(name), 0);
  EXPECT_STREQ(name, "*001");

  const struct {
    const char* text;
    int32_t type;
  } types[] = {{"vgw", 4}, {"VG2x", 2}, {"VGX", 1}, {"RCS", 8}, {"wds", 16}, {"VG", -1}, {"", -1}};
  for (const auto& t : types) {
    std::string s = t.text;
    EXPECT_EQ(CFU_init_ChangeServerType(s.data()), t.type) << t.text;
  }
  const struct {
    const char* text;
    int32_t type;
  } os[] = {{"win", 4}, {"UNIX", 1}, {"os2", 2}, {"UNI", -1}, {"DOS", -1}};
  for (const auto& t : os) {
    std::string s = t.text;
    EXPECT_EQ(CFU_init_ChangeServerTypeOS(s.data()), t.type) << t.text;
  }
  char vol[] = "ab1";
  EXPECT_EQ(CFU_init_CheckVolName(vol), 0);
  EXPECT_STREQ(vol, "AB1");
  char bad[] = "A-B";
  EXPECT_EQ(CFU_init_CheckVolName(bad), 1);
  EXPECT_EQ(CFU_init_CheckRemoteVolName(1, "D1"), 0);
  EXPECT_EQ(CFU_init_CheckRemoteVolName(1, "D1234"), 1);
  EXPECT_EQ(CFU_init_CheckRemoteVolName(4, "D1"), 1);
  EXPECT_EQ(CFU_init_CheckRemoteVolName(2, "E"), 0);
  EXPECT_EQ(CFU_init_CheckRemoteVolName(-1, "anything"), 0);
  char blanks[] = "  a b \t ";
  CFU_init_RemoveBlank(blanks);
  EXPECT_STREQ(blanks, "a b");
  char only[] = "   ";
  CFU_init_RemoveBlank(only);
  EXPECT_STREQ(only, "");
  char host[] = "srv1 extra";
  CFU_init_CheckRemoteHost_Makeup(host);
  EXPECT_STREQ(host, "SRV1");
}
