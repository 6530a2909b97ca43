// Level 6 of the integrity test: the driver of the 24 repair options and the
// options that work on one element at a time. Each option checks (opt 1) or
// checks and repairs (opt 2) and sets the count of its findings.
//
// Reads the current model through the checked accessors; repairs write only
// through the put accessors, inside the block or header they mend. Check mode
// changes nothing.
// Invariants:
//  1. Every option walks the headers once in header order; searches that
//     the original made per element (dittos per detail, parametric members)
//     use an index built in one pass: same findings, same order.
//  2. Graded options count and report in check mode only when VGDUMP.errlev
//     is 1; in repair mode always.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "elmstore.h"
#include "elmtypes.h"
#include "integrity_int.h"
#include "nls_code.h"
#include "numfunc.h"
#include "units.h"

namespace {

// These three are bits of the header's status word. The options test them with & and clear them
// through dump_clear_status, which leaves the other bits as they are.
constexpr int32_t kStatusTextBox = 0x4000;
constexpr int32_t kStatusParametric = 0x10000;
constexpr int32_t kStatusNotShown = 0x2;
// The 0.001 added to both limits is slack in radians, so an arc of one full turn or a start angle
// at pi is not reported for rounding alone.
constexpr double kFullTurn = 6.284185307179586;        // 2 pi plus 0.001
constexpr double kHalfTurn = 3.142592653589793;        // pi plus 0.001
// Payload word at which a text's string begins. Reading and writing back must both use this
// offset, or the string lands on the words before it.
constexpr int64_t kTextStringPayload = 16;

bool any_of(int32_t v, std::initializer_list<int32_t> list) {
  for (int32_t x : list)
    if (x == v) return true;
  return false;
}
bool is_dimension_set(int32_t type) { return any_of(type, {ELM_DIMENSION, ELM_DIMENSION_3016, ELM_DIM_GROUP_3019, ELM_DIM_GROUP_3020, ELM_DIM_GROUP_3021}); }

// One option's run.
struct Run {
  int32_t opt;
  int32_t* number;
  int32_t count = 0;
  // The count goes to the caller from the destructor, so an option that returns early still
  // delivers its number, and 0 when it found nothing. A null number is accepted.
  Run(int32_t o, int32_t* n) : opt(o), number(n) {}
  ~Run() {
    if (number) *number = count;
  }
  bool repair() const { return opt == 2; }
  // Options ask this before they count, report or repair, so a finding held back in check mode
  // leaves no trace in the number or the report.
  bool graded_counts() const { return opt == 2 || VGDUMP.errlev == 1; }
};

int32_t header_end() { return dump_header_end(); }
// Half-words are counted from 1 and header word hp takes halves 2*hp-1 and 2*hp, so 2*hp+3 is the
// first half of word hp+2. For header 13 that is half 29, in word 15.
int32_t line_style(int32_t hp) { return dump_h2(2 * int64_t(hp) + 3); }
void set_line_style(int32_t hp, int32_t v) { dump_put_h2(2 * int64_t(hp) + 3, v); }

// Whether payload word n of element hp lies in the element's own main block
// (a valid header, a block within the data area long enough that names the
// element). A repair writes payload words only then, so nothing into
// another element's data.
bool own_payload(int64_t hp, int64_t n) {
  // The range test must come before the cast to 32 bits, which could otherwise turn an outlying
  // value into a valid-looking header.
  if (hp < 1 || hp > INT32_MAX || C_dump_ptrchk(1, int32_t(hp)) != 0) return false;
  const int64_t d = dump_data1(hp);
  // Two words of each block are its length and its back-pointer, hence the minus 2: a block of 30
  // words has payload words 0 to 27.
  return dump_own_block(d, int32_t(hp)) && n >= 0 && n < dump_block_words(d, dump_d4(d)) - 2;
}

// Writes nothing when the word is not the element's own. The caller has counted and reported the
// finding by then, so a repair can report a finding it leaves in place.
void put_payload(int64_t hp, int64_t n, int32_t v) {
  if (own_payload(hp, n)) dump_put_d4(int64_t(dump_data1(hp)) + 2 + n, v);
}

bool style_in_ranges(int32_t ls) { return (ls >= 0 && ls <= 10) || (ls >= 101 && ls <= 118) || (ls >= 201 && ls <= 218); }

}  // namespace

// ---- helpers shared with the structural options ---------------------------------

