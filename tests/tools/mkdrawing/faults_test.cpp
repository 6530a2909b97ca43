// mkdrawing where the machine fails it, run as a process: memory that runs
// out at a point of a run (the allocation fault hook of
// mkdrawing_alloc_faults, faults_env.cpp) or under an address-space limit,
// and open files at their limit; and what earlier runs left under its
// temporaries' names. A run ends with every file whole (as a sound run
// writes it), or fails (exit 1) with one line that names the machine's cause
// with what to do; never a verdict on the drawing's parts, an abort, an
// exception let out of the kernel library's C entries, a file that differs
// from the sound run's, nor anything left beside the output or in TMPDIR.
// Each kind of drawing mkdrawing makes is a case of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alloc_faults.h"
#include "leak_check.h"
#include "test_paths.h"
#include "two_users.h"
#include "vgtest_env.h"

namespace {

const std::string kMemory = "out of memory: free memory, or raise the process's address-space limit (ulimit -v)";

// The kinds of drawing mkdrawing makes: the switches and a test's name.
struct Drawing {
  const char* name;
  std::vector<std::string> args;
};

const Drawing kDrawings[] = {
    {"Sample", {}},
    {"Notes", {"--notes"}},
    {"Marks", {"--marks"}},
    {"Parts", {"--parts"}},
    {"Texts", {"--texts", "1"}},
    {"DamagedTexts", {"--texts", "5", "--short-text"}},
    {"EveryDimension", {"--dims", "all"}},
    {"EditedDimensions", {"--dims", "edits"}},
    {"OlderDimensionData", {"--dims", "radius"}},
    {"Parametric", {"--parametric", "formula"}},
    {"Generated", {"--lines", "30", "--arcs", "10", "--chars", "250", "--kanji"}},
    {"ScannerRaster", {"--raster", "scanner"}},
    {"LittleEndianTiffRaster", {"--little", "--raster", "tiff"}},
    {"OverlayParent", {"--overlay", "3", "--missing", "2"}},
};

void PrintTo(const Drawing& d, std::ostream* os) { *os << d.name; }

bool holds(const std::string& text, const std::string& words) { return text.find(words) != std::string::npos; }

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

// How a run ended.
struct Ended {
  int exit = -1;  // 128 + the signal that ended it
  std::string out, err;
};

// A limit a run is given (RLIMIT_AS in KiB, RLIMIT_NOFILE in files).
struct Limit {
  int resource = -1;  // none
  rlim_t value = 0;
};

// A folder for the runs: out/, where mkdrawing writes out/D.VGD; tmp/, its
// TMPDIR; and what a sound run wrote there.
class MkdrawingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::make_temp_dir("mkdrawing-faults.");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/tmp").c_str(), 0700), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) vgsupport::remove_tree(dir_);
  }

  // Runs `program` (in the build's folder) with `args` and the output
  // out/D.VGD in the test's folder, with the settings `env` and `limit`.
  Ended run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& env = {}, Limit limit = {}) {
    const std::string out = dir_ + "/said.out", err = dir_ + "/said.err", path = VG_BIN_DIR + "/" + program;
    std::vector<std::string> words = {path};
    words.insert(words.end(), args.begin(), args.end());
    words.push_back("out/D.VGD");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir_.c_str()) != 0) _exit(126);
      setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      const rlimit l{limit.value, limit.value};
      if (limit.resource >= 0 && setrlimit(limit.resource, &l) != 0) _exit(126);
      execv(path.c_str(), argv.data());
      _exit(126);
    }
    Ended ended;
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid) ended.exit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    ended.out = vgsupport::read_file(out);
    ended.err = vgsupport::read_file(err);
    return ended;
  }

  // A sound run of `program` (with `env`): what it wrote is kept as the
  // whole files, and out/ emptied.
  void sound(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const Ended e = run(program, args, env);
    ASSERT_EQ(e.exit, 0) << e.err;
    whole_.clear();
    for (const std::string& name : vgsupport::names_in(dir_ + "/out")) {
      whole_[name] = vgsupport::read_file(dir_ + "/out/" + name);
      ASSERT_EQ(unlink((dir_ + "/out/" + name).c_str()), 0);
    }
    ASSERT_FALSE(whole_.empty());
  }

  // Whether a run wrote every file whole, as the sound run did (out/ is
  // emptied for the next run).
  bool whole(const Ended& e) {
    bool same = e.exit == 0 && vgsupport::names_in(dir_ + "/out").size() == whole_.size();
    for (const auto& [name, bytes] : whole_) {
      same = same && vgsupport::read_file(dir_ + "/out/" + name) == bytes;
      (void)unlink((dir_ + "/out/" + name).c_str());
    }
    return same;
  }

  // What a failed run left beside the output and in TMPDIR, in words (""
  // nothing); both are emptied.
  std::string left() {
    std::string words;
    for (const char* folder : {"/out", "/tmp"}) {
      const std::vector<std::string> names = vgsupport::names_in(dir_ + folder);
      if (names.empty()) continue;
      words += std::string(words.empty() ? "" : "; ") + "leaves " + joined(names) + " in " + (folder + 1);
      (void)vgsupport::remove_tree(dir_ + folder);
      (void)mkdir((dir_ + folder).c_str(), folder[1] == 'o' ? 0755 : 0700);
    }
    return words;
  }

  // What is wrong with a run that was not whole ("" nothing): it failed for
  // want of memory:
  // it exits 1 with one line, "mkdrawing: " and what could not be done
  // ("cannot create NAME: ", or nothing), then kMemory; or, where
  // `bare_allowed` (under an address-space limit), "mkdrawing: out of
  // memory" alone, where not even the exception could be made and the
  // runtime ended it. Nothing is left.
  std::string memory_failure(const Ended& e, bool bare_allowed) {
    std::string wrong;
    if (holds(e.err, "an exception left the kernel library")) wrong = "lets an exception out of the kernel library";
    const std::string line = e.err.substr(0, e.err.find('\n') + 1);
    // (What ran out may be said in brackets before what to do.)
    const std::string advice = kMemory.substr(kMemory.find(':')) + "\n";
    const bool advised = holds(line, "out of memory") && line.size() > advice.size() &&
                         line.compare(line.size() - advice.size(), advice.size(), advice) == 0;
    const bool bare = bare_allowed && line == "mkdrawing: out of memory\n";
    const bool said = line.rfind("mkdrawing: ", 0) == 0 && (advised || bare);
    if (wrong.empty() && e.exit == 0) wrong = "its files are not the sound run's";
    if (wrong.empty() && e.exit != 1) wrong = "not exit 1";
    if (wrong.empty() && (!said || line != e.err)) wrong = "not the one line of memory";
    if (wrong.empty() && holds(e.err, "could not be")) wrong = "says a part could not be made";
    if (const std::string l = left(); !l.empty()) wrong += (wrong.empty() ? "" : "; ") + l;
    return wrong.empty() ? "" : "exit " + std::to_string(e.exit) + ", " + wrong + ": " + e.err;
  }

  std::string dir_;
  std::map<std::string, std::string> whole_;  // the files of the sound run
};

