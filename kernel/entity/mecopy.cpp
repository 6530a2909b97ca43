// Creation and copy of structure elements: attribute elements with their
// text, the window-settings element, splines from points, the attributes of
// an element copied onto another (same or another model), splines copied
// with their offset splines, elements copied from another model with their
// symbol entry, style and width, and the system-symbol entries of the
// active model.
//
// Writes the active model; reads SYDTA and writes CPST.sinitf; pushes and
// pops the element defaults, the parts-model switch, the current part and
// owner, the active model and the model traversal, each undone on every
// return path.
#include "elmtypes.h"
#include "merpl.h"
#include "entity_int.h"
#include "entity_svc.h"
#include "entity_blocks.h"
#include "geometry_blocks.h"
#include "linkstubs.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "subcore.h"
#include "vgparams.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Longest attribute text in bytes. C_mecrt_makatt clamps to it, so its word buffer of 2 + 512 / 4
// = 130 words holds the longest text exactly.
constexpr int32_t kTextMax = 512;
constexpr int32_t kWindowSettingsWords = 58;

bool two_byte(int32_t t) { return NLS_code_aspstxdm(t) == 11; }

// Saves and puts back the current part and the parts-model switch, and the
// current owner, around an attribute copy.
struct OwnerScope {
  int32_t mno, mcurp, modelm, vord;
  ELMPTR owner;
  // The model is made current first because MODEL.mcurp is read from the current model. Nested
  // scopes must end in reverse order: the inner one saves and restores the switch value 1 set by
  // the outer, and the outer puts back the real one.
  explicit OwnerScope(int32_t m) : mno(m) {
    C_mltmi_micrnt(m);
    mcurp = MODEL.mcurp;
    C_mgoper_setmcurp(0, m);
    modelm = C_parts_gtmodelm();
    C_parts_stmodelm(1);
    C_meqry_getvdt(&vord, &owner);
  }
  ~OwnerScope() {
    // The body may have left another model current, so the owner is put back only once this
    // scope's model is current again. A vord of 1 means the saved owner was a detail.
    if (C_mltmi_micrnt(mno) == 0) {
      if (vord == 1) C_mgoper_activd(1, owner);
      else C_mgoper_activd(0, owner);
    }
    C_mgoper_setmcurp(mcurp, mno);
    C_parts_stmodelm(modelm);
  }
};

// Makes owner hp current: as a detail for details and part holders, else
// with the current detail cleared.
void owner_current(int32_t mno, int32_t hp) {
  // MODEL.mcurv is written for the current model, so the caller must have made mno current before
  // the call.
  const int32_t t = C_mgqry_getgt(ELMPTR{mno, hp});
  if (t == ELM_DETAIL || t == ELM_PART_HOLDER) C_mgoper_activd(1, ELMPTR{mno, hp});
  else {
    C_mgoper_activd(0, ELMPTR{mno, hp});
    if (t == ELM_VIEW) MODEL.mcurv = hp;
  }
}

