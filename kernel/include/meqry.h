// Model structure: the fixed meaning of the model header, its directory, the
// view, detail and parts lists, owners and sets (kernel/entity/).
//
// Model header (type 3001): header pointer 1, main block at data word 1, so
// its payload word n is data word n+3. Payload words:
//    0      first half-word: low byte dimension standard, high byte legacy
//           code; second half-word 1
//    1-2    drawing units per inch (double)
//    3-20   model information (72 bytes of MDINF)
//   21      number of directory words (13 in a new model)
//   22-36   directory: one header pointer per unique element (VGK_DIR_*)
// View list 3002: pairs {view id word, view header pointer}. Detail list 3003
// and parts list 3400: word 0 count n, words 1..n header pointers (0 free).
// Owners (3005 view, 3007 detail, 3410 part holder): payload words 0-23 are
// the eight class slots; view word 24 axis, 25 matrix, 26-27 links, 28
// parametric element; detail 24 pivot, 25 lever, 26 use count, 27 parametric.
// Axis element 2000: five doubles {x, y, cos, sin, scale}.
// Sets: word 0 member slots n, words 1..n member header pointers; every
// member's set block lists its owning sets (word 0 count).
#pragma once
#include "elmstore.h"

// Model-header payload word of each directory element.
enum : int32_t {
  VGK_MH_DIRCOUNT = 21,
  VGK_DIR_VIEWLIST = 22,   // 3002
  VGK_DIR_DETAILS = 23,    // 3003
  VGK_DIR_SYMBOLS = 24,    // 3004
  VGK_DIR_PATTERNS = 25,   // 3110
  VGK_DIR_COLOUR = 26,     // 3100
  VGK_DIR_WIDTHS = 27,     // 3120
  VGK_DIR_OVERLAY = 28,    // 3200
  VGK_DIR_2004 = 29,       // 2004
  VGK_DIR_WINDOW = 30,     // 3017
  VGK_DIR_PLOT = 31,       // 3300
  VGK_DIR_PARAM = 33,      // 3131
  VGK_DIR_PARTS = 34,      // 3400
  VGK_DIR_RASTERS = 35,    // 3140
  VGK_DIR_LAYERS = 36,     // 3500
};

// Directory payload word of a directory type, or -1 for any other type.
VGK_API int32_t vgk_dir_word(int32_t gt);

VGK_API int32_t C_meqry_getmdlh(int32_t gt, ELMPTR* ptr);
VGK_API int32_t C_meqry_getdim(int32_t* dim);
VGK_API void C_meqry_getupi(double* upi);
VGK_API int32_t C_meqry_qrywtbl(ELMPTR* ptr, int32_t* dptr, int32_t* len);
