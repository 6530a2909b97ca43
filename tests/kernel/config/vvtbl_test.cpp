// Volume table: alias order, shared hosts, options, capacity and refusals.
#include "vvtbl.h"
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> aliases_in_order() {
  std::vector<std::string> out;
  int32_t prev = 0;
  for (int32_t v = IDM_idm_vvtbl_vvnext(0); v != 0; v = IDM_idm_vvtbl_vvnext(v)) {
    EXPECT_EQ(vTable[v].prev, prev) << "prev link of " << vTable[v].als;
    prev = v;
    out.push_back(IDM_idm_vvtbl_vvname(v, 0));
  }
  return out;
}

// The private dirty kilobytes of this process's mapping that holds `at`
// (-1 when /proc/self/smaps does not say).
long private_dirty_kb(const void* at) {
  std::ifstream smaps("/proc/self/smaps");
  const auto a = reinterpret_cast<uintptr_t>(at);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t lo = 0, hi = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> lo >> dash >> hi && dash == '-' && line.find(':') > line.find(' ')) {
      inside = lo <= a && a < hi;
    } else if (inside && line.rfind("Private_Dirty:", 0) == 0) {
      return std::strtol(line.c_str() + 14, nullptr, 10);
    }
  }
  return -1;
}

}  // namespace

// A fresh process's volume table is zero: the start-up clears only the
// entries written since the table was last cleared, so that it does not make
// the system provide every page of the table. Entries in use, to their last
// byte, and entries freed again are cleared.
TEST(VolumeTable, ClearingWritesOnlyTheEntriesWrittenSinceTheLastClearing) {
  IDM_idm_vvtbl_vvinit();
  ASSERT_EQ(IDM_idm_vvtbl_vvadd(4, "A", "VGLOCAL"), 1);
  ASSERT_EQ(IDM_idm_vvtbl_vvadd(4, "B", "VGLOCAL"), 2);
  ASSERT_EQ(IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL"), 3);
  ASSERT_EQ(IDM_idm_vvtbl_vvdel(3), 1);
  reinterpret_cast<unsigned char*>(&vTable[1])[sizeof vTable[1] - 1] = 1;  // its last byte
  IDM_idm_vvtbl_vvinit();
  for (const _idm_vdent& v : vTable) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    ASSERT_TRUE(std::all_of(b, b + sizeof v, [](unsigned char c) { return c == 0; })) << "entry " << (&v - vTable);
  }
  EXPECT_EQ(vUse, 0);
  EXPECT_EQ(vBegin, 0);

  // The whole pages of the (zero) table handed back to the system, as in a
  // process that never wrote them; clearing it again writes none of them.
  const long page = sysconf(_SC_PAGESIZE);
  auto* first = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(vTable) + page - 1) & ~uintptr_t(page - 1));
  auto* end = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(vTable + IDM_VTABLE_SIZE) & ~uintptr_t(page - 1));
  ASSERT_GT(end - first, 32 * page);
  ASSERT_EQ(madvise(first, size_t(end - first), MADV_DONTNEED), 0);
  const long before = private_dirty_kb(first);
  if (before < 0) GTEST_SKIP() << "no /proc/self/smaps";
  IDM_idm_vvtbl_vvinit();
  EXPECT_LT(private_dirty_kb(first) - before, 64) << "kB written of a table of " << sizeof vTable / 1024 << " kB";
}

TEST(VolumeTable, AliasOrderShorterFirstThenBytes) {
  IDM_idm_vvtbl_vvinit();
  for (const char* a : {"C", "AB", "B", "*000", "A"}) ASSERT_NE(IDM_idm_vvtbl_vvadd(4, a, "VGLOCAL"), 0) << a;
  EXPECT_EQ(aliases_in_order(), (std::vector<std::string>{"A", "B", "C", "AB", "*000"}));
  EXPECT_EQ(vUse, 5);

  // Removing the first and a middle volume keeps the chain whole.
  ASSERT_EQ(IDM_idm_vvtbl_vvdel(IDM_idm_vvtbl_vvfind("A")), 1);
  ASSERT_EQ(IDM_idm_vvtbl_vvdel(IDM_idm_vvtbl_vvfind("AB")), 1);
  EXPECT_EQ(aliases_in_order(), (std::vector<std::string>{"B", "C", "*000"}));
  EXPECT_EQ(IDM_idm_vvtbl_vvfind("AB"), 0);
  EXPECT_EQ(vUse, 3);
  // Deleting volume 0 or a free entry changes nothing.
  EXPECT_EQ(IDM_idm_vvtbl_vvdel(0), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvdel(200), 0);
  EXPECT_EQ(vUse, 3);
}

