// The area-fill pattern table: the model's pattern-name table (3110) with
// its entries {definition element, number, use count}, the built-in
// patterns 1 to 17 (names, scale defaults and definition blocks), user
// patterns (3111), and the change of an area fill's pattern number.
//
// Reads and writes the current model's pattern table and area fills; reads
// UNITS.toler and the view axis. The lookups by name and the use counter
// look at the first 117 entries, the lookup by number at the first 250.
#include "geometry.h"
#include "geometry_blocks.h"
#include "elmtypes.h"
#include "elmstore.h"
#include "elements/elmstore_int.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "ovut2.h"
#include "subcore.h"

#include <algorithm>
#include <cstring>

// Row k describes pattern number k + 1. Names are padded with blanks to exactly eight characters,
// because every name comparison here is an eight-byte memcmp. The flag 1 marks patterns whose
// scale C_arf_chgpatno multiplies by the axis scale. The last row, number 18, has a name and a
// scale but no definition that C_arf_mkspblk can build.
const PATTN_ROW PATTN[18] = {
    {"HATCH   ", 0, {1, 1}},  {"GRID    ", 0, {1, 1}},     {"STEEL   ", 0, {1, 1}},  {"DASHES  ", 0, {1, 1}},
    {"BRICK   ", 1, {21, 10}}, {"SOIL    ", 0, {1, 1}},    {"HEX     ", 1, {12, 1}}, {"HERRNG  ", 1, {9, 1}},
    {"COPPER  ", 0, {1, 1}},  {"RUBBER  ", 0, {1, 1}},     {"ALUM1   ", 0, {1, 1}},  {"ALUM2   ", 0, {1, 1}},
    {"TITANM  ", 0, {1, 1}},  {"PLY     ", 1, {3.175, 1}}, {"PLANK   ", 1, {12, 1}}, {"TILE    ", 1, {6, 6}},
    {"SOLID   ", 0, {1, 1}},  {"NOPATT  ", 0, {1, 1}},
};

