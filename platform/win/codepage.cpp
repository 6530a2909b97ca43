// Code page answers and conversions (iconv) of the Windows stand-ins, and the
// double-byte-aware name folding the path resolver and the settings store
// share.
//
// Reads the environment variable VG_CODEPAGE on every call; keeps no state.
// A setting that names no code page of the table is none (GetACP answers
// 0), never the default: every conversion refuses it.
#include "codepage.h"

#include "internal.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The code pages the stand-ins take, each with the system converter that
// gives its characters, whether that converter reads every byte below 0x80
// as the ASCII character, and the first bytes of its two-byte characters.
// The path splitter keeps such a byte and the one after it together, and the
// conversion reads them as one character: this one table serves both, so
// that they agree on where a character ends (code page 1361 writes U+ACA6
// as 0x89 0x5C: one character, not 0x89 and a folder separator). Code
// pages whose characters of several bytes are all bytes of 0x80 and above
// (EUC-JP, UTF-8) need no lead bytes for that. A code page not here is
// refused by the conversions, as Windows refuses one it does not have.
struct ByteRange {
  unsigned char first = 1, last = 0;  // empty unless given
};
struct Page {
  UINT id;
  const char* converter;
  // Bytes 0x00-0x7F are the ASCII characters to the converter: text of those
  // alone is converted without it (whose first use in a process loads the
  // system's conversion modules).
  bool ascii;
  ByteRange leads[3];
};
constexpr Page kCodePages[] = {
    {437, "CP437", true, {}},
    {737, "CP737", true, {}},
    {775, "CP775", true, {}},
    {850, "CP850", true, {}},
    {852, "CP852", true, {}},
    {855, "CP855", true, {}},
    {857, "CP857", true, {}},
    {858, "CP858", true, {}},
    {860, "CP860", true, {}},
    {861, "CP861", true, {}},
    {862, "CP862", true, {}},
    {863, "CP863", true, {}},
    {864, "CP864", false, {}},  // 0x25 is the Arabic percent sign
    {865, "CP865", true, {}},
    {866, "CP866", true, {}},
    {869, "CP869", true, {}},
    {874, "CP874", true, {}},
    {932, "CP932", true, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {936, "CP936", true, {{0x81, 0xFE}}},
    {949, "CP949", true, {{0x81, 0xFE}}},
    {950, "CP950", true, {{0x81, 0xFE}}},
    {1250, "CP1250", true, {}},
    {1251, "CP1251", true, {}},
    {1252, "CP1252", true, {}},
    {1253, "CP1253", true, {}},
    {1254, "CP1254", true, {}},
    {1255, "CP1255", true, {}},
    {1256, "CP1256", true, {}},
    {1257, "CP1257", true, {}},
    {1258, "CP1258", true, {}},
    {1361, "CP1361", false, {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}}},  // 0x5C is the won sign
    {20127, "ASCII", true, {}},
    {20932, "EUC-JP", true, {}},
    {28591, "ISO-8859-1", true, {}},
    {51932, "EUC-JP", true, {}},
    {CP_UTF8, "UTF-8", true, {}},
};

const Page* page_of(UINT cp) {
  for (const Page& page : kCodePages)
    if (page.id == cp) return &page;
  return nullptr;
}

// The code page of the setting: the default when it is unset or empty; the
// page whose number it is, written as that number alone; else none (0), so
// that every conversion refuses it and the refusal quotes the setting, as
// for a page not in the table: "0", "garbage", "1252 " (a blank after it)
// and "037" mean no page, never the default.
UINT code_page_setting() {
  const char* v = std::getenv("VG_CODEPAGE");
  if (!v || !*v) return 932;
  UINT n = 0;
  for (const char* p = v; *p; ++p) {
    if (*p < '0' || *p > '9' || (p == v && *p == '0') || p - v >= 5) return 0;
    n = n * 10 + static_cast<UINT>(*p - '0');
  }
  return page_of(n) ? n : 0;
}

}  // namespace

VGW_API UINT GetACP(void) { return code_page_setting(); }
VGW_API UINT GetOEMCP(void) { return code_page_setting(); }
VGW_API UINT GetConsoleCP(void) { return code_page_setting(); }
VGW_API UINT GetConsoleOutputCP(void) { return code_page_setting(); }

static UINT real_cp(UINT cp) { return (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP) ? GetACP() : cp; }

