// Start-up of the drawing data manager from the configuration: the key
// tables IDMVGRAPH and IDMVGFL with their handlers, the direct readers of
// DTRTYPE and DFMODULE, the host and directory split of the symbol path,
// the reader of "VGOSRP.TBL" and the start of the data manager. (The
// setters and getters of the values are kernel/foundation/idmcfg.cpp.)
//
// Reads and writes IDMINI_CFINFO, IDMINI_MMINFO and IDMINI_BUFFER
// (config_globals.cpp); reads the volume table and the system file store;
// sets the privilege volume and the client identity of the store
// connection; IDMINI_idm_initial clears and sets the data manager's error
// state. Invariants:
//   1. Every blank-padded text value holds exactly its width of characters
//      and a terminator.
//   2. Handlers act on code 1 only and return other codes unchanged.
#include "cfinfo.h"
#include "ssrmode.h"
#include "sysfiles.h"
#include "sysrecord.h"
#include "sysvol.h"
#include "syscode.h"
#include "osut.h"
#include "idmerr.h"
#include "idmsys.h"
#include "vvtbl.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// IDM error of a system volume without its "\VGRAPH" directory (no name).
constexpr int32_t kIdmNoVgraph = 191;

// A value shorter than the prefix never matches, because the compare stops at its terminator. Text
// after the prefix is ignored, so "OSX" begins with "OS".
bool begins(const char* value, const char* prefix) { return std::strncmp(value, prefix, std::strlen(prefix)) == 0; }

// Drive letter of the system volume: its alias, else the current drive.
std::string system_drive() {
  // Depends on the system volume already being recorded by IDMINI_idm_cfinfo_cfssvol, which
  // IDMINI_idm_initial does before it runs the handlers.
  const char* alias = IDM_idm_vvtbl_vvname(IDMINI_idm_cfinfo_cfgsvol(), 0);
  if (alias && alias[0]) return std::string(1, alias[0]);
  char svol[8] = {};
  CFU_init_GetSvol(svol);
  // The result can be empty if CFU_init_GetSvol leaves the buffer blank.
  return svol;
}

// Volume named by value when it passes CFU_init_chkdrv with flags, else 0.
int32_t checked_volume(const char* value, int32_t flags) {
  // The name is looked up only after the drive check accepts it. Callers take 0 as "no usable
  // volume" and fall back to the system volume.
  if (!value || value[0] == '\0' || CFU_init_chkdrv(value, flags) != 0) return 0;
  return IDM_idm_vvtbl_vvfind(value);
}

// Splits a comma-separated list of volume names and enters each one found in the volume table
// under the given kind. Names without a volume are skipped, and the rest of the list is still
// handled.
void index_kind_list(const char* value, int32_t kind) {
  const std::string list(value);
  size_t start = 0;
  // The bound is <= so that an empty text or a trailing comma ends in one empty part, which is
  // skipped. For "C,D" (size 3) start runs 0, 2, 4 and the loop stops at 4.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = list.substr(start, comma - start);
    if (!name.empty())
      if (const int32_t vol = IDM_idm_vvtbl_vvfind(name.c_str()); vol != 0) IDM_idm_vvtbl_vvvgidx(vol, kind);
    start = comma + 1;
  }
}

// VGSCTMSK, VGSGRPID, VGSUSRID: the number in the first five characters,
// made positive; -1 for an empty value or 0.
int32_t identity_number(const char* value) {
  // Six zeroed bytes with at most five copied keep the text terminated and the number far inside
  // int32_t. "123456" gives 12345, "-42" gives 42, and "abc" gives 0 and so -1.
  char first[6] = {};
  std::strncpy(first, value, 5);
  const int32_t n = std::abs(int32_t(std::strtol(first, nullptr, 10)));
  return n == 0 ? -1 : n;
}

// Sets one field of the system's identity mask from a setting's value.
void set_identity(int32_t _idm_mask::*field, const char* value) {
  // The mask is read, changed in one field and written back, so the other identity settings
  // survive whichever order the three keys come in.
  _idm_mask m;
  IDM_idm_system_getmask(&m);
  m.*field = identity_number(value);
  IDM_idm_system_setmask(&m);
}

