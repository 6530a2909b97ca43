// Parametric data of a model: the load conversion that gives every
// parametric dimension its hidden formula copy, the conversion to the
// earlier form, the version tests of the save-time compatibility check, the
// parametric dimension operations and the reader of the variable part of
// dimension texts ("?formula@name?" between head and tail).
//
// Reads the drawing attributes of the loaded model; writes the sets,
// texts and dimension data of the current model. A dimension text is
// scanned at most 256 bytes (512 for two-byte forms, on a single-byte
// copy); a trailing backslash ends the scan.
#include "geometry/pdu_int.h"
#include "cptxt.h"
#include "elmtypes.h"
#include "meqry.h"
#include <cmath>
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "nls_kjchng.h"
#include "nls_strk.h"
#include "vgparams.h"

// ---- variable part of a dimension text ----------------------------------------------

namespace {

// VarText's arrays are sized from the larger limit plus a terminator, so either form of text fits.
constexpr int32_t kScanSingle = 256;
constexpr int32_t kScanDouble = 512;

// A text seen as single-byte characters with its backslashes removed; each
// kept character remembers its character index in the source.
struct VarText {
  char s[kScanDouble + 1];
  int16_t src[kScanDouble + 1];
  int32_t n = 0;
  bool two_byte = false, removed = false;
  // q1 and q2 are the first and second unescaped '?'; any later '?' is an ordinary character. All
  // three are indexes into s, not into the source text.
  int32_t q1 = -1, q2 = -1, at = -1;  // the markers, -1 when absent
  bool markers() const { return q1 >= 0 && q2 >= 0; }
  // The formula part [f0, f1).
  int32_t f0() const { return markers() ? q1 + 1 : 0; }
  // Without both markers the whole text counts as the formula part, so callers need no separate
  // case for plain texts.
  int32_t f1() const { return markers() ? q2 : n; }
};

// Appends to v, so v must be freshly constructed. For "A?x+1@2?B" it gives q1 = 1, at = 5 and q2 =
// 7, hence a formula part [2, 7) holding "x+1@2".
void scan(int32_t sgt, int32_t len, const char* text, VarText* v) {
  char raw[kScanDouble + 1];
  int32_t chars = -1;
  if (NLS_code_aspstxdm(sgt) == 11 && len > 0) {
    chars = NLS_code_dtosbc(sgt, len < kScanDouble ? len : kScanDouble, text, raw);
    v->two_byte = chars >= 0;
  }
  // Reached for single-byte texts and also when the two-byte conversion reports a negative count;
  // two_byte then stays false, and emit copies plain bytes.
  if (chars < 0) {
    chars = len < kScanSingle ? (len > 0 ? len : 0) : kScanSingle;
    std::memcpy(raw, text, size_t(chars));
  }
  if (chars > kScanDouble) chars = kScanDouble;
  int32_t at_inside = -1, at_any = -1;
  for (int32_t i = 0; i < chars; ++i) {
    char c = raw[i];
    bool literal = false;
    if (c == '\\') {
      // The lone backslash is dropped without setting removed, so by itself it does not make the
      // callers treat the text as changed.
      if (i + 1 >= chars) break;
      v->removed = true;
      c = raw[++i];
      literal = true;
    }
    const int32_t j = v->n++;
    v->s[j] = c;
    // After a backslash, i already points at the character behind it, so emit fetches that
    // character and not the backslash.
    v->src[j] = int16_t(i);
    // An escaped '?' or '@' is kept as text but never becomes a marker.
    if (literal) continue;
    if (c == '?' && v->q2 < 0) {
      (v->q1 < 0 ? v->q1 : v->q2) = j;
    } else if (c == '@') {
      at_any = j;
      if (v->q1 >= 0 && v->q2 < 0) at_inside = j;
    }
  }
  v->s[v->n] = 0;
  // With both markers only an '@' between them counts; otherwise the last one anywhere does. In
  // "a@b?c?" the '@' lies outside the markers, so at is -1.
  v->at = v->markers() ? at_inside : at_any;
}

// Characters [from, to) of the scanned text in the text's own form.
int32_t emit(const VarText& v, const char* text, int32_t from, int32_t to, char* out) {
  int32_t k = 0;
  for (int32_t j = from; j < to; ++j) {
    // Two-byte characters are copied as pairs from the source, because s holds only their
    // single-byte image. The output then takes two bytes per character, which callers' buffers
    // must allow for.
    if (v.two_byte) {
      out[k++] = text[2 * v.src[j]];
      out[k++] = text[2 * v.src[j] + 1];
    } else {
      out[k++] = v.s[j];
    }
  }
  return k;
}

// What follows the "@" of the formula part: 1 a name, 0 a count of
// decimals, -1 nothing readable; end receives the end of the formula.
int32_t decimals_part(const VarText& v, char* vname, int32_t* code, int32_t* end) {
  *end = v.f1();
  // An absent '@' is -1 and so fails the lower bound as well; end then still covers the whole
  // formula part.
  if (v.f0() >= v.f1() || v.at < v.f0() || v.at >= v.f1()) return -1;
  int32_t i = v.at + 1;
  if (i < v.f1() && pdu::is_letter(v.s[i])) {
    int32_t k = 0;
    while (i < v.f1() && (pdu::is_letter(v.s[i]) || pdu::is_digit(v.s[i]))) {
      // A longer name is cut to PDU_NAME_LEN, but its remaining characters are still consumed.
      // code is not written for a name.
      if (k < PDU_NAME_LEN) vname[k++] = v.s[i];
      ++i;
    }
    vname[k] = 0;
    *end = v.at;
    return 1;
  }
  bool neg = false;
  if (i < v.f1() && v.s[i] == '-') neg = true, ++i;
  if (i >= v.f1() || !pdu::is_digit(v.s[i])) return -1;
  // Digits stop being added once the count reaches 1000, which keeps it within four digits and
  // rules out overflow: "12345" yields 1234.
  int32_t count = 0;
  for (; i < v.f1() && pdu::is_digit(v.s[i]); ++i)
    if (count < 1000) count = count * 10 + (v.s[i] - '0');
  *code = neg ? -count : count;
  *end = v.at;
  return 0;
}

}  // namespace

