// The message writer of the batch programs: lines go to the message file
// (a named file or a numbered work file, written through the platform's
// text streams, in the code page) and to the console (in the terminal's
// character set), with the title, parameter echo and usage report formats.
//
// State: logType (bit 1 console, bit 2 file), the open message file (and a
// named file kept open beside a work file), the caller's line counter.
// Invariant: bit 2 of logType is set only while a message file is open.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "batch_int.h"
#include "cfinfo.h"
#include "dmnbat.h"
#include "sysvol.h"
#include "vvtbl.h"
#include "win/acpname.h"

namespace {

int32_t logType = DMN_LOG_CONSOLE;
SFILE* Sfile;
SFILE* named_beside_work;  // a named file opened together with a work file: kept open, unused
int32_t LineNo;

enum { LINE_SIZE = 4096 };

// A line built piece by piece; a piece that does not fit is cut.
struct Line {
  char text[LINE_SIZE] = "";
  size_t len = 0;
  [[gnu::format(printf, 2, 3)]] void add(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text + len, sizeof text - len, fmt, ap);
    va_end(ap);
    if (n > 0) len = std::min(sizeof text - 1, len + size_t(n));
  }
};

void close_files() {
  if (Sfile) DMN_dmnbat1_fileio_close(Sfile);
  if (named_beside_work) DMN_dmnbat1_fileio_close(named_beside_work);
  Sfile = nullptr;
  named_beside_work = nullptr;
  logType &= ~DMN_LOG_FILE;
}

// Slot n of a row, or "".
const char* slot_or_empty(int32_t keyid, int32_t n) {
  const char* s = vgk_batch_slot(keyid, n);
  return s ? s : "";
}

const char* first_keyword(int32_t keyid, char* buffer) {
  buffer[0] = '\0';
  DMN_dmnbat1_parms_getkeyword(keyid, 1, buffer);
  return buffer;
}

// Directory of the work volume for the message work file: the work volume's,
// or the system volume's when the work volume has no usable install directory.
const char* work_directory() {
  const int32_t vol = IDMINI_idm_cfinfo_cfgwvol();
  const char* dir = vol > 0 ? IDM_idm_vvtbl_vvname(vol, 2) : nullptr;
  if (!dir) return nullptr;
  const char* alias = IDM_idm_vvtbl_vvname(vol, 0);
  if (alias && CFU_init_chkdrv(alias, 8) == 0) return dir;
  char sys[8] = "";
  if (CFU_init_GetSvol(sys) != 0) return nullptr;
  const char letter[2] = {sys[0], '\0'};
  const int32_t svol = IDM_idm_vvtbl_vvfind(letter);
  return svol > 0 ? IDM_idm_vvtbl_vvname(svol, 2) : nullptr;
}

}  // namespace

int32_t DMN_dmnbat1_dmnlog_print(const char* text) {
  if (logType & DMN_LOG_FILE) {
    if (!Sfile || DMN_dmnbat1_fileio_write(Sfile, text) != DMN_OK) return DMN_LOG_WRITE_ERROR;
  }
  if (logType & DMN_LOG_CONSOLE) vgk_batch_console(text, "\n");
  return 1;
}

void vgk_batch_console(const char* text, const char* end) {
  std::fputs(vgw::terminal_from_acp(text).c_str(), stdout);
  std::fputs(end, stdout);
  std::fflush(stdout);
}

int32_t DMN_dmnbat1_dmnlog_puttext(const char* text) { return DMN_dmnbat1_dmnlog_print(text); }

int32_t DMN_dmnbat1_dmnlog_putmsg(int32_t number) {
  char text[DMN_MSG_SIZE];
  if (!vgk_batch_message(number, text)) return 1;  // no text: nothing is written
  return DMN_dmnbat1_dmnlog_print(text);
}

int32_t DMN_dmnbat1_dmnlog_init(int32_t option, int32_t, DMN_MESSAGE_FUNC func, char* name) {
  close_files();
  if (option & DMN_LOG_FILE) {
    Sfile = DMN_dmnbat1_fileio_open(name, option & DMN_LOG_APPEND ? DMN_ACCESS_APPEND : DMN_ACCESS_CREATE);
    if (!Sfile) return DMN_LOG_OPEN_ERROR;
    logType = DMN_LOG_FILE | (option & DMN_LOG_CONSOLE);
  } else {
    logType = option & DMN_LOG_CONSOLE;
  }
  if (option & DMN_LOG_WORKFILE) {
    const char* dir = work_directory();
    char stem[DMN_WKSTEM_SIZE];
    const int n = dir ? std::snprintf(stem, sizeof stem, "%s\\%s\\IDM", dir, "VGRAPH") : -1;
    SFILE* work = n > 0 && size_t(n) < sizeof stem ? DMN_dmnbat1_fileio_wkopen(stem) : nullptr;
    if (!work) {
      close_files();
      return DMN_LOG_OPEN_ERROR;
    }
    vgk_batch_copy(name, stem, DMN_MSG_PATH_SIZE);
    named_beside_work = Sfile;
    Sfile = work;
    logType |= DMN_LOG_FILE;
  }
  LineNo = 0;
  DMN_dmnbat1_dmnmsg_setmsgf(func);
  DMN_dmnbat1_dmnmsg_setlang(0);
  return 1;
}

