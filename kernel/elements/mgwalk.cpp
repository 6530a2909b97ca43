// Traversal: the class order and its save stack, the walk-position stack,
// the owner walk, the view loop and the model loop (forward and backward),
// the new-element walk and the commit or discard of new elements.
//
// Reads and writes MODEL (mcurv, mcurd, mtravs, mwhich, travsv, mlist),
// TRVSV, the walk states below, DITSV.ditolv (read); makes models current.
// Invariants:
//   1. Every step is O(1) (one link, or a scan of at most eight class
//      slots); the view and model loops advance through finite lists.
//   2. A chain pointer outside the used header area, or more steps within
//      one owner than the model has headers, is a damaged chain: the walk
//      ends with {0, 0} and raises the bad-model flag (C_subcore_msgflg(6)).
//   3. One forward and one backward walk keep separate state.
#include "elmstore.h"
#include "elmtypes.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "subcore.h"
#include <algorithm>
#include <cstring>

namespace {
// What one direction of the walk remembers between calls. The caller hands in only the previous
// element; the owner comes from MODEL.mcurv and mcurd and the class position from MODEL.mwhich, so
// a caller that changes those during a walk changes where it goes on.
struct WalkState {
  int32_t mnoa[1000];
  int32_t mnum;
  char vuid[2];
  // Every start of a view loop overwrites startv and startd, but vsave and dsave are set only
  // while DITSV.ditolv is 0. A walk nested at a higher ditolv can therefore reuse this state, and
  // the outer walk gets its start view back from the saved pair.
  int32_t startv, startd, vsave, dsave;
  int64_t steps;  // steps within the current owner
};
WalkState fwd, bwd;

// Where the new-element walk over views began. A nonzero startd or part means a single owner is
// walked and the view loop is left out.
struct LstState {
  int32_t startv, startd, part;
} lst;

struct PosSave {
  int32_t model, mcurv, mcurd;
};
PosSave pos_stack[10];
int32_t pos_level;

constexpr ELMPTR kNone{0, 0};

// Either half being zero begins a new walk, so passing back the {0, 0} that ended a walk starts it
// over.
bool is_start(ELMPTR p) { return p.mno == 0 || p.hp == 0; }

// A current detail takes precedence over the current view as the owner.
int32_t walk_owner() { return MODEL.mcurd != 0 ? MODEL.mcurd : MODEL.mcurv; }

// Data address of an owner's class slots, 0 when the owner is not a usable
// owner (a header in use whose block holds the 24 slot words).
int32_t owner_slots(int32_t o) {
  // The 26 words are two leading words and eight classes of three words each. The address returned
  // is that of the first slot word, so class k starts at slots + 3 * (k - 1).
  if (!vgk_is_used_hp(o)) return 0;
  const int32_t a = vgk_h4(o + HW_DATA1);
  return (vgk_block_sane(a) && vgk_d4(a) >= 26) ? a + 2 : 0;
}

ELMPTR walk_damaged() {
  C_subcore_msgflg(6);
  return kNone;
}

// One step of the owner walk on the current model and owner.
ELMPTR owner_step(WalkState& w, ELMPTR p1, bool back) {
  if (!vgk_model_open(MD.cmno)) return kNone;
  const int32_t o = walk_owner();
  const int32_t slots = owner_slots(o);
  if (slots == 0) return kNone;
  // A header takes 12 words, and the 8 extra steps leave room for one entry per class. With munint
  // 1200 the walk may take 108 steps before its chain is held to be a loop.
  const int64_t limit = MODEL.munint / 12 + 8;
  if (!is_start(p1)) {
    const int32_t e = p1.hp;
    if (!vgk_is_used_hp(e) || ++w.steps > limit) return walk_damaged();
    const int32_t n = vgk_h4(e + (back ? HW_UP : HW_DOWN));
    // A chain closes on its owner, so a link equal to o means the class is finished and any other
    // link must be a header in use.
    if (n != o) return vgk_is_used_hp(n) ? ELMPTR{MD.cmno, n} : walk_damaged();
    if (back) C_meqry_bchkmwh(o, e); else C_meqry_chkmwh(o, e);
    if (++MODEL.mwhich >= 9) return kNone;
  } else {
    // mwhich counts positions in mtravs, not class numbers. Both it and the step count must
    // restart here, or a new walk would begin in the middle of the class order.
    MODEL.mwhich = 1;
    w.steps = 0;
  }
  if (MODEL.mwhich < 1) MODEL.mwhich = 1;
  for (;;) {
    const int32_t k = MODEL.mtravs[MODEL.mwhich - 1];
    // An entry outside 1 to 8 ends the order early. With the default list 1 to 7 and then 0, the
    // walk stops at the eighth position and class 8 is not visited.
    if (k < 1 || k > 8) return kNone;
    // The first slot word starts the chain for a forward walk, the second for a backward one. For
    // class 3 that is slots + 6 or slots + 7. A word equal to the owner marks an empty class, and
    // the loop tries the next position.
    const int32_t first = vgk_d4(slots + 3 * (k - 1) + (back ? 1 : 0));
    if (first != o) {
      if (!vgk_is_used_hp(first)) return walk_damaged();
      ++w.steps;
      return ELMPTR{MD.cmno, first};
    }
    if (++MODEL.mwhich >= 9) return kNone;
  }
}

// Number of pairs in the current model's view list (bounds the view loop).
int32_t view_pairs() {
  // A model without a view list counts as one pair, and so does a list too short to hold one. A
  // list block of 12 words gives (12 - 2) / 2 = 5 pairs.
  ELMPTR vl{};
  if (C_meqry_getmdlh(ELM_VIEW_LIST, &vl) != 0) return 1;
  return std::max(int32_t(1), (vgk_d4(vgk_h4(vl.hp + HW_DATA1)) - 2) / 2);
}

// The view loop past the end of the current owner: the first element of
// the views after it (kept out of the step within an owner, the common one).
[[gnu::noinline]] ELMPTR next_views(WalkState& w, bool back) {
  ELMPTR r{};
  // The guard is one more than the number of pairs, enough to come round to the start view. A list
  // that never returns there is treated as damaged instead of being followed for ever.
  for (int32_t guard = view_pairs() + 1;; --guard) {
    if (DITSV.ditolv == 0) {
      w.startv = w.vsave;
      w.startd = w.dsave;
    }
    // A detail has no views to move on to, and travsv 0 limits the walk to the current view.
    if ((back ? w.startd : MODEL.mcurd) != 0 || MODEL.travsv == 0) return kNone;
    if (guard <= 0) {
      MODEL.mcurv = w.startv;
      return walk_damaged();
    }
    ELMPTR next{};
    int32_t viewn = 0;
    C_meqry_nextv(ELMPTR{MD.cmno, MODEL.mcurv}, &next, &viewn);
    // When nothing follows the current view, the search is repeated from hp 0 to wrap round the
    // list. With views A, B, C and a start in B the order is B, C, A, and reaching B again ends
    // the loop.
    if (next.hp == 0) C_meqry_nextv(ELMPTR{MD.cmno, 0}, &next, &viewn);
    // mcurv stays on the view whose elements are being returned, because the next call finds its
    // owner there. The start view is put back once the loop has come round.
    MODEL.mcurv = next.hp;
    if (next.hp == w.startv || next.hp == 0) {
      MODEL.mcurv = w.startv;
      return kNone;
    }
    r = owner_step(w, kNone, back);
    if (r.hp != 0) return r;
  }
}

ELMPTR view_loop(WalkState& w, ELMPTR p1, bool back) {
  // The start view and detail must be noted before the first step, since next_views compares
  // against them after mcurv has moved.
  if (is_start(p1)) {
    w.startv = MODEL.mcurv;
    w.startd = MODEL.mcurd;
    if (DITSV.ditolv == 0) {
      w.vsave = w.startv;
      w.dsave = w.startd;
    }
  }
  const ELMPTR r = owner_step(w, p1, back);
  return r.hp != 0 ? r : next_views(w, back);
}

ELMPTR model_loop(WalkState& w, ELMPTR p1, bool back) {
  // Clearing mnum makes a later continuation rebuild the model list. Above ditolv 0 the list
  // belongs to the outer walk and is left alone.
  auto end = [&w]() {
    if (DITSV.ditolv <= 0) w.mnum = 0;
    return kNone;
  };
  // Index in mnoa of the next model to visit, counted from 0. After a start that is 1, because
  // mnoa[0] is walked first.
  int32_t pos = 1;
  if (is_start(p1)) {
    // A nested walk stays within the current model and does not touch the outer walk's model list.
    if (DITSV.ditolv > 0) return view_loop(w, p1, back);
    w.mnum = C_mltmi_migtrv(w.mnoa);
    if (w.mnum <= 0 || vgk_make_current(w.mnoa[0]) != 0 || !vgk_model_open(MD.cmno)) return end();
    // With a single view per model, the identifier of the start view is kept so that the matching
    // view can be found in the later models.
    if (MODEL.mcurd == 0 && MODEL.travsv == 0) {
      int32_t iret = 1;
      ELMPTR v{MD.cmno, MODEL.mcurv};
      C_meqry_vuid(2, w.vuid, &v, &iret);
      if (iret != 0) return end();
    }
  } else {
    int32_t at = -1;
    // The stored list is searched first. If the element's model is not in it, for instance because
    // end() cleared it, the list is built anew and searched once more.
    for (int pass = 0; pass < 2 && at < 0; ++pass) {
      if (pass == 1) w.mnum = C_mltmi_migtrv(w.mnoa);
      for (int32_t k = 0; k < w.mnum; ++k)
        if (w.mnoa[k] == p1.mno) { at = k; break; }
    }
    if (at < 0 || vgk_make_current(p1.mno) != 0) return end();
    pos = at + 1;
  }
  ELMPTR r = view_loop(w, p1, back);
  if (r.hp != 0) return r;
  // A detail belongs to one model, so a walk of a detail does not go on to the others.
  if (MODEL.mcurd != 0 || DITSV.ditolv > 0) return end();
  for (int32_t k = pos; k < w.mnum; ++k) {
    if (vgk_make_current(w.mnoa[k]) != 0 || !vgk_model_open(MD.cmno)) return end();
    if (MODEL.travsv == 0) {
      ELMPTR v{};
      int32_t iret = 1;
      C_meqry_vuid(1, w.vuid, &v, &iret);
      // A model without a view of that identifier is skipped. Where one is found it becomes that
      // model's current view, and the walk does not put the earlier one back.
      if (iret != 0) continue;
      MODEL.mcurv = v.hp;
    }
    r = view_loop(w, kNone, back);
    if (r.hp != 0) return r;
  }
  return kNone;
}
}  // namespace

