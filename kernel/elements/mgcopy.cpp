// Element copy: one element of any open model copied into the active model
// with its header values, payload, flags, use counts, attributes, style and
// width; word copies between the areas of two models; the copy of a data2
// block.
//
// Reads the source's model, writes the active model; pushes and pops the
// element defaults around a plain copy. Keeps one reusable payload buffer
// (kernel allocator), so a copy allocates nothing per element once it has
// grown.
// Invariants:
//   1. The defaults pushed for a plain copy are popped on every path.
//   2. A refused or failed store leaves nothing behind; a failure after the
//      store leaves the new element with err set.
//   3. Cross-model word copies go through a 128-word buffer, one model
//      current at a time; the target model is current afterwards.
#include "elmtypes.h"
#include "elmstore.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "entity_blocks.h"
#include "geometry_blocks.h"
#include "linkstubs.h"
#include "merpl.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "placeholders.h"
#include "subcore.h"
#include "vgparams.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kChunkWords = 128;
constexpr int32_t kStyleAdjusted = 200;  // styles from here carry adjust words (record 5001)

constexpr int32_t kFrameObjectWord = 26;  // payload word of a frame's storage object id

int32_t* payload_buf;
int32_t payload_cap;

// A buffer of n words, reused between copies; null when it cannot grow.
int32_t* payload_room(int32_t n) {
  if (n <= payload_cap) return payload_buf;
  int32_t cap = std::max(n, payload_cap * 2);
  cap = std::max(cap, int32_t(10000));
  auto* p = static_cast<int32_t*>(C_subcore_realloc(payload_buf, cap * int32_t(sizeof(int32_t))));
  if (!p) return nullptr;
  payload_buf = p;
  payload_cap = cap;
  return p;
}

// Grows the current model's area so that word `last` exists (as the
// per-write guard does); false on failure (memory-full flag raised).
bool area_room(bool header, int64_t last) {
  const int32_t have = int32_t(header ? MD4H.len : MD4D.len);
  if (last <= have) return true;
  if (last > VGK_AREA_MAX_WORDS) {
    C_subcore_msgflg(4);
    return false;
  }
  if (header && C_group_chkgpcnt(int32_t(last / 12)) > 0 && C_group_makgpbit(int32_t(last / 12)) != 0) {
    C_subcore_msgflg(4);
    return false;
  }
  const int32_t size = int32_t(std::min<int64_t>(last + VGK_GUARD_SLACK_WORDS - 1, VGK_AREA_MAX_WORDS));
  if (C_mltmi_miexp(MD.cmno, header ? 0 : 1, size) != 0) {
    C_subcore_msgflg(4);
    return false;
  }
  (header ? MODEL.mhasiz : MODEL.mdasiz) = size;
  return true;
}

int32_t* area_word(bool header, int32_t i) { return &(header ? MD4H : MD4D).base[i - 1]; }

bool status_bit(ELMPTR p, int32_t bit) { return (uint32_t(vgk_h4(p.hp + HW_STATUS)) >> bit) & 1u; }

// Types whose style and width follow the source (step 13).
bool styled(int32_t gt, int32_t sgt) { return (gt >= ELM_LINE && gt <= ELM_MULTILINE) || gt == ELM_COMPOUND || sgt == 4; }

}  // namespace

