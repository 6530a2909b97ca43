// Least forms of the font code of the text area (docs/PENDING.md): the
// language and font kind, the font slots and default paths, and the
// stroke-font set library, which no set can be opened with yet. Kept apart
// from pending_text.cpp because these read the font tables (STRK) and the
// volume paths, which the areas below the text code do not link. Delete
// each when the font code defines it, and this file when none is left.
#include "nls_ninit.h"
#include "kzinit.h"
#include "cfgblocks.h"
#include "numfunc.h"
#include "syscode.h"
#include "sysvol.h"

#include <cstring>

// ---- font slots ---------------------------------------------------------------------------

[[gnu::weak]] int32_t NLS_code_getlang(void) {
  int32_t lang = 0;
  SYS_code_nlslang(&lang);
  return lang;
}

// No national-language font kind is set in this library yet.
[[gnu::weak]] int32_t NLS_code_nltype_getfont(void) { return 0; }

[[gnu::weak]] int32_t NLS_strk_SetFontType(int32_t type) {
  if (type == 0) {
    STRK.Font[0].Info.Type = 0;
    STRK.Current = 0;
    return 0;
  }
  STRK.Current = 1;
  if (type >= 1 && type <= 5) {
    STRK.Font[1].Info.Type = type;
    return 0;
  }
  STRK.Font[1].Info.Type = -1;
  return -1003;
}

[[gnu::weak]] _DT_FONT* NLS_strk_GetFontPointer(void) { return STRK.Current == 0 ? &STRK.Font[0] : &STRK.Font[1]; }

[[gnu::weak]] int32_t NLS_strk_GetDefaultFontPath_ByFontType(int32_t type, char* path) {
  if (path == nullptr || type < 0 || type > 5) return 0;
  if (type != 2 && type != 3) return 0;
  std::memcpy(path, STRK.DefInfo[type].Path, sizeof STRK.DefInfo[type].Path);
  path[sizeof STRK.DefInfo[type].Path - 1] = '\0';
  char svol[8] = {};
  (void)CFU_init_GetSvol(svol);
  if (path[0] != '\0' && svol[0] != '\0') path[0] = svol[0];
  return 0;
}

[[gnu::weak]] int32_t NLS_strk_GetDefaultFontPath(char* path) {
  if (path == nullptr) return 0;
  const int32_t t = NLS_strk_GetDefaultFontType();
  if (t == 2 || t == 3) return NLS_strk_GetDefaultFontPath_ByFontType(t, path);
  std::memcpy(path, STRK.DefInfo[t].Path, sizeof STRK.DefInfo[t].Path);
  path[sizeof STRK.DefInfo[t].Path - 1] = '\0';
  return 0;
}

[[gnu::weak]] int32_t NLS_strk_GetDefaultGaijiPath(int32_t type, char* path) {
  if (path == nullptr) return 0;
  path[0] = '\0';
  if (type == 3) (void)C_func2_rvpath(path, VGFILE.vggaiji_fnt, "VGRAPH", "VGGAIJI.FNT", nullptr);
  return 0;
}

// ---- stroke-font set library: no set can be opened yet -------------------------------------

[[gnu::weak]] int64_t stopen_(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, const char*) { return -2; }
[[gnu::weak]] int32_t stredx_(int64_t*, int32_t*, int32_t*, unsigned char*, int32_t*) { return -1; }
[[gnu::weak]] int32_t stclse_(int64_t*) { return -1; }
