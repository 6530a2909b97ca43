// The version resource of a module (see modversion.h): reads the exported
// vg_module_version of a module file and answers version-information
// queries from a block of our own layout.
//
// Invariants:
//  1. A version block starts with VERSION_BLOCK_MAGIC; VerQueryValueA
//     answers nothing for a block without it.
//  2. The version is read from the file as data: the module is not loaded,
//     none of its code runs, and a module already loaded is not touched.
//     Only a file whose dynamic symbols cannot be found without loading it
//     (no section table) is loaded for the query and unloaded again.
//  3. The version last read is answered again without reading the file
//     only while the file is unchanged (see remembered()).
#include "com/modversion.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "com/combase.h"
#include "win/internal.h"
#include "win/loader.h"
#include "win/machinefault.h"
#include "win/modulefile.h"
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
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !vgw::changed_well_before(st.st_ctim, now)) return;
  std::lock_guard<std::mutex> lk(g_last_mu);
  if (!g_last) g_last = new Remembered();
  g_last->path = path;
  g_last->st = st;
  g_last->v = v;
}

// What reading a module file as data found (no_memory: only a load of it,
// which ran out of memory).
enum class Found { version, no_version, not_module, unknown, no_memory };

// Finds the exported vg_module_version in the dynamic symbols of a module
// file and reads its value from the segment that holds it. A file that is
// no shared library of this machine, an executable included, or whose
// segments reach past its end (cut short) is no module: the dynamic loader
// would refuse it, or fault on it. Found::unknown when the symbols cannot
// be read without loading (no usable section table).
Found read_version_data(int fd, off_t size, VgModuleVersion* out) {
  vgw::ModuleFile f(fd, size);
  ElfW(Ehdr) eh;
  std::vector<ElfW(Phdr)> ph;
  switch (vgw::read_module_headers(f, &eh, &ph)) {
    case vgw::ModuleHeaders::whole: break;
    case vgw::ModuleHeaders::damaged: return Found::not_module;
    case vgw::ModuleHeaders::unknown: return Found::unknown;
  }
  // The dynamic table is the one the last entry names, as for the loader,
  // which refuses an empty one.
  const ElfW(Phdr)* dynamic = nullptr;
  for (const ElfW(Phdr)& p : ph)
    if (p.p_type == PT_DYNAMIC) dynamic = &p;
  if (dynamic) {
    const ElfW(Phdr)& p = *dynamic;
    if (p.p_filesz == 0) return Found::not_module;
    if (!f.holds(p.p_offset, p.p_filesz)) return Found::unknown;
    std::vector<ElfW(Dyn)> dyn(p.p_filesz / sizeof(ElfW(Dyn)));
    if (!f.read(p.p_offset, dyn.data(), dyn.size() * sizeof(ElfW(Dyn)))) return Found::unknown;
    for (const ElfW(Dyn)& d : dyn) {
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag == DT_FLAGS_1 && (d.d_un.d_val & DF_1_PIE)) return Found::not_module;
    }
  }
  if (eh.e_shoff == 0 || eh.e_shnum == 0 || eh.e_shentsize != sizeof(ElfW(Shdr))) return Found::unknown;
  std::vector<ElfW(Shdr)> sh(eh.e_shnum);
  if (!f.read(eh.e_shoff, sh.data(), sh.size() * sizeof(ElfW(Shdr)))) return Found::unknown;
  const ElfW(Shdr)* dynsym = nullptr;
  for (const ElfW(Shdr)& s : sh)
    if (s.sh_type == SHT_DYNSYM) dynsym = &s;
  if (!dynsym || dynsym->sh_link >= sh.size() || dynsym->sh_entsize != sizeof(ElfW(Sym))) return Found::unknown;
  const ElfW(Shdr)& strtab = sh[dynsym->sh_link];
  if (!f.holds(dynsym->sh_offset, dynsym->sh_size) || !f.holds(strtab.sh_offset, strtab.sh_size))
    return Found::unknown;
  std::vector<ElfW(Sym)> syms(dynsym->sh_size / sizeof(ElfW(Sym)));
  std::vector<char> names(strtab.sh_size + 1, '\0');
  if (!f.read(dynsym->sh_offset, syms.data(), syms.size() * sizeof(ElfW(Sym))) ||
      !f.read(strtab.sh_offset, names.data(), strtab.sh_size))
    return Found::unknown;
  static const char kName[] = "vg_module_version";
  for (const ElfW(Sym)& sym : syms) {
    if (sym.st_name >= strtab.sh_size || std::strcmp(names.data() + sym.st_name, kName) != 0) continue;
    int bind = ELF64_ST_BIND(sym.st_info), type = ELF64_ST_TYPE(sym.st_info);
    if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE)) continue;
    if (sym.st_shndx == SHN_ABS || (type != STT_OBJECT && type != STT_NOTYPE)) return Found::unknown;
    for (const ElfW(Phdr)& p : ph) {
      if (p.p_type != PT_LOAD || sym.st_value < p.p_vaddr || sym.st_value - p.p_vaddr >= p.p_memsz) continue;
      uint64_t at = sym.st_value - p.p_vaddr;
      VgModuleVersion v{};  // what lies past the file's part of the segment is zero
      uint64_t in_file = at < p.p_filesz ? p.p_filesz - at : 0;
      uint64_t n = in_file < sizeof v ? in_file : sizeof v;
      if (n > 0 && !f.read(p.p_offset + at, &v, n)) return Found::unknown;
      if (v.magic != VG_MODULE_VERSION_MAGIC) return Found::no_version;
      *out = v;
      return Found::version;
    }
    return Found::not_module;  // in none of its segments: damaged
  }
  return Found::no_version;
}

