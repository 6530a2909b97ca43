// Helpers shared by the batch area's files (not exported).
#pragma once
#include <cstring>

#include "sysfile.h"
#include "vgk_types.h"

// The next line of a text file, cut to size - 1 characters; the rest of a
// longer line is read and dropped, so that it never comes back as a line of
// its own. SYS_file_getln's codes: 0, -1 at the end, 1 on error.
int32_t vgk_batch_getline(SFILE* handle, char* buffer, int32_t size);

// Upper-cases a file name given as a parameter when this build does so
// (product types 35 and 39 to 41), except a native path ("/..."), whose case
// is part of the name on this platform.
void vgk_batch_upper_name(char* name);

// Bounded copy: at most size - 1 bytes of src, always terminated.
inline void vgk_batch_copy(char* dst, const char* src, size_t size) {
  const size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

struct _dmn_parmtable;
// Row keyid (1 to N) of a ready table, or null.
_dmn_parmtable* vgk_batch_row(int32_t keyid);
// The text of a used slot (1-based) of a row, or null.
const char* vgk_batch_slot(int32_t keyid, int32_t slot);

// Writes `text` and then `end` to the console (standard output) in the
// terminal's character set, and flushes it. Texts are kept in the code
// page; the message file keeps them so.
void vgk_batch_console(const char* text, const char* end);

// The text of a message number in the current language (numbers above 200
// from the program's message function); false when there is none.
bool vgk_batch_message(int32_t number, char* text);

struct _kz_ctl_parm;
// The default and the value function of the control-file keyword of table
// row `row`, and the release of a value's mapping array.
void vgk_kzctl_default(int32_t row);
void vgk_kzctl_parse(int32_t row, char* text);
void vgk_kzctl_free(_kz_ctl_parm* value);

// Wipes the password of every log-on argument (ID=userid,password) in
// argv[0 .. argc - 1] (the parameter table is set up for it when it is not).
void vgk_batch_wipe_passwords(int32_t argc, char** argv);

// The directory separator of file names: the backslash for product types 35
// and 39 to 41, else the slash.
char vgk_batch_separator();
