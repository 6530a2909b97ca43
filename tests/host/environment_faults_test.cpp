// Every kind of drawing mkdrawing makes, through every tool, under every
// fault of the machine it may meet: an address-space limit (ulimit -v)
// across the band from the least at which the program starts to where its
// runs are whole; a limit of open files (ulimit -n) from 4 to where they
// are whole; a registered module (the importer, the local drawing store)
// that needs a library that is not installed; the libraries the kernel
// loads on first use (TIFF, JPEG) that cannot be loaded; one C or C++
// allocation that fails at points spread over a first open of a raster
// or an overlay drawing; and, in a host process that imports the drawing
// twice, the import after the fault is lifted.
//
// Every run is judged by one function (judge): it ends whole (the exit
// status and outputs of a run without the fault), or the first line of its
// standard error, under the program's name, says the machine's cause and
// what to do about it, with the exit status of a failure and no verdict on
// the drawing; and in either case it leaves nothing beside its outputs nor
// in its $TMPDIR (a fresh folder for each run). The dynamic loader's own
// refusal to start a program under a limit is taken as it is.
//
// Each kind x tool x fault is a test of its own. The address space cannot
// be limited under the address sanitizer, whose shadow memory takes far
// more, nor the open files under the undefined-behaviour sanitizer, which
// needs a pipe of its own to check an object's type and, denied one,
// reports the object invalid: those rows skip there. The sanitizer build
// runs the other faults for a little-endian TIFF raster, and the allocation
// faults for an overlay too; the Release build every row. With VGTEST_FINE_STEP_KIB=N
// (bench/environment_faults.sh) every N KiB of an address-space band is
// visited in place of points spread over it, and with
// VGTEST_FINE_ALLOCATION_STEP=N every N-th allocation of a run.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "leak_check.h"
#include "library_faults.h"
#include "limited_run.h"
#include "test_paths.h"
#include "vgtest_env.h"

namespace {

using vgsupport::Ended;
using vgsupport::RunLimits;

const std::string kBin = VG_BIN_DIR;

#if defined(VGTEST_LEAK_CHECK)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// ---- The table ----------------------------------------------------------------

// Which faults the sanitizer build runs for a kind (the Release build runs
// every one).
enum class Sanitized { none, allocations, every_fault };

struct Kind {
  const char* name;
  const char* args;  // mkdrawing's switches
  bool first_open;   // a raster or overlay drawing: its first open is swept by allocation faults
  Sanitized sanitized = Sanitized::none;
  bool refused = false;  // a drawing the import and vgmdltst refuse, sound runs too
};

const Kind kKinds[] = {
    {"Sample", "", false},
    {"Texts", "--texts 1", false},
    {"Notes", "--notes", false},
    {"Marks", "--marks", false},
    {"Parts", "--parts", false},
    {"DimsAll", "--dims all", false},
    {"Kanji", "--chars 40 --kanji", false},
    {"ScannerRaster", "--raster scanner", true},
    {"ScannerRasterLittle", "--little --raster scanner", true},
    {"TiffRaster", "--raster tiff", true},
    {"TiffRasterLittle", "--little --raster tiff", true, Sanitized::every_fault},
    {"OtherRaster", "--raster other", true},
    {"OtherRasterLittle", "--little --raster other", true},
    {"MissingRaster", "--raster missing", true, Sanitized::none, true},
    {"MissingRasterLittle", "--little --raster missing", true, Sanitized::none, true},
    {"Overlay", "--overlay 2", true, Sanitized::allocations},
};

enum class Tool { import, mkdrawing, level5, repair, host };
const char* const kToolNames[] = {"VghostImport", "Mkdrawing", "VgmdltstLevel5", "VgmdltstRepair", "HostProcess"};

enum class Fault {
  address_space,     // ulimit -v
  open_files,        // ulimit -n
  importer_library,  // the registered importer needs a library that is not installed
  store_library,     // the registered drawing store likewise
  lazy_library,      // the TIFF and JPEG libraries cannot be loaded
  new_allocation,    // one C++ allocation fails
  c_allocation,      // one C or C++ allocation fails
};
const char* const kFaultNames[] = {"AddressSpace", "OpenFiles",     "ImporterLibrary", "StoreLibrary",
                                   "LazyLibrary",  "NewAllocation", "CAllocation"};

struct Case {
  const Kind* kind;
  Tool tool;
  Fault fault;
};

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const Kind& kind : kKinds)
    for (const Tool tool : {Tool::import, Tool::mkdrawing, Tool::level5, Tool::repair, Tool::host})
      for (int f = 0; f <= int(Fault::c_allocation); ++f) {
        const Fault fault = Fault(f);
        const bool allocation = fault == Fault::new_allocation || fault == Fault::c_allocation;
        if (!allocation || kind.first_open) cases.push_back({&kind, tool, fault});
      }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.kind->name << " (mkdrawing " << c.kind->args << "), " << kToolNames[int(c.tool)] << ", "
      << kFaultNames[int(c.fault)];
}

