// Default paths of the font slots: the default font of a font type (its
// drive letter taken from the system volume) and the user-defined character
// file. Kept apart from the glyph code because they read the volume table.
#include <cstring>

#include "cfgblocks.h"
#include "nls_ninit.h"
#include "numfunc.h"
#include "sysvol.h"

int32_t NLS_strk_GetDefaultFontPath_ByFontType(int32_t type, char* path) {
  if (path == nullptr || (type != 2 && type != 3)) return 0;
  std::memcpy(path, STRK.DefInfo[type].Path, sizeof STRK.DefInfo[type].Path);
  path[sizeof STRK.DefInfo[type].Path - 1] = '\0';
  char svol[8] = {};
  (void)CFU_init_GetSvol(svol);
  if (path[0] != '\0' && svol[0] != '\0') path[0] = svol[0];
  return 0;
}

int32_t NLS_strk_GetDefaultFontPath(char* path) {
  if (path == nullptr) return 0;
  const int32_t t = NLS_strk_GetDefaultFontType();
  if (t < 0 || t > 5) return 0;
  if (t == 2 || t == 3) return NLS_strk_GetDefaultFontPath_ByFontType(t, path);
  std::memcpy(path, STRK.DefInfo[t].Path, sizeof STRK.DefInfo[t].Path);
  path[sizeof STRK.DefInfo[t].Path - 1] = '\0';
  return 0;
}

int32_t NLS_strk_GetDefaultGaijiPath(int32_t type, char* path) {
  if (path == nullptr) return 0;
  path[0] = '\0';
  if (type == 3) (void)C_func2_rvpath(path, VGFILE.vggaiji_fnt, "VGRAPH", "VGGAIJI.FNT", nullptr);
  return 0;
}