namespace {

constexpr int32_t kNameEntries = 117;
// Counted in words, two to an entry, so C_arf_chkpat2 halves it to get its entry limit.
constexpr int32_t kNumberWords = 500;

// Built-in definitions: parameter records and line families per pattern.
struct Parm {
  int16_t block_type;
  double default_value;
};
struct Geom {
  int16_t line_type, length;
};
// The counts in order cut PARM into patterns, and their sum must stay 21, the size of PARM.
// Pattern 5 starts at 1 + 2 + 1 + 1 = 5, which gives the records {131, 21} and {132, 10}.
constexpr int16_t parm_number[17] = {1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1};
constexpr Parm PARM[21] = {
    {128, 45}, {128, 45}, {130, 1}, {128, 45}, {128, 45}, {131, 21}, {132, 10}, {128, 45}, {131, 12}, {128, 30},
    {131, 9},  {128, 45}, {128, 45}, {128, 45}, {128, 45}, {128, 45}, {131, 3.175}, {132, 12}, {131, 6}, {132, 6},
    {128, 0},
};
constexpr int16_t geom_number[17] = {1, 2, 2, 1, 2, 8, 3, 2, 2, 4, 2, 3, 3, 4, 1, 2, 1};
// Line families in pattern order: S solid (4 values), D dashed (8 values).
constexpr char kFamilies[] = "S" "SS" "SS" "D" "SD" "DDDDDDDD" "DDD" "DD" "SD" "SSSS" "SD" "SSS" "SSD" "SSSS" "S" "SS" "S";
// The letters must match the sum of geom_number, which is 43, since both are walked with the same
// family index.
static_assert(sizeof kFamilies - 1 == 43);
constexpr Geom GEOM_of(int32_t i) { return kFamilies[i] == 'S' ? Geom{1, 4} : Geom{2, 8}; }
constexpr double kC = 0.86602540378445, kE = 0.5773502691896182, kF = 1.1547005383792364;
// The values carry no index of their own: C_arf_mkspblk finds a family by adding the lengths of
// those before it. The 25 solid families with 4 values and the 18 dashed ones with 8 make 100 +
// 144 = 244. Changing one letter in kFamilies shifts the values of every later family.
constexpr double geom_dt[244] = {
    0, 1, 0, 3.175,                                                   // 1
    0, 1, 0, 3.175, -1, 0, 0, 3.175,                                  // 2
    0, 1, 0, 4.7625, 0, 1, 1.5875, 4.7625,                            // 3
    0, 1, 0, -1.905, 3.175, 3.048, 3.81, 2.286,                       // 4
    0, 1, 0, 1, 1, 0, 0, 1, 0.5, 1, 1, 1,                             // 5
    0, 1, -2.8575, -3.81, 7.62, 7.62, 7.62, 7.62,                     // 6
    0, 1, -0.9525, -3.81, 7.62, 7.62, 7.62, 7.62,
    0, 1, 0.9525, -3.81, 7.62, 7.62, 7.62, 7.62,
    0, 1, 2.8575, -3.81, 7.62, 7.62, 7.62, 7.62,
    1, 0, -2.8575, 3.81, 7.62, 7.62, 7.62, 7.62,
    1, 0, -0.9525, 3.81, 7.62, 7.62, 7.62, 7.62,
    1, 0, 0.9525, 3.81, 7.62, 7.62, 7.62, 7.62,
    1, 0, 2.8575, 3.81, 7.62, 7.62, 7.62, 7.62,
    1, 0, 0, 0, 0.5, kC, kE, kF,                                      // 7
    0.5, kC, 0, kF, 0.5, kC, kE, kF,
    -0.5, kC, 0, 0, 0.5, kC, kE, kF,
    0, 1, 0, -0.5, 0.5, 1.5, 1.5, 0.5,                                // 8
    1, 0, 0, 0, 0.5, 0.5, 1.5, 0.5,
    0, 1, 0, 5.588, 0, 1, -2.794, -1.905, 5.588, 0, 3.81, 2.286,      // 9
    0, 1, 0, 8.89, 0, 1, 1.27, 8.89, 0, 1, 2.54, 8.89, 0, 1, 3.81, 8.89,  // 10
    0, 1, 0, 3.5, 1, 0, 0, -1.75, 3.5, 3.5, 3.5, 3.5,                 // 11
    0, 1, 0, 7.62, 0, 1, 1.27, 7.62, 0, 1, 2.54, 7.62,                // 12
    0, 1, 0, 7.62, 0, 1, 2.54, 7.62, 0, 1, 1.27, -1.905, 7.62, 0, 3.81, 2.286,  // 13
    0, 1, 0, 1, -kC, 0.5, 0, 8.660254037844501, -kC, 0.5, 1, 8.660254037844501,  // 14
    -kC, 0.5, 4.3301270189222505, 8.660254037844501,
    0, 1, 0, 1,                                                       // 15
    0, 1, 0, 1, 1, 0, 0, 1,                                           // 16
    0, 1, 0, 0,                                                       // 17
};

int32_t lo16(int32_t w) { return int32_t(uint32_t(w) & 0xFFFFu); }
// Packs two 16-bit halves into one word and cuts both to 16 bits, so half(5, 2) is 0x00020005. A
// high half of 65536 becomes 0, which is how a use count wraps.
int32_t half(int32_t lo, int32_t hi) { return int32_t((uint32_t(lo) & 0xFFFFu) | (uint32_t(hi) << 16)); }

// A view of the table block by its data address, not a copy: block and numword read the model at
// each call and check no bounds, so k must stay below entries().
struct Table {
  ELMPTR e{};
  int32_t a = 0, words = 0;
  // An odd trailing word is dropped by the division, so a half-filled entry is never read.
  int32_t entries(int32_t cap) const { return std::min(words / 2, cap); }
  int32_t block(int32_t k) const { return vgk_d4(int64_t(a) + 2 + 2 * k); }
  int32_t numword(int32_t k) const { return vgk_d4(int64_t(a) + 3 + 2 * k); }
};

// Every lookup starts here. The two words taken off the block length are the block's own leading
// words, which is why all payload reads add 2 to the address. On false the contents of t must not
// be used.
bool open_table(Table* t) {
  if (!vgk_model_valid(MD.cmno)) return false;
  if (C_meqry_getmdlh(ELM_PATTERN_TABLE, &t->e) != 0 || !vgk_is_used_hp(t->e.hp)) return false;
  t->a = vgk_h4(t->e.hp + HW_DATA1);
  if (!vgk_block_sane(t->a)) return false;
  t->words = vgk_d4(t->a) - 2;
  return true;
}

// The 8-character name of a pattern definition element (blanks when unreadable).
void name_of(int32_t hp, char* pname) {
  std::memset(pname, ' ', 8);
  const int32_t a = vgk_is_used_hp(hp) ? vgk_h4(hp + HW_DATA1) : 0;
  // The name fills payload words 1 and 2 behind the number word, so at least three words must be
  // present.
  if (!vgk_block_sane(a) || vgk_d4(a) - 2 < 3) return;
  const int32_t w[2] = {vgk_d4(int64_t(a) + 3), vgk_d4(int64_t(a) + 4)};
  std::memcpy(pname, w, 8);
}

// Entry (first 117) whose pattern is named pname; -1 when none.
int32_t entry_named(const Table& t, const char* pname) {
  // With duplicate names the lowest entry wins, and the comparison covers all eight characters, so
  // pname must be blank-padded.
  for (int32_t k = 0; k < t.entries(kNameEntries); ++k) {
    // A zero block word refers to no definition element, so the entry cannot match a name, not
    // even a blank one.
    if (t.block(k) == 0) continue;
    char n[8];
    name_of(t.block(k), n);
    if (std::memcmp(n, pname, 8) == 0) return k;
  }
  return -1;
}

// Replaces both words of entry k together, starting at payload word 2k, so a caller changing only
// the count must pass the old block word again.
int32_t write_entry(const Table& t, int32_t k, int32_t block, int32_t numword) {
  const int32_t w[2] = {block, numword};
  return C_mgrpl_replce_l(t.e, 2, 2 * k, w);
}

}  // namespace

