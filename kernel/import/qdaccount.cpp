// The account of one drawing's import: which elements of the model the
// import should reach, counted once before its first view is converted,
// and which of them its walks met, so that a walk that ends early, leaves
// out a view, or meets a damaged chain of a detail or a part holder shows
// as elements the import did not reach, whichever road lost them.
//
// Reads the current model's header area (MD4H, MD4D, MODEL); writes only its
// own state, one byte per header of the model counted.
//
// Invariants:
//   1. Only elements in use of the model counted (their main block names
//      them back) are counted; an element is counted once, by its owner
//      then: a view's, or a detail's, part holder's or symbol definition's.
//   2. A report for another model, or for a header the count did not see
//      (a copy the break-up made), changes nothing.
//   3. What a break-up's walks met while it ran counts as met only when it
//      handed its copies over; otherwise it is put back as it was.
#include "qdaccount.h"

#include "elements/elmstore_int.h"
#include "elmtypes.h"
#include "qdconvert.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

enum State : uint8_t {
  kNone = 0,      // not expected
  kExpected = 1,  // expected of the view walk (an element of no owner a walk follows can be met by none)
  kContents = 2,  // expected of the break-up once its owner is named
  kMet = 3,
};

struct Account {
  int32_t mno = 0;  // the model counted; 0: no account
  int32_t drawable = 0;
  std::vector<uint8_t> state;                         // by header slot, (hp - 1) / 12
  std::vector<std::pair<size_t, int32_t>> contents;  // the kContents slots and their owners
  std::unordered_set<int32_t> named;                 // owners an instance named
  std::vector<std::pair<size_t, uint8_t>> journal;   // the running break-up's marks, as they were
  int32_t breakups = 0;                              // break-ups running
} account;

bool owner_of_contents(int32_t type) {
  return type == ELM_DETAIL || type == ELM_PART_HOLDER || type == ELM_PART_ELEMENT;
}

// A kind of element the view walk converts (its type and subtype have a
// converter row that makes records).
bool drawn_kind(uint32_t word0) {
  const int32_t type = int32_t(int16_t(uint16_t(word0 >> 16)));
  const qdconvert::Row* row = qdconvert::find(type, int32_t((word0 >> 8) & 0xFFu));
  return row != nullptr && row->action != qdconvert::Action::NoRecords;
}

}  // namespace

namespace qdaccount {

void forget() { account = Account{}; }

void open() {
  forget();
  if (!vgk_model_open(MD.cmno)) return;
  account.mno = MD.cmno;
  const int64_t last = std::min<int64_t>(int64_t(MODEL.munint) - 1, MD4H.len);
  account.state.assign(size_t(std::max<int64_t>(last, 0) / 12 + 1), kNone);
  for (int32_t hp = 1; hp + 11 <= last; hp += 12) {
    if (!vgk_hp_checked(hp)) continue;
    const uint32_t word0 = uint32_t(vgk_h4(hp));
    if (!drawn_kind(word0)) continue;
    const bool shown = (vgk_h4(int64_t(hp) + HW_STATUS) & 1) != 0;
    if (shown) ++account.drawable;
    const int32_t owner = vgk_h4(int64_t(hp) + HW_VIEW);
    // (An owner whose blocks are damaged is still the owner its type says.)
    const bool used = vgk_is_used_hp(owner) && vgk_h4(int64_t(owner) + HW_DATA1) != 0;
    const int32_t owner_type = used ? vgk_elm_type(owner) : 0;
    const size_t slot = size_t(hp - 1) / 12;
    if (owner_of_contents(owner_type)) {
      account.state[slot] = kContents;
      account.contents.push_back({slot, owner});
    } else if (shown) {
      account.state[slot] = kExpected;  // a view's, or of no owner any walk follows
    }
  }
}

int32_t drawable() { return account.drawable; }

void met(int32_t hp) {
  if (account.mno == 0 || MD.cmno != account.mno || hp < 1) return;
  const size_t slot = size_t(hp - 1) / 12;
  if (slot >= account.state.size() || account.state[slot] == kNone || account.state[slot] == kMet) return;
  if (account.breakups > 0) account.journal.push_back({slot, account.state[slot]});
  account.state[slot] = kMet;
}

void named(int32_t owner) {
  if (account.mno != 0 && MD.cmno == account.mno && owner > 0) account.named.insert(owner);
}

void breakup_begin() {
  if (account.breakups++ == 0) account.journal.clear();
}

void breakup_end(bool kept) {
  if (account.breakups == 0 || --account.breakups > 0) return;
  if (!kept)
    for (auto it = account.journal.rbegin(); it != account.journal.rend(); ++it) account.state[it->first] = it->second;
  account.journal.clear();
}

int32_t close() {
  if (account.mno == 0) return -1;
  int64_t unmet = std::count(account.state.begin(), account.state.end(), uint8_t(kExpected));
  for (const auto& [slot, owner] : account.contents)
    if (account.state[slot] == kContents && account.named.count(owner) != 0) ++unmet;
  forget();
  return int32_t(std::min<int64_t>(unmet, INT32_MAX));
}

}  // namespace qdaccount