// Whether the n bytes at p lie in the segments of the loaded module h (a
// module handle is the dynamic loader's handle): a damaged symbol table can
// give an address anywhere.
bool inside_module(HMODULE h, const void* p, size_t n) {
  struct link_map* lm = nullptr;
  if (dlinfo(reinterpret_cast<void*>(h), RTLD_DI_LINKMAP, &lm) != 0 || !lm) return false;
  for (const char* at : {static_cast<const char*>(p), static_cast<const char*>(p) + n - 1}) {
    Dl_info info;
    void* in = nullptr;
    if (!dladdr1(at, &info, &in, RTLD_DL_LINKMAP) || in != lm) return false;
  }
  return true;
}

// The version through the dynamic loader: the module is loaded for the
// query and unloaded again.
Found read_version_loaded(const char* path, VgModuleVersion* out) {
  HMODULE h = LoadLibraryA(path);
  if (!h) return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? Found::no_memory : Found::not_module;
  const void* at = reinterpret_cast<const void*>(GetProcAddress(h, "vg_module_version"));
  Found found = Found::no_version;
  VgModuleVersion v;
  if (at && !inside_module(h, at, sizeof v)) {
    found = Found::not_module;
  } else if (at) {
    std::memcpy(&v, at, sizeof v);  // where the symbol says, aligned or not
    if (v.magic == VG_MODULE_VERSION_MAGIC) {
      *out = v;
      found = Found::version;
    }
  }
  FreeLibrary(h);
  return found;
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
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  Found found;
  try {
    found = read_version_data(fd, st.st_size, out);
  } catch (const std::bad_alloc&) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  close(fd);
  if (found == Found::unknown) found = read_version_loaded(path, out);
  switch (found) {
    case Found::version:
      remember(path, st, *out);
      return true;
    case Found::no_version:
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND_);
      return false;
    case Found::no_memory:
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    default: {
      // A module whose file is damaged cannot be loaded either: the cause of
      // what fails for want of its version (machinefault.h).
      char words[4200];
      std::snprintf(words, sizeof words, "%s: damaged, or not a module of this machine", path);
      vgw_note_machine_fault(VGW_MACHINE_LIBRARY, words);
      SetLastError(ERROR_BAD_FORMAT);
      return false;
    }
  }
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
  if (!read_module_version(path, out)) return vgcom_hresult_of_win32(GetLastError());
  return S_OK;
}
