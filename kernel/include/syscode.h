// Character-code services: the language the system runs in (from the
// Windows code pages or a code page forced by the caller), byte checks for
// single-byte national characters and double-byte lead and trail bytes of
// the current language, the code conversions (bounded copies on this
// platform), and the text helpers that scan double-byte aware.
//
// Rule of every byte scan in the kernel: when SYS_code_sjischk says a byte
// is a lead byte, it and the byte after it form one character and are
// skipped together; only single bytes are compared with separators,
// letters or forbidden characters.
#pragma once
#include "vgk_types.h"

// Code page forced by the caller; -1 (initial) selects the ANSI code page.
VGK_API int32_t nls_codetype;

VGK_API int32_t SYS_code_set_nlslang(int32_t codetype);
VGK_API int32_t SYS_code_get_nlslang(void);

// Language number: 1 932, 2 950, 3 949, 4 936, 5 1252, 6 1250, 7 1251, 0 any other.
VGK_API void SYS_code_nlslang(int32_t* mode);
// Language code of the console input code page: 10 932, 20 950, 30 949, 40 936, 0 other.
VGK_API void SYS_code_consolelang(int32_t* mode);
// The same for the OEM code page.
VGK_API void SYS_file2_xlang(int32_t* mode);
VGK_API void SYS_code_xlang(int32_t* mode);

// 1 ASCII (iopt 0: 32..126, iopt 1: 0..127), 2 national single-byte
// character of the current language, 0 otherwise or for another iopt.
VGK_API int32_t SYS_code_sbcschk(int32_t iopt, int32_t code);
// 1 when code is a double-byte lead byte of the current language.
VGK_API int32_t SYS_code_sjischk(int32_t code);
// 1 when code is a valid double-byte trail byte of the current language.
VGK_API int32_t SYS_code_sjischk2(int32_t code);

// Bounded copies: 0 when src is shorter than n characters (copied whole),
// else 1 with its first n - 1 characters copied and terminated.
VGK_API int32_t SYS_code_systovg(char* dist, const char* src, int32_t n);
VGK_API int32_t SYS_code_vgtosys(char* dist, const char* src, int32_t n);
VGK_API int32_t SYS_file2_sjtoeuc(char* dist, const char* src, int32_t n);
VGK_API int32_t SYS_file2_euctosj(char* dist, const char* src, int32_t n);
VGK_API int32_t SYS_file2_eucchk(void);  // 0: no text is taken for EUC

// Upper-cases ASCII 'a'..'z' in place, leaving double-byte characters
// untouched; returns str.
VGK_API char* SYS_string_strupr(char* str);
// 1 when the text holds an ASCII lower-case letter outside double-byte characters.
VGK_API int32_t SYS_string_chklower(const char* string);
