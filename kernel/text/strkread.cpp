// Stroke-table reader: newgetstrks, and strk_glyph_points for the glyph drawer.
//
// Reads and writes STRKCACHE (strkcache.h); the table file is read whole
// at the open. The table file layout: a 2-byte
// highest index N, N + 1 signed 4-byte offsets (-1 = no glyph) relative to
// the data area that follows, and glyph records (2-byte length L including
// itself, then L - 2 command bytes); all little-endian.
// Invariants:
//   1. The cached command bytes lie packed in area[0 .. end_cache); each
//      chained entry owns area[buffer_loc .. buffer_loc + num_bytes).
//   2. Every entry is either on the chain oldest_head -> ... -> newest_head
//      or on the free chain, never both.
//   3. A look-up never fails: whatever cannot be read gives the lattice glyph.
//   4. At most NLS_STRK_MAX_COMMANDS commands are returned; a longer record
//      is cut there.
//   5. strk_entry_of[code] is k + 1 exactly while entry k is chained and
//      holds code; strk_entry_commands[k] are the decoded bytes of entry k.
#include <cstring>

#include "nls_strk.h"
#include "strkcache.h"
#include "win/crt.h"
#include "subcore.h"

namespace {

// The lattice glyph: three vertical and three horizontal lines.
constexpr unsigned char nostrokes[36] = {
    0x80, 31, 7,  0xA0, 31,  119, 0x80, 63, 7,  0xA0, 63,  119, 0x80, 95, 7,  0xA0, 95,  119,
    0x80, 0,  31, 0xA0, 127, 31,  0x80, 0,  63, 0xA0, 127, 63,  0x80, 0,  95, 0xA0, 127, 95,
};

unsigned char strk_record[65536];  // command bytes of the glyph being decoded
CHAR_CMD strk_commands[NLS_STRK_MAX_COMMANDS];

// Beside each cache entry: its commands as decoded when it was filled (a hit
// hands them out without decoding again) and its neighbour towards the
// oldest end of the chain; per glyph index the entry that holds it, plus one
// (0: not cached).
CHAR_CMD strk_entry_commands[STRK_CACHE_ENTRIES][NLS_STRK_MAX_COMMANDS];
int32_t strk_entry_count[STRK_CACHE_ENTRIES];
int16_t strk_entry_older[STRK_CACHE_ENTRIES];
int16_t strk_entry_of[65536];
// The points of each entry's commands (strk_glyph_points), made at the
// first hit on the entry after it was filled.
double strk_entry_points[STRK_CACHE_ENTRIES][4 * NLS_STRK_MAX_COMMANDS];
bool strk_entry_has_points[STRK_CACHE_ENTRIES];

// A coordinate in units of the character body, k / 127, looked up for the
// coordinates a glyph reaches (0 to 127, and relative steps somewhat
// beyond) and divided otherwise.
constexpr int32_t kBodyLow = -256, kBodyHigh = 383;
struct BodyUnits {
  double v[kBodyHigh - kBodyLow + 1];
  constexpr BodyUnits() : v() {
    for (int32_t k = kBodyLow; k <= kBodyHigh; ++k) v[k - kBodyLow] = k / 127.0;
  }
  double operator()(int32_t k) const { return k >= kBodyLow && k <= kBodyHigh ? v[k - kBodyLow] : k / 127.0; }
};
constexpr BodyUnits body_units;

// Copies n bytes at pos of the table held in memory; false outside it.
bool strk_read_at(int64_t pos, void* buf, size_t n) {
  const STRK_CACHE& c = STRKCACHE;
  if (!c.table || pos < 0 || pos > c.table_size || int64_t(n) > c.table_size - pos) return false;
  std::memcpy(buf, c.table + pos, n);
  return true;
}

// A 7-bit two's-complement step (bit 6 the sign).
inline int32_t step7(int32_t b) { return (b ^ 0x40) - 0x40; }

int32_t strk_decode(const unsigned char* rec, int32_t len, CHAR_CMD* out) {
  int32_t n = 0, i = 0;
  int16_t draw = 0;
  bool relative = false;
  int32_t px = 0, py = 0;
  // Mode bytes up to the first coordinate pair; a first pair that is drawn
  // starts with a move to the origin.
  for (; i < len && (rec[i] & 0x80); ++i) draw = int16_t((rec[i] >> 5) & 1), relative = (rec[i] & 0x10) != 0;
  if (i + 1 < len && draw) out[n++] = {0, 0, 0};
  while (i < len && n < NLS_STRK_MAX_COMMANDS) {
    const unsigned char b = rec[i];
    if (b & 0x80) {
      draw = int16_t((b >> 5) & 1);
      relative = (b & 0x10) != 0;
      ++i;
      continue;
    }
    if (i + 1 >= len) break;  // a lone coordinate byte at the end
    int32_t x = b, y = rec[i + 1];
    i += 2;
    if (relative) x = px + step7(x), y = py + step7(y);
    out[n++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), draw};
    px = x;
    py = y;
  }
  return n;
}

