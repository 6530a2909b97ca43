// Local answers of the older drawing addressing, of application data by
// volume and of users and privileges: the menu file read through the group
// "VMNU", the drive list, store directories and free space through the
// drive and directory class PkDwgM, and one local user who holds every
// privilege of the local store. Everything else of the older addressing is
// not offered by the local store (95).
//
// Globals: pIPkDwgM (comitf.cpp; created on first use, kept for the process);
// the descriptors of open menu files (file-local).
//
// Invariants:
//  1. The privilege answers describe the local store only; they are never an
//     access decision for anything else.
//  2. The local user id comes from the setting "VGLOCALUID" (default
//     "QORBE") and is never traced.
//  3. C_com_dwg_read and C_com_dwg_close act only on descriptors that
//     C_com_dwg_open handed out (47 otherwise).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "comclnt.h"
#include "pkitf.h"
#include "srvenv.h"
#include "srvfile.h"
#include "srvstr.h"
#include "storeclient_int.h"

namespace {

// A seventeenth menu file cannot be opened while sixteen are in use: C_com_dwg_open then answers
// VGSV_IOERR until C_com_dwg_close frees a slot.
constexpr int kMaxMenuFiles = 16;
// Here -1 marks a free slot. Each element needs its own -1, because an element left out of the
// list would become 0, which menu_slot would take for an open descriptor 0.
int32_t g_menu_fds[kMaxMenuFiles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Negative descriptors are turned away first. Otherwise -1 would match the first free slot and a
// failed open could be read or closed as if it were a menu file.
int menu_slot(int32_t fd) {
  if (fd < 0) return -1;
  for (int i = 0; i < kMaxMenuFiles; ++i)
    if (g_menu_fds[i] == fd) return i;
  return -1;
}

int free_menu_slot() {
  for (int i = 0; i < kMaxMenuFiles; ++i)
    if (g_menu_fds[i] < 0) return i;
  return -1;
}

// Four characters are compared without case, so "vmnu" and a longer name that begins with "VMNU"
// both pass; a null group does not.
bool is_menu_group(const char* gr) { return gr != nullptr && S_srv_strnicmp(gr, "VMNU", 4) == 0; }

}  // namespace

// The caller's buffer needs 9 bytes. A setting that is missing or empty falls back to the default,
// so the id is not blank for either reason.
void sc_local_uid(char* out) {
  char buf[64] = {};
  if (S_srv_get_environment("VGLOCALUID", buf, 8) <= 0 || buf[0] == 0) std::strcpy(buf, "QORBE");
  sc_copy_text(out, buf, 9);
}

VGK_API int32_t C_com_dwg_not_offered(void) { return VGSV_NOTOFFERED; }

VGK_API int32_t C_com_dwg_open(const char*, const char* vol, const char* gr, const char*, const char*, int32_t,
                               const char*, int32_t, int32_t, int32_t* hd) {
  // The group is checked before *hd is touched, so for another group the caller's handle keeps its
  // old value.
  if (!is_menu_group(gr)) return VGSV_NOTOFFERED;
  if (hd) *hd = -1;
  if (vol == nullptr || vol[0] == 0) return VGSV_IOERR;
  // The slot is found before the file is opened, so a full table cannot leave an open descriptor
  // that no slot records.
  int slot = free_menu_slot();
  if (slot < 0) return VGSV_IOERR;
  char path[64];
  // Just the first character of vol is used: "C" and "C:\\DATA" both lead to
  // C:\VGRAPH\VGVMN430.VMJ.
  std::snprintf(path, sizeof path, "%c:\\VGRAPH\\VGVMN430.VMJ", vol[0]);
  int32_t fd = S_srv_open(path, VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (hd) *hd = fd;
  if (fd < 0) return VGSV_IOERR;
  g_menu_fds[slot] = fd;
  return 0;
}

VGK_API int32_t C_com_dwg_read(int32_t hd, void* buf, int32_t ln, int32_t* rln) {
  // The table is consulted before the descriptor is used, so descriptors that belong to other
  // parts of the process cannot be read through this call.
  if (menu_slot(hd) < 0) return VGSV_NOTINTABLE;
  if (buf == nullptr || ln < 0) return VGSV_BADARG;
  int32_t n = S_srv_read(hd, buf, ln);
  // The byte count is stored before the error test, so after a failed read *rln holds the negative
  // result.
  if (rln) *rln = n;
  if (n < 0) return VGSV_IOERR;
  // A full read returns 0 and a short one returns its length packed by vgsv_make_count. With ln
  // 512 and 100 bytes left the caller gets vgsv_make_count(100); at the end of the file,
  // vgsv_make_count(0).
  return n < ln ? vgsv_make_count(n) : 0;
}

VGK_API int32_t C_com_dwg_close(int32_t hd) {
  int slot = menu_slot(hd);
  if (slot < 0) return VGSV_NOTINTABLE;
  S_srv_close(hd);
  // The slot must be emptied, because the system may give the same descriptor number to an
  // unrelated file later, and that file would then pass menu_slot.
  g_menu_fds[slot] = -1;
  return 0;
}

VGK_API int32_t C_com_dwg_time(const char*, const char*, const char*, const char*, const char*, int32_t op,
                               int32_t* buf) {
  if (op != 1) return VGSV_NOTOFFERED;
  if (buf == nullptr) return VGSV_REJECTED;
  // The same six numbers answer every path, whether or not such a file exists; buf must hold six
  // int32_t, 24 bytes.
  static constexpr int32_t kStamp[6] = {1999, 2, 12, 18, 30, 40};
  std::memcpy(buf, kStamp, sizeof kStamp);
  return 0;
}

VGK_API int32_t C_com_dwg_getdwgv(const char*, const char*, const char* gr, const char*, const char*, int32_t* ver,
                                  int32_t* fmt) {
  if (!is_menu_group(gr)) return VGSV_NOTOFFERED;
  if (ver == nullptr || fmt == nullptr) return VGSV_REJECTED;
  // ver is an array of two numbers, fmt a single one.
  ver[0] = 3;
  ver[1] = 0;
  *fmt = 0;
  return 0;
}

VGK_API int32_t C_com_dwg_attr(const char*, const char*, const char*, const char*, const char*, int32_t, char*,
                               char*) {
  return 0;
}

// Asks the drive class for its volume names and packs them into pVolBuf, four bytes per name,
// zero-padded. A name of four characters or more fills its entry with no terminator, so readers
// must go by the width.
VGK_API int32_t C_com_dwg_vol(const char* hn, uint32_t dwBgnNum, uint32_t dwEndNum, int32_t* plGetCnt,
                              char* pVolBuf) {
  if (plGetCnt == nullptr || pVolBuf == nullptr) return VGSV_REJECTED;
  CHostNameStr host(hn);
  // From here on a failing call leaves an empty first entry instead of old buffer content.
  pVolBuf[0] = 0;
  IPkDwgM* itf = nullptr;
  int32_t st = C_com_AllocDwgMItf(&itf);
  if (st) return st;
  VARIANT names;
  VariantInit(&names);
  int16_t status = 0;
  HRESULT hr = itf->Vol(host.bstr(), int32_t(dwBgnNum), int32_t(dwEndNum), plGetCnt, &names, &status);
  if (FAILED(hr)) return sc_call_status(hr);
  if (status != 0) {
    VariantClear(&names);
    return sc_server_status(status);
  }
  // Just an array of BSTR is accepted, by value or by reference; VT_TYPEMASK strips the array and
  // reference flags before the element type is compared.
  if (!(names.vt & VT_ARRAY) || (names.vt & VT_TYPEMASK) != VT_BSTR) {
    VariantClear(&names);
    return VGSV_IOERR;
  }
  // A by-reference variant holds a pointer to the array pointer, so it needs one more step; if
  // that pointer is null, the answer is treated as having no elements.
  SAFEARRAY* a = (names.vt & VT_BYREF) ? (names.pparray ? *names.pparray : nullptr) : names.parray;
  int32_t count = *plGetCnt < 0 ? 0 : *plGetCnt;
  LONG lo = 0, hi = -1;
  if (a) {
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
  }
  // The reported count is cut to what the array really holds: 30 reported with bounds 0 to 25
  // gives 26. Without an array the bounds stay 0 and -1, which gives 0.
  if (count > hi - lo + 1) count = hi - lo + 1;
  if (count < 0) count = 0;
  *plGetCnt = count;
  std::memset(pVolBuf, 0, size_t(count) * 4);
  for (int32_t i = 0; i < count; ++i) {
    LONG idx = lo + i;
    BSTR b = nullptr;
    // SafeArrayGetElement hands out a copy of the string, which is why it is freed below. An
    // element that cannot be fetched leaves its entry zero.
    if (SUCCEEDED(SafeArrayGetElement(a, &idx, &b))) {
      char text[16];
      vgsc::bstr_to_text(b, text, sizeof text);
      std::memset(pVolBuf + 4 * i, 0, 4);
      std::memcpy(pVolBuf + 4 * i, text, strnlen(text, 4));
      SysFreeString(b);
    }
  }
  if (!(names.vt & VT_BYREF)) VariantClear(&names);
  return 0;
}

namespace {

enum class DirOp { mk, rm, ck };

// Shared body of mkdir, rmdir and ckdir. It resolves the host's kept record to find the drive's
// format type, then passes the same arguments to the chosen method.
int32_t dwgm_dir(DirOp op, const char* hn, const char* vol, const char* gr, const char* ur) {
  CHostNameStr host(hn);
  IPkDwgM* itf = nullptr;
  int32_t st = C_com_AllocDwgMItf(&itf);
  if (st) return st;
  CLNTKEEPTBL_2 rec;
  int32_t num = 0;
  st = sc_host_record(hn, &rec, &num);
  if (st) return st;
  // Type 3 stands when vol is null, when its letter is outside B to Z, or when no type is kept for
  // the drive.
  int16_t type = 3;
  if (vol != nullptr) {
    int c = std::toupper(static_cast<unsigned char>(vol[0]));
    // The kept types are those C_com_ctl_sctlmd stored for this host. For "c:" the letter becomes
    // 'C' and index 2 is read; a 0 there means nothing was set. Drive A is left out and keeps 3.
    if (c >= 'B' && c <= 'Z' && rec.nVgFmtType[c - 'A'] != 0) type = rec.nVgFmtType[c - 'A'];
  }
  CDivStr d(vol);
  CGrpStr g(gr);
  CUsrStr u(ur);
  int16_t status = 0;
  HRESULT hr = E_UNEXPECTED;  // (every operation sets it)
  switch (op) {
    case DirOp::mk: hr = itf->Mkdir(host.bstr(), d.bstr(), g.bstr(), u.bstr(), type, &status); break;
    case DirOp::rm: hr = itf->Rmdir(host.bstr(), d.bstr(), g.bstr(), u.bstr(), type, &status); break;
    case DirOp::ck: hr = itf->Ckdir(host.bstr(), d.bstr(), g.bstr(), u.bstr(), type, &status); break;
  }
  // The method's status is returned unchanged here, whereas C_com_dwg_vol passes its own through
  // sc_server_status.
  return FAILED(hr) ? sc_call_status(hr) : int32_t(status);
}

}  // namespace

VGK_API int32_t C_com_dwg_mkdir(const char* hn, const char* vol, const char* gr, const char* ur) {
  return dwgm_dir(DirOp::mk, hn, vol, gr, ur);
}
VGK_API int32_t C_com_dwg_rmdir(const char* hn, const char* vol, const char* gr, const char* ur) {
  return dwgm_dir(DirOp::rm, hn, vol, gr, ur);
}
VGK_API int32_t C_com_dwg_ckdir(const char* hn, const char* vol, const char* gr, const char* ur) {
  return dwgm_dir(DirOp::ck, hn, vol, gr, ur);
}

VGK_API int32_t C_com_dwg_dspace(const char* hn, const char* vol, int32_t* spc) {
  if (spc == nullptr) return VGSV_REJECTED;
  CHostNameStr host(hn);
  IPkDwgM* itf = nullptr;
  int32_t st = C_com_AllocDwgMItf(&itf);
  if (st) return st;
  CDivStr d(vol);
  int16_t status = 0;
  HRESULT hr = itf->Dspace(host.bstr(), d.bstr(), spc, &status);
  return FAILED(hr) ? sc_call_status(hr) : int32_t(status);
}

VGK_API int32_t C_com_apl_getcmi(const char*, const char*, const char* gr, const char*, const char*, int32_t,
                                 TAG_VGSV_GETCMI*) {
  // The menu group is known but has no such entry, hence "not in table"; for other groups the
  // whole function is not offered. The output record is not written.
  return is_menu_group(gr) ? VGSV_NOTINTABLE : VGSV_NOTOFFERED;
}

VGK_API int32_t C_com_apl_opnapd(const char*, const char*, const char* gr, const char*, const char*, int32_t,
                                 int32_t, int32_t, int32_t, int32_t*) {
  return is_menu_group(gr) ? VGSV_NOTINTABLE : VGSV_NOTOFFERED;
}

// ---- Users and privileges of the local store -----------------------------------------------

VGK_API int32_t C_com_rpr_ckhed(const char* hostname, const char*, char* mode, int32_t* num, char* wsid) {
  if (mode == nullptr || num == nullptr || wsid == nullptr) return VGSV_REJECTED;
  *mode = '1';
  *num = 1;
  // wsid receives the host text without a length, so it must be large enough; callers in ctl.cpp
  // give host_text 281 bytes.
  vgsc::host_text(hostname, wsid);
  return 0;
}

// Both uid and psw receive the local user id, so each needs 9 bytes. Any position succeeds: 0
// yields class 'A', others 'D', and there is no end-of-list answer.
VGK_API int32_t C_com_rpr_gtuid(const char*, const char*, int32_t pos, char* uid, char* psw, char* cls) {
  if (uid == nullptr || psw == nullptr || cls == nullptr) return VGSV_REJECTED;
  sc_local_uid(uid);
  sc_local_uid(psw);
  *cls = pos == 0 ? 'A' : 'D';
  return 0;
}

VGK_API int32_t C_com_rpr_fnuid(const char*, const char*, const char*, const char*, char* cls) {
  if (cls == nullptr) return VGSV_REJECTED;
  *cls = 'D';
  return 0;
}

VGK_API int32_t C_com_rpr_gtgrp(const char*, const char*, const char*, const char*, int32_t pos, int32_t,
                                char* grpnm) {
  // The position is tested before the buffer, so a caller stepping through the list gets its end
  // at position 1 even with a null grpnm.
  if (pos != 0) return VGSV_RPR_BEYONDEND;
  if (grpnm == nullptr) return VGSV_REJECTED;
  // Four bytes take the terminator along with "CAD". The return value 1 is the number of names
  // delivered.
  std::memcpy(grpnm, "CAD", 4);
  return 1;
}

VGK_API int32_t C_com_rpr_ckgrp(const char*, const char*, const char*, const char*, const char*, int32_t* nf,
                                char* cf) {
  if (nf == nullptr || cf == nullptr) return VGSV_REJECTED;
  // nf must hold eight numbers and cf sixteen bytes; the first length, 16, equals the size cleared
  // in cf below.
  static constexpr int32_t kLengths[8] = {16, 4, 0, 0, 0, 0, 0, 0};
  std::memcpy(nf, kLengths, sizeof kLengths);
  std::memset(cf, 0, 16);
  std::memcpy(cf, "PNFN", 4);
  return 1;
}

VGK_API int32_t C_com_rpr_gtusr(const char*, const char*, const char*, const char*, const char*, int32_t pos,
                                int32_t, char* usrnm) {
  if (pos != 0) return VGSV_RPR_BEYONDEND;
  if (usrnm == nullptr) return VGSV_REJECTED;
  // Six bytes are the five letters and the terminator, the same width C_com_rpr_gtprv uses per
  // name.
  std::memcpy(usrnm, "TRAIN", 6);
  return 1;
}

VGK_API int32_t C_com_rpr_gtprv(const char*, const char*, const char*, const char*, const char*, int32_t,
                                int32_t nmx, char* usrnm, int32_t* usrprv) {
  // Null buffers are accepted when nmx is 0 or less, because the loop then writes nothing.
  if (nmx > 0 && (usrnm == nullptr || usrprv == nullptr)) return VGSV_REJECTED;
  for (int32_t i = 0; i < nmx; ++i) {
    // Names lie 6 bytes apart and privileges 12 numbers apart: with nmx 2 the second name starts
    // at byte 6 and its privileges fill usrprv[12] to usrprv[23].
    std::memcpy(usrnm + 6 * i, "TRAIN", 6);
    for (int k = 0; k < 12; ++k) usrprv[12 * i + k] = 2;
  }
  return 0;
}

VGK_API int32_t C_com_rpr_fnprv(const char*, const char*, const char*, const char*, const char*, const char*,
                                int32_t* usrprv) {
  if (usrprv == nullptr) return VGSV_REJECTED;
  // These must stay the same twelve values that C_com_rpr_gtprv gives, or the two queries would
  // disagree about the same user.
  for (int k = 0; k < 12; ++k) usrprv[k] = 2;
  return 0;
}