// ---- class order ------------------------------------------------------------------

void C_mgoper_sttrvs(int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5, int32_t i6, int32_t i7,
                     int32_t i8, int32_t view) {
  // Sets the class order and the view option but leaves mwhich alone; the next start of an owner
  // walk resets it.
  const int32_t l[8] = {i1, i2, i3, i4, i5, i6, i7, i8};
  std::memcpy(MODEL.mtravs, l, sizeof l);
  MODEL.travsv = view;
}

void C_mgoper_rstrvs() {
  for (int32_t k = 0; k < 7; ++k) MODEL.mtravs[k] = k + 1;
  MODEL.mtravs[7] = 0;
  MODEL.travsv = 0;
}

// A list whose first entry is 0 asks for the default order. travsv is set after C_mgoper_rstrvs
// because that call clears it. A position outside 1 to 8 leaves mwhich unchanged.
void C_mgoper_settrv(const int32_t* list, int32_t view, int32_t which) {
  if (list[0] != 0) std::memcpy(MODEL.mtravs, list, sizeof MODEL.mtravs);
  else C_mgoper_rstrvs();
  MODEL.travsv = view;
  if (which >= 1 && which <= 8) MODEL.mwhich = which;
}

void C_mgoper_gettrv(int32_t* list, int32_t* view, int32_t* which) {
  std::memcpy(list, MODEL.mtravs, sizeof MODEL.mtravs);
  *view = MODEL.travsv;
  *which = MODEL.mwhich;
}

