// Symbol tables and symbol-table drawings: entering a symbol definition
// group in the active model's system-symbol table (3004), the names of
// symbol-table drawings ("SYMTBppp-nnn" and the older "SYMTBppp" with a
// number field in characters 17 to 20), the search for the drawing that
// holds a symbol, and the cache of up to five open symbol-table drawings.
//
// Reads and writes SYDTA, UNITS (set to a symbol-table drawing's units by
// the cache), SYCOM.create_sym_elm, VGFILE's symbol path (from the symbol
// path setting, which may register a directory volume); reads MODEL.
// Global state of its own: the drawing cache (five entries, erase_no) and
// the open search (its record and count).
// Invariants:
//   1. Table entries are read and written only inside the table's data block.
//   2. A cached entry names a model that still carries the entry's id; one
//      whose model was closed elsewhere is forgotten at the next call.
#include "symbols.h"

#include "cfgblocks.h"
#include "cfinfo.h"
#include "cfrec.h"
#include "drfprm.h"
#include "drmcall.h"
#include "dwgfile.h"
#include "elmtypes.h"
#include "idmrec.h"
#include "meqry.h"
#include "mltmi.h"
#include "osut.h"
#include "parts_lists.h"
#include "units.h"
#include "vgparams.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr int32_t kGroupWords = 28;       // data block of a symbol definition group
constexpr int32_t kGrowEntries = 5;       // the table grows by 20 words
constexpr int32_t kCacheSize = 5;
constexpr int32_t kCacheIdBase = 3000;
constexpr int32_t kDrawingOptions = 0x38801;

// ---- the system-symbol table ----------------------------------------------------------------

int32_t table_block() {
  ELMPTR t{};
  if (SYDTA.ssyptr == 0 && C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &t) == 0) SYDTA.ssyptr = t.hp;
  return SYDTA.ssyptr;
}
// Entries the table's data block holds.
int32_t table_entries() {
  const ELMPTR t{MD.amno, SYDTA.ssyptr};
  return SYDTA.ssyptr ? C_mgqry_getdleng(t) / 4 : 0;
}
int32_t word(int32_t idx, int32_t w) {
  int32_t v = 0;
  (void)C_mgqry_retrve_l(ELMPTR{MD.amno, SYDTA.ssyptr}, 1, 4 * (idx - 1) + w, &v);
  return v;
}
bool in_use(int32_t idx) { return word(idx, 0) != 0 || (word(idx, 1) >= 0 && word(idx, 2) > 0); }

// ---- names ---------------------------------------------------------------------------------

bool digits(const char* s, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  return true;
}
int32_t number_of(const char* s, int32_t n) {
  int32_t v = 0;
  for (int32_t k = 0; k < n; ++k) v = v * 10 + (s[k] - '0');
  return v;
}
// The digits of s (blanks skipped) as a number; -1 for another character.
int32_t spaced_number(const char* s, int32_t n, bool* any) {
  int64_t v = 0;
  *any = false;
  for (int32_t k = 0; k < n; ++k) {
    if (s[k] == ' ') continue;
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return -1;
    *any = true;
    v = std::min<int64_t>(v * 10 + (s[k] - '0'), 1000000);
  }
  return int32_t(v);
}

// Parses a name of the form in force into page and number.
bool parse_name(const char* name, int32_t* page, int32_t* number) {
  char buf[24];
  std::memcpy(buf, name, 20);
  if (C_drm_get_impdwg() != 0) return C_fksy2_symchkcf(1, buf, page, number) == 0;
  int32_t iret = 1;
  C_fksy2_symchk(1, buf, page, number, &iret);
  return iret == 0;
}

// ---- the open search -----------------------------------------------------------------------

struct Search {
  bool os = false;
  _idm_models store{};
  _idm_models_clear_file files{};
} search;

void copy_field(char* dst, size_t n, const char* src, size_t len) {
  std::memset(dst, 0, n);
  size_t k = 0;
  for (; k < len && k + 1 < n && src[k] != 0; ++k) dst[k] = src[k];
  while (k > 0 && dst[k - 1] == ' ') dst[--k] = 0;
}

bool sorting_server() { return SYDTA.svv * 100 + SYDTA.svr >= 412; }

// ---- the drawing cache ---------------------------------------------------------------------

