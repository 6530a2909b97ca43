// The drafting-file writer against the local store server: a drawing loaded
// from either byte order (and with a word-reversed data area) is written
// inline and compressed, loaded again and compared word for word; the
// written file's own layout (preamble, writer's mark, area records); a
// failed write inside a write session leaves the old drawing as it was.
#include "dwgfile.h"
#include "dwgfix.h"
#include "localvol.h"
#include "aplarea.h"
#include "cfinfo.h"
#include "cfrec.h"
#include "drmcm.h"
#include "dwgv3fmt.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "mltmi.h"
#include "sysfiles.h"
#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sys/resource.h>
#include <iterator>

using namespace dwgfix;

namespace {

struct Image {
  std::vector<int32_t> hdr, dat;
  char title[100];
  int32_t flgs[2];
  double plt[11];
  char form[40];
};

Image image_of(int32_t m) {
  C_mltmi_micrnt(m);
  Image i{};
  i.hdr.assign(MD4H.base, MD4H.base + MODEL.munint - 1);
  i.dat.assign(MD4D.base, MD4D.base + MODEL.mdatao - 1);
  C_mltmi_drmtxt(0, m, i.title);
  char label[1];
  C_mltmi_drmplt(0, m, i.flgs, label, i.plt, i.form);
  return i;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

class Save : public CallModel {
 protected:
  // Files are written with the configured drawing-file extension.
  void SetUp() override {
    CallModel::SetUp();
    IDMINI_idm_cfinfo_cfsext_os(".VGD");
    C_drm_cfsext_os(".VGD");
  }
  int32_t save(int32_t m, const char* name, int32_t compressed) {
    return KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, compressed, m, "VGLOCAL", "", "", "C:\\DWG", name);
  }
};

}  // namespace

TEST_F(Save, ReadWriteReadKeepsTheImage) {
  Drawing d = standard();
  ASSERT_TRUE(write_file(dir_ + "/BIG.VGD", emit(d, false)));
  ASSERT_TRUE(write_file(dir_ + "/LITTLE.VGD", emit(d, true)));
  d.reverse_data = true;
  d.txtdy3[1] = 0x0C;  // the data area stored word-reversed
  ASSERT_TRUE(write_file(dir_ + "/REVERSED.VGD", emit(d, false)));

  struct Case {
    const char* source;
    int32_t compressed;
    const char* target;
  } cases[] = {
      {"BIG.VGD", 0, "BIGI"},           {"BIG.VGD", 1, "BIGC"},
      {"LITTLE.VGD", 0, "LITTLEI"},     {"LITTLE.VGD", 1, "LITTLEC"},
      {"REVERSED.VGD", 0, "REVERSEDI"}, {"REVERSED.VGD", 1, "REVERSEDC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
    _kz_convert_file cf{};
    ASSERT_EQ(call(c.source, 0, &cf), 1) << cf.rcode;
    const int32_t m = MD.cmno;
    const Image first = image_of(m);
    ASSERT_EQ(save(m, c.target, c.compressed), 1);
    // The model in memory is untouched by the save, and still current.
    EXPECT_EQ(MD.cmno, m);
    const Image after = image_of(m);
    EXPECT_EQ(after.hdr, first.hdr);
    EXPECT_EQ(after.dat, first.dat);
    EXPECT_EQ(std::memcmp(after.plt, first.plt, sizeof first.plt), 0) << "the plot origin is unmarked in memory";

    ASSERT_EQ(call((std::string(c.target) + ".VGD").c_str(), 0, &cf), 1) << cf.rcode;
    const Image again = image_of(MD.cmno);
    EXPECT_EQ(again.hdr, first.hdr);
    EXPECT_EQ(again.dat, first.dat);
    EXPECT_EQ(std::string(again.title, 100), std::string(first.title, 100));
    EXPECT_EQ(again.flgs[0], first.flgs[0]);
    EXPECT_EQ(again.flgs[1], first.flgs[1]);
    EXPECT_EQ(std::memcmp(again.form, first.form, 40), 0);
    for (int k = 1; k < 11; ++k) EXPECT_EQ(again.plt[k], first.plt[k]) << k;
    // Only the low half of the plot origin x is stored.
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &again.plt[0], 8);
    std::memcpy(&b, &first.plt[0], 8);
    EXPECT_EQ(uint32_t(a), uint32_t(b));
  }
}