bool dump_live(int32_t hp) { return dump_data1(hp) != 0; }

// The second word of a block names the header that owns it. C_dump_dtfree sets that word to 0, so
// a detached block is no element's own from then on. The block's length is not checked here;
// callers that write must bound the position themselves.
bool dump_own_block(int64_t d, int32_t hp) { return d >= 1 && d < MODEL.mdatao && dump_d4(d + 1) == hp; }

// A set block holds its length, its back-pointer, a count and then the entries, so word 3 is the
// first entry. The result is 0 without a set block, and is otherwise as read: callers test it
// before they rely on it.
int32_t dump_first_owner(int32_t hp) {
  const int32_t s = dump_h4(int64_t(hp) + DUMP_HW_SET);
  return s != 0 ? dump_d4(int64_t(s) + 3) : 0;
}

int32_t dump_status(int32_t hp) { return dump_h4(int64_t(hp) + DUMP_HW_STATUS); }

void dump_clear_status(int32_t hp, int32_t mask) {
  dump_put_h4(int64_t(hp) + DUMP_HW_STATUS, dump_status(hp) & ~mask);
}

// Clears back-pointers only. The header keeps its pointers and its place in the chain, so
// dump_live still holds for the element during the rest of the options. The rebuild finishes the
// job: C_dump_chkh2d fails on the main block, C_dump_freehd unlinks the header, and blocks left
// out by the flags are killed by the data pass once no header names them.
void dump_delete(int32_t hp, bool with_set, bool with_attrib, bool with_data2) {
  const int64_t h = hp;
  // Only the element's own blocks are detached: a block a damaged pointer
  // names belongs to another element (or to none) and keeps its back-pointer.
  auto detach = [&](int32_t w) {
    const int32_t b = dump_h4(h + w);
    if (b != 0 && dump_own_block(b, hp)) C_dump_dtfree(b);
  };
  detach(DUMP_HW_DATA1);
  if (with_set) detach(DUMP_HW_SET);
  if (with_attrib) detach(DUMP_HW_ATTRIB);
  if (with_data2) detach(DUMP_HW_DATA2);
}

std::string dump_block_bytes(int32_t hp, int64_t from) {
  const int64_t d = dump_data1(hp);
  // Takes off the two head words and the skipped payload: a block of 20 words read from payload
  // word 16 gives 2 words, 8 bytes. A block too short gives a negative count, so the loop does not
  // run and the string is empty.
  const int64_t words = dump_block_words(d, dump_d4(d)) - 2 - from;
  std::string out;
  for (int64_t k = 0; k < words; ++k) {
    const int32_t w = dump_d4(d + 2 + from + k);
    char b[4];
    std::memcpy(b, &w, 4);
    out.append(b, 4);
  }
  return out;
}

// Checks that the block is the element's own but not how long it is. The caller must cut the bytes
// to the block's real room first, or the words behind it are overwritten.
void dump_put_block_bytes(int32_t hp, int64_t from, const std::string& bytes) {
  const int64_t d = dump_data1(hp);
  if (!dump_own_block(d, hp)) return;
  // Only whole words are written; one to three bytes left over at the end would be dropped.
  // Strings from dump_block_bytes are always whole words.
  for (size_t k = 0; k + 4 <= bytes.size(); k += 4) {
    int32_t w;
    std::memcpy(&w, bytes.data() + k, 4);
    dump_put_d4(d + 2 + from + int64_t(k / 4), w);
  }
}

// ---- element options -------------------------------------------------------------

