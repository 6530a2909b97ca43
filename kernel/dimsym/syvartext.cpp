// Symbol instances and their variable texts: whether an instance's
// definition is missing from the model, the variable-text group (3018/5) of
// an instance made or refreshed from its definition's variable-text set
// (3011/2: one text a slot), the free-standing copies of the values of a
// group that the import draws, and the symbol-loading state (the saved
// current-symbol fields, the loading flag).
//
// A slot without a value holds the placeholder "*[Z[D$@[" (text sub type
// 4). Older packed groups (record 5030) run their values on through 80
// characters a member, each value starting at a multiple of 4.
//
// Reads the active model's system-symbol table, SYDTA and COLR.clmod;
// writes SYCOM.ivar/setptr; sets KANJI.putsgt around each text it makes
// (restored). Stores texts in the active model. Global state of its own:
// the saved SYDTA fields and the loading flag.
#include "symbols.h"

#include "cptxt.h"
#include "drfprm.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "expand.h"
#include "geom_telem.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "symbol_int.h"
#include "vgparams.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SavedSymbol {
  int32_t curspg = 0, cursno = 0, curofs = 0, curidx = 0;
  char curfil[20] = {};
} saved_symbol;
int32_t loading = 0;

}  // namespace

int32_t C_sym_svsydta(int32_t save_opt) {
  if (save_opt == 0) {
    saved_symbol.curspg = SYDTA.curspg, saved_symbol.cursno = SYDTA.cursno;
    saved_symbol.curofs = SYDTA.curofs, saved_symbol.curidx = SYDTA.curidx;
    std::memcpy(saved_symbol.curfil, SYDTA.curfil, sizeof saved_symbol.curfil);
    return 0;
  }
  if (save_opt != 1) return 1;
  SYDTA.curspg = saved_symbol.curspg, SYDTA.cursno = saved_symbol.cursno;
  SYDTA.curofs = saved_symbol.curofs, SYDTA.curidx = saved_symbol.curidx;
  std::memcpy(SYDTA.curfil, saved_symbol.curfil, sizeof SYDTA.curfil);
  return 0;
}

int32_t C_fksy1_flgintsy(int32_t iopt) {
  if (iopt == 0 || iopt == 1) loading = iopt;
  return loading;
}

int32_t C_fksy1_synoint(ELMPTR ptr) {
  const int32_t sgt = C_mgqry_getsgt(ptr);
  if (C_mgqry_getgt(ptr) != ELM_SYMBOL || (sgt != 0 && sgt != 1)) return 0;
  int32_t n = 0;
  if (C_mgqry_retrve_l(ptr, 1, 11, &n) != 0 || n < 1) return 1;
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list) != 0) return 1;
  if (int64_t(4) * (n - 1) >= C_mgqry_getdleng(list)) return 1;  // no entry: no definition
  int32_t group = 0;
  if (C_mgqry_retrve_l(list, 1, 4 * (n - 1), &group) != 0) return 1;
  return group == 0 ? 1 : 0;
}

int32_t C_fksy1_cvtvts(int32_t iopt, ELMPTR vtsptr) {
  if (C_mgqry_getgt(vtsptr) != ELM_COMPOUND || C_mgqry_getsgt(vtsptr) != 5) return 1;
  int32_t isaset = 0, kids = 0, parents = 0, dl = 0;
  C_meqry_qryset(vtsptr, &isaset, &kids, &parents, &dl);
  if (kids <= 1) return 0;
  std::vector<ELMPTR> members(static_cast<size_t>(kids));
  C_meqry_getmem(vtsptr, kids, 0, members.data());
  if (iopt == 1) (void)C_mgrpl_sho(2, vtsptr, 0);
  static double jgeo[32];
  static int32_t prm[14];
  static char text[VGK_TEXT_MAX_BYTES + 2];
  for (size_t i = 1; i < members.size(); ++i) {
    const ELMPTR m = members[i];
    int32_t err = 1;
    C_mgqry_ptrchk(m, &err);
    if (err != 0 || C_mgqry_getgt(m) != ELM_TEXT) continue;
    if (C_mgqry_getsgt(m) == 4) {  // a placeholder: no value
      if (iopt == 1) (void)C_mgrpl_sho(2, m, 0);
      continue;
    }
    int32_t type[2] = {}, n = 0, r = 1;
    C_cptxt_brktxt(0, m, type, jgeo, prm, &n, text, &r);
    if (r != 0 || n <= 0) continue;
    int32_t header[10] = {}, data_len = 0;  // n stays the value's character count
    C_mgqry_retrvh(m, header, &data_len);
    const int32_t kind[2] = {ELM_TEXT, header[1]};
    ELMPTR made{};
    C_cptxt_maktxt(0, kind, jgeo, prm, n, text, &made, &r);
    if (r != 0) return r == 100 ? 100 : r;
    C_mgrpl_replch(made, header);
    if (iopt == 2) (void)C_mgrpl_sho(12, made, 0);
  }
  return 0;
}

