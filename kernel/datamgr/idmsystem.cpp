// Store connection, log-on and system state of the data manager: the store
// client's connection, the ring of cached host connections with their
// version and log-on checks, remote-connection hosts, the privilege volume,
// the current log-on and its checks, the client identity and the hooks.
//
// Reads the volume and host tables, the configuration (drawing system) and
// the product version; writes IDM_Privilege, IDM_CheckPrivilege,
// IDM_Privilege_Generation, IDM_PrivVolume, sPrivilege, IDM_Mask,
// ConnectedHost, VGsocket_Connect_*, the host states of the host table,
// myInterrupt, myCallback and ErrorState.
//
// Invariants:
//  1. VGsocket_Connect_Count is the number of non-empty ring slots.
//  2. A log-on is only ever the caller's own: nothing here fetches another
//     registered user's id and password to log on with.
//  3. Every change of IDM_Privilege advances IDM_Privilege_Generation.
//  4. No trace prints a password.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfinfo.h"
#include "idmfail.h"
#include "idmclient.h"
#include "idm_int.h"
#include "idmconn.h"
#include "idmerr.h"
#include "prodinit.h"
#include "storeclient.h"
#include "vvtbl.h"

namespace {

constexpr int32_t kLocalStore = 3;  // configured drawing system: the local store
constexpr size_t kIdWidth = 8;

bool connect_traces() { return (IDM_DebugState & IDM_DEBUG_CONNECT) != 0; }
bool func_traces() { return (IDM_DebugState & IDM_DEBUG_FUNC) != 0; }
bool priv_traces() { return (IDM_DebugState & IDM_DEBUG_PRIV) != 0; }

// Changes only a to z, whatever the locale, and turns a null pointer into an empty text.
std::string upper(const char* s) {
  std::string u(s ? s : "");
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return u;
}

// Host state (1 connected, 2 not) of the host entry of that exact name.
void mark_host(const char* host, int32_t state) {
  // The host number counts from 1, hence the n - 1 below; a name outside the table changes
  // nothing.
  const int32_t n = IDM_idm_vvtbl_vvchkh(host);
  if (n >= 1 && n <= IDM_HTABLE_SIZE) hTable[n - 1].stat = state;
}

// An empty text counts as blank too.
bool is_blank(const char* s) {
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

// Copies an id of at most 8 characters into a field of 9, blank-padded when
// pad is set; false when the text is longer.
bool put_id(char* field, const char* text, bool pad) {
  // Looking one character past the limit is enough to tell a full 8-character id from one that is
  // too long. In the latter case the field stays untouched, which callers that ignore the result
  // depend on.
  const size_t n = strnlen(text, kIdWidth + 1);
  if (n > kIdWidth) return false;
  std::memset(field, pad ? ' ' : '\0', kIdWidth);
  std::memcpy(field, text, n);
  field[kIdWidth] = '\0';
  return true;
}

// The log-on, its checked flag and the generation change together here. Assigning IDM_Privilege
// directly would break invariant 3.
void set_logon(const _idm_privelege& p, int32_t checked) {
  IDM_Privilege = p;
  IDM_CheckPrivilege = checked;
  ++IDM_Privilege_Generation;
}

void ring_size_from_environment() {
  const char* v = std::getenv("IDMCONNECT");
  if (!v || !*v) return;
  char* end = nullptr;
  // The whole value must be a number from 4 to IDM_CONNECT_SLOTS. "3" or "8x" leaves the ring size
  // as it was.
  const long n = std::strtol(v, &end, 10);
  if (end && *end == '\0' && n >= 4 && n <= IDM_CONNECT_SLOTS) VGsocket_Connect_Max = int32_t(n);
}

// Drops the host of one ring slot.
void drop_slot(int32_t slot, bool with_point) {
  char* host = ConnectedHost[slot];
  // Empty slots return before the count is lowered, which keeps invariant 1 when the whole ring is
  // walked.
  if (!host[0]) return;
  (void)C_dwg_socketct(host);
  --VGsocket_Connect_Count;
  if (with_point) {
    mark_host(host, IDM_HOST_NOT_CONNECTED);
    if (connect_traces())
      std::printf("Disconnects Network  <%s>.  Connect Point %d  Connect count %d\n", host, slot,
                  VGsocket_Connect_Count);
  } else if (connect_traces()) {
    std::printf("Disconnects Network  <%s>.  Connected count %d\n", host, VGsocket_Connect_Count);
  }
  // host points into the slot itself, so the name is erased last, after the calls and traces that
  // still need it.
  host[0] = '\0';
}

// Host and directory of the privilege calls for a volume, and the volume to
// connect for them; 0 or the IDM code.
int32_t privilege_place(int32_t vol, const char** host, const char** dir, int32_t* connect_vol) {
  // In mode 0 the calls go to the privilege volume's host and directory, and that volume is
  // connected. In mode 1 they go to the host of vol with an empty directory, and vol itself is
  // connected.
  int32_t pvol = 0, mode = 0;
  if (!IDM_idm_vgpriv_get(&pvol, &mode)) return IDM_VOL_NO_EXIST;
  *host = IDM_idm_vgpriv_name(vol, 1);
  *dir = IDM_idm_vgpriv_name(vol, 2);
  if (!*host) return IDM_VOL_NO_EXIST;
  if (!*dir) *dir = "";
  *connect_vol = mode == 1 ? vol : pvol;
  return 0;
}

// Connects the privilege volume with an empty log-on and reads whether
// privileges are enforced; 0 or the IDM code.
int32_t read_enforcement(bool* enforced) {
  int32_t pvol = 0, mode = 0;
  if (!IDM_idm_vgpriv_get(&pvol, &mode)) return IDM_SYSVOL_NO_EXIST;
  // The question has to be answerable before anybody has logged on, so the connection is made with
  // empty ids.
  const _idm_privelege empty{};
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(pvol, &empty, &code)) return code;
  const char* host = IDM_idm_vgpriv_name(pvol, 1);
  const char* dir = IDM_idm_vgpriv_name(pvol, 2);
  if (!host || !dir) return IDM_SYSVOL_NO_EXIST;
  char flag[16] = {};
  char wsid[300] = {};
  int32_t num = 0;
  const int32_t rc = C_rpr_ckhed(host, dir, flag, &num, wsid);
  if (rc != 0) return IDM_idm1_rcode_rpr_to_idm(rc);
  *enforced = flag[0] == '1';
  return 0;
}

}  // namespace

