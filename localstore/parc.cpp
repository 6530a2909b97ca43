// The parts-catalog class PkParC of the local store server: the catalog of
// a library is one index file "<library>.pi2" in a directory, a 100-byte
// header and 340-byte entries; the methods count, find, add, delete and
// re-point entries.
//
// Index file header: 0 "VORTA GRAPH Version 4.10" (24), 24 blanks (40),
// 64 library name (8, zero-padded), 72 live-entry count (32-bit host
// order), 76 blanks (24). Entry (parts_def_inf): 0 flag (-1: deleted, slot
// reusable), 4 subcnt, 8 level, 12 dwg_id (40), 52 id (16), 68 ext (4),
// 72 desc (256), 328 reserve (12).
//
// Keeps no state between calls.
// Invariants:
//  1. A library name holding a path separator, a drive colon or "..", or
//     longer than 27 characters, is refused (55) before any file is touched.
//  2. Every method holds a whole-file lock, covering the file and its
//     growth, from its open to its close; a method that cannot take it at
//     once answers 2, so one process at a time reads or changes a catalog.
//  3. The header's count is read again from the file just before each
//     update.
//  4. A method hands back, adds or deletes at most 10 entries per call.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "pklio_int.h"
#include "srvfile.h"
#include "srvstr.h"
#include "win/crt.h"

namespace {

constexpr int32_t kHeader = 100;
constexpr int32_t kEntry = int32_t(sizeof(parts_def_inf));
constexpr int32_t kBatch = 10;
constexpr int32_t kChunk = kBatch * kEntry;   // entries read 10 at a time
constexpr int32_t kMaxLibName = 27;
constexpr int32_t kDeleted = -1;
constexpr int32_t kExists = 5001;
constexpr int64_t kLockLength = int64_t(1) << 40;  // the file and any growth
constexpr char kSignature[] = "VORTA GRAPH Version 4.10";
// Entries are copied whole between the struct and the file, so the struct's size is part of the
// file format.
static_assert(kEntry == 340);

// The outcome travels in status, while the HRESULT is S_OK even for a refusal. A null status is
// tolerated.
HRESULT done(int16_t* status, int32_t st) {
  if (status) *status = int16_t(st);
  return S_OK;
}

// One open index file, locked; closed (and unlocked) when it goes.
class IndexFile {
 public:
  ~IndexFile() {
    // Also runs when open fails half way, so callers can return at once on an error.
    if (fd_ >= 0) vgcrt_close(fd_);
  }
  // 0, or the status the method answers.
  int16_t open(const std::string& lib, const std::string& dir, bool create) {
    if (!name_ok(lib)) return VGSV_BADARG;
    if (S_srv_access(dir.c_str(), 0) != 0) return VGSV_NOTFOUND;
    path_ = pk_join(dir, lib + ".pi2");
    if (S_srv_access(path_.c_str(), 0) != 0) {
      // With create set, a missing index is made and then opened like an existing one, so both
      // cases take the same lock.
      if (!create || !make(lib)) return VGSV_NOTFOUND;
    }
    fd_ = vgcrt_open(path_.c_str(), _O_RDWR | _O_BINARY, 0);
    if (fd_ < 0) return VGSV_NOTFOUND;
    // The lock starts at the current file position, hence the seek to 0 first.
    if (vgcrt_lseek(fd_, 0, SEEK_SET) != 0 || vgcrt_locking(fd_, _LK_NBLCK, long(kLockLength)) != 0)
      return VGSV_NOTFOUND;
    // Reading the full header refuses a file shorter than 100 bytes, such as one another process
    // has created but not yet filled.
    uint8_t h[kHeader];
    if (!read_at(0, h, kHeader)) return VGSV_NOTFOUND;
    return 0;
  }
  // A short read counts as a failure. The file position is set on each call, so callers need not
  // care where the last one left it.
  bool read_at(int64_t at, void* buf, int32_t n) {
    return vgcrt_lseek(fd_, at, SEEK_SET) == at && vgcrt_read(fd_, buf, unsigned(n)) == n;
  }
  bool write_at(int64_t at, const void* buf, int32_t n) {
    return vgcrt_lseek(fd_, at, SEEK_SET) == at && vgcrt_write(fd_, buf, unsigned(n)) == n;
  }
  // Leaves the file position at the end, which read_at, write_at and scan do not depend on.
  int64_t size() { return vgcrt_lseek(fd_, 0, SEEK_END); }
  // The live-entry count of the header, read from the file.
  bool count(int32_t* n) {
    uint8_t h[kHeader];
    if (!read_at(0, h, kHeader)) return false;
    std::memcpy(n, h + 72, 4);
    return true;
  }
  // Changes the header's count by delta (read again just before).
  bool add_count(int32_t delta) {
    // The whole header is read and written back, so the signature, name and blanks pass through
    // unchanged.
    uint8_t h[kHeader];
    if (!read_at(0, h, kHeader)) return false;
    int32_t n = 0;
    std::memcpy(&n, h + 72, 4);
    n += delta;
    std::memcpy(h + 72, &n, 4);
    return write_at(0, h, kHeader);
  }
  // Every entry in file order with its offset; visit returns false to stop.
  template <class Visit>
  bool scan(Visit visit) {
    std::vector<uint8_t> buf(kChunk);
    for (int64_t at = kHeader;; at += kChunk) {
      // The seek is repeated for each block because visit may call write_at and move the position.
      // The entries of the current block were read beforehand, so such a write does not alter what
      // visit still sees of it.
      if (vgcrt_lseek(fd_, at, SEEK_SET) != at) return false;
      const int got = vgcrt_read(fd_, buf.data(), kChunk);
      if (got < 0) return false;
      // An incomplete entry at the end of the file is passed over. With 25 entries the blocks
      // start at 100, 3500 and 6900, and the last yields 1700 bytes, or 5 entries.
      for (int k = 0; k + kEntry <= got; k += kEntry) {
        parts_def_inf e;
        std::memcpy(&e, &buf[size_t(k)], kEntry);
        // Stopping early is a success; false is kept for a failed seek or read.
        if (!visit(at + k, e)) return true;
      }
      if (got < kChunk) return true;
    }
  }

