// Stroke-font set reader (font type 2): stopen_, stredx_, stread_, stclse_.
//
// A set is a family of files "<dir>\stf<f>28<xx>" (code set 0) or
// "<dir>\stf<f>24<xx>" (code set 1): header files 90 (single-byte) and 91
// (two-byte), index files 80+form (single-byte), 60 (classes 1-5) and 70
// (class 15), data files 01-05, 15 and 16+form. An index file holds its
// size (32-bit LE) at 0, its entry count (16-bit LE) at 6 and 80-byte
// entries from 16: class at 0, data size (32-bit LE) at 20, first and last
// code (16-bit BE) at 30 and 34, position of the class's offset table
// (32-bit LE) at 36. A glyph record is a 4-byte head whose bytes 2-3 hold
// the stroke data length d, then d bytes.
//
// State: the live handles (a handle is checked against them before use) and
// the records they own; nothing else.
// Invariants:
//   1. Every size, count, offset and position read from a set is checked
//      against the bytes read; damage gives -3 (or -11 for an entry list
//      that cannot hold the code).
//   2. A failing stopen_ releases everything it took.
//   3. Nothing is written past the caller's *bufln bytes.
#include <cstdio>
#include <cstring>

#include "nls_ninit.h"
#include "nls_strk_slot.h"
#include "subcore.h"
#include "win/files.h"

