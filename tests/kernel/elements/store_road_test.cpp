// The whole road of the element store on one model: 10,000 lines and
// circles stored, read back field by field, changed, the areas grown past
// their first size, the model closed, and the table filled to 1000 models.
#include "store_fixture.h"
#include <cmath>

namespace {
struct Expect {
  ELMPTR p;
  int32_t type, sub, style, width, colour;
  double first;
};
}  // namespace

TEST(StoreRoad, TenThousandElementsThroughStoreQueryChangeAndClose) {
  const int32_t m = open_empty_model();
  ASSERT_EQ(m, 1);
  const int32_t first_h = MD4H.len, first_d = MD4D.len;
  std::vector<Expect> all;
  all.reserve(10000);
  for (int32_t i = 0; i < 10000; ++i) {
    const bool line = i % 2 == 0;
    const double x = i * 0.5;
    std::vector<int32_t> pl = line ? doubles({0.0, 1.0, x, 0.0, x + 1}) : doubles({x, -x, 2.5, 0.0, 6.25, 1.0});
    const int32_t sub = i % 3, style = 1 + i % 5, width = i % 13, colour = i % 120;
    int32_t err = -1;
    const ELMPTR p = store(line ? 2 : 3, pl, sub, &err, style, width, colour);
    ASSERT_EQ(err, 0) << i;
    all.push_back({p, line ? 2 : 3, sub, style, width, colour, line ? 0.0 : x});
  }
  EXPECT_GT(MD4H.len, first_h);  // both areas grew past their first size
  EXPECT_GT(MD4D.len, first_d);
  EXPECT_EQ(MODEL.mhasiz, MD4H.len);
  EXPECT_EQ(MODEL.mname, 10000);

  // Every field back through the queries; the chains hold them in order.
  int32_t prev_line = 49, prev_circle = 49;
  for (size_t i = 0; i < all.size(); ++i) {
    const Expect& e = all[i];
    int32_t d[20], len = 0;
    ASSERT_EQ(C_mgqry_rtrvhd(e.p, d, &len), 0);
    ASSERT_EQ(d[0], e.type);
    ASSERT_EQ(d[1], e.sub);
    ASSERT_EQ(d[2], 1);
    ASSERT_EQ(d[3], e.style);
    ASSERT_EQ(d[4], e.width);
    ASSERT_EQ(d[5], e.colour);
    ASSERT_EQ(d[8], 49);
    ASSERT_EQ(len, e.type == 2 ? 10 : 12);
    int32_t err = 1;
    C_mgqry_ptrchk(e.p, &err);
    ASSERT_EQ(err, 0);
    double v[6];
    ASSERT_EQ(C_mgqry_retrve(e.p, e.type == 2 ? 5 : 6, 0, v), 0);
    ASSERT_EQ(v[0], e.first);
    int32_t& prev = e.type == 2 ? prev_line : prev_circle;
    ASSERT_EQ(C_mgqry_getupptr(e.p), prev);
    prev = e.p.hp;
  }
  EXPECT_EQ(class_slot(49, 2, 1), prev_line);
  EXPECT_EQ(class_slot(49, 3, 1), prev_circle);
  EXPECT_EQ(C_mgqry_getdwptr({m, prev_line}), 49);

  // Change fields and payloads: every tenth element gets a new colour, a
  // moved first double, and a longer payload.
  for (size_t i = 0; i < all.size(); i += 10) {
    Expect& e = all[i];
    C_mgrpl_chghcolr(e.p, 121);
    const double nx = -1.0 * double(i);
    ASSERT_EQ(C_mgrpl_replce(e.p, 1, 0, &nx), 0);
    e.first = nx;
    const std::vector<int32_t> extra{int32_t(i), 1, 2};
    int32_t iret = -1;
    C_mgrpl_insdat(e.p, 3, e.type == 2 ? 10 : 12, extra.data(), &iret);
    ASSERT_EQ(iret, 0);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    const Expect& e = all[i];
    ASSERT_EQ(C_mgqry_gethcolr(e.p), i % 10 == 0 ? 121 : e.colour);
    double v0 = 0;
    C_mgqry_retrve(e.p, 1, 0, &v0);
    ASSERT_EQ(v0, e.first);
    const int32_t base = e.type == 2 ? 10 : 12;
    ASSERT_EQ(C_mgqry_getdleng(e.p), i % 10 == 0 ? base + 3 : base);
    if (i % 10 == 0) {
      int32_t w = -1;
      C_mgqry_retrve_l(e.p, 1, base, &w);
      ASSERT_EQ(w, int32_t(i));
    }
  }
  EXPECT_EQ(C_mltmi_miclos(m), 0);
  EXPECT_EQ(MD.mdcnt, 0);
  EXPECT_EQ(MD4D.base, nullptr);

  // Fill the table: 1000 models, then the table is full.
  for (int32_t k = 1; k <= 1000; ++k) ASSERT_EQ(C_mltmi_miopen(0, 0), k);
  EXPECT_EQ(C_mltmi_miopen(0, 0), 0);
  EXPECT_EQ(MD.mdcnt, 1000);
  ASSERT_EQ(C_mltmi_miactv(1000), 0);
  ASSERT_EQ(C_mgcrt_initm(), 0);
  EXPECT_EQ(store(2, doubles({0, 1, 0, 0, 1})).mno, 1000);
  for (int32_t k = 1; k <= 1000; ++k) ASSERT_EQ(C_mltmi_miclos(k), 0);
  EXPECT_EQ(MD.mdcnt, 0);
}
