// A stand-in for the outside network library "vgtcp", built for the data
// manager's tests only: a drawing server whose answers the tests script
// (server type and version, enforcement of privileges, known user, a failing
// entry) and which counts the calls it receives, so that the connection
// ring, the version rule, the log-on and the privilege caches can be seen
// from outside.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fake_server.h"

// C linkage keeps these entry names unmangled, so callers can find them by plain name, and default
// visibility exports them even when the rest is built with hidden symbols.
#define FAKE extern "C" __attribute__((visibility("default")))

// Static storage zeroes the members that have no initializer in the header, so counters start at 0
// and text buffers start terminated. The state lasts for the whole process, so a script set by one
// test stays until something changes it.
static FakeServer g;
FAKE FakeServer* fake_server() { return &g; }

// Answers fail_status on each call of the entry named in fail_entry, and 0 for other names. With
// "ckprv" and -5, both _C_RPR15 and _C_RPR16 answer -5. faulty below differs: it fails a single
// call chosen by its number.
static int16_t scripted(const char* entry) {
  return std::strcmp(g.fail_entry, entry) == 0 ? g.fail_status : int16_t(0);
}

// Start-up of the network road.
FAKE int16_t _C_DLL16() { return 0; }
FAKE void _C_DLL33() {}
FAKE void _C_DLL38(int16_t, void*) {}

// Control calls.
FAKE int16_t _C_CTL01(const char*, int16_t, int16_t) {
  // Counted before the scripted answer, so failing calls show in the counter too.
  ++g.cltver;
  return scripted("cltver");
}
FAKE int16_t _C_CTL03(const char* hn) {
  ++g.socketct;
  // Copies at most 39 characters and never touches the last byte, which stays zero as terminator.
  // strncpy also zero-fills the rest, so no tail of a longer earlier name survives. A null name is
  // recorded as empty text.
  std::strncpy(g.last_socketct, hn ? hn : "", sizeof g.last_socketct - 1);
  return 0;
}
FAKE int16_t _C_CTL05(const char*, int16_t* t, int16_t* v, int16_t* r) {
  *t = g.sv_type;
  *v = g.sv_ver;
  *r = g.sv_rev;
  // The three values are already stored here, so a scripted failure still hands them out.
  return scripted("getsvtp2");
}
FAKE int16_t _C_CTL06(const char*, int32_t, int32_t, int16_t) { return scripted("idset"); }
FAKE int16_t _C_CTL07(int16_t* v, int16_t* r) {
  *v = g.api_ver;
  *r = g.api_rev;
  return scripted("apiver");
}
FAKE int16_t _C_CTL09(int16_t, int16_t, int32_t) { return 0; }
FAKE int16_t _C_CTL10(const char*, const char*) { return scripted("idchg_r"); }
FAKE int16_t _C_CTL11(const char*, char* table) {
  ++g.sctlmd;
  table[2] = table[1];  // the resulting file type
  return scripted("sctlmd");
}

// User registry.
FAKE int16_t _C_RPR01(const char*, const char*, char* mode, int32_t* num, char* wsid) {
  *mode = g.enforced;
  *num = 1;
  wsid[0] = '\0';
  return scripted("ckhed");
}
FAKE int16_t _C_RPR02(const char*, const char*, int32_t, char* uid, char* psw, char* cls) {
  ++g.gtuid;
  // Both texts are blank-padded to 8 characters, so uid and psw each need room for 9 bytes with
  // the terminator.
  std::strcpy(uid, "OTHER   ");
  std::strcpy(psw, "OTHERPW ");
  *cls = 'A';
  return 0;
}
FAKE int16_t _C_RPR03(const char*, const char*, const char* uid, const char*, char* cls) {
  ++g.fnuid;
  // The comparison includes the padding: with the default known user, "ME" without its six blanks
  // gets -9. This check comes before the script, so an unknown user gets -9 whatever fail_entry
  // says, and cls stays unwritten.
  if (std::strcmp(uid, g.known_user) != 0) return -9;
  *cls = g.user_class;
  return scripted("fnuid");
}
FAKE int16_t _C_RPR06(const char*, const char*, const char*, const char*, const char*, int16_t* nf, char* cf) {
  ++g.ckgrp;
  // The caller must provide eight 16-bit places in nf and 16 bytes in cf, since both are filled
  // completely. The answer 3 agrees with the three non-zero lengths.
  const int16_t lengths[8] = {12, 4, 4, 0, 0, 0, 0, 0};
  std::memcpy(nf, lengths, sizeof lengths);
  std::memcpy(cf, "PNRVSH\0\0\0\0\0\0\0\0\0\0", 16);
  return 3;
}
FAKE int16_t _C_RPR09(const char*, const char* uid, const char*) {
  ++g.infuid;
  std::strncpy(g.last_infuid_user, uid ? uid : "", sizeof g.last_infuid_user - 1);
  return scripted("infuid");
}
FAKE int16_t _C_RPR15(const char*, const char*, const char*, const char*, int32_t opt, const char*, const char*) {
  ++g.ckprv;
  g.last_ckprv_option = opt;
  return scripted("ckprv");
}