// Splits a text into head, formula and tail, in the text's own form and without terminators. The
// result adds 1 for markers found and 2 for backslashes removed, so 3 means both and 0 a plain
// text. Without markers everything goes to var.
int32_t C_pdu_varstr_divide(int32_t sgt, int32_t len, const char* text, int32_t* hlen, char* head, int32_t* tlen,
                            char* tail, int32_t* vlen, char* var) {
  VarText v;
  scan(sgt, len, text, &v);
  *hlen = *tlen = 0;
  const int32_t found = v.removed ? 2 : 0;
  if (!v.markers()) {
    *vlen = emit(v, text, 0, v.n, var);
    return found;
  }
  *hlen = emit(v, text, 0, v.q1, head);
  *vlen = emit(v, text, v.q1 + 1, v.q2, var);
  *tlen = emit(v, text, v.q2 + 1, v.n, tail);
  return found + 1;
}

// var receives the formula up to the '@' in single-byte form with a terminator; vtext, when given,
// receives the same stretch in the text's own form. vlen is written only together with vtext, so
// both may be null. For "A?x+1@2?B" var is "x+1", code is 2 and the result is 0.
int32_t C_pdu_varstr_getdecp2(int32_t sgt, int32_t len, const char* text, char* var, char* vname, int32_t* code,
                              int32_t* vlen, char* vtext) {
  VarText v;
  scan(sgt, len, text, &v);
  vname[0] = 0;
  int32_t end = 0;
  const int32_t r = decimals_part(v, vname, code, &end);
  const int32_t to = r >= 0 ? end : v.f1();
  const int32_t n = to - v.f0();
  std::memcpy(var, v.s + v.f0(), size_t(n > 0 ? n : 0));
  var[n > 0 ? n : 0] = 0;
  if (vtext) *vlen = emit(v, text, v.f0(), to, vtext);
  return v.f0() >= v.f1() ? -1 : r;
}

int32_t C_pdu_varstr_getdecp(int32_t sgt, int32_t len, const char* text, char* var, char* vname, int32_t* code) {
  return C_pdu_varstr_getdecp2(sgt, len, text, var, vname, code, nullptr, nullptr);
}

