// Shared set-up of the converter tests: a private VG_HOME (releasing the
// record lists deletes work files on drive C), an empty model with its view
// and colour table, element builders with full header records, hidden-line
// data, and the records the converters appended.
#pragma once
#include "../elements/store_fixture.h"
#include "qdconvert.h"
#include "qdimport.h"
#include "../../support/import_records.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct Piece {
  double s, e;
  int32_t code;  // style code word: 10000 + s for an own hidden style
};

struct Seg {
  double x1, y1, x2, y2;
  int32_t stipple;
};

struct Poly {
  std::vector<double> xy;  // pairs
  int32_t stipple;
  size_t n() const { return xy.size() / 2; }
  double x(size_t i) const { return xy[2 * i]; }
  double y(size_t i) const { return xy[2 * i + 1]; }
};

class ConvertModel : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VG_TEST_TMP");
    const std::string dir = base ? base : "/tmp";
    std::system(("mkdir -p '" + dir + "'").c_str());
    home_ = dir + "/qdconvert.XXXXXX";
    ASSERT_NE(mkdtemp(home_.data()), nullptr);
    setenv("VG_HOME", home_.c_str(), 1);
    model_ = open_empty_model();
    ASSERT_NE(model_, 0);
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
    QDIMPORT_freeall();
  }
  void TearDown() override { QDIMPORT_freeall(); }

  // An element of the active model with the given header record words.
  ELMPTR element(int32_t type, const std::vector<double>& data, int32_t style = 0, int32_t end1 = 0,
                 int32_t end2 = 0, int32_t sub = 0) {
    int32_t hd[8] = {type, sub, 1, style, 0, 1, end1, end2};
    std::vector<int32_t> words(data.size() * 2);
    std::memcpy(words.data(), data.data(), data.size() * sizeof(double));
    int32_t name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(words.size()), words.data(), &name, &p, &err);
    EXPECT_EQ(err, 0);
    return p;
  }
  ELMPTR line(double t1, double t2, int32_t style = 0, int32_t end1 = 0, int32_t end2 = 0) {
    return element(2, {0.0, 1.0, 0.0, t1, t2}, style, end1, end2);  // the x-axis, point (t, 0)
  }
  ELMPTR arc(double xc, double yc, double r, double a1, double a2, int32_t style = 0) {
    return element(3, {xc, yc, r, a1, a2}, style);
  }

  // Hidden pieces of lines and arcs: sub-block 5101 with 6-word records.
  static void set_pieces(ELMPTR e, const std::vector<Piece>& pieces, int32_t count = -1) {
    std::vector<int32_t> w(1 + 6 * pieces.size());
    w[0] = count < 0 ? int32_t(pieces.size()) : count;
    for (size_t i = 0; i < pieces.size(); ++i) {
      int32_t* r = &w[1 + 6 * i];
      r[1] = pieces[i].code;
      std::memcpy(r + 2, &pieces[i].s, sizeof(double));
      std::memcpy(r + 4, &pieces[i].e, sizeof(double));
    }
    ASSERT_EQ(C_mgrpl_repadta(e, 1, QD_HD_PIECES, int32_t(w.size()), w.data()), 0);
  }
  void set_model_style(std::vector<int32_t> words) {
    ASSERT_EQ(C_mgrpl_repadta(ELMPTR{model_, 1}, 1, QD_HD_MODEL_STYLE, int32_t(words.size()), words.data()), 0);
  }

  // Scale of the model's view (the current view of a new model).
  void set_view_scale(double scale) {
    C_mltmi_micrnt(model_);
    double ax[5];
    int32_t vord = 0;
    C_meqry_getax(&vord, ax);
    const int32_t axis = MODEL.curaxp != 0 ? MODEL.curaxp : vgk_payload(MODEL.mcurv, 24);
    ASSERT_NE(axis, 0);
    ASSERT_EQ(vgk_d8_put(vgk_h4(axis + HW_DATA1) + 2 + 8, scale), 1);
    C_meqry_getax(&vord, ax);
    ASSERT_EQ(ax[4], scale);
  }

  static std::vector<Seg> segments() {
    std::vector<Seg> out;
    for (const segmentinfo& n : vgsupport::all_segments()) out.push_back({n.x1, n.y1, n.x2, n.y2, n.stipple});
    return out;
  }
  static std::vector<Poly> polylines() {
    std::vector<Poly> out;
    for (const polylineinfo& n : vgsupport::all_polylines())
      out.push_back({std::vector<double>(n.points, n.points + 2 * n.numberpoints), n.stipple});
    return out;
  }

  // The element pointer as the converters take it: int32[2].
  struct Ptr {
    int32_t v[2];
    operator const int32_t*() const { return v; }
  };
  static Ptr P(ELMPTR e) { return Ptr{{e.mno, e.hp}}; }

  std::string home_;
  int32_t model_ = 0;
};
