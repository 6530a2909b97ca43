// The element store: headers and data blocks of the current model, their
// word accessors, storage, queries, header-field updates and data
// replacement.
//
// Element header (12 words at header pointer hp = 12k+1, words hp..hp+11):
//
//   word  bytes  field          width  (half-words in memory order: first =
//    0    0-1    sgtlwpack      16      low 16 bits of the word)
//    0    2-3    generic_type   16      type code, stored positive
//    1    4-5    reserve        16      layer number, 0 = none
//    1    6      end_con2        8      bits 16-23 of word 1
//    1    7      end_con1        8      bits 24-31 of word 1
//    2    8-9    line_style     16
//    2    10-11  color          16
//    3           work           32
//    4           status         32      status bits (VGK_ST_*)
//    5           view_ptr       32      owner; 0 for directory elements
//    6           data2_ptr      32      application records block
//    7           data1_ptr      32      main block (payload)
//    8           set_ptr        32      set-membership block
//    9           attrib_ptr     32      attribute block
//   10           up_ptr         32      previous in the owner's class chain
//   11           down_ptr       32      next in the chain (owner at both ends)
//   sgtlwpack: low byte line width code, high byte sub type.
//
// Data block at data address a: word a = length L including the 2-word
// prefix, word a+1 = owning header pointer (0 = abandoned), payload word n =
// data word a+2+n. Blocks are only appended at MODEL.mdatao.
//
// Owners (view 3005, detail 3007, part holder 3410) hold eight class chains
// in payload words 3(c-1)..3(c-1)+2: head, tail, list mark; an empty chain
// has all three equal to the owner's header pointer.
//
// Accessors: all word indices are 1-based. Reads outside the area answer 0.
// Writes go through the per-write guard: an index beyond the area grows it to
// index + 4096 words (never beyond the model limit or VGK_AREA_MAX_WORDS); a
// failed growth raises the memory-full flag and the write is not done (the
// guard answers false). Half-words are computed from the word arithmetically,
// so MD2H/MD2D give the same answer on any host byte order.
#pragma once
#include "vgk_types.h"
#include "mltmi.h"
#include <cstring>
#include <vector>

// Status codes of the element store.
enum : int32_t {
  VGK_OK = 0,
  VGK_E_INVALID = 1,   // invalid model, element or argument; refused change
  VGK_E_TYPE = 7,      // a type that cannot be stored
  VGK_E_FULL = 100,    // no room in the model / table full
  VGK_E_NOMEM = 212,   // no memory
};

// Largest area size in words: the "unlimited" model size of the presets.
constexpr int32_t VGK_AREA_MAX_WORDS = 0xA000000;
constexpr int32_t VGK_AREA_FIRST_WORDS = 4096;   // size of a new area
constexpr int32_t VGK_AREA_STEP_WORDS = 16384;   // room-check growth step
constexpr int32_t VGK_GUARD_SLACK_WORDS = 4096;  // per-write guard headroom

// Element pointer: {model number, header pointer}; {0, 0} is none.
struct ELMPTR {
  int32_t mno;
  int32_t hp;
};
static_assert(sizeof(ELMPTR) == 8, "ELMPTR is two words");

// The header as laid out in a little-endian image (the file layout). The
// element store never casts area words to it; it documents the offsets.
struct HELEM {
  int16_t sgtlwpack;
  int16_t generic_type;
  int16_t reserve;
  uint8_t end_con2;
  uint8_t end_con1;
  int16_t line_style;
  int16_t color;
  int32_t work, status, view_ptr, data2_ptr, data1_ptr, set_ptr, attrib_ptr, up_ptr, down_ptr;
};
static_assert(sizeof(HELEM) == 48, "element header is 12 words");

// Header word offsets from the header pointer.
enum : int32_t {
  HW_SGTGT = 0, HW_RSVEND = 1, HW_STYCOL = 2, HW_WORK = 3, HW_STATUS = 4, HW_VIEW = 5,
  HW_DATA2 = 6, HW_DATA1 = 7, HW_SET = 8, HW_ATTRIB = 9, HW_UP = 10, HW_DOWN = 11,
  HW_WORDS = 12,
};

