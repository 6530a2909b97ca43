// Drafting file access over models built in memory (road_fakes.h): the
// drawing information with its name, date and title, the file's own drawing,
// overlay members (visible entries, numbering, names, colours), members that
// cannot be loaded or whose names leave the file's directory, failures of
// the preparation, the privilege settings, and close.
#include "road_env.h"
#include "road_fakes.h"
#include "roadfix.h"

#include "dwgfile.h"
#include "mltmi.h"
#include "ovut2.h"
#include "qdimport.h"
#include "qdroad.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using roadfake::state;

TEST(RoadDates, DayOfTheYearBecomesMonthAndDay) {
  struct Case {
    const char* data;
    int32_t month, day;
  } cases[] = {{"98045", 2, 14}, {"00060", 2, 29}, {"01060", 3, 1}, {"99365", 12, 31}, {"96366", 12, 31},
               {"00366", 12, 31}, {"01001", 1, 1},  {"99366", 0, 0},  {"99000", 0, 0},  {"9x045", 0, 0}};
  for (const Case& c : cases) {
    int32_t m = -1, d = -1;
    local_drmday(c.data, &m, &d);
    EXPECT_EQ(m, c.month) << c.data;
    EXPECT_EQ(d, c.day) << c.data;
  }
}

namespace {

roadfix::Member member(const char* name, int16_t sho = 1, int16_t color = 0, int16_t status = 1) {
  roadfix::Member m;
  m.name = name;
  m.sho = sho;
  m.color = color;
  m.status = status;
  return m;
}

// An overlay drawing ASSY with the given entries; members PLATE (two views)
// and BOLT exist beside it.
void overlay_files(std::vector<roadfix::Member> members) {
  roadfix::Drawing assy;
  assy.overlay_table = true;
  assy.members = std::move(members);
  state().files["ASSY.VGD"] = assy;
  roadfix::Drawing plate;
  plate.views = 2;
  plate.title = "PLATE TITLE";
  plate.date = "2000060 ";
  state().files["PLATE.VGD"] = plate;
  state().files["BOLT.VGD"] = roadfix::Drawing{};
}

}  // namespace

class RoadFile : public RoadHome {
 protected:
  // The stand-ins' files and counters are the program's: each test starts
  // from none.
  void SetUp() override {
    state() = roadfake::State{};
    RoadHome::SetUp();
  }
  std::string dirpath() const { return dir_ + "/files/"; }
  std::string load(const std::string& name) const { return dirpath() + "|" + name; }
};

TEST_F(RoadFile, FileWithoutOverlayTableIsOneDrawing) {
  roadfix::Drawing d;
  d.title = "FLOOR PLAN   ";
  d.date = "1998045 ";
  state().files["PLAN.V3.VGD"] = d;
  const std::string path = file("PLAN.V3.VGD");
  int32_t mno = -1, count = -1;
  drawinginfo caller{};
  caller.modelno = 77;
  ASSERT_EQ(QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &caller), 1);
  EXPECT_EQ(mno, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(caller.modelno, 77);  // untouched without an overlay table
  EXPECT_EQ(state().loads, std::vector<std::string>{load("PLAN.V3.VGD")});
  EXPECT_EQ(AC_OV.modeltype, 200);
  EXPECT_EQ(AC_OV.ov_color, 0);

  drawinginfo info{};
  ASSERT_EQ(QDIMPORT_GetFirstDrawinginfo("dummy", &info), 1);
  EXPECT_STREQ(info.drawingPNFN, "PLAN");
  EXPECT_EQ(info.modelno, 1);
  EXPECT_STREQ(info.year, "1998");
  EXPECT_STREQ(info.mon, "2");
  EXPECT_STREQ(info.day, "14");
  EXPECT_STREQ(info.info, "FLOOR PLAN");
  EXPECT_EQ(QDIMPORT.set_drawinginfo_counter, 1);

  EXPECT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), 1, &mno, &info), 0);
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);  // the reloaded file was closed
  EXPECT_EQ(QDIMPORT.first_drawinginfo_address.next, nullptr);
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 1);  // nothing left in slot 1
  EXPECT_EQ(state().delete_calls, 2);
}

