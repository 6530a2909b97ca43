// The layout of element payloads: one constexpr row per element type (and
// per record id of the attribute-data records) saying how each payload word
// is stored: a 32-bit integer, two 16-bit halves, half of a double, bytes,
// or only one of its 16-bit halves. The byte-order conversion of the
// drawing-file reader and writer walks these rows (kernel/dwgfile/dwgswap.cpp);
// a new element kind is a new row here, not new code there.
//
// A row is a list of steps over the content words 0 .. C-1 of a block
// (C = block length - 2). Every step is clipped to the block: words past its
// end are never touched. Words no step names are bytes (texts, names) and
// stay as stored. Steering words (counts, kinds) are read as native values:
// a step that reads one names a word converted by an earlier step.
//
// Irregular layouts that no step form describes are named hooks (Hook), run
// by the converter.
#pragma once
#include "vgk_types.h"
#include "elmtypes.h"
#include <cstddef>
#include <initializer_list>
#include <iterator>

namespace elmlayout {

// How a word is stored.
enum class Word : uint8_t {
  Int,         // one 32-bit integer (also pointers)
  Halves,      // two 16-bit fields
  Double,      // half of a double: runs convert whole word pairs, an odd last word stays
  FirstHalf,   // only the first 16-bit field (bytes 0-1) is a number
  SecondHalf,  // only the second 16-bit field (bytes 2-3) is a number
};

// Which field of a steering word holds a count or a kind.
enum class Part : uint8_t { Whole, First, Second };

// Where a run ends: a fixed word, the block end (less some words), or a
// count read from a steering word.
enum class To : uint8_t { Fixed, End, Counted };

enum class Op : uint8_t {
  Run,      // words [from, to) of one kind
  Group,    // repeated groups of runs
  Switch,   // a steering word's value selects one of several step lists
  BySet,    // the owning set's type and subtype select a step list (SetCase)
  Records,  // length-prefixed records, each laid out by its id (RecordRow)
  Hook,     // an irregular layout, converted by named code
};

enum class Hook : uint8_t {
  None,
  HatchLoops,     // boundary loops of hatching and contours, from word `from`
  PointBlock,     // the point block of a user pattern
  DimMembers234,  // set data of parametric dimension sets, subtypes 2 to 4
  Attr5042,       // word 1 stored as an integer or two halves, by its stored value
  SectionList,    // 9450: only while enabled; blocks that are already native stay
  Solid10620,     // 10605 data under a 10620 set: sizes from its first word
};

struct Step;

// A list of steps (a row's layout, a case, a group's runs).
struct Steps {
  const Step* p = nullptr;
  int16_t n = 0;
  constexpr const Step* begin() const;
  constexpr const Step* end() const;
};

struct Case {
  uint64_t values;  // bit v: the steering value v selects this case
  bool otherwise;   // any value not selected by an earlier case
  Steps steps;
};

struct SetCase {
  int32_t set_type;
  uint64_t set_subs;  // bit s: set subtype s; all bits: any subtype
  Steps steps;
};

// Which owners a record row applies to.
enum class Owner : uint8_t { Any, LineOrArc, Other };

struct RecordRow {
  int32_t id;      // record id (second half of the head word); -1 any
  int32_t length;  // exact record length; 0 any
  Owner owner;
  Steps steps;     // over the record's words, word 0 being its head
};

struct Step {
  Op op = Op::Run;
  Word kind = Word::Int;
  // Run: words [from, to); Group: groups from `from`.
  int16_t from = 0;
  bool from_end = false;  // `from` counts back from the block end
  To to = To::Fixed;
  int16_t to_at = 0;   // Fixed: the end word; End: words left out at the end; Counted: subtracted from the count
  int16_t word = 0;    // Counted, Group counted, Switch: the steering word
  Part part = Part::Whole;
  // Group: stride, words a group needs in the block, and the groups' runs.
  int16_t stride = 0, need = 0, groups = 0;  // groups: fixed count (0: by `to`)
  uint16_t mask = 0xFFFF;                    // Switch: the steering value is masked with it
  Steps inner;
  const Case* cases = nullptr;
  const SetCase* set_cases = nullptr;
  const RecordRow* records = nullptr;
  int16_t ncases = 0;
  int16_t max_records = 0;  // Records: 0 any number
  Hook hook = Hook::None;
};

constexpr const Step* Steps::begin() const { return p; }
constexpr const Step* Steps::end() const { return p + n; }

// ---- step constructors -----------------------------------------------------------------

// n words of one kind from word `from`.
constexpr Step run(Word k, int from, int n) {
  Step s;
  s.kind = k, s.from = int16_t(from), s.to_at = int16_t(from + n);
  return s;
}
// From word `from` to the block end, less `but` words.
constexpr Step rest(Word k, int from, int but = 0) {
  Step s;
  s.kind = k, s.from = int16_t(from), s.to = To::End, s.to_at = int16_t(but);
  return s;
}
// The last n words of the block.
constexpr Step last(Word k, int n) {
  Step s;
  s.kind = k, s.from = int16_t(n), s.from_end = true, s.to = To::End;
  return s;
}
// From word `from`, as many words as the steering word says, less `minus`.
constexpr Step counted(Word k, int from, int word, Part part, int minus = 0) {
  Step s;
  s.kind = k, s.from = int16_t(from), s.to = To::Counted, s.word = int16_t(word), s.part = part,
  s.to_at = int16_t(minus);
  return s;
}
// Groups of `stride` words from `from` while `need` words of a group lie in
// the block; `n` groups at most when n > 0.
constexpr Step groups(int from, int stride, int need, Steps inner, int n = 0) {
  Step s;
  s.op = Op::Group, s.from = int16_t(from), s.stride = int16_t(stride), s.need = int16_t(need),
  s.groups = int16_t(n), s.inner = inner, s.to = To::End;
  return s;
}
// Groups as many as the steering word says.
constexpr Step counted_groups(int from, int stride, int word, Part part, Steps inner) {
  Step s = groups(from, stride, 1, inner);
  s.to = To::Counted, s.word = int16_t(word), s.part = part;
  return s;
}
// Converts the steering word as two halves, then runs the case its value selects.
constexpr Step select(int word, Part part, uint16_t mask, const Case* cases, int n) {
  Step s;
  s.op = Op::Switch, s.word = int16_t(word), s.part = part, s.mask = mask, s.cases = cases,
  s.ncases = int16_t(n);
  return s;
}
constexpr Step by_set(const SetCase* cases, int n) {
  Step s;
  s.op = Op::BySet, s.set_cases = cases, s.ncases = int16_t(n);
  return s;
}
// Records from word `from`: head word two halves {length, id}.
constexpr Step records(int from, const RecordRow* rows, int n, int max = 0) {
  Step s;
  s.op = Op::Records, s.from = int16_t(from), s.records = rows, s.ncases = int16_t(n),
  s.max_records = int16_t(max);
  return s;
}
constexpr Step hook(Hook h, int from = 0) {
  Step s;
  s.op = Op::Hook, s.hook = h, s.from = int16_t(from);
  return s;
}

template <size_t N>
constexpr Steps steps(const Step (&a)[N]) {
  return Steps{a, int16_t(N)};
}

constexpr uint64_t bits(std::initializer_list<int> vs) {
  uint64_t m = 0;
  for (int v : vs) m |= uint64_t(1) << v;
  return m;
}
constexpr uint64_t kAll = ~uint64_t(0);

// ---- pointer-bearing words -------------------------------------------------------------------

// Payload words that hold header pointers: [from, to) every `stride` words,
// where `to` is a fixed word, the block end, or `from` plus the native value
// of the count word `word` (always bounded by the block). A `nonzero`
// pointer must name a live header; elsewhere 0 is also accepted.
struct PtrRun {
  int16_t from = 0;
  bool from_end = false;  // `from` counts back from the block end
  To to = To::Fixed;
  int16_t to_at = 0;
  int16_t word = 0;
  int16_t stride = 1;
  bool nonzero = false;
};

constexpr PtrRun ptr_words(int from, int n, bool nonzero = false) {
  PtrRun r;
  r.from = int16_t(from), r.to_at = int16_t(from + n), r.nonzero = nonzero;
  return r;
}
constexpr PtrRun ptr_last(bool nonzero = false) {
  PtrRun r;
  r.from = 1, r.from_end = true, r.to = To::End, r.nonzero = nonzero;
  return r;
}
constexpr PtrRun ptr_every(int from, int stride) {
  PtrRun r;
  r.from = int16_t(from), r.to = To::End, r.stride = int16_t(stride);
  return r;
}
// Words from `from`, as many as payload word `word` says.
constexpr PtrRun ptr_counted(int from, int word, bool nonzero = false) {
  PtrRun r;
  r.from = int16_t(from), r.to = To::Counted, r.word = int16_t(word), r.nonzero = nonzero;
  return r;
}

struct Pointers {
  bool links = true;   // the header words view_ptr, up_ptr, down_ptr
  bool blocks = true;  // back-pointers of the data2, set and attribute blocks and the set and attribute entries
  bool data2 = true;   // ... the data2 block's among them
  const PtrRun* runs = nullptr;
  int16_t n = 0;
};

template <size_t N>
constexpr Pointers pointers(const PtrRun (&a)[N], bool links = true) {
  return Pointers{links, true, true, a, int16_t(N)};
}
constexpr Pointers no_links() { return Pointers{false, true, true, nullptr, 0}; }

// Calls f(word, nonzero) for each pointer word of a payload of P words,
// whose native word w is word_at(w).
template <class WordAt, class F>
void for_each_pointer_at(const Pointers& p, const WordAt& word_at, int32_t P, F f) {
  for (int16_t k = 0; k < p.n; ++k) {
    const PtrRun& r = p.runs[k];
    const int32_t lo = r.from_end ? P - r.from : r.from;
    if (lo < 0) continue;
    int32_t hi = r.to == To::Fixed ? r.to_at : P;
    if (r.to == To::Counted) {
      const int32_t n = r.word >= 0 && r.word < P ? int32_t(word_at(r.word)) : 0;
      hi = n > 0 ? lo + (n < P ? n : P) : lo;
    }
    if (hi > P) hi = P;
    for (int32_t w = lo; w < hi; w += r.stride) f(w, r.nonzero);
  }
}
// The same over the payload's native words at `payload`.
template <class F>
void for_each_pointer(const Pointers& p, const int32_t* payload, int32_t P, F f) {
  for_each_pointer_at(p, [payload](int32_t w) { return payload[w]; }, P, f);
}

// ---- the table -------------------------------------------------------------------------------

enum class Gate : uint8_t {
  Always,
  ThreeD,  // only while MDCVT.mdl3D_cvt_flag is set
};

struct TypeRow {
  int32_t first, last;  // element types first .. last
  uint64_t subs;        // subtypes the row applies to (kAll: any)
  Gate gate;
  Steps steps;          // empty: the payload has no numbers to convert
  Pointers ptrs = {};   // the words holding header pointers
};

// The row of an element type and subtype; nullptr when there is none (the
// payload stays as stored). Rows are sorted by type; a type may have several
// rows for disjoint subtypes.
const TypeRow* find_row(int32_t type, int32_t subtype);

// The pointer words of an element type and subtype (the default rules for a
// type without a row: header links and blocks, no payload pointers).
Pointers pointer_rules(int32_t type, int32_t subtype);

// The layout of an attribute-data block (an element's data2 block): records
// from word 0, laid out by their ids.
Steps attribute_block();

// Every row, for the tests that walk the table.
struct Table {
  const TypeRow* types;
  size_t ntypes;
  const RecordRow* attrs;
  size_t nattrs;
};
Table table();

}  // namespace elmlayout
