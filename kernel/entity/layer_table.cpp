// Layers of a model: the layer table with its queries and updates, new
// layers, the layer number of elements and the checks by which a layer
// hides or protects its elements.
//
// Reads and writes the current model's layer table (directory element
// 3500) and element header word 1 (low half: the layer number); the
// switches FkLayerAvailable, layer_mode and check_mode are process-global.
// Invariant: a layer number is valid only when its 102-word entry lies
// inside the table's payload, whatever the table's count says.
#include "layer.h"

#include <algorithm>
#include <cstring>

#include "elmtypes.h"
#include "entity_int.h"
#include "entity_svc.h"
#include "iuevg.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "ovut2.h"
#include "parts.h"

namespace {

// While this is 1, layers count as in use even if IUEVG.iue_mode is not 1.
int32_t FkLayerAvailable = 0;
int32_t layer_mode = 1;
// 0 lets the caller's mode apply in C_layer_lychkelm. Any other value overrides it, and -1 makes
// every element pass.
int32_t check_mode = 0;

constexpr int32_t kTableWords = 2;  // count and current layer before the entries

// Entry word offsets.
enum : int32_t {
  // The colour, style, width and show words each pack two 16-bit fields. For colour, style and
  // width the low half is the priority and the high half the value; for show the low half is the
  // protection flag. The name fills words 6 to 69 (256 bytes), the width is a double in words 71
  // and 72, and the text fills words 73 to 96.
  W_COLOUR = 0, W_STYLE = 1, W_WIDTH = 2, W_SHOW = 3, W_PLOT = 4,
  W_NAME = 6, W_ENDC = 70, W_LWIDTH = 71, W_TEXT = 73,
};
constexpr int32_t kNameBytes = 256, kTextBytes = 96;

bool layers_in_use() { return IUEVG.iue_mode == 1 || FkLayerAvailable == 1; }

// The current model's layer table: data address and payload length.
struct Table {
  ELMPTR e{0, 0};
  int32_t a = 0, plen = 0;
  // Integer division drops an incomplete last entry: with 102-word entries a payload of 104 words
  // holds one layer, and so does one of 205.
  int32_t entries() const { return (plen - kTableWords) / LAYER_ENTRY_WORDS; }
  // Data address of word w of layer k, or 0 when k names no entry.
  int32_t word(int32_t k, int32_t w) const {
    // The smaller of the stored count and the room in the payload decides, so a count that is too
    // high can't lead to an address outside the table. Layer 2, word 3 gives a + 4 + 102 + 3 = a +
    // 109.
    return k >= 1 && k <= std::min(vgk_d4(a + 2), entries()) ? a + 2 + kTableWords + LAYER_ENTRY_WORDS * (k - 1) + w : 0;
  }
};

bool find(Table* t) {
  if (C_meqry_getmdlh(ELM_LAYER_TABLE, &t->e) != 0 || t->e.hp <= 0) return false;
  t->a = vgk_h4(t->e.hp + HW_DATA1);
  // The second word of the data block must point back to the header that led here; otherwise the
  // table is treated as absent.
  if (!vgk_block_sane(t->a) || vgk_d4(t->a + 1) != t->e.hp) return false;
  // Word 0 of the block is its length including two leading words, so the payload starts at a + 2.
  // At least the count and current-layer words must fit.
  t->plen = vgk_d4(t->a) - 2;
  return t->plen >= kTableWords;
}

// The cast to int16_t extends the sign, so a stored half of 0xFFFF reads as -1, the style a new
// layer starts with.
int32_t low(int32_t w) { return int16_t(uint32_t(w) & 0xFFFF); }
int32_t high(int32_t w) { return int16_t(uint32_t(w) >> 16); }

// Reads one half of an entry word: 0, or 1 with *out 0.
int32_t get_half(int32_t k, int32_t w, bool hi, int32_t* out) {
  *out = 0;
  Table t;
  if (!find(&t)) return 1;
  const int32_t at = t.word(k, w);
  if (at == 0) return 1;
  *out = hi ? high(vgk_d4(at)) : low(vgk_d4(at));
  return 0;
}

// Writes one half of an entry word, keeping the other.
int32_t set_half(int32_t k, int32_t w, bool hi, int32_t v) {
  Table t;
  if (!find(&t)) return 1;
  const int32_t at = t.word(k, w);
  if (at == 0) return 1;
  // Only the low 16 bits of v are stored. Setting the low half of 0x00010000 to 1 gives
  // 0x00010001, so protecting a layer leaves its show flag alone.
  const uint32_t old = uint32_t(vgk_d4(at)), h = uint32_t(v) & 0xFFFFu;
  vgk_d4_put(at, int32_t(hi ? (old & 0xFFFFu) | (h << 16) : (old & 0xFFFF0000u) | h));
  C_mltmi_miattr(MD.amno, 8, 1);
  return 0;
}

// Fills out with n bytes, which the caller must provide, and zeroes them first so that a failed
// read leaves an empty text. Text that fills the whole field comes back without a terminating
// zero.
int32_t get_bytes(int32_t k, int32_t w, int32_t n, char* out) {
  std::memset(out, 0, size_t(n));
  Table t;
  if (!find(&t)) return 1;
  const int32_t at = t.word(k, w);
  if (at == 0) return 1;
  for (int32_t i = 0; i < n / 4; ++i) {
    const int32_t v = vgk_d4(at + i);
    std::memcpy(out + 4 * i, &v, 4);
  }
  return 0;
}

// Text longer than n bytes is cut, shorter text is padded with zeros so nothing of the old text
// remains, and a null pointer clears the field.
int32_t set_bytes(int32_t k, int32_t w, int32_t n, const char* in) {
  Table t;
  if (!find(&t)) return 1;
  const int32_t at = t.word(k, w);
  if (at == 0) return 1;
  char buf[kNameBytes] = {};
  if (in) std::memcpy(buf, in, strnlen(in, size_t(n)));
  for (int32_t i = 0; i < n / 4; ++i) {
    int32_t v;
    std::memcpy(&v, buf + 4 * i, 4);
    vgk_d4_put(at + i, v);
  }
  C_mltmi_miattr(MD.amno, 8, 1);
  return 0;
}

// Stores word w (0 count, 1 current layer) of the table, unchecked.
int32_t set_table_word(int32_t w, int32_t v) {
  Table t;
  if (!find(&t)) return 1;
  // No entry check is needed here, because find accepts only tables that hold both words. Raising
  // the count alone adds no usable layer, since Table::word also limits by payload size.
  vgk_d4_put(t.a + 2 + w, v);
  C_mltmi_miattr(MD.amno, 8, 1);
  return 0;
}

// Does no bounds check: the caller must pass the start of an entry that lies wholly inside the
// payload.
void init_entry(int32_t at) {
  for (int32_t i = 0; i < LAYER_ENTRY_WORDS; ++i) vgk_d4_put(at + i, 0);
  vgk_d4_put(at + W_COLOUR, 1);                               // colour priority 1, colour 0
  vgk_d4_put(at + W_STYLE, int32_t(0xFFFFu << 16));           // style -1
  vgk_d4_put(at + W_SHOW, int32_t(1u << 16));                 // shown, not protected
  vgk_d4_put(at + W_PLOT, int32_t(1u << 16));                 // plotted
}

// The element whose layer governs a part (2003) or part holder (3410): the
// outermost part above it, climbing through the holders that own each part
// (at most as many steps as parts may nest).
ELMPTR top_part(ELMPTR p) {
  // The limit also ends the climb if damaged owner links form a loop.
  constexpr int32_t kMaxNesting = 101;
  auto used = [](int32_t hp) { return hp > 0 && hp < MODEL.munint && vgk_is_used_hp(hp); };
  if (!used(p.hp)) return p;
  int32_t type = vgk_elm_type(p.hp);
  // A holder is first replaced by the part it refers to, so both kinds of start continue as a
  // part. A broken link at any step ends the climb at the last good element.
  if (type == ELM_PART_HOLDER) {
    const int32_t part = vgk_payload(p.hp, PH_PART);
    if (!used(part)) return p;
    p.hp = part;
    type = vgk_elm_type(p.hp);
  }
  if (type != ELM_PART) return p;
  for (int32_t steps = 0; steps < kMaxNesting; ++steps) {
    const int32_t owner = vgk_h4(p.hp + HW_VIEW);
    if (!used(owner) || vgk_elm_type(owner) != ELM_PART_HOLDER) break;
    const int32_t part = vgk_payload(owner, PH_PART);
    if (!used(part)) break;
    p.hp = part;
  }
  return p;
}

// Unlike low(), this keeps the half unsigned, so layer numbers above 32767 don't turn negative.
// The element's model must be current.
int32_t element_layer(ELMPTR p) { return int32_t(uint32_t(vgk_h4(p.hp + HW_RSVEND)) & 0xFFFFu); }

bool current_layer_protected_change(int32_t k) { return k == C_layer_getcrlyno(); }

}  // namespace