// Rewrites the text in place as it is to be shown: markers, escaping backslashes and the "@" part
// go, so "A?x+1@2?B" becomes "Ax+1B". Returns 0 with the text untouched when there is nothing to
// take out.
int32_t C_pdu_varstr_chgdmtxt(int32_t sgt, int32_t* len, char* text) {
  VarText v;
  scan(sgt, *len, text, &v);
  char vname[PDU_NAME_LEN + 1];
  int32_t code = 0, end = 0;
  const bool has_at = decimals_part(v, vname, &code, &end) >= 0;
  if (!v.markers() && !v.removed && !has_at) return 0;
  // Built in a separate buffer because emit reads two-byte characters from text while the result
  // is being assembled.
  char out[2 * kScanDouble + 2];
  int32_t k = 0;
  if (v.markers()) k += emit(v, text, 0, v.q1, out + k);
  k += emit(v, text, v.f0(), has_at ? end : v.f1(), out + k);
  if (v.markers()) k += emit(v, text, v.q2 + 1, v.n, out + k);
  std::memcpy(text, out, size_t(k));
  *len = k;
  return 1;
}

// Returns 1 when the text uses any of the special notation: markers, backslashes or a readable "@"
// part. "5@2" gives 1, "5.2" gives 0. A subtype for which NLS_code_aspcksgt answers 1 is accepted
// without reading the text.
int32_t C_pdu_varstr_chkv43(int32_t sgt, int32_t len, const char* text) {
  if (NLS_code_aspcksgt(0, sgt) == 1) return 1;
  char head[2 * kScanDouble], tail[2 * kScanDouble], var[2 * kScanDouble];
  int32_t hl = 0, tl = 0, vl = 0;
  if (C_pdu_varstr_divide(sgt, len, text, &hl, head, &tl, tail, &vl, var) != 0) return 1;
  char f[kScanDouble + 1], vname[PDU_NAME_LEN + 1];
  int32_t code = 0;
  // Only texts without markers get this far, so the whole text is taken as the formula and its
  // last '@' decides.
  const int32_t r = C_pdu_varstr_getdecp(sgt, len, text, f, vname, &code);
  return (r == 0 || r == 1) ? 1 : 0;
}

// ---- parametric dimension operations ------------------------------------------------

int32_t C_pdu_vflag_get(ELMPTR set) { return pdu::valid_element(set.hp) ? C_mgqry_gethls(set) : 0; }

int32_t C_pdu_vflag_chg(int32_t flag, ELMPTR set) {
  if (pdu::valid_element(set.hp)) C_mgrpl_chghls(set, flag);
  return 0;
}

// Finds the first text and the first data set among the members. The result is always 0, so
// callers must test the two pointers, which stay zero when nothing was found. It is not a pure
// query: the text's subtype may be changed on the way.
int32_t C_pdu_getdmem(ELMPTR dim, ELMPTR* sdt, ELMPTR* txt) {
  *sdt = *txt = ELMPTR{0, 0};
  const int32_t n = pdu::member_slots(dim);
  for (int32_t k = 0; k < n && (sdt->hp == 0 || txt->hp == 0); ++k) {
    const ELMPTR m = pdu::member(dim, k);
    if (txt->hp == 0 && pdu::is_type(m, ELM_TEXT)) *txt = m;
    if (sdt->hp == 0 && pdu::is_type(m, ELM_SET_DATA)) *sdt = m;
  }
  if (txt->hp == 0) return 0;
  int32_t type[2] = {}, txtdta[14] = {}, nchar = 0, iret = 0;
  double jgeo[32] = {};
  char str[VGK_TEXT_MAX_BYTES + 2];
  C_cptxt_brktxt(3, *txt, type, jgeo, txtdta, &nchar, str, &iret);
  // Texts that cannot be read, already have subtype 3 or are two-byte keep their subtype; the
  // others get one chosen from the characters they contain.
  if (iret != 0 || type[1] == 3 || NLS_code_aspstxdm(type[1]) == 11) return 0;
  if (nchar < 0 || nchar > VGK_TEXT_MAX_BYTES) return 0;
  const int32_t kinds = C_func1_kjcheck(str, nchar);
  const int32_t sgt = NLS_code_asptxsgt((kinds & 2) != 0 ? 11 : 3);
  if (sgt != vgk_elm_subtype(txt->hp)) C_mgrpl_chgsgt(*txt, sgt);
  return 0;
}

