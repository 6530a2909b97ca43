// National-language character codes (see nls_code.h): language and
// subtype services, code conversion and the conversion flags of texts.
//
// Reads the code page (SYS_code_nlslang), the constant code tables and
// STRK.CurSGT; writes NLTYPE, NL2EDT and the result buffers of
// NLS_code_native, NLS_code_native_nltype and NLS_code_object.
// Invariants:
//   1. A two-byte unit is first byte * 256 + second byte, on any host.
//   2. No conversion writes more than length bytes.
#include "nls_code.h"
#include "elmtypes.h"

#include <cstring>
#include <initializer_list>

#include "nls_codetbl.h"
#include "nls_strk.h"
#include "prodinit.h"
#include "syscode.h"

// Converts two-byte text between national codes and sorts text subtypes into families. Conversions
// run through a common code: NLS_code_cvtall picks a table by language, and a native-to-native
// request takes two passes. NLS_code_native, NLS_code_native_nltype and NLS_code_object convert
// one character into static buffers; NLS_code_dtosbc and NLS_code_txtlen copy the result out at
// once because a later call overwrites it. The current language is asked for again at each use and
// not kept here, while NLTYPE and NL2EDT hold their values until a setter runs.
constinit NLTYPE_BLOCK NLTYPE = {0, 0};
constinit int32_t NL2EDT = 0;

namespace {


bool in(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (v == s) return true;
  return false;
}

// Reads both bytes of a unit before writing either, so in_ and out may be the same buffer. An odd
// last byte has no partner and is copied unchanged.
void table_convert(const NLS_CODE_TABLE& t, const char* in_, char* out, int32_t length) {
  int32_t i = 0;
  for (; i + 1 < length; i += 2) {
    // The uint8_t casts stop a byte of 0x80 or more from being sign-extended where char is signed.
    // With ccs_to_pc_table, bytes 43 81 give index 0x4381, value 0x814C and output bytes 81 4C.
    const uint16_t c = static_cast<uint16_t>(uint8_t(in_[i]) << 8 | uint8_t(in_[i + 1]));
    const uint16_t v = t.code[c];
    out[i] = static_cast<char>(v >> 8);
    out[i + 1] = static_cast<char>(v & 0xFF);
  }
  if (i < length) out[i] = in_[i];
}

// Native-to-common and common-to-native tables of a language; null for the
// languages without two-byte codes.
const NLS_CODE_TABLE* to_ccs(int32_t lang) {
  switch (lang) {
    case 1: return &sjis_to_ccs_table;
    case 2: return &big5_to_ccs_table;
    case 3: return &ks_to_ccs_table;
    case 4: return &gb_to_ccs_table;
    default: return nullptr;
  }
}
const NLS_CODE_TABLE* from_ccs(int32_t lang) {
  switch (lang) {
    case 1: return &ccs_to_sjis_table;
    case 2: return &ccs_to_big5_table;
    case 3: return &ccs_to_ks_table;
    case 4: return &ccs_to_gb_table;
    default: return nullptr;
  }
}

void convert_or_copy(const NLS_CODE_TABLE* t, const char* in_, char* out, int32_t length) {
  if (t) table_convert(*t, in_, out, length);
  else if (in_ != out) std::memmove(out, in_, size_t(length));
}

// One buffer per function, so a result stays valid until the same function runs again.
// NLS_code_object also goes through NLS_code_native for most subtypes and then overwrites g_native
// too.
char g_native[2];
char g_native_nltype[2];
char g_object[2];

}  // namespace

// ---- language and subtype --------------------------------------------------------

int32_t NLS_code_getlang(void) {
  int32_t lang = 0;
  SYS_code_nlslang(&lang);
  return lang;
}

// The three family tests return the family's base subtype, or 0 for a subtype outside it, so the
// result serves both as a code and as a truth value.
int32_t NLS_code_aspstxch(int32_t s) { return in(s, {10, 12, 14}) ? 10 : 0; }
int32_t NLS_code_aspstxdm(int32_t s) { return in(s, {11, 13, 15}) ? 11 : 0; }
int32_t NLS_code_aspstxiu(int32_t s) { return in(s, {20, 22, 24}) ? 20 : 0; }

