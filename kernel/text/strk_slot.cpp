// Font slots and glyph strokes: the slot services of the start-up, the slot
// choice per text (NLS_strk_setcode), the glyph code of a character
// (NLS_code_cvtcode with the substitution table) and the glyph strokes of
// each font type, of tolerance symbols and of the built-in ASCII font.
//
// Reads and writes STRK (Current, CurCode, CurSGT, Font[].Info.Type); reads
// VGCHAR1, VGCHCMP, GeoFont, the font data of the slots, VGFILE.
// Invariants:
//   1. No glyph read goes past a record, a font held in memory or the
//      tolerance font's buffer.
//   2. At most NLS_STRK_MAX_POINTS points (tolerance records) are written.
#include <cstring>

#include "nls_code.h"
#include "nls_ninit.h"
#include "nls_strk.h"
#include "nls_strk_slot.h"
#include "strkcache.h"

namespace {

// The failure codes are negative so that they cannot be taken for a point count, where 0 means
// nothing to draw.
constexpr int32_t kNoGlyph = -1004;
constexpr int32_t kBadType = -1003;
constexpr int32_t kUnusable = -12;

// Joins the bytes one by one, so neither alignment nor host byte order matters; two bytes must be
// readable at p.
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Writes point n as four doubles x, y, 0, pen, where pen 0 moves and 1 draws. The caller keeps n
// below the room in buf.
void put_point(double* buf, int32_t n, double x, double y, double pen) {
  double* p = buf + 4 * n;
  p[0] = x, p[1] = y, p[2] = 0.0, p[3] = pen;
}

// Type 0: the stroke table through its cache.
int32_t glyph_stroke_table(int32_t g, double* buf) { return strk_glyph_points(g, buf); }

// Type 2: a stroke-font set; strokes are a byte count and x, y byte pairs.
int32_t glyph_kst(const _DT_FONT& f, int32_t g, double* buf) {
  // Static, so each call overwrites the record of the call before.
  static unsigned char rec[1024];
  // The handle and the other arguments are passed by address, so they are copied to locals and the
  // const slot is not handed out.
  int64_t handle = f.data.kst.waptr;
  int32_t formrq = 1, code = NLS_code_SJIStoJEF(g), bytknd = 0, bufln = sizeof rec, atr = 0;
  const int32_t len = stread_(&handle, &formrq, &code, &bytknd, rec, &bufln, &atr);
  if (len < 4) return 0;
  // The length at byte 2 counts from byte 4. The smaller of that end and the bytes read wins: a
  // length of 60 in 100 bytes read ends at 64.
  const int32_t end = 4 + le16(rec + 2) < len ? 4 + le16(rec + 2) : len;
  int32_t n = 0;
  for (int32_t pos = 4; pos + 2 <= end && n < NLS_STRK_MAX_POINTS;) {
    const int32_t m = le16(rec + pos);
    pos += 2;
    if (pos + m > end) break;  // a stroke running past its record ends the glyph
    // The first pair of a stroke is a move and the rest are drawn, so a count of 6 gives one move
    // and two lines. The odd last byte of an uneven count makes no point, but is still skipped
    // below.
    for (int32_t k = 0; k + 1 < m && n < NLS_STRK_MAX_POINTS; k += 2, ++n)
      put_point(buf, n, rec[pos + k] / f.Info.Xdot, rec[pos + k + 1] / f.Info.Ydot, k == 0 ? 0.0 : 1.0);
    pos += m;
  }
  return n;
}

// Type 3: vector font or user-defined characters.
int32_t glyph_vss(const _DT_FONT& f, int32_t g, double* buf) {
  int32_t cell = 0;
  // Picks both the file and the cell: 1 means the user-defined characters, 0 the vector font, and
  // a negative result no cell.
  const int32_t which = NLS_strk_sjtos(f.data.vss.vss_version, g, &cell);
  if (which < 0) return kNoGlyph;
  const unsigned char* data = which == 1 ? f.data.vss.gaiji_data : f.data.vss.vsskj_data;
  // Must follow the same choice as data, because strk_vss_glyph bounds its reads by this size.
  const int32_t size = which == 1 ? f.data.vss.gaiji_size : f.data.vss.vsskj_size;
  return strk_vss_glyph(data, size, cell, f.Info.Xdot, f.Info.Ydot, buf, NLS_STRK_MAX_POINTS);
}

// Type 4: outline set "032"; pairs up to (0x00, 0xFF), bit 7 of x a move.
int32_t glyph_csf032(const _DT_FONT& f, int32_t g, double* buf) {
  static unsigned char rec[512];
  int32_t code = g;
  const int32_t len = NLS_ninit_csfread(&code, f.data.csc.csc_data, rec, sizeof rec);
  if (len <= 0) return 0;
  int32_t n = 0;
  // Pairs start after the first four bytes, and a lone last byte is not read as a pair.
  for (int32_t pos = 4; pos + 1 < len && n < NLS_STRK_MAX_POINTS; pos += 2) {
    const unsigned char a = rec[pos], b = rec[pos + 1];
    // Tested before the point is stored, or the end mark would be drawn as the point (0, 255).
    if (a == 0x00 && b == 0xFF) break;
    // The low seven bits of the first byte are x: 0x90, 0x20 is a move to (16, 32) before the
    // division by Xdot and Ydot.
    put_point(buf, n++, (a & 0x7F) / f.Info.Xdot, b / f.Info.Ydot, (a & 0x80) ? 0.0 : 1.0);
  }
  return n;
}

// Type 5: outline set "256", flattened; equal consecutive points dropped.
int32_t glyph_csf256(const _DT_FONT& f, int32_t g, double* buf) {
  static unsigned char rec[NLS_CSF_FLAT_MAX];
  int32_t code = g;
  int32_t len = NLS_ninit_csfread(&code, f.data.csc.csc_data, rec, sizeof rec);
  if (len <= 0) return 0;
  // The outline is flattened within rec, and the returned length replaces the old one as the limit
  // of the loop below.
  len = NLS_ninit_csfread_BEZE(rec, len);
  if (len <= 0) return 0;
  // Copies through memcpy, as a byte buffer may not be read through a uint16_t pointer; the word
  // is in host byte order, unlike le16.
  auto word = [&](int32_t at) {
    uint16_t w;
    std::memcpy(&w, rec + at, 2);
    return w;
  };
  // The start value counts as a previous point, so a first point at (255, 255) is dropped too.
  int32_t n = 0, px = 255, py = 255;
  for (int32_t pos = 16; pos + 1 < len && n < NLS_STRK_MAX_POINTS;) {
    const uint16_t xw = word(pos);
    // This word stands alone: only two bytes are skipped, and the next word is again tested as an
    // x.
    if (xw == 0x00FF) {
      pos += 2;
      continue;
    }
    if (pos + 3 >= len) break;
    const uint16_t yw = word(pos + 2);
    pos += 4;
    const int32_t x = xw & 0x3FFF, y = yw & 0x3FFF;
    // The comparison ignores the flag bits, so a repeated position is dropped even if it is marked
    // as a move.
    if (x == px && y == py) continue;
    px = x, py = y;
    // A move needs bit 15 set in x and clear in y: 0x8010, 0x0020 moves to (16, 32), while 0x8010,
    // 0x8020 draws to it.
    const double pen = ((xw & 0x8000) && !(yw & 0x8000)) ? 0.0 : 1.0;
    put_point(buf, n++, x / f.Info.Xdot, y / f.Info.Ydot, pen);
  }
  return n;
}

// Row-cell number of the substitution table applied to a Shift-JIS code
// (first byte in the low-order byte).
int32_t substitute(int32_t code) {
  const DT_VGCHCMP& t = STRK.VGCHCMP;
  // The table applies only when it has entries and either the language or the font kind is 1;
  // otherwise the code passes unchanged.
  if (t.Num <= 0 || (NLS_code_getlang() != 1 && NLS_code_nltype_getfont() != 1)) return code;
  int32_t p = code, q = 0;
  if (C_sjcvtktn(1, &p, &q) != 0) return code;
  // The first matching row wins, and at most 100 rows are searched whatever Num says.
  for (int32_t k = 0; k < t.Num && k < 100; ++k) {
    if (t.Tbl[k][0] != q) continue;
    int32_t r = t.Tbl[k][1];
    int32_t out = 0;
    // A replacement that is no valid row and cell keeps the original code.
    return C_sjcvtktn(2, &out, &r) == 0 ? out : code;
  }
  return code;
}

// The first byte of a unit held with its first byte in the low-order byte.
int32_t unit_of(int32_t first, int32_t second) { return (first & 0xFF) | (second & 0xFF) << 8; }

}  // namespace

