// Parameter tables: finding the table of a name, reading, adding, changing
// and deleting its entries, local and global name forms, growth, the link
// between global and local parameters, re-evaluation of expressions and the
// merge of a received table.
//
// A table is a directory element 3131 of the current model whose header
// pointer stands in a payload word of its owner (model header 33, detail or
// part holder 27, view 28). Its payload: two words, then 17-word slots
// (name 20 bytes, expression 32 bytes, value, four 16-bit info values);
// named slots first, in ascending byte order. A table word that does not
// name a valid 3131 element means no table, and slots never reach past the
// payload or the data area. Reads and writes PDSTAT.
#include "geometry/pdu_int.h"
#include "elmtypes.h"
#include "iuevg.h"
#include "meqry.h"
#include "vgparams.h"
#include <cmath>

// Keeps named values in slot tables and recomputes the expressions that depend on them. Most calls
// pick a table from the form of the name, where a leading '$' means global, then search, shift or
// rewrite its slots through read_slot and write_slot. Tables are found through the current model
// and its part, detail or view, so the right context must be set before a call. PDSTAT holds the
// link, exec and parm modes: link_mode decides whether local names are also looked up or added in
// their global form, and C_pdu_gparam_setmode changes it.
PDSTAT_BLOCK PDSTAT = {};

namespace {

// A negative value means no mode has been saved yet; C_pdu_gparam_setmode(1) then starts from 0.
int32_t saved_parm_mode = -1;  // kept while the link is off

// 5 words of name, 8 of expression, 2 of value and 2 of info make 17 words, or 68 bytes.
constexpr int32_t kSlotWords = 17;
constexpr int32_t kGrowSlots = 8;

bool named(const char* name) { return name[0] != ' ' && name[0] != 0; }
bool global_name(const char* name) { return name[0] == '$'; }

}  // namespace

