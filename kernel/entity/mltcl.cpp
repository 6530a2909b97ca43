// Colour tables: the colour state of the model in use (MLTCL: colour map,
// class colours, view colours, priority, modes), loaded from and written to
// the model's colour element 3100 and its colour-map record 5004, the
// built-in colour element of a model that has none, and the colour-table
// file "C:\VGRAPH\VGCOLOR.TBL" read into VGCOLTBL.
//
// Global blocks: MLTCL, VGCOLTBL (defined here). Statics: initial_mdlnum,
// flag_set_vgcol, SystemMode. Loading and writing restore the current and
// active models of before (except on a failing store, as described).
#include "mdlrecvr.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "meqry.h"
#include "ovut2.h"
#include "placeholders.h"
#include "ssrlsr.h"
#include "ssrmode.h"
#include "sysfile.h"
#include <algorithm>
#include <cctype>
#include <cstring>

// Keeps one working colour state in MLTCL, with RGB from 0 to 255, and moves it between models,
// the drawing surface and the table file. A load reads a model's colour element into MLTCL and
// remembers the model's number, so that asking for it again costs nothing; a store packs the same
// state back into words of percent values and codes. The table file is parsed into VGCOLTBL, where
// special values mark what it did not give, and CLM_mltcl_InitializeColor then lays it over the
// built-in colours. Resetting VGCOLTBL, parsing and initializing therefore have to run in that
// order. The word layouts of load and store mirror each other and must be changed together.
_DT_MLTCL MLTCL = {};
_DT_VGCOLTBL VGCOLTBL = {};

