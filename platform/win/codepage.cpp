// Code page answers and conversions (iconv) of the Windows stand-ins, and the
// double-byte-aware name folding the path resolver and the settings store
// share.
//
// Reads the environment variable VG_CODEPAGE on every call; keeps no state.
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

static UINT code_page_setting() {
  const char* v = std::getenv("VG_CODEPAGE");
  if (!v || !*v) return 932;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end || n <= 0 || n > 65535) return 932;
  return static_cast<UINT>(n);
}

VGW_API UINT GetACP(void) { return code_page_setting(); }
VGW_API UINT GetOEMCP(void) { return code_page_setting(); }
VGW_API UINT GetConsoleCP(void) { return code_page_setting(); }
VGW_API UINT GetConsoleOutputCP(void) { return code_page_setting(); }

static UINT real_cp(UINT cp) { return (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP) ? GetACP() : cp; }

VGW_API BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE c) {
  switch (real_cp(CodePage)) {
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return FALSE;
  }
}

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

static std::string iconv_name(UINT cp) {
  switch (cp) {
    case CP_UTF8: return "UTF-8";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 51932: return "EUC-JP";
    case 20932: return "EUC-JP";
    default: return "CP" + std::to_string(cp);
  }
}

// Code pages whose characters 0..127 are those of ASCII, one byte each way:
// text of those characters alone is converted without a converter (whose
// first use in a process loads the system's conversion modules).
static bool ascii_compatible(UINT cp) {
  switch (cp) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1252:
    case CP_UTF8:
    case 20127:
    case 28591:
    case 20932:
    case 51932: return true;
    default: return false;
  }
}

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
  const UINT cp = real_cp(CodePage);
  std::u16string out;
  if (ascii_compatible(cp) && std::all_of(src, src + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(src, src + n);
    n = 0;
  }
  std::optional<Iconv> cv;
  if (n) cv.emplace("UTF-16LE", iconv_name(cp));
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
  UINT cp = real_cp(CodePage);
  const char* defc = lpDefaultChar ? lpDefaultChar : "?";
  bool used_default = false;
  std::string out;
  if (ascii_compatible(cp) && std::all_of(src, src + n, [](char16_t c) { return c < 0x80; })) {
    out.assign(src, src + n);
    n = 0;
  }
  std::optional<Iconv> cv;
  if (n) cv.emplace(iconv_name(cp), "UTF-16LE");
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
      if (cp == CP_UTF8 && (dwFlags & WC_ERR_INVALID_CHARS)) {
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

// A host name (UTF-8) in the code page. The name is exact when its bytes
// read back as the name: a character the code page lacks, or holds only as
// another one (U+00A5 becomes 0x5C, a folder separator, under 932), becomes
// '?', so that no name reaches another file. Characters that each read back
// as themselves but not together (a letter and a combining mark that read
// back as one letter under 1258) make the name inexact as well.
std::string to_code_page(const std::string& in, const std::string& page, bool* exact) {
  Iconv to(page, "UTF-8"), back("UTF-8", page);
  if (!to.ok() || !back.ok()) return in;
  std::string out, again;
  if (convert_all(to, in, &out) && convert_all(back, out, &again) && again == in) return out;
  out.clear();
  std::string bytes;
  for (size_t at = 0; at < in.size();) {
    const size_t n = std::min(utf8_length(static_cast<unsigned char>(in[at])), in.size() - at);
    const std::string_view one(in.data() + at, n);
    if (convert_all(to, one, &bytes) && convert_all(back, bytes, &again) && again == one) {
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
// converting to UTF-8. *exact is false when anything was replaced.
std::string convert(const std::string& in, bool from_utf8, bool* exact) {
  *exact = true;
  const UINT cp = GetACP();
  if (is_ascii(in) || cp == CP_UTF8) return in;
  const std::string page = iconv_name(cp);
  if (from_utf8) return to_code_page(in, page, exact);
  Iconv cv("UTF-8", page);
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
