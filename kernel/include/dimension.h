// Dimension groups (kernel/dimsym/): the work blocks of the dimension code,
// the group accessors, the load and save conversion, value texts, the text
// assembly and the primitive table.
//
// A dimension group is a set element of type 3015 or 3016 while the model is
// in memory; its fine type (3015, 3016, 3019, 3020, 3021: the standard it was
// made under) sits in the high half of header word 1, where primitives keep
// their end conditions. In files the fine type is the generic type. Set data
// (doubles of the 3009 member): [0] value (negative: out of scale), [1] tilt,
// [2], [3] witness extent or centre, [4] radius; kind 12 keeps 7.
//
// The current parameters DMDTA, DMDEF and DMCM2 are declared in drfprm.h.
#pragma once
#include "drfprm.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "mltmi.h"
#include "vgk_types.h"

// ---- work blocks (kernel/dimsym/globals.cpp) -------------------------------

struct DMQCK_BLOCK {  // quick-dimension values
  int32_t mode;
  int32_t multi;
  double autosp;
  int32_t islant;
  int32_t icomma;
  double length;  // written by the break operation
};
VGK_API DMQCK_BLOCK DMQCK;

// The text parameter record of a dimension text (the 14-word record of the
// text maker) seen by name, as 14 words or as 14 floats.
struct DMSPC_TEXTPRM {
  float height, width, hspace, vspace, linewt;
  int32_t iang, font, scl, trn, just, hpos, vpos, islnt, ispan;
};
union DMSPC_U1 {
  DMSPC_TEXTPRM s1;
  int32_t txdata[14];
  float rxdata[14];
};
static_assert(sizeof(DMSPC_U1) == 56);

// Primitive table: one element pointer per member role (header pointer 0:
// the role is empty).
struct DMSPC_ROLES {
  ELMPTR wit1, wit2, exptr1, exptr2, txtptr, ldrptr, ltlptr, talptr;
  ELMPTR sbxtn1[2], sbxtn2[2];
};
union DMSPC_U3 {
  DMSPC_ROLES s3;
  ELMPTR dmptrs[12];
};
static_assert(sizeof(DMSPC_U3) == 12 * sizeof(ELMPTR));

struct DMSPC_BLOCK {  // dimension work area
  DMSPC_U1 u1;
  char string[512], dimtxt[512], usrtxt[512];
  int32_t ihdr[10];
  double ww[9];  // ww[0]: current text height over the default
  DMSPC_U3 u3;
};
VGK_API DMSPC_BLOCK DMSPC;

struct DMTXT_BLOCK {  // the parts of one dimension text
  int32_t n1;
  char text1[78];  // primary value with its marks
  int32_t n2;
  char text2[512];  // what follows it
  int32_t n3;
  char text3[78];  // secondary value
  int32_t n4;
  char text4[78];  // what follows it
  int32_t nchar;
  char textt[512];  // the whole text
  char inschr;
  int32_t iblnk;  // prefix length; blanks aligning a second line
  char w1text[100], w2text[100];
};
VGK_API DMTXT_BLOCK DMTXT;

// Fine types, the sub types of member roles and the temporary element
// types the save conversion drops.
constexpr int32_t kDimFineTypes[] = {3015, 3016, 3019, 3020, 3021};

// ---- groups and parameters (kernel/dimsym/utdim.cpp) -----------------------

VGK_API void C_utdim_stdimtyp(int32_t dim_type);
VGK_API int32_t C_utdim_gtdimtyp(void);
VGK_API void C_utdim_st5dimgt(ELMPTR dimptr, int32_t gt);
VGK_API int32_t C_utdim_gt5dimgt(ELMPTR dimptr);
VGK_API void C_utdim_stboxtxt(int32_t iopt, int32_t flag);
VGK_API int32_t C_utdim_gtboxtxt(int32_t iopt);
VGK_API int32_t C_utdim_gttoleht(int32_t iopt);
VGK_API void C_fkdm1_dminfo(int32_t iopt, ELMPTR dimptr, double* value);
VGK_API int32_t C_utdim_ckoutscl(ELMPTR dimptr);
VGK_API int32_t C_utdim_pretstd(ELMPTR dimptr);
VGK_API void C_fkdm1_dmaxis(double* axis);
// C_utdim_dminit is declared in drfprm.h.
VGK_API void C_utdim_dmint2(void);

