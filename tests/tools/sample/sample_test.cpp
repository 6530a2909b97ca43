// The sample drawing of tools/mkdrawing: its container in both byte orders
// (read back with the container reader and by hand), its load through the
// drafting-file reader in both byte orders, and the segments and polylines
// its views give through the view walk and the converters (the instances
// of view "IN" and the part of view "HP" broken up into their copies).
#include "mkdrawing.h"

#include "dwgfile.h"
#include "dwgv3fmt.h"
#include "elmtypes.h"
#include "elmstore.h"
#include "meqry.h"
#include "mltmi.h"
#include "qdimport.h"
#include "splin.h"
#include "units.h"
#include "vgtest_env.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <array>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using vgsupport::read_file;
using vgsupport::run_shell;

class SampleDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    vgsupport::clear_drive_settings();
    home_ = vgsupport::fresh_home("sample");
    ASSERT_FALSE(home_.empty());
  }

  static std::vector<uint8_t> image(bool little) {
    mkdrawing::Options opt;
    opt.little = little;
    std::string error;
    const int32_t m = mkdrawing::build_model(opt, &error);
    EXPECT_NE(m, 0) << error;
    std::vector<uint8_t> out;
    EXPECT_TRUE(mkdrawing::write_model(m, opt, &out, &error)) << error;
    EXPECT_EQ(MD.mdcnt, 0);  // the model is closed after writing
    return out;
  }
  // Writes model m as a drawing file at path.
  static void write_file(int32_t m, const mkdrawing::Options& opt, const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(mkdrawing::write_model(m, opt, &bytes, &error)) << error;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  std::string write(bool little) {
    const std::string path = home_ + (little ? "/SAMPLE_LE.VGD" : "/SAMPLE_BE.VGD");
    mkdrawing::Options opt;
    opt.little = little;
    std::string error;
    EXPECT_EQ(mkdrawing::write_drawing(path, opt, &error), 0) << error;
    return path;
  }
  // Loads a drafting file as a plain file; the new model is current.
  static int32_t load(const std::string& path) {
    int32_t mno = 0;
    const int32_t st = C_dwio_miload(DWIO_FSYS_OSFILE, 1, "", "", "", "", path.c_str(), &mno);
    EXPECT_EQ(st, 0) << path;
    return st == 0 ? mno : 0;
  }
  static std::vector<int32_t> area(int32_t mno, bool header) {
    (void)C_mltmi_micrnt(mno);
    const int32_t n = header ? MODEL.munint - 1 : MODEL.mdatao - 1;
    std::vector<int32_t> w(size_t(n > 0 ? n : 0));
    for (int32_t i = 1; i <= n; ++i) w[size_t(i - 1)] = header ? vgk_h4(i) : vgk_d4(i);
    return w;
  }

  std::string home_;
};

// Reads of a file image; an offset outside it fails the test and reads 0.
bool inside(const std::vector<uint8_t>& f, size_t off, size_t n) {
  if (off <= f.size() && n <= f.size() - off) return true;
  ADD_FAILURE() << "offset " << off << " outside the file of " << f.size() << " bytes";
  return false;
}
uint32_t be32(const std::vector<uint8_t>& f, size_t off) {
  if (!inside(f, off, 4)) return 0;
  return uint32_t(f[off]) << 24 | uint32_t(f[off + 1]) << 16 | uint32_t(f[off + 2]) << 8 | f[off + 3];
}
uint32_t le32(const std::vector<uint8_t>& f, size_t off) {
  if (!inside(f, off, 4)) return 0;
  return uint32_t(f[off + 3]) << 24 | uint32_t(f[off + 2]) << 16 | uint32_t(f[off + 1]) << 8 | f[off];
}
double dbl(const std::vector<uint8_t>& f, size_t off, bool little) {
  if (!inside(f, off, 8)) return 0;
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t(f[off + size_t(little ? i : 7 - i)]) << (8 * i);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

}  // namespace

// The container read by hand and by the container reader: preamble, header
// record, the first element header with its 16-bit fields, the model
// header's block with the units double, the view list with three views, in
// either byte order.
TEST_F(SampleDrawing, ContainerHoldsTheModelInEitherByteOrder) {
  for (const bool little : {false, true}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    const std::vector<uint8_t> f = image(little);
    ASSERT_GT(f.size(), 424u);
    auto w = [&](size_t off) { return little ? le32(f, off) : be32(f, off); };
    EXPECT_EQ(be32(f, 0), uint32_t(f.size()) | (little ? 0x80000000u : 0u));
    EXPECT_EQ(w(4), 400u);
    const uint32_t w2 = w(8), w3 = w(12);
    EXPECT_EQ(w(16), 0u);
    EXPECT_EQ((w2 - 1) % 12, 0u);
    EXPECT_EQ(f.size(), 424 + (w2 - 1) * 4 + (w3 - 1) * 4);
    EXPECT_EQ(w(420), w2);  // no free headers
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[40]), 20), "SAMPLE              ");
    EXPECT_EQ(std::memcmp(&f[80], "30\0\0", 4), 0);
    EXPECT_EQ(f[84], 'N');
    EXPECT_EQ(f[85], '1');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[104]), std::strlen(mkdrawing::kSampleTitle)),
              mkdrawing::kSampleTitle);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[236]), 8), mkdrawing::kLogDate);
    EXPECT_EQ(dbl(f, 20 + 248, little), 1.0);  // pltscl

    DWGV3_LAYOUT lay{};
    ASSERT_EQ(dwgv3_read_layout(f.data(), uint32_t(f.size()), &lay), 0);
    EXPECT_EQ(lay.mode, little ? 0 : 1);
    EXPECT_EQ(uint32_t(lay.mhdsiz), w2);
    EXPECT_EQ(uint32_t(lay.mdtsiz), w3);
    EXPECT_EQ(lay.apnum, 0);

    // Element 1: the model header; word 0 holds sgtlwpack and generic_type as
    // two 16-bit fields, each in the file's order.
    const size_t h = lay.hdrpos;
    EXPECT_EQ(little ? (le32(f, h) >> 16) : (be32(f, h) & 0xFFFFu), 3001u);
    EXPECT_EQ(w(h + 4 * 7), 1u);  // data1_ptr
    // Its block: length 37, owner 1, units per inch 25.4 as one double.
    const size_t d = lay.datpos;
    EXPECT_EQ(w(d), 37u);
    EXPECT_EQ(w(d + 4), 1u);
    EXPECT_EQ(dbl(f, d + 4 * 3, little), 25.4);
    // The view list (header 13): pairs "PV", "FR", "SD", "CV", "HA", "IN",
    // "HP", "SY", "S1", "S2", "S3" with their views.
    const uint32_t list = w(h + 12 * 4 + 4 * 7);
    ASSERT_GT(list, 0u);
    const size_t lp = d + (list - 1) * 4;
    ASSERT_EQ(w(lp), 2u + 22u);
    const char* ids[11] = {"PV  ", "FR  ", "SD  ", "CV  ", "HA  ", "IN  ", "HP  ", "SY  ", "S1  ", "S2  ", "S3  "};
    for (int v = 0; v < 11; ++v) {
      ASSERT_TRUE(inside(f, lp + 8 + 8 * size_t(v), 4));
      EXPECT_EQ(std::memcmp(&f[lp + 8 + 8 * size_t(v)], ids[v], 4), 0) << v;
      const uint32_t vp = w(lp + 12 + 8 * size_t(v));
      EXPECT_EQ((vp - 1) % 12, 0u);
      EXPECT_EQ(little ? (le32(f, h + (vp - 1) * 4) >> 16) : (be32(f, h + (vp - 1) * 4) & 0xFFFFu), 3005u) << v;
    }
  }
}