// Option 0 empties the stack, 1 saves and 2 restores the order, view option and position. A save
// beyond 50 levels is dropped without a report, so callers must keep their nesting within that
// depth.
void C_mgoper_rsttrv(int32_t option) {
  if (option == 0) {
    TRVSV.level = 0;
  } else if (option == 1) {
    if (TRVSV.level >= 50) return;
    const int32_t l = TRVSV.level++;
    std::memcpy(TRVSV.trvlst[l], MODEL.mtravs, sizeof MODEL.mtravs);
    TRVSV.view[l] = MODEL.travsv;
    TRVSV.which[l] = MODEL.mwhich;
  } else if (option == 2) {
    if (TRVSV.level <= 0) return;
    const int32_t l = --TRVSV.level;
    C_mgoper_settrv(TRVSV.trvlst[l], TRVSV.view[l], TRVSV.which[l]);
  }
}

int32_t C_mgoper_rstnexte(int32_t iopt) {
  switch (iopt) {
    case 0:
      pos_level = 0;
      return 0;
    case 1:
      if (pos_level >= 10) return 10;
      pos_stack[pos_level++] = {MD.cmno, MODEL.mcurv, MODEL.mcurd};
      return pos_level;
    case 2: {
      if (pos_level <= 0) return pos_level;
      const int32_t before = MD.cmno;
      const PosSave& s = pos_stack[--pos_level];
      // C_mltmi_micrnt(0) succeeds without switching, so the second test keeps a position saved
      // with no current model from being written into another one. If the saved model has been
      // closed, its entry is simply dropped.
      if (C_mltmi_micrnt(s.model) == 0 && MD.cmno == s.model) {
        MODEL.mcurv = s.mcurv;
        MODEL.mcurd = s.mcurd;
      }
      // Restoring a position does not change which model is current; the result is the status of
      // this switch back.
      return C_mltmi_micrnt(before);
    }
    default:
      return iopt;
  }
}

