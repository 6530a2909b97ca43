// Multi-lines: the whole chain, ranges along it (partial segments, moved
// ends, a range across the chain's end, rejected ranges), the split at
// hidden pieces in own and hidden styles, and blocks whose vertex count does
// not fit what they hold.
#include "convert_fixture.h"
#include "qdroad.h"

namespace {

// The chain (0,0), (10,0), (10,10), (20,10), (20,20): count, then pairs.
const std::vector<double> kChain = {5, 0, 0, 10, 0, 10, 10, 20, 10, 20, 20};

class MultiLine : public ConvertModel {
 protected:
  ELMPTR chain(int32_t style = 1, std::vector<double> block = kChain) {
    return element(21, block, style);
  }
  // Hidden pieces of splines and multi-lines: 10-word records {_, code,
  // start bay, u, end bay, u}.
  static void set_spline_pieces(ELMPTR e, const std::vector<std::vector<double>>& ranges, int32_t code) {
    std::vector<int32_t> w(1 + 10 * ranges.size());
    w[0] = int32_t(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
      w[1 + 10 * i + 1] = code;
      std::memcpy(&w[1 + 10 * i + 2], ranges[i].data(), 4 * sizeof(double));
    }
    ASSERT_EQ(C_mgrpl_repadta(e, 1, QD_HD_PIECES, int32_t(w.size()), w.data()), 0);
  }
};

}  // namespace

TEST_F(MultiLine, WholeChainIsOnePolylineOfItsVertices) {
  const ELMPTR e = chain();
  EXPECT_EQ(QDIMPORT_creatml(P(e)), 1);
  const std::vector<Poly> p = polylines();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].xy, std::vector<double>(kChain.begin() + 1, kChain.end()));
  EXPECT_EQ(p[0].stipple, 1);
  EXPECT_TRUE(segments().empty());
  // Through the element dispatcher as well.
  QDIMPORT_freeall();
  EXPECT_EQ(QDIMPORT_local_type(P(e)), 1);
  EXPECT_EQ(polylines().size(), 1u);
}

TEST_F(MultiLine, RangesAlongTheChain) {
  const ELMPTR e = chain();
  struct Case {
    const char* name;
    int32_t bay1;
    double u1;
    int32_t bay2;
    double u2;
    int32_t result;
    std::vector<std::vector<double>> polylines;
  } cases[] = {
      {"inside", 2, 0.5, 3, 0.25, 1, {{10, 5, 10, 10, 12.5, 10}}},
      {"one segment", 1, 0.25, 1, 0.75, 1, {{2.5, 0, 7.5, 0}}},
      {"ends at u 0", 1, 0, 3, 0, 1, {{0, 0, 10, 0, 10, 10}}},
      {"starts at u 1", 1, 1, 2, 1, 1, {{10, 0, 10, 10}}},
      {"whole", 1, 0, 4, 1, 1, {{0, 0, 10, 0, 10, 10, 20, 10, 20, 20}}},
      {"across the end", 3, 0.5, 1, 0.5, 1, {{15, 10, 20, 10, 20, 20}, {0, 0, 5, 0}}},
      {"bay 0", 0, 0.5, 2, 0.5, 0, {}},
      {"past the bays", 2, 0.5, 5, 0.5, 0, {}},
      {"u above 1", 1, 1.5, 2, 0.5, 0, {}},
      {"empty", 2, 0.5, 2, 0.5, 0, {}},
  };
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    EXPECT_EQ(QDIMPORT_local_mlinedata(P(e), 4, c.bay1, c.bay2, c.u1, c.u2, 0.0), c.result) << c.name;
    const std::vector<Poly> p = polylines();
    ASSERT_EQ(p.size(), c.polylines.size()) << c.name;
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].xy, c.polylines[i]) << c.name << " " << i;
  }
}

