// Mirroring and moving a part's contents on a real model: nested holders,
// their axes and contours, texts, and the element transform of a part
// element.
#include "parts_fixture.h"
#include "geom_telem.h"
#include "merpl.h"
#include "vgparams.h"
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kMirrorX[7] = {0, 0, 1, 0, 1, 0, 0};  // about the x axis, R = 0

// The double at payload words word, word + 1.
double dbl(ELMPTR e, int32_t word) {
  int32_t w[2] = {0, 0};
  C_mgqry_retrve_l(e, 2, word, w);
  double v;
  std::memcpy(&v, w, 8);
  return v;
}

void put(std::vector<int32_t>& w, size_t at, double v) { std::memcpy(&w[at], &v, 8); }
double get(const std::vector<int32_t>& w, size_t at) {
  double v;
  std::memcpy(&v, &w[at], 8);
  return v;
}

// A contour of one loop: a line (direction (0,1), p 3, t 1..4) and an arc
// at (5,5) from a1 to a2.
ELMPTR contour_of(const Part& part, double a1, double a2) {
  std::vector<int32_t> w(1 + 1 + 12 + 12, 0);
  w[0] = 1;
  w[1] = 25;
  w[2] = ELM_LINE << 16;
  put(w, 3, 0.0), put(w, 5, 1.0), put(w, 7, 3.0), put(w, 9, 1.0), put(w, 11, 4.0);
  w[14] = ELM_ARC << 16;
  put(w, 15, 5.0), put(w, 17, 5.0), put(w, 19, 1.0), put(w, 21, a1), put(w, 23, a2);
  w[25] = 0;
  const int32_t header[8] = {ELM_CONTOUR, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR c{};
  EXPECT_EQ(C_mgcrt_stodata(header, int32_t(w.size()) + 2, &c), 0);
  EXPECT_EQ(C_mgrpl_replce_l(c, int32_t(w.size()), 0, w.data()), 0);
  EXPECT_EQ(C_mgrpl_replce_l(part.h, 1, PH_CONTOUR, &c.hp), 0);
  return c;
}

std::vector<int32_t> words(ELMPTR e) {
  std::vector<int32_t> w(size_t(C_mgqry_getdleng(e)));
  C_mgqry_retrve_l(e, int32_t(w.size()), 0, w.data());
  return w;
}

// A text of angle iang (tenths of a degree) at (2, 3), width 1.5.
ELMPTR text_in(ELMPTR owner, int32_t iang) {
  std::vector<int32_t> w(17, 0);
  put(w, 0, 1.0);
  int32_t ifont = 0, iscl = 0, itrn = 0, ijust = 0, ih = 0, iv = 0;
  C_meqry_txtp2(2, &w[2], &iang, &ifont, &iscl, &itrn, &ijust, &ih, &iv);
  put(w, 3, 2.0), put(w, 5, 3.0), put(w, 7, 1.5), put(w, 10, 0.5);
  std::memcpy(&w[16], "AB  ", 4);
  ELMPTR e{};
  inside(owner, [&] { e = store(ELM_TEXT, w); });
  return e;
}

int32_t text_angle(ELMPTR e) {
  std::vector<int32_t> w = words(e);
  int32_t iang = 0, ifont = 0, iscl = 0, itrn = 0, ijust = 0, ih = 0, iv = 0;
  C_meqry_txtp2(1, &w[2], &iang, &ifont, &iscl, &itrn, &ijust, &ih, &iv);
  return iang;
}

}  // namespace