void C_test_ditto_count_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  const int32_t end = header_end();
  // Live dittos per detail, kept current as repairs delete dittos.
  std::unordered_map<int32_t, int32_t> uses;
  // Payload word 11 of a ditto names the header of the detail it draws.
  auto target_of = [](int32_t ditto) { return dump_payload(ditto, 11); };
  // Counting all dittos first lets a detail be compared even when its dittos come later in header
  // order. Dittos whose target is not a detail stay out of the index.
  for (int32_t hp = 1; hp < end; hp += 12)
    if (dump_live(hp) && dump_type(hp) == ELM_DITTO && dump_is_type(target_of(hp), 3007)) ++uses[target_of(hp)];
  for (int32_t hp = 1; hp < end; hp += 12) {
    if (!dump_live(hp)) continue;
    const int32_t type = dump_type(hp);
    if (type == ELM_DETAIL) {
      // The lookup goes through count first so that a detail without dittos does not add an entry.
      // Payload word 26 of a detail is its stored number of uses.
      const int32_t found = uses.count(hp) ? uses[hp] : 0;
      if (dump_payload(hp, 26) != found) {
        ++run.count;
        dump_report(1047, hp, found);
        if (run.repair()) put_payload(hp, 26, found);
      }
      continue;
    }
    if (type != ELM_DITTO) continue;
    const int32_t target = target_of(hp);
    const double scale = dump_payload_double(hp, 8);
    if (scale == 0.0) {
      ++run.count;
      dump_report_real(1063, hp, 0, 2, scale);
      if (run.repair()) {
        dump_delete(hp, false, false, false);
        // Both counts drop, since the detail may come before or after the ditto. With 3 uses, a
        // detail already passed has its stored 3 lowered to 2; one still to come has 2 in both
        // places and is not reported for this deletion. The stored count is not taken below 0.
        if (dump_is_type(target, 3007)) {
          --uses[target];
          const int32_t count = dump_payload(target, 26);
          if (count >= 1) put_payload(target, 26, count - 1);
        }
        continue;
      }
    }
    // In check mode a ditto of scale 0 also arrives here and can count a second time for its
    // target. In repair mode it was deleted above and skipped. No use count changes here, as such
    // a ditto was never in the index.
    if (!dump_is_type(target, 3007)) {
      ++run.count;
      dump_report(1062, hp, dump_type(target));
      if (run.repair()) dump_delete(hp, false, false, false);
    }
  }
}

void C_test_parent_vw_ptr_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  // The first data block starts at position 1 and has two head words, so this is its payload word
  // 22. It names the element whose block lists the views.
  const int32_t vl = dump_d4(1 + 2 + 22);
  const int64_t vd = dump_data1(vl);
  if (vd == 0) return;
  // The payload is a list of word pairs, and the two head words make up the one pair taken off: 10
  // words hold 4 pairs. The second word of each pair is the view's header.
  const int64_t pairs = dump_block_words(vd, dump_d4(vd)) / 2 - 1;
  std::vector<int32_t> views;
  for (int64_t k = 0; k < pairs; ++k) views.push_back(dump_d4(vd + 2 + 2 * k + 1));
  // The first view in the list is the parent of the others, so it is not checked itself. For the
  // rest, any value but 0 in word 26 passes.
  for (size_t k = 1; k < views.size(); ++k) {
    if (dump_payload(views[k], 26) != 0) continue;
    ++run.count;
    dump_report(1048, views[k]);
  }
  if (!run.repair() || run.count == 0 || views.empty()) return;
  // One missing parent is enough to rewrite all the views, including those whose word 26 was not
  // 0. With four views, the last three get the first as parent and 0 in word 27, and the first
  // gets 3 there.
  for (size_t k = 1; k < views.size(); ++k) {
    put_payload(views[k], 26, views[0]);
    put_payload(views[k], 27, 0);
  }
  put_payload(views[0], 27, int32_t(views.size() - 1));
}

void C_test_set_list_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  // Words past a set block's real end, where a damaged length word makes it
  // reach into the blocks behind it, are reported as the block's but are
  // those blocks' own words: the repair clears only the words before the
  // next block.
  std::optional<DumpBlockStarts> starts;
  if (run.repair()) starts.emplace();
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    const int64_t s = dump_h4(int64_t(hp) + DUMP_HW_SET);
    if (s == 0) continue;
    const int64_t count = dump_d4(s + 2);
    const int64_t words = dump_block_words(s, dump_d4(s)) - 2;
    const int64_t own = starts ? starts->room(s, dump_d4(s)) - 2 : 0;
    // Payload word 0 is the count and the entries follow it, so the unused words start at 1 +
    // count. A count of 2 in a block of 8 words checks payload words 3 to 5. A negative count is
    // taken as 0. Each word that is not 0 is a finding of its own, so one element can be reported
    // several times.
    for (int64_t n = 1 + (count > 0 ? count : 0); n < words; ++n) {
      if (dump_d4(s + 2 + n) == 0) continue;
      ++run.count;
      dump_report(1049, hp);
      if (run.repair() && n < own && dump_own_block(s, hp)) dump_put_d4(s + 2 + n, 0);
    }
  }
}

