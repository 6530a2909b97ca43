// Parametric design: the formula language, parameter tables, parameter
// assignments and the undo table, the load conversion and dissolving of
// parametric sets, the drafting variables.
//
// Formulas, tables and sets come from drawings and are untrusted: every
// scan is bounded by the sizes given here, and a value that is not finite
// never leaves the evaluator. Defined in kernel/geometry/pdu_*.cpp and
// kernel/geometry/adm_var.cpp.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"

// ---- formula language ----

constexpr int32_t PDU_FORMULA_MAX = 512;    // longest formula text (bytes)
constexpr int32_t PDU_STREAM_MAX = 1680;    // longest formula stream (bytes)
constexpr int32_t PDU_RUN_MAX = 255;        // longest text run of a stream
constexpr int32_t PDU_OPERAND_MAX = 130;    // operands of one evaluation
constexpr int32_t PDU_NAME_LEN = 20;        // parameter name, blank-padded
constexpr int32_t PDU_EXPR_LEN = 32;        // expression of a table entry

// Stream pieces: text run {1, n, n chars}, value {2, 8, double}, end {0, 0}.
enum : uint8_t { PDU_PIECE_END = 0, PDU_PIECE_TEXT = 1, PDU_PIECE_VALUE = 2 };

VGK_API void C_pdu_form_mixed(int32_t flag, const char* text, char* out);
VGK_API int32_t C_pdu_form_token(int32_t mode, const char* text, int32_t* len);
VGK_API int32_t C_pdu_form_lex(int32_t mode, int32_t iopt, const char* text, double* value);
VGK_API int32_t C_pdu_formval(const uint8_t* stream, double* value);
VGK_API int32_t C_pdu_formsub(int32_t iopt, const char* text, double* value);
VGK_API int32_t C_pdu_tstvgs(const char* text, int32_t len, double* value);
VGK_API int32_t C_pdu_regfcn(const char* name, int32_t len);
VGK_API int32_t C_pdu_lexprm(const char* text, int32_t len, char* name, int32_t* offset);
// 1 when the condition holds, else 0.
VGK_API int32_t C_pdu_form_logic(const char* text);

// Checks of the lines of a parametric text file.
VGK_API int32_t C_pdu_text_keyword(const char* line);
VGK_API int32_t C_pdu_text_ifthen(const char* line, char* cond);
VGK_API int32_t C_pdu_text_form(const char* line);
VGK_API int32_t C_pdu_text_parm(const char* line, char* name, char* form);
VGK_API int32_t C_pdu_text_name(const char* name);
VGK_API int32_t C_pdu_text_rsvword(const char* word);
VGK_API int32_t C_pdu_text_prmfn(const char* form);
VGK_API int32_t C_pdu_text_getref(const char* cond, int32_t* len);
VGK_API int32_t C_pdu_text_chkref(const char* cmp, char* left, char* right);
VGK_API int32_t C_pdu_text_logic(const char* cond);

// ---- parameter tables ----

struct PDSTAT_BLOCK {
  int16_t status;
  int16_t exec_mode;  // 1 while parameter values are pushed to their texts
  int32_t link_mode;  // 0 global link off, 1 on, 2 on with globals editable
  int32_t parm_mode;
};
VGK_API PDSTAT_BLOCK PDSTAT;

VGK_API int32_t C_pdu_gparam_chkname(const char* name);
VGK_API int32_t C_pdu_gparam_cvtname(int32_t mode, const char* name, char* out);
VGK_API int32_t C_pdu_qrycptb(int32_t iopt, ELMPTR* tbl, int32_t* n);
VGK_API int32_t C_pdu_rtcprm(ELMPTR tbl, int32_t idx, char* name, char* expr, double* val, int32_t* info);
VGK_API int32_t C_pdu_rpcprm(ELMPTR tbl, int32_t idx, const char* name, const char* expr, double val,
                             const int32_t* info);
