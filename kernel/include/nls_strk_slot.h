// Glyph strokes of the active font slot: slot choice per text, the glyph
// code of a character and the strokes of one character, of a tolerance
// symbol and of the built-in ASCII font. The note renderer calls
// NLS_strk_setcode once per note, then one of the three stroke queries per
// character.
//
// A character unit lcode is held as stored in a text: its first byte in the
// low-order byte (a single-byte character c is the unit 0x00 c, i.e. c << 8).
#pragma once
#include "vgk_types.h"
#include "nls_strk.h"

// Points a glyph query writes at most: the caller's buffer holds this many
// stroke points (x, y, z, pen: four doubles) or tolerance records (pen, x,
// y: three doubles).
constexpr int32_t NLS_STRK_MAX_POINTS = 256;
// Size of the tolerance-font buffer STRK.GeoFont (bytes past the font file
// are zero).
constexpr int32_t NLS_GEOFONT_BYTES = 65536;

// Chooses the slot for a text of subtype sgt in language end1 (0: the
// current language); 0.
VGK_API int32_t NLS_strk_setcode(int32_t sgt, int32_t end1);
// Converts str in place from the common code of language 1 to Shift-JIS
// when the second slot draws such a text with a national font; 1 when done.
VGK_API int32_t NLS_strk_cvtfnt(char* str, int32_t len);

// Strokes of lcode in the active slot, in units of the character body: the
// number of points; -12 slot unusable, -1004 no glyph, -1003 font type 1.
VGK_API int32_t NLS_strk_GetStrokeData(int32_t lcode, double* buf);
// Strokes of tolerance symbol code (bytes 02h, number) in raw font units:
// the number of records, 0 when there is none.
VGK_API int32_t NLS_strk_GetStrokeGeotol(int32_t code, double* stkdta, int32_t mode);
// Points (x 0..7, y 0..15; (0, 0) lifts the pen) of code 33 to 105; 0 for
// other codes.
VGK_API int32_t NLS_strk_GetStrokeAscii(int32_t code, int32_t* pos);

// Glyph code (first byte * 256 + second byte) of lcode in the active slot,
// 0 when it has none. The first argument is not used.
VGK_API int32_t NLS_code_cvtcode(int32_t unused, int32_t lcode);
// The substitution table applied to a Shift-JIS unit (first byte low).
VGK_API int32_t NLS_code_chcmp(int32_t code);
// Row-cell number (row * 100 + cell) of the Shift-JIS unit *p (first byte in
// the low-order byte): option 1 *p to *q, option 2 *q to *p. 0, or 1 outside
// rows 1-120 and cells 1-94.
VGK_API int32_t C_sjcvtktn(int32_t type, int32_t* p, int32_t* q);
// Vector-font cell of Shift-JIS sjis (lead * 256 + trail) in *scode: 0 main
// font, 1 user-defined font, -1 not in the font.
VGK_API int32_t NLS_strk_sjtos(int32_t vss_version, int32_t sjis, int32_t* scode);

// Built-in ASCII strokes of codes 33 to 105: a point count (at most 22),
// then the points, x in the high nibble and y in the low nibble.
VGK_API const unsigned char StrokeAscii[73][23];

// Reads the glyph record of code from a stroke-font set (see nls_kst.h).
VGK_API int32_t stread_(int64_t* handle, int32_t* formrq, int32_t* code, int32_t* bytknd, unsigned char* buf,
                        int32_t* bufln, int32_t* atr);
