// The list of built-in work files (see strk_builtin.h). The data arrays are
// generated (strk_builtin_data.cpp in the build tree); this file only names
// them in the order the front end creates the work files.
#include "strk_builtin.h"

namespace {
// Sizes are read at run time: the generated arrays live in another unit.
VGK_BUILTIN_FILE builtin_files[11];
}  // namespace

const VGK_BUILTIN_FILE* vgk_builtin_files(int32_t* count) {
  builtin_files[0] = {"stroktab.wrk", vgk_stroktab, vgk_stroktab_size};
  builtin_files[1] = {"vggtlfnt.wrk", vgk_vggtlfnt, vgk_vggtlfnt_size};
  builtin_files[2] = {"vggtltbl.wrk", vgk_vggtltbl, vgk_vggtltbl_size};
  builtin_files[3] = {"vgchar1.wrk", vgk_vgchar1, vgk_vgchar1_size};
  builtin_files[4] = {"vgchar11.wrk", vgk_vgchar11, vgk_vgchar11_size};
  builtin_files[5] = {"vgchar12.wrk", vgk_vgchar12, vgk_vgchar12_size};
  builtin_files[6] = {"vgchar13.wrk", vgk_vgchar13, vgk_vgchar13_size};
  builtin_files[7] = {"vgchar14.wrk", vgk_vgchar14, vgk_vgchar14_size};
  builtin_files[8] = {"vgchar15.wrk", vgk_vgchar15, vgk_vgchar15_size};
  builtin_files[9] = {"vgchar16.wrk", vgk_vgchar16, vgk_vgchar16_size};
  builtin_files[10] = {"vgchar17.wrk", vgk_vgchar17, vgk_vgchar17_size};
  if (count) *count = 11;
  return builtin_files;
}