// ---- an allocation that fails at a point of the run -------------------------------------

// The marks of a run of mkdrawing_alloc_faults: "enter ENTRY COUNT", "leave
// ENTRY COUNT", "end COUNT", COUNT the allocations made before.
struct Marks {
  std::vector<std::pair<std::string, int64_t>> lines;  // "enter ENTRY", COUNT

  explicit Marks(const std::string& text) {
    std::istringstream in(text);
    for (std::string what, entry; in >> what;) {
      int64_t count = 0;
      if (what != "end") in >> entry;
      in >> count;
      lines.emplace_back(what == "end" ? what : what + " " + entry, count);
    }
  }
  // The count at the first `mark` from `from` on, and its place; -1 when
  // there is none.
  std::pair<int64_t, size_t> first(const std::string& mark, size_t from = 0) const {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].first == mark) return {lines[i].second, i};
    return {-1, lines.size()};
  }
};

enum class Fault { Throws, CAllocationFails };

const char* fault_name(Fault f) { return f == Fault::Throws ? "Throws" : "CAllocationFails"; }
void PrintTo(Fault f, std::ostream* os) { *os << fault_name(f); }

// The hook's settings for a fault of kind `f` (at point `at`; 0 none).
std::vector<std::pair<std::string, std::string>> hook(Fault f, int64_t at, const std::string& marks = "") {
  std::vector<std::pair<std::string, std::string>> env;
  if (f == Fault::CAllocationFails) env.emplace_back("VGTEST_FAULT_C_ALLOCATIONS", "1");
  if (at > 0) env.emplace_back("VGTEST_FAIL_ALLOCATION", std::to_string(at));
  if (!marks.empty()) env.emplace_back("VGTEST_MARKS", marks);
  return env;
}