TEST_F(Save, WrittenFileLayout) {
  ASSERT_TRUE(write_file(dir_ + "/LITTLE.VGD", emit(standard(), true)));
  _kz_convert_file cf{};
  ASSERT_EQ(call("LITTLE.VGD", 0, &cf), 1) << cf.rcode;
  const int32_t m = MD.cmno;
  C_mltmi_micrnt(m);
  const int32_t munint = MODEL.munint, mdatao = MODEL.mdatao;

  // Inline: big-endian, its total its length, the writer's mark in front of
  // the plot origin, type "30", the name blank-padded.
  ASSERT_EQ(save(m, "PLAIN", 0), 1);
  const std::vector<uint8_t> plain = read_bytes(dir_ + "/PLAIN.VGD");
  ASSERT_GE(plain.size(), 424u);
  EXPECT_EQ(plain[0] & 0x80, 0) << "written big-endian";
  EXPECT_EQ(be32(plain, 0), plain.size());
  EXPECT_EQ(be32(plain, 0), uint32_t(424 + (munint - 1) * 4 + (mdatao - 1) * 4));
  EXPECT_EQ(be32(plain, 4), 400u);
  EXPECT_EQ(be32(plain, 8), uint32_t(munint));
  EXPECT_EQ(be32(plain, 12), uint32_t(mdatao));
  EXPECT_EQ(be32(plain, 16), 0u);
  const size_t rec = 20;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&plain[rec + 20]), 20), "PLAIN               ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&plain[rec + 60]), 2), "30");
  const uint32_t mark = be32(plain, rec + offsetof(DRMCM_V3HDR, pltptx));
  EXPECT_EQ(mark >> 16, mark & 0xFFFF) << "one 16-bit value written twice";
  EXPECT_EQ(plain[rec + 68 + 14], 0x64) << "last-change application mark";
  EXPECT_EQ(plain[rec + 68 + 15], 0x00);
  // The stored drawing flags stay big-endian in the file (the load keeps
  // the first three bytes of the fixture's 01 02 03 04).
  EXPECT_EQ(be32(plain, rec + 368) >> 8, 0x010203u);

  // Compressed: 424 bytes, w2 = w3 = 1, the areas as records 5001, 5002
  // after them (the store counts the records into the total).
  ASSERT_EQ(save(m, "PACKED", 1), 1);
  const std::vector<uint8_t> packed = read_bytes(dir_ + "/PACKED.VGD");
  ASSERT_GT(packed.size(), 424u) << "the records follow the 424 bytes";
  EXPECT_EQ(be32(packed, 0), packed.size());
  EXPECT_EQ(be32(packed, 8), 1u);
  EXPECT_EQ(be32(packed, 12), 1u);
  EXPECT_EQ(be32(packed, rec + offsetof(DRMCM_V3HDR, pltptx)), mark) << "the same mark in every file";
  TAG_VGSV_GETCMI h{}, d{};
  ASSERT_EQ(C_apl_c_getcmi("VGLOCAL", "C:\\DWG", "PACKED.VGD", 5001, &h), 0);
  ASSERT_EQ(C_apl_c_getcmi("VGLOCAL", "C:\\DWG", "PACKED.VGD", 5002, &d), 0);
  EXPECT_EQ(h.orgl, (munint - 1) * 4);
  EXPECT_EQ(d.orgl, (mdatao - 1) * 4);
  int32_t dwgsz = 0, dmnsz = 0, aplsz = 0;
  C_mltmi_dwsiz(0, m, &dwgsz, &dmnsz, &aplsz);
  EXPECT_EQ(dwgsz, 424);
  EXPECT_EQ(dmnsz, 400);
  EXPECT_EQ(aplsz, h.cmpl + 8 + d.cmpl + 8);
}

