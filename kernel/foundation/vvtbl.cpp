// Volume table: volumes and hosts of the drawing data manager, kept in
// alias order.
//
// Reads and writes vTable, vUse, vBegin, hTable and hUse
// (vvtbl_globals.cpp). Invariants:
//   1. An entry of vTable is free exactly when its alias is empty; entry 0
//      is never used. vUse counts the used entries.
//   2. vBegin, next and prev link every used entry in alias order (shorter
//      aliases first, equal lengths in ascending byte order); 0 ends the
//      chain.
//   3. hTable[h - 1] is host number h; its ref counts the volumes whose
//      hent is h. An entry with ref 0 is free to be taken by a new host; it
//      keeps its old name and type until then.
//   4. Every text stored is terminated within its field; over-long texts
//      are refused, never cut.
#include "vvtbl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

bool is_valid_type(int32_t type) {
  return type == IDM_HOST_VGX || type == IDM_HOST_VG2 || type == IDM_HOST_VGW || type == IDM_HOST_RCS ||
         type == IDM_HOST_WDS;
}

bool is_rc_type(int32_t type) { return (type & IDM_HOST_RC_MASK) != 0; }

// The used entry of a volume argument, or null: 0, a negative number and
// a number above 256 are refused (257 is no other name for volume 1); of
// the others only the low byte counts, so 256 names no volume.
_idm_vdent* volume_entry(int32_t vol) {
  if (vol < 1 || vol > 256) return nullptr;
  const int32_t n = vol & 0xFF;
  if (n == 0 || vTable[n].als[0] == '\0') return nullptr;
  return &vTable[n];
}

_idm_hostent* host_of(const _idm_vdent* v) {
  if (v->hent < 1 || v->hent > IDM_HTABLE_SIZE) return nullptr;
  return &hTable[v->hent - 1];
}

int32_t volume_type(const _idm_vdent* v) {
  const _idm_hostent* h = host_of(v);
  return h ? h->type : 0;
}

bool fits(const char* text, size_t size) { return text && std::strlen(text) < size; }

// Alias order: -1 when a comes before b.
int compare_alias(const char* a, const char* b) {
  const size_t la = std::strlen(a), lb = std::strlen(b);
  if (la != lb) return la < lb ? -1 : 1;
  return std::memcmp(a, b, la);
}

// Host name up to its first blank, upper-cased.
std::string host_key(const char* host) {
  std::string out;
  for (const char* p = host; p && *p && *p != ' '; ++p) out += char(std::toupper(static_cast<unsigned char>(*p)));
  return out;
}

void copy_text(char* field, const char* text) { std::memcpy(field, text, std::strlen(text) + 1); }

// Entries 0 to vTouched - 1 of vTable may hold something; those above were
// never written since the table was last cleared (a new volume takes the
// lowest free entry).
int32_t vTouched = 0;

}  // namespace

void IDM_idm_vvtbl_vvinit(void) {
  // Only the volume entries written since the last clearing are cleared: in
  // a fresh process the table (265 KiB) is zero, and writing it whole would
  // make the system provide every page of it at each start-up.
  std::memset(vTable, 0, sizeof vTable[0] * size_t(vTouched));
  vTouched = 0;
  std::memset(hTable, 0, sizeof hTable);
  for (_idm_hostent& h : hTable) h.stat = IDM_HOST_NOT_CONNECTED;
  vUse = 0;
  vBegin = 0;
  hUse = 0;
}

int32_t IDM_idm_vvtbl_vvfreev(void) {
  for (int32_t n = 1; n <= IDM_VOLUMES_MAX; ++n)
    if (vTable[n].als[0] == '\0') return n;
  return 0;
}

int32_t IDM_idm_vvtbl_vvfreeh(void) {
  for (int32_t h = 1; h <= IDM_HTABLE_SIZE; ++h)
    if (hTable[h - 1].ref == 0) return h;
  return 0;
}

int32_t IDM_idm_vvtbl_vvchkh(const char* host) {
  if (!host) return 0;
  for (int32_t h = 1; h <= IDM_HTABLE_SIZE; ++h)
    if (std::strcmp(hTable[h - 1].host, host) == 0) return h;
  return 0;
}

