// General files and directories through IPkGfl, and the drive class
// IPkDwgM: open/write/seek/read/close, rename and delete with the store's
// own files protected, times, temporary names, directory listings,
// attributes, device checks against the drive table, and the store tree.
#include <utime.h>

#include "pklio_env.h"
#include "win/files.h"

using namespace pktest;

namespace {

class PkGfl : public PkEnv {
 protected:
  // The base environment comes first, since the object is used on the drives it sets up. A failed
  // ASSERT here makes GoogleTest skip the test body, so the tests use gfl_ without a null check.
  void SetUp() override {
    PkEnv::SetUp();
    gfl_ = create_com<IPkGfl>(CLSID_PkGfl, IID_IPkGfl);
    ASSERT_NE(gfl_, nullptr);
  }
  // Runs even when SetUp failed, hence the null check. The object is released while the base
  // environment still stands.
  void TearDown() override {
    if (gfl_) gfl_->Release();
    PkEnv::TearDown();
  }
  // Mode 0 needs an existing file and opens it for reading; mode 1 creates the file or empties one
  // that is there. The caller closes the handle.
  int16_t open(const std::string& path, int16_t mode, int32_t* h) {
    int16_t st = -1;
    gfl_->Open(Bstr("H"), Bstr(path), mode, h, &st);
    return st;
  }
  int16_t rename(const std::string& a, const std::string& b) {
    int16_t st = -1;
    gfl_->Rename(Bstr("H"), Bstr(a), Bstr(b), &st);
    return st;
  }
  int16_t del(const std::string& a) {
    int16_t st = -1;
    gfl_->Delete(Bstr("H"), Bstr(a), &st);
    return st;
  }
  // The returned BSTR belongs to the caller, so its text is copied before it is freed. name starts
  // null and SysFreeString accepts null, so a call that hands out no name needs no special path.
  std::string gtname(const std::string& d, const std::string& templ, int16_t* st) {
    BSTR name = nullptr;
    gfl_->Gtname(Bstr("H"), Bstr(d), Bstr(templ), &name, st);
    std::string s = text_of(name);
    SysFreeString(name);
    return s;
  }
  IPkGfl* gfl_ = nullptr;
};

TEST_F(PkGfl, OpenWriteSeekReadClose) {
  int32_t h = -1;
  ASSERT_EQ(open("C:\\WORK\\G.DAT", 1, &h), 0);
  Var data;
  make_bytes(data, "0123456789", 10);
  int32_t n = -1;
  int16_t st = -1;
  gfl_->Write(h, 10, data.v, &n, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 10);
  int32_t pos = -1;
  // The write left the position at 10. An answer of 6 shows that the offset counts from the start
  // of the file; from the current position or the end it would be 16.
  gfl_->Seek(h, 0, 6, &pos, &st);
  EXPECT_EQ(pos, 6);
  Var got;
  gfl_->Read(h, 10, &got, &n, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 4);  // 4 bytes before the end
  std::vector<uint8_t> b = got.bytes();
  ASSERT_EQ(b.size(), 10u);  // the array has the requested length
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "6789");
  Var end;
  // Reading at the end is no error: the status stays 0 and only the count of 0 tells the caller
  // that the data has run out.
  gfl_->Read(h, 10, &end, &n, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 0);
  gfl_->Close(h, &st);
  EXPECT_EQ(st, 0);
  // st still holds 0 from the first close, so the second call must store its own failure for the
  // closed handle.
  gfl_->Close(h, &st);
  EXPECT_EQ(st, VGSV_IOERR);
  // Mode 1 on an existing file starts it empty again.
  ASSERT_EQ(open("C:\\WORK\\G.DAT", 1, &h), 0);
  gfl_->Close(h, &st);
  EXPECT_EQ(host_read("G.DAT").size(), 0u);
}

