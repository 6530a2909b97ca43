// Parameter assignments: the named-parameter list applied to the tables in
// one step, the reading of assignment texts, the search for the text set
// that shows a parameter, the undo table of parameter changes and the
// rewriting of value texts.
//
// State: P_PARM (blocks of 100 entries), my_table and my_use (pages of 128
// undo entries), all process-global and allocated through the kernel
// allocator; entries never move.
#include "geometry/pdu_int.h"
#include "adm.h"
#include "cptxt.h"
#include "elmtypes.h"
#include "meqry.h"
#include "merpl.h"
#include "nls_code.h"
#include "numfunc.h"
#include "subcore.h"
#include <cmath>
#include <cstdio>

// Head of the block chain. Entries are filled front to back and never removed singly, so the first
// one with stat 0 ends the used part of its block.
PARM_TBL* P_PARM;
undopg* my_table;
// Number of undo entries with a nonzero stat, kept in step by adding, deleting and clearing.
int32_t my_use;

namespace {

bool global_name(const char* name) { return name[0] == '$'; }

// The name of a C string of at most 20 characters, blank-padded; false
// when it is longer.
bool padded(const char* name, char* out) {
  // The bound of one more than the limit is enough to tell a name that is too long, without
  // reading further.
  const size_t n = strnlen(name, PDU_NAME_LEN + 1);
  if (n > size_t(PDU_NAME_LEN)) return false;
  pdu::pad_name(name, int32_t(n), out);
  return true;
}

// Compares all 20 characters, so the name must already be blank-padded.
PARM_BLK* listed(const char* name) {
  for (PARM_TBL* b = P_PARM; b != nullptr; b = b->next)
    for (PARM_BLK& e : b->ent) {
      if (e.stat == 0) break;
      if (std::memcmp(e.name, name, PDU_NAME_LEN) == 0) return &e;
    }
  return nullptr;
}

template <class F>
void for_each_listed(F fn) {
  for (PARM_TBL* b = P_PARM; b != nullptr; b = b->next)
    for (PARM_BLK& e : b->ent) {
      if (e.stat == 0) break;
      fn(e);
    }
}

}  // namespace

// ---- named-parameter list --------------------------------------------------------------

void C_fkpd_parm_end() {
  while (P_PARM != nullptr) {
    PARM_TBL* next = P_PARM->next;
    C_subcore_free(P_PARM);
    P_PARM = next;
  }
}

// The blocks are freed as well: a list emptied without them would lose them.
void C_fkpd_parm_init() { C_fkpd_parm_end(); }

// Only notes the assignment; C_fkpd_parm_update carries it out. Returns 0 when listed, -1 for a
// name over 20 characters, -2 without memory, and -3 or -4 when C_fkpd_gprmval_check answers 2 or
// 1.
int32_t C_fkpd_parm_add(const char* name, double val) {
  char nm[PDU_NAME_LEN];
  if (!padded(name, nm)) return -1;
  if (PARM_BLK* e = listed(nm)) {
    // A repeated name replaces only the value to assign; val0 and stat keep what the first call
    // found.
    e->val1 = val;
    return 0;
  }
  // stat 2 marks a parameter still to be created, stat 1 one that exists already, whose present
  // value is then kept in val0.
  int32_t kind = 0, indx = 0, stat = 2;
  double val0 = 0;
  if (C_fkpd_parmchk(nm, &kind, &indx) == 1) {
    C_pdu_gparam_cvtname(kind, nm, nm);
    const int32_t chk = C_fkpd_gprmval_check(nm, &val0);
    if (chk == 1) return -4;
    if (chk == 2) return -3;
    stat = 1;
  }
  // link ends at the next pointer of the last block, or stays at P_PARM for an empty list, so a
  // fresh block is attached the same way in both cases. Only the last block is searched, as the
  // earlier ones are full: entry 101 becomes ent[0] of the second block.
  PARM_TBL** link = &P_PARM;
  PARM_BLK* slot = nullptr;
  for (PARM_TBL* b = P_PARM; b != nullptr; b = b->next) {
    link = &b->next;
    if (b->next == nullptr)
      for (PARM_BLK& e : b->ent)
        if (e.stat == 0) {
          slot = &e;
          break;
        }
  }
  if (slot == nullptr) {
    auto* b = static_cast<PARM_TBL*>(C_subcore_malloc(int32_t(sizeof(PARM_TBL))));
    if (b == nullptr) return -2;
    // Zeroing marks the entries as free and ends the chain at this block.
    std::memset(b, 0, sizeof *b);
    *link = b;
    slot = &b->ent[0];
  }
  slot->stat = stat;
  std::memcpy(slot->name, nm, PDU_NAME_LEN);
  slot->val0 = val0;
  slot->val1 = val;
  return 0;
}