void C_test_text_ls_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    const int32_t type = dump_type(hp), ls = line_style(hp);
    bool bad;
    // Each type has its own permitted line styles, and types not named here are not judged. Style
    // 0 is permitted for all four, so it serves as the repair for each.
    switch (type) {
      case ELM_TEXT: bad = ls != 0; break;
      case ELM_POINT: bad = ls != 0 && ls != 7; break;
      case ELM_LINE: bad = !style_in_ranges(ls); break;
      case ELM_ARC: bad = !style_in_ranges(ls) || ls == 8; break;
      default: bad = false;
    }
    if (!bad) continue;
    ++run.count;
    dump_report(1077, hp);
    if (run.repair()) set_line_style(hp, 0);
  }
}

// Counterpart of C_test_dimtxt_box_bit_fix: that option takes the texts whose first owner is a
// live dimension type, this one all other texts with the bit. The findings are graded here and not
// there.
void C_test_text_ls_box_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (!dump_live(hp) || dump_type(hp) != ELM_TEXT || !(dump_status(hp) & kStatusTextBox)) continue;
    const int32_t owner = dump_first_owner(hp);
    if (owner != 0 && dump_live(owner) && is_dimension_set(dump_type(owner))) continue;
    if (!run.graded_counts()) continue;
    ++run.count;
    dump_report(1080, hp);
    if (run.repair()) dump_clear_status(hp, kStatusTextBox);
  }
}

void C_test_bad_set_data_fix(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (!dump_live(hp) || dump_type(hp) != ELM_SET_DATA) continue;
    const int32_t set = dump_h4(int64_t(hp) + DUMP_HW_SET);
    const int32_t owner = dump_first_owner(hp);
    // The owner must pass the pointer check before its type and payload are read below.
    bool bad = set == 0 || owner == 0 || C_dump_ptrchk(1, owner) != 0;
    // For these two dimension types the link must hold both ways: payload word 1 of the dimension
    // has to name this very element.
    if (!bad && (dump_type(owner) == ELM_DIMENSION || dump_type(owner) == ELM_DIMENSION_3016)) bad = dump_payload(owner, 1) != hp;
    if (!bad) continue;
    ++run.count;
    dump_report(1050, hp);
    if (run.repair()) dump_delete(hp, false, true, true);
  }
}

void C_test_text_char_fix(int32_t opt, int32_t* number) {
  Run run(opt, number);
  // Built at the first repair only and kept for the whole run. That holds because this option
  // writes string words and leaves the length words alone.
  std::optional<DumpBlockStarts> starts;
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (!dump_live(hp) || dump_type(hp) != ELM_TEXT || dump_sgt(hp) <= 9) continue;
    std::string text = dump_block_bytes(hp, kTextStringPayload);  // the whole string, however long
    bool found = false;
    // Steps by two because these texts are read as two-byte characters; a match across two
    // characters must not count. A pair of two blanks, or of a blank and @, becomes a zero byte
    // and a blank.
    for (size_t k = 0; k + 1 < text.size(); k += 2) {
      if (text[k] == ' ' && (text[k + 1] == ' ' || text[k + 1] == '@')) {
        found = true;
        text[k] = '\0';
        text[k + 1] = ' ';
      }
    }
    if (!found || !run.graded_counts()) continue;
    ++run.count;
    dump_report(1060, hp);
    if (!run.repair()) continue;
    // Only the text's own words are written back, not those of a block
    // behind it that a damaged length word takes in.
    if (!starts) starts.emplace();
    const int64_t d = dump_data1(hp);
    // The room left for the string, in words. It can be negative when the block really ends before
    // the string, so it is raised to 0 before the cast to size_t, where a negative value would
    // become huge. A room of 5 words keeps at most 20 bytes.
    const int64_t own = starts->room(d, dump_d4(d)) - 2 - kTextStringPayload;
    text.resize(std::min(text.size(), size_t(std::max<int64_t>(own, 0)) * 4));
    dump_put_block_bytes(hp, kTextStringPayload, text);
  }
}

