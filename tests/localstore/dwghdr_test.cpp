// Whole-drawing methods of IPkDwgC: protection and passwords (Attr),
// delete and rename with the header update, the short text and header
// field access, drawing lock files, information packets and compression.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "aplarea.h"
#include "dwgcmprs.h"
#include "pklio_env.h"
#include "win/files.h"

using namespace pktest;

namespace {

class PkDwgHdr : public PkDwgEnv {
 protected:
  struct AttrOut {
    int16_t st = -1;
    std::string pass, sts;
  };
  AttrOut attr(const std::string& name, int32_t op, const std::string& pass) {
    AttrOut o;
    BSTR p = nullptr, s = nullptr;
    dwg_->Attr(Bstr("H"), Bstr(dir()), Bstr(name), op, Bstr(pass), &p, &s, &o.st);
    o.pass = p ? text_of(p) : "<none>";
    o.sts = s ? text_of(s) : "<none>";
    SysFreeString(p);
    SysFreeString(s);
    return o;
  }
  std::string header_field(const std::string& name, size_t off, size_t n) {
    std::vector<uint8_t> f = host_read(name);
    return std::string(f.begin() + long(20 + off), f.begin() + long(20 + off + n));
  }
  // A version-3 drawing whose security character is c (plot label 'P').
  void put_drawing(const std::string& name, char c, int lines = 2) {
    std::vector<uint8_t> f = drawing(lines);
    f[20 + 64] = 'P';
    f[20 + 65] = uint8_t(c);
    std::memcpy(&f[20 + 8], "        ", 8);
    host_write(name, f);
  }
};

TEST_F(PkDwgHdr, PasswordProtectionRoundTrip) {
  put_drawing("P.VGD", '1');
  AttrOut set = attr("P.VGD", 31, "ABC");
  EXPECT_EQ(set.st, 0);
  EXPECT_EQ(set.sts, "P2");
  EXPECT_EQ(header_field("P.VGD", 65, 1), "2");
  EXPECT_EQ(header_field("P.VGD", 8, 8), "ABC     ");
  AttrOut wrong = attr("P.VGD", 32, "XYZ");
  EXPECT_EQ(wrong.st, VGSV_PASSWORD);
  EXPECT_EQ(wrong.sts, "P2");
  EXPECT_EQ(header_field("P.VGD", 65, 1), "2");
  AttrOut query = attr("P.VGD", 7, "");  // kind 0: a plain query
  EXPECT_EQ(query.st, 0);
  EXPECT_EQ(query.pass, "ABC     ");
  EXPECT_EQ(attr("P.VGD", 52, "").st, 0);
  EXPECT_EQ(attr("P.VGD", 21, "").st, VGSV_PROTECTED);  // only from "1"
  AttrOut clear = attr("P.VGD", 32, "ABC");
  EXPECT_EQ(clear.st, 0);
  EXPECT_EQ(clear.sts, "P1");
  EXPECT_EQ(header_field("P.VGD", 8, 8), "        ");
  EXPECT_EQ(attr("MISSING.VGD", 1, "").sts, "<none>");
}

// What is wrong with the named file decides the status of a query, in the
// order folder, file, header.
TEST_F(PkDwgHdr, QueryRefusalsNameTheFirstFault) {
  put_drawing("OK.VGD", '1');
  host_write("NOTADWG.VGD", std::vector<uint8_t>(600, 'x'));
  host_write("SHORT.VGD", std::vector<uint8_t>(100, 0));
  ASSERT_TRUE(CreateDirectoryA("C:\\WORK\\SUB.VGD", nullptr));
  struct Case {
    std::string dir;
    const char* name;
    int16_t want;
  } cases[] = {{dir(), "OK.VGD", 0},
               {dir(), "MISSING.VGD", VGSV_NOTFOUND},
               {dir(), "NOTADWG.VGD", VGSV_NOTV3},
               {dir(), "SHORT.VGD", VGSV_IOERR},
               {dir(), "SUB.VGD", VGSV_NOTV3},
               {"C:\\NODIR", "OK.VGD", VGSV_NODIR}};
  for (const Case& c : cases) {
    int16_t st = -1;
    BSTR p = nullptr, s = nullptr;
    dwg_->Attr(Bstr("H"), Bstr(c.dir), Bstr(c.name), 1, Bstr(""), &p, &s, &st);
    EXPECT_EQ(st, c.want) << c.dir << " " << c.name;
    EXPECT_EQ(p != nullptr, c.want == 0) << c.name;
    SysFreeString(p);
    SysFreeString(s);
  }
}

TEST_F(PkDwgHdr, DeleteAndRenameRespectProtection) {
  put_drawing("S3.VGD", '3');
  put_drawing("S1.VGD", '1');
  put_drawing("OTHER.VGD", '1');
  int16_t st = -1;
  dwg_->Delete(Bstr("H"), Bstr(dir()), Bstr("S3.VGD"), 1, &st);
  EXPECT_EQ(st, VGSV_PROTECTED);
  EXPECT_TRUE(host_exists("S3.VGD"));
  dwg_->Rename(Bstr("H"), Bstr(dir()), Bstr("S1.VGD"), Bstr("OTHER.VGD"), 0, Bstr(""), &st);
  EXPECT_EQ(st, VGSV_EXISTS);
  dwg_->Rename(Bstr("H"), Bstr(dir()), Bstr("S3.VGD"), Bstr("NEW3.VGD"), 1, Bstr(""), &st);
  EXPECT_EQ(st, VGSV_PROTECTED);
  dwg_->Rename(Bstr("H"), Bstr(dir()), Bstr("S1.VGD"), Bstr("RENAMED.VGD"), 1, Bstr(""), &st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(host_exists("S1.VGD"));
  EXPECT_EQ(header_field("RENAMED.VGD", 20, 7), "RENAMED");
  dwg_->Delete(Bstr("H"), Bstr(dir()), Bstr("S3.VGD"), 0, &st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(host_exists("S3.VGD"));
  dwg_->Delete(Bstr("H"), Bstr("C:\\NODIR"), Bstr("S3.VGD"), 0, &st);
  EXPECT_EQ(st, VGSV_NODIR);
}

TEST_F(PkDwgHdr, ShortTextAndHeaderFields) {
  put_drawing("T.VGD", '1', 5);
  size_t size = host_read("T.VGD").size();
  Var buf;
  int16_t st = -1;
  dwg_->Shtxt2(Bstr("H"), Bstr(dir()), Bstr("T.VGD"), &buf, &st);
  ASSERT_EQ(st, 0);
  std::vector<uint8_t> b = buf.bytes();
  ASSERT_EQ(b.size(), 180u);
  TAG_VGSV_SHTXT sht;
  std::memcpy(&sht, b.data(), 180);
  EXPECT_EQ(sht.fsize, int32_t(size));
  EXPECT_EQ(std::string(sht.sts, 2), "P1");
  EXPECT_EQ(std::string(sht.title, 12), "TEST DRAWING");

  Var none, got;
  dwg_->Drmacc(Bstr("H"), Bstr(dir()), Bstr("T.VGD"), 1, 0, none.v, &got, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(got.bytes(), std::vector<uint8_t>(176, 0));
  TAG_VGSV_DRMACC acc;
  std::memset(&acc, 0, sizeof acc);
  std::memcpy(acc.mtext, "NEW TITLE", 9);
  std::memcpy(acc.paswd, "SECRET  ", 8);
  Var set, unused;
  make_bytes(set, reinterpret_cast<uint8_t*>(&acc) + 4, 176);
  dwg_->Drmacc(Bstr("H"), Bstr(dir()), Bstr("T.VGD"), 2, PKDRMACC_MTEXT | PKDRMACC_PASWD, set.v, &unused, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(header_field("T.VGD", 84, 9), "NEW TITLE");
  EXPECT_EQ(header_field("T.VGD", 8, 8), "SECRET  ");
  Var back;
  dwg_->Drmacc(Bstr("H"), Bstr(dir()), Bstr("T.VGD"), 1, PKDRMACC_STS1, none.v, &back, &st);
  std::vector<uint8_t> bb = back.bytes();
  ASSERT_EQ(bb.size(), 176u);
  EXPECT_EQ(std::string(bb.begin() + 100, bb.begin() + 102), "P1");
  Var shortset;
  make_bytes(shortset, "abc", 3);
  dwg_->Drmacc(Bstr("H"), Bstr(dir()), Bstr("T.VGD"), 2, PKDRMACC_MTEXT, shortset.v, &unused, &st);
  EXPECT_EQ(st, VGSV_BADARG);  // fewer bytes than the record
  dwg_->Drmacc(Bstr("H"), Bstr(dir()), Bstr("T.VGD"), 3, 1, none.v, &unused, &st);
  EXPECT_EQ(st, VGSV_BADARG);
}

class PkDwgLock : public PkDwgHdr {
 protected:
  struct LockOut {
    int16_t st = -1;
    int32_t state = -1;
    std::vector<uint8_t> area;
  };
  LockOut lock(const std::string& d, const std::string& file, int32_t option, const std::string& text,
               IPkDwgC* via = nullptr) {
    std::vector<uint8_t> in(128, 0);
    std::memcpy(in.data(), text.data(), text.size() < 128 ? text.size() : 128);
    Var inv, out;
    make_bytes(inv, in.data(), in.size());
    LockOut o;
    (via ? via : dwg_)->Lock(Bstr("H"), Bstr(d), Bstr(file), option, inv.v, &out, &o.state, &o.st);
    o.area = out.bytes();
    return o;
  }
};

TEST_F(PkDwgLock, TakeReadAndRelease) {
  LockOut none = lock(dir(), "A1234.LCK", PKLOCK_READ, "");
  EXPECT_EQ(none.st, 0);
  EXPECT_EQ(none.state, 0);
  EXPECT_EQ(none.area, std::vector<uint8_t>(256, 0));
  std::string text(127, 'T');
  LockOut mine = lock(dir(), "A1234.LCK", PKLOCK_TAKE, text);
  EXPECT_EQ(mine.st, 0);
  EXPECT_EQ(mine.state, 0);
  ASSERT_EQ(mine.area.size(), 256u);
  EXPECT_EQ(std::string(mine.area.begin(), mine.area.begin() + 127), text);
  EXPECT_EQ(mine.area[127], 0);
  EXPECT_EQ(mine.area[128 + 4], '/');
  std::vector<uint8_t> f = host_read("A1234.LCK");
  ASSERT_EQ(f.size(), 300u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.data())), "A1234");
  LockOut theirs = lock(dir(), "A1234.LCK", PKLOCK_TAKE, "SOMEONE ELSE");
  EXPECT_EQ(theirs.st, 0);
  EXPECT_EQ(theirs.state, 1);
  EXPECT_EQ(theirs.area, mine.area);
  EXPECT_EQ(host_read("A1234.LCK"), f);  // unchanged
  LockOut read = lock(dir(), "A1234.LCK", PKLOCK_READ, "");
  EXPECT_EQ(read.state, 1);
  EXPECT_TRUE(host_exists("A1234.LCK"));
  LockOut rel = lock(dir(), "A1234.LCK", PKLOCK_RELEASE, "");
  EXPECT_EQ(rel.state, 1);
  EXPECT_EQ(rel.area, mine.area);
  EXPECT_FALSE(host_exists("A1234.LCK"));
  EXPECT_EQ(lock("C:\\NODIR", "A.LCK", PKLOCK_TAKE, "X").st, VGSV_NODIR);
  struct stat sb;
  EXPECT_NE(stat((drive_c_ + "/NODIR").c_str(), &sb), 0);
  EXPECT_EQ(lock(dir(), "A.LCK", 2, "X").st, VGSV_BADARG);
}

// A lock file shorter than a record (its writer was killed, or the disk was
// full) cannot be read or released, but the next take replaces it whole at
// once. Anything else that cannot be read is tried ten times and left.
TEST_F(PkDwgLock, AShortLockFileIsReplacedByTheNextTake) {
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  for (size_t size : {size_t(0), size_t(100), size_t(299)}) {
    SCOPED_TRACE(size);
    g_slept = 0;
    host_write("SHORT.LCK", std::vector<uint8_t>(size, 'x'));
    EXPECT_EQ(lock(dir(), "SHORT.LCK", PKLOCK_READ, "", local).st, VGSV_IOERR);
    EXPECT_EQ(lock(dir(), "SHORT.LCK", PKLOCK_RELEASE, "", local).st, VGSV_IOERR);
    EXPECT_EQ(host_read("SHORT.LCK").size(), size);
    LockOut mine = lock(dir(), "SHORT.LCK", PKLOCK_TAKE, "ME", local);
    EXPECT_EQ(mine.st, 0);
    EXPECT_EQ(mine.state, 0);
    EXPECT_EQ(g_slept, 0);
    ASSERT_EQ(mine.area.size(), 256u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mine.area.data())), "ME");
    std::vector<uint8_t> f = host_read("SHORT.LCK");
    ASSERT_EQ(f.size(), 300u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.data())), "SHORT");
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 44, f.end()), mine.area);
    LockOut theirs = lock(dir(), "SHORT.LCK", PKLOCK_TAKE, "OTHER", local);
    EXPECT_EQ(theirs.state, 1);
    EXPECT_EQ(theirs.area, mine.area);
    LockOut rel = lock(dir(), "SHORT.LCK", PKLOCK_RELEASE, "", local);
    EXPECT_EQ(rel.st, 0);
    EXPECT_EQ(rel.area, mine.area);
    EXPECT_FALSE(host_exists("SHORT.LCK"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host()), {}), 0);  // nothing left beside it
  }
  ASSERT_EQ(mkdir(host("DIR.LCK").c_str(), 0700), 0);
  g_slept = 0;
  EXPECT_NE(lock(dir(), "DIR.LCK", PKLOCK_TAKE, "ME", local).st, 0);
  EXPECT_EQ(g_slept, 9);
  EXPECT_TRUE(std::filesystem::is_directory(host("DIR.LCK")));
  local->Release();
}

