// Names, patterns and strings of the store: Shift-JIS aware path splitting
// and joining, case conversion, wildcard matching for store names,
// operating-system names and file locations, hex names and a tokenizer.
//
// Two lead-byte sets are in use:
//  - character lead bytes 0x81-0x9F, 0xE0-0xFC (case conversion, search,
//    pattern matcher);
//  - path lead bytes 0x80-0xA0, 0xE0-0xFF: a backslash right after one is
//    the trail byte of a double-byte character, not a separator.
// Both "\" and "/" separate path components; "/" is never a trail byte.
// Output buffers belong to the caller. The store holds folders of at most
// SRVSTR_DIR_MAX bytes: S_utl_str_getdir cuts a longer one (buffers of 256
// bytes), S_utl_str_makefpath refuses it.
#pragma once
#include "vgk_types.h"

inline constexpr uint8_t SRVSTR_END_MARKER = 0xA0;

// The longest folder (bytes, a closing separator included) that the store
// joins to a file name.
inline constexpr size_t SRVSTR_DIR_MAX = 255;

// Paths.
VGK_API int32_t S_utl_str_getdir(const char* path, char* dir);
VGK_API char* S_utl_str_getfname(char* path);
VGK_API char* S_utl_str_getextension(char* path);
VGK_API char* S_utl_str_delextension(char* path);
VGK_API char* S_utl_str_chgextension(char* path, const char* ext);  // path buffer must hold the result
// Joins `dir` and `fname` into `out` (`size` bytes), with a separator unless
// `dir` ends in one ("/" after a native path, else "\"). 0, or VGSV_BADNAME
// with `out` empty when `dir` is longer than SRVSTR_DIR_MAX or the path and
// its terminator do not fit: a path is never cut, which would name another
// file.
VGK_API [[nodiscard]] int32_t S_utl_str_makefpath(char* out, size_t size, const char* dir, const char* fname);
VGK_API int32_t S_gfl_dirchk(const char* path);
VGK_API int32_t C_get_module_path(const char* fname, char* out);  // out: 1024 bytes

// Case and comparison.
VGK_API char* S_srv_strupr(char* text);
VGK_API char* S_srv_strlwr(char* text);
VGK_API int32_t S_srv_stricmp(const char* a, const char* b);
VGK_API int32_t S_srv_strcmpi(const char* a, const char* b);
VGK_API int32_t S_srv_strnicmp(const char* a, const char* b, int32_t n);
VGK_API int32_t S_srv_iskanji1(uint8_t c);
VGK_API int32_t S_utl_iskanji(uint8_t c);
VGK_API int32_t S_utl_iskanji_sjis(uint8_t c);

// Search and tokens.
VGK_API char* S_srv_strstr_wild(const char* text, const char* pattern);
VGK_API int32_t S_srv_utl_dbstrstr(const char* text, const char* pattern, int32_t* pos);
VGK_API char* S_utl_strtok(char* text, const char* delims, char** cont);

// Pattern matcher ("*" and "?", anchored at the start, case-sensitive).
VGK_API int32_t S_utl_stcpmax(const char* text, const char* pattern);
VGK_API int32_t S_utl_stcpmx(const char* text, const char* pattern, const char** start);
VGK_API int32_t S_utl_stcpm1(const char** text, const char** pattern);
VGK_API int32_t S_utl_stcpmax_sjis(const char* text, const char* pattern);
VGK_API int32_t S_utl_stcpmx_sjis(const char* text, const char* pattern, const char** start);
VGK_API int32_t S_utl_stcpm1_sjis(const char** text, const char** pattern);

// Wildcard tests: 1 match, 2 no match.
VGK_API int32_t S_dwg_vg_wildcheck(const char* name, const char* pattern, int32_t client_flag);
VGK_API int32_t S_dwg_vg_multiwildcheck(const char* name, const int16_t* field_lengths,
                                        const char* pattern_list, int32_t pattern_type);
VGK_API int32_t S_dwg_os_wildcheck(const char* name, const char* pattern);
VGK_API int32_t S_dwg_os_multiwildcheck(const char* name, const char* pattern_list);
VGK_API int32_t S_dwg_filelocation_wildcheck(int32_t format, char* const* items, char* const* patterns);

// Hex names.
VGK_API int32_t S_dwg_namectoh(const char* name, char* hex);   // hex: 41 bytes
VGK_API int32_t S_dwg_namehtoc(const char* hex, char* name);   // name: 21 bytes
