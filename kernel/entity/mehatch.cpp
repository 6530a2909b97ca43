// Readers of the area fill (2110) and its pattern for the hatching code:
// the boundary cursor (C_meqry_gtsblk), the member at the member cursor
// (C_meqry_gtbelm) and the line-family iterator over a pattern definition
// element (C_meqry_gtlndx).
//
// Reads and writes SRPAT (cursors, placement values, the current family) and
// reads MMDTA and UNITS. Invariant: every read stays inside the element's
// main block; a family record that does not fit in its pattern element, or
// does not advance, ends the pattern.
#include "meqry.h"
#include "entity_int.h"
#include <cstring>
#include "geometry.h"
#include "geometry_blocks.h"
#include "elmtypes.h"
#include "mltmi.h"
#include "ssrparm.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.0174532925199433;
constexpr double kUnbounded = 1e100;

// Payload address and length of element hp of the current model.
bool payload_of(int32_t hp, int32_t* a, int32_t* words) {
  const int32_t b = vgk_is_used_hp(hp) ? vgk_h4(hp + HW_DATA1) : 0;
  if (!vgk_block_sane(b)) return false;
  *a = b;
  *words = vgk_d4(b) - 2;
  return true;
}

bool is_fill(ELMPTR ic, int32_t* a, int32_t* words) {
  if (!vgk_model_valid(ic.mno) || C_mltmi_micrnt(ic.mno) != 0) return false;
  return vgk_is_used_hp(ic.hp) && vgk_elm_type(ic.hp) == ELM_HATCH && payload_of(ic.hp, a, words);
}

// Patterns whose lengths are plain multiples of their scales.
bool scale_only(int32_t patno) {
  return patno == 5 || patno == 7 || patno == 8 || patno == 14 || patno == 15 || patno == 16;
}

int32_t g_patno;  // pattern of the family walk in progress

}  // namespace

void C_meqry_gtsblk(ELMPTR ic, int32_t ipolg, int32_t* msblk, int32_t* iret) {
  *iret = 1;
  int32_t a = 0, words = 0;
  if (ipolg > SRPAT.npolg || !is_fill(ic, &a, &words)) return;
  const int32_t cur = ipolg <= 1 ? ARF_FIRST_BOUNDARY : SRPAT.nxpptr[1];
  if (cur < ARF_FIRST_BOUNDARY || cur >= words) return;
  const uint32_t head = uint32_t(vgk_d4(int64_t(a) + 2 + cur));
  const int32_t len = int32_t(head & 0xFFFFu);
  if (len < 1 || int64_t(cur) + len > words) return;
  *msblk = int32_t(head >> 16);
  SRPAT.nxpptr[0] = cur;
  SRPAT.nxpptr[1] = cur + len;
  *iret = 0;
}

void C_meqry_gtbelm(int32_t iopt, ELMPTR ic, int32_t /*ielm*/, double* data, int32_t* iret) {
  *iret = 1;
  int32_t a = 0, words = 0;
  if ((iopt != 2 && iopt != 3) || !is_fill(ic, &a, &words)) return;
  const int32_t p = SRPAT.nxeptr[0] + 1;
  if (p <= ARF_FIRST_BOUNDARY || int64_t(p) + ARF_MEMBER_WORDS - 1 > words) return;
  int32_t w[ARF_MEMBER_WORDS - 1];
  for (int32_t k = 0; k < ARF_MEMBER_WORDS - 1; ++k) w[k] = vgk_d4(int64_t(a) + 2 + p + k);
  std::memcpy(data, w, sizeof w);
  if (iopt == 3 && std::fabs(data[GTC_A2] - data[GTC_A1] - 2 * M_PI) * data[GTC_R] <= UNITS.toler) {
    data[GTC_A1] = 0.0;
    data[GTC_A2] = 2 * M_PI;
  }
  *iret = 0;
}