int32_t C_arf_getpatno(ELMPTR patptr) {
  if (!vgk_model_valid(patptr.mno) || C_mltmi_micrnt(patptr.mno) != 0) return 0;
  // The pattern number is the low half of the fill's first word, read as signed: 0xFFFF gives -1.
  // The high half holds the boundary count and must be masked off first.
  return int32_t(int16_t(uint16_t(lo16(vgk_payload(patptr.hp, 0)))));
}

void C_arf_mgetpnam(ELMPTR pattblptr, char* pname) {
  if (vgk_model_valid(pattblptr.mno) && C_mltmi_micrnt(pattblptr.mno) == 0) name_of(pattblptr.hp, pname);
  else std::memset(pname, ' ', 8);
}

// On failure patname is left as it was, which C_arf_getpname relies on by blanking the name
// beforehand.
int32_t C_arf_chkpnum(int32_t pnumber, char* patname) {
  ELMPTR p{};
  int32_t iret = 1;
  C_meqry_gptptr(pnumber, &p, &iret);
  if (iret != 0) return iret;
  C_arf_mgetpnam(p, patname);
  return 0;
}

// An unknown pattern number still returns 0, with a blank name; 1 means only that the fill's model
// could not be used.
int32_t C_arf_getpname(ELMPTR patptr, char* pname) {
  std::memset(pname, ' ', 8);
  if (!vgk_model_valid(patptr.mno) || C_mltmi_micrnt(patptr.mno) != 0) return 1;
  (void)C_arf_chkpnum(C_arf_getpatno(patptr), pname);
  return 0;
}

// Here number is the entry's position from 0, not a pattern number, and neither the 117 nor the
// 250 entry limit applies. Both results are cleared first, so a refused call gives zeros and
// blanks.
void C_arf_utgetpnm(ELMPTR tblptr, int32_t number, int32_t* entry, char* pname) {
  entry[0] = entry[1] = 0;
  std::memset(pname, ' ', 8);
  if (!vgk_model_valid(tblptr.mno) || C_mltmi_micrnt(tblptr.mno) != 0) return;
  const int32_t a = vgk_is_used_hp(tblptr.hp) ? vgk_h4(tblptr.hp + HW_DATA1) : 0;
  // The whole pair must lie inside the payload: with 10 words, entry 4 ends at 2 * 4 + 2 = 10 and
  // is read, while entry 5 is refused. The 64-bit product keeps a huge number from overflowing
  // past the test.
  if (!vgk_block_sane(a) || number < 0 || 2 * int64_t(number) + 2 > vgk_d4(a) - 2) return;
  entry[0] = vgk_d4(int64_t(a) + 2 + 2 * number);
  entry[1] = vgk_d4(int64_t(a) + 3 + 2 * number);
  name_of(entry[0], pname);
}

