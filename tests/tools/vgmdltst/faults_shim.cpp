// vgmdltst_faults: vgmdltst itself, with a fault the test chooses made at one
// of its kernel or system calls (the linker's --wrap puts the functions here
// in their place). The setting VGMDLTST_FAULT names it:
//   load-own-oom  the first allocation inside vgk_qdimport_load_own throws
//                 std::bad_alloc (the allocation fault hook, alloc_faults.h)
//   SIGINT, SIGTERM, SIGKILL  the process sends itself that signal where the
//                 raster record is read from its copy, the copy whole on disk
//   library-reading-raster  the raster record's read there fails as it does
//                 where the TIFF library cannot be loaded: the fault noted
//                 as the loader notes it (machinefault.h), the read not made
//   SIGTERM+SIGINT  SIGTERM there, then SIGINT while the handler of the first
//                 removes the copy (at its first unlink), as a second signal
//                 of another kind during the clean-up: it waits, blocked,
//                 beside the first's own raise
//   flip-saved:B.T  the file vgmdltst reads with the reader itself (its
//                 own C_dwio_miload: the saved file's read-back, for a
//                 drawing the import takes) has bit T of byte B flipped
//                 first, as a failing disk or another process may change a
//                 file once it is written; flips joined by "+" are all made
//                 (flip-saved:B.T+B.T)
//   SIGINT-reading:NAME  the process sends itself SIGINT where it reads a
//                 file whose name ends in NAME with the reader itself (its
//                 own C_dwio_miload: the saved copy's read-back)
//   SIGINT-reading-replaced:NAME  the same, once another file (holding
//                 "another file") has been put under that file's name in the
//                 folder above the one it is read from (the saved copy's
//                 private folder): where the copy goes, as another user of a
//                 shared folder may put a file there, or exchange names
//   replaced-reading:NAME  that file put there alone, no signal
//   pipe-after-reading:NAME  once the reader itself has read a file whose
//                 name ends in NAME (its own C_dwio_miload: a drawing the
//                 import refuses, read as the file holds it; a file read by
//                 its descriptor's name, /proc/self/fd/N, is known by the
//                 name it was opened by), the file is moved aside (NAME.was)
//                 and a pipe (FIFO) put under its name, as another user of
//                 a shared folder may exchange it
//   replaced-after-reading:NAME  the same, with the file that the setting
//                 VGMDLTST_OTHER names moved under its name in place of the
//                 pipe: another drawing
//   no-descriptors-reading:NAME  the reader itself reads a file whose name
//                 ends in NAME (the saved copy's read-back) while the
//                 process may open no more files: its limit of open files
//                 is lowered to the descriptors it holds for the read, and
//                 put back after it
//   no-descriptors-importing:NAME  the same where the import opens such a
//                 file (QDIMPORT_OpenDraftFile: the saved copy's import)
//   no-descriptors-reimporting:NAME  the same where the import opens such a
//                 file the second time (the drawing's import for the
//                 comparison with the saved copy)
//   SIGINT-importing:NAME  the process sends itself SIGINT where the import
//                 opens a file whose name ends in NAME (QDIMPORT_OpenDraftFile:
//                 the saved copy's import, before it is compared)
//   SIGKILL-importing:NAME  SIGKILL where the import opens such a file the
//                 first time (the saved copy's import, in its private folder)
//   SIGKILL-reimporting:NAME  SIGKILL where the import opens such a file the
//                 second time (the saved copy's import with its overlay
//                 members put beside it)
//   no-descriptors-finding:NAME  vgmdltst's look-up of an overlay member
//                 whose name ends in NAME, to put it beside the saved copy
//                 (vgw_open_folder_entry), runs while the process may open
//                 no more files
//   no-descriptors-putting:NAME  the same once the look-up has found it: the
//                 member's open and placement beside the copy, until the
//                 descriptor of the look-up is closed
//   no-temporary-files  every tmpfile() but the first fails (EMFILE), as
//                 it does for a process that ran out of memory or of files
//                 meanwhile
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alloc_faults.h"
#include "raster.h"
#include "win/machinefault.h"
#include "win/paths.h"

