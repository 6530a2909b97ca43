// Dissolving parametric structure: parameter text sets (their parameters
// marked as no longer shown), constraint and dimension sets (formula values
// stored into their dimensions, auxiliary members erased), group records;
// the single-set operations of the version conversion, the queries on
// parametric set membership, the set-data blocks, the selection masks and
// the parametric solver's entry points, which do nothing here.
//
// Works on the current model and its current view, detail or part. Every
// element is handled after the walk has fetched its follower; set data are
// read only inside their data member.
#include "geometry/pdu_int.h"
#include "ckarith.h"
#include "cptxt.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "group.h"
#include "merpl.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "win/tracelines.h"
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The record under this key has two words: word 0 is the group number, word 1 holds three status
// values as single bytes.
constexpr int32_t kGroupRecord = 4001;

// An element that fails the validity check gets subtype 0, which lies outside 100 to 102, so the
// function answers false for it.
bool is_text_set(ELMPTR e) {
  const int32_t sgt = pdu::valid_element(e.hp) ? vgk_elm_subtype(e.hp) : 0;
  return pdu::is_type(e, ELM_USER_SET) && sgt >= 100 && sgt <= 102;
}

int32_t subtype(ELMPTR e) { return vgk_elm_subtype(e.hp); }

// The element that carries the group record of e: member 0 of a compound.
ELMPTR group_carrier(ELMPTR e) { return pdu::is_type(e, ELM_COMPOUND) ? pdu::member(e, 0) : e; }

// Each entry is checked just before its turn, so an empty slot or a member already gone with an
// earlier one does not stop the rest. Erase errors are not reported to the caller.
void erase_all(const std::vector<ELMPTR>& elms) {
  for (const ELMPTR& e : elms) {
    if (!pdu::valid_element(e.hp)) continue;
    int32_t err = 0;
    C_mgers_erasex(e, &err);
  }
}

// Takes the set out of its owners and its members out of it, erases it,
// then erases the collected members.
void dissolve(ELMPTR set, const std::vector<ELMPTR>& collected) {
  // The marks go first because C_pdu_csetdel reaches the members through the set's slots, which
  // must still be filled. The members to erase have to be collected before this call, since the
  // set no longer leads to them afterwards.
  C_pdu_csetdel(set);
  C_meers_setdel(set);
  C_meers_delset(set, pdu::member_slots(set));
  erase_all(collected);
}

// The auxiliary members of a dimension set to erase with it; recomputes a
// 3031's value first and clears the parametric sign of a flag-2 set.
void collect_dim_set(ELMPTR set, std::vector<ELMPTR>& out) {
  // Member 0 is the set-data member, the one C_pdu_dbreak reads its blocks from.
  out.push_back(pdu::member(set, 0));
  if (pdu::is_type(set, ELM_PARAM_DIM_SET)) {
    double vals[2];
    // This must run while the formula text still exists, because that text may be the last member
    // collected below. The result goes into the dimension's data member; vals is not used.
    C_pdu_outdim(2, set, vals);
  }
  const int32_t flag = C_pdu_vflag_get(set);
  // With a non-zero flag the last member is the formula text, the same one dim_parts takes in
  // place of the dimension's own text.
  if (flag != 0) out.push_back(pdu::last_member(set));
  if (flag == 2) C_pdu_chginout(0, pdu::member(set, 1));
  switch (subtype(set)) {
    case 2: case 3: case 4:
      out.push_back(pdu::member(set, 3));
      out.push_back(pdu::member(set, 4));
      // Members 5 and 6 are collected only when the end queries answer non-zero; members 3 and 4
      // are taken without asking.
      if (C_mgqry_gethend1(set) != 0) out.push_back(pdu::member(set, 5));
      if (C_mgqry_gethend2(set) != 0) out.push_back(pdu::member(set, 6));
      break;
    case 8: out.push_back(pdu::member(set, 4)); break;
    case 9: out.push_back(pdu::member(set, 5)); break;
    default: break;
  }
}

// Only subtypes 1 and 5 have auxiliary members besides the set data. For a subtype 3 set just
// member 0 is listed, so the members it ties together stay in the model.
void collect_constraint_set(ELMPTR set, std::vector<ELMPTR>& out) {
  out.push_back(pdu::member(set, 0));
  if (subtype(set) == 1) {
    out.push_back(pdu::member(set, 2));
    out.push_back(pdu::member(set, 3));
  } else if (subtype(set) == 5) {
    out.push_back(pdu::member(set, 3));
  }
}

