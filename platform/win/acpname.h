// Host names and texts (UTF-8, or the UTF-16 of COM strings) in the ANSI
// code page (VG_CODEPAGE), the form in which the kernel and the drawing
// store take file names and keep texts. One conversion for every program
// that hands a name to them, so that each says the same words for a name
// the code page cannot hold, or that is longer than the drawing store
// holds; and the code page's texts in the character set of the terminal
// they are shown on.
#pragma once
#include "win/codepage.h"
#include "win/paths.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vgw {

// `text` (`n` UTF-16 units) in the code page `page`. *exact is cleared
// unless the result reads back as `text`, as the converter and the path
// splitter read it: a character the code page lacks becomes '?', and one it
// holds only as another (U+00A5 becomes 0x5C, a folder separator, under 932;
// U+203E becomes '~'; U+20A9 is 0x5C under 1361, which the converter reads
// as U+20A9 but the splitter as a folder separator) would name another file.
inline std::string text_in_page(UINT page, const WCHAR* text, int n, bool* exact = nullptr) {
  if (exact) *exact = true;
  if (n <= 0) return std::string();
  const int size = WideCharToMultiByte(page, 0, text, n, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    if (exact) *exact = false;
    return std::string();
  }
  std::string out(static_cast<size_t>(size), '\0');
  BOOL replaced = FALSE;
  WideCharToMultiByte(page, 0, text, n, out.data(), size, nullptr, &replaced);
  if (!exact || replaced) {
    if (exact) *exact = false;
    return out;
  }
  const int back = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, out.data(), size, nullptr, 0);
  std::u16string again(static_cast<size_t>(back > 0 ? back : 0), u'\0');
  *exact = back == n && MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, out.data(), size, again.data(), back) == n &&
           again.compare(0, again.size(), text, static_cast<size_t>(n)) == 0 &&
           vgw_ascii_bytes_are_ascii(page, out.data(), size);
  return out;
}

