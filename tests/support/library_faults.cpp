// Libraries that cannot be loaded (library_faults.h).
#include "library_faults.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "win/registry.h"

namespace vgsupport {

namespace {

// The offset in `image` (an ELF64 file) of the dynamic section's strings,
// and the offsets in them of the names of the libraries it needs; false
// when the file is not such an object.
bool needed_names(const std::vector<char>& image, size_t* strings, std::vector<size_t>* names) {
  // The size is tested first, so that the identification bytes are not read past the end of a
  // short file.
  if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
      image[EI_CLASS] != ELFCLASS64)
    return false;
  Elf64_Ehdr eh;
  std::memcpy(&eh, image.data(), sizeof eh);
  std::vector<Elf64_Phdr> segments(eh.e_phnum);
  if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phoff + eh.e_phnum * sizeof(Elf64_Phdr) > image.size())
    return false;
  std::memcpy(segments.data(), image.data() + eh.e_phoff, eh.e_phnum * sizeof(Elf64_Phdr));
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& p : segments)
    if (p.p_type == PT_DYNAMIC) dynamic = &p;
  if (!dynamic || dynamic->p_offset + dynamic->p_filesz > image.size()) return false;
  Elf64_Addr strtab = 0;
  for (size_t at = dynamic->p_offset; at + sizeof(Elf64_Dyn) <= dynamic->p_offset + dynamic->p_filesz;
       at += sizeof(Elf64_Dyn)) {
    Elf64_Dyn d;
    std::memcpy(&d, image.data() + at, sizeof d);
    // DT_NULL ends the table, and entries after it carry no meaning.
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
    // Kept as an offset into the strings, because DT_STRTAB may come later in the table than the
    // names that need it.
    if (d.d_tag == DT_NEEDED) names->push_back(d.d_un.d_val);
  }
  // The strings' address in the file: through the loaded segment that holds them.
  for (const Elf64_Phdr& p : segments) {
    // DT_STRTAB holds a virtual address, not a file offset. With strtab 0x1400 in a segment of
    // p_vaddr 0x1000 and p_offset 0x400, the strings start at 0x800 in the file.
    if (p.p_type == PT_LOAD && strtab >= p.p_vaddr && strtab < p.p_vaddr + p.p_filesz) {
      *strings = strtab - p.p_vaddr + p.p_offset;
      return *strings < image.size();
    }
  }
  return false;
}

}  // namespace

// Works on an image of the file in memory and renames the first name that matches. The file at
// `to` is created only once such a name is found, so a failed search leaves it untouched.
std::string copy_needing_missing_library(const std::string& from, const std::string& to, const std::string& needed,
                                         std::string* why) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t strings = 0;
  std::vector<size_t> names;
  if (!needed_names(image, &strings, &names)) {
    *why = from + " is not a 64-bit shared object that needs libraries";
    return "";
  }
  for (const size_t name : names) {
    char* at = image.data() + strings + name;
    const size_t length = strnlen(at, image.size() - strings - name);
    const std::string was(at, length);
    // A name under four characters is passed over, as the new prefix would leave nothing of it.
    if ((!needed.empty() && was != needed) || length < 4) continue;
    // For example, "libm.so.6" becomes "vg-m.so.6". With the length unchanged, the other offsets
    // into the strings still hold.
    std::memcpy(at, "vg-", 3);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(image.data(), std::streamsize(image.size()));
    // Closing writes out what is still buffered, so the test after it also catches a write that
    // fails only then.
    out.close();
    if (!out) {
      *why = "cannot write " + to;
      return "";
    }
    return std::string(at, length);
  }
  *why = from + " does not need " + (needed.empty() ? "any library" : needed);
  return "";
}

// Goes through the subkeys of CLSID by index. Only a value below each class is rewritten and no
// key is added or removed, so the index stays right during the walk. Without a CLSID key the
// result is 0.
int point_classes_at(const std::string& from, const std::string& to) {
  HKEY classes = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return 0;
  int changed = 0;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // The call overwrites size with the length of the name, so it is set again for each class.
    DWORD size = sizeof name;
    if (RegEnumKeyExA(classes, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY server = nullptr;
    // A class without an InprocServer32 key is skipped.
    if (RegOpenKeyExA(classes, (std::string(name) + "\\InprocServer32").c_str(), 0, KEY_ALL_ACCESS, &server) !=
        ERROR_SUCCESS)
      continue;
    char path[4096] = "";
    // One byte is held back: the buffer starts zeroed, so the path ends in a null even when the
    // stored value has none.
    DWORD bytes = sizeof path - 1;
    if (RegQueryValueExA(server, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &bytes) ==
            ERROR_SUCCESS &&
        from == path &&
        RegSetValueExA(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(to.c_str()), DWORD(to.size() + 1)) ==
            ERROR_SUCCESS)
      ++changed;
    RegCloseKey(server);
  }
  RegCloseKey(classes);
  return changed;
}

std::string library_file(const std::string& soname) {
  void* lib = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return "";
  link_map* map = nullptr;
  std::string file;
  // The name is copied before dlclose, which may free the loader's record that map points to.
  if (dlinfo(lib, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
  dlclose(lib);
  return file;
}

}  // namespace vgsupport