// A listed value wins over the tables, so an assignment is visible before it is applied. An
// unknown name also returns 0, with val 0; only a name that is too long gives -1.
int32_t C_fkpd_parm_get(const char* name, double* val) {
  *val = 0;
  char nm[PDU_NAME_LEN];
  if (!padded(name, nm)) return -1;
  if (const PARM_BLK* e = listed(nm)) {
    *val = e->val1;
    return 0;
  }
  int32_t kind = 0, indx = 0;
  if (C_fkpd_parmchk(nm, &kind, &indx) == 1) {
    C_pdu_gparam_cvtname(kind, nm, nm);
    C_fkpd_gprmval(1, nm, val);
  }
  return 0;
}

// ---- undo table ------------------------------------------------------------------------

namespace {

constexpr int32_t kPage = 128;

// A position counts through the pages in chain order: 300 is entry 44 of the third page. Negative
// positions and those past the last page give null.
S_UDENT* undo_entry(int32_t pos) {
  if (pos < 0) return nullptr;
  undopg* p = my_table;
  for (int32_t page = pos / kPage; p != nullptr && page > 0; --page) p = p->next;
  return p ? &p->ent[pos % kPage] : nullptr;
}

template <class F>
int32_t first_used(F match) {
  int32_t base = 0;
  for (undopg* p = my_table; p != nullptr; p = p->next, base += kPage)
    for (int32_t i = 0; i < kPage; ++i)
      if (p->ent[i].stat != 0 && match(p->ent[i])) return base + i;
  return -1;
}

}  // namespace

void C_fkpd_udclear() {
  while (my_table != nullptr) {
    undopg* next = my_table->next;
    C_subcore_free(my_table);
    my_table = next;
  }
  my_use = 0;
}

int32_t C_fkpd_uduse() { return my_use; }

// Returns the position of the entry, or -1 for a length outside 0 to 512 or when memory runs out.
// The type is stored in stat, where 0 means free, so callers must pass a nonzero type. Freed
// positions are used again before a page is added.
int32_t C_fkpd_udadd_gp(int32_t type, ELMPTR elm, int32_t kind, int32_t index, double val, const char* text,
                        int32_t n) {
  if (n < 0 || n > 512) return -1;
  int32_t pos = -1;
  undopg* last = nullptr;
  int32_t base = 0;
  for (undopg* p = my_table; p != nullptr && pos < 0; last = p, p = p->next, base += kPage)
    for (int32_t i = 0; i < kPage; ++i)
      if (p->ent[i].stat == 0) {
        pos = base + i;
        break;
      }
  if (pos < 0) {
    auto* p = static_cast<undopg*>(C_subcore_malloc(int32_t(sizeof(undopg))));
    if (p == nullptr) return -1;
    std::memset(p, 0, sizeof *p);
    p->prev = last;
    if (last) last->next = p;
    else my_table = p;
    // When no entry was free, base has grown past all existing pages: after two full pages the new
    // entry gets position 256.
    pos = base;
  }
  S_UDENT* e = undo_entry(pos);
  e->stat = type;
  e->elm = elm;
  e->kind = kind;
  e->indx = index;
  e->val = val;
  std::memset(e->digtxt, 0, sizeof e->digtxt);
  if (n > 0) std::memcpy(e->digtxt, text, size_t(n));
  e->n = n;
  ++my_use;
  return pos;
}

