// Element mirroring: reflects stored elements about a mirror line, in place
// in the element store. C_fkgp1_flpelm sends compounds to C_fkgp1_flpcmp,
// which mirrors their members and repairs what a plain reflection spoils
// (dimension roles, text lines, arrows, section lines); every other element
// goes to C_fkgp1_flpgeo, which picks the reflection of its kind.
//
// Reads and writes elements only through the element store; no state of
// its own besides a payload buffer reused from call to call.
//
// Invariants:
//  1. A reflection reads and writes only inside the element's data block: a
//     block too short for its kind is left unchanged and gives status 1.
//  2. Reflecting twice about the same line gives the element back (up to
//     rounding), mirror flags included.
#include "expand.h"
#include "trelem.h"
#include "elmtypes.h"
#include "geometry.h"
#include "meqry.h"
#include "merpl.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "numfunc.h"
#include "cptxt.h"
#include "symbols.h"
#include "dimension.h"
#include "geom_telem.h"
#include "geometry_blocks.h"
#include "splin.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The angle code here works in radians. The text code converts from and to tenths of a degree, so
// kPi / 1800 there is one tenth of a degree.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// The payload of one element as words, reused between calls.
struct Payload {
  std::vector<int32_t> w;
  ELMPTR e{};
  // Fetches the whole data block and remembers its element, so that write() can put back a block
  // of the same length. A false result means that w must not be used: the block was shorter than
  // min_words, empty, or could not be fetched.
  bool read(ELMPTR elm, int32_t min_words) {
    e = elm;
    const int32_t n = C_mgqry_getdleng(elm);
    if (n < min_words || n <= 0) return false;
    w.resize(size_t(n));
    return C_mgqry_retrve_l(elm, n, 0, w.data()) == 0;
  }
  int32_t words() const { return int32_t(w.size()); }
  int32_t doubles() const { return words() / 2; }
  // Index i counts doubles from the start of the block, so it reaches even word offsets only. Text
  // and hatch blocks keep doubles at odd word offsets and are copied with memcpy by their own
  // functions. The memcpy here also avoids reading a double through an int32_t pointer.
  double d(int32_t i) const {
    double v;
    std::memcpy(&v, &w[size_t(2 * i)], sizeof v);
    return v;
  }
  void set(int32_t i, double v) { std::memcpy(&w[size_t(2 * i)], &v, sizeof v); }
  // Reflects the pair in a local copy and stores it back. FLP_VECTOR is for directions, which turn
  // with the mirror line but must not be shifted by its position.
  void point(int32_t i, const double* m, int32_t opt = FLP_POINT) {
    double p[2] = {d(i), d(i + 1)};
    C_fkgp1_flputl(opt, m, p, p);
    set(i, p[0]);
    set(i + 1, p[1]);
  }
  int32_t write() { return C_mgrpl_replce_l(e, words(), 0, w.data()) == 0 ? 0 : 1; }
};

// There is one buffer for all callers. A second read() replaces what the first one held, so a
// function has to finish with write() before it calls another that uses the buffer.
Payload& buffer() {
  static Payload p;
  return p;
}

// a1 = fmod(2 theta - a2, 2 pi) brought into -pi..pi, a2 = a1 + span.
void reflect_angles(const double* m, double* a1, double* a2) {
  const double span = *a2 - *a1;
  // A full circle looks the same from any start angle, so it gets the fixed limits 0 and 2 pi
  // instead of a shifted pair that would pick up rounding.
  if (span == kTwoPi) {
    *a1 = 0.0;
    *a2 = kTwoPi;
    return;
  }
  double n1 = std::fmod(m[6] - *a2, kTwoPi);
  // fmod keeps the sign of its argument, so values lie between -2 pi and 2 pi. A result of 5.0
  // becomes 5.0 - 6.283 = -1.283, and one of -5.0 becomes 1.283.
  if (std::fabs(n1) > kPi) n1 -= std::copysign(kTwoPi, n1);
  double n2 = n1 + span;
  // With a zero or negative span the end would not lie after the start; one full turn is added to
  // keep a1 < a2.
  if (!(n2 > n1)) n2 += kTwoPi;
  *a1 = n1;
  *a2 = n2;
}

