// The parts catalog through the store client's local functions and the
// registered local store server: the index file and its header, the add
// modes, deleted slots reused, searches by key and by description column,
// re-pointing and deleting by drawing, the refusals (batch sizes, library
// names, a missing index file) and two processes adding at once.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/combase.h"
#include "pkitf.h"
#include "sc_env.h"
#include "storeclient/comclnt.h"
#include "v3fixture.h"
#include "vgsvstat.h"
#include "test_paths.h"

namespace {

class PartsCatalog : public ScEnv {
 protected:
  void SetUp() override {
    ScEnv::SetUp();
    ASSERT_EQ(vgsupport::register_module(std::string(VG_BIN_DIR) + "/libPkLIO.so", /*keep_loaded=*/true), "");
    ASSERT_EQ(mkdir((drive_c_ + "/LIB").c_str(), 0700), 0);
    ASSERT_EQ(C_dwg_socket(17), 0);
  }
  void TearDown() override {
    EXPECT_EQ(C_dwg_socket(18), 0);
    ScEnv::TearDown();
  }
  static parts_def_inf entry(const char* id, const char* ext, const char* dwg, const char* desc = "") {
    parts_def_inf e{};
    e.flag = 1;
    e.subcnt = 2;
    e.level = 3;
    std::memcpy(e.id, id, std::min<size_t>(std::strlen(id), 16));
    std::memcpy(e.ext, ext, std::min<size_t>(std::strlen(ext), 4));
    std::memcpy(e.dwg_id, dwg, std::min<size_t>(std::strlen(dwg), 40));
    std::memcpy(e.desc, desc, std::min<size_t>(std::strlen(desc), 256));
    return e;
  }
  int32_t add(int32_t mode, const std::vector<parts_def_inf>& es, std::vector<int32_t>* results = nullptr,
              const char* lib = "BOLTS") {
    std::vector<int32_t> r(es.size(), -9);
    const int32_t st = C_com_par_c_gaddinf("VGLOCAL", lib, kDir, mode, uint32_t(es.size()), es.data(), r.data());
    if (results) *results = r;
    return st;
  }
  uint32_t count(const char* lib = "BOLTS") {
    uint32_t n = 99;
    EXPECT_EQ(C_com_par_c_gqrypcnt("VGLOCAL", lib, kDir, &n), 0);
    return n;
  }
  std::vector<std::string> find_all(uint32_t first, uint32_t last) {
    parts_def_id key;
    std::memset(&key, '*', sizeof key);
    parts_def_inf found[10];
    int32_t n = -1;
    EXPECT_EQ(C_com_par_c_gfndpid("VGLOCAL", "BOLTS", kDir, first, last, '*', &key, &n, found), 0);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < n; ++i) ids.emplace_back(reinterpret_cast<const char*>(found[i].id), strnlen(reinterpret_cast<const char*>(found[i].id), 16));
    return ids;
  }
  std::string index() const { return drive_c_ + "/LIB/BOLTS.pi2"; }
  size_t index_size() const {
    struct stat st {};
    return stat(index().c_str(), &st) == 0 ? size_t(st.st_size) : 0;
  }
  const char* kDir = "C:\\LIB";
};

TEST_F(PartsCatalog, AddCreatesTheIndexFileAndModesDecideDuplicates) {
  std::vector<int32_t> r;
  ASSERT_EQ(add(0, {entry("M6", "A", "D1"), entry("M8", "A", "D1"), entry("M10", "A", "D2")}, &r), 0);
  EXPECT_EQ(r, (std::vector<int32_t>{0, 0, 0}));
  const std::vector<uint8_t> f = v3fix::read_file(index());
  ASSERT_EQ(f.size(), 100u + 3 * 340);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()), 24), "VORTA GRAPH Version 4.10");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[24]), 40), std::string(40, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[64]), 8), std::string("BOLTS\0\0\0", 8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[76]), 24), std::string(24, ' '));
  EXPECT_EQ(count(), 3u);

  // Mode 0: an existing key is not added (5001); mode 2 overwrites it;
  // mode 3 adds a second entry with the same key.
  ASSERT_EQ(add(0, {entry("M8", "A", "OTHER")}, &r), 0);
  EXPECT_EQ(r, std::vector<int32_t>{5001});
  EXPECT_EQ(v3fix::read_file(index()), f);
  ASSERT_EQ(add(2, {entry("M8", "A", "NEWDWG")}, &r), 0);
  EXPECT_EQ(r, std::vector<int32_t>{0});
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v3fix::read_file(index())[100 + 340 + 12]), 6), "NEWDWG");
  ASSERT_EQ(add(3, {entry("M8", "A", "D3")}, &r), 0);
  EXPECT_EQ(count(), 4u);
  // Mode 1 finds the identifier whatever its extension.
  ASSERT_EQ(add(1, {entry("M6", "B", "D1")}, &r), 0);
  EXPECT_EQ(r, std::vector<int32_t>{5001});

  // Batches of 0 or 11 entries are refused before anything is asked.
  std::vector<parts_def_inf> eleven(11, entry("X", "A", "D"));
  EXPECT_EQ(C_com_par_c_gaddinf("VGLOCAL", "BOLTS", kDir, 0, 0, eleven.data(), nullptr), VGSV_BADARG);
  EXPECT_EQ(C_com_par_c_gaddinf("VGLOCAL", "BOLTS", kDir, 0, 11, eleven.data(), nullptr), VGSV_BADARG);
}