// ---- Store client and host connections ---------------------------------------------------

int32_t IDM_idm_system_vgsocket(int32_t op) {
  // Opening and closing use separate codes for the local store: 17 and 18 in place of 1 and 2.
  const bool local = IDMINI_idm_cfinfo_cfgdsys() == kLocalStore;
  if (op == 1) {
    if (C_dwg_socket(local ? 17 : 1) != 0) return 0;
    (void)C_dwg_iofast(2, -1, 0);
    return 1;
  }
  // The host connections are dropped while the client is still open, and only then is the client
  // closed. If closing fails, the C_dwg_iofast setting made at opening is put back, but the ring
  // stays empty.
  IDM_idm_vgsocket_disconnect();
  (void)C_dwg_iofast(1, -1, 0);
  if (C_dwg_socket(local ? 18 : 2) == 0) return 1;
  (void)C_dwg_iofast(2, -1, 0);
  return 0;
}

int32_t IDM_idm_system_getservermode(void) {
  int32_t standalone = 0;
  (void)C_dwg_ChkStandAlone(&standalone);
  // The answer is turned round: 0 means stand-alone, 1 means not.
  return standalone == 1 ? 0 : 1;
}

int32_t IDM_idm_vgsocket_manager(int32_t vol, const _idm_privelege* privilege, int32_t* out) {
  int32_t ignored = 0;
  if (!out) out = &ignored;
  *out = 0;
  // The ring size is read again only while no slot is in use. Shrinking an occupied ring would
  // leave connections in slots that the search below no longer visits.
  if (VGsocket_Connect_Count <= 0) {
    VGsocket_Connect_Count = 0;
    VGsocket_Connect_Point = 0;
    ring_size_from_environment();
  }
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!host || !host[0]) {
    *out = IDM_VOL_NO_EXIST;
    return 0;
  }
  // A null privilege connects with an empty log-on.
  const char* uid = privilege ? privilege->userid : "";
  const char* psw = privilege ? privilege->password : "";
  const bool os_directory = IDM_idm_vvtbl_vvtype(vol, 4) == IDM_IDX_OSDIR;

  // Host names are compared without regard to case, so "hosta" and "HOSTA" share one connection.
  const std::string wanted = upper(host);
  for (int32_t i = 0; i < VGsocket_Connect_Max; ++i) {
    if (ConnectedHost[i][0] && upper(ConnectedHost[i]) == wanted) {
      // Slots are found by host alone, so a reused connection is handed the ids of this call;
      // otherwise it would go on with those of an earlier caller. Volumes of type IDM_IDX_OSDIR
      // get no log-on, here or on a new connection.
      if (!os_directory) (void)C_rpr_infuid(host, uid, psw);
      return 1;
    }
  }

  // Slots are replaced in turn. With a size of 4, hosts fill slots 0 to 3 and the fifth takes slot
  // 0. The old host is dropped before the new one is tried, so a failed attempt still costs the
  // old connection, and the next attempt uses the emptied slot again.
  const int32_t point = VGsocket_Connect_Point < VGsocket_Connect_Max ? VGsocket_Connect_Point : 0;
  drop_slot(point, true);
  if (connect_traces()) std::printf("Start connection to <%s>\n", host);

  prodinit version{};
  CFU_init_version(&version);
  _idm_mask mask = IDM_Mask;
  int32_t api_ver = 0, api_level = 0, sv_type = 0, sv_ver = 0, sv_level = 0;
  struct Step {
    const char* name;
    int32_t rc;
  } failed{nullptr, 0};
  // Only the first failing step is recorded, with its name, because the translation of the code
  // below depends on which step it was.
  auto step = [&failed](const char* name, int32_t rc) {
    if (rc != 0 && !failed.name) failed = {name, rc};
    return rc == 0;
  };
  // The && chain stops at the first failure, so no later call is made on a host that refused an
  // earlier one. The second version number combines two parts: release 2 and modification 3 give
  // 23.
  step("C_dwg_cltver", C_dwg_cltver(host, version.version, version.release * 10 + version.modification)) &&
      step("C_dwg_idchg_r", C_dwg_idchg_r(host, "01h")) &&
      (os_directory || step("C_rpr_infuid", C_rpr_infuid(host, uid, psw))) &&
      step("C_dwg_idset", C_dwg_idset(host, mask.uid, mask.gid, mask.mask)) &&
      step("C_dwg_apiver", C_dwg_apiver(&api_ver, &api_level)) &&
      step("C_dwg_getsvtp2", C_dwg_getsvtp2(host, &sv_type, &sv_ver, &sv_level));
  if (failed.name) {
    (void)C_dwg_socketct(host);
    mark_host(host, IDM_HOST_NOT_CONNECTED);
    // Code 61 becomes 221 only when it comes from C_dwg_idset; from another step it is the general
    // execution error.
    if (failed.rc == 60)
      *out = IDM_NETWORK_ERROR;
    else if (failed.rc == 95)
      *out = IDM_VGSERVER_VER_ERROR;
    else if (failed.rc == 61 && std::strcmp(failed.name, "C_dwg_idset") == 0)
      *out = 221;
    else
      *out = IDM_VGSERVER_EXEC_ERROR;
    if (func_traces()) std::printf("Error %s\n", failed.name);
    return 0;
  }
  const bool known_type = sv_type == 11 || sv_type == 13 || sv_type == 21 || sv_type == 22 || sv_type == 23;
  // A server of a higher version is accepted at once. For equal versions the last digit of the
  // level is ignored: client level 23 works with server level 20 (2 and 2), but 30 does not work
  // with 29 (3 against 2).
  const bool version_ok = api_ver < sv_ver || (api_ver == sv_ver && api_level / 10 <= sv_level / 10);
  if (!known_type || !version_ok) {
    (void)C_dwg_socketct(host);
    mark_host(host, IDM_HOST_NOT_CONNECTED);
    *out = IDM_VGSERVER_VER_ERROR;
    return 0;
  }
  // The count goes up only after every check has passed, and the slot is filled below, so the
  // error returns above leave invariant 1 intact.
  ++VGsocket_Connect_Count;
  if (connect_traces())
    std::printf("Connects Network     <%s>.  Connect Point %d  Connected count %d\n", host, point,
                VGsocket_Connect_Count);
  std::snprintf(ConnectedHost[point], IDM_CONNECT_HOST_SIZE, "%s", host);
  // The next replacement starts one slot further on and wraps at the current size: with 4 slots, 3
  // is followed by 0.
  VGsocket_Connect_Point = point + 1 >= VGsocket_Connect_Max ? 0 : point + 1;
  mark_host(host, IDM_HOST_CONNECTED);
  return 1;
}

