// The translator control file: loading (defaults, then the file's
// keyword=value lines), the lookups behind the four exported readers, and
// freeing the values.
//
// State: the values hung on KZ_CTL_KEYWORD_TBL and the default control-file
// path. Invariant: every row's Data is either null or the one array this
// module allocated for it; a new load frees the previous one first.
#include <cstring>

#include "batch_int.h"
#include "idmutil.h"
#include "kzctl.h"
#include "subcore.h"
#include "sysfile.h"
#include "sysfiles.h"
#include "sysvol.h"

namespace {

// Position 0 must be the drive letter, because KZ_CTL_ReadFile overwrites it with the system
// volume before using the path.
char save_DefaultFilePath[KZ_CTL_DEFAULT_PATH_SIZE] = "x:\\VGRAPH\\VGTRN.SYS";

enum : int32_t { LINE_SIZE = KZ_CTL_TEXT_SIZE };

// Row of a keyword identifier, or null.
_kz_sys_keyword* row_of(int32_t KeyID) {
  // Searches instead of indexing, because an identifier is not always its row number: 31 stands
  // before 26 in table order.
  for (_kz_sys_keyword& row : KZ_CTL_KEYWORD_TBL)
    if (row.KeyID == KeyID) return &row;
  return nullptr;
}

// Identifiers whose value is a bit mask, and below those whose value is a packed list of view
// codes. KZ_CTL_GetParm routes both away from the plain copy.
bool is_bits(int32_t id) { return id == 12 || id == 13 || id == 28 || id == 29; }
bool is_views(int32_t id) { return id == 14 || id == 30; }

// Skips blanks, tabs and line feeds; cuts trailing blanks; at most 511 characters.
void trim_into(char* out, const char* s, size_t n) {
  while (n > 0 && (*s == ' ' || *s == '\t' || *s == '\n')) ++s, --n;
  while (n > 0 && s[n - 1] == ' ') --n;
  // The cut follows the trimming, so leading blanks do not use up the room. One byte is kept for
  // the NUL.
  if (n > LINE_SIZE - 1) n = LINE_SIZE - 1;
  std::memcpy(out, s, n);
  out[n] = '\0';
}

void free_values() {
  for (_kz_sys_keyword& row : KZ_CTL_KEYWORD_TBL) {
    if (!row.Data) continue;
    // The mapping arrays must go before the block that holds their pointers. With Data nulled
    // afterwards, a repeated call finds nothing left to free.
    for (int32_t i = 0; i < row.DataNum; ++i) vgk_kzctl_free(&row.Data[i]);
    C_subcore_free(row.Data);
    row.Data = nullptr;
  }
}

// A view list's value for `No` (1-based code): 1 found, 100 beyond the count.
int32_t view_value(int32_t KeyID, int32_t No, _kz_ctl_parm* parm) {
  std::memset(parm, 0, sizeof *parm);
  const _kz_sys_keyword* row = row_of(KeyID);
  if (!row || !row->Data) return 0;
  *parm = row->Data[0];
  // The struct copy would share the row's mapping array; dropping the pointer leaves ownership
  // with the row.
  parm->map_data = nullptr;
  if (parm->idata == 0) return 1;  // "ALL"
  if (No < 1) return 0;
  if (No > parm->idata) return 100;
  // Codes are packed two characters each without separators, so No 3 reads characters 4 and 5.
  // Clearing the rest of ucdata ends the result after those two.
  const char code[2] = {row->Data[0].ucdata[(No - 1) * 2], row->Data[0].ucdata[(No - 1) * 2 + 1]};
  std::memset(parm->ucdata, 0, sizeof parm->ucdata);
  std::memcpy(parm->ucdata, code, 2);
  return 1;
}

}  // namespace

int32_t KZ_CTL_SetParm_Default(void) {
  free_values();
  for (int32_t r = 0; r < KZ_CTL_KEYWORDS; ++r) {
    _kz_sys_keyword& row = KZ_CTL_KEYWORD_TBL[r];
    if (row.DataNum < 1) continue;
    row.Data = static_cast<_kz_ctl_parm*>(C_subcore_malloc(int32_t(sizeof(_kz_ctl_parm)) * row.DataNum));
    // A row whose allocation fails stays null, and the lookups then report it as having no value;
    // the load itself still returns 1.
    if (!row.Data) continue;
    // The zeroing must precede the default, because setting a default first frees the entry's
    // map_data, which would otherwise be an uninitialised pointer.
    std::memset(row.Data, 0, sizeof(_kz_ctl_parm) * size_t(row.DataNum));
    vgk_kzctl_default(r);
  }
  return 1;
}