VGK_API int32_t C_pdu_putcptb(int32_t iopt, int32_t n);
VGK_API int32_t C_pdu_prmfind(const char* name);
VGK_API int32_t C_pdu_prmfind_expr(const char* name, char* expr);
VGK_API int32_t C_pdu_prmval(int32_t flags, const char* name, double* val);
VGK_API int32_t C_pdu_prmadd(const char* name, double val);
VGK_API int32_t C_pdu_prmadd_expr(const char* name, const char* expr, double val);
VGK_API int32_t C_pdu_prmdel(const char* name);
VGK_API int32_t C_pdu_prmdel_x(const char* name);
VGK_API int32_t C_pdu_prmref(const char* name, int32_t dref);
VGK_API int32_t C_pdu_prmeval(int32_t flag, const char* name);
VGK_API int32_t C_fkpd_gprmval(int32_t opt, const char* name, double* val);
VGK_API int32_t C_fkpd_gprmval_check(const char* name, double* val);
VGK_API int32_t C_fkpd_parmchk(const char* name, int32_t* kind, int32_t* indx);
VGK_API int32_t C_fkpd_addparm(const char* name, const char* expr, double val);
VGK_API int32_t C_pdu_gparam_cpytbl(const char* name, double* val);
VGK_API int32_t C_pdu_gparam_qrytbl(ELMPTR* gtbl, ELMPTR* ltbl, int32_t* gnum, int32_t* lnum);
VGK_API int32_t C_pdu_gparam_gtmdlidx(int32_t type, int32_t l_idx, int32_t* m_idx, int32_t* kind);
VGK_API int32_t C_pdu_gparam_gtlstidx(int32_t type, int32_t kind, int32_t m_idx, int32_t* l_idx);
VGK_API int32_t C_pdu_gparam_setmode(int32_t opt);
VGK_API int32_t C_pdu_gparam_setexec(int32_t opt);
VGK_API int32_t C_pdu_chkparts(ELMPTR part);
VGK_API int32_t C_pdu_chkparts_import(ELMPTR owner, ELMPTR part);
VGK_API int32_t C_pdu_mergetbl(ELMPTR src, ELMPTR owner, ELMPTR dst);

// ---- parameter assignments and the undo table ----

struct PARM_BLK {
  int32_t stat;  // 0 free, 1 changes an existing parameter, 2 a new one
  char name[PDU_NAME_LEN];
  double val0;  // table value when listed (0 for a new parameter)
  double val1;  // assigned value
};
struct PARM_TBL {
  PARM_BLK ent[100];
  PARM_TBL* next;
};
VGK_API PARM_TBL* P_PARM;

struct S_UDENT {
  int32_t stat;  // 0 free; 2 shown parameter changed, 3 plain value changed, 4 parameter added
  ELMPTR elm;
  int32_t kind;  // 1 a global slot, 0 a local one
  int32_t indx;  // table slot
  double val;    // previous value
  char digtxt[512];
  int32_t n;
};
struct undopg {
  undopg* next;
  undopg* prev;
  S_UDENT ent[128];
};
VGK_API undopg* my_table;
VGK_API int32_t my_use;

VGK_API void C_fkpd_parm_init();
VGK_API void C_fkpd_parm_end();
VGK_API int32_t C_fkpd_parm_add(const char* name, double val);
VGK_API int32_t C_fkpd_parm_get(const char* name, double* val);
VGK_API int32_t C_fkpd_parm_update();
VGK_API int32_t div_parm(const char* text, int32_t len, char* name, char* ebuf, int32_t* elen);
VGK_API int32_t C_fkpd_asignprm(const char* text, int32_t len, char* name, double* val);
VGK_API int32_t C_fkpd_asignprm_expr(int32_t kind, const char* text, int32_t len, char* name, char* ebuf,
                                     double* val);
