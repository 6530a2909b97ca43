// A model with parts for the parts tests: nested parts placed in the
// model's view, elements stored inside holders, records read raw.
#pragma once
#include "../elements/store_fixture.h"
#include "elmtypes.h"
#include "merpl.h"
#include "parts.h"
#include <cstring>
#include <string>

inline const double kIdentityAxis[5] = {0, 0, 1, 0, 1};

struct Part {
  ELMPTR p{0, 0};  // part element
  ELMPTR h{0, 0};  // holder
};

inline ELMPTR model_view() { return ELMPTR{MD.cmno, 49}; }

// A part of `kind` with its own axis, placed in container `in`.
inline Part make_part(ELMPTR in, int32_t kind = 10, const double* axis = kIdentityAxis) {
  Part r;
  EXPECT_EQ(C_parts_createph(1, kind, axis, &r.h), 0);
  EXPECT_EQ(C_parts_createp(kind, r.h, in, axis, &r.p), 0);
  return r;
}

// Runs f with `owner` as the owner new elements are stored in.
template <class F>
void inside(ELMPTR owner, F f) {
  const int32_t v = MODEL.mcurv, d = MODEL.mcurd, modelm = C_parts_gtmodelm();
  MODEL.mcurd = owner.hp;
  C_parts_stmodelm(1);  // elements inside a holder may be changed
  f();
  C_parts_stmodelm(modelm);
  C_mltmi_micrnt(owner.mno);
  MODEL.mcurv = v;
  MODEL.mcurd = d;
}

inline ELMPTR line_in(ELMPTR owner, double y = 0.0) {
  ELMPTR e{};
  inside(owner, [&] { e = store(ELM_LINE, doubles({0.0, 1.0, y, 0.0, 10.0})); });
  return e;
}

inline bool alive(ELMPTR e) {
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  return err == 0;
}

inline bool alive_as(ELMPTR e, int32_t type) { return alive(e) && C_mgqry_getgt(e) == type; }

// Words of record subid of element e (empty when none).
inline std::vector<int32_t> record(ELMPTR e, int32_t subid) {
  std::vector<int32_t> w(512);
  int32_t n = 0;
  if (C_mgqry_retadta(e, 512, 1, subid, &n, w.data()) == 1) return {};
  w.resize(size_t(n));
  return w;
}

inline std::string bytes(const std::vector<int32_t>& w, size_t from, size_t n) {
  return std::string(reinterpret_cast<const char*>(w.data()) + from, n);
}

// Slots of the parts list.
inline std::vector<int32_t> parts_slots() {
  ELMPTR l{};
  C_meqry_getmdlh(ELM_PARTS_LIST, &l);
  std::vector<int32_t> s;
  const int32_t n = payload(l, 0);
  for (int32_t k = 1; k <= n; ++k) s.push_back(payload(l, k));
  return s;
}

inline parts_id make_id(const char* id, int32_t id_length, const char* ext = "", int32_t ext_length = 0) {
  parts_id r{};
  std::memcpy(r.id, id, std::min<size_t>(16, std::strlen(id) + 1));
  std::memcpy(r.ext, ext, std::min<size_t>(4, std::strlen(ext) + 1));
  r.id_length = id_length;
  r.ext_length = ext_length;
  return r;
}

inline parts_desc_data make_desc(const char* text) {
  parts_desc_data d{};
  std::memset(d.description, ' ', 256);
  std::memcpy(d.description, text, std::strlen(text));
  d.desc_length = 64;
  return d;
}

inline std::string desc_text(const parts_desc_data& d) {
  std::string s(d.description, 256);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}