// Serves the lattice glyph; -1: held in no cache entry.
int16_t strk_lattice(int32_t* num_recs, CHAR_CMD** first_rec) {
  *num_recs = strk_decode(nostrokes, sizeof nostrokes, strk_commands);
  *first_rec = strk_commands;
  return -1;
}

// del_last: removes the oldest entry and closes the gap it leaves.
void strk_evict_oldest() {
  STRK_CACHE& c = STRKCACHE;
  int16_t e = c.oldest_head;
  if (e < 0) return;
  STRK_CACHE_HEADER& h = c.header[e];
  c.oldest_head = h.next_node;
  if (c.oldest_head < 0) c.newest_head = -1;
  else strk_entry_older[c.oldest_head] = -1;
  if (strk_entry_of[h.char_code] == e + 1) strk_entry_of[h.char_code] = 0;
  int32_t start = h.buffer_loc, n = h.num_bytes;
  std::memmove(c.area + start, c.area + start + n, static_cast<size_t>(c.end_cache - start - n));
  for (int16_t k = c.oldest_head; k >= 0; k = c.header[k].next_node)
    if (c.header[k].buffer_loc > start) c.header[k].buffer_loc = static_cast<uint16_t>(c.header[k].buffer_loc - n);
  c.end_cache -= n;
  h.next_node = c.free_head;
  c.free_head = e;
}

void strk_make_newest(int16_t e) {
  STRK_CACHE& c = STRKCACHE;
  if (c.newest_head == e) return;
  const int16_t prev = strk_entry_older[e], next = c.header[e].next_node;
  if (prev < 0)
    c.oldest_head = next;
  else
    c.header[prev].next_node = next;
  strk_entry_older[next] = prev;  // e is not the newest, so next exists
  c.header[e].next_node = -1;
  c.header[c.newest_head].next_node = e;
  strk_entry_older[e] = c.newest_head;
  c.newest_head = e;
}

int32_t strk_open(const char* path) {
  STRK_CACHE& c = STRKCACHE;
  if (c.opened) return 0;
  c.opened = 1;
  c.no_file = 1;
  // The table is read whole once: a glyph missing from the cache is then
  // copied from memory, never read from the file again.
  VGFILE* f = vgcrt_fopen(path, "rb");
  if (!f) {
    vgk_subcore_note_errno();
    return -1001;
  }
  long size = -1;
  if (vgcrt_fseek(f, 0, SEEK_END) == 0) size = vgcrt_ftell(f);
  if (size < 2 || size > 0x7FFFFFF0 || vgcrt_fseek(f, 0, SEEK_SET) != 0) {
    vgcrt_fclose(f);
    return -1001;
  }
  c.table = static_cast<unsigned char*>(C_subcore_malloc(int32_t(size)));
  c.area = static_cast<unsigned char*>(C_subcore_malloc(STRK_CACHE_BYTES));
  if (!c.table || !c.area) {
    vgcrt_fclose(f);
    C_subcore_free(c.table), C_subcore_free(c.area);
    c.table = c.area = nullptr;
    return -3;
  }
  const bool whole = vgcrt_fread(c.table, 1, size_t(size), f) == size_t(size);
  vgcrt_fclose(f);
  if (!whole) {
    C_subcore_free(c.table), C_subcore_free(c.area);
    c.table = c.area = nullptr;
    return -1001;
  }
  c.table_size = size;
  c.max_num = c.table[0] | c.table[1] << 8;
  for (int16_t i = 0; i < STRK_CACHE_ENTRIES; ++i)
    c.header[i] = {0, 0, static_cast<int16_t>(i + 1 < STRK_CACHE_ENTRIES ? i + 1 : -1), 0};
  c.free_head = 0;
  c.oldest_head = c.newest_head = -1;
  c.end_cache = 0;
  c.no_file = 0;
  // strk_entry_of is all 0 still: the table is opened once per process.
  return 0;
}

}  // namespace