// ---- slot services ------------------------------------------------------------------------

_DT_FONT* NLS_strk_GetFontPointer(void) { return STRK.Current == 0 ? &STRK.Font[0] : &STRK.Font[1]; }

// Type 0 goes to slot 0, which leaves slot 1 and its type alone; every other type selects slot 1.
int32_t NLS_strk_SetFontType(int32_t type) {
  if (type == 0) {
    STRK.Font[0].Info.Type = 0;
    STRK.Current = 0;
    return 0;
  }
  STRK.Current = 1;
  if (type >= 1 && type <= 5) {
    STRK.Font[1].Info.Type = type;
    return 0;
  }
  // A bad type still leaves slot 1 current. Its type -1 then reaches the default case of
  // NLS_strk_GetStrokeData, which yields no points.
  STRK.Font[1].Info.Type = -1;
  return kBadType;
}

// ---- slot choice -------------------------------------------------------------------------

// The default state: the current language's native code on slot 0 (slot 2
// for language 2 with font kind 2 and the second slot loaded).
void NLS_strk_setdflt(void) {
  const int32_t lang = NLS_code_getlang();
  // A negative code marks native text, which NLS_code_cvtcode must convert before a glyph is
  // looked up.
  STRK.CurCode = -lang;
  STRK.CurSGT = lang == 1 ? 10 : 14;
  STRK.Current = (lang == 2 && NLS_code_nltype_getfont() == 2 && STRK.Font[1].InitialFlag > 0) ? 2 : 0;
}


