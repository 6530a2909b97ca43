// Note stroking: the note renderer's block and string drawers, the glyph
// drawers of the stroke fonts and the built-in vector font, the note
// decorations (boxes, frames, over- and underlines, arc marks) and the
// degree, diameter and line-break marks. The pieces go to the drawing
// surface the import sets (SSR_ssr7_SetSurface): the records of the element
// being converted, or, while the text stroke collector of the converter
// services runs, its lists (kztextssr.h).
#pragma once
#include "vgk_types.h"
#include "elmstore.h"
#include "ssrnote.h"

// One block of a laid-out note: where and how large the renderer draws it.
struct SSR_NOTE_BLOCK {
  double pt[2];     // drawing point of the block's first character
  double tsize[4];  // character width, height, pitch (fitted), line weight
  double rxsize;    // size ratio of the block
  double spread;    // spread factor of a fitted line
  int32_t type;     // block kind
  int32_t note_type;
  int32_t first, count;  // characters in the work area's text (count 1 for a box-only block)
  bool box_only;         // a block of only a box or frame code
};
// A note laid out: its record (slant limited and adjusted), its work area
// (control codes and stripped text), and its blocks that draw, in order.
struct SSR_NOTE_LAYOUT {
  _NTMDL note;
  SSR_NOTE_WORK* work;
  int32_t blocks;
  SSR_NOTE_BLOCK blk[SSR_NOTE_MAX_BLOCKS];
};
// Lays out a note (text payload `string` of ldta words) as
// SSR_ssr7_DrawNote draws it: -1 when laid out (lay filled), else the
// result SSR_ssr7_DrawNote gives without drawing (0, or 1 for an empty or
// measured dot note).
VGK_API int32_t SSR_ssr7_LayoutNote(const int32_t* string, int32_t ldta, SSR_NOTE_LAYOUT* lay);

VGK_API int32_t SSR_ssr7_DrawNoteBlock(int32_t NoteType, const _NTMDL* NOTE, _DT_NTCHR* NTCHR, const double* pt,
                                       const double* tsize, int32_t ltxt, const char* text, double tboxscale);
VGK_API int32_t SSR_ssr7_DrawString(const double* pos, int32_t tlen, const char* txt, const double* tsize,
                                    const double* tang);
VGK_API void SSR_ssr7_GetCharBoundary(const double* tsize, double* Rect);
VGK_API void SSR_ssr7_srnmxm(double* rmax, double* rmin, const double* pt);

VGK_API int32_t SSR_ssr7_DrawStrokeFont(const double* BasePt, const double* Angle, double Slant,
                                        const double* SclXY, const double* Adjust, const double* Size,
                                        int32_t Strlen, const char* TextData);
VGK_API int32_t SSR_ssr7_DrawVGFont(const double* BasePt, const double* Angle, double Slant, const double* SclXY,
                                    const double* Adjust, const double* Size, int32_t Strlen, const char* TextData);
// Decoration of code itype (101-107, 301, 302; other codes draw nothing):
// 0, or 1 in the leader-measuring mode. Height = {Hd x, Hd y, Hl x, Hl y}.
VGK_API int32_t SSR_ssr7_DrawNoteDecoration(int32_t NoteType, int32_t itype, const double* pos,
                                            const double* Width, const double* Height);
VGK_API int32_t SSR_ssr7_DrawMarkDegree(const double* pos, const double* CWth2, const double* CHgt2, double Rad);
VGK_API int32_t SSR_ssr7_DrawMarkPai(const double* pos, const double* CWth2, const double* CHgt2, double Rad);
VGK_API int32_t SSR_ssr7_DrawMarkCRLF(const double* pos, const double* CWth2, const double* CHgt2);
VGK_API int32_t SSR_ssr7_FlipDittoText(int32_t iopt);

// Where the drawers' pieces go. The surface lives in an upper area (the
// import), which sets it; the text code only calls through it. segment and
// circle give 0 when the piece is taken; text_block (may be null) sees each
// string drawn, its position in device units.
struct SSR_SURFACE {
  int32_t (*segment)(const double* st, const double* ed);
  int32_t (*circle)(const double* circle);  // {xc, yc, r, a1, a2}, finite, r > 0
  void (*text_block)(const double* pos, int32_t tlen, const char* txt, const double* tsize,
                     const double* tang);
};
// Sets the surface (null: none, every piece is refused with 1); returns
// the one set before, so that a caller can put it back.
VGK_API const SSR_SURFACE* SSR_ssr7_SetSurface(const SSR_SURFACE* surface);

// What the renderer and the measuring read of the elements. The element
// store lives in an upper area, which sets these reads when it opens a model
// (C_mltmi_miopen); the text code only calls through them. With none set (no
// model was ever opened) every element reads as missing.
struct SSR_ELEMENT_READS {
  // The element's header words and payload length: 0 when it exists.
  int32_t (*header)(ELMPTR elm, int32_t* hdr, int32_t* dlen);
  // len payload words from word offset: 0 when read.
  int32_t (*words)(ELMPTR elm, int32_t len, int32_t offset, int32_t* data);
  // len payload doubles from double offset: 0 when read.
  int32_t (*doubles)(ELMPTR elm, int32_t len, int32_t offset, void* data);
  // The direction {a, b} of the dimension line (the first line of subtype 1
  // among the members of set): 0 when read; 1 when set has no such member
  // or its data cannot be read.
  int32_t (*dimension_line)(ELMPTR set, double* ab);
  // The axis {x, y, cos, sin, scale} of the current model's current view as
  // it stands with no detail and no part current (the current detail and
  // part are as they were afterwards).
  void (*model_axis)(double* ax);
};
// Sets the reads (null: none); returns the ones set before.
VGK_API const SSR_ELEMENT_READS* SSR_ssr7_SetElementReads(const SSR_ELEMENT_READS* reads);
// The reads set (null: none).
VGK_API const SSR_ELEMENT_READS* SSR_ssr7_ElementReads();

// Output of the drawers: one straight piece, and one circular piece
// {xc, yc, r, a1, a2} (a piece that is not finite or of no radius is
// refused with 1 before it reaches the surface).
VGK_API int32_t SSR_ssr7_EmitSegment(const double* st, const double* ed);
VGK_API int32_t SSR_ssr7_EmitCircle(const double* circle);
// Each string the renderer draws, its position in device units.
VGK_API void SSR_ssr7_EmitTextBlock(const double* pos, int32_t tlen, const char* txt, const double* tsize,
                                    const double* tang);
