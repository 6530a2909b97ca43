// Spline end-condition data against a real model: the old-form conversion
// (on its own and on load), reading with defaults, adding, mirroring,
// scaling, copying, the z offset, and the attribute-record delete beneath.
#include "geometry_blocks.h"
#include "neighbour_svc.h"
#include "entity_svc.h"
#include "splin.h"
#include "elmstore.h"
#include "units.h"

// The rescaling after a transform (declared with the geometry area's own
// dependencies).
extern "C" int32_t C_spflg_flgscl(ELMPTR splptr, double scalef);

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

class SplineEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = C_mltmi_miopen(0, 0);
    ASSERT_NE(model_, 0);
    ASSERT_EQ(C_mltmi_miactv(model_), 0);
    ASSERT_EQ(C_mgcrt_initm(), 0);
    UNITS.toler = 0.001;
  }
  // A general spline of n straight bays along x, bay k from (10k, 0).
  ELMPTR spline(int32_t n, int32_t sub = 0) {
    std::vector<double> d = {1, 0, double(n), 1};
    for (int32_t k = 0; k < n; ++k) d.insert(d.end(), {10.0 * k, 0, 10, 0, 1, 0, 1, 0, 10, 0});
    d.insert(d.end(), {10.0 * n, 0});
    std::vector<int32_t> w(d.size() * 2);
    std::memcpy(w.data(), d.data(), d.size() * 8);
    w.insert(w.end(), {0, 0});
    int32_t hd[8] = {15, sub, 1, 0, 0, 0, 0, 0}, name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
    EXPECT_EQ(err, 0);
    return p;
  }
  static void put_floats(ELMPTR e, int32_t id, const std::vector<float>& f) {
    std::vector<int32_t> w(f.size());
    std::memcpy(w.data(), f.data(), f.size() * 4);
    ASSERT_EQ(C_mgrpl_repadta(e, 1, id, int32_t(w.size()), w.data()), 0);
  }
  static void put_doubles(ELMPTR e, int32_t id, const std::vector<double>& d) {
    ASSERT_EQ(C_mgrpl_repadta(e, 1, id, int32_t(d.size() * 2), reinterpret_cast<const int32_t*>(d.data())), 0);
  }
  // Record 1 of id as doubles; empty when missing.
  static std::vector<double> doubles(ELMPTR e, int32_t id, int32_t* words = nullptr) {
    std::vector<double> d(64);
    int32_t len = 0;
    if (C_mgqry_retadta(e, 128, 1, id, &len, reinterpret_cast<int32_t*>(d.data())) == 1) return {};
    if (words) *words = len;
    d.resize(size_t(len / 2));
    return d;
  }
  int32_t model_ = 0;
};

}  // namespace

TEST_F(SplineEnds, OldFormConvertsToAnglesScalesAndZOffset) {
  for (const int32_t kind : {1501, 1500}) {
    SCOPED_TRACE(kind);
    const ELMPTR e = spline(3);
    std::vector<float> f = {10, 10, 10, 0.1f, 1.1f, 0.2f, 1.2f, 0.3f, 1.3f, 0.4f, 1.4f};
    if (kind == 1500) f.push_back(7.5f);
    put_floats(e, kind, f);
    EXPECT_EQ(C_spflg_flgqry(e), kind);
    ASSERT_EQ(C_spflg_r14v3t(e), 1);
    EXPECT_EQ(C_spflg_flgqry(e), 5300);
    int32_t words = 0;
    const std::vector<double> a = doubles(e, 5300, &words);
    EXPECT_EQ(words, 20);
    const float want[10] = {0.1f, 1.1f, 1.2f, 0.2f, 1.2f, 1.3f, 0.3f, 1.3f, 1.4f, 0.4f};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a[size_t(i)], double(want[i])) << i;
    EXPECT_EQ(doubles(e, 5302, &words), (std::vector<double>{10, 10, 10}));
    EXPECT_EQ(doubles(e, 5303), (std::vector<double>{kind == 1500 ? 7.5 : 0.0}));
    EXPECT_TRUE(doubles(e, kind).empty());
  }
  // Too short for its three bays: left as it is.
  const ELMPTR s = spline(3);
  put_floats(s, 1501, {10, 10, 10, 0.1f, 1.1f});
  EXPECT_EQ(C_spflg_r14v3t(s), 0);
  EXPECT_EQ(C_spflg_flgqry(s), 1501);
}

