// Element helpers shared by the instance break-up of the view walk and the
// expansion driver (private to the import area).
#pragma once
#include "elmtypes.h"
#include "expand.h"
#include "group.h"
#include "meqry.h"
#include "elmstore.h"
#include "vgk_types.h"

#include <unordered_set>
#include <vector>

namespace expand_int {

inline bool is_variable_text(ELMPTR e) { return C_mgqry_getgt(e) == ELM_COMPOUND && C_mgqry_getsgt(e) == 5; }

// The first member of a set; {0,0} for an empty one, and for one whose
// member word names no element in use of the model (a damaged drawing):
// what the break-up sizes and indexes by, and expands, is an element.
inline ELMPTR first_member(ELMPTR set) {
  ELMPTR m{0, 0};
  int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parnts, &dtalen);
  if (kids > 0) C_meqry_getmem(set, 1, 0, &m);
  return m.hp != 0 && vgk_expand_valid(m) ? m : ELMPTR{0, 0};
}

// The compound an element belongs to; {0,0} for none.
inline ELMPTR compound_of(ELMPTR e) {
  ELMPTR parent{};
  int32_t t[2] = {0, 0};
  C_meqry_cmpchk(e, &parent, t);
  return t[0] != 0 ? parent : ELMPTR{0, 0};
}

// The owner whose members an instance of type `gt` copies, named by its
// word 11 `ref` (for a symbol: its number in the model's symbol list): a
// detail or a part holder for a ditto or a part, a symbol definition group
// (or a detail) for a symbol; 0 when `ref` names none of these in the
// current model.
int32_t contents_owner(int32_t gt, int32_t ref);
// The owner `ref` names as contents_owner reads it (a symbol's through the
// symbol list), whatever it is: 0 for a symbol number the list lacks, or
// when the list cannot be read.
int32_t named_owner(int32_t gt, int32_t ref);
// The current model's symbol list: false when its directory word names no
// element of that kind whose main block names it back (a damaged drawing:
// every model is made with one).
bool symbol_list(ELMPTR* list);

// Whether the break-up makes no copy of member m, whose header words are
// h, by its kind (C_group_valide): it is left undrawn by that rule.
bool skipped_by_its_kind(ELMPTR m, const int32_t* h);
// Whether member m, skipped by its kind, is what its type word says, so
// that leaving it undrawn loses nothing. The one such kind the view walk
// draws is the text of type 1010. Its block must name it back and hold a
// text's parameters (a size that is a normal number; a position, width
// and spacings that are finite) and characters after them, and it must sit
// in its owner's chain of texts: the element before it is another of that
// chain, or the owner, whose slot for texts starts with it. A type word
// over another element (a line, a spline in the chain of its own class)
// makes no text, and what that element holds is lost.
bool undrawn_by_its_kind(ELMPTR m, int32_t type);

// Takes an element out of the temporary group and erases it.
inline void erase(ELMPTR e) {
  C_group_deltmp(e);
  int32_t err = 0;
  C_mgers_erasee(e, &err);
}

// The elements a walk gives, from its start until it gives none, collected
// before anything changes: `next` gives the element after its first
// argument ({0, 0}: the first), or one with hp 0.
inline std::vector<ELMPTR> collect(void (*next)(ELMPTR, ELMPTR*)) {
  std::vector<ELMPTR> got;
  for (ELMPTR cur{0, 0};;) {
    ELMPTR e{};
    next(cur, &e);
    if (e.hp == 0) break;
    got.push_back(e);
    cur = e;
  }
  return got;
}

// What a walk of a detail's chains may meet: each of the detail's own
// elements once. An element of another owner, or one met before, means the
// chain has left the detail (a damaged drawing), and the walk stops there:
// a chain that runs into the view holding the detail's instances would
// take the walk of every instance through that view, and through the
// copies the break-up adds to it.
class DetailMembers {
 public:
  explicit DetailMembers(int32_t detail) : detail_(detail) {}
  // False when hp is not the detail's own element or was met before.
  bool meet(int32_t hp) { return vgk_h4(int64_t(hp) + HW_VIEW) == detail_ && met_.insert(hp).second; }

 private:
  int32_t detail_;
  std::unordered_set<int32_t> met_;
};

// The members of the temporary group.
inline std::vector<ELMPTR> group_members() { return collect(C_group_nxttmp); }

// The list of new elements as C_mgqry_lstnx walks it.
inline std::vector<ELMPTR> new_elements() { return collect(C_mgqry_lstnx); }

}  // namespace expand_int
