// Data compaction of the active model (C_mgrpl_pack): first the purges the
// model is set up for (unused view colours while MDLCTL.temp_pack is set,
// details of unused system symbols, unused hatching patterns, and every
// temporary element while temp_pack is 1), then the gaps of the detail list
// are closed, then every live data block slides down to the start of the
// data area and the one header word that points at it follows; abandoned
// blocks, zero words and blocks that no header points at are dropped.
//
// Reads and writes the active model's areas and MODEL.mdatao; DTCOM.kurdt
// and the detail numbers of the window-settings element follow a removed
// detail; the parts-model switch, the traversal settings and the current
// owner are restored after the temporary elements went. Invariants:
//   1. One sweep from data word 1: blocks only move down, each copied at most
//      once, and nothing is written beyond a word already read; no area grows.
//   2. An item whose length runs past mdatao ends the sweep; it and what
//      follows stay in place, and the words between the packed blocks and it
//      become one abandoned item, so the area stays walkable.
//   3. The detail list and the blocks change only when the walk finds every
//      block a header points at (read-only sweeps of both areas first); a
//      damaged area stays as it is.
#include "ckarith.h"
#include "elements_blocks.h"
#include "elmstore.h"
#include "elmstore_int.h"
#include "elmtypes.h"
#include "entity_blocks.h"
#include "entity_svc.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "placeholders.h"
#include "v2v3.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Header words that may point at a data block, in the order the sweep tries them.
constexpr int32_t kBlockWords[] = {HW_DATA1, HW_SET, HW_ATTRIB, HW_DATA2};

bool header_pointer(int32_t b) { return b >= 1 && b < MODEL.munint && (b - 1) % HW_WORDS == 0; }

// The word of header b that points at data word i, or 0.
int32_t owning_word(int32_t b, int32_t i) {
  for (int32_t w : kBlockWords)
    if (vgk_h4(b + w) == i) return b + w;
  return 0;
}

// Closes the gaps of the detail list (payload word 0 the count, then one word
// per detail); true when a detail left the list.
bool close_detail_gaps() {
  ELMPTR dl{};
  if (C_meqry_getmdlh(ELM_DETAIL_LIST, &dl) != 0) return false;
  const int32_t a = vgk_h4(dl.hp + HW_DATA1);
  const int32_t len = vgk_d4(a);
  const int32_t n = len - 3;  // entries
  if (a < 1 || n < 1 || !vgk_span_in(a, len, MODEL.mdatao) || vgk_d4(a + 1) != dl.hp) return false;
  auto entry = [&](int32_t k) { return a + 2 + k; };  // entry k is payload word k
  bool removed = false;
  int32_t k = 1;
  for (int32_t step = 0; step < n; ++step) {
    if (vgk_d4(entry(k)) != 0) {
      ++k;
      continue;
    }
    if (n == 1) break;
    for (int32_t j = k; j < n; ++j) vgk_d4_put(entry(j), vgk_d4(entry(j + 1)));
    int32_t pos = 0;
    (void)C_cel_frdtinf(0, k, &pos);
    C_mgrpl_pack_detail_number(k);
    removed = true;
    (void)DWM_mwh_QueryModelInfo(nullptr);
    (void)DWM_mwh_PackDetail(MD.cmno);
    vgk_d4_put(entry(n), 0);
  }
  vgk_d4_put(entry(0), k - 1);
  if (n > 1) vgk_d4_put(a, len - n + (k - 1));
  return removed;
}

// One item of the data-area walk at word i (below end): its length word,
// back-pointer and step; `live` for a live block. False when the item runs
// past end.
struct Item {
  int32_t n, b, step;
  bool live;
};
bool item_at(int32_t i, int32_t end, Item* it) {
  it->n = vgk_d4(i);
  const bool last = i == end - 1;
  it->b = last ? 0 : vgk_d4(int64_t(i) + 1);
  it->live = false;
  if (it->b == 0 || last) {
    it->step = it->n != 0 ? it->n : (last ? 1 : 2);  // abandoned block or zero words
  } else if (it->n == 0) {
    it->step = 1;  // a single zero word
  } else {
    it->step = it->n;
    it->live = true;
  }
  return it->step >= 1 && int64_t(i) + it->step <= end;
}

