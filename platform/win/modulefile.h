// A module file (a shared object) read as data, before it is handed to the
// dynamic loader or instead of loading it: its ELF header and program
// headers, with every size the file states checked against the file first.
#pragma once
#include <elf.h>
#include <link.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace vgw {

// The file of a module, read in pieces. Its first block (head_block bytes,
// or the whole file when smaller) is read by start(); a read beyond it is
// served from the last block of the file, read once, or read directly.
class ModuleFile {
 public:
  static constexpr uint64_t kBlock = 64 * 1024;
  ModuleFile(int fd, off_t size, uint64_t head_block = kBlock);
  // Reads the first block; false when it cannot be read whole.
  bool start();
  // Whether the file holds len bytes at off (checked before anything is
  // sized from what the file says).
  bool holds(uint64_t off, uint64_t len) const { return off <= size_ && len <= size_ - off; }
  // Copies len bytes at off; false when they are not all in the file.
  bool read(uint64_t off, void* out, uint64_t len);

 private:
  bool read_fully(uint64_t off, void* out, uint64_t len);
  int fd_;
  uint64_t size_;
  uint64_t head_block_;
  std::vector<char> head_, tail_;
};

enum class ModuleHeaders {
  whole,    // a shared object of this machine whose segments lie in the file
  damaged,  // anything else: not ELF, another machine's, not ET_DYN, cut short
  unknown,  // this process's own ELF identity could not be found
};

// Reads the ELF header and program headers of a module file (started or not)
// into eh and ph. A whole module has an ELF header of this process's class,
// byte order and machine and of type ET_DYN, program headers inside the
// file, and the file part of every loadable segment inside the file: the
// dynamic loader maps those parts and faults on any page past the end. Its
// loadable segments are no smaller in memory than in the file and span no
// more than the machine's memory and swap: a module that claims more could
// never be mapped here, and its failure would be taken for a want of memory.
// May throw std::bad_alloc.
ModuleHeaders read_module_headers(ModuleFile& f, ElfW(Ehdr)* eh, std::vector<ElfW(Phdr)>* ph);

}  // namespace vgw
