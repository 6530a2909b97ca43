// The import's converter table: element type (and subtype where it matters)
// to converter. QDIMPORT_local_type hands each element of a view to the
// converter of its row; a row whose converter is not built yet says so
// ("not converted yet", listed in docs/PENDING.md) and gives the result the
// converter's absence gives today. Every named element type has rows for
// all its subtypes (checked when the kernel is built); a type read from a
// file that has no name gives no records (result 1). The elements given no
// records because the import never draws them (parts that are not broken
// up, raster images, types without a name) are counted for the caller
// (QDIMPORT_GetNotDrawn), from one open to the next.
#include "qdconvert.h"
#include "qdconv_int.h"
#include "qdroad.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "expand.h"
#include "neighbour_svc.h"
#include "qdimport.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

namespace {

using Converter = int32_t (*)(const int32_t* ptr);
using qdconvert::Row;
using qdconvert::Action;

constexpr uint64_t kAny = ~uint64_t(0);
constexpr uint64_t subs(std::initializer_list<int> vs) {
  uint64_t m = 0;
  for (int v : vs) m |= uint64_t(1) << v;
  return m;
}

// A converter, a converter not built yet (named), or no records.
constexpr Row convert(int32_t first, int32_t last, uint64_t s, Converter f) {
  return Row{first, last, s, Action::Convert, f, nullptr, 0};
}
[[maybe_unused]] constexpr Row pending(int32_t first, int32_t last, uint64_t s, const char* name) {
  return Row{first, last, s, Action::NotConvertedYet, nullptr, name, 1};
}
constexpr Row none(int32_t first, int32_t last, uint64_t s = kAny, int32_t result = 1) {
  return Row{first, last, s, Action::NoRecords, nullptr, nullptr, result};
}

// Sorted by type; within a type the specific subtypes first, then the rest.
constexpr Row kRows[] = {
    none(ELM_POINT, ELM_POINT),
    convert(ELM_LINE, ELM_LINE, kAny, QDIMPORT_creatln),
    convert(ELM_ARC, ELM_ARC, kAny, QDIMPORT_creatcrc),
    none(ELM_SPLINE_12, ELM_SPLINE_12),
    convert(ELM_SPLINE, ELM_SPLINE, subs({0, 1, 2, 4}), QDIMPORT_creatspl),
    convert(ELM_SPLINE, ELM_SPLINE, subs({3}), QDIMPORT_creatlsp),
    none(ELM_SPLINE, ELM_SPLINE, kAny, 0),  // other spline subtypes
    convert(ELM_MULTILINE, ELM_MULTILINE, kAny, QDIMPORT_creatml),
    convert(ELM_BREAKLINE, ELM_BREAKLINE, kAny, QDIMPORT_creatsym),
    convert(ELM_TEXT, ELM_TEXT, kAny, QDIMPORT_creattxt),
    convert(ELM_TEXT_1010, ELM_TEXT_1010, kAny, QDIMPORT_creattxt),
    none(ELM_AXIS, ELM_AXIS),
    convert(ELM_DITTO, ELM_DITTO, kAny, QDIMPORT_creatbreak),
    convert(ELM_SYMBOL, ELM_SYMBOL, subs({0, 1}), QDIMPORT_creatbreak),
    convert(ELM_SYMBOL, ELM_SYMBOL, kAny, QDIMPORT_creatsym),
    convert(ELM_PART, ELM_PART, kAny, QDIMPORT_creatbreak),
    none(ELM_INSTANCE_2004, ELM_PLACED_PART_V2),  // instances, raster pictures, points
    convert(ELM_HATCH, ELM_HATCH, kAny, QDIMPORT_creatptn),
    none(ELM_MODEL_HEADER, ELM_SET_3014),  // directory elements and sets
    convert(ELM_DIMENSION, ELM_DIMENSION_3016, kAny, QDIMPORT_creatdim),
    none(ELM_WINDOW_SETTINGS, ELM_WINDOW_SETTINGS),
    convert(ELM_COMPOUND, ELM_COMPOUND, subs({5}), QDIMPORT_creatbreak),
    convert(ELM_COMPOUND, ELM_COMPOUND, kAny, QDIMPORT_creatsym),
    none(ELM_DIM_GROUP_3019, ELM_LAYER_TABLE),  // groups, sets and tables
    none(ELM_SET_9000_FIRST, ELM_SECTION_9504),
    none(ELM_3D_FIRST, ELM_3D_LAST),
};

constexpr bool rows_sorted() {
  for (size_t k = 1; k < std::size(kRows); ++k) {
    const Row& p = kRows[k - 1];
    const Row& r = kRows[k];
    if (r.first > r.last) return false;
    if (r.first == p.first && r.last == p.last) {
      if (p.subs == kAny) return false;  // nothing can follow the row for any subtype
    } else if (r.first <= p.last) {
      return false;
    }
  }
  return true;
}
static_assert(rows_sorted(), "converter rows ascend by type; a type's row for any subtype comes last");

// Every named type has a row for any subtype: a new type without a row does
// not build.
constexpr bool every_named_type_has_rows() {
  for (int32_t type : kElmTypeCodes) {
    bool any = false;
    for (const Row& r : kRows)
      if (r.first <= type && type <= r.last && r.subs == kAny) any = true;
    if (!any) return false;
  }
  return true;
}
static_assert(every_named_type_has_rows(), "every named element type has converter rows for all its subtypes");

// The elements the views walked since the open left undrawn, by cause
// (QDIMPORT_GetNotDrawn).
int64_t not_drawn[QDIMPORT_NOT_DRAWN_CAUSES] = {};

bool named_type(int32_t type) {
  static const std::vector<int32_t> named = [] {
    std::vector<int32_t> v(std::begin(kElmTypeCodes), std::end(kElmTypeCodes));
    std::sort(v.begin(), v.end());
    return v;
  }();
  return vgk_elm_is_3d(type) || std::binary_search(named.begin(), named.end(), type);
}

// Counts the element when the dispatch gives it no records for a cause the
// host should hear of: a part that is never broken up (marked, or of kind
// 30), a raster picture, or a type the kernel does not know. A raster the
// load could not read stays the model's raster element, which is in no
// view: no walk meets it.
void note_not_drawn(const int32_t* ptr, int32_t type, int32_t subtype, const Row* row) {
  if (type == ELM_PART) {
    if (subtype == 30) ++not_drawn[QDIMPORT_NOT_DRAWN_KIND30_PART];
    else if (C_parts_ckmarkpa(ELMPTR{ptr[0], ptr[1]}) != 0) ++not_drawn[QDIMPORT_NOT_DRAWN_MARKED_PART];
  } else if (type == ELM_RASTER) {
    ++not_drawn[QDIMPORT_NOT_DRAWN_RASTER];
  } else if ((row == nullptr || row->action != Action::Convert) && !named_type(type)) {
    ++not_drawn[QDIMPORT_NOT_DRAWN_UNKNOWN];
  }
}

}  // namespace