// The line block {a, b, c, t1, t2} at doubles i..i+4, start and end keeping
// their roles.
void reflect_line_block(Payload& p, int32_t i, const double* m) {
  const double a = p.d(i), b = p.d(i + 1), c = p.d(i + 2), t1 = p.d(i + 3), t2 = p.d(i + 4);
  double f[2] = {c * a, c * b};
  double s[2] = {f[0] + t1 * b, f[1] - t1 * a};
  double e[2] = {f[0] + t2 * b, f[1] - t2 * a};
  double n[2] = {a, b};
  C_fkgp1_flputl(FLP_POINT, m, f, f);
  C_fkgp1_flputl(FLP_POINT, m, s, s);
  C_fkgp1_flputl(FLP_POINT, m, e, e);
  C_fkgp1_flputl(FLP_VECTOR, m, n, n);
  // A reflection changes handedness, so the direction derived from the reflected normal would run
  // backwards. Negating the normal keeps t1 and t2 in their order. Example: y = 2 with a = 0, b =
  // 1, c = 2, t = 0..5, mirrored about the y axis, gives b = -1, c = -2 and again t = 0..5, now
  // running from (0, 2) to (-5, 2).
  const double na = -n[0], nb = -n[1];
  p.set(i, na);
  p.set(i + 1, nb);
  p.set(i + 2, na * f[0] + nb * f[1]);
  p.set(i + 3, nb * s[0] - na * s[1]);
  p.set(i + 4, nb * e[0] - na * e[1]);
}

// The double at i + 2 is left alone, as a reflection keeps lengths; only the centre and the two
// angles change.
void reflect_circle_block(Payload& p, int32_t i, const double* m) {
  p.point(i, m);
  double a1 = p.d(i + 3), a2 = p.d(i + 4);
  reflect_angles(m, &a1, &a2);
  p.set(i + 3, a1);
  p.set(i + 4, a2);
}

int32_t header_of(ELMPTR e, int32_t* h) {
  int32_t len = 0;
  return C_mgqry_retrvh(e, h, &len);
}

bool is_compound_type(int32_t t) {
  return (t >= ELM_SET_3014 && t <= ELM_DIMENSION_3016) || (t >= ELM_COMPOUND && t <= ELM_DIM_GROUP_3021) ||
         (t >= ELM_SET_9000_FIRST && t <= ELM_SET_9000_LAST);
}

// Normalises a text angle in tenths of a degree and snaps it to the nearest
// quarter turn within 1.
int32_t snap_angle(int32_t a) {
  if (a <= 0) {
    if (a < -3600) a = -((-a - 1) % 3600) - 1;
    for (int32_t q : {0, -900, -1800, -2700, -3600})
      if (std::abs(a - q) <= 1) return q;
  } else {
    if (a > 3600) a = (a - 1) % 3600 + 1;
    for (int32_t q : {0, 900, 1800, 2700, 3600})
      if (std::abs(a - q) <= 1) return q;
  }
  return a;
}

}  // namespace

// The kind is taken from the header of elmptr, while with option 1 the data that changes is that
// of newptr. newptr must therefore already be an element of the same kind. With another option
// newptr is ignored and elmptr is changed in place.
int32_t C_fkgp1_flpelm(int32_t option, const double* miraxs, ELMPTR elmptr, ELMPTR newptr) {
  int32_t h[10] = {};
  if (header_of(elmptr, h) != 0) return 1;
  if (is_compound_type(h[0])) return C_fkgp1_flpcmp(option, miraxs, elmptr, newptr);
  return C_fkgp1_flpgeo(option, miraxs, elmptr, newptr, h);
}

