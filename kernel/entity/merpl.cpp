// Detail, text and element-word updates: use counts of details and part
// holders, detail names, text payloads, the erase and hidden-line marks,
// the current axis of a part holder; the boundary records of a hatching.
//
// Writes the element given (its model made current); the detail names go
// into the detail's record 5007 and its cell (DTLCHK); reads KANJI.putsgt,
// SRPAT.nxeptr. Invariants:
//   1. Nothing is written past a block: a boundary record outside the
//      hatching's block and a text over 512 bytes are refused.
//   2. A use count is never stored below 0.
#include "elmtypes.h"
#include "merpl.h"
#include "cel_blocks.h"
#include "entity_int.h"
#include "entity_svc.h"
#include "neighbour_svc.h"
#include "nls_strk.h"
#include "nls_code.h"
#include "geometry_blocks.h"
#include <cstring>

namespace {

constexpr int32_t kUseCountWord = 26;   // detail and part holder
constexpr int32_t kCurAxisWord = 24;    // part holder
constexpr int32_t kDetailNameRecord = ATTR_5007;
constexpr int32_t kTextParamWords = 16;

bool is_type(ELMPTR p, int32_t t) { return entity_valid(p) && vgk_elm_type(p.hp) == t; }

int32_t put_word(ELMPTR p, int32_t n, int32_t v) { return C_mgrpl_replce_l(p, 1, n, &v) == 0 ? 0 : 1; }

// Sets (1), clears (0) or toggles (-1) status bit `bit` of p.
void status_bit(ELMPTR p, int32_t bit, int32_t onoff) {
  if (C_mltmi_micrnt(p.mno) != 0 || !vgk_is_used_hp(p.hp)) return;
  const int32_t i = p.hp + HW_STATUS;
  uint32_t w = uint32_t(vgk_h4(i));
  const uint32_t m = 1u << bit;
  if (onoff == 0) w &= ~m;
  else if (onoff == 1) w |= m;
  else if (onoff == -1) w ^= m;
  else return;
  vgk_h4_put(i, int32_t(w));
}

}  // namespace

void C_merpl_setersb(int32_t onoff, ELMPTR ptr) {
  if (!C_parts_modelm(ptr)) return;
  status_bit(ptr, VGK_ST_ERSB, onoff);
}

void C_merpl_sthiden(int32_t onoff, ELMPTR ptr) { status_bit(ptr, VGK_ST_HIDEN, onoff); }

int32_t C_merpl_addcnt(ELMPTR dito, int32_t num) {
  if (!entity_valid(dito)) return 1;
  const ELMPTR dt{dito.mno, vgk_payload(dito.hp, 11)};
  if (!is_type(dt, ELM_DETAIL)) return 1;
  const int32_t sum = vgk_payload(dt.hp, kUseCountWord) + num;
  return put_word(dt, kUseCountWord, sum < 0 ? 0 : sum);
}

int32_t C_merpl_chgdtcnt(ELMPTR dtptr, int32_t ditocnt) {
  if (!is_type(dtptr, ELM_DETAIL)) return 1;
  (void)put_word(dtptr, kUseCountWord, ditocnt);
  return 0;
}

int32_t C_merpl_chgpacnt(ELMPTR parts_ptr, int32_t parts_count) {
  if (!is_type(parts_ptr, ELM_PART_HOLDER)) return 1;
  (void)put_word(parts_ptr, kUseCountWord, parts_count);
  return 0;
}

int32_t C_merpl_ptdlnm(ELMPTR dtlhdr, const char* dtlname, int32_t* iret) {
  *iret = 1;
  if (!entity_valid(dtlhdr)) return 1;
  auto single = [](char c) { return NLS_code_sbcschk(0, static_cast<unsigned char>(c)) == 1; };
  int32_t s = 0;
  for (int32_t k = 0; k < 8; ++k)
    if (single(dtlname[k]) && dtlname[k] != ' ') s = k + 1;
  // Every detail cell, own cell included (a linear walk of the chain).
  for (const DTL_DEF_ADMCELL* c = DTLCHK[MD.cmno - 1].cell_head; c; c = c->next) {
    if (c->inf.ptr == 0) continue;
    int32_t last = 8;
    for (int32_t k = 0; k < 9; ++k)
      if (single(c->inf.name[k])) last = k;
    const int32_t L = std::min(std::max(s, last), int32_t(8));
    if (std::memcmp(dtlname, c->inf.name, size_t(L)) == 0) return 1;
  }
  int32_t rec[3] = {int32_t(8u << 16), 0, 0};
  char name[8];
  std::memset(name, ' ', 8);
  std::memcpy(name, dtlname, size_t(s));
  std::memcpy(&rec[1], name, 8);
  if (int32_t st = C_mgrpl_repadta(dtlhdr, 1, kDetailNameRecord, 3, rec); st != 0) return st;
  C_mltmi_miattr(dtlhdr.mno, 8, 1);
  dtl_def_adminf cell{};
  int32_t pos = 0;
  C_cel_gtdtinf(1, dtlhdr.hp, &cell, &pos);
  cell.ptr = dtlhdr.hp;
  std::memset(cell.name, 0, sizeof cell.name);
  std::memcpy(cell.name, name, 8);
  *iret = 0;
  return C_cel_addtinf(1, dtlhdr.hp, &cell, &pos);
}