// Parses "a-b" with two decimal numbers; false for any other form.
bool parse_range(const char* text, int32_t& a, int32_t& b) {
  // Splits at the first dash, so "3-12" gives a = 3 and b = 12. A second dash fails the digit test
  // below. On false, a and b keep the caller's values.
  const char* dash = std::strchr(text, '-');
  if (!dash || dash == text || dash[1] == '\0') return false;
  for (const char* p = text; *p; ++p)
    if (p != dash && !std::isdigit(static_cast<unsigned char>(*p))) return false;
  // At most four digits a side, so neither conversion can overflow. Whether the range makes sense
  // is left to the caller.
  if (dash - text > 4 || std::strlen(dash + 1) > 4) return false;
  a = int32_t(std::strtol(text, nullptr, 10));
  b = int32_t(std::strtol(dash + 1, nullptr, 10));
  return true;
}

// Builds one key table row. The row starts zeroed and each copy stops one short of its field, so
// an overlong key or default is cut but still terminated. The rerun argument lands in
// Instantly_flag.
constexpr esys_db kKey(const char* key, int32_t spacecut, int32_t change, int32_t split, int32_t rerun,
                       esys_callback handler, const char* d0 = "", const char* d1 = nullptr) {
  esys_db e{};
  for (int i = 0; key[i] != '\0' && i < ESYS_KEY_SIZE - 1; ++i) e.Keyword[i] = key[i];
  e.Instantly_flag = rerun;
  e.Spacecut_flag = spacecut;
  e.Change_flag = change;
  e.Split_flag = split;
  e.Call_back = handler;
  // A null d1 means the key has one value, while an empty string means it has two with the second
  // blank. NDFLST relies on this.
  e.Data_num = d1 ? 2 : 1;
  for (int i = 0; d0[i] != '\0' && i < ESYS_DEFAULT_SIZE - 1; ++i) e.Data[0][i] = d0[i];
  for (int i = 0; d1 && d1[i] != '\0' && i < ESYS_DEFAULT_SIZE - 1; ++i) e.Data[1][i] = d1[i];
  return e;
}

}  // namespace

// ---- Handlers of IDMVGRAPH ----------------------------------------------------------------

int32_t IDMINI_idm_vgraph_dwflex(int32_t code, esys_values data) {
  if (code != 1) return code;
  const char* value = data[0];
  const size_t len = std::strlen(value);
  // One to three letters or digits are accepted, and the dot is added here: "DWG" becomes ".DWG".
  // An empty, longer or punctuated value such as "D.G" gives ".VGD".
  bool ok = len >= 1 && len <= 3;
  for (size_t i = 0; ok && i < len; ++i) ok = std::isalnum(static_cast<unsigned char>(value[i])) != 0;
  const std::string ext = ok ? std::string(".") + value : ".VGD";
  IDMINI_idm_cfinfo_cfsext_os(ext.c_str());
  return 0;
}

// Turns the two-character order code into a number and, for "1A" and "1D" only, takes a range from
// the second value.
int32_t IDMINI_idm_vgraph_ndflst(int32_t code, esys_values data) {
  if (code != 1) return code;
  static constexpr struct {
    const char* text;
    int32_t sort;
  } kSorts[] = {{"00", 0}, {"1A", 11}, {"1D", 12}, {"2D", 22}, {"3A", 31}, {"3D", 32}};
  // These values stand for "2A", which has no row in the table above, and equally for an unknown
  // code.
  int32_t sort = 21, start = 1, end = 20;
  for (const auto& s : kSorts)
    if (std::strncmp(data[0], s.text, 2) == 0) sort = s.sort;
  if (sort == 11 || sort == 12) {
    int32_t a = 0, b = 0;
    // The range must lie within 1 to 20 and ascend strictly: "5-15" is taken, while "5-5" and
    // "0-10" leave 1 to 20 in place.
    if (parse_range(data[1], a, b) && a >= 1 && a < b && b <= 20) {
      start = a;
      end = b;
    }
  }
  // The three fields are written together on each run, so a range from an earlier run does not
  // outlast a new setting without one.
  IDMINI_MMINFO.mm_sort = sort;
  IDMINI_MMINFO.mm_start = start;
  IDMINI_MMINFO.mm_end = end;
  return 0;
}