// hdata: the 8-word header record passed to stores and header rewrites.
enum : int32_t {
  HD_TYPE = 0, HD_SUBTYPE = 1, HD_SHOW = 2, HD_STYLE = 3, HD_WIDTH = 4, HD_COLOR = 5,
  HD_END1 = 6, HD_END2 = 7,
};

// Status bits (value bit n).
enum : int32_t {
  VGK_ST_SHOB = 0, VGK_ST_HIDB = 1, VGK_ST_ERSB = 2, VGK_ST_DSPB1 = 3, VGK_ST_BRTB = 11,
  VGK_ST_NBXB = 14, VGK_ST_PSHOB = 15, VGK_ST_PDB = 16, VGK_ST_GRPB0 = 16, VGK_ST_HIDEN = 21,
  VGK_ST_WRKB = 22, VGK_ST_INRFB = 23, VGK_ST_SYMB = 24, VGK_ST_NSHOB = 27, VGK_ST_DIMHB = 29,
};

// ---- word accessors on the current model -----------------------------------

// Indexes are taken as 64-bit so that a damaged pointer plus an offset can
// never wrap into the area.
inline int32_t vgk_h4(int64_t i) { return (i >= 1 && i <= MD4H.len) ? MD4H.base[i - 1] : 0; }
inline int32_t vgk_d4(int64_t i) { return (i >= 1 && i <= MD4D.len) ? MD4D.base[i - 1] : 0; }

// Half-word j of a word view: odd j the low 16 bits of word (j+1)/2, even j
// the high 16 bits; answered sign-extended.
inline int32_t vgk_half_of(int32_t word, int32_t j) {
  const uint32_t w = uint32_t(word);
  return int32_t(int16_t(uint16_t((j & 1) ? (w & 0xFFFFu) : (w >> 16))));
}
inline int32_t vgk_h2(int32_t j) { return vgk_half_of(vgk_h4((int64_t(j) + 1) / 2), j); }
inline int32_t vgk_d2(int32_t j) { return vgk_half_of(vgk_d4((int64_t(j) + 1) / 2), j); }

// Guarded writes (defined in kernel/elements/mgwrite.cpp).
VGK_API int32_t vgk_guard_h(int32_t i);  // 1 when header word i may be written
VGK_API int32_t vgk_guard_d(int32_t i);  // 1 when data word i may be written
VGK_API int32_t vgk_h4_put(int32_t i, int32_t v);
VGK_API int32_t vgk_d4_put(int32_t i, int32_t v);
VGK_API int32_t vgk_h2_put(int32_t j, int32_t v);  // low 16 bits of v
VGK_API int32_t vgk_d2_put(int32_t j, int32_t v);

// Doubles inside the data area sit on word boundaries (first word low).
inline double vgk_d8(int64_t i) {
  double x = 0;
  if (i >= 1 && i + 1 <= MD4D.len) std::memcpy(&x, &MD4D.base[i - 1], sizeof x);
  return x;
}
VGK_API int32_t vgk_d8_put(int32_t i, double x);

// Header fields of the current model's element hp.
inline int32_t vgk_hw(int32_t hp, int32_t w) { return vgk_h4(int64_t(hp) + w); }
inline int32_t vgk_elm_type(int32_t hp) { return int32_t(uint32_t(vgk_h4(hp)) >> 16); }
inline int32_t vgk_elm_subtype(int32_t hp) { return int32_t((uint32_t(vgk_h4(hp)) >> 8) & 0xFF); }
// Payload word n of element hp (0 when it has no main block).
inline int32_t vgk_payload(int32_t hp, int32_t n) {
  const int32_t a = vgk_h4(hp + HW_DATA1);
  return a > 0 ? vgk_d4(int64_t(a) + 2 + n) : 0;
}

