// Conversion of the current version-2 image into a new version-3 model:
// elements in the order of their first block (one pass over each data
// area), headers at mapped positions, the free-header chain, the structure
// elements version 2 lacks (part-holder list, part holders, plot element),
// the colour table and the drawing header record.
//
// Reads the current version-2 image, DRMCM_V2, MDCVT.model_ver/
// mdl3D_cvt_flag, MIMG1 limits, VGCOLTBL; writes a new version-3 model
// (MODEL, its areas and record) and MDCVT.ref_entity.
#include "v2cvt_int.h"
#include "dwgfile.h"
#include "elmtypes.h"
#include "group.h"
#include "mdlrecvr.h"
#include "meqry.h"
#include "mltmi.h"
#include "subcore.h"
#include "v2drmcm.h"
#include <algorithm>
#include <cstring>

using namespace v2cvt;

namespace {

constexpr int32_t kUnlimited = 0x0A000000;
constexpr int32_t kSlack = 4096;

int32_t hlimit() { return MIMG1.mhamax > 0 ? MIMG1.mhamax : kUnlimited; }

// Writes to the version-3 model, growing its areas in steps.
bool ensure(int32_t m, int32_t opt, int64_t words) {
  const VGK_WORDVIEW& v = opt == 0 ? MD4H : MD4D;
  if (words <= v.len) return true;
  if (words > kUnlimited) return false;
  if (C_mltmi_miexp(m, opt, int32_t(std::min<int64_t>(words + kSlack, kUnlimited))) != 0) {
    C_subcore_msgflg(4);
    return false;
  }
  if (opt == 0) {
    MODEL.mhasiz = MD4H.len;
    if (C_group_makgpbit(int32_t(words / 12)) != 0) C_subcore_msgflg(4);
  } else {
    MODEL.mdasiz = MD4D.len;
  }
  return true;
}

void put_header(int32_t m, int32_t hp, const int32_t* h) {
  if (hp <= 0 || !ensure(m, 0, int64_t(hp) + HW_WORDS - 1)) return;
  for (int32_t k = 0; k < HW_WORDS; ++k) MD4H.base[hp - 1 + k] = h ? h[k] : 0;
}

// Appends a block at *next; its start word, or 0 when the area cannot grow.
int32_t put_block(int32_t m, int32_t* next, const Blk& b) {
  if (b.empty()) return 0;
  const int32_t at = *next;
  *next += int32_t(b.size());
  if (!ensure(m, 1, int64_t(at) + int64_t(b.size()) - 1)) return 0;
  std::memcpy(&MD4D.base[at - 1], b.data(), b.size() * sizeof(int32_t));
  return at;
}

// Reads block `at` of element hp in area `area` of the version-2 image.
// 0, or 4 (too long) / 5 (missing, foreign or past its area) for a required block.
int32_t read_block(int32_t area, int32_t at, uint16_t hp, bool required, Blk& out) {
  out.clear();
  if (at == 0) return required ? 5 : 0;
  const int32_t head = vgk_v2_word(area, at);
  const int32_t len = lo(head);
  if (hi(head) != hp || len == 0) return required ? 5 : 0;
  if (len > int32_t(kMaxBlock)) return 4;
  if (int64_t(at) + len > vgk_v2_used(area) || int64_t(at) + len - 1 > vgk_v2_words(area)) return required ? 5 : 0;
  out.resize(size_t(len));
  for (int32_t k = 0; k < len; ++k) out[size_t(k)] = vgk_v2_word(area, at + k);
  return 0;
}

bool valid_v2(uint32_t hp, uint32_t munint) { return hp != 0 && hp < munint && (hp - 1) % 6 == 0; }

// A header from the free chain, or a new one at munint; 0 when none.
int32_t C_cvt_main_incr_mdlh(int32_t m) {
  if (MODEL.mfree != MODEL.munint && MODEL.mfree > 0 && MODEL.mfree < MODEL.munint) {
    const int32_t h = MODEL.mfree;
    MODEL.mfree = vgk_h4(h);
    if (MODEL.mfree <= 0 || MODEL.mfree > MODEL.munint) MODEL.mfree = MODEL.munint;
    return h;
  }
  const int32_t h = MODEL.munint;
  if (int64_t(h) + 12 > hlimit()) return -1;
  MODEL.munint += 12;
  if (MODEL.mfree == h) MODEL.mfree = MODEL.munint;
  ensure(m, 0, int64_t(MODEL.munint) + 11);
  return h;
}

int32_t model_block() { return vgk_h4(1 + HW_DATA1); }

void header_of(int32_t* h, int32_t gt, int32_t sgt, int32_t data1) {
  std::fill(h, h + HW_WORDS, 0);
  h[HW_SGTGT] = pack(uint32_t(sgt) << 8, uint32_t(gt));
  h[HW_DATA1] = data1;
}

// The part-holder list; its block's start word in *list_at.
int32_t C_cvt_main_parts(int32_t m, int32_t* next, int32_t limit, int32_t* list_at) {
  const int32_t nref = MDCVT.ref_entity;
  if (int64_t(*next) + nref + 3 > limit) return 100;
  int32_t list = 61;
  if (MDCVT.model_ver != 0) {
    list = C_cvt_main_incr_mdlh(m);
    if (list < 0) return 100;
    if (list == 0) return 5;
  }
  Blk lb(size_t(nref) + 3, 0);
  lb[0] = nref + 3;
  lb[1] = list;
  lb[2] = nref;
  const int32_t la = put_block(m, next, lb);
  int32_t h[HW_WORDS];
  header_of(h, ELM_PARTS_LIST, 0, la);
  h[HW_STATUS] = 5;
  put_header(m, list, h);
  if (const int32_t mb = model_block(); mb > 0 && vgk_d4(mb) >= 37) vgk_d4_put(mb + 36, list);
  *list_at = la;
  return 0;
}

// Holders: one for each placed part, in header order, entered in the
// part-holder list whose block starts at la.
int32_t C_cvt_main_parts_header(int32_t m, int32_t* next, int32_t limit, int32_t la) {
  const int32_t nref = MDCVT.ref_entity;
  int32_t h[HW_WORDS];
  int32_t done = 0;
  for (int32_t hp = 1; hp < MODEL.munint && done < nref; hp += 12) {
    if (vgk_elm_type(hp) != 2003) continue;
    const int32_t e = vgk_h4(hp + HW_DATA1);
    if (e <= 0 || vgk_d4(e) != 63) continue;
    const int32_t g = C_cvt_main_incr_mdlh(m), hm = C_cvt_main_incr_mdlh(m);
    if (g < 0 || hm < 0) return 100;
    if (g == 0 || hm == 0) return 5;
    if (int64_t(*next) + 12 > limit) return 100;
    Blk axis(12, 0);
    axis[0] = 12;
    axis[1] = g;
    for (int32_t k = 0; k < 10; ++k) axis[size_t(2 + k)] = vgk_d4(e + 2 + k);
    const int32_t aa = put_block(m, next, axis);
    header_of(h, 2000, 0, aa);
    h[HW_VIEW] = h[HW_UP] = h[HW_DOWN] = hm;
    put_header(m, g, h);
    // Split the composite: the part keeps words 0..13, the holder's data
    // block is words 14..46, its second data block words 47..62.
    vgk_d4_put(e, 14);
    vgk_d4_put(e + 13, hm);
    vgk_d4_put(e + 15, hm);
    for (int32_t s = 0; s < 8; ++s)
      for (int32_t k = 0; k < 3; ++k) vgk_d4_put(e + 16 + 3 * s + k, s == 4 ? g : hm);
    const int32_t tail[7] = {0, 0, 1, 0, 0, g, hp};
    for (int32_t k = 0; k < 7; ++k) vgk_d4_put(e + 40 + k, tail[k]);
    vgk_d4_put(e + 48, hm);
    header_of(h, ELM_PART_HOLDER, 30, e + 14);
    h[HW_DATA2] = e + 47;
    put_header(m, hm, h);
    vgk_d4_put(la + 3 + done, hm);
    ++done;
  }
  return 0;
}

// The plot element.
int32_t C_cvt_main_plot(int32_t m, int32_t* next, int32_t limit) {
  int32_t h[HW_WORDS];
  if (int64_t(*next) + 38 > limit) return 100;
  int32_t plot = 73;
  if (MDCVT.model_ver != 0) {
    plot = C_cvt_main_incr_mdlh(m);
    if (plot < 0) return 100;
    if (plot == 0) return 5;
  }
  Blk pb(38, 0);
  pb[0] = 38;
  pb[1] = plot;
  pb[2] = 1;
  const bool on = DRMCM_V2.pltflg != 0;
  pb[3] = on ? 1 : 0;
  const float vals[12] = {float(DRMCM_V2.plt000), DRMCM_V2.pltptx, DRMCM_V2.pltpty, DRMCM_V2.pltscl,
                          DRMCM_V2.pltagl,        DRMCM_V2.pltnot, DRMCM_V2.plthit, DRMCM_V2.pltwth,
                          DRMCM_V2.plthix,        DRMCM_V2.plthiy, DRMCM_V2.pltwdx, DRMCM_V2.pltwdy};
  for (int k = 0; k < 12; ++k) {
    double d = on ? double(vals[k]) : 0.0;
    if (!on && k == 5) d = DRMCM_V2.pltnot == 0 ? 1.0 : double(DRMCM_V2.pltnot);
    std::memcpy(&pb[size_t(4 + 2 * k)], &d, 8);
  }
  char name[20];
  if (on) std::memcpy(name, DRMCM_V2.pltpfn, 20);
  else std::memset(name, ' ', 20);
  std::memcpy(&pb[28], name, 20);
  const int32_t pa = put_block(m, next, pb);
  header_of(h, 3300, 0, pa);
  put_header(m, plot, h);
  if (const int32_t mb = model_block(); mb > 0 && vgk_d4(mb) >= 34) vgk_d4_put(mb + 33, plot);
  return 0;
}

// A colour map of the five older system colours (byte 7 of its record)
// gets the four newer ones appended after its last entry, which completes
// a map converted from a full older table.
void C_cvt_v2v3_colr() {
  ELMPTR ct{};
  if (C_meqry_getmdlh(3100, &ct) != 0) return;
  int32_t rec[131 + 4] = {}, len = 0;
  if (C_mgqry_retadta(ct, 131, 1, 5004, &len, rec) != 0 || len < 2 || len >= 131) return;
  uint8_t* count = reinterpret_cast<uint8_t*>(rec) + 7;
  if (*count != 5) return;
  int32_t rgb[4][3] = {{100, 0, 100}, {71, 0, 0}, {0, 86, 100}, {43, 29, 33}};
  for (int k = 0; k < 4; ++k) {
    const int32_t* c = VGCOLTBL.ColorMap[125 + k];
    if (c[0] != -1)
      for (int j = 0; j < 3; ++j) rgb[k][j] = int32_t(std::clamp(c[j], 0, 255) * 100 / 255.0 + 0.5);
    rec[len + k] = int32_t(uint32_t(rgb[k][0]) | uint32_t(rgb[k][1]) << 8 | uint32_t(rgb[k][2]) << 16);
  }
  *count = 9;
  (void)C_mgrpl_repadta(ct, 1, 5004, len + 4, rec);
}

void C_cvt_drmcm(int32_t m) {
  const DRMCM_V2_REC& r = DRMCM_V2;
  char name[40] = {};
  std::memcpy(name, r.idxpfn, 20);
  int32_t dt = 0;
  std::memcpy(&dt, MDINF2.dwgtyp, 4);
  char attr[2] = {r.drmydm[0] ? r.drmydm[0] : ' ', ' '};
  char compat[16] = {};
  std::memcpy(compat + 10, r.txtdy3 + 10, 6);
  C_mltmi_drmatr(1, m, name, &dt, attr, compat);
  auto log = [&](int32_t kind, const char* usr, const char* tim, const char* yer, char a, char b2, char c) {
    char u[8], t[4], y[8], mark[3] = {a, b2, c};
    std::memcpy(u, usr, 6);
    u[6] = u[7] = ' ';
    std::memcpy(t, tim, 4);
    const int yy = (yer[0] - '0') * 10 + (yer[1] - '0');
    const bool digits = yer[0] >= '0' && yer[0] <= '9' && yer[1] >= '0' && yer[1] <= '9';
    std::memcpy(y, digits && yy < 65 ? "20" : "19", 2);
    std::memcpy(y + 2, yer, 6);
    C_mltmi_drmlog(1, m, kind, u, t, y, mark);
  };
  log(0, r.txtusr, r.txttim, r.txtyer, compat[10], compat[12], compat[13]);
  log(1, r.offusr, r.offtim, r.offyer, compat[11], compat[14], compat[15]);
  int32_t flgs[2] = {r.pltflg, r.plt000};
  char label[1] = {r.idxflg[0]};
  double dbl[11] = {r.pltptx, r.pltpty, r.pltscl, r.pltagl, r.pltnot, r.plthit,
                    r.pltwth, r.plthix, r.plthiy, r.pltwdx, r.pltwdy};
  char form[40] = {};
  std::memcpy(form, r.pltpfn, 20);
  C_mltmi_drmplt(1, m, flgs, label, dbl, form);
  char sec[1] = {r.idxflg[1]};
  char pw[8];
  std::memcpy(pw, r.passwd, 8);
  C_mltmi_drmsec(1, m, sec, pw);
  char title[100];
  std::memset(title, ' ', sizeof title);
  std::memcpy(title, r.txtar1, 50);
  std::memcpy(title + 50, r.txtar2, 8);
  C_mltmi_drmtxt(1, m, title);
  int32_t dwgsz = (MODEL.munint + MODEL.mdatao) * 4 + 416, dmnsz = 400, aplsz = 0;
  C_mltmi_dwsiz(1, m, &dwgsz, &dmnsz, &aplsz);
}

// The next element: the owner of the next block, in the order of the data
// areas, whose header is not done yet (it is marked done now); 0 at the end.
uint16_t C_cvt_ghed(const int32_t used[4], int32_t* area, int32_t* w, uint32_t munint, std::vector<uint8_t>& done) {
  for (; *area <= 4; ++*area, *w = 1) {
    while (*w < used[*area - 1]) {
      const int32_t head = vgk_v2_word(*area, *w);
      if (lo(head) == 0) {
        ++*w;
        continue;
      }
      *w += lo(head);
      const uint16_t hp = hi(head);
      if (!valid_v2(hp, munint) || done[hp]) continue;
      done[hp] = 1;
      return hp;
    }
  }
  return 0;
}

// Takes element hp: its number and its version-2 header.
void C_cvt_shsw(uint16_t hp, Elm& e) {
  e.hp = hp;
  MDCVT.hptr = hp;
  for (int k = 0; k < 6; ++k) e.hdr[k] = vgk_v2_word(0, hp + k);
}

// Reads the blocks of element e: the data block is required.
int32_t C_cvt_read(Elm& e) {
  const uint16_t hp = e.hp;
  const int32_t earea = 1 + (hi(e.hdr[0]) >> 14);
  const int32_t gt = hi(e.hdr[0]) & 0x3FFF;
  if (int32_t r = read_block(earea, hi(e.hdr[3]), hp, true, e.data); r != 0) return r;
  e.set.clear();
  e.attr.clear();
  e.data2.clear();
  if (hp != 1) {
    if (int32_t r = read_block(earea, lo(e.hdr[4]), hp, false, e.set); r != 0) return r;
    if (int32_t r = read_block(earea, hi(e.hdr[4]), hp, false, e.attr); r != 0) return r;
  }
  if (gt != 3007 && gt != 10821)
    if (int32_t r = read_block(earea, hi(e.hdr[2]), hp, false, e.data2); r != 0) return r;
  return 0;
}

// Room for the converted blocks of o in the data area: 0, or 100.
int32_t C_cvt_area(const Elm& o, int32_t next, int32_t limit) {
  const int64_t total = int64_t(o.data.size() + o.set.size() + o.attr.size() + o.data2.size());
  return limit < next + total ? 100 : 0;
}

// Places the converted element at its mapped header pointer `at`.
void C_cvt_put(int32_t m, int32_t* next, int32_t at, Elm& o) {
  o.hdr3[HW_DATA1] = put_block(m, next, o.data);
  o.hdr3[HW_SET] = put_block(m, next, o.set);
  o.hdr3[HW_ATTRIB] = put_block(m, next, o.attr);
  o.hdr3[HW_DATA2] = put_block(m, next, o.data2);
  if (at != 0) put_header(m, at, o.hdr3);
}

// Headers that carried nothing: empty, unless they still name data (5).
int32_t C_cvt_main_Copy_Model_Header(int32_t m, uint32_t munint, std::vector<uint8_t>& done) {
  for (uint32_t hp = 1; hp < munint; hp += 6) {
    if (done[hp]) continue;
    done[hp] = 1;
    if (hi(vgk_v2_word(0, int32_t(hp) + 3)) != 0) return 5;
    put_header(m, C_cvt_ptr(1, int32_t(hp)), nullptr);
  }
  return 0;
}

// The free-header chain, from the highest free header down.
int32_t C_cvt_main_Model_Free_Check(int32_t m, uint32_t munint) {
  MODEL.munint = C_cvt_ptr(1, int32_t(munint));
  if (MODEL.munint == 0) return 100;
  ensure(m, 0, int64_t(MODEL.munint) + 11);
  int32_t prev = MODEL.munint;
  for (int32_t h = 1; h < MODEL.munint; h += 12) {
    if (vgk_h4(h) != 0) continue;
    MD4H.base[h - 1] = prev;
    prev = h;
  }
  MODEL.mfree = prev;
  return 0;
}

// The element loop and the structure passes.
int32_t C_cvt_main(int32_t m, int32_t* next, int32_t limit) {
  MDCVT.ref_entity = 0;
  const uint32_t munint = MODEL_V2.munint;
  std::vector<uint8_t> done(munint + 1, 0);
  const int32_t v3top = std::min<int32_t>(2 * int32_t(munint) - 1, MODEL.mhamax > 0 ? MODEL.mhamax : kUnlimited);
  ensure(m, 0, v3top + 11);
  if (C_group_makgpbit(v3top / 12) != 0) C_subcore_msgflg(4);

  Elm e, o;
  const int32_t used[4] = {MODEL_V2.mdatao, MDL3D_V2.mdatao2, MDL3D_V2.mdatao3, MDL3D_V2.mdatao4};
  int32_t area = 1, w = 1;
  for (uint16_t hp; (hp = C_cvt_ghed(used, &area, &w, munint, done)) != 0;) {
    C_cvt_shsw(hp, e);
    if (int32_t r = C_cvt_read(e); r != 0) return r;
    const int32_t r = C_cvt_conv(e, o);
    const int32_t at = C_cvt_ptr(1, hp);
    if (r == -3) {
      put_header(m, at, nullptr);
      continue;
    }
    if (r != 0) return r;
    C_cvt_header(e, o);
    if (const int32_t rr = C_cvt_area(o, *next, limit); rr != 0) return rr;
    C_cvt_put(m, next, at, o);
  }

  if (const int32_t r = C_cvt_main_Copy_Model_Header(m, munint, done); r != 0) return r;
  if (const int32_t r = C_cvt_main_Model_Free_Check(m, munint); r != 0) return r;
  MODEL.mdatao = *next;
  int32_t la = 0;
  if (const int32_t r = C_cvt_main_parts(m, next, limit, &la); r != 0) return r;
  if (const int32_t r = C_cvt_main_parts_header(m, next, limit, la); r != 0) return r;
  return C_cvt_main_plot(m, next, limit);
}

}  // namespace

