// Removal of whole structures and the purges the data compaction runs: a
// detail with everything in it (its list slot and cell too), the details of
// sub type 100, the details of unused system symbols with the compaction of
// the system-symbol table, unused hatching patterns with the compaction of
// the pattern table, and the unused view-colour words of the model colour
// element.
//
// Reads and writes the active model's areas, SYDTA (ssyuse, ssylen, nxtidx)
// with the system-symbol table, the parts-model switch, the current owner
// and the traversal stacks (each restored as it was). Invariants:
//   1. Every element of an owner is collected before any is erased, and the
//      erasures repeat in passes until one erases nothing: erasing an
//      element can make others erasable, and no walk runs over a chain that
//      an erase is changing. Each pass is linear; no pass repeats without
//      progress.
//   2. Tables are read only inside their blocks (counts clamped to the
//      room), and never grow: a table is shortened in place, its freed words
//      zeroed or covered by fillers {2, 0}.
//   3. A header freed by hand takes the free list's head; its words 1 to 11
//      are cleared and its blocks abandoned.
#include "elmstore.h"
#include "elmtypes.h"
#include "entity/entity_int.h"
#include "drmcall.h"
#include "entity_svc.h"
#include "merpl.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "ovut2.h"
#include "vgparams.h"

#include <vector>

namespace {

constexpr int32_t kSymbolTableMaxWords = 6000;
constexpr int32_t kSymbolEntriesMax = 1500;
constexpr int32_t kPatternTableMaxWords = 250;
constexpr int32_t kViewColourFirst = 30;
constexpr int32_t kColourMaxWords = 1030;
constexpr int32_t kBlankId = 0x2020;  // a view-colour word's id of two blanks

bool live(int32_t hp) { return vgk_is_used_hp(hp) && vgk_h4(hp + HW_DATA1) != 0; }

// The live elements of owner o's class chains (classes from `first` to
// `last`), in chain order; at most as many steps as the model has headers.
void collect(int32_t o, int32_t first, int32_t last, std::vector<int32_t>& out) {
  out.clear();
  const int32_t ob = live(o) ? vgk_h4(o + HW_DATA1) : 0;
  if (!vgk_block_sane(ob) || vgk_d4(ob) < 26) return;
  int32_t budget = MODEL.munint / HW_WORDS + 1;
  for (int32_t c = first; c <= last; ++c) {
    for (int32_t e = vgk_d4(ob + 2 + 3 * (c - 1)); e != o && live(e) && budget-- > 0; e = vgk_h4(e + HW_DOWN))
      out.push_back(e);
  }
}

// Gives up a header by hand: its main and data2 blocks abandoned, the header
// put on the free list.
void free_by_hand(int32_t hp) {
  for (int32_t w : {HW_DATA1, HW_DATA2}) {
    const int32_t a = vgk_h4(hp + w);
    if (vgk_block_sane(a) && vgk_d4(a + 1) == hp) vgk_d4_put(a + 1, 0);
  }
  vgk_h4_put(hp, MODEL.mfree);
  for (int32_t k = 1; k < HW_WORDS; ++k) vgk_h4_put(hp + k, 0);
  MODEL.mfree = hp;
}

bool is_param_set(int32_t t) {
  return t == ELM_USER_SET || t == ELM_CONSTRAINT_SET || t == ELM_PARAM_DIM_SET || t == ELM_PARAM_DIM_SET_3032;
}

// Erases one element as the structure removals do: an offset spline from
// its base spline, anything else with the full erase. The erase status.
int32_t erase_one(ELMPTR e) {
  int32_t err = 1;
  if (vgk_elm_type(e.hp) == ELM_SPLINE && vgk_elm_subtype(e.hp) == 2)
    C_meers_delosp(e, &err);
  else
    C_mgers_erasee(e, &err);
  C_mltmi_micrnt(e.mno);
  return err;
}

// Empties detail d (current): its numbered and parametric sets dissolved,
// its compounds erased with their members, then every other element erased
// (system sets of sub type 0 and compound members go with their sets). The
// last erase status.
int32_t empty_detail(ELMPTR d) {
  std::vector<int32_t> list;
  collect(d.hp, 1, 8, list);
  for (int32_t hp : list) {
    if (!live(hp) || !is_param_set(vgk_elm_type(hp))) continue;
    C_meers_setdel(ELMPTR{d.mno, hp});
    C_meers_delset(ELMPTR{d.mno, hp}, 0);
    C_mltmi_micrnt(d.mno);
  }
  collect(d.hp, 1, 8, list);
  for (int32_t hp : list) {
    const int32_t t = live(hp) ? vgk_elm_type(hp) : 0;
    if (t != ELM_SET_3014 && !vgk_is_compound(t)) continue;
    (void)C_meers_setutl(ELMPTR{d.mno, hp}, 4);
    C_mltmi_micrnt(d.mno);
  }
  int32_t status = 0;
  for (int32_t pass = 0; pass < 2; ++pass) {
    collect(d.hp, 1, 8, list);
    for (int32_t hp : list) {
      if (!live(hp)) continue;
      const ELMPTR e{d.mno, hp};
      if (vgk_elm_type(hp) == ELM_SYSTEM_SET && vgk_elm_subtype(hp) == 0) continue;
      ELMPTR parent{};
      int32_t cmptyp[2] = {};
      C_meqry_cmpchk(e, &parent, cmptyp);
      C_mltmi_micrnt(d.mno);
      if (cmptyp[0] != 0) continue;
      status = erase_one(e);
    }
  }
  return status;
}

// Makes the model current at construction current again at scope end.
struct KeepCurrent {
  int32_t mno = MD.cmno;
  KeepCurrent() = default;
  KeepCurrent(const KeepCurrent&) = delete;
  KeepCurrent& operator=(const KeepCurrent&) = delete;
  ~KeepCurrent() {
    if (mno != 0 && vgk_model_valid(mno)) C_mltmi_micrnt(mno);
  }
};

// The current owner, to be made current again.
struct Owner {
  int32_t vord = 0, mcurp = 0, stoelm_ph = 0;
  ELMPTR vd{};
  void save() { C_meqry_getvdp(&vord, &vd, &mcurp, &stoelm_ph); }
  void restore() const {
    if (live(vd.hp)) C_meoper_setvdp(vd, mcurp, stoelm_ph);
  }
};

}  // namespace