// The parameter shown by a text set: its name from member 1, info 0 cleared.
void unshow_parameter(ELMPTR set, ELMPTR tbl, int32_t slots) {
  const ELMPTR t = pdu::member(set, 1);
  if (tbl.hp == 0 || t.hp == 0) return;
  int32_t type[2] = {}, txtdta[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  char str[VGK_TEXT_MAX_BYTES + 2];
  C_cptxt_brktxt(3, t, type, jgeo, txtdta, &n, str, &iret);
  char name[PDU_NAME_LEN];
  int32_t off = 0;
  // The length is checked before the string is scanned for a name. A text that cannot be read or
  // holds no parameter name leaves the table as it is.
  if (iret != 0 || n < 0 || n > VGK_TEXT_MAX_BYTES || C_pdu_lexprm(str, n, name, &off) != 0) return;
  pdu::Slot s;
  const int32_t i = pdu::find_slot(tbl, slots, name, &s);
  if (i < 0) return;
  // C_pdu_cptbfix writes 1 or 2 here for a shown parameter, so 0 means that no text shows it.
  s.info[0] = 0;
  (void)pdu::write_slot(tbl, i, s);
}

// Follows the order of dissolve, marks first and links after, but has no list of collected members
// to erase at the end.
void dissolve_text_set(ELMPTR set) {
  C_pdu_csetdel(set);
  C_meers_setdel(set);
  C_meers_delsdt(set, 5, 0);
  C_meers_delset(set, pdu::member_slots(set));
}

}  // namespace

// ---- kinds, group records and set data ------------------------------------------------

int32_t C_pdu_getgn(ELMPTR elm) {
  int32_t rec[2] = {}, len = 0;
  // The failure value is -1 and not 0, because 0 is a number a record can hold: C_pdu_apgsb starts
  // with it and C_pdu_gbreak writes it back.
  if (!pdu::valid_element(elm.hp) || C_mgqry_retadta(elm, 2, 1, kGroupRecord, &len, rec) != 0) return -1;
  return rec[0];
}

int32_t C_pdu_qrygsb(ELMPTR elm) {
  int32_t rec[2] = {}, len = 0;
  // Tells only whether a record exists; one with group number 0 still gives 1.
  return pdu::valid_element(elm.hp) && C_mgqry_retadta(elm, 2, 1, kGroupRecord, &len, rec) == 0 ? 1 : 0;
}

int32_t C_pdu_putgn(ELMPTR elm, int32_t gn) {
  int32_t rec[2] = {}, len = 0;
  // The record is read first so that the status bytes in word 1 survive the rewrite. An element
  // without a record gives 1; none is created here.
  if (!pdu::valid_element(elm.hp) || C_mgqry_retadta(elm, 2, 1, kGroupRecord, &len, rec) != 0) return 1;
  rec[0] = gn;
  return C_mgrpl_repadta(elm, 1, kGroupRecord, 2, rec) == 0 ? 0 : 1;
}

// Gives the element a record of two zero words. C_pdu_putgn and C_pdu_gstutl fail until such a
// record is there.
int32_t C_pdu_apgsb(ELMPTR elm) {
  const int32_t rec[2] = {0, 0};
  return pdu::valid_element(elm.hp) && C_mgrpl_repadta(elm, -1, kGroupRecord, 2, rec) == 0 ? 0 : 1;
}

// Option 0 reads the three status values, any other option writes them. The group number in word 0
// is kept either way.
int32_t C_pdu_gstutl(int32_t opt, ELMPTR elm, int32_t* post, int32_t* gsts, int32_t* trn) {
  int32_t rec[2] = {}, len = 0;
  if (!pdu::valid_element(elm.hp) || C_mgqry_retadta(elm, 2, 1, kGroupRecord, &len, rec) != 0) return 1;
  uint8_t b[4];
  std::memcpy(b, &rec[1], 4);
  if (opt == 0) {
    *post = b[0], *gsts = b[1], *trn = b[2];
    return 0;
  }
  // Each value is cut to eight bits, so 300 would come back as 44. The fourth byte is set to 0 on
  // every write.
  b[0] = uint8_t(*post), b[1] = uint8_t(*gsts), b[2] = uint8_t(*trn), b[3] = 0;
  std::memcpy(&rec[1], b, 4);
  return C_mgrpl_repadta(elm, 1, kGroupRecord, 2, rec) == 0 ? 0 : 1;
}

// Length in words of a block: one header word plus n records of three words in format 1, otherwise
// two. Four records take 13 words in format 1 and 9 in format 0. The same sum gives the offset of
// record n from the header, so record 0 lies at 1.
int32_t C_pdu_sblen(int32_t fmt, int32_t n) { return n * (fmt == 1 ? 3 : 2) + 1; }

namespace {
// Payload words of a set-data member, 0 when it is not one.
int32_t sdt_words(ELMPTR sdt) {
  // Returning 0 for other element types makes the range checks of the block functions reject them
  // as well, without a type test of their own.
  if (!pdu::is_type(sdt, ELM_SET_DATA)) return 0;
  const int32_t len = vgk_d4(vgk_h4(sdt.hp + HW_DATA1)) - 2;
  return len > 0 ? len : 0;
}
int32_t sdt_word(ELMPTR sdt, int32_t off) { return vgk_payload(sdt.hp, off); }
}  // namespace

