// The version resource of a module (see modversion.h): reads the exported
// vg_module_version of a module file and answers version-information
// queries from a block of our own layout.
//
// Invariants:
//  1. A version block starts with VERSION_BLOCK_MAGIC; VerQueryValueA
//     answers nothing for a block without it.
//  2. The module is loaded only for the query and always unloaded again.
//  3. The version last read is answered again without loading the module
//     only while the file is unchanged (see remembered()).
#include "com/modversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <strings.h>

#include "com/combase.h"
#include "win/loader.h"
#include "win/paths.h"

namespace {

constexpr uint32_t VERSION_BLOCK_MAGIC = 0x56474256u;  // "VGBV"

struct VersionBlock {
  uint32_t magic;
  VS_FIXEDFILEINFO fixed;
  uint16_t translation[2];  // language, code page
  char text[48];            // "a, b, c, d"
};

#define ERROR_RESOURCE_TYPE_NOT_FOUND_ 1813u

// The module whose version was read last (a version is asked for twice in a
// row: its size, then its block). It is answered again from here while the
// file is the same one (device and inode) with the same size and times, and
// was last changed well before it was read: a change within the same tick
// of the file system's clock could leave the times as they were, so a file
// changed just before is read afresh each time. Any change of the file, its
// mode included, moves its change time.
struct Remembered {
  std::string path;
  struct stat st;
  VgModuleVersion v;
};
std::mutex g_last_mu;
Remembered* g_last;  // never destroyed

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool remembered(const char* path, const struct stat& st, VgModuleVersion* out) {
  std::lock_guard<std::mutex> lk(g_last_mu);
  if (!g_last || g_last->path != path) return false;
  const struct stat& was = g_last->st;
  if (was.st_dev != st.st_dev || was.st_ino != st.st_ino || was.st_size != st.st_size ||
      !same_time(was.st_mtim, st.st_mtim) || !same_time(was.st_ctim, st.st_ctim))
    return false;
  *out = g_last->v;
  return true;
}

void remember(const char* path, const struct stat& st, const VgModuleVersion& v) {
  struct timespec now;
  auto ns = [](const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; };
  constexpr long long kClockTickNs = 20'000'000;  // twice the coarsest tick of a file system clock
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || ns(st.st_ctim) + kClockTickNs >= ns(now)) return;
  std::lock_guard<std::mutex> lk(g_last_mu);
  if (!g_last) g_last = new Remembered();
  g_last->path = path;
  g_last->st = st;
  g_last->v = v;
}

// Reads the version a module file declares; false with the last error set.
bool read_module_version(const char* path, VgModuleVersion* out) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Module paths may be in Windows form (GetModuleFileNameA gives that form
  // for a module under a drive's directory).
  char host[4096];
  if (DWORD err = vgw_host_path(path, host, sizeof host)) {
    SetLastError(err == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILE_NOT_FOUND : err);
    return false;
  }
  path = host;
  struct stat st;
  if (stat(path, &st) != 0) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  if (remembered(path, st, out)) return true;
  if (access(path, R_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  HMODULE h = LoadLibraryA(path);
  if (!h) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  auto* v = reinterpret_cast<const VgModuleVersion*>(GetProcAddress(h, "vg_module_version"));
  bool ok = v && v->magic == VG_MODULE_VERSION_MAGIC;
  if (ok) *out = *v;
  FreeLibrary(h);
  if (ok) remember(path, st, *out);
  if (!ok) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND_);
  return ok;
}

bool same_ci(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

DWORD GetFileVersionInfoSizeA(const char* lptstrFilename, DWORD* lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  VgModuleVersion v;
  if (!read_module_version(lptstrFilename, &v)) return 0;
  return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoA(const char* lptstrFilename, DWORD dwHandle, DWORD dwLen, void* lpData) {
  if (!lpData || dwLen < sizeof(VersionBlock)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  VgModuleVersion v;
  if (!read_module_version(lptstrFilename, &v)) return FALSE;
  VersionBlock b{};
  b.magic = VERSION_BLOCK_MAGIC;
  b.fixed.dwSignature = 0xFEEF04BDu;
  b.fixed.dwStrucVersion = 0x00010000u;
  b.fixed.dwFileVersionMS = (DWORD{v.version[0]} << 16) | v.version[1];
  b.fixed.dwFileVersionLS = (DWORD{v.version[2]} << 16) | v.version[3];
  b.fixed.dwProductVersionMS = b.fixed.dwFileVersionMS;
  b.fixed.dwProductVersionLS = b.fixed.dwFileVersionLS;
  b.fixed.dwFileFlagsMask = 0x3F;
  b.fixed.dwFileOS = 0x00040004u;  // 32-bit Windows on NT
  b.fixed.dwFileType = 2;          // a library
  b.translation[0] = 0x0409;
  b.translation[1] = 0x04B0;
  std::snprintf(b.text, sizeof b.text, "%u, %u, %u, %u", v.version[0], v.version[1], v.version[2], v.version[3]);
  std::memcpy(lpData, &b, sizeof b);
  return TRUE;
}

BOOL VerQueryValueA(const void* pBlock, const char* lpSubBlock, void** lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen) return FALSE;
  auto* b = static_cast<const VersionBlock*>(pBlock);
  if (b->magic != VERSION_BLOCK_MAGIC) return FALSE;
  *lplpBuffer = nullptr;
  *puLen = 0;
  if (same_ci(lpSubBlock, "\\") || lpSubBlock[0] == 0) {
    *lplpBuffer = const_cast<VS_FIXEDFILEINFO*>(&b->fixed);
    *puLen = sizeof b->fixed;
    return TRUE;
  }
  if (same_ci(lpSubBlock, "\\VarFileInfo\\Translation")) {
    *lplpBuffer = const_cast<uint16_t*>(b->translation);
    *puLen = sizeof b->translation;
    return TRUE;
  }
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", b->translation[0], b->translation[1]);
  size_t pl = std::strlen(prefix);
  if (strncasecmp(lpSubBlock, prefix, pl) == 0 &&
      (same_ci(lpSubBlock + pl, "ProductVersion") || same_ci(lpSubBlock + pl, "FileVersion"))) {
    *lplpBuffer = const_cast<char*>(b->text);
    *puLen = static_cast<UINT>(std::strlen(b->text) + 1);
    return TRUE;
  }
  return FALSE;
}

HRESULT vgcom_class_module_version(REFCLSID clsid, VgModuleVersion* out) {
  if (!out) return E_POINTER;
  char path[1024];
  HRESULT hr = vgcom_class_module_path(clsid, path, sizeof path);
  if (FAILED(hr)) return hr;
  if (!read_module_version(path, out)) return HRESULT_FROM_WIN32(GetLastError());
  return S_OK;
}
