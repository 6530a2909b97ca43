// Instance break-up of the import: QDIMPORT_creatbreak expands a ditto,
// symbol, part or variable-text group inside the loaded model (one level
// per pass, C_fksy1_ccvvtt), repeats for the instances the copies bring
// in, erases the expanded copies of instances, gives the new elements the
// instance's colour and converts them with the break-up's own dispatcher.
// The instance itself stays in the model and gives no records.
//
// Reads and writes the temporary group, the new-element list, the inherit
// switches (saved and restored) and the element store's traversal state;
// holds the element store's watch of stores while the passes run; keeps
// the break-up's converted copies in a map by element number that the
// view walk reads (qdview.cpp), cleared for every view.
//
// Invariants:
//  1. The traversal settings, the current view or detail, the parts-model
//     mode, the inherit switches and the depth of both traversal save
//     stacks are as before on every return.
//  2. Before anything changes, the details the instance reaches are
//     walked once each (no recursion; a detail's walk meets only its own
//     elements, each once) and those that reach themselves, directly or
//     through other details, are found: an instance of such a detail is
//     not expanded (the instance itself gives nothing, an instance copied
//     from an outer detail is erased unexpanded). Chains
//     without a cycle are broken up at any depth, bounded by the model's
//     room: a model that fills fails the break-up with the new elements
//     discarded.
//  3. Each element is expanded once: the group is emptied after every
//     pass and an expanded element never enters it again, so the passes end
//     (at most one per nesting level).
//  4. A pass looks only at the elements stored while it expanded (heard
//     from the element store in the order stored), not at the whole list of
//     new elements: an element an earlier pass passed over stays passed
//     over (its type, its compound, its symbol's definition and its part
//     mark stay as they are until it is erased), so each new element is
//     looked at once and the break-up costs what it makes, however deep the
//     nesting. A pass during which the list of new elements was committed
//     or discarded, or whose stores could not all be kept, walks the whole
//     list instead.
//  5. Nothing is sized or indexed by a pointer read from the drawing that
//     has not passed the element store's pointer check: a variable-text
//     group whose member word names no element of the model is not
//     expanded, and only checked elements are ever flagged. Such a group
//     cannot be broken up: met as the instance itself, or inside one as a
//     copy, it fails the break-up, which then gives nothing and takes its
//     copies back.
#include "expand.h"
#include "expand_int.h"
#include "qdaccount.h"
#include "trelem.h"
#include "elmtypes.h"
#include "elmstore.h"
#include "group.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "parts.h"
#include "qdconvert.h"
#include "qdimport.h"
#include "qdroad.h"
#include "vgparams.h"
#include "entity_svc.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// One flag per element header, by element number ((hp - 1) / 12). Only an
// element in use of its model (the element store's pointer check) is ever
// flagged, so a pointer read from a damaged drawing never sizes the flags:
// they hold at most one entry per header of the model. Tests and clears of
// any other pointer see nothing.
class HeaderFlags {
 public:
  void set(ELMPTR e) {
    if (!vgk_expand_valid(e)) return;
    const size_t n = slot(e.hp);
    if (n >= flags_.size()) flags_.resize(std::max(n + 1, flags_.size() * 2), 0);
    flags_[n] = 1;
  }
  bool test(int32_t hp) const { return hp > 0 && slot(hp) < flags_.size() && flags_[slot(hp)] != 0; }
  void clear(int32_t hp) {
    if (test(hp)) flags_[slot(hp)] = 0;
  }
  void clear_all() { std::fill(flags_.begin(), flags_.end(), 0); }

 private:
  static size_t slot(int32_t hp) { return size_t(hp - 1) / 12; }
  std::vector<uint8_t> flags_;
};

