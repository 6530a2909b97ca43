// Character substitution table and font overrides: NLS_ninit_cmptbl,
// NLS_ninit_InitialParm.
//
// Writes STRK.VGCHCMP (cmptbl) and STRK.Font[0..1].Info (InitialParm);
// reads KANJI.
// Invariants:
//   1. STRK.VGCHCMP.Num never exceeds 100; pairs are kept in file order.
//   2. Only lines of exactly two all-digit numbers become pairs.
#include <cstring>

#include "nls_strk.h"
#include "subcore.h"
#include "win/crt.h"

namespace {

// Longest line kept; longer lines are skipped whole.
constexpr size_t kLineMax = 256;
// A row-cell number has at most 5 digits; longer tokens cannot be one.
constexpr size_t kDigitsMax = 9;

// The substitution table lies in directory VGRAPH of drive C.
const char* strk_vgchcmp_path() { return "C:\\VGRAPH\\VGCHCMP.TBL"; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The two numbers of a valid line, or false.
bool cmptbl_parse(const char* line, int32_t out[2]) {
  if (!is_blank(line[0]) && !is_digit(line[0])) return false;
  int n = 0;
  for (const char* p = line; *p;) {
    while (is_blank(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    int32_t v = 0;
    while (*p && !is_blank(*p)) {
      if (!is_digit(*p) || static_cast<size_t>(p - start) == kDigitsMax) return false;
      v = v * 10 + (*p - '0');
      ++p;
    }
    if (n == 2) return false;
    out[n++] = v;
  }
  return n == 2;
}

}  // namespace

int32_t NLS_ninit_cmptbl(void) {
  DT_VGCHCMP& t = STRK.VGCHCMP;
  t.Num = 0;
  VGFILE* f = vgcrt_fopen(strk_vgchcmp_path(), "r");  // text: CR LF and Ctrl-Z handled by the stream
  if (!f) {
    vgk_subcore_note_errno();
    return 1;
  }
  char line[kLineMax + 1];
  size_t len = 0;
  bool too_long = false, eof = false;
  int32_t result = 0;
  while (!eof && t.Num < 100) {
    int c = vgcrt_fgetc(f);
    if (c == EOF) {
      if (vgcrt_ferror(f)) {
        result = 1;
        break;
      }
      eof = true;
    } else if (c == 0x1A) {  // Ctrl-Z ends a text file
      eof = true;
    } else if (c != '\n') {
      if (c == '\r') continue;
      if (len < kLineMax)
        line[len++] = static_cast<char>(c);
      else
        too_long = true;
      continue;
    }
    // End of a line (or of the file with a last unterminated line).
    line[len] = '\0';
    int32_t pair[2];
    if (!too_long && len > 0 && cmptbl_parse(line, pair)) {
      t.Tbl[t.Num][0] = pair[0];
      t.Tbl[t.Num][1] = pair[1];
      ++t.Num;
    }
    len = 0;
    too_long = false;
  }
  vgcrt_fclose(f);
  return result;
}

int32_t NLS_ninit_InitialParm(void) {
  _DT_INFO& f1 = STRK.Font[1].Info;
  _DT_INFO& f0 = STRK.Font[0].Info;
  const _DT_KANJI& k = KANJI;
  if (k.ftorgx_set) f1.CharAdj[0] = k.ftorgx;
  if (k.ftorgy_set) f1.CharAdj[1] = k.ftorgy;
  if (k.ftsclx_set) f1.CharScl[0] = k.ftsclx;
  if (k.ftscly_set) f1.CharScl[1] = k.ftscly;
  if (k.gtorgx_set) f1.GtolAdj[0] = k.gtorgx;
  if (k.gtorgy_set) f1.GtolAdj[1] = k.gtorgy;
  if (k.gtsclx_set) f1.GtolScl[0] = k.gtsclx;
  if (k.gtscly_set) f1.GtolScl[1] = k.gtscly;
  if (k.ccorgx_set) f0.CharAdj[0] = k.ccorgx;
  if (k.ccorgy_set) f0.CharAdj[1] = k.ccorgy;
  if (k.ccsclx_set) f0.CharScl[0] = k.ccsclx;
  if (k.ccscly_set) f0.CharScl[1] = k.ccscly;
  return 0;
}
