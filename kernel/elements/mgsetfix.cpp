// Set fix-up after copying: the copies in the new-element list (each with
// its source's header pointer in its `work` word) are rewired so that they
// belong to the copied sets and the copied sets list the copied members;
// copied user sets are renumbered and sets beyond the model's set limit
// removed. And the replacement of one element by another in every user set
// and attribute element that holds it.
//
// Reads the new-element list (MODEL.mlist saved and restored), writes set
// blocks, member lists, status marks and data2 records of the active model.
// Invariants:
//   1. The source-to-copy maps are built once from one walk of the list:
//      the whole fix-up is linear in the list and its entries.
//   2. Memberships, member lists, marks and numbers are those of the
//      literal walks, which search the list from its start for every entry:
//      the first copy with a given source wins, and every set the searches
//      pass on their way gets its marks.
#include "elmtypes.h"
#include "elmstore.h"
#include "elmstore_int.h"
#include "dwgfile.h"
#include "entity_svc.h"
#include "merpl.h"
#include "meqry.h"
#include <algorithm>
#include <vector>

namespace {

// Open-addressing map from a source header pointer to its position in the
// list (keys are header pointers, never 0).
struct FirstOf {
  std::vector<int32_t> key, pos;
  explicit FirstOf(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n + 2) cap *= 2;
    key.assign(cap, 0);
    pos.assign(cap, -1);
  }
  size_t slot(int32_t k) const { return (uint32_t(k) * 2654435761u) & (key.size() - 1); }
  void add_first(int32_t k, int32_t p) {  // keeps the first position of each key
    for (size_t i = slot(k);; i = (i + 1) & (key.size() - 1)) {
      if (key[i] == k) return;
      if (key[i] == 0) {
        key[i] = k;
        pos[i] = p;
        return;
      }
    }
  }
  int32_t find(int32_t k) const {
    if (k == 0) return -1;
    for (size_t i = slot(k);; i = (i + 1) & (key.size() - 1)) {
      if (key[i] == k) return pos[i];
      if (key[i] == 0) return -1;
    }
  }
};

bool is_set_kind(int32_t t) { return t == ELM_USER_SET || (t >= ELM_CONSTRAINT_SET && t <= ELM_PARAM_DIM_SET_3032); }

int32_t& word(int32_t a, int32_t n) { return MD4D.base[a + 2 + n - 1]; }

}  // namespace

int32_t my_findmem(int32_t ptr1) {
  const int32_t saved = MODEL.mlist;
  int32_t found = 0;
  ELMPTR e{};
  for (C_mgqry_lst2nx(ELMPTR{0, 0}, &e); e.hp != 0 && found == 0; C_mgqry_lst2nx(e, &e))
    if (vgk_h4(e.hp + HW_WORK) == ptr1) found = e.hp;
  MODEL.mlist = saved;
  return found;
}

int32_t my_findpar(int32_t ptr1) {
  const int32_t saved = MODEL.mlist;
  int32_t found = 0;
  ELMPTR e{};
  for (C_mgqry_lst2nx(ELMPTR{0, 0}, &e); e.hp != 0 && found == 0; C_mgqry_lst2nx(e, &e)) {
    const int32_t t = vgk_elm_type(e.hp), s = vgk_elm_subtype(e.hp);
    if (t == ELM_USER_SET && s == 1) C_merpl_setersb(1, e);
    if (t == ELM_USER_SET && s >= 100 && s <= 102) {
      C_mgrpl_setpdb(1, e);
      C_merpl_setersb(1, e);
    }
    if (t >= ELM_CONSTRAINT_SET && t <= ELM_PARAM_DIM_SET_3032) {
      C_merpl_setersb(1, e);
      C_mgrpl_setpdb(1, e);
    }
    if (is_set_kind(t) && vgk_h4(e.hp + HW_WORK) == ptr1) found = e.hp;
  }
  MODEL.mlist = saved;
  return found;
}

