// Shared buffers of the local store server: a named block of bytes kept as
// one file in a directory, free under "<hex name>.TMP" and occupied under
// "<hex name>.LCK"; renaming it from the free to the locked name is the act
// of occupying. The file starts with a 56-byte lock record:
//
//   offset size  content (32-bit values big-endian)
//   0      4     "LK01"
//   4      4     record length 56
//   8      4     IPv4 address of the writer, last octet first
//   12     4     process id of the writer
//   16     4     0
//   20     4     time of writing, seconds since 1970 (UTC)
//   24     16    host name of the writer (at most 15 characters)
//   40     16    owner text: the client host name given at creation
//
// Globals: SHRBUF (32 rows; the row number is the handle), SHRHOST (the
// local host identity, obtained once).
// Invariants:
//  1. The rename free -> locked never replaces an existing file, so exactly
//     one contender occupies a buffer; nothing else takes a buffer without
//     that rename, except an explicit take-over (option 1).
//  2. A row is marked occupied only after this process's rename (or
//     take-over) succeeded, and stays marked until the rename back succeeds
//     or the locked file has vanished.
//  3. Waits go through the store's replaceable sleep; expiry through its
//     replaceable clock.
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "shrbuf.h"
#include "srvstr.h"
#include "srvtime.h"
#include "win/process.h"

namespace {

// One row of the handle table; an all-zero row is free. nHandle repeats the row's index, and
// nOccupied says that this process holds the locked file. lLastUse is stamped only by
// table_register, that is on create, occupy and liberate; reads and writes do not renew it.
struct TAG_SHRBUF_ROW {
  int16_t nInUse;
  int16_t nHandle;
  int16_t nOccupied;
  int32_t lLastUse;
  char pszOwner[32];
  char pszDir[256];
  char pszHexName[1024];
};

constexpr int kRows = 32;
// Age in seconds after which expire_rows drops a row: 12 hours. The comparison is strict, so a row
// aged 43200 stays and one aged 43201 goes.
constexpr int32_t kExpiry = 43200;
constexpr int32_t kRecSize = PKSHRBUF_LOCKREC_SIZE;
TAG_SHRBUF_ROW SHRBUF[kRows] = {};

struct {
  int32_t known;
  char name[16];
  uint32_t addr;
} SHRHOST = {};

// Stops recursion: expire_rows calls pk_shr_liberate and pk_shr_destroy, which come back to it
// through table_register and table_remove.
int32_t g_expiring = 0;  // 1 while expired rows are being dropped

int16_t errnum() { return int16_t(S_srv_GetLastErrNum()); }

bool exists(const std::string& p) { return S_srv_access(p.c_str(), 0) == 0; }

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
uint32_t get_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Two upper-case digits per byte, so "A1" becomes "4131" and no byte of the name can act as a path
// separator. Names that differ only in case stay distinct ("a" is 61, "A" is 41), although
// table_register compares the hex text without regard to case.
std::string hex_name(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : name) {
    h.push_back(kHex[c >> 4]);
    h.push_back(kHex[c & 15]);
  }
  return h;
}

std::string free_path(const TAG_SHRBUF_ROW& r) { return pk_join(r.pszDir, std::string(r.pszHexName) + ".TMP"); }
std::string lock_path(const TAG_SHRBUF_ROW& r) { return pk_join(r.pszDir, std::string(r.pszHexName) + ".LCK"); }

void make_record(uint8_t* rec, const char* owner) {
  char host[16];
  uint32_t addr = 0;
  pk_local_host(host, &addr);
  std::memset(rec, 0, kRecSize);
  std::memcpy(rec, "LK01", 4);
  put_be32(rec + 4, kRecSize);
  put_be32(rec + 8, addr);
  put_be32(rec + 12, uint32_t(GetCurrentProcessId()));
  put_be32(rec + 20, uint32_t(storeutil_now()));
  std::snprintf(reinterpret_cast<char*>(rec + 24), 16, "%.15s", host);
  std::snprintf(reinterpret_cast<char*>(rec + 40), 16, "%.15s", owner ? owner : "");
}

