// Services for converter programs over hand-built models: the overlay
// member list with its results, the colour map in percentages with colours
// added on request, and the layer words of elements outside views.
#include "road_env.h"
#include "roadfix.h"

#include "dwgfile.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "group.h"
#include "kzum.h"
#include "mdlrecvr.h"
#include "meqry.h"
#include "mltmi.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These tests build small models in memory and call the converter services on them, checking
// return values, the records filled in and the model tables. The services take their input from
// file_ and answer through it, and names come back in src_, which file_ points to. For overlays
// the order matters: a member list is made first, fetching a member then sets the status that says
// whose result is stored next, and the stored results are read back last. The colour and layer
// tests work directly on the active or current model.
class ConverterServices : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    file_.SourceFileType = KZ_SOURCE_STORE;
    file_.SourceFile = &src_;
  }
  // Counts of added colours belong to model slots, not to this fixture, so they are dropped before
  // the base class tears down; otherwise a later model in the same slot could start above colour
  // 1.
  void TearDown() override {
    (void)KZ_clrtbl_DestroyData();
    RoadHome::TearDown();
  }

  // Returns the new model's number, or 0 when it could not be built, which callers check first.
  // Pass table = false for a model without an overlay table, which is a different case from a
  // table without usable entries.
  int32_t model(const std::vector<roadfix::Member>& members, bool table = true) {
    roadfix::Drawing d;
    d.overlay_table = table;
    d.members = members;
    return roadfix::build_model(d);
  }
  // The members' names in list order (first word of each name).
  std::vector<std::string> names() {
    std::vector<std::string> got;
    // The walk ends at the first index the service refuses, so it needs no count. Names come back
    // padded with blanks, hence the cut to two characters; each step also overwrites src_ and the
    // status in file_.
    for (int32_t k = 0; KZ_OverlayUM_get_member(k, &file_) == 1; ++k) got.push_back(std::string(src_.dwg, 2));
    return got;
  }

  _kz_vg src_{};
  _kz_convert_file file_{};
};

TEST_F(ConverterServices, MemberListDropsDeletedEntriesAndPutsTheActiveOneFirst) {
  // Status 9 drops an entry, status 1 moves it to the front, and the rest keep their table order:
  // {0, 0, 9, 1} loses M2 and gives M3, M0, M1.
  struct Case {
    std::vector<int16_t> statuses;
    std::vector<std::string> expected;
  } cases[] = {
      {{1, 9, 0}, {"M0", "M2"}},
      {{0, 1}, {"M1", "M0"}},
      {{0, 0, 9, 1}, {"M3", "M0", "M1"}},
      {{9, 9}, {}},
  };
  for (const Case& c : cases) {
    std::vector<roadfix::Member> members;
    for (size_t k = 0; k < c.statuses.size(); ++k)
      members.push_back({c.statuses[k], 0, 1, "M" + std::to_string(k)});
    ASSERT_NE(model(members), 0);
    // The result is 1 even for {9, 9}, where no entry survives: it tells that a table was there,
    // not that the list has members.
    EXPECT_EQ(KZ_OverlayUM_make_member_list(&file_), 1);
    EXPECT_EQ(file_.status.modeltype, 201);
    EXPECT_EQ(names(), c.expected) << c.statuses.size();
    EXPECT_EQ(KZ_OverlayUM_get_memberNum(), int32_t(c.expected.size()));
    (void)C_mltmi_miclos(MD.amno);
  }
}

