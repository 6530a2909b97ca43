// Outline font sets "032" and "256" (font types 4 and 5): NLS_ninit_csfopen,
// NLS_ninit_csfredx, NLS_ninit_csfread, NLS_ninit_csfread_BEZE,
// NLS_ninit_csfclose.
//
// Reader state is process-global and private to this file (csf). A set is a
// directory of five files: main index (7802 entries), user index (1692
// entries), data files A, B and U. Index entry: 32-bit little-endian offset
// (bit 31: data file B) and 16-bit length (0: no glyph).
// Invariants:
//   1. A record is copied from the preload buffer only when it lies wholly
//      inside a preloaded part; otherwise it is read from its data file.
//   2. No read or write goes past the caller's buffer: a record longer than
//      bufln, or a flattened record longer than NLS_CSF_FLAT_MAX, is refused.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "nls_strk.h"
#include "win/crt.h"

namespace {

constexpr int32_t kMainEntries = 7802;
constexpr int32_t kUserEntries = 1692;
constexpr int32_t kPart2Entry = 1410;  // first entry of JIS row 16
constexpr size_t kPathBuf = 52;        // directory, backslash, file name and NUL
constexpr size_t kDirMax = 49;

enum Part { PART1 = 0, PART2 = 1, PART_B = 2, PART_U = 3 };
enum DataFile { FILE_A = 0, FILE_B = 1, FILE_U = 2 };

struct CsfState {
  int32_t mj_dot = -1;  // 1 "032", 0 "256", -1 none selected
  char dir[kDirMax + 1] = {};
  unsigned char main_index[kMainEntries * 6] = {};
  unsigned char user_index[kUserEntries * 6] = {};
  VGFILE* data[3] = {nullptr, nullptr, nullptr};
  int32_t bf_chrknd = 0;       // parts requested since csfopen
  int32_t part2_start = 0;     // offset in A where part 2 begins
  int32_t loaded_at[4] = {};   // where each preloaded part starts in the buffer
  int32_t loaded_len[4] = {};  // bytes of each part preloaded
};
CsfState csf;

const char* set_name(int32_t dot) { return dot == 1 ? "032" : "256"; }

bool csf_path(char (&out)[kPathBuf], const char* suffix) {
  int n = std::snprintf(out, sizeof out, "%s\\ZLN-%s%s", csf.dir, set_name(csf.mj_dot), suffix);
  return n > 0 && static_cast<size_t>(n) < sizeof out;
}

VGFILE* csf_open(const char* suffix) {
  char path[kPathBuf];
  return csf_path(path, suffix) ? vgcrt_fopen(path, "rb") : nullptr;
}

bool read_whole(const char* suffix, unsigned char* buf, size_t n) {
  VGFILE* f = csf_open(suffix);
  if (!f) return false;
  bool ok = vgcrt_fread(buf, 1, n, f) == n;
  vgcrt_fclose(f);
  return ok;
}

void close_data() {
  for (VGFILE*& f : csf.data) {
    if (f) vgcrt_fclose(f);
    f = nullptr;
  }
}

// Offset (bit 31 included) and length of index entry i (0 .. 9493).
void entry(int32_t i, uint32_t* off, uint16_t* len) {
  const unsigned char* e = i < kMainEntries ? csf.main_index + 6 * i : csf.user_index + 6 * (i - kMainEntries);
  *off = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
  *len = static_cast<uint16_t>(e[4] | e[5] << 8);
}

long file_size(VGFILE* f) {
  if (vgcrt_fseek(f, 0, SEEK_END) != 0) return -1;
  return vgcrt_ftell(f);
}

// Reads [from, from + n) of f into buf; false on a short read.
bool read_at(VGFILE* f, long from, unsigned char* buf, size_t n) {
  return f && vgcrt_fseek(f, from, SEEK_SET) == 0 && vgcrt_fread(buf, 1, n, f) == n;
}

// Character index of a Shift-JIS code (lead * 256 + trail), -1 outside the set.
int32_t csf_index(int32_t code) {
  int32_t lead = (code >> 8) & 0xFF, trail = code & 0xFF;
  int32_t row = 2 * (lead - (lead < 0xA0 ? 0x71 : 0xB1)) + 1;
  int32_t t = trail > 0x7F ? trail - 1 : trail;
  if (t >= 0x9E) {
    t -= 0x7D;
    row += 1;
  } else {
    t -= 0x1F;
  }
  int32_t i = (row - 0x21) * 94 + (t - 0x21);
  return (i < 0 || i >= kMainEntries + kUserEntries) ? -1 : i;
}

uint16_t word_at(const unsigned char* b, int32_t w) {
  uint16_t v;
  std::memcpy(&v, b + 2 * w, 2);
  return v;
}

}  // namespace

int32_t NLS_ninit_csfopen(int32_t dot, const char* path) {
  if (dot != 0 && dot != 1) return -2;
  close_data();
  csf.bf_chrknd = 0;
  std::fill(std::begin(csf.loaded_len), std::end(csf.loaded_len), 0);
  csf.mj_dot = -1;
  if (!path || std::strlen(path) > kDirMax) return -1;
  std::strcpy(csf.dir, path);
  csf.mj_dot = dot;
  if (!read_whole(".DAT", csf.main_index, sizeof csf.main_index) ||
      !read_whole("U.DAT", csf.user_index, sizeof csf.user_index)) {
    csf.mj_dot = -1;
    return -1;
  }
  uint32_t off;
  uint16_t len;
  entry(kPart2Entry, &off, &len);
  csf.part2_start = static_cast<int32_t>(off & 0x7FFFFFFF);
  return 0;
}

