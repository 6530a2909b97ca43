// Header compaction of the active model (C_mgrpl_hdpack, C_mgrpl_hdpacx):
// live headers slide down over the free ones, and every stored header
// pointer the model keeps follows its header.
//
// The forwarding rule: during a compaction the `work` word of the header at
// old position p holds p's new position (0 for a free header); a stored
// pointer is converted by reading the `work` word at the position it names.
// The moves keep that true: a header copied onto position q leaves the `work`
// word found at q in place, so every old position still forwards.
//
// The header-pointer words of each element type come from the payload layout
// table (elmlayout::pointer_rules); beyond them the block back-pointers, the
// entries of set and attribute blocks, the cell index, the parts layer's
// area lists and the model's current view, detail, axis, part and store
// owner are converted.
//
// Reads and writes the current model's areas, MODEL, the cell index of its
// slot and the parts area lists. Invariants:
//   1. Linear: one sweep per pass over the headers below munint, each block
//      visited once per pass by the header it belongs to; no memory
//      proportional to the model (the forwarding map is the `work` words).
//   2. The check runs before any word is written: a failed check, and a pure
//      check, leave the model as it was.
//   3. A block's words are visited only through the header its back-pointer
//      names, so no word is converted twice, and only words inside the used
//      data area are read or written; no area grows.
#include "elmstore.h"
#include "cel_blocks.h"
#include "drfprm.h"
#include "drmcall.h"
#include "elmlayout.h"
#include "elmtypes.h"
#include "group.h"
#include "meqry.h"
#include "parts.h"
#include "vgparams.h"
#include "elmstore_int.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Raw words of the current model; callers check the index first.
int32_t& hword(int32_t i) { return MD4H.base[i - 1]; }
int32_t& dword(int32_t i) { return MD4D.base[i - 1]; }

bool live(int32_t hp) { return hword(hp + HW_DATA1) != 0; }

// 12k + 1 below `end`.
bool header_pointer(int32_t v, int32_t end) { return v >= 1 && v < end && (v - 1) % HW_WORDS == 0; }

// A block inside the used data area whose back-pointer names `own`; its
// payload length in *P.
bool owned_block(int32_t a, int32_t own, int32_t* P) {
  if (!vgk_block_sane(a) || dword(a + 1) != own) return false;
  *P = dword(a) - 2;
  return true;
}

// Every counted run of the table has a count word that is not negative.
bool counts_ok(const elmlayout::Pointers& rules, const int32_t* payload, int32_t P) {
  for (int16_t k = 0; k < rules.n; ++k) {
    const elmlayout::PtrRun& r = rules.runs[k];
    if (r.to == elmlayout::To::Counted && r.word >= 0 && r.word < P && payload[r.word] < 0) return false;
  }
  return true;
}

// Hands f(word, nonzero) every stored header pointer of the element whose
// header is at hp and whose blocks name `own` (its position before the
// move): the header links, the main block's back-pointer and its payload
// pointers, the back-pointers and entries of its set and attribute blocks,
// the back-pointer of its data2 block. False when the element's structure is
// broken: no main block of its own, a set or attribute block outside the
// area or naming another element, a negative count. What can be visited is
// visited even then.
template <class F>
bool visit(int32_t hp, int32_t own, F&& f) {
  const elmlayout::Pointers rules = elmlayout::pointer_rules(vgk_elm_type(hp), vgk_elm_subtype(hp));
  bool ok = true;
  if (rules.links)
    for (int32_t w : {HW_VIEW, HW_UP, HW_DOWN}) f(hword(hp + w), false);
  int32_t P = 0;
  if (const int32_t a = hword(hp + HW_DATA1); owned_block(a, own, &P)) {
    int32_t* payload = &dword(a + 2);
    ok = counts_ok(rules, payload, P);
    f(dword(a + 1), false);
    elmlayout::for_each_pointer(rules, payload, P, [&](int32_t w, bool nonzero) { f(payload[w], nonzero); });
  } else {
    ok = false;
  }
  if (!rules.blocks) return ok;
  for (int32_t w : {HW_SET, HW_ATTRIB}) {
    const int32_t b = hword(hp + w);
    if (b == 0) continue;
    if (!owned_block(b, own, &P) || P < 1 || dword(b + 2) < 0) {  // no room for its count
      ok = false;
      continue;
    }
    f(dword(b + 1), true);
    const int32_t n = std::min(dword(b + 2), P - 1);
    for (int32_t k = 1; k <= n; ++k) f(dword(b + 2 + k), true);
  }
  if (rules.data2) {
    if (const int32_t b = hword(hp + HW_DATA2); b != 0 && owned_block(b, own, &P)) f(dword(b + 1), true);
  }
  return ok;
}

