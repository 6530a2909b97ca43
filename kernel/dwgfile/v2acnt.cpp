// The version-2 size account of the current version-3 model: how many
// header words and single- and double-precision data words its elements
// would take in version-2 form, checked against the version-2 limits while
// a version-2 model type is in force.
//
// Reads the current model (bounded word accessors), DRWMODE, V2V3MD
// limits and MDCVT.mdl3D_cvt_flag; writes V2V3MD.numint/smdatao/mdatao and
// saves them with the model (C_mltmi_micsav).
#include "dwgfile.h"
#include "drfprm.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "subcore.h"
#include "v2v3.h"
#include "vgparams.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

struct Size {
  int32_t s = 0, d = 0;
};

bool in(int32_t v, std::initializer_list<int32_t> l) { return std::find(l.begin(), l.end(), v) != l.end(); }
int32_t lo(int32_t w) { return int32_t(uint32_t(w) & 0xFFFFu); }
int32_t hi(int32_t w) { return int32_t(uint32_t(w) >> 16); }

bool excluded(int32_t gt) { return in(gt, {3030, 3031, 3032, 3131, 3300, 3400, 3410}); }

// Hatching pattern of block `at` (a words); code 3 gives a, a.
int32_t C_cont_patt(int32_t at, int32_t a, Size* z) {
  const int32_t loops = hi(vgk_d4(at + 2));
  int32_t s = 10, d = 18, n = 0;
  for (int32_t p = 19; p < a;) {
    const int32_t len = lo(vgk_d4(at + p));
    if (len < 1 || p + len > a) return 3;
    int32_t prev = -1;
    bool first = true;
    for (int32_t r = p + 1; r + 12 <= p + len; r += 12) {
      const int32_t kind = hi(vgk_d4(at + r));
      if (kind != 2 && kind != 3) return 3;
      if (first) s += 1, d += 1, first = false;
      if (kind == 2) s += 2, d += 4;
      else s += 5, d += 10;
      if (kind != prev) {
        if (kind == 2) s += 3, d += 5;
        else s += 1, d += 1;
      }
      prev = kind;
    }
    ++n;
    p += len;
  }
  if (n != loops) return 3;
  *z = {s, d};
  return 0;
}

// Pattern-boundary table of block `at`.
int32_t C_cont_cvtpb(int32_t at, int32_t a, Size* z) {
  const int32_t w = vgk_d4(at + 6);
  const int32_t c = hi(w);
  if (lo(w) != 3 * c + 1) return 3;
  int32_t f = 1, index = 1;
  for (int32_t p = 7 + 3 * c; p < a;) {
    const int32_t m = lo(vgk_d4(at + p));
    if (m < 1 || p + m > a) return 3;
    f += m == 10 ? 6 : (m - 2) / 2 + 2;
    index += m;
    p += m;
  }
  *z = {f + 4 * c + 5, index + 5 * c + 5};
  return 0;
}

// A symbol's member list: members not of type 2, and of type 2.
int32_t C_cont_cvt_sp_sym(int32_t hp, int32_t at, int32_t a, Size* z) {
  if (vgk_d4(at + 1) != hp) return 3;
  const int32_t count = vgk_d4(at + 2);
  if (count < 0 || count + 3 > a) return 3;
  int32_t n = 0, i = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t m = vgk_d4(at + 3 + k);
    (m > 0 && m < MODEL.munint && vgk_elm_type(m) == 2 ? i : n) += 1;
  }
  const int32_t v = (n + 4) / 2 + (i > 0 ? (i + 4) / 2 : 0);
  *z = {v, v};
  return 0;
}

// A three-dimensional set element (10605) by its block length.
int32_t C_cont_3dset(int32_t a) { return a == 7 ? 6 : a == 16 ? 12 : a == 12 ? 8 : a - 1; }

