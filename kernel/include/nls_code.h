// National-language character codes: the language numbers and text
// subtypes, conversion of two-byte text between each native code
// (Shift-JIS, Big5, KS, GB) and the common code (CCS), Shift-JIS / JIS /
// JEF, and the conversion of all texts of a model on load and save.
//
// Language numbers: 0 current, 1 Japanese (Shift-JIS), 2 Big5, 3 KS, 4 GB,
// 5 to 7 single-byte languages. A code type is signed: -n the native code of
// language n, +n the common code used for language n, 0 the common code of
// the current language.
//
// Text subtypes: 0, 3, 5 old single-byte, two-byte and mixed forms; 10, 11,
// 20 Japanese native; 12, 13, 22 common code of the language in end
// condition 1; 14, 15, 24 native code of another language. Texts are handled
// as two-byte units, the first byte of a unit first in memory.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"
#include "hdrlist.h"

// Font kind and text kind of the national-language font (0, 1 or 2 each).
struct NLTYPE_BLOCK {
  int32_t font;
  int32_t text;
};
VGK_API NLTYPE_BLOCK NLTYPE;
VGK_API int32_t NL2EDT;  // 1 makes the old-form conversion language-aware

// ---- language and subtype --------------------------------------------------------

VGK_API int32_t NLS_code_getlang(void);  // from the code page: 932 1, 950 2, 949 3, 936 4, 1252 5, 1250 6, 1251 7, else 0
VGK_API int32_t NLS_code_aspstxch(int32_t subgt);  // 10 for 10, 12, 14; else 0
VGK_API int32_t NLS_code_aspstxdm(int32_t subgt);  // 11 for 11, 13, 15; else 0
VGK_API int32_t NLS_code_aspstxiu(int32_t subgt);  // 20 for 20, 22, 24; else 0
VGK_API int32_t NLS_code_asptxsgt(int32_t subgt);  // the subtype of the current language's form
// 1 when subgt is of class iopt (0 any language form, 10, 11, 20), else 0.
VGK_API int32_t NLS_code_aspcksgt(int32_t iopt, int32_t subgt);
// dir 1: language form to old form; other dir: old form to language form.
// 1 converted, 0 other subtype (outputs are copies of the inputs).
VGK_API int32_t NLS_code_flipsgt(int32_t dir, int32_t o_sgt, int32_t o_end1, int32_t* n_sgt, int32_t* n_end1);
VGK_API int32_t NLS_code_qrcursgt(void);  // STRK.CurSGT
VGK_API void NLS_code_nltype(const int32_t* type);  // type[0] font kind, type[1] text kind
VGK_API int32_t NLS_code_nltype_getfont(void);
VGK_API int32_t NLS_code_nltype_gettext(void);
VGK_API void NLS_code_nltype_setfont(int32_t type);
VGK_API void NLS_code_nl2edt(int32_t flag);
VGK_API int32_t NLS_code_nl2edt_getflg(void);
VGK_API int32_t NLS_code_sbcschk(int32_t iopt, int32_t code);
VGK_API int32_t NLS_code_sjischk(int32_t code);
VGK_API int32_t NLS_code_sjischk2(int32_t code);

// ---- code conversion --------------------------------------------------------------

// Converts length bytes of two-byte units from code type itype to otype
// (istring and ostring may be the same); 0, or -1 for a type outside -7..7
// or a pair that cannot be converted.
VGK_API int32_t NLS_code_cvtall(int32_t itype, const char* istring, int32_t otype, char* ostring, int32_t length);
// Table conversions of length bytes (an odd last byte is copied).
VGK_API void NLS_code_sjisccs(const char* in, char* out, int32_t length);
VGK_API void NLS_code_big5ccs(const char* in, char* out, int32_t length);
VGK_API void NLS_code_ksccs(const char* in, char* out, int32_t length);
VGK_API void NLS_code_gbccs(const char* in, char* out, int32_t length);
VGK_API void NLS_code_ccssjis(const char* in, char* out, int32_t length);
VGK_API void NLS_code_ccsbig5(const char* in, char* out, int32_t length);
VGK_API void NLS_code_ccsks(const char* in, char* out, int32_t length);
VGK_API void NLS_code_ccsgb(const char* in, char* out, int32_t length);
VGK_API void NLS_code_ccspc(const char* in, char* out, int32_t length);
VGK_API const uint16_t* NLS_code_sjisccst(void);
VGK_API const uint16_t* NLS_code_big5ccst(void);
VGK_API const uint16_t* NLS_code_ksccst(void);
VGK_API const uint16_t* NLS_code_gbccst(void);
VGK_API const uint16_t* NLS_code_ccssjist(void);
VGK_API const uint16_t* NLS_code_ccsbig5t(void);
VGK_API const uint16_t* NLS_code_ccskst(void);
VGK_API const uint16_t* NLS_code_ccsgbt(void);
VGK_API const uint16_t* NLS_code_ccspct(void);

