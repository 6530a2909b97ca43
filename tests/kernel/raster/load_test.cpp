// Raster work files, the header rewrite, the picture building and the
// raster load and save of a model, against the in-memory store of the
// drawing-file tests (application-data records by drawing name).
#include "raster.h"
#include "dwgfile.h"
#include "dwgfix.h"
#include "elmstore.h"
#include "meqry.h"
#include "merpl.h"
#include "vgparams.h"
#include "sysfile.h"
#include "alloc_faults.h"
#include "two_users.h"
#include "vgtest_env.h"
#include <gtest/gtest.h>
#include <tiffio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_all(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write_all(const std::string& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class RasterLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("rasload");
    ASSERT_FALSE(home_.empty());
    vgsupport::clear_drive_settings();
    drive_ = vgsupport::make_drive_c(home_);
    ASSERT_FALSE(drive_.empty());
    vgdir_ = drive_ + "/VGRAPH";
    ASSERT_EQ(mkdir(vgdir_.c_str(), 0755), 0);
    (void)C_raster_vgrstr(0, nullptr, nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  }
  void TearDown() override {
    (void)C_raster_delallfile();
    vgsupport::remove_tree(home_);
  }
  std::string work(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "/VGWK%04d.RST", n);
    return vgdir_ + name;
  }
  int count_work_files() const {
    int n = 0;
    for (int k = 0; k < 1000; ++k) n += access(work(k).c_str(), F_OK) == 0;
    return n;
  }
  // A drawing "D" in the store with the given records.
  static void records(std::initializer_list<std::pair<int32_t, Bytes>> recs) {
    dwgfix::store().records.clear();
    for (const auto& r : recs) dwgfix::store().records[{"D", r.first}] = r.second;
  }
  static int32_t copy(int32_t mno) { return C_raster_crtworkfile1(0, mno, "H", "V", "G", "U", "D", 100); }
  std::string home_, drive_, vgdir_;
};

// ---- work files ---------------------------------------------------------------------

TEST_F(RasterLoad, WorkFileNamesTakeTheFirstFreeNumber) {
  char path[64];
  for (int k : {0, 1}) write_all(work(k), {1});
  ASSERT_EQ(C_raster_wkfilenm(path), 0);
  EXPECT_STREQ(path, "C:\\VGRAPH\\VGWK0002.RST");
  for (int k = 2; k <= 9; ++k) write_all(work(k), {1});
  ASSERT_EQ(C_raster_wkfilenm(path), 0);
  EXPECT_STREQ(path, "C:\\VGRAPH\\VGWK0010.RST") << "digits right-aligned over the zeros";
}

TEST_F(RasterLoad, CopiesRecord100OrElse5100ExactlyAndEntersIt) {
  Bytes big(32768);
  for (size_t k = 0; k < big.size(); ++k) big[k] = uint8_t(k * 7);
  records({{100, big}});
  ASSERT_EQ(copy(3), 0);
  EXPECT_EQ(read_all(work(0)), big) << "two full pieces, then the empty read ends the copy";
  char name[64] = {};
  int32_t m = 3;
  EXPECT_EQ(C_raster_vgrstr(1, &m, name), 23) << "the length plus 1";
  EXPECT_STREQ(name, "C:\\VGRAPH\\VGWK0000.RST");

  records({{5100, {9, 8, 7}}});
  ASSERT_EQ(copy(4), 0);
  EXPECT_EQ(read_all(work(1)), (Bytes{9, 8, 7}));

  records({});
  EXPECT_EQ(copy(5), 4) << "neither record";
  EXPECT_EQ(count_work_files(), 2) << "the partial work file is deleted";
  m = 5;
  EXPECT_EQ(C_raster_vgrstr(1, &m, name), 0);
}