int32_t NLS_strk_setcode(int32_t sgt, int32_t end1) {
  // These values restore the default state and ignore end1.
  if (sgt == 10 || sgt == 11 || sgt == 14 || sgt == 15 || sgt == 20 || sgt == 24) {
    NLS_strk_setdflt();
    return 0;
  }
  STRK.CurCode = end1 != 0 ? end1 : NLS_code_getlang();
  STRK.CurSGT = sgt;
  const int32_t k = NLS_code_nltype_getfont();
  // A flag of -1 counts as loaded here, unlike in NLS_strk_setdflt; the slot is then chosen and
  // NLS_strk_GetStrokeData answers kUnusable.
  const bool loaded = STRK.Font[1].InitialFlag != 0;
  // Current 1 and 2 both lead to Font[1]; the number tells the code functions which character set
  // to apply.
  if (STRK.CurCode == 1 && (k == 0 || k == 1) && loaded) STRK.Current = 1;
  else if (STRK.CurCode == 2 && k == 2 && loaded) STRK.Current = 2;
  else STRK.Current = 0;
  return 0;
}

// Converts str in place and returns 1, or returns 0 with str untouched. It relies on the state
// left by NLS_strk_setcode.
int32_t NLS_strk_cvtfnt(char* str, int32_t len) {
  const int32_t k = NLS_code_nltype_getfont();
  const int32_t s = STRK.CurSGT;
  // Taken together, the tests pass only for font kind 1, code 1 and slot 1. The default state
  // fails them, since its CurCode is -1 or another negative language.
  if (k == 0 || k != STRK.CurCode || (s != 12 && s != 13 && s != 22) || STRK.Current != 1 || STRK.CurCode != 1)
    return 0;
  (void)NLS_code_cvtall(1, str, -1, str, len);
  return 1;
}

// ---- glyph code --------------------------------------------------------------------------

int32_t C_sjcvtktn(int32_t type, int32_t* p, int32_t* q) {
  // Type 1 turns a Shift-JIS code with its first byte low into row * 100 + cell, and type 2
  // reverses it. For 0x9F88 the lead is 0x88 and the trail 0x9F, lowered to 158; row is 2 * 7 + 2
  // = 16 and cell 158 - 157 = 1, giving 1601.
  if (type == 1) {
    const int32_t lead = *p & 0xFF;
    int32_t trail = (*p >> 8) & 0xFF;
    // Shift-JIS has no trail byte 0x7F, so the trails above it move down by one to close the gap.
    if (trail > 0x7E) trail -= 1;
    const int32_t row = 2 * (lead - (lead > 0x9F ? 0xC1 : 0x81)) + (trail >= 0x9E ? 2 : 1);
    const int32_t cell = (row & 1) ? trail - 63 : trail - 157;
    // Also catches bad lead and trail bytes, whose row or cell falls out of range; *q is then left
    // unwritten.
    if (row < 1 || row > 120 || cell < 1 || cell > 94) return 1;
    *q = row * 100 + cell;
    return 0;
  }
  if (type == 2) {
    const int32_t row = *q / 100, cell = *q % 100;
    if (row < 1 || row > 120 || cell < 1 || cell > 94) return 1;
    int32_t trail = cell + ((row & 1) ? 63 : 157);
    if (trail > 0x7E) trail += 1;
    // Rows above 62 continue in the second block of lead bytes: row 62 gives 0x9F and row 63 gives
    // 0xE0.
    const int32_t lead = (row - 1) / 2 + (row > 62 ? 0xC1 : 0x81);
    *p = unit_of(lead, trail);
    return 0;
  }
  return 1;
}