int32_t C_fkgp1_flpgeo(int32_t option, const double* miraxs, ELMPTR elmptr, ELMPTR newptr, const int32_t* header) {
  if (option != 1) newptr = elmptr;
  const int32_t gt = header[0], sgt = header[1];
  switch (gt) {
    case ELM_POINT:
      return C_fkgp1_flppnt(miraxs, newptr);
    case ELM_LINE:
      return C_fkgp1_flplin(miraxs, newptr);
    case ELM_ARC:
      return C_fkgp1_flpcir(miraxs, newptr);
    case ELM_SPLINE:
      if (sgt == 0 || sgt == 1 || sgt == 4) return C_fkgp1_flpspl(miraxs, elmptr, newptr);
      if (sgt == 3) return C_fkgp1_flplsp(miraxs, newptr);
      return 0;  // offset splines go with their spline
    case ELM_MULTILINE:
    case ELM_BREAKLINE:
      return C_fkgp1_flpmlt(miraxs, newptr);
    case ELM_TEXT: {
      ELMPTR parent{};
      int32_t partyp[2] = {0, 0};
      // The parent decides in C_fkgp1_flptxt whether the text angle is reflected or kept. It is
      // looked up from elmptr, not from newptr.
      C_meqry_cmpchk(elmptr, &parent, partyp);
      const int32_t st = C_fkgp1_flptxt(miraxs, newptr, partyp);
      if (st == 0 && partyp[0] == ELM_COMPOUND && partyp[1] == 5) {
        // A variable text keeps whole degrees, turned half a turn.
        int32_t angle = 0;
        if (C_mgqry_retrvp(newptr, 1, 4, &angle) == 0) {
          // The angle is a signed 16-bit value and has to be sign-extended before the division.
          // C_fkgp1_flptxt leaves these texts pointing opposite to the reflected direction, and
          // the added 1800 turns them back: 457 becomes 450 + 1800 = 2250. The division truncates
          // towards zero, so -457 gives 1350.
          angle = int32_t(int16_t(angle));
          const int32_t turned = (angle / 10) * 10 + 1800;
          C_mgrpl_replcp(newptr, 1, 4, &turned);
        }
      }
      return st == 1 ? 1 : 0;
    }
    case ELM_DITTO:
      return C_fkgp1_flpdto(miraxs, newptr, sgt);
    case ELM_SYMBOL:
      if (sgt >= 0 && sgt <= 4) return C_fkgp1_flpdto(miraxs, newptr, sgt);
      if (sgt == 5) return C_fkgp1_flpcir(miraxs, newptr);
      if (sgt == 6) return C_fkgp1_flprec(miraxs, newptr);
      if (sgt == 7) return C_fkgp1_flplin(miraxs, newptr);
      return 0;
    case ELM_HATCH:
      return C_fkgp1_flppat(miraxs, newptr);
    case ELM_PART: {
      const int32_t st = C_fkgp1_flppart(miraxs, newptr);
      // A part mirrored into another element takes over the z value of its source, but only if the
      // source's holder has a structure pointer, the same condition that C_fkgp1_flppart calls
      // shared.
      if (st == 0 && option == 1) {
        const int32_t holder = C_meqry_getpahdr(elmptr);
        int32_t sets = 0;
        if (holder != 0 && C_mgqry_getstats(ELMPTR{elmptr.mno, holder}, &sets) == 0 &&
            C_mgqry_getstptr(ELMPTR{elmptr.mno, holder}) != 0) {
          double z = 0.0;
          C_parts_gtzvalue(elmptr, &z);
          C_parts_stzvalue(newptr, z);
        }
      }
      return st;
    }
    default:
      return 0;
  }
}

int32_t C_fkgp1_flppnt(const double* miraxs, ELMPTR elmptr) {
  Payload& p = buffer();
  if (!p.read(elmptr, 4)) return 1;
  p.point(0, miraxs);
  return p.write();
}

int32_t C_fkgp1_flplin(const double* miraxs, ELMPTR elmptr) {
  Payload& p = buffer();
  if (!p.read(elmptr, 10)) return 1;
  reflect_line_block(p, 0, miraxs);
  return p.write();
}

int32_t C_fkgp1_flpcir(const double* miraxs, ELMPTR elmptr) {
  Payload& p = buffer();
  if (!p.read(elmptr, 10)) return 1;
  reflect_circle_block(p, 0, miraxs);
  if (p.write() != 0) return 1;
  // The angles have just exchanged start and end, so the values kept for the two ends must follow.
  // Both are read before either is changed, otherwise one would be lost.
  const int32_t e1 = C_mgqry_gethend1(elmptr), e2 = C_mgqry_gethend2(elmptr);
  C_mgrpl_chghend1(elmptr, e2);
  C_mgrpl_chghend2(elmptr, e1);
  return 0;
}

int32_t C_fkgp1_flpmlt(const double* miraxs, ELMPTR elmptr) {
  Payload& p = buffer();
  if (!p.read(elmptr, 2)) return 1;
  // Double 0 is not a coordinate and is skipped; points start at double 1. A block of 7 doubles
  // gives the pairs 1, 3 and 5. A block with no complete pair is written back as it was, with
  // status 0.
  for (int32_t i = 1; i + 1 < p.doubles(); i += 2) p.point(i, miraxs);
  return p.write();
}