int32_t C_pdu_getsh(ELMPTR sdt, int32_t off, int32_t* fmt, int32_t* idx, int32_t* cnt) {
  if (off < 0 || off >= sdt_words(sdt)) return 1;
  // The header keeps the count in the upper half, the format in the second byte and the index in
  // the lowest byte. 0x00030102 reads as count 3, format 1, index 2.
  const uint32_t w = uint32_t(sdt_word(sdt, off));
  *fmt = int32_t((w & 0xFFFF) >> 8);
  *idx = int32_t(w & 0xFF);
  *cnt = int32_t(w >> 16);
  // An unknown format is traced but still returned with result 0; the record functions then treat
  // it as the two-word format.
  if (*fmt != 0 && *fmt != 1) vgw_trace_line(VGW_TRACE_STDOUT, "set data broken!");
  return 0;
}

int32_t C_pdu_putsh(ELMPTR sdt, int32_t off, int32_t fmt, int32_t idx, int32_t cnt) {
  if (off < 0 || off >= sdt_words(sdt)) return 1;
  // Packs the header in the layout C_pdu_getsh reads. Format and index are masked to eight bits so
  // that they cannot spill into their neighbours, and the shift keeps only the low 16 bits of the
  // count.
  const int32_t w = int32_t((uint32_t(cnt) << 16) | ((uint32_t(fmt) & 0xFF) << 8) | (uint32_t(idx) & 0xFF));
  return C_mgrpl_replce_l(sdt, 1, off, &w) == 0 ? 0 : 1;
}

int32_t C_pdu_getsr(ELMPTR sdt, int32_t off, int32_t fmt, int32_t* dn, int32_t* flags) {
  const int32_t words = fmt == 1 ? 3 : 2;
  // The whole record must fit in the payload, not just its first word.
  if (!vgk_span_in(off, words, sdt_words(sdt))) return 1;
  *dn = sdt_word(sdt, off);
  // Each word after dn holds two flags, so format 1 fills four entries of flags and the other
  // format two. Callers here pass room for four.
  for (int32_t k = 0; k < 2 * (words - 1); ++k) flags[k] = vgk_half_of(sdt_word(sdt, off + 1 + k / 2), (k & 1) ? 0 : 1);
  return 0;
}

int32_t C_pdu_putsr(ELMPTR sdt, int32_t off, int32_t fmt, int32_t dn, const int32_t* flags) {
  const int32_t words = fmt == 1 ? 3 : 2;
  if (!vgk_span_in(off, words, sdt_words(sdt))) return 1;
  int32_t w[3] = {dn, 0, 0};
  // The even flag goes into the lower half and the odd one into the upper half: flags 5 and 7
  // become 0x00070005.
  for (int32_t k = 0; k < words - 1; ++k)
    w[1 + k] = int32_t((uint32_t(flags[2 * k + 1]) << 16) | (uint32_t(flags[2 * k]) & 0xFFFF));
  return C_mgrpl_replce_l(sdt, words, off, w) == 0 ? 0 : 1;
}

// ---- solver entry points (the solver is not part of this system) ----------------------

int32_t C_pdu_addsys() { return 0; }
void C_pdu_erssys(int32_t) {}
void C_pdu_setsys(int32_t) {}
// 0 is also the dn value that C_pdu_dbreak skips as having nothing to erase.
int32_t C_pdu_addg(ELMPTR) { return 0; }
int32_t C_pdu_addd(ELMPTR, int32_t, int32_t) { return 0; }
int32_t C_pdu_addr(ELMPTR, int32_t) { return 0; }
void C_pdu_ersg(int32_t) {}
void C_pdu_fixg(int32_t) {}
void C_pdu_ersd(int32_t) {}
int32_t C_pdu_qryd(int32_t) { return 0; }
void C_pdu_ersr(int32_t) {}
int32_t C_pdu_qryr(int32_t) { return 0; }
void C_pdu_evaluate(int32_t, int32_t) {}
void C_pdu_revaluate(int32_t, int32_t) {}
void C_pdu_evaluate_soft(int32_t, const int32_t*) {}
void C_pdu_undo() {}
void C_pdu_setsolv(int32_t) {}

// ---- marks of parametric data --------------------------------------------------------