int32_t IDMINI_idm_vgraph_shotxt(int32_t code, esys_values data) {
  if (code != 1) return code;
  // An empty first value is a case of its own: it switches the text on and ignores the second
  // value, unlike the table's default "No".
  if (data[0][0] == '\0') {
    IDMINI_MMINFO.mm_shotxt = 1;
    IDMINI_MMINFO.mm_date = 1;
    return 0;
  }
  IDMINI_MMINFO.mm_shotxt = yes(data);
  IDMINI_MMINFO.mm_date = data[1][0] == 'C' ? 4 : 1;
  return 0;
}

int32_t IDMINI_idm_vgraph_prvlst(int32_t code, esys_values data) {
  return on_record(code, [&] { IDMINI_MMINFO.mm_prvlst = yes(data); });
}

int32_t IDMINI_idm_vgraph_usrlst(int32_t code, esys_values data) {
  if (code != 1) return code;
  const char* v = data[0];
  // Exactly one character from 0 to 2 counts. "3", "12" and an empty value give 0. The second
  // character is read only when the first is a digit, so an empty value is not read past its end.
  const bool one_digit = v[0] >= '0' && v[0] <= '2' && v[1] == '\0';
  IDMINI_MMINFO.mm_usrlst = one_digit ? v[0] - '0' : 0;
  return 0;
}

int32_t IDMINI_idm_vgraph_prview(int32_t code, esys_values data) {
  return on_record(code, [&] { IDMINI_MMINFO.mm_prview = yes(data); });
}

int32_t IDMINI_idm_vgraph_mngque(int32_t code, esys_values data) {
  // Only a leading N switches this off; an empty or unknown value leaves it on.
  return on_record(code, [&] { IDMINI_MMINFO.mm_mngque = data[0][0] == 'N' ? 0 : 1; });
}

int32_t IDMINI_idm_vgraph_rcssr(int32_t code, esys_values data) {
  if (code != 1) return code;
  // Starting from zeros makes the list complete in itself: a number not listed is switched off,
  // even if an earlier run had it on.
  int32_t sw[IDM_RCSSR_COUNT] = {};
  const char* v = data[0];
  if (v[0] == 'A') {
    for (int32_t& s : sw) s = 1;
  } else {
    const std::string list(v);
    size_t start = 0;
    while (start <= list.size()) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      const std::string part = list.substr(start, comma - start);
      // The limit of three digits keeps atoi from overflowing. A part with a blank or a letter in
      // it is skipped without ending the list.
      const bool digits = !part.empty() && part.size() <= 3 &&
                          part.find_first_not_of("0123456789") == std::string::npos;
      if (digits) {
        const int n = std::atoi(part.c_str());
        // Numbers in the list count from 1, the array from 0: "1,3" sets sw[0] and sw[2]. Numbers
        // outside 1 to IDM_RCSSR_COUNT are ignored.
        if (n >= 1 && n <= IDM_RCSSR_COUNT) sw[n - 1] = 1;
      }
      start = comma + 1;
    }
  }
  IDMINI_idm_mminfo_mmsrcssr(sw);
  // The length is that of the destination, so sw must never be declared smaller than
  // SSRMODE.RCSSR.
  std::memcpy(SSRMODE.RCSSR, sw, sizeof SSRMODE.RCSSR);  // the drawing surface's copy
  return 0;
}

int32_t IDMINI_idm_vgraph_layout(int32_t code, esys_values data) {
  return on_record(code, [&] { IDMINI_MMINFO.mm_layout = yes(data); });
}

int32_t IDMINI_idm_vgraph_verify(int32_t code, esys_values data) {
  return on_record(code, [&] { IDMINI_idm_cfinfo_cfsverify(yes(data)); });
}

// ---- Handlers of IDMVGFL ------------------------------------------------------------------

