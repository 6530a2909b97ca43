// Error state of the drawing data manager: the IDM error code and the host
// error code, the saved disk-space pair, the debug switches, the message
// texts of the codes and the translators of store status codes.
//
// Reads and writes ErrorState, HostErrorState, Save_Space, Save_ModelSize,
// IDM_DebugState and errorMessage (kernel/datamgr/globals.cpp).
// Invariants:
//   1. Nothing here fails; a code without a name is rendered as
//      "IDM_UNKNOWN_ERROR %d\n", never treated as an error.
//   2. Debug output goes to standard output only while a debug bit is set.
#include "idmerr.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ErrorName {
  int32_t code;
  const char* name;
};

// Value and text come from one identifier, so a name cannot drift away from its constant.
#define IDM_NAME(x) {x, #x}
constexpr ErrorName kErrorNames[] = {
    IDM_NAME(IDM_NO_ERROR),           IDM_NAME(IDM_CHECK_RCODES),
    IDM_NAME(IDM_PATH_NO_EXIST),      IDM_NAME(IDM_FILE_NO_EXIST),
    IDM_NAME(IDM_OPEN_ERROR),         IDM_NAME(IDM_READ_ERROR),
    IDM_NAME(IDM_WRITE_ERROR),        IDM_NAME(IDM_DIR_PERMISSION_ERROR),
    IDM_NAME(IDM_FILE_PERMISSION_ERROR), IDM_NAME(IDM_DISK_FULL),
    IDM_NAME(IDM_FILE_BUSY),          IDM_NAME(IDM_MEMORY_ALLOCATE_ERROR),
    IDM_NAME(IDM_NETWORK_ERROR),      IDM_NAME(IDM_MODULE_NOT_FOUND),
    IDM_NAME(IDM_INTERRUPT),          IDM_NAME(IDM_INVALID_ARG),
    IDM_NAME(IDM_INVALID_SYNTAX),     IDM_NAME(IDM_INVALID_TEXT),
    IDM_NAME(IDM_INVALID_TYPE),       IDM_NAME(IDM_EXCEED_DATA),
    IDM_NAME(IDM_PRIVILEGE_ERROR),    IDM_NAME(IDM_PRIVILEGE_FILE_ERROR),
    IDM_NAME(IDM_INVALID_USER_ID),    IDM_NAME(IDM_INVALID_PASSWORD),
    IDM_NAME(IDM_VGSERVER_VER_ERROR), IDM_NAME(IDM_VGSERVER_EXEC_ERROR),
    IDM_NAME(IDM_HOST_NO_EXIST),      IDM_NAME(IDM_SYSVOL_NO_EXIST),
    IDM_NAME(IDM_SYSTEM_FILE_ERROR),  IDM_NAME(IDM_SYSFILE_OPEN_ERROR),
    IDM_NAME(IDM_VOL_NO_EXIST),       IDM_NAME(IDM_GROUP_NO_EXIST),
    IDM_NAME(IDM_USER_NO_EXIST),      IDM_NAME(IDM_GRPUSR_NO_EXIST),
    IDM_NAME(IDM_DWG_NO_EXIST),       IDM_NAME(IDM_INDEX_NO_EXIST),
    IDM_NAME(IDM_INVALID_DWGTYPE),    IDM_NAME(IDM_NOT_PARENT),
    IDM_NAME(IDM_MODEL_LIMIT),        IDM_NAME(IDM_DMNDOS_FILE_ERROR),
    IDM_NAME(IDM_NURESTOR_FILE_ERROR), IDM_NAME(IDM_FAILED_RO),
    IDM_NAME(IDM_FAILED_PW),          IDM_NAME(IDM_FAILED_LK),
    IDM_NAME(IDM_FAILED_EXISTS),      IDM_NAME(IDM_FAILED_PROTECTED),
};
#undef IDM_NAME

// One row of the store-status translation table. kByOption marks the
// access-kind row, whose IDM code depends on the option (open, read,
// write, close).
constexpr int32_t kByOption = -1;

// Each translator reads its own column, so one status can mean different codes: status 18 gives
// 185 for a drawing, 111 in the gfl column and 193 in the rc column.
struct StatusRow {
  int32_t status;
  int32_t dwg;        // IDM_idm1_rcode_dwg_to_idm
  int32_t dwgaccess;  // IDM_idm1_rcode_dwgaccess_to_idm
  int32_t dmnaccess;  // IDM_idm1_rcode_dmnaccess_to_idm
  int32_t gfl;        // IDM_idm1_rcode_gflidm
  int32_t rc;         // IDM_idm1_rcode_rc_to_idm
};