TEST_F(RasterLoad, TableEntriesMoveUpAndDuplicatesAreIgnored) {
  int32_t m[3] = {7, 8, 9};
  char n1[] = "A", n2[] = "B", n3[] = "C";
  C_raster_vgrstr(2, &m[0], n1);
  C_raster_vgrstr(2, &m[1], n2);
  C_raster_vgrstr(2, &m[2], n3);
  SFILE* fake = reinterpret_cast<SFILE*>(0x10);
  ASSERT_EQ(C_raster_vgrstrfh(2, 9, &fake), 0);
  char dup[] = "Z";
  C_raster_vgrstr(2, &m[0], dup);
  EXPECT_EQ(VGRSTR.mnonum, 3);
  EXPECT_STREQ(VGRSTR.filename[0], "A");
  C_raster_vgrstr(3, &m[1], nullptr);
  ASSERT_EQ(VGRSTR.mnonum, 2);
  EXPECT_EQ(VGRSTR.mno[1], 9);
  EXPECT_STREQ(VGRSTR.filename[1], "C");
  EXPECT_EQ(VGRSTR.fh[1], fake);
  EXPECT_EQ(VGRSTR.mno[2], 0);
  VGRSTR.fh[1] = nullptr;  // not a real handle
  EXPECT_EQ(C_raster_delworkfile(42), 1) << "no entry";
}

TEST_F(RasterLoad, DeleteAllRemovesEveryWorkFile) {
  records({{100, {1, 2, 3}}});
  for (int32_t m : {1, 2, 3}) ASSERT_EQ(copy(m), 0);
  EXPECT_EQ(count_work_files(), 3);
  EXPECT_EQ(C_raster_delallfile(), 0);
  EXPECT_EQ(VGRSTR.mnonum, 0);
  EXPECT_EQ(count_work_files(), 0);
}

// A full table creates no file, and says so with the folder: never a
// failure noted before the copy, nor none.
TEST_F(RasterLoad, AFullTableCreatesNoFile) {
  records({{100, {1}}});
  for (int32_t m = 1; m <= 50; ++m) ASSERT_EQ(copy(m), 0) << m;
  SYS_workfile_failed("C:\\EARLIER", EACCES);
  EXPECT_EQ(copy(51), 2);
  char folder[1024] = "";
  int32_t error = 0;
  EXPECT_EQ(SYS_workfile_failure(folder, sizeof folder, &error), 1);
  EXPECT_EQ(std::make_pair(std::string(folder), error), std::make_pair(vgdir_, EMFILE));
  EXPECT_EQ(count_work_files(), 50);
  C_raster_rstrclos(1);
  EXPECT_EQ(count_work_files(), 49);
  EXPECT_EQ(VGRSTR.mnonum, 49);
}

// Memory that runs out at each allocation of a work file's delete in turn
// (its path resolved): the file is closed once, never again by the model's
// close, which deletes it when the delete could not; nothing is left.
TEST_F(RasterLoad, ADeleteThatRunsOutOfMemoryLeavesTheCloseNothingToCloseTwice) {
  records({{100, {1, 2, 3}}});
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    ASSERT_EQ(copy(1), 0);
    vgtest::fail_allocation(n);
    bool threw = false;
    try {
      (void)C_raster_delworkfile(1);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool made = !vgtest::allocation_fault_pending();
    vgtest::clear_allocation_fault();
    C_raster_rstrclos(1);
    EXPECT_EQ(VGRSTR.mnonum, 0);
    EXPECT_EQ(count_work_files(), 0);
    if (!made) {
      ASSERT_GT(n, 1) << "the delete allocated nothing";
      break;
    }
    EXPECT_TRUE(threw);
  }
}

TEST_F(RasterLoad, LinksNamedLikeWorkFilesAreNeverFollowed) {
  records({{100, {1, 2}}});
  const std::string outside = home_ + "/outside";
  ASSERT_EQ(symlink(outside.c_str(), work(0).c_str()), 0);
  ASSERT_EQ(copy(1), 0) << "a dangling link is passed over, not created through";
  EXPECT_NE(access(outside.c_str(), F_OK), 0);
  EXPECT_EQ(read_all(work(1)), (Bytes{1, 2}));
  write_all(outside, {5, 5});
  ASSERT_EQ(copy(2), 0) << "a link to a file counts as taken";
  EXPECT_EQ(read_all(outside), (Bytes{5, 5}));
  EXPECT_EQ(read_all(work(2)), (Bytes{1, 2}));
}