class AllocationFault : public MkdrawingRun {
 protected:
  // The marks of a sound run of the hook's program with `args`, the fault
  // kind's allocations counted.
  Marks counted(Fault f, const std::vector<std::string>& args) {
    const std::string marks = dir_ + "/marks.txt";
    sound("mkdrawing_alloc_faults", args, hook(f, 0, marks));
    return Marks(vgsupport::read_file(marks));
  }

  // Runs `args` with allocation `at` failing: what is wrong ("" nothing).
  std::string fault_at(Fault f, const std::vector<std::string>& args, int64_t at) {
    const Ended e = run("mkdrawing_alloc_faults", args, hook(f, at));
    if (whole(e) && e.err.empty()) return "";
    const std::string wrong = memory_failure(e, false);
    return wrong.empty() ? "" : "allocation " + std::to_string(at) + ": " + wrong + "\n";
  }
};

// The steps of a run: opening the outputs (up to the first model's build),
// building the drawing, and writing it (from the first model's write: the
// drawing's values, the raster's code, the byte-order conversion, the
// files, the rename; an overlay's members after it).
enum class Step { Opening, Building, Writing };

const char* step_name(Step s) { return s == Step::Opening ? "Opening" : s == Step::Building ? "Building" : "Writing"; }
void PrintTo(Step s, std::ostream* os) { *os << step_name(s); }

using SweepCase = std::tuple<Drawing, Fault, Step>;

class AllocationFaultSweep : public AllocationFault, public ::testing::WithParamInterface<SweepCase> {};

// A fault at the first and last allocation of the step and points spread
// between.
TEST_P(AllocationFaultSweep, EndsWholeOrSaysOutOfMemory) {
  const auto& [drawing, fault, step] = GetParam();
  const Marks marks = counted(fault, drawing.args);
  const int64_t build = marks.first("enter C_mltmi_miopen").first, write = marks.first("enter C_mltmi_micrnt").first,
                end = marks.first("end").first;
  ASSERT_TRUE(build > 0 && write > build && end >= write) << build << " " << write << " " << end;
  const int64_t first = step == Step::Opening ? 1 : step == Step::Building ? build + 1 : write + 1;
  const int64_t last = step == Step::Opening ? build : step == Step::Building ? write : end;
  std::string wrong;
  for (const int64_t at : vgtest::spread_points(first, last, 5)) wrong += fault_at(fault, drawing.args, at);
  EXPECT_EQ(wrong, "");
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, AllocationFaultSweep,
    ::testing::Combine(::testing::ValuesIn(kDrawings), ::testing::Values(Fault::Throws, Fault::CAllocationFails),
                       ::testing::Values(Step::Opening, Step::Building, Step::Writing)),
    [](const ::testing::TestParamInfo<SweepCase>& p) {
      return std::string(std::get<0>(p.param).name) + "_" + fault_name(std::get<1>(p.param)) + "While" +
             step_name(std::get<2>(p.param));
    });

