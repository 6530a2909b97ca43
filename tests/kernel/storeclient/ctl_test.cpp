// Control calls on the local road: host numbers, per-host records (sort
// keys, drawing class), server type and version, the write-session record
// and the local host's name.
#include <cstring>

#include "storeclient/comclnt.h"
#include "sc_env.h"
#include "storeclient.h"

namespace {

// Checks the control calls by their return codes and by the state they leave behind. Settings made
// for a host go into a record kept under that host's number; the tests set them through the public
// calls and read them back with record(). The write-session tests instead look straight into the
// global V4DWGF, and set some of its fields by hand to reach states that would otherwise need an
// open drawing. The host numbers expected below start at 0, so a test must begin with an empty
// host table.
class Ctl : public ScLocalEnv {
 protected:
  static CLNTKEEPTBL_2 record(const char* host) {
    CLNTKEEPTBL_2 rec;
    int32_t num = -1;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(sc_host_record(host, &rec, &num), 0);
    return rec;
  }
};

}  // namespace

TEST_F(Ctl, HostNumbersIgnoreCaseAndOnlyTheFirstHostCanBeCut) {
  char a[] = "alpha", b[] = "ALPHA", c[] = "beta";
  int32_t na = -1, nb = -1, nc = -1;
  EXPECT_EQ(C_io_ConvertHostInfo(1, a, &na), 0);
  EXPECT_EQ(C_io_ConvertHostInfo(1, b, &nb), 0);
  EXPECT_EQ(C_io_ConvertHostInfo(1, c, &nc), 0);
  // Numbers are given in order of first use; the second spelling of alpha finds the existing
  // entry, so beta gets 1.
  EXPECT_EQ(na, 0);
  EXPECT_EQ(nb, 0);
  EXPECT_EQ(nc, 1);
  EXPECT_EQ(C_dwg_socketct("Alpha"), 0);
  EXPECT_EQ(C_dwg_socketct("beta"), 99);
  EXPECT_EQ(C_dwg_socketct("gamma"), 99);
  char name[256] = {};
  int32_t one = 1;
  // Option 2 goes the other way, from number to name, and writes into the buffer.
  EXPECT_EQ(C_io_ConvertHostInfo(2, name, &one), 0);
  EXPECT_STREQ(name, "beta");
  EXPECT_EQ(C_io_ConvertHostInfo(1, nullptr, &one), 55);
}

TEST_F(Ctl, KeptRecordsGetPutRemove) {
  CLNTKEEPTBL_2 rec{};
  // Nothing has been put under number 4 yet, which gives 47; bad arguments give 55 further down.
  EXPECT_EQ(C_io_ClntKeepInfo(1, 4, &rec, sizeof rec), 47);
  rec.nClientVer = 521;
  EXPECT_EQ(C_io_ClntKeepInfo(2, 4, &rec, sizeof rec), 0);
  CLNTKEEPTBL_2 back{};
  EXPECT_EQ(C_io_ClntKeepInfo(1, 4, &back, sizeof back), 0);
  EXPECT_EQ(back.nClientVer, 521);
  EXPECT_EQ(C_io_ClntKeepInfo(2, 4, &rec, sizeof rec + 2), 55);  // longer than the first put
  EXPECT_EQ(C_io_ClntKeepInfo(3, 4, nullptr, 0), 0);
  // The first remove dropped the record, so the second finds none.
  EXPECT_EQ(C_io_ClntKeepInfo(3, 4, nullptr, 0), 47);
  EXPECT_EQ(C_io_ClntKeepInfo(1, -1, &rec, sizeof rec), 55);
  EXPECT_EQ(C_io_ClntKeepInfo(4, 4, &rec, sizeof rec), 55);
  EXPECT_EQ(C_dwg_cltver("HOSTV", 5, 21), 0);
  // Version 5 and revision 21 are kept as 5 * 100 + 21 = 521, and the host is found in either
  // case.
  EXPECT_EQ(record("hostv").nClientVer, 521);
}

