// Drawing-management checks of a volume-table row: the volume check, the
// directory and privilege checks, the drawing's time and status, the room
// for another drawing, free space, the privileges, the volume-table query
// and the close of a referenced drawing.
//
// Module state: the privilege-check cache (at most 100 answers, the oldest
// dropped first) and the saved status of C_drm_statpass. Reads the volume
// table, VGFILE.prprprpr_prp, the current-file record and the current
// model's sizes; writes no global block.
#include "neighbour_svc.h"
#include "dwgfile.h"
#include "v2v3.h"
#include "cfgblocks.h"
#include "idmconn.h"
#include "storeclient.h"
#include "vvtbl.h"
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include "zct.h"

namespace {

// Host types 8 and 16 are remote. Such rows need no directory name, and most checks below answer
// them early or from the row's own fields.
bool is_remote(int32_t row) {
  const int32_t t = IDM_idm_vvtbl_vvtype(row, 0);
  return t == 8 || t == 16;
}
// Value 4 of this field marks a row whose directory is the caller's user text. In C_drm_volchk the
// values 1 to 3 of the same field select a set instead.
bool is_dirvol(int32_t row) { return IDM_idm_vvtbl_vvtype(row, 4) == 4; }
bool has(const char* s) { return s != nullptr && *s != 0; }
// The current-file user id and password come as their padded 8-character
// fields: one of blanks is not set.
bool blank(const char* s) { return s == nullptr || s[std::strspn(s, " ")] == 0; }
// One blank field is enough: an id without its password counts as no user.
bool no_current_user() { return blank(C_drm_cfguid()) || blank(C_drm_cfgpsw()); }
const char* txt(const char* s) { return s ? s : ""; }

// Lead byte of a Shift-JIS double-byte character.
bool sjis_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Fits text to exactly w characters: null gives all blanks, short text is filled, and longer text
// is cut. With w = 4, "AB" becomes "AB" and two blanks.
std::string padded(const char* s, size_t w) {
  std::string r(txt(s));
  r.resize(w, ' ');
  return r;
}

// One allowed answer of C_drm_chkprv1, found again by all four fields together. Refusals are not
// stored, so a refused request is asked afresh each time.
struct PrvEntry {
  int32_t flag, row;
  std::string grp, usr;
};
// A list: made without an allocation (a deque allocates as it is made),
// so that loading the library cannot fail on memory.
std::list<PrvEntry> prv_cache;

// The password is 8 raw bytes with no terminator, so it must be copied by length and not as a
// string.
struct {
  int32_t status = 0;
  char password[8] = {};
  int32_t time = 0;
} saved_status;

}  // namespace

