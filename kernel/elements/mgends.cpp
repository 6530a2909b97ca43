// Element end points and extents, the expanding walk over a drawing with
// dittos, symbols and parts entered in place, the whole-drawing extents,
// and the normalisation of lines, arcs and splines after a transform.
//
// Reads elements of any model (made current); the walk keeps its levels in
// DITSV (ditolv, ditopt, ditocd, ditowh, ditomr) and its axes in `expand`
// below; it pushes and pops the class order and the walk position. Calls
// the geometry's spline evaluation, arc range test and axis transforms.
// Invariants:
//   1. The walk never goes deeper than the cell index allows (at most
//      kMaxLevels): a detail that reaches itself ends at the limit.
//   2. Every return of C_mgqry_nextall3 pops the class order it pushed;
//      the end of the walk puts back the model, view, detail and level.
//   3. Line end points are computed as the geometry's line points, so they
//      agree bit for bit with the converters'.
#include "cptxt.h"
#include "elmtypes.h"
#include "elmstore.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "geometry.h"
#include "merpl.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "splin.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "units.h"
#include "entity_blocks.h"
#include "cel_blocks.h"
#include "geometry_blocks.h"
#include "kzum.h"
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kFullTurnSnap = 1e-5;       // radians: an angle this close to +-2 pi is 0
constexpr double kLineMaxMm = 508000.0;      // longest line counted in extents (mm)
constexpr double kMmPerInch = 25.4;
constexpr double kArrowInches = 0.3;         // arrow head beyond an arrow line's end
constexpr double kTriangleHeight = 0.866;    // height of a symbol triangle per size
constexpr int32_t kMaxLevels = 100;
constexpr double kIdentity[5] = {0, 0, 1, 0, 1};

// Reads the five doubles of a line or circle record.
void read5(ELMPTR e, double* v) {
  for (int32_t k = 0; k < 5; ++k) v[k] = 0.0;
  C_mgqry_retrve(e, 5, 0, v);
}

// The start and end point of an arc; angles within 1e-5 of +-2 pi are 0.
void gtcirpt(const double* c, double* p1, double* p2) {
  double a1 = c[GTC_A1], a2 = c[GTC_A2];
  if (std::fabs(std::fabs(a1) - kTwoPi) <= kFullTurnSnap) a1 = 0.0;
  if (std::fabs(std::fabs(a2) - kTwoPi) <= kFullTurnSnap) a2 = 0.0;
  p1[0] = c[GTC_X] + c[GTC_R] * std::cos(a1);
  p1[1] = c[GTC_Y] + c[GTC_R] * std::sin(a1);
  p2[0] = c[GTC_X] + c[GTC_R] * std::cos(a2);
  p2[1] = c[GTC_Y] + c[GTC_R] * std::sin(a2);
}

void C_ptmnmx(double x, double y, double* xmin, double* xmax, double* ymin, double* ymax) {
  if (x > *xmax) *xmax = x;
  if (x < *xmin) *xmin = x;
  if (y > *ymax) *ymax = y;
  if (y < *ymin) *ymin = y;
}

// Point and tangent of a spline at bay `bay`, parameter u.
void spline_at(ELMPTR e, int32_t bay, double u, double offset, double* p, double* t) {
  double b[SPLIN_BAYDTA_DOUBLES] = {}, bl[12] = {};
  C_splin_getbay(e, bay, b);
  C_splin_blnbay(b, bl);
  C_splin_baypt(u, bl, offset, p, t);
}

}  // namespace