int32_t C_meers_erased(ELMPTR dthptr) {
  const int32_t m = MD.amno;
  if (dthptr.mno != m || !vgk_model_valid(m) || C_mltmi_micrnt(m) != 0) return 7;
  if (!live(dthptr.hp) || vgk_elm_type(dthptr.hp) != ELM_DETAIL) return 7;
  Owner was;
  was.save();
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);
  C_mgoper_activd(1, dthptr);
  dtl_def_adminf cell{};
  int32_t number = 0;
  if (C_cel_gtdtinf(1, dthptr.hp, &cell, &number) != 0) {
    C_parts_stmodelm(modelm);
    was.restore();
    return 7;
  }
  const int32_t status = empty_detail(dthptr);
  C_mltmi_micrnt(m);
  free_by_hand(dthptr.hp);
  ELMPTR dl{};
  if (C_meqry_getmdlh(ELM_DETAIL_LIST, &dl) == 0) {
    const EntityList l = entity_block(dl.hp, HW_DATA1);
    for (int32_t k = 1; k <= l.n; ++k) {
      if (l.at(k) != dthptr.hp) continue;
      vgk_d4_put(l.a + 2 + k, 0);
      if (k == l.n) vgk_d4_put(l.a + 2, l.n - 1);
    }
  }
  int32_t pos = 0;
  (void)C_cel_erdtinf(0, number, &pos);
  C_parts_stmodelm(modelm);
  // A freed detail never stays current.
  if (MODEL.mcurd == dthptr.hp) MODEL.mcurd = 0;
  if (was.vd.hp != dthptr.hp) was.restore();
  C_mgoper_sttrvs(1, 2, 3, 4, 5, 6, 7, 8, 0);
  return status;
}

