// Names, patterns and strings of the store (see srvstr.h).
//
// Reads and writes no global state; S_gfl_dirchk and C_get_module_path ask
// the file services (srvfile.h) whether a path exists.
// Invariants:
//  1. Every walk over a name steps over a double-byte character whole, so a
//     trail byte is never taken for a separator, a wildcard or a letter.
//  2. Nothing is written past a terminator the caller's text did not have,
//     except where an operation documents that it appends.
//  3. A path is joined whole or not at all: a folder longer than the store
//     holds, or a path longer than its buffer, is refused, never cut (a cut
//     path names another file).
#include "srvstr.h"
#include "srvfile.h"
#include "storeutil_int.h"
#include "vgsvstat.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kDirMax = int32_t(SRVSTR_DIR_MAX);

bool is_char_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_path_lead(uint8_t c) { return (c >= 0x80 && c <= 0xA0) || c >= 0xE0; }

// True when path[i] separates components: "/" always, "\" unless the byte
// before it is a path lead byte.
bool is_separator(const char* path, size_t i) {
  uint8_t c = uint8_t(path[i]);
  if (c == '/') return true;
  if (c != '\\') return false;
  return i == 0 || !is_path_lead(uint8_t(path[i - 1]));
}

// Index of the last separator at index >= from, or -1.
long last_separator(const char* path, size_t from) {
  size_t n = std::strlen(path);
  for (size_t i = n; i-- > from;)
    if (is_separator(path, i)) return long(i);
  return -1;
}

// Position of the extension dot: the last "." after the last separator.
char* extension_dot(char* path) {
  long sep = last_separator(path, 0);
  char* dot = std::strrchr(path + (sep + 1), '.');
  return dot;
}

// Separator to join a directory with a name: native paths take "/".
char join_separator(const char* dir) { return dir[0] == '/' ? '/' : '\\'; }

