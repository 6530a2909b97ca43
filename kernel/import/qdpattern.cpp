// Hatching converter: an area fill (2110) reaches the host as the hatch
// lines of each line family of its pattern, clipped by the fill's
// boundaries, drawn solid or broken into dashes.
//
// The segments of a fill are collected once (`collect`), family by family,
// into one array that grows geometrically; QDIMPORT_creatptn emits them and
// QDIMPORT_gpatrn serves them in chunks of 50. Each hatch line tests only
// the boundary members whose extent reaches it (a sweep over the lines with
// the members ordered by their first line), which gives the member-by-member
// result: a line member passed over counts as "no crossing", an arc as
// "missing its circle". Work is linear in the crossings.
//
// Reads the fill and its pattern through SRPAT (placement values, cursors,
// the current family and hatch line) and MMDTA; reads UNITS. Bounds: at most
// 10,000,000 lines a family, 4,000,000 segments (and as many dashes) a fill;
// the collection stops there and what it holds is drawn.
#include "qdconvert.h"
#include "qdimport.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "meqry.h"
#include "numfunc.h"
#include "subcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kChunk = 50;
constexpr int32_t kMaxFamiliesDrawn = 8;
constexpr int32_t kMaxSegments = 4000000;
constexpr double kMinDashUnit = 1e-15;
constexpr double kSolidSpacingMm = 0.2;

ELMPTR as_elm(const int32_t* ptr) { return ELMPTR{ptr[0], ptr[1]}; }

// A growable array in kernel memory, doubling its room.
template <class T>
struct Buf {
  T* p = nullptr;
  int32_t n = 0, cap = 0;
  Buf() = default;
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  ~Buf() { C_subcore_free(p); }
  bool reserve(int64_t want) {
    if (want <= cap) return true;
    int64_t c = std::max<int64_t>(cap ? cap : 64, 64);
    while (c < want) c *= 2;
    if (c * int64_t(sizeof(T)) > 0x7FFFFFFF) return false;
    T* q = static_cast<T*>(C_subcore_realloc(p, int32_t(c * int64_t(sizeof(T)))));
    if (!q) return false;
    p = q;
    cap = int32_t(c);
    return true;
  }
  bool push(const T& v) {
    if (!reserve(int64_t(n) + 1)) return false;
    p[n++] = v;
    return true;
  }
};

struct Member {
  int32_t boundary;  // from 1
  int32_t type;      // ELM_LINE or ELM_ARC
  double v[5];       // line block or circle record (full turn 0 to 2 pi)
};

// The members of every boundary of the fill, in order; false when a
// boundary cannot be read.
bool read_members(ELMPTR e, Buf<Member>* out) {
  for (int32_t b = 1; b <= SRPAT.npolg; ++b) {
    int32_t count = 0, r = 1;
    C_meqry_gtsblk(e, b, &count, &r);
    if (r != 0) return false;
    for (int32_t m = 1; m <= count; ++m) {
      int32_t sub = 0, type = 0;
      C_arfl_gtnelm(e, m, &sub, &type, &r);
      if (r != 0) return false;
      double d[6];
      C_meqry_gtbelm(type == ELM_LINE ? 2 : 3, e, m, d, &r);
      if (r != 0) return false;
      Member mm{b, type, {d[0], d[1], d[2], d[3], d[4]}};
      for (double x : mm.v)
        if (!std::isfinite(x)) return false;
      if (!out->push(mm)) return false;
    }
  }
  return true;
}

// The hatch line being walked.
struct Hatch {
  double a, b, c;
  double side(const double* p) const { return a * p[0] + b * p[1] - c; }
  double param(const double* p) const { return b * p[0] - a * p[1]; }
};

// What one member gives on a hatch line.
struct Hit {
  enum Kind { Clear, Keep, Inside, End } kind = Clear;
  double t = 0, far[2] = {0, 0}, at[2] = {0, 0};
  bool second = false;
  double t2 = 0;
};