// Both byte orders load into the same image, and that image is the one the
// tool built; the header record's values come back.
TEST_F(SampleDrawing, LoadsBackTheSameImageInEitherByteOrder) {
  std::string error;
  mkdrawing::Options opt;
  const int32_t built = mkdrawing::build_model(opt, &error);
  ASSERT_NE(built, 0) << error;
  const std::vector<int32_t> bh = area(built, true), bd = area(built, false);
  ASSERT_EQ(C_mltmi_miclos(built), 0);

  const std::string be = write(false), le = write(true);
  const int32_t mbe = load(be);
  ASSERT_NE(mbe, 0);
  const std::vector<int32_t> h1 = area(mbe, true), d1 = area(mbe, false);
  // The model keeps the sizes of the areas it read (larger than a new area's).
  ASSERT_GT(MODEL.mdatao, 4096);
  EXPECT_GE(MODEL.mhasiz, MODEL.munint - 1);
  EXPECT_GE(MODEL.mdasiz, MODEL.mdatao - 1);
  char title[100];
  ASSERT_EQ(C_mltmi_drmtxt(0, mbe, title), 0);
  EXPECT_EQ(std::string(title, std::strlen(mkdrawing::kSampleTitle)), mkdrawing::kSampleTitle);
  ASSERT_EQ(C_mltmi_miclos(mbe), 0);
  const int32_t mle = load(le);
  ASSERT_NE(mle, 0);
  EXPECT_EQ(area(mle, true), h1);
  EXPECT_EQ(area(mle, false), d1);
  ASSERT_EQ(C_mltmi_miclos(mle), 0);

  EXPECT_EQ(h1.size(), bh.size());
  EXPECT_EQ(d1.size(), bd.size());
  size_t hdiff = 0, ddiff = 0;
  for (size_t i = 0; i < std::min(h1.size(), bh.size()); ++i) hdiff += h1[i] != bh[i];
  for (size_t i = 0; i < std::min(d1.size(), bd.size()); ++i) ddiff += d1[i] != bd[i];
  EXPECT_EQ(hdiff, 0u);
  EXPECT_EQ(ddiff, 0u);
}