// The break-up's converted copies.
HeaderFlags& converted_map() {
  static HeaderFlags map;
  return map;
}
// Elements expanded by the running break-up; the entries set are cleared
// again at its end, so a break-up costs no more than what it expands.
HeaderFlags& expanded_map() {
  static HeaderFlags map;
  return map;
}
std::vector<int32_t>& expanded_list() {
  static std::vector<int32_t> list;
  return list;
}
// Listed first: a mark is set only once the list holds what clears it.
void mark_expanded(ELMPTR e) {
  expanded_list().push_back(e.hp);
  expanded_map().set(e);
}
bool was_expanded(int32_t hp) { return expanded_map().test(hp); }
// Unmarks the elements of `marked` that are no longer in the model: their
// headers may come back as new copies, which are still to be expanded.
void forget_erased(const std::vector<int32_t>& marked, int32_t mno) {
  for (int32_t hp : marked)
    if (!vgk_expand_valid(ELMPTR{mno, hp})) expanded_map().clear(hp);
}
void forget_expanded() {
  for (int32_t hp : expanded_list()) expanded_map().clear(hp);
  expanded_list().clear();
}
// Forgets the marks as a break-up ends, also where an exception (memory
// that ran out) ends it: a mark left would hide the element a later
// import's model has at that header.
struct ExpandedMarks {
  ExpandedMarks() = default;
  ExpandedMarks(const ExpandedMarks&) = delete;
  ExpandedMarks& operator=(const ExpandedMarks&) = delete;
  ~ExpandedMarks() { forget_expanded(); }
};

int32_t saved_inherit[5];

bool is_symbol_instance(ELMPTR e) {
  const int32_t s = C_mgqry_getsgt(e);
  return C_mgqry_getgt(e) == ELM_SYMBOL && (s == 0 || s == 1);
}
bool breakable_part(ELMPTR e) {
  return C_mgqry_getgt(e) == ELM_PART && C_mgqry_getsgt(e) != 30 && C_parts_ckmarkpa(e) == 0;
}


// The detail an instance expands: 0 for none.
int32_t instance_detail(ELMPTR e) {
  if (C_mgqry_getdleng(e) < 12) return 0;
  int32_t ref = 0;
  if (C_mgqry_retrve_l(e, 1, 11, &ref) != 0) return 0;
  const int32_t gt = C_mgqry_getgt(e);
  if (gt == ELM_SYMBOL) {
    if (!is_symbol_instance(e) || C_fksy1_synoint(e) != 0) return 0;
  } else if (gt != ELM_DITTO && !(gt == ELM_PART && breakable_part(e))) {
    return 0;
  }
  return expand_int::contents_owner(gt, ref);
}

