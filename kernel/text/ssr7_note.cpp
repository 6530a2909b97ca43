// Note record and control codes: the note record of a text payload, the
// control code of every character, the blocks of a note and the stripping
// of control characters, with the note work area.
//
// Control codes: -1 second character of a two-character control (or FFh),
// 0 blank, 1 ordinary, 2 degree, 3 diameter, 4 decimal point, 5 literal,
// 50 frame separator, 101-107 openers, 201-205 and 207 closers, 301 and 302
// dividers, 999 dot note, 3000 row break, 3001 stacked row, 3002-3006 block
// breaks to kinds 2-6.
//
// Reads SSRPARM (SystemMode, DE, DW), SSRMODE (RCSSR, BoxSize), HCPRM,
// VGHC, R14REG, UNITS; writes SRNBX.flag and DECPSP.flag_decpl.
// Invariants:
//   1. No text byte past Strlen (+ the one section end the tolerance check
//      may add) and no control entry past the note's characters + 1 is touched.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dimsym_blocks.h"
#include "elmtypes.h"
#include "nls_code.h"
#include "ssrmode.h"
#include "ssrnote.h"
#include "ssrparm.h"
#include "subcore.h"
#include "units.h"

namespace {

// Packed angles are signed counts of tenths of a degree, so a stored 900 times this factor gives
// about 1.5708 radians, or 90 degrees.
constexpr double kTenthDegree = 0.00174532925199433;
constexpr double kFar = 1e15;
constexpr int32_t kMinEntries = 513;

bool finite_in_range(double v) { return std::isfinite(v) && v >= -kFar && v <= kFar; }

// Copies the bytes instead of casting the pointer, because fields start at offsets such as 12, 20
// and 28, which are not multiples of 8.
double payload_double(const int32_t* s, int32_t byte) {
  double d;
  std::memcpy(&d, reinterpret_cast<const char*>(s) + byte, sizeof d);
  return d;
}

// Character i of the text: its first byte (0 for a single-byte unit in the
// two-byte form) and second byte.
struct Ch {
  unsigned char hi, lo;
};
Ch char_at(int32_t code_type, const char* s, int32_t i) {
  if (code_type == 2) return {uint8_t(s[2 * i]), uint8_t(s[2 * i + 1])};
  return {0, uint8_t(s[i])};
}
// Strlen counts bytes while the passes index characters; in the two-byte form an odd last byte is
// not counted, so 7 bytes give 3 characters.
int32_t char_count(int32_t code_type, int32_t strlen_) { return code_type == 2 ? strlen_ / 2 : strlen_; }

bool in_stack(int32_t kind) { return kind >= 1 && kind <= 4; }

// Frame kind of separators: 0 with SSRMODE.BoxSize 1, else 1.
int32_t frame_kind() { return SSRMODE.BoxSize == 1 ? 0 : 1; }

// A byte buffer of the kernel allocator kept for the process and grown when
// needed, so that a note costs no allocation.
struct GrowBuf {
  char* p = nullptr;
  int32_t cap = 0;
  // Growing may move the buffer, so a pointer from an earlier call must not be used after a later
  // one. When the allocation fails, p and cap keep their old values.
  char* get(int32_t n) {
    if (n <= cap) return p;
    const int32_t want = std::max(n, 1040);
    char* q = static_cast<char*>(C_subcore_realloc(p, want));
    if (!q) return nullptr;
    p = q;
    cap = want;
    return p;
  }
};
GrowBuf g_literal;  // escaped bytes by position
GrowBuf g_hidden;   // "[" hidden by the stacked-section check

// The two-byte control characters (Shift-JIS) and their codes.
constexpr struct {
  uint16_t sjis;
  int32_t code;
} kDbcsControl[] = {{0x8140, 0}, {0x8149, 2}, {0x8162, 50}, {0x816D, 3001}, {0x816F, 3}, {0x8190, 3000}, {0x8144, 4}};
constexpr int32_t kDbcsControls = int32_t(sizeof kDbcsControl / sizeof kDbcsControl[0]);

// The text-code forms of the two-byte control characters for one text
// subtype. Their conversion asks for the code page, so within the
// classifying pass of a note they are made at the first two-byte character
// and every further character compares against them.
struct DbcsForms {
  bool filled = false;
  int32_t sgt = 0;
  char form[kDbcsControls][2] = {};
  void fill(int32_t subtype) {
    sgt = subtype;
    for (int32_t k = 0; k < kDbcsControls; ++k) {
      const char sj[2] = {char(kDbcsControl[k].sjis >> 8), char(kDbcsControl[k].sjis & 0xFF)};
      // The converted pair is copied out at once, so the table does not depend on how long the
      // converter's result stays valid.
      std::memcpy(form[k], NLS_code_object(subtype, sj), 2);
    }
    filled = true;
  }
};
DbcsForms g_forms;     // kept while g_forms_kept is set
bool g_forms_kept = false;

// Keeps the forms for the length of one classifying pass.
struct DbcsFormsScope {
  // Set only for the outermost scope. A nested scope then neither clears the forms in use nor ends
  // their keeping early; the outermost one drops them, so the next pass converts again.
  bool outer;
  DbcsFormsScope() : outer(!g_forms_kept) {
    if (outer) g_forms_kept = true, g_forms.filled = false;
  }
  ~DbcsFormsScope() {
    if (outer) g_forms_kept = false, g_forms.filled = false;
  }
  DbcsFormsScope(const DbcsFormsScope&) = delete;
  DbcsFormsScope& operator=(const DbcsFormsScope&) = delete;
};

// Withdraws a pending opener: its character becomes ordinary text (code 1) and the slot is
// emptied. An empty slot holds -1, since 0 is a valid character position.
void cancel_box(_DT_NTCHR* NTCHR, int32_t kind, int32_t lane) {
  int32_t& slot = SRNBX.flag[kind][lane];
  if (slot >= 0) NTCHR[slot].CtlCode = 1;
  slot = -1;
}

}  // namespace

