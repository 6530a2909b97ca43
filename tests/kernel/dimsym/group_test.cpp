// Dimension groups on a real model: the primitive table, the blank text of
// a group without one, group storage, the load and save conversion, the
// radius and diameter upgrade, the witness extent and damaged groups.
#include "cptxt.h"
#include "dimension.h"
#include "dimset_int.h"
#include "units.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include <cstdio>
#include "geometry.h"
#include "merpl.h"
#include "meqry.h"
#include "mltmi.h"
#include "nls_code.h"
#include "../elements/store_fixture.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

ELMPTR store(int32_t type, int32_t sub, std::vector<double> d) {
  int32_t hd[8] = {type, sub, 1, 1, 0, 0, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  if (d.empty()) d.push_back(0.0);
  C_mgcrt_stoelm(hd, int32_t(d.size()), d.data(), &name, &p, &err);
  EXPECT_EQ(err, 0);
  return p;
}

// A line of sub type `sub` along the x axis from x1 to x2 (t = x).
ELMPTR line(int32_t sub, double x1, double x2, double y = 0.0) {
  const double p1[2] = {x1, y}, p2[2] = {x2, y};
  double b[5];
  int32_t iret = 0;
  C_geom_ptlpt(p1, p2, b, &iret);
  return store(ELM_LINE, sub, std::vector<double>(b, b + 5));
}

ELMPTR arc(int32_t sub, double a1, double a2) { return store(ELM_ARC, sub, {0, 0, 5, a1, a2}); }

ELMPTR text(const char* chars) {
  int32_t prm[14] = {};
  C_cptxt_txtprm(1, prm);
  const double at[2] = {1, 2};
  ELMPTR t{};
  int32_t iret = -1;
  C_merpl_puttxt(1, at, prm, int32_t(std::strlen(chars)), chars, &t, &iret);
  EXPECT_EQ(iret, 0);
  return t;
}

ELMPTR group(int32_t type, int32_t kind, std::vector<ELMPTR> members, std::vector<double> sd = {}) {
  int32_t name = 0, err = -1;
  ELMPTR g{};
  C_mecrt_makset(type, kind, int32_t(members.size()) + 1, &name, &g, &err);
  EXPECT_EQ(err, 0);
  if (!sd.empty()) C_merpl_putsdt(g, int32_t(sd.size()), 0, sd.data(), &err);
  EXPECT_EQ(err, 0);
  if (!members.empty()) C_merpl_addmem(g, int32_t(members.size()), 0, members.data(), &err);
  EXPECT_EQ(err, 0);
  return g;
}

std::vector<double> setdata(ELMPTR g) {
  std::vector<double> v(size_t(dimset::count(g)));
  if (!v.empty()) C_meqry_getsdt(g, int32_t(v.size()), 0, v.data());
  return v;
}

bool same(ELMPTR a, ELMPTR b) { return a.mno == b.mno && a.hp == b.hp; }

}  // namespace

TEST(DimGroup, PrimitiveTableByMemberRoles) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  const DMSPC_ROLES& r = DMSPC.u3.s3;

  const ELMPTR a = line(3, 0, 1), b = line(3, 0, 2), t1 = text("\xFF" "1\xFF"), t2 = text("\xFF" "2\xFF");
  const ELMPTR w = line(1, 0, 10), w2 = line(6, 10, 20), l = line(4, 0, 3), sb1 = line(33, 0, 1), sb2 = line(33, 1, 2);
  C_fkdm2_dmprim(group(ELM_DIMENSION, 1, {w, a, b, l, sb1, sb2, t1, t2, w2}, {40.0, 0.0}));
  EXPECT_TRUE(same(r.exptr2, a));  // two sub type 3 lines: exptr2, then exptr1
  EXPECT_TRUE(same(r.exptr1, b));
  EXPECT_TRUE(same(r.wit1, w));
  EXPECT_TRUE(same(r.wit2, w2));
  EXPECT_TRUE(same(r.ldrptr, l));
  EXPECT_TRUE(same(r.sbxtn1[0], sb1));
  EXPECT_TRUE(same(r.sbxtn1[1], sb2));
  EXPECT_TRUE(same(r.txtptr, t2));  // the later text wins
  EXPECT_EQ(std::string(DMTXT.text1, size_t(DMTXT.n1)), "\xFF" "2\xFF");  // its parts are split out
  EXPECT_EQ(r.ltlptr.hp, 0);
  for (const ELMPTR& p : DMSPC.u3.dmptrs) EXPECT_EQ(p.mno, m);

  const ELMPTR tail = line(12, 0, 5), tt = text("x");
  C_fkdm2_dmprim(group(ELM_DIMENSION, 28, {tail, tt}));
  EXPECT_TRUE(same(r.talptr, tail));
  EXPECT_EQ(r.exptr1.hp, 0);  // kind 28: the tail role only
  C_fkdm2_dmprim(group(ELM_DIMENSION, 1, {tail, tt}));
  EXPECT_TRUE(same(r.talptr, tail));
  EXPECT_TRUE(same(r.exptr1, tail));

  const ELMPTR s1 = store(ELM_SPLINE, 0, {0}), s2 = store(ELM_SPLINE, 0, {0});
  C_fkdm2_dmprim(group(ELM_DIMENSION, 1, {s1, s2, tt}));
  EXPECT_TRUE(same(r.wit1, s1));
  EXPECT_TRUE(same(r.wit2, s2));

  ELMPTR fw{}, ft{}, fl{};
  C_fkdm2_dmprix(group(ELM_DIMENSION, 1, {w, l, t1}), &fw, &ft, &fl);
  EXPECT_TRUE(same(fw, w));
  EXPECT_TRUE(same(ft, t1));
  EXPECT_TRUE(same(fl, l));
}

TEST(DimGroup, GroupWithoutTextGainsAHiddenBlankTextAndReadsOutOfScale) {
  ASSERT_NE(open_empty_model(), 0);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  struct Case {
    std::vector<double> sd;
    double want;
  } cases[] = {{{12.5, 0.0}, -12.5}, {{-12.5, 0.0}, -12.5}, {{}, -1e-10}};
  for (const Case& c : cases) {
    const ELMPTR g = group(ELM_DIMENSION, 1, {line(1, 0, 10)}, c.sd);
    C_fkdm2_dmprim(g);
    ASSERT_NE(r.txtptr.hp, 0);
    const ELMPTR t = r.txtptr;
    EXPECT_EQ(C_mgqry_getgt(t), ELM_TEXT);
    EXPECT_EQ(C_mgqry_getsgt(t), 3);
    EXPECT_EQ(C_mgqry_getshob(t), 0);
    EXPECT_GT(C_mgqry_getdleng(t), 16);  // it holds a character
    ELMPTR first[2] = {};
    C_meqry_getmem(g, 2, 0, first);
    EXPECT_EQ(C_mgqry_getgt(first[0]), ELM_SET_DATA);
    EXPECT_TRUE(same(first[1], t));  // first after the set data
    double v = 0;
    C_fkdm1_dminfo(4, g, &v);
    EXPECT_EQ(v, c.want);
    EXPECT_EQ(C_utdim_ckoutscl(g), 1);
    C_fkdm2_dmprim(g);  // a second fill finds the text
    EXPECT_TRUE(same(r.txtptr, t));
    C_fkdm1_dminfo(4, g, &v);
    EXPECT_EQ(v, c.want);
  }
  const ELMPTR plain = group(ELM_DIMENSION, 1, {line(1, 0, 10), text("a")});
  EXPECT_EQ(C_utdim_ckoutscl(plain), 0);  // no set data: 0.0, in scale
}

