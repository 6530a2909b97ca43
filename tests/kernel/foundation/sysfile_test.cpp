// File services: SFILE handles, line tables, the 's' lock, work-file names
// and the translation of failures into fileError.
#include "fixture.h"
#include "subcore.h"
#include "sysfile.h"
#include "win/crt.h"
#include "win/files.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using SysFile = SysFixture;

namespace {
// Reads a whole file through a mode "r" handle, whose lines sit in an in-memory table. A failed
// open yields an empty vector, just as an empty file does, so callers that need the difference
// check the size or open the file themselves.
std::vector<std::string> table_lines(const char* path) {
  std::vector<std::string> lines;
  SFILE* f = SYS_file_open(path, "r", 0);
  if (!f) return lines;
  // 2048 bytes leave ample room for the 1023 characters that a table line can hold, so getln with
  // this buffer does not shorten a line any further.
  char buf[2048];
  while (SYS_file_getln(f, buf, sizeof buf) == 0) lines.push_back(buf);
  SYS_file_close(f);
  return lines;
}
}  // namespace

// Checks each row twice: through the pure lookup, and through setErrCode(-100), which is a request
// to translate the current errno, store the result and return it.
TEST(FileError, ErrnoTranslationTable) {
  const struct {
    int err;
    int32_t code;
  } cases[] = {{0, 0},          {ENOENT, -102}, {EPERM, -103},   {EACCES, -103}, {EROFS, -103},
               {ENOMEM, -104},  {ENOSPC, -104}, {EBUSY, -105},   {EIO, -106},    {ENOTDIR, -107},
               {EISDIR, -107},  {EEXIST, -108}, {ENFILE, -109},  {EMFILE, -109}, {EINVAL, -101},
               {EBADF, -101},   {EAGAIN, -101}, {ENOTEMPTY, -101}};
  for (const auto& c : cases) {
    EXPECT_EQ(SYS_file4_getErrCode(c.err), c.code) << c.err;
    // errno is set directly before the call because the expectation above may itself have changed
    // it.
    errno = c.err;
    EXPECT_EQ(SYS_file4_setErrCode(-100), c.code) << c.err;
    EXPECT_EQ(SYS_file_error(), c.code);
  }
}

// Here -6 is the request, and it translates the value left by SetLastError. Unlike errno 0, which
// gives 0, Windows error 0 gives -101. The two large values show the masking: 0x10002 keeps 2 and
// gives -102, 0x80070005 keeps 5 and gives -103.
TEST(FileError, WindowsErrorTranslationTable) {
  const struct {
    uint32_t err;
    int32_t code;
  } cases[] = {
      {8, -3},     {14, -3},    {2, -102},   {3, -102},   {15, -102},  {5, -103},   {12, -103},
      {16, -103},  {19, -103},  {21, -103},  {26, -103},  {82, -103},  {39, -104},  {112, -104},
      {32, -105},  {33, -105},  {108, -105}, {170, -105}, {80, -108},  {183, -108}, {4, -109},
      {36, -109},  {0, -101},   {1, -101},   {18, -101},  {87, -101},  {0x10002, -102},  // low 16 bits count
      {0x80070005u, -103},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SYS_file4_getWinErrCode(c.err), c.code) << c.err;
    SetLastError(c.err);
    EXPECT_EQ(SYS_file4_setErrCode(-6), c.code) << c.err;
  }
  // Plain codes are stored as they are; the requests never are.
  EXPECT_EQ(SYS_file4_setErrCode(-107), -107);
  EXPECT_EQ(SYS_file_error(), -107);
}