TEST_F(Ctl, SortKeys) {
  // Each word holds the key type in its upper 16 bits and the direction in the lower 16; a zero
  // word ends the keys.
  int32_t p1[10] = {(1 << 16) | 0, (3 << 16) | 1, 0};
  EXPECT_EQ(C_dwg_srtmod("H1", "C", "G", "U", p1, nullptr, nullptr), 0);
  CLNTKEEPTBL_2 r = record("H1");
  EXPECT_EQ(r.nSortKeyNum, 2);
  EXPECT_EQ(r.nSortKeyType[0], 1);
  EXPECT_EQ(r.nSortKeyDir[1], 1);
  // No positions were passed, so type 1 gets its own range of 1 to 20.
  EXPECT_EQ(r.nSortBgnPos[0], 1);
  EXPECT_EQ(r.nSortEndPos[0], 20);
  EXPECT_EQ(r.nSortBgnPos[1], 0);  // type 3 keeps its slot's positions
  int32_t q1[10] = {(4 << 16) | 1, (5 << 16), (9 << 16)};
  // A position word holds the end in its upper half and the start in the lower: here 5 to 30. The
  // zero word for the second key comes out as 1 to 1.
  int32_t q2[10] = {(30 << 16) | 5, (0 << 16) | 0};
  EXPECT_EQ(C_dwg_c_srtmod("H2", "", q1, q2, nullptr), 0);
  r = record("H2");
  // Types 4 and 5 are taken; type 9 is not counted.
  EXPECT_EQ(r.nSortKeyNum, 2);
  EXPECT_EQ(r.nSortBgnPos[0], 5);
  EXPECT_EQ(r.nSortEndPos[0], 30);
  EXPECT_EQ(r.nSortBgnPos[1], 1);
  EXPECT_EQ(r.nSortEndPos[1], 1);
}

TEST_F(Ctl, DrawingClassText) {
  struct {
    const char* text;
    int16_t bits;
  } cases[] = {{"01H", 19}, {"1x", 2}, {"01h", 19}, {"0", 1}, {"h1", 18}, {"", 0}};
  // The characters add up: 0 gives 1, 1 gives 2, and H in either case gives 16, so "01H" is 19.
  // Others add nothing. One host serves all cases, so the empty text also shows that a call
  // replaces the earlier bits.
  for (auto& c : cases) {
    EXPECT_EQ(C_dwg_idchg_r("HC", c.text), 0);
    EXPECT_EQ(record("HC").nDwgVerBits, c.bits) << c.text;
  }
  EXPECT_EQ(C_dwg_idchg_r(nullptr, "01h"), 99);
  EXPECT_EQ(C_dwg_idchg_r("HC", nullptr), 99);
}

TEST_F(Ctl, ServerTypeVersionAndApi) {
  EXPECT_EQ(C_dwg_getsvtp("H"), 13);
  int32_t typ = 0, ver = 0, rev = 0;
  EXPECT_EQ(C_dwg_getsvtp2("H", &typ, &ver, &rev), 0);  // no registered server: 430
  EXPECT_EQ(typ, 13);
  EXPECT_EQ(ver, 4);
  EXPECT_EQ(rev, 30);
  // The version pointer may be null here, while C_dwg_apiver refuses a null one with 99.
  EXPECT_EQ(C_dwg_getsvtp2("H", &typ, nullptr, &rev), 0);
  int32_t apv = 0, apr = 0;
  EXPECT_EQ(C_dwg_apiver(&apv, &apr), 0);
  EXPECT_EQ(apv, 5);
  EXPECT_EQ(apr, 21);
  EXPECT_EQ(C_dwg_apiver(nullptr, &apr), 99);
  int32_t alone = 0;
  EXPECT_EQ(C_dwg_ChkStandAlone(&alone), 0);
  EXPECT_EQ(alone, 1);
  char value[8];
  EXPECT_EQ(C_dwg_getsvenv("H", "VGSTANDALONE", 7, value), 47);
  EXPECT_EQ(C_dwg_idset("H", 1, 2, 3), 0);
  EXPECT_EQ(C_dwg_iofast(2, -1, 0), 0);
  EXPECT_EQ(C_dwg_ckrmt2lcl("A", "B"), 0);
}