TEST_F(RoadFile, StartUpRunsOnceAndEveryOpenStartsAFreshList) {
  state().files["PLAN.VGD"] = roadfix::Drawing{};
  for (int k = 0; k < 2; ++k) {
    int32_t mno = 0, count = 0;
    ASSERT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, nullptr), 1);
    EXPECT_EQ(QDIMPORT.set_drawinginfo_counter, 1);
    EXPECT_EQ(QDIMPORT.get_drawinginfo_counter, 1);
  }
  EXPECT_EQ(state().sysfile_calls, 1);
  EXPECT_EQ(state().server_calls, 2);
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

TEST_F(RoadFile, DrawingNamesAndTitles) {
  struct Case {
    const char* file;
    std::string title, name, info;
  } cases[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ.VGD", "T", "ABCDEFGHIJKLMNOPQRST", "T"},
      {"NOEXT", std::string(100, 'X'), "NOEXT", std::string(100, 'X')},
      {"P.VGD", std::string(99, 'Y') + " ", "P", std::string(99, 'Y')},
      {"Q.VGD", " " + std::string(99, ' '), "Q", " "},  // the first character is kept
  };
  for (const Case& c : cases) {
    roadfix::Drawing d;
    d.title = c.title;
    state().files[c.file] = d;
    int32_t mno = 0, count = 0;
    ASSERT_EQ(QDIMPORT_OpenDraftFile(file(c.file).c_str(), &mno, &count, nullptr), 1) << c.file;
    drawinginfo info{};
    ASSERT_EQ(QDIMPORT_GetFirstDrawinginfo("dummy", &info), 1);
    EXPECT_STREQ(info.drawingPNFN, c.name.c_str()) << c.file;
    EXPECT_EQ(std::string(info.info), c.info) << c.file;
    (void)QDIMPORT_CloseDraftFile(0);
  }
}

// A relative name is taken from the process's working folder, not from
// the drafting system's current directory (drive C); a Shift-JIS character
// whose second byte is a backslash stays in the base name.
TEST_F(RoadFile, NamesAreSplitInTheFolderTheCallerMeans) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  setenv("VG_CODEPAGE", "932", 1);
  const std::string so = "\x83\x5C";  // katakana so
  struct Case {
    std::string name, load;
  } cases[] = {
      {"files/PLAN.VGD", dir_ + "/files/|PLAN.VGD"},
      {"PLAN.VGD", dir_ + "/|PLAN.VGD"},
      {dir_ + "/files/" + so + ".VGD", dir_ + "/files/|" + so + ".VGD"},
      {"C:\\files\\PLAN.VGD", "C:\\files\\|PLAN.VGD"},
  };
  for (const Case& c : cases) {
    state().loads.clear();
    state().files[c.load.substr(c.load.find('|') + 1)] = roadfix::Drawing{};
    int32_t mno = -1, count = -1;
    EXPECT_EQ(QDIMPORT_OpenDraftFile(c.name.c_str(), &mno, &count, nullptr), 1) << c.name;
    EXPECT_EQ(state().loads, std::vector<std::string>{c.load}) << c.name;
    (void)QDIMPORT_CloseDraftFile(0);
  }
  unsetenv("VG_CODEPAGE");
  ASSERT_EQ(chdir(cwd), 0);
}

// The member suffix is a dot and the file's extension: a file without an
// extension asks for its members with a bare dot.
TEST_F(RoadFile, MemberNameTakesTheSuffixOfTheFileName) {
  struct Case {
    const char* file;
    const char* member;
  } cases[] = {{"ASSY.VGD", "PLATE.VGD"}, {"ASSY", "PLATE."}, {"ASSY.OLD.V3", "PLATE.V3"}};
  for (const Case& c : cases) {
    state().loads.clear();
    overlay_files({member("ASSY"), member("PLATE")});
    state().files[c.file] = state().files["ASSY.VGD"];
    state().files[c.member] = state().files["PLATE.VGD"];
    int32_t mno = -1, count = -1;
    drawinginfo info{};
    ASSERT_EQ(QDIMPORT_OpenDraftFile(file(c.file).c_str(), &mno, &count, &info), 1) << c.file;
    EXPECT_EQ(state().loads, (std::vector<std::string>{load(c.file), load(c.member)})) << c.file;
    (void)QDIMPORT_CloseDraftFile(0);
  }
}

