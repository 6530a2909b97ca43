// The view walk of the import front end: QDIMPORT_GetFirstView and
// QDIMPORT_GetNextView activate the views of the loaded drawing one by one,
// and activating a view converts all of it: QDIMPORT_cntrlelm walks the
// view's elements, keeps those that are shown and stand on their own (not
// members of a dimension or compound), and QDIMPORT_local_type hands each to
// the converter of its element type, which fills the segment and polyline
// lists.
//
// Reads and writes QDIMPORT (view cursor, list counters); uses the element
// store's traversal state of the current model, which it saves before a
// view is converted and restores after.
//
// Invariants:
//   1. The traversal settings and the model traversal list are the same
//      after a view call as before it (a save that the full stack refused is
//      not undone by a restore).
//   2. A view-list word that is zero or not the header pointer of a view
//      element of the model is skipped: nothing is activated for it and the
//      walk goes on with the next view of the list.
//   3. Every view call starts from empty segment and polyline lists: the
//      records of the previous view are freed, never just dropped.
//   4. A view's walk converts each element at most once: a damaged chain
//      that leads back to an element met before ends the walk there.
//   5. No C++ exception leaves a view call: an internal fault, or memory
//      that ran out during the call, gives result 0 with the fault kept for
//      vgk_take_fault (invariant 1 then need not hold; the caller ends the
//      import and closes the file).
//   6. A drawing whose first view call finds no view though the model
//      holds elements is noted as damaged (QDIMPORT_GetDamage).
//   7. A view whose walk meets damage is noted as damaged, and the walk
//      itself is not changed by it: a view-list word that names an element
//      but no view, a chain pointer that names no element of the owner (the
//      bad-model flag raised meanwhile, by the element store's walk or by a
//      converter's), an element of another owner, an element whose main
//      block does not name it back, or a walk that ends before the last
//      element of its last chain; the view is noted by its number among
//      the views the walk hands over (0 for a view-list word). The
//      bad-model flag is raised after a view call whenever it was before.
//   8. The drawing's account (qdaccount.h) is counted at the first view
//      call and hears of every element the walk meets; the view call that
//      finds no further view notes what it did not reach.
#include "qdaccount.h"
#include "qdconvert.h"
#include "qdconv_int.h"
#include "elmtypes.h"
#include "qdimport.h"
#include "qdroad.h"
#include "vgk_guard.h"

#include "elmstore.h"
#include "meqry.h"
#include "mltmi.h"
#include "subcore.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The views the walk of the drawing handed over so far (the view being
// converted is the next).
int32_t views_handed = 0;

// Header pointer of view n of the current model, 0 when the list has no
// such view or the word read is not a view element of the model (a word
// that is not 0 is then noted as a damaged walk).
int32_t view_header(int32_t n, ELMPTR* list) {
  if (C_meqry_getmdlh(ELM_VIEW_LIST, list) != 0) return 0;
  const int32_t len = C_mgqry_getdleng(*list);
  if (n < 0 || 2 * n >= len) return 0;
  int32_t hp = 0;
  (void)C_mgqry_retrve_l(*list, 1, 2 * n + 1, &hp);
  if (hp == 0) return 0;
  int32_t err = 1;
  C_mgqry_ptrchk(ELMPTR{list->mno, hp}, &err);
  if (err != 0 || C_mgqry_getgt(ELMPTR{list->mno, hp}) != ELM_VIEW) {
    vgk_qdimport_note_walk_damage(0);
    return 0;
  }
  return hp;
}

bool view_exists(int32_t n) {
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_VIEW_LIST, &list) != 0) return false;
  return n >= 0 && 2 * n < C_mgqry_getdleng(list);
}

void start_lists() {
  QDIMPORT_freeall();
  QDIMPORT.set_segment_counter = 0;
  QDIMPORT.get_segment_counter = 1;
  QDIMPORT.set_polyline_counter = 0;
  QDIMPORT.get_polyline_counter = 1;
}

// Converts view n: 1 when it exists and was walked, else 0.
int32_t convert_view(int32_t n, _qdimport_view* View) {
  const bool model_saved = C_mltmi_mistrv(1) == 0;
  const int32_t level = TRVSV.level;
  C_mgoper_rsttrv(1);
  const bool settings_saved = TRVSV.level != level;

  (void)C_mltmi_mitrvs(1, 0, 1);
  C_mgoper_sttrvs(1, 2, 3, 4, 5, 6, 7, 0, 0);

  int32_t result = 0;
  ELMPTR list{};
  const int32_t hp = view_header(n, &list);
  if (hp != 0) {
    ELMPTR view{list.mno, hp};
    if (View != nullptr) {
      View->Id = hp;
      char vid[4] = {' ', ' ', ' ', ' '};
      int32_t iret = 1;
      C_meqry_vuid(2, vid, &view, &iret);
      View->name[0] = vid[0];
      View->name[1] = vid[1];
    }
    C_mgoper_activvp(view);
    (void)QDIMPORT_cntrlelm();
    result = 1;
  }

  if (settings_saved) C_mgoper_rsttrv(2);
  if (model_saved) (void)C_mltmi_mistrv(2);
  return result;
}

}  // namespace

