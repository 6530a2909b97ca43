// The linked-part management record of a drawing file read into its
// model's tag table through the local store: record 5008 before record 8,
// the companion "._LP" file of a drawing with original links, and the
// volumes its tags name.
#include "aplarea.h"
#include "cfinfo.h"
#include "cfrec.h"
#include "drmcall.h"
#include "dwgfix.h"
#include "localvol.h"
#include "mltmi.h"
#include "parts_lists.h"
#include "storeclient.h"
#include "../dimsym/tag_record.h"
#include "vvtbl.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace dwgfix;

namespace {

struct Tag {
  std::string name, host, path;
  int32_t file_type;
  int32_t pad = 0;  // bytes after the path inside the block
};
std::vector<uint8_t> record(const std::vector<Tag>& tags, int32_t status) {
  std::vector<uint8_t> r;
  put_be(r, 12), put_be(r, int32_t(tags.size())), put_be(r, status);
  for (const Tag& t : tags) {
    put_be(r, 84 + int32_t(t.path.size()) + t.pad), put_be(r, 1), put_be(r, 0), put_be(r, 1);
    put_be(r, int32_t(t.name.size())), put_text(r, t.name, 16);
    put_be(r, int32_t(t.host.size())), put_text(r, t.host, 32);
    put_be(r, 0), put_be(r, t.file_type), put_be(r, int32_t(t.path.size()));
    put_text(r, t.path, t.path.size() + size_t(t.pad));
  }
  return r;
}

class LinkData : public CallModel {
 protected:
  void SetUp() override {
    CallModel::SetUp();
    C_drm_cfsext_os(".VGD");
    IDMINI_idm_cfinfo_cfsext_os(".VGD");
    mno_ = C_mltmi_miopen(0, 0);
    ASSERT_NE(mno_, 0);
  }
  void TearDown() override {
    (void)C_parts_chkinfo(1, mno_);
    CallModel::TearDown();
  }
  // A drawing file holding record id (compression kind ckind).
  void drawing(const std::string& file, int32_t id, int32_t ckind, const std::vector<uint8_t>& bytes) {
    if (access((dir_ + "/" + file).c_str(), F_OK) != 0) {
      ASSERT_TRUE(write_file(dir_ + "/" + file, emit(standard(), false)));
    }
    int32_t h = 0, olen = 0;
    ASSERT_EQ(C_apl_c_opnapd("VGLOCAL", "C:\\DWG", file.c_str(), id, 2, ckind, int32_t(bytes.size()), &h), 0);
    ASSERT_EQ(C_apl_c_wrtapd(h, bytes.data(), int32_t(bytes.size())), 0);
    ASSERT_EQ(C_apl_c_clsapd(h, &olen), 0);
  }
  void load() { EXPECT_EQ(C_parts_aplsvdat(row_, "", "C:\\DWG", "LINKED", mno_), 0); }
  int32_t mno_ = 0;
};

}  // namespace

// Record 5008 wins over record 8; a store tag's volume is looked up (or
// registered) by the text before ";"; a directory tag takes the host's
// first directory volume.
TEST_F(LinkData, TheNewerRecordIsReadAndItsTagsFindVolumes) {
  const int32_t parts = IDM_idm_vvtbl_vvadd(2, "*002", "SERVERA");
  ASSERT_NE(parts, 0);
  ASSERT_EQ(IDM_idm_vvtbl_vvvgdef(parts, "D:\\PARTS"), 1);
  drawing("LINKED.VGD", 5008, 1,
          record({{"STORE", "SERVERA", "D:\\PARTS;REV2", 0},
                  {"FILES", "VGLOCAL", "C:\\LINKS;X", 1},
                  {"NEW", "VGLOCAL", "D:\\NEW;X", 0}},
                 9));
  drawing("LINKED.VGD", 8, 0, record({}, 1));
  load();
  const parts_tag_info info = C_parts_gttaginfo(mno_);
  EXPECT_EQ(info.tag_cnt, 3);
  EXPECT_EQ(info.status, 9);
  const std::vector<parts_tag_data> t = tags_of(mno_);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_STREQ(t[0].tag_name, "STORE");
  EXPECT_STREQ(t[0].path_name, "D:\\PARTS;REV2");
  EXPECT_EQ(t[0].reg_vvno, parts);
  EXPECT_EQ(t[0].curnt_stat, 0);
  EXPECT_EQ(t[1].reg_vvno, row_);
  EXPECT_STREQ(t[1].path_name, "C:\\LINKS;X");
  ASSERT_NE(t[2].reg_vvno, 0);
  EXPECT_EQ(std::string(IDM_idm_vvtbl_vvname(t[2].reg_vvno, 2)), "D:\\NEW");
  EXPECT_STREQ(C_drm_cfgext_os(), ".VGD");
}

// Record 8 alone, plain, longer than one window: every tag decoded.
TEST_F(LinkData, TheOlderRecordIsReadAcrossWindows) {
  std::vector<Tag> tags;
  for (int k = 0; k < 6; ++k) tags.push_back({"T" + std::to_string(k), "VGLOCAL", "C:\\P" + std::to_string(k), 1, 900});
  drawing("LINKED.VGD", 8, 0, record(tags, 4));
  load();
  const std::vector<parts_tag_data> t = tags_of(mno_);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_STREQ(t[5].tag_name, "T5");
  EXPECT_STREQ(t[5].path_name, "C:\\P5");
  EXPECT_EQ(C_parts_gttaginfo(mno_).status, 4);
}

// A drawing with original links reads its companion "._LP"; the extension
// comes back, also when the companion is missing.
TEST_F(LinkData, OriginalLinksAreReadFromTheCompanionFile) {
  drawing("LINKED.VGD", 5008, 1, record({{"MAIN", "VGLOCAL", "C:\\MAIN", 1}}, 0));
  drawing("LINKED._LP", 5008, 1, record({{"COMPANION", "VGLOCAL", "C:\\LP", 1}}, 0));
  int32_t one = 1;
  ASSERT_EQ(C_parts_drmcminf(3, mno_, &one), 0);
  load();
  std::vector<parts_tag_data> t = tags_of(mno_);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_STREQ(t[0].tag_name, "COMPANION");
  EXPECT_STREQ(C_drm_cfgext_os(), ".VGD");
  ASSERT_EQ(std::remove((dir_ + "/LINKED._LP").c_str()), 0);
  load();
  EXPECT_TRUE(tags_of(mno_).empty());
  EXPECT_STREQ(C_drm_cfgext_os(), ".VGD");
}

// No record: an empty entry; a place that climbs out of its directory gets
// no volume.
TEST_F(LinkData, MissingRecordsAndClimbingPlaces) {
  ASSERT_TRUE(write_file(dir_ + "/LINKED.VGD", emit(standard(), false)));
  load();
  EXPECT_EQ(C_parts_gttaginfo(mno_).tag_list, nullptr);
  EXPECT_EQ(C_parts_gttaginfo(mno_).tag_cnt, 0);
  drawing("LINKED.VGD", 8, 0, record({{"UP", "VGLOCAL", "D:\\PARTS\\..\\..", 0}}, 0));
  load();
  const std::vector<parts_tag_data> t = tags_of(mno_);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].reg_vvno, 0);
  EXPECT_EQ(t[0].curnt_stat, 2);
}