int32_t DMN_dmnbat1_dmnlog_term(void) {
  close_files();
  return 1;
}

int32_t DMN_dmnbat1_dmnlog_delete(const char* name) { return SYS_file_delete(name, 0) == 0 ? 1 : 0; }

int32_t DMN_dmnbat1_dmnlog_shotitle(void) {
  char title[DMN_TEXT_SIZE] = "";
  DMN_dmnbat1_parms_gettext(0, title);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (now == std::time_t(-1) || !localtime_r(&now, &tm)) {
    now = std::time_t(2147483647);
    localtime_r(&now, &tm);
  }
  char when[64] = "";
  asctime_r(&tm, when);  // ends with a line end
  char line[LINE_SIZE];
  std::snprintf(line, sizeof line, "%s    %s\n", title, when);
  return DMN_dmnbat1_dmnlog_print(line);
}

int32_t DMN_dmnbat1_dmnlog_shoparm(const int32_t* keyids, int32_t count) {
  char keyword[DMN_KEYWORD_SIZE], line[LINE_SIZE];
  for (int32_t i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, " %-6.6s = %s", first_keyword(keyids[i], keyword), slot_or_empty(keyids[i], 1));
    if (DMN_dmnbat1_dmnlog_print(line) != 1) return DMN_LOG_WRITE_ERROR;
  }
  return 1;
}

int32_t DMN_dmnbat1_dmnlog_inputerr(const int32_t* keyids, int32_t count, int32_t mandatory) {
  for (int32_t number : {int32_t(DMN_MSG_EMPTY), 81, int32_t(DMN_MSG_EMPTY), 82})
    if (DMN_dmnbat1_dmnlog_putmsg(number) != 1) return DMN_LOG_WRITE_ERROR;
  for (int32_t i = 0; i < count; ++i) {
    char keywords[DMN_KEYWORDS][DMN_KEYWORD_SIZE];
    int32_t n = 0;
    if (!DMN_dmnbat1_getparm_keyword(keyids[i], keywords, &n)) return 1;
    char text[DMN_TEXT_SIZE] = "";
    DMN_dmnbat1_parms_gettext(keyids[i], text);
    const bool optional = i >= mandatory;
    Line line;
    line.add("%s%s", optional ? "[" : "", keywords[0]);
    for (int32_t k = 1; k < n; ++k) line.add("(%s)", keywords[k]);
    line.add("=%s%s", text, optional ? "]" : "");
    if (DMN_dmnbat1_dmnlog_print(line.text) != 1) return DMN_LOG_WRITE_ERROR;
  }
  return 1;
}

int32_t DMN_dmnbat1_dmnlog_shofrom(int32_t keyid) {
  char keyword[DMN_KEYWORD_SIZE];
  Line line;
  line.add(" %-6.6s = %s", first_keyword(keyid, keyword), slot_or_empty(keyid, 1));
  if (const char* group = vgk_batch_slot(keyid, 2)) {
    line.add(":%s", group);
    if (const char* user = vgk_batch_slot(keyid, 3)) line.add(",%s", user);
  }
  return DMN_dmnbat1_dmnlog_print(line.text);
}

int32_t DMN_dmnbat1_dmnlog_shodwg(int32_t keyid) {
  char keyword[DMN_KEYWORD_SIZE], line[LINE_SIZE];
  std::snprintf(line, sizeof line, " %-6.6s = %s", first_keyword(keyid, keyword), slot_or_empty(keyid, 1));
  if (DMN_dmnbat1_dmnlog_print(line) != 1) return DMN_LOG_WRITE_ERROR;
  for (int32_t n = 2; const char* s = vgk_batch_slot(keyid, n); ++n) {
    std::snprintf(line, sizeof line, "          %s", s);
    if (DMN_dmnbat1_dmnlog_print(line) != 1) return DMN_LOG_WRITE_ERROR;
  }
  return 1;
}

int32_t DMN_dmnbat1_dmnlog_shotype(int32_t keyid) { return DMN_dmnbat1_dmnlog_shodwg(keyid); }

// " KEYWORD = a,b,c" with the first `slots` slots that are set.
static int32_t show_joined(int32_t keyid, int32_t slots) {
  char keyword[DMN_KEYWORD_SIZE];
  Line line;
  line.add(" %-6.6s = ", first_keyword(keyid, keyword));
  for (int32_t n = 1; n <= slots; ++n) {
    const char* s = vgk_batch_slot(keyid, n);
    if (!s) break;
    line.add("%s%s", n > 1 ? "," : "", s);
  }
  return DMN_dmnbat1_dmnlog_print(line.text);
}

int32_t DMN_dmnbat1_dmnlog_shomsg(int32_t keyid) { return show_joined(keyid, 3); }
int32_t DMN_dmnbat1_dmnlog_shoopt(int32_t keyid) { return show_joined(keyid, 2); }

int32_t DMN_dmnbat1_dmnlog_getlineno(void) { return LineNo; }

int32_t DMN_dmnbat1_dmnlog_setlineno(int32_t line) {
  LineNo = line;
  return 1;
}

int32_t DMN_dmnbat1_dmnlog_pagefeed(int32_t line) {
  if (line == 0 || LineNo == 0) return 1;
  return DMN_dmnbat1_dmnlog_print("\f");
}
