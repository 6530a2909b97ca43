// Host names and texts (UTF-8, or the UTF-16 of COM strings) in the ANSI
// code page (VG_CODEPAGE), the form in which the kernel and the drawing
// store take file names and keep texts. One conversion for every program
// that hands a name to them, so that each says the same words for a name
// the code page cannot hold.
#pragma once
#include "win/codepage.h"
#include "win/paths.h"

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

// `acp` (bytes of the ANSI code page) as UTF-8, for words shown to a person.
inline std::string utf8_from_acp(std::string_view acp) {
  if (acp.empty()) return std::string();
  const int n = static_cast<int>(acp.size());
  const int wide_size = MultiByteToWideChar(CP_ACP, 0, acp.data(), n, nullptr, 0);
  if (wide_size <= 0) return std::string(acp);
  std::u16string wide(static_cast<size_t>(wide_size), u'\0');
  MultiByteToWideChar(CP_ACP, 0, acp.data(), n, wide.data(), wide_size);
  return utf8_from_utf16(wide.data(), wide_size);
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