namespace {

// Number of the model that MLTCL was last loaded from; -1 matches no loaded model and so forces
// the next load to read.
int32_t initial_mdlnum = -1;
// Raised by CLM_mltcl_SetModelColor and lowered by the load that merges the table's views, so one
// request gives one merge.
int32_t flag_set_vgcol = 0;
// At 1, colour map changes stay in MLTCL and are not sent to the drawing surface.
int32_t SystemMode = 0;

// RGB from 0 to 255 for map entries 120 to 128, indexed by entry - 120; used where no other source
// gives the colour.
constexpr int32_t kSys[9][3] = {{255, 255, 255}, {255, 0, 0},   {0, 0, 0},     {255, 255, 255}, {0, 0, 0},
                                {255, 0, 255},   {181, 0, 0},   {0, 219, 255}, {110, 74, 84}};
// Legacy colour codes, two to a word when stored. CLM_mltcl_PutModelColor replaces those among the
// first 16 whose colour has a usable display number; the last four go out as they stand here.
constexpr int16_t kStartSlots[20] = {18, 27, 36, 54, 37, 26, 60, 52, 25, 9, 40, 63, 36, 63, 0, 0, 0, 0, 0, 0};

// Out-of-range percentages are clamped first, so the result is within 0 to 255; 50 gives 12800 /
// 100 = 128.
int32_t pct_to_255(int32_t p) {
  p = std::clamp(p, int32_t(0), int32_t(100));
  return (p * 255 + 50) / 100;  // p * 2.55 rounded half up
}
// Nearest whole percent, in integers: 84 gives 17055 / 510 = 33, and pct_to_255(33) is 84 again.
// Whole percents survive the round trip, but other values may shift: 100 becomes 39, which comes
// back as 99.
int32_t v255_to_pct(int32_t v) { return (v * 100 * 2 + 255) / (2 * 255); }

// Spreads the six bits of a legacy code over an eight-bit display colour number. Codes 2 and 4
// each set two bits (20 is 16 + 4, 160 is 128 + 32). Code 18 has bits 1 and 4, giving 20 | 8 = 28;
// code 63 gives 255.
int32_t cnvrt(int32_t c) {
  static const int32_t val[6] = {2, 20, 160, 1, 8, 64};
  int32_t n = 0;
  for (int32_t b = 0; b < 6; ++b)
    if ((c >> b) & 1) n |= val[b];
  return n;
}
// Inverse of cnvrt, testing one bit for each code bit; bits 4 and 32 are not looked at, since
// cnvrt sets them only along with 16 and 128. So 28 gives 2 | 16 = 18.
int32_t reverse_code(int32_t n) {
  // Answered ahead of the bit tests, which would give 45 for 231.
  if (n == 231) return 46;
  int32_t c = 0;
  if (n & 1) c |= 1 << 3;
  if (n & 2) c |= 1 << 0;
  if (n & 8) c |= 1 << 4;
  if (n & 16) c |= 1 << 1;
  if (n & 64) c |= 1 << 5;
  if (n & 128) c |= 1 << 2;
  return c;
}

// The display's colour of colour number n: the drawing surface's direct
// colour n.
void display_rgb(int32_t n, int32_t* rgb) {
  // A failed query reads as black, so the caller has a defined colour in either case.
  if (SSR_lsr_QueryDirectRGB(n, rgb) != 0) rgb[0] = rgb[1] = rgb[2] = 0;
}
// The display's colour number nearest to that RGB, or -1.
int32_t display_number(const int32_t* rgb) {
  int32_t n = 0;
  return SSR_lsr_QueryDirectNumber(rgb, &n) == 0 ? n : -1;
}

// In overlay mode a nonzero attribute 2 of the model replaces its number. Load and store both pass
// through here, so they address the same model.
int32_t resolve_model(int32_t m) {
  if (FKOVY2.overlay == 1 && vgk_model_valid(m)) {
    const int32_t r = C_mltmi_miqatr(m, 2);
    if (r != 0) return r;
  }
  return m;
}

// Colour element of the current model (hp, payload length), 0 when none.
int32_t colour_element(int32_t* plen) {
  ELMPTR col{};
  *plen = 0;
  if (C_meqry_getmdlh(ELM_COLOUR, &col) != 0) return 0;
  // A header that fails the pointer check counts as no element, with length 0, and the load falls
  // back to its defaults.
  int32_t err = 0;
  C_mgqry_ptrchk(col, &err);
  if (err != 0) return 0;
  *plen = C_mgqry_getdleng(col);
  return col.hp;
}

// Adds the table's views whose two-character ID the model does not have; a view the model has
// keeps its own colour. Blank slots are filled first, then views are appended, up to 1000. With
// model views "A1", blank, "B2" and table views "C3", "D4", C3 takes slot 1 and D4 becomes slot 3.
void merge_table_views() {
  const int32_t old = MLTCL.ViewMax;
  bool seek_free = true;
  int32_t free_pos = -1;
  for (int32_t t = 0; t < std::min(VGCOLTBL.ViewMax, int32_t(1000)); ++t) {
    const _DT_VWCL& tv = VGCOLTBL.ViewCL[t];
    bool found = false;
    for (int32_t k = 0; k < old && !found; ++k) {
      // Just the first blank slot is noted, and slot 0 is passed over even when blank. A blank
      // noted while a view turns out to be present is kept for the next table view.
      if (MLTCL.ViewCL[k].ID[0] == tv.ID[0] && MLTCL.ViewCL[k].ID[1] == tv.ID[1]) found = true;
      else if (seek_free && free_pos < 0 && k > 0 && MLTCL.ViewCL[k].ID[0] == ' ' && MLTCL.ViewCL[k].ID[1] == ' ')
        free_pos = k;
    }
    if (found) continue;
    if (seek_free && free_pos >= 0) {
      MLTCL.ViewCL[free_pos] = tv;
      free_pos = -1;
    } else if (MLTCL.ViewMax < 1000) {
      MLTCL.ViewCL[MLTCL.ViewMax++] = tv;
      // The scan just made found no blank slot, and none can appear during the merge, so later
      // views need not look for one.
      seek_free = false;
    }
  }
}

// Reads a field of up to four characters at a column counted from 0, cut at the line's end. The
// value counts only when the result is true: a blank or malformed field puts -1 in *out, and a
// line too short leaves it untouched.
bool digits_field(const char* line, int32_t col, int32_t* out) {
  const int32_t len = int32_t(std::strlen(line));
  if (col >= len) return false;
  const int32_t n = std::min(int32_t(4), len - col);
  return (*out = CLM_mltcl_atoi(line + col, n)) >= 0;
}
// Blanks in text must match as well: "DIM " needs its fourth column present in the line.
bool field_eq(const char* line, int32_t col, const char* text) {
  const int32_t len = int32_t(std::strlen(line)), n = int32_t(std::strlen(text));
  return col + n <= len && std::memcmp(line + col, text, size_t(n)) == 0;
}

// Next line that is not a comment, upper-cased; false at the end.
bool next_line(SFILE* fp, char* buf) {
  for (;;) {
    // The limit of 256 stays under the 260 bytes of the caller's buffer.
    if (SYS_file_getln(fp, buf, 256) != 0) return false;
    for (char* p = buf; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    if (buf[0] != '*') return true;
  }
}

// The order is fixed: a section's index is its bit number in the status mask, its bit in
// CLM_mltcl_VGCOLTBLInit and its case in the parser's switch. Names are padded or cut to the eight
// characters compared.
const char* kSections[9] = {"COLOR TA", "SYSTEM C", "COLHML  ", "VIEW COL", "CLASS CO",
                            "OVERLAY ", "PRIORITY", "PTCOL   ", "DCCOLR  "};
int32_t section_of(const char* line) {
  for (int32_t k = 0; k < 9; ++k)
    if (std::strncmp(line, kSections[k], 8) == 0) return k;
  return -1;
}

}  // namespace

extern "C" {

// A field of digits and blanks: the number after its leading blanks, ended
// by the first blank after it ("12  " is 12); -1 (absent) for a field of
// blanks only or with any other character.
int32_t CLM_mltcl_atoi(const char* cp, int32_t len) {
  int32_t v = 0;
  bool any = false, ended = false;
  for (int32_t k = 0; k < len && cp[k]; ++k) {
    if (cp[k] == ' ') {
      // Leading blanks do not end the number because no digit has been seen yet. Digits after the
      // end are checked but not added: "1 2" gives 1, while "1 X" gives -1.
      ended = any;
      continue;
    }
    if (cp[k] < '0' || cp[k] > '9') return -1;
    if (!ended) {
      if (v > (INT32_MAX - 9) / 10) return -1;  // no colour field is that long
      v = v * 10 + (cp[k] - '0');
      any = true;
    }
  }
  return any ? v : -1;
}

// Works in place, so it must be applied once: 50 becomes 128, and a second call would clamp that
// to 100 and give 255.
int32_t CLM_mltcl_ConvertRGBValue(int32_t* rgb) {
  for (int32_t k = 0; k < 3; ++k) rgb[k] = pct_to_255(rgb[k]);
  return 0;
}

// Sets one of the 129 map entries. All three components are checked before the first is stored, so
// a bad RGB leaves the entry as it was.
int32_t CLM_mltcl_SetColorMap(int32_t number, const int32_t* rgb) {
  if (number < 0 || number > 128) return -1;
  for (int32_t k = 0; k < 3; ++k)
    if (rgb[k] < 0 || rgb[k] > 255) return -1;
  for (int32_t k = 0; k < 3; ++k) MLTCL.ColorMap[number][k] = rgb[k];
  // MLTCL already holds the new colour here, so -1 from this line means that only the drawing
  // surface refused it.
  if (SystemMode != 1 && SSR_lsr_SetRGBValue(number, rgb) != 0) return -1;
  return 0;
}
int32_t CLM_mltcl_QueryColorMap(int32_t number, int32_t* rgb) {
  if (number < 0 || number > 128) return -1;
  for (int32_t k = 0; k < 3; ++k) rgb[k] = MLTCL.ColorMap[number][k];
  return 0;
}
// These seven setters fix the entry number; the same numbers are used by the SYSTEM C section of
// the table file. Entries 122 and 123 have no setter.
int32_t CLM_mltcl_SetDefault(const int32_t* rgb) { return CLM_mltcl_SetColorMap(120, rgb); }
int32_t CLM_mltcl_SetHiLight(const int32_t* rgb) { return CLM_mltcl_SetColorMap(121, rgb); }
int32_t CLM_mltcl_SetBackGround(const int32_t* rgb) { return CLM_mltcl_SetColorMap(124, rgb); }
int32_t CLM_mltcl_SetSmartSelect(const int32_t* rgb) { return CLM_mltcl_SetColorMap(125, rgb); }
int32_t CLM_mltcl_SetRubberBand(const int32_t* rgb) { return CLM_mltcl_SetColorMap(126, rgb); }
int32_t CLM_mltcl_SetChildParts(const int32_t* rgb) { return CLM_mltcl_SetColorMap(127, rgb); }
int32_t CLM_mltcl_SetNonActParts(const int32_t* rgb) { return CLM_mltcl_SetColorMap(128, rgb); }

// Takes any of the 1000 slots but does not raise ViewMax, and CLM_mltcl_QueryViewColor answers
// only below ViewMax. A caller that adds a view must call CLM_mltcl_SetViewMax too.
int32_t CLM_mltcl_SetViewColor(int32_t number, const _DT_VWCL* v) {
  if (number < 0 || number > 999) return -1;
  MLTCL.ViewCL[number] = *v;
  return 0;
}
int32_t CLM_mltcl_QueryViewColor(int32_t number, _DT_VWCL* v) {
  if (number < 0 || number >= MLTCL.ViewMax) return -1;
  *v = MLTCL.ViewCL[number];
  return 0;
}
// A count, not an index, hence 1000 is allowed here and 999 is the highest slot.
int32_t CLM_mltcl_SetViewMax(int32_t number) {
  if (number < 0 || number > 1000) return -1;
  MLTCL.ViewMax = number;
  return 0;
}
int32_t CLM_mltcl_QueryViewMax() { return MLTCL.ViewMax; }
int32_t CLM_mltcl_QueryCurrentModel() { return MLTCL.ModelNum; }
int32_t CLM_mltcl_SetClassColor(int32_t type, int32_t color) {
  if (type < 0 || type > 3 || color < 0 || color > 120) return -1;
  MLTCL.ClassCL[type] = color;
  return 0;
}
// The codes are those the PRIORITY section yields: 2 for ELEM, 3 for CLAS, 4 for VIEW. The range
// of all three is checked before the first is stored.
int32_t CLM_mltcl_SetPriority(int32_t a, int32_t b, int32_t c) {
  for (int32_t p : {a, b, c})
    if (p < 2 || p > 4) return -1;
  MLTCL.Priority[0] = a;
  MLTCL.Priority[1] = b;
  MLTCL.Priority[2] = c;
  return 0;
}
// The comma expression stores the mode as 0 or 1 and then returns 0, so the result says nothing
// about the mode; the two setters below work the same way.
int32_t CLM_mltcl_SetViewColorMode(int32_t mode) { return MLTCL.View = mode != 0 ? 1 : 0, 0; }
int32_t CLM_mltcl_SetClassColorMode(int32_t mode) { return MLTCL.Class = mode != 0 ? 1 : 0, 0; }
int32_t CLM_mltcl_SetSystemEnv(int32_t mode) { return SystemMode = mode == 1 ? 1 : 0, 0; }
int32_t CLM_mltcl_QuerySystemEnv() { return SystemMode; }

// Loads the model's colours into MLTCL: class colours, modes and priority first, then views, then
// the colour map. Parts the element lacks come from VGCOLTBL or built-in values. A model already
// loaded returns at once, so changes made to its element since then are seen only through
// CLM_mltcl_SetModelColor.
int32_t CLM_mltcl_GetModelColor(int32_t modelnum) {
  const int32_t m = resolve_model(modelnum);
  if (m == initial_mdlnum) return 0;
  const int32_t prev = MD.cmno;
  if (C_mltmi_micrnt(m) != 0) return -1;
  MLTCL.ModelNum = m;
  int32_t plen = 0;
  const int32_t col = colour_element(&plen);
  // Words 27 to 29 are read together, so a payload under 30 words takes the defaults for all of
  // them.
  if (col && plen >= 30) {
    const uint32_t w27 = uint32_t(vgk_payload(col, 27)), w28 = uint32_t(vgk_payload(col, 28)),
                   w29 = uint32_t(vgk_payload(col, 29));
    // Class colours 0, 1 and 2 sit in bits 0-7, 16-23 and 24-31 of word 27, class colour 3 in bits
    // 8-15 of word 28, and the two mode flags in that word's top byte. CLM_mltcl_PutModelColor
    // packs the same layout.
    MLTCL.ClassCL[0] = int32_t(w27 & 0xFF);
    MLTCL.ClassCL[1] = int32_t((w27 >> 16) & 0xFF);
    MLTCL.ClassCL[2] = int32_t((w27 >> 24) & 0xFF);
    MLTCL.ClassCL[3] = int32_t((w28 >> 8) & 0xFF);
    MLTCL.Class = ((w28 >> 24) & 0x20u) ? 1 : 0;
    MLTCL.View = ((w28 >> 24) & 0x08u) ? 1 : 0;
    MLTCL.Priority[0] = int32_t((w29 >> 8) & 0xFF);
    MLTCL.Priority[1] = int32_t((w29 >> 16) & 0xFF);
    MLTCL.Priority[2] = int32_t((w29 >> 24) & 0xFF);
  } else {
    // The table's -1 for "not given" becomes colour 0.
    for (int32_t k = 0; k < 4; ++k) MLTCL.ClassCL[k] = std::max(VGCOLTBL.ClassCL[k], int32_t(0));
    MLTCL.Priority[0] = 4;
    MLTCL.Priority[1] = 3;
    MLTCL.Priority[2] = 2;
    // The table's priority is taken only as a complete set; otherwise 4, 3, 2 stands.
    if (VGCOLTBL.Priority[0] > 0 && VGCOLTBL.Priority[1] > 0 && VGCOLTBL.Priority[2] > 0)
      for (int32_t k = 0; k < 3; ++k) MLTCL.Priority[k] = VGCOLTBL.Priority[k];
    MLTCL.Class = MLTCL.View = 0;
  }
  MLTCL.ViewMax = 0;
  // One word per view from word 30 on, so the payload length sets the number of views: 33 words
  // give three.
  for (int32_t k = 0; col && k < 1000 && 30 + k < plen; ++k) {
    const uint32_t w = uint32_t(vgk_payload(col, 30 + k));
    MLTCL.ViewCL[k].ID[0] = char(w & 0xFF);
    MLTCL.ViewCL[k].ID[1] = char((w >> 8) & 0xFF);
    MLTCL.ViewCL[k].Color = int16_t(w >> 16);
    MLTCL.ViewMax = k + 1;
  }
  // Must follow the loading of the model's own views, since the merge compares IDs with them.
  if (flag_set_vgcol == 1) {
    merge_table_views();
    flag_set_vgcol = 0;
  }
  // A record of at least 131 words holds the map in its first 131 (a longer
  // one reads as cut, status 2).
  int32_t map[131] = {}, len = 0;
  const int32_t st5004 = col ? C_mgqry_retadta(ELMPTR{m, col}, 131, 1, 5004, &len, map) : 1;
  const bool have5004 = (st5004 == 0 || st5004 == 2) && len >= 131;
  auto set_entry = [&](int32_t e, int32_t r, int32_t g, int32_t b) {
    const int32_t rgb[3] = {r, g, b};
    return CLM_mltcl_SetColorMap(e, rgb) == 0;
  };
  if (have5004) {
    // The first two words are a header; entry e is word 2 + e, with red, green and blue as percent
    // in its low three bytes.
    for (int32_t e = 0; e < 129; ++e) {
      const uint32_t w = uint32_t(map[2 + e]);
      if (!set_entry(e, pct_to_255(int32_t(w & 0xFF)), pct_to_255(int32_t((w >> 8) & 0xFF)),
                     pct_to_255(int32_t((w >> 16) & 0xFF))))
        return -1;
    }
  } else {
    // No usable 5004 record: the map is rebuilt from the legacy codes, two to a word with the low
    // half first. Without a colour element the slots stay 0.
    int16_t slots[20] = {};
    for (int32_t k = 0; col && k < 10 && k < plen; ++k) {
      const uint32_t w = uint32_t(vgk_payload(col, k));
      slots[2 * k] = int16_t(w & 0xFFFF);
      slots[2 * k + 1] = int16_t(w >> 16);
    }
    // The low six bits of a slot give a display colour number through cnvrt, and the display
    // supplies its RGB.
    auto from_slot = [&](int32_t e, int32_t slot) {
      int32_t rgb[3];
      display_rgb(cnvrt(slots[slot] & 0x3F), rgb);
      return set_entry(e, rgb[0], rgb[1], rgb[2]);
    };
    for (int32_t e = 0; e <= 10; ++e)
      if (!from_slot(e, e)) return -1;
    // Slots 11, 12 and 15 belong to entries 120, 121 and 124, the pairing CLM_mltcl_OldColorTable
    // writes. Slots 13 and 14 are not read, so entries 122 and 123 keep their earlier colours.
    if (!from_slot(120, 11) || !from_slot(121, 12) || !from_slot(124, 15)) return -1;
    // The display's direct colours are numbered from 0, as the colour
    // numbers the legacy codes give: entry e takes direct colour e.
    for (int32_t e = 11; e <= 119; ++e) {
      int32_t rgb[3];
      display_rgb(e, rgb);
      if (!set_entry(e, rgb[0], rgb[1], rgb[2])) return -1;
    }
    // These four entries have no legacy slot, so they take the built-in colours.
    for (int32_t e = 125; e <= 128; ++e)
      if (!set_entry(e, kSys[e - 120][0], kSys[e - 120][1], kSys[e - 120][2])) return -1;
  }
  if (vgk_model_valid(prev)) C_mltmi_micrnt(prev);
  // Set only once the whole map is in, so that a load that fails is not taken for this model's
  // finished one.
  initial_mdlnum = m;
  return 0;
}

// Forces a fresh load even when the model is the one already in MLTCL, and has the table's views
// merged into it.
int32_t CLM_mltcl_SetModelColor(int32_t modelnum) {
  initial_mdlnum = -1;
  flag_set_vgcol = 1;
  return CLM_mltcl_GetModelColor(modelnum);
}

// Fills 16 legacy slots from map entries 0 to 10 and 120 to 124. A colour without a display number
// from 0 to 255 leaves its slot alone, so the caller must fill the array beforehand.
void CLM_mltcl_OldColorTable(int16_t* old) {
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t e = k <= 10 ? k : 120 + (k - 11);
    const int32_t n = display_number(MLTCL.ColorMap[e]);
    if (n >= 0 && n <= 255) old[k] = int16_t(reverse_code(n));
  }
}

// Writes the map as record 5004 of the colour element, which must exist already; without one it
// returns 1. The 131 words are two header words and 129 entries in whole percent.
int32_t CLM_mltcl_PutExpandColor() {
  ELMPTR col{};
  if (C_meqry_getmdlh(ELM_COLOUR, &col) != 0) return 1;
  int32_t map[131];
  map[0] = int32_t(120u | (120u << 16));
  map[1] = int32_t((100u << 16) | (9u << 24));
  for (int32_t e = 0; e < 129; ++e) {
    const int32_t* c = MLTCL.ColorMap[e];
    map[2 + e] = int32_t(uint32_t(v255_to_pct(c[0])) | (uint32_t(v255_to_pct(c[1])) << 8) |
                         (uint32_t(v255_to_pct(c[2])) << 16));
  }
  return C_mgrpl_repadta(col, 1, 5004, 131, map);
}

// Stores MLTCL in the model in three steps: the ten words of legacy codes, the 5004 map, then the
// modes and views. The codes go first because the later steps need the colour element that this
// store hands back.
int32_t CLM_mltcl_PutModelColor(int32_t modelnum) {
  int16_t slots[20];
  std::memcpy(slots, kStartSlots, sizeof slots);
  const int32_t m = resolve_model(modelnum);
  const int32_t prev_a = MD.amno, prev_c = MD.cmno;
  if (C_mltmi_miactv(m) != 0) return -1;
  CLM_mltcl_OldColorTable(slots);
  int32_t words[10];
  // Going through uint16_t keeps the sign bits of a negative low half out of the high half.
  for (int32_t k = 0; k < 10; ++k)
    words[k] = int32_t(uint32_t(uint16_t(slots[2 * k])) | (uint32_t(uint16_t(slots[2 * k + 1])) << 16));
  ELMPTR col{};
  int32_t iret = 0;
  C_merpl_stcolr(10, words, &col, &iret);
  if (iret != 0) return -1;
  if (CLM_mltcl_PutExpandColor() != 0) return -1;
  // Keeps the copy below inside the buffer of 3 + 1000 words, whatever ViewMax holds.
  const int32_t n = std::clamp(MLTCL.ViewMax, int32_t(0), int32_t(1000));
  // Static, so it is shared between calls and two stores must not run at the same time.
  static int32_t data[3 + 1000];
  data[0] = int32_t((uint32_t(MLTCL.ClassCL[0]) & 0xFF) | ((uint32_t(MLTCL.ClassCL[1]) & 0xFF) << 16) |
                    ((uint32_t(MLTCL.ClassCL[2]) & 0xFF) << 24));
  const uint32_t flags = (MLTCL.Class ? 0x20u : 0u) | (MLTCL.View ? 0x08u : 0u);
  data[1] = int32_t(((uint32_t(MLTCL.ClassCL[3]) & 0xFF) << 8) | (flags << 24));
  data[2] = int32_t(((uint32_t(MLTCL.Priority[0]) & 0xFF) << 8) | ((uint32_t(MLTCL.Priority[1]) & 0xFF) << 16) |
                    ((uint32_t(MLTCL.Priority[2]) & 0xFF) << 24));
  for (int32_t k = 0; k < n; ++k) {
    const _DT_VWCL& v = MLTCL.ViewCL[k];
    // The ID characters go through uint8_t, since a negative char would otherwise spread over the
    // colour bits.
    data[3 + k] = int32_t(uint32_t(uint8_t(v.ID[0])) | (uint32_t(uint8_t(v.ID[1])) << 8) |
                          (uint32_t(uint16_t(v.Color)) << 16));
  }
  // The block begins at 27, the index from which the load reads; the views thus start at word 30.
  C_merpl_stcolr2(3 + n, 27, data, &col, &iret);
  if (iret != 0) return -1;
  if (vgk_model_valid(prev_a)) C_mltmi_miactv(prev_a);
  // The current model is set last, so it ends up right whatever the activation before it did.
  if (vgk_model_valid(prev_c)) C_mltmi_micrnt(prev_c);
  return 0;
}

// ---- the built-in colour map -------------------------------------------------------

// Map entry as one word: red bits 0-7, green 8-15, blue 16-23 (percent).
static int32_t builtin_rgb_word(int32_t r, int32_t g, int32_t b) {
  return int32_t(uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16));
}