// A lock file still being written by its taker (it holds the byte after the
// record while it writes) is short but never replaced: a take meanwhile
// answers 32 after its ten attempts, and reads the holder's record once it
// is whole.
TEST_F(PkDwgLock, ALockFileBeingWrittenIsNotReplaced) {
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  const int fd = open(host("BUSY.LCK").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 300;
  fl.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  LockOut o = lock(dir(), "BUSY.LCK", PKLOCK_TAKE, "ME", local);
  EXPECT_EQ(o.st, VGSV_BUSY);
  EXPECT_EQ(g_slept, 9);
  std::vector<uint8_t> rec(300, 0);
  std::memcpy(rec.data(), "BUSY", 4);
  std::memcpy(rec.data() + 44, "HOLDER", 6);
  ASSERT_EQ(::write(fd, rec.data(), rec.size()), 300);
  close(fd);
  LockOut later = lock(dir(), "BUSY.LCK", PKLOCK_TAKE, "ME", local);
  EXPECT_EQ(later.st, 0);
  EXPECT_EQ(later.state, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(later.area.data())), "HOLDER");
  EXPECT_EQ(host_read("BUSY.LCK"), rec);
  local->Release();
}

// On a file system without byte-range locks (a network mount without its
// lock service answers ENOLCK, others EOPNOTSUPP or EINVAL) a take cannot
// guard its file: it answers 31 at once, says why, and leaves no file of
// its own nor touches a short one. Once locks work again the next take
// wins at once.
TEST_F(PkDwgLock, ATakeWithoutByteRangeLocksSaysWhyAndLeavesNothing) {
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  struct Refusal {
    ~Refusal() { pk_lockfile_refuse_locks(0); }
  } refusal;
  for (int err : {ENOLCK, EOPNOTSUPP, EINVAL}) {
    SCOPED_TRACE(err);
    pk_lockfile_refuse_locks(err);
    for (int short_size : {-1, 0, 119}) {  // -1: no lock file there
      SCOPED_TRACE(short_size);
      const std::vector<uint8_t> short_file(size_t(std::max(short_size, 0)), 'x');
      if (short_size >= 0) host_write("NOLOCKS.LCK", short_file);
      g_slept = 0;
      testing::internal::CaptureStderr();
      LockOut o = lock(dir(), "NOLOCKS.LCK", PKLOCK_TAKE, "ME", local);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(o.st, VGSV_IOERR);
      EXPECT_EQ(o.state, 0);
      EXPECT_EQ(g_slept, 0);
      EXPECT_EQ(said, "lock refused: C:\\WORK\\NOLOCKS.LCK cannot be taken: its file system keeps no byte-range "
                      "locks (" + std::string(std::strerror(err)) + ")\n");
      if (short_size >= 0) {
        EXPECT_EQ(host_read("NOLOCKS.LCK"), short_file);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host()), {}), 1);
        ASSERT_EQ(unlink(host("NOLOCKS.LCK").c_str()), 0);
      }
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host()), {}), 0);
    }
  }
  pk_lockfile_refuse_locks(0);
  g_slept = 0;
  LockOut later = lock(dir(), "NOLOCKS.LCK", PKLOCK_TAKE, "ME", local);
  EXPECT_EQ(later.st, 0);
  EXPECT_EQ(later.state, 0);
  EXPECT_EQ(g_slept, 0);
  local->Release();
}