// Each status appears once, so the order of rows does not affect a lookup. A status without a row
// gets the fallback of the translator that asked.
constexpr StatusRow kStatusRows[] = {
    {2, 212, 212, 101, 101, 212},
    {3, 209, 209, 100, 100, 209},
    {18, 185, 185, 185, 111, 193},
    {31, 194, kByOption, kByOption, 110, 193},
    {32, 109, 109, 109, 109, 109},
    {43, 185, 185, 185, 185, 203},
    {44, 185, 185, 185, 185, 206},
    {45, 253, 185, 185, 253, 253},
    {46, 183, 185, 185, 185, 183},
    {50, 260, 185, 185, 185, 193},
    {51, 261, 185, 185, 185, 193},
    {52, 214, 185, 185, 185, 193},
    {56, 140, 140, 140, 140, 140},
    {59, 219, 219, 185, 185, 193},
    {60, 141, 141, 141, 141, 141},
    {61, 221, 185, 185, 185, 221},
    {65, 107, 107, 107, 107, 107},
    {80, 252, 252, 185, 252, 252},
    {95, 184, 184, 184, 184, 192},
    {96, 185, 185, 185, 185, 193},
};

const StatusRow* status_row_find(int32_t status) {
  for (const StatusRow& row : kStatusRows)
    if (row.status == status) return &row;
  // Null leaves the fallback to the caller, because the translators do not share a single one.
  return nullptr;
}

// IDM code of a failed access of the given kind (1 open .. 4 close).
int32_t status_access_code(int32_t option) {
  switch (option) {
    case 1: return IDM_OPEN_ERROR;
    case 2: return IDM_READ_ERROR;
    case 3: return IDM_WRITE_ERROR;
    case 4: return 105;
    // An option outside 1 to 4 still gets a code, 999, so the access translators have an answer
    // for every option.
    default: return 999;
  }
}

struct PrivilegeRow {
  int32_t status;
  int32_t idm;
};

// Statuses here may be negative, and several share a code: -11 and -6 both give 203. The sign
// matters, as -80 has a row and 80 has none.
constexpr PrivilegeRow kPrivilegeRows[] = {
    {56, 140},  {60, 141},  {-60, 141}, {95, 184},  {-80, 180}, {-13, 180},
    {-8, 180},  {-12, 206}, {-7, 206},  {-11, 203}, {-6, 203},  {-10, 183},
    {-5, 183},  {-9, 182},  {-4, 182},  {-3, 181},  {-2, 181},
};

constexpr int32_t kOtherStatus = IDM_VGSERVER_EXEC_ERROR;  // 185

}  // namespace

void IDM_idm_idmerr_clear(void) { ErrorState.error_id = 0; }

// With a debug bit set, this also rewrites the shared errorMessage buffer through get_message, so
// a message pointer obtained earlier then shows the new text.
void IDM_idm_idmerr_really_set_error(int32_t errorNumber) {
  ErrorState.error_id = uint32_t(errorNumber);
  if (IDM_DebugState != 0) {
    std::printf("IDM Error: %6d: %s\n", errorNumber, IDM_idm_idmerr_get_message(ErrorState));
    // Flushed at once so that the trace is not left in the buffer if the process dies soon after.
    std::fflush(stdout);
  }
}

// Hands out a copy, which later errors do not change. A null out gives null back and leaves the
// state alone.
_idm_error* IDM_idm_idmerr_get_error(_idm_error* out) {
  if (!out) return nullptr;
  *out = ErrorState;
  return out;
}

void IDM_idm_idmerr_host_clear(void) { HostErrorState.error_id = 0; }

// Prints the bare number without a name lookup, so errorMessage keeps its text.
void IDM_idm_idmerr_realset_host_err(int32_t errorNumber) {
  HostErrorState.error_id = uint32_t(errorNumber);
  if (IDM_DebugState != 0) std::printf("IDM Host Error: %6d\n", errorNumber);
}

_idm_error* IDM_idm_idmerr_get_host_error(_idm_error* out) {
  if (!out) return nullptr;
  *out = HostErrorState;
  return out;
}

void IDM_idm_idmerr_set_space(double Space, double ModelSize) {
  Save_Space = Space;
  Save_ModelSize = ModelSize;
}

// Either pointer may be null when the caller wants just one of the two values.
void IDM_idm_idmerr_get_space(double* Space, double* ModelSize) {
  if (Space) *Space = Save_Space;
  if (ModelSize) *ModelSize = Save_ModelSize;
}