int32_t C_fkpd_udadd(int32_t type, ELMPTR elm, int32_t index, double val, const char* text, int32_t n) {
  return C_fkpd_udadd_gp(type, elm, 0, index, val, text, n);
}

// Returns the type of the entry, 0 for a free one with the outputs zeroed, or -1 outside the pages
// with the outputs untouched. The text is copied without a terminator, so the caller needs room
// for up to 512 bytes.
int32_t C_fkpd_udget_gp(int32_t pos, ELMPTR* elm, int32_t* index, double* val, char* text, int32_t* n,
                        int32_t* kind) {
  const S_UDENT* e = undo_entry(pos);
  if (e == nullptr) return -1;
  const bool used = e->stat != 0;
  *elm = used ? e->elm : ELMPTR{0, 0};
  *index = used ? e->indx : 0;
  *val = used ? e->val : 0;
  *n = used ? e->n : 0;
  if (kind) *kind = used ? e->kind : 0;
  if (text && used) std::memcpy(text, e->digtxt, size_t(e->n));
  return e->stat;
}

int32_t C_fkpd_udget(int32_t pos, ELMPTR* elm, int32_t* index, double* val, char* text, int32_t* n, int32_t* kind) {
  return C_fkpd_udget_gp(pos, elm, index, val, text, n, kind);
}

// The page stays in place, so the positions of other entries remain valid. Deleting a free or
// nonexistent position changes nothing; the return is the number of entries still in use.
int32_t C_fkpd_uddel(int32_t pos) {
  S_UDENT* e = undo_entry(pos);
  if (e != nullptr && e->stat != 0) {
    e->stat = 0;
    --my_use;
  }
  return my_use;
}

int32_t C_fkpd_udelm(ELMPTR elm) {
  return first_used([&](const S_UDENT& e) { return e.elm.hp == elm.hp; });
}

// kind is part of the key because the local table (0) and the global table (1) number their slots
// separately.
int32_t C_fkpd_udix_gp(int32_t kind, int32_t index) {
  return first_used([&](const S_UDENT& e) { return e.kind == kind && e.indx == index; });
}

int32_t C_fkpd_udix(int32_t index) { return C_fkpd_udix_gp(0, index); }

// ---- assignment texts ------------------------------------------------------------------

int32_t div_parm(const char* text, int32_t len, char* name, char* ebuf, int32_t* elen) {
  *elen = 0;
  // Blanked before any check, so a text without a leading name leaves a blank name behind.
  std::memset(name, ' ', PDU_NAME_LEN);
  int32_t i = 0;
  while (i < len && text[i] == ' ') ++i;
  if (i >= len || !pdu::is_letter(text[i])) return 1;
  // Takes at most 8 characters, in upper case. A ninth letter or digit is then met where the
  // equals sign should be, so ABCDEFGHI=1 returns 1.
  for (int32_t n = 0; i < len && n < 8 && (pdu::is_letter(text[i]) || pdu::is_digit(text[i])); ++n)
    name[n] = pdu::upper(text[i++]);
  while (i < len && text[i] == ' ') ++i;
  // Status 2 means the text stops too early, as AB or AB= does; 1 means it has the wrong form, as
  // AB+1 does. The text ab1 = 2*3 gives the name AB1 and the expression with its leading blank,
  // length 4.
  if (i >= len) return 2;
  if (text[i] != '=') return 1;
  if (++i >= len) return 2;
  *elen = len - i;
  std::memcpy(ebuf, text + i, size_t(*elen));
  ebuf[*elen] = 0;
  return 0;
}