// Fills 131 words, which the caller must provide, in the layout CLM_mltcl_PutExpandColor writes:
// two header words, then percent colours for entries 0 to 128.
void vgk_colr_builtin_map(int32_t* map) {
  map[0] = int32_t(120u | (120u << 16));
  map[1] = int32_t((100u << 16) | (9u << 24));
  static const int32_t first[11][3] = {{0, 100, 0},   {0, 100, 100}, {100, 0, 0},   {100, 100, 0},
                                       {100, 0, 67},  {0, 100, 33},  {100, 29, 33}, {100, 29, 0},
                                       {0, 29, 100},  {0, 0, 100},   {29, 0, 33}};
  for (int32_t e = 0; e < 11; ++e) map[2 + e] = builtin_rgb_word(first[e][0], first[e][1], first[e][2]);
  // Entries 11..119: a graded palette over red and green in sevenths and
  // blue in thirds, ordered by red, green, blue, from (14,71,33) to
  // (100,100,67): 109 evenly spaced steps through that ordered grid (the
  // exact steps are this system's own choice; stored models carry their
  // own map, so only models without a colour element take these).
  const int32_t from = 1 * 32 + 5 * 4 + 1, to = 7 * 32 + 7 * 4 + 2;
  for (int32_t i = 0; i < 109; ++i) {
    // g numbers a grid point as red * 32 + green * 4 + blue, running from 53 to 254; adding 54
    // rounds the step to the nearest. For i = 1, g is 53 + 255 / 108 = 55, which splits into 1, 5
    // and 3 and gives (14,71,100).
    const int32_t g = from + (i * (to - from) + 54) / 108;
    const int32_t r7 = g / 32, g7 = (g / 4) % 8, b3 = g % 4;
    map[2 + 11 + i] = builtin_rgb_word((r7 * 100 + 3) / 7, (g7 * 100 + 3) / 7, (b3 * 100 + 1) / 3);
  }
  // Percent values for entries 120 to 128. They agree with kSys up to 124 and differ from 125 on,
  // so a model given this map shows other colours there than the kSys fallback.
  static const int32_t sys[9][3] = {{100, 100, 100}, {100, 0, 0}, {0, 0, 0},   {100, 100, 100}, {0, 0, 0},
                                    {100, 33, 0},    {100, 66, 0}, {0, 100, 0}, {0, 100, 0}};
  for (int32_t e = 0; e < 9; ++e) map[2 + 120 + e] = builtin_rgb_word(sys[e][0], sys[e][1], sys[e][2]);
}

