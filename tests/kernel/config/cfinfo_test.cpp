// Configuration of the data manager: setters and getters, the handlers of
// IDMVGRAPH and IDMVGFL, DTRTYPE and DFMODULE, the symbol-path split and
// the "VGOSRP.TBL" table.
#include "config_fixture.h"
#include "cfinfo.h"
#include "idmsys.h"
#include "sysfiles.h"
#include "vvtbl.h"
#include <cstdio>
#include <cstring>
#include <string>

using Configuration = ConfigFixture;

namespace {

// Runs one handler with the value slots given.
int32_t run(esys_callback handler, std::initializer_list<const char*> values) {
  // Zeroed slots make each value the caller leaves out read as an empty string. The copy is
  // unbounded, so a test value must fit its slot and there must be no more values than slots.
  // Handlers act on code 1, which is what gets passed here.
  esys_values v{};
  int i = 0;
  for (const char* s : values) std::strcpy(v[i++], s);
  return handler(1, v);
}

}  // namespace

// Setters don't report bad input; what they did shows only when the matching getter is read back.
// The opening checks run before this test has called a setter, so they depend on the settings
// still holding their starting values.
TEST(ConfigValues, SettersCutAndGettersShape) {
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgdsys(), 1);
  EXPECT_EQ(IDMINI_idm_mminfo_mmgsort(), 21);
  EXPECT_EQ(IDMINI_idm_mminfo_mmgend(), 20);
  EXPECT_EQ(IDMINI_idm_mminfo_mmgmngque(), 1);
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgsympth_p(), "");

  // 7 is outside the kinds 1 to 3 that the drawing-system handler produces, and the getter still
  // reports 1.
  EXPECT_EQ(IDMINI_idm_cfinfo_cfsdsys(7), 1);
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgdsys(), 1);
  IDMINI_idm_cfinfo_cfsimp(2);
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgimp(), 2);
  IDMINI_idm_cfinfo_cfsovl(5);
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgovl(), 0);
  // Only the low byte survives: 0x103 is 259, and 259 - 256 = 3.
  IDMINI_idm_cfinfo_cfssvol(0x103);
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgsvol(), 3);

  IDMINI_idm_cfinfo_cfsext_os(".DWGX");
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgext_os(), ".DWG");  // cut to 4
  IDMINI_idm_cfinfo_cfsgrp("A B");
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfggrp(), "A");  // cut at the first blank
  IDMINI_idm_cfinfo_cfssympth_p("C:\\MY SYMBOLS  ");
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgsympth_p(), "C:\\MY SYMBOLS");  // trailing blanks only
  // Thirty characters go in and nineteen come back, so an over-long name is shortened rather than
  // refused.
  IDMINI_idm_cfinfo_cfdwgnamput(std::string(30, 'n').c_str());
  EXPECT_EQ(std::strlen(IDMINI_idm_cfinfo_cfdwgnamget()), 19u);

  // A copy: changing it does not change the value.
  char* copy = IDMINI_idm_cfinfo_cfgext_os();
  copy[1] = 'X';
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgext_os(), ".DWG");

  // Unlike the setters above, this one refuses over-long text as a whole: 1024 characters return 0
  // and leave the buffer empty, while 1023 plus the terminator fit. The receiving array therefore
  // needs room for 1024 bytes.
  EXPECT_EQ(IDMINI_idm_buffer_setdrwvol(std::string(1024, 'v').c_str()), 0);
  char out[IDM_SAVE_TEXT_SIZE];
  IDMINI_idm_buffer_getdrwvol(out);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(IDMINI_idm_buffer_setdrwvol(std::string(1023, 'v').c_str()), 1);
  IDMINI_idm_buffer_getdrwvol(out);
  EXPECT_EQ(std::strlen(out), 1023u);
}