// The check of every live header below `end`: 0, or 1 for the first element
// holding a pointer that is not valid (0 passes where the table allows it).
// While VGPF2.mdltst is -1 an element without its erase barrier is passed
// over.
int32_t check(int32_t end) {
  for (int32_t hp = 1; hp < end; hp += HW_WORDS) {
    if (!live(hp)) continue;
    bool ok = true;
    const bool structure = visit(hp, hp, [&](int32_t& v, bool nonzero) {
      if (v == 0 ? nonzero : !(header_pointer(v, end) && live(v))) ok = false;
    });
    if (ok && structure) continue;
    const bool barrier = (uint32_t(hword(hp + HW_STATUS)) >> VGK_ST_BRTB) & 1u;
    if (VGPF2.mdltst == -1 && !barrier) continue;
    return 1;
  }
  return 0;
}

// A data2 block whose back-pointer does not name its element leaves it.
void detach_data2(int32_t hp) {
  const int32_t b = hword(hp + HW_DATA2);
  if (b == 0 || !elmlayout::pointer_rules(vgk_elm_type(hp), vgk_elm_subtype(hp)).data2) return;
  int32_t P = 0;
  if (!owned_block(b, hp, &P)) hword(hp + HW_DATA2) = 0;
}

// The new position of the header a stored pointer names (0 for a free one);
// a word that is no header pointer below `end` stays as it is.
struct Forward {
  int32_t end;
  int32_t operator()(int32_t v) const { return header_pointer(v, end) ? hword(v + HW_WORK) : v; }
};

// Converts the pointers the cell index keeps for model mno and rebuilds its
// header lookup: false when the lookup cannot be rebuilt.
bool convert_cells(int32_t mno, const Forward& fwd, int32_t new_end) {
  for (AVW_DEF_ADMCELL* c = AVWCHK[mno - 1].cell_head; c; c = c->next)
    for (int32_t* w : {&c->inf.ptr, &c->inf.axis_ptr, &c->inf.parts_ptr, &c->inf.sav_pa_ptr}) *w = fwd(*w);
  for (DTL_DEF_ADMCELL* c = DTLCHK[mno - 1].cell_head; c; c = c->next)
    for (int32_t* w : {&c->inf.ptr, &c->inf.parts_ptr, &c->inf.sav_pa_ptr}) *w = fwd(*w);
  (void)C_cel_fravdt(mno);
  // Sized once for every header, then filled by position.
  if (new_end > 1 && C_cel_adpaidx(0, new_end - HW_WORDS) != 0) return false;
  // Positions count cells from the head, empty cells included.
  auto index = [](auto* head) {
    int32_t pos = 0;
    for (auto* c = head; c; c = c->next) {
      ++pos;
      if (c->inf.ptr != 0 && C_cel_adpaidx(pos, c->inf.ptr) != 0) return false;
    }
    return true;
  };
  return index(AVWCHK[mno - 1].cell_head) && index(DTLCHK[mno - 1].cell_head) && C_cel_mkpaidx(mno) == 0;
}

// Slides the live headers below `end` down; the new end.
int32_t move_headers(int32_t end) {
  int32_t q = 1;
  for (int32_t p = 1; p < end; p += HW_WORDS) {
    if (!live(p)) continue;
    detach_data2(p);
    if (q != p) {
      const int32_t forward = hword(q + HW_WORK);  // the old header at q still forwards through it
      std::copy_n(&hword(p), HW_WORDS, &hword(q));
      hword(q + HW_WORK) = forward;
    }
    q += HW_WORDS;
  }
  return q;
}

}  // namespace

