// Host names and texts (UTF-8, or the UTF-16 of COM strings) in the ANSI
// code page (VG_CODEPAGE), the form in which the kernel and the drawing
// store take file names and keep texts. One conversion for every program
// that hands a name to them, so that each says the same words for a name
// the code page cannot hold.
#pragma once
#include "win/codepage.h"

#include <string>
#include <string_view>

namespace vgw {

// `text` (`n` UTF-16 units) in the ANSI code page. Characters the code page
// lacks become '?' and clear *exact.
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
  if (exact && replaced) *exact = false;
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
