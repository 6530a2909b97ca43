// The model integrity test on models built or damaged in memory: exact
// report lines of levels 1 and 2, the element checkers of levels 3 to 5, the
// report writer, the checked accessors, that the test changes nothing but
// the `work` words, and hostile models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "integrity_fixture.h"
#include "elmstore.h"
#include "geometry_blocks.h"
#include "mkdrawing.h"
#include "splin.h"

namespace {

using namespace integrity_fixture;

const char* kAllLevels =
    "TEST LEVEL 1\nTEST LEVEL 2\nTEST LEVEL 3\nTEST LEVEL 4\nTEST LEVEL 5\nTEST LEVEL 6\n"
    "TEST COMPLETE -- MODEL OK\n";

TEST_F(Integrity, SoundModelsPassEveryLevelAndKeepTheirAreas) {
  ASSERT_NE(store(2, doubles({0, 1, 0, 0, 10})).hp, 0);  // a line
  settle();
  EXPECT_EQ(run(0), kAllLevels);

  ASSERT_NO_FATAL_FAILURE(load_sample());
  const std::vector<int32_t> h(MD4H.base, MD4H.base + MODEL.munint - 1);
  const std::vector<int32_t> d(MD4D.base, MD4D.base + MODEL.mdatao - 1);
  EXPECT_EQ(run(0), kAllLevels);
  for (size_t i = 0; i < h.size(); ++i) {
    if (i % 12 == HW_WORK) continue;
    ASSERT_EQ(MD4H.base[i], h[i]) << "header word " << i + 1;
  }
  for (size_t i = 0; i < d.size(); ++i) ASSERT_EQ(MD4D.base[i], d[i]) << "data word " << i + 1;
}

// Splines of the sample given angle records of 6n + 2 words for their n
// bays (5300, and 5301 as a mirror leaves it): every level passes.
TEST_F(Integrity, SplineAngleRecordsPassEveryLevel) {
  ASSERT_NO_FATAL_FAILURE(load_sample());
  int32_t given = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    if (vgk_h4(hp + HW_DATA1) == 0 || vgk_elm_type(hp) != 15 || vgk_elm_subtype(hp) != 0) continue;
    const ELMPTR sp{MD.cmno, hp};
    int32_t n = 0, b1 = 0, b2 = 0;
    double u1 = 0, u2 = 0, off = 0;
    C_splin_spinfo(sp, &n, &b1, &u1, &b2, &u2, &off);
    if (n < 1 || C_spflg_flgqry(sp) != 0) continue;
    const int32_t id = given % 2 == 0 ? 5300 : 5301;
    std::vector<double> angles(3 * size_t(n) + 1, 0.25);
    // (Splines the parts mode keeps from changes are passed over.)
    if (C_mgrpl_repadta(sp, -1, id, 6 * n + 2, reinterpret_cast<const int32_t*>(angles.data())) != 0) continue;
    EXPECT_EQ(C_spflg_flgqry(sp), 5300);
    int32_t len = 0;
    std::vector<int32_t> back(6 * size_t(n) + 2);
    EXPECT_EQ(C_mgqry_retadta(sp, int32_t(back.size()), 1, id, &len, back.data()), 0);
    EXPECT_EQ(len, 6 * n + 2);
    ++given;
  }
  ASSERT_GE(given, 1);
  settle();
  EXPECT_EQ(run(0), kAllLevels);
}

TEST_F(Integrity, LevelOneCountersAndSizes) {
  MODEL.munint = 25;
  MODEL.mfree = 37;
  settle();
  EXPECT_EQ(run(0),
            "TEST LEVEL 1\n"
            "ERR(1003) MFREE MAX             MFREE  =        37  MUNINT =        25\n"
            "TEST TERMINATED -- 1 ERRORS FOUND\n");

  SetUp();
  int32_t dwg = 99, dmn = 5, apl = 7;
  ASSERT_EQ(C_mltmi_dwsiz(1, MD.amno, &dwg, &dmn, &apl), 0);
  EXPECT_EQ(run(1),
            std::string("TEST LEVEL 1\n") +
                "ERR(1006) DWGSIZ                DWGSIZ =        99  DMNSIZ =         5\n" +
                format("                                APLSIZ =         7  MUNINT =%10ld\n", MODEL.munint) +
                format("                                MDATAO =%10ld\n", MODEL.mdatao) +
                "TEST TERMINATED -- 1 ERRORS FOUND\n");
}

