// Conversion-model set-up: the reset of the global blocks before a load,
// the noted current directory, the freed cell chains of the model slots, and
// the batch interface's model life cycle.
#include "road_env.h"
#include "roadfix.h"

#include "cel_blocks.h"
#include "cfgblocks.h"
#include "drfprm.h"
#include "dwgfile.h"
#include "elmstore.h"
#include "kzum.h"
#include "meqry.h"
#include "nls_strk.h"
#include "ovut2.h"
#include "neighbour_svc.h"
#include "mltmi.h"
#include "units.h"
#include "v2v3.h"
#include "vgparams.h"
#include "win/paths.h"

#include <algorithm>
#include <cstring>
#include <string>

// A private VG_HOME for every test (the state reset reads the current
// directory of drive C; the life cycle opens drawings).
class RoadInitUMHome : public RoadHome {};

TEST_F(RoadInitUMHome, ResetsWhatAPreviousDrawingSet) {
  TXTDF.dchgt = 9.0;
  TXTDF.dvposn = 7;
  SYCOM.ar2ext = 5.0;
  SYCOM.symcol = 4;
  SYPRM.arwtyp = 3;
  SYPRM.chgt = 2.5;  // cleared
  DMDTA.idcp2 = 9;
  DMDTA.txtht = 1.5;  // cleared
  PTCOM.ptsize[1] = 8;
  TYWTH.cpage = 6;
  TYWTH.cwidth = 3.0;  // cleared
  NTSPC.align_vnum = 5;
  MODEL.mhamax = 12345;
  MODEL_V2.mhamax = 1;
  MODAL.mdstyl = 3;
  LWLS2.mwidth = 2.0;
  LWLS2.lwdisp = 0;
  COLR.usrxor = 1;
  COLR.clmod = 1;  // the colour mode is not the reset's
  DITSV.ditomx = 0;
  DITSV.ditcol = 0;
  V2V3MD.save_numint = 0;
  V2V3MD.v2v3_count = 4;
  FKOVY3.status_parent_file_flag = 0;
  SYDTA.max_page = 2;
  SYDTA.pop_mode = 1;
  KANJI.knjdsp = 0;
  KANJI.knjmod = 2;
  V2V3MD.vgsize_val = 7;
  V2V3MD.unlimit_flag = 1;
  GPCOM.group_mode[999][3] = 0;
  GPCOM.trap_mode = 0;
  GPCOM2.mdl_cur_group[1000] = 3;
  HCPRM.ntscal = 3.0;
  BOUND.flag_search = 1;
  MDLTST.option[49] = 7;
  DTCOM.all_view_flg = 1;
  MDLCTL.work_table = 1;
  KZ_InitUM();
  EXPECT_EQ(TXTDF.dchgt, 4.0);
  EXPECT_EQ(TXTDF.dcwdt, 2.0);
  EXPECT_EQ(TXTDF.dvposn, 3);
  EXPECT_EQ(SYCOM.ar2ext, 2.0);
  EXPECT_EQ(SYCOM.symcol, 1);
  EXPECT_EQ(SYCOM.rvt_size, 8.0);
  EXPECT_EQ(SYPRM.arwtyp, 1);
  EXPECT_EQ(SYPRM.chgt, 0.0);
  EXPECT_EQ(SYPRM.dtsize, 1.0);
  EXPECT_EQ(DMDTA.idcp2, 2);
  EXPECT_EQ(DMDTA.idcpa2, -3);
  EXPECT_EQ(DMDTA.txtht, 0.0);
  EXPECT_EQ(PTCOM.ptsize[1], 3);
  EXPECT_EQ(TYWTH.cpage, 1);
  EXPECT_EQ(TYWTH.cwidth, 0.0);
  EXPECT_EQ(NTSPC.align_vnum, 1);
  EXPECT_EQ(VGPF2.filang, 1.570796326794897);
  // The model type's limits are set after the 64 of the table: version 3
  // the configured ones, version 2 65000.
  EXPECT_EQ(MODEL_V2.mhamax, 65000);
  EXPECT_EQ(MODEL.mhamax, V2V3MD.v3_mhamax);
  EXPECT_EQ(MODAL.mdstyl, 0);
  EXPECT_EQ(LWLS2.mwidth, 0.0);
  EXPECT_EQ(LWLS2.lwdisp, 3);
  EXPECT_EQ(COLR.usrxor, 0);
  EXPECT_EQ(COLR.clmod, 1);
  EXPECT_EQ(DITSV.ditomx, 10);
  EXPECT_EQ(DITSV.ditcol, 1);
  EXPECT_EQ(V2V3MD.save_numint, 1);
  EXPECT_EQ(V2V3MD.v2v3_count, 0);
  EXPECT_EQ(FKOVY3.status_parent_file_flag, 1);
  EXPECT_EQ(SYDTA.max_page, 60);
  EXPECT_EQ(SYDTA.pop_mode, 0);
  EXPECT_EQ(KANJI.knjdsp, 1);
  EXPECT_EQ(KANJI.knjmod, 0);
  EXPECT_EQ(V2V3MD.vgsize_val, 2147483647);
  EXPECT_EQ(V2V3MD.unlimit_flag, 0);
  EXPECT_EQ(V2V3MD.mdatao[1], 1);
  EXPECT_EQ(GPCOM.group_mode[999][3], 1);
  EXPECT_EQ(GPCOM2.mdl_cur_group[1000], 1);
  EXPECT_EQ(GPCOM.trap_mode, 1);
  EXPECT_EQ(std::string(GPCOM.aplnam, 8), "USER    ");
  EXPECT_EQ(HCPRM.ntscal, 1.0);
  EXPECT_EQ(BOUND.flag_search, 8071);
  EXPECT_EQ(MDLTST.option[49], 0);
  EXPECT_EQ(MDLTST.txtht, 3.2);
  EXPECT_EQ(DTCOM.all_view_flg, 0);
  EXPECT_EQ(MDLCTL.work_table, 14);
  EXPECT_EQ(MDCVT.RC_Sect_Line, 1);
}