void C_mgqry_endpts(ELMPTR elmptr, double* point1, double* point2, double* vectr1, double* vectr2, int32_t* iret) {
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  C_mgqry_gethdr(elmptr, &gt, &sgt, &sho, &len);
  *iret = 0;
  double v[5];
  if (gt == ELM_LINE || (gt == ELM_SYMBOL && sgt == 7)) {
    read5(elmptr, v);
    double xy[4];
    C_geom_gglinexy(v, xy);
    point1[0] = xy[0];
    point1[1] = xy[1];
    point2[0] = xy[2];
    point2[1] = xy[3];
    vectr1[0] = vectr2[0] = v[GTL_B];
    vectr1[1] = vectr2[1] = -v[GTL_A];
    return;
  }
  if (gt == ELM_ARC || (gt == ELM_SYMBOL && sgt == 5)) {
    read5(elmptr, v);
    gtcirpt(v, point1, point2);
    double a1 = v[GTC_A1], a2 = v[GTC_A2];
    if (std::fabs(std::fabs(a1) - kTwoPi) <= kFullTurnSnap) a1 = 0.0;
    if (std::fabs(std::fabs(a2) - kTwoPi) <= kFullTurnSnap) a2 = 0.0;
    vectr1[0] = -std::sin(a1);
    vectr1[1] = std::cos(a1);
    vectr2[0] = -std::sin(a2);
    vectr2[1] = std::cos(a2);
    return;
  }
  if (gt == ELM_SPLINE && sgt >= 0 && sgt <= 4) {
    int32_t n = 0, b1 = 0, b2 = 0;
    double u1 = 0, u2 = 0, off = 0;
    C_splin_spinfo(elmptr, &n, &b1, &u1, &b2, &u2, &off);
    if (b1 > 0 && b2 > 0 && b1 <= n && b2 <= n) {
      spline_at(elmptr, b1, u1, off, point1, vectr1);
      spline_at(elmptr, b2, u2, off, point2, vectr2);
      return;
    }
  }
  if (gt == ELM_MULTILINE) {
    double l1[5], l2[5];
    const double sel[2] = {0, 0};
    int32_t seg = 0, r1 = 2, r2 = 2;
    C_meqry_mlmkln(4, elmptr, sel, &seg, l1, &r1);
    C_meqry_mlmkln(5, elmptr, sel, &seg, l2, &r2);
    if (r1 != 2 && r2 != 2) {
      double a[4], b[4];
      C_geom_gglinexy(l1, a);
      C_geom_gglinexy(l2, b);
      point1[0] = a[0];
      point1[1] = a[1];
      point2[0] = b[2];
      point2[1] = b[3];
      vectr1[0] = l1[GTL_B];
      vectr1[1] = -l1[GTL_A];
      vectr2[0] = l2[GTL_B];
      vectr2[1] = -l2[GTL_A];
      return;
    }
  }
  point1[0] = point1[1] = point2[1] = 0.0;
  point2[0] = 1.0;
  vectr1[0] = vectr2[0] = 1.0;
  vectr1[1] = vectr2[1] = 0.0;
  *iret = 1;
}