// ---- current view, detail and part ---------------------------------------------------

int32_t C_mgoper_activv(ELMPTR vuptr) {
  if (int32_t st = C_mltmi_micrnt(vuptr.mno); st != 0) return st;
  MODEL.mcurv = vuptr.hp;
  // In parts mode the view is already set when this returns a nonzero value, so such a result does
  // not by itself mean that the view was refused.
  if (int32_t pm = C_parts_ckpartmd(1, vuptr.mno); pm != 0) return pm;
  ELMPTR ax{vuptr.mno, vgk_payload(vuptr.hp, 24)};
  return C_meoper_ptrax(13, &ax);
}

void C_mgoper_activvp(ELMPTR view_ptr) {
  if (C_mltmi_micrnt(view_ptr.mno) != 0) return;
  MODEL.mcurv = view_ptr.hp;
  // An element that is not a view still becomes mcurv, but the current part is cleared with it.
  if (vgk_elm_type(view_ptr.hp) != ELM_VIEW) {
    C_mgoper_setmcurp(0, view_ptr.mno);
    MODEL.stoelm_ph = MODEL.mcurp;
    return;
  }
  // While a detail is current, changing the view leaves the current part as it is.
  if (MODEL.mcurd != 0) return;
  avw_def_adminf cell{};
  int32_t pos = 0;
  if (C_cel_gtavinf(1, view_ptr.hp, &cell, &pos) == 0 && (cell.status_flag & 1) && cell.parts_ptr != 0) {
    const int32_t holder = C_meqry_getpahdr(ELMPTR{view_ptr.mno, cell.parts_ptr});
    C_mgoper_setmcurp(holder, view_ptr.mno);
    // C_mgoper_setmcurp has already saved the record, so this field and curaxp sit in MODEL alone
    // until the next save or switch.
    MODEL.stoelm_ph = holder;
    MODEL.curaxp = cell.axis_ptr;
    return;
  }
  C_mgoper_setmcurp(0, view_ptr.mno);
  MODEL.stoelm_ph = MODEL.mcurp;
  ELMPTR ax{view_ptr.mno, vgk_payload(view_ptr.hp, 24)};
  C_meoper_ptrax(13, &ax);
}

int32_t C_mgoper_activd(int32_t onoff, ELMPTR dtlptr) {
  if (int32_t st = C_mltmi_micrnt(dtlptr.mno); st != 0) return st;
  // Switching off clears mcurd in the model named by dtlptr, which becomes current in either case.
  MODEL.mcurd = onoff != 0 ? dtlptr.hp : 0;
  return 0;
}

int32_t C_mgoper_activdp(int32_t on_off, ELMPTR detail_ptr) {
  if (C_mgoper_activd(on_off, detail_ptr) != 0) return 0;
  if (on_off != 0 && vgk_elm_type(detail_ptr.hp) != ELM_DETAIL) {
    C_mgoper_setmcurp(0, detail_ptr.mno);
    MODEL.stoelm_ph = MODEL.mcurp;
  }
  if (!C_parts_ckpartmd(2, detail_ptr.mno)) return 0;
  // In parts mode the current part follows the cell of the detail (on) or
  // of the current view (off): bit 0 of status_flag with a part named.
  int32_t holder = 0, status = 0, parts = 0, pos = 0;
  if (on_off != 0) {
    dtl_def_adminf cell{};
    if (C_cel_gtdtinf(1, detail_ptr.hp, &cell, &pos) == 0) status = cell.status_flag, parts = cell.parts_ptr;
  } else {
    avw_def_adminf cell{};
    if (C_cel_gtavinf(1, MODEL.mcurv, &cell, &pos) == 0) status = cell.status_flag, parts = cell.parts_ptr;
  }
  if ((status & 1) && parts != 0) holder = C_meqry_getpahdr(ELMPTR{detail_ptr.mno, parts});
  // C_mgoper_setmcurp returns to the model that was current before it, so the detail's model must
  // be current here for stoelm_ph to be read and written in the right one.
  C_mltmi_micrnt(detail_ptr.mno);
  C_mgoper_setmcurp(holder, detail_ptr.mno);
  MODEL.stoelm_ph = MODEL.mcurp;
  return MODEL.stoelm_ph;
}

