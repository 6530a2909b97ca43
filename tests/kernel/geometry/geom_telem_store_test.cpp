// The element transform on elements of a real model of the element store:
// payload offsets, double placement on word boundaries and the write-back
// through the store agree with what the transform expects.
#include "geom_telem.h"
#include "geometry.h"
#include "splin.h"
#include "elmstore.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Origin x and y, cosine and sine of the turn, scale: the frame in which the test elements are
// first given.
const double kIdentity[5] = {0, 0, 1, 0, 1};

int32_t open_model() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 0;
  return m;
}

// The payload is taken by value because the store call wants a pointer to non-const words. On an
// error the result is a zero pair, which the tests catch through hp.
ELMPTR store_words(int32_t type, int32_t sub, std::vector<int32_t> payload) {
  int32_t hd[8] = {type, sub, 1, 0, 0, 0, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, static_cast<int32_t>(payload.size()), payload.data(), &name, &p, &err);
  return err == 0 ? p : ELMPTR{0, 0};
}

// Lays the doubles from word 0 on and can append `extra` zero words behind them.
ELMPTR store_doubles(int32_t type, int32_t sub, const std::vector<double>& d, int32_t extra = 0) {
  std::vector<int32_t> w(d.size() * 2 + static_cast<size_t>(extra), 0);
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  return store_words(type, sub, w);
}

std::vector<double> read_doubles(ELMPTR p, int32_t n, int32_t offset = 0) {
  std::vector<double> v(static_cast<size_t>(n));
  C_mgqry_retrve(p, n, offset, v.data());
  return v;
}

}  // namespace

TEST(GeomTelemStore, LinesArcsAndNotesOfAModel) {
  ASSERT_NE(open_model(), 0);
  const double p1[2] = {1, 2}, p2[2] = {6, -3};
  double blk[5];
  int32_t iret;
  C_geom_ptlpt(p1, p2, blk, &iret);
  const ELMPTR line = store_doubles(2, 0, std::vector<double>(blk, blk + 5));
  const ELMPTR arc = store_doubles(3, 0, {0, 0, 2, 0.5, 2.0});
  // Layout of the note used here: the height at words 0 and 1, the angle in tenths of a degree at
  // word 2, then x at word 3 and y at word 5. Both coordinates start at odd words, so they are
  // copied in and out with memcpy.
  std::vector<int32_t> note(20, 0);
  const double x = 1.0, y = 1.0, h = 2.5;
  std::memcpy(&note[0], &h, 8);
  std::memcpy(&note[3], &x, 8);
  std::memcpy(&note[5], &y, 8);
  note[2] = 3500;
  const ELMPTR text = store_words(1000, 0, note);
  ASSERT_NE(line.hp, 0);
  ASSERT_NE(arc.hp, 0);
  ASSERT_NE(text.hp, 0);

  // The new frame has its origin at (10, 0), is turned by 20 degrees and doubles lengths.
  const double newax[5] = {10, 0, std::cos(20 * kPi / 180), std::sin(20 * kPi / 180), 2};
  C_geom_telem(kIdentity, newax, line);
  C_geom_telem(kIdentity, newax, arc);
  C_geom_telem(kIdentity, newax, text);

  double ends[4], w[2];
  // The stored line is turned back into its end points, because its five numbers are no
  // coordinates that could be compared with p1 directly.
  C_geom_gglinexy(read_doubles(line, 5).data(), ends);
  w[0] = p1[0];
  w[1] = p1[1];
  C_geom_dtabc(kIdentity, newax, w);
  EXPECT_NEAR(ends[0], w[0], 1e-9);
  EXPECT_NEAR(ends[1], w[1], 1e-9);

  const std::vector<double> a = read_doubles(arc, 5);
  // The centre (0, 0) lands on the new origin, the radius doubles from 2 to 4, and the start angle
  // grows by the turn.
  EXPECT_NEAR(a[0], 10.0, 1e-12);
  EXPECT_NEAR(a[2], 4.0, 1e-12);
  EXPECT_NEAR(a[3], 0.5 + 20 * kPi / 180, 1e-12);

  int32_t words[16];
  C_mgqry_retrve_l(text, 16, 0, words);
  // Only the low 16 bits hold the angle compared here: 3500 + 200 = 3700 tenths, less a full turn
  // of 3600, gives 100.
  EXPECT_EQ(words[2] & 0xFFFF, 100);  // 350.0 + 20.0 degrees = 10.0
  double tx;
  std::memcpy(&tx, &words[3], 8);
  // The point (1, 1) turned by the angle has x = cos - sin; this is doubled and moved by 10.
  EXPECT_NEAR(tx, 10 + 2 * (std::cos(20 * kPi / 180) - std::sin(20 * kPi / 180)), 1e-12);
  double th;
  std::memcpy(&th, &words[0], 8);
  EXPECT_EQ(th, 2.5);  // outside part-move mode a note keeps its size
}

TEST(GeomTelemStore, SplineBaysOfAModel) {
  ASSERT_NE(open_model(), 0);
  const ELMPTR spl = store_doubles(15, 0,
                                   {1, 0, 1, 1,                      // trim range
                                    0, 0, 3, 0, 1, 0, 1, 0, 3, 0,    // one bay
                                    3, 0, 0});                        // end point, spare
  ASSERT_NE(spl.hp, 0);
  int32_t n = 0, b1 = 0, b2 = 0;
  // The offset starts at -1, so the 0.0 expected below must have been written by the call.
  double u1, u2, off = -1;
  C_splin_spinfo(spl, &n, &b1, &u1, &b2, &u2, &off);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(off, 0.0);
  // A quarter turn with the origin at (0, 5) and no scaling: the start (0, 0) goes to (0, 5) and
  // the end (3, 0) to (0, 8).
  const double newax[5] = {0, 5, 0, 1, 1};
  C_geom_telem(kIdentity, newax, spl);
  double bay[12];
  C_splin_getbay(spl, 1, bay);
  EXPECT_NEAR(bay[0], 0.0, 1e-12);
  EXPECT_NEAR(bay[1], 5.0, 1e-12);
  // The tangent (3, 0) becomes (0, 3): it is turned like a point but does not take on the origin's
  // shift of 5.
  EXPECT_NEAR(bay[2], 0.0, 1e-12);  // tangent turned a quarter
  EXPECT_NEAR(bay[3], 3.0, 1e-12);
  EXPECT_NEAR(bay[10], 0.0, 1e-12);
  EXPECT_NEAR(bay[11], 8.0, 1e-12);
}