int32_t C_meers_ersbadd(void) {
  const int32_t before = MD.cmno, m = MD.amno;
  C_mltmi_mistrv(1);
  C_mgoper_rsttrv(1);
  int32_t count = 0;
  if (vgk_model_valid(m)) C_mltmi_mitrvs(1, 0, 2);
  if (vgk_model_valid(m) && C_mltmi_micrnt(m) == 0) {
    Owner was;
    was.save();
    const int32_t modelm = C_parts_gtmodelm();
    C_parts_stmodelm(1);
    int32_t last = 0;
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
      C_mltmi_micrnt(m);
      if (!live(hp) || vgk_elm_type(hp) != ELM_DETAIL || vgk_elm_subtype(hp) != 100) continue;
      const ELMPTR d{m, hp};
      C_mgoper_activd(1, d);
      (void)empty_detail(d);
      C_mltmi_micrnt(m);
      free_by_hand(hp);
      if (MODEL.mcurd == hp) MODEL.mcurd = 0;
      last = hp;
      ++count;
    }
    C_mltmi_micrnt(m);
    C_parts_stmodelm(modelm);
    if (was.vd.hp != last) was.restore();
  }
  if (before != 0 && vgk_model_valid(before)) C_mltmi_micrnt(before);
  C_mgoper_rsttrv(2);
  C_mltmi_mistrv(2);
  return count;
}

// ---- system symbols --------------------------------------------------------------

namespace {

// The system-symbol table of the active model (current): its main block and
// payload length, when the directory names a 3004 element.
bool symbol_table(ELMPTR* t, int32_t* a, int32_t* plen) {
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, t) != 0 || !live(t->hp) || vgk_elm_type(t->hp) != ELM_SYSTEM_SYMBOLS)
    return false;
  *a = vgk_h4(t->hp + HW_DATA1);
  *plen = entity_payload_len(t->hp);
  return *plen > 0;
}

// Erases a symbol detail and its elements (passes until one erases nothing),
// then gives up its header by hand.
void erase_symbol_detail(ELMPTR d) {
  C_mgoper_activd(1, d);
  std::vector<int32_t> list;
  for (int32_t guard = MODEL.munint / HW_WORDS + 1; guard > 0; --guard) {
    collect(d.hp, 1, 8, list);
    int32_t erased = 0;
    for (int32_t hp : list) {
      if (!live(hp)) continue;
      int32_t err = 1;
      C_mgers_erasee(ELMPTR{d.mno, hp}, &err);
      C_mltmi_micrnt(d.mno);
      erased += err == 0;
    }
    if (erased == 0) break;
  }
  free_by_hand(d.hp);
  if (MODEL.mcurd == d.hp) MODEL.mcurd = 0;
}

}  // namespace

void C_meers_erases(int32_t iopt, int32_t* iret) {
  *iret = 1;
  const KeepCurrent keep;
  const int32_t m = MD.amno;
  if (SYDTA.no_pack == 1 || !vgk_model_valid(m) || C_mltmi_micrnt(m) != 0) return;
  ELMPTR t{};
  int32_t a = 0, plen = 0;
  if (!symbol_table(&t, &a, &plen) || t.hp != SYDTA.ssyptr || SYDTA.ssyuse > kSymbolEntriesMax) return;
  *iret = 0;
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(1, 0, 2);
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);
  Owner was;
  was.save();
  C_mgoper_rsttrv(1);
  C_mgoper_sttrvs(1, 2, 3, 4, 5, 6, 7, 8, 0);
  const int32_t entries = std::min(SYDTA.ssyuse, plen / 4);
  for (int32_t e = 0; e < entries; ++e) {
    C_mltmi_micrnt(m);
    const int32_t h = vgk_d4(a + 2 + 4 * e), u = vgk_d4(a + 2 + 4 * e + 3);
    if (u != 0 && (h == 0 || iopt == 1)) continue;
    if (h != 0 && live(h) && vgk_elm_type(h) == ELM_DETAIL) {
      erase_symbol_detail(ELMPTR{m, h});
      C_mltmi_micrnt(m);
    }
    if (u == 0) {
      for (int32_t k = 0; k < 4; ++k) vgk_d4_put(a + 2 + 4 * e + k, 0);
      SYDTA.nxtidx = std::min(SYDTA.nxtidx, e + 1);
      if (e + 1 == SYDTA.ssyuse) --SYDTA.ssyuse;
    } else {
      vgk_d4_put(a + 2 + 4 * e, 0);
    }
  }
  if (SYDTA.no_pack != 2) {
    int32_t r = 0;
    C_meers_erases2(&r);
  }
  C_mltmi_micrnt(m);
  if (live(was.vd.hp)) was.restore();
  else MODEL.mcurd = 0;
  C_mgoper_rsttrv(2);
  C_parts_stmodelm(modelm);
  C_mltmi_mistrv(2);
}