// Data words of a three-dimensional element (type 10000 and above).
int32_t C_V2_mdlen_sub_3d(int32_t gt, int32_t a, Size* z) {
  if (!MDCVT.mdl3D_cvt_flag) return 0;
  int32_t d = 0;
  if (in(gt, {10100, 10120, 10200, 10201, 10210, 10220, 10230, 10231, 10232, 10240, 10300, 10310, 10320, 10330,
              10340, 10341, 10400, 10500, 10510, 10600, 10635, 10840, 10850}))
    d = a - 1;
  else if (in(gt, {10610, 10611, 10620, 10630, 10820})) d = (a + 1) / 2;
  else if (in(gt, {10000, 10800, 10810, 10811})) d = a / 2;
  else if (gt == 10605) d = C_cont_3dset(a);
  else if (gt == 10821) d = a == 30 ? 15 : 13;
  *z = {0, d};
  return 0;
}

// The rules of the converted forms, by block length a.
Size C_cont_cvtl1(int32_t a) { return {(a - 4) / 2 + 2, a - 2}; }
Size C_cont_cvtl2(int32_t gt, int32_t a) { return gt == 15 ? Size{(a + 1) / 2, a - 1} : Size{7, 12}; }
Size C_cont_cvtm3(int32_t a) { return {(a + 1) / 2, (a + 1) / 2}; }
Size C_cont_parts() { return {15, 20}; }
Size C_cont_cvtg() { return {47, 89}; }
int32_t C_cont_cvtm1(int32_t a, Size* z) {
  if (a != 37) return 3;
  *z = {24, 25};
  return 0;
}
Size C_cont_cvtm2(int32_t a) { return {a / 2, a / 2}; }
Size C_cont_cvtm4(int32_t a) { return {(a - 2) / 4 * 2 + 1, (a - 2) / 4 * 2 + 1}; }
Size C_cont_cvtm5() { return {15, 15}; }
Size C_cont_cvtsh() { return {15, 15}; }
Size C_cont_cvtm7(int32_t a) { return a == 30 ? Size{15, 15} : Size{13, 13}; }
Size C_cont_cvtat(int32_t a) { return a - 4 > 22 ? Size{5, 5} : Size{a - 2, a - 2}; }
Size C_cont_cvtpt(int32_t a) { return {((a - 2) / 2 * 3 + 1) / 2 + 1, ((a - 2) / 2 * 3 + 1) / 2 + 1}; }
Size C_cont_cvtlw(int32_t a) { return {a - 1, a - 1}; }
Size C_cont_cvtov(int32_t a) { return {(a - 2) / 13 * 8 + 1, (a - 2) / 13 * 8 + 1}; }

// Data words of an element below type 10000, by the rules of its type.
int32_t C_V2_mdlen_sub_2d(int32_t gt, int32_t sgt, int32_t a, int32_t hp, int32_t at, Size* z) {
  auto both = [&](int32_t v) { *z = {v, v}; };
  if (in(gt, {1, 2, 3, 21, 25, 2000, 3006, 3017}) || (gt == 15 && sgt == 3) || (gt == 2002 && in(sgt, {2, 5, 6, 7})))
    *z = {(a - 2) / 2 + 1, a - 1};
  else if (gt == 1000 || gt == 1010) *z = {a - 8, a - 1};
  else if (gt == 2005) *z = {a - 9, a - 1};
  else if (gt == 3009) *z = a == 6 ? Size{3, 5} : a == 10 ? Size{5, 9} : a == 16 ? Size{8, 15} : Size{};
  else if (gt == 3100) both(std::min(a - 1, 95));
  else if (gt == 15 && in(sgt, {0, 1, 4})) *z = C_cont_cvtl1(a);
  else if (gt == 15 && sgt == 2) *z = C_cont_cvtl2(gt, a);
  else if (gt == 2001 || (gt == 2002 && in(sgt, {0, 1, 3, 4}))) *z = C_cont_cvtl2(gt, a);
  else if (gt == 3018 && (sgt == 2 || sgt == 3)) {
    if (at == 0) both(a / 2);
    else return C_cont_cvt_sp_sym(hp, at, a, z);
  } else if (gt == 3003 || (gt == 3011 && sgt <= 2) || gt == 3012 || (in(gt, {3015, 3016}) && sgt >= 1 && sgt <= 29) ||
             (gt == 3018 && sgt >= 1 && sgt <= 5) || (gt >= 9000 && gt <= 9500))
    *z = C_cont_cvtm3(a);
  else if (gt == 2003) *z = C_cont_parts();
  else if (gt == 2004) *z = C_cont_cvtg();
  else if (gt == 2110) {
    if (at == 0) both(a);
    else if (C_cont_patt(at, a, z) != 0) return both(a), 3;
  } else if (gt == 3001) {
    return C_cont_cvtm1(a, z);
  } else if (gt == 3002) *z = C_cont_cvtm2(a);
  else if (gt == 3004) *z = C_cont_cvtm4(a);
  else if (gt == 3005) *z = C_cont_cvtm5();
  else if (gt == 3099) *z = C_cont_cvtsh();
  else if (gt == 3007) *z = C_cont_cvtm7(a);
  else if (gt == 3008) *z = C_cont_cvtat(a);
  else if (gt == 3110) *z = C_cont_cvtpt(a);
  else if (gt == 3111) {
    if (at == 0) both(a);
    else if (C_cont_cvtpb(at, a, z) != 0) return both(a), 3;
  } else if (gt == 3120) *z = C_cont_cvtlw(a);
  else if (gt == 3200) *z = C_cont_cvtov(a);
  return 0;
}

