// Store client wrappers of the data manager: privilege checks with their
// caches, drawing queries, drive and device checks, drawing open, close,
// delete and rename, and group files (of this machine or of a store host).
//
// Reads IDM_DebugState, the current log-on (IDM_idm_system_getprivilege)
// and IDM_Privilege_Generation; writes Client_dwgopen_count and
// Client_gflopen_count (only while file traces are on) and the two
// privilege caches below.
//
// Invariants:
//  1. A privilege cache entry is used only for the log-on it was made
//     under: it carries the log-on generation and user id, so a change of
//     log-on never inherits an earlier "allowed" answer.
//  2. Only a successful check or option 0 replaces a cache entry.
//  3. No trace prints a password.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "idm_int.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "pkitf.h"
#include "storeclient.h"
#include "win/crt.h"

namespace {

// Puts one calling style over the store client's C_rpr, C_dwg and C_gfl calls: null texts become
// empty, the call is made, and its return code is translated to an IDM code. Privilege checks add
// a step in front: the volume's header is read each time, then the cache is asked, and only on a
// miss does the store check the logged-on user. Group file calls take a local flag that selects
// the C runtime or the store, so a handle must be used with the same flag it was opened with.
// Success is 0 in most wrappers but 1 in several others, so look at the return line before testing
// a result.
constexpr size_t kHostMax = 32;

const char* txt(const char* s) { return s ? s : ""; }

bool file_traces() { return (IDM_DebugState & IDM_DEBUG_FILE) != 0; }
bool priv_traces() { return (IDM_DebugState & IDM_DEBUG_PRIV) != 0; }

// One cached place of a successful privilege check.
struct PrivPlace {
  // The defaulted comparison below needs all three texts to be equal, with upper and lower case
  // kept apart.
  std::string host, group, user;
  bool operator==(const PrivPlace&) const = default;
};

// Holds a single answer, so each new success replaces the one before. generation and userid tie
// the answer to the log-on, and valid is false until a check has succeeded.
struct PrivCache {
  bool valid = false;
  int32_t opt = 0;
  uint32_t generation = 0;
  std::string userid;
  PrivPlace place1, place2;
};

PrivCache& cache_one() {
  // A function static is built on first use, so the cache is ready even when it is first called
  // during the start-up of another module.
  static PrivCache c;
  return c;
}

PrivCache& cache_two() {
  static PrivCache c;
  return c;
}

// Reads the privilege header of the volume's user registry; 0 or the IDM code.
int32_t read_header(const char* host, const char* volume) {
  char mode[16] = {};
  char wsid[300] = {};
  int32_t num = 0;
  // Mode, number and wsid are only received because the call fills them; just the return code is
  // used.
  const int32_t rc = C_rpr_ckhed(txt(host), txt(volume), mode, &num, wsid);
  return rc == 0 ? 0 : IDM_idm1_rcode_rpr_to_idm(rc);
}

// Looks the cache up (or, with opt 0, resets it); -1 when the store must be asked.
int32_t check_cache(PrivCache& cache, int32_t opt, const PrivPlace& p1, const PrivPlace& p2) {
  // Option 0 leaves valid false and returns 0, so the caller reports success without asking the
  // store for the privilege, and the next check with another option cannot hit the cache.
  if (opt == 0) {
    cache = PrivCache{};
    cache.opt = 0;
    cache.place1 = p1;
    cache.place2 = p2;
    return 0;
  }
  // userid alone would not notice a new log-on of the same user; the generation covers that case.
  if (cache.valid && cache.opt == opt && cache.place1 == p1 && cache.place2 == p2 &&
      cache.generation == IDM_Privilege_Generation && cache.userid == IDM_Privilege.userid)
    return 0;
  return -1;
}

// To be called only after the store has allowed the check, since a later hit answers 0 without
// asking again.
void remember(PrivCache& cache, int32_t opt, const PrivPlace& p1, const PrivPlace& p2) {
  cache.valid = true;
  cache.opt = opt;
  cache.generation = IDM_Privilege_Generation;
  cache.userid = IDM_Privilege.userid;
  cache.place1 = p1;
  cache.place2 = p2;
}

// Directory of a path for an access test: the path cut before its last '\'
// or ':' (kept with the separator when it is at most the third character).
std::string directory_of(const char* path) {
  const std::string p(path);
  const size_t cut = p.find_last_of("\\:/");
  if (cut == std::string::npos) return ".";
  // A separator this near the start may be that of a root: "C:\A" is cut at index 2 and gives
  // "C:\", since "C:" alone would mean the drive's current directory. "C:\DIR\A" is cut at 6 and
  // gives "C:\DIR".
  if (cut <= 2) return p.substr(0, cut + 1);
  return p.substr(0, cut);
}

}  // namespace

