// Opening of font and table files for the text readers.
//
// Reads no global block. The path (Windows form or native) is resolved by
// the platform layer's drive table (vgw_host_path), then opened with the C
// library.
#include "strkfile.h"

#include "win/paths.h"

FILE* strk_file_open(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  char host[4096];
  if (vgw_host_path(path, host, sizeof host) != 0) return nullptr;
  return std::fopen(host, mode);
}
