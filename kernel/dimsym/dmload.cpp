// Dimension groups at load and save: fine types between the generic type
// (files) and the header (memory), temporary elements dropped at save (also
// alone, so that a caller can test and name what a save will write), the
// set data of old radius and diameter groups brought to the current form,
// and the witness extent kept in the set data after a transform.
//
// Reads and writes the active model's headers and the groups' set data;
// reads DMDTA.dim_type, UNITS (toler, abstol); saves and restores
// PARTSC1.parts_modelm and the active and current models.
// Invariants:
//   1. The load conversion is one pass over the headers present when it
//      starts; free headers are skipped.
//   2. Save then load gives every group back with its generic and fine type.
#include "elmtypes.h"
#include "dimension.h"
#include "dimset_int.h"
#include "hdrlist.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "units.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Element types that live only in memory (dropped by the save).
constexpr int32_t kTemporaryTypes[] = {991, 992, 993, 999, 1999, 2999, 3999};

bool is_fine_type(int32_t t) {
  for (int32_t f : kDimFineTypes)
    if (t == f) return true;
  return false;
}

bool is_temporary(int32_t t) {
  for (int32_t f : kTemporaryTypes)
    if (t == f) return true;
  return false;
}

// The two end parameters of a line (t1, t2) or the two angles of an arc.
void member_ends(ELMPTR m, double* e) {
  double d[5] = {};
  C_mgqry_retrve(m, 5, 0, d);
  e[0] = d[3];
  e[1] = d[4];
}

// The conversion of model m; with `temporaries_only` (iopt 1), the save's
// erase of the temporary elements alone.
void convert_model(int32_t m, int32_t iopt, const VgkHeaderList* listed, bool temporaries_only) {
  if (m == 0 || !vgk_model_valid(m) || (iopt != 0 && iopt != 1)) return;
  const int32_t prev_current = MD.cmno;
  const int32_t prev_modelm = PARTSC1.parts_modelm;
  PARTSC1.parts_modelm = 1;
  if (C_mltmi_micrnt(m) != 0) return;
  const int32_t end = MODEL.munint;
  // false when the model can no longer be made current.
  auto step = [&](int32_t hp) {
    if (MD.cmno != m && C_mltmi_micrnt(m) != 0) return false;
    if (vgk_h4(hp + HW_DATA1) == 0) return true;  // a free header
    const ELMPTR e{m, hp};
    const int32_t gt = vgk_elm_type(hp);
    if (temporaries_only && !is_temporary(gt)) return true;
    if (is_fine_type(gt)) {
      if (iopt == 0) {
        (void)C_utdim_ckrdiadt(e);
        C_utdim_st5dimgt(e, gt);
        C_mgrpl_chggt(e, (gt == ELM_DIMENSION_3016 || gt == ELM_DIM_GROUP_3020) ? ELM_DIMENSION_3016 : ELM_DIMENSION);
        C_mgrpl_setbrtb2(0, e);
      } else {
        const int32_t ft = C_utdim_gt5dimgt(e);
        if (ft != 0) C_mgrpl_chggt(e, ft);
        C_mgrpl_setnshob(0, e);
      }
    } else if (is_temporary(gt)) {
      if (iopt == 0) {
        C_mgrpl_setbrtb2(0, e);
      } else {
        int32_t err = 0;
        C_mgers_erasee(e, &err);
      }
    } else if (gt == ELM_ELEMENT_LIST) {
      if (iopt == 0) {
        C_mgrpl_setbrtb2(0, e);
      } else {
        C_merpl_chgatt(e);
        C_mgrpl_setnshob(0, e);
      }
    } else {
      if (gt == ELM_RASTER) MODEL.image_exist = 1;
      if (iopt == 0) C_mgrpl_setbrtb2(0, e);
      else C_mgrpl_setnshob(0, e);
    }
    return true;
  };
  int32_t from = 1;
  if (iopt == 0 && listed != nullptr && listed->sealed_and_unchanged()) {
    // Elsewhere the load's step only clears a barrier bit that is clear:
    // the listed headers are all it changes. Should a step give a header to
    // a new element, the walk goes on over every header after it.
    const uint32_t takes = vgk_crt_headers_taken();
    bool going = true;
    int32_t k = 0;
    for (; k < listed->count && listed->hps[k] < end && going; ++k) {
      going = step(listed->hps[k]);
      if (vgk_crt_headers_taken() != takes) break;
    }
    from = k < listed->count && listed->hps[k] < end && going ? listed->hps[k] + HW_WORDS : end;
    // The step's bit write keeps the group-bit pages ahead of every used
    // header it meets; the last one stands for all.
    int32_t last = end - HW_WORDS;
    while (last >= 1 && vgk_h4(last + HW_DATA1) == 0) last -= HW_WORDS;
    if (going && last >= 1 && MD.cmno == m) (void)vgk_guard_h(last + HW_STATUS);
  }
  for (int32_t hp = from; hp < end; hp += HW_WORDS)
    if (!step(hp)) break;
  PARTSC1.parts_modelm = prev_modelm;
  if (prev_current != 0 && vgk_model_valid(prev_current)) C_mltmi_micrnt(prev_current);
}

}  // namespace