TEST(DimGroup, StorageChoosesTheStoredDoubles) {
  ASSERT_NE(open_empty_model(), 0);
  struct Case {
    int32_t type, kind, std_, ftype;
    size_t doubles;
    double sign;
  } cases[] = {
      {ELM_DIMENSION, 12, 2, 0, 7, 1},        {ELM_DIMENSION_3016, 1, 2, 0, 4, 1},
      {ELM_DIMENSION, 7, 2, 0, 2, 1},         {ELM_DIMENSION, 7, 5, 0, 4, 1},
      {ELM_DIMENSION, 1, 2, 0, 2, 1},         {ELM_DIMENSION, 1, 2, 2, 2, -1},
      {ELM_DIMENSION, 41, 2, 2, 2, 1},
  };
  for (const Case& c : cases) {
    C_utdim_stdimtyp(c.std_);
    DMDTA.ftype = c.ftype;
    for (ELMPTR& p : DMSPC.u3.dmptrs) p.hp = 0;
    DMSPC.u3.s3.wit1 = line(1, 3, 43);
    DMSPC.u3.s3.txtptr = text("\xFF" "40\xFF");
    DMSPC.ww[8] = 9.0;
    double v = 40.0;
    ELMPTR g{};
    int32_t iret = -1;
    C_fkdm2_stodim(1, c.type, c.kind, &v, &g, &iret);
    ASSERT_EQ(iret, 0);
    EXPECT_EQ(C_mgqry_getgt(g), c.type);
    EXPECT_EQ(C_mgqry_getsgt(g), c.kind);
    const std::vector<double> sd = setdata(g);
    ASSERT_EQ(sd.size(), c.doubles) << c.type << " " << c.kind;
    EXPECT_EQ(sd[0], 40.0 * c.sign);
    EXPECT_EQ(v, 40.0 * c.sign);
    EXPECT_EQ(C_mgqry_gethls(dimset::data_member(g)), c.sign < 0 ? 1 : 0);
    if (c.doubles == 4) {
      EXPECT_EQ(sd[2], 3.0);
      EXPECT_EQ(sd[3], 43.0);
    }
    if (c.doubles == 7) { EXPECT_EQ(sd[6], 9.0); }
    ELMPTR kids[3] = {};
    C_meqry_getmem(g, 3, 1, kids);
    EXPECT_EQ(C_mgqry_getgt(kids[0]), ELM_LINE);
    EXPECT_EQ(C_mgqry_getgt(kids[1]), ELM_TEXT);
  }
  DMDTA.ftype = 0;
  C_utdim_stdimtyp(2);

  // Rewriting takes the witness's new ends into a 3016 group.
  for (ELMPTR& p : DMSPC.u3.dmptrs) p.hp = 0;
  DMSPC.u3.s3.wit1 = line(1, 0, 10);
  double v = 10.0;
  ELMPTR g{};
  int32_t iret = -1;
  C_fkdm2_stodim(1, ELM_DIMENSION_3016, 1, &v, &g, &iret);
  DMSPC.u3.s3.wit1 = line(1, 2, 30);
  C_fkdm2_stodim(2, ELM_DIMENSION_3016, 1, &v, &g, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(setdata(g), (std::vector<double>{10.0, 0.0, 2.0, 30.0}));
}

TEST(DimGroup, LoadAndSaveConversionMoveTheFineType) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  C_utdim_stdimtyp(2);
  struct Case {
    int32_t file_type, kind, memory_type;
  } cases[] = {{ELM_DIM_GROUP_3021, 7, ELM_DIMENSION}, {ELM_DIM_GROUP_3019, 1, ELM_DIMENSION},
               {ELM_DIM_GROUP_3020, 1, ELM_DIMENSION_3016}, {ELM_DIMENSION, 1, ELM_DIMENSION},
               {ELM_DIMENSION_3016, 1, ELM_DIMENSION_3016}};
  std::vector<ELMPTR> groups;
  for (const Case& c : cases) groups.push_back(group(c.file_type, c.kind, {line(1, 0, 10), text("a")}, {10.0, 0.0}));
  const ELMPTR temp = store(999, 0, {1.0});
  const ELMPTR plain = line(0, 0, 1);
  C_mgrpl_setbrtb2(1, plain);
  C_utdim_cvdimtyp(0);
  for (size_t k = 0; k < groups.size(); ++k) {
    EXPECT_EQ(C_mgqry_getgt(groups[k]), cases[k].memory_type);
    EXPECT_EQ(C_utdim_gt5dimgt(groups[k]), cases[k].file_type);
  }
  EXPECT_EQ(C_utdim_pretstd(groups[0]), 1);  // 3021 kind 7
  EXPECT_EQ(C_utdim_pretstd(groups[1]), 0);
  EXPECT_EQ(C_mgqry_getgt(temp), 999);  // temporaries survive the load
  EXPECT_EQ(C_mgqry_getbrtb(plain), 0);
  EXPECT_EQ(C_utdim_gt5dimgt(plain), 0);
  EXPECT_EQ(MD.amno, m);

  C_utdim_cvdimtyp(1);
  for (size_t k = 0; k < groups.size(); ++k) EXPECT_EQ(C_mgqry_getgt(groups[k]), cases[k].file_type);
  int32_t bad = 0;
  C_mgqry_ptrchk(temp, &bad);
  EXPECT_NE(bad, 0);  // erased at the save
  C_utdim_cvdimtyp(0);  // and back
  for (size_t k = 0; k < groups.size(); ++k) EXPECT_EQ(C_mgqry_getgt(groups[k]), cases[k].memory_type);
}

// The save's erase alone: every element of the types that live only in
// memory goes, whatever its block holds; the types beside them stay, and
// nothing else of the save's conversion is done (a group keeps its memory
// type), on the model named, the current model staying current.
TEST(DimGroup, TheTemporaryTypesAloneAreDroppedOnRequest) {
  const int32_t other = open_empty_model();
  const int32_t m = open_empty_model();
  ASSERT_NE(other, 0);
  ASSERT_NE(m, 0);
  C_utdim_stdimtyp(2);
  const ELMPTR group3021 = group(ELM_DIM_GROUP_3021, 7, {line(1, 0, 10), text("a")}, {10.0, 0.0});
  C_utdim_cvdimtyp(0);
  // Payloads of 0 to 10 words: blocks of 2 to 12.
  const size_t words[] = {0, 1, 2, 5, 10};
  size_t k = 0;
  auto stored = [&](int32_t type, int32_t temporary) {
    EXPECT_EQ(vgk_utdim_temporary_type(type), temporary) << type;
    const ELMPTR p = ::store(type, std::vector<int32_t>(words[k++ % 5], 7));
    EXPECT_NE(p.hp, 0) << "type " << type << " not stored";
    return p;
  };
  std::vector<ELMPTR> dropped, kept;
  for (int32_t type : {991, 992, 993, 999, 1999, 2999, 3999}) dropped.push_back(stored(type, 1));
  for (int32_t type : {990, 994, 998, 1998, 2998, 3998}) kept.push_back(stored(type, 0));
  ASSERT_EQ(C_mltmi_micrnt(other), 0);
  vgk_utdim_drop_temporary(m);
  EXPECT_EQ(MD.cmno, other);
  ASSERT_EQ(C_mltmi_micrnt(m), 0);
  for (const ELMPTR& e : dropped) {
    int32_t bad = 0;
    C_mgqry_ptrchk(e, &bad);
    EXPECT_NE(bad, 0) << "element " << e.hp << " kept";
  }
  for (const ELMPTR& e : kept) {
    int32_t bad = 0;
    C_mgqry_ptrchk(e, &bad);
    EXPECT_EQ(bad, 0) << "element " << e.hp << " dropped";
  }
  EXPECT_EQ(C_mgqry_getgt(group3021), ELM_DIMENSION);
  EXPECT_EQ(C_utdim_gt5dimgt(group3021), ELM_DIM_GROUP_3021);
}

