// Text routines of the data manager: copies, searches and checks (some
// double-byte aware: a lead byte of the current language and the byte after
// it are passed over together), blank stripping, drawing names laid into
// part-number fields, extensions of paths and the one-line form of a store
// drawing for messages; and the byte swaps of list records.
//
// Reads the volume table (aliases) and the product type; writes no global
// block.
#include <cstdio>
#include <cstring>
#include <string>

#include "idmutil.h"
#include "prodinit.h"
#include "syscode.h"
#include "vvtbl.h"

namespace {

constexpr int32_t kNameWidth = 20;   // drawing name laid into fields
constexpr size_t kPartText = 40;     // one field text of a pattern
// This is the longest text copied to str, so with its terminator str must offer 40 bytes.
constexpr size_t kCommaResult = 39;  // longest result of wildtostr_withcomma

bool is_lead(char c) { return SYS_code_sjischk(static_cast<unsigned char>(c)) != 0; }
bool is_trail(char c) { return SYS_code_sjischk2(static_cast<unsigned char>(c)) != 0; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Start positions and lengths of the fields (at most 8, ending at a length
// of 0); returns the number of fields.
int32_t field_layout(const _idm_pn_fields* Pnfields, int32_t* len) {
  // The first length of 0 or less ends the list, and entries behind it are not looked at. len must
  // have room for IDM_PN_FIELDS_MAX values.
  int32_t n = 0;
  if (!Pnfields) return 0;
  while (n < IDM_PN_FIELDS_MAX && Pnfields[n].field_length > 0) {
    len[n] = Pnfields[n].field_length;
    ++n;
  }
  return n;
}

// Lays a name or a pattern into the fields of a 20-character name; wild
// turns '?' into ',' and expands '*'.
void lay_into_fields(const char* text, const _idm_pn_fields* Pnfields, char* out, bool wild) {
  int32_t len[IDM_PN_FIELDS_MAX] = {};
  const int32_t nfields = field_layout(Pnfields, len);
  // The blanks go in first, so short parts come out padded and a null text or an empty layout
  // gives 20 blanks. out must hold 21 bytes.
  std::memset(out, ' ', kNameWidth);
  out[kNameWidth] = '\0';
  if (!text || nfields == 0) return;
  int32_t field = 0, start = 0, pos = 0;
  for (const char* p = text; *p; ++p) {
    const int32_t end = start + len[field];
    if (*p == ',') {
      // A part may have run past its field, and the surplus is blanked before the next part is
      // written. With widths 16 and 4, an 18-character first part spills into positions 16 and 17;
      // both are cleared and the second part starts at 16.
      for (int32_t i = end; i < pos && i < kNameWidth; ++i) out[i] = ' ';
      if (++field >= nfields) return;
      start = end;
      pos = start;
      continue;
    }
    // Text without commas simply runs on over the field borders, so a plain 20-character name
    // lands unchanged; characters after the twentieth are dropped.
    if (pos >= kNameWidth) return;
    if (wild && *p == '*') {
      // A '*' that ends the pattern covers the rest of the name, later fields included.
      if (p[1] == '\0') {
        for (int32_t i = pos; i < kNameWidth; ++i) out[i] = ',';
        return;
      }
      // A '*' elsewhere covers only the rest of its own field, and the pattern is skipped up to
      // the next comma. With widths 16 and 4, "AB*,01" gives AB, 14 commas and 01.
      for (; pos < end && pos < kNameWidth; ++pos) out[pos] = ',';
      while (p[1] != '\0' && p[1] != ',') ++p;
      continue;
    }
    out[pos++] = (wild && *p == '?') ? ',' : *p;
  }
}

}  // namespace

int32_t IDM_idm1_idmstr_strccpy(char* tc, const char* sc, int32_t keychar) {
  if (!tc || !sc) return 0;
  int32_t n = 0;
  // The key character itself is not copied: "AB,CD" with ',' gives "AB" and returns 2. Without a
  // match the whole text is copied, so tc must be able to hold all of sc.
  while (sc[n] && sc[n] != char(keychar)) {
    tc[n] = sc[n];
    ++n;
  }
  tc[n] = '\0';
  return n;
}

char* IDM_idm1_idmstr_strupr(char* string) { return string ? SYS_string_strupr(string) : string; }

char* IDM_idm1_idmstr_replace(char* string, int32_t oldc, int32_t newc) {
  if (!string) return string;
  for (char* p = string; *p; ++p)
    if (*p == char(oldc)) *p = char(newc);
  return string;
}

char* IDM_idm1_idmstr_remove(char* string, int32_t delchar) {
  if (!string) return string;
  char* out = string;
  // At most 255 characters are read, and the terminator goes behind those kept, so a longer text
  // is cut there. Writing in place works because out never gets ahead of p.
  for (const char* p = string; *p && p - string < 255; ++p)
    if (*p != char(delchar)) *out++ = *p;
  *out = '\0';
  return string;
}

int32_t IDM_idm1_idmstr_chrsearch(const char* string, int32_t chr) {
  if (!string) return -1;
  const char* p = std::strchr(string, char(chr));
  // strchr finds the terminator when asked for 0; that case is reported as not found.
  return (p && chr != 0) ? int32_t(p - string) : -1;
}

int32_t IDM_idm1_idmstr_chkstr(const char* string, int32_t length) {
  if (!string) return 0;
  // The scan ends at length, at 80 characters or at the terminator, whichever comes first, and
  // text that was blank up to there counts as empty.
  for (int32_t i = 0; i < length && i < 80; ++i) {
    if (string[i] == '\0') return 0;
    if (string[i] != ' ') return 1;
  }
  return 0;
}

int32_t IDM_idm1_idmstr_chkduble(const char* string, int32_t length) {
  if (!string) return 0;
  for (int32_t i = 0; i < length && string[i];) {
    // The result is 1 only when the length cuts a pair in two. With length 4, a lead byte at index
    // 3 gives 1, while one at index 2 is passed over with its partner and gives 0. The walk has to
    // start at the front, since a byte alone does not tell whether it is the second of a pair.
    if (is_lead(string[i])) {
      if (i == length - 1) return 1;
      if (string[i + 1] == '\0') return 0;
      i += 2;
    } else {
      ++i;
    }
  }
  return 0;
}

int32_t IDM_idm1_idmstr_chk2byte(const char* string) {
  if (!string || std::strlen(string) < 2) return 0;
  for (const char* p = string; *p; ++p)
    if (is_lead(*p)) return 1;
  return 0;
}

int32_t IDM_idm1_idmstr_chklower(const char* string) {
  if (!string) return 0;
  for (const char* p = string; *p; ++p)
    if (*p >= 'a' && *p <= 'z') return 1;
  return 0;
}

int32_t IDM_idm1_idmstr_chkdigit(const char* string, int32_t len) {
  if (!string) return 0;
  // The terminator is not a digit, so a text shorter than len gives 0 without being read further.
  // A len of 0 gives 1.
  for (int32_t i = 0; i < len; ++i)
    if (string[i] < '0' || string[i] > '9') return 0;
  return 1;
}

char* IDM_idm1_idmstr_strchr(const char* String, int32_t Code) {
  if (!String) return nullptr;
  for (const char* p = String; *p; ++p) {
    // A second byte can have the value of an ASCII character, as 0x5C, the backslash, does in
    // Shift-JIS. Pairs are therefore skipped whole; a lead byte without a valid partner is
    // compared like a single character.
    if (is_lead(*p) && p[1] && is_trail(p[1])) {
      ++p;
      continue;
    }
    if (*p == char(Code)) return const_cast<char*>(p);
  }
  return nullptr;
}

char* IDM_idm1_idmstr_strrchr(const char* String, int32_t Code) {
  if (!String) return nullptr;
  const char* found = nullptr;
  // The scan runs forward and remembers the last match, because pair borders can't be told
  // reliably when walking back from the end.
  for (const char* p = String; *p; ++p) {
    if (is_lead(*p) && p[1] && is_trail(p[1])) {
      ++p;
      continue;
    }
    if (*p == char(Code)) found = p;
  }
  return const_cast<char*>(found);
}

int32_t IDM_idm1_idmstr_sjtoeuc(char* dist, const char* src, int32_t size) {
  return SYS_code_vgtosys(dist, src, size);
}

int32_t IDM_idm1_idmstr_euctosj(char* dist, const char* src, int32_t size) {
  return SYS_code_systovg(dist, src, size);
}

int32_t IDM_idm1_idmstr_chktimestr(const char* inString, char* outString) {
  if (!outString) return 0;
  // The tests run left to right and stop at the first failure, so a short inString is not read
  // past its terminator.
  const bool ok = inString && inString[0] >= '0' && inString[0] <= '2' && inString[1] >= '0' &&
                  inString[1] <= '9' && inString[2] >= '0' && inString[2] <= '5' && inString[3] >= '0' &&
                  inString[3] <= '9';
  // Exactly four characters are taken and any text after them is ignored; outString needs 5 bytes.
  std::memcpy(outString, ok ? inString : "0000", 4);
  outString[4] = '\0';
  return ok ? 1 : 0;
}

int32_t IDM_idm1_idmstr_clmdltxt(char* string) {
  if (!string || std::strlen(string) < 2) return 1;
  for (char* p = string; *p;) {
    // Pairs are stepped over untouched, since a second byte may lie in the range a to z and
    // upper() would turn it into another character.
    if (is_lead(*p)) {
      if (p[1] == '\0' || (p[1] == ' ' && p[2] == '\0')) {
        *p = ' ';  // a lead byte cut off from its trail byte
        return 1;
      }
      p += 2;
    } else {
      *p = upper(*p);
      ++p;
    }
  }
  return 1;
}

int32_t IDM_idm1_strblnks_Strip_BlanksA(char* string) {
  if (!string) return 0;
  char* out = string;
  // Every blank goes, inner ones too, and the return value is the new length, unlike the two
  // functions below, which return whether they cut.
  for (const char* p = string; *p; ++p)
    if (*p != ' ') *out++ = *p;
  *out = '\0';
  return int32_t(out - string);
}

int32_t IDM_idm1_strblnks_Strip_BlanksF(char* string) {
  char* blank = string ? std::strchr(string, ' ') : nullptr;
  if (!blank) return 0;
  *blank = '\0';
  return 1;
}

int32_t IDM_idm1_strblnks_Strip_BlanksB(char* string) {
  if (!string) return 0;
  size_t n = std::strlen(string);
  const size_t full = n;
  while (n > 0 && string[n - 1] == ' ') --n;
  // A text of blanks only is left as it is, so a caller can still find blanks after a return of 0.
  if (n == 0 || n == full) return 0;  // empty, blanks only, or nothing to cut
  string[n] = '\0';
  return 1;
}

int32_t IDM_idm1_idmstr_filldwgname(const char* name, const _idm_pn_fields* Pnfields, char* fillname) {
  if (!fillname) return 0;
  // With wild false, '?' and '*' are copied as ordinary characters.
  lay_into_fields(name, Pnfields, fillname, false);
  return 1;
}

int32_t IDM_idm1_idmstr_wildtostr(const char* wc, const _idm_pn_fields* Pnfields, char* str) {
  if (!str) return 0;
  lay_into_fields(wc, Pnfields, str, true);
  return 1;
}

int32_t IDM_idm1_idmstr_wildtostr_withcomma(const char* wc, const _idm_pn_fields* Pnfields, char* str) {
  if (!wc || !str) return 0;
  int32_t len[IDM_PN_FIELDS_MAX] = {};
  const int32_t nfields = field_layout(Pnfields, len);
  std::string part[IDM_PN_FIELDS_MAX];
  int32_t nparts = 0;
  {
    std::string current;
    for (const char* p = wc;; ++p) {
      if (*p == ',' || *p == '\0') {
        // Parts beyond the last field are dropped.
        if (nparts < nfields) part[nparts++] = current.substr(0, kPartText);
        current.clear();
        if (*p == '\0') break;
      } else {
        current += *p;
      }
    }
  }
  const size_t wlen = std::strlen(wc);
  // A pattern ending in '*' also opens the fields it does not mention: with widths 16 and 4, "AB*"
  // becomes "AB*,*".
  if (wlen > 0 && wc[wlen - 1] == '*')
    for (int32_t i = nparts; i < nfields; ++i) part[i].assign(1, '*');
  std::string result;
  for (int32_t i = 0; i < nfields; ++i) {
    if (i > 0) result += ',';
    std::string text = part[i].substr(0, size_t(len[i]));
    // Parts without '*' are padded to the field width, so "AB,1" becomes AB, 14 blanks, a comma, 1
    // and 3 blanks. Parts with '*' keep their length.
    if (part[i].find('*') == std::string::npos) text.resize(size_t(len[i]), ' ');
    result += text;
  }
  // Five fields of 8 without '*' need 40 characters and 4 commas, which is too long; then str
  // receives the pattern itself, cut to 39 characters, and the return is 0.
  if (result.size() > kCommaResult) {
    const size_t n = wlen < kCommaResult ? wlen : kCommaResult;
    std::memmove(str, wc, n);
    str[n] = '\0';
    return 0;
  }
  std::memcpy(str, result.c_str(), result.size() + 1);
  return 1;
}

int32_t IDM_idm1_idmstr_addext(const char* inpath, const char* inext, char* outpath) {
  if (!inpath || !inext || !outpath) return 0;
  const int32_t prodtype = CFU_init_prodtype();
  const bool unix_product = prodtype == '%' || prodtype == '&';
  auto is_separator = [unix_product](char c) { return c == '/' || (!unix_product && c == '\\'); };
  const std::string path(inpath);
  size_t dot = std::string::npos;
  // This finds the first dot of the last path component. In "a.b/part" the dot has a separator
  // after it and does not count, so the path is treated as having no extension.
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '.') continue;
    bool separator_after = false;
    for (size_t j = i + 1; j < path.size(); ++j)
      if (is_separator(path[j])) separator_after = true;
    if (!separator_after) {
      dot = i;
      break;
    }
  }
  std::string out = path;
  if (dot != std::string::npos) {
    const std::string tail = path.substr(dot + 1);
    // An extension that already matches is not added again. A different one is kept and the new
    // one follows it: "part.old" with "dwg" gives "part.old.dwg", whereas "part." gives
    // "part.dwg".
    const bool same = unix_product ? tail == inext : strcasecmp(tail.c_str(), inext) == 0;
    if (same) {
    } else if (dot + 1 == path.size()) {
      out += inext;
    } else {
      out += std::string(".") + inext;
    }
  } else {
    out += std::string(".") + inext;
  }
  // The result was built apart from inpath, so outpath may be the same buffer, provided it has
  // room for the longer text.
  std::memmove(outpath, out.c_str(), out.size() + 1);
  return 1;
}