TEST(ConfigValues, ListAndDisplayHandlers) {
  const struct {
    const char* ext;
    const char* expect;
  } ext[] = {{"dwg", ".dwg"}, {"VGD", ".VGD"}, {"ABCD", ".VGD"}, {"A_B", ".VGD"}, {"", ".VGD"}, {"7", ".7"}};
  // A short alphanumeric extension gets a leading dot and keeps its case. Four characters, an
  // underscore or an empty value end up as .VGD.
  for (const auto& e : ext) {
    run(IDMINI_idm_vgraph_dwflex, {e.ext});
    EXPECT_STREQ(IDMINI_idm_cfinfo_cfgext_os(), e.expect) << e.ext;
  }

  // The sort value is the digit times ten plus 1 for A or 2 for D, so "3D" gives 3 * 10 + 2 = 32.
  // Empty and unknown codes give 21, but "00" is accepted as 0. A range that is reversed, goes
  // past 20 or isn't numeric becomes 1 to 20 as a whole, with neither end kept. The "2A" row also
  // shows a well-formed 5-10 being ignored for that code.
  const struct {
    const char* code;
    const char* range;
    int32_t sort, start, end;
  } lists[] = {
      {"1A", "5-10", 11, 5, 10}, {"1A", "10-5", 11, 1, 20}, {"1A", "1-25", 11, 1, 20}, {"1D", "3-20", 12, 3, 20},
      {"2A", "5-10", 21, 1, 20}, {"3D", "", 32, 1, 20},     {"", "", 21, 1, 20},        {"00", "", 0, 1, 20},
      {"ZZ", "", 21, 1, 20},     {"1A", "a-9", 11, 1, 20},
  };
  for (const auto& l : lists) {
    run(IDMINI_idm_vgraph_ndflst, {l.code, l.range});
    EXPECT_EQ(IDMINI_idm_mminfo_mmgsort(), l.sort) << l.code << " " << l.range;
    EXPECT_EQ(IDMINI_idm_mminfo_mmgstart(), l.start) << l.code << " " << l.range;
    EXPECT_EQ(IDMINI_idm_mminfo_mmgend(), l.end) << l.code << " " << l.range;
  }

  // The numbers in the list count from 1, so 3 and 5 switch on indexes 2 and 4. The 40 sets
  // nothing and doesn't spoil the entries before it.
  run(IDMINI_idm_vgraph_rcssr, {"3,5,40"});
  int32_t sw[IDM_RCSSR_COUNT];
  IDMINI_idm_mminfo_mmgrcssr(sw);
  for (int i = 0; i < IDM_RCSSR_COUNT; ++i) EXPECT_EQ(sw[i], (i == 2 || i == 4) ? 1 : 0) << i;
  run(IDMINI_idm_vgraph_rcssr, {"ALL"});
  IDMINI_idm_mminfo_mmgrcssr(sw);
  for (int32_t s : sw) EXPECT_EQ(s, 1);

  run(IDMINI_idm_vgraph_shotxt, {"YES", "C"});
  EXPECT_EQ(IDMINI_idm_mminfo_mmgshotxt(), 1);
  EXPECT_EQ(IDMINI_idm_mminfo_mmgdate(), 4);
  run(IDMINI_idm_vgraph_shotxt, {"NO", "J"});
  EXPECT_EQ(IDMINI_idm_mminfo_mmgshotxt(), 0);
  EXPECT_EQ(IDMINI_idm_mminfo_mmgdate(), 1);
  run(IDMINI_idm_vgraph_usrlst, {"2"});
  EXPECT_EQ(IDMINI_idm_mminfo_mmgusrlst(), 2);
  // The value was 2 just before, so reading 0 shows that an unsupported number resets the setting
  // instead of leaving it alone.
  run(IDMINI_idm_vgraph_usrlst, {"3"});
  EXPECT_EQ(IDMINI_idm_mminfo_mmgusrlst(), 0);
  run(IDMINI_idm_vgraph_mngque, {"NO"});
  EXPECT_EQ(IDMINI_idm_mminfo_mmgmngque(), 0);
  run(IDMINI_idm_vgraph_verify, {"YES"});
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgverify(), 1);
  EXPECT_EQ(IDMINI_idm_vgraph_verify(2, nullptr), 2);  // other codes pass through
}

TEST(ConfigValues, IdentityAndSystemKinds) {
  // The minus sign uses up one of the five characters: "-1234" is read, then becomes 1234.
  run(IDMINI_idm_vgfile_vgsctmsk, {"-123456"});
  run(IDMINI_idm_vgfile_vgsgrpid, {""});
  run(IDMINI_idm_vgfile_vgsusrid, {"42"});
  _idm_mask m;
  IDM_idm_system_getmask(&m);
  EXPECT_EQ(m.mask, 1234);  // the first five characters, made positive
  EXPECT_EQ(m.gid, -1);
  EXPECT_EQ(m.uid, 42);
  // Zero counts as no id, just like an empty value, and it replaces the 42 stored earlier.
  run(IDMINI_idm_vgfile_vgsusrid, {"0"});
  IDM_idm_system_getmask(&m);
  EXPECT_EQ(m.uid, -1);

  const struct {
    const char* value;
    int32_t sys;
  } sys[] = {{"OS", 2}, {"LOCALOS", 3}, {"", 1}, {"SERVER", 1}};
  // The row order matters: the empty value follows LOCALOS, so reading 1 proves a fall back to the
  // default and not a leftover 3.
  for (const auto& s : sys) {
    run(IDMINI_idm_vgfile_drwsys, {s.value});
    EXPECT_EQ(IDMINI_idm_cfinfo_cfgdsys(), s.sys) << s.value;
  }
  run(IDMINI_idm_vgfile_impdwg, {"OSFILE"});
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgimp(), 2);
}