// Turns the sign of the dimension value, which carries the state: opt 1 makes 25 into -25, opt 0
// makes it 25 again. A value already on the wanted side is refused with -1, as is a dimension
// without a data set.
int32_t C_pdu_chginout(int32_t opt, ELMPTR dim) {
  ELMPTR sdt{}, txt{};
  C_pdu_getdmem(dim, &sdt, &txt);
  if (sdt.hp == 0) return -1;
  const double v = pdu::dim_value(sdt);
  double nv = std::fabs(v);
  if (opt == 0) {
    if (v >= 0) return -1;
  } else if (opt == 1) {
    if (v < 0) return -1;
    // Zero has no usable sign, since -0.0 < 0 is false; a tiny negative value stands in so that
    // later tests see it as negative.
    nv = v == 0 ? -1e-10 : -v;
  }
  pdu::put_dim_value(sdt, nv);
  C_mgrpl_chghls(sdt, opt);
  return 0;
}

// ---- load conversion and the earlier form ----------------------------------------------

namespace {

// Fine dimension type of a dimension group: the high half of header word 1.
int32_t fine_type(ELMPTR dim) { return int32_t(uint32_t(vgk_h4(dim.hp + HW_RSVEND)) >> 16); }

// Unless the first query already decides, subtypes 11 and 31 qualify only with fine type
// ELM_DIM_GROUP_3020, and 27 and 32 only without it.
bool needs_dissolving(ELMPTR dim) {
  const int32_t ft = fine_type(dim), sgt = vgk_elm_subtype(dim.hp);
  if (C_mgqry_getdimhb(dim) == 1) return true;
  if ((sgt == 11 || sgt == 31) && ft == ELM_DIM_GROUP_3020) return true;
  if ((sgt == 27 || sgt == 32) && ft != ELM_DIM_GROUP_3020) return true;
  return (sgt >= 33 && sgt <= 36) || (sgt >= 42 && sgt <= 47);
}

// Dissolves every set of type gt (3031, or any dimension set) owning dim.
void dissolve_owners(ELMPTR dim, bool only_3031) {
  // Freeing a set changes the owner list, so the search restarts from the first owner after each
  // one. The guard bounds the loop at one pass more than the initial owner count, even if a freed
  // set were still listed.
  for (int32_t guard = pdu::owner_count(dim) + 1; guard > 0; --guard) {
    ELMPTR s{};
    const int32_t n = pdu::owner_count(dim);
    for (int32_t k = 0; k < n && s.hp == 0; ++k) {
      const ELMPTR o = pdu::owning_set(dim, k);
      if (only_3031 ? pdu::is_type(o, ELM_PARAM_DIM_SET) : pdu::is_dim_set(o)) s = o;
    }
    if (s.hp == 0 || C_pdu_free_ers(s) != 0) return;
  }
}

// Looks at the last member because add_hidden_copy appends the copy at the end of the set.
bool hidden_text_accepted(ELMPTR set) {
  const ELMPTR t = pdu::last_member(set);
  if (!pdu::is_type(t, ELM_TEXT)) return false;
  int32_t type[2] = {}, txtdta[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  char str[VGK_TEXT_MAX_BYTES + 2];
  C_cptxt_brktxt(0, t, type, jgeo, txtdta, &n, str, &iret);
  return iret == 0 && C_pdu_varstr_chkv43(type[1], n, str) == 1;
}

// The hidden formula copy of a dimension text: 0, or -2 when it cannot be stored.
int32_t add_hidden_copy(ELMPTR set, ELMPTR txt) {
  int32_t type[2] = {}, txtdta[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  char str[VGK_TEXT_MAX_BYTES + 2];
  C_cptxt_brktxt(0, txt, type, jgeo, txtdta, &n, str, &iret);
  if (iret != 0 || n < 0 || n > VGK_TEXT_MAX_BYTES) return -2;
  // The text is created under the source's subtype through shared globals. They are put back
  // before the outcome is tested, so a failure leaves them unchanged too.
  const int32_t putsgt = KANJI.putsgt, clmod = COLR.clmod;
  KANJI.putsgt = type[1];
  COLR.clmod = 0;
  ELMPTR copy{};
  iret = 0;
  C_merpl_puttxt(1, jgeo, txtdta, n, str, &copy, &iret);
  KANJI.putsgt = putsgt;
  COLR.clmod = clmod;
  if (iret != 0 || copy.hp == 0) return -2;
  C_mgrpl_setshob(0, copy);
  C_mgrpl_sethidb(1, copy);
  int32_t err = 0;
  C_merpl_addmem(set, 1, pdu::member_slots(set), &copy, &err);
  C_mgrpl_updat(1);
  if (err != 0) return -2;
  C_mgrpl_setpdb(1, copy);
  pdu::set_status_bit(copy, VGK_ST_ERSB, true);
  // The nonzero flag marks the set as done; C_pdu_chgver with opt 0 skips such sets, so a second
  // conversion adds no second copy.
  C_pdu_vflag_chg(1, set);
  C_mgrpl_chghend1(copy, C_mgqry_gethend1(txt));
  return 0;
}

}  // namespace

// With opt 0 it adds the hidden copy and returns 0, or -2 on failure. With other options it
// returns 1 when sets were dissolved, else 0; only opt 1 goes on to strip the copy and reset the
// flag. next is always returned empty.
int32_t C_pdu_chgver(int32_t opt, ELMPTR set, ELMPTR* next) {
  *next = ELMPTR{0, 0};
  const ELMPTR dim = pdu::member(set, 1);
  // A dimension may belong to several sets; acting only for its first one handles it once per
  // walk.
  if (dim.hp == 0 || pdu::first_dim_set(dim).hp != set.hp) return 0;
  const int32_t flag = C_pdu_vflag_get(set);
  if (opt == 0) {
    if (flag != 0) return 0;
    ELMPTR sdt{}, txt{};
    C_pdu_getdmem(dim, &sdt, &txt);
    // Only a negative value calls for a copy. Written as a negated comparison, the test also turns
    // away a NaN.
    if (sdt.hp == 0 || txt.hp == 0 || !(pdu::dim_value(sdt) < 0)) return 0;
    return add_hidden_copy(set, txt);
  }
  if (needs_dissolving(dim)) {
    dissolve_owners(dim, false);
    return 1;
  }
  // This must come before the stripping below: a copy whose text uses the special notation costs
  // the dimension its ELM_PARAM_DIM_SET owners, while a plain one is merely removed.
  if (flag != 0 && hidden_text_accepted(set)) {
    dissolve_owners(dim, true);
    return 1;
  }
  if (opt != 1 || flag == 0) return 0;
  // With flag 2 the other parametric sets of the dimension are processed before this one, while
  // the hidden copy and the flag are still in place.
  if (flag == 2) {
    double vals[2];
    const int32_t n = pdu::owner_count(dim);
    for (int32_t k = 0; k < n; ++k)
      if (ELMPTR o = pdu::owning_set(dim, k); o.hp != set.hp && pdu::is_type(o, ELM_PARAM_DIM_SET))
        C_pdu_outdim(2, o, vals);
    C_pdu_outdim(2, set, vals);
  }
  const ELMPTR hidden = pdu::last_member(set);
  if (hidden.hp != 0) {
    int32_t iret = 0;
    C_meers_delmem(set, hidden, &iret);
    // Takes back the two marks that add_hidden_copy put on the copy, then erases it.
    C_mgrpl_setpdb(0, hidden);
    pdu::set_status_bit(hidden, VGK_ST_ERSB, false);
    int32_t err = 0;
    C_mgers_erasee(hidden, &err);
  }
  C_pdu_vflag_chg(0, set);
  // Makes the stored value positive again; a refusal because it already is non-negative is
  // harmless and ignored.
  if (flag == 2) C_pdu_chginout(0, dim);
  return 0;
}

namespace {

// Applies C_pdu_chgver to each dimension set visited. With a nonzero opt it also dissolves
// constraint sets of subtype 2 or 12 that hold a part. visit returns true only after a failure.
struct Converter : pdu::Visitor {
  int32_t opt;
  int32_t result = 0;
  explicit Converter(int32_t o) : opt(o) {}
  bool visit(ELMPTR e) override {
    const int32_t gt = vgk_elm_type(e.hp);
    if (gt == ELM_CONSTRAINT_SET && opt != 0) {
      const int32_t sgt = vgk_elm_subtype(e.hp);
      if (sgt == 2 || sgt == 12)
        for (int32_t k = 1; k < pdu::member_slots(e); ++k)
          if (pdu::is_type(pdu::member(e, k), ELM_PART)) {
            C_pdu_free_ers(e);
            // The set has just been dissolved, so its member slots must not be read any further.
            break;
          }
      return false;
    }
    if (!pdu::is_dim_set(e)) return false;
    ELMPTR next{};
    const int32_t r = C_pdu_chgver(opt, e, &next);
    // 0 and 1 are both normal outcomes; only the -2 of a copy that could not be stored counts as
    // failure.
    if (r != 0 && r != 1) {
      result = -1;
      return true;
    }
    return false;
  }
};

}  // namespace

int32_t C_pdu_filver(int32_t opt) {
  Converter c(opt);
  pdu::walk_model(c, true);
  if (opt != 0 && c.result == 0) {
    // Each part is tidied and re-classified once its elements are handled.
    const int32_t m = MD.cmno;
    const int32_t detail = MODEL.mcurd, part = MODEL.mcurp, store = MODEL.stoelm_ph;
    ELMPTR first{}, p{};
    int32_t no = 0;
    C_meqry_nextp(ELMPTR{m, 0}, &first, &no);
    p = first;
    // The walk ends on returning to the first part. The count, derived from the model's size in
    // header units, ends it even if the chain never leads back there.
    for (int32_t k = MODEL.munint / HW_WORDS + 1; p.hp != 0 && k > 0; --k) {
      C_mltmi_micrnt(m);
      // The calls below work on the current part, so each part is made current in turn; the three
      // saved fields are restored after the loop.
      MODEL.mcurd = MODEL.mcurp = MODEL.stoelm_ph = p.hp;
      C_pdu_pders_ext();
      C_parts_chparmpa(ELMPTR{m, C_meqry_getpaptr(p)});
      C_mltmi_micrnt(m);
      C_meqry_nextp(p, &p, &no);
      if (p.hp == first.hp) break;
    }
    C_mltmi_micrnt(m);
    MODEL.mcurd = detail;
    MODEL.mcurp = part;
    MODEL.stoelm_ph = store;
  }
  return c.result;
}

// Runs the load conversion on the model just loaded and returns 1 on failure. Nothing is done
// without a current model, or when the drawing attributes can be read and have bit 0x20 set in
// their first byte.
int32_t C_pdu_cvtpdset() {
  const int32_t loaded = MD.cmno;
  if (loaded == 0) return 0;
  char pnfn[40], stat[2], txtdy3[12] = {};
  int32_t dwgtyp = 0;
  if (C_mltmi_drmatr(0, loaded, pnfn, &dwgtyp, stat, txtdy3) == 0 && (uint8_t(txtdy3[0]) & 0x20) != 0) return 0;
  const int32_t active = MD.amno;
  C_mltmi_miactv(loaded);
  C_mltmi_micrnt(loaded);
  const int32_t r = C_pdu_filver(0);
  // The previously active model becomes active again, but the loaded one stays current.
  if (active != 0) C_mltmi_miactv(active);
  C_mltmi_micrnt(loaded);
  return r == -1 ? 1 : 0;
}

namespace {

// With v43 false any dimension set with a nonzero flag is a hit. With v43 true a hit is a flagged
// ELM_PARAM_DIM_SET whose hidden text is accepted, or a constraint set of subtype 2 or 12 with a
// part, both of which Converter dissolves for a nonzero opt.
struct VersionTest : pdu::Visitor {
  bool v43;
  bool found = false;
  explicit VersionTest(bool v) : v43(v) {}
  bool visit(ELMPTR e) override {
    const int32_t gt = vgk_elm_type(e.hp);
    if (!v43) {
      found = pdu::is_dim_set(e) && C_pdu_vflag_get(e) != 0;
    } else if (gt == ELM_PARAM_DIM_SET) {
      found = C_pdu_vflag_get(e) != 0 && hidden_text_accepted(e);
    } else if (gt == ELM_CONSTRAINT_SET && (vgk_elm_subtype(e.hp) == 2 || vgk_elm_subtype(e.hp) == 12)) {
      for (int32_t k = 1; k < pdu::member_slots(e) && !found; ++k) found = pdu::is_type(pdu::member(e, k), ELM_PART);
    }
    // found is assigned afresh for dimension sets, so the result relies on the walk ending at the
    // first true return.
    return found;
  }
};

}  // namespace

int32_t C_pdu_chkver() {
  VersionTest t(false);
  pdu::walk_model(t, false);
  return t.found ? 1 : 0;
}

// Tests for the narrower condition; a set with a nonzero flag but a plain hidden text counts in
// C_pdu_chkver and not here.
int32_t C_pdu_chkv43() {
  VersionTest t(true);
  pdu::walk_model(t, false);
  return t.found ? 1 : 0;
}
