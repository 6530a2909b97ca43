// Line converter of the import front end: a line element (type 2) becomes
// one segment, one zigzag break polyline (line style 8), or one segment per
// visible or hidden stretch when it carries hidden pieces; the stretches of
// a split line are lengthened or shortened at their ends by the end lengths
// of the element's two end conditions.
//
// Reads the element store and UNITS (upi, toler); appends segment and
// polyline records (qdimport.h); changes the element's header line style
// only for the length of a hidden stretch.
//
// Millimetre constants are turned into drawing units with UNITS.upi / 25.4.
#include "qdconvert.h"
#include "qdconv_int.h"
#include "qdimport.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "geometry.h"
#include "meqry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kBreakLineStyle = 8;

// End lengths, millimetres.
constexpr double kEndLong = 6.35;     // codes 2, 10, 12, 18, 32: lengthen
constexpr double kEndShort = -2.54;   // code 5: shorten
constexpr double kEndMedium = 2.54;   // codes 6, 13, 14: lengthen

// Break line, millimetres.
constexpr double kBreakMinLength = 5.0;   // shorter lines get no breaks
constexpr double kBreakSpacing = 25.0;    // one break per this length
constexpr double kBreakMaxDivisions = 5;  // at most five divisions, four breaks
constexpr double kBreakHalf = 1.25;       // half length of a break along the line
constexpr double kBreakRise = 2.5;        // height of a break's zigzag
constexpr double kBreakSlope = 0.625;     // along-line offset of the zigzag's tips
constexpr int32_t kBreakMaxPoints = 2 + 4 * 4;

ELMPTR as_elm(const int32_t* ptr) { return ELMPTR{ptr[0], ptr[1]}; }

void point_at(const double* block, double t, double* xy) { C_geom_gglnexy2(block, t, xy); }

int32_t draw_stretch(const int32_t* ptr, const double* block, double from, double to) {
  double b[5] = {block[0], block[1], block[2], from, to};
  return QDIMPORT_local_linedata(0, ptr, b);
}

}  // namespace

void QDIMPORT_dimutl_endleng(int32_t end, int32_t /*gt*/, double* length) {
  double mm = 0.0;
  switch (end) {
    case 2: case 10: case 12: case 18: case 32: mm = kEndLong; break;
    case 5: mm = kEndShort; break;
    case 6: case 13: case 14: mm = kEndMedium; break;
    default: mm = 0.0; break;  // over end-condition codes, not element types
  }
  *length = mm * qdconv::mm_to_units();
}

int32_t QDIMPORT_local_linedata(int32_t /*flg*/, const int32_t* ptr, const double* data) {
  const ELMPTR e = as_elm(ptr);
  ELMPTR owner{};
  int32_t cmptyp[2] = {0, 0};
  C_meqry_cmpchk(e, &owner, cmptyp);

  const double t1 = data[GTL_D1], t2 = data[GTL_D2];
  double p1[2], p2[2];
  point_at(data, t1, p1);
  point_at(data, t2, p2);

  double l1 = 0.0, l2 = 0.0;
  QDIMPORT_dimutl_endleng(C_mgqry_gethend1(e), cmptyp[0], &l1);
  if (l1 > 0.0 || (l1 < 0.0 && C_geom_v2dist(p1, p2) - std::fabs(l1) >= UNITS.toler)) point_at(data, t1 - l1, p1);
  QDIMPORT_dimutl_endleng(C_mgqry_gethend2(e), cmptyp[0], &l2);
  if (l2 > 0.0 || (l2 < 0.0 && C_geom_v2dist(p1, p2) - std::fabs(l2) >= UNITS.toler)) point_at(data, t2 + l2, p2);
  return QDIMPORT_set_segment(ptr, p1, p2);
}

int32_t QDIMPORT_local_breakln(const int32_t* ptr, const double* st, const double* ed) {
  const double k = qdconv::mm_to_units();
  double pts[2 * kBreakMaxPoints];
  int32_t np = 0;
  pts[np * 2] = st[0];
  pts[np * 2 + 1] = st[1];
  ++np;

  const double dx = ed[0] - st[0], dy = ed[1] - st[1];
  const double d = std::hypot(dx, dy);
  // A non-positive unit (a drawing with a broken units word) or a
  // non-finite length gives the plain two-point line.
  if (k > 0.0 && std::isfinite(k) && std::isfinite(d) && d >= kBreakMinLength * k) {
    const int32_t n = int32_t(std::min(std::trunc(d / (kBreakSpacing * k) + 2.0), kBreakMaxDivisions));
    const double step[2] = {dx / n, dy / n};
    const double u[2] = {dx / d, dy / d};
    const double nrm[2] = {-u[1], u[0]};
    const double tip[2] = {kBreakSlope * k * u[0] + kBreakRise * k * nrm[0],
                           kBreakSlope * k * u[1] + kBreakRise * k * nrm[1]};
    for (int32_t i = 1; i < n; ++i) {
      const double w[2] = {st[0] + i * step[0], st[1] + i * step[1]};
      const double brk[4][2] = {{w[0] - kBreakHalf * k * u[0], w[1] - kBreakHalf * k * u[1]},
                                {w[0] - tip[0], w[1] - tip[1]},
                                {w[0] + tip[0], w[1] + tip[1]},
                                {w[0] + kBreakHalf * k * u[0], w[1] + kBreakHalf * k * u[1]}};
      for (const auto& b : brk) {
        pts[np * 2] = b[0];
        pts[np * 2 + 1] = b[1];
        ++np;
      }
    }
  }
  pts[np * 2] = ed[0];
  pts[np * 2 + 1] = ed[1];
  ++np;
  return QDIMPORT_set_polyline(ptr, np, pts);
}

int32_t QDIMPORT_creatln(const int32_t* ptr) {
  if (ptr == nullptr) return 1;
  return qdconv::creatln(ptr, qdconv::read_header(as_elm(ptr)));
}

int32_t qdconv::creatln(const int32_t* ptr, const Header& h) {
  const ELMPTR e = as_elm(ptr);
  (void)vgk_make_current(e.mno);  // as reading the header made it
  // Only a stretch drawn with pieces changes the header (and returns before
  // the words are used again).
  double block[5] = {0, 0, 0, 0, 0};
  // The line data from the main block the header names, as C_mgqry_retrve
  // reads it (which also answers the damaged cases).
  if (!vgk_payload_doubles(int32_t(h.w[HW_DATA1]), 0, 5, block)) C_mgqry_retrve(e, 5, 0, block);

  if (qdconv::has_pieces(ptr, h)) {
    qdconv::Pieces pieces;
    if (qdconv::read_pieces(ptr, QD_HD_REC_ARC, &pieces) != 0) return 0;
    if (pieces.count >= 1) {
      (void)qdconv::parameter_walk(ptr, block, pieces, false, draw_stretch);
      return 0;
    }
    // No whole piece record: the line is converted whole.
  }

  double p1[2], p2[2];
  if (h.type() == ELM_LINE) {
    // The end points of the line data already read, as the element query
    // gives them.
    double xy[4];
    C_geom_gglinexy(block, xy);
    p1[0] = xy[0], p1[1] = xy[1], p2[0] = xy[2], p2[1] = xy[3];
  } else {
    double v1[2], v2[2];
    int32_t iret = 0;
    C_mgqry_endpts(e, p1, p2, v1, v2, &iret);
    if (iret != 0) return iret;
  }
  if (h.style() == kBreakLineStyle) return QDIMPORT_local_breakln(ptr, p1, p2);
  // Nothing since the header was read wrote the model.
  return qdconv::set_segment(ptr, h, p1, p2);
}
