// Stroke fonts of the text subsystem: the stroke-font block STRK (font
// slots, single-byte character tables, substitution table), the font
// override block KANJI, and the readers of the stroke table, the
// substitution table, the vector font and the outline font sets.
//
// Glyph coordinates of the stroke table are 0..127 per character body; the
// reader returns at most NLS_STRK_MAX_COMMANDS commands per glyph.
#pragma once
#include "vgk_types.h"

// ---- Stroke-font block ------------------------------------------------------

// Default description of a font type, copied into a slot when it is loaded.
struct _DT_INFO {
  int32_t Type;       // font type 0 to 5, -1 after a rejected selection
  int32_t Mode;
  char Path[256];
  double Xdot;        // design grid in x and y; glyph coordinates are divided by them
  double Ydot;
  double CharScl[2];  // character scale x, y
  double CharAdj[2];  // character origin adjustment x, y
  double GtolScl[2];  // tolerance-symbol scale x, y
  double GtolAdj[2];  // tolerance-symbol adjustment x, y
};

struct DT_SFAFM {  // font type 1 (never loaded)
  unsigned char* charset_data;
  unsigned char* gaiji_data;
  unsigned char* symbol_data;
  int32_t sc1, ec1;
  unsigned char* b1table;
  unsigned char* sidinx;
  unsigned char* symdef;
  int32_t inxsiz, xoff, yoff, sidmin, sidmax;
};
struct DT_SFKST {  // font type 2: stroke-font set
  int64_t waptr;   // handle of the set
  unsigned char* kst_data;
};
struct DT_SFVSS {  // font type 3: vector font
  unsigned char* vsskj_data;  // the main font file, whole
  unsigned char* gaiji_data;  // the user-defined character file, whole
  int32_t vss_version;        // 0 or 1
  int32_t vsskj_size;         // bytes held in vsskj_data
  int32_t gaiji_size;         // bytes held in gaiji_data
};
struct DT_SFCSC {  // font types 4 and 5: outline sets "032" and "256"
  int32_t waptr;   // set number
  unsigned char* csc_data;
  unsigned char* gaiji_data;
};
using DT_SFCCS = DT_SFCSC;

struct _DT_FONT {
  int32_t InitialFlag;  // 0 not loaded; the font type (1 for slot 0) when loaded; -1 unusable
  int32_t Lang;
  _DT_INFO Info;
  union {
    DT_SFAFM afm;
    DT_SFKST kst;
    DT_SFVSS vss;
    DT_SFCSC csc;
    DT_SFCCS ccs;
  } data;
};

// Single-byte character table: entry c is the two-byte code drawn for
// single-byte character c, held with the first byte of the code in the
// low-order byte.
struct DT_VGCHAR1 {
  int32_t Initial;  // 1 when all 256 entries were read
  uint16_t Table[256];
};

// Character substitution table: pairs of row-cell numbers (row * 100 + cell).
struct DT_VGCHCMP {
  int32_t Num;
  int32_t Tbl[100][2];
};

struct _DT_STRK {
  int32_t Current;    // active slot: 0 Font[0], 1 and 2 Font[1]
  int32_t PlatForm;   // preset 4
  int32_t CurCode;    // language of the text being drawn (negative: native code)
  int32_t CurSGT;     // text subtype of the text being drawn
  unsigned char* GeoFont;  // the geometric-tolerance font, whole
  double GeoScl;      // preset 1.0
  _DT_INFO DefInfo[6];
  _DT_FONT Font[2];
  DT_VGCHAR1 VGCHAR1[8];
  DT_VGCHCMP VGCHCMP;
};
VGK_API _DT_STRK STRK;

// Font override values of the system settings, each with its switch.
struct _DT_KANJI {
  double ccorgx, ccorgy, ccsclx, ccscly;  // single-byte font (slot 0)
  double ftorgx, ftorgy, ftsclx, ftscly;  // national font characters (slot 1)
  double gtorgx, gtorgy, gtsclx, gtscly;  // tolerance symbols (slot 1)
  int32_t ccorgx_set, ccorgy_set, ccsclx_set, ccscly_set;
  int32_t ftorgx_set, ftorgy_set, ftsclx_set, ftscly_set;
  int32_t gtorgx_set, gtorgy_set, gtsclx_set, gtscly_set;
  int32_t putsgt;  // text sub type given to new texts (0 at load)
  int32_t getsgt;  // subtype of the text the composite-text break read (-1 none)
  int32_t getlw;   // its line width code
  // Kanji input, drawing and display switches, set by the front end's reset
  // for every drawing (kjmenu, strkfl and knjdsp 1, the others 0).
  int32_t knjmod, knjdrw, knjkin, kjmenu, strkfl, gaijif, knjwin, knjdsp, rptknjwin;
};
VGK_API _DT_KANJI KANJI;