TEST_F(SplineEnds, LoadConversionTouchesOnlyOldFormGeneralSplines) {
  const ELMPTR old = spline(3), other = spline(3, 3), fresh = spline(2);
  put_floats(old, 1501, {10, 10, 10, 0.1f, 1.1f, 0.2f, 1.2f, 0.3f, 1.3f, 0.4f, 1.4f});
  put_floats(other, 1501, {1, 2, 3});
  double bay_before[12];
  C_splin_getbay(old, 2, bay_before);
  C_spflg_cvflgtyp(1);  // visits without converting
  EXPECT_EQ(C_spflg_flgqry(old), 1501);
  C_spflg_cvflgtyp(0);
  EXPECT_EQ(C_spflg_flgqry(old), 5300);
  EXPECT_FALSE(doubles(old, 5302).empty());
  EXPECT_FALSE(doubles(old, 5303).empty());
  EXPECT_FALSE(doubles(other, 1501).empty());  // a line-spline is not converted
  EXPECT_EQ(C_spflg_flgqry(fresh), 0);
  double bay_after[12];
  C_splin_getbay(old, 2, bay_after);
  EXPECT_EQ(std::memcmp(bay_before, bay_after, sizeof bay_after), 0);  // the curve is unchanged
}

TEST_F(SplineEnds, DefaultsAddingAndQueries) {
  const ELMPTR e = spline(2);
  double ang[9] = {};
  int32_t na = 0;
  EXPECT_EQ(C_spflg_flgret(e, 5300, 3, &na, ang), 0);
  EXPECT_EQ(na, 3);
  EXPECT_EQ(std::vector<double>(ang, ang + 7), (std::vector<double>{1.570796326794897, 0, 0, 1.570796326794897, 0, 0,
                                                                     1.570796326794897}));
  const double mine[7] = {0.5, 1, 2, 0.25, 3, 4, -0.5};
  ASSERT_EQ(C_spflg_flgadd(e, 5300, 3, mine), 1);
  EXPECT_EQ(C_spflg_flgadd(e, 5301, 3, mine), 0);  // refused beside 5300
  EXPECT_EQ(C_spflg_flgret(e, 5300, 3, &na, ang), 1);
  EXPECT_EQ(na, 3);
  EXPECT_EQ(std::vector<double>(ang, ang + 7), std::vector<double>(mine, mine + 7));
  const ELMPTR m = spline(2);
  ASSERT_EQ(C_spflg_flgrpl(m, 5301, 3, mine), 1);
  const double other[7] = {9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(C_spflg_flgadd(m, 5300, 3, other), 1);  // beside 5301: written
  EXPECT_EQ(doubles(m, 5300)[0], 9.0);
  EXPECT_EQ(C_spflg_flgqry(m), 5301);
  // Queries of other elements.
  EXPECT_EQ(C_spflg_flgqry(spline(2, 3)), 0);
  EXPECT_EQ(C_spflg_flgqry(ELMPTR{model_, 999999}), 0);
}

TEST_F(SplineEnds, MirrorScaleAndDerivatives) {
  const ELMPTR e = spline(2);
  ASSERT_EQ(C_spflg_flgrpl(e, 5301, 3, std::vector<double>{0.5, 0, 0, -0.5, 0, 0, 0.25}.data()), 1);
  ASSERT_EQ(C_spflg_flgrpl(e, 5300, 3, std::vector<double>{0.5, 0, 0, -0.5, 0, 0, 0.25}.data()), 1);
  EXPECT_EQ(C_spflg_flgflp(e, 1, nullptr), 1);
  const std::vector<double> m = doubles(e, 5301), a = doubles(e, 5300);
  EXPECT_NEAR(m[0], kPi - 0.5, 1e-15);
  EXPECT_NEAR(m[3], kPi + 0.5 - 2 * kPi, 1e-15);
  EXPECT_EQ(a[0], -0.5);
  EXPECT_EQ(a[3], 0.5);
  // Derivatives from the angles with the chord lengths 10 (natural ends):
  // interior (A2 - A0) / 20 times 10.
  EXPECT_NEAR(a[2], (-0.25 - -0.5) / 20 * 10, 1e-15);
  // Scaling: nothing for 1.0000005; by 2 the derivatives follow the bays'
  // doubled chords (the bays are scaled first) and no 5302 record is left.
  EXPECT_EQ(C_spflg_flgscl(e, 1.0000005), 0);
  put_doubles(e, 5302, {10, 10});
  double bay[12];
  for (int k = 1; k <= 2; ++k) {
    C_splin_getbay(e, k, bay);
    for (double& v : bay) v *= 2;
    C_splin_putbay(e, k, bay);
  }
  const std::vector<double> before = doubles(e, 5300);
  EXPECT_EQ(C_spflg_flgscl(e, 2.0), 1);
  const std::vector<double> after = doubles(e, 5300);
  EXPECT_TRUE(doubles(e, 5302).empty());
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[3], before[3]);
  // Two knots, type 0: per unit length, not times the scale.
  double two[4] = {0.0, 0, 0, 1.0};
  const double s[1] = {4.0};
  EXPECT_EQ(C_spflg_intdrv(2, 0, s, two), 1);
  EXPECT_EQ(two[1], 0.25);
  EXPECT_EQ(two[2], 0.25);
  EXPECT_EQ(C_spflg_intdrv(1, 0, s, two), 0);
}