FAKE int16_t _C_RPR16(const char*, const char*, const char*, const char*, int32_t, const char*, const char*,
                      const char*, const char*, const char*, const char*) {
  // Shares the counter and the script name with _C_RPR15 but records no option, so
  // last_ckprv_option still shows the last call of that entry.
  ++g.ckprv;
  return scripted("ckprv");
}

// Drawings of a store user directory.
FAKE int16_t _C_DWG22(const char*, const char*, const char*, const char* ur, int32_t* cnt) {
  ++g.dwgcnt_calls;
  // An exact comparison, unlike the trimmed ones of the copy store: "BAD" followed by blanks does
  // not match.
  if (std::strcmp(ur, "BAD") == 0) return 3;  // no such group and user
  // Only statuses 0 and 2 deliver the counts; with another status the caller's cnt keeps what it
  // held.
  if (g.dwgcnt_status == 0 || g.dwgcnt_status == 2) {
    cnt[0] = g.dwgcnt[0];
    cnt[1] = g.dwgcnt[1];
  }
  return g.dwgcnt_status;
}
FAKE int16_t _C_DWG18(const char*, const char*, const char*, const char*, const char* dwg, char* buf) {
  ++g.shtxt2;
  if (std::strcmp(dwg, g.fail_drawing) == 0) return 2;
  // The size depends on the name, so a test can tell which drawing was asked for: "DWG-1" has 5
  // characters and gives 1005. memcpy stores it because buf carries no alignment promise.
  const int32_t size = int32_t(1000 + std::strlen(dwg));
  std::memcpy(buf + 168, &size, 4);
  return 0;
}
// Drawing information packet: a version-3 drawing of 4321 bytes, text "TITLE".
FAKE int16_t _C_DWG47(const char*, const char*, const char*, const char*, const char* dwg, int16_t,
                      uint8_t* buf) {
  ++g.apipack2;
  if (std::strcmp(dwg, g.fail_drawing) == 0) return 2;
  // The zeroed packet supplies the terminators: the texts below are copied without one, so
  // "2024061" at 128 to 134 ends at the zero in byte 135, just before "1005" at 136.
  std::memset(buf, 0, 220);
  buf[1] = '1';
  buf[4] = '3';
  buf[5] = '1';
  std::memcpy(buf + 28, "TITLE", 5);
  std::memcpy(buf + 128, "2024061", 7);
  std::memcpy(buf + 136, "1005", 4);
  const int32_t size = 4321;
  std::memcpy(buf + 168, &size, 4);
  return 0;
}

// Drawing version.
FAKE int16_t _C_DWG24(const char*, const char*, const char*, const char*, const char* dwg, int16_t* v,
                      int16_t* f) {
  // v must point at two values, although the signature shows a plain pointer: v[0] takes the
  // number before the point and v[1] the one after it, so a name starting with '2' gives 2 and 5.
  v[0] = dwg[0] == '2' ? 2 : (dwg[0] == '3' ? 3 : 4);
  v[1] = dwg[0] == '2' ? 5 : (dwg[0] == '3' ? 1 : 0);
  *f = 0;
  return 0;
}