TEST_F(RoadFile, OverlayMembersAreTheVisibleEntriesFromEntryOne) {
  overlay_files({member("ASSY"), member("HIDDEN", 0), member("PLATE", 1, 3), member("BOLT"),
                 member("GONE", 1, 0, 9)});
  const std::string path = file("ASSY.VGD");
  int32_t mno = -1, count = -1;
  drawinginfo caller{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &caller), 1);
  EXPECT_EQ(mno, 2);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(caller.drawingPNFN, "ASSY");  // node 1: the file's own model
  EXPECT_EQ(caller.modelno, 1);
  EXPECT_EQ(state().loads, (std::vector<std::string>{load("ASSY.VGD"), load("PLATE.VGD")}));
  EXPECT_EQ(AC_OV.modeltype, 202);
  EXPECT_EQ(AC_OV.ov_color, 3);
  EXPECT_EQ(MD.cmno, 1);  // the member took the file's place

  drawinginfo info{};
  ASSERT_EQ(QDIMPORT_GetNextDrawinginfo("dummy", &info), 1);  // node 2: member PLATE
  EXPECT_STREQ(info.drawingPNFN, "PLATE               ");  // with the blanks of its entry
  EXPECT_EQ(info.modelno, 2);
  EXPECT_STREQ(info.year, "2000");
  EXPECT_STREQ(info.mon, "2");
  EXPECT_STREQ(info.day, "29");
  EXPECT_STREQ(info.info, "PLATE TITLE");

  int32_t next = -1;
  ASSERT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), 2, &next, &info), 1);
  EXPECT_EQ(next, 3);
  EXPECT_STREQ(info.drawingPNFN, "BOLT                ");
  EXPECT_EQ(info.modelno, 3);
  EXPECT_EQ(AC_OV.ov_color, 0);
  EXPECT_EQ(state().loads.back(), load("BOLT.VGD"));
  EXPECT_EQ(state().loads[2], load("ASSY.VGD"));  // the file is reloaded for its table
  EXPECT_EQ(QDIMPORT.set_drawinginfo_counter, 3);

  EXPECT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), 3, &next, &info), 0);  // entry 4 is deleted
  EXPECT_EQ(next, 3);
  EXPECT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), 4, &next, &info), 0);  // beyond the last entry
  EXPECT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), -1, &next, &info), 0);
  (void)QDIMPORT_CloseDraftFile(0);
}

// Every load starts from a reset overlay state: what the last drawing's
// members left in the overlay table and bookkeeping is gone.
TEST_F(RoadFile, EveryLoadResetsTheOverlayState) {
  overlay_files({member("ASSY"), member("PLATE"), member("BOLT")});
  const std::string path = file("ASSY.VGD");
  auto stale = [] {
    FKOVY2.overlay = 1;
    FKOVY2.maxcur = 7;
    FKOVY2.maxovy = 3;
    FKOVY2.mno[5] = 9;
    FKOVY2.alloc[5] = 1;
    OVLY.FKOVY1[5].status = 1;
  };
  auto reset = [] {
    EXPECT_EQ(FKOVY2.overlay, 0);
    EXPECT_EQ(FKOVY2.maxcur, 0);
    EXPECT_EQ(FKOVY2.maxovy, 200);
    EXPECT_EQ(FKOVY2.alloc[5], 0);
    int32_t active = -1;
    EXPECT_EQ(C_ovut2_getact(&active), 0);
    EXPECT_EQ(C_ovut2_ovchkdrw(2, 5), 2);
  };
  stale();
  int32_t mno = -1, count = -1;
  drawinginfo info{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info), 1);
  reset();
  stale();
  int32_t next = -1;
  ASSERT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), mno, &next, &info), 1);
  reset();
  (void)QDIMPORT_CloseDraftFile(0);
}