TEST(VolumeTable, HostsAreSharedAndKeepTheirFirstType) {
  IDM_idm_vvtbl_vvinit();
  const int32_t a = IDM_idm_vvtbl_vvadd(4, "A", "SRV1");
  const int32_t b = IDM_idm_vvtbl_vvadd(1, "B", "SRV1");
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(vTable[a].hent, vTable[b].hent);
  EXPECT_EQ(IDM_idm_vvtbl_vvfndh("SRV1"), 2);
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(b, 0), 4);  // the host keeps the type of its first volume
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(a, 1), 2);  // not connected
  EXPECT_EQ(hUse, 1);

  ASSERT_EQ(IDM_idm_vvtbl_vvdel(a), 1);
  EXPECT_EQ(IDM_idm_vvtbl_vvfndh("SRV1"), 1);
  EXPECT_STREQ(IDM_idm_vvtbl_vvname(b, 1), "SRV1");

  // A host entry whose volumes are all gone is taken by the next new host
  // with that host's own name and type.
  ASSERT_EQ(IDM_idm_vvtbl_vvdel(b), 1);
  const int32_t c = IDM_idm_vvtbl_vvadd(8, "RC", "OTHER");
  ASSERT_NE(c, 0);
  EXPECT_STREQ(IDM_idm_vvtbl_vvname(c, 1), "OTHER");
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(c, 0), 8);
  EXPECT_EQ(IDM_idm_vvtbl_vvfndh("SRV1"), 0);

  // Host walk in table order.
  ASSERT_NE(IDM_idm_vvtbl_vvadd(4, "D", "SRV2"), 0);
  EXPECT_STREQ(IDM_idm_vvtbl_vvnxth(""), "OTHER");
  EXPECT_STREQ(IDM_idm_vvtbl_vvnxth("OTHER"), "SRV2");
  EXPECT_EQ(IDM_idm_vvtbl_vvnxth("SRV2"), nullptr);
  EXPECT_EQ(IDM_idm_vvtbl_vvnxth("NOSUCH"), nullptr);
}

TEST(VolumeTable, OptionsByHostType) {
  IDM_idm_vvtbl_vvinit();
  const int32_t vg = IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL");
  const int32_t rc = IDM_idm_vvtbl_vvadd(8, "R1", "RCHOST");
  ASSERT_EQ(IDM_idm_vvtbl_vvvgdef(vg, "C:"), 1);
  ASSERT_EQ(IDM_idm_vvtbl_vvvgidx(vg, 2), 1);
  EXPECT_EQ(IDM_idm_vvtbl_vvvgdef(rc, "X:"), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvvgidx(rc, 2), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvvgidx(vg, 6), 0);
  ASSERT_EQ(IDM_idm_vvtbl_vvrclog(rc, "USER1", "secret"), 1);
  ASSERT_EQ(IDM_idm_vvtbl_vvrcgrp(rc, "GRP", "USR"), 1);
  EXPECT_EQ(IDM_idm_vvtbl_vvrclog(vg, "U", "P"), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvrclog(rc, "U", "password-too-long"), 0);  // refused, not cut

  const struct {
    int32_t vol, option, value;
  } types[] = {{vg, 0, 4}, {vg, 4, 2}, {vg, 5, 0}, {rc, 0, 8}, {rc, 4, 0}, {rc, 5, 1}, {vg, 9, 0}};
  for (const auto& t : types)
    EXPECT_EQ(IDM_idm_vvtbl_vvtype(t.vol, t.option), t.value) << t.vol << " option " << t.option;

  EXPECT_STREQ(IDM_idm_vvtbl_vvname(vg, 2), "C:");
  EXPECT_EQ(IDM_idm_vvtbl_vvname(vg, 3), nullptr);
  EXPECT_EQ(IDM_idm_vvtbl_vvname(rc, 2), nullptr);
  EXPECT_STREQ(IDM_idm_vvtbl_vvname(rc, 3), "USER1");
  EXPECT_STREQ(IDM_idm_vvtbl_vvname(rc, 5), "GRP");
  EXPECT_STREQ(IDM_idm_vvtbl_vvname(rc, 6), "USR");
  EXPECT_EQ(IDM_idm_vvtbl_vvname(77, 0), nullptr);

  EXPECT_EQ(IDM_idm_vvtbl_vvset(vg, 1, 1), 1);
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(vg, 1), 1);
  EXPECT_EQ(IDM_idm_vvtbl_vvset(vg, 2, 3), 0);  // value must be 1 or 2
  EXPECT_EQ(IDM_idm_vvtbl_vvset(vg, 9, 1), 1);  // other options change nothing
  EXPECT_EQ(IDM_idm_vvtbl_vvset(vg, 3, 2), 1);
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(vg, 3), 2);
}