void vgk_extents(ELMPTR elmptr, ExtentBox& box, int32_t* iret) {
  *iret = 0;
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  if (C_mgqry_gethdr(elmptr, &gt, &sgt, &sho, &len) != 0) {
    *iret = 2;
    return;
  }
  auto add = [&](double x, double y) { box.add(x, y); };
  auto add_ends = [&]() {
    double p1[2], p2[2], v1[2], v2[2];
    int32_t r = 0;
    C_mgqry_endpts(elmptr, p1, p2, v1, v2, &r);
    add(p1[0], p1[1]);
    add(p2[0], p2[1]);
  };
  double v[10] = {};
  switch (gt) {
    case ELM_POINT:
      C_mgqry_retrve(elmptr, 2, 0, v);
      add(v[0], v[1]);
      return;
    case ELM_LINE: {
      read5(elmptr, v);
      const double L = (v[GTL_D2] - v[GTL_D1]) * kMmPerInch / UNITS.upi;
      if (!(L >= UNITS.toler && L < kLineMaxMm - UNITS.toler)) {
        *iret = 1;
        return;
      }
      add_ends();
      return;
    }
    case ELM_ARC: {
      read5(elmptr, v);
      double p1[2], p2[2];
      gtcirpt(v, p1, p2);
      add(p1[0], p1[1]);
      add(p2[0], p2[1]);
      if (box.axis) {
        // Placed by an axis: two points from the extremes on the arc, the
        // first end point's coordinates where an extreme is not.
        auto on = [&](double ang) {
          int32_t out = 1;
          C_geom_crangchk(ang, v[GTC_A2], v[GTC_A1], &out);
          return out == 0;
        };
        add(on(0.0) ? v[0] + v[2] : p1[0], on(kPi / 2) ? v[1] + v[2] : p1[1]);
        add(on(kPi) ? v[0] - v[2] : p1[0], on(3 * kPi / 2) ? v[1] - v[2] : p1[1]);
        return;
      }
      const double ext[4][3] = {{0.0, v[0] + v[2], v[1]},
                                {kPi / 2, v[0], v[1] + v[2]},
                                {kPi, v[0] - v[2], v[1]},
                                {3 * kPi / 2, v[0], v[1] - v[2]}};
      for (const auto& e : ext) {
        int32_t out = 1;
        C_geom_crangchk(e[0], v[GTC_A2], v[GTC_A1], &out);
        if (out == 0) add(e[1], e[2]);
      }
      return;
    }
    case ELM_SPLINE: {
      add_ends();
      int32_t n = 0, b1 = 0, b2 = 0;
      double u1 = 0, u2 = 0, off = 0;
      C_splin_spinfo(elmptr, &n, &b1, &u1, &b2, &u2, &off);
      bool tenth = sgt == 4;
      if (sgt == 2) {
        const int32_t parent = vgk_payload(elmptr.hp, 10);
        tenth = vgk_is_used_hp(parent) && vgk_elm_type(parent) == ELM_SPLINE && vgk_elm_subtype(parent) == 4;
      }
      double p[2], t[2];
      if (tenth) {
        if (n < 1) return;
        for (int32_t k = 0; k < 10; ++k) {
          spline_at(elmptr, 1, u1 + k * (u2 - u1) / 10, off, p, t);
          add(p[0], p[1]);
        }
        return;
      }
      auto bay_start = [&](int32_t b) {
        if (b < 1 || b > n) return;
        spline_at(elmptr, b, 0.0, off, p, t);
        add(p[0], p[1]);
      };
      // The bays' start points after the first bay: the first bay's own start
      // lies off the drawn curve when the spline is trimmed inside that bay
      // (and is the start point, already counted, when it is not).
      if (b1 < 1 || b2 < 1) return;
      if (b2 > b1) {
        for (int32_t b = b1 + 1; b <= b2 && b <= n; ++b) bay_start(b);
      } else if (b2 < b1) {
        for (int32_t b = b1 + 1; b <= n; ++b) bay_start(b);
        for (int32_t b = 1; b <= b2; ++b) bay_start(b);
      } else if (u2 < u1) {
        for (int32_t b = 1; b <= 4; ++b) bay_start(b);
      }
      return;
    }
    case ELM_MULTILINE:
    case ELM_BREAKLINE: {
      // Multi-line: the count, then the points; break line: a leading
      // double, then (words / 2 - 1) / 2 points. Both bounded by the block.
      const int32_t words = std::max(len, int32_t(0));
      int32_t n = (words / 2 - 1) / 2;
      if (gt == ELM_MULTILINE) {
        double cnt = 0;
        C_mgqry_retrve(elmptr, 1, 0, &cnt);
        if (cnt >= 0 && cnt < double(n)) n = int32_t(cnt);
      }
      for (int32_t k = 0; k < n; ++k) {
        double pt[2] = {0, 0};
        C_mgqry_retrve(elmptr, 2, 1 + 2 * k, pt);
        add(pt[0], pt[1]);
      }
      return;
    }
    case ELM_TEXT: {
      if (len < 17) return;
      if (box.axis) {
        double nb[4], info[8];
        if (SSR_ssr_GetNoteInfo(elmptr, nb, info) != 0 || (nb[0] == 0 && nb[1] == 0 && nb[2] == 0 && nb[3] == 0))
          return;
        add(nb[0], nb[1]);
        add(nb[2], nb[3]);
        return;
      }
      // Texts: their lines and note box come from the composite-text code.
      static int32_t txtdta[256];
      static double jgeo[256];
      static char text[8192];
      int32_t type[2] = {}, nchar = 0, r = 0;
      C_cptxt_brktxt(3, elmptr, type, jgeo, txtdta, &nchar, text, &r);
      if (r != 0 || nchar <= 0) return;
      if (nchar >= 8 && std::memcmp(text, "*[Z[D$@[", 8) == 0) {
        C_mgqry_retrve_l(elmptr, 4, 3, reinterpret_cast<int32_t*>(v));
        double pt[2];
        std::memcpy(pt, v, sizeof pt);
        add(pt[0], pt[1]);
        return;
      }
      double nb[4], info[8];
      if (SSR_ssr_GetNoteInfo(elmptr, nb, info) != 0 || (nb[0] == 0 && nb[1] == 0 && nb[2] == 0 && nb[3] == 0)) return;
      add(nb[0], nb[1]);
      add(nb[2], nb[3]);
      return;
    }
    case ELM_HATCH: {
      int32_t r = 0;
      if (box.axis) C_arf_patnmnmx(elmptr, box.axis, box.xmin, box.xmax, box.ymin, box.ymax, &r);
      else C_arf_patmnmx(elmptr, box.xmin, box.xmax, box.ymin, box.ymax, &r);
      return;
    }
    case ELM_DITTO:
    case ELM_PART:
      C_mgqry_retrve(elmptr, 2, 0, v);
      add(v[0], v[1]);
      return;
    case ELM_SYMBOL:
      switch (sgt) {
        case 0: case 1: case 2: case 3:
          C_mgqry_retrve(elmptr, 2, 0, v);
          add(v[0], v[1]);
          return;
        case 4: {
          C_mgqry_retrve(elmptr, 5, 0, v);
          const int32_t side = vgk_payload(elmptr.hp, 10);
          const double F = v[4], h = (side == 1 ? -kTriangleHeight : kTriangleHeight) * F;
          add(v[0], v[1]);
          add(v[0] + F * v[2], v[1] + F * v[3]);
          add(v[0] + F * v[2] / 2 - h * v[3], v[1] + F * v[3] / 2 + h * v[2]);
          return;
        }
        case 5:
          read5(elmptr, v);
          add(v[0] - v[2], v[1] - v[2]);
          add(v[0] + v[2], v[1] + v[2]);
          return;
        case 6:
          C_mgqry_retrve(elmptr, 9, 0, v);
          for (int32_t k = 1; k <= 7; k += 2) add(v[k], v[k + 1]);
          return;
        case 7: {
          double p1[2], p2[2], v1[2], v2[2];
          int32_t r = 0;
          C_mgqry_endpts(elmptr, p1, p2, v1, v2, &r);
          add(p1[0], p1[1]);
          add(p2[0], p2[1]);
          if (SSRMODE.RCSSR[0] == 1) {
            const double d = kArrowInches * UNITS.upi * HCPRM.arwscl;
            add(p2[0] + d * v2[0], p2[1] + d * v2[1]);
          }
          return;
        }
        default:
          return;
      }
    case ELM_RASTER: {
      if (box.axis) {
        *iret = 2;
        return;
      }
      double c[8] = {}, pp[2] = {};
      C_pctut_gtdfpt(elmptr, c, pp);
      add(c[0], c[1]);
      add(c[4], c[5]);
      return;
    }
    default:
      *iret = 2;
      return;
  }
}