TEST_F(RoadFile, NoVisibleEntryAfterEntryZeroKeepsTheFilesOwnModel) {
  overlay_files({member("ASSY"), member("PLATE", 0), member("BOLT", 1, 0, 9)});
  int32_t mno = -1, count = -1;
  drawinginfo caller{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file("ASSY.VGD").c_str(), &mno, &count, &caller), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(mno, MD.amno);
  EXPECT_EQ(mno, 1);
  EXPECT_EQ(state().loads.size(), 1u);
  EXPECT_EQ(AC_OV.modeltype, 200);
  EXPECT_STREQ(caller.drawingPNFN, "ASSY");
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

TEST_F(RoadFile, MembersThatCannotBeLoaded) {
  // Open: the first visible member is missing.
  overlay_files({member("ASSY"), member("MISSING"), member("PLATE")});
  int32_t mno = 0, count = 0, next = 0;
  drawinginfo info{};
  EXPECT_EQ(QDIMPORT_OpenDraftFile(file("ASSY.VGD").c_str(), &mno, &count, &info), 0);
  (void)QDIMPORT_CloseDraftFile(0);

  // Next: the second member is missing; the first stays delivered.
  overlay_files({member("ASSY"), member("PLATE"), member("MISSING"), member("BOLT")});
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file("ASSY.VGD").c_str(), &mno, &count, &info), 1);
  EXPECT_EQ(mno, 1);
  EXPECT_EQ(QDIMPORT_GetNextDrawing(file("ASSY.VGD").c_str(), 1, &next, &info), 0);
  EXPECT_EQ(state().loads.back(), load("MISSING.VGD"));
  EXPECT_EQ(QDIMPORT.set_drawinginfo_counter, 2);
  (void)QDIMPORT_CloseDraftFile(0);
}

// A member refused before any load says why as a missing one does: its file
// is not one of the folder's.
void expect_refused_member(const std::string& which) {
  int32_t rcode = 0, status = 0;
  EXPECT_EQ(QDIMPORT_GetLoadFailure(&rcode, &status), 1) << which;
  EXPECT_EQ(rcode, KZ_LOAD_FAILED) << which;
  EXPECT_EQ(status, KZ_CALL_NOT_FOUND) << which;
}

TEST_F(RoadFile, MemberNamesLeavingTheDirectoryAreRefused) {
  for (const char* bad : {"..\\SECRET", "SUB/PART", "C:PART", "..", "A\\B"}) {
    state().loads.clear();
    overlay_files({member("ASSY"), member(bad)});
    state().files[std::string(bad) + ".VGD"] = roadfix::Drawing{};
    int32_t mno = 0, count = 0;
    drawinginfo info{};
    EXPECT_EQ(QDIMPORT_OpenDraftFile(file("ASSY.VGD").c_str(), &mno, &count, &info), 0) << bad;
    EXPECT_EQ(state().loads, std::vector<std::string>{load("ASSY.VGD")}) << bad;
    expect_refused_member(bad);
    (void)QDIMPORT_CloseDraftFile(0);
  }
}

// A member's file is found in the folder whatever the case of its letters,
// through a native folder as through a drive.
TEST_F(RoadFile, MemberFilesAreFoundWithoutLetterCase) {
  ASSERT_EQ(std::system(("touch '" + file("plate.vgd") + "'").c_str()), 0);
  setenv("VG_DRIVE_F", (dir_ + "/files").c_str(), 1);
  for (const std::string& path : {file("ASSY.VGD"), std::string("F:\\ASSY.VGD")}) {
    state().loads.clear();
    overlay_files({member("ASSY"), member("PLATE")});
    state().files["plate.vgd"] = state().files["PLATE.VGD"];
    state().files.erase("PLATE.VGD");
    int32_t mno = 0, count = 0;
    drawinginfo info{};
    EXPECT_EQ(QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info), 1) << path;
    ASSERT_EQ(state().loads.size(), 2u) << path;
    EXPECT_EQ(state().loads[1].substr(state().loads[1].find('|')), "|plate.vgd") << path;
    (void)QDIMPORT_CloseDraftFile(0);
  }
  unsetenv("VG_DRIVE_F");
}