// The details that instance e reaches (through dittos, parts, symbols and
// variable-text groups) and that reach themselves, directly or through
// others: the details of the strongly connected parts of the reach graph
// with more than one detail or an instance of their own detail. Each
// detail's members are walked once (a damaged chain of members is cut where
// it leaves the detail, and after as many steps as the model has headers),
// so the cost is that of the contents reached.
std::unordered_set<int32_t> details_reaching_themselves(ELMPTR e) {
  std::unordered_set<int32_t> looping;
  const int32_t top = instance_detail(e);
  if (top == 0) return looping;
  int32_t list[8], view = 0, which = 0;
  C_mgoper_gettrv(list, &view, &which);
  const int32_t mcurv = MODEL.mcurv, mcurd = MODEL.mcurd;
  C_mgoper_sttrvs(6, 7, 0, 0, 0, 0, 0, 0, 0);
  // The reach graph: node k is detail[k], its instances name succ[k].
  std::unordered_map<int32_t, int32_t> node_of;
  std::vector<int32_t> detail;
  std::vector<std::vector<int32_t>> succ;
  auto node = [&](int32_t d) {
    const auto [it, fresh] = node_of.emplace(d, int32_t(detail.size()));
    if (fresh) {
      detail.push_back(d);
      succ.emplace_back();
    }
    return it->second;
  };
  node(top);
  const int64_t max_members = int64_t(MODEL.munint) / 12 + 1;
  for (size_t k = 0; k < detail.size(); ++k) {
    ELMPTR cur{0, 0};
    expand_int::DetailMembers own(detail[k]);
    for (int64_t steps = 0; steps < max_members; ++steps) {
      C_mgoper_activd(1, ELMPTR{e.mno, detail[k]});
      ELMPTR m{};
      C_mgqry_nexte(cur, &m);
      if (m.hp == 0 || !own.meet(m.hp)) break;
      cur = m;
      const ELMPTR inner = expand_int::is_variable_text(m) ? expand_int::first_member(m) : m;
      const int32_t d = inner.hp != 0 ? instance_detail(inner) : 0;
      if (d == 0) continue;
      const int32_t n = node(d);
      succ[k].push_back(n);
    }
  }
  MODEL.mcurv = mcurv;
  MODEL.mcurd = mcurd;
  C_mgoper_settrv(list, view, which);

  // Strongly connected parts (Tarjan's, with an explicit call stack).
  const size_t n = detail.size();
  std::vector<int32_t> index(n, -1), low(n, 0), stack;
  std::vector<uint8_t> on_stack(n, 0);
  struct Call {
    int32_t v;
    size_t next;
  };
  std::vector<Call> calls;
  int32_t counter = 0;
  auto enter = [&](int32_t v) {
    index[size_t(v)] = low[size_t(v)] = counter++;
    stack.push_back(v);
    on_stack[size_t(v)] = 1;
    calls.push_back({v, 0});
  };
  enter(0);
  while (!calls.empty()) {
    const int32_t v = calls.back().v;
    const std::vector<int32_t>& out = succ[size_t(v)];
    if (calls.back().next < out.size()) {
      const int32_t w = out[calls.back().next++];
      if (index[size_t(w)] < 0)
        enter(w);
      else if (on_stack[size_t(w)])
        low[size_t(v)] = std::min(low[size_t(v)], index[size_t(w)]);
      continue;
    }
    calls.pop_back();
    if (!calls.empty()) {
      const int32_t u = calls.back().v;
      low[size_t(u)] = std::min(low[size_t(u)], low[size_t(v)]);
    }
    if (low[size_t(v)] != index[size_t(v)]) continue;
    const size_t from = size_t(std::find(stack.rbegin(), stack.rend(), v).base() - stack.begin()) - 1;
    const bool cycle = stack.size() - from > 1 || std::find(out.begin(), out.end(), v) != out.end();
    for (size_t k = from; k < stack.size(); ++k) {
      on_stack[size_t(stack[k])] = 0;
      if (cycle) looping.insert(detail[size_t(stack[k])]);
    }
    stack.resize(from);
  }
  return looping;
}

// Erases a variable-text group but its first member, then that member.
void erase_variable_text(ELMPTR group) {
  const ELMPTR first = expand_int::first_member(group);
  C_group_deltmp(group);
  int32_t iret = 0;
  if (first.hp != 0) C_meers_delmem(group, first, &iret);
  C_meers_setutl(group, 4);
  if (first.hp != 0) expand_int::erase(first);
}

}  // namespace

int32_t vgk_expand_check_nesting(ELMPTR e) {
  const int32_t top = instance_detail(e);
  if (top == 0) return 0;
  // Depth-first over details with an explicit stack: 1 while a detail is on
  // the stack, 2 when done; a detail met while on the stack reaches itself.
  std::unordered_map<int32_t, uint8_t> state;
  struct Frame {
    int32_t detail;
    ELMPTR cursor;
    expand_int::DetailMembers own;
  };
  std::vector<Frame> stack;
  int32_t list[8], view = 0, which = 0;
  C_mgoper_gettrv(list, &view, &which);
  const int32_t mcurv = MODEL.mcurv, mcurd = MODEL.mcurd;
  C_mgoper_sttrvs(6, 7, 0, 0, 0, 0, 0, 0, 0);
  int32_t result = 0;
  stack.push_back({top, ELMPTR{0, 0}, expand_int::DetailMembers(top)});
  state[top] = 1;
  while (!stack.empty() && result == 0) {
    Frame& f = stack.back();
    C_mgoper_activd(1, ELMPTR{e.mno, f.detail});
    ELMPTR m{};
    C_mgqry_nexte(f.cursor, &m);
    if (m.hp == 0 || !f.own.meet(m.hp)) {
      state[f.detail] = 2;
      stack.pop_back();
      continue;
    }
    f.cursor = m;
    const ELMPTR inner = expand_int::is_variable_text(m) ? expand_int::first_member(m) : m;
    const int32_t d = inner.hp != 0 ? instance_detail(inner) : 0;
    if (d == 0) continue;
    const uint8_t s = state[d];
    if (s == 1 || stack.size() >= size_t(EXPAND_MAX_NESTING)) {
      result = 1;
    } else if (s == 0) {
      state[d] = 1;
      stack.push_back({d, ELMPTR{0, 0}, expand_int::DetailMembers(d)});
    }
  }
  MODEL.mcurv = mcurv;
  MODEL.mcurd = mcurd;
  C_mgoper_settrv(list, view, which);
  return result;
}

