// Note record, control codes and block layout of the note renderer: a text
// element's payload becomes the note record _NTMDL, a control code per
// character (_DT_NTCHR) and blocks (_DT_NTBLK), which the layout measures
// and places in note units (x along the text, y upwards).
//
// Text payload (words from the element's third data word): height (double,
// byte 0), packed parameters (8), insertion point x, y (12, 20), width (28),
// packed slant and span (36), horizontal and vertical spacing (40, 48), line
// weight (56), then the text from byte 64.
#pragma once
#include "vgk_types.h"

struct _NTMDL {
  int32_t CodeType;  // bytes per character, 1 or 2
  int32_t Strlen;    // text length in bytes
  double CoordX, CoordY;
  double Angle;      // radians
  double AngSin, AngCos;
  double Size;
  double LineWeight;
  double Width;
  double Slant;      // radians
  int32_t Span;
  double SpaceHoriz, SpaceVert;
  double VertSize;   // -Size when StatusMirror is 2
  double HorizSize;  // SpaceHoriz + Width
  int32_t StatusTurn, StatusScale, StatusJust, StatusMirror, StatusFlip;
  int32_t PosHoriz, PosVert;
};

struct _DT_NTCHR {
  int32_t CtlCode;  // control code of the character (see ssr7_note.cpp)
  double Size[2];   // layout results (block offsets, box sizes)
};

struct _DT_NTBLK {
  int32_t Type;   // block kind 0..6
  int32_t Begin;  // first character
  int32_t CEnd;   // last character after the controls were removed
  int32_t End;    // last character before removal
};

// Box bookkeeping of the parse and the layout.
struct SRNBX_BLOCK {
  double boxm[6][2][2];  // per kind: [0][lane] half height, [1][lane] length
  int32_t flag[6][2];    // per kind and lane: index of the open opener, -1 none
  double hight, width, wsp, hsp;
  double rxsize;         // size factor of the block being measured
  int32_t poshoriz;      // horizontal position code of the note
  int32_t note_ptr[2];   // note being measured (model, header pointer)
};
VGK_API SRNBX_BLOCK SRNBX;

// Blocks a note may have; notes with more are not drawn.
constexpr int32_t SSR_NOTE_MAX_BLOCKS = 257;

// Work arrays of one note: at least max(513, characters + 2) entries each,
// text room for the note's bytes plus the section end the tolerance check
// may add. One process-wide area, grown when needed; null when memory runs
// out. Only the entries a note uses are cleared.
struct SSR_NOTE_WORK {
  _DT_NTCHR* chr;
  _DT_NTBLK* blk;
  char* text;
  int32_t entries;
  int32_t text_bytes;
};
VGK_API SSR_NOTE_WORK* SSR_ssr7_NoteWork(int32_t text_bytes);

// ---- note record and control codes ------------------------------------------------------

// 0, or -1 for a zero or non-finite height, a payload shorter than 64 bytes,
// or a non-finite or out-of-range (±1e15) point, size, spacing or weight.
VGK_API int32_t SSR_ssr7_GetNoteData(const int32_t* string, int32_t ldta, _NTMDL* NOTE);
// Classifies and strips the text (room for Strlen + 2 bytes); fills NTCHR,
// NTBLK and BlockNum; may change NOTE->Strlen. 0.
VGK_API int32_t SSR_ssr7_GetBlockCode(_NTMDL* NOTE, char* string, _DT_NTCHR* NTCHR, int32_t* BlockNum,
                                      _DT_NTBLK* NTBLK);
// What the compaction of a block makes of a character of control code
// `code`: 1 kept as it is, 2 kept as a blank (a mark), 0 dropped.
VGK_API int32_t SSR_ssr7_KeptCode(int32_t code);
VGK_API int32_t SSR_ssr7_PreGetBlockCode(_NTMDL* NOTE, char* String, int32_t* CharNum, _DT_NTCHR* NTCHR,
                                         int32_t* BlkNum, _DT_NTBLK* NTBLK);
VGK_API int32_t SSR_ssr7_GetControlCode(const _NTMDL* NOTE, const char* String, int32_t nchar, int32_t* ibox,
                                        _DT_NTCHR* NTCHR);
VGK_API int32_t SSR_ssr7_GetControlCodeSBCS(const char* string, int32_t* box);
VGK_API int32_t SSR_ssr7_GetControlCodeSPCS(int32_t code, const char* string);
VGK_API int32_t SSR_ssr7_GetControlCodeDBCS(const char* string);
VGK_API int32_t SSR_ssr7_CheckNoteDot(int32_t Strlen, const char* String);
VGK_API void SSR_ssr7_CheckNoteTolerance(int32_t CodeType, char* String, int32_t* Strlen);
VGK_API void SSR_ssr7_GetLiteralPosition(int32_t CodeType, int32_t* Strlen, char* String, char* Code);
VGK_API void SSR_ssr7_PutLiteralPosition(const char* Code, int32_t Strlen, char* String);
VGK_API void SSR_ssr7_ResetBoxControl(int32_t Status, int32_t* BoxCtlNum, _DT_NTCHR* NTCHR);

// ---- block layout --------------------------------------------------------------------

VGK_API double SSR_ssr7_GetBlockSize(int32_t BlkType, int32_t* CharType);
// Lays out all lines; returns the number of lines.
VGK_API int32_t SSR_ssr7_CheckBlockData(int32_t BlockMax, int32_t PosVert, _DT_NTCHR* NTCHR, _DT_NTBLK* NTBLK,
                                        int32_t* LineNum, double* MaxWid, double* BlkHeight, double* BlkTop,
                                        double* BlkBottom);
VGK_API void SSR_ssr7_CheckBlockChar(int32_t BlockMax, int32_t BlockNum, _DT_NTCHR* NTCHR, _DT_NTBLK* NTBLK,
                                     int32_t* blkcnum, int32_t* ny, double* BlockWidth, double* ryup,
                                     double* rydn);
VGK_API void SSR_ssr7_GetBoxSize(int32_t option, int32_t is, int32_t ie, _DT_NTCHR* NTCHR, double* ryup,
                                 double* rydn);
VGK_API void SSR_ssr7_GetBoxData(int32_t ctyp, int32_t boxtyp, _DT_NTCHR* NTCHR, double* ryup, double* rydn);
VGK_API void SSR_ssr7_SetBoxData(_DT_NTCHR* NTCHR, double* ryup, double* rydn);
VGK_API int32_t SSR_ssr7_GetDecimalNumber(int32_t is, int32_t ie, const _DT_NTCHR* NTCHR);
VGK_API void SSR_ssr7_GetXPosition(const _NTMDL* NOTE, double BlockWidth, double* Xpos);
VGK_API void SSR_ssr7_GetYPosition(const _NTMDL* NOTE, double BlockHeight, double BlockTop, double BlockBottom,
                                   double* Ypos);