// The shape is moved, not reflected: the midpoint of the first and third points is mirrored and
// all five points are shifted by the same amount. Corners (2, 0) and (6, 4) about the y axis have
// midpoint (4, 2), which goes to (-4, 2), so they become (-6, 0) and (-2, 4) and the sides keep
// their direction.
int32_t C_fkgp1_flprec(const double* miraxs, ELMPTR elmptr) {
  Payload& p = buffer();
  if (!p.read(elmptr, 22)) return 1;
  const double mid[2] = {(p.d(1) + p.d(5)) / 2.0, (p.d(2) + p.d(6)) / 2.0};
  double to[2];
  C_fkgp1_flputl(FLP_POINT, miraxs, mid, to);
  for (int32_t i = 1; i <= 9; i += 2) {
    p.set(i, p.d(i) + to[0] - mid[0]);
    p.set(i + 1, p.d(i + 1) + to[1] - mid[1]);
  }
  return p.write();
}

int32_t C_fkgp1_flpspl(const double* miraxs, ELMPTR elmptr, ELMPTR newptr) {
  int32_t nbays = 0, bay1 = 0, bay2 = 0;
  double u1 = 0, u2 = 0, off = 0;
  C_splin_spinfo(newptr, &nbays, &bay1, &u1, &bay2, &u2, &off);
  Payload& p = buffer();
  // range, bays of 10 doubles, final point, offset count and list
  if (nbays < 1 || !p.read(newptr, 2 * (4 + 10 * nbays + 2))) return 1;
  // The length has been checked by the first read, before anything is changed. C_spflg_flgflp is
  // given the stored element, so the block is read again afterwards; otherwise write() could put
  // back outdated data.
  if (C_spflg_flgqry(newptr) != 0) C_spflg_flgflp(newptr, 1, miraxs);
  if (!p.read(newptr, 2 * (4 + 10 * nbays + 2))) return 1;
  // With 3 bays the blocks start at doubles 4, 14 and 24 and the final point is at 34, which needs
  // 72 words.
  for (int32_t k = 0; k < nbays; ++k) {
    const int32_t b = 4 + 10 * k;
    p.point(b, miraxs);
    p.point(b + 2, miraxs, FLP_VECTOR);
    p.point(b + 8, miraxs, FLP_VECTOR);
  }
  p.point(4 + 10 * nbays, miraxs);
  if (p.write() != 0) return 1;
  // The offset distance of every offset spline changes side.
  int32_t count = 0;
  C_meqry_ospnum(newptr, &count);
  // Offset splines are numbered from 1. Left and right of the curve change places in a reflection,
  // so a distance of 2.5 becomes -2.5.
  for (int32_t k = 1; k <= count; ++k) {
    ELMPTR o{};
    C_meqry_splchk(newptr, k, &o);
    if (o.hp == 0) break;
    double d = 0.0;
    if (C_mgqry_retrve(o, 1, 4, &d) == 0) {
      d = -d;
      (void)C_mgrpl_replce(o, 1, 4, &d);
    }
  }
  (void)elmptr;  // the shown offset splines of the source get a display refresh: none here
  return 0;
}

int32_t C_fkgp1_flplsp(const double* miraxs, ELMPTR elmptr) {
  int32_t nbays = 0, bay1 = 0, bay2 = 0;
  double u1 = 0, u2 = 0, off = 0;
  C_splin_spinfo(elmptr, &nbays, &bay1, &u1, &bay2, &u2, &off);
  Payload& p = buffer();
  if (nbays < 1 || !p.read(elmptr, 2 * (4 + 2 * (nbays + 1)))) return 1;
  // One more point than bays: 2 bays have points at doubles 4, 6 and 8 and need 20 words.
  for (int32_t i = 0; i <= nbays; ++i) p.point(4 + 2 * i, miraxs);
  return p.write();
}