// Another import takes the chosen name before this one creates it: a
// directory of that name is not a regular file, so it is chosen, and the
// create finds it there, as it finds another process's file.
TEST_F(RasterLoad, ANameTakenBetweenItsChoiceAndTheCreateIsPassedOver) {
  records({{100, {4, 5, 6}}});
  ASSERT_EQ(mkdir(work(0).c_str(), 0755), 0);
  char chosen[64];
  ASSERT_EQ(C_raster_wkfilenm(chosen), 0);
  ASSERT_STREQ(chosen, "C:\\VGRAPH\\VGWK0000.RST");
  ASSERT_EQ(copy(1), 0);
  EXPECT_EQ(read_all(work(1)), (Bytes{4, 5, 6}));
  char name[64] = {};
  int32_t m = 1;
  ASSERT_GT(C_raster_vgrstr(1, &m, name), 0);
  EXPECT_STREQ(name, "C:\\VGRAPH\\VGWK0001.RST");
  EXPECT_EQ(SYS_workfile_failure(nullptr, 0, nullptr), 0) << "nothing to say";
}

// A work file that cannot be made or written is said with its folder and
// its cause, never as a record that cannot be read; nothing is left.
TEST_F(RasterLoad, AWorkFileThatCannotBeMadeIsSaidWithItsFolderAndCause) {
  records({{100, Bytes(40000, 7)}});
  auto failure = [] {
    char folder[1024] = "";
    int32_t error = -1;
    const int32_t failed = SYS_workfile_failure(folder, sizeof folder, &error);
    return std::make_pair(failed == 1 ? std::string(folder) : std::string("(none)"), error);
  };
  // Every name in use.
  for (int k = 0; k < 1000; ++k) write_all(work(k), {1});
  EXPECT_EQ(copy(1), RSTR_NO_WORKFILE);
  EXPECT_EQ(failure(), std::make_pair(vgdir_, EEXIST));
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(unlink(work(k).c_str()), 0);

  // The disk full: a write the file-size limit refuses (the platform says
  // it as a full disk).
  signal(SIGXFSZ, SIG_IGN);
  rlimit small{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &small), 0);
  const rlimit before = small;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t full = copy(2);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(full, RSTR_WRITE);
  EXPECT_EQ(failure(), std::make_pair(vgdir_, ENOSPC));
  EXPECT_EQ(count_work_files(), 0);

  // A folder this user may not write (root writes any: a second user).
  if (geteuid() != 0) return;
  for (const std::string& reached : {home_, drive_}) ASSERT_EQ(chmod(reached.c_str(), 0755), 0);
  ASSERT_EQ(chmod(vgdir_.c_str(), 0555), 0);
  const vgsupport::Ran ran = vgsupport::as_user(vgsupport::kUser, [&] {
    const int32_t st = copy(3);
    const auto [folder, error] = failure();
    std::printf("copy %d, folder %s, error %d\n", int(st), folder.c_str(), int(error));
    return st == RSTR_NO_WORKFILE && folder == vgdir_ && error == EACCES ? 0 : 1;
  });
  EXPECT_EQ(ran.rc, 0) << ran.out;
  EXPECT_EQ(count_work_files(), 0);
}

TEST_F(RasterLoad, SaveWritesTheWorkFileBackByteForByte) {
  Bytes rec(40000);
  for (size_t k = 0; k < rec.size(); ++k) rec[k] = uint8_t(k % 251);
  records({{100, rec}});
  ASSERT_EQ(copy(6), 0);
  int32_t size = -1;
  ASSERT_EQ(C_raster_crtapldata(0, 6, "H", "V", "G", "U", "D", 100, &size), 0);
  EXPECT_EQ(size, 40000);
  EXPECT_EQ((dwgfix::store().records[{"D", 100}]), rec);
  EXPECT_EQ(C_raster_crtapldata(0, 7, "H", "V", "G", "U", "D", 100, &size), 3) << "no work file";
  EXPECT_EQ(size, 0);
}