int32_t IDMINI_idm_vgfile_prprprpr(int32_t code, esys_values data) {
  if (code != 1) return code;
  // A leading % is a flag, not part of the name: "%D" checks volume D and passes 1 as the second
  // argument. If the check fails, the system volume is set with 1, whether or not the % was there.
  const bool pct = data[0][0] == '%';
  const int32_t vol = checked_volume(data[0] + (pct ? 1 : 0), CFU_CHK_REMOTE | CFU_CHK_SERVER);
  if (vol != 0)
    IDM_idm_vgpriv_set(vol, pct ? 1 : 0);
  else
    IDM_idm_vgpriv_set(IDMINI_idm_cfinfo_cfgsvol(), 1);
  return 0;
}

int32_t IDMINI_idm_vgfile_drwvol(int32_t code, esys_values data) {
  // An empty value leaves the buffer as it was instead of blanking it; DRWHST below follows the
  // same rule.
  return on_record(code, [&] { if (data[0][0] != '\0') IDMINI_idm_buffer_setdrwvol(data[0]); });
}

int32_t IDMINI_idm_vgfile_drwhst(int32_t code, esys_values data) {
  return on_record(code, [&] { if (data[0][0] != '\0') IDMINI_idm_buffer_setdrwhst(data[0]); });
}

int32_t IDMINI_idm_vgfile_wrkvol(int32_t code, esys_values data) {
  if (code != 1) return code;
  // The flags ask for a \VGRAPH directory and allow it to be made, whereas SYMVOL and PRPRPRPR
  // check with the remote and server flags.
  const int32_t vol = checked_volume(data[0], CFU_CHK_VGRAPH | CFU_CHK_MAKE_VGRAPH);
  IDMINI_idm_cfinfo_cfswvol(vol != 0 ? vol : IDMINI_idm_cfinfo_cfgsvol());
  return 0;
}

int32_t IDMINI_idm_vgfile_symvol(int32_t code, esys_values data) {
  if (code != 1) return code;
  const int32_t vol = checked_volume(data[0], CFU_CHK_REMOTE | CFU_CHK_SERVER);
  IDMINI_idm_cfinfo_cfssymvol(vol != 0 ? vol : IDMINI_idm_cfinfo_cfgsvol());
  return 0;
}

int32_t IDMINI_idm_vgfile_v2xvol(int32_t code, esys_values data) {
  return on_record(code, [&] { index_kind_list(data[0], IDM_IDX_V2X); });
}

int32_t IDMINI_idm_vgfile_v3xvol(int32_t code, esys_values data) {
  return on_record(code, [&] { index_kind_list(data[0], IDM_IDX_V3X); });
}

int32_t IDMINI_idm_vgfile_r14vol(int32_t code, esys_values data) {
  return on_record(code, [&] { index_kind_list(data[0], IDM_IDX_R14); });
}

int32_t IDMINI_idm_vgfile_vgsctmsk(int32_t code, esys_values data) {
  // The pointer to member selects the field, so the three identity handlers share one conversion
  // and one read and write of the mask.
  return on_record(code, [&] { set_identity(&_idm_mask::mask, data[0]); });
}

int32_t IDMINI_idm_vgfile_vgsgrpid(int32_t code, esys_values data) {
  return on_record(code, [&] { set_identity(&_idm_mask::gid, data[0]); });
}

int32_t IDMINI_idm_vgfile_vgsusrid(int32_t code, esys_values data) {
  return on_record(code, [&] { set_identity(&_idm_mask::uid, data[0]); });
}

int32_t IDMINI_idm_vgfile_drwsys(int32_t code, esys_values data) {
  if (code != 1) return code;
  // 1 is the result for an empty or unknown value. Only the first two characters decide, and the
  // compare is case-sensitive.
  int32_t sys = 1;
  if (begins(data[0], "OS")) sys = 2;
  else if (begins(data[0], "LO")) sys = 3;
  IDMINI_idm_cfinfo_cfsdsys(sys);
  return 0;
}

int32_t IDMINI_idm_vgfile_impdwg(int32_t code, esys_values data) {
  // There is no third choice here: "LO", which DRWSYS maps to 3, gives 1.
  return on_record(code, [&] { IDMINI_idm_cfinfo_cfsimp(begins(data[0], "OS") ? 2 : 1); });
}