void C_mgqry_elemnmx(ELMPTR elmptr, double* xmin, double* xmax, double* ymin, double* ymax, int32_t* iret) {
  ExtentBox box{nullptr, xmin, xmax, ymin, ymax};
  vgk_extents(elmptr, box, iret);
}

void ExtentBox::add(double x, double y) {
  if (axis) {
    // Through the axis of the instance level; mirrored levels negate y.
    const double p[2] = {x, vgk_ditto_level_mirrored(DITSV.ditolv) ? -y : y};
    double q[2];
    C_geom_t2dpt(1, axis, p, q);
    x = q[0];
    y = q[1];
  }
  C_ptmnmx(x, y, xmin, xmax, ymin, ymax);
}

// ---- the expanding walk ---------------------------------------------------------------

namespace {

struct Expand {
  int32_t mno = 0, view = 0, detail = 0, ditolv = 0;
  double level_axis[kMaxLevels + 1][5];  // each level's instance axis (mirror-adjusted)
  double axis[kMaxLevels + 1][5];        // composed from the drawing down to the level
  ELMPTR outer{0, 0};                    // the instance entered at level 1
} expand;

// The detail an instance names: 0 when it is answered as a plain element.
int32_t instance_detail(ELMPTR e, int32_t iopt) {
  const int32_t gt = vgk_elm_type(e.hp), sgt = vgk_elm_subtype(e.hp);
  if (gt == ELM_DITTO && (iopt & 1)) return vgk_payload(e.hp, 11);
  if (gt == ELM_SYMBOL && (sgt == 0 || sgt == 1) && (iopt & 2)) {
    const int32_t k = vgk_payload(e.hp, 11);
    ELMPTR t{};
    if (k < 1 || C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &t) != 0) return 0;
    const int32_t a = vgk_h4(t.hp + HW_DATA1);
    if (!vgk_block_sane(a) || int64_t(4) * k - 4 >= vgk_d4(a) - 2) return 0;
    return vgk_d4(a + 2 + 4 * k - 4);
  }
  if (gt == ELM_PART && (iopt & 4)) {
    if (((uint32_t(vgk_h4(e.hp + HW_STATUS)) >> VGK_ST_NBXB) & 1u) != 0 || C_mgqry_gethlw(e) != 0) return 0;
    return vgk_payload(e.hp, 11);
  }
  return 0;
}

