// Control calls of the drawing store and their local answers: client and
// drawing versions, server type and version, sort keys, drive file types,
// the begin and end of a drawing write session, the local host's name and
// address; with the host-number list, the per-host client records and the
// write-session record they keep.
//
// Globals: V4DWGF (write-session record); the host list, the per-host
// records and the kept local host name and address (file-local, for the
// life of the process).
//
// Invariants:
//  1. Host numbers are 0, 1, 2 ... in the order hosts are first named; names
//     compare without ASCII case; nothing is ever removed from the list.
//  2. A host without a kept record reads as an all-zero CLNTKEEPTBL_2.
//  3. The write-session record is cleared by every end except a repeated one.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <arpa/inet.h>

#include "comclnt.h"
#include "drmconv.h"
#include "pkitf.h"
#include "srvenv.h"
#include "srvstr.h"
#include "storeclient_int.h"
#include "win/sysinfo.h"

namespace {

// One named host. Nodes are added at the head and are not freed or moved, so the list runs from
// the highest number down to 0.
struct HostNode {
  int32_t lHostNum;
  char szHostName[256];
  HostNode* pNext;
};
HostNode* g_hosts = nullptr;

// One record of free length. data is the start of len bytes allocated together with the node, so a
// node must not be copied by plain assignment.
struct KeepNode {
  int32_t lHostNum;
  int32_t len;
  KeepNode* pNext;
  unsigned char data[1];
};
KeepNode* g_keep = nullptr;

KeepNode* find_keep(int32_t num) {
  for (KeepNode* n = g_keep; n; n = n->pNext)
    if (n->lHostNum == num) return n;
  return nullptr;
}

// The cast is needed because C_io_ClntKeepInfo has one pointer for both reading and writing; with
// operation 2 it just reads from it.
int32_t store_record(int32_t num, const CLNTKEEPTBL_2& rec) {
  return C_io_ClntKeepInfo(2, num, const_cast<CLNTKEEPTBL_2*>(&rec), int32_t(sizeof rec));
}

}  // namespace

// Type 1 turns a name into a number and adds the name if it is new; type 2 turns a number back
// into its name and adds nothing.
VGK_API int16_t C_io_ConvertHostInfo(int16_t nChgType, char* pszHostName, int32_t* plHostNum) {
  if (pszHostName == nullptr || plHostNum == nullptr) return VGSV_BADARG;
  if (nChgType == 2) {
    for (HostNode* n = g_hosts; n; n = n->pNext) {
      if (n->lHostNum == *plHostNum) {
        // The caller's buffer must hold 256 bytes, the size of the kept name.
        std::strcpy(pszHostName, n->szHostName);
        return 0;
      }
    }
    return VGSV_NOTINTABLE;
  }
  if (nChgType != 1) return VGSV_BADARG;
  int32_t count = 0;
  // count ends up as the list length, which is the next free number: after hosts 0, 1 and 2 the
  // new one gets 3. Removing a node would break this, as a number could then be given twice.
  for (HostNode* n = g_hosts; n; n = n->pNext, ++count) {
    // Comparing 255 characters matches what is kept, so a longer name finds its own shortened
    // entry again instead of being added a second time.
    if (S_srv_strnicmp(n->szHostName, pszHostName, 255) == 0) {
      *plHostNum = n->lHostNum;
      return 0;
    }
  }
  HostNode* n = static_cast<HostNode*>(std::calloc(1, sizeof(HostNode)));
  if (n == nullptr) return int16_t(sc_out_of_memory());
  sc_copy_text(n->szHostName, pszHostName, sizeof n->szHostName);  // longer names are cut to 255
  n->lHostNum = count;
  n->pNext = g_hosts;
  g_hosts = n;
  *plHostNum = count;
  return 0;
}

