// The element transform against a small in-memory element store: each
// element kind moves as its points would (the transformed geometry equals
// the frame change of the original points), boundaries of angles and
// parameters, hidden-line pieces with their failure codes, and the part
// recursion guard.
//
// The store below stands in for the element store and the parts and
// compound queries: a map of elements of model 1 with type, sub type,
// payload words, compound owner and hidden-line pieces.
#include "merpl.h"
#include "geom_telem.h"
#include "geometry.h"
#include "numfunc.h"
#include "splin.h"
#include "subcore.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct FakeElement {
  int32_t gt = 0, sgt = 0;
  std::vector<int32_t> words;
  int32_t inrfb = 0;
  int32_t owner_type = 0, owner_sub = 0;
  bool has_pieces = false;
  std::vector<double> pieces;  // three doubles per piece
};

std::map<int32_t, FakeElement> g_store;
int32_t g_next_hp = 1;
int32_t g_movepa = 0;
int32_t g_ctrfpa = 0;
int32_t g_sethdinf_status = 0;
int32_t g_gethdinf_result = -99;  // -99: the real count
int32_t g_translpa_calls = 0;
int32_t g_translpa_seen_top_flag = -1;
ELMPTR g_part_member{0, 0};       // transformed from inside translpa

FakeElement* fake_find(ELMPTR p) {
  auto it = g_store.find(p.hp);
  return (p.mno == 1 && it != g_store.end()) ? &it->second : nullptr;
}

ELMPTR fake_add(int32_t gt, int32_t sgt, const std::vector<double>& doubles, int32_t extra_words = 0) {
  FakeElement e;
  e.gt = gt;
  e.sgt = sgt;
  e.words.resize(doubles.size() * 2 + static_cast<size_t>(extra_words));
  if (!doubles.empty()) std::memcpy(e.words.data(), doubles.data(), doubles.size() * sizeof(double));
  const int32_t hp = g_next_hp;
  g_next_hp += 12;
  g_store[hp] = e;
  return ELMPTR{1, hp};
}

std::vector<double> fake_doubles(ELMPTR p, int32_t n, int32_t offset = 0) {
  std::vector<double> v(static_cast<size_t>(n));
  EXPECT_EQ(C_mgqry_retrve(p, n, offset, v.data()), 0);
  return v;
}

}  // namespace

