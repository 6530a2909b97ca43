// Link tags: decoding a linked-part management record window by window,
// the model's tag table, and the volumes of tags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cfrec.h"
#include "drmcall.h"
#include "parts.h"
#include "parts_fixture.h"
#include "parts_lists.h"
#include "tag_record.h"
#include "vvtbl.h"

namespace {

// A tag block of exactly len bytes: the path fills what the fixed part leaves.
std::vector<uint8_t> block(int32_t len, const std::string& tag, int32_t file_type = 1, int32_t tag_len = -1,
                           const std::string& host = "VGLOCAL") {
  std::vector<uint8_t> b;
  const int32_t path_len = std::max(0, len - 84);
  put_be(b, len), put_be(b, 3), put_be(b, 5), put_be(b, 2);
  put_be(b, tag_len >= 0 ? tag_len : int32_t(tag.size())), put_text(b, tag, 16);
  put_be(b, int32_t(host.size())), put_text(b, host, 32);
  put_be(b, 7000), put_be(b, file_type), put_be(b, path_len);
  for (int32_t k = 0; k < path_len; ++k) b.push_back(uint8_t('a' + k % 26));
  b.resize(size_t(std::max(len, 84)), 0);
  return b;
}
std::vector<uint8_t> record(int32_t tags, int32_t status = 9) {
  std::vector<uint8_t> r;
  put_be(r, 12), put_be(r, tags), put_be(r, status);
  return r;
}
// Feeds the record in 4096-byte windows, carrying incomplete blocks over.
void decode(int32_t mno, const std::vector<uint8_t>& rec) {
  std::vector<uint8_t> buf(4096);
  int32_t adm[3] = {}, carry = 0, io = 0;
  static uint8_t inf[PARTS_TAG_BLOCK_MAX];
  size_t at = 0;
  for (;;) {
    const size_t want = size_t(4096 - carry), got = std::min(want, rec.size() - at);
    std::memcpy(buf.data() + carry, rec.data() + at, got);
    at += got;
    int32_t rest = 0;
    ASSERT_EQ(C_parts_apltaglist(mno, io, carry + int32_t(got), buf.data(), &rest, adm, inf), 0);
    std::memmove(buf.data(), buf.data() + carry + int32_t(got) - rest, size_t(rest));
    carry = rest;
    ++io;
    if (got < want) break;
  }
}

}  // namespace

TEST(LinkTags, RecordsDecodeWholeAcrossWindows) {
  IDM_idm_vvtbl_vvinit();
  // No tags: an empty list, the status kept.
  decode(2, record(0, 77));
  EXPECT_EQ(C_parts_gttaginfo(2).tag_cnt, 0);
  EXPECT_EQ(C_parts_gttaginfo(2).status, 77);
  EXPECT_EQ(C_parts_gttaginfo(2).tag_list, nullptr);
  // Under 12 bytes: nothing.
  decode(3, std::vector<uint8_t>(11, 0));
  EXPECT_EQ(C_parts_gttaginfo(3).tag_cnt, 0);
  // Every block length from 84 to 1108, back to back: the blocks fall
  // across the 4096-byte windows at many offsets and all decode the same.
  std::vector<uint8_t> rec = record(1025);
  for (int32_t len = 84; len <= 1108; ++len) {
    const std::vector<uint8_t> b = block(len, "T" + std::to_string(len), 0);
    rec.insert(rec.end(), b.begin(), b.end());
  }
  decode(4, rec);
  const std::vector<parts_tag_data> tags = tags_of(4);
  ASSERT_EQ(tags.size(), 1025u);
  EXPECT_EQ(C_parts_gttaginfo(4).add_cnt, 1025);
  for (size_t k = 0; k < tags.size(); ++k) {
    const int32_t len = 84 + int32_t(k);
    EXPECT_EQ(std::string(tags[k].tag_name), "T" + std::to_string(len));
    EXPECT_EQ(std::strlen(tags[k].path_name), size_t(len - 84));
    EXPECT_EQ(tags[k].parts_cnt, 2);
    EXPECT_EQ(tags[k].port_no, 7000);
    if (len > 84) { EXPECT_EQ(tags[k].path_name[len - 85], char('a' + (len - 85) % 26)); }
  }
  // Store tags of 255 different places got temporary volumes "#000" to
  // "#254"; then no name is free: curnt_stat 10.
  EXPECT_EQ(tags[0].curnt_stat, 0);
  EXPECT_NE(tags[0].reg_vvno, 0);
  EXPECT_EQ(tags[254].curnt_stat, 0);
  EXPECT_EQ(tags[255].curnt_stat, 10);
  EXPECT_EQ(tags[255].reg_vvno, 0);
  EXPECT_EQ(C_parts_chkinfo(1, 4), 0);
  EXPECT_EQ(C_parts_gttaginfo(4).tag_list, nullptr);
}

