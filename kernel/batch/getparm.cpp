// Typed readers of batch parameter values: each reads the slots of one row
// of the parameter table and turns them into the value, selection word or
// request record a batch program uses. A reader returns 0 when the row has
// no value in slot 1 (writing nothing else), unless it says more.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "batch_int.h"
#include "dmnbat.h"
#include "idmconn.h"
#include "idmutil.h"
#include "osut.h"
#include "vvtbl.h"

namespace {

// Slot 1 of a row, or null when the row has none.
const char* first(int32_t keyid) { return vgk_batch_slot(keyid, 1); }

// Copies slot 1 whole, with its NUL. No size is passed in, so the caller's buffer must hold the
// longest value the slot can carry. An empty slot still counts as a value and returns 1.
int32_t copy_first(int32_t keyid, char* buffer) {
  const char* s = first(keyid);
  if (!s) return 0;
  std::strcpy(buffer, s);
  return 1;
}

// One accepted spelling and its number. The lookups compare with strcmp, so case and length must
// match exactly.
struct Code {
  const char* text;
  int32_t value;
};

// The value of slot 1 looked up in a table; 0 for other text.
int32_t lookup_first(int32_t keyid, int32_t* value, std::initializer_list<Code> codes) {
  const char* s = first(keyid);
  if (!s) return 0;
  *value = 0;
  // The scan goes on after a match, so if a word were listed twice the later entry would win.
  for (const Code& c : codes)
    if (std::strcmp(s, c.text) == 0) *value = c.value;
  // Unlisted text still returns 1, with *value at 0; for optSR that is the same outcome as "R".
  return 1;
}

// Every slot's code OR-ed into the word (cleared first); 0 on another text.
int32_t or_slots(int32_t keyid, int32_t* value, std::initializer_list<Code> codes) {
  if (!first(keyid)) return 0;
  *value = 0;
  // Slots are read from 1 upwards until the first null, so a gap ends the list. With the attr
  // table, slots "P" and "R" give 2 | 12 = 14.
  for (int32_t n = 1; const char* s = vgk_batch_slot(keyid, n); ++n) {
    bool known = false;
    for (const Code& c : codes) {
      if (std::strcmp(s, c.text) == 0) {
        *value |= c.value;
        known = true;
      }
    }
    // The bits of earlier slots are still in *value at this return, so callers must go by the
    // result and not by the word.
    if (!known) return 0;
  }
  return 1;
}

// The word is not cleared first: a number other than 1 to 3 leaves in it what the caller had
// there. "3" in slot 1 with a letter in slot 2 gives 4 | 16 = 20.
int32_t opt_with_letter(int32_t keyid, int32_t* value) {
  const char* s = first(keyid);
  if (!s) return 0;
  switch (std::atoi(s)) {
    case 1: *value = 1; break;
    case 2: *value = 2; break;
    case 3: *value = 4; break;
    default: break;
  }
  // The letter itself is not examined; a non-empty slot 2 is enough to set the bit.
  if (const char* letter = vgk_batch_slot(keyid, 2); letter && letter[0]) *value |= 16;
  return 1;
}

}  // namespace

// Unlike copy_first, treats an empty slot as no value and leaves the buffer untouched.
int32_t DMN_dmnbat1_getparm_queue(int32_t keyid, char* buffer) {
  const char* s = first(keyid);
  if (!s || !s[0]) return 0;
  std::strcpy(buffer, s);
  return 1;
}

// Fetches into a local array first, so the caller's buffer keeps its content when the fetch fails
// or the text is empty. The buffer must take up to DMN_TEXT_SIZE bytes.
int32_t DMN_dmnbat1_getparm_text(int32_t keyid, char* buffer) {
  char text[DMN_TEXT_SIZE];
  if (!DMN_dmnbat1_parms_gettext(keyid, text) || !text[0]) return 0;
  std::strcpy(buffer, text);
  return 1;
}

// Keywords are numbered from 1 in the parameter table but stored from index 0. The loop ends at
// the first number without a keyword or when the array is full, and *count is written even when it
// is 0.
int32_t DMN_dmnbat1_getparm_keyword(int32_t keyid, char keywords[DMN_KEYWORDS][DMN_KEYWORD_SIZE], int32_t* count) {
  int32_t n = 0;
  while (n < DMN_KEYWORDS && DMN_dmnbat1_parms_getkeyword(keyid, n + 1, keywords[n])) ++n;
  *count = n;
  return n > 0 ? 1 : 0;
}