namespace pdu {

// The owner and payload word of the table of option iopt in the current
// context: a current part counts as a detail.
ELMPTR table_owner(int32_t iopt, int32_t* word) {
  const int32_t detail = MODEL.mcurp != 0 ? MODEL.mcurp : MODEL.mcurd;
  // Without a detail or part, option 1 leads to the same model table as option 2. Local and global
  // names then share one table, which is why callers also filter by the '$' prefix.
  if (iopt == 2 || (iopt == 1 && detail == 0)) {
    *word = 33;
    return ELMPTR{MD.cmno, 1};
  }
  if (detail != 0) {
    *word = 27;
    return ELMPTR{MD.cmno, detail};
  }
  *word = 28;
  return ELMPTR{MD.cmno, MODEL.mcurv};
}

// The table element named by an owner word, {0, 0} when it names none.
ELMPTR table_at(ELMPTR owner, int32_t word) {
  if (!valid_element(owner.hp)) return ELMPTR{0, 0};
  const int32_t hp = vgk_payload(owner.hp, word);
  if (!valid_element(hp) || vgk_elm_type(hp) != ELM_PARAMETER_TABLE) return ELMPTR{0, 0};
  return ELMPTR{owner.mno, hp};
}

// Partial slots are dropped by the division. A block length of 140 gives a payload of 138 words;
// less the two leading words that is 136, or 8 slots. The smaller of payload and remaining data
// area is used, so a damaged length cannot lead reads past the area.
int32_t table_slots(ELMPTR tbl) {
  const int32_t a = vgk_h4(tbl.hp + HW_DATA1);
  const int64_t len = int64_t(vgk_d4(a)) - 2;  // payload length
  const int64_t room = int64_t(MD4D.len) - (a + 3);
  const int64_t words = std::min(len, room) - 2;
  return words > 0 ? int32_t(words / kSlotWords) : 0;
}

// Slots start at word a + 4: two block words, then the two leading payload words. Slot 1 therefore
// starts at a + 21. The index is not checked here, so callers keep it below table_slots.
void read_slot(ELMPTR tbl, int32_t idx, Slot* s) {
  const int32_t a = vgk_h4(tbl.hp + HW_DATA1) + 4 + kSlotWords * idx;
  int32_t w[kSlotWords];
  for (int32_t k = 0; k < kSlotWords; ++k) w[k] = vgk_d4(int64_t(a) + k);
  std::memcpy(s->name, w, PDU_NAME_LEN);
  std::memcpy(s->expr, w + 5, PDU_EXPR_LEN);
  std::memcpy(&s->val, w + 13, 8);
  s->info[0] = vgk_half_of(w[15], 1);
  s->info[1] = vgk_half_of(w[15], 0);
  s->info[2] = vgk_half_of(w[16], 1);
  s->info[3] = vgk_half_of(w[16], 0);
}

int32_t write_slot(ELMPTR tbl, int32_t idx, const Slot& s) {
  int32_t w[kSlotWords];
  std::memcpy(w, s.name, PDU_NAME_LEN);
  std::memcpy(w + 5, s.expr, PDU_EXPR_LEN);
  std::memcpy(w + 13, &s.val, 8);
  // The mask on lo keeps the sign bits of a negative value out of the high half: lo 3 and hi -1
  // give 0xFFFF0003. read_slot takes the halves apart in the same order, so the two must change
  // together.
  auto pack = [](int32_t lo, int32_t hi) { return int32_t((uint32_t(hi) << 16) | (uint32_t(lo) & 0xFFFFu)); };
  w[15] = pack(s.info[0], s.info[1]);
  w[16] = pack(s.info[2], s.info[3]);
  // The offset counts from the start of the payload, hence 2 here where read_slot adds 4 to the
  // block address.
  return C_mgrpl_replce_l(tbl, kSlotWords, 2 + kSlotWords * idx, w);
}

Slot blank_slot() {
  Slot s;
  std::memset(s.name, ' ', PDU_NAME_LEN);
  std::memset(s.expr, ' ', PDU_EXPR_LEN);
  s.val = 0;
  std::memset(s.info, 0, sizeof s.info);
  return s;
}

// Number of named slots (they stand first).
int32_t named_slots(ELMPTR tbl, int32_t slots) {
  int32_t n = 0;
  for (int32_t i = 0; i < slots; ++i) {
    Slot s;
    read_slot(tbl, i, &s);
    // Callers use this count as the index of the first free slot, which holds only while no blank
    // slot stands between named ones.
    if (named(s.name)) ++n;
  }
  return n;
}

// Compares all 20 bytes, so the name must be blank-padded as stored. Returns -1 when it is missing
// and leaves out untouched.
int32_t find_slot(ELMPTR tbl, int32_t slots, const char* name, Slot* out) {
  for (int32_t i = 0; i < slots; ++i) {
    Slot s;
    read_slot(tbl, i, &s);
    if (std::memcmp(s.name, name, PDU_NAME_LEN) == 0) {
      if (out) *out = s;
      return i;
    }
  }
  return -1;
}

// Frees a directory element of the current model (no owner, no sets): its
// block is abandoned and its header goes back on the free chain.
void free_directory_element(ELMPTR e) {
  if (!valid_element(e.hp) || vgk_h4(e.hp + HW_VIEW) != 0 || vgk_h4(e.hp + HW_SET) != 0) return;
  const int32_t hp = e.hp, a = vgk_h4(hp + HW_DATA1);
  // valid_element compares this word with the header pointer, so clearing it makes stale
  // references to the element fail that test.
  vgk_d4_put(a + 1, 0);
  // A block at the very end of the data area is given back by lowering the end mark; one in the
  // middle stays as a gap.
  if (a + vgk_d4(a) == MODEL.mdatao) MODEL.mdatao = a;
  // When the header is the last one and the free chain starts right at the end, both marks step
  // back together. Otherwise the header is pushed on the front of the chain.
  if (MODEL.munint == hp + HW_WORDS && MODEL.mfree == MODEL.munint) {
    MODEL.munint = MODEL.mfree = hp;
  } else {
    vgk_h4_put(hp, MODEL.mfree);
    MODEL.mfree = hp;
  }
  // Word 0 is left alone because it may now hold the link of the free chain.
  for (int32_t k = 1; k < HW_WORDS; ++k) vgk_h4_put(hp + k, 0);
  C_mltmi_miattr(e.mno, 8, 1);
}

// Frees the table an owner word names and clears the word.
void erase_table(ELMPTR owner, int32_t word) {
  const ELMPTR tbl = table_at(owner, word);
  const int32_t zero = 0;
  // The owner's word is cleared before the element is freed, so it does not point at a freed
  // header. A nonzero word that names no valid table is cleared as well.
  if (valid_element(owner.hp) && vgk_payload(owner.hp, word) != 0) (void)C_mgrpl_replce_l(owner, 1, word, &zero);
  if (tbl.hp != 0) free_directory_element(tbl);
}

}  // namespace pdu

using pdu::Slot;

int32_t C_pdu_gparam_chkname(const char* name) { return global_name(name) ? 1 : 0; }

