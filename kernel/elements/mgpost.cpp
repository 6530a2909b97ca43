// Transform post-processing: the repair of a compound after its members
// were transformed, chosen by its type and sub type, and the refit of arrow
// compounds to the circle or mark they point at.
//
// Writes the members of the compound given; KANJI.putsgt is saved and put
// back around a text rebuild. Invariant: a refit that cannot project its
// arrow point puts back every line it changed.
#include "elmtypes.h"
#include "cptxt.h"
#include "geom_telem.h"
#include "mltmi.h"
#include "trelem.h"
#include "dimsym_blocks.h"
#include "symbols.h"
#include "dimension.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "meqry.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "subcore.h"
#include <cmath>
#include <cstring>
#include <vector>

int32_t C_mgrpl_trelmutl_chkarw(ELMPTR ptr) {
  if (C_mgqry_getgt(ptr) != ELM_COMPOUND) return 0;
  switch (C_mgqry_getsgt(ptr)) {
    case 1: case 6: case 7: case 8: case 13: case 14: return 1;
    default: return 0;
  }
}

int32_t C_mgrpl_trelmutl_chkansi(ELMPTR ptr) {
  const int32_t gt = C_mgqry_getgt(ptr), sgt = C_mgqry_getsgt(ptr);
  if (gt == ELM_DIMENSION_3016) return (sgt < 12 || sgt > 26) ? 1 : 0;
  if (gt == ELM_DIMENSION && (sgt == 7 || sgt == 8)) return C_utdim_gt5dimgt(ptr) == ELM_DIM_GROUP_3021 ? 1 : 0;
  return 0;
}

void C_postproc_dim(ELMPTR dimptr) { C_utdim_ansmod(dimptr); }

void C_crcttxtl(ELMPTR elmptr) {
  static int32_t txtdta[256];
  static double jgeo[256];
  static char text[8192];
  int32_t type[2] = {}, nchar = 0, iret = 1;
  C_cptxt_brktxt(1, elmptr, type, jgeo, txtdta, &nchar, text, &iret);
  if (iret != 0) return;
  const int32_t saved = KANJI.putsgt;
  KANJI.putsgt = KANJI.getsgt;
  char empty[1] = {0};
  int32_t none = 0;
  C_cptxt_modtxt(1, elmptr, type, jgeo, txtdta, &none, empty, &iret);
  KANJI.putsgt = saved;
}

namespace {

// The layout of a group (option 1) into static buffers; false when it cannot be broken.
struct Layout {
  int32_t type[2] = {}, txtdta[14] = {}, nchar = 0;
  double jgeo[64] = {};
  bool read(ELMPTR e) {
    static char text[VGK_TEXT_MAX_BYTES + 2];
    int32_t iret = 1;
    C_cptxt_brktxt(1, e, type, jgeo, txtdta, &nchar, text, &iret);
    return iret == 0;
  }
  // Rebuilds the group from jgeo, keeping its text.
  void write(ELMPTR e) {
    char empty[1] = {0};
    int32_t none = 0, iret = 1;
    C_cptxt_modtxt(1, e, type, jgeo, txtdta, &none, empty, &iret);
  }
};

// The point of the group's text (none: false).
bool text_point(ELMPTR group, double* p) {
  int32_t type[2], numgeo = 0, iret = 1;
  ELMPTR geo[2], txt{};
  C_cptxt_spttxt(group, type, &numgeo, geo, &txt, &iret);
  if (iret != 0 || txt.hp == 0 || C_mgqry_getdleng(txt) < 7) return false;
  int32_t w[4];
  if (C_mgqry_retrve_l(txt, 4, 3, w) != 0) return false;
  std::memcpy(p, w, sizeof w);
  return true;
}

}  // namespace

void C_postproc_arw(ELMPTR arwptr, double old_scale, double new_scale, double xvalue, double yvalue, double xvalue2,
                    double yvalue2) {
  if (C_mltmi_micrnt(arwptr.mno) != 0 || old_scale == 0.0) return;
  static Layout g;
  if (!g.read(arwptr)) return;
  const double f = new_scale / old_scale;
  g.jgeo[4] = g.jgeo[2] + f * xvalue, g.jgeo[5] = g.jgeo[3] + f * yvalue;
  g.jgeo[10] = g.jgeo[8] + f * xvalue2, g.jgeo[11] = g.jgeo[9] + f * yvalue2;
  KANJI.putsgt = KANJI.getsgt;  // left so: the caller writes in the form read
  if (C_mltmi_micrnt(MD.amno) != 0) return;
  g.write(arwptr);
}

