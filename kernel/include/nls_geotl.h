// Geometric-tolerance symbols: characters of a two-byte text whose first
// byte is 02h and whose second byte is the symbol number (1 to 31, 46, 47).
// Per symbol: its cell offset (raw glyph units), its cell scale (character
// cells) and the scales from raw glyph units to character units.
#pragma once
#include "vgk_types.h"

// The symbol number of the two bytes at code, else 0.
VGK_API int32_t NLS_geotl_gtolchk(const char* code);
// 1 when a character of the two-byte text (len bytes; an odd last byte is
// ignored) is a symbol.
VGK_API int32_t NLS_geotl_gtolschk(const char* text, int32_t len);
// 0 with the value, -1 for a number that is not a symbol (output untouched).
VGK_API int32_t NLS_geotl_gtoladj(int32_t geotol_no, double* xy_adjust);
VGK_API int32_t NLS_geotl_gtolscl(int32_t geotol_no, double* xy_scale);
VGK_API int32_t NLS_geotl_gtolmods(int32_t geotol_no, double* convert_scale, double* adjust_scale);
// 1 when the text holds a symbol, with the largest cell scale and offset
// of its symbols (from (0, 0) and (-9999, -9999)); else 0.
VGK_API int32_t NLS_geotl_gtolsmax(const char* text, int32_t len, double* max_scale, double* max_adjust);