// What pk_shr_occupy reports about a holder. The zero defaults are also the answer when the locked
// file has no readable record.
struct Holder {
  int16_t sameMac = 0, sameMdl = 0;
  int16_t time[6] = {0, 0, 0, 0, 0, 0};
  uint32_t addr = 0;
  char host[16] = {0};
};

// Leaves *h untouched and returns false when the record is short or lacks its mark. sameMac
// compares addresses and sameMdl compares process ids, each against the calling process.
bool decode_record(const uint8_t* rec, int32_t n, Holder* h) {
  if (n < kRecSize || std::memcmp(rec, "LK01", 4) != 0) return false;
  char host[16];
  uint32_t myaddr = 0;
  pk_local_host(host, &myaddr);
  h->addr = get_be32(rec + 8);
  h->sameMac = h->addr == myaddr ? 1 : 0;
  h->sameMdl = get_be32(rec + 12) == uint32_t(GetCurrentProcessId()) ? 1 : 0;
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  S_utl_newlocaltime(int32_t(get_be32(rec + 20)), &tm);
  // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  int16_t t[6] = {int16_t(tm.tm_year + 1900), int16_t(tm.tm_mon + 1), int16_t(tm.tm_mday),
                  int16_t(tm.tm_hour),        int16_t(tm.tm_min),     int16_t(tm.tm_sec)};
  std::memcpy(h->time, t, sizeof t);
  std::memcpy(h->host, rec + 24, 15);
  // The bytes come from a file, so the terminator is set here and not expected from the writer.
  h->host[15] = 0;
  return true;
}

// ---- the table ------------------------------------------------------------------

int16_t table_lookup(int16_t handle, TAG_SHRBUF_ROW** row) {
  *row = nullptr;
  // The range test must come first: the "no handle" value 0xFFFF is -1 as int16_t and would index
  // before the table.
  if (handle < 0 || handle >= kRows || !SHRBUF[handle].nInUse) return VGSV_NOTINTABLE;
  *row = &SHRBUF[handle];
  return 0;
}

void expire_rows();

// Creates a row or refreshes one. A row matching in owner, directory and hex name is reused;
// otherwise the first free row is taken, and with none left the result is VGSV_NOMEM. *handle is
// both input and output: 0xFFFF accepts a match in any row, another value only a match in that
// row.
int16_t table_register(int16_t* handle, int16_t occupied, const char* owner, const char* dir, const char* hex) {
  if (handle == nullptr || owner == nullptr || dir == nullptr || hex == nullptr) return VGSV_BADARG;
  if (std::strlen(hex) >= sizeof SHRBUF[0].pszHexName) return VGSV_BADARG;
  // Done before the search, so that rows past their age can be reused by this very call.
  expire_rows();
  int found = -1;
  for (int i = 0; i < kRows && found < 0; ++i) {
    TAG_SHRBUF_ROW& r = SHRBUF[i];
    if (!r.nInUse) continue;
    // The limits 31 and 255 equal the lengths kept in the row, so an owner or directory that was
    // cut when stored still matches its full text.
    if (S_srv_strnicmp(r.pszOwner, owner, 31) != 0 || S_srv_strnicmp(r.pszDir, dir, 255) != 0 ||
        S_srv_stricmp(r.pszHexName, hex) != 0)
      continue;
    if (*handle == int16_t(0xFFFF) || *handle == r.nHandle) found = i;
  }
  for (int i = 0; i < kRows && found < 0; ++i)
    if (!SHRBUF[i].nInUse) found = i;
  if (found < 0) return VGSV_NOMEM;
  TAG_SHRBUF_ROW& r = SHRBUF[found];
  // Formatted into locals first, because an argument pointing into the row itself would otherwise
  // be read while it is being overwritten.
  char o[32], d[256], h[1024];
  std::snprintf(o, sizeof o, "%.31s", owner);
  std::snprintf(d, sizeof d, "%.255s", dir);
  std::snprintf(h, sizeof h, "%s", hex);
  r.nInUse = 1;
  r.nHandle = int16_t(found);
  r.nOccupied = occupied;
  r.lLastUse = storeutil_now();
  std::memcpy(r.pszOwner, o, sizeof o);
  std::memcpy(r.pszDir, d, sizeof d);
  std::memcpy(r.pszHexName, h, sizeof h);
  *handle = int16_t(found);
  return 0;
}

