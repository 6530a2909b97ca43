// Dimension text assembly: the prefix table, the text of a new dimension
// (value, tolerance, labels, secondary value), the text member's creation,
// and the split of a text member into its parts and their join.
//
// Reads DMDTA, DMDEF, DMCM2, VGPF2 (dimension text sizes); writes DMSPC.u1,
// DMTXT and KANJI.putsgt.
// Layout of a dimension text: prefix (iblnk bytes), text1 = 0xFF value
// 0xFF, text2, [separator and blanks, text3 = 0xFF value 0xFF, text4]. In a
// two-byte text each mark is the pair 0x00 0xFF.
// Invariants:
//   1. No part is written past its field (text1, text3, text4 78 bytes,
//      text2 and the whole text 512); a part that does not fit makes the
//      split incomplete, and a join after it writes nothing.
//   2. Split and join of an unchanged text give the same bytes.
#include "cptxt.h"
#include "dimension.h"
#include "dimtext_int.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_kjchng.h"
#include "nls_strk.h"

#include <algorithm>
#include <cstring>

namespace {

using Part = dimtext::Buf<78>;
using Long = dimtext::Buf<512>;
constexpr char kMark = '\xFF';

bool is_lead(char c) { return NLS_code_sjischk(uint8_t(c)) != 0; }

// Prefix table entry (1 to 16, 0 none) of a kind under standards 2 to 6.
int32_t prefix_entry(int32_t kind, int32_t item) {
  switch (kind) {
    case 3:
      switch (item) {
        case 5: return 5;
        case 6: return 6;
        case 4: return 4;
        case 8: return 8;
        case 10: return 12;
        default: return 3;
      }
    case 9: case 17: case 19: case 21: case 33: case 35: return item == 3 ? 14 : 9;
    case 12: return 8;
    case 14: case 15: case 25: case 42: case 44: case 46: return 5;
    case 16: case 26: case 43: case 45: case 47: return 6;
    case 18: case 20: case 22: case 34: case 36: return 10;
    case 27: case 31: case 32: return 11;
    case 28: case 38: return 2;
    case 29: return 3;
    case 30: case 37: return 1;
    case 39: return item == 4 ? 4 : 3;
    case 40: return 4;
    case 41: return 7;
    default: return (kind >= 1 && kind <= 16) ? kind : 0;
  }
}

template <int32_t N>
void set_part(int32_t* n, char* field, const dimtext::Buf<N>& b) {
  std::memcpy(field, b.b, size_t(b.n));
  *n = b.n;
}

void add_label(Long& t, int32_t which) {
  char lab[17] = {};
  int32_t n = 0;
  C_fkdm2_usrtxt(which, lab, &n);
  t.add(lab, std::min(n, int32_t(16)));
}

template <int32_t N>
void add_value(dimtext::Buf<N>& t, int32_t iopt, double v, int32_t decpl) {
  char s[100];
  int32_t n = 0;
  C_utdim_dimtxt(iopt, v, decpl, s, &n);
  t.add(s, n);
}

// A value part zero-suppressed with the current mode.
void add_suppressed(Long& out, const Part& p) {
  char s[80];
  int32_t n = p.n;
  std::memcpy(s, p.b, size_t(n));
  C_utdim_dsply0(DMCM2.mode, &n, s);
  out.add(s, n);
}

// Converts a text between the single-byte and the two-byte form (kjchng 3
// or 4) into out; bounded by 512 bytes.
void convert(int32_t opt, const char* s, int32_t n, Long& out) {
  char buf[1024] = {};
  n = std::clamp(n, int32_t(0), int32_t(512));
  std::memcpy(buf, s, size_t(n));
  C_func1_kjchng(opt, buf, &n);
  out.add(buf, std::clamp(n, int32_t(0), int32_t(512)));
}

}  // namespace

int32_t get_insrtc(int32_t len, const char* string) {
  int32_t count = 0;
  for (int32_t i = 0; i < len; ++count) i += (is_lead(string[i]) && i + 1 < len) ? 2 : 1;
  return count;
}

int32_t chg_insrtc(int32_t ilen, int32_t* len, char* string) {
  if (ilen < 1) return 0;
  ilen = std::min(ilen, *len);
  bool has_lead = false;
  for (int32_t i = 0; i < ilen; ++i) has_lead = has_lead || is_lead(string[i]);
  if (!has_lead) return 0;
  Long whole;
  convert(4, string, ilen, whole);  // the prefix, lead-byte pairs kept
  Long rest;
  convert(4, string + ilen, *len - ilen, rest);
  whole.add(rest.b, rest.n);
  std::memcpy(string, whole.b, size_t(whole.n));
  *len = whole.n;
  return 1;
}