namespace {

// The look-up of glyph index charcode: the cache entry that now holds its
// commands, or -1 when they were served without one (the lattice glyph, a
// record longer than the area); *hit tells whether the entry held them
// already.
int16_t strk_lookup(int32_t charcode, int32_t* num_recs, CHAR_CMD** first_rec, bool* hit) {
  *hit = false;
  STRK_CACHE& c = STRKCACHE;
  if (!c.opened || c.no_file || charcode < 0 || charcode > c.max_num) return strk_lattice(num_recs, first_rec);

  if (const int16_t k = int16_t(strk_entry_of[charcode] - 1); k >= 0) {
    strk_make_newest(k);
    *hit = true;
    *num_recs = strk_entry_count[k];
    *first_rec = strk_entry_commands[k];
    return k;
  }

  unsigned char b4[4];
  if (!strk_read_at(2 + 4 * int64_t(charcode), b4, 4)) return strk_lattice(num_recs, first_rec);
  int32_t offset = static_cast<int32_t>(uint32_t(b4[0]) | uint32_t(b4[1]) << 8 | uint32_t(b4[2]) << 16 |
                                        uint32_t(b4[3]) << 24);
  if (offset < 0) return strk_lattice(num_recs, first_rec);
  int64_t at = 2 + 4 * (int64_t(c.max_num) + 1) + offset;
  if (!strk_read_at(at, b4, 2)) return strk_lattice(num_recs, first_rec);
  int32_t len = b4[0] | b4[1] << 8;
  if (len < 2) return strk_lattice(num_recs, first_rec);
  int32_t nbytes = len - 2;
  if (nbytes > 0 && !strk_read_at(at + 2, strk_record, size_t(nbytes))) return strk_lattice(num_recs, first_rec);
  ++c.file_reads;

  // A record longer than the whole area is served without being cached.
  if (len <= STRK_CACHE_BYTES) {
    if (c.free_head < 0) strk_evict_oldest();
    int16_t e = c.free_head;
    c.free_head = c.header[e].next_node;
    while (STRK_CACHE_BYTES - c.end_cache < len) strk_evict_oldest();
    std::memcpy(c.area + c.end_cache, strk_record, size_t(nbytes));
    c.header[e] = {static_cast<uint16_t>(charcode), static_cast<uint16_t>(c.end_cache), -1,
                   static_cast<uint16_t>(nbytes)};
    c.end_cache += nbytes;
    if (c.newest_head >= 0)
      c.header[c.newest_head].next_node = e;
    else
      c.oldest_head = e;
    strk_entry_older[e] = c.newest_head;
    c.newest_head = e;
    strk_entry_of[charcode] = int16_t(e + 1);
    strk_entry_count[e] = strk_decode(strk_record, nbytes, strk_entry_commands[e]);
    strk_entry_has_points[e] = false;
    *num_recs = strk_entry_count[e];
    *first_rec = strk_entry_commands[e];
    return e;
  }
  *num_recs = strk_decode(strk_record, nbytes, strk_commands);
  *first_rec = strk_commands;
  return -1;
}

// Points {x, y, 0, pen} of n commands, x and y in units of the body.
void strk_points(const CHAR_CMD* cmds, int32_t n, double* buf) {
  for (int32_t i = 0; i < n; ++i) {
    double* p = buf + 4 * i;
    p[0] = body_units(cmds[i].x), p[1] = body_units(cmds[i].y), p[2] = 0.0, p[3] = cmds[i].draw ? 1.0 : 0.0;
  }
}

}  // namespace

int32_t newgetstrks(int32_t iopt, const char* path, int32_t charcode, int32_t* num_recs, CHAR_CMD** first_rec) {
  if (iopt != 0) return strk_open(path);
  bool hit = false;
  (void)strk_lookup(charcode, num_recs, first_rec, &hit);
  return 1;
}

void vgk_strk_forget(void) {
  STRK_CACHE& c = STRKCACHE;
  C_subcore_free(c.table);
  C_subcore_free(c.area);
  c = STRK_CACHE{.area = nullptr, .header = {}, .oldest_head = -1, .newest_head = -1, .free_head = -1};
  std::memset(strk_entry_of, 0, sizeof strk_entry_of);
  std::memset(strk_entry_has_points, 0, sizeof strk_entry_has_points);
}

int32_t strk_glyph_points(int32_t charcode, double* buf) {
  int32_t n = 0;
  CHAR_CMD* cmds = nullptr;
  bool hit = false;
  const int16_t e = strk_lookup(charcode, &n, &cmds, &hit);
  // A glyph used once is converted straight into buf; the entry keeps its
  // points from the second use on.
  if (e < 0 || (!hit && !strk_entry_has_points[e])) {
    strk_points(cmds, n, buf);
    return n;
  }
  if (!strk_entry_has_points[e]) {
    strk_points(cmds, n, strk_entry_points[e]);
    strk_entry_has_points[e] = true;
  }
  std::memcpy(buf, strk_entry_points[e], sizeof(double) * 4 * size_t(n));
  return n;
}