// Mode 0 turns "$A" into "A" and any other mode turns "A" into "$A". Returns 1 when the name
// already had the wanted form and was only copied. Adding the '$' drops the twentieth byte of the
// name. The local buffer and memmove allow out and name to be the same array.
int32_t C_pdu_gparam_cvtname(int32_t mode, const char* name, char* out) {
  char t[PDU_NAME_LEN];
  const bool global = global_name(name);
  if ((mode == 0) != global) {
    std::memmove(out, name, PDU_NAME_LEN);
    return 1;
  }
  if (mode == 0) {
    std::memcpy(t, name + 1, PDU_NAME_LEN - 1);
    t[PDU_NAME_LEN - 1] = ' ';
  } else {
    t[0] = '$';
    std::memcpy(t + 1, name, PDU_NAME_LEN - 1);
  }
  std::memcpy(out, t, PDU_NAME_LEN);
  return 0;
}

// Returns the slot capacity, or -1 without a table, and puts the number of named slots in n. A
// result of 0 or more thus says the table exists, not that it has entries.
int32_t C_pdu_qrycptb(int32_t iopt, ELMPTR* tbl, int32_t* n) {
  *n = 0;
  int32_t word = 0;
  const ELMPTR owner = pdu::table_owner(iopt, &word);
  *tbl = pdu::table_at(owner, word);
  if (tbl->hp == 0) return -1;
  const int32_t slots = pdu::table_slots(*tbl);
  *n = pdu::named_slots(*tbl, slots);
  return slots;
}

int32_t C_pdu_rtcprm(ELMPTR tbl, int32_t idx, char* name, char* expr, double* val, int32_t* info) {
  if (idx < 0 || idx >= pdu::table_slots(tbl)) return 1;
  Slot s;
  pdu::read_slot(tbl, idx, &s);
  if (name) std::memcpy(name, s.name, PDU_NAME_LEN);
  if (expr) std::memcpy(expr, s.expr, PDU_EXPR_LEN);
  if (val) *val = s.val;
  if (info)
    for (int32_t k = 0; k < 4; ++k) info[k] = s.info[k];
  return 0;
}

// Overwrites the whole slot, name included, without re-sorting; the caller must keep the names in
// byte order. The info values are cut to 16 bits.
int32_t C_pdu_rpcprm(ELMPTR tbl, int32_t idx, const char* name, const char* expr, double val, const int32_t* info) {
  if (idx < 0 || idx >= pdu::table_slots(tbl)) return 1;
  Slot s;
  std::memcpy(s.name, name, PDU_NAME_LEN);
  std::memcpy(s.expr, expr, PDU_EXPR_LEN);
  s.val = val;
  for (int32_t k = 0; k < 4; ++k) s.info[k] = int16_t(info[k]);
  return pdu::write_slot(tbl, idx, s);
}

// Makes sure the table has at least n slots, creating it if needed; a table that is already large
// enough is left as it is.
int32_t C_pdu_putcptb(int32_t iopt, int32_t n) {
  int32_t word = 0;
  const ELMPTR owner = pdu::table_owner(iopt, &word);
  if (!pdu::valid_element(owner.hp) || n < 0 || n > 100000) return 1;
  ELMPTR tbl = pdu::table_at(owner, word);
  int32_t have = 0;
  if (tbl.hp != 0) {
    have = pdu::table_slots(tbl);
    if (have >= n) return 0;
    // The present payload length is passed as the place to expand, so the new words follow the
    // existing slots.
    const int32_t payload = vgk_d4(vgk_h4(tbl.hp + HW_DATA1)) - 2;
    int32_t dptr = 0;
    if (C_mgcrt_expdata(2, tbl, kSlotWords * (n - have), payload, &dptr) != 0) return 1;
  } else {
    const int32_t header[8] = {ELM_PARAMETER_TABLE, 0, 0, 0, 0, 0, 0, 0};
    if (C_mgcrt_stodata(header, 4 + kSlotWords * n, &tbl) != 0) return 1;
    const int32_t hp = tbl.hp;
    if (C_mgrpl_replce_l(owner, 1, word, &hp) != 0) {
      // The owner does not name the new table yet, so nothing else could find it; it is freed
      // here.
      pdu::free_directory_element(tbl);
      return 1;
    }
  }
  const Slot b = pdu::blank_slot();
  // Only the added slots are blanked. Their names must start with a blank or zero byte, or
  // named_slots would count them as entries.
  for (int32_t i = have; i < n; ++i) (void)pdu::write_slot(tbl, i, b);
  return 0;
}

