// Version-2 drawings: loaded from files written by v2fix.h into a version-3
// model (single, double and extended forms), the image manager and its
// limits, the element conversions and repairs, and damaged files.
#include "dwgfile.h"
#include "dwgfix.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "v2fix.h"
#include "v2v3.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <cstring>
#include <vector>

namespace {

using v2fix::Drawing;

double pd(int32_t hp, int32_t k) { return vgk_d8(int64_t(vgk_h4(hp + HW_DATA1)) + 2 + 2 * k); }

// Every header of the current model of generic type gt.
std::vector<int32_t> of_type(int32_t gt) {
  std::vector<int32_t> hps;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (vgk_elm_type(hp) == gt && vgk_h4(hp + HW_DATA1) > 0) hps.push_back(hp);
  return hps;
}

class V2Load : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string home = dwgfix::tmp_path("home");
    setenv("VG_HOME", home.c_str(), 1);
    V2V3MD.v2_vgsize_val = 64;
    C_sgldbl_chgmdtyp(3);
    C_V2_mdlint();
    C_V2_miinit();
    C_V2_mifkfl();
  }
  void TearDown() override {
    for (int32_t m : opened_) C_mltmi_miclos(m);
  }
  int32_t load(Drawing& d, int32_t* m, const std::string& name = "v2.dwg") {
    return load_bytes(d.bytes(), m, name);
  }
  int32_t load_bytes(const std::vector<uint8_t>& b, int32_t* m, const std::string& name = "v2.dwg") {
    const std::string p = dwgfix::tmp_path(name);
    EXPECT_TRUE(dwgfix::write_file(p, b));
    *m = 0;
    const int32_t st = C_V2_miload(0, "", "", "", "", p.c_str(), m);
    if (*m) opened_.push_back(*m);
    return st;
  }
  std::vector<int32_t> opened_;
};

// ---- the loaded model ----------------------------------------------------------

struct Form {
  const char* name;
  bool dbl, extended;
  int32_t kind;  // recorded model kind
};

TEST_F(V2Load, LinesAndArcsReachTheModelInEveryForm) {
  for (const Form f : {Form{"single", false, false, 1}, Form{"double", true, false, 1},
                       Form{"extended", true, true, 2}, Form{"extended single", false, true, 2}}) {
    SCOPED_TRACE(f.name);
    Drawing d(f.dbl);
    d.extended = f.extended;
    const uint16_t l1 = d.line(0, 0, 100, 0);
    const uint16_t l2 = d.line(0, 10, 50, 60, 3, 2, f.extended ? 1 : 0);  // style 3: 101; area 2 when extended
    d.arc(5, 5, 2, 0, 6.2831850);
    int32_t m = 0;
    ASSERT_EQ(load(d, &m), 0);
    ASSERT_NE(m, 0);
    EXPECT_EQ(MD.cmno, m);
    EXPECT_EQ(V2V3MDX.sgl_dbl[m - 1], f.kind);
    EXPECT_EQ(C_V2_micmno(), 0) << "the version-2 image is closed after the load";

    const auto lines = of_type(2);
    ASSERT_EQ(lines.size(), 2u);
    // Model version 0: pointers from 31 on map to 2 hp + 23.
    EXPECT_EQ(lines[0], 2 * l1 + 23);
    EXPECT_EQ(lines[1], 2 * l2 + 23);
    EXPECT_NEAR(pd(lines[0], 0), 0.0, 1e-6);
    EXPECT_NEAR(pd(lines[0], 1), 1.0, 1e-6);
    EXPECT_NEAR(pd(lines[0], 4), 100.0, 1e-4);
    EXPECT_NEAR(pd(lines[1], 3) - pd(lines[1], 4), -std::hypot(50, 50), 1e-3);
    EXPECT_EQ(vgk_h4(lines[0] + HW_VIEW), 49);
    EXPECT_EQ(vgk_h4(lines[0] + HW_STYCOL) & 0xFFFF, 0) << "style 1 of a width-1 line becomes 0";
    EXPECT_EQ(vgk_h4(lines[1] + HW_STYCOL) & 0xFFFF, 101);
    EXPECT_EQ(vgk_h4(lines[0] + HW_STATUS) & 1, 1) << "shown";

    const auto arcs = of_type(3);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(pd(arcs[0], 2), 2.0, 1e-6);
    EXPECT_EQ(pd(arcs[0], 4), 6.283185307179586) << "an end angle near 2 pi becomes 2 pi exactly";

    // The view's class chain of lines leads from the first to the second.
    const int32_t view = vgk_h4(13 + HW_DATA1) + 3;  // view list: {id, view}
    EXPECT_EQ(vgk_d4(view), 49);
    const int32_t vb = vgk_h4(49 + HW_DATA1);
    EXPECT_EQ(vgk_d4(vb + 2 + 3), lines[0]);
    EXPECT_EQ(vgk_d4(vb + 2 + 4), lines[1]);
    EXPECT_EQ(vgk_h4(lines[0] + HW_DOWN), lines[1]);
    EXPECT_EQ(vgk_h4(lines[1] + HW_DOWN), 49);

    // Structure elements version 2 lacks, at their fixed places.
    EXPECT_EQ(vgk_elm_type(61), ELM_PARTS_LIST);
    EXPECT_EQ(vgk_payload(61, 0), 0) << "no placed part";
    EXPECT_EQ(vgk_elm_type(73), 3300);
    // Units survive the precision conversion exactly.
    EXPECT_EQ(vgk_d8(vgk_h4(1 + HW_DATA1) + 3), 25.4);
  }
}

