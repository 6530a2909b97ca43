// Code pages of the Windows stand-ins.
//
// The ANSI, OEM and console code page are all the setting VG_CODEPAGE
// (default 932, Japanese Shift-JIS, when it is unset or empty), read on
// every call. A setting that is not exactly the number of a code page taken
// ("0", "garbage", "1252 ", "037", "1125") is no code page: they answer 0,
// which every conversion refuses. Conversion between a
// code page and UTF-16 (WCHAR = char16_t) goes through iconv. The code pages
// taken (IsValidCodePage): the OEM pages 437, 737, 775, 850, 852, 855, 857,
// 858, 860-866, 869; the ANSI pages 874, 932, 936, 949, 950, 1250-1258,
// 1361; 20127 (ASCII), 20932 and 51932 (EUC-JP), 28591 (ISO 8859-1), 65001
// (UTF-8). Code pages with double-byte characters: 932, 936, 949, 950, 1361;
// one table of their lead bytes serves the conversions and
// IsDBCSLeadByte(Ex), so that the path splitter and the conversion agree on
// where every character ends.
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

VGW_API BOOL IsValidCodePage(UINT CodePage);
VGW_API BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
VGW_API BOOL IsDBCSLeadByte(BYTE TestChar);

// A code page that is not taken gives 0 with ERROR_INVALID_PARAMETER.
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

// Our own helper (not Win32): whether every byte below 0x80 of the `n` bytes
// `text` (code page `CodePage`) that is no second byte of a two-byte
// character reads as that ASCII character. The path splitter and the
// kernel take such a byte for the ASCII character whatever the converter
// makes of it (code page 1361 reads 0x5C, a folder separator to them, as the
// won sign), so a name holds its characters as themselves only where both
// agree. TRUE for a code page that is not taken (nothing converts in it).
VGW_API BOOL vgw_ascii_bytes_are_ascii(UINT CodePage, LPCSTR text, int n);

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