int32_t NLS_ninit_csfredx(int32_t* chrknd, unsigned char* font_buf, int32_t* bufln) {
  int32_t kinds = (csf.bf_chrknd | *chrknd) & 0xF;
  if (kinds == 0 || csf.mj_dot < 0) return -2;
  static const char* const suffix[3] = {"A.FNT", "B.FNT", "U.FNT"};
  for (int k = 0; k < 3; ++k) {
    if (!csf.data[k]) csf.data[k] = csf_open(suffix[k]);
    if (!csf.data[k]) {
      close_data();
      return -1;
    }
  }
  csf.bf_chrknd = kinds;
  int32_t cap = std::max(*bufln, 0), used = 0;
  struct {
    int bit;
    Part part;
    VGFILE* f;
    long from, to;
  } parts[4] = {
      {2, PART1, csf.data[FILE_A], 0, csf.part2_start},
      {1, PART2, csf.data[FILE_A], csf.part2_start, -1},
      {4, PART_B, csf.data[FILE_B], 0, -1},
      {8, PART_U, csf.data[FILE_U], 0, -1},
  };
  for (auto& p : parts) {
    csf.loaded_len[p.part] = 0;
    if (!(kinds & p.bit)) continue;
    long end = p.to >= 0 ? p.to : file_size(p.f);
    if (end < 0) return -1;
    if (p.to >= 0) end = std::min(end, file_size(p.f));
    long n = std::min<long>(std::max<long>(end - p.from, 0), cap - used);
    if (n > 0 && !read_at(p.f, p.from, font_buf + used, static_cast<size_t>(n))) return -1;
    csf.loaded_at[p.part] = used;
    csf.loaded_len[p.part] = static_cast<int32_t>(n);
    used += static_cast<int32_t>(n);
  }
  return used;
}

int32_t NLS_ninit_csfread(int32_t* code, unsigned char* font_buf, unsigned char* mj_buf, int32_t bufln) {
  if (csf.mj_dot < 0) return -1;
  int32_t i = csf_index(*code);
  if (i < 0) return -1;
  uint32_t raw;
  uint16_t len;
  entry(i, &raw, &len);
  if (len == 0) return 0;
  if (len > bufln) return -1;
  int32_t off = static_cast<int32_t>(raw & 0x7FFFFFFF);
  DataFile file = i >= kMainEntries ? FILE_U : ((raw & 0x80000000u) ? FILE_B : FILE_A);
  Part part = file == FILE_U ? PART_U : file == FILE_B ? PART_B : (off < csf.part2_start ? PART1 : PART2);
  int32_t in_part = part == PART2 ? off - csf.part2_start : off;
  if (font_buf && in_part >= 0 && int64_t(in_part) + len <= csf.loaded_len[part]) {
    std::memcpy(mj_buf, font_buf + csf.loaded_at[part] + in_part, len);
  } else if (!read_at(csf.data[file], off, mj_buf, len)) {
    return -1;
  }
  if (csf.mj_dot == 0)
    for (int32_t b = 0; b + 1 < len; b += 2) std::swap(mj_buf[b], mj_buf[b + 1]);
  return len;
}

int32_t NLS_ninit_csfread_BEZE(unsigned char* mj_buf, int32_t bufln) {
  if (bufln < 16 || bufln > NLS_CSF_FLAT_MAX) return -1;
  unsigned char in[NLS_CSF_FLAT_MAX];
  std::memcpy(in, mj_buf, static_cast<size_t>(bufln));
  const int32_t in_words = bufln / 2;
  const int32_t pairs = word_at(in, 2);
  int32_t out = 8;  // words written, header included
  auto put = [&](uint16_t w) {
    if (2 * (out + 1) > NLS_CSF_FLAT_MAX) return false;
    std::memcpy(mj_buf + 2 * out, &w, 2);
    ++out;
    return true;
  };
  int32_t w = 8, used = 0;
  double cx = 0, cy = 0;  // current point; (0, 0) when the record starts with a curve
  while (used < pairs) {
    if (w + 2 > in_words) return -1;
    uint16_t x = word_at(in, w), y = word_at(in, w + 1);
    if ((x & 0x8000) || (y & 0x8000)) {
      if (!put(x) || !put(y) || !put(0x00FF)) return -1;
      cx = x & 0x3FFF;
      cy = y & 0x3FFF;
      w += 2;
      used += 1;
      continue;
    }
    if (w + 6 > in_words) return -1;
    double px[4] = {cx, double(x & 0x3FFF), double(word_at(in, w + 2) & 0x3FFF), double(word_at(in, w + 4) & 0x3FFF)};
    double py[4] = {cy, double(y & 0x3FFF), double(word_at(in, w + 3) & 0x3FFF), double(word_at(in, w + 5) & 0x3FFF)};
    int32_t n = static_cast<int32_t>(std::hypot(px[3] - px[0], py[3] - py[0])) / 9;
    n = std::clamp(n, 3, 50);
    for (int32_t i = 1; i <= n; ++i) {
      double t = double(i - 1) / (n - 1);
      double ax[4], ay[4];
      std::copy(px, px + 4, ax);
      std::copy(py, py + 4, ay);
      for (int lvl = 3; lvl > 0; --lvl)
        for (int k = 0; k < lvl; ++k) {
          ax[k] = ax[k] + (ax[k + 1] - ax[k]) * t;
          ay[k] = ay[k] + (ay[k + 1] - ay[k]) * t;
        }
      if (!put(static_cast<uint16_t>(static_cast<int32_t>(ax[0]))) ||
          !put(static_cast<uint16_t>(static_cast<int32_t>(ay[0]))))
        return -1;
    }
    if (!put(0x00FF)) return -1;
    cx = px[3];
    cy = py[3];
    w += 6;
    used += 3;
  }
  return 2 * out;
}

int32_t NLS_ninit_csfclose(void) {
  close_data();
  return 0;
}