namespace {

// stopen_ returns these codes in the same value as a handle, and the other calls in the same value
// as a byte count, so they must stay negative.
enum : int32_t {
  kBadArg = -1, kNoOpen = -2, kNoRead = -3, kNoClose = -4, kNoCell = -6, kNoData = -7, kSmallBuf = -8,
  kNoMem = -9, kModeRefused = -10, kOutside = -11, kLocked = -12, kLockFail = -103,
};

constexpr int32_t kPathMax = 152;     // longest set directory
constexpr int32_t kHeaderBytes = 128;
constexpr int32_t kEntryBytes = 80;
constexpr int32_t kEntriesAt = 16;
constexpr int32_t kMaxHandles = 16;

// The values index KstHandle::index and also fix the order in which stopen_ places the index
// images in its block.
enum Index { IDX_SINGLE = 0, IDX_DOUBLE = 1, IDX_CLASS15 = 2 };

// Header and data share one allocation, so freeing the KstBuf frees the data, and pointers into it
// die with it.
struct KstBuf {
  KstBuf* next;
  int32_t size;
  // data follows
  unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
};

// stopen_ zero-fills this struct; a null file, buf, data or chain therefore means "not open" or
// "not loaded", which release and the look-ups depend on.
struct KstHandle {
  char tag[4];  // "stwa"
  char base[kPathMax + 16];
  // klass is a bit mask: 1 single-byte, 2 two-byte classes 1-5, 4 class 15. Mode 0 opens the index
  // files without locks, while modes 1 and 2 lock them. form stays 0 unless bit 1 is set.
  int32_t klass, mode, form;
  KstBuf* chain;
  unsigned char header[2][kHeaderBytes];
  int32_t header_len[2];
  struct {
    // Points into a chain block and is not freed on its own.
    const unsigned char* buf;
    int32_t size;
    HANDLE file;
    bool locked;
    DWORD locked_len;
  } index[3];
  // Indexed directly by class number, so slot 0 stays unused. data points into a chain block or
  // into the buffer the caller gave stredx_, which must then outlive the handle.
  struct {
    const unsigned char* data;
    int32_t size;
  } klass_data[17];  // classes 1 to 16
  char last_file[kPathMax + 32];
};

KstHandle* g_live[kMaxHandles];

// The number is compared with the live table before anything is read through it, so a closed or
// made-up handle is refused without touching its memory.
KstHandle* checked(const int64_t* handle) {
  if (!handle) return nullptr;
  for (KstHandle* h : g_live)
    if (h && reinterpret_cast<int64_t>(h) == *handle && std::memcmp(h->tag, "stwa", 4) == 0) return h;
  return nullptr;
}

// Codes are big-endian while sizes and positions are little-endian: bytes 41 A1 are 0x41A1 through
// be16 but 0xA141 through le16. Working bytewise also avoids any alignment need.
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Blocks are pushed on the handle's chain and live until release; there is no way to free one
// earlier.
KstBuf* chain_alloc(KstHandle* h, int32_t size) {
  auto* b = static_cast<KstBuf*>(C_subcore_malloc(int32_t(sizeof(KstBuf)) + size));
  if (!b) return nullptr;
  b->next = h->chain;
  b->size = size;
  h->chain = b;
  return b;
}

HANDLE open_file(KstHandle* h, const char* suffix, bool write) {
  std::snprintf(h->last_file, sizeof h->last_file, "%s%s", h->base, suffix);
  return CreateFileA(h->last_file, write ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A read cut short by the end of the file still returns true, so callers must compare *got with
// what they need.
bool read_at(HANDLE f, uint32_t at, unsigned char* buf, int32_t n, int32_t* got) {
  *got = 0;
  if (SetFilePointer(f, LONG(at), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
  DWORD r = 0;
  if (!ReadFile(f, buf, DWORD(n), &r, nullptr)) return false;
  *got = int32_t(r);
  return true;
}

// Rounds up to a multiple of 1024: 0 stays 0, 1 gives 1024, 1025 gives 2048.
int32_t round1024(int64_t n) { return int32_t((n + 1023) / 1024 * 1024); }

// Closes the index files and frees what the handle owns; 0, -4 or -103.
int32_t release(KstHandle* h) {
  int32_t rc = 0;
  for (auto& ix : h->index) {
    if (!ix.file || ix.file == INVALID_HANDLE_VALUE) continue;
    // The unlock must name the same range that was locked, hence the stored length, and must
    // precede the close. A lock failure takes precedence over a close failure in the result.
    if (ix.locked && !UnlockFile(ix.file, 0, 0, ix.locked_len, 0) && GetLastError() != ERROR_LOCK_VIOLATION)
      rc = kLockFail;
    if (!CloseHandle(ix.file) && rc == 0) rc = kNoClose;
    ix.file = nullptr;
  }
  for (KstBuf* b = h->chain; b;) {
    KstBuf* next = b->next;
    C_subcore_free(b);
    b = next;
  }
  // Clearing the slot makes checked refuse this handle from now on and frees the slot for another
  // stopen_.
  for (KstHandle*& live : g_live)
    if (live == h) live = nullptr;
  std::memset(h->tag, 0, sizeof h->tag);
  C_subcore_free(h);
  return rc;
}

// Reads a 128-byte header file whole.
int32_t read_header(KstHandle* h, int which, const char* suffix) {
  HANDLE f = open_file(h, suffix, false);
  if (f == INVALID_HANDLE_VALUE) return kNoOpen;
  int32_t got = 0;
  const bool ok = read_at(f, 0, h->header[which], kHeaderBytes, &got);
  CloseHandle(f);
  if (!ok || got != kHeaderBytes) return kNoRead;
  h->header_len[which] = kHeaderBytes;
  return 0;
}

// Opens (and in modes 1 and 2 locks) an index file and reads its size.
int32_t open_index(KstHandle* h, Index i, const char* suffix, int32_t* size) {
  auto& ix = h->index[i];
  // The file is stored in the handle at once, so the error returns below can leave closing and
  // unlocking to release.
  ix.file = open_file(h, suffix, h->mode != 0);
  if (ix.file == INVALID_HANDLE_VALUE) {
    ix.file = nullptr;
    return kNoOpen;
  }
  const DWORD len = GetFileSize(ix.file, nullptr);
  if (len == INVALID_FILE_SIZE || len < kEntriesAt) return kNoRead;
  // The lock comes first: a range locked by another process cannot be read.
  if (h->mode != 0) {
    if (!LockFile(ix.file, 0, 0, len, 0)) return GetLastError() == ERROR_LOCK_VIOLATION ? kLocked : kLockFail;
    ix.locked = true;
    ix.locked_len = len;
  }
  unsigned char head[4];
  int32_t got = 0;
  if (!read_at(ix.file, 0, head, 4, &got) || got != 4)
    return GetLastError() == ERROR_LOCK_VIOLATION ? kLocked : kNoRead;
  const uint32_t declared = le32(head);
  // At least 16 bytes guarantees that the entry count at 6 is present. The upper cap keeps the sum
  // of three rounded sizes well within 32 bits.
  if (declared < kEntriesAt || declared > len || declared > 0x4000000) return kNoRead;
  ix.size = int32_t(declared);
  *size = ix.size;
  return 0;
}

// The entry of index i whose range encloses code; its address or null.
const unsigned char* find_entry(const KstHandle* h, Index i, int32_t code) {
  // The first enclosing entry wins, so file order matters if ranges overlap. A null buf means this
  // index was not requested in klass.
  const auto& ix = h->index[i];
  if (!ix.buf) return nullptr;
  const int32_t count = le16(ix.buf + 6);
  for (int32_t k = 0; k < count; ++k) {
    const int64_t at = kEntriesAt + int64_t(k) * kEntryBytes;
    if (at + kEntryBytes > ix.size) return nullptr;
    const unsigned char* e = ix.buf + at;
    if (be16(e + 30) <= code && code <= be16(e + 34)) return e;
  }
  return nullptr;
}

// The first entry of index i for data class c (0 counting as 2, above 15 as 16).
const unsigned char* class_entry(const KstHandle* h, Index i, int32_t c) {
  const auto& ix = h->index[i];
  if (!ix.buf) return nullptr;
  const int32_t count = le16(ix.buf + 6);
  for (int32_t k = 0; k < count; ++k) {
    const int64_t at = kEntriesAt + int64_t(k) * kEntryBytes;
    if (at + kEntryBytes > ix.size) return nullptr;
    int32_t ec = ix.buf[at];
    if (ec == 0) ec = 2;
    if (ec > 15) ec = 16;
    if (ec == c) return ix.buf + at;
  }
  return nullptr;
}

// Must agree with the mapping in class_entry, because stredx_ stores loaded data under that class
// and stread_ looks it up under this one. Class 0 gives 2 and class 20 gives 16.
int32_t data_class(const unsigned char* entry) {
  const int32_t c = entry[0];
  return c == 0 ? 2 : (c > 15 ? 16 : c);
}

// Class 3 gives "03"; class 16 with form 2 gives "18".
void data_suffix(const KstHandle* h, int32_t c, char (&out)[12]) {
  std::snprintf(out, sizeof out, "%02d", c == 16 ? 16 + h->form : c);
}

}  // namespace

int64_t stopen_(int32_t* fontno, int32_t* codeset, int32_t* klass, int32_t* mode, int32_t* form, const char* path) {
  if (!fontno || !codeset || !klass || !mode || !form || !path) return kBadArg;
  if (*fontno < 0 || *fontno > 9 || (*codeset != 0 && *codeset != 1) || *klass < 1 || *klass > 7 || *mode < 0 ||
      *mode > 2 || ((*klass & 1) && (*form < 0 || *form > 4)) || std::strlen(path) > size_t(kPathMax))
    return kBadArg;
  int slot = -1;
  for (int k = 0; k < kMaxHandles && slot < 0; ++k)
    if (!g_live[k]) slot = k;
  if (slot < 0) return kNoMem;
  auto* h = static_cast<KstHandle*>(C_subcore_malloc(sizeof(KstHandle)));
  if (!h) return kNoMem;
  std::memset(h, 0, sizeof *h);
  std::memcpy(h->tag, "stwa", 4);
  std::snprintf(h->base, sizeof h->base, "%s\\stf%d%s", path, *fontno, *codeset == 0 ? "28" : "24");
  h->klass = *klass, h->mode = *mode, h->form = (*klass & 1) ? *form : 0;
  // Registered before any file is opened, so that release can undo a failure at any later step,
  // slot included.
  g_live[slot] = h;

  int32_t rc = 0, sizes[3] = {0, 0, 0};
  char suffix[12];
  if (rc == 0 && (h->klass & 1)) rc = read_header(h, 0, "90");
  if (rc == 0 && (h->klass & 6)) rc = read_header(h, 1, "91");
  if (rc == 0 && (h->klass & 1)) {
    std::snprintf(suffix, sizeof suffix, "%d", 80 + h->form);
    rc = open_index(h, IDX_SINGLE, suffix, &sizes[IDX_SINGLE]);
  }
  if (rc == 0 && (h->klass & 2)) rc = open_index(h, IDX_DOUBLE, "60", &sizes[IDX_DOUBLE]);
  if (rc == 0 && (h->klass & 4)) rc = open_index(h, IDX_CLASS15, "70", &sizes[IDX_CLASS15]);
  if (rc == 0) {
    int64_t total = 8;
    for (int i = 0; i < 2; ++i) total += h->header_len[i];
    for (int32_t s : sizes) total += round1024(s);
    KstBuf* b = total <= 0x7FFFFFFF ? chain_alloc(h, int32_t(total)) : nullptr;
    if (!b) rc = kNoMem;
    // The index images follow 8 bytes plus the header lengths: with both headers the first starts
    // at 264. Each later one starts on the rounded size of the one before.
    int64_t at = 8 + h->header_len[0] + h->header_len[1];
    // Testing rc first also keeps b from being used when the allocation failed.
    for (int i = 0; rc == 0 && i < 3; ++i) {
      auto& ix = h->index[i];
      if (!ix.file) continue;
      unsigned char* dst = b->data() + at;
      int32_t got = 0;
      if (!read_at(ix.file, 0, dst, ix.size, &got) || got != ix.size) rc = kNoRead;
      else if (kEntriesAt + int64_t(le16(dst + 6)) * kEntryBytes > ix.size) rc = kNoRead;
      ix.buf = dst;
      at += round1024(ix.size);
    }
  }
  if (rc != 0) {
    (void)release(h);
    return rc;
  }
  return reinterpret_cast<int64_t>(h);
}

// Preloads whole data files so that stread_ can copy glyphs from memory. Bits 0 to 4 of *flags
// select classes 1 to 5, bit 5 class 15 and bit 6 class 16; 0x41 thus loads 1 and 16. Returns the
// bytes newly loaded, or 0 if all were loaded before.
int32_t stredx_(int64_t* handle, int32_t* flags, int32_t* opt, unsigned char* buf, int32_t* bufln) {
  KstHandle* h = checked(handle);
  if (!h || !flags || !opt || !bufln || *flags < 1 || *flags > 127 || (*opt != 0 && *opt != 1) || *bufln < 0)
    return kBadArg;
  if (h->mode != 0) return kModeRefused;
  if (((*flags & 0x1F) && !(h->klass & 2)) || ((*flags & 0x20) && !(h->klass & 4)) ||
      ((*flags & 0x40) && !(h->klass & 1)))
    return kBadArg;
  // Sizes are collected first, so a missing class or a small buffer is refused before any data
  // file is read.
  struct Want {
    int32_t c;
    const unsigned char* entry;
    int32_t size;
  } want[7];
  int32_t n = 0;
  int64_t need = 0;
  for (int bit = 0; bit < 7; ++bit) {
    if (!(*flags & (1 << bit))) continue;
    const int32_t c = bit < 5 ? bit + 1 : (bit == 5 ? 15 : 16);
    if (h->klass_data[c].data) continue;
    const Index i = c == 16 ? IDX_SINGLE : (c == 15 ? IDX_CLASS15 : IDX_DOUBLE);
    const unsigned char* e = class_entry(h, i, c);
    const int32_t size = e ? int32_t(le32(e + 20)) : 0;
    if (size <= 0) return kNoData;
    want[n++] = {c, e, size};
    // Space is counted in rounded sizes but the result in real ones: files of 1500 and 3000 bytes
    // need 5120 and return 4500.
    need += round1024(size);
  }
  if (n == 0) return 0;
  if (need > 0x7FFFFFFF) return kNoMem;
  unsigned char* dst = nullptr;
  // A *bufln of 0 asks for a block owned by the handle; otherwise the handle keeps pointing into
  // the caller's buffer.
  if (*bufln != 0) {
    if (!buf || need > *bufln) return kSmallBuf;
    dst = buf;
  } else {
    KstBuf* b = chain_alloc(h, int32_t(need));
    if (!b) return kNoMem;
    dst = b->data();
  }
  int64_t loaded = 0, at = 0;
  for (int32_t k = 0; k < n; ++k) {
    char suffix[12];
    data_suffix(h, want[k].c, suffix);
    HANDLE f = open_file(h, suffix, false);
    if (f == INVALID_HANDLE_VALUE) return kNoOpen;
    int32_t got = 0;
    const bool ok = read_at(f, 0, dst + at, want[k].size, &got);
    if (!CloseHandle(f)) return kNoClose;
    if (!ok || got != want[k].size) return kNoRead;
    // Recorded only after a complete read. If a later class fails, the earlier ones stay loaded
    // and the failed one is still read from its file by stread_.
    h->klass_data[want[k].c] = {dst + at, want[k].size};
    loaded += want[k].size;
    at += round1024(want[k].size);
  }
  return int32_t(loaded);
}

int32_t stread_(int64_t* handle, int32_t* formrq, int32_t* code, int32_t* bytknd, unsigned char* buf,
                int32_t* bufln, int32_t* atr) {
  KstHandle* h = checked(handle);
  if (!h || !formrq || !code || !bytknd || !buf || !bufln || !atr) return kBadArg;
  if (h->mode == 1) return kModeRefused;
  const int32_t c = *code;
  if (*formrq != 0 && *formrq != 1) return kBadArg;
  const bool single = *formrq == 0;
  const bool in15 = !single && c >= 0x80A1 && c <= 0xA0FE && (c & 0xFF) >= 0xA1 && (c & 0xFF) <= 0xFE;
  if (single ? !(h->klass & 1) : !(h->klass & (in15 ? 4 : 2))) return kBadArg;
  // Comes before the general range test, so in form 2 a code such as 300 gives -11, not -1.
  if (single && h->form == 2 && c > 127) return kOutside;
  if (c < 0 || c > 0xFFFF || (single && c > 255)) return kBadArg;
  if ((*bytknd != 0 && *bytknd != 1) || (*atr != 0 && *atr != 1)) return kBadArg;
  const int32_t head = *atr == 1 ? kHeaderBytes : 0;
  // Beyond the optional header at least 8 bytes must remain, which guarantees room for the 4-byte
  // record head read below.
  if (*bufln < 8 + head) return kSmallBuf;

  // The code 0x4040 is exempt from the row and cell limits and takes cell 1 of its entry.
  const bool blank = !single && c == 0x4040;
  if (!single && !blank && (c < 0x41A1 || c > 0xFEFE || (c & 0xFF) < 0xA1 || (c & 0xFF) > 0xFE)) return kOutside;
  const Index i = single ? IDX_SINGLE : (in15 ? IDX_CLASS15 : IDX_DOUBLE);
  const unsigned char* e = find_entry(h, i, c);
  if (!e) return kOutside;
  if (e[0] != 15 && le32(e + 20) == 0) return kNoData;
  // Cells count from 1. A single-byte code uses code + 1, so 0x41 is cell 66. Two-byte rows hold
  // 94 cells from A1: with a first code of 0x41A1, 0x42A3 is 3 + 94 = 97. Only the row byte of the
  // first code counts.
  int32_t cell = 1;
  if (single) cell = c + 1;
  else if (!blank) cell = ((c & 0xFF) - 0xA0) + ((c >> 8) - (be16(e + 30) >> 8)) * 94;
  const auto& ix = h->index[i];
  // Each offset takes 4 bytes, so cell 97 lies 384 bytes into the table. The 64-bit sum cannot
  // wrap before it is checked against the index size.
  const int64_t pos = int64_t(le32(e + 36)) + int64_t(cell - 1) * 4;
  if (cell < 1 || pos < 0 || pos + 4 > ix.size) return kNoRead;
  const int32_t offset = int32_t(le32(ix.buf + pos));
  // An offset of -1 marks a cell without a glyph; other negative values count as damage.
  if (offset == -1) return kNoCell;
  if (offset < 0) return kNoRead;

  if (head) std::memcpy(buf, h->header[single ? 0 : 1], kHeaderBytes);
  unsigned char* out = buf + head;
  const int32_t space = *bufln - head;
  const int32_t dc = data_class(e);
  const auto& pre = h->klass_data[dc];
  if (pre.data) {
    // The head must lie inside the data before its length is read, and then the whole record is
    // checked: d = 20 makes 24 bytes.
    if (int64_t(offset) + 4 > pre.size) return kNoRead;
    const int32_t len = 4 + le16(pre.data + offset + 2);
    if (int64_t(offset) + len > pre.size) return kNoRead;
    if (len > space) return kSmallBuf;
    std::memcpy(out, pre.data + offset, size_t(len));
    return head + len;
  }
  char suffix[12];
  data_suffix(h, dc, suffix);
  HANDLE f = open_file(h, suffix, false);
  if (f == INVALID_HANDLE_VALUE) return kNoOpen;
  int32_t got = 0;
  // The record length is unknown until its head is read, so one read fills all the space. Fewer
  // bytes are normal near the end of the file.
  const bool ok = read_at(f, uint32_t(offset), out, space, &got);
  if (!CloseHandle(f)) return kNoClose;
  if (!ok || got < 4) return kNoRead;
  const int32_t len = 4 + le16(out + 2);
  // Tested before the short-read check, so a record that exceeds the buffer reports -8, and only
  // one cut off by the file's end reports -3.
  if (len > space) return kSmallBuf;
  if (len > got) return kNoRead;
  // The read may have brought in bytes of whatever follows the record; they are cleared. The
  // preloaded path leaves the rest of the buffer untouched.
  std::memset(out + len, 0, size_t(space - len));
  return head + len;
}

// The handle is gone even when -4 or -103 is returned, so the call must not be repeated. Preloaded
// data in chain blocks goes with it, while a buffer passed to stredx_ remains the caller's.
int32_t stclse_(int64_t* handle) {
  KstHandle* h = checked(handle);
  if (!h) return kBadArg;
  return release(h);
}