// Copies every attribute of ptr1 onto ptr2 (ptr2 in the active model).
// `search` brackets each search and creation (cross-model form).
void copy_attributes(ELMPTR ptr1, ELMPTR ptr2, bool cross, int32_t* iret) {
  *iret = 0;
  const int32_t n = C_meqry_attcnt(ptr1);
  // An element without attributes counts as success, with *iret still 0.
  if (n <= 0) return;
  const int32_t src_owner = C_mgqry_getvwptr(ptr1);
  C_mltmi_micrnt(ptr2.mno);
  const int32_t dst_owner = C_mgqry_getvwptr(ptr2);
  for (int32_t k = 0; k < n; ++k) {
    ELMPTR att{};
    C_meqry_getatt(ptr1, 1, k, &att);
    if (att.hp == 0) continue;
    int32_t no = 0, type = 0, nbytes = 0, nelm = 0;
    char text[kTextMax];
    std::memset(text, ' ', sizeof text);
    C_meqry_attqry(att, &no, &type, text, &nbytes, &nelm);
    C_mltmi_micrnt(ptr2.mno);
    owner_current(ptr2.mno, dst_owner);
    if (cross) {
      C_mltmi_mistrv(1);
      C_mltmi_mitrvs(1, 0, 1);
    }
    // An attribute with the same number, type and text already in the target is reused, so only
    // the link to ptr2 is added. A new one is made only when the search finds none.
    ELMPTR found{};
    C_meqry_fndatt(no, type, text, nbytes, &found);
    if (found.hp == 0) {
      // The sub type is one below the text type, and C_mecrt_makatt adds the one back: sub type 0
      // is stored as text type 1.
      const int32_t ty[2] = {ELM_ELEMENT_LIST, two_byte(type) ? NLS_code_asptxsgt(10) : 0};
      int32_t name = 0;
      C_mecrt_makatt(ty, no, text, nbytes, 1, &name, &found, iret);
    }
    if (*iret == 0) {
      ELMPTR one[1] = {ptr2};
      C_merpl_addatt(found, 1, 256, one, iret);
    }
    // The traversal is popped before *iret is tested, so a failed creation or link does not leave
    // it pushed.
    if (cross) C_mltmi_mistrv(2);
    if (*iret != 0) return;
    // The next round reads its attribute with the source's model and owner in force, as the first
    // round did.
    C_mltmi_micrnt(ptr1.mno);
    owner_current(ptr1.mno, src_owner);
  }
}

// Turns a 1-based symbol index into its page and number. The model mno stays current afterwards,
// so the caller has to switch back.
bool symbol_words(int32_t mno, int32_t idx, int32_t* page, int32_t* number) {
  if (C_mltmi_micrnt(mno) != 0 || idx < 1) return false;
  const int32_t table = vgk_d4(1 + 2 + VGK_DIR_SYMBOLS);
  const EntityList l = entity_block(table, HW_DATA1);
  // Entries are 4 words long, and len counts the block's two lead words, so the last payload word
  // is len - 3. With len 14, index 3 reads words 9 and 10 of 0 to 11, while index 4 would need
  // word 14 and is refused. The 64-bit product keeps a huge index from wrapping past the test.
  if (!vgk_is_used_hp(table) || l.a == 0 || int64_t(4) * idx - 2 > l.len - 3) return false;
  *page = vgk_d4(l.a + 2 + 4 * idx - 3);
  *number = vgk_d4(l.a + 2 + 4 * idx - 2);
  return true;
}

}  // namespace

void C_mecrt_makatt(const int32_t* type, int32_t attnum, const char* attext, int32_t nbytes, int32_t nslots,
                    int32_t* name, ELMPTR* attptr, int32_t* iret) {
  *attptr = ELMPTR{0, 0};
  // A two-byte text keeps whole characters of the bytes given, and the
  // length never reaches past the caller's text.
  int32_t n = std::clamp(NLS_code_txtlen_given(type[1] + 1, attext, nbytes), int32_t(0), kTextMax);
  // An empty text is stored as text type 0, whatever sub type was passed.
  const int32_t t = n == 0 ? 0 : type[1] + 1;
  if (two_byte(t) && (n & 1)) --n;
  // Four bytes go into a word, rounded up, after two leading words: 5 bytes give (5 + 3) / 4 + 2 =
  // 4 words, the last three bytes staying blank.
  const int32_t d = (n + 3) / 4 + 2;
  // Room is checked for the element and for the slots added at the end together, before anything
  // is stored.
  C_mgqry_mfulck(1, std::max(nslots, int32_t(0)) + d + 3, iret);
  if (*iret != 0) return;
  int32_t hd[8] = {type[0], 0, 0, 0, 0, 0, 0, 0};
  if (t <= 1) hd[HD_END1] = NLS_code_nltype_gettext();
  int32_t words[2 + kTextMax / 4] = {};
  // The count is in characters and stays within 255: 300 bytes of two-byte text store 150, but 300
  // bytes of one-byte text store 0. A reader must not take 0 to mean an empty text.
  int32_t code = 0;
  if (two_byte(t)) code = n <= 510 ? n / 2 : 0;
  else code = n < 256 ? n : 0;
  // The first word packs the attribute number in its low half and the text type in its high half.
  words[0] = int32_t((uint32_t(attnum) & 0xFFFFu) | (uint32_t(t) << 16));
  words[1] = int32_t(uint32_t(code) & 0xFFFFu);
  char* chars = reinterpret_cast<char*>(&words[2]);
  std::memset(chars, ' ', size_t(4 * (d - 2)));
  std::memcpy(chars, attext, size_t(n));
  C_mgoper_modset(1, 15);
  C_mgcrt_stoelm_l(hd, d, words, name, attptr, iret);
  // The element defaults are popped before the error test, so a failed store restores them too.
  C_mgoper_modset(2, 15);
  if (*iret != 0) return;
  int32_t dp = 0;
  *iret = C_mgcrt_expdata(4, *attptr, std::max(nslots, int32_t(0)) + 1, 0, &dp);
}