std::string case_name(const ::testing::TestParamInfo<Case>& p) {
  return std::string(p.param.kind->name) + "_" + kToolNames[int(p.param.tool)] + "_" +
         kFaultNames[int(p.param.fault)];
}

// ---- The judge ----------------------------------------------------------------

// The machine's cause a fault must be said as: the words that name it and
// those that say what to do (any one of each).
struct Cause {
  std::vector<const char*> names, to_do;
};
const Cause kMemory = {{"out of memory"}, {"ulimit -v", "free memory"}};
const Cause kOpenFiles = {{"Too many open files", "open files"}, {"ulimit -n"}};
const Cause kLibrary = {{"cannot be loaded", "cannot open shared object file"}, {"install", "register"}};

const Cause& cause_of(Fault f) {
  switch (f) {
    case Fault::open_files: return kOpenFiles;
    case Fault::importer_library:
    case Fault::store_library:
    case Fault::lazy_library: return kLibrary;
    default: return kMemory;
  }
}

bool holds(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

// Words of a verdict on the drawing, or of an end no tool chose (the C++
// runtime's abort, a bare system error), which no fault of the machine may
// get.
const char* const kVerdicts[] = {"damaged",          "not a drafting file", "no tool reads it",
                                 "earlier copy",     "unmendable",          "what no repair mends",
                                 "cannot be read",   "load status",         "terminate called",
                                 "Resource temporarily unavailable"};

// What a run left: its end, the files in its folder besides the inputs
// (name: content), and what is in its $TMPDIR.
struct Outcome {
  Ended ended;
  std::map<std::string, std::string> files;
  std::vector<std::string> temporaries;
};

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The first line of `got` that is not the same line of `want`.
std::string first_difference(const std::string& got, const std::string& want) {
  std::istringstream g(got), w(want);
  std::string a, b;
  while (std::getline(g, a)) {
    if (!std::getline(w, b)) return "\"" + a + "\" beyond the end";
    if (a != b) return "\"" + a + "\" in place of \"" + b + "\"";
  }
  return "it ends early";
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

// The host process's dump of an import without its records.
std::string said_in_dump(const std::string& dump) {
  std::istringstream lines(dump);
  std::string said;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("SEG ", 0) != 0 && line.rfind("PLY ", 0) != 0) said += line + "\n";
  return said;
}

// What is wrong with a run of `tool` under a fault whose cause is `cause`,
// set beside the run without it (`whole`: it ended as that did, with the
// same outputs): "" when nothing is.
std::string judge(Tool tool, const Cause& cause, bool loader_may_refuse, const Outcome& run, const Outcome& sound,
                  bool whole) {
  const Ended& e = run.ended;
  if (!run.temporaries.empty()) return "leaves " + joined(run.temporaries) + " in $TMPDIR";
  if (whole) return "";
  for (const char* report : {"runtime error:", "AddressSanitizer", "LeakSanitizer"})
    if (holds(e.err, report)) return "the sanitizers report: " + first_line(e.err.substr(e.err.find(report)));
  if (tool == Tool::host) {
    // Its imports' ends are in its outputs; it must itself end well.
    if (e.exit != 0) return "the host process ended with exit " + std::to_string(e.exit);
    const auto second = run.files.find("second.txt");
    if (second == run.files.end() || second->second != sound.files.at("second.txt"))
      return "the import after the fault was lifted is not whole: " +
             (second == run.files.end() ? "none" : first_difference(second->second, sound.files.at("second.txt")));
    const auto first = run.files.find("first.txt");
    const std::string said = first == run.files.end() ? "" : said_in_dump(first->second);
    for (const char* verdict : kVerdicts)
      if (holds(said, verdict)) return std::string("the import under the fault says \"") + verdict + "\"";
    for (const auto& [name, content] : run.files)
      if (name != "first.txt" && name != "second.txt") return "leaves " + name + " beside the outputs";
    return "";
  }
  if (loader_may_refuse && vgsupport::loader_refused(e)) return "";
  if (e.exit >= 128) return "ended by signal " + std::to_string(e.exit - 128);
  if (e.exit == 0) {
    for (const auto& [name, content] : sound.files)
      if (!run.files.count(name) || run.files.at(name) != content) return "exit 0 with " + name + " not whole";
    return "exit 0 with an output that is not the sound run's";
  }
  const bool vgmdltst = tool == Tool::level5 || tool == Tool::repair;
  if ((tool == Tool::import && (e.exit == 7 || e.exit == 8)) ||
      (vgmdltst && (e.exit == 1 || e.exit == 3 || e.exit == 4 || e.exit == 5)))
    return "exit " + std::to_string(e.exit) + ", a verdict on the drawing";
  // (The kernel's own lines, which follow the tool's, say which of its
  // files failed: no verdict on the drawing.)
  std::istringstream said(e.err + e.out);
  for (std::string line; std::getline(said, line);) {
    if (line.rfind("QDIMPORT:", 0) == 0 || line.rfind("KZ_", 0) == 0) continue;
    for (const char* verdict : kVerdicts)
      if (holds(line, verdict)) return std::string("says \"") + verdict + "\"";
  }
  // An output written whole before the run failed (as its words say) is no
  // leftover; nor is the dump of a failed import, which says why.
  for (const auto& [name, content] : run.files) {
    const auto whole = sound.files.find(name);
    if (tool == Tool::import && name == "d.txt") continue;
    if (whole != sound.files.end() && whole->second == content) continue;
    return "leaves " + name + " beside the output";
  }
  const std::string program = tool == Tool::import      ? "vghost: "
                              : tool == Tool::mkdrawing ? "mkdrawing: "
                                                        : "vgmdltst: ";
  const std::string line = first_line(e.err);
  if (line.rfind(program, 0) != 0) return "its first line is not under " + program.substr(0, program.size() - 2);
  if (std::none_of(cause.names.begin(), cause.names.end(), [&](const char* w) { return holds(line, w); }))
    return std::string("its first line does not say \"") + cause.names[0] + "\"";
  if (std::none_of(cause.to_do.begin(), cause.to_do.end(), [&](const char* w) { return holds(line, w); }))
    return std::string("its first line does not say what to do (\"") + cause.to_do[0] + "\")";
  return "";
}

// `text` without the kernel's own lines (QDIMPORT:, KZ_...).
std::string without_kernel_lines(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("QDIMPORT:", 0) != 0 && line.rfind("KZ_", 0) != 0) kept += line + "\n";
  return kept;
}

