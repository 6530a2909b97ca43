// gen_code_tables: writes the national-language code-conversion tables.
//
// Usage: gen_code_tables OUT.inc
//
// For each two-byte language (Japanese, traditional Chinese, Korean,
// simplified Chinese) the common code (CCS) of that language is the
// double-byte part of a host code page that glibc's iconv knows. The host
// page is chosen here, not hard-wired: every candidate of the language is
// tried in a fixed order and the first one whose codes agree with the known
// rows (the blank, full-width A, and for Japanese a kanji and a hiragana) and
// that maps the most native characters wins. Each native two-byte code is
// decoded to Unicode with the native code page and encoded with the host
// page; the host's double-byte blank 0x4040 becomes 0x4140 (the common code's
// own blank). A native character the host page cannot encode keeps its own
// code when that code is still free in the common code, so that every
// native character converts both ways. The output is one list of
// (native, common) pairs per language; the kernel builds both 65536-entry
// tables of the language from the same list at compile time, so the two
// directions cannot disagree. Also written: the full-width table CODE_TBL.
//
// The output depends only on the glibc conversion tables, so it is the same
// on every run.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Converter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Converter(const char* to, const char* from) { cd = iconv_open(to, from); }
  ~Converter() {
    if (ok()) iconv_close(cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
  // Converts in[0..n) whole; nullopt when any byte cannot be converted.
  std::optional<std::string> run(const char* in, size_t n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char out[64];
    char* ip = const_cast<char*>(in);
    char* op = out;
    size_t il = n, ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return std::nullopt;
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return std::nullopt;
    return std::string(out, static_cast<size_t>(op - out));
  }
};

// Unicode scalar of one native two-byte code, or nullopt.
std::optional<uint32_t> decode(Converter& c, uint16_t code) {
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  auto r = c.run(in, 2);
  if (!r || r->size() != 4) return std::nullopt;
  uint32_t u;
  std::memcpy(&u, r->data(), 4);  // UCS-4LE on a little-endian host
  return u;
}

// Double-byte host code of one Unicode scalar (SO hi lo SI), or nullopt.
std::optional<uint16_t> encode_host(Converter& c, uint32_t u) {
  char in[4];
  std::memcpy(in, &u, 4);
  auto r = c.run(in, 4);
  if (!r || r->size() != 4 || (*r)[0] != 0x0E || (*r)[3] != 0x0F) return std::nullopt;
  return static_cast<uint16_t>((static_cast<uint8_t>((*r)[1]) << 8) | static_cast<uint8_t>((*r)[2]));
}

struct Language {
  const char* name;       // table prefix: sjis, big5, ks, gb
  const char* native;     // iconv name of the native code
  const char* alt_native; // second decoding tried when the host page refuses the first (or null)
  std::vector<const char*> hosts;
  uint8_t lead_lo, lead_hi, trail_lo, trail_hi;  // native double-byte ranges
  std::vector<std::pair<uint16_t, uint16_t>> telling;  // native -> common code
};

struct Result {
  std::string host;
  std::vector<std::pair<uint16_t, uint16_t>> pairs;  // sorted by native code
  int mapped = 0, kept = 0, unmapped = 0;
};

constexpr uint16_t kHostBlank = 0x4040;
constexpr uint16_t kCcsBlank = 0x4140;

std::optional<Result> build(const Language& lang, const char* host) {
  Converter dec("UCS-4LE", lang.native);
  Converter enc(host, "UCS-4LE");
  if (!dec.ok() || !enc.ok()) return std::nullopt;
  std::optional<Converter> alt;
  if (lang.alt_native) alt.emplace("UCS-4LE", lang.alt_native);

  Result res;
  res.host = host;
  std::map<uint16_t, uint16_t> fwd;      // native -> ccs
  std::map<uint16_t, uint16_t> taken;    // ccs -> native
  std::vector<uint16_t> refused;
  for (unsigned lead = lang.lead_lo; lead <= lang.lead_hi; ++lead) {
    for (unsigned trail = lang.trail_lo; trail <= lang.trail_hi; ++trail) {
      uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
      auto u = decode(dec, code);
      if (!u) continue;  // not a character of the native code
      std::optional<uint16_t> h = encode_host(enc, *u);
      if (!h && alt && alt->ok()) {
        if (auto u2 = decode(*alt, code)) h = encode_host(enc, *u2);
      }
      if (h && *h == kHostBlank) h = kCcsBlank;
      if (h && *h != kCcsBlank && *h < 0x4141) h.reset();  // not a double-byte character
      if (!h || taken.count(*h)) {
        refused.push_back(code);
        continue;
      }
      fwd[code] = *h;
      taken[*h] = code;
      ++res.mapped;
    }
  }
  // Characters the host page lacks keep their own code where that is free.
  for (uint16_t code : refused) {
    if (!taken.count(code)) {
      fwd[code] = code;
      taken[code] = code;
      ++res.kept;
    } else {
      ++res.unmapped;
    }
  }
  for (auto& [n, c] : fwd) res.pairs.emplace_back(n, c);
  for (auto& [n, c] : lang.telling) {
    auto it = fwd.find(n);
    if (it == fwd.end() || it->second != c) return std::nullopt;
  }
  return res;
}

void emit_pairs(FILE* f, const char* name, const Result& r) {
  std::fprintf(f, "// %s: %d characters through %s, %d keep their own code, %d left unmapped\n",
               name, r.mapped, r.host.c_str(), r.kept, r.unmapped);
  std::fprintf(f, "constexpr CodePair %s_pairs[] = {\n", name);
  int col = 0;
  for (auto& [n, c] : r.pairs) {
    std::fprintf(f, "%s{0x%04X,0x%04X},", col == 0 ? "  " : "", n, c);
    if (++col == 8) {
      std::fputc('\n', f);
      col = 0;
    }
  }
  if (col) std::fputc('\n', f);
  std::fprintf(f, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_code_tables OUT.inc\n");
    return 2;
  }
  const std::vector<Language> langs = {
      {"sjis", "SJIS", "CP932", {"IBM930", "IBM939", "IBM1390", "IBM1399"}, 0x81, 0xEF, 0x40, 0xFC,
       {{0x8140, 0x4140}, {0x8260, 0x42C1}, {0x889F, 0x4867}, {0x829F, 0x4447}}},
      {"big5", "BIG5", nullptr, {"IBM937", "IBM1371"}, 0xA1, 0xF9, 0x40, 0xFE,
       {{0xA140, 0x4140}, {0xA2CF, 0x42C1}}},
      {"ks", "EUC-KR", nullptr, {"IBM933", "IBM1364"}, 0xA1, 0xFE, 0xA1, 0xFE,
       {{0xA1A1, 0x4140}, {0xA3C1, 0x42C1}}},
      {"gb", "GB2312", nullptr, {"IBM935", "IBM1388"}, 0xA1, 0xFE, 0xA1, 0xFE,
       {{0xA1A1, 0x4140}, {0xA3C1, 0x42C1}}},
  };
  std::vector<Result> results;
  std::string sources;
  for (const Language& lang : langs) {
    std::optional<Result> best;
    for (const char* host : lang.hosts) {
      auto r = build(lang, host);
      if (r && (!best || r->mapped > best->mapped)) best = std::move(r);
    }
    if (!best) {
      std::fprintf(stderr, "gen_code_tables: no host code page fits %s\n", lang.name);
      return 1;
    }
    if (!sources.empty()) sources += ", ";
    sources += std::string(lang.native) + " -> " + best->host;
    results.push_back(std::move(*best));
  }

  // Full-width forms of printable ASCII in Shift-JIS (JIS X 0208 rows 1 to 3),
  // with the choices of the system where the JIS set has no full-width form.
  Converter to_sjis("SJIS", "UCS-4LE");
  std::vector<std::pair<uint16_t, uint8_t>> code_tbl;
  for (unsigned c = 0x20; c <= 0x7E; ++c) {
    uint16_t s = 0;
    switch (c) {
      case 0x22: s = 0x818D; break;
      case 0x27: s = 0x818C; break;
      case 0x2D: s = 0x817C; break;
      case 0x5C: s = 0x818F; break;
      case 0x60: s = 0x814D; break;
      case 0x7C: s = 0x8162; break;
      case 0x7E: s = 0x8150; break;
      default: {
        uint32_t u = c == 0x20 ? 0x3000 : c + 0xFEE0;
        char in[4];
        std::memcpy(in, &u, 4);
        auto r = to_sjis.run(in, 4);
        if (!r || r->size() != 2) {
          std::fprintf(stderr, "gen_code_tables: no full-width form of 0x%02X\n", c);
          return 1;
        }
        s = static_cast<uint16_t>(static_cast<uint8_t>((*r)[0]) << 8 | static_cast<uint8_t>((*r)[1]));
      }
    }
    code_tbl.emplace_back(s, static_cast<uint8_t>(c));
  }

  std::string tmp = std::string(argv[1]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::perror(tmp.c_str());
    return 1;
  }
  std::fprintf(f, "// generated by tools/gen_code_tables from glibc iconv (%s); do not edit\n", sources.c_str());
  std::fprintf(f, "//\n// Pairs (native code, common code) per language, sorted by native code.\n");
  std::fprintf(f, "// Included by kernel/text/nls_codetbl.cpp, which declares CodePair and CodeTblPair first.\n\n");
  for (size_t i = 0; i < langs.size(); ++i) emit_pairs(f, langs[i].name, results[i]);
  std::fprintf(f, "const CodeTblPair CODE_TBL[95] = {\n");
  for (size_t i = 0; i < code_tbl.size(); ++i)
    std::fprintf(f, "%s{0x%04X,0x%02X},%s", i % 8 == 0 ? "  " : "", code_tbl[i].first, code_tbl[i].second,
                 i % 8 == 7 ? "\n" : "");
  std::fprintf(f, "\n};\n");
  if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
