// Composite text: the text parameter record (drfprm.h), reading a text
// element, splitting and breaking text groups (C_cptxt_brktxt and
// C_cptxt_maktxt are declared in nls_code.h).
#pragma once
#include "vgk_types.h"
#include "elmstore.h"

// Text point (2 doubles), parameter record (14 words), character bytes (at
// most 512, whole units of two-byte forms; two blanks for a text without
// characters) of text element txtptr; records its subtype and line width
// code in KANJI.getsgt and KANJI.getlw (both -1, iret 1, for another element).
VGK_API void C_cptxt_gettxt(double* txdata, int32_t* txprms, int32_t* nchars, char* string, ELMPTR txtptr,
                            int32_t* iret);
// The text member and up to two geometry members of a group (numgeo counts
// them); iret 1 for an element other than 1000 and 3018 or an invalid group.
VGK_API void C_cptxt_spttxt(ELMPTR elmptr, int32_t* type, int32_t* numgeo, ELMPTR* geoptr, ELMPTR* txtptr,
                            int32_t* iret);
// The members of a leader label, a datum mark and a surface mark by kind
// (line subtypes: 7 arrow line, 11 arrow tail, 12 and 13 frame lines, 14 the
// datum base, 21 second arrow tail); absent members come back {0, 0}. The
// leader's second text has text number 2; the surface mark's texts[0] has
// text number 0 and texts[1..7] the numbers 2 to 8; a circle is the datum
// base or the surface mark's second frame line when no line is.
VGK_API void C_cptxt_brkarw(ELMPTR arw_ptr, ELMPTR* stlarw_ptr, ELMPTR* stlart_ptr, ELMPTR* text1_ptr,
                            ELMPTR* stlbd1_ptr, ELMPTR* stlat2_ptr, ELMPTR* text2_ptr);
VGK_API int32_t C_cptxt_brkdatum(ELMPTR datum_ptr, ELMPTR* stlarw_ptr, ELMPTR* stlart_ptr, ELMPTR* text_ptr,
                                 ELMPTR* stlbd1_ptr, ELMPTR* stlbd2_ptr, ELMPTR* base_elmptr);
VGK_API void C_cptxt_brksurf(ELMPTR surf_ptr, ELMPTR* stlarw_ptr, ELMPTR* stlart_ptr, ELMPTR* stlbd1_ptr,
                             ELMPTR* stlbd2_ptr, ELMPTR* texts[8]);

// The padding count of a variable text (text subtype 4): read (0, or 1 for
// another element) and written (0 for a count of 1 to 4 on such a text; else
// 1 and nothing changes).
VGK_API int32_t C_cptxt_getvtmax(ELMPTR ptr, int32_t* vtmax);
VGK_API int32_t C_cptxt_putvtmax(ELMPTR ptr, int32_t vtmax);

// Datum text put into its group, and the text angle of a slanted leader
// (symbol code; least forms in kernel/standin/pending_dimsym.cpp).
VGK_API int32_t C_fksy2_instxt(ELMPTR group, const double* xytext, const int32_t* txtdta, int32_t nchar,
                               const char* string);
VGK_API void C_fksy2_txtang(const double* xybase, const double* xytext, int32_t* txtdta);

// Re-routes the leader of a datum text from its text geometry (least form
// in kernel/standin/pending_text.cpp).
VGK_API void C_cptxt_moddtmln(int32_t iopt, ELMPTR txtptr, double* jgeo, int32_t* iret);
