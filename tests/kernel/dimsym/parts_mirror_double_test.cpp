// The part mirror hands each element of a holder to the element mirror
// once: a compound as a whole, never its members. The element mirror is a
// counting double here.
#include "parts_fixture.h"
#include "expand.h"
#include <map>

namespace {
std::map<int32_t, int32_t> g_mirrored;  // header pointer -> calls
}

extern "C" int32_t C_fkgp1_flpelm(int32_t, const double*, ELMPTR elmptr, ELMPTR) {
  ++g_mirrored[elmptr.hp];
  return 0;
}

TEST(PartMirror, CompoundMirroredOnceNotMemberByMember) {
  open_empty_model();
  const Part p = make_part(model_view());
  ELMPTR members[2] = {line_in(p.h, 1.0), line_in(p.h, 2.0)};
  const ELMPTR plain = line_in(p.h, 3.0);
  ELMPTR dim{};
  inside(p.h, [&] {
    int32_t name = 0, err = 1;
    C_mecrt_makset(ELM_DIMENSION, 1, 2, &name, &dim, &err);
    ASSERT_EQ(err, 0);
    C_merpl_addmem(dim, 2, 0, members, &err);
    ASSERT_EQ(err, 0);
  });
  const double ax[7] = {0, 0, 1, 0, 1, 0, 0};
  ASSERT_EQ(C_parts_flippa(p.p, 0, ax), 0);
  EXPECT_EQ(g_mirrored[dim.hp], 1);
  EXPECT_EQ(g_mirrored[plain.hp], 1);
  EXPECT_EQ(g_mirrored.count(members[0].hp), 0u);
  EXPECT_EQ(g_mirrored.count(members[1].hp), 0u);
  EXPECT_EQ(g_mirrored[payload(p.h, PH_OWNAXIS)], 1);
}