TEST(ConfigValues, SymbolPathSplit) {
  // The volume table has to be initialised before a volume is added, and the system volume set
  // before the handler runs, because a path without a usable host or directory is completed from
  // that volume.
  IDM_idm_vvtbl_vvinit();
  IDMINI_idm_cfinfo_cfssvol(IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL"));
  run(IDMINI_idm_vgfile_sympth, {"SRV1:/usr/sym/x.dat"});
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgsympth_h(), "SRV1");
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgsympth_p(), "/usr/sym");
  // With no host in the text, the local host name is used, and the Unix-style directory gives way
  // to the symbol directory on system volume C.
  run(IDMINI_idm_vgfile_sympth, {"/usr/sym"});
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgsympth_h(), "VGLOCAL");
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgsympth_p(), "C:\\VGRAPH\\SYS\\SYMBOL");

  const struct {
    const char* text;
    int32_t result;
    const char* host;
    const char* dir;
  } cases[] = {
      {"", 0, "", ""},
      {"A\\B/C", 0, "", ""},
      {"HOSTONLY  ", 1, "HOSTONLY", ""},
      {"\\SYM\\LIB", 1, "VGLOCAL", ""},               // no drive: does not normalise
      {"SRV:C:\\SYM\\LIB\\", 1, "SRV", "C:\\SYM\\LIB"},
      {"SRV:C:\\SYM\\X.DAT", 1, "SRV", "C:\\SYM"},   // a file name is dropped
      {":\\SYM", 1, "", ""},
      {"H:", 1, "H:", ""},  // no separator: all host
      {"H:/file.x", 1, "H", ""},
  };
  // The host ends at the first colon, so "SRV:C:\SYM\LIB\" keeps the drive colon in its directory
  // part. Empty text and text mixing both slash kinds return 0. The output arrays start
  // uninitialised on each pass, so the empty strings expected there must be written by the call
  // even when it fails.
  for (const auto& c : cases) {
    char text[64], host[IDM_SAVE_TEXT_SIZE], dir[IDM_SAVE_TEXT_SIZE];
    std::strcpy(text, c.text);
    EXPECT_EQ(IDMINI_idm_hstdir(text, host, dir), c.result) << c.text;
    EXPECT_STREQ(host, c.host) << c.text;
    EXPECT_STREQ(dir, c.dir) << c.text;
  }
  // Positions count from 1, which leaves 0 free to mean that no separator was found.
  EXPECT_EQ(IDMINI_idm_hstdir_search("abc:d", ":/"), 4);
  EXPECT_EQ(IDMINI_idm_hstdir_search("abcd", ":/"), 0);
}

TEST(ConfigValues, ReplacementTable) {
  // The first byte holds the single character, or 0xFF when the line doesn't start with one; the
  // pairs follow without separators. "C,A-B,X-Z" thus becomes C, AB, XZ. The 0xFF literal is split
  // from "AB" because A and B are hex digits and would otherwise be taken into the escape.
  const struct {
    const char* line;
    std::string table;
  } cases[] = {
      {"C,A-B,X-Z", "CABXZ"},
      {"A-B", "\xFF" "AB"},
      {"C", "C"},
      {"C,A-B,XZ,Q-R", "CAB"},  // the first item of another form ends the table
      {"", "\xFF"},
  };
  for (const auto& c : cases) {
    char table[257];
    IDMINI_idm_dataset_vgosrp(c.line, table);
    EXPECT_EQ(std::string(table), c.table) << c.line;
  }
}

TEST_F(Configuration, DirectKeysAndTableFile) {
  // The OTHER_ line is skipped without ending the walk, and Host2 is taken with its third part
  // ignored. The 33-character host then stops the walk, so Host3 is never reached.
  write_lines("C:\\VGRAPH\\VGFILE5.SYS", {
                                              "DTRTYPE = v3",
                                              "DFMODULE = dfi_Host1,Path1",
                                              "DFMODULE = OTHER_x,y",
                                              "DFMODULE = DFI_Host2,Path2,extra",
                                              "DFMODULE = DFI_" + std::string(33, 'h') + ",p",
                                              "DFMODULE = DFI_Host3,Path3",
                                          });
  write_lines("C:\\VGRAPH\\VGOSRP.TBL", {"x-y", "c,a-b other words", "   ", ""});
  // The file must be loaded before the direct key readers below are called, since they take their
  // values from the loaded lines.
  ASSERT_EQ(CFU_init_ReadFileData(2), 0);
  EXPECT_EQ(IDMINI_idm_dtrtype(), 1);
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgdtrtyp(), "V3");
  EXPECT_EQ(IDMINI_idm_dfmodule(), 1);
  // An over-long part ends the walk: the last good occurrence before it wins.
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgdfh(), "Host2");
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgdfp(), "Path2");
  EXPECT_EQ(IDMINI_idm_ReadFileData_RPA(), 0);
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfsrpaget(), "CAB");  // upper-cased, cut at the blank, last line with text

  // A missing table file isn't an error: the call still returns 0, but it clears the earlier "CAB"
  // instead of keeping it.
  std::remove(host("C:\\VGRAPH\\VGOSRP.TBL").c_str());
  EXPECT_EQ(IDMINI_idm_ReadFileData_RPA(), 0);
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfsrpaget(), "");
}

