// Shared helpers of the element-store tests: a fresh empty model and small
// element builders. Kernel state is process-global; each test runs in its
// own process.
#pragma once
#include "elmstore.h"
#include "entity_svc.h"
#include "meqry.h"
#include "subcore.h"
#include <gtest/gtest.h>
#include <vector>

// Opens a model and builds the empty model structure in it.
inline int32_t open_empty_model(int32_t hmax = 0, int32_t dmax = 0) {
  const int32_t m = C_mltmi_miopen(hmax, dmax);
  if (m == 0) return 0;
  if (C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 0;
  return m;
}

// Stores an element in the active model; returns its pointer ({0,0} on failure).
inline ELMPTR store(int32_t type, std::vector<int32_t> payload, int32_t sub = 0, int32_t* err_out = nullptr,
                    int32_t style = 0, int32_t width = 0, int32_t colour = 0, int32_t show = 1) {
  int32_t hd[8] = {type, sub, show, style, width, colour, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(payload.size()), payload.data(), &name, &p, &err);
  if (err_out) *err_out = err;
  return err == 0 ? p : ELMPTR{0, 0};
}

inline std::vector<int32_t> doubles(std::initializer_list<double> v) {
  std::vector<int32_t> w(v.size() * 2);
  std::memcpy(w.data(), std::data(v), v.size() * sizeof(double));
  return w;
}

// Payload word n of an element of the current model.
inline int32_t payload(ELMPTR e, int32_t n) {
  C_mltmi_micrnt(e.mno);
  return vgk_payload(e.hp, n);
}

// Class slot k (0 head, 1 tail, 2 list mark) of class c of an owner.
inline int32_t class_slot(int32_t owner, int32_t c, int32_t k) {
  return vgk_payload(owner, 3 * (c - 1) + k);
}
