// File-list utilities: the search-condition chain of the drawing lists,
// display paths of drawings, unit snapping and the file functions' option
// registers.
//
// Writes the chain, its shared settings and the registers (process-global).
#include "flut.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "drmcall.h"
#include "kzum.h"
#include "neighbour_svc.h"
#include "osut.h"
#include "placeholders.h"
#include "sysenv.h"
#include "sysfiles.h"
#include "vvtbl.h"

// Search conditions live in a singly linked list, one link per key, that the retrieve calls fill
// on demand and the replace calls only update. A link holds one shared search record plus a
// wildcard and a type bit for each side (VG and OS), and the two are merged on the way out and
// split on the way in. Sort, range and date settings are held once and pushed into the links when
// they change, so a new link and an old one agree. The path helpers and option registers do not
// touch the list. No lock guards this state.
PROFILE_BLOCK PROFILE = {};

namespace {

wild_data* MainData = nullptr;
int32_t WildSort = 0, WildStart = 1, WildEnd = 20, WildDate = 1;

int32_t flopt_drwsys = 0;
int32_t flopt_mode = 3;  // new models are version-3 models
int32_t flopt_mdlseltype = 0, flopt_mdlseltype_exp = 0, flopt_clickmode_exp = 0;

// Copies at most size - 1 characters and zeroes the rest, so dst always ends in a zero and keeps
// no tail of a longer earlier text. src needs no terminator if it has size - 1 readable
// characters.
void set_text(char* dst, size_t size, const char* src) {
  const size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, size - n);
}

// The first link with the key wins; neither wildmake nor wildchan checks for duplicates.
wild_data* find(int32_t key) {
  for (wild_data* w = MainData; w; w = w->NextData)
    if (w->Key == key) return w;
  return nullptr;
}

void apply_settings(_idm_search* s) {
  for (int32_t option = 1; option <= 3; ++option) (void)C_flut_wildset(option, s);
}

// The link of key (made and appended when missing) into search, with the
// wildcard of one side.
int32_t retrieve(int32_t key, _idm_search* search, bool os) {
  wild_data* w = find(key);
  if (!w) {
    if (C_flut_wildmake(key, os ? 1 : 0, &w) != 0) return 1;
    (void)C_flut_wildchan(w);
  }
  *search = w->Search;
  // The shared record is stored with bit 0 clear, so this adds the bit of the requested side
  // alone.
  search->type |= os ? w->TypeOS : w->TypeVG;
  set_text(search->model_name, sizeof search->model_name, os ? w->WildOS : w->WildVG);
  return 0;
}

// Unlike retrieve, a missing key is an error here and makes no link.
int32_t replace(int32_t key, const _idm_search* search, bool os) {
  wild_data* w = find(key);
  if (!w) return 1;
  w->Type = os ? 1 : 0;
  w->Search = *search;
  (os ? w->TypeOS : w->TypeVG) = search->type & 1;
  // Bit 0 now belongs to one side and must not leak to the other. Replacing the OS side with type
  // 5 stores TypeOS 1 and a shared type of 4; OS then reads back 5, while VG reads 4 plus its own
  // bit.
  w->Search.type &= ~1;
  set_text(os ? w->WildOS : w->WildVG, 41, search->model_name);
  return 0;
}

// Copies text up to its first blank.
size_t put_word(char* out, const char* text, size_t max) {
  // No terminator is written; the caller advances by the returned count and ends the string
  // itself.
  size_t n = 0;
  while (n < max && text[n] != '\0' && text[n] != ' ') ++n;
  std::memcpy(out, text, n);
  return n;
}

}  // namespace

// ---- search conditions ------------------------------------------------------------------------

int32_t C_flut_wildmake(int32_t Key, int32_t type, wild_data** WildData) {
  // Zeroed memory leaves the link pointer and both type bits clear. The caller owns the link until
  // wildchan appends it.
  auto* w = static_cast<wild_data*>(std::calloc(1, sizeof(wild_data)));
  *WildData = w;
  if (!w) return 1;
  w->Key = Key;
  w->Type = type;
  w->Search.get_modeltext = 1;
  set_text(w->Search.model_name, sizeof w->Search.model_name, "*");
  set_text(w->WildVG, sizeof w->WildVG, "*");
  set_text(w->WildOS, sizeof w->WildOS, "*");
  apply_settings(&w->Search);
  return 0;
}

// Walking the address of each pointer lets an empty list and a tail take the same path. The list
// then owns the link, which must not be in it already: its own pointer is cleared, which would cut
// off whatever followed.
int32_t C_flut_wildchan(wild_data* WildData) {
  wild_data** at = &MainData;
  while (*at) at = &(*at)->NextData;
  WildData->NextData = nullptr;
  *at = WildData;
  return 0;
}

int32_t C_flut_wildinit(void) {
  wild_data* w = nullptr;
  if (C_flut_wildmake(0, 0, &w) != 0) return 1;
  return C_flut_wildchan(w);
}

int32_t C_flut_wildrtrv(int32_t key, _idm_search* search) { return retrieve(key, search, false); }
int32_t C_flut_wildrtrv_os(int32_t key, _idm_search* search) { return retrieve(key, search, true); }
int32_t C_flut_wildrplc(int32_t key, const _idm_search* search) { return replace(key, search, false); }
int32_t C_flut_wildrplc_os(int32_t key, const _idm_search* search) { return replace(key, search, true); }

