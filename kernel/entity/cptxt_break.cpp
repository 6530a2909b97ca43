// Composite text: the text parameter record exchange, reading a text
// element, splitting a text group into its text and geometry members and
// breaking it into the geometry array, the parameter record and the string.
//
// Reads TXTCM, TXTDF (and writes TXTCM), the model's elements; writes
// KANJI.getsgt and KANJI.getlw.
// Invariants:
//   1. A text read copies at most VGK_TEXT_MAX_BYTES bytes, whole units of
//      two-byte forms; a text of fewer than 16 data words reads as two blanks.
//   2. Member data is read only inside the members' data blocks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "drfprm.h"
#include "elmtypes.h"
#include "elmstore.h"
#include "meqry.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "placeholders.h"
#include "cptxt.h"
#include "geometry.h"

namespace {

// A group member as members_of reads it once, so that the lookups below compare plain integers
// without querying the element again. textid is -1 for members that are not text, which keeps them
// clear of the text numbers 0 and 2 to 8 tested later.
struct Member {
  ELMPTR p;
  int32_t gt, sgt, textid;
};

// Members of a group in order (at most 64).
int32_t members_of(ELMPTR set, Member* out) {
  // The result can be shorter than the group. The member count is clamped to the 64 slots that
  // callers provide, and a pointer that fails C_mgqry_ptrchk is dropped while the others close up
  // in order. err starts at 1, so a member counts only after the check has cleared it. An element
  // without members gives 0.
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parents, &dtalen);
  kids = std::clamp(kids, 0, 64);
  ELMPTR ptrs[64];
  if (kids > 0) C_meqry_getmem(set, kids, 0, ptrs);
  int32_t n = 0;
  for (int32_t k = 0; k < kids; ++k) {
    int32_t err = 1;
    C_mgqry_ptrchk(ptrs[k], &err);
    if (err != 0) continue;
    const int32_t gt = C_mgqry_getgt(ptrs[k]);
    out[n++] = {ptrs[k], gt, C_mgqry_getsgt(ptrs[k]), gt == ELM_TEXT ? C_mgqry_gttextid(ptrs[k]) : -1};
  }
  return n;
}

// Gives the first match in member order, while pick further down gives the last. A negative sgt
// accepts any subtype. The result points into the caller's array and is valid only as long as that
// array; nullptr means no match.
const Member* find(const Member* m, int32_t n, int32_t gt, int32_t sgt) {
  for (int32_t k = 0; k < n; ++k)
    if (m[k].gt == gt && (sgt < 0 || m[k].sgt == sgt)) return &m[k];
  return nullptr;
}

bool first_values(ELMPTR p, int32_t n, double* out) {
  // A double takes two data words, so n values need 2 * n words: a five-value line or arc needs at
  // least 10. Testing the length first keeps the read inside the element's data block.
  if (C_mgqry_getdleng(p) < 2 * n) return false;
  return C_mgqry_retrve(p, n, 0, out) == 0;
}

// End points of a line {a, b, d, t1, t2} or arc {xc, yc, r, a1, a2} member.
bool ends(const Member* m, double* a, double* b) {
  double d[5];
  // A null member is accepted and gives false, so the result of find can be passed in directly. On
  // false, a and b stay as they were, and callers must use them only after true.
  if (!m || (m->gt != 2 && m->gt != 3) || !first_values(m->p, 5, d)) return false;
  if (m->gt == 2) {
    // (a, b) is the line's normal, d its distance from the origin, and t1 and t2 are positions
    // along the direction (b, -a). For {0, 1, 5, 2, 8} the start is (0*5 + 1*2, 1*5 - 0*2) = (2,
    // 5) and the end is (8, 5).
    a[0] = d[0] * d[2] + d[1] * d[3], a[1] = d[1] * d[2] - d[0] * d[3];
    b[0] = d[0] * d[2] + d[1] * d[4], b[1] = d[1] * d[2] - d[0] * d[4];
  } else {
    // The angles are in radians, and the ends follow their stored order: centre (0, 0), radius 10
    // and angles 0 and pi/2 give the start (10, 0) and the end (0, 10).
    a[0] = d[0] + d[2] * std::cos(d[3]), a[1] = d[1] + d[2] * std::sin(d[3]);
    b[0] = d[0] + d[2] * std::cos(d[4]), b[1] = d[1] + d[2] * std::sin(d[4]);
  }
  return true;
}