namespace {

// The table a name belongs to: option 2 for global names, else 1.
int32_t kind_option(const char* name) { return global_name(name) ? 2 : 1; }

ELMPTR table_for(const char* name, int32_t* slots) {
  int32_t n = 0;
  ELMPTR tbl{};
  *slots = C_pdu_qrycptb(kind_option(name), &tbl, &n);
  return tbl;
}

}  // namespace

// Returns the slot index, or -1 when the table or the name is missing. The expression is copied as
// 32 raw bytes with no terminator.
int32_t C_pdu_prmfind_expr(const char* name, char* expr) {
  int32_t slots = 0;
  const ELMPTR tbl = table_for(name, &slots);
  if (tbl.hp == 0) return -1;
  Slot s;
  const int32_t i = pdu::find_slot(tbl, slots, name, &s);
  if (i >= 0 && expr) std::memcpy(expr, s.expr, PDU_EXPR_LEN);
  return i;
}

int32_t C_pdu_prmfind(const char* name) { return C_pdu_prmfind_expr(name, nullptr); }

// Bit 1 reads and bit 2 writes. With flags 3 the two are swapped: if 5 is stored and val holds 8,
// the slot gets 8 and val comes back as 5. Dependent expressions are not re-evaluated here;
// C_fkpd_gprmval does that.
int32_t C_pdu_prmval(int32_t flags, const char* name, double* val) {
  int32_t slots = 0;
  const ELMPTR tbl = table_for(name, &slots);
  if (tbl.hp == 0) return -1;
  Slot s;
  const int32_t i = pdu::find_slot(tbl, slots, name, &s);
  if (i < 0) return -1;
  const double old = s.val;
  if (flags & 2) {
    s.val = *val;
    (void)pdu::write_slot(tbl, i, s);
  }
  if (flags & 1) *val = old;
  return i;
}

int32_t C_pdu_prmadd(const char* name, double val) {
  char blanks[PDU_EXPR_LEN];
  std::memset(blanks, ' ', sizeof blanks);
  return C_pdu_prmadd_expr(name, blanks, val);
}

// Returns 0 when the entry was added, 1 when there is no room and none could be made, and 2 when
// the name already exists, whose entry is then left unchanged.
int32_t C_pdu_prmadd_expr(const char* name, const char* expr, double val) {
  const int32_t iopt = kind_option(name);
  int32_t n = 0;
  ELMPTR tbl{};
  int32_t slots = C_pdu_qrycptb(iopt, &tbl, &n);
  if (slots < 0 || n >= slots) {
    // A new table gets 7 slots and a full one grows by 8, for example from 7 to 15. The table is
    // queried again afterwards because it may have just been created.
    if (C_pdu_putcptb(iopt, slots < 0 ? kGrowSlots - 1 : slots + kGrowSlots) != 0) return 1;
    slots = C_pdu_qrycptb(iopt, &tbl, &n);
    if (slots <= n) return 1;
  }
  int32_t at = n;
  for (int32_t i = 0; i < n; ++i) {
    Slot s;
    pdu::read_slot(tbl, i, &s);
    const int32_t c = std::memcmp(s.name, name, PDU_NAME_LEN);
    if (c == 0) return 2;
    // The first larger name marks the insertion place. Adding B to A, C gives at = 1, so C moves
    // to slot 2; with no larger name the entry goes to slot n.
    if (c > 0) {
      at = i;
      break;
    }
  }
  // Runs from the end down, so each slot is copied before it is overwritten.
  for (int32_t i = n; i > at; --i) {
    Slot s;
    pdu::read_slot(tbl, i - 1, &s);
    (void)pdu::write_slot(tbl, i, s);
  }
  Slot s = pdu::blank_slot();
  std::memcpy(s.name, name, PDU_NAME_LEN);
  std::memcpy(s.expr, expr, PDU_EXPR_LEN);
  s.val = val;
  (void)pdu::write_slot(tbl, at, s);
  return 0;
}

namespace {

int32_t parm_del(int32_t iopt, const char* name) {
  int32_t n = 0;
  ELMPTR tbl{};
  const int32_t slots = C_pdu_qrycptb(iopt, &tbl, &n);
  if (slots <= 0) return 1;
  const int32_t i = pdu::find_slot(tbl, slots, name, nullptr);
  if (i < 0) return 1;
  // Closing the gap keeps the named slots first and in order. The last slot is blanked afterwards,
  // since it would otherwise repeat its neighbour.
  for (int32_t k = i; k + 1 < slots; ++k) {
    Slot s;
    pdu::read_slot(tbl, k + 1, &s);
    (void)pdu::write_slot(tbl, k, s);
  }
  (void)pdu::write_slot(tbl, slots - 1, pdu::blank_slot());
  return 0;
}

}  // namespace