// Zero here does not mean empty: SSR_ssr7_PreGetBlockCode has to set the slots to -1 before a pass
// uses them.
constinit SRNBX_BLOCK SRNBX = {};

// Returns the one static work area, which is shared by every caller, so a later, larger request
// can move its arrays. A text of 1000 bytes needs 1002 entries, and one of 100 bytes still gets
// 513. The spare entries and bytes leave room for the section end the tolerance check may add and
// for the preset entry after the last character. A negative or too large size gives nullptr.
SSR_NOTE_WORK* SSR_ssr7_NoteWork(int32_t text_bytes) {
  static SSR_NOTE_WORK work = {nullptr, nullptr, nullptr, 0, 0};
  if (text_bytes < 0) return nullptr;
  const int64_t entries = std::max<int64_t>(kMinEntries, int64_t(text_bytes) + 2);
  const int64_t bytes = int64_t(text_bytes) + 4;
  if (entries > 0x1000000) return nullptr;
  if (entries > work.entries) {
    auto* c = static_cast<_DT_NTCHR*>(C_subcore_realloc(work.chr, int32_t(entries * int64_t(sizeof(_DT_NTCHR)))));
    if (!c) return nullptr;
    // Each new pointer is stored at once because the old block may already be gone. The entry
    // count is raised only after both arrays have grown, so a failure between them leaves a count
    // that both still satisfy.
    work.chr = c;
    auto* b = static_cast<_DT_NTBLK*>(C_subcore_realloc(work.blk, int32_t(entries * int64_t(sizeof(_DT_NTBLK)))));
    if (!b) return nullptr;
    work.blk = b;
    work.entries = int32_t(entries);
  }
  if (bytes > work.text_bytes) {
    auto* t = static_cast<char*>(C_subcore_realloc(work.text, int32_t(std::max<int64_t>(bytes, 1040))));
    if (!t) return nullptr;
    work.text = t;
    work.text_bytes = int32_t(std::max<int64_t>(bytes, 1040));
  }
  return &work;
}

// ---- note record -----------------------------------------------------------------------------