// The string without trailing blanks (see C_cptxt_brktxt).
int32_t trimmed(int32_t sgt, const char* s, int32_t n) {
  static const char kFull[2] = {char(0x81), 0x40};
  char fb[2];
  // The two-byte blank is looked up for KANJI.getsgt, so the text must have gone through
  // C_cptxt_gettxt before this call and no other text may have been read since.
  std::memcpy(fb, NLS_code_object(KANJI.getsgt, kFull), 2);
  const bool two = sgt >= 10;
  // The last two bytes are examined on each pass. In a one-byte text "AB" plus two blanks, the
  // first pass drops one blank (4 to 3), then 'B' followed by a blank returns 2. The loop needs
  // two bytes, so a one-byte text made only of blanks keeps one, while two-byte blanks can go down
  // to 0.
  while (n >= 2) {
    const char a = s[n - 2], b = s[n - 1];
    if (a == ' ' && b == ' ') n -= two ? 2 : 1;
    else if (a == 0 && b == ' ') n -= 2;
    else if (b == ' ') return n - 1;
    else if (a == fb[0] && b == fb[1]) n -= 2;
    else break;
  }
  return n;
}

}  // namespace

// Moves the 14-word text parameter record between t and the common blocks: 0 reads the current
// values, 1 reads the defaults, 2 stores the whole record and 10 stores part of it. Slots 0 to 4
// hold floating values and go through the txtrec float helpers; the others are plain integers. A
// null t or another option does nothing.
void C_cptxt_txtprm(int32_t iopt, int32_t* t) {
  if (t == nullptr) return;
  switch (iopt) {
    case 0:
      txtrec_load(t, TXTCM);
      break;
    case 1:
      txtrec_put_float(t, 0, TXTDF.dchgt), txtrec_put_float(t, 1, TXTDF.dcwdt);
      txtrec_put_float(t, 2, TXTDF.dhspac), txtrec_put_float(t, 3, TXTDF.dvspac);
      txtrec_put_float(t, 4, TXTDF.dlnwt);
      t[5] = TXTDF.dangle, t[6] = TXTDF.dfont, t[7] = TXTDF.dsclsw, t[8] = TXTDF.dtrnsw, t[9] = TXTDF.djust;
      t[10] = TXTDF.dhposn, t[11] = TXTDF.dvposn, t[12] = TXTDF.dslant, t[13] = TXTDF.dspan;
      break;
    case 2:
      txtrec_store(TXTCM, t);
      break;
    case 10:
      // Option 10 leaves the current height, width and both spacings (slots 0 to 3) and the slant
      // (slot 12) untouched.
      TXTCM.lnwt = txtrec_get_float(t, 4);
      TXTCM.angle = t[5], TXTCM.font = t[6], TXTCM.sclsw = t[7], TXTCM.trnsw = t[8], TXTCM.just = t[9];
      TXTCM.hposn = t[10], TXTCM.vposn = t[11], TXTCM.span = t[13];
      break;
    default:
      break;
  }
}