// A member that is a symbolic link must lead to a file inside the folder of
// the drawing (or, on a drive, inside that drive); one leading out is refused
// and nothing is loaded through it.
TEST_F(RoadFile, MemberLinksLeadingOutOfTheFolderAreRefused) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/elsewhere' '" + dir_ + "/files/sub' && touch '" + dir_ +
                         "/elsewhere/SECRET.VGD' '" + dir_ + "/files/sub/BOLT.VGD' && ln -s '" + dir_ +
                         "/elsewhere/SECRET.VGD' '" + file("PLATE.VGD") + "' && ln -s sub/BOLT.VGD '" +
                         file("BOLT.VGD") + "'")
                            .c_str()),
            0);
  struct Case {
    std::string path;  // the drawing as opened
    bool loaded;       // PLATE, the link leading out, is loaded
  } cases[] = {{file("ASSY.VGD"), false}, {"F:\\files\\ASSY.VGD", true}, {"G:\\ASSY.VGD", false}};
  setenv("VG_DRIVE_F", dir_.c_str(), 1);  // the link leads elsewhere on this drive
  setenv("VG_DRIVE_G", (dir_ + "/files").c_str(), 1);
  for (const Case& c : cases) {
    for (const char* name : {"PLATE", "BOLT"}) {
      state().loads.clear();
      overlay_files({member("ASSY"), member(name)});
      int32_t mno = 0, count = 0;
      drawinginfo info{};
      const bool loaded = std::string(name) == "BOLT" || c.loaded;  // BOLT leads inside the folder
      EXPECT_EQ(QDIMPORT_OpenDraftFile(c.path.c_str(), &mno, &count, &info), loaded ? 1 : 0) << c.path << name;
      EXPECT_EQ(state().loads.size(), loaded ? 2u : 1u) << c.path << name;
      if (!loaded) expect_refused_member(c.path + name);
      (void)QDIMPORT_CloseDraftFile(0);
    }
  }
  unsetenv("VG_DRIVE_F");
  unsetenv("VG_DRIVE_G");
}

TEST_F(RoadFile, FailuresBeforeAnyDrawingInformation) {
  state().files["PLAN.VGD"] = roadfix::Drawing{};
  int32_t mno = -1, count = -1;
  state().make_stroktab_result = 0;
  EXPECT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, nullptr), 0);
  EXPECT_EQ(mno, 0);
  EXPECT_EQ(count, 0);
  state().make_stroktab_result = 1;
  state().start_server_result = 0;
  EXPECT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, nullptr), 0);
  state().start_server_result = 1;
  EXPECT_EQ(QDIMPORT_OpenDraftFile(file("OTHER.VGD").c_str(), &mno, &count, nullptr), 0);
  EXPECT_EQ(state().loads, std::vector<std::string>{load("OTHER.VGD")});
  EXPECT_EQ(QDIMPORT.first_drawinginfo_address.next, nullptr);
  EXPECT_EQ(QDIMPORT_OpenDraftFile("", &mno, &count, nullptr), 0);
  EXPECT_EQ(QDIMPORT_OpenDraftFile(nullptr, &mno, &count, nullptr), 0);
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 1);
}

TEST_F(RoadFile, ImportPrivilegeComesFromTheSettings) {
  state().files["PLAN.VGD"] = roadfix::Drawing{};
  int32_t mno = 0, count = 0;
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, nullptr), 1);
  EXPECT_EQ(state().userid, "JFPXWV");
  EXPECT_EQ(state().password, "PLOVE");
  setenv("DEV_ImportUser", "ALICE", 1);
  setenv("DEV_ImportPassword", "S3CRET", 1);
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, nullptr), 1);
  EXPECT_EQ(state().userid, "ALICE");
  EXPECT_EQ(state().password, "S3CRET");
  (void)QDIMPORT_CloseDraftFile(0);
}

// The member files QDIMPORT_GetMemberFile gives, each checked to be the file
// its path names now; a missing one (no identity) marked "missing ".
std::vector<std::string> kept_member_files() {
  std::vector<std::string> names;
  char name[4096];
  uint64_t device = 0, inode = 0;
  for (int32_t i = 0; QDIMPORT_GetMemberFile(i, name, sizeof name, &device, &inode) == 1; ++i) {
    struct stat st {};
    if (device == 0 && inode == 0) {
      EXPECT_NE(stat(name, &st), 0) << name;
      names.push_back(std::string("missing ") + name);
      continue;
    }
    EXPECT_EQ(stat(name, &st), 0) << name;
    EXPECT_EQ(device, uint64_t(st.st_dev)) << name;
    EXPECT_EQ(inode, uint64_t(st.st_ino)) << name;
    names.push_back(name);
  }
  return names;
}

