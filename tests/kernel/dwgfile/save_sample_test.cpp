// Generated drawings (tools/mkdrawing: the sample drawing, notes,
// dimensions, texts of a language) loaded from the local store, written by
// the drafting-file writer and loaded again: both areas word for word, the
// model in memory left as the load made it; the host imports the saved
// sample with the original's records.
#include "dwgfile.h"
#include "localvol.h"
#include "cfinfo.h"
#include "cfrec.h"
#include "elmstore.h"
#include "mkdrawing.h"
#include "mltmi.h"
#include "vgtest_env.h"
#include <cstring>

namespace {

struct Areas {
  std::vector<int32_t> hdr, dat;
  bool operator==(const Areas&) const = default;
};

using vgsupport::read_file;

Areas areas_of(int32_t m) {
  C_mltmi_micrnt(m);
  return {std::vector<int32_t>(MD4H.base, MD4H.base + MODEL.munint - 1),
          std::vector<int32_t>(MD4D.base, MD4D.base + MODEL.mdatao - 1)};
}

class SaveSample : public CallModel {
 protected:
  void SetUp() override {
    CallModel::SetUp();
    IDMINI_idm_cfinfo_cfsext_os(".VGD");
    C_drm_cfsext_os(".VGD");
  }
};

}  // namespace

TEST_F(SaveSample, GeneratedDrawingsComeBackWordForWord) {
  struct Case {
    const char* name;
    mkdrawing::Options opt;
  };
  std::vector<Case> cases;
  cases.push_back({"SAMPLE", {}});
  cases.push_back({"SAMPLELE", {}});
  cases.back().opt.little = true;
  cases.push_back({"NOTES", {}});
  cases.back().opt.notes = true;
  cases.push_back({"DIMS", {}});
  cases.back().opt.dims = mkdrawing::Dims::Linear3015;
  cases.push_back({"TEXTS", {}});
  cases.back().opt.texts = 1;
  cases.back().opt.short_text = true;  // damaged texts come back as they were too
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.opt.name = c.name;
    std::string error;
    ASSERT_EQ(mkdrawing::write_drawing(dir_ + "/" + c.name + ".VGD", c.opt, &error), 0) << error;
    _kz_convert_file cf{};
    ASSERT_EQ(call((std::string(c.name) + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
    const int32_t m = MD.cmno;
    const Areas first = areas_of(m);
    const std::string saved = std::string("S") + c.name;
    ASSERT_EQ(KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, m, "VGLOCAL", "", "", "C:\\DWG", saved.c_str()), 1);
    EXPECT_TRUE(areas_of(m) == first) << "the model in memory is left as it was";
    ASSERT_EQ(call((saved + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
    EXPECT_TRUE(areas_of(MD.cmno) == first) << "the saved drawing loads as the first";
  }
}

// The host imports the saved sample with the records of the original.
TEST_F(SaveSample, SavedSampleImportsAsTheOriginal) {
  mkdrawing::Options opt;
  opt.name = "SAMPLE";
  std::string error;
  ASSERT_EQ(mkdrawing::write_drawing(dir_ + "/SAMPLE.VGD", opt, &error), 0) << error;
  _kz_convert_file cf{};
  ASSERT_EQ(call("SAMPLE.VGD", 0, &cf), 1) << cf.rcode;
  ASSERT_EQ(KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, MD.cmno, "VGLOCAL", "", "", "C:\\DWG", "SAVED"), 1);
  auto vghost = [&](const std::string& args) {
    return vgsupport::run_shell(VG_BIN_DIR "/vghost " + args + " >'" + home_ + "/vghost.txt' 2>&1");
  };
  ASSERT_EQ(vghost("register " VG_BIN_DIR "/libVortagraph.so"), 0) << read_file(home_ + "/vghost.txt");
  std::string dumps[2];
  for (int k = 0; k < 2; ++k) {
    const std::string file = dir_ + (k == 0 ? "/SAMPLE.VGD" : "/SAVED.VGD"), dump = home_ + "/dump.txt";
    ASSERT_EQ(vghost("import '" + file + "' --dump '" + dump + "'"), 0) << read_file(home_ + "/vghost.txt");
    dumps[k] = read_file(dump);
  }
  // The records carry the drawing's name only in its part and sheet lines.
  for (const char* line : {"PART ", "SHEET "}) {
    const size_t at = dumps[1].find(std::string(line) + "SAVED\n");
    ASSERT_NE(at, std::string::npos) << line;
    dumps[1].replace(at, std::strlen(line) + 5, std::string(line) + "SAMPLE");
  }
  EXPECT_NE(dumps[0].find("SEG "), std::string::npos);
  EXPECT_TRUE(dumps[1] == dumps[0]) << "the saved sample's records differ from the original's";
}

// A drawing of some megabytes is turned to native order while its data area
// is still being read: either byte order of the same drawing loads to the
// same areas, word for word, whatever its blocks (lines with hidden pieces,
// arcs, notes).
TEST_F(SaveSample, LargeDrawingsLoadTheSameInEitherByteOrder) {
  Areas loaded[2];
  for (int k = 0; k < 2; ++k) {
    mkdrawing::Options opt;
    opt.bulk = true;
    opt.lines = 120000;
    opt.arcs = 20000;
    opt.chars = 20000;
    opt.little = k == 1;
    opt.name = k == 0 ? "BIGBE" : "BIGLE";
    std::string error;
    ASSERT_EQ(mkdrawing::write_drawing(dir_ + "/" + opt.name + ".VGD", opt, &error), 0) << error;
    _kz_convert_file cf{};
    ASSERT_EQ(call((opt.name + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
    loaded[k] = areas_of(MD.cmno);
    ASSERT_GT(loaded[k].dat.size(), size_t(1) << 20) << "large enough to be converted while read";
  }
  EXPECT_EQ(loaded[0].hdr.size(), loaded[1].hdr.size());
  EXPECT_TRUE(loaded[0] == loaded[1]) << "the two byte orders load to different areas";
}