void C_merpl_puttxt(int32_t iopt, const double* txdata, const int32_t* txprms, int32_t nchars, const char* string,
                    ELMPTR* txtptr, int32_t* iret) {
  if (nchars < 0 || iopt < 1 || iopt > 3) return;
  if (nchars > VGK_TEXT_MAX_BYTES) {
    *iret = 1;
    return;
  }
  const int32_t n = (nchars + 3) / 4;
  int32_t sub = KANJI.putsgt;
  if (iopt == 2) {
    if (!entity_valid(*txtptr)) {
      *iret = 1;
      return;
    }
    sub = vgk_elm_subtype(txtptr->hp);
  }
  // Characters over the blanks of the text's kind.
  char chars[VGK_TEXT_MAX_BYTES];
  if (sub == 0 || sub == 3 || sub == 4 || sub == 5) {
    std::memset(chars, ' ', sizeof chars);
  } else {
    const char* blank = NLS_code_object(sub, "\x81\x40");
    for (int32_t k = 0; k + 1 < VGK_TEXT_MAX_BYTES; k += 2) {
      chars[k] = blank[0];
      chars[k + 1] = blank[1];
    }
  }
  std::memcpy(chars, string, size_t(nchars));

  int32_t words[kTextParamWords + VGK_TEXT_MAX_BYTES / 4] = {};
  auto put_double = [&](int32_t at, double v) { std::memcpy(&words[at], &v, sizeof v); };
  auto param = [&](int32_t k) {  // parameters 1-5: single-precision reals
    float f;
    std::memcpy(&f, &txprms[k - 1], sizeof f);
    return double(f);
  };
  int32_t p[9];
  std::memcpy(p, txprms + 5, sizeof p);  // parameters 6-14
  put_double(0, param(1));
  C_meqry_txtp2(0, &words[2], &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]);
  put_double(3, txdata[0]);
  put_double(5, txdata[1]);
  put_double(7, param(2));
  C_meqry_txtp6(0, &words[9], &p[7], &p[8]);
  put_double(10, param(3));
  put_double(12, param(4));
  put_double(14, param(5));
  std::memcpy(&words[kTextParamWords], chars, size_t(4 * n));

  if (iopt == 2) {
    C_mgrpl_repdat(*txtptr, n + kTextParamWords, words, iret);
    return;
  }
  const int32_t end1 = NLS_code_aspcksgt(0, sub) == 1 ? 0 : NLS_code_nltype_gettext();
  int32_t hd[8] = {ELM_TEXT, sub, 1, 0, 0, 0, end1, 0};
  int32_t name = 0;
  if (iopt == 1) C_mgcrt_stoelm_l(hd, n + kTextParamWords, words, &name, txtptr, iret);
  else C_mgcrt_stoelt_l(hd, n + kTextParamWords, words, &name, txtptr, iret);
}

void C_merpl_stpcaptr(ELMPTR parts_h_ptr, int32_t cur_axis_ptr) {
  const int32_t active = MD.amno;
  if (!vgk_model_valid(parts_h_ptr.mno) || C_mltmi_miactv(parts_h_ptr.mno) != 0) return;
  const int32_t modified = C_mltmi_miqatr(parts_h_ptr.mno, 8);
  if (C_mltmi_micrnt(parts_h_ptr.mno) == 0 && vgk_is_used_hp(parts_h_ptr.hp)) {
    const EntityList b = entity_block(parts_h_ptr.hp, HW_DATA1);
    if (b.a != 0 && b.len > kCurAxisWord + 2) vgk_d4_put(b.a + 2 + kCurAxisWord, cur_axis_ptr);
  }
  C_mltmi_miattr(parts_h_ptr.mno, 8, modified);
  if (vgk_model_valid(active)) (void)C_mltmi_miactv(active);
}

void C_merpl_ptbelm(int32_t iopt, ELMPTR ic, int32_t /*ielm*/, const double* data, int32_t* iret) {
  *iret = 1;
  if ((iopt != 2 && iopt != 3) || !is_type(ic, ELM_HATCH)) return;
  // The member at the member cursor: five doubles and the flag after its type word.
  const int64_t pos = int64_t(SRPAT.nxeptr[0]) + 1;
  const int32_t words = ARF_MEMBER_WORDS - 1;
  const EntityList b = entity_block(ic.hp, HW_DATA1);
  if (b.a == 0 || pos <= ARF_FIRST_BOUNDARY || pos + words > b.len - 2) return;
  int32_t w[ARF_MEMBER_WORDS - 1];
  std::memcpy(w, data, sizeof w);
  for (int32_t k = 0; k < words; ++k) vgk_d4_put(b.a + 2 + int32_t(pos) + k, w[k]);
  C_mltmi_miattr(ic.mno, 8, 1);
  *iret = 0;
}