namespace {

bool fault_is(const char* name) {
  const char* fault = std::getenv("VGMDLTST_FAULT");
  return fault && std::strcmp(fault, name) == 0;
}

// Whether the fault is `kind`:NAME with `file` ending in NAME.
bool fault_at(const char* kind, const char* file) {
  const char* fault = std::getenv("VGMDLTST_FAULT");
  const size_t n = std::strlen(kind);
  if (!fault || !file || std::strncmp(fault, kind, n) != 0 || fault[n] != ':') return false;
  const char* name = fault + n + 1;
  const size_t len = std::strlen(name), file_len = std::strlen(file);
  return len > 0 && file_len >= len && std::strcmp(file + file_len - len, name) == 0;
}

// The name of the file `path` names: for a descriptor's name
// (/proc/self/fd/N), the name it was opened by.
std::string opened_name(const char* path) {
  constexpr char kFd[] = "/proc/self/fd/";
  char target[4096];
  const ssize_t n = std::strncmp(path, kFd, sizeof kFd - 1) == 0 ? readlink(path, target, sizeof target - 1) : -1;
  return n > 0 ? std::string(target, size_t(n)) : std::string(path);
}

// While it lives, the process may open no more files: its limit of open
// files is lowered to the lowest descriptor free (and put back after).
class NoDescriptors {
 public:
  NoDescriptors() {
    const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest < 0 || getrlimit(RLIMIT_NOFILE, &was_) != 0) std::perror("no-descriptors");
    if (lowest >= 0) close(lowest);
    rlimit none = was_;
    none.rlim_cur = rlim_t(lowest);
    if (lowest >= 0 && setrlimit(RLIMIT_NOFILE, &none) != 0) std::perror("no-descriptors");
  }
  ~NoDescriptors() { (void)setrlimit(RLIMIT_NOFILE, &was_); }
  NoDescriptors(const NoDescriptors&) = delete;
  NoDescriptors& operator=(const NoDescriptors&) = delete;

 private:
  rlimit was_{};
};

// Set once the first of two signals is sent: the next unlink sends the second.
volatile sig_atomic_t g_second_due = 0;

// Sent to the thread that handles the first (the process has no other), so
// that it is that thread's to take next, as the first's own raise is.
void send_second_signal() {
  if (!g_second_due) return;
  g_second_due = 0;
  tgkill(getpid(), gettid(), SIGINT);
}

}  // namespace

extern "C" int __real_unlinkat(int dirfd, const char* name, int flags);
extern "C" int __real_unlink(const char* name);

extern "C" int __wrap_unlinkat(int dirfd, const char* name, int flags) {
  send_second_signal();
  return __real_unlinkat(dirfd, name, flags);
}

extern "C" int __wrap_unlink(const char* name) {
  send_second_signal();
  return __real_unlink(name);
}

extern "C" int32_t __real_vgk_qdimport_load_own(const char* filename);
extern "C" int32_t __real_C_raster_rstrread(int32_t fsys, int32_t mno, const char* host, const char* vol,
                                            const char* group, const char* user, const char* dwgid);

extern "C" int32_t __wrap_vgk_qdimport_load_own(const char* filename) {
  if (fault_is("load-own-oom")) vgtest::fail_allocation(1);
  const int32_t loaded = __real_vgk_qdimport_load_own(filename);
  vgtest::clear_allocation_fault();
  return loaded;
}

extern "C" int32_t __wrap_C_raster_rstrread(int32_t fsys, int32_t mno, const char* host, const char* vol,
                                            const char* group, const char* user, const char* dwgid) {
  if (fault_is("SIGINT")) kill(getpid(), SIGINT);
  if (fault_is("SIGTERM")) kill(getpid(), SIGTERM);
  if (fault_is("SIGKILL")) kill(getpid(), SIGKILL);
  if (fault_is("SIGTERM+SIGINT")) {
    g_second_due = 1;
    kill(getpid(), SIGTERM);
  }
  if (fault_is("library-reading-raster")) {
    vgw_note_machine_fault(VGW_MACHINE_LIBRARY, "libtiff.so.6: cannot open shared object file");
    return RSTR_RECORD;
  }
  return __real_C_raster_rstrread(fsys, mno, host, vol, group, user, dwgid);
}

extern "C" int32_t __real_C_dwio_miload(int32_t fsys, int32_t type, const char* host, const char* vol,
                                        const char* group, const char* user, const char* dwgid, int32_t* mno);

