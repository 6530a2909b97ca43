// vghost when the machine fails an import, not the drawing: a drawing store
// module that cannot be loaded (a library it needs is not installed, or its
// file is damaged), and a settings store whose read runs out of memory. The
// run says the machine's cause under vghost's name, with what to do and the
// exit status of that cause, and gives no verdict on the drawing (not a
// drafting file, damaged, go back to an earlier copy), which is whole. Each
// kind of drawing mkdrawing makes a case of its own.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "outcome.h"
#include "vgtest_env.h"
#include "win/machinefault.h"
#include "win/registry.h"
#include "test_paths.h"

namespace {

const std::string kBin = VG_BIN_DIR;

bool holds(const std::string& text, const std::string& words) { return text.find(words) != std::string::npos; }

// What a verdict on a drawing says; none belongs to a run that failed on
// the machine.
std::string verdict_in(const std::string& said) {
  for (const char* verdict : {"not a drafting file", "damaged drawing", "earlier copy", "load status",
                              "reader status", "no importer handles"})
    if (holds(said, verdict)) return verdict;
  return "";
}

class VgHostMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::fresh_home("vghostmachine");
    ASSERT_FALSE(dir_.empty());
    for (const char* module : {"libPkLIO.so", "libVortagraph.so"})
      ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kBin + "/" + module + " >/dev/null 2>&1"), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) vgsupport::remove_tree(dir_);
  }

  // Runs `program` with `args` in the test folder (the environment's
  // settings first): its exit status, standard output and error apart.
  int run(const std::string& env, const std::string& program, const std::string& args, std::string* out,
          std::string* err) {
    const int rc = vgsupport::run_shell("cd '" + dir_ + "' && " + env + " '" + kBin + "/" + program + "' " + args +
                                        " >o.txt 2>e.txt");
    *out = vgsupport::read_file(dir_ + "/o.txt");
    *err = vgsupport::read_file(dir_ + "/e.txt");
    return rc;
  }

  // Every class of the drawing store registered to be served by `module`
  // in place of the module vghost registered.
  void serve_store_from(const std::string& module) {
    HKEY classes = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes), ERROR_SUCCESS);
    int moved = 0;
    char name[64];
    for (DWORD i = 0;; ++i) {
      DWORD len = sizeof name;
      if (RegEnumKeyExA(classes, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY server = nullptr;
      if (RegOpenKeyExA(classes, (std::string(name) + "\\InprocServer32").c_str(), 0, KEY_ALL_ACCESS, &server) !=
          ERROR_SUCCESS)
        continue;
      char path[1024] = "";
      DWORD size = sizeof path - 1, type = 0;
      if (RegQueryValueExA(server, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS &&
          holds(path, "libPkLIO.so")) {
        ASSERT_EQ(RegSetValueExA(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                                 DWORD(module.size() + 1)),
                  ERROR_SUCCESS);
        ++moved;
      }
      RegCloseKey(server);
    }
    RegCloseKey(classes);
    ASSERT_GT(moved, 0) << "no class of the drawing store was registered";
  }

  std::string dir_;
};

// How the store's module is spoilt: a copy of it that needs a library that
// is not installed (as a removed or upgraded system library leaves it),
// whose loadable segment claims 16 TiB (a size word flipped), or that was
// registered and then removed; each with what the run must say of it.
enum class Spoilt { missing_library, huge_segment, removed };

struct StoreCase {
  const char* name;
  const char* kind;  // mkdrawing's switches
  Spoilt spoilt;
};

class StoreModule : public VgHostMachine, public ::testing::WithParamInterface<StoreCase> {
 protected:
  // The spoilt copy of the store's module; its path.
  std::string spoil(Spoilt how) {
    std::string bytes = vgsupport::read_file(kBin + "/libPkLIO.so");
    if (how == Spoilt::missing_library) {
      const size_t at = bytes.find(std::string("libc.so.6\0", 10));
      EXPECT_NE(at, std::string::npos) << "the store's module needs no libc.so.6";
      if (at != std::string::npos) bytes[at + 8] = '9';
    } else {
      ElfW(Ehdr) eh;
      std::memcpy(&eh, bytes.data(), sizeof eh);
      for (size_t i = eh.e_phnum; i-- > 0;) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type != PT_LOAD) continue;
        ph.p_memsz = uint64_t{16} << 40;
        std::memcpy(bytes.data() + eh.e_phoff + i * sizeof ph, &ph, sizeof ph);
        break;
      }
    }
    const std::string path = dir_ + "/spoilt/libPkLIO.so";
    EXPECT_EQ(vgsupport::run_shell("mkdir -p '" + dir_ + "/spoilt'"), 0);
    if (how != Spoilt::removed) std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_P(StoreModule, ThatCannotBeLoadedIsSaidAsThatNotAsTheDrawing) {
  const StoreCase& c = GetParam();
  ASSERT_EQ(vgsupport::run_shell(kBin + "/mkdrawing " + c.kind + " '" + dir_ + "/S.VGD' >/dev/null 2>&1"), 0);
  const std::string module = spoil(c.spoilt);
  serve_store_from(module);
  std::string out, err;
  const int rc = run("", "vghost", "import S.VGD --dump d.txt", &out, &err);
  EXPECT_EQ(rc, 1) << err;
  const std::string first = err.substr(0, err.find('\n'));
  EXPECT_EQ(first.rfind("vghost: ", 0), 0u) << "the first line is vghost's: " << err;
  EXPECT_TRUE(holds(first, "cannot be loaded")) << err;
  EXPECT_TRUE(holds(first, module)) << "the module is named: " << err;
  EXPECT_TRUE(holds(first, "vghost register")) << "what to do is said: " << err;
  if (c.spoilt == Spoilt::missing_library) {
    EXPECT_TRUE(holds(first, "libc.so.9: cannot open shared object file")) << "the loader's words: " << err;
  } else if (c.spoilt == Spoilt::removed) {
    EXPECT_TRUE(holds(first, "no such file")) << err;
  } else {
    EXPECT_TRUE(holds(first, "damaged")) << err;
    EXPECT_FALSE(holds(err, "out of memory")) << err;
  }
  EXPECT_EQ(verdict_in(err + out), "") << err << out;
  const std::string dump = vgsupport::read_file(dir_ + "/d.txt");
  EXPECT_TRUE(holds(dump, "\nFAILED 1 a module or library cannot be loaded")) << dump;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, StoreModule,
    ::testing::Values(StoreCase{"SampleMissingLibrary", "", Spoilt::missing_library},
                      StoreCase{"OverlayMissingLibrary", "--overlay 2", Spoilt::missing_library},
                      StoreCase{"RasterMissingLibrary", "--little --raster tiff", Spoilt::missing_library},
                      StoreCase{"SampleHugeSegment", "", Spoilt::huge_segment},
                      StoreCase{"ScannerHugeSegment", "--raster scanner", Spoilt::huge_segment},
                      StoreCase{"SampleRemoved", "", Spoilt::removed},
                      StoreCase{"OverlayRemoved", "--overlay 2", Spoilt::removed}),
    [](const ::testing::TestParamInfo<StoreCase>& p) { return std::string(p.param.name); });

// The settings store's read that runs out of memory (the C allocation N of
// vghost, SQLite's among them) while the importer of ".VGD" is looked up is
// said as memory (exit 1), never as an importer that is not registered: at
// every fault point of the look-up, the run says out of memory or imports.
TEST_F(VgHostMachine, ALookUpThatRunsOutOfMemoryIsSaidAsMemory) {
  ASSERT_EQ(vgsupport::run_shell(kBin + "/mkdrawing '" + dir_ + "/S.VGD' >/dev/null 2>&1"), 0);
  std::string out, err;
  // The allocations up to the end of a look-up: those of a run that finds no
  // importer (a file of another extension) and ends there.
  ASSERT_EQ(run("VGTEST_FAULT_C_ALLOCATIONS=1 VGTEST_ALLOCATIONS=n.txt", "vghost_alloc_faults", "import S.XYZ", &out,
                &err),
            2)
      << err;
  const int64_t count = std::atoll(vgsupport::read_file(dir_ + "/n.txt").c_str());
  ASSERT_GT(count, 0);
  int memory = 0;
  for (int64_t n = count / 8; n <= count; n += count / 8) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    const int rc = run("ASAN_OPTIONS=detect_leaks=0 VGTEST_FAULT_C_ALLOCATIONS=1 VGTEST_FAIL_ALLOCATION=" +
                           std::to_string(n),
                       "vghost_alloc_faults", "import S.VGD", &out, &err);
    if (rc == 0) continue;
    EXPECT_EQ(rc, 1) << err;
    EXPECT_TRUE(holds(err, "out of memory")) << err;
    EXPECT_EQ(verdict_in(err + out), "") << err;
    memory += holds(err, "cannot be looked up in the settings store");
  }
  EXPECT_GT(memory, 0) << "no fault point fell in the look-up";
}