// Converts the first view from view_counter on whose list word is a view;
// an invalid entry is skipped so that the views after it still reach the
// host.
static int32_t convert_from_counter(_qdimport_view* View) {
  for (; view_exists(QDIMPORT.view_counter); ++QDIMPORT.view_counter)
    if (convert_view(QDIMPORT.view_counter, View) == 1) {
      ++views_handed;
      return 1;
    }
  return 0;
}

// An internal fault (a C++ exception, or memory that ran out while the
// view was converted) ends the walk: result 0, the fault kept for
// vgk_take_fault. Memory that ran out loses the elements the conversion was
// to hold (the kernel's allocator raises the memory-full flag, the element
// store answers that the model is full, and the walk goes on without them):
// the view is not handed over, and nothing it missed is noted as damage. A
// drawing that gives no view though it holds elements is noted as damaged.
template <class Body>
static int32_t view_call(const char* entry, Body&& body) {
  return vgk::guard_entry(entry, 0, [&] {
    const VgkMemoryWatch memory;
    const int32_t found = body(memory);
    if (!memory.ran_out()) return found;
    vgk_record_fault(entry, "out of memory");
    return 0;
  });
}

int32_t QDIMPORT_GetFirstView(_qdimport_view* View) {
  return view_call("QDIMPORT_GetFirstView", [&](const VgkMemoryWatch& memory) {
    QDIMPORT.view_counter = 0;
    views_handed = 0;
    vgk_qdimport_note_walk_start();
    start_lists();
    qdaccount::open();
    const int32_t found = convert_from_counter(View);
    if (found == 0) {
      if (!memory.ran_out()) vgk_qdimport_note_no_view(qdaccount::drawable());
      qdaccount::forget();
    }
    return found;
  });
}

int32_t QDIMPORT_GetNextView(_qdimport_view* View) {
  return view_call("QDIMPORT_GetNextView", [&](const VgkMemoryWatch& memory) {
    QDIMPORT.view_counter = QDIMPORT.view_counter + 1;
    start_lists();
    const int32_t found = convert_from_counter(View);
    if (found == 0)  // the drawing's walk is over
      if (const std::optional<qdaccount::Reach> r = qdaccount::close(); r && !memory.ran_out())
        vgk_qdimport_note_reached(r->unreached, r->drawn_short, r->drawn_twice);
    return found;
  });
}

namespace {

// The owner whose chains the element store's walk of the active view
// follows, as C_mgqry_nexte3 picks it: the current part holder, else the
// current detail, else the view.
int32_t walked_owner() {
  if (MODEL.mcurp != 0) return MODEL.mcurp;
  return MODEL.mcurd != 0 ? MODEL.mcurd : MODEL.mcurv;
}

// Whether a walk of owner `o` in the traversal's class order may end after
// element `last` (0: before any): `last` closes the chain of its class and
// every class walked after it is empty. The element store ends a walk
// early, and says nothing, where a chain's end is not the one its class
// slot names.
bool walk_may_end(int32_t o, int32_t last) {
  const int32_t a = vgk_h4(int64_t(o) + HW_DATA1);
  if (!vgk_is_used_hp(o) || !vgk_block_sane(a) || vgk_d4(a) < 26) return false;  // no class slots
  bool closed = last == 0;
  for (int32_t w = 0; w < 8; ++w) {
    const int32_t k = MODEL.mtravs[w];
    if (k < 1 || k > 8) break;
    const int32_t slot = a + 2 + 3 * (k - 1);  // first and last element of class k (the owner when empty)
    if (!closed) closed = vgk_d4(slot + 1) == last;
    else if (vgk_d4(slot) != o) return false;
  }
  return closed;
}

// The marks of the elements one view's walk met, one bit by header slot.
// The bits are kept from walk to walk and cleared word by word at the end
// of each (also when a converter's exception ends it), so a walk costs the
// elements it meets, not the model's size for every view.
class MetMarks {
 public:
  MetMarks() : store_(stored()) {}
  ~MetMarks() {
    for (size_t w : store_.touched) store_.bits[w] = 0;
    store_.touched.clear();
  }
  MetMarks(const MetMarks&) = delete;
  MetMarks& operator=(const MetMarks&) = delete;
  // Marks header slot `slot`; false when the walk met it before.
  bool mark(size_t slot) {
    const size_t word = slot / 64;
    const uint64_t bit = uint64_t(1) << (slot % 64);
    std::vector<uint64_t>& bits = store_.bits;
    if (word >= bits.size()) bits.resize(std::max(word + 1, 2 * bits.size()), 0);
    if ((bits[word] & bit) != 0) return false;
    if (bits[word] == 0) store_.touched.push_back(word);
    bits[word] |= bit;
    return true;
  }