void member_ends(const Member& m, double* p) {
  if (m.type == ELM_LINE) C_geom_gglinexy(m.v, p);
  else C_gtcirpt(m.v, p, p + 2);
}

// The end of a line member away from a crossing at one of its ends (ds and
// de: the crossing's distances from the start and the end).
void QDIMPORT_local_endchek(const double* line, double ds, double de, double* far) {
  C_geom_gglnexy2(line, ds <= de ? line[GTL_D2] : line[GTL_D1], far);
}

// Whether point p of an arc lies at its start (*at1) or end (*at2): within
// UNITS.toler of arc length, also one turn either way.
void QDIMPORT_local_check_circle_ends(const double* arc, const double* p, bool* at1, bool* at2) {
  const double tol = UNITS.toler;
  const double ang = std::atan2(p[1] - arc[GTC_Y], p[0] - arc[GTC_X]);
  auto near_end = [&](double e) {
    for (double k : {-1.0, 0.0, 1.0})
      if (arc[GTC_R] * std::fabs(ang - e + k * 2 * M_PI) <= tol) return true;
    return false;
  };
  *at1 = near_end(arc[GTC_A1]);
  *at2 = near_end(arc[GTC_A2]);
}

// Whether two far ends lie on one side of the hatch line (the boundary only
// touches it at the vertex between them).
bool QDIMPORT_local_chkside(const Hatch& h, const double* far1, const double* far2) {
  return h.side(far1) * h.side(far2) >= 0.0;
}

Hit evaluate(const Hatch& h, const Member& m) {
  Hit hit;
  const double line[5] = {h.a, h.b, h.c, -1e100, 1e100};
  const double tol = UNITS.toler;
  if (m.type == ELM_LINE) {
    double p[2];
    int32_t r = 1;
    C_intsc_lnxln2(line, m.v, p, &r);
    if (r != 0) return hit;
    const double t = m.v[GTL_B] * p[0] - m.v[GTL_A] * p[1];
    const double ds = std::fabs(t - m.v[GTL_D1]), de = std::fabs(m.v[GTL_D2] - t);
    hit.t = h.param(p);
    C_geom_v2sto(p, hit.at);
    if (std::min(ds, de) > tol) {
      hit.kind = Hit::Inside;
      return hit;
    }
    hit.kind = Hit::End;  // the far end decides at a vertex
    QDIMPORT_local_endchek(m.v, ds, de, hit.far);
    return hit;
  }
  int32_t rel = 2;
  C_arfl_ckcrln(m.v, line, &rel);
  if (rel != 0) {
    hit.kind = Hit::Keep;
    return hit;
  }
  double arc[5], p1[2], p2[2];
  std::memcpy(arc, m.v, sizeof arc);
  int32_t r = 2;
  C_intsc_lnxcr3(line, arc, p1, p2, &r);
  if (r == 2) return hit;
  const double* p = r == -2 ? p2 : p1;
  hit.t = h.param(p);
  C_geom_v2sto(p, hit.at);
  if (r == 0) {
    hit.second = true;
    hit.t2 = h.param(p2);
  }
  bool at1 = false, at2 = false;
  QDIMPORT_local_check_circle_ends(arc, p, &at1, &at2);
  if (!at1 && !at2) {
    hit.kind = Hit::Inside;
    return hit;
  }
  double ends[4];
  C_gtcirpt(arc, ends, ends + 2);
  hit.kind = Hit::End;
  C_geom_v2sto(at1 ? ends + 2 : ends, hit.far);
  return hit;
}

// The crossings of one hatch line with the boundaries, from the members
// that reach it (ascending member index).
struct LineWalk {
  const Member* mem;
  const int32_t* lines_before;  // line members with a smaller index
  const int32_t* first;         // first member index of each boundary (by boundary - 1)
  const int32_t* last;
  Buf<double>* params;
  bool ok = true;

  void add(double t) { ok = ok && params->push(t); }