// Operation 1 reads a host's record, 2 writes it and 3 removes it. Removal ignores pInfo and
// lInfoLen.
VGK_API int16_t C_io_ClntKeepInfo(int16_t nOp, int32_t lHostNum, void* pInfo, int32_t lInfoLen) {
  if (lHostNum < 0 || nOp < 1 || nOp > 3) return VGSV_BADARG;
  if ((nOp == 1 || nOp == 2) && (pInfo == nullptr || lInfoLen < 1)) return VGSV_BADARG;
  if (nOp == 1) {
    KeepNode* n = find_keep(lHostNum);
    if (n == nullptr) return VGSV_NOTINTABLE;
    int32_t m = lInfoLen < n->len ? lInfoLen : n->len;
    std::memcpy(pInfo, n->data, size_t(m));
    // The rest of a larger buffer is zeroed: a record of 40 bytes read into 64 gives 40 copied
    // bytes and 24 zeros.
    if (m < lInfoLen) std::memset(static_cast<char*>(pInfo) + m, 0, size_t(lInfoLen - m));
    return 0;
  }
  if (nOp == 2) {
    KeepNode* n = find_keep(lHostNum);
    if (n != nullptr) {
      // A kept record cannot grow; it must be removed with operation 3 first. A shorter write
      // replaces the front, while the tail and the recorded length stay.
      if (lInfoLen > n->len) return VGSV_BADARG;
      std::memcpy(n->data, pInfo, size_t(lInfoLen));
      return 0;
    }
    // The size is counted from the offset of data, so the one declared byte and the padding of the
    // struct are not added to the record's length.
    n = static_cast<KeepNode*>(std::malloc(offsetof(KeepNode, data) + size_t(lInfoLen)));
    if (n == nullptr) return int16_t(sc_out_of_memory());
    n->lHostNum = lHostNum;
    n->len = lInfoLen;
    std::memcpy(n->data, pInfo, size_t(lInfoLen));
    n->pNext = g_keep;
    g_keep = n;
    return 0;
  }
  // pp points at the link that leads to the node, so the first node and later ones are unlinked in
  // the same way.
  for (KeepNode** pp = &g_keep; *pp; pp = &(*pp)->pNext) {
    if ((*pp)->lHostNum == lHostNum) {
      KeepNode* dead = *pp;
      *pp = dead->pNext;
      std::free(dead);
      return 0;
    }
  }
  return VGSV_NOTINTABLE;
}

// First half of the read, change and store sequence of the control calls below. Asking for an
// unknown host also adds it to the host list.
int32_t sc_host_record(const char* host, CLNTKEEPTBL_2* rec, int32_t* host_num) {
  std::memset(rec, 0, sizeof *rec);
  char name[281];
  vgsc::host_text(host, name);
  int32_t num = 0;
  int16_t st = C_io_ConvertHostInfo(1, name, &num);
  if (st != 0) return st;
  if (host_num) *host_num = num;
  st = C_io_ClntKeepInfo(1, num, rec, int32_t(sizeof *rec));
  // A host with nothing kept is no error; the caller gets zeros and its later store_record creates
  // the record.
  if (st == VGSV_NOTINTABLE) std::memset(rec, 0, sizeof *rec);
  return 0;
}

// Operation 1 copies the session record out and 2 replaces it as a whole; other values do nothing.
VGK_API void C_ctl_io_dwg41f_tbl(int16_t nOp, TAG_V4DWGF_2* psTbl) {
  if (psTbl == nullptr) return;
  if (nOp == 1) std::memcpy(psTbl, &V4DWGF, sizeof V4DWGF);
  else if (nOp == 2) std::memcpy(&V4DWGF, psTbl, sizeof V4DWGF);
}

VGK_API int32_t C_dwg_comp_opnprm_clr2(const char* hname, const char* dir, const char* name) {
  // OpenParam.OS is looked at just when nProcType is 4; C_dwg_comp_opnprm_dgu reads OpenParam.VG
  // for the other types. Null arguments count as a mismatch, 2, not as an error.
  if (V4DWGF.nProcType != 4 || hname == nullptr || dir == nullptr || name == nullptr) return 2;
  char host[281];
  vgsc::host_text(hname, host);
  if (S_srv_stricmp(V4DWGF.szHostName, host) != 0) return 2;
  if (S_srv_stricmp(V4DWGF.OpenParam.OS.dir, dir) != 0) return 2;
  if (S_srv_stricmp(V4DWGF.OpenParam.OS.name, name) != 0) return 2;
  return 1;
}

