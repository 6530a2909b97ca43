// Word order and note padding of model images, shared by the reader and
// the writer: the word-order mode (C_cvt_encmode), the word reversal of the
// data area (C_cvt_encode) and the padding of notes (C_cvt_vtmax).
//
// Reads and writes DWIO.encode_mode; C_cvt_encode keeps the saved area
// pointer and its reversed copy between the calls 0 and 1; C_cvt_vtmax
// changes the notes of the current model in place.
#include "ckarith.h"
#include "dwgfile.h"
#include "elmtypes.h"
#include "subcore.h"
#include <algorithm>
#include <cstring>

extern "C" {

int32_t C_cvt_encmode(int32_t flg) {
  if (flg == 0 || flg == 1) {
    DWIO.encode_mode = flg;
    return 0;
  }
  return DWIO.encode_mode;
}

int32_t C_cvt_encode(int32_t id, int32_t** area, int32_t len) {
  static int32_t* saved = nullptr;
  static int32_t* copy = nullptr;
  if (!area) return 0;
  if (id == 0) {
    if (len < 0) return 0;
    const int32_t bytes = vgk_alloc_bytes(std::max(len, int32_t(1)), 4);
    auto* p = bytes < 0 ? nullptr : static_cast<int32_t*>(C_subcore_malloc(bytes));
    if (!p) return 1;
    for (int32_t k = 0; k < len; ++k) p[k] = (*area)[len - 1 - k];
    saved = *area;
    copy = p;
    *area = p;
    return 0;
  }
  if (id == 1) {
    if (copy && *area == copy) {
      C_subcore_free(copy);
      *area = saved;
    }
    copy = saved = nullptr;
    return 0;
  }
  if (id == 2 || id == 4) {
    int32_t* a = *area;
    if (!a || len < 2) return 0;
    uint32_t w0 = uint32_t(a[0]), w1 = uint32_t(a[1]);
    if (id == 4) {
      w0 = __builtin_bswap32(w0);
      w1 = __builtin_bswap32(w1);
    }
    if ((w0 == 37 || w0 == 38) && w1 == 1) return 0;
    std::reverse(a, a + len);
    return 0;
  }
  return 0;
}

}  // extern "C"

namespace {

// The padding of note hp of the current model (flag 1: trailing blanks
// become '[' before a save; 0: back after a load, and the words the text no
// longer needs become a free block). Anything else than a note with a sane
// block is left.
void vtmax_note(int32_t hp, int32_t flag) {
  if (vgk_elm_type(hp) != ELM_TEXT || vgk_elm_subtype(hp) != 4) return;
  const int32_t a = vgk_h4(hp + HW_DATA1);
  if (a < 1 || a >= MODEL.mdatao || vgk_d4(a + 1) != hp) return;
  const int32_t blen = vgk_d4(a);
  if (blen < 2 + 16 || int64_t(a) + blen > MODEL.mdatao || a + blen - 1 > MD4D.len) return;
  const int32_t twords = blen - 2 - 16;
  const uint32_t w9 = uint32_t(vgk_d4(a + 2 + 9));
  const int32_t pad = int32_t((w9 >> 16) & 0xFFu);
  if (pad > 3 || pad > twords * 4) return;
  char* text = reinterpret_cast<char*>(&MD4D.base[a + 2 + 16 - 1]);
  const int32_t n = twords * 4 - pad;
  if (flag == 1) {
    for (int32_t k = n - 1; k >= 0 && text[k] == ' '; --k) text[k] = '[';
    return;
  }
  int32_t len = n;
  while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == 0)) --len;
  if (!(len == 8 && std::memcmp(text, "*[Z[D$@[", 8) == 0)) {
    for (int32_t k = len - 1; k >= 0 && text[k] == '['; --k) text[k] = ' ';
  }
  const int32_t nw = (len + 3) / 4;
  for (int32_t k = len; k < nw * 4; ++k) text[k] = 0;
  const int32_t npad = (4 - len % 4) % 4;
  vgk_d4_put(a + 2 + 9, int32_t((w9 & ~0x00FF0000u) | (uint32_t(npad) << 16)));
  const int32_t saved = twords - nw;
  if (saved > 0) {
    vgk_d4_put(a, blen - saved);
    const int32_t f = a + blen - saved;
    if (saved == 1) {
      vgk_d4_put(f, 0);
    } else {
      vgk_d4_put(f, saved);
      vgk_d4_put(f + 1, 0);
      for (int32_t k = 2; k < saved; ++k) vgk_d4_put(f + k, 0);
    }
  }
}

}  // namespace

extern "C" {

int32_t C_cvt_vtmax(int32_t flag) {
  if (!vgk_model_valid(MD.cmno) || (flag != 0 && flag != 1)) return 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += 12) vtmax_note(hp, flag);
  return 0;
}

void vgk_cvt_vtmax_note(int32_t hp) { vtmax_note(hp, 0); }

}  // extern "C"
