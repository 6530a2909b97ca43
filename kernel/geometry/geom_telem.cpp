// The element transform: moves a stored element from one axis system into
// another, in place, by element type, and moves its hidden-line pieces
// with it.
//
// Writes the work block GEOM_TELEM (every field at the start of each
// C_geom_telem; `angle` again for circles, `ofset` for lines; `top_flag`
// around a part's content transform). Reads UNITS through the primitives.
// Reads and writes elements only through the element store's functions.
//
// Invariants:
//  1. Types not listed are left unchanged; nothing here fails: the element
//     store's statuses are not looked at, as callers expect.
//  2. A division by an exactly-zero old scale is skipped (scalef is then
//     the new scale), as in the point transform.
//  3. Tangent parameters written are finite-or-clamped to +-1e20.
//  4. `top_flag` is 1 again when C_geom_telem returns.
#include "geom_telem.h"
#include "elmtypes.h"
#include "geometry.h"
#include "numfunc.h"
#include "splin.h"
#include "subcore.h"
#include "neighbour_svc.h"
#include "geom_deps.h"
#include "geometry_blocks.h"
#include "geom_tol.h"
#include "geom_telem_int.h"

#include <cmath>
#include <cstring>

using namespace geom;

// ---- shared with the record transforms of kernel/geometry/merpl_geom.cpp ----

double geom_telem_clamp_param(double t) {
  if (std::fabs(t) > kParamLimit) return t > 0.0 ? kParamLimit : -kParamLimit;
  return t;
}

// Steps 1-4 of the line-block transform; returns the tangent-parameter
// shift applied (the new parameter of the foot from the origin).
double geom_telem_line_block(double* blk, const double* axsold, const double* axsnew, double scale,
                             bool turn) {
  double a = blk[GTL_A], b = blk[GTL_B];
  double p[2] = {blk[GTL_D] * a, blk[GTL_D] * b};
  C_geom_dtabc(axsold, axsnew, p);
  if (turn) {
    double n[2] = {a, b};
    C_geom_dabc(axsold, axsnew, n);
    if (std::fabs(n[0]) < kNormalSnap) {
      n[0] = 0.0;
      n[1] = n[1] > 0.0 ? 1.0 : -1.0;
    } else if (std::fabs(n[1]) < kNormalSnap) {
      n[0] = n[0] > 0.0 ? 1.0 : -1.0;
      n[1] = 0.0;
    } else {
      double len = 0.0;
      C_geom_v2norm(n, n, &len);
    }
    a = n[0];
    b = n[1];
  }
  const double shift = b * p[0] - a * p[1];
  blk[GTL_A] = a;
  blk[GTL_B] = b;
  blk[GTL_D] = a * p[0] + b * p[1];
  blk[GTL_D1] = geom_telem_clamp_param(scale * blk[GTL_D1] + shift);
  blk[GTL_D2] = geom_telem_clamp_param(scale * blk[GTL_D2] + shift);
  return shift;
}