VGK_API int32_t C_dwg_comp_opnprm_dgu(const char* hname, const char* div, const char* grp, const char* usr,
                                      const char* dwg, const char* dwid) {
  if (V4DWGF.nProcType == 4 || !hname || !div || !grp || !usr || !dwg || !dwid) return 2;
  // The host is compared as given, while C_dwg_comp_opnprm_clr2 first passes it through host_text.
  if (S_srv_stricmp(V4DWGF.szHostName, hname) != 0) return 2;
  const TAG_V4DWGF_VG& vg = V4DWGF.OpenParam.VG;
  // Each field is compared up to its own width, so a longer argument still matches if it agrees in
  // those first characters.
  if (S_srv_strnicmp(vg.div, div, 4) != 0 || S_srv_strnicmp(vg.grp, grp, 4) != 0 ||
      S_srv_strnicmp(vg.usr, usr, 6) != 0 || S_srv_strnicmp(vg.dwg, dwg, 20) != 0 ||
      S_srv_strnicmp(vg.dwid, dwid, 2) != 0)
    return 2;
  return 1;
}

// ---- Local answers -----------------------------------------------------------------------

VGK_API int32_t C_com_ctl_cltver(const char* hn, int32_t ver, int32_t rev) {
  CLNTKEEPTBL_2 rec;
  int32_t num = 0;
  int32_t st = sc_host_record(hn, &rec, &num);
  if (st) return st;
  // Version 4, revision 30 is kept as 430.
  rec.nClientVer = int16_t(ver * 100 + rev);
  return store_record(num, rec);
}

VGK_API int32_t C_com_ctl_dwgver(const char* hn, const char*, int32_t* ver, int32_t* rev) {
  if (ver == nullptr || rev == nullptr) return VGSV_REJECTED;
  CLNTKEEPTBL_2 rec;
  int32_t num = 0;
  int32_t st = sc_host_record(hn, &rec, &num);
  if (st) return st;
  int16_t bits = 0;
  // ver and rev hold two versions, one per index: ver {3, 4} with rev {0, 30} passes 300 and 430.
  // The resulting bits replace those set earlier by this call or by C_com_ctl_idchg_r.
  C_dwg_utl_cvt_dwgclass(ver[0] * 100 + rev[0], ver[1] * 100 + rev[1], &bits);
  rec.nDwgVerBits = bits;
  return store_record(num, rec);
}

VGK_API int32_t C_com_ctl_comcut(const char* hn) {
  char name[281];
  vgsc::host_text(hn, name);
  int32_t num = 0;
  int16_t st = C_io_ConvertHostInfo(1, name, &num);
  if (st) return st;
  // Host number 0 is the first host named in this process, and it is the one that succeeds. If the
  // list was empty, the host asked for here becomes number 0 itself.
  return num == 0 ? 0 : VGSV_REJECTED;
}

VGK_API int32_t C_com_ctl_getsvtp(const char*) { return 13; }

VGK_API int32_t C_com_ctl_getsvtp2(const char*, int32_t* sv_typ, int32_t* sv_ver, int32_t* sv_rev) {
  int32_t v = S_utl_GetPklioVer();
  if (v == 0) return sc_out_of_memory();
  if (sv_typ) *sv_typ = 13;
  // The major version is raised to at least 4 while the revision is left alone: 430 gives 4 and
  // 30, 321 gives 4 and 21.
  if (sv_ver) *sv_ver = v / 100 < 4 ? 4 : v / 100;
  if (sv_rev) *sv_rev = v % 100;
  return 0;
}