// The file's own cause, read where the process may open no more files: the
// machine's cause with what to do, never a bare system error or a verdict.
TEST_F(VgHostMachine, AFileThatCannotBeOpenedForWantOfDescriptorsIsSaidAsTheMachines) {
  const std::string file = dir_ + "/S.VGD";
  std::ofstream(file) << "a drawing's bytes";
  vgw_clear_machine_fault();
  // The soft limit at the lowest free descriptor: no open succeeds.
  const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  const rlimit none{rlim_t(lowest), was.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  const vghost::Cause cause = vghost::file_cause(file);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
  EXPECT_TRUE(cause.machine);
  EXPECT_EQ(cause.exit, vghost::kExitWorkFiles);
  EXPECT_TRUE(holds(cause.words, "Too many open files")) << cause.words;
  EXPECT_TRUE(holds(cause.words, "ulimit -n")) << cause.words;
  EXPECT_EQ(verdict_in(cause.words), "") << cause.words;
  vgw_clear_machine_fault();
}

// A reader that ran out of memory (its status 200) is the machine's cause
// wherever the load is judged: memory noted for the step and said with what
// to do, exit 1, never a load status or a verdict on the drawing.
TEST_F(VgHostMachine, AReaderThatRanOutOfMemoryIsSaidAsMemoryWithWhatToDo) {
  vgw_clear_machine_fault();
  const vghost::Cause cause = vghost::load_cause(1015, 200);
  EXPECT_TRUE(cause.machine);
  EXPECT_EQ(cause.exit, vghost::kExitFailed);
  EXPECT_TRUE(holds(cause.words, std::string("out of memory")) && holds(cause.words, vghost::kMemoryToDo))
      << cause.words;
  EXPECT_EQ(verdict_in(cause.words), "") << cause.words;
  EXPECT_EQ(vgw_machine_fault(nullptr, 0), VGW_MACHINE_MEMORY);
  vgw_clear_machine_fault();
}

// An output that cannot be written (a full disk) fails an import that went
// well: its line is the first on standard error, before what the import
// noted (a raster image not drawn), so that the first line says why.
TEST_F(VgHostMachine, AnOutputThatCannotBeWrittenIsSaidFirst) {
  ASSERT_EQ(vgsupport::run_shell(kBin + "/mkdrawing --raster tiff '" + dir_ + "/S.VGD' >/dev/null 2>&1"), 0);
  std::string out, err;
  ASSERT_EQ(run("", "vghost", "import S.VGD", &out, &err), 0) << err;
  ASSERT_TRUE(holds(err, "not drawn")) << "the import notes nothing: " << err;
  EXPECT_EQ(run("", "vghost", "import S.VGD --dump /dev/full", &out, &err), 1) << err;
  EXPECT_EQ(err.substr(0, err.find('\n')),
            "vghost: cannot write /dev/full: No space left on device: /dev/full is a device that takes no more; name "
            "an output on a disk with room, and run again")
      << err;
}

}  // namespace

// Each cause the machine's faults are noted with is said in its own words:
// the system's open files and a used-up quota as themselves, never as the
// process's limit or a full disk.
TEST_F(VgHostMachine, EachNotedCauseIsSaidInItsOwnWords) {
  struct Row {
    int error;
    const char* says;
    const char* never;
  };
  for (const Row& r : {Row{EMFILE, "ulimit -n", "close other programs"}, Row{ENFILE, "close other programs", "ulimit -n"},
                       Row{ENOSPC, "free space on that disk", "quota"},
                       Row{EDQUOT, "Disk quota exceeded", "No space left on device"},
                       Row{ENOMEM, "out of memory (open x.txt): ", "Cannot allocate memory"}}) {
    vgw_clear_machine_fault();
    ASSERT_NE(vgw_note_errno_fault(r.error, "open x.txt"), VGW_MACHINE_NONE) << std::strerror(r.error);
    const vghost::Cause cause = vghost::machine_cause();
    EXPECT_TRUE(holds(cause.words, r.says)) << cause.words;
    EXPECT_FALSE(holds(cause.words, r.never)) << cause.words;
    EXPECT_TRUE(holds(cause.words, "(open x.txt)")) << cause.words;
  }
  vgw_clear_machine_fault();
}