extern "C" {

int32_t C_mgqry_gethdr(ELMPTR ptr, int32_t* gt, int32_t* subgt, int32_t* sho, int32_t* len) {
  FakeElement* e = fake_find(ptr);
  if (e == nullptr) return 1;
  *gt = e->gt;
  *subgt = e->sgt;
  *sho = 1;
  *len = static_cast<int32_t>(e->words.size());
  return 0;
}

int32_t C_mgqry_retrve_l(ELMPTR ptr, int32_t len, int32_t offset, int32_t* data) {
  FakeElement* e = fake_find(ptr);
  if (e == nullptr) return 1;
  for (int32_t i = 0; i < len; ++i) {
    const int32_t at = offset + i;
    data[i] = (at >= 0 && at < static_cast<int32_t>(e->words.size())) ? e->words[static_cast<size_t>(at)] : 0;
  }
  return 0;
}

int32_t C_mgqry_retrve(ELMPTR ptr, int32_t len, int32_t offset, void* data) {
  return C_mgqry_retrve_l(ptr, 2 * len, 2 * offset, static_cast<int32_t*>(data));
}

int32_t C_mgrpl_replce_l(ELMPTR ptr, int32_t len, int32_t offset, const int32_t* data) {
  FakeElement* e = fake_find(ptr);
  if (e == nullptr || offset < 0 || offset + len > static_cast<int32_t>(e->words.size())) return 1;
  std::memcpy(e->words.data() + offset, data, static_cast<size_t>(len) * sizeof(int32_t));
  return 0;
}

int32_t C_mgrpl_replce(ELMPTR ptr, int32_t len, int32_t offset, const void* data) {
  return C_mgrpl_replce_l(ptr, 2 * len, 2 * offset, static_cast<const int32_t*>(data));
}

int32_t C_mgqry_getinrfb(ELMPTR ptr) {
  FakeElement* e = fake_find(ptr);
  return e != nullptr ? e->inrfb : 0;
}

int32_t C_parts_gtctrfpa() { return g_ctrfpa; }
int32_t C_parts_gtmovepa() { return g_movepa; }

int32_t C_parts_translpa(ELMPTR part, const double* oldaxs, const double* newaxs, ELMPTR* moved) {
  ++g_translpa_calls;
  g_translpa_seen_top_flag = GEOM_TELEM.top_flag;
  if (g_part_member.hp != 0) C_geom_telem(oldaxs, newaxs, g_part_member);
  return 0;
}

void C_meqry_cmpchk(ELMPTR elmptr, ELMPTR* parptr, int32_t* cmptyp) {
  FakeElement* e = fake_find(elmptr);
  *parptr = elmptr;
  cmptyp[0] = e != nullptr ? e->owner_type : 0;
  cmptyp[1] = e != nullptr ? e->owner_sub : 0;
}

// The element store's end points and fix-up of lines and arcs, as this
// store's elements need them (arcs through the shared normalisation).
void C_mgqry_endpts(ELMPTR elmptr, double* point1, double* point2, double* vectr1, double* vectr2, int32_t* iret) {
  FakeElement* e = fake_find(elmptr);
  *iret = 1;
  if (e == nullptr || e->gt != 2) return;
  double v[5];
  C_mgqry_retrve(elmptr, 5, 0, v);
  double xy[4];
  C_geom_gglinexy(v, xy);
  point1[0] = xy[0];
  point1[1] = xy[1];
  point2[0] = xy[2];
  point2[1] = xy[3];
  vectr1[0] = vectr2[0] = v[GTL_B];
  vectr1[1] = vectr2[1] = -v[GTL_A];
  *iret = 0;
}

void C_mgrpl_fixelm(ELMPTR elmptr, int32_t* iret) {
  FakeElement* e = fake_find(elmptr);
  *iret = 2;
  if (e == nullptr || e->gt != 3) return;
  double v[5];
  C_mgqry_retrve(elmptr, 5, 0, v);
  C_merpl_fixcirc(v[GTC_R], &v[GTC_A1], &v[GTC_A2]);
  *iret = C_mgrpl_replce(elmptr, 5, 0, v);
}

// Pictures are not kept in this store (their move is the entity structure's,
// tested with it).
int32_t C_pctut_transl(const double*, const double*, ELMPTR) { return 0; }

int32_t C_parts_gethdnum(ELMPTR ptr) {
  FakeElement* e = fake_find(ptr);
  if (e == nullptr) return -1;
  if (!e->has_pieces) return -3;
  return static_cast<int32_t>(e->pieces.size() / 3);
}

int32_t C_parts_gethdinf(ELMPTR ptr, double* records) {
  FakeElement* e = fake_find(ptr);
  if (g_gethdinf_result != -99) return g_gethdinf_result;
  std::memcpy(records, e->pieces.data(), e->pieces.size() * sizeof(double));
  return static_cast<int32_t>(e->pieces.size() / 3);
}

// The end-condition rescaling reads attribute records this fake store does
// not hold; it is tested against the real store (spflg_test.cpp).
int32_t C_spflg_flgscl(ELMPTR, double) { return 0; }
// Area fills are transformed against the real element store (arfl_test.cpp).
void C_arfl_telpat(ELMPTR, const double*, const double*, double, double, int32_t* retcod) { *retcod = 0; }

int32_t C_parts_sethdinf(ELMPTR ptr, int32_t count, const double* records) {
  if (g_sethdinf_status != 0) return g_sethdinf_status;
  FakeElement* e = fake_find(ptr);
  e->pieces.assign(records, records + 3 * count);
  return 0;
}

}  // extern "C"