// Moves a subtype to the member of its family used by the current language: 12 becomes 10 in
// language 1 and 14 in the others. Subtypes outside the families come back unchanged.
int32_t NLS_code_asptxsgt(int32_t s) {
  if (NLS_code_getlang() == 1) {
    if (s == 12 || s == 14) return 10;
    if (s == 13 || s == 15) return 11;
    if (s == 22 || s == 24) return 20;
    return s;
  }
  if (s == 10 || s == 12) return 14;
  if (s == 11 || s == 13) return 15;
  if (s == 20 || s == 22) return 24;
  return s;
}

int32_t NLS_code_aspcksgt(int32_t iopt, int32_t s) {
  switch (iopt) {
    case 0: return (NLS_code_aspstxch(s) || NLS_code_aspstxdm(s) || NLS_code_aspstxiu(s)) ? 1 : 0;
    case 10: return NLS_code_aspstxch(s) ? 1 : 0;
    case 11: return NLS_code_aspstxdm(s) ? 1 : 0;
    case 20: return NLS_code_aspstxiu(s) ? 1 : 0;
    default: return 0;
  }
}

// Returns 1 when the subtype was mapped; on 0 the outputs hold the inputs. Direction 1 goes from
// the families to 0, 3 or 5, and other directions go back.
int32_t NLS_code_flipsgt(int32_t dir, int32_t o_sgt, int32_t o_end1, int32_t* n_sgt, int32_t* n_end1) {
  *n_sgt = o_sgt;
  *n_end1 = o_end1;
  if (dir == 1) {
    if (NLS_code_aspstxch(o_sgt)) *n_sgt = 0;
    else if (NLS_code_aspstxdm(o_sgt)) *n_sgt = 3;
    else if (NLS_code_aspstxiu(o_sgt)) *n_sgt = 5;
    else return 0;
    return 1;
  }
  int32_t base;
  if (o_sgt == 0) base = 10;
  else if (o_sgt == 3) base = 11;
  else if (o_sgt == 5) base = 20;
  else return 0;
  // A text marked with another language keeps that mark and gets the base + 2 subtype: in language
  // 1, subtype 3 with o_end1 2 becomes 13. Otherwise the mark is cleared and the subtype follows
  // the current language.
  if (dir == 0 && NL2EDT == 1 && o_end1 != 0 && o_end1 != NLS_code_getlang()) {
    *n_sgt = base + 2;
  } else {
    *n_sgt = NLS_code_asptxsgt(base);
    *n_end1 = 0;
  }
  return 1;
}

int32_t NLS_code_qrcursgt(void) { return STRK.CurSGT; }

// Values other than 1 and 2 count as 0, and text survives only when it equals font: {2, 1} is
// stored as {2, 0} if font 2 is allowed. A refused font clears both.
void NLS_code_nltype(const int32_t* type) {
  int32_t font = (type[0] == 1 || type[0] == 2) ? type[0] : 0;
  int32_t text = (type[1] == 1 || type[1] == 2) ? type[1] : 0;
  if ((NLS_code_getlang() == 1 && font == 1) || (CFU_init_OSType() != 1 && font == 2)) {
    font = text = 0;
  } else if (text != font) {
    text = 0;
  }
  NLTYPE = {font, text};
}

int32_t NLS_code_nltype_getfont(void) { return NLTYPE.font; }
int32_t NLS_code_nltype_gettext(void) { return NLTYPE.text; }
// Ignored in language 1. Font 2 cannot be set this way, since values other than 1 store 0; the
// text kind stays as it was.
void NLS_code_nltype_setfont(int32_t type) {
  if (NLS_code_getlang() != 1) NLTYPE.font = type == 1 ? 1 : 0;
}
void NLS_code_nl2edt(int32_t flag) { NL2EDT = flag; }
int32_t NLS_code_nl2edt_getflg(void) { return NL2EDT; }

int32_t NLS_code_sbcschk(int32_t iopt, int32_t code) { return SYS_code_sbcschk(iopt, code); }
int32_t NLS_code_sjischk(int32_t code) { return SYS_code_sjischk(code); }
int32_t NLS_code_sjischk2(int32_t code) { return SYS_code_sjischk2(code); }

// ---- code conversion --------------------------------------------------------------

