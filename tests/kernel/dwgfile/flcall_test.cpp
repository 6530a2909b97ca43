// Referenced drawings opened from an operating-system directory volume of
// the local store (the registered local store server): the call option that
// opens nothing, protected drawings refused or accepted by the callback,
// names that would leave the directory, drawings in status "O", duplicate
// overlay members, the close, and the two mode words.
#include "cfrec.h"
#include "drmcall.h"
#include "dwgfile.h"
#include "cfinfo.h"
#include "dwgfix.h"
#include "localvol.h"
#include "elmstore.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "ovut2.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace dwgfix;

namespace {

struct Heard {
  int32_t option, status;
  std::string password;
};
std::vector<Heard> g_heard;
int32_t g_answer = 0;  // the callback's answer to a password

int32_t callback(int32_t option, int32_t, const char*, const char*, const char*, int32_t status, char* passwd) {
  g_heard.push_back({option, status, passwd ? std::string(passwd) : std::string()});
  return option == 2 ? g_answer : 0;
}

class ReferencedDrawing : public CallModel {
 protected:
  void SetUp() override {
    CallModel::SetUp();
    // The directory stands where a store has the user.
    log_on_as_tester();
    if (HasFatalFailure()) return;
    g_heard.clear();
    g_answer = 0;
  }
  // A drawing file of the volume; its drawing record's security flag,
  // password and status character patched in (file offset 20 + field).
  void drawing(const std::string& path, char flag = '1', const char* password = "        ", char status = ' ') {
    std::vector<uint8_t> bytes = emit(standard(), false);
    std::memcpy(&bytes[20 + 8], password, 8);
    bytes[20 + 65] = uint8_t(flag);
    bytes[20 + 66] = uint8_t(status);
    ASSERT_TRUE(write_file(path, bytes));
  }
  int32_t open(const char* name, int32_t option, int32_t* mno) {
    return C_drm_flcall(row_, "", "C:\\DWG", name, option, callback, mno);
  }
};

TEST_F(ReferencedDrawing, PlainDrawingOpensAsAModelAndCloses) {
  drawing(dir_ + "/PLAIN.VGD");
  int32_t caller = 0;
  ASSERT_EQ(open("PLAIN", 0x80, &caller), 0);  // the caller's model
  ASSERT_EQ(MD.amno, caller);
  const int32_t models = MD.mdcnt, active = MD.amno;
  g_heard.clear();
  int32_t m = 0;
  ASSERT_EQ(open("PLAIN", 0, &m), 0);
  ASSERT_NE(m, 0);
  EXPECT_EQ(MD.mdcnt, models + 1);
  EXPECT_EQ(MD.cmno, m);
  EXPECT_EQ(MD.amno, active);  // only current without option 0x80
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].option, 1);
  EXPECT_EQ(g_heard[0].status, 0);
  EXPECT_EQ(C_dwgut_dwgclose(m), 0);
  EXPECT_EQ(MD.mdcnt, models);
  EXPECT_EQ(MD.amno, caller);
  // Bit 0 of the call option: nothing opened, nothing heard.
  g_heard.clear();
  m = 0;
  EXPECT_EQ(C_dwgut_dwgcall(1, row_, "", "C:\\DWG", "PLAIN", 0, callback, &m, nullptr), 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(MD.mdcnt, models);
  EXPECT_TRUE(g_heard.empty());
  // Option 0x80 makes it active.
  ASSERT_EQ(C_dwgut_dwgcall(0, row_, "", "C:\\DWG", "PLAIN", 0x80, callback, &m, nullptr), 0);
  EXPECT_EQ(MD.amno, m);
}