TEST_F(Integrity, LevelTwoChains) {
  const ELMPTR a = store(2, doubles({0, 1, 0, 0, 10}));
  const ELMPTR b = store(2, doubles({0, 1, 1, 0, 10}));
  const ELMPTR c = store(2, doubles({0, 1, 2, 0, 10}));
  ASSERT_NE(c.hp, 0);
  settle();
  const int32_t munint = MODEL.munint;
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> lines;  // expected in this order
    std::vector<std::string> absent;
  };
  const std::string cut = format("ERR(1028) INVALID DOWN PTR      ELMPTR =%10ld  VALUE  =         5\n", a.hp);
  const Case cases[] = {
      {"free chain looping back",
       [&] {
         // Two free headers at the end, the second pointing back to the first.
         MODEL.munint = munint + 24;
         for (int32_t w = 0; w < 24; ++w) vgk_h4_put(munint + w, 0);
         vgk_h4_put(munint, munint + 12);
         vgk_h4_put(munint + 12, munint);
         MODEL.mfree = munint;
       },
       {format("ERR(1016) DUPLICATE CHAIN       ELMPTR =%10ld\n", munint)},
       {"ERR(1009)"}},
      {"view chain cut",
       [&] { vgk_h4_put(a.hp + HW_DOWN, 5); },
       {cut, format("ERR(1021) UNCHAIN               ELMPTR =%10ld\n", b.hp),
        format("ERR(1021) UNCHAIN               ELMPTR =%10ld\n", c.hp)},
       {}},
      // Two checks of an up pointer: a valid header pointer, and the
      // element before.
      {"up pointer that is no header pointer",
       [&] { vgk_h4_put(b.hp + HW_UP, 5); },
       {format("ERR(1027) INVALID UP PTR        ELMPTR =%10ld  VALUE  =         5\n", b.hp),
        format("ERR(1020) INVALID CHAIN         PREPTR =%10ld  ELMPTR =%10ld\n", a.hp, b.hp)},
       {}},
      {"up pointer naming another element",
       [&] { vgk_h4_put(b.hp + HW_UP, c.hp); },
       {format("ERR(1020) INVALID CHAIN         PREPTR =%10ld  ELMPTR =%10ld\n", a.hp, b.hp)},
       {"ERR(1027)"}},
      {"element in two chains",
       [&] { vgk_d4_put(vgk_h4(49 + HW_DATA1) + 2 + 3 * 2, b.hp); },  // class 3 head of the view
       {format("ERR(1016) DUPLICATE CHAIN       ELMPTR =%10ld\n", b.hp)},
       {}},
      {"zero view list",
       [&] { vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + 22, 0); },
       {format("ERR(1010) INVALID DATA VALUE    ELMPTR =         1  ADDRESS=%10ld\n",
               vgk_h4(1 + HW_DATA1) + 2 + 22),
        "                                VALUE  =         0\n"},
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    for (int i = 0; i < 3; ++i) ASSERT_NE(store(2, doubles({0, 1, double(i), 0, 10})).hp, 0);
    k.damage();
    settle();
    const std::string out = run(2);
    size_t at = 0;
    for (const std::string& line : k.lines) {
      EXPECT_EQ(count(out, line), 1) << out;
      const size_t here = out.find(line, at);
      ASSERT_NE(here, std::string::npos) << line << " in order in\n" << out;
      at = here;
    }
    for (const std::string& no : k.absent) EXPECT_EQ(out.find(no), std::string::npos) << out;
  }
  // The pattern-table entry of the directory (its fourth) may be zero: the empty model has it so.
  SetUp();
  EXPECT_EQ(vgk_payload(1, 25), 0);
  EXPECT_EQ(run(2), "TEST LEVEL 2\nTEST COMPLETE -- MODEL OK\n");
}