// ---- table queries ----------------------------------------------------------------------------

int32_t C_layer_getlynum(void) {
  Table t;
  return find(&t) ? vgk_d4(t.a + 2) : 0;
}

int32_t C_layer_getcrlyno(void) {
  Table t;
  return find(&t) ? vgk_d4(t.a + 3) : 0;
}

// The offset counts payload words up to the entry, past the two table words: layer 1 gives 102 -
// 100 = 2, layer 2 gives 104.
int32_t C_layer_getlytbl(int32_t layer_no, ELMPTR* tbl, int32_t* ofst) {
  *tbl = ELMPTR{0, 0};
  *ofst = 0;
  Table t;
  if (!find(&t) || t.word(layer_no, 0) == 0) return 1;
  *tbl = t.e;
  *ofst = layer_no * LAYER_ENTRY_WORDS - 100;
  return 0;
}

int32_t C_layer_getlyclpr(int32_t k, int32_t* v) { return get_half(k, W_COLOUR, false, v); }
int32_t C_layer_getlyclr(int32_t k, int32_t* v) { return get_half(k, W_COLOUR, true, v); }
int32_t C_layer_getlystpr(int32_t k, int32_t* v) { return get_half(k, W_STYLE, false, v); }
int32_t C_layer_getlystl(int32_t k, int32_t* v) { return get_half(k, W_STYLE, true, v); }
int32_t C_layer_getlylwpr(int32_t k, int32_t* v) { return get_half(k, W_WIDTH, false, v); }
int32_t C_layer_getlyprot(int32_t k, int32_t* v) { return get_half(k, W_SHOW, false, v); }
int32_t C_layer_getlysho(int32_t k, int32_t* v) { return get_half(k, W_SHOW, true, v); }
int32_t C_layer_getlyplot(int32_t k, int32_t* v) { return get_half(k, W_PLOT, true, v); }
int32_t C_layer_getlyname(int32_t k, char* name) { return get_bytes(k, W_NAME, kNameBytes, name); }
int32_t C_layer_getlytext(int32_t k, char* text) { return get_bytes(k, W_TEXT, kTextBytes, text); }

