// Host names and texts (UTF-8, or the UTF-16 of COM strings) in the ANSI
// code page (VG_CODEPAGE), the form in which the kernel and the drawing
// store take file names and keep texts. One conversion for every program
// that hands a name to them, so that each says the same words for a name
// the code page cannot hold; and the code page's texts in the character
// set of the terminal they are shown on.
#pragma once
#include "win/codepage.h"
#include "win/paths.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace vgw {

// `text` (`n` UTF-16 units) in the ANSI code page. *exact is cleared unless
// the result reads back as `text`: a character the code page lacks becomes
// '?', and one it holds only as another (U+00A5 becomes 0x5C, a folder
// separator, under 932; U+203E becomes '~') would name another file.
inline std::string acp_from_utf16(const WCHAR* text, int n, bool* exact = nullptr) {
  if (exact) *exact = true;
  if (n <= 0) return std::string();
  const int size = WideCharToMultiByte(CP_ACP, 0, text, n, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    if (exact) *exact = false;
    return std::string();
  }
  std::string out(static_cast<size_t>(size), '\0');
  BOOL replaced = FALSE;
  WideCharToMultiByte(CP_ACP, 0, text, n, out.data(), size, nullptr, &replaced);
  if (!exact || replaced) {
    if (exact) *exact = false;
    return out;
  }
  const int back = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out.data(), size, nullptr, 0);
  std::u16string again(static_cast<size_t>(back > 0 ? back : 0), u'\0');
  *exact = back == n && MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out.data(), size, again.data(), back) == n &&
           again.compare(0, again.size(), text, static_cast<size_t>(n)) == 0;
  return out;
}

// `utf8` as UTF-16; false when it is not valid UTF-8.
inline bool utf16_from_utf8(std::string_view utf8, std::u16string* wide) {
  wide->clear();
  if (utf8.empty()) return true;
  const int n = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, nullptr, 0);
  if (size <= 0) return false;
  wide->assign(static_cast<size_t>(size), u'\0');
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, wide->data(), size) == size;
}

// `text` (`n` UTF-16 units) as UTF-8.
inline std::string utf8_from_utf16(const WCHAR* text, int n) {
  if (n <= 0) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, n, out.data(), size, nullptr, nullptr);
  return out;
}

// `utf8` in the ANSI code page; false (and *acp unspecified) when it is not
// valid UTF-8 or the code page cannot hold one of its characters.
inline bool acp_from_utf8(std::string_view utf8, std::string* acp) {
  std::u16string wide;
  if (!utf16_from_utf8(utf8, &wide)) return false;
  bool exact = true;
  *acp = acp_from_utf16(wide.data(), static_cast<int>(wide.size()), &exact);
  return exact;
}

// The host file that the kernel and the store open for the host name `path`
// (UTF-8, absolute): the name in the code page, resolved as they resolve
// every name (where a backslash separates folders too). False when the code
// page cannot hold the name or it cannot be resolved.
inline bool opened_file_of(std::string_view path, std::string* host) {
  std::string acp;
  if (!acp_from_utf8(path, &acp)) return false;
  char resolved[4096];
  if (vgw_host_path(acp.c_str(), resolved, sizeof resolved) != 0) return false;
  *host = resolved;
  return true;
}

// Whether the host name `path` (UTF-8, absolute) holds a backslash, which
// the kernel and the store take as a folder separator: they would open
// another file than the one it names (*opened: the file they open). No
// character of a UTF-8 name has a 0x5C byte but the backslash itself.
inline bool opens_another_file(const std::string& path, std::string* opened) {
  if (path.find('\\') == std::string::npos) return false;
  if (!opened_file_of(path, opened)) opened->clear();
  return true;
}

// The words for the name `path` for which the import opens `opened`.
inline std::string another_file_message(std::string_view path, std::string_view opened) {
  return "the name \"" + std::string(path) + "\" holds a backslash, which separates folders to the import: it " +
         (opened.empty() ? std::string("names no file of its own") : "would open " + std::string(opened)) +
         " in its place. Rename the file.";
}

// `acp` (bytes of the ANSI code page) in the code page `to`, a character
// `to` lacks as '?'; `acp` as it is when it cannot be converted.
inline std::string acp_in(UINT to, std::string_view acp) {
  if (acp.empty()) return std::string();
  const int n = static_cast<int>(acp.size());
  const int wide_size = MultiByteToWideChar(CP_ACP, 0, acp.data(), n, nullptr, 0);
  if (wide_size <= 0) return std::string(acp);
  std::u16string wide(static_cast<size_t>(wide_size), u'\0');
  MultiByteToWideChar(CP_ACP, 0, acp.data(), n, wide.data(), wide_size);
  const int size = WideCharToMultiByte(to, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string(acp);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(to, 0, wide.data(), wide_size, out.data(), size, nullptr, nullptr);
  return out;
}

// `acp` (bytes of the ANSI code page) as UTF-8, for words shown to a person.
inline std::string utf8_from_acp(std::string_view acp) { return acp_in(CP_UTF8, acp); }

// The code page of the character set `codeset` (as nl_langinfo(CODESET)
// names it), 0 when the conversion holds none for it. ASCII is 0 too: it is
// what the C locale names, which says nothing of the terminal.
inline UINT code_page_of_charset(std::string_view codeset) {
  std::string name;  // upper case, without '-' and '_': "UTF8", "SHIFTJIS", "CP1252"
  for (const char c : codeset)
    if (c != '-' && c != '_') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "UTF8") return CP_UTF8;
  if (name == "SHIFTJIS" || name == "SJIS" || name == "WINDOWS31J") return 932;  // a Shift-JIS terminal reads 932's bytes
  if (name == "EUCJP") return 20932;
  if (name == "ISO88591") return 28591;
  for (const std::string_view prefix : {std::string_view("CP"), std::string_view("WINDOWS")}) {
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string digits = name.substr(prefix.size());
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return static_cast<UINT>(std::stoul(digits));
  }
  return 0;
}

// The code page of the terminal's character set: the one the environment's
// locale names (LC_ALL, LC_CTYPE, LANG, as setlocale(LC_CTYPE, "") takes
// them; the process's own locale is left as it is), 0 when it names none
// the conversion holds or the locale is not there.
inline UINT terminal_code_page() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return 0;
  const UINT page = code_page_of_charset(nl_langinfo_l(CODESET, locale));
  freelocale(locale);
  return page;
}

// `acp` (bytes of the ANSI code page) in the terminal's character set, for
// words shown to a person: as they are when that is the code page's own or
// not known (text of ASCII alone reads the same in every one).
inline std::string terminal_from_acp(std::string_view acp) {
  if (std::all_of(acp.begin(), acp.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(acp);
  const UINT terminal = terminal_code_page();
  return terminal == 0 || terminal == GetACP() ? std::string(acp) : acp_in(terminal, acp);
}

// The words for the file name `name` (UTF-8) that the code page cannot hold:
// such a name cannot reach the kernel, which works in the code page.
inline std::string unrepresentable_name_message(std::string_view name) {
  return "The file name \"" + std::string(name) + "\" has characters that code page " +
         std::to_string(GetACP()) +
         " cannot hold. Choose a code page that has them with the setting VG_CODEPAGE "
         "(for example 1252 for Western European names) or rename the file.";
}

}  // namespace vgw