// Upper-cases the caller's Keyword in place, so it must be writable. An unknown keyword is ignored
// and also returns 1.
int32_t KZ_CTL_SetParm(char* Keyword, char* Data) {
  IDM_idm1_idmstr_strupr(Keyword);
  for (int32_t r = 0; r < KZ_CTL_KEYWORDS; ++r) {
    if (std::strcmp(Keyword, KZ_CTL_KEYWORD_TBL[r].KeyName) == 0) {
      vgk_kzctl_parse(r, Data);
      break;
    }
  }
  return 1;
}

// Reads the file at ctlpath; an empty path is filled in with the default one, so the buffer needs
// KZ_CTL_PATH_SIZE bytes. If the system volume cannot be had, the path stays empty and the call
// fails as for a file that does not open.
int32_t KZ_CTL_ReadFile(_kz_convert* Convert, char* ctlpath) {
  if (!ctlpath[0]) {
    char sys[8] = "";
    if (CFU_init_GetSvol(sys) == 0) {
      save_DefaultFilePath[0] = sys[0];
      vgk_batch_copy(ctlpath, save_DefaultFilePath, KZ_CTL_PATH_SIZE);
    }
  }
  SFILE* fh = ctlpath[0] ? SYS_file_open(ctlpath, "r", 0) : nullptr;
  if (!fh) {
    Convert->rcode = KZ_RCODE_CTL_READ;
    return 0;
  }
  char line[LINE_SIZE], keyword[LINE_SIZE], value[LINE_SIZE];
  while (vgk_batch_getline(fh, line, LINE_SIZE) == 0) {
    if (CFU_init1_DelRemark(line) != 0) continue;
    const char* eq = std::strchr(line, '=');
    if (!eq) continue;
    // The split is at the first '=', so a value may contain further ones: "a = b=c" gives keyword
    // "a" and value "b=c".
    trim_into(keyword, line, size_t(eq - line));
    trim_into(value, eq + 1, std::strlen(eq + 1));
    // Each parse replaces the value, so the last line of a repeated keyword counts. If that line
    // is unusable, the default comes back.
    KZ_CTL_SetParm(keyword, value);
  }
  SYS_file_close(fh);
  return 1;
}

int32_t KZ_CTL_Initial(_kz_convert* Convert, char* ctlpath) {
  // Both values must be saved before the read: KZ_CTL_ReadFile may fill in ctlpath, and on failure
  // it overwrites rcode.
  const bool given = ctlpath[0] != '\0';
  const int32_t rcode = Convert->rcode;
  KZ_CTL_SetParm_Default();
  if (KZ_CTL_ReadFile(Convert, ctlpath)) return 1;
  // A file the caller named must be readable. The defaults are loaded even so, and rcode keeps the
  // read error.
  if (given) return 0;
  ctlpath[0] = '\0';  // no default file: the run goes on with the defaults
  Convert->rcode = rcode;
  return 1;
}

// Takes effect at the next load with an empty path. A text that would not fit with its NUL is
// refused, and the earlier path stays.
int32_t KZ_CTL_Initial_SetDefaultControlFilePath(_kz_convert*, const char* defaultpath) {
  if (!defaultpath || !defaultpath[0] || std::strlen(defaultpath) >= KZ_CTL_DEFAULT_PATH_SIZE) return 0;
  std::strcpy(save_DefaultFilePath, defaultpath);
  return 1;
}

// Afterwards the lookups find no Data and return 0 until the next load.
int32_t KZ_CTL_Term(void) {
  free_values();
  return 1;
}

// ---- Lookups ---------------------------------------------------------------------------------

int32_t KZ_CTL_GetParm_bit(int32_t KeyID, int32_t No, _kz_ctl_parm* parm) {
  std::memset(parm, 0, sizeof *parm);
  const _kz_sys_keyword* row = row_of(KeyID);
  if (!row || !row->Data) return 0;
  *parm = row->Data[0];
  parm->map_data = nullptr;
  // Brings every No into 0 to 31, negative ones too: 33 gives 1 and -1 gives 31. Bits count from 0
  // while the file's numbers count from 1, so number 3 is tested with No 2.
  const int32_t bit = ((No % 32) + 32) % 32;
  const bool set = (uint32_t(parm->idata) >> bit) & 1u;
  parm->idata = set ? 1 : 0;
  std::memset(parm->ucdata, 0, sizeof parm->ucdata);
  parm->ucdata[0] = set ? '1' : '0';
  return 1;
}