// The kernel's entries that once let an exception out (their lists and
// tables were C++ allocations), each with a drawing that reaches it.
struct Entry {
  const char* name;
  Drawing drawing;
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }

using EntryCase = std::tuple<Entry, Fault>;

class AllocationFaultInEntry : public AllocationFault, public ::testing::WithParamInterface<EntryCase> {};

// Every allocation of the entry's first call (up to six spread over them)
// fails in turn: the entry answers its failure, which mkdrawing says as
// memory; none lets an exception out or has a drawing written without a
// part.
TEST_P(AllocationFaultInEntry, AnswersAFailureSaidAsMemory) {
  const auto& [entry, fault] = GetParam();
  const Marks marks = counted(fault, entry.drawing.args);
  const auto [enter, at] = marks.first("enter " + std::string(entry.name));
  ASSERT_GE(enter, 0) << entry.name << " is not called";
  const int64_t leave = marks.first("leave " + std::string(entry.name), at).first;
  ASSERT_GE(leave, enter);
  RecordProperty("allocations", std::to_string(leave - enter));
  std::string wrong;
  for (const int64_t point : vgtest::spread_points(enter + 1, leave, 6))
    wrong += fault_at(fault, entry.drawing.args, point);
  EXPECT_EQ(wrong, "");
}

const Entry kEntries[] = {
    {"C_dwgswap", {"Sample", {}}},
    {"writeG4", {"ScannerRaster", {"--raster", "scanner"}}},
    {"C_fksy2_arwajust", {"Sample", {}}},
    {"C_fksy2_mkdatum2", {"Sample", {}}},
    {"C_fksy2_mkdtmtg2", {"Sample", {}}},
    {"C_fkdm2_dmtilt", {"EditedDimensions", {"--dims", "edits"}}},
    {"C_fkdm2_movdim", {"EditedDimensions", {"--dims", "edits"}}},
};

INSTANTIATE_TEST_SUITE_P(Entries, AllocationFaultInEntry,
                         ::testing::Combine(::testing::ValuesIn(kEntries),
                                            ::testing::Values(Fault::Throws, Fault::CAllocationFails)),
                         [](const ::testing::TestParamInfo<EntryCase>& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + fault_name(std::get<1>(p.param));
                         });

// ---- an address-space limit ------------------------------------------------------------

class AddressSpaceLimit : public MkdrawingRun, public ::testing::WithParamInterface<Drawing> {
 protected:
  void SetUp() override {
#if defined(VGTEST_LEAK_CHECK)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    MkdrawingRun::SetUp();
  }
  Ended limited(int64_t kb) { return run("mkdrawing", GetParam().args, {}, Limit{RLIMIT_AS, rlim_t(kb) * 1024}); }
};

// Below the least limit at which a run is whole (found by halving between
// 4 and 256 MiB), every 20 KiB over the 640 KiB below it, then every 500
// KiB over 8,000 KiB: each run is whole, or says out of memory, or (far
// below) the dynamic loader could not map a library or ran out (its own
// words, exit 127), which no program can mend.
TEST_P(AddressSpaceLimit, EndsWholeOrSaysOutOfMemory) {
  sound("mkdrawing", GetParam().args);
  int64_t lo = 4096, hi = 256 * 1024;  // not whole at lo; whole at hi
  ASSERT_TRUE(whole(limited(hi))) << "not whole at " << hi << " KiB";
  (void)left();
  while (hi - lo > 20) {
    const int64_t mid = (lo + hi) / 2;
    (whole(limited(mid)) ? hi : lo) = mid;
    (void)left();
  }
  RecordProperty("whole_from_kib", std::to_string(hi));
  std::vector<int64_t> limits;
  for (int64_t below = 20; below <= 640; below += 20) limits.push_back(hi - below);
  for (int64_t below = 1000; below <= 8000 && hi - below > 4096; below += 500) limits.push_back(hi - below);
  std::string wrong;
  for (const int64_t kb : limits) {
    const Ended e = limited(kb);
    if (whole(e)) continue;
    // The dynamic loader ran out before the program ran: its own words.
    if (e.exit == 127 && (holds(e.err, "error while loading shared libraries") || e.err == "out of memory\n")) {
      (void)left();
      continue;
    }
    if (const std::string w = memory_failure(e, true); !w.empty()) wrong += std::to_string(kb) + " KiB: " + w + "\n";
  }
  EXPECT_EQ(wrong, "");
}