 private:
  // Dots are allowed singly: "AB.C" is accepted, "A..B" is not.
  static bool name_ok(const std::string& lib) {
    if (lib.empty() || lib.size() > size_t(kMaxLibName)) return false;
    return lib.find_first_of("\\/:") == std::string::npos && lib.find("..") == std::string::npos;
  }
  bool make(const std::string& lib) {
    // The mask is cleared so that the permissions below are applied as given, and put back at once
    // because it holds for the whole process.
    const int old = vgcrt_umask(0);
    const int fd = vgcrt_open(path_.c_str(), _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    vgcrt_umask(old);
    if (fd < 0) return S_srv_access(path_.c_str(), 0) == 0;  // another process made it
    uint8_t h[kHeader];
    std::memset(h, ' ', kHeader);
    std::memcpy(h, kSignature, 24);
    std::memset(h + 64, 0, 8);
    // The header keeps the first 8 characters of the name, while the file name carries up to 27.
    std::memcpy(h + 64, lib.data(), std::min<size_t>(lib.size(), 8));
    std::memset(h + 72, 0, 4);
    const bool ok = vgcrt_write(fd, h, kHeader) == kHeader;
    vgcrt_close(fd);
    // A half-written file is removed; left behind, it would be found by later calls and fail their
    // header read.
    if (!ok) vgcrt_remove(path_.c_str());
    return ok;
  }
  int fd_ = -1;
  std::string path_;
};

// Bytes of a byte BSTR (its length in bytes, at most n; zeros after).
void key_bytes(BSTR b, uint8_t* out, size_t n) {
  std::memset(out, 0, n);
  if (!b) return;
  // The length is in bytes, not wide characters, because these strings carry raw bytes that may
  // include zeros.
  const size_t len = std::min<size_t>(SysStringByteLen(b), n);
  std::memcpy(out, b, len);
}

// The fill byte is a wildcard in the key but an ordinary byte in the entry. With fill '?', the key
// "A?C" matches "ABC". Keys shorter than the field arrive zero-padded from key_bytes, and those
// zeros must match too unless fill is 0.
bool wild_equal(const uint8_t* key, const uint8_t* have, size_t n, uint8_t fill) {
  for (size_t i = 0; i < n; ++i)
    if (key[i] != fill && key[i] != have[i]) return false;
  return true;
}

// The eight answer columns of a search.
struct Answer {
  std::vector<parts_def_inf> found;
};

bool put_ints(VARIANT* v, const std::vector<parts_def_inf>& f, int32_t parts_def_inf::*field) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, ULONG(f.size()));
  if (!a) return false;
  void* data = nullptr;
  SafeArrayAccessData(a, &data);
  for (size_t i = 0; i < f.size(); ++i) static_cast<int32_t*>(data)[i] = f[i].*field;
  SafeArrayUnaccessData(a);
  // The VARIANT is set once the array is filled, so a failed creation leaves it empty. From here
  // on it owns the array.
  v->vt = VT_ARRAY | VT_I4;
  v->parray = a;
  return true;
}

