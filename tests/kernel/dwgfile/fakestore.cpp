// The in-memory store standing for the store client in the reader tests:
// the client-store and drawing-store entries and the application-data
// record entries the reader calls.
#include "dwgfix.h"
#include "storeclient.h"
#include "aplarea.h"
#include <algorithm>
#include <cstring>

namespace dwgfix {

// Serves the reader's drawing and record calls from byte vectors held in one shared FakeStore. The
// entries taking a directory look up "dir|name", the others the bare name, and both kinds end in
// the same helpers. An open copies the bytes found into a numbered handle, which read, seek and
// close then work on. Writes go past the handle, straight into the stored record. The store also
// carries open and close counts, the last drawing name asked for, and settings that force an open
// to fail or a read to stop short.
FakeStore& store() {
  static FakeStore s;
  return s;
}

}  // namespace dwgfix

// ---- the store client entries the reader calls, over the in-memory store ---------

namespace {
struct Handle {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  // Total bytes handed out since the open. A seek does not lower it, so the short-read limit
  // counts bytes transferred, not the position reached.
  int32_t delivered = 0;
  bool record = false;
  // Points at the store's own record, so that entry must stay in place until the handle is closed.
  std::vector<uint8_t>* sink = nullptr;  // a record opened for writing
};
std::map<int32_t, Handle> handles;
// Numbers only go up, so a closed handle is not found again and 0 is never given out.
int32_t next_handle = 1;

// Refused opens are counted too, and a forced open_status wins over status 2 for missing bytes. On
// failure *hd is left as it was.
int32_t open_bytes(const std::vector<uint8_t>* b, int32_t* hd, bool record = false) {
  auto& s = dwgfix::store();
  ++s.opens;
  if (s.open_status != 0) return s.open_status;
  if (!b) return 2;
  *hd = next_handle++;
  // The handle holds its own copy, so bytes stored later do not show up in reads already under
  // way.
  handles[*hd] = Handle{*b, 0, 0, record};
  return 0;
}
int32_t read_bytes(int32_t hd, void* buf, int32_t ln, int32_t* rln) {
  auto it = handles.find(hd);
  *rln = 0;
  if (it == handles.end()) return 99;
  Handle& h = it->second;
  // A negative length counts as 0. The subtraction cannot wrap because reads and seeks keep pos
  // within the bytes.
  int32_t n = int32_t(std::min<size_t>(size_t(std::max(ln, 0)), h.bytes.size() - h.pos));
  const auto& s = dwgfix::store();
  const int32_t lim = h.record ? s.apl_short_read_at : s.short_read_at;
  // A negative limit means none. With limit 10, 8 bytes delivered and 6 asked for, n becomes 2 and
  // the call returns 102.
  if (lim >= 0) n = std::max(0, std::min(n, lim - h.delivered));
  if (n > 0) std::memcpy(buf, h.bytes.data() + h.pos, size_t(n));
  h.pos += size_t(n);
  h.delivered += n;
  *rln = n;
  return n < ln ? 100 + n : 0;  // a short transfer of n bytes
}
// Moves the read position as lseek does (0 start, 1 current, 2 end), kept
// inside the bytes.
int32_t seek_bytes(int32_t hd, int32_t fn, int32_t cp, int32_t* rp) {
  auto it = handles.find(hd);
  *rp = 0;
  if (it == handles.end()) return 99;
  Handle& h = it->second;
  const int64_t base = fn == 0 ? 0 : fn == 1 ? int64_t(h.pos) : int64_t(h.bytes.size());
  // The sum is made in 64 bits so that it cannot overflow before the clamp. In 10 bytes, an offset
  // of -4 from the end gives 6, and +5 stays at 10.
  h.pos = size_t(std::clamp<int64_t>(base + cp, 0, int64_t(h.bytes.size())));
  *rp = int32_t(h.pos);
  return 0;
}
int32_t close_handle(int32_t hd) {
  ++dwgfix::store().closes;
  return handles.erase(hd) ? 0 : 99;
}
const std::vector<uint8_t>* file_of(const std::string& key) {
  auto& f = dwgfix::store().files;
  auto it = f.find(key);
  return it == f.end() ? nullptr : &it->second;
}
const std::vector<uint8_t>* record_of(const std::string& key, int32_t id) {
  auto& r = dwgfix::store().records;
  auto it = r.find({key, id});
  return it == r.end() ? nullptr : &it->second;
}
}  // namespace

