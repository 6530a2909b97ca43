// The reset of the drafting kernel's process-wide state between tests
// (called by the listener of vgtest_main.cpp): what the kernel can release
// itself is released (open models, the import's record lists, drawing
// information and work files, the data manager's privilege caches, the
// network library), then the kernel's data is put back byte for
// byte to what it held when the program started, so the next test meets the
// kernel as a process of its own would:
//   - every global block (the generated table, kernel_blocks.h);
//   - the file-local data of the kernel's source files (counters, caches,
//     switches), found in the symbol table of the program and of the kernel
//     library. Left out are objects built on first use (a guard variable
//     goes with them: built again, they would be destroyed twice at exit)
//     and objects that held allocated memory at the start (put back, they
//     would name memory that may since have been freed).
//
// Kernel functions are weak references: a program that does not link them
// (or no kernel at all) skips them.
//
// Under the leak checker, what a test left allocated and named only by the
// kernel's data stays reachable (kept in a list), as it does to the end of a
// process of its own: the reset neither frees memory the kernel may still
// name elsewhere nor reports it as lost.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel_blocks.h"
#include "leak_check.h"

#ifdef VGTEST_LEAK_CHECK
// The sanitizer's run-time: whether p is the start of a live allocation.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

extern "C" {
void vgk_subcore_fail_after(int32_t n) __attribute__((weak));
int32_t vgk_model_valid(int32_t mno) __attribute__((weak));
int32_t C_mltmi_miclos(int32_t mno) __attribute__((weak));
void QDIMPORT_freeall(void) __attribute__((weak));
void vgk_qdimport_free_drawinginfo(void) __attribute__((weak));
extern void* TCPHMD __attribute__((weak));  // the network library the store client loaded
int FreeLibrary(void* module) __attribute__((weak));
}
void vgk_qdimport_release_records(void) __attribute__((weak));
void vgk_idm_reset_privilege_caches() __attribute__((weak));

namespace vgsupport {
namespace {

constexpr int32_t kModelSlots = 1000;
constexpr char kLibrary[] = "/libZWKQDIMPORT1.so";

struct Saved {
  unsigned char* at;
  std::vector<unsigned char> bytes;  // as the program started
};

// The kernel's data as the program started (note_kernel_start).
std::vector<Saved>& start_state() {
  static auto* s = new std::vector<Saved>();  // never destroyed
  return *s;
}

// ---- the kernel's file-local data ------------------------------------------------------

// The memory ranges of every loaded object (code, data, bss).
std::vector<std::pair<uintptr_t, uintptr_t>> loaded_ranges() {
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        auto* r = static_cast<std::vector<std::pair<uintptr_t, uintptr_t>>*>(out);
        for (int i = 0; i < info->dlpi_phnum; ++i)
          if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            const uintptr_t from = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
            r->emplace_back(from, from + info->dlpi_phdr[i].p_memsz);
          }
        return 0;
      },
      &ranges);
  return ranges;
}

// Whether the bytes of an object name allocated memory: a word that is
// neither zero nor inside a loaded object.
bool names_allocated_memory(const unsigned char* bytes, size_t size,
                            const std::vector<std::pair<uintptr_t, uintptr_t>>& loaded) {
  for (size_t at = 0; at + sizeof(uintptr_t) <= size; at += alignof(uintptr_t)) {
    uintptr_t w = 0;
    std::memcpy(&w, bytes + at, sizeof w);
    if (w < 0x10000) continue;
#ifdef VGTEST_LEAK_CHECK
    if (__sanitizer_get_ownership(reinterpret_cast<const void*>(w))) return true;
#else
    bool inside = false;
    for (const auto& [from, to] : loaded) inside = inside || (w >= from && w < to);
    // Heap and mapped memory lie above the program's first loaded object.
    if (!inside && w >= loaded.front().first && w < (uintptr_t(1) << 47)) return true;
#endif
  }
  (void)loaded;
  return false;
}

