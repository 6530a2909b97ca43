// The sample drawing with a raster image (mkdrawing --raster), through the
// import: a scanner file or a TIFF becomes a picture element, a file of no
// raster format stays a raster element, and the host receives the same
// records as for the drawing without a raster; a missing record fails the
// open; no work file is left behind.
#include "mkdrawing.h"

#include "elmstore.h"
#include "mltmi.h"
#include "qdimport.h"
#include "raster.h"
#include "vgtest_env.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mkdrawing::Raster;

using vgsupport::read_file;
using vgsupport::run_shell;

class RasterRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    vgsupport::clear_drive_settings();
    home_ = vgsupport::fresh_home("raster");
    ASSERT_FALSE(home_.empty());
    ASSERT_EQ(run_shell("mkdir -p '" + home_ + "/files'"), 0);
    ASSERT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so"), "");
  }
  void TearDown() override { vgsupport::remove_tree(home_); }

  std::string drawing(const std::string& name, Raster kind) {
    mkdrawing::Options opt;
    opt.raster = kind;
    std::string error;
    const std::string path = home_ + "/files/" + name + ".VGD";
    EXPECT_EQ(mkdrawing::write_drawing(path, opt, &error), 0) << error;
    return path;
  }
  // vghost's exit status; its output in out_, the dump without the lines
  // naming the part and the sheet (the file's name) in dump_.
  int import(const std::string& file) {
    const std::string dump = home_ + "/dump.txt";
    std::remove(dump.c_str());
    const int rc = run_shell(VG_BIN_DIR + "/vghost import '" + file + "' --dump '" + dump + "' >'" + home_ +
                       "/vghost.txt' 2>&1");
    out_ = read_file(home_ + "/vghost.txt");
    dump_.clear();
    std::istringstream in(read_file(dump));
    for (std::string l; std::getline(in, l);)
      if (l.rfind("PART ", 0) != 0 && l.rfind("SHEET ", 0) != 0) dump_ += l + "\n";
    return rc;
  }
  // The folder of the raster work files of an import of this home.
  std::string work_folder() const { return home_ + "/drives/C/vgraph"; }
  int work_files() const {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_))
      n += e.path().filename().string().rfind("VGWK", 0) == 0;
    return n;
  }
  std::string home_, out_, dump_;
};

// The picture and raster elements of the current model.
struct Found {
  ELMPTR picture{}, raster{};
};
Found scan_model() {
  Found f;
  for (int32_t hp = 1; hp < MODEL.munint; hp += 12) {
    const ELMPTR e{MD.cmno, hp};
    if (C_mgqry_getgt(e) == ELM_RASTER) f.picture = e;
    if (C_mgqry_getgt(e) == ELM_PICTURE_2006) f.raster = e;
  }
  return f;
}

TEST_F(RasterRoad, ScannerAndTiffBecomePicturesOtherFormatsStay) {
  struct {
    const char* name;
    Raster kind;
    bool picture;
  } cases[] = {{"scan", Raster::Scanner, true}, {"tiff", Raster::Tiff, true}, {"other", Raster::Other, false}};
  for (const auto& c : cases) {
    const std::string file = drawing(c.name, c.kind);
    int32_t mno = -1, count = -1;
    drawinginfo info{};
    ASSERT_EQ(QDIMPORT_OpenDraftFile(file.c_str(), &mno, &count, &info), 1) << c.name;
    ASSERT_EQ(QDIMPORT_GetFirstDrawinginfo(file.c_str(), &info), 1);
    const Found f = scan_model();
    ELMPTR r{};
    if (c.picture) {
      ASSERT_NE(f.picture.hp, 0) << c.name;
      EXPECT_EQ(f.raster.hp, 0) << c.name;
      EXPECT_NE(C_raster_gtptr(&r), 0) << "no raster list is left";
      V4PICTURE_MOD ph{};
      int32_t words[19];
      C_mgqry_retrve_l(f.picture, 19, 0, words);
      std::memcpy(&ph, words, sizeof ph);
      EXPECT_EQ(ph.nrows, 64) << "the image turned: one stored row per input column";
      EXPECT_EQ(ph.ncolumns, 40);
      EXPECT_EQ(ph.dpix, 300);
      // Centre of the raster's extent: 64 and 40 pixels at 300 dpi, in mm.
      EXPECT_NEAR(ph.x, mkdrawing::kRasterX + 64 * 25.4 / 300 / 2, 1e-9);
      EXPECT_NEAR(ph.y, mkdrawing::kRasterY + 40 * 25.4 / 300 / 2, 1e-9);
      EXPECT_EQ(work_files(), 0);
    } else {
      EXPECT_EQ(f.picture.hp, 0);
      ASSERT_NE(f.raster.hp, 0);
      EXPECT_EQ(vgk_h4(f.raster.hp + HW_VIEW), 0) << "the raster element belongs to no view";
      EXPECT_EQ(C_raster_gtptr(&r), 0);
      EXPECT_EQ(work_files(), 1) << "kept for a save";
    }
    EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
    EXPECT_EQ(work_files(), 0) << c.name;
  }
}