TEST_F(ConverterServices, MemberRecordCarriesTheEntryAndItsPlace) {
  // The active entry is second in the table but takes list index 0, so FIRST is found at index 1
  // and is the last member.
  ASSERT_NE(model({{0, 3, 0, "FIRST"}, {1, 0, 1, "ACTIVE"}}), 0);
  int32_t rgb3[3];
  ASSERT_EQ(KZ_clrtbl_GetRGB(3, rgb3), 1);
  ASSERT_EQ(KZ_OverlayUM_make_member_list(&file_), 1);
  // The longer old text would show through if the name were copied without its padding or its end.
  std::strcpy(src_.dwg, "A LONGER NAME THAN ANY MEMBER NAME OF FORTY CHARACTERS HAS");
  ASSERT_EQ(KZ_OverlayUM_get_member(1, &file_), 1);
  EXPECT_EQ(std::string(src_.dwg), "FIRST" + std::string(35, ' '));  // 40 characters, ended
  EXPECT_EQ(file_.status.modeltype, 202);
  // Member numbers count from 1 while indexes count from 0, so index 1 is number 2.
  EXPECT_EQ(file_.status.ov_number, 2);
  EXPECT_EQ(file_.status.ov_islast, 1);
  EXPECT_EQ(file_.status.ov_color, 3);
  EXPECT_EQ(file_.status.ov_sho, 0);
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(file_.status.ov_colorRGB[c], rgb3[c]);
  ASSERT_EQ(KZ_OverlayUM_get_member(0, &file_), 1);
  EXPECT_EQ(file_.status.ov_islast, 0);
  EXPECT_EQ(file_.status.ov_status, 1);
  // Outside the list: the status is cleared and nothing else is written.
  std::strcpy(src_.dwg, "KEPT");
  // Index 2 is the first one past this list of two. The 7 is put back each round so that the
  // clearing is seen for every index.
  for (int32_t index : {2, -1, 1000}) {
    file_.status.ov_number = 7;
    EXPECT_EQ(KZ_OverlayUM_get_member(index, &file_), 0) << index;
    EXPECT_EQ(file_.status.ov_number, 0);
    EXPECT_STREQ(src_.dwg, "KEPT");
  }
}

TEST_F(ConverterServices, NoOverlayTableGivesAnEmptyList) {
  ASSERT_NE(model({}, false), 0);
  EXPECT_EQ(KZ_OverlayUM_make_member_list(&file_), 0);
  // Without a table the model type is 200, against 201 for a model that has one.
  EXPECT_EQ(file_.status.modeltype, 200);
  EXPECT_EQ(KZ_OverlayUM_get_memberNum(), 0);
  EXPECT_EQ(KZ_OverlayUM_get_member(0, &file_), 0);
}

TEST_F(ConverterServices, OverlayTableOf300EntriesKeeps200) {
  std::vector<roadfix::Member> members(300, roadfix::Member{0, 0, 1, "X"});
  members[250].status = 1;  // beyond the 200 read: not moved to the front
  ASSERT_NE(model(members), 0);
  EXPECT_EQ(KZ_OverlayUM_make_member_list(&file_), 1);
  EXPECT_EQ(KZ_OverlayUM_get_memberNum(), 200);
  // Index 199 is the last entry kept. Its status 0 and the last-member flag show that the list
  // ends there.
  ASSERT_EQ(KZ_OverlayUM_get_member(199, &file_), 1);
  EXPECT_EQ(file_.status.ov_islast, 1);
  EXPECT_EQ(file_.status.ov_status, 0);
}