// ---- storage (kernel/elements/mgcrt.cpp) -------------------------------------

VGK_API void C_mgcrt_stoelm_l(int32_t* hdata, int32_t len, const int32_t* data, int32_t* name, ELMPTR* ptr, int32_t* err);
VGK_API void C_mgcrt_stoelm(int32_t* hdata, int32_t len, const void* data, int32_t* name, ELMPTR* ptr, int32_t* err);
VGK_API void C_mgcrt_stoelt_l(int32_t* hdata, int32_t len, const int32_t* data, int32_t* name, ELMPTR* ptr, int32_t* err);
VGK_API void C_mgcrt_stoelt(int32_t* hdata, int32_t len, const void* data, int32_t* name, ELMPTR* ptr, int32_t* err);
VGK_API void C_mgcrt_stoelm_i(int32_t* hdata, int32_t len, const int32_t* data, int32_t* name, ELMPTR* ptr, int32_t* err);
VGK_API [[nodiscard]] int32_t C_mgcrt_stodata(const int32_t* header, int32_t length, ELMPTR* ptr);
VGK_API [[nodiscard]] int32_t C_mgcrt_expdata(int32_t iopt, ELMPTR ptr, int32_t explen, int32_t offset, int32_t* dptr);
VGK_API [[nodiscard]] int32_t C_adgtmodl(ELMPTR ptr, int32_t explen, int32_t offset);
VGK_API int32_t C_mgcrt_mflthrou(int32_t iopt);
VGK_API int32_t C_mgcrt_initm();
// Headers given to new elements so far, in any model.
VGK_API uint32_t vgk_crt_headers_taken();
// Watch of stored elements: while one is set, it is called for every
// element linked into a class chain of its owner (model, header, owner,
// chain 1 to 8), in the order stored. Sets `watch` (nullptr: none) and
// returns the watch it replaces.
using VgkStoredWatch = void (*)(int32_t mno, int32_t hp, int32_t owner, int32_t chain);
VGK_API VgkStoredWatch vgk_crt_watch(VgkStoredWatch watch);
// Changes that may give an owner parametric data, so far in any model: the
// stores of parameter tables and contours (the elements an owner names its
// parametric data by), and the data replacements that may reach the words
// naming them (27 and 28 of a view, detail or part holder, 33 of the model
// header). A release of a model's parametric data that left none need not
// look again until one is made.
VGK_API uint32_t vgk_parametric_changes();
// The log of one model's touched headers: once started for a model, the
// element store notes in it every header it gives to a new element of the
// model, and every symbol instance of it whose header type word or payload
// it rewrites. vgk_crt_log_take hands over the headers noted since the
// start or the last take (a header may come more than once) and starts
// afresh; it answers false, with nothing handed over, when the log cannot
// tell: it was started for another model or an earlier content of this one
// (vgk_model_serial), or it outgrew the model's headers and let them go.
// A pass that looked at every header of a model looks at those alone next.
VGK_API void vgk_crt_log_start(int32_t mno);
VGK_API bool vgk_crt_log_take(int32_t mno, std::vector<int32_t>* headers);
// Notes header hp of model mno in the log when the log is of that model.
VGK_API void vgk_crt_log_note(int32_t mno, int32_t hp);
VGK_API int32_t C_stoelm_modsetx(int32_t iopt, int32_t itype);

// Room checks (kernel/elements/mgroom.cpp).
VGK_API [[nodiscard]] int32_t C_mgqry_mfulckx(int32_t opt, int32_t elem, int32_t data);
VGK_API void C_mgqry_mfulck(int32_t elem, int32_t data, int32_t* iret);
VGK_API void C_mgqry_mfulck2(int32_t elem, int32_t data, int32_t* iret);
VGK_API void C_mgqry_expchk(int32_t iopt, int32_t explen, ELMPTR ptr, int32_t* iret);
VGK_API void C_mgqry_gttrvsno(int32_t type, int32_t* cls);