void C_mgoper_setmcurp(int32_t mcurp, int32_t model_no) {
  const int32_t before = MD.cmno;
  // Model number 0 means the current model, and the second test covers the case that there is
  // none.
  if (C_mltmi_micrnt(model_no) != 0 || MD.cmno == 0) return;
  MODEL.mcurp = mcurp;
  C_mltmi_micsav(1, model_no);
  C_mltmi_micrnt(before);
}

int32_t C_mgqry_getmcurp(int32_t model_no) {
  if (!vgk_model_open(model_no)) return 0;
  // The current model's value lives in MODEL and its record may lag behind; for other models the
  // record is the valid copy.
  return model_no == MD.cmno ? MODEL.mcurp : MD.mddir[model_no - 1].mimgr->mcurp;
}

// ---- walks ----------------------------------------------------------------------------

void C_mgqry_nextee(ELMPTR p1, ELMPTR* p2) { *p2 = owner_step(fwd, p1, false); }
void C_mgqry_bnextee(ELMPTR p1, ELMPTR* p2) { *p2 = owner_step(bwd, p1, true); }
void C_mgqry_nexte2(ELMPTR p1, ELMPTR* p2) { *p2 = view_loop(fwd, p1, false); }
void C_mgqry_bnexte2(ELMPTR p1, ELMPTR* p2) { *p2 = view_loop(bwd, p1, true); }
void C_mgqry_nexte(ELMPTR p1, ELMPTR* p2) { *p2 = model_loop(fwd, p1, false); }
void C_mgqry_bnexte(ELMPTR p1, ELMPTR* p2) { *p2 = model_loop(bwd, p1, true); }

void C_mgqry_nexte3(ELMPTR curptr, ELMPTR* nxtptr) {
  const int32_t m = curptr.mno != 0 ? curptr.mno : MD.cmno;
  // C_mgqry_getmcurp(m) != 0 is the parts-mode test C_parts_ckpartmd(1, m).
  if (!vgk_model_open(m) || C_mgqry_getmcurp(m) == 0 || vgk_make_current(m) != 0) {
    C_mgqry_nexte(curptr, nxtptr);
    return;
  }
  const int32_t saved = MODEL.mcurd;
  // The current part stands in for the detail during the call, so the part's own chains are walked
  // and the model loop does not go on to other models afterwards.
  MODEL.mcurd = MODEL.mcurp;
  C_mgqry_nexte(curptr, nxtptr);
  // A start may move to the first model of the traversal list. MODEL then describes that model,
  // and the borrowed mcurd of m has to be undone in its record.
  if (MD.cmno == m) MODEL.mcurd = saved;
  else MD.mddir[m - 1].mimgr->mcurd = saved;
}

// Repeats the walk until C_mgqry_getgt matches elmgt; an elmgt of 0 accepts every element. The
// result is the header pointer, or 0 at the end.
int32_t C_mgqry_nxtelm(int32_t elmgt, ELMPTR elmptr, ELMPTR* nxtptr) {
  ELMPTR e{};
  C_mgqry_nexte3(elmptr, &e);
  while (e.hp != 0 && elmgt != 0 && C_mgqry_getgt(e) != elmgt) C_mgqry_nexte3(e, &e);
  *nxtptr = e;
  return e.hp;
}

// ---- new-element walk ----------------------------------------------------------------

static int32_t lst_owner() {
  return C_parts_ckpartmd(1, MD.cmno) ? MODEL.stoelm_ph : walk_owner();
}

int32_t vgk_lst_owner() {
  if (!vgk_model_valid(MD.cmno)) return 0;
  const int32_t o = lst_owner();
  return owner_slots(o) != 0 ? o : 0;
}

