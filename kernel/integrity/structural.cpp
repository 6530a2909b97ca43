// Level-6 options that mend structures spanning several elements: user sets
// that contain themselves, offset splines stored before their parents,
// duplicate overlay members, hatching patterns whose table and blocks
// disagree, and splines with zero-length bays.
//
// Conventions of repair.cpp: opt 1 checks, 2 checks and repairs; repairs go
// through the put accessors only, and write into (or detach) a block reached
// through a header only when it is that element's own (dump_own_block): a
// damaged header naming another element's block never gets that block
// rewritten.
// Invariants:
//  1. Every walk ends: chain walks stop after as many steps as there are
//     headers; lists grow with the model, loops are bounded by their blocks.
//  2. Pairwise searches (overlay names, offset-spline parents) use an index
//     built in one pass: same findings, same lines, linear time.
//  3. Repairs that lower munint or mdatao keep the model's recorded sizes in
//     step (C_mltmi_dwsiz), so level 1 still adds up.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "elmstore.h"
#include "elmtypes.h"
#include "geometry_blocks.h"
#include "integrity_int.h"
#include "units.h"

namespace {

int32_t headers() { return MODEL.munint > 1 ? (MODEL.munint - 1) / 12 : 0; }

int32_t set_count(int32_t* number, int32_t value) {
  if (number) *number = value;
  return value;
}

// Lowers the recorded drawing size by `words` area words. The size is the
// file's own total, any 32-bit value: it stops at the smallest one.
void shrink_recorded_size(int32_t words) {
  int32_t dwg = 0, dmn = 0, apl = 0;
  if (C_mltmi_dwsiz(0, MD.amno, &dwg, &dmn, &apl) != 0) return;
  dwg = int32_t(std::max<int64_t>(int64_t(dwg) - 4 * int64_t(words), INT32_MIN));
  C_mltmi_dwsiz(1, MD.amno, &dwg, &dmn, &apl);
}

// Removes a table or block element at once (header freed, block detached).
// A block that is not the element's own is left as it is: the header is
// freed all the same. The data area ends at the block only when the block
// takes in no other block (a damaged length word reaching to the end of the
// area would cut the blocks behind it off).
void remove_now(int32_t hp, const DumpBlockStarts& starts) {
  const int32_t d = dump_data1(hp);
  if (dump_own_block(d, hp)) {
    const int32_t len = dump_d4(d);
    if (len > 0 && int64_t(d) + len == MODEL.mdatao && !starts.overlong(d, len)) {
      MODEL.mdatao -= len;
      shrink_recorded_size(len);
    }
    C_dump_dtfree(d);
  }
  dump_put_h4(int64_t(hp) + DUMP_HW_DATA1, 0);
  if (MODEL.munint == hp + 12 && MODEL.mfree == MODEL.munint) {
    MODEL.munint = MODEL.mfree = hp;
    shrink_recorded_size(12);
  } else {
    dump_put_h4(hp, MODEL.mfree);
    MODEL.mfree = hp;
  }
}

// The deletion of a pattern or offset spline: only without set and attribute
// blocks; its main and additional-data blocks are detached.
void delelm(int32_t hp) {
  const int64_t h = hp;
  if (dump_h4(h + DUMP_HW_SET) != 0 || dump_h4(h + DUMP_HW_ATTRIB) != 0) return;
  dump_delete(hp, false, false, true);
}

bool valid_pattern_number(int32_t n) { return (n >= 1 && n <= 17) || n >= 100; }

int32_t low(int32_t w) { return int32_t(uint32_t(w) & 0xFFFF); }
int32_t high(int32_t w) { return int32_t(uint32_t(w) >> 16); }

// The owners reached through the model directory (model header's block at
// data word 1): views, details, system-symbol owners, part holders.
std::vector<int32_t> directory_owners() {
  std::vector<int32_t> owners;
  const int32_t vl = dump_d4(1 + 2 + 22), dl = dump_d4(1 + 2 + 23), sl = dump_d4(1 + 2 + 24),
                pl = dump_d4(1 + 2 + 34);
  auto each = [&](int32_t list, int64_t first, int64_t step) {
    const int64_t d = dump_data1(list);
    if (d == 0) return;
    const int64_t words = dump_block_words(d, dump_d4(d)) - 2;
    for (int64_t n = first; n < words; n += step) {
      const int32_t p = dump_d4(d + 2 + n);
      if (p != 0) owners.push_back(p);
    }
  };
  each(vl, 1, 2);
  auto counted = [&](int32_t list) {
    const int64_t d = dump_data1(list);
    if (d == 0) return;
    const int64_t n = dump_d4(d + 2);
    const int64_t words = dump_block_words(d, dump_d4(d)) - 2;
    for (int64_t k = 1; k <= n && k < words; ++k) {
      const int32_t p = dump_d4(d + 2 + k);
      if (p != 0) owners.push_back(p);
    }
  };
  counted(dl);
  each(sl, 0, 4);
  counted(pl);
  return owners;
}

}  // namespace