namespace {

const double kIdentity[5] = {0, 0, 1, 0, 1};

// Axis pairs: rotations across the +-pi boundary, scales, a pure move.
struct AxisPair {
  double oldax[5], newax[5];
};
AxisPair axis_pair(double x0, double y0, double r0, double s0, double x1, double y1, double r1,
                   double s1) {
  return AxisPair{{x0, y0, std::cos(r0), std::sin(r0), s0}, {x1, y1, std::cos(r1), std::sin(r1), s1}};
}
const AxisPair kPairs[] = {
    axis_pair(0, 0, 0, 1, 5, -3, 0, 1),
    axis_pair(0, 0, 0, 1, 0, 0, kPi / 2, 1),
    axis_pair(1, 2, 0.3, 2, -4, 7, 2.9, 0.5),
    axis_pair(0, 0, 3.0, 1, 10, 10, -3.0, 3),
    axis_pair(-2, 1, -kPi / 2, 4, 0, 0, kPi, 1),
};

void moved(const AxisPair& ap, const double* p, double* out) {
  out[0] = p[0];
  out[1] = p[1];
  C_geom_dtabc(ap.oldax, ap.newax, out);
}

void expect_near2(const double* got, const double* want, double eps, const char* what) {
  EXPECT_NEAR(got[0], want[0], eps) << what;
  EXPECT_NEAR(got[1], want[1], eps) << what;
}

}  // namespace

TEST(GeomTelem, LineEndsMoveWithTheFrame) {
  for (const AxisPair& ap : kPairs) {
    const double p1[2] = {1.5, -2.0}, p2[2] = {-3.0, 4.25};
    double blk[5];
    int32_t iret;
    C_geom_ptlpt(p1, p2, blk, &iret);
    const ELMPTR e = fake_add(2, 0, std::vector<double>(blk, blk + 5));
    C_geom_telem(ap.oldax, ap.newax, e);
    const std::vector<double> out = fake_doubles(e, 5);
    double ends[4], w1[2], w2[2];
    C_geom_gglinexy(out.data(), ends);
    moved(ap, p1, w1);
    moved(ap, p2, w2);
    expect_near2(ends, w1, 1e-9, "start");
    expect_near2(ends + 2, w2, 1e-9, "end");
    EXPECT_NEAR(std::hypot(out[0], out[1]), 1.0, 1e-15);
  }
}

TEST(GeomTelem, LineNormalSnapsAndSmallTurnsKeepItBitForBit) {
  // A turn below 1e-5 radians keeps (a, b) exactly.
  const double p1[2] = {0.3, 0.1}, p2[2] = {7.7, 2.9};
  double blk[5];
  int32_t iret;
  C_geom_ptlpt(p1, p2, blk, &iret);
  const ELMPTR e = fake_add(2, 0, std::vector<double>(blk, blk + 5));
  const double newax[5] = {5, 3, std::cos(9e-6), std::sin(9e-6), 1};
  C_geom_telem(kIdentity, newax, e);
  std::vector<double> out = fake_doubles(e, 5);
  EXPECT_EQ(std::memcmp(&out[0], &blk[0], 2 * sizeof(double)), 0);
  EXPECT_NE(out[2], blk[2]);  // but it did move

  // A quarter turn of a horizontal line gives exactly (+-1, 0).
  const double h1[2] = {0, 1}, h2[2] = {5, 1};
  C_geom_ptlpt(h1, h2, blk, &iret);
  const ELMPTR h = fake_add(2, 0, std::vector<double>(blk, blk + 5));
  const double quarter[5] = {0, 0, std::cos(kPi / 2), std::sin(kPi / 2), 1};
  C_geom_telem(kIdentity, quarter, h);
  out = fake_doubles(h, 5);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(std::fabs(out[0]), 1.0);
}

TEST(GeomTelem, TangentParametersClampAtTheLimit) {
  const ELMPTR e = fake_add(2, 0, {0.0, 1.0, 0.0, -0.9e20, 0.9e20});
  const double big[5] = {0, 0, 1, 0, 10};
  C_geom_telem(kIdentity, big, e);
  const std::vector<double> out = fake_doubles(e, 5);
  EXPECT_EQ(out[3], -1e20);
  EXPECT_EQ(out[4], 1e20);
}

TEST(GeomTelem, ArcEndsMoveWithTheFrameAcrossTheAngleBoundary) {
  for (const AxisPair& ap : kPairs) {
    const double arc[5] = {2.0, -1.0, 1.5, 3.0, 4.0};  // runs across +pi
    const ELMPTR e = fake_add(3, 0, std::vector<double>(arc, arc + 5));
    C_geom_telem(ap.oldax, ap.newax, e);
    const std::vector<double> out = fake_doubles(e, 5);
    double ends[4], was[4], w1[2], w2[2];
    C_geom_ggarcxy(out.data(), ends);
    C_geom_ggarcxy(arc, was);
    moved(ap, was, w1);
    moved(ap, was + 2, w2);
    expect_near2(ends, w1, 1e-9, "start");
    expect_near2(ends + 2, w2, 1e-9, "end");
    EXPECT_NEAR(out[2], 1.5 * ap.newax[4] / ap.oldax[4], 1e-12);
    // Normalised by the store: start in [-pi, pi), end above it.
    EXPECT_GE(out[3], -kPi);
    EXPECT_LT(out[3], kPi);
    EXPECT_GT(out[4], out[3]);
  }
}

