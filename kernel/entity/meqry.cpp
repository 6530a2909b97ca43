// Model structure: the directory look-up and the model-header words.
//
// Reads the current model's header area and the model header's block at
// data word 1. Invariant: nothing here writes the model.
#include "meqry.h"
#include "elmtypes.h"
#include "merpl.h"
#include "elements/elmstore_int.h"

int32_t vgk_dir_word(int32_t gt) {
  switch (gt) {
    case ELM_VIEW_LIST: return VGK_DIR_VIEWLIST;
    case ELM_DETAIL_LIST: return VGK_DIR_DETAILS;
    case ELM_SYSTEM_SYMBOLS: return VGK_DIR_SYMBOLS;
    case ELM_PATTERN_TABLE: return VGK_DIR_PATTERNS;
    case ELM_COLOUR: return VGK_DIR_COLOUR;
    case ELM_WIDTH_TABLE: return VGK_DIR_WIDTHS;
    case ELM_OVERLAY_TABLE: return VGK_DIR_OVERLAY;
    case ELM_INSTANCE_2004: return VGK_DIR_2004;
    case ELM_WINDOW_SETTINGS: return VGK_DIR_WINDOW;
    case ELM_PLOT: return VGK_DIR_PLOT;
    case ELM_PARAMETER_TABLE: return VGK_DIR_PARAM;
    case ELM_PARTS_LIST: return VGK_DIR_PARTS;
    case ELM_RASTER_LIST: return VGK_DIR_RASTERS;
    case ELM_LAYER_TABLE: return VGK_DIR_LAYERS;
    default: return -1;
  }
}

int32_t C_meqry_getmdlh(int32_t gt, ELMPTR* ptr) {
  const int32_t w = vgk_dir_word(gt);
  // A type without a directory word comes back as -1 and is reported as 1, without a directory
  // look-up.
  return w < 0 ? 1 : vgk_dir_element(w, ptr);
}

int32_t C_meqry_getdim(int32_t* dim) {
  // The standard is the low byte of the first half-word, read unsigned (a
  // legacy code of 128 or more in the high byte must not turn it negative).
  const int32_t v = int32_t(uint32_t(vgk_d4(3)) & 0xFF);
  *dim = v == 5 ? 2 : v;
  return 0;
}

void C_meqry_getupi(double* upi) { *upi = vgk_d8(4); }

int32_t vgk_model_header_fault(double* value) {
  double unused = 0.0;
  // Callers may pass null; the reference then binds to a local, so the code below can store
  // unconditionally.
  double& found = value != nullptr ? *value : unused;
  found = 0.0;
  if (!vgk_model_open(MD.cmno) || !vgk_hp_checked(1) || vgk_elm_type(1) != ELM_MODEL_HEADER ||
      vgk_h4(1 + HW_DATA1) != 1)
    return VGK_MH_MISSING;
  // Words 1 to 5 are needed: the packed codes are in word 3 and the double in words 4 and 5.
  if (!vgk_block_sane(1) || vgk_d4(1) < 5) {
    found = vgk_d4(1);
    return VGK_MH_SHORT;
  }
  // A word of 0x00020105 splits into precision 2, units 1 and standard 5. The checks run in table
  // order, so the first unsound field decides both the fault and the value returned.
  const uint32_t w0 = uint32_t(vgk_d4(3));
  struct Field {
    int32_t fault, value;
    bool (*sound)(int32_t);
  } const fields[] = {{VGK_MH_PRECISION, int32_t(w0 >> 16), vgk_mh_precision_sound},
                      {VGK_MH_UNITS, int32_t((w0 >> 8) & 0xFF), vgk_mh_units_sound},
                      {VGK_MH_STANDARD, int32_t(w0 & 0xFF), vgk_mh_standard_sound}};
  for (const Field& f : fields)
    if (!f.sound(f.value)) {
      found = f.value;
      return f.fault;
    }
  found = vgk_d8(4);
  return vgk_mh_upi_sound(found) ? VGK_MH_SOUND : VGK_MH_UPI;
}

int32_t C_meqry_qrywtbl(ELMPTR* ptr, int32_t* dptr, int32_t* len) {
  // The directory word is at 3 + VGK_DIR_WIDTHS and the block starts at 1, so its length must
  // exceed VGK_DIR_WIDTHS + 2.
  if (!vgk_model_valid(MD.cmno) || vgk_d4(1) <= VGK_DIR_WIDTHS + 2) return 1;
  const int32_t hp = vgk_d4(1 + 2 + VGK_DIR_WIDTHS);
  // Element pointers run 1, 13, 25 in steps of 12, so 14 is refused. Further down, the data block
  // must point back to this element.
  if (hp < 1 || (hp - 1) % 12 != 0 || hp >= MODEL.munint || vgk_elm_type(hp) != ELM_WIDTH_TABLE) return 1;
  const int32_t a = vgk_h4(hp + HW_DATA1);
  if (a <= 0 || a >= MODEL.mdatao || vgk_d4(a + 1) != hp) return 1;
  *ptr = ELMPTR{MD.cmno, hp};
  *dptr = a;
  *len = vgk_d4(a) - 2;
  return 0;
}

void C_meqry_txtp2(int32_t iopt, int32_t* parm, int32_t* iang, int32_t* ifont, int32_t* iscl, int32_t* itrn,
                   int32_t* ijust, int32_t* iposh, int32_t* iposv) {
  // Option 1 unpacks, any other packs. The font is not stored and unpacks as 0.
  if (iopt == 1) {
    const uint32_t w = uint32_t(*parm);
    const uint32_t h = w >> 16;
    *iang = int32_t(int16_t(uint16_t(w & 0xFFFFu)));
    *ifont = 0;
    *iscl = int32_t(h >> 11);
    *itrn = int32_t((h >> 10) & 1u);
    *ijust = int32_t((h >> 8) & 3u);
    *iposh = int32_t((h >> 4) & 15u);
    *iposv = int32_t(h & 15u);
    return;
  }
  // Scale 3, itrn 1, ijust 2, iposh 4 and iposv 5 give 7749, or 0x1E45. Fields are added unmasked,
  // so an ijust of 4 would carry into the itrn bit.
  const uint32_t h = uint32_t(*iscl * 2048 + *itrn * 1024 + *ijust * 256 + *iposh * 16 + *iposv) & 0xFFFFu;
  *parm = int32_t((uint32_t(*iang) & 0xFFFFu) | (h << 16));
}

void C_meqry_txtp6(int32_t iopt, int32_t* iword, int32_t* slant, int32_t* span) {
  // Here 0 packs and other values unpack. Slant -5 and span 100 give 0x6400FFFB; a span above 255
  // loses its high bits.
  if (iopt == 0) {
    *iword = int32_t((uint32_t(*slant) & 0xFFFFu) | ((uint32_t(*span * 256) & 0xFFFFu) << 16));
    return;
  }
  const uint32_t w = uint32_t(*iword);
  *slant = int32_t(int16_t(uint16_t(w & 0xFFFFu)));
  *span = int32_t(w >> 24);
}
