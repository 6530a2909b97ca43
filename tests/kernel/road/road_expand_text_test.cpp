// Text conversion of the expansion's text pass (C_Expand 0x200) over
// hand-built notes: notes of one block size stay, a normal block followed
// by a half-size one becomes two texts placed where the renderer draws the
// blocks, dimension texts lose the second value's lead-in, and short,
// over-long or damaged notes are left alone.
#include "../elements/hand_model.h"
#include "road_env.h"
#include "roadfix.h"

#include "cptxt.h"
#include "drfprm.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "expand.h"
#include "meqry.h"
#include "mltmi.h"
#include "nls_code.h"
#include "ssrdraw.h"
#include "ssrparm.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Note {
  double x = 10, y = 20, h = 4, w = 3, s = 1, vs = 2;
  int32_t sgt = 0;
};

class ExpandText : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    roadfix::Drawing d;
    d.lines = 0;
    model_ = roadfix::build_model(d);
    ASSERT_NE(model_, 0);
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    MODEL.mcurv = 49;
    MODEL.mcurd = 0;
  }

  ELMPTR text(const std::string& chars, const Note& n = {}) {
    std::vector<int32_t> w(16 + (chars.size() + 3) / 4, 0x20202020);
    auto put = [&](int byte, double v) { std::memcpy(reinterpret_cast<char*>(w.data()) + byte, &v, 8); };
    put(0, n.h), put(12, n.x), put(20, n.y), put(28, n.w), put(40, n.s), put(48, n.vs), put(56, 0.0);
    w[2] = 0;
    w[9] = 0;
    std::memcpy(w.data() + 16, chars.data(), chars.size());
    return store(ELM_TEXT, n.sgt, w);
  }
  ELMPTR store(int32_t type, int32_t sgt, const std::vector<int32_t>& w) {
    int32_t hd[8] = {type, sgt, 1, 1, 0, 5, 0, 0};
    int32_t name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
    EXPECT_EQ(err, 0);
    return p;
  }
  // Texts of the model's view, in header order.
  std::vector<ELMPTR> texts() {
    (void)C_mltmi_micrnt(model_);
    std::vector<ELMPTR> got;
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
      const ELMPTR e{model_, hp};
      int32_t err = 1;
      C_mgqry_ptrchk(e, &err);
      if (err == 0 && C_mgqry_getgt(e) == ELM_TEXT) got.push_back(e);
    }
    return got;
  }
  std::vector<int32_t> payload(ELMPTR e) {
    std::vector<int32_t> w(size_t(C_mgqry_getdleng(e)));
    EXPECT_EQ(C_mgqry_retrve_l(e, int32_t(w.size()), 0, w.data()), 0);
    return w;
  }
  // Where the renderer draws block b (with characters) of text e, and its size.
  struct Placed {
    double x, y, width, height;
    std::string chars;
  };
  std::vector<Placed> layout(ELMPTR e) {
    const std::vector<int32_t> w = payload(e);
    SSRPARM.DW.Size = 1.0;
    SSRPARM.DE.CodeType = 1;
    SSRPARM.DE.SubGt = C_mgqry_getsgt(e);
    static SSR_NOTE_LAYOUT lay;
    std::vector<Placed> out;
    if (SSR_ssr7_LayoutNote(w.data(), int32_t(w.size()), &lay) >= 0) return out;
    for (int32_t b = 0; b < lay.blocks; ++b) {
      const SSR_NOTE_BLOCK& k = lay.blk[b];
      if (k.count <= 0 || k.box_only) continue;
      out.push_back({k.pt[0], k.pt[1], k.tsize[0], k.tsize[1], std::string(lay.work->text + k.first, size_t(k.count))});
    }
    return out;
  }
  std::string chars(ELMPTR e) {
    int32_t type[2], txtdta[14], nchar = 0, iret = 1;
    double jgeo[64];
    char s[520];
    C_cptxt_brktxt(0, e, type, jgeo, txtdta, &nchar, s, &iret);
    EXPECT_EQ(iret, 0);
    return std::string(s, size_t(nchar));
  }

  int32_t model_ = 0;
};

TEST_F(ExpandText, NotesOfOneBlockSizeStay) {
  for (const std::string& s : {std::string("ABC"), std::string("AB$CD")}) {
    SetUp();
    const ELMPTR e = text(s);
    (void)C_mgqry_update(1);
    const std::vector<int32_t> before = payload(e);
    EXPECT_EQ(C_Expand(model_, EXPAND_TEXT), 0);
    ASSERT_EQ(texts().size(), 1u) << s;
    EXPECT_EQ(payload(e), before) << s;
  }
}