int32_t SSR_ssr7_GetNoteData(const int32_t* string, int32_t ldta, _NTMDL* NOTE) {
  // The fixed part is 16 words (64 bytes), with the text after it; ldta 18 thus leaves 8 text
  // bytes. A return of -1 can leave the record partly filled.
  if (!string || ldta < 16) return -1;
  _NTMDL& n = *NOTE;
  n = {};
  n.Size = payload_double(string, 0);
  n.CoordX = payload_double(string, 12);
  n.CoordY = payload_double(string, 20);
  n.Width = payload_double(string, 28);
  n.SpaceHoriz = payload_double(string, 40);
  n.SpaceVert = payload_double(string, 48);
  n.LineWeight = payload_double(string, 56);
  for (double v : {n.Size, n.Width, n.SpaceHoriz, n.SpaceVert, n.LineWeight})
    if (!finite_in_range(v)) return -1;
  if (n.Size == 0.0) return -1;
  const _DT_DRAWWIN& dw = SSRPARM.DW;
  const _DT_DRAWELM& de = SSRPARM.DE;
  const bool plot = SSRPARM.SystemMode == 2;
  // Plot only: a height within adjsth[1] mm of adjsth[0] mm is replaced by adjsth[2] mm. With
  // values 3.5, 0.1 and 3.0 and one unit per mm, 3.55 becomes 3.0. The comparison ignores the
  // sign, and adjsth[0] of zero turns the replacement off.
  if (plot && VGHC.adjsth[0] != 0.0 &&
      std::fabs(std::fabs(n.Size) - VGHC.adjsth[0] * dw.Units1MM) - UNITS.toler <= VGHC.adjsth[1] * dw.Units1MM)
    n.Size = VGHC.adjsth[2] * dw.Units1MM;

  const uint32_t param = uint32_t(string[2]);
  // Read ahead of the other flags because it decides the scaling here: with ntlmck 1, a note with
  // this bit set skips the ditto factor and is multiplied by dw.Size further down instead.
  const bool scale_bit = ((param >> 16) >> 11) & 1;
  if (SSRMODE.RCSSR[2] && de.NestLevel != 0 && de.ParGt != ELM_DIM_GROUP_3019 && de.ParGt != ELM_DIM_GROUP_3020 &&
      (!scale_bit || HCPRM.ntlmck != 1)) {
    double f = dw.DittoSize;
    // Adds the ratio of the current window's size to that of window 0. A window number outside 0
    // to 4 falls back to window 0, which makes the ratio 1, and the zero test guards the division.
    if (SSRPARM.DittoDisp && (plot || SSRMODE.PreviewDataCreateMode) && SSRWIN.DWWin[0].Size != 0.0)
      f *= SSRWIN.DWWin[SSRPARM.Window >= 0 && SSRPARM.Window <= 4 ? SSRPARM.Window : 0].Size / SSRWIN.DWWin[0].Size;
    n.Size *= f, n.Width *= f, n.SpaceHoriz *= f, n.SpaceVert *= f, n.LineWeight *= f;
  }
  if (HCPRM.ntlmck != 1) n.Size *= HCPRM.ntscal, n.Width *= HCPRM.ntscal, n.SpaceHoriz *= HCPRM.ntscal,
                                  n.LineWeight *= HCPRM.ntscal;

  n.Strlen = 4 * ldta - 64;
  n.StatusMirror = dw.Mirror == 0 ? 0 : ((de.SymbolLevel == 0 || SSRMODE.RCSSR[12]) ? 1 : 2);
  n.StatusFlip = 0;
  // With no parameter word the flags, justification and positions stay at the zeros set above, and
  // the note simply follows the window's angle.
  if (param == 0) {
    n.Angle = dw.Angle;
    n.AngSin = 0.0;
    n.AngCos = 1.0;
  } else {
    // Upper half: bit 11 scale, bit 10 turn, bits 8-9 justification, bits 4-7 and 0-3 the
    // positions. For param 0x05210384 this gives turn 1, justification 1, PosHoriz 2 and PosVert
    // 1, and the lower half, 900, is 90 degrees.
    const uint32_t h = param >> 16;
    n.StatusScale = (h >> 11) & 1;
    n.StatusTurn = (h >> 10) & 1;
    n.StatusJust = (h >> 8) & 3;
    n.PosHoriz = (h >> 4) & 0xF;
    n.PosVert = h & 0xF;
    // The flip takes the place of mirroring: the y coordinate changes sign and StatusMirror is
    // cleared, so VertSize below stays unnegated.
    if (de.NestLevel != 0 && SSRMODE.RCSSR[12] && dw.Mirror && n.StatusTurn == 1) {
      n.CoordY = -n.CoordY;
      n.StatusMirror = 0;
      n.StatusFlip = 1;
    }
    // The cast to int16_t keeps negative angles: 0xFFA6 is -90, that is -9 degrees.
    const double a = int16_t(param & 0xFFFF) * kTenthDegree;
    // In both branches trig equals n.Angle less dw.Angle, so AngSin and AngCos describe the
    // direction relative to the window, while Angle includes it.
    double trig;
    if (n.StatusTurn == 1 && (HCPRM.ntlmck == 1 || (plot && SSRMODE.RCSSR[12]))) {
      n.Angle = a;
      trig = a - dw.Angle;
    } else {
      n.Angle = a + dw.Angle;
      trig = a;
    }
    n.AngSin = trig == 0.0 ? 0.0 : std::sin(trig);
    n.AngCos = trig == 0.0 ? 1.0 : std::cos(trig);
    if (n.StatusScale == 1 && (HCPRM.ntlmck == 1 || (n.StatusFlip && plot && SSRMODE.RCSSR[12])))
      n.Size *= dw.Size, n.Width *= dw.Size, n.SpaceHoriz *= dw.Size, n.SpaceVert *= dw.Size,
          n.LineWeight *= dw.Size;
  }
  // Has to follow the unpacking above, which would otherwise overwrite the forced justification.
  if (R14REG.status[4] && de.ParGt == ELM_COMPOUND && de.ParSGt == 2) n.StatusJust = 1;
  // The low half is the slant in signed tenths of a degree and the top byte the span; 0x02000096
  // gives 15 degrees and span 2.
  const uint32_t slant = uint32_t(string[9]);
  if (slant != 0) {
    n.Slant = int16_t(slant & 0xFFFF) * kTenthDegree;
    n.Span = int32_t(slant >> 24);
  }
  // Derived last, so that both sizes contain every scale factor applied above.
  n.HorizSize = n.SpaceHoriz + n.Width;
  n.VertSize = n.StatusMirror == 2 ? -n.Size : n.Size;
  if (!finite_in_range(n.CoordX) || !finite_in_range(n.CoordY)) return -1;
  // Kept to 1 or 2 because SSR_ssr7_GetBlockCode also uses it as the number of bytes per
  // character.
  n.CodeType = de.CodeType == 2 ? 2 : 1;
  return 0;
}

