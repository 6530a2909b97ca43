// Services for converter programs that read drafting models through the
// batch interface: the overlay member list of the active model with a
// result slot per member, and the colour of a colour number as percentages
// and the reverse (finding or adding a colour in the model's colour map).
// (The layer words of elements are kernel/entity/layer.cpp's.)
//
// Reads and writes the overlay member list and the colour modification
// table below (process-global) and the active model's colour map (MLTCL,
// through the CLM_mltcl_ operations); reads MD.
//
// Invariants:
//   1. 0 <= members.count <= kMaxMembers; entries below count are valid.
//   2. Added colours of model m take colour numbers 1 .. kMaxAddedColours
//      (map entries 0 .. 119): colour 0's entry (120) and the entries
//      beyond are never written by these services.
//   3. Every index and member number from a caller is checked before it
//      reads or writes a list entry.
#include "kzum.h"

#include "dwgfile.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "group.h"
#include "mdlrecvr.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "ovut2.h"
#include "subcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kMaxMembers = 200;        // save_ListMAX
constexpr int32_t kMaxAddedColours = 120;   // colour numbers 1 .. 120
constexpr int32_t kDefaultColourEntry = 120;  // map entry of colour number 0
constexpr int32_t kMapEntries = 129;        // entries 0 .. 128
constexpr int32_t kNotConverted = 1100;
constexpr int32_t kConverted = 1000;
constexpr int32_t kNameSize = 1025;

struct MemberList {
  _vgovrly entry[kMaxMembers];
  int32_t count;
  uint8_t rgb[kMaxMembers][3];  // percentages of each member's overlay colour
  int32_t result[kMaxMembers];
  char parent_name[kNameSize];
  int32_t parent_result;
};
MemberList members;

// Entry m - 1: the number of colours added to model m.
int32_t* modify_table;
int32_t modify_table_size;

// The name field of a conversion record's source descriptor; null when the
// record has no descriptor.
char* source_name(_kz_convert_file* file) {
  if (file == nullptr || file->SourceFile == nullptr) return nullptr;
  switch (file->SourceFileType) {
    case KZ_SOURCE_STORE: return static_cast<_kz_vg*>(file->SourceFile)->dwg;
    case KZ_SOURCE_OSFILE: return static_cast<_kz_os*>(file->SourceFile)->dwg;
    default: return static_cast<_kz_file*>(file->SourceFile)->dwg;
  }
}

// Copies a 40-character member name into a descriptor's name field.
void put_member_name(char* dst, const _vgovrly& e) {
  std::memcpy(dst, e.pnfn, sizeof e.pnfn);
  dst[sizeof e.pnfn] = '\0';
}

// Makes the active model current and its colours the colour module's.
// False without a usable active model.
bool use_active_colours() {
  const int32_t m = MD.amno;
  if (m < 1 || !vgk_model_valid(m) || C_mltmi_micrnt(m) != 0) return false;
  if (CLM_mltcl_QueryCurrentModel() != m && CLM_mltcl_GetModelColor(m) != 0) return false;
  return true;
}

// The modification table holds at least m entries (new ones 0).
bool modify_table_reach(int32_t m) {
  if (m <= modify_table_size) return true;
  auto* grown = static_cast<int32_t*>(C_subcore_realloc(modify_table, m * int32_t(sizeof(int32_t))));
  if (grown == nullptr) return false;
  std::fill(grown + modify_table_size, grown + m, 0);
  modify_table = grown;
  modify_table_size = m;
  return true;
}

}  // namespace

// ---- overlay members ------------------------------------------------------------------

int32_t KZ_OverlayUM_make_member_list(_kz_convert_file* file) {
  members = MemberList{};
  static int32_t words[13 * kMaxMembers];
  int32_t num = 0;
  const bool has_table = C_meqry_getovly(kMaxMembers, &num, words) != 1 && num > 0;
  if (!has_table) {
    if (file != nullptr) file->status.modeltype = 200;
    return 0;
  }
  if (file != nullptr) file->status.modeltype = 201;
  num = std::min(num, kMaxMembers);
  for (int32_t k = 0; k < num; ++k) {
    _vgovrly e;
    std::memcpy(&e, &words[13 * k], sizeof e);
    if (e.status != 9) members.entry[members.count++] = e;
  }
  for (int32_t k = 0; k < members.count; ++k) {
    if (members.entry[k].status != 1) continue;
    const _vgovrly first = members.entry[k];
    std::memmove(&members.entry[1], &members.entry[0], size_t(k) * sizeof(_vgovrly));
    members.entry[0] = first;
    break;
  }
  for (int32_t k = 0; k < members.count; ++k) {
    int32_t rgb[3] = {0, 0, 0};
    (void)KZ_clrtbl_GetRGB(members.entry[k].color, rgb);
    for (int32_t c = 0; c < 3; ++c) members.rgb[k][c] = uint8_t(rgb[c]);
    members.result[k] = kNotConverted;
  }
  return 1;
}

