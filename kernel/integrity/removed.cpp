// What a repair removed: the elements that had a main block in the model
// as it was before the repair and have none in the current model (the
// rebuild freed their headers, or a repair option detached their blocks),
// counted by type, in words and as a line of the report.
//
// Reads the current model's header area (MD4H) and a caller's copy of it
// as it was; writes only the report stream registered with C_com_filehdl.
// Invariants:
//  1. An element counts once, under the type its header had before.
//  2. Types beyond the record's room are counted together as one entry of
//     type 0 ("of other types"); the total counts every element.
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>

#include "elmstore.h"
#include "elmtypes.h"
#include "integrity_int.h"

namespace {

// The words of the kinds a person knows, by element type; types that
// share words (the dimension types) are said together.
struct KindWords {
  int32_t type;
  const char* one;
  const char* many;
};
constexpr KindWords kKinds[] = {
    {ELM_POINT, "point", "points"},
    {ELM_LINE, "line", "lines"},
    {ELM_ARC, "arc or circle", "arcs and circles"},
    {ELM_SPLINE_12, "spline", "splines"},
    {ELM_SPLINE, "spline", "splines"},
    {ELM_MULTILINE, "multi-line", "multi-lines"},
    {ELM_BREAKLINE, "break line", "break lines"},
    {ELM_TEXT, "text", "texts"},
    {ELM_TEXT_1010, "text", "texts"},
    {ELM_AXIS, "axis", "axes"},
    {ELM_DITTO, "ditto", "dittos"},
    {ELM_SYMBOL, "symbol", "symbols"},
    {ELM_PART, "part", "parts"},
    {ELM_RASTER, "raster picture", "raster pictures"},
    {ELM_HATCH, "area fill", "area fills"},
    {ELM_VIEW, "view", "views"},
    {ELM_DETAIL, "detail", "details"},
    {ELM_SET_DATA, "set-data member", "set-data members"},
    {ELM_DIMENSION, "dimension", "dimensions"},
    {ELM_DIMENSION_3016, "dimension", "dimensions"},
    {ELM_DIM_GROUP_3019, "dimension", "dimensions"},
    {ELM_DIM_GROUP_3020, "dimension", "dimensions"},
    {ELM_DIM_GROUP_3021, "dimension", "dimensions"},
    {ELM_COMPOUND, "variable-text group", "variable-text groups"},
    {ELM_PART_ELEMENT, "part element", "part elements"},
    {ELM_PART_HOLDER, "part holder", "part holders"},
};

const KindWords* kind_of(int32_t type) {
  for (const KindWords& k : kKinds)
    if (k.type == type) return &k;
  return nullptr;
}

std::string counted(int32_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The words of `removed`: "14 texts, 1 dimension".
std::string removed_words(const VgkRemoved& removed) {
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
  // The known kinds in the table's order, the types of one kind (next to
  // each other in the table) together.
  for (const KindWords& k : kKinds) {
    if (&k != kKinds && std::string(k.one) == (&k - 1)->one) continue;
    int32_t n = 0;
    for (int32_t i = 0; i < removed.types; ++i)
      if (const KindWords* w = kind_of(removed.type[i]); w && std::string(w->one) == k.one) n += removed.count[i];
    if (n > 0) add(counted(n, k.one, k.many));
  }
  for (int32_t i = 0; i < removed.types; ++i) {
    const int32_t type = removed.type[i];
    if (type == 0)
      add(counted(removed.count[i], "element of other types", "elements of other types"));
    else if (!kind_of(type))
      add(counted(removed.count[i], "element of type " + std::to_string(type), "elements of type " + std::to_string(type)));
  }
  return out;
}

}  // namespace

int32_t vgk_repair_removed(const int32_t* before, int32_t words, VgkRemoved* removed) {
  *removed = VgkRemoved{};
  for (int64_t hp = 1; hp + 11 <= words; hp += 12) {
    if (before[hp - 1 + HW_DATA1] == 0 || vgk_h4(hp + HW_DATA1) != 0) continue;
    const int32_t type = int32_t(uint32_t(before[hp - 1]) >> 16);
    ++removed->total;
    int32_t i = 0;
    while (i < removed->types && removed->type[i] != type) ++i;
    if (i == removed->types) {
      if (removed->types < VGK_REMOVED_TYPES - 1) {
        removed->type[removed->types++] = type;
      } else {  // the last entry takes the types beyond the room
        i = VGK_REMOVED_TYPES - 1;
        removed->type[i] = 0;
        removed->types = VGK_REMOVED_TYPES;
      }
    }
    ++removed->count[i];
  }
  // By type (the entry of other types stays last), so that the words of
  // unknown types come out in one order.
  const int32_t sorted = removed->types - (removed->types == VGK_REMOVED_TYPES ? 1 : 0);
  for (int32_t a = 1; a < sorted; ++a)
    for (int32_t b = a; b > 0 && removed->type[b - 1] > removed->type[b]; --b) {
      std::swap(removed->type[b], removed->type[b - 1]);
      std::swap(removed->count[b], removed->count[b - 1]);
    }
  return removed->total;
}

int32_t vgk_repair_removed_words(const VgkRemoved* removed, char* text, int32_t size) {
  if (size <= 0) return 0;
  const std::string words = removed_words(*removed);
  std::snprintf(text, size_t(size), "%s", words.c_str());
  return int32_t(words.size()) < size ? 1 : 0;
}

void vgk_repair_report_removed(const VgkRemoved* removed) {
  if (removed->total == 0 || !g_dump.file_hdl) return;
  std::string line = "REPAIR REMOVED " + std::to_string(removed->total) +
                     (removed->total == 1 ? " ELEMENT: " : " ELEMENTS: ") + removed_words(*removed);
  for (char& c : line) c = char(std::toupper(static_cast<unsigned char>(c)));
  C_dump_st_printspace(g_dump.file_hdl);
  std::fprintf(g_dump.file_hdl, "%s\n", line.c_str());
}