int16_t table_remove(int16_t handle) {
  if (handle < 0 || handle >= kRows || !SHRBUF[handle].nInUse) return VGSV_NOTINTABLE;
  SHRBUF[handle] = TAG_SHRBUF_ROW{};
  expire_rows();
  return 0;
}

// Drops rows past kExpiry along with their free files. An occupied row is liberated first. If its
// locked file has vanished, pk_shr_liberate only clears the mark and returns non-zero, so the row
// goes on a later pass.
void expire_rows() {
  if (g_expiring) return;
  g_expiring = 1;
  int32_t now = storeutil_now();
  for (int i = 0; i < kRows; ++i) {
    TAG_SHRBUF_ROW& r = SHRBUF[i];
    // The subtraction is done in 64 bits, so no pair of times can overflow it.
    if (!r.nInUse || int64_t(now) - int64_t(r.lLastUse) <= kExpiry) continue;
    if (r.nOccupied && pk_shr_liberate(int16_t(i)) != 0) continue;  // still ours: keep it
    // When the free file cannot be removed, pk_shr_destroy keeps the row; it is cleared here all
    // the same, so that a stuck file does not use up a handle.
    if (pk_shr_destroy(int16_t(i), 0) != 0 && SHRBUF[i].nInUse) SHRBUF[i] = TAG_SHRBUF_ROW{};
  }
  g_expiring = 0;
}

// Makes a new buffer file under the locked name, then renames it free.
int16_t make_buffer(const std::string& lck, const std::string& tmp, const char* owner, int32_t size) {
  // The file is filled under the locked name because contenders rename from the free name: they
  // cannot take it half written. The exclusive create lets only one process do the filling.
  int32_t fd = S_srv_open(lck.c_str(), VGSV_O_CREAT | VGSV_O_EXCL | VGSV_O_RDWR | VGSV_O_BINARY, 0600);
  if (fd < 0) {
    if (exists(lck)) return 0;  // another process is making it: counts as done
    return errnum() ? errnum() : int32_t(VGSV_IOERR);
  }
  uint8_t rec[kRecSize];
  make_record(rec, owner);
  int16_t st = 0;
  int32_t n = S_srv_write(fd, rec, kRecSize);
  if (n < 0) st = VGSV_SHBUF;
  else if (n < kRecSize) st = VGSV_NOMEM;
  uint8_t zeros[512] = {0};
  // size counts the data after the lock record. A size of 1000 is written as pieces of 512 and 488
  // and gives a file of 1056 bytes.
  for (int32_t left = size; st == 0 && left > 0;) {
    int32_t piece = left > 512 ? 512 : left;
    n = S_srv_write(fd, zeros, piece);
    if (n < 0) st = VGSV_SHBUF;
    else if (n < piece) st = VGSV_NOMEM;
    left -= piece;
  }
  S_srv_close(fd);
  // An incomplete file must not stay under the locked name, where it would look like an occupied
  // buffer.
  if (st != 0) {
    S_srv_remove(lck.c_str());
    return st;
  }
  // On a denied rename the new locked file is dropped and creation still counts as done; left in
  // place, it would make the buffer look held.
  if (S_srv_rename(lck.c_str(), tmp.c_str()) != 0 && errnum() == VGSV_DENIED) S_srv_remove(lck.c_str());
  return 0;
}