  // The crossings of the hatch line with one boundary, from its members L
  // (n of them) that reach the line.
  void QDIMPORT_local_pat2(const Hatch& h, const int32_t* L, int32_t n) {
    const int32_t b = mem[L[0]].boundary - 1, fb = first[b], lb = last[b];
    // A closed boundary: when the first member meets the line at its vertex
    // with the last member, it is taken after the last so that the two
    // members at that vertex are compared.
    bool rotate = false;
    if (lb > fb && L[0] == fb && L[n - 1] == lb) {
      const Hit h0 = evaluate(h, mem[fb]);
      if (h0.kind == Hit::End) {
        double e[4];
        member_ends(mem[lb], e);
        rotate = C_geom_v2dist(h0.at, e) <= UNITS.toler || C_geom_v2dist(h0.at, e + 2) <= UNITS.toler;
      }
    }
    bool pending = false;
    double far[2] = {0, 0};
    int32_t prev = -1;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t idx = rotate ? (i + 1 < n ? L[i + 1] : L[0]) : L[i];
      // A line member passed over between two tested ones: no crossing there.
      if (prev >= 0 && idx > prev && lines_before[idx] - lines_before[prev + 1] > 0) pending = false;
      prev = idx;
      const Hit hit = evaluate(h, mem[idx]);
      switch (hit.kind) {
        case Hit::Clear: pending = false; break;
        case Hit::Keep: break;
        case Hit::Inside: add(hit.t); pending = false; break;
        case Hit::End:
          if (!pending) {
            pending = true;
            C_geom_v2sto(hit.far, far);
            add(hit.t);
          } else {
            // Far ends on one side: the boundary only touches, the vertex counts twice.
            if (QDIMPORT_local_chkside(h, far, hit.far)) add(hit.t);
            pending = false;
          }
          break;
      }
      if (hit.second) add(hit.t2);
    }
  }
};

struct Collection {
  Buf<_DT_PATTBRK> recs;
  double table[kMaxFamiliesDrawn][2] = {};
  int32_t kind[kMaxFamiliesDrawn] = {};  // line kind of each family (1 when drawn solid)
  int32_t families = 0;
  bool full = false;
};

struct Family {
  int32_t lt = 1;
  bool dashed = false;
  double base[5] = {0, 1, 0, -1e100, 1e100};
  double dlt = 0;
};

// The family query: the built-in solid family for pattern 17, else the
// pattern table's; MMDTA.upsize is 0 around the query.
void C_local_gtlndx(int32_t patno, int32_t iline, Family* f, int32_t* iret) {
  if (patno == ARF_SOLID_PATTERN) {
    if (iline > 1) {
      *iret = 3;
      return;
    }
    f->lt = 1;
    const double base[5] = {0, 1, 0, -1e100, 1e100};
    std::memcpy(f->base, base, sizeof base);
    f->dlt = 0;
    SRPAT.offset[0] = kSolidSpacingMm * UNITS.upi / 25.4;
    SRPAT.offset[1] = 0;
    *iret = 2;
    return;
  }
  const double upsize = MMDTA.upsize;
  MMDTA.upsize = 0.0;
  C_meqry_gtlndx(patno, &f->lt, iline, f->base, &f->dlt, iret);
  MMDTA.upsize = upsize;
}

struct Placement {
  int32_t patno = 0;
  double clip[3] = {0, 0, 0};
};

bool read_placement(ELMPTR e, Placement* pl) {
  int32_t r = 1;
  C_arfl_gtpvl1(e, &pl->clip[0], &pl->clip[1], &pl->clip[2], &SRPAT.dx, &SRPAT.dy, &SRPAT.pangle, &SRPAT.pscale,
                &SRPAT.pscal2, &pl->patno, &r);
  if (r != 0) return false;
  if (pl->patno == ARF_SOLID_PATTERN) {
    SRPAT.dx = SRPAT.dy = 0.0;
    SRPAT.pangle = 1e-7;
    SRPAT.pscale = SRPAT.pscal2 = 1.0;
  }
  SRPAT.tblen = SRPAT.sbklen = SRPAT.sclflg = 0;
  return true;
}