VGK_API int32_t C_com_ctl_srtmod(const char* hn, const char*, const char*, const char*, int32_t* p1, int32_t* p2,
                                 int32_t*) {
  CLNTKEEPTBL_2 rec;
  int32_t num = 0;
  int32_t st = sc_host_record(hn, &rec, &num);
  if (st) return st;
  int i = 0;
  // Reads at most ten keys. A null p1 stores a count of 0, which switches off the kept keys.
  for (; p1 != nullptr && i < 10; ++i) {
    // The upper 16 bits are the key type and the lower 16 the direction: 0x00040001 is type 4,
    // direction 1. The unsigned shift keeps a negative entry from extending its sign.
    int32_t type = int32_t(uint32_t(p1[i]) >> 16);
    // The first type outside 1 to 5 ends the list, so a zero entry serves as terminator.
    if (type < 1 || type > 5) break;
    rec.nSortKeyType[i] = int16_t(type);
    rec.nSortKeyDir[i] = int16_t(p1[i] & 0xFFFF);
    if (type == 1 || type == 4 || type == 5) {
      // Without p2 the key covers positions 1 to 20.
      int16_t b = 1, e = 20;
      if (p2 != nullptr) {
        b = int16_t(uint32_t(p2[i]) >> 16);
        e = int16_t(p2[i] & 0xFFFF);
        // Both ends are raised to 1 before they are put in order: 0 and 8 become 1 to 8, while 9
        // and 3 become 3 to 9.
        if (b < 1) b = 1;
        if (e < 1) e = 1;
        if (b > e) {
          int16_t t = b;
          b = e;
          e = t;
        }
      }
      rec.nSortBgnPos[i] = b;
      rec.nSortEndPos[i] = e;
    }
  }
  // Older entries beyond this number stay in the record, so readers must stop at nSortKeyNum.
  rec.nSortKeyNum = int16_t(i);
  return store_record(num, rec);
}

VGK_API int32_t C_com_ctl_idchg_r(const char* hname, const char* dwgclass) {
  if (hname == nullptr || dwgclass == nullptr) return VGSV_REJECTED;
  CLNTKEEPTBL_2 rec;
  int32_t num = 0;
  int32_t st = sc_host_record(hname, &rec, &num);
  if (st) return st;
  int16_t bits = 0;
  // Looks at three characters at most and skips unknown ones: "01H" gives 1 + 2 + 16 = 19, an
  // empty class gives 0.
  for (int i = 0; i < 3 && dwgclass[i]; ++i) {
    char c = dwgclass[i];
    if (c == '0') bits += 1;
    else if (c == '1') bits += 2;
    else if (c == 'h' || c == 'H') bits += 16;
  }
  rec.nDwgVerBits = bits;
  return store_record(num, rec);
}

VGK_API int32_t C_com_ctl_sctlmd(const char* hn, TAG_VGSV_SCTLMD* iprm) {
  if (iprm == nullptr) return VGSV_REJECTED;
  CLNTKEEPTBL_2 rec;
  int32_t num = 0;
  int32_t st = sc_host_record(hn, &rec, &num);
  if (st) return st;
  // The array ends at an entry with drv 0 or after 26 entries.
  for (int i = 0; i < 26 && iprm[i].drv != 0; ++i) {
    int drive = std::toupper(static_cast<unsigned char>(iprm[i].drv)) - 'A';
    int type = iprm[i].set - '0';
    // An invalid drive or type skips the entry: neither the record nor its rst changes.
    if (drive < 0 || drive > 25 || type < 0 || type > 5) continue;
    char root[8];
    std::snprintf(root, sizeof root, "%c:\\", 'A' + drive);
    TAG_VGSV_DEVCHK dev{};
    dev.drvpath = root;
    // A drive whose check fails is treated like an unknown format and ends up with type 0.
    int32_t fmttyp = C_com_gfl_devcheck(hn, &dev) == 0 ? dev.fmttyp : 0;
    // The wish is adjusted to what the drive reports. With fmttyp 1, a wish of '2' becomes 3 while
    // '1' stays; with 90, a wish of '3' becomes 2.
    switch (fmttyp) {
      case 1:
      case 4:
        if (type == 0 || type == 2) type = 3;
        break;
      case 2:
      case 3:
        if (type == 0) type = 2;
        break;
      case 90:
        if (type == 0 || type == 1 || type == 3) type = 2;
        break;
      default:
        type = 0;
        break;
    }
    // dwgm_dir in comlocal.cpp reads this value for its directory calls; a 0 makes it use its
    // default of 3.
    rec.nVgFmtType[drive] = int16_t(type);
    iprm[i].rst = char('0' + type);
  }
  // The record is stored once after the loop, so a failure in sc_host_record above leaves the kept
  // types untouched.
  return store_record(num, rec);
}