namespace {


constexpr int32_t kNoteWords = 16;           // the note payload transformed
constexpr int32_t kNotePointWord = 3;        // insertion point: doubles in words 3-6
constexpr int32_t kNoteAngleWord = 2;        // angle: first half-word of word 2
constexpr int32_t kNoteLengthWords[] = {0, 7, 10, 12, 14};  // each a double
constexpr double kTenthDegToRad = 0.00174532925199433;
constexpr double kRadToTenthDeg = 572.9577951308232;
constexpr int32_t kFullTurnTenths = 3600;
constexpr int32_t kHiddenRecordDoubles = 3;

bool telem_turns() { return std::fabs(GEOM_TELEM.angle) > kTransformMinAngle; }


void telem_point(const double* axsold, const double* axsnew, double* p) {
  C_geom_dtabc(axsold, axsnew, p);
}

void telem_line(const double* axsold, const double* axsnew, ELMPTR elm, int32_t gt, int32_t sgt) {
  double blk[5] = {0, 0, 0, 0, 0};
  C_mgqry_retrve(elm, 5, 0, blk);
  GEOM_TELEM.ofset = geom_telem_line_block(blk, axsold, axsnew, GEOM_TELEM.scalef, telem_turns());
  (void)C_mgrpl_replce(elm, 5, 0, blk);

  // A plain line of a text-line mark keeps its direction: turned back
  // about its midpoint.
  ELMPTR owner{};
  int32_t ctype[2] = {0, 0};
  C_meqry_cmpchk(elm, &owner, ctype);
  if (gt == ELM_LINE && sgt == 0 && ctype[0] == ELM_COMPOUND && ctype[1] == 10 && telem_turns()) {
    double p1[2], p2[2], v1[2], v2[2];
    int32_t iret = 1;
    C_mgqry_endpts(elm, p1, p2, v1, v2, &iret);
    const double mx = 0.5 * (p1[0] + p2[0]), my = 0.5 * (p1[1] + p2[1]);
    const double from[5] = {mx, my, axsnew[AXS_COS], axsnew[AXS_SIN], 1.0};
    const double to[5] = {mx, my, axsold[AXS_COS], axsold[AXS_SIN], 1.0};
    const double back = geom_telem_line_block(blk, from, to, 1.0, true);
    // The pieces follow both moves: scalef * t + first shift + second shift.
    GEOM_TELEM.ofset += back;
    (void)C_mgrpl_replce(elm, 5, 0, blk);
  }
  (void)C_geom_telemhd(elm);
}

void telem_circle(const double* axsold, const double* axsnew, ELMPTR elm) {
  double c[5] = {0, 0, 0, 0, 0};
  C_mgqry_retrve(elm, 5, 0, c);
  const double a1_before = c[GTC_A1];
  telem_point(axsold, axsnew, c);
  c[GTC_R] *= GEOM_TELEM.scalef;
  if (telem_turns()) {
    c[GTC_A1] += GEOM_TELEM.angle;
    c[GTC_A2] += GEOM_TELEM.angle;
  }
  (void)C_mgrpl_replce(elm, 5, 0, c);
  int32_t iret = 0;
  C_mgrpl_fixelm(elm, &iret);
  double fixed[5] = {0, 0, 0, 0, 0};
  C_mgqry_retrve(elm, 5, 0, fixed);
  GEOM_TELEM.angle = fixed[GTC_A1] - a1_before;
  (void)C_geom_telemhd(elm);
}

void telem_scale_double(ELMPTR elm, int32_t offset) {
  double v = 0.0;
  C_mgqry_retrve(elm, 1, offset, &v);
  v *= GEOM_TELEM.scalef;
  (void)C_mgrpl_replce(elm, 1, offset, &v);
}

void telem_points_at(const double* axsold, const double* axsnew, ELMPTR elm, int32_t first,
                     int32_t last) {
  for (int32_t off = first; off <= last; off += 2) {
    double p[2] = {0, 0};
    C_mgqry_retrve(elm, 2, off, p);
    telem_point(axsold, axsnew, p);
    (void)C_mgrpl_replce(elm, 2, off, p);
  }
}

void telem_spline(const double* axsold, const double* axsnew, ELMPTR elm, int32_t sgt) {
  int32_t nbays = 0, bay1 = 0, bay2 = 0;
  double u1 = 0, u2 = 0, offset = 0;
  if (sgt == 2) {
    telem_scale_double(elm, 4);
    return;
  }
  C_splin_spinfo(elm, &nbays, &bay1, &u1, &bay2, &u2, &offset);
  if (sgt == 3) {
    telem_points_at(axsold, axsnew, elm, 4, 4 + 2 * nbays);
    return;
  }
  if (sgt != 0 && sgt != 1 && sgt != 4) return;
  for (int32_t k = 1; k <= nbays; ++k) {
    double bay[SPLIN_BAYDTA_DOUBLES] = {};
    C_splin_getbay(elm, k, bay);
    telem_point(axsold, axsnew, bay);
    C_geom_dabcs(axsold, axsnew, bay + 2);
    C_geom_dabcs(axsold, axsnew, bay + 8);
    C_splin_putbay(elm, k, bay);
    if (k == nbays) {
      telem_point(axsold, axsnew, bay + 10);
      C_splin_putbay(elm, k, bay);
    }
  }
  (void)C_spflg_flgscl(elm, GEOM_TELEM.scalef);
}

void telem_axis_data(const double* axsold, const double* axsnew, ELMPTR elm, int32_t gt) {
  double ax[5] = {0, 0, 0, 0, 0};
  C_mgqry_retrve(elm, 5, 0, ax);
  telem_point(axsold, axsnew, ax);
  C_geom_dabc(axsold, axsnew, ax + 2);
  double len = 0.0;
  C_geom_v2norm(ax + 2, ax + 2, &len);
  ax[AXS_SCALE] *= GEOM_TELEM.scalef;
  (void)C_mgrpl_replce(elm, 5, 0, ax);
  if (gt == ELM_PART && GEOM_TELEM.top_flag != 0) {
    GEOM_TELEM.top_flag = 0;
    ELMPTR moved = elm;
    (void)C_parts_translpa(elm, axsold, axsnew, &moved);
    GEOM_TELEM.top_flag = 1;
  }
}

void telem_rectangle(const double* axsold, const double* axsnew, ELMPTR elm) {
  double p[6] = {0, 0, 0, 0, 0, 0};
  C_mgqry_retrve(elm, 6, 1, p);
  const double k = GEOM_TELEM.scalef;
  const double e1[2] = {(p[2] - p[0]) * k, (p[3] - p[1]) * k};
  const double e2[2] = {(p[4] - p[2]) * k, (p[5] - p[3]) * k};
  double c[2] = {0.5 * (p[0] + p[4]), 0.5 * (p[1] + p[5])};
  telem_point(axsold, axsnew, c);
  double q[10];
  q[0] = c[0] - 0.5 * (e1[0] + e2[0]);
  q[1] = c[1] - 0.5 * (e1[1] + e2[1]);
  q[2] = q[0] + e1[0];
  q[3] = q[1] + e1[1];
  q[4] = q[2] + e2[0];
  q[5] = q[3] + e2[1];
  q[6] = q[4] - e1[0];
  q[7] = q[5] - e1[1];
  q[8] = q[0];
  q[9] = q[1];
  (void)C_mgrpl_replce(elm, 10, 1, q);
}

bool telem_is_dimension_owner(const int32_t* c) {
  const int32_t t = c[0], s = c[1];
  if (t == ELM_DIMENSION_3016 || t == ELM_DIM_GROUP_3020) return true;
  if (t == ELM_DIM_GROUP_3019) return s == 12;
  if (t == ELM_COMPOUND) return s < 4 || (s >= 6 && s <= 10) || (s >= 12 && s <= 14);
  return false;
}

double note_get_double(const int32_t* w, int32_t at) {
  double v;
  std::memcpy(&v, w + at, sizeof v);
  return v;
}

void note_put_double(int32_t* w, int32_t at, double v) { std::memcpy(w + at, &v, sizeof v); }

void telem_note(const double* axsold, const double* axsnew, ELMPTR elm) {
  int32_t w[kNoteWords] = {};
  C_mgqry_retrve_l(elm, kNoteWords, 0, w);
  double p[2] = {note_get_double(w, kNotePointWord), note_get_double(w, kNotePointWord + 2)};
  telem_point(axsold, axsnew, p);
  note_put_double(w, kNotePointWord, p[0]);
  note_put_double(w, kNotePointWord + 2, p[1]);

  ELMPTR owner{};
  int32_t c[2] = {0, 0};
  C_meqry_cmpchk(elm, &owner, c);
  const bool dim_owner = telem_is_dimension_owner(c);
  bool position_only = false;
  if (C_parts_gtmovepa() == 0) {
    position_only = dim_owner;
  } else if (c[0] == 0 && C_mgqry_getinrfb(elm) != 0 && C_parts_gtctrfpa() == 0) {
    // a reference text of a part being moved: turned, not scaled
  } else if (c[0] == ELM_COMPOUND && (c[1] == 10 || c[1] == 12)) {
    position_only = true;
  } else {
    for (int32_t at : kNoteLengthWords)
      note_put_double(w, at, note_get_double(w, at) * GEOM_TELEM.scalef);
    position_only = dim_owner;
  }
  if (!position_only && telem_turns()) {
    const int32_t angle10 = static_cast<int16_t>(static_cast<uint32_t>(w[kNoteAngleWord]) & 0xFFFFu);
    const int32_t turned =
        C_func1_nint((angle10 * kTenthDegToRad + GEOM_TELEM.angle) * kRadToTenthDeg) % kFullTurnTenths;
    const uint32_t high = static_cast<uint32_t>(w[kNoteAngleWord]) & 0xFFFF0000u;
    w[kNoteAngleWord] = static_cast<int32_t>(high | (static_cast<uint32_t>(turned) & 0xFFFFu));
  }
  (void)C_mgrpl_replce_l(elm, kNoteWords, 0, w);
}

// What the transform does to an element, decided from its type and sub
// type before any coordinate is touched.
enum class TelemKind {
  kUnchanged,   // types not listed, among them the text type 1010
  kPointAt0,    // a point at doubles 0-1
  kLineBlock,   // the line block, then the hidden-line pieces
  kCircle,      // centre, radius, angles, then the hidden-line pieces
  kSplineBays,  // bays, offset distance or line-spline points by sub type
  kPointChain,  // points at doubles 1, 3, 5, ...
  kNote,        // the note payload
  kAxisData,    // position, direction and scale (and a part's contents)
  kRectangle,   // three corners rewritten as five
  kPicture,     // raster picture placement
  kAreaFill,    // area fill
};

TelemKind telem_kind(int32_t gt, int32_t sgt) {
  switch (gt) {
    case ELM_POINT:
    case ELM_POINT_2008:
      return TelemKind::kPointAt0;
    case ELM_LINE:
      return TelemKind::kLineBlock;
    case ELM_ARC:
      return TelemKind::kCircle;
    case ELM_SPLINE:
      return TelemKind::kSplineBays;
    case ELM_MULTILINE:
    case ELM_BREAKLINE:
      return TelemKind::kPointChain;
    case ELM_TEXT:
      return TelemKind::kNote;
    case ELM_AXIS:
    case ELM_DITTO:
    case ELM_PART:
      return TelemKind::kAxisData;
    case ELM_RASTER:
      return TelemKind::kPicture;
    case ELM_HATCH:
      return TelemKind::kAreaFill;
    case ELM_SYMBOL:
      if (sgt == 0 || sgt == 1 || sgt == 3 || sgt == 4) return TelemKind::kAxisData;
      if (sgt == 2) return TelemKind::kPointAt0;
      if (sgt == 5) return TelemKind::kCircle;
      if (sgt == 6) return TelemKind::kRectangle;
      if (sgt == 7) return TelemKind::kLineBlock;
      return TelemKind::kUnchanged;
  }
  return TelemKind::kUnchanged;
}

}  // namespace

