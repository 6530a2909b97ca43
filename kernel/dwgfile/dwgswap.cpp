// Byte-order conversion of the current model's areas between the drafting
// file's big-endian order and the native (little-endian) image.
//
// Reads and writes the current model's header and data areas (MD4H, MD4D,
// through the element store's accessors); reads MDCVT; extends the layer
// pages (GPLIST/GPCOM2 through C_group_makgpbit).
//
// Invariants:
//  1. No word outside [1, hsize) of the header area or [1, dsize) of the data
//     area is touched, and nothing outside the block or record being
//     converted: every length read from the image is checked first. A block
//     length of 0 or 1 is a one-word filler; a negative length or a block
//     running past dsize ends the data walk; a record, loop or segment length
//     below 1 or past its block ends the conversion of that block.
//  2. Lengths and counts that steer a conversion are taken as native values:
//     after the word is converted when reading (dir 1), before when writing
//     (dir 2). So dir 2 followed by dir 1 gives back the image exactly.
#include "dwgfile.h"
#include "entity_svc.h"
#include "subcore.h"
#include "sysmem.h"
#include <algorithm>
#include <cstring>

namespace {

inline uint32_t sw16x2(uint32_t w) { return ((w & 0x00FF00FFu) << 8) | ((w >> 8) & 0x00FF00FFu); }
inline uint32_t sw32(uint32_t w) { return __builtin_bswap32(w); }

int32_t g_dir = 1;     // 1 file to native, 2 native to file
int32_t g_hsize = 1;   // headers below this pointer
int32_t g_dsize = 1;   // data words below this index
int32_t g_count = 0;   // words converted

// Data-area word access inside [1, g_dsize).
inline bool dok(int32_t i) { return i >= 1 && i < g_dsize && i <= MD4D.len; }
inline uint32_t dget(int32_t i) { return dok(i) ? uint32_t(MD4D.base[i - 1]) : 0u; }
inline void dset(int32_t i, uint32_t v) {
  if (dok(i)) {
    MD4D.base[i - 1] = int32_t(v);
    ++g_count;
  }
}
inline bool hok(int32_t i) { return i >= 1 && i <= MD4H.len; }
inline int32_t hget(int32_t i) { return hok(i) ? MD4H.base[i - 1] : 0; }

// A valid header pointer below hsize.
inline bool valid_hp(int32_t hp) { return hp >= 1 && hp < g_hsize && (hp - 1) % 12 == 0 && hok(hp + 11); }

// The block being converted: content word c is data word a + 2 + c; words
// up to `end` (inclusive) belong to it.
struct Blk {
  int32_t a;
  int32_t end;
  int32_t C() const { return end - (a + 2) + 1; }  // content length
  bool in(int32_t c) const { return c >= 0 && a + 2 + c <= end; }
  int32_t w(int32_t c) const { return a + 2 + c; }
};

void S(const Blk& b, int32_t c, int32_t n) {
  for (int32_t k = 0; k < n && b.in(c + k); ++k) dset(b.w(c + k), sw16x2(dget(b.w(c + k))));
}
void L(const Blk& b, int32_t c, int32_t n) {
  for (int32_t k = 0; k < n && b.in(c + k); ++k) dset(b.w(c + k), sw32(dget(b.w(c + k))));
}
// n words as n / 2 doubles; an odd last word stays.
void R(const Blk& b, int32_t c, int32_t n) {
  for (int32_t k = 0; k + 1 < n && b.in(c + k + 1); k += 2) {
    const uint32_t lo = dget(b.w(c + k)), hi = dget(b.w(c + k + 1));
    dset(b.w(c + k), sw32(hi));
    dset(b.w(c + k + 1), sw32(lo));
  }
}
// Only the second 16-bit field (bytes 2-3) of the word.
void S2(const Blk& b, int32_t c) {
  if (!b.in(c)) return;
  const uint32_t v = dget(b.w(c));
  dset(b.w(c), (v & 0x0000FFFFu) | (sw16x2(v) & 0xFFFF0000u));
}
// Only the first 16-bit field (bytes 0-1).
void S1(const Blk& b, int32_t c) {
  if (!b.in(c)) return;
  const uint32_t v = dget(b.w(c));
  dset(b.w(c), (v & 0xFFFF0000u) | (sw16x2(v) & 0x0000FFFFu));
}
void rest_R(const Blk& b, int32_t c) { R(b, c, b.C() - c); }

// Native value of a word converted as S / L here (steering word).
// Both native 16-bit fields of a word converted as S here.
void S_steer2(const Blk& b, int32_t c, int32_t* f0, int32_t* f1) {
  *f0 = *f1 = 0;
  if (!b.in(c)) return;
  uint32_t v = dget(b.w(c));
  if (g_dir == 1) v = sw16x2(v);
  S(b, c, 1);
  *f0 = int32_t(int16_t(v & 0xFFFFu));
  *f1 = int32_t(int16_t(v >> 16));
}
int32_t S_steer(const Blk& b, int32_t c, int32_t field /* 0 first, 1 second */) {
  int32_t f0 = 0, f1 = 0;
  S_steer2(b, c, &f0, &f1);
  return field == 0 ? f0 : f1;
}
int32_t L_steer(const Blk& b, int32_t c) {
  if (!b.in(c)) return 0;
  uint32_t v = dget(b.w(c));
  if (g_dir == 1) v = sw32(v);
  L(b, c, 1);
  return int32_t(v);
}
// Native double of content words c, c+1 converted as R here.
double R_steer(const Blk& b, int32_t c) {
  if (!b.in(c + 1)) return 0.0;
  uint32_t lo = dget(b.w(c)), hi = dget(b.w(c + 1));
  if (g_dir == 1) {
    const uint32_t t = sw32(hi);
    hi = sw32(lo);
    lo = t;
  }
  R(b, c, 2);
  const uint64_t bits = (uint64_t(hi) << 32) | lo;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// A sub-range of a block as a block of its own (records, loops).
Blk sub(const Blk& b, int32_t c, int32_t n) {
  Blk r{b.w(c) - 2, std::min(b.end, b.w(c) + n - 1)};
  return r;
}

// ---- attribute-data records (data2 block) -------------------------------------

void conv_dt2(const Blk& b, int32_t owner_gt) {
  int32_t c = 0;
  while (b.in(c)) {
    int32_t len = 0, id = 0;
    S_steer2(b, c, &len, &id);
    if (len < 1 || !b.in(c + len - 1)) break;
    const Blk r = sub(b, c, len);  // record word k is content word k of r
    switch (id) {
      case 1500: case 1501: case 5001: case 5010: case 5041: case 5048: case 5200:
      case 5300: case 5301: case 5302: case 5303:
        R(r, 1, len - 1);
        break;
      case 4001: L(r, 1, 1); break;
      case 5002: case 5003: case 5030: S(r, 1, len - 1); break;
      case 5004: case 5007: S(r, 1, 1); break;
      case 5006: {
        const int32_t kind = S_steer(r, 1, 0);
        if (kind == 1) L(r, 2, 1);
        else if (kind == 2 || kind == 3) R(r, 2, len - 2);
        else if (kind == 4 || kind == 5 || kind == 10) S(r, 2, 1);
        break;
      }
      case 5042: {
        const uint32_t raw = dget(r.w(1));
        if (r.in(1)) {
          if (g_dir == 1 && (raw & 0xFFFFu) == 0) L(r, 1, 1);
          else S(r, 1, 1);
        }
        S(r, 66, len - 66);
        break;
      }
      case 5043: case 5046: case 5100: case 5400: L(r, 1, len - 1); break;
      case 5047:
        L(r, 1, 3);
        L(r, 18, 1);
        S(r, 19, ((len - 18) / 2) * 2);
        break;
      case 5101: {
        L(r, 1, 1);
        const bool two = owner_gt == 2 || owner_gt == 3;
        const int32_t esz = two ? 6 : 10;
        const int32_t n = (len - 2) / esz;
        for (int32_t e = 0; e < n; ++e) {
          L(r, 2 + e * esz, 2);
          R(r, 4 + e * esz, esz - 2);
        }
        break;
      }
      case 5500: L(r, 1, 2); break;
      default: break;
    }
    c += len;
  }
}

// ---- hatching loops and contours ---------------------------------------------------

// Loops from content word c to the end of the block.
void conv_loops(const Blk& b, int32_t c) {
  while (b.in(c)) {
    const int32_t llen = S_steer(b, c, 0);
    if (llen < 1 || !b.in(c + llen - 1)) return;
    const Blk lp = sub(b, c, llen);
    int32_t s = 1;
    while (lp.in(s)) {
      const int32_t kind = S_steer(lp, s, 1);
      int32_t n = 0;
      if (kind == 2 || kind == 3) {
        R(lp, s + 1, 10);
        L(lp, s + 11, 1);
        n = 12;
      } else if (kind == 15) {
        const int32_t bb = L_steer(lp, s + 1);
        if (bb < 1 || bb > lp.C()) return;
        R(lp, s + 2, bb - 1);
        L(lp, s + 1 + bb, 1);
        n = bb + 2;
      } else if (kind == 21) {
        const double d = R_steer(lp, s + 1);
        if (!(d >= 1.0 && d <= double(lp.C()))) return;
        const int32_t bb = int32_t(d);
        R(lp, s + 3, 4 * bb);
        L(lp, s + 3 + 4 * bb, 1);
        n = 4 * bb + 4;
      } else {
        return;  // unknown segment kind: the rest of the block stays
      }
      s += n;
    }
    c += llen;
  }
}

// ---- point block 3111 ------------------------------------------------------------------

void conv_ptbk(const Blk& b) {
  S1(b, 0);
  S(b, 3, 1);
  const int32_t d = S_steer(b, 4, 0);
  int32_t c = 5;
  const int32_t stop = 4 + std::max(d, 0);
  while (c < stop && b.in(c)) {
    const int32_t a = S_steer(b, c, 0);
    if (a < 1) return;
    R(sub(b, c, std::min(a, stop - c)), 1, 2);
    c += a;
  }
  if (d < 1) return;
  c = stop;
  S(b, c, 1);
  ++c;
  while (b.in(c)) {
    const int32_t a = S_steer(b, c, 0);
    if (a < 2 || !b.in(c + a - 1)) return;
    const Blk r = sub(b, c, a);
    S(r, 1, 1);
    R(r, 2, a - 2);
    c += a;
  }
}

// ---- 3009 under a dimension set ------------------------------------------------------------

void pairs_LS(const Blk& b, int32_t c, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    L(b, c + 2 * k, 1);
    S(b, c + 2 * k + 1, 1);
  }
}
void pattern_seq(const Blk& b, int32_t c, const char* kinds) {
  for (int32_t k = 0; kinds[k]; ++k) {
    if (kinds[k] == 'S') S(b, c + k, 1);
    else L(b, c + k, 1);
  }
}
void dim_list(const Blk& b) {  // word 0 S (second field n), n pairs {L, S}
  const int32_t n = S_steer(b, 0, 1);
  if (n > 0) pairs_LS(b, 1, std::min(n, b.C()));
}
void dim_234(const Blk& b) {
  pattern_seq(b, 0, "SLSSLS");
  const int32_t n = S_steer(b, 6, 1);
  if (n <= 0) return;
  pairs_LS(b, 7, std::min(n, b.C()));
  if (n >= 3) {
    const int32_t m = S_steer(b, 7 + 2 * n, 1);
    if (m > 0) pairs_LS(b, 8 + 2 * n, std::min(m, b.C()));
  }
}

void conv_3009(const Blk& b, int32_t set_type, int32_t set_sub) {
  switch (set_type) {
    case 3015: case 3016: case 3019: case 3020: case 3021: rest_R(b, 0); return;
    case 3030:
      if (set_sub == 3) pattern_seq(b, 0, "SLSS");
      else if (set_sub == 5) {
        pattern_seq(b, 0, "SLSS");
        pairs_LS(b, 4, 3);
      } else if (set_sub == 1 || set_sub == 2 || set_sub == 4 || (set_sub >= 6 && set_sub <= 13)) dim_list(b);
      return;
    case 3031:
      if (set_sub == 1 || set_sub == 6 || set_sub == 7 || set_sub == 10) dim_list(b);
      else if (set_sub >= 2 && set_sub <= 4) dim_234(b);
      else if (set_sub == 5) {
        pattern_seq(b, 0, "SLSSS");
        for (int32_t k = 0; k < 2; ++k) pattern_seq(b, 5 + 2 * k, "SL");
      } else if (set_sub == 8) {
        pattern_seq(b, 0, "SLSSLSSSLSS");
        pairs_LS(b, 11, 3);
      } else if (set_sub == 9) pattern_seq(b, 0, "SLSLSSLSLSSLS");
      return;
    case 3032:
      if (set_sub == 1 || set_sub == 6 || set_sub == 10) dim_list(b);
      else if (set_sub >= 2 && set_sub <= 4) dim_234(b);
      else if (set_sub == 5) {
        pattern_seq(b, 0, "SLSSS");
        pairs_LS(b, 5, 2);
      }
      return;
    default: return;
  }
}

// Generic type and subtype of the first set owning element hp (0 when none).
void first_set(int32_t hp, int32_t* type, int32_t* sub) {
  *type = *sub = 0;
  const int32_t sp = hget(hp + HW_SET);
  if (sp < 1) return;
  const int32_t s = int32_t(dget(sp + 3));
  if (!valid_hp(s)) return;
  *type = vgk_elm_type(s);
  *sub = vgk_elm_subtype(s);
}

// ---- three-dimensional data ----------------------------------------------------------------

void conv_3d(const Blk& b, int32_t type, int32_t owner) {
  const int32_t C = b.C();
  switch (type) {
    case 10000: case 10610: case 10611: case 10620: case 10630: case 10810: case 10811: case 10820: case 10821:
      L(b, 0, C);
      return;
    case 10100: case 10120: case 10200: case 10201: case 10210: case 10220: case 10230: case 10231: case 10232:
    case 10310: case 10500: case 10600: case 10840:
      rest_R(b, 0);
      return;
    case 10240: rest_R(b, 1); return;
    case 10300:
      R(b, 0, 24);
      S(b, 24, C - 24);
      return;
    case 10320: case 10341: {
      S(b, 0, 1);
      int32_t c = 1;
      for (int32_t k = 0; k < (type == 10320 ? 2 : 4); ++k) {
        const int32_t n = S_steer(b, c, 0);
        if (n < 1 || !b.in(c + n - 1)) return;
        R(sub(b, c, n), 2, n - 2);
        c += n;
      }
      return;
    }
    case 10330: {
      S(b, 0, 1);
      R(b, 1, 16);
      const int32_t n = S_steer(b, 17, 0);
      if (n > 2) R(b, 19, n - 2);
      return;
    }
    case 10340:
      S(b, 0, 1);
      rest_R(b, 3);
      return;
    case 10400: {
      const int32_t f = S_steer(b, 0, 0);
      S(b, 1, 1);
      R(b, 2, (f & 0xFF) != 0 ? 26 : 14);
      return;
    }
    case 10510:
      R(b, 0, C - 1);
      L(b, C - 2, 2);
      return;
    case 10605: {
      int32_t st = 0, ss = 0;
      first_set(owner, &st, &ss);
      if (st == 10610) {
        R(b, 0, 4);
        L(b, 4, C - 4);
      } else if (st == 10611) {
        R(b, 0, 8);
        L(b, 8, C - 8);
      } else if (st == 10620) {
        int32_t d = 0, t = 0;
        S_steer2(b, 0, &d, &t);
        const int32_t cc = (t / 256 + 3) / 4;
        const int32_t P = C - 6 * d - cc - 1;
        if (P <= 0 || d < 0 || cc < 0) return;
        S(b, 1 + cc, P);
        R(b, 1 + cc + P, 6 * d);
      }
      return;
    }
    case 10635: S(b, 0, 1); return;
    case 10800: {
      L(b, 0, 1);
      const int32_t n = L_steer(b, 1);
      if (n > 0) L(b, 2, std::min(n, C));
      return;
    }
    case 10850: {
      int32_t c = 0;
      for (int32_t k = 0; k < 4 && b.in(c); ++k) {
        int32_t n = 0, kind = 0;
        S_steer2(b, c, &n, &kind);
        if (n < 1) return;
        if (kind == 1 && n == 46 && b.in(c + 45)) {
          const Blk r = sub(b, c, n);
          R(r, 1, 16);
          for (int32_t g = 0; g < 4; ++g) {
            S(r, 17 + 7 * g, 1);
            R(r, 18 + 7 * g, 6);
          }
          S(r, 45, 1);
        }
        c += n;
      }
      return;
    }
    default: return;
  }
}

// ---- element data (data1 block) -------------------------------------------------------------

void conv_dt(int32_t type, int32_t subtype, int32_t owner, const Blk& b) {
  const int32_t C = b.C();
  if (type >= 10000 && type <= 10850) {
    if (MDCVT.mdl3D_cvt_flag) conv_3d(b, type, owner);
    return;
  }
  if ((type >= 9000 && type <= 9449) || (type >= 9451 && type <= 9500)) {
    L(b, 0, C);
    return;
  }
  switch (type) {
    case 1: case 2: case 3: case 21: case 25: case 2000: case 3006: case 3017: rest_R(b, 0); return;
    case 15:
      if (subtype == 0 || subtype == 1 || subtype == 4) {
        R(b, 0, C - 2);
        L(b, C - 2, 2);
      } else if (subtype == 2) {
        R(b, 0, C - 1);
        L(b, C - 1, 1);
      } else if (subtype == 3) rest_R(b, 0);
      return;
    case 1000: case 1010:
      R(b, 0, 2);
      S(b, 2, 1);
      R(b, 3, 6);
      S(b, 9, 1);
      R(b, 10, 6);
      if (type == 1010) S(b, 16, 1);
      return;
    case 2001: case 2003:
      R(b, 0, C - 2);
      L(b, C - 2, 2);
      return;
    case 2002:
      if (subtype == 0 || subtype == 1) {
        R(b, 0, C - 2);
        L(b, C - 2, 2);
      } else if (subtype == 3 || subtype == 4) {
        R(b, 0, C - 1);
        L(b, C - 1, 1);
      } else if (subtype == 2 || (subtype >= 5 && subtype <= 7)) rest_R(b, 0);
      return;
    case 2004:
      S(b, 0, 2);
      L(b, 2, 4);
      rest_R(b, 6);
      return;
    case 2005:
      R(b, 0, 16);
      L(b, 16, 2);
      S(b, 18, 1);
      return;
    case 2006:
      R(b, 0, 8);
      L(b, 8, 5);
      return;
    case 2110:
      S(b, 0, 1);
      R(b, 1, 16);
      conv_loops(b, 17);
      return;
    case 3001: {
      S(b, 0, 1);
      R(b, 1, 2);
      const int32_t n = L_steer(b, 21);
      if (n > 0) L(b, 22, std::min(n, C));
      return;
    }
    case 3002:  // pairs {view id, header pointer}: the pointers only
      for (int32_t c = 1; c < C; c += 2) L(b, c, 1);
      return;
    case 3003: case 3004: case 3005: case 3007: case 3011: case 3012: case 3015: case 3016: case 3018:
    case 3019: case 3020: case 3021: case 3030: case 3031: case 3032: case 3099: case 3140: case 3400:
    case 3410:
      L(b, 0, C);
      return;
    case 3008: S(b, 0, 2); return;
    case 3009: {
      if (hget(owner + HW_SET) == 0) return;
      int32_t st = 0, ss = 0;
      first_set(owner, &st, &ss);
      conv_3009(b, st, ss);
      return;
    }
    case 3100:
      S(b, 0, std::min(C, int32_t(27)));
      for (int32_t c = 30; c < C; ++c) S2(b, c);
      return;
    case 3110:
      for (int32_t c = 0; c < C; c += 2) {
        L(b, c, 1);
        S(b, c + 1, 1);
      }
      return;
    case 3111: conv_ptbk(b); return;
    case 3120:
      for (int32_t c = 0; c < C; c += 3) {
        L(b, c, 1);
        R(b, c + 1, 2);
      }
      return;
    case 3130:
      L(b, 0, 1);
      conv_loops(b, 1);
      return;
    case 3131: {
      L(b, 0, 1);
      const int32_t blen = C + 2;
      for (int32_t k = 0; 17 * k + 4 < blen; ++k) {
        const int32_t g = 17 * k + 1;
        R(b, g + 14, 2);
        S(b, g + 16, 1);
      }
      return;
    }
    case 3200:
      for (int32_t c = 0; c + 13 <= C; c += 13) S(b, c, 3);
      return;
    case 3300:
      L(b, 0, 2);
      for (int32_t c = 2; c < C; c += 34) R(b, c, std::min(int32_t(24), C - c));
      return;
    case 3500: {
      L(b, 0, 2);
      const int32_t blen = C + 2;
      for (int32_t k = 0; 102 * k + 4 < blen; ++k) {
        const int32_t r = 2 + 102 * k;
        S(b, r, 5);
        L(b, r + 5, 1);
        S(b, r + 70, 1);
        R(b, r + 71, 2);
      }
      return;
    }
    case 9450: {
      if (!MDCVT.RC_Sect_Line) return;
      const int32_t raw = int32_t(dget(b.w(0)));
      if (g_dir == 1 && raw >= 1 && raw <= 22) return;
      L(b, 0, C);
      return;
    }
    case 9501:
      R(b, 0, 12);
      S2(b, 12);
      return;
    case 9502:
      R(b, 5, 18);
      S(b, 33, 1);
      R(b, 46, 2);
      return;
    case 9503: {
      const int32_t n = S_steer(b, 0, 1);
      for (int32_t k = 0; k < n && b.in(1 + 21 * k); ++k) {
        R(b, 1 + 21 * k, 20);
        S2(b, 1 + 21 * k + 20);
      }
      return;
    }
    case 9504: L(b, 0, 1); return;
    default: return;
  }
}

void conv_headers(int32_t hsize) {
  int32_t last = 0;
  for (int32_t hp = 1, k = 1; hp < hsize && hok(hp + 11); hp += 12, ++k) {
    int32_t* h = &MD4H.base[hp - 1];
    bool free_hdr;
    if (g_dir == 1) {
      for (int32_t w = 3; w < 12; ++w) h[w] = int32_t(sw32(uint32_t(h[w])));
      free_hdr = h[HW_DATA1] == 0;
    } else {
      free_hdr = h[HW_DATA1] == 0;
      for (int32_t w = 3; w < 12; ++w) h[w] = int32_t(sw32(uint32_t(h[w])));
    }
    if (free_hdr) {
      h[0] = int32_t(sw32(uint32_t(h[0])));
      h[1] = int32_t(sw16x2(uint32_t(h[1])));
      h[2] = int32_t(sw16x2(uint32_t(h[2])));
    } else {
      for (int32_t w = 0; w < 3; ++w) h[w] = int32_t(sw16x2(uint32_t(h[w])));
    }
    g_count += 12;
    last = k;
  }
  if (last > 0 && C_group_makgpbit(last) != 0) {
    C_subcore_msgflg(4);
    g_count = -1;
  }
}

void conv_data(int32_t pass) {
  const bool prefix_now = (g_dir == 1 && pass == 1) || (g_dir == 2 && pass == 2);
  const int32_t set_pass = g_dir == 1 ? 1 : 2;
  const int32_t other_pass = g_dir == 1 ? 2 : 1;
  int32_t pos = 1;
  while (pos < g_dsize && dok(pos)) {
    uint32_t w0 = dget(pos), w1 = dget(pos + 1);
    if (prefix_now && g_dir == 1) {
      w0 = sw32(w0);
      w1 = sw32(w1);
    }
    const int32_t len = int32_t(w0);
    if (len == 0 || len == 1) {  // one-word filler
      if (prefix_now) dset(pos, sw32(dget(pos)));
      ++pos;
      continue;
    }
    if (len < 0 || int64_t(pos) + len > int64_t(g_dsize)) return;
    if (prefix_now) {
      dset(pos, sw32(dget(pos)));
      dset(pos + 1, sw32(dget(pos + 1)));
    }
    const int32_t owner = int32_t(w1);
    if (owner != 0 && valid_hp(owner)) {
      const Blk b{pos, pos + len - 1};
      if (pos == hget(owner + HW_SET)) {
        if (pass == set_pass) L(b, 0, b.C());
      } else if (pos == hget(owner + HW_ATTRIB)) {
        if (pass == other_pass) L(b, 0, b.C());
      } else if (pos == hget(owner + HW_DATA2)) {
        if (pass == other_pass) conv_dt2(b, vgk_elm_type(owner));
      } else if (pos == hget(owner + HW_DATA1)) {
        if (pass == other_pass) conv_dt(vgk_elm_type(owner), vgk_elm_subtype(owner), owner, b);
      }
    }
    pos += len;
  }
}

}  // namespace

