// The numbered parts values: exact byte ranges, clearing, unknown numbers.
#include "parts.h"
#include "cfrec.h"
#include "drmcall.h"
#include "neighbour_svc.h"
#include "vvtbl.h"
#include "mltmi.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

TEST(PartsValues, ExactRangesAreCopied) {
  char in[64], out[64];
  std::memset(in, 'A', sizeof in);
  std::memset(out, '.', sizeof out);
  C_parts_paglval(21, 4, reinterpret_cast<int32_t*>(in));
  C_parts_paglval(31, 4, reinterpret_cast<int32_t*>(out));
  EXPECT_EQ(std::string(out, 21), std::string(20, 'A') + ".");  // exactly 20 bytes

  // Writing value 18 with no buffer clears 255 bytes of the directory.
  char dir[256];
  std::memset(dir, 'D', sizeof dir);
  C_parts_paglval(21, 18, reinterpret_cast<int32_t*>(dir));
  C_parts_paglval(21, 18, nullptr);
  char back[256];
  std::memset(back, 'x', sizeof back);
  C_parts_paglval(31, 18, reinterpret_cast<int32_t*>(back));
  EXPECT_EQ(std::string(back, 256), std::string(255, '\0') + "x");

  // Numbers outside the table and other options do nothing.
  int32_t v = 7;
  C_parts_paglval(31, 0, &v);
  C_parts_paglval(31, 40, &v);
  C_parts_paglval(11, 25, &v);
  EXPECT_EQ(v, 7);
  C_parts_paglval(21, 25, &v);
  int32_t got = 0;
  C_parts_paglval(31, 25, &got);
  EXPECT_EQ(got, 7);
  EXPECT_EQ(PARTSC3.import_model_no, 7);

  // Load values: the wildcard drawing id and the scale.
  char wild[20];
  C_parts_paglval(31, 5, reinterpret_cast<int32_t*>(wild));
  EXPECT_EQ(std::string(wild, 20), std::string(20, '?'));
  double scale = 0;
  C_parts_paglval(31, 11, reinterpret_cast<int32_t*>(&scale));
  EXPECT_EQ(scale, 1.0);
}

TEST(PartsValues, DefaultDrawing) {
  EXPECT_EQ(C_parts_gtdefdwg(), 0);
  EXPECT_EQ(C_parts_stdefdwg(3), 3);
  EXPECT_EQ(C_parts_gtdefdwg(), 3);
}

TEST(PartsValues, PartFlagsOfADrawing) {
  const int32_t m = C_mltmi_miopen(0, 0);
  ASSERT_NE(m, 0);
  int32_t flg = 1;
  EXPECT_EQ(C_parts_drmcminf(4, m, &flg), 0);  // linked-part data
  flg = 9;
  EXPECT_EQ(C_parts_drmcminf(2, m, &flg), 0);
  EXPECT_EQ(flg, 1);
  EXPECT_EQ(C_parts_drmcminf(1, m, &flg), 0);  // link origin untouched
  EXPECT_EQ(flg, 0);
  char flags[4] = {};
  C_mltmi_drmflg(0, m, flags);
  EXPECT_EQ(flags[3], 0x02);
  flg = 2;
  EXPECT_EQ(C_parts_drmcminf(3, m, &flg), 300);
  C_mltmi_drmflg(0, m, flags);
  EXPECT_EQ(flags[3], 0x02);
  flg = 0;
  EXPECT_EQ(C_parts_drmcminf(4, m, &flg), 0);
  C_mltmi_drmflg(0, m, flags);
  EXPECT_EQ(flags[3], 0);
  for (int32_t bad : {0, 5}) EXPECT_EQ(C_parts_drmcminf(bad, m, &flg), 300);
  EXPECT_EQ(C_parts_drmcminf(1, 1001, &flg), 300);
  EXPECT_EQ(C_parts_drmcminf(1, 1000, &flg), 0);  // accepted, nothing open there
  EXPECT_EQ(flg, 0);
}

TEST(PartsValues, VolumeCheckOfALinkedDrawing) {
  IDM_idm_vvtbl_vvinit();
  auto volume = [](int32_t type, const char* alias, const char* host, int32_t idx) {
    const int32_t v = IDM_idm_vvtbl_vvadd(type, alias, host);
    EXPECT_NE(v, 0);
    if (idx != 0) {
      EXPECT_EQ(IDM_idm_vvtbl_vvvgdef(v, "D:\\LINKED"), 1);
      EXPECT_EQ(IDM_idm_vvtbl_vvvgidx(v, idx), 1);
    }
    return v;
  };
  const int32_t store = volume(1, "S", "HOSTA", IDM_IDX_STORE);       // kind 3
  const int32_t directory = volume(1, "D", "HOSTB", IDM_IDX_OSDIR);   // kind 12
  const int32_t remote = volume(8, "R", "HOSTC", 0);                  // kind 4
  const int32_t unindexed = volume(1, "U", "HOSTD", 0);               // no kind
  struct Case {
    int32_t opt, vol, expected;
  };
  const Case cases[] = {
      {0x10000, store, 2001}, {0x10000, directory, 2001}, {0x10000, remote, 2001},
      {0x10001, store, 0},    {0x10002, store, 2001},     {0x10002, directory, 0},
      {0x10003, directory, 0}, {0x10003, remote, 2001},   {0x10003, unindexed, 2001},
      {0x10003, 255, 2001},    {0, 255, 0},
  };
  for (const Case& c : cases) {
    char host[64] = "unchanged", dir[1100] = "unchanged";
    EXPECT_EQ(C_parts_dwghtvol(c.opt, c.vol, host, dir), c.expected) << std::hex << c.opt << " row " << c.vol;
    if (c.expected == 0 && c.opt != 0) {
      EXPECT_STREQ(host, c.vol == store ? "HOSTA" : "HOSTB");
      EXPECT_STREQ(dir, "D:\\LINKED");
    } else if (c.opt == 0x10000) {
      EXPECT_STREQ(host, "unchanged");  // stopped before the names are read
    }
  }
  // The volume check and the file-type query of a host that is not there.
  char host[64] = {}, dir[1100] = {};
  C_drm_cfsuid("");
  EXPECT_EQ(C_parts_dwghtvol(0x30001, store, host, dir), 2001);
  EXPECT_EQ(C_parts_dwghtvol(0x50001, store, host, dir), 2001);
  IDM_idm_vvtbl_vvinit();
}

TEST(PartsValues, PartsFlagsAtLoad) {
  // Thirty words; 1 in exactly shared_flag, init_ref_parts, top_parts,
  // init_symbol, chklkf and v43pvt (a process of its own under CTest).
  int32_t w[30];
  std::memcpy(w, &PARTSC1, sizeof w);
  std::vector<int32_t> ones;
  for (int32_t k = 0; k < 30; ++k) {
    EXPECT_TRUE(w[k] == 0 || w[k] == 1) << k;
    if (w[k] == 1) ones.push_back(k);
  }
  EXPECT_EQ(ones, (std::vector<int32_t>{1, 6, 14, 21, 27, 29}));
  EXPECT_EQ(C_parts_gtshared(), 1);
}