int32_t NLS_code_cvtall(int32_t itype, const char* istring, int32_t otype, char* ostring, int32_t length) {
  // A negative type is the native code of that language, a positive one its common code. The range
  // is tested before the length, so a bad type gives -1 even for empty text.
  if (itype < -7 || itype > 7 || otype < -7 || otype > 7) return -1;
  if (length <= 0) return 0;
  // The current language only stands in for a type given as 0.
  if (itype == 0 || otype == 0) {
    const int32_t lang = NLS_code_getlang();
    if (itype == 0) itype = lang;
    if (otype == 0) otype = lang;
  }
  if (itype == otype) {
    if (istring != ostring) std::memmove(ostring, istring, size_t(length));
    return 0;
  }
  // Languages 5 to 7 pass the range test but have no table, so convert_or_copy just moves their
  // bytes.
  if (itype < 0 && otype == -itype) {
    convert_or_copy(to_ccs(otype), istring, ostring, length);
    return 0;
  }
  if (itype > 0 && otype == -itype) {
    convert_or_copy(from_ccs(itype), istring, ostring, length);
    return 0;
  }
  // Native to native: -1 to -2 first writes the common code into ostring, then converts ostring in
  // place, so no scratch buffer is needed.
  if (itype < 0 && otype < 0) {
    convert_or_copy(to_ccs(-itype), istring, ostring, length);
    convert_or_copy(from_ccs(-otype), ostring, ostring, length);
    return 0;
  }
  // What remains would start from a common code and end in another language, such as 1 to -2; it
  // is refused with ostring untouched.
  return -1;
}

// Fixed-direction forms with no type check and no language lookup; a length of 0 or less writes
// nothing.
void NLS_code_sjisccs(const char* i, char* o, int32_t n) { table_convert(sjis_to_ccs_table, i, o, n); }
void NLS_code_big5ccs(const char* i, char* o, int32_t n) { table_convert(big5_to_ccs_table, i, o, n); }
void NLS_code_ksccs(const char* i, char* o, int32_t n) { table_convert(ks_to_ccs_table, i, o, n); }
void NLS_code_gbccs(const char* i, char* o, int32_t n) { table_convert(gb_to_ccs_table, i, o, n); }
void NLS_code_ccssjis(const char* i, char* o, int32_t n) { table_convert(ccs_to_sjis_table, i, o, n); }
void NLS_code_ccsbig5(const char* i, char* o, int32_t n) { table_convert(ccs_to_big5_table, i, o, n); }
void NLS_code_ccsks(const char* i, char* o, int32_t n) { table_convert(ccs_to_ks_table, i, o, n); }
void NLS_code_ccsgb(const char* i, char* o, int32_t n) { table_convert(ccs_to_gb_table, i, o, n); }
void NLS_code_ccspc(const char* i, char* o, int32_t n) { table_convert(ccs_to_pc_table, i, o, n); }
// The raw tables have 65536 entries indexed by the whole two-byte code. They are constant data and
// must not be freed.
const uint16_t* NLS_code_sjisccst(void) { return sjis_to_ccs_table.code; }
const uint16_t* NLS_code_big5ccst(void) { return big5_to_ccs_table.code; }
const uint16_t* NLS_code_ksccst(void) { return ks_to_ccs_table.code; }
const uint16_t* NLS_code_gbccst(void) { return gb_to_ccs_table.code; }
const uint16_t* NLS_code_ccssjist(void) { return ccs_to_sjis_table.code; }
const uint16_t* NLS_code_ccsbig5t(void) { return ccs_to_big5_table.code; }
const uint16_t* NLS_code_ccskst(void) { return ccs_to_ks_table.code; }
const uint16_t* NLS_code_ccsgbt(void) { return ccs_to_gb_table.code; }
const uint16_t* NLS_code_ccspct(void) { return ccs_to_pc_table.code; }

int32_t NLS_code_SJIStoJIS(int32_t code) {
  const int32_t lead = (code >> 8) & 0xFF, trail = code & 0xFF;
  const bool lead_ok = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  const bool trail_ok = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
  if (!lead_ok || !trail_ok) return 0;
  // Closes the gap between the two lead ranges: 0x9F gives 30 and 0xE0 gives 31. Each lead byte
  // covers two JIS rows, hence the factor 512 below.
  const int32_t l = lead < 0xA0 ? lead - 0x81 : lead - 0xC1;
  // Trails below 0x9F belong to the first row of the pair, the rest to the second. 0x7F is no
  // trail, so later ones subtract one more. 0x8140 becomes 0x2121, and 0x889F becomes (7 + 0x11) *
  // 512 + 0x21 = 0x3021.
  if (trail < 0x9F) return (l * 512 + 0x2100) + (trail > 0x7E ? trail - 0x20 : trail - 0x1F);
  return (l + 0x11) * 512 + (trail - 0x7E);
}