char* IDM_idm1_idmstr_msgformat(int32_t type, const void* Model, char* string) {
  if (!string || !Model || (type != IDM_TYPE_MODELS && type != IDM_TYPE_MODELX)) return string;
  auto part = [](const char* s) { return s ? s : " "; };
  // The fields, the blanks between them and the two at the end make 4+1+4+1+6+1+20+2 = 39
  // characters, which with the terminator fills the 40 bytes string must have. Widening a field
  // means enlarging the callers' buffers.
  std::snprintf(string, 40, "%-4.4s %-4.4s %-6.6s %-20.20s  ",
                part(IDM_idm_vvtbl_vvname(IDM_idm_idmmodel_getVol(type, Model), 0)),
                part(IDM_idm_idmmodel_getGroup(type, Model)), part(IDM_idm_idmmodel_getUser(type, Model)),
                part(IDM_idm_idmmodel_getModelname(type, Model)));
  return string;
}

int32_t IDM_idm1_bswap_short(int16_t* value) {
  if (!value) return 0;
  // The unsigned copy keeps the sign bit from being shifted in: 0xFF01 becomes 0x01FF.
  const uint16_t v = uint16_t(*value);
  *value = int16_t(uint16_t((v >> 8) | (v << 8)));
  return 1;
}

int32_t IDM_idm1_bswap_long(int32_t* value) {
  if (!value) return 0;
  *value = int32_t(__builtin_bswap32(uint32_t(*value)));
  return 1;
}