// ---- load, save and witness adjustment (kernel/dimsym/dmload.cpp) ----------
// iopt 0 after loading, 1 before saving, on the active model.
VGK_API void C_utdim_cvdimtyp(int32_t iopt);
// The save's erase of the elements of the types that live only in memory
// (991, 992, 993, 999, 1999, 2999, 3999), alone, on model mno; the current
// model stays current.
VGK_API void vgk_utdim_drop_temporary(int32_t mno);
// 1 when elements of `type` live only in memory (the save drops them), else 0.
VGK_API int32_t vgk_utdim_temporary_type(int32_t type);
VGK_API int32_t C_utdim_ckrdiadt(ELMPTR dimptr);
VGK_API void C_utdim_ansmod(ELMPTR dimptr);
VGK_API int32_t C_utdim_ckwitcha(ELMPTR dimptr);

// ---- value texts (kernel/dimsym/dmvalue.cpp) --------------------------------
// Texts written here are NUL-terminated as well as counted; `string` of the
// composer and the formatters needs 100 bytes.
VGK_API void C_utdim_dimtxt(int32_t iopt, double dimval, int32_t decpl, char* string, int32_t* nchars);
VGK_API void C_utdim_digmod(int32_t iopt, double dimvmm, double tol, int32_t kdecpl, char* tmpstr, int32_t* nchars);
VGK_API void C_utdim_angtxt(double dimval, int32_t idecpl, char* string, int32_t* nchars);
VGK_API void C_utdim_dsply0(int32_t iopt, int32_t* nchar, char* text);
VGK_API int32_t C_utdim_dmi2c(int32_t i, char* str);
VGK_API int32_t C_utdim_lstdmc(const char* string);

// ---- text assembly (kernel/dimsym/dmtext.cpp) -------------------------------
VGK_API void C_fkdm1_addtxt(int32_t iopt, int32_t type, int32_t subtyp, double* txtarr, ELMPTR* txtptr, int32_t* iret);
// `string` needs 512 bytes.
VGK_API void C_fkdm1_digits(int32_t type, int32_t subtyp, double dimval, char* string, int32_t* nchars);
VGK_API void C_fkdm1_dmbrkt(int32_t iopt, ELMPTR txtptr);
VGK_API int32_t get_insrtc(int32_t len, const char* string);
// `string` needs 512 bytes.
VGK_API int32_t chg_insrtc(int32_t ilen, int32_t* len, char* string);

// ---- primitive table and storage (kernel/dimsym/dmprim.cpp) -----------------
VGK_API void C_fkdm2_dmprim(ELMPTR dimptr);
VGK_API void C_fkdm2_stodim(int32_t iopt, int32_t type, int32_t subtyp, double* dimval, ELMPTR* dimptr, int32_t* iret);
VGK_API void C_fkdm2_dmprix(ELMPTR dimptr, ELMPTR* wit, ELMPTR* txt, ELMPTR* ldr);
VGK_API int32_t C_fkdm2_dmrtrv(ELMPTR iptr, int32_t i, double* x);
VGK_API int32_t C_fkdm2_dmscle(double* scale);
VGK_API void C_fkdm2_dmssr1(ELMPTR wit, int32_t idum);
VGK_API void C_fkdm2_dmssr0(ELMPTR wit, int32_t idum);

// ---- text angle and labels (kernel/dimsym/dmangle.cpp) ----------------------
VGK_API void C_fkdm2_txtangx(double atext, double btext, int32_t* iang, int32_t* mmm);
VGK_API int32_t C_fkdm2_txtang(double atext, double btext, int32_t* iang, int32_t* mmm);
VGK_API void C_fkdm2_usrtxt(int32_t iopt, char* string, int32_t* nchars);
// Position codes of the text of a group whose table is filled.
VGK_API void C_fkdm2_qryhzpos(ELMPTR dimptr, int32_t* hpos, int32_t* vpos);
VGK_API int32_t C_fkdm2_rddpos(int32_t iopt, ELMPTR witptr, ELMPTR exptr1, ELMPTR txtptr);
VGK_API int32_t C_fkdm2_dt2pos(int32_t five_type, ELMPTR witptr, ELMPTR txtptr);
VGK_API void C_fkdm2_dmtlen(ELMPTR txtptr, double* dlen);