// Volume numbers run from 1 to 255: 0, 256 (low byte 0), numbers above 256
// and negative numbers name no volume, so none of them reads, changes or
// deletes volume 1 (257 and -255 have its low byte).
TEST(VolumeTable, NumbersOutsideTheTableNameNoVolume) {
  IDM_idm_vvtbl_vvinit();
  ASSERT_EQ(IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL"), 1);
  ASSERT_EQ(IDM_idm_vvtbl_vvvgdef(1, "C:"), 1);
  for (int32_t vol : {0, 256, 257, 513, -255}) {
    SCOPED_TRACE(vol);
    EXPECT_EQ(IDM_idm_vvtbl_vvtype(vol, 0), 0);
    EXPECT_EQ(IDM_idm_vvtbl_vvname(vol, 0), nullptr);
    EXPECT_EQ(IDM_idm_vvtbl_vvset(vol, 2, 1), 0);
    EXPECT_EQ(IDM_idm_vvtbl_vvvgdef(vol, "X:"), 0);
    EXPECT_EQ(IDM_idm_vvtbl_vvvgidx(vol, 4), 0);
    if (vol != 0) {
      EXPECT_EQ(IDM_idm_vvtbl_vvnext(vol), 0);
    }
    EXPECT_EQ(IDM_idm_vvtbl_vvdel(vol), 0);
  }
  EXPECT_EQ(vUse, 1);
  EXPECT_STREQ(IDM_idm_vvtbl_vvname(1, 0), "C");
  EXPECT_STREQ(IDM_idm_vvtbl_vvname(1, 2), "C:");
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(1, 2), 0) << "where stays unset";
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(1, 4), 0) << "the index kind stays unset";
}

TEST(VolumeTable, RefusesOverlongTextsAndBadTypes) {
  IDM_idm_vvtbl_vvinit();
  EXPECT_EQ(IDM_idm_vvtbl_vvadd(3, "A", "H"), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvadd(4, "ABCDEFGH", "H"), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvadd(4, "", "H"), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvadd(4, "A", std::string(32, 'H').c_str()), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvadd(4, nullptr, "H"), 0);
  EXPECT_EQ(vUse, 0);
  const int32_t v = IDM_idm_vvtbl_vvadd(4, "ABCDEFG", std::string(31, 'H').c_str());
  ASSERT_NE(v, 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvvgdef(v, std::string(1024, 'D').c_str()), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvvgdef(v, std::string(1023, 'D').c_str()), 1);
  EXPECT_EQ(std::strlen(IDM_idm_vvtbl_vvname(v, 2)), 1023u);
}

TEST(VolumeTable, FullTableRefusesAndReusesTheFreedNumberFirst) {
  IDM_idm_vvtbl_vvinit();
  for (int i = 0; i < 255; ++i) {
    char alias[16];
    std::snprintf(alias, sizeof alias, "V%03d", i);
    ASSERT_EQ(IDM_idm_vvtbl_vvadd(4, alias, "VGLOCAL"), i + 1);
  }
  EXPECT_EQ(IDM_idm_vvtbl_vvadd(4, "EXTRA", "VGLOCAL"), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvfndh("VGLOCAL"), 255);
  ASSERT_EQ(IDM_idm_vvtbl_vvdel(17), 1);
  EXPECT_EQ(IDM_idm_vvtbl_vvadd(4, "EXTRA", "VGLOCAL"), 17);
  EXPECT_EQ(aliases_in_order().back(), "EXTRA");
}

TEST(VolumeTable, DirectoryVolumeOfHost) {
  IDM_idm_vvtbl_vvinit();
  const int32_t store = IDM_idm_vvtbl_vvadd(4, "B", "HostA");
  IDM_idm_vvtbl_vvvgidx(store, 2);
  const int32_t dir2 = IDM_idm_vvtbl_vvadd(4, "*001", "HostA");
  IDM_idm_vvtbl_vvvgidx(dir2, 4);
  const int32_t dir1 = IDM_idm_vvtbl_vvadd(4, "*000", "HostA");
  IDM_idm_vvtbl_vvvgidx(dir1, 4);
  EXPECT_EQ(IDM_idm_vvtbl_vvfind_cf("HOSTA extra text"), dir1);  // first in alias order
  EXPECT_EQ(IDM_idm_vvtbl_vvfind_cf("HOSTB"), 0);
  EXPECT_EQ(IDM_idm_vvtbl_vvfind_cf(std::string(33, 'H').c_str()), 0);
}