// Gives the current model a colour element if it has none; an existing one is left untouched. The
// result is 0 in every case, so it does not tell whether an element was stored.
int32_t C_flut_coltbut() {
  if (!vgk_model_valid(MD.cmno)) return 0;
  ELMPTR col{};
  if (C_meqry_getmdlh(ELM_COLOUR, &col) == 0) return 0;
  int32_t words[10];
  for (int32_t k = 0; k < 10; ++k)
    words[k] = int32_t(uint32_t(uint16_t(kStartSlots[2 * k])) | (uint32_t(uint16_t(kStartSlots[2 * k + 1])) << 16));
  const int32_t prev_a = MD.amno;
  // The stores below need the model active; the model active before is put back at the end.
  C_mltmi_miactv(MD.cmno);
  int32_t iret = 0;
  C_merpl_stcolr(10, words, &col, &iret);
  if (iret == 0) {
    // Words 27 to 29 as the load reads them: all class colours 0, both modes off, since 0xD0
    // contains neither 0x20 nor 0x08, and priority 2, 3, 4 from the upper three bytes.
    const int32_t modes[3] = {0, int32_t(0xD0u << 24), int32_t(1u | (2u << 8) | (3u << 16) | (4u << 24))};
    C_merpl_stcolr2(3, 27, modes, &col, &iret);
    int32_t map[131];
    vgk_colr_builtin_map(map);
    (void)C_mgrpl_repadta(col, 1, 5004, 131, map);
  }
  if (vgk_model_valid(prev_a)) C_mltmi_miactv(prev_a);
  return 0;
}