// ---- Privilege checks ------------------------------------------------------------------

void vgk_idm_reset_privilege_caches() {
  // After this the next check of either kind goes to the store again, whatever was allowed before.
  cache_one() = PrivCache{};
  cache_two() = PrivCache{};
}

int32_t IDM_idm1_client_ckprv(int32_t opt, const char* host, const char* volume, const char* group,
                              const char* user) {
  // Read before the cache is asked, so a volume whose header cannot be read fails even when the
  // privilege answer is cached.
  const int32_t header = read_header(host, volume);
  if (header) return header;
  const PrivPlace place{txt(host), txt(group), txt(user)};
  if (check_cache(cache_one(), opt, place, PrivPlace{}) == 0) return 0;
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) {
    _idm_error e{};
    IDM_idm_idmerr_get_error(&e);
    // Without a log-on the recorded error is passed on. If none was recorded, error_id is 0 and
    // would read as success, hence the fixed code instead.
    return e.error_id ? int32_t(e.error_id) : IDM_INVALID_USER_ID;
  }
  const int32_t rc = C_rpr_ckprv(txt(host), txt(volume), priv.userid, priv.password, opt, txt(group), txt(user));
  // A refusal returns here and leaves the cache entry as it was, so an earlier allowed place keeps
  // its answer.
  if (rc != 0) return IDM_idm1_rcode_rpr_to_idm(rc);
  remember(cache_one(), opt, place, PrivPlace{});
  if (priv_traces())
    std::printf("Check privilege  %s  %s  %s  %s\n", txt(host), txt(volume), txt(group), txt(user));
  return 0;
}

int32_t IDM_idm1_client_ckprv2(int32_t opt, const char* host1, const char* volume1, const char* group1,
                               const char* user1, const char* host2, const char* volume2, const char* group2,
                               const char* user2) {
  const int32_t header = read_header(host1, volume1);
  if (header) return header;
  const PrivPlace p1{txt(host1), txt(group1), txt(user1)}, p2{txt(host2), txt(group2), txt(user2)};
  // Two-place checks have their own cache, so they do not push out the answer of the last
  // one-place check. Both places must match in the same order: a check from A to B does not answer
  // one from B to A.
  if (check_cache(cache_two(), opt, p1, p2) == 0) return 0;
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) {
    _idm_error e{};
    IDM_idm_idmerr_get_error(&e);
    return e.error_id ? int32_t(e.error_id) : IDM_INVALID_USER_ID;
  }
  const int32_t rc = C_rpr_ckpr2(txt(host1), txt(volume1), priv.userid, priv.password, opt, txt(group1),
                                 txt(user1), txt(host2), txt(volume2), txt(group2), txt(user2));
  if (rc != 0) return IDM_idm1_rcode_rpr_to_idm(rc);
  remember(cache_two(), opt, p1, p2);
  if (priv_traces()) {
    std::printf("Check privilege  source  %s  %s  %s  %s\n", txt(host1), txt(volume1), txt(group1), txt(user1));
    std::printf("Check privilege  target  %s  %s  %s  %s\n", txt(host2), txt(volume2), txt(group2), txt(user2));
  }
  return 0;
}

// ---- Drawing queries ---------------------------------------------------------------------

int32_t IDM_idm1_client_qrydwgtype(const char* host, const char* volume, const char* group, const char* user,
                                   const char* modelname, int32_t* dwgtype) {
  int32_t ver[2] = {0, 0}, fmt = 0;
  const int32_t rc = C_dwg_getdwgv(txt(host), txt(volume), txt(group), txt(user), txt(modelname), ver, &fmt);
  if (rc != 0) return IDM_idm1_rcode_dwg_to_idm(rc);
  // The hundreds come from the first number and the rest from the second: 3 and 5 give 305, 2 and
  // 4 give 204.
  const int32_t base = ver[0] == 3 ? 300 : (ver[0] <= 2 ? 200 : 100);
  if (dwgtype) *dwgtype = base + ver[1];
  return 0;
}