void C_mgrpl_clrwork() {
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) vgk_h4_put(hp + HW_WORK, 0);
}

int32_t C_mgrpl_ptrcvt(int32_t iopt, int32_t inptr, int32_t hdstep) {
  const bool header = iopt == 1;
  int32_t v = header ? vgk_h4(inptr) : vgk_d4(inptr);
  if (hdstep == 2 || hdstep == 12) {
    (void)C_tool1_ptrcv2(&v, 2);
    if (header) vgk_h4_put(inptr, v);
    else vgk_d4_put(inptr, v);
    return 0;
  }
  const int32_t limit = header ? MODEL.munint : MODEL.mdatao;
  if (inptr < 1 || inptr >= limit) return 1;
  return C_tool1_ptrcv2(&v, hdstep < 10 ? 1 : 11);
}

void C_mgrpl_hdpacx(int32_t option, int32_t* iret) {
  *iret = 1;
  const int32_t mno = MD.cmno;
  const int32_t end = MODEL.munint;
  if (!vgk_model_valid(mno) || end < 1 || (end - 1) % HW_WORDS != 0 || int64_t(end) - 1 > MD4H.len) return;
  // A three-dimensional model (its directory names a 10000 element) is refused.
  if (const int32_t d3 = vgk_d4(3 + 32); header_pointer(d3, end) && vgk_elm_type(d3) == ELM_3D_10000) {
    *iret = 10;
  } else {
    // Moves are needed when a live header follows a free one.
    int32_t live_count = 0;
    bool moves = false, hole = false;
    for (int32_t hp = 1; hp < end; hp += HW_WORDS) {
      if (!live(hp)) hole = true;
      else ++live_count, moves = moves || hole;
    }
    const int32_t new_end = 1 + HW_WORDS * live_count;
    if (option == 2 && !moves) {
      MODEL.munint = MODEL.mfree = new_end;  // only trailing free headers: dropped
      *iret = 0;
    } else if ((*iret = check(end)) == 0 && option != 1) {
      // New positions in the work words, then the moves.
      int32_t q = 1;
      for (int32_t hp = 1; hp < end; hp += HW_WORDS) {
        hword(hp + HW_WORK) = live(hp) ? q : 0;
        if (live(hp)) q += HW_WORDS;
      }
      (void)move_headers(end);
      vgk_model_renew_serial(mno);  // what passes remembered of the model names old positions
      // Every old position forwards: the element that stood at p is at fwd(p).
      const Forward fwd{end};
      for (int32_t p = 1; p < end; p += HW_WORDS) {
        const int32_t now = hword(p + HW_WORK);
        if (now != 0) (void)visit(now, p, [&](int32_t& v, bool) { v = fwd(v); });
      }
      MODEL.munint = MODEL.mfree = new_end;
      if (!convert_cells(mno, fwd, new_end) && C_cel_mkcel(mno) != 0) *iret = 1;  // rebuilt from the model
      (void)C_mltmi_micrnt(mno);
      for (int32_t h = 0; h < 20; ++h)
        for (chain_list* n = C_parts_gethead(h); n; n = n->next) n->data.header_ptr = fwd(n->data.header_ptr);
      MODEL.mcurv = fwd(MODEL.mcurv);
      MODEL.mcurd = fwd(MODEL.mcurd);
      MODEL.curaxp = fwd(MODEL.curaxp);
      MODEL.stoelm_ph = fwd(MODEL.stoelm_ph);
      C_mgoper_setmcurp(fwd(C_mgqry_getmcurp(mno)), mno);
    }
  }
  (void)C_group_chggpmdl();
  C_group_inttmp();
}

void C_mgrpl_hdpack(int32_t iopt, int32_t* iret) {
  if (!vgk_model_valid(MD.amno)) {
    *iret = 1;
    return;
  }
  if (const int32_t st = C_mltmi_micrnt(MD.amno); st != 0) {
    *iret = st;
    return;
  }
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(1, 0, 2);
  *iret = 0;
  if (!(iopt == 2 && MODEL.mfree == MODEL.munint)) {
    C_mgrpl_hdpacx(iopt, iret);
    if (*iret == 0) (void)C_init1_intsym(1);
  }
  C_mltmi_mistrv(2);
}
