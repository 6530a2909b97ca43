// Picture utilities (remove pictures from details, part holders and
// system-symbol details; move a picture between axis frames; its frame)
// and the duplicate display of lines and circles.
//
// Reads UNITS.upi, VGPF3.autorp, SYDTA; changes the current owner, the
// traversal settings and PARTSC1.parts_modelm only inside a call and
// restores them before it returns.
#include "meqry.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "geometry.h"
#include "neighbour_svc.h"
#include "units.h"
#include "vgparams.h"
#include "elements/elmstore_int.h"
#include <cmath>
#include <cstring>

namespace {
// Erases every picture (2005) in class 6 of the owner made current.
void erase_pictures_of(ELMPTR owner) {
  C_mgoper_activd(1, owner);
  ELMPTR e{};
  C_mgqry_nexte3(ELMPTR{0, 0}, &e);
  while (e.hp != 0) {
    ELMPTR next{};
    // The successor is fetched before the erase, because the walk could not continue from an
    // element that is gone.
    C_mgqry_nexte3(e, &next);
    if (vgk_elm_type(e.hp) == ELM_RASTER) {
      int32_t err = 0;
      C_mgers_erasee(e, &err);
    }
    e = next;
  }
}
}  // namespace

void C_pctut_erasepct() {
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
  const int32_t m = MD.amno;
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(1, 0, 2);
  C_mgoper_rsttrv(1);
  C_mgoper_sttrvs(6, 0, 0, 0, 0, 0, 0, 0, 0);
  const int32_t detail = MODEL.mcurd, view = MODEL.mcurv, part = MODEL.mcurp;
  // With no part open, C_parts_modelm judges the elements of details by the ordinary owner rule
  // instead of refusing those outside the open part.
  MODEL.mcurp = 0;

  ELMPTR first{}, d{};
  int32_t no = 0;
  C_meqry_nextd(ELMPTR{m, 0}, &first, &no);
  for (d = first; d.hp != 0;) {
    erase_pictures_of(d);
    C_meqry_nextd(d, &d, &no);
    // The detail walk can come round to its start, so meeting the first detail again ends it, as
    // does a zero pointer.
    if (d.hp == first.hp) break;
  }
  const int32_t modelm = C_parts_gtmodelm();
  // Pictures in a part are owned by a part holder, which C_parts_modelm refuses while no part is
  // open; the override lets the erase through for this pass.
  C_parts_stmodelm(1);
  C_mltmi_micrnt(m);
  MODEL.mcurd = 0;
  C_meqry_nextp(ELMPTR{0, 0}, &first, &no);
  for (d = first; d.hp != 0;) {
    erase_pictures_of(d);
    C_meqry_nextp(d, &d, &no);
    if (d.hp == first.hp) break;
  }
  C_parts_stmodelm(modelm);
  for (int32_t e = 0; e < SYDTA.ssyuse; ++e) {
    const int32_t h = C_meqry_gtssydat(e, 0);
    if (h != 0) erase_pictures_of(ELMPTR{m, h});
  }
  // The saved owners belong to this model, so it must be current before they are written back to
  // MODEL.
  C_mltmi_micrnt(m);
  MODEL.mcurd = detail;
  MODEL.mcurv = view;
  MODEL.mcurp = part;
  C_mgoper_rsttrv(2);
  C_mltmi_mistrv(2);
}

