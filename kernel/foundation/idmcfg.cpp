// Configuration values of the drawing data manager: the setters and getters
// of IDMINI_CFINFO, IDMINI_MMINFO and IDMINI_BUFFER (config_globals.cpp),
// which the start-up's key handlers fill (kernel/startup/idmini.cpp) and
// the areas above read.
//
// Invariant: every blank-padded text value holds exactly its width of
// characters and a terminator.
#include "cfinfo.h"
#include "idmsys.h"

#include <cstring>

namespace {

// Stores text left-justified and blank-filled to the field's width, then terminates it. A null
// text leaves the field all blank and a longer one is cut at the width: a five-byte field takes
// "AB" as "AB" and two blanks, and "ABCDEF" as "ABCD". The blanks go in before the text is copied,
// so text must not point into the field itself.
template <size_t N>
void set_padded(char (&field)[N], const char* text) {
  const size_t width = N - 1;
  const size_t n = text ? strnlen(text, width) : 0;
  std::memset(field, ' ', width);
  if (n) std::memcpy(field, text, n);
  field[width] = '\0';
}

// Unpadded counterpart of set_padded, for values that end at their terminator. Bytes behind the
// terminator keep what an earlier, longer value left there, so the field may be read only up to
// the first NUL.
template <size_t N>
void set_text(char (&field)[N], const char* text) {
  const size_t n = text ? strnlen(text, N - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}

// Gives the value up to its first blank, so this suits only values without inner blanks: "A B"
// comes back as "A". A field filled to its full width has no blank; strcspn then stops at the
// terminator, which is simply written again.
template <size_t N, size_t M>
char* out_cut_blank(char (&out)[M], const char (&field)[N]) {
  // The whole field is copied before it is cut, so the output must be at least as large as the
  // field.
  static_assert(M >= N);
  std::memcpy(out, field, N);
  out[std::strcspn(out, " ")] = '\0';
  return out;
}

// Removes trailing blanks only, which keeps inner ones: a directory stored as "MY DIR" plus
// padding comes back as "MY DIR", where out_cut_blank would give "MY". An all-blank field gives an
// empty text.
template <size_t N, size_t M>
char* out_trim(char (&out)[M], const char (&field)[N]) {
  static_assert(M >= N);
  std::memcpy(out, field, N);
  size_t len = std::strlen(out);
  while (len > 0 && out[len - 1] == ' ') out[--len] = '\0';
  return out;
}

}  // namespace

// ---- Setters and getters ---------------------------------------------------------------

int32_t IDMINI_idm_cfinfo_cfsdsys(int32_t v) {
  // A value outside 1 to 3 is not refused but replaced by 1, so setting 7 reads back as 1. The
  // result is 1 either way and does not tell the caller about the replacement.
  IDMINI_CFINFO.cf_drwsys = (v == 1 || v == 2 || v == 3) ? v : 1;
  return 1;
}
int32_t IDMINI_idm_cfinfo_cfgdsys(void) { return IDMINI_CFINFO.cf_drwsys; }
int32_t IDMINI_idm_cfinfo_cfsimp(int32_t v) {
  // Accepts 1 and 2; other values become 1.
  IDMINI_CFINFO.cf_impdwg = (v == 1 || v == 2) ? v : 1;
  return 1;
}
int32_t IDMINI_idm_cfinfo_cfgimp(void) { return IDMINI_CFINFO.cf_impdwg; }
int32_t IDMINI_idm_cfinfo_cfsovl(int32_t v) {
  // Here the fallback is 0, so a value such as 2 turns the setting to 0 rather than to 1.
  IDMINI_CFINFO.cf_ovlexp = (v == 0 || v == 1) ? v : 0;
  return 1;
}
int32_t IDMINI_idm_cfinfo_cfgovl(void) { return IDMINI_CFINFO.cf_ovlexp; }
int32_t IDMINI_idm_cfinfo_cfsverify(int32_t v) {
  // Same rule as the setter above: a value other than 0 and 1 is stored as 0.
  IDMINI_CFINFO.cf_verify = (v == 0 || v == 1) ? v : 0;
  return 1;
}
int32_t IDMINI_idm_cfinfo_cfgverify(void) { return IDMINI_CFINFO.cf_verify; }

// Defines a setter and getter pair for a volume number. Only the low eight bits are kept, without
// a range check: 300 is stored as 44.
#define VGK_CF_VOLUME(set, get, field)         \
  int32_t set(int32_t vol) {                   \
    IDMINI_CFINFO.field = uint8_t(vol & 0xFF); \
    return 1;                                  \
  }                                            \
  int32_t get(void) { return IDMINI_CFINFO.field; }
VGK_CF_VOLUME(IDMINI_idm_cfinfo_cfssvol, IDMINI_idm_cfinfo_cfgsvol, cf_sysvol)
VGK_CF_VOLUME(IDMINI_idm_cfinfo_cfswvol, IDMINI_idm_cfinfo_cfgwvol, cf_wrkvol)
VGK_CF_VOLUME(IDMINI_idm_cfinfo_cfssymvol, IDMINI_idm_cfinfo_cfgsymvol, cf_symvol)
VGK_CF_VOLUME(IDMINI_idm_cfinfo_cfsvol, IDMINI_idm_cfinfo_cfgvol, cf_vol)
VGK_CF_VOLUME(IDMINI_idm_cfinfo_cfsvol_os, IDMINI_idm_cfinfo_cfgvol_os, cf_vol_os)
#undef VGK_CF_VOLUME

#define VGK_CF_TEXT(set, get, field, store, give) \
  int32_t set(const char* text) {                 \
    store(IDMINI_CFINFO.field, text);             \
    return 1;                                     \
  }                                               \
  char* get(void) {                               \
    static char out[sizeof IDMINI_CFINFO.field];  \
    return give(out, IDMINI_CFINFO.field);        \
  }
VGK_CF_TEXT(IDMINI_idm_cfinfo_cfsext_os, IDMINI_idm_cfinfo_cfgext_os, cf_ext, set_padded, out_cut_blank)
VGK_CF_TEXT(IDMINI_idm_cfinfo_cfsgrp, IDMINI_idm_cfinfo_cfggrp, cf_grp, set_padded, out_cut_blank)
VGK_CF_TEXT(IDMINI_idm_cfinfo_cfssgp, IDMINI_idm_cfinfo_cfgsgp, cf_sgp, set_padded, out_cut_blank)
VGK_CF_TEXT(IDMINI_idm_cfinfo_cfsdtrtyp, IDMINI_idm_cfinfo_cfgdtrtyp, cf_dtrtyp, set_padded, out_cut_blank)
VGK_CF_TEXT(IDMINI_idm_cfinfo_cfsdfh, IDMINI_idm_cfinfo_cfgdfh, cf_dfh, set_padded, out_cut_blank)
VGK_CF_TEXT(IDMINI_idm_cfinfo_cfsdfp, IDMINI_idm_cfinfo_cfgdfp, cf_dfp, set_padded, out_cut_blank)
VGK_CF_TEXT(IDMINI_idm_cfinfo_cfssympth_h, IDMINI_idm_cfinfo_cfgsympth_h, cf_sympth_h, set_padded, out_trim)
VGK_CF_TEXT(IDMINI_idm_cfinfo_cfssympth_p, IDMINI_idm_cfinfo_cfgsympth_p, cf_sympth_p, set_padded, out_trim)
VGK_CF_TEXT(IDMINI_idm_cfinfo_cfsdir_os, IDMINI_idm_cfinfo_cfgdir_os, cf_dir, set_padded, out_trim)
#undef VGK_CF_TEXT

int32_t IDMINI_idm_cfinfo_cfsrpaput(const char* text) {
  // Stored through set_text, without padding, so blanks at the end of the value survive the round
  // trip; too long a text is cut to the field's size less one.
  set_text(IDMINI_CFINFO.cf_rpatbl, text);
  return 1;
}
char* IDMINI_idm_cfinfo_cfsrpaget(void) {
  // The returned buffer belongs to this getter and is overwritten by its next call. A caller that
  // needs the value longer must copy it; changing the buffer does not change the configuration.
  static char out[sizeof IDMINI_CFINFO.cf_rpatbl];
  std::memcpy(out, IDMINI_CFINFO.cf_rpatbl, sizeof out);
  return out;
}
int32_t IDMINI_idm_cfinfo_cfdwgnamput(const char* text) {
  // A null text empties the stored name.
  set_text(IDMINI_CFINFO.cf_dwgnam, text);
  return 1;
}
char* IDMINI_idm_cfinfo_cfdwgnamget(void) {
  static char out[sizeof IDMINI_CFINFO.cf_dwgnam];
  // The field is copied at its full size, terminator included, so the result needs no separate
  // termination.
  std::memcpy(out, IDMINI_CFINFO.cf_dwgnam, sizeof out);
  return out;
}

// Unlike the IDMINI_CFINFO switches above, these values are stored exactly as given; keeping them
// in a meaningful range is up to the caller.
#define VGK_MM_VALUE(set, get, field) \
  int32_t set(int32_t v) {            \
    IDMINI_MMINFO.field = v;          \
    return 1;                         \
  }                                   \
  int32_t get(void) { return IDMINI_MMINFO.field; }
VGK_MM_VALUE(IDMINI_idm_mminfo_mmssort, IDMINI_idm_mminfo_mmgsort, mm_sort)
VGK_MM_VALUE(IDMINI_idm_mminfo_mmsstart, IDMINI_idm_mminfo_mmgstart, mm_start)
VGK_MM_VALUE(IDMINI_idm_mminfo_mmsend, IDMINI_idm_mminfo_mmgend, mm_end)
VGK_MM_VALUE(IDMINI_idm_mminfo_mmsdate, IDMINI_idm_mminfo_mmgdate, mm_date)
VGK_MM_VALUE(IDMINI_idm_mminfo_mmsshotxt, IDMINI_idm_mminfo_mmgshotxt, mm_shotxt)
VGK_MM_VALUE(IDMINI_idm_mminfo_mmsprvlst, IDMINI_idm_mminfo_mmgprvlst, mm_prvlst)
VGK_MM_VALUE(IDMINI_idm_mminfo_mmsusrlst, IDMINI_idm_mminfo_mmgusrlst, mm_usrlst)
VGK_MM_VALUE(IDMINI_idm_mminfo_mmsprview, IDMINI_idm_mminfo_mmgprview, mm_prview)
VGK_MM_VALUE(IDMINI_idm_mminfo_mmslayout, IDMINI_idm_mminfo_mmglayout, mm_layout)
VGK_MM_VALUE(IDMINI_idm_mminfo_mmsmngque, IDMINI_idm_mminfo_mmgmngque, mm_mngque)
#undef VGK_MM_VALUE

int32_t IDMINI_idm_mminfo_mmsrcssr(const int32_t* sw) {
  // The caller must supply as many elements as mm_rcssr holds, since the whole array is copied. A
  // null pointer leaves the stored switches as they are and still returns 1.
  if (sw) std::memcpy(IDMINI_MMINFO.mm_rcssr, sw, sizeof IDMINI_MMINFO.mm_rcssr);
  return 1;
}
int32_t IDMINI_idm_mminfo_mmgrcssr(int32_t* sw) {
  // The output array must have room for all of mm_rcssr; with a null pointer nothing is copied.
  if (sw) std::memcpy(sw, IDMINI_MMINFO.mm_rcssr, sizeof IDMINI_MMINFO.mm_rcssr);
  return 1;
}

// Refuses an overlong text instead of cutting it. The buffer is emptied first, so after a result
// of 0 it holds an empty text and not the previous value; for the same reason text must not point
// into the buffer.
static int32_t buffer_set(char (&buffer)[IDM_SAVE_TEXT_SIZE], const char* text) {
  buffer[0] = '\0';
  if (!text || std::strlen(text) > IDM_SAVE_TEXT_SIZE - 1) return 0;
  std::memcpy(buffer, text, std::strlen(text) + 1);
  return 1;
}
int32_t IDMINI_idm_buffer_setdrwvol(const char* text) { return buffer_set(IDMINI_BUFFER.save_drwvol, text); }
int32_t IDMINI_idm_buffer_setdrwhst(const char* text) { return buffer_set(IDMINI_BUFFER.save_drwhst, text); }
int32_t IDMINI_idm_buffer_getdrwvol(char* out) {
  // Copies the full buffer however short the text is, so out needs IDM_SAVE_TEXT_SIZE bytes.
  if (out) std::memcpy(out, IDMINI_BUFFER.save_drwvol, IDM_SAVE_TEXT_SIZE);
  return 1;
}
int32_t IDMINI_idm_buffer_getdrwhst(char* out) {
  if (out) std::memcpy(out, IDMINI_BUFFER.save_drwhst, IDM_SAVE_TEXT_SIZE);
  return 1;
}