VGK_API int32_t C_pdu_fndparm(const char* name, ELMPTR* set);
VGK_API void C_fkpd_udclear();
VGK_API int32_t C_fkpd_uduse();
VGK_API int32_t C_fkpd_udadd(int32_t type, ELMPTR elm, int32_t index, double val, const char* text, int32_t n);
VGK_API int32_t C_fkpd_udadd_gp(int32_t type, ELMPTR elm, int32_t kind, int32_t index, double val,
                                const char* text, int32_t n);
VGK_API int32_t C_fkpd_udget(int32_t pos, ELMPTR* elm, int32_t* index, double* val, char* text, int32_t* n,
                             int32_t* kind);
VGK_API int32_t C_fkpd_udget_gp(int32_t pos, ELMPTR* elm, int32_t* index, double* val, char* text, int32_t* n,
                                int32_t* kind);
VGK_API int32_t C_fkpd_uddel(int32_t pos);
VGK_API int32_t C_fkpd_udelm(ELMPTR elm);
VGK_API int32_t C_fkpd_udix(int32_t index);
VGK_API int32_t C_fkpd_udix_gp(int32_t kind, int32_t index);
VGK_API int32_t C_fkpd_udparm();
VGK_API int32_t C_fkpd_udtext(ELMPTR elm, double val, int32_t n, const char* text);
// The value text for val: as many decimals as the current text (cur, ncur
// bytes) or the value's "%G" form has, each at most 8. Returns its length.
VGK_API int32_t vgk_pdu_value_text(const char* cur, int32_t ncur, double val, char* out);

// ---- parametric data of a model ----

VGK_API int32_t C_pdu_cvtpdset();
VGK_API int32_t C_pdu_filver(int32_t opt);
VGK_API int32_t C_pdu_chgver(int32_t opt, ELMPTR set, ELMPTR* next);
VGK_API int32_t C_pdu_chkver();
VGK_API int32_t C_pdu_chkv43();
VGK_API int32_t C_pdu_getdmem(ELMPTR dim, ELMPTR* sdt, ELMPTR* txt);
VGK_API int32_t C_pdu_vflag_get(ELMPTR set);
VGK_API int32_t C_pdu_vflag_chg(int32_t flag, ELMPTR set);
VGK_API int32_t C_pdu_chginout(int32_t opt, ELMPTR dim);
VGK_API int32_t C_pdu_varstr_divide(int32_t sgt, int32_t len, const char* text, int32_t* hlen, char* head,
                                    int32_t* tlen, char* tail, int32_t* vlen, char* var);
VGK_API int32_t C_pdu_varstr_getdecp(int32_t sgt, int32_t len, const char* text, char* var, char* vname,
                                     int32_t* code);
VGK_API int32_t C_pdu_varstr_getdecp2(int32_t sgt, int32_t len, const char* text, char* var, char* vname,
                                      int32_t* code, int32_t* vlen, char* vtext);
VGK_API int32_t C_pdu_varstr_chgdmtxt(int32_t sgt, int32_t* len, char* text);
VGK_API int32_t C_pdu_varstr_chkv43(int32_t sgt, int32_t len, const char* text);

// ---- dissolving parametric structure ----