int32_t IDM_idm_vgsocket_disconnect(void) {
  // All slots are walked, not just the first VGsocket_Connect_Max, so none stays occupied outside
  // the current size. The count of 0 makes the next IDM_idm_vgsocket_manager call start again at
  // slot 0.
  for (int32_t i = 0; i < IDM_CONNECT_SLOTS; ++i) drop_slot(i, false);
  VGsocket_Connect_Count = 0;
  return 1;
}

int32_t IDM_idm_rcsocket_connect(int32_t vol, int32_t* out) {
  int32_t ignored = 0;
  if (!out) out = &ignored;
  *out = 0;
  if ((IDM_idm_vvtbl_vvtype(vol, 0) & IDM_HOST_RC_MASK) == 0) {
    *out = IDM_VGSERVER_VER_ERROR;
    return 0;
  }
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!host || !host[0]) {
    *out = IDM_VOL_NO_EXIST;
    return 0;
  }
  char mode[16] = "2";  // the check option
  char wsid[300] = {};
  int32_t num = 0;
  // There is no separate connect call: a successful check of the host counts as the connection.
  // These hosts stay outside the ring and its count, and their state is kept through the volume
  // table, so each successful connect needs its own IDM_idm_rcsocket_disconnect.
  const int32_t rc = C_rpr_ckhed(host, "", mode, &num, wsid);
  if (rc == 0) {
    IDM_idm_vvtbl_vvset(vol, 1, IDM_HOST_CONNECTED);
    return 1;
  }
  *out = IDM_idm1_rcode_rpr_to_idm(rc);
  (void)C_dwg_socketct(host);
  IDM_idm_vvtbl_vvset(vol, 1, IDM_HOST_NOT_CONNECTED);
  return 0;
}