struct CacheEntry {
  int32_t id = 0, mno = 0, use = 0;
  uint8_t drive = 0;
  char group[4] = {}, user[255] = {}, pnfn[20] = {};
  double upi = 0;
};
CacheEntry cache[kCacheSize];
bool cache_ready = false;
int32_t erase_no = 0;

void padded(char* dst, size_t n, const char* src) {
  std::memset(dst, ' ', n);
  for (size_t k = 0; k < n && src[k] != 0; ++k) dst[k] = src[k];
}

}  // namespace

// ---- the table -------------------------------------------------------------------------------

void C_fksy1_starts(int32_t sympg, int32_t symno, ELMPTR* symptr, int32_t* symidx, int32_t* iret) {
  *iret = 0;
  if (table_block() == 0) {
    *iret = 100;
    return;
  }
  const ELMPTR table{MD.amno, SYDTA.ssyptr};
  const int32_t held = std::min(table_entries(), SYDTA.ssymax);
  SYDTA.ssyuse = std::min(SYDTA.ssyuse, held);
  for (int32_t i = 1; i <= SYDTA.ssyuse; ++i) {
    if (word(i, 1) == sympg && word(i, 2) == symno) {
      SYDTA.curidx = i;
      if (word(i, 0) != 0) {
        *symptr = ELMPTR{MD.amno, word(i, 0)};
        *symidx = i;
        return;
      }
      break;
    }
  }
  if (SYDTA.curidx < 1 || SYDTA.curidx > SYDTA.ssyuse || word(SYDTA.curidx, 1) != sympg ||
      word(SYDTA.curidx, 2) != symno) {
    if (SYDTA.nxtidx < 1) SYDTA.nxtidx = 1;
    if (SYDTA.nxtidx > SYDTA.ssymax) {
      *iret = 90;
      return;
    }
    if (SYDTA.nxtidx > held) {
      const int32_t grow = std::min(kGrowEntries, SYDTA.ssymax - held);
      int32_t at = 0;
      int32_t st = C_mgcrt_expdata(2, table, 4 * grow, 4 * held, &at);
      if (st == 100) {
        const int32_t saved = SYDTA.no_pack;
        SYDTA.no_pack = 0;
        C_mgrpl_pack();
        SYDTA.no_pack = saved;
        SYDTA.ssyptr = 0;
        if (table_block() == 0) {
          *iret = 100;
          return;
        }
        st = C_mgcrt_expdata(2, ELMPTR{MD.amno, SYDTA.ssyptr}, 4 * grow, 4 * held, &at);
      }
      if (st != 0) {
        *iret = 100;
        return;
      }
      SYDTA.curidx = SYDTA.nxtidx++;
      SYDTA.ssyuse = SYDTA.curidx;
      SYDTA.ssylen = 4 * (held + grow) + 2;
    } else {
      SYDTA.curidx = SYDTA.nxtidx;
      int32_t n = SYDTA.curidx + 1;
      while (n <= SYDTA.ssyuse && in_use(n)) ++n;
      SYDTA.nxtidx = std::min(n, SYDTA.ssyuse + 1);
      if (SYDTA.nxtidx == SYDTA.curidx) SYDTA.nxtidx = SYDTA.curidx + 1;
      SYDTA.ssyuse = std::max(SYDTA.ssyuse, SYDTA.curidx);
    }
  }
  const int32_t header[8] = {ELM_PART_ELEMENT, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR g{};
  if (C_mgcrt_stodata(header, kGroupWords + 2, &g) != 0 || g.hp == 0) {
    *iret = 100;
    return;
  }
  int32_t chains[24];
  std::fill(chains, chains + 24, g.hp);
  const int32_t entry[3] = {g.hp, sympg, symno};
  if (C_mgrpl_replce_l(g, 24, 0, chains) != 0 ||
      C_mgrpl_replce_l(ELMPTR{MD.amno, SYDTA.ssyptr}, 3, 4 * (SYDTA.curidx - 1), entry) != 0) {
    int32_t err = 0;
    C_mgers_erasee(g, &err);
    *iret = 100;
    return;
  }
  if (C_sgldbl_qrymtype() != 3 && VGPF3.symcnt == 0) C_mgrpl_setsymb(1, g);  // the symbol count setting
  *symptr = g;
  *symidx = SYDTA.curidx;
}

void C_fksy1_stcrtsym(int32_t create_sym_elm) { SYCOM.create_sym_elm = create_sym_elm; }
int32_t C_fksy1_gtcrtsym(void) { return SYCOM.create_sym_elm; }

// ---- names -----------------------------------------------------------------------------------

int32_t C_fksy2_symchkcf(int32_t opt, char* symfil_buf, int32_t* sympg, int32_t* symno) {
  if (opt == 2) {
    char buf[24];
    std::memset(buf, ' ', sizeof buf);
    if (*sympg < 0 || *sympg > 999 || *symno < 1 || *symno > 200) {
      std::memcpy(symfil_buf, buf, 20);
      return 1;
    }
    std::memcpy(buf, "SYMTB000-", 9);
    for (int32_t k = 0, v = *sympg; k < 3; ++k, v /= 10) buf[7 - k] = char('0' + v % 10);
    for (int32_t k = 0, v = *symno; k < 3; ++k, v /= 10) buf[11 - k] = char('0' + v % 10);
    std::memcpy(symfil_buf, buf, 20);
    return 0;
  }
  if (opt != 1) return 0;
  char buf[20];
  bool dot = false;
  for (int32_t k = 0; k < 20; ++k) {
    char c = symfil_buf[k];
    if (c == 0) c = ' ';
    if (c == '.') dot = true;
    buf[k] = dot ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
  }
  if (std::memcmp(buf, "SYMTB", 5) != 0 || !digits(buf + 5, 3)) return 1;
  std::memcpy(symfil_buf, buf, 20);
  *sympg = number_of(buf + 5, 3);
  if (buf[8] != '-' && buf[8] != ' ') return 1;
  bool any = false;
  const int32_t n = spaced_number(buf + 9, 11, &any);
  if (!any && n == 0) {
    *symno = 1;
    return 0;
  }
  if (n < 1 || n > 200) return 1;
  *symno = n;
  return 0;
}

void C_fksy2_symchk(int32_t iopt, char* symfil, int32_t* sympg, int32_t* symno, int32_t* iret) {
  *iret = 0;
  if (iopt == 2) {
    if (*sympg < 0 || *sympg > 999) {
      *iret = 1;
      return;
    }
    std::memcpy(symfil, "SYMTB", 5);
    for (int32_t k = 0, v = *sympg; k < 3; ++k, v /= 10) symfil[7 - k] = char('0' + v % 10);
    std::memset(symfil + 8, ' ', 8);
    return;
  }
  if (iopt != 1) return;
  for (int32_t k = 8; k < 16; ++k)
    if (symfil[k] != ' ') *iret = 1;
  if (std::memcmp(symfil, "SYMTB", 5) != 0 || !digits(symfil + 5, 3) || *iret != 0) {
    *iret = 1;
    return;
  }
  // Digits in characters 17 to 20 that make 0 ("0000") are refused like a
  // number above 200: symbols are numbered from 1 (the name form of option
  // 2 and of the current form refuses 0 too), so no drawing holds symbol 0.
  bool any = false;
  const int32_t n = spaced_number(symfil + 16, 4, &any);
  if (n < 0 || n > 200 || (any && n < 1)) {
    *iret = 1;
    return;
  }
  *sympg = number_of(symfil + 5, 3);
  *symno = any ? n : 1;
}

// The symbol path setting (host and directory) as a directory volume and a
// path in VGFILE, and, when it gives a volume, the symbol library of SYDTA
// pointed at it: found drawings are opened where the search found them.
// A volume once registered for the place is found again by later calls.
// Without a setting VGFILE is left as start-up left it; a directory longer
// than the path field, or a place no volume reaches, gives volume 0.
void vgk_symbol_path(void) {
  const char* dir = IDMINI_idm_cfinfo_cfgsympth_p();
  const char* host = IDMINI_idm_cfinfo_cfgsympth_h();
  if (dir == nullptr || dir[0] == 0 || host == nullptr) return;
  VGFILE.sympth_vol = 0;
  std::memset(VGFILE.sympth_pth, 0, sizeof VGFILE.sympth_pth);
  const size_t len = std::strlen(dir);
  if (len >= sizeof VGFILE.sympth_pth || host[0] == 0) return;
  std::memcpy(VGFILE.sympth_pth, dir, len);
  int32_t vol = 0;
  if (C_parts_hnrvl2vv(1, host, dir, &vol) != 0 && C_parts_regvvtbl(1, host, dir, &vol) != 0) vol = 0;
  if (vol <= 0 || vol > 255) return;
  VGFILE.sympth_vol = uint8_t(vol);
  SYDTA.sydriv = vol;
  std::memset(SYDTA.sygrp, ' ', sizeof SYDTA.sygrp);
  std::memset(SYDTA.sysgrp, ' ', sizeof SYDTA.sysgrp - 1);
  SYDTA.sysgrp[sizeof SYDTA.sysgrp - 1] = 0;
  std::memcpy(SYDTA.sysgrp, dir, len);
}

// ---- the search ------------------------------------------------------------------------------

void C_fksy1_sylistm(void) {
  _idm_search s{};
  s.type = 0x201;
  search.os = C_drm_get_impdwg() != 0;
  if (sorting_server()) {
    s.start = 6, s.end = 8, s.start2 = search.os ? 10 : 17, s.end2 = 20, s.order = 41;
  } else {
    s.start = 6, s.end = 20, s.order = 0;
  }
  int32_t count = 0, ok = 0;
  if (search.os) {
    vgk_symbol_path();
    search.files = _idm_models_clear_file{};
    search.files.vol = VGFILE.sympth_vol;
    copy_field(search.files.path, sizeof search.files.path, VGFILE.sympth_pth, sizeof VGFILE.sympth_pth);
    const char* ext = C_drm_cfgext_os();
    std::snprintf(s.model_name, sizeof s.model_name, "SYMTB*%s", ext ? ext : "");
    std::memcpy(search.files.modelname, s.model_name, sizeof search.files.modelname);
    ok = IDM_idm_cmodel_listm(&search.files, &s, &count);
  } else {
    search.store = _idm_models{};
    search.store.vol = uint8_t(SYDTA.sydriv);
    std::memcpy(search.store.group, "SYS", 4);
    std::memcpy(search.store.user, "SYMBOL", 7);
    std::snprintf(s.model_name, sizeof s.model_name, "SYMTB*.*");
    ok = IDM_idm_model_listm(&search.store, &s, &count);
  }
  SYDTA.modelnum = ok ? std::max(count, 0) : 0;
}

void C_fksy1_sylistc(void) {
  if (SYDTA.modelnum > 0 || search.os) {
    if (search.os) (void)IDM_idm_cmodel_listc();
    else (void)IDM_idm_model_listc();
  }
  SYDTA.modelnum = 0;
}

int32_t my_symdraw(int32_t sympg, int32_t symno, char* symfil, int32_t* symofs) {
  SYDTA.snomin = SYDTA.snomax = 0;
  if (sympg < 0 || sympg > 999 || symno < 1 || symno > 200) return 1;
  SYDTA.snomax = 200;
  if (SYDTA.modelnum <= 0) return 1;
  _idm_modellist list{};
  const int32_t type = search.os ? 3 : 1;
  if (!IDM_idm_idmmem_init(&list, type)) return 1;
  _idm_chunk chunk{};
  chunk.num_requested = 0;
  const int32_t got = search.os ? IDM_idm_cmodel_listg(&search.files, &chunk, &list)
                                : IDM_idm_model_listg(&search.store, &chunk, &list);
  bool found = false;
  int32_t best = -1;
  const int32_t size = IDM_idm_idmmem_recsize(type);
  for (uint32_t k = 0; got && list.modellist != nullptr && k < list.num_used; ++k) {
    const void* rec = static_cast<const char*>(list.modellist) + size_t(k) * size_t(size);
    const char* listed = IDM_idm_idmmodel_getModelname(type, rec);
    if (listed == nullptr) continue;
    char name[24];
    if (search.os) {
      if (C_osut_delext(OSUT_TYPE_WINDOWS, listed, name) != 0) continue;
    } else {
      padded(name, 20, listed);
    }
    int32_t page = 0, first = 0;
    if (!parse_name(name, &page, &first)) continue;
    if (sorting_server() && page > sympg) break;
    if (page != sympg) continue;
    if (first > symno) {
      SYDTA.snomax = std::min(SYDTA.snomax, first - 1);
      if (sorting_server()) break;
      continue;
    }
    if (first - 1 > best) {
      best = first - 1;
      *symofs = best;
      std::memcpy(symfil, name, 20);
      SYDTA.snomin = first;
      found = true;
    }
  }
  (void)IDM_idm_idmmem_free(&list);
  if (found) return 0;
  SYDTA.snomax = 0;
  return 1;
}

void C_fksy1_qryspg(int32_t iopt, int32_t* sympg, int32_t* symno, char* symfil, int32_t* symofs, int32_t* iret) {
  *iret = 1;
  if (iopt == 1) {
    *iret = my_symdraw(*sympg, *symno, symfil, symofs);
  } else if (iopt == 2) {
    if (parse_name(symfil, sympg, symno)) {
      *symofs = *symno - 1;
      *iret = 0;
    }
  }
}

// ---- the drawing cache -----------------------------------------------------------------------

int32_t C_sy_callcb(int32_t, int32_t, const char*, const char*, const char*, int32_t, char*) { return 0; }

int32_t C_fksy1_getsy2(int32_t iopt, int32_t drive, const char* group, const char* user, const char* pnfn,
                       int32_t* mno) {
  const int32_t saved_sw = SYDTA.symsw1;
  SYDTA.symsw1 = 1;
  struct Restore {
    int32_t v;
    ~Restore() { SYDTA.symsw1 = v; }
  } restore{saved_sw};
  if (!cache_ready) {
    for (int32_t i = 0; i < kCacheSize; ++i) cache[i] = CacheEntry{}, cache[i].id = kCacheIdBase + i;
    cache_ready = true;
  }
  for (CacheEntry& e : cache)
    if (e.use && C_mltmi_mifind(e.id) != e.mno) e.use = 0;
  if (iopt == 3) {
    for (CacheEntry& e : cache)
      if (e.use) (void)C_dwgut_dwgclose(e.mno), e.use = 0;
    return 0;
  }
  char g[4], u[255], n[20];
  padded(g, sizeof g, group);
  padded(u, sizeof u, user);
  padded(n, sizeof n, pnfn);
  for (CacheEntry& e : cache) {
    if (e.use && e.drive == uint8_t(drive) && std::memcmp(e.group, g, 4) == 0 && std::memcmp(e.user, u, 255) == 0 &&
        std::memcmp(e.pnfn, n, 20) == 0) {
      *mno = e.mno;
      UNITS.upi = e.upi;
      UNITS.toler = e.upi * 3.937007874015748e-05;
      return 0;
    }
  }
  if (iopt == 1) return 1;
  CacheEntry* slot = nullptr;
  for (CacheEntry& e : cache)
    if (!e.use) {
      slot = &e;
      break;
    }
  if (slot == nullptr) {
    if (erase_no >= kCacheSize) erase_no -= kCacheSize;
    erase_no = std::clamp(erase_no, 0, kCacheSize - 1);
    slot = &cache[erase_no];
    (void)C_dwgut_dwgclose(slot->mno);
    slot->use = 0;
    ++erase_no;
  }
  char grp3[4] = {};
  std::memcpy(grp3, g, 3);
  for (int32_t k = 2; k >= 0 && grp3[k] == ' '; --k) grp3[k] = 0;
  char usr[256] = {}, name[21] = {};
  copy_field(usr, sizeof usr, u, sizeof u);
  copy_field(name, sizeof name, n, sizeof n);
  if (C_drm_chkprv1(1, drive, grp3, usr) != 0) return 9;  // the user may not read there
  const int32_t active = MD.amno;
  int32_t opened = 0, ovret = 0;
  const int32_t st = C_dwgut_dwgcall(0, drive, grp3, usr, name, kDrawingOptions, C_sy_callcb, &opened, &ovret);
  if (st != 0 || opened == 0) {
    if (st == 200 || st == 10 || st == 65) return st;
    return st == 40 ? 300 : 9;
  }
  C_mltmi_miattr(opened, 1, slot->id);
  slot->use = 1;
  slot->mno = opened;
  slot->drive = uint8_t(drive);
  std::memcpy(slot->group, g, 4);
  std::memcpy(slot->user, u, 255);
  std::memcpy(slot->pnfn, n, 20);
  (void)C_mltmi_micrnt(opened);
  double upi = UNITS.upi;
  C_meqry_getupi(&upi);
  UNITS.upi = upi;
  UNITS.toler = upi * 3.937007874015748e-05;
  slot->upi = upi;
  (void)C_mltmi_micrnt(active);
  *mno = opened;
  return 0;
}