// True when the walk finds, for every non-zero block word of every header
// that points below the walk's stop, the block it names: each live block is
// named by at most one word of the header it points back at, and there are
// as many such blocks as block words. Otherwise a header points at words the
// walk takes for an abandoned item or the inside of another block (a
// damaged area), and sliding would leave it pointing at other blocks' words.
bool walk_accounts_for_every_block(int32_t end) {
  int64_t named = 0;
  int32_t i = 1;
  for (Item it{}; i < end && item_at(i, end, &it); i += it.step) {
    if (!it.live || !header_pointer(it.b)) continue;
    int32_t words = 0;
    for (int32_t w : kBlockWords) words += vgk_h4(it.b + w) == i;
    if (words > 1) return false;
    named += words;
  }
  int64_t block_words = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    for (int32_t w : kBlockWords)
      if (const int32_t a = vgk_h4(hp + w); a != 0 && a < i) ++block_words;
  return named == block_words;
}

// Slides the live blocks down from data word 1; the new mdatao. A damaged
// area (see above) is left as it is.
int32_t pack_data() {
  const int32_t end = MODEL.mdatao;
  if (!walk_accounts_for_every_block(end)) return end;
  int32_t i = 1, w = 1;
  while (i < end) {
    Item it{};
    if (!item_at(i, end, &it)) break;  // runs past mdatao: stays
    if (it.live && header_pointer(it.b)) {
      const int32_t hw = owning_word(it.b, i);
      if (hw == 0) {
        vgk_d4_put(i + 1, 0);  // nobody's block: dropped
        continue;
      }
      vgk_h4_put(hw, w);
    }
    if (it.live) {
      if (w != i) std::memmove(&MD4D.base[w - 1], &MD4D.base[i - 1], size_t(it.n) * sizeof(int32_t));
      w += it.n;
    }
    i += it.step;
  }
  if (i < end) {  // stopped: the rest stays, the gap before it becomes one abandoned item
    if (w < i) {
      vgk_d4_put(w, i - w >= 2 ? i - w : 0);  // one word: a single zero word
      if (i - w >= 2) vgk_d4_put(w + 1, 0);
    }
    return end;
  }
  return w;
}

// Erases the temporary elements (class 8) of the current owner, their
// erase barriers lifted; all are collected before any goes.
void erase_owner_temporaries(std::vector<ELMPTR>& list) {
  const int32_t m = MD.cmno;
  list.clear();
  const size_t most = size_t(MODEL.munint / HW_WORDS + 1);
  ELMPTR e{};
  for (C_mgqry_nexte(ELMPTR{m, 0}, &e); e.hp != 0 && list.size() < most; C_mgqry_nexte(e, &e)) list.push_back(e);
  for (const ELMPTR& t : list) {
    int32_t err = 1;
    C_mgqry_ptrchk(t, &err);
    if (err != 0) continue;
    C_merpl_setersb(0, t);
    C_mgers_erasee(t, &err);
    C_mltmi_micrnt(m);
  }
}

