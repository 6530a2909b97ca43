// Batch parameter table: keyword=value arguments matched against the rows
// of the owner's table, checked by each row's checker and kept in fixed-length
// value slots; parameter files named by the PARM row; and the small file
// layer of parameter and message files.
//
// State: ParmHead (the table of the process) and the close counter of the
// file traces. Invariants:
//   1. Nothing but DMN_dmnbat1_parms_gettblhd and _gettext acts while
//      parm_flag is not 1.
//   2. A slot is always terminated within its howLong bytes.
//   3. The PARM row's howMany is the parameter-file depth: 1 outside a file,
//      and back to 1 after every file (a refused nested PARM included).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch_int.h"
#include "dmnbat.h"
#include "idmutil.h"
#include "prodinit.h"
#include "subcore.h"
#include "syscode.h"
#include "win/crt.h"

namespace {

// Keeps the one table of the process and moves argument values through it. Once the owner has
// filled the table and set parm_flag to 1, init gives the rows their slots, setparm splits each
// argument and hands the value to the checker of the matching row, and the get, mod and chk calls
// work on what the checkers stored, until term frees the slots. A parameter file takes the same
// path again: its checker calls setparm for each line read, so setparm is re-entered while an
// outer call is still looping over the same table.
_bat_parmhead ParmHead;
int32_t close_trace_counter;

bool table_ready() { return ParmHead.parm_flag == 1 && ParmHead.Parmtbl; }

// Row 0 is a header whose keycnt is the number of rows; in rows 1 to N the same field counts the
// keywords of that row. Loops therefore run from 1 to row_count() inclusive.
int32_t row_count() { return ParmHead.Parmtbl->keycnt; }

// Row keyid (1 to N), or null.
_dmn_parmtable* row(int32_t keyid) {
  if (!table_ready() || keyid < 1 || keyid > row_count()) return nullptr;
  return &ParmHead.Parmtbl[keyid];
}

// Slots count from 1 and lie back to back: with howLong 9, slot 3 starts at byte 18. Nothing is
// checked here, so callers first test slot against numUsed and data against null.
char* slot_at(_idm_parmdata* store, int32_t slot) {
  return store->data + size_t(slot - 1) * size_t(store->howLong);
}

bool debug_files() { return (IDM_idm_idmerr_query_debug() & 2) != 0; }

}  // namespace

_dmn_parmtable* vgk_batch_row(int32_t keyid) { return row(keyid); }

// The result points into the row's own storage and is no copy, so it must not be kept across a
// reallocate or term of that row.
const char* vgk_batch_slot(int32_t keyid, int32_t slot) {
  _dmn_parmtable* p = row(keyid);
  if (!p || slot < 1 || slot > p->Parmdata.numUsed || !p->Parmdata.data) return nullptr;
  return slot_at(&p->Parmdata, slot);
}

char vgk_batch_separator() {
  // vgk_batch_upper_name tests the same set of product types, so a change to the set has to be
  // made in both places.
  const int32_t type = CFU_init_prodtype();
  return type == 35 || (type >= 39 && type <= 41) ? '\\' : '/';
}

void vgk_batch_upper_name(char* name) {
  const int32_t type = CFU_init_prodtype();
  if ((type == 35 || (type >= 39 && type <= 41)) && name[0] != '/') IDM_idm1_idmstr_strupr(name);
}

// Cuts a line to size - 1 characters and discards the rest, so that the next call starts on a new
// line. The callers take the result as 0 for a line, -1 for the end of the file and other values
// as a read error.
int32_t vgk_batch_getline(SFILE* handle, char* buffer, int32_t size) {
  const int32_t rc = SYS_file_getln(handle, buffer, size);
  // A line table already keeps at most one cut piece of every line.
  if (rc != 0 || handle->onMemory || int32_t(std::strlen(buffer)) < size - 1) return rc;
  // A full buffer: the line may go on. Drop the rest in pieces.
  char rest[DMN_LINE_SIZE];
  for (;;) {
    const int32_t more = SYS_file_getln(handle, rest, int32_t(sizeof rest));
    if (more == 1) return 1;
    // The end of the file met while dropping the rest still returns 0, because the first piece is
    // already in buffer and has to reach the caller.
    if (more != 0 || std::strlen(rest) < sizeof rest - 1) return 0;
  }
}

