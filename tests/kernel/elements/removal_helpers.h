// Helpers of the tests that erase elements and take members out of sets:
// whether an element is still in use, a set built through the set calls, and
// the counts the set queries report.
#pragma once
#include "store_fixture.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"
#include <vector>

// Whether e's header is still in use (e's model is made current).
inline bool alive(ELMPTR e) {
  C_mltmi_micrnt(e.mno);
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  return err == 0;
}

// A set of the given type holding `members`; a user set is numbered `no`
// (its line-style half-word).
inline ELMPTR set_of(std::vector<ELMPTR> members, int32_t type = ELM_SYSTEM_SET, int32_t no = 0) {
  const ELMPTR s = store(type, {0}, 0, nullptr, no);
  int32_t err = -1;
  C_merpl_addmem(s, int32_t(members.size()), 0x7FFF, members.data(), &err);
  EXPECT_EQ(err, 0);
  return s;
}

// Members of a set and owners of an element, as the set queries see them.
inline int32_t members(ELMPTR set) {
  int32_t isaset = 0, kids = 0, parents = 0, dlen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parents, &dlen);
  return kids;
}
inline int32_t owners(ELMPTR e) {
  int32_t isaset = 0, kids = 0, parents = 0, dlen = 0;
  C_meqry_qryset(e, &isaset, &kids, &parents, &dlen);
  return parents;
}
