// Version-2 drawings: loaded from files written by v2fix.h into a version-3
// model (single, double and extended forms), the image manager and its
// limits, the element conversions and repairs, and damaged files.
#include "dwgfile.h"
#include "dwgfix.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mdlrecvr.h"
#include "mltmi.h"
#include "subcore.h"
#include "v2fix.h"
#include "v2v3.h"
#include "vgparams.h"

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
  // Opens images of identifiers first, first + 1, first + 2 (500-word
  // areas), then gives them the priorities (the walk's keys); their numbers
  // in img.
  static void open_three(int16_t first, const int16_t (&prty)[3], int16_t (&img)[3]) {
    for (int16_t k = 0; k < 3; ++k) ASSERT_EQ(C_V2_miopen(int16_t(first + k), 3, 1, 1, 500, 500, 1, &img[k]), 0);
    for (int16_t k = 0; k < 3; ++k) MIMG2_V2[C_V2_minmno(img[k]) - 1].mprty = prty[k];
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
    EXPECT_EQ(V2V3MD.sgl_dbl[m - 1], f.kind);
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
    if (c.want == 600) { EXPECT_EQ(V2V3MD.cvt_error, 0); }
  }
}

// An area larger than the image can hold cannot be read into it: the read
// fails (600), as for an area cut short, and no image is left.
TEST_F(V2Load, AreaLargerThanTheImageFailsTheRead) {
  Drawing d(true);
  d.extended = true;
  d.line(0, 0, 1, 1);
  const std::vector<uint8_t> base = d.bytes();
  auto set16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
  const struct {
    const char* name;
    size_t at;
    uint16_t value;
  } cases[] = {
      {"data area 1", 258, 65500},
      {"data area 2", offsetof(DRMCM_V2_REC, plt222), 65500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = base;
    set16(b, c.at, c.value);
    int32_t m = 0;
    EXPECT_EQ(load_bytes(b, &m), 600);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(C_V2_micmno(), 0) << "the image is closed";
    EXPECT_EQ(V2V3MD.cvt_error, 0);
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

// ---- element conversions, through a whole load ---------------------------------------

TEST_F(V2Load, ElementTypesConvertOrFail) {
  struct Case {
    const char* name;
    int32_t gt, sgt, payload_words;
    int32_t want;
  } cases[] = {
      {"spline sub-type 3 copied", 15, 3, 8, 0},
      {"spline sub-type 5", 15, 5, 8, 5},
      {"dimension sub-type 30", 3015, 30, 2, 0},
      {"dimension sub-type 0", 3015, 0, 2, 5},
      {"dimension sub-type 31", 3015, 31, 2, 5},
      {"unknown type", 4321, 0, 2, 5},
      {"three-dimensional 10700", 10700, 0, 2, 5},
      {"3-D point set sub-type 1 of 11 words", 10605, 1, 10, 5},
      {"3-D point set sub-type 4 copied", 10605, 4, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d(true);
    d.add(c.gt, c.sgt, std::vector<int32_t>(size_t(c.payload_words), 0), 7);
    int32_t m = 0;
    EXPECT_EQ(load(d, &m), c.want);
  }
}

TEST_F(V2Load, ThreeDimensionalElementsDroppedWhileSwitchedOff) {
  Drawing d(true);
  const uint16_t hp = d.add(10700, 0, {0}, 7);
  MDCVT.mdl3D_cvt_flag = 0;
  int32_t m = 0;
  const int32_t st = load(d, &m);
  MDCVT.mdl3D_cvt_flag = 1;
  ASSERT_EQ(st, 0);
  const int32_t v3 = 2 * hp + 23;
  EXPECT_EQ(vgk_elm_type(v3), 0);
  // The empty header is on the free chain.
  bool found = false;
  for (int32_t h = MODEL.mfree, n = 0; h != MODEL.munint && n < 1000; h = vgk_h4(h), ++n) found |= h == v3;
  EXPECT_TRUE(found);
}

TEST_F(V2Load, SecondDataRecords) {
  struct Case {
    const char* name;
    int32_t id, len;
    int32_t want, kept;  // status, words of the record after the load
  } cases[] = {
      {"5004 of 200 words cut to 128", 5004, 200, 0, 128},
      {"5004 of 40 words", 5004, 40, 0, 40},
      {"5040 unknown", 5040, 4, 5, 0},
      {"5001 copied", 5001, 6, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d(true);
    const uint16_t hp = d.line(0, 0, 1, 0);
    std::vector<int32_t> rec(size_t(c.len), 0);
    rec[0] = v2fix::pack(uint32_t(c.len), uint32_t(c.id));
    d.add_data2(hp, rec);
    int32_t m = 0;
    ASSERT_EQ(load(d, &m), c.want);
    if (c.want != 0) continue;
    const int32_t a = vgk_h4(2 * hp + 23 + HW_DATA2);
    ASSERT_GT(a, 0);
    EXPECT_EQ(vgk_d4(a), c.kept + 2);
    EXPECT_EQ(vgk_d4(a + 2), v2fix::pack(uint32_t(c.kept), uint32_t(c.id)));
  }
}

// A converted colour map of the five older system colours gets the four
// newer ones after its last entry: from the colour settings where they are
// set, else the built-in ones.
TEST_F(V2Load, ColourMapOfTheOlderSystemColoursIsCompleted) {
  struct Case {
    const char* name;
    int32_t entries;  // map entries of the record
    uint8_t count;    // system colours of the record
    int32_t want_len;  // data words after the load
  } cases[] = {
      {"five system colours", 5, 5, 11},
      {"a full table: 120 colours and five system colours", 125, 5, 131},
      {"six system colours: unchanged", 6, 6, 8},
  };
  int32_t saved_map[4][3];
  std::memcpy(saved_map, VGCOLTBL.ColorMap[125], sizeof saved_map);
  for (int k = 0; k < 4; ++k) VGCOLTBL.ColorMap[125 + k][0] = -1;
  VGCOLTBL.ColorMap[126][0] = 255;
  VGCOLTBL.ColorMap[126][1] = 0;
  VGCOLTBL.ColorMap[126][2] = 128;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d(true);
    std::vector<int32_t> rec = {v2fix::pack(uint32_t(3 + c.entries), 5004), int32_t(uint32_t(c.count) << 24 | 100u << 16), 0};
    for (int32_t k = 0; k < c.entries; ++k) rec.push_back(int32_t(uint32_t(k % 100) | 7u << 8));
    d.add_data2(d.half(Drawing::kModel, 6), rec);
    int32_t m = 0;
    ASSERT_EQ(load(d, &m), 0);
    C_mltmi_micrnt(m);
    ELMPTR ct{};
    ASSERT_EQ(C_meqry_getmdlh(3100, &ct), 0);
    int32_t got[140] = {}, len = 0;
    C_mgqry_retadta(ct, 140, 1, 5004, &len, got);
    ASSERT_EQ(len, c.want_len);
    for (int32_t k = 0; k < c.entries; ++k) ASSERT_EQ(got[2 + k], int32_t(uint32_t(k % 100) | 7u << 8)) << k;
    EXPECT_EQ(uint32_t(got[1]) >> 24, c.count == 5 ? 9u : c.count);
    EXPECT_EQ((uint32_t(got[1]) >> 16) & 0xFF, 100u);
    if (c.count != 5) continue;
    const int32_t at = 2 + c.entries;
    EXPECT_EQ(got[at], 100 | 0 << 8 | 100 << 16) << "built in";
    EXPECT_EQ(got[at + 1], 100 | 0 << 8 | 50 << 16) << "from the colour settings, in percent";
    EXPECT_EQ(got[at + 2], 0 | 86 << 8 | 100 << 16);
    EXPECT_EQ(got[at + 3], 43 | 29 << 8 | 33 << 16);
  }
  std::memcpy(VGCOLTBL.ColorMap[125], saved_map, sizeof saved_map);
}

TEST_F(V2Load, RepairsRunOnceOnLegacyDrawings) {
  // Text: the characters start at payload byte 72.
  auto text = [](Drawing& d, const std::vector<uint8_t>& chars, int sgt) {
    std::vector<int32_t> p(18 + (chars.size() + 3) / 4, 0);
    std::memcpy(reinterpret_cast<uint8_t*>(p.data()) + 72, chars.data(), chars.size());
    return d.add(1000, sgt, p, 5);
  };
  auto chars_of = [](int32_t v3, size_t n) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&MD4D.base[vgk_h4(v3 + HW_DATA1) - 1 + 2]);
    return std::vector<uint8_t>(b + 72, b + 72 + n);
  };
  struct Case {
    const char* name;
    bool legacy;  // offusr blank: repairs run
    std::vector<uint8_t> in, out;
  } cases[] = {
      {"control pair", true, {0x01, 0x15, 0x5D, 0}, {0x15, 0x01, 0x5D, 0}},
      {"second table pair", true, {0x19, 0x15, 0, 0}, {0x14, 0x11, 0, 0}},
      {"byte codes", true, {0x5D, 0x18, 0x5C, 0xED}, {0x5B, 0x09, 0x03, 0x7B}},
      {"already repaired", false, {0x01, 0x15, 0x5D, 0}, {0x01, 0x15, 0x5D, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d(true);
    if (c.legacy) std::memset(d.rec.offusr, 0, 6);
    const uint16_t t = text(d, c.in, 0);
    // A pattern of kind 5: scaled by 21 and 10 whatever the units.
    std::vector<int32_t> pat = d.reals({0, 0, 0, 0, 0, 0, 2, 3});
    pat.insert(pat.begin(), 5);
    const uint16_t pt = d.add(2110, 0, pat, 5);
    int32_t m = 0;
    ASSERT_EQ(load(d, &m), 0);
    EXPECT_EQ(chars_of(2 * t + 23, 4), c.out);
    const int32_t pa = vgk_h4(2 * pt + 23 + HW_DATA1);
    EXPECT_EQ(vgk_d8(pa + 3 + 12), c.legacy ? 42.0 : 2.0);
    EXPECT_EQ(vgk_d8(pa + 3 + 14), c.legacy ? 30.0 : 3.0);
  }
}

// A text of line style 1 loses the style; the texts that are not of the kinds
// 3 and 11 to 15 (as the version-2 drawing numbers them: its 15 becomes 20 on
// the way) are marked for it in their status.
TEST_F(V2Load, TextsOfLineStyleOneByTheirVersion2SubType) {
  struct Case {
    int32_t sgt, converted;
    bool marked;
  };
  for (Case c : {Case{0, 0, true}, Case{3, 3, false}, Case{11, 11, false}, Case{15, 20, false}}) {
    SCOPED_TRACE(c.sgt);
    Drawing d(true);
    const uint16_t t = d.add(1000, c.sgt, std::vector<int32_t>(20, 0), 5);
    int32_t m = 0;
    ASSERT_EQ(load(d, &m), 0);
    const int32_t v3 = 2 * t + 23;
    EXPECT_EQ(vgk_h4(v3 + HW_SGTGT) >> 16, 1000);
    EXPECT_EQ((vgk_h4(v3 + HW_SGTGT) >> 8) & 0x1F, c.converted);
    EXPECT_EQ(vgk_h4(v3 + HW_STYCOL) & 0xFFFF, 0);
    EXPECT_EQ(vgk_h4(v3 + HW_STATUS) & 0x4000, c.marked ? 0x4000 : 0);
  }
}

TEST_F(V2Load, PrecisionConversion) {
  // Already double: nothing to do.
  Drawing d(true);
  d.line(0, 0, 1, 1);
  const std::string p = dwgfix::tmp_path("dbl.dwg");
  ASSERT_TRUE(dwgfix::write_file(p, d.bytes()));
  int16_t img = 0;
  ASSERT_EQ(C_V2_miopen(7, 3, 1, 1, 2000, 2000, 1, &img), 0);
  ASSERT_EQ(C_V2_micrnt(img), 0);
  C_V2_initm();
  // The fresh image names no precision: single. Mark it double.
  const int32_t mb = int32_t(uint32_t(vgk_v2_word(0, 4)) >> 16);
  vgk_v2_put(1, mb + 4, v2fix::pack(0, 1));
  EXPECT_EQ(C_sgldbl_sgldbl(1, img), 1);
  EXPECT_EQ(C_sgldbl_sgldbl(1, int16_t(img + 1)), 3) << "not the current image";
  // Single again, with data areas too small for the widened blocks: 100, image unchanged.
  vgk_v2_put(1, mb + 4, 0);
  MODEL_V2.mdamax = 40;  // the frame's 49 widened words fit in neither area
  std::vector<int32_t> before;
  for (int32_t w = 1; w < MODEL_V2.mdatao; ++w) before.push_back(vgk_v2_word(1, w));
  EXPECT_EQ(C_sgldbl_sgldbl(1, img), 100);
  ASSERT_EQ(C_V2_micmno(), img);
  for (int32_t w = 1; w < MODEL_V2.mdatao; ++w) EXPECT_EQ(vgk_v2_word(1, w), before[size_t(w - 1)]);
  // With room in both areas it converts: the blocks spread over areas 1 and 2.
  MODEL_V2.mdamax = 100;  // 118 words in all
  EXPECT_EQ(C_sgldbl_sgldbl(1, img), 0);
  EXPECT_GT(MDL3D_V2.mdatao2, 1) << "later blocks went to the second area";
  EXPECT_EQ(MODEL_V2.mdatao - 1 + MDL3D_V2.mdatao2 - 1, 118);
  EXPECT_EQ(DRMCM_V2.drmmy4[0] & 0x80, 0x80);
  const int32_t mb2 = int32_t(uint32_t(vgk_v2_word(0, 4)) >> 16);
  EXPECT_EQ(uint32_t(vgk_v2_word(1, mb2 + 4)) >> 16, 1u) << "the model header records double precision";
  int32_t err = 1;
  C_V2_ptrchk(V2PTR{img, 37}, &err);
  EXPECT_EQ(err, 0);
  C_V2_miclos(7);
}

TEST_F(V2Load, TraversalListsAndDetails) {
  int16_t img[3] = {};
  ASSERT_NO_FATAL_FAILURE(open_three(11, {5, 5, 3}, img));
  const int16_t a = img[0], b = img[1], c = img[2];
  C_V2_mitrvs(4, 0, 2, 0, nullptr);
  int16_t n = 0, list[25] = {};
  ASSERT_EQ(C_V2_migtrv(&n, list), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list[0], c) << "equal keys change order in the exchange sort";
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list[2], a);
  C_V2_mitrvs(8, 0, 2, 0, nullptr);  // the current image: none
  MIMG1_V2.curno = 0;
  EXPECT_EQ(C_V2_migtrv(&n, list), 9);

  // An empty detail list, and one whose slots are all free.
  ASSERT_EQ(C_V2_micrnt(a), 0);
  C_V2_initm();
  int16_t number = -2, err = 0;
  V2PTR det{};
  C_V2_dcheck(&number, &det, &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(number, 0);
  const int32_t dl = int32_t(uint32_t(vgk_v2_word(0, 16)) >> 16);
  vgk_v2_put(1, dl + 1, 3);  // three free slots (the block is too short for them: they read as 0)
  number = -1;
  C_V2_dcheck(&number, &det, &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(number, 0);

  // The walk of the view: the axis (class 6) and the frame (class 7);
  // a 0 in the class list ends the container.
  C_V2_sttrvs(6, 0, 7, 0, 0, 0, 0, 0, 0);
  V2PTR next{};
  C_V2_nextee(V2PTR{a, 0}, &next);
  EXPECT_EQ(next.hp, 31);
  C_V2_nextee(next, &next);
  EXPECT_EQ(next.hp, 0);
  C_V2_sttrvs(1, 2, 7, 6, 0, 0, 0, 0, 0);
  C_V2_nextee(V2PTR{a, 0}, &next);
  EXPECT_EQ(next.hp, 37) << "empty classes are passed over";
  C_V2_nextee(next, &next);
  EXPECT_EQ(next.hp, 31);
  C_V2_miclos(11);
  C_V2_miclos(12);
  C_V2_miclos(13);
}

namespace {

// Halfword h of element hp's data block in the current image (area 1).
void put_half_v2(uint16_t hp, int32_t h, uint16_t v) {
  const int32_t w = int32_t(uint32_t(vgk_v2_word(0, hp + 3)) >> 16) + h / 2;
  const int32_t old = vgk_v2_word(1, w);
  vgk_v2_put(1, w, (h & 1) ? v2fix::pack(v2fix::lo(old), v) : v2fix::pack(v, v2fix::hi(old)));
}

// A second view "S2" in the current image, holding one element in class 6,
// after "PV" in a new view list. Returns {view, element}.
std::pair<uint16_t, uint16_t> add_second_view() {
  const uint16_t vh[8] = {3005, 0, 1, 1, 1, 0, 0, 0}, lh[8] = {2, 0, 1, 1, 1, 0, 0, 0},
                 lst[8] = {3002, 0, 1, 1, 1, 0, 0, 0};
  V2PTR view{}, elm{}, list{};
  EXPECT_EQ(C_V2_stodata(vh, 15, &view), 0);
  EXPECT_EQ(C_V2_stodata(lh, 11, &elm), 0);
  EXPECT_EQ(C_V2_stodata(lst, 3, &list), 0);
  for (int32_t h = 2; h <= 25; ++h) put_half_v2(view.hp, h, view.hp);  // every class empty
  put_half_v2(view.hp, 17, elm.hp);                                    // class 6: first and last
  put_half_v2(view.hp, 18, elm.hp);
  vgk_v2_put(0, elm.hp + 5, v2fix::pack(view.hp, view.hp));  // up and down: the view
  put_half_v2(list.hp, 2, uint16_t('P' | 'V' << 8));
  put_half_v2(list.hp, 3, 25);
  put_half_v2(list.hp, 4, uint16_t('S' | '2' << 8));
  put_half_v2(list.hp, 5, view.hp);
  put_half_v2(1, 2, list.hp);  // the model header names the new list
  return {view.hp, elm.hp};
}

std::vector<std::pair<int16_t, uint16_t>> walk_images() {
  std::vector<std::pair<int16_t, uint16_t>> got;
  V2PTR e{};
  do {
    C_V2_nexte(e, &e);
    if (e.hp) got.emplace_back(e.mno, e.hp);
  } while (e.hp != 0 && got.size() < 100);
  return got;
}

}  // namespace

// The walk across images: in key order (the priorities), class by class;
// with the current view only (travsv 0) it takes each image's view of the
// first image's identifier and passes over an image without one; with every
// view it goes round each image's views from its current one.
TEST_F(V2Load, WalkAcrossImages) {
  int16_t img[3] = {};
  ASSERT_NO_FATAL_FAILURE(open_three(21, {5, 7, 3}, img));
  const int16_t a = img[0], b = img[1], c = img[2];
  for (int16_t m : {a, c}) {
    ASSERT_EQ(C_V2_micrnt(m), 0);
    C_V2_initm();
  }
  ASSERT_EQ(C_V2_micrnt(b), 0);
  C_V2_initm();
  const auto [s2, in_s2] = add_second_view();
  MODEL_V2.mcurv = s2;
  using Seq = std::vector<std::pair<int16_t, uint16_t>>;
  C_V2_mitrvs(4, 0, 2, 0, nullptr);

  // The current view only: "PV" of c, a and b (b's current view is "S2").
  C_V2_sttrvs(6, 7, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(C_V2_micrnt(a), 0);
  EXPECT_EQ(walk_images(), (Seq{{c, 31}, {c, 37}, {a, 31}, {a, 37}, {b, 31}, {b, 37}}));
  ASSERT_EQ(C_V2_micrnt(b), 0);
  EXPECT_EQ(MODEL_V2.mcurv, 25) << "b's view of the identifier became current";
  EXPECT_EQ(MIMG1_V2.usemno[0], b) << "the last image entered heads the use list";

  // Every view: b goes round from its current view "S2".
  MODEL_V2.mcurv = s2;
  C_V2_sttrvs(6, 7, 0, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(walk_images(),
            (Seq{{c, 31}, {c, 37}, {a, 31}, {a, 37}, {b, in_s2}, {b, 31}, {b, 37}}));
  ASSERT_EQ(C_V2_micrnt(b), 0);
  EXPECT_EQ(MODEL_V2.mcurv, s2) << "the start view is current again";

  // Reversed, the current view only: b first with "S2", which a and c lack.
  C_V2_mitrvs(4, 1, 2, 0, nullptr);
  C_V2_sttrvs(6, 7, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(walk_images(), (Seq{{b, in_s2}}));

  // An image that cannot be made current ends the walk.
  C_V2_mitrvs(4, 0, 2, 0, nullptr);
  MD_V2.mddir[a - 1].use = 0;
  EXPECT_EQ(walk_images(), (Seq{{c, 31}, {c, 37}}));
  MD_V2.mddir[a - 1].use = 1;
  // A previous element of an image outside the list ends the walk.
  V2PTR next{1, 1};
  C_V2_nexte(V2PTR{99, 31}, &next);
  EXPECT_EQ(next.hp, 0);
  EXPECT_EQ(next.mno, 0);
  for (int16_t mid : {21, 22, 23}) C_V2_miclos(mid);
}

// ---- the version-2 size account ------------------------------------------------------

TEST_F(V2Load, SizeRulesOfRecords) {
  struct Case {
    int32_t gt, sgt, len;  // payload words (block length a = len + 2)
    int32_t h, s, d;
  } cases[] = {
      {1000, 0, 38, 6, 32, 39},  // a text block of 40 words
      {2, 0, 10, 6, 6, 11},      {3, 0, 10, 6, 6, 11},    {15, 0, 10, 6, 6, 10},
      {2001, 0, 10, 6, 7, 12},   {2004, 0, 87, 6, 47, 89}, {3009, 0, 8, 6, 5, 9},
      {3018, 2, 10, 12, 6, 6},   {3001, 0, 35, 6, 24, 25}, {3400, 0, 3, 0, 0, 0},
      {-2, 0, 10, 6, 6, 11} /* a temporary element by its absolute type */,
      {10700, 0, 4, 6, 0, 0},    {10100, 0, 4, 6, 0, 5},
      // One row for each rule of the converted forms (block length a).
      {15, 2, 10, 6, 6, 11},     {2002, 3, 10, 6, 7, 12},  {3003, 0, 10, 6, 6, 6},
      {2003, 0, 61, 6, 15, 20},  {3002, 0, 10, 6, 6, 6},   {3004, 0, 10, 6, 5, 5},
      {3005, 0, 29, 6, 15, 15},  {3099, 0, 26, 6, 15, 15}, {3007, 0, 28, 6, 15, 15},
      {3007, 0, 23, 6, 13, 13},  {3008, 0, 10, 6, 10, 10}, {3008, 0, 30, 6, 5, 5},
      {3110, 0, 10, 6, 9, 9},    {3120, 0, 10, 6, 11, 11}, {3200, 0, 26, 6, 17, 17},
      {3001, 0, 34, 0, 0, 0} /* a model header block of a = 36: no size */,
      {10605, 0, 5, 6, 0, 6},    {10821, 0, 28, 6, 0, 15}, {10000, 0, 10, 6, 0, 6},
      {10610, 0, 10, 6, 0, 6},
  };
  for (const Case& c : cases) {
    int32_t h = -1, s = -1, d = -1;
    C_V2_mdlen1(c.gt, c.sgt, c.len, nullptr, &h, &s, &d);
    EXPECT_EQ(h, c.h) << c.gt;
    EXPECT_EQ(s, c.s) << c.gt;
    EXPECT_EQ(d, c.d) << c.gt;
  }
  V2V3MD.ref_parts_count = 1;
  int32_t h = -1, s = -1, d = -1;
  C_V2_mdlen1(2, 0, 10, nullptr, &h, &s, &d);
  EXPECT_EQ(h + s + d, 0);
  V2V3MD.ref_parts_count = 0;
}

TEST_F(V2Load, AccountAddsAndRefuses) {
  const V2V3MD_BLOCK saved = V2V3MD;
  V2V3MD.mhamax = 100;
  V2V3MD.mdamax = 50;
  V2V3MD.numint = 1;
  V2V3MD.smdatao[0] = 1;
  V2V3MD.mdatao[0] = 1;
  V2V3MD.mdatao[1] = 1;
  EXPECT_EQ(C_V2_v2acnt(1, 1, 10, 40), 0);
  EXPECT_EQ(V2V3MD.mdatao[0], 41);
  EXPECT_EQ(C_V2_v2acnt(1, 1, 10, 20), 0) << "double words that no longer fit area 1 go to area 2";
  EXPECT_EQ(V2V3MD.mdatao[0], 41);
  EXPECT_EQ(V2V3MD.mdatao[1], 21);
  EXPECT_EQ(C_V2_v2acnt(1, 1, 10, 40), 100) << "fits neither area";
  EXPECT_EQ(C_V2_v2acnt(1, 1, 40, 1), 100) << "single words past the limit";
  EXPECT_EQ(C_V2_v2acnt(1, 20, 0, 0), 100) << "headers past the limit";
  EXPECT_EQ(V2V3MD.numint, 13) << "refusals change nothing";
  int32_t r = -1;
  C_V2_v2flck(1, 1, 29, &r);
  EXPECT_EQ(r, 0);
  C_V2_v2flck(1, 1, 31, &r);
  EXPECT_EQ(r, 100);
  V2V3MD.ref_parts_count = 1;
  EXPECT_EQ(C_V2_v2acnt(1, 100, 100, 100), 0);
  EXPECT_EQ(V2V3MD.numint, 13) << "nothing counted";
  C_V2_v2flck(1, 100, 100, &r);
  EXPECT_EQ(r, 0);
  V2V3MD = saved;
  V2V3MD.mhamax = V2V3MD.mdamax = 65000;
}

TEST_F(V2Load, RecountOfALoadedDrawing) {
  Drawing d(true);
  d.line(0, 0, 1, 0);
  std::vector<int32_t> txt(38, 0);
  d.add(1000, 0, txt, 5);
  int32_t m = 0;
  ASSERT_EQ(load(d, &m), 0);
  C_mltmi_micrnt(m);
  ASSERT_EQ(C_V2_v2dchk(), 0);
  // Fixed elements and the two added ones; the text counts 32 and 39 words.
  const int32_t with_text = V2V3MD.mdatao[0];
  EXPECT_GT(V2V3MD.numint, 1 + 6 * 8);
  int32_t h = 0, s = 0, dd = 0;
  ASSERT_EQ(C_V2_mdlen(ELMPTR{m, of_type(1000)[0]}, &h, &s, &dd), 0);
  EXPECT_EQ(s, 32);
  EXPECT_EQ(dd, 39);
  // A model header block of another length is left out of the recount.
  const int32_t mb = vgk_h4(1 + HW_DATA1);
  ASSERT_EQ(vgk_d4(mb), 37);
  EXPECT_EQ(C_V2_mdlen(ELMPTR{m, 1}, &h, &s, &dd), 0);
  EXPECT_EQ(dd, 25);
  vgk_d4_put(mb, 36);
  EXPECT_EQ(C_V2_mdlen(ELMPTR{m, 1}, &h, &s, &dd), 3);
  vgk_d4_put(mb, 37);
  EXPECT_GT(with_text, 39);
  // Under a version-2 model type the limits refuse a model too large for them.
  C_sgldbl_chgmdtyp(1);
  V2V3MD.mdamax = 20;
  EXPECT_EQ(C_V2_v2dchk(), 100);
  C_sgldbl_chgmdtyp(3);
  V2V3MD.mdamax = 65000;
  // The version-3 branch compares the data area with the version-3 data limit.
  const V2V3MD_BLOCK saved = V2V3MD;
  V2V3MD.v3_mhamax = MODEL.munint;
  V2V3MD.v3_mdamax = MODEL.mdatao - 1;
  EXPECT_EQ(C_V2_v2dchk(), 100);
  V2V3MD.v3_mdamax = MODEL.mdatao;
  EXPECT_EQ(C_V2_v2dchk(), 0);
  V2V3MD = saved;
}

// The recount walks the data area in block order with a table of the headers
// done; without the table (memory refused) it walks the headers in order.
// Elements whose blocks came from data area 2 stand early in header order
// but late in data order.
TEST_F(V2Load, BothRecountWalksAgree) {
  Drawing d(true);
  d.extended = true;
  for (int k = 0; k < 6; ++k) d.line(k, 0, k, 1, 1, 1, k % 2);
  d.arc(0, 0, 1, 0, 1);
  d.add(1000, 0, std::vector<int32_t>(38, 0), 5, 1, 0, 1, Drawing::kView, 1);
  int32_t m = 0;
  ASSERT_EQ(load(d, &m), 0);
  C_mltmi_micrnt(m);
  const int32_t symcnt = VGPF3.symcnt;
  VGPF3.symcnt = 1;  // no symbol numbering before the walk: the table is the first allocation
  struct Counts {
    int32_t h, s, d1, d2;
  };
  auto recount = [](bool table) {
    if (!table) vgk_subcore_fail_after(1);
    EXPECT_EQ(C_V2_v2dchk(), 0);
    vgk_subcore_fail_after(0);
    EXPECT_EQ(C_subcore_msgflg(5), table ? 0 : 1) << "the done table was refused";
    C_subcore_msgflg(0);
    return Counts{V2V3MD.numint, V2V3MD.smdatao[0], V2V3MD.mdatao[0], V2V3MD.mdatao[1]};
  };
  const V2V3MD_BLOCK saved = V2V3MD;
  const Counts by_data = recount(true), by_header = recount(false);
  EXPECT_EQ(by_header.h, by_data.h);
  EXPECT_EQ(by_header.s, by_data.s);
  EXPECT_EQ(by_header.d1, by_data.d1);
  EXPECT_EQ(by_header.d2, 1);
  EXPECT_GT(by_data.h, 1 + 6 * 15) << "the fixed elements, the lines, the arc and the text";
  // With area 1 too small, the double words spill in walk order: the areas
  // may split differently, the totals stay.
  V2V3MD.mdamax = by_data.d1 / 2;
  const Counts spill_data = recount(true), spill_header = recount(false);
  EXPECT_GT(spill_data.d2, 1);
  EXPECT_EQ(spill_header.h, by_data.h);
  EXPECT_EQ(spill_header.s, by_data.s);
  EXPECT_EQ(spill_data.d1 + spill_data.d2 - 1, by_data.d1);
  EXPECT_EQ(spill_header.d1 + spill_header.d2 - 1, by_data.d1);
  V2V3MD = saved;
  VGPF3.symcnt = symcnt;
}

TEST_F(V2Load, DamagedElementsInsideTheAreas) {
  struct Case {
    const char* name;
    std::function<void(Drawing&)> build;
    int32_t want;
  };
  const Case cases[] = {
      {"pattern loop of 65,535 words", [](Drawing& d) {
         std::vector<int32_t> pat(17, 0);
         pat.push_back(int32_t(0xFFFF));  // loop length
         d.add(2110, 0, pat, 5);
       }, 4},
      {"pattern loop past its block", [](Drawing& d) {
         std::vector<int32_t> pat(17, 0);
         pat.push_back(40);
         d.add(2110, 0, pat, 5);
       }, 5},
      {"boundary polyline of one point", [](Drawing& d) {
         std::vector<int32_t> pat(17, 0);
         std::vector<int32_t> loop = {v2fix::pack(6, 1), v2fix::pack(1, 1)};
         for (int32_t w : d.reals({1, 2})) loop.push_back(w);
         loop[0] = v2fix::pack(uint32_t(loop.size()), 1);
         pat.insert(pat.end(), loop.begin(), loop.end());
         d.add(2110, 0, pat, 5);
       }, 5},
      {"pointers past munint", [](Drawing& d) {
         const uint16_t l = d.line(0, 0, 1, 0);
         d.hword(l, 5) = v2fix::pack(65000, 64001);  // up and down past the header area
         d.hword(l, 2) = v2fix::pack(64999, 0);      // view past it
       }, 0},
      {"set block with a count past its block", [](Drawing& d) {
         const uint16_t l = d.line(0, 0, 1, 0);
         std::vector<int32_t>& a = d.dat[0];
         const uint32_t at = uint32_t(a.size() + 1);
         a.push_back(v2fix::pack(2, l));
         a.push_back(v2fix::pack(5000, 0));  // 5000 members in a 2-word block
         d.hword(l, 4) = v2fix::pack(at, 0);
       }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d(true);
    c.build(d);
    int32_t m = 0;
    EXPECT_EQ(load(d, &m), c.want);
    EXPECT_EQ(C_V2_micmno(), 0);
    if (c.want == 0) {
      const auto lines = of_type(2);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(vgk_h4(lines[0] + HW_DOWN), 0) << "a pointer past munint maps to none";
      EXPECT_EQ(vgk_h4(lines[0] + HW_UP), 0);
      EXPECT_EQ(vgk_h4(lines[0] + HW_VIEW), 0);
    }
  }
}

TEST_F(V2Load, RepairWalkGoesRoundEveryView) {
  // A second view with a pattern of kind 5: the repairs reach it too.
  Drawing d(true);
  std::memset(d.rec.offusr, 0, 6);
  const uint16_t v2 = d.add_raw(3005, 0, std::vector<int32_t>(14, 0), 0);
  for (int c = 1; c <= 8; ++c) d.set_class(v2, c, v2, v2);
  // The view list gets its second entry (the list block grows by one word).
  std::vector<int32_t>& a = d.dat[0];
  const int32_t vl = d.block_of(Drawing::kViews);
  a.insert(a.begin() + vl - 1 + 2, v2fix::pack(uint32_t('S') | uint32_t('2') << 8, v2));
  a[size_t(vl - 1)] = v2fix::pack(3, Drawing::kViews);
  // Every block after the list moved by one word.
  for (uint16_t hp = 1; hp < d.munint(); hp += 6) {
    const int32_t at = d.block_of(hp);
    if (at > vl) d.hword(hp, 3) = v2fix::pack(v2fix::lo(d.hword(hp, 3)), uint32_t(at + 1));
    const int32_t d2 = v2fix::hi(d.hword(hp, 2));
    if (d2 > vl) d.hword(hp, 2) = v2fix::pack(v2fix::lo(d.hword(hp, 2)), uint32_t(d2 + 1));
  }
  std::vector<int32_t> pat = d.reals({0, 0, 0, 0, 0, 0, 2, 3});
  pat.insert(pat.begin(), 5);
  const uint16_t pt = d.add(2110, 0, pat, 5, 1, 0, 1, v2);
  int32_t m = 0;
  ASSERT_EQ(load(d, &m), 0);
  const int32_t pa = vgk_h4(2 * pt + 23 + HW_DATA1);
  EXPECT_EQ(vgk_d8(pa + 3 + 12), 42.0) << "the pattern of the second view was repaired";
}

TEST_F(V2Load, RecountMarksTheElementsOfSymbolDetails) {
  Drawing d(true);
  const uint16_t det = d.add_raw(3007, 0, std::vector<int32_t>(14, 0), 0);
  for (int c = 1; c <= 8; ++c) d.set_class(det, c, det, det);
  std::memcpy(&d.hword(det, 1), "SYM1    ", 8);  // the detail's name in header bytes 4 to 11
  d.put_half(Drawing::kSymbols, 2, det);          // the symbol list's first entry
  const uint16_t in_symbol = d.add(2, 0, d.reals({0, 1, 0, 0, 5}), 2, 1, 0, 1, det);
  const uint16_t plain = d.line(0, 0, 1, 0);
  int32_t m = 0;
  ASSERT_EQ(load(d, &m), 0);
  const int32_t symb = 1 << VGK_ST_SYMB;
  EXPECT_EQ(vgk_h4(2 * in_symbol + 23 + HW_STATUS) & symb, symb);
  EXPECT_EQ(vgk_h4(2 * plain + 23 + HW_STATUS) & symb, 0);
  // The detail's name went into a record 5007 of its second data block.
  const int32_t d2 = vgk_h4(2 * det + 23 + HW_DATA2);
  ASSERT_GT(d2, 0);
  EXPECT_EQ(vgk_d4(d2 + 2), v2fix::pack(4, 5007));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&MD4D.base[d2 - 1 + 4]), 8), "SYM1    ");
}