// Element defaults stack (kernel/elements/mgoper.cpp).
VGK_API int32_t C_mgoper_modset(int32_t iopt, int32_t itype);

// ---- queries (kernel/elements/mgqry.cpp) ------------------------------------

VGK_API int32_t C_mgqry_getgt(ELMPTR ptr);
VGK_API int32_t C_mgqry_getsgt(ELMPTR ptr);
VGK_API int32_t C_mgqry_gethlw(ELMPTR ptr);
VGK_API int32_t C_mgqry_gethend1(ELMPTR ptr);
VGK_API int32_t C_mgqry_gethend2(ELMPTR ptr);
VGK_API int32_t C_mgqry_gethls(ELMPTR ptr);
VGK_API int32_t C_mgqry_gethcolr(ELMPTR ptr);
VGK_API int32_t C_mgqry_getwork(ELMPTR ptr);
VGK_API int32_t C_mgqry_getvwptr(ELMPTR ptr);
VGK_API int32_t C_mgqry_getd2ptr(ELMPTR ptr);
VGK_API int32_t C_mgqry_getdtptr(ELMPTR ptr);
VGK_API int32_t C_mgqry_getstptr(ELMPTR ptr);
VGK_API int32_t C_mgqry_getatptr(ELMPTR ptr);
VGK_API int32_t C_mgqry_getupptr(ELMPTR ptr);
VGK_API int32_t C_mgqry_getdwptr(ELMPTR ptr);
VGK_API int32_t C_mgqry_getdleng(ELMPTR ptr);
VGK_API int32_t C_mgqry_getshob(ELMPTR ptr);
VGK_API int32_t C_mgqry_gethidb(ELMPTR ptr);
VGK_API int32_t C_mgqry_getersb(ELMPTR ptr);
VGK_API int32_t C_mgqry_getbrtb(ELMPTR ptr);
VGK_API int32_t C_mgqry_getpshob(ELMPTR ptr);
VGK_API int32_t C_mgqry_getpdb(ELMPTR ptr);
VGK_API int32_t C_mgqry_gthiden(ELMPTR ptr);
VGK_API int32_t C_mgqry_getwrkb(ELMPTR ptr);
VGK_API int32_t C_mgqry_getinrfb(ELMPTR ptr);
VGK_API int32_t C_mgqry_getsymb(ELMPTR ptr);
VGK_API int32_t C_mgqry_getdimhb(ELMPTR ptr);
VGK_API int32_t C_mgqry_getgrpb(int32_t iopt, ELMPTR ptr);
VGK_API int32_t C_mgqry_getstats(ELMPTR ptr, int32_t* status);
VGK_API int32_t C_mgqry_rtrvhd(ELMPTR elm_ptr, int32_t* data, int32_t* dblock_len);
VGK_API int32_t C_mgqry_retrvh(ELMPTR ptr, int32_t* data, int32_t* len);
VGK_API int32_t C_mgqry_gethdr(ELMPTR ptr, int32_t* gt, int32_t* subgt, int32_t* sho, int32_t* len);
VGK_API int32_t C_mgqry_getdlen(ELMPTR ptr, int32_t* length);
VGK_API int32_t C_mgqry_retrve_l(ELMPTR ptr, int32_t len, int32_t offset, int32_t* data);
VGK_API int32_t C_mgqry_retrve(ELMPTR ptr, int32_t len, int32_t offset, void* data);
VGK_API int32_t C_mgqry_retrvp(ELMPTR ptr, int32_t len, int32_t offset, int32_t* data);
VGK_API int32_t C_mgqry_retrvp2(ELMPTR ptr, int32_t len, int32_t offset, int32_t* data);
VGK_API int32_t C_mgqry_retadta(ELMPTR ptr, int32_t alen, int32_t no, int32_t subid, int32_t* len, int32_t* adta);
VGK_API int32_t C_mgqry_rtsbdt_l(ELMPTR elmptr, int32_t no, int32_t sub_id, int32_t len, int32_t offset, int32_t* data);
VGK_API int32_t C_mgqry_getpar(ELMPTR setptr, int32_t length, int32_t offset, ELMPTR* ptrarr);
VGK_API int32_t C_mgqry_getwdth(ELMPTR ptr, int32_t* lw, int32_t* idx, int32_t* endc, double* width);
VGK_API int32_t C_mgqry_gttextid(ELMPTR text_ptr);
VGK_API void C_mgqry_ptrchk(ELMPTR ptr, int32_t* err);
VGK_API int32_t C_mgqry_ptrck2(ELMPTR ptr, int32_t* dptr, int32_t* dlen);