// A take that replaces a short lock file first removes the new records that
// takers killed before their rename left beside it ("<name>.XXXXXX", whose
// lock nobody holds), and nothing else: not a record whose taker still
// holds its lock, nor a user's files of such names (notes, a copy of a lock
// file, a copy of a dead record), nor a lock a client named so.
TEST_F(PkDwgLock, ATakeRemovesOnlyWhatDeadTakersLeftBesideTheLockFile) {
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  // The names beside the lock file "LEFT.LCK.*" that are not in known.
  auto others = [this](const std::set<std::string>& known) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(host())) {
      const std::string n = e.path().filename().string();
      if (n.rfind("LEFT.LCK.", 0) == 0 && !known.count(n)) names.insert(n);
    }
    return names;
  };
  // A taker in a process of its own that dies once it has written its new
  // record: the record's name.
  auto dead_take = [&](const std::set<std::string>& known) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      pk_lockfile_on_record_written([] { _exit(0); });
      (void)lock(dir(), "LEFT.LCK", PKLOCK_TAKE, "DEAD", local);
      _exit(1);  // it got past its record
    }
    int ws = 0;
    EXPECT_EQ(waitpid(pid, &ws, 0), pid);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "the taker did not die at its record";
    const std::set<std::string> left = others(known);
    return left.size() == 1 ? *left.begin() : std::string();
  };
  struct Holder {
    int fd = -1;
    ~Holder() {
      if (fd >= 0) close(fd);
    }
  } live;
  host_write("LEFT.LCK", std::vector<uint8_t>(40, 'x'));
  // A record whose taker lives: its lock is held here.
  const std::string held = dead_take({});
  ASSERT_FALSE(held.empty());
  live.fd = open(host(held).c_str(), O_RDWR);
  ASSERT_GE(live.fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 300;
  fl.l_len = 1;
  ASSERT_EQ(fcntl(live.fd, F_OFD_SETLK, &fl), 0);
  const std::string dead = dead_take({held});
  ASSERT_FALSE(dead.empty());
  EXPECT_TRUE(host_exists(held));
  EXPECT_EQ(host_read("LEFT.LCK").size(), 40u);  // neither replaced it

  // A client's lock of such a name, a user's notes and copies.
  ASSERT_EQ(lock(dir(), "LEFT.LCK.abc123", PKLOCK_TAKE, "CLIENT", local).st, 0);
  host_write("LEFT.LCK.notes1", std::vector<uint8_t>(9, 'n'));
  host_write("LEFT.LCK.backup", host_read("LEFT.LCK.abc123"));
  host_write("LEFT.LCK.copy01", host_read(dead));
  const std::set<std::string> users = {"LEFT.LCK.abc123", "LEFT.LCK.notes1", "LEFT.LCK.backup", "LEFT.LCK.copy01"};
  std::map<std::string, std::vector<uint8_t>> before;
  for (const std::string& n : users) before[n] = host_read(n);

  LockOut o = lock(dir(), "LEFT.LCK", PKLOCK_TAKE, "ME", local);
  EXPECT_EQ(o.st, 0);
  EXPECT_EQ(o.state, 0);
  const std::vector<uint8_t> mine = host_read("LEFT.LCK");
  ASSERT_EQ(mine.size(), 300u);  // the record alone
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mine.data()) + 44), "ME");
  EXPECT_FALSE(host_exists(dead));
  EXPECT_TRUE(host_exists(held));
  for (const std::string& n : users) EXPECT_TRUE(host_exists(n) && host_read(n) == before[n]) << n << " was touched";
  EXPECT_EQ(others(users), std::set<std::string>{held});

  // Once its taker is gone the record is removed by the next such take.
  close(live.fd);
  live.fd = -1;
  ASSERT_EQ(truncate(host("LEFT.LCK").c_str(), 40), 0);
  EXPECT_EQ(lock(dir(), "LEFT.LCK", PKLOCK_TAKE, "ME", local).st, 0);
  EXPECT_EQ(others(users), std::set<std::string>{});
  for (const std::string& n : users) EXPECT_TRUE(host_exists(n) && host_read(n) == before[n]) << n << " was touched";
  local->Release();
}