int32_t IDM_idm_idmerr_query_debug(void) { return IDM_DebugState; }

// Replaces the whole set of switches instead of adding to it; 0 turns the debug output off.
int32_t IDM_idm_idmerr_debug(int32_t debugSwitch) {
  IDM_DebugState = debugSwitch;
  return IDM_DebugState;
}

// Takes the switches from the IDMDEBUG environment variable. A missing or unmatched value sets 0,
// which also clears switches set earlier. Names must match exactly, and one value selects one
// entry; a combination of bits needs the numbered form.
void IDM_idm_idmdebug_set(void) {
  static constexpr struct {
    const char* value;
    int32_t bits;
  } kSwitches[] = {
      {"DEBUG_ALL", IDM_DEBUG_ALL},   {"DEBUG_MEM", IDM_DEBUG_MEM},
      {"DEBUG_FILE", IDM_DEBUG_FILE}, {"DEBUG_CONNECT", IDM_DEBUG_CONNECT},
      {"DEBUG_PRIV", IDM_DEBUG_PRIV}, {"DEBUG_FUNC", IDM_DEBUG_FUNC},
  };
  static constexpr char kNumbered[] = "DEBUG_NO";

  int32_t bits = 0;
  const char* value = std::getenv("IDMDEBUG");
  if (value) {
    for (const auto& sw : kSwitches)
      if (std::strcmp(value, sw.value) == 0) bits = sw.bits;
    // The number starts right after the eight characters of the prefix: DEBUG_NO3 sets bits 3. No
    // digits or a negative number gives 0, and a number too large is held at INT32_MAX.
    if (std::strncmp(value, kNumbered, sizeof kNumbered - 1) == 0)
      bits = int32_t(std::clamp(std::strtol(value + sizeof kNumbered - 1, nullptr, 10), 0L, long(INT32_MAX)));
  }
  IDM_idm_idmerr_debug(bits);
}

// The text lives in the one shared errorMessage buffer and lasts until the next call, so a caller
// that keeps it must copy it. If two names had the same value, the earlier table entry would win.
const char* IDM_idm_idmerr_get_message(_idm_error error) {
  for (const ErrorName& e : kErrorNames) {
    if (uint32_t(e.code) == error.error_id) {
      std::snprintf(errorMessage, sizeof errorMessage, "%s", e.name);
      return errorMessage;
    }
  }
  // The cast back to signed shows a negative code as it was set. Unlike the named texts, this one
  // ends with a newline.
  std::snprintf(errorMessage, sizeof errorMessage, "IDM_UNKNOWN_ERROR %d\n", int32_t(error.error_id));
  return errorMessage;
}

int32_t IDM_idm1_rcode_dwg_to_idm(int32_t rcode) {
  const StatusRow* row = status_row_find(rcode);
  return row ? row->dwg : kOtherStatus;
}

// The option matters only for status 31: with option 2 it gives IDM_READ_ERROR, while status 2
// gives 212 whatever the option.
int32_t IDM_idm1_rcode_dwgaccess_to_idm(int32_t option, int32_t rcode) {
  const StatusRow* row = status_row_find(rcode);
  if (!row) return kOtherStatus;
  return row->dwgaccess == kByOption ? status_access_code(option) : row->dwgaccess;
}

int32_t IDM_idm1_rcode_dmnaccess_to_idm(int32_t option, int32_t rcode) {
  const StatusRow* row = status_row_find(rcode);
  // The table has no status above 100, so for a read those all become IDM_DMNDOS_FILE_ERROR; other
  // accesses get the general fallback.
  if (!row) return (rcode > 100 && option == 2) ? IDM_DMNDOS_FILE_ERROR : kOtherStatus;
  return row->dmnaccess == kByOption ? status_access_code(option) : row->dmnaccess;
}

int32_t IDM_idm1_rcode_gflidm(int32_t rcode) {
  const StatusRow* row = status_row_find(rcode);
  return row ? row->gfl : kOtherStatus;
}

int32_t IDM_idm1_rcode_rc_to_idm(int32_t rcode) {
  const StatusRow* row = status_row_find(rcode);
  // The fallback here is 193, not the kOtherStatus of the other translators.
  return row ? row->rc : 193;
}

// Searches the privilege table alone, so a status listed only in kStatusRows, such as 43, ends as
// kOtherStatus.
int32_t IDM_idm1_rcode_rpr_to_idm(int32_t rcode) {
  for (const PrivilegeRow& row : kPrivilegeRows)
    if (row.status == rcode) return row.idm;
  return kOtherStatus;
}