TEST_F(ExpandText, NormalThenHalfSizeBlockBecomeTwoTextsWhereTheyWereDrawn) {
  const Note n{.x = 10, .y = 20, .h = 4, .w = 3, .s = 1};
  const ELMPTR e = text("AB[CD", n);
  (void)C_mgqry_update(1);
  const std::vector<Placed> want = layout(e);
  ASSERT_EQ(want.size(), 2u);
  ASSERT_EQ(want[1].chars, "CD");
  EXPECT_EQ(C_Expand(model_, EXPAND_TEXT), 0);
  const std::vector<ELMPTR> got = texts();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hp, e.hp);  // the note keeps its element: the first block
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(chars(got[k]), want[k].chars) << k;
    const std::vector<Placed> now = layout(got[k]);
    ASSERT_EQ(now.size(), 1u) << k;  // one block: no layout needed any more
    EXPECT_NEAR(now[0].x, want[k].x, 1e-6) << k;
    EXPECT_NEAR(now[0].y, want[k].y, 1e-6) << k;
    EXPECT_NEAR(now[0].width, want[k].width, 1e-6) << k;
    EXPECT_NEAR(now[0].height, want[k].height, 1e-6) << k;
  }
  EXPECT_NEAR(layout(got[1])[0].width, n.w / 2, 1e-6);
  EXPECT_NEAR(layout(got[1])[0].height, n.h / 2, 1e-6);
}

TEST_F(ExpandText, DimensionTextLosesTheSecondValuesLeadIn) {
  const std::string value = std::string("12\xFF") + "0.5\x15+0.1\xFF";
  const ELMPTR t = text(value);
  // The text is the member of a 3015 dimension.
  const ELMPTR dim = store(ELM_DIMENSION, 0, std::vector<int32_t>(3, 0));
  ASSERT_NO_FATAL_FAILURE(make_set(dim, {t.hp}));
  ELMPTR parent{};
  int32_t ptype[2] = {0, 0};
  C_meqry_cmpchk(t, &parent, ptype);
  ASSERT_EQ(ptype[0], ELM_DIMENSION);
  (void)C_mgqry_update(1);
  EXPECT_EQ(C_Expand(model_, EXPAND_TEXT), 0);
  EXPECT_EQ(chars(t), std::string("12\xFF") + "0.5\xFF");
}

// A dimension text of two block sizes holding value markers, in a group of
// either form: its value block (the first holding a marker) goes back into
// the group's text with its markers, the half-size block becomes a plain
// text without any. With the dimension note position switch on, the
// renderer raises dimension notes by a quarter of their size; the value's
// block is laid out from the base point lowered by that quarter, so the
// group's text is drawn where its first block stood, under either setting.
TEST_F(ExpandText, DimensionValueKeepsItsMarkersAndItsPlace) {
  for (const int32_t group : {ELM_DIMENSION, ELM_DIMENSION_3016})
    for (const int32_t dnpst : {0, 1}) {
      SCOPED_TRACE(group * 10 + dnpst);
      SetUp();
      VGPF2.dnpst = dnpst;
      const Note n{.x = 10, .y = 20, .h = 4, .w = 3, .s = 1, .sgt = 3};
      const ELMPTR t = text("12\xFF[5\xFF", n);
      const ELMPTR dim = store(group, 0, std::vector<int32_t>(3, 0));
      ASSERT_NO_FATAL_FAILURE(make_set(dim, {t.hp}));
      (void)C_mgqry_update(1);
      // Where the renderer draws the text's blocks, as the note it is.
      auto drawn = [&](ELMPTR e) {
        SSRPARM.DE.NoteType = C_mgqry_getsgt(e) == 3 ? 11 : NLS_code_aspstxdm(C_mgqry_getsgt(e));
        return layout(e);
      };
      const std::vector<Placed> want = drawn(t);
      ASSERT_EQ(want.size(), 2u);
      EXPECT_EQ(C_Expand(model_, EXPAND_TEXT), 0);
      EXPECT_EQ(C_mgqry_getsgt(t), 3);
      EXPECT_EQ(chars(t), "12\xFF");
      const std::vector<Placed> now = drawn(t);
      ASSERT_EQ(now.size(), 1u);
      EXPECT_NEAR(now[0].x, want[0].x, 1e-6);
      EXPECT_NEAR(now[0].y, want[0].y, 1e-6);
      const std::vector<ELMPTR> all = texts();
      ASSERT_EQ(all.size(), 2u) << "the group's text and one copy";
      EXPECT_EQ(chars(all[1]), "5");
      const std::vector<Placed> half = drawn(all[1]);
      ASSERT_EQ(half.size(), 1u);
      EXPECT_NEAR(half[0].x, want[1].x, 1e-6);
      EXPECT_NEAR(half[0].y, want[1].y, 1e-6);
    }
  VGPF2.dnpst = 0;
}