// Dash shift of hatch line SRPAT.iloop.
double dash_shift() {
  double adj = 0;
  QDIMPORT_local_gtajst(&adj);
  return adj;
}

// The sorted crossings of hatch line h paired into segments of the
// collection. False on memory failure.
bool QDIMPORT_local_zzalin(const Family& fam, const Hatch& h, const Buf<double>& params, Collection* out) {
  const double a = h.a, b = h.b;
  const double shift = fam.dashed ? dash_shift() : 0.0;
  for (int32_t q = 0; q + 1 < params.n; q += 2) {
    const double t1 = params.p[q], t2 = params.p[q + 1];
    if (std::fabs(t2 - t1) <= UNITS.toler) continue;
    if (out->recs.n >= kMaxSegments) {
      out->full = true;
      break;
    }
    _DT_PATTBRK rec{};
    rec.end1[0] = a * h.c + b * t1;
    rec.end1[1] = b * h.c - a * t1;
    rec.end2[0] = a * h.c + b * t2;
    rec.end2[1] = b * h.c - a * t2;
    if (fam.dashed) {
      const double dash = SRPAT.solid[0], gap = SRPAT.solid[1];
      rec.length = std::max(std::min(dash, gap), kMinDashUnit);
      rec.ratio[0] = dash / rec.length;
      rec.ratio[1] = gap / rec.length;
    }
    rec.dis = shift;
    if (!out->recs.push(rec)) return false;
  }
  return true;
}

// The segments of one family into the collection, every chunk at once (the
// lines are swept in one pass). False on memory failure.
bool QDIMPORT_local_pat1(const Family& fam, int32_t nloop, const Buf<Member>& mem, const int32_t* lines_before,
                     const int32_t* first, const int32_t* last, Collection* out) {
  const int32_t m = mem.n;
  const double s = SRPAT.offset[0], c1 = SRPAT.ptndta[GTL_D];
  const double a = SRPAT.ptndta[GTL_A], b = SRPAT.ptndta[GTL_B];
  Buf<int32_t> kmin, kmax, order, act, next;
  if (!kmin.reserve(m) || !kmax.reserve(m) || !order.reserve(m) || !act.reserve(m) || !next.reserve(m))
    return false;
  // Lines reaching each member: its extent across the lines, with a margin.
  int32_t reach = 0;
  for (int32_t i = 0; i < m; ++i) {
    const Member& mm = mem.p[i];
    double lo, hi;
    if (mm.type == ELM_LINE) {
      double p[4];
      C_geom_gglinexy(mm.v, p);
      lo = std::min(a * p[0] + b * p[1], a * p[2] + b * p[3]);
      hi = std::max(a * p[0] + b * p[1], a * p[2] + b * p[3]);
    } else {
      const double cd = a * mm.v[GTC_X] + b * mm.v[GTC_Y];
      lo = cd - std::fabs(mm.v[GTC_R]);
      hi = cd + std::fabs(mm.v[GTC_R]);
    }
    const double margin = 2.0 * UNITS.toler + 1e-9 * std::max(std::fabs(lo), std::fabs(hi));
    lo -= margin;
    hi += margin;
    // Line k (from 1) lies at c1 + (k - 1) s.
    double k0 = (s > 0 ? (lo - c1) / s : (hi - c1) / s) + 1.0;
    double k1 = (s > 0 ? (hi - c1) / s : (lo - c1) / s) + 1.0;
    k0 = std::max(1.0, std::ceil(k0));
    k1 = std::min(double(nloop), std::floor(k1));
    if (!(k0 <= k1)) {
      kmin.p[i] = kmax.p[i] = -1;
      continue;
    }
    kmin.p[i] = int32_t(k0);
    kmax.p[i] = int32_t(k1);
    order.p[reach++] = i;
  }
  std::sort(order.p, order.p + reach, [&](int32_t x, int32_t y) {
    return kmin.p[x] != kmin.p[y] ? kmin.p[x] < kmin.p[y] : x < y;
  });
  Buf<double> params;
  LineWalk walk{mem.p, lines_before, first, last, &params};
  int32_t entered = 0, nact = 0;
  for (int32_t k = 1; k <= nloop && !out->full;) {
    if (nact == 0) {
      if (entered == reach) break;
      k = std::max(k, kmin.p[order.p[entered]]);
    }
    // Members entering at k, merged into the active list by index.
    int32_t e0 = entered;
    while (entered < reach && kmin.p[order.p[entered]] <= k) ++entered;
    std::sort(order.p + e0, order.p + entered);
    int32_t n2 = 0, i = 0, j = e0;
    while (i < nact || j < entered) {
      const int32_t x = (j >= entered || (i < nact && act.p[i] < order.p[j])) ? act.p[i++] : order.p[j++];
      if (kmax.p[x] >= k) next.p[n2++] = x;
    }
    std::swap(act.p, next.p);
    std::swap(act.cap, next.cap);
    nact = n2;

    SRPAT.iloop = k;
    const Hatch h{a, b, c1 + double(k - 1) * s};
    SRPAT.ptndta[GTL_D] = h.c;
    params.n = 0;
    for (int32_t r = 0; r < nact;) {
      int32_t q = r + 1;
      while (q < nact && mem.p[act.p[q]].boundary == mem.p[act.p[r]].boundary) ++q;
      walk.QDIMPORT_local_pat2(h, act.p + r, q - r);
      r = q;
    }
    if (!walk.ok) return false;
    if (params.n >= 2) {
      int32_t ir = 0;
      C_arfl_pntsrt(params.p, params.n, &ir);
      if (!QDIMPORT_local_zzalin(fam, h, params, out)) return false;
    }
    ++k;
    // Members leaving after this line drop out in the next merge.
  }
  return true;
}