bool is_owner(int32_t hp) {
  if (!vgk_is_used_hp(hp)) return false;
  const int32_t t = vgk_elm_type(hp);
  return (t == ELM_DETAIL || t == ELM_PART_HOLDER) && vgk_block_sane(vgk_h4(hp + HW_DATA1)) &&
         vgk_d4(vgk_h4(hp + HW_DATA1)) >= 26;
}

void push_classes() {
  C_mgoper_rsttrv(1);
  bool has6 = false;
  for (int32_t k = 0; k < 8; ++k) has6 = has6 || MODEL.mtravs[k] == 6;
  if (has6) return;
  for (int32_t k = 0; k < 8; ++k) {
    if (MODEL.mtravs[k] == 0) {
      MODEL.mtravs[k] = 6;
      return;
    }
  }
}

}  // namespace

void C_mgqry_nextall3(int32_t iopt, ELMPTR ptr1, ELMPTR* ptr2, ELMPTR* dpsptr, double* axdata) {
  push_classes();
  ELMPTR cur = ptr1;
  if (ptr1.hp == 0) {
    std::memcpy(expand.axis[0], kIdentity, sizeof kIdentity);
    std::memcpy(expand.level_axis[0], kIdentity, sizeof kIdentity);
    expand.mno = MD.cmno;
    expand.view = MODEL.mcurv;
    expand.detail = MODEL.mcurd;
    expand.ditolv = DITSV.ditolv;
    expand.outer = ELMPTR{0, 0};
    DITSV.ditolv = 0;
  }
  for (;;) {
    ELMPTR e{};
    C_mgqry_nexte(cur, &e);
    int32_t& level = DITSV.ditolv;
    if (e.hp == 0) {
      if (level >= 1) {
        // Back to the owner of this level's instance, after the instance.
        const int32_t n = level;
        cur = ELMPTR{MD.cmno, DITSV.ditopt[n - 1]};
        if (n >= 2) C_mgoper_activd(1, ELMPTR{MD.cmno, DITSV.ditocd[n - 2]});
        else C_mgoper_activd(expand.detail != 0 ? 1 : 0, ELMPTR{MD.cmno, expand.detail});
        MODEL.mwhich = DITSV.ditowh[n - 1];
        level = n - 1;
        continue;
      }
      if (vgk_model_valid(expand.mno) && C_mltmi_micrnt(expand.mno) == 0) {
        MODEL.mcurv = expand.view;
        MODEL.mcurd = expand.detail;
      }
      DITSV.ditolv = expand.ditolv;
      *ptr2 = ELMPTR{0, 0};
      *dpsptr = ELMPTR{0, 0};
      for (int32_t k = 0; k < 5; ++k) axdata[k] = 0.0;
      C_mgoper_rsttrv(2);
      return;
    }
    if (iopt & 8) {
      const bool shown = C_mgrpl_elmsho(e) != 0;
      const bool skip = !shown || C_mgqry_gethidb(e) != 0;
      if (skip && !(vgk_elm_type(e.hp) == ELM_PART && shown)) {
        cur = e;
        continue;
      }
    }
    const int32_t detail = instance_detail(e, iopt);
    if (detail != 0 && is_owner(detail) && level < kMaxLevels && C_cel_ckdtnst(1, level + 1) == 0) {
      const int32_t n = level + 1;
      const bool part = vgk_elm_type(e.hp) == ELM_PART;
      double ax[5];
      if (part) std::memcpy(ax, kIdentity, sizeof ax);
      else C_mgqry_retrve(e, 5, 0, ax);
      const int32_t flag = part ? 0 : (vgk_payload(e.hp, 10) != 0 ? 1 : 0);
      const int32_t parent_flag = n >= 2 ? DITSV.ditomr[n - 2] : 0;
      if (parent_flag == 1) {
        ax[1] = -ax[1];
        ax[3] = -ax[3];
      }
      std::memcpy(expand.level_axis[n], ax, sizeof ax);
      const double* up = expand.axis[n - 1];
      double* to = expand.axis[n];
      C_geom_t2dpt(1, up, ax, to);
      C_geom_t2dvc(1, up, ax + 2, to + 2);
      to[4] = up[4] * ax[4];
      DITSV.ditopt[n - 1] = e.hp;
      DITSV.ditocd[n - 1] = detail;
      DITSV.ditowh[n - 1] = MODEL.mwhich;
      DITSV.ditomr[n - 1] = n == 1 ? flag : (flag ^ parent_flag);
      if (n == 1) expand.outer = e;
      level = n;
      C_mgoper_activd(1, ELMPTR{e.mno, detail});
      cur = ELMPTR{e.mno, 0};
      continue;
    }
    *ptr2 = e;
    *dpsptr = level > 0 ? expand.outer : ELMPTR{0, 0};
    std::memcpy(axdata, expand.axis[level], 5 * sizeof(double));
    C_mgoper_rsttrv(2);
    return;
  }
}