// The member files the loads read are kept from the open on, each file once
// (a second name of the same file is not another), still there after the
// close, and a new open starts from none: a host importing one drawing after
// another is told only the latest drawing's members.
TEST_F(RoadFile, MemberFilesReadAreKeptOnceUntilTheNextOpen) {
  ASSERT_EQ(std::system(("touch '" + file("PLATE.VGD") + "' '" + file("BOLT.VGD") + "' && ln '" + file("BOLT.VGD") +
                         "' '" + file("NUT.VGD") + "'")
                            .c_str()),
            0);
  overlay_files({member("ASSY"), member("PLATE"), member("BOLT"), member("NUT"), member("GONE")});
  state().files["NUT.VGD"] = state().files["BOLT.VGD"];
  state().files["PLAN.VGD"] = roadfix::Drawing{};
  const std::string path = file("ASSY.VGD");
  int32_t mno = 0, count = 0, next = 0;
  drawinginfo info{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info), 1);
  ASSERT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), 1, &next, &info), 1);
  ASSERT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), 2, &next, &info), 1);
  EXPECT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), 3, &next, &info), 0);  // GONE is not there
  (void)QDIMPORT_CloseDraftFile(0);
  EXPECT_EQ(kept_member_files(),
            (std::vector<std::string>{file("PLATE.VGD"), file("BOLT.VGD"), "missing " + file("GONE.VGD")}));
  EXPECT_EQ(QDIMPORT_GetMemberFile(-1, nullptr, 0, nullptr, nullptr), 0);
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, &info), 1);
  (void)QDIMPORT_CloseDraftFile(0);
  EXPECT_EQ(kept_member_files(), std::vector<std::string>{});
}

// A drawing whose model as loaded fails the reader's check (a view-list
// pair names a header past the header area) or that holds elements but
// gives no view (its view list names none) is counted as damaged once,
// with its file, the check's cause and its elements; a sound one is not.
// An overlay import keeps the record of every damaged member, in the order
// found, the first also where the count is asked; the next open starts
// afresh.
TEST_F(RoadFile, DamagedDrawingsAreCountedOnceAndEachIsNamed) {
  struct Case {
    const char* what;
    bool unlisted, outside;
    int32_t views, check, elements;
  } cases[] = {
      {"sound", false, false, 1, 0, 0},
      {"no view", true, false, 0, 0, 3},
      {"failing the check", false, true, 1, DWIO_LIST_OUTSIDE, 0},
      {"both", true, true, 0, DWIO_LIST_OUTSIDE, 3},
  };
  const std::string list_outside = dwgfile_damage_words(DWIO_LIST_OUTSIDE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    roadfix::Drawing d;
    d.lines = 3;
    d.views_unlisted = c.unlisted;
    d.view_list_outside = c.outside;
    state().files["PLAN.VGD"] = d;
    int32_t mno = 0, count = 0;
    ASSERT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, nullptr), 1);
    _qdimport_view view{};
    int32_t views = 0;
    for (int32_t more = QDIMPORT_GetFirstView(&view); more == 1; more = QDIMPORT_GetNextView(&view)) ++views;
    EXPECT_EQ(views, c.views);
    EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
    qdimport_damage first{};
    first.check = -1;
    const bool damaged = c.check != 0 || c.elements != 0;
    EXPECT_EQ(QDIMPORT_GetDamage(&first), damaged ? 1 : 0);  // asked after the close, as the host does
    EXPECT_EQ(first.check, c.check);
    EXPECT_EQ(first.elements, c.elements);
    EXPECT_STREQ(first.name, damaged ? "PLAN.VGD" : "");
    EXPECT_EQ(first.words, c.check != 0 ? list_outside : "");
  }

  // Members: PLATE sound, BENT fails the check and gives no view (found
  // damaged twice: one record), LOST and BROKEN give no view.
  overlay_files({member("ASSY"), member("PLATE"), member("LOST"), member("BENT"), member("BROKEN")});
  roadfix::Drawing lost;
  lost.lines = 2;
  lost.views_unlisted = true;
  roadfix::Drawing bent = lost;
  bent.view_list_outside = true;
  state().files["LOST.VGD"] = lost;
  state().files["BENT.VGD"] = bent;
  state().files["BROKEN.VGD"] = lost;
  const std::string path = file("ASSY.VGD");
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info), 1);
  _qdimport_view view{};
  for (int32_t drawing = 0; drawing < 4; ++drawing) {
    for (int32_t more = QDIMPORT_GetFirstView(&view); more == 1; more = QDIMPORT_GetNextView(&view)) {
    }
    if (drawing < 3) {
      ASSERT_EQ(QDIMPORT_GetNextDrawing(path.c_str(), mno, &mno, &info), 1) << drawing;
    }
  }
  (void)QDIMPORT_CloseDraftFile(0);
  qdimport_damage first{};
  EXPECT_EQ(QDIMPORT_GetDamage(&first), 3);
  EXPECT_STREQ(first.name, "LOST.VGD");
  EXPECT_EQ(first.check, 0);
  EXPECT_EQ(first.elements, 2);
  struct Found {
    const char* name;
    int32_t check, elements;
  } const found[] = {{"LOST.VGD", 0, 2}, {"BENT.VGD", DWIO_LIST_OUTSIDE, 2}, {"BROKEN.VGD", 0, 2}};
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    qdimport_damage d{};
    ASSERT_EQ(QDIMPORT_GetDamagedDrawing(k, &d), 1);
    EXPECT_STREQ(d.name, found[k].name);
    EXPECT_EQ(d.check, found[k].check);
    EXPECT_EQ(d.elements, found[k].elements);
    EXPECT_EQ(d.words, found[k].check != 0 ? list_outside : "");
  }
  for (const int32_t past : {3, -1}) {
    qdimport_damage d{};
    d.check = -1;
    EXPECT_EQ(QDIMPORT_GetDamagedDrawing(past, &d), 0);
    EXPECT_EQ(d.check, 0);
    EXPECT_STREQ(d.name, "");
  }

  state().files["PLAN.VGD"] = roadfix::Drawing{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, nullptr), 1);
  EXPECT_EQ(QDIMPORT_GetDamage(nullptr), 0);
  EXPECT_EQ(QDIMPORT_GetDamagedDrawing(0, nullptr), 0);
  (void)QDIMPORT_CloseDraftFile(0);
}