// ---- the save road with its checks -------------------------------------------------------

namespace {

class SaveModel : public Save {
 protected:
  void SetUp() override {
    Save::SetUp();
    ASSERT_TRUE(write_file(dir_ + "/SOURCE.VGD", emit(standard(), true)));
    _kz_convert_file cf{};
    ASSERT_EQ(call("SOURCE.VGD", 0, &cf), 1) << cf.rcode;
    ASSERT_EQ(MD.cmno, 1) << "the save road saves model 1";
  }
  // Saves model 1 as the file `name` of the volume; rcode to *rcode.
  int32_t save_as(const char* name, int32_t* rcode, int32_t overfile = 0, int32_t type = 105,
                  const char* host = "VGLOCAL") {
    static _kz_os os;
    std::memset(&os, 0, sizeof os);
    os.overfile = overfile;
    std::snprintf(os.userid, sizeof os.userid, "TESTER");
    std::snprintf(os.userpaswd, sizeof os.userpaswd, "SECRET");
    std::snprintf(os.host, sizeof os.host, "%s", host);
    std::snprintf(os.path, sizeof os.path, "C:\\DWG");
    std::snprintf(os.dwg, sizeof os.dwg, "%s", name);
    _kz_convert_file cf{};
    cf.rcode = 1000;
    cf.TargetFileType = type;
    cf.TargetFile = &os;
    const int32_t r = KZ_QDDModel_SaveModel(&cf);
    *rcode = cf.rcode;
    return r;
  }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(SaveModel, SavesNewAndExistingFilesAndRefuses) {
  int32_t rc = 0;
  ASSERT_EQ(save_as("NEWONE", &rc), 1) << rc;
  EXPECT_EQ(rc, 1000) << "a new file leaves the status word";
  EXPECT_EQ(C_mltmi_miqatr(1, 8), 0) << "saved: not modified";
  ASSERT_EQ(save_as("NEWONE", &rc), 1);
  EXPECT_EQ(rc, 1029) << "saved over an existing file";
  _kz_convert_file cf{};
  ASSERT_EQ(call("NEWONE.VGD", 0, &cf), 1) << cf.rcode;

  chmod((dir_ + "/NEWONE.VGD").c_str(), 0444);
  struct Refusal {
    const char* name;
    int32_t overfile, type;
    const char* host;
    int32_t rcode;
  } refusals[] = {
      {"NEWONE", 0, 102, "VGLOCAL", 1009},
      {"NEWONE", 0, 105, "NOHOST", 1010},
      {"", 0, 105, "VGLOCAL", 1041},
      {"ABCDEFGHIJKLMNOPQRSTU", 0, 105, "VGLOCAL", 1041},
      {"..", 0, 105, "VGLOCAL", 1041},
      {"SUB/NAME", 0, 105, "VGLOCAL", 1041},
      {"NEWONE", 1, 105, "VGLOCAL", 1022},
      {"NEWONE", 0, 105, "VGLOCAL", 1023},
  };
  const std::vector<uint8_t> before = read_bytes(dir_ + "/NEWONE.VGD");
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(save_as(r.name, &rc, r.overfile, r.type, r.host), 0);
    EXPECT_EQ(rc, r.rcode);
  }
  EXPECT_EQ(read_bytes(dir_ + "/NEWONE.VGD"), before);
  EXPECT_EQ(files(), (std::vector<std::string>{"NEWONE.VGD", "SOURCE.VGD"}));
}

TEST_F(SaveModel, KeepsTheSecurityClassAndPassword) {
  // The drawing record of the model holds class "2" and a password; the
  // saved file keeps both, the model in memory is left with class "1" and
  // a blank password. (The password is compared without printing it.)
  char sec = '2', pw[8];
  std::memcpy(pw, "SECRET12", 8);
  ASSERT_EQ(C_mltmi_drmsec(1, 1, &sec, pw), 0);
  int32_t rc = 0;
  ASSERT_EQ(save_as("LOCKED", &rc), 1) << rc;
  char after_sec = 0, after_pw[8];
  ASSERT_EQ(C_mltmi_drmsec(0, 1, &after_sec, after_pw), 0);
  EXPECT_EQ(after_sec, '1');
  EXPECT_TRUE(std::memcmp(after_pw, "        ", 8) == 0);

  _kz_convert_file cf{};
  ASSERT_EQ(call("LOCKED.VGD", 0, &cf), 1) << cf.rcode;
  char got_sec = 0, got_pw[8];
  ASSERT_EQ(C_mltmi_drmsec(0, MD.cmno, &got_sec, got_pw), 0);
  EXPECT_EQ(got_sec, '2');
  EXPECT_TRUE(std::memcmp(got_pw, "SECRET12", 8) == 0) << "the saved password differs";
}

TEST_F(SaveModel, AFailedWriteLeavesTheOldFile) {
  int32_t rc = 0;
  ASSERT_EQ(save_as("OLD", &rc), 1);
  const std::vector<uint8_t> old = read_bytes(dir_ + "/OLD.VGD");
  // A file-size limit makes the store's writes fail from that byte on.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (int32_t compressed : {0, 1}) {
    C_flut_stcomprs(compressed);
    for (rlim_t limit : {rlim_t(0), rlim_t(20), rlim_t(423), rlim_t(424), rlim_t(old.size() - 1)}) {
      SCOPED_TRACE("compressed " + std::to_string(compressed) + ", limit " + std::to_string(limit));
      rlimit lim = saved;
      lim.rlim_cur = limit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
      const int32_t r = save_as("OLD", &rc);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
      if (compressed == 1 && limit >= 424 && r == 1) continue;  // the compressed file may fit
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(rc == 1011 || rc == 1039) << rc;
      EXPECT_EQ(read_bytes(dir_ + "/OLD.VGD"), old);
      EXPECT_EQ(files(), (std::vector<std::string>{"OLD.VGD", "SOURCE.VGD"}));
    }
  }
  C_flut_stcomprs(0);
}