// A take that replaces a short lock file and cannot cut the store's mark off
// its new record (a failing disk) fails: after its attempts it answers 31,
// with the short file as it was and nothing beside it. Once the disk answers
// again the next take puts its record alone in place.
TEST_F(PkDwgLock, ATakeWhoseMarkCannotBeCutPutsNothingInPlace) {
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  struct Refusal {
    ~Refusal() { pk_lockfile_refuse_cut(0); }
  } refusal;
  const std::vector<uint8_t> short_file(40, 'x');
  host_write("CUT.LCK", short_file);
  pk_lockfile_refuse_cut(EIO);
  g_slept = 0;
  LockOut o = lock(dir(), "CUT.LCK", PKLOCK_TAKE, "ME", local);
  EXPECT_EQ(o.st, VGSV_IOERR);
  EXPECT_EQ(o.state, 0);
  EXPECT_EQ(g_slept, 9);
  EXPECT_EQ(host_read("CUT.LCK"), short_file);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host()), {}), 1);
  pk_lockfile_refuse_cut(0);
  LockOut later = lock(dir(), "CUT.LCK", PKLOCK_TAKE, "ME", local);
  EXPECT_EQ(later.st, 0);
  EXPECT_EQ(later.state, 0);
  const std::vector<uint8_t> mine = host_read("CUT.LCK");
  ASSERT_EQ(mine.size(), 300u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mine.data()) + 44), "ME");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host()), {}), 1);
  local->Release();
}

