// The import's converter table: the row each type and subtype takes, and
// every converter not built yet named in docs/PENDING.md.
#include "elmtypes.h"
#include "qdconvert.h"
#include "test_paths.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Looks up each case by type and subtype and compares the row's action. Only rows that do not
// convert are also compared on result and converter name; the lookups after the loop pin the exact
// function for chosen subtypes.
TEST(ConverterTable, SubtypesPickTheirConverter) {
  using qdconvert::Action;
  struct Case {
    int32_t type, sub;
    Action action;
    const char* converter;  // NotConvertedYet
    // The action alone does not settle this: spline subtypes 5 and 200 expect 0, while ELM_POINT,
    // also NoRecords, expects 1.
    int32_t result;         // without a converter
  };
  const Case cases[] = {
      {ELM_LINE, 7, Action::Convert, nullptr, 0},
      {ELM_ARC, 0, Action::Convert, nullptr, 0},
      {ELM_MULTILINE, 3, Action::Convert, nullptr, 0},
      {ELM_SPLINE, 2, Action::Convert, nullptr, 0},
      {ELM_SPLINE, 3, Action::Convert, nullptr, 0},
      {ELM_SPLINE, 5, Action::NoRecords, nullptr, 0},
      {ELM_SPLINE, 200, Action::NoRecords, nullptr, 0},
      {ELM_SYMBOL, 1, Action::Convert, nullptr, 0},
      {ELM_SYMBOL, 2, Action::Convert, nullptr, 0},
      {ELM_COMPOUND, 5, Action::Convert, nullptr, 0},
      {ELM_COMPOUND, 6, Action::Convert, nullptr, 0},
      {ELM_BREAKLINE, 0, Action::Convert, nullptr, 0},
      {ELM_TEXT_1010, 0, Action::Convert, nullptr, 0},
      {ELM_DIMENSION_3016, 0, Action::Convert, nullptr, 0},
      {ELM_HATCH, 0, Action::Convert, nullptr, 0},
      {ELM_POINT, 0, Action::NoRecords, nullptr, 1},
      {ELM_RASTER, 0, Action::NoRecords, nullptr, 1},
      {ELM_VIEW, 0, Action::NoRecords, nullptr, 1},
      {ELM_DIM_GROUP_3019, 0, Action::NoRecords, nullptr, 1},
      {ELM_3D_10800, 0, Action::NoRecords, nullptr, 1},
  };
  for (const Case& c : cases) {
    const qdconvert::Row* r = qdconvert::find(c.type, c.sub);
    // Must be an ASSERT, because the checks below dereference the row.
    ASSERT_NE(r, nullptr) << c.type << "/" << c.sub;
    EXPECT_EQ(r->action, c.action) << c.type << "/" << c.sub;
    if (c.action == Action::Convert) {
      EXPECT_NE(r->convert, nullptr);
    } else {
      EXPECT_EQ(r->result, c.result) << c.type << "/" << c.sub;
      // EXPECT_STREQ treats two null pointers as equal, so a nullptr case demands a row that names
      // no converter.
      EXPECT_STREQ(r->converter, c.converter) << c.type << "/" << c.sub;
    }
  }
  EXPECT_EQ(qdconvert::find(ELM_LINE, 0)->convert, &QDIMPORT_creatln);
  EXPECT_EQ(qdconvert::find(ELM_ARC, 9)->convert, &QDIMPORT_creatcrc);
  EXPECT_EQ(qdconvert::find(ELM_SPLINE, 4)->convert, &QDIMPORT_creatspl);
  // Subtype 3 has its own converter; its neighbour 4 takes the general spline one.
  EXPECT_EQ(qdconvert::find(ELM_SPLINE, 3)->convert, &QDIMPORT_creatlsp);
  EXPECT_EQ(qdconvert::find(ELM_HATCH, 0)->convert, &QDIMPORT_creatptn);
  // A type without a name has no row (the dispatch gives no records).
  for (int32_t type : {0, 4, 1500, 4000, 10851}) EXPECT_EQ(qdconvert::find(type, 0), nullptr) << type;
}

TEST(ConverterTable, PendingConvertersAreListed) {
  std::ifstream in(VG_PENDING_MD);
  ASSERT_TRUE(in) << VG_PENDING_MD;
  std::stringstream text;
  text << in.rdbuf();
  const std::string pending = text.str();
  // Counts the pending rows for the check after the loop, which works both ways: with n at 0 the
  // heading must be gone, above 0 it must be there.
  int32_t n = 0;
  for (const qdconvert::Row* r = qdconvert::rows_begin(); r != qdconvert::rows_end(); ++r) {
    if (r->action != qdconvert::Action::NotConvertedYet) continue;
    ++n;
    // The backquotes make the match exact: a row named QDIMPORT_creatl would not be satisfied by a
    // listed `QDIMPORT_creatln`. A pending row needs a non-null name, since it is appended to a
    // std::string.
    EXPECT_NE(pending.find(std::string("`") + r->converter + "`"), std::string::npos) << r->converter;
  }
  // The list names converters not built yet only while the table has some.
  EXPECT_EQ(pending.find("Converters not built yet") != std::string::npos, n > 0);
}

}  // namespace
