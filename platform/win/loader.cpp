// Dynamic loading over dlopen/dlsym.
//
// State: the set of module handles handed out (so that a bad handle gives
// ERROR_INVALID_HANDLE instead of reaching the host loader), behind a mutex.
#include "loader.h"

#include "internal.h"
#include "machinefault.h"
#include "modulefile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <map>
#include <new>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_mu;
std::map<void*, long>& known() {
  static auto* m = new std::map<void*, long>();
  return *m;
}

void* main_handle() {
  static void* h = dlopen(nullptr, RTLD_NOW);
  return h;
}

bool is_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

enum class Candidate { absent, damaged, loadable, no_descriptors };

// Whether the file at p is there and may be handed to the dynamic loader:
// a regular file that is a whole shared object of this machine. A file cut
// short would make the loader fault on the pages it maps past the file's
// end, and another machine's or a text file would be refused anyway. A file
// that cannot be read here is left to the loader to refuse. A process that
// may open no more files can load nothing: said as such, not as a module
// that is damaged or not there.
Candidate check_candidate(const std::string& p) {
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) return Candidate::no_descriptors;
  if (fd < 0) return is_file(p) ? Candidate::loadable : Candidate::absent;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Candidate::absent;
  }
  // The headers of a module lie at its start: one read of the first page.
  vgw::ModuleFile f(fd, st.st_size, 4096);
  ElfW(Ehdr) eh;
  std::vector<ElfW(Phdr)> ph;
  vgw::ModuleHeaders got = vgw::read_module_headers(f, &eh, &ph);
  close(fd);
  return got == vgw::ModuleHeaders::damaged ? Candidate::damaged : Candidate::loadable;
}

// Whether the module file at p is there and not a whole module of this
// machine (its headers, or segments that claim more than the machine has).
bool damaged_file(const std::string& p) { return check_candidate(p) == Candidate::damaged; }

// The file of the object `name` a failed load names: `name` itself when it
// is a path, else the first file of that name in the folder of the module
// `module`, LD_LIBRARY_PATH's folders and the system's library folders
// ("" none found).
std::string object_file(const std::string& name, const std::string& module) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return name;
  std::vector<std::string> dirs;
  const size_t slash = module.rfind('/');
  if (slash != std::string::npos) dirs.push_back(module.substr(0, slash));
  if (const char* paths = std::getenv("LD_LIBRARY_PATH")) {
    for (const char *p = paths, *end; *p; p = *end ? end + 1 : end) {
      end = std::strchr(p, ':');
      if (!end) end = p + std::strlen(p);
      if (end > p) dirs.emplace_back(p, end);
    }
  }
  for (const char* d : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib",
                        "/usr/lib", "/usr/local/lib"})
    dirs.emplace_back(d);
  for (const std::string& d : dirs)
    if (is_file(d + "/" + name)) return d + "/" + name;
  return "";
}

}  // namespace