// The writable file-local objects of the kernel's source files in the ELF
// file at path, loaded at base: (address, size) each.
std::vector<std::pair<unsigned char*, size_t>> kernel_locals(const char* path, uintptr_t base,
                                                             const std::set<std::string>& sources) {
  std::vector<std::pair<unsigned char*, size_t>> found;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return found;
  struct stat st {};
  void* map = fstat(fd, &st) == 0 && st.st_size > 0 ? mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                                                      : MAP_FAILED;
  close(fd);
  if (map == MAP_FAILED) return found;
  const auto* file = static_cast<const unsigned char*>(map);
  const size_t file_size = size_t(st.st_size);
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file);
  const bool elf = file_size >= sizeof(Elf64_Ehdr) && std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 &&
                   eh->e_ident[EI_CLASS] == ELFCLASS64 && eh->e_shoff + size_t(eh->e_shnum) * sizeof(Elf64_Shdr) <= file_size &&
                   eh->e_shstrndx < eh->e_shnum;
  const auto* sh = elf ? reinterpret_cast<const Elf64_Shdr*>(file + eh->e_shoff) : nullptr;
  for (size_t s = 0; elf && s < eh->e_shnum; ++s) {
    if (sh[s].sh_type != SHT_SYMTAB || sh[s].sh_link >= eh->e_shnum) continue;
    const Elf64_Shdr& strings = sh[sh[s].sh_link];
    if (sh[s].sh_offset + sh[s].sh_size > file_size || strings.sh_offset + strings.sh_size > file_size) break;
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(file + sh[s].sh_offset);
    const char* names = reinterpret_cast<const char*>(file + strings.sh_offset);
    const char* section_names = reinterpret_cast<const char*>(file + sh[eh->e_shstrndx].sh_offset);
    const size_t count = sh[s].sh_size / sizeof(Elf64_Sym);
    const auto name_of = [&](const Elf64_Sym& y) { return y.st_name < strings.sh_size ? names + y.st_name : ""; };
    // Objects built on first use: "_Z..." named by a guard "_ZGV...".
    std::set<std::string> guarded;
    for (size_t i = 0; i < count; ++i)
      if (std::strncmp(name_of(syms[i]), "_ZGV", 4) == 0) guarded.insert(std::string("_Z") + (name_of(syms[i]) + 4));
    bool in_kernel_file = false;
    for (size_t i = 0; i < count; ++i) {
      const Elf64_Sym& y = syms[i];
      const int type = ELF64_ST_TYPE(y.st_info);
      if (type == STT_FILE) {
        in_kernel_file = sources.count(name_of(y)) != 0;
        continue;
      }
      if (!in_kernel_file || ELF64_ST_BIND(y.st_info) != STB_LOCAL || type != STT_OBJECT || y.st_size == 0 ||
          y.st_shndx == SHN_UNDEF || y.st_shndx >= eh->e_shnum)
        continue;
      const Elf64_Shdr& sec = sh[y.st_shndx];
      const std::string sec_name = section_names + sec.sh_name;
      const bool data = sec_name == ".data" || sec_name == ".bss" ||
                        (sec_name.rfind(".data.", 0) == 0 && sec_name.rfind(".data.rel.ro", 0) != 0) ||
                        sec_name.rfind(".bss.", 0) == 0;
      const std::string name = name_of(y);
      if (!(sec.sh_flags & SHF_WRITE) || (sec.sh_flags & SHF_TLS) || !data || name.rfind("_ZGV", 0) == 0 ||
          name.rfind("__", 0) == 0 || guarded.count(name) != 0)
        continue;
      found.emplace_back(reinterpret_cast<unsigned char*>(base + y.st_value), size_t(y.st_size));
    }
    break;
  }
  munmap(map, file_size);
  return found;
}

// The file-local data of the kernel in this program and in the kernel
// library, when loaded.
std::vector<std::pair<unsigned char*, size_t>> kernel_locals() {
  std::set<std::string> sources;
  for (const char* const* s = kKernelSources; *s != nullptr; ++s) sources.insert(*s);
  std::vector<std::pair<std::string, uintptr_t>> objects;  // path, base
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        auto* o = static_cast<std::vector<std::pair<std::string, uintptr_t>>*>(out);
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (o->empty() && name.empty())
          o->emplace_back("/proc/self/exe", info->dlpi_addr);  // the program, listed first
        else if (const size_t n = std::strlen(kLibrary); name.size() >= n && name.compare(name.size() - n, n, kLibrary) == 0)
          o->emplace_back(name, info->dlpi_addr);
        return 0;
      },
      &objects);
  std::vector<std::pair<unsigned char*, size_t>> all;
  for (const auto& [path, base] : objects)
    for (const auto& local : kernel_locals(path.c_str(), base, sources)) all.push_back(local);
  return all;
}

// ---- the reset ----------------------------------------------------------------------------

void keep_reachable(const unsigned char* now, const unsigned char* was, size_t size) {
#ifdef VGTEST_LEAK_CHECK
  static auto* kept = new std::vector<const void*>();  // never destroyed
  for (size_t at = 0; at + sizeof(void*) <= size; at += alignof(void*)) {
    if (std::memcmp(now + at, was + at, sizeof(void*)) == 0) continue;
    const void* p = nullptr;
    std::memcpy(&p, now + at, sizeof p);
    if (p != nullptr && __sanitizer_get_ownership(p)) kept->push_back(p);
  }
#else
  (void)now, (void)was, (void)size;
#endif
}

void release_what_the_kernel_holds() {
  if (vgk_subcore_fail_after) vgk_subcore_fail_after(0);
  if (vgk_model_valid && C_mltmi_miclos)
    for (int32_t m = 1; m <= kModelSlots; ++m)
      if (vgk_model_valid(m)) (void)C_mltmi_miclos(m);
  if (QDIMPORT_freeall) QDIMPORT_freeall();
  if (vgk_qdimport_release_records) vgk_qdimport_release_records();
  if (vgk_qdimport_free_drawinginfo) vgk_qdimport_free_drawinginfo();
  if (vgk_idm_reset_privilege_caches) vgk_idm_reset_privilege_caches();  // built on first use: not put back below
  // The network library is loaded again by the next test, as by a process of its own.
  if (&TCPHMD != nullptr && TCPHMD != nullptr && FreeLibrary) (void)FreeLibrary(TCPHMD);
}

}  // namespace

void note_kernel_start() {
  auto& start = start_state();
  start.clear();
  std::set<const unsigned char*> taken;
  const auto note = [&](unsigned char* at, size_t size) {
    if (at != nullptr && taken.insert(at).second) start.push_back(Saved{at, {at, at + size}});
  };
  for (const KernelBlock* b = kKernelBlocks; b->name != nullptr; ++b) note(static_cast<unsigned char*>(b->at), b->size);
  const auto loaded = loaded_ranges();
  for (const auto& [at, size] : kernel_locals())
    if (!names_allocated_memory(at, size, loaded)) note(at, size);
}

void reset_kernel() {
  auto& start = start_state();
  if (start.empty()) return;  // note_kernel_start not called
  release_what_the_kernel_holds();
  for (Saved& s : start) {
    const size_t size = s.bytes.size();
    if (std::memcmp(s.at, s.bytes.data(), size) == 0) continue;
    keep_reachable(s.at, s.bytes.data(), size);
    std::memcpy(s.at, s.bytes.data(), size);
  }
}

}  // namespace vgsupport
