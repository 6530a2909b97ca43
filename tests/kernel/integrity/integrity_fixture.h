// Shared fixture of the integrity tests: an empty model made current, its
// recorded sizes in step with its counters, the test run into a string, and
// elements appended directly (bypassing the element store) for damage.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../elements/store_fixture.h"
#include "integrity_blocks.h"
#include "mkdrawing.h"

namespace integrity_fixture {

constexpr double kPi = 3.14159265358979323846;

inline std::string format(const char* fmt, long a, long b = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

class Integrity : public ::testing::Test {
 protected:
  void SetUp() override {
    MDLTST.mdltst = 0;
    m = open_empty_model();
    ASSERT_NE(m, 0);
    // The profile that gives the dimension standard is not built: standard 1.
    const int32_t at = vgk_h4(1 + HW_DATA1) + 2;
    ASSERT_TRUE(vgk_d4_put(at, vgk_d4(at) | 1));
    settle();
  }

  // Records the drawing sizes that level 1 expects for the counters now.
  void settle() {
    int32_t dwg = 4 * MODEL.munint + 4 * MODEL.mdatao + 16, dmn = 0, apl = 0;
    ASSERT_EQ(C_mltmi_dwsiz(1, MD.amno, &dwg, &dmn, &apl), 0);
  }

  // Makes the sample drawing of mkdrawing, built in memory, the current model.
  void load_sample() {
    std::string error;
    mkdrawing::Options opt;
    const int32_t sample = mkdrawing::build_model(opt, &error);
    ASSERT_NE(sample, 0) << error;
    ASSERT_EQ(C_mltmi_micrnt(sample), 0);
    settle();
  }

  // The report lines `body` writes, with the counter at 0.
  std::string report_of(const std::function<void()>& body) {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    int32_t zero = 0;
    C_com_filehdl(1, &f);
    C_com_errnum(1, &zero);
    body();
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    return out;
  }

  // Runs the test at `level` with the counter at 0; the report.
  std::string run(int32_t level) {
    VGDUMP.cmd.address = level;
    return report_of(C_dump_tcommand);
  }

  // Appends an element header and its main block directly, bypassing the
  // element store: type, sub type, payload words; header words by offset.
  int32_t raw(int32_t type, int32_t sgt, const std::vector<int32_t>& payload,
              std::initializer_list<std::pair<int32_t, int32_t>> header = {}) {
    const int32_t hp = MODEL.munint, d = MODEL.mdatao;
    const int32_t len = int32_t(payload.size()) + 2;
    if (MODEL.mfree == MODEL.munint) MODEL.mfree += 12;  // an empty free chain stays empty
    MODEL.munint += 12;
    MODEL.mdatao += len;
    EXPECT_TRUE(vgk_h4_put(hp, int32_t((uint32_t(type) << 16) | (uint32_t(sgt & 0xFF) << 8))));
    for (int32_t w = 1; w < 12; ++w) EXPECT_TRUE(vgk_h4_put(hp + w, 0));
    EXPECT_TRUE(vgk_h4_put(hp + HW_DATA1, d));
    for (auto [w, v] : header) EXPECT_TRUE(vgk_h4_put(hp + w, v));
    EXPECT_TRUE(vgk_d4_put(d, len));
    EXPECT_TRUE(vgk_d4_put(d + 1, hp));
    for (size_t k = 0; k < payload.size(); ++k) EXPECT_TRUE(vgk_d4_put(d + 2 + int32_t(k), payload[k]));
    settle();
    return hp;
  }

  static std::vector<int32_t> words_of(std::initializer_list<double> v) { return doubles(v); }

  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  int32_t m = 0;
};

}  // namespace integrity_fixture