namespace {

// The model whose symbol instances the renumbering last looked at, all of
// them: its number and content serial, and the entries its table had then.
// Every symbol instance of it not noted since in the log of touched headers
// names an entry up to that count, or none (0).
struct Renumbered {
  int32_t mno = 0;
  uint32_t serial = 0;
  int32_t entries = 0;
} g_renumbered;

// Gives symbol instance hp its entry's new number (renumber, n entries).
void renumber_instance(int32_t m, int32_t hp, int32_t n, const std::vector<int32_t>& renumber) {
  if (!live(hp) || vgk_elm_type(hp) != ELM_SYMBOL) return;
  const int32_t sub = vgk_elm_subtype(hp);
  if (sub != 0 && sub != 1) return;
  const ELMPTR s{m, hp};
  const int32_t idx = C_meqry_gtsymidx(s);
  const int32_t now = idx >= 1 && idx <= n ? renumber[size_t(idx)] : 0;
  if (now != idx) (void)C_merpl_chsymidx(s, now);
  C_mltmi_micrnt(m);
}

}  // namespace

// The renumbering looks at every symbol instance when entries were dropped
// (or the model is new to it); else only a symbol instance that names no
// entry would change, and only one stored or rewritten since its last look
// can: those alone (the log of touched headers) are looked at. The purge
// before every part copy thus costs what the copies stored, not the model.
void C_meers_erases2(int32_t* iret) {
  *iret = 1;
  const KeepCurrent keep;
  const int32_t m = MD.amno;
  if (SYDTA.no_pack != 0 || !vgk_model_valid(m) || C_mltmi_micrnt(m) != 0) return;
  ELMPTR t{};
  int32_t a = 0, plen = 0;
  if (!symbol_table(&t, &a, &plen) || plen > kSymbolTableMaxWords) return;
  const int32_t n = plen / 4;
  // New number of each entry (1-based), 0 for a dropped one.
  std::vector<int32_t> renumber(size_t(n) + 1, 0);
  int32_t k = 0;
  for (int32_t e = 0; e < n; ++e) {
    if (vgk_d4(a + 2 + 4 * e + 3) <= 0) continue;
    if (k != e)
      for (int32_t w = 0; w < 4; ++w) vgk_d4_put(a + 2 + 4 * k + w, vgk_d4(a + 2 + 4 * e + w));
    renumber[size_t(e) + 1] = ++k;
  }
  for (int32_t w = 4 * k; w < plen; ++w) vgk_d4_put(a + 2 + w, 0);
  vgk_d4_put(a, 4 * k + 2);
  std::vector<int32_t> touched;
  const bool known = k == n && g_renumbered.mno == m && g_renumbered.serial == vgk_model_serial(m) &&
                     g_renumbered.entries <= n;
  if (known && vgk_crt_log_take(m, &touched)) {
    for (int32_t hp : touched)
      if (hp >= 1 && hp < MODEL.munint) renumber_instance(m, hp, n, renumber);
  } else {
    vgk_crt_log_start(m);
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) renumber_instance(m, hp, n, renumber);
  }
  g_renumbered = Renumbered{m, vgk_model_serial(m), k};
  SYDTA.ssyuse = k;
  SYDTA.ssylen = 4 * k + 2;
  SYDTA.nxtidx = k + 1;
  *iret = 0;
}

// ---- hatching patterns -----------------------------------------------------------

namespace {

int32_t pattern_number(int32_t hatch) { return vgk_half_of(vgk_payload(hatch, 0), 1); }

}  // namespace

int32_t chk_pattern(int32_t patno) {
  int32_t n = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (live(hp) && vgk_elm_type(hp) == ELM_HATCH && pattern_number(hp) == vgk_half_of(patno, 1)) ++n;
  return n;
}