// Makes this process the holder of a file already under the locked name. The file is opened
// without creating or truncating, so only the 56 record bytes change and the data behind them
// stays. *h is decoded from the record just written, so a successful caller sees itself as holder.
int16_t take_buffer(TAG_SHRBUF_ROW* row, Holder* h) {
  std::string lck = lock_path(*row);
  int32_t fd = S_srv_open(lck.c_str(), VGSV_O_RDWR | VGSV_O_BINARY, 0);
  if (fd < 0) return VGSV_SHBUF;
  uint8_t rec[kRecSize];
  make_record(rec, row->pszOwner);
  int32_t n = S_srv_write(fd, rec, kRecSize);
  S_srv_close(fd);
  if (n != kRecSize) return VGSV_IOERR;
  int16_t handle = row->nHandle;
  // The texts are copied out of the row because table_register first drops expired rows, and a
  // cleared row would hand it empty texts.
  char owner[32], dir[256];
  std::string hex = row->pszHexName;
  std::memcpy(owner, row->pszOwner, sizeof owner);
  std::memcpy(dir, row->pszDir, sizeof dir);
  if (table_register(&handle, 1, owner, dir, hex.c_str()) != 0) return VGSV_REJECTED;
  decode_record(rec, kRecSize, h);
  return 0;
}

// 0 with the holder's record; 2 when the locked file vanished; 32 otherwise.
int16_t read_holder(const TAG_SHRBUF_ROW* row, Holder* h) {
  std::string lck = lock_path(*row);
  // Ten tries with nine sleeps between them. A missing file ends the loop at once, since waiting
  // cannot bring that holder back.
  for (int attempt = 0; attempt < 10; ++attempt) {
    int32_t fd = S_srv_open(lck.c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
    if (fd < 0) {
      if (errnum() == VGSV_NOTFOUND) return VGSV_NOTFOUND;
      if (attempt < 9) S_srv_sleep(1);
      continue;
    }
    uint8_t rec[kRecSize];
    int32_t n = S_srv_read(fd, rec, kRecSize);
    S_srv_close(fd);
    // A short or foreign record still counts as a holder, but one reported with all fields zero.
    if (!decode_record(rec, n, h)) *h = Holder{};
    return 0;
  }
  return VGSV_BUSY;
}

}  // namespace

// name16 must have room for 16 bytes; all of them are written.
void pk_local_host(char* name16, uint32_t* addr) {
  if (!SHRHOST.known) {
    char host[256] = {0};
    if (gethostname(host, 15) != 0 || host[0] == 0) std::snprintf(host, sizeof host, "localhost");
    host[15] = 0;
    std::snprintf(SHRHOST.name, sizeof SHRHOST.name, "%.15s", host);
    SHRHOST.addr = 0;
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(SHRHOST.name, nullptr, &hints, &res) == 0 && res) {
      const auto* sin = reinterpret_cast<const struct sockaddr_in*>(res->ai_addr);
      const auto* b = reinterpret_cast<const uint8_t*>(&sin->sin_addr.s_addr);
      SHRHOST.addr = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      freeaddrinfo(res);
    }
    // Set even when the address lookup failed: the address then stays 0 for the life of the
    // process and the lookup is not repeated.
    SHRHOST.known = 1;
  }
  std::memcpy(name16, SHRHOST.name, 16);
  *addr = SHRHOST.addr;
}