// The file's result becomes 1100 only when every member has 1100. One member with 1000 or 1 makes
// it 1000, and a file result such as 1022 is passed on whatever the members have.
TEST_F(ConverterServices, ParentResultSummarisesTheMembers) {
  ASSERT_NE(model({{1, 0, 1, "A"}, {0, 0, 1, "B"}}), 0);
  struct Case {
    int32_t parent;
    std::vector<int32_t> members;  // results stored; untouched members keep 1100
    int32_t expected;
  } cases[] = {
      {1000, {1100, 1100}, 1100},
      {1000, {1100, 1000}, 1000},
      {1, {1}, 1000},
      {1022, {1000, 1000}, 1022},  // a failure of the file itself stands
      {1000, {}, 1100},
  };
  for (const Case& c : cases) {
    // Making the list again puts every member back to 1100. The last case depends on this, as the
    // case before it stored 1000 for both members.
    ASSERT_EQ(KZ_OverlayUM_make_member_list(&file_), 1);
    for (size_t k = 0; k < c.members.size(); ++k) {
      // Fetching the member leaves its type and number in file_.status, and the result call uses
      // them to find where to store rcode.
      ASSERT_EQ(KZ_OverlayUM_get_member(int32_t(k), &file_), 1);
      file_.rcode = c.members[k];
      EXPECT_EQ(KZ_OverlayUM_Result(&file_), 1);
    }
    // With the status cleared, the result and name are stored for the file itself instead of for
    // the member fetched last.
    file_.status = _kz_unimodel_status{};
    std::strcpy(src_.dwg, "PARENT");
    file_.rcode = c.parent;
    EXPECT_EQ(KZ_OverlayUM_Result(&file_), 1);
    // Both the name and rcode are spoiled first, so the values checked below can only come from
    // the stored result.
    std::strcpy(src_.dwg, "OTHER");
    file_.rcode = 0;
    EXPECT_EQ(KZ_OverlayUM_GetResult(201, 0, &file_), 1);
    EXPECT_EQ(file_.rcode, c.expected) << c.parent;
    EXPECT_STREQ(src_.dwg, "PARENT");
  }
  // A member's own result and name.
  ASSERT_EQ(KZ_OverlayUM_get_member(1, &file_), 1);
  file_.rcode = 1050;
  ASSERT_EQ(KZ_OverlayUM_Result(&file_), 1);
  file_.rcode = 0;
  EXPECT_EQ(KZ_OverlayUM_GetResult(202, 1, &file_), 1);
  EXPECT_EQ(file_.rcode, 1050);
  EXPECT_EQ(src_.dwg[0], 'B');
  // Member numbers and indexes outside the list read and write nothing.
  file_.status.modeltype = 202;
  file_.rcode = 7;
  // Numbers count from 1, so 0 and 3 are the nearest ones outside a list of two.
  for (int32_t number : {0, 3, -5}) {
    file_.status.ov_number = number;
    EXPECT_EQ(KZ_OverlayUM_Result(&file_), 0) << number;
  }
  for (int32_t index : {2, -1}) {
    EXPECT_EQ(KZ_OverlayUM_GetResult(202, index, &file_), 0) << index;
    EXPECT_EQ(file_.rcode, 7);
  }
}