void C_test_circle_angle_fix(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (!dump_live(hp) || dump_type(hp) != 3) continue;
    // Each angle is a double and takes two payload words: the start is in words 6 and 7, the end
    // in 8 and 9.
    const double s = dump_payload_double(hp, 6), e = dump_payload_double(hp, 8);
    if (s > e) {
      if (!run.graded_counts()) continue;
      ++run.count;
      dump_report(1079, hp);
      const int64_t h = hp;
      // A circle with a set or attribute block is reported but kept, so nothing tied to those
      // blocks loses its element.
      if (run.repair() && dump_h4(h + DUMP_HW_SET) == 0 && dump_h4(h + DUMP_HW_ATTRIB) == 0)
        dump_delete(hp, false, false, true);
    } else if (e > s + kFullTurn || s < -kHalfTurn || s > kHalfTurn) {
      if (!run.graded_counts()) continue;
      ++run.count;
      dump_report(1401, hp);
      // Word 9 is the last of the four words written, so when it lies in the block, words 6 to 8
      // do too. A start of 4.0 with an end of 5.0 comes here, because 4.0 is above the half-turn
      // limit.
      if (run.repair() && own_payload(hp, 9)) {  // both angles in the circle's own block
        double s2 = s, e2 = e;
        C_func1_angfix(1, s, e, &s2, &e2);
        const int64_t at = int64_t(dump_data1(hp)) + 2 + 6;
        int32_t w[4];
        std::memcpy(w, &s2, 8);
        std::memcpy(w + 2, &e2, 8);
        for (int32_t k = 0; k < 4; ++k) dump_put_d4(at + k, w[k]);
      }
    }
  }
}

void C_test_dimtxt_box_bit_fix(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (!dump_live(hp) || dump_type(hp) != ELM_TEXT || !(dump_status(hp) & kStatusTextBox)) continue;
    const int32_t owner = dump_first_owner(hp);
    if (owner == 0 || !dump_live(owner) || !is_dimension_set(dump_type(owner))) continue;
    ++run.count;
    dump_report(1081, hp);
    if (run.repair()) dump_clear_status(hp, kStatusTextBox);
  }
}

void C_test_no_mem_set_list_fix(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    const int32_t s = dump_h4(int64_t(hp) + DUMP_HW_SET);
    // A length of 3 leaves room for the length, the back-pointer and the count, but for no entry.
    if (!dump_live(hp) || s == 0 || dump_d4(s) != 3) continue;
    ++run.count;
    dump_report(1082, hp);
    if (!run.repair()) continue;
    // Only the empty set block goes, and only when it is the element's own;
    // the element keeps its data.
    if (dump_own_block(s, hp)) C_dump_dtfree(s);
    // The pointer is cleared even when the block is another element's. Left in place, it would
    // make C_dump_chkh2d return 2, and the rebuild would free the whole element instead of just
    // its empty set block.
    dump_put_h4(int64_t(hp) + DUMP_HW_SET, 0);
  }
}

void C_test_para_bit_fix(int32_t opt, int32_t* number) {
  Run run(opt, number);
  const int32_t end = header_end();
  // One flag per header, at index header / 12: header 1 is flag 0, header 13 is flag 1.
  std::vector<bool> listed(size_t(end / 12 + 1), false);
  for (int32_t hp = 1; hp < end; hp += 12) {
    if (!dump_live(hp)) continue;
    const int32_t type = dump_type(hp), sgt = dump_sgt(hp);
    if (!(any_of(type, {ELM_CONSTRAINT_SET, ELM_PARAM_DIM_SET, ELM_PARAM_DIM_SET_3032}) || (type == ELM_USER_SET && sgt >= 100 && sgt <= 102))) continue;
    const int64_t d = dump_data1(hp);
    const int64_t words = dump_block_words(d, dump_d4(d)) - 2;
    // Any word after the first that has the form of a header pointer marks that header as listed:
    // 25 marks flag 2, while 26 is passed over. A plain number that happens to fit marks one too,
    // which can only make the option keep a bit.
    for (int64_t n = 1; n < words; ++n) {
      const int32_t m = dump_d4(d + 2 + n);
      if (m >= 1 && m < end && m % 12 == 1) listed[size_t(m / 12)] = true;
    }
  }
  for (int32_t hp = 1; hp < end; hp += 12) {
    if (!dump_live(hp) || !(dump_status(hp) & kStatusParametric)) continue;
    const int32_t type = dump_type(hp);
    if (!(any_of(type, {ELM_POINT, ELM_LINE, ELM_ARC, ELM_SPLINE, ELM_MULTILINE, ELM_DIMENSION, ELM_DIMENSION_3016, ELM_DIM_GROUP_3019, ELM_DIM_GROUP_3020, ELM_DIM_GROUP_3021}) || (type >= ELM_AXIS && type <= ELM_PART))) continue;
    if (listed[size_t(hp / 12)] || !run.graded_counts()) continue;
    ++run.count;
    dump_report(1083, hp);
    if (run.repair()) dump_clear_status(hp, kStatusParametric);
  }
}