extern "C" int32_t __wrap_C_dwio_miload(int32_t fsys, int32_t type, const char* host, const char* vol,
                                        const char* group, const char* user, const char* dwgid, int32_t* mno) {
  const char* fault = std::getenv("VGMDLTST_FAULT");
  constexpr char kFlip[] = "flip-saved:";
  std::FILE* f = fault && std::strncmp(fault, kFlip, sizeof kFlip - 1) == 0 ? std::fopen(dwgid, "r+b") : nullptr;
  if (f) {
    long byte = 0;
    int bit = 0, used = 0;
    for (const char* at = fault + sizeof kFlip - 1; std::sscanf(at, "%ld.%d%n", &byte, &bit, &used) == 2;) {
      int c = std::fseek(f, byte, SEEK_SET) == 0 ? std::fgetc(f) : EOF;
      if (c != EOF && std::fseek(f, byte, SEEK_SET) == 0) std::fputc(c ^ (1 << bit), f);
      at += used;
      if (*at++ != '+') break;
    }
    std::fclose(f);
  }
  if (fault_at("SIGINT-reading-replaced", dwgid) || fault_at("replaced-reading", dwgid)) {
    const std::string read = dwgid, slash = read.substr(0, read.rfind('/') + 1);
    const std::string there = slash + "../" + read.substr(slash.size()), other = there + ".other";
    if (std::FILE* o = std::fopen(other.c_str(), "wb")) {
      std::fputs("another file\n", o);
      std::fclose(o);
      std::rename(other.c_str(), there.c_str());
    }
  }
  if (fault_at("SIGINT-reading", dwgid) || fault_at("SIGINT-reading-replaced", dwgid)) kill(getpid(), SIGINT);
  int32_t status = 0;
  if (fault_at("no-descriptors-reading", dwgid)) {
    const NoDescriptors none;
    status = __real_C_dwio_miload(fsys, type, host, vol, group, user, dwgid, mno);
  } else {
    status = __real_C_dwio_miload(fsys, type, host, vol, group, user, dwgid, mno);
  }
  const std::string read = opened_name(dwgid);
  const bool pipe = fault_at("pipe-after-reading", read.c_str());
  if ((pipe || fault_at("replaced-after-reading", read.c_str())) &&
      (std::rename(read.c_str(), (read + ".was").c_str()) != 0 ||
       (pipe ? mkfifo(read.c_str(), 0600) : std::rename(std::getenv("VGMDLTST_OTHER"), read.c_str())) != 0))
    std::perror("after-reading");
  return status;
}

struct drawinginfo;
extern "C" int32_t __real_QDIMPORT_OpenDraftFile(const char* filename, int32_t* mno, int32_t* drawing,
                                                 drawinginfo* info);

extern "C" int32_t __wrap_QDIMPORT_OpenDraftFile(const char* filename, int32_t* mno, int32_t* drawing,
                                                 drawinginfo* info) {
  if (fault_at("SIGINT-importing", filename)) kill(getpid(), SIGINT);
  if (fault_at("SIGKILL-importing", filename)) kill(getpid(), SIGKILL);
  static int reimports = 0;
  const bool again = (fault_at("SIGKILL-reimporting", filename) || fault_at("no-descriptors-reimporting", filename)) &&
                     ++reimports == 2;
  if (again && fault_at("SIGKILL-reimporting", filename)) kill(getpid(), SIGKILL);
  if (fault_at("no-descriptors-importing", filename) || (again && fault_at("no-descriptors-reimporting", filename))) {
    const NoDescriptors none;
    return __real_QDIMPORT_OpenDraftFile(filename, mno, drawing, info);
  }
  return __real_QDIMPORT_OpenDraftFile(filename, mno, drawing, info);
}

// The look-up of an overlay member to put beside the saved copy, and its
// placement: vgw_open_folder_entry, and the close of the descriptor it gave.
extern "C" DWORD __real_vgw_open_folder_entry(LPCSTR folder, LPCSTR name, LPSTR out, DWORD outSize, int* fd);
extern "C" int __real_close(int fd);

namespace {
NoDescriptors* g_placing = nullptr;  // the limit lowered for a member's placement
int g_placing_fd = -1;               // until this descriptor is closed
}  // namespace

extern "C" DWORD __wrap_vgw_open_folder_entry(LPCSTR folder, LPCSTR name, LPSTR out, DWORD outSize, int* fd) {
  if (fault_at("no-descriptors-finding", name)) {
    const NoDescriptors none;
    return __real_vgw_open_folder_entry(folder, name, out, outSize, fd);
  }
  const DWORD e = __real_vgw_open_folder_entry(folder, name, out, outSize, fd);
  if (e == 0 && fd && *fd >= 0 && g_placing == nullptr && fault_at("no-descriptors-putting", name)) {
    g_placing_fd = *fd;
    g_placing = new NoDescriptors;
  }
  return e;
}

extern "C" int __wrap_close(int fd) {
  if (g_placing != nullptr && fd == g_placing_fd) {
    delete g_placing;
    g_placing = nullptr;
  }
  return __real_close(fd);
}

extern "C" FILE* __real_tmpfile();
extern "C" FILE* __wrap_tmpfile() {
  static int made = 0;
  if (fault_is("no-temporary-files") && made++ > 0) {
    errno = EMFILE;
    return nullptr;
  }
  return __real_tmpfile();
}
