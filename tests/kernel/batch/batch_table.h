// A parameter table of the tests' own, filled as a batch program fills its
// table, and small file helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "dmnbat.h"
#include "vgtest_env.h"

namespace batchtest {

struct RowSpec {
  std::initializer_list<const char*> keywords;
  const char* text;
  DMN_CHECKER checker;
  int32_t howMany;
  int32_t howLong;
};

// Rows 1..N of the given specs; row 0 holds the title.
class Table {
 public:
  Table(const char* title, std::initializer_list<RowSpec> specs) : rows_(specs.size() + 1) {
    rows_[0].keycnt = int32_t(specs.size());
    std::snprintf(rows_[0].text, sizeof rows_[0].text, "%s", title);
    size_t r = 1;
    for (const RowSpec& s : specs) {
      _dmn_parmtable& row = rows_[r++];
      for (const char* k : s.keywords) std::snprintf(row.keyword[row.keycnt++], DMN_KEYWORD_SIZE, "%s", k);
      std::snprintf(row.text, sizeof row.text, "%s", s.text);
      row.status = 1;
      row.myChecker = s.checker;
      row.Parmdata.howMany = s.howMany;
      row.Parmdata.howLong = s.howLong;
    }
    _bat_parmhead* head = DMN_dmnbat1_parms_gettblhd();
    head->Parmtbl = rows_.data();
    head->parm_flag = 1;
    EXPECT_EQ(DMN_dmnbat1_parms_init(), 1);
  }
  ~Table() {
    DMN_dmnbat1_parms_term();
    DMN_dmnbat1_parms_gettblhd()->parm_flag = 0;
  }
  _dmn_parmtable& row(int32_t r) { return rows_[size_t(r)]; }

  // Applies the arguments as a command line.
  void set(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    DMN_dmnbat1_parms_setparm(int32_t(argv.size()), argv.data());
  }
  // Slot n of a row as a string, or "<none>".
  std::string slot(int32_t r, int32_t n) {
    std::vector<char> buf(size_t(rows_[size_t(r)].Parmdata.howLong), '\0');
    if (!DMN_dmnbat1_parms_getparm(r, n, buf.data())) return "<none>";
    return buf.data();
  }

 private:
  std::vector<_dmn_parmtable> rows_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A fresh home with drive C for each test.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("batch");
    ASSERT_FALSE(home_.empty());
    vgsupport::clear_drive_settings();
    drive_c_ = vgsupport::make_drive_c(home_);
  }
  std::string home_, drive_c_;
};

}  // namespace batchtest