int32_t QDIMPORT_DitConvert_check(const int32_t* elmptr) {
  const ELMPTR e{elmptr[0], elmptr[1]};
  const int32_t gt = C_mgqry_getgt(e);
  if (gt == ELM_SYMBOL) return is_symbol_instance(e) && C_fksy1_synoint(e) == 0 ? 0 : 1;
  if (gt == ELM_DITTO) return 0;
  if (gt == ELM_PART) return breakable_part(e) ? 0 : 1;
  return expand_int::is_variable_text(e) ? 0 : 1;
}

void QDIMPORT_DitConvert_inhert(int32_t option) {
  for (int32_t k = 0; k < 5; ++k) {
    if (option == 0) {
      saved_inherit[k] = C_styl2_gtinhert(k);
      (void)C_styl2_stinhert(k, 1);
    } else {
      (void)C_styl2_stinhert(k, saved_inherit[k] != 0 ? 1 : 0);
    }
  }
}

namespace {

// Erases the expanded instances among `members` (the temporary group's
// members in group order): one walk, the same result as restarting after
// each erasure, since an erasure only removes elements the walk has passed
// or will skip.
void erase_expanded(const std::vector<ELMPTR>& members) {
  const PartsUnlistBatch batch;  // the parts list loses the holders' slots in one pass
  for (const ELMPTR& i : members) {
    if (!vgk_expand_valid(i) || C_group_chkgrp(i) == 0) continue;  // erased with a group before
    const int32_t gt = C_mgqry_getgt(i);
    if (is_symbol_instance(i) && C_fksy1_synoint(i) == 0) {
      const ELMPTR owner = expand_int::compound_of(i);
      if (owner.hp != 0 && expand_int::is_variable_text(owner)) {
        C_group_deltmp(owner);
        int32_t iret = 0;
        C_meers_delmem(owner, i, &iret);
        C_meers_setutl(owner, 4);
      }
      expand_int::erase(i);
    } else if (expand_int::is_variable_text(i)) {
      const ELMPTR first = expand_int::first_member(i);
      if (first.hp != 0 && is_symbol_instance(first) && C_fksy1_synoint(first) == 0) erase_variable_text(i);
    } else if ((gt == ELM_DITTO || breakable_part(i)) && C_fksy1_synoint(i) == 0) {
      expand_int::erase(i);
    }
  }
}

// Records the elements the store links into class chains while it lives,
// in the order stored, and tells from them which elements of the list of
// new elements were stored since its last restart. A record started while
// another lives takes the stores from it: the outer one then walks the
// whole list.
class StoreRecord {
 public:
  StoreRecord() : outer_(current_), before_(vgk_crt_watch(&hear)) {
    if (outer_ != nullptr) outer_->short_ = true;
    current_ = this;
    restart();
  }
  ~StoreRecord() { end(); }
  StoreRecord(const StoreRecord&) = delete;
  StoreRecord& operator=(const StoreRecord&) = delete;

  void end() {
    if (ended_) return;
    ended_ = true;
    (void)vgk_crt_watch(before_);
    current_ = outer_;
    std::vector<Stored>().swap(stored_);
  }
  void restart() {
    stored_.clear();
    short_ = false;
    updates_ = vgk_list_updates();
  }
  // The new elements stored since the last restart, in list order.
  std::vector<ELMPTR> news() const {
    std::vector<ELMPTR> got;
    if (!stored_news(&got)) got = expand_int::new_elements();
    return got;
  }

