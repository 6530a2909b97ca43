// The load road of the front ends end to end: KZ_QDDModel_CallModel reads
// hand-made drafting files from an operating-system directory volume of the
// local store (the store client talks to the registered local store server
// PkLIO) into a model slot, with units, colours and the drawing-management
// record set. Skipped, with a message, only while the server is not built.
#include "dwgfile.h"
#include "v2v3.h"
#include "dwgfix.h"
#include "localvol.h"
#include "v3fixture.h"
#include "aplarea.h"
#include "elmstore.h"
#include "mdlrecvr.h"
#include "mltmi.h"
#include "storeclient.h"
#include "units.h"
#include "vvtbl.h"
#include "com/combase.h"
#include "win/loader.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace dwgfix;

namespace {


std::vector<int32_t> data_words(int32_t m) {
  C_mltmi_micrnt(m);
  return std::vector<int32_t>(MD4D.base, MD4D.base + MODEL.mdatao - 1);
}

}  // namespace

TEST_F(CallModel, LoadsBothByteOrdersFromTheLocalStore) {
  Drawing d = standard();
  ASSERT_TRUE(write_file(dir_ + "/BIG.VGD", emit(d, false)));
  ASSERT_TRUE(write_file(dir_ + "/LITTLE.VGD", emit(d, true)));
  d.reverse_data = true;
  d.txtdy3[1] = 0x0C;
  ASSERT_TRUE(write_file(dir_ + "/REVERSED.VGD", emit(d, false)));

  _kz_convert_file cf{};
  ASSERT_EQ(call("BIG.VGD", 0, &cf), 1) << cf.rcode;
  const int32_t mb = MD.cmno;
  EXPECT_DOUBLE_EQ(UNITS.upi, 25.4);
  EXPECT_DOUBLE_EQ(UNITS.toler, 0.001);
  EXPECT_EQ(C_mltmi_miqatr(mb, 8), 0) << "not modified";
  char name[40];
  int32_t dt = 0;
  char st[2], tx[16];
  C_mltmi_drmatr(0, mb, name, &dt, st, tx);
  EXPECT_EQ(std::string(name, 3), "BIG");
  // The colour state comes from the built-in colour element.
  int32_t rgb[3];
  CLM_mltcl_QueryColorMap(0, rgb);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(CLM_mltcl_QueryCurrentModel(), mb);

  ASSERT_EQ(call("LITTLE.VGD", 0, &cf), 1) << cf.rcode;
  const int32_t ml = MD.cmno;
  ASSERT_EQ(call("REVERSED.VGD", 0, &cf), 1) << cf.rcode;
  const int32_t mr = MD.cmno;
  EXPECT_NE(mb, ml);
  EXPECT_EQ(data_words(mb), data_words(ml));
  EXPECT_EQ(data_words(mb), data_words(mr));
}

TEST_F(CallModel, RefusalsSetTheStatusWord) {
  ASSERT_TRUE(write_file(dir_ + "/TRUNC.VGD", [] {
    auto b = emit(standard(), false);
    b.resize(b.size() - 40);
    return b;
  }()));
  _kz_convert_file cf{};
  EXPECT_EQ(call("TRUNC.VGD", 0, &cf), 0);
  EXPECT_EQ(cf.rcode, 1015) << "a truncated file is no model";
  EXPECT_EQ(call("", 0, &cf), 0);
  EXPECT_EQ(cf.rcode, 1041);
  EXPECT_EQ(call("NOSUCH.VGD", 0, &cf), 0);
  EXPECT_TRUE(cf.rcode == 1018 || cf.rcode == 1020) << cf.rcode;
  _kz_convert_file bad{};
  bad.SourceFileType = 99;
  EXPECT_EQ(KZ_QDDModel_CallModel(&bad), 0);
  EXPECT_EQ(bad.rcode, 1009);
}