TEST_F(Integrity, FreeChainThatNeverEnds) {
  // Three headers, all free, chained in a circle: the walk ends after H steps.
  MODEL.munint = 37;
  for (int32_t hp : {1, 13, 25}) {
    vgk_h4_put(hp + HW_DATA1, 0);
    vgk_h4_put(hp, hp == 25 ? 1 : hp + 12);
  }
  MODEL.mfree = 1;
  const std::string out = run(2);
  EXPECT_EQ(count(out, "ERR(1009) MFREE END NOT FOUND\n"), 1) << out;
  EXPECT_EQ(count(out, "ERR(1016)"), 0);
}

TEST_F(Integrity, ElementCheckers) {
  const int32_t set_data = raw(3009, 1, {0, 0, 0, 0, 0});
  struct Case {
    const char* what;
    int32_t type, sgt;
    std::vector<int32_t> payload;
    std::vector<std::pair<int32_t, int32_t>> header;
    std::vector<std::string> found[3];  // at levels 3, 4, 5 run alone; {} means a clean level
  };
  auto circle = [](double s, double e) { return doubles({0, 0, 5, s, e}); };
  std::vector<int32_t> bad_double = doubles({2e15, 1, 0, 0, 10});
  const Case cases[] = {
      {"unknown type", 4242, 0, {0, 0}, {}, {{"ERR(1045)"}, {"ERR(1045)"}, {"ERR(1045)"}}},
      {"type 2007", 2007, 0, {1, 2, 3}, {}, {{}, {}, {}}},
      {"type 2010", 2010, 0, {1}, {}, {{}, {}, {}}},
      {"type 9504", 9504, 0, {}, {}, {{}, {}, {}}},
      {"spline sub type 5", 15, 5, doubles({1, 2}), {}, {{}, {"ERR(1030)"}, {}}},
      {"circle end = start", 3, 0, circle(1, 1), {}, {{}, {}, {"ERR(1401)"}}},
      {"circle end = start + 2 pi", 3, 0, circle(1, 1 + 2 * kPi), {}, {{}, {}, {}}},
      {"multi-line count 0", 21, 0, doubles({0, 0, 0, 0, 0}), {}, {{}, {"ERR(1181)"}, {}}},
      {"set with line style 3", 3031, 2, {1, set_data}, {{HW_STYCOL, 3}, {HW_RSVEND, 5 << 16}},
       {{}, {"ERR(1034)"}, {}}},
      {"a double of 2e15", 2, 0, bad_double, {}, {{}, {}, {"ERR(1039)"}}},
      // Dimension groups: the kind (sub type) against the fine type kept in
      // the end-condition half-word. The builders make kinds 13 to 16, 25,
      // 26, 28 to 30, 37 to 39 and 41 under every standard.
      {"3016 group of kind 25, fine type 3016", 3016, 25, {1, set_data}, {{HW_RSVEND, 3016 << 16}}, {{}, {}, {}}},
      {"3016 group of kind 13, fine type 3020", 3016, 13, {1, set_data}, {{HW_RSVEND, 3020 << 16}}, {{}, {}, {}}},
      {"3015 group of kind 28, fine type 3015", 3015, 28, {1, set_data}, {{HW_RSVEND, 3015 << 16}}, {{}, {}, {}}},
      {"3015 group of kind 14, fine type 3019", 3015, 14, {1, set_data}, {{HW_RSVEND, 3019 << 16}}, {{}, {}, {}}},
      {"3015 group of kind 41, fine type 3021", 3015, 41, {1, set_data}, {{HW_RSVEND, 3021 << 16}}, {{}, {}, {}}},
      {"3016 group of kind 40", 3016, 40, {1, set_data}, {{HW_RSVEND, 3020 << 16}}, {{}, {"ERR(1030)"}, {}}},
      {"3015 group of kind 12, fine type 3015", 3015, 12, {1, set_data}, {{HW_RSVEND, 3015 << 16}},
       {{}, {"ERR(1030)"}, {}}},
      {"3015 group of kind 0", 3015, 0, {1, set_data}, {}, {{}, {"ERR(1030)"}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    raw(3009, 1, {0, 0, 0, 0, 0});
    std::initializer_list<std::pair<int32_t, int32_t>> none = {};
    const int32_t hp = raw(c.type, c.sgt, c.payload, none);
    for (auto [w, v] : c.header) vgk_h4_put(hp + w, v);
    for (int level = 3; level <= 5; ++level) {
      const std::string out = run(level);
      const std::string head = "TEST LEVEL " + std::to_string(level) + "\n";
      if (c.found[level - 3].empty()) {
        EXPECT_EQ(out, head + "TEST COMPLETE -- MODEL OK\n") << "level " << level;
        continue;
      }
      // Exactly the findings named, each about this element.
      EXPECT_EQ(count(out, "ERR("), int(c.found[level - 3].size())) << "level " << level << "\n" << out;
      for (const std::string& f : c.found[level - 3]) EXPECT_EQ(count(out, f), 1) << out;
      EXPECT_NE(out.find(format("ELMPTR =%10ld", hp)), std::string::npos) << out;
    }
  }
}

TEST_F(Integrity, ExactLinesOfRealValues) {
  const int32_t hp = raw(2, 0, doubles({2e15, 1, 0, 0, 10}));
  const int32_t at = vgk_h4(hp + HW_DATA1) + 2;
  EXPECT_EQ(run(5), "TEST LEVEL 5\n" +
                        format("ERR(1039) REAL DATA             ELMPTR =%10ld  ADDRESS=%10ld\n", hp, at) +
                        "                                VALUE  =2.000000E+15\n"
                        "TEST TERMINATED -- 1 ERRORS FOUND\n");
  SetUp();
  const int32_t ml = raw(21, 0, doubles({0, 0, 0, 0, 0}));
  EXPECT_EQ(run(4), "TEST LEVEL 4\n" +
                        format("ERR(1181) GTMLTL POINT NUM      ELMPTR =%10ld  VALUE  =0.000000E+00\n", ml) +
                        "TEST TERMINATED -- 1 ERRORS FOUND\n");
}

// Three readings of the checkers: a text's position codes are read from the
// second half-word of payload 2 (the first holds the angle, whose low bits
// would read as bad codes); a part holder's count of 1 (one part made of
// it) is sound, a negative one is reported; an unknown type is printed as
// the unsigned 16-bit value it is.
TEST_F(Integrity, TextPositionsHolderCountAndUnknownType) {
  auto text = [&](int32_t angle, int32_t codes) {
    std::vector<int32_t> p = doubles({2.5});
    p.push_back(int32_t((uint32_t(codes) << 16) | (uint32_t(angle) & 0xFFFFu)));
    p.resize(16, 0);
    p.push_back(0x20204241);  // "AB  "
    return raw(1000, 0, p);
  };
  auto line = [](int32_t code, const char* label, long hp, long v) {
    return format("ERR(%4ld) ", code) + label + format("ELMPTR =%10ld  VALUE  =%10ld\n", hp, v);
  };
  struct Case {
    const char* what;
    int32_t angle, codes;  // codes: scale << 11 | turn << 10 | justification << 8 | hpos << 4 | vpos
    int32_t code;          // 0: none
    int32_t value;
  };
  const Case cases[] = {
      {"angle 90 degrees, scale 1, justification 2, hpos 3, vpos 4", 900, 2612, 0, 0},
      {"angle 359.9 degrees, every code 0", 3599, 0, 0, 0},
      {"vpos 7", 0, 7, 1201, 7},
      {"hpos 5", 0, 5 << 4, 1202, 5},
      {"scale 2", 0, 2 << 11, 1203, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const int32_t hp = text(c.angle, c.codes);
    const char* label = c.code == 1201 ? "GTTEXT VPOS           " : c.code == 1202 ? "GTTEXT HPOS           "
                                                                                    : "GTTEXT RESERVE        ";
    EXPECT_EQ(run(5), "TEST LEVEL 5\n" + (c.code ? line(c.code, label, hp, c.value) +
                                                       "TEST TERMINATED -- 1 ERRORS FOUND\n"
                                                 : std::string("TEST COMPLETE -- MODEL OK\n")));
  }

  for (int32_t parts : {1, 0, 2, -1}) {
    SCOPED_TRACE(parts);
    SetUp();
    std::vector<int32_t> p(31, 0);
    p[26] = parts;
    const int32_t hp = raw(3410, 10, p);
    const std::string out = run(4);
    EXPECT_EQ(count(out, "ERR(1261)"), parts < 0 ? 1 : 0) << out;
    if (parts < 0) {
      EXPECT_EQ(count(out, line(1261, "GTPAH PARTS COUNT     ", hp, parts)), 1) << out;
    }
  }

  SetUp();
  const int32_t hp = raw(60000, 0, {0, 0});
  EXPECT_EQ(run(3), "TEST LEVEL 3\n" + line(1045, "INVALID GT            ", hp, 60000) +
                        "TEST TERMINATED -- 1 ERRORS FOUND\n");
}

TEST_F(Integrity, ModelHeaderRasterEntryOnlyInALongBlock) {
  std::vector<int32_t> body(35);
  for (int32_t n = 0; n < 35; ++n) body[n] = vgk_payload(1, n);
  for (int32_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    SetUp();
    std::vector<int32_t> p = body;
    p[21] = 13 + extra;
    if (extra) p.push_back(5);  // payload 35: no raster list there
    const int32_t hp = raw(3001, 0, p, {});
    const std::string out = run(4);
    const std::string finding = format("ERR(1038) DATA PTR TYPE         ELMPTR =%10ld  ADDRESS=%10ld\n", hp,
                                       vgk_h4(hp + HW_DATA1) + 2 + 35);
    EXPECT_EQ(count(out, finding), extra) << out;
  }
}

TEST_F(Integrity, ReportWriter) {
  // 101 findings: 100 lines written, all counted.
  for (int i = 0; i < 101; ++i) raw(4242, 0, {});
  std::string out = run(3);
  EXPECT_EQ(count(out, "ERR(1045)"), 100);
  EXPECT_NE(out.find("\nTEST TERMINATED -- 101 ERRORS FOUND\n"), std::string::npos);

  // Suppressed: only the level line and the final line.
  int32_t one = 1, zero = 0;
  C_com_noerr(1, &one);
  EXPECT_EQ(run(3), "TEST LEVEL 3\nTEST TERMINATED -- 101 ERRORS FOUND\n");
  C_com_noerr(1, &zero);

  // Indentation: the first finding in column 1, later and continuation lines after 25 blanks.
  SetUp();
  MDLTST.mdltst = 1;
  const int32_t a = raw(2, 0, doubles({2e15, 1, 0, 0, 10}));
  const int32_t b = raw(4242, 0, {});
  const std::string blanks(25, ' ');
  out = run(5);
  EXPECT_EQ(out, "TEST LEVEL 5\n" +
                     format("ERR(1039) REAL DATA             ELMPTR =%10ld  ADDRESS=%10ld\n", a,
                            vgk_h4(a + HW_DATA1) + 2) +
                     blanks + "                                VALUE  =2.000000E+15\n" + blanks +
                     format("ERR(1045) INVALID GT            ELMPTR =%10ld  VALUE  =      4242\n", b) +
                     "TEST TERMINATED -- 2 ERRORS FOUND\n");
  MDLTST.mdltst = 0;

  // Level 4 alone writes its own lines only.
  EXPECT_EQ(run(4), "TEST LEVEL 4\n" + format("ERR(1045) INVALID GT            ELMPTR =%10ld  VALUE  =      4242\n", b) +
                        "TEST TERMINATED -- 1 ERRORS FOUND\n");

  // Codes met: one entry per code, a 0 behind the last.
  int32_t list[101] = {};
  for (int32_t k = 1; k <= 100; ++k) C_com_errno(1, k, &zero);
  for (int32_t code : {1045, 1039, 1045}) C_com_errno(3, 0, &code);
  for (int32_t k = 1; k <= 3; ++k) C_com_errno(2, k, &list[k]);
  EXPECT_EQ(list[1], 1045);
  EXPECT_EQ(list[2], 1039);
  EXPECT_EQ(list[3], 0);
  C_com_errno(2, 101, &list[0]);
  EXPECT_EQ(list[0], 0);
}
// Area definitions: a segment flag other than 0 or 1 is 1381 at the flag; an
// entry whose own count would carry the walk past the definition, or not
// forward at all, is 1010 at the count with the count, and ends the walk.
TEST_F(Integrity, AreaDefinitionEntries) {
  auto cat = [](std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> w;
    for (const auto& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
  };
  auto line = [&](int32_t flag) { return cat({{2 << 16}, doubles({0, 1, 0, 0, 10}), {flag}}); };  // 12 words
  auto spline = [&](int32_t count) {  // 15 words: 2 + a count of 13
    return cat({{15 << 16, count}, doubles({1, 0, 2, 1, 5, 6}), {1}});
  };
  auto mline = [&](double points) {  // 12 words: 2 points
    return cat({{21 << 16}, doubles({points}), doubles({0, 0, 1, 1}), {0}});
  };
  auto value_line = [](long hp, long at, long v) {
    return format("ERR(1010) INVALID DATA VALUE    ELMPTR =%10ld  ADDRESS=%10ld\n", hp, at) +
           format("                                VALUE  =%10ld\n", v);
  };
  struct Case {
    const char* what;
    std::vector<int32_t> entries;
    int32_t at;     // word of the finding from the definition's first entry; -1: none
    int32_t code;   // 1381, 1382 or 1010
    int32_t value;
  };
  const Case cases[] = {
      {"sound line, spline, multi-line", cat({line(0), spline(13), mline(2)}), -1, 0, 0},
      {"line flag 2", cat({line(2), spline(13)}), 11, 1381, 2},
      {"spline flag 3", cat({line(1), cat({{15 << 16, 13}, doubles({1, 0, 2, 1, 5, 6}), {3}})}), 12 + 14, 1381, 3},
      {"spline count past the end", cat({line(0), spline(15)}), 12 + 1, 1010, 15},
      {"spline count that does not advance", cat({spline(-5), line(0)}), 1, 1010, -5},
      {"multi-line count past the end", cat({line(1), mline(3)}), 12 + 1, 1010, 3},
      {"multi-line count -1", cat({mline(-1), line(1)}), 1, 1010, -1},
      {"unknown segment type", cat({{7 << 16}, line(0)}), 0, 1382, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::vector<int32_t> def = {int32_t(c.entries.size()) + 1};
    def.insert(def.end(), c.entries.begin(), c.entries.end());
    const int32_t hp = raw(3130, 0, def);
    const int32_t at = vgk_h4(hp + HW_DATA1) + 2;
    const std::string out = report_of([&] { C_dump_chkaread(hp, at); });
    if (c.at < 0) {
      EXPECT_EQ(out, "");
      continue;
    }
    const long where = at + 1 + c.at;
    if (c.code == 1010) {
      EXPECT_EQ(out, value_line(hp, where, c.value));
    } else {
      const char* label = c.code == 1381 ? "AREA V DATA " : "AREA GT DATA";
      EXPECT_EQ(out, format("ERR(%4ld) ", c.code) + label +
                         format("          ELMPTR =%10ld  ADDRESS=%10ld\n", hp, where) +
                         format("                                VALUE  =%10ld\n", c.value));
    }
  }
}


TEST_F(Integrity, CheckedAccessors) {
  ASSERT_TRUE(vgk_h4_put(MODEL.munint - 1, 77));  // the last header's last word
  ASSERT_TRUE(vgk_h4_put(MODEL.munint, 88));      // allocated, but past munint
  EXPECT_EQ(C_dump_ivmih4(0), 0);
  EXPECT_EQ(C_dump_ivmih4(MODEL.munint), 0);
  EXPECT_EQ(C_dump_ivmih4(MODEL.munint - 1), 77);
  int32_t got[4] = {7, 7, 7, 7};
  C_dump_gvmih4(got, MODEL.munint - 2, 3);  // runs past munint: nothing copied
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 7);

  // A put at the last valid word running past the allocation grows the area.
  const int32_t last = MODEL.munint - 1;
  const int32_t len = MD4H.len - last + 10;
  const int32_t pages = GPCOM2.list_count;
  std::vector<int32_t> data(size_t(len), 42);
  C_dump_pvmih4(data.data(), last, len);
  EXPECT_EQ(MD4H.len, last + len + 4095);
  EXPECT_EQ(MODEL.mhasiz, MD4H.len);
  EXPECT_EQ(MD4H.base[last + len - 2], 42);
  EXPECT_GE(GPCOM2.list_count, pages);
  // Far enough to need a new group-bit page.
  const int32_t far = 6400 * 12 * GPCOM2.list_count + 1;
  MODEL.munint = far + 12;
  C_dump_pvmih4(data.data(), far, 1);
  EXPECT_EQ(C_dump_ivmih4(far), 42);
  EXPECT_GT(GPCOM2.list_count, pages);
}

TEST_F(Integrity, HostileModelsEndWithAReport) {
  ASSERT_NO_FATAL_FAILURE(load_sample());
  const std::vector<int32_t> h(MD4H.base, MD4H.base + MODEL.munint - 1);
  const std::vector<int32_t> d(MD4D.base, MD4D.base + MODEL.mdatao - 1);
  const int32_t munint = MODEL.munint, mdatao = MODEL.mdatao, mfree = MODEL.mfree;
  const int32_t hostile[] = {0, -1, -12, 1, 13, 5, INT32_MAX, INT32_MIN, 0x7FF00000, 1 << 30};
  const double reals[] = {std::nan(""), 1e-310, INFINITY, -0.0, 1e300};
  std::mt19937 rng(4242);
  int terminated = 0;
  for (int round = 0; round < 300; ++round) {
    std::memcpy(MD4H.base, h.data(), h.size() * 4);
    std::memcpy(MD4D.base, d.data(), d.size() * 4);
    MODEL.munint = munint;
    MODEL.mdatao = mdatao;
    MODEL.mfree = mfree;
    for (int k = 0; k < 1 + round % 8; ++k) {
      const int32_t v = hostile[rng() % std::size(hostile)];
      switch (rng() % 5) {
        case 0: MD4H.base[rng() % h.size()] = v; break;
        case 1: MD4D.base[rng() % d.size()] = v; break;
        case 2: {
          const double x = reals[rng() % std::size(reals)];
          std::memcpy(&MD4D.base[rng() % (d.size() - 1)], &x, sizeof x);
          break;
        }
        case 3: MD4D.base[rng() % d.size()] = int32_t(rng()); break;
        default:
          if (round % 3 == 0) MODEL.munint = munint + 12 * int32_t(rng() % 1000);
          if (round % 5 == 0) MODEL.mdatao = v > 0 ? v : mdatao;
          if (round % 7 == 0) MODEL.mfree = v;
      }
    }
    const std::string out = run(0);
    ASSERT_NE(out.rfind("TEST "), std::string::npos);
    const std::string tail = out.substr(out.rfind("TEST "));
    EXPECT_TRUE(tail.rfind("TEST COMPLETE", 0) == 0 || tail.rfind("TEST TERMINATED", 0) == 0) << tail;
    terminated += tail.rfind("TEST TERMINATED", 0) == 0;
  }
  EXPECT_GT(terminated, 150);  // the damage was seen
}

}  // namespace