// Finds the window-settings element of the active model or creates it, so repeated calls give the
// same element.
void C_mecrt_getwst(ELMPTR* wstptr, int32_t* iret) {
  *iret = vgk_model_valid(MD.amno) ? C_mltmi_micrnt(MD.amno) : 1;
  if (*iret != 0) return;
  if (C_meqry_getmdlh(ELM_WINDOW_SETTINGS, wstptr) == 0) return;
  if (vgk_d4(1 + 2 + VGK_DIR_WINDOW) != 0) {
    *iret = 1;  // the directory names something that is not a window-settings element
    return;
  }
  (void)C_merpl_setmdlh(ELM_WINDOW_SETTINGS, ELMPTR{MD.amno, MODEL.mfree});
  const int32_t header[8] = {ELM_WINDOW_SETTINGS, 0, 0, 0, 0, 0, 0, 0};
  // The directory was pointed at the expected header before the store. If the store fails the
  // entry goes back to 0, otherwise a later call would meet a nonzero entry and be refused above.
  if (C_mgcrt_stodata(header, kWindowSettingsWords, wstptr) != 0) {
    (void)C_merpl_setmdlh(ELM_WINDOW_SETTINGS, ELMPTR{MD.amno, 0});
    *iret = VGK_E_FULL;
    return;
  }
  // The store may take another header than mfree said: name the one taken.
  (void)C_merpl_setmdlh(ELM_WINDOW_SETTINGS, *wstptr);
}

// Builds one segment between each pair of neighbouring points. The caller supplies numpts points
// and vectors, but only numpts - 1 values in cords.
void C_mecrt_stospl(int32_t* header, int32_t numpts, const double* pnts, const double* vecs, const double* cords,
                    ELMPTR* splptr, int32_t* iret) {
  *splptr = ELMPTR{0, 0};
  const int32_t n = numpts - 1;
  // At least two points are needed. The upper limit is the final size of 20 * n + 14 words solved
  // for n, so the size arithmetic below cannot overflow.
  if (n < 1 || n > (VGK_AREA_MAX_WORDS - 14) / 20) {
    *iret = VGK_E_INVALID;
    return;
  }
  std::vector<double> d(size_t(10 * n + 7), 0.0);
  d[0] = 1.0;
  d[1] = 0.0;
  d[2] = n;
  d[3] = 1.0;
  for (int32_t i = 0; i < n; ++i) {
    // Segments start 10 doubles apart but fill 12, so the end point of one is the start point of
    // the next. With 3 points, n is 2 and the segments start at 4 and 14; s[10] of the first is
    // d[14], which the second writes again with the same value.
    double* s = &d[size_t(4 + 10 * i)];
    s[0] = pnts[2 * i];
    s[1] = pnts[2 * i + 1];
    // Both end vectors of a segment are scaled by that segment's own cords value, so at a shared
    // point the two sides keep the direction but may differ in length.
    s[2] = cords[i] * vecs[2 * i];
    s[3] = cords[i] * vecs[2 * i + 1];
    s[4] = 1.0;
    s[5] = 0.0;
    s[6] = 1.0;
    s[7] = 0.0;
    s[8] = cords[i] * vecs[2 * i + 2];
    s[9] = cords[i] * vecs[2 * i + 3];
    s[10] = pnts[2 * i + 2];
    s[11] = pnts[2 * i + 3];
  }
  std::vector<int32_t> w(size_t(20 * n + 14), 0);
  // The doubles are copied bit for bit, two words each. The last two words of the block stay 0,
  // the same pair C_ctpst_cpcpelt clears in a copied spline.
  std::memcpy(w.data(), d.data(), size_t(20 * n + 12) * sizeof(int32_t));
  int32_t name = 0;
  C_mgcrt_stoelm_l(header, int32_t(w.size()), w.data(), &name, splptr, iret);
}