// ---- header rewrite ---------------------------------------------------------------------

uint32_t be32(const Bytes& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

Bytes scanner(uint32_t xres, uint32_t yres, uint32_t rows, uint32_t pels, const Bytes& code) {
  Bytes b(128, 0);
  std::memcpy(b.data(), "GTX ", 4);
  auto put = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (24 - 8 * k));
  };
  put(14, uint32_t(code.size()));
  put(18, xres);
  put(22, yres);
  put(26, rows);
  put(30, pels);
  b.insert(b.end(), code.begin(), code.end());
  return b;
}

TEST_F(RasterLoad, ScannerHeaderBecomesATiffHeader) {
  const std::string p = vgdir_ + "/s.rst";
  write_all(p, scanner(4000, 1000000, 20, 30, {0xAA, 0xBB}));
  EXPECT_EQ(C_raster_convert_data("C:\\VGRAPH\\s.rst"), 1);
  const Bytes t = read_all(p);
  ASSERT_EQ(t.size(), 130u);
  EXPECT_EQ(Bytes(t.begin(), t.begin() + 4), (Bytes{'M', 'M', 0, 42}));
  EXPECT_EQ(be32(t, 4), 10u);
  EXPECT_EQ(t[11], 8);
  EXPECT_EQ(be32(t, 20), 30u) << "width";
  EXPECT_EQ(be32(t, 32), 20u) << "length";
  EXPECT_EQ(be32(t, 80), 2u) << "strip byte count";
  EXPECT_EQ(t[56], 0);
  EXPECT_EQ(t[57], 2) << "fill order 2";
  EXPECT_EQ(be32(t, 112), 400u);
  EXPECT_EQ(be32(t, 116), 1u);
  EXPECT_EQ(Bytes(t.begin() + 120, t.begin() + 124), (Bytes{0x00, 0x01, 0x86, 0xA0})) << "100000";
  EXPECT_EQ(t[128], 0xAA) << "the image data stay";
}

TEST_F(RasterLoad, TiffPhotometricBecomesWhiteIsZero) {
  // A little-endian TIFF with photometric 1, and one without tag 262.
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0,
             0x00, 0x01, 3, 0, 1, 0, 0, 0, 5, 0, 0, 0,   // 256 width 5
             0x06, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,   // 262 photometric 1
             0, 0, 0, 0};
  const std::string p = vgdir_ + "/t.tif";
  write_all(p, t);
  EXPECT_EQ(C_raster_convert_data(p.c_str()), 2);
  Bytes after = read_all(p);
  EXPECT_EQ(after[30], 0);
  t[30] = 0;
  EXPECT_EQ(after, t) << "only the value changes";
  Bytes no262 = t;
  no262[22] = 0x07;  // tag 263
  write_all(p, no262);
  EXPECT_EQ(C_raster_convert_data(p.c_str()), 2);
  EXPECT_EQ(read_all(p), no262);
  write_all(p, {'P', 'K', 3, 4, 0, 0, 0, 0});
  EXPECT_EQ(C_raster_convert_data(p.c_str()), 0);
  EXPECT_EQ(C_raster_convert_data("C:\\VGRAPH\\missing"), 0);
}

// ---- picture building and the load ---------------------------------------------------------

int32_t new_model() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 0;
  vgk_d8_put(vgk_h4(1 + HW_DATA1) + 2 + 1, 25.4);  // units per inch
  return m;
}

// Raster elements with their raster list in the current model: the first
// raster ({} on failure).
ELMPTR add_rasters(std::initializer_list<rstrdata> rasters) {
  std::vector<int32_t> words = {int32_t(rasters.size())};
  for (const rstrdata& rd : rasters) {
    int32_t hdr[8] = {ELM_PICTURE_2006, 0, 1, 0, 0, 0, 0, 0};
    ELMPTR r{};
    if (C_mgcrt_stodata(hdr, 2 + 13, &r) != 0) return {};
    if (C_mgrpl_replce_l(r, 13, 0, reinterpret_cast<const int32_t*>(&rd)) != 0) return {};
    words.push_back(r.hp);
  }
  int32_t lh[8] = {ELM_RASTER_LIST, 0, 1, 0, 0, 0, 0, 0};
  const int32_t n = int32_t(words.size());
  ELMPTR list{};
  if (C_mgcrt_stodata(lh, 2 + n, &list) != 0 || C_mgrpl_replce_l(list, n, 0, words.data()) != 0) return {};
  if (C_merpl_setmdlh(ELM_RASTER_LIST, list) != 0) return {};
  return ELMPTR{MD.cmno, words[1]};
}
ELMPTR add_raster(const rstrdata& rd) { return add_rasters({rd}); }