int32_t C_fkgp1_flptxt(const double* miraxs, ELMPTR elmptr, const int32_t* partyp) {
  Payload& p = buffer();
  if (!p.read(elmptr, 7)) return 1;
  // The position: doubles at words 3-6.
  double pos[2];
  std::memcpy(pos, &p.w[3], sizeof pos);
  C_fkgp1_flputl(FLP_POINT, miraxs, pos, pos);
  std::memcpy(&p.w[3], pos, sizeof pos);
  const int32_t pt = partyp[0], ps = partyp[1];
  // Under these parents, or with no parent, only the position is reflected; the angle and
  // justification packed in word 2 stay as they are.
  const bool keep = pt == 0 || pt == ELM_DIMENSION_3016 || pt == ELM_DIM_GROUP_3020 ||
                    (pt == ELM_DIM_GROUP_3019 && ps == 12) || (pt == ELM_COMPOUND && ps != 4 && ps != 5);
  if (!keep) {
    int32_t iang = 0, ifont = 0, iscl = 0, itrn = 0, ijust = 0, ihpos = 0, ivpos = 0;
    C_meqry_txtp2(1, &p.w[2], &iang, &ifont, &iscl, &itrn, &ijust, &ihpos, &ivpos);
    const int32_t a = snap_angle(iang);
    double dir[2] = {std::cos(a * kPi / 1800.0), std::sin(a * kPi / 1800.0)};
    C_fkgp1_flputl(FLP_VECTOR, miraxs, dir, dir);
    // Rounding noise of a quarter turn is no direction: it must not decide
    // the half turn below.
    const double c = std::fabs(dir[0]) < 1e-12 ? 0.0 : dir[0], s = std::fabs(dir[1]) < 1e-12 ? 0.0 : dir[1];
    // psi is the angle of the reversed reflected direction. Where that would point to the left,
    // the half turn below brings it back so that the text does not stand upside down: a text at 30
    // degrees about a horizontal line gives 150 and then -30.
    double psi = C_func1_atanx(-s, -c);
    const bool variable = pt == ELM_COMPOUND && ps == 5;
    // 4 - ihpos exchanges 1 and 3 and leaves 2 in place.
    if (!variable) ihpos = 4 - ihpos;
    if (!(pt == ELM_COMPOUND && (ps == 4 || ps == 5))) {
      if (-c < 0) psi = -s > 0 ? psi - kPi : psi + kPi;
      const bool turned_dim = pt == ELM_DIMENSION &&
                              (ps == 9 || ps == 10 || ps == 13 || (ps >= 17 && ps <= 22) || (ps >= 33 && ps <= 36));
      if (turned_dim) ihpos = 4 - ihpos;
    }
    iang = C_func1_nint(psi * 57.29577951308232 * 10.0);
    C_meqry_txtp2(2, &p.w[2], &iang, &ifont, &iscl, &itrn, &ijust, &ihpos, &ivpos);
  }
  return p.write();
}

int32_t C_fkgp1_flpdto(const double* miraxs, ELMPTR elmptr, int32_t subgt) {
  Payload& p = buffer();
  // Sub type 2 has only a point to reflect. The others also need the direction at doubles 2 and 3
  // and the mirror flag in word 10, hence 11 words.
  if (!p.read(elmptr, subgt == 2 ? 4 : 11)) return 1;
  p.point(0, miraxs);
  if (subgt != 2) {
    p.point(2, miraxs, FLP_VECTOR);
    p.w[10] = p.w[10] != 0 ? 0 : 1;
  }
  return p.write();
}

int32_t C_fkgp1_flppat(const double* miraxs, ELMPTR elmptr) {
  if (C_mgqry_getgt(elmptr) != ELM_HATCH) return 1;
  Payload& p = buffer();
  if (!p.read(elmptr, 17)) return 1;
  // Reference point: doubles in words 1-4.
  double ref[2];
  std::memcpy(ref, &p.w[1], sizeof ref);
  C_fkgp1_flputl(FLP_POINT, miraxs, ref, ref);
  std::memcpy(&p.w[1], ref, sizeof ref);
  // Boundary loops from word 17: a loop's first half-word is its length in
  // words; its records are a kind word (second half) then a line or arc
  // block of five doubles and a direction word.
  const int32_t n = p.words();
  int32_t c = 17;
  while (c < n) {
    const int32_t llen = int32_t(uint32_t(p.w[size_t(c)]) & 0xFFFFu);
    // A length below 1 would keep the loop from advancing, and one past the end would read outside
    // the block. Everything so far has changed only the buffer, so returning here leaves the
    // stored hatch as it was.
    if (llen < 1 || c + llen > n) return 1;
    for (int32_t s = c + 1; s < c + llen;) {
      const int32_t kind = int32_t(uint32_t(p.w[size_t(s)]) >> 16);
      // A record takes 12 words, so a loop of two records has length 1 + 24 = 25.
      if ((kind != ELM_LINE && kind != ELM_ARC) || s + 12 > c + llen) return 1;
      // The five doubles at words s+1 .. s+10 as a block of their own.
      Payload rec;
      rec.w.assign(p.w.begin() + s + 1, p.w.begin() + s + 11);
      if (kind == ELM_LINE) {
        reflect_line_block(rec, 0, miraxs);
      } else {
        reflect_circle_block(rec, 0, miraxs);
        // Reflecting the arc exchanged its start and end angles, so the direction word is toggled
        // to keep the boundary running the same way round. Lines keep the roles of their ends and
        // need no such change.
        p.w[size_t(s + 11)] = p.w[size_t(s + 11)] == 0 ? 1 : 0;
      }
      std::copy(rec.w.begin(), rec.w.end(), p.w.begin() + s + 1);
      s += 12;
    }
    c += llen;
  }
  return p.write();
}

