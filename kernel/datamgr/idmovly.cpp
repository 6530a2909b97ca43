// Overlay member lists: the members an overlay drawing lists in its overlay
// table (directory element 3200), read from the drawing file without
// loading it, for store drawings (IDM_idm_overlay_list) and drawing files
// (IDM_idm_coverlay_list).
//
// Writes ErrorState and the caller's list; keeps the members the latest
// list left out (IDM_idm_overlay_leftout).
// Invariants:
//  1. Every pointer, length and count read from the file is checked to lie
//     inside the image (or the version-2 file) before it is used; any
//     failure is 103 and leaves the list as it was.
//  2. The file's byte order decides how its numbers are read: a set top
//     bit in the first byte marks a little-endian version-3 file; version-2
//     files are little-endian.
//  3. A member whose name holds a path separator, a drive colon or ".." is
//     not listed: operations carry members by these names (the second byte
//     of a double-byte character is part of it, never a separator). It is
//     kept, with why, as left out by the latest list that succeeded; every
//     list call starts with none.
//  4. The drawing is closed once it was opened, whatever happened.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "elmtypes.h"
#include "dwgcmprs.h"
#include "idmfail.h"
#include "idm_int.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idmlist.h"
#include "idmrec.h"
#include "storeclient.h"
#include "vvtbl.h"
#include "win/codepage.h"

namespace {

constexpr int32_t kWorkBuffer = 524288;
constexpr int32_t kPreamble = 20;
constexpr int32_t kHeaderRecord = 400;
constexpr int32_t kOverlayWord = 31;     // data word: payload word 28 of the model header's block
constexpr int32_t kHwData1 = 7;          // header word of an element's data pointer
constexpr int32_t kRecordWords = 13;     // a version-3 overlay record
constexpr int32_t kV2Record = 32;        // a version-2 overlay record
constexpr int32_t kMaxRecords = 200;
constexpr int32_t kNameChars = 20;
constexpr int32_t kFreeRecord = 9;

// The file behind a handle: store drawings or drawing files.
struct Source {
  int32_t handle;
  bool os_file;
  bool seek(int32_t pos) const {
    int32_t at = -1;
    const int32_t rc = os_file ? C_dwg_c_seek(handle, 0, pos, &at) : C_dwg_seek(handle, 0, pos, &at);
    return rc == 0 && at == pos;
  }
  int32_t size() const {
    int32_t at = -1;
    const int32_t rc = os_file ? C_dwg_c_seek(handle, 2, 0, &at) : C_dwg_seek(handle, 2, 0, &at);
    return rc == 0 ? at : -1;
  }
  bool read(void* buf, int32_t n) const {
    int32_t got = 0;
    const int32_t rc = os_file ? C_dwg_c_read(handle, buf, n, &got) : C_dwg_read(handle, buf, n, &got);
    return (rc == 0 || rc == 40) && got == n;
  }
};

// A member left out of a list, and why (an IDM_OVERLAY_NAME_ cause).
struct LeftOut {
  char name[kNameChars + 1];
  int32_t cause;
};

// The members the latest list left out (IDM_idm_overlay_leftout).
LeftOut g_left_out[kMaxRecords];
int32_t g_left_out_count = 0;

// The members of an overlay table: the names listed, and those left out.
struct Members {
  std::vector<std::string> names;
  std::vector<LeftOut> left_out;
  // The name (20 characters) of a used record: a member unless all blanks.
  void take(const char* name) {
    if (std::all_of(name, name + kNameChars, [](char c) { return c == ' '; })) return;
    if (const int32_t cause = idm_overlay_name_refusal(name, kNameChars)) {
      LeftOut l{};
      std::memcpy(l.name, name, kNameChars);
      l.cause = cause;
      left_out.push_back(l);
      return;
    }
    names.emplace_back(name, kNameChars);
  }
};

// Appends the members to the list (grown to hold them all first) and keeps
// those left out.
int32_t put_members(const Members& members, _idm_modellist* list) {
  const std::vector<std::string>& names = members.names;
  const int32_t type = list->list_type;
  if (type < IDM_TYPE_MODELS || type > IDM_TYPE_MODELXC) return idm_fail(IDM_INVALID_TYPE);
  if (list->num_allocated < names.size() && !IDM_idm_idmmem_reallocate(list, uint32_t(names.size())))
    return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  const int32_t size = IDM_idm_idmmem_recsize(type);
  for (size_t i = 0; i < names.size(); ++i) {
    void* rec = static_cast<char*>(list->modellist) + size_t(size) * i;
    (void)IDM_idm_idmmodel_putModelname(type, rec, names[i].c_str());
  }
  list->num_used = uint32_t(names.size());
  g_left_out_count = int32_t(std::min<size_t>(members.left_out.size(), kMaxRecords));
  std::copy_n(members.left_out.begin(), g_left_out_count, g_left_out);
  return 1;
}

// Numbers of a version-3 image in its byte order.
struct Image {
  const uint8_t* b;
  int64_t n;
  bool little;
  bool has(int64_t at, int64_t len) const { return at >= 0 && len >= 0 && at + len <= n; }
  int32_t u32(int64_t at) const {
    const uint8_t* p = b + at;
    const uint32_t v = little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                              : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
    return int32_t(v);
  }
  int32_t u16(int64_t at) const {
    const uint8_t* p = b + at;
    return int32_t(int16_t(little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1])));
  }
};