int32_t C_pdu_cseters(ELMPTR elm, ELMPTR set) {
  // Results: 2 when the element carries no parametric mark, 1 when another parametric set still
  // owns it and the marks stay, 0 when the parametric mark was cleared.
  if (!pdu::status_bit(elm, VGK_ST_PDB)) return 2;
  const int32_t n = pdu::owner_count(elm);
  bool user_set_1 = false;
  for (int32_t k = 0; k < n; ++k) {
    const ELMPTR s = pdu::owning_set(elm, k);
    // The set being dissolved is still among the owners at this point, so it must not count as a
    // reason to keep the marks.
    if (s.hp == 0 || s.hp == set.hp) continue;
    if (pdu::status_bit(s, VGK_ST_PDB)) return 1;
    if (pdu::is_type(s, ELM_USER_SET) && subtype(s) == 1) user_set_1 = true;
  }
  C_mgrpl_setpdb(0, elm);
  // An element that also belongs to a user set of subtype 1 keeps this second mark and loses only
  // the parametric one.
  if (!user_set_1) C_merpl_setersb(0, elm);
  return 0;
}

void C_pdu_csetdel(ELMPTR set) {
  // Must run before the members are taken out of the set, because they are found through its
  // slots. A member shared with another parametric set keeps its marks.
  const int32_t n = pdu::member_slots(set);
  for (int32_t k = 0; k < n; ++k)
    if (ELMPTR m = pdu::member(set, k); m.hp != 0) C_pdu_cseters(m, set);
  if (pdu::status_bit(set, VGK_ST_ERSB)) {
    C_mgrpl_setpdb(0, set);
    C_merpl_setersb(0, set);
  }
}

// ---- formula values of dimensions --------------------------------------------------------