// Reads the parameters from data words 0 to 15 and the string from word 16 on. string must have
// room for VGK_TEXT_MAX_BYTES bytes and gets no terminating zero, so *nchars is the only length.
// *iret stays 1 only for an element that is not text.
void C_cptxt_gettxt(double* txdata, int32_t* txprms, int32_t* nchars, char* string, ELMPTR txtptr, int32_t* iret) {
  *iret = 1;
  if (C_mgqry_getgt(txtptr) != ELM_TEXT) {
    // Both fields are reset so that the kind of an earlier text does not remain. After a
    // successful read they describe this text, and C_cptxt_brktxt relies on that when it trims.
    KANJI.getsgt = KANJI.getlw = -1;
    return;
  }
  const int32_t sgt = C_mgqry_getsgt(txtptr);
  KANJI.getsgt = sgt;
  KANJI.getlw = C_mgqry_gethlw(txtptr);
  const int32_t dlen = C_mgqry_getdleng(txtptr);
  // The words start at zero, so an element with fewer than 16 data words yields zero coordinates
  // and sizes and not stack contents.
  int32_t w[16] = {};
  if (dlen >= 16) (void)C_mgqry_retrve_l(txtptr, 16, 0, w);
  // Height at words 0-1, point at 3-6, width 7-8, spacings 10-13, weight 14-15.
  double h, x, y, wd, hs, vs, lw;
  // The doubles begin at odd word positions such as 3, 5 and 7, where an int32_t array need not be
  // aligned for a double; memcpy avoids a misaligned access.
  std::memcpy(&h, w + 0, 8), std::memcpy(&x, w + 3, 8), std::memcpy(&y, w + 5, 8), std::memcpy(&wd, w + 7, 8);
  std::memcpy(&hs, w + 10, 8), std::memcpy(&vs, w + 12, 8), std::memcpy(&lw, w + 14, 8);
  txdata[0] = x, txdata[1] = y;
  int32_t parm = w[2], iang = 0, ifont = 0, iscl = 0, itrn = 0, ijust = 0, iposh = 0, iposv = 0;
  C_meqry_txtp2(1, &parm, &iang, &ifont, &iscl, &itrn, &ijust, &iposh, &iposv);
  int32_t word9 = w[9], slant = 0, span = 0;
  C_meqry_txtp6(1, &word9, &slant, &span);
  txtrec_put_float(txprms, 0, h), txtrec_put_float(txprms, 1, wd), txtrec_put_float(txprms, 2, hs);
  txtrec_put_float(txprms, 3, vs), txtrec_put_float(txprms, 4, lw);
  txprms[5] = iang, txprms[6] = ifont, txprms[7] = iscl, txprms[8] = itrn, txprms[9] = ijust;
  txprms[10] = iposh, txprms[11] = iposv, txprms[12] = slant, txprms[13] = span;
  // An element of exactly 16 words has its parameters but no string word, so it too reads as two
  // blanks and counts as success.
  if (dlen < 16 + 1) {
    string[0] = string[1] = ' ';
    *nchars = 2;
    *iret = 0;
    return;
  }
  // Each data word after the sixteenth carries four bytes: 18 words give 8 bytes. The cap keeps
  // both the local word buffer and the caller's string within bounds.
  int32_t n = std::min(4 * (dlen - 16), VGK_TEXT_MAX_BYTES);
  if (sgt >= 10) n &= ~1;  // whole two-byte units
  int32_t words[VGK_TEXT_MAX_BYTES / 4];
  (void)C_mgqry_retrve_l(txtptr, (n + 3) / 4, 16, words);
  std::memcpy(string, words, size_t(n));
  *nchars = n;
  *iret = 0;
}