// Several processes take one lock at the same moment, round after round,
// with no lock file there or with a short one left behind: in every round
// exactly one is told it took the lock, its record is the file, and every
// other one is told who holds it (or, out of attempts while the winner
// still wrote, 32).
TEST_F(PkDwgLock, TakersInSeveralProcessesNeverBothWin) {
  constexpr int kTakers = 4, kRounds = 200;
  enum Outcome : char { kWon, kSawHolder, kBusy, kFailed };
  // One taker: takes the lock each time it is told to, and answers its id
  // and the outcome.
  auto taker = [this](char id, int go, int answer) {
    IPkDwgC* d = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
    const std::string me = "TAKER " + std::to_string(int(id));
    for (char c = 0; ::read(go, &c, 1) == 1;) {
      Outcome outcome = kFailed;
      if (d != nullptr) {
        LockOut o = lock(dir(), "RACE.LCK", PKLOCK_TAKE, me, d);
        const std::string text = o.area.size() == 256u ? reinterpret_cast<char*>(o.area.data()) : "";
        if (o.st == VGSV_BUSY)
          outcome = kBusy;
        else if (o.st == 0 && o.state == 0 && text == me)
          outcome = kWon;
        else if (o.st == 0 && o.state == 1 && text != me && text.rfind("TAKER ", 0) == 0)
          outcome = kSawHolder;
      }
      const char msg[2] = {id, outcome};
      if (::write(answer, msg, 2) != 2) break;
    }
    if (d) d->Release();
  };
  // Each taker's own pipes: the parent's "go" to it and its answer back. A
  // taker that died ends its answer pipe, and the takers end when their
  // "go" pipes close, whatever stops the test.
  struct Takers {
    int go[kTakers][2], answer[kTakers][2];
    pid_t pid[kTakers];
    ~Takers() {
      for (int i = 0; i < kTakers; ++i) {
        close(go[i][1]);
        close(answer[i][0]);
      }
      for (pid_t p : pid)
        if (p > 0) waitpid(p, nullptr, 0);
    }
  } t;
  for (int i = 0; i < kTakers; ++i) {
    t.pid[i] = -1;
    ASSERT_EQ(pipe(t.go[i]), 0);
    ASSERT_EQ(pipe(t.answer[i]), 0);
  }
  for (int id = 0; id < kTakers; ++id) {
    t.pid[id] = fork();
    ASSERT_GE(t.pid[id], 0);
    if (t.pid[id] == 0) {
      for (int i = 0; i < kTakers; ++i) {
        close(t.go[i][1]);
        close(t.answer[i][0]);
        if (i != id) {
          close(t.go[i][0]);
          close(t.answer[i][1]);
        }
      }
      taker(char(id), t.go[id][0], t.answer[id][1]);
      _exit(0);
    }
  }
  for (int i = 0; i < kTakers; ++i) {
    close(t.go[i][0]);
    close(t.answer[i][1]);
  }
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    if (round % 2 == 0) host_write("RACE.LCK", std::vector<uint8_t>(size_t(round % 15) * 20, 'x'));
    for (int i = 0; i < kTakers; ++i) ASSERT_EQ(::write(t.go[i][1], "g", 1), 1);
    int won = 0, winner = -1;
    for (int i = 0; i < kTakers; ++i) {
      char msg[2];
      ASSERT_EQ(::read(t.answer[i][0], msg, 2), 2) << "taker " << i << " ended";
      EXPECT_NE(msg[1], kFailed) << "taker " << i;
      if (msg[1] == kWon) {
        ++won;
        winner = i;
      }
    }
    EXPECT_EQ(won, 1);
    std::vector<uint8_t> f = host_read("RACE.LCK");
    ASSERT_EQ(f.size(), 300u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.data()) + 44), "TAKER " + std::to_string(winner));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host()), {}), 1);  // nothing left beside it
    ASSERT_EQ(unlink(host("RACE.LCK").c_str()), 0);
  }
}