int32_t C_layer_getlylw(int32_t k, int32_t* lw, double* width, int32_t* endc) {
  if (get_half(k, W_WIDTH, true, lw) != 0) return 1;
  // Only a line width code of 100 has its own width and end code. For other codes *width and *endc
  // stay untouched, so the caller must not read them.
  if (*lw != 100) return 0;
  Table t;
  // The result can be ignored because the get_half call above has just found this table and entry.
  find(&t);
  *endc = high(vgk_d4(t.word(k, W_ENDC)));
  *width = vgk_d8(t.word(k, W_LWIDTH));
  return 0;
}

// ---- table updates ----------------------------------------------------------------------------

int32_t C_layer_setlynum(int32_t layer_num) { return set_table_word(0, layer_num); }
int32_t C_layer_setcrlyno(int32_t cur_no) { return set_table_word(1, cur_no); }

int32_t C_layer_setlyclpr(int32_t k, int32_t v) { return set_half(k, W_COLOUR, false, v); }
int32_t C_layer_setlyclr(int32_t k, int32_t v) {
  Table t;
  if (!find(&t) || t.word(k, W_COLOUR) == 0) return 1;
  // The range is tested after the entry, so a missing layer returns 1 even when the colour is also
  // out of range.
  if (v < 0 || v > 120) return 2;
  return set_half(k, W_COLOUR, true, v);
}
int32_t C_layer_setlystpr(int32_t k, int32_t v) { return set_half(k, W_STYLE, false, v); }
int32_t C_layer_setlystl(int32_t k, int32_t v) { return set_half(k, W_STYLE, true, v); }
int32_t C_layer_setlylwpr(int32_t k, int32_t v) { return set_half(k, W_WIDTH, false, v); }
int32_t C_layer_setlyprot(int32_t k, int32_t v) {
  // The current layer's protection can't be changed; the refusal returns 1, the same code as a
  // missing entry.
  return current_layer_protected_change(k) ? 1 : set_half(k, W_SHOW, false, v);
}
int32_t C_layer_setlysho(int32_t k, int32_t v) {
  return current_layer_protected_change(k) ? 1 : set_half(k, W_SHOW, true, v);
}
int32_t C_layer_setlyplot(int32_t k, int32_t v) { return set_half(k, W_PLOT, true, v); }
int32_t C_layer_setlyname(int32_t k, const char* name) { return set_bytes(k, W_NAME, kNameBytes, name); }
int32_t C_layer_setlytext(int32_t k, const char* text) { return set_bytes(k, W_TEXT, kTextBytes, text); }