int32_t IDM_idm_rcsocket_disconnect(int32_t vol, int32_t* out) {
  int32_t ignored = 0;
  if (!out) out = &ignored;
  *out = 0;
  if ((IDM_idm_vvtbl_vvtype(vol, 0) & IDM_HOST_RC_MASK) == 0) {
    *out = IDM_VGSERVER_VER_ERROR;
    return 0;
  }
  // A volume not marked connected is already done, so a repeated disconnect succeeds without
  // touching the host.
  if (IDM_idm_vvtbl_vvtype(vol, 1) != IDM_HOST_CONNECTED) return 1;
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!host || !host[0]) {
    *out = IDM_VOL_NO_EXIST;
    return 0;
  }
  (void)C_dwg_socketct(host);
  IDM_idm_vvtbl_vvset(vol, 1, IDM_HOST_NOT_CONNECTED);
  return 1;
}

// ---- Privilege volume ------------------------------------------------------------------------

int32_t IDM_idm_vgpriv_set(int32_t vol, int32_t mode) {
  // Only the low 8 bits name the volume, so a value whose low byte is 0 is refused, as is a volume
  // without a name in the table. A refused call leaves the former setting in place.
  if ((vol & 0xFF) == 0 || IDM_idm_vvtbl_vvname(vol, 0) == nullptr) return 0;
  if (mode != 0 && mode != 1) return 0;
  IDM_PrivVolume = vol & 0xFF;
  sPrivilege = mode;
  return 1;
}