TEST_F(PkGfl, OpenAndWriteFailures) {
  int32_t h = 5;
  EXPECT_EQ(open("C:\\WORK\\MISSING.DAT", 0, &h), VGSV_NOTFOUND);
  EXPECT_EQ(open("C:\\NODIR\\X.DAT", 1, &h), VGSV_NODIR);
  // Mode 0 doesn't create a file, so RO.DAT is first made in mode 1, closed, and opened again for
  // reading.
  ASSERT_EQ(open("C:\\WORK\\RO.DAT", 1, &h), 0);
  int16_t st = -1;
  gfl_->Close(h, &st);
  ASSERT_EQ(open("C:\\WORK\\RO.DAT", 0, &h), 0);  // read only
  Var data;
  make_bytes(data, "abc", 3);
  // Starts at 9 so that the 0 expected after the failed write must come from the call.
  int32_t n = 9;
  gfl_->Write(h, 3, data.v, &n, &st);
  EXPECT_EQ(st, VGSV_IOERR);  // a failed write is a failure, not 0 with -1
  EXPECT_EQ(n, 0);
  // The handle is still read-only, yet the answer is VGSV_BADARG and not VGSV_IOERR: the length is
  // checked against the array before the write is tried.
  gfl_->Write(h, 4, data.v, &n, &st);
  EXPECT_EQ(st, VGSV_BADARG);  // more bytes than the array holds
  Var words;
  // Eight 16-bit values hold 16 bytes, so a length of 2 would fit; it is the element type that
  // gets the array refused.
  words.v.vt = VT_ARRAY | VT_I2;
  words.v.parray = SafeArrayCreateVector(VT_I2, 0, 8);
  gfl_->Write(h, 2, words.v, &n, &st);
  EXPECT_EQ(st, VGSV_BADARG);
  gfl_->Close(h, &st);
}

