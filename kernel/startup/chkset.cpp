// The front end's system-file key tables (drive and font settings of
// "VGFILE5.SYS", the drawing-list compression switch of "VGRAPH5.SYS", the
// empty table of "VGHC5.SYS") with their handlers, the start-up error
// queue and the number converters of the control-file reader.
//
// Reads DRVCM.sysdrv and the volume table; writes VGFILE (the handlers) and
// CHKSET_ERR (the error queue). Invariants:
//   1. Handlers act on code 1 only and return every other code unchanged.
//   2. The error queue never holds more than CHKSET_ERR_MAX entries, each
//      text terminated within its field; once stopped it takes nothing
//      until cleared.
#include "sysfiles.h"
#include "sysrecord.h"
#include "sysvol.h"
#include "cfgblocks.h"
#include "vvtbl.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

void copy_cut(char* dst, const char* src, size_t size) {
  const size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Volume of a value that passes CFU_init_chkdrv with flags, or 0.
uint8_t checked_volume(const char* name, int32_t flags) {
  if (!name || name[0] == '\0' || CFU_init_chkdrv(name, flags) != 0) return 0;
  return uint8_t(IDM_idm_vvtbl_vvfind(name));
}

// VGCHAR1, VGGTLFNT, VGGAIJI: the named volume, or the system volume with
// the value rewritten to its drive letter.
void drive_setting(uint8_t& field, esys_values data) {
  const uint8_t vol = checked_volume(data[0], CFU_CHK_REMOTE | CFU_CHK_VGRAPH);
  if (vol != 0) {
    field = vol;
    return;
  }
  field = DRVCM.sysdrv;
  C_chkset1_SetDefaultDrive(DRVCM.sysdrv, data[0]);
}

bool starts_number(const char* text) {
  if (!text) return false;
  const unsigned char c0 = static_cast<unsigned char>(text[0]);
  if (std::isdigit(c0)) return true;
  return c0 == '-' && std::isdigit(static_cast<unsigned char>(text[1]));
}

constexpr esys_db kEntry(const char* key, int32_t change, esys_callback handler) {
  esys_db e{};
  for (int i = 0; key[i] != '\0' && i < ESYS_KEY_SIZE - 1; ++i) e.Keyword[i] = key[i];
  e.Spacecut_flag = 1;
  e.Change_flag = change;
  e.Split_flag = 1;
  e.Call_back = handler;
  e.Data_num = 1;  // one empty value
  return e;
}

constexpr esys_db kComprs() {
  esys_db e = kEntry("COMPRS", 1, C_chksetm_comprs);
  e.Instantly_flag = 1;
  e.Data[0][0] = 'N';
  e.Data[0][1] = 'o';
  return e;
}

constexpr esys_db kVghc() {
  esys_db e{};
  e.Call_back = C_chkset_dummy;
  e.Data_num = 1;
  e.Data[0][0] = '0';
  return e;
}

}  // namespace

const esys_db KZ_ESYSDB_VGFILE[5] = {
    kEntry("PRPRPRPR", 1, C_chksetf_prprprpr), kEntry("KJFNT", 0, C_chksetf_kjfnt),
    kEntry("VGCHAR1", 1, C_chksetf_vgchar1),   kEntry("VGGTLFNT", 1, C_chksetf_vggtlfnt),
    kEntry("VGGAIJI", 1, C_chksetf_vggaiji),
};
const esys_db KZ_ESYSDB_VGRAPH[1] = {kComprs()};
const esys_db KZ_ESYSDB_VGHC[1] = {kVghc()};

int32_t C_chksetf_prprprpr(int32_t code, esys_values data) {
  if (code != 1) return code;
  const bool no_profile = data[0][0] == '%';
  const char* name = data[0] + (no_profile ? 1 : 0);
  const uint8_t vol = checked_volume(name, CFU_CHK_REMOTE | CFU_CHK_SERVER);
  if (vol == 0) {
    VGFILE.prprprpr_prp = 0;
    VGFILE.logon_prpr = DRVCM.sysdrv;
    return 0;
  }
  VGFILE.logon_prpr = vol;
  VGFILE.prprprpr_prp = no_profile ? 0 : vol;
  return 0;
}