int32_t IDM_idm_vgpriv_get(int32_t* vol, int32_t* mode) {
  // The volume table is asked again on each call, because the volume may have left it since it was
  // set.
  if (IDM_PrivVolume < 0 || IDM_idm_vvtbl_vvname(IDM_PrivVolume, 0) == nullptr) return 0;
  if (vol) *vol = IDM_PrivVolume;
  if (mode) *mode = sPrivilege;
  return 1;
}

char* IDM_idm_vgpriv_name(int32_t vol, int32_t option) {
  static char empty[1] = {'\0'};
  if (option != 1 && option != 2) return nullptr;
  int32_t pvol = 0, mode = 0;
  if (!IDM_idm_vgpriv_get(&pvol, &mode)) return nullptr;
  // Mode 0 answers with the privilege volume's names, whatever vol is. In mode 1 the host is that
  // of vol and the directory is empty.
  if (mode == 0) return IDM_idm_vvtbl_vvname(pvol, option);
  if (option == 1) return IDM_idm_vvtbl_vvname(vol, 1);
  // The returned pointer is writable and shared between calls, so the terminator is set anew each
  // time.
  empty[0] = '\0';
  return empty;
}

// ---- Log-on ----------------------------------------------------------------------------------

int32_t IDM_idm_system_setprivilege(const _idm_privelege* privilege) {
  IDM_idm_idmerr_clear();
  int32_t pvol = 0, mode = 0;
  if (!IDM_idm_vgpriv_get(&pvol, &mode)) return idm_fail(IDM_SYSVOL_NO_EXIST);
  if (!privilege) return idm_fail(IDM_INVALID_USER_ID);
  // One byte more than the field guarantees a terminator even when the caller filled the field
  // completely.
  char uid[sizeof privilege->userid + 1] = {}, psw[sizeof privilege->password + 1] = {};
  std::memcpy(uid, privilege->userid, sizeof privilege->userid);
  std::memcpy(psw, privilege->password, sizeof privilege->password);
  _idm_privelege padded{};
  // Ids are stored padded to 8, "ABC" with 5 blanks after it. A blank user id is refused, whereas
  // a blank password passes and becomes 8 blanks.
  if (!put_id(padded.userid, uid, true) || is_blank(uid)) return idm_fail(IDM_INVALID_USER_ID);
  if (!put_id(padded.password, psw, true)) return idm_fail(IDM_INVALID_PASSWORD);
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(pvol, &padded, &code)) return idm_fail(code);
  const char* host = IDM_idm_vgpriv_name(pvol, 1);
  const char* dir = IDM_idm_vgpriv_name(pvol, 2);
  if (!host || !dir) return idm_fail(IDM_SYSVOL_NO_EXIST);
  char cls[16] = {};
  const int32_t rc = C_rpr_fnuid(host, dir, padded.userid, padded.password, cls);
  if (rc != 0) return idm_fail(IDM_idm1_rcode_rpr_to_idm(rc));
  // The log-on is replaced only after the registry has accepted it; each failure above leaves the
  // former one in force.
  set_logon(padded, 1);
  return 1;
}