void C_flut_wildterm(void) {
  while (MainData) {
    // The successor is read before its owner is freed. The list ends empty and can be filled
    // again, with the sort and date settings kept.
    wild_data* next = MainData->NextData;
    std::free(MainData);
    MainData = next;
  }
}

int32_t C_flut_wildsort(int32_t sort, int32_t start, int32_t end) {
  if (sort < 0 || sort > 6) return 1;
  WildSort = sort;
  if (!(start >= 1 && start <= end && end <= 20)) return 1;
  WildStart = start, WildEnd = end;
  // Option 1 rewrites just order, start and end, so each link keeps its name and dates.
  for (wild_data* w = MainData; w; w = w->NextData) (void)C_flut_wildset(1, &w->Search);
  return 0;
}

int32_t C_flut_wilddate(int32_t style) {
  if (style != 1 && style != 2) return 1;
  WildDate = style;
  for (wild_data* w = MainData; w; w = w->NextData) (void)C_flut_wildset(3, &w->Search);
  return 0;
}

// Copies one group of shared settings into a record; any other option changes nothing and still
// returns 0. Sort 3, for example, becomes order 21.
int32_t C_flut_wildset(int32_t Option, _idm_search* Search) {
  if (Option == 1) {
    static const int32_t kOrder[7] = {0, 11, 12, 21, 22, 31, 32};
    Search->order = WildSort >= 0 && WildSort <= 6 ? kOrder[WildSort] : 11;
    Search->start = uint32_t(WildStart);
    Search->end = uint32_t(WildEnd);
  } else if (Option == 2) {
    int32_t d[6] = {};
    SYS_env_date(1, d);
    // Both bounds get the same packed day: 2024 and 60 give 2024060.
    Search->date_after.date = Search->date_before.date = d[0] * 1000 + d[1];
  } else if (Option == 3) {
    Search->date_type = WildDate == 2 ? 4 : 1;
  }
  return 0;
}

// ---- paths and names ------------------------------------------------------------------------

int32_t C_flut_getosvg(int32_t drive) {
  const int32_t type = IDM_idm_vvtbl_vvtype(drive, 0);
  return IDM_idm_vvtbl_vvtype(drive, 4) == IDM_IDX_OSDIR && type != 8 && type != 16 ? 1 : 0;
}

// Outside the OS-directory case the result looks like VOL1:GRP,ABC/PART 1, without the slash part
// when dwgid is null or empty. The longest takes 61 bytes with its terminator (7+1+4+1+6+1+40+1),
// which ret_string must hold.
int32_t C_flut_get_path(int32_t drive, const char* group, const char* user, const char* dwgid, char* ret_string) {
  if (C_flut_getosvg(drive)) {
    (void)C_osut_mkpath2(1, drive, user, dwgid, ret_string);
    return 0;
  }
  const char* alias = IDM_idm_vvtbl_vvname(drive, 0);
  char* p = ret_string;
  p += put_word(p, alias ? alias : "", 7);
  *p++ = ':';
  p += put_word(p, group, 4);
  *p++ = ',';
  p += put_word(p, user, 6);
  if (dwgid && dwgid[0] != '\0') {
    *p++ = '/';
    // The drawing id is copied whole, since blanks inside it count, unlike in the words before it.
    const size_t n = strnlen(dwgid, 40);
    std::memcpy(p, dwgid, n);
    p += n;
  }
  *p = '\0';
  return 0;
}

double C_flut_unitstol(double upi) {
  // The tolerance is absolute: 25.400004 snaps to 25.4, but 0.0833 is about 3.3e-5 from 1/12 and
  // is returned as it came.
  for (double exact : {25.4, 2.54, 1.0, 1.0 / 12.0, 0.0254})
    if (std::fabs(upi - exact) <= 1e-5) return exact;
  return upi;
}

// ---- option registers -----------------------------------------------------------------------

void C_flut_cfssys(int32_t n) { flopt_drwsys = n; }
int32_t C_flut_cfgsys(void) { return flopt_drwsys; }
int32_t C_flut_qrymtype() { return flopt_mode; }
// A refused value also returns 0, so only C_flut_qrymtype shows whether it took.
int32_t C_flut_chgmdtyp(int32_t value) {
  if (value >= 1 && value <= 3) flopt_mode = value;  // kinds 1 to 3 only
  return 0;
}
int32_t C_flut_stcomprs(int32_t value) {
  PROFILE.file_comp = value;
  return 0;
}
int32_t C_flut_gtcomprs(void) { return PROFILE.file_comp; }
int32_t C_flut_gtmdlsel(void) { return flopt_mdlseltype; }
// Keeps both selection registers in step and returns the derived one, not a status: 5 stores 5 and
// returns 2.
int32_t C_flut_stmdlsel(int32_t value) {
  flopt_mdlseltype = value;
  return flopt_mdlseltype_exp = value != 0 ? 2 : 0;
}
int32_t C_flut_gtmdlsel_exp(void) { return flopt_mdlseltype_exp; }
// The reverse mapping: only 2 turns the plain register on, so 3 is stored here but leaves that one
// 0.
int32_t C_flut_stmdlsel_exp(int32_t value) {
  flopt_mdlseltype_exp = value;
  flopt_mdlseltype = value == 2 ? 1 : 0;
  return 0;
}
int32_t C_flut_gtmdlclick_exp(void) { return flopt_clickmode_exp; }
int32_t C_flut_stmdlclick_exp(int32_t value) {
  flopt_clickmode_exp = value;
  DLM_mbar_atchange(0, 0, 0);  // the menu bar does nothing in this library
  DLM_mbar_atchange(0, 0, 0);
  return 0;
}