int32_t IDM_idm1_client_getpnfields(const char* host, const char* volume, const char* group, const char* userid,
                                    const char* password, _idm_pn_fields* Pnfields) {
  int32_t nf[IDM_PN_FIELDS_MAX] = {};
  char cf[2 * IDM_PN_FIELDS_MAX] = {};
  const int32_t rc = C_rpr_ckgrp(txt(host), txt(volume), txt(userid), txt(password), txt(group), nf, cf);
  // Only negative codes are errors here; a positive one still delivers the fields.
  if (rc < 0) return IDM_idm1_rcode_rpr_to_idm(rc);
  if (Pnfields) {
    for (int32_t i = 0; i < IDM_PN_FIELDS_MAX; ++i) {
      // cf holds two characters per field without terminators, so field 0 takes positions 0 and 1,
      // field 1 takes 2 and 3, and each gets its own end. Pnfields must have room for
      // IDM_PN_FIELDS_MAX entries.
      Pnfields[i].field[0] = cf[2 * i];
      Pnfields[i].field[1] = cf[2 * i + 1];
      Pnfields[i].field[2] = '\0';
      Pnfields[i].field_length = nf[i];
    }
  }
  return 0;
}

int32_t IDM_idm1_client_dwgcnt(const char* host, const char* volume, const char* group, const char* user,
                               int32_t* mdls) {
  int32_t cnt[2] = {0, 0};
  const int32_t rc = C_dwg_dwgcnt(txt(host), txt(volume), txt(group), txt(user), cnt);
  // Code 2 counts as success as well, and the count is taken from cnt[0] just as for 0.
  if (rc == 0 || rc == 2) {
    if (mdls) *mdls = cnt[0];
    return 0;
  }
  if (mdls) *mdls = 0;
  const int32_t code = IDM_idm1_rcode_dwg_to_idm(rc);
  // The query is about a group of drawings and not a single file, so a refused permission is
  // reported as one of the directory.
  return code == IDM_FILE_PERMISSION_ERROR ? IDM_DIR_PERMISSION_ERROR : code;
}

int32_t IDM_idm1_client_fchk(const char* host, const char* volume, const char* group, const char* user,
                             int32_t* iret) {
  int32_t kid = 0;
  // Returns 1 for success and 0 for failure, the reverse of the wrappers that return an IDM code.
  // The local kid takes the detail when the caller passes no iret.
  return C_dwg_fchk(txt(host), txt(volume), txt(group), txt(user), iret ? iret : &kid) == 0 ? 1 : 0;
}

int32_t IDM_idm1_client_fchk2(const char* host, const char* volume, const char* group, const char* users,
                              int32_t* rcodes) {
  int32_t kid = 0;
  return C_dwg_fchk2(txt(host), txt(volume), txt(group), txt(users), rcodes ? rcodes : &kid) == 0 ? 1 : 0;
}

int32_t IDM_idm1_client_fnusr(const char* host, const char* vol, const char* uid, const char* psw,
                              const char* group, const char* user) {
  // The store's code is reduced to yes or no, so a user who is not found and a call that failed
  // both give 0.
  return C_rpr_fnusr(txt(host), txt(vol), txt(uid), txt(psw), txt(group), txt(user)) == 0 ? 1 : 0;
}

int32_t IDM_idm1_client_fngrp(const char* host, const char* vol, const char* uid, const char* psw,
                              const char* group) {
  return C_rpr_fngrp(txt(host), txt(vol), txt(uid), txt(psw), txt(group)) == 0 ? 1 : 0;
}

// ---- Drives and devices ------------------------------------------------------------------

int32_t IDM_idm1_client_sctlmd(const char* host, const char* drv, const char* ftype, int32_t* rcode) {
  int32_t ignored = 0;
  if (!rcode) rcode = &ignored;
  const size_t hlen = host ? std::strlen(host) : 0;
  // A missing host, or one of more than 32 characters, is refused before any call is made.
  if (hlen == 0 || hlen > kHostMax) {
    *rcode = IDM_VOL_NO_EXIST;
    return 0;
  }
  const char* d = txt(drv);
  const size_t dlen = std::strlen(d);
  // Only a bare drive such as "C" or "C:" is sent to the server. A longer text skips the call and
  // counts as success.
  if (dlen <= 1 || (dlen == 2 && d[1] == ':')) {
    // Only the first entry is filled; the other 26 stay zero.
    TAG_VGSV_SCTLMD table[27] = {};
    table[0].drv = d[0];
    // The file type is a digit; a raw small number is written as its digit.
    const char t = ftype ? ftype[0] : '\0';
    // A raw 2 becomes the character '2', while a '2' that is already a digit stays. A null or
    // empty ftype gives 0 and is sent as '0'.
    table[0].set = (t >= 0 && t <= 9) ? char('0' + t) : t;
    const int32_t rc = C_dwg_sctlmd(host, table);
    if (rc != 0) {
      *rcode = IDM_idm1_rcode_dwg_to_idm(rc);
      if (file_traces()) {
        std::printf("Sctlmd return code is %d\n", rc);
        std::printf("Client notifiy file type of drawing to vgserver.\n");
        std::printf("Drv %c Type %c\n", table[0].drv, table[0].set);
        std::printf("Server returns file type to client.\n");
        std::printf("Drv %c Type %c\n", table[0].drv, table[0].rst);
      }
      return 0;
    }
    if (file_traces()) {
      std::printf("Client notifiy file type of drawing to vgserver.\n");
      std::printf("Drv %c Type %c\n", table[0].drv, table[0].set);
    }
  }
  *rcode = 1;
  return 1;
}