void C_mgcrt_cpydta(int32_t iopt, int32_t mno1, int32_t ptr1, int32_t mno2, int32_t ptr2, int32_t len) {
  const bool header = iopt == 1;
  if (len <= 0 || ptr1 < 1 || ptr2 < 1 || !vgk_model_valid(mno1) || !vgk_model_valid(mno2)) return;
  if (mno1 == mno2) {
    if (C_mltmi_micrnt(mno1) != 0) return;
    const int32_t have = int32_t(header ? MD4H.len : MD4D.len);
    if (int64_t(ptr1) + len - 1 > have || !area_room(header, int64_t(ptr2) + len - 1)) return;
    std::memmove(area_word(header, ptr2), area_word(header, ptr1), size_t(len) * sizeof(int32_t));
    return;
  }
  int32_t chunk[kChunkWords];
  for (int32_t done = 0; done < len; done += kChunkWords) {
    const int32_t n = std::min(kChunkWords, len - done);
    if (C_mltmi_micrnt(mno1) != 0) return;
    for (int32_t k = 0; k < n; ++k)
      chunk[k] = header ? vgk_h4(int64_t(ptr1) + done + k) : vgk_d4(int64_t(ptr1) + done + k);
    if (C_mltmi_micrnt(mno2) != 0 || !area_room(header, int64_t(ptr2) + done + n - 1)) return;
    std::memcpy(area_word(header, ptr2 + done), chunk, size_t(n) * sizeof(int32_t));
  }
}

void C_mgcrt_cpcpdta(int32_t iopt, ELMPTR hptr1, int32_t ptr1, ELMPTR hptr2, int32_t ptr2, int32_t len) {
  C_mgcrt_cpydta(iopt, hptr1.mno, ptr1, hptr2.mno, ptr2, len);
}

int32_t C_mgcrt_cpyablk(ELMPTR ptr1, ELMPTR ptr2) {
  if (ptr1.mno != ptr2.mno) return 0;
  int32_t d = 0, n = 0;
  if (C_mgqry_ptrck2(ptr1, &d, &n) != 0) return 0;
  int32_t unused = 0;
  (void)C_meers_delablk(ptr2, &unused);
  int32_t dp = 0;
  if (int32_t st = C_mgcrt_expdata(1, ptr2, n, 0, &dp); st != 0) return st;
  C_mltmi_micrnt(ptr1.mno);
  const int32_t src = vgk_h4(ptr1.hp + HW_DATA2);
  for (int32_t k = 0; k < n; ++k) vgk_d4_put(dp + 2 + k, vgk_d4(src + 2 + k));
  int32_t lw = 0, idx = 0, endc = 0;
  double width = 0;
  if (C_mgqry_getwdth(ptr2, &lw, &idx, &endc, &width) == 0 && lw == 100 && idx > 0) (void)C_merpl_addwcnt(idx, 1);
  return 0;
}

int32_t C_mgcrt_cpyeltx_chkrdtl(ELMPTR elmptr) {
  if (C_mgqry_getgt(elmptr) != ELM_DITTO) return 0;
  ELMPTR cnv{};
  C_parts_gtcnvelm(&cnv);
  if (cnv.hp == 0 || C_mgqry_getvwptr(elmptr) != cnv.hp) return 0;
  const ELMPTR dt{elmptr.mno, vgk_payload(elmptr.hp, 11)};
  return C_mgqry_getsgt(dt) == 100 ? 1 : 0;
}