void C_mecrt_cpyatr(ELMPTR ptr1, ELMPTR ptr2, int32_t* iret) {
  *iret = 1;
  // Both elements must be in the active model; otherwise *iret stays 1 and nothing is copied.
  // C_ctpst_cpcpyatr is the form for two models.
  if (ptr1.mno != MD.amno || ptr2.mno != MD.amno || !entity_valid(ptr1)) return;
  OwnerScope scope(MD.amno);
  copy_attributes(ptr1, ptr2, false, iret);
}

void C_ctpst_cpcpyatr(ELMPTR ptr1, ELMPTR ptr2, int32_t* iret) {
  *iret = 1;
  if (!entity_valid(ptr1) || !vgk_model_valid(ptr2.mno)) return;
  const int32_t active = MD.amno;
  if (C_mltmi_miactv(ptr2.mno) != 0) return;
  {
    // The inner block makes both scopes end, source first, before the earlier active model is
    // activated again. Ending them later would change the current model after that.
    OwnerScope target(ptr2.mno);
    OwnerScope source(ptr1.mno);
    copy_attributes(ptr1, ptr2, true, iret);
  }
  if (vgk_model_valid(active)) C_mltmi_miactv(active);
  // The source model is left current, not the active one.
  C_mltmi_micrnt(ptr1.mno);
}

void C_mecrt_cpdimosp(ELMPTR org_ospl, ELMPTR cpy_ospl) {
  ELMPTR par{};
  int32_t c[2] = {0, 0};
  C_meqry_cmpchk(org_ospl, &par, c);
  const int32_t t = c[0];
  // Only an offset spline owned by one of these dimension types with sub type 12 is handed on; for
  // others the call does nothing.
  if ((t == ELM_DIMENSION || t == ELM_DIMENSION_3016 || t == ELM_DIM_GROUP_3019 || t == ELM_DIM_GROUP_3020 ||
       t == ELM_DIM_GROUP_3021) &&
      c[1] == 12)
    C_mgrpl_chgwork(org_ospl, cpy_ospl.hp);
}