// Sorts the members of a text group into one text and up to two geometry pointers. type is set
// even when the element is rejected. *numgeo counts accepted geometry and can exceed 2, so it must
// not be used as an index bound for geoptr; an absent member has hp 0.
void C_cptxt_spttxt(ELMPTR elmptr, int32_t* type, int32_t* numgeo, ELMPTR* geoptr, ELMPTR* txtptr, int32_t* iret) {
  *iret = 1;
  *numgeo = 0;
  geoptr[0] = geoptr[1] = ELMPTR{0, 0};
  *txtptr = ELMPTR{0, 0};
  const int32_t gt = C_mgqry_getgt(elmptr), sgt = C_mgqry_getsgt(elmptr);
  type[0] = gt, type[1] = sgt;
  if (gt == ELM_TEXT) {
    *txtptr = elmptr;
    *iret = 0;
    return;
  }
  if (gt != ELM_COMPOUND) return;
  Member m[64];
  const int32_t n = members_of(elmptr, m);
  bool have_text = false, tail_member = false;
  // For these subtypes a member's own kind decides its slot, not its position. In a group of
  // subtype 7 a line of subtype 11 goes to geoptr[1] even if it comes first, leaving geoptr[0] for
  // the line of subtype 7.
  const bool by_kind = (sgt >= 6 && sgt <= 11) || sgt == 13 || sgt == 14;
  for (int32_t k = 0; k < n; ++k) {
    const Member& e = m[k];
    if (e.gt == ELM_TEXT) {
      // Text number 2 is the second text, which C_cptxt_brktxt reads by itself; skipping it keeps
      // *txtptr on the main text. Subtype 12 keeps its first text, and the remaining subtypes
      // outside by_kind end up with their last.
      if (by_kind && e.textid == 2) continue;
      if (sgt == 12 && have_text) continue;
      *txtptr = e.p, have_text = true;
    } else if (by_kind) {
      int slot = -1;
      if (sgt == 10) slot = (e.gt == 3 && e.sgt == 0) ? 0 : (e.gt == 2 && e.sgt == 0) ? 1 : -1;
      else if (sgt == 11) slot = (e.gt == 2 && e.sgt == 7) ? 0 : (e.gt == 2 && e.sgt == 12) ? 1 : -1;
      else slot = (e.gt == 2 && e.sgt == 7) ? 0 : (e.gt == 2 && e.sgt == 11) ? 1 : -1;
      if (slot < 0) continue;
      geoptr[slot] = e.p;
      ++*numgeo;
      if (slot == 1 && sgt != 10 && sgt != 11) tail_member = true;
    } else {
      if ((sgt == 2 || sgt == 3) && e.gt == 2) continue;
      if (sgt == 12 && *numgeo >= 2) continue;
      if (*numgeo < 2) geoptr[*numgeo] = e.p;
      ++*numgeo;
      if (e.gt == 2 && e.sgt == 11) tail_member = true;
    }
    if (by_kind && *numgeo >= 2 && have_text) break;
  }
  // Two or more geometry members without a text are accepted only for the listed subtypes, and for
  // the second set only without a tail line. A group of subtype 1 with lines of subtypes 7 and 11
  // but no text therefore keeps *iret at 1, although the pointers are filled.
  if (*numgeo >= 2 && !have_text) {
    const bool ok = sgt == 9 || sgt == 10 || sgt == 11 ||
                    ((sgt == 1 || sgt == 6 || sgt == 7 || sgt == 8 || sgt == 13 || sgt == 14) && !tail_member);
    if (!ok) return;
  }
  *iret = 0;
}