TEST(LinkTags, BadBlocksEndTheDecoding) {
  IDM_idm_vvtbl_vvinit();
  const struct {
    const char* what;
    std::vector<uint8_t> bad;
  } cases[] = {
      {"length 20", [] { auto b = block(200, "BAD"); b[3] = 20; return b; }()},
      {"length 5000", [] { auto b = block(200, "BAD"); b[2] = 0x13, b[3] = 0x88; return b; }()},
      {"tag length 200", block(200, "BAD", 1, 200)},
      {"path past its block", [] { auto b = block(200, "BAD"); b[83] = 250; return b; }()},
  };
  int32_t mno = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> rec = record(3);
    const std::vector<uint8_t> good = block(100, "GOOD");
    rec.insert(rec.end(), good.begin(), good.end());
    rec.insert(rec.end(), c.bad.begin(), c.bad.end());
    rec.insert(rec.end(), good.begin(), good.end());
    decode(mno, rec);
    const std::vector<parts_tag_data> tags = tags_of(mno);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(std::string(tags[0].tag_name), "GOOD");
    ++mno;
  }
}

TEST(LinkTags, ChkinfoKeepsOrReleasesTheLocks) {
  parts_sharebuf_info r{};
  r.mno = 6;
  C_parts_exclexcp_append(&r);
  parts_tag_data t{};
  std::snprintf(t.tag_name, sizeof t.tag_name, "X");
  ASSERT_EQ(C_parts_sttaginfo(6, &t), 0);
  ASSERT_EQ(C_parts_sttaginfo(6, &t), 0);
  EXPECT_EQ(C_parts_gttaginfo(6).add_cnt, 2);
  EXPECT_EQ(C_parts_chkinfo(1, 6), 0);
  EXPECT_EQ(C_parts_gttaginfo(6).add_cnt, 0);
  EXPECT_NE(C_parts_exclexcp_query(), nullptr);
  EXPECT_EQ(C_parts_chkinfo(0, 6), 0);
  EXPECT_EQ(C_parts_exclexcp_query(), nullptr);
}

TEST(LinkTags, VolumesOfTags) {
  IDM_idm_vvtbl_vvinit();
  const int32_t v = IDM_idm_vvtbl_vvadd(2, "*001", "SERVERA");
  ASSERT_NE(v, 0);
  ASSERT_EQ(IDM_idm_vvtbl_vvvgdef(v, "D:\\PARTS"), 1);
  int32_t vv = 0;
  EXPECT_EQ(C_parts_hnrvl2vv(0, "servera", "D:\\PARTS", &vv), 0);  // host case ignored
  EXPECT_EQ(vv, v);
  EXPECT_EQ(C_parts_hnrvl2vv(0, "SERVERA", "D:\\OTHER", &vv), 2022);
  EXPECT_EQ(vv, 0);
  // "vglocal" is this machine: a temporary volume of type 4 placed locally.
  int32_t drv = 0;
  ASSERT_EQ(C_parts_regvvtbl(1, "vglocal", "C:\\LINKED", &drv), 0);
  EXPECT_EQ(std::string(IDM_idm_vvtbl_vvname(drv, 0)), "#000");
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(drv, 2), 2);
  EXPECT_EQ(IDM_idm_vvtbl_vvtype(drv, 4), 4);
  EXPECT_EQ(std::string(IDM_idm_vvtbl_vvname(drv, 2)), "C:\\LINKED");
  EXPECT_EQ(C_parts_islochst("VGLOCAL"), 1);
  EXPECT_EQ(C_parts_islochst("SERVERA"), 0);
}