namespace {

struct Seg {
  double x1, y1, x2, y2, thick;
  int32_t stipple, colour;
};
struct Poly {
  int32_t points;
  double x0, y0, xn, yn;  // first and last point
  double thick;
  int32_t stipple, colour;
};
struct ViewOut {
  std::string name;
  std::vector<segmentinfo> segs;
  std::vector<polylineinfo> polys;
  std::vector<std::vector<double>> points;
};

double pen(int k) {
  static const double mm[13] = {0, 0.18, 0.25, 0.3, 0.35, 0.5, 0.6, 0.7, 0.8, 1.0, 1.2, 1.4, 2.0};
  return mm[k];
}

// The records the sample drawing must give, view by view.
std::vector<Seg> expected_segments(int view) {
  std::vector<Seg> s;
  auto rect = [&](double x0, double y0, double x1, double y1) {
    s.push_back({x0, y0, x1, y0, pen(5), 1, 1});
    s.push_back({x1, y0, x1, y1, pen(5), 1, 1});
    s.push_back({x1, y1, x0, y1, pen(5), 1, 1});
    s.push_back({x0, y1, x0, y0, pen(5), 1, 1});
  };
  const double e = 6.35;  // end condition 2
  switch (view) {
    case 0:
      rect(0, 0, 160, 100);
      for (int k = 0; k < 8; ++k) s.push_back({10.0 + 5 * k, 8, 10.0 + 5 * k, 28, pen(2), 1, k + 1});
      for (int k = 0; k < 12; ++k) s.push_back({95, 8.0 + 4 * k, 150, 8.0 + 4 * k, pen(k + 1), 1, 7});
      s.push_back({95, 58, 150, 58, 0.5, 1001, 5});
      for (int k = 0; k < 8; ++k) s.push_back({10, 36.0 + 5 * k, 80, 36.0 + 5 * k, pen(2), k, 3});
      s.push_back({95, 66, 115, 66, pen(3), 1, 1});
      s.push_back({115, 66, 130, 66, pen(3), 3, 1});
      s.push_back({130, 66, 150, 66, pen(3), 1, 1});
      s.push_back({95, 72, 115, 72, pen(3), 1, 1});
      s.push_back({130, 72, 150, 72, pen(3), 1, 1});
      s.push_back({100 - e, 92, 115 + e, 92, pen(2), 1, 8});
      s.push_back({115 - e, 92, 125 + e, 92, pen(2), 3, 8});
      s.push_back({125 - e, 92, 140 + e, 92, pen(2), 1, 8});
      break;
    case 1:
      rect(0, 0, 160, 20);
      for (double x : {16.0, 24.0, 36.0, 44.0}) s.push_back({x, 0, x, 20, pen(2), 3, 4});
      for (double x : {20.0, 40.0}) s.push_back({x, -5, x, 25, pen(1), 5, 6});
      break;
    case 2:
      rect(0, 0, 100, 20);
      s.push_back({0, 10, 30, 10, pen(2), 1, 3});
      s.push_back({30, 10, 45, 10, pen(2), mkdrawing::kSampleHiddenStyle, 3});
      s.push_back({45, 10, 60, 10, pen(2), 1, 3});
      s.push_back({60, 10, 70, 10, pen(2), mkdrawing::kSampleHiddenStyle, 3});
      s.push_back({70, 10, 100, 10, pen(2), 1, 3});
      s.push_back({0, 25, 100, 25, 1.0, 1001, 5});  // explicit width 0.5 at view scale 2
      break;
    case 5: {  // the instances: the two plain lines first (class order), then the copies
      auto seg = [&](double x1, double y1, double x2, double y2, int colour) {
        s.push_back({x1, y1, x2, y2, pen(2), 1, colour});
      };
      s.push_back({0, 0, 160, 0, pen(1), 1, 7});
      s.push_back({0, 100, 160, 100, pen(1), 1, 7});
      seg(10, 10, 20, 10, 5), seg(20, 10, 20, 15, 6);  // "angle" as it is: its own colours
      seg(60, 10, 60, 30, 4), seg(60, 30, 50, 30, 4);  // turned a quarter, doubled, colour 4
      seg(10, 40, 20, 40, 5), seg(20, 40, 20, 35, 6);  // mirrored about its x-axis
      seg(100, 10, 120, 10, 3), seg(105, 10, 105, 20, 5), seg(105, 20, 100, 20, 6);  // nested, colour 0
      seg(100, 40, 120, 40, 4), seg(105, 40, 105, 50, 4), seg(105, 50, 100, 50, 4);  // nested, colour 4
      seg(10, 72, 18, 72, 1), seg(10, 72, 10, 76, 1);  // symbol 1, scale 2
      seg(40, 68, 48, 68, 1), seg(40, 68, 40, 64, 1);  // mirrored
      seg(120, 60, 150, 60, 8), seg(150, 60, 150, 80, 8), seg(150, 80, 120, 80, 8), seg(120, 80, 120, 60, 8);  // the part
      break;
    }
    default:  // the curves: polylines only
      break;
  }
  return s;
}

std::vector<Poly> expected_polylines(int view) {
  auto at = [](double xc, double yc, double r, double a, double* x, double* y) {
    *x = xc + r * std::cos(a);
    *y = yc + r * std::sin(a);
  };
  std::vector<Poly> p;
  auto arc = [&](int n, double xc, double yc, double r, double a1, double a2, int stipple, int colour) {
    Poly q{n, 0, 0, 0, 0, pen(3), stipple, colour};
    at(xc, yc, r, a1, &q.x0, &q.y0);
    at(xc, yc, r, a2, &q.xn, &q.yn);
    p.push_back(q);
  };
  switch (view) {
    case 0:
      p.push_back({14, 10, 80, 80, 80, pen(3), 8, 4});  // break line: N = 4, three marks
      arc(51, 20, 90, 4, 0, 2 * kPi, 1, 2);              // q = 0.125: 50 chords
      arc(51, 40, 90, 4, 0, 2 * kPi, 1, 2);
      arc(32, 140, 80, 10, 0, kPi / 2, 1, 6);            // q = 0.05: 31 chords
      arc(32, 110, 80, 10, kPi / 2, kPi, 1, 6);
      break;
    case 1:
      arc(26, 120, 10, 8, 0, kPi / 2, 1, 2);      // visible, 25 chords
      arc(26, 120, 10, 8, kPi / 2, kPi, 3, 2);    // hidden piece, own style 3
      arc(51, 120, 10, 8, kPi, 2 * kPi, 1, 2);    // visible, 50 chords
      arc(38, 80, 10, 6, kPi, 2 * kPi, 1, 2);     // the invisible half (style 9) is left out
      break;
    case 2:
      arc(16, 50, 20, 10, 0, kPi / 2, 1, 6);      // scale 2: q = 0.1, 15 chords
      arc(16, 50, 20, 10, kPi / 2, kPi, 4, 6);
      break;
    default: {
      const double h = 7.0710678118654755;  // 10 cos 45 degrees
      p.push_back({30, 0, 60, 60, 70, pen(3), 1, 3});            // three bays of 10 points
      p.push_back({24, 110, 60, 110, 60, pen(3), 1, 2});         // circle: four bays of 6 points
      p.push_back({8, 130 + h, 60 + h, 130 - h, 60 + h, pen(3), 1, 2});    // (1, 0.5) to (2, 0.5)
      p.push_back({14, 160 - h, 60 - h, 160 + h, 60 + h, pen(3), 1, 2});   // (3, 0.5) across the seam to (1, 0.5)
      p.push_back({24, 108, 60, 108, 60, pen(3), 1, 6});         // offset spline 2 inside the circle
      p.push_back({5, 0, 20, 20, 40, pen(3), 1, 4});             // line-spline
      p.push_back({3, 40, 20, 50, 25, pen(3), 1, 5});            // multi-line, visible
      p.push_back({3, 50, 25, 52.5, 30, pen(3), 3, 5});          // its hidden piece, own style 3
      p.push_back({3, 52.5, 30, 60, 40, pen(3), 1, 5});
      break;
    }
    case 5:  // in each ditto of "angle" its spline (two bays of 4 points), then its circle, whole (first point = last)
      for (auto [n, x, y, colour, s] :
           {std::tuple{25, 17.0, 12.5, 2, std::array<double, 4>{10, 15, 20, 15}},
            {51, 55.0, 24.0, 4, {50, 10, 50, 30}},
            {25, 17.0, 37.5, 2, {10, 35, 20, 35}},
            {25, 102.5, 17.0, 2, {100, 10, 100, 20}},
            {25, 102.5, 47.0, 4, {100, 40, 100, 50}}}) {
        p.push_back({8, s[0], s[1], s[2], s[3], pen(2), 1, colour == 4 ? 4 : 3});
        p.push_back({n, x, y, x, y, pen(2), 1, colour});
      }
      break;
  }
  return p;
}

std::vector<ViewOut> walk_views() {
  std::vector<ViewOut> out;
  _qdimport_view v{};
  for (int32_t more = QDIMPORT_GetFirstView(&v); more == 1; more = QDIMPORT_GetNextView(&v)) {
    ViewOut o;
    o.name.assign(v.name, 2);
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&v, &s); k == 1; k = QDIMPORT_GetNextSegment(&v, &s)) o.segs.push_back(s);
    polylineinfo p{};
    for (int32_t k = QDIMPORT_GetFirstPolyline(&v, &p); k == 1; k = QDIMPORT_GetNextPolyline(&v, &p)) {
      o.polys.push_back(p);
      o.points.emplace_back(p.points, p.points + 2 * p.numberpoints);
    }
    out.push_back(std::move(o));
    if (out.size() > 10) break;
  }
  return out;
}

// Compares the records of the views with the expected ones; colours
// are compared by number: one colour number always gives the same RGB, and
// the eight colours of the colour fan are distinct.
void check_fills(const ViewOut& o);
void check_hidden_part(const ViewOut& o, int32_t style1, int32_t style2);
void check_symbols(const std::vector<ViewOut>& views);

