// Least forms of the file-list utilities (docs/PENDING.md): the
// file-option register, the drawing-list compression switch and the model
// kind of new models, kept in file-local state. Delete this file when the
// file-list utilities land.
#include "kzum.h"
#include "neighbour_svc.h"
#include "sysfiles.h"
#include "drmcall.h"

namespace {
int32_t file_option_system = 0;  // the file-option drawing-system register
int32_t file_comp = 0;           // 1: drawing lists are compressed
}  // namespace

[[gnu::weak]] void C_flut_cfssys(int32_t n) { file_option_system = n; }

[[gnu::weak]] int32_t C_flut_stcomprs(int32_t value) {
  file_comp = value;
  return 0;
}
[[gnu::weak]] int32_t C_flut_gtcomprs(void) { return file_comp; }

// Version-3 images.
[[gnu::weak]] int32_t C_flut_qrymtype() { return 3; }

// Every name is taken as valid and distinct.
[[gnu::weak]] int32_t C_flut_dupmemck(int32_t, int32_t, int32_t, const char*) { return 0; }