int32_t C_fkpd_asignprm(const char* text, int32_t len, char* name, double* val) {
  *val = 0;
  // Bounds the copy that div_parm makes into expr, which holds one byte more than this limit.
  if (len < 0 || len > PDU_FORMULA_MAX) return 1;
  char expr[PDU_FORMULA_MAX + 1];
  int32_t elen = 0;
  if (int32_t st = div_parm(text, len, name, expr, &elen); st != 0) return st;
  C_adm_varary(expr, 1, val);
  return 0;
}

// Returns 0, the status 1 or 2 of div_parm, 3 for a name that is unknown or clashes with a global,
// 4 for an expression over PDU_EXPR_LEN, and 5 for an overlong name or a failed evaluation. ebuf
// comes back blank-padded, not terminated.
int32_t C_fkpd_asignprm_expr(int32_t kind, const char* text, int32_t len, char* name, char* ebuf, double* val) {
  *val = 0;
  std::memset(ebuf, ' ', PDU_EXPR_LEN);
  if (len < 0 || len > PDU_FORMULA_MAX) return 1;
  char expr[PDU_FORMULA_MAX + 1];
  int32_t elen = 0;
  if (int32_t st = div_parm(text, len, name, expr, &elen); st != 0) return st;
  const char* e = expr;
  while (*e == ' ') ++e;
  if (std::strlen(e) > size_t(PDU_EXPR_LEN)) return 4;
  for (int32_t i = 0; e[i] != 0; ++i) ebuf[i] = pdu::upper(e[i]);
  char norm[PDU_FORMULA_MAX + 1];
  C_pdu_form_mixed(1, e, norm);
  bool names = false;
  for (const char* p = norm; *p != 0;) {
    int32_t tl = 0;
    const int32_t type = C_pdu_form_token(1, p, &tl);
    // A token without length would never advance p, so the scan stops there.
    if (tl <= 0) break;
    if (type == 1) {
      if (tl > PDU_NAME_LEN) return 5;
      char nm[PDU_NAME_LEN];
      pdu::pad_name(p, tl, nm);
      C_pdu_gparam_cvtname(kind, nm, nm);
      if (C_pdu_prmfind(nm) < 0) return 3;
      // With link_mode on, a local name is refused when its global form exists too.
      if (!global_name(nm) && PDSTAT.link_mode != 0) {
        char g[PDU_NAME_LEN];
        C_pdu_gparam_cvtname(1, nm, g);
        if (C_pdu_prmfind(g) >= 0) return 3;
      }
      names = true;
    }
    p += tl;
  }
  // A text without names is plain arithmetic and goes straight to C_adm_varary; otherwise the
  // normalised form is evaluated with the parameters.
  if (!names) {
    C_adm_varary(e, 1, val);
    return 0;
  }
  return C_pdu_form_lex(kind + 2, 0, norm, val) == 0 ? 0 : 5;
}

// ---- shown parameters and value texts --------------------------------------------------

namespace {

// The text of a set member (composite text, option 3) into buf; false when
// it cannot be read.
bool member_text(ELMPTR set, int32_t member, char* buf, int32_t* n, int32_t* sgt = nullptr) {
  ELMPTR m[1] = {};
  int32_t isaset = 0, kids = 0, parents = 0, dlen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parents, &dlen);
  if (isaset == 0 || member >= kids) return false;
  C_meqry_getmem(set, 1, member, m);
  if (m[0].hp == 0) return false;
  int32_t type[2] = {}, txtdta[14] = {}, iret = 0;
  double jgeo[32] = {};
  *n = 0;
  C_cptxt_brktxt(3, m[0], type, jgeo, txtdta, n, buf, &iret);
  if (sgt) *sgt = type[1];
  // The length check lets callers rely on n fitting their buffers of VGK_TEXT_MAX_BYTES + 2.
  return iret == 0 && *n >= 0 && *n <= VGK_TEXT_MAX_BYTES;
}