TEST(DimGroup, RadiusAndDiameterGroupsGetTheCurrentForm) {
  ASSERT_NE(open_empty_model(), 0);
  C_utdim_stdimtyp(2);
  // The older form: five single-precision words {tilt, value, ...}.
  auto old_form = [](int32_t type, int32_t kind, float value) {
    const ELMPTR g = group(type, kind, {line(1, 0, 10), text("a")}, {0.0, 0.0, 0.0});
    const ELMPTR sd = dimset::data_member(g);
    C_mgers_deldat(sd, 1, 5);
    const float w[5] = {0.0f, value, 0.0f, 0.0f, 0.0f};
    int32_t words[5];
    std::memcpy(words, w, sizeof w);
    EXPECT_EQ(C_mgrpl_replce_l(sd, 5, 0, words), 0);
    EXPECT_EQ(C_mgqry_getdleng(sd), 5);
    return g;
  };
  const ELMPTR radius = old_form(ELM_DIMENSION_3016, 25, -10.0f);
  const ELMPTR diameter = old_form(ELM_DIM_GROUP_3021, 26, 10.0f);
  const ELMPTR left = old_form(ELM_DIMENSION, 25, 10.0f);  // 3015 under standard 2: not converted
  const ELMPTR doubles = group(ELM_DIMENSION_3016, 25, {line(1, 0, 10), text("a")}, {8.0, 1.0, 0.0, 0.0});
  C_utdim_cvdimtyp(0);
  EXPECT_EQ(setdata(radius), (std::vector<double>{-10.0, 0.0, -10.0, 0.0, 10.0}));
  EXPECT_EQ(setdata(diameter), (std::vector<double>{10.0, 0.0, -5.0, 0.0, 5.0}));
  EXPECT_EQ(setdata(doubles), (std::vector<double>{8.0, 1.0, -8.0, 0.0, 8.0}));
  EXPECT_EQ(C_mgqry_getdleng(dimset::data_member(left)), 5);
  const ELMPTR bare = group(ELM_DIMENSION_3016, 25, {line(1, 0, 10)});
  EXPECT_EQ(C_utdim_ckrdiadt(bare), 600);
}