// Every kind, and a large generated drawing, whose model areas grow many
// times.
std::vector<Drawing> with_large_drawing() {
  std::vector<Drawing> drawings(std::begin(kDrawings), std::end(kDrawings));
  drawings.push_back({"LargeGenerated", {"--lines", "40000", "--arcs", "8000"}});
  return drawings;
}

INSTANTIATE_TEST_SUITE_P(Drawings, AddressSpaceLimit, ::testing::ValuesIn(with_large_drawing()),
                         [](const ::testing::TestParamInfo<Drawing>& p) { return std::string(p.param.name); });

// ---- open files at their limit ---------------------------------------------------------

class OpenFileLimit : public MkdrawingRun, public ::testing::WithParamInterface<Drawing> {};

// From 4 open files (the standard three and one more) up, until three runs
// in a row are whole: each run is whole, or fails (exit 1) with one line
// that names the file it could not make or write, the cause and what to do
// (raise ulimit -n), and leaves nothing; never a verdict on the drawing.
TEST_P(OpenFileLimit, EndsWholeOrSaysWhatToDo) {
  sound("mkdrawing", GetParam().args);
  std::string wrong;
  int whole_in_a_row = 0;
  for (rlim_t files = 4; files <= 64 && whole_in_a_row < 3; ++files) {
    const Ended e = run("mkdrawing", GetParam().args, {}, Limit{RLIMIT_NOFILE, files});
    if (whole(e) && e.err.empty()) {
      ++whole_in_a_row;
      continue;
    }
    whole_in_a_row = 0;
    std::string w;
    const std::string line = e.err.substr(0, e.err.find('\n') + 1);
    if (e.exit == 127 && holds(e.err, "error while loading shared libraries")) {
      // (the loader's own words, before the program runs)
    } else if (e.exit != 1) {
      w = "not exit 1";
    } else if (line != e.err || (line.rfind("mkdrawing: cannot create ", 0) != 0 &&
                                 line.rfind("mkdrawing: cannot write ", 0) != 0) ||
               !holds(line, "Too many open files: ") || !holds(line, "(ulimit -n)")) {
      w = "not one line that names the file, the cause and what to do";
    }
    if (const std::string l = left(); !l.empty()) w += (w.empty() ? "" : "; ") + l;
    if (!w.empty()) wrong += std::to_string(files) + " files: exit " + std::to_string(e.exit) + ", " + w + ": " + e.err;
  }
  EXPECT_EQ(whole_in_a_row, 3) << "not whole with 64 open files";
  EXPECT_EQ(wrong, "");
}

INSTANTIATE_TEST_SUITE_P(Drawings, OpenFileLimit, ::testing::ValuesIn(kDrawings),
                         [](const ::testing::TestParamInfo<Drawing>& p) { return std::string(p.param.name); });

// ---- what earlier runs left --------------------------------------------------------------

// A file of `owner` holding `text`, of `mode`.
bool make_file(const std::string& path, uid_t owner, mode_t mode, const std::string& text) {
  std::ofstream(path) << text;
  return chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), mode) == 0;
}

