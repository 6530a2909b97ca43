// The account of one drawing's import: which elements of the model the
// import should reach, counted once before its first view is converted,
// and which of them its walks met and could draw, so that a walk that ends
// early, leaves out a view, meets a damaged chain of a detail or a part
// holder, or meets an element it cannot read shows as elements the import
// did not reach, whichever road lost them.
//
// Reads the current model's header area (MD4H, MD4D, MODEL) and, for each
// instance the break-up expands, the owner it names (the symbol list for a
// symbol); writes only its own state, one byte per header of the model
// counted.
//
// Invariants:
//   1. Only elements in use of the model counted (their main block names
//      them back) are counted; an element is counted once, by its owner
//      then: a view's (an owner the view list names, whatever its type
//      word says), or a detail's, part holder's or symbol definition's.
//   2. A report for another model, or for a header the count did not see
//      (a copy the break-up made), changes nothing, but for the copy's
//      original: what a copy's conversion hands over is what its original
//      handed over, and a copy that the break-up hands over and neither
//      converts nor expands leaves its original not reached. An element
//      whose main block does not name it back (so the count could not see
//      it), shown and of a kind the walk converts, is an element not
//      reached when it (or its copy) converts into nothing, it is drawn
//      with its compound (whose records tell nothing of it), or its copy
//      fails; it is drawn short (not reached, and counted as drawn whole
//      without its hidden-line pieces) when the view walk converts it into
//      records but not the hidden-line pieces it holds. An element the
//      count sees that converts into nothing (a text of blanks) handed over
//      what it holds.
//   3. What a break-up's walks met while it ran counts as met only when it
//      handed its copies over; otherwise it is put back as it was. An
//      element met that could not be drawn, or whose conversion cannot
//      read what it holds (an instance's owner, a line's hidden pieces),
//      stays not reached (the line drawn short). A part's copy copies the holders nested in it
//      by their class chains, and the break-up walks only those copies:
//      the members those chains reach count as met when it expands it.
//   4. An instance not drawn leaves what its owner holds not reached, at
//      every level: the members of the owner it names, and of the holder
//      that names it as its part, are expected as if it had named them, and
//      so on for the instances among them not drawn. When it names no owner
//      and no holder names it, how many were not reached is not known.
//   5. A member of a kind the break-up makes no copy of is left undrawn by
//      its rule: met, it counts as reached only when it is that kind, at every
//      level (a nested holder's member by the walk of the part's copy).
//   6. An element the view walk converts on its own into records and a
//      compound's conversion converts into records as its member is drawn
//      twice (its set list no longer names the compound): not reached, as
//      what it hands over is not what the drawing holds (a member's end
//      marks may be drawn by neither).
#include "qdaccount.h"

#include "elements/elmstore_int.h"
#include "elmtypes.h"
#include "expand_int.h"
#include "qdconv_int.h"
#include "meqry.h"
#include "parts.h"
#include "qdconvert.h"
#include "qdimport.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

enum State : uint8_t {
  kNone = 0,      // not expected
  kExpected = 1,  // expected of the view walk (an element of no owner a walk follows can be met by none)
  kContents = 2,  // expected of the break-up once its owner is expected
  kMet = 3,
  kLost = 4,  // met, but not drawn: counts as not reached, whatever meets it after
  kShort = 5,  // met and drawn whole, without the hidden-line pieces it holds: counts as not reached
};

// How element slots were drawn: by the view walk on its own, and as a
// member by its compound's conversion (both: drawn twice).
enum Drawn : uint8_t { kOnItsOwn = 1, kAsMember = 2 };

// The owner an instance names when that cannot be told: the symbol list
// cannot be read, or what it names is no owner.
constexpr int32_t kOwnerUnknown = -1;