int32_t NLS_code_JIStoJEF(int32_t jis) {
  const int32_t row = ((jis >> 8) & 0xFF) - 0x21, cell = (jis & 0xFF) - 0x21;
  if (row >= 0 && row < 120 && cell >= 0 && cell < 94) {
    // A zero cell means no replacement is listed, so the code falls through to the arithmetic:
    // 0x3033 is replaced by 0xF2CD, while 0x3021 becomes 0xB0A1.
    if (cvttbl[row] && cvttbl[row][cell] != 0) return cvttbl[row][cell];
    if (row >= 94) return jis + 0x0180;
  }
  return jis + 0x8080;
}

int32_t NLS_code_SJIStoJEF(int32_t code) {
  // The full-width blank needs its own case, because the general path would turn JIS 0x2121 into
  // 0xA1A1.
  if (code == 0x8140) return 0x4040;
  return NLS_code_JIStoJEF(NLS_code_SJIStoJIS(code));
}

const char* NLS_code_native(const char* sjis) {
  const int32_t lang = NLS_code_getlang();
  if (lang == 1) std::memcpy(g_native, sjis, 2);
  else (void)NLS_code_cvtall(-1, sjis, -lang, g_native, 2);
  return g_native;
}

const char* NLS_code_native_nltype(const char* sjis) {
  const int32_t kind = NLS_code_nltype_getfont();
  if (kind == 1) std::memcpy(g_native_nltype, sjis, 2);
  else (void)NLS_code_cvtall(-1, sjis, -kind, g_native_nltype, 2);
  return g_native_nltype;
}

const char* NLS_code_object(int32_t sgt, const char* sjis) {
  // These are the subtypes NLS_code_flipsgt gives to texts of another language; they take the
  // common code of language 1, the others the native code of the current language.
  if (sgt == 12 || sgt == 13 || sgt == 22) (void)NLS_code_cvtall(-1, sjis, 1, g_object, 2);
  else std::memcpy(g_object, NLS_code_native(sjis), 2);
  return g_object;
}

// Returns the number of bytes written, len1 / 2, or -1 for a subtype outside the families. buf1
// and buf2 must not overlap, since the default blank is stored before buf1 is compared. No
// terminator is added.
int32_t NLS_code_dtosbc(int32_t sgt, int32_t len1, const char* buf1, char* buf2) {
  if (!NLS_code_aspcksgt(0, sgt)) return -1;
  // The text-code form of each full-width character, computed once per call.
  char forms[95][2];
  for (int k = 0; k < 95; ++k) {
    const char sj[2] = {static_cast<char>(CODE_TBL[k].sjis >> 8), static_cast<char>(CODE_TBL[k].sjis & 0xFF)};
    std::memcpy(forms[k], NLS_code_object(sgt, sj), 2);
  }
  int32_t n = 0;
  for (int32_t i = 0; i + 1 < len1; i += 2, ++n) {
    // A zero first byte marks a single-byte character already held in the second byte.
    if (buf1[i] == 0) {
      buf2[n] = buf1[i + 1];
      continue;
    }
    buf2[n] = ' ';
    for (int k = 0; k < 95; ++k)
      if (forms[k][0] == buf1[i] && forms[k][1] == buf1[i + 1]) {
        buf2[n] = static_cast<char>(CODE_TBL[k].ascii);
        break;
      }
  }
  return n;
}

int32_t NLS_code_txtlen(int32_t sgt, const char* text, int32_t len) {
  if (len <= 0) return 0;
  if (NLS_code_aspstxdm(sgt) == 11) {
    static const char kFullBlank[2] = {static_cast<char>(0x81), 0x40};
    char blank[2];
    std::memcpy(blank, NLS_code_object(sgt, kFullBlank), 2);
    // An odd length is rounded up to a whole unit, so 5 examines 6 bytes and the sixth must be
    // readable.
    int32_t n = len + (len & 1);
    while (n >= 2) {
      const char a = text[n - 2], b = text[n - 1];
      // Both the full-width blank and a blank behind a zero byte count as trailing space.
      if ((a == blank[0] && b == blank[1]) || (a == 0 && b == ' ')) n -= 2;
      else break;
    }
    return n;
  }
  while (len > 0 && text[len - 1] == ' ') --len;
  return len;
}

int32_t NLS_code_txtlen_given(int32_t sgt, const char* text, int32_t len) {
  // Rounds down instead, so 5 becomes 4 and no byte beyond the given length is read.
  if (NLS_code_aspstxdm(sgt) == 11) len &= ~int32_t(1);
  return NLS_code_txtlen(sgt, text, len);
}