int32_t C_chksetf_kjfnt(int32_t code, esys_values data) {
  if (code != 1) return code;
  if (data[1][0] != '\0') {
    char type[ESYS_DATA_SIZE];
    size_t w = 0;
    for (const char* p = data[0]; *p; ++p)
      if (*p != ' ') type[w++] = *p;
    type[w] = '\0';
    copy_cut(VGFILE.kjfnt_type, type, sizeof VGFILE.kjfnt_type);
    const char* path = data[1];
    while (*path == ' ') ++path;
    copy_cut(VGFILE.kjfnt, path, sizeof VGFILE.kjfnt);
  } else {
    copy_cut(VGFILE.kjfnt, data[0], sizeof VGFILE.kjfnt);
  }
  return 0;
}

int32_t C_chksetf_vgchar1(int32_t code, esys_values data) {
  return on_record(code, [&] { drive_setting(VGFILE.vgchar1_tbl, data); });
}

int32_t C_chksetf_vggtlfnt(int32_t code, esys_values data) {
  return on_record(code, [&] { drive_setting(VGFILE.vggeotol_fnt, data); });
}

int32_t C_chksetf_vggaiji(int32_t code, esys_values data) {
  return on_record(code, [&] { drive_setting(VGFILE.vggaiji_fnt, data); });
}

int32_t C_chksetm_comprs(int32_t code, esys_values data) {
  return on_record(code, [&] { C_flut_stcomprs(yes(data)); });
}

int32_t C_chkset_dummy(int32_t code, esys_values) { return code == 1 ? 0 : code; }

int32_t C_chkset_QueryFileData(int32_t id, const char* key, char* out) {
  CFU_init_QueryFileData(id, key, out);
  return 0;
}

int32_t C_chkset_InitSysFileRead(void) {
  CFU_init_ReadFileData(CFU_FILE_VGFILE);
  CFU_init_ReadFileData(CFU_FILE_VGRAPH);
  CFU_init_ReadFileData(CFU_FILE_VGHC);
  return 0;
}

int32_t C_chkset1_chkdrv(const char* name, int32_t flags) { return CFU_init_chkdrv(name, flags); }

int32_t C_chkset1_SetDefaultDrive(int32_t vol, char* out) {
  if (!out) return 0;
  const char* dir = IDM_idm_vvtbl_vvname(vol, 2);
  copy_cut(out, dir ? dir : "", ESYS_DATA_SIZE);
  if (out[0] != '\0' && out[1] == ':') out[1] = '\0';
  return 0;
}

// ---- Error queue ------------------------------------------------------------------

void C_chkset_Error_Clear(void) {
  CHKSET_ERR.count = 0;
  CHKSET_ERR.stopped = 0;
}

int32_t C_chkset_Error_Put(int32_t stop, int32_t id, const char* text) {
  if (CHKSET_ERR.stopped) return 1;
  if (stop != 0) {
    CHKSET_ERR.count = 0;
    CHKSET_ERR.stopped = 1;
  } else if (CHKSET_ERR.count >= CHKSET_ERR_MAX) {
    return 1;
  }
  CHKSET_ERR_ENTRY& e = CHKSET_ERR.entry[CHKSET_ERR.count];
  e.id = id;
  copy_cut(e.text, text ? text : "", sizeof e.text);
  ++CHKSET_ERR.count;
  return 0;
}

int32_t C_chkset_Error_Check(void) { return CHKSET_ERR.stopped ? -1 : CHKSET_ERR.count; }

int32_t C_chkset_Error_Get(int32_t i) {
  if (i < 0 || i >= CHKSET_ERR.count) return -1;
  return CHKSET_ERR.entry[i].id;
}

const char* C_chkset_Error_Text(int32_t i) {
  if (i < 0 || i >= CHKSET_ERR.count) return nullptr;
  return CHKSET_ERR.entry[i].text;
}

// ---- Number converters -----------------------------------------------------------

int32_t C_chkset1_atol(const char* text) {
  if (!starts_number(text)) return -32768;
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

double C_chkset1_atof(const char* text) {
  if (!starts_number(text)) return -32768.0;
  return std::strtod(text, nullptr);
}

double C_chkset1_atof_2(const char* text) {
  if (!starts_number(text)) return 1e16;
  return std::strtod(text, nullptr);
}