int32_t NLS_code_chcmp(int32_t code) { return substitute(code); }

// lcode has its first byte low, but the result has it high: 0x9F88 comes back as 0x889F if nothing
// is substituted. A result of 0 means there is nothing to draw. The first argument is not used.
int32_t NLS_code_cvtcode(int32_t, int32_t lcode) {
  int32_t first = lcode & 0xFF, second = (lcode >> 8) & 0xFF;
  char unit[2];
  auto load = [&](uint16_t v) { first = v & 0xFF, second = v >> 8; };
  // A zero first byte means a single-byte character in the second, which a VGCHAR1 table maps to a
  // two-byte code.
  if (first == 0) {
    int32_t L = STRK.CurCode < 0 ? -STRK.CurCode : STRK.CurCode;
    // The L > 7 test must come first, since it keeps the table index in range.
    if (L > 7 || STRK.VGCHAR1[L].Initial == 0) L = NLS_code_getlang();
    if (L < 0 || L > 7) L = 0;
    if (STRK.Current == 0 && L == 1) load(STRK.VGCHAR1[0].Table[second]);
    else if (STRK.Current == 2) load(STRK.VGCHAR1[1].Table[second]), STRK.CurCode = -2;
    else load(STRK.VGCHAR1[L].Table[second]);
  } else if (STRK.CurCode < 0 && STRK.Current == 0) {
    unit[0] = static_cast<char>(first), unit[1] = static_cast<char>(second);
    (void)NLS_code_cvtall(STRK.CurCode, unit, -STRK.CurCode, unit, 2);
    first = uint8_t(unit[0]), second = uint8_t(unit[1]);
  }
  // On slot 2 a native code is first converted to code 2. The single-byte branch above has set
  // CurCode to -2, so its table value is converted as well, and that setting outlasts the call.
  if (STRK.Current == 2) {
    unit[0] = static_cast<char>(first), unit[1] = static_cast<char>(second);
    if (STRK.CurCode == -2) (void)NLS_code_cvtall(-2, unit, 2, unit, 2);
    NLS_code_ccspc(unit, unit, 2);
    first = uint8_t(unit[0]), second = uint8_t(unit[1]);
  }
  if (STRK.Current == 1) {
    const int32_t c = substitute(unit_of(first, second));
    first = c & 0xFF, second = (c >> 8) & 0xFF;
    // 0x81 0x40 is the Shift-JIS wide space, which has no strokes. The test follows the
    // substitution, so a character replaced by the space is blank too.
    if (first == 0x81 && second == 0x40) return 0;
  } else if (first == 0x41 && second == 0x40) {
    return 0;
  }
  return first << 8 | second;
}

// Takes the code with its first byte high, as NLS_code_cvtcode returns it. The result is 0 for the
// font itself, 1 for the user-defined characters and -1 for no cell.
int32_t NLS_strk_sjtos(int32_t vss_version, int32_t sjis, int32_t* scode) {
  const int32_t lead = (sjis >> 8) & 0xFF, trail = sjis & 0xFF;
  *scode = 0;
  if (trail < 0x40 || trail > 0xFC || trail == 0x7F) return -1;
  // Numbers the 188 valid trails without the gap at 0x7F: 0x7E gives 62, 0x80 gives 63 and 0xFC
  // gives 187.
  int32_t t = trail < 0x80 ? trail - 0x40 : trail - 0x41;
  int32_t result = 0, index = 0;
  if (STRK.Current == 2) {
    // On slot 2 the leads 0x81 to 0xE8 fill blocks 0 to 103, and 0xF7 carries on at 104.
    if (lead >= 0x81 && lead <= 0xE8) index = lead - 0x81;
    else if (lead == 0xF6 && t >= 94) result = 1, index = 3, t -= 94;
    else if (lead >= 0xF7 && lead <= 0xFC) index = lead - 0x8F;
    else return -1;
  } else if (lead >= 0xF0 && lead <= 0xF2) {
    result = 1, index = lead - 0xF0;
  } else if (lead == 0xF3 && t <= 93) {
    // Only the lower half of 0xF3 is user-defined, so those cells run from 0 to 3 * 188 + 93 =
    // 657.
    result = 1, index = 3;
  } else if ((lead == 0xF3) || (lead >= 0xEB && lead <= 0xEF) || (lead >= 0xF4 && lead <= 0xF9)) {
    // Only a version 1 font has cells for these leads.
    if (vss_version != 1) return -1;
    index = lead - 0xC1;
  } else if (lead >= 0x81 && lead <= 0x9F) {
    index = lead - 0x81;
  } else if (lead >= 0xE0 && lead <= 0xEA) {
    index = lead - 0xC1;
  } else if (lead >= 0xFA && lead <= 0xFC) {
    // Without version 1 these leads follow directly on 0xEA: that is block 41 and 0xFA is 42. In
    // version 1 the extra leads lie between, so 0xFA is 57.
    index = vss_version == 1 ? lead - 0xC1 : lead - 0xD0;
  } else {
    return -1;
  }
  *scode = index * 188 + t;
  return result;
}