TEST_F(SaveModel, ExportGivesAConvertersCurveListsBack) {
  // A converter's curve list: a spline of subtype 10 whose last two content
  // words are the member count and the list element; the list names the
  // member splines in its words 1 to n.
  auto store = [](int32_t type, int32_t sub, std::vector<int32_t> payload) {
    int32_t hd[8] = {type, sub, 1, 1, 0, 0, 0, 0};
    int32_t name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(payload.size()), payload.data(), &name, &p, &err);
    EXPECT_EQ(err, 0);
    return p;
  };
  C_mltmi_miactv(1);
  C_mltmi_micrnt(1);
  const ELMPTR m1 = store(ELM_SPLINE, 5, {1, 2, 3, 4});
  const ELMPTR m2 = store(ELM_SPLINE, 5, {5, 6, 7, 8});
  const ELMPTR keep = store(ELM_SPLINE, 5, {9, 9, 9, 9});
  const ELMPTR list = store(ELM_SPLINE, 5, {0, m1.hp, m2.hp});
  const ELMPTR curve = store(ELM_SPLINE, 10, {0, 0, 2, list.hp});
  ASSERT_NE(curve.hp, 0);

  int32_t rc = 0;
  static _kz_os os;
  std::memset(&os, 0, sizeof os);
  std::snprintf(os.userid, sizeof os.userid, "TESTER");
  std::snprintf(os.userpaswd, sizeof os.userpaswd, "SECRET");
  std::snprintf(os.host, sizeof os.host, "VGLOCAL");
  std::snprintf(os.path, sizeof os.path, "C:\\DWG");
  std::snprintf(os.dwg, sizeof os.dwg, "EXPORTED");
  _kz_convert_file cf{};
  cf.rcode = 1000;
  cf.TargetFileType = 105;
  cf.TargetFile = &os;
  ASSERT_EQ(KZ_ExportFromUM(&cf), 1) << cf.rcode;
  rc = cf.rcode;
  EXPECT_EQ(rc, 1000);

  C_mltmi_micrnt(1);
  auto erased = [](ELMPTR e) { return vgk_h4(e.hp + HW_DATA1) == 0 || C_mgqry_getersb(e) == 1; };
  EXPECT_TRUE(erased(curve));
  EXPECT_TRUE(erased(m1));
  EXPECT_TRUE(erased(m2));
  EXPECT_FALSE(erased(keep));
  EXPECT_FALSE(erased(list));
  ASSERT_EQ(call("EXPORTED.VGD", 0, &cf), 1) << cf.rcode;
}