// ---- user sets ----------------------------------------------------------------------

void C_test_user_sets_fix(int32_t opt, int32_t* number) {
  int32_t before = 0;
  C_com_errnum(2, &before);
  int32_t found = 0;
  const int32_t end = dump_header_end();
  for (int32_t hp = 1; hp < end; hp += 12) {
    if (!dump_live(hp) || dump_type(hp) != ELM_USER_SET) continue;
    const int64_t d = dump_data1(hp);
    if (!dump_own_block(d, hp)) continue;  // no member list of its own to read
    const int64_t n = dump_d4(d + 2);
    const int64_t words = dump_block_words(d, dump_d4(d)) - 2;
    bool self = false;
    for (int64_t k = 1; k <= n && k < words && !self; ++k) self = dump_d4(d + 2 + k) == hp;
    if (!self) continue;
    ++found;
    dump_report(1068, hp);
    if (opt == 2) dump_delete(hp, true, true, true);
  }
  if (opt == 2 && found > 0) {
    C_test_rcommand();
    int32_t ignored = 0;
    C_test_bad_set_data_fix(2, &ignored);
    C_test_rcommand();
    // A set block whose length word reaches over the blocks behind it is
    // left alone: moving its entries down would move those blocks' words.
    const DumpBlockStarts starts;
    for (int32_t hp = 1; hp < dump_header_end(); hp += 12) {
      const int64_t s = dump_h4(int64_t(hp) + DUMP_HW_SET);
      if (!dump_live(hp) || s == 0 || !dump_own_block(s, hp) || starts.overlong(s, dump_d4(s))) continue;
      int64_t len = dump_block_words(s, dump_d4(s));
      for (int64_t k = 1; k < len - 2;) {
        const int32_t e = dump_d4(s + 2 + k);
        if (e == hp || (e >= 1 && e % 12 == 1 && e < MODEL.munint && dump_live(e))) {
          ++k;
          continue;
        }
        dump_report(1049, hp);
        for (int64_t j = k; j < len - 3; ++j) dump_put_d4(s + 2 + j, dump_d4(s + 3 + j));
        dump_put_d4(s + len - 1, 0);
        // The count is the file's word: it stops at the smallest value.
        dump_put_d4(s + 2, int32_t(std::max<int64_t>(int64_t(dump_d4(s + 2)) - 1, INT32_MIN)));
        --len;
        dump_put_d4(s, int32_t(len));
      }
      if (len == 3) {
        C_dump_dtfree(int32_t(s));
        dump_put_h4(int64_t(hp) + DUMP_HW_SET, 0);
      }
    }
  }
  // However many lines it wrote, the option counts as one error.
  int32_t after = before + (found > 0 ? 1 : 0);
  C_com_errnum(1, &after);
  set_count(number, found);
}

// ---- offset splines before their parents -------------------------------------------

