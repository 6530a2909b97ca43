// The translator's parameter set: the 30 rows of DMN_PARM with their
// checkers and defaults, the consistency rules of a command line, and the
// conversion requests read from the rows or from the queue file.
//
// State: DMN_PARM (through ParmHead), the build date, and the queue state
// (opened once per process; its first result is kept for every later call).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "batch_int.h"
#include "dmnbat.h"
#include "idmconn.h"
#include "idmutil.h"
#include "kzbatch.h"
#include "prodinit.h"
#include "que.h"
#include "regset.h"
#include "sysfile.h"
#include "win/loader.h"
#include "win/secret.h"

// Turns the command line into conversion requests. KZ_Parm_Settbl builds the table, and
// KZ_Parm_Init and KZ_Parm_Default must follow in that order before KZ_Parm_Setparm reads the
// arguments, fills the slots through the row checkers and tests the rows against each other.
// KZ_Parm_GetNum and KZ_Parm_GetFileData then turn the slots into one filled source and target
// block per entry. With a queue file the source comes from its records instead, while the target,
// the log-on and the overwrite option still come from the table.
_dmn_parmtable DMN_PARM[KZ_PARM_ROWS + 1];

namespace {

// Zero until KZ_Parm_SetCompileDate runs. KZ_Parm_Settbl prints the date into the header text, so
// the date has to be set before the table is built.
int32_t Year, Month, Day;

struct RowDef {
  const char* keywords[2];
  const char* text;
  DMN_CHECKER checker;
  // Number of values the row takes; 0 in the DWG row marks a list that its checker grows by one
  // slot for each name.
  int32_t howMany;
  // Bytes per slot with the terminator counted: 129 keeps 128 characters.
  int32_t howLong;
};

// The position of a line is its row number: KZ_Parm_Settbl copies kRows[r - 1] to DMN_PARM[r], and
// the rest of the code addresses rows by the KZ_P_ constants. Inserting or moving a line without
// changing the constants would attach keywords and checkers to the wrong row.
const RowDef kRows[KZ_PARM_ROWS] = {
    {{"FROM_DXF", "FD"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"FROM_DWG", "FW"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"FROM_VG", "FG"}, "vol:group,user", DMN_dmnbat1_ckparm_from, 3, 7},
    {{"FROM_OS", "FO"}, "host:path", DMN_dmnbat1_ckparm_from_cf, 2, 129},
    {{"TO_DXF", "TD"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"TO_DWG", "TW"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"TO_VG", "TG"}, "vol:group,user", DMN_dmnbat1_ckparm_from, 3, 7},
    {{"TO_OS", "TO"}, "host:path", DMN_dmnbat1_ckparm_from_cf, 2, 129},
    {{"DWG", "DW"}, "drawing name or wildcard", KZ_Parm_ckparm_dwg, 0, 1025},
    {{"ID", "I"}, "userid,password", DMN_dmnbat1_ckparm_id, 2, 9},
    {{"OPT", "OP"}, "1/2", DMN_dmnbat1_ckparm_opt12, 1, 2},
    {{"DM", nullptr}, "change character to space", DMN_dmnbat1_ckparm_dm, 1, 2},
    {{"PARM", "P"}, "parameter file name", DMN_dmnbat1_ckparm_parm, 1, 129},
    {{"MSG", "M"}, "msg file name,F", DMN_dmnbat1_ckparm_msg, 2, 129},
    {{"QUE", nullptr}, "request file name", DMN_dmnbat1_ckparm_queue, 1, 129},
    {{"BY", "B"}, "G/U/D", DMN_dmnbat1_ckparm_by, 1, 2},
    {{"V4WILD", nullptr}, "Y/N", DMN_dmnbat1_ckparm_v4wild, 1, 4},
    {{"FROM_IGS", "FI"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"TO_IGS", "TI"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"FROM_CAT", "FC"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"TO_CAT", "TC"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"CTL", "C"}, "control file name", KZ_Parm_ckparm_ctl, 1, 129},
    {{"FROM_SFC", "FS"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"FROM_P21", "FP"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"TO_SFC", "TS"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"TO_P21", "TP"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"NAME", "NM"}, "change drawing name", KZ_Parm_ckparm_dwg, 1, 1025},
    {{"RPA", nullptr}, "replace character all", DMN_dmnbat1_ckparm_rpa, 1, 2},
    {{"FROM_SVG", "FV"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
    {{"TO_SVG", "TV"}, "path", KZ_Parm_ckparm_from_path, 1, 129},
};

// Source and target rows in the order the file types are looked for.
struct TypeRow {
  int32_t row, type;
};
constexpr TypeRow kSources[] = {{KZ_P_FROM_DXF, KZ_TYPE_DXF}, {KZ_P_FROM_DWG, KZ_TYPE_DWG}, {KZ_P_FROM_IGS, KZ_TYPE_IGS},
                                {KZ_P_FROM_CAT, KZ_TYPE_CAT}, {KZ_P_FROM_VG, KZ_TYPE_VG},   {KZ_P_FROM_OS, KZ_TYPE_OS},
                                {KZ_P_FROM_SFC, KZ_TYPE_SFC}, {KZ_P_FROM_P21, KZ_TYPE_P21}, {KZ_P_FROM_SVG, KZ_TYPE_SVG}};
constexpr TypeRow kTargets[] = {{KZ_P_TO_DXF, KZ_TYPE_DXF}, {KZ_P_TO_DWG, KZ_TYPE_DWG}, {KZ_P_TO_IGS, KZ_TYPE_IGS},
                                {KZ_P_TO_CAT, KZ_TYPE_CAT}, {KZ_P_TO_VG, KZ_TYPE_VG},   {KZ_P_TO_OS, KZ_TYPE_OS},
                                {KZ_P_TO_SFC, KZ_TYPE_SFC}, {KZ_P_TO_P21, KZ_TYPE_P21}, {KZ_P_TO_SVG, KZ_TYPE_SVG}};

bool used(int32_t row) { return DMN_dmnbat1_parms_used(row) > 0; }
const char* slot(int32_t row, int32_t n) { return vgk_batch_slot(row, n); }

// Leads from a file type back to the row holding its path. The fallback answers for a type missing
// from the list, so callers get a usable row number in either case.
int32_t row_of_type(const TypeRow* rows, size_t n, int32_t type, int32_t fallback) {
  for (size_t i = 0; i < n; ++i)
    if (rows[i].type == type) return rows[i].row;
  return fallback;
}

int32_t given_count(const TypeRow* rows, size_t n) {
  int32_t count = 0;
  for (size_t i = 0; i < n; ++i) count += used(rows[i].row) ? 1 : 0;
  return count;
}

// Returns the type of the first used row in list order, or KZ_TYPE_NONE with row 0. The result is
// unambiguous only because KZ_Parm_Setparm refuses a command line with more than one source or
// target.
int32_t first_given(const TypeRow* rows, size_t n, int32_t* row) {
  for (size_t i = 0; i < n; ++i) {
    if (used(rows[i].row)) {
      if (row) *row = rows[i].row;
      return rows[i].type;
    }
  }
  if (row) *row = 0;
  return KZ_TYPE_NONE;
}

// The placeholder privilege: one character as user id and as password, a
// value no real user id takes; a setting may choose another character.
char placeholder_char() {
  const char* set = C_regist_GetModuleKey("BATCH", "PLACEHOLDER_ID");
  // A setting counts only if it is exactly one character: "#" gives '#', while "ab" or an empty
  // value gives '$'. A comma is refused because KZ_Parm_getparm_id_os builds "ID=c,c", where the
  // comma separates the two values.
  return set && set[0] && !set[1] && set[0] != ',' ? set[0] : '$';
}

// Appends the separator to the path in slot n of a row when it lacks it.
void finish_path(int32_t row, int32_t n, bool append_separator) {
  const char* s = slot(row, n);
  if (!s) return;
  char path[KZ_PATH_SIZE];
  vgk_batch_copy(path, s, sizeof path);
  IDM_idm1_strblnks_Strip_BlanksB(path);
  const char sep = vgk_batch_separator();
  const size_t len = std::strlen(path);
  if (append_separator && len > 0 && path[len - 1] != sep && path[len - 1] != '/' && len + 1 < sizeof path) {
    // A path that begins with '/' is closed with '/', whatever the configured separator:
    // "/data/in" becomes "/data/in/". This keeps one style within a path.
    path[len] = path[0] == '/' ? '/' : sep;
    path[len + 1] = '\0';
  }
  DMN_dmnbat1_parms_modparm(row, n, path);
}

bool is_file_type_for_name(int32_t type) {
  return type == KZ_TYPE_DXF || type == KZ_TYPE_DWG || type == KZ_TYPE_SFC || type == KZ_TYPE_P21 ||
         type == KZ_TYPE_SVG;
}

// Copies at most max characters, and at most size - 1, then terminates the field. strnlen stops at
// max, so a value with no terminator within that length is not read further: with max 4, "ABCDE"
// gives "ABCD". A null value leaves the field as it was.
void copy_field(char* field, size_t size, const char* value, size_t max) {
  if (!value) return;
  const size_t n = strnlen(value, max);
  const size_t keep = n < size - 1 ? n : size - 1;
  std::memcpy(field, value, keep);
  field[keep] = '\0';
}

int32_t opt_value() {
  // Overwriting falls back to 1 when the OPT row yields no number.
  int32_t v = 1;
  DMN_dmnbat1_getparm_opt(KZ_P_OPT, &v);
  return v;
}

// A template because _kz_vg and _kz_os are separate types that share these three field names. The
// log-on comes from the ID row, which holds the placeholder if KZ_Parm_Setparm had to supply one.
template <typename D>
void fill_privilege(D* d) {
  d->overfile = opt_value();
  copy_field(d->userid, sizeof d->userid, slot(KZ_P_ID, 1), 8);
  copy_field(d->userpaswd, sizeof d->userpaswd, slot(KZ_P_ID, 2), 8);
}

// Casts TargetFile by TargetFileType, so the caller must have set the type and provided a block of
// the matching KZ_Parm_GetFileDataSize. Only the destination, the option and the log-on are
// filled; the target's drawing name is not touched here.
void fill_target(_kz_convert_file* f) {
  switch (f->TargetFileType) {
    case KZ_TYPE_VG: {
      auto* t = static_cast<_kz_vg*>(f->TargetFile);
      fill_privilege(t);
      copy_field(t->vol, sizeof t->vol, slot(KZ_P_TO_VG, 1), 4);
      copy_field(t->group, sizeof t->group, slot(KZ_P_TO_VG, 2), 4);
      copy_field(t->user, sizeof t->user, slot(KZ_P_TO_VG, 3), 6);
      break;
    }
    case KZ_TYPE_OS: {
      auto* t = static_cast<_kz_os*>(f->TargetFile);
      fill_privilege(t);
      copy_field(t->host, sizeof t->host, slot(KZ_P_TO_OS, 1), 32);
      copy_field(t->path, sizeof t->path, slot(KZ_P_TO_OS, 2), 1024);
      break;
    }
    default: {
      auto* t = static_cast<_kz_file*>(f->TargetFile);
      t->overfile = opt_value();
      const int32_t row = row_of_type(kTargets, std::size(kTargets), f->TargetFileType, KZ_P_TO_DXF);
      copy_field(t->path, sizeof t->path, slot(row, 1), 1024);
      break;
    }
  }
}

// ---- Queue state ----------------------------------------------------------------------------
int32_t SAVE_FIRST = 1;
int32_t SAVE_RET;
int32_t SAVE_QUE;
que_handle* SAVE_HANDLE;
int32_t SAVE_TYPE = 100;
// One-based number of the entry now held in SAVE_DRAW and SAVE_FILE, counting only entries of kind
// SAVE_TYPE; 0 means none has been read since the file was opened.
int32_t SAVE_NO;
que_draw SAVE_DRAW;
que_file SAVE_FILE;
char queue_path[KZ_PATH_SIZE];

// Reads entries until the n-th of the first entry's kind. 1, 0 at the end, 1032.
int32_t queue_seek(int32_t n) {
  if (!SAVE_HANDLE) return 0;  // closed: never read again
  // The reader only moves forward, so an earlier entry is reached by reopening the file and
  // counting again from the start. Asking for the current number reads nothing and keeps the saved
  // records.
  if (n < SAVE_NO) {
    QUE_que_FileClose(SAVE_HANDLE);
    SAVE_HANDLE = QUE_que_FileOpen(queue_path, 1);
    SAVE_NO = 0;
    std::memset(&SAVE_DRAW, 0, sizeof SAVE_DRAW);
    std::memset(&SAVE_FILE, 0, sizeof SAVE_FILE);
    if (!SAVE_HANDLE) return KZ_RC_QUE_READ;
  }
  while (SAVE_NO < n) {
    int32_t kind = 0;
    // Read into locals first, so that a skipped entry or the end of the file leaves the last
    // accepted records in place.
    que_draw draw;
    que_file file;
    const int32_t rc = QUE_que_GetDraw(SAVE_HANDLE, &kind, &draw, &file);
    if (rc == QUE_EOF) return 0;
    // Malformed entries and entries of another kind are passed over without being counted. If the
    // kinds run A, B, A and the first entry set A, n = 2 yields the third entry.
    if (rc == QUE_FORMAT_ERROR || (rc == QUE_OK && kind != SAVE_TYPE)) continue;
    if (rc != QUE_OK) return KZ_RC_QUE_READ;  // a read error ends the search
    SAVE_DRAW = draw;
    SAVE_FILE = file;
    ++SAVE_NO;
  }
  return 1;
}

}  // namespace

// ---- Table -----------------------------------------------------------------------------------

int32_t KZ_Parm_Settbl(void) {
  // Clears the slot pointers and counts as well, so values read before this call are gone.
  // Parameters must therefore be read after the table is built.
  std::memset(DMN_PARM, 0, sizeof DMN_PARM);
  _dmn_parmtable& head = DMN_PARM[0];
  // In row 0 keycnt holds the number of rows; in the other rows it counts keywords, so DM, with a
  // single keyword, ends with 1.
  head.keycnt = KZ_PARM_ROWS;
  char exe[KZ_DLL_PATH_MAX + 1] = "";
  const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
  const char* base = exe;
  for (const char* p = exe; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  char name[48] = "";
  // A return equal to the buffer size means the path was cut, so the name is then left empty and
  // the fixed header text is used. Otherwise "C:\VG\CONV.EXE" gives "CONV".
  if (n > 0 && n < sizeof exe) vgk_batch_copy(name, base, sizeof name);
  if (char* dot = std::strrchr(name, '.')) *dot = '\0';
  char date[32];
  KZ_Parm_GetCompileDate(date);
  if (name[0])
    std::snprintf(head.text, sizeof head.text, " %.42s %.31s    ", name, date);
  else
    std::snprintf(head.text, sizeof head.text, " COMMAND-->VG TRANSLATOR %s    ", date);
  for (int32_t r = 1; r <= KZ_PARM_ROWS; ++r) {
    const RowDef& d = kRows[r - 1];
    _dmn_parmtable& row = DMN_PARM[r];
    for (const char* k : d.keywords)
      if (k) vgk_batch_copy(row.keyword[row.keycnt++], k, DMN_KEYWORD_SIZE);
    vgk_batch_copy(row.text, d.text, sizeof row.text);
    row.status = 1;
    row.myChecker = d.checker;
    row.Parmdata.howMany = d.howMany;
    row.Parmdata.howLong = d.howLong;
  }
  _bat_parmhead* h = DMN_dmnbat1_parms_gettblhd();
  h->Parmtbl = DMN_PARM;
  // Marks the table as built. wipe_passwords tests this flag and the table pointer, and builds the
  // table itself when it is called earlier.
  h->parm_flag = 1;
  return 1;
}

int32_t KZ_Parm_Init(void) { return DMN_dmnbat1_parms_init() == 1 ? 1 : 0; }
int32_t KZ_Parm_Term(void) { return DMN_dmnbat1_parms_term() == 1 ? 1 : 0; }

// Writes straight into the slots, without the checkers, and replaces what is there. It has to run
// after the slots exist and before the command line is read, or it would overwrite the user's
// choice. Rows without slot memory are skipped.
int32_t KZ_Parm_Default(void) {
  auto put = [](int32_t row, const char* value) {
    _idm_parmdata& s = DMN_PARM[row].Parmdata;
    if (!s.data) return;
    vgk_batch_copy(s.data, value, size_t(s.howLong));
    s.numUsed = 1;
    DMN_PARM[row].status = 1;
  };
  put(KZ_P_OPT, "1");
  put(KZ_P_V4WILD, "N");
  return 1;
}

void KZ_Parm_SetCompileDate(int32_t year, int32_t month, int32_t day) { Year = year, Month = month, Day = day; }

// Month and day are padded with a blank, not a zero: 2024, 3, 7 gives "(2024- 3- 7)". The buffer
// needs at least 13 bytes for a four-digit year.
void KZ_Parm_GetCompileDate(char* text) { std::sprintf(text, "(%4d-%2d-%2d)", int(Year), int(Month), int(Day)); }

// Reads back the product record that KZ_Init registers at start-up; version 5 with release 2 gives
// "V5R2".
int32_t KZ_Parm_getparm_version(char* text) {
  prodinit rec{};
  CFU_init_ProductInit(0, &rec);
  std::sprintf(text, "V%dR%d", int(rec.version), int(rec.release));
  return 1;
}

// Returns 1 even when no control file was given, and then leaves path untouched. The caller has to
// initialise the buffer, as KZ_Init_File does with an empty string.
int32_t KZ_Parm_GetCtlFilePath(char* path) {
  if (const char* s = slot(KZ_P_CTL, 1)) vgk_batch_copy(path, s, KZ_PATH_SIZE);
  return 1;
}

// KZ_Init_File stores the path here after KZ_CTL_Initial has worked on it, so the row afterwards
// counts as given even if the user left it out.
int32_t KZ_Parm_SetCtlFilePath(const char* path) {
  _idm_parmdata& s = DMN_PARM[KZ_P_CTL].Parmdata;
  if (!s.data) return 1;
  std::memset(s.data, 0, size_t(s.howLong));
  vgk_batch_copy(s.data, path, size_t(s.howLong));  // never past the slot
  s.numUsed = 1;
  DMN_PARM[KZ_P_CTL].status = 1;
  return 1;
}

// ---- Checkers ----------------------------------------------------------------------------------

// The path checkers refuse a value longer than the 128 characters a slot
// keeps (201 for a path row, 1037 for the control file) where a cut to 128
// would be the plain reading: the cut value names another folder or file,
// and the conversion would read or write there without a word. The control
// file's own bound stays: more than 1024 characters is 1037 as well.
int32_t KZ_Parm_ckparm_from_path(char* value, _idm_parmdata* s) {
  if (s->howMany != 1 || !s->data) return DMN_CK_NOSLOT;
  std::memset(s->data, 0, size_t(s->howLong));
  const size_t len = std::strlen(value);
  if (len == 0 || len >= 1025) return DMN_CK_PATH;
  IDM_idm1_strblnks_Strip_BlanksB(value);
  if (!value[0] || value[std::strspn(value, " ")] == '\0') return DMN_CK_PATH;
  if (std::strlen(value) > 128 || std::strlen(value) > size_t(s->howLong) - 1) return DMN_CK_PATH;
  vgk_batch_upper_name(value);
  vgk_batch_copy(s->data, value, size_t(s->howLong));
  s->numUsed = 1;
  return 1;
}

// Unlike the path checker it strips nothing and accepts an empty value, which then counts as
// given. The value is stored as typed.
int32_t KZ_Parm_ckparm_ctl(char* value, _idm_parmdata* s) {
  if (s->howMany != 1 || !s->data) return DMN_CK_NOSLOT;
  std::memset(s->data, 0, size_t(s->howLong));
  const size_t len = std::strlen(value);
  if (len > 1024 || len > 128 || len > size_t(s->howLong) - 1) return KZ_RC_CTL_LONG;
  vgk_batch_copy(s->data, value, size_t(s->howLong));
  s->numUsed = 1;
  return 1;
}

int32_t KZ_Parm_ckparm_dwg(char* value, _idm_parmdata* s) {
  const size_t len = std::strlen(value);
  if (len >= size_t(s->howLong)) return DMN_CK_DWGNAME;
  // NAME takes one value, so a repeated one replaces the first. DWG has howMany 0 and skips this,
  // so its names add up.
  if (s->howMany == 1 && s->numUsed > 0) s->numUsed = 0;
  const int32_t rc = DMN_dmnbat1_parms_reallocate(s, s->numUsed + 1);
  if (rc != 1) return rc;
  // Computed after the reallocation, which may move the data. For a third DWG name numUsed is 2,
  // so it goes to offset 2 * 1025 = 2050. numUsed is raised last, once the slot is filled.
  char* d = s->data + size_t(s->numUsed) * size_t(s->howLong);
  std::memset(d, 0, size_t(s->howLong));
  std::memcpy(d, value, len);
  ++s->numUsed;
  return 1;
}

// Makes the path of a row absolute. With the current directory "D:\WORK", "IN" becomes
// "D:\WORK\IN" and "\IN" becomes "D:\IN", as only the drive is taken. A path starting with '/' or
// having a colon as its second character is copied as it is. Returns 0 with an empty path when the
// row has no value.
int32_t KZ_Parm_getparm_from_path(int32_t row, char* path) {
  std::memset(path, 0, KZ_PATH_SIZE);
  const char* s = slot(row, 1);
  if (!s) return 0;
  if (s[0] == '/' || (s[0] && s[1] == ':')) {
    vgk_batch_copy(path, s, KZ_PATH_SIZE);
    return 1;
  }
  char cwd[KZ_PATH_SIZE] = "";
  SYS_file_getcwd(cwd, 0);
  const int n = s[0] == '\\' ? std::snprintf(path, KZ_PATH_SIZE, "%.2s%s", cwd, s)
                              : std::snprintf(path, KZ_PATH_SIZE, "%s\\%s", cwd, s);
  if (n < 0 || n >= KZ_PATH_SIZE) {  // a cut path would name another file
    std::memset(path, 0, KZ_PATH_SIZE);
    return 0;
  }
  return 1;
}

// Supplies a log-on for runs that name none. The placeholder is set as the current privilege and
// also passed through the normal argument parser, as "ID=$,$" by default, so that fill_privilege
// later finds it in the ID row like a typed value.
int32_t KZ_Parm_getparm_id_os(int32_t row, int32_t* mode1, int32_t* mode2) {
  const char c = placeholder_char();
  _idm_privelege priv{};
  priv.userid[0] = c;
  priv.password[0] = c;
  IDM_idm_system_setprivilege_nocheck(&priv);
  char keyword[DMN_KEYWORD_SIZE] = "";
  DMN_dmnbat1_parms_getkeyword(row, 1, keyword);
  char arg[DMN_KEYWORD_SIZE + 8];
  std::snprintf(arg, sizeof arg, "%s=%c,%c", keyword, c, c);
  char* args[1] = {arg};
  DMN_dmnbat1_parms_setparm(1, args);
  *mode1 = 0;
  *mode2 = 1;
  return 1;
}

// ---- Command line --------------------------------------------------------------------------------

namespace {

// The password of a log-on argument (ID=userid,password), once taken, is
// wiped in the argument vector: it would otherwise stay readable in the
// process's command line for the whole run.
void wipe_passwords(int32_t argc, char** argv) {
  const _bat_parmhead* head = DMN_dmnbat1_parms_gettblhd();
  if (head->parm_flag != 1 || !head->Parmtbl) KZ_Parm_Settbl();  // the keywords to look for
  for (int32_t a = 0; a < argc; ++a) {
    char* eq = argv[a] ? std::strchr(argv[a], '=') : nullptr;
    if (!eq) continue;
    const size_t keylen = size_t(eq - argv[a]);
    bool id = false;
    for (int32_t k = 1; k <= 2 && !id; ++k) {
      char keyword[DMN_KEYWORD_SIZE] = "";
      // The whole key must match, in either case: "id=SMITH,SECRET" matches the two-letter
      // keyword, while "IDX=..." does not because the lengths differ. Everything after the first
      // comma is wiped; the user id stays, and an argument without a comma is left alone.
      id = DMN_dmnbat1_parms_getkeyword(KZ_P_ID, k, keyword) && keyword[0] && std::strlen(keyword) == keylen &&
           strncasecmp(argv[a], keyword, keylen) == 0;
    }
    if (char* comma = id ? std::strchr(eq + 1, ',') : nullptr) vgw_secret_wipe(comma + 1);
  }
}

}  // namespace

void vgk_batch_wipe_passwords(int32_t argc, char** argv) { wipe_passwords(argc, argv); }

// Returns 1 for a consistent command line, 0 for a general refusal and otherwise a specific code.
// KZ_Init_Parm passes on only KZ_RC_PARM_FILE and turns the other failures into KZ_RC_PARM.
int32_t KZ_Parm_Setparm(int32_t argc, char** argv) {
  if (argc <= 0) return 0;
  DMN_dmnbat1_parms_setparm(argc, argv);
  // Must come after the parser has taken the values, or an empty password would be stored.
  wipe_passwords(argc, argv);

  int32_t bad = 0, status = 0;
  if (!DMN_dmnbat1_parms_chkparm(&bad, &status)) {
    if (bad == KZ_P_PARM) return status == DMN_CK_NESTED ? 2011 : KZ_RC_PARM_FILE;
    if (bad == KZ_P_MSG) return 2009;
    return 0;
  }

  const bool que = used(KZ_P_QUE);
  // Exactly one source is allowed, and the queue file counts as one: QUE with FROM_DXF makes 2 and
  // is refused.
  if (given_count(kSources, std::size(kSources)) + (que ? 1 : 0) != 1) return 0;
  int32_t source_row = 0, target_row = 0;
  const int32_t source = first_given(kSources, std::size(kSources), &source_row);
  // A VG source holds volume, group and user, not a path, so it is left alone. An OS row keeps its
  // path in slot 2, which is stripped of blanks but gets no separator.
  if (!que && source != KZ_TYPE_VG) finish_path(source_row, source == KZ_TYPE_OS ? 2 : 1, source != KZ_TYPE_OS);

  if (!que) {
    // BY only makes sense for a VG source. When it is absent, D is supplied through the parser as
    // if typed, and D in turn requires a drawing name for VG. G and U select whole sets, so a
    // drawing name beside them is refused.
    if (used(KZ_P_BY) && source != KZ_TYPE_VG) return 0;
    if (!used(KZ_P_BY)) {
      char by[] = "BY=D";
      char* args[1] = {by};
      DMN_dmnbat1_parms_setparm(1, args);
    }
    if (source == KZ_TYPE_VG) {
      const char* by = slot(KZ_P_BY, 1);
      const bool dwg = used(KZ_P_DWG);
      if (by && by[0] == 'D' && !dwg) return 0;
      if (by && (by[0] == 'G' || by[0] == 'U') && dwg) return 0;
    }
  }

  if (given_count(kTargets, std::size(kTargets)) != 1) return 0;
  const int32_t target = first_given(kTargets, std::size(kTargets), &target_row);
  if (target != KZ_TYPE_VG) finish_path(target_row, target == KZ_TYPE_OS ? 2 : 1, target != KZ_TYPE_OS);

  // Without a VG side a log-on is optional, so the placeholder fills the ID row. This also applies
  // to a queue file, since FROM_VG is not used there even if the entries are VG drawings.
  if (!used(KZ_P_FROM_VG) && !used(KZ_P_TO_VG) && !used(KZ_P_ID)) {
    int32_t m1 = 0, m2 = 0;
    KZ_Parm_getparm_id_os(KZ_P_ID, &m1, &m2);
  }
  if (const char* dm = slot(KZ_P_DM, 1); dm && dm[0]) {
    const int32_t rc = DMN_dmnbat1_check_dm(dm);
    if (rc != 1) return rc;
  }
  const bool name = used(KZ_P_NAME), rpa = used(KZ_P_RPA);
  if (name && rpa) return 0;
  // Renaming needs one plain drawing name and a transfer between a store (VG or OS) and one of the
  // listed file types. FROM_VG with TO_DXF passes; FROM_DXF with TO_DWG has no store side, and
  // TO_IGS is not a listed type, so both are refused.
  if (name) {
    if (!used(KZ_P_DWG) || que) return 0;
    const bool from_store = source == KZ_TYPE_VG || source == KZ_TYPE_OS;
    const bool to_store = target == KZ_TYPE_VG || target == KZ_TYPE_OS;
    if (!((from_store && is_file_type_for_name(target)) || (to_store && is_file_type_for_name(source)))) return 0;
    if (KZ_Parm_GetNum() > 1) return 0;
    const char* dwg = slot(KZ_P_DWG, 1);
    if (dwg && std::strpbrk(dwg, "*?")) return 0;
  }
  if (rpa) {
    if (source != KZ_TYPE_VG || !is_file_type_for_name(target)) return 0;
    if (DMN_dmnbat1_check_rpa(slot(KZ_P_RPA, 1)) != 1) return 0;
  }
  // Compares the first slots exactly, including case; a row without a value matches nothing. It
  // stops one file from serving as two of parameter, message and queue file.
  auto same = [](int32_t a, int32_t b) {
    const char *x = slot(a, 1), *y = slot(b, 1);
    return x && y && std::strcmp(x, y) == 0;
  };
  if (same(KZ_P_PARM, KZ_P_MSG)) return 2001;
  if (same(KZ_P_PARM, KZ_P_QUE)) return 2003;
  if (same(KZ_P_QUE, KZ_P_MSG)) return 2002;
  return 1;
}

// ---- Requests -------------------------------------------------------------------------------------

int32_t KZ_Parm_GetNum(void) {
  if (used(KZ_P_QUE)) return KZ_Parm_GetNum_Queue();
  if (used(KZ_P_FROM_VG)) {
    const char* by = slot(KZ_P_BY, 1);
    // A selection by group or user is one request whose names are wildcards, so it counts as 1
    // however many drawings match.
    if (by && by[0] && by[0] != 'D') return 1;
  }
  return DMN_dmnbat1_parms_used(KZ_P_DWG);
}

// The entry number is ignored: all entries of a run share one source type.
int32_t KZ_Parm_GetSourceFileType(int32_t) {
  if (used(KZ_P_QUE)) return KZ_Parm_GetFileType_Queue(0);
  return first_given(kSources, std::size(kSources), nullptr);
}

int32_t KZ_Parm_GetTargetFileType(int32_t) { return first_given(kTargets, std::size(kTargets), nullptr); }

// VG and OS entries both use the VG model converter, so KZ_Dll_Load looks up one type for the two.
// Other types are their own key.
static int32_t as_model(int32_t type) { return type == KZ_TYPE_VG || type == KZ_TYPE_OS ? KZ_TYPE_VGMODEL : type; }
int32_t KZ_Parm_GetImportFileType(void) { return as_model(KZ_Parm_GetSourceFileType(0)); }
int32_t KZ_Parm_GetExportFileType(void) { return as_model(KZ_Parm_GetTargetFileType(0)); }

int32_t KZ_Parm_GetFileDataSize(int32_t type) {
  if (type == KZ_TYPE_VGMODEL || type == KZ_TYPE_VG) return int32_t(sizeof(_kz_vg));
  if (type == KZ_TYPE_OS) return int32_t(sizeof(_kz_os));
  return int32_t(sizeof(_kz_file));
}

// Fills both blocks of entry no, counted from 0, while slots and queue entries count from 1. The
// caller must have set both file types and provided blocks of matching size. Returns 1 when filled
// and 0 when the number is out of range or the queue has ended; a queue can also return an error
// code.
int32_t KZ_Parm_GetFileData(int32_t no, _kz_convert_file* f) {
  if (used(KZ_P_QUE)) return KZ_Parm_GetFileData_Queue(no + 1, f);
  if (no < 0 || no + 1 > KZ_Parm_GetNum()) return 0;
  char name[KZ_PATH_SIZE] = "";
  if (const char* d = slot(KZ_P_DWG, no + 1)) vgk_batch_copy(name, d, sizeof name);
  // The DM character stands for a blank in drawing names: with DM=_ the name "A_B" becomes "A B".
  // Only the local copy changes, so the row can be read again for the next request.
  if (const char* dm = slot(KZ_P_DM, 1); dm && dm[0])
    IDM_idm1_idmstr_replace(name, static_cast<unsigned char>(dm[0]), ' ');
  int32_t by = 0;
  DMN_dmnbat1_getparm_by(KZ_P_BY, &by);

  switch (f->SourceFileType) {
    case KZ_TYPE_VG: {
      auto* s = static_cast<_kz_vg*>(f->SourceFile);
      fill_privilege(s);
      copy_field(s->vol, sizeof s->vol, slot(KZ_P_FROM_VG, 1), 4);
      const char* group = slot(KZ_P_FROM_VG, 2);
      const char* user = slot(KZ_P_FROM_VG, 3);
      // The value of by decides how much of the name is given: 1 leaves group, user and drawing as
      // wildcards, 2 fixes the group, 4 fixes group and user. Any other value, including the
      // initial 0, takes the full name with the drawing from the DWG row.
      if (by == 1) {
        std::strcpy(s->group, "*"), std::strcpy(s->user, "*"), std::strcpy(s->dwg, "*");
      } else if (by == 2) {
        copy_field(s->group, sizeof s->group, group, 4);
        std::strcpy(s->user, "*"), std::strcpy(s->dwg, "*");
      } else if (by == 4) {
        copy_field(s->group, sizeof s->group, group, 4);
        copy_field(s->user, sizeof s->user, user, 6);
        std::strcpy(s->dwg, "*");
      } else {
        copy_field(s->group, sizeof s->group, group, 4);
        copy_field(s->user, sizeof s->user, user, 6);
        copy_field(s->dwg, sizeof s->dwg, name, 1024);
      }
      IDM_idm1_idmstr_strupr(s->dwg);
      break;
    }
    case KZ_TYPE_OS: {
      auto* s = static_cast<_kz_os*>(f->SourceFile);
      fill_privilege(s);
      copy_field(s->host, sizeof s->host, slot(KZ_P_FROM_OS, 1), 32);
      copy_field(s->path, sizeof s->path, slot(KZ_P_FROM_OS, 2), 1024);
      copy_field(s->dwg, sizeof s->dwg, name, 1024);
      break;
    }
    default: {
      auto* s = static_cast<_kz_file*>(f->SourceFile);
      s->overfile = opt_value();
      const int32_t row = row_of_type(kSources, std::size(kSources), f->SourceFileType, KZ_P_FROM_DXF);
      copy_field(s->path, sizeof s->path, slot(row, 1), 1024);
      copy_field(s->dwg, sizeof s->dwg, name, 1024);
      break;
    }
  }
  fill_target(f);
  return 1;
}

// ---- Queue -------------------------------------------------------------------------------------------

int32_t KZ_Parm_OpenQueueFile(void) {
  // Must first be called after the command line is read: a call before that would find no QUE row
  // and keep "no queue" for the whole process.
  if (!SAVE_FIRST) return SAVE_RET;
  SAVE_FIRST = 0;
  std::memset(&SAVE_DRAW, 0, sizeof SAVE_DRAW);
  std::memset(&SAVE_FILE, 0, sizeof SAVE_FILE);
  SAVE_NO = 0;
  if (!used(KZ_P_QUE)) return SAVE_RET = 1;
  SAVE_QUE = 1;
  char name[KZ_PATH_SIZE] = "";
  if (!DMN_dmnbat1_getparm_queue(KZ_P_QUE, name)) return SAVE_RET = KZ_RC_QUE_NAME;
  vgk_batch_copy(queue_path, name, sizeof queue_path);
  SAVE_HANDLE = QUE_que_FileOpen(name, 1);
  if (!SAVE_HANDLE) return SAVE_RET = KZ_RC_QUE_OPEN;
  int32_t kind = 0;
  // The first entry is read at once because its kind fixes the type of the whole run. An empty
  // queue or a malformed first entry is therefore an error here, while queue_seek treats the end
  // as normal and skips malformed entries.
  if (QUE_que_GetDraw(SAVE_HANDLE, &kind, &SAVE_DRAW, &SAVE_FILE) != QUE_OK) return SAVE_RET = KZ_RC_QUE_READ;
  SAVE_TYPE = kind;
  SAVE_NO = 1;
  return SAVE_RET = 1;
}

// Can be repeated, or called with no queue open. The stored result stays, so the file is not
// opened again, and a later request that reaches queue_seek gets 0, the same as at the end.
int32_t KZ_Parm_CloseQueueFile(void) {
  if (SAVE_HANDLE) QUE_que_FileClose(SAVE_HANDLE);
  SAVE_HANDLE = nullptr;
  return 1;
}

int32_t KZ_Parm_GetNum_Queue(void) {
  KZ_Parm_OpenQueueFile();
  // Says 1 for a queue of any length, since the entries are not counted in advance. The end shows
  // when KZ_Parm_GetFileData_Queue returns 0.
  return SAVE_QUE ? 1 : 0;
}

int32_t KZ_Parm_GetFileType_Queue(int32_t) {
  KZ_Parm_OpenQueueFile();
  return SAVE_TYPE == QUE_KIND_DRAW ? KZ_TYPE_VG : KZ_TYPE_OS;
}

int32_t KZ_Parm_GetFileData_Queue(int32_t no, _kz_convert_file* f) {
  if (const int32_t rc = KZ_Parm_OpenQueueFile(); rc != 1) return rc;
  // A block prepared for the other type would be cast wrongly below, so this is refused. The error
  // is kept in SAVE_RET, which makes later requests fail too.
  if (f->SourceFileType != KZ_Parm_GetFileType_Queue(0)) return SAVE_RET = KZ_RC_QUE_READ;
  if (const int32_t rc = queue_seek(no); rc != 1) return rc;
  if (f->SourceFileType == KZ_TYPE_VG) {
    auto* s = static_cast<_kz_vg*>(f->SourceFile);
    fill_privilege(s);
    copy_field(s->vol, sizeof s->vol, SAVE_DRAW.Volume, 4);
    copy_field(s->group, sizeof s->group, SAVE_DRAW.Group, 4);
    copy_field(s->user, sizeof s->user, SAVE_DRAW.User, 6);
    copy_field(s->dwg, sizeof s->dwg, SAVE_DRAW.Dwgid, 20);
  } else {
    auto* s = static_cast<_kz_os*>(f->SourceFile);
    fill_privilege(s);
    copy_field(s->host, sizeof s->host, SAVE_FILE.Host, 32);
    copy_field(s->path, sizeof s->path, SAVE_FILE.Direct, 1024);
    copy_field(s->dwg, sizeof s->dwg, SAVE_FILE.Fileid, 24);
  }
  fill_target(f);
  return 1;
}