// The header and data areas of model m, word for word.
std::vector<int32_t> areas_of(int32_t m) {
  (void)C_mltmi_micrnt(m);
  std::vector<int32_t> words(MD4H.base, MD4H.base + MODEL.munint - 1);
  words.insert(words.end(), MD4D.base, MD4D.base + MODEL.mdatao - 1);
  return words;
}

// A one-bit TIFF (Group 4) of w x h whose pixel (r, c) is black when f(r, c).
template <class F>
Bytes tiff(uint32_t w, uint32_t h, float dpi, F f, const std::string& tmp) {
  TIFF* t = TIFFOpen(tmp.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);  // the load patches it
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, dpi);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, dpi);
  Bytes row((w + 7) / 8);
  for (uint32_t r = 0; r < h; ++r) {
    std::fill(row.begin(), row.end(), 0);
    for (uint32_t c = 0; c < w; ++c)
      if (f(r, c)) row[c / 8] |= uint8_t(0x80 >> (c & 7));
    TIFFWriteScanline(t, row.data(), r, 0);
  }
  TIFFClose(t);
  return read_all(tmp);
}

// The picture element of model m ({m, 0} when there is none).
ELMPTR find_picture(int32_t m) {
  (void)C_mltmi_micrnt(m);
  for (int32_t hp = 1; hp < MODEL.munint; hp += 12)
    if (C_mgqry_getgt(ELMPTR{m, hp}) == ELM_RASTER) return ELMPTR{m, hp};
  return ELMPTR{m, 0};
}

// Rows of a stored picture: the 76-byte header, then the strips.
Bytes picture_rows(ELMPTR pic, V4PICTURE_MOD* ph) {
  const int32_t len = C_mgqry_getdleng(pic);
  std::vector<int32_t> words(static_cast<size_t>(len));
  C_mgqry_retrve_l(pic, len, 0, words.data());
  const auto* b = reinterpret_cast<const uint8_t*>(words.data());
  std::memcpy(ph, b, sizeof *ph);
  const int32_t rb = (ph->ncolumns + 7) / 8;
  Bytes rows;
  size_t at = 76;
  while (at + 12 <= size_t(len) * 4 && int32_t(rows.size()) < rb * ph->nrows) {
    uint32_t h[3];
    std::memcpy(h, b + at, 12);
    Bytes part(size_t(rb) * h[2]);
    int32_t n = 0;
    EXPECT_EQ(readG4(int32_t(h[1]), b + at + 12, int32_t(h[0]), part.data(), int32_t(part.size()), &n), 1);
    rows.insert(rows.end(), part.begin(), part.end());
    at += 12 + h[0];
  }
  return rows;
}