void C_geom_telem(const double* axsold, const double* axsnew, ELMPTR elmptr) {
  GEOM_TELEM.oldang = C_func1_atanx(axsold[AXS_SIN], axsold[AXS_COS]);
  GEOM_TELEM.newang = C_func1_atanx(axsnew[AXS_SIN], axsnew[AXS_COS]);
  GEOM_TELEM.angle = GEOM_TELEM.newang - GEOM_TELEM.oldang;
  GEOM_TELEM.scalef = axsnew[AXS_SCALE];
  if (axsold[AXS_SCALE] != 0.0) GEOM_TELEM.scalef /= axsold[AXS_SCALE];
  GEOM_TELEM.ofset = 0.0;

  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  C_mgqry_gethdr(elmptr, &gt, &sgt, &sho, &len);
  switch (telem_kind(gt, sgt)) {
    case TelemKind::kUnchanged:
      return;
    case TelemKind::kPointAt0:
      telem_points_at(axsold, axsnew, elmptr, 0, 0);
      if (gt == ELM_SYMBOL && C_parts_gtmovepa() != 0) telem_scale_double(elmptr, 4);
      return;
    case TelemKind::kLineBlock:
      telem_line(axsold, axsnew, elmptr, gt, sgt);
      return;
    case TelemKind::kCircle:
      telem_circle(axsold, axsnew, elmptr);
      return;
    case TelemKind::kSplineBays:
      telem_spline(axsold, axsnew, elmptr, sgt);
      return;
    case TelemKind::kPointChain:
      telem_points_at(axsold, axsnew, elmptr, 1, len / 2 - 2);
      return;
    case TelemKind::kNote:
      telem_note(axsold, axsnew, elmptr);
      return;
    case TelemKind::kAxisData:
      telem_axis_data(axsold, axsnew, elmptr, gt);
      return;
    case TelemKind::kRectangle:
      telem_rectangle(axsold, axsnew, elmptr);
      return;
    case TelemKind::kPicture:
      C_pctut_transl(axsold, axsnew, elmptr);
      return;
    case TelemKind::kAreaFill: {
      int32_t retcod = 0;
      C_arfl_telpat(elmptr, axsold, axsnew, GEOM_TELEM.scalef, GEOM_TELEM.angle, &retcod);
      return;
    }
  }
}