// Data words of a block of length a (the two-word head included). `at` is
// the block of an existing element hp, or 0 for a record not yet stored.
int32_t C_V2_mdlen_sub(int32_t gt, int32_t sgt, int32_t a, int32_t hp, int32_t at, Size* z) {
  *z = {};
  if (excluded(gt)) return 0;
  if (gt >= 10000) return C_V2_mdlen_sub_3d(gt, a, z);
  return C_V2_mdlen_sub_2d(gt, sgt, a, hp, at, z);
}

int32_t header_words(int32_t gt, int32_t sgt) { return gt == 3018 && (sgt == 2 || sgt == 3) ? 12 : 6; }

bool no_form(int32_t gt) { return excluded(gt) || (gt >= 10000 && !MDCVT.mdl3D_cvt_flag); }

int32_t block_len(int32_t p) { return p > 0 ? vgk_d4(p) : 0; }

// The set and attribute blocks of element hp.
void C_msetat(int32_t gt, int32_t hp, Size* z) {
  if (gt != 3001 && gt != 3007) {
    if (gt != 10821) {
      const int32_t sl = block_len(vgk_h4(hp + HW_SET));
      if (sl > 0) z->s += (sl + 1) / 2, z->d += (sl + 1) / 2;
    }
    const int32_t al = block_len(vgk_h4(hp + HW_ATTRIB));
    if (al > 0) z->s += (al + 1) / 2, z->d += (al + 1) / 2;
  }
}

// The second data block of element hp.
void C_mdata2(int32_t gt, int32_t hp, Size* z) {
  if (gt != 3007 && gt != 10821) {
    const int32_t l2 = block_len(vgk_h4(hp + HW_DATA2));
    if (l2 > 0) z->s += l2 - 1, z->d += l2 - 1;
  }
}

// Sizes of element hp of the current model: 0, or the rule's code.
int32_t element_size(int32_t hp, int32_t* h, Size* z) {
  *h = 0;
  *z = {};
  const int32_t gt = vgk_elm_type(hp), sgt = vgk_elm_subtype(hp) & 0x1F;
  if (no_form(gt)) return 0;
  if (gt == 2000) {
    const int32_t owner = vgk_h4(hp + HW_VIEW);
    if (owner > 0 && owner < MODEL.munint && vgk_elm_type(owner) == ELM_PART_HOLDER) return 0;
  }
  const int32_t at = vgk_h4(hp + HW_DATA1);
  const int32_t a = at > 0 ? vgk_d4(at) : 0;
  if (at <= 0 || a < 2 || int64_t(at) + a - 1 > MD4D.len) return 3;
  if (const int32_t r = C_V2_mdlen_sub(gt, sgt, a, hp, at, z); r != 0) return r;
  *h = header_words(gt, sgt);
  C_msetat(gt, hp, z);
  C_mdata2(gt, hp, z);
  return 0;
}