// Collects every hatch segment of the fill. 1 on success, 0 on failure.
int32_t collect(ELMPTR e, Collection* out) {
  Placement pl;
  if (!read_placement(e, &pl)) return 0;
  int32_t r = 1;
  C_arfl_gtnplg(e, &r);
  if (r != 0) return 0;
  Buf<Member> mem;
  if (!read_members(e, &mem)) return 0;
  const int32_t m = mem.n, nb = SRPAT.npolg;
  Buf<int32_t> lines_before, first, last;
  if (!lines_before.reserve(int64_t(m) + 1) || !first.reserve(std::max(nb, 1)) || !last.reserve(std::max(nb, 1)))
    return 0;
  lines_before.p[0] = 0;
  for (int32_t i = 0; i < nb; ++i) first.p[i] = last.p[i] = -1;
  for (int32_t i = 0; i < m; ++i) {
    lines_before.p[i + 1] = lines_before.p[i] + (mem.p[i].type == ELM_LINE ? 1 : 0);
    const int32_t b = mem.p[i].boundary - 1;
    if (first.p[b] < 0) first.p[b] = i;
    last.p[b] = i;
  }

  // Count the families, then walk them with fresh placement values.
  int32_t nfam = 0;
  {
    Family f;
    int32_t q = 0;
    for (int32_t i = 1;; ++i) {
      C_local_gtlndx(pl.patno, i, &f, &q);
      if (q == 1 || q == 3) break;
      ++nfam;
    }
  }
  if (!read_placement(e, &pl)) return 0;
  int32_t q = 0;
  for (int32_t fno = 1; fno <= nfam && out->families < kMaxFamiliesDrawn && !out->full; ++fno) {
    Family fam;
    C_local_gtlndx(pl.patno, fno, &fam, &q);
    if (q == 1 || q == 3) return 0;
    fam.dashed = fam.lt != 1;
    // A dash pattern without a usable period is drawn solid.
    if (fam.dashed && !(SRPAT.solid[0] >= 0 && SRPAT.solid[1] >= 0 && SRPAT.solid[0] + SRPAT.solid[1] > UNITS.toler))
      fam.dashed = false;
    double dltnew = 0;
    int32_t nloop = 0, g = 1;
    C_arfl_gtstln(pl.clip, fam.base, fam.dlt, &dltnew, SRPAT.ptndta, &nloop, &g);
    if (g != 0) continue;  // a family that cannot be placed gives nothing
    SRPAT.dlt = dltnew;
    const int32_t before = out->recs.n;
    if (!QDIMPORT_local_pat1(fam, nloop, mem, lines_before.p, first.p, last.p, out)) return 0;
    if (out->recs.n > before) {
      out->table[out->families][0] = fam.dashed ? 1.0 : 0.0;
      out->table[out->families][1] = double(out->recs.n - before);
      out->kind[out->families] = fam.dashed ? fam.lt : 1;
      ++out->families;
    }
  }
  return 1;
}