// ---- control codes -------------------------------------------------------------------------

int32_t SSR_ssr7_GetControlCodeSBCS(const char* string, int32_t* box) {
  // *box remembers the last opener seen here, so that the shared divider and closer bytes get the
  // matching code: after 0x1C, 0x1E gives 302 and 0x1F gives 202. Before any opener it is -1 and
  // both are ordinary. Whether that opener is still pending is checked by the caller.
  switch (uint8_t(string[0])) {
    case 0x03: return 5;
    case 0x09: *box = 1; return 106;
    case 0x16: return 3006;
    case 0x1C: *box = 1; return 102;
    case 0x1D: *box = 0; return 101;
    case 0x1E: return *box == 0 ? 301 : *box == 1 ? 302 : 1;
    case 0x1F: return *box == 0 ? 201 : *box == 1 ? 202 : 1;
    case ' ': return 0;
    case '!': return 2;
    case '$': return 3000;
    case '.':
      // flag_decpl is 0 when points are plain text, 1 while one is looked for and 2 once one was
      // found; later points still return 4.
      if (DECPSP.flag_decpl != 0) {
        DECPSP.flag_decpl = 2;
        return 4;
      }
      return 1;
    case '[': return 3001;
    case '{': return 3;
    case 0x7C: return 50;
    case 0xFF: return -1;
    default: return 1;
  }
}

// Classifies the second character of a control pair, code being the first. The same byte can
// differ by lead: 0x06 is 104 after 0x14 but 107 after 0x15. Unknown pairs are ordinary.
int32_t SSR_ssr7_GetControlCodeSPCS(int32_t code, const char* string) {
  const uint8_t b = uint8_t(string[0]);
  if (code == 0x14) {
    switch (b) {
      case 0x04: return 105;
      case 0x05: return 205;
      case 0x06: return 104;
      case 0x07: return 204;
      case 0x11: return 103;
      case 0x12: return 203;
      case 0x13: return 3005;
      default: return 1;
    }
  }
  switch (b) {
    case 0x01: return 3004;
    case 0x06: return 107;
    case 0x07: return 207;
    case 0x10: return 3002;
    case 0x11: return 3003;
    case 0x1E: return 3001;
    default: return 1;
  }
}

int32_t SSR_ssr7_GetControlCodeDBCS(const char* string) {
  DbcsForms own;
  DbcsForms* forms = g_forms_kept ? &g_forms : &own;
  // Outside a classifying pass the local table is empty, so every such call converts all forms
  // again; within a pass a change of subtype also forces a refill.
  if (!forms->filled || forms->sgt != SSRPARM.DE.SubGt) forms->fill(SSRPARM.DE.SubGt);
  for (int32_t k = 0; k < kDbcsControls; ++k) {
    const char* form = forms->form[k];
    if (form[0] != string[0] || form[1] != string[1]) continue;
    const int32_t code = kDbcsControl[k].code;
    if (code != 4) return code;
    if (DECPSP.flag_decpl == 0) return 1;
    DECPSP.flag_decpl = 2;
    return 4;
  }
  return 1;
}