int32_t IDM_idm_vvtbl_vvchan(int32_t vol) {
  _idm_vdent* v = volume_entry(vol);
  if (!v) return 0;
  const int32_t n = vol & 0xFF;
  int32_t prev = 0;
  int32_t cur = vBegin;
  while (cur != 0 && compare_alias(vTable[cur].als, v->als) <= 0) {
    prev = cur;
    cur = vTable[cur].next;
  }
  v->prev = prev;
  v->next = cur;
  if (prev == 0)
    vBegin = n;
  else
    vTable[prev].next = n;
  if (cur != 0) vTable[cur].prev = n;
  return 1;
}

int32_t IDM_idm_vvtbl_vvadd(int32_t type, const char* alias, const char* host) {
  if (vUse >= IDM_VOLUMES_MAX || !is_valid_type(type)) return 0;
  if (!fits(alias, IDM_ALIAS_SIZE) || alias[0] == '\0' || !fits(host, IDM_HOST_SIZE)) return 0;
  const int32_t n = IDM_idm_vvtbl_vvfreev();
  if (n == 0) return 0;
  int32_t h = IDM_idm_vvtbl_vvchkh(host);
  bool fresh = false;
  if (h == 0) {
    h = IDM_idm_vvtbl_vvfreeh();
    if (h == 0) return 0;
    ++hUse;
    fresh = true;
  }
  _idm_hostent& he = hTable[h - 1];
  // A host entry nobody uses any more starts afresh: it takes the name and
  // type of its new first volume.
  if (he.ref == 0) fresh = true;

  _idm_vdent& v = vTable[n];
  vTouched = std::max(vTouched, n + 1);
  std::memset(&v, 0, sizeof v);
  copy_text(v.als, alias);
  v.id = n;
  v.hent = h;
  if (is_rc_type(type)) v.data.rc.stat = 0;
  IDM_idm_vvtbl_vvchan(n);
  ++vUse;

  if (fresh || he.type == 0 || he.type == type) {
    std::memset(he.host, 0, sizeof he.host);
    copy_text(he.host, host);
    he.type = type;
  }
  if (he.stat != IDM_HOST_CONNECTED) he.stat = IDM_HOST_NOT_CONNECTED;
  ++he.ref;
  return n;
}

int32_t IDM_idm_vvtbl_vvdel(int32_t vol) {
  _idm_vdent* v = volume_entry(vol);
  if (!v) return 0;
  if (v->prev != 0)
    vTable[v->prev].next = v->next;
  else
    vBegin = v->next;
  if (v->next != 0) vTable[v->next].prev = v->prev;
  --vUse;
  if (_idm_hostent* h = host_of(v); h && h->ref > 0) --h->ref;
  std::memset(v, 0, sizeof *v);
  return 1;
}

int32_t IDM_idm_vvtbl_vvfind(const char* alias) {
  if (!alias) return 0;
  for (int32_t n = vBegin; n != 0; n = vTable[n].next)
    if (std::strcmp(vTable[n].als, alias) == 0) return n;
  return 0;
}

int32_t IDM_idm_vvtbl_vvfind_cf(const char* host) {
  if (!host || std::strlen(host) > 32) return 0;
  const std::string wanted = host_key(host);
  for (int32_t n = vBegin; n != 0; n = vTable[n].next) {
    const _idm_vdent& v = vTable[n];
    const _idm_hostent* h = host_of(&v);
    if (!h || is_rc_type(h->type) || v.data.vg.idx != IDM_IDX_OSDIR) continue;
    if (host_key(h->host) == wanted) return n;
  }
  return 0;
}

int32_t IDM_idm_vvtbl_vvnext(int32_t vol) {
  if (vol == 0) return vBegin;
  const _idm_vdent* v = volume_entry(vol);
  return v ? v->next : 0;
}

int32_t IDM_idm_vvtbl_vvset(int32_t vol, int32_t option, int32_t value) {
  _idm_vdent* v = volume_entry(vol);
  if (!v || (value != 1 && value != 2)) return 0;
  switch (option) {
    case 1:
      if (_idm_hostent* h = host_of(v)) h->stat = value;
      return 1;
    case 2: v->where = value; return 1;
    case 3: v->local = value; return 1;
    default: return 1;
  }
}