void check_views(const std::vector<ViewOut>& views) {
  ASSERT_EQ(views.size(), 11u);
  check_fills(views[4]);
  check_symbols(views);
  const char* names[6] = {"PV", "FR", "SD", "CV", "HA", "IN"};
  std::map<int32_t, std::array<int32_t, 3>> rgb;
  auto same_colour = [&](int32_t number, int32_t r, int32_t g, int32_t b, const std::string& what) {
    auto [it, fresh] = rgb.try_emplace(number, std::array<int32_t, 3>{r, g, b});
    EXPECT_EQ(it->second, (std::array<int32_t, 3>{r, g, b})) << what << " colour " << number;
  };
  for (int v : {0, 1, 2, 3, 5}) {
    const ViewOut& o = views[size_t(v)];
    EXPECT_EQ(o.name, names[v]);
    const std::vector<Seg> es = expected_segments(v);
    ASSERT_EQ(o.segs.size(), es.size()) << names[v];
    for (size_t i = 0; i < es.size(); ++i) {
      const segmentinfo& s = o.segs[i];
      const Seg& e = es[i];
      const std::string what = std::string(names[v]) + " segment " + std::to_string(i);
      EXPECT_NEAR(s.x1, e.x1, 1e-9) << what;
      EXPECT_NEAR(s.y1, e.y1, 1e-9) << what;
      EXPECT_NEAR(s.x2, e.x2, 1e-9) << what;
      EXPECT_NEAR(s.y2, e.y2, 1e-9) << what;
      EXPECT_NEAR(s.thickness, e.thick, 1e-12) << what;
      EXPECT_EQ(s.stipple, e.stipple) << what;
      same_colour(e.colour, s.r, s.g, s.b, what);
    }
    const std::vector<Poly> ep = expected_polylines(v);
    ASSERT_EQ(o.polys.size(), ep.size()) << names[v];
    for (size_t i = 0; i < ep.size(); ++i) {
      const polylineinfo& p = o.polys[i];
      const std::vector<double>& pts = o.points[i];
      const Poly& e = ep[i];
      const std::string what = std::string(names[v]) + " polyline " + std::to_string(i);
      ASSERT_EQ(p.numberpoints, e.points) << what;
      EXPECT_NEAR(pts[0], e.x0, 1e-9) << what;
      EXPECT_NEAR(pts[1], e.y0, 1e-9) << what;
      EXPECT_NEAR(pts[pts.size() - 2], e.xn, 1e-9) << what;
      EXPECT_NEAR(pts[pts.size() - 1], e.yn, 1e-9) << what;
      EXPECT_NEAR(p.thickness, e.thick, 1e-12) << what;
      EXPECT_EQ(p.stipple, e.stipple) << what;
      same_colour(e.colour, p.r, p.g, p.b, what);
    }
  }
  std::set<std::array<int32_t, 3>> fan;
  for (int32_t c = 1; c <= 8; ++c) fan.insert(rgb[c]);
  EXPECT_EQ(fan.size(), 8u);
  // The stipples of line styles 1 and 2 (plan view, lines of styles 0 to 7
  // follow the 18 lines before them).
  check_hidden_part(views[6], views[0].segs[4 + 8 + 13 + 1].stipple, views[0].segs[4 + 8 + 13 + 2].stipple);
}

// View "HP": the part's holder broken up stretch by stretch, each stretch
// once: the line hidden in style 2 in three segments, the one hidden in the
// invisible style 9 in two, the multi-line in three polylines, the spline
// and its offset spline in three each (the offset spline's hidden piece in
// style 4).
void check_hidden_part(const ViewOut& o, int32_t style1, int32_t style2) {
  EXPECT_EQ(o.name, "HP");
  struct S {
    double x1, y1, x2, y2;
    int32_t stipple;
  };
  const S segs[] = {{0, 0, 4, 0, style1}, {4, 0, 6, 0, style2}, {6, 0, 10, 0, style1}, {0, -10, 4, -10, style1},
                    {6, -10, 10, -10, style1}};
  ASSERT_EQ(o.segs.size(), std::size(segs));
  for (size_t i = 0; i < std::size(segs); ++i) {
    const segmentinfo& s = o.segs[i];
    EXPECT_EQ(std::vector<double>({s.x1, s.y1, s.x2, s.y2}), std::vector<double>({segs[i].x1, segs[i].y1, segs[i].x2, segs[i].y2}))
        << "segment " << i;
    EXPECT_EQ(s.stipple, segs[i].stipple) << "segment " << i;
  }
  struct P {
    std::vector<double> first_last;  // first and last point
    size_t points;
  };
  const P polys[] = {{{0, 40, 10, 40}, 4},  {{0, 42, 5, 42}, 3},   {{5, 42, 10, 42}, 3},  {{10, 42, 30, 42}, 8},
                     {{10, 40, 20, 40}, 4}, {{20, 40, 30, 40}, 4}, {{0, 0, 10, 5}, 3},    {{10, 5, 15, 10}, 3},
                     {{15, 10, 20, 20}, 3}};
  ASSERT_EQ(o.polys.size(), std::size(polys));
  for (size_t i = 0; i < std::size(polys); ++i) {
    const std::vector<double>& pts = o.points[i];
    ASSERT_EQ(pts.size(), 2 * polys[i].points) << "polyline " << i;
    const std::vector<double> ends = {pts[0], pts[1], pts[pts.size() - 2], pts[pts.size() - 1]};
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(ends[k], polys[i].first_last[k], 1e-9) << "polyline " << i;
  }
  // The multi-line's middle stretch (hidden, style 2) passes its corner.
  EXPECT_EQ(o.points[7], (std::vector<double>{10, 5, 10, 10, 15, 10}));
  EXPECT_EQ(o.polys[7].stipple, style2);
  EXPECT_EQ(o.polys[6].stipple, style1);
}

// View "HA": the two squares' edges, the solid fill's 50 lines 0.2 mm apart
// across the first square and the four 45-degree hatch lines of the second.
void check_fills(const ViewOut& o) {
  EXPECT_EQ(o.name, "HA");
  EXPECT_TRUE(o.polys.empty());
  ASSERT_EQ(o.segs.size(), 62u);
  std::vector<double> solid;
  int hatch = 0;
  for (const segmentinfo& s : o.segs) {
    const bool edge = (s.x1 == s.x2 && std::fmod(s.x1, 10.0) == 0) || (s.y1 == s.y2 && std::fmod(s.y1, 10.0) == 0);
    if (edge) continue;
    if (s.y1 == s.y2) {
      EXPECT_NEAR(std::min(s.x1, s.x2), 0.0, 1e-9);
      EXPECT_NEAR(std::max(s.x1, s.x2), 10.0, 1e-9);
      solid.push_back(s.y1);
    } else {
      ++hatch;
      EXPECT_NEAR(std::fabs(s.x2 - s.x1), std::fabs(s.y2 - s.y1), 1e-4);
      EXPECT_GE(std::min(s.x1, s.x2), 20.0 - 1e-9);
    }
  }
  ASSERT_EQ(solid.size(), 50u);
  std::sort(solid.begin(), solid.end());
  for (size_t k = 0; k < solid.size(); ++k) EXPECT_NEAR(solid[k], 0.0001 + 0.2 * double(k), 1e-9);
  EXPECT_EQ(hatch, 4);
}

