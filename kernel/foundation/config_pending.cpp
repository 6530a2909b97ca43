// Replaceable (weak) form of the drawing-list compression switch of the
// file-list utilities, which the front end's COMPRS handler sets at
// start-up. The file-list utilities' own definitions take its place.
// Keeps the switch in file-local state.
#include "sysfiles.h"

namespace {
int32_t file_comp = 0;  // 1: drawing lists are compressed
}

[[gnu::weak]] int32_t C_flut_stcomprs(int32_t value) {
  file_comp = value;
  return 0;
}

[[gnu::weak]] int32_t C_flut_gtcomprs(void) { return file_comp; }