TEST(GeomTelem, HiddenPiecesFollowLinesAndArcs) {
  // Line from (0,0) to (10,0) with a hidden piece from x = 2 to x = 5.
  const ELMPTR line = fake_add(2, 0, {0.0, 1.0, 0.0, 0.0, 10.0});
  g_store[line.hp].has_pieces = true;
  g_store[line.hp].pieces = {3.0, 2.0, 5.0};
  const AxisPair& ap = kPairs[2];
  C_geom_telem(ap.oldax, ap.newax, line);
  const std::vector<double> blk = fake_doubles(line, 5);
  const std::vector<double>& pc = g_store[line.hp].pieces;
  ASSERT_EQ(pc.size(), 3u);
  EXPECT_EQ(pc[0], 3.0);  // the style word of the piece is kept
  double at[2], want[2];
  const double from[2] = {2.0, 0.0}, to[2] = {5.0, 0.0};
  C_geom_gglnexy2(blk.data(), pc[1], at);
  moved(ap, from, want);
  expect_near2(at, want, 1e-9, "piece start");
  C_geom_gglnexy2(blk.data(), pc[2], at);
  moved(ap, to, want);
  expect_near2(at, want, 1e-9, "piece end");

  // An arc whose turned start wraps: the pieces get the angle applied.
  const ELMPTR arc = fake_add(3, 0, {0.0, 0.0, 1.0, 3.0, 3.5});
  g_store[arc.hp].has_pieces = true;
  g_store[arc.hp].pieces = {0.0, 3.1, 3.2};
  const double turn[5] = {0, 0, std::cos(0.5), std::sin(0.5), 1};
  C_geom_telem(kIdentity, turn, arc);
  const std::vector<double> a = fake_doubles(arc, 5);
  const std::vector<double>& ap2 = g_store[arc.hp].pieces;
  EXPECT_NEAR(GEOM_TELEM.angle, a[3] - 3.0, 1e-15);
  EXPECT_NEAR(ap2[1], a[3] + 0.1, 1e-12);  // still 0.1 into the arc
  EXPECT_NEAR(ap2[2], a[3] + 0.2, 1e-12);
}

TEST(GeomTelem, HiddenPieceStatusCodes) {
  const double quarter[5] = {0, 0, 0, 1, 1};
  const ELMPTR plain = fake_add(2, 0, {0.0, 1.0, 0.0, 0.0, 10.0});
  C_geom_telem(kIdentity, quarter, plain);
  EXPECT_EQ(C_geom_telemhd(plain), 2);  // no pieces

  const ELMPTR point = fake_add(1, 0, {1.0, 1.0});
  g_store[point.hp].has_pieces = true;
  g_store[point.hp].pieces = {0, 0, 1};
  EXPECT_EQ(C_geom_telemhd(point), 1);

  const ELMPTR line = fake_add(2, 0, {0.0, 1.0, 0.0, 0.0, 10.0});
  g_store[line.hp].has_pieces = true;
  g_store[line.hp].pieces = {0, 1, 2, 0, 4, 5};
  vgk_subcore_fail_after(1);
  EXPECT_EQ(C_geom_telemhd(line), 3);
  EXPECT_EQ(C_subcore_msgflg(5), 1);  // memory full raised
  C_subcore_msgflg(0);
  g_gethdinf_result = 0;
  EXPECT_EQ(C_geom_telemhd(line), 4);
  g_gethdinf_result = -99;
  g_sethdinf_status = -6;
  EXPECT_EQ(C_geom_telemhd(line), 5);
  g_sethdinf_status = 0;
  // Fewer records read than counted: only those are stored.
  g_gethdinf_result = 1;
  EXPECT_EQ(C_geom_telemhd(line), 0);
  EXPECT_EQ(g_store[line.hp].pieces.size(), 3u);
  g_gethdinf_result = -99;
}