// ---- members and decomposition (kernel/dimsym/dmmember.cpp) -----------------
// The dimension array of the builders and of C_fkdm1_brkdim: 20 doubles.
constexpr int32_t kDimArrayLength = 20;
VGK_API int32_t C_fkdm1_dmdelm(ELMPTR dimptr, ELMPTR* wit);
VGK_API int32_t C_fkdm1_delwit(ELMPTR dimptr);
VGK_API void C_fkdm1_addwit(ELMPTR dimptr, const double* witarr, int32_t* iret);
VGK_API int32_t C_ckvalue(double data1, double data2);
VGK_API void C_fkdm1_dmendp(ELMPTR iptr, double* x, double* y);
VGK_API int32_t C_fkdm1_dmclsp(const double* end1, const double* end2);
VGK_API void C_brkdim_cal_center(ELMPTR dimptr, ELMPTR wit1_ptr, double* center, double* radius);
VGK_API void C_fkdm1_brkdim(ELMPTR dimptr, int32_t* type, int32_t* subtyp, double* dimarr);
VGK_API int32_t C_fkdm1_dmbend(int32_t iopt, const double* start, ELMPTR witptr, ELMPTR* bndptr);

// ---- member makers (kernel/dimsym/dmlines.cpp) -------------------------------
// The leader change: iopt 1 put the text on a new leader, 2 take it off,
// 3 make a leader from a complete leader array, 4 remove the leader, 5
// mirror the tail, 6 and 7 the leader forms of kinds 9 and 10. *iret 0, 9
// not applicable, or the code of the leader builder or the store.
VGK_API void C_fkdm1_chgldr(int32_t iopt, ELMPTR dimptr, double* ldrarr, int32_t* iret);
// The leader type saved by the leader change, read by C_fkdm2_makldr (0 at load).
VGK_API int32_t savldr;
VGK_API void C_fkdm2_makwit(int32_t iopt, int32_t subtyp, int32_t itype, const double* witarr, ELMPTR* witptr,
                            int32_t* iret);
VGK_API void C_fkdm2_makxtn(int32_t iopt, int32_t subtyp, const double* xtnarr, ELMPTR* xtnptr, int32_t* iret);
VGK_API void C_fkdm2_maksbxtn(int32_t iopt, int32_t subgt, const double* endpt1, const double* endpt2,
                              int32_t endcn, ELMPTR dimptr, ELMPTR* sub_xtnptr, int32_t* iret, int32_t dummy);
VGK_API void C_fkdm2_witarrdt(const double* dimarr, const double* textxy, double* witarr, double* witnes,
                              double* endptw, double* prjptw);
// ldrarr: text point, arrow point, leader angle, tail angle (radians).
VGK_API void C_fkdm2_makldr(ELMPTR dimptr, const double* ldrarr, int32_t* mmm, int32_t* iret);
VGK_API void C_fkdm2_arwgen(const double* dimarr, const double* cirdata, double* newarr);
// Brings two angles into [0, 2 pi) (within 1e-4 of 0: 0) and orders them so
// that the arc runs the short way from *alpha to *beta: 1 when swapped.
VGK_API int32_t C_xxyyzz(double* alpha, double* beta);
// Extension arcs of a radius or diameter dimension (kinds 13 and 15 one)
// into ptr[0] (exptr1, sub type 2) and ptr[1] (exptr2, sub type 3).
VGK_API void C_fkdm2_makxtc(int32_t iopt, int32_t type, const double* array, const double* end, ELMPTR* ptr,
                            int32_t* iret);

// ---- ISO/ANSI arrangement (kernel/dimsym/dmiso.cpp) --------------------------
// wit: ten doubles, the first piece's data then the second's. Codes: 0 the
// text inside the line, 1 the line inside the text, 2 the text beyond an
// end, 3 and 5 one end covered.
VGK_API int32_t C_fkdm2_answitx(double* wit, double in1, double in2, int32_t subtyp);
VGK_API int32_t C_fkdm2_answitl(double* wit, const double* in1, const double* in2, int32_t subtyp);
VGK_API int32_t C_fkdm2_answitc(double* wit, const double* in1, const double* in2, int32_t subtyp);
VGK_API void C_fkdm2_anstail(double* wit, double in1, double in2);
// Arranges group iptr1 (its table filled): the text centred in a gap of the
// dimension line, end marks on the outer ends; mret 0 or the pointer
// check's code for an invalid text or first witness (nothing changed).
VGK_API void C_fkdm2_isoans(ELMPTR iptr1, int32_t* mret);

// ---- builders (kernel/dimsym/dmbuild.cpp) -------------------------------------
// iopt 1 create (11: with the first witness hidden), 2, 3, 9 rewrite; dimarr: kDimArrayLength doubles. *iret 0,
// 1 degenerate angle or radius, 7 degenerate line or non-finite values, 9
// kind not built, 100 model full. Returns *iret.
VGK_API int32_t C_fkdm2_makdim(int32_t iopt, int32_t tttt, int32_t itype, const double* dimarr, ELMPTR* dimptr,
                               int32_t* iret);