int32_t DMN_dmnbat1_getparm_dos(int32_t keyid, char* buffer) { return copy_first(keyid, buffer); }
int32_t DMN_dmnbat1_getparm_txt(int32_t keyid, char* buffer) { return copy_first(keyid, buffer); }
int32_t DMN_dmnbat1_getparm_userid(int32_t keyid, char* buffer) { return copy_first(keyid, buffer); }

// Empties the buffer before the lookup, so a row without a value leaves an empty string instead of
// old content.
int32_t DMN_dmnbat1_getparm_dm(int32_t keyid, char* buffer) {
  buffer[0] = '\0';
  return copy_first(keyid, buffer);
}

int32_t DMN_dmnbat1_getparm_rpa(int32_t keyid, char* buffer) {
  buffer[0] = '\0';
  return copy_first(keyid, buffer);
}

// strtol stops at the first character that is no digit: "12X" gives 12, and text without digits
// gives 0, still with result 1.
int32_t DMN_dmnbat1_getparm_opt(int32_t keyid, int32_t* value) {
  const char* s = first(keyid);
  if (!s) return 0;
  *value = int32_t(std::strtol(s, nullptr, 10));
  return 1;
}

// Other text gives 0, a number none of the three words has, so the caller can tell it apart.
int32_t DMN_dmnbat1_getparm_optRLR(int32_t keyid, int32_t* value) {
  return lookup_first(keyid, value, {{"RO", 3}, {"LK", 4}, {"RW", 1}});
}

int32_t DMN_dmnbat1_getparm_optSR(int32_t keyid, int32_t* value) {
  return lookup_first(keyid, value, {{"S", 1}, {"R", 0}});
}

int32_t DMN_dmnbat1_getparm_optCU(int32_t keyid, int32_t* value) {
  return lookup_first(keyid, value, {{"CP", 0}, {"UC", 1}});
}

int32_t DMN_dmnbat1_getparm_opt123M(int32_t keyid, int32_t* value) { return opt_with_letter(keyid, value); }
int32_t DMN_dmnbat1_getparm_opt123L(int32_t keyid, int32_t* value) { return opt_with_letter(keyid, value); }

// Sets one bit per letter by its place in "VGUDR": V 1, G 2, U 4, D 8, R 16. "GU" gives 2 + 4 = 6;
// order and repeats make no difference. An empty slot returns 1 with the word at 0.
int32_t DMN_dmnbat1_getparm_by(int32_t keyid, int32_t* value) {
  const char* s = first(keyid);
  if (!s) return 0;
  *value = 0;
  for (; *s; ++s) {
    const char* letters = "VGUDR";
    // The loop test keeps the NUL away from strchr, which would otherwise match the end of letters
    // and yield bit 5.
    const char* at = std::strchr(letters, *s);
    if (!at) {
      *value = 0;
      return 0;
    }
    *value |= 1 << (at - letters);
  }
  return 1;
}

// The three codes use separate bits (7 is bits 0 to 2, 8 is bit 3, 1008 is bits 4 to 9), so a
// combined word can be taken apart again: "V2" with "V3" gives 15.
int32_t DMN_dmnbat1_getparm_type(int32_t keyid, int32_t* value) {
  return or_slots(keyid, value, {{"V2", 7}, {"V3", 8}, {"SD", 1008}});
}

int32_t DMN_dmnbat1_getparm_attr(int32_t keyid, int32_t* value) {
  return or_slots(keyid, value, {{"P", 2}, {"R", 12}, {"O", 1}});
}

// The digit becomes the tens, A adds 1 and D adds 2, so "2D" is 22. "00" and unlisted text both
// come out as 0.
int32_t DMN_dmnbat1_getparm_lo(int32_t keyid, int32_t* value) {
  return lookup_first(keyid, value,
                      {{"00", 0}, {"1A", 11}, {"1D", 12}, {"2A", 21}, {"2D", 22}, {"3A", 31}, {"3D", 32}});
}

int32_t DMN_dmnbat1_getparm_sht(int32_t keyid, int32_t* value) {
  const char* s = first(keyid);
  if (!s) return 0;
  *value = s[0] == 'J' ? 1 : s[0] == 'C' ? 2 : 0;
  return 1;
}

