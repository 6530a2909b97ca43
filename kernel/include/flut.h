// File-list utilities: the chain of search conditions of the drawing lists
// (one link per list key, with a shared sort order, number range and date
// style), display paths of drawings, unit snapping and the option
// registers of the file functions.
#pragma once
#include <cstdint>

#include "idmrec.h"
#include "vgk_types.h"

struct wild_data {
  int32_t Key;
  int32_t Type;  // 0 store lists, 1 operating-system lists
  _idm_search Search;
  wild_data* NextData;
  int32_t TypeVG;
  char WildVG[41];
  int32_t TypeOS;
  char WildOS[41];
};

struct PROFILE_BLOCK {
  int32_t file_comp;  // 1: drawing files are compressed
};
VGK_API PROFILE_BLOCK PROFILE;

VGK_API int32_t C_flut_wildmake(int32_t Key, int32_t type, wild_data** WildData);  // 0, or 1 without memory
VGK_API int32_t C_flut_wildchan(wild_data* WildData);
VGK_API int32_t C_flut_wildinit(void);
VGK_API int32_t C_flut_wildrtrv(int32_t key, _idm_search* search);
VGK_API int32_t C_flut_wildrtrv_os(int32_t key, _idm_search* search);
VGK_API int32_t C_flut_wildrplc(int32_t key, const _idm_search* search);  // 1 without a link of that key
VGK_API int32_t C_flut_wildrplc_os(int32_t key, const _idm_search* search);
VGK_API void C_flut_wildterm(void);
VGK_API int32_t C_flut_wildsort(int32_t sort, int32_t start, int32_t end);
VGK_API int32_t C_flut_wilddate(int32_t style);
VGK_API int32_t C_flut_wildset(int32_t Option, _idm_search* Search);

VGK_API int32_t C_flut_get_path(int32_t drive, const char* group, const char* user, const char* dwgid,
                                char* ret_string);
VGK_API int32_t C_flut_getosvg(int32_t drive);
VGK_API double C_flut_unitstol(double upi);

VGK_API int32_t C_flut_cfgsys(void);
VGK_API int32_t C_flut_chgmdtyp(int32_t value);
VGK_API int32_t C_flut_gtmdlsel(void);
VGK_API int32_t C_flut_stmdlsel(int32_t value);
VGK_API int32_t C_flut_gtmdlsel_exp(void);
VGK_API int32_t C_flut_stmdlsel_exp(int32_t value);
VGK_API int32_t C_flut_gtmdlclick_exp(void);
VGK_API int32_t C_flut_stmdlclick_exp(int32_t value);