// ---- The fixture --------------------------------------------------------------

class EnvironmentFault : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case& c = GetParam();
    if (kSanitized && c.fault == Fault::address_space)
      GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
    if (kSanitized && c.fault == Fault::open_files)
      GTEST_SKIP() << "the undefined-behaviour sanitizer reads an object through a pipe of its own, which a "
                      "limit of open files denies: it reports an invalid object (\"<memory cannot be printed>\")";
    const bool allocation = c.fault == Fault::new_allocation || c.fault == Fault::c_allocation;
    const bool sanitized = c.kind->sanitized == Sanitized::every_fault ||
                           (allocation && c.kind->sanitized == Sanitized::allocations);
    if (kSanitized && !sanitized) GTEST_SKIP() << "run in the Release build";
    dir_ = vgsupport::fresh_home("envfault.");
    ASSERT_FALSE(dir_.empty());
    work_ = dir_ + "/work";
    tmp_ = dir_ + "/tmp";
    ASSERT_EQ(mkdir(work_.c_str(), 0700), 0);
    for (const char* module : {"libPkLIO.so", "libVortagraph.so"})
      ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kBin + "/" + module + " >/dev/null 2>&1"), 0);
    if (c.tool != Tool::mkdrawing) {
      ASSERT_EQ(vgsupport::run_shell("cd '" + work_ + "' && " + kBin + "/mkdrawing " + c.kind->args +
                                     " S.VGD >/dev/null 2>&1"),
                0);
    }
    inputs_ = vgsupport::names_in(work_);
  }

  // The tool's command line: with the allocation fault hook when `hooked`,
  // the host process with its fault and values.
  std::vector<std::string> command(bool hooked, const std::vector<std::string>& host_fault = {"none"}) const {
    const std::string suffix = hooked ? "_alloc_faults" : "";
    switch (GetParam().tool) {
      case Tool::import:
        return {kBin + "/vghost" + suffix, "import", "S.VGD", "--dump", "d.txt", "--svg", "s.svg"};
      case Tool::mkdrawing: {
        std::vector<std::string> args = {kBin + "/mkdrawing" + suffix};
        std::istringstream words(GetParam().kind->args);
        for (std::string w; words >> w;) args.push_back(w);
        args.push_back("S.VGD");
        return args;
      }
      case Tool::level5: return {kBin + "/vgmdltst" + suffix, "--level", "5", "S.VGD"};
      case Tool::repair: return {kBin + "/vgmdltst" + suffix, "--repair", "--out", "R.VGD", "S.VGD"};
      case Tool::host: {
        std::vector<std::string> args = {kBin + "/vghost_lifted_fault", "S.VGD", "first.txt", "second.txt"};
        args.insert(args.end(), host_fault.begin(), host_fault.end());
        return args;
      }
    }
    return {};
  }

  // Runs `args` in the work folder with a fresh $TMPDIR, what an earlier
  // run left there removed first.
  Outcome run(const std::vector<std::string>& args, const RunLimits& limits = {},
          std::vector<std::string> env = {}) {
    for (const std::string& name : vgsupport::names_in(work_))
      if (!std::binary_search(inputs_.begin(), inputs_.end(), name)) vgsupport::remove_tree(work_ + "/" + name);
    vgsupport::remove_tree(tmp_);
    mkdir(tmp_.c_str(), 0700);
    env.push_back("TMPDIR=" + tmp_);
    Outcome r;
    r.ended = vgsupport::run_limited(args, work_, limits, env, dir_ + "/said");
    for (const std::string& name : vgsupport::names_in(work_)) {
      if (std::binary_search(inputs_.begin(), inputs_.end(), name)) continue;
      struct stat st{};
      const bool folder = stat((work_ + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      r.files[name] = folder ? "(a folder)" : vgsupport::read_file(work_ + "/" + name);
    }
    r.temporaries = vgsupport::names_in(tmp_);
    return r;
  }

  // Runs `args` without the fault: the run the others are set beside. It
  // ends well, but for a drawing the tools refuse.
  void sound(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    sound_args_ = args;
    sound_env_ = env;
    sound_ = run(args, {}, env);
    const Tool tool = GetParam().tool;
    if (!GetParam().kind->refused || tool == Tool::mkdrawing || tool == Tool::host) {
      EXPECT_EQ(sound_.ended.exit, 0) << "without the fault: " << sound_.ended.err;
    }
    EXPECT_LT(sound_.ended.exit, 128) << "without the fault: " << sound_.ended.err;
    EXPECT_TRUE(sound_.temporaries.empty()) << "without the fault: leaves " << joined(sound_.temporaries)
                                            << " in $TMPDIR";
  }

  // Whether `r` ended as the run without the fault did, with the same
  // outputs, and left nothing in $TMPDIR. A repaired copy holds the minute
  // it was saved: one whose outputs alone differ is set beside a run
  // without the fault made after it too.
  bool whole(const Outcome& r) {
    // (The kernel's own lines, which say what of its files' work failed,
    // are no part of what a run gives.)
    const std::string out = without_kernel_lines(r.ended.out), sound_out = without_kernel_lines(sound_.ended.out);
    auto same = [&] {
      return r.ended.exit == sound_.ended.exit && out == without_kernel_lines(sound_.ended.out) &&
             r.files == sound_.files && r.temporaries.empty();
    };
    if (same()) return true;
    if (GetParam().tool != Tool::repair || r.ended.exit != sound_.ended.exit || out != sound_out) return false;
    sound_ = run(sound_args_, {}, sound_env_);
    return same();
  }

  // Judges a run under the fault; what is wrong is kept, under `where`,
  // with the callers of the allocation made to fail where `trace` holds them.
  void note(const std::string& where, const Outcome& r, const std::string& trace = "") {
    const Fault f = GetParam().fault;
    const bool limit = f == Fault::address_space || f == Fault::open_files;
    const bool is_whole = whole(r);
    const std::string why = judge(GetParam().tool, cause_of(f), limit, r, sound_, is_whole);
    if (why.empty()) return;
    std::string said = where + ": exit " + std::to_string(r.ended.exit) + ", " + why + ": " +
                       first_line(r.ended.err.empty() ? r.ended.out : r.ended.err);
    if (!trace.empty()) {
      // (Its first frames are the fault hook's, to the allocation itself.)
      const std::string frames = vgsupport::read_file(trace);
      size_t at = 0;
      for (const char* allocation : {"(malloc+", "(calloc+", "(realloc+", "(_Znwm"})
        if (const size_t k = frames.find(allocation); k != std::string::npos) at = std::max(at, frames.find('\n', k) + 1);
      std::istringstream callers(frames.substr(std::min(at, frames.size())));
      int shown = 0;
      for (std::string frame; shown < 8 && std::getline(callers, frame); ++shown) said += "\n    at " + frame;
    }
    wrong_.push_back(said);
  }

  // Fails the test with every run that was wrong, one a line.
  void expect_nothing_wrong() {
    std::string all;
    for (const std::string& w : wrong_) all += w + "\n";
    if (!wrong_.empty()) ADD_FAILURE() << wrong_.size() << " run(s) wrong:\n" << all;
  }

  void address_space();
  void open_files();
  void library(const std::string& module, const std::string& needed);
  void lazy_library();
  void allocation(bool c);

  std::string dir_, work_, tmp_;
  std::vector<std::string> inputs_;
  Outcome sound_;
  std::vector<std::string> sound_args_, sound_env_;
  std::vector<std::string> wrong_;
};

// The least value in (lo, hi] at which `holds_at` is true, found by halving
// (20 apart at most), given that it is false at lo and true at hi.
int64_t least(int64_t lo, int64_t hi, const std::function<bool(int64_t)>& holds_at) {
  while (hi - lo > 20) {
    const int64_t mid = lo + (hi - lo) / 2;
    (holds_at(mid) ? hi : lo) = mid;
  }
  return hi;
}

// The allocations of a run of `total` to fail, each in a run of its own:
// spread over them, or every VGTEST_FINE_ALLOCATION_STEP-th when that is set.
std::vector<int64_t> allocation_points(int64_t total) {
  if (const char* step = std::getenv("VGTEST_FINE_ALLOCATION_STEP"); step && std::atoll(step) > 0) {
    std::vector<int64_t> points;
    for (int64_t nth = 1; nth <= total; nth += std::atoll(step)) points.push_back(nth);
    return points;
  }
  return vgtest::spread_points(1, total, kSanitized ? 6 : 12);
}

// The points of a band [from, to) to visit: spread over it, or every
// VGTEST_FINE_STEP_KIB KiB when that is set.
std::vector<int64_t> band_points(int64_t from, int64_t to) {
  if (to <= from) return {};
  if (const char* step = std::getenv("VGTEST_FINE_STEP_KIB"); step && std::atoll(step) > 0) {
    std::vector<int64_t> points;
    for (int64_t kib = from; kib < to; kib += std::atoll(step)) points.push_back(kib);
    return points;
  }
  return vgtest::spread_points(from, to - 1, 16);
}

// The band of address-space limits from the least at which the loader
// starts the program to the least at which its run is whole, found by
// halving, and points over it. The host process limits itself: KiB beyond
// what it holds at the first import, which may run out anywhere in it.
void EnvironmentFault::address_space() {
  constexpr int64_t kMost = 512 * 1024;
  const bool host = GetParam().tool == Tool::host;
  sound(command(false));
  auto at = [&](int64_t kib) {
    return host ? run(command(false, {"address-space", std::to_string(kib)})) : run(command(false), {kib, 0});
  };
  ASSERT_TRUE(whole(at(kMost))) << "not whole at " << kMost << " KiB";
  const int64_t lowest = host ? 0 : 1024;
  const int64_t whole_from = least(lowest, kMost, [&](int64_t kib) { return whole(at(kib)); });
  const int64_t starts_from =
      host ? 0 : least(lowest, whole_from, [&](int64_t kib) { return !vgsupport::loader_refused(at(kib).ended); });
  RecordProperty("band_kib", std::to_string(starts_from) + " " + std::to_string(whole_from));
  for (const int64_t kib : band_points(starts_from, whole_from)) {
    Outcome r = at(kib);
    // (A signal is the program's fault only where the program ran.)
    if (!host) vgsupport::ended_in_loader(&r.ended, command(false), work_, {kib, 0}, {"TMPDIR=" + tmp_}, dir_ + "/said");
    note(std::to_string(kib) + (host ? " KiB more" : " KiB"), r);
  }
  expect_nothing_wrong();
}

// Every limit of open files from 4 up to the least at which the run is whole.
void EnvironmentFault::open_files() {
  const bool host = GetParam().tool == Tool::host;
  sound(command(false));
  constexpr int kMost = 64;
  for (int n = 4; n <= kMost; ++n) {
    const Outcome r = host ? run(command(false, {"open-files", std::to_string(n)})) : run(command(false), {0, n});
    if (whole(r)) {
      RecordProperty("whole_from", std::to_string(n));
      return expect_nothing_wrong();
    }
    note(std::to_string(n) + " open files", r);
  }
  wrong_.push_back("not whole at " + std::to_string(kMost) + " open files");
  expect_nothing_wrong();
}

// The registered `module` pointed at a copy of it that needs a library no
// system has in place of `needed`; the host process points it back before
// its second import.
void EnvironmentFault::library(const std::string& module, const std::string& needed) {
  sound(command(false));
  const std::string real = kBin + "/" + module, copy = dir_ + "/" + module;
  std::string why;
  const std::string missing = vgsupport::copy_needing_missing_library(real, copy, needed, &why);
  ASSERT_FALSE(missing.empty()) << why;
  ASSERT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr) << copy << " loads";
  ASSERT_GT(vgsupport::point_classes_at(real, copy), 0);
  note("needing " + missing, run(command(false, {"module", copy, real})));
  expect_nothing_wrong();
}