// Host names: 0 when equal without regard to letter case, -1 or 1 by the
// order of the upper-cased names; names of up to 512 characters compared whole.
TEST(LinkTags, HostNameComparison) {
  const std::string long_a = std::string(400, 'h') + "A", long_b = std::string(400, 'h') + "b";
  const std::string at_512 = std::string(511, 'x') + "1", other_512 = std::string(511, 'x') + "2";
  const struct {
    std::string a, b;
    int32_t want;
  } cases[] = {
      {"servera", "SERVERA", 0}, {"ServerA", "serverb", -1}, {"SERVERB", "servera", 1}, {"", "", 0},
      {"A", "", 1},              {long_a, long_b, -1},       {at_512, other_512, -1},   {at_512, at_512 + "zz", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(C_parts_comphost(c.a.c_str(), c.b.c_str()), c.want) << c.a.size() << ":" << c.a.substr(0, 8);
}

// ---- tags carried by the part transfer ---------------------------------------------------------

namespace {

parts_tag_data tag(const char* name, const char* host, const char* path, int32_t file_type = 1) {
  parts_tag_data t{};
  std::snprintf(t.tag_name, sizeof t.tag_name, "%s", name);
  std::snprintf(t.host_name, sizeof t.host_name, "%s", host);
  std::snprintf(t.path_name, sizeof t.path_name, "%s", path);
  t.file_type = file_type;
  t.status = 5, t.parts_cnt = 2;
  return t;
}

std::string link_tag(ELMPTR part) {
  parts_link2_inf l{};
  EXPECT_EQ(C_parts_gtlnk2dt(part, &l), 0);
  return l.tag_name;
}

}  // namespace

// A linked part of model table 7 copied into the open model's table: the
// destination's tags decide whether the tag is kept, renamed or replaced.
TEST(LinkTags, TheTransferCarriesAPartsTag) {
  IDM_idm_vvtbl_vvinit();
  ASSERT_NE(open_empty_model(), 0);
  const int32_t src = 7, dst = MD.cmno;
  ASSERT_EQ(C_drm_cfsuid("QORBE"), 0);
  const Part part = make_part(model_view(), 13);
  auto link_to = [&](const char* name) {
    parts_link2_inf l{};
    std::snprintf(l.tag_name, sizeof l.tag_name, "%s", name);
    std::snprintf(l.dwg_id, sizeof l.dwg_id, "SOURCE");
    ASSERT_EQ(C_parts_stlnk2dt(part.p, l, 0, nullptr), 0);
  };
  const struct {
    int32_t mno;
    parts_tag_data t;
  } tables[] = {
      {src, tag("LIB", "SERVERA", "D:\\LIB")},     {src, tag("NEW", "SERVERA", "D:\\NEW")},
      {dst, tag("LIB", "servera", "D:\\LIB")},     {dst, tag("OTHER", "SERVERA", "D:\\PLACE")},
      {src, tag("OTHER", "SERVERA", "D:\\ELSEWHERE")}, {src, tag("ALIAS", "SERVERA", "D:\\PLACE")},
  };
  for (const auto& e : tables) ASSERT_EQ(C_parts_sttaginfo(e.mno, &e.t), 0);
  const struct {
    const char* link;       // the part's tag
    const char* after;      // its tag afterwards
    size_t dst_tags;        // the destination's tags afterwards
  } cases[] = {
      {"LIB", "LIB", 2},                 // same tag, same place (host case ignored)
      {"ALIAS", "OTHER", 2},             // the place is known by another name
      {"OTHER", "+$QORBE___$00000", 3},    // the name is taken for another place: the padded user id
      {"NEW", "NEW", 4},                 // neither: appended as it is
      {"GONE", "GONE", 4},               // no such tag in the source
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    link_to(c.link);
    EXPECT_EQ(C_parts_transtag(part.p, src, dst), 0);
    EXPECT_EQ(link_tag(part.p), c.after);
    EXPECT_EQ(size_t(C_parts_gttaginfo(dst).add_cnt), c.dst_tags);
  }
  parts_tag_data got{};
  ASSERT_EQ(C_parts_querytag(dst, "+$QORBE___$00000", &got), 0);
  EXPECT_STREQ(got.path_name, "D:\\ELSEWHERE");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(C_parts_querytag(dst, "NEW", &got), 0);
  EXPECT_EQ(got.parts_cnt, 0);
  EXPECT_EQ(C_parts_querytag(dst, "GONE", &got), 2036);
  // The next free name skips the one now used.
  char name[17];
  EXPECT_EQ(C_parts_istagnam(dst, name), 2036);
  EXPECT_STREQ(name, "+$QORBE___$00001");
}