template <size_t N>
bool put_rows(VARIANT* v, const std::vector<parts_def_inf>& f, uint8_t (parts_def_inf::*field)[N]) {
  SAFEARRAYBOUND b[2] = {{ULONG(f.size()), 0}, {ULONG(N), 0}};
  SAFEARRAY* a = SafeArrayCreate(VT_UI1, 2, b);
  if (!a) return false;
  void* data = nullptr;
  SafeArrayAccessData(a, &data);
  // Entries lie one after the other, N bytes each, so the third id starts at byte 32. Gaddinf
  // reads its byte columns in the same layout.
  for (size_t i = 0; i < f.size(); ++i) std::memcpy(static_cast<uint8_t*>(data) + i * N, f[i].*field, N);
  SafeArrayUnaccessData(a);
  v->vt = VT_ARRAY | VT_UI1;
  v->parray = a;
  return true;
}

// Rows of a byte column (one- or two-dimensional VT_ARRAY|VT_UI1) of n
// entries of `width` bytes; null when it is not such an array.
const uint8_t* rows_of(const VARIANT& v, size_t width, uint32_t n) {
  SAFEARRAY* a = pk_array_of(v);
  if (!a || VARTYPE(v.vt & ~VT_BYREF) != (VT_ARRAY | VT_UI1) || a->cbElements != 1) return nullptr;
  // The product is 64 bits wide so that large dimensions do not wrap. Larger arrays are accepted:
  // three descriptions need at least 3 * 256 = 768 bytes.
  uint64_t elements = 1;
  for (USHORT d = 0; d < a->cDims; ++d) elements *= a->rgsabound[d].cElements;
  if (elements < uint64_t(width) * n) return nullptr;
  // The pointer is borrowed and stays valid only as long as the caller's array does.
  return static_cast<const uint8_t*>(a->pvData);
}

// Unlike rows_of, accepts one dimension only. Spare elements beyond n are allowed.
const int32_t* ints_of(const VARIANT& v, uint32_t n) {
  SAFEARRAY* a = pk_array_of(v);
  if (!a || VARTYPE(v.vt & ~VT_BYREF) != (VT_ARRAY | VT_I4) || a->cDims != 1 || a->rgsabound[0].cElements < n)
    return nullptr;
  return static_cast<const int32_t*>(a->pvData);
}

class PkParC final : public IPkParC, public PkObject {
 public:
  explicit PkParC(IUnknown* outer) : PkObject(outer) { S_loc_set_errmode(1); }
  PK_DELEGATING_UNKNOWN