int32_t IDM_idm_vvtbl_vvtype(int32_t vol, int32_t option) {
  const _idm_vdent* v = volume_entry(vol);
  if (!v) return 0;
  const _idm_hostent* h = host_of(v);
  const int32_t type = volume_type(v);
  switch (option) {
    case 0: return type;
    case 1: return h ? h->stat : 0;
    case 2: return v->where;
    case 3: return v->local;
    case 4: return is_rc_type(type) ? 0 : v->data.vg.idx;
    case 5: return is_rc_type(type) ? v->data.rc.stat : 0;
    default: return 0;
  }
}

char* IDM_idm_vvtbl_vvname(int32_t vol, int32_t option) {
  _idm_vdent* v = volume_entry(vol);
  if (!v) return nullptr;
  const bool rc = is_rc_type(volume_type(v));
  switch (option) {
    case 0: return v->als;
    case 1: {
      _idm_hostent* h = host_of(v);
      return h ? h->host : nullptr;
    }
    case 2: return rc ? nullptr : v->data.vg.vol;
    case 3: return rc ? v->data.rc.uid : nullptr;
    case 4: return rc ? v->data.rc.pwd : nullptr;
    case 5: return rc ? v->data.rc.grp : nullptr;
    case 6: return rc ? v->data.rc.usr : nullptr;
    default: return nullptr;
  }
}

int32_t IDM_idm_vvtbl_vvvgdef(int32_t vol, const char* text) {
  _idm_vdent* v = volume_entry(vol);
  if (!v || is_rc_type(volume_type(v)) || !fits(text, IDM_VOLTEXT_SIZE)) return 0;
  std::memset(v->data.vg.vol, 0, sizeof v->data.vg.vol);
  copy_text(v->data.vg.vol, text);
  return 1;
}

int32_t IDM_idm_vvtbl_vvvgidx(int32_t vol, int32_t kind) {
  _idm_vdent* v = volume_entry(vol);
  if (!v || is_rc_type(volume_type(v)) || kind < IDM_IDX_V2X || kind > IDM_IDX_R14) return 0;
  v->data.vg.idx = kind;
  return 1;
}

int32_t IDM_idm_vvtbl_vvrclog(int32_t vol, const char* uid, const char* pwd) {
  _idm_vdent* v = volume_entry(vol);
  if (!v || !is_rc_type(volume_type(v))) return 0;
  if (!fits(uid, sizeof v->data.rc.uid) || !fits(pwd, sizeof v->data.rc.pwd)) return 0;
  std::memset(v->data.rc.uid, 0, sizeof v->data.rc.uid);
  std::memset(v->data.rc.pwd, 0, sizeof v->data.rc.pwd);
  copy_text(v->data.rc.uid, uid);
  copy_text(v->data.rc.pwd, pwd);
  v->data.rc.stat = 1;
  return 1;
}

int32_t IDM_idm_vvtbl_vvrcgrp(int32_t vol, const char* grp, const char* usr) {
  _idm_vdent* v = volume_entry(vol);
  if (!v || !is_rc_type(volume_type(v))) return 0;
  if (!fits(grp, sizeof v->data.rc.grp) || !fits(usr, sizeof v->data.rc.usr)) return 0;
  std::memset(v->data.rc.grp, 0, sizeof v->data.rc.grp);
  std::memset(v->data.rc.usr, 0, sizeof v->data.rc.usr);
  copy_text(v->data.rc.grp, grp);
  copy_text(v->data.rc.usr, usr);
  return 1;
}

int32_t IDM_idm_vvtbl_vvfndh(const char* host) {
  const int32_t h = IDM_idm_vvtbl_vvchkh(host);
  return h == 0 ? 0 : hTable[h - 1].ref;
}

char* IDM_idm_vvtbl_vvnxth(const char* host) {
  int32_t from = 0;  // first entry to look at (0-based)
  if (host && host[0] != '\0') {
    const int32_t h = IDM_idm_vvtbl_vvchkh(host);
    if (h == 0) return nullptr;
    from = h;
  }
  for (int32_t i = from; i < IDM_HTABLE_SIZE; ++i)
    if (hTable[i].host[0] != '\0') return hTable[i].host;
  return nullptr;
}