// ---- glyph strokes -----------------------------------------------------------------------

int32_t NLS_strk_GetStrokeData(int32_t lcode, double* buf) {
  const _DT_FONT* f = NLS_strk_GetFontPointer();
  // Checked before the code conversion, which can change CurCode.
  if (f->InitialFlag == -1) return kUnusable;
  const int32_t g = NLS_code_cvtcode(0, lcode);
  if (g == 0) return kNoGlyph;
  switch (f->Info.Type) {
    case 0: return glyph_stroke_table(g, buf);
    // NLS_strk_SetFontType accepts type 1, but no strokes can be drawn for it here.
    case 1: return kBadType;
    case 2: return glyph_kst(*f, g, buf);
    case 3: return glyph_vss(*f, g, buf);
    case 4: return glyph_csf032(*f, g, buf);
    case 5: return glyph_csf256(*f, g, buf);
    default: return 0;
  }
}

// Each record is pen, x, y: three doubles in another order than put_point uses, with coordinates
// not divided by a body size. The last argument is not used.
int32_t NLS_strk_GetStrokeGeotol(int32_t code, double* stkdta, int32_t) {
  const unsigned char* font = STRK.GeoFont;
  if (font == nullptr || (code & 0xFF) != 0x02) return 0;
  // The character's second byte selects within block 0x0200: code 0x4102 gives index 0x0241.
  const int32_t index = 0x0200 | ((code >> 8) & 0xFF);
  const int64_t size = NLS_GEOFONT_BYTES;
  const int32_t max = le16(font);
  // Checks the index and the whole offset table before an entry is read.
  if (index > max || 2 + 4 * (int64_t(max) + 1) > size) return 0;
  const unsigned char* o = font + 2 + 4 * index;
  const int32_t offset = static_cast<int32_t>(uint32_t(o[0]) | uint32_t(o[1]) << 8 | uint32_t(o[2]) << 16 |
                                              uint32_t(o[3]) << 24);
  if (offset < 0) return 0;
  // Offsets count from the end of the offset table; 64 bits keep a large offset from overflowing
  // before the size check.
  const int64_t at = 2 + 4 * (int64_t(max) + 1) + offset;
  if (at + 2 > size) return 0;
  // The record length includes its own two bytes, and a record running past the font is cut at its
  // end.
  const int64_t end = at + le16(font + at) < size ? at + le16(font + at) : size;
  int32_t n = 0, px = 0, py = 0;
  bool pen = false, relative = false;
  for (int64_t i = at + 2; i < end && n < NLS_STRK_MAX_POINTS;) {
    const unsigned char b = font[i];
    // A byte with bit 7 set changes only the mode, which holds until the next such byte: 0xA0
    // draws to absolute positions, 0xB0 draws by steps.
    if (b & 0x80) {
      pen = (b & 0x20) != 0;
      relative = (b & 0x10) != 0;
      ++i;
      continue;
    }
    if (i + 1 >= end) break;
    int32_t x = font[i], y = font[i + 1];
    i += 2;
    if (relative) {
      // Steps are seven-bit signed numbers: 0x05 is +5 and 0x7F is 127 - 128 = -1. The first step
      // counts from (0, 0).
      x = px + ((x & 0x40) ? x - 128 : x);
      y = py + ((y & 0x40) ? y - 128 : y);
    }
    double* r = stkdta + 3 * n++;
    r[0] = pen ? 1.0 : 0.0, r[1] = x, r[2] = y;
    px = x, py = y;
  }
  return n;
}

// Codes outside 33 to 105 have no strokes. pos needs room for two integers per point.
int32_t NLS_strk_GetStrokeAscii(int32_t code, int32_t* pos) {
  if (code < 33 || code > 105) return 0;
  const unsigned char* e = StrokeAscii[code - 33];
  const int32_t n = e[0];
  for (int32_t i = 0; i < n; ++i) {
    // Each byte packs one point, high half first: 0x4A becomes 4, 10.
    pos[2 * i] = e[1 + i] >> 4;
    pos[2 * i + 1] = e[1 + i] & 0x0F;
  }
  return n;
}

// Font type of the default font: always the built-in stroke font.
int32_t NLS_strk_GetDefaultFontType(void) { return 0; }