int32_t C_pdu_prmdel(const char* name) { return parm_del(kind_option(name), name); }
// Works on the option 1 table whatever the form of the name, where C_pdu_prmdel sends a global
// name to the option 2 table.
int32_t C_pdu_prmdel_x(const char* name) { return parm_del(1, name); }

// Adds dref, which may be negative, to info value 1. C_fkpd_addparm looks at that value before it
// deletes a local entry.
int32_t C_pdu_prmref(const char* name, int32_t dref) {
  int32_t slots = 0;
  const ELMPTR tbl = table_for(name, &slots);
  if (tbl.hp == 0) return 1;
  Slot s;
  const int32_t i = pdu::find_slot(tbl, slots, name, &s);
  if (i < 0) return 1;
  s.info[1] = int16_t(s.info[1] + dref);
  (void)pdu::write_slot(tbl, i, s);
  return 0;
}

namespace {

// True when the expression (32 bytes) names the local-form name.
bool uses_name(const char* expr, const char* local) {
  char text[PDU_EXPR_LEN + 1], norm[PDU_EXPR_LEN + 1];
  std::memcpy(text, expr, PDU_EXPR_LEN);
  text[PDU_EXPR_LEN] = 0;
  C_pdu_form_mixed(1, text, norm);
  for (const char* p = norm; *p != 0;) {
    int32_t len = 0;
    const int32_t type = C_pdu_form_token(1, p, &len);
    // A token without length would keep p in place and loop forever, so the scan ends there.
    if (len <= 0) break;
    if (type == 1 && len <= PDU_NAME_LEN) {
      char nm[PDU_NAME_LEN];
      pdu::pad_name(p, len, nm);
      if (std::memcmp(nm, local, PDU_NAME_LEN) == 0) return true;
    }
    p += len;
  }
  return false;
}

bool has_expr(const Slot& s) {
  for (char c : s.expr)
    if (c != ' ' && c != 0) return true;
  return false;
}

}  // namespace

// Flag 0 only asks whether an expression of the same kind, local or global, uses the name; other
// flags also recompute the values. Returns 1 when the name is used. Expressions are searched for
// the name without its '$', even in the global case.
int32_t C_pdu_prmeval(int32_t flag, const char* name) {
  const bool global = global_name(name);
  int32_t slots = 0;
  const ELMPTR tbl = table_for(name, &slots);
  if (tbl.hp == 0) return 0;
  char local[PDU_NAME_LEN];
  C_pdu_gparam_cvtname(0, name, local);
  int32_t exprs = 0;
  bool used = false;
  for (int32_t i = 0; i < slots; ++i) {
    Slot s;
    pdu::read_slot(tbl, i, &s);
    if (!named(s.name) || global_name(s.name) != global || !has_expr(s)) continue;
    ++exprs;
    if (!used && uses_name(s.expr, local)) {
      used = true;
      if (flag == 0) return 1;
    }
  }
  if (!used) return 0;
  // Settle chains: as many passes as there are expressions, ending early
  // when a pass changes no value.
  for (int32_t pass = 0; pass < exprs; ++pass) {
    bool changed = false;
    for (int32_t i = 0; i < slots; ++i) {
      Slot s;
      pdu::read_slot(tbl, i, &s);
      if (!named(s.name) || global_name(s.name) != global || !has_expr(s)) continue;
      char text[PDU_EXPR_LEN + 1], norm[PDU_EXPR_LEN + 1];
      std::memcpy(text, s.expr, PDU_EXPR_LEN);
      text[PDU_EXPR_LEN] = 0;
      C_pdu_form_mixed(1, text, norm);
      double v = 0;
      // An expression that cannot be evaluated keeps its old value and the pass goes on.
      if (C_pdu_form_lex(global ? 3 : 2, 0, norm, &v) != 0) continue;
      if (v != s.val) {
        s.val = v;
        (void)pdu::write_slot(tbl, i, s);
        changed = true;
      }
    }
    if (!changed) break;
  }
  return 1;
}

int32_t C_fkpd_gprmval(int32_t opt, const char* name, double* val) {
  const int32_t i = C_pdu_prmval(opt, name, val);
  if (opt != 1 && i >= 0) C_pdu_prmeval(1, name);
  return i;
}