 private:
  struct Stored {
    int32_t mno, hp, owner, chain;
  };

  static void hear(int32_t mno, int32_t hp, int32_t owner, int32_t chain) {
    if (current_ == nullptr || current_->ended_) return;
    try {
      current_->stored_.push_back({mno, hp, owner, chain});
    } catch (const std::bad_alloc&) {
      current_->short_ = true;
    }
  }

  // The stored elements in the order the list of new elements holds them:
  // chains 8 down to 1, each in the order stored (a store appends to its
  // chain; an erasure takes out, never reorders). A header stored more
  // than once counts at its last store; an element no longer in the model,
  // or in another owner than the walked one, is left out. False when the
  // record cannot tell: the list was committed or discarded meanwhile, or
  // a store was not kept.
  bool stored_news(std::vector<ELMPTR>* news) const {
    news->clear();
    if (short_ || vgk_list_updates() != updates_) return false;
    const int32_t mno = MD.cmno;
    const int32_t owner = vgk_lst_owner();
    if (owner == 0) return true;
    std::vector<ELMPTR> chains[8];
    std::unordered_set<int32_t> seen;
    for (auto it = stored_.rbegin(); it != stored_.rend(); ++it) {
      if (it->mno != mno || !seen.insert(it->hp).second) continue;
      if (it->owner != owner || it->chain < 1 || it->chain > 8) continue;
      int32_t err = 1;
      C_mgqry_ptrchk(ELMPTR{mno, it->hp}, &err);
      if (err != 0 || vgk_h4(it->hp + HW_VIEW) != owner) continue;
      chains[it->chain - 1].push_back(ELMPTR{mno, it->hp});
    }
    for (int32_t c = 7; c >= 0; --c) news->insert(news->end(), chains[c].rbegin(), chains[c].rend());
    return true;
  }

  static StoreRecord* current_;
  StoreRecord* const outer_;
  const VgkStoredWatch before_;
  std::vector<Stored> stored_;
  uint32_t updates_ = 0;
  bool short_ = false;  // a store was not kept
  bool ended_ = false;
};
StoreRecord* StoreRecord::current_ = nullptr;

}  // namespace

void QDIMPORT_DitConvert_erase(void) {
  erase_expanded(expand_int::group_members());
}