VGK_API int32_t C_com_ctl_v4dwgbgn(TAG_VGSV_V4DWGBGN* psPrm40) {
  // Just a session already begun is wiped. Otherwise values placed in the record beforehand, for
  // instance through C_ctl_io_dwg41f_tbl, survive the begin.
  if (V4DWGF.bgn_flg == 1) std::memset(&V4DWGF, 0, sizeof V4DWGF);
  V4DWGF.bgn_flg = 1;
  V4DWGF.end_flg = 0;
  V4DWGF.ident = 1;
  if (psPrm40 == nullptr) {
    // -1 means that no number of drawings was announced, and the end then skips its count check.
    V4DWGF.nMaxApNum = -1;
    V4DWGF.nApNumCnt = -1;
  } else if (psPrm40->lBufSize == 12) {
    // The announced number is taken when lBufSize is 12; with another size both counters stay as
    // they are.
    V4DWGF.nMaxApNum = int16_t(psPrm40->lSetApNum);
    V4DWGF.nApNumCnt = 0;
  }
  return 0;
}

VGK_API int32_t C_com_ctl_v4dwgend(int32_t) {
  if (V4DWGF.bgn_flg != 1) {
    std::memset(&V4DWGF, 0, sizeof V4DWGF);
    return 0;
  }
  if (V4DWGF.end_flg == 1) return 0;
  // Set before the close, so an end that arrives while C_com_dwg_c_close is still running returns
  // 0 above and does not close the handle twice.
  V4DWGF.end_flg = 1;
  int32_t st;
  // Type 4 is the one case with a handle to close. A session in which nothing set nProcType
  // reaches the default and ends with VGSV_NOTOFFERED.
  switch (V4DWGF.nProcType) {
    case 2:
    case 3:
      st = VGSV_IOERR;
      break;
    case 4:
      st = C_com_dwg_c_close(V4DWGF.lProcHdl);
      break;
    default:
      st = VGSV_NOTOFFERED;
      break;
  }
  // Fewer drawings than announced override the close result: 5 announced and 3 counted returns
  // VGSV_NOEXPAND.
  if (V4DWGF.nMaxApNum != -1 && V4DWGF.nMaxApNum > V4DWGF.nApNumCnt) st = VGSV_NOEXPAND;
  // The record is cleared last, because the handle and the counters above are read from it.
  std::memset(&V4DWGF, 0, sizeof V4DWGF);
  return st;
}

VGK_API int32_t C_com_ctl_GetLocalHostInfo(char* pszMyHostName, int32_t* plMyIpAddr) {
  static char s_name[280];
  static bool s_have_name = false;
  static int32_t s_addr = 0;
  static bool s_have_addr = false;
  if (pszMyHostName == nullptr || plMyIpAddr == nullptr) return VGSV_REJECTED;
  if (!s_have_name) {
    DWORD n = sizeof s_name;
    if (!GetComputerNameA(s_name, &n) || s_name[0] == 0) std::strcpy(s_name, "localhost");
    s_have_name = true;
  }
  // The copy has no length limit, so the caller's buffer should match the 280 bytes of s_name.
  std::strcpy(pszMyHostName, s_name);
  if (!s_have_addr) {
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in and the 4-byte copy
    // valid.
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(s_name, nullptr, &hints, &res) == 0 && res != nullptr) {
      const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
      std::memcpy(&s_addr, &sin->sin_addr, 4);  // network order
      freeaddrinfo(res);
    }
    // Set after a failed lookup as well, so the lookup is not repeated; the address then stays 0
    // for the life of the process.
    s_have_addr = true;
  }
  *plMyIpAddr = s_addr;
  return 0;
}