// PTDt holds the definition element and then the number word, in the order C_arf_utgetpnm returns
// them. A negative number writes nothing.
int32_t C_arf_utputpnm(ELMPTR tblptr, int32_t number, const int32_t* PTDt) {
  if (number < 0) return 0;
  (void)C_mgrpl_replce_l(tblptr, 2, 2 * number, PTDt);
  return 0;
}

// Read-only counterpart of C_arf_chkpat: it reports the use count without raising it, and accepts
// user pattern numbers. The outputs are set only when 0 is returned; 1 means no table and 2 no
// such number.
int32_t C_arf_chkpat2(int32_t patno, ELMPTR* blkptr, int32_t* count) {
  Table t;
  if (!open_table(&t)) return 1;
  for (int32_t k = 0; k < t.entries(kNumberWords / 2); ++k) {
    if (lo16(t.numword(k)) != lo16(patno)) continue;
    *blkptr = ELMPTR{MD.cmno, t.block(k)};
    *count = int32_t(uint32_t(t.numword(k)) >> 16);
    return 0;
  }
  return 2;
}

// Looks up a number below 100 and counts one more use of it. An entry word 0x00020005 becomes
// 0x00030005: pattern 5, now used three times. Numbers from 100 up return 3 without touching the
// table.
int32_t C_arf_chkpat(int32_t patno) {
  Table t;
  if (!open_table(&t)) return 1;
  if (patno >= 100) return 3;
  for (int32_t k = 0; k < t.entries(kNameEntries); ++k) {
    const int32_t nw = t.numword(k);
    if (lo16(nw) != lo16(patno)) continue;
    (void)write_entry(t, k, t.block(k), half(nw, int32_t((uint32_t(nw) >> 16) + 1)));
    return 0;
  }
  return 2;
}

// Does by name what C_arf_chkpat does by number, but has no limit at 100, so uses of user patterns
// are counted here too.
int32_t C_arf_chknpat(const char* pname, int32_t* patno) {
  Table t;
  if (!open_table(&t)) return 1;
  const int32_t k = entry_named(t, pname);
  if (k < 0) return 2;
  const int32_t nw = t.numword(k);
  *patno = lo16(nw);
  (void)write_entry(t, k, t.block(k), half(nw, int32_t((uint32_t(nw) >> 16) + 1)));
  return 0;
}

int32_t C_arf_chgpnum(const char* patname, ELMPTR chgptr) {
  Table t;
  if (!open_table(&t)) return 1;
  const int32_t k = entry_named(t, patname);
  if (k < 0) return 2;
  // Taken from the table before C_mltmi_micrnt is called for the fill's model, which need not be
  // the model the table was read from.
  const int32_t number = lo16(t.numword(k));
  if (C_mltmi_micrnt(chgptr.mno) != 0) return 1;
  // Only the low half changes; the high half is the fill's boundary count. Scales, offsets and
  // angle stay as they are, unlike in C_arf_chgpatno.
  const int32_t w0 = half(number, int32_t(uint32_t(vgk_payload(chgptr.hp, 0)) >> 16));
  (void)C_mgrpl_replce_l(chgptr, 1, 0, &w0);
  return 0;
}

// Gives the number of a built-in name, or 0 for any other name. The result is capped at
// ARF_SOLID_PATTERN, so a later row never yields its own number.
int32_t C_arf_qryuserp(const char* patname) {
  for (int32_t n = 1; n <= 18; ++n)
    if (std::memcmp(PATTN[n - 1].patname, patname, 8) == 0) return std::min(n, int32_t(ARF_SOLID_PATTERN));
  return 0;
}