void C_mecrt_cpyelsx(int32_t iopt, ELMPTR pspl, int32_t* name, ELMPTR* pspln, int32_t* iret) {
  *iret = vgk_model_valid(MD.amno) ? C_mltmi_micrnt(MD.amno) : 1;
  if (*iret != 0) return;
  int32_t gt = C_mgqry_getgt(pspl), sgt = C_mgqry_getsgt(pspl);
  // A spline of sub type 2 is skipped with *iret 0 while *name and *pspln stay untouched, so a
  // zero result alone does not prove that a copy was made.
  if (gt == ELM_SPLINE && sgt == 2) return;
  C_mgcrt_cpyeltx(iopt, pspl, name, pspln, iret);
  if (*iret != 0 || gt != ELM_SPLINE || (sgt != 0 && sgt != 1 && sgt != 4)) return;
  int32_t count = 0, list = 0;
  if (C_meqry_getoffsp(pspl, &count, &list) != 0 || count == 0 || !entity_valid(ELMPTR{pspl.mno, list})) return;
  C_mltmi_micrnt(pspl.mno);
  const EntityList l = entity_block(list, HW_DATA1);
  // The members are collected first because the loop below creates elements and may pack the
  // store, which can move the list block being read.
  std::vector<int32_t> members;
  for (int32_t i = 1; i <= std::min(count, l.n); ++i) members.push_back(l.at(i));
  bool packed = false;
  for (int32_t hp : members) {
    const ELMPTR src{pspl.mno, hp};
    ELMPTR copy{};
    int32_t nm = 0;
    C_mgcrt_cpyeltx(iopt, src, &nm, &copy, iret);
    if (*iret != 0) return;
    (void)C_mgrpl_replce_l(copy, 1, 10, &pspln->hp);
    // Word 10 of the copy has just been changed from the source's base spline to the new one,
    // before the copy is added to the new spline's list.
    C_merpl_addosp(copy, iret);
    // A full store is packed once per call, not once per member, and the addition is then tried
    // again.
    if (*iret == VGK_E_FULL && !packed) {
      packed = true;
      C_mgrpl_pack();
      C_merpl_addosp(copy, iret);
    }
    // Only the copy that could not be listed is erased. The main copy and the offset splines
    // already added remain, and the separate e keeps the original error in *iret.
    if (*iret != 0) {
      int32_t e = 0;
      C_mgers_erasex(copy, &e);
      return;
    }
    C_mecrt_cpdimosp(src, copy);
  }
}

void C_mecrt_cpyels(ELMPTR pspl, int32_t* name, ELMPTR* pspln, int32_t* iret) { C_mecrt_cpyelsx(0, pspl, name, pspln, iret); }
void C_mecrt_cpyelsi(ELMPTR pspl, int32_t* name, ELMPTR* pspln, int32_t* iret) {
  C_mecrt_cpyelsx(1, pspl, name, pspln, iret);
}

// Returns the 1-based entry for a page and number, adding one if none matches. The table pointer
// is paired with the current model, so the active model must be current on entry.
void C_ctpst_cpstarts(int32_t sympg, int32_t symno, int32_t* symidx, int32_t* iret) {
  *iret = 0;
  ELMPTR table{MD.cmno, SYDTA.ssyptr};
  const int32_t use = std::max(SYDTA.ssyuse, int32_t(0));
  for (int32_t e = 0; e < use; ++e) {
    if (C_meqry_gtssydat(e, 1) == sympg && C_meqry_gtssydat(e, 2) == symno) {
      SYDTA.curidx = e + 1;
      *symidx = SYDTA.curidx;
      return;
    }
  }
  if (SYDTA.nxtidx > SYDTA.ssymax) {
    *iret = 90;
    return;
  }
  if (!entity_valid(table)) {
    *iret = VGK_E_FULL;
    return;
  }
  // The length includes two lead words, so 22 words hold 5 entries. Needing a sixth grows the
  // table by five entries to 42 words, or less if ssymax caps it: with ssymax 8 the new length is
  // 34.
  if ((SYDTA.ssylen - 2) / 4 < SYDTA.nxtidx) {
    const int32_t L = std::min(4 * SYDTA.ssymax + 2, SYDTA.ssylen + 20);
    const int32_t plen = entity_payload_len(table.hp);
    int32_t dp = 0;
    if (L <= SYDTA.ssylen || C_mgcrt_expdata(2, table, L - SYDTA.ssylen, plen, &dp) != 0) {
      *iret = VGK_E_FULL;
      return;
    }
    // The counters change only after the expansion succeeded, so a failure leaves SYDTA matching
    // the table.
    SYDTA.curidx = SYDTA.ssyuse = SYDTA.nxtidx;
    ++SYDTA.nxtidx;
    SYDTA.ssylen = L;
  } else {
    // Takes the free entry and moves nxtidx to the next one whose word 0 is zero, or just past the
    // used range. With ssyuse 8, nxtidx 3 and entries 4 and 5 taken but 6 free, curidx becomes 3
    // and nxtidx 6.
    SYDTA.curidx = SYDTA.nxtidx++;
    while (SYDTA.nxtidx <= SYDTA.ssyuse && C_meqry_gtssydat(SYDTA.nxtidx - 1, 0) != 0) ++SYDTA.nxtidx;
    SYDTA.ssyuse = std::max(SYDTA.ssyuse, SYDTA.curidx);
  }
  *symidx = SYDTA.curidx;
  // Page and number go into words 1 and 2 of the entry. Word 0, which the scan above reads to tell
  // taken from free, is not written here.
  const int32_t words[2] = {sympg, symno};
  (void)C_mgrpl_replce_l(table, 2, 4 * SYDTA.curidx - 3, words);
}