// The rows run in order and depend on it: the "w" row creates m.txt, which the "r", "rb", "a" and
// "rtse" rows then open. Malformed mode strings give -5, and a directory gives -103 although it
// exists.
TEST_F(SysFile, ModeLettersAndMissingFiles) {
  const struct {
    const char* path;
    const char* mode;
    bool opens;
    int32_t error;
  } cases[] = {
      {"C:\\m.txt", "x", false, -5},     {"C:\\m.txt", "rq", false, -5},  {"C:\\m.txt", "wz", false, -5},
      {"C:\\none.txt", "r", false, -102}, {"C:\\none\\a.txt", "w", false, -102},
      {"C:\\m.txt", "w", true, 0},       {"C:\\m.txt", "r", true, 0},     {"C:\\m.txt", "rb", true, 0},
      {"C:\\m.txt", "a", true, 0},       {"C:\\m.txt", "rtse", true, 0},  {"C:\\", "r", false, -103},
  };
  for (const auto& c : cases) {
    SFILE* f = SYS_file_open(c.path, c.mode, 0);
    EXPECT_EQ(f != nullptr, c.opens) << c.path << " " << c.mode;
    // A successful open must report 0 even when the row before it ended with -102, so an old code
    // does not survive into a good result.
    EXPECT_EQ(SYS_file_error(), c.error) << c.path << " " << c.mode;
    if (f) {
      EXPECT_EQ(SYS_file_close(f), 0);
    }
  }
}

// All modes write the same two lines to the same path, so the bytes on disk differ only by mode. A
// shorter result after a longer one, such as "wb" after "we", also shows that opening with 'w'
// drops the earlier content.
TEST_F(SysFile, WrittenBytesPerModeWithCrLfAndCtrlZ) {
  const struct {
    const char* mode;
    const char* expected;  // bytes on disk after "a", "b" were written
  } cases[] = {
      {"wt", "a\r\nb\r\n"},          // text stream
      {"wte", "a\r\nb\r\n\x1a"},     // text stream, Ctrl-Z at close
      {"w", "a\r\nb\r\n"},           // line table
      {"we", "a\r\nb\r\n\x1a"},      // line table, Ctrl-Z at write-back
      {"wb", "a\nb\n"},              // binary
      {"wbe", "a\nb\n"},             // 'e' has no effect on binary handles
  };
  for (const auto& c : cases) {
    SFILE* f = SYS_file_open("C:\\out.txt", c.mode, 0);
    ASSERT_NE(f, nullptr) << c.mode;
    // bflag tells binary handles from text ones. Raw writes work only in the binary branch; both
    // kinds of text handle refuse them with -1 and code -5, and the byte comparison below proves
    // that the refused "x" never reached the file.
    if (f->bflag) {
      EXPECT_EQ(SYS_file_write(f, "a\n", 2), 2);
      EXPECT_EQ(SYS_file_putln(f, "b"), 0);  // a line on a binary stream: no CR
    } else {
      EXPECT_EQ(SYS_file_putln(f, "a"), 0);
      EXPECT_EQ(SYS_file_putln(f, "b"), 0);
      EXPECT_EQ(SYS_file_write(f, "x", 1), -1);
      EXPECT_EQ(SYS_file_error(), -5);
    }
    EXPECT_EQ(SYS_file_close(f), 0);
    // The bytes are compared after the close because a line table reaches the disk only when it is
    // written back.
    EXPECT_EQ(read_bytes("C:\\out.txt"), c.expected) << c.mode;
  }
}