TEST(PartMirror, NestedHoldersAxesAndContours) {
  open_empty_model();
  const double at[5] = {1, 2, 1, 0, 1};
  const Part p1 = make_part(model_view(), 10, at);
  const Part p2 = make_part(p1.h, 10, at);
  const Part p3 = make_part(p2.h, 10, at);
  std::vector<ELMPTR> contours;
  for (const Part* p : {&p1, &p2, &p3}) contours.push_back(contour_of(*p, 0.0, kPi / 2));

  ASSERT_EQ(C_parts_flippa(p1.p, 0, kMirrorX), 0);
  for (const Part* p : {&p1, &p2, &p3}) {
    const ELMPTR axis{p->h.mno, payload(p->h, PH_OWNAXIS)};
    EXPECT_EQ(dbl(axis, 0), 1.0);
    EXPECT_EQ(dbl(axis, 2), -2.0);
    EXPECT_EQ(dbl(axis, 4), -1.0);  // direction mirrored and reversed
    EXPECT_EQ(dbl(axis, 8), 1.0);   // scale kept
  }
  // The part elements inside the tree are mirrored once.
  for (const Part* p : {&p2, &p3}) EXPECT_EQ(dbl(p->p, 2), -2.0);
  for (ELMPTR c : contours) {
    const std::vector<int32_t> w = words(c);
    // Line: points (t, -3) for t from 1 to 4.
    EXPECT_NEAR(get(w, 3), 0.0, 1e-12);
    EXPECT_NEAR(get(w, 5), 1.0, 1e-12);
    EXPECT_NEAR(get(w, 7), -3.0, 1e-12);
    EXPECT_NEAR(get(w, 9), 1.0, 1e-12);
    EXPECT_NEAR(get(w, 11), 4.0, 1e-12);
    // Arc: centre (5, -5), 0..pi/2 becomes -pi/2..0, direction switched.
    EXPECT_NEAR(get(w, 17), -5.0, 1e-12);
    EXPECT_NEAR(get(w, 21), -kPi / 2, 1e-12);
    EXPECT_NEAR(get(w, 23), 0.0, 1e-12);
    EXPECT_EQ(w[25], 1);
  }
  EXPECT_EQ(C_parts_gethead(3)->data.header_ptr, 0);
  EXPECT_EQ(C_parts_gtmovepa(), 0);
  EXPECT_EQ(C_parts_gtmodelm(), 0);
  EXPECT_EQ(DITSV.ditolv, 0);
}

TEST(PartMirror, FullCircleStaysAndDamagedLoopsStop) {
  open_empty_model();
  const Part p = make_part(model_view());
  const ELMPTR c = contour_of(p, 0.0, 2 * kPi);
  C_parts_flipcnt(c, kMirrorX);
  std::vector<int32_t> w = words(c);
  EXPECT_EQ(get(w, 21), 0.0);
  EXPECT_EQ(get(w, 23), 2 * kPi);
  // A loop longer than the block: nothing read or written past it.
  w[1] = 0x7FFF;
  ASSERT_EQ(C_mgrpl_replce_l(c, int32_t(w.size()), 0, w.data()), 0);
  C_parts_flipcnt(c, kMirrorX);
  EXPECT_EQ(words(c), w);
}

TEST(PartMirror, TextAngleWithAndWithoutTurning) {
  open_empty_model();
  const Part p = make_part(model_view());
  const ELMPTR t = text_in(p.h, 300);
  ASSERT_EQ(C_parts_flippa(p.p, 0, kMirrorX), 0);
  EXPECT_EQ(text_angle(t), -300);
  EXPECT_EQ(dbl(t, 5), -3.0);  // position mirrored
  EXPECT_EQ(dbl(t, 7), 1.5);

  VGPF3.flptxt = 1;
  const ELMPTR t2 = text_in(p.h, 300);
  ASSERT_EQ(C_parts_flippa(p.p, 0, kMirrorX), 0);
  EXPECT_EQ(text_angle(t2), 1500);
  EXPECT_EQ(dbl(t2, 7), -1.5);   // width
  EXPECT_EQ(dbl(t2, 10), -0.5);  // horizontal spacing
}

TEST(PartMirror, MirrorFlagNeedsTheMirrorAxis) {
  open_empty_model();
  const Part p = make_part(model_view());
  const ELMPTR l = line_in(p.h, 5.0);
  EXPECT_EQ(C_parts_flippa(p.p, 1, kMirrorX), 100);
  EXPECT_EQ(dbl(l, 4), 5.0);  // nothing mirrored
  EXPECT_EQ(C_parts_gtmodelm(), 0);
}