// The collection QDIMPORT_gpatrn serves, kept for the element it was made for.
struct Served {
  Collection* col = nullptr;
  ELMPTR elm{};
  int32_t result = 0;
} g_served;

// Dashes one fill may still emit (a fine dash pattern on a long line would
// otherwise give without bound).
int64_t g_dash_budget = kMaxSegments;

void drop_served() {
  if (g_served.col) {
    g_served.col->~Collection();
    C_subcore_free(g_served.col);
  }
  g_served = Served{};
}

}  // namespace

void QDIMPORT_local_gtajst(double* adjst) {
  const double P = SRPAT.solid[0] + SRPAT.solid[1];
  const double k = double(SRPAT.iloop) + std::trunc(SRPAT.xmloop) - 1.0;
  double s = P > 0 ? std::fmod(k * SRPAT.offset[1] + SRPAT.dlt, P) : 0.0;
  if (s < 0) s += P;
  *adjst = s;
}

_DT_PATTBRK* QDIMPORT_local_pattnbrk(const int32_t* ptr, int32_t* lngrp_count, double* data, int32_t* ret) {
  *ret = 0;
  *lngrp_count = 0;
  Collection col;
  if (!col.recs.reserve(500)) return nullptr;
  if (collect(as_elm(ptr), &col) != 1) return nullptr;
  *lngrp_count = col.families;
  for (int32_t i = 0; i < col.families; ++i) {
    data[2 * i] = col.table[i][0];
    data[2 * i + 1] = col.table[i][1];
  }
  *ret = 1;
  _DT_PATTBRK* p = col.recs.p;
  col.recs.p = nullptr;  // handed to the caller
  return p;
}

void QDIMPORT_local_pattnbrk_free(_DT_PATTBRK* recs) { C_subcore_free(recs); }

int32_t QDIMPORT_local_pattdash(const int32_t* ptr, int32_t count, const _DT_PATTBRK* PATTBRK) {
  const _DT_PATTBRK& r = PATTBRK[count];
  const double D = r.ratio[0] * r.length, G = r.ratio[1] * r.length, P = D + G;
  double v[2] = {r.end2[0] - r.end1[0], r.end2[1] - r.end1[1]};
  const double L = std::hypot(v[0], v[1]);
  if (!(L > 0) || !(P > 0)) return 0;
  v[0] /= L;
  v[1] /= L;
  double phi = std::fmod(v[0] * r.end1[0] + v[1] * r.end1[1] - r.dis, P);
  if (phi < 0) phi += P;
  bool dash = phi <= D;
  double step = dash ? D - phi : P - phi;
  int32_t res = 0;
  for (double pos = 0; pos < L;) {
    const double to = std::min(pos + step, L);
    if (dash) {
      const double a[2] = {r.end1[0] + v[0] * pos, r.end1[1] + v[1] * pos};
      const double b[2] = {to >= L ? r.end2[0] : r.end1[0] + v[0] * to, to >= L ? r.end2[1] : r.end1[1] + v[1] * to};
      if (g_dash_budget <= 0) return 1;
      --g_dash_budget;
      if (QDIMPORT_set_segment(ptr, a, b) != 0) return 1;
    }
    pos = to;
    dash = !dash;
    step = dash ? D : G;
  }
  return res;
}