TEST_F(Configuration, FileSettingsThroughTheKeyTables) {
  add_drive('D');
  IDM_idm_vvtbl_vvinit();
  // Both volumes must exist before the key tables are processed, because the file settings name
  // them by drive letter and are resolved to these table entries.
  for (const char* d : {"C", "D"}) {
    const int32_t v = IDM_idm_vvtbl_vvadd(4, d, "VGLOCAL");
    IDM_idm_vvtbl_vvset(v, 2, 2);
    IDM_idm_vvtbl_vvset(v, 3, 1);
    IDM_idm_vvtbl_vvvgidx(v, 2);
  }
  const int32_t c = IDM_idm_vvtbl_vvfind("C"), d = IDM_idm_vvtbl_vvfind("D");
  // This has to come before the settings are applied: SYMVOL names the unknown volume Q and falls
  // back to the system volume.
  IDMINI_idm_cfinfo_cfssvol(c);
  write_lines("C:\\VGRAPH\\VGFILE5.SYS", {
                                              "PRPRPRPR = %d",
                                              "WRKDRV = d",
                                              "SYMVOL = Q",
                                              "V3XVOL = D, Q",
                                              "DRWVOL = c:\\dwg",
                                              "DRWHST = host1,more",
                                          });
  write_lines("C:\\VGRAPH\\VGRAPH5.SYS", {"NDFLST = 1a, 2-9", "LAYOUT = yes", "SHOTXT = y"});
  // Both files are loaded first, then applied. The file number has to match in the two steps: 2
  // for VGFILE5.SYS, 1 for VGRAPH5.SYS.
  ASSERT_EQ(CFU_init_ReadFileData(2), 0);
  ASSERT_EQ(CFU_init_ReadFileData(1), 0);
  CFU_init_InitSystemFile(2, IDMVGFL, 17);
  CFU_init_InitSystemFile(1, IDMVGRAPH, 10);

  // The starting mode of -1 differs from the expected 1, so the check can't pass unless the call
  // fills it in.
  int32_t vol = 0, mode = -1;
  ASSERT_EQ(IDM_idm_vgpriv_get(&vol, &mode), 1);
  EXPECT_EQ(vol, d);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgwvol(), d);
  EXPECT_EQ(SetCurrentDirectoryA("D:\\VGRAPH"), TRUE);  // flags 136 created it
  EXPECT_EQ(IDMINI_idm_cfinfo_cfgsymvol(), c);          // unknown volume: the system volume
  // V3XVOL lists D and Q: D gets 3, the unknown Q is passed over, and the unlisted C reads 2.
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(d, 4), 3);
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(c, 4), 2);
  char out[IDM_SAVE_TEXT_SIZE];
  // The drawing volume comes back in upper case, whereas the host keeps its case and is cut at the
  // comma.
  IDMINI_idm_buffer_getdrwvol(out);
  EXPECT_STREQ(out, "C:\\DWG");
  IDMINI_idm_buffer_getdrwhst(out);
  EXPECT_STREQ(out, "host1");
  // Lower-case "1a" from the file still gives 1 * 10 + 1 = 11, and 2-9 is accepted as its range.
  EXPECT_EQ(IDMINI_idm_mminfo_mmgsort(), 11);
  EXPECT_EQ(IDMINI_idm_mminfo_mmgstart(), 2);
  EXPECT_EQ(IDMINI_idm_mminfo_mmgend(), 9);
  EXPECT_EQ(IDMINI_idm_mminfo_mmglayout(), 1);
  EXPECT_EQ(IDMINI_idm_mminfo_mmgshotxt(), 1);
  EXPECT_EQ(IDMINI_idm_mminfo_mmgprvlst(), 0);  // default "No"
  EXPECT_STREQ(IDMINI_idm_cfinfo_cfgext_os(), ".VGD");
}
