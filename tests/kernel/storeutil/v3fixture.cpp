// Hand-built version-3 drafting files for tests (see v3fixture.h).
#include "v3fixture.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace v3fix {
namespace {

// Stores v at off in the chosen byte order, independent of the host's: 0x01020304 becomes 04 03 02
// 01 when little and 01 02 03 04 otherwise. The buffer must already reach off + 4.
void put32(std::vector<uint8_t>& f, size_t off, uint32_t v, bool little) {
  for (int i = 0; i < 4; ++i) f[off + (little ? i : 3 - i)] = uint8_t(v >> (8 * i));
}
void put16(std::vector<uint8_t>& f, size_t off, uint16_t v, bool little) {
  f[off + (little ? 0 : 1)] = uint8_t(v);
  f[off + (little ? 1 : 0)] = uint8_t(v >> 8);
}
void put_double(std::vector<uint8_t>& f, size_t off, double d, bool little) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  for (int i = 0; i < 8; ++i) f[off + (little ? i : 7 - i)] = uint8_t(u >> (8 * i));
}
// Fills exactly width bytes: a shorter text is padded with blanks, a longer one is cut, and no
// terminator is written.
void put_text(std::vector<uint8_t>& f, size_t off, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) f[off + i] = i < s.size() ? uint8_t(s[i]) : ' ';
}
void append32(std::vector<uint8_t>& f, uint32_t v, bool little) {
  f.resize(f.size() + 4);
  put32(f, f.size() - 4, v, little);
}

// Lays out each element header as 48 bytes: six 16-bit fields (12 bytes) followed by nine 32-bit
// words (36 bytes).
std::vector<uint8_t> header_area(const FileLayout& s) {
  std::vector<uint8_t> a(s.headers.size() * 48);
  for (size_t e = 0; e < s.headers.size(); ++e) {
    const ElemHeader& h = s.headers[e];
    size_t o = e * 48;
    const uint16_t half[6] = {h.sgtlwpack, h.generic_type, h.reserve, h.end_con, h.line_style, h.color};
    for (int i = 0; i < 6; ++i) put16(a, o + 2 * size_t(i), half[i], s.little);
    for (int i = 0; i < 9; ++i) put32(a, o + 12 + 4 * size_t(i), h.w[size_t(i)], s.little);
  }
  return a;
}

std::vector<uint8_t> data_area(const FileLayout& s) {
  std::vector<uint8_t> a(s.data.size() * 4);
  for (size_t i = 0; i < s.data.size(); ++i) put32(a, i * 4, s.data[i], s.little);
  return a;
}

// Gives the id under which a record is stored when compressed, or -1 if it has no such form. Each
// listed id is raised by 5000, but ids outside the table have no counterpart.
int32_t compressed_id(int32_t id) {
  static const int32_t map[][2] = {{7, 5007},       {8, 5008},       {100, 5100},     {10000, 15000},
                                   {10100, 15100},  {10200, 15200},  {10300, 15300},  {10400, 15400},
                                   {10500, 15500},  {20000, 25000},  {30100, 35100},  {30200, 35200},
                                   {30300, 35300}};
  for (const auto& m : map)
    if (m[0] == id) return m[1];
  return -1;
}

// Both pointers are word positions counted from 1, so 0 as up means that there is no parent.
ElemHeader element(uint16_t type, uint32_t data1, uint32_t up) {
  ElemHeader h;
  h.generic_type = type;
  h.line_style = 1;
  h.color = 7;
  h.w[4] = data1;  // data1_ptr
  h.w[7] = up;     // up_ptr
  return h;
}

}  // namespace

uint32_t get32(const std::vector<uint8_t>& f, size_t off, bool little) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(f[off + (little ? i : 3 - i)]) << (8 * i);
  return v;
}

// Packs bytes by leaving out zeros: a 32-byte head, a map with one bit per input byte (highest bit
// first), then the nonzero bytes in order. For 00 05 00 07 the map is 0x50, followed by 05 07, 35
// bytes in all. The head's numbers are big-endian whatever the file's byte order.
std::vector<uint8_t> zct_encode(const uint8_t* data, size_t n) {
  std::vector<uint8_t> out(32 + (n + 7) / 8, 0);
  put32(out, 0, 32, false);
  std::memcpy(out.data() + 4, "TOVU0914........", 16);
  put32(out, 20, 1, false);
  put32(out, 24, uint32_t(n), false);
  put32(out, 28, 0, false);
  for (size_t i = 0; i < n; ++i) {
    if (data[i] == 0) continue;
    out[32 + i / 8] |= uint8_t(0x80u >> (i % 8));
    out.push_back(data[i]);
  }
  return out;
}

FileLayout model_header_only() {
  FileLayout s;
  s.headers.push_back(element(3001, 1, 0));
  s.data.assign(37, 0);
  s.data[0] = 37;  // block length
  s.data[1] = 1;   // owner: the model header
  s.data[2] = 3;   // model type
  // The high word comes first; the low word after it stays 0.
  s.data[5] = 0x40590000;  // 100.0 as the high word of a double (upi)
  return s;
}