int32_t C_layer_setlylw(int32_t k, int32_t lw, double width, int32_t endc) {
  if (set_half(k, W_WIDTH, true, lw) != 0) return 1;
  if (lw != 100) return 0;
  Table t;
  find(&t);
  // The end code goes into the high half, where C_layer_getlylw reads it, and the low half is
  // cleared. Both writes rely on the set_half above having proved that the entry exists.
  vgk_d4_put(t.word(k, W_ENDC), int32_t(uint32_t(endc) << 16));
  vgk_d8_put(t.word(k, W_LWIDTH), width);
  return 0;
}

// Returns 0 with the new number, 1 for a negative stored count, 2 when the table is full at
// LAYER_MAX, and 100 when storage can't be created, registered or grown.
int32_t C_layer_crtlayer(int32_t* layer_no) {
  *layer_no = 0;
  Table t;
  if (!find(&t)) {
    // A new table of one layer, no current layer.
    const int32_t header[8] = {ELM_LAYER_TABLE, 0, 0, 0, 0, 0, 0, 0};
    ELMPTR e{};
    if (C_mgcrt_stodata(header, kTableWords + LAYER_ENTRY_WORDS + 2, &e) != 0) return 100;
    // The table must be registered in the directory before the next find, which looks it up there.
    if (C_merpl_setmdlh(ELM_LAYER_TABLE, e) != 0) return 100;
    if (!find(&t)) return 100;
    vgk_d4_put(t.a + 2, 1);
    vgk_d4_put(t.a + 3, 0);
    init_entry(t.a + 2 + kTableWords);
    C_mltmi_miattr(MD.amno, 8, 1);
    *layer_no = 1;
    return 0;
  }
  const int32_t n = vgk_d4(t.a + 2);
  if (n < 0) return 1;
  // The table grows only when the payload has no spare entry; otherwise the next unused one is
  // taken.
  if (n >= t.entries()) {
    if (n >= LAYER_MAX) return 2;
    int32_t dp = 0;
    if (C_mgcrt_expdata(2, t.e, LAYER_ENTRY_WORDS, t.plen, &dp) != 0) return 100;
    // The address and payload length in t date from before the expansion, so they are read again
    // before writing.
    if (!find(&t)) return 100;
  }
  vgk_d4_put(t.a + 2, n + 1);
  // Entry n counted from zero is layer n + 1: with n = 1 it starts at a + 4 + 102, the same
  // address as word(2, 0).
  init_entry(t.a + 2 + kTableWords + LAYER_ENTRY_WORDS * n);
  C_mltmi_miattr(MD.amno, 8, 1);
  *layer_no = n + 1;
  return 0;
}