TEST_F(Save, WriteSessionAnnouncesTheRecordsToCome) {
  // Without raster images: no record inline, the two area records compressed.
  ASSERT_TRUE(write_file(dir_ + "/BIG.VGD", emit(standard(), false)));
  _kz_convert_file cf{};
  ASSERT_EQ(call("BIG.VGD", 0, &cf), 1) << cf.rcode;
  for (int32_t compressed : {0, 1}) {
    ASSERT_EQ(KZ_QDDModel_Save_dwgbgn(MD.cmno, compressed), 1);
    TAG_V4DWGF_2 s{};
    C_ctl_io_dwg41f_tbl(1, &s);
    EXPECT_EQ(s.bgn_flg, 1);
    EXPECT_EQ(s.nMaxApNum, compressed ? 2 : 0);
    (void)C_dwg_v4dwgend(0);
  }
}

// Layer words of elements outside views are not saved: a line of the view
// keeps its layer, a line of a detail comes back on layer 0.
TEST_F(Save, LayerWordsOutsideViewsAreNotSaved) {
  ASSERT_TRUE(write_file(dir_ + "/BIG.VGD", emit(standard(), false)));
  _kz_convert_file cf{};
  ASSERT_EQ(call("BIG.VGD", 0, &cf), 1) << cf.rcode;
  const int32_t m = MD.cmno;
  ASSERT_EQ(C_mltmi_miactv(m), 0);
  ELMPTR view_line{0, 0};
  for (int32_t hp = 1; hp < MODEL.munint && view_line.hp == 0; hp += HW_WORDS)
    if (vgk_elm_type(hp) == ELM_LINE && vgk_elm_type(vgk_hw(hp, HW_VIEW)) == ELM_VIEW) view_line = ELMPTR{m, hp};
  ASSERT_NE(view_line.hp, 0);
  const int32_t header[8] = {ELM_DETAIL, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR detail{};
  ASSERT_EQ(C_mgcrt_stodata(header, 30, &detail), 0);
  for (int32_t k = 0; k < 24; ++k) (void)vgk_d4_put(vgk_h4(detail.hp + HW_DATA1) + 2 + k, detail.hp);
  const int32_t mcurd = MODEL.mcurd;
  MODEL.mcurd = detail.hp;
  int32_t hd[8] = {ELM_LINE, 0, 1, 1, 0, 1, 0, 0};
  const double d[5] = {0, 1, 0, 0, 10};
  int32_t name = 0, err = -1;
  ELMPTR detail_line{};
  C_mgcrt_stoelm(hd, 5, d, &name, &detail_line, &err);
  ASSERT_EQ(err, 0);
  MODEL.mcurd = mcurd;
  for (ELMPTR e : {view_line, detail_line}) ASSERT_EQ(KZ_layer_chghlyno(e, 5), 0);
  ASSERT_EQ(save(m, "LAYERS", 0), 1);
  ASSERT_EQ(call("LAYERS.VGD", 0, &cf), 1) << cf.rcode;
  C_mltmi_micrnt(MD.cmno);
  EXPECT_EQ(vgk_h2(2 * (view_line.hp + HW_RSVEND) - 1), 5);
  EXPECT_EQ(vgk_h2(2 * (detail_line.hp + HW_RSVEND) - 1), 0);
}