TEST_F(ConverterServices, ColourMapInPercentages) {
  const int32_t m = model({}, false);
  ASSERT_NE(m, 0);
  ASSERT_EQ(CLM_mltcl_GetModelColor(m), 0);
  // In percentages 255 gives 100, 128 gives 50 (50.2 cut to a whole number) and 51 gives 20.
  const int32_t orange[3] = {255, 128, 0}, grey[3] = {51, 51, 51};
  ASSERT_EQ(CLM_mltcl_SetColorMap(4, orange), 0);
  ASSERT_EQ(CLM_mltcl_SetColorMap(120, grey), 0);
  struct Case {
    int32_t colour, result, r, g, b;
  } cases[] = {
      {5, 1, 100, 50, 0},  // entry 4
      {0, 1, 20, 20, 20},  // colour 0 is entry 120
      {130, 0, 0, 0, 0},   // past the map
      {-1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The nines show that a refused colour sets all three parts to 0 rather than leaving them
    // alone.
    int32_t rgb[3] = {9, 9, 9};
    EXPECT_EQ(KZ_clrtbl_GetRGB(c.colour, rgb), c.result) << c.colour;
    EXPECT_EQ(rgb[0], c.r) << c.colour;
    EXPECT_EQ(rgb[1], c.g) << c.colour;
    EXPECT_EQ(rgb[2], c.b) << c.colour;
  }
  (void)C_mltmi_miclos(m);
  int32_t rgb[3] = {9, 9, 9};
  EXPECT_EQ(KZ_clrtbl_GetRGB(1, rgb), 0);  // no active model
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
}

TEST_F(ConverterServices, AddedColoursTakeNumbersOneTo120) {
  const int32_t m = model({}, false);
  ASSERT_NE(m, 0);
  ASSERT_EQ(CLM_mltcl_GetModelColor(m), 0);
  int32_t before120[3];
  // Colour n is kept in entry n - 1, so numbers 1 to 120 fill entries 0 to 119. Entry 120 serves
  // colour 0 and must come through unchanged.
  ASSERT_EQ(CLM_mltcl_QueryColorMap(120, before120), 0);
  int32_t number = -1;
  int32_t red[3] = {100, 0, 0};
  EXPECT_EQ(KZ_clrtbl_GetColorNo_ModifyTable(red, &number), 1);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(red[0], 255);  // converted in place
  // A fresh array is needed because the first call turned red into 0 to 255 values; passing it
  // again would not ask for the same percentages.
  int32_t red_again[3] = {100, 0, 0};
  EXPECT_EQ(KZ_clrtbl_GetColorNo_ModifyTable(red_again, &number), 1);
  EXPECT_EQ(number, 1);
  int32_t rgb[3];
  ASSERT_EQ(KZ_clrtbl_GetRGB(1, rgb), 1);
  EXPECT_EQ(rgb[0], 100);
  // Each k gives a new colour: 100 gives {100, 0, 7} and 101 gives {0, 1, 7}. The constant 7 keeps
  // them all apart from the red already added.
  for (int32_t k = 2; k <= 120; ++k) {
    int32_t c[3] = {k % 101, k / 101, 7};
    ASSERT_EQ(KZ_clrtbl_GetColorNo_ModifyTable(c, &number), 1) << k;
    ASSERT_EQ(number, k);
  }
  int32_t extra[3] = {1, 2, 3};
  number = -1;
  EXPECT_EQ(KZ_clrtbl_GetColorNo_ModifyTable(extra, &number), 0);
  EXPECT_EQ(number, 0);
  int32_t after120[3];
  ASSERT_EQ(CLM_mltcl_QueryColorMap(120, after120), 0);
  EXPECT_EQ(std::vector<int32_t>(after120, after120 + 3), std::vector<int32_t>(before120, before120 + 3));
  // A colour added before still answers once the numbers are all taken.
  int32_t red3[3] = {100, 0, 0};
  EXPECT_EQ(KZ_clrtbl_GetColorNo_ModifyTable(red3, &number), 1);
  EXPECT_EQ(number, 1);
  // Closing the model through the life cycle clears its count: a new model
  // in the same slot starts at colour 1 again.
  int32_t status = 0;
  ASSERT_EQ(KZ_DestroyUM(&status), 1);
  ASSERT_EQ(model({}, false), m);
  int32_t blue[3] = {0, 0, 100};
  EXPECT_EQ(KZ_clrtbl_GetColorNo_ModifyTable(blue, &number), 1);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(KZ_clrtbl_ClearData(), 1);
  (void)C_mltmi_miclos(m);
  EXPECT_EQ(KZ_clrtbl_ClearData(), 0);
  EXPECT_EQ(KZ_clrtbl_GetColorNo_ModifyTable(blue, &number), 0);
}

// Makes the element's model current as a side effect, so any check of MD.cmno has to come before a
// call to this.
int32_t layer_of(ELMPTR e) {
  (void)C_mltmi_micrnt(e.mno);
  return vgk_h2(2 * (e.hp + HW_RSVEND) - 1);
}

TEST_F(ConverterServices, LayerWordsAreZeroedOutsideViewsOnly) {
  const int32_t m = model({}, false);
  ASSERT_NE(m, 0);
  // A line of the view (from the fixture) and a line and a view-less text
  // in a detail.
  ELMPTR view_line{};
  for (int32_t hp = 1; hp < MODEL.munint && view_line.hp == 0; hp += HW_WORDS)
    if (vgk_elm_type(hp) == ELM_LINE) view_line = ELMPTR{m, hp};
  ASSERT_NE(view_line.hp, 0);
  const int32_t header[8] = {ELM_DETAIL, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR detail{};
  ASSERT_EQ(C_mgcrt_stodata(header, 30, &detail), 0);
  for (int32_t k = 0; k < 24; ++k) (void)vgk_d4_put(vgk_h4(detail.hp + HW_DATA1) + 2 + k, detail.hp);
  // While mcurd names the detail, the new line is stored in it; it is set back to 0 afterwards so
  // that later elements do not land there.
  MODEL.mcurd = detail.hp;
  int32_t hd[8] = {ELM_LINE, 0, 1, 0, 0, 1, 0, 0};
  const double d[5] = {0, 1, 0, 0, 10};
  int32_t name = 0, err = -1;
  ELMPTR detail_line{};
  C_mgcrt_stoelm(hd, 5, d, &name, &detail_line, &err);
  ASSERT_EQ(err, 0);
  MODEL.mcurd = 0;
  for (ELMPTR e : {view_line, detail_line}) ASSERT_EQ(KZ_layer_chghlyno(e, 7), 0) << e.hp;
  EXPECT_EQ(layer_of(view_line), 7);
  EXPECT_EQ(layer_of(detail_line), 7);
  EXPECT_EQ(KZ_layer_chghlyno(detail, 7), 1);  // a detail carries no layer
  EXPECT_EQ(layer_of(detail), 0);
  const int32_t other = model({}, false);
  ASSERT_NE(other, 0);
  // Building the second model made it active, so this call changes nothing although it returns 0:
  // the view line still has 7, not 3, at the end.
  EXPECT_EQ(KZ_layer_chghlyno(view_line, 3), 0);  // not in the active model
  // Active and current model are made to differ on purpose: the conversion must work on the active
  // one and leave both settings as they were.
  ASSERT_EQ(C_mltmi_miactv(m), 0);
  ASSERT_EQ(C_mltmi_micrnt(other), 0);
  EXPECT_EQ(KZ_layer_convert(), 0);
  EXPECT_EQ(MD.cmno, other);
  EXPECT_EQ(MD.amno, m);
  EXPECT_EQ(layer_of(view_line), 7);
  EXPECT_EQ(layer_of(detail_line), 0);
}

TEST_F(ConverterServices, LayerWordOfAnElementPastTheGroupPagesAddsPages) {
  const int32_t m = model({}, false);
  ASSERT_NE(m, 0);
  // 3300 more elements: a header pointer past 6400 * 12 / 2.
  ELMPTR last{};
  // A header pointer of 38400 gives (2 * 38400 + 1) / 12 = 6400, the first number past one page of
  // 6400 entries.
  for (int32_t k = 0; k < 3300; ++k) {
    int32_t hd[8] = {ELM_POINT, 0, 1, 0, 0, 1, 0, 0};
    const double d[2] = {double(k), 0};
    int32_t name = 0, err = -1;
    C_mgcrt_stoelm(hd, 2, d, &name, &last, &err);
    ASSERT_EQ(err, 0);
  }
  // Counted after the elements are stored, so the extra page seen below comes from the layer
  // change alone.
  const int32_t pages = GPCOM2.list_count;
  ASSERT_EQ(KZ_layer_chghlyno(last, 2), 0);
  EXPECT_EQ(layer_of(last), 2);
  // The page number reckoned from the header pointer lies in the last page:
  // one page is appended.
  ASSERT_GT((2 * last.hp + 1) / 12, (pages - 1) * 6400);
  EXPECT_EQ(GPCOM2.list_count, pages + 1);
}

}  // namespace