// Option 0 delivers geometry, parameters and string; 1 only geometry, 2 only parameters, 3 only
// the string; 4 is like 0 but accepts a missing text. *iret is 1 for a bad option, 3 when the
// split fails and 4 when a needed text is missing. Geometry slots whose member is absent mostly
// keep the caller's values, so callers should preset jgeo.
void C_cptxt_brktxt(int32_t iopt, ELMPTR elmptr, int32_t* type, double* jgeo, int32_t* txtdta, int32_t* nchar,
                    char* string, int32_t* iret) {
  if (iopt < 0 || iopt > 4) {
    *iret = 1;
    return;
  }
  int32_t numgeo = 0, sret = 0;
  ELMPTR geo[2], text{};
  C_cptxt_spttxt(elmptr, type, &numgeo, geo, &text, &sret);
  if (sret != 0) {
    *iret = 3;
    return;
  }
  const int32_t gt = type[0], sgt = type[1];
  const bool has_text = text.hp != 0;
  const bool needs_text = iopt == 0 || iopt == 2 || iopt == 3 || (iopt == 1 && gt == ELM_COMPOUND && sgt == 4);
  if (needs_text && !has_text) {
    *iret = 4;
    return;
  }
  double tpt[2] = {0, 0};
  int32_t tp[14] = {}, n = 0, g = 1;
  char buf[VGK_TEXT_MAX_BYTES + 2];
  if (has_text) C_cptxt_gettxt(tpt, tp, &n, buf, text, &g);
  if (iopt != 3 && iopt != 2) {
    Member m[64];
    const int32_t mn = gt == ELM_COMPOUND ? members_of(elmptr, m) : 0;
    double a[2], b[2];
    if (gt == ELM_TEXT) {
      jgeo[0] = tpt[0], jgeo[1] = tpt[1];
    } else if (sgt == 1 || sgt == 6 || sgt == 7 || sgt == 8 || sgt == 13 || sgt == 14) {
      if (ends(find(m, mn, 2, 7), a, b)) jgeo[0] = a[0], jgeo[1] = a[1], jgeo[2] = b[0], jgeo[3] = b[1];
      if ((sgt == 7 || sgt == 8) && ends(find(m, mn, 2, 12), a, b))
        jgeo[6] = a[0], jgeo[7] = a[1], jgeo[2] = b[0], jgeo[3] = b[1];
      if (ends(find(m, mn, 2, 11), a, b)) jgeo[12] = b[0], jgeo[13] = b[1];
      else jgeo[12] = jgeo[2], jgeo[13] = jgeo[3];
      jgeo[4] = has_text ? tpt[0] : jgeo[2];
      jgeo[5] = has_text ? tpt[1] : jgeo[3];
      if ((sgt == 6 || sgt == 8) && ends(find(m, mn, 2, 21), a, b)) {
        jgeo[8] = a[0], jgeo[9] = a[1], jgeo[14] = b[0], jgeo[15] = b[1];
        jgeo[10] = a[0], jgeo[11] = a[1];
        for (int32_t k = 0; k < mn; ++k) {
          if (m[k].gt != ELM_TEXT || m[k].textid != 2) continue;
          int32_t t2[14], n2 = 0, g2 = 1;
          char s2[VGK_TEXT_MAX_BYTES + 2];
          double p2[2];
          C_cptxt_gettxt(p2, t2, &n2, s2, m[k].p, &g2);
          if (g2 == 0) jgeo[10] = p2[0], jgeo[11] = p2[1];
        }
        // Reading the second text changed KANJI.getsgt, which selects the trimming below; reading
        // the main text again restores it.
        if (has_text) C_cptxt_gettxt(tpt, tp, &n, buf, text, &g);  // the main text's read state again
      }
    } else if (sgt == 2 || sgt == 10) {
      if (geo[0].hp) (void)first_values(geo[0], 3, jgeo);
    } else if (sgt == 3) {
      if (geo[0].hp) (void)first_values(geo[0], 2, jgeo);
    } else if (sgt == 4) {
      double a2[2], b2[2];
      if (ends(find(m, mn, 2, 9), a, b) && ends(find(m, mn, 2, 10), a2, b2)) {
        jgeo[0] = a[0], jgeo[1] = a[1], jgeo[2] = b2[0], jgeo[3] = b2[1];
        jgeo[4] = (b[0] + a2[0]) * 0.5, jgeo[5] = (b[1] + a2[1]) * 0.5;
      }
    } else if (sgt == 9) {
      // Only slots 0 to 11 are cleared; 12 to 17 keep the caller's values where their line is
      // absent.
      std::fill(jgeo, jgeo + 12, 0.0);
      const Member* base = find(m, mn, 2, 14);
      const Member* arc = find(m, mn, 3, -1);
      if (base && ends(base, a, b)) {
        jgeo[3] = a[0], jgeo[4] = a[1], jgeo[5] = b[0], jgeo[6] = b[1];
        jgeo[0] = (a[0] + b[0]) * 0.5, jgeo[1] = (a[1] + b[1]) * 0.5, jgeo[2] = std::hypot(b[0] - a[0], b[1] - a[1]);
      } else if (arc) {
        double f1a[2], f1b[2], f2a[2], f2b[2], c[5];
        if (ends(find(m, mn, 2, 12), f1a, f1b) && ends(find(m, mn, 2, 13), f2a, f2b) && first_values(arc->p, 5, c)) {
          jgeo[3] = f1b[0], jgeo[4] = f1b[1], jgeo[5] = f2b[0], jgeo[6] = f2b[1];
          jgeo[2] = std::hypot(f2b[0] - f1b[0], f2b[1] - f1b[1]);
          std::copy(c, c + 5, jgeo + 7);
          const double mx = (f1b[0] + f2b[0]) * 0.5 - c[0], my = (f1b[1] + f2b[1]) * 0.5 - c[1];
          const double l = std::hypot(mx, my);
          // Projects the middle of the two feet onto the arc's circle. With centre (0, 0), radius
          // 10 and feet (6, 8) and (-6, 8), the middle is (0, 8) and the result (0, 10). If the
          // middle falls on the centre there is no direction, and the cleared zeros stay.
          if (l > 0) jgeo[0] = c[0] + mx / l * c[2], jgeo[1] = c[1] + my / l * c[2];
        }
      }
      bool frame = false, arrow = false, tail = false;
      if ((frame = ends(find(m, mn, 2, 12), a, b))) jgeo[12] = a[0], jgeo[13] = a[1];
      if ((arrow = ends(find(m, mn, 2, 7), a, b))) jgeo[14] = b[0], jgeo[15] = b[1];
      if ((tail = ends(find(m, mn, 2, 11), a, b))) jgeo[16] = b[0], jgeo[17] = b[1];
      if (has_text) jgeo[10] = tpt[0], jgeo[11] = tpt[1];
      else if (tail) jgeo[10] = jgeo[16], jgeo[11] = jgeo[17];
      else if (arrow) jgeo[10] = jgeo[14], jgeo[11] = jgeo[15];
      else if (frame) jgeo[10] = jgeo[12], jgeo[11] = jgeo[13];
    } else if (sgt == 11) {
      if (ends(find(m, mn, 2, 7), a, b)) jgeo[0] = a[0], jgeo[1] = a[1], jgeo[2] = b[0], jgeo[3] = b[1];
      if (ends(find(m, mn, 2, 12), a, b)) jgeo[4] = b[0], jgeo[5] = b[1];
      if (ends(find(m, mn, 2, 11), a, b)) jgeo[6] = b[0], jgeo[7] = b[1];
      else jgeo[6] = jgeo[2], jgeo[7] = jgeo[3];
      std::fill(jgeo + 8, jgeo + 14, 0.0);
      const Member* circle = find(m, mn, 3, -1);
      if (circle) (void)first_values(circle->p, 3, jgeo + 8);
      else if (const Member* f2 = find(m, mn, 2, 13); ends(f2, a, b)) {
        jgeo[11] = std::hypot(b[0] - a[0], b[1] - a[1]);
        double arrow[5], frame[5], x[2];
        int32_t r = 1;
        const Member* arw = find(m, mn, 2, 7);
        if (arw && first_values(arw->p, 5, arrow) && first_values(f2->p, 5, frame)) C_intsc_lnxln(arrow, frame, x, &r);
        if (r == 0) jgeo[12] = x[0], jgeo[13] = x[1];
      }
    } else if (sgt == 12) {
      C_brktxt_secl_jgeo(elmptr, jgeo);
    }
  }
  if (iopt == 1) {
    *iret = 0;
    return;
  }
  if (!has_text) {  // option 4: a group without text
    std::fill(txtdta, txtdta + 14, 0);
    *nchar = 0;
    *iret = 0;
    return;
  }
  if (iopt != 3) std::copy(tp, tp + 14, txtdta);
  if (iopt != 2) {
    int32_t len = n;
    // A variable text stores its padding count, so exactly that many bytes are cut and blanks that
    // belong to the text survive: 12 bytes with a count of 3 give 9. A count above the length
    // gives 0. Other texts lose their trailing blanks instead.
    if (KANJI.getsgt == 4) {
      int32_t vtmax = 0;
      (void)C_cptxt_getvtmax(text, &vtmax);
      len = std::max(0, n - vtmax);
    } else {
      len = trimmed(KANJI.getsgt, buf, n);
    }
    if (len > 0) std::memcpy(string, buf, size_t(len));
    *nchar = len;
  }
  *iret = 0;
}