TEST_F(MultiLine, HiddenPiecesSplitTheChain) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> pieces;
    int32_t code;
    std::vector<std::vector<double>> xy;
    std::vector<int32_t> stipple;
  } cases[] = {
      {"own style 3", {{2, 0.5, 3, 0.25}}, 10003,
       {{0, 0, 10, 0, 10, 5}, {10, 5, 10, 10, 12.5, 10}, {12.5, 10, 20, 10, 20, 20}}, {1, 3, 1}},
      {"invisible", {{2, 0.5, 3, 0.25}}, 10009, {{0, 0, 10, 0, 10, 5}, {12.5, 10, 20, 10, 20, 20}}, {1, 1}},
      {"to the end", {{3, 0.5, 4, 1}}, 10003, {{0, 0, 10, 0, 10, 10, 15, 10}, {15, 10, 20, 10, 20, 20}}, {1, 3}},
  };
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    const ELMPTR e = chain();
    set_spline_pieces(e, c.pieces, c.code);
    EXPECT_EQ(QDIMPORT_creatml(P(e)), 1) << c.name;
    const std::vector<Poly> p = polylines();
    ASSERT_EQ(p.size(), c.xy.size()) << c.name;
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(p[i].xy, c.xy[i]) << c.name << " " << i;
      EXPECT_EQ(p[i].stipple, c.stipple[i]) << c.name << " " << i;
    }
    EXPECT_EQ(C_mgqry_gethls(e), 1) << c.name;  // the own style is back
  }
}

TEST_F(MultiLine, VertexCountsThatDoNotFitDrawNothing) {
  struct Case {
    const char* name;
    double count;
  } cases[] = {{"a million over five", 1e6}, {"six over five", 6}, {"fraction", 2.5},
               {"one", 1},                   {"NaN", NAN},         {"negative", -3}};
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    std::vector<double> block = kChain;
    block[0] = c.count;
    const ELMPTR e = chain(1, block);
    EXPECT_EQ(QDIMPORT_creatml(P(e)), 0) << c.name;
    EXPECT_EQ(QDIMPORT_local_mlinedata(P(e), 4, 1, 2, 0.0, 0.5, 0.0), 0) << c.name;
    EXPECT_TRUE(polylines().empty()) << c.name;
  }
  // A shorter count uses the first vertices only.
  QDIMPORT_freeall();
  std::vector<double> block = kChain;
  block[0] = 2;
  EXPECT_EQ(QDIMPORT_creatml(P(chain(1, block))), 1);
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].xy, (std::vector<double>{0, 0, 10, 0}));
}

TEST_F(MultiLine, LongChainsAreNotCut) {
  std::vector<double> block = {500};
  for (int k = 0; k < 500; ++k) {
    block.push_back(k);
    block.push_back(k % 2);
  }
  EXPECT_EQ(QDIMPORT_creatml(P(chain(1, block))), 1);
  const std::vector<Poly> p = polylines();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].n(), 500u);
  EXPECT_EQ(p[0].x(499), 499.0);
}

// A chain whose block length word claims some 2^30 words and whose count
// is 2^28 + 1 vertices: the count fits what the length claims, and the
// vertex buffer was sized as the count times 16 bytes in 32 bits, which
// wrapped round to 16 bytes. The size is now formed without overflow; a
// count that cannot be had draws nothing.
TEST_F(MultiLine, VertexCountWhoseBufferSizeOverflows) {
  std::vector<double> block = kChain;
  block[0] = 268435457.0;
  const ELMPTR e = chain(1, block);
  C_mltmi_micrnt(e.mno);
  const int32_t a = vgk_h4(e.hp + HW_DATA1), len = vgk_d4(a);
  vgk_d4_put(a, 0x40000010);
  EXPECT_EQ(QDIMPORT_creatml(P(e)), 0);
  EXPECT_EQ(QDIMPORT_local_mlinedata(P(e), 4, 1, 2, 0.0, 0.5, 0.0), 0);
  EXPECT_TRUE(polylines().empty());
  vgk_d4_put(a, len);
}
