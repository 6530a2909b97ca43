// Reading a module file as data (modulefile.h).
#include "modulefile.h"

#include <dlfcn.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vgw {

namespace {

// The ELF identity of the modules this process can load: that of the
// platform library itself.
const ElfW(Ehdr)* own_header() {
  static const ElfW(Ehdr)* h = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(&own_header), &info) && info.dli_fbase
               ? static_cast<const ElfW(Ehdr)*>(info.dli_fbase)
               : nullptr;
  }();
  return h;
}

// The most memory a module's segments may claim here: the machine's memory
// and swap together. A module that claims more could never be mapped on this
// machine, whatever else runs, so it is no want of memory but a damaged
// module (a size word flipped).
uint64_t most_memory() {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return UINT64_MAX;
  const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  return (uint64_t{si.totalram} + si.totalswap) * unit;
}

// Whether the loadable segments can be mapped: each no smaller in memory
// than in the file, none wrapping the address space, and all of them
// together within the machine's memory.
bool segments_fit(const std::vector<ElfW(Phdr)>& ph) {
  uint64_t low = UINT64_MAX, high = 0;
  for (const ElfW(Phdr)& p : ph) {
    if (p.p_type != PT_LOAD) continue;
    if (p.p_memsz < p.p_filesz || p.p_vaddr > UINT64_MAX - p.p_memsz) return false;
    low = p.p_vaddr < low ? p.p_vaddr : low;
    high = p.p_vaddr + p.p_memsz > high ? p.p_vaddr + p.p_memsz : high;
  }
  return high <= low || high - low <= most_memory();
}

}  // namespace

ModuleFile::ModuleFile(int fd, off_t size, uint64_t head_block)
    : fd_(fd), size_(size > 0 ? static_cast<uint64_t>(size) : 0), head_block_(head_block) {}

bool ModuleFile::start() {
  if (!head_.empty() || size_ == 0) return size_ > 0;
  head_.resize(size_ < head_block_ ? size_ : head_block_);
  if (read_fully(0, head_.data(), head_.size())) return true;
  head_.clear();
  return false;
}

bool ModuleFile::read(uint64_t off, void* out, uint64_t len) {
  if (!holds(off, len)) return false;
  if (len == 0) return true;  // an empty table: `out` may be null
  if (off + len <= head_.size()) {
    std::memcpy(out, head_.data() + off, len);
    return true;
  }
  const uint64_t last = size_ - (size_ < kBlock ? size_ : kBlock);
  const uint64_t tail_at = last > head_.size() ? last : head_.size();
  if (off >= tail_at) {
    if (tail_.empty()) {
      tail_.resize(size_ - tail_at);
      if (!read_fully(tail_at, tail_.data(), tail_.size())) {
        tail_.clear();
        return false;
      }
    }
    std::memcpy(out, tail_.data() + (off - tail_at), len);
    return true;
  }
  return read_fully(off, out, len);
}

bool ModuleFile::read_fully(uint64_t off, void* out, uint64_t len) {
  auto* p = static_cast<char*>(out);
  while (len > 0) {
    ssize_t n = pread(fd_, p, len, static_cast<off_t>(off));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    off += static_cast<uint64_t>(n);
    len -= static_cast<uint64_t>(n);
  }
  return true;
}

ModuleHeaders read_module_headers(ModuleFile& f, ElfW(Ehdr)* eh, std::vector<ElfW(Phdr)>* ph) {
  const ElfW(Ehdr)* self = own_header();
  if (!self) return ModuleHeaders::unknown;
  if (!f.start() || !f.read(0, eh, sizeof *eh)) return ModuleHeaders::damaged;
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != self->e_ident[EI_CLASS] ||
      eh->e_ident[EI_DATA] != self->e_ident[EI_DATA] || eh->e_machine != self->e_machine ||
      eh->e_type != ET_DYN || eh->e_phentsize != sizeof(ElfW(Phdr)) || eh->e_phnum == 0)
    return ModuleHeaders::damaged;
  if (!f.holds(eh->e_phoff, uint64_t{eh->e_phnum} * sizeof(ElfW(Phdr)))) return ModuleHeaders::damaged;
  ph->resize(eh->e_phnum);
  if (!f.read(eh->e_phoff, ph->data(), ph->size() * sizeof(ElfW(Phdr)))) return ModuleHeaders::damaged;
  for (const ElfW(Phdr)& p : *ph)
    if (p.p_type == PT_LOAD && !f.holds(p.p_offset, p.p_filesz)) return ModuleHeaders::damaged;
  return segments_fit(*ph) ? ModuleHeaders::whole : ModuleHeaders::damaged;
}

}  // namespace vgw