// Classifies the character at nchar and returns how many characters it used. The result is 2 for a
// control pair, whose second entry is marked -1, and the caller must advance by that number.
int32_t SSR_ssr7_GetControlCode(const _NTMDL* NOTE, const char* String, int32_t nchar, int32_t* ibox,
                                _DT_NTCHR* NTCHR) {
  const int32_t n = char_count(NOTE->CodeType, NOTE->Strlen);
  const Ch c = char_at(NOTE->CodeType, String, nchar);
  int32_t& code = NTCHR[nchar].CtlCode;
  if (c.hi != 0) {
    const char pair[2] = {char(c.hi), char(c.lo)};
    code = (c.hi == 0x20 && c.lo == 0x20) ? 0 : SSR_ssr7_GetControlCodeDBCS(pair);
    return 1;
  }
  if (c.lo == 0x14 || c.lo == 0x15) {
    // A lead without a following single-byte unit cannot form a pair; it becomes ordinary, and the
    // next character is classified on its own.
    if (nchar + 1 >= n) {
      code = 1;
      return 1;
    }
    const Ch next = char_at(NOTE->CodeType, String, nchar + 1);
    if (NOTE->CodeType == 2 && next.hi != 0) {
      code = 1;
      return 1;
    }
    const char second = char(next.lo);
    code = SSR_ssr7_GetControlCodeSPCS(c.lo, &second);
    NTCHR[nchar + 1].CtlCode = -1;
    return 2;
  }
  const char b = char(c.lo);
  code = SSR_ssr7_GetControlCodeSBCS(&b, ibox);
  return 1;
}

int32_t SSR_ssr7_CheckNoteDot(int32_t Strlen, const char* String) {
  // The length is compared first, so a shorter text is never read past its end.
  return (Strlen == 8 && std::memcmp(String, "*[Z[D$@[", 8) == 0) ? 1 : 0;
}

// ---- literal escapes and the stacked-section check -------------------------------------------

void SSR_ssr7_GetLiteralPosition(int32_t CodeType, int32_t* Strlen, char* String, char* Code) {
  // Replaces each escape and its character by one letter, so that the classifying pass sees
  // ordinary text, and keeps the real bytes in Code at the same position. The bytes a, 0x03, [, b
  // become "aAb" with "[" in Code[1] and length 3. Working in place is possible because out never
  // passes i.
  const int32_t len = *Strlen;
  int32_t out = 0;
  if (CodeType == 2) {
    for (int32_t i = 0; i + 1 < len;) {
      if (String[i] == 0 && String[i + 1] == 0x03 && i + 3 < len) {
        Code[out] = String[i + 2], Code[out + 1] = String[i + 3];
        String[out] = char(0x82), String[out + 1] = 0x60;
        out += 2;
        i += 4;
        continue;
      }
      Code[out] = Code[out + 1] = 0;
      String[out] = String[i], String[out + 1] = String[i + 1];
      out += 2;
      i += 2;
    }
  } else {
    for (int32_t i = 0; i < len; ++i) {
      if (String[i] == 0x03) {
        if (i + 1 >= len) break;  // an escape at the very end is dropped
        Code[out] = String[i + 1];
        String[out++] = 'A';
        ++i;
        continue;
      }
      Code[out] = 0;
      String[out++] = String[i];
    }
  }
  *Strlen = out;
}

void SSR_ssr7_PutLiteralPosition(const char* Code, int32_t Strlen, char* String) {
  // Needs the positions left by SSR_ssr7_GetLiteralPosition, so it must run before the blocks are
  // compacted.
  for (int32_t i = 0; i < Strlen; ++i)
    if (Code[i] != 0) String[i] = Code[i];
}