int32_t IDMINI_idm_vgfile_sympth(int32_t code, esys_values data) {
  if (code != 1) return code;
  char text[ESYS_DATA_SIZE];
  // IDMINI_idm_hstdir cuts trailing blanks in place, so it is given a copy and the caller's value
  // stays unchanged.
  std::memcpy(text, data[0], sizeof text);
  text[sizeof text - 1] = '\0';
  char host[IDM_SAVE_TEXT_SIZE] = {}, dir[IDM_SAVE_TEXT_SIZE] = {};
  IDMINI_idm_hstdir(text, host, dir);
  // Host and directory are replaced as a pair, so a host from the setting is never joined to the
  // default directory. A value with no separator fills only the host and therefore ends here too.
  if (host[0] == '\0' || dir[0] == '\0') {
    std::snprintf(host, sizeof host, "%s", CFU_LOCAL_HOST);
    std::snprintf(dir, sizeof dir, "%s:\\VGRAPH\\SYS\\SYMBOL", system_drive().c_str());
  }
  IDMINI_idm_cfinfo_cfssympth_h(host);
  IDMINI_idm_cfinfo_cfssympth_p(dir);
  return 0;
}

// The four numbers are spacecut, change, split and rerun, in the order of kKey. The row count 10
// is repeated in IDMINI_idm_initial and must change with the table.
const esys_db IDMVGRAPH[10] = {
    kKey("DWFLEX", 1, 0, 1, 0, IDMINI_idm_vgraph_dwflex, "VGD"),
    kKey("NDFLST", 1, 1, 1, 1, IDMINI_idm_vgraph_ndflst, "2A", ""),
    kKey("SHOTXT", 1, 1, 1, 1, IDMINI_idm_vgraph_shotxt, "No", "J"),
    kKey("PRVLST", 1, 1, 1, 0, IDMINI_idm_vgraph_prvlst, "No"),
    kKey("USRLST", 1, 1, 1, 1, IDMINI_idm_vgraph_usrlst, "0"),
    kKey("PRVIEW", 1, 1, 1, 0, IDMINI_idm_vgraph_prview, "No"),
    kKey("MNGQUE", 1, 1, 1, 0, IDMINI_idm_vgraph_mngque, "Y"),
    kKey("RCSSR", 1, 1, 0, 1, IDMINI_idm_vgraph_rcssr, " "),
    kKey("LAYOUT", 1, 1, 0, 1, IDMINI_idm_vgraph_layout, " "),
    kKey("VERIFY", 1, 1, 0, 1, IDMINI_idm_vgraph_verify, "No"),
};

// Rows with a null handler have no action here; DFMODULE is read by IDMINI_idm_dfmodule instead.
// The keys whose handlers walk a comma list, V2XVOL to R14VOL, have split 0. The count 17 is
// repeated in IDMINI_idm_initial.
const esys_db IDMVGFL[17] = {
    kKey("VGSERVER", 1, 0, 1, 0, nullptr),
    kKey("CONNECT", 1, 0, 1, 0, nullptr),
    kKey("PRPRPRPR", 1, 1, 1, 0, IDMINI_idm_vgfile_prprprpr),
    kKey("DRWVOL", 0, 1, 0, 0, IDMINI_idm_vgfile_drwvol),
    kKey("DRWHST", 0, 0, 1, 0, IDMINI_idm_vgfile_drwhst),
    kKey("WRKDRV", 1, 1, 1, 0, IDMINI_idm_vgfile_wrkvol),
    kKey("SYMVOL", 1, 1, 1, 0, IDMINI_idm_vgfile_symvol),
    kKey("V2XVOL", 1, 1, 0, 0, IDMINI_idm_vgfile_v2xvol),
    kKey("V3XVOL", 1, 1, 0, 0, IDMINI_idm_vgfile_v3xvol),
    kKey("R14VOL", 1, 1, 0, 0, IDMINI_idm_vgfile_r14vol),
    kKey("VGSCTMSK", 1, 1, 1, 0, IDMINI_idm_vgfile_vgsctmsk),
    kKey("VGSGRPID", 1, 1, 1, 0, IDMINI_idm_vgfile_vgsgrpid),
    kKey("VGSUSRID", 1, 1, 1, 0, IDMINI_idm_vgfile_vgsusrid),
    kKey("DFMODULE", 1, 0, 0, 0, nullptr),
    kKey("DRWSYS", 1, 1, 1, 0, IDMINI_idm_vgfile_drwsys),
    kKey("IMPDWG", 1, 1, 1, 0, IDMINI_idm_vgfile_impdwg),
    kKey("SYMPTH", 1, 1, 1, 0, IDMINI_idm_vgfile_sympth),
};