// Counts the digits after the first point up to the next other character, at most 8: 12.50 gives
// 2, 1.5E-05 gives 1.
int32_t decimals_of(const char* s, int32_t n) {
  const char* dot = static_cast<const char*>(std::memchr(s, '.', size_t(n)));
  if (dot == nullptr) return 0;
  int32_t d = 0;
  for (const char* p = dot + 1; p < s + n && pdu::is_digit(*p); ++p) ++d;
  return d < 8 ? d : 8;
}

}  // namespace

// Keeps at least the decimals of the current text and adds more when the %G form of the value
// shows more: 10.00 with value 2.5 keeps two, 10 with value 2.5 gets one. out is terminated and
// needs up to 24 bytes; the length is returned.
int32_t vgk_pdu_value_text(const char* cur, int32_t ncur, double val, char* out) {
  char g[64];
  std::snprintf(g, sizeof g, "%G", val);
  const int32_t a = decimals_of(cur, ncur), b = decimals_of(g, int32_t(std::strlen(g)));
  const int32_t dec = a > b ? a : b;
  char buf[24];
  // The exponent writer is chosen by the value's magnitude, so that a value
  // and its negation are written alike. Read as "value above 0.0001", every
  // negative value would go to the fixed-point writer, which writes -2.5e7
  // only as an unfinished mantissa (the form the exponent writer completes).
  if (std::fabs(val) > 0.0001) C_func1_dchar(val, 23, dec, buf);
  else C_func1_dcharx(val, 23, dec, buf);
  buf[23] = 0;
  int32_t s = 0, e = int32_t(std::strlen(buf));
  while (s < e && buf[s] == ' ') ++s;
  while (e > s && buf[e - 1] == ' ') --e;
  if (dec == 0 && e > s && buf[e - 1] == '.') --e;
  std::memcpy(out, buf + s, size_t(e - s));
  out[e - s] = 0;
  return e - s;
}

// Writes the given text when it has a nonblank character and fits, otherwise the value in the
// style of the current text. Returns 0, or 100 when the element cannot be read or rewritten.
int32_t C_fkpd_udtext(ELMPTR elm, double val, int32_t n, const char* text) {
  int32_t type[2] = {}, txtdta[14] = {}, iret = 0, cur_n = 0;
  double jgeo[32] = {};
  char cur[VGK_TEXT_MAX_BYTES + 2] = {};
  C_cptxt_brktxt(3, elm, type, jgeo, txtdta, &cur_n, cur, &iret);
  if (iret != 0 || cur_n < 0 || cur_n > VGK_TEXT_MAX_BYTES) return 100;
  char out[VGK_TEXT_MAX_BYTES + 2];
  int32_t len = 0;
  // A text of blanks counts as none, so the four blanks stored with type 3 undo entries lead to
  // the value being written.
  int32_t skip = 0;
  while (text != nullptr && skip < n && text[skip] == ' ') ++skip;
  if (text != nullptr && n - skip > 0 && n <= VGK_TEXT_MAX_BYTES) {
    len = n;
    std::memcpy(out, text, size_t(n));
  } else {
    len = vgk_pdu_value_text(cur, cur_n, val, out);
  }
  // The type, geometry and text data just read go back with it, so that only the characters are
  // new.
  C_cptxt_modtxt(3, elm, type, jgeo, txtdta, &len, out, &iret);
  return iret == 0 ? 0 : 100;
}