// Closes a stacked section left open at the end of the text and cuts trailing blanks. Escapes must
// still be in the text, so this comes before SSR_ssr7_GetLiteralPosition. "[ab" followed by two
// blanks becomes "[ab" and 0x16, length 4; a text of blanks gets length 0.
void SSR_ssr7_CheckNoteTolerance(int32_t CodeType, char* String, int32_t* Strlen) {
  const int32_t n = char_count(CodeType, *Strlen);
  if (n <= 0) return;
  auto at = [&](int32_t i) { return char_at(CodeType, String, i); };
  auto single = [&](int32_t i, unsigned char b) { Ch c = at(i); return c.hi == 0 && c.lo == b; };
  auto set_single = [&](int32_t i, unsigned char b) {
    if (CodeType == 2) String[2 * i] = 0, String[2 * i + 1] = char(b);
    else String[i] = char(b);
  };
  // 1. "[" right after a literal escape is no stacked row.
  char* hidden = g_hidden.get(n);
  if (!hidden) return;
  std::memset(hidden, 0, size_t(n));
  for (int32_t i = 1; i < n; ++i)
    if (single(i, '[') && single(i - 1, 0x03)) hidden[i] = 1, set_single(i, 'A');
  // 2. Count row starts and section ends; find the last significant character.
  static const char kFullBlank[2] = {char(0x81), 0x40};
  char blank[2];
  std::memcpy(blank, NLS_code_object(SSRPARM.DE.SubGt, kFullBlank), 2);
  // A row start opens a section, and a second row start or a section end closes it, so an odd
  // count means one is still open. A section end as the very first character has nothing to close
  // and is not counted.
  int32_t count = single(0, '[') ? 1 : 0;
  for (int32_t i = 1; i < n; ++i)
    if (single(i, '[') || single(i, 0x16)) ++count;
  int32_t last = -1;
  for (int32_t i = n - 1; i >= 0 && last < 0; --i) {
    const Ch c = at(i);
    const bool is_blank = CodeType == 2 ? ((c.hi == uint8_t(blank[0]) && c.lo == uint8_t(blank[1])) ||
                                           (c.hi == 0 && c.lo == ' '))
                                        : c.lo == ' ';
    if (!is_blank) last = i;
  }
  int32_t end = last + 1;
  if (count % 2 == 1 && last >= 0) {
    // A trailing row start or section end is itself turned into the section end, so nothing is
    // appended: "ab[" becomes "ab" and 0x16. After a lone escape nothing is added either, since
    // the escape would take the new character as its literal.
    if (single(last, '[') || single(last, 0x16)) {
      if (!(SSRPARM.GeometricTextIM && DLM_tin_getmode() == 2)) set_single(last, 0x16);
    } else if (!single(last, 0x03)) {
      set_single(last + 1, 0x16);  // the caller's text has room for one more character
      end = last + 2;
    }
  }
  *Strlen = CodeType == 2 ? 2 * end : end;
  // Bounded by n as well, because end can be n + 1 while hidden has only n entries.
  for (int32_t i = 0; i < end && i < n; ++i)
    if (hidden[i]) set_single(i, '[');
}

// ---- classifying pass ------------------------------------------------------------------------

void SSR_ssr7_ResetBoxControl(int32_t Status, int32_t* BoxCtlNum, _DT_NTCHR* NTCHR) {
  // Ends all boxes of one lane. Openers still pending become ordinary characters, except a
  // separator frame with at least two separators, which is already complete and keeps its codes.
  const int32_t frame = frame_kind();
  for (int32_t k = 0; k < 6; ++k) {
    int32_t& slot = SRNBX.flag[k][Status];
    if (slot < 0) continue;
    if (!(k == frame && BoxCtlNum[Status] > 1)) NTCHR[slot].CtlCode = 1;
    slot = -1;
  }
  BoxCtlNum[Status] = 0;
}