int32_t C_flppart_flppart(int32_t mirrorflg, ELMPTR elmptr, const double* miraxs) {
  Payload& p = buffer();
  if (!p.read(elmptr, 11)) return 1;
  p.point(0, miraxs);
  double dir[2] = {p.d(2), p.d(3)};
  C_fkgp1_flputl(FLP_VECTOR, miraxs, dir, dir);
  // The direction is reversed after reflection, as for the normal of a line: (1, 0) about a
  // vertical line becomes (-1, 0) and then (1, 0) again. The mirrored look has to come from
  // C_parts_flippa, which gets only the element pointer and therefore runs after the write.
  dir[0] = -dir[0];
  dir[1] = -dir[1];
  double len = 0.0;
  C_geom_v2norm(dir, dir, &len);
  p.set(2, dir[0]);
  p.set(3, dir[1]);
  if (p.write() != 0) return 1;
  return C_parts_flippa(elmptr, mirrorflg, miraxs);
}

int32_t C_fkgp1_flppart(const double* miraxs, ELMPTR elmptr) {
  if (C_mgqry_getgt(elmptr) != ELM_PART) return 0;
  const int32_t sgt = C_mgqry_getsgt(elmptr);
  const int32_t holder = C_meqry_getpahdr(elmptr);
  const bool shared = holder != 0 && C_mgqry_getstptr(ELMPTR{elmptr.mno, holder}) != 0;
  // Unshared parts of these sub types have their contents flipped directly; neither the mirror
  // flag nor a mirror line is recorded for them.
  if ((sgt == 10 || sgt == 20) && !shared) return C_flppart_flppart(0, elmptr, miraxs);
  int32_t flag = 0;
  if (C_mgqry_retrve_l(elmptr, 1, 10, &flag) != 0) return 1;
  // Word 10 tells whether the part is currently mirrored. Going from 0 to 1 stores the mirror line
  // with the part, going back removes it. The flag is written only after both steps have
  // succeeded.
  if (flag == 0) {
    if (C_flppart_flppart(0, elmptr, miraxs) != 0 || C_parts_stmirax(elmptr, miraxs) != 0) return VGK_E_FULL;
    flag = 1;
  } else {
    if (C_flppart_flppart(1, elmptr, miraxs) != 0 || C_parts_dlmirax(elmptr) != 0) return VGK_E_FULL;
    flag = 0;
  }
  if (C_mgrpl_replce_l(elmptr, 1, 10, &flag) != 0) return 1;
  if (sgt != 30) C_parts_chparmpa(elmptr);
  return 0;
}

// ---- compounds ----------------------------------------------------------------------------

namespace {

enum class CmpKind { Plain, SectionLine, AngularPair, WithOffset, Adjust, TextLine, Arrow };

// The order of the tests matters. A 3016 of sub type 7 with both roles 2 and 3 present is an
// angular pair, and only without one of them falls through to Adjust. Sub types 7 and 8 of
// ELM_COMPOUND reach Arrow only if the Adjust test has not claimed them. roles must be filled or
// cleared before the call.
CmpKind classify(int32_t gt, int32_t sgt, ELMPTR cmp, const ELMPTR* roles) {
  // The section line is the 3018 of sub type 12 (two base points, two
  // texts); 10 is the datum target, whose lines are reflected like others.
  if (gt == ELM_COMPOUND && sgt == 12) return CmpKind::SectionLine;
  const bool dim = gt == ELM_DIMENSION || gt == ELM_DIMENSION_3016;
  if ((gt == ELM_DIMENSION && (sgt == 7 || sgt == 41)) ||
      (gt == ELM_DIMENSION_3016 && (sgt == 7 || sgt == 41) && roles[2].hp != 0 && roles[3].hp != 0))
    return CmpKind::AngularPair;
  if (dim && sgt == 12) return CmpKind::WithOffset;
  if (gt == ELM_DIMENSION_3016 || ((sgt == 7 || sgt == 8) && C_utdim_gt5dimgt(cmp) == ELM_DIM_GROUP_3021))
    return CmpKind::Adjust;
  if (gt == ELM_COMPOUND && sgt == 4) return CmpKind::TextLine;
  if (gt == ELM_COMPOUND && (sgt == 1 || (sgt >= 6 && sgt <= 8) || sgt == 13 || sgt == 14)) return CmpKind::Arrow;
  return CmpKind::Plain;
}

struct TextGeometry {
  int32_t type[2] = {0, 0};
  double jgeo[64] = {};
  int32_t txtdta[14] = {};
  int32_t nchar = 0;
  char text[1024] = {};
  // iret starts at 1, so a call that does not set it counts as failed. The instances are static
  // and keep old contents; use the fields only after read() has returned true.
  bool read(ELMPTR e) {
    int32_t iret = 1;
    C_cptxt_brktxt(1, e, type, jgeo, txtdta, &nchar, text, &iret);
    return iret == 0;
  }
  int32_t write(ELMPTR e) {
    int32_t iret = 1;
    C_cptxt_modtxt(1, e, type, jgeo, txtdta, &nchar, text, &iret);
    return iret;
  }
};

void swap_subtypes(ELMPTR a, ELMPTR b) {
  const int32_t sa = C_mgqry_getsgt(a), sb = C_mgqry_getsgt(b);
  C_mgrpl_chgsgt(a, sb);
  C_mgrpl_chgsgt(b, sa);
}

}  // namespace