// The members of a version-3 overlay table in the image; false when the
// structure does not hold.
bool v3_members(const Image& im, Members* members) {
  if (!im.has(0, kPreamble + kHeaderRecord)) return false;
  const int64_t n_hdr = im.u32(8);  // header words
  if (n_hdr < 0) return false;
  auto header_at = [&](int64_t k) { return 420 + 4 * k; };
  auto data_at = [&](int64_t j) { return 416 + 4 * n_hdr + 4 * j; };
  if (!im.has(data_at(kOverlayWord), 4)) return false;
  const int64_t x = im.u32(data_at(kOverlayWord));
  if (x < 1 || x + kHwData1 > n_hdr || !im.has(header_at(x + kHwData1), 4)) return false;
  if (im.u16(header_at(x) + 2) != ELM_OVERLAY_TABLE) return false;
  const int64_t d = im.u32(header_at(x + kHwData1));
  if (d < 1 || !im.has(data_at(d), 8)) return false;
  const int64_t len = im.u32(data_at(d));
  if (im.u32(data_at(d + 1)) != x) return false;
  const int64_t count = (len - 2) / kRecordWords;
  if (len < 2 || count < 1 || count > kMaxRecords || !im.has(data_at(d + 2), count * kRecordWords * 4)) return false;
  for (int64_t r = 0; r < count; ++r) {
    const int64_t at = data_at(d + 2 + r * kRecordWords);
    const char* name = reinterpret_cast<const char*>(im.b + at + 12);
    if (im.u16(at) != kFreeRecord) members->take(name);
  }
  return true;
}

// Reads a version-3 drawing file whole (expanded when it is compressed)
// and lists its members: 1, or 0 with 103 or 215.
int32_t list_v3(const Source& src, _idm_modellist* list) {
  uint8_t hdr[kHeaderRecord];
  if (!src.seek(kPreamble) || !src.read(hdr, kHeaderRecord)) return idm_fail(IDM_READ_ERROR);
  if (hdr[66] != 'O') return idm_fail(IDM_NOT_PARENT);
  const int32_t size = src.size();
  if (size < kPreamble + kHeaderRecord || !src.seek(0)) return idm_fail(IDM_READ_ERROR);
  std::vector<uint8_t> work;
  try {
    work.resize(size_t(std::max(size, kWorkBuffer)));
  } catch (const std::bad_alloc&) {
    return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  }
  if (!src.read(work.data(), size)) return idm_fail(IDM_READ_ERROR);
  int32_t kinds = 0, explen = 0;
  if (S_utl_cmprs_mquery(work.data(), size, &kinds, 0, &explen) != 0 || explen < 0) return idm_fail(IDM_READ_ERROR);
  uint8_t* expanded = nullptr;
  int32_t outlen = 0;
  if (S_utl_cmprs_mexpand(work.data(), size, CMPRS_SELECT_ALL, &expanded, &outlen) != 0 || expanded == nullptr)
    return idm_fail(IDM_READ_ERROR);
  bool copied = true;
  try {
    if (size_t(outlen) > work.size()) work.resize(size_t(outlen));
    std::memcpy(work.data(), expanded, size_t(outlen));
  } catch (const std::bad_alloc&) {
    copied = false;
  }
  std::free(expanded);
  if (!copied) return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  const Image im{work.data(), outlen, (work[0] & 0x80) != 0};
  Members members;
  if (!v3_members(im, &members)) return idm_fail(IDM_READ_ERROR);
  return put_members(members, list);
}