void C_disregsc(ELMPTR elmptr, const double* new_axis, double old_axis_scl) {
  double o[2];
  if (!text_point(elmptr, o)) return;
  const double from[5] = {o[0], o[1], new_axis[2], new_axis[3], new_axis[4]};
  const double to[5] = {o[0], o[1], new_axis[2], new_axis[3], old_axis_scl};
  for (int32_t k = 0;; ++k) {
    ELMPTR m{};
    C_meqry_getmem(elmptr, 1, k, &m);
    if (m.hp == 0) break;
    C_geom_telem(from, to, m);
  }
}

void C_postproc_datum(ELMPTR dtmptr, const double* new_axis, double old_scale) {
  ELMPTR arw{}, art{}, txt{}, bd1{}, bd2{}, base{};
  (void)C_cptxt_brkdatum(dtmptr, &arw, &art, &txt, &bd1, &bd2, &base);
  double base_data[5] = {};
  if (base.hp != 0) (void)C_mgqry_retrve(base, 5, 0, base_data);
  C_disregsc(dtmptr, new_axis, old_scale);
  static Layout g;
  if (!g.read(dtmptr)) return;
  // The kind of base, in the geometry's own terms: a layout that records a
  // base circle's radius stands on a circle (2), any other on a line (1).
  const int32_t mode = g.jgeo[9] != 0.0 ? 2 : 1;
  const double base_pt[2] = {g.jgeo[0], g.jgeo[1]}, text_xy[2] = {g.jgeo[10], g.jgeo[11]};
  if (C_fksy2_mkdatumx(mode, 2, base_pt, base_data, text_xy, g.jgeo[2], g.jgeo) != 0) {
    // Once more with the base point moved by the way from the text to the
    // datum point the failed computation found: the mark slides along its
    // base, away from a text that stands too close to it.
    const double v[2] = {g.jgeo[0] - text_xy[0], g.jgeo[1] - text_xy[1]};
    double u[2], len = 0, moved[2];
    C_geom_v2norm(v, u, &len);
    C_intsc_qrylenpt(base_pt, u, len, moved);
    (void)C_fksy2_mkdatumx(mode, 2, moved, base_data, text_xy, g.jgeo[2], g.jgeo);
  }
  g.write(dtmptr);
}

void C_secltext(ELMPTR secl_ptr, const double* old_axis, const double* new_axis, const double* text1_vec,
                const double* text2_vec) {
  static Layout g;
  if (!g.read(secl_ptr)) return;
  const double turned[5] = {old_axis[0], old_axis[1], new_axis[2], new_axis[3], old_axis[4]};
  double v1[2] = {text1_vec[0], text1_vec[1]}, v2[2] = {text2_vec[0], text2_vec[1]};
  C_geom_dabc(old_axis, turned, v1);
  C_geom_dabc(old_axis, turned, v2);
  for (int32_t k = 0;; ++k) {
    ELMPTR m{};
    C_meqry_getmem(secl_ptr, 1, k, &m);
    if (m.hp == 0) break;
    if (C_mgqry_getgt(m) != ELM_TEXT) continue;
    const bool second = C_mgqry_gttextid(m) == 2;
    const double* base = second ? g.jgeo + 2 : g.jgeo;
    const double* v = second ? v2 : v1;
    double point[2];
    C_intsc_qrylenpt(base, v, std::hypot(v[0], v[1]), point);
    int32_t w[4];
    std::memcpy(w, point, sizeof w);
    (void)C_mgrpl_replce_l(m, 4, 3, w);
  }
}

void C_arw_recover(int32_t model_no, int32_t mem_cnt, const ARW_SAVE* arw_ary) {
  for (int32_t k = 0; k < mem_cnt; ++k) (void)C_mgrpl_replce(ELMPTR{model_no, arw_ary[k].hp}, 5, 0, arw_ary[k].line);
}