// Resets the sections chosen by the bits of status, 0 meaning all of them. The mark for "not
// given" varies: -1 in most fields, 9999 for overlays, 0 for the point and grid colours.
int32_t CLM_mltcl_VGCOLTBLInit(int32_t status) {
  const int32_t mask = status == 0 ? 0xFFFF : status;
  if (mask & 0x001) VGCOLTBL.TblNo = -1;
  // Only red carries the mark, as that is the component CLM_mltcl_InitializeColor tests. Entries
  // 122 and 123 are left out because it never takes them from the table; entries below 120 depend
  // on TblNo.
  if (mask & 0x002)
    for (int32_t e : {120, 121, 124, 125, 126, 127, 128}) VGCOLTBL.ColorMap[e][0] = -1;
  if (mask & 0x004) {
    VGCOLTBL.LineWeight = -1;
    for (int32_t& c : VGCOLTBL.LineWeightCL) c = -1;
  }
  if (mask & 0x008) {
    VGCOLTBL.ViewMax = 0;
    for (auto& v : VGCOLTBL.ViewCL) v = _DT_VWCL{{' ', ' '}, -1};
  }
  if (mask & 0x010)
    for (int32_t& c : VGCOLTBL.ClassCL) c = -1;
  if (mask & 0x020)
    for (int32_t& c : VGCOLTBL.OverlayCL) c = 9999;
  if (mask & 0x040)
    for (int32_t& c : VGCOLTBL.Priority) c = -1;
  if (mask & 0x080) VGCOLTBL.PointCL = VGCOLTBL.GridCL = 0;
  if (mask & 0x100) VGCOLTBL.AddCL = VGCOLTBL.DelCL = VGCOLTBL.ChangeCL = -1;
  return 0;
}