int32_t IDM_idm_system_setprivilege_nocheck(const _idm_privelege* privilege) {
  _idm_privelege kept{};
  if (privilege) {
    char uid[sizeof privilege->userid + 1] = {}, psw[sizeof privilege->password + 1] = {};
    std::memcpy(uid, privilege->userid, sizeof privilege->userid);
    std::memcpy(psw, privilege->password, sizeof privilege->password);
    // The ids are kept without padding. One longer than 8 characters is not cut but leaves its
    // field empty, so IDM_idm_system_getprivilege then refuses the log-on.
    put_id(kept.userid, uid, false);
    put_id(kept.password, psw, false);
  }
  // The flag 0 marks the log-on as unchecked, and IDM_idm_system_chkprivilege does not accept it
  // where privileges are enforced.
  set_logon(kept, 0);
  return 1;
}

int32_t IDM_idm_system_getprivilege(_idm_privelege* privilege) {
  IDM_idm_idmerr_clear();
  if (IDM_Privilege.userid[0] == '\0' || is_blank(IDM_Privilege.userid)) return idm_fail(IDM_INVALID_USER_ID);
  // Only an empty password is refused. Eight blanks are what IDM_idm_system_setprivilege stores
  // for a log-on without a password, so they must pass.
  if (IDM_Privilege.password[0] == '\0') return idm_fail(IDM_INVALID_PASSWORD);
  if (privilege) *privilege = IDM_Privilege;
  if (priv_traces()) std::printf("Privilege user id <%s>\n", IDM_Privilege.userid);
  return 1;
}

int32_t IDM_idm_system_getprivilege_status(void) { return IDM_CheckPrivilege; }

// Where the registry enforces privileges, only a log-on the caller made
// itself counts: the check never logs on as another registered user. The
// local store grants every privilege to every log-on, so for it privileges
// are reported as not enforced.
int32_t IDM_idm_system_chkprivilege(int32_t* mode) {
  IDM_idm_idmerr_clear();
  bool enforced = false;
  const int32_t code = read_enforcement(&enforced);
  if (code) return idm_fail(code);
  // A mode of 1 tells the caller that privileges are not enforced, and no log-on is needed for
  // that answer. A mode of 0 means they are enforced and the current log-on has been checked.
  if (!enforced || IDMINI_idm_cfinfo_cfgdsys() == kLocalStore) {
    if (mode) *mode = 1;
    return 1;
  }
  if (IDM_CheckPrivilege != 1 || IDM_Privilege.userid[0] == '\0' || is_blank(IDM_Privilege.userid))
    return idm_fail(IDM_INVALID_USER_ID);
  if (mode) *mode = 0;
  return 1;
}

int32_t IDM_idm_system_getprivmode(int32_t* flag) {
  IDM_idm_idmerr_clear();
  int32_t pvol = 0, pmode = 0;
  if (!IDM_idm_vgpriv_get(&pvol, &pmode)) return idm_fail(IDM_SYSVOL_NO_EXIST);
  _idm_privelege priv{};
  // IDM_idm_system_getprivilege has already recorded its error, so a plain 0 is enough.
  if (!IDM_idm_system_getprivilege(&priv)) return 0;
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(pvol, &priv, &code)) return idm_fail(code);
  const char* host = IDM_idm_vgpriv_name(pvol, 1);
  const char* dir = IDM_idm_vgpriv_name(pvol, 2);
  if (!host || !dir) return idm_fail(IDM_SYSVOL_NO_EXIST);
  char cls[16] = {};
  // The registry is asked afresh on each call, so a log-on stored without a check is verified here
  // too; the flag is 1 when the class it returns begins with 'A'.
  const int32_t rc = C_rpr_fnuid(host, dir, priv.userid, priv.password, cls);
  if (rc != 0) return idm_fail(IDM_idm1_rcode_rpr_to_idm(rc));
  if (flag) *flag = cls[0] == 'A' ? 1 : 0;
  return 1;
}