TEST_F(RasterLoad, ImageTurnedAQuarterTurnAndCentredOnItsRaster) {
  const int32_t m = new_model();
  ASSERT_NE(m, 0);
  // Input pixel (row 0, column 999) and (row 19, column 0) are black.
  records({{100, tiff(1000, 20, 200, [](uint32_t r, uint32_t c) { return (r == 0 && c == 999) || (r == 19 && c == 0); },
                     vgdir_ + "/in.tif")}});
  const ELMPTR r = add_raster(rstrdata{100, 50, 0, 1.5, 2000, 1000, 200, 0, 100});
  ASSERT_NE(r.hp, 0);
  ASSERT_EQ(C_raster_rstrread(0, m, "H", "V", "G", "U", "D"), 0);
  ELMPTR list{};
  EXPECT_NE(C_meqry_getmdlh(ELM_RASTER_LIST, &list), 0) << "raster list erased";
  EXPECT_EQ(count_work_files(), 0);
  EXPECT_EQ(VGRSTR.mnonum, 0);
  const ELMPTR pic = find_picture(m);
  ASSERT_NE(pic.hp, 0);
  V4PICTURE_MOD ph{};
  const Bytes rows = picture_rows(pic, &ph);
  EXPECT_EQ(ph.nrows, 1000);
  EXPECT_EQ(ph.ncolumns, 24);
  EXPECT_EQ(ph.comptype, 4);
  EXPECT_EQ(ph.nplanes, 1);
  EXPECT_EQ(ph.photo, 2);
  EXPECT_DOUBLE_EQ(ph.x, 227);
  EXPECT_DOUBLE_EQ(ph.y, 113.5);
  EXPECT_DOUBLE_EQ(ph.scalex, 1.5);
  EXPECT_DOUBLE_EQ(ph.dpix, 200);
  ASSERT_EQ(rows.size(), 3000u);
  EXPECT_EQ(rows[0], 0x80) << "input (0, 999) is the first bit of stored row 0";
  EXPECT_EQ(rows[999 * 3 + 2], 0x10) << "input (19, 0) is bit 19 of the last stored row";
  int set = 0;
  for (uint8_t b : rows) set += __builtin_popcount(b);
  EXPECT_EQ(set, 2);
}

TEST_F(RasterLoad, TheCentreIgnoresAnotherModelsRaster) {
  // Another model of the traversal list with a shown raster far away.
  const int32_t other = new_model();
  ASSERT_NE(add_raster(rstrdata{5000, 5000, 0, 1, 10, 10, 10, 0, 100}).hp, 0);
  const int32_t m = new_model();
  ASSERT_NE(m, 0);
  records({{100, tiff(40, 16, 100, [](uint32_t, uint32_t) { return false; }, vgdir_ + "/in.tif")}});
  ASSERT_NE(add_raster(rstrdata{100, 50, 0, 1, 2000, 1000, 200, 0, 100}).hp, 0);
  ASSERT_EQ(C_raster_rstrread(0, m, "H", "V", "G", "U", "D"), 0);
  const ELMPTR pic = find_picture(m);
  ASSERT_NE(pic.hp, 0);
  double xy[2];
  C_mgqry_retrve(pic, 1, 0, xy);
  C_mgqry_retrve(pic, 1, 1, xy + 1);
  EXPECT_DOUBLE_EQ(xy[0], 227);
  EXPECT_DOUBLE_EQ(xy[1], 113.5);
  (void)other;
}

TEST_F(RasterLoad, RasterKeptOrDroppedOrRefused) {
  const int32_t m = new_model();
  ASSERT_NE(m, 0);
  const Bytes junk = {'P', 'K', 3, 4, 1, 2, 3, 4, 5};
  records({{100, junk}});
  ASSERT_NE(add_raster(rstrdata{0, 0, 0, 1, 10, 10, 100, 0, 100}).hp, 0);
  // A format neither scanner nor TIFF: raster and work file stay.
  EXPECT_EQ(C_raster_rstrread(0, m, "H", "V", "G", "U", "D"), 0);
  ELMPTR r{};
  EXPECT_EQ(C_raster_gtptr(&r), 0);
  EXPECT_EQ(read_all(work(0)), junk);
  int32_t size = 0;
  EXPECT_EQ(C_raster_rstrwrit(0, m, "H", "V", "G", "U", "D", &size), 0);
  EXPECT_EQ(size, int32_t(junk.size()));
  EXPECT_EQ((dwgfix::store().records[{"D", 100}]), junk) << "kept byte for byte";
  C_mltmi_miclos(m);
  EXPECT_EQ(count_work_files(), 0) << "the model close deletes it";

  // rstfle 0 with vgrstr 0: dropped.
  const int32_t m2 = new_model();
  ASSERT_NE(add_raster(rstrdata{0, 0, 0, 1, 10, 10, 100, 0, 100}).hp, 0);
  VGPF3.rstfle = 0;
  EXPECT_EQ(C_raster_rstrread(0, m2, "H", "V", "G", "U", "D"), 0);
  EXPECT_EQ(VGRSTR.rstrdrop, 1);
  EXPECT_NE(C_raster_gtptr(&r), 0);
  EXPECT_EQ(count_work_files(), 0);
  VGPF3.rstfle = 1;

  // No record: 4; a TIFF that cannot be read as an image: 5.
  const int32_t m3 = new_model();
  ASSERT_NE(add_raster(rstrdata{0, 0, 0, 1, 10, 10, 100, 0, 100}).hp, 0);
  records({});
  EXPECT_EQ(C_raster_rstrread(0, m3, "H", "V", "G", "U", "D"), 4);
  records({{100, {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}}});
  EXPECT_EQ(C_raster_rstrread(0, m3, "H", "V", "G", "U", "D"), 5);
  EXPECT_EQ(C_raster_gtptr(&r), 0) << "the raster stays";
}

