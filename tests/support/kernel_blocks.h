// The table of the drafting kernel's global data (generated from the
// kernel's archives by kernel_blocks.sh): each block's name, its address in
// this program (null when the program does not link it) and its size; and
// the names of the kernel's source files.
#pragma once
#include <cstddef>

namespace vgsupport {

struct KernelBlock {
  const char* name;
  void* at;
  size_t size;
};

// Ends with an entry whose name is null.
extern const KernelBlock kKernelBlocks[];

// The base names of the kernel's source files ("qdlists.cpp"), ending with
// a null entry: their file-local data is the kernel's too.
extern const char* const kKernelSources[];

}  // namespace vgsupport