TEST(GeomTelem, NoteAnglesWrapAndKeepTheirSign) {
  struct Case {
    int16_t angle10;
    double turn;  // radians
    int16_t want;
  };
  const Case cases[] = {
      {3500, 20.0 * kPi / 180.0, 100},
      {0, -0.5 * kPi / 180.0, -5},
      {-3590, -20.0 * kPi / 180.0, -190},
      {900, 4e-6, 900},  // below the turn threshold: untouched
  };
  for (const Case& c : cases) {
    std::vector<int32_t> w(20, 0);
    w[2] = static_cast<int32_t>(0x00070000u | static_cast<uint16_t>(c.angle10));
    const ELMPTR t = fake_add(1000, 0, {});
    g_store[t.hp].words = w;
    const double newax[5] = {0, 0, std::cos(c.turn), std::sin(c.turn), 1};
    C_geom_telem(kIdentity, newax, t);
    const uint32_t w2 = static_cast<uint32_t>(g_store[t.hp].words[2]);
    EXPECT_EQ(static_cast<int16_t>(w2 & 0xFFFF), c.want) << c.angle10;
    EXPECT_EQ(w2 >> 16, 7u);  // the other half-word is kept
  }
}

TEST(GeomTelem, NotePositionLengthsAndOwners) {
  // Payload: height (words 0-1), angle word 2, point (3-6), width (7-8),
  // spacings (10-13), weight (14-15).
  auto make_note = [](int32_t owner_type, int32_t owner_sub) {
    std::vector<int32_t> w(20, 0);
    const double h = 2.0, x = 1.0, y = 1.0;
    std::memcpy(&w[0], &h, 8);
    std::memcpy(&w[3], &x, 8);
    std::memcpy(&w[5], &y, 8);
    std::memcpy(&w[7], &h, 8);
    w[2] = 100;
    const ELMPTR t = fake_add(1000, 0, {});
    g_store[t.hp].words = w;
    g_store[t.hp].owner_type = owner_type;
    g_store[t.hp].owner_sub = owner_sub;
    return t;
  };
  auto word_double = [](ELMPTR t, int32_t at) {
    double v;
    std::memcpy(&v, &g_store[t.hp].words[static_cast<size_t>(at)], 8);
    return v;
  };
  const double newax[5] = {10, 0, 0, 1, 3};  // quarter turn, scale 3
  struct Case {
    int32_t movepa, owner_type, owner_sub;
    double height;
    int32_t angle;
  };
  const Case cases[] = {
      {0, 0, 0, 2.0, 1000},       // plain note: turned, not scaled
      {0, 3016, 0, 2.0, 100},     // dimension text: position only
      {0, 3018, 5, 2.0, 1000},    // a label group that is no dimension owner
      {1, 0, 0, 6.0, 1000},       // moving a part: lengths scaled too
      {1, 3016, 0, 6.0, 100},     // dimension text of a moved part: scaled, not turned
      {1, 3018, 12, 2.0, 100},    // position only
  };
  for (const Case& c : cases) {
    g_movepa = c.movepa;
    const ELMPTR t = make_note(c.owner_type, c.owner_sub);
    C_geom_telem(kIdentity, newax, t);
    EXPECT_NEAR(word_double(t, 3), 7.0, 1e-12) << c.owner_type;  // (1,1) -> (10-3, 3)
    EXPECT_NEAR(word_double(t, 5), 3.0, 1e-12) << c.owner_type;
    EXPECT_EQ(word_double(t, 0), c.height) << c.owner_type;
    EXPECT_EQ(word_double(t, 7), c.height) << c.owner_type;
    EXPECT_EQ(g_store[t.hp].words[2], c.angle) << c.owner_type;
  }
  // A reference text of a part being moved: turned but not scaled.
  g_movepa = 1;
  const ELMPTR ref = make_note(0, 0);
  g_store[ref.hp].inrfb = 1;
  C_geom_telem(kIdentity, newax, ref);
  EXPECT_EQ(word_double(ref, 0), 2.0);
  EXPECT_EQ(g_store[ref.hp].words[2], 1000);
  g_movepa = 0;
}