TEST_F(RoadInitUMHome, CellChainsOfTheModelSlotsAreFreed) {
  const int32_t m = roadfix::build_model(roadfix::Drawing{});
  ASSERT_NE(m, 0);
  ASSERT_EQ(C_cel_mkcel(m), 0);
  ASSERT_NE(AVWCHK[m - 1].cell_head, nullptr);
  KZ_InitUM();  // the leak checker sees the cells freed, not dropped
  EXPECT_EQ(AVWCHK[m - 1].cell_head, nullptr);
  EXPECT_EQ(DTLCHK[m - 1].cell_head, nullptr);
  EXPECT_EQ(AVWDTL[m - 1].table, nullptr);
  EXPECT_EQ(AVWDTL[m - 1].table_cnt, 0);
  EXPECT_TRUE(vgk_model_valid(m));  // no model is closed
}

TEST_F(RoadInitUMHome, CurrentDirectoryIsNotedUpTo69Characters) {
  const std::string c = dir_ + "/home/drives/C";
  struct Case {
    std::string dir;  // Windows form below C:\ (a leading "C:\")
  } cases[] = {{std::string(97, 'a')}, {std::string(66, 'b')}, {std::string(67, 'c')}};
  for (const Case& k : cases) {
    ASSERT_EQ(std::system(("mkdir -p '" + c + "/" + k.dir + "'").c_str()), 0);
    const std::string win = "C:\\" + k.dir;
    ASSERT_TRUE(SetCurrentDirectoryA(win.c_str())) << win;
    KZ_InitUM();
    EXPECT_EQ(std::string(SBSETC.cpath), win.substr(0, 69)) << win.size();
  }
}