int32_t upcase_ascii(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int32_t lowcase_ascii(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// One character's width at p: 2 for a character lead byte followed by a
// non-zero byte, else 1.
int char_width(const char* p) { return (is_char_lead(uint8_t(p[0])) && p[1] != 0) ? 2 : 1; }

// Upper-cased copy of text with the end marker appended.
std::string marked_upper(const char* text) {
  std::string s(text);
  s.push_back(char(SRVSTR_END_MARKER));
  S_srv_strupr(s.data());
  return s;
}

}  // namespace

// ---- paths ----------------------------------------------------------------

VGK_API int32_t S_utl_str_getdir(const char* path, char* dir) {
  dir[0] = 0;
  if (path == nullptr || path[0] == 0) return 0;
  long sep = last_separator(path, 1);
  if (sep < 0) return 0;
  int32_t n = int32_t(sep) > kDirMax ? kDirMax : int32_t(sep);
  std::memcpy(dir, path, size_t(n));
  dir[n] = 0;
  return n;
}

VGK_API char* S_utl_str_getfname(char* path) {
  long sep = last_separator(path, 0);
  return sep < 0 ? path : path + sep + 1;
}

VGK_API char* S_utl_str_getextension(char* path) {
  char* dot = extension_dot(path);
  return dot ? dot + 1 : nullptr;
}

VGK_API char* S_utl_str_delextension(char* path) {
  char* dot = extension_dot(path);
  if (dot) *dot = 0;
  return path;
}

VGK_API char* S_utl_str_chgextension(char* path, const char* ext) {
  char* dot = extension_dot(path);
  if (dot) std::strcpy(dot + 1, ext);
  else {
    std::strcat(path, ".");
    std::strcat(path, ext);
  }
  return path;
}

VGK_API int32_t S_utl_str_makefpath(char* out, size_t size, const char* dir, const char* fname) {
  if (out == nullptr || size == 0) return VGSV_BADNAME;
  out[0] = 0;
  const size_t n = std::strlen(dir), f = std::strlen(fname);
  if (n > SRVSTR_DIR_MAX) return VGSV_BADNAME;
  const size_t at = n > 0 && is_separator(dir, n - 1) ? n : n + 1;  // where the file name goes
  if (at + f >= size) return VGSV_BADNAME;
  std::memcpy(out, dir, n);
  if (at > n) out[n] = join_separator(dir);
  std::memcpy(out + at, fname, f + 1);
  return 0;
}

VGK_API int32_t S_gfl_dirchk(const char* path) {
  char dir[kDirMax + 2];
  long sep = path ? last_separator(path, 0) : -1;
  if (sep < 0) std::strcpy(dir, ".");
  else if (sep == 0) { dir[0] = path[0]; dir[1] = 0; }
  else {
    size_t n = size_t(sep) > size_t(kDirMax) ? size_t(kDirMax) : size_t(sep);
    std::memcpy(dir, path, n);
    dir[n] = 0;
  }
  return S_srv_access(dir, 0) == 0 ? 0 : 3;
}

VGK_API int32_t C_get_module_path(const char* fname, char* out) {
  char cand[1024];
  char cwd[512];
  out[0] = 0;
  // A name too long to be joined to a folder within the candidate's 1024
  // bytes names no module.
  if (fname == nullptr || std::strlen(fname) >= 512) return -1;
  // Without a search path nothing is looked for, not even in the current
  // folder.
  const std::string path = srvenv_get_process_variable("PATH");
  if (path.empty()) return -1;
  if (S_srv_getcwd(cwd, int32_t(sizeof cwd)) > 0) {
    std::snprintf(cand, sizeof cand, "%s%s%s", cwd,
                  (cwd[0] && is_separator(cwd, std::strlen(cwd) - 1)) ? "" : (cwd[0] == '/' ? "/" : "\\"),
                  fname);
    if (S_srv_access(cand, 0) == 0) {
      std::strcpy(out, cand);
      return 0;
    }
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(start, end - start);
    // An entry longer than a folder the store holds is passed over, not
    // cut to another folder.
    if (!entry.empty() && S_utl_str_makefpath(cand, sizeof cand, entry.c_str(), fname) == 0) {
      if (S_srv_access(cand, 0) == 0) {
        std::strcpy(out, cand);
        return 0;
      }
    }
    start = end + 1;
  }
  return -1;
}

// ---- case and comparison --------------------------------------------------

// Maps every single-byte character of text through to_case in place; the
// two bytes of a double-byte character are left as they are, and a lead
// byte without its trail byte ends the text.
template <class Map>
static char* map_case(char* text, Map to_case) {
  if (text == nullptr) return text;
  for (char* p = text; *p;) {
    if (is_char_lead(uint8_t(*p))) {
      if (p[1] == 0) break;
      p += 2;
      continue;
    }
    *p = char(to_case(uint8_t(*p)));
    ++p;
  }
  return text;
}

VGK_API char* S_srv_strupr(char* text) { return map_case(text, upcase_ascii); }

VGK_API char* S_srv_strlwr(char* text) { return map_case(text, lowcase_ascii); }

VGK_API int32_t S_srv_strnicmp(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    int ca = lowcase_ascii(uint8_t(a[i])), cb = lowcase_ascii(uint8_t(b[i]));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

VGK_API int32_t S_srv_stricmp(const char* a, const char* b) { return S_srv_strnicmp(a, b, INT32_MAX); }
VGK_API int32_t S_srv_strcmpi(const char* a, const char* b) { return S_srv_strnicmp(a, b, INT32_MAX); }
VGK_API int32_t S_srv_iskanji1(uint8_t c) { return is_char_lead(c) ? 1 : 0; }
VGK_API int32_t S_utl_iskanji(uint8_t c) { return is_char_lead(c) ? 1 : 0; }
VGK_API int32_t S_utl_iskanji_sjis(uint8_t c) { return is_char_lead(c) ? 1 : 0; }

// ---- search and tokens ----------------------------------------------------

VGK_API char* S_srv_strstr_wild(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  size_t pn = std::strlen(pattern);
  for (const char* t = text;; ++t) {
    size_t i = 0;
    while (i < pn && t[i] != 0 && (pattern[i] == ',' || pattern[i] == t[i])) ++i;
    if (i == pn) return const_cast<char*>(t);
    if (*t == 0) return nullptr;
  }
}

VGK_API int32_t S_srv_utl_dbstrstr(const char* text, const char* pattern, int32_t* pos) {
  if (text == nullptr || pattern == nullptr || text[0] == 0 || pattern[0] == 0) return -1;
  const char* hay = text;
  const char* needle = pattern;
  if (std::strlen(pattern) >= std::strlen(text)) {
    hay = pattern;
    needle = text;
  }
  const char* from = hay;
  for (;;) {
    const char* m = S_srv_strstr_wild(from, needle);
    if (m == nullptr) return -1;
    // Walk hay by characters up to m: a match inside a double-byte
    // character resumes after that character.
    const char* b = hay;
    while (b < m) {
      int w = char_width(b);
      if (b + w > m) break;
      b += w;
    }
    if (b == m) {
      if (pos) *pos = int32_t(m - hay);
      return 0;
    }
    from = b + 2;
  }
}

VGK_API char* S_utl_strtok(char* text, const char* delims, char** cont) {
  if (text == nullptr || text[0] == 0) {
    if (cont) *cont = text;
    return nullptr;
  }
  char* p = text + std::strspn(text, delims);
  char* tok = p;
  p += std::strcspn(p, delims);
  if (*p) *p++ = 0;
  if (cont) *cont = p;
  return tok;
}

// ---- pattern matcher ------------------------------------------------------

VGK_API int32_t S_utl_stcpm1(const char** text, const char** pattern) {
  const char* t = *text;
  const char* p = *pattern;
  int w = char_width(p);
  // t[1] is readable whenever t[0] equals a lead byte (it is non-zero).
  bool equal = t[0] == p[0] && (w == 1 || t[1] == p[1]);
  *text = t + (t[0] ? char_width(t) : 0);
  *pattern = p + w;
  return equal ? -1 : 0;
}

VGK_API int32_t S_utl_stcpmx(const char* text, const char* pattern, const char** start) {
  for (const char* t = text; *t; t += char_width(t)) {
    int32_t n = S_utl_stcpmax(t, pattern);
    if (n > 0) {
      if (start) *start = t;
      return n;
    }
  }
  return 0;
}

VGK_API int32_t S_utl_stcpmax(const char* text, const char* pattern) {
  const char* t = text;
  const char* p = pattern;
  while (*p) {
    if (*p == '*') {
      if (p[1] == 0) return int32_t(t - text) + int32_t(std::strlen(t));
      const char* at = nullptr;
      int32_t n = S_utl_stcpmx(t, p + 1, &at);
      if (n == 0) return 0;
      return int32_t(at - text) + n;
    }
    if (*p == '?') {
      if (*t == 0) return 0;
      t += char_width(t);
      ++p;
      continue;
    }
    if (*t == 0) return 0;
    if (S_utl_stcpm1(&t, &p) == 0) return 0;
  }
  return int32_t(t - text);
}

VGK_API int32_t S_utl_stcpm1_sjis(const char** text, const char** pattern) { return S_utl_stcpm1(text, pattern); }
VGK_API int32_t S_utl_stcpmx_sjis(const char* text, const char* pattern, const char** start) {
  return S_utl_stcpmx(text, pattern, start);
}
VGK_API int32_t S_utl_stcpmax_sjis(const char* text, const char* pattern) { return S_utl_stcpmax(text, pattern); }

// ---- wildcard tests -------------------------------------------------------

VGK_API int32_t S_dwg_vg_wildcheck(const char* name, const char* pattern, int32_t client_flag) {
  if (name == nullptr || pattern == nullptr) return 2;
  size_t n = std::strlen(name);
  if (n != std::strlen(pattern)) return 2;
  char wild = (client_flag & 1) ? '?' : ',';
  for (size_t i = 0; i < n; ++i) {
    if (pattern[i] == wild) continue;
    if (upcase_ascii(uint8_t(name[i])) != upcase_ascii(uint8_t(pattern[i]))) return 2;
  }
  return 1;
}

VGK_API int32_t S_dwg_vg_multiwildcheck(const char* name, const int16_t* field_lengths,
                                        const char* pattern_list, int32_t pattern_type) {
  if (name == nullptr || field_lengths == nullptr || pattern_list == nullptr) return 2;
  std::string list(pattern_list);
  S_srv_strupr(list.data());
  char* cont = list.data();
  const char* np = name;
  for (int i = 0; i < 8; ++i) {
    int len = field_lengths[i];
    if (len < 1 || len > 20) break;
    size_t avail = strnlen(np, size_t(len));
    std::string field(np, avail);
    np += avail;
    char* item = S_utl_strtok(cont, ",", &cont);
    if (item == nullptr) break;
    field = marked_upper(field.c_str());
    std::string pat(item);
    pat.push_back(char(SRVSTR_END_MARKER));
    if (pattern_type == 1) {
      // Byte by byte over the field's length plus its end marker.
      for (size_t k = 0; k < field.size(); ++k) {
        if (k >= pat.size()) return 2;
        if (pat[k] != ',' && pat[k] != field[k]) return 2;
      }
    } else if (S_utl_stcpmax(field.c_str(), pat.c_str()) != int32_t(field.size())) {
      return 2;
    }
  }
  return 1;
}

VGK_API int32_t S_dwg_os_wildcheck(const char* name, const char* pattern) {
  if (name == nullptr || pattern == nullptr) return 2;
  std::string n = marked_upper(name);
  std::string p = marked_upper(pattern);
  return S_utl_stcpmax(n.c_str(), p.c_str()) == int32_t(n.size()) ? 1 : 2;
}

VGK_API int32_t S_dwg_os_multiwildcheck(const char* name, const char* pattern_list) {
  if (name == nullptr || pattern_list == nullptr) return 2;
  std::string n = marked_upper(name);
  std::string list(pattern_list);
  S_srv_strupr(list.data());
  char* cont = list.data();
  for (char* item; (item = S_utl_strtok(cont, ";", &cont)) != nullptr;) {
    std::string p(item);
    p.push_back(char(SRVSTR_END_MARKER));
    if (S_utl_stcpmax(n.c_str(), p.c_str()) == int32_t(n.size())) return 1;
  }
  return 2;
}

VGK_API int32_t S_dwg_filelocation_wildcheck(int32_t format, char* const* items, char* const* patterns) {
  int count = format == 1 ? 5 : format == 2 ? 3 : format == 3 ? 2 : 0;
  for (int i = 0; i < count; ++i) {
    if (items == nullptr || patterns == nullptr || items[i] == nullptr || patterns[i] == nullptr) return 2;
    if (S_dwg_os_wildcheck(items[i], patterns[i]) != 1) return 2;
  }
  return 1;
}

// ---- hex names ------------------------------------------------------------

VGK_API int32_t S_dwg_namectoh(const char* name, char* hex) {
  int i = 0;
  for (; i < 20 && name[i]; ++i) std::snprintf(hex + 2 * i, 3, "%2.2X", uint8_t(name[i]));
  hex[2 * i] = 0;
  return 0;
}

VGK_API int32_t S_dwg_namehtoc(const char* hex, char* name) {
  size_t n = strnlen(hex, 40);
  size_t o = 0;
  for (size_t i = 0; i < n; i += 2) {
    char pair[3] = {hex[i], i + 1 < n ? hex[i + 1] : char(0), 0};
    name[o++] = char(std::strtoul(pair, nullptr, 16));
  }
  name[o] = 0;
  return 0;
}