void C_fix_spline_chain(int32_t view_header_ptr, int32_t view_header_dptr, int32_t opt, int32_t* number) {
  const int64_t slot = int64_t(view_header_dptr) + 2 + 9;  // class 4: head, tail, list mark
  const int32_t owner = view_header_ptr;
  // The class slots are read and written only in the owner's own block.
  if (!dump_own_block(view_header_dptr, owner)) return;
  // The chain in order, bounded by the number of headers.
  std::vector<int32_t> chain;
  std::unordered_map<int32_t, size_t> at;
  for (int32_t e = dump_d4(slot); e != owner && int32_t(chain.size()) < headers();) {
    if (C_dump_ptrchk(1, e) != 0 || at.count(e)) break;
    at[e] = chain.size();
    chain.push_back(e);
    e = dump_h4(int64_t(e) + DUMP_HW_DOWN);
  }
  auto link = [&](size_t i) {  // writes the links of chain[i] and of its neighbours' sides
    const int32_t e = chain[i];
    const int32_t up = i == 0 ? owner : chain[i - 1];
    const int32_t down = i + 1 == chain.size() ? owner : chain[i + 1];
    dump_put_h4(int64_t(e) + DUMP_HW_UP, up);
    dump_put_h4(int64_t(e) + DUMP_HW_DOWN, down);
    if (i == 0) dump_put_d4(slot, e);
    if (i + 1 == chain.size()) {
      dump_put_d4(slot + 1, e);
      dump_put_d4(slot + 2, e);
    }
  };
  for (size_t i = 0; i < chain.size(); ++i) {
    const int32_t e = chain[i];
    if (dump_type(e) != 15 || dump_sgt(e) != 2) continue;
    // An offset spline whose header names a block not its own has no parent
    // to read: it is handled as one without a valid parent.
    const int32_t p = dump_own_block(dump_data1(e), e) ? dump_payload(e, 10) : 0;
    const bool parent_ok = dump_is_type(p, 15) && dump_sgt(p) != 2;
    const auto where = at.find(p);
    if (!parent_ok || where == at.end()) {
      if (number) *number = 1;
      dump_report(1067, e, p);
      if (opt == 2) delelm(e);
      continue;
    }
    if (where->second < i) continue;  // the parent comes first
    if (number) *number = 1;
    dump_report(1066, e, p);
    if (opt != 2) continue;
    const size_t j = where->second;
    std::swap(chain[i], chain[j]);
    at[chain[i]] = i;
    at[chain[j]] = j;
    for (size_t k : {i, j}) {
      if (k > 0) link(k - 1);
      link(k);
      if (k + 1 < chain.size()) link(k + 1);
    }
  }
}

void C_test_spline_chain_fix(int32_t opt, int32_t* number) {
  int32_t any = 0;
  for (int32_t owner : directory_owners()) {
    const int32_t d = dump_data1(owner);
    if (C_dump_ptrchk(1, owner) != 0 || d == 0) continue;
    int32_t n = 0;
    C_fix_spline_chain(owner, d, opt, &n);
    if (n) any = 1;
  }
  set_count(number, any);
}

// ---- overlay members ----------------------------------------------------------------

void C_test_overlay_dup_member(int32_t opt, int32_t* number) {
  int32_t count = 0;
  const int32_t table = dump_d4(1 + 2 + 28);
  const int64_t d = dump_data1(table);
  if (dump_is_type(table, 3200) && dump_own_block(d, table) && dump_d4(d) >= 16) {
    const int64_t entries = (dump_block_words(d, dump_d4(d)) - 2) / 13;
    std::map<std::string, int32_t> earlier;  // names met so far and how often
    for (int64_t j = 0; j < entries; ++j) {
      const int64_t e = d + 2 + 13 * j;
      std::string name;
      for (int64_t w = 3; w < 13; ++w) {
        const int32_t v = dump_d4(e + w);
        name.append(reinterpret_cast<const char*>(&v), 4);
      }
      const int32_t same = earlier[name]++;
      if (low(dump_d4(e)) == 9 || same == 0) continue;
      // Pairs are taken in order of their earlier entry. A check finds one
      // per earlier entry of that name; a repair removes this entry at the
      // first pair, so the later pairs no longer see it: one finding.
      const int32_t findings = opt == 2 ? 1 : same;
      for (int32_t k = 0; k < findings; ++k) {
        ++count;
        C_dump_printerr(1059);
      }
      if (opt == 2) {
        dump_put_d4(e, int32_t((uint32_t(dump_d4(e)) & 0xFFFF0000u) | 9u));
        dump_put_d4(e + 1, int32_t(uint32_t(dump_d4(e + 1)) & 0xFFFF0000u));
      }
    }
  }
  set_count(number, count);
}

// ---- hatching patterns ---------------------------------------------------------------

namespace {

struct PatternBlock {
  int32_t hp, number, uses, length, data;
};

constexpr size_t kPatternChunk = 500;
constexpr size_t kPatternChunks = 99;

}  // namespace