int32_t C_geom_telemhd(ELMPTR elmptr) {
  const int32_t n = C_parts_gethdnum(elmptr);
  if (n <= 0) return 2;
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  C_mgqry_gethdr(elmptr, &gt, &sgt, &sho, &len);
  const bool line = gt == ELM_LINE || (gt == ELM_SYMBOL && sgt == 7);
  const bool circle = gt == ELM_ARC || (gt == ELM_SYMBOL && sgt == 5);
  if (!line && !circle) return 1;
  constexpr int32_t kRecordBytes = kHiddenRecordDoubles * static_cast<int32_t>(sizeof(double));
  if (n > INT32_MAX / kRecordBytes) return 3;
  double* rec = static_cast<double*>(C_subcore_malloc(n * kRecordBytes));
  if (rec == nullptr) return 3;
  const int32_t got = C_parts_gethdinf(elmptr, rec);
  if (got <= 0) {
    C_subcore_free(rec);
    return 4;
  }
  const int32_t count = got < n ? got : n;  // never store records that were not read
  for (int32_t i = 0; i < count; ++i) {
    double* r = rec + i * kHiddenRecordDoubles;
    for (int32_t j = 1; j <= 2; ++j) {
      r[j] = line ? geom_telem_clamp_param(GEOM_TELEM.scalef * r[j] + GEOM_TELEM.ofset)
                  : r[j] + GEOM_TELEM.angle;
    }
  }
  const int32_t st = C_parts_sethdinf(elmptr, count, rec);
  C_subcore_free(rec);
  return st != 0 ? 5 : 0;
}