// Reads the sections chosen by status from the table file. A tblno of 0 does nothing, and -1 takes
// the table number from the COLOR TA line itself. The chosen sections are reset before the file is
// opened, so a return of 1 leaves them marked as not given.
int32_t CLM_mltcl_GetVGCOLORTBL(int32_t tblno, int32_t status) {
  if (tblno == 0) return 0;
  const int32_t mask = status == 0 ? 0xFFFF : status;
  CLM_mltcl_VGCOLTBLInit(mask);
  SFILE* fp = SYS_file_open("C:\\VGRAPH\\VGCOLOR.TBL", "r", 0);
  if (!fp) return 1;
  char line[260];
  // One line of look-ahead is held throughout: each case ends with line holding the next line to
  // examine, and have false once the file has ended.
  bool have = next_line(fp, line);
  auto num = [&](int32_t col, int32_t* v) { return digits_field(line, col, v); };
  while (have) {
    const int32_t sec = section_of(line);
    if (sec < 0 || !((mask >> sec) & 1)) {
      have = next_line(fp, line);
      continue;
    }
    switch (sec) {
      case 0: {  // COLOR TA
        int32_t want = tblno;
        // No table number can equal -2, because fields that read as valid are never negative;
        // without a default, no table is taken.
        if (want == -1 && !num(16, &want)) want = -2;
        bool done = false;
        have = next_line(fp, line);
        while (have && !done) {
          int32_t tno = 0, cnt = 0;
          if (!field_eq(line, 0, "        TABLE   ")) {
            have = next_line(fp, line);
            continue;
          }
          // A TABLE line with number 0 or no number closes the list of tables.
          if (!num(16, &tno) || tno == 0) {
            done = true;
            have = next_line(fp, line);
            break;
          }
          if (!num(20, &cnt)) cnt = 0;
          if (tno == want) {
            VGCOLTBL.TblNo = tno;
            // Entries the table does not list come out white.
            for (int32_t e = 0; e < 120; ++e)
              for (int32_t k = 0; k < 3; ++k) VGCOLTBL.ColorMap[e][k] = 255;
            int32_t counted = 0;
            while (counted < cnt && (have = next_line(fp, line))) {
              int32_t idx = 0, r = 0, g = 0, b = 0;
              // Numbers in the file start at 1, so colour 1 goes to entry 0. A line without a
              // valid number is passed over and not counted; one with a valid number but an
              // incomplete colour counts and leaves the entry white.
              if (!num(16, &idx) || idx < 1 || idx > 120) continue;
              if (num(20, &r) && num(24, &g) && num(28, &b)) {
                VGCOLTBL.ColorMap[idx - 1][0] = pct_to_255(r);
                VGCOLTBL.ColorMap[idx - 1][1] = pct_to_255(g);
                VGCOLTBL.ColorMap[idx - 1][2] = pct_to_255(b);
              }
              ++counted;
            }
            done = true;
            if (have) have = next_line(fp, line);
          } else {
            // Steps over the lines of a table that is not wanted; the empty body is intended, as
            // the condition does the reading.
            for (int32_t k = 0; k < cnt && (have = next_line(fp, line)); ++k) {
            }
            if (have) have = next_line(fp, line);
          }
        }
        break;
      }
      case 1: {  // SYSTEM C
        static const struct {
          const char* name;
          int32_t entry;
        } names[] = {{"ECOL", 120}, {"BRIT", 121}, {"    ", 122}, {"EBAK", 124},
                     {"SELC", 125}, {"DRAG", 126}, {"PBRT", 127}, {"PBAK", 128}};
        while ((have = next_line(fp, line))) {
          int32_t entry = -1;
          for (const auto& n : names)
            if (field_eq(line, 8, n.name)) entry = n.entry;
          if (entry < 0) {
            // An indented line with an unknown name is ignored; one that starts in column 0 ends
            // the section and goes back to the main loop.
            if (line[0] == ' ') continue;
            break;
          }
          int32_t r = 0, g = 0, b = 0;
          // A colour is taken only when all three percentages are present and at most 100;
          // otherwise the entry keeps its "not given" mark.
          if (num(12, &r) && num(16, &g) && num(20, &b) && r <= 100 && g <= 100 && b <= 100) {
            VGCOLTBL.ColorMap[entry][0] = pct_to_255(r);
            VGCOLTBL.ColorMap[entry][1] = pct_to_255(g);
            VGCOLTBL.ColorMap[entry][2] = pct_to_255(b);
          }
        }
        break;
      }
      case 2: {  // COLHML
        // The switch and the three colours stand on the heading line itself; anything but ON in
        // columns 9 to 11 means off.
        VGCOLTBL.LineWeight = (field_eq(line, 9, "ON ") || field_eq(line, 9, " ON")) ? 1 : 0;
        for (int32_t k = 0; k < 3; ++k) {
          int32_t c = 0;
          if (num(12 + 4 * k, &c) && c <= 120) VGCOLTBL.LineWeightCL[k] = c;
        }
        have = next_line(fp, line);
        break;
      }
      case 3: {  // VIEW COL
        int32_t count = 0, n = 0;
        if (!num(12, &count)) count = 0;
        while ((have = next_line(fp, line)) && line[0] == ' ') {
          int32_t c = 0;
          if (n >= 1000 || std::strlen(line) < 12 || !num(12, &c) || c < 1 || c > 120) continue;
          VGCOLTBL.ViewCL[n].ID[0] = line[10];
          VGCOLTBL.ViewCL[n].ID[1] = line[11];
          VGCOLTBL.ViewCL[n].Color = int16_t(c);
          ++n;
        }
        // The heading's count caps the views kept, but the loop reads all indented lines so that
        // the next section's heading is reached.
        VGCOLTBL.ViewMax = std::min(n, count);
        break;
      }
      case 4: {  // CLASS CO
        int32_t count = 0;
        if (!num(12, &count)) count = 0;
        have = next_line(fp, line);
        for (int32_t k = 0; k < count && have && line[0] == ' '; ++k) {
          static const char* cls[4] = {"EL2D", "TEXT", "DIM ", "SYDT"};
          int32_t c = 0;
          // The position of the name in cls is the class index, the same as in MLTCL.ClassCL.
          // Colours outside 1 to 120 leave the class marked as not given.
          for (int32_t t = 0; t < 4; ++t)
            if (field_eq(line, 8, cls[t]) && num(12, &c) && c >= 1 && c <= 120) VGCOLTBL.ClassCL[t] = c;
          have = next_line(fp, line);
        }
        break;
      }
      case 5: {  // OVERLAY
        have = next_line(fp, line);
        for (int32_t k = 0; k < 200 && have && line[0] == ' '; ++k) {
          int32_t o = 0, c = 0;
          // Overlay numbers start at 1, so overlay 1 is stored at index 0.
          if (num(8, &o) && o >= 1 && o <= 200 && num(12, &c) && c >= 1 && c <= 120) VGCOLTBL.OverlayCL[o - 1] = c;
          have = next_line(fp, line);
        }
        break;
      }
      case 6: {  // PRIORITY
        int32_t p[3];
        bool ok = true;
        for (int32_t k = 0; k < 3 && ok; ++k) {
          const int32_t col = 10 + 5 * k;
          p[k] = field_eq(line, col, "ELEM") ? 2 : field_eq(line, col, "CLAS") ? 3 : field_eq(line, col, "VIEW") ? 4 : 0;
          ok = p[k] != 0;
        }
        // Stored only when all three words are known, so Priority is never partly replaced: ELEM,
        // CLAS, VIEW in columns 10, 15 and 20 give 2, 3, 4.
        if (ok)
          for (int32_t k = 0; k < 3; ++k) VGCOLTBL.Priority[k] = p[k];
        have = next_line(fp, line);
        break;
      }
      case 7: {  // PTCOL
        int32_t c = 0;
        if (num(12, &c) && c <= 120) VGCOLTBL.PointCL = c;
        if (num(16, &c) && c <= 120) VGCOLTBL.GridCL = c;
        have = next_line(fp, line);
        break;
      }
      case 8: {  // DCCOLR
        int32_t* dst[3] = {&VGCOLTBL.AddCL, &VGCOLTBL.DelCL, &VGCOLTBL.ChangeCL};
        for (int32_t k = 0; k < 3; ++k) {
          const int32_t col = 12 + 4 * k;
          int32_t c = 0;
          // OFF is kept as -2, apart from the -1 that means the table says nothing.
          if (field_eq(line, col, "OFF ") || field_eq(line, col, " OFF")) *dst[k] = -2;
          else if (num(col, &c) && c <= 120) *dst[k] = c;
        }
        have = next_line(fp, line);
        break;
      }
      default: have = next_line(fp, line); break;
    }
  }
  SYS_file_close(fp);
  return 0;
}