VGK_API int32_t C_pdu_chkcsp(ELMPTR set);
VGK_API int32_t C_pdu_getgn(ELMPTR elm);
VGK_API int32_t C_pdu_putgn(ELMPTR elm, int32_t gn);
VGK_API int32_t C_pdu_apgsb(ELMPTR elm);
VGK_API int32_t C_pdu_qrygsb(ELMPTR elm);
VGK_API int32_t C_pdu_gstutl(int32_t opt, ELMPTR elm, int32_t* post, int32_t* gsts, int32_t* trn);
VGK_API int32_t C_pdu_sblen(int32_t fmt, int32_t n);
VGK_API int32_t C_pdu_getsh(ELMPTR sdt, int32_t off, int32_t* fmt, int32_t* idx, int32_t* cnt);
VGK_API int32_t C_pdu_putsh(ELMPTR sdt, int32_t off, int32_t fmt, int32_t idx, int32_t cnt);
VGK_API int32_t C_pdu_getsr(ELMPTR sdt, int32_t off, int32_t fmt, int32_t* dn, int32_t* flags);
VGK_API int32_t C_pdu_putsr(ELMPTR sdt, int32_t off, int32_t fmt, int32_t dn, const int32_t* flags);
VGK_API int32_t C_pdu_cptfree();
VGK_API int32_t C_pdu_cptfree_tmp();
VGK_API int32_t C_pdu_mfree();
VGK_API int32_t C_pdu_pders(ELMPTR owner, int32_t* rc);
VGK_API int32_t C_pdu_pders_ext();
VGK_API int32_t C_pdu_cptbfix();
VGK_API int32_t C_pdu_free(ELMPTR set);
VGK_API int32_t C_pdu_free_ers(ELMPTR set);
VGK_API int32_t C_pdu_free_check(ELMPTR set);
VGK_API int32_t C_pdu_outdim(int32_t iopt, ELMPTR elm, double* vals);
VGK_API int32_t C_pdu_outdim_val(ELMPTR dim, double* val);
VGK_API int32_t C_pdu_outdim_txt(int32_t sgt, const char* text, int32_t len, double* val);
VGK_API void C_pdu_csetdel(ELMPTR set);
VGK_API int32_t C_pdu_cseters(ELMPTR elm, ELMPTR set);
VGK_API void C_pdu_dbreak(ELMPTR set);
VGK_API void C_pdu_gbreak(ELMPTR elm);
VGK_API int32_t C_pdu_gcheck(ELMPTR elm);
VGK_API int32_t C_pdu_tstpcs(ELMPTR elm, int32_t gt, int32_t sgt, ELMPTR* set);
VGK_API int32_t C_pdu_chkpair(int32_t gt, int32_t sgt, ELMPTR elm1, ELMPTR elm2, ELMPTR* set);
VGK_API int32_t C_pdu_qrycsp(int32_t iopt, ELMPTR elm, int32_t* par);
VGK_API int32_t C_pdu_topdcn(ELMPTR set);
VGK_API int32_t C_pdu_pdelm(ELMPTR elm, int32_t geom, int32_t dim, int32_t note);
VGK_API void C_pdu_selmask(int32_t geom, int32_t dim, int32_t note);
VGK_API int32_t C_pdu_selmode();
VGK_API int32_t C_pdu_selqry(ELMPTR elm);
VGK_API int32_t C_pdu_selcnt(int32_t iopt);
VGK_API void C_pdu_brtset(int32_t iopt, ELMPTR set);

// The parametric solver is not part of this system: its entry points do nothing.
VGK_API int32_t C_pdu_addsys();
VGK_API void C_pdu_erssys(int32_t system);
VGK_API void C_pdu_setsys(int32_t system);
VGK_API int32_t C_pdu_addg(ELMPTR header);
VGK_API int32_t C_pdu_addd(ELMPTR dim, int32_t g1, int32_t g2);
VGK_API int32_t C_pdu_addr(ELMPTR dim, int32_t g);
VGK_API void C_pdu_ersg(int32_t group);
VGK_API void C_pdu_fixg(int32_t group);
VGK_API void C_pdu_ersd(int32_t dn);
VGK_API int32_t C_pdu_qryd(int32_t dn);
VGK_API void C_pdu_ersr(int32_t rn);
VGK_API int32_t C_pdu_qryr(int32_t rn);
VGK_API void C_pdu_evaluate(int32_t option, int32_t group);
VGK_API void C_pdu_revaluate(int32_t option, int32_t group);
VGK_API void C_pdu_evaluate_soft(int32_t count, const int32_t* groups);
VGK_API void C_pdu_undo();
VGK_API void C_pdu_setsolv(int32_t flag);

// Erases the parameter table that payload word `word` of owner names (the
// word is cleared); nothing when it names none.
VGK_API void vgk_pdu_erase_table(ELMPTR owner, int32_t word);