// Sort keys and the version-5 list: entries "DWG-n" of 256 bytes.
FAKE int16_t _C_CTL08(const char*, const char*, const char*, const char*, int32_t* p1, int32_t*, int32_t*) {
  // Reads ten 32-bit values from p1, so the caller must pass an array of at least that length.
  std::memcpy(g.sort_keys, p1, sizeof g.sort_keys);
  return 0;
}
FAKE int16_t _C_DWG49A(const char*, const char*, const char*, const char*, void* req, int32_t* cnt, int32_t* hdl) {
  // Reads 768 bytes from req, whatever the request's own size, so the caller's structure must be
  // at least that long.
  std::memcpy(g.last_request, req, sizeof g.last_request);
  *cnt = g.list_length;
  *hdl = 42;
  // Goes up here and down in _C_DWG49C, so a value other than 0 after a test means a list was left
  // open. The handle itself is not checked by either fetch or close.
  ++g.lists_open;
  return 0;
}
FAKE int16_t _C_DWG49B(int32_t, int32_t start, int32_t num, int32_t* got, void* buf) {
  // Only the first eight sizes are kept, while the counter goes on, so fetches may exceed the
  // length of fetch_sizes.
  if (g.fetches < 8) g.fetch_sizes[g.fetches] = num;
  ++g.fetches;
  *got = 0;
  // Positions count from 1, and buf must hold num entries. With a list of 3, start 1 and num 2
  // give two entries and status 0; start 3 and num 2 give one entry and status 40.
  for (int32_t i = start; i < start + num && i <= g.list_length; ++i) {
    char* e = static_cast<char*>(buf) + 256 * (*got)++;
    std::memset(e, 0, 256);
    std::snprintf(e, 21, "DWG-%d", i);
  }
  // Status 40 comes together with the last entries and not on a further empty fetch: for a list of
  // 3, start 1 and num 3 deliver three entries and already answer 40.
  return start + num > g.list_length ? 40 : 0;
}
// ---- store drawings of the copy and move tests --------------------------------------------

struct Held {
  std::vector<uint8_t> bytes;
  char protection = '1';
};
// Keys have the trimmed form built by key_of. fake_put and fake_get take the key as given, so
// tests must write "CAD/TRAIN/A" without padding blanks.
static std::map<std::string, Held> g_held;
// One open copy-store file. A reading session works on a snapshot of the drawing taken at open; a
// writing session collects its bytes here, and they reach g_held only at a successful close.
struct Session {
  bool open = false, writing = false;
  std::string key;
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};
// Slot i is known outside as handle 10 + i, so the valid handles are 10 to 13.
static Session g_sessions[4];

