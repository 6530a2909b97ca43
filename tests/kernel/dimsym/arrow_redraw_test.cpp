// The arrow change hides a radius group while it rebuilds it and shows it
// again, unless the caller holds the redraw back (DMDTA.rbflg). The set
// utility is a recording double here that hands every call on to the
// library's own; the program links the shared library, whose calls the
// double interposes.
#include "dimension.h"
#include "dimset_int.h"
#include "meqry.h"
#include "mltmi.h"
#include "ssrmode.h"
#include "units.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {
std::vector<std::pair<int32_t, int32_t>> g_calls;  // (set header pointer, option)
}

extern "C" int32_t C_meers_setutl(ELMPTR setptr, int32_t iopt) {
  using Fn = int32_t (*)(ELMPTR, int32_t);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "C_meers_setutl"));
  g_calls.emplace_back(setptr.hp, iopt);
  return real != nullptr ? real(setptr, iopt) : 0;
}

namespace {

// The hide (7) and show (6) calls made on the group, in order.
std::vector<int32_t> hide_show(ELMPTR g) {
  std::vector<int32_t> v;
  for (const auto& [hp, iopt] : g_calls)
    if (hp == g.hp && (iopt == 6 || iopt == 7)) v.push_back(iopt);
  return v;
}

}  // namespace

TEST(DimArrowRedraw, HeldBackRedrawNeitherHidesNorShows) {
  const int32_t m = C_mltmi_miopen(0, 0);
  ASSERT_NE(m, 0);
  ASSERT_EQ(C_mltmi_miactv(m), 0);
  ASSERT_EQ(C_mgcrt_initm(), 0);
  for (const int32_t rbflg : {0, 1}) {
    UNITS.upi = 25.4;
    C_utdim_dminit(11, 0);
    C_utdim_stdimtyp(1);
    DMDTA.funits = 1, DMDTA.idcp = 0, DMDTA.witend = 1, DMDTA.gapcod = 0, DMDTA.toofar = 2.0;
    DMDTA.txtht = DMDEF.txtht = 3.5;
    DMDTA.rbflg = 0;
    VGPF2.dnwid = 3.0, VGPF2.dnhsp = 4.0, VGPF2.dnvsp = 5.0, VGPF2.dimext = 0.5;
    DMCM2.mode = 0;
    SSRMODE.RCSSR[3] = 0;
    double arr[kDimArrayLength] = {30, 25, 10, 16, 18, 0.6, 0.8};
    ELMPTR g{};
    int32_t iret = -1;
    C_fkdm2_makdim(1, 0, 25, arr, &g, &iret);
    ASSERT_EQ(iret, 0);
    const double circle[3] = {10, 10, 10};
    ASSERT_EQ(dimset::replace(g, 2, 3, circle), 0);
    C_fkdm2_dmprim(g);
    DMDTA.rbflg = rbflg;
    g_calls.clear();
    const double to[2] = {-20, 30};
    ASSERT_EQ(C_fkdm1_chgasarw(g, to), 0) << rbflg;
    const std::vector<int32_t> expected = rbflg ? std::vector<int32_t>{} : std::vector<int32_t>{7, 6};
    EXPECT_EQ(hide_show(g), expected) << rbflg;
    EXPECT_EQ(DMDTA.rbflg, rbflg);
    // The group was rebuilt all the same: the witness starts on the circle
    // where the moved text's knee line meets it.
    C_fkdm2_dmprim(g);
    double a[2], b[2], v1[2], v2[2];
    C_mgqry_endpts(DMSPC.u3.s3.wit1, a, b, v1, v2, &iret);
    EXPECT_NE(a[0], 16.0) << rbflg;
    EXPECT_NEAR((a[0] - 10) * (a[0] - 10) + (a[1] - 10) * (a[1] - 10), 100.0, 1e-9) << rbflg;
  }
}