// ---- Table ----------------------------------------------------------------------------

_bat_parmhead* DMN_dmnbat1_parms_gettblhd(void) { return &ParmHead; }

int32_t DMN_dmnbat1_parms_allocate(_idm_parmdata* store, int32_t count) {
  // The product is formed in 64 bits so that it cannot wrap before it is compared with INT32_MAX.
  const int64_t size = int64_t(count) * store->howLong;
  // A row without a value length needs no storage. This counts as success with data left as it
  // was, which is why init tests data before clearing it.
  if (size <= 0) return DMN_OK;
  if (size > INT32_MAX) return DMN_NO_MEMORY;
  store->data = static_cast<char*>(C_subcore_malloc(int32_t(size)));
  return store->data ? DMN_OK : DMN_NO_MEMORY;
}

int32_t DMN_dmnbat1_parms_reallocate(_idm_parmdata* store, int32_t count) {
  const int64_t size = int64_t(count) * store->howLong;
  if (size <= 0 || size > INT32_MAX) return DMN_NO_MEMORY;
  char* grown = static_cast<char*>(C_subcore_realloc(store->data, int32_t(size)));
  if (!grown) return DMN_NO_MEMORY;
  // The pointer is replaced only after success, so a failed call does not lose the old one.
  store->data = grown;
  return DMN_OK;
}

void DMN_dmnbat1_parms_free(_idm_parmdata* store) {
  C_subcore_free(store->data);
  // vgk_batch_slot, getparm and modparm test data for null, so after term they refuse the row
  // although numUsed is unchanged.
  store->data = nullptr;
}

int32_t DMN_dmnbat1_parms_init(void) {
  if (!table_ready()) return 0;
  for (int32_t r = 1; r <= row_count(); ++r) {
    _idm_parmdata* store = &ParmHead.Parmtbl[r].Parmdata;
    const int32_t count = store->howMany > 0 ? store->howMany : 1;
    // A failure stops at this row. The rows before it keep their storage until term frees them.
    if (DMN_dmnbat1_parms_allocate(store, count) != DMN_OK) return DMN_NO_MEMORY;
    if (store->data) std::memset(store->data, 0, size_t(count) * size_t(store->howLong));
  }
  return DMN_OK;
}

int32_t DMN_dmnbat1_parms_term(void) {
  if (!table_ready()) return 0;
  for (int32_t r = 1; r <= row_count(); ++r) DMN_dmnbat1_parms_free(&ParmHead.Parmtbl[r].Parmdata);
  return DMN_OK;
}

// Splits at the first '=', so "A=B=C" gives keyword A and value B=C. A missing '=', a keyword that
// is too long or a value that is too long returns 0 before either output is written.
int32_t DMN_dmnbat1_parms_break(const char* arg, char* keyword, char* value) {
  const char* eq = std::strchr(arg, '=');
  if (!eq) return 0;
  const size_t keylen = size_t(eq - arg);
  if (keylen > DMN_KEYWORD_SIZE - 1) return 0;
  if (std::strlen(eq + 1) > DMN_VALUE_MAX) return 0;
  std::memcpy(keyword, arg, keylen);
  keyword[keylen] = '\0';
  IDM_idm1_idmstr_strupr(keyword);
  SYS_code_systovg(value, eq + 1, DMN_VALUE_SIZE);
  return 1;
}