// Writes 0 before the lookup, so a missing row and a text not starting with 'Y' leave the same
// value; the result tells them apart.
int32_t DMN_dmnbat1_getparm_v4wild(int32_t keyid, int32_t* value) {
  *value = 0;
  const char* s = first(keyid);
  if (!s) return 0;
  *value = s[0] == 'Y' ? 1 : 0;
  return 1;
}

// Expects six digits, year first. Years up to 64 fall in 2000 and later, the others in 1900:
// "640131" gives 2064, 1, 31 and "650131" gives 1965, 1, 31. The length is the one thing checked
// here; after that the converter's result decides.
int32_t DMN_dmnbat1_getparm_date(int32_t keyid, _idm_date* date) {
  const char* s = first(keyid);
  if (!s || std::strlen(s) != 6) return 0;
  const int32_t yy = (s[0] - '0') * 10 + (s[1] - '0');
  const int32_t cal[5] = {yy <= 64 ? 2000 + yy : 1900 + yy, (s[2] - '0') * 10 + (s[3] - '0'),
                          (s[4] - '0') * 10 + (s[5] - '0'), 0, 0};
  return IDM_idm1_idmdate_toidmdate(cal, date) ? 1 : 0;
}

int32_t DMN_dmnbat1_getparm_dwg(int32_t keyid, int32_t rpa_keyid, char* name) {
  enum { NAME_MAX_BYTES = 48 };
  const char* s = first(keyid);
  if (!s) return 0;
  vgk_batch_copy(name, s, NAME_MAX_BYTES);
  // The replacement works on the copy in name, so the slot's text is not changed by it. The cast
  // keeps a byte above 127 from being passed as a negative number.
  if (const char* rpa = vgk_batch_slot(rpa_keyid, 1); rpa && rpa[0])
    IDM_idm1_idmstr_replace(name, static_cast<unsigned char>(rpa[0]), ' ');
  return 1;
}

int32_t DMN_dmnbat1_getparm_from(int32_t keyid, int32_t by_keyid, _idm_models* request, char*) {
  // Both fields are cleared before slot 1 is looked at, so they are empty even on the 1200 return.
  std::memset(request->group, 0, sizeof request->group);
  std::memset(request->user, 0, sizeof request->user);
  const char* vol = first(keyid);
  if (!vol) return 1200;
  request->vol = uint8_t(IDM_idm_vvtbl_vvfind(vol));

  const char* group = vgk_batch_slot(keyid, 2);
  const char* user = vgk_batch_slot(keyid, 3);
  // The two helpers copy a slot into the request and report whether the slot was there; the loop
  // below turns a false into an error code.
  auto take_group = [&] {
    if (!group) return false;
    vgk_batch_copy(request->group, group, sizeof request->group);
    return true;
  };
  auto take_user = [&] {
    if (!user) return false;
    vgk_batch_copy(request->user, user, sizeof request->user);
    return true;
  };
  // Without a selection row, group and user are optional: a missing one is no error, and a user is
  // taken only when a group was.
  if (by_keyid <= 0) {
    if (take_group()) take_user();
    return 1;
  }
  const char* by = vgk_batch_slot(by_keyid, 1);
  if (!by) return 0;
  bool have_group = false, have_user = false;
  // The letters say which slots are required. "GU" takes the group at G and the user at U; without
  // slot 3 it returns 1206. The have_ flags make sure a slot is copied once, however often it is
  // asked for.
  for (const char* c = by; *c; ++c) {
    switch (*c) {
      case 'G':
        if (!(have_group = have_group || take_group())) return 1203;
        break;
      case 'U':
      case 'D':
        if (!(have_group = have_group || take_group())) return 1203;
        if (!(have_user = have_user || take_user())) return 1206;
        break;
      // The whole text is compared, so R must come first. An accepted "RG" or "RGU" therefore
      // returns with group and user still cleared.
      case 'R': return std::strcmp(by, "RG") == 0 || std::strcmp(by, "RGU") == 0 ? 1 : 0;
      default: break;
    }
  }
  return 1;
}