void C_mgqry_windall(double* xmin, double* xmax, double* ymin, double* ymax, int32_t* iret) {
  *iret = 2;
  const int32_t saved = C_parts_gtmodelm();
  C_parts_stmodelm(1);
  C_mgoper_rstnexte(1);
  ELMPTR e{}, outer{};
  double ax[5];
  for (C_mgqry_nextall3(15, ELMPTR{MD.cmno, 0}, &e, &outer, ax); e.hp != 0;
       C_mgqry_nextall3(15, e, &e, &outer, ax)) {
    int32_t err = 1;
    C_mgqry_ptrchk(e, &err);
    if (err != 0) break;
    const int32_t gt = vgk_elm_type(e.hp);
    if (gt == ELM_POINT && outer.hp != 0) {
      const int32_t ot = C_mgqry_getgt(outer);
      if (ot == ELM_DITTO || ot == ELM_SYMBOL) continue;
    }
    int32_t r = 2;
    if (outer.hp != 0) C_meqry_nstmnmx(e, ax, xmin, xmax, ymin, ymax, &r);
    else C_mgqry_elemnmx(e, xmin, xmax, ymin, ymax, &r);
    if (r == 0) *iret = 0;
  }
  C_mgoper_rstnexte(2);
  C_parts_stmodelm(saved);
}

// ---- normalisation after a transform ------------------------------------------------------

void C_mgrpl_fixelm(ELMPTR elmptr, int32_t* iret) {
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  C_mgqry_gethdr(elmptr, &gt, &sgt, &sho, &len);
  double v[5];
  if (gt == ELM_LINE) {
    read5(elmptr, v);
    if (v[GTL_D2] - v[GTL_D1] < 0.0) {
      std::swap(v[GTL_D1], v[GTL_D2]);
    } else if (v[GTL_D2] - v[GTL_D1] <= UNITS.epsw) {
      *iret = 1;
      return;
    }
    *iret = C_mgrpl_replce(elmptr, 5, 0, v) == 0 ? 0 : 1;
    return;
  }
  if (gt == ELM_ARC) {
    read5(elmptr, v);
    C_merpl_fixcirc(v[GTC_R], &v[GTC_A1], &v[GTC_A2]);
    *iret = C_mgrpl_replce(elmptr, 5, 0, v) == 0 ? 0 : 1;
    return;
  }
  if (gt != ELM_SPLINE) {
    *iret = 2;
    return;
  }
  int32_t n = 0, b1 = 0, b2 = 0;
  double u1 = 0, u2 = 0, off = 0;
  C_splin_spinfo(elmptr, &n, &b1, &u1, &b2, &u2, &off);
  if (b1 == b2 && std::fabs(u2 - u1) < UNITS.epsw) {
    *iret = 1;
    return;
  }
  if (u1 >= 1.0) {
    b1 = b1 >= n ? 1 : b1 + 1;
    u1 = 0.0;
  }
  if (u2 <= 0.0) {
    b2 = b2 <= 1 ? n : b2 - 1;
    u2 = 1.0;
  }
  const double w[4] = {double(b1), u1, double(b2), u2};
  *iret = C_mgrpl_replce(elmptr, 4, 0, w) == 0 ? 0 : 1;
}