int32_t IDM_idm_system_checkuse_mode(int32_t* flag) {
  IDM_idm_idmerr_clear();
  bool enforced = false;
  const int32_t code = read_enforcement(&enforced);
  if (code) return idm_fail(code);
  // The flag is the reverse of enforcement: 1 where privileges are not enforced. Unlike
  // IDM_idm_system_chkprivilege, this makes no exception for the local store.
  if (flag) *flag = enforced ? 0 : 1;
  return 1;
}

int32_t IDM_idm_system_clearprivilege(void) {
  set_logon(_idm_privelege{}, 0);
  // Logging off also restores the default name layout, 16 + 4 = 20 characters, the full width of a
  // drawing name. Clearing the table first gives the entries after the second a length of 0, which
  // ends the list for its readers.
  std::memset(Pn_fields, 0, sizeof Pn_fields);
  Pn_fields[0] = _idm_pn_fields{.field = {'P', 'N', '\0'}, .field_length = 16};
  Pn_fields[1] = _idm_pn_fields{.field = {'F', 'N', '\0'}, .field_length = 4};
  return 1;
}

int32_t IDM_idm_system_setmask(const _idm_mask* mask) {
  // IDM_idm_vgsocket_manager sends the mask only while making a new connection, so a change does
  // not reach hosts already in the ring. A null mask changes nothing and still returns 1.
  if (mask) IDM_Mask = *mask;
  return 1;
}

int32_t IDM_idm_system_getmask(_idm_mask* mask) {
  if (mask) *mask = IDM_Mask;
  return 1;
}

// ---- Hooks -------------------------------------------------------------------------------------

int32_t IDM_idm_system_set_interrupt(IDM_INTERRUPT_HOOK fn) {
  // A null fn removes the hook, and IDM_idm_system_check_interrupt then answers 0.
  myInterrupt = fn;
  return 1;
}

int32_t IDM_idm_system_set_callback(IDM_CALLBACK_HOOK fn) {
  myCallback = fn;
  return 1;
}

int32_t IDM_idm_system_reset_callback(void) {
  myCallback = nullptr;
  return 1;
}

int32_t IDM_idm_system_check_interrupt(void) { return myInterrupt ? myInterrupt() : 0; }

int32_t IDM_idm_system_check_callback(int32_t n) { return myCallback ? myCallback(n) : 0; }

// ---- Helpers shared with the part-number and index operations -------------------------

// Connects the place of privilege calls for a store volume with the current
// log-on; 0 or the IDM code (host and dir set on success).
int32_t vgk_idm_connect_privilege_place(int32_t vol, _idm_privelege* priv, const char** host, const char** dir) {
  // The log-on call only reports failure, so its code is fetched from the error state to be
  // returned like the others.
  if (!IDM_idm_system_getprivilege(priv)) {
    _idm_error e{};
    IDM_idm_idmerr_get_error(&e);
    return int32_t(e.error_id);
  }
  int32_t connect_vol = 0;
  const int32_t code = privilege_place(vol, host, dir, &connect_vol);
  if (code) return code;
  int32_t out = 0;
  // host and dir are already set when this connection fails, so callers may use them only after a
  // return of 0.
  if (!IDM_idm_vgsocket_manager(connect_vol, priv, &out)) return out;
  return 0;
}

bool vgk_idm_reach_device(int32_t vol, const char* host, const char* path) {
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) return false;
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(vol, &priv, &code)) return idm_fail(code);
  int32_t rcode = 0;
  // A write-protected device still counts as reached, since it did answer; other check failures
  // are recorded with their code.
  if (!IDM_idm1_client_devcheck(host, path, &rcode) && rcode != kWriteProtected) return idm_fail(rcode);
  return true;
}