int32_t C_mgrpl_setfix(int32_t iopt, int32_t setno) {
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return 0;
  const int32_t mno = MD.amno;
  // One walk of the new-element list.
  const int32_t saved = MODEL.mlist;
  std::vector<int32_t> list;
  ELMPTR e{};
  for (C_mgqry_lst2nx(ELMPTR{0, 0}, &e); e.hp != 0; C_mgqry_lst2nx(e, &e)) list.push_back(e.hp);
  MODEL.mlist = saved;
  C_mltmi_micrnt(mno);
  const int32_t n = int32_t(list.size());
  FirstOf copy_of(list.size()), set_of(list.size());
  for (int32_t p = 0; p < n; ++p) {
    const int32_t w = vgk_h4(list[size_t(p)] + HW_WORK);
    if (w == 0) continue;
    copy_of.add_first(w, p);
    if (is_set_kind(vgk_elm_type(list[size_t(p)]))) set_of.add_first(w, p);
  }
  // The literal searches pass every set up to the furthest one they reach
  // (the whole list when one finds nothing): those sets get their marks.
  int32_t reach = -1;
  auto findpar = [&](int32_t ptr1) {
    const int32_t p = set_of.find(ptr1);
    reach = std::max(reach, p < 0 ? n - 1 : p);
    return p < 0 ? 0 : list[size_t(p)];
  };

  // 1. Memberships.
  for (int32_t r : list) {
    if (vgk_h4(r + HW_WORK) == 0) continue;
    const int32_t a = vgk_h4(r + HW_SET);
    if (!vgk_block_sane(a) || vgk_d4(a) < 3) continue;
    const int32_t cnt = std::clamp(vgk_d4(a + 2), int32_t(0), vgk_d4(a) - 3);
    int32_t kept = 0;
    bool barrier = false, param = false, special = false;
    for (int32_t i = 1; i <= cnt; ++i) {
      const int32_t f = findpar(word(a, i));
      if (f == 0) continue;
      word(a, ++kept) = f;
      const int32_t t = vgk_elm_type(f), s = vgk_elm_subtype(f);
      if (t == ELM_USER_SET && s == 1) barrier = true;
      if (t == ELM_USER_SET && s >= 100 && s <= 102) barrier = param = true;
      if (t >= ELM_CONSTRAINT_SET && t <= ELM_PARAM_DIM_SET_3032) barrier = param = special = true;
    }
    word(a, 0) = kept;
    for (int32_t i = kept + 1; i <= cnt; ++i) word(a, i) = 0;
    const ELMPTR rp{mno, r};
    if (barrier) C_merpl_setersb(1, rp);
    if (param) C_mgrpl_setpdb(1, rp);
    const int32_t rt = vgk_elm_type(r);
    if (special && rt != ELM_SET_DATA && rt != ELM_DIMENSION && rt != ELM_DIMENSION_3016) {
      const int32_t zeros[2] = {0, 0};
      if (C_mgrpl_repadta(rp, 0, ATTR_4001, 2, zeros) != 0) return 2;
    }
  }
  // The marks of the sets the searches passed.
  for (int32_t p = 0; p <= reach && p < n; ++p) {
    const ELMPTR s{mno, list[size_t(p)]};
    const int32_t t = vgk_elm_type(s.hp), st = vgk_elm_subtype(s.hp);
    if (t == ELM_USER_SET && st == 1) C_merpl_setersb(1, s);
    if ((t == ELM_USER_SET && st >= 100 && st <= 102) || (t >= ELM_CONSTRAINT_SET && t <= ELM_PARAM_DIM_SET_3032)) {
      C_merpl_setersb(1, s);
      C_mgrpl_setpdb(1, s);
    }
  }

  // 2. Member lists and numbers.
  for (int32_t r : list) {
    const int32_t t = vgk_elm_type(r);
    if (!is_set_kind(t)) continue;
    const int32_t a = vgk_h4(r + HW_DATA1);
    if (!vgk_block_sane(a) || vgk_d4(a) < 3) continue;
    const int32_t cnt = std::clamp(vgk_d4(a + 2), int32_t(0), vgk_d4(a) - 3);
    std::vector<int32_t> w(size_t(cnt) + 1, 0);
    int32_t kept = 0;
    for (int32_t i = 1; i <= cnt; ++i) {
      const int32_t p = copy_of.find(word(a, i));
      if (p >= 0) w[size_t(++kept)] = list[size_t(p)];
    }
    w[0] = kept;
    const ELMPTR rp{mno, r};
    (void)C_mgrpl_replce_l(rp, cnt + 1, 0, w.data());
    if (t == ELM_USER_SET && vgk_elm_subtype(r) < 100) {
      ++setno;
      C_mgrpl_chghls(rp, setno);
      if (iopt == 0) {
        int32_t iret = 0;
        C_merpl_putnam(rp, "                    ", &iret);
      }
    }
  }

  // 3. The set limit.
  const int32_t limit = C_sgldbl_qrysetmx();
  if (setno <= limit) return 0;
  for (int32_t k = setno; k > limit; --k) {
    ELMPTR set{};
    int32_t no = k, iret = 1;
    C_meqry_setchk(2, &set, &no, &iret);
    if (iret != 0 || set.hp == 0) continue;
    C_meers_setdel(set);
    C_meers_delsdt(set, 5, 0);
    C_meers_delset(set, 0);
  }
  return 1;
}