// Creates a buffer or joins an existing one, and returns a handle that is not yet occupied.
// *result is 1 when a free or locked file was already there. In that case iniSize matters only
// with option 1, which removes the files and makes the buffer anew; any other option leaves them
// as they are.
int16_t pk_shr_create(BSTR bhost, BSTR bdir, BSTR bname, int32_t iniSize, int16_t option, int16_t* handle,
                      int16_t* result) {
  if (handle) *handle = int16_t(0xFFFF);
  if (result) *result = 0;
  std::string host, dir, name;
  // A null host is allowed and gives an empty owner text; a null directory or name is not.
  if ((bhost && !pk_text(bhost, &host)) || !pk_text(bdir, &dir) || !pk_text(bname, &name)) return VGSV_NOMEM;
  if (name.empty() || handle == nullptr || result == nullptr) return VGSV_BADARG;
  if (iniSize < 0) iniSize = 1;
  int used = 0;
  for (const TAG_SHRBUF_ROW& r : SHRBUF) used += r.nInUse ? 1 : 0;
  if (used >= kRows) return VGSV_REJECTED;
  if (S_srv_access(dir.c_str(), 0) != 0) {
    int16_t e = errnum();
    if (e == 2 || e == 3) return VGSV_NODIR;
    if (e == 60 || e == 65 || e == 95 || e == 99) return e;
    return VGSV_SHBUF;
  }
  // A buffer of no bytes is refused before anything is created.
  if (iniSize == 0) return VGSV_NOMEM;
  // A row-shaped scratch value, so that free_path and lock_path can be used before any row exists.
  TAG_SHRBUF_ROW probe{};
  std::string hex = hex_name(name);
  // A name of 511 bytes gives 1022 digits and fits; one of 512 gives 1024 and leaves no room for
  // the zero byte.
  if (hex.size() >= sizeof probe.pszHexName) return VGSV_BADARG;
  std::snprintf(probe.pszDir, sizeof probe.pszDir, "%.255s", dir.c_str());
  std::snprintf(probe.pszHexName, sizeof probe.pszHexName, "%s", hex.c_str());
  std::string tmp = free_path(probe), lck = lock_path(probe);
  // Each error number is fetched before the next file call, which could replace it.
  bool tmp_ok = S_srv_access(tmp.c_str(), 0) == 0;
  int16_t tmp_err = errnum();
  bool lck_ok = S_srv_access(lck.c_str(), 0) == 0;
  int16_t lck_err = errnum();
  int16_t st = 0;
  if (!tmp_ok && !lck_ok) {
    // The buffer counts as absent only if both names are reported as not found. With another error
    // a file may exist unseen, so nothing is created.
    if (tmp_err != VGSV_NOTFOUND || lck_err != VGSV_NOTFOUND) return VGSV_SHBUF;
    st = make_buffer(lck, tmp, host.c_str(), iniSize);
  } else {
    *result = 1;
    if (option == 1) {
      if (tmp_ok && S_srv_remove(tmp.c_str()) != 0) return errnum() ? errnum() : int32_t(VGSV_IOERR);
      if (lck_ok && S_srv_remove(lck.c_str()) != 0) return errnum() ? errnum() : int32_t(VGSV_IOERR);
      st = make_buffer(lck, tmp, host.c_str(), iniSize);
    }
  }
  if (st != 0) return st;
  int16_t h = int16_t(0xFFFF);
  if (table_register(&h, 0, host.c_str(), probe.pszDir, hex.c_str()) != 0) return VGSV_REJECTED;
  *handle = h;
  return 0;
}