struct Account {
  int32_t mno = 0;  // the model counted; 0: no account
  int32_t drawable = 0;
  std::vector<uint8_t> state;                         // by header slot, (hp - 1) / 12
  std::vector<bool> unread;                           // by header slot: its conversion cannot read what it holds
  std::vector<bool> pieces_unread;                    // by header slot: it is drawn whole, without the pieces it holds
  std::vector<uint8_t> drawn;                         // by header slot: Drawn bits
  std::vector<std::pair<size_t, int32_t>> contents;  // the kContents slots and their owners
  // The instances the break-up expands among the elements counted: the
  // owner each names (or kOwnerUnknown), and those among the members of
  // each owner.
  std::unordered_map<size_t, int32_t> names;
  std::unordered_map<int32_t, std::vector<size_t>> instances_within;
  std::unordered_map<int32_t, int32_t> holder_of;    // a part's header, the holder that names it as its part
  std::unordered_set<int32_t> named;                 // owners an instance named
  bool fills = false;                                // an area fill is expected
  bool patterns_unread = false;                      // a pattern the fills draw by cannot be read
  std::unordered_map<int32_t, int32_t> copy_of;      // a break-up's copies neither converted nor expanded yet: the element each copies
  std::vector<int32_t> holders_todo;                 // meet_copied_holders' holders to walk and those walked,
  std::unordered_set<int32_t> holders_seen;          // kept for the next
  std::vector<std::pair<size_t, uint8_t>> journal;   // the running break-up's marks, as they were
  int32_t breakups = 0;                              // break-ups running
} account;

bool owner_of_contents(int32_t type) {
  return type == ELM_DETAIL || type == ELM_PART_HOLDER || type == ELM_PART_ELEMENT;
}

// The type of owner hp of the current model when it is an element in use
// with a main block (an owner whose blocks are damaged is still the owner
// its type says); else 0.
int32_t owner_type(int32_t hp) {
  return vgk_is_used_hp(hp) && vgk_h4(int64_t(hp) + HW_DATA1) != 0 ? vgk_elm_type(hp) : 0;
}

// A kind of element the view walk converts (its type and subtype have a
// converter row that makes records).
bool drawn_kind(uint32_t word0) {
  const int32_t type = int32_t(int16_t(uint16_t(word0 >> 16)));
  const qdconvert::Row* row = qdconvert::find(type, int32_t((word0 >> 8) & 0xFFu));
  return row != nullptr && row->action != qdconvert::Action::NoRecords;
}

// Whether element hp of the current model is an instance the break-up
// expands (a ditto, a part it breaks up, a symbol of sub type 0 or 1 with a
// definition); if so the owner it names in *names (kOwnerUnknown when that
// is no owner, or the symbol list cannot be read) and whether that owner
// can be read.
bool expanded_instance(int32_t hp, int32_t* names, bool* readable) {
  const ELMPTR e{MD.cmno, hp};
  const int32_t type = vgk_elm_type(hp), sub = vgk_elm_subtype(hp);
  if (type != ELM_DITTO && type != ELM_PART && type != ELM_SYMBOL) return false;
  if (type == ELM_SYMBOL) {
    if (sub != 0 && sub != 1) return false;
    ELMPTR list{};
    if (!expand_int::symbol_list(&list)) {
      *names = kOwnerUnknown;
      *readable = false;
      return true;
    }
  }
  const int32_t p[2] = {e.mno, e.hp};
  if (QDIMPORT_DitConvert_check(p) != 0) return false;  // never broken up, or a symbol without a definition
  int32_t ref = 0;
  *readable = C_mgqry_getdleng(e) >= 12 && C_mgqry_retrve_l(e, 1, 11, &ref) == 0;
  const int32_t owner = *readable ? expand_int::named_owner(type, ref) : 0;
  *names = owner_of_contents(owner_type(owner)) ? owner : kOwnerUnknown;
  *readable = *readable && expand_int::contents_owner(type, ref) != 0;
  return true;
}

// Whether the conversion of element hp of the current model can read the
// hidden-line pieces it holds: a line, arc, spline or multi-line keeps
// them in its additional-data block, which must name it back, and so must
// its main block (else the conversion does not take it for an element
// whose pieces it may read), else it is drawn whole, as if it had none.
// Such a block shows pieces it cannot read when it holds a pieces record
// among its first kSubrecordsLooked sub-records (a pointer naming
// another's block, or no block, shows none: nothing tells that the element
// had pieces).
constexpr int64_t kSubrecordsLooked = 16;
bool pieces_readable(int32_t hp) {
  const int32_t a = vgk_h4(int64_t(hp) + HW_DATA2);
  if (a == 0) return true;  // no additional data, as most elements
  const int32_t type = vgk_elm_type(hp);
  if (type != ELM_LINE && type != ELM_ARC && type != ELM_SPLINE && type != ELM_MULTILINE) return true;
  if (!vgk_block_sane(a) || (vgk_d4(int64_t(a) + 1) == hp && vgk_hp_checked(hp))) return true;
  return qdconv::subrecord_words(a, vgk_d4(a) - 2, 1, QD_HD_PIECES, kSubrecordsLooked) < 0;
}