extern "C" {

int32_t C_cvt_ptr(int32_t iopt, int32_t hp) {
  (void)iopt;
  const int32_t munint = MODEL_V2.munint;
  if (hp <= 0 || hp > munint || (hp - 1) % 6 != 0) return 0;
  const int64_t v3 = (MDCVT.model_ver == 0 && hp >= 31) ? 2 * int64_t(hp) + 23 : 2 * int64_t(hp) - 1;
  const int64_t limit =
      MDCVT.model_ver == 0 ? int64_t(hlimit()) : std::min<int64_t>(2 * int64_t(munint) - 1, hlimit());
  return v3 > limit ? 0 : int32_t(v3);
}

int32_t C_cvt_v2v3(int32_t iopt, int32_t* v2mno, int32_t* v3mno) {
  *v3mno = 0;
  if (iopt < 1 || iopt > 3) return -1;
  if (*v2mno == 0 || *v2mno != C_V2_micmno()) return 3;
  {
    const int32_t at = hi(vgk_v2_word(0, 4));
    const int32_t area = 1 + (hi(vgk_v2_word(0, 1)) >> 14);
    const bool ok = at && hi(vgk_v2_word(area, at)) == 1 && lo(vgk_v2_word(area, at)) > 4 &&
                    hi(vgk_v2_word(area, at + 4)) != 0;
    if (!ok) return 500;
  }
  const int32_t hmax = iopt == 3 ? kUnlimited : MIMG1.mhamax;
  const int32_t dmax = iopt == 3 ? kUnlimited : MIMG1.mdamax;
  const int32_t prev_cur = MD.cmno, prev_act = MD.amno;
  const int32_t m = C_mltmi_miopen(hmax, dmax);
  if (m == 0) return 1;
  auto fail = [&](int32_t r) {
    C_mltmi_miclos(m);
    if (prev_act != 0 && vgk_model_valid(prev_act)) C_mltmi_miactv(prev_act);
    if (prev_cur != 0 && vgk_model_valid(prev_cur)) C_mltmi_micrnt(prev_cur);
    return r;
  };
  int64_t dwords = 2 * int64_t(MODEL_V2.mdatao);
  if (DRMCM_V2.drmydm[1] == 'M' && (DRMCM_V2.drmmy4[0] & 0x80))
    dwords = int64_t((int64_t(MODEL_V2.mdatao) + MDL3D_V2.mdatao2 + MDL3D_V2.mdatao3 + MDL3D_V2.mdatao4) * 1.2);
  if (C_mltmi_miexp(m, 0, 2 * int32_t(MODEL_V2.munint)) != 0 || C_mltmi_miexp(m, 1, int32_t(dwords)) != 0)
    return fail(2);
  C_mltmi_miactv(m);
  C_mltmi_micrnt(m);
  if (C_mgcrt_initm() != 0) return fail(2);
  int32_t next = 1;
  const int32_t limit = MIMG1.mdamax > 0 && iopt != 3 ? MIMG1.mdamax : kUnlimited;
  if (const int32_t r = C_cvt_main(m, &next, limit); r != 0) return fail(r);
  MODEL.mdatao = next;
  C_cvt_v2v3_colr();
  C_cvt_drmcm(m);
  *v3mno = m;
  return 0;
}

}  // extern "C"