int32_t IDM_idm1_client_devcheck(const char* host, const char* path, int32_t* rcode) {
  int32_t ignored = 0;
  if (!rcode) rcode = &ignored;
  *rcode = 1;
  // The return code of the call below is dropped and only the fields count. They start at zero, so
  // if the call leaves them alone the device passes and the result is 1.
  TAG_VGSV_DEVCHK check{};
  check.drvpath = const_cast<char*>(txt(path));
  check.devtyp = 0;
  check.devsts = 0;
  (void)C_gfl_devcheck(txt(host), &check);
  // Only device type 2 can fail here: status 2 gives 120 and status 3 gives 121, both with result
  // 0.
  if (check.devtyp == 2 && check.devsts == 2) {
    *rcode = 120;
    return 0;
  }
  if (check.devtyp == 2 && check.devsts == 3) {
    *rcode = 121;
    return 0;
  }
  return 1;
}

int32_t IDM_idm1_client_devcheck2(const char* host, const char* path, int32_t* rcode) {
  TAG_VGSV_DEVCHK check{};
  check.drvpath = const_cast<char*>(txt(path));
  (void)C_gfl_devcheck(txt(host), &check);
  // The answer is in rcode alone, 1 for device type 4 and 0 otherwise; the return value is 1 in
  // every case.
  if (rcode) *rcode = check.devtyp == 4 ? 1 : 0;
  return 1;
}

// ---- Drawing open and close ------------------------------------------------------------------

int32_t IDM_idm1_client_dwgopen(const char* host, const char* volume, const char* group, const char* user,
                                const char* modelname, int32_t accmode, const char* attr, int32_t dupact,
                                int32_t size, int32_t* dwg_handle) {
  const int32_t rc = C_dwg_open(txt(host), txt(volume), txt(group), txt(user), txt(modelname), accmode, txt(attr),
                                dupact, size, dwg_handle);
  if (rc != 0) {
    if (file_traces()) std::printf("C_dwg_open return code %d\n", rc);
    // The first argument names the operation for the translation: 1 for an open here, 4 in the
    // close calls.
    return IDM_idm1_rcode_dwgaccess_to_idm(1, rc);
  }
  // The count goes up inside the trace argument, so it moves only while traces are on. A drawing
  // opened with traces off and closed with them on makes it one too low.
  if (file_traces()) std::printf("Drawing file  OPEN: %s. Open count %d\n", txt(modelname), ++Client_dwgopen_count);
  return 0;
}

int32_t IDM_idm1_client_dwgclose(int32_t dwg_handle) {
  const int32_t rc = C_dwg_close(dwg_handle);
  if (rc != 0) return IDM_idm1_rcode_dwgaccess_to_idm(4, rc);
  if (file_traces())
    std::printf("Drawing file  CLOSE                       Open count %d\n", --Client_dwgopen_count);
  return 0;
}

// Opens a drawing by path instead of volume, group and user. Such a handle has to go to
// IDM_idm1_client_cdwgclose, which calls the matching C_dwg_c_close; both kinds share one open
// count.
int32_t IDM_idm1_client_cdwgopen(const char* host, const char* path, const char* modelname, int32_t accmode,
                                 const char* attr, int32_t dupact, int32_t size, int32_t* dwg_handle) {
  const int32_t rc = C_dwg_c_open(txt(host), txt(path), txt(modelname), accmode, txt(attr), dupact, size, dwg_handle);
  if (rc != 0) {
    if (file_traces()) std::printf("C_dwg_c_open return code %d\n", rc);
    return IDM_idm1_rcode_dwgaccess_to_idm(1, rc);
  }
  if (file_traces())
    std::printf("OS Drawing file  OPEN: %s. Open count %d\n", txt(modelname), ++Client_dwgopen_count);
  return 0;
}