// Returns 1200 without a host and 1100 without a path. In the second case vol has already been
// written and path is empty.
int32_t DMN_dmnbat1_getparm_from_cf(int32_t keyid, int32_t, _idm_models_clear_file* request) {
  std::memset(request->path, 0, sizeof request->path);
  const char* host = first(keyid);
  if (!host) return 1200;
  request->vol = uint8_t(CFU_osut_getdrv(host));
  const char* path = vgk_batch_slot(keyid, 2);
  if (!path) return 1100;
  vgk_batch_copy(request->path, path, sizeof request->path);
  return 1;
}

// Takes one of two ways by the mode read into *mode1. At 0 the registered pair is fetched and set
// as this parameter's value; otherwise the pair in slots 1 and 2 is registered. A failing check or
// registration returns the code mapped from the last error.
int32_t DMN_dmnbat1_getparm_id(int32_t keyid, int32_t* mode1, int32_t* mode2, _idm_error* error) {
  *mode1 = 0;
  *mode2 = 0;
  // A null error is allowed: the record then goes to a local one, because its id is needed for the
  // return code either way.
  auto idm_failure = [error] {
    _idm_error local{};
    _idm_error* e = error ? error : &local;
    IDM_idm_idmerr_get_error(e);
    return DMN_dmnbat1_dmnrcode_idmapi(int32_t(e->error_id));
  };
  if (!IDM_idm_system_chkprivilege(mode1)) return idm_failure();

  if (*mode1 == 0) {  // privileges enforced: the first registered user is taken over
    _idm_privelege priv{};
    IDM_idm_system_getprivilege(&priv);
    char keyword[DMN_KEYWORD_SIZE] = "";
    DMN_dmnbat1_parms_getkeyword(keyid, 1, keyword);
    char arg[DMN_KEYWORD_SIZE + 2 * sizeof priv.userid + 2];
    // The precision reads at most eight bytes of a field, so a field filled to that length needs
    // no NUL.
    std::snprintf(arg, sizeof arg, "%s=%.8s,%.8s", keyword, priv.userid, priv.password);
    char* args[1] = {arg};
    DMN_dmnbat1_parms_setparm(1, args);
    // The wiping has to follow setparm, because args points at this same array.
    std::memset(arg, 0, sizeof arg);
    std::memset(&priv, 0, sizeof priv);
    *mode2 = 1;
    return 1;
  }
  const char* userid = vgk_batch_slot(keyid, 1);
  const char* password = vgk_batch_slot(keyid, 2);
  if (!userid || !password) return 2000;
  _idm_privelege priv{};
  vgk_batch_copy(priv.userid, userid, sizeof priv.userid);
  vgk_batch_copy(priv.password, password, sizeof priv.password);
  // The result is kept in a variable so that the local password copy is overwritten before either
  // exit.
  const int32_t ok = IDM_idm_system_setprivilege(&priv);
  std::memset(&priv, 0, sizeof priv);
  if (!ok) return idm_failure();
  IDM_idm_system_getprivmode(mode2);
  return 1;
}

// Sets *kind in steps: 1 without a file (path is then not written), 3 with a file, 2 when slot 2
// is present too. An option in slot 3 then overrides it with 4 or 8.
int32_t DMN_dmnbat1_getparm_msg(int32_t keyid, int32_t* kind, int32_t* opt1, int32_t* opt2, char* path) {
  *opt1 = 0;
  *opt2 = 0;
  const char* file = first(keyid);
  if (!file) {
    *kind = 1;
    return 1;
  }
  vgk_batch_copy(path, file, DMN_MSG_PATH_SIZE);
  *kind = 3;
  if (vgk_batch_slot(keyid, 2)) *kind = 2;
  const char* option = vgk_batch_slot(keyid, 3);
  if (!option) return 1;
  // "P12" gives *opt1 4 and *opt2 12; a bare "P" gives *opt2 0, because atoi of an empty text is
  // 0.
  if (option[0] == 'P') {
    *opt1 = 4;
    *opt2 = std::atoi(option + 1);
    *kind = 4;
  } else if (std::strcmp(option, "RC") == 0) {
    *opt1 = 8, *opt2 = 1, *kind = 8;
  } else if (std::strcmp(option, "RA") == 0) {
    *opt1 = 8, *opt2 = 2, *kind = 8;
  } else {
    // An unknown option fails after path and *kind have been written; both option words are still
    // 0.
    return 0;
  }
  return 1;
}