int32_t C_mgrpl_fixarw(ELMPTR cmpptr) {
  const int32_t sgt = C_mgqry_getsgt(cmpptr);
  if (C_mgqry_getgt(cmpptr) != ELM_COMPOUND || (sgt != 2 && sgt != 3 && sgt != 10)) return 300;
  int32_t type = 0, kids = 0, parents = 0, dl = 0;
  C_meqry_qryset(cmpptr, &type, &kids, &parents, &dl);
  std::vector<ELMPTR> members;
  double ref[5] = {};
  int32_t lines = 0;
  for (int32_t i = 0; i < kids + 1; ++i) {
    ELMPTR m{};
    C_meqry_getmem(cmpptr, 1, i, &m);
    if (m.hp == 0) break;
    members.push_back(m);
    const int32_t gt = C_mgqry_getgt(m), ms = C_mgqry_getsgt(m);
    if ((sgt == 3 && gt == ELM_SYMBOL && ms == 2) || (sgt != 3 && gt == ELM_ARC)) C_mgqry_retrve(m, 5, 0, ref);
    if (gt == ELM_LINE) ++lines;
  }
  auto* saved = static_cast<ARW_SAVE*>(C_subcore_malloc(std::max(lines, int32_t(1)) * int32_t(sizeof(ARW_SAVE))));
  if (!saved) return 212;
  int32_t n = 0;
  for (ELMPTR m : members) {
    if (C_mgqry_getgt(m) != ELM_LINE) continue;
    double p1[2], p2[2];
    if (C_mgqry_getsgt(m) == 7) {
      double v1[2], v2[2];
      int32_t r = 0;
      C_mgqry_endpts(m, p1, p2, v1, v2, &r);
      if (sgt == 3) {
        (void)C_fksy2_ptxdlt(p1, ref, p2);
      } else {
        int32_t bad = 0;
        double q[2];
        C_intsc_ptxcr(p2, ref, p1, q, &bad);
        if (bad != 0) {
          C_arw_recover(cmpptr.mno, n, saved);
          C_subcore_free(saved);
          return 7;
        }
        p2[0] = q[0];
        p2[1] = q[1];
      }
    } else {
      p1[0] = ref[0] - ref[2];
      p1[1] = ref[1];
      p2[0] = ref[0] + ref[2];
      p2[1] = ref[1];
    }
    double blk[5];
    int32_t bad = 0;
    C_geom_ptlpt(p1, p2, blk, &bad);
    if (bad != 0) continue;
    saved[n].hp = m.hp;
    C_mgqry_retrve(m, 5, 0, saved[n].line);
    ++n;
    (void)C_mgrpl_replce(m, 5, 0, blk);
  }
  const int32_t check = C_fksy2_arwptchk(cmpptr);
  C_subcore_free(saved);
  return check == 2 ? 1 : 0;
}

void C_mgrpl_trelmutl_postproc(POSTPROC_RECORD* record) {
  const ELMPTR p = record->ptr;
  const POSTPROC_DATA& d = record->data;
  const int32_t gt = C_mgqry_getgt(p), sgt = C_mgqry_getsgt(p);
  if (gt == ELM_COMPOUND) {
    switch (sgt) {
      case 3: (void)C_mgrpl_fixarw(p); return;
      case 4: C_crcttxtl(p); return;
      case 9: C_postproc_datum(p, d.new_axis, d.old_axis[4]); return;
      case 10: (void)C_fksy2_chgblnsz(p, d.blnsize); return;
      case 11: C_disregsc(p, d.new_axis, d.old_axis[4]); return;
      case 12: C_secltext(p, d.old_axis, d.new_axis, d.vec1, d.vec2); return;
      default: break;
    }
  }
  if (C_mgrpl_trelmutl_chkarw(p)) {
    C_postproc_arw(p, d.old_axis[4], d.new_axis[4], d.xvalue, d.yvalue, d.xvalue2, d.yvalue2);
  } else if (C_mgrpl_trelmutl_chkansi(p)) {
    C_postproc_dim(p);
  }
}