// A view walk that meets damage hands over what it reaches and notes the
// drawing as damaged, with the views whose walk did and the elements of the
// drawing it could not reach: a walk cut off where a chain's end is not the
// one its class slot names, a chain that runs into another view (whose
// elements are handed over as they are met), a view-list word that names a
// line (the view it should name is not walked: its elements are not
// reached). A sound drawing of the same make is not damaged.
TEST_F(RoadFile, AViewWalkThatMeetsDamageIsNotedWithWhatItCouldNotReach) {
  using Chain = roadfix::Drawing::Chain;
  struct Case {
    const char* what;
    Chain chain;
    int32_t views, segments, walk_views, unreached;
  } cases[] = {
      // Two views of 3 lines and 2 circles each.
      {"sound", Chain::sound, 2, 6, 0, 0},
      {"chain end moved", Chain::end_moved, 2, 6, 1, 2},            // the circles of PV
      {"chain into the next view", Chain::into_next_view, 2, 7, 1, 4},  // PV: line 1 and V1's 3 lines; not 2 lines, 2 circles
      {"list word names a line", Chain::list_names_line, 1, 3, 1, 5},  // V1's 3 lines and 2 circles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    roadfix::Drawing d;
    d.views = 2;
    d.lines = 3;
    d.circles = 2;
    d.chain = c.chain;
    state().files["PLAN.VGD"] = d;
    int32_t mno = 0, count = 0;
    ASSERT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, nullptr), 1);
    _qdimport_view view{};
    int32_t views = 0, segments = 0;
    for (int32_t more = QDIMPORT_GetFirstView(&view); more == 1; more = QDIMPORT_GetNextView(&view)) {
      ++views;
      segmentinfo s{};
      for (int32_t r = QDIMPORT_GetFirstSegment(&view, &s); r == 1; r = QDIMPORT_GetNextSegment(&view, &s)) ++segments;
    }
    EXPECT_EQ(views, c.views);
    EXPECT_EQ(segments, c.segments);
    (void)QDIMPORT_CloseDraftFile(0);
    qdimport_damage first{};
    EXPECT_EQ(QDIMPORT_GetDamage(&first), c.walk_views > 0 ? 1 : 0);
    EXPECT_EQ(first.walk_views, c.walk_views);
    EXPECT_EQ(first.unreached, c.unreached);
    EXPECT_EQ(first.check, 0);
    EXPECT_EQ(first.elements, 0);
  }
}

