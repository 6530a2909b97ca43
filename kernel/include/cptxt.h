// Composite text: the text parameter record (drfprm.h), making, breaking
// and rewriting text elements and text groups, reading a text element,
// splitting and breaking text groups.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"

// The text parameter record (14 words, drfprm.h): 0 sets the current one from
// tparms (10: all but the character sizes and spacings), 1 gives the
// defaults, 2 the current one.
VGK_API void C_cptxt_txtprm(int32_t iopt, int32_t* tparms);

// type: element type (1000 or 3018) and subtype. Parameters: iopt 0 and 10
// txtdta, 1 the defaults, 2 the current ones. elmptr receives the new text
// or group; with iopt 10 the new members join the existing group elmptr
// instead (iret 1 when elmptr is no group of the current model).
VGK_API void C_cptxt_maktxt(int32_t iopt, const int32_t* type, double* jgeo, int32_t* txtdta, int32_t nchar,
                            char* string, ELMPTR* elmptr, int32_t* iret);
VGK_API void C_cptxt_brktxt(int32_t iopt, ELMPTR elmptr, int32_t* type, double* jgeo, int32_t* txtdta,
                            int32_t* nchar, char* string, int32_t* iret);
// Rewrites a text or text group in place: option 0 parameters, string and
// geometry; 1 geometry; 2 parameters; 3 string; 4 string and text subtype.
// iret 0, 1 bad option, 3 no text group or text, 5 geometry, 8 may not be
// changed now, 100 model full.
VGK_API void C_cptxt_modtxt(int32_t iopt, ELMPTR elmptr, int32_t* type, double* jgeo, int32_t* txtdta,
                            int32_t* nchar, char* string, int32_t* iret);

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

// The section line's layout: 0 to 3 the path's ends, 12 to 15 the two
// text points (4 to 11, the section arrows, are left as passed).
VGK_API void C_brktxt_secl_jgeo(ELMPTR sectl_ptr, double* jgeo);

// The padding count of a variable text (text subtype 4): read (0, or 1 for
// another element) and written (0 for a count of 1 to 4 on such a text; else
// 1 and nothing changes).
VGK_API int32_t C_cptxt_getvtmax(ELMPTR ptr, int32_t* vtmax);
VGK_API int32_t C_cptxt_putvtmax(ELMPTR ptr, int32_t vtmax);

// ---- tail points and text on a line ------------------------------------

// Tail end xypt of a text at xytext led from xybase (iopt 1, 11 horizontal;
// 2, 12 along the leader); iret 1 without text or for another option.
VGK_API void C_cptxt_leader(int32_t iopt, const double* xybase, const double* xytext, int32_t* txtdta, int32_t nchar,
                            const char* string, double* xypt, int32_t* iret);
VGK_API void C_cptxt_artailpt(int32_t proc_opt, int32_t arw_style, const double* xybase, const double* xytext,
                              double text_width, double text_hspace, double mag1, double mag2, int32_t ispan,
                              int32_t text_type, int32_t nchar, const char* string, double* tail_pt, int32_t* hpos,
                              int32_t iang);
VGK_API void C_cptxt_arwhpos(int32_t proc_opt, int32_t arw_style, const double* xybase, const double* xytext,
                             double text_hspace, double mag, double* tail_pt, double* ptlen, int32_t* hpos);
VGK_API void C_calhpos(const double* xybase, const double* xytext, int32_t* hpos);
// The position code and angle in degrees of a text led along line lndata
// from a base at base_y to a text at text_y.
VGK_API void C_anghpos(const double* lndata, double text_y, double base_y, int32_t* hpos, double* ang);
// A text on the line from xypt1 to xypt4 (sizes chgt, cwdt, hspac, vspac):
// the inner line ends xypt2, xypt3 and the moved text point.
VGK_API void C_cptxt_textln(const double* xypt1, double* xytext, const double* xypt4, const double* txtdta,
                            int32_t nchar, const char* string, double* xypt2, double* xypt3, int32_t* iret1,
                            int32_t* iret2);

// ---- modifying ----------------------------------------------------------

// A datum mark kept around a modification that may fail: its five lines
// (arrow line, arrow tail, frame lines, base), its text subtype (-1
// without text), text point, parameters and characters.
struct save_datum {
  double stlarw_data[5], stlart_data[5], stlbd1_data[5], stlbd2_data[5], base_elmdt[5];
  int32_t putsgt;
  double txtpt[2];
  int32_t txtdta[14];
  int32_t nchar;
  char strng[512];
};
VGK_API void C_datum_savedtm(ELMPTR datum_ptr, save_datum* save_dtm);
VGK_API void C_datum_rsetdtm(ELMPTR datum_ptr, const save_datum* save_dtm);

// Re-routes the tail (elmptr, or none) of the main text (sgt 11) or second
// text (21) of group arw_ptr whose leader ends at point1 and whose text lies
// at point2; texts set measures the kept string (nchar, string), else the
// new one (nchar1, strng1). 0, or 100 when a tail cannot be stored.
VGK_API int32_t C_modtxt_leader(const double* point1, double* point2, ELMPTR arw_ptr, ELMPTR elmptr, int32_t sgt,
                                int32_t* txt_parm, int32_t texts, int32_t nchar, const char* string, int32_t nchar1,
                                const char* strng1);
VGK_API void C_leaderx(int32_t ioptx, int32_t texts, const double* point1, const double* point2, int32_t* txt_parm,
                       int32_t nchar, const char* string, int32_t nchar1, const char* strng1, double* xypt,
                       int32_t* iret);
// The horizontal line record at point1's height from point1 to point2's x.
VGK_API void C_cal_lartdata(const double* point1, const double* point2, double* lartdata);
// 1 when the point lies inside the rectangle (corners in any order, edges included).
VGK_API int32_t C_chk_rctinout(const double* ptdata, const double* rect);
// Re-routes a datum mark's leader (apex top_pt, arrow line end bend_pt) to
// its text (txtptr when iopt is not 1); text_pos receives the text point.
// 0, or 300 when the apex lies inside the text or the leader cannot meet it.
VGK_API int32_t C_cptxt_moddtmln(int32_t iopt, ELMPTR datum_ptr, ELMPTR txtptr, const double* top_pt,
                                 const double* bend_pt, double* text_pos);
