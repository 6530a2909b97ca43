// Reading and writing the bays of a stored spline element (see splin.h for
// the layout).
//
// Reads elements through the element store; writes only through
// C_mgrpl_replce. No global state.
//
// Invariants:
//  1. Every read goes through C_mgqry_retrve, which answers zeros beyond
//     the payload, so a short element never makes these read past it.
//  2. An offset spline's parent must be a spline of another sub type in
//     the same model; otherwise it has no bays.
#include "splin.h"
#include "elmtypes.h"
#include "numfunc.h"

namespace {

constexpr int32_t kOffsetSpline = 2;
constexpr int32_t kLineSpline = 3;
constexpr int32_t kParentWord = 10;  // payload word of an offset spline's parent

// Type, sub type and payload length; false when the element is not a spline.
bool splin_header(ELMPTR p, int32_t* sgt, int32_t* len) {
  int32_t gt = 0, sho = 0;
  *sgt = 0;
  *len = 0;
  C_mgqry_gethdr(p, &gt, sgt, &sho, len);
  return gt == ELM_SPLINE;
}

// The parent of an offset spline, when it is a usable spline.
bool splin_parent(ELMPTR p, ELMPTR* parent, int32_t* parent_len) {
  int32_t word = 0;
  C_mgqry_retrve_l(p, 1, kParentWord, &word);
  *parent = ELMPTR{p.mno, word};
  int32_t sgt = 0;
  if (word <= 0 || !splin_header(*parent, &sgt, parent_len)) return false;
  return sgt != kOffsetSpline;
}

}  // namespace

void C_splin_spinfo(ELMPTR splptr, int32_t* nbays, int32_t* bay1, double* u1, int32_t* bay2,
                    double* u2, double* offset) {
  int32_t sgt = 0, len = 0;
  if (!splin_header(splptr, &sgt, &len)) return;
  double range[4] = {0, 0, 0, 0};
  C_mgqry_retrve(splptr, 4, 0, range);
  *bay1 = C_func1_nint(range[0]);
  *u1 = range[1];
  *bay2 = C_func1_nint(range[2]);
  *u2 = range[3];
  if (sgt == kOffsetSpline) {
    double off = 0.0;
    C_mgqry_retrve(splptr, 1, 4, &off);
    *offset = off;
    ELMPTR parent{};
    int32_t plen = 0;
    *nbays = splin_parent(splptr, &parent, &plen) ? (plen - 14) / 20 : 0;
    if (*nbays < 0) *nbays = 0;
    return;
  }
  *offset = 0.0;
  *nbays = sgt == kLineSpline ? (len - 12) / 4 : (len - 14) / 20;
  if (*nbays < 0) *nbays = 0;
}

void C_splin_getbay(ELMPTR splptr, int32_t baynum, double* bay) {
  int32_t sgt = 0, len = 0;
  if (baynum < 1 || !splin_header(splptr, &sgt, &len)) return;
  if (sgt == kLineSpline) {
    double pts[4] = {0, 0, 0, 0};
    C_mgqry_retrve(splptr, 4, 2 * baynum + 2, pts);
    const double tx = pts[2] - pts[0], ty = pts[3] - pts[1];
    const double b[SPLIN_BAYDTA_DOUBLES] = {pts[0], pts[1], tx, ty, 1.0, 0.0,
                                            1.0, 0.0, tx, ty, pts[2], pts[3]};
    for (int32_t i = 0; i < SPLIN_BAYDTA_DOUBLES; ++i) bay[i] = b[i];
    return;
  }
  ELMPTR from = splptr;
  if (sgt == kOffsetSpline) {
    int32_t plen = 0;
    if (!splin_parent(splptr, &from, &plen)) return;
  }
  C_mgqry_retrve(from, SPLIN_BAYDTA_DOUBLES, 10 * baynum - 6, bay);
}

void C_splin_putbay(ELMPTR splptr, int32_t baynum, const double* bay) {
  int32_t sgt = 0, len = 0;
  if (baynum < 1 || !splin_header(splptr, &sgt, &len)) return;
  (void)C_mgrpl_replce(splptr, SPLIN_BAYDTA_DOUBLES, 10 * baynum - 6, bay);
}