TEST_F(V2Load, PlacedPartGetsItsHolder) {
  Drawing d(true);
  std::vector<int32_t> part = d.reals({1, 2, 0, 1, 1});  // ten words of position
  part.resize(19, 0);
  std::memcpy(&part[11], "PART-NAME", 9);              // bytes 48..79
  d.add(2010, 0, part, 6);
  int32_t m = 0;
  ASSERT_EQ(load(d, &m), 0);
  const auto parts = of_type(2003);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(vgk_elm_subtype(parts[0]), 30);
  EXPECT_EQ(vgk_payload(61, 0), 1);
  const int32_t holder = vgk_payload(61, 1);
  EXPECT_EQ(vgk_elm_type(holder), ELM_PART_HOLDER);
  EXPECT_EQ(vgk_elm_subtype(holder), 30);
  EXPECT_EQ(vgk_payload(parts[0], 11), holder) << "the part names its holder";
  const int32_t axis = vgk_payload(holder, 12);
  EXPECT_EQ(vgk_elm_type(axis), 2000);
  EXPECT_EQ(vgk_payload(holder, 30), parts[0]) << "the holder names its part";
  EXPECT_DOUBLE_EQ(pd(axis, 0), 1.0);
  EXPECT_DOUBLE_EQ(pd(axis, 1), 2.0);
  int32_t err = 1;
  C_mgqry_ptrchk(ELMPTR{m, holder}, &err);
  EXPECT_EQ(err, 0);
}

TEST_F(V2Load, DrawingHeaderCarriesOver) {
  Drawing d(true);
  std::memcpy(d.rec.txtar1, "TITLE", 5);
  d.rec.pltflg = 0;
  d.rec.pltscl = 3;
  int32_t m = 0;
  ASSERT_EQ(load(d, &m), 0);
  char title[100] = {};
  C_mltmi_drmtxt(0, m, title);
  EXPECT_EQ(std::string(title, 5), "TITLE");
  char u[8], t[4], y[8], a[3];
  C_mltmi_drmlog(0, m, 0, u, t, y, a);
  EXPECT_EQ(std::string(y, 5), "20641") << "year 64 is 2064";
  C_mltmi_drmlog(0, m, 1, u, t, y, a);
  EXPECT_EQ(std::string(y, 5), "19650") << "year 65 is 1965";
  // Without the plot flag: scale 0, note value 1, a blank name.
  EXPECT_EQ(pd(73, 3), 0.0);
  EXPECT_EQ(pd(73, 5 + 0), 0.0);
  EXPECT_EQ(pd(73, 6), 1.0);
}

// ---- pointer mapping and limits -------------------------------------------------

TEST_F(V2Load, HeaderPointersMapByModelVersion) {
  MODEL_V2.munint = 6001;
  struct Case {
    int32_t ver, hp, want;
  } cases[] = {{0, 25, 49}, {0, 31, 85}, {0, 37, 97}, {1, 31, 61}, {2, 31, 61}, {1, 0, 0},
               {1, 6007, 0} /* past munint */, {1, 32, 0} /* not a header */};
  for (const Case& c : cases) {
    MDCVT.model_ver = c.ver;
    EXPECT_EQ(C_cvt_ptr(1, c.hp), c.want) << c.ver << " " << c.hp;
  }
  MDCVT.model_ver = 0;
}