void C_fkdm1_digits(int32_t, int32_t subtyp, double dimval, char* string, int32_t* nchars) {
  DMTXT.iblnk = 0;
  KANJI.putsgt = 0;
  std::memset(string, 0, 4);
  const int32_t std_ = DMDTA.dim_type;
  const int32_t entry = std_ == 1 ? DMDTA.inchar : prefix_entry(subtyp, DMDTA.mnuitm);
  Long out;
  if (entry >= 1 && entry <= 16) out.add(DMDTA.insrtc[entry - 1], int32_t(strnlen(DMDTA.insrtc[entry - 1], 20)));
  const int32_t prefix_len = out.n;
  int32_t kind = subtyp;
  if (kind == 13 || kind == 14 || kind == 15 || kind == 25) kind = 5;
  if (kind == 16 || kind == 26) kind = 6;
  if (prefix_len > 0) DMTXT.iblnk = get_insrtc(prefix_len, out.b);

  Part t1, t3, t4;
  Long t2;
  const bool secondary = DMDTA.sunits != 0;
  if (subtyp == 7 || subtyp == 41) {
    if (DMDTA.faunits != 0) {
      add_value(t1, -3, dimval, DMDTA.idcprd);
      t2.add("rad");
    } else {
      add_value(t1, 3, dimval, DMDTA.idcpa);
    }
    add_label(t2, 1);
    if (secondary) {
      if (DMDTA.saunits != 0) {
        add_value(t3, -3, dimval, DMDTA.idcprd2);
        t4.add("rad");
      } else {
        add_value(t3, 3, dimval, DMDTA.idcpa2);
      }
      Long lab;
      add_label(lab, 2);
      t4.add(lab.b, lab.n);
      if (DMDTA.box_text[1] != 0) t3.frame("|", "|");
    }
  } else {
    const bool arc_marks = subtyp == 8 && DMDTA.cirarc != 0;
    add_value(t1, 1, dimval, DMDTA.idcp);
    if (arc_marks) t1.frame("\x15\x06", "\x15\x07");
    if (DMDTA.box_text[0] == 0) add_value(t2, -1, dimval, DMDTA.idcp);
    add_label(t2, 1);
    if (std_ == 1 && kind == 5) t2.add(" R");
    if (std_ == 1 && kind == 6) t2.add(" DIA");
    if (secondary) {
      add_value(t3, 2, dimval, DMDTA.idcp2);
      if (arc_marks) t3.frame("\x15\x06", "\x15\x07");
      if (DMDTA.box_text[1] != 0) {
        t3.frame("|", "|");
      } else {
        add_value(t4, -2, dimval, DMDTA.idcp2);
      }
      Long lab;
      add_label(lab, 2);
      t4.add(lab.b, lab.n);
    }
  }
  if (DMDTA.box_text[0] != 0) t1.frame("|", "|");

  set_part(&DMTXT.n1, DMTXT.text1, t1);
  set_part(&DMTXT.n2, DMTXT.text2, t2);
  set_part(&DMTXT.n3, DMTXT.text3, t3);
  set_part(&DMTXT.n4, DMTXT.text4, t4);

  add_suppressed(out, t1);
  out.add(t2.b, t2.n);
  if (t3.n > 0 || t4.n > 0) {
    const bool pair = DMDTA.idimsw == 5550 || std_ == 5 || (std_ == 4 && subtyp != 9 && subtyp != 10);
    out.add(pair ? "\x14\x13" : "$");
    for (int32_t k = 0; k < DMTXT.iblnk; ++k) out.add(' ');
    add_suppressed(out, t3);
    out.add(t4.b, t4.n);
  }
  int32_t n = out.n;
  std::memcpy(string, out.b, size_t(n));
  if (std_ != 1 && chg_insrtc(prefix_len, &n, string) == 1) KANJI.putsgt = NLS_code_asptxsgt(11);
  else KANJI.putsgt = 3;
  *nchars = n;
}

void C_fkdm1_addtxt(int32_t iopt, int32_t type, int32_t subtyp, double* txtarr, ELMPTR* txtptr, int32_t* iret) {
  DMSPC_TEXTPRM& p = DMSPC.u1.s1;
  C_cptxt_txtprm(1, DMSPC.u1.txdata);
  int32_t iang = 0, side = 0;
  C_fkdm2_txtang(txtarr[3], txtarr[4], &iang, &side);
  p.iang = iang;
  const bool beside = subtyp == 9 || subtyp == 10 || (subtyp >= 33 && subtyp <= 36);
  p.hpos = beside ? side : 2;
  p.vpos = beside ? 2 : ((DMDTA.dim_type == 2 || DMDTA.dim_type == 3) ? 0 : 5);
  p.islnt = VGPF2.dnsla;
  p.height = float(DMDTA.txtht);
  const double ratio = DMDEF.txtht != 0.0 ? DMDTA.txtht / DMDEF.txtht : 1.0;
  DMSPC.ww[0] = ratio;
  p.width = float(ratio * VGPF2.dnwid);
  p.hspace = float(ratio * (VGPF2.dnhsp - VGPF2.dnwid));
  p.vspace = float(ratio * VGPF2.dnvsp);
  if (iopt == 1) {
    C_fkdm1_digits(type, subtyp, txtarr[2], DMTXT.textt, &DMTXT.nchar);
    if (DMDTA.istd == 1) DMTXT.nchar = std::min(DMTXT.nchar, int32_t(256));
    C_merpl_puttxt(1, txtarr, DMSPC.u1.txdata, DMTXT.nchar, DMTXT.textt, txtptr, iret);
  } else if (iopt == 9) {
    int32_t t[8] = {}, n = 0;  // type record
    C_cptxt_modtxt(1, *txtptr, t, txtarr, DMSPC.u1.txdata, &n, DMTXT.textt, iret);
    C_cptxt_modtxt(2, *txtptr, t, txtarr, DMSPC.u1.txdata, &n, DMTXT.textt, iret);
  }
}