// ---- variable texts of an instance ----------------------------------------------------------

namespace {

constexpr char kPlaceholder[] = "*[Z[D$@[";
constexpr int32_t kPlaceholderLen = 8;
constexpr int32_t kPackedChars = 80;  // characters of a packed member but the last
constexpr int32_t kTextWords = 38;    // room asked for one text
const double kUnitAxis[5] = {0, 0, 1, 0, 1};

struct Instance {
  ELMPTR ptr{};
  double axis[5] = {0, 0, 1, 0, 1};
  int32_t mirror = 0, show = 1, colour = 0;
};

bool read_instance(ELMPTR e, Instance* in) {
  in->ptr = e;
  if (!sym::read_doubles(e, 5, in->axis)) return false;
  (void)C_mgqry_retrve_l(e, 1, 10, &in->mirror);
  in->show = C_mgqry_getshob(e);
  in->colour = C_mgqry_gethcolr(e);
  return true;
}

// A text of the definition's variable-text set: where and how its values
// are written.
struct Slot {
  double jgeo[32] = {};
  int32_t prm[14] = {};
  int32_t n = 0;
  int32_t colour = 0;
};

std::vector<Slot> slots_of(ELMPTR set) {
  std::vector<Slot> out;
  static char text[VGK_TEXT_MAX_BYTES + 2];
  for (const ELMPTR m : sym::members(set)) {
    if (C_mgqry_getgt(m) != ELM_TEXT) continue;
    Slot s;
    int32_t type[2] = {}, r = 1;
    C_cptxt_brktxt(0, m, type, s.jgeo, s.prm, &s.n, text, &r);
    if (r != 0) continue;
    s.colour = C_mgqry_gethcolr(m);
    out.push_back(s);
  }
  return out;
}

// Turns, mirrors and colours a text made or rewritten for the instance.
void place(ELMPTR t, const Instance& in, int32_t colour) {
  C_geom_telem(kUnitAxis, in.axis, t);
  if (in.mirror == 1) {
    int32_t w2 = 0, iang = 0, ifont = 0, iscl = 0, itrn = 0, ijust = 0, ih = 0, iv = 0;
    (void)C_mgqry_retrve_l(t, 1, 2, &w2);
    C_meqry_txtp2(1, &w2, &iang, &ifont, &iscl, &itrn, &ijust, &ih, &iv);
    const int32_t part[2] = {ELM_COMPOUND, 5};
    (void)C_fkgp1_flptxt(in.axis, t, part);
    (void)C_mgqry_retrve_l(t, 1, 2, &w2);
    int32_t a = 0;
    C_meqry_txtp2(1, &w2, &a, &ifont, &iscl, &itrn, &ijust, &ih, &iv);
    a = (iang / 10 + 180) * 10;
    C_meqry_txtp2(2, &w2, &a, &ifont, &iscl, &itrn, &ijust, &ih, &iv);
    (void)C_mgrpl_replce_l(t, 1, 2, &w2);
  }
  C_mgrpl_chghcolr(t, colour);
  C_mgrpl_setshob(in.show, t);
}

// Makes a text of the slot (a placeholder when text is null), placed for
// the instance: 0 or the text maker's status.
int32_t make_text(const Slot& s, const char* text, const Instance& in, ELMPTR* out) {
  const int32_t saved = KANJI.putsgt;
  KANJI.putsgt = text ? 0 : 4;
  Slot w = s;
  char buf[VGK_TEXT_MAX_BYTES + 2];
  const int32_t n = text ? std::clamp(s.n, int32_t(0), VGK_TEXT_MAX_BYTES) : kPlaceholderLen;
  std::memcpy(buf, text ? text : kPlaceholder, size_t(n));
  const int32_t type[2] = {ELM_TEXT, KANJI.putsgt};
  int32_t r = 1;
  C_cptxt_maktxt(0, type, w.jgeo, w.prm, n, buf, out, &r);
  KANJI.putsgt = saved;
  if (r != 0) return r;
  if (!text) (void)C_cptxt_putvtmax(*out, 0);
  place(*out, in, s.colour);
  return 0;
}

// The first element of type 3011/2 on the structure chain (class 7) of the
// definition group; false when the chain is broken.
bool variable_set(ELMPTR def, ELMPTR* set) {
  *set = ELMPTR{0, 0};
  int32_t e = 0;
  if (C_mgqry_retrve_l(def, 1, 18, &e) != 0) return false;
  for (int32_t steps = 0; e != def.hp; ++steps) {
    const ELMPTR p{def.mno, e};
    int32_t err = 1;
    C_mgqry_ptrchk(p, &err);
    if (err != 0 || steps > MODEL.munint / HW_WORDS) return false;
    if (C_mgqry_getgt(p) == ELM_SYSTEM_SET && C_mgqry_getsgt(p) == 2) {
      *set = p;
      return true;
    }
    e = C_mgqry_getdwptr(p);
  }
  return true;
}

// The variable-text group the instance belongs to ({0, 0} none); first is
// true when it is the instance's first owning set.
ELMPTR owning_group(ELMPTR e, bool* first) {
  int32_t isaset = 0, kids = 0, parents = 0, dl = 0;
  C_meqry_qryset(e, &isaset, &kids, &parents, &dl);
  *first = false;
  if (parents <= 0) return ELMPTR{0, 0};
  std::vector<ELMPTR> sets(size_t(parents), ELMPTR{0, 0});
  if (C_mgqry_getpar(e, parents, 0, sets.data()) != 0) return ELMPTR{0, 0};
  for (size_t k = 0; k < sets.size(); ++k) {
    if (sets[k].hp == 0) continue;
    if (C_mgqry_getgt(sets[k]) == ELM_COMPOUND && C_mgqry_getsgt(sets[k]) == 5) {
      *first = k == 0;
      return sets[k];
    }
  }
  return ELMPTR{0, 0};
}

// Packed groups carry record 5030; count is the last member's character
// count (0 when the group is not packed).
bool packed(ELMPTR group, int32_t* count) {
  int32_t data[4] = {}, len = 0;
  *count = 0;
  if (C_mgqry_retadta(group, 4, 1, ATTR_5030, &len, data) == 1) return false;
  *count = len > 0 ? int32_t(int16_t(uint16_t(uint32_t(data[0]) & 0xFFFFu))) : 0;
  return true;
}

bool alive(ELMPTR e, int32_t gt) {
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  return err == 0 && C_mgqry_getgt(e) == gt;
}

// Room for the texts: 100 without; 1 when the compaction that made room
// took the instance or its group away.
int32_t room_for(size_t texts, ELMPTR symptr, ELMPTR vtsptr) {
  int32_t r = 0;
  C_mgqry_mfulck(int32_t(texts), kTextWords * int32_t(texts), &r);
  if (r != 0) return 100;
  return alive(symptr, ELM_SYMBOL) && alive(vtsptr, ELM_COMPOUND) ? 0 : 1;
}

bool blank(const char* s, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (s[k] != ' ') return false;
  return true;
}

// Dissolves the group of an instance whose definition has no variable
// texts: the instance takes the group's place again.
void dissolve(ELMPTR instance, ELMPTR group) {
  (void)C_mgrpl_rplmem(group, instance);
  const std::vector<ELMPTR> ms = sym::members(group);
  int32_t iret = 1;
  C_meers_delmem(group, instance, &iret);
  if (iret == 2) return;  // the instance was its last member
  for (const ELMPTR m : ms)
    if (m.hp != instance.hp) sym::drop_member(group, m);
}

// A new group of the instance with a placeholder for each slot: 0 or the
// failing status (the instance stays; what was made is erased).
int32_t make_group(const Instance& in, ELMPTR set, bool replace, ELMPTR* out) {
  const std::vector<Slot> slots = slots_of(set);
  ELMPTR g{};
  if (sym::make_group(5, int32_t(slots.size()) + 1, &g) != 0) return 100;
  C_mgrpl_setshob(in.show, g);
  if (COLR.clmod == 0) C_mgrpl_chghcolr(g, in.colour);
  ELMPTR inst = in.ptr;
  if (sym::append(g, &inst, 1) != 0) {
    sym::erase_group(g);
    return 100;
  }
  for (const Slot& s : slots) {
    ELMPTR t{};
    int32_t rc = make_text(s, nullptr, in, &t);
    if (rc == 0 && sym::append(g, &t, 1) != 0) {
      sym::erase(t);
      rc = 100;
    }
    if (rc != 0) {
      int32_t iret = 1;
      C_meers_delmem(g, in.ptr, &iret);  // the instance is not erased with the group
      if (iret != 2) sym::erase_group(g);
      return rc;
    }
  }
  if (replace) (void)C_mgrpl_rplmem(in.ptr, g);
  *out = g;
  return 0;
}

}  // namespace