static std::string trimmed(const char* t) {
  // A null text counts as empty. Only trailing blanks go, so "CAD " and "CAD" lead to the same
  // key.
  std::string s = t ? t : "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
static std::string key_of(const char* gr, const char* ur, const char* dwg) {
  return trimmed(gr) + "/" + trimmed(ur) + "/" + trimmed(dwg);
}
// Counts only calls of the entry named in fault_entry and fails exactly one of them. With "write"
// and fault_at 2, the first write passes, the second fails and the third passes again. A fault_at
// of 0 never fires, as the counter is raised before the comparison; fault_calls must be reset
// before a new script.
static bool faulty(const char* entry) {
  if (std::strcmp(g.fault_entry, entry) != 0) return false;
  return ++g.fault_calls == g.fault_at;
}
FAKE void fake_put(const char* key, const uint8_t* p, int32_t n, char protection) {
  Held h;
  h.bytes.assign(p, p + n);
  h.protection = protection;
  g_held[key] = h;
}
// Length of a held drawing (its bytes into buf up to cap), or -1.
FAKE int32_t fake_get(const char* key, uint8_t* buf, int32_t cap) {
  auto it = g_held.find(key);
  if (it == g_held.end()) return -1;
  const int32_t n = int32_t(it->second.bytes.size());
  // A null buf asks for the length alone. The full length is returned even when cap cuts the copy
  // short.
  if (buf) std::memcpy(buf, it->second.bytes.data(), size_t(n < cap ? n : cap));
  return n;
}
// Drops drawings and sessions only; the script and the counters in g stay.
FAKE void fake_clear() {
  g_held.clear();
  for (Session& s : g_sessions) s = Session{};
}
FAKE int32_t fake_open_sessions() {
  int32_t n = 0;
  for (const Session& s : g_sessions) n += s.open ? 1 : 0;
  return n;
}
static Session* session(int32_t hd) {
  // The range is tested before the slot is indexed, and a closed slot gives null like a foreign
  // handle.
  return hd >= 10 && hd < 14 && g_sessions[hd - 10].open ? &g_sessions[hd - 10] : nullptr;
}
static int16_t held_open(const char* gr, const char* ur, const char* dwg, int16_t acm, int32_t* hd) {
  if (faulty("open")) return 31;
  const std::string key = key_of(gr, ur, dwg);
  auto it = g_held.find(key);
  // Only mode 1 may name a drawing that does not exist yet. For the other modes this return also
  // makes it valid for the copy of the bytes further down.
  if (acm != 1 && it == g_held.end()) return 2;
  for (int32_t i = 0; i < 4; ++i)
    if (!g_sessions[i].open) {
      Session& s = g_sessions[i];
      s = Session{};
      s.open = true;
      s.writing = acm == 1;
      s.key = key;
      if (!s.writing) s.bytes = it->second.bytes;
      *hd = 10 + i;
      return 0;
    }
  // All four slots are busy; hd stays unwritten.
  return 56;
}
FAKE int16_t _C_DWG07C(int32_t hd, const void* buf, int32_t ln, int32_t* wln) {
  Session* s = session(hd);
  if (!s || !s->writing) return 31;
  // A failed write adds nothing, so the bytes collected so far remain as they were.
  if (faulty("write")) return 31;
  s->bytes.insert(s->bytes.end(), static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + ln);
  *wln = ln;
  return 0;
}
FAKE int16_t _C_DWG07F(int32_t hd) {
  Session* s = session(hd);
  if (!s) return 31;
  // Only cancels of an open session are counted. The drawing held before stays as it was, because
  // nothing of a session is stored until its close.
  ++g.cancels;
  *s = Session{};
  return 0;
}
FAKE int16_t _C_DWG11(const char*, const char*, const char*, const char* ur) {
  ++g.mkdirs;
  // Making the directory ends its absence: the attribute query in _C_DWG05 answers 3 for this user
  // before the call and looks for the drawing after it.
  if (std::strcmp(trimmed(ur).c_str(), g.missing_user) == 0) g.missing_user[0] = '\0';
  return 0;
}
FAKE int16_t _C_DWG15(const char*, const char*, int32_t* spc) {
  *spc = g.free_space;
  return 0;
}

// Drawing file access over the test's image.
FAKE int16_t _C_DWG07A(const char*, const char*, const char* gr, const char* ur, const char* dwg, int16_t acm,
                       const char*, int16_t, int32_t, int32_t* hd) {
  // copy_store chooses between two worlds: sessions over held drawings, or the single image with
  // handle 7, which lies outside the session range.
  if (g.copy_store) return held_open(gr, ur, dwg, acm, hd);
  ++g.opens;
  g.image_pos = 0;
  *hd = 7;
  return g.image ? 0 : 2;
}
FAKE int32_t _C_DWG07B(int32_t hd, void* buf, int32_t ln, int32_t* rln) {
  if (Session* s = g.copy_store ? session(hd) : nullptr) {
    if (faulty("read")) return 31;
    // A read crossing the end is cut. With 10 bytes, position 8 and ln 4, two bytes are copied and
    // the status is 102, that is 100 plus the bytes delivered; a read at the very end gives 100.
    const size_t n = s->pos + size_t(ln) > s->bytes.size() ? s->bytes.size() - s->pos : size_t(ln);
    std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += n;
    *rln = int32_t(n);
    return n < size_t(ln) ? int32_t(100 + n) : 0;
  }
  // The image answers a short read with 40 instead: 10 bytes, position 8 and ln 4 give two bytes
  // and 40. A read ending exactly at the end is full and gives 0. Past the end, the length is
  // raised to 0.
  const int32_t n = g.image_pos + ln > g.image_len ? g.image_len - g.image_pos : ln;
  *rln = n > 0 ? n : 0;
  if (*rln) std::memcpy(buf, g.image + g.image_pos, size_t(*rln));
  g.image_pos += *rln;
  return *rln < ln ? 40 : 0;
}
FAKE int16_t _C_DWG07D(int32_t hd, int16_t origin, int32_t pos, int32_t* rp) {
  if (Session* s = g.copy_store ? session(hd) : nullptr) {
    // Origin 2 counts from the end, so -4 lands four bytes before it; other origins take pos as
    // absolute. Writing ignores the position and appends.
    s->pos = size_t(origin == 2 ? int32_t(s->bytes.size()) + pos : pos);
    *rp = int32_t(s->pos);
    return 0;
  }
  g.image_pos = origin == 2 ? g.image_len + pos : pos;
  *rp = g.image_pos;
  return 0;
}
FAKE int16_t _C_DWG07E(int32_t hd) {
  // Failed closes count as well; commits below rises only when the bytes were really stored.
  ++g.closes;
  if (Session* s = g.copy_store ? session(hd) : nullptr) {
    if (faulty("close")) {
      *s = Session{};  // a failed close keeps nothing
      return 31;
    }
    if (s->writing) {
      ++g.commits;
      // Only the bytes are replaced: an existing drawing keeps its protection, a new one starts
      // with the default '1'.
      g_held[s->key].bytes = s->bytes;
    }
    *s = Session{};
    return 0;
  }
  return 0;
}

// Group and user names of the registry, in chunks.
FAKE int16_t _C_RPR04(const char*, const char*, const char*, const char*, int16_t pos, int16_t nmx, char* out) {
  ++g.gtgrp_calls;
  int16_t n = 0;
  // pos counts from 0 and the answer is the number of names delivered: with 5 groups, pos 3 and
  // nmx 4 give G003, G004 and the result 2. Names are packed four bytes apart without terminators.
  for (int32_t i = pos; i < g.groups && n < nmx; ++i, ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "G%03d", i);
    std::memcpy(out + 4 * n, name, 4);
  }
  return n;
}
FAKE int16_t _C_RPR08(const char*, const char*, const char*, const char*, const char* grp, int16_t pos, int16_t nmx,
                      char* out) {
  // The group is only recorded, cut to 7 characters; the users returned are the same for any
  // group.
  std::snprintf(g.last_user_group, sizeof g.last_user_group, "%s", grp);
  int16_t n = 0;
  for (int32_t i = pos; i < g.users && n < nmx; ++i, ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "U%05d", i);
    std::memcpy(out + 6 * n, name, 6);
  }
  return n;
}