TEST_F(SplineEnds, ScalesZOffsetCopyAndRecordDelete) {
  // A closed bay gets the scale 1; a stored 0 counts as 1.
  std::vector<double> d = {1, 0, 1, 1, 5, 5, 1, 0, 1, 0, 1, 0, 0, 1};
  d.insert(d.end(), {5, 5});
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * 8);
  w.insert(w.end(), {0, 0});
  int32_t hd[8] = {15, 0, 1, 0, 0, 0, 0, 0}, name = 0, err = -1;
  ELMPTR closed{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &closed, &err);
  ASSERT_EQ(err, 0);
  double sc[2] = {-1, -1};
  int32_t n = 0;
  EXPECT_EQ(C_spflg_rsclret(closed, 1, &n, sc), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(sc[0], 1.0);
  put_doubles(closed, 5302, {0.0});
  EXPECT_EQ(C_spflg_rsclret(closed, 1, &n, sc), 1);
  EXPECT_EQ(sc[0], 1.0);
  EXPECT_EQ(C_spflg_rscldel(closed), 1);
  EXPECT_EQ(C_spflg_rscldel(closed), 0);
  // z offset and copy.
  const ELMPTR a = spline(2), b = spline(2);
  EXPECT_EQ(C_spflg_zoffrpl(a, 3.5), 1);
  ASSERT_EQ(C_spflg_flgrpl(a, 5300, 3, std::vector<double>{1, 2, 3, 4, 5, 6, 7}.data()), 1);
  C_spflg_cpdat2(a, b);
  EXPECT_EQ(doubles(b, 5300), doubles(a, 5300));
  EXPECT_EQ(C_spflg_zoffret(b), 3.5);
  EXPECT_EQ(C_spflg_zoffrpl(b, 0.0), 1);
  EXPECT_EQ(C_spflg_zoffret(b), 0.0);
  EXPECT_TRUE(doubles(b, 5303).empty());
  // The record delete: the first of two records shortens the block; the
  // only one drops it.
  const ELMPTR r = spline(1);
  put_doubles(r, 5303, {1.0});
  ASSERT_EQ(C_mgrpl_repadta(r, 1, 5400, 1, std::vector<int32_t>{42}.data()), 0);
  EXPECT_EQ(C_meers_deladta(r, 1, 0), 0);
  EXPECT_TRUE(doubles(r, 5303).empty());
  int32_t len = 0, v = 0;
  EXPECT_EQ(C_mgqry_retadta(r, 1, 1, 5400, &len, &v), 0);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(C_meers_deladta(r, 1, 5400), 0);
  EXPECT_EQ(C_mgqry_getd2ptr(r), 0);
  EXPECT_EQ(C_meers_deladta(r, 1, 5400), 1);
}