// ---- Direct readers ---------------------------------------------------------------------

int32_t IDMINI_idm_dtrtype(void) {
  char value[ESYS_DATA_SIZE] = {};
  CFU_init_QueryFileData(CFU_FILE_VGFILE, "DTRTYPE", value);
  SYS_string_strupr(value);
  // Only an exact "V3", in either case, selects V3. The buffer starts zeroed, so a query that
  // writes nothing gives "V2".
  IDMINI_idm_cfinfo_cfsdtrtyp(std::strcmp(value, "V3") == 0 ? "V3" : "V2");
  return 1;
}

// Walks the DFMODULE records by index until the query fails and keeps the host and path of the
// last well-formed "DFI_" record. With none found, both are stored empty.
int32_t IDMINI_idm_dfmodule(void) {
  constexpr size_t kPartMax = 32;
  std::string host, path;
  char value[ESYS_DATA_SIZE];
  for (int32_t n = 0; CFU_init_QueryFileData2(CFU_FILE_VGFILE, "DFMODULE", n, value) == 0; ++n) {
    char upper[ESYS_DATA_SIZE];
    // The upper-case copy serves only the prefix test; host and path are cut from the original and
    // keep their case.
    std::memcpy(upper, value, sizeof upper);
    SYS_string_strupr(upper);
    if (std::strncmp(upper, "DFI_", 4) != 0) continue;
    const std::string text(value);
    const size_t underscore = text.find('_');
    const size_t comma1 = text.find(',', underscore + 1);
    // For "DFI_SRV1,MOD,X" the underscore is at 3 and the commas at 8 and 12, giving part2 "SRV1"
    // and part3 "MOD". Text after the second comma is ignored.
    const std::string part2 = text.substr(underscore + 1, comma1 == std::string::npos ? std::string::npos
                                                                                        : comma1 - underscore - 1);
    // A malformed "DFI_" record ends the whole search, while records without the prefix are merely
    // passed over. What an earlier record supplied is kept.
    if (comma1 == std::string::npos || part2.empty() || part2.size() > kPartMax) break;
    const size_t comma2 = text.find(',', comma1 + 1);
    const std::string part3 =
        text.substr(comma1 + 1, comma2 == std::string::npos ? std::string::npos : comma2 - comma1 - 1);
    if (part3.empty() || part3.size() > kPartMax) break;
    host = part2;
    path = part3;
  }
  IDMINI_idm_cfinfo_cfsdfh(host.c_str());
  IDMINI_idm_cfinfo_cfsdfp(path.c_str());
  return 1;
}

int32_t IDMINI_idm_hstdir_search(const char* text, const char* set) {
  if (!text || !set) return 0;
  // strcspn gives the index of the first character from the set, or the text's length if there is
  // none. The result counts from 1 so that 0 can mean "not found": "AB:C" with ":" gives 3.
  const size_t pos = std::strcspn(text, set);
  return text[pos] == '\0' ? 0 : int32_t(pos) + 1;
}