// Whether a view holds the segment a-b (either way round).
bool has_segment(const ViewOut& o, double ax, double ay, double bx, double by, double tol = 1e-4) {
  for (const segmentinfo& s : o.segs) {
    const bool fwd = std::fabs(s.x1 - ax) < tol && std::fabs(s.y1 - ay) < tol && std::fabs(s.x2 - bx) < tol &&
                     std::fabs(s.y2 - by) < tol;
    const bool back = std::fabs(s.x1 - bx) < tol && std::fabs(s.y1 - by) < tol && std::fabs(s.x2 - ax) < tol &&
                      std::fabs(s.y2 - ay) < tol;
    if (fwd || back) return true;
  }
  return false;
}
// Segments lying wholly inside the box (strokes of a text placed there).
size_t segments_in(const ViewOut& o, double x0, double y0, double x1, double y1) {
  size_t n = 0;
  for (const segmentinfo& s : o.segs)
    n += std::min(s.x1, s.x2) >= x0 && std::max(s.x1, s.x2) <= x1 && std::min(s.y1, s.y2) >= y0 &&
         std::max(s.y1, s.y2) <= y1;
  return n;
}
// The polyline whose points all lie at radius r about (xc, yc), closed.
bool has_circle(const ViewOut& o, double xc, double yc, double r) {
  for (const std::vector<double>& p : o.points) {
    bool on = p.size() >= 8;
    for (size_t k = 0; on && k + 1 < p.size(); k += 2) on = std::fabs(std::hypot(p[k] - xc, p[k + 1] - yc) - r) < 1e-6;
    if (on && std::fabs(p[0] - p[p.size() - 2]) < 1e-6 && std::fabs(p[1] - p[p.size() - 1]) < 1e-6) return true;
  }
  return false;
}

// Views "SY", "S1" to "S3": the symbols made by the kernel's builders.
void check_symbols(const std::vector<ViewOut>& views) {
  const ViewOut& sy = views[7];
  EXPECT_EQ(sy.name, "SY");
  const double h = 3.4641016151377544;  // 4 * sqrt(3) / 2
  // Datum on the x axis picked at (10, 0), side 4, letter "A" above at
  // (20, 10): base, sides, the leader over the bend (10, 10), the letter's
  // strokes and its box; letter "B" below: apex (10, -h).
  for (const double side : {1.0, -1.0}) {
    SCOPED_TRACE(side > 0 ? "letter above" : "letter below");
    EXPECT_TRUE(has_segment(sy, 8, 0, 12, 0));
    EXPECT_TRUE(has_segment(sy, 10, side * h, 8, 0));
    EXPECT_TRUE(has_segment(sy, 10, side * h, 12, 0));
    EXPECT_TRUE(has_segment(sy, 10, side * h, 10, side * 10));
    EXPECT_TRUE(has_segment(sy, 10, side * 10, 20, side * 10));
    EXPECT_GE(segments_in(sy, 16.5, side * 10 - 3.5, 23.5, side * 10 + 3.5), 3u);
    bool box = false;
    for (size_t k = 0; k < sy.polys.size(); ++k)
      box = box || (sy.polys[k].numberpoints == 5 && std::fabs(sy.points[k][0] - 16.5) < 1e-9 &&
                    std::fabs(sy.points[k][1] - (side * 10 + 3.5)) < 1e-9);
    EXPECT_TRUE(box);
  }
  // On the circle of radius 10 about (80, 30) picked outside at (80, 45):
  // the apex lies sqrt(96) + h from the centre, its base an arc of the circle.
  const double apex = 30 + std::sqrt(96.0) + h;
  EXPECT_TRUE(has_segment(sy, 80, apex, 80, 50, 1e-6));
  EXPECT_TRUE(has_segment(sy, 80, 50, 90, 50, 1e-6));
  // Datum target of radius 6 about (120, 20): its circle, the dividing
  // line C +- (6, 0) and the strokes of both texts above and below it.
  EXPECT_TRUE(has_circle(sy, 120, 20, 6));
  EXPECT_TRUE(has_segment(sy, 114, 20, 126, 20));
  EXPECT_GE(segments_in(sy, 114, 20.01, 126, 26), 2u);
  EXPECT_GE(segments_in(sy, 114, 14, 126, 19.99), 2u);
  // The balloon's arrows end on its circle (radius 5 about (40, 60)), the
  // mark's at its lower right attachment point (scale 1.2 at (90, 70)).
  EXPECT_TRUE(has_circle(sy, 40, 60, 5));
  const double r = 5 / std::sqrt(2.0);
  EXPECT_TRUE(has_segment(sy, 25, 45, 40 - r, 60 - r));
  EXPECT_TRUE(has_segment(sy, 110, 55, 90 + 0.16875118 * 25.4, 70 - 0.16535433 * 25.4, 1e-6));

  // Surface textures at (0, 0) along (0, 1), legs 3 and 6.
  const double ly = 5.196152422706632, sy1 = 2.598076211353316;
  const char* names[3] = {"S1", "S2", "S3"};
  for (int k = 0; k < 3; ++k) {
    const ViewOut& o = views[size_t(8 + k)];
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(o.name, names[k]);
    EXPECT_TRUE(has_segment(o, 0, 0, 3, ly));
    EXPECT_TRUE(has_segment(o, 0, 0, -1.5, sy1));
    EXPECT_EQ(has_segment(o, 3, ly, 5, ly), k == 0);            // the extension of 2
    EXPECT_EQ(has_segment(o, -1.5, sy1, 1.5, sy1), k == 1);     // the closing bar
    EXPECT_EQ(has_circle(o, 0, 1.7320508075688772, 0.8660254037844386), k == 2);
    EXPECT_GE(segments_in(o, -3, sy1, 3, sy1 + 4), 3u);  // the slot-0 text at (0, 2.598076)
  }
}

}  // namespace

// The view walk over the loaded sample (either byte order) gives every
// segment and polyline of the three views: colours, width codes and the
// explicit width at the view's scale, line styles, the break line, end
// conditions, circles and arcs flattened by the view's scale, and the hidden
// pieces with own styles 3 and 9 and the model's style; the hidden element
// gives nothing; plain, turned, scaled, mirrored and nested dittos, symbols
// and a part give their copies once each, in the instance's colour.
TEST_F(SampleDrawing, ViewsGiveTheExpectedSegmentsAndPolylines) {
  for (const bool little : {false, true}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    const int32_t m = load(write(little));
    ASSERT_NE(m, 0);
    ASSERT_EQ(C_mltmi_miactv(m), 0);
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
    check_views(walk_views());
    QDIMPORT_freeall();
    ASSERT_EQ(C_mltmi_miclos(m), 0);
  }
}