// A drawing whose every view meets damage costs its walks one count of the
// model, not one a view: 20,000 damaged views of 60,000 elements (a pass
// over the model for each view would take far past the test's time limit).
TEST_F(RoadFile, ManyDamagedViewsAreCountedInOnePass) {
  constexpr int32_t kViews = 8000;
  roadfix::Drawing d;
  d.views = kViews;
  d.lines = 1;
  d.circles = 2;
  d.chain = roadfix::Drawing::Chain::every_end_moved;
  state().files["MANY.VGD"] = d;
  int32_t mno = 0, count = 0;
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file("MANY.VGD").c_str(), &mno, &count, nullptr), 1);
  _qdimport_view view{};
  int32_t views = 0;
  for (int32_t more = QDIMPORT_GetFirstView(&view); more == 1; more = QDIMPORT_GetNextView(&view)) ++views;
  (void)QDIMPORT_CloseDraftFile(0);
  EXPECT_EQ(views, kViews);
  qdimport_damage first{};
  EXPECT_EQ(QDIMPORT_GetDamage(&first), 1);
  EXPECT_EQ(first.walk_views, kViews);
  EXPECT_EQ(first.unreached, 2 * kViews);  // the circles of each view
}

// Every member file the overlay table names is kept from the open on, read
// or not: also when the open fails on its first member, and a member not
// shown, each as a load would find it (in its folder's letter case), a
// missing one as the name a load looks for; not a free entry's file, nor
// one a refused name or a link leading out of the folder would reach.
TEST_F(RoadFile, MemberFilesTheTableNamesAreKeptFromTheOpen) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/elsewhere' '" + dir_ + "/files/SUB' && touch '" + dir_ +
                         "/elsewhere/OUT.VGD' '" + file("plate.vgd") + "' '" + file("BOLT.VGD") + "' '" +
                         file("FREE.VGD") + "' '" + file("SUB/NUT.VGD") + "' && ln -s '" + dir_ +
                         "/elsewhere/OUT.VGD' '" + file("OUT.VGD") + "'")
                            .c_str()),
            0);
  overlay_files({member("ASSY"), member("GONE"), member("PLATE", 0), member("FREE", 1, 0, 9), member("SUB/NUT"),
                 member("OUT"), member("BOLT")});
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  EXPECT_EQ(QDIMPORT_OpenDraftFile(file("ASSY.VGD").c_str(), &mno, &count, &info), 0);  // GONE is missing
  (void)QDIMPORT_CloseDraftFile(0);
  EXPECT_EQ(kept_member_files(),
            (std::vector<std::string>{"missing " + file("GONE.VGD"), file("plate.vgd"), file("BOLT.VGD")}));
}

// A file whose name ends in a blank before its suffix is refused before any
// load, as no such drawing: the store drops the blank, and would read the
// drawing of the name without it.
TEST_F(RoadFile, ANameEndingInABlankIsNoSuchDrawing) {
  state().files["CD.VGD"] = roadfix::Drawing{};
  state().files["CD .VGD"] = roadfix::Drawing{};
  int32_t mno = 0, count = 0;
  EXPECT_EQ(QDIMPORT_OpenDraftFile(file("CD .VGD").c_str(), &mno, &count, nullptr), 0);
  EXPECT_EQ(state().loads, std::vector<std::string>{});
  expect_refused_member("CD .VGD");
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 1);
  EXPECT_EQ(QDIMPORT_OpenDraftFile(file("C D.VGD").c_str(), &mno, &count, nullptr), 0);  // not there
  EXPECT_EQ(state().loads, std::vector<std::string>{load("C D.VGD")});
  (void)QDIMPORT_CloseDraftFile(0);
}