TEST_F(V2Load, ConfiguredSizeGivesTheLimits) {
  C_sgldbl_chgmdtyp(1);
  struct Case {
    int32_t size, h, d;
  } cases[] = {{16, 14336, 16384}, {17, 17408, 17408}, {0, 65000, 65000}, {65, 65000, 65000}, {64, 65000, 65000}};
  for (const Case& c : cases) {
    V2V3MD.v2_vgsize_val = c.size;
    C_V2_mdlint();
    EXPECT_EQ(MODEL_V2.mhamax, c.h) << c.size;
    EXPECT_EQ(MODEL_V2.mdamax, c.d) << c.size;
  }
  // Under model type 3 the image limits are 65000 whatever the size.
  C_sgldbl_chgmdtyp(3);
  V2V3MD.v2_vgsize_val = 16;
  C_V2_mdlint();
  EXPECT_EQ(MODEL_V2.mhamax, 65000);
  V2V3MD.v2_vgsize_val = 64;
}

TEST_F(V2Load, CompatibilityFlags) {
  struct Case {
    uint8_t f[6];
    int16_t want;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, 0},
      {{0x20, 0, 0, 0, 0, 0}, 1},      // byte 0, j = 2: used
      {{0x30, 0, 0, 0, 0, 0}, 2},      // byte 0, j = 2: used and unreadable
      {{0xC0, 0, 0, 0, 0, 0}, 0},      // byte 0, j = 0: not checked
      {{0, 0xFF, 0, 0, 0, 0}, 0},      // byte 1: nothing checked
      {{0, 0, 0x0C, 0, 0, 0}, 2},      // byte 2, j = 4
      {{0, 0, 0xC0, 0, 0, 0}, 0},      // byte 2, j = 0: not checked
      {{0, 0, 0, 0xC0, 0, 0}, 2},      // byte 3, j = 0
      {{0, 0, 0, 0x80, 0, 0x02}, 1},   // used only
  };
  for (const Case& c : cases) EXPECT_EQ(C_V2_drmfck2(c.f), c.want);
}

// ---- image manager ----------------------------------------------------------------

TEST_F(V2Load, ImageManager) {
  int16_t a = 0, b = 0;
  ASSERT_EQ(C_V2_miopen(5, 3, 1, 1, 100, 100, 1, &a), 0);
  EXPECT_EQ(C_V2_miopen(5, 3, 1, 1, 100, 100, 1, &b), 1) << "an open identifier";
  ASSERT_EQ(C_V2_miopen(6, 3, 1, 1, 100, 100, 1, &b), 0);
  EXPECT_NE(a, b);
  ASSERT_EQ(C_V2_micrnt(a), 0);
  C_V2_initm();
  V2PTR axis{a, 31};
  int32_t got[4] = {9, 9, 9, 9};
  C_V2_retrve_l(axis, 4, 0, got);
  double x[5];
  C_V2_retrve(axis, 5, 0, x);
  EXPECT_EQ(x[2], 1.0);
  // Reads past the block come back as zeros; writes past it do nothing.
  C_V2_retrve_l(axis, 4, 9, got);
  EXPECT_EQ(got[0], vgk_v2_word(1, int32_t(uint32_t(vgk_v2_word(0, 34)) >> 16) + 10));
  EXPECT_EQ(got[1], 0);
  const int32_t w = 77;
  C_V2_mikind(5, 1, 1);  // active: writable
  C_V2_replce_l(axis, 1, 10, &w);
  EXPECT_NE(vgk_v2_word(1, int32_t(uint32_t(vgk_v2_word(0, 34)) >> 16) + 11), 77);
  C_V2_replce_l(axis, 1, 9, &w);
  EXPECT_EQ(vgk_v2_word(1, int32_t(uint32_t(vgk_v2_word(0, 34)) >> 16) + 10), 77);
  int32_t err = 1;
  C_V2_ptrchk(axis, &err);
  EXPECT_EQ(err, 0);
  C_V2_ptrchk(V2PTR{a, 32}, &err);
  EXPECT_EQ(err, 1);
  // A new element goes to a free header with a cleared block.
  const uint16_t h[8] = {2, 0, 1, 1, 1, 0, 0, 0};
  V2PTR e{};
  ASSERT_EQ(C_V2_stodata(h, 11, &e), 0);
  EXPECT_EQ(e.hp, 43);
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  C_V2_gethdr(e, &gt, &sgt, &sho, &len);
  EXPECT_EQ(gt, 2);
  EXPECT_EQ(sho, 1);
  EXPECT_EQ(len, 10);
  C_V2_miclos(5);
  C_V2_miclos(6);
  EXPECT_EQ(C_V2_micmno(), 0);
}