void C_ctpst_cpcpelt(ELMPTR ptr1, int32_t* name, ELMPTR* ptr2, int32_t* err) {
  *ptr2 = ELMPTR{0, 0};
  *err = 1;
  if (!entity_valid(ptr1)) return;
  int32_t hd[10] = {}, len = 0;
  if (C_mgqry_retrvh(ptr1, hd, &len) != 0) return;
  // The source's type and sub type are kept apart from hd, whose sub type may be reset below; the
  // later tests need the original values.
  const int32_t gt = hd[HD_TYPE], sgt = hd[HD_SUBTYPE];
  if (gt == ELM_POINT) hd[HD_SUBTYPE] = 0;
  // The copy is not put into the source's set, so a sub type held under a system set of sub type 2
  // is reset to 0.
  const EntityList sets = entity_block(ptr1.hp, HW_SET);
  if (sets.n >= 1 && vgk_is_used_hp(sets.at(1)) && vgk_elm_type(sets.at(1)) == ELM_SYSTEM_SET &&
      vgk_elm_subtype(sets.at(1)) == 2)
    hd[HD_SUBTYPE] = 0;
  // The flags and data are read out before the switch to the active model.
  const bool hidb = C_mgqry_gethidb(ptr1), nbxb = C_meqry_getnbxb(ptr1), pshob = C_mgqry_getpshob(ptr1);
  std::vector<int32_t> buf(size_t(std::max(len, int32_t(1))), 0);
  C_mgqry_retrve_l(ptr1, len, 0, buf.data());
  *err = vgk_model_valid(MD.amno) ? C_mltmi_micrnt(MD.amno) : 1;
  if (*err != 0) return;
  C_mgcrt_stoelm_i(hd, len, buf.data(), name, ptr2, err);
  if (*err != 0) return;
  if (hidb) C_mgrpl_sethidb(1, *ptr2);
  if (nbxb) C_mgrpl_setnbxb(1, *ptr2);
  if (pshob) C_mgrpl_setpshob(1, *ptr2);
  if (gt == ELM_SPLINE && (sgt == 0 || sgt == 1 || sgt == 4) && len >= 2) {
    const int32_t zero[2] = {0, 0};
    (void)C_mgrpl_replce_l(*ptr2, 2, len - 2, zero);
  }
  // The index in word 11 counts in the source model's table, so it is translated through page and
  // number into an index of the active model. From here on an error return leaves *ptr2 naming the
  // stored element.
  if (gt == ELM_SYMBOL && (sgt == 0 || sgt == 1)) {
    int32_t page = 0, number = 0, idx = 0, head = 0, cnt = 0, r = 1;
    if (!symbol_words(ptr1.mno, buf.size() > 11 ? buf[11] : 0, &page, &number)) {
      *err = 150;
      return;
    }
    // The lookup above left the source model current; the query and C_ctpst_cpstarts need the
    // active one.
    C_mltmi_micrnt(MD.amno);
    C_meqry_qrysym(3, &idx, &head, &page, &number, &cnt, &r);
    if (r != 0) {
      CPST.sinitf = 1;
      C_ctpst_cpstarts(page, number, &idx, err);
      if (*err != 0) return;
    }
    (void)C_merpl_chsymidx(*ptr2, idx);
    (void)C_merpl_adscnt(*ptr2, 1);
  }
  int32_t r = 0;
  // Without attribute inheritance, only the attributes of a TTF text are still copied.
  if (C_styl2_gtinhert(4) == 0) {
    if (DLM_tin1_check_ttf(ptr1) != 0) DLM_tin1_cpyattr(ptr1, *ptr2);
  } else {
    C_ctpst_cpcpyatr(ptr1, *ptr2, &r);
    if (r != 0) {
      *err = r == 100 ? 100 : 150;
      return;
    }
  }
  // The style, width and hidden-line steps apply only to types numbered from ELM_LINE to
  // ELM_MULTILINE, so the test depends on the order of those constants.
  if (gt < ELM_LINE || gt > ELM_MULTILINE) return;
  if (C_styl2_gtinhert(0)) {
    int32_t ls = 0;
    double adjust = 0;
    if (C_styl2_getstyl(ptr1, &ls, &adjust) != 0) {
      *err = 150;
      return;
    }
    // Only style codes of 200 and above are set again on the copy; for 199 and below no style call
    // is made.
    if (ls >= 200) {
      const int32_t st = C_styl2_chgstyl(*ptr2, ls, adjust);
      if (st != 0) {
        *err = st == 100 ? 100 : 150;
        return;
      }
    }
  }
  if (C_styl2_gtinhert(2)) {
    int32_t lw = 0, idx = 0, endc = 0;
    double width = 0;
    if (C_mgqry_getwdth(ptr1, &lw, &idx, &endc, &width) != 0) {
      *err = 150;
      return;
    }
    if (lw == 100) {
      const int32_t st = C_styl2_chgwdth(*ptr2, 100, width, endc);
      if (st != 0) {
        *err = st == 100 ? 100 : (st == 1 ? 130 : 150);
        return;
      }
    }
  }
  if (C_fkflcm_gtcmpmod() == 0) return;
  // Hidden-line data, with the compare mode on.
  const int32_t hlen = C_parts_adsublen(ptr1, 1, ATTR_5101);
  if (hlen <= 0) return;
  // One word is taken off and the rest counted in pairs: a length of 7 gives 3 segments and room
  // for 9 doubles.
  const int32_t segs = (hlen - 1) / 2;
  std::vector<double> rec(size_t(std::max(segs, int32_t(1))) * 3, 0.0);
  const int32_t got = C_parts_gethdinf(ptr1, rec.data());
  if (got < 0) {
    *err = got == -6 ? 2 : 150;
    return;
  }
  const int32_t st = C_parts_sethdinf(*ptr2, got, rec.data());
  if (st != 0) {
    *err = st == -9 ? 100 : 150;
    return;
  }
  // A negative result makes the call set style 9; a style of 0 or more already in the active model
  // is kept.
  if (C_parts_gethdsty(MD.amno) < 0) {
    const int32_t s9 = C_parts_sethdsty(9);
    if (s9 != 0) *err = s9 == -6 ? 100 : 150;
  }
}

// *iret is not written, so the caller must give it a value beforehand. With iopt 1 the walk
// changes nothing.
void C_meoper_trssho(int32_t iopt, int32_t icopy, ELMPTR pspl, int32_t* iret) {
  (void)icopy;
  (void)iret;
  ELMPTR base{};
  C_meqry_splchk(pspl, 0, &base);
  int32_t count = 0, list = 0;
  if (base.hp == 0 || C_meqry_getoffsp(base, &count, &list) != 0 || !entity_valid(ELMPTR{base.mno, list})) return;
  const EntityList l = entity_block(list, HW_DATA1);
  // Member numbers start at 1, and the smaller of the two counts keeps the walk inside the list
  // block.
  for (int32_t i = 1; i <= std::min(count, l.n); ++i) {
    const ELMPTR o{base.mno, l.at(i)};
    if (!entity_valid(o) || C_mgqry_getshob(o) == 0) continue;
    // The display refresh has no effect in this system; a transformed
    // offset spline drops its hidden-line data.
    if (iopt != 1) C_mgers_delhide(o);
  }
}