// With no room left in the data area the upgrade still writes a longer
// stored form in place, and a shorter one that cannot grow keeps every word
// it had.
TEST(DimGroup, RadiusUpgradeInAFullModelKeepsTheOldSetData) {
  ASSERT_NE(open_empty_model(), 0);
  C_utdim_stdimtyp(2);
  const ELMPTR ten = group(ELM_DIMENSION_3016, 25, {line(1, 0, 10), text("a")}, {8, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const ELMPTR floats = group(ELM_DIMENSION_3016, 26, {line(1, 0, 10), text("a")}, {0.0, 0.0, 0.0});
  const ELMPTR sd = dimset::data_member(floats);
  C_mgers_deldat(sd, 1, 5);
  const float w[5] = {0.0f, 10.0f, 0.0f, 0.0f, 0.0f};
  int32_t words[5];
  std::memcpy(words, w, sizeof w);
  ASSERT_EQ(C_mgrpl_replce_l(sd, 5, 0, words), 0);
  ASSERT_EQ(C_mgqry_getdleng(dimset::data_member(ten)), 20);
  MODEL.mdamax = MODEL.mdatao;  // not one word more
  EXPECT_EQ(C_utdim_ckrdiadt(ten), 0);
  EXPECT_EQ(setdata(ten), (std::vector<double>{8.0, 1.0, -8.0, 0.0, 8.0}));
  EXPECT_EQ(C_utdim_ckrdiadt(floats), 100);
  ASSERT_EQ(C_mgqry_getdleng(sd), 5);
  int32_t back[5] = {};
  C_mgqry_retrve_l(sd, 5, 0, back);
  EXPECT_EQ(std::memcmp(back, words, sizeof back), 0);
  MODEL.mdamax = 0;
  EXPECT_EQ(C_utdim_ckrdiadt(floats), 0);
  EXPECT_EQ(setdata(floats), (std::vector<double>{10.0, 0.0, -5.0, 0.0, 5.0}));
}

TEST(DimGroup, WitnessExtentAfterATransform) {
  ASSERT_NE(open_empty_model(), 0);
  struct Case {
    int32_t kind;
    std::vector<ELMPTR> members;
    int32_t touch;
    double lo, hi;
  };
  const Case cases[] = {
      {1, {line(1, 0, 10), line(6, 10, 20)}, 2, 0, 10},    // end to end: wit1's ends
      {1, {line(1, 10, 20), line(6, 0, 10)}, 1, 10, 20},
      {1, {line(1, 0, 10), line(6, 15, 20)}, 0, 0, 20},    // apart: the extremes
      {7, {arc(1, 1.0, 2.0), arc(6, 3.0, 0.5)}, 0, 1.0, 0.5 + kTwoPi},  // a smaller second angle gains a turn
      {7, {arc(1, 1.0, 2.0), arc(6, 2.0, 2.5)}, 2, 1.0, 2.0},
      {11, {line(1, 0, 10), line(6, 15, 20)}, 0, 0, 10},
  };
  for (const Case& c : cases) {
    std::vector<ELMPTR> ms = c.members;
    ms.push_back(text("a"));
    const ELMPTR g = group(ELM_DIMENSION_3016, c.kind, ms, {5.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(C_utdim_ckwitcha(g), c.touch) << c.kind;
    C_utdim_ansmod(g);
    const std::vector<double> sd = setdata(g);
    ASSERT_EQ(sd.size(), 4u);
    EXPECT_NEAR(sd[2], c.lo, 1e-12) << c.kind;
    EXPECT_NEAR(sd[3], c.hi, 1e-12) << c.kind;
  }
  // A radius group of fine type 3021 is left alone.
  const ELMPTR g = group(ELM_DIMENSION, 25, {line(1, 0, 10), line(6, 15, 20)}, {5.0, 0.0, 7.0, 7.0});
  C_utdim_st5dimgt(g, 3021);
  C_utdim_ansmod(g);
  EXPECT_EQ(setdata(g), (std::vector<double>{5.0, 0.0, 7.0, 7.0}));
  EXPECT_EQ(C_utdim_ckwitcha(group(ELM_DIMENSION, 1, {line(1, 0, 10)})), 0);
}

TEST(DimGroup, DamagedMemberCountsStayInsideTheBlock) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  const ELMPTR g = group(ELM_DIMENSION_3016, 1, {line(1, 0, 10), line(6, 15, 20), text("a")}, {5.0, 0.0, 0.0, 0.0});
  ASSERT_EQ(C_mltmi_micrnt(m), 0);
  const int32_t a = vgk_h4(g.hp + HW_DATA1);
  ASSERT_NE(vgk_d4_put(a + 2, 1000000), 0);  // member slots far past the block
  C_fkdm2_dmprim(g);
  C_utdim_ansmod(g);
  (void)C_utdim_ckwitcha(g);
  C_utdim_cvdimtyp(1);
  C_utdim_cvdimtyp(0);
  double v = 0;
  C_fkdm1_dminfo(4, g, &v);
  EXPECT_TRUE(std::isfinite(v));
}

TEST(DimPlacement, PositionCodesOfAStoredText) {
  ASSERT_NE(open_empty_model(), 0);
  auto codes = [](ELMPTR g) {
    C_fkdm2_dmprim(g);
    int32_t h = -1, v = -1;
    C_fkdm2_qryhzpos(g, &h, &v);
    return std::pair{h, v};
  };
  auto slanted = [](double dx, double dy) {
    const double p1[2] = {0, 0}, p2[2] = {dx, dy};
    double b[5];
    int32_t iret = 0;
    C_geom_ptlpt(p1, p2, b, &iret);
    return store(ELM_LINE, 1, std::vector<double>(b, b + 5));
  };
  EXPECT_EQ(codes(group(ELM_DIMENSION, 1, {line(1, 0, 40), text("a")})), (std::pair{2, 0}));
  EXPECT_EQ(codes(group(ELM_DIMENSION, 1, {slanted(10, 10), text("a")})), (std::pair{4, 0}));
  EXPECT_EQ(codes(group(ELM_DIMENSION, 1, {slanted(-10, 10), text("a")})), (std::pair{0, 0}));
  // Leader kinds: beside the first end of the extension line (10, 10); the
  // test texts sit at (1, 2).
  const ELMPTR level = group(ELM_DIMENSION, 9, {line(1, 0, 5), line(2, 10, 20, 2.0), text("a")});
  EXPECT_EQ(codes(level), (std::pair{4, 2}));  // level with the point and left of it
  const ELMPTR lower = group(ELM_DIMENSION, 9, {line(1, 0, 5), line(2, 10, 20, 10.0), text("a")});
  EXPECT_EQ(codes(lower), (std::pair{2, 4}));
  C_utdim_st5dimgt(lower, 3019);
  EXPECT_EQ(codes(lower), (std::pair{2, 6}));
}

// The text next to a witness's end: right of it (hpos 4) for lines from
// -89.85 degrees (-898 tenths) to 90, left of it (0) beyond; the vertical
// code by the group type; moved one character width back from the end.
TEST(DimPlacement, TextNextToTheWitnessEnd) {
  ASSERT_NE(open_empty_model(), 0);
  struct Case {
    double deg;
    int32_t five_type, hpos, vpos;
  } cases[] = {{-89.85, ELM_DIMENSION, 4, 0}, {-89.95, ELM_DIMENSION, 0, 0}, {0, ELM_DIMENSION_3016, 4, 5},
               {180, ELM_DIMENSION, 0, 0}};
  for (const Case& c : cases) {
    const double a = c.deg * 3.14159265358979323846 / 180, p1[2] = {0, 0}, p2[2] = {10 * std::cos(a), 10 * std::sin(a)};
    double b[5];
    int32_t iret = 0;
    C_geom_ptlpt(p1, p2, b, &iret);
    const ELMPTR w = store(ELM_LINE, 1, std::vector<double>(b, b + 5));
    const ELMPTR t = text("ab");
    EXPECT_EQ(C_fkdm2_dt2pos(c.five_type, w, t), 0);
    int32_t tt[8] = {}, prm[14] = {}, n = 0;
    double jgeo[32] = {};
    static char chars[1024];
    C_cptxt_brktxt(2, t, tt, jgeo, prm, &n, chars, &iret);
    ASSERT_EQ(iret, 0);
    EXPECT_EQ(prm[10], c.hpos) << c.deg;
    EXPECT_EQ(prm[11], c.vpos) << c.deg;
    float cw = 0;
    std::memcpy(&cw, &prm[1], 4);
    C_cptxt_brktxt(1, t, tt, jgeo, prm, &n, chars, &iret);
    EXPECT_NEAR(jgeo[0], p2[0] - cw * std::cos(a), 1e-4) << c.deg;
    EXPECT_NEAR(jgeo[1], p2[1] - cw * std::sin(a), 1e-4) << c.deg;
  }
}

TEST(DimMembers, SecondWitnessPieceRemovalAndCentre) {
  ASSERT_NE(open_empty_model(), 0);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  // Removing a missing second piece changes nothing.
  const ELMPTR g = group(ELM_DIMENSION_3016, 1, {line(1, 0, 10), text("a")}, {10, 0, 0, 10});
  C_fkdm2_dmprim(g);
  EXPECT_NE(C_fkdm1_delwit(g), 0);
  EXPECT_EQ(dimset::count(g), 4);

  // A line piece: from the two points, lengthened by the extension (the
  // half text length counts 0 with dimhb set).
  DMSPC.u1.s1.height = 2.0f;
  VGPF2.dimext = 1.5;
  C_mgrpl_setdimhb(1, g);
  const double pts[5] = {20, 0, 30, 0, 0};
  int32_t iret = -1;
  C_fkdm1_addwit(g, pts, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_NE(r.wit2.hp, 0);
  EXPECT_EQ(C_mgqry_getsgt(r.wit2), 6);
  double d[5];
  C_mgqry_retrve(r.wit2, 5, 0, d);
  EXPECT_NEAR(d[3], 20.0, 1e-12);
  EXPECT_NEAR(d[4], 33.0, 1e-12);
  auto kids = [](ELMPTR set) {
    int32_t isaset = 0, n = 0, parents = 0, dtalen = 0;
    C_meqry_qryset(set, &isaset, &n, &parents, &dtalen);
    return n;
  };
  const int32_t before = kids(g);
  (void)C_fkdm1_delwit(g);  // the erase status (the reduced erase keeps an element once held by a set)
  EXPECT_EQ(r.wit2.hp, 0);
  EXPECT_EQ(kids(g), before - 1);  // no longer a member

  // An arc piece ending where the first starts is extended at its start.
  const ELMPTR a = group(ELM_DIMENSION, 7, {arc(1, 0.0, 1.0), text("a")}, {10, 0});
  C_fkdm2_dmprim(a);
  const double arcd[5] = {0, 0, 5, -1.0, 0.0};
  C_fkdm1_addwit(a, arcd, &iret);
  ASSERT_EQ(iret, 0);
  C_mgqry_retrve(r.wit2, 5, 0, d);
  EXPECT_NEAR(d[3], -1.0 - 3.0 / 5.0, 1e-6);
  EXPECT_NEAR(d[4], 0.0, 1e-12);
  // An arc witness of no radius gives 1 and stores nothing.
  const ELMPTR z = group(ELM_DIMENSION, 7, {store(ELM_ARC, 1, {0, 0, 0, 0, 1}), text("a")}, {10, 0});
  C_fkdm2_dmprim(z);
  C_fkdm1_addwit(z, arcd, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(r.wit2.hp, 0);

  // Kind 5 with ctrfix: the witness's first end is the computed centre.
  const ELMPTR w = line(1, 0, 30);
  const ELMPTR rg = group(ELM_DIMENSION, 5, {w, text("a")}, {-10, 0});
  C_utdim_st5dimgt(rg, 3015);
  double x[2], y[2];
  DMDTA.ctrfix = 1;
  C_fkdm1_dmendp(w, x, y);
  EXPECT_NEAR(x[0], 20.0, 1e-12);
  EXPECT_NEAR(x[1], 0.0, 1e-12);
  DMDTA.ctrfix = 0;
  C_fkdm1_dmendp(w, x, y);
  EXPECT_NEAR(x[0], 0.0, 1e-12);
  EXPECT_EQ(C_ckvalue(1.0, 1.0 + UNITS.toler / 2), 0);
  EXPECT_EQ(C_ckvalue(2.0, 1.0), 1);
  EXPECT_EQ(C_ckvalue(1.0, 2.0), 2);
}

TEST(DimMembers, DecompositionGivesTheDimensionArray) {
  ASSERT_NE(open_empty_model(), 0);
  const ELMPTR w1 = line(1, 0, 14, 10), w2 = line(6, 26, 40, 10);
  const double p0[2] = {0, 0}, p1[2] = {0, 12}, q0[2] = {40, 0}, q1[2] = {40, 12};
  double b1[5], b2[5];
  int32_t iret = 0;
  C_geom_ptlpt(p0, p1, b1, &iret);
  C_geom_ptlpt(q0, q1, b2, &iret);
  const ELMPTR x1 = store(ELM_LINE, 2, std::vector<double>(b1, b1 + 5));
  const ELMPTR x2 = store(ELM_LINE, 3, std::vector<double>(b2, b2 + 5));
  const ELMPTR g = group(ELM_DIMENSION_3016, 1, {w1, w2, x1, x2, text("40")}, {40, 0, 0, 40});
  C_fkdm2_dmprim(g);
  double arr[kDimArrayLength + 1];
  arr[kDimArrayLength] = 777.0;  // never written past the array
  int32_t type = 0, kind = 0;
  C_fkdm1_brkdim(g, &type, &kind, arr);
  EXPECT_EQ(type, ELM_DIMENSION_3016);
  EXPECT_EQ(kind, 1);
  const double want[9] = {1, 2, 40, 0, 0, 40, 0, 0, 1};  // text point, value, measured points, normal
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(arr[i], want[i], 1e-12) << i;
  EXPECT_EQ(arr[kDimArrayLength], 777.0);
  double d[5];
  C_mgqry_retrve(w1, 5, 0, d);  // the pieces are as they were
  EXPECT_EQ(d[3], 0.0);
  EXPECT_EQ(d[4], 14.0);
}

TEST(DimMembers, BendIntoALeader) {
  ASSERT_NE(open_empty_model(), 0);
  const ELMPTR w = line(1, 0, 30);
  ELMPTR bends[2] = {};
  const double backwards[4] = {-5, 5, 29, 1};  // the second point nearer the end
  EXPECT_EQ(C_fkdm1_dmbend(1, backwards, w, bends), 1);
  EXPECT_EQ(bends[0].hp, 0);
  const double pts[4] = {-5, 5, -10, 10};
  ASSERT_EQ(C_fkdm1_dmbend(1, pts, w, bends), 0);
  double d[5], s1[4], s2[4];
  C_mgqry_retrve(w, 5, 0, d);
  EXPECT_NEAR(d[3], -5.0 + 35.0 / 3.0, 1e-9);  // the witness now starts at G
  EXPECT_NEAR(d[4], 30.0, 1e-9);
  EXPECT_EQ(C_mgqry_getsgt(bends[0]), 12);
  EXPECT_EQ(C_mgqry_getsgt(bends[1]), 13);
  double v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(bends[0], s1, s1 + 2, v1, v2, &iret);
  C_mgqry_endpts(bends[1], s2, s2 + 2, v1, v2, &iret);
  EXPECT_NEAR(s1[0], -5.0, 1e-9);  // A - X - G
  EXPECT_NEAR(s1[1], 5.0, 1e-9);
  EXPECT_NEAR(s1[2], s2[0], 1e-9);
  EXPECT_NEAR(s1[3], s2[1], 1e-9);
  EXPECT_NEAR(s2[2], d[3], 1e-9);
  EXPECT_NEAR(s2[3], 0.0, 1e-9);
}

TEST(DimLines, WitnessEndConditionsByLength) {
  ASSERT_NE(open_empty_model(), 0);
  DMDTA.witend = 1;
  DMDTA.flptol = 5.0;
  DMQCK.mode = 0;
  struct Case {
    int32_t kind;
    std::vector<double> data;
    int32_t end1, end2;
  } cases[] = {
      {1, {0, 1, 0, 0, 40}, 1, 1},   // long enough
      {1, {0, 1, 0, 0, 3}, 2, 2},    // shorter than flptol: outside forms
      {1, {0, 1, 0, 2, 2}, 0, 0},    // no length: no marks
      {6, {0, 0, 3, 0, 0}, 1, 1},    // twice 3 is above 5 (two points: a line of length 3)
      {6, {0, 0, 2, 0, 0}, 2, 2},
      {7, {0, 0, 10, 0, 0.3}, 2, 2},  // arc length 3
      {7, {0, 0, 10, 0, 1.0}, 1, 1},
      {25, {0, 0, 1, 0, 0}, 1, 0},   // no short-line rule
  };
  for (const Case& c : cases) {
    ELMPTR w{};
    int32_t iret = -1;
    C_fkdm2_makwit(1, 1, c.kind, c.data.data(), &w, &iret);
    ASSERT_EQ(iret, 0) << c.kind;
    EXPECT_EQ(C_mgqry_gethend1(w), c.end1) << c.kind << " " << c.data[4];
    EXPECT_EQ(C_mgqry_gethend2(w), c.end2) << c.kind << " " << c.data[4];
    EXPECT_EQ(C_mgqry_getgt(w), c.kind == 7 ? ELM_ARC : ELM_LINE);
  }
  ELMPTR w{};
  int32_t iret = 0;
  const double same[4] = {1, 1, 1, 1}, bad[5] = {std::nan(""), 0, 0, 0, 1};
  C_fkdm2_makwit(1, 1, 5, same, &w, &iret);
  EXPECT_NE(iret, 0);  // coincident points
  EXPECT_EQ(w.hp, 0);
  C_fkdm2_makwit(1, 1, 7, bad, &w, &iret);
  EXPECT_EQ(iret, 7);
  EXPECT_EQ(w.hp, 0);
}

TEST(DimLines, ExtensionAndSubExtensionLines) {
  ASSERT_NE(open_empty_model(), 0);
  DMDTA.toofar = 2.0;
  DMDTA.gapcod = 3;
  ELMPTR x{};
  int32_t iret = -1;
  const double from[4] = {0, 0, 0, 10};
  C_fkdm2_makxtn(1, 2, from, &x, &iret);
  ASSERT_EQ(iret, 0);
  double d[5];
  C_mgqry_retrve(x, 5, 0, d);
  EXPECT_NEAR(d[4] - d[3], 12.0, 1e-12);  // past the dimension line by toofar
  EXPECT_EQ(C_mgqry_gethend1(x), 3);
  const double point[4] = {5, 5, 5, 5};
  C_fkdm2_makxtn(2, 2, point, &x, &iret);  // rewritten to no length: kept, toler long, style 9
  EXPECT_EQ(iret, 0);
  C_mgqry_retrve(x, 5, 0, d);
  EXPECT_NEAR(d[4] - d[3], UNITS.toler, 1e-15);
  EXPECT_EQ(C_mgqry_gethls(x), 9);
  ELMPTR none{};
  C_fkdm2_makxtn(1, 2, point, &none, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(none.hp, 0);

  const ELMPTR g = group(ELM_DIMENSION, 37, {line(1, 0, 10), text("a")});
  ELMPTR sb{g.mno, 123};
  const double p[2] = {0, 0}, q[2] = {0, 5};
  C_fkdm2_maksbxtn(1, 33, p, p, 5, g, &sb, &iret, 0);  // zero length: never made
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(sb.hp, 0);
  C_fkdm2_maksbxtn(1, 34, p, q, 5, g, &sb, &iret, 0);
  ASSERT_NE(sb.hp, 0);
  EXPECT_EQ(C_mgqry_getsgt(sb), 34);
  EXPECT_EQ(C_mgqry_gethend2(sb), 5);
  C_merpl_addmem(g, 1, 0, &sb, &iret);
  C_fkdm2_maksbxtn(2, 34, q, q, 0, g, &sb, &iret, 0);  // rewritten to zero length: removed
  EXPECT_EQ(sb.hp, 0);
}

TEST(DimLines, WitnessOfALinearDimension) {
  // P1 (0, 0), P2 (40, 0), measured along x (normal (0, 1)), text at (20, 10).
  const double arr[9] = {0, 0, 40, 0, 0, 40, 0, 0, 1};
  const double text[2] = {20, 10};
  double wit[5], witnes[3], endp[4], prj[4];
  C_fkdm2_witarrdt(arr, text, wit, witnes, endp, prj);
  const double want[5] = {0, 1, 10, 0, 40};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(wit[i], want[i], 1e-12) << i;
  EXPECT_NEAR(prj[1], 10.0, 1e-12);
  EXPECT_NEAR(prj[2], 40.0, 1e-12);
  // Measured the other way round: the block is negated so that t1 <= t2.
  const double back[9] = {0, 0, 40, 40, 0, 0, 0, 0, 1};
  C_fkdm2_witarrdt(back, text, wit, witnes, endp, prj);
  EXPECT_NEAR(wit[1], -1.0, 1e-12);
  EXPECT_LE(wit[3], wit[4]);
  EXPECT_NEAR(witnes[1], 1.0, 1e-12);
}

TEST(DimLines, LeaderTailAndArrowPoints) {
  ASSERT_NE(open_empty_model(), 0);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const ELMPTR g = group(ELM_DIMENSION, 9, {line(1, 0, 10), text("a")});
  C_fkdm2_dmprim(g);
  DMSPC.u3.s3.txtptr.hp = 0;  // no text length to add
  // The text point at the knee: the tail runs 10 toler towards +x.
  const double ldr[6] = {10, 10, 0, 0, 3.14159265358979323846 / 4, 0};
  int32_t mmm = -1, iret = -1;
  C_fkdm2_makldr(g, ldr, &mmm, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_NE(r.ldrptr.hp, 0);
  ASSERT_NE(r.ltlptr.hp, 0);
  EXPECT_EQ(C_mgqry_getsgt(r.ldrptr), 4);
  EXPECT_EQ(C_mgqry_getsgt(r.ltlptr), 5);
  double a[2], b[2], v1[2], v2[2];
  C_mgqry_endpts(r.ltlptr, a, b, v1, v2, &iret);
  EXPECT_NEAR(a[0], 10.0, 1e-9);
  EXPECT_NEAR(b[0] - a[0], 10 * UNITS.toler, 1e-9);
  EXPECT_NEAR(b[1], a[1], 1e-12);
  const double parallel[6] = {10, 10, 0, 0, 0, 0};
  ELMPTR keep = r.ldrptr;
  DMSPC.u3.s3.ldrptr.hp = 0;
  C_fkdm2_makldr(g, parallel, &mmm, &iret);
  EXPECT_NE(iret, 0);
  EXPECT_EQ(r.ldrptr.hp, 0);
  DMSPC.u3.s3.ldrptr = keep;

  // An arrow point for a text inside the circle: 2 toler outside, then +r.
  const double dimarr[8] = {1, 0, 0, 0, 0, 0, 0, 0}, circle[5] = {0, 0, 5, -1, 1};
  double out[8];
  C_fkdm2_arwgen(dimarr, circle, out);
  EXPECT_NEAR(out[3], 5.0, 1e-12);
  EXPECT_NEAR(out[0], 5.0 + 2 * UNITS.toler + 5.0, 1e-12);
  const double beyond[8] = {0, 20, 0, 0, 0, 0, 0, 0};  // outside the sweep: the nearer end
  C_fkdm2_arwgen(beyond, circle, out);
  EXPECT_NEAR(out[5], std::cos(1.0), 1e-12);
  EXPECT_NEAR(out[6], std::sin(1.0), 1e-12);
}

TEST(DimLines, ExtensionArcsRunTheShortWay) {
  ASSERT_NE(open_empty_model(), 0);
  DMDTA.toofar = 0.0;
  DMDTA.gapcod = 3;
  double a = 6.0, b = 0.5;  // from 6 rad the short way runs through 0 to 0.5
  EXPECT_EQ(C_xxyyzz(&a, &b), 0);
  a = 0.5, b = 6.0;
  EXPECT_EQ(C_xxyyzz(&a, &b), 1);
  EXPECT_EQ(a, 6.0);
  a = -0.00001, b = 1.0;
  C_xxyyzz(&a, &b);
  EXPECT_EQ(a, 0.0);
  // One arc (kind 13) from the arc point at angle 0 to the dimension end at 0.5.
  double arr[10] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0};
  const double end[4] = {0, 0, 10 * std::cos(0.5), 10 * std::sin(0.5)};
  ELMPTR slots[2] = {};
  int32_t iret = -1;
  C_fkdm2_makxtc(1, 13, arr, end, slots, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_NE(slots[0].hp, 0);
  EXPECT_EQ(slots[1].hp, 0);
  double d[5];
  C_mgqry_retrve(slots[0], 5, 0, d);
  EXPECT_NEAR(d[3], 0.0, 1e-9);
  EXPECT_NEAR(d[4], 0.5, 1e-9);
  EXPECT_EQ(C_mgqry_getsgt(slots[0]), 2);
  EXPECT_EQ(C_mgqry_gethend1(slots[0]), 3);  // the gap at the arc point
  arr[7] = 0.0;
  ELMPTR none[2] = {};
  C_fkdm2_makxtc(1, 13, arr, end, none, &iret);
  EXPECT_EQ(iret, 7);
  EXPECT_EQ(none[0].hp, 0);
}

TEST(DimIso, HowTheTextBoxLiesOnTheWitness) {
  struct Case {
    double in1, in2;
    int32_t kind, code;
    double p1a, p1b, p2a, p2b;  // the two pieces' end parameters
  } cases[] = {
      {15, 25, 1, 0, 0, 15, 25, 40},         // the text inside the line
      {-5, 45, 1, 1, 0, 0.001, 39.999, 40},  // the line inside the text
      {45, 55, 1, 2, 0, 40, 40, 45},         // beyond the end: the second piece fills the gap
      {-15, -5, 1, 2, 0, 40, -5, 0},         // beyond the start
      {45, 55, 27, 2, 0, 45, 0, 40},         // kind 27 stretches the first piece
      {-5, 10, 1, 5, 0, 0.001, 10, 40},      // the start covered
      {30, 45, 1, 5, 0, 30, 39.999, 40},     // the end covered
      {30, 45, 5, 3, 0, 40, 0, 40},          // kind 5 leaves them
  };
  for (const Case& c : cases) {
    double wit[10] = {0, 1, 10, 0, 40, 9, 9, 9, 9, 9};
    EXPECT_EQ(C_fkdm2_answitx(wit, c.in1, c.in2, c.kind), c.code) << c.in1 << " " << c.in2 << " " << c.kind;
    EXPECT_NEAR(wit[3], c.p1a, 1e-12);
    EXPECT_NEAR(wit[4], c.p1b, 1e-12);
    EXPECT_NEAR(wit[8], c.p2a, 1e-12);
    EXPECT_NEAR(wit[9], c.p2b, 1e-12);
    EXPECT_EQ(wit[5], 0.0);  // the second piece is the first's line
  }
  // On a line the crossings are points; on an arc, angles about the centre.
  double line[10] = {0, 1, 10, 0, 40};
  const double a[2] = {15, 10}, b[2] = {25, 10};
  EXPECT_EQ(C_fkdm2_answitl(line, a, b, 1), 0);
  EXPECT_NEAR(line[4], 15.0, 1e-12);
  double arc[10] = {0, 0, 10, 0.0, 2.0};
  const double c1[2] = {10 * std::cos(0.5), 10 * std::sin(0.5)}, c2[2] = {10 * std::cos(1.5), 10 * std::sin(1.5)};
  EXPECT_EQ(C_fkdm2_answitc(arc, c1, c2, 7), 0);
  EXPECT_NEAR(arc[4], 0.5, 1e-12);
  EXPECT_NEAR(arc[8], 1.5, 1e-12);
  double tail[5] = {0, 1, 10, 0, 40};
  C_fkdm2_anstail(tail, 15, 25);
  EXPECT_NEAR(tail[4], 15.0, 1e-12);
}


namespace {
// A 3016 kind-1 group: witness y = 10 from 0 to len in two pieces (the
// second a copy), marks 1 at both ends, a text "40" (height 3.5, width 3,
// spacing 1) at (tx, 10).
ELMPTR iso_group(double len, double tx, bool second = true) {
  int32_t prm[14] = {};
  C_cptxt_txtprm(1, prm);
  const float h = 3.5f, w = 3.0f, hs = 1.0f;
  std::memcpy(&prm[0], &h, 4);
  std::memcpy(&prm[1], &w, 4);
  std::memcpy(&prm[2], &hs, 4);
  const double at[2] = {tx, 10};
  ELMPTR t{};
  int32_t iret = -1;
  C_merpl_puttxt(1, at, prm, 4, "\xFF" "40\xFF", &t, &iret);
  std::vector<ELMPTR> ms;
  ELMPTR w1 = line(1, 0, len, 10);
  C_mgrpl_chghend1(w1, 1);
  C_mgrpl_chghend2(w1, 1);
  ms.push_back(w1);
  if (second) {
    ELMPTR w2 = line(6, 0, len, 10);
    C_mgrpl_chghend1(w2, 1);
    C_mgrpl_chghend2(w2, 1);
    ms.push_back(w2);
  }
  ms.push_back(t);
  const ELMPTR g = group(ELM_DIMENSION_3016, 1, ms, {len, 0, 0, len});
  C_fkdm2_dmprim(g);
  return g;
}
}  // namespace

TEST(DimIso, ArrangementOfA3016Dimension) {
  ASSERT_NE(open_empty_model(), 0);
  UNITS.upi = 25.4;
  SSRMODE.RCSSR[3] = 0;
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  struct Case {
    double len, tx;
    double p1a, p1b, p2a, p2b;
    int32_t w1e1, w1e2, w2e1, w2e2, style1, style2;
  } cases[] = {
      // 40 mm, text in the middle: a gap of the text box, arrows at the outer ends.
      {40, 20, 0, 12.5, 27.5, 40, 1, 0, 0, 1, 1, 1},
      // 5 mm: the line inside the text: stubs, outside forms, not drawn.
      {5, 2.5, 0, 0.001, 4.999, 5, 2, 0, 0, 2, 9, 9},
      // Text beyond the right end: the second piece stretched to it, the mark on wit1.
      {40, 60, 0, 40, 40, 52.5, 1, 1, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    const ELMPTR g = iso_group(c.len, c.tx);
    int32_t mret = -1;
    C_fkdm2_isoans(g, &mret);
    ASSERT_EQ(mret, 0);
    double a[5], b[5];
    C_mgqry_retrve(r.wit1, 5, 0, a);
    C_mgqry_retrve(r.wit2, 5, 0, b);
    SCOPED_TRACE(std::to_string(c.len) + " " + std::to_string(c.tx));
    EXPECT_NEAR(a[3], c.p1a, 1e-9);
    EXPECT_NEAR(a[4], c.p1b, 1e-9);
    EXPECT_NEAR(b[3], c.p2a, 1e-9);
    EXPECT_NEAR(b[4], c.p2b, 1e-9);
    EXPECT_EQ(C_mgqry_gethend1(r.wit1), c.w1e1);
    EXPECT_EQ(C_mgqry_gethend2(r.wit1), c.w1e2);
    EXPECT_EQ(C_mgqry_gethend1(r.wit2), c.w2e1);
    EXPECT_EQ(C_mgqry_gethend2(r.wit2), c.w2e2);
    EXPECT_EQ(C_mgqry_gethls(r.wit1), c.style1);
    EXPECT_EQ(C_mgqry_gethls(r.wit2), c.style2);
  }
  // Without a second piece the witness is only trimmed; its marks stay.
  const ELMPTR single = iso_group(40, 20, false);
  int32_t mret = -1;
  C_fkdm2_isoans(single, &mret);
  EXPECT_EQ(mret, 0);
  EXPECT_EQ(C_mgqry_gethend1(r.wit1), 1);
  EXPECT_EQ(C_mgqry_gethend2(r.wit1), 1);
  EXPECT_EQ(r.wit2.hp, 0);
  // An invalid text: nothing changes and mret is the pointer check's code.
  const ELMPTR g = iso_group(40, 20);
  DMSPC.u3.s3.txtptr.hp = 7;
  double before[5], after[5];
  C_mgqry_retrve(r.wit1, 5, 0, before);
  C_fkdm2_isoans(g, &mret);
  EXPECT_NE(mret, 0);
  C_mgqry_retrve(r.wit1, 5, 0, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

// Witnesses kept as whole part and fraction (kind 12 on a spline), and the
// kinds whose witness runs from a point to its text.
TEST(DimIso, SplineWitnessAndPointKinds) {
  ASSERT_NE(open_empty_model(), 0);
  UNITS.upi = 25.4;
  SSRMODE.RCSSR[3] = 0;
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  // A line spline (0, 10)-(20, 10)-(40, 10), two bays, the text "40" at
  // (20, 10) whose box reaches from x 12.5 to 27.5.
  iso_group(40, 20);
  const ELMPTR text_member = r.txtptr;
  auto spline = [] {
    const ELMPTR s = store(ELM_SPLINE, 3, {1, 0, 2, 1, 0, 10, 20, 10, 40, 10});
    C_mgrpl_chghend1(s, 1);
    C_mgrpl_chghend2(s, 1);
    return s;
  };
  const ELMPTR s1 = spline(), s2 = spline();
  const ELMPTR g = group(ELM_DIMENSION_3016, 12, {s1, s2, text_member}, {40, 0, 1, 0, 2, 1, 0});
  C_fkdm2_dmprim(g);
  ASSERT_EQ(r.wit1.hp, s1.hp);
  ASSERT_EQ(r.wit2.hp, s2.hp);
  int32_t mret = -1;
  C_fkdm2_isoans(g, &mret);
  ASSERT_EQ(mret, 0);
  double a[4], b[4];
  C_mgqry_retrve(s1, 4, 0, a);
  C_mgqry_retrve(s2, 4, 0, b);
  const double want_a[4] = {1, 0, 1, 0.625}, want_b[4] = {2, 0.375, 2, 1};  // the end 3.0 stays in bay 2
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a[i], want_a[i], 1e-6) << i;
    EXPECT_NEAR(b[i], want_b[i], 1e-6) << i;
  }
  EXPECT_EQ(C_mgqry_gethend1(s1), 1);
  EXPECT_EQ(C_mgqry_gethend2(s1), 0);
  EXPECT_EQ(C_mgqry_gethend2(s2), 1);
  EXPECT_EQ(C_mgqry_getsgt(s2), 6);

  // Kind 11: a witness from P (0, 10) to the text at (40, 10) is cut at
  // the box and shown; with the text over P it is hidden (its span ends at
  // the text).
  for (const auto& [tx, hidden, end] : {std::tuple{40.0, 0, 32.5}, std::tuple{0.0, 1, 0.0}}) {
    iso_group(40, tx, false);
    const ELMPTR w = r.wit1;
    const ELMPTR k11 = group(ELM_DIMENSION_3016, 11, {w, r.txtptr}, {40, 0, 0, 40});
    C_fkdm2_dmprim(k11);
    C_fkdm2_isoans(k11, &mret);
    ASSERT_EQ(mret, 0);
    EXPECT_EQ(C_mgqry_gethidb(w), hidden) << tx;
    double d[5];
    C_mgqry_retrve(w, 5, 0, d);
    EXPECT_NEAR(d[3], 0, 1e-9) << tx;
    EXPECT_NEAR(d[4], end, 1e-9) << tx;
  }
}

namespace {
struct Built {
  ELMPTR g;
  int32_t iret;
};
// Kind `kind` from P1 (0, 0), P2 (p2x, 0), measured along x, text at (p2x / 2, 10).
Built build(int32_t kind, double p2x, double p1y = 0.0) {
  double arr[kDimArrayLength] = {p2x / 2, 10, p2x, 0, p1y, p2x, 0, 0, 1};
  Built b{{}, -1};
  C_fkdm2_makdim(1, 0, kind, arr, &b.g, &b.iret);
  return b;
}
void setup_builders(int32_t standard) {
  UNITS.upi = 25.4;
  C_utdim_dminit(11, 0);
  C_utdim_stdimtyp(standard);
  DMDTA.funits = 1, DMDTA.idcp = 0, DMDTA.witend = 1, DMDTA.gapcod = 0, DMDTA.toofar = 2.0, DMDTA.flptol = 0.0;
  DMDTA.txtht = DMDEF.txtht = 3.5;
  VGPF2.dnwid = 3.0, VGPF2.dnhsp = 4.0, VGPF2.dnvsp = 5.0;
  DMCM2.mode = 0;
  SSRMODE.RCSSR[3] = 0;
}
std::vector<double> data_of(ELMPTR e) {
  std::vector<double> d(5);
  C_mgqry_retrve(e, 5, 0, d.data());
  return d;
}
}  // namespace

TEST(DimBuild, LinearDimensionFromItsArray) {
  ASSERT_NE(open_empty_model(), 0);
  setup_builders(2);
  const Built b = build(1, 40);
  ASSERT_EQ(b.iret, 0);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  EXPECT_EQ(C_mgqry_getgt(b.g), ELM_DIMENSION);
  EXPECT_EQ(C_utdim_gt5dimgt(b.g), 3015);
  C_fkdm2_dmprim(b.g);
  double a[2], e[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(r.wit1, a, e, v1, v2, &iret);
  EXPECT_NEAR(a[0], 0, 1e-9);
  EXPECT_NEAR(a[1], 10, 1e-9);
  EXPECT_NEAR(e[0], 40, 1e-9);
  EXPECT_NEAR(e[1], 10, 1e-9);
  EXPECT_EQ(C_mgqry_gethend1(r.wit1), 1);
  EXPECT_EQ(C_mgqry_gethend2(r.wit1), 1);
  C_mgqry_endpts(r.exptr1, a, e, v1, v2, &iret);
  EXPECT_NEAR(a[1], 0, 1e-9);
  EXPECT_NEAR(e[1], 12, 1e-9);
  EXPECT_NEAR(e[0], 0, 1e-9);
  C_mgqry_endpts(r.exptr2, a, e, v1, v2, &iret);
  EXPECT_NEAR(a[0], 40, 1e-9);
  EXPECT_NEAR(e[1], 12, 1e-9);
  EXPECT_EQ(std::string(DMTXT.textt, size_t(DMTXT.nchar)), "\xFF" "40\xFF");
  EXPECT_EQ(setdata(b.g), (std::vector<double>{40, 0}));

  // Round trip: decomposed and rebuilt, the members keep their data.
  const std::vector<double> w1 = data_of(r.wit1), x1 = data_of(r.exptr1), x2 = data_of(r.exptr2);
  double arr[kDimArrayLength];
  int32_t type = 0, kind = 0;
  C_fkdm1_brkdim(b.g, &type, &kind, arr);
  ELMPTR g = b.g;
  ASSERT_EQ(C_fkdm2_makdim(2, 0, kind, arr, &g, &iret), 0);
  C_fkdm2_dmprim(g);
  const std::vector<double> w1b = data_of(r.wit1), x1b = data_of(r.exptr1), x2b = data_of(r.exptr2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(w1b[i], w1[i], 1e-9);
    EXPECT_NEAR(x1b[i], x1[i], 1e-9);
    EXPECT_NEAR(x2b[i], x2[i], 1e-9);
  }
}

TEST(DimBuild, StandardsFineTypesAndArrangement) {
  ASSERT_NE(open_empty_model(), 0);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  for (auto [standard, fine] : {std::pair{1, 3016}, {2, 3015}, {3, 3015}, {4, 3019}, {5, 3021}, {6, 3020}}) {
    setup_builders(standard);
    const Built b = build(1, 40);
    ASSERT_EQ(b.iret, 0) << standard;
    EXPECT_EQ(C_utdim_gt5dimgt(b.g), fine);
  }
  // Standard 1: two pieces ending at the text box, marks at the outer ends.
  setup_builders(1);
  Built b = build(1, 40);
  ASSERT_EQ(b.iret, 0);
  EXPECT_EQ(C_mgqry_getgt(b.g), ELM_DIMENSION_3016);
  C_fkdm2_dmprim(b.g);
  ASSERT_NE(r.wit2.hp, 0);
  EXPECT_LT(data_of(r.wit1)[4], 20.0);
  EXPECT_GT(data_of(r.wit2)[3], 20.0);
  EXPECT_EQ(C_mgqry_gethend1(r.wit1), 1);
  EXPECT_EQ(C_mgqry_gethend2(r.wit2), 1);
  EXPECT_EQ(C_mgqry_gethls(r.wit1), 1);
  // 5 mm: stubs in style 9 with the outside forms.
  b = build(1, 5);
  ASSERT_EQ(b.iret, 0);
  C_fkdm2_dmprim(b.g);
  EXPECT_EQ(C_mgqry_gethls(r.wit1), 9);
  EXPECT_EQ(C_mgqry_gethls(r.wit2), 9);
  EXPECT_EQ(C_mgqry_gethend1(r.wit1), 2);
  EXPECT_EQ(C_mgqry_gethend2(r.wit2), 2);
}

TEST(DimBuild, RefusalsAndDegenerateArraysLeaveNothing) {
  ASSERT_NE(open_empty_model(), 0);
  setup_builders(2);
  const int32_t before = MODEL.munint;
  for (int32_t kind : {12, 40}) {
    const Built b = build(kind, 40);
    EXPECT_EQ(b.iret, 9);
    EXPECT_EQ(b.g.hp, 0);
  }
  for (double bad : {std::nan(""), 1e300, double(INFINITY)}) {
    double arr[kDimArrayLength] = {20, 10, 40, 0, 0, bad, 0, 0, 1};
    Built b{{}, -1};
    C_fkdm2_makdim(1, 0, 1, arr, &b.g, &b.iret);
    EXPECT_NE(b.iret, 0) << bad;
    EXPECT_EQ(b.g.hp, 0);
  }
  // Nothing new in the model but the erased headers of what failed.
  int32_t live = 0;
  for (int32_t hp = before; hp < MODEL.munint; hp += HW_WORDS) {
    int32_t bad = 1;
    C_mgqry_ptrchk(ELMPTR{MD.amno, hp}, &bad);
    live += bad == 0 && C_mgqry_getgt(ELMPTR{MD.amno, hp}) != 0;
  }
  EXPECT_EQ(live, 0);
  // A measured point on the dimension line: a one-millimetre line, not drawn.
  const Built b = build(1, 40, 10.0);
  ASSERT_EQ(b.iret, 0);
  C_fkdm2_dmprim(b.g);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  EXPECT_EQ(C_mgqry_gethls(r.exptr1), 9);
  const std::vector<double> x = data_of(r.exptr1);
  EXPECT_NEAR(x[4] - x[3], 25.4 * 0.03937007874015748 + 2.0, 1e-9);  // 1 mm plus the overshoot
}

namespace {

// A text "AB" at (1, 2) of width 3, and what breaking it gives back.
ELMPTR text_w3() {
  int32_t prm[14] = {};
  const float sizes[4] = {5, 3, 1, 2};
  std::memcpy(prm, sizes, sizeof sizes);
  const double at[2] = {1, 2};
  ELMPTR t{};
  int32_t iret = -1;
  C_merpl_puttxt(1, at, prm, 2, "AB", &t, &iret);
  EXPECT_EQ(iret, 0);
  return t;
}
struct Placed {
  double x, y;
  int32_t hpos, vpos;
};
Placed placed(ELMPTR t) {
  int32_t type[2] = {}, prm[14] = {}, n = 0, iret = -1;
  double jgeo[18] = {};
  char s[600];
  C_cptxt_brktxt(0, t, type, jgeo, prm, &n, s, &iret);
  EXPECT_EQ(iret, 0);
  return {jgeo[0], jgeo[1], prm[10], prm[11]};
}
ELMPTR line_at(double x1, double y1, double x2, double y2, int32_t end1 = 0) {
  const double p1[2] = {x1, y1}, p2[2] = {x2, y2};
  double b[5];
  int32_t iret = 0;
  C_geom_ptlpt(p1, p2, b, &iret);
  const ELMPTR l = store(ELM_LINE, 0, std::vector<double>(b, b + 5));
  C_mgrpl_chghend1(l, end1);
  return l;
}

}  // namespace

// A leader-type text goes next to its line's second end, moved back by
// its character width; a radius-type text to its extension line's free
// end; both with their position codes.
TEST(DimGroups, TextsMoveToTheirLineEnds) {
  ASSERT_NE(open_empty_model(), 0);
  UNITS.toler = 0.001;
  const double deg = 3.141592653589793 / 180;
  const struct {
    double angle_deg;
    int32_t five_type, hpos, vpos;
  } lead[] = {{0, ELM_DIMENSION, 4, 0},   {180, ELM_DIMENSION, 0, 0}, {-89.85, ELM_DIM_GROUP_3019, 4, 5},
              {-89.9, ELM_DIMENSION, 0, 0}, {90, ELM_DIM_GROUP_3020, 4, 5}};
  for (const auto& c : lead) {
    const double u[2] = {std::cos(c.angle_deg * deg), std::sin(c.angle_deg * deg)};
    const ELMPTR wit = line_at(0, 0, 10 * u[0], 10 * u[1]);
    const ELMPTR t = text_w3();
    EXPECT_EQ(C_fkdm2_dt2pos(c.five_type, wit, t), 0);
    const Placed p = placed(t);
    EXPECT_NEAR(p.x, 7 * u[0], 1e-6) << c.angle_deg;
    EXPECT_NEAR(p.y, 7 * u[1], 1e-6) << c.angle_deg;
    EXPECT_EQ(p.hpos, c.hpos) << c.angle_deg;
    EXPECT_EQ(p.vpos, c.vpos) << c.angle_deg;
  }
  const struct {
    int32_t end1;
    double wx, wy;  // the witness's direction
    double x, y;
    int32_t hpos;
  } radius[] = {{0, 10, 0, 0, 0, 0}, {1, 10, 0, 0, 10, 4}, {1, -10, 0, 0, 10, 4}, {1, 0, -10, 0, 10, 0},
                {0, 0, -10, 0, 0, 4}};
  for (const auto& c : radius) {
    const ELMPTR ext = line_at(0, 0, 0, 10, c.end1);
    const ELMPTR wit = line_at(0, 0, c.wx, c.wy);
    const ELMPTR t = text_w3();
    EXPECT_EQ(C_fkdm2_rddpos(0, wit, ext, t), 0);
    const Placed p = placed(t);
    EXPECT_NEAR(p.x, c.x, 1e-9);
    EXPECT_NEAR(p.y, c.y, 1e-9);
    EXPECT_EQ(p.hpos, c.hpos) << c.end1 << " " << c.wx << " " << c.wy;
    EXPECT_EQ(p.vpos, 2);
  }
}