TEST_F(PkGfl, RenameAndDeleteProtectTheStoreFiles) {
  mkdir((drive_c_ + "/VGRAPH").c_str(), 0700);
  mkdir((drive_c_ + "/VGRAPH/GRP1").c_str(), 0700);
  mkdir((drive_c_ + "/VGRAPH/GRP1/USER01").c_str(), 0700);
  ASSERT_TRUE(v3fix::write_file(drive_c_ + "/VGRAPH/GRP1/VG000123.XXX", {1}));
  ASSERT_TRUE(v3fix::write_file(drive_c_ + "/VGRAPH/GRP1/USER01/VG000123.H01", {1}));
  host_write("A.DAT", {1, 2});
  host_write("B.DAT", {3});
  // Both store files exist, so VGSV_IOERR is the refusal itself; a missing file answers
  // VGSV_NOTFOUND, as the last delete of this test shows. The group folder and the user folder
  // below it are both covered.
  EXPECT_EQ(rename("C:\\VGRAPH\\GRP1\\VG000123.XXX", "C:\\WORK\\Z.DAT"), VGSV_IOERR);
  EXPECT_EQ(del("C:\\VGRAPH\\GRP1\\VG000123.XXX"), VGSV_IOERR);
  EXPECT_EQ(del("C:\\VGRAPH\\GRP1\\USER01\\VG000123.H01"), VGSV_IOERR);
  // A.DAT has to survive the two refused renames, because the third one moves it to C.DAT and its
  // bytes 1, 2 are then compared. B.DAT holds other content.
  EXPECT_EQ(rename("C:\\WORK\\A.DAT", "C:\\WORK\\B.DAT"), VGSV_EXISTS);
  EXPECT_EQ(rename("C:\\WORK\\A.DAT", "C:\\NODIR\\B.DAT"), VGSV_NODIR);
  EXPECT_EQ(rename("C:\\WORK\\A.DAT", "C:\\WORK\\C.DAT"), 0);
  EXPECT_EQ(host_read("C.DAT"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(del("C:\\WORK\\C.DAT"), 0);
  EXPECT_FALSE(host_exists("C.DAT"));
  EXPECT_EQ(del("C:\\WORK\\C.DAT"), VGSV_NOTFOUND);
}

// The folder of a named file must exist and be a folder; only then does the
// file itself count.
TEST_F(PkGfl, FolderOfTheFileIsCheckedFirst) {
  host_write("F.DAT", {1});
  struct Case {
    const char* path;
    // The rows part a missing file in a good folder from a bad folder. In the fourth row the
    // parent F.DAT exists but is a file, which counts as no folder.
    int16_t want;
  } cases[] = {{"C:\\WORK\\F.DAT", 0},
               {"C:\\WORK\\NONE.DAT", VGSV_NOTFOUND},
               {"C:\\NODIR\\F.DAT", VGSV_NODIR},
               {"C:\\WORK\\F.DAT\\X.DAT", VGSV_NODIR},
               {"\\\\\\BAD\\X.DAT", VGSV_NODIR}};
  for (const Case& c : cases) {
    Var none, got;
    int16_t st = -1;
    // Mode 1 only reads the time, so the rows can share F.DAT without changing it.
    gfl_->Time(Bstr("H"), Bstr(c.path), 1, none.v, &got, &st);
    EXPECT_EQ(st, c.want) << c.path;
  }
}

TEST_F(PkGfl, TimeSetAndGet) {
  host_write("T.DAT", {1});
  // Year, month, day, hour, minute and second. Mode 2 sets them and mode 1 must give the same six
  // values back.
  int16_t set[6] = {2003, 12, 5, 10, 30, 8};
  Var in, out;
  ASSERT_TRUE(pk_new_shorts(&in.v, set, 6));
  int16_t st = -1;
  gfl_->Time(Bstr("H"), Bstr("C:\\WORK\\T.DAT"), 2, in.v, &out, &st);
  EXPECT_EQ(st, 0);
  Var got;
  Var none;
  gfl_->Time(Bstr("H"), Bstr("C:\\WORK\\T.DAT"), 1, none.v, &got, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(got.shorts(), std::vector<int16_t>(set, set + 6));
  Var bytes;
  // Six elements again, but bytes instead of 16-bit values: the right count doesn't make up for
  // the wrong type.
  make_bytes(bytes, "abcdef", 6);
  gfl_->Time(Bstr("H"), Bstr("C:\\WORK\\T.DAT"), 2, bytes.v, &out, &st);
  EXPECT_EQ(st, VGSV_BADARG);
}

TEST_F(PkGfl, TemporaryNamesAreReservedInTurn) {
  int16_t st = -1;
  EXPECT_EQ(gtname(dir(), "TMP????.LST", &st), "TMP0000.LST");
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(host_exists("TMP0000.LST"));
  // The number has four digits whether the template has four question marks, two or none. This
  // template therefore leads to the same names as the one before, finds TMP0000.LST already on
  // disk and moves on to 0001. Without question marks the digits go at the end, as with PLAIN.
  EXPECT_EQ(gtname(dir(), "TMP??.LST", &st), "TMP0001.LST");
  EXPECT_EQ(gtname(dir(), "PLAIN", &st), "PLAIN0000");
  gtname("C:\\NODIR", "X????", &st);
  EXPECT_EQ(st, VGSV_NODIR);
}

// With all 1000 names of a template taken, no name is made: status 2, no
// name handed out and no file touched.
TEST_F(PkGfl, TemporaryNamesAllTakenGive2) {
  // Takes T0000.X to T0999.X. The single question mark of T?.X still stands for four digits, so
  // these are the names it would try; the numbering stops at 999 although four digits could go on.
  for (int n = 0; n < 1000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "T%04d.X", n);
    host_write(name, {});
  }
  int16_t st = -1;
  EXPECT_EQ(gtname(dir(), "T?.X", &st), "");
  EXPECT_EQ(st, VGSV_NOTFOUND);
  EXPECT_EQ(gtname(dir(), "U????.X", &st), "U0000.X");  // another template still has room
  EXPECT_EQ(st, 0);
}

// Dirrename: the old folder's parent, the old folder, the new folder's
// parent, a new name already there, and an old name that is no folder.
TEST_F(PkGfl, FolderRenameRefusals) {
  ASSERT_TRUE(CreateDirectoryA("C:\\WORK\\OLD", nullptr));
  ASSERT_TRUE(CreateDirectoryA("C:\\WORK\\TAKEN", nullptr));
  host_write("FILE.DAT", {1});
  host_write("OLD/IN.DAT", {2});
  struct Case {
    const char* from;
    const char* to;
    // The order matters: the refused rows need OLD still in place, so the one rename that succeeds
    // comes last. A new name counts as taken whether a folder or a file holds it.
    int16_t want;
  } cases[] = {
      {"C:\\NOPE\\OLD", "C:\\WORK\\NEW", VGSV_NODIR},
      {"C:\\WORK\\NONE", "C:\\WORK\\NEW", VGSV_NODIR},
      {"C:\\WORK\\OLD", "C:\\NOPE\\NEW", VGSV_NODIR},
      {"C:\\WORK\\OLD", "C:\\WORK\\TAKEN", VGSV_EXISTS},
      {"C:\\WORK\\OLD", "C:\\WORK\\FILE.DAT", VGSV_EXISTS},
      {"C:\\WORK\\FILE.DAT", "C:\\WORK\\NEW", VGSV_PROTECTED},
      {"C:\\WORK\\OLD", "C:\\WORK\\NEW", 0},
  };
  for (const Case& c : cases) {
    int16_t st = -1;
    gfl_->Dirrename(Bstr("H"), Bstr(c.from), Bstr(c.to), &st);
    EXPECT_EQ(st, c.want) << c.from << " -> " << c.to;
  }
  // The folder moved with its content, and the refused rows left FILE.DAT and TAKEN where they
  // were.
  EXPECT_FALSE(host_exists("OLD"));
  EXPECT_EQ(host_read("NEW/IN.DAT"), std::vector<uint8_t>{2});
  EXPECT_TRUE(host_exists("FILE.DAT"));
  EXPECT_TRUE(host_exists("TAKEN"));
}

TEST_F(PkGfl, DirectoryCheckMakeRemoveRenameAndList) {
  int16_t st = -1;
  gfl_->Ckdir(Bstr("H"), Bstr("C:\\WORK\\SUB"), &st);
  EXPECT_EQ(st, VGSV_NODIR);
  // SUB doesn't exist yet, and Mkdir doesn't create missing parents. The same four calls succeed
  // once SUB has been made.
  for (const char* d : {"A", "B", "C", "D"}) {
    gfl_->Mkdir(Bstr("H"), Bstr(std::string("C:\\WORK\\SUB\\") + d), &st);
    EXPECT_EQ(st, VGSV_NODIR) << "parent missing";
  }
  gfl_->Mkdir(Bstr("H"), Bstr("C:\\WORK\\SUB"), &st);
  EXPECT_EQ(st, 0);
  for (const char* d : {"A", "B", "C", "D"}) {
    gfl_->Mkdir(Bstr("H"), Bstr(std::string("C:\\WORK\\SUB\\") + d), &st);
    EXPECT_EQ(st, 0);
  }
  host_write("SUB/FILE.DAT", {1});
  gfl_->Ckdir(Bstr("H"), Bstr("C:\\WORK\\SUB"), &st);
  EXPECT_EQ(st, 0);
  gfl_->Ckdir(Bstr("H"), Bstr("C:\\WORK\\SUB\\FILE.DAT"), &st);
  EXPECT_EQ(st, VGSV_NODIR);

  int32_t count = -1;
  Var names;
  // Asks for entries 1 to 10 and gets 4: the range may run past the end, and FILE.DAT isn't
  // counted because only folders are listed.
  gfl_->Sbdir(Bstr("H"), Bstr("C:\\WORK\\SUB"), 80, 1, 10, &count, &names, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(count, 4);
  SAFEARRAY* sa = pk_array_of(names.v);
  ASSERT_NE(sa, nullptr);
  std::vector<std::string> all;
  for (int i = 0; i < 4; ++i) all.push_back(text_of(static_cast<BSTR*>(sa->pvData)[i]));
  Var page;
  // Both ends of the range count, so 2 to 3 gives two entries. They are compared with entries 2
  // and 3 of the full list, which keeps the test free of any assumed folder order.
  gfl_->Sbdir(Bstr("H"), Bstr("C:\\WORK\\SUB"), 80, 2, 3, &count, &page, &st);
  ASSERT_EQ(count, 2);
  SAFEARRAY* ps = pk_array_of(page.v);
  EXPECT_EQ(text_of(static_cast<BSTR*>(ps->pvData)[0]), all[1]);
  EXPECT_EQ(text_of(static_cast<BSTR*>(ps->pvData)[1]), all[2]);
  Var w;
  gfl_->Sbdirw(Bstr("H"), Bstr("C:\\WORK\\SUB"), Bstr("C"), 80, 1, 5, &count, &w, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(count, 1);
  Var empty;
  // A folder without subfolders has a status of its own, and the output VARIANT stays empty
  // instead of holding an array of length 0.
  gfl_->Sbdir(Bstr("H"), Bstr("C:\\WORK\\SUB\\A"), 80, 1, 3, &count, &empty, &st);
  EXPECT_EQ(st, VGSV_NOTHING);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(empty.v.vt, VT_EMPTY);
  // A range whose first entry lies after its last is refused here, not turned round.
  gfl_->Sbdir(Bstr("H"), Bstr("C:\\WORK\\SUB"), 80, 3, 2, &count, &empty, &st);
  EXPECT_EQ(st, VGSV_BADARG);

  BSTR found = nullptr;
  gfl_->Namefind(Bstr("H"), Bstr("C:\\WORK\\SUB"), Bstr("*.DAT"), 1, &found, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(text_of(found), "FILE.DAT");
  SysFreeString(found);
  found = nullptr;
  // The number picks the match. SUB holds one .DAT file, so 1 finds it and 2 finds nothing.
  gfl_->Namefind(Bstr("H"), Bstr("C:\\WORK\\SUB"), Bstr("*.DAT"), 2, &found, &st);
  EXPECT_EQ(st, VGSV_NOTFOUND);

  gfl_->Dirrename(Bstr("H"), Bstr("C:\\WORK\\SUB\\A"), Bstr("C:\\WORK\\SUB\\B"), &st);
  EXPECT_EQ(st, VGSV_EXISTS);
  // A becomes E here, and the removals below work on E: the first succeeds and the second finds no
  // folder.
  gfl_->Dirrename(Bstr("H"), Bstr("C:\\WORK\\SUB\\A"), Bstr("C:\\WORK\\SUB\\E"), &st);
  EXPECT_EQ(st, 0);
  gfl_->Rmdir(Bstr("H"), Bstr("C:\\WORK\\SUB\\FILE.DAT"), &st);
  EXPECT_EQ(st, VGSV_PROTECTED);
  gfl_->Rmdir(Bstr("H"), Bstr("C:\\WORK\\SUB\\E"), &st);
  EXPECT_EQ(st, 0);
  gfl_->Rmdir(Bstr("H"), Bstr("C:\\WORK\\SUB\\E"), &st);
  EXPECT_EQ(st, VGSV_NODIR);
}

TEST_F(PkGfl, SizeAccessAndAttributes) {
  host_write("S.DAT", std::vector<uint8_t>(1234, 7));
  int32_t size = -1;
  int16_t st = -1;
  gfl_->Getsize(Bstr("H"), Bstr("C:\\WORK\\S.DAT"), &size, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(size, 1234);
  gfl_->Access(Bstr("H"), Bstr("C:\\WORK\\NONE.DAT"), 0, &st);
  EXPECT_EQ(st, VGSV_NOTFOUND);
  ASSERT_TRUE(SetFileAttributesA("C:\\WORK\\S.DAT", FILE_ATTRIBUTE_READONLY));
  int32_t attr = -1;
  // Mode 1 reports only the bits asked for in the mask: with 0x3 the read-only bit 0x1 comes back
  // and 0x2 is still clear.
  gfl_->Fileattr(Bstr("H"), Bstr(dir()), Bstr("S.DAT"), 1, 0x3, 0, &attr, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(attr, 0x1);
  gfl_->Fileattr(Bstr("H"), Bstr(dir()), Bstr("S.DAT"), 2, 0x2, 0x2, &attr, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(attr & 1, 0);  // the new attribute word: no longer read-only
  // The query gives 0x3, so setting 0x2 under the mask 0x2 left bit 0x1 in place. Bit 0x400 is
  // asked for as well but isn't set until the next call.
  gfl_->Fileattr(Bstr("H"), Bstr(dir()), Bstr("S.DAT"), 1, 0x403, 0, &attr, &st);
  EXPECT_EQ(attr, 0x3);
  gfl_->Fileattr(Bstr("H"), Bstr(dir()), Bstr("S.DAT"), 2, 0x400, 0x400, &attr, &st);
  gfl_->Fileattr(Bstr("H"), Bstr(dir()), Bstr("S.DAT"), 1, 0x400, 0, &attr, &st);
  EXPECT_EQ(attr, 0x400);
  // Filled with 9 so that the zeros expected after the failure must have been stored by the call.
  uint32_t v[6] = {9, 9, 9, 9, 9, 9};
  gfl_->Dspace2(Bstr("H"), Bstr("C:\\NODIR"), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &st);
  EXPECT_EQ(st, VGSV_NOTFOUND);
  for (uint32_t x : v) EXPECT_EQ(x, 0u);
}

TEST_F(PkGfl, AttributeQueryOfWhatIsNotThere) {
  host_write("S.DAT", {1});
  ASSERT_TRUE(CreateDirectoryA("C:\\WORK\\SUB", nullptr));
  struct Case {
    std::string dir;
    const char* name;
    int16_t want;
    int32_t attr;
  } cases[] = {{dir(), "S.DAT", 0, 0x200},
               {dir(), "SUB", 0, 0x2000},
               {dir(), "NONE.DAT", VGSV_NOTFOUND, 0},
               {"C:\\NODIR", "S.DAT", VGSV_NODIR, 0}};
  for (const Case& c : cases) {
    int32_t attr = -1;
    int16_t st = -1;
    gfl_->Fileattr(Bstr("H"), Bstr(c.dir), Bstr(c.name), 1, 0x2200, 0, &attr, &st);
    EXPECT_EQ(st, c.want) << c.dir << " " << c.name;
    EXPECT_EQ(attr, c.attr) << c.name;
  }
}

TEST_F(PkGfl, DeviceCheckFollowsTheDriveTable) {
  std::string r = home_ + "/drive_r";
  setenv("VG_DRIVE_R", r.c_str(), 1);  // directory missing: present but not ready
  setenv("VG_DRIVE_R_TYPE", "removable", 1);
  // N: leads to the same host folder as C:, so the different type reported for it comes from the
  // table's variables and not from the disk.
  setenv("VG_DRIVE_N", drive_c_.c_str(), 1);
  setenv("VG_DRIVE_N_TYPE", "remote", 1);
  setenv("VG_DRIVE_N_FS", "NFS", 1);
  struct Case {
    const char* path;
    int32_t typ, sts, fmt;
  } cases[] = {{"C:\\WORK", 3, 1, 3}, {"R:", 2, 2, 0}, {"N:\\X", 4, 0, 3}};
  // The types agree with the Win32 drive types: 2 removable, 3 fixed, 4 remote. R: still answers
  // status 0, as a drive that isn't ready is a result and not a failed call.
  for (const Case& c : cases) {
    int32_t typ = -1, sts = -1, fmt = -1, fre = -1;
    int16_t st = -1;
    gfl_->Devcheck(Bstr("H"), Bstr(c.path), &typ, &sts, &fmt, &fre, &st);
    EXPECT_EQ(st, 0) << c.path;
    EXPECT_EQ(typ, c.typ) << c.path;
    EXPECT_EQ(sts, c.sts) << c.path;
    EXPECT_EQ(fmt, c.fmt) << c.path;
  }
  // The environment belongs to the whole process, so drives left set would show up in later tests.
  // The loop uses EXPECT, which doesn't return early and so lets these lines run.
  unsetenv("VG_DRIVE_R");
  unsetenv("VG_DRIVE_R_TYPE");
  unsetenv("VG_DRIVE_N");
  unsetenv("VG_DRIVE_N_TYPE");
  unsetenv("VG_DRIVE_N_FS");
}

// A folder given as a native path, with or without its trailing slash:
// its free space and device check are known, and a list file written there
// through the general-file class reads back.
TEST_F(PkGfl, ANativeFolderHasFreeSpaceAndTakesAListFile) {
  for (const std::string& folder : {host(), host() + "/"}) {
    SCOPED_TRACE(folder);
    int32_t fre = -1;
    int16_t st = -1;
    gfl_->Dspace(Bstr("H"), Bstr(folder), &fre, &st);
    EXPECT_EQ(st, 0);
    EXPECT_GE(fre, 0);
    int32_t typ = -1, sts = -1, fmt = -1;
    // Reset so that the check below can't pass on the value left by Dspace.
    fre = -1;
    gfl_->Devcheck(Bstr("H"), Bstr(folder), &typ, &sts, &fmt, &fre, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(typ, 3);
    EXPECT_GE(fre, 0);
  }
  int32_t h = -1;
  ASSERT_EQ(open(host("LIST.LST"), 1, &h), 0);
  Var data;
  // Two lines of 9 characters, each with CR and LF, make the 22 bytes. Reading them back unchanged
  // shows that line ends aren't translated.
  make_bytes(data, "A1234.VGD\r\nB5678.VGD\r\n", 22);
  int32_t n = -1;
  int16_t st = -1;
  gfl_->Write(h, 22, data.v, &n, &st);
  EXPECT_EQ(st, 0);
  gfl_->Close(h, &st);
  EXPECT_EQ(st, 0);
  const std::vector<uint8_t> back = host_read("LIST.LST");
  EXPECT_EQ(std::string(back.begin(), back.end()), "A1234.VGD\r\nB5678.VGD\r\n");
}

TEST_F(PkGfl, DriveClassBuildsAndChecksTheStoreTree) {
  IPkDwgM* m = create_com<IPkDwgM>(CLSID_PkDwgM, IID_IPkDwgM);
  ASSERT_NE(m, nullptr);
  int16_t st = -1;
  m->Ckdir(Bstr("H"), Bstr("C:\\DATA"), Bstr("GRP1"), Bstr("USER01"), 3, &st);
  EXPECT_EQ(st, VGSV_NOVGRAPH);
  // Level 1 makes the store folder and the group but not the user. The tree goes to C:\VGRAPH
  // although the path names C:\DATA: only the drive part counts.
  m->Mkdir(Bstr("H"), Bstr("C:\\DATA"), Bstr("GRP1"), Bstr("USER01"), 1, &st);
  EXPECT_EQ(st, 0);
  struct stat sb;
  EXPECT_EQ(stat((drive_c_ + "/VGRAPH/GRP1").c_str(), &sb), 0);
  EXPECT_NE(stat((drive_c_ + "/VGRAPH/GRP1/USER01").c_str(), &sb), 0);
  m->Ckdir(Bstr("H"), Bstr("C:"), Bstr("GRP1"), Bstr("USER01"), 3, &st);
  EXPECT_EQ(st, VGSV_NOUSER);
  m->Mkdir(Bstr("H"), Bstr("C:"), Bstr("GRP1"), Bstr("USER01"), 3, &st);
  m->Ckdir(Bstr("H"), Bstr("C:"), Bstr("GRP1"), Bstr("USER01"), 3, &st);
  EXPECT_EQ(st, 0);
  // Level 3 checks from the top down and reports the first part that is missing: the store folder,
  // then the group, then the user.
  m->Ckdir(Bstr("H"), Bstr("C:"), Bstr("GRP2"), Bstr(""), 3, &st);
  EXPECT_EQ(st, VGSV_NOGROUP);
  m->Ckdir(Bstr("H"), Bstr("Q:"), Bstr(""), Bstr(""), 3, &st);
  EXPECT_EQ(st, VGSV_NODRIVE);
  m->Rmdir(Bstr("H"), Bstr("C:"), Bstr("GRP1"), Bstr(""), 1, &st);
  EXPECT_NE(st, 0);  // still holds the user directory
  EXPECT_EQ(stat((drive_c_ + "/VGRAPH/GRP1/USER01").c_str(), &sb), 0);
  int32_t count = -1;
  Var names;
  m->Vol(Bstr("H"), 1, 26, &count, &names, &st);
  EXPECT_EQ(st, 0);
  ASSERT_GE(count, 1);
  // Entries count from 1 and C: is the first one here; the call below that starts at 0 is refused.
  EXPECT_EQ(text_of(static_cast<BSTR*>(pk_array_of(names.v)->pvData)[0]), "C:");
  Var none;
  m->Vol(Bstr("H"), 0, 3, &count, &none, &st);
  EXPECT_EQ(st, VGSV_BADARG);
  int32_t fre = -1;
  m->Dspace(Bstr("H"), Bstr("C:\\DATA"), &fre, &st);
  EXPECT_EQ(st, 0);
  EXPECT_GT(fre, 0);
  m->Release();
}

}  // namespace
