// Replaceable forms of services owned by other kernel areas (volume table,
// current-file block of the drawing reader). They are weak definitions: the
// owning area's own definitions take their place in the kernel library
// without any change here. Until then the volume table is empty and the
// configured drawing-file extension is ".VGD".
// Reads and writes no global block.
#include "neighbours.h"

extern "C" {

__attribute__((weak)) int32_t IDM_idm_vvtbl_vvnext(int32_t) { return 0; }
__attribute__((weak)) int32_t IDM_idm_vvtbl_vvtype(int32_t, int32_t) { return 0; }
__attribute__((weak)) char* IDM_idm_vvtbl_vvname(int32_t, int32_t) { return nullptr; }

__attribute__((weak)) char* C_drm_cfgext_os(void) {
  static char ext[] = ".VGD";
  return ext;
}

}