// A version-2 file, read piece by piece (16-bit little-endian numbers).
int32_t list_v2(const Source& src, _idm_modellist* list) {
  uint8_t hdr[256];
  if (!src.seek(0) || !src.read(hdr, sizeof hdr)) return idm_fail(IDM_READ_ERROR);
  if (hdr[52] != 'O') return idm_fail(IDM_NOT_PARENT);
  const int32_t size = src.size();
  auto u16_at = [&](int64_t at, int32_t* v) {
    uint8_t b[2];
    if (at < 0 || at + 2 > size || !src.seek(int32_t(at)) || !src.read(b, 2)) return false;
    *v = int32_t(uint16_t(b[0] | b[1] << 8));
    return true;
  };
  int32_t base = 0, p = 0, type = 0, d = 0, len = 0, owner = 0;
  if (!u16_at(256, &base) || !u16_at(272, &p) || !u16_at(4 * int64_t(p) + 262, &type) || type != ELM_OVERLAY_TABLE ||
      !u16_at(4 * int64_t(p) + 274, &d) || d == 0)
    return idm_fail(IDM_READ_ERROR);
  const int64_t block = 4 * (int64_t(base) + d) + 256;
  if (!u16_at(block, &len) || !u16_at(block + 2, &owner) || owner != p) return idm_fail(IDM_READ_ERROR);
  const int64_t count = (int64_t(len) - 1) / 8;
  if (len < 1 || count < 1 || count > kMaxRecords || block + 4 + count * kV2Record > size)
    return idm_fail(IDM_READ_ERROR);
  std::vector<uint8_t> recs(size_t(count) * kV2Record);
  if (!src.seek(int32_t(block + 4)) || !src.read(recs.data(), int32_t(recs.size()))) return idm_fail(IDM_READ_ERROR);
  Members members;
  for (int64_t r = 0; r < count; ++r) {
    const uint8_t* rec = &recs[size_t(r) * kV2Record];
    if (int32_t(uint16_t(rec[0] | rec[1] << 8)) != kFreeRecord) members.take(reinterpret_cast<const char*>(rec + 12));
  }
  return put_members(members, list);
}

// File type digit of a volume: its index kind.
void file_type_of(int32_t vol, char* ftype) {
  const int32_t kind = IDM_idm_vvtbl_vvtype(vol, 4);
  ftype[0] = char('0' + (kind >= 0 && kind <= 9 ? kind : 0));
  ftype[1] = '\0';
}

}  // namespace

int32_t idm_overlay_name_refusal(const char* name, size_t n) {
  n = strnlen(name, n);
  // The host's file system takes '/' for a separator in any place.
  if (std::memchr(name, '/', n) != nullptr) return IDM_OVERLAY_NAME_SEPARATOR;
  for (size_t i = 0; i < n; ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(name[i])) && i + 1 < n) {
      ++i;  // a double-byte character, whatever its second byte
      continue;
    }
    if (name[i] == '\\') return IDM_OVERLAY_NAME_SEPARATOR;
    if (name[i] == ':') return IDM_OVERLAY_NAME_DRIVE;
    if (i + 1 < n && name[i] == '.' && name[i + 1] == '.') return IDM_OVERLAY_NAME_PARENT;
  }
  return 0;
}