// A file name or folder longer than the store holds is refused as such
// (1041), before the store is asked anything, by the load and by the open's
// first look (KZ_QDDModel_FileFault): a name of 40 characters with its
// extension loads, one of 41 was taken, cut to the 40 of the data manager's
// record, and said to be no drafting file (1018); a folder of 255 bytes
// with the separator that ends it loads, one of 256 was cut to 255 and the
// store found no drawing attributes (1020).
TEST_F(CallModel, ANameOrFolderLongerThanTheStoreHoldsIsRefusedAsSuch) {
  struct Case {
    size_t stem;    // characters before ".VGD"
    size_t folder;  // bytes of the folder in Windows form with its closing "\\"; 0: C:\\DWG
    bool loads;
  } const cases[] = {{36, 0, true}, {37, 0, false}, {38, 0, false},
                     {8, 255, true}, {8, 256, false}, {8, 600, false}};
  const std::vector<uint8_t> drawing = emit(standard(), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stem) + " characters in a folder of " + std::to_string(c.folder));
    std::string folder = "C:\\DWG", host = dir_;
    while (c.folder != 0 && folder.size() + 1 < c.folder) {  // parts of at most 200, each a host folder
      const std::string part(std::min<size_t>(200, c.folder - folder.size() - 2),
                             char('a' + (c.folder + folder.size()) % 26));
      folder += "\\" + part;
      host += "/" + part;
      ASSERT_EQ(mkdir(host.c_str(), 0700), 0);
    }
    folder += "\\";
    const std::string name = std::string(c.stem, 'N') + ".VGD";
    ASSERT_TRUE(write_file(host + "/" + name, drawing));
    path_ = folder;
    _kz_convert_file cf{};
    EXPECT_EQ(call(name.c_str(), 0, &cf), c.loads ? 1 : 0);
    EXPECT_EQ(cf.rcode, c.loads ? 0 : KZ_LOAD_BAD_NAME_LENGTH);
    int32_t rcode = -1;
    EXPECT_EQ(KZ_QDDModel_FileFault(folder.c_str(), name.c_str(), &rcode), c.loads ? 0 : 1);
    EXPECT_EQ(rcode, c.loads ? 0 : KZ_LOAD_BAD_NAME_LENGTH);
  }
}

TEST_F(CallModel, OverlayMemberTakesTheMainFilesExtension) {
  ASSERT_TRUE(write_file(dir_ + "/MAIN.VGD", emit(standard(), false)));
  ASSERT_TRUE(write_file(dir_ + "/MEMBER.VGD", emit(standard(), true)));
  _kz_convert_file cf{};
  ASSERT_EQ(call("MAIN.VGD", 0, &cf), 1) << cf.rcode;
  ASSERT_EQ(call("MEMBER   ", 202, &cf), 1) << cf.rcode;
  char name[40];
  int32_t dt = 0;
  char st[2], tx[16];
  C_mltmi_drmatr(0, MD.cmno, name, &dt, st, tx);
  EXPECT_EQ(std::string(name, 6), "MEMBER");
}

TEST_F(CallModel, FilesWithApplicationDataRecords) {
  // Files of the fixture writer of the store utilities (it writes every area
  // word as one 32-bit value, so files of one byte order are compared): a
  // record in the application-data area, and the areas themselves as
  // compressed records 5001 and 5002.
  v3fix::FileLayout layout = v3fix::model_with_lines(4);
  v3fix::Record r;
  r.id = 100;
  r.bytes.assign(40, 7);
  layout.records.push_back(r);
  layout.little = true;
  ASSERT_TRUE(v3fix::write_file(dir_ + "/INLINE.VGD", v3fix::build(layout)));
  layout.apl_mode = true;
  const std::vector<uint8_t> apl = v3fix::build(layout);
  ASSERT_TRUE(v3fix::write_file(dir_ + "/APLMODE.VGD", apl));
  layout.little = false;
  ASSERT_TRUE(v3fix::write_file(dir_ + "/APLBIG.VGD", v3fix::build(layout)));
  _kz_convert_file cf{};
  ASSERT_EQ(call("INLINE.VGD", 0, &cf), 1) << cf.rcode;
  const int32_t mi = MD.cmno;
  ASSERT_EQ(call("APLMODE.VGD", 0, &cf), 1) << cf.rcode;
  const int32_t ma = MD.cmno;
  ASSERT_EQ(call("APLBIG.VGD", 0, &cf), 1) << cf.rcode;
  EXPECT_EQ(data_words(mi), data_words(ma));
  // Sizes: the records' uncompressed lengths replace their stored lengths.
  TAG_VGSV_GETCMI h{}, d{};
  ASSERT_EQ(C_apl_c_getcmi("VGLOCAL", "C:\\DWG", "APLMODE.VGD", 5001, &h), 0);
  ASSERT_EQ(C_apl_c_getcmi("VGLOCAL", "C:\\DWG", "APLMODE.VGD", 5002, &d), 0);
  const int32_t w0 = int32_t(v3fix::get32(apl, 0, false) & 0x7FFFFFFF);
  int32_t dwgsz = 0, dmnsz = 0, aplsz = 0;
  C_mltmi_dwsiz(0, ma, &dwgsz, &dmnsz, &aplsz);
  EXPECT_EQ(dwgsz, w0 + h.orgl + d.orgl - (h.cmpl + 8) - (d.cmpl + 8));
}