void C_test_bad_pat_data_fix(int32_t opt, int32_t* number) {
  const bool repair = opt == 2;
  int32_t count = 0;
  auto finding = [&](int32_t code, int32_t hp) {
    count = 1;
    dump_report(code, hp);
  };
  std::vector<int32_t> patterns;
  std::vector<PatternBlock> valid, invalid;
  // Blocks whose length word reaches over the blocks behind them are not
  // shortened or rewritten up to that length.
  std::optional<DumpBlockStarts> starts;
  if (repair) starts.emplace();
  int32_t table = 0, T = 0;
  bool table_own = false;  // the table's header names its own block
  // A pattern whose header names a block not its own has no number to read:
  // it matches no block.
  auto number_of = [](int32_t p) { return dump_own_block(dump_data1(p), p) ? low(dump_payload(p, 0)) : -1; };
  const int32_t end = dump_header_end();
  // 1. Scan.
  for (int32_t hp = 1; hp < end; hp += 12) {
    if (!dump_live(hp)) continue;
    const int32_t type = dump_type(hp);
    if (type == ELM_HATCH) {
      if (patterns.size() == kPatternChunk * kPatternChunks) {
        set_count(number, 1);
        return;
      }
      patterns.push_back(hp);
    } else if (type == ELM_PATTERN_TABLE) {
      table = hp;
      T = dump_length(hp);
      table_own = dump_own_block(dump_data1(hp), hp);
    } else if (type == ELM_USER_PATTERN) {
      const int64_t d = dump_data1(hp);
      if (!dump_own_block(d, hp)) {  // no number or records of its own: an invalid block
        invalid.push_back(PatternBlock{hp, 0, 0, 0, int32_t(d)});
        continue;
      }
      int32_t len = dump_d4(d);
      int32_t N = low(dump_d4(d + 2));
      if (N == 0 && len >= 7) {
        const int32_t up = high(dump_d4(d + 2));
        const int32_t swapped = ((up & 0xFF) << 8) | ((up >> 8) & 0xFF);
        if (valid_pattern_number(swapped)) {
          finding(1051, hp);
          if (repair) dump_put_d4(d + 2, int32_t(__builtin_bswap32(uint32_t(dump_d4(d + 2)))));
          N = swapped;
        }
      }
      if (len >= 7) {
        const int32_t X = low(dump_d4(d + 2 + 4)), O = high(dump_d4(d + 2 + 4));
        if (X != 3 * O + 1) {
          for (int64_t r = 5; r + 2 < int64_t(dump_block_words(d, len)) - 2; r += 3) {
            if (low(dump_d4(d + 2 + r)) != 5) continue;
            finding(1069, hp);
            if (!repair || r + 5 > len - 2 || starts->overlong(d, len)) continue;
            const int64_t inside = dump_block_words(d, len);
            for (int64_t w = d + 2 + r + 3; w + 2 < d + inside; ++w) dump_put_d4(w, dump_d4(w + 2));
            dump_put_d4(d + inside - 2, 0);
            dump_put_d4(d + inside - 1, 0);
            len -= 2;
            dump_put_d4(d, len);
            const int32_t x4 = dump_d4(d + 2 + 4);
            dump_put_d4(d + 2 + 4, int32_t((uint32_t(x4) & 0xFFFF0000u) | (uint32_t(low(x4) - 2) & 0xFFFFu)));
            dump_put_d4(d + 2 + r, int32_t((uint32_t(dump_d4(d + 2 + r)) & 0xFFFF0000u) | 3u));
          }
        }
      }
      PatternBlock b{hp, N, 0, len, int32_t(d)};
      (valid_pattern_number(N) && len >= 7 ? valid : invalid).push_back(b);
    }
  }
  if (table != 0 && table_own && !valid.empty()) {
    const int64_t td = dump_data1(table);
    int64_t G = int64_t(valid.size());
    // a. A table too short for the blocks.
    if (T < 2 * G + 2) {
      finding(1052, table);
      int64_t move = (2 * G + 2 - T) / 2;
      while (move-- > 0 && !valid.empty()) {
        invalid.push_back(valid.back());
        valid.pop_back();
      }
    }
    // b. Table pairs numbered 100 and up name blocks of their number.
    const int64_t pairs = (dump_block_words(td, T) - 2) / 2;
    if (!valid.empty() && !patterns.empty() && T > 2) {
      std::unordered_map<int32_t, bool> pattern_numbers;
      for (int32_t p : patterns) pattern_numbers.emplace(number_of(p), true);
      for (int64_t k = 0; k < pairs; ++k) {
        const int32_t block = dump_d4(td + 2 + 2 * k), num = low(dump_d4(td + 3 + 2 * k));
        if (num < 100 || !pattern_numbers.count(num)) continue;
        // Only a pattern block's own number is read and mended.
        const int32_t bd = dump_data1(block);
        if (!dump_is_type(block, ELM_USER_PATTERN) || !dump_own_block(bd, block) || dump_d4(bd) < 3) continue;
        const int32_t own = low(dump_payload(block, 0));
        if (own >= 100 && own != num) {
          finding(1056, block);
          if (repair) {
            const int64_t at = int64_t(dump_data1(block)) + 2;
            dump_put_d4(at, int32_t((uint32_t(dump_d4(at)) & 0xFFFF0000u) | uint32_t(num)));
            for (PatternBlock& v : valid)
              if (v.hp == block) v.number = num;
          }
        }
      }
    }
    // c. Two valid blocks of one number (17 may be shared).
    std::unordered_map<int32_t, size_t> by_number;
    for (size_t k = 0; k < valid.size(); ++k) {
      const auto [it, fresh] = by_number.emplace(valid[k].number, k);
      if (fresh || valid[k].number == 17) continue;
      finding(1051, valid[it->second].hp);
      finding(1051, valid[k].hp);
      set_count(number, count);
      return;
    }
    // d. Uses of every valid block by the patterns.
    std::unordered_map<int32_t, std::vector<size_t>> blocks_of;
    for (size_t k = 0; k < valid.size(); ++k) blocks_of[valid[k].number].push_back(k);
    for (int32_t p : patterns) {
      const auto it = blocks_of.find(number_of(p));
      if (it == blocks_of.end()) {
        finding(1056, p);
        if (repair) delelm(p);
        continue;
      }
      for (size_t k : it->second) ++valid[k].uses;
    }
    // e., f. Unused and invalid blocks.
    std::vector<PatternBlock> kept;
    for (const PatternBlock& b : valid) {
      if (b.uses != 0) {
        kept.push_back(b);
        continue;
      }
      finding(1051, b.hp);
      if (repair)
        remove_now(b.hp, *starts);
      else
        kept.push_back(b);
    }
    if (repair) valid = kept;
    for (const PatternBlock& b : invalid) {
      finding(1051, b.hp);
      if (repair) remove_now(b.hp, *starts);
    }
    // g. The table's pairs against the valid blocks.
    G = int64_t(valid.size());
    bool matched_end = true;
    for (int64_t k = 0; k < pairs; ++k) {
      const int32_t block = dump_d4(td + 2 + 2 * k), word = dump_d4(td + 3 + 2 * k);
      bool ok;
      if (k < G) {
        const PatternBlock& b = valid[size_t(k)];
        ok = block == b.hp && low(word) == b.number && (b.number == 17 || high(word) == b.uses);
      } else {
        ok = block == 0 && word == 0;
      }
      if (!ok) {
        finding(1052, table);
        matched_end = false;
        break;
      }
    }
    if (repair && !matched_end && !starts->overlong(td, T)) {
      for (int64_t k = 0; k < G; ++k) {
        const PatternBlock& b = valid[size_t(k)];
        dump_put_d4(td + 2 + 2 * k, b.hp);
        dump_put_d4(td + 3 + 2 * k, int32_t((uint32_t(b.uses) << 16) | (uint32_t(b.number) & 0xFFFFu)));
      }
      if (T > 2 * G + 2) {
        const int64_t inside = dump_block_words(td, T);
        for (int64_t w = td + 2 * G + 2; w < td + inside; ++w) dump_put_d4(w, 0);
        dump_put_d4(td, int32_t(2 * G + 2));
      }
    }
    // h. Boundary counts of the patterns.
    for (int32_t p : patterns) {
      const int64_t d = dump_data1(p);
      if (!dump_own_block(d, p)) continue;  // deleted above, or naming a block not its own
      const int32_t len = dump_d4(d);
      int64_t at = d + 2 + 17;
      const int64_t stop = at + std::min<int64_t>(int64_t(len) - 19, dump_block_words(d, len) - 2 - 17);
      int32_t found = 0;
      while (at < stop) {
        const int32_t l = low(dump_d4(at));
        if (l <= 0) {
          count = 1;
          dump_report(1421, p, int32_t(at), l);
          break;
        }
        ++found;
        at += l;
      }
      const int32_t stored = high(dump_d4(d + 2));
      if (found == stored) continue;
      count = 1;
      dump_report(1422, p, stored);
      if (repair) dump_put_d4(d + 2, int32_t((uint32_t(found) << 16) | uint32_t(low(dump_d4(d + 2)))));
    }
  } else {
    // 3. No table, or no valid block for it.
    if (table != 0) {
      finding(1053, table);
      if (repair) {
        remove_now(table, *starts);
        dump_put_d4(28, 0);
      }
    }
    for (const PatternBlock& b : valid) {
      finding(1054, b.hp);
      if (repair) remove_now(b.hp, *starts);
    }
    for (const PatternBlock& b : invalid) {
      finding(1051, b.hp);
      if (repair) remove_now(b.hp, *starts);
    }
    for (int32_t p : patterns) {
      finding(1055, p);
      if (repair) delelm(p);
    }
  }
  set_count(number, count);
}