// Splits "host:directory" at the first colon. A result of 1 means only that the arguments were
// usable; host or dir may still be empty, so callers must test the strings. Both buffers must hold
// IDM_SAVE_TEXT_SIZE bytes.
int32_t IDMINI_idm_hstdir_expand(const char* text, char separator, char* host, char* dir) {
  if (!text || !host || !dir) return 0;
  host[0] = dir[0] = '\0';
  std::string t(text), h, rest;
  const size_t colon = t.find(':');
  if (colon != std::string::npos) {
    h = t.substr(0, colon);
    rest = colon + 1 < t.size() ? t.substr(colon + 1) : std::string();
    // A text starting with a colon has no host, so its directory is dropped as well.
    if (colon == 0) rest.clear();
  } else if (separator == '\\') {
    // Without a colon, a backslash path belongs to the local host. A slash path gets neither host
    // nor directory.
    h = CFU_LOCAL_HOST;
    rest = t;
  }
  std::snprintf(host, IDM_SAVE_TEXT_SIZE, "%s", h.c_str());
  const size_t last = rest.rfind(separator);
  if (last == std::string::npos) return 1;
  // A dot after the last separator marks a file name, which is cut off with its separator:
  // "\DIR\FILE.EXT" becomes "\DIR". For "\FILE.EXT" nothing remains, and dir stays empty.
  if (rest.find('.', last + 1) != std::string::npos) rest.resize(last);
  if (rest.empty()) return 1;
  std::string clean(rest.size() + 2, '\0');
  if (CFU_osut_clndir(rest.c_str(), clean.data()) != 0) return 1;
  // Copying through c_str() stops at the terminator, leaving out the unused zero bytes of the
  // oversized buffer.
  std::snprintf(dir, IDM_SAVE_TEXT_SIZE, "%s", clean.c_str());
  return 1;
}

// Trims trailing blanks in the caller's text, so it must be writable, then picks the separator for
// IDMINI_idm_hstdir_expand. The outputs are cleared first and stay empty when the text is
// rejected.
int32_t IDMINI_idm_hstdir(char* text, char* host, char* dir) {
  if (!host || !dir) return 0;
  host[0] = dir[0] = '\0';
  if (!text || text[0] == '\0') return 0;
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') text[--len] = '\0';
  const bool back = std::strchr(text, '\\') != nullptr;
  const bool slash = std::strchr(text, '/') != nullptr;
  // A text mixing both separators is ambiguous and is refused.
  if (back && slash) return 0;
  if (!back && !slash) {
    std::snprintf(host, IDM_SAVE_TEXT_SIZE, "%s", text);
    return 1;
  }
  return IDMINI_idm_hstdir_expand(text, back ? '\\' : '/', host, dir);
}

// Packs a line into a flat string: one replacement character, then two characters per pair.
// "_,A-B,C-D" becomes "_ABCD". The table must hold 257 bytes.
int32_t IDMINI_idm_dataset_vgosrp(const char* line, char* table) {
  if (!table) return 0;
  table[0] = '\0';
  if (!line) return 0;
  std::string out;
  size_t pos = 0;
  const size_t len = std::strlen(line);
  if (len == 1 || (len >= 2 && line[1] == ',')) {
    out += line[0];  // replacement character
    pos = len == 1 ? 1 : 2;
  } else {
    // With no replacement given, 0xFF fills the first place, so the pairs still start at index 1.
    out += char(0xFF);
  }
  // The length test comes first and keeps the later reads inside the line. Parsing stops at the
  // first part that is not "x-y" followed by a comma or the end; pairs already read are kept.
  while (pos + 3 <= len && line[pos + 1] == '-' && (pos + 3 == len || line[pos + 3] == ',')) {
    out += line[pos];
    out += line[pos + 2];
    pos += 4;
  }
  std::snprintf(table, 257, "%s", out.c_str());
  return 0;
}