// name must be padded to 20 characters. The search ends at the first set whose member 1 holds an
// assignment to that name; without one it returns 0 and a null set.
int32_t C_pdu_fndparm(const char* name, ELMPTR* set) {
  *set = ELMPTR{0, 0};
  if (MD.cmno == 0) return 0;
  const int32_t view = MODEL.mcurv, detail = MODEL.mcurd;
  pdu::WalkScope scope;
  C_mgoper_sttrvs(7, 0, 0, 0, 0, 0, 0, 0, 1);
  MODEL.mcurd = 0;
  std::vector<ELMPTR> elms;
  pdu::collect(elms);
  for (const ELMPTR& e : elms) {
    if (set->hp != 0) break;
    if (vgk_elm_type(e.hp) != ELM_USER_SET || vgk_elm_subtype(e.hp) != 100) continue;
    char buf[VGK_TEXT_MAX_BYTES + 2], nm[PDU_NAME_LEN], expr[VGK_TEXT_MAX_BYTES + 2];
    int32_t n = 0, elen = 0;
    if (!member_text(e, 1, buf, &n)) continue;
    // The status can be ignored, since only the name is compared and it is blank when none was
    // read.
    div_parm(buf, n, nm, expr, &elen);
    if (std::memcmp(nm, name, PDU_NAME_LEN) == 0) *set = e;
  }
  MODEL.mcurv = view;
  MODEL.mcurd = detail;
  return set->hp != 0 ? 1 : 0;
}

namespace {

// The value member (2) of a shown parameter's set.
ELMPTR value_member(ELMPTR set) {
  ELMPTR m[1] = {};
  int32_t isaset = 0, kids = 0, parents = 0, dlen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parents, &dlen);
  // Members count from 0, so the value member 2 needs a set of at least three.
  if (isaset == 0 || kids < 3) return ELMPTR{0, 0};
  C_meqry_getmem(set, 1, 2, m);
  return m[0];
}

}  // namespace

// Creates the new parameters first and changes existing ones only if that worked, so a failed
// creation leaves existing values as they were. Returns 0, -1 when a parameter cannot be added, or
// -2 when the undo table has no room.
int32_t C_fkpd_parm_update() {
  char blanks[PDU_EXPR_LEN];
  std::memset(blanks, ' ', sizeof blanks);
  int32_t result = 0;
  for_each_listed([&](PARM_BLK& e) {
    if (result != 0 || e.stat != 2) return;
    if (C_fkpd_addparm(e.name, blanks, e.val1) == 1) {
      result = -1;
      return;
    }
    const int32_t idx = C_pdu_prmfind(e.name);
    if (C_fkpd_udadd_gp(4, ELMPTR{0, 0}, global_name(e.name) ? 1 : 0, idx, e.val0, e.name, PDU_NAME_LEN) < 0) {
      // A parameter without an undo entry could not be taken back later, so it is deleted at once.
      C_pdu_prmdel(e.name);
      result = -2;
    }
  });
  if (result != 0) return result;
  for_each_listed([&](PARM_BLK& e) {
    double cur = 0;
    if (result != 0 || e.stat != 1 || C_fkpd_gprmval_check(e.name, &cur) != 0) return;
    int32_t slots = 0, n = 0;
    ELMPTR tbl{};
    // The table query numbers the global table 2 and the local one 1, while the undo entries use 1
    // and 0; do not mix the two.
    slots = C_pdu_qrycptb(global_name(e.name) ? 2 : 1, &tbl, &n);
    pdu::Slot s{};
    const int32_t idx = tbl.hp != 0 ? pdu::find_slot(tbl, slots, e.name, &s) : -1;
    if (idx < 0) return;
    const int32_t kind = global_name(e.name) ? 1 : 0;
    ELMPTR set{};
    int32_t pos = -1;
    if (s.info[0] == 1 && C_pdu_fndparm(e.name, &set) == 1) {
      const ELMPTR vm = value_member(set);
      char old[VGK_TEXT_MAX_BYTES + 2];
      int32_t on = 0;
      // The old text must be read before C_fkpd_udtext replaces it, because the type 2 undo entry
      // stores it together with the set.
      if (vm.hp != 0 && member_text(set, 2, old, &on)) {
        (void)C_fkpd_udtext(vm, e.val1, 0, nullptr);
        pos = C_fkpd_udadd_gp(2, set, kind, idx, s.val, old, on);
      } else {
        pos = C_fkpd_udadd_gp(3, ELMPTR{0, 0}, kind, idx, s.val, "    ", 4);
      }
    } else {
      pos = C_fkpd_udadd_gp(3, ELMPTR{0, 0}, kind, idx, s.val, "    ", 4);
    }
    if (pos < 0) {
      result = -2;
      return;
    }
    double v = e.val1;
    // Comes last, so the table changes only after its old value s.val is in an undo entry.
    C_fkpd_gprmval(2, e.name, &v);
  });
  return result;
}