// The padding count of a variable text sits in byte 2 of data word 9.
int32_t C_cptxt_getvtmax(ELMPTR ptr, int32_t* vtmax) {
  int32_t w9 = 0;
  // Word 9 exists only from a length of 10 words on. On failure *vtmax is left alone, which is why
  // the caller above presets 0. A word of 0x00030000 gives 3.
  if (C_mgqry_getgt(ptr) != ELM_TEXT || C_mgqry_getsgt(ptr) != 4 || C_mgqry_getdleng(ptr) < 10 ||
      C_mgqry_retrve_l(ptr, 1, 9, &w9) != 0)
    return 1;
  *vtmax = (w9 >> 16) & 0xFF;
  return 0;
}

int32_t C_cptxt_putvtmax(ELMPTR ptr, int32_t vtmax) {
  int32_t w9 = 0;
  if (vtmax < 1 || vtmax > 4 || C_mgqry_getgt(ptr) != ELM_TEXT || C_mgqry_getsgt(ptr) != 4 ||
      C_mgqry_getdleng(ptr) < 10 || C_mgqry_retrve_l(ptr, 1, 9, &w9) != 0)
    return 1;
  // Word 9 also carries the slant and span that C_cptxt_gettxt unpacks, so only byte 2 is
  // exchanged: 0x00010005 with a count of 3 becomes 0x00030005.
  w9 = int32_t((uint32_t(w9) & ~0xFF0000u) | (uint32_t(vtmax) << 16));
  return C_mgrpl_replce_l(ptr, 1, 9, &w9) != 0 ? 1 : 0;
}