// The loader keeps no errno: its words tell. Its own allocations ("cannot
// allocate memory", "out of memory", "cannot create shared object
// descriptor") are memory; so is a mapping of the module or of a library it
// needs ("failed to map segment", "cannot map zero-fill pages"), but on a
// file system mounted noexec, where no module can be mapped to run, or of an
// object whose segments claim more than the machine has (a damaged one,
// which the address-space limit did not refuse). Words are dropped only
// when memory runs out.
VGW_API int32_t vgw_loader_failure_cause(const char* said, const char* module) {
  if (said == nullptr) return VGW_MACHINE_MEMORY;
  if (strcasestr(said, "too many open files") != nullptr) return VGW_MACHINE_DESCRIPTORS;
  for (const char* words : {"cannot allocate memory", "out of memory", "cannot create shared object descriptor"})
    if (strcasestr(said, words) != nullptr) return VGW_MACHINE_MEMORY;
  if (std::strstr(said, "failed to map segment") == nullptr && std::strstr(said, "cannot map zero-fill") == nullptr)
    return VGW_MACHINE_LIBRARY;
  try {
    const char* colon = std::strstr(said, ": ");
    const std::string object = object_file(colon ? std::string(said, colon) : std::string(), module ? module : "");
    const std::string mapped = object.empty() ? std::string(module ? module : "") : object;
    struct statvfs fs;
    if (!mapped.empty() && statvfs(mapped.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0)
      return VGW_MACHINE_LIBRARY;
    if (!object.empty() && damaged_file(object)) return VGW_MACHINE_LIBRARY;
  } catch (const std::bad_alloc&) {
  }
  return VGW_MACHINE_MEMORY;
}

namespace {

// Notes why the module `path` could not be loaded: `cause`, told by the
// loader's words `said` (or this layer's), with the module named first.
void note_load_fault(int32_t cause, const std::string& path, const std::string& said) {
  char words[512];
  if (said.compare(0, path.size(), path) == 0)
    std::snprintf(words, sizeof words, "%s", said.c_str());
  else
    std::snprintf(words, sizeof words, "%s: %s", path.c_str(), said.c_str());
  vgw_note_machine_fault(cause, words);
}

bool iends_with(const std::string& s, const char* suf) {
  size_t n = std::strlen(suf);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suf) == 0;
}

// Candidate file names for a base name in one directory ("" = host search).
void add_candidates(std::vector<std::string>& out, const std::string& dir, const std::string& name) {
  std::string pre = dir.empty() ? "" : dir + "/";
  std::string stem = name;
  bool dll = iends_with(name, ".dll");
  bool no_ext = name.find('.') == std::string::npos;
  if (dll) stem = name.substr(0, name.size() - 4);
  out.push_back(pre + name);
  if (no_ext) out.push_back(pre + name + ".dll");
  if (dll || no_ext) {
    out.push_back(pre + "lib" + stem + ".so");
    out.push_back(pre + stem + ".so");
  }
}

std::string module_path(void* h) {
  if (h == main_handle()) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  link_map* lm = nullptr;
  if (dlinfo(h, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !lm->l_name) return "";
  if (!*lm->l_name) return module_path(main_handle());
  return lm->l_name;
}

}  // namespace

// Takes h, just loaded, into the table of handles handed out; a table that
// cannot grow unloads it again, so that no reference is left behind.
static HMODULE hand_out(void* h) {
  try {
    std::lock_guard<std::mutex> lk(g_mu);
    ++known()[h];
  } catch (const std::bad_alloc&) {
    dlclose(h);
    throw;
  }
  return reinterpret_cast<HMODULE>(h);
}

// LoadLibraryA's search; std::bad_alloc when memory runs out on the way.
static HMODULE load_library(const std::string& n) {
  bool has_dir = n.find_first_of("\\/:") != std::string::npos;
  std::vector<std::string> cands;
  if (has_dir) {
    vgw::Resolved r;
    if (DWORD e = vgw::resolve(n.c_str(), &r)) {
      SetLastError(e == ERROR_PATH_NOT_FOUND ? ERROR_MOD_NOT_FOUND : e);
      return nullptr;
    }
    size_t slash = r.host.rfind('/');
    add_candidates(cands, r.host.substr(0, slash), r.host.substr(slash + 1));
  } else {
    add_candidates(cands, vgw::exe_dir(), n);
    vgw::Resolved cwd;
    if (vgw::resolve(".", &cwd) == 0) add_candidates(cands, cwd.host, n);
  }
  DWORD err = ERROR_MOD_NOT_FOUND;
  // Why the last candidate found could not be loaded, noted as the
  // machine's fault when the load fails.
  int32_t cause = VGW_MACHINE_NONE;
  std::string failed, said;
  for (const std::string& c : cands) {
    Candidate found = check_candidate(c);
    if (found == Candidate::absent) continue;
    if (found == Candidate::no_descriptors) {
      vgw_note_errno_fault(EMFILE, ("load " + c).c_str());
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return nullptr;
    }
    if (found == Candidate::damaged) {
      err = ERROR_BAD_EXE_FORMAT;
      cause = VGW_MACHINE_LIBRARY;
      failed = c;
      said = "damaged, or not a module of this machine (its headers or segments are not those of one)";
      continue;
    }
    errno = 0;
    (void)dlerror();
    if (void* h = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL)) return hand_out(h);
    // (The loader's own opens, of the module and what it needs, run out of
    // descriptors as the check's did; its mappings and allocations run out
    // of memory, which is no fault of the module.)
    const int e = errno;
    const char* words = dlerror();
    cause = e == EMFILE || e == ENFILE ? VGW_MACHINE_DESCRIPTORS
            : e == ENOMEM              ? VGW_MACHINE_MEMORY
                                       : vgw_loader_failure_cause(words, c.c_str());
    failed = c;
    said = words ? words : "out of memory";
    err = cause == VGW_MACHINE_DESCRIPTORS ? ERROR_TOO_MANY_OPEN_FILES
          : cause == VGW_MACHINE_MEMORY    ? ERROR_NOT_ENOUGH_MEMORY
                                           : ERROR_BAD_EXE_FORMAT;
    if (err != ERROR_BAD_EXE_FORMAT) break;
  }
  if (!has_dir && err == ERROR_MOD_NOT_FOUND) {  // the host loader's own search
    std::vector<std::string> bare;
    add_candidates(bare, "", n);
    for (const std::string& c : bare)
      if (void* h = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL)) return hand_out(h);
  }
  // A module named by its path that is not there is one that cannot be
  // loaded (a removed file); a bare name not found anywhere is only looked
  // for.
  if (err == ERROR_MOD_NOT_FOUND && has_dir) {
    cause = VGW_MACHINE_LIBRARY;
    failed = n;
    said = "no such file";
  }
  if (cause != VGW_MACHINE_NONE) note_load_fault(cause, failed, said);
  SetLastError(err);
  return nullptr;
}

