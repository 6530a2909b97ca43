// The system-locale string comparison of the Windows stand-ins:
// CompareStringA and LCMapStringA (LCMAP_SORTKEY) with the flags that
// ignore case, non-spacing marks, kana type and width.
//
// Texts are decoded from the ANSI code page; then, per flag, full-width
// ASCII and half-width katakana become their ordinary forms, hiragana
// become katakana, voiced kana and accented Latin letters lose their marks
// (non-spacing marks are dropped), and letters are upper-cased; the folded
// texts compare in code-point order. Keeps no state.
#include "codepage.h"

#include <cstring>
#include <string>

namespace {

// U+FF61..U+FF9D in their ordinary (full-width) forms.
constexpr char16_t kHalfwidthKana[61] = {0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3};
// Base letters of U+00C0..U+00FF (without their marks).
constexpr unsigned char kLatin1Base[64] = {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xC6, 0x43, 0x45, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49, 0xD0, 0x4E, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0xD7, 0xD8, 0x55, 0x55, 0x55, 0x55, 0x59, 0xDE, 0xDF, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0xE6, 0x63, 0x65, 0x65, 0x65, 0x65, 0x69, 0x69, 0x69, 0x69, 0xF0, 0x6E, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0xF7, 0xF8, 0x75, 0x75, 0x75, 0x75, 0x79, 0xFE, 0x79};

bool is_mark(char32_t c) { return (c >= 0x0300 && c <= 0x036F) || (c >= 0x3099 && c <= 0x309C); }

// The katakana without its voicing mark, or c itself.
char32_t unvoiced(char32_t c) {
  if ((c >= 0x30AC && c <= 0x30C2 && c % 2 == 0) || (c >= 0x30C5 && c <= 0x30C9 && c % 2 == 1)) return c - 1;
  if (c >= 0x30D0 && c <= 0x30DD) {
    const int k = int(c - 0x30CF) % 3;  // 1 voiced, 2 semi-voiced, 0 plain
    return k == 0 ? c : c - char32_t(k);
  }
  if (c == 0x30F4) return 0x30A6;
  if (c >= 0x30F7 && c <= 0x30FA) return c - 8;
  if (c == 0x30FE) return 0x30FD;
  return c;
}

char32_t upper(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return c - 0x20;  // Greek
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;                  // Cyrillic
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  return c;
}

// The folded code points of a code-page text; false when it cannot be
// decoded.
bool fold(LPCSTR text, int len, DWORD flags, std::u32string* out) {
  out->clear();
  if (len < 0) len = static_cast<int>(std::strlen(text));
  if (len == 0) return true;
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, len, nullptr, 0);
  if (n <= 0) return false;
  std::u16string w(static_cast<size_t>(n), u'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, len, w.data(), n) != n) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
    if (flags & NORM_IGNOREWIDTH) {
      if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
      else if (c == 0x3000) c = 0x20;
      else if (c >= 0xFF61 && c <= 0xFF9D) c = kHalfwidthKana[c - 0xFF61];
      else if (c == 0xFF9E || c == 0xFF9F) c = c - 0xFF9E + 0x3099;
    }
    if ((flags & NORM_IGNOREKANATYPE) && ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E)) c += 0x60;
    if (flags & NORM_IGNORENONSPACE) {
      if (is_mark(c)) continue;
      if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) c = kLatin1Base[c - 0xC0];
      c = unvoiced(c);
    }
    if (flags & NORM_IGNORECASE) c = upper(c);
    out->push_back(c);
  }
  return true;
}

}  // namespace

VGW_API int CompareStringA(LCID, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                           int cchCount2) {
  if (lpString1 == nullptr || lpString2 == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u32string a, b;
  if (!fold(lpString1, cchCount1, dwCmpFlags, &a) || !fold(lpString2, cchCount2, dwCmpFlags, &b)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  const int r = a.compare(b);
  return r < 0 ? CSTR_LESS_THAN : (r == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN);
}

VGW_API int LCMapStringA(LCID, DWORD dwMapFlags, LPCSTR lpSrcStr, int cchSrc, LPSTR lpDestStr, int cchDest) {
  if (lpSrcStr == nullptr || !(dwMapFlags & LCMAP_SORTKEY) || cchDest < 0 || (cchDest > 0 && !lpDestStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u32string folded;
  if (!fold(lpSrcStr, cchSrc, dwMapFlags, &folded)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // Three bytes per code point, big-endian, then a zero byte: two keys
  // compared as byte strings of their lengths (a prefix first) are ordered
  // as CompareStringA orders their texts.
  std::string key;
  for (char32_t c : folded) {
    key += static_cast<char>((c >> 16) & 0xFF);
    key += static_cast<char>((c >> 8) & 0xFF);
    key += static_cast<char>(c & 0xFF);
  }
  const int need = static_cast<int>(key.size()) + 1;
  if (cchDest == 0) return need;
  if (cchDest < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpDestStr, key.c_str(), static_cast<size_t>(need));
  return need;
}