TEST_F(SysFile, ReadingStopsAtCtrlZAndDropsCarriageReturns) {
  // The count of 19 is 5 + 5 + 1 + 7 bytes of text plus the literal's terminating NUL, so the file
  // ends in a zero byte. The length, the read sizes and the seek from the end below all rest on
  // this figure.
  write_bytes("C:\\in.txt", std::string("one\r\ntwo\r\n\x1athree\r\n", 19));
  const std::vector<std::string> expected = {"one", "two"};
  EXPECT_EQ(table_lines("C:\\in.txt"), expected);

  SFILE* t = SYS_file_open("C:\\in.txt", "rt", 0);
  ASSERT_NE(t, nullptr);
  char buf[64];
  std::vector<std::string> lines;
  int32_t rc;
  while ((rc = SYS_file_getln(t, buf, sizeof buf)) == 0) lines.push_back(buf);
  // End of data is -1 with fileError 0. A refused call also sets a code, so callers have to look
  // at both values to tell the two apart.
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(SYS_file_error(), 0);
  EXPECT_EQ(lines, expected);
  SYS_file_close(t);

  SFILE* b = SYS_file_open("C:\\in.txt", "rb", 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SYS_file_length(b), 19);
  char raw[32] = {};
  EXPECT_EQ(SYS_file_read(b, raw, sizeof raw), 19);
  EXPECT_EQ(std::string(raw, 19), std::string("one\r\ntwo\r\n\x1athree\r\n", 19));
  // The origin comes before the offset, the reverse of fseek. Offset 5 from the start skips
  // "one\r\n" and lands on "two".
  EXPECT_EQ(SYS_file_seek(b, 0, 5), 0);
  EXPECT_EQ(SYS_file_read(b, raw, 3), 3);
  EXPECT_EQ(std::string(raw, 3), "two");
  EXPECT_EQ(SYS_file_seek(b, 2, -4), 0);
  EXPECT_EQ(SYS_file_length(b), 19);  // keeps the position
  // Four bytes before the end of 19 is position 15, so a request for 10 returns 4. A length query
  // that moved the position would change this count.
  EXPECT_EQ(SYS_file_read(b, raw, 10), 4);
  EXPECT_EQ(SYS_file_seek(b, 3, 0), 1);
  EXPECT_EQ(SYS_file_error(), -5);
  SYS_file_close(b);
}

TEST_F(SysFile, LineTableGetPutSetQueryAndGrowth) {
  SFILE* w = SYS_file_open("C:\\lines.txt", "w", 0);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 1200; ++i) ASSERT_EQ(SYS_file_putln(w, ("line " + std::to_string(i)).c_str()), 0);
  EXPECT_EQ(w->maxLine, 1200);
  EXPECT_EQ(w->textBuffLen, 1500);
  EXPECT_EQ(SYS_file_close(w), 0);

  SFILE* r = SYS_file_open("C:\\lines.txt", "r+", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->maxLine, 1200);
  EXPECT_EQ(SYS_file_queryln(r), 0);
  char buf[64];
  // Valid positions run from 0 to maxLine, and -1 means the end. The refused rows, 1201 and -2,
  // return -1 without setting a code and leave the cursor alone; they expect 1200 only because the
  // rows before them left it there, so the order of the rows matters.
  const struct {
    int32_t set, result, query;
    const char* next;  // line read after the set, null: end
  } cases[] = {
      {499, 0, 499, "line 499"}, {500, 0, 500, "line 500"}, {1199, 0, 1199, "line 1199"},
      {-1, 0, 1200, nullptr},    {1200, 0, 1200, nullptr},  {1201, -1, 1200, nullptr},
      {-2, -1, 1200, nullptr},   {0, 0, 0, "line 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SYS_file_setln(r, c.set), c.result) << c.set;
    EXPECT_EQ(SYS_file_error(), 0) << c.set;
    EXPECT_EQ(SYS_file_queryln(r), c.query) << c.set;
    if (c.next) {
      EXPECT_EQ(SYS_file_getln(r, buf, sizeof buf), 0);
      EXPECT_STREQ(buf, c.next);
    } else {
      EXPECT_EQ(SYS_file_getln(r, buf, sizeof buf), -1);
      EXPECT_EQ(SYS_file_error(), 0);
    }
  }
  // Overwrite inside the table, append at the end.
  EXPECT_EQ(SYS_file_setln(r, 1), 0);
  EXPECT_EQ(SYS_file_putln(r, "changed"), 0);
  EXPECT_EQ(SYS_file_queryln(r), 2);
  EXPECT_EQ(SYS_file_setln(r, -1), 0);
  EXPECT_EQ(SYS_file_putln(r, "appended"), 0);
  // Until written back the file keeps its content.
  EXPECT_EQ(table_lines("C:\\lines.txt").at(1), "line 1");
  EXPECT_EQ(SYS_file_close(r), 0);
  const std::vector<std::string> lines = table_lines("C:\\lines.txt");
  // 1200 lines plus the one appended; the overwritten line adds nothing.
  ASSERT_EQ(lines.size(), 1201u);
  EXPECT_EQ(lines[0], "line 0");
  EXPECT_EQ(lines[1], "changed");
  EXPECT_EQ(lines[1199], "line 1199");
  EXPECT_EQ(lines[1200], "appended");
}