void C_test_subgt_3_fix(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (!dump_live(hp) || !any_of(dump_type(hp), {2, 3, 21}) || dump_sgt(hp) == 0) continue;
    const int32_t owner = dump_first_owner(hp);
    // An element whose first owner is live and not one of these four set types keeps its subtype.
    // One without an owner, or with an owner that is not live, goes on to be reported.
    if (owner != 0 && dump_live(owner) && !any_of(dump_type(owner), {ELM_USER_SET, ELM_CONSTRAINT_SET, ELM_PARAM_DIM_SET, ELM_PARAM_DIM_SET_3032})) continue;
    if (!run.graded_counts()) continue;
    ++run.count;
    dump_report(1084, hp);
    // Keeps the low byte and clears the high one: 0x0302 becomes 0x0002.
    if (run.repair()) dump_put_h2(2 * int64_t(hp) - 1, dump_h2(2 * int64_t(hp) - 1) & 0xFF);
  }
}

void C_test_attribute_list_fix(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    const int32_t a = dump_h4(int64_t(hp) + DUMP_HW_ATTRIB);
    if (!dump_live(hp) || a == 0) continue;
    if (dump_type(hp) == ELM_MODEL_HEADER) {
      ++run.count;
      dump_report(1015, hp, a);
      // Only the pointer goes. The block keeps its back-pointer until the rebuild's data pass
      // finds that the header no longer names it.
      if (run.repair()) dump_put_h4(int64_t(hp) + DUMP_HW_ATTRIB, 0);
      continue;
    }
    // The length word is the file's: any 32-bit value (the as-read mode
    // reads refused drawings whole).
    const int64_t len = dump_d4(a);
    // The first payload word counts the words behind it, so it must be the length less the two
    // head words and itself: a block of 10 words holds 7. The 64-bit length keeps the subtraction
    // from overflowing.
    if (dump_d4(int64_t(a) + 2) == len - 3) continue;
    ++run.count;
    dump_report(1085, hp);
    // A length below 3 would give a negative count, so such a block is reported but left alone.
    if (run.repair() && dump_own_block(a, hp) && len >= 3) dump_put_d4(int64_t(a) + 2, int32_t(len - 3));
  }
}

void C_test_rc_plot_data2_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (dump_type(hp) != ELM_MODEL_HEADER) continue;
    const int32_t d2 = dump_h4(int64_t(hp) + DUMP_HW_DATA2);
    if (d2 == 0 || dump_d4(d2) != 3) continue;
    // Unsigned, so that the shift brings in zeros and the upper half compares as a plain 16-bit
    // number.
    const uint32_t head = uint32_t(dump_d4(int64_t(d2) + 2));
    if ((head >> 16) != 5010 || (head & 0xFFFF) != 2) continue;
    ++run.count;
    dump_report(1442, hp, d2);
    if (!run.repair()) continue;
    dump_put_h4(int64_t(hp) + DUMP_HW_DATA2, 0);
    if (dump_own_block(d2, hp)) C_dump_dtfree(d2);
  }
}

void C_test_no_show_line_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (dump_type(hp) != 2 || !(dump_status(hp) & kStatusNotShown)) continue;
    // A line with a set block is left alone, whatever its status bit says.
    if (dump_h4(int64_t(hp) + DUMP_HW_SET) > 0) continue;
    ++run.count;
    dump_report(1444, hp, dump_data1(hp));
    if (run.repair()) dump_delete(hp, false, false, false);
  }
}

void C_test_circle_bk_line_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (dump_type(hp) != 3 || line_style(hp) != 8) continue;
    ++run.count;
    dump_report(1445, hp, dump_data1(hp));
    if (run.repair()) set_line_style(hp, 0);
  }
}