// In a folder everyone may write (sticky), what stands under the names of
// mkdrawing's temporaries and is no temporary the user may remove (a
// folder, another user's file; for the parent and for a member) is said as
// vghost says it and left as it is, whether the drawing is then written or
// refused.
TEST_F(MkdrawingRun, SaysWhatItFindsUnderItsTemporariesNames) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::string shared = dir_ + "/shared";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_TRUE(vgsupport::make_dir(shared, 0, 01777));
  const std::string dir = shared + "/.X.VGD.vghost-Dir001", file = shared + "/.X.VGD.vghost-Other1",
                    member = shared + "/.X-1.VGD.vghost-Dir002";
  ASSERT_TRUE(vgsupport::make_dir(dir, vgsupport::kUser, 0700));
  ASSERT_TRUE(make_file(dir + "/earlier", vgsupport::kUser, 0600, "an earlier version's\n"));
  ASSERT_TRUE(make_file(file, vgsupport::kOther, 0644, "a colleague's\n"));
  ASSERT_TRUE(vgsupport::make_dir(member, vgsupport::kUser, 0700));
  const auto named = [](const std::string& entry, const std::string& of, const std::string& what) {
    return entry + " has the name of a temporary of " + of + ", but it is " + what +
           ": it is left as it is; look at it, then remove it or rename it";
  };
  const std::string folder =
      "a folder (a run of an earlier version, killed, may have left a file in it: earlier, replaced, or one named "
      "as the output; or another user renamed a folder there)";
  // What is found beside an output is said in one line, as vghost says it.
  const std::string others = "a file of user " + std::to_string(vgsupport::kOther) + ", mode 0644, which user " +
                             std::to_string(vgsupport::kUser) + " may not replace";
  const std::string parent_dir = named(".X.VGD.vghost-Dir001", "X.VGD", folder),
                    parent_file = named(".X.VGD.vghost-Other1", "X.VGD", others);
  const std::string parent_said = "mkdrawing: " + parent_dir + "; " + parent_file + "\n",
                    parent_said_else = "mkdrawing: " + parent_file + "; " + parent_dir + "\n";
  const auto as_user = [&](const std::string& args) {
    return vgsupport::as_user(vgsupport::kUser, [&] {
      return vgsupport::run_shell("cd '" + shared + "' && umask 022 && '" + VG_BIN_DIR + "/mkdrawing' " + args +
                                  " 2>&1 >/dev/null");
    });
  };
  // Written.
  vgsupport::Ran r = as_user("--overlay 1 X.VGD");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(r.out.rfind(parent_said, 0) == 0 || r.out.rfind(parent_said_else, 0) == 0) << r.out;
  EXPECT_TRUE(holds(r.out, "\nmkdrawing: " + named(".X-1.VGD.vghost-Dir002", "X-1.VGD", folder) + "\n")) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_EQ(vgsupport::names_in(shared),
            (std::vector<std::string>{".X-1.VGD.vghost-Dir002", ".X.VGD.vghost-Dir001", ".X.VGD.vghost-Other1",
                                      "X-1.VGD", "X.VGD"}));
  // Refused: root's file under the drawing's name. What was left is said
  // all the same, before the refusal.
  ASSERT_EQ(unlink((shared + "/X.VGD").c_str()), 0);
  ASSERT_TRUE(make_file(shared + "/X.VGD", 0, 0644, "root's\n"));
  r = as_user("X.VGD");
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_TRUE(r.out.rfind(parent_said, 0) == 0 || r.out.rfind(parent_said_else, 0) == 0) << r.out;
  EXPECT_TRUE(holds(r.out, "\nmkdrawing: cannot create X.VGD: X.VGD is a file of user root (0), ")) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_EQ(vgsupport::read_file(shared + "/X.VGD"), "root's\n");
  EXPECT_EQ(vgsupport::read_file(dir + "/earlier"), "an earlier version's\n");
  EXPECT_EQ(vgsupport::read_file(file), "a colleague's\n");
}

}  // namespace