namespace {

// The data member and the formula text of a dimension group or a 3031 set.
bool dim_parts(ELMPTR elm, ELMPTR* sdt, ELMPTR* txt) {
  // Accepts either end of the pair: from a 3031 set the dimension is member 1, from a dimension
  // the first owning 3031 set is looked up. A dimension without such a set is accepted too and
  // uses its own text.
  ELMPTR dim = elm, set{};
  const int32_t gt = pdu::valid_element(elm.hp) ? vgk_elm_type(elm.hp) : 0;
  if (gt == ELM_PARAM_DIM_SET) {
    set = elm;
    dim = pdu::member(elm, 1);
  } else if (gt == ELM_DIMENSION || gt == ELM_DIMENSION_3016) {
    for (int32_t k = 0, n = pdu::owner_count(dim); k < n && set.hp == 0; ++k)
      if (ELMPTR s = pdu::owning_set(dim, k); pdu::is_type(s, ELM_PARAM_DIM_SET)) set = s;
  } else {
    return false;
  }
  C_pdu_getdmem(dim, sdt, txt);
  // A non-zero flag means that the formula stands in the set's last member, so it replaces the
  // text found through the dimension.
  if (set.hp != 0 && C_pdu_vflag_get(set) != 0) *txt = pdu::last_member(set);
  return true;
}

// The formula part of a text into var; false when it is empty.
bool formula_of(ELMPTR txt, char* var) {
  int32_t type[2] = {}, txtdta[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  char str[VGK_TEXT_MAX_BYTES + 2];
  // Emptied first, so that each early return leaves an empty string behind.
  var[0] = 0;
  if (!pdu::valid_element(txt.hp)) return false;
  C_cptxt_brktxt(3, txt, type, jgeo, txtdta, &n, str, &iret);
  if (iret != 0 || n <= 0 || n > VGK_TEXT_MAX_BYTES) return false;
  char vname[PDU_NAME_LEN + 1];
  int32_t code = 0;
  C_pdu_varstr_getdecp(type[1], n, str, var, vname, &code);
  return var[0] != 0;
}

}  // namespace

// Results: 0 for a stored value or an element that is no dimension, -1 without a data member or a
// negative stored value, 1 for a missing or failing formula, 2 for a negative result, 3 when
// C_pdu_formsub gives -2, and 100 when the trial under option 0 gives 1. The data member changes
// only on the path that stores a value.
int32_t C_pdu_outdim(int32_t iopt, ELMPTR elm, double* vals) {
  ELMPTR sdt{}, txt{};
  if (!dim_parts(elm, &sdt, &txt)) return 0;
  if (sdt.hp == 0) return -1;
  const double old = pdu::dim_value(sdt);
  // The minus sign marks a value that comes from a formula, and the magnitude is the dimension's
  // size. A value of zero or more is left alone.
  if (!(old < 0)) return -1;
  char var[1024];
  if (!formula_of(txt, var)) return 1;
  double v = 0;
  // Option 0 tries the formula before registering it, so these returns have nothing to undo.
  if (iopt == 0) {
    const int32_t st = C_pdu_formsub(2, var, &v);
    if (st == -2) return 3;
    if (st == -1) return 1;
    if (st == 1) return 100;
  }
  // Option 0 evaluates and registers the names used, option 1 only evaluates, and any other option
  // evaluates while releasing what was registered.
  const int32_t ref = iopt == 0 ? 1 : iopt == 1 ? 0 : -1;
  vals[0] = std::fabs(old);
  const int32_t st = C_pdu_formsub(ref, var, &v);
  auto undo = [&] {
    double dummy = 0;
    // Only a registering call has something to take back; with the other modes this does nothing.
    if (ref == 1) C_pdu_formsub(-1, var, &dummy);
  };
  if (st != 0) {
    if (st != -1) undo();  // a name not found registered nothing
    return st == -2 ? 3 : 1;
  }
  vals[1] = v;
  if (v < 0) {
    undo();
    return 2;
  }
  // The sign must survive, or the next call would stop at the test for a negative value. 12.5 is
  // stored as -12.5, and a result of 0 as -1e-10 because a plain zero has no usable sign.
  pdu::put_dim_value(sdt, v == 0 ? -1e-10 : -v);
  return 0;
}

int32_t C_pdu_outdim_txt(int32_t sgt, const char* text, int32_t len, double* val) {
  *val = 0;
  char var[1024], vname[PDU_NAME_LEN + 1];
  int32_t code = 0;
  C_pdu_varstr_getdecp(sgt, len, text, var, vname, &code);
  if (var[0] == 0) return 1;
  // Mode 0 evaluates without registering the names, so a text can be tried out before it belongs
  // to any dimension.
  return C_pdu_formsub(0, var, val) == 0 ? 0 : 1;
}

int32_t C_pdu_outdim_val(ELMPTR dim, double* val) {
  *val = 0;
  ELMPTR sdt{}, txt{};
  // The value comes from the formula and not from the data member, so it can differ from the
  // stored one until C_pdu_outdim runs.
  if (!dim_parts(dim, &sdt, &txt) || txt.hp == 0) return 1;
  char var[1024];
  if (!formula_of(txt, var)) return 1;
  return C_pdu_formsub(0, var, val) == 0 ? 0 : 1;
}

// ---- solver data and groups ------------------------------------------------------------

void C_pdu_gbreak(ELMPTR elm) {
  const int32_t gn = C_pdu_getgn(elm);
  if (gn < 0) return;
  // The number is read and its group given up before the record is set to 0. The record itself
  // stays; free_set removes it separately.
  C_pdu_ersg(gn);
  C_pdu_putgn(elm, 0);
}

// Tells which elements can be a group by themselves. Compounds are not among them: free_set
// reaches their group through member 0.
int32_t C_pdu_gcheck(ELMPTR elm) {
  if (!pdu::valid_element(elm.hp)) return 0;
  const int32_t gt = vgk_elm_type(elm.hp);
  if (gt >= ELM_POINT && gt <= ELM_ARC) return 1;
  if (gt == ELM_TEXT || gt == ELM_AXIS || gt == ELM_DITTO || gt == ELM_PART) return 1;
  return gt == ELM_SYMBOL && subtype(elm) == 0 ? 1 : 0;
}

void C_pdu_dbreak(ELMPTR set) {
  const ELMPTR sdt = pdu::member(set, 0);
  const int32_t words = sdt_words(sdt);
  if (words == 0) return;
  const int32_t sgt = subtype(set);
  // For these two subtypes one block at offset 0 is read, and flags[0] of each record is the slot
  // of a member whose group is to be fixed.
  if (pdu::is_type(set, ELM_CONSTRAINT_SET) && (sgt == 1 || sgt == 13)) {
    int32_t fmt = 0, idx = 0, cnt = 0;
    if (C_pdu_getsh(sdt, 0, &fmt, &idx, &cnt) != 0) return;
    for (int32_t r = 0; r < cnt; ++r) {
      int32_t dn = 0, flags[4] = {};
      if (C_pdu_getsr(sdt, C_pdu_sblen(fmt, r), fmt, &dn, flags) != 0) break;
      const ELMPTR m = pdu::member(set, flags[0]);
      // In a subtype 1 set the first record is passed over when it names a point.
      if (m.hp == 0 || (sgt == 1 && r == 0 && vgk_elm_type(m.hp) == ELM_POINT)) continue;
      const int32_t gn = C_pdu_getgn(m);
      if (gn >= 0) C_pdu_fixg(gn);
    }
    return;
  }
  const bool relation = pdu::is_type(set, ELM_PARAM_DIM_SET) && (sgt == 6 || sgt == 10);
  // The other sets can hold several blocks one after another. Each header gives the length of its
  // block, and with it the place of the next header.
  for (int32_t off = 0; off < words;) {
    int32_t fmt = 0, idx = 0, cnt = 0;
    if (C_pdu_getsh(sdt, off, &fmt, &idx, &cnt) != 0) break;
    for (int32_t r = 0; r < cnt; ++r) {
      int32_t dn = 0, flags[4] = {};
      // Record 2 of a format 1 block at offset 0 starts at word 7.
      const int32_t at = off + C_pdu_sblen(fmt, r);
      if (C_pdu_getsr(sdt, at, fmt, &dn, flags) != 0) break;  // past the data member
      if (dn == 0) continue;
      if (relation) C_pdu_ersr(dn);
      else C_pdu_ersd(dn);
      // A zero dn marks the record as done, so a second call skips it. Format and flags are
      // written back unchanged.
      C_pdu_putsr(sdt, at, fmt, 0, flags);
    }
    // A block is at least its header word long, so the offset grows even with a count of 0 and the
    // loop ends.
    off += C_pdu_sblen(fmt, cnt);
  }
}

// ---- single sets -------------------------------------------------------------------------

int32_t C_pdu_free_check(ELMPTR set) {
  const int32_t sgt = subtype(set);
  if (pdu::is_type(set, ELM_CONSTRAINT_SET)) {
    const ELMPTR m1 = pdu::member(set, 1), m2 = pdu::member(set, 2), m3 = pdu::member(set, 3);
    if (sgt == 3) {
      if (C_pdu_tstpcs(m2, ELM_CONSTRAINT_SET, 5, nullptr) == 1) return 5;
      if (C_pdu_chkpair(ELM_PARAM_DIM_SET, 9, m1, m2, nullptr) == 1) return 5;
    } else if (sgt == 1) {
      // Members 2 and 3 are the ones collect_constraint_set hands over for erasing with the set,
      // so the set is refused while either is counted in more than one.
      if (C_pdu_qrycsp(0, m2, nullptr) > 1 || C_pdu_qrycsp(0, m3, nullptr) > 1) return 5;
    }
  } else if (pdu::is_type(set, ELM_PARAM_DIM_SET) && C_pdu_topdcn(set) == 1) {
    return 5;
  }
  return 0;
}

namespace {

// Returns 5 and changes nothing when C_pdu_free_check refuses. Otherwise solver data, group
// records and the set itself go in that order, because each step reads what the next ones remove.
int32_t free_set(ELMPTR set, bool solver) {
  if (C_pdu_free_check(set) != 0) return 5;
  if (solver) C_pdu_dbreak(set);
  // Starts at 1 because member 0 is the set data, not geometry.
  for (int32_t k = 1, n = pdu::member_slots(set); k < n; ++k) {
    const ELMPTR m = pdu::member(set, k);
    // A member counted in two or more sets keeps its group record, since one of the others still
    // needs it.
    if (m.hp == 0 || C_pdu_qrycsp(0, m, nullptr) >= 2) continue;
    const ELMPTR carrier = group_carrier(m);
    if (carrier.hp == 0 || C_pdu_qrygsb(carrier) == 0) continue;
    // The group number lives in the record, so the group is given up before the record is deleted.
    // A compound's carrier differs from the member itself and needs no type check.
    if (solver && (carrier.hp != m.hp || C_pdu_gcheck(m) == 1)) C_pdu_gbreak(carrier);
    C_meers_deladta(carrier, 1, kGroupRecord);
  }
  std::vector<ELMPTR> collected;
  if (pdu::is_type(set, ELM_CONSTRAINT_SET)) collect_constraint_set(set, collected);
  else if (pdu::is_dim_set(set)) collect_dim_set(set, collected);
  // With a set of neither kind the list is empty, and only the set itself goes.
  dissolve(set, collected);
  return 0;
}

}  // namespace

int32_t C_pdu_free(ELMPTR set) { return free_set(set, true); }
// Same steps as C_pdu_free without the solver calls; the group records are still deleted.
int32_t C_pdu_free_ers(ELMPTR set) { return free_set(set, false); }

// ---- the current owner's parametric data -------------------------------------------------

namespace {

struct TextSets : pdu::Visitor {
  ELMPTR tbl{};
  int32_t slots = 0;
  ELMPTR pending{};  // dissolved once the walk has moved past it
  bool any = false;
  bool visit(ELMPTR e) override {
    // The set seen last is dissolved only now, when the walk no longer stands on it. The final set
    // has no follower to trigger this, so the caller must call flush once after the walk.
    flush();
    if (!is_text_set(e)) return false;
    // Subtype 102 sets are dissolved like the others but have no parameter to mark in the table.
    if (subtype(e) != 102) unshow_parameter(e, tbl, slots);
    pending = e;
    any = true;
    return false;
  }
  void flush() {
    if (pending.hp != 0 && pdu::valid_element(pending.hp)) dissolve_text_set(pending);
    // Cleared so that another flush does not dissolve the same set twice.
    pending = ELMPTR{0, 0};
  }
};

// Class lists for the walk, ended by 0. The short list serves the visitors that look only at sets,
// the long one also reaches the elements that carry group records.
const int32_t kStructure[] = {7, 0};
const int32_t kAllClasses[] = {7, 1, 2, 3, 4, 5, 6, 0};

struct FirstPass : pdu::Visitor {
  bool visit(ELMPTR e) override {
    if (pdu::is_type(e, ELM_CONSTRAINT_SET)) {
      // Left for SecondPass: dissolving this subtype erases members 2 and 3, which sets not yet
      // visited may still refer to.
      if (subtype(e) == 1) return false;
      std::vector<ELMPTR> c;
      collect_constraint_set(e, c);
      dissolve(e, c);
      return false;
    }
    if (pdu::is_dim_set(e)) {
      std::vector<ELMPTR> c;
      collect_dim_set(e, c);
      dissolve(e, c);
      return false;
    }
    const ELMPTR carrier = group_carrier(e);
    // Elements that are no parametric set only lose their group record; a compound loses the one
    // on its member 0.
    if (carrier.hp != 0 && C_pdu_qrygsb(carrier) == 1) C_meers_deladta(carrier, 1, kGroupRecord);
    return false;
  }
};

struct SecondPass : pdu::Visitor {
  bool visit(ELMPTR e) override {
    if (pdu::is_type(e, ELM_CONSTRAINT_SET) && subtype(e) == 1) {
      std::vector<ELMPTR> c;
      collect_constraint_set(e, c);
      dissolve(e, c);
    }
    return false;
  }
};

struct KindTwo : pdu::Visitor {
  bool found = false;
  bool visit(ELMPTR e) override {
    // The answer is overwritten at each visit, so the result depends on true ending the walk at
    // the first hit.
    found = C_pdu_chkcsp(e) == 2;
    return found;
  }
};

}  // namespace

int32_t C_pdu_cptfree() {
  TextSets v;
  int32_t n = 0;
  v.slots = C_pdu_qrycptb(1, &v.tbl, &n);
  pdu::walk_owner(v, kStructure);
  // Dissolves the last text set, which the walk left pending.
  v.flush();
  return v.any ? 1 : 0;
}

int32_t C_pdu_cptfree_tmp() {
  int32_t n = 0;
  ELMPTR tbl{};
  const int32_t slots = C_pdu_qrycptb(1, &tbl, &n);
  bool any = false;
  ELMPTR cur{0, 0};
  // The bound is the number of elements the model could hold at HW_WORDS each, plus one, so a
  // chain that loops back on itself still ends.
  for (int32_t guard = MODEL.munint / HW_WORDS + 1; guard > 0; --guard) {
    ELMPTR next{};
    C_group_nxttmp(cur, &next);
    if (next.hp == 0) break;
    cur = next;
    if (!pdu::is_type(cur, ELM_TEXT) || !pdu::status_bit(cur, VGK_ST_PDB)) continue;
    // Goes from the last owner to the first, because dissolving a set removes it from the owner
    // list and would shift the ones behind it.
    for (int32_t k = pdu::owner_count(cur) - 1; k >= 0; --k) {
      const ELMPTR s = pdu::owning_set(cur, k);
      if (!is_text_set(s)) continue;
      if (subtype(s) != 102) unshow_parameter(s, tbl, slots);
      // Can be done at once, unlike in C_pdu_cptfree: the walk stands on the text, not on the set.
      dissolve_text_set(s);
      any = true;
    }
  }
  return any ? 1 : 0;
}

int32_t C_pdu_mfree() {
  FirstPass first;
  pdu::walk_owner(first, kAllClasses);
  SecondPass second;
  // A second walk is needed because the first leaves the subtype 1 constraint sets in place.
  pdu::walk_owner(second, kStructure);
  return 0;
}

int32_t C_pdu_pders(ELMPTR owner, int32_t* rc) {
  if (rc) *rc = 0;
  // The owner must be a valid element of the active model; anything else gives -1 before the
  // current view, detail or part is touched.
  if (owner.mno != MD.amno || C_mltmi_micrnt(owner.mno) != 0 || !pdu::valid_element(owner.hp)) return -1;
  const int32_t gt = vgk_elm_type(owner.hp);
  if (gt != ELM_VIEW && gt != ELM_DETAIL && gt != ELM_PART_HOLDER) return -1;
  // The walks and table queries work on the current owner, so the given one is made current for
  // the time of the work and these four values are put back at the end.
  const int32_t view = MODEL.mcurv, detail = MODEL.mcurd, part = MODEL.mcurp, store = MODEL.stoelm_ph;
  if (gt == ELM_VIEW) {
    MODEL.mcurv = owner.hp;
    // Detail and part must be 0, or they would still be current in place of the view.
    MODEL.mcurd = MODEL.mcurp = 0;
  } else if (gt == ELM_DETAIL) {
    MODEL.mcurd = owner.hp;
    MODEL.mcurp = 0;
  } else {
    MODEL.mcurd = MODEL.mcurp = MODEL.stoelm_ph = owner.hp;
  }
  // The order matters: dissolving dimension sets evaluates their formulas, which needs the
  // parameter values, and dissolving text sets writes into the table. The table can be erased only
  // after both.
  C_pdu_mfree();
  C_pdu_cptfree();
  int32_t word = 0;
  const ELMPTR o = pdu::table_owner(0, &word);
  pdu::erase_table(o, word);
  MODEL.mcurv = view;
  MODEL.mcurd = detail;
  MODEL.mcurp = part;
  MODEL.stoelm_ph = store;
  return 0;
}

int32_t C_pdu_pders_ext() {
  KindTwo k;
  pdu::walk_owner(k, kStructure);
  // A single element of this kind keeps the whole structure, and the call still returns 0.
  if (k.found) return 0;
  C_pdu_mfree();
  ELMPTR tbl{};
  int32_t n = 0, word = 0;
  // A table is erased only when it exists and holds no named parameter, so parameters still in it
  // are kept.
  if (C_pdu_qrycptb(0, &tbl, &n) >= 0 && n == 0) {
    const ELMPTR owner = pdu::table_owner(0, &word);
    pdu::erase_table(owner, word);
  }
  // The second table is considered only when neither a detail nor a part is current.
  if (MODEL.mcurp == 0 && MODEL.mcurd == 0 && C_pdu_qrycptb(1, &tbl, &n) >= 0 && n == 0) {
    const ELMPTR owner = pdu::table_owner(1, &word);
    pdu::erase_table(owner, word);
  }
  return 0;
}

namespace {

struct Rebuild : pdu::Visitor {
  ELMPTR tbl{};
  int32_t slots = 0;
  bool visit(ELMPTR e) override {
    if (is_text_set(e) && subtype(e) != 102) {
      const ELMPTR t = pdu::member(e, 1);
      int32_t type[2] = {}, txtdta[14] = {}, n = 0, iret = 0;
      double jgeo[32] = {};
      char str[VGK_TEXT_MAX_BYTES + 2], name[PDU_NAME_LEN];
      int32_t off = 0;
      if (t.hp == 0) return false;
      C_cptxt_brktxt(3, t, type, jgeo, txtdta, &n, str, &iret);
      if (iret != 0 || n < 0 || n > VGK_TEXT_MAX_BYTES || C_pdu_lexprm(str, n, name, &off) != 0) return false;
      pdu::Slot s;
      const int32_t i = pdu::find_slot(tbl, slots, name, &s);
      if (i < 0) return false;
      // Subtype 100 gives 1 and subtype 101 gives 2, the values unshow_parameter later resets to
      // 0.
      s.info[0] = int16_t(subtype(e) == 100 ? 1 : 2);
      (void)pdu::write_slot(tbl, i, s);
    } else if (pdu::is_type(e, ELM_PARAM_DIM_SET)) {
      double vals[2];
      // Option 0 registers the names used in the formula again and stores the fresh value.
      C_pdu_outdim(0, e, vals);
    }
    return false;
  }
};

}  // namespace

int32_t C_pdu_cptbfix() {
  Rebuild r;
  int32_t named = 0;
  r.slots = C_pdu_qrycptb(1, &r.tbl, &named);
  if (r.slots <= 0) return 0;
  for (int32_t i = 0; i < r.slots; ++i) {
    pdu::Slot s;
    pdu::read_slot(r.tbl, i, &s);
    // A slot whose name starts with a blank or a zero byte is unused and stays untouched.
    if (s.name[0] == ' ' || s.name[0] == 0) continue;
    // Both entries start from 0 so that the visits below rebuild them from what the model holds
    // now, with nothing carried over.
    s.info[0] = s.info[1] = 0;
    (void)pdu::write_slot(r.tbl, i, s);
  }
  if (named == 0) return 0;
  const int32_t view = MODEL.mcurv, detail = MODEL.mcurd;
  // Cleared for the traversal and the visits; view and detail are restored together at the end.
  MODEL.mcurd = 0;
  std::vector<ELMPTR> elms;
  {
    // The elements are gathered first and the scope closed before any is visited, so the visits do
    // not run inside an open traversal.
    pdu::WalkScope scope;
    C_mgoper_sttrvs(7, 0, 0, 0, 0, 0, 0, 0, 1);
    pdu::collect(elms);
  }
  for (const ELMPTR& x : elms)
    if (pdu::valid_element(x.hp)) r.visit(x);
  // Every return after the change of the current detail passes here, so the caller finds its view
  // and detail as before.
  MODEL.mcurv = view;
  MODEL.mcurd = detail;
  return 0;
}