int32_t IDM_idm1_client_cdwgclose(int32_t dwg_handle) {
  const int32_t rc = C_dwg_c_close(dwg_handle);
  if (rc != 0) return IDM_idm1_rcode_dwgaccess_to_idm(4, rc);
  if (file_traces())
    std::printf("OS Drawing file  CLOSE                       Open count %d\n", --Client_dwgopen_count);
  return 0;
}

// ---- Drawing delete and rename -----------------------------------------------------------

namespace {

// Common end of both delete calls: it receives the code of a call already made, translates it and
// traces the outcome, so that the two report alike.
int32_t deleted(int32_t rc, const char* modelname) {
  const int32_t code = rc == 0 ? 0 : IDM_idm1_rcode_dwg_to_idm(rc);
  if (file_traces()) {
    if (code == 0)
      std::printf("Deletes the drawing <%s>.\n", txt(modelname));
    else
      std::printf("Deletes Error %d <%s>.\n", code, txt(modelname));
  }
  return code;
}

// Gets only the code and the two names. The password of the rename calls is not passed on, which
// keeps it out of the trace.
int32_t renamed(int32_t rc, const char* current, const char* newname) {
  const int32_t code = rc == 0 ? 0 : IDM_idm1_rcode_dwg_to_idm(rc);
  if (file_traces()) {
    if (code == 0)
      std::printf("<%s> was renamed <%s>.\n", txt(current), txt(newname));
    else
      std::printf("Rename Error %d <%s>.\n", code, txt(current));
  }
  return code;
}

}  // namespace

int32_t IDM_idm1_client_dwgdelete(const char* host, const char* volume, const char* group, const char* user,
                                  const char* modelname, int32_t level) {
  return deleted(C_dwg_delete(txt(host), txt(volume), txt(group), txt(user), txt(modelname), level), modelname);
}

int32_t IDM_idm1_client_cdwgdelete(const char* host, const char* path, const char* modelname, int32_t level) {
  return deleted(C_dwg_c_delete(txt(host), txt(path), txt(modelname), level), modelname);
}

int32_t IDM_idm1_client_dwgrename(const char* host, const char* volume, const char* group, const char* user,
                                  const char* current, const char* newname, int32_t level, const char* password) {
  return renamed(C_dwg_rename(txt(host), txt(volume), txt(group), txt(user), txt(current), txt(newname), level,
                              txt(password)),
                 current, newname);
}

int32_t IDM_idm1_client_cdwgrename(const char* host, const char* path, const char* current, const char* newname,
                                   int32_t level, const char* password) {
  return renamed(C_dwg_c_rename(txt(host), txt(path), txt(current), txt(newname), level, txt(password)), current,
                 newname);
}

// ---- Group files -------------------------------------------------------------------------------

int32_t IDM_idm1_client_gflopen(int32_t local, const char* host, const char* filepath, int32_t accmode,
                                int32_t* filehandle) {
  if (!filepath || !filehandle) return IDM_INVALID_ARG;
  if (!local) {
    const int32_t rc = C_gfl_open(txt(host), filepath, accmode, filehandle);
    if (rc != 0) {
      if (file_traces()) std::printf("C_gfl_open Error code %d\n", rc);
      return IDM_idm1_rcode_dmnaccess_to_idm(1, rc);
    }
    if (file_traces()) std::printf("SERVER DMNDOS FILE  OPEN: %s. Open count %d\n", filepath, ++Client_gflopen_count);
    return 0;
  }
  // Access test first: the file itself for reading and updating, its
  // directory for creating.
  const bool create = accmode == 1;
  // The modes are those of the C runtime's access: 4 asks for reading, 6 for reading and writing.
  // A file to be created may not exist yet, so its directory is tested in its place.
  const int test = create ? vgcrt_access(directory_of(filepath).c_str(), 6)
                          : vgcrt_access(filepath, accmode == 3 ? 6 : 4);
  int32_t code = 0;
  if (test != 0) {
    if (errno == EACCES)
      code = create ? IDM_DIR_PERMISSION_ERROR : IDM_FILE_PERMISSION_ERROR;
    else
      code = create ? IDM_PATH_NO_EXIST : IDM_FILE_NO_EXIST;
  } else {
    // Binary mode turns off the translation of line ends, so lengths and positions match the bytes
    // in the file.
    int oflag = _O_BINARY;
    // Creating empties a file that already exists. Update has no _O_CREAT, so a missing file is an
    // error there and is not made.
    if (accmode == 1)
      oflag |= _O_CREAT | _O_TRUNC | _O_RDWR;
    else if (accmode == 3)
      oflag |= _O_RDWR;
    else
      oflag |= _O_RDONLY;
    const int fd = vgcrt_open(filepath, oflag, _S_IREAD | _S_IWRITE);
    if (fd < 0)
      code = create ? IDM_OPEN_ERROR : IDM_FILE_NO_EXIST;
    else
      *filehandle = fd;
  }
  if (file_traces()) {
    if (code == 0)
      std::printf("LOCAL DMNDOS FILE  OPEN: %s. Open count %d\n", filepath, ++Client_gflopen_count);
    else
      std::printf("LOCAL DMNDOS FILE OPEN ERROR %d\n", code);
  }
  return code;
}

