// The control-file keywords: one row per keyword saying its value form and
// its default, the parsers of the forms, and the two named functions of
// every keyword (KZ_CTL_SetDefault_<name>, KZ_CTL_SetParm_<name>), all made
// from that one table.
//
// A parse works on a bounded copy of the value (at most 511 characters and
// the separator it appends), never on bytes past the caller's text. Mapping
// arrays grow geometrically and are freed before a value is replaced.
#include <cctype>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "batch_int.h"
#include "idmutil.h"
#include "kzctl.h"
#include "subcore.h"
#include "syscode.h"
#include "sysfiles.h"

namespace {

// How a value's text is read. F_INT takes a whole number of several characters, F_DIGIT exactly
// one digit. The three real forms differ in range: no limit, above 0, and 0 to 360.
enum Form : uint8_t { F_INT, F_DIGIT, F_CHOICE, F_REAL, F_REALPOS, F_ANGLE, F_TEXT, F_BITS, F_VIEWS, F_MAP };

// The words must be upper case, because the parser upper-cases the value before comparing.
struct Choice {
  const char* word;
  int32_t code;
};
// Both ends belong to the range.
struct Range {
  int32_t lo, hi;
};
// What a value holds when the file gives none or an unusable one. The text need not be a spelling
// the parser accepts: row 2 has "0" although its choices are words. Type 0 with empty text serves
// rows that have no default value.
struct Default {
  int32_t type;
  int32_t idata;
  double rdata;
  const char* text;
};
// One keyword's row. Its position is the row number that the generated functions carry, and id is
// compared with the live table in own_value, so a row put in the wrong place makes its functions
// return 0.
struct KeyForm {
  int32_t id;
  Form form;
  int32_t lo, hi;  // int and digit: the range; text and bits: the size; mapping: the entry type
  const Choice* choices;
  int32_t nchoices;
  Range pair[2];  // the two ranges of a pair mapping
  Default def;
};

// The included list is expanded with message entries giving nothing and text entries giving
// constants named kJa_ plus the key. Both macros must be defined before the include.
#define VGK_JA_MSG(n, s)
#define VGK_JA_TEXT(k, s) constexpr char kJa_##k[] = s;
#include "batch_texts_ja.inc"
#undef VGK_JA_MSG
#undef VGK_JA_TEXT
constexpr const char* kFontJa = kJa_sxf_font;

// In these tables the code becomes the value's idata, and the word as typed, in upper case, its
// text.
constexpr Choice kChoice0[] = {{"DRAWING", 0}, {"PART", 1}, {"VIEW", 2}, {"DETAIL", 3}, {"MEMBER", 4}, {"LAYER", 5}};
constexpr Choice kChoice1[] = {{"SEQUENCE", 0}, {"VIEWNAME", 1}};
constexpr Choice kChoice2[] = {{"NONE", 0}, {"STYLE1", 1}, {"STYLE2", 2}};
constexpr Choice kChoice3[] = {{"NOSHOW", 0}, {"DELETE", 1}};
constexpr Choice kChoice4[] = {{"OVERLAYCOLOR", 0}, {"ELEMENTCOLOR", 1}, {"BOTH", 2}, {"NONE", 3}};
constexpr Choice kChoice5[] = {{"SEQUENCE", 0}, {"DETAILNAME", 1}};
constexpr Choice kChoice6[] = {{"ON", 1}, {"OFF", 0}};
constexpr Choice kChoice7[] = {{"LINE", 0}, {"MULTI-LINE", 1}};
constexpr Choice kChoice8[] = {{"NONE", 0}, {"SOLID", 1}};
constexpr Choice kChoice9[] = {{"FREE", 0}, {"A0", 1}, {"A1", 2}, {"A2", 3}, {"A3", 4}, {"A4", 5}};
constexpr Choice kChoice10[] = {{"DRAWING", 0}, {"LAYER", 1}};
constexpr Choice kChoice11[] = {{"VIEW", 0}, {"OVERLAY", 1}, {"LAYER", 2}, {"COLOR", 3}, {"LAYER0", 4}, {"PART", 5}};
constexpr Choice kChoice12[] = {{"YES", 1}, {"NO", 0}};
constexpr Choice kChoice13[] = {{"NO", 0}, {"YES", 1}, {"YES2", 2}, {"YES3", 3}};

// In table order (the order of KZ_CTL_KEYWORD_TBL).
constexpr KeyForm kForms[KZ_CTL_KEYWORDS] = {
    {0, F_INT, 0, 3, nullptr, 0, {}, {1, 3, 0.0, "3"}},
    {1, F_INT, 0, 1, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {2, F_CHOICE, 0, 0, kChoice0, 6, {}, {1, 0, 0.0, "0"}},
    {3, F_CHOICE, 0, 0, kChoice1, 2, {}, {1, 0, 0.0, "0"}},
    {4, F_CHOICE, 0, 0, kChoice2, 3, {}, {1, 1, 0.0, "1"}},
    {5, F_CHOICE, 0, 0, kChoice3, 2, {}, {1, 0, 0.0, "0"}},
    {6, F_CHOICE, 0, 0, kChoice4, 4, {}, {1, 2, 0.0, "2"}},
    {7, F_REAL, 0, 0, nullptr, 0, {}, {2, 0, 0.01, "0.01"}},
    {8, F_CHOICE, 0, 0, kChoice5, 2, {}, {1, 0, 0.0, "0"}},
    {9, F_CHOICE, 0, 0, kChoice6, 2, {}, {1, 0, 0.0, "0"}},
    {10, F_CHOICE, 0, 0, kChoice7, 2, {}, {1, 1, 0.0, "1"}},
    {11, F_CHOICE, 0, 0, kChoice8, 2, {}, {1, 0, 0.0, "0"}},
    {12, F_BITS, 7, 0, nullptr, 0, {}, {1, -1, 0.0, "1,2,3,4,5,6,7"}},
    {13, F_BITS, 27, 0, nullptr, 0, {}, {1, -1, 0.0, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27"}},
    {14, F_VIEWS, 0, 0, nullptr, 0, {}, {1, 0, 0.0, "ALL"}},
    {15, F_TEXT, 64, 0, nullptr, 0, {}, {3, 0, 0.0, "ZWK"}},
    {16, F_TEXT, 64, 0, nullptr, 0, {}, {3, 0, 0.0, "ZWK"}},
    {17, F_TEXT, 64, 0, nullptr, 0, {}, {3, 0, 0.0, "SXF TRANSLATOR"}},
    {18, F_REALPOS, 0, 0, nullptr, 0, {}, {2, 0, 0.001, "0.001"}},
    {19, F_REALPOS, 0, 0, nullptr, 0, {}, {2, 0, 0.00001, "0.00001"}},
    {20, F_CHOICE, 0, 0, kChoice9, 6, {}, {1, 0, 0.0, "FREE"}},
    {21, F_REALPOS, 0, 0, nullptr, 0, {}, {2, 0, 1.0, "1.0"}},
    {22, F_ANGLE, 0, 0, nullptr, 0, {}, {0, 0, 0.0, ""}},
    {23, F_CHOICE, 0, 0, kChoice10, 2, {}, {1, 0, 0.0, "DRAWING"}},
    {24, F_TEXT, 64, 0, nullptr, 0, {}, {3, 0, 0.0, kFontJa}},
    {25, F_MAP, 10, 0, nullptr, 0, {{1, 26}, {1, 15}}, {0, 0, 0.0, ""}},
    {31, F_MAP, 10, 0, nullptr, 0, {{1, 15}, {1, 26}}, {0, 0, 0.0, ""}},
    {26, F_MAP, 12, 0, nullptr, 0, {}, {0, 0, 0.0, ""}},
    {27, F_MAP, 11, 0, nullptr, 0, {}, {0, 0, 0.0, ""}},
    {28, F_BITS, 7, 0, nullptr, 0, {}, {1, -1, 0.0, "1,2,3,4,5,6,7"}},
    {29, F_BITS, 27, 0, nullptr, 0, {}, {1, -1, 0.0, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27"}},
    {30, F_VIEWS, 0, 0, nullptr, 0, {}, {1, 0, 0.0, "ALL"}},
    {32, F_DIGIT, 0, 1, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {33, F_REALPOS, 0, 0, nullptr, 0, {}, {2, 0, 1.0, "1.0"}},
    {34, F_ANGLE, 0, 0, nullptr, 0, {}, {0, 0, 0.0, ""}},
    {35, F_CHOICE, 0, 0, kChoice11, 6, {}, {1, 0, 0.0, "0"}},
    {36, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {37, F_CHOICE, 0, 0, kChoice10, 2, {}, {1, 0, 0.0, "DRAWING"}},
    {38, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {39, F_CHOICE, 0, 0, kChoice13, 4, {}, {1, 0, 0.0, "0"}},
    {40, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {41, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {42, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {43, F_CHOICE, 0, 0, kChoice6, 2, {}, {1, 0, 0.0, "0"}},
    {44, F_CHOICE, 0, 0, kChoice6, 2, {}, {1, 1, 0.0, "1"}},
    {45, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {46, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {47, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {48, F_INT, 0, 5, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {49, F_INT, 0, 2, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {50, F_CHOICE, 0, 0, kChoice6, 2, {}, {1, 0, 0.0, "0"}},
    {51, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {52, F_MAP, 13, 0, nullptr, 0, {}, {0, 0, 0.0, ""}},
    {53, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {54, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {55, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {56, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {57, F_MAP, 14, 0, nullptr, 0, {}, {0, 0, 0.0, ""}},
    {58, F_MAP, 15, 0, nullptr, 0, {}, {0, 0, 0.0, ""}},
    {59, F_MAP, 16, 0, nullptr, 0, {}, {0, 0, 0.0, ""}},
    {60, F_DIGIT, 0, 2, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {61, F_TEXT, 30, 0, nullptr, 0, {}, {3, 0, 0.0, "STANDARD"}},
    {62, F_DIGIT, 0, 1, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {63, F_DIGIT, 0, 2, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {64, F_MAP, 17, 0, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {65, F_DIGIT, 0, 2, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {66, F_DIGIT, 0, 1, nullptr, 0, {}, {1, 0, 0.0, "0"}},
    {67, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
    {68, F_CHOICE, 0, 0, kChoice12, 2, {}, {1, 0, 0.0, "0"}},
};

// The number readers' answer for text that is no number. As a consequence -32768 itself cannot be
// entered as a value.
constexpr int32_t kInvalid = -32768;
constexpr size_t kValueMax = KZ_CTL_TEXT_SIZE - 1;

// Releases the entries and resets pointer and count together, so the lookups do not see a count
// without an array.
void free_map(_kz_ctl_parm* v) {
  C_subcore_free(v->map_data);
  v->map_data = nullptr;
  v->MapNum = 0;
}

// The array must be freed first, as the memset would lose its pointer. The value must be zeroed or
// valid before the first call.
void clear(_kz_ctl_parm* v) {
  free_map(v);
  std::memset(v, 0, sizeof *v);
}

void set_text(_kz_ctl_parm* v, const char* text) { vgk_batch_copy(v->ucdata, text, sizeof v->ucdata); }

void set_default(_kz_ctl_parm* v, const KeyForm& f) {
  clear(v);
  v->Type = f.def.type;
  v->idata = f.def.idata;
  v->rdata = f.def.rdata;
  set_text(v, f.def.text);
}

// The value is wiped before text is copied, so text must not point into v itself.
void set_integer(_kz_ctl_parm* v, int32_t value, const char* text) {
  clear(v);
  v->Type = KZ_CTL_INTEGER;
  v->idata = value;
  set_text(v, text);
}

void set_real(_kz_ctl_parm* v, double value, const char* text) {
  clear(v);
  v->Type = KZ_CTL_REAL;
  v->rdata = value;
  set_text(v, text);
}

// Works in place, which is possible because d never gets ahead of s. Blanks inside the text go
// too: "1 - 3" becomes "1-3".
void remove_blanks(char* s) {
  char* d = s;
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t') *d++ = *s;
  *d = '\0';
}

// A number as the kernel reads it; false for a text that is no number.
bool real_of(const char* s, double* out) {
  *out = C_chkset1_atof(s);
  // The result is written even when the text is refused, so callers must test the return value
  // first.
  return *out != double(kInvalid);
}
bool int_of(const char* s, int32_t* out) {
  *out = C_chkset1_atol(s);
  return *out != kInvalid;
}

// Keeps at most n bytes of a text, never half of a double-byte character.
void cut_text(char* s, size_t n) {
  size_t i = 0;
  while (s[i] && i < n) {
    // A lead byte with nothing behind it counts as one byte, which keeps the scan from stepping
    // over the NUL. With n = 3 and two double-byte characters, the second would end at 4, so the
    // cut is at 2.
    const size_t step = SYS_code_sjischk(static_cast<unsigned char>(s[i])) && s[i + 1] ? 2 : 1;
    if (i + step > n) break;
    i += step;
  }
  s[i] = '\0';
}

// A growing array of mapping entries.
struct Entries {
  // There is no destructor: the array must be freed or handed on by the user of the struct. size
  // must be set before the first add.
  uint8_t* data = nullptr;
  int32_t count = 0, room = 0, size = 0;
  bool add(const void* entry) {
    if (count == room) {
      // Room goes 40, 80, 160 entries and so on.
      const int32_t grown = room ? room * 2 : 40;
      // The result goes into p first, so on failure data still points at the old array and the
      // entries so far remain usable.
      auto* p = static_cast<uint8_t*>(C_subcore_realloc(data, grown * size));
      if (!p) return false;
      data = p;
      room = grown;
    }
    std::memcpy(data + size_t(count) * size_t(size), entry, size_t(size));
    ++count;
    return true;
  }
};

// Bytes per entry, which must equal what map_item writes: two or six single bytes, an integer
// padded to 8, two doubles, or three doubles for the height and class mappings.
int32_t entry_size(int32_t type) {
  switch (type) {
    case KZ_CTL_MAP_PAIR: case KZ_CTL_MAP_COLOR: return 2;
    case KZ_CTL_MAP_RGB: return 6;
    case KZ_CTL_MAP_LIST: return 8;
    case KZ_CTL_MAP_WIDTH: case KZ_CTL_MAP_STYLE: return 16;
    default: return 24;
  }
}

// Splits item at the first sep at or after position `from`: the text behind
// it, the separator overwritten with a NUL; null when there is none.
char* split(char* item, char sep, size_t from = 0) {
  // Without this test, item + from could lie behind the NUL. Starting at 1 lets a leading '-' be a
  // sign: "-5-3" splits into "-5" and "3".
  if (std::strlen(item) <= from) return nullptr;
  char* at = std::strchr(item + from, sep);
  if (!at) return nullptr;
  *at = '\0';
  return at + 1;
}

bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// "a-b" with a and b in their ranges.
bool pair_item(char* item, Range ra, Range rb, uint8_t out[2]) {
  char* b = split(item, '-', 1);
  int32_t x, y;
  // out is written only after both numbers have passed. The ranges used end at 255 or below, so
  // each number fits its byte: "12-3" gives 12 and 3.
  if (!b || !int_of(item, &x) || !int_of(b, &y) || !in(x, ra.lo, ra.hi) || !in(y, rb.lo, rb.hi)) return false;
  out[0] = uint8_t(x);
  out[1] = uint8_t(y);
  return true;
}

// A range of the height and width mappings: "x<", "x-y" or ">y".
bool range_of(char* range, double bounds[2]) {
  // The bounds also show the form: "5<" gives 5, 0; "2-8" and "8-2" both give 2, 8; ">7" gives -1,
  // 7. A typed bound must be above 0, so 0 and -1 cannot be mistaken for one. The text is cut at
  // the sign found.
  double x, y;
  if (char* lt = std::strchr(range, '<')) {
    *lt = '\0';
    if (!real_of(range, &x) || x <= 0) return false;
    bounds[0] = x, bounds[1] = 0;
    return true;
  }
  if (char* upper = split(range, '-', 1)) {
    if (!real_of(range, &x) || !real_of(upper, &y) || x <= 0 || y <= 0) return false;
    bounds[0] = y < x ? y : x, bounds[1] = y < x ? x : y;
    return true;
  }
  if (char* gt = std::strchr(range, '>')) {
    if (!real_of(gt + 1, &y) || y <= 0) return false;
    bounds[0] = -1, bounds[1] = y;
    return true;
  }
  return false;
}

// Goes by the first letter alone, in either case; -1 makes the item unusable.
int32_t class_of(const char* word) {
  switch (word[0]) {
    case 'H': case 'h': return 2;
    case 'M': case 'm': return 0;
    case 'L': case 'l': return 1;
    default: return -1;
  }
}

// One item of a mapping of the given type into entry; false skips it.
bool map_item(char* item, const KeyForm& f, uint8_t* entry) {
  // entry must have room for 24 bytes, the largest form. The doubles are built in a local array
  // and copied over, because entry is a plain byte array without their alignment.
  switch (f.lo) {
    case KZ_CTL_MAP_PAIR: return pair_item(item, f.pair[0], f.pair[1], entry);
    case KZ_CTL_MAP_COLOR: return pair_item(item, {1, 27}, {1, 255}, entry);
    // A width above 0 and a number from 11 to 16, both stored as doubles: "0.5-13" gives 0.5 and
    // 13.0.
    case KZ_CTL_MAP_WIDTH: {
      char* n = split(item, '-', 1);
      double w, d[2];
      int32_t k;
      if (!n || !real_of(item, &w) || w <= 0 || !int_of(n, &k) || !in(k, 11, 16)) return false;
      d[0] = w, d[1] = k;
      std::memcpy(entry, d, sizeof d);
      return true;
    }
    case KZ_CTL_MAP_RGB: {
      char* second = split(item, '-', 1);
      if (!second) return false;
      char* parts[2] = {item, second};
      // Two colours of three parts each: "255:0:0-0:0:255" fills the entry with 255, 0, 0, 0, 0,
      // 255. The first two parts need a ':' behind them; the third ends with its side of the text.
      for (int side = 0; side < 2; ++side) {
        char* s = parts[side];
        for (int c = 0; c < 3; ++c) {
          char* next = c < 2 ? split(s, ':') : nullptr;
          int32_t v;
          if ((c < 2 && !next) || !int_of(s, &v) || !in(v, 0, 255)) return false;
          entry[side * 3 + c] = uint8_t(v);
          s = next;
        }
      }
      return true;
    }
    case KZ_CTL_MAP_HEIGHT:
    case KZ_CTL_MAP_CLASS: {
      // The value is split off before range_of sees the item, since that function cuts the text
      // itself. As a height "2-8:3.5" gives 2, 8, 3.5; as a class "5<:H" gives 5, 0, 2.
      char* value = split(item, ':');
      if (!value || !item[0] || !value[0]) return false;
      double d[3];
      if (!range_of(item, d)) return false;
      if (f.lo == KZ_CTL_MAP_HEIGHT) {
        if (!real_of(value, &d[2]) || d[2] < -1e10 || d[2] > 1e10) return false;
      } else {
        const int32_t cls = class_of(value);
        if (cls < 0) return false;
        d[2] = cls;
      }
      std::memcpy(entry, d, sizeof d);
      return true;
    }
    case KZ_CTL_MAP_STYLE: {
      // "H-0.35" gives 2.0 and 0.35.
      char* value = split(item, '-', 1);
      double d[2];
      if (!value || class_of(item) < 0 || !real_of(value, &d[1]) || d[1] <= 0) return false;
      d[0] = class_of(item);
      std::memcpy(entry, d, sizeof d);
      return true;
    }
    case KZ_CTL_MAP_LIST: {
      int32_t v;
      if (!int_of(item, &v)) return false;
      // The integer fills the first four bytes, and the other four are zero.
      std::memset(entry, 0, 8);
      std::memcpy(entry, &v, sizeof v);
      return true;
    }
    default: return false;
  }
}

// The mapping forms. buf: the value (blanks removed), with room for one more byte.
void parse_map(_kz_ctl_parm* v, const KeyForm& f, char* buf) {
  const bool list = f.lo == KZ_CTL_MAP_LIST;
  char unparsed[KZ_CTL_TEXT_SIZE];
  // The text is saved before the splitting below puts NULs into buf.
  if (list) {
    IDM_idm1_idmstr_strupr(buf);
    vgk_batch_copy(unparsed, buf, sizeof unparsed);
  }
  set_default(v, f);  // mappings 10 to 16: unset; the list keeps its default's idata
  // With the comma appended, "0" alone and "0" as the first item both match the test below, which
  // leaves the default in place. It also closes the last item; the caller keeps a byte free for
  // it.
  std::strcat(buf, ",");
  if (std::strncmp(buf, "0,", 2) == 0) return;
  Entries entries;
  entries.size = entry_size(f.lo);
  uint8_t entry[24];
  for (char* item = buf; *item;) {
    char* next = split(item, ',');
    // The list form holds at most two entries; further items are ignored.
    if (list && entries.count == 2) break;
    // An unusable item is skipped and the rest still count: "1-2,x,3-4" gives two entries. Running
    // out of memory ends the loop with the entries gathered so far.
    if (map_item(item, f, entry) && !entries.add(entry)) break;
    item = next ? next : item + std::strlen(item);
  }
  if (entries.count == 0) {
    C_subcore_free(entries.data);
    return;
  }
  // The type is set only when there are entries, so a mapping without any stays at its default.
  v->Type = f.lo;
  if (list)
    set_text(v, unparsed);
  else
    std::memcpy(v->ucdata, buf, sizeof v->ucdata);
  v->MapNum = entries.count;
  // Ownership of the array passes to the value here; free_map releases it later.
  v->map_data = entries.data;
}

// Builds the mask and a cleaned text of the numbers from 1 to f.lo. With f.lo at 7, "1,3,9" gives
// bits 0 and 2, so idata 5, and the text "1,3".
void parse_bits(_kz_ctl_parm* v, const KeyForm& f, char* buf) {
  remove_blanks(buf);
  IDM_idm1_idmstr_strupr(buf);
  char text[KZ_CTL_TEXT_SIZE] = "";
  size_t len = 0;
  auto append = [&](int32_t k) {
    char number[16];
    const int n = std::snprintf(number, sizeof number, "%s%d", len ? "," : "", int(k));
    // A number that no longer fits is left out whole, so the text does not end in half a number.
    if (len + size_t(n) < sizeof text) std::memcpy(text + len, number, size_t(n) + 1), len += size_t(n);
  };
  if (std::strcmp(buf, "ALL") == 0) {
    for (int32_t k = 1; k <= f.lo; ++k) append(k);
    // -1 has all 32 bits set, including those above f.lo, while the text lists just 1 to f.lo.
    set_integer(v, -1, text);
    return;
  }
  uint32_t mask = 0;
  for (char* item = buf; item;) {
    char* next = split(item, ',');
    int32_t k;
    if (int_of(item, &k) && in(k, 1, f.lo)) {
      mask |= 1u << (k - 1);
      append(k);
    }
    item = next;
  }
  // The default of the bit rows is the full mask, so a list without a usable number means the same
  // as "ALL".
  if (len == 0) return set_default(v, f);
  set_integer(v, int32_t(mask), text);
}

// Packs the view codes two characters apiece, the layout view_value reads. Outer blanks go first,
// then outer commas: " ,AB,C, " becomes "AB,C", stored as "ABC " with a count of 2.
void parse_views(_kz_ctl_parm* v, const KeyForm& f, char* buf) {
  char* s = buf + std::strspn(buf, " ");
  s += std::strspn(s, ",");
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == ' ') --n;
  while (n > 0 && s[n - 1] == ',') --n;
  s[n] = '\0';
  IDM_idm1_idmstr_strupr(s);
  // A count of 0 is what view_value takes as every view.
  if (std::strcmp(s, "ALL") == 0) return set_integer(v, 0, "ALL");
  char codes[KZ_CTL_TEXT_SIZE] = "";
  int32_t count = 0;
  // The bound keeps the last byte pair free, so codes, zeroed at the start, stays terminated; at
  // most 255 codes fit in 512 bytes.
  for (char* item = s; item && size_t(count + 1) * 2 < sizeof codes;) {
    char* next = split(item, ',');
    if (!item[0]) break;  // an empty item ends the list
    codes[count * 2] = item[0];
    // A single character is padded with a blank to keep the fixed width; characters after the
    // second are dropped.
    codes[count * 2 + 1] = item[1] ? item[1] : ' ';
    ++count;
    item = next;
  }
  if (count == 0) return set_default(v, f);
  set_integer(v, count, codes);
}

// Turns a text into the value by the row's form. Null, empty or unusable text gives the default,
// so each call replaces the old value.
void parse(_kz_ctl_parm* v, const KeyForm& f, const char* parm) {
  // The extra bytes leave room for the comma parse_map appends.
  char buf[KZ_CTL_TEXT_SIZE + 2];
  vgk_batch_copy(buf, parm ? parm : "", kValueMax + 1);
  // Must precede the empty test, so that a mapping value made of blanks alone counts as empty.
  if (f.form == F_MAP) remove_blanks(buf);
  if (!buf[0]) return set_default(v, f);
  switch (f.form) {
    case F_INT: {
      int32_t n;
      if (!int_of(buf, &n) || !in(n, f.lo, f.hi)) return set_default(v, f);
      return set_integer(v, n, buf);
    }
    case F_DIGIT: {
      const int32_t d = buf[0] - '0';
      // The character must be the whole value, so "01" is refused here although F_INT might accept
      // it.
      if (buf[1] || !std::isdigit(static_cast<unsigned char>(buf[0])) || !in(d, f.lo, f.hi))
        return set_default(v, f);
      return set_integer(v, d, buf);
    }
    case F_CHOICE:
      IDM_idm1_idmstr_strupr(buf);
      for (int32_t i = 0; i < f.nchoices; ++i)
        if (std::strcmp(buf, f.choices[i].word) == 0) return set_integer(v, f.choices[i].code, buf);
      return set_default(v, f);
    case F_REAL:
    case F_REALPOS:
    case F_ANGLE: {
      double x;
      bool ok = real_of(buf, &x);
      if (f.form == F_REALPOS) ok = ok && x > 0;
      // Both 0 and 360 are accepted. A text starting with D is refused whatever number it reads
      // as.
      if (f.form == F_ANGLE) ok = ok && buf[0] != 'D' && buf[0] != 'd' && x >= 0 && x <= 360;
      if (!ok) return set_default(v, f);
      return set_real(v, x, buf);
    }
    case F_TEXT:
      // The cut is made here and not left to the copy, which works to the larger size of ucdata.
      cut_text(buf, size_t(f.lo));
      clear(v);
      v->Type = KZ_CTL_STRING;
      return set_text(v, buf);
    case F_BITS: return parse_bits(v, f, buf);
    case F_VIEWS: return parse_views(v, f, buf);
    case F_MAP: return parse_map(v, f, buf);
  }
}

// The first value of the keyword's own row, or null.
_kz_ctl_parm* own_value(_kz_sys_keyword* row, int32_t index) {
  // The identifier check catches a caller passing another keyword's row. A row whose Data was not
  // allocated also ends here, and the exported function then returns 0.
  if (!row || row->KeyID != kForms[index].id || row->DataNum < 1 || !row->Data) return nullptr;
  return &row->Data[0];
}

}  // namespace

// Generates the pair of functions for one keyword with its row number fixed inside. Despite its
// name, KEYWORD_TBL must point at that keyword's own row, not at the start of the table.
#define KZ_CTL_DEFINE(row, name)                                                   \
  int32_t KZ_CTL_SetDefault_##name(_kz_sys_keyword* KEYWORD_TBL) {                 \
    _kz_ctl_parm* v = own_value(KEYWORD_TBL, row);                                 \
    if (!v) return 0;                                                              \
    set_default(v, kForms[row]);                                                   \
    return 1;                                                                      \
  }                                                                                \
  int32_t KZ_CTL_SetParm_##name(_kz_sys_keyword* KEYWORD_TBL, char* parm) {       \
    _kz_ctl_parm* v = own_value(KEYWORD_TBL, row);                                 \
    if (!v) return 0;                                                              \
    parse(v, kForms[row], parm);                                                   \
    return 1;                                                                      \
  }
KZ_CTL_KEYWORD_FUNCTIONS(KZ_CTL_DEFINE)
#undef KZ_CTL_DEFINE

namespace {
using DefaultFn = int32_t (*)(_kz_sys_keyword*);
using ParseFn = int32_t (*)(_kz_sys_keyword*, char*);
#define KZ_CTL_DEFAULT_FN(row, name) KZ_CTL_SetDefault_##name,
#define KZ_CTL_PARSE_FN(row, name) KZ_CTL_SetParm_##name,
// An entry's index is its place in the keyword list, as the row argument is dropped here. The list
// must therefore run in row order; a swapped pair would fail the identifier check in own_value.
constexpr DefaultFn kDefaultFns[] = {KZ_CTL_KEYWORD_FUNCTIONS(KZ_CTL_DEFAULT_FN)};
constexpr ParseFn kParseFns[] = {KZ_CTL_KEYWORD_FUNCTIONS(KZ_CTL_PARSE_FN)};
#undef KZ_CTL_DEFAULT_FN
#undef KZ_CTL_PARSE_FN
// Stops the build when a keyword is added to the table size but not to the list, or the other way
// round.
static_assert(std::size(kDefaultFns) == KZ_CTL_KEYWORDS && std::size(kParseFns) == KZ_CTL_KEYWORDS);
}  // namespace

// The row is used as an index unchecked, so it must be from 0 to KZ_CTL_KEYWORDS - 1; the callers'
// loops keep to that.
void vgk_kzctl_default(int32_t row) { kDefaultFns[row](&KZ_CTL_KEYWORD_TBL[row]); }
void vgk_kzctl_parse(int32_t row, char* text) { kParseFns[row](&KZ_CTL_KEYWORD_TBL[row], text); }
// Frees the mapping array but not the value, which is part of the row's Data block and goes with
// it.
void vgk_kzctl_free(_kz_ctl_parm* value) { free_map(value); }