int32_t C_fkgp1_flpcmp(int32_t option, const double* miraxs, ELMPTR elmptr, ELMPTR newptr) {
  if (option != 1) newptr = elmptr;
  int32_t h[10] = {};
  if (header_of(newptr, h) != 0) return 1;
  const int32_t gt = h[0], sgt = h[1];
  ELMPTR* roles = DMSPC.u3.dmptrs;
  if (gt == ELM_DIMENSION || gt == ELM_DIMENSION_3016) C_fkdm2_dmprim(newptr);
  else for (int32_t k = 0; k < 12; ++k) roles[k] = ELMPTR{0, 0};

  // A surface mark moves with its first text point, unmirrored.
  if (gt == ELM_COMPOUND && sgt == 11) {
    static TextGeometry g;
    if (!g.read(newptr)) return 1;
    // The last three values are the same in from and to, so only the position differs between
    // them.
    double from[5] = {g.jgeo[0], g.jgeo[1], 1.0, 0.0, 1.0};
    double to[5] = {0.0, 0.0, 1.0, 0.0, 1.0};
    C_fkgp1_flputl(FLP_POINT, miraxs, from, to);
    int32_t iret = 0;
    ELMPTR moved{};
    C_mgrpl_trelem(2, from, to, newptr, &moved, &iret);
    return 0;
  }

  const CmpKind kind = classify(gt, sgt, newptr, roles);
  static TextGeometry arrow;
  double keep1[2] = {0, 0}, keep2[2] = {0, 0};
  bool arrow_read = false;
  if (kind == CmpKind::Arrow && arrow.read(newptr)) {
    arrow_read = true;
    // The offsets between the two point pairs are saved before the members are reflected and are
    // put back afterwards.
    keep1[0] = arrow.jgeo[4] - arrow.jgeo[2], keep1[1] = arrow.jgeo[5] - arrow.jgeo[3];
    keep2[0] = arrow.jgeo[10] - arrow.jgeo[8], keep2[1] = arrow.jgeo[11] - arrow.jgeo[9];
  }

  int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
  C_meqry_qryset(newptr, &isaset, &kids, &parnts, &dtalen);
  ELMPTR line2{}, line3{};
  for (int32_t k = 0; k < kids; ++k) {
    ELMPTR m{};
    C_meqry_getmem(newptr, 1, k, &m);
    if (m.hp == 0) continue;
    int32_t mh[10] = {};
    if (header_of(m, mh) != 0) continue;
    if (mh[0] == ELM_SPLINE && mh[1] == 2) continue;  // offset splines go with their spline
    if (kind == CmpKind::AngularPair && mh[0] == ELM_LINE) {
      if (mh[1] == 2) line2 = m;
      if (mh[1] == 3) line3 = m;
    }
    if (kind == CmpKind::SectionLine && mh[0] == ELM_LINE && mh[1] == 0) {
      double p1[2], p2[2], v1[2], v2[2];
      int32_t iret = 0;
      C_mgqry_endpts(m, p1, p2, v1, v2, &iret);
      // The line is shifted by its midpoint instead of being reflected: (2, 1) to (4, 1) about the
      // y axis has midpoint (3, 1), which goes to (-3, 1), so the start lands at (-4, 1) and the
      // direction is kept.
      double from[5] = {(p1[0] + p2[0]) / 2.0, (p1[1] + p2[1]) / 2.0, 1.0, 0.0, 1.0};
      double to[5] = {0.0, 0.0, 1.0, 0.0, 1.0};
      C_fkgp1_flputl(FLP_POINT, miraxs, from, to);
      C_geom_telem(from, to, m);
      continue;
    }
    // Members go straight to C_fkgp1_flpgeo, so compounds inside a compound are not descended
    // into. The first failing member ends the work with its status, before the repairs below.
    const int32_t st = C_fkgp1_flpgeo(0, miraxs, m, m, mh);
    if (st != 0) return st;
    // The double at index 6 occupies words 12 and 13, hence the length test.
    if (kind == CmpKind::WithOffset && mh[0] == ELM_SET_DATA && mh[1] == 0 && C_mgqry_getdleng(m) > 13) {
      double d = 0.0;
      if (C_mgqry_retrve(m, 1, 6, &d) == 0) {
        d = -d;
        (void)C_mgrpl_replce(m, 1, 6, &d);
      }
    }
  }

  if (kind == CmpKind::AngularPair && line2.hp != 0 && line3.hp != 0) {
    // Mirroring an angle exchanges its first and second side. The sub types are swapped in the
    // elements and the entries in the role table, so that each role still names the line carrying
    // its sub type.
    swap_subtypes(line2, line3);
    std::swap(roles[2], roles[3]);
    if (sgt == 41) {
      for (int32_t k : {8, 9})
        if (roles[k].hp != 0) C_mgrpl_chgsgt(roles[k], 34);
      for (int32_t k : {10, 11})
        if (roles[k].hp != 0) C_mgrpl_chgsgt(roles[k], 33);
      std::swap(roles[8], roles[10]);
      std::swap(roles[9], roles[11]);
    }
  }
  if (kind == CmpKind::Arrow && arrow_read && arrow.read(newptr)) {
    // The first point of each pair keeps its mirrored place and the second is set at the old
    // offset from it. With an offset of (2, 0) and a first point mirrored to (-3, 0), the second
    // becomes (-1, 0).
    arrow.jgeo[4] = arrow.jgeo[2] + keep1[0], arrow.jgeo[5] = arrow.jgeo[3] + keep1[1];
    arrow.jgeo[10] = arrow.jgeo[8] + keep2[0], arrow.jgeo[11] = arrow.jgeo[9] + keep2[1];
    (void)arrow.write(newptr);
  } else if (kind == CmpKind::Adjust) {
    if ((sgt == 7 || sgt == 8) && roles[0].hp != 0 && roles[1].hp != 0 && C_utdim_ckwitcha(newptr) == 0) {
      swap_subtypes(roles[0], roles[1]);
      std::swap(roles[0], roles[1]);
    }
    C_utdim_ansmod(newptr);
  } else if (kind == CmpKind::TextLine) {
    static TextGeometry g;
    if (g.read(newptr)) {
      const double dx = g.jgeo[2] - g.jgeo[0], dy = g.jgeo[3] - g.jgeo[1];
      const double small = std::min(std::fabs(dx), std::fabs(dy)), large = std::max(std::fabs(dx), std::fabs(dy));
      const double larger = std::fabs(dx) >= std::fabs(dy) ? dx : dy;
      // A line within about 1 percent of horizontal or vertical is made to run in the positive
      // direction: from (10, 0) to (0, 0.05), 0.05 is below 0.1 and dx is -10, so the ends are
      // swapped. A line of zero length fails the strict comparison and stays.
      if (small < 0.01 * large && larger < 0) {
        std::swap(g.jgeo[0], g.jgeo[2]);
        std::swap(g.jgeo[1], g.jgeo[3]);
        (void)g.write(newptr);
      }
    }
  }

  if (gt == ELM_COMPOUND && (sgt == 2 || sgt == 3)) {
    (void)C_fksy2_arwajust(newptr);
  } else if (gt == ELM_COMPOUND && sgt == 9) {
    for (int32_t k = 0; k < kids; ++k) {
      ELMPTR m{};
      C_meqry_getmem(newptr, 1, k, &m);
      if (m.hp == 0 || C_mgqry_getgt(m) != ELM_TEXT) continue;
      static TextGeometry g;
      if (!g.read(newptr)) continue;
      double pos[2];
      // The text has already been reflected as a member; its position is now replaced by the one
      // computed from the compound. The four words go to words 3 to 6, where C_fkgp1_flptxt also
      // keeps the position.
      if (C_cptxt_moddtmln(1, newptr, m, g.jgeo + 12, g.jgeo + 14, pos) == 0) {
        int32_t w[4];
        std::memcpy(w, pos, sizeof w);
        (void)C_mgrpl_replce_l(m, 4, 3, w);
      }
    }
  }
  return 0;
}