TEST_F(RasterRoad, VghostReceivesWhatItReceivesWithoutTheRaster) {
  ASSERT_EQ(run_shell(VG_BIN_DIR + "/vghost register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null"), 0);
  ASSERT_EQ(import(drawing("plain", Raster::None)), 0) << out_;
  const std::string plain = dump_;
  ASSERT_NE(plain.find("SEG "), std::string::npos);
  // The same records; a raster image that became a picture of the view is
  // said to be not drawn. A raster of a format the load does not read stays
  // a raster element outside the views: the view holds nothing of it.
  std::string with_raster = plain;
  with_raster.insert(with_raster.rfind("RESULT "), "NOTDRAWN 1 0 0 1 0\n");
  for (Raster kind : {Raster::Scanner, Raster::Tiff, Raster::Other}) {
    EXPECT_EQ(import(drawing("raster", kind)), 0) << out_;
    EXPECT_EQ(dump_, kind == Raster::Other ? plain : with_raster) << int(kind);
    const bool said = out_.find("1 element not drawn: 1 raster image") != std::string::npos;
    EXPECT_EQ(said, kind != Raster::Other) << out_;
    EXPECT_EQ(work_files(), 0) << int(kind);
  }
  EXPECT_EQ(import(drawing("missing", Raster::Missing)), 8);  // a damaged drawing
  EXPECT_NE(out_.find("Unable to open file"), std::string::npos) << out_;
  EXPECT_NE(out_.find("its raster images cannot be read"), std::string::npos) << out_;
  EXPECT_EQ(work_files(), 0);
}

TEST_F(RasterRoad, DamagedRasterFilesGiveAStatus) {
  ASSERT_EQ(run_shell(VG_BIN_DIR + "/vghost register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null"), 0);
  const std::string file = drawing("damaged", Raster::Scanner);
  std::vector<char> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The scanner header of record 100, in the file's application-data area.
  const std::string magic = "GTX ";
  const auto at = std::search(bytes.begin(), bytes.end(), magic.begin(), magic.end());
  ASSERT_NE(at, bytes.end());
  const size_t head = size_t(at - bytes.begin());
  struct {
    size_t at;
    uint32_t value;
  } damage[] = {{26, 0x7FFFFFFF}, {30, 0x7FFFFFFF}, {26, 0}, {14, 0x7FFFFFF0}, {30, 65}};
  for (const auto& d : damage) {
    std::vector<char> b = bytes;
    for (int k = 0; k < 4; ++k) b[head + d.at + size_t(k)] = char(d.value >> (24 - 8 * k));
    std::ofstream(file, std::ios::binary).write(b.data(), std::streamsize(b.size()));
    const int rc = import(file);
    EXPECT_TRUE(rc == 0 || rc == 8) << out_;  // imported, or a damaged drawing
    EXPECT_EQ(out_.find("Sanitizer"), std::string::npos) << out_;
    EXPECT_EQ(work_files(), 0);
  }
}

// Another import takes the raster work file's name between its choice and
// the create (a directory of that name: chosen, as it is no file, and found
// at the create): the import and the repair take the next free name.
TEST_F(RasterRoad, ANameTakenMeanwhileIsPassedOverByTheImportAndTheRepair) {
  ASSERT_EQ(run_shell(VG_BIN_DIR + "/vghost register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null"), 0);
  const std::string taken = work_folder() + "/VGWK0000.RST";
  ASSERT_EQ(run_shell("mkdir -p '" + taken + "'"), 0);
  for (Raster kind : {Raster::Scanner, Raster::Tiff}) {
    const std::string file = drawing("taken", kind);
    EXPECT_EQ(import(file), 0) << out_;
    const std::string copy = home_ + "/files/NEW.VGD";
    std::remove(copy.c_str());
    EXPECT_EQ(run_shell(VG_BIN_DIR + "/vgmdltst --repair --out '" + copy + "' '" + file + "' >/dev/null 2>'" + home_ +
                        "/vgmdltst.txt'"),
              0)
        << read_file(home_ + "/vgmdltst.txt");
    EXPECT_EQ(work_files(), 1) << "only the name taken";
  }
}

// Every name of the raster work files taken: said as that, with the folder
// and what to do, in vghost's words and exit status (9) and vgmdltst's
// (cannot load, 2), never as a damaged drawing.
TEST_F(RasterRoad, AWorkFileThatCannotBeMadeIsSaidAsThatNotAsDamage) {
  ASSERT_EQ(run_shell(VG_BIN_DIR + "/vghost register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null"), 0);
  ASSERT_EQ(run_shell("mkdir -p '" + work_folder() + "' && cd '" + work_folder() +
                      "' && for n in $(seq -f %04g 0 999); do : >VGWK$n.RST; done"),
            0);
  const std::string file = drawing("full", Raster::Scanner);
  const std::string said = "work files could not be written in " + work_folder() + ": all 1,000 names";
  EXPECT_EQ(import(file), 9) << out_;
  EXPECT_NE(out_.find(said), std::string::npos) << out_;
  EXPECT_NE(out_.find("remove those of " + work_folder() + " that no running import holds"), std::string::npos)
      << out_;
  EXPECT_EQ(out_.find("damaged"), std::string::npos) << out_;
  const std::string err = home_ + "/vgmdltst.txt";
  EXPECT_EQ(run_shell(VG_BIN_DIR + "/vgmdltst --repair --out '" + home_ + "/files/NEW.VGD' '" + file +
                      "' >/dev/null 2>'" + err + "'"),
            2);
  const std::string tested = read_file(err);
  EXPECT_NE(tested.find("the work file of its raster image could not be made"), std::string::npos) << tested;
  EXPECT_NE(tested.find(said), std::string::npos) << tested;
  EXPECT_EQ(tested.find("damaged"), std::string::npos) << tested;
}

}  // namespace