int32_t IDMINI_idm_ReadFileData_RPA(void) {
  char svol[8] = {};
  CFU_init_GetSvol(svol);
  if (svol[0] == '\0') return -1;
  char path[CFU_PATH_SIZE];
  std::snprintf(path, sizeof path, "%s:\\VGRAPH\\%s", svol, "VGOSRP.TBL");
  SFILE* h = CFU_init_FileOpen(path);
  if (!h) {
    // A missing file is not an error: the stored table is emptied and 0 returned. Only an unknown
    // system volume gives -1, and that leaves the stored table alone.
    IDMINI_idm_cfinfo_cfsrpaput("");
    return 0;
  }
  std::string last;
  char line[ESYS_DATA_SIZE];
  while (SYS_file_getln(h, line, sizeof line) == 0) {
    line[std::strcspn(line, "\r\n")] = '\0';
    SYS_string_strupr(line);
    size_t i = 0;
    while (line[i] != '\0' && line[i] != ' ' && !SYS_code_sjischk(static_cast<unsigned char>(line[i]))) ++i;
    line[i] = '\0';
    // The last line with text left after the cut wins; lines starting with a blank become empty
    // and are passed over.
    if (line[0] != '\0') last = line;
  }
  CFU_init_FileClose(h);
  char table[257];
  IDMINI_idm_dataset_vgosrp(last.c_str(), table);
  // An empty line would still yield a table of one 0xFF, so "no entry" is stored as an empty
  // string explicitly.
  IDMINI_idm_cfinfo_cfsrpaput(last.empty() ? "" : table);
  return 0;
}

// ---- Start of the data manager ---------------------------------------------------------

int32_t IDMINI_idm_initial(void) {
  // Clearing first means that an error found after a result of 0 comes from this start.
  IDM_idm_idmerr_clear();
  char svol[8] = {};
  switch (CFU_init_GetSvol(svol)) {
    case CFU_SVOL_NOT_READY: IDM_idm_idmerr_really_set_error(IDM_SYSVOL_NO_EXIST); return 0;
    case CFU_SVOL_NO_VGRAPH: IDM_idm_idmerr_really_set_error(kIdmNoVgraph); return 0;
    default: break;
  }
  // The file must be read before the direct readers and the handler pass below, which take their
  // values from it.
  CFU_init_ReadFileData(CFU_FILE_VGFILE);
  // The volume table is built only when it has no volume yet, so a repeated start keeps the
  // existing one.
  if (IDM_idm_vvtbl_vvnext(0) == 0) CFU_init_MakeVVTable();
  CFU_init_CheckRemoteHost();
  IDMINI_idm_dfmodule();
  IDMINI_idm_dtrtype();
  // Must come before the handler pass: PRPRPRPR, WRKDRV, SYMVOL and SYMPTH fall back to the system
  // volume recorded here.
  IDMINI_idm_cfinfo_cfssvol(IDM_idm_vvtbl_vvfind(svol));
  CFU_init_InitSystemFile(CFU_FILE_VGFILE, IDMVGFL, 17);
  CFU_init_ReadFileData(CFU_FILE_VGRAPH);
  CFU_init_InitSystemFile(CFU_FILE_VGRAPH, IDMVGRAPH, 10);
  // The result is ignored, so trouble with the replacement table does not stop the start.
  IDMINI_idm_ReadFileData_RPA();
  return 1;
}

// Removes the remote volumes of the volume table when the drawing store runs
// stand-alone; the number removed.
int32_t CFU_init_CheckRemoteHost(void) {
  if (IDM_idm_system_getservermode() == 1) return 0;
  int32_t removed = 0;
  // Each pass removes one volume, so the walk ends after at most as many
  // passes as there are volumes.
  for (int32_t pass = 0; pass <= IDM_VOLUMES_MAX; ++pass) {
    int32_t found = 0;
    // The walk restarts from the first volume after each removal instead of continuing from an
    // entry that has just been taken out.
    for (int32_t vol = IDM_idm_vvtbl_vvnext(0); vol != 0; vol = IDM_idm_vvtbl_vvnext(vol)) {
      char host[IDM_HOST_SIZE] = {};
      const char* name = IDM_idm_vvtbl_vvname(vol, 1);
      // A volume without a name is compared as an empty host. The zeroed buffer and the shortened
      // copy keep the text terminated.
      std::strncpy(host, name ? name : "", sizeof host - 1);
      CFU_init_CheckRemoteHost_Makeup(host);
      if (std::strcmp(host, CFU_LOCAL_HOST) != 0) {
        found = vol;
        break;
      }
    }
    if (found == 0) break;
    CFU_init_CheckRemoteHost_Local(found);
    ++removed;
  }
  return removed;
}