bool over(int64_t v, int32_t limit) { return v > limit; }

}  // namespace

extern "C" {

int32_t C_V2_mdlen(ELMPTR ptr, int32_t* h, int32_t* s, int32_t* d) {
  *h = *s = *d = 0;
  int32_t err = 1;
  C_mgqry_ptrchk(ptr, &err);
  if (err != 0) return 2;
  if (C_mgqry_getinrfb(ptr) != 0 || C_mltmi_micrnt(ptr.mno) != 0) return 0;
  Size z;
  const int32_t r = element_size(ptr.hp, h, &z);
  *s = z.s;
  *d = z.d;
  return r;
}

void C_V2_mdlen1(int32_t gt, int32_t subgt, int32_t length, const int32_t*, int32_t* hlen, int32_t* dlens,
                 int32_t* dlend) {
  *hlen = *dlens = *dlend = 0;
  gt = std::abs(gt);
  if (V2V3MD.ref_parts_count != 0 || no_form(gt)) return;
  Size z;
  if (C_V2_mdlen_sub(gt, subgt & 0x1F, length + 2, 0, 0, &z) != 0) return;
  *hlen = header_words(gt, subgt & 0x1F);
  *dlens = z.s;
  *dlend = z.d;
}

int32_t C_V2_v2acnt(int32_t, int32_t n, int32_t s, int32_t d) {
  // Nothing while a symbol is being created (the flag C_fksy1_gtcrtsym answers).
  if (V2V3MD.ref_parts_count != 0 || SYCOM.create_sym_elm != 0) return 0;
  const int32_t hmax = V2V3MD.mhamax, dmax = V2V3MD.mdamax;
  if (over(int64_t(V2V3MD.numint) + 6 * int64_t(n), hmax)) return 100;
  const bool fits1 = !over(int64_t(V2V3MD.mdatao[0]) + d, dmax), fits2 = !over(int64_t(V2V3MD.mdatao[1]) + d, dmax);
  if (!fits1 && !fits2) return 100;
  if (over(int64_t(V2V3MD.smdatao[0]) + s, dmax)) return 100;
  V2V3MD.numint += 6 * n;
  (fits1 ? V2V3MD.mdatao[0] : V2V3MD.mdatao[1]) += d;
  V2V3MD.smdatao[0] += s;
  return 0;
}

void C_V2_v2flck(int32_t, int32_t n, int32_t len, int32_t* iret) {
  *iret = 0;
  if (V2V3MD.ref_parts_count != 0) return;
  const int32_t hmax = V2V3MD.mhamax, dmax = V2V3MD.mdamax;
  if (over(int64_t(V2V3MD.numint) + 6 * int64_t(n), hmax) ||
      (over(int64_t(V2V3MD.mdatao[0]) + len, dmax) && over(int64_t(V2V3MD.mdatao[1]) + len, dmax)) ||
      over(int64_t(V2V3MD.smdatao[0]) + len, dmax))
    *iret = 100;
}

int32_t C_V2_symnocnt() {
  const int32_t m = MD.cmno;
  if (!vgk_model_valid(m)) return 0;
  const int32_t prev_active = MD.amno;
  C_mltmi_miactv(m);
  C_mltmi_micrnt(m);
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list) == 0) {
    const int32_t at = vgk_h4(list.hp + HW_DATA1);
    const int32_t words = std::min(at > 0 ? vgk_d4(at) - 2 : 0, 1500);
    const int32_t steps = MODEL.munint / 12 + 8;  // no chain is longer than the header area
    for (int32_t g = 0; g + 4 <= words; g += 4) {
      const int32_t det = vgk_d4(at + 2 + g);
      if (det <= 0 || det >= MODEL.munint || (det - 1) % 12 != 0 || vgk_elm_type(det) != ELM_DETAIL) continue;
      const int32_t db = vgk_h4(det + HW_DATA1);
      if (db <= 0) continue;
      // Every element of the detail's eight class chains.
      for (int32_t c = 0; c < 8; ++c) {
        int32_t e = vgk_d4(db + 2 + 3 * c);
        for (int32_t n = 0; e != det && e > 0 && e < MODEL.munint && (e - 1) % 12 == 0 && n < steps; ++n) {
          C_mgrpl_setsymb(1, ELMPTR{m, e});
          e = vgk_h4(e + HW_DOWN);
        }
      }
    }
  }
  if (prev_active != 0 && vgk_model_valid(prev_active)) C_mltmi_miactv(prev_active);
  C_mltmi_micrnt(m);
  return 0;
}