void C_mgcrt_cpyeltx(int32_t iopt, ELMPTR ptr1, int32_t* name, ELMPTR* ptr2, int32_t* err) {
  const bool inherit = iopt == 1;
  C_mgqry_ptrchk(ptr1, err);
  if (*err != 0) return;
  *ptr2 = ELMPTR{0, 0};
  int32_t hd[10] = {}, len = 0;
  if (C_mgqry_retrvh(ptr1, hd, &len) != 0) {
    *err = 150;
    return;
  }
  int32_t gt = hd[HD_TYPE];
  const int32_t sgt = hd[HD_SUBTYPE];
  if (gt == ELM_POINT) hd[HD_SUBTYPE] = 0;
  if (ptr1.mno != MD.amno &&
      (gt == ELM_DITTO || gt == ELM_PART || gt == ELM_HATCH || (gt == ELM_SYMBOL && (sgt == 0 || sgt == 1)))) {
    *err = 10;
    return;
  }
  const bool hidb = status_bit(ptr1, VGK_ST_HIDB), nbxb = status_bit(ptr1, VGK_ST_NBXB),
             pshob = status_bit(ptr1, VGK_ST_PSHOB), inrfb = status_bit(ptr1, VGK_ST_INRFB);
  const int32_t end1 = hd[HD_END1], end2 = hd[HD_END2];
  if (!inherit) {
    if (hd[HD_STYLE] > 199) hd[HD_STYLE] = 0;
    if (hd[HD_WIDTH] == 100) hd[HD_WIDTH] = 0;
    C_mgoper_modset(1, 6);
  }
  auto pop = [&] {
    if (!inherit) C_mgoper_modset(2, 6);
  };

  // Store.
  bool part = gt == ELM_PART;
  if (part) {
    ELMPTR owner{};
    C_meqry_gtstoelm(&owner);
    // Shared parts: a holder in a set of several members is copied to share with the source.
    bool shared = false;
    if (C_parts_gtshared() != 0) {
      ELMPTR set{};
      const ELMPTR holder{ptr1.mno, vgk_payload(ptr1.hp, 11)};
      if (vgk_is_used_hp(holder.hp) && C_mgqry_getpar(holder, 1, 0, &set) == 0 && set.hp != 0) {
        int32_t isaset = 0, kids = 0, parents = 0, dl = 0;
        C_meqry_qryset(set, &isaset, &kids, &parents, &dl);
        shared = kids > 1;
      }
    }
    if (shared) C_parts_stshrdpa(1), C_parts_stsetnam(1);
    *err = C_parts_copypart(ptr1, owner, ptr2);
    if (shared) C_parts_stshrdpa(0), C_parts_stsetnam(0);
    if (shared && *err == 0) {
      const int32_t st = C_parts_adshared(ptr1, *ptr2, owner.hp);
      if (st != 0) {
        int32_t e = 0;
        C_mgers_erasex(*ptr2, &e);
        *ptr2 = ELMPTR{0, 0};
        *err = st;
      }
    }
  } else if (C_mgcrt_cpyeltx_chkrdtl(ptr1)) {
    ELMPTR owner{};
    C_meqry_gtstoelm(&owner);
    const ELMPTR dt{ptr1.mno, vgk_payload(ptr1.hp, 11)};
    *err = C_parts_transfer(2, 2, dt, owner, ptr2);
    if (*err == 0) {
      C_mgrpl_chghlw(*ptr2, 0);
      C_mgrpl_chgsgt(*ptr2, 30);
      const ELMPTR holder{ptr2->mno, vgk_payload(ptr2->hp, 11)};
      if (vgk_is_used_hp(holder.hp)) C_mgrpl_chgsgt(holder, 30);
      gt = ELM_PART;
      part = true;
    }
  } else {
    // The payload is read first: the store may move the areas.
    int32_t* buf = payload_room(std::max(len, int32_t(1)));
    if (!buf) {
      pop();
      *err = 150;
      return;
    }
    C_mgqry_retrve_l(ptr1, len, 0, buf);
    if (C_mltmi_micrnt(MD.amno) != 0) {
      pop();
      *err = 150;
      return;
    }
    if (inherit) C_mgcrt_stoelm_i(hd, len, buf, name, ptr2, err);
    else C_mgcrt_stoelm_l(hd, len, buf, name, ptr2, err);
  }
  pop();
  if (*err != 0) return;

  if (hidb) C_mgrpl_sethidb(1, *ptr2);
  if (nbxb) C_mgrpl_setnbxb(1, *ptr2);
  if (pshob) C_mgrpl_setpshob(1, *ptr2);
  if (inrfb) C_mgrpl_setinrfb(1, *ptr2);
  if (!inherit && hd[HD_STYLE] == 0) {
    int32_t rec[8];
    std::memcpy(rec, hd, sizeof rec);
    rec[HD_STYLE] = 0;
    rec[HD_END1] = end1;
    rec[HD_END2] = end2;
    rec[HD_SHOW] = C_mgqry_getshob(*ptr2);
    rec[HD_WIDTH] = C_mgqry_gethlw(*ptr2);
    rec[HD_COLOR] = C_mgqry_gethcolr(*ptr2);
    C_mgrpl_replch(*ptr2, rec);
  }

  // By type.
  if (gt == ELM_SPLINE && (sgt == 0 || sgt == 1 || sgt == 4)) {
    C_mltmi_micrnt(ptr2->mno);
    const int32_t plen = C_mgqry_getdleng(*ptr2);
    const int32_t zero[2] = {0, 0};
    if (plen >= 2) (void)C_mgrpl_replce_l(*ptr2, 2, plen - 2, zero);
    if (sgt == 0) C_spflg_cpdat2(ptr1, *ptr2);
  } else if (gt == ELM_TEXT) {
    const int32_t id = C_mgqry_gttextid(ptr1);
    if (id != 0 && C_mgrpl_repadta(*ptr2, 1, ATTR_5400, 1, &id) != 0) *err = 100;
  } else if (gt == ELM_DITTO) {
    (void)C_merpl_addcnt(*ptr2, 1);
  } else if (gt == ELM_SYMBOL && (sgt == 0 || sgt == 1)) {
    (void)C_merpl_adscnt(*ptr2, 1);
  } else if (gt == ELM_HATCH) {
    int32_t r = 0;
    C_merpl_addpat(*ptr2, &r);
  } else if (gt == ELM_POINT_2008 && C_mgqry_getdleng(*ptr2) > kFrameObjectWord) {
    // An embedded-object frame names its own copy of the storage object.
    int32_t id = 0;
    (void)C_mgqry_retrve_l(*ptr2, 1, kFrameObjectWord, &id);
    id = PK_ole_store_CopyStorageObject(ptr1.mno, id, ptr2->mno);
    (void)C_mgrpl_replce_l(*ptr2, 1, kFrameObjectWord, &id);
  }
  if (*err != 0) return;

  // Attributes.
  if (!SETAT.nocopyatr) {
    const bool same = ptr1.mno == ptr2->mno;
    int32_t r = 0;
    if (same && (!inherit || MODAL.inherit_attr)) {
      C_mecrt_cpyatr(ptr1, *ptr2, &r);
      if (r != 0) {
        *err = inherit ? (r == 100 ? 100 : 150) : r;
        return;
      }
    } else if (!same && (!inherit || MODAL.inherit_attr)) {
      C_ctpst_cpcpyatr(ptr1, *ptr2, &r);
      if (r != 0) {
        *err = r == 100 ? 100 : 150;
        return;
      }
    } else if (DLM_tin1_check_ttf(ptr1) != 0) {
      DLM_tin1_cpyattr(ptr1, *ptr2);
    }
  }

  // Line style and width.
  if (!part && styled(gt, sgt)) {
    int32_t ls = 0, lw = 0, idx = 0, endc = 0;
    double adjust = 0, width = 0;
    if (C_styl2_getstyl(ptr1, &ls, &adjust) != 0 || C_mgqry_getwdth(ptr1, &lw, &idx, &endc, &width) != 0) {
      *err = 150;
      return;
    }
    if ((!inherit || MODAL.inherit_style) && ls >= kStyleAdjusted) {
      const int32_t st = C_styl2_chgstyl(*ptr2, ls, adjust);
      if (st != 0) {
        *err = st == 100 ? 100 : 150;
        return;
      }
    }
    if (lw == 100 && (!inherit || MODAL.inherit_width)) {
      const int32_t st = C_styl2_chgwdth(*ptr2, 100, width, endc);
      if (st != 0) {
        *err = st == 100 ? 100 : (st == 1 ? 130 : 150);
        return;
      }
    }
  }
}

void C_mgcrt_cpyelt(ELMPTR ptr1, int32_t* name, ELMPTR* ptr2, int32_t* err) { C_mgcrt_cpyeltx(0, ptr1, name, ptr2, err); }
void C_mgcrt_cpyelti(ELMPTR ptr1, int32_t* name, ELMPTR* ptr2, int32_t* err) {
  C_mgcrt_cpyeltx(1, ptr1, name, ptr2, err);
}