// ---- split and join ------------------------------------------------------------

bool dimtext::split(const char* text, int32_t n, bool twobyte) {
  n = std::clamp(n, int32_t(0), twobyte ? int32_t(512) : int32_t(256));
  std::memcpy(DMTXT.textt, text, size_t(n));
  DMTXT.nchar = n;
  std::memset(DMTXT.text1, ' ', 10);
  std::memset(DMTXT.text2, ' ', 10);
  DMTXT.iblnk = 0;
  bool whole = true;
  while (n > 0 && text[n - 1] == ' ') --n;
  if (twobyte) n &= ~1;
  if (n == 0) return true;
  int32_t start[4], end[4], marks = 0;
  for (int32_t i = 0; i < n && marks < 4; ++i) {
    if (text[i] != kMark) continue;
    if (twobyte && i > 0 && is_lead(text[i - 1])) continue;
    start[marks] = (twobyte && i > 0) ? i - 1 : i;
    end[marks++] = i;
  }
  DMTXT.n1 = DMTXT.n2 = DMTXT.n3 = DMTXT.n4 = 0;
  if (marks < 2) return true;
  DMTXT.iblnk = start[0];
  auto put = [&](int32_t* count, char* field, int32_t cap, int32_t from, int32_t to, bool value) {
    Long b;
    if (value && twobyte) convert(3, text + from, to - from, b);
    else b.add(text + from, to - from);
    *count = std::min(b.n, cap);
    std::memcpy(field, b.b, size_t(*count));
    if (b.n <= cap) return;
    // Cut to its field; a value part keeps its closing mark, so that the
    // joined text still has its marks in place.
    whole = false;
    if (value) field[cap - 1] = kMark;
  };
  const bool second = marks == 4;
  put(&DMTXT.n1, DMTXT.text1, 78, start[0], end[1] + 1, true);
  put(&DMTXT.n2, DMTXT.text2, 512, end[1] + 1, second ? start[2] : n, false);
  if (second) {
    put(&DMTXT.n3, DMTXT.text3, 78, start[2], end[3] + 1, true);
    put(&DMTXT.n4, DMTXT.text4, 78, end[3] + 1, n, false);
  }
  return whole;
}

bool dimtext::join(bool twobyte) {
  const int32_t limit = (twobyte && DMDTA.istd != 1) ? 512 : 256;
  Long out;
  out.add(DMTXT.textt, std::clamp(DMTXT.iblnk, int32_t(0), limit));
  auto value = [&](const char* s, int32_t n) {  // a value part goes whole or ends the join
    Long v;
    if (twobyte) convert(4, s, n, v);
    else v.add(s, n);
    if (out.n + v.n > limit) return false;
    out.add(v.b, v.n);
    return true;
  };
  auto rest = [&](const char* s, int32_t n) { out.add(s, std::min(n, limit - out.n)); };
  if (out.n < limit && value(DMTXT.text1, DMTXT.n1)) {
    rest(DMTXT.text2, DMTXT.n2);
    if (value(DMTXT.text3, DMTXT.n3)) rest(DMTXT.text4, DMTXT.n4);
  }
  std::memcpy(DMTXT.textt, out.b, size_t(out.n));
  DMTXT.nchar = out.n;
  return true;
}

void C_fkdm1_dmbrkt(int32_t iopt, ELMPTR txtptr) {
  const bool twobyte = NLS_code_aspstxdm(C_mgqry_getsgt(txtptr)) == 11;
  int32_t type[8] = {}, iret = 0;  // type record
  double jgeo[32] = {};           // geometry of a text group (18 doubles at most)
  int32_t prm[14] = {};
  if (iopt == 1) {
    static char chars[8192];
    int32_t n = 0;
    C_cptxt_brktxt(3, txtptr, type, jgeo, prm, &n, chars, &iret);
    if (iret != 0) return;
    dimtext::split(chars, std::clamp(n, int32_t(0), int32_t(sizeof chars)), twobyte);
  } else if (iopt == 2) {
    if (!dimtext::join(twobyte) || DMTXT.nchar > 512) return;
    C_cptxt_modtxt(3, txtptr, type, jgeo, prm, &DMTXT.nchar, DMTXT.textt, &iret);
  }
}