// Returns 0 and the value only for a parameter that may be set directly. Otherwise 3 means not
// found, 1 that an expression drives it, 2 a global name while link_mode is not 2, and 4 a local
// name whose global form exists while the link is on.
int32_t C_fkpd_gprmval_check(const char* name, double* val) {
  char expr[PDU_EXPR_LEN];
  if (C_pdu_prmfind_expr(name, expr) < 0) return 3;
  Slot s;
  std::memcpy(s.expr, expr, PDU_EXPR_LEN);
  if (has_expr(s)) return 1;
  if (global_name(name) && PDSTAT.link_mode != 2) return 2;
  if (!global_name(name) && PDSTAT.link_mode != 0) {
    char g[PDU_NAME_LEN];
    C_pdu_gparam_cvtname(1, name, g);
    if (C_pdu_prmfind(g) >= 0) return 4;
  }
  (void)C_pdu_prmval(1, name, val);
  return 0;
}

int32_t C_fkpd_parmchk(const char* name, int32_t* kind, int32_t* indx) {
  char local[PDU_NAME_LEN], global[PDU_NAME_LEN];
  C_pdu_gparam_cvtname(0, name, local);
  C_pdu_gparam_cvtname(1, name, global);
  // The global form is tried first when the link is on or the name itself is global, so a linked
  // global hides a local of the same name. If it is missing, the local form is still tried.
  if (PDSTAT.link_mode != 0 || global_name(name)) {
    if (int32_t i = C_pdu_prmfind(global); i >= 0) {
      *kind = 1;
      *indx = i;
      return 1;
    }
  }
  if (int32_t i = C_pdu_prmfind(local); i >= 0) {
    *kind = 0;
    *indx = i;
    return 1;
  }
  return 0;
}

int32_t C_fkpd_addparm(const char* name, const char* expr, double val) {
  const int32_t st = C_pdu_prmadd_expr(name, expr, val);
  if (st != 0 || !global_name(name) || PDSTAT.link_mode == 0 || IUEVG.iue_mode == 1) return st;
  ELMPTR ltbl{};
  int32_t n = 0;
  if (C_pdu_qrycptb(1, &ltbl, &n) < 0) return st;
  char local[PDU_NAME_LEN];
  C_pdu_gparam_cvtname(0, name, local);
  // Only result 1, no room, undoes the global entry. Result 2 means the local name was already
  // there and is accepted as it stands.
  if (C_pdu_prmadd_expr(local, expr, val) == 1) {
    int32_t slots = 0;
    const ELMPTR tbl = table_for(local, &slots);
    Slot s;
    if (tbl.hp != 0 && pdu::find_slot(tbl, slots, local, &s) >= 0 && s.info[0] <= 0 && s.info[1] <= 0)
      C_pdu_prmdel(local);
    C_pdu_prmdel(name);
    return 1;
  }
  return st;
}

// Reads a local value and, when the name is missing and the link is on, takes it from the global
// form and adds it as a local. The copy carries the value only, with a blank expression. Returns
// -1 when no value was found and 1 when the local could not be added.
int32_t C_pdu_gparam_cpytbl(const char* name, double* val) {
  if (global_name(name)) return -1;
  if (C_pdu_prmval(1, name, val) >= 0) return 0;
  if (PDSTAT.link_mode == 0) return -1;
  char g[PDU_NAME_LEN];
  C_pdu_gparam_cvtname(1, name, g);
  if (C_pdu_prmval(1, g, val) < 0) return -1;
  return C_pdu_prmadd(name, *val) == 1 ? 1 : 0;
}

int32_t C_pdu_gparam_qrytbl(ELMPTR* gtbl, ELMPTR* ltbl, int32_t* gnum, int32_t* lnum) {
  int32_t n = 0;
  *gnum = *lnum = 0;
  const int32_t gs = C_pdu_qrycptb(2, gtbl, &n);
  const int32_t ls = C_pdu_qrycptb(1, ltbl, &n);
  for (int32_t i = 0; i < gs; ++i) {
    Slot s;
    pdu::read_slot(*gtbl, i, &s);
    // The prefix is tested in both loops because the two options may name the same table, and each
    // entry must count on one side only.
    if (named(s.name) && global_name(s.name)) ++*gnum;
  }
  for (int32_t i = 0; i < ls; ++i) {
    Slot s;
    pdu::read_slot(*ltbl, i, &s);
    if (named(s.name) && !global_name(s.name)) ++*lnum;
  }
  return 0;
}