int32_t C_V2_v2dchk() {
  if (!vgk_model_valid(MD.cmno)) return 0;
  if (VGPF3.symcnt == 0) C_V2_symnocnt();  // the setting C_init1_gtsymcnt answers
  const int32_t dmax = V2V3MD.mdamax;
  int64_t headers = 1, single = 1, dbl[2] = {1, 1};
  auto count = [&](int32_t hp) {
    int32_t h = 0, s = 0, d = 0;
    if (C_V2_mdlen(ELMPTR{MD.cmno, hp}, &h, &s, &d) != 0) return;
    headers += h;
    single += s;
    (dbl[0] + d <= dmax ? dbl[0] : dbl[1]) += d;
  };
  // Elements in data order, each once (headers at or past munint count as
  // done), when a done table of one bit a header can be had; otherwise in
  // header order. Both give the same counts while nothing spills to area 2.
  const int32_t munint = MODEL.munint;
  const int32_t halfwords = (std::max(munint - 1, 0) / 12 + 15) / 16;
  auto* done = halfwords * 2 <= 65000 ? static_cast<uint16_t*>(C_subcore_malloc(halfwords * 2)) : nullptr;
  if (done) {
    std::memset(done, 0, size_t(halfwords) * 2);
    for (int32_t w = 1; w < MODEL.mdatao && w <= MD4D.len;) {
      const int32_t b = vgk_d4(w);
      if (b <= 0) {
        ++w;
        continue;
      }
      const int32_t hp = vgk_d4(w + 1);
      w += b;
      if (hp <= 0 || hp >= munint || (hp - 1) % 12 != 0) continue;
      const int32_t k = (hp - 1) / 12;
      uint16_t& bits = done[k / 16];
      const uint16_t bit = uint16_t(0x8000u >> (k % 16));
      if (bits & bit) continue;
      bits = uint16_t(bits | bit);
      if (vgk_h4(hp + HW_DATA1) > 0) count(hp);
    }
    C_subcore_free(done);
  } else {
    for (int32_t hp = 1; hp < munint; hp += 12)
      if (vgk_h4(hp + HW_DATA1) > 0) count(hp);
  }
  V2V3MD.numint = int32_t(std::min<int64_t>(headers, INT32_MAX));
  V2V3MD.smdatao[0] = int32_t(std::min<int64_t>(single, INT32_MAX));
  V2V3MD.mdatao[0] = int32_t(std::min<int64_t>(dbl[0], INT32_MAX));
  V2V3MD.mdatao[1] = int32_t(std::min<int64_t>(dbl[1], INT32_MAX));
  C_mltmi_micsav(1, MD.cmno);
  if (C_sgldbl_qrymtype() == 3) {  // limits of 0: none configured
    const bool hfull = V2V3MD.v3_mhamax > 0 && MODEL.munint > V2V3MD.v3_mhamax;
    const bool dfull = V2V3MD.v3_mdamax > 0 && MODEL.mdatao > V2V3MD.v3_mdamax;
    return hfull || dfull ? 100 : 0;
  }
  return (V2V3MD.numint > V2V3MD.mhamax || single > dmax || dbl[0] > dmax || dbl[1] > dmax) ? 100 : 0;
}

}  // extern "C"