// The pattern numbers in ascending order.
static void C_arf_sorttbl(int32_t* nums, int32_t n) { std::sort(nums, nums + n); }

int32_t C_arf_getnxpno() {
  Table t;
  if (!open_table(&t)) return 100;
  int32_t nums[kNameEntries];
  const int32_t n = t.entries(kNameEntries);
  for (int32_t k = 0; k < n; ++k) nums[k] = lo16(t.numword(k));
  // The single pass below needs ascending order to find the first gap. For 101, 100, 103, 100 the
  // sorted run is 100, 100, 101, 103: next goes to 101, the duplicate is passed over, then it goes
  // to 102 and stays there.
  C_arf_sorttbl(nums, n);
  int32_t next = 100;
  for (int32_t k = 0; k < n; ++k)
    if (nums[k] >= 100 && nums[k] == next) ++next;
  return next;
}

int32_t C_arf_chkpname(const char* patname, int32_t* pnumber) {
  Table t;
  if (!open_table(&t)) return 1;
  // Built-in names are tested before the table, so a table entry carrying a built-in name still
  // returns 2 and the built-in number. Only a result of 0 means that the name is free and pnumber
  // is a new number to use.
  if (const int32_t b = C_arf_qryuserp(patname); b != 0) {
    *pnumber = b;
    return 2;
  }
  if (const int32_t k = entry_named(t, patname); k >= 0) {
    *pnumber = lo16(t.numword(k));
    return 3;
  }
  *pnumber = C_arf_getnxpno();
  return 0;
}

int32_t C_arf_mkupblk2(int32_t length, const int32_t* patdt, const char* patname, ELMPTR* ptr) {
  int32_t number = 0;
  const int32_t r = C_arf_chkpname(patname, &number);
  if (r == 1) return VGK_E_FULL;
  // A name already taken passes its code 2 or 3 on to the caller, and nothing is stored.
  if (r != 0) return r;
  // Without data the record gets four zero words. It is laid out as the number, two name words, a
  // zero word and then the data, which is where name_of looks for the name.
  const int32_t n = length < 1 ? 4 : length;
  int32_t* w = static_cast<int32_t*>(C_subcore_malloc(int32_t(sizeof(int32_t)) * (n + 4)));
  if (!w) return VGK_E_FULL;
  w[0] = number;
  std::memcpy(&w[1], patname, 8);
  w[3] = 0;
  for (int32_t k = 0; k < n; ++k) w[4 + k] = length < 1 ? 0 : patdt[k];
  int32_t ret = C_arfl_ptstelm(ELM_USER_PATTERN, w, n + 4, ptr);
  C_subcore_free(w);
  if (ret != 0) return VGK_E_FULL;
  // Runs last because it needs the element pointer that C_arfl_ptstelm has just set.
  C_merpl_stptrn(number, *ptr, &ret);
  return ret == 0 ? 0 : VGK_E_FULL;
}

