// The dimension text change C_fkdm1_chgtxt (parts written back, values
// recomputed, out-of-scale mark set and cleared, angles switched between
// degrees and radians) and the length adjustment C_fkdm1_dmdlta that lets
// the dimension follow its text's new length.
//
// Reads the primitive table (filled by the caller), DMTXT, DMDTA
// (v3idcp), DMCM2.mode, the set data; writes the text member, set data
// value 0 and the member that carries the text.
#include "dimension.h"
#include "dimset_int.h"
#include "iuevg.h"
#include "merpl.h"
#include "meqry.h"
#include "nls_code.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool twobyte_text(ELMPTR t) { return NLS_code_aspstxdm(C_mgqry_getsgt(t)) == 11; }

double half_length(ELMPTR t) {
  double h = 0.0;
  if (t.hp != 0) C_fkdm2_dmtlen(t, &h);
  return h;
}

// Writes DMTXT's parts back into the text member between the display hooks.
void write_back(ELMPTR t) {
  C_fkdm2_dmssr1(t, 0);
  C_fkdm1_dmbrkt(2, t);
  C_fkdm2_dmssr0(t, 0);
}

// A text of the composer into a field of at most `room` bytes.
void compose(int32_t opt, double v, int32_t decpl, char* field, int32_t* n, int32_t room) {
  char buf[128] = {};
  int32_t len = 0;
  C_utdim_dimtxt(opt, v, decpl, buf, &len);
  len = std::clamp(len, int32_t(0), room);
  std::memcpy(field, buf, size_t(len));
  *n = len;
}

// "rad" (or the box mark) in the text's own form: two-byte texts carry a
// 0x00 before each byte.
int32_t form(const char* s, int32_t n, bool two, char* out) {
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (two) out[k++] = '\0';
    out[k++] = s[i];
  }
  return k;
}

}  // namespace

int32_t chk_angdeg(int32_t len, const char* text) {
  for (int32_t i = 0; i < len; ++i)
    if (text[i] == '!') return 0;
  return 1;
}

int32_t chg_ang(ELMPTR txtptr, int32_t ang_type, int32_t maxlen, int32_t* len, char* text) {
  const bool two = txtptr.hp != 0 && twobyte_text(txtptr);
  char box[2], rad[6];
  const int32_t nb = form("|", 1, two, box), nr = form("rad", 3, two, rad);
  const int32_t off = (*len >= nb && std::memcmp(text, box, size_t(nb)) == 0) ? nb : 0;
  const bool there = *len >= off + nr && std::memcmp(text + off, rad, size_t(nr)) == 0;
  if (ang_type == 0) {
    if (!there) return -1;
    std::memmove(text + off, text + off + nr, size_t(*len - off - nr));
    *len -= nr;
    return 0;
  }
  if (there) return 0;
  char out[512 + 6];
  int32_t n = 0;
  std::memcpy(out, text, size_t(off));
  n = off;
  std::memcpy(out + n, rad, size_t(nr));
  n += nr;
  const int32_t rest = std::min(*len - off, int32_t(sizeof out) - n);
  std::memcpy(out + n, text + off, size_t(std::max(rest, int32_t(0))));
  n += std::max(rest, int32_t(0));
  const int32_t limit = std::min({n, int32_t(512), std::max(maxlen, int32_t(0))});
  std::memcpy(text, out, size_t(limit));
  *len = limit;
  return limit < n ? 1 : 0;
}

int32_t swap_txt(ELMPTR txtptr) {
  if (DMTXT.n3 <= 0) return 1;
  const bool deg1 = chk_angdeg(DMTXT.n1, DMTXT.text1) == 0, deg3 = chk_angdeg(DMTXT.n3, DMTXT.text3) == 0;
  char t[sizeof DMTXT.text1];
  std::memcpy(t, DMTXT.text1, sizeof t);
  std::memcpy(DMTXT.text1, DMTXT.text3, sizeof t);
  std::memcpy(DMTXT.text3, t, sizeof t);
  std::swap(DMTXT.n1, DMTXT.n3);
  if (deg1 != deg3) {
    // "rad" travels with the radian value.
    if (deg1) {
      if (chg_ang(txtptr, 0, 78, &DMTXT.n4, DMTXT.text4) == 0) (void)chg_ang(txtptr, 1, 512, &DMTXT.n2, DMTXT.text2);
    } else if (chg_ang(txtptr, 0, 512, &DMTXT.n2, DMTXT.text2) == 0) {
      (void)chg_ang(txtptr, 1, 78, &DMTXT.n4, DMTXT.text4);
    }
  }
  write_back(txtptr);
  return 0;
}