// A general spline of three bays carrying end-condition data in the old
// single-precision form (record 1501): after a load (either byte order) it
// holds angle data 5300 of 20 words, scales 5302 and the z offset 5303, the
// old record is gone, and its bays are those that were written.
TEST_F(SampleDrawing, OldSplineEndDataIsConvertedOnLoad) {
  for (const bool little : {false, true}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    mkdrawing::Options opt;
    opt.little = little;
    std::string error;
    const int32_t m = mkdrawing::build_model(opt, &error);
    ASSERT_NE(m, 0) << error;
    ASSERT_EQ(C_mltmi_miactv(m), 0);
    std::vector<double> d = {1, 0, 3, 1};
    for (int k = 0; k < 3; ++k) d.insert(d.end(), {20.0 * k, 80, 20, 5, 1, 0, 1, 0, 20, -5});
    d.insert(d.end(), {60, 80});
    std::vector<int32_t> w(d.size() * 2);
    std::memcpy(w.data(), d.data(), d.size() * 8);
    w.insert(w.end(), {0, 0});
    int32_t hd[8] = {15, 0, 1, 1, 0, 3, 0, 0}, name = 0, err = -1;
    ELMPTR sp{};
    C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &sp, &err);
    ASSERT_EQ(err, 0);
    const float old[11] = {20, 20, 20, 0.1f, 1.1f, 0.2f, 1.2f, 0.3f, 1.3f, 0.4f, 1.4f};
    int32_t ow[11];
    std::memcpy(ow, old, sizeof ow);
    ASSERT_EQ(C_mgrpl_repadta(sp, 1, 1501, 11, ow), 0);
    double bays_before[3][12];
    for (int k = 0; k < 3; ++k) C_splin_getbay(sp, k + 1, bays_before[k]);
    const std::string path = home_ + "/OLDSPL.VGD";
    ASSERT_NO_FATAL_FAILURE(write_file(m, opt, path));
    const int32_t lm = load(path);
    ASSERT_NE(lm, 0);
    const ELMPTR e{lm, sp.hp};
    int32_t len = 0, buf[64];
    EXPECT_EQ(C_mgqry_retadta(e, 64, 1, 5300, &len, buf), 0);
    EXPECT_EQ(len, 20);
    double first[2];
    std::memcpy(first, buf, sizeof first);
    EXPECT_EQ(first[0], double(0.1f));
    EXPECT_EQ(first[1], double(1.1f));
    EXPECT_EQ(C_mgqry_retadta(e, 64, 1, 5302, &len, buf), 0);
    EXPECT_EQ(len, 6);
    EXPECT_EQ(C_mgqry_retadta(e, 64, 1, 5303, &len, buf), 0);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(C_mgqry_retadta(e, 64, 1, 1501, &len, buf), 1);
    for (int k = 0; k < 3; ++k) {
      double bay[12];
      C_splin_getbay(e, k + 1, bay);
      EXPECT_EQ(std::memcmp(bay, bays_before[k], sizeof bay), 0) << k;
    }
    ASSERT_EQ(C_mltmi_miclos(lm), 0);
  }
}

// ---- the whole road ------------------------------------------------------------------

// The sample drawing the build wrote, with the local store server
// registered: opened through the drafting-file access, its drawing
// information (name, last-change date, title) and the records of its three
// views; then imported by vghost with the plug-in.
class SampleRoad : public SampleDrawing {
 protected:
  void SetUp() override {
    SampleDrawing::SetUp();
    file_ = home_ + "/files/sample.VGD";
    ASSERT_EQ(run_shell("mkdir -p '" + home_ + "/files' && cp '" + VG_SAMPLE_DRAWING + "' '" + file_ + "'"), 0);
    ASSERT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so"), "");
  }
  int vghost(const std::string& args) {
    const int rc = run_shell(VG_BIN_DIR + "/vghost " + args + " >'" + home_ + "/vghost.txt' 2>&1");
    out_ = read_file(home_ + "/vghost.txt");
    return rc;
  }
  std::string file_, out_;
};

TEST_F(SampleRoad, DraftFileAccessGivesTheSampleViews) {
  int32_t mno = -1, count = -1;
  drawinginfo first{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file_.c_str(), &mno, &count, &first), 1);
  EXPECT_EQ(mno, 0);
  EXPECT_EQ(count, 0);
  drawinginfo info{};
  ASSERT_EQ(QDIMPORT_GetFirstDrawinginfo(file_.c_str(), &info), 1);
  EXPECT_STREQ(info.drawingPNFN, "sample");
  EXPECT_EQ(info.modelno, 1);
  EXPECT_STREQ(info.year, "2026");
  EXPECT_STREQ(info.mon, "12");
  EXPECT_STREQ(info.day, "14");
  EXPECT_STREQ(info.info, mkdrawing::kSampleTitle);
  EXPECT_EQ(UNITS.upi, 25.4);
  check_views(walk_views());
  int32_t next = -1;
  EXPECT_EQ(QDIMPORT_GetNextDrawing(file_.c_str(), 1, &next, &info), 0);
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
}