int32_t QDIMPORT_creatbreak(const int32_t* elmptr) {
  const ELMPTR e{elmptr[0], elmptr[1]};
  if (QDIMPORT_DitConvert_check(elmptr) != 0) return 1;
  // An instance of a detail that reaches itself gives nothing.
  const ELMPTR top = expand_int::is_variable_text(e) ? expand_int::first_member(e) : e;
  if (top.hp == 0) return 1;  // a variable-text group without a member to expand stays as it is
  const std::unordered_set<int32_t> looping = details_reaching_themselves(top);
  auto loops = [&looping](ELMPTR x) { return !looping.empty() && looping.count(instance_detail(x)) != 0; };
  if (loops(top)) return 1;

  int32_t list[8], view = 0, which = 0;
  C_mgoper_gettrv(list, &view, &which);
  const int32_t mcurv = MODEL.mcurv, mcurd = MODEL.mcurd;
  const bool model_saved = C_mltmi_mistrv(1) == 0;
  (void)C_mltmi_mitrvs(1, 0, 1);
  C_mgoper_sttrvs(6, 7, 0, 0, 0, 0, 0, 0, 0);
  // The expansion pops a traversal setting at entry and pushes one at exit:
  // this push keeps the caller's entries where they are.
  const int32_t level = TRVSV.level;
  C_mgoper_rsttrv(1);
  QDIMPORT_DitConvert_inhert(0);
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);
  C_meers_pders();
  C_parts_stmodelm(modelm);
  C_group_abtcurgp();
  C_group_inttmp();
  (void)C_group_intstr();
  (void)C_mgqry_update(1);

  const int32_t colour = C_mgqry_gethcolr(e);
  C_group_addtmp(e);
  // The group's members, kept beside the group and walked in group order:
  // walking the group's bits from its start would cost the model's size
  // per break-up.
  const ExpandedMarks marks;
  std::vector<ELMPTR> members = {e};
  bool failed = false;
  std::vector<int32_t> marked;  // marked in this pass
  StoreRecord record;
  qdaccount::breakup_begin();
  for (bool first_pass = true;; first_pass = false) {
    marked.clear();
    record.restart();
    // Group order: by increasing header pointer, as the group's bits run.
    std::sort(members.begin(), members.end(), [](const ELMPTR& a, const ELMPTR& b) { return a.hp < b.hp; });
    for (const ELMPTR& i : members) {
      ELMPTR x = i;
      if (expand_int::is_variable_text(i)) {
        // A group without a member to expand, met inside the instance, is
        // a failed expansion: the instance is not drawn in part.
        x = expand_int::first_member(i);
        if (x.hp == 0 || C_fksy1_cvtvts(1, i) != 0) failed = true;
      } else if (is_symbol_instance(i)) {
        const ELMPTR owner = expand_int::compound_of(i);
        if (owner.hp != 0 && expand_int::is_variable_text(owner) && C_fksy1_cvtvts(1, owner) != 0) failed = true;
      }
      mark_expanded(i);
      marked.push_back(i.hp);
      qdaccount::expanded(i.hp);  // its own copies hand over what it holds
      if (x.hp != i.hp && x.hp != 0) {
        mark_expanded(x);
        marked.push_back(x.hp);
      }
      // A copied instance of a detail that reaches itself is erased with
      // the pass without being expanded.
      if (!failed && x.hp != 0 && !loops(x) && C_fksy1_ccvvtt(x) != 0) failed = true;
      if (failed) break;
    }
    if (failed) break;
    if (first_pass) {
      C_group_deltmp(e);
      members.erase(members.begin());
    }
    erase_expanded(members);
    forget_erased(marked, e.mno);
    C_group_inttmp();  // every element left was expanded in this pass
    members.clear();
    // The elements this pass made; those of earlier passes were looked at
    // by their own pass.
    bool added = false;
    for (const ELMPTR& next : record.news()) {
      const int32_t p[2] = {next.mno, next.hp};
      // An instance the erasure kept (or one reached through its group) is
      // not expanded again.
      if (was_expanded(next.hp) || expand_int::compound_of(next).hp != 0 || QDIMPORT_DitConvert_check(p) != 0) continue;
      C_group_addtmp(next);
      members.push_back(next);
      added = true;
    }
    if (!added) break;
  }
  record.end();

  if (failed) {
    C_group_inttmp();
    (void)C_mgqry_update(0);
  } else {
    for (const ELMPTR& c : expand_int::new_elements()) {
      if (colour != 0) C_mgrpl_chghcolr(c, colour);
      if (expand_int::compound_of(c).hp != 0) continue;
      const int32_t p[2] = {c.mno, c.hp};
      const int64_t before = qdaccount::handed();
      (void)qdconvert::convert_copy(p);
      qdaccount::converted(c.hp, qdaccount::handed() != before);
      converted_map().set(c);
    }
    (void)C_mgqry_update(1);
  }
  qdaccount::breakup_end(!failed);
  if (failed) qdaccount::not_drawn(e.hp);

  QDIMPORT_DitConvert_inhert(1);
  if (TRVSV.level > level) C_mgoper_rsttrv(2);
  if (model_saved) (void)C_mltmi_mistrv(2);
  MODEL.mcurv = mcurv;
  MODEL.mcurd = mcurd;
  C_mgoper_settrv(list, view, which);
  return failed ? 1 : 0;
}

namespace qdconvert {

bool converted_by_breakup(int32_t hp) { return converted_map().test(hp); }

void forget_breakup_copies() { converted_map().clear_all(); }

}  // namespace qdconvert