// Builds MLTCL from VGCOLTBL and the built-in colours. CLM_mltcl_VGCOLTBLInit must have run first:
// VGCOLTBL starts zeroed, and zeros would pass for a given table of black. Map, class, point and
// grid colours are set for any tblno, views and priority for 0 and -2, line weights only for 0.
int32_t CLM_mltcl_InitializeColor(int32_t tblno) {
  if (VGCOLTBL.TblNo != -1)
    for (int32_t e = 0; e < 120; ++e)
      for (int32_t k = 0; k < 3; ++k) MLTCL.ColorMap[e][k] = VGCOLTBL.ColorMap[e][k];
  for (int32_t e = 120; e <= 128; ++e) {
    // Entries 122 and 123 come from kSys even when the table file had a line for one.
    const bool from_tbl = e != 122 && e != 123 && VGCOLTBL.ColorMap[e][0] != -1;
    for (int32_t k = 0; k < 3; ++k) MLTCL.ColorMap[e][k] = from_tbl ? VGCOLTBL.ColorMap[e][k] : kSys[e - 120][k];
  }
  for (int32_t k = 0; k < 4; ++k) MLTCL.ClassCL[k] = std::max(VGCOLTBL.ClassCL[k], int32_t(0));
  if (tblno == 0 || tblno == -2) {
    // A table without views leaves the views already in MLTCL as they are.
    if (VGCOLTBL.ViewMax > 0) {
      MLTCL.ViewMax = std::min(VGCOLTBL.ViewMax, int32_t(1000));
      for (int32_t k = 0; k < MLTCL.ViewMax; ++k) MLTCL.ViewCL[k] = VGCOLTBL.ViewCL[k];
    }
    if (VGCOLTBL.Priority[0] > 0 && VGCOLTBL.Priority[1] > 0 && VGCOLTBL.Priority[2] > 0)
      for (int32_t k = 0; k < 3; ++k) MLTCL.Priority[k] = VGCOLTBL.Priority[k];
  }
  if (tblno == 0) {
    // Line weights: the drawing surface's colours, replaced where the table gives them.
    int32_t lw[3];
    SSR_qcol_LineWeight(&lw[0], &lw[1], &lw[2]);
    for (int32_t k = 0; k < 3; ++k)
      if (VGCOLTBL.LineWeightCL[k] >= 0) lw[k] = VGCOLTBL.LineWeightCL[k];
    // A weight switch of -1 means the table had no COLHML section, and the surface keeps its
    // setting.
    if (VGCOLTBL.LineWeight >= 0) SSR_scnt_LineWeight(VGCOLTBL.LineWeight);
    (void)SSR_scol_LineWeight(lw[0], lw[1], lw[2]);
  }
  SSR_scol_PointColor(VGCOLTBL.PointCL);
  SSR_scol_GridColor(VGCOLTBL.GridCL);
  return 0;
}

}  // extern "C"
