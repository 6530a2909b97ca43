// The compactions on the loaded sample drawing (views, details, dittos,
// symbols, a part, dimensions, notes, sets): with free headers left by
// erased lines, every view gives the same segments and polylines after the
// header compaction, and after the data compaction (whose purges keep the
// symbols in use) followed by the header compaction, the compacted model
// written and loaded back.
#include "mkdrawing.h"

#include "drmcall.h"
#include "dwgfile.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "mltmi.h"
#include "qdimport.h"
#include "units.h"
#include "vgtest_env.h"

#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every view's name, segments and polylines with their points, as numbers.
std::vector<std::vector<double>> walk_views() {
  std::vector<std::vector<double>> out;
  _qdimport_view v{};
  for (int32_t more = QDIMPORT_GetFirstView(&v); more == 1 && out.size() < 20; more = QDIMPORT_GetNextView(&v)) {
    std::vector<double> o = {double(v.name[0]), double(v.name[1])};
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&v, &s); k == 1; k = QDIMPORT_GetNextSegment(&v, &s))
      o.insert(o.end(), {s.x1, s.y1, s.x2, s.y2, s.thickness, double(s.stipple), double(s.r), double(s.g), double(s.b)});
    polylineinfo p{};
    for (int32_t k = QDIMPORT_GetFirstPolyline(&v, &p); k == 1; k = QDIMPORT_GetNextPolyline(&v, &p)) {
      o.insert(o.end(), {double(p.numberpoints), p.thickness, double(p.stipple), double(p.r), double(p.g), double(p.b)});
      o.insert(o.end(), p.points, p.points + 2 * p.numberpoints);
    }
    out.push_back(std::move(o));
  }
  QDIMPORT_freeall();
  return out;
}

class SampleCompaction : public ::testing::Test {
 protected:
  void SetUp() override {
    vgsupport::clear_drive_settings();
    home_ = vgsupport::fresh_home("samplepack");
    ASSERT_FALSE(home_.empty());
  }
  void TearDown() override { EXPECT_TRUE(vgsupport::remove_tree(home_)); }

  // Loads a drafting file image written to the home; the model is active.
  int32_t load(const std::vector<uint8_t>& image, const std::string& name) {
    const std::string path = home_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    int32_t mno = 0;
    EXPECT_EQ(C_dwio_miload(DWIO_FSYS_OSFILE, 1, "", "", "", "", path.c_str(), &mno), 0);
    if (mno != 0) { EXPECT_EQ(C_mltmi_miactv(mno), 0); }
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
    return mno;
  }

  // The sample drawing built and written: its image.
  void sample_image(std::vector<uint8_t>* image) {
    std::string error;
    const int32_t built = mkdrawing::build_model(opt_, &error);
    ASSERT_NE(built, 0) << error;
    ASSERT_TRUE(mkdrawing::write_model(built, opt_, image, &error)) << error;
  }

  // Writes the compacted model m and loads it back: the reload passes the
  // header check, its views give `before`, and it closes.
  void expect_reload_walks_as(int32_t m, const std::vector<std::vector<double>>& before) {
    std::string error;
    std::vector<uint8_t> packed;
    ASSERT_TRUE(mkdrawing::write_model(m, opt_, &packed, &error)) << error;
    m = load(packed, "PACKED.VGD");
    ASSERT_NE(m, 0);
    int32_t iret = -1;
    C_mgrpl_hdpack(1, &iret);
    EXPECT_EQ(iret, 0) << "the compacted sample passes the check";
    EXPECT_EQ(walk_views(), before);
    EXPECT_EQ(C_mltmi_miclos(m), 0);
  }

  mkdrawing::Options opt_;
  std::string home_;
};

// The walk is made once per loaded model: a walk leaves the copies of the
// instances it broke up in the model.
TEST_F(SampleCompaction, ViewsGiveTheSameRecordsAfterTheHeaderCompactionAndAReload) {
  std::vector<uint8_t> image;
  ASSERT_NO_FATAL_FAILURE(sample_image(&image));

  // Every other plain line (in no set, without attributes) erased, saved.
  int32_t m = load(image, "SAMPLE.VGD");
  ASSERT_NE(m, 0);
  int32_t iret = -1;
  C_mgrpl_hdpack(1, &iret);
  EXPECT_EQ(iret, 0) << "the loaded sample passes the check";
  C_mltmi_micrnt(m);
  std::vector<ELMPTR> lines;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (vgk_elm_type(hp) == ELM_LINE && vgk_h4(hp + HW_SET) == 0 && vgk_h4(hp + HW_ATTRIB) == 0) lines.push_back({m, hp});
  ASSERT_GE(lines.size(), 4u);
  int32_t erased = 0;
  for (size_t k = 0; k < lines.size(); k += 2) {
    int32_t err = -1;
    C_mgers_erasee(lines[k], &err);
    erased += err == 0;
  }
  ASSERT_GE(erased, 2);
  std::vector<uint8_t> holes;
  std::string error;
  ASSERT_TRUE(mkdrawing::write_model(m, opt_, &holes, &error)) << error;
  m = load(holes, "HOLES.VGD");
  ASSERT_NE(m, 0);
  const auto before = walk_views();
  ASSERT_EQ(C_mltmi_miclos(m), 0);

  // The header compaction, saved and loaded back.
  m = load(holes, "HOLES.VGD");
  ASSERT_NE(m, 0);
  C_mltmi_micrnt(m);
  const int32_t munint = MODEL.munint;
  ASSERT_NE(MODEL.mfree, MODEL.munint) << "free headers between live ones";
  C_mgrpl_hdpack(0, &iret);
  ASSERT_EQ(iret, 0);
  C_mltmi_micrnt(m);
  EXPECT_EQ(MODEL.munint, munint - HW_WORDS * erased);
  EXPECT_EQ(MODEL.mfree, MODEL.munint);
  expect_reload_walks_as(m, before);
}

// The data compaction purges the symbol-list entries whose use count is 0:
// the sample's symbol is used twice in view "IN", so its entry, its index in
// the instances and its geometry survive.
TEST_F(SampleCompaction, ViewsGiveTheSameRecordsAfterTheDataAndHeaderCompactions) {
  std::vector<uint8_t> image;
  ASSERT_NO_FATAL_FAILURE(sample_image(&image));

  int32_t m = load(image, "SAMPLE.VGD");
  ASSERT_NE(m, 0);
  const auto before = walk_views();
  ASSERT_EQ(C_mltmi_miclos(m), 0);

  m = load(image, "SAMPLE.VGD");
  ASSERT_NE(m, 0);
  ASSERT_EQ(C_mgrpl_pack(), 0);
  int32_t iret = -1;
  C_mgrpl_hdpack(0, &iret);
  ASSERT_EQ(iret, 0);
  expect_reload_walks_as(m, before);
}

}  // namespace