// ---- Store entries ------------------------------------------------------------------------

#define CTL(name, F) NETFN(NetFam::ctl, name, F)

// Pattern of the entries below: a local store is answered by the C_com_ctl function, otherwise the
// named network entry is looked up and called. If the entry is not found the answer is
// VGSV_REJECTED.
VGK_API int32_t C_dwg_cltver(const char* hn, int32_t ver, int32_t rev) {
  if (sc_is_local()) return C_com_ctl_cltver(hn, ver, rev);
  auto fn = CTL("_C_CTL01", int16_t (*)(const char*, int16_t, int16_t));
  return fn ? fn(hn, lo16(ver), lo16(rev)) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_dwgver(const char* hn, const char* vol, int32_t* ver, int32_t* rev) {
  if (ver == nullptr || rev == nullptr) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_ctl_dwgver(hn, vol, ver, rev);
  auto fn = CTL("_C_CTL02", int16_t (*)(const char*, const char*, int16_t*, int16_t*));
  if (!fn) return VGSV_REJECTED;
  // The network entry takes 16-bit arrays, so it works on copies; anything it writes there does
  // not reach the caller's ver and rev.
  int16_t v[2] = {lo16(ver[0]), lo16(ver[1])}, r[2] = {lo16(rev[0]), lo16(rev[1])};
  return fn(hn, vol, v, r);
}

VGK_API int32_t C_dwg_socketct(const char* hn) {
  if (sc_is_local()) return C_com_ctl_comcut(hn);
  auto fn = CTL("_C_CTL03", int16_t (*)(const char*));
  return fn ? fn(hn) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_getsvtp(const char* hn) {
  if (sc_is_local()) return C_com_ctl_getsvtp(hn);
  auto fn = CTL("_C_CTL04", int16_t (*)(const char*));
  return fn ? fn(hn) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_getsvtp2(const char* hn, int32_t* sv_typ, int32_t* sv_ver, int32_t* sv_rev) {
  // sv_ver may be null, but the other two outputs are required for both kinds of store.
  if (sv_typ == nullptr || sv_rev == nullptr) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_ctl_getsvtp2(hn, sv_typ, sv_ver, sv_rev);
  auto fn = CTL("_C_CTL05", int16_t (*)(const char*, int16_t*, int16_t*, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t t = 0, v = 0, r = 0;
  // The three values are handed over whatever st says, so callers must check the return value
  // before using them.
  int16_t st = fn(hn, &t, &v, &r);
  *sv_typ = t;
  if (sv_ver) *sv_ver = v;
  *sv_rev = r;
  return st;
}

VGK_API int32_t C_dwg_idset(const char* hn, int32_t uid, int32_t gid, int32_t msk) {
  if (sc_is_local()) return 0;
  auto fn = CTL("_C_CTL06", int16_t (*)(const char*, int32_t, int32_t, int16_t));
  return fn ? fn(hn, uid, gid, lo16(msk)) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_apiver(int32_t* apv, int32_t* apr) {
  if (apv == nullptr || apr == nullptr) return VGSV_REJECTED;
  if (sc_is_local()) {
    *apv = 5;
    *apr = 21;
    return 0;
  }
  auto fn = CTL("_C_CTL07", int16_t (*)(int16_t*, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t v = 0, r = 0;
  int16_t st = fn(&v, &r);
  *apv = v;
  *apr = r;
  return st;
}

VGK_API int32_t C_dwg_srtmod(const char* hn, const char* vol, const char* gr, const char* ur, int32_t* p1,
                             int32_t* p2, int32_t* p3) {
  if (sc_is_local()) return C_com_ctl_srtmod(hn, vol, gr, ur, p1, p2, p3);
  auto fn = CTL("_C_CTL08", int16_t (*)(const char*, const char*, const char*, const char*, int32_t*, int32_t*,
                                        int32_t*));
  return fn ? fn(hn, vol, gr, ur, p1, p2, p3) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_iofast(int32_t mode, int32_t num, int32_t extend) {
  if (sc_is_local()) return 0;
  auto fn = CTL("_C_CTL09", int16_t (*)(int16_t, int16_t, int32_t));
  return fn ? fn(lo16(mode), lo16(num), extend) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_idchg_r(const char* hname, const char* dwgclass) {
  if (sc_is_local()) return C_com_ctl_idchg_r(hname, dwgclass);
  auto fn = CTL("_C_CTL10", int16_t (*)(const char*, const char*));
  return fn ? fn(hname, dwgclass) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_sctlmd(const char* hn, TAG_VGSV_SCTLMD* iprm) {
  if (sc_is_local()) return C_com_ctl_sctlmd(hn, iprm);
  auto fn = CTL("_C_CTL11", int16_t (*)(const char*, TAG_VGSV_SCTLMD*));
  return fn ? fn(hn, iprm) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_v4dwgbgn(TAG_VGSV_V4DWGBGN* psPrm40) {
  if (sc_is_local()) return C_com_ctl_v4dwgbgn(psPrm40);
  auto fn = CTL("_C_CTL12A", int16_t (*)(TAG_VGSV_V4DWGBGN*));
  return fn ? fn(psPrm40) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_v4dwgend(int32_t dummy) {
  if (sc_is_local()) return C_com_ctl_v4dwgend(dummy);
  auto fn = CTL("_C_CTL12B", int16_t (*)(int32_t));
  return fn ? fn(dummy) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_getsvenv(const char* pszHostName, const char* pszKeyword, int32_t lBufSiz, char* pszValue) {
  // The local store has no server environment, so every keyword is reported as unknown and
  // pszValue is not written.
  if (sc_is_local()) return VGSV_NOTINTABLE;
  auto fn = CTL("_C_CTL13", int16_t (*)(const char*, const char*, int16_t, char*));
  return fn ? fn(pszHostName, pszKeyword, lo16(lBufSiz), pszValue) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_ckrmt2lcl(const char* pszRemteHName, const char* pszLocalHName) {
  if (sc_is_local()) return 0;
  auto fn = CTL("_C_CTL14", int16_t (*)(const char*, const char*));
  return fn ? fn(pszRemteHName, pszLocalHName) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_GetLocalHostInfo(char* pszMyHostName, int32_t* plMyIpAddr) {
  if (sc_is_local()) return C_com_ctl_GetLocalHostInfo(pszMyHostName, plMyIpAddr);
  auto fn = CTL("_C_CTL15", int16_t (*)(char*, int32_t*));
  return fn ? fn(pszMyHostName, plMyIpAddr) : int32_t(VGSV_REJECTED);
}

// A local store counts as stand-alone without asking. For others the server's VGSTANDALONE setting
// decides.
VGK_API int32_t C_dwg_ChkStandAlone(int32_t* lStatus) {
  if (lStatus == nullptr) return VGSV_REJECTED;
  *lStatus = 0;
  if (sc_is_local()) {
    *lStatus = 1;
    return 0;
  }
  char value[7] = {};
  // A failed query is not reported: *lStatus stays 0 and the return is 0. Just the first letter
  // counts, in either case, so "yes" and "Y" both give 1.
  if (C_dwg_getsvenv(nullptr, "VGSTANDALONE", sizeof value, value) == 0 &&
      std::toupper(static_cast<unsigned char>(value[0])) == 'Y')
    *lStatus = 1;
  return 0;
}