// Drawing operations of the older addressing.
FAKE int16_t _C_DWG04(const char*, const char*, const char* gr, const char* ur, const char* dwg, int16_t) {
  if (g.copy_store) {
    if (faulty("delete")) return 31;
    return g_held.erase(key_of(gr, ur, dwg)) ? 0 : 2;
  }
  std::snprintf(g.last_deleted, sizeof g.last_deleted, "%s", dwg);
  return scripted("delete");
}
FAKE int16_t _C_DWG05(const char*, const char*, const char* gr, const char* ur, const char* dwg, int16_t op, char*,
                      char* at) {
  if (g.copy_store && op == 1) {
    // The missing directory is tested before the drawing, so the caller can tell status 3 from
    // status 2.
    if (g.missing_user[0] && trimmed(ur) == g.missing_user) return 3;
    auto it = g_held.find(key_of(gr, ur, dwg));
    if (it == g_held.end()) return 2;
    at[0] = '3';
    at[1] = it->second.protection;
    at[2] = '0';
    return 0;
  }
  if (op == 1) {
    at[0] = '3';
    at[1] = g.protection;
    at[2] = '0';
    return 0;
  }
  // Reached by operations other than the query, with copy_store on as well; a query leaves
  // last_attr_op alone.
  g.last_attr_op = op;
  return scripted("attr");
}
FAKE int16_t _C_DWG06(const char*, const char*, const char*, const char*, const char*, const char* nnm, int16_t,
                      const char*) {
  std::snprintf(g.last_new_name, sizeof g.last_new_name, "%s", nnm);
  return scripted("rename");
}
FAKE int16_t _C_DWG42(const char*, const char*, const char*, const char*, const char*, int16_t op, int16_t, int32_t) {
  g.last_compress_op = op;
  return scripted("compress");
}

// The remote-connection user check and drawing list.
FAKE int16_t _C_RPR07(const char*, const char*, const char*, const char*, const char*, const char*) {
  return scripted("fnusr");
}
FAKE int16_t _C_DWG01(const char*, const char*, const char*, const char*, const char*, int16_t, int16_t,
                      uint32_t* sta, uint32_t* stp, int32_t* cnt, char* buf) {
  ++g.rc_windows;
  *cnt = 0;
  // The window runs from sta to stp inclusive, counted from 1. With 5 drawings, 1 to 3 gives three
  // entries and 0, and 4 to 6 gives two entries and 40. Entries are blank-padded, without
  // terminators.
  for (uint32_t i = *sta; i <= *stp && int32_t(i) <= g.rc_length; ++i) {
    char* e = buf + 180 * (*cnt)++;
    std::memset(e, ' ', 180);
    char name[24];
    std::snprintf(name, sizeof name, "RC-%u", i);
    std::memcpy(e, name, std::strlen(name));
    if (i == 1) std::memcpy(e + 20, g.rc_attr, 2);
  }
  if (g.rc_length == 0) return 2;
  return int32_t(*stp) >= g.rc_length ? 40 : 0;
}
FAKE int16_t _C_DWG49C(int32_t) {
  --g.lists_open;
  return 0;
}

// Device check of a drive path.
struct DevCheck {
  // The caller passes its own structure by pointer, so order and types of these members must agree
  // with it. Only devtyp and devsts are filled.
  char* drvpath;
  void* resv;
  int32_t devtyp, devsts, fmttyp, frespc;
};
FAKE int16_t _C_GFL11(const char*, DevCheck* d) {
  d->devtyp = g.devtyp;
  d->devsts = g.devsts;
  return 0;
}