int32_t C_fksy1_initmc(ELMPTR symptr, ELMPTR setptr, ELMPTR vtsptr) {
  Instance in;
  if (!read_instance(symptr, &in)) return 1;
  const std::vector<Slot> slots = slots_of(setptr);
  if (const int32_t rc = room_for(slots.size(), symptr, vtsptr); rc != 0) return rc;
  const std::vector<ELMPTR> ms = sym::members(vtsptr);
  static char text[VGK_TEXT_MAX_BYTES + 2], value[VGK_TEXT_MAX_BYTES + 2];
  for (size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    if (i + 1 >= ms.size()) {
      ELMPTR t{};
      if (const int32_t rc = make_text(s, nullptr, in, &t); rc != 0) return rc;
      if (sym::append(vtsptr, &t, 1) != 0) {
        sym::erase(t);
        return 100;
      }
      continue;
    }
    const ELMPTR m = ms[i + 1];
    double jgeo[32];
    int32_t type[2] = {}, prm[14], n = 0, r = 1;
    C_cptxt_brktxt(0, m, type, jgeo, prm, &n, text, &r);
    const int32_t want = std::clamp(s.n, int32_t(0), VGK_TEXT_MAX_BYTES);
    const bool none = r != 0 || C_mgqry_getsgt(m) == 4 || n <= 0 ||
                      (n >= kPlaceholderLen && std::memcmp(text, kPlaceholder, kPlaceholderLen) == 0) ||
                      blank(text, std::min(n, want));
    int32_t len = kPlaceholderLen;
    if (none) {
      std::memcpy(value, kPlaceholder, kPlaceholderLen);
    } else {
      len = want;
      std::memset(value, ' ', size_t(len));
      std::memcpy(value, text, size_t(std::min(n, len)));
    }
    const int32_t sgt = none ? 4 : 0;
    const int32_t saved = KANJI.putsgt;
    KANJI.putsgt = sgt;
    Slot w = s;
    C_cptxt_modtxt(0, m, type, w.jgeo, w.prm, &len, value, &r);
    KANJI.putsgt = saved;
    if (r != 0) return r;
    if (C_mgqry_getsgt(m) != sgt) C_mgrpl_chgsgt(m, sgt);
    place(m, in, s.colour);
  }
  for (size_t k = slots.size() + 1; k < ms.size(); ++k) sym::drop_member(vtsptr, ms[k]);
  return 0;
}