// ---- zero-length spline bays -----------------------------------------------------------

namespace {

// Stored layout of a general spline's main block: the trim range in payload
// doubles 0-3 {start bay, u, end bay, u}, then 20 words per bay from
// payload 8 (start point, start tangent, four weights, end tangent), then
// the end point and two words that close the block; a bay ends where the
// next one starts.
constexpr int32_t kBayWords = 20;
constexpr int32_t kBaysAt = 8;              // payload word of bay 0
constexpr int32_t kSplineFixedWords = 16;   // block words besides the bays

// The words of spline hp's main block (prefix included), or empty when the
// block is not the spline's own or does not lie whole inside the data area.
std::vector<int32_t> spline_block(int32_t hp) {
  const int32_t d = dump_data1(hp), len = dump_length(hp);
  if (!dump_own_block(d, hp) || len < kSplineFixedWords || dump_block_words(d, len) != len) return {};
  std::vector<int32_t> w(size_t(len), 0);
  for (int32_t k = 0; k < len; ++k) w[size_t(k)] = dump_d4(int64_t(d) + k);
  return w;
}

double block_double(const std::vector<int32_t>& w, int64_t payload) {
  double v = 0.0;
  std::memcpy(&v, &w[size_t(2 + payload)], sizeof v);
  return v;
}
void put_block_double(std::vector<int32_t>& w, int64_t payload, double v) {
  std::memcpy(&w[size_t(2 + payload)], &v, sizeof v);
}

// Bays 0 .. n-2 whose start point lies within the tolerance of the next
// bay's start point.
std::vector<int32_t> zero_length_bays(const std::vector<int32_t>& w) {
  std::vector<int32_t> marked;
  const int64_t n = (int64_t(w.size()) - kSplineFixedWords) / kBayWords;
  for (int64_t i = 0; i + 1 < n; ++i) {
    const int64_t a = kBaysAt + kBayWords * i, b = a + kBayWords;
    const double dx = block_double(w, b) - block_double(w, a), dy = block_double(w, b + 2) - block_double(w, a + 2);
    if (std::hypot(dx, dy) < UNITS.toler) marked.push_back(int32_t(i));
  }
  return marked;
}

// Fits the bays of a spline block again through their start points and the
// end point (a chord-length cubic spline, free ends); false, with nothing
// changed, when the points cannot be fitted.
bool refit_bays(std::vector<int32_t>& w) {
  const int32_t n = int32_t((int64_t(w.size()) - kSplineFixedWords) / kBayWords);
  if (n < 1) return false;
  const int32_t points = n + 1;
  const size_t np = size_t(points);
  std::vector<double> d(2 * np, 0.0), v(2 * np, 0.0), s(np, 0.0), a(np, 0.0), b(np, 0.0), r(np, 0.0);
  for (int32_t k = 0; k < points; ++k) {
    const int64_t at = kBaysAt + int64_t(kBayWords) * k;  // the end point follows the last bay
    d[2 * size_t(k)] = block_double(w, at);
    d[2 * size_t(k) + 1] = block_double(w, at + 2);
    if (!std::isfinite(d[2 * size_t(k)]) || !std::isfinite(d[2 * size_t(k) + 1])) return false;
  }
  int32_t iret = 1;
  C_fksp1_dspl3d(2, points, 0, d.data(), a.data(), b.data(), r.data(), v.data(), s.data(), &iret);
  if (iret != 0) return false;
  for (int32_t k = 0; k < n; ++k) {
    const size_t i = size_t(k);
    // Start point, start tangent, weights of a plain cubic, end tangent.
    const double bay[10] = {d[2 * i], d[2 * i + 1], s[i] * v[2 * i],     s[i] * v[2 * i + 1], 1.0,
                            0.0,      1.0,          0.0,                 s[i] * v[2 * i + 2], s[i] * v[2 * i + 3]};
    for (int32_t c = 0; c < 10; ++c) put_block_double(w, kBaysAt + int64_t(kBayWords) * k + 2 * c, bay[c]);
  }
  return true;
}

}  // namespace