int32_t IDM_idm_overlay_list(const _idm_models* Request, _idm_modellist* List) {
  IDM_idm_idmerr_clear();
  g_left_out_count = 0;
  if (!Request || !List) return idm_fail(IDM_INVALID_ARG);
  if (List->list_type != IDM_TYPE_MODELS && List->list_type != IDM_TYPE_MODELX) return idm_fail(IDM_INVALID_TYPE);
  vgk_idm_reset_privilege_caches();
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) return 0;
  const int32_t vol = Request->vol;
  int32_t pvol = 0, pmode = 0;
  if (!IDM_idm_vgpriv_get(&pvol, &pmode)) return idm_fail(IDM_VOL_NO_EXIST);
  const char* phost = IDM_idm_vgpriv_name(vol, 1);
  const char* pdir = IDM_idm_vgpriv_name(vol, 2);
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  const char* voltext = IDM_idm_vvtbl_vvname(vol, 2);
  if (!phost || !pdir || !host || !voltext) return idm_fail(IDM_VOL_NO_EXIST);
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(pvol, &priv, &code)) return idm_fail(code);
  if (!IDM_idm_vgsocket_manager(vol, &priv, &code)) return idm_fail(code);
  char ftype[2];
  file_type_of(vol, ftype);
  int32_t rcode = 0;
  if (!IDM_idm1_client_sctlmd(host, voltext, ftype, &rcode)) return idm_fail(rcode);
  const char* group = IDM_idm_idmmodel_getGroup(IDM_TYPE_MODELS, Request);
  const char* user = IDM_idm_idmmodel_getUser(IDM_TYPE_MODELS, Request);
  code = IDM_idm1_client_ckprv(1, phost, pdir, group, user);
  if (code) return idm_fail(code);
  if (!IDM_idm1_client_devcheck(host, voltext, &rcode) && rcode != kWriteProtected) return idm_fail(rcode);
  int32_t dwgtype = 0;
  (void)IDM_idm1_client_qrydwgtype(host, voltext, group ? group : "", user ? user : "", Request->modelname,
                                   &dwgtype);
  char status[12] = {};
  int32_t handle = 0;
  code = IDM_idm1_client_dwgopen(host, voltext, group ? group : "", user ? user : "", Request->modelname, 2, status,
                                 1, 0, &handle);
  if (code) return idm_fail(code);
  const Source src{handle, false};
  const int32_t ok = (dwgtype >= 200 && dwgtype <= 299) ? list_v2(src, List) : list_v3(src, List);
  const int32_t code_after = ok ? 0 : idm_current_error();
  (void)IDM_idm1_client_dwgclose(handle);
  return ok ? 1 : idm_fail(code_after);
}

int32_t IDM_idm_coverlay_list(const _idm_models_clear_file* Request, _idm_modellist* List) {
  IDM_idm_idmerr_clear();
  g_left_out_count = 0;
  if (!Request || !List) return idm_fail(IDM_INVALID_ARG);
  if (List->list_type != IDM_TYPE_MODELSC && List->list_type != IDM_TYPE_MODELXC) return idm_fail(IDM_INVALID_TYPE);
  const int32_t vol = Request->vol;
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!host) return idm_fail(IDM_VOL_NO_EXIST);
  if (!vgk_idm_reach_device(vol, host, Request->path)) return 0;
  char status[12] = {};
  int32_t handle = 0;
  const int32_t rc = C_dwg_c_open(host, Request->path, Request->modelname, 2, status, 1, 0, &handle);
  if (rc != 0) return idm_fail(IDM_idm1_rcode_dwgaccess_to_idm(1, rc));
  const Source src{handle, true};
  const int32_t ok = list_v3(src, List);
  const int32_t code_after = ok ? 0 : idm_current_error();
  (void)C_dwg_c_close(handle);
  return ok ? 1 : idm_fail(code_after);
}

int32_t IDM_idm_overlay_leftout(int32_t index, char* name, int32_t size, int32_t* cause) {
  const bool in = index >= 0 && index < g_left_out_count;
  if (cause != nullptr) *cause = in ? g_left_out[index].cause : 0;
  if (name != nullptr && size > 0) {
    // The name as the table holds it, its trailing blanks cut.
    size_t n = in ? std::strlen(g_left_out[index].name) : 0;
    while (n > 0 && g_left_out[index].name[n - 1] == ' ') --n;
    std::snprintf(name, size_t(size), "%.*s", int(n), in ? g_left_out[index].name : "");
  }
  return g_left_out_count;
}