// Classifies the text in one run, pairs the box controls and splits the text into blocks. Openers
// wait in SRNBX.flag by kind and lane until a closer, a break or the end settles them. Lane 1
// serves blocks of kinds 1 to 4 and lane 0 the others, so a box around a stack can stay pending
// while the stack is read.
int32_t SSR_ssr7_PreGetBlockCode(_NTMDL* NOTE, char* String, int32_t* CharNum, _DT_NTCHR* NTCHR,
                                 int32_t* BlkNum, _DT_NTBLK* NTBLK) {
  const int32_t boxtyp = frame_kind();
  DECPSP.flag_decpl = (DECPSP.flag_spacing && SSRPARM.DE.NoteType) ? 1 : 0;
  NTBLK[0] = {0, 0, 0, 0};
  *BlkNum = 1;
  *CharNum = 0;
  int32_t sep_n[2] = {0, 0}, sep_p[2] = {-1, -1};  // separators counted, previous separator
  for (auto& k : SRNBX.flag) k[0] = k[1] = -1;
  int32_t lane = 0, ibox = -1;
  const int32_t n = char_count(NOTE->CodeType, NOTE->Strlen);
  const DbcsFormsScope forms;
  for (int32_t i = 0; i < n;) {
    const int32_t used = SSR_ssr7_GetControlCode(NOTE, String, i, &ibox, NTCHR);
    int32_t& c = NTCHR[i].CtlCode;
    struct {
      int32_t& n;
      int32_t& p;
    } L{sep_n[lane], sep_p[lane]};
    // The last separator so far is always the closer, and each new one rewrites its predecessor.
    // With BoxSize 1, "|a|b|" first gives 101 and 201 for two separators; the third turns the
    // middle one into 301 and becomes 201 itself.
    if (c == 50) {
      int32_t& F = SRNBX.flag[boxtyp][lane];
      bool skip = false;
      if (F >= 0 && L.n == 1) {
        // An explicit opener before the lone separator wins: both separators stay plain and
        // counting restarts. An opener after that separator gives way instead, turning blank while
        // the frame starts at the separator.
        if (F < L.p) {
          L.n = 0;
          skip = true;
        } else {
          NTCHR[F].CtlCode = 0;
          F = L.p;
        }
      }
      if (!skip) {
        ++L.n;
        if (L.n >= 2) {
          c = 201 + boxtyp;
          if (L.n == 2) {
            NTCHR[L.p].CtlCode = SSRMODE.BoxSize == 2 ? 102 : SSRMODE.BoxSize == 3 ? 106 : 101;
            F = L.p;
          } else {
            NTCHR[L.p].CtlCode = 301 + boxtyp;
          }
          // Openers of other kinds that began after the frame's start would cross its edge, so
          // they are withdrawn.
          for (int32_t k = 0; k < 6; ++k)
            if (k != boxtyp && SRNBX.flag[k][lane] > F) cancel_box(NTCHR, k, lane);
        }
        L.p = i;
      }
    } else if (c == 101 || c == 102) {
      if (L.n > 1) SSR_ssr7_ResetBoxControl(lane, sep_n, NTCHR);
      int32_t& slot = SRNBX.flag[c - 101][lane];
      if (slot < 0) {
        L.n = 0;
        slot = i;
      } else {
        c = 1;
      }
    } else if (c >= 103 && c <= 107) {
      // Slots for codes 103 to 107. Code 106 shares slot 1 with 102, so closer 202 ends either; a
      // second opener of a pending kind is ordinary text.
      static const int32_t kind_of[5] = {2, 3, 4, 1, 5};
      int32_t& slot = SRNBX.flag[kind_of[c - 103]][lane];
      if (slot < 0) slot = i;
      else c = 1;
    } else if ((c >= 201 && c <= 206) || c == 207) {
      const int32_t kind = c == 207 ? 5 : c - 201;
      int32_t& slot = SRNBX.flag[kind][lane];
      if (slot < 0) {
        c = 1;
      } else {
        const int32_t at = slot;
        slot = -1;
        // Boxes must nest: openers placed after the one being closed are withdrawn. With 103 at
        // position 2, 104 at 5 and 203 at 8, the one at 5 becomes ordinary. Empty slots hold -1
        // and fall out by the same comparison.
        for (int32_t k = 0; k < 6; ++k) {
          int32_t& other = SRNBX.flag[k][lane];
          if (other <= at) continue;
          if (k == boxtyp && L.n >= 2) other = -1;  // a frame is only freed
          else cancel_box(NTCHR, k, lane);
        }
        if (kind == 0) L.n = 0;
      }
    } else if (c == 301 || c == 302 || c == 306) {
      if (SRNBX.flag[c - 301][lane] < 0) c = 1;
    } else if (c >= 3000 && c <= 3006) {
      _DT_NTBLK& cur = NTBLK[*BlkNum - 1];
      // The break characters belong to neither block: this one ends before them and the next
      // begins after them. Two breaks in a row give a block whose End is below its Begin.
      cur.End = i - 1;
      const int32_t prev = cur.Type;
      int32_t kind = 0, reset = -1;
      // A row break keeps kinds below 5 and otherwise returns to 0. A stacked row opens kind 1, or
      // ends it with kind 6: "x[a[b" gives kinds 0, 1 and 6. Opening a stack resets no lane, so
      // boxes around it survive.
      switch (c) {
        case 3000: kind = prev < 5 ? prev : 0, reset = prev < 5 ? lane : 0; break;
        case 3001: kind = prev == 1 ? 6 : 1, reset = prev == 1 ? 1 : -1; break;
        case 3005: kind = 5, reset = 0; break;
        default: kind = c - 3000, reset = 1; break;
      }
      if (reset >= 0) SSR_ssr7_ResetBoxControl(reset, sep_n, NTCHR);
      NTBLK[*BlkNum] = {kind, i + used, i + used, i + used};
      ++*BlkNum;
      lane = in_stack(kind) ? 1 : 0;
    }
    *CharNum += used;
    i += used;
  }
  NTBLK[*BlkNum - 1].End = n - 1;
  for (int32_t l = 0; l < 2; ++l)
    for (int32_t k = 0; k < 6; ++k) {
      int32_t& slot = SRNBX.flag[k][l];
      if (slot < 0) continue;
      if (!(k == boxtyp && sep_n[l] > 1)) NTCHR[slot].CtlCode = 1;
      slot = -1;
    }
  return 0;
}