// Whether the fills can find their patterns through the pattern table hp:
// it is one whose block names it back, and each pair they look a pattern
// up in by its number (the first kPatternPairsLooked) is free (0, number
// 0) or names a user pattern whose block names it back, under that
// pattern's own number.
constexpr int64_t kPatternPairsLooked = 125;
bool table_readable(int32_t hp) {
  const int32_t a = vgk_h4(int64_t(hp) + HW_DATA1);
  if (!vgk_hp_checked(hp) || vgk_elm_type(hp) != ELM_PATTERN_TABLE || !vgk_block_sane(a)) return false;
  const int64_t pairs = std::min<int64_t>((int64_t(vgk_d4(a)) - 2) / 2, kPatternPairsLooked);
  for (int64_t k = 0; k < pairs; ++k) {
    const int32_t pattern = vgk_d4(a + 2 + 2 * k), number = vgk_d4(a + 3 + 2 * k) & 0xFFFF;
    if (pattern == 0 ? number != 0
                     : !vgk_hp_checked(pattern) || vgk_elm_type(pattern) != ELM_USER_PATTERN ||
                           (vgk_payload(pattern, 0) & 0xFFFF) != number)
      return false;
  }
  return true;
}

// An element of the current model that the count could not see, though
// a walk may meet it: in use, its main block not naming it back, shown and
// of a kind the walk converts.
bool unseen(int32_t hp) {
  return vgk_is_used_hp(hp) && !vgk_hp_checked(hp) && (vgk_h4(int64_t(hp) + HW_STATUS) & 1) != 0 &&
         drawn_kind(uint32_t(vgk_h4(hp)));
}

// The state of element hp of the model counted; nullptr for another model
// or a header past those counted (a copy the break-up made).
uint8_t* state_of(int32_t hp) {
  if (account.mno == 0 || MD.cmno != account.mno || hp < 1) return nullptr;
  const size_t slot = size_t(hp - 1) / 12;
  return slot < account.state.size() ? &account.state[slot] : nullptr;
}

// The members of owner `root` of the current model as its class chains
// give them: each class's first element, then the down pointers until the
// chain comes back to the owner; bounded by the model's headers. This is
// the walk by which a part's copy copies a holder.
template <class Visit>
void for_chained_members(int32_t root, Visit visit) {
  const int32_t a = vgk_h4(int64_t(root) + HW_DATA1);
  if (!vgk_block_sane(a) || vgk_d4(a) < 26) return;  // no class slots
  int64_t steps = int64_t(MODEL.munint) / 12 + 8;
  for (int32_t k = 0; k < 8; ++k)
    for (int32_t hp = vgk_d4(int64_t(a) + 2 + 3 * k); hp != root && vgk_is_used_hp(hp) && steps-- > 0;
         hp = vgk_h4(int64_t(hp) + HW_DOWN))
      visit(hp);
}

// The holder a part the break-up expands names (0 for none).
int32_t holder_named(int32_t hp) {
  if (hp < 1 || vgk_elm_type(hp) != ELM_PART) return 0;
  const auto n = account.names.find(size_t(hp - 1) / 12);
  return n != account.names.end() ? n->second : 0;
}

// Whether the break-up's walk of a holder skips member hp of the current
// model by its kind though it is not that kind (its copy, whose type word
// is its own, is skipped so in the walk of a part's copy).
bool lost_by_its_kind(int32_t hp) {
  const ELMPTR m{MD.cmno, hp};
  int32_t h[10] = {}, len = 0;
  return C_mgqry_retrvh(m, h, &len) == 0 && expand_int::skipped_by_its_kind(m, h) &&
         !expand_int::undrawn_by_its_kind(m, h[0]);
}

// A part's copy holds copies of the holder it names and of the holders
// nested in it, and the break-up walks only those copies: the originals
// that the copy's walk of their holders reached are met here, so what a
// damaged chain kept out of the copy is not.
void meet_copied_holders(int32_t part) {
  std::vector<int32_t>& todo = account.holders_todo;
  account.holders_seen.clear();
  todo.assign(1, holder_named(part));
  while (!todo.empty()) {
    const int32_t holder = todo.back();
    todo.pop_back();
    if (holder <= 0 || !account.holders_seen.insert(holder).second) continue;
    qdaccount::named(holder);
    for_chained_members(holder, [&](int32_t hp) {
      qdaccount::met(hp);
      if (lost_by_its_kind(hp)) qdaccount::not_drawn(hp);
      if (const int32_t nested = holder_named(hp); nested > 0) todo.push_back(nested);
    });
  }
}

}  // namespace

