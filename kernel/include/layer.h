// Layers of a model: the layer table (directory element 3500; word 0 the
// layer count, word 1 the current layer, then 102 words per layer), the
// layer number of every element (header word 1, low half; 0 for none) and
// the checks that hide or protect elements by their layer. Layers are in
// use only when switched on (or in the access-interface mode).
//
// Table queries and updates answer 0, or 1 when the current model has no
// layer table or the layer number does not name an entry of it.
#pragma once
#include <cstdint>

#include "elmstore.h"
#include "vgk_types.h"

constexpr int32_t LAYER_ENTRY_WORDS = 102;
constexpr int32_t LAYER_MAX = 65535;

VGK_API int32_t C_layer_getlynum(void);
VGK_API int32_t C_layer_getcrlyno(void);
VGK_API int32_t C_layer_getlytbl(int32_t layer_no, ELMPTR* tbl, int32_t* ofst);
VGK_API int32_t C_layer_getlyclpr(int32_t layer_no, int32_t* clrprty);
VGK_API int32_t C_layer_getlyclr(int32_t layer_no, int32_t* color);
VGK_API int32_t C_layer_getlystpr(int32_t layer_no, int32_t* stlprty);
VGK_API int32_t C_layer_getlystl(int32_t layer_no, int32_t* style);
VGK_API int32_t C_layer_getlylwpr(int32_t layer_no, int32_t* lwprty);
VGK_API int32_t C_layer_getlylw(int32_t layer_no, int32_t* lw, double* width, int32_t* endc);
VGK_API int32_t C_layer_getlyprot(int32_t layer_no, int32_t* protect);
VGK_API int32_t C_layer_getlysho(int32_t layer_no, int32_t* sho);
VGK_API int32_t C_layer_getlyplot(int32_t layer_no, int32_t* plot);
VGK_API int32_t C_layer_getlyname(int32_t layer_no, char* name);  // 256 bytes
VGK_API int32_t C_layer_getlytext(int32_t layer_no, char* text);  // 96 bytes

VGK_API int32_t C_layer_setlynum(int32_t layer_num);
VGK_API int32_t C_layer_setcrlyno(int32_t cur_no);
VGK_API int32_t C_layer_setlyclpr(int32_t layer_no, int32_t clrprty);
VGK_API int32_t C_layer_setlyclr(int32_t layer_no, int32_t color);  // 2 outside 0 to 120
VGK_API int32_t C_layer_setlystpr(int32_t layer_no, int32_t stlprty);
VGK_API int32_t C_layer_setlystl(int32_t layer_no, int32_t style);
VGK_API int32_t C_layer_setlylwpr(int32_t layer_no, int32_t lwprty);
VGK_API int32_t C_layer_setlylw(int32_t layer_no, int32_t lw, double width, int32_t endc);
VGK_API int32_t C_layer_setlyprot(int32_t layer_no, int32_t protect);  // 1 for the current layer
VGK_API int32_t C_layer_setlysho(int32_t layer_no, int32_t sho);       // 1 for the current layer
VGK_API int32_t C_layer_setlyplot(int32_t layer_no, int32_t plot);
VGK_API int32_t C_layer_setlyname(int32_t layer_no, const char* name);
VGK_API int32_t C_layer_setlytext(int32_t layer_no, const char* text);

// A new layer: 0 with its number, 2 when the table is full, 100 without room.
VGK_API int32_t C_layer_crtlayer(int32_t* layer_no);
// The active model's layer table removed and every element's layer cleared.
VGK_API int32_t C_layer_erslyelm(void);

VGK_API int32_t C_layer_gethlyno(ELMPTR ptr);
VGK_API void C_layer_chghlyno(ELMPTR ptr, int32_t hlyno);
VGK_API int32_t C_layer_chkelm(ELMPTR elmptr);  // 0 when the element takes a layer now
VGK_API void C_layer_setelm_curly(ELMPTR ptr);
VGK_API void C_layer_setelm_lyno(ELMPTR elmptr, int32_t layer_no);
VGK_API void C_layer_setelm_copy(ELMPTR src, ELMPTR dst);
VGK_API int32_t C_layer_setelm_lycolor(int32_t layerno, ELMPTR ptr);
VGK_API void C_layer_setelm_mode(int32_t mode);

// 0 when the element's layer excludes it in mode 0 (show), 1 (hidden
// only) or 2 (protected only); 1 when it passes.
VGK_API int32_t C_layer_lychkelm(int32_t mode, ELMPTR ptr);
VGK_API int32_t C_layer_lychkelm_getinf(int32_t opt, ELMPTR ptr, int32_t* sho, int32_t* prot);
VGK_API void C_layer_lychkelm_mode(int32_t mode);
VGK_API int32_t C_layer_selqry(ELMPTR ptr);

VGK_API int32_t C_layer_selmode(void);
VGK_API void C_layer_fkuse_set(int32_t flag);
VGK_API int32_t C_layer_fkuse_get(void);