extern "C" {
int32_t C_dwg_c_open(const char*, const char* dir, const char* dwg, int32_t, const char*, int32_t, int32_t, int32_t* hd) {
  // Noted before the lookup, so a failed open is recorded as well.
  dwgfix::store().last_open = std::string(dir) + "|" + dwg;
  return open_bytes(file_of(std::string(dir) + "|" + dwg), hd);
}
int32_t C_dwg_c_read(int32_t hd, void* buf, int32_t ln, int32_t* rln) { return read_bytes(hd, buf, ln, rln); }
int32_t C_dwg_c_seek(int32_t hd, int32_t fn, int32_t cp, int32_t* rp) { return seek_bytes(hd, fn, cp, rp); }
int32_t C_dwg_c_close(int32_t hd) { return close_handle(hd); }
int32_t C_dwg_open(const char*, const char*, const char*, const char*, const char* dwg, int32_t, const char*, int32_t,
                   int32_t, int32_t* hd) {
  dwgfix::store().last_open = dwg;
  return open_bytes(file_of(dwg), hd);
}
int32_t C_dwg_read(int32_t hd, void* buf, int32_t ln, int32_t* rln) { return read_bytes(hd, buf, ln, rln); }
int32_t C_dwg_seek(int32_t hd, int32_t fn, int32_t cp, int32_t* rp) { return seek_bytes(hd, fn, cp, rp); }
int32_t C_dwg_close(int32_t hd) { return close_handle(hd); }
int32_t C_dwg_getdwgv(const char*, const char*, const char*, const char*, const char* dwg, int32_t* ver, int32_t* fmt) {
  const auto* b = file_of(dwg);
  if (!b) return 2;
  // Version 2 needs the leading bytes 0 and 1; anything else, including fewer than two bytes,
  // answers 3.
  ver[0] = (b->size() > 1 && (*b)[0] == 0 && (*b)[1] == 1) ? 2 : 3;
  ver[1] = 0;
  *fmt = 0;
  return 0;
}
static int32_t getcmi(const std::string& key, int32_t id, TAG_VGSV_GETCMI* ci) {
  const auto* r = record_of(key, id);
  if (!r) return file_of(key) ? 47 : 2;  // no such record, as the stores answer; no such drawing
  ci->orgl = int32_t(r->size());
  ci->cmpl = int32_t(r->size()) / 2;  // as if compressed to half
  ci->ctyp = 1;
  return 0;
}
int32_t C_apl_c_getcmi(const char*, const char* dir, const char* fname, int32_t id, TAG_VGSV_GETCMI* ci) {
  return getcmi(std::string(dir) + "|" + fname, id, ci);
}
int32_t C_apl_getcmi(const char*, const char*, const char*, const char*, const char* dwg, int32_t id, TAG_VGSV_GETCMI* ci) {
  return getcmi(dwg, id, ci);
}
// A record opened for writing (access 2) replaces the record of that id.
static int32_t open_record(const std::string& key, int32_t id, int32_t acm, int32_t* h) {
  // Any other access code reads, and a missing record then gives status 2.
  if (acm != 2) return open_bytes(record_of(key, id), h, true);
  // Creates the record if the id is new. This comes before open_status is looked at, so a refused
  // open still leaves an empty record.
  auto& rec = dwgfix::store().records[{key, id}];
  rec.clear();
  const int32_t st = open_bytes(&rec, h, true);
  if (st == 0) handles[*h].sink = &rec;
  return st;
}
int32_t C_apl_c_opnapd(const char*, const char* dir, const char* fname, int32_t id, int32_t acm, int32_t, int32_t,
                       int32_t* h) {
  return open_record(std::string(dir) + "|" + fname, id, acm, h);
}
int32_t C_apl_opnapd(const char*, const char*, const char*, const char*, const char* dwg, int32_t id, int32_t acm,
                     int32_t, int32_t, int32_t* h) {
  return open_record(dwg, id, acm, h);
}
static int32_t write_record(int32_t h, const void* buf, int32_t n) {
  auto it = handles.find(h);
  // A handle opened for reading has no sink and is refused with 99, like an unknown handle.
  if (it == handles.end() || !it->second.sink || n < 0) return 99;
  const auto* p = static_cast<const uint8_t*>(buf);
  it->second.sink->insert(it->second.sink->end(), p, p + n);
  return 0;
}
// The length is taken before close_handle erases the entry; for a handle opened for reading it is
// 0.
static int32_t close_record(int32_t h, int32_t* olen) {
  auto it = handles.find(h);
  *olen = it != handles.end() && it->second.sink ? int32_t(it->second.sink->size()) : 0;
  return close_handle(h);
}
int32_t C_apl_c_redapd(int32_t h, void* buf, int32_t ilen, int32_t* olen) { return read_bytes(h, buf, ilen, olen); }
int32_t C_apl_redapd(int32_t h, void* buf, int32_t ilen, int32_t* olen) { return read_bytes(h, buf, ilen, olen); }
int32_t C_apl_c_clsapd(int32_t h, int32_t* olen) { return close_record(h, olen); }
int32_t C_apl_clsapd(int32_t h, int32_t* olen) { return close_record(h, olen); }
int32_t C_apl_c_wrtapd(int32_t h, const void* buf, int32_t n) { return write_record(h, buf, n); }
int32_t C_apl_wrtapd(int32_t h, const void* buf, int32_t n) { return write_record(h, buf, n); }
int32_t C_dwg_sctlmd(const char*, TAG_VGSV_SCTLMD*) { return 0; }
int32_t C_gfl_ckdir(const char*, const char*) { return 0; }
int32_t C_dwg_c_time(const char*, const char*, const char*, int32_t, int32_t* t) {
  for (int k = 0; k < 6; ++k) t[k] = 2026 + k;
  return 0;
}
int32_t C_dwg_time(const char*, const char*, const char*, const char*, const char*, int32_t, int32_t* t) {
  for (int k = 0; k < 6; ++k) t[k] = 0;
  return 0;
}
int32_t C_dwg_c_attr(const char*, const char* dir, const char* dwg, int32_t, char* buf, char*) {
  const auto* b = file_of(std::string(dir) + "|" + dwg);
  if (!b) return 59;
  // Copies eight characters and the terminating null, so buf needs at least nine bytes.
  std::strcpy(buf, "01      ");
  return 0;
}
int32_t C_dwg_attr(const char*, const char*, const char*, const char*, const char* dwg, int32_t, char* buf, char*) {
  if (!file_of(dwg)) return 2;
  std::strcpy(buf, "01      ");
  return 0;
}
}