// ---- Stroke table ------------------------------------------------------------

// One stroke command: a point in 1/127 of the body, drawn to (1) or moved to (0).
struct CHAR_CMD {
  int16_t x;
  int16_t y;
  int16_t draw;
};
static_assert(sizeof(CHAR_CMD) == 6, "CHAR_CMD is three 16-bit values");

constexpr int32_t NLS_STRK_MAX_COMMANDS = 128;

// iopt != 0: opens the stroke table at path once (later requests return 0
// and change nothing); 0, -1001 file cannot be opened, -3 no memory (the
// lattice glyph then serves every character).
// iopt == 0: looks up glyph index charcode; *first_rec points to a
// process-global command array valid until the next call, *num_recs holds
// its length; returns 1.
VGK_API int32_t newgetstrks(int32_t iopt, const char* path, int32_t charcode, int32_t* num_recs,
                            CHAR_CMD** first_rec);
// Releases the stroke table and empties its cache, as before the first open
// request: the next request opens the table again (for a start-up that was
// cut short and runs again).
VGK_API void vgk_strk_forget(void);

// ---- Character substitution table -------------------------------------------

// Reads "VGCHCMP.TBL" into STRK.VGCHCMP; 0 read to its end or 100 pairs
// kept, 1 the file cannot be opened or read.
VGK_API int32_t NLS_ninit_cmptbl(void);

// ---- Font overrides ----------------------------------------------------------

// Copies each KANJI override whose switch is on into the font slots; 0.
VGK_API int32_t NLS_ninit_InitialParm(void);

// ---- Vector font (font type 3) -----------------------------------------------

// Version of a main vector-font file held in memory: 1 when it begins with
// "$VSSKJ16.V2" and holds "VectorFontV2" from byte 32, else 0.
VGK_API int32_t strk_vss_version(const unsigned char* data, int32_t size);

// Glyph of one cell of a vector-font or user-defined character file held in
// memory (data, size): the count byte and command bytes decoded into points
// of four doubles (x / xdot, y / ydot, 0, pen). Returns the number of points
// (at most max_points), -1004 when the cell has no glyph or its offset or
// commands lie outside the file.
VGK_API int32_t strk_vss_glyph(const unsigned char* data, int32_t size, int32_t cell, double xdot, double ydot,
                               double* points, int32_t max_points);

// ---- Outline font sets (font types 4 and 5) -----------------------------------

// Largest flattened "256" record; the buffer given to NLS_ninit_csfread_BEZE
// must hold this many bytes.
constexpr int32_t NLS_CSF_FLAT_MAX = 65536;

// Selects set dot (1 "032", 0 "256"; else -2) in directory path (at most 49
// characters) and reads its two index files; -1 when one cannot be read.
VGK_API [[nodiscard]] int32_t NLS_ninit_csfopen(int32_t dot, const char* path);
// Opens the data files and preloads the parts named by *chrknd and all parts
// asked for before (2 part 1 of A, 1 part 2 of A, 4 B, 8 U) into font_buf
// (capacity *bufln); bytes preloaded, -2 no part or no set, -1 file failure.
VGK_API [[nodiscard]] int32_t NLS_ninit_csfredx(int32_t* chrknd, unsigned char* font_buf, int32_t* bufln);
// Copies the record of Shift-JIS *code into mj_buf (words in native order for
// set "256"); its length, 0 no glyph, -1 outside the set, longer than bufln,
// or unreadable.
VGK_API [[nodiscard]] int32_t NLS_ninit_csfread(int32_t* code, unsigned char* font_buf, unsigned char* mj_buf, int32_t bufln);
// Flattens the "256" record of bufln bytes in mj_buf in place (mj_buf holds
// NLS_CSF_FLAT_MAX bytes); the new length, -1 for a record that is cut short
// or would not fit.
VGK_API [[nodiscard]] int32_t NLS_ninit_csfread_BEZE(unsigned char* mj_buf, int32_t bufln);
// Closes the data files; 0.
VGK_API int32_t NLS_ninit_csfclose(void);