 private:
  struct Store {
    std::vector<uint64_t> bits;    // all 0 between walks
    std::vector<size_t> touched;   // the words of bits this walk set
  };
  static Store& stored() {
    static Store store;
    return store;
  }
  Store& store_;
};

// The bad-model flag as one view's walk raises it: cleared for the walk,
// read after it, and raised again when it was before.
class BadModelWatch {
 public:
  BadModelWatch() : before_(C_subcore_msgflg(7) != 0) {
    if (before_) (void)C_subcore_msgflg(10);
    readable_ = C_subcore_msgflg(7) == 0;  // (the flags may be frozen)
  }
  ~BadModelWatch() {
    if (before_) (void)C_subcore_msgflg(6);
  }
  bool raised() const { return readable_ && C_subcore_msgflg(7) != 0; }

 private:
  bool before_;
  bool readable_ = false;
};

}  // namespace

int32_t QDIMPORT_cntrlelm(void) {
  constexpr int64_t kAhead = 12 * 16;  // words: sixteen headers, or as many line blocks
  qdconvert::forget_breakup_copies();
  const int32_t owner = walked_owner();
  const BadModelWatch flag;
  bool damaged = false;
  ELMPTR next{0, 0};
  C_mgqry_nexte3(ELMPTR{0, 0}, &next);
  if (next.hp <= 0) damaged = !walk_may_end(owner, 0);
  // A view's walk meets each element once; a chain that leads back to an
  // element already met is damaged (with break-ups adding copies on every
  // round it would never end): stop there and raise the bad-model flag.
  MetMarks met;
  while (next.hp > 0) {
    const ELMPTR cur = next;
    if (!met.mark(size_t(cur.hp - 1) / 12)) {
      C_subcore_msgflg(6);
      break;
    }
    // The follower is taken before cur is converted: a break-up erases
    // copies and adds elements, and the walk goes on after the instance.
    C_mgqry_nexte3(cur, &next);
    // A sound chain, checked where the walk stands (the model as the
    // follower was read from): the walk ends only after the last chain, and
    // it meets only readable elements of its owner (a break-up's copies are
    // the import's own).
    if (next.hp <= 0 && !walk_may_end(owner, cur.hp)) damaged = true;
    if (qdconvert::converted_by_breakup(cur.hp)) continue;
    qdaccount::met(cur.hp);
    if (vgk_h4(int64_t(cur.hp) + HW_VIEW) != owner || !vgk_hp_checked(cur.hp)) damaged = true;  // not owned
    // One read of the header (the compound check writes nothing).
    const qdconv::Header h = qdconv::read_header(cur);
    // Elements stand in store order as a rule: the headers and data blocks
    // a few elements on are asked for early (a prefetch never faults).
    if (int64_t(cur.hp) + kAhead <= MD4H.len) __builtin_prefetch(&MD4H.base[cur.hp - 1 + kAhead]);
    if (const int64_t a = int32_t(h.w[HW_DATA1]); a > 0 && a + kAhead <= MD4D.len)
      __builtin_prefetch(&MD4D.base[a - 1 + kAhead]);
    if ((h.w[HW_STATUS] & 1u) == 0) continue;  // status bit 0: shown
    ELMPTR parent{0, 0};
    int32_t cmptyp[2] = {0, 0};
    // Set word 0: no set block, so the compound check would find no owner.
    if (h.w[HW_SET] != 0) C_meqry_cmpchk(cur, &parent, cmptyp);
    if (cmptyp[0] != 0) {  // converted through its compound
      qdaccount::drawn_with(cur.hp, parent.hp);
      continue;
    }
    const int32_t ptr[2] = {cur.mno, cur.hp};
    const int64_t before = qdaccount::handed();
    (void)qdconv::convert_read(ptr, h);
    qdaccount::converted(cur.hp, qdaccount::handed() != before);
  }
  if (damaged || flag.raised()) vgk_qdimport_note_walk_damage(views_handed + 1);
  return 0;
}