void C_meqry_gtlndx(int32_t patno, int32_t* lt, int32_t iline, double* patln, double* dlt, int32_t* iret) {
  if ((iline > 1 && SRPAT.sbklen <= SRPAT.tblen && *iret == 2) || SRPAT.sclflg == 1) {
    *iret = 3;
    return;
  }
  SRPAT.xsize = SRPAT.ysize = 1.0;
  double s = 1.0;
  ELMPTR pat{};
  int32_t r = 1;
  C_meqry_gptptr(patno, &pat, &r);
  int32_t pa = 0, pwords = 0;
  if (r != 0 || !payload_of(pat.hp, &pa, &pwords)) {
    *iret = 1;
    return;
  }
  auto word = [&](int64_t k) { return k >= 0 && k < pwords ? vgk_d4(pa + 2 + k) : 0; };
  auto dbl = [&](int64_t k) { return k >= 0 && k + 1 < pwords ? vgk_d8(pa + 2 + k) : 0.0; };
  if (iline <= 1) {
    g_patno = patno;
    SRPAT.pangle = SRPAT.pangle * kDegToRad + 1e-6;
    if (!scale_only(patno)) {
      SRPAT.dx *= SRPAT.pscale;
      SRPAT.dy *= SRPAT.pscal2;
    }
    const int32_t H = int32_t(uint32_t(word(4)) & 0xFFFFu);
    for (int32_t k = 5, used = 0; used < H - 1;) {
      const uint32_t head = uint32_t(word(k));
      const int32_t len = int32_t(head & 0xFFFFu), code = int32_t((head >> 16) & 0xFF);
      if (code < 128 || code > 132 || len < 1) break;
      if (code == 128) SRPAT.pangle += dbl(k + 1) * kDegToRad;
      k += len;
      used += len;
    }
    SRPAT.blkptr = H + 4;  // payload word of the family section's head
    SRPAT.sbklen = int32_t(uint32_t(word(SRPAT.blkptr)) & 0xFFFFu) - 1;
    SRPAT.tblen = 0;
  }
  // The record at the cursor must fit in the section and in the element.
  const int64_t R = int64_t(SRPAT.blkptr) + 1;
  const uint32_t head = uint32_t(word(R));
  const int32_t rlen = int32_t(head & 0xFFFFu);
  *lt = int32_t((head >> 16) & 0xFF);
  if (rlen < 1 || SRPAT.tblen + int64_t(rlen) > SRPAT.sbklen || R + rlen > pwords) {
    *iret = 3;
    return;
  }
  if (*lt < 1 || (*lt == 1 && rlen < 10) || (*lt > 1 && rlen < 14 + 4 * int64_t(*lt - 1))) {
    *iret = 1;
    return;
  }
  for (int i = 0; i < 3; ++i) patln[i] = dbl(R + 2 + 2 * i);
  const double ps = SRPAT.pscale, ps2 = SRPAT.pscal2;
  if (ps != 1.0 || ps2 != 1.0) {
    s = ps;
    patln[2] *= ps;
  }
  double f1 = s, f2 = s;
  if (patln[0] == 0.0 && patln[1] == 1.0) f1 = ps2, f2 = ps;
  else if (patln[0] == 1.0 && patln[1] == 0.0) f1 = ps, f2 = ps2;
  const int32_t pairs = std::min(*lt - 1, int32_t(SRPAT_MAX_DASHES));
  if (*lt == 1) {
    SRPAT.offset[0] = dbl(R + 8) * f1;
    SRPAT.offset[1] = 0.0;
    *dlt = 0.0;
  } else {
    *dlt = dbl(R + 8) * ps2;
    SRPAT.offset[0] = dbl(R + 10) * f1;
    SRPAT.offset[1] = dbl(R + 12) * f2;
    for (int32_t i = 0; i < pairs; ++i) {
      SRPAT.solid[2 * i] = dbl(R + 14 + 4 * i) * f2;
      SRPAT.solid[2 * i + 1] = dbl(R + 16 + 4 * i) * f2;
    }
    if (SRPAT.solid[0] * MMDTA.upr44 < 0.0) {
      *iret = 3;
      return;
    }
  }
  if (SRPAT.offset[0] != 0.0) patln[2] = std::fmod(patln[2], SRPAT.offset[0]);
  patln[3] = -kUnbounded;
  patln[4] = kUnbounded;
  if (*iret == 0) {
    SRPAT.blkptr += rlen;
    SRPAT.tblen += rlen;
  }
  if (!scale_only(g_patno)) {
    const double u = UNITS.upi * 0.03937007874015748;
    SRPAT.offset[0] *= u;
    SRPAT.offset[1] *= u;
    patln[2] *= u;
    if (*lt > 1) {
      *dlt *= u;
      for (int32_t i = 0; i < 2 * pairs; ++i) SRPAT.solid[i] *= u;
    }
  }
  // Too dense to draw: one solid family across the drawing window, upright
  // in it. The spacing's size decides: a family stepped the other way (a
  // negative spacing, as a mirrored pattern's) is as dense as its mirror.
  if (std::fabs(SRPAT.offset[0]) < MMDTA.upsize * 0.5) {
    SRPAT.offset[0] = MMDTA.upsize * 0.25;
    *dlt = 0.0;
    const double view_angle = SSRPARM.DW.Angle;
    patln[0] = std::cos(M_PI / 2 - view_angle);
    patln[1] = std::sin(M_PI / 2 - view_angle);
    patln[2] = 0.0;
    *lt = 1;
    SRPAT.sclflg = 1;
    return;
  }
  if (SRPAT.pangle != 0.0) {
    const double rot[5] = {0.0, 0.0, std::cos(SRPAT.pangle), std::sin(SRPAT.pangle), 1.0};
    C_geom_t2dvc(GEOM_LOCAL_TO_MODEL, rot, patln, patln);
  }
  if (SRPAT.sbklen <= SRPAT.tblen) *iret = *iret == 2 ? 3 : 2;
}