TEST_F(SysFile, AppendReadOnlyAndRefusedHandles) {
  write_bytes("C:\\a.txt", "x\r\ny\r\n");
  SFILE* a = SYS_file_open("C:\\a.txt", "a", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->maxLine, 2);
  // An append handle loads the existing lines and starts with its cursor behind the last one, so
  // putln adds the third line instead of replacing the first.
  EXPECT_EQ(a->line, 2);
  EXPECT_EQ(SYS_file_putln(a, "z"), 0);
  // setln and queryln refuse 'a' handles; getln needs 'a' with '+'.
  EXPECT_EQ(SYS_file_setln(a, 0), 1);
  EXPECT_EQ(SYS_file_error(), -5);
  EXPECT_EQ(SYS_file_queryln(a), -1);
  EXPECT_EQ(SYS_file_error(), -5);
  char buf[16];
  // A handle that may not read returns 1 with code -5, whereas the end of the table returns -1
  // with code 0.
  EXPECT_EQ(SYS_file_getln(a, buf, sizeof buf), 1);
  EXPECT_EQ(SYS_file_error(), -5);
  EXPECT_EQ(SYS_file_close(a), 0);
  EXPECT_EQ(read_bytes("C:\\a.txt"), "x\r\ny\r\nz\r\n");

  // Mode "r" keeps the lines in memory and never writes.
  SFILE* r = SYS_file_open("C:\\a.txt", "r", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SYS_file_putln(r, "no"), 1);
  EXPECT_EQ(SYS_file_error(), -5);
  EXPECT_EQ(SYS_file_flush(r), 0);
  EXPECT_EQ(SYS_file_close(r), 0);
  EXPECT_EQ(read_bytes("C:\\a.txt"), "x\r\ny\r\nz\r\n");

  // Stream handles have no cursor; line tables cannot seek.
  SFILE* t = SYS_file_open("C:\\a.txt", "rt", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(SYS_file_setln(t, 0), 1);
  EXPECT_EQ(SYS_file_error(), -5);
  EXPECT_EQ(SYS_file_seek(t, 0, 2), 0);
  // A text stream accepts a seek but not a length query, which worked on the binary handle in the
  // reading test.
  EXPECT_EQ(SYS_file_length(t), -1);
  SYS_file_close(t);
  SFILE* l = SYS_file_open("C:\\a.txt", "r", 0);
  EXPECT_EQ(SYS_file_seek(l, 0, 0), 1);
  EXPECT_EQ(SYS_file_read(l, buf, 1), -1);
  SYS_file_close(l);
  EXPECT_EQ(SYS_file_close(nullptr), 1);
  EXPECT_EQ(SYS_file_error(), -5);
}

TEST_F(SysFile, OverlongLinesAreNeverCutInAFileThatIsWrittenBack) {
  const std::string l1500(1500, 'x'), l3000(3000, 'y');
  write_bytes("C:\\long.txt", "first\r\n" + l1500 + "\r\n" + l3000 + "\r\nlast\r\n");
  const std::string before = read_bytes("C:\\long.txt");

  // Read-only table: the first 1023 characters, no phantom lines. (A line
  // of 3000 characters is not split at 2043 into a line of its own: its
  // tail would be read as a line the file does not have.)
  const std::vector<std::string> lines = table_lines("C:\\long.txt");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], l1500.substr(0, 1023));
  EXPECT_EQ(lines[2], l3000.substr(0, 1023));
  EXPECT_EQ(lines[3], "last");

  // A writable table refuses the file and leaves it whole.
  for (const char* mode : {"r+", "a"}) {
    // A writable table would put the shortened line back on disk at its next write-back and lose
    // the rest, so the open fails before anything can be changed.
    EXPECT_EQ(SYS_file_open("C:\\long.txt", mode, 0), nullptr) << mode;
    EXPECT_EQ(SYS_file_error(), -101) << mode;
    EXPECT_EQ(read_bytes("C:\\long.txt"), before) << mode;
  }

  // putln refuses a line the table cannot hold; 1023 characters fit.
  SFILE* w = SYS_file_open("C:\\new.txt", "w", 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SYS_file_putln(w, std::string(1023, 'k').c_str()), 0);
  EXPECT_EQ(SYS_file_putln(w, std::string(1024, 'k').c_str()), 1);
  EXPECT_EQ(SYS_file_error(), -5);
  EXPECT_EQ(w->maxLine, 1);
  EXPECT_EQ(SYS_file_close(w), 0);
  EXPECT_EQ(read_bytes("C:\\new.txt"), std::string(1023, 'k') + "\r\n");

  // A text stream handle returns a long line in pieces of size - 1.
  SFILE* t = SYS_file_open("C:\\long.txt", "rt", 0);
  ASSERT_NE(t, nullptr);
  char buf[256];
  ASSERT_EQ(SYS_file_getln(t, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "first");
  std::string joined;
  for (int piece = 0; piece < 6; ++piece) {
    ASSERT_EQ(SYS_file_getln(t, buf, sizeof buf), 0);
    // With a 256-byte buffer each piece holds at most 255 characters: 1500 = 5 * 255 + 225, hence
    // six calls. All of them return 0, so the return value does not mark a continued line.
    EXPECT_EQ(std::strlen(buf), piece < 5 ? 255u : 225u);
    joined += buf;
  }
  EXPECT_EQ(joined, l1500);
  SYS_file_close(t);
}