// Takers in several processes, each with two threads, take the lock and
// release what they won, again and again; a release that meets another
// taker reading the lock file still removes it. At the end no lock file and
// nothing else is left, and a last take wins at once.
TEST_F(PkDwgLock, ReleasesAmongTakersInThreadsAndProcessesLeaveNoLock) {
  constexpr int kProcesses = 4, kThreads = 2, kTakes = 1000;
  // One taker thread: the count of answers that are none of "won, then
  // released", "saw another holder" or "busy".
  auto taker = [this](const std::string& me) {
    if (CoInitialize(nullptr) != S_OK) return 1;
    IPkDwgC* d = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
    if (d == nullptr) {
      CoUninitialize();
      return 1;
    }
    int faults = 0;
    for (int i = 0; i < kTakes; ++i) {
      LockOut o = lock(dir(), "SHARED.LCK", PKLOCK_TAKE, me, d);
      const std::string text = o.area.size() == 256u ? reinterpret_cast<char*>(o.area.data()) : "";
      if (o.st == 0 && o.state == 0 && text == me) {
        LockOut rel = lock(dir(), "SHARED.LCK", PKLOCK_RELEASE, "", d);
        if (rel.st != 0 || rel.state != 1 || rel.area != o.area) {
          std::fprintf(stderr, "%s: release %d answered %d (state %d)\n", me.c_str(), i, rel.st, rel.state);
          ++faults;
        }
      } else if (!(o.st == 0 && o.state == 1) && o.st != VGSV_BUSY) {
        std::fprintf(stderr, "%s: take %d answered %d (state %d)\n", me.c_str(), i, o.st, o.state);
        ++faults;
      }
    }
    d->Release();
    CoUninitialize();
    return faults;
  };
  std::vector<pid_t> pids;
  struct Reaper {
    std::vector<pid_t>& pids;
    ~Reaper() {
      for (pid_t p : pids)
        if (p > 0) waitpid(p, nullptr, 0);
    }
  } reaper{pids};
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Retries go on at once here; the clock is only read.
      storeutil_set_sleep([](uint32_t) { sched_yield(); });
      std::atomic<int> faults{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { faults += taker("TAKER " + std::to_string(p) + "." + std::to_string(t)); });
      for (std::thread& t : threads) t.join();
      _exit(faults == 0 ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t& pid : pids) {
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    pid = -1;
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "a taker process saw a fault (said above)";
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host()), {}), 0);  // nothing left
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  LockOut last = lock(dir(), "SHARED.LCK", PKLOCK_TAKE, "LAST", local);
  EXPECT_EQ(last.st, 0);
  EXPECT_EQ(last.state, 0);
  EXPECT_EQ(g_slept, 0);
  local->Release();
}