TEST(GeomTelem, TextLineMarkLineKeepsItsDirection) {
  const double p1[2] = {0, 0}, p2[2] = {4, 0};
  double blk[5];
  int32_t iret;
  C_geom_ptlpt(p1, p2, blk, &iret);
  const ELMPTR e = fake_add(2, 0, std::vector<double>(blk, blk + 5));
  g_store[e.hp].owner_type = 3018;
  g_store[e.hp].owner_sub = 10;
  g_store[e.hp].has_pieces = true;
  g_store[e.hp].pieces = {0.0, 1.0, 3.0};
  const double newax[5] = {5, 5, std::cos(0.8), std::sin(0.8), 1};
  C_geom_telem(kIdentity, newax, e);
  const std::vector<double> out = fake_doubles(e, 5);
  EXPECT_NEAR(out[0], blk[0], 1e-12);
  EXPECT_NEAR(out[1], blk[1], 1e-12);
  double ends[4], mid[2] = {2, 0}, want[2];
  C_geom_gglinexy(out.data(), ends);
  C_geom_dtabc(kIdentity, newax, mid);
  const double got_mid[2] = {0.5 * (ends[0] + ends[2]), 0.5 * (ends[1] + ends[3])};
  expect_near2(got_mid, mid, 1e-9, "midpoint");
  EXPECT_NEAR(ends[2] - ends[0], 4.0, 1e-9);
  // The hidden piece from x = 1 to 3 stays on the same stretch of the line.
  const std::vector<double>& pc = g_store[e.hp].pieces;
  double at[2];
  C_geom_gglnexy2(out.data(), pc[1], at);
  want[0] = ends[0] + 1.0;
  want[1] = ends[1];
  expect_near2(at, want, 1e-9, "piece start");
}

TEST(GeomTelem, PartContentsMoveOnceWithTheGuard) {
  const double ax[5] = {1, 1, 1, 0, 1};
  const ELMPTR inner = fake_add(2003, 0, std::vector<double>(ax, ax + 5), 2);
  const ELMPTR outer = fake_add(2003, 0, std::vector<double>(ax, ax + 5), 2);
  g_part_member = inner;  // the outer part holds the inner one
  g_translpa_calls = 0;
  const double newax[5] = {0, 0, 0, 1, 2};
  C_geom_telem(kIdentity, newax, outer);
  EXPECT_EQ(g_translpa_calls, 1);  // not again for the inner part
  EXPECT_EQ(g_translpa_seen_top_flag, 0);
  EXPECT_EQ(GEOM_TELEM.top_flag, 1);
  const std::vector<double> in = fake_doubles(inner, 5);
  const double want[5] = {-2, 2, 0, 1, 2};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(in[static_cast<size_t>(i)], want[i], 1e-12) << i;
  g_part_member = ELMPTR{0, 0};
}