  HRESULT NdQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IPkParC)) *ppv = static_cast<IPkParC*>(this);
    else if (IsEqualIID(riid, IID_IUnknown)) *ppv = nd();
    else return E_NOINTERFACE;
    // The reference is taken through the pointer handed out, so that it is counted by the unknown
    // that will later release it.
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }

  HRESULT Gqrypcnt(BSTR, BSTR blib, BSTR bdir, uint32_t* count, int16_t* status) override {
    if (count) *count = 0;
    IndexFile f;
    if (const int16_t st = open(blib, bdir, false, &f); st != 0) return done(status, st);
    int32_t n = 0;
    // The number comes from the header, without a scan, so it is right only as long as adds and
    // deletes keep it up to date.
    if (!f.count(&n)) return done(status, VGSV_NOTFOUND);
    if (count) *count = uint32_t(n);
    return done(status, 0);
  }

  HRESULT Gfndpid(BSTR, BSTR blib, BSTR bdir, uint32_t bgn, uint32_t end, uint8_t fill, BSTR keyId, BSTR keyExt,
                  int32_t* count, VARIANT* c1, VARIANT* c2, VARIANT* c3, VARIANT* c4, VARIANT* c5, VARIANT* c6,
                  VARIANT* c7, VARIANT* c8, int16_t* status) override {
    // The outputs are set before the first check, so they are defined on the error returns as
    // well.
    init_out(count, {c1, c2, c3, c4, c5, c6, c7, c8});
    if (!keyId || !keyExt) return done(status, VGSV_NOMEM);
    uint8_t id[16], ext[4];
    key_bytes(keyId, id, sizeof id);
    key_bytes(keyExt, ext, sizeof ext);
    return search(blib, bdir, bgn, end, count, {c1, c2, c3, c4, c5, c6, c7, c8}, status,
                  [&](const parts_def_inf& e) {
                    return wild_equal(id, e.id, 16, fill) && wild_equal(ext, e.ext, 4, fill);
                  });
  }

  HRESULT Gfnddesc(BSTR, BSTR blib, BSTR bdir, uint32_t bgn, uint32_t end, uint32_t bgnCol, uint32_t colNum,
                   int32_t type, uint8_t fill, BSTR keyDesc, int32_t* count, VARIANT* c1, VARIANT* c2, VARIANT* c3,
                   VARIANT* c4, VARIANT* c5, VARIANT* c6, VARIANT* c7, VARIANT* c8, int16_t* status) override {
    init_out(count, {c1, c2, c3, c4, c5, c6, c7, c8});
    if (!keyDesc) return done(status, VGSV_NOMEM);
    uint8_t key[256];
    key_bytes(keyDesc, key, sizeof key);
    // The compared width depends on type: colNum bytes for 5, 2 for 1, 4 for 2 and 3, and 8 for
    // other values.
    const uint32_t width = type == 5 ? colNum : type == 1 ? 2 : (type == 2 || type == 3) ? 4 : 8;
    // A byte key of no columns compares nothing: it matches every entry,
    // wherever its first column lies. Any other column range past the
    // description matches nothing.
    const bool every = type == 5 && colNum == 0;
    // bgnCol counts from 1, and the sum is 64 bits wide so that a huge colNum cannot wrap. With
    // type 2, column 253 gives 252 + 4 = 256 and fits; column 254 gives 257 and does not.
    const bool in_range = bgnCol >= 1 && uint64_t(bgnCol) - 1 + width <= 256;
    return search(blib, bdir, bgn, end, count, {c1, c2, c3, c4, c5, c6, c7, c8}, status,
                  [&](const parts_def_inf& e) {
                    if (every) return true;
                    if (!in_range) return false;
                    const uint8_t* d = e.desc + (bgnCol - 1);
                    if (type == 5) return wild_equal(key, d, width, fill);
                    // The fill byte plays no part for these types: the key's bytes must equal the
                    // stored ones exactly.
                    return std::memcmp(key, d, width) == 0;
                  });
  }

  // Works in three passes under one lock: entries already in the file are found and treated by
  // mode, then deleted slots are filled, then the rest is appended. With mode 2, three entries,
  // one match and one free slot, the first is overwritten, the second takes the slot, the third is
  // appended, and the count grows by 2.
  HRESULT Gaddinf(BSTR, BSTR blib, BSTR bdir, int32_t mode, uint32_t count, VARIANT vflag, VARIANT vsubcnt,
                  VARIANT vlevel, VARIANT vdwg, VARIANT vid, VARIANT vext, VARIANT vdesc, VARIANT vreserve,
                  VARIANT* results, int16_t* status) override {
    if (results) VariantInit(results);
    if (count > uint32_t(kBatch)) return done(status, VGSV_BADARG);
    const int32_t *flag = ints_of(vflag, count), *subcnt = ints_of(vsubcnt, count), *level = ints_of(vlevel, count);
    const uint8_t *dwg = rows_of(vdwg, 40, count), *id = rows_of(vid, 16, count), *ext = rows_of(vext, 4, count),
                  *desc = rows_of(vdesc, 256, count), *reserve = rows_of(vreserve, 12, count);
    if (!flag || !subcnt || !level || !dwg || !id || !ext || !desc || !reserve) return done(status, VGSV_BADARG);
    // The array has 10 elements whatever count is, and those past count stay 0.
    SAFEARRAY* out = SafeArrayCreateVector(VT_I4, 0, kBatch);
    if (!out || !results) {
      SafeArrayDestroy(out);
      return done(status, VGSV_NOMEM);
    }
    results->vt = VT_ARRAY | VT_I4;
    // The caller owns the array from here, also when a later step fails. It is then still
    // zero-filled, so status has to be looked at before the results.
    results->parray = out;
    int32_t* res = static_cast<int32_t*>(out->pvData);

    std::vector<parts_def_inf> adds(count);
    for (uint32_t i = 0; i < count; ++i) {
      parts_def_inf& e = adds[i];
      e.flag = flag[i];
      e.subcnt = subcnt[i];
      e.level = level[i];
      std::memcpy(e.dwg_id, dwg + 40 * i, 40);
      std::memcpy(e.id, id + 16 * i, 16);
      std::memcpy(e.ext, ext + 4 * i, 4);
      std::memcpy(e.desc, desc + 256 * i, 256);
      std::memcpy(e.reserve, reserve + 12 * i, 12);
    }
    IndexFile f;
    if (const int16_t st = open(blib, bdir, true, &f); st != 0) return done(status, st);

    // Holds the file offset of each entry's match, with -1 for none.
    std::vector<int64_t> found(count, -1);
    std::vector<int64_t> free_slots;
    if (!f.scan([&](int64_t at, const parts_def_inf& e) {
          if (e.flag == kDeleted) {
            free_slots.push_back(at);
            return true;
          }
          // Mode 3 looks for no match, so its entries are added even when the same id is there.
          if (mode == 3) return true;
          for (uint32_t i = 0; i < count; ++i) {
            // The first match in file order wins. New entries are compared with those in the file,
            // not with one another.
            if (found[i] >= 0 || std::memcmp(e.id, adds[i].id, 16) != 0) continue;
            // Mode 1 matches on the id alone, provided the stored dwg_id begins below 0xE0; the
            // other modes want the same id and ext.
            if (mode == 1 ? e.dwg_id[0] < 0xE0 : std::memcmp(e.ext, adds[i].ext, 4) == 0) found[i] = at;
          }
          return true;
        }))
      return done(status, VGSV_NOTFOUND);

    std::vector<bool> placed(count, false);
    for (uint32_t i = 0; i < count; ++i) {
      if (found[i] < 0) continue;
      placed[i] = true;
      // Only mode 2 replaces an entry that was found. Otherwise it stays as it is and the result
      // is 5001. Neither case changes the live count.
      if (mode == 2) res[i] = f.write_at(found[i], &adds[i], kEntry) ? 0 : -1;
      else res[i] = kExists;
    }
    int32_t added = 0;
    size_t slot = 0;
    for (uint32_t i = 0; i < count && slot < free_slots.size(); ++i) {
      if (placed[i]) continue;
      placed[i] = true;
      // A slot is used up even when its write fails, so the next entry goes to another one.
      res[i] = f.write_at(free_slots[slot++], &adds[i], kEntry) ? 0 : -1;
      added += res[i] == 0 ? 1 : 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (placed[i]) continue;
      // The size is asked again for each entry, as the append before it made the file longer.
      const int64_t end = f.size();
      // Appended at a whole entry's place after the last full one.
      const int64_t at = end < kHeader ? kHeader : kHeader + ((end - kHeader) / kEntry) * kEntry;
      res[i] = f.write_at(at, &adds[i], kEntry) ? 0 : -1;
      added += res[i] == 0 ? 1 : 0;
    }
    if (added > 0) (void)f.add_count(added);
    return done(status, 0);
  }

  HRESULT Gdelpid(BSTR, BSTR blib, BSTR bdir, int32_t, uint32_t count, VARIANT ids, VARIANT exts, VARIANT* results,
                  int16_t* status) override {
    if (results) VariantInit(results);
    if (count > uint32_t(kBatch)) return done(status, VGSV_BADARG);
    SAFEARRAY* ai = pk_array_of(ids);
    SAFEARRAY* ae = pk_array_of(exts);
    const auto bstrs = [](const VARIANT& v, SAFEARRAY* a) {
      return a && VARTYPE(v.vt & ~VT_BYREF) == (VT_ARRAY | VT_BSTR) && a->cDims == 1;
    };
    if (!bstrs(ids, ai) || !bstrs(exts, ae)) return done(status, VGSV_BADARG);
    // The smallest of the three counts keeps the index inside both arrays: count 5 with 3 ids and
    // 4 exts gives 3 keys.
    const uint32_t keys = std::min({count, ai->rgsabound[0].cElements, ae->rgsabound[0].cElements});
    std::vector<std::pair<std::array<uint8_t, 16>, std::array<uint8_t, 4>>> key(keys);
    for (uint32_t i = 0; i < keys; ++i) {
      // A null string gives a key of zeros, and a short one is zero-padded to the field's width.
      key_bytes(static_cast<BSTR*>(ai->pvData)[i], key[i].first.data(), 16);
      key_bytes(static_cast<BSTR*>(ae->pvData)[i], key[i].second.data(), 4);
    }
    IndexFile f;
    if (const int16_t st = open(blib, bdir, false, &f); st != 0) return done(status, st);
    SAFEARRAY* out = SafeArrayCreateVector(VT_I4, 0, count);
    if (!out || !results) {
      SafeArrayDestroy(out);
      return done(status, VGSV_NOMEM);
    }
    results->vt = VT_ARRAY | VT_I4;
    results->parray = out;
    // The file is walked once and each live entry is tried against the keys. Several entries with
    // the same key are therefore all marked, and a repeated key marks nothing twice.
    return done(status, delete_where(f, [&](const parts_def_inf& e) {
                  for (const auto& k : key)
                    if (std::memcmp(e.id, k.first.data(), 16) == 0 && std::memcmp(e.ext, k.second.data(), 4) == 0)
                      return true;
                  return false;
                }, nullptr));
  }

  HRESULT Grepdwg(BSTR, BSTR blib, BSTR bdir, BSTR bold, BSTR bnew, uint32_t* count, int16_t* status) override {
    if (count) *count = 0;
    std::string oldn, newn;
    if (!pk_text(bold, &oldn) || !pk_text(bnew, &newn)) return done(status, VGSV_NOMEM);
    IndexFile f;
    if (const int16_t st = open(blib, bdir, false, &f); st != 0) return done(status, st);
    // Names are zero-padded to 40 bytes and cut there, so a shorter stored name matches only if
    // zeros follow it.
    uint8_t old40[40] = {}, new40[40] = {};
    std::memcpy(old40, oldn.data(), std::min<size_t>(oldn.size(), 40));
    std::memcpy(new40, newn.data(), std::min<size_t>(newn.size(), 40));
    // An old name that begins with a byte of 0xF0 or above selects the second form of the change.
    // It compares the first 20 bytes only, and the entry's own second half replaces them; bnew is
    // not used then.
    const bool shift = old40[0] >= 0xF0;
    uint32_t changed = 0;
    bool failed = false;
    if (!f.scan([&](int64_t at, const parts_def_inf& e) {
          if (e.flag == kDeleted) return true;
          parts_def_inf n = e;
          if (!shift && std::memcmp(e.dwg_id, old40, 40) == 0) {
            std::memcpy(n.dwg_id, new40, 40);
          } else if (shift && std::memcmp(e.dwg_id, old40, 20) == 0) {
            // Moves bytes 20 to 39 to the front and clears the place they came from.
            std::memcpy(n.dwg_id, e.dwg_id + 20, 20);
            std::memset(n.dwg_id + 20, 0, 20);
          } else {
            return true;
          }
          // A failed write does not stop the walk. The remaining entries are still tried, count
          // tells how many were changed, and the status reports the failure.
          if (!f.write_at(at, &n, kEntry)) failed = true;
          else ++changed;
          return true;
        }))
      return done(status, VGSV_NOTFOUND);
    if (count) *count = changed;
    return done(status, failed ? int16_t(VGSV_IOERR) : int16_t(0));
  }

  HRESULT Gdeldwg(BSTR, BSTR blib, BSTR bdir, BSTR bname, uint32_t* count, int16_t* status) override {
    if (count) *count = 0;
    std::string name;
    if (!pk_text(bname, &name)) return done(status, VGSV_NOMEM);
    IndexFile f;
    if (const int16_t st = open(blib, bdir, false, &f); st != 0) return done(status, st);
    // Compares the first 20 bytes of dwg_id, unlike the full 40 in Grepdwg, so whatever the second
    // half holds does not matter.
    uint8_t key[20] = {};
    std::memcpy(key, name.data(), std::min<size_t>(name.size(), 20));
    uint32_t deleted = 0;
    const int16_t st = delete_where(f, [&](const parts_def_inf& e) { return std::memcmp(e.dwg_id, key, 20) == 0; },
                                    &deleted);
    if (count) *count = deleted;
    return done(status, st);
  }

 private:
  static void init_out(int32_t* count, std::initializer_list<VARIANT*> outs) {
    if (count) *count = 0;
    // VariantInit does not release earlier contents, so the caller must pass VARIANTs that own
    // nothing.
    for (VARIANT* v : outs)
      if (v) VariantInit(v);
  }

  static int16_t open(BSTR blib, BSTR bdir, bool create, IndexFile* f) {
    std::string lib, dir;
    if (!pk_text(blib, &lib) || !pk_text(bdir, &dir)) return VGSV_NOMEM;
    return f->open(lib, dir, create);
  }

  // Marks every live entry the test picks as deleted; 31 when a write
  // failed.
  template <class Pick>
  static int16_t delete_where(IndexFile& f, Pick pick, uint32_t* count) {
    int32_t deleted = 0;
    bool failed = false;
    if (!f.scan([&](int64_t at, const parts_def_inf& e) {
          if (e.flag == kDeleted || !pick(e)) return true;
          parts_def_inf d = e;
          // Only the flag changes. The entry keeps its place in the file, and Gaddinf can reuse
          // the slot later.
          d.flag = kDeleted;
          if (f.write_at(at, &d, kEntry)) ++deleted;
          else failed = true;
          return true;
        }))
      return VGSV_NOTFOUND;
    // The header goes down by the number of marks actually written, in one update after the walk.
    if (deleted > 0 && !f.add_count(-deleted)) failed = true;
    if (count) *count = uint32_t(deleted);
    return failed ? int16_t(VGSV_IOERR) : int16_t(0);
  }

  template <class Match>
  static HRESULT search(BSTR blib, BSTR bdir, uint32_t bgn, uint32_t end, int32_t* count,
                        std::initializer_list<VARIANT*> outs, int16_t* status, Match match) {
    // All eight columns are required, which lets the code below use them without further tests.
    for (VARIANT* v : outs)
      if (!v) return done(status, VGSV_NOMEM);
    IndexFile f;
    if (const int16_t st = open(blib, bdir, false, &f); st != 0) return done(status, st);
    // At most 10 entries: numbers first to first + 9; first 0 counts as 1.
    const uint64_t first = bgn == 0 ? 1 : bgn;
    // For bgn 11 and end 50 the range is 11 to 20. The 64-bit type keeps first + 9 from wrapping
    // for a bgn near the 32-bit limit.
    const uint64_t last = std::min<uint64_t>(end, first + kBatch - 1);
    std::vector<parts_def_inf> found;
    uint64_t number = 0;
    // Numbers count the live matches in file order, not places in the file, so deleting an entry
    // moves later ones forward between two calls. The walk ends once number last is reached.
    if (!f.scan([&](int64_t, const parts_def_inf& e) {
          if (e.flag == kDeleted || !match(e)) return true;
          ++number;
          if (number >= first && number <= last) found.push_back(e);
          return number < last;
        }))
      return done(status, VGSV_NOTFOUND);
    // Finding nothing is a success: status 0, count 0 and empty columns.
    if (found.empty()) return done(status, 0);
    // The stored reserve bytes are not handed out; the column is filled with zeros.
    for (parts_def_inf& e : found) std::memset(e.reserve, 0, sizeof e.reserve);
    std::vector<VARIANT*> o(outs);
    const bool ok = put_ints(o[0], found, &parts_def_inf::flag) && put_ints(o[1], found, &parts_def_inf::subcnt) &&
                    put_ints(o[2], found, &parts_def_inf::level) && put_rows(o[3], found, &parts_def_inf::dwg_id) &&
                    put_rows(o[4], found, &parts_def_inf::id) && put_rows(o[5], found, &parts_def_inf::ext) &&
                    put_rows(o[6], found, &parts_def_inf::desc) &&
                    put_rows(o[7], found, &parts_def_inf::reserve);
    if (!ok) {
      // Frees the columns already built. Those not reached are still empty from init_out, so
      // clearing them does nothing.
      for (VARIANT* v : o) VariantClear(v);
      return done(status, VGSV_NOMEM);
    }
    if (count) *count = int32_t(found.size());
    return done(status, 0);
  }
};

}  // namespace

// Does not throw when the object's memory cannot be had: out becomes null and the answer is
// E_OUTOFMEMORY.
HRESULT pk_create_parc(IUnknown* outer, PkObject** out) {
  auto* obj = new (std::nothrow) PkParC(outer);
  *out = obj;
  return obj ? S_OK : E_OUTOFMEMORY;
}
