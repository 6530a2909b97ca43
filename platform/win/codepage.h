// Code pages of the Windows stand-ins.
//
// The ANSI, OEM and console code page are all the setting VG_CODEPAGE
// (default 932, Japanese Shift-JIS), read on every call. Conversion between a
// code page and UTF-16 (WCHAR = char16_t) goes through iconv. Code pages with
// double-byte characters: 932, 936, 949, 950.
#pragma once
#include "wintypes.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

VGW_API UINT GetACP(void);
VGW_API UINT GetOEMCP(void);
VGW_API UINT GetConsoleCP(void);
VGW_API UINT GetConsoleOutputCP(void);

VGW_API BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
VGW_API BOOL IsDBCSLeadByte(BYTE TestChar);

// cbMultiByte -1: the text is NUL-terminated and the terminator is converted
// too. cchWideChar 0: only the number of units needed is returned. A buffer
// too small gives 0 with ERROR_INSUFFICIENT_BUFFER; an invalid sequence with
// MB_ERR_INVALID_CHARS gives 0 with ERROR_NO_UNICODE_TRANSLATION, otherwise
// it becomes U+FFFD.
VGW_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                LPWSTR lpWideCharStr, int cchWideChar);
// Characters the code page lacks become lpDefaultChar (default "?") and set
// *lpUsedDefaultChar.
VGW_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                LPBOOL lpUsedDefaultChar);

// ---- the system-locale comparison (collate.cpp) ----
typedef DWORD LCID;
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define NORM_IGNORECASE 0x00000001u
#define NORM_IGNORENONSPACE 0x00000002u
#define NORM_IGNOREKANATYPE 0x00010000u
#define NORM_IGNOREWIDTH 0x00020000u
#define LCMAP_SORTKEY 0x00000400u
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// Compares two code-page texts (cch -1: NUL-terminated) under the system
// locale, folding what the NORM_ flags ignore (case, non-spacing marks,
// hiragana/katakana, full/half width); the locale itself is not used.
// CSTR_*, or 0 when a text cannot be decoded from the code page.
VGW_API int CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                           int cchCount2);
// With LCMAP_SORTKEY (and the NORM_ flags): the sort key of a text, bytes
// whose order as byte strings is CompareStringA's order; its size with the
// closing zero byte (cchDest 0: only the size), 0 when the text cannot be
// decoded or the buffer is too small.
VGW_API int LCMapStringA(LCID Locale, DWORD dwMapFlags, LPCSTR lpSrcStr, int cchSrc, LPSTR lpDestStr, int cchDest);