int32_t KZ_CTL_GetParm_DXF_Q2D_VIEW(int32_t KeyID, int32_t No, _kz_ctl_parm* parm) {
  return KeyID == 14 ? view_value(KeyID, No, parm) : 0;
}

int32_t KZ_CTL_GetParm_SXF_Q2S_VIEW(int32_t KeyID, int32_t No, _kz_ctl_parm* parm) {
  return KeyID == 30 ? view_value(KeyID, No, parm) : 0;
}

// Passes on the 100 that means a No beyond the count, which KZ_CTL_GetParm folds into 0.
int32_t KZ_CTL_GetParm_string(int32_t KeyID, int32_t No, _kz_ctl_parm* parm) {
  return KeyID == 14 ? KZ_CTL_GetParm_DXF_Q2D_VIEW(KeyID, No, parm) : KZ_CTL_GetParm_SXF_Q2S_VIEW(KeyID, No, parm);
}

int32_t KZ_CTL_GetParm(int32_t KeyID, int32_t No, _kz_ctl_parm* parm) {
  if (is_bits(KeyID)) return KZ_CTL_GetParm_bit(KeyID, No, parm);
  if (is_views(KeyID)) return KZ_CTL_GetParm_string(KeyID, No, parm) == 1 ? 1 : 0;
  std::memset(parm, 0, sizeof *parm);
  const _kz_sys_keyword* row = row_of(KeyID);
  // The copy made next keeps map_data pointing at the row's own array. The caller must not free
  // it, nor use it after a new load or KZ_CTL_Term.
  if (!row || !row->Data || No < 1 || row->DataNum < No) return 0;
  *parm = row->Data[No - 1];
  return parm->Type != KZ_CTL_UNSET ? 1 : 0;
}

// A value of another type returns 0 and leaves *idata alone.
int32_t KZ_CTL_GetParm_INTEGER(int32_t KeyID, int32_t No, int32_t* idata) {
  _kz_ctl_parm parm;
  if (!KZ_CTL_GetParm(KeyID, No, &parm) || parm.Type != KZ_CTL_INTEGER) return 0;
  *idata = parm.idata;
  return 1;
}

// The result says that a value exists, not that it is a real: for another type *rdata stays as the
// caller set it.
int32_t KZ_CTL_GetParm_REAL(int32_t KeyID, int32_t No, double* rdata) {
  _kz_ctl_parm parm;
  const int32_t found = KZ_CTL_GetParm(KeyID, No, &parm);
  if (found && parm.Type == KZ_CTL_REAL) *rdata = parm.rdata;
  return found;
}

// Works for integer and real values as well, since their text is kept beside the number. The
// caller's buffer must have the full size of parm.ucdata.
int32_t KZ_CTL_GetParm_UCHAR(int32_t KeyID, int32_t No, char* ucdata) {
  _kz_ctl_parm parm;
  if (!KZ_CTL_GetParm(KeyID, No, &parm)) return 0;
  vgk_batch_copy(ucdata, parm.ucdata, sizeof parm.ucdata);
  return 1;
}

int32_t KZ_CTL_GetParm_MAPPING(int32_t KeyID, int32_t No, void* map_data) {
  struct Shape {
    int32_t id, type, size;
  };
  // Per identifier, the entry type and its bytes. The sizes must equal those of entry_size in the
  // parser, because the copy below steps through the array by them.
  static constexpr Shape shapes[] = {{25, 10, 2}, {31, 10, 2}, {26, 12, 6},  {27, 11, 16}, {52, 13, 2},
                                     {57, 14, 24}, {58, 15, 24}, {59, 16, 16}, {64, 17, 8}};
  const _kz_sys_keyword* row = row_of(KeyID);
  if (!row || !row->Data || No < 1) return 0;
  const _kz_ctl_parm& v = row->Data[0];
  for (const Shape& s : shapes) {
    if (s.id != KeyID) continue;
    // The type check also turns away a mapping without usable entries. After it, entry 3 of
    // identifier 26 is the 6 bytes from offset 12.
    if (v.Type != s.type || v.MapNum < No || !v.map_data) return 0;
    std::memcpy(map_data, static_cast<const uint8_t*>(v.map_data) + size_t(No - 1) * size_t(s.size),
                size_t(s.size));
    return 1;
  }
  return 0;
}