namespace {

// The display list of type 0 (local names) or 1 (global names, then the
// locals without a global form) as {kind, slot} pairs, in order; calls
// fn(position, kind, slot) until it answers true.
template <class F>
bool for_each_listed(int32_t type, F fn) {
  ELMPTR g{}, l{};
  int32_t n = 0, pos = 0;
  const int32_t gs = C_pdu_qrycptb(2, &g, &n);
  const int32_t ls = C_pdu_qrycptb(1, &l, &n);
  if (type == 1)
    for (int32_t i = 0; i < gs; ++i) {
      Slot s;
      pdu::read_slot(g, i, &s);
      if (named(s.name) && global_name(s.name) && fn(pos++, 1, i)) return true;
    }
  for (int32_t i = 0; i < ls; ++i) {
    Slot s;
    pdu::read_slot(l, i, &s);
    if (!named(s.name) || global_name(s.name)) continue;
    if (type == 1) {
      char gn[PDU_NAME_LEN];
      C_pdu_gparam_cvtname(1, s.name, gn);
      // A local whose '$' form is in the global table is already listed through that entry. For
      // type 1, globals $A, $C and locals A, B give the list $A, $C, B.
      if (gs > 0 && pdu::find_slot(g, gs, gn, nullptr) >= 0) continue;
    }
    if (fn(pos++, 0, i)) return true;
  }
  return false;
}

}  // namespace

// Turns a list position into a kind and slot. In a type 1 list of $A, $C, B, with B in local slot
// 1, position 2 gives kind 0 and slot 1. C_pdu_gparam_gtlstidx goes the other way; both return -1
// when nothing matches.
int32_t C_pdu_gparam_gtmdlidx(int32_t type, int32_t l_idx, int32_t* m_idx, int32_t* kind) {
  return for_each_listed(type, [&](int32_t pos, int32_t k, int32_t slot) {
           if (pos != l_idx) return false;
           *m_idx = slot;
           *kind = k;
           return true;
         })
             ? 0
             : -1;
}

int32_t C_pdu_gparam_gtlstidx(int32_t type, int32_t kind, int32_t m_idx, int32_t* l_idx) {
  return for_each_listed(type, [&](int32_t pos, int32_t k, int32_t slot) {
           if (k != kind || slot != m_idx) return false;
           *l_idx = pos;
           return true;
         })
             ? 0
             : -1;
}

// Option 1 takes effect only while link_mode is 2 and otherwise clears the mode. Values other than
// 0 and 1 just return the present mode.
int32_t C_pdu_gparam_setexec(int32_t opt) {
  if (opt == 0) PDSTAT.exec_mode = 0;
  else if (opt == 1) PDSTAT.exec_mode = PDSTAT.link_mode == 2 ? 1 : 0;
  return PDSTAT.exec_mode;
}

int32_t C_pdu_gparam_setmode(int32_t opt) {
  auto off = [] { PDSTAT.link_mode = PDSTAT.exec_mode = PDSTAT.parm_mode = 0; };
  if (opt == 0) {
    // Saved only while the link is on; a second switch-off would otherwise store the 0 left by the
    // first.
    if (PDSTAT.link_mode != 0) saved_parm_mode = PDSTAT.parm_mode;
    off();
  } else if (opt == 1 || opt == 2) {
    PDSTAT.link_mode = VGPF3.gparam != 0 ? 2 : 1;
    // A nonzero answer covers both a special holder and a part that cannot be checked; either one
    // turns the link off.
    if (MD.cmno != 0 && MODEL.mcurp != 0 && C_pdu_chkparts(ELMPTR{MD.cmno, MODEL.mcurp}) != 0) {
      off();
    } else if (opt == 1) {
      PDSTAT.parm_mode = saved_parm_mode < 0 ? 0 : saved_parm_mode;
    } else {
      C_pdu_gparam_setexec(1);
    }
  }
  return PDSTAT.link_mode;
}

namespace {

bool special_holder(int32_t hp) {
  const int32_t s = vgk_elm_subtype(hp);
  return s == 12 || s == 13 || s == 22 || s == 23 || s == 30;
}

// The part-kind test from a part holder up its owners, stopping at stop.
int32_t check_parts(int32_t holder, int32_t stop) {
  // The step limit ends the climb when damaged owner words form a loop.
  for (int32_t steps = MODEL.munint / HW_WORDS + 1; steps > 0 && holder != 0; --steps) {
    if (!pdu::valid_element(holder) || vgk_elm_type(holder) != ELM_PART_HOLDER) return 0;
    // Tested before the stop comparison, so the stop holder itself can still answer 1.
    if (special_holder(holder)) return 1;
    if (holder == stop) return 0;
    const int32_t part = C_meqry_getpaptr(ELMPTR{MD.cmno, holder});
    if (!pdu::valid_element(part)) return 0;
    holder = vgk_h4(part + HW_VIEW);  // the owner of the held part
  }
  return 0;
}

}  // namespace