// Takes the buffer by renaming its file to the locked name. lockAct 1 tries once; lockAct 2 tries
// waitSec times with a sleep after each failure. Option 1 takes the buffer over even if no rename
// succeeded. On VGSV_BUSY the out values describe the present holder, on success this process.
int16_t pk_shr_occupy(int16_t handle, int16_t option, int16_t lockAct, int16_t waitSec, int16_t* sameMac,
                      int16_t* sameMdl, VARIANT* lockTime, uint32_t* ipAddr, BSTR* hostName) {
  if (sameMac) *sameMac = 0;
  if (sameMdl) *sameMdl = 0;
  if (lockTime) VariantInit(lockTime);
  if (ipAddr) *ipAddr = 0;
  if (hostName) *hostName = nullptr;
  if ((option != 0 && option != 1) || (lockAct != 1 && lockAct != 2)) return VGSV_BADARG;
  if (lockAct == 2 && (waitSec < 1 || waitSec > 600)) return VGSV_BADARG;
  TAG_SHRBUF_ROW* row = nullptr;
  if (table_lookup(handle, &row) != 0) return VGSV_REJECTED;
  if (row->nOccupied) return VGSV_REJECTED;
  std::string tmp = free_path(*row), lck = lock_path(*row);
  Holder h;
  int16_t st = VGSV_SHBUF;
  // Restarted when the holder's file vanishes between the failed rename and the reading of its
  // record; each restart has its full number of tries again, and ten rounds are the limit.
  for (int restart = 0; restart < 10; ++restart) {
    int attempts = lockAct == 1 ? 1 : waitSec;
    bool held_seen = false, taken = false;
    st = VGSV_SHBUF;
    for (int a = 0; a < attempts; ++a) {
      if (S_srv_rename(tmp.c_str(), lck.c_str()) == 0) {
        taken = true;
        break;
      }
      // Saved before the two exists calls, whose own file access could replace the error of the
      // rename.
      int16_t e = errnum();
      bool tmp_there = exists(tmp), lck_there = exists(lck);
      if (!tmp_there && !lck_there) return VGSV_NOTINTABLE;  // the buffer's file is gone
      bool held = (!tmp_there && lck_there) || e == VGSV_DENIED;
      if (held) held_seen = true;
      if (held && lockAct == 1) break;
      S_srv_sleep(1);
    }
    if (taken || option == 1) {
      st = take_buffer(row, &h);
      break;
    }
    if (!held_seen) break;  // only errors: the buffer is not taken without its rename
    int16_t r = read_holder(row, &h);
    if (r == VGSV_NOTFOUND) continue;  // the holder let it go meanwhile: try again
    st = VGSV_BUSY;
    break;
  }
  // VGSV_BUSY goes on, because the caller is still to be told who holds the buffer.
  if (st != 0 && st != VGSV_BUSY) return st;
  if (sameMac) *sameMac = h.sameMac;
  if (sameMdl) *sameMdl = h.sameMdl;
  if (ipAddr) *ipAddr = h.addr;
  // Six numbers in order: year, month, day, hour, minute, second; all zero when the record was
  // unreadable.
  if (lockTime && !pk_new_shorts(lockTime, h.time, 6)) return VGSV_NOMEM;
  if (hostName) {
    *hostName = pk_bstr(h.host);
    if (*hostName == nullptr) return VGSV_NOMEM;
  }
  return st;
}

static int16_t open_locked(TAG_SHRBUF_ROW* row, int32_t* fd) {
  std::string lck = lock_path(*row);
  *fd = S_srv_open(lck.c_str(), VGSV_O_RDWR | VGSV_O_BINARY, 0);
  if (*fd >= 0) return 0;
  // Tells apart a buffer that is merely free (VGSV_NOCOMPRESS) from one whose file is gone under
  // both names (VGSV_NOTINTABLE).
  if (errnum() == VGSV_NOTFOUND) return exists(free_path(*row)) ? int32_t(VGSV_NOCOMPRESS) : int32_t(VGSV_NOTINTABLE);
  return VGSV_SHBUF;
}

// start counts from the first data byte, behind the lock record. The array keeps its len elements
// on a short read and *got gives the valid part: with len 100 and 40 bytes left, *got is 40 and
// the other 60 stay zero. Reading nothing, also with len 0, is VGSV_NOTHING.
int16_t pk_shr_read(int16_t handle, int32_t start, int32_t len, VARIANT* data, int32_t* got) {
  if (data) VariantInit(data);
  if (got) *got = 0;
  // The last test keeps kRecSize + start within 32 bits; the largest start accepted is 2147483591.
  if (start < 0 || len < 0 || data == nullptr || got == nullptr || start > INT32_MAX - kRecSize)
    return VGSV_BADARG;
  uint8_t* p = nullptr;
  if (!pk_new_bytes(data, len, &p)) return VGSV_NOMEM;
  TAG_SHRBUF_ROW* row = nullptr;
  int16_t st = table_lookup(handle, &row) != 0 ? int32_t(VGSV_REJECTED) : (row->nOccupied ? 0 : int32_t(VGSV_NOCOMPRESS));
  int32_t fd = -1;
  if (st == 0) st = open_locked(row, &fd);
  if (st == 0) {
    if (S_srv_lseek(fd, kRecSize + start, 0) != kRecSize + start) {
      st = VGSV_IOERR;
    } else {
      int32_t n = len > 0 ? S_srv_read(fd, p, len) : 0;
      if (n < 0) st = VGSV_IOERR;
      else if (n == 0) st = VGSV_NOTHING;
      else *got = n;
    }
    S_srv_close(fd);
  }
  // The array was made before the handle was checked, so every later failure has to free it here.
  if (st != 0) VariantClear(data);
  return st;
}