// Returns 1 when there is no active model or no table, and 2 when the erase fails; in that case
// the elements keep their numbers. Once the active model has been made current, each exit restores
// the caller's model.
int32_t C_layer_erslyelm(void) {
  const int32_t cmno = MD.cmno;
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return 1;
  Table t;
  if (!find(&t)) {
    if (vgk_model_valid(cmno)) (void)C_mltmi_micrnt(cmno);
    return 1;
  }
  int32_t err = 0;
  C_mgers_erasee(t.e, &err);
  if (err != 0) {
    if (vgk_model_valid(cmno)) (void)C_mltmi_micrnt(cmno);
    return 2;
  }
  (void)C_merpl_setmdlh(ELM_LAYER_TABLE, ELMPTR{MD.amno, 0});
  // Every element that carries a layer number gets 0 (members of
  // compounds with their compound).
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    // Unused headers have no data address, and elements already on layer 0 need no write.
    if (vgk_hw(hp, HW_DATA1) == 0 || element_layer(ELMPTR{MD.amno, hp}) == 0) continue;
    (void)KZ_layer_chghlyno(ELMPTR{MD.amno, hp}, 0);
    (void)C_mltmi_micrnt(MD.amno);
  }
  if (vgk_model_valid(cmno)) (void)C_mltmi_micrnt(cmno);
  return 0;
}

// ---- layer numbers of elements -----------------------------------------------------------------

int32_t C_layer_gethlyno(ELMPTR ptr) {
  // Leaves ptr.mno as the current model, so callers that depend on the old one must restore it. A
  // result of 0 means either no layer or an unusable model.
  if (!vgk_model_valid(ptr.mno) || C_mltmi_micrnt(ptr.mno) != 0) return 0;
  return element_layer(ptr);
}

// Returns 0 when the element may take a layer number and 1 when not. Overlay mode, part mode and
// an active detail view each rule it out before the type is looked at.
int32_t C_layer_chkelm(ELMPTR elmptr) {
  if (FKOVY2.overlay != 0) return 1;
  const int32_t cmno = MD.cmno;
  if (!vgk_model_valid(elmptr.mno) || C_mltmi_micrnt(elmptr.mno) != 0) return 1;
  int32_t result = 1;
  int32_t vord = 0;
  ELMPTR vptr{};
  C_meqry_getvdt(&vord, &vptr);
  const bool in_detail = vptr.hp > 0 && vgk_elm_type(vptr.hp) == ELM_DETAIL;
  if (C_parts_ckpartmd(1, elmptr.mno) == 0 && !in_detail) result = C_layer_chkelm_type(elmptr);
  if (vgk_model_valid(cmno)) (void)C_mltmi_micrnt(cmno);
  return result;
}

void C_layer_chghlyno(ELMPTR ptr, int32_t hlyno) {
  if (!C_parts_modelm(ptr) || C_layer_chkelm(ptr) != 0) return;
  (void)KZ_layer_chghlyno(ptr, hlyno);
}

void C_layer_setelm_curly(ELMPTR ptr) {
  if (!layers_in_use() || (IUEVG.iue_mode == 1 && IUEVG.ignore_layer_mode == 1) || layer_mode != 1) return;
  if (!vgk_model_valid(ptr.mno) || C_mltmi_micrnt(ptr.mno) != 0) return;
  const int32_t current = C_layer_getcrlyno();
  // Without a current layer the element keeps the number it has; it isn't reset to 0.
  if (current == 0 || C_layer_chkelm(ptr) != 0) return;
  C_layer_chghlyno(ptr, current);
}