int32_t QDIMPORT_creatptn(const int32_t* ptr) {
  int32_t families = 0, ret = 0;
  double table[2 * kMaxFamiliesDrawn];
  _DT_PATTBRK* recs = QDIMPORT_local_pattnbrk(ptr, &families, table, &ret);
  if (ret != 1) {
    QDIMPORT_local_pattnbrk_free(recs);
    return 0;
  }
  int32_t k = 0, emitted = 0;
  g_dash_budget = kMaxSegments;
  for (int32_t f = 0; f < families; ++f) {
    const bool dashed = table[2 * f] != 0.0;
    const int32_t n = int32_t(table[2 * f + 1]);
    for (int32_t i = 0; i < n && emitted < kMaxSegments; ++i, ++k) {
      if (dashed) {
        (void)QDIMPORT_local_pattdash(ptr, k, recs);
      } else {
        (void)QDIMPORT_set_segment(ptr, recs[k].end1, recs[k].end2);
      }
      ++emitted;
    }
  }
  QDIMPORT_local_pattnbrk_free(recs);
  g_dash_budget = kMaxSegments;
  return 1;
}

int32_t QDIMPORT_gpatrn(const int32_t* ptr, int32_t iseq, int32_t* idshfl, double* adjust, int32_t* numdsh,
                        double* dshpat, double* dshlen, int32_t* ipatrn, double* end1, double* end2) {
  *ipatrn = 0;
  *idshfl = 0;
  *numdsh = 1;
  *dshlen = 0;
  dshpat[0] = dshpat[1] = 0;
  const ELMPTR e = as_elm(ptr);
  if (iseq <= 1 || !g_served.col || g_served.elm.mno != e.mno || g_served.elm.hp != e.hp) {
    drop_served();
    void* mem = C_subcore_malloc(int32_t(sizeof(Collection)));
    if (!mem) return 3;
    g_served.col = new (mem) Collection;
    g_served.elm = e;
    g_served.result = collect(e, g_served.col);
  }
  if (g_served.result != 1) {
    drop_served();
    return 3;
  }
  // Chunk iseq: families one after the other, 50 segments a chunk.
  const Collection& c = *g_served.col;
  int32_t chunk = 1, start = 0;
  for (int32_t f = 0; f < c.families; ++f) {
    const int32_t n = int32_t(c.table[f][1]);
    const int32_t chunks = (n + kChunk - 1) / kChunk;
    if (iseq < chunk + chunks) {
      const int32_t j = iseq - chunk, from = start + j * kChunk, count = std::min(kChunk, n - j * kChunk);
      for (int32_t i = 0; i < count; ++i) {
        const _DT_PATTBRK& r = c.recs.p[from + i];
        end1[2 * i] = r.end1[0];
        end1[2 * i + 1] = r.end1[1];
        end2[2 * i] = r.end2[0];
        end2[2 * i + 1] = r.end2[1];
        adjust[i] = r.dis;
      }
      *ipatrn = count;
      *idshfl = int32_t(c.table[f][0]);
      *numdsh = c.kind[f];
      if (*idshfl) {
        *dshlen = c.recs.p[from].length;
        dshpat[0] = c.recs.p[from].ratio[0];
        dshpat[1] = c.recs.p[from].ratio[1];
      }
      if (j + 1 < chunks) return 4;
      return f + 1 < c.families ? 5 : 0;
    }
    chunk += chunks;
    start += n;
  }
  drop_served();
  return 0;
}