int32_t IDM_idm1_client_gflclose(int32_t local, int32_t filehandle) {
  int32_t code = 0;
  if (!local) {
    const int32_t rc = C_gfl_close(filehandle);
    if (rc != 0) code = IDM_idm1_rcode_dmnaccess_to_idm(4, rc);
  } else if (vgcrt_close(filehandle) != 0) {
    // A local close yields no store code, so the fixed code 31 goes through the same translation
    // as a failed store close.
    code = IDM_idm1_rcode_dmnaccess_to_idm(4, 31);
  }
  if (code == 0 && file_traces()) std::printf("DMNDOS FILE  CLOSE     Open count %d\n", --Client_gflopen_count);
  return code;
}

// Returns 1 when all the bytes asked for were read and -1 at the end of the file. A short local
// read is also -1: asking for 512 with 100 left gives -1 and readlength 100, so the caller must
// still use those bytes.
int32_t IDM_idm1_client_gflread(int32_t local, int32_t filehandle, int32_t length, void* readbuff,
                                int32_t* readlength) {
  int32_t got = 0;
  if (!readlength) readlength = &got;
  *readlength = 0;
  if (!readbuff || length < 0) return IDM_INVALID_ARG;
  if (local) {
    const int n = vgcrt_read(filehandle, readbuff, unsigned(length));
    *readlength = n < 0 ? 0 : n;
    if (n == length) return 1;
    return n < 0 ? IDM_READ_ERROR : -1;
  }
  const int32_t rc = C_gfl_read(filehandle, readbuff, length, readlength);
  if (rc == 0) return 1;
  // Code 100 of the store is mapped to the same -1 that a short local read gives.
  if (rc == 100) return -1;
  return IDM_idm1_rcode_dmnaccess_to_idm(2, rc);
}

// Success is 0 here, not 1 as in gflread.
int32_t IDM_idm1_client_gflwrite(int32_t local, int32_t filehandle, int32_t length, const void* writebuff,
                                 int32_t* writelength) {
  int32_t put = 0;
  if (!writelength) writelength = &put;
  *writelength = 0;
  if (!writebuff || length < 0) return IDM_INVALID_ARG;
  if (local) {
    const int n = vgcrt_write(filehandle, writebuff, unsigned(length));
    // A partial local write counts as an error and leaves writelength at 0, although some bytes
    // may already be in the file.
    if (n != length) return IDM_WRITE_ERROR;
    *writelength = n;
    return 0;
  }
  const int32_t rc = C_gfl_write(filehandle, writebuff, length, writelength);
  return rc == 0 ? 0 : IDM_idm1_rcode_dmnaccess_to_idm(3, rc);
}

int32_t IDM_idm1_client_gflseek(int32_t local, int32_t filehandle, int32_t origin, int32_t offset,
                                int32_t* curpos) {
  int32_t pos = 0;
  if (!curpos) curpos = &pos;
  if (local) {
    // The runtime takes offset before origin, the reverse of this wrapper and of C_gfl_seek.
    const int64_t at = vgcrt_lseek(filehandle, offset, origin);
    // curpos has 32 bits, so a position above INT32_MAX is reported as an error. The file pointer
    // has moved by then, and curpos keeps its old value.
    if (at < 0 || at > INT32_MAX) return IDM_DMNDOS_FILE_ERROR;
    *curpos = int32_t(at);
    return 0;
  }
  const int32_t rc = C_gfl_seek(filehandle, origin, offset, curpos);
  return rc == 0 ? 0 : IDM_idm1_rcode_dmnaccess_to_idm(2, rc);
}