int32_t SSR_ssr7_GetBlockCode(_NTMDL* NOTE, char* string, _DT_NTCHR* NTCHR, int32_t* BlockNum, _DT_NTBLK* NTBLK) {
  if (SSR_ssr7_CheckNoteDot(NOTE->Strlen, string)) {
    NTCHR[0].CtlCode = 999;
    NTBLK[0] = {0, 0, 0, 0};
    *BlockNum = 1;
    return 0;
  }
  SSR_ssr7_CheckNoteTolerance(NOTE->CodeType, string, &NOTE->Strlen);
  // Sized after the tolerance check, which may have lengthened the text. If no buffer is available
  // the note gets zero blocks, just like a blank one, and still returns 0.
  char* code = g_literal.get(NOTE->Strlen + 2);
  if (!code) {
    *BlockNum = 0;
    return 0;
  }
  SSR_ssr7_GetLiteralPosition(NOTE->CodeType, &NOTE->Strlen, string, code);
  const int32_t n = char_count(NOTE->CodeType, NOTE->Strlen);
  // Also presets the entry after the last character, so NTCHR needs n + 1 entries.
  for (int32_t i = 0; i <= n; ++i) NTCHR[i] = {1, {0.0, 0.0}};
  int32_t chars = 0;
  SSR_ssr7_PreGetBlockCode(NOTE, string, &chars, NTCHR, BlockNum, NTBLK);
  SSR_ssr7_PutLiteralPosition(code, NOTE->Strlen, string);

  // Trailing blanks leave the last block.
  _DT_NTBLK& last = NTBLK[*BlockNum - 1];
  const bool keep_blanks = SSRPARM.GeometricTextIM && DLM_tin_getmode() == 2;
  if (!keep_blanks)
    while (last.End >= last.Begin && NTCHR[last.End].CtlCode == 0) --last.End;
  if (*BlockNum == 1 && last.End < last.Begin) {
    *BlockNum = 0;
    return 0;
  }
  // Compaction of each block: drawn characters stay, marks become blanks.
  const int32_t w = NOTE->CodeType;
  // Only the text moves; NTCHR keeps its original positions. For 0x1D, a, 0x1F the codes 101, 1,
  // 201 leave just "a" at Begin, so CEnd equals Begin while End is Begin + 2. An empty block gets
  // CEnd of Begin - 1.
  for (int32_t b = 0; b < *BlockNum; ++b) {
    _DT_NTBLK& blk = NTBLK[b];
    int32_t kept = 0;
    for (int32_t i = blk.Begin; i <= blk.End; ++i) {
      const int32_t c = SSR_ssr7_KeptCode(NTCHR[i].CtlCode);
      char* dst = string + w * (blk.Begin + kept);
      if (c == 1) {
        // A kept character moves down by whole characters: the unit is
        // copied byte by byte (one or two), never over itself.
        const char* src = string + w * i;
        dst[0] = src[0];
        if (w == 2) dst[1] = src[1];
      } else if (c == 2) {
        if (w == 2) dst[0] = 0, dst[1] = ' ';
        else dst[0] = ' ';
      }
      kept += c != 0;
    }
    blk.CEnd = blk.Begin + kept - 1;
  }
  return 0;
}

// 1 keeps the character, 2 leaves a blank in its place and 0 removes it without using a position.
// Escaped characters count as ordinary here, so their restored bytes are kept.
int32_t SSR_ssr7_KeptCode(int32_t code) {
  switch (code) {
    case 0: case 1: case 4: case 50: return 1;
    case 2: case 3: case 5: case 102: case 103: case 106: case 202: case 203: case 302: case 999: return 2;
    default: return 0;
  }
}