// Guarded word access for the compaction (current model).
VGK_API int32_t C_chkhptr(int32_t i);
VGK_API int32_t C_chkdptr(int32_t i);
VGK_API int32_t C_chklen(int32_t n);
VGK_API int32_t C_chk_ivmih2(int32_t i);
VGK_API int32_t C_chk_ivmid2(int32_t i);
VGK_API int32_t C_chk_ivmih4(int32_t i);
VGK_API int32_t C_chk_ivmid4(int32_t i);
VGK_API void C_chk_gvmih2(int16_t* dst, int32_t i, int32_t n);
VGK_API void C_chk_gvmid2(int16_t* dst, int32_t i, int32_t n);
VGK_API void C_chk_gvmih4(int32_t* dst, int32_t i, int32_t n);
VGK_API void C_chk_gvmid4(int32_t* dst, int32_t i, int32_t n);
VGK_API int32_t C_tool1_ptrcv2(int32_t* ptr, int32_t type);

// ---- header field updates (kernel/elements/mgrpl.cpp) -----------------------

VGK_API void C_mgrpl_setshob(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setshob2(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_sethidb(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setdspb2(int32_t onoff, ELMPTR ptr, int32_t mltno);
VGK_API void C_mgrpl_setbrtb(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setbrtb2(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setnbxb(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setpshob(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setpdb(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setgrpb(int32_t option, int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setgrpb2(int32_t option, int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setwrkb(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setinrfb(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setsymb(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setnshob(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_setdimhb(int32_t onoff, ELMPTR ptr);
VGK_API void C_mgrpl_chgstats(ELMPTR ptr, int32_t status);
VGK_API void C_mgrpl_chgwork(ELMPTR ptr, int32_t work);
VGK_API void C_mgrpl_chgvwptr(ELMPTR ptr, int32_t vwptr);
VGK_API void C_mgrpl_chgd2ptr(ELMPTR ptr, int32_t d2ptr);
VGK_API void C_mgrpl_chgdtptr(ELMPTR ptr, int32_t dtptr);
VGK_API void C_mgrpl_chgstptr(ELMPTR ptr, int32_t stptr);
VGK_API void C_mgrpl_chgupptr(ELMPTR ptr, int32_t upptr);
VGK_API void C_mgrpl_chgdwptr(ELMPTR ptr, int32_t dwptr);
VGK_API void C_mgrpl_chggt(ELMPTR ptr, int32_t gt);
VGK_API void C_mgrpl_chgsgt(ELMPTR ptr, int32_t sgt);
VGK_API void C_mgrpl_chghlw(ELMPTR ptr, int32_t lw);
VGK_API void C_mgrpl_chghls(ELMPTR ptr, int32_t hls);
VGK_API void C_mgrpl_chghcolr(ELMPTR ptr, int32_t hcolr);
VGK_API void C_mgrpl_chghend1(ELMPTR ptr, int32_t end1);
VGK_API void C_mgrpl_chghend2(ELMPTR ptr, int32_t end2);
VGK_API void C_mgrpl_replch(ELMPTR ptr, int32_t* data);
VGK_API void C_mgrpl_flgset(ELMPTR ptr, int32_t iopt, int32_t onoff);
VGK_API int32_t C_mgrpl_elmsho(ELMPTR elmptr);
VGK_API int32_t C_mgrpl_sho(int32_t iopt, ELMPTR mh, int32_t iswssr);

// ---- data replacement (kernel/elements/mgrpldat.cpp) ------------------------

VGK_API [[nodiscard]] int32_t C_mgrpl_replce_l(ELMPTR ptr, int32_t len, int32_t offset, const int32_t* data);
VGK_API [[nodiscard]] int32_t C_mgrpl_replce(ELMPTR ptr, int32_t len, int32_t offset, const void* data);
// Payload writes of a parts list through the element store's data
// replacements so far (in any model): a pass that remembers what the
// list's slots hold trusts it only while this is unchanged.
VGK_API uint32_t vgk_rpl_parts_list_writes();
// Writes that may change a part holder's identifier record (5040), or
// what its kind says (its sub type changed), so far in any model: a record
// of that number (or of any, subid 0) written or deleted through the
// element store, the holder's data2 block replaced, its sub type changed.
// A pass that remembers the holders' identifiers trusts it only while this
// is unchanged (or updates it for its own writes). The same for its
// descriptor record (5042).
VGK_API uint32_t vgk_rpl_holder_id_writes();
VGK_API uint32_t vgk_rpl_holder_desc_writes();
VGK_API void vgk_rpl_note_holder_record(ELMPTR holder, int32_t subid);
inline constexpr int32_t kHolderIdRecord = 5040, kHolderDescRecord = 5042;
VGK_API void C_mgrpl_replcp(ELMPTR ptr, int32_t len, int32_t offset, const int32_t* data);
VGK_API void C_mgrpl_insdat(ELMPTR ptr, int32_t len, int32_t offset, const int32_t* data, int32_t* iret);
VGK_API void C_mgers_deldat(ELMPTR ptr, int32_t leni, int32_t offset);
VGK_API void C_mgrpl_repdat(ELMPTR ptr, int32_t len, const int32_t* data, int32_t* iret);
VGK_API [[nodiscard]] int32_t C_mgrpl_repadta(ELMPTR ptr, int32_t no, int32_t subid, int32_t len, const int32_t* adta);

// ---- traversal (kernel/elements/mgwalk.cpp) ----------------------------------
// Walk state is process-global: one forward and one backward walk may run
// interleaved; nested walks save the class order (C_mgoper_rsttrv) and the
// position (C_mgoper_rstnexte). A walk that meets a chain pointer outside
// the used header area, or more steps in one owner than the model has
// headers (a loop), ends with {0, 0} and raises the bad-model flag.
struct TRVSV_BLOCK {
  int32_t level;
  int32_t trvlst[50][8];
  int32_t view[50];
  int32_t which[50];
};
VGK_API TRVSV_BLOCK TRVSV;

VGK_API int32_t C_mgoper_activv(ELMPTR vuptr);
VGK_API void C_mgoper_activvp(ELMPTR view_ptr);
VGK_API int32_t C_mgoper_activd(int32_t onoff, ELMPTR dtlptr);
VGK_API int32_t C_mgoper_activdp(int32_t on_off, ELMPTR detail_ptr);
VGK_API void C_mgoper_setmcurp(int32_t mcurp, int32_t model_no);
VGK_API int32_t C_mgqry_getmcurp(int32_t model_no);
VGK_API void C_mgoper_sttrvs(int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5, int32_t i6, int32_t i7,
                             int32_t i8, int32_t view);
VGK_API void C_mgoper_settrv(const int32_t* list, int32_t view, int32_t which);
VGK_API void C_mgoper_gettrv(int32_t* list, int32_t* view, int32_t* which);
VGK_API void C_mgoper_rstrvs();
VGK_API void C_mgoper_rsttrv(int32_t option);
VGK_API int32_t C_mgoper_rstnexte(int32_t iopt);
VGK_API void C_mgqry_nexte(ELMPTR ptr1, ELMPTR* ptr2);
VGK_API void C_mgqry_nexte3(ELMPTR curptr, ELMPTR* nxtptr);
VGK_API void C_mgqry_nexte2(ELMPTR ptr1, ELMPTR* ptr2);
VGK_API void C_mgqry_nextee(ELMPTR ptr1w, ELMPTR* ptr2w);
VGK_API void C_mgqry_bnexte(ELMPTR ptr1, ELMPTR* ptr2);
VGK_API void C_mgqry_bnexte2(ELMPTR ptr1, ELMPTR* ptr2);
VGK_API void C_mgqry_bnextee(ELMPTR ptr1w, ELMPTR* ptr2w);
VGK_API int32_t C_mgqry_nxtelm(int32_t elmgt, ELMPTR elmptr, ELMPTR* nxtptr);
VGK_API void C_mgqry_lstnx(ELMPTR ptr1w, ELMPTR* ptr2w);
// The owner whose new elements C_mgqry_lstnx walks in the current model
// (the current view or detail, or the part holder in parts mode); 0 when
// it walks none.
VGK_API int32_t vgk_lst_owner();
// Commits and discards of new elements so far (C_mgrpl_updat), in any model.
VGK_API uint32_t vgk_list_updates();
VGK_API void C_mgqry_lst2nx(ELMPTR ptr1, ELMPTR* ptr2);
VGK_API int32_t C_mgqry_update(int32_t nexlst);

// ---- end points, extents and the expanding walk (kernel/elements/mgends.cpp) -----
// First and last point and the direction at each end; iret 1 (with the
// points (0,0), (1,0) and directions (1,0)) for an element without ends.
VGK_API void C_mgqry_endpts(ELMPTR elmptr, double* point1, double* point2, double* vectr1, double* vectr2,
                            int32_t* iret);
// Widens the box by the element: iret 0, 1 a line too long or short to
// count, 2 a type without extents.
VGK_API void C_mgqry_elemnmx(ELMPTR elmptr, double* xmin, double* xmax, double* ymin, double* ymax, int32_t* iret);
// The next element with instances expanded (iopt mask: 1 dittos, 2 symbols,
// 4 parts, 8 shown only); dpsptr the outermost instance, axdata the axis of
// its level; {0, 0} at the end.
VGK_API void C_mgqry_nextall3(int32_t iopt, ELMPTR ptr1, ELMPTR* ptr2, ELMPTR* dpsptr, double* axdata);
// Extents of the whole drawing with instances expanded: iret 0, 2 empty.
VGK_API void C_mgqry_windall(double* xmin, double* xmax, double* ymin, double* ymax, int32_t* iret);
// Normalises a line, arc or spline after a transform: iret 0 written, 1
// degenerate (unchanged), 2 other type.
VGK_API void C_mgrpl_fixelm(ELMPTR elmptr, int32_t* iret);

// ---- erase, compaction and the commit of one owner's new-element list -------
VGK_API void C_mgers_erasee(ELMPTR ptr, int32_t* err);
// Data compaction of the active model (kernel/elements/mgpack.cpp): the
// status of making the active model current when that fails, else 0.
VGK_API int32_t C_mgrpl_pack();
// Detail numbers after the detail `number` left the detail list; 1 when
// number is positive. The display notice after details were renumbered.
VGK_API int32_t C_mgrpl_pack_detail_number(int32_t number);
VGK_API void C_mgrpl_pack_detail_disp(int32_t vord);
// Header compaction pieces (kernel/elements/mghdpack.cpp): the `work` word
// of every header below munint set to 0; the check (0 valid, 1 not; a stored
// 0 passes while hdstep is below 10) or, for hdstep 2 and 12, the conversion
// of the header pointer at word inptr of the header area (iopt 1) or of the
// data area (any other iopt).
VGK_API void C_mgrpl_clrwork();
VGK_API int32_t C_mgrpl_ptrcvt(int32_t iopt, int32_t inptr, int32_t hdstep);
// Header compaction of the current model (C_mgrpl_hdpack, in drmcall.h, is
// its frame on the active model): option 1 only checks, 2 drops trailing
// free headers without moving any; iret 0, 1 a stored pointer is invalid
// (nothing changed), 10 refused (a three-dimensional model).
VGK_API void C_mgrpl_hdpacx(int32_t option, int32_t* iret);
VGK_API void C_mgrpl_updat(int32_t nxtlst);

// ---- element copy (kernel/elements/mgcopy.cpp) ------------------------------------
// Copies ptr1 (any open model) into the active model as ptr2: iopt 0 plain
// (style and width settings suspended), 1 inheriting. err 0; 10 a compound
// of another model; 100 no room; 130 width refused; 150 other failure; or
// the pointer check's or the store's status.
VGK_API void C_mgcrt_cpyeltx(int32_t iopt, ELMPTR ptr1, int32_t* name, ELMPTR* ptr2, int32_t* err);
VGK_API void C_mgcrt_cpyelt(ELMPTR ptr1, int32_t* name, ELMPTR* ptr2, int32_t* err);
VGK_API void C_mgcrt_cpyelti(ELMPTR ptr1, int32_t* name, ELMPTR* ptr2, int32_t* err);
// 1 for a detail reference under the parts layer's conversion owner whose
// detail has sub type 100.
VGK_API int32_t C_mgcrt_cpyeltx_chkrdtl(ELMPTR elmptr);
// len words from word ptr1 of model mno1 to word ptr2 of model mno2 (header
// areas for iopt 1, data areas otherwise); the target model is current after.
VGK_API void C_mgcrt_cpydta(int32_t iopt, int32_t mno1, int32_t ptr1, int32_t mno2, int32_t ptr2, int32_t len);
VGK_API void C_mgcrt_cpcpdta(int32_t iopt, ELMPTR hptr1, int32_t ptr1, ELMPTR hptr2, int32_t ptr2, int32_t len);
// Gives ptr2 a copy of ptr1's data2 block (same model only; else 0).
VGK_API int32_t C_mgcrt_cpyablk(ELMPTR ptr1, ELMPTR ptr2);

// The erase of one element (kernel/elements/mgers.cpp): err 0 erased, 1
// invalid, 3 not permitted, barrier set, still in use or a fixed directory
// element, or the part clean-up's status. erasez: without the pattern and
// offset-spline steps and the modified mark; erasxx: the checks and the
// removal from every set; erasex: the physical erase.
VGK_API void C_mgers_erasez(ELMPTR ptr, int32_t* err);
VGK_API void C_mgers_erasxx(ELMPTR ptr, int32_t* err);
VGK_API void C_mgers_erasex(ELMPTR ptr, int32_t* err);
VGK_API void C_mgers_delhide(ELMPTR ptr);
// Unlinks an element from its owner's class chain (its own links stay).
VGK_API void C_mgrpl_updown(ELMPTR elmptr);
// Erases every temporary element (class 8) of the active model, each
// model's modified flag kept; nothing while the switch below is 1.
VGK_API void C_mgers_tmpers(void);
VGK_API int32_t C_mgers_SetNoTempEraseFlag(int32_t flag);  // 0 or 1; other values ignored
VGK_API int32_t C_mgers_GetNoTempEraseFlag(void);

// ---- set fix-up after copying (kernel/elements/mgsetfix.cpp) ----------------------------
// Rewires the copies of the new-element list: 0, 1 sets beyond the set
// limit removed, 2 a data2 record could not be written.
VGK_API int32_t C_mgrpl_setfix(int32_t iopt, int32_t setno);
VGK_API int32_t my_findmem(int32_t ptr1);
VGK_API int32_t my_findpar(int32_t ptr1);
// Puts elmptr2 in elmptr1's place in every user set (sub type 0, 1) and
// attribute element that holds elmptr1: 0 or the first failure.
VGK_API int32_t C_mgrpl_rplmem(ELMPTR elmptr1, ELMPTR elmptr2);
// Removes elmptr from attribute element attptr, both sides; an attribute
// element left empty is freed.
VGK_API void C_mgers_delatt(ELMPTR attptr, ELMPTR elmptr, int32_t* iret);