int32_t C_fksy1_initdifu(ELMPTR symptr, ELMPTR setptr, ELMPTR vtsptr) {
  Instance in;
  if (!read_instance(symptr, &in)) return 1;
  const std::vector<Slot> slots = slots_of(setptr);
  if (const int32_t rc = room_for(slots.size(), symptr, vtsptr); rc != 0) return rc;
  int32_t last = 0;
  (void)packed(vtsptr, &last);
  const std::vector<ELMPTR> ms = sym::members(vtsptr);
  // The old values as one stream: 80 characters a member, the last
  // member's count for the last.
  std::string stream;
  static char text[VGK_TEXT_MAX_BYTES + 2];
  for (size_t k = 1; k < ms.size(); ++k) {
    const size_t want = k + 1 == ms.size() ? size_t(std::max(last, int32_t(0))) : size_t(kPackedChars);
    double jgeo[32];
    int32_t type[2] = {}, prm[14], n = 0, r = 1;
    C_cptxt_brktxt(0, ms[k], type, jgeo, prm, &n, text, &r);
    if (r != 0) n = 0;
    std::string part(text, size_t(std::clamp(n, int32_t(0), VGK_TEXT_MAX_BYTES)));
    part.resize(want, ' ');
    stream += part;
  }
  // New texts first: a failure leaves the packed group as it was.
  std::vector<ELMPTR> made;
  size_t at = 0;
  std::string value;
  for (const Slot& s : slots) {
    const size_t n = size_t(std::clamp(s.n, int32_t(0), VGK_TEXT_MAX_BYTES));
    bool none = at >= stream.size();
    if (!none) {
      value = stream.substr(at, n);
      value.resize(n, ' ');
      none = blank(value.data(), int32_t(n));
      at = (at + n + 3) / 4 * 4;
    }
    ELMPTR t{};
    const int32_t rc = make_text(s, none ? nullptr : value.c_str(), in, &t);
    if (rc != 0) {
      for (const ELMPTR e : made) sym::erase(e);
      return rc;
    }
    made.push_back(t);
  }
  if (!made.empty() && sym::append(vtsptr, made.data(), int32_t(made.size())) != 0) {
    for (const ELMPTR e : made) sym::erase(e);
    return 100;
  }
  for (size_t k = 1; k < ms.size(); ++k) sym::drop_member(vtsptr, ms[k]);
  (void)C_meers_deladta(vtsptr, 1, ATTR_5030);
  return 0;
}