void C_meers_erasep(int32_t* ier) {
  *ier = 1;
  const KeepCurrent keep;
  const int32_t m = MD.amno;
  if (!vgk_model_valid(m) || C_mltmi_micrnt(m) != 0) return;
  ELMPTR tbl{};
  if (C_meqry_getmdlh(ELM_PATTERN_TABLE, &tbl) != 0 || !entity_valid(tbl)) return;
  const int32_t plen = entity_payload_len(tbl.hp);
  if (plen > kPatternTableMaxWords) return;
  *ier = 0;
  // Entries {pattern element, number (low half) | use count (high half)}.
  int32_t copy[kPatternTableMaxWords] = {};
  const int32_t a = vgk_h4(tbl.hp + HW_DATA1);
  for (int32_t w = 0; w < plen; ++w) copy[w] = vgk_d4(a + 2 + w);
  const int32_t n = plen / 2;
  // The hatchings of each entry's number, counted in one sweep.
  int32_t uses[kPatternTableMaxWords / 2] = {};
  if (TYCOM.custmize_modify_flag == 0) {
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
      if (!live(hp) || vgk_elm_type(hp) != ELM_HATCH) continue;
      const int32_t no = pattern_number(hp);
      for (int32_t i = 0; i < n; ++i)
        if (vgk_half_of(copy[2 * i + 1], 1) == no) ++uses[i];
    }
  }
  bool cleared[kPatternTableMaxWords / 2] = {};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t pat = copy[2 * i], w = copy[2 * i + 1];
    if (pat == 0 || vgk_half_of(w, 0) != 0) continue;
    if (!entity_valid(ELMPTR{m, pat})) break;
    if (TYCOM.custmize_modify_flag != 0 || uses[i] == 0) {
      int32_t err = 0;
      C_mgers_erasex(ELMPTR{m, pat}, &err);
      C_mltmi_micrnt(m);
      copy[2 * i] = copy[2 * i + 1] = 0;
      cleared[i] = true;
    } else {
      copy[2 * i + 1] = int32_t((uint32_t(uses[i]) << 16) | (uint32_t(w) & 0xFFFFu));
    }
  }
  bool any = false;
  for (int32_t i = 0; i < n; ++i) any = any || copy[2 * i] != 0;
  if (!any) {
    int32_t err = 0;
    C_mgers_erasee(tbl, &err);
    C_mltmi_micrnt(m);
    (void)C_merpl_setmdlh(ELM_PATTERN_TABLE, ELMPTR{m, 0});
    return;
  }
  // The kept entries move down over the cleared ones; fillers {2, 0} cover
  // the words freed behind the shortened block.
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (cleared[i]) continue;
    vgk_d4_put(a + 2 + 2 * kept, copy[2 * i]);
    vgk_d4_put(a + 3 + 2 * kept, copy[2 * i + 1]);
    ++kept;
  }
  for (int32_t w = 2 * n; w < plen; ++w) vgk_d4_put(a + 2 + 2 * kept + (w - 2 * n), copy[w]);
  const int32_t removed = n - kept, len = vgk_d4(a);
  vgk_d4_put(a, len - 2 * removed);
  for (int32_t f = 0; f < removed; ++f) {
    vgk_d4_put(a + len - 2 * removed + 2 * f, 2);
    vgk_d4_put(a + len - 2 * removed + 2 * f + 1, 0);
  }
}

// ---- view colours ----------------------------------------------------------------

void C_meers_erasectb(int32_t* iret) {
  *iret = 1;
  const KeepCurrent keep;
  const int32_t active = MD.amno;
  const bool overlay = FKOVY2.overlay == 1;
  const int32_t m = overlay ? FKOVY2.mno[0] : active;
  if (!vgk_model_valid(m)) return;
  if (overlay ? C_mltmi_miactv(m) != 0 : C_mltmi_micrnt(m) != 0) return;
  *iret = 0;
  C_mltmi_mistrv(1);
  C_mltmi_micrnt(m);
  ELMPTR ce{};
  if (C_meqry_getmdlh(ELM_COLOUR, &ce) == 0 && live(ce.hp)) {
    const int32_t a = vgk_h4(ce.hp + HW_DATA1), plen = entity_payload_len(ce.hp);
    if (plen >= kViewColourFirst && plen <= kColourMaxWords) {
      int32_t kept = 0;
      for (int32_t w = kViewColourFirst; w < plen; ++w) {
        const int32_t v = vgk_d4(a + 2 + w);
        if ((uint32_t(v) & 0xFFFFu) == kBlankId) continue;
        vgk_d4_put(a + 2 + kViewColourFirst + kept++, v);
      }
      for (int32_t w = kViewColourFirst + kept; w < plen; ++w) vgk_d4_put(a + 2 + w, 0);
      vgk_d4_put(a, kept + 32);
    }
  }
  C_mltmi_mistrv(2);
  if (overlay && vgk_model_valid(active)) (void)C_mltmi_miactv(active);
}