// Arguments take effect in table order, not in the order given: row 1 is matched against all of
// them before row 2. An argument that fits no keyword is passed over without an error.
int32_t DMN_dmnbat1_parms_setparm(int32_t count, char** args) {
  if (!table_ready()) return 0;
  char keyword[DMN_KEYWORD_SIZE];
  char value[DMN_VALUE_SIZE];
  for (int32_t r = 1; r <= row_count(); ++r) {
    _dmn_parmtable* p = &ParmHead.Parmtbl[r];
    const int32_t keycnt = p->keycnt < DMN_KEYWORDS ? p->keycnt : DMN_KEYWORDS;
    for (int32_t k = 0; k < keycnt; ++k) {
      for (int32_t a = 0; a < count; ++a) {
        // The argument is split anew for each keyword because a checker receives the value buffer
        // itself and may change it, as DMN_dmnbat1_ckparm_parm does with a file name.
        if (!args[a] || !DMN_dmnbat1_parms_break(args[a], keyword, value)) continue;
        if (std::strcmp(keyword, p->keyword[k]) != 0) continue;
        const int32_t rc = p->myChecker ? p->myChecker(value, &p->Parmdata) : DMN_OK;
        // Only the last result stays: a keyword given first with a bad and then with a good value
        // ends with DMN_OK, while times counts both.
        p->status = rc == DMN_OK ? DMN_OK : rc;
        ++p->times;
      }
    }
  }
  explicit_bzero(value, sizeof value);  // it may have held a password
  return DMN_OK;
}

// The buffer must hold howLong bytes, since all of them are written: the text first, then zeros.
int32_t DMN_dmnbat1_parms_getparm(int32_t keyid, int32_t slot, char* buffer) {
  _dmn_parmtable* p = row(keyid);
  if (!p || slot < 1 || slot > p->Parmdata.numUsed || !p->Parmdata.data) return 0;
  const char* s = slot_at(&p->Parmdata, slot);
  const size_t len = strnlen(s, size_t(p->Parmdata.howLong));
  std::memcpy(buffer, s, len);
  std::memset(buffer + len, 0, size_t(p->Parmdata.howLong) - len);
  return 1;
}

int32_t DMN_dmnbat1_parms_modparm(int32_t keyid, int32_t slot, const char* text) {
  _dmn_parmtable* p = row(keyid);
  if (!p || slot < 1 || slot > p->Parmdata.numUsed || !p->Parmdata.data) return 0;
  char* s = slot_at(&p->Parmdata, slot);
  // One byte is kept for the terminator: with howLong 9, a longer text is cut to 8 characters.
  const size_t len = strnlen(text, size_t(p->Parmdata.howLong) - 1);
  std::memset(s, 0, size_t(p->Parmdata.howLong));
  std::memcpy(s, text, len);
  return 1;
}

int32_t DMN_dmnbat1_parms_getkeyword(int32_t keyid, int32_t number, char* buffer) {
  _dmn_parmtable* p = row(keyid);
  if (!p || number < 1 || number > p->keycnt || number > DMN_KEYWORDS) return 0;
  vgk_batch_copy(buffer, p->keyword[number - 1], DMN_KEYWORD_SIZE);
  return 1;
}

int32_t DMN_dmnbat1_parms_gettext(int32_t keyid, char* buffer) {
  const _dmn_parmtable* t = ParmHead.Parmtbl;
  // Row 0 is allowed here, unlike in row(), so the text of the header can be read too.
  if (!t || keyid < 0 || keyid > t->keycnt) return 0;
  vgk_batch_copy(buffer, t[keyid].text, DMN_TEXT_SIZE);
  return 1;
}

int32_t DMN_dmnbat1_parms_chkparm(int32_t* keyid, int32_t* status) {
  if (!table_ready()) return 0;
  for (int32_t r = 1; r <= row_count(); ++r) {
    // The first failing row ends the search. A table that is not ready also returns 0 but leaves
    // keyid and status unset, so a caller that must tell the two apart presets them.
    if (ParmHead.Parmtbl[r].status != DMN_OK) {
      *keyid = r;
      *status = ParmHead.Parmtbl[r].status;
      return 0;
    }
  }
  return 1;
}

int32_t DMN_dmnbat1_parms_chkstatus(int32_t keyid) {
  const _dmn_parmtable* p = row(keyid);
  return p ? p->status : 0;
}

int32_t DMN_dmnbat1_parms_used(int32_t keyid) {
  const _dmn_parmtable* p = row(keyid);
  return p ? p->Parmdata.numUsed : 0;
}

int32_t DMN_dmnbat1_parms_version(char* buffer) {
  if (!table_ready()) return 0;
  prodinit rec{};
  CFU_init_ProductInit(0, &rec);
  std::sprintf(buffer, "V%dR%d", int(rec.version), int(rec.release));
  return DMN_OK;
}

// ---- Parameter files --------------------------------------------------------------------