// The members are handled even if the element itself can't carry a layer, and each one is tested
// on its own.
void C_layer_setelm_lyno(ELMPTR elmptr, int32_t layer_no) {
  if (C_layer_chkelm(elmptr) == 0) C_layer_chghlyno(elmptr, layer_no);
  if (!vgk_model_valid(elmptr.mno) || C_mltmi_micrnt(elmptr.mno) != 0) return;
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(elmptr, &isaset, &kids, &parents, &dtalen);
  for (int32_t k = 1; k <= kids; ++k) {
    ELMPTR m{};
    C_meqry_getmem(elmptr, 1, k, &m);
    if (m.hp > 0 && C_layer_chkelm(m) == 0) C_layer_chghlyno(m, layer_no);
    (void)C_mltmi_micrnt(elmptr.mno);
  }
}

void C_layer_setelm_copy(ELMPTR src, ELMPTR dst) {
  if (!layers_in_use()) return;
  // A source on layer 0 is copied too, which takes the target off its layer.
  C_layer_setelm_lyno(dst, C_layer_gethlyno(src));
}

int32_t C_layer_setelm_lycolor(int32_t layerno, ELMPTR ptr) {
  // Layer 0 stands for the current layer. If there is none either, the lookup fails and the
  // element's colour stays as it is.
  const int32_t k = layerno == 0 ? C_layer_getcrlyno() : layerno;
  int32_t prty = 0, colour = 0;
  if (C_layer_getlyclpr(k, &prty) != 0 || prty == 0 || C_layer_getlyclr(k, &colour) != 0) return 0;
  C_mgrpl_chghcolr(ptr, colour);
  return 1;
}

void C_layer_setelm_mode(int32_t mode) {
  if (mode == 0 || mode == 1) layer_mode = mode;
}

// ---- checks -----------------------------------------------------------------------------------

int32_t C_layer_lychkelm_getinf(int32_t opt, ELMPTR ptr, int32_t* sho, int32_t* prot) {
  *sho = *prot = 0;
  // top_part reads headers of the current model, so the element's model has to be made current
  // first.
  if (opt != 0 && vgk_model_valid(ptr.mno) && C_mltmi_micrnt(ptr.mno) == 0) ptr = top_part(ptr);
  const int32_t k = C_layer_gethlyno(ptr);
  if (k == 0 || C_layer_getlysho(k, sho) != 0 || C_layer_getlyprot(k, prot) != 0) return 1;
  return 0;
}

// Returns 0 when the layer blocks the element and 1 when it passes. Mode 1 tests only the show
// flag, mode 2 only protection, mode 0 both. A hidden, unprotected layer thus gives 0 in modes 0
// and 1 but 1 in mode 2.
int32_t C_layer_lychkelm(int32_t mode, ELMPTR ptr) {
  if (check_mode != 0) mode = check_mode;
  else if (mode < 0 || mode > 2) return 1;
  if (mode == -1 || !layers_in_use() || FKOVY2.overlay != 0) return 1;
  const int32_t cmno = MD.cmno;
  int32_t sho = 0, prot = 0;
  const bool known = C_layer_lychkelm_getinf(0, ptr, &sho, &prot) == 0;
  if (vgk_model_valid(cmno)) (void)C_mltmi_micrnt(cmno);
  // An element without a layer, or whose number has no table entry, is never blocked.
  if (!known) return 1;
  if (prot == 1 && (mode == 0 || mode == 2)) return 0;
  if (sho == 0 && (mode == 0 || mode == 1)) return 0;
  return 1;
}

void C_layer_lychkelm_mode(int32_t mode) {
  // Setting 0 removes the override; values outside -1 to 2 are ignored.
  if (mode >= -1 && mode <= 2) check_mode = mode;
}

// The sense is reversed here: 1 means blocked by protection, unless check_mode replaces mode 2.
int32_t C_layer_selqry(ELMPTR ptr) { return C_layer_lychkelm(2, ptr) == 0 ? 1 : 0; }

void C_layer_fkuse_set(int32_t flag) {
  if (flag == 0 || flag == 1) FkLayerAvailable = flag;
}
int32_t C_layer_fkuse_get(void) { return FkLayerAvailable; }