void C_mgqry_lstnx(ELMPTR p1, ELMPTR* p2) {
  *p2 = kNone;
  if (!vgk_model_valid(MD.cmno)) return;
  const int32_t o = lst_owner();
  const int32_t slots = owner_slots(o);
  if (slots == 0) return;
  if (is_start(p1)) {
    // New elements are taken from class 8 down to class 1, whatever order mtravs holds.
    MODEL.mlist = 8;
    // The count is shared with the forward walk, so starting here also restarts that walk's count.
    fwd.steps = 0;
  } else {
    if (!vgk_is_used_hp(p1.hp) || ++fwd.steps > MODEL.munint / 12 + 8) {
      *p2 = walk_damaged();
      return;
    }
    const int32_t n = vgk_h4(p1.hp + HW_DOWN);
    if (n != o) {
      *p2 = vgk_is_used_hp(n) ? ELMPTR{MD.cmno, n} : walk_damaged();
      return;
    }
    --MODEL.mlist;
  }
  for (; MODEL.mlist >= 1 && MODEL.mlist <= 8; --MODEL.mlist) {
    const int32_t s = slots + 3 * (MODEL.mlist - 1);
    // H and T are the first and last element of the class and M is the last one before the new
    // ones.
    const int32_t H = vgk_d4(s), T = vgk_d4(s + 1), M = vgk_d4(s + 2);
    // In a chain a, b, c with M at a and T at c, the new elements are b and c, so the walk starts
    // at the link after a. M equal to T means nothing is new.
    if (M != o && M != T) {
      const int32_t n = vgk_is_used_hp(M) ? vgk_h4(M + HW_DOWN) : 0;
      *p2 = vgk_is_used_hp(n) ? ELMPTR{MD.cmno, n} : walk_damaged();
      return;
    }
    // M still at the owner means nothing stood before the new elements, so all of the class is new
    // and the walk begins at H.
    if (M == o && T != o) {
      *p2 = vgk_is_used_hp(H) ? ELMPTR{MD.cmno, H} : walk_damaged();
      return;
    }
  }
}

void C_mgqry_lst2nx(ELMPTR p1, ELMPTR* p2) {
  *p2 = kNone;
  if (p1.mno == 0) {
    // A start goes to the active model, while a continuation goes to the model of the element
    // passed in.
    if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
    lst.startv = MODEL.mcurv;
    lst.startd = MODEL.mcurd;
    lst.part = C_parts_ckpartmd(1, MD.cmno) ? MODEL.stoelm_ph : 0;
  } else if (C_mltmi_micrnt(p1.mno) != 0) {
    return;
  }
  C_mgqry_lstnx(p1, p2);
  if (p2->hp != 0 || lst.startd != 0 || lst.part != 0 || MODEL.travsv == 0) return;
  for (int32_t guard = view_pairs() + 1; guard > 0; --guard) {
    ELMPTR next{};
    int32_t viewn = 0;
    C_meqry_nextv(ELMPTR{MD.cmno, MODEL.mcurv}, &next, &viewn);
    if (next.hp == 0) C_meqry_nextv(ELMPTR{MD.cmno, 0}, &next, &viewn);
    if (next.hp == lst.startv || next.hp == 0) {
      MODEL.mcurv = lst.startv;
      return;
    }
    MODEL.mcurv = next.hp;
    C_mgqry_lstnx(kNone, p2);
    if (p2->hp != 0) return;
  }
  MODEL.mcurv = lst.startv;
}

int32_t C_mgqry_update(int32_t nexlst) {
  if (!vgk_model_valid(MD.amno)) return 1;
  if (int32_t st = C_mltmi_micrnt(MD.amno); st != 0) return st;
  // The view and both tests are read before the first C_mgrpl_updat, so the choice to go on
  // through the views rests on the state at entry.
  const int32_t view = MODEL.mcurv;
  const bool detail = MODEL.mcurd != 0;
  const bool part = C_parts_ckpartmd(1, MD.cmno) != 0;
  C_mgrpl_updat(nexlst);
  if (detail || part || MODEL.travsv == 0) return 0;
  for (int32_t guard = view_pairs() + 1; guard > 0; --guard) {
    ELMPTR next{};
    int32_t viewn = 0;
    C_meqry_nextv(ELMPTR{MD.cmno, MODEL.mcurv}, &next, &viewn);
    if (next.hp == 0) C_meqry_nextv(ELMPTR{MD.cmno, 0}, &next, &viewn);
    if (next.hp == view || next.hp == 0) break;
    MODEL.mcurv = next.hp;
    C_mgrpl_updat(nexlst);
  }
  // The loop moved mcurv through the other views, so the caller's view is put back whichever way
  // it ended.
  MODEL.mcurv = view;
  return 0;
}