// Keeps the picture's place relative to its frame: position and direction go to local coordinates
// of the old axis and come back through the new one. The sizes follow the scale ratio, so going
// from scale 2 to 1 turns a size of 10 into 5. A zero old scale or a ratio not above zero leaves
// the sizes alone.
int32_t C_pctut_transl(const double* oldaxis, const double* newaxis, ELMPTR pctptr) {
  double v[6] = {};
  if (C_mgqry_retrve(pctptr, 6, 0, v) != 0) return 1;
  double p[2], d[2];
  C_geom_t2dpt(GEOM_MODEL_TO_LOCAL, oldaxis, v, p);
  C_geom_t2dpt(GEOM_LOCAL_TO_MODEL, newaxis, p, v);
  C_geom_t2dvc(GEOM_MODEL_TO_LOCAL, oldaxis, v + 2, d);
  C_geom_t2dvc(GEOM_LOCAL_TO_MODEL, newaxis, d, v + 2);
  if (oldaxis[AXS_SCALE] != 0.0) {
    const double ratio = newaxis[AXS_SCALE] / oldaxis[AXS_SCALE];
    if (ratio > 0.0) {
      v[4] *= ratio;
      v[5] *= ratio;
    }
  }
  return C_mgrpl_replce(pctptr, 6, 0, v);
}

void C_pctut_gtdfpt(ELMPTR pctptr, double* cpts, double* ppt) {
  double v[8] = {};
  int32_t rc[2] = {};
  C_mgqry_retrve(pctptr, 8, 0, v);
  C_mgqry_retrve_l(pctptr, 2, 16, rc);
  ppt[0] = v[0];
  ppt[1] = v[1];
  const double a = v[2], b = v[3];
  // Half the extent is count times size over divisor, halved: with upi 1, v[4] 1, rc[1] 600 and
  // v[6] 300 it is 1. A zero divisor gives 0, which collapses the corners along that direction.
  const double hw = v[6] != 0.0 ? UNITS.upi * v[4] * rc[1] * 0.5 / v[6] : 0.0;
  const double hh = v[7] != 0.0 ? rc[0] * v[5] * UNITS.upi * 0.5 / v[7] : 0.0;
  const double corner[4][2] = {{-hw, hh}, {-hw, -hh}, {hw, -hh}, {hw, hh}};
  for (int k = 0; k < 4; ++k) {
    double u = corner[k][0], w = corner[k][1];
    if (a != 1.0) {
      // Both results are computed before u is overwritten, since each needs the old pair. With a 0
      // and b 1, corner (-2, 1) becomes (-1, -2).
      const double ru = a * u - b * w, rw = a * w + b * u;
      u = ru;
      w = rw;
    }
    cpts[2 * k] = u + v[0];
    cpts[2 * k + 1] = w + v[1];
  }
}

int32_t C_pctut_gtclmod(ELMPTR pctptr) {
  int32_t w = 0;
  C_mgqry_retrve_l(pctptr, 1, 18, &w);
  unsigned char first = 0;
  std::memcpy(&first, &w, 1);
  // First bytes 0 and 1 answer 0, and 2 to 255 answer 1.
  return first <= 1 ? 0 : 1;
}

// ---- duplicate display ----------------------------------------------------------------

namespace {
// Tolerance of the duplicate search: half a millimetre in drawing units.
constexpr double kDupPerInch = 0.01968503937007874;

// Lines are compared as a unit normal, an offset and two end parameters, circles as centre and
// radius. A nonzero rlopt drops the overlap test between parallel lines; circles are taken as
// whole circles either way.
bool dup_of(int32_t rlopt, int32_t t1, const double* g, int32_t t2, const double* h, double tau) {
  if (t1 == 2 && t2 == 2) {
    const double dd = g[0] * h[0] + g[1] * h[1];
    if (dd > 0.999)
      return std::fabs(g[2] - h[2]) <= tau && (rlopt != 0 || (g[4] >= h[3] && h[4] >= g[3]));
    // Opposed normals flip the sign of the offset and of the end parameters. Ends 0 to 5 against
    // -9 to -4 overlap, because the second line read in the first one's direction runs 4 to 9.
    if (dd < -0.999)
      return std::fabs(g[2] + h[2]) <= tau && (rlopt != 0 || (g[4] + h[4] >= 0 && g[3] + h[3] <= 0));
    return false;
  }
  // A line matches a circle it touches: a centre 2 away from the line with radius 2 gives a
  // difference of 0.
  if (t1 == 2 && t2 == 3) return std::fabs(std::fabs(g[0] * h[0] + g[1] * h[1] - g[2]) - h[2]) <= tau;
  if (t1 == 3 && t2 == 2) return std::fabs(std::fabs(h[0] * g[0] + h[1] * g[1] - h[2]) - g[2]) <= tau;
  if (t1 == 3 && t2 == 3) {
    const double D = std::hypot(g[0] - h[0], g[1] - h[1]);
    // Circles match when they touch from outside or inside; equal circles on one centre pass the
    // second test with 0.
    return std::fabs(D - (g[2] + h[2])) < tau || std::fabs(D - std::fabs(g[2] - h[2])) < tau;
  }
  return false;
}
}  // namespace