TEST_F(SampleRoad, VghostImportsTheSample) {
  ASSERT_EQ(vghost("register " + VG_BIN_DIR + "/libVortagraph.so"), 0) << out_;
  const std::string dump = home_ + "/dump.txt", svg = home_ + "/sample.svg";
  ASSERT_EQ(vghost("import '" + file_ + "' --dump '" + dump + "' --svg '" + svg + "'"), 0) << out_;
  EXPECT_NE(out_.find("11 view(s)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("41 segment(s), 5 polyline(s)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("10 segment(s), 4 polyline(s)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("10 segment(s), 2 polyline(s)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("0 segment(s), 9 polyline(s)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("62 segment(s), 0 polyline(s)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("22 segment(s), 10 polyline(s)"), std::string::npos) << out_;  // the instances' copies
  EXPECT_NE(out_.find("5 segment(s), 9 polyline(s)"), std::string::npos) << out_;  // the hidden-line part
  EXPECT_NE(out_.find("104 segment(s), 10 polyline(s)"), std::string::npos) << out_;  // the symbols
  EXPECT_NE(out_.find("68 segment(s), 0 polyline(s)"), std::string::npos) << out_;    // surface textures
  EXPECT_NE(out_.find("21 segment(s), 0 polyline(s)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("71 segment(s), 1 polyline(s)"), std::string::npos) << out_;
  const std::string text = read_file(dump);
  size_t segs = 0, polys = 0;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    segs += l.rfind("SEG ", 0) == 0;
    polys += l.rfind("PLY ", 0) == 0;
  }
  EXPECT_EQ(segs, 61u + 62u + 22u + 5u + 104u + 68u + 21u + 71u);
  EXPECT_EQ(polys, 20u + 10u + 9u + 11u);
  // The part with hidden pieces reaches the host stretch by stretch, each
  // once: the seventh view's records.
  size_t seventh = 0;
  for (int k = 0; k < 7; ++k) seventh = text.find("VIEW ", seventh + 1);
  const std::string hp = text.substr(seventh, text.find("VIEW ", seventh + 1) - seventh);
  for (const char* rec : {" 0 0 4 0\n", " 4 0 6 0\n", " 6 0 10 0\n", " 0 -10 4 -10\n", " 6 -10 10 -10\n",
                          " 3 0 0 10 0 10 5\n", " 3 10 5 10 10 15 10\n", " 3 15 10 20 10 20 20\n"}) {
    const size_t at = hp.find(rec);
    EXPECT_NE(at, std::string::npos) << rec;
    EXPECT_EQ(hp.find(rec, at + 1), std::string::npos) << rec;
  }
  EXPECT_EQ(hp.find(" 4 -10 6 -10\n"), std::string::npos);
  const std::string picture = read_file(svg);
  EXPECT_NE(picture.find("<svg"), std::string::npos);
  // Every segment is drawn, the hatching of the area fills among them.
  size_t lines = 0;
  for (size_t at = picture.find("<line "); at != std::string::npos; at = picture.find("<line ", at + 1)) ++lines;
  EXPECT_EQ(lines, segs);
  EXPECT_NE(picture.find("<line x1=\"0\" y1=\"0.2001"), std::string::npos);  // a hatch line
}

namespace {

// Elements of the damaged instances, stored in the current owner.
ELMPTR store_words(int32_t type, int32_t sub, std::vector<int32_t> w, int32_t style = 1) {
  int32_t hd[8] = {type, sub, 1, style, 0, 5, 0, 0}, name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << type;
  return p;
}
ELMPTR store_line(double x1, double y1, double x2, double y2) {
  const double len = std::hypot(x2 - x1, y2 - y1), A = -(y2 - y1) / len, B = (x2 - x1) / len;
  const double d[5] = {A, B, A * x1 + B * y1, x1 * B - y1 * A, x2 * B - y2 * A};
  std::vector<int32_t> w(10);
  std::memcpy(w.data(), d, sizeof d);
  return store_words(2, 0, w);
}
ELMPTR store_instance(int32_t type, int32_t sub, double x, double y, int32_t ref) {
  const double d[5] = {x, y, 1, 0, 1};
  std::vector<int32_t> w(10);
  std::memcpy(w.data(), d, sizeof d);
  w.insert(w.end(), {0, ref});
  return store_words(type, sub, w, 0);
}
// An owner with empty class chains entered in its counted directory list.
ELMPTR store_owner(int32_t type, int32_t sub, int32_t words, int32_t list_type) {
  const int32_t header[8] = {type, sub, 0, 0, 0, 0, 0, 0};
  ELMPTR d{}, list{};
  EXPECT_EQ(C_mgcrt_stodata(header, words, &d), 0);
  const int32_t a = vgk_h4(d.hp + HW_DATA1) + 2;
  for (int32_t k = 0; k < 24; ++k) (void)vgk_d4_put(a + k, d.hp);
  EXPECT_EQ(C_meqry_getmdlh(list_type, &list), 0);
  const int32_t n = vgk_payload(list.hp, 0) + 1;
  int32_t at = 0;
  if (n > C_mgqry_getdleng(list) - 1) { EXPECT_EQ(C_mgcrt_expdata(2, list, 1, n, &at), 0); }
  (void)vgk_d4_put(vgk_h4(list.hp + HW_DATA1) + 2 + n, d.hp);
  (void)vgk_d4_put(vgk_h4(list.hp + HW_DATA1) + 2, n);
  return d;
}

}  // namespace

// Instances that cannot be broken up, in the sample's first view: a symbol
// with no definition, a part of kind 30, a ditto naming no element, a ditto
// of a detail that holds a ditto of itself, and a part whose holder holds a
// ditto of a detail holding that part. vghost imports the file, exit 0: the
// views give exactly the records of the sample, nothing of those instances.
TEST_F(SampleRoad, VghostImportsInstancesThatCannotBeBrokenUpAsNothing) {
  mkdrawing::Options opt;
  std::string error;
  const int32_t m = mkdrawing::build_model(opt, &error);
  ASSERT_NE(m, 0) << error;
  const ELMPTR self = store_owner(ELM_DETAIL, 0, 30, ELM_DETAIL_LIST);
  MODEL.mcurd = self.hp;
  store_line(0, 0, 5, 0);
  store_instance(ELM_DITTO, 0, 1, 1, self.hp);
  const ELMPTR loop = store_owner(ELM_DETAIL, 0, 30, ELM_DETAIL_LIST);
  const ELMPTR holder = store_owner(ELM_PART_HOLDER, 10, 33, ELM_PARTS_LIST);
  MODEL.mcurd = holder.hp;
  store_instance(ELM_DITTO, 0, 0, 0, loop.hp);
  MODEL.mcurd = loop.hp;
  store_instance(ELM_PART, 10, 0, 0, holder.hp);
  const ELMPTR kind30 = store_owner(ELM_PART_HOLDER, 30, 33, ELM_PARTS_LIST);
  MODEL.mcurd = kind30.hp;
  store_line(0, 0, 5, 0);
  MODEL.mcurd = 0;
  MODEL.mcurv = 49;
  store_instance(ELM_SYMBOL, 0, 50, 50, 7);
  store_instance(ELM_PART, 30, 60, 60, kind30.hp);
  store_instance(ELM_DITTO, 0, 70, 70, 999999);
  store_instance(ELM_DITTO, 0, 80, 80, self.hp);
  store_instance(ELM_PART, 10, 90, 90, holder.hp);
  ASSERT_NO_FATAL_FAILURE(write_file(m, opt, file_));

  ASSERT_EQ(vghost("register " + VG_BIN_DIR + "/libVortagraph.so"), 0) << out_;
  const std::string dump = home_ + "/dump.txt";
  ASSERT_EQ(vghost("import '" + file_ + "' --dump '" + dump + "'"), 0) << out_;
  EXPECT_NE(out_.find("11 view(s)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("41 segment(s), 5 polyline(s)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("22 segment(s), 10 polyline(s)"), std::string::npos) << out_;
  size_t segs = 0;
  std::istringstream in(read_file(dump));
  for (std::string l; std::getline(in, l);) segs += l.rfind("SEG ", 0) == 0;
  EXPECT_EQ(segs, 61u + 62u + 22u + 5u + 104u + 68u + 21u + 71u);  // the symbol views as in the sample
}

// A ditto of a detail holding a line and a part of kind 30, in the sample's
// first view. The break-up copies the line into the view and the part by
// the part transfer (a new holder of kind 30 with its own copy of the
// holder's line); the copy stays a part and gives the host no record. In
// process the loaded model shows the transfer; vghost receives the line
// once and nothing of the part.
TEST_F(SampleRoad, VghostImportsADittoHoldingAKindThirtyPart) {
  mkdrawing::Options opt;
  std::string error;
  const int32_t m = mkdrawing::build_model(opt, &error);
  ASSERT_NE(m, 0) << error;
  const ELMPTR kind30 = store_owner(ELM_PART_HOLDER, 30, 33, ELM_PARTS_LIST);
  MODEL.mcurd = kind30.hp;
  store_line(0, 0, 3, 3);
  const ELMPTR d = store_owner(ELM_DETAIL, 0, 30, ELM_DETAIL_LIST);
  MODEL.mcurd = d.hp;
  store_line(0, 0, 5, 0);
  const ELMPTR part = store_instance(ELM_PART, 30, 0, 0, kind30.hp);
  (void)vgk_d4_put(vgk_h4(kind30.hp + HW_DATA1) + 2 + 30, part.hp);
  MODEL.mcurd = 0;
  MODEL.mcurv = 49;
  store_instance(ELM_DITTO, 0, 70, 70, d.hp);
  (void)vgk_d4_put(vgk_h4(d.hp + HW_DATA1) + 2 + 26, 1);
  ASSERT_NO_FATAL_FAILURE(write_file(m, opt, file_));

  auto count = [](const std::vector<segmentinfo>& segs, double x1, double y1, double x2, double y2) {
    size_t n = 0;
    for (const segmentinfo& s : segs)
      n += std::fabs(s.x1 - x1) < 1e-9 && std::fabs(s.y1 - y1) < 1e-9 && std::fabs(s.x2 - x2) < 1e-9 &&
           std::fabs(s.y2 - y2) < 1e-9;
    return n;
  };
  int32_t mno = -1, n = -1;
  drawinginfo first{};
  ASSERT_EQ(QDIMPORT_OpenDraftFile(file_.c_str(), &mno, &n, &first), 1);
  const std::vector<ViewOut> views = walk_views();
  ASSERT_EQ(views.size(), 11u);
  EXPECT_EQ(views[0].segs.size(), 42u);
  EXPECT_EQ(count(views[0].segs, 70, 70, 75, 70), 1u);
  EXPECT_EQ(count(views[0].segs, 70, 70, 73, 73), 0u);
  // The loaded model: the transferred holder of kind 30 beside the file's,
  // holding its own line, named by a part of kind 30 in the first view.
  ASSERT_EQ(C_mltmi_micrnt(MD.amno), 0);
  std::vector<int32_t> holders;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (C_mgqry_getgt(ELMPTR{MD.amno, hp}) == ELM_PART_HOLDER && C_mgqry_getsgt(ELMPTR{MD.amno, hp}) == 30)
      holders.push_back(hp);
  ASSERT_EQ(holders.size(), 2u);
  size_t copies = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{MD.amno, hp};
    if (C_mgqry_getgt(p) != ELM_PART || C_mgqry_getsgt(p) != 30 || vgk_h4(hp + HW_VIEW) != 49) continue;
    ++copies;
    const int32_t h = vgk_payload(hp, 11);
    EXPECT_NE(h, kind30.hp) << "the copy names a holder of its own";
    EXPECT_TRUE(h == holders[0] || h == holders[1]);
    const int32_t a = vgk_h4(h + HW_DATA1);
    size_t lines = 0;
    for (int32_t c = 0; c < 8; ++c)
      for (int32_t e = vgk_d4(a + 2 + 3 * c); e != h && e != 0; e = vgk_h4(e + HW_DOWN))
        lines += C_mgqry_getgt(ELMPTR{MD.amno, e}) == ELM_LINE;
    EXPECT_EQ(lines, 1u);
  }
  EXPECT_EQ(copies, 1u);
  EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);

  ASSERT_EQ(vghost("register " + VG_BIN_DIR + "/libVortagraph.so"), 0) << out_;
  const std::string dump = home_ + "/dump.txt";
  ASSERT_EQ(vghost("import '" + file_ + "' --dump '" + dump + "'"), 0) << out_;
  EXPECT_NE(out_.find("42 segment(s), 5 polyline(s)"), std::string::npos) << out_;
  const std::string text = read_file(dump);
  EXPECT_EQ(text.find(" 70 70 73 73\n"), std::string::npos);
  const size_t at = text.find(" 70 70 75 70\n");
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(text.find(" 70 70 75 70\n", at + 1), std::string::npos);
}

// ---- the command line ------------------------------------------------------------------

// The generated drawing of the benchmarks, written by the program: one view
// with the lines and arcs asked for, every 100th with a hidden piece of own
// style 3; bad command lines and unwritable files fail with their statuses.
TEST_F(SampleDrawing, ProgramWritesTheGeneratedDrawing) {
  const std::string out = home_ + "/BULK.VGD";
  const std::string tool = VG_BIN_DIR + "/mkdrawing";
  ASSERT_EQ(run_shell(tool + " --little --lines 250 --arcs 120 --name BULKTEST '" + out + "'"), 0);
  const std::vector<uint8_t> f = [&] {
    std::ifstream in(out, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  DWGV3_LAYOUT lay{};
  ASSERT_EQ(dwgv3_read_layout(f.data(), uint32_t(f.size()), &lay), 0);
  EXPECT_EQ(lay.mode, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[40]), 8), "BULKTEST");

  const int32_t m = load(out);
  ASSERT_NE(m, 0);
  ASSERT_EQ(C_mltmi_miactv(m), 0);
  UNITS.upi = 25.4;
  UNITS.toler = 0.001;
  UNITS.abstol = 5e-05;
  const std::vector<ViewOut> views = walk_views();
  ASSERT_EQ(views.size(), 1u);
  const ViewOut& v = views[0];
  EXPECT_EQ(v.segs.size(), 250u + 2 * 2);   // lines 99 and 199: three stretches each
  EXPECT_EQ(v.polys.size(), 120u + 2);      // arc 99, a full circle: three stretches
  ASSERT_GE(v.segs.size(), 3u);
  const segmentinfo& s0 = v.segs[0];
  EXPECT_NEAR(s0.x1, 0.0, 1e-12);
  EXPECT_NEAR(s0.y1, 0.0, 1e-12);
  EXPECT_NEAR(s0.x2, 10.0, 1e-12);
  EXPECT_NEAR(s0.y2, 1.0, 1e-12);
  EXPECT_EQ(s0.thickness, 0.0);
  EXPECT_EQ(s0.stipple, 1);
  EXPECT_NEAR(v.segs[1].thickness, 0.18, 1e-12);
  EXPECT_EQ(v.segs[1].stipple, 3);
  size_t hidden = 0;
  for (const segmentinfo& s : v.segs) hidden += s.stipple == 3;
  // Lines 1, 4, ..., 247 in style 3 (83), two more stretches of line 199, the
  // hidden piece of line 99.
  EXPECT_EQ(hidden, 83u + 2 + 1);
  QDIMPORT_freeall();
  ASSERT_EQ(C_mltmi_miclos(m), 0);

  for (const char* bad : {"", "--lines -1 x.VGD", "--lines 5", "--arcs 1x y.VGD", "--bogus z.VGD", "a.VGD b.VGD",
                          "--name ABCDEFGHIJKLMNOPQRSTU n.VGD"})
    EXPECT_EQ(run_shell("cd '" + home_ + "' && " + tool + " " + bad + " 2>/dev/null"), 2) << bad;
  EXPECT_EQ(run_shell(tool + " '" + home_ + "/missing/dir/X.VGD' 2>/dev/null"), 1);
}