// The libraries the kernel loads on first use, as the loader finds them
// first (LD_LIBRARY_PATH), are copies that need a library no system has;
// the host process removes them before its second import.
void EnvironmentFault::lazy_library() {
  sound(command(false));
  const std::string fakes = dir_ + "/libs";
  ASSERT_EQ(mkdir(fakes.c_str(), 0700), 0);
  for (const char* soname : {VG_TIFF_SONAME, VG_JPEG_SONAME}) {
    const std::string real = vgsupport::library_file(soname);
    ASSERT_FALSE(real.empty()) << soname;
    std::string why;
    ASSERT_FALSE(vgsupport::copy_needing_missing_library(real, fakes + "/" + soname, "", &why).empty()) << why;
    ASSERT_EQ(dlopen((fakes + "/" + soname).c_str(), RTLD_NOW | RTLD_LOCAL), nullptr) << soname << " loads";
  }
  note("unloadable " VG_TIFF_SONAME " and " VG_JPEG_SONAME,
       run(command(false, {"library", fakes}), {}, {"LD_LIBRARY_PATH=" + fakes}));
  expect_nothing_wrong();
}

// One allocation of the run (C++ only, or C and C++) fails, at points
// spread over all it makes (the host process: all its first import makes).
void EnvironmentFault::allocation(bool c) {
  const bool host = GetParam().tool == Tool::host;
  const std::string kind = c ? "c" : "new";
  std::vector<std::string> env = {"VGTEST_ALLOCATIONS=" + dir_ + "/count"};
  if (c) env.push_back("VGTEST_FAULT_C_ALLOCATIONS=1");
  if (host)
    sound(command(false, {kind, "0"}));
  else
    sound(command(true), env);
  const std::string count = host ? sound_.ended.out : vgsupport::read_file(dir_ + "/count");
  const int64_t total = std::atoll(count.c_str());
  ASSERT_GT(total, 0);
  RecordProperty("allocations", std::to_string(total));
  // Where each fault fell, said with a run that went wrong.
  const std::string trace = dir_ + "/fault-trace.txt";
  for (const int64_t nth : allocation_points(total)) {
    std::vector<std::string> armed = env;
    armed.push_back("VGTEST_FAIL_ALLOCATION=" + std::to_string(nth));
    armed.push_back("VGTEST_FAULT_TRACE=" + trace);
    std::remove(trace.c_str());
    Outcome r = host ? run(command(false, {kind, std::to_string(nth)})) : run(command(true), {}, armed);
    if (host) r.ended.out = sound_.ended.out;  // it says its count again
    note("allocation " + std::to_string(nth) + " of " + std::to_string(total), r, host ? "" : trace);
  }
  expect_nothing_wrong();
}

TEST_P(EnvironmentFault, EndsWholeOrSaysTheMachinesCause) {
  switch (GetParam().fault) {
    case Fault::address_space: return address_space();
    case Fault::open_files: return open_files();
    case Fault::importer_library: return library("libVortagraph.so", "libZWKQDIMPORT1.so");
    case Fault::store_library: return library("libPkLIO.so", "libvgplatform.so");
    case Fault::lazy_library: return lazy_library();
    case Fault::new_allocation: return allocation(false);
    case Fault::c_allocation: return allocation(true);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKindToolAndFault, EnvironmentFault, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