VGK_API int32_t NLS_code_SJIStoJIS(int32_t code);  // 0 for a code that is not Shift-JIS
VGK_API int32_t NLS_code_JIStoJEF(int32_t jis);
VGK_API int32_t NLS_code_SJIStoJEF(int32_t code);
// The Shift-JIS character *sjis (two bytes) in the native code of the
// current language (of the NLTYPE font kind); a process-global buffer valid
// until the next call of the same function.
VGK_API const char* NLS_code_native(const char* sjis);
VGK_API const char* NLS_code_native_nltype(const char* sjis);
// The Shift-JIS character *sjis in the code of a text of subtype sgt.
VGK_API const char* NLS_code_object(int32_t sgt, const char* sjis);
// Two-byte units of a language-form text to single-byte characters; the
// number of characters, -1 for another subtype.
VGK_API int32_t NLS_code_dtosbc(int32_t sgt, int32_t len1, const char* buf1, char* buf2);
// Length of text without trailing blanks. For a two-byte form an odd len is
// raised by one first, so the byte text[len] is read.
VGK_API int32_t NLS_code_txtlen(int32_t sgt, const char* text, int32_t len);
// The same on exactly the len bytes a caller gives: a two-byte form keeps
// whole characters (an odd last byte is dropped first), so nothing past
// text[len - 1] is read and the result never exceeds len.
VGK_API int32_t NLS_code_txtlen_given(int32_t sgt, const char* text, int32_t len);

// ---- conversion flags of texts in groups ----------------------------------------------
// (the element store's: kernel/elements/nls_cnvflg.cpp)

VGK_API int32_t NLS_code_gtcnvflg(ELMPTR elmptr, int32_t* convert_flag);
VGK_API int32_t NLS_code_ptcnvflg(ELMPTR elmptr, int32_t convert_flag);
VGK_API int32_t NLS_code_bkcnvflg(ELMPTR elmptr, ELMPTR* txtptr, int32_t* convert_flag);
VGK_API int32_t NLS_code_mdcnvflg(ELMPTR elmptr, int32_t new_convert_flag);
VGK_API int32_t NLS_code_aspmaktx(int32_t iopt, const int32_t* type, double* jgeo, int32_t* txtdta, int32_t nchar,
                                  char* string, int32_t cvtflg, ELMPTR* elmptr);
VGK_API int32_t NLS_code_aspbrktx(int32_t iopt, ELMPTR elmptr, int32_t* type, double* jgeo, int32_t* txtdta,
                                  int32_t* nchar, char* string, int32_t* cvtflg);

// ---- model text conversion ----------------------------------------------------------
// (the element store's: kernel/elements/nls_cnvmain.cpp)

// Converts every text (1000) and attribute (3008) of model mno: iopt 0
// after loading, 1 before saving. 0, or -1 when the models cannot be
// switched. Texts that cannot be written back stay as they were.
VGK_API int32_t NLS_code_cnvmain(int32_t iopt, int32_t mno);
// NLS_code_cnvmain with `each` (when not null) called for every header
// pointer of the model, just before that element is converted: another
// per-element step of the load rides on the same walk of the headers. With
// `texts` (when not null, complete and of model mno) only the headers it
// lists are visited, in its order: `each` must then be a step for texts.
VGK_API int32_t vgk_nls_convert_model(int32_t iopt, int32_t mno, void (*each)(int32_t hp),
                                      const VgkHeaderList* texts);
VGK_API void NLS_code_swap(char* text, int32_t len);  // exchanges the bytes of every unit
VGK_API void NLS_code_chgsgt(ELMPTR ptr, int32_t sgt);
VGK_API void NLS_code_chghend1(ELMPTR ptr, int32_t end1);
// Overwrites len words of the element's data from payload word offset; 0,
// or 1 (nothing written) when the block is too short.
VGK_API int32_t NLS_code_replce_l(ELMPTR ptr, int32_t len, int32_t offset, const int32_t* data);