// A raster list that names two rasters: the load can take neither out, so
// it makes no picture beside them (one that a save would keep and the next
// load make again) and drops nothing; the model stays as it was, and the
// record, copied into a work file, goes back into a save byte for byte.
TEST_F(RasterLoad, ARasterListOfTwoIsKeptAsItIs) {
  const Bytes image = tiff(40, 16, 100, [](uint32_t r, uint32_t c) { return r == c; }, vgdir_ + "/in.tif");
  for (int32_t rstfle : {1, 0}) {
    SCOPED_TRACE(rstfle == 1 ? "raster read" : "raster dropped by the settings");
    VGPF3.rstfle = rstfle;
    VGRSTR.rstrdrop = 0;
    const int32_t m = new_model();
    ASSERT_NE(m, 0);
    records({{100, image}});
    ASSERT_NE(add_rasters({rstrdata{0, 0, 0, 1, 40, 16, 100, 0, 100}, rstrdata{50, 0, 0, 1, 40, 16, 100, 0, 100}}).hp,
              0);
    const std::vector<int32_t> before = areas_of(m);
    EXPECT_EQ(C_raster_rstrread(0, m, "H", "V", "G", "U", "D"), 0);
    EXPECT_EQ(areas_of(m), before) << "no picture made, no raster erased";
    EXPECT_EQ(find_picture(m).hp, 0);
    EXPECT_EQ(VGRSTR.rstrdrop, 0);
    EXPECT_EQ(read_all(work(0)), image) << "the record as the drawing holds it";
    records({});
    int32_t size = 0;
    EXPECT_EQ(C_raster_rstrwrit(0, m, "H", "V", "G", "U", "D", &size), 0);
    EXPECT_EQ((dwgfix::store().records[{"D", 100}]), image) << "saved back byte for byte";
    C_mltmi_miclos(m);
    EXPECT_EQ(count_work_files(), 0);
  }
}

TEST_F(RasterLoad, OversizedOrEmptyImagesAreRefusedBeforeAllocating) {
  // Headers only: libtiff reports the sizes, the rows never come.
  struct {
    uint32_t w, h;
  } cases[] = {{8, 1048577}, {100000, 100000}};  // over 1,048,576 input rows; over 1 GiB
  for (const auto& c : cases) {
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0,
               0x00, 0x01, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0,
               0x01, 0x01, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0,
               0x11, 0x01, 4, 0, 1, 0, 0, 0, 70, 0, 0, 0,
               0x17, 0x01, 4, 0, 1, 0, 0, 0, 1, 0, 0, 0,
               0, 0, 0, 0, 0};
    std::memcpy(&t[18], &c.w, 4);
    std::memcpy(&t[30], &c.h, 4);
    const std::string p = vgdir_ + "/big.tif";
    write_all(p, t);
    const double pos[2] = {0, 0};
    ELMPTR pic{};
    ASSERT_NE(new_model(), 0);
    EXPECT_EQ(convert_raster_v3_v4(p.c_str(), pos, 1, &pic), 10) << c.w << " x " << c.h;
  }
}

}  // namespace