// Returns 1 when a special holder is found on the way up, 0 when none is, and 2 when the element
// is invalid, of another type or its model cannot be made current. The previous model is made
// current again at the end.
int32_t C_pdu_chkparts(ELMPTR part) {
  const int32_t before = MD.cmno;
  int32_t r = 2;
  if (C_mltmi_micrnt(part.mno) == 0 && pdu::valid_element(part.hp)) {
    const int32_t gt = vgk_elm_type(part.hp);
    if (gt == ELM_PART_HOLDER) r = check_parts(part.hp, 0);
    else if (gt == ELM_PART) r = check_parts(C_meqry_getpahdr(part), 0);
  }
  if (before != 0) C_mltmi_micrnt(before);
  return r;
}

// Takes part holders only, and ends the climb at owner instead of going on to the top.
int32_t C_pdu_chkparts_import(ELMPTR owner, ELMPTR part) {
  const int32_t before = MD.cmno;
  int32_t r = 2;
  if (C_mltmi_micrnt(part.mno) == 0 && pdu::valid_element(part.hp) && vgk_elm_type(part.hp) == ELM_PART_HOLDER)
    r = check_parts(part.hp, owner.hp);
  if (before != 0) C_mltmi_micrnt(before);
  return r;
}

// Entries already in dst win over those received. Both tables are read in dst's model, which stays
// current, and owner only tells whether the table belongs to a view. When growth fails its status
// is returned and the entries merged so far remain.
int32_t C_pdu_mergetbl(ELMPTR src, ELMPTR owner, ELMPTR dst) {
  if (C_mltmi_micrnt(dst.mno) != 0) return VGK_E_INVALID;
  if (!pdu::valid_element(src.hp) || !pdu::valid_element(dst.hp)) return VGK_E_INVALID;
  const int32_t ss = pdu::table_slots(src);
  int32_t ds = pdu::table_slots(dst);
  int32_t dn = pdu::named_slots(dst, ds);
  const bool view = pdu::valid_element(owner.hp) && vgk_elm_type(owner.hp) == ELM_VIEW;
  for (int32_t i = 0; i < ss; ++i) {
    Slot s;
    pdu::read_slot(src, i, &s);
    if (!named(s.name)) continue;
    bool skip = false;
    int32_t at = dn;
    for (int32_t j = 0; j < dn && !skip; ++j) {
      Slot d;
      pdu::read_slot(dst, j, &d);
      if (!global_name(d.name) && std::memcmp(d.name, s.name, PDU_NAME_LEN) == 0) skip = true;
      // In a view, a global entry also blocks the local of the same name: $A in dst keeps out a
      // received A.
      if (view && global_name(d.name)) {
        char local[PDU_NAME_LEN];
        C_pdu_gparam_cvtname(0, d.name, local);
        if (std::memcmp(local, s.name, PDU_NAME_LEN) == 0) skip = true;
      }
      // The at == dn test keeps the first larger name found, so the entry goes in before it and
      // the byte order holds.
      if (at == dn && std::memcmp(d.name, s.name, PDU_NAME_LEN) > 0) at = j;
    }
    if (skip) continue;
    // A full table gets 8 more slots, blanked before use, and ds follows so that the next growth
    // comes only when these are filled.
    if (dn >= ds) {
      const int32_t payload = vgk_d4(vgk_h4(dst.hp + HW_DATA1)) - 2;
      int32_t dptr = 0;
      if (int32_t st = C_mgcrt_expdata(2, dst, kSlotWords * kGrowSlots, payload, &dptr); st != 0) return st;
      for (int32_t k = ds; k < ds + kGrowSlots; ++k) (void)pdu::write_slot(dst, k, pdu::blank_slot());
      ds += kGrowSlots;
    }
    for (int32_t k = dn; k > at; --k) {
      Slot m;
      pdu::read_slot(dst, k - 1, &m);
      (void)pdu::write_slot(dst, k, m);
    }
    (void)pdu::write_slot(dst, at, s);
    ++dn;
  }
  return 0;
}

void vgk_pdu_erase_table(ELMPTR owner, int32_t word) {
  // The erase works through the current model's headers, so the owner's model must be current
  // first; it stays current afterwards.
  if (C_mltmi_micrnt(owner.mno) != 0) return;
  pdu::erase_table(owner, word);
}