int32_t C_mgrpl_rplmem(ELMPTR elmptr1, ELMPTR elmptr2) {
  if (C_mltmi_micrnt(elmptr1.mno) != 0 || !vgk_is_used_hp(elmptr1.hp)) return VGK_E_INVALID;
  int32_t st = 0;
  // Each pass either moves on or removes an entry: bounded by the blocks.
  for (int32_t i = 1, guard = 0; guard <= VGK_AREA_MAX_WORDS; ++guard) {
    C_mltmi_micrnt(elmptr1.mno);
    const int32_t a = vgk_h4(elmptr1.hp + HW_SET);
    if (!vgk_block_sane(a) || vgk_d4(a) < 3) break;
    const int32_t cnt = std::clamp(vgk_d4(a + 2), int32_t(0), vgk_d4(a) - 3);
    if (i > cnt) break;
    const ELMPTR set{elmptr1.mno, word(a, i)};
    int32_t err = 1;
    C_mgqry_ptrchk(set, &err);
    const int32_t s = err == 0 ? vgk_elm_subtype(set.hp) : -1;
    if (err != 0 || vgk_elm_type(set.hp) != ELM_USER_SET || (s != 0 && s != 1)) {
      ++i;
      continue;
    }
    int32_t kids = 0, parents = 0, dl = 0, type = 0;
    C_meqry_qryset(set, &type, &kids, &parents, &dl);
    ELMPTR one[1] = {elmptr2};
    C_merpl_addmem(set, 1, kids, one, &st);
    if (st != 0) return st;
    C_meers_delmem(set, elmptr1, &st);
    if (st != 0) return st;  // the same position is read again after a removal
  }
  for (int32_t i = 1, guard = 0; guard <= VGK_AREA_MAX_WORDS; ++guard) {
    C_mltmi_micrnt(elmptr1.mno);
    const int32_t a = vgk_h4(elmptr1.hp + HW_ATTRIB);
    if (!vgk_block_sane(a) || vgk_d4(a) < 3) break;
    const int32_t cnt = std::clamp(vgk_d4(a + 2), int32_t(0), vgk_d4(a) - 3);
    if (i > cnt) break;
    const ELMPTR att{elmptr1.mno, word(a, i)};
    int32_t err = 1;
    C_mgqry_ptrchk(att, &err);
    if (err != 0 || vgk_elm_type(att.hp) != ELM_ELEMENT_LIST) {
      ++i;
      continue;
    }
    ELMPTR one[1] = {elmptr2};
    C_merpl_addatt(att, 1, 0x7FFF, one, &st);  // after its entries
    if (st != 0) return st;
    C_mgers_delatt(att, elmptr1, &st);
    if (st != 0) return st;
  }
  return st;
}