TEST_F(ReferencedDrawing, PasswordGoesToTheCallbackWhichMayRefuse) {
  drawing(dir_ + "/LOCKED.VGD", '2', "SECRET12");
  const int32_t models = MD.mdcnt;
  int32_t m = -1;
  g_answer = 1;
  EXPECT_EQ(open("LOCKED", 0, &m), 80);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(MD.mdcnt, models);  // no model stays open
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].option, 2);
  EXPECT_EQ(g_heard[0].password, "SECRET12");

  g_answer = 0;
  ASSERT_EQ(open("LOCKED", 0, &m), 0);
  char flag = 0, pw[9] = {};
  ASSERT_EQ(C_mltmi_drmsec(0, m, &flag, pw), 0);
  EXPECT_EQ(flag, '1');
  EXPECT_EQ(std::string(pw, 8), "        ");
  EXPECT_EQ(MD.mddir[m - 1].mimgr->s_flag, '2');
  char held[9] = {};
  EXPECT_EQ(C_mltmi_miqpwd(m, held), 0);
  EXPECT_EQ(std::string(held), "SECRET12");
  char got[9];
  EXPECT_EQ(C_drm_flcall_g_passwd(m, got), 0);  // the record no longer says protected
}

// Deliberate: a drawing name with path characters is refused, so no call
// reaches a file outside the drawing directory.
TEST_F(ReferencedDrawing, NamesLeavingTheDirectoryOpenNothing) {
  // Files the names would reach if they were followed.
  drawing(home_ + "/drive_c/X.VGD");
  mkdir((dir_ + "/A").c_str(), 0700);
  drawing(dir_ + "/A/B.VGD");
  drawing(dir_ + "/X.VGD");
  const int32_t models = MD.mdcnt;
  for (const char* name : std::initializer_list<const char*>{"..\\X", "A/B", "A\\B", "C:X", "..", nullptr}) {
    g_heard.clear();
    int32_t m = -1;
    EXPECT_EQ(open(name, 0, &m), 1) << (name ? name : "null");
    EXPECT_EQ(m, 0);
    EXPECT_EQ(MD.mdcnt, models);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].status, 1);
  }
  int32_t m = 0;
  EXPECT_EQ(open("X", 0, &m), 0);  // the plain name opens
}

TEST_F(ReferencedDrawing, RefusalsAreReportedAndLeaveNoModel) {
  drawing(dir_ + "/OPEN.VGD", '1', "        ", 'O');
  const int32_t models = MD.mdcnt;
  struct Case {
    const char* name;
    int32_t row, option, status;
  } cases[] = {
      {"OPEN", 0, 0x2000, 55},  // status "O" refused
      {"MISSING", 0, 0, 1},     // not found
      {"OPEN", 999, 0, 60},     // no such volume
  };
  for (const Case& c : cases) {
    int32_t m = -1;
    EXPECT_EQ(C_drm_flcall(c.row ? c.row : row_, "", "C:\\DWG", c.name, c.option, callback, &m), c.status) << c.name;
    EXPECT_EQ(m, 0) << c.name;
    EXPECT_EQ(MD.mdcnt, models) << c.name;
  }
  int32_t m = 0;
  EXPECT_EQ(open("OPEN", 0, &m), 0);  // status "O" is taken without 0x2000
}