void C_fkdm1_dmdlta(ELMPTR ptr, double* delta) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t k = C_mgqry_getsgt(ptr), gt = C_mgqry_getgt(ptr);
  if ((k >= 33 && k <= 36) || r.txtptr.hp == 0 || !std::isfinite(*delta)) return;
  const bool tail = r.talptr.hp != 0 && !(gt == ELM_DIMENSION && k == 14);
  ELMPTR m{};
  if (r.wit2.hp == 0 && r.ltlptr.hp == 0 && !tail) {
    if (k != 11 && k != 31 && k != 42) return;
    m = r.wit1;
  } else {
    m = tail ? r.talptr : r.ltlptr.hp != 0 ? r.ltlptr : r.wit2;
  }
  if (m.hp == 0) return;
  double d[5] = {};
  C_mgqry_retrve(m, 5, 0, d);
  int32_t at = 4;
  if (C_mgqry_getgt(m) == ELM_ARC && d[2] > 0.0) {
    *delta = std::atan(*delta / d[2]);
    double w[5] = {};
    C_mgqry_retrve(r.wit1, 5, 0, w);
    if (C_ckvalue(d[3], w[4]) != 0) at = 3, *delta = -*delta;
  }
  double t[2];
  {
    int32_t words[4] = {};
    C_mgqry_retrve_l(r.txtptr, 4, 3, words);
    std::memcpy(t, words, sizeof t);
  }
  if (IUEVG.iue_mode != 1) C_fkdm2_dmssr1(r.txtptr, 0);
  if (k == 5 || k == 15 || (r.ltlptr.hp != 0 && r.ldrptr.hp != 0)) {
    d[at] += *delta;
    (void)C_mgrpl_replce(m, 5, 0, d);
  } else {
    double old[2];
    int32_t iret = 0;
    C_fkdm2_movdim(1, ptr, t, old, &iret);
  }
  if (IUEVG.iue_mode != 1) C_fkdm2_dmssr0(r.txtptr, 0);
}

void C_fkdm1_chgtxt(int32_t iopt, ELMPTR dimptr, int32_t nchars, int32_t istxxx, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  *iret = 9;
  if (r.txtptr.hp == 0 || iopt < 1 || iopt > 6) return;
  const ELMPTR txt = r.txtptr;
  const double old_half = half_length(txt);
  const int32_t type = C_mgqry_getgt(dimptr), k = C_mgqry_getsgt(dimptr);
  double value = 0.0;
  C_meqry_getsdt(dimptr, 1, 0, &value);
  const bool angle = k == 7 || k == 41;
  bool swapped = false;
  switch (iopt) {
    case 1: case 2:
      write_back(txt);
      break;
    case 3: {
      if (value < 0.0) return;
      C_fkdm1_dmbrkt(1, txt);
      const int32_t p = angle ? (chk_angdeg(DMTXT.n1, DMTXT.text1) == 0 ? 3 : -3) : 1;
      compose(p, value, nchars, DMTXT.text1, &DMTXT.n1, int32_t(sizeof DMTXT.text1));
      if (istxxx != 99 && DMTXT.n3 > 0) {
        const int32_t s = angle ? (chk_angdeg(DMTXT.n3, DMTXT.text3) == 0 ? 3 : -3) : 2;
        compose(s, value, std::min(istxxx, int32_t(8)), DMTXT.text3, &DMTXT.n3, int32_t(sizeof DMTXT.text3));
      }
      break;
    }
    case 6: {
      if (value < 0.0) return;
      C_fkdm1_dmbrkt(1, txt);
      // Exchanged values are written back by the swap as they stand: no
      // length test, no zero suppression, no second write.
      if (swap_txt(txt) == 0) {
        swapped = true;
        break;
      }
      const bool to_radians = chk_angdeg(DMTXT.n1, DMTXT.text1) == 0;
      compose(to_radians ? -3 : 3, value, nchars, DMTXT.text1, &DMTXT.n1, int32_t(sizeof DMTXT.text1));
      (void)chg_ang(txt, to_radians ? 1 : 0, 512, &DMTXT.n2, DMTXT.text2);
      break;
    }
    case 4: case 5: {
      if ((iopt == 4 && value < 0.0) || (iopt == 5 && value > 0.0)) return;
      if (iopt == 4 && value == 0.0) value = 1e-10;
      value = -value;
      *iret = dimset::replace(dimptr, 0, 1, &value);
      dimset::mark_out_of_scale(dimptr, value);
      return;
    }
  }
  if (iopt == 3 || (iopt == 6 && !swapped)) {
    if (2 * DMTXT.n1 + DMTXT.iblnk > 512) {
      *iret = 500;
      return;
    }
    if (DMDTA.v3idcp == 0) {
      C_utdim_dsply0(DMCM2.mode, &DMTXT.n1, DMTXT.text1);
      if (DMTXT.n3 > 0) C_utdim_dsply0(DMCM2.mode, &DMTXT.n3, DMTXT.text3);
    }
    write_back(txt);
  }
  // The dimension follows its text's new length.
  if (type == ELM_DIMENSION_3016 || C_utdim_pretstd(dimptr) == 1) {
    int32_t mret = 0;
    C_fkdm2_dmssr1(txt, 0);
    C_fkdm2_dmprim(dimptr);
    C_fkdm2_isoans(dimptr, &mret);
    C_fkdm2_dmssr0(txt, 0);
  } else {
    double delta = half_length(txt) - old_half;
    C_fkdm1_dmdlta(dimptr, &delta);
  }
  *iret = 0;
}