TEST_F(CallModel, OperatingSystemFileLoadRecordsTheCheckedUser) {
  ASSERT_TRUE(write_file(dir_ + "/PLAIN.VGD", emit(standard(), false)));
  ASSERT_STREQ(C_drm_cfguid(), "        ");
  ASSERT_STREQ(C_drm_cfgpsw(), "        ");
  _kz_convert_file cf{};
  // A refused file records nothing.
  EXPECT_EQ(call("NOSUCH.VGD", 0, &cf, "EARLY", "EARLYPW"), 0);
  EXPECT_TRUE(cf.rcode == 1018 || cf.rcode == 1020) << cf.rcode;
  EXPECT_STREQ(C_drm_cfguid(), "        ");
  EXPECT_STREQ(C_drm_cfgpsw(), "        ");
  // A loaded file leaves its user as the current-file user, which the
  // volume check of the load needed.
  ASSERT_EQ(call("PLAIN.VGD", 0, &cf), 1) << cf.rcode;
  EXPECT_STREQ(C_drm_cfguid(), "TESTER  ");
  EXPECT_STREQ(C_drm_cfgpsw(), "SECRET  ");
  EXPECT_EQ(C_drm_volchk(row_), 0);
  // Each load records its own user; full 9-byte fields without terminator
  // are cut to the record's 8 characters.
  ASSERT_EQ(call("PLAIN.VGD", 0, &cf, "OPERATOR9", "PASSWORD9"), 1) << cf.rcode;
  EXPECT_STREQ(C_drm_cfguid(), "OPERATOR");
  EXPECT_STREQ(C_drm_cfgpsw(), "PASSWORD");
}

TEST_F(CallModel, DrawingManagementChecksOfADirectoryVolume) {
  ASSERT_TRUE(write_file(dir_ + "/CHK.VGD", emit(standard(), false)));
  C_drm_cfsuid("TESTER");
  C_drm_cfspsw("SECRET");
  C_drm_cfsext_os(".VGD");
  EXPECT_EQ(C_drm_volchk(row_), 0);
  EXPECT_EQ(C_drm_dirchk(row_, "", "C:\\DWG"), 0);
  EXPECT_EQ(C_drm_dirchk(row_, "", "C:/DWG"), 4) << "a '/' in the directory of a host of type 2";
  EXPECT_NE(C_drm_dirchk(row_, "", "C:\\NOSUCHDIR"), 0);
  EXPECT_EQ(C_drm_chkprv1(0, row_, "", "C:\\DWG"), 0);
  EXPECT_EQ(C_drm_chkprv1(1, row_, "", "C:\\DWG"), 0);
  EXPECT_EQ(C_drm_chkprv1_term(), 0);
  int32_t flags[12] = {};
  EXPECT_EQ(C_drm_getprv(row_, "", "C:\\DWG", flags), 0);
  EXPECT_EQ(flags[11], 2);
  int32_t t6[6] = {};
  EXPECT_EQ(C_drm_drmgtm(1, row_, "", "C:\\DWG", "CHK", t6), 0);
  EXPECT_GT(t6[0], 2000) << "the file's year";
  EXPECT_EQ(C_drm_drmgtm(1, row_, "", "C:\\DWG", "NOPE", t6), 1);
  EXPECT_EQ(C_drm_drmflm(1, row_, "", "C:\\DWG"), 0);
  EXPECT_EQ(C_drm_drmfsp(1, row_, "", "C:\\DWG"), 0);
  {
    // A version-3 model beyond any free space is refused; under a
    // version-2 model type the version-2 image's areas count instead.
    const int32_t munint = MODEL.munint;
    MODEL.munint = 0x20000000;
    MODEL_V2.munint = MODEL_V2.mdatao = 43;
    EXPECT_EQ(C_drm_drmfsp(0, row_, "", "C:\\DWG"), 120);
    C_sgldbl_chgmdtyp(1);
    EXPECT_EQ(C_drm_drmfsp(0, row_, "", "C:\\DWG"), 0);
    C_sgldbl_chgmdtyp(3);
    MODEL.munint = munint;
  }
  char h[64] = {}, d[1100] = {};
  EXPECT_EQ(C_drm_dcgethv(0, row_, h, d), 0);
  EXPECT_STREQ(h, "VGLOCAL");
  EXPECT_STREQ(d, "C:\\DWG");
  EXPECT_EQ(C_drm_dcgethv(2, row_, h, d), 12);
  EXPECT_EQ(C_drm_dcgethv(5, row_, h, d), 12);
  // Without a current user the volume cannot be used.
  C_drm_cfsuid("");
  EXPECT_EQ(C_drm_volchk(row_), 2);
  EXPECT_EQ(C_drm_chkprv1(0, row_, "", "C:\\DWG"), -4);
  int32_t st = 7, tm = 9, st2 = 0, tm2 = 0;
  char pw[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, pw2[8] = {};
  C_drm_statpass(0, &st, pw, &tm);
  C_drm_statpass(1, &st2, pw2, &tm2);
  EXPECT_EQ(st2, 7);
  EXPECT_EQ(tm2, 9);
  EXPECT_EQ(std::memcmp(pw2, pw, 8), 0);
}