// Writes the definition block of a built-in pattern into dataptr and returns its length in words.
// The caller provides the room: pattern 6, the longest with eight dashed families, takes 153
// words. Pattern 1 takes 19: 4 for number, name and zero, 4 for the parameter section and 11 for
// the geometry section.
int32_t C_arf_mkspblk(int32_t pttntype, int32_t* dataptr) {
  if (pttntype < 1 || pttntype > 17) return 1;
  const int32_t n = pttntype;
  int32_t p0 = 0, g0 = 0, v0 = 0;
  // Adds up what the earlier patterns use in the three flat tables. For pattern 5 this gives p0 =
  // 5, g0 = 6 and v0 = 4 + 8 + 8 + 8 = 28.
  for (int32_t i = 0; i < n - 1; ++i) {
    p0 += parm_number[i];
    for (int32_t f = 0; f < geom_number[i]; ++f) v0 += GEOM_of(g0 + f).length;
    g0 += geom_number[i];
  }
  int32_t w = 0;
  auto put_double = [&](double x) {
    // Copied bytewise because a double may start at any word of the buffer, also at one not
    // aligned for it.
    std::memcpy(&dataptr[w], &x, sizeof x);
    w += 2;
  };
  dataptr[w++] = n;
  std::memcpy(&dataptr[w], PATTN[n - 1].patname, 8);
  w += 2;
  dataptr[w++] = 0;
  const int32_t b = parm_number[n - 1];
  // A section's length counts its own header word: one parameter of three words gives 3 * 1 + 1 =
  // 4.
  dataptr[w++] = half(3 * b + 1, b);
  for (int32_t i = 0; i < b; ++i) {
    dataptr[w++] = half(3, PARM[p0 + i].block_type & 0xFF);
    put_double(PARM[p0 + i].default_value);
  }
  const int32_t f = geom_number[n - 1];
  // The section length precedes the families, so it is summed before they are written. Each family
  // takes two words plus two per value, 10 for a solid and 18 for a dashed one.
  int32_t section = 1;
  for (int32_t i = 0; i < f; ++i) section += 2 * GEOM_of(g0 + i).length + 2;
  dataptr[w++] = half(section, f);
  for (int32_t i = 0; i < f; ++i) {
    const Geom g = GEOM_of(g0 + i);
    dataptr[w++] = half(2 * g.length + 2, g.line_type & 0xFF);
    dataptr[w++] = 0;
    for (int32_t k = 0; k < g.length; ++k) put_double(geom_dt[v0++]);
  }
  return w;
}

int32_t C_arf_chgpatno(int32_t patno, double scale, ELMPTR patptr) {
  if (!vgk_model_valid(patptr.mno) || C_mltmi_micrnt(patptr.mno) != 0 || !vgk_is_used_hp(patptr.hp)) return 0;
  const int32_t a = vgk_h4(patptr.hp + HW_DATA1);
  if (!vgk_block_sane(a) || vgk_d4(a) - 2 < ARF_FIRST_BOUNDARY) return 0;
  int32_t w[ARF_FIRST_BOUNDARY];
  for (int32_t k = 0; k < ARF_FIRST_BOUNDARY; ++k) w[k] = vgk_d4(int64_t(a) + 2 + k);
  double v[8];
  // The eight doubles follow the first word directly, v[k] at payload word 1 + 2k: v[3] and v[4]
  // are the origin offsets, v[5] the angle, v[6] and v[7] the two scales.
  std::memcpy(v, &w[1], sizeof v);
  const int32_t old = int32_t(int16_t(uint16_t(lo16(w[0]))));
  w[0] = half(patno, int32_t(uint32_t(w[0]) >> 16));
  // A different pattern drops the offsets and the angle set for the old one; setting the same
  // number again keeps them.
  if (patno != old) v[3] = v[4] = v[5] = 0.0;
  if (patno >= 100 || patno < 1 || patno > 18) {
    v[6] = v[7] = 1.0;
  } else {
    const PATTN_ROW& row = PATTN[patno - 1];
    v[6] = row.scale[0];
    // Only patterns 5 and 16 have a second scale of their own. Pattern 7 therefore gets 12 and 12,
    // not the 12 and 1 of its row.
    v[7] = (patno == 5 || patno == 16) ? row.scale[1] : row.scale[0];
    if (row.flag_scale == 1) {
      double ax[5] = {0, 0, 1, 0, 1};
      if (C_ovut2_layerfg() != 0) {
        if (vgk_hw(patptr.hp, HW_VIEW) == MODEL.mcurv) C_meqry_getcax(patptr, ax);
        else C_meqry_getpax(patptr, ax);
      } else {
        int32_t vord = 0;
        C_meqry_getax(&vord, ax);
      }
      v[6] *= ax[AXS_SCALE];
      v[7] *= ax[AXS_SCALE];
    }
  }
  // A scale of zero, below zero or within tolerance leaves the default scales. With scale 2 and
  // axis scale 1, pattern 5 goes from 21 and 10 to 42 and 20.
  if (scale > UNITS.toler) {
    v[6] *= scale;
    v[7] *= scale;
  }
  std::memcpy(&w[1], v, sizeof v);
  (void)C_mgrpl_replce_l(patptr, ARF_FIRST_BOUNDARY, 0, w);
  return 0;
}