TEST_F(ExpandText, ShortLongAndDamagedNotesAreLeftAlone) {
  // 16 data words: no characters.
  std::vector<int32_t> bare(16, 0);
  const double h = 4;
  std::memcpy(bare.data(), &h, 8);
  const ELMPTR b = store(ELM_TEXT, 0, bare);
  EXPECT_EQ(C_Expand_text(b), 1);
  // 300 blocks: more than the renderer lays out.
  const ELMPTR many = text(std::string(299, '$'));
  const std::vector<int32_t> before = payload(many);
  EXPECT_EQ(C_Expand_text(many), 1);
  EXPECT_EQ(payload(many), before);
  // A zero height: the note cannot be read.
  const ELMPTR flat = text("AB[CD", Note{.h = 0});
  EXPECT_EQ(C_Expand_text(flat), 1);
  EXPECT_EQ(texts().size(), 3u);
}

TEST_F(ExpandText, MarkersAreFoundAndRemovedByForm) {
  struct Case {
    int32_t sgt;
    std::string s;
    int32_t found;
    std::string all_gone, two_kept;
  } cases[] = {
      {0, "1\xFF" "2\xFF" "3\xFF", 1, "123", "1\xFF" "2\xFF" "3"},
      {0, "123", 0, "123", "123"},
      {10, std::string("\0" "1\0\xFF\0" "2\0\xFF\0" "3\0\xFF", 12), 1, std::string("\0" "1\0" "2\0" "3", 6),
       std::string("\0" "1\0\xFF\0" "2\0\xFF\0" "3", 10)},
      {10, std::string("\xFF\0", 2), 0, std::string("\xFF\0", 2), std::string("\xFF\0", 2)},  // not at an even place
  };
  for (const Case& c : cases) {
    EXPECT_EQ(C_Expand_dimtext_find(c.sgt, int32_t(c.s.size()), c.s.data()), c.found) << c.sgt;
    for (bool keep_two : {false, true}) {
      const ELMPTR e = text(c.s, Note{.sgt = c.sgt});
      EXPECT_EQ(keep_two ? C_Expand_dimtext_delete_dim1(e) : C_Expand_dimtext_delete(e), 0);
      std::string got = chars(e);
      EXPECT_EQ(got, keep_two ? c.two_kept : c.all_gone) << c.sgt << " " << keep_two;
    }
  }
  const ELMPTR line = store(ELM_LINE, 0, std::vector<int32_t>(10, 0));
  EXPECT_EQ(C_Expand_dimtext_delete(line), 1);
  EXPECT_EQ(SSR_ssr1_DrawModelElement_CvtFlag(), 0);
}

}  // namespace

// The position correction rewrites the text whole: a variable text keeps
// its characters and its padding count, and lands where it was drawn.
TEST_F(ExpandText, PositionCorrectionKeepsAVariableTextsPadding) {
  const Note n{.x = 10, .y = 20, .h = 4, .w = 3, .s = 1, .sgt = 4};
  const ELMPTR e = text("AB  CD  ", n);
  int32_t w9 = 2 << 16;
  ASSERT_EQ(C_mgrpl_replce_l(e, 1, 9, &w9), 0);
  ASSERT_EQ(chars(e), "AB  CD");
  const std::vector<Placed> drawn = layout(e);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(C_Expand_ChangeXYPosition(e), 0);
  int32_t vt = 0;
  ASSERT_EQ(C_cptxt_getvtmax(e, &vt), 0);
  EXPECT_EQ(vt, 2);
  EXPECT_EQ(chars(e), "AB  CD");
  int32_t type[2], txtdta[14], nchar = 0, iret = 1;
  double jgeo[64];
  char s[520];
  C_cptxt_brktxt(0, e, type, jgeo, txtdta, &nchar, s, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(jgeo[0], n.x + (n.x - drawn[0].x), 1e-9);
  EXPECT_NEAR(jgeo[1], n.y + (n.y - drawn[0].y), 1e-9);
}

// A text of two blocks is moved by its first block only: after the
// correction that block is drawn where the text stood, and the second keeps
// its place beside it.
TEST_F(ExpandText, PositionCorrectionOfTwoBlocksFollowsTheFirst) {
  const Note n{.x = 10, .y = 20, .h = 4, .w = 3, .s = 1};
  const ELMPTR e = text("AB[CD", n);
  const std::vector<Placed> before = layout(e);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(C_Expand_ChangeXYPosition(e), 0);
  const std::vector<Placed> after = layout(e);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NEAR(after[0].x, n.x, 1e-6);
  EXPECT_NEAR(after[0].y, n.y, 1e-6);
  EXPECT_NEAR(after[1].x - after[0].x, before[1].x - before[0].x, 1e-6);
  EXPECT_NEAR(after[1].y - after[0].y, before[1].y - before[0].y, 1e-6);
}