VGW_API HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Memory that runs out anywhere in the search is said as such, never as
  // a module that is not there or not loadable.
  try {
    return load_library(name);
  } catch (const std::bad_alloc&) {
    vgw_note_machine_fault(VGW_MACHINE_MEMORY, name);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

static bool valid_module(void* h) {
  std::lock_guard<std::mutex> lk(g_mu);
  return h == main_handle() || known().count(h) != 0;
}

VGW_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR name) {
  void* h = hModule ? static_cast<void*>(hModule) : main_handle();
  if (!valid_module(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name || reinterpret_cast<uintptr_t>(name) <= 0xFFFF) {  // ordinals are not offered
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* p = dlsym(h, name);
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC f;
  static_assert(sizeof f == sizeof p);
  std::memcpy(&f, &p, sizeof f);
  return f;
}

VGW_API BOOL FreeLibrary(HMODULE hModule) {
  void* h = hModule;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = known().find(h);
    if (!h || it == known().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--it->second == 0) known().erase(it);
  }
  dlclose(h);
  return TRUE;
}

VGW_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR buf, DWORD size) {
  void* h = hModule ? static_cast<void*>(hModule) : main_handle();
  if (!valid_module(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string p = module_path(h);
  if (p.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  p = vgw::windows_form(p);
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (p.size() + 1 > size) {
    std::memcpy(buf, p.data(), size - 1);
    buf[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buf, p.c_str(), p.size() + 1);
  return static_cast<DWORD>(p.size());
}

// Takes over the reference of the dlopen(RTLD_NOLOAD) that found h: a module
// already in the table keeps it only when a reference is to be added; one not
// loaded through this layer keeps it so that its handle stays valid.
static HMODULE remember(void* h, bool add_ref) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (h == main_handle()) return reinterpret_cast<HMODULE>(h);
  auto& k = known();
  auto it = k.find(h);
  if (it == k.end()) {
    k[h] = 1;
  } else if (add_ref) {
    ++it->second;
  } else {
    dlclose(h);
  }
  return reinterpret_cast<HMODULE>(h);
}

VGW_API HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(main_handle());
  std::vector<std::string> cands;
  add_candidates(cands, "", name);
  for (const std::string& c : cands)
    if (void* h = dlopen(c.c_str(), RTLD_NOW | RTLD_NOLOAD)) return remember(h, false);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

VGW_API BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = nullptr;
  bool add_ref = !(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
    HMODULE h = GetModuleHandleA(name);
    if (!h) return FALSE;
    if (add_ref && static_cast<void*>(h) != main_handle()) {
      std::lock_guard<std::mutex> lk(g_mu);
      ++known()[h];
      dlopen(module_path(h).c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    *out = h;
    return TRUE;
  }
  Dl_info info{};
  if (!dladdr(name, &info) || !info.dli_fname) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  void* h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (!h) {
    *out = reinterpret_cast<HMODULE>(main_handle());
    return TRUE;
  }
  if (h == main_handle()) {
    dlclose(h);
    *out = reinterpret_cast<HMODULE>(h);
    return TRUE;
  }
  *out = remember(h, add_ref);
  return TRUE;
}