TEST_F(Ctl, WriteSessionWithoutDrawing) {
  TAG_VGSV_V4DWGBGN prm{12, 2, nullptr};
  EXPECT_EQ(C_dwg_v4dwgbgn(&prm), 0);
  EXPECT_EQ(V4DWGF.bgn_flg, 1);
  EXPECT_EQ(V4DWGF.nMaxApNum, 2);
  EXPECT_EQ(V4DWGF.nApNumCnt, 0);
  // A second begin discards the first session.
  V4DWGF.nProcType = 3;
  EXPECT_EQ(C_dwg_v4dwgbgn(nullptr), 0);
  EXPECT_EQ(V4DWGF.nProcType, 0);
  // Without parameters the announced count is -1, distinct from the 0 that a record of the wrong
  // size leaves below.
  EXPECT_EQ(V4DWGF.nMaxApNum, -1);
  EXPECT_EQ(C_dwg_v4dwgend(0), 95);  // no drawing of a known kind
  EXPECT_EQ(V4DWGF.bgn_flg, 0);
  EXPECT_EQ(C_dwg_v4dwgend(0), 0);   // no session: cleared, 0

  EXPECT_EQ(C_dwg_v4dwgbgn(&prm), 0);
  V4DWGF.nProcType = 2;
  // Two records were announced and none counted, so the end answers 51.
  EXPECT_EQ(C_dwg_v4dwgend(0), 51);  // fewer records than announced wins
  TAG_VGSV_V4DWGBGN odd{16, 5, nullptr};
  EXPECT_EQ(C_dwg_v4dwgbgn(&odd), 0);  // wrong size: counts untouched (cleared record)
  EXPECT_EQ(V4DWGF.nMaxApNum, 0);
  V4DWGF.end_flg = 1;
  V4DWGF.nProcType = 2;
  EXPECT_EQ(C_dwg_v4dwgend(0), 0);   // repeated end: record unchanged
  EXPECT_EQ(V4DWGF.bgn_flg, 1);
}

TEST_F(Ctl, SessionNameMatching) {
  V4DWGF.nProcType = 4;
  std::strcpy(V4DWGF.szHostName, "VGLOCAL");
  std::strcpy(V4DWGF.OpenParam.OS.dir, "C:\\DWG");
  std::strcpy(V4DWGF.OpenParam.OS.name, "A.VGD");
  EXPECT_EQ(C_dwg_comp_opnprm_clr2("vglocal", "c:\\dwg", "a.vgd"), 1);
  EXPECT_EQ(C_dwg_comp_opnprm_clr2("vglocal", "c:\\dwg", "b.vgd"), 2);
  EXPECT_EQ(C_dwg_comp_opnprm_dgu("VGLOCAL", "C", "G", "U", "A", "01"), 2);  // directory form in use
  // V4DWGF is global, so the hand-made session is wiped before another test can meet it.
  std::memset(&V4DWGF, 0, sizeof V4DWGF);
}

TEST_F(Ctl, LocalHostInfo) {
  char name[280];
  int32_t addr = 1;
  EXPECT_EQ(C_dwg_GetLocalHostInfo(nullptr, &addr), 99);
  EXPECT_EQ(C_dwg_GetLocalHostInfo(name, nullptr), 99);
  EXPECT_EQ(C_dwg_GetLocalHostInfo(name, &addr), 0);
  EXPECT_GT(std::strlen(name), 0u);
  char again[280];
  int32_t addr2 = 0;
  EXPECT_EQ(C_dwg_GetLocalHostInfo(again, &addr2), 0);
  EXPECT_STREQ(name, again);
  // The two addresses started as 1 and 0, so they can be equal only if the calls wrote them.
  EXPECT_EQ(addr, addr2);
}