namespace {

// The last member of kind gt (and subtype sgt, any when negative), or none.
ELMPTR pick(const Member* m, int32_t n, int32_t gt, int32_t sgt) {
  // Returned by value, so the pointer outlives the caller's member array; hp 0 means none.
  ELMPTR got{0, 0};
  for (int32_t k = 0; k < n; ++k)
    if (m[k].gt == gt && (sgt < 0 || m[k].sgt == sgt)) got = m[k].p;
  return got;
}

// The last text whose text number is (want_two) or is not (!want_two) 2.
ELMPTR pick_text(const Member* m, int32_t n, bool want_two) {
  ELMPTR got{0, 0};
  for (int32_t k = 0; k < n; ++k)
    if (m[k].gt == 1000 && (m[k].textid == 2) == want_two) got = m[k].p;
  return got;
}

}  // namespace

void C_cptxt_brkarw(ELMPTR arw_ptr, ELMPTR* stlarw_ptr, ELMPTR* stlart_ptr, ELMPTR* text1_ptr, ELMPTR* stlbd1_ptr,
                    ELMPTR* stlat2_ptr, ELMPTR* text2_ptr) {
  // Each output is written, with hp 0 for a part the group lacks, so callers need not clear them.
  Member m[64];
  const int32_t n = members_of(arw_ptr, m);
  *stlarw_ptr = pick(m, n, 2, 7);
  *stlart_ptr = pick(m, n, 2, 11);
  *stlbd1_ptr = pick(m, n, 2, 12);
  *stlat2_ptr = pick(m, n, 2, 21);
  *text1_ptr = pick_text(m, n, false);
  *text2_ptr = pick_text(m, n, true);
}

int32_t C_cptxt_brkdatum(ELMPTR datum_ptr, ELMPTR* stlarw_ptr, ELMPTR* stlart_ptr, ELMPTR* text_ptr,
                         ELMPTR* stlbd1_ptr, ELMPTR* stlbd2_ptr, ELMPTR* base_elmptr) {
  Member m[64];
  const int32_t n = members_of(datum_ptr, m);
  *stlarw_ptr = pick(m, n, 2, 7);
  *stlart_ptr = pick(m, n, 2, 11);
  *stlbd1_ptr = pick(m, n, 2, 12);
  *stlbd2_ptr = pick(m, n, 2, 13);
  *text_ptr = pick(m, n, 1000, -1);
  *base_elmptr = pick(m, n, 2, 14);
  // The base is a line of subtype 14 or, failing that, any arc. The return value is 0 in either
  // case; a missing base shows only as hp 0.
  if (base_elmptr->hp == 0) *base_elmptr = pick(m, n, 3, -1);
  return 0;
}