namespace {

const Page* code_page(UINT cp) { return page_of(real_cp(cp)); }

bool is_lead(const Page* page, unsigned char c) {
  if (page)
    for (const ByteRange& r : page->leads)
      if (c >= r.first && c <= r.last) return true;
  return false;
}

}  // namespace

// The values that name the process's code page are no code page themselves.
VGW_API BOOL IsValidCodePage(UINT CodePage) { return real_cp(CodePage) == CodePage && code_page(CodePage); }

VGW_API BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE c) { return is_lead(code_page(CodePage), c); }

VGW_API BOOL IsDBCSLeadByte(BYTE c) { return IsDBCSLeadByteEx(CP_ACP, c); }

namespace vgw {

bool is_lead_byte(unsigned char c) { return IsDBCSLeadByteEx(CP_ACP, c) != 0; }

std::string fold_name(const char* s, size_t n) {
  std::string out(s, n);
  UINT cp = GetACP();
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (IsDBCSLeadByteEx(cp, c) && i + 1 < n) {
      ++i;  // keep the pair whole
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

}  // namespace vgw

namespace {
struct Iconv {
  iconv_t cd;
  Iconv(const std::string& to, const std::string& from) : cd(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};
}  // namespace

VGW_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR src, int cb, LPWSTR dst, int cch) {
  if (!src || cb == 0 || cb < -1 || cch < 0 || (cch > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = cb == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cb);
  const Page* page = code_page(CodePage);
  if (!page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string out;
  if (page->ascii && std::all_of(src, src + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(src, src + n);
    n = 0;
  }
  std::optional<Iconv> cv;
  if (n) cv.emplace("UTF-16LE", page->converter);
  if (cv && !cv->ok()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char16_t buf[256];
  // What the converter holds back (a letter that a combining mark may follow,
  // under 1255 and 1258) is given up at the end and before an invalid byte.
  auto give_up_held = [&] {
    char* o = reinterpret_cast<char*>(buf);
    size_t oleft = sizeof buf;
    iconv(cv->cd, nullptr, nullptr, &o, &oleft);
    out.append(buf, (sizeof buf - oleft) / 2);
  };
  char* in = const_cast<char*>(src);
  size_t inleft = n;
  while (inleft > 0) {
    char* o = reinterpret_cast<char*>(buf);
    size_t oleft = sizeof buf;
    size_t r = iconv(cv->cd, &in, &inleft, &o, &oleft);
    out.append(buf, (sizeof buf - oleft) / 2);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (dwFlags & MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      give_up_held();
      out.push_back(u'\uFFFD');  // invalid or truncated sequence: skip one byte
      ++in;
      --inleft;
    }
  }
  if (cv) give_up_held();
  if (cch == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cch)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

VGW_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR src, int cch, LPSTR dst, int cb,
                                LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (!src || cch == 0 || cch < -1 || cb < 0 || (cb > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (cch == -1) {
    while (src[n]) ++n;
    ++n;
  } else {
    n = static_cast<size_t>(cch);
  }
  const Page* page = code_page(CodePage);
  if (!page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* defc = lpDefaultChar ? lpDefaultChar : "?";
  bool used_default = false;
  std::string out;
  if (page->ascii && std::all_of(src, src + n, [](char16_t c) { return c < 0x80; })) {
    out.assign(src, src + n);
    n = 0;
  }
  std::optional<Iconv> cv;
  if (n) cv.emplace(page->converter, "UTF-16LE");
  if (cv && !cv->ok()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char buf[512];
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(src));
  size_t inleft = n * 2;
  while (inleft > 0) {
    char* o = buf;
    size_t oleft = sizeof buf;
    size_t r = iconv(cv->cd, &in, &inleft, &o, &oleft);
    out.append(buf, sizeof buf - oleft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (page->id == CP_UTF8 && (dwFlags & WC_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      out += defc;
      used_default = true;
      // skip one code unit, or a whole surrogate pair
      auto u = static_cast<char16_t>(static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8));
      size_t skip = (u >= 0xD800 && u <= 0xDBFF && inleft >= 4) ? 4 : 2;
      in += skip;
      inleft -= skip;
      iconv(cv->cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used_default ? TRUE : FALSE;
  if (cb == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cb)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

// ---- names at the boundary to the host file system ------------------------------

namespace {

bool is_ascii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
size_t utf8_length(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

// Converts all of `in` with `cv` from its initial state, what the converter
// holds back given up at the end; false when a sequence cannot be converted.
bool convert_all(const Iconv& cv, std::string_view in, std::string* out) {
  out->clear();
  iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
  char buf[256];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char* o;
  size_t oleft;
  while (left > 0) {
    o = buf;
    oleft = sizeof buf;
    const size_t r = iconv(cv.cd, &src, &left, &o, &oleft);
    out->append(buf, sizeof buf - oleft);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  o = buf;
  oleft = sizeof buf;
  if (iconv(cv.cd, nullptr, nullptr, &o, &oleft) == static_cast<size_t>(-1)) return false;
  out->append(buf, sizeof buf - oleft);
  return true;
}

// Whether the bytes below 0x80 of `text` (code page `page`) that are no
// second byte of a two-byte character read back, with `back`, as the ASCII
// characters they are to the path splitter.
bool ascii_reads_as_ascii(const Page& page, const Iconv& back, std::string_view text) {
  if (page.ascii) return true;
  std::string ascii, again;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_lead(&page, c) && i + 1 < text.size())
      ++i;
    else if (c < 0x80)
      ascii += text[i];
  }
  return ascii.empty() || (convert_all(back, ascii, &again) && again == ascii);
}

// A host name (UTF-8) in the code page. The name is exact when its bytes
// read back as the name and the path splitter reads them so too: a
// character the code page lacks, or holds only as another one (U+00A5
// becomes 0x5C, a folder separator, under 932; U+20A9 is 0x5C under 1361,
// which the splitter takes for a folder separator), becomes '?', so that no
// name reaches another file. Characters that each read back as themselves
// but not together (a letter and a combining mark that read back as one
// letter under 1258) make the name inexact as well.
std::string to_code_page(const std::string& in, const Page& page, bool* exact) {
  Iconv to(page.converter, "UTF-8"), back("UTF-8", page.converter);
  if (!to.ok() || !back.ok()) return in;
  std::string out, again;
  auto held = [&](std::string_view text, std::string* bytes) {
    return convert_all(to, text, bytes) && convert_all(back, *bytes, &again) && again == text &&
           ascii_reads_as_ascii(page, back, *bytes);
  };
  if (held(in, &out)) return out;
  out.clear();
  std::string bytes;
  for (size_t at = 0; at < in.size();) {
    const size_t n = std::min(utf8_length(static_cast<unsigned char>(in[at])), in.size() - at);
    const std::string_view one(in.data() + at, n);
    if (held(one, &bytes)) {
      out += bytes;
    } else {
      out += '?';
      *exact = false;
    }
    at += n;
  }
  if (*exact) *exact = convert_all(back, out, &again) && again == in;
  return out;
}

// Converts between a code page and UTF-8: to the code page as
// to_code_page does; a byte the code page does not know stays as it is when
// converting to UTF-8. ASCII stays as it is, as the path splitter reads it.
// *exact is false when anything was replaced.
std::string convert(const std::string& in, bool from_utf8, bool* exact) {
  *exact = true;
  const Page* page = code_page(CP_ACP);
  if (is_ascii(in) || !page || page->id == CP_UTF8) return in;
  if (from_utf8) return to_code_page(in, *page, exact);
  Iconv cv("UTF-8", page->converter);
  if (!cv.ok()) return in;
  std::string out;
  char buf[256];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  // What the converter holds back is given up at the end and before a byte
  // it does not know.
  auto give_up_held = [&] {
    char* o = buf;
    size_t oleft = sizeof buf;
    iconv(cv.cd, nullptr, nullptr, &o, &oleft);
    out.append(buf, sizeof buf - oleft);
  };
  while (left > 0) {
    char* o = buf;
    size_t oleft = sizeof buf;
    const size_t r = iconv(cv.cd, &src, &left, &o, &oleft);
    out.append(buf, sizeof buf - oleft);
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    give_up_held();
    out += *src;  // unknown to the code page: passed on as it is
    ++src;
    --left;
  }
  give_up_held();
  return out;
}

}  // namespace

namespace vgw {

std::string host_name_of(const std::string& ansi) {
  bool exact;
  return convert(ansi, false, &exact);
}

bool ansi_name_of(const std::string& host, std::string* ansi) {
  bool exact;
  *ansi = convert(host, true, &exact);
  return exact;
}

}  // namespace vgw

VGW_API BOOL vgw_ascii_bytes_are_ascii(UINT CodePage, LPCSTR text, int n) {
  const Page* page = code_page(CodePage);
  if (!page || page->ascii || !text || n <= 0) return TRUE;
  const Iconv back("UTF-8", page->converter);
  return back.ok() && ascii_reads_as_ascii(*page, back, std::string_view(text, static_cast<size_t>(n)));
}