TEST_F(RoadInitUMHome, DestroyClosesTheActiveModelOnce) {
  const int32_t other = roadfix::build_model(roadfix::Drawing{});
  const int32_t m = roadfix::build_model(roadfix::Drawing{});
  ASSERT_NE(other, 0);
  ASSERT_NE(m, 0);
  ASSERT_EQ(MD.amno, m);
  int32_t status = 0;
  EXPECT_EQ(KZ_DestroyUM(&status), 1);
  EXPECT_EQ(status, 1000);
  EXPECT_FALSE(vgk_model_valid(m));
  EXPECT_EQ(MD.amno, 0);
  status = 0;
  EXPECT_EQ(KZ_DestroyUM(&status), 1);
  EXPECT_EQ(status, 1000);
  EXPECT_TRUE(vgk_model_valid(other));
  // KZ_Destroy passes the conversion record's status word.
  ASSERT_EQ(C_mltmi_miactv(other), 0);
  _kz_convert_file cf{};
  EXPECT_EQ(KZ_Destroy(&cf), 1);
  EXPECT_EQ(cf.rcode, 1000);
  EXPECT_FALSE(vgk_model_valid(other));
}

TEST_F(RoadInitUMHome, StartCreatesAnEmptyModelInDrawingUnitsOfMillimetres) {
  UNITS.upi = 1.0;
  int32_t status = 0;
  ASSERT_EQ(KZ_StartUM(&status), 1);
  EXPECT_EQ(status, 1000);
  EXPECT_TRUE(vgk_model_valid(MD.amno));
  EXPECT_EQ(V2V3MD.unlimit_flag, 1);
  EXPECT_EQ(MODEL.mdamax, 0x1000000);
  EXPECT_EQ(UNITS.upi, 25.4);
  ASSERT_EQ(C_mltmi_micrnt(MD.amno), 0);
  EXPECT_EQ(vgk_d8(vgk_h4(1 + HW_DATA1) + 2 + 1), 25.4);
  ELMPTR list{};
  EXPECT_EQ(C_meqry_getmdlh(3002, &list), 0);  // an empty drawing with its view list
}

// The symbol library follows the import-drawing mode: the symbol path (its
// first 255 characters) when drawings are imported from files, else the
// store's group SYS and user SYMBOL.
TEST_F(RoadInitUMHome, SymbolLibraryFollowsTheImportDrawingMode) {
  const VGFILE_BLOCK saved = VGFILE;
  const std::string longest(300, 'p');
  struct Case {
    int32_t impdwg;
    std::string path, group, user;
  } cases[] = {
      {0, "/syms/lib", "SYS ", "SYMBOL"},
      {1, "/syms/lib", "    ", "/syms/lib"},
      {2, longest, "    ", longest.substr(0, 255)},
  };
  for (const Case& c : cases) {
    std::memset(SYDTA.sygrp, 'x', sizeof SYDTA.sygrp);
    std::memset(SYDTA.sysgrp, 'x', sizeof SYDTA.sysgrp);
    VGFILE.impdwg = c.impdwg;
    std::memset(VGFILE.sympth_pth, 0, sizeof VGFILE.sympth_pth);
    std::memcpy(VGFILE.sympth_pth, c.path.data(), std::min(c.path.size(), sizeof VGFILE.sympth_pth));
    KZ_InitUM();
    EXPECT_EQ(std::string(SYDTA.sygrp, 4), c.group) << c.impdwg;
    const std::string user(SYDTA.sysgrp, sizeof SYDTA.sysgrp);
    EXPECT_EQ(user.substr(0, c.user.size()), c.user) << c.impdwg;
    EXPECT_EQ(user.find_first_not_of(' ', c.user.size()), size_t(255)) << c.impdwg << ": blanks to the end";
    EXPECT_EQ(SYDTA.sysgrp[255], '\0');
  }
  VGFILE = saved;
}