// Every temporary element of the model: those of the views, then of each
// detail of the detail list, then of each part holder of the parts list.
void erase_temporaries(ELMPTR* axis) {
  const int32_t m = MD.cmno;
  const int32_t modelm = PARTSC1.parts_modelm;
  PARTSC1.parts_modelm = 1;
  C_mgoper_rsttrv(1);
  (void)C_meoper_ptrax(1, axis);
  C_mgoper_sttrvs(8, 0, 0, 0, 0, 0, 0, 0, 1);
  int32_t vord = 0, mcurp = 0, holder = 0;
  ELMPTR vd{};
  C_meqry_getvdp(&vord, &vd, &mcurp, &holder);
  if (MODEL.mcurd != 0) C_mgoper_activd(0, ELMPTR{m, MODEL.mcurd});
  std::vector<ELMPTR> list;
  erase_owner_temporaries(list);
  using Next = void (*)(ELMPTR, ELMPTR*, int32_t*);
  for (Next next : {Next(C_meqry_nextd), Next(C_meqry_nextp)}) {
    ELMPTR first{}, o{};
    int32_t no = 0;
    C_mltmi_micrnt(m);
    next(ELMPTR{m, 0}, &first, &no);
    o = first;
    for (int32_t steps = MODEL.munint / HW_WORDS + 1; o.hp != 0 && steps > 0; --steps) {
      C_mgoper_activd(1, o);
      erase_owner_temporaries(list);
      C_mgoper_activd(0, o);
      next(o, &o, &no);
      if (o.hp == first.hp) break;
    }
  }
  C_mltmi_micrnt(m);
  if (vgk_is_used_hp(vd.hp) && vgk_h4(vd.hp + HW_DATA1) != 0) C_meoper_setvdp(vd, mcurp, holder);
  PARTSC1.parts_modelm = modelm;
  C_mgoper_rsttrv(2);
}

// The purges before the compaction proper; the current axis noted.
void purge(ELMPTR* axis) {
  const int32_t m = MD.cmno;
  int32_t st = 0;
  if (MDLCTL.temp_pack != 0) C_meers_erasectb(&st);
  C_meers_erases(1, &st);
  C_meers_erasep(&st);
  C_mltmi_micrnt(m);
  if (MDLCTL.temp_pack == 1)
    erase_temporaries(axis);
  else
    (void)C_meoper_ptrax(1, axis);
  C_mltmi_micrnt(m);
}

}  // namespace

int32_t C_mgrpl_pack() {
  if (!vgk_model_valid(MD.amno)) return 1;
  if (const int32_t st = C_mltmi_micrnt(MD.amno); st != 0) return st;
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(1, 0, 2);
  ELMPTR axis{};
  purge(&axis);
  // A damaged area (a header pointing at words the walk does not find as
  // its block) is left as it is: the list and the slide would write into
  // other blocks.
  const bool intact = MODEL.mdatao > 1 && walk_accounts_for_every_block(MODEL.mdatao);
  const bool removed = intact && close_detail_gaps();
  if (intact) MODEL.save_mdatao = MODEL.mdatao = pack_data();
  (void)C_meoper_ptrax(3, &axis);
  C_mltmi_mistrv(2);
  C_mgrpl_pack_detail_disp(removed ? 1 : 0);
  if (C_sgldbl_qrymtype() != 3) (void)C_V2_v2dchk();
  return 0;
}

int32_t C_mgrpl_pack_detail_number(int32_t number) {
  if (DTCOM.kurdt >= number) --DTCOM.kurdt;
  // The model's window settings as they are: renumbering creates none.
  ELMPTR wst{};
  if (C_meqry_getmdlh(ELM_WINDOW_SETTINGS, &wst) == 0 && C_mgqry_getdleng(wst) == 121) {
    for (int32_t off : {31, 54, 77, 100}) {
      double d = 0;
      if (C_mgqry_retrve(wst, 1, off, &d) != 0) continue;
      if (d >= number) {
        d -= 1.0;
        (void)C_mgrpl_replce(wst, 1, off, &d);
      }
    }
  }
  return number > 0 ? 1 : 0;
}

void C_mgrpl_pack_detail_disp(int32_t vord) {
  if (vord == 0) return;
  DLM_msg_pcmsgi(138, DTCOM.kurdt);
  (void)DWM_mwh_QueryModelInfo(nullptr);
  (void)DWM_mwh_TitleString(MD.cmno);
}