extern "C" {

int32_t C_dwgswap(int32_t dir, int32_t hsize, int32_t dsize) {
  if ((dir != 1 && dir != 2) || !vgk_model_valid(MD.cmno)) return 0;
  g_dir = dir;
  g_hsize = std::clamp(hsize, int32_t(1), MD4H.len + 1);
  g_dsize = std::clamp(dsize, int32_t(1), MD4D.len + 1);
  g_count = 0;
  bool failed = false;
  if (dir == 1) {
    conv_headers(g_hsize);
    failed = g_count < 0;
    if (failed) g_count = 0;
  }
  conv_data(1);
  conv_data(2);
  if (dir == 2) {
    conv_headers(g_hsize);
    failed = g_count < 0;
  }
  return failed ? -1 : g_count;
}

void C_dwgswap_s(int32_t n, void* buf) {
  auto* p = static_cast<uint8_t*>(buf);
  for (int32_t k = 0; k < n; ++k) SYS_mem_bsw2(p + 2 * k, p + 2 * k);
}
void C_dwgswap_l(int32_t n, void* buf) {
  auto* p = static_cast<uint8_t*>(buf);
  for (int32_t k = 0; k < n; ++k) SYS_mem_bsw4(p + 4 * k, p + 4 * k);
}
void C_dwgswap_r(int32_t n, void* buf) {
  auto* p = static_cast<uint8_t*>(buf);
  for (int32_t k = 0; k < n; ++k) SYS_mem_bsw8(p + 8 * k, p + 8 * k);
}

// The word converters go through a 200-word buffer and the guarded write.
static void word_conv(int32_t n, int32_t w, int kind) {
  if (n <= 0 || w < 1) return;
  int32_t buf[200];
  while (n > 0) {
    int32_t m = std::min(n, int32_t(200));
    if (kind == 2) m &= ~1;  // whole doubles only
    if (m <= 0) return;
    for (int32_t k = 0; k < m; ++k) buf[k] = vgk_d4(w + k);
    if (kind == 0) C_dwgswap_s(2 * m, buf);
    else if (kind == 1) C_dwgswap_l(m, buf);
    else C_dwgswap_r(m / 2, buf);
    for (int32_t k = 0; k < m; ++k) vgk_d4_put(w + k, buf[k]);
    n -= m;
    w += m;
    if (kind == 2 && n == 1) return;
  }
}
void C_dwgswap_s1(int32_t n, int32_t w) { word_conv(n, w, 0); }
void C_dwgswap_l1(int32_t n, int32_t w) { word_conv(n, w, 1); }
void C_dwgswap_r1(int32_t n, int32_t w) { word_conv(n, w, 2); }

}  // extern "C"