TEST(PartMove, TransformOfAPartElementMovesEveryNestedElement) {
  open_empty_model();
  const Part p1 = make_part(model_view());
  const Part p2 = make_part(p1.h);
  const ELMPTR l1 = line_in(p1.h, 1.0), l2 = line_in(p2.h, 2.0);
  const double from[5] = {0, 0, 1, 0, 1}, to[5] = {10, 0, 1, 0, 1};
  C_geom_telem(from, to, p1.p);
  EXPECT_EQ(dbl(p1.p, 0), 10.0);
  EXPECT_EQ(dbl(p2.p, 0), 10.0);  // the nested part element once
  for (ELMPTR l : {l1, l2}) {
    EXPECT_NEAR(dbl(l, 6), 10.0, 1e-9) << l.hp;  // t1
    EXPECT_NEAR(dbl(l, 8), 20.0, 1e-9) << l.hp;  // t2
  }
  EXPECT_EQ(C_parts_gtmovepa(), 0);
  ELMPTR moved{};
  EXPECT_EQ(C_parts_translpa(p1.p, from, to, &moved), 0);
  EXPECT_EQ(moved.hp, p1.p.hp);
  EXPECT_NEAR(dbl(l2, 6), 20.0, 1e-9);
}

// Temporary elements (store class 8) of a holder stay where they are when
// the part is moved or mirrored; the holder's stored elements follow.
TEST(PartMove, TemporaryElementsStayPut) {
  open_empty_model();
  const Part p = make_part(model_view());
  const ELMPTR kept = line_in(p.h, 5.0);
  ELMPTR temp{};
  inside(p.h, [&] {
    int32_t hd[8] = {-ELM_LINE, 0, 1, 1, 0, 0, 0, 0}, name = 0, err = -1;
    const std::vector<int32_t> w = doubles({0.0, 1.0, 5.0, 0.0, 10.0});
    C_mgcrt_stoelt_l(hd, int32_t(w.size()), w.data(), &name, &temp, &err);
    ASSERT_EQ(err, 0);
  });
  ASSERT_NE(temp.hp, 0);
  const std::vector<int32_t> before = words(temp);
  const double from[5] = {0, 0, 1, 0, 1}, to[5] = {10, 0, 1, 0, 1};
  ELMPTR moved{};
  ASSERT_EQ(C_parts_translpa(p.p, from, to, &moved), 0);
  EXPECT_NEAR(dbl(kept, 6), 10.0, 1e-9);
  EXPECT_EQ(words(temp), before);
  ASSERT_EQ(C_parts_flippa(p.p, 0, kMirrorX), 0);
  EXPECT_EQ(dbl(kept, 4), -5.0);
  EXPECT_EQ(words(temp), before);
}

// A multi-line record whose point count is no count at all (not finite, or
// beyond any block) ends its loop: the records before it are mirrored, it
// and the rest are left as they are.
TEST(PartMirror, MultiLineCountsOutOfRangeEndTheLoop) {
  open_empty_model();
  const Part p = make_part(model_view());
  const ELMPTR c = contour_of(p, 0.5, 1.0);
  for (const double count : {1e300, -1e300, 3e18, -3e18, std::nan("")}) {
    std::vector<int32_t> w = words(c);
    put(w, 3, 0.0), put(w, 5, 1.0), put(w, 7, 3.0), put(w, 9, 1.0), put(w, 11, 4.0);
    w[14] = ELM_MULTILINE << 16;
    put(w, 15, count);
    ASSERT_EQ(C_mgrpl_replce_l(c, int32_t(w.size()), 0, w.data()), 0);
    C_parts_flipcnt(c, kMirrorX);
    const std::vector<int32_t> got = words(c);
    EXPECT_EQ(get(got, 7), -3.0) << count;  // the line, mirrored
    EXPECT_TRUE(std::equal(got.begin() + 14, got.end(), w.begin() + 14)) << count;
  }
}