void C_cptxt_brksurf(ELMPTR surf_ptr, ELMPTR* stlarw_ptr, ELMPTR* stlart_ptr, ELMPTR* stlbd1_ptr,
                     ELMPTR* stlbd2_ptr, ELMPTR* texts[8]) {
  Member m[64];
  const int32_t n = members_of(surf_ptr, m);
  *stlarw_ptr = pick(m, n, 2, 7);
  *stlart_ptr = pick(m, n, 2, 11);
  *stlbd1_ptr = pick(m, n, 2, 12);
  *stlbd2_ptr = pick(m, n, 2, 13);
  if (stlbd2_ptr->hp == 0) *stlbd2_ptr = pick(m, n, 3, -1);
  // The eight entries of texts must all point to storage of the caller, since each is cleared
  // before the search. Number 2 lands in entry 1 and number 8 in entry 7; number 1 is ignored, and
  // of repeated numbers the last wins.
  for (int32_t k = 0; k < 8; ++k) *texts[k] = ELMPTR{0, 0};
  // Text number 0 is the first text, 2 to 8 the second to the eighth.
  for (int32_t k = 0; k < n; ++k) {
    if (m[k].gt != 1000) continue;
    const int32_t id = m[k].textid;
    if (id == 0) *texts[0] = m[k].p;
    else if (id >= 2 && id <= 8) *texts[id - 1] = m[k].p;
  }
}

// The section line's path ends, from its multi-line (first and last
// points) or its path lines (subtypes 0 and 8, in member order: the first
// one's start and the last one's end, an end stroke of subtype 8 giving
// its crossing with the neighbouring path line instead), and its two text
// points. The section-arrow query fills nothing, so 4 to 11 stay as passed.
void C_brktxt_secl_jgeo(ELMPTR sectl_ptr, double* jgeo) {
  Member m[64];
  const int32_t n = members_of(sectl_ptr, m);
  const Member* path[64];
  int32_t np = 0, texts = 0;
  bool from_multiline = false;
  for (int32_t k = 0; k < n; ++k) {
    const Member& e = m[k];
    if (e.gt == ELM_TEXT) {
      double p[2];
      int32_t t[14], nc = 0, r = 1;
      static char buf[VGK_TEXT_MAX_BYTES + 2];
      // Only the point is kept. From the third text on nothing is read and r stays 1, so slots 12
      // to 15 are the only ones written here.
      if (texts < 2) C_cptxt_gettxt(p, t, &nc, buf, e.p, &r);
      if (r == 0) jgeo[12 + 2 * texts] = p[0], jgeo[13 + 2 * texts] = p[1], ++texts;
    } else if (e.gt == ELM_MULTILINE && e.sgt == 1 && !from_multiline) {
      // A point is two doubles, four data words: 20 words are 5 points, and the last one starts at
      // double 2 * (5 - 1) = 8.
      const int32_t points = C_mgqry_getdleng(e.p) / 4;
      double first[2], last[2];
      if (points >= 2 && C_mgqry_retrve(e.p, 2, 0, first) == 0 && C_mgqry_retrve(e.p, 2, 2 * (points - 1), last) == 0) {
        jgeo[0] = first[0], jgeo[1] = first[1], jgeo[2] = last[0], jgeo[3] = last[1];
        from_multiline = true;
      }
    } else if (e.gt == ELM_LINE && (e.sgt == 0 || e.sgt == 8)) {
      path[np++] = &m[k];
    }
  }
  if (from_multiline || np == 0) return;
  // One end of the path: the line's own end, or an end stroke's crossing.
  auto end_of = [&](int32_t at, int32_t next, bool start, double* out) {
    double a[2], b[2];
    if (!ends(path[at], a, b)) return;
    out[0] = start ? a[0] : b[0], out[1] = start ? a[1] : b[1];
    // A single path line has no neighbour: next is 1 for its start and -1 for its end, so both
    // keep the line's own ends. They also stay when the crossing cannot be computed.
    if (path[at]->sgt != 8 || next < 0 || next >= np) return;
    double l1[5], l2[5], x[2];
    int32_t r = 1;
    if (first_values(path[at]->p, 5, l1) && first_values(path[next]->p, 5, l2)) C_intsc_lnxln(l1, l2, x, &r);
    if (r == 0) out[0] = x[0], out[1] = x[1];
  };
  end_of(0, 1, true, jgeo);
  end_of(np - 1, np - 2, false, jgeo + 2);
}