TEST_F(ReferencedDrawing, DuplicateOverlayMembersAreDeleted) {
  drawing(dir_ + "/ASSY.VGD");
  int32_t m = 0;
  ASSERT_EQ(open("ASSY", 0x80, &m), 0);
  struct Entry {
    const char* name;
    int16_t sho;
  };
  auto table = [](std::initializer_list<Entry> es) {
    std::vector<int32_t> w;
    for (const Entry& e : es) {
      _vgovrly r{};
      r.status = 0, r.prty = 3, r.protect = 1, r.sho = e.sho;
      std::memset(r.pnfn, ' ', sizeof r.pnfn);
      std::memcpy(r.pnfn, e.name, std::strlen(e.name));
      int32_t words[13];
      std::memcpy(words, &r, sizeof words);
      w.insert(w.end(), words, words + 13);
    }
    return w;
  };
  struct Case {
    std::vector<int32_t> words;
    std::vector<int16_t> status;  // 9: deleted
    std::vector<int16_t> sho;
  } cases[] = {
      // The drawing's own name (any case), and a member twice, both shown:
      // the later of each pair is deleted and no longer shown.
      {table({{"assy", 1}, {"M1", 1}, {"M1", 1}}), {9, 0, 9}, {0, 1, 0}},
      // Only the second of the two is shown: the first is deleted.
      {table({{"M2", 0}, {"M2", 1}}), {9, 0}, {0, 1}},
      // Neither shown: the second is deleted.
      {table({{"M3", 0}, {"M3", 0}}), {0, 9}, {0, 0}},
  };
  for (const Case& c : cases) {
    const int32_t n = int32_t(c.words.size() / 13);
    ASSERT_EQ(C_merpl_putovly(n, c.words.data()), 0);
    EXPECT_EQ(C_drm_flcall_del_dupmem("ASSY"), 0);
    std::vector<int32_t> back(c.words.size());
    int32_t num = 0;
    ASSERT_EQ(C_meqry_getovly(n, &num, back.data()), 0);
    ASSERT_EQ(num, n);
    for (int32_t k = 0; k < n; ++k) {
      _vgovrly r;
      std::memcpy(&r, &back[size_t(13 * k)], sizeof r);
      EXPECT_EQ(r.status, c.status[size_t(k)]) << k;
      EXPECT_EQ(r.sho, c.sho[size_t(k)]) << k;
      if (r.status == 9) { EXPECT_EQ(r.prty + r.protect, 0) << k; }
    }
  }
}

// The names of a drawing and its overlay members before they are filed:
// on a drawing server two members alike but for their case are reported
// with both names; a name the server refuses is reported alone.
TEST_F(ReferencedDrawing, NameCheckOfTheDrawingAndItsMembers) {
  drawing(dir_ + "/ASSY.VGD");
  int32_t m = 0;
  ASSERT_EQ(open("ASSY", 0x80, &m), 0);
  auto members = [&](std::initializer_list<const char*> names) {
    std::vector<int32_t> w;
    for (const char* name : names) {
      _vgovrly r{};
      r.sho = 1;
      std::memset(r.pnfn, ' ', sizeof r.pnfn);
      std::memcpy(r.pnfn, name, std::strlen(name));
      int32_t words[13];
      std::memcpy(words, &r, sizeof words);
      w.insert(w.end(), words, words + 13);
    }
    ASSERT_EQ(C_merpl_putovly(int32_t(names.size()), w.data()), 0);
  };
  char dupid[42] = {};
  members({"M1", "M2"});
  EXPECT_EQ(C_flut_dupmemck(1, 0, m, dupid), 0);
  members({"M1", "PART", "M2", "part"});
  EXPECT_EQ(C_flut_dupmemck(1, 0, m, dupid), 130);
  EXPECT_EQ(std::string(dupid, 20), "PART                ");
  EXPECT_EQ(std::string(dupid + 21, 20), "part                ");
  members({"M1", "A,B"});
  EXPECT_EQ(C_flut_dupmemck(1, 0, m, dupid), 140);
  EXPECT_EQ(std::string(dupid, 3), "A,B");
  char saved[42] = {};
  EXPECT_EQ(C_flut_dupmemck(2, 0, m, saved), 0);
  EXPECT_EQ(std::string(saved, 3), "A,B");
  EXPECT_EQ(std::string(saved + 21, 20), "part                ");
}

TEST(DrawingModes, ImportedDrawingWhileTheDrawingSystemModeIs2) {
  struct Case {
    int32_t drwsys, impdwg, expected;
  } cases[] = {{2, 0, 1}, {2, 7, 1}, {0, 0, 0}, {1, 5, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(C_drm_set_drwsys(c.drwsys), 0);
    EXPECT_EQ(C_drm_set_impdwg(c.impdwg), 0);
    EXPECT_EQ(C_drm_get_drwsys(), c.drwsys);
    EXPECT_EQ(C_drm_get_impdwg(), c.expected);
  }
}

}  // namespace