TEST(GeomTelem, AxisDataSymbolsRectanglesAndUnchangedTypes) {
  const double newax[5] = {0, 0, 0, 1, 2};
  // Axis element: direction renormalised, scale multiplied.
  const ELMPTR axis = fake_add(2000, 0, {3, 0, 2, 0, 0.5});
  C_geom_telem(kIdentity, newax, axis);
  std::vector<double> v = fake_doubles(axis, 5);
  const double want_axis[5] = {0, 6, 0, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(v[static_cast<size_t>(i)], want_axis[i], 1e-12) << i;

  // Rectangle symbol: three corners become five, edges scaled, not turned.
  const ELMPTR rect = fake_add(2002, 6, {0, 0, 0, 2, 0, 2, 1, 0, 0, 0, 0});
  C_geom_telem(kIdentity, newax, rect);
  v = fake_doubles(rect, 10, 1);
  const double want_rect[10] = {-3, 1, 1, 1, 1, 3, -3, 3, -3, 1};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(v[static_cast<size_t>(i)], want_rect[i], 1e-12) << i;

  // Point symbol (2): size scaled only while moving a part.
  const ELMPTR mark = fake_add(2002, 2, {1, 0, 0, 0, 5});
  C_geom_telem(kIdentity, newax, mark);
  EXPECT_EQ(fake_doubles(mark, 1, 4)[0], 5.0);
  g_movepa = 1;
  C_geom_telem(kIdentity, newax, mark);
  EXPECT_EQ(fake_doubles(mark, 1, 4)[0], 10.0);
  g_movepa = 0;

  // Text of type 1010 and unknown symbol kinds stay as they are.
  for (const auto& [gt, sgt] : {std::pair{1010, 0}, std::pair{2002, 9}, std::pair{999, 0}}) {
    const ELMPTR e = fake_add(gt, sgt, {1, 2, 3, 4, 5});
    C_geom_telem(kIdentity, newax, e);
    v = fake_doubles(e, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[static_cast<size_t>(i)], i + 1.0) << gt;
  }

  // An old scale of exactly 0 gives the new scale, never infinity.
  const double zero_scale[5] = {0, 0, 1, 0, 0};
  const ELMPTR circle = fake_add(3, 0, {0, 0, 2, 0, 1});
  C_geom_telem(zero_scale, newax, circle);
  EXPECT_EQ(GEOM_TELEM.scalef, 2.0);
  EXPECT_EQ(fake_doubles(circle, 1, 2)[0], 4.0);
}

TEST(GeomTelem, SplinesMoveBayByBay) {
  // Two bays from (0,0) via (1,1) to (2,0); tangents (1,0) and (0,1) etc.
  const std::vector<double> d = {1, 0, 2, 1,                     // trim range
       0, 0, 1, 0, 1, 0, 1, 0, 1, 1,   // bay 1: P0, T0, weights, T1
       1, 1, 1, 0, 1, 0, 1, 0, 1, -1,  // bay 2
       2, 0,                           // final point
       0};                             // two spare words
  const ELMPTR spl = fake_add(15, 0, d);
  int32_t n = 0, b1, b2;
  double u1, u2, off;
  C_splin_spinfo(spl, &n, &b1, &u1, &b2, &u2, &off);
  ASSERT_EQ(n, 2);
  const AxisPair& ap = kPairs[2];
  double before[2][12];
  C_splin_getbay(spl, 1, before[0]);
  C_splin_getbay(spl, 2, before[1]);
  C_geom_telem(ap.oldax, ap.newax, spl);
  for (int k = 0; k < 2; ++k) {
    double bay[12], want[2];
    C_splin_getbay(spl, k + 1, bay);
    moved(ap, before[k], want);
    expect_near2(bay, want, 1e-9, "P0");
    moved(ap, before[k] + 10, want);
    expect_near2(bay + 10, want, 1e-9, "P1");
    double t0[2] = {before[k][2], before[k][3]};
    C_geom_dabcs(ap.oldax, ap.newax, t0);
    expect_near2(bay + 2, t0, 1e-12, "T0");
    EXPECT_EQ(bay[4], before[k][4]);  // weights untouched
  }

  // Line-spline: every point moves; offset spline: the distance scales.
  const ELMPTR ls = fake_add(15, 3, {1, 0, 2, 1, 0, 0, 3, 0, 3, 4}, 0);
  C_geom_telem(ap.oldax, ap.newax, ls);
  const double pts[3][2] = {{0, 0}, {3, 0}, {3, 4}};
  for (int i = 0; i < 3; ++i) {
    double want[2];
    moved(ap, pts[i], want);
    expect_near2(fake_doubles(ls, 2, 4 + 2 * i).data(), want, 1e-9, "line-spline point");
  }
  const ELMPTR os = fake_add(15, 2, {1, 0, 2, 1, 0.25}, 4);
  C_geom_telem(ap.oldax, ap.newax, os);
  EXPECT_NEAR(fake_doubles(os, 1, 4)[0], 0.25 * 0.25, 1e-15);
}

TEST(GeomTelem, MultiLinePointsAllMove) {
  // Double 0 holds the multi-line's own data; points from double 1.
  const ELMPTR ml = fake_add(21, 0, {7, 0, 0, 1, 0, 1, 1}, 1);  // odd payload length
  const AxisPair& ap = kPairs[3];
  C_geom_telem(ap.oldax, ap.newax, ml);
  EXPECT_EQ(fake_doubles(ml, 1)[0], 7.0);
  const double pts[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 3; ++i) {
    double want[2];
    moved(ap, pts[i], want);
    expect_near2(fake_doubles(ml, 2, 1 + 2 * i).data(), want, 1e-9, "multi-line point");
  }
}