namespace {

// Pushes the global values of the current owner's context to the texts of
// their local copies; 100 when a rewrite ran out of room.
int32_t push_globals() {
  ELMPTR gtbl{}, ltbl{};
  int32_t n = 0;
  const int32_t gs = C_pdu_qrycptb(2, &gtbl, &n);
  const int32_t ls = C_pdu_qrycptb(1, &ltbl, &n);
  if (gs <= 0 || ls <= 0) return 0;
  for (int32_t i = 0; i < gs; ++i) {
    pdu::Slot g, l;
    pdu::read_slot(gtbl, i, &g);
    if (!global_name(g.name)) continue;
    char local[PDU_NAME_LEN];
    C_pdu_gparam_cvtname(0, g.name, local);
    // Work is needed only where a local copy exists, its value differs and it is marked as shown;
    // the remaining globals are passed over.
    if (pdu::find_slot(ltbl, ls, local, &l) < 0 || l.val == g.val || l.info[0] != 1) continue;
    ELMPTR set{};
    if (C_pdu_fndparm(local, &set) != 1) continue;
    const ELMPTR vm = value_member(set);
    if (vm.hp == 0) continue;
    char text[513] = {};
    int32_t tn = 0, idx = 0;
    double v = 0;
    ELMPTR u{};
    const int32_t pos = C_fkpd_udix_gp(1, i);
    // Only the text of a type 3 entry is taken over; that of another type, such as the name kept
    // by type 4, is no value text.
    const bool from_undo = pos >= 0 && C_fkpd_udget_gp(pos, &u, &idx, &v, text, &tn, nullptr) == 3;
    if (C_fkpd_udtext(vm, g.val, from_undo ? tn : 0, from_undo ? text : nullptr) == 100) return 100;
  }
  return 0;
}

}  // namespace

// Runs push_globals for the current owner, then for each detail and each part by switching MODEL
// to it. Returns 0, also when there is nothing to do, or the 100 of the first failure.
int32_t C_fkpd_udparm() {
  if (PDSTAT.exec_mode == 0 || MD.cmno == 0) return 0;
  const int32_t view = MODEL.mcurv, detail = MODEL.mcurd, part = MODEL.mcurp;
  int32_t st = push_globals();
  // Called with -1, C_meqry_dcheck puts the highest number into top; the loop then asks for each
  // number through a copy.
  int32_t top = -1, err = 1;
  ELMPTR p{};
  C_meqry_dcheck(&top, &p, &err);
  for (int32_t k = 1; k <= top && st == 0; ++k) {
    int32_t num = k;
    C_meqry_dcheck(&num, &p, &err);
    if (err != 0) continue;
    MODEL.mcurp = 0;
    MODEL.mcurd = p.hp;
    st = push_globals();
  }
  ELMPTR first{}, ph{};
  int32_t no = 0;
  C_meqry_nextp(ELMPTR{0, 0}, &first, &no);
  ph = first;
  // The step limit ends the walk even if the chain of parts never returns to its first member.
  for (int32_t steps = MODEL.munint / HW_WORDS + 1; ph.hp != 0 && st == 0 && steps > 0; --steps) {
    MODEL.mcurd = 0;
    MODEL.mcurp = ph.hp;
    st = push_globals();
    C_meqry_nextp(ph, &ph, &no);
    if (ph.hp == first.hp) break;
  }
  // A failure ends the loops instead of returning from them, so the caller's view, detail and part
  // are restored in that case too.
  MODEL.mcurv = view;
  MODEL.mcurd = detail;
  MODEL.mcurp = part;
  return st;
}