extern "C" {

// Answers 0 when the volume can be used, 1 when the directory check fails or a remote row's field
// 5 is 0, and 2 when a name, the current user or the connection is missing. The other checks here
// mostly test for nonzero and turn it into their own code.
int32_t C_drm_volchk(int32_t row) {
  if (is_remote(row)) {
    int32_t out = 0;
    // Only a row whose field 1 is 2 is connected here; other remote rows are judged by field 5
    // alone.
    if (IDM_idm_vvtbl_vvtype(row, 1) == 2 && IDM_idm_rcsocket_connect(row, &out) != 1) return 2;
    return IDM_idm_vvtbl_vvtype(row, 5) == 0 ? 1 : 0;
  }
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  const char* dir = IDM_idm_vvtbl_vvname(row, 2);
  if (!host || !*host || !dir || !*dir || no_current_user()) return 2;
  _idm_privelege up{};
  std::snprintf(up.userid, sizeof up.userid, "%s", C_drm_cfguid());
  std::snprintf(up.password, sizeof up.password, "%s", C_drm_cfgpsw());
  int32_t st = 0;
  if (IDM_idm_vgsocket_manager(row, &up, &st) == 0) return 2;
  const int32_t ht = IDM_idm_vvtbl_vvtype(row, 0);
  const bool dv = is_dirvol(row);
  // For a drive-letter volume the set is selected before its directory is checked. Fields 1, 2 and
  // 3 give the characters '1', '2' and '3', and other values give '5'. The second record stays
  // zero.
  if ((ht == 2 || ht == 4) && !dv) {
    const int32_t idx = IDM_idm_vvtbl_vvtype(row, 4);
    TAG_VGSV_SCTLMD rec[2] = {};
    rec[0].drv = dir[0];
    rec[0].set = idx == 1 ? '1' : idx == 2 ? '2' : idx == 3 ? '3' : '5';
    (void)C_dwg_sctlmd(host, rec);
  }
  char path[1100] = {};
  if (ht == 1) {
    // A directory volume's name is used as it stands, while a plain one gets a leading slash:
    // "dwg" becomes "/dwg".
    std::snprintf(path, sizeof path, dv ? "%s" : "/%s", dir);
  } else if (ht == 2 || ht == 4) {
    // Only the first character of a plain name counts here, so "D" gives the root path of drive D.
    if (dv) std::snprintf(path, sizeof path, "%s", dir);
    else std::snprintf(path, sizeof path, "%c:\\", dir[0]);
  } else {
    // Other host types pass once the connection has succeeded, without a directory check.
    return 0;
  }
  return C_gfl_ckdir(host, path) != 0 ? 1 : 0;
}

// Answers 0 with the time in time6, 1 for call status 2 or 3, 60 when the volume cannot be used,
// and 90 for other statuses. time6 must hold six integers. A remote row gives six zeros and 0, so
// zeros there mean no time was asked for.
int32_t C_drm_drmgtm(int32_t vchk, int32_t row, const char* group, const char* user, const char* dwg,
                     int32_t* time6) {
  if (vchk == 1 && C_drm_volchk(row) != 0) return 60;
  if (is_remote(row)) {
    std::memset(time6, 0, 6 * sizeof(int32_t));
    return 0;
  }
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  if (!host) return 60;
  int32_t st;
  if (is_dirvol(row)) {
    char name[64] = {}, fname[1025] = {};
    // At most 40 characters go into a zeroed 64-byte field, so the name stays terminated however
    // long dwg is.
    std::strncpy(name, dwg ? dwg : "", 40);
    C_dwio_exosnm(1, name, fname);
    st = C_dwg_c_time(host, user ? user : "", fname, 1, time6);
  } else {
    const char* dir = IDM_idm_vvtbl_vvname(row, 2);
    if (!dir) return 60;
    st = C_dwg_time(host, dir, group ? group : "", user ? user : "", dwg ? dwg : "", 1, time6);
  }
  if (st == 0) return 0;
  if (st == 2 || st == 3) return 1;
  if (st == 60) return 60;
  return 90;
}

// Answers 0 when the directory is there, 1 to 4 for the kinds of refusal, 60 when the volume or a
// name is missing, and 99 for an unlisted status. C_drm_chkprv1 and C_drm_drmchk map these values
// again, so a change here must be followed there.
int32_t C_drm_dirchk(int32_t row, const char* group, const char* user) {
  const bool dv = is_dirvol(row);
  const int32_t ht = IDM_idm_vvtbl_vvtype(row, 0);
  if (dv) {
    const auto* u = reinterpret_cast<const uint8_t*>(txt(user));
    // Double-byte characters are stepped over whole because their second byte can equal a
    // backslash: in 0x83 0x5C the 0x5C is no separator. A lead byte just before the terminator is
    // tested as a single byte, which keeps the loop from running past the end.
    for (size_t k = 0; u[k]; ++k) {
      if (sjis_lead(u[k]) && u[k + 1]) {
        ++k;
        continue;
      }
      // Each host type refuses the path characters of the other kind of system.
      if (ht == 1 && (u[k] == ':' || u[k] == '\\')) return 4;
      if ((ht == 2 || ht == 4) && u[k] == '/') return 4;
    }
  }
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  const char* dir = IDM_idm_vvtbl_vvname(row, 2);
  // A directory volume needs no name of its own here, since its path comes in user.
  if (!has(host) || (!dv && !is_remote(row) && !has(dir))) return 60;
  if (C_drm_volchk(row) != 0) return 60;
  if (is_remote(row)) return 0;
  const int32_t st = dv ? C_gfl_ckdir(host, txt(user)) : C_dwg_ckdir(host, dir, txt(group), txt(user));
  switch (st) {
    case 0: return 0;
    case 41: return 1;
    case 42: return 2;
    case 43: return 3;
    case 3: case 31: case 44: return 4;
    case 60: return 60;
    default: return 99;
  }
}

int32_t C_drm_dirchk_term() { return 0; }  // answers are not kept between calls

// Answers 0 when allowed, else a negative code or, on some local paths, the status of the call
// itself. Host and credentials are tested before the cache, so a cached answer does not hide a
// missing user. Flag 0 looks up the user id, group and user in turn; other flags ask one question.
int32_t C_drm_chkprv1(int32_t flag, int32_t row, const char* group, const char* user) {
  const bool remote = is_remote(row), dv = is_dirvol(row);
  // 1: host and directory.
  int32_t prow = 0;
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  const char* dir = "";
  // For a plain local row a nonzero value here names another row, whose host and directory then
  // take the privilege questions in place of the row's own.
  if (!remote && !dv && VGFILE.prprprpr_prp != 0) {
    prow = VGFILE.prprprpr_prp;
    host = IDM_idm_vvtbl_vvname(prow, 1);
    dir = IDM_idm_vvtbl_vvname(prow, 2);
    if (!has(dir)) return -9;
  }
  if (!has(host)) return -9;
  // 2: user id and password.
  std::string uid, psw;
  if (remote) {
    if (IDM_idm_vvtbl_vvtype(row, 5) == 0) return -10;
    uid = padded(IDM_idm_vvtbl_vvname(row, 3), 8);
    psw = padded(IDM_idm_vvtbl_vvname(row, 4), 8);
  } else {
    if (no_current_user()) return -4;
    uid = C_drm_cfguid();
    psw = C_drm_cfgpsw();
  }
  // 3: the cache.
  const std::string grp = dv ? std::string() : padded(group, 4), usr = padded(user, 255);
  // A hit returns before the volume check and contacts no host. It does not move the entry, so age
  // counts from when the answer was stored.
  for (const PrvEntry& e : prv_cache)
    if (e.flag == flag && e.row == row && e.grp == grp && e.usr == usr) return 0;
  // 4.
  if (C_drm_volchk(prow != 0 ? prow : row) != 0) return -9;
  int32_t st = 0;
  if (dv) {
    // Values 60 and 99 fall to the default and become 2.
    switch (C_drm_dirchk(row, group, user)) {
      case 0: st = 0; break;
      case 3: return -6;
      case 4: return -7;
      case 1: case 2: return -9;
      default: return 2;
    }
  } else if (flag != 0) {
    if (remote) {
      st = C_rpr_fnusr(host, dir, uid.c_str(), psw.c_str(), txt(group), txt(user));
      if (st == 60) return -2;
      if (st != 0) return -8;
    } else {
      st = C_rpr_ckprv(host, dir, uid.c_str(), psw.c_str(), flag, txt(group), txt(user));
      if (st != 0) return st;
    }
  } else {
    char cls[16] = {};
    st = C_rpr_fnuid(host, dir, uid.c_str(), psw.c_str(), cls);
    // Status 60 becomes -2 for either kind of row. Other failures become -4, -6 or -7 by step for
    // a remote row, while a local row passes the status on unchanged.
    if (st != 0) return st == 60 ? -2 : remote ? -4 : st;
    st = C_rpr_fngrp(host, dir, uid.c_str(), psw.c_str(), txt(group));
    if (st != 0) return st == 60 ? -2 : remote ? -6 : st;
    st = C_rpr_fnusr(host, dir, uid.c_str(), psw.c_str(), txt(group), txt(user));
    if (st != 0) return st == 60 ? -2 : remote ? -7 : st;
  }
  // 8: allowed.
  if (prv_cache.size() >= 100) prv_cache.pop_front();
  prv_cache.push_back(PrvEntry{flag, row, grp, usr});
  if (prow != 0 && C_drm_volchk(row) != 0) return -9;
  return 0;
}

// After this the next check of each user asks the host again.
int32_t C_drm_chkprv1_term() {
  prv_cache.clear();
  return 0;
}

// Option 0 adds the privilege check, and option 30 skips the volume and directory checks. On
// success flags holds the status bits. The password receives 8 bytes without a terminator, just
// for status '2', and may be null. On failure flags is 0.
int32_t C_drm_drmchk(int32_t opt, int32_t row, const char* group, const char* user, const char* dwg,
                     int32_t* flags, char* password) {
  *flags = 0;
  if (opt != 30 && C_drm_volchk(row) != 0) return 60;
  if (opt == 0) {
    const int32_t p = C_drm_chkprv1(1, row, group, user);
    if (p == -6 || p == -7) return 20;
    if (p != 0) return 90;
  }
  if (opt != 30) {
    const int32_t d = C_drm_dirchk(row, group, user);
    if (d == 60 || d == 99) return d;
    if (d != 0) return 20;
  }
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  if (!has(host)) return 60;
  // The buffer is static, so calls must not overlap. Clearing it keeps the text of an earlier
  // drawing from being read as this one's.
  static char buf[4096];
  std::memset(buf, 0, sizeof buf);
  const char* text = buf;
  int32_t st = 0, cnt = 0;
  if (is_remote(row)) {
    uint32_t sta = 1, stp = 1;
    st = C_dwg_list(host, "", txt(group), txt(user), txt(dwg), 111, 1, &sta, &stp, &cnt, buf);
    // The drawing's entry starts 20 bytes into the list answer; the other two calls put it at the
    // start of the buffer.
    text = buf + 20;
  } else if (is_dirvol(row)) {
    char name[64] = {}, fname[1025] = {};
    std::strncpy(name, txt(dwg), 40);
    C_dwio_exosnm(1, name, fname);
    st = C_dwg_c_shtxt2(host, txt(user), fname, buf);
  } else {
    st = C_dwg_shtxt2(host, txt(IDM_idm_vvtbl_vvname(row, 2)), txt(group), txt(user), padded(dwg, 20).c_str(), buf);
  }
  if (st == 3) return 20;
  if (st == 2 || st == 59) return 1;
  // Status 40 with entries counted is accepted as success below. The local calls leave cnt at 0,
  // so for them 40 ends here.
  if (st == 40 && cnt == 0) return 1;
  if (st == 60) return 60;
  if (st == 65) return 65;
  if (st != 0 && st != 40) return 60;
  // The first character sets at most one bit, and the next two add theirs independently: "2ON"
  // gives 1 + 2 + 4 = 7.
  switch (text[0]) {
    case '2':
      *flags |= 1;
      if (password) std::memcpy(password, text + 171, 8);
      break;
    case '3': *flags |= 8; break;
    case '4': *flags |= 0x10; break;
    case '5': *flags |= 0x20; break;
    case '1': *flags |= 0x40; break;
    case 'A': *flags |= 0x80; break;
    case 'M': *flags |= 0x100; break;
    case 'P': *flags |= 0x200; break;
    default: break;
  }
  if (text[1] == 'O') *flags |= 2;
  if (text[2] == 'N' || text[2] == 'M') *flags |= 4;
  return 0;
}

// Answers 0 when there is room, 110 when full and 60 on failure. Remote rows and directory volumes
// have no count to test.
int32_t C_drm_drmflm(int32_t vchk, int32_t row, const char* group, const char* user) {
  if (vchk == 1 && C_drm_volchk(row) != 0) return 60;
  if (is_remote(row) || is_dirvol(row)) return 0;
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  const char* dir = IDM_idm_vvtbl_vvname(row, 2);
  if (!has(host) || !has(dir)) return 60;
  int32_t cnt[2] = {0, 0};
  const int32_t st = C_dwg_dwgcnt(host, dir, txt(group), txt(user), cnt);
  if (st == 2) return 0;
  if (st != 0) return 60;
  // cnt[0] is compared with the limit cnt[1], and a limit of 0 or less means none: 39 of 40 has
  // room, 40 of 40 is full.
  return (cnt[1] <= 0 || cnt[0] < cnt[1]) ? 0 : 110;
}

// Answers 0 when the current model fits, 120 when it does not and 60 when the space cannot be
// learned. Kind 1 checks the volume first, and kind 2 may estimate the size by encoded lengths.
// Remote rows pass untested.
int32_t C_drm_drmfsp(int32_t kind, int32_t row, const char* group, const char* user) {
  (void)group;
  if (kind == 1 && C_drm_volchk(row) != 0) return 60;
  if (is_remote(row)) return 0;
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  if (!has(host)) return 60;
  int32_t space = 0;
  const int32_t st = is_dirvol(row) ? C_gfl_dspace(host, txt(user), &space)
                                    : C_dwg_dspace(host, txt(IDM_idm_vvtbl_vvname(row, 2)), &space);
  if (st != 0) return 60;
  // These sizes stand when there is no valid current model.
  int32_t dwgsz = 0, dmnsz = 400, aplsz = 0;
  if (vgk_model_valid(MD.cmno)) C_mltmi_dwsiz(0, MD.cmno, &dwgsz, &dmnsz, &aplsz);
  int64_t need;
  const int32_t mtype = C_sgldbl_qrymtype();
  if (mtype == 1 || mtype == 2) {
    // A version-2 image: its areas as they stand, and 12,000 bytes besides.
    int64_t words = int64_t(MODEL_V2.munint) + MODEL_V2.mdatao - 2;
    if (mtype == 2)
      for (int32_t extra : {int32_t(MDL3D_V2.mdatao2), int32_t(MDL3D_V2.mdatao3), int32_t(MDL3D_V2.mdatao4)}) {
        // The first empty area ends the sum, so areas after it are not counted.
        if (extra <= 1) break;
        words += extra - 1;
      }
    need = words * 4 + 12000;
  } else if (kind == 2 && vgk_model_valid(MD.cmno)) {
    // The maximum keeps an empty area from turning into a huge unsigned length.
    const uint32_t h = S_srv_zct_query_encodedminlen(MD4H.base, uint32_t(std::max(MODEL.munint - 1, 0)) * 4);
    const uint32_t d = S_srv_zct_query_encodedminlen(MD4D.base, uint32_t(std::max(MODEL.mdatao - 1, 0)) * 4);
    // The application part counts as at least 4 bytes: a size of 0 gives 16,044 and 100 gives
    // 16,140.
    need = int64_t(h) + d + dmnsz + (aplsz < 4 ? 16044 : int64_t(aplsz) + 16040);
  } else {
    need = int64_t(aplsz) + int64_t(MODEL.munint) * 4 + int64_t(MODEL.mdatao) * 4 + dmnsz + 16016;
  }
  return int64_t(space) >= need ? 0 : 120;
}

// flags must hold 12 integers. A remote row fills them all with 2 or 0 from one user lookup, and a
// directory volume fills them with 2 once its volume check passes. Early failures leave flags
// untouched.
int32_t C_drm_getprv(int32_t row, const char* group, const char* user, int32_t* flags) {
  if (is_remote(row)) {
    if (IDM_idm_vvtbl_vvtype(row, 5) == 0) return -10;
    const int32_t st = C_rpr_fnusr(txt(IDM_idm_vvtbl_vvname(row, 1)), "", padded(IDM_idm_vvtbl_vvname(row, 3), 8).c_str(),
                                   padded(IDM_idm_vvtbl_vvname(row, 4), 8).c_str(), txt(group), txt(user));
    if (st == 60) return -2;
    for (int32_t k = 0; k < 12; ++k) flags[k] = st == 0 ? 2 : 0;
    return st;
  }
  if (is_dirvol(row)) {
    if (C_drm_volchk(row) != 0) return -9;
    for (int32_t k = 0; k < 12; ++k) flags[k] = 2;
    return 0;
  }
  const int32_t prow = VGFILE.prprprpr_prp != 0 ? VGFILE.prprprpr_prp : row;
  const char* host = IDM_idm_vvtbl_vvname(prow, 1);
  const char* dir = IDM_idm_vvtbl_vvname(prow, 2);
  if (!has(host) || !has(dir)) return -9;
  if (no_current_user()) return -4;
  if (C_drm_volchk(row) != 0) return -9;
  return C_rpr_fnprv(host, dir, C_drm_cfguid(), C_drm_cfgpsw(), txt(group), txt(user), flags);
}

// Direction 0 saves and other values restore. Before the first save a restore gives zeros.
// password must be an 8-byte field both ways.
int32_t C_drm_statpass(int32_t dir, int32_t* status, char* password, int32_t* time) {
  if (dir == 0) {
    saved_status.status = *status;
    std::memcpy(saved_status.password, password, 8);
    saved_status.time = *time;
  } else {
    *status = saved_status.status;
    std::memcpy(password, saved_status.password, 8);
    *time = saved_status.time;
  }
  return 0;
}

// The meaning of the answer depends on the query: for 0 and 1, 0 is success and 1 a missing host;
// for 2 and 5 it is a code; for 3 and 4, 1 says the texts were written. The texts are copied
// without a length, so query 3 needs 9 bytes in each output, and query 4 needs 5 and 7.
int32_t C_drm_dcgethv(int32_t query, int32_t row, char* out1, char* out2) {
  const int32_t ht = IDM_idm_vvtbl_vvtype(row, 0);
  const bool remote = is_remote(row), dv = is_dirvol(row);
  if (ht == 0) return 0;
  // An unset row answers 0 with the outputs untouched, even for queries 0 and 1.
  if (!remote && IDM_idm_vvtbl_vvtype(row, 4) == 0) return 0;
  switch (query) {
    case 0: case 1: {
      const char* host = IDM_idm_vvtbl_vvname(row, 1);
      if (!has(host)) return 1;
      std::strcpy(out1, host);
      std::strcpy(out2, remote ? "" : txt(IDM_idm_vvtbl_vvname(row, 2)));
      return 0;
    }
    case 2: case 5:
      switch (ht) {
        case 1: return dv ? (query == 2 ? 12 : 13) : 3;
        case 2: return dv ? 12 : 2;
        case 4: return dv ? (query == 2 ? 12 : 16) : 6;
        case 8: return 4;
        case 16: return query == 2 ? 4 : 7;
        default: return 0;
      }
    case 3: case 4:
      if (!remote || IDM_idm_vvtbl_vvtype(row, 5) == 0) return 0;
      if (query == 3) {
        std::strcpy(out1, padded(IDM_idm_vvtbl_vvname(row, 3), 8).c_str());
        std::strcpy(out2, padded(IDM_idm_vvtbl_vvname(row, 4), 8).c_str());
      } else {
        std::strcpy(out1, padded(IDM_idm_vvtbl_vvname(row, 5), 4).c_str());
        std::strcpy(out2, padded(IDM_idm_vvtbl_vvname(row, 6), 6).c_str());
      }
      return 1;
    default: return 0;
  }
}

// A failed close answers 1 before the part information or the default drawing is touched.
int32_t C_drm_flclose(int32_t mno) {
  if (vgk_model_valid(MD.cmno)) C_mltmi_micrnt(MD.cmno);
  if (C_mltmi_miclos(mno) != 0) return 1;
  C_parts_chkinfo(0, mno);
  int32_t v = 0;
  // The comma reads the stored model number into v before comparing it, so the default drawing is
  // reset only when it refers to the model just closed.
  if (C_parts_gtdefdwg() != 0 && (C_parts_paglval(31, 25, &v), v == mno)) {
    C_parts_stdefdwg(0);
    int32_t zero = 0;
    C_parts_paglval(21, 25, &zero);
  }
  return 0;
}

}  // extern "C"