int32_t KZ_OverlayUM_get_member(int32_t index, _kz_convert_file* file) {
  if (file == nullptr) return 0;
  file->status = _kz_unimodel_status{};
  if (members.count < 1 || index < 0 || index >= members.count) return 0;
  const _vgovrly& e = members.entry[index];
  if (char* name = source_name(file)) put_member_name(name, e);
  _kz_unimodel_status& s = file->status;
  s.modeltype = KZ_MODELTYPE_OVERLAY;
  s.ov_status = e.status;
  s.ov_prty = e.prty;
  s.ov_color = e.color;
  s.ov_sho = e.sho;
  s.ov_plot = e.plot;
  s.ov_protect = e.protect;
  for (int32_t c = 0; c < 3; ++c) s.ov_colorRGB[c] = members.rgb[index][c];
  s.ov_number = index + 1;
  s.ov_islast = index + 1 == members.count ? 1 : 0;
  return 1;
}

int32_t KZ_OverlayUM_get_memberNum(void) { return members.count; }

int32_t KZ_OverlayUM_Result(_kz_convert_file* file) {
  if (file == nullptr) return 0;
  if (file->status.modeltype == KZ_MODELTYPE_OVERLAY) {
    const int32_t k = file->status.ov_number - 1;
    if (k < 0 || k >= members.count) return 0;
    members.result[k] = file->rcode;
    return 1;
  }
  if (const char* name = source_name(file)) {
    std::memcpy(members.parent_name, name, kNameSize - 1);
    members.parent_name[kNameSize - 1] = '\0';
  }
  members.parent_result = file->rcode;
  return 1;
}

int32_t KZ_OverlayUM_GetResult(int32_t mode, int32_t index, _kz_convert_file* file) {
  if (file == nullptr) return 0;
  char* name = source_name(file);
  if (mode == KZ_MODELTYPE_OVERLAY) {
    if (index < 0 || index >= members.count) return 0;
    if (name != nullptr) put_member_name(name, members.entry[index]);
    file->rcode = members.result[index];
    return 1;
  }
  int32_t result = members.parent_result;
  if (result == 1 || result == kConverted) {
    const bool any = std::any_of(members.result, members.result + members.count,
                                 [](int32_t r) { return r == 1 || r == kConverted; });
    result = any ? kConverted : kNotConverted;
  }
  if (name != nullptr) std::memcpy(name, members.parent_name, kNameSize);
  file->rcode = result;
  return 1;
}

// ---- colour map ---------------------------------------------------------------------------

int32_t KZ_clrtbl_GetRGB(int32_t colorNo, int32_t* rgb) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (colorNo < 0 || colorNo > kMapEntries) return 0;
  if (!use_active_colours()) return 0;
  int32_t v[3];
  if (CLM_mltcl_QueryColorMap(colorNo == 0 ? kDefaultColourEntry : colorNo - 1, v) != 0) return 0;
  for (int32_t c = 0; c < 3; ++c) rgb[c] = int32_t(v[c] * 0.39215686274509803 + 0.5);
  return 1;
}

int32_t KZ_clrtbl_GetColorNo_ModifyTable(int32_t* rgb, int32_t* colorNo) {
  *colorNo = 0;
  const int32_t m = MD.amno;
  if (m < 1 || !vgk_model_valid(m) || C_mltmi_micrnt(m) != 0) return 0;
  if (!modify_table_reach(m)) return 0;
  if (!use_active_colours()) return 0;
  (void)CLM_mltcl_ConvertRGBValue(rgb);
  int32_t& count = modify_table[m - 1];
  for (int32_t k = 0; k < count; ++k) {
    int32_t v[3];
    if (CLM_mltcl_QueryColorMap(k, v) == 0 && v[0] == rgb[0] && v[1] == rgb[1] && v[2] == rgb[2]) {
      *colorNo = k + 1;
      return 1;
    }
  }
  if (count >= kMaxAddedColours) return 0;
  if (CLM_mltcl_SetColorMap(count, rgb) != 0) return 0;
  (void)CLM_mltcl_PutExpandColor();
  *colorNo = ++count;
  return 1;
}

int32_t KZ_clrtbl_ClearData(void) {
  const int32_t m = MD.amno;
  if (m < 1 || !vgk_model_valid(m)) return 0;
  if (m <= modify_table_size) modify_table[m - 1] = 0;
  return 1;
}

int32_t KZ_clrtbl_DestroyData(void) {
  C_subcore_free(modify_table);
  modify_table = nullptr;
  modify_table_size = 0;
  return 1;
}