int32_t DMN_dmnbat1_ckparm_parm(char* value, _idm_parmdata* store) {
  if (store->howMany > 1) {  // a PARM line inside a parameter file
    ++store->howMany;
    return DMN_CK_NESTED;
  }
  if (std::strlen(value) > 128) return DMN_CK_PARMFILE;
  if (!store->data || store->howLong < 1) return DMN_CK_NOSLOT;
  std::memset(store->data, 0, size_t(store->howLong));
  vgk_batch_upper_name(value);
  vgk_batch_copy(store->data, value, size_t(store->howLong));
  // The name is stored before the open, so it can be read from slot 1 even when the file cannot be
  // opened.
  store->numUsed = 1;

  SFILE* fh = DMN_dmnbat1_fileio_open(value, DMN_ACCESS_READ);
  if (!fh) return DMN_CK_PARMFILE;
  ++store->howMany;
  char line[DMN_LINE_SIZE];
  int32_t rc;
  while ((rc = DMN_dmnbat1_fileio_read(fh, line)) == 1) {
    IDM_idm1_strblnks_Strip_BlanksB(line);
    char* arg = line;
    DMN_dmnbat1_parms_setparm(1, &arg);
  }
  --store->howMany;
  DMN_dmnbat1_fileio_close(fh);
  if (store->howMany > 1) {  // a nested PARM was refused; the next PARM is read again
    store->howMany = 1;
    return DMN_CK_NESTED;
  }
  return rc == 0 ? int32_t(DMN_OK) : int32_t(DMN_CK_PARMFILE);
}

// ---- File layer -------------------------------------------------------------------------

SFILE* DMN_dmnbat1_fileio_open(const char* path, int32_t access) {
  const char* mode = access == DMN_ACCESS_READ     ? "r"
                     : access == DMN_ACCESS_UPDATE ? "r+"
                     : access == DMN_ACCESS_CREATE ? "w+t"
                     : access == DMN_ACCESS_APPEND ? "a+t"
                                                   : nullptr;
  SFILE* fh = mode && path ? SYS_file_open(path, mode, 0) : nullptr;
  if (!fh && debug_files()) std::printf("fileio open ERROR  filename %s\n", path ? path : "");
  return fh;
}

// Tries up to 1000 numbers upward from the current time value: with 57, the stem gets 0057.WRK,
// then 0058.WRK if that name is taken. On success the full name replaces the stem, so the caller's
// buffer needs DMN_WKSTEM_SIZE bytes.
SFILE* DMN_dmnbat1_fileio_wkopen(char* stem) {
  _idm_date now{};
  IDM_idm1_idmdate_localidmdate(&now);
  char name[DMN_WKSTEM_SIZE];
  for (int32_t i = 0; i < 1000; ++i) {
    const int n = std::snprintf(name, sizeof name, "%s%04d.WRK", stem, int(now.time + i));
    if (n < 0 || size_t(n) >= sizeof name) return nullptr;
    // Reserve the name: an existing file (or link) is never opened or truncated.
    const int fd = vgcrt_open(name, _O_CREAT | _O_EXCL | _O_WRONLY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    vgcrt_close(fd);
    SFILE* fh = SYS_file_open(name, "w+t", 0);
    if (!fh) return nullptr;
    std::memcpy(stem, name, size_t(n) + 1);
    return fh;
  }
  return nullptr;
}

int32_t DMN_dmnbat1_fileio_read(SFILE* handle, char* buffer) {
  const int32_t rc = vgk_batch_getline(handle, buffer, DMN_LINE_SIZE);
  // Turns the codes round for the callers' loops: a line gives 1 and the end of the file 0.
  return rc == 0 ? 1 : rc == -1 ? 0 : DMN_READ_ERROR;
}

int32_t DMN_dmnbat1_fileio_write(SFILE* handle, const char* text) {
  return SYS_file_putln(handle, text) == 0 ? DMN_OK : DMN_WRITE_ERROR;
}

int32_t DMN_dmnbat1_fileio_close(SFILE* handle) {
  if (SYS_file_close(handle) != 0) return 0;
  if (debug_files()) std::printf("fileio close %ld\n", long(--close_trace_counter));
  return 1;
}