int16_t pk_shr_write(int16_t handle, int32_t start, int32_t len, const VARIANT& data, int32_t* put) {
  if (put) *put = 0;
  const uint8_t* p = nullptr;
  if (start < 0 || len < 0 || put == nullptr || start > INT32_MAX - kRecSize) return VGSV_BADARG;
  // The array may be longer than len; only its first len bytes are written.
  if (!pk_is_byte_variant(data) || !pk_in_bytes(data, len, &p)) return VGSV_BADARG;
  TAG_SHRBUF_ROW* row = nullptr;
  if (table_lookup(handle, &row) != 0) return VGSV_REJECTED;
  if (!row->nOccupied) return VGSV_NOCOMPRESS;
  int32_t fd = -1;
  int16_t st = open_locked(row, &fd);
  if (st != 0) return st;
  if (S_srv_lseek(fd, kRecSize + start, 0) != kRecSize + start) {
    st = VGSV_IOERR;
  } else {
    int32_t n = len > 0 ? S_srv_write(fd, p, len) : 0;
    // After a short write *put stays 0, although some bytes may have reached the file.
    if (n < 0) st = VGSV_IOERR;
    else if (n < len) st = VGSV_NOMEM;
    else *put = n;
  }
  S_srv_close(fd);
  return st;
}

// Gives the buffer back by the reverse rename. The row and its handle remain valid, so the buffer
// can be occupied again.
int16_t pk_shr_liberate(int16_t handle) {
  TAG_SHRBUF_ROW* row = nullptr;
  if (table_lookup(handle, &row) != 0) return VGSV_REJECTED;
  if (!row->nOccupied) return VGSV_NOCOMPRESS;
  std::string tmp = free_path(*row), lck = lock_path(*row);
  if (S_srv_rename(lck.c_str(), tmp.c_str()) != 0) {
    if (!exists(lck)) {
      row->nOccupied = 0;  // nothing left to hold
      return VGSV_NOCOMPRESS;
    }
    return VGSV_SHBUF;  // still held by this process: it stays marked occupied
  }
  int16_t h = row->nHandle;
  char owner[32], dir[256];
  std::string hex = row->pszHexName;
  std::memcpy(owner, row->pszOwner, sizeof owner);
  std::memcpy(dir, row->pszDir, sizeof dir);
  // Registering under the row's own handle clears the mark and renews lLastUse; if it is refused,
  // the mark is cleared directly, since the file is already free.
  if (table_register(&h, 0, owner, dir, hex.c_str()) != 0) row->nOccupied = 0;
  return 0;
}

// Gives up the handle, which must not be occupied. With delOpt 1, or while a locked file exists,
// only the row goes and the files stay; otherwise the free file is deleted first.
int16_t pk_shr_destroy(int16_t handle, int16_t delOpt) {
  if (delOpt != 0 && delOpt != 1) return VGSV_BADARG;
  TAG_SHRBUF_ROW* row = nullptr;
  if (table_lookup(handle, &row) != 0) return VGSV_REJECTED;
  if (row->nOccupied) return VGSV_REJECTED;
  std::string tmp = free_path(*row), lck = lock_path(*row);
  if (exists(lck) || delOpt == 1) {
    table_remove(handle);
    return 0;
  }
  if (S_srv_remove(tmp.c_str()) != 0) {
    // A file that is already gone still costs the handle its row. On any other failure the row is
    // kept, so the call can be repeated.
    if (!exists(tmp)) {
      table_remove(handle);
      return VGSV_NOTINTABLE;
    }
    return errnum() ? errnum() : int32_t(VGSV_IOERR);
  }
  table_remove(handle);
  return 0;
}
