// Checkers of batch parameter values and the single-value checks.
//
// A checker gets the value text of one argument (it may upper-case it in
// place) and the row's value store. Single-valued checkers refuse a row
// without slots (200), clear the slots, check, and keep the value in slot 1;
// growing checkers add one slot per value. Invariants:
//   1. Nothing is written beyond the store's slots.
//   2. File and directory names are never cut to their slot: a name longer
//      than the slot is refused with the checker's code (a cut name would
//      name another file).
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "batch_int.h"
#include "dmnbat.h"
#include "idmclient.h"
#include "idmutil.h"
#include "vvtbl.h"

namespace {

// Turns the text of one batch argument into fixed-width slots of the row's store, or returns a
// refusal code. The slots lie one after another in a single buffer, and numUsed says how many hold
// a value. Most checkers clear the row through begin_single, test the value, then call put and set
// numUsed; drawing names, types and positions go through add_slot, which asks for one more slot
// first. The check functions at the end store nothing, and check_pos also serves the position
// checker.
int32_t slots_of(const _idm_parmdata* s) { return s->howMany > 0 ? s->howMany : 1; }

// Slots count from 1: with howLong 9, slot 3 starts at byte 18. There is no range test, so the
// caller must know that slot n exists.
char* slot(_idm_parmdata* s, int32_t n) { return s->data + size_t(n - 1) * size_t(s->howLong); }

// Stores len bytes of text in slot n, cut to the slot.
void put(_idm_parmdata* s, int32_t n, const char* text, size_t len) {
  char* d = slot(s, n);
  // The last byte is kept for the terminator, so howLong 9 holds 8 characters. howLong must be at
  // least 1, because size_t(0) - 1 wraps to a huge length.
  if (len > size_t(s->howLong) - 1) len = size_t(s->howLong) - 1;
  // Zeroing the whole slot supplies the terminator and wipes the tail of a longer earlier value.
  std::memset(d, 0, size_t(s->howLong));
  std::memcpy(d, text, len);
}
void put(_idm_parmdata* s, int32_t n, const char* text) { put(s, n, text, std::strlen(text)); }

// Room for the terminator is counted: a slot of 129 bytes takes 128 characters. Checkers of names
// call this before put, which would cut silently.
bool fits_slot(const _idm_parmdata* s, size_t len) { return len <= size_t(s->howLong) - 1; }

// The opening of a single-valued checker: 200 without slots, else the slots cleared.
int32_t begin_single(_idm_parmdata* s) {
  if (s->howMany == 0 || !s->data || s->howLong < 1) return DMN_CK_NOSLOT;
  // numUsed is not touched here, so the caller must set it once a value is stored.
  std::memset(s->data, 0, size_t(s->howMany) * size_t(s->howLong));
  return DMN_OK;
}

// Clears the slots of a row that makes no howMany test.
bool clear_any(_idm_parmdata* s) {
  if (!s->data || s->howLong < 1) return false;
  // A howMany of 0 counts as one slot here, where begin_single would refuse the row.
  std::memset(s->data, 0, size_t(slots_of(s)) * size_t(s->howLong));
  return true;
}

// Adds value as a new slot of a growing row.
int32_t add_slot(_idm_parmdata* s, const char* text, size_t len) {
  if (s->howLong < 1) return DMN_CK_NOSLOT;
  // The slot is requested before numUsed grows, so a failed request leaves the earlier values and
  // their count as they were. With numUsed 2, three slots are asked for and the text goes to slot
  // 3.
  const int32_t rc = DMN_dmnbat1_parms_reallocate(s, s->numUsed + 1);
  if (rc != DMN_OK) return rc;
  ++s->numUsed;
  put(s, s->numUsed, text, len);
  return DMN_OK;
}

// The comparison is exact and case-sensitive, so callers with letter lists upper-case the value
// first.
bool one_of(const char* value, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (std::strcmp(value, w) == 0) return true;
  return false;
}

// Single-valued checker of a value from a list: the whole value, or only its
// first character, in slot 1.
int32_t choose(char* value, _idm_parmdata* s, bool upper, std::initializer_list<const char*> words, int32_t code,
               bool first_only) {
  if (upper) IDM_idm1_idmstr_strupr(value);
  if (const int32_t rc = begin_single(s); rc != DMN_OK) return rc;
  // The whole value must match a word even with first_only: "GU" against G, U, D is refused, not
  // shortened to "G".
  if (!one_of(value, words)) return code;
  put(s, 1, value, first_only ? 1 : std::strlen(value));
  s->numUsed = 1;
  return DMN_OK;
}

// Single-valued checker of a text of at most max characters.
int32_t text_max(char* value, _idm_parmdata* s, bool upper, size_t max, int32_t code) {
  if (upper) IDM_idm1_idmstr_strupr(value);
  if (const int32_t rc = begin_single(s); rc != DMN_OK) return rc;
  // An empty text passes and counts as one used slot. A text within max is still cut by put if the
  // slot is shorter, so the slot needs max + 1 bytes to keep it whole.
  if (std::strlen(value) > max) return code;
  put(s, 1, value);
  s->numUsed = 1;
  return DMN_OK;
}

// "1".."3" with an optional ",<letter>": the digit in slot 1, the letter in slot 2.
int32_t opt_with_letter(char* value, _idm_parmdata* s, char letter) {
  IDM_idm1_idmstr_strupr(value);
  if (const int32_t rc = begin_single(s); rc != DMN_OK) return rc;
  const size_t len = std::strlen(value);
  // An empty value is refused here too, since its terminator sorts below '1'.
  if (value[0] < '1' || value[0] > '3') return DMN_CK_OPT;
  if (len == 1) {
    put(s, 1, value, 1);
    s->numUsed = 1;
    return DMN_OK;
  }
  // "2,M" has length 3 and gives "2" and "M". The howMany test keeps the letter from being written
  // behind a one-slot row.
  if (len != 3 || value[1] != ',' || value[2] != letter || s->howMany < 2) return DMN_CK_OPT;
  put(s, 1, value, 1);
  put(s, 2, value + 2, 1);
  s->numUsed = 2;
  return DMN_OK;
}

// A drawing name of at most 35 characters, as a growing row that a
// one-slot row replaces.
int32_t dwg_name(char* value, _idm_parmdata* s) {
  const size_t len = std::strlen(value);
  if (len > 35) return DMN_CK_DWGNAME;
  // Resetting the count makes add_slot ask for slot 1 again, so the new name overwrites the old
  // one. Rows with another howMany keep their names and gain one.
  if (s->howMany == 1 && s->numUsed > 0) s->numUsed = 0;
  return add_slot(s, value, len);
}

// Returns true for n = 0, so callers must rule out an empty text themselves.
bool all_digits(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// One number of a position item: 1 to 5 digits, 1 to 99999.
bool position_number(const char* s, size_t n, int32_t* out) {
  // Five digits at most keep the sum below within 99999, so it cannot overflow.
  if (n < 1 || n > 5 || !all_digits(s, n)) return false;
  int32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 10 + (s[i] - '0');
  // Refuses zero in each spelling, such as "0" or "00000"; out is written only for an accepted
  // number.
  if (v < 1) return false;
  *out = v;
  return true;
}

}  // namespace

// ---- Store and file locations ----------------------------------------------------------

int32_t DMN_dmnbat1_ckparm_from(char* value, _idm_parmdata* s) {
  // Splits "volume:group,user" into slots 1 to 3, which is why the row must have exactly three.
  // The limits are 4, 4 and 6 characters.
  if (s->howMany != 3 || !s->data) return DMN_CK_NOSLOT;
  IDM_idm1_idmstr_strupr(value);
  std::memset(s->data, 0, 3 * size_t(s->howLong));
  const char* colon = std::strchr(value, ':');
  const size_t vol_len = colon ? size_t(colon - value) : std::strlen(value);
  if (vol_len < 1 || vol_len > 4) return DMN_CK_PATH;
  put(s, 1, value, vol_len);
  // The count grows part by part, so a group refused further down returns with the volume already
  // stored and counted.
  s->numUsed = 1;
  // A colon with nothing behind it means the same as no colon: "A:" keeps only the volume.
  if (!colon || !colon[1]) return DMN_OK;

  const char* group = colon + 1;
  const char* comma = std::strchr(group, ',');
  const size_t group_len = comma ? size_t(comma - group) : std::strlen(group);
  if (group_len > 4) return DMN_CK_PATH;
  // An empty group ends the parse with the volume alone, and text after its comma is not read.
  if (group_len == 0) return DMN_OK;
  put(s, 2, group, group_len);
  s->numUsed = 2;
  if (!comma || !comma[1]) return DMN_OK;

  const char* user = comma + 1;
  if (std::strlen(user) > 6) return DMN_CK_PATH;
  put(s, 3, user);
  s->numUsed = 3;
  return DMN_OK;
}

// Splits "host:path" into slots 1 and 2 and keeps the letter case as given.
int32_t DMN_dmnbat1_ckparm_from_cf(char* value, _idm_parmdata* s) {
  if (s->howMany != 2 || !s->data) return DMN_CK_NOSLOT;
  std::memset(s->data, 0, 2 * size_t(s->howLong));
  const char* colon = std::strchr(value, ':');
  // A colon separates a host only if another ':' or a '/' follows it. "srv:/data" gives host "srv"
  // and path "/data"; "C:\data" has neither, so the whole text is the path and the host is
  // VGLOCAL.
  const bool has_host = colon && (std::strchr(colon + 1, ':') || std::strchr(colon + 1, '/'));
  const char* host = "VGLOCAL";
  size_t host_len = std::strlen(host);
  const char* path = value;
  if (has_host) {
    host = value;
    host_len = size_t(colon - value);
    // A text that starts with the separating colon has host length 0 and is refused.
    if (host_len < 1 || host_len > 32 || !fits_slot(s, host_len)) return DMN_CK_PATH;
    path = colon + 1;
  }
  const size_t path_len = std::strlen(path);
  // Both lengths are settled before the first put, so a refusal leaves the slots cleared and no
  // name is cut.
  if (path_len > 1024 || !fits_slot(s, path_len)) return DMN_CK_PATH;
  put(s, 1, host, host_len);
  s->numUsed = 1;
  // Without a path only the host is counted, and slot 2 stays empty.
  if (path_len > 0) {
    put(s, 2, path, path_len);
    s->numUsed = 2;
  }
  return DMN_OK;
}

int32_t DMN_dmnbat1_ckparm_dos(char* value, _idm_parmdata* s) {
  vgk_batch_upper_name(value);
  if (!clear_any(s)) return DMN_CK_NOSLOT;
  const size_t len = std::strlen(value);
  // An empty name passes and is counted as a used slot; the queue checker refuses one.
  if (len > 128 || !fits_slot(s, len)) return DMN_CK_FILENAME;
  put(s, 1, value, len);
  s->numUsed = 1;
  return DMN_OK;
}

int32_t DMN_dmnbat1_ckparm_dwg(char* value, _idm_parmdata* s) {
  IDM_idm1_idmstr_strupr(value);
  return dwg_name(value, s);
}

// Same checks as the plain drawing checker, but the name keeps its letter case.
int32_t DMN_dmnbat1_ckparm_dwg_cf(char* value, _idm_parmdata* s) { return dwg_name(value, s); }

int32_t DMN_dmnbat1_ckparm_queue(char* value, _idm_parmdata* s) {
  vgk_batch_upper_name(value);
  if (const int32_t rc = begin_single(s); rc != DMN_OK) return rc;
  const size_t len = std::strlen(value);
  // At least one character is required, at most 128, and never more than the slot holds.
  if (len < 1 || len > 128 || !fits_slot(s, len)) return DMN_CK_QUEUE;
  put(s, 1, value, len);
  s->numUsed = 1;
  return DMN_OK;
}

// Parses "file,F,option", where each later part may be left out, into slots 1 to 3. The commas are
// overwritten in place, so the caller's text ends at the file name afterwards.
int32_t DMN_dmnbat1_ckparm_msg(char* value, _idm_parmdata* s) {
  if (const int32_t rc = begin_single(s); rc != DMN_OK) return rc;
  auto refuse = [s] {
    // Parts stored before the refusal stay in their slots but are no longer counted.
    s->numUsed = 0;
    return DMN_CK_MSG;
  };
  char* comma = std::strchr(value, ',');
  // The text is ended at the comma before upper-casing, so the file name is handled alone and the
  // later parts get their own conversion.
  if (comma) *comma = '\0';
  vgk_batch_upper_name(value);
  const size_t file_len = std::strlen(value);
  if (!fits_slot(s, file_len)) return refuse();
  put(s, 1, value, file_len);
  // An empty file name is not refused: for ",F" slot 1 stays empty and the second part raises the
  // count to 2.
  if (file_len > 0) s->numUsed = 1;
  if (!comma) return DMN_OK;

  // Tests the room before the second part is stored; the third part has the same guard.
  if (s->howMany < 2) return refuse();
  char* item = comma + 1;
  char* comma2 = std::strchr(item, ',');
  if (comma2) *comma2 = '\0';
  IDM_idm1_idmstr_strupr(item);
  if (std::strcmp(item, "F") != 0) return refuse();
  put(s, 2, item);
  s->numUsed = 2;
  if (!comma2) return DMN_OK;

  if (s->howMany < 3) return refuse();
  char* option = comma2 + 1;
  IDM_idm1_idmstr_strupr(option);
  bool ok = std::strcmp(option, "RA") == 0 || std::strcmp(option, "RC") == 0;
  if (option[0] == 'P') {
    if (!option[1]) {
      // A bare "P" is stored as "P60". The literal is only read from here on, which makes the
      // const_cast harmless.
      option = const_cast<char*>("P60");
      ok = true;
    } else if (std::strlen(option + 1) <= 2 && all_digits(option + 1, std::strlen(option + 1))) {
      // One or two digits from 9 to 99 pass: "P9" and "P09" are accepted, "P08" is refused, and
      // "P123" fails on length before this conversion.
      const int n = std::atoi(option + 1);
      ok = n > 8 && n <= 99;
    }
  }
  if (!ok) return refuse();
  put(s, 3, option);
  s->numUsed = 3;
  return DMN_OK;
}

// ---- Log-on --------------------------------------------------------------------------------

int32_t DMN_dmnbat1_ckparm_id(char* value, _idm_parmdata* s) {
  // Splits "id,password" at the first comma, so a further comma belongs to the password.
  if (s->howMany != 2 || !s->data) return DMN_CK_NOSLOT;
  IDM_idm1_idmstr_strupr(value);
  std::memset(s->data, 0, 2 * size_t(s->howLong));
  const char* comma = std::strchr(value, ',');
  const size_t id_len = comma ? size_t(comma - value) : std::strlen(value);
  const char* password = comma ? comma + 1 : "";
  const size_t pw_len = std::strlen(password);
  if (id_len > 8 || pw_len > 8) {
    s->numUsed = 0;
    return DMN_CK_ID;
  }
  put(s, 1, value, id_len);
  put(s, 2, password, pw_len);
  // Both slots count even without a password: "USER1" gives slot 2 as an empty text, which readers
  // must expect.
  s->numUsed = 2;
  return DMN_OK;
}

int32_t DMN_dmnbat1_ckparm_pw(char* value, _idm_parmdata* s) { return text_max(value, s, true, 8, DMN_CK_PW); }

int32_t DMN_dmnbat1_ckparm_userid(char* value, _idm_parmdata* s) {
  return text_max(value, s, true, 8, DMN_CK_USERID);
}

int32_t DMN_dmnbat1_ckparm_txt(char* value, _idm_parmdata* s) { return text_max(value, s, true, 58, DMN_CK_TXT); }

// ---- Choices ---------------------------------------------------------------------------------

int32_t DMN_dmnbat1_ckparm_by(char* value, _idm_parmdata* s) {
  return choose(value, s, true, {"G", "U", "D"}, DMN_CK_BY, true);
}

int32_t DMN_dmnbat1_ckparm_byGUD(char* value, _idm_parmdata* s) {
  // Whole words are compared, so the letter order matters: "GUD" passes and "DUG" does not.
  return choose(value, s, true, {"V", "G", "GU", "GUD", "D", "U", "UD", "GD", "RG", "RGU"}, DMN_CK_BY, false);
}

int32_t DMN_dmnbat1_ckparm_opt123(char* value, _idm_parmdata* s) {
  return choose(value, s, false, {"1", "2", "3"}, DMN_CK_OPT, true);
}

int32_t DMN_dmnbat1_ckparm_opt123_cf(char* value, _idm_parmdata* s) {
  return choose(value, s, false, {"1", "2", "3", "11", "12", "13"}, DMN_CK_OPT, false);
}

int32_t DMN_dmnbat1_ckparm_opt12(char* value, _idm_parmdata* s) {
  return choose(value, s, false, {"1", "2"}, DMN_CK_OPT, true);
}

int32_t DMN_dmnbat1_ckparm_opt123M(char* value, _idm_parmdata* s) { return opt_with_letter(value, s, 'M'); }

int32_t DMN_dmnbat1_ckparm_opt123L(char* value, _idm_parmdata* s) { return opt_with_letter(value, s, 'L'); }

int32_t DMN_dmnbat1_ckparm_optSR(char* value, _idm_parmdata* s) {
  return choose(value, s, true, {"S", "R"}, DMN_CK_OPT, false);
}

int32_t DMN_dmnbat1_ckparm_optRLR(char* value, _idm_parmdata* s) {
  return choose(value, s, true, {"RO", "LK", "RW"}, DMN_CK_OPT, false);
}

int32_t DMN_dmnbat1_ckparm_optCU(char* value, _idm_parmdata* s) {
  return choose(value, s, true, {"CP", "UC"}, DMN_CK_OPT, false);
}

int32_t DMN_dmnbat1_ckparm_sht(char* value, _idm_parmdata* s) {
  return choose(value, s, true, {"C", "J"}, DMN_CK_SHT, true);
}

int32_t DMN_dmnbat1_ckparm_lo(char* value, _idm_parmdata* s) {
  return choose(value, s, true, {"00", "1A", "1D", "2A", "2D", "3A", "3D"}, DMN_CK_LO, false);
}

int32_t DMN_dmnbat1_ckparm_v4wild(char* value, _idm_parmdata* s) {
  // The word is stored as given, so whoever reads slot 1 must treat "Y" and "YES" as two
  // spellings.
  return choose(value, s, true, {"Y", "YES", "N", "NO"}, DMN_CK_V4WILD, false);
}

int32_t DMN_dmnbat1_ckparm_mem(char* value, _idm_parmdata* s) {
  return choose(value, s, true, {"E", "N"}, DMN_CK_MEM, false);
}

int32_t DMN_dmnbat1_ckparm_dm(char* value, _idm_parmdata* s) { return text_max(value, s, false, 1, DMN_CK_DM); }

int32_t DMN_dmnbat1_ckparm_rpa(char* value, _idm_parmdata* s) { return text_max(value, s, true, 1, DMN_CK_RPA); }

int32_t DMN_dmnbat1_ckparm_type(char* value, _idm_parmdata* s) {
  IDM_idm1_idmstr_strupr(value);
  // The test comes before add_slot, so a refused type leaves the row as it was. The listed words
  // are two characters long, hence the fixed length below.
  if (!one_of(value, {"V2", "V3", "SD"})) return DMN_CK_TYPE;
  return add_slot(s, value, 2);
}

int32_t DMN_dmnbat1_ckparm_attr(char* value, _idm_parmdata* s) {
  IDM_idm1_idmstr_strupr(value);
  if (const int32_t rc = begin_single(s); rc != DMN_OK) return rc;
  auto letter = [](char c) { return c == 'R' || c == 'P'; };
  const size_t len = std::strlen(value);
  if (len == 1 && letter(value[0])) {
    put(s, 1, value, 1);
    s->numUsed = 1;
    return DMN_OK;
  }
  // Accepts two letters from R and P, also the same one twice, as in "R,R". Refusals share the
  // code of the type checker.
  if (len != 3 || !letter(value[0]) || value[1] != ',' || !letter(value[2]) || s->howMany < 2) return DMN_CK_TYPE;
  put(s, 1, value, 1);
  put(s, 2, value + 2, 1);
  s->numUsed = 2;
  return DMN_OK;
}

int32_t DMN_dmnbat1_ckparm_ext(char* value, _idm_parmdata* s) {
  if (const int32_t rc = begin_single(s); rc != DMN_OK) return rc;
  const size_t len = std::strlen(value);
  if (len > 3) return DMN_CK_EXT;
  for (size_t i = 0; i < len; ++i) {
    const char c = value[i];
    // Explicit ASCII ranges do not depend on the locale. A dot is refused, so the extension must
    // come without it; an empty extension passes.
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return DMN_CK_EXT;
  }
  put(s, 1, value, len);
  s->numUsed = 1;
  return DMN_OK;
}

// ---- Dates and positions ----------------------------------------------------------------------

int32_t DMN_dmnbat1_ckparm_date(char* value, _idm_parmdata* s) {
  IDM_idm1_idmstr_strupr(value);
  if (const int32_t rc = begin_single(s); rc != DMN_OK) return rc;
  // The length is tested first, so all_digits and the indexing below stay inside the text. The six
  // digits are year, month and day.
  if (std::strlen(value) != 6 || !all_digits(value, 6)) return DMN_CK_DATE;
  const int32_t yy = (value[0] - '0') * 10 + (value[1] - '0');
  const int32_t month = (value[2] - '0') * 10 + (value[3] - '0');
  const int32_t day = (value[4] - '0') * 10 + (value[5] - '0');
  // Two-digit years above 64 belong to the 1900s: 65 becomes 1965 and 64 becomes 2064. The full
  // year serves only to find the month's length.
  const int32_t year = yy > 64 ? 1900 + yy : 2000 + yy;
  int32_t days = 0;
  // The month is checked before it is passed to the lookup, and days is compared only after the
  // lookup has succeeded.
  if (month < 1 || month > 12 || !IDM_idm1_idmdate_returndays(year, month, &days) || day < 1 || day > days)
    return DMN_CK_DATE;
  put(s, 1, value, 6);
  s->numUsed = 1;
  return DMN_OK;
}

// Returns 1 and fills both results for "n" or "n-m", else returns 0 and leaves them alone. "5"
// gives position 5, count 1; "7-3" gives position 3, count 5.
int32_t DMN_dmnbat1_check_pos(const char* item, int32_t* position, int32_t* count) {
  const char* dash = std::strchr(item, '-');
  int32_t n = 0, m = 0;
  if (!dash) {
    if (!position_number(item, std::strlen(item), &n)) return 0;
    *position = n;
    *count = 1;
    return 1;
  }
  // A second dash, as in "1-2-3", falls into the right-hand number and fails its digit test.
  if (dash == item || !position_number(item, size_t(dash - item), &n) ||
      !position_number(dash + 1, std::strlen(dash + 1), &m))
    return 0;
  *position = n < m ? n : m;
  *count = (n > m ? n - m : m - n) + 1;
  return 1;
}

// Stores each comma-separated item as text in its own slot without expanding ranges: "1-3,7" adds
// "1-3" and "7". Commas in value are overwritten with terminators.
int32_t DMN_dmnbat1_ckparm_pos(char* value, _idm_parmdata* s) {
  IDM_idm1_idmstr_strupr(value);
  char* item = value;
  for (;;) {
    char* comma = std::strchr(item, ',');
    if (comma) *comma = '\0';
    int32_t position = 0, count = 0;
    // An empty item is refused, so "1," fails at its end. Items accepted before a bad one stay in
    // the row.
    if (!DMN_dmnbat1_check_pos(item, &position, &count)) return DMN_CK_POS;
    if (const int32_t rc = add_slot(s, item, std::strlen(item)); rc != DMN_OK) return rc;
    if (!comma) return DMN_OK;
    item = comma + 1;
  }
}

// ---- Single-value checks ----------------------------------------------------------------------

int32_t DMN_dmnbat1_check_dm(const char* value) {
  // Only the first character is judged. The two codes lead to different messages: 2013 to number
  // 91 and 2007 to number 89.
  const char c = value[0];
  if (c == '*' || c == '?') return 2013;
  // The test of c is needed because strchr also finds the terminator, which would refuse an empty
  // value.
  if (c && std::strchr("\"&+,./:;=>[]\\`|", c)) return 2007;
  return DMN_OK;
}

int32_t DMN_dmnbat1_check_rpa(const char*) { return DMN_OK; }

int32_t DMN_dmnbat1_check_vol(int32_t vol) {
  const int32_t type = IDM_idm_vvtbl_vvtype(vol, 0);
  // Returns 1 for a volume type other than 0, 8 and 16, else 0.
  return type != 0 && type != 8 && type != 16 ? 1 : 0;
}

int32_t DMN_dmnbat1_check_device(int32_t vol, int32_t* code) {
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  const char* dir = IDM_idm_vvtbl_vvname(vol, 2);
  int32_t rcode = 0;
  int32_t result = DMN_RC_OK;
  // The device check reports failure by returning zero. Its code is then translated, for instance
  // 120 to 1120, and a code that has no translation comes back as 0.
  if (!IDM_idm1_client_devcheck(host ? host : "", dir ? dir : "", &rcode))
    result = DMN_dmnbat1_dmnrcode_idmapi(rcode);
  // code may be null when the caller needs only the return value.
  if (code) *code = result;
  return result;
}
