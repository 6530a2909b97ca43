// Models built element by element for the benchmarks of the instance
// break-up, and the view walk that breaks them up.
#pragma once
#include "elmstore.h"
#include "elmtypes.h"
#include "mltmi.h"
#include "qdimport.h"
#include "units.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vgbench {

// Stores an element of `type` whose data are the doubles d, then optionally
// two words; the new element, or {0, 0}.
inline ELMPTR store(int32_t type, const std::vector<double>& d, int32_t tail1 = -1, int32_t tail2 = -1) {
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  if (tail1 >= 0) w.push_back(tail1), w.push_back(tail2);
  int32_t hd[8] = {type, 0, 1, 1, 0, 5, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  return err == 0 ? p : ELMPTR{0, 0};
}

// A new detail; {0, 0} when it cannot be stored.
inline ELMPTR detail() {
  const int32_t header[8] = {ELM_DETAIL, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR d{};
  if (C_mgcrt_stodata(header, 30, &d) != 0) return ELMPTR{0, 0};
  const int32_t a = vgk_h4(d.hp + HW_DATA1);
  for (int32_t k = 0; k < 24; ++k) (void)vgk_d4_put(a + 2 + k, d.hp);
  return d;
}

// A fresh model, active, in drawing units of millimetres.
inline bool new_model() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return false;
  UNITS.upi = 25.4;
  UNITS.toler = 0.001;
  MODEL.mcurv = 49;
  MODEL.mcurd = 0;
  return true;
}

// Walks view 0; seconds taken and segments made.
inline double walk(int64_t* segments) {
  (void)C_mgqry_update(1);
  const auto t0 = std::chrono::steady_clock::now();
  _qdimport_view v{};
  *segments = 0;
  if (QDIMPORT_GetFirstView(&v) == 1) {
    segmentinfo s{};
    for (int32_t r = QDIMPORT_GetFirstSegment(nullptr, &s); r == 1; r = QDIMPORT_GetNextSegment(nullptr, &s))
      ++*segments;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  QDIMPORT_freeall();
  (void)C_mltmi_miclos(MD.amno);
  return secs;
}

}  // namespace vgbench