FileLayout model_with_lines(int n) {
  FileLayout s = model_header_only();
  for (int i = 0; i < n; ++i) {
    // Both positions must be taken before anything is appended. A header is 12 words and the model
    // block 37, so the first line gets header position 13 and data position 38, the second 25 and
    // 48.
    uint32_t ptr = uint32_t(s.headers.size() * 12 + 1);
    uint32_t at = uint32_t(s.data.size() + 1);
    s.headers.push_back(element(2, at, 1));
    // 2 + 8 words: two points as doubles (only high words set).
    std::vector<uint32_t> blk = {10, ptr, 0x3FF00000u + uint32_t(i), 0, 0x40000000u, 0, 0x40080000u, 0, 0x40100000u, 0};
    // For i = 0 the four doubles are 1.0, 2.0, 3.0 and 4.0; a larger i changes only the first, so
    // the blocks differ from each other.
    s.data.insert(s.data.end(), blk.begin(), blk.end());
  }
  return s;
}

// Builds the whole file in memory: 20 bytes of leading words, the 400-byte header record, one
// free-position word, the element and data areas, then the extra records. The leading words are
// filled in last, because they hold sizes known only at the end.
std::vector<uint8_t> build(const FileLayout& s) {
  const bool le = s.little;
  std::vector<uint8_t> f(20 + 400, 0);
  // Header record.
  const size_t r = 20;
  put_text(f, r + 0, "TESTUSER", 8);
  put_text(f, r + 8, "", 8);
  put_text(f, r + 20, s.name, 20);
  std::memcpy(&f[r + 60], s.dwgtyp.data(), s.dwgtyp.size() < 4 ? s.dwgtyp.size() : 4);
  f[r + 64] = 'N';
  f[r + 65] = '1';
  f[r + 66] = ' ';
  f[r + 67] = ' ';
  f[r + 80] = 0x64;
  f[r + 82] = 0x64;
  put_text(f, r + 84, s.title, 100);
  put_text(f, r + 184, "CREATOR", 8);
  put_text(f, r + 192, "1230", 4);
  put_text(f, r + 196, "2024123 ", 8);
  put_text(f, r + 204, "CHANGER", 8);
  put_text(f, r + 212, "0945", 4);
  put_text(f, r + 216, "2025001 ", 8);
  put32(f, r + 224, 0, le);
  put32(f, r + 228, 0, le);
  put_double(f, r + 248, 1.0, le);  // pltscl
  put_double(f, r + 264, 1.0, le);  // pltnot
  put32(f, r + 368, 0x01020304u, false);  // dwgflg: always big-endian

  std::vector<uint8_t> ha = header_area(s), da = data_area(s);
  // These are the next free word positions, counted from 1: one header and 37 data words give 13
  // and 38. The default for mfree is taken here, before apl_mode sets w2 to 1.
  uint32_t w2 = uint32_t(s.headers.size() * 12 + 1), w3 = uint32_t(s.data.size() + 1);
  int32_t mfree = s.mfree >= 0 ? s.mfree : int32_t(w2);
  append32(f, uint32_t(mfree), le);

  std::vector<Record> recs;
  for (const Record& rec : s.records) {
    int32_t cid = compressed_id(rec.id);
    // Compression applies only to ids with a compressed counterpart; other records go in as they
    // are.
    if (s.compress_records && cid > 0) recs.push_back(Record{cid, zct_encode(rec.bytes.data(), rec.bytes.size())});
    else recs.push_back(rec);
  }
  // In this mode both areas are stored as compressed records in place of the plain ones, and the
  // two positions become 1, meaning empty areas.
  if (s.apl_mode) {
    recs.push_back(Record{5001, zct_encode(ha.data(), ha.size())});
    recs.push_back(Record{5002, zct_encode(da.data(), da.size())});
    w2 = w3 = 1;
  } else {
    f.insert(f.end(), ha.begin(), ha.end());
    f.insert(f.end(), da.begin(), da.end());
  }
  uint32_t aplsiz = 0;
  if (!recs.empty() || s.reserved_slots > 0) {
    size_t pairs = recs.size() + size_t(s.reserved_slots);
    size_t at = f.size();
    // The directory's length includes its own word: two records and no reserved slots give 4 + 8 x
    // 2 = 20. Each entry holds a size and an id but no offset, so the record bytes below must
    // follow in the same order.
    append32(f, uint32_t(4 + 8 * pairs), le);
    for (const Record& rec : recs) {
      append32(f, uint32_t(rec.bytes.size()), le);
      append32(f, uint32_t(rec.id), le);
    }
    for (int i = 0; i < s.reserved_slots; ++i) {
      append32(f, 0, le);
      append32(f, 0, le);
    }
    for (const Record& rec : recs) f.insert(f.end(), rec.bytes.begin(), rec.bytes.end());
    aplsiz = uint32_t(f.size() - at);
  }
  // The top bit marks a little-endian file. This word is big-endian in either case, so a reader
  // can learn the byte order from it before reading the rest.
  put32(f, 0, uint32_t(f.size()) | (le ? 0x80000000u : 0u), false);
  put32(f, 4, 400, le);
  put32(f, 8, w2, le);
  put32(f, 12, w3, le);
  // An override of 0 or more replaces the true size, which lets a test build a file whose size
  // word does not match its contents.
  put32(f, 16, s.w4_override >= 0 ? uint32_t(s.w4_override) : aplsiz, le);
  return f;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  // The file is closed even after a short write, and a failed close counts as failure because
  // buffered bytes may be written only then.
  return std::fclose(fp) == 0 && ok;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace v3fix