TEST_F(PkDwgHdr, InformationPacketsOfVersion3And2) {
  v3fix::FileLayout layout = v3fix::model_with_lines(2);
  layout.records.push_back({100, std::vector<uint8_t>(40, 9)});
  host_write("P3.VGD", v3fix::build(layout));
  host_write("P2.VGD", v2_drawing());
  Var b3, b2, bad;
  int16_t st = -1;
  dwg_->Apipack2(Bstr("H"), Bstr(dir()), Bstr("P3.VGD"), 1, &b3, &st);
  ASSERT_EQ(st, 0);
  TAG_VGSV_APIPACK2 p3;
  ASSERT_EQ(b3.bytes().size(), 220u);
  std::memcpy(&p3, b3.bytes().data(), 220);
  EXPECT_NE(p3.apbits & 0x0008, 0);  // record 100 is present
  EXPECT_EQ(p3.sht.fsize, int32_t(host_read("P3.VGD").size()));
  dwg_->Apipack2(Bstr("H"), Bstr(dir()), Bstr("P2.VGD"), 1, &b2, &st);
  ASSERT_EQ(st, 0);
  TAG_VGSV_APIPACK2 p2;
  std::memcpy(&p2, b2.bytes().data(), 220);
  EXPECT_EQ(p2.apbits, 0);
  EXPECT_EQ(p2.cmpbits, 0);
  EXPECT_EQ(p2.dwgflg, 0);
  EXPECT_EQ(std::string(p2.sht.title, 9), "OLD TITLE");
  dwg_->Apipack2(Bstr("H"), Bstr(dir()), Bstr("P3.VGD"), 2, &bad, &st);
  EXPECT_EQ(st, VGSV_BADARG);
  EXPECT_EQ(bad.v.vt, VT_EMPTY);
  dwg_->Apipack2(Bstr("H"), Bstr("C:\\"), Bstr("WORK"), 1, &bad, &st);
  EXPECT_EQ(st, VGSV_NOTV3);
}