void C_utdim_cvdimtyp(int32_t iopt) { vgk_utdim_cvdimtyp_listed(iopt, nullptr); }

void vgk_utdim_cvdimtyp_listed(int32_t iopt, const VgkHeaderList* listed) {
  convert_model(MD.amno, iopt, listed, false);
}

void vgk_utdim_drop_temporary(int32_t mno) { convert_model(mno, 1, nullptr, true); }

int32_t vgk_utdim_temporary_type(int32_t type) { return is_temporary(type) ? 1 : 0; }

int32_t C_utdim_ckrdiadt(ELMPTR dimptr) {
  const int32_t gt = C_mgqry_getgt(dimptr), kind = C_mgqry_getsgt(dimptr);
  if ((kind != 25 && kind != 26) || !is_fine_type(gt)) return 0;
  if (gt == ELM_DIMENSION) {
    const int32_t ft = C_utdim_gt5dimgt(dimptr);
    const int32_t std_ = C_utdim_gtdimtyp();
    if (!(ft == 3020 || ft == 3021 || (ft == 0 && (std_ == 5 || std_ == 6)))) return 0;
  }
  const ELMPTR sd = dimset::data_member(dimptr);
  if (sd.hp == 0) return 600;
  double axis[5] = {0, 0, 1, 0, 1};
  C_meqry_getcp2(dimptr, axis, 1);
  const double half = kind == 26 ? 0.5 : 1.0;

  const int32_t words = C_mgqry_getdleng(sd);
  double nd[5] = {};
  double stored[5] = {};
  const bool floats = words == 5;
  if (floats) {  // the older form: five single-precision reals
    int32_t old[5] = {};
    C_mgqry_retrve_l(sd, 5, 0, old);
    float w[5];
    std::memcpy(w, old, sizeof w);
    nd[0] = w[1];
    nd[1] = w[0];
  } else {
    C_mgqry_retrve(sd, 5, 0, stored);
    nd[0] = stored[0];
    nd[1] = stored[1];
    nd[2] = stored[2];
    nd[3] = stored[3];
  }
  nd[4] = std::fabs(nd[0]) * half * axis[4];

  // The centre lies on the first witness line, the radius before its start.
  C_fkdm2_dmprim(dimptr);
  const ELMPTR w1 = DMSPC.u3.s3.wit1;
  if (w1.hp != 0) {
    double ln[5] = {};
    C_mgqry_retrve(w1, 5, 0, ln);
    auto point = [&](double t, double* p) {
      p[0] = ln[2] * ln[0] + t * ln[1];
      p[1] = ln[2] * ln[1] - t * ln[0];
    };
    double p1[2], p2[2];
    point(ln[3] - nd[4], p1);
    const double* pick = p1;
    if (!floats && words == 10) {
      point(ln[3] + nd[4], p2);
      const double d2 = std::hypot(stored[2] - p2[0], stored[3] - p2[1]);
      const double d1 = std::hypot(stored[2] - p1[0], stored[3] - p1[1]);
      if (d2 <= 1e-10 && d1 > d2) pick = p2;
    }
    nd[2] = pick[0];
    nd[3] = pick[1];
  }

  // The ten words of the five doubles take the place of the stored data.
  // The old data stays whole until the new is written: a block shorter than
  // ten words grows first (a refusal changes nothing), the new words are
  // written over its start and the words past them are cut. Deleting first
  // and writing the old words back on a failure would need the very room
  // that was missing, and lose the data.
  int32_t nw[10];
  std::memcpy(nw, nd, sizeof nw);
  if (words < 10) {
    const int32_t zeros[10] = {};
    int32_t err = 0;
    C_mgrpl_insdat(sd, 10 - words, words, zeros, &err);
    if (err != 0) return 100;
  }
  if (C_mgrpl_replce_l(sd, 10, 0, nw) != 0) {
    if (words < 10) C_mgers_deldat(sd, 10 - words, words);
    return 100;
  }
  if (words > 10) C_mgers_deldat(sd, words - 10, 10);
  return 0;
}

