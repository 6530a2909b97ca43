// Model text conversion: NLS_code_cnvmain converts every text and attribute
// text of a model to the current language's codes after loading, and back
// before saving, with its write helpers.
//
// Reads VGPF3.nlscvt and the model's headers and data; writes the texts,
// subtypes and end conditions in place through the element store; saves
// and restores MD.amno and MD.cmno.
// Invariants:
//   1. A text is read and written only inside its own data block: a text
//      element's text is its data from word 16; an attribute's text
//      (length 0 meaning 256, doubled for two-byte forms) must fit its data,
//      else the attribute is left as it is.
//   2. An element is written only where something changed.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "ckarith.h"
#include "elmstore_int.h"
#include "nls_code.h"
#include "elmtypes.h"
#include "subcore.h"
#include "vgparams.h"

namespace {

constexpr int32_t kTextWords = 16;  // words before the text of a text element

bool is(int32_t v, std::initializer_list<int32_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

// Work buffer of the element being converted; grown as needed and freed
// when the conversion ends.
struct WorkBuf {
  int32_t* words = nullptr;
  int32_t cap = 0;
  bool reserve(int32_t n) {
    if (n <= cap) return true;
    const int32_t want = std::max(n, std::max(cap * 2, 256));  // cap * 4 bytes fit, so cap * 2 does
    const int32_t bytes = vgk_alloc_bytes(want, sizeof(int32_t));
    if (bytes < 0) return false;
    auto* w = static_cast<int32_t*>(C_subcore_realloc(words, bytes));
    if (!w) return false;
    words = w;
    cap = want;
    return true;
  }
  ~WorkBuf() { C_subcore_free(words); }
};

// Trailing units of a language-form text element: a unit of a blank followed
// by a blank, 0x40 or 0 becomes 0x00 0x20. true when a unit changed.
bool text_char_fix(int32_t gt, int32_t sgt, int32_t len, char* text) {
  if (gt != ELM_TEXT || sgt < 10) return false;
  bool changed = false;
  for (int32_t i = (len & ~1) - 2; i >= 0; i -= 2) {
    const char b = text[i + 1];
    if (text[i] == 0 && b == ' ') continue;
    if (text[i] != ' ' || (b != ' ' && b != 0x40 && b != 0)) break;
    text[i] = 0;
    text[i + 1] = ' ';
    changed = true;
  }
  return changed;
}

struct Text {
  int32_t gt, sgt, end1;
  char* bytes;
  int32_t len;
};

// Code conversion of a text: the single-byte forms hold single-byte
// characters only, which every code maps to themselves, so their bytes are
// never taken as two-byte units (the tables would turn letter pairs such
// as "AB", the common code 0x4142, into symbols).
void convert(const Text& t, int32_t from, int32_t to) {
  if (NLS_code_aspstxch(t.sgt) == 10) return;
  (void)NLS_code_cvtall(from, t.bytes, to, t.bytes, t.len);
}

// The forms of a text, one table for the load and the save. The load
// takes a text of the current language L from the common code into L's
// native code (the common-code forms 12, 13, 22 whose end condition is 0 or
// L; on a Japanese system the native forms 10, 11, 20 are stored as they
// are, elsewhere they are taken into the common code of language 1); every
// other language form is kept in the code it is stored in, byte-swapped
// when its end condition is positive. The save gives back what the load
// read: it swaps back every text the load swapped, whatever its subtype (a
// note of subtype 35 as well as a common-code text of another language).
bool japanese_native(int32_t sgt) { return is(sgt, {10, 11, 20}); }
bool common_form(int32_t sgt) { return is(sgt, {12, 13, 22}); }
bool other_native(int32_t sgt) { return is(sgt, {14, 15, 24}); }

// A stored text that the load takes into the native code of L.
bool converted_on_load(int32_t sgt, int32_t end1, int32_t L) {
  return common_form(sgt) && (end1 == 0 || end1 == L);
}

// Loading: the text's code, subtype and end condition in the current
// language L.
void convert_loaded(Text& t, int32_t L) {
  const bool remap_set = VGPF3.nlscvt[0] != -1;
  if (remap_set && is(t.sgt, {0, 3, 4, 5, 12, 13, 22})) {
    const int32_t from = VGPF3.nlscvt[1] == -1 ? 1 : VGPF3.nlscvt[1];
    if (t.end1 == from) t.end1 = VGPF3.nlscvt[0];
  }
  if (t.sgt < 10) {
    if (t.end1 == 0 && !remap_set) t.end1 = L;
    return;
  }
  // Trailing units are normalised as the text is held in memory: after the
  // byte swap of a text stored swapped (before it, a stored blank unit
  // 0x20 0x00 would be "normalised" and then swapped into 0x20 0x00).
  auto fix = [&] { text_char_fix(t.gt, t.sgt, t.len, t.bytes); };
  if (japanese_native(t.sgt)) {
    fix();
    if (L != 1) {
      convert(t, -1, 1);
      t.sgt += 2;
      t.end1 = 1;
    }
  } else if (converted_on_load(t.sgt, t.end1, L)) {
    NLS_code_swap(t.bytes, t.len);
    fix();
    convert(t, L, -L);
    t.sgt += L == 1 ? -2 : 2;  // 12 to 10 on a Japanese system, else to 14 (13, 22 alike)
    t.end1 = 0;
  } else {
    if (t.end1 > 0) NLS_code_swap(t.bytes, t.len);
    fix();
  }
}

// Saving: back to the stored form of language L.
void convert_saved(Text& t, int32_t L) {
  if (t.sgt < 10) {
    if (t.end1 == 0) t.end1 = L;
    return;
  }
  if (L == 1) {
    // Native texts are stored as they are; every other language form is
    // stored swapped when its end condition is positive: the common code
    // of language 1 (which the load converts again) and every text the
    // load kept in its stored code.
    if (!japanese_native(t.sgt) && t.end1 > 0) NLS_code_swap(t.bytes, t.len);
    return;
  }
  if (other_native(t.sgt) && t.end1 == 0) {
    // A native text of L (the load leaves its end condition 0): back to
    // the common code of L.
    convert(t, -L, L);
    t.sgt -= 2;
    t.end1 = L;
    NLS_code_swap(t.bytes, t.len);
    return;
  }
  if (!japanese_native(t.sgt) && !common_form(t.sgt)) {
    // Kept in its stored code by the load (a native form of another
    // language with its end condition, or a subtype outside the language
    // forms): given back as it was read, swapped back when the load
    // swapped it. Its end condition stays: a 0 made L here would come back
    // from the next load as L.
    if (t.end1 > 0) NLS_code_swap(t.bytes, t.len);
    return;
  }
  // A common-code text of another language (the load kept it so), or one
  // made in this session: end condition 0 is the current language.
  if (t.end1 == 0) t.end1 = L;
  if (t.end1 > 0) NLS_code_swap(t.bytes, t.len);
}

void convert_element(int32_t iopt, ELMPTR p, int32_t gt, int32_t L, WorkBuf& buf) {
  const int32_t dlen = C_mgqry_getdleng(p);
  const int32_t first = gt == ELM_TEXT ? kTextWords : 0;
  const int32_t words = dlen - first;
  // A damaged length word may claim any size: an element whose block runs
  // past the data area is left as it is.
  int32_t both = 0;
  if (words <= 0 || (gt == ELM_ELEMENT_LIST && words < 2) || !vgk_block_sane(C_mgqry_getdtptr(p)) ||
      !vgk_mul_ok(words, 2, &both) || !buf.reserve(both))
    return;
  int32_t* before = buf.words;
  int32_t* after = buf.words + words;
  if (C_mgqry_retrve_l(p, words, first, before) != 0) return;
  std::memcpy(after, before, size_t(words) * sizeof(int32_t));
  char* bytes = reinterpret_cast<char*>(after);

  Text t{gt, 0, C_mgqry_gethend1(p), bytes, 4 * words};
  int32_t attr_len_pos = 0;
  if (gt == ELM_TEXT) {
    t.sgt = C_mgqry_getsgt(p);
  } else {
    uint16_t h;
    std::memcpy(&h, bytes + 2, 2);
    t.sgt = h;
    std::memcpy(&h, bytes + 4, 2);
    int32_t n = h == 0 ? 256 : h;
    if (NLS_code_aspstxdm(t.sgt) == 11) n *= 2;
    if (n > 4 * words - 8) return;  // the length does not fit the data: leave it
    t.bytes = bytes + 8;
    t.len = n;
    attr_len_pos = 4;
  }
  const int32_t sgt0 = t.sgt, end0 = t.end1;
  if (gt == ELM_ELEMENT_LIST && iopt == 0) {
    // The length is recomputed on the text as read.
    const int32_t n = NLS_code_txtlen(t.sgt, t.bytes, t.len);
    t.len = n;
  }
  if (iopt == 0) convert_loaded(t, L);
  else convert_saved(t, L);

  if (gt == ELM_ELEMENT_LIST) {
    int32_t chars = NLS_code_aspstxdm(t.sgt) == 11 ? t.len / 2 : t.len;
    if (iopt == 0 && t.len == 0) t.sgt = 0, chars = 0;
    if (chars >= 256) chars = 0;
    const uint16_t sgt16 = static_cast<uint16_t>(t.sgt), len16 = static_cast<uint16_t>(chars);
    std::memcpy(bytes + 2, &sgt16, 2);
    std::memcpy(bytes + attr_len_pos, &len16, 2);
  } else if (t.sgt != sgt0) {
    NLS_code_chgsgt(p, t.sgt);
  }
  if (std::memcmp(before, after, size_t(words) * sizeof(int32_t)) != 0)
    (void)NLS_code_replce_l(p, words, first, after);
  if (t.end1 != end0) NLS_code_chghend1(p, t.end1);
}

}  // namespace

void NLS_code_swap(char* text, int32_t len) {
  for (int32_t i = 0; i + 1 < len; i += 2) std::swap(text[i], text[i + 1]);
}

void NLS_code_chgsgt(ELMPTR ptr, int32_t sgt) { C_mgrpl_chgsgt(ptr, sgt); }
void NLS_code_chghend1(ELMPTR ptr, int32_t end1) { C_mgrpl_chghend1(ptr, end1); }

int32_t NLS_code_replce_l(ELMPTR ptr, int32_t len, int32_t offset, const int32_t* data) {
  return C_mgrpl_replce_l(ptr, len, offset, data) == 0 ? 0 : 1;
}

int32_t NLS_code_cnvmain(int32_t iopt, int32_t mno) { return vgk_nls_convert_model(iopt, mno, nullptr, nullptr); }

int32_t vgk_nls_convert_model(int32_t iopt, int32_t mno, void (*each)(int32_t hp), const VgkHeaderList* texts) {
  const int32_t old_active = MD.amno, old_current = MD.cmno;
  if (C_mltmi_miactv(mno) != 0 || C_mltmi_micrnt(mno) != 0) return -1;
  const int32_t L = NLS_code_getlang();
  WorkBuf buf;
  auto step = [&](int32_t hp) {
    if (each != nullptr) each(hp);
    // The type first: it is in the header being read, while the pointer
    // check reads the data area.
    const ELMPTR p{mno, hp};
    const int32_t gt = C_mgqry_getgt(p);
    if (gt != ELM_TEXT && gt != ELM_ELEMENT_LIST) return;
    int32_t err = 1;
    C_mgqry_ptrchk(p, &err);
    if (err == 0) convert_element(iopt, p, gt, L, buf);
  };
  if (texts != nullptr && texts->usable_for(mno)) {
    for (int32_t k = 0; k < texts->count && texts->hps[k] < MODEL.munint; ++k) step(texts->hps[k]);
  } else {
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) step(hp);
  }
  int32_t rc = 0;
  if (old_active != 0 && C_mltmi_miactv(old_active) != 0) rc = -1;
  if (old_current != 0 && C_mltmi_micrnt(old_current) != 0) rc = -1;
  return rc;
}