// `text` (`n` UTF-16 units) in the ANSI code page, as text_in_page.
inline std::string acp_from_utf16(const WCHAR* text, int n, bool* exact = nullptr) {
  return text_in_page(CP_ACP, text, n, exact);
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

// Whether two absolute host names name the same path, part for part (an
// empty part, as in "a//b" or at the end, is no part).
inline bool same_parts(std::string_view a, std::string_view b) {
  auto next = [](std::string_view& s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    const size_t end = std::min(s.find('/'), s.size());
    const std::string_view part = s.substr(0, end);
    s.remove_prefix(end);
    return part;
  };
  for (;;) {
    const std::string_view x = next(a), y = next(b);
    if (x != y) return false;
    if (x.empty()) return true;
  }
}

// Whether the kernel and the store would open another file than the one the
// host name `path` (UTF-8, absolute) names (*opened: the file they open, ""
// when the name cannot be resolved): its bytes in the code page, resolved as
// they resolve names (a backslash separates folders to them), must name the
// very path. A name that cannot be resolved (the code page cannot hold it,
// which acp_from_utf8 says) opens another file only when it holds a
// backslash.
inline bool opens_another_file(const std::string& path, std::string* opened) {
  if (opened_file_of(path, opened)) return !same_parts(path, *opened);
  opened->clear();
  return path.find('\\') != std::string::npos;
}

// What a name refused for what it holds names: a file that is there, which
// the user may rename, or a file still to be made (a new file, or one a
// writer replaces), for which the user chooses another name.
enum class NameOf { existing_file, new_file };

// The words for the name `path` (of `of`) for which the import opens
// `opened`.
inline std::string another_file_message(std::string_view path, std::string_view opened,
                                        NameOf of = NameOf::existing_file) {
  const bool made = of == NameOf::existing_file;
  const std::string in_place =
      opened.empty() ? std::string("names no file of its own") : "would open " + std::string(opened) + " in its place";
  if (path.find('\\') != std::string_view::npos)
    return "the name \"" + std::string(path) + "\" holds a backslash, which separates folders to the import: it " +
           in_place + (made ? ". Rename the file." : ". Choose a name without a backslash.");
  return "the import reads the name \"" + std::string(path) + "\" in code page " + std::to_string(GetACP()) +
         " as another one: it " + in_place + (made ? ". Rename the file." : ". Choose another name.");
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

// What the import reads for the `n` bytes `acp` of the code page: a byte
// below 0x80 alone is the ASCII character to the path splitter, whatever the
// converter makes of it.
inline std::u16string import_reading(const char* acp, int n) {
  if (n == 1 && static_cast<unsigned char>(acp[0]) < 0x80) return std::u16string(1, static_cast<char16_t>(acp[0]));
  const int size = MultiByteToWideChar(CP_ACP, 0, acp, n, nullptr, 0);
  std::u16string wide(static_cast<size_t>(size > 0 ? size : 0), u'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, acp, n, wide.data(), size);
  return wide;
}

// Whether the code page holds `text` (a character or two) as itself;
// *read_as receives what the import would read in its place, empty when the
// code page lacks a character of it.
inline bool holds_as_itself(std::u16string_view text, std::u16string* read_as) {
  read_as->clear();
  char bytes[32];
  BOOL replaced = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes, sizeof bytes,
                                    nullptr, &replaced);
  if (n <= 0 || replaced) return false;
  *read_as = import_reading(bytes, n);
  return *read_as == text;
}

// "ü" (U+00FC): a text and its code points, for words shown to a person.
inline std::string shown_with_code_points(std::u16string_view text) {
  std::string points;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
    points += (points.empty() ? "" : " ") + std::string(hex);
  }
  return "\"" + utf8_from_utf16(text.data(), static_cast<int>(text.size())) + "\" (" + points + ")";
}

// The first character of `utf8` that the ANSI code page cannot hold as
// itself, said for a person: the character and what the import would read
// in its place (under 932: "¥" (U+00A5), which the import would read as
// "\" (U+005C)), or, where each character alone is held but a letter and the
// combining mark after it read back as one letter (under 1258), that they
// are a decomposed form. *decomposed tells which; "" when every character
// is held, or the text is not UTF-8.
inline std::string unheld_character(std::string_view utf8, bool* decomposed) {
  *decomposed = false;
  std::u16string wide, read_as;
  if (!utf16_from_utf8(utf8, &wide)) return "";
  auto length_at = [&](size_t i) { return wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() ? 2 : 1; };
  for (size_t i = 0; i < wide.size(); i += length_at(i)) {
    const std::u16string_view one(wide.data() + i, length_at(i));
    if (holds_as_itself(one, &read_as)) continue;
    return shown_with_code_points(one) +
           (read_as.empty() ? std::string() : ", which the import would read as " + shown_with_code_points(read_as));
  }
  for (size_t i = 0; i < wide.size(); i += length_at(i)) {
    const size_t first = length_at(i);
    if (i + first >= wide.size()) break;
    const std::u16string_view pair(wide.data() + i, first + length_at(i + first));
    if (holds_as_itself(pair, &read_as)) continue;
    *decomposed = true;
    return shown_with_code_points(pair.substr(0, first)) + " followed by the combining mark " +
           shown_with_code_points(pair.substr(first)) + ", which the import would read as " +
           shown_with_code_points(read_as);
  }
  return "";
}

// The code pages the conversions take, the Windows pages of the most used
// languages first, then the DOS pages and the rest: the one a refusal
// suggests is the first that holds the whole text. UTF-8 comes last: it
// holds every name, and a page of the name's own language is the nearer
// choice where there is one.
inline constexpr UINT kSuggestedCodePages[] = {
    1252, 932, 936, 949, 950, 1251, 1250, 1253, 1254, 1255, 1256, 1257, 1258, 874,   1361,  437,   850,   852,
    855,  857, 858, 860, 861, 862,  863,  864,  865,  866,  869,  737,  775,  20127, 28591, 20932, 51932, CP_UTF8};

// The first of kSuggestedCodePages that holds all of `utf8` as itself
// (text_in_page), 0 when none does or it is not UTF-8.
inline UINT code_page_holding(std::string_view utf8) {
  std::u16string wide;
  if (!utf16_from_utf8(utf8, &wide)) return 0;
  for (const UINT page : kSuggestedCodePages) {
    bool exact = false;
    (void)text_in_page(page, wide.data(), static_cast<int>(wide.size()), &exact);
    if (exact) return page;
  }
  return 0;
}

// What to do about `utf8` (`whole`: how the words call it, "the name"), a
// text the code page cannot hold: set a code page that holds every
// character of it, naming one, or else do `otherwise` ("rename the file";
// "" for nothing else); where no code page holds it, that is said.
inline std::string code_page_advice(std::string_view utf8, const std::string& whole, std::string_view otherwise) {
  const UINT page = code_page_holding(utf8);
  const std::string other(otherwise);
  if (page == 0)
    return "No code page the import converts names in holds every character of " + whole +
           (other.empty() ? "." : ": " + other + ".");
  return "Choose a code page that holds every character of " + whole + " with the setting VG_CODEPAGE, for example " +
         std::to_string(page) + (other.empty() ? "." : ", or " + other + ".");
}

// The words for a setting VG_CODEPAGE that names no code page the
// conversions take (GetACP answers 0), the setting quoted as it stands, and
// what it takes: a sentence of its own. Whatever is converted, the setting
// alone is the cause: no name or text is converted under it.
inline std::string code_page_setting_refusal() {
  const char* setting = std::getenv("VG_CODEPAGE");
  return "The setting VG_CODEPAGE \"" + std::string(setting ? setting : "") +
         "\" names no code page: it takes the number of one alone, for example 932, 1252 or 65001, and is 932 "
         "when it is not set.";
}

// The words for the file name `name` (UTF-8) that the code page cannot hold
// as itself: such a name cannot reach the kernel, which works in the code
// page. They name the first character the code page cannot hold, and say
// when the cause is a decomposed form, and what to do about the name of
// `of`; where the setting names no code page the conversions take, they
// speak of the setting alone.
inline std::string unrepresentable_name_message(std::string_view name, NameOf of = NameOf::existing_file) {
  const UINT cp = GetACP();
  if (!IsValidCodePage(cp)) return code_page_setting_refusal();
  const bool made = of == NameOf::existing_file;
  const std::string page = std::to_string(cp), head = "The file name \"" + std::string(name) + "\" ";
  std::u16string wide;
  if (!utf16_from_utf8(name, &wide))
    return head + "is not UTF-8 text, which the import needs to convert it to code page " + page +
           (made ? ". Rename the file." : ". Choose another name.");
  bool decomposed = false;
  const std::string character = unheld_character(name, &decomposed);
  if (decomposed)
    return head + "is in a decomposed form, which code page " + page + " cannot hold: " + character +
           (made ? ". Rename the file" : ". Name it") + " with each letter and its mark composed as one character.";
  const char* otherwise = made ? "rename the file" : "choose another name";
  if (!character.empty())
    return head + "has a character that code page " + page + " cannot hold: " + character + ". " +
           code_page_advice(name, "the name", otherwise);
  return head + "has characters that code page " + page + " cannot hold. " +
         code_page_advice(name, "the name", otherwise);
}

// The longest folder and file name of a drawing that the drawing store
// holds, in bytes of the code page: a folder with the separator that ends
// it (the store joins it to the name; the kernel's SRVSTR_DIR_MAX), and a
// name with its extension (the data manager's record of the file holds
// that much; the kernel's KZ_OS_NAME_MAX). Linux opens longer ones.
inline constexpr size_t kStoreFolderMax = 255;
inline constexpr size_t kStoreNameMax = 40;

// The length of `text` (UTF-8), `bytes` long in the code page, in words:
// "12 characters long" where each character is one byte there, else "14
// bytes long in code page 932".
inline std::string code_page_length(std::string_view text, size_t bytes) {
  const auto characters =
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  return static_cast<size_t>(characters) == bytes
             ? std::to_string(bytes) + " characters long"
             : std::to_string(bytes) + " bytes long in code page " + std::to_string(GetACP());
}

// The words for the host name `path` (UTF-8, absolute; `acp` in the code
// page) whose folder or file name is longer than the drawing store holds,
// with the length, the limit and what to do about the name of `of`; ""
// when it holds both. A length counts bytes of the code page, said as
// characters where each is one byte.
inline std::string store_length_refusal(std::string_view path, std::string_view acp,
                                        NameOf of = NameOf::existing_file) {
  const bool made = of == NameOf::existing_file;
  // (No byte of a code page's character of two bytes is a slash.)
  const size_t folder = acp.rfind('/') + 1;  // the folder's bytes with the slash that ends it
  const size_t name = acp.size() - folder;
  const size_t slash = path.rfind('/');
  if (folder > kStoreFolderMax) {
    const std::string_view dir = path.substr(0, slash);
    return "the folder \"" + std::string(dir) + "\" is " + code_page_length(dir, folder - 1) + ", more than the " +
           std::to_string(kStoreFolderMax - 1) + " the drawing store holds. " +
           (made ? "Move the file to" : "Choose") + " a folder with a shorter path.";
  }
  if (name > kStoreNameMax) {
    const std::string_view base = path.substr(slash + 1);
    return "the file name \"" + std::string(base) + "\" is " + code_page_length(base, name) +
           " with its extension, more than the " + std::to_string(kStoreNameMax) +
           " the drawing store holds. " + (made ? "Rename the file." : "Choose a shorter name.");
  }
  return "";
}

// Why the kernel and the store would not open the very file that the host
// name `path` (UTF-8, absolute) names: the words for a name the code page
// cannot hold as itself (said of `given`, the name as the user gave it,
// when that is what it cannot hold), for one for which they would open
// another file, or for a folder or file name longer than the drawing store
// holds (store_length_refusal), each with what to do about the name of
// `of`. "" when they open that file. *opened: the file they open (`path`
// when it cannot be resolved), "" when none.
inline std::string name_refusal(const std::string& path, const std::string& given, std::string* opened,
                                NameOf of = NameOf::existing_file) {
  std::string acp;
  opened->clear();
  if (!acp_from_utf8(path, &acp)) return unrepresentable_name_message(acp_from_utf8(given, &acp) ? path : given, of);
  if (opens_another_file(path, opened)) return another_file_message(path, *opened, of);
  if (std::string words = store_length_refusal(path, acp, of); !words.empty()) return words;
  if (opened->empty()) *opened = path;
  return "";
}

}  // namespace vgw
