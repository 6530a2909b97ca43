// Part data records on a real model: the accessors' edge cases, refused
// open lengths, and counts read from damaged records.
#include "parts_fixture.h"
#include "neighbour_svc.h"

namespace {

// A contour element (3130) with one loop holding one line record.
ELMPTR contour() {
  const int32_t header[8] = {ELM_CONTOUR, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR c{};
  EXPECT_EQ(C_mgcrt_stodata(header, 2 + 14, &c), 0);
  return c;
}

parts_link2_inf link2(const char* tag, const char* dwg) {
  parts_link2_inf l{};
  std::strncpy(l.tag_name, tag, sizeof l.tag_name);
  std::strncpy(l.dwg_id, dwg, sizeof l.dwg_id);
  return l;
}

}  // namespace

TEST(PartData, RecordEdgeCases) {
  open_empty_model();
  const Part ref = make_part(model_view(), 30);
  const Part plain = make_part(model_view(), 10);
  const Part link12 = make_part(model_view(), 12);
  const Part link13 = make_part(model_view(), 13);

  // A reference part has no z value, even when a record exists.
  ASSERT_EQ(C_parts_stzvalue(ref.p, 5.5), 0);
  double z = 9.0;
  EXPECT_EQ(C_parts_gtzvalue(ref.p, &z), 32);
  EXPECT_EQ(z, 0.0);
  ASSERT_EQ(C_parts_stzvalue(plain.p, 5.5), 0);
  EXPECT_EQ(C_parts_gtzvalue(plain.p, &z), 0);
  EXPECT_EQ(z, 5.5);

  // No continue switch record: 44, the switch telling whether a contour exists.
  int32_t sw = 9;
  EXPECT_EQ(C_parts_gtcontsw(plain.p, &sw), 44);
  EXPECT_EQ(sw, 0);
  const int32_t cont = contour().hp;
  ASSERT_EQ(C_mgrpl_replce_l(plain.h, 1, PH_CONTOUR, &cont), 0);
  EXPECT_EQ(C_parts_gtcontsw(plain.p, &sw), 44);
  EXPECT_EQ(sw, 1);
  ASSERT_EQ(C_parts_stcontsw(plain.p, 7), 0);
  EXPECT_EQ(record(plain.h, PREC_SW), std::vector<int32_t>{1});
  EXPECT_EQ(C_parts_gtcontsw(plain.p, &sw), 0);
  EXPECT_EQ(sw, 1);

  // A stored user of eight characters reads as six.
  parts_indx in{};
  std::memcpy(in.group, "GRP1", 4);
  std::memcpy(in.user, "USER5678", 8);
  std::memcpy(in.dwg_id, "DRAWING", 7);
  in.group_length = 4;
  in.user_length = 8;
  ASSERT_EQ(C_parts_strefidx(ref.p, in), 0);
  parts_indx out{};
  EXPECT_EQ(C_parts_gtrefidx(ref.p, &out), 0);
  EXPECT_EQ(out.user_length, 6);
  EXPECT_EQ(std::string(out.user), "USER56");
  EXPECT_EQ(out.group_length, 4);
  EXPECT_EQ(std::string(out.dwg_id, 7), "DRAWING");
  EXPECT_EQ(C_parts_gtrefidx(plain.p, &out), 45);  // not a reference part

  // A drawing id of 12 characters: 12 characters, 8 blanks, 20 zero bytes.
  ASSERT_EQ(C_parts_stlnk2dt(link13.p, link2("TAG", "ABCDEFGHIJKL"), 0, nullptr), 0);
  const std::vector<int32_t> rec = record(link13.h, PREC_LINK2);
  ASSERT_EQ(rec.size(), 18u);
  EXPECT_EQ(bytes(rec, 28, 40), std::string("ABCDEFGHIJKL        ") + std::string(20, '\0'));
  parts_link2_inf back{};
  EXPECT_EQ(C_parts_gtlnk2dt(link13.h, &back), 0);  // either element of the pair
  EXPECT_EQ(std::string(back.dwg_id), "ABCDEFGHIJKL        ");
  EXPECT_EQ(std::string(back.tag_name), "TAG");
  EXPECT_EQ(C_parts_gtlnk2dt(link12.p, &back), 1);

  // A 30-character drawing id comes back whole. Deliberate: the reader gives
  // back every stored byte up to 40, as the writer accepts them, instead of
  // cutting an id longer than 20 characters.
  ASSERT_EQ(C_parts_stlnk2dt(link13.p, link2("T", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"), 0, nullptr), 0);
  EXPECT_EQ(C_parts_gtlnk2dt(link13.p, &back), 0);
  EXPECT_EQ(std::string(back.dwg_id), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");

  // Request 2 from entry 3 of four: the fourth only.
  const part_hidden_inf four[4] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}, {-16, 17, -18, 19, -20}};
  ASSERT_EQ(C_parts_stlnk2dt(link13.p, link2("T", "D"), 4, four), 0);
  part_hidden_inf* got = nullptr;
  int32_t n = 0;
  ASSERT_EQ(C_parts_gthidtyp(link13.p, 2, 3, &got, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(std::memcmp(got, &four[3], sizeof four[3]), 0);
  EXPECT_EQ(C_parts_gthidtyp(link13.p, 0, 0, &got, &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(C_parts_gthidtyp(link13.p, 1, 5, &got, &n), 2036);
  EXPECT_EQ(C_parts_gthidtyp(link13.p, -2, 0, &got, &n), 2036);
  C_parts_gthidtyp_free();

  // Link data 2 of a kind-12 part cannot be read: the bulk getter gives 100.
  parts_adta_data all{};
  int32_t mask = 0;
  EXPECT_EQ(C_parts_getadta(PMASK_LINK2, link12.h, &all, &mask, nullptr), 100);
  EXPECT_EQ(C_parts_getadta(PMASK_LINK2 | PMASK_ID, link13.h, &all, &mask, nullptr), 0);
  EXPECT_EQ(mask, PMASK_LINK2);  // no identifier stored
  ASSERT_EQ(all.parts_hidden.count, 4);
  EXPECT_EQ(all.parts_hidden.hidden_inf[1].lw, 8);
  C_subcore_free(all.parts_hidden.hidden_inf);

  // Mirror axis: deleting a missing one is 100.
  EXPECT_EQ(C_parts_dlmirax(plain.p), 100);
  const double ax[7] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(C_parts_stmirax(plain.p, ax), 0);
  double axo[7] = {};
  EXPECT_EQ(C_parts_gtmirax(plain.p, axo), 0);
  EXPECT_EQ(axo[6], 7.0);
  EXPECT_EQ(C_parts_dlmirax(plain.p), 0);
  EXPECT_EQ(C_parts_gtmirax(plain.p, axo), 32);
  EXPECT_EQ(axo[6], 0.0);
}

TEST(PartData, OpenLengthsAreRefusedAndNothingWritten) {
  open_empty_model();
  const Part ref = make_part(model_view(), 30);
  const Part plain = make_part(model_view(), 10);
  const Part link13 = make_part(model_view(), 13);
  auto indx = [](int32_t g, int32_t u) {
    parts_indx i{};
    std::memset(i.user, 'U', sizeof i.user);
    i.group_length = g;
    i.user_length = u;
    return i;
  };
  EXPECT_EQ(C_parts_strefidx(ref.p, indx(5, 0)), 10);
  EXPECT_EQ(C_parts_strefidx(ref.p, indx(0, 9)), 10);
  EXPECT_EQ(C_parts_strefidx(ref.p, indx(-1, 0)), 10);
  EXPECT_TRUE(record(ref.h, PREC_INDX).empty());

  EXPECT_EQ(C_parts_stpartid(1, plain.p, make_id("ABC", 17)), 10);
  EXPECT_EQ(C_parts_stpartid(2, plain.p, make_id("A", 1, "EXT", 5)), 10);
  EXPECT_TRUE(record(plain.h, PREC_ID).empty());

  parts_desc_data d = make_desc("TEXT");
  d.field_num = 21;
  EXPECT_EQ(C_parts_stdesc_setdesc(plain.p, &d), 10);
  d.field_num = -1;
  EXPECT_EQ(C_parts_stdesc(2, plain.p, d), 10);
  EXPECT_TRUE(record(plain.h, PREC_DESC).empty());

  parts_link2_inf l{};
  std::memset(l.tag_name, 'T', 17);  // 17 characters
  EXPECT_EQ(C_parts_stlnk2dt(link13.p, l, 0, nullptr), 10);
  l = parts_link2_inf{};
  std::memset(l.dwg_id, 'D', 41);
  EXPECT_EQ(C_parts_stlnk2dt(link13.p, l, 0, nullptr), 10);
  l = parts_link2_inf{};
  std::memset(l.tag_name, 'T', sizeof l.tag_name);  // no NUL in the field
  EXPECT_EQ(C_parts_stlnk2dt(link13.p, l, 0, nullptr), 10);
  l = parts_link2_inf{};
  EXPECT_EQ(C_parts_stlnk2dt(link13.p, l, -1, nullptr), 10);
  EXPECT_TRUE(record(link13.h, PREC_LINK2).empty());
}

TEST(PartData, HiddenTypeCountIsCutToTheEntriesPresent) {
  open_empty_model();
  const Part link = make_part(model_view(), 23);
  const part_hidden_inf two[2] = {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}};
  ASSERT_EQ(C_parts_stlnk2dt(link.p, parts_link2_inf{}, 2, two), 0);
  std::vector<int32_t> rec = record(link.h, PREC_LINK2);
  rec[17] = 65535;  // a count far beyond the record
  ASSERT_EQ(C_mgrpl_repadta(link.h, 1, PREC_LINK2, int32_t(rec.size()), rec.data()), 0);
  part_hidden_inf* got = nullptr;
  int32_t n = 0;
  EXPECT_EQ(C_parts_gthidtyp(link.p, 0, 0, &got, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(C_parts_gthidtyp(link.p, -1, 0, &got, &n), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(got[1].ls, 2);
  C_parts_gthidtyp_free();
}

TEST(PartData, ParametricContentsChangeThePlainKindsOnly) {
  open_empty_model();
  const Part plain = make_part(model_view(), 10);
  const Part ref = make_part(model_view(), 30);
  for (const Part* part : {&plain, &ref}) {
    ELMPTR member = line_in(part->h);
    inside(part->h, [&] {
      ELMPTR set{};
      int32_t name = 0, err = 1;
      C_mecrt_makset(ELM_PARAM_DIM_SET, 0, 2, &name, &set, &err);
      ASSERT_EQ(err, 0);
      C_merpl_addmem(set, 1, 0, &member, &err);
      ASSERT_EQ(err, 0);
    });
    EXPECT_EQ(C_parts_chparmpa(part->p), 0);
  }
  EXPECT_EQ(C_mgqry_getsgt(plain.p), 20);
  EXPECT_EQ(C_mgqry_getsgt(plain.h), 20);
  EXPECT_EQ(C_mgqry_getsgt(ref.p), 30);
  EXPECT_EQ(C_parts_gtmodelm(), 0);  // restored
}

TEST(PartData, BulkSetterReportsTheItemsWritten) {
  open_empty_model();
  const Part plain = make_part(model_view(), 10);
  parts_adta_data d{};
  d.parts_id = make_id("PARTNO", 6);
  d.parts_z.z_value = 2.5;
  d.parts_sw.contour_sw = 1;
  d.parts_desc = make_desc("DESCRIPTION");
  std::memcpy(d.parts_lib.lib_name, "LIBRARY1", 8);
  int32_t mask = 0;
  EXPECT_EQ(C_parts_setadta(PMASK_ID | PMASK_DESC | PMASK_Z | PMASK_SW | PMASK_LIB, plain.h, d, &mask), 0);
  EXPECT_EQ(mask, PMASK_ID | PMASK_DESC | PMASK_Z | PMASK_SW | PMASK_LIB);
  // Link data 1 of a plain part fails with its own code... the setter's 100.
  EXPECT_EQ(C_parts_setadta(PMASK_Z | PMASK_LINK1, plain.h, d, &mask), 100);
  EXPECT_EQ(mask, PMASK_Z);
  parts_adta_data back{};
  EXPECT_EQ(C_parts_getadta(0x3FF & ~PMASK_LINK2, plain.h, &back, &mask, nullptr), 0);
  EXPECT_EQ(mask, PMASK_ID | PMASK_DESC | PMASK_Z | PMASK_SW | PMASK_LIB);
  EXPECT_EQ(std::string(back.parts_id.id, 16), "PARTNO          ");
  EXPECT_EQ(desc_text(back.parts_desc), "DESCRIPTION");
  EXPECT_EQ(back.parts_z.z_value, 2.5);
}

TEST(PartChecks, KindsAndClasses) {
  open_empty_model();
  const ELMPTR line = store(ELM_LINE, doubles({0.0, 1.0, 0.0, 0.0, 1.0}));
  const Part p10 = make_part(model_view(), 10), p12 = make_part(model_view(), 12);
  const Part p23 = make_part(model_view(), 23), p30 = make_part(model_view(), 30);
  EXPECT_EQ(C_parts_cklnkprt(line), 0);
  EXPECT_EQ(C_parts_cklnkprt(p10.p), 0);
  EXPECT_EQ(C_parts_cklnkprt(p12.p), 1);
  EXPECT_EQ(C_parts_cklnkprt(p23.h), 1);
  EXPECT_EQ(C_parts_ckphclas(line), 0);
  EXPECT_EQ(C_parts_ckphclas(p23.h), 5);
  EXPECT_EQ(C_parts_ckphclas(p30.h), 3);
  int32_t kind = 0;
  EXPECT_EQ(C_parts_ckpakind(line, &kind), 21);
  EXPECT_EQ(C_parts_ckphkind(p10.p, &kind), 22);
  EXPECT_EQ(C_parts_ckpakind(ELMPTR{MD.cmno, 999999}, &kind), 1);
  // Marks: kind 13 marked counts for ckmarkpa, not for ckmarkp2.
  const Part p13 = make_part(model_view(), 13);
  C_mgrpl_chghlw(p13.p, 2);
  EXPECT_EQ(C_parts_ckmarkpa(p13.p), 1);
  EXPECT_EQ(C_parts_ckmarkp2(p13.p), 0);
  EXPECT_EQ(C_parts_ckmarkpa(line), 0);
  parts_id blank{};
  EXPECT_EQ(C_parts_spaceid(3, &blank), 1);  // both lengths 0
}