int32_t C_fksy1_initvts(ELMPTR symptr, ELMPTR setptr, ELMPTR vtsptr) {
  int32_t count = 0;
  if (packed(vtsptr, &count)) return count >= 1 ? C_fksy1_initdifu(symptr, setptr, vtsptr) : 1;
  return C_fksy1_initmc(symptr, setptr, vtsptr);
}

void C_fksy1_makvartx(int32_t iopt, ELMPTR ptr, int32_t symidx, int32_t* iret) {
  *iret = 0;
  if (iopt < 0 || iopt > 2) return;
  C_mltmi_mistrv(1);
  const int32_t active = MD.amno;
  C_mltmi_micrnt(active);
  int32_t vord = 0, mcurp = 0, stoelm = 0;
  ELMPTR vd{};
  C_meqry_getvdp(&vord, &vd, &mcurp, &stoelm);
  auto finish = [&]() {
    C_mltmi_mistrv(2);
    if (vgk_model_valid(active)) {
      C_mltmi_micrnt(active);
      if (vd.hp != 0) C_meoper_setvdp(vd, mcurp, stoelm);
    }
  };
  if (iopt == 0) SYCOM.ivar = SYCOM.setptr = 0;
  Instance in;
  if (!read_instance(ptr, &in)) return finish();
  ELMPTR def{};
  ELMPTR table{};
  if (symidx >= 1 && C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &table) == 0 &&
      int64_t(4) * symidx <= C_mgqry_getdleng(table)) {
    int32_t hp = 0;
    (void)C_mgqry_retrve_l(table, 1, 4 * (symidx - 1), &hp);
    def = ELMPTR{active, hp};
  }
  bool first = false;
  const ELMPTR group = owning_group(ptr, &first);
  int32_t count = 0;
  const bool refresh = iopt == 1 ? group.hp != 0 : iopt == 0 && group.hp != 0 && first && packed(group, &count);
  ELMPTR set{};
  if (def.hp != 0 && !variable_set(def, &set)) {
    *iret = 1;
    return finish();
  }
  if (vd.hp != 0) C_meoper_setvdp(vd, mcurp, stoelm);
  if (refresh) {
    // A definition that is only missing (its load was skipped) says nothing
    // of the texts: the group keeps its values. A definition without
    // variable texts dissolves it.
    if (set.hp != 0) *iret = C_fksy1_initvts(ptr, set, group);
    else if (def.hp != 0) dissolve(ptr, group);
    return finish();
  }
  if (set.hp == 0) return finish();
  ELMPTR made{};
  *iret = make_group(in, set, iopt != 0, &made);
  if (*iret == 0 && iopt == 0) SYCOM.ivar = made.hp, SYCOM.setptr = set.hp;
  finish();
}