TEST_F(SysFile, FailedWriteBackLosesNothing) {
  ASSERT_EQ(SYS_file_mkdir("C:\\keep", 0), 0);
  write_bytes("C:\\keep\\t.txt", "old1\r\nold2\r\n");
  SFILE* f = SYS_file_open("C:\\keep\\t.txt", "r+s", 0);
  ASSERT_NE(f, nullptr);
  // This replaces "old1" in memory only; the file still has its old content when the directory is
  // moved.
  EXPECT_EQ(SYS_file_putln(f, "new1"), 0);
  // The directory moves away under the open handle: no work file can be
  // written beside the file.
  const std::string dir = host("C:\\keep");
  // std::rename works on host paths, so the C: path has to be translated first.
  ASSERT_EQ(std::rename(dir.c_str(), (dir + "2").c_str()), 0);
  EXPECT_EQ(SYS_file_flush(f), 1);
  EXPECT_EQ(SYS_file_error(), -102);
  // The handle keeps its stream and its lock.
  EXPECT_EQ(SYS_file_open("C:\\keep2\\t.txt", "rs", 0), nullptr);
  // Close tries the write-back again, fails for the same reason and reports it. The new line is
  // lost with the handle, but the file keeps its old content.
  EXPECT_EQ(SYS_file_close(f), 1);
  EXPECT_EQ(SYS_file_error(), -102);
  EXPECT_EQ(read_bytes("C:\\keep2\\t.txt"), "old1\r\nold2\r\n");
}

