// Files: the kernel's open modes, text mode, whole-file and byte-range
// locks between handles and processes, sharing, rename, delete, attributes,
// times, listings and directories, with their Windows and errno results.
#include "files.h"

#include "crt.h"
#include "paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testenv.h"

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    home = vgtest::fresh_home();
    croot = home + "/drives/C";
    ASSERT_TRUE(CreateDirectoryA("C:\\VGRAPH", nullptr));
  }
  std::string home, croot;
};

void put(const char* path, const std::string& data, const char* mode = "wb") {
  VGFILE* f = vgcrt_fopen(path, mode);
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(vgcrt_fwrite(data.data(), 1, data.size(), f), data.size());
  ASSERT_EQ(vgcrt_fclose(f), 0);
}

std::string get(const char* path, const char* mode = "rb") {
  VGFILE* f = vgcrt_fopen(path, mode);
  if (!f) return "<errno " + std::to_string(errno) + ">";
  std::string s;
  char buf[100];
  size_t n;
  while ((n = vgcrt_fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  vgcrt_fclose(f);
  return s;
}

TEST_F(Files, WrittenUnderOneSpellingReadUnderAnother) {
  put("C:\\VGRAPH\\vgraph5.sys", "system file\n", "w");
  EXPECT_EQ(get("c:\\vgraph\\VGRAPH5.SYS", "r"), "system file\n");
  EXPECT_EQ(vgtest::read_file(croot + "/VGRAPH/vgraph5.sys"), "system file\r\n");
}

// Symbolic links are seen through by the calls that follow them: the
// attributes, the open and the delete answer for what the link names.
TEST_F(Files, LinksAnswerForWhatTheyName) {
  ASSERT_TRUE(CreateDirectoryA("C:\\VGRAPH\\DIR", nullptr));
  put("C:\\VGRAPH\\ro.txt", "x");
  ASSERT_TRUE(SetFileAttributesA("C:\\VGRAPH\\ro.txt", FILE_ATTRIBUTE_READONLY));
  const std::string v = croot + "/VGRAPH";
  ASSERT_EQ(symlink("DIR", (v + "/todir").c_str()), 0);
  ASSERT_EQ(symlink("ro.txt", (v + "/toro").c_str()), 0);
  ASSERT_EQ(symlink("gone.txt", (v + "/dangling").c_str()), 0);
  struct Case {
    const char* name;
    DWORD attrs;  // or INVALID_FILE_ATTRIBUTES
    DWORD open_error;
  } cases[] = {
      {"C:\\VGRAPH\\todir", FILE_ATTRIBUTE_DIRECTORY, ERROR_ACCESS_DENIED},
      {"C:\\VGRAPH\\toro", FILE_ATTRIBUTE_READONLY, ERROR_ACCESS_DENIED},
      {"C:\\VGRAPH\\dangling", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(GetFileAttributesA(k.name), k.attrs) << k.name;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_EQ(GetFileAttributesExA(k.name, GetFileExInfoStandard, &data) != 0, k.attrs != INVALID_FILE_ATTRIBUTES)
        << k.name;
    if (k.attrs != INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(data.dwFileAttributes, k.attrs) << k.name;
    }
    SetLastError(0);
    HANDLE h = CreateFileA(k.name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << k.name;
    EXPECT_EQ(GetLastError(), k.open_error) << k.name;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // The link to the read-only file is refused its delete as the file is.
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA("C:\\VGRAPH\\toro"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(SetFileAttributesA("C:\\VGRAPH\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA("C:\\VGRAPH\\toro"));
  EXPECT_EQ(get("C:\\VGRAPH\\ro.txt"), "x");
}

TEST_F(Files, TextModeWritesCrLfAndReadingStopsAtCtrlZ) {
  put("C:\\t.txt", "one\ntwo\n\nthree", "w");
  EXPECT_EQ(vgtest::read_file(croot + "/t.txt"), "one\r\ntwo\r\n\r\nthree");
  EXPECT_EQ(get("C:\\t.txt", "r"), "one\ntwo\n\nthree");
  EXPECT_EQ(get("C:\\t.txt", "rb"), "one\r\ntwo\r\n\r\nthree");

  // Ctrl-Z ends the text; a lone CR stays; CR LF split over the buffer edge.
  std::string raw = std::string(4095, 'a') + "\r\nb\rc\x1A" + "hidden";
  vgtest::write_file(croot + "/z.txt", raw);
  EXPECT_EQ(get("C:\\z.txt", "r"), std::string(4095, 'a') + "\nb\rc");
  VGFILE* f = vgcrt_fopen("C:\\z.txt", "rt");
  char line[8];
  ASSERT_NE(vgcrt_fgets(line, 4, f), nullptr);
  EXPECT_STREQ(line, "aaa");
  EXPECT_EQ(vgcrt_ftell(f), 3);
  vgcrt_fseek(f, 4097, SEEK_SET);
  EXPECT_EQ(vgcrt_fgetc(f), 'b');
  EXPECT_EQ(vgcrt_fgetc(f), '\r');
  EXPECT_EQ(vgcrt_fgetc(f), 'c');
  EXPECT_EQ(vgcrt_fgetc(f), EOF);
  EXPECT_TRUE(vgcrt_feof(f));
  EXPECT_EQ(vgcrt_fgetc(f), EOF);  // still at the Ctrl-Z
  vgcrt_fclose(f);

  // The descriptor level does the same.
  int fd = vgcrt_open("C:\\z.txt", _O_RDONLY | _O_TEXT, 0);
  ASSERT_GE(fd, 0);
  std::vector<char> buf(8000);
  int n = vgcrt_read(fd, buf.data(), 4096);  // ends on the CR of CR LF
  EXPECT_EQ(n, 4096);
  EXPECT_EQ(buf[4095], '\n');
  n = vgcrt_read(fd, buf.data(), 100);
  EXPECT_EQ(std::string(buf.data(), n), "b\rc");
  EXPECT_EQ(vgcrt_read(fd, buf.data(), 100), 0);
  vgcrt_close(fd);
  fd = vgcrt_open("C:\\w.txt", _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);  // text by default
  EXPECT_EQ(vgcrt_write(fd, "a\nb\n", 4), 4);
  EXPECT_EQ(vgcrt_read(fd, buf.data(), 1), -1);  // not open for reading
  EXPECT_EQ(errno, EBADF);
  vgcrt_close(fd);
  EXPECT_EQ(vgtest::read_file(croot + "/w.txt"), "a\r\nb\r\n");

  // Appending in text mode with reading drops the Ctrl-Z at the end first.
  vgtest::write_file(croot + "/e.txt", "x\r\n\x1A");
  put("C:\\e.txt", "y\n", "a+");
  EXPECT_EQ(vgtest::read_file(croot + "/e.txt"), "x\r\ny\r\n");
}

TEST_F(Files, ModesOfTheStreams) {
  put("C:\\m.bin", "abc");
  put("C:\\m.bin", "de", "ab");
  EXPECT_EQ(get("C:\\m.bin"), "abcde");
  VGFILE* f = vgcrt_fopen("C:\\m.bin", "r+b");
  char c[2] = {};
  ASSERT_EQ(vgcrt_fread(c, 1, 1, f), 1u);
  vgcrt_fseek(f, 0, SEEK_CUR);
  vgcrt_fputc('X', f);
  vgcrt_fclose(f);
  EXPECT_EQ(get("C:\\m.bin"), "aXcde");
  EXPECT_EQ(vgcrt_fopen("C:\\m.bin", "rq"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(vgcrt_fopen("C:\\m.bin", "x"), nullptr);
  EXPECT_EQ(vgcrt_fopen("C:\\missing.bin", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(vgcrt_fopen("C:\\nodir\\x.bin", "wb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  f = vgcrt_fopen("C:\\m.bin", "rb");
  EXPECT_EQ(vgcrt_fputc('x', f), EOF);  // not writable
  EXPECT_TRUE(vgcrt_ferror(f));
  vgcrt_fclose(f);
}

// The kernel's 's' mode: a non-blocking lock of 0x7FFFFFFF bytes from the start.
VGFILE* open_locked(const char* path) {
  VGFILE* f = vgcrt_fopen(path, "r+b");
  if (!f) return nullptr;
  vgcrt_rewind(f);
  if (vgcrt_locking(vgcrt_fileno(f), _LK_NBLCK, 0x7FFFFFFF) != 0) {
    int e = errno;
    vgcrt_fclose(f);
    errno = e;
    return nullptr;
  }
  return f;
}

TEST_F(Files, WholeFileLockKeepsOutOtherHandlesAndProcessesUntilClosed) {
  put("C:\\VGRAPH\\VGFILE5.SYS", "locked content");
  VGFILE* first = open_locked("C:\\VGRAPH\\VGFILE5.SYS");
  ASSERT_NE(first, nullptr);
  // A second open with the lock in the same process is refused.
  errno = 0;
  EXPECT_EQ(open_locked("c:\\vgraph\\vgfile5.sys"), nullptr);
  EXPECT_EQ(errno, EACCES);
  // Another process is refused too, and cannot read the locked bytes.
  int rc = vgtest::run_child([] {
    if (open_locked("C:\\VGRAPH\\VGFILE5.SYS")) return 1;
    if (errno != EACCES) return 2;
    VGFILE* f = vgcrt_fopen("C:\\VGRAPH\\VGFILE5.SYS", "rb");
    if (!f) return 3;
    char buf[4];
    size_t n = vgcrt_fread(buf, 1, 4, f);
    int err = vgcrt_ferror(f) && errno == EACCES ? 0 : 4;
    vgcrt_fclose(f);
    return n == 0 ? err : 5;
  });
  EXPECT_EQ(rc, 0);
  // The holder itself reads and writes freely.
  char buf[7] = {};
  EXPECT_EQ(vgcrt_fread(buf, 1, 6, first), 6u);
  EXPECT_STREQ(buf, "locked");
  ASSERT_EQ(vgcrt_fclose(first), 0);
  VGFILE* again = open_locked("C:\\VGRAPH\\VGFILE5.SYS");
  EXPECT_NE(again, nullptr);
  rc = vgtest::run_child([] { return open_locked("C:\\VGRAPH\\VGFILE5.SYS") ? 1 : 0; });
  EXPECT_EQ(rc, 0);  // still held by `again`
  vgcrt_fclose(again);
  rc = vgtest::run_child([] {
    VGFILE* f = open_locked("C:\\VGRAPH\\VGFILE5.SYS");
    return f && vgcrt_fclose(f) == 0 ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(Files, ByteRangeLocksPerHandle) {
  put("C:\\r.bin", std::string(100, 'r'));
  HANDLE a = CreateFileA("C:\\r.bin", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE b = CreateFileA("C:\\R.BIN", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(LockFile(a, 10, 0, 10, 0));
  EXPECT_FALSE(LockFile(a, 15, 0, 1, 0));  // overlapping its own range
  EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
  EXPECT_FALSE(LockFile(b, 19, 0, 5, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
  EXPECT_TRUE(LockFile(b, 20, 0, 5, 0));  // the next bytes are free
  char buf[8];
  DWORD got = 0;
  SetFilePointer(b, 12, nullptr, FILE_BEGIN);
  EXPECT_FALSE(ReadFile(b, buf, 4, &got, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
  SetFilePointer(a, 12, nullptr, FILE_BEGIN);
  EXPECT_TRUE(ReadFile(a, buf, 4, &got, nullptr));
  EXPECT_EQ(got, 4u);
  EXPECT_FALSE(UnlockFile(a, 10, 0, 5, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
  EXPECT_TRUE(UnlockFile(a, 10, 0, 10, 0));
  SetFilePointer(b, 12, nullptr, FILE_BEGIN);
  EXPECT_TRUE(ReadFile(b, buf, 4, &got, nullptr));
  CloseHandle(a);
  CloseHandle(b);
  // _locking from the current position, released by close.
  int fd = vgcrt_open("C:\\r.bin", _O_RDWR | _O_BINARY, 0);
  vgcrt_lseek(fd, 50, SEEK_SET);
  ASSERT_EQ(vgcrt_locking(fd, _LK_NBLCK, 10), 0);
  int fd2 = vgcrt_open("C:\\r.bin", _O_RDWR | _O_BINARY, 0);
  vgcrt_lseek(fd2, 55, SEEK_SET);
  EXPECT_EQ(vgcrt_locking(fd2, _LK_NBLCK, 1), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(vgcrt_write(fd2, "w", 1), -1);
  EXPECT_EQ(errno, EACCES);
  vgcrt_lseek(fd, 50, SEEK_SET);
  EXPECT_EQ(vgcrt_locking(fd, _LK_UNLCK, 10), 0);
  vgcrt_lseek(fd2, 55, SEEK_SET);
  EXPECT_EQ(vgcrt_locking(fd2, _LK_NBLCK, 1), 0);
  vgcrt_close(fd);
  vgcrt_close(fd2);
  EXPECT_EQ(vgcrt_close(fd2), -1);
  EXPECT_EQ(errno, EBADF);
  // An empty file: locking its whole (empty) length succeeds and unlocks.
  put("C:\\empty.bin", "");
  fd = vgcrt_open("C:\\empty.bin", _O_RDWR | _O_BINARY, 0);
  EXPECT_EQ(vgcrt_locking(fd, _LK_NBLCK, 0), 0);
  EXPECT_EQ(vgcrt_locking(fd, _LK_UNLCK, 0), 0);
  EXPECT_EQ(vgcrt_locking(fd, _LK_UNLCK, 0), -1);
  vgcrt_close(fd);
}

// The offset of a descriptor after every kind of move, checked against the
// system's own offset of the descriptor after each step: reads (short at the
// end, refused by another handle's lock), writes, appends, text-mode reads
// that give bytes back, seeks from each origin, and seeks refused.
TEST_F(Files, OffsetFollowsEveryMove) {
  put("C:\\o.bin", "0123456789abcdefghij");
  const int fd = vgcrt_open("C:\\o.bin", _O_RDWR | _O_BINARY, 0);
  const int other = vgcrt_open("C:\\o.bin", _O_RDWR | _O_BINARY, 0);
  const int text = vgcrt_open("C:\\o.bin", _O_RDONLY | _O_TEXT, 0);
  ASSERT_GE(fd, 0);
  ASSERT_GE(other, 0);
  ASSERT_GE(text, 0);
  char buf[64];
  struct Step {
    const char* what;
    int fd;
    int64_t (*act)(int fd, char* buf);
    int64_t result, offset;
  } steps[] = {
      {"read", fd, [](int d, char* b) -> int64_t { return vgcrt_read(d, b, 4); }, 4, 4},
      {"seek from here", fd, [](int d, char*) { return vgcrt_lseek(d, 3, SEEK_CUR); }, 7, 7},
      {"seek before the start", fd, [](int d, char*) { return vgcrt_lseek(d, -8, SEEK_CUR); }, -1, 7},
      {"seek before the start from the end", fd, [](int d, char*) { return vgcrt_lseek(d, -21, SEEK_END); }, -1, 7},
      {"write", fd, [](int d, char*) -> int64_t { return vgcrt_write(d, "XY", 2); }, 2, 9},
      {"lock 12..15 here", other, [](int d, char*) { return vgcrt_lseek(d, 12, SEEK_SET) + vgcrt_locking(d, _LK_NBLCK, 4); },
       12, 12},
      {"read into the lock", fd, [](int d, char* b) -> int64_t { return vgcrt_read(d, b, 4); }, -1, 9},
      {"read up to the lock", fd, [](int d, char* b) -> int64_t { return vgcrt_read(d, b, 3); }, 3, 12},
      {"seek past the lock", fd, [](int d, char*) { return vgcrt_lseek(d, -4, SEEK_END); }, 16, 16},
      {"short read at the end", fd, [](int d, char* b) -> int64_t { return vgcrt_read(d, b, 10); }, 4, 20},
      {"seek to where it is", fd, [](int d, char*) { return vgcrt_lseek(d, 20, SEEK_SET); }, 20, 20},
      {"write past the end", fd,
       [](int d, char*) { return vgcrt_lseek(d, 22, SEEK_SET) + vgcrt_write(d, "\rzq\x1Aw", 5); }, 27, 27},
      {"tell", fd, [](int d, char*) { return vgcrt_tell(d); }, 27, 27},
      {"text read up to the lock", text, [](int d, char* b) -> int64_t { return vgcrt_read(d, b, 12); }, 12, 12},
      {"text seek past the lock", text, [](int d, char*) { return vgcrt_lseek(d, 20, SEEK_SET); }, 20, 20},
      {"text read ending on a CR before no LF", text, [](int d, char* b) -> int64_t { return vgcrt_read(d, b, 3); },
       3, 23},
      {"text read up to a Ctrl-Z", text, [](int d, char* b) -> int64_t { return vgcrt_read(d, b, 8); }, 2, 25},
      {"text read at a Ctrl-Z", text, [](int d, char* b) -> int64_t { return vgcrt_read(d, b, 8); }, 0, 25},
  };
  for (const Step& s : steps) {
    errno = 0;
    EXPECT_EQ(s.act(s.fd, buf), s.result) << s.what;
    EXPECT_EQ(lseek(s.fd, 0, SEEK_CUR), s.offset) << s.what;
    EXPECT_EQ(vgcrt_tell(s.fd), s.offset) << s.what;
  }
  vgcrt_close(fd);
  vgcrt_close(other);
  vgcrt_close(text);
  // The Win32 handle: reads and writes move the pointer that the next seek
  // from the current place starts from.
  HANDLE h = CreateFileA("C:\\o.bin", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, buf, 5, &got, nullptr));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);
  ASSERT_TRUE(WriteFile(h, "!", 1, &got, nullptr));
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_CURRENT), 3u);
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  ASSERT_TRUE(ReadFile(h, buf, 4, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "34!6");
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 7u);
  CloseHandle(h);
}

TEST_F(Files, SharingModes) {
  HANDLE a = CreateFileA("C:\\s.bin", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  HANDLE r = CreateFileA("C:\\s.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  EXPECT_NE(r, INVALID_HANDLE_VALUE);
  // Writing is denied by the first handle; a reader that denies writing
  // conflicts with the first handle's write access.
  EXPECT_EQ(CreateFileA("C:\\s.bin", GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(CreateFileA("C:\\s.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  int rc = vgtest::run_child([] { return vgcrt_open("C:\\s.bin", _O_RDWR, 0) < 0 && errno == EACCES ? 0 : 1; });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(DeleteFileA("C:\\s.bin"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(a);
  CloseHandle(r);
  HANDLE w = CreateFileA("C:\\s.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(w, INVALID_HANDLE_VALUE);
  CloseHandle(w);
  // Delete on close.
  HANDLE t = CreateFileA("C:\\probe.tmp", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(t, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileAttributesA("C:\\probe.tmp") & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  CloseHandle(t);
  EXPECT_FALSE(vgtest::exists(croot + "/probe.tmp"));
}

// Every pair of opens, in one process and across processes: the second
// open is refused exactly when it asks for an access the first does not
// share, or the first holds an access the second does not share; a third
// open meets the markers of both. A file is deleted only while no handle
// denies deleting.
// A folder's handles (descriptors that can only be read) follow the same
// rules.
TEST_F(Files, SharingOfEveryPairOfOpens) {
  put("C:\\pair.bin", "x");
  const DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, DELETE};
  auto desired = [&](int a) {
    DWORD d = 0;
    for (int b = 0; b < 3; ++b)
      if (a & (1 << b)) d |= kAccess[b];
    return d;
  };
  for (const char* name : {"C:\\VGRAPH", "C:\\pair.bin"}) {
    SCOPED_TRACE(name);
    auto open = [&](int a, int s) {
      return CreateFileA(name, desired(a), DWORD(s), nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    int wrong = 0;
    for (int a1 = 0; a1 < 8; ++a1)
      for (int s1 = 0; s1 < 8; ++s1) {
        HANDLE first = open(a1, s1);
        ASSERT_NE(first, INVALID_HANDLE_VALUE) << a1 << "/" << s1;
        for (int a2 = 0; a2 < 8; ++a2)
          for (int s2 = 0; s2 < 8; ++s2) {
            const bool refused = (a2 & ~s1) || (a1 & ~s2);
            HANDLE second = open(a2, s2);
            if ((second == INVALID_HANDLE_VALUE) != refused ||
                (refused && GetLastError() != DWORD(ERROR_SHARING_VIOLATION))) {
              ADD_FAILURE() << "first " << a1 << "/" << s1 << ", second " << a2 << "/" << s2;
              if (++wrong > 10) return;
            }
            if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
          }
        // Another process meets the same markers (a sample of the pairs).
        if (a1 == s1 || a1 + s1 == 7) {
          const int rc = vgtest::run_child([&] {
            for (int a2 = 0; a2 < 8; ++a2)
              for (int s2 = 0; s2 < 8; ++s2) {
                const bool refused = (a2 & ~s1) || (a1 & ~s2);
                HANDLE second = open(a2, s2);
                if ((second == INVALID_HANDLE_VALUE) != refused) return 1 + a2 * 8 + s2;
                if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
              }
            return 0;
          });
          EXPECT_EQ(rc, 0) << "first " << a1 << "/" << s1;
        }
        CloseHandle(first);
      }
  }
  auto open = [&](int a, int s) {
    return CreateFileA("C:\\pair.bin", desired(a), DWORD(s), nullptr, OPEN_EXISTING, 0, nullptr);
  };
  // Two readers that share reading only: a writer is refused until both
  // have closed; the file cannot be deleted while they deny it.
  HANDLE r1 = open(1, FILE_SHARE_READ), r2 = open(1, FILE_SHARE_READ);
  ASSERT_NE(r1, INVALID_HANDLE_VALUE);
  ASSERT_NE(r2, INVALID_HANDLE_VALUE);
  EXPECT_EQ(open(2, 7), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileA("C:\\pair.bin"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(r1);
  EXPECT_EQ(open(2, 7), INVALID_HANDLE_VALUE);
  CloseHandle(r2);
  HANDLE w = open(2, 7);
  EXPECT_NE(w, INVALID_HANDLE_VALUE);
  // A handle that shares deleting lets the file go.
  EXPECT_EQ(vgtest::run_child([] { return DeleteFileA("C:\\pair.bin") ? 0 : 1; }), 0);
  CloseHandle(w);
}

// Processes racing to open one file without sharing it: never two hold it
// at once (each holder makes a token that only one can make).
TEST_F(Files, OpensThatShareNothingNeverOverlapAcrossProcesses) {
  put("C:\\race.bin", "x");
  const std::string token = croot + "/race.token";
  constexpr int kProcs = 4, kRounds = 100;
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      for (int held = 0; held < kRounds;) {
        HANDLE h = CreateFileA("C:\\race.bin", p % 2 ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
          if (GetLastError() != DWORD(ERROR_SHARING_VIOLATION)) _exit(2);
          continue;
        }
        const int t = ::open(token.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (t < 0) _exit(1);  // another holder has it open too
        ::close(t);
        usleep(300);
        ::unlink(token.c_str());
        CloseHandle(h);
        ++held;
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
}

// Opens that let the file be deleted never make a delete fail, however they
// race with it.
TEST_F(Files, OpensThatShareDeletingNeverRefuseADelete) {
  const std::string host = croot + "/gone.bin";
  fflush(nullptr);
  const pid_t opener = fork();
  if (opener == 0) {
    for (int i = 0; i < 4000; ++i) {
      HANDLE h = CreateFileA("C:\\gone.bin", DELETE, 7, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    _exit(0);
  }
  int refused = 0, deleted = 0;
  for (int i = 0; i < 2000; ++i) {
    const int t = ::open(host.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(t, 0);
    ::close(t);
    if (DeleteFileA("C:\\gone.bin")) ++deleted;
    else if (GetLastError() == DWORD(ERROR_SHARING_VIOLATION)) ++refused;
  }
  int st = 0;
  waitpid(opener, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_EQ(refused, 0);
  EXPECT_GT(deleted, 0);
}

TEST_F(Files, RenameNeverReplacesAndDeleteRules) {
  put("C:\\a.txt", "AAA");
  put("C:\\b.txt", "BBB");
  EXPECT_FALSE(MoveFileA("C:\\a.txt", "c:\\B.TXT"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_EQ(vgcrt_rename("C:\\a.txt", "C:\\b.txt"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(get("C:\\a.txt"), "AAA");
  EXPECT_EQ(get("C:\\b.txt"), "BBB");
  // A rename that only changes case, and a rename to a new directory.
  ASSERT_TRUE(MoveFileA("C:\\a.txt", "C:\\A.TXT"));
  EXPECT_TRUE(vgtest::exists(croot + "/A.TXT"));
  EXPECT_FALSE(vgtest::exists(croot + "/a.txt"));
  EXPECT_EQ(vgcrt_rename("C:\\A.TXT", "C:\\VGRAPH\\moved.txt"), 0);
  EXPECT_EQ(vgcrt_rename("C:\\nothing", "C:\\x"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(MoveFileA("C:\\b.txt", "C:\\nodir\\b.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(MoveFileExA("C:\\b.txt", "C:\\VGRAPH\\MOVED.TXT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(get("C:\\vgraph\\moved.txt"), "BBB");

  EXPECT_FALSE(DeleteFileA("C:\\nothing.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA("C:\\nodir\\x.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(vgcrt_remove("C:\\VGRAPH"), -1);  // a directory
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(vgcrt_remove("C:\\vgraph\\MOVED.txt"), 0);
}

TEST_F(Files, AttributesKeptByTheLayer) {
  put("C:\\f.txt", "data");
  EXPECT_EQ(GetFileAttributesA("C:\\f.txt"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesA("C:\\VGRAPH"), FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(SetFileAttributesA("C:\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributesA("c:\\F.TXT"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // Read-only holds even for a privileged process.
  EXPECT_EQ(CreateFileA("C:\\f.txt", GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(vgcrt_fopen("C:\\f.txt", "ab"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(vgcrt_access("C:\\f.txt", 2), -1);
  EXPECT_EQ(vgcrt_access("C:\\f.txt", 4), 0);
  vgcrt_stat_t st;
  ASSERT_EQ(vgcrt_stat("C:\\f.txt", &st), 0);
  EXPECT_EQ(st.st_mode, uint32_t(_S_IFREG | 0444));
  EXPECT_EQ(st.st_size, 4);
  EXPECT_EQ(get("C:\\f.txt"), "data");
  ASSERT_EQ(vgcrt_chmod("C:\\f.txt", _S_IREAD | _S_IWRITE), 0);
  EXPECT_EQ(GetFileAttributesA("C:\\f.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(SetFileAttributesA("C:\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("C:\\f.txt"), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(vgcrt_stat("C:\\VGRAPH", &st), 0);
  EXPECT_EQ(st.st_mode, uint32_t(_S_IFDIR | 0777));
  EXPECT_EQ(GetFileAttributesA("C:\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // A file created without write permission is read-only, though its
  // creating descriptor may write.
  int fd = vgcrt_open("C:\\ro.txt", _O_CREAT | _O_WRONLY | _O_BINARY, _S_IREAD);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(vgcrt_write(fd, "ok", 2), 2);
  vgcrt_close(fd);
  EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
}

// A new plain file stores no attributes: without any it reads as archive.
// Whatever else it is created with is stored, and a creation mask that takes
// the owner's write permission does not make it read-only.
TEST_F(Files, NewFilesStoreOnlyWhatDiffersFromTheDefault) {
  auto stored = [&](const char* name) {
    char v[8];
    return getxattr((croot + "/" + name).c_str(), "user.vg.attr", v, sizeof v) >= 0;
  };
  HANDLE h = CreateFileA("C:\\new.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  put("C:\\put.txt", "x");
  h = CreateFileA("C:\\hid.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  mode_t old = ::umask(0222);
  put("C:\\masked.txt", "y");
  ::umask(old);
  for (const char* name : {"new.bin", "put.txt", "masked.txt"}) {
    EXPECT_FALSE(stored(name)) << name;
    std::string dos = std::string("C:\\") + name;
    EXPECT_EQ(GetFileAttributesA(dos.c_str()), FILE_ATTRIBUTE_ARCHIVE) << name;
  }
  EXPECT_TRUE(stored("hid.bin"));
  EXPECT_EQ(GetFileAttributesA("C:\\hid.bin"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  put("C:\\masked.txt", "z");  // still writable
  EXPECT_EQ(get("C:\\masked.txt"), "z");
  // Clearing archive on such a file is stored like any other change.
  ASSERT_TRUE(SetFileAttributesA("C:\\new.bin", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("C:\\new.bin"), FILE_ATTRIBUTE_NORMAL);
  h = CreateFileA("C:\\new.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesA("C:\\new.bin"), FILE_ATTRIBUTE_ARCHIVE);
}

// Attributes of files and folders unchanged for a while are remembered
// between calls; a change that another program makes to them, to the file or
// to what a name or link stands for is still seen at once.
TEST_F(Files, AttributesChangedByOthersAreSeenOnFilesUnchangedForAWhile) {
  put("C:\\old.txt", "data");
  put("C:\\other.txt", "other");
  ASSERT_TRUE(CreateDirectoryA("C:\\OLDDIR", nullptr));
  const std::string file = croot + "/old.txt", dir = croot + "/OLDDIR", link = croot + "/ln";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Long enough for the status-change times to lie well back.
  std::this_thread::sleep_for(st.st_ctim.tv_nsec == 0 ? std::chrono::milliseconds(2100) : std::chrono::milliseconds(40));
  auto store = [](const std::string& path, uint32_t v) {  // as another program would
    return setxattr(path.c_str(), "user.vg.attr", &v, sizeof v, 0) == 0;
  };
  const struct {
    const char* name;
    std::string host;
    DWORD plain;
  } cases[] = {{"C:\\old.txt", file, FILE_ATTRIBUTE_ARCHIVE},
               {"C:\\OLDDIR", dir, FILE_ATTRIBUTE_DIRECTORY},
               {"C:\\ln", file, FILE_ATTRIBUTE_ARCHIVE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetFileAttributesA(c.name), c.plain);
    EXPECT_EQ(GetFileAttributesA(c.name), c.plain);  // answered again, as remembered
    ASSERT_TRUE(store(c.host, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesA(c.name), (c.plain & FILE_ATTRIBUTE_DIRECTORY) | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(removexattr(c.host.c_str(), "user.vg.attr"), 0);
    EXPECT_EQ(GetFileAttributesA(c.name), c.plain);
  }
  // Another file moved in under the name.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(GetFileAttributesA("C:\\old.txt"), FILE_ATTRIBUTE_ARCHIVE);
  const std::string other = croot + "/other.txt";
  ASSERT_TRUE(store(other, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(rename(other.c_str(), file.c_str()), 0);
  EXPECT_EQ(GetFileAttributesA("C:\\old.txt"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(Files, CompressionStateIsKeptAsAttribute) {
  put("C:\\c.bin", "x");
  HANDLE h = CreateFileA("C:\\c.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  USHORT fmt = COMPRESSION_FORMAT_DEFAULT;
  DWORD ret = 0;
  ASSERT_TRUE(DeviceIoControl(h, FSCTL_SET_COMPRESSION, &fmt, sizeof fmt, nullptr, 0, &ret, nullptr));
  EXPECT_EQ(GetFileAttributesA("C:\\c.bin"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_COMPRESSED);
  // Setting the other attributes keeps it.
  ASSERT_TRUE(SetFileAttributesA("C:\\c.bin", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesA("C:\\c.bin"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_COMPRESSED);
  fmt = COMPRESSION_FORMAT_NONE;
  ASSERT_TRUE(DeviceIoControl(h, FSCTL_SET_COMPRESSION, &fmt, sizeof fmt, nullptr, 0, &ret, nullptr));
  EXPECT_EQ(GetFileAttributesA("C:\\c.bin"), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(DeviceIoControl(h, 0x12345, nullptr, 0, nullptr, 0, &ret, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
  CloseHandle(h);
}

TEST_F(Files, LastErrorIsPerThread) {
  SetLastError(ERROR_FILE_EXISTS);
  DWORD other = 0;
  std::thread t([&] {
    EXPECT_FALSE(DeleteFileA("C:\\missing"));
    other = GetLastError();
  });
  t.join();
  EXPECT_EQ(other, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
}

TEST_F(Files, TimesAndDosDateTime) {
  put("C:\\t.bin", "x");
  struct tm lt {};
  lt.tm_year = 2024 - 1900;
  lt.tm_mon = 1;
  lt.tm_mday = 29;
  lt.tm_hour = 10;
  lt.tm_min = 31;
  lt.tm_sec = 17;
  lt.tm_isdst = -1;
  time_t t = mktime(&lt);
  vgcrt_utimbuf ut{t, t};
  ASSERT_EQ(vgcrt_utime("C:\\t.bin", &ut), 0);
  HANDLE h = CreateFileA("C:\\t.bin", GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME w, local;
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &w));
  CloseHandle(h);
  ASSERT_TRUE(FileTimeToLocalFileTime(&w, &local));
  WORD dd, dt;
  ASSERT_TRUE(FileTimeToDosDateTime(&local, &dd, &dt));
  EXPECT_EQ(dd >> 9, 2024 - 1980);
  EXPECT_EQ((dd >> 5) & 15, 2);
  EXPECT_EQ(dd & 31, 29);
  EXPECT_EQ(dt >> 11, 10);
  EXPECT_EQ((dt >> 5) & 63, 31);
  EXPECT_EQ((dt & 31) * 2, 16);  // two-second resolution
  SYSTEMTIME s;
  ASSERT_TRUE(FileTimeToSystemTime(&local, &s));
  EXPECT_EQ(s.wYear, 2024);
  EXPECT_EQ(s.wSecond, 17);
  FILETIME back;
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(back.dwLowDateTime, w.dwLowDateTime);
  s.wMonth = 4;
  s.wDay = 31;
  EXPECT_FALSE(SystemTimeToFileTime(&s, &back));
  vgcrt_stat_t st;
  ASSERT_EQ(vgcrt_stat("C:\\t.bin", &st), 0);
  EXPECT_EQ(st.mtime, int64_t(t));
}

std::vector<std::string> list(const char* pattern) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(pattern, &d);
  if (h == INVALID_HANDLE_VALUE) return {"<" + std::to_string(GetLastError()) + ">"};
  do out.push_back(d.cFileName + std::string((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
  while (FindNextFileA(h, &d));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  FindClose(h);
  return out;
}

TEST_F(Files, ListingsAndDirectories) {
  ASSERT_TRUE(CreateDirectoryA("C:\\VGRAPH\\Empty", nullptr));
  EXPECT_FALSE(CreateDirectoryA("C:\\vgraph\\EMPTY", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA("C:\\no\\deeper", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  put("C:\\VGRAPH\\b.DAT", "1");
  put("C:\\VGRAPH\\a.dat", "22");
  put("C:\\VGRAPH\\readme", "333");
  using V = std::vector<std::string>;
  EXPECT_EQ(list("C:\\VGRAPH\\Empty\\*.*"), (V{"./", "../"}));
  EXPECT_EQ(list("C:\\vgraph\\*.*"), (V{"./", "../", "a.dat", "b.DAT", "Empty/", "readme"}));
  EXPECT_EQ(list("C:\\vgraph\\*.dat"), (V{"a.dat", "b.DAT"}));
  EXPECT_EQ(list("C:\\vgraph\\?.DAT"), (V{"a.dat", "b.DAT"}));
  EXPECT_EQ(list("C:\\vgraph\\*."), (V{"./", "../", "Empty/", "readme"}));
  EXPECT_EQ(list("C:\\*"), (V{"VGRAPH/"}));  // no "." and ".." in a drive root
  EXPECT_EQ(list("C:\\vgraph\\*.xyz"), (V{"<2>"}));
  EXPECT_EQ(list("C:\\nodir\\*.*"), (V{"<3>"}));
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA("C:\\VGRAPH\\readme", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.nFileSizeLow, 3u);
  EXPECT_FALSE(CloseHandle(h));  // find handles close with FindClose
  EXPECT_TRUE(FindClose(h));

  EXPECT_FALSE(RemoveDirectoryA("C:\\VGRAPH"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  EXPECT_EQ(vgcrt_rmdir("C:\\VGRAPH"), -1);
  EXPECT_EQ(errno, ENOTEMPTY);
  EXPECT_FALSE(RemoveDirectoryA("C:\\VGRAPH\\readme"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  // Read-only, missing, a link to a folder: each kept with its own error.
  ASSERT_TRUE(CreateDirectoryA("C:\\VGRAPH\\kept", nullptr));
  ASSERT_TRUE(SetFileAttributesA("C:\\VGRAPH\\kept", FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(symlink((croot + "/VGRAPH/empty").c_str(), (croot + "/VGRAPH/link").c_str()), 0);
  const std::pair<const char*, DWORD> refused[] = {
      {"C:\\VGRAPH\\KEPT", ERROR_ACCESS_DENIED},
      {"C:\\VGRAPH\\gone", ERROR_FILE_NOT_FOUND},
      {"C:\\VGRAPH\\link", ERROR_DIRECTORY},
  };
  for (const auto& [path, error] : refused) {
    EXPECT_FALSE(RemoveDirectoryA(path)) << path;
    EXPECT_EQ(GetLastError(), error) << path;
  }
  ASSERT_TRUE(SetFileAttributesA("C:\\VGRAPH\\kept", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(RemoveDirectoryA("C:\\VGRAPH\\kept"));
  ASSERT_EQ(unlink((croot + "/VGRAPH/link").c_str()), 0);
  EXPECT_EQ(vgcrt_rmdir("C:\\VGRAPH\\empty"), 0);
  EXPECT_EQ(vgcrt_mkdir("C:\\VGRAPH\\new"), 0);
  EXPECT_EQ(vgcrt_mkdir("C:\\VGRAPH\\NEW"), -1);
  EXPECT_EQ(errno, EEXIST);
  // Any entry of the name, as named or in another case, a file or a link to
  // nothing alike, is there already; the folder is left as it was.
  put("C:\\VGRAPH\\file", "x");
  ASSERT_EQ(symlink("nowhere", (croot + "/VGRAPH/dangling").c_str()), 0);
  for (const char* p : {"C:\\VGRAPH\\new", "C:\\VGRAPH\\file", "C:\\vgraph\\FILE", "C:\\VGRAPH\\dangling"}) {
    EXPECT_FALSE(CreateDirectoryA(p, nullptr)) << p;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << p;
  }
  EXPECT_EQ(list("C:\\VGRAPH\\*"), (V{"./", "../", "a.dat", "b.DAT", "dangling", "file", "new/", "readme"}));
  // On a write-protected drive, an existing folder is refused as a new one.
  setenv("VG_DRIVE_R", croot.c_str(), 1);
  setenv("VG_DRIVE_R_READONLY", "1", 1);
  for (const char* p : {"R:\\VGRAPH", "R:\\VGRAPH\\other"}) {
    EXPECT_FALSE(CreateDirectoryA(p, nullptr)) << p;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_PROTECT)) << p;
  }
  unsetenv("VG_DRIVE_R");
  unsetenv("VG_DRIVE_R_READONLY");
}

TEST_F(Files, CreateDispositionsAndErrors) {
  HANDLE h = CreateFileA("C:\\d.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(h, "12345", 5, &put, nullptr));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  CloseHandle(h);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateFileA("C:\\D.BIN", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  h = CreateFileA("C:\\d.bin", GENERIC_READ, 3, nullptr, OPEN_ALWAYS, 0, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  DWORD got = 0;
  char buf[8];
  EXPECT_FALSE(WriteFile(h, "x", 1, &got, nullptr));  // a read handle
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 3u);
  EXPECT_TRUE(ReadFile(h, buf, 8, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "45");
  EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  CloseHandle(h);
  h = CreateFileA("C:\\d.bin", GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  CloseHandle(h);
  EXPECT_EQ(CreateFileA("C:\\x.bin", GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateFileA("C:\\no\\x.bin", GENERIC_WRITE, 3, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // A missing name: in a folder that is there, in one found before, in a
  // folder that is a link to nothing, in a folder found only in another
  // case, in a folder (or one above it) that is missing in every case, and
  // the same as native paths.
  ASSERT_EQ(symlink((croot + "/nowhere").c_str(), (croot + "/dangle").c_str()), 0);
  ASSERT_EQ(mkdir((croot + "/Sub").c_str(), 0777), 0);
  const std::string native_file = croot + "/VGRAPH/x.bin", native_folder = croot + "/no/x.bin";
  struct Missing {
    const char* path;
    DWORD error;
  } missing[] = {
      {"C:\\x.bin", ERROR_FILE_NOT_FOUND},         {"C:\\VGRAPH\\x.bin", ERROR_FILE_NOT_FOUND},
      {"C:\\vgraph\\X.BIN", ERROR_FILE_NOT_FOUND}, {"C:\\dangle\\x.bin", ERROR_PATH_NOT_FOUND},
      {"C:\\dangle\\x.bin", ERROR_PATH_NOT_FOUND}, {"C:\\SUB\\x.bin", ERROR_FILE_NOT_FOUND},
      {"C:\\no\\x.bin", ERROR_PATH_NOT_FOUND},     {"C:\\no\\deeper\\x.bin", ERROR_PATH_NOT_FOUND},
      {"C:\\SUB\\no\\x.bin", ERROR_PATH_NOT_FOUND},  {native_file.c_str(), ERROR_FILE_NOT_FOUND},
      {native_folder.c_str(), ERROR_PATH_NOT_FOUND},
  };
  for (const Missing& m : missing) {
    EXPECT_EQ(CreateFileA(m.path, GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), m.error) << m.path;
    HANDLE made = CreateFileA(m.path, GENERIC_WRITE, 3, nullptr, OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(made == INVALID_HANDLE_VALUE, m.error == ERROR_PATH_NOT_FOUND) << m.path;
    if (made == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND)) << m.path;
    } else {
      CloseHandle(made);
      ASSERT_TRUE(DeleteFileA(m.path)) << m.path;  // made by the open: gone again
    }
    EXPECT_EQ(GetFileAttributesA(m.path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), m.error) << m.path;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_FALSE(GetFileAttributesExA(m.path, GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), m.error) << m.path;
    EXPECT_FALSE(DeleteFileA(m.path));
    EXPECT_EQ(GetLastError(), m.error) << m.path;
    EXPECT_FALSE(RemoveDirectoryA(m.path));
    EXPECT_EQ(GetLastError(), m.error) << m.path;
    vgcrt_stat_t st;
    EXPECT_EQ(vgcrt_stat(m.path, &st), -1);
    EXPECT_EQ(errno, ENOENT) << m.path;
  }
  EXPECT_FALSE(vgtest::exists(croot + "/no"));
  EXPECT_EQ(CreateFileA("C:\\VGRAPH", GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  h = CreateFileA("C:\\VGRAPH", GENERIC_READ, 3, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

// Opens for reading of names whose status the lookup did not read (native
// paths, and names found in another case by the folder's listing) give the
// results the status gives: a folder is refused without backup semantics,
// an existing file is reported as existing, a sharing conflict is refused
// and leaves no descriptor behind.
// Whether process pid sleeps in an open (its system call and state, as /proc
// tells them; "running" while it runs).
bool sleeps_in_open(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  long call = -1;
  if (!(std::istringstream(vgtest::read_file(proc + "/syscall")) >> call) || (call != SYS_openat && call != SYS_open))
    return false;
  const std::string stat = vgtest::read_file(proc + "/stat");
  const size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && stat.compare(name_end, 3, ") S") == 0;
}

// Waits for the child: true when it exited with 0. A child found asleep in
// an open, waiting for the pipe's other end, is let go by an open of that end
// here and counts as a failure.
bool ends_without_waiting_in_open(pid_t child, const std::string& pipe_path) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0) return false;
    if (sleeps_in_open(child)) {
      const int other_end = open(pipe_path.c_str(), O_RDWR | O_NONBLOCK);
      waitpid(child, &status, 0);
      if (other_end >= 0) close(other_end);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A pipe is refused by every open, without waiting for a writer or a
// reader: a drawing read from a pipe would otherwise hang the import.
TEST_F(Files, PipesAreRefusedWithoutWaiting) {
  const std::string pipe_path = croot + "/VGRAPH/F.VGD";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0644), 0);
  struct Case {
    const char* path;
    DWORD desired, disposition;
  } cases[] = {
      {pipe_path.c_str(), GENERIC_READ, OPEN_EXISTING},                 // not looked at: opens first
      {"C:\\VGRAPH\\f.vgd", GENERIC_READ, OPEN_EXISTING},               // found by a listing
      {pipe_path.c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},  // status first
      {pipe_path.c_str(), GENERIC_WRITE, TRUNCATE_EXISTING},
  };
  for (const Case& k : cases) {
    // In a child, so that an open that waits fails the test instead of hanging it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetLastError(0);
      HANDLE h = CreateFileA(k.path, k.desired, 3, nullptr, k.disposition, 0, nullptr);
      _exit(h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1);
    }
    EXPECT_TRUE(ends_without_waiting_in_open(child, pipe_path)) << k.path;
  }
  VGFILE* f = vgcrt_fopen(pipe_path.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) vgcrt_fclose(f);
}

TEST_F(Files, OpensForReadingOfNamesNotLookedAtKeepTheirResults) {
  vgtest::write_file(croot + "/VGRAPH/data.txt", "abc");
  ASSERT_EQ(symlink((croot + "/VGRAPH").c_str(), (croot + "/todir").c_str()), 0);
  const std::string file = croot + "/VGRAPH/data.txt", dir = croot + "/VGRAPH", link = croot + "/todir";
  struct Case {
    const char* path;
    DWORD desired, disposition, flags;
    DWORD error;  // 0: opens, with this last error afterwards in `after`
    DWORD after;
  } cases[] = {
      {file.c_str(), GENERIC_READ, OPEN_EXISTING, 0, 0, 0},
      {file.c_str(), GENERIC_READ, OPEN_ALWAYS, 0, 0, ERROR_ALREADY_EXISTS},
      {file.c_str(), 0, OPEN_EXISTING, 0, 0, 0},
      {"C:\\VGRAPH\\DATA.TXT", GENERIC_READ, OPEN_EXISTING, 0, 0, 0},
      {dir.c_str(), GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED, 0},
      {dir.c_str(), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0, 0},
      {link.c_str(), GENERIC_READ, OPEN_ALWAYS, 0, ERROR_ACCESS_DENIED, 0},
      {"C:\\vgraph", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED, 0},
  };
  for (const Case& k : cases) {
    SetLastError(12345);
    HANDLE h = CreateFileA(k.path, k.desired, 3, nullptr, k.disposition, k.flags, nullptr);
    EXPECT_EQ(h == INVALID_HANDLE_VALUE, k.error != 0) << k.path;
    EXPECT_EQ(GetLastError(), k.error ? k.error : k.after) << k.path;
    if (h == INVALID_HANDLE_VALUE) continue;
    char buf[8];
    DWORD got = 0;
    if (k.desired == GENERIC_READ && !k.flags) {
      EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr)) << k.path;
      EXPECT_EQ(std::string(buf, got), "abc") << k.path;
    }
    EXPECT_FALSE(WriteFile(h, "x", 1, &got, nullptr)) << k.path;
    CloseHandle(h);
  }
  VGFILE* f = vgcrt_fopen(dir.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(errno, EACCES);
  if (f) vgcrt_fclose(f);
  EXPECT_EQ(get(file.c_str()), "abc");
  // Held without sharing: refused, and the refused opens keep no descriptor.
  HANDLE mine = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(mine, INVALID_HANDLE_VALUE);
  auto open_descriptors = [] {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) n += fcntl(fd, F_GETFD) != -1;
    return n;
  };
  const int before = open_descriptors();
  for (const char* p : {file.c_str(), "C:\\VGRAPH\\DATA.TXT"}) {
    EXPECT_EQ(CreateFileA(p, GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION)) << p;
    EXPECT_EQ(vgcrt_fopen(p, "rb"), nullptr);
    EXPECT_EQ(errno, EACCES) << p;
  }
  EXPECT_EQ(open_descriptors(), before);
  CloseHandle(mine);
  EXPECT_EQ(get(file.c_str()), "abc");
}

TEST_F(Files, DiskFullIsReported) {
  HANDLE h = CreateFileA("/dev/full", GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put = 1;
  EXPECT_FALSE(WriteFile(h, "abc", 3, &put, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
  EXPECT_EQ(put, 0u);
  CloseHandle(h);
  VGFILE* f = vgcrt_fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  vgcrt_fputs("data", f);
  EXPECT_EQ(vgcrt_fflush(f), EOF);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(vgcrt_ferror(f));
  vgcrt_fclose(f);
}

}  // namespace