// ---- damaged files -----------------------------------------------------------------

TEST_F(V2Load, DamagedFilesGiveStatuses) {
  Drawing good(true);
  good.line(0, 0, 1, 1);
  const std::vector<uint8_t> base = good.bytes();
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t want;
  };
  auto set16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
  const Case cases[] = {
      {"263 bytes", [](std::vector<uint8_t>& b) { b.resize(263); }, 600},
      {"header area cut", [](std::vector<uint8_t>& b) { b.resize(264 + 40); }, 600},
      {"data area cut", [](std::vector<uint8_t>& b) { b.resize(b.size() - 8); }, 600},
      {"munint 0", [&](std::vector<uint8_t>& b) { set16(b, 256, 0); }, 100},
      {"munint 65535", [&](std::vector<uint8_t>& b) { set16(b, 256, 65535); }, 100},
      {"32767 with nunint huge", [&](std::vector<uint8_t>& b) {
         set16(b, 256, 32767);
         set16(b, 190, 65001);
       }, 100},
      {"data pointer past the area", [&](std::vector<uint8_t>& b) { set16(b, 264 + 6 * 24 + 14, 60000); }, 300},
      {"block length past the area", [&](std::vector<uint8_t>& b) {
         const size_t d1 = 264 + (base[256] | base[257] << 8) * 4 - 4;
         set16(b, d1, 65535);
       }, 4},
      {"unreadable feature", [&](std::vector<uint8_t>& b) {
         b[52 + 1] = 'M';
         b[134 + 4 + 3] = 0xC0;
       }, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = base;
    c.damage(b);
    int32_t m = 0;
    const int32_t st = load_bytes(b, &m);
    if (c.want == 300) EXPECT_TRUE(st == 5) << st;  // inconsistent image
    else EXPECT_EQ(st, c.want);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(C_V2_micmno(), 0) << "the image is closed";
    if (c.want == 600) EXPECT_EQ(V2V3MD.cvt_error, 0);
  }
}

}  // namespace

// ---- the drawing store: the reader hands version-2 drawings over -------------------

TEST_F(V2Load, DrawingStoreLoadsVersion2ThroughTheReader) {
  Drawing d(false);
  d.line(0, 0, 3, 4);
  const std::vector<uint8_t> good = d.bytes();
  auto set16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
  struct Case {
    const char* name;
    int32_t open_status, short_at;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t want;
  };
  const Case cases[] = {
      {"loaded", 0, -1, nullptr, DWIO_OK},
      {"store 2 at open", 2, -1, nullptr, DWIO_STORE_FAILED},
      {"store 60 at open", 60, -1, nullptr, DWIO_STORE_60},
      {"store 65 at open", 65, -1, nullptr, DWIO_STORE_65},
      {"short read", 0, 300, nullptr, DWIO_DAMAGED},
      {"unreadable feature", 0, -1, [](std::vector<uint8_t>& b) { b[53] = 'M'; b[134 + 7] = 0xC0; },
       DWIO_NEEDS_NEWER_READER},
      {"too large", 0, -1, [&](std::vector<uint8_t>& b) { set16(b, 256, 0); }, DWIO_TOO_LARGE},
      {"inconsistent", 0, -1, [&](std::vector<uint8_t>& b) { set16(b, 264 + 6 * 24 + 14, 60000); },
       DWIO_V2_INCONSISTENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    if (c.damage) c.damage(b);
    dwgfix::FakeStore& s = dwgfix::store();
    s = {};
    s.files["OLD"] = b;
    s.open_status = c.open_status;
    s.short_read_at = c.short_at;
    const int32_t before = MD.cmno;
    int32_t m = 0;
    const int32_t st = C_dwio_miload(DWIO_FSYS_STORE, 0, "HOST", "VOL", "", "", "OLD", &m);
    EXPECT_EQ(st, c.want);
    EXPECT_EQ(s.opens - (c.open_status ? s.opens : 0), s.closes - (c.open_status ? s.closes : 0))
        << "every opened handle is closed";
    if (c.want == DWIO_OK) {
      ASSERT_NE(m, 0);
      opened_.push_back(m);
      EXPECT_EQ(MD.cmno, m);
      EXPECT_EQ(of_type(2).size(), 1u);
    } else {
      EXPECT_EQ(m, 0);
      EXPECT_EQ(MD.cmno, before);
    }
    EXPECT_EQ(C_V2_micmno(), 0);
  }
  dwgfix::store() = {};
}