TEST_F(SysFile, FlushWritesBackAndKeepsTheHandle) {
  write_bytes("C:\\f.txt", "");
  // The attribute is set before the open so that the check after the close can tell whether
  // write-back, which goes through a work file, carries it over.
  ASSERT_TRUE(SetFileAttributesA("C:\\f.txt", FILE_ATTRIBUTE_HIDDEN));
  SFILE* f = SYS_file_open("C:\\f.txt", "ws", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SYS_file_putln(f, "one"), 0);
  EXPECT_EQ(SYS_file_flush(f), 0);
  EXPECT_EQ(read_bytes("C:\\f.txt"), "one\r\n");
  // Still locked after the write-back.
  EXPECT_EQ(SYS_file_open("C:\\f.txt", "rs", 0), nullptr);
  EXPECT_EQ(SYS_file_putln(f, "two"), 0);
  EXPECT_EQ(SYS_file_close(f), 0);
  EXPECT_EQ(read_bytes("C:\\f.txt"), "one\r\ntwo\r\n");
  EXPECT_EQ(GetFileAttributesA("C:\\f.txt") & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  // The lock is gone with the handle, and no work file is left behind.
  SFILE* again = SYS_file_open("C:\\f.txt", "rs", 0);
  EXPECT_NE(again, nullptr);
  SYS_file_close(again);
  WIN32_FIND_DATAA found;
  EXPECT_EQ(FindFirstFileA("C:\\*.tmp", &found), INVALID_HANDLE_VALUE);
}

TEST_F(SysFile, ExclusiveOpenIsRefusedToASecondOpener) {
  write_bytes("C:\\lock.txt", "data\r\n");
  SFILE* first = SYS_file_open("C:\\lock.txt", "r+s", 0);
  ASSERT_NE(first, nullptr);
  // A second opener in this process.
  for (const char* mode : {"rs", "r+bs", "ats"}) {
    EXPECT_EQ(SYS_file_open("C:\\lock.txt", mode, 0), nullptr) << mode;
    EXPECT_TRUE(SYS_file_error() == -103 || SYS_file_error() == -105) << SYS_file_error();
  }
  // And in another process, which fails at once instead of waiting.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SFILE* f = SYS_file_open("C:\\lock.txt", "rs", 0);
    // The child reports through its exit status and leaves with _exit, so it neither runs the
    // parent's exit handlers nor flushes output buffers copied by the fork.
    _exit(f == nullptr && (SYS_file_error() == -103 || SYS_file_error() == -105) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(SYS_file_close(first), 0);
  SFILE* second = SYS_file_open("C:\\lock.txt", "rs", 0);
  EXPECT_NE(second, nullptr);
  SYS_file_close(second);
}

// A name is the directory, a separator, three counter letters, five digits of the process id and
// the extension. The counter steps before it is used, so the first name is "aab", and the expected
// letters below depend on the order and number of the calls.
TEST_F(SysFile, WorkFileNames) {
  char name[260];
  const std::string pid = [] {
    // Five digits, padded or cut: process 42 gives 00042 and process 1234567 gives 34567.
    char b[8];
    std::snprintf(b, sizeof b, "%05u", unsigned(getpid()) % 100000u);
    return std::string(b);
  }();
  ASSERT_EQ(SYS_file_wfname("C:\\", ".tmp", 0, name), 0);
  // The separator is added even when the directory already ends in one, so "C:\" gives two. An
  // empty directory gets none, as the next case shows.
  EXPECT_EQ(std::string(name), "C:\\\\aab" + pid + ".tmp");
  ASSERT_EQ(SYS_file_wfname("", ".w", 0, name), 0);
  EXPECT_EQ(std::string(name), "aac" + pid + ".w");
  // An existing file is skipped.
  write_bytes(("C:\\aae" + pid + ".x").c_str(), "");
  // This call takes "aad". The next one would reach "aae", finds the file made above, and moves on
  // to "aaf".
  ASSERT_EQ(SYS_file_wfname("C:", ".x", 0, name), 0);
  EXPECT_EQ(std::string(name), "C:\\aad" + pid + ".x");
  ASSERT_EQ(SYS_file_wfname("C:", ".x", 0, name), 0);
  EXPECT_EQ(std::string(name), "C:\\aaf" + pid + ".x");
  // Directory length limit: 246 characters leave room for a 4-character extension.
  const std::string d246 = "C:\\" + std::string(243, 'd'), d247 = d246 + "d";
  // The directory limit holds whatever the extension: 247 + 1 + 8 + 2 = 258 characters would still
  // fit into the buffer, yet the call is refused.
  EXPECT_EQ(SYS_file_wfname(d247.c_str(), ".x", 0, name), 1);
  EXPECT_EQ(SYS_file_error(), -5);
  ASSERT_EQ(SYS_file_wfname(d246.c_str(), ".tmp", 0, name), 0);
  // 246 + 1 + 8 + 4 = 259 characters, which with the terminating NUL fill name exactly. One more
  // character of extension, as in ".tmpx", leaves no room and is refused.
  EXPECT_EQ(std::strlen(name), 259u);
  EXPECT_EQ(SYS_file_wfname(d246.c_str(), ".tmpx", 0, name), 1);
}

TEST_F(SysFile, RenameAndDelete) {
  write_bytes("C:\\one.txt", "1");
  write_bytes("C:\\two.txt", "2");
  // An existing target is never replaced, unlike with the POSIX rename call; both files must keep
  // their content.
  EXPECT_EQ(SYS_file_rename("C:\\one.txt", "C:\\two.txt", 0), 1);
  EXPECT_EQ(SYS_file_error(), -108);
  EXPECT_EQ(read_bytes("C:\\one.txt"), "1");
  EXPECT_EQ(read_bytes("C:\\two.txt"), "2");
  // The source was created in lower case, so this also checks that names are matched without
  // regard to case.
  EXPECT_EQ(SYS_file_rename("C:\\ONE.TXT", "C:\\three.txt", 0), 0);
  EXPECT_EQ(read_bytes("C:\\three.txt"), "1");
  EXPECT_EQ(SYS_file_delete("C:\\three.txt", 0), 0);
  EXPECT_EQ(SYS_file_delete("C:\\three.txt", 0), 1);
  EXPECT_EQ(SYS_file_error(), -102);
}

TEST_F(SysFile, FailedAllocationsRaiseMemoryFull) {
  write_bytes("C:\\m.txt", "a\r\n");
  // Each round lets a different allocation of the open fail. msgflg(0) comes first so that the 1
  // read by msgflg(5) stems from this round, and fail_after(0) switches the failure off again.
  for (int32_t nth : {1, 2, 3}) {  // handle, path copy, line table
    C_subcore_msgflg(0);
    vgk_subcore_fail_after(nth);
    EXPECT_EQ(SYS_file_open("C:\\m.txt", "r+", 0), nullptr) << nth;
    EXPECT_EQ(SYS_file_error(), -3) << nth;
    EXPECT_EQ(C_subcore_msgflg(5), 1) << nth;
    vgk_subcore_fail_after(0);
  }
  // The file is still usable afterwards (no lock or stream left behind).
  SFILE* f = SYS_file_open("C:\\m.txt", "r+s", 0);
  ASSERT_NE(f, nullptr);
  // Moves behind the one loaded line, so the loop below appends 499 more and fills the first block
  // of 500 exactly. The next putln then has to allocate.
  EXPECT_EQ(SYS_file_setln(f, -1), 0);
  while (f->maxLine < 500) ASSERT_EQ(SYS_file_putln(f, "fill"), 0);
  C_subcore_msgflg(0);
  vgk_subcore_fail_after(1);
  EXPECT_EQ(SYS_file_putln(f, "one too many"), 1);
  EXPECT_EQ(SYS_file_error(), -3);
  EXPECT_EQ(C_subcore_msgflg(5), 1);
  EXPECT_EQ(f->maxLine, 500);
  // The failure strikes once, so the same growth now succeeds without a reset. The refused line
  // left no gap: the file ends up with 501 lines.
  EXPECT_EQ(SYS_file_putln(f, "now it grows"), 0);
  EXPECT_EQ(f->maxLine, 501);
  EXPECT_EQ(SYS_file_close(f), 0);
  EXPECT_EQ(table_lines("C:\\m.txt").size(), 501u);
}

TEST_F(SysFile, WorkFileCounterRunsThroughAllLettersAndWraps) {
  char name[260];
  std::string letters;
  // Three letters give 26 * 26 * 26 = 17576 names. Counting starts one past "aaa", so call 17575
  // gives "zzz" and the call after the loop wraps to "aaa".
  for (int32_t i = 1; i <= 17575; ++i) {
    ASSERT_EQ(SYS_file_wfname("", "", 0, name), 0);
    // The samples sit where letters carry, reading the name as a base-26 number with a as 0: 26 is
    // "aba", 27 is "abb" and 676, which is 26 * 26, is "baa".
    if (i == 1 || i == 26 || i == 27 || i == 676 || i == 17575) letters += std::string(name, 3) + " ";
  }
  ASSERT_EQ(SYS_file_wfname("", "", 0, name), 0);
  letters += std::string(name, 3);
  EXPECT_EQ(letters, "aab aba abb baa zzz aaa");
}