// An angle record of 3n + 3 doubles on a spline of n bays (a damaged file):
// read into a buffer of n + 1 knots it counted one knot more, so the mirror
// wrote past the buffer and the scale and the copy read past it (heap bytes
// then stood in the record). Each now works on the n + 1 knots and leaves a
// record of 6n + 2 words; the load cuts such a record to that length and
// drops one too short for its bays.
TEST_F(SplineEnds, AngleRecordLongerThanItsBays) {
  std::vector<double> twelve(12);
  for (size_t k = 0; k < twelve.size(); ++k) twelve[k] = 0.1 * double(k + 1);
  const std::vector<double> first_ten(twelve.begin(), twelve.begin() + 10);
  int32_t words = 0;

  const ELMPTR mirrored = spline(3);
  put_doubles(mirrored, 5300, twelve);
  EXPECT_EQ(C_spflg_flgflp(mirrored, 1, nullptr), 1);
  std::vector<double> a = doubles(mirrored, 5300, &words);
  EXPECT_EQ(words, 20);
  ASSERT_EQ(a.size(), 10u);
  for (size_t j = 0; j < 10; j += 3) EXPECT_EQ(a[j], -twelve[j]) << j;

  const ELMPTR scaled = spline(3);
  put_doubles(scaled, 5300, twelve);
  EXPECT_EQ(C_spflg_flgscl(scaled, 2.0), 1);
  a = doubles(scaled, 5300, &words);
  EXPECT_EQ(words, 20);
  ASSERT_EQ(a.size(), 10u);
  for (size_t j = 0; j < 10; j += 3) EXPECT_EQ(a[j], twelve[j]) << j;

  const ELMPTR from = spline(3), to = spline(3);
  put_doubles(from, 5300, twelve);
  C_spflg_cpdat2(from, to);
  EXPECT_EQ(doubles(to, 5300, &words), first_ten);
  EXPECT_EQ(words, 20);

  // The count handed back stays within the caller's buffer.
  double buf[12] = {};
  int32_t na = 0;
  EXPECT_EQ(C_spflg_flgret(from, 5300, 4, &na, buf), 1);
  EXPECT_EQ(na, 4);
  EXPECT_EQ(C_spflg_flgret(spline(5), 5300, 4, &na, buf), 0);  // defaults: 4 knots, not 6
  EXPECT_EQ(na, 4);

  // On load.
  const ELMPTR longer = spline(3), shorter = spline(3), sound = spline(2);
  put_doubles(longer, 5301, twelve);
  put_doubles(longer, 5300, twelve);
  put_doubles(shorter, 5300, {1, 2, 3});
  const std::vector<double> seven = {0.5, 1, 2, 0.25, 3, 4, -0.5};
  put_doubles(sound, 5300, seven);
  C_spflg_cvflgtyp(0);
  EXPECT_EQ(doubles(longer, 5301, &words), first_ten);
  EXPECT_EQ(words, 20);
  EXPECT_EQ(doubles(longer, 5300, &words), first_ten);
  EXPECT_EQ(words, 20);
  EXPECT_EQ(C_spflg_flgqry(shorter), 0);
  EXPECT_EQ(doubles(sound, 5300, &words), seven);
  EXPECT_EQ(words, 14);
}