VGK_API void C_fkdm2_makdim1(int32_t iopt, int32_t tttt, int32_t itype, const double* dimarr, ELMPTR* dimptr,
                             int32_t* iret);
VGK_API void C_fkdm2_makdim2(int32_t iopt, int32_t tttt, int32_t itype, const double* dimarr, ELMPTR* dimptr,
                             int32_t* iret);
VGK_API void C_fkdm2_makdim3(int32_t iopt, int32_t tttt, int32_t itype, const double* dimarr, ELMPTR* dimptr,
                             int32_t* iret);
VGK_API void C_fkdm2_makdim4(int32_t iopt, int32_t tttt, int32_t itype, const double* dimarr, ELMPTR* dimptr,
                             int32_t* iret);
// The chamfer kinds 27, 32, 44, 45; `type` is the group type (3015, 3016).
VGK_API void C_fkdm2_makdim_mkcham(int32_t iopt, int32_t type, int32_t sub_type, const double* dimarr,
                                   ELMPTR* dimptr, int32_t* iret);
// ---- dimension edits -----------------------------------------------------------
// Moves the text of a 3016 kind-25/26 group to txtpt and its arrow along the
// circle with it (the table filled for the group); 0 or a code.
VGK_API int32_t C_fkdm1_chgasarw(ELMPTR dimptr, const double* txtpt);
// Puts the table's extension lines and witness of kind subgt in order.
VGK_API void C_check_wit_flip(int32_t subgt);
// Where newxy lies against a linear dimension's extension lines: 0 no
// change of form, 1 outside them, 2 beside the dimension line.
VGK_API int32_t C_fkdm2_movdim_movarw(ELMPTR dimptr, const double* newxy);
// Moves group dimptr so that its text lies at newxy (adjusted in place for
// constrained kinds), rebuilding it with creation type iopt + 1; oldxy gets
// the former text point. *iret 0, 1 refused, 100 full, or a code.
VGK_API void C_fkdm2_movdim(int32_t iopt, ELMPTR dimptr, double* newxy, double* oldxy, int32_t* iret);
// Tilts the extension lines of a kind 1-3 group to *islant degrees (-89 to
// 89); *oslant gets the tilt found before. *iret 0 or 9.
VGK_API void C_fkdm2_dmtilt(ELMPTR dimptr, const double* islant, double* oslant, int32_t* iret);
// Rewrites the text of a group (the table filled for it): iopt 1, 2 the
// parts in DMTXT; 3 the values recomputed with nchars / istxxx decimals (99
// keeps the secondary); 4 marks the dimension out of scale, 5 clears the
// mark; 6 switches an angle between degrees and radians. *iret 0, 9 not
// applicable, 500 too long.
VGK_API void C_fkdm1_chgtxt(int32_t iopt, ELMPTR dimptr, int32_t nchars, int32_t istxxx, int32_t* iret);
// Lengthens the member carrying the text of group ptr by *delta (turned
// into an angle for arcs).
VGK_API void C_fkdm1_dmdlta(ELMPTR ptr, double* delta);
// Exchanges the primary and secondary value in DMTXT and writes the text
// back; 1 when there is no secondary value.
VGK_API int32_t swap_txt(ELMPTR txtptr);
// 0 when the text holds the degree mark "!", else 1.
VGK_API int32_t chk_angdeg(int32_t len, const char* text);
// Inserts (ang_type not 0) or removes "rad" at the start of text (after one
// box mark); 0 done or already so, 1 inserted but cut, -1 nothing to remove.
VGK_API int32_t chg_ang(ELMPTR txtptr, int32_t ang_type, int32_t maxlen, int32_t* len, char* text);
// Puts a tolerance after the primary value of group dim_ptr: count 1 one
// plus-minus tolerance (the upper text), 2 upper and lower; tole_txt holds
// the upper text at byte 0 and the lower at byte 17 (NUL-terminated, at
// most 16 characters used). mode 1 the tolerance before what followed the
// value, 2 after it, other modes drop it. 0, 7 too long, 100 not written
// (the old text kept), 300 both texts empty.
VGK_API int32_t C_fkdm1_settole(int32_t mode, ELMPTR dim_ptr, int32_t count, const char* tole_txt);
// Moves a frame's closing code from the start of text2 to the end of text1
// when text1's value mark follows the frame's opening code; 1 moved, else 0.
VGK_API int32_t C_fkdm1_settole_shiftcode(int32_t two_byte, int32_t* len1, char* text1, int32_t* len2, char* text2);
// Distance between (a, b) and (c, d).
VGK_API double dist(double a, double b, double c, double d);