namespace qdaccount {

void forget() { account = Account{}; }

void open() {
  forget();
  if (!vgk_model_open(MD.cmno)) return;
  account.mno = MD.cmno;
  const int64_t last = std::min<int64_t>(int64_t(MODEL.munint) - 1, MD4H.len);
  const size_t slots = size_t(std::max<int64_t>(last, 0) / 12 + 1);
  account.state.assign(slots, kNone);
  account.unread.assign(slots, false);
  account.pieces_unread.assign(slots, false);
  account.drawn.assign(slots, 0);
  std::unordered_set<int32_t> holders;
  ELMPTR table{};
  if (C_meqry_getmdlh(ELM_PATTERN_TABLE, &table) == 0 && table.hp != 0) account.patterns_unread = !table_readable(table.hp);
  // What the view list names is a view to the view walk, whatever its type
  // word says: one damaged into a detail or a holder is a view the walk
  // cannot follow, whose elements it does not reach.
  std::unordered_set<int32_t> views;
  if (ELMPTR list{}; C_meqry_getmdlh(ELM_VIEW_LIST, &list) == 0)
    for (int32_t n = 0, len = C_mgqry_getdleng(list), view = 0; 2 * n < len; ++n)
      if (C_mgqry_retrve_l(list, 1, 2 * n + 1, &view) == 0 && view != 0) views.insert(view);
  for (int32_t hp = 1; hp + 11 <= last; hp += 12) {
    if (!vgk_hp_checked(hp)) {
      if (vgk_is_used_hp(hp) && (vgk_elm_type(hp) == ELM_PATTERN_TABLE || vgk_elm_type(hp) == ELM_USER_PATTERN))
        account.patterns_unread = true;
      continue;
    }
    const uint32_t word0 = uint32_t(vgk_h4(hp));
    if (!drawn_kind(word0)) continue;
    const bool shown = (vgk_h4(int64_t(hp) + HW_STATUS) & 1) != 0;
    if (shown) ++account.drawable;
    const int32_t owner = vgk_h4(int64_t(hp) + HW_VIEW), type = owner_type(owner);
    const size_t slot = size_t(hp - 1) / 12;
    if (vgk_elm_type(hp) == ELM_HATCH) account.fills = true;
    if (owner_of_contents(type) && views.count(owner) == 0) {
      account.state[slot] = kContents;
      account.contents.push_back({slot, owner});
    } else if (shown) {
      account.state[slot] = kExpected;  // a view's, or of no owner any walk follows
    } else {
      continue;
    }
    if (type == ELM_PART_HOLDER && holders.insert(owner).second && C_mgqry_getdleng(ELMPTR{MD.cmno, owner}) > PH_PART)
      account.holder_of.emplace(vgk_payload(owner, PH_PART), owner);
    int32_t names = 0;
    bool readable = true;
    if (expanded_instance(hp, &names, &readable)) {
      account.names.emplace(slot, names);
      if (account.state[slot] == kContents) account.instances_within[owner].push_back(slot);
      account.unread[slot] = !readable;
    } else if (!pieces_readable(hp)) {
      account.pieces_unread[slot] = true;
    }
  }
}

int32_t drawable() { return account.drawable; }

void met(int32_t hp) {
  uint8_t* s = state_of(hp);
  if (s == nullptr || *s == kMet || *s == kLost || *s == kShort || *s == kNone) return;
  const size_t slot = size_t(s - account.state.data());
  if (account.unread[slot]) {
    *s = kLost;
    return;
  }
  if (account.breakups > 0) account.journal.push_back({slot, *s});
  *s = account.pieces_unread[slot] ? kShort : kMet;
}

void named(int32_t owner) {
  if (account.mno != 0 && MD.cmno == account.mno && owner > 0) account.named.insert(owner);
}

void not_drawn(int32_t hp) {
  uint8_t* s = state_of(hp);
  if (s != nullptr && (*s != kNone || unseen(hp))) *s = kLost;
}

int64_t handed() {
  return int64_t(QDIMPORT.set_segment_counter) + QDIMPORT.set_polyline_counter + QDIMPORT_GetNotDrawn(nullptr, 0);
}

void copied(int32_t hp, int32_t copy) {
  if (account.mno != 0 && MD.cmno == account.mno && hp > 0 && copy > 0) account.copy_of[copy] = hp;
}

void converted(int32_t hp, bool handed_over) {
  const auto c = account.copy_of.find(hp);
  const bool copy = c != account.copy_of.end();
  if (copy) {
    hp = c->second;
    account.copy_of.erase(c);
  }
  uint8_t* s = state_of(hp);
  if (s == nullptr) return;
  if (*s == kNone && unseen(hp)) {
    // (What a copy hands over may differ: its blocks are the break-up's.)
    if (!handed_over) *s = kLost;
    else if (!copy && !pieces_readable(hp)) *s = kShort;
  }
  if (handed_over && !copy) account.drawn[size_t(s - account.state.data())] |= kOnItsOwn;
}

void member_converted(int32_t hp, bool handed_over) {
  if (uint8_t* s = state_of(hp); s != nullptr && handed_over) account.drawn[size_t(s - account.state.data())] |= kAsMember;
}

void expanded(int32_t copy) {
  const auto c = account.copy_of.find(copy);
  if (c == account.copy_of.end()) return;
  const int32_t original = c->second;
  account.copy_of.erase(c);
  if (vgk_elm_type(original) == ELM_PART) meet_copied_holders(original);
}

void drawn_with(int32_t hp, int32_t compound) {
  if (account.mno != 0 && MD.cmno == account.mno && (!vgk_hp_checked(compound) || !vgk_hp_checked(hp))) not_drawn(hp);
}

void breakup_begin() {
  if (account.breakups++ == 0) {
    account.journal.clear();
    account.copy_of.clear();
  }
}

void breakup_end(bool kept) {
  if (account.breakups == 0 || --account.breakups > 0) return;
  if (kept) {
    // A copy handed over and never converted (its walk was cut short)
    // handed over nothing of what its original holds.
    for (const auto& [copy, original] : account.copy_of) not_drawn(original);
  } else {
    for (auto it = account.journal.rbegin(); it != account.journal.rend(); ++it)
      if (account.state[it->first] != kLost) account.state[it->first] = it->second;
  }
  account.journal.clear();
  account.copy_of.clear();
}

std::optional<Reach> close() {
  if (account.mno == 0) return std::nullopt;
  const std::vector<uint8_t>& state = account.state;
  // The owners whose members are expected: those an instance named, and
  // for an instance not drawn (not met, or met and not drawn) the owner it
  // names and the holder that names it as its part, at every level. What
  // an instance not drawn holds cannot be told when neither is an owner.
  std::unordered_set<int32_t> expected;
  std::vector<int32_t> todo;
  bool unknown = false;
  const auto expect = [&](int32_t owner) {
    if (owner > 0 && expected.insert(owner).second) todo.push_back(owner);
  };
  const auto expect_held = [&](size_t slot) {
    const auto h = account.holder_of.find(int32_t(12 * slot + 1));
    if (h != account.holder_of.end()) expect(h->second);
    if (const auto n = account.names.find(slot); n != account.names.end()) {
      if (n->second != kOwnerUnknown) expect(n->second);
      else if (h == account.holder_of.end()) unknown = true;
    }
  };
  for (int32_t owner : account.named) expect(owner);
  for (size_t slot = 0; slot < state.size(); ++slot)
    if (state[slot] == kExpected || state[slot] == kLost) expect_held(slot);
  while (!todo.empty()) {
    const int32_t owner = todo.back();
    todo.pop_back();
    if (const auto it = account.instances_within.find(owner); it != account.instances_within.end())
      for (size_t slot : it->second)
        if (state[slot] == kContents) expect_held(slot);
  }
  // Each element not reached counts once: drawn twice, else drawn short,
  // else lost.
  int64_t unmet = 0, short_drawn = 0, twice = 0;
  for (size_t slot = 0; slot < state.size(); ++slot) {
    const uint8_t s = state[slot];
    const bool both = account.drawn[slot] == (kOnItsOwn | kAsMember);
    unmet += s == kExpected || s == kLost || s == kShort || both;
    twice += both;
    short_drawn += s == kShort && !both;
  }
  for (const auto& [slot, owner] : account.contents)
    if (state[slot] == kContents && expected.count(owner) != 0) ++unmet;
  // What a fill hands over rests on a pattern that cannot be read.
  unknown = unknown || (account.fills && account.patterns_unread);
  forget();
  const auto count = [](int64_t n) { return int32_t(std::min<int64_t>(n, INT32_MAX)); };
  return Reach{unknown ? QDIMPORT_UNREACHED_UNKNOWN : count(unmet), count(short_drawn), count(twice)};
}

}  // namespace qdaccount
