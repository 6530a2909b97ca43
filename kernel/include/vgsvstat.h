// Store statuses: the one result vocabulary of the drawing-store client,
// the server utility routines and the local store server.
//
// Invariants:
//  1. 0 is success; positive values below 100 are failures.
//  2. On the read and write calls 100 + n is not a failure but a short
//     transfer of n bytes (100 when nothing moved); callers take every value
//     of 100 and above as such a count.
//  3. The privilege family (C_rpr_*) keeps its own negative failures and
//     returns counts as positive values.
//  4. A call returns exactly one status; statuses are never combined.
#pragma once
#include "vgk_types.h"

enum : int32_t {
  VGSV_OK = 0,
  VGSV_NOTFOUND = 2,      // file or drawing does not exist
  VGSV_NODIR = 3,         // directory (or drive) not found
  VGSV_NOTHING = 18,      // nothing to report / kind not selected
  VGSV_CMP_SOURCE = 21,   // compression: source cannot be examined
  VGSV_CMP_BOTH = 22,     // compression: area inline and as a record
  VGSV_CMP_TARGET = 24,   // compression: target not created
  VGSV_CMP_WRITE = 25,    // compression: write/encode failed, APL sum wrong
  VGSV_IOERR = 31,        // input/output and any otherwise undescribed failure
  VGSV_BUSY = 32,         // locked or in use by another holder
  VGSV_ENDLIST = 40,      // end of a list
  VGSV_NODRIVE = 41,      // drive of a store volume does not exist
  VGSV_NOVGRAPH = 42,     // install directory "VGRAPH" missing
  VGSV_NOGROUP = 43,      // group directory missing
  VGSV_NOUSER = 44,       // user directory missing
  VGSV_PROTECTED = 45,    // protection or attributes refuse the operation
  VGSV_PASSWORD = 46,     // wrong password
  VGSV_NOTINTABLE = 47,   // unknown handle/identifier; APL area without records
  VGSV_TOOMANY = 48,      // too many (17th APL record, offset beyond record)
  VGSV_NOCOMPRESS = 50,   // all slots used / nothing compressed / not occupied
  VGSV_NOEXPAND = 51,     // fewer records than announced / nothing expanded
  VGSV_WRONGTYPE = 52,    // version-2 drawing where version 3 is required
  VGSV_BADARG = 55,       // bad argument
  VGSV_NOMEM = 56,        // no memory, no mapping, disk too full
  VGSV_BADNAME = 57,      // name breaks the rules; record cannot be decoded
  VGSV_VERIFY = 58,       // write verification found different bytes
  VGSV_NOTV3 = 59,        // bad drawing file name; not a version-3 drawing
  VGSV_NOSERVER = 60,     // local server not reachable (failed HRESULT)
  VGSV_NETLIB = 61,       // network library's own; passed through
  VGSV_DENIED = 65,       // access denied by the file system
  VGSV_EXISTS = 80,       // target exists and replacing was not asked for
  VGSV_NOTOFFERED = 95,   // not offered by this store
  VGSV_SHBUF = 97,        // shared-buffer or file-location step failed
  VGSV_REJECTED = 99,     // rejected at the entry (bad pointer, range, ...)
  VGSV_COUNT = 100,       // base of the short-transfer counts
};

// Privilege family.
enum : int32_t {
  VGSV_RPR_NOREGISTRY = -2,  // user registry cannot be reached
  VGSV_RPR_BEYONDEND = -1,   // list position beyond the end
};

// Short-transfer counts of the read and write calls.
[[nodiscard]] inline constexpr int32_t vgsv_make_count(int32_t moved) { return VGSV_COUNT + moved; }
[[nodiscard]] inline constexpr bool vgsv_is_count(int32_t status) { return status >= VGSV_COUNT; }
[[nodiscard]] inline constexpr int32_t vgsv_count_moved(int32_t status) {
  return status >= VGSV_COUNT ? status - VGSV_COUNT : 0;
}