TEST_F(PartsCatalog, SearchesByKeyAndByDescriptionColumn) {
  ASSERT_EQ(add(0, {entry("P1", "A", "D", "    ABCD"), entry("P2", "A", "D", "    WXYZ"), entry("P3", "B", "D"),
                    entry("P4", "A", "D"), entry("P5", "A", "D")}),
            0);
  EXPECT_EQ(find_all(1, 10), (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5"}));
  EXPECT_EQ(find_all(3, 4), (std::vector<std::string>{"P3", "P4"}));
  EXPECT_EQ(find_all(0, 1), std::vector<std::string>{"P1"});  // first number 0 counts as 1
  // An extension key with wildcards elsewhere.
  parts_def_id key;
  std::memset(key.id, '*', 16);
  std::memcpy(key.ext, "B\0\0\0", 4);
  parts_def_inf found[10];
  parts_def_inf untouched{};
  untouched.flag = 77;
  found[0] = untouched;
  int32_t n = -1;
  ASSERT_EQ(C_com_par_c_gfndpid("VGLOCAL", "BOLTS", kDir, 1, 10, '*', &key, &n, found), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(found[0].id)), "P3");
  EXPECT_EQ(found[0].subcnt, 2);
  // Nothing found: count 0 and the caller's records untouched.
  std::memcpy(key.id, "NONE\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  found[0] = untouched;
  ASSERT_EQ(C_com_par_c_gfndpid("VGLOCAL", "BOLTS", kDir, 1, 10, '*', &key, &n, found), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(found[0].flag, 77);

  // Type 2 at column 5: description bytes 5 to 8 equal the key's first four.
  uint8_t desc[256] = {};
  std::memcpy(desc, "WXYZ", 4);
  ASSERT_EQ(C_com_par_c_gfnddesc("VGLOCAL", "BOLTS", kDir, 1, 10, 5, 0, 2, 0, desc, &n, found), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(found[0].id)), "P2");
  // Type 5 (bytes with a wildcard) over columns 5 to 6; a range past the
  // 256 bytes of the description matches nothing.
  std::memcpy(desc, "A?", 2);
  ASSERT_EQ(C_com_par_c_gfnddesc("VGLOCAL", "BOLTS", kDir, 1, 10, 5, 2, 5, '?', desc, &n, found), 0);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(C_com_par_c_gfnddesc("VGLOCAL", "BOLTS", kDir, 1, 10, 250, 10, 5, '?', desc, &n, found), 0);
  EXPECT_EQ(n, 0);
  // A byte key of no columns compares nothing: every entry matches, whatever
  // its first column.
  for (uint32_t col : {1u, 0u, 300u}) {
    ASSERT_EQ(C_com_par_c_gfnddesc("VGLOCAL", "BOLTS", kDir, 1, 10, col, 0, 5, '?', desc, &n, found), 0);
    EXPECT_EQ(n, 5) << col;
  }
  // A null key description searches with 256 zero bytes: type 3 at column
  // 100 finds every entry whose bytes there are zero.
  ASSERT_EQ(C_com_par_c_gfnddesc("VGLOCAL", "BOLTS", kDir, 1, 10, 100, 0, 3, 0, nullptr, &n, found), 0);
  EXPECT_EQ(n, 5);
}

TEST_F(PartsCatalog, DeletedSlotsAreReusedAndDrawingsRepointed) {
  ASSERT_EQ(add(0, {entry("A", "1", "DRAWING-A"), entry("B", "1", "DRAWING-B"), entry("C", "1", "DRAWING-B")}), 0);
  const size_t size = index_size();
  parts_def_id del{};
  std::memcpy(del.id, "A", 1);
  std::memcpy(del.ext, "1", 1);
  int32_t r = -9;
  ASSERT_EQ(C_com_par_c_gdelpid("VGLOCAL", "BOLTS", kDir, 0, 1, &del, &r), 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(count(), 2u);
  ASSERT_EQ(add(0, {entry("D", "1", "DRAWING-D")}), 0);
  EXPECT_EQ(index_size(), size);  // the deleted slot was used
  EXPECT_EQ(find_all(1, 10), (std::vector<std::string>{"D", "B", "C"}));

  uint32_t n = 0;
  ASSERT_EQ(C_com_par_c_grepdwg("VGLOCAL", "BOLTS", kDir, "DRAWING-B", "DRAWING-Z", &n), 0);
  EXPECT_EQ(n, 2u);
  // A name from 0xF0 on moves the second half of dwg_id to the first.
  parts_def_inf two = entry("E", "1", "\xF1HALF");
  std::memcpy(two.dwg_id + 20, "SECOND", 6);
  ASSERT_EQ(add(0, {two}), 0);
  ASSERT_EQ(C_com_par_c_grepdwg("VGLOCAL", "BOLTS", kDir, "\xF1HALF", "UNUSED", &n), 0);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(C_com_par_c_gdeldwg("VGLOCAL", "BOLTS", kDir, "SECOND", &n), 0);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(C_com_par_c_gdeldwg("VGLOCAL", "BOLTS", kDir, "DRAWING-Z", &n), 0);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(count(), 1u);
}

TEST_F(PartsCatalog, RefusalsAndMissingIndexFiles) {
  uint32_t n = 0;
  EXPECT_EQ(C_com_par_c_gqrypcnt("VGLOCAL", "NONE", kDir, &n), VGSV_NOTFOUND);
  EXPECT_EQ(C_com_par_c_grepdwg("VGLOCAL", "NONE", kDir, "A", "B", &n), VGSV_NOTFOUND);
  EXPECT_EQ(C_com_par_c_gdeldwg("VGLOCAL", "NONE", kDir, "A", &n), VGSV_NOTFOUND);
  parts_def_id key{};
  int32_t count = 0, r = 0;
  parts_def_inf found[10];
  EXPECT_EQ(C_com_par_c_gfndpid("VGLOCAL", "NONE", kDir, 1, 10, 0, &key, &count, found), VGSV_NOTFOUND);
  EXPECT_EQ(C_com_par_c_gdelpid("VGLOCAL", "NONE", kDir, 0, 1, &key, &r), VGSV_REJECTED);  // no results array
  // Library names that would leave the directory or not fit: 55, no file.
  for (const std::string& lib : {std::string("..\\L"), std::string("A/B"), std::string("C:L"), std::string(28, 'L')}) {
    EXPECT_EQ(add(0, {entry("A", "1", "D")}, nullptr, lib.c_str()), VGSV_BADARG) << lib;
    EXPECT_EQ(C_com_par_c_gqrypcnt("VGLOCAL", lib.c_str(), kDir, &n), VGSV_BADARG) << lib;
  }
  EXPECT_EQ(add(0, {entry("A", "1", "D")}, nullptr, std::string(27, 'L').c_str()), 0);
  struct stat st {};
  EXPECT_NE(stat((drive_c_ + "/L.pi2").c_str(), &st), 0);
  EXPECT_NE(stat((home_ + "/L.pi2").c_str(), &st), 0);
}

// Two processes adding 50 entries each at once: a call that finds the
// catalog locked answers 2 at once and the caller tries again; nothing is
// lost.
TEST_F(PartsCatalog, TwoProcessesAddingAtOnceLoseNothing) {
  ASSERT_EQ(add(0, {entry("SEED", "0", "D")}), 0);
  ASSERT_EQ(C_dwg_socket(18), 0);
  fflush(nullptr);
  std::vector<pid_t> pids;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (C_dwg_socket(17) != 0) _exit(2);
      for (int i = 0; i < 50; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "P%d-%02d", p, i);
        int32_t st = VGSV_NOTFOUND;
        for (int tries = 0; tries < 100000 && st == VGSV_NOTFOUND; ++tries)
          st = add(0, {entry(id, "A", "D")});
        if (st != 0) _exit(3);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  }
  ASSERT_EQ(C_dwg_socket(17), 0);
  EXPECT_EQ(count(), 101u);
  EXPECT_EQ(index_size(), 100u + 101 * 340);
}

}  // namespace
