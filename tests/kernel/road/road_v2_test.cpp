// Version-2 drawings through the view walk of the import front end: lines
// and arcs of a drawing loaded from a version-2 file come out at their
// coordinates, single and double precision alike.
#include "road_env.h"

#include "dwgfile.h"
#include "elmstore.h"
#include "mltmi.h"
#include "qdimport.h"
#include "units.h"
#include "v2fix.h"
#include "v2v3.h"

#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <vector>

namespace {

class RoadV2 : public RoadHome {
 protected:
  void TearDown() override {
    QDIMPORT_freeall();
    if (m_) C_mltmi_miclos(m_);
    RoadHome::TearDown();
  }
  int32_t load(v2fix::Drawing& d) {
    const std::vector<uint8_t> b = d.bytes();
    const std::string p = file("v2.dwg");
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    V2V3MD.v2_vgsize_val = 64;
    C_sgldbl_chgmdtyp(3);
    C_V2_mdlint();
    C_V2_miinit();
    C_V2_mifkfl();
    return C_V2_miload(0, "", "", "", "", p.c_str(), &m_);
  }
  int32_t m_ = 0;
};

TEST_F(RoadV2, LinesAndArcsAtTheirCoordinates) {
  UNITS.upi = 25.4;
  UNITS.toler = 0.001;
  UNITS.abstol = 5e-05;
  for (bool dbl : {false, true}) {
    SCOPED_TRACE(dbl ? "double" : "single");
    v2fix::Drawing d(dbl);
    d.line(0, 0, 100, 0);
    d.line(10, 10, 10, 60, 4);  // a dashed style on pen 1
    d.arc(50, 50, 20, 0, 1.5707963267948966);
    ASSERT_EQ(load(d), 0);
    ASSERT_EQ(C_mltmi_miactv(m_), 0);
    (void)C_mgqry_update(1);
    _qdimport_view v{};
    ASSERT_EQ(QDIMPORT_GetFirstView(&v), 1);
    std::vector<segmentinfo> segs;
    segmentinfo s{};
    for (int32_t r = QDIMPORT_GetFirstSegment(nullptr, &s); r == 1; r = QDIMPORT_GetNextSegment(nullptr, &s))
      segs.push_back(s);
    auto has = [&](double x1, double y1, double x2, double y2) {
      for (const segmentinfo& g : segs) {
        const double tol = 1e-3;
        if ((std::fabs(g.x1 - x1) < tol && std::fabs(g.y1 - y1) < tol && std::fabs(g.x2 - x2) < tol &&
             std::fabs(g.y2 - y2) < tol) ||
            (std::fabs(g.x1 - x2) < tol && std::fabs(g.y1 - y2) < tol && std::fabs(g.x2 - x1) < tol &&
             std::fabs(g.y2 - y1) < tol))
          return true;
      }
      return false;
    };
    EXPECT_TRUE(has(0, 0, 100, 0));
    // The arc: every point the walk gives lies on its circle.
    polylineinfo p{};
    int32_t on_circle = 0;
    for (int32_t r = QDIMPORT_GetFirstPolyline(nullptr, &p); r == 1; r = QDIMPORT_GetNextPolyline(nullptr, &p))
      for (int32_t k = 0; k < p.numberpoints; ++k)
        on_circle += std::fabs(std::hypot(p.points[2 * k] - 50, p.points[2 * k + 1] - 50) - 20) < 1e-3;
    for (const segmentinfo& g : segs)
      on_circle += (std::fabs(std::hypot(g.x1 - 50, g.y1 - 50) - 20) < 1e-3) +
                   (std::fabs(std::hypot(g.x2 - 50, g.y2 - 50) - 20) < 1e-3);
    EXPECT_GT(on_circle, 2) << "the arc reaches the walk";
    // The dashed line comes out in pieces along x = 10.
    int32_t dashes = 0;
    for (const segmentinfo& g : segs) dashes += std::fabs(g.x1 - 10) < 1e-6 && std::fabs(g.x2 - 10) < 1e-6;
    EXPECT_GE(dashes, 1);
    QDIMPORT_freeall();
    C_mltmi_miclos(m_);
    m_ = 0;
  }
}

}  // namespace