int32_t C_utdim_ckwitcha(ELMPTR dimptr) {
  ELMPTR w1{}, w2{};
  dimset::each_member(dimptr, [&](ELMPTR m) {
    const int32_t gt = C_mgqry_getgt(m), sub = C_mgqry_getsgt(m);
    if (gt == ELM_LINE || gt == ELM_ARC) {
      if (sub == 1) w1 = m;
      else if (sub == 6) w2 = m;
    }
    return w1.hp == 0 || w2.hp == 0;
  });
  if (w2.hp == 0 || w1.hp == 0) return 0;
  double a[2], b[2];
  member_ends(w1, a);
  member_ends(w2, b);
  double tol = UNITS.toler;
  if (C_mgqry_getgt(w1) == ELM_ARC) {
    tol = UNITS.abstol;
    for (double* v : {&a[0], &a[1], &b[0], &b[1]}) {
      if (*v < 0.0) *v += kTwoPi;
      else if (*v > kTwoPi) *v -= kTwoPi;
    }
  }
  auto meets = [&](double x) { return std::fabs(x - b[0]) <= tol || std::fabs(x - b[1]) <= tol; };
  if (meets(a[0])) return 1;
  if (meets(a[1])) return 2;
  return 0;
}

void C_utdim_ansmod(ELMPTR dimptr) {
  const int32_t kind = C_mgqry_getsgt(dimptr);
  const int32_t ft = C_utdim_gt5dimgt(dimptr);
  if ((kind == 25 || kind == 26) && (ft == ELM_DIM_GROUP_3020 || ft == ELM_DIM_GROUP_3021)) return;
  ELMPTR w1{}, w2{};
  double e1[2] = {}, e2[2] = {}, result[2] = {};
  bool hidden_stop = false;
  dimset::each_member(dimptr, [&](ELMPTR m) {
    const int32_t gt = C_mgqry_getgt(m), sub = C_mgqry_getsgt(m);
    if (gt != ELM_LINE && gt != ELM_ARC) return true;
    double* ends = nullptr;
    if (sub == 1 && w1.hp == 0) {
      w1 = m;
      ends = e1;
    } else if (sub == 1 || sub == 6) {
      w2 = m;
      ends = e2;
    } else {
      return true;
    }
    member_ends(m, ends);
    if (C_mgqry_gethidb(m) != 0) {
      result[0] = ends[0];
      result[1] = ends[1];
      hidden_stop = true;
      return false;
    }
    return true;
  });
  if (!hidden_stop) {
    if (w1.hp == 0) return;
    if (kind == 11 || kind == 27 || kind == 31 || kind == 32) {
      result[0] = e1[0];
      result[1] = e1[1];
    } else if (w2.hp == 0) {
      return;
    } else if (kind == 7 || kind == 8 || kind == 41) {
      result[0] = e1[0];
      result[1] = C_utdim_ckwitcha(dimptr) == 0 ? e2[1] : e1[1];
      if (std::isfinite(result[0]) && std::isfinite(result[1])) {
        const double turns = std::ceil((result[0] - result[1]) / kTwoPi);
        result[1] += turns * kTwoPi;  // into (first, first + 2 pi]
        if (result[1] <= result[0]) result[1] += kTwoPi;
      }
    } else {
      bool touch = false;
      for (double a : e1)
        for (double b : e2) touch = touch || std::fabs(a - b) <= UNITS.toler;
      if (touch) {
        result[0] = e1[0];
        result[1] = e1[1];
      } else {
        result[0] = std::fmin(std::fmin(e1[0], e1[1]), std::fmin(e2[0], e2[1]));
        result[1] = std::fmax(std::fmax(e1[0], e1[1]), std::fmax(e2[0], e2[1]));
      }
    }
  }
  (void)dimset::replace(dimptr, 2, 2, result);
}
