// Note character forms. A note is held in the single-byte form (a byte
// string; two-byte characters of the native code as their two bytes) or the
// two-byte form (two-byte units; a single-byte character c as 0x00 c).
#pragma once
#include "vgk_types.h"

// Converts string (*nch bytes) in place and sets *nch to the new length;
// nothing happens when *nch <= 0. An input longer than the option's limit is
// left unchanged; an unknown option sets *nch to 0. string must hold the
// option's output limit:
//
//   iopt  conversion                                  input  output
//   0     bytes to units 0x00 c                       258    516
//   1     units 0x00 c to bytes (all units so)        516    258
//   2     single-byte form to two-byte form           512    512 (overflow:
//                                                            input kept, *nch 0)
//   4     as 2, output cut at the limit               512    512
//   3     two-byte form to single-byte form           512    512
//   10    plain text to a single-byte note (escapes)  256    256 (cut)
//   11    plain text to a two-byte note (escapes)     512    512 (cut)
//   20    single-byte note to plain text              256    512 (cut)
//   21    two-byte note to plain text                 512    512
VGK_API void C_func1_kjchng(int32_t iopt, char* string, int32_t* nch);
// Kinds of characters in the text: 1 single byte, 2 two-byte character, 4
// a unit whose first byte is 0; 0 when nch <= 0 or > 512.
VGK_API int32_t C_func1_kjcheck(const char* string, int32_t nch);
// 1-based position of the single-byte character code in the zero-terminated
// string, two-byte characters skipped: the first (option 0) or last; 0 absent.
VGK_API int32_t C_tool2_findchar(int32_t option, const char* string, int32_t code);
