// The diagnostic lines of the kernel and the stand-ins (tracelines.h):
// printed at once by default; held for a tool and released after its own
// line, in order, each on its stream, bounded; and held without an
// allocation (the program carries the allocation fault hook,
// alloc_faults.h, which counts every C and C++ allocation).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "alloc_faults.h"
#include "testenv.h"
#include "tracelines.h"

namespace {

// Standard output and standard error sent to one file while it lives, as
// one terminal or one pipe takes both; what they got, in order, by text().
class OneStream {
 public:
  OneStream() : path_(vgtest::make_temp_dir("trace") + "/both") {
    std::fflush(nullptr);
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    out_ = dup(STDOUT_FILENO);
    err_ = dup(STDERR_FILENO);
    dup2(fd_, STDOUT_FILENO);
    dup2(fd_, STDERR_FILENO);
  }
  ~OneStream() { restore(); }
  std::string text() {
    restore();
    return vgtest::read_file(path_);
  }
  // A line of the tool's own on standard error.
  static void tool_line(const char* line) { std::fprintf(stderr, "%s\n", line); }

 private:
  void restore() {
    if (fd_ < 0) return;
    std::fflush(nullptr);
    dup2(out_, STDOUT_FILENO);
    dup2(err_, STDERR_FILENO);
    for (int fd : {fd_, out_, err_}) close(fd);
    fd_ = -1;
  }
  std::string path_;
  int fd_ = -1, out_ = -1, err_ = -1;
};

TEST(TraceLines, ArePrintedAtOnceUnlessAToolHoldsThem) {
  OneStream both;
  vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the work file %s cannot be created", "c:\\w\\a.wrk");
  OneStream::tool_line("tool: said after it");
  EXPECT_EQ(both.text(), "QDIMPORT: the work file c:\\w\\a.wrk cannot be created\ntool: said after it\n");
}

// Held, they follow the tool's line, in the order they came whichever
// stream each is on; released, the next lines are printed at once again.
TEST(TraceLines, HeldTheyFollowTheToolsLineInTheirOrder) {
  OneStream both;
  {
    const vgw::TraceLinesHeld held;
    vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: one");
    vgw_trace_line(VGW_TRACE_STDERR, "objects folder x refused: two");
    vgw_trace_line(VGW_TRACE_STDOUT, "KZ_Init_SysFile: three");
    OneStream::tool_line("tool: the first line");
    std::fputs("tool: the summary\n", stdout);  // (held in its buffer, on a pipe)
  }
  vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: four");
  OneStream::tool_line("tool: the last line");
  EXPECT_EQ(both.text(),
            "tool: the first line\n"
            "tool: the summary\n"
            "QDIMPORT: one\n"
            "objects folder x refused: two\n"
            "KZ_Init_SysFile: three\n"
            "QDIMPORT: four\n"
            "tool: the last line\n");
}

// The storage is fixed: the lines beyond it are counted in one line, and a
// line longer than a slot is cut, saying so.
TEST(TraceLines, HeldLinesAreBounded) {
  OneStream both;
  const std::string long_line(3 * kVgwHeldLineBytes, 'x');
  vgw_hold_trace_lines();
  vgw_trace_line(VGW_TRACE_STDOUT, "%s", long_line.c_str());
  for (int i = 1; i < kVgwHeldLines + 7; ++i) vgw_trace_line(VGW_TRACE_STDOUT, "line %d", i);
  vgw_release_trace_lines();
  std::string want = long_line.substr(0, kVgwHeldLineBytes - 4) + "...\n";
  for (int i = 1; i < kVgwHeldLines; ++i) want += "line " + std::to_string(i) + "\n";
  want += "7 more lines\n";
  EXPECT_EQ(both.text(), want);
  // Once released, nothing of them is held for the next hold.
  OneStream again;
  vgw_hold_trace_lines();
  vgw_trace_line(VGW_TRACE_STDERR, "alone");
  vgw_release_trace_lines();
  EXPECT_EQ(again.text(), "alone\n");
}

// Holding, a held line and the release make no allocation, so they work
// where memory has run out (the lines beyond the storage counted too).
TEST(TraceLines, HoldingAllocatesNothing) {
  OneStream both;
  vgtest::fault_c_allocations(true);
  const int64_t before = vgtest::allocation_count();
  vgw_hold_trace_lines();
  for (int i = 0; i < kVgwHeldLines + 2; ++i)
    vgw_trace_line(i % 2 ? VGW_TRACE_STDERR : VGW_TRACE_STDOUT, "KZ_Init_SysFile: out of memory %d", i);
  vgw_release_trace_lines();
  const int64_t made = vgtest::allocation_count() - before;
  vgtest::fault_c_allocations(false);
  EXPECT_EQ(made, 0);
  const std::string text = both.text();
  EXPECT_EQ(text.find("KZ_Init_SysFile: out of memory 0\n"), 0u) << text;
  EXPECT_NE(text.find("\n2 more lines\n"), std::string::npos) << text;
}

}  // namespace
