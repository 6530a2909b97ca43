// Language and font start-up: the stroke table, the two stroke-font slots
// with their defaults and overrides, the national (double-byte) font of the
// configured kind with its fall-backs, the eight single-byte character
// tables, the geometric-tolerance font and the default font state.
//
// The fonts and tables are read from the work files of this process's work
// folder (kzinit.h). The font-slot services of the text code that the
// start-up calls are declared here as well.
#pragma once
#include "vgk_types.h"
#include "nls_strk.h"

// 0; -1 the stroke table could not be read; -2000, -2001, -2002 from the
// character tables.
VGK_API int32_t NLS_ninit_SystemInitialize(void);
// The type (> 0) when loaded or already loaded; 0 for type 0; a negative code.
VGK_API int32_t NLS_ninit_StrokeInitialize(int32_t type, const char* path, const char* gaiji);
VGK_API int32_t NLS_ninit_ReadVsskFont(_DT_FONT* slot, const char* path);   // 0, -1001, -1002, -3
VGK_API int32_t NLS_ninit_ReadGaijiFont(_DT_FONT* slot, const char* path);  // 0, -1006, -1007, -3
VGK_API int32_t NLS_ninit_ReadZWKFont(_DT_FONT* slot, int32_t type, const char* path);  // 0, -1001, -1002, -3
VGK_API int32_t NLS_ninit_ReadKSTFont(_DT_FONT* slot, const char* path);    // 0, -1001, -1002, -3
// 0; -2000 table 0 incomplete; -2001 the current language's table
// incomplete; -2002 table 1 incomplete with national font kind 2.
VGK_API int32_t NLS_ninit_MccharInitialize(void* unused);
// 0; -4 cannot open; -5 cannot read (or longer than 65,536 bytes); -3 no memory.
VGK_API int32_t NLS_ninit_GeotolInitialize(unsigned char** holder);
VGK_API int32_t NLS_strk_GetDefaultFontType(void);  // 0
// *type 0; path (256 bytes): VGFILE.kjfnt, or VGFILE.kjfnt_type upper-cased
// when that holds text. 0.
VGK_API int32_t NLS_strk_GetKjfntInfo(int32_t* type, char* path);
// Current = 2 for language 2 with font kind 2 and slot 1 loaded, else 0;
// CurCode = -language; CurSGT = 10 for language 1, else 14.
VGK_API void NLS_strk_setdflt(void);

// ---- services of the text code ----------------------------------------------------------
VGK_API int32_t NLS_code_getlang(void);         // current language 0 to 7
VGK_API int32_t NLS_code_nltype_getfont(void);  // national font kind 0, 1 or 2
// 0 slot 0; 1 to 5 slot 1; other values -1003 (slot 1 selected, type -1).
VGK_API int32_t NLS_strk_SetFontType(int32_t type);
VGK_API _DT_FONT* NLS_strk_GetFontPointer(void);
VGK_API int32_t NLS_strk_GetDefaultFontPath(char* path);                          // 256 bytes
VGK_API int32_t NLS_strk_GetDefaultFontPath_ByFontType(int32_t type, char* path);  // 256 bytes
VGK_API int32_t NLS_strk_GetDefaultGaijiPath(int32_t type, char* path);           // 260 bytes

// Stroke-font set library (font type 2); every argument by address. The
// handle is an address, kept whole in the slot's 64-bit kst.waptr; results
// below 0 are the library's codes.
VGK_API int64_t stopen_(int32_t* fontno, int32_t* codeset, int32_t* klass, int32_t* mode, int32_t* form,
                        const char* path);
VGK_API int32_t stredx_(int64_t* handle, int32_t* flags, int32_t* opt, unsigned char* buf, int32_t* bufln);
VGK_API int32_t stclse_(int64_t* handle);
