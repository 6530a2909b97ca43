// The test program's getdents64 (listing_faults.h).
#include "listing_faults.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {
std::mutex g_mu;
std::string g_folder;  // empty: no failure asked for
// Reads of g_folder still to let through; guarded, like g_folder, by g_mu.
int g_reads_left = -1;

// Whether this read of fd is the one to fail.
bool fails_now(int fd) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_folder.empty()) return false;
  char path[PATH_MAX];
  // The kernel's link gives the open folder's absolute path with symlinks resolved, so g_folder
  // matches only when written in that form.
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), path, sizeof path);
  if (n <= 0 || std::string(path, size_t(n)) != g_folder) return false;
  // With 2 asked for, the calls find 2 and 1 and pass, then 0 and fail; clearing the folder makes
  // that happen once.
  if (g_reads_left-- > 0) return false;
  g_folder.clear();
  return true;
}
}  // namespace

void vgsupport::fail_listing_after(const std::string& folder, int reads) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_folder = folder;
  g_reads_left = reads;
}

void vgsupport::fail_listings_never() { fail_listing_after("", -1); }

extern "C" ssize_t getdents64(int fd, void* buf, size_t size) {
  using Read = ssize_t (*)(int, void*, size_t);
  // RTLD_NEXT looks past this definition to the C library's; an ordinary lookup could find this
  // one and recurse.
  static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "getdents64"));
  if (fails_now(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, size);
}