void C_test_spline_point_recover(int32_t opt, int32_t* number) {
  const bool repair = opt == 2;
  int32_t count = 0;
  std::optional<DumpBlockStarts> starts;
  for (int32_t hp = 1; hp < dump_header_end(); hp += 12) {
    if (!dump_live(hp) || dump_type(hp) != 15 || dump_sgt(hp) != 0) continue;
    std::vector<int32_t> w = spline_block(hp);
    std::vector<int32_t> marked = zero_length_bays(w);
    if (marked.empty()) continue;
    ++count;
    for (size_t k = 0; k < marked.size(); ++k) dump_report(1443, hp, dump_data1(hp));
    // Only a block of whole bays is mended (level 4 reports any other
    // length): its end point and closing words are where they belong.
    if (!repair || (w.size() - kSplineFixedWords) % kBayWords != 0) continue;
    // Nor one whose length word reaches over the blocks behind it.
    if (!starts) starts.emplace();
    if (starts->overlong(dump_data1(hp), int64_t(w.size()))) continue;
    // Each round removes at least one bay: at most as many rounds as bays.
    const int32_t d = dump_data1(hp), len = int32_t(w.size());
    for (size_t round = 0; !marked.empty() && round < w.size() / kBayWords; ++round) {
      // The start bay (payload 0) is numbered from 1, the marked bays are
      // indices from 0: bay index i is bay i + 1. Only a removed bay that
      // lies before the start bay moves the start one bay down. Compared
      // as plain numbers (index below start bay), the start bay itself
      // would count too, and the trimmed curve would then begin in the bay
      // before it at the same parameter: a start point the spline never
      // had. The start bay never falls below 1 this way. It is the file's
      // double (any value, not a number included): compared as a double.
      const double start = std::trunc(block_double(w, 0));
      int32_t below_start = 0;
      for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        if (*it + 1 < start) ++below_start;
        const auto at = w.begin() + 2 + kBaysAt + int64_t(kBayWords) * *it;
        w.erase(at, at + kBayWords);
      }
      const int32_t removed = int32_t(marked.size());
      w[0] = int32_t(w.size());
      (void)refit_bays(w);
      const int32_t left = int32_t((int64_t(w.size()) - kSplineFixedWords) / kBayWords);
      const double end_bay = block_double(w, 4);
      if (end_bay > left) put_block_double(w, 4, end_bay - removed);
      if (start - below_start >= 1 && below_start > 0) put_block_double(w, 0, block_double(w, 0) - below_start);
      marked = zero_length_bays(w);
    }
    // The shortened block, then dead blocks of 20 words where its bays were.
    for (size_t k = 0; k < w.size(); ++k) dump_put_d4(int64_t(d) + int64_t(k), w[k]);
    for (int64_t at = int64_t(d) + int64_t(w.size()); at < int64_t(d) + len; at += kBayWords) {
      dump_put_d4(at, kBayWords);
      for (int32_t k = 1; k < kBayWords; ++k) dump_put_d4(at + k, 0);
    }
  }
  set_count(number, count);
}