void C_disp_dupsho(int32_t rlopt, ELMPTR org, int32_t orgtyp) {
  if (orgtyp != 2 && orgtyp != 3) return;
  double g[5] = {};
  C_mgqry_retrve(org, 5, 0, g);
  const double tau = UNITS.upi * kDupPerInch;
  int32_t vord = 0, mcurp = 0, stoelm = 0;
  ELMPTR vd{};
  C_meqry_getvdp(&vord, &vd, &mcurp, &stoelm);
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs((vord != 0 || mcurp != 0) ? 1 : 2, 1, 1);
  C_mgoper_rsttrv(1);
  C_mgoper_sttrvs(2, 3, 0, 0, 0, 0, 0, 0, 1);
  ELMPTR e{};
  for (C_mgqry_nexte3(ELMPTR{0, 0}, &e); e.hp != 0; C_mgqry_nexte3(e, &e)) {
    if (e.mno == org.mno && e.hp == org.hp) continue;
    int32_t d[20], len = 0;
    if (C_mgqry_rtrvhd(e, d, &len) != 0 || d[11] != 1) continue;
    double h[5] = {};
    C_mgqry_retrve(e, 5, 0, h);
    if (dup_of(rlopt, orgtyp, g, d[0], h, tau)) {
      const int32_t w[2] = {e.mno, e.hp};
      SSR_ssr_ssr(5, 0, w, 0);
    }
  }
  // The settings are put back in the reverse order of saving.
  C_mgoper_rsttrv(2);
  C_mltmi_mistrv(2);
}

int32_t C_disp_shdupelm(int32_t rel_option, ELMPTR orgptr, int32_t orgtyp) {
  if (VGPF3.autorp != 1) return 0;
  int32_t err = 1;
  C_mgqry_ptrchk(orgptr, &err);
  if (err != 0) return err;
  const int32_t t = orgtyp != 0 ? orgtyp : C_mgqry_getgt(orgptr);
  if (t == ELM_LINE || t == ELM_ARC) {
    C_disp_dupsho(rel_option, orgptr, t);
  } else if (t == ELM_DIMENSION || t == ELM_DIMENSION_3016 || (t >= ELM_DIM_GROUP_3019 && t <= ELM_DIM_GROUP_3021)) {
    // kids counts the members, not the empty slots between them: the walk
    // skips empty slots and ends after the last member (or at the end of
    // the slots).
    int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
    C_meqry_qryset(orgptr, &isaset, &kids, &parnts, &dtalen);
    const int32_t slots = C_mgqry_getdleng(orgptr) - 1;
    ELMPTR mem[1];
    for (int32_t k = 0; k < slots && kids > 0; ++k) {
      C_meqry_getmem(orgptr, 1, k, mem);
      if (mem[0].mno == 0) break;
      // An empty slot does not use up a member: with two members in slots 0 and 2, slot 1 is
      // passed over and the walk ends after slot 2.
      if (mem[0].hp == 0) continue;
      --kids;
      const int32_t mt = C_mgqry_getgt(mem[0]);
      if (mt == 2 || mt == 3) C_disp_dupsho(rel_option, mem[0], mt);
      // The search may have left another model current, so the dimension's own is set again before
      // the next member is fetched.
      C_mltmi_micrnt(orgptr.mno);
    }
  }
  return 0;
}