void C_test_text_19word_space_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (!dump_live(hp) || dump_type(hp) != ELM_TEXT || dump_h4(int64_t(hp) + DUMP_HW_SET) != 0) continue;
    // Two head words and 16 payload words come before the string, so a block needs at least 19
    // words to hold any of it.
    bool empty = dump_length(hp) < 19;
    if (!empty) {
      const std::string text = dump_block_bytes(hp, kTextStringPayload);
      const int32_t sgt = dump_sgt(hp);
      size_t left = text.size();
      if (sgt > 9) {
        // The bytes 81 40 are the Shift-JIS ideographic space, looked up here for the text's own
        // code. When the result is null, only the three fixed blank pairs below count. The pair of
        // a zero byte and a blank is the one C_test_text_char_fix writes.
        const char* ideographic = NLS_code_object(sgt, "\x81\x40");
        left -= left % 2;
        while (left >= 2) {
          const char a = text[left - 2], b = text[left - 1];
          const bool blank = (ideographic && a == ideographic[0] && b == ideographic[1]) || (a == ' ' && b == ' ') ||
                             (a == '\0' && b == ' ') || (a == '\0' && b == '\0');
          if (!blank) break;
          left -= 2;
        }
      } else {
        while (left > 0 && (text[left - 1] == ' ' || text[left - 1] == '\0')) --left;
      }
      empty = left == 0;
    }
    if (!empty) continue;
    ++run.count;
    dump_report(1446, hp, dump_data1(hp));
    if (run.repair()) dump_delete(hp, false, false, false);
  }
}

void C_test_bad_setnum_recover(int32_t opt, int32_t* number) {
  Run run(opt, number);
  std::vector<int32_t> sets;
  std::unordered_map<int32_t, int32_t> seen;
  bool bad = false;
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (dump_type(hp) != ELM_USER_SET) continue;
    sets.push_back(hp);
    if (++seen[line_style(hp)] > 1) bad = true;  // a shared number (1 included)
  }
  if (!bad) return;
  // The count is 1 however many numbers are shared, though every user set gets a report line, as
  // the repair renumbers them all.
  run.count = 1;
  for (int32_t hp : sets) dump_report(1447, hp, dump_data1(hp));
  if (!run.repair()) return;
  int32_t n = 0;
  // Numbers follow header order from 1, also for sets whose number was unique: 4, 4, 9 become 1,
  // 2, 3.
  for (int32_t hp : sets) set_line_style(hp, ++n);
}

// Check only: with opt 2 it reports the same findings and changes nothing in the model.
void C_test_view_matrix_check(int32_t opt, int32_t* number) {
  Run run(opt, number);
  for (int32_t hp = 1; hp < header_end(); hp += 12) {
    if (!dump_live(hp) || dump_type(hp) != ELM_VIEW_MATRIX) continue;
    // A 3 x 4 matrix, rows of four doubles: the first three of each row.
    for (int32_t r = 0; r < 3; ++r) {
      double sum = 0;
      for (int32_t c = 0; c < 3; ++c) {
        // A double takes two payload words, so row 1, column 2 is at word 2 * (4 + 2) = 12. Column
        // 3 of each row takes no part in the length.
        const double v = dump_payload_double(hp, 2 * (4 * r + c));
        sum += v * v;
      }
      const double len = std::sqrt(sum);
      if (std::fabs(len - 1.0) <= UNITS.toler) continue;
      // The count stays at 1 for the whole model, while each row whose length is off by more than
      // the tolerance gets its own report line.
      run.count = 1;
      dump_report(1448, hp, dump_data1(hp));
    }
  }
}

// ---- the level -----------------------------------------------------------------

const VgkRepairOption vgk_repair_options[VGK_REPAIR_OPTIONS] = {
    C_test_ditto_count_recover, C_test_parent_vw_ptr_recover, C_test_set_list_recover,
    C_test_text_ls_recover,     C_test_text_ls_box_recover,   C_test_bad_set_data_fix,
    C_test_bad_pat_data_fix,    C_test_text_char_fix,         C_test_overlay_dup_member,
    C_test_spline_chain_fix,    C_test_user_sets_fix,         C_test_circle_angle_fix,
    C_test_dimtxt_box_bit_fix,  C_test_no_mem_set_list_fix,   C_test_para_bit_fix,
    C_test_subgt_3_fix,         C_test_attribute_list_fix,    C_test_rc_plot_data2_recover,
    C_test_spline_point_recover, C_test_no_show_line_recover, C_test_circle_bk_line_recover,
    C_test_text_19word_space_recover, C_test_bad_setnum_recover, C_test_view_matrix_check,
};

// Runs each option in table order and does not stop at the first finding, so that the report is
// complete. Graded findings affect the result only when VGDUMP.errlev is 1.
int32_t C_dump_test_level_4() {
  bool found = false;
  for (VgkRepairOption option : vgk_repair_options) {
    int32_t n = 0;
    option(1, &n);
    found = found || n != 0;
  }
  return found ? 1 : 0;
}