TEST_F(PkDwgHdr, CompressAndExpandReplaceTheDrawingInPlace) {
  v3fix::FileLayout layout = v3fix::model_with_lines(20);
  layout.records.push_back({100, std::vector<uint8_t>(400, 0)});
  std::vector<uint8_t> plain = v3fix::build(layout);
  host_write("C.VGD", plain);
  int16_t st = -1;
  dwg_->Compress(Bstr("H"), Bstr(dir()), Bstr("C.VGD"), 0, 2, CMPRS_SELECT_ALL, &st);
  EXPECT_EQ(st, VGSV_BADARG);
  EXPECT_FALSE(host_exists("vgsv0000.cmp"));
  dwg_->Compress(Bstr("H"), Bstr(dir()), Bstr("C.VGD"), 0, 1, CMPRS_SELECT_ALL, &st);
  ASSERT_EQ(st, 0);
  std::vector<uint8_t> packed = host_read("C.VGD");
  EXPECT_NE(packed, plain);
  int32_t app = 0, cmp = 0;
  EXPECT_EQ(S_apl_get_apexist("C:\\WORK\\C.VGD", &app, &cmp), 0);
  EXPECT_NE(cmp, 0);
  dwg_->Compress(Bstr("H"), Bstr(dir()), Bstr("C.VGD"), 1, 0, CMPRS_SELECT_ALL, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(S_apl_get_apexist("C:\\WORK\\C.VGD", &app, &cmp), 0);
  EXPECT_EQ(cmp, 0);
  for (const char* n : {"vgsv0000.cmp", "vgsv0001.cmp"}) EXPECT_FALSE(host_exists(n));
  host_write("V2.VGD", v2_drawing());
  dwg_->Compress(Bstr("H"), Bstr(dir()), Bstr("V2.VGD"), 0, 1, CMPRS_SELECT_ALL, &st);
  EXPECT_EQ(st, VGSV_WRONGTYPE);
}

}  // namespace