namespace qdconvert {

const Row* find(int32_t type, int32_t subtype) {
  const Row* r = std::lower_bound(std::begin(kRows), std::end(kRows), type,
                                  [](const Row& row, int32_t t) { return row.last < t; });
  const uint64_t sub = subtype >= 0 && subtype < 64 ? uint64_t(1) << subtype : 0;
  for (; r != std::end(kRows) && r->first <= type; ++r)
    if (r->subs == kAny || (r->subs & sub) != 0) return r;
  return nullptr;
}

const Row* rows_begin() { return std::begin(kRows); }
const Row* rows_end() { return std::end(kRows); }

int32_t convert_copy(const int32_t* ptr) {
  const ELMPTR e{ptr[0], ptr[1]};
  const int32_t type = C_mgqry_getgt(e), subtype = C_mgqry_getsgt(e);
  const Row* row = find(type, subtype);
  note_not_drawn(ptr, type, subtype, row);
  if (row == nullptr) return 1;
  if (row->action != Action::Convert) return row->result;
  return row->convert == QDIMPORT_creatbreak ? QDIMPORT_creatsym(ptr) : row->convert(ptr);
}

}  // namespace qdconvert

namespace {

// The row of a type and subtype: views hold long runs of one type, so the
// row found last is asked first (the table is constant).
const Row* row_of(int32_t type, int32_t subtype) {
  static int32_t last_type = 0, last_subtype = -1;
  static const Row* last_row = nullptr;
  if (type != last_type || subtype != last_subtype) {
    last_row = qdconvert::find(type, subtype);
    last_type = type;
    last_subtype = subtype;
  }
  return last_row;
}

}  // namespace

void qdconvert::forget_not_drawn() { std::fill(std::begin(not_drawn), std::end(not_drawn), 0); }

int32_t QDIMPORT_GetNotDrawn(int32_t* counts, int32_t n) {
  int64_t total = 0;
  for (int32_t k = 0; k < QDIMPORT_NOT_DRAWN_CAUSES; ++k) {
    const int32_t c = int32_t(std::min<int64_t>(not_drawn[k], INT32_MAX));
    if (counts != nullptr && k < n) counts[k] = c;
    total += c;
  }
  return int32_t(std::min<int64_t>(total, INT32_MAX));
}

int32_t qdconvert::convert_typed(const int32_t* ptr, int32_t type, int32_t subtype) {
  const Row* row = row_of(type, subtype);
  note_not_drawn(ptr, type, subtype, row);
  if (row == nullptr) return 1;  // a type without a name: no records
  return row->action == Action::Convert ? row->convert(ptr) : row->result;
}

int32_t qdconv::convert_read(const int32_t* ptr, const Header& h) {
  const Row* row = row_of(h.type(), h.subtype());
  note_not_drawn(ptr, h.type(), h.subtype(), row);
  if (row == nullptr) return 1;
  if (row->action != Action::Convert) return row->result;
  // The line converter takes the words already read.
  return row->convert == QDIMPORT_creatln ? creatln(ptr, h) : row->convert(ptr);
}

int32_t QDIMPORT_local_type(const int32_t* ptr) {
  const ELMPTR e{ptr[0], ptr[1]};
  return qdconvert::convert_typed(ptr, C_mgqry_getgt(e), C_mgqry_getsgt(e));
}
