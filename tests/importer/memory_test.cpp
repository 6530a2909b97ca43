// Memory that runs out where the import meets the drawing store and its
// version look-up, and what an allocation that throws leaves behind.
//
// The drawing store answers memory that ran out (a class factory whose
// nothrow allocation answered null, a version look-up that could not read
// the module, an open for reading that could not record its handle) as
// memory, never as the drawing's, the volume's or the store's fault; the
// import then says out of memory. An allocation that throws anywhere in
// the store's calls or the font start-up frees what was allocated before
// it: each case runs once in a child process with the fault at one of its
// allocations, then soundly, and LeakSanitizer finds nothing left.
//
// Every faulted step runs in a child forked from this process, which itself
// never imports nor makes the store's calls (the kernel and the store cache
// their first answers for the process). A sweep visits a bounded number of
// its allocations (vgtest::spread_points), each step of it in a test of its
// own: each point costs a process, and a machine loaded far beyond its
// processors serves forked sanitizer processes ten times slower and more.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "cbasestr.h"
#include "child.h"
#include "com/combase.h"
#include "dwgfile.h"
#include "hostmodel.h"
#include "kzinit.h"
#include "kst_fixture.h"
#include "outcome.h"
#include "nls_ninit.h"
#include "nls_strk.h"
#include "pkitf.h"
#include "srvenv.h"
#include "storeclient/comclnt.h"
#include "subcore.h"
#include "vgsvstat.h"
#include "vgtest_env.h"
#include "vortagraph.h"
#include "win/machinefault.h"
#include "win/paths.h"
#include "test_paths.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
extern "C" int32_t VortagraphLoadFailure(int32_t* rcode, int32_t* status);
extern "C" int32_t VortagraphMemberFailure(char* name, int32_t size, int32_t* cause);

// ---- the store's calls of a drawing's load, faulted ---------------------------------
//
// A load of a drafting file asks the store of the file first (its
// attributes, its information packet, its file attributes). The loads of an
// import are counted (KZ_QDDModel_CallModel wrapped), and the runs of one
// kind of those calls in one load are a window whose allocations are
// counted, or the nth of which fails (the store client's entries wrapped).

namespace {

enum class StoreCall { Attributes, InformationPacket, FileAttributes };

namespace load_calls {
int32_t loads = 0;                       // the loads of the process so far
char names[4][64] = {};                  // the drawing each of the first loads named
int32_t load = 0;                        // the load whose calls make the window (0: none)
StoreCall call = StoreCall::Attributes;  // the calls of the window
int64_t fail_at = 0;                     // the allocation of the window that fails (0: none)
int64_t counted = 0;                     // the allocations of the window so far
bool made = false;                       // the fault was made
}  // namespace load_calls

template <class Call>
int32_t store_call(StoreCall which, Call&& real) {
  using namespace load_calls;
  if (which != call || load == 0 || loads != load) return real();
  struct Window {  // closed also when the fault's exception goes up
    int64_t before = vgtest::allocation_count();
    bool armed = fail_at > counted;
    Window() {
      if (armed) vgtest::fail_allocation(fail_at - counted);
    }
    ~Window() {
      if (armed) made = made || !vgtest::allocation_fault_pending();
      if (armed) vgtest::clear_allocation_fault();
      counted += vgtest::allocation_count() - before;
    }
  } window;
  return real();
}

}  // namespace

extern "C" {
int32_t __real_KZ_QDDModel_CallModel(_kz_convert_file* cf);
int32_t __wrap_KZ_QDDModel_CallModel(_kz_convert_file* cf) {
  using namespace load_calls;
  if (++loads <= 4 && cf && cf->SourceFile)
    std::snprintf(names[loads - 1], sizeof names[0], "%.63s", static_cast<const _kz_os*>(cf->SourceFile)->dwg);
  return __real_KZ_QDDModel_CallModel(cf);
}
int32_t __real_C_dwg_c_attr(const char* hn, const char* dir, const char* dwg, int32_t op, char* buf, char* at);
int32_t __wrap_C_dwg_c_attr(const char* hn, const char* dir, const char* dwg, int32_t op, char* buf, char* at) {
  return store_call(StoreCall::Attributes, [&] { return __real_C_dwg_c_attr(hn, dir, dwg, op, buf, at); });
}
int32_t __real_C_dwg_c_shtxt4(const char* hn, const char* dir, const char* name, uint8_t* buf);
int32_t __wrap_C_dwg_c_shtxt4(const char* hn, const char* dir, const char* name, uint8_t* buf) {
  return store_call(StoreCall::InformationPacket, [&] { return __real_C_dwg_c_shtxt4(hn, dir, name, buf); });
}
int32_t __real_C_dwg_c_flattr(const char* hn, const char* dir, const char* name, int32_t op, int32_t* attr);
int32_t __wrap_C_dwg_c_flattr(const char* hn, const char* dir, const char* name, int32_t op, int32_t* attr) {
  return store_call(StoreCall::FileAttributes, [&] { return __real_C_dwg_c_flattr(hn, dir, name, op, attr); });
}
}

namespace {

const std::string kBin = VG_BIN_DIR;

using vgsupport::in_child;

class StoreMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The C library's allocations fail too, as under an address-space limit.
    vgtest::fault_c_allocations(true);
    home_ = vgsupport::fresh_home("memory.");
    ASSERT_FALSE(home_.empty());
    drive_c_ = vgsupport::make_drive_c(home_);
    // Registered by another process: this one never opens the settings
    // store, whose connection a child would otherwise inherit and drop.
    ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kBin + "/libPkLIO.so >/dev/null 2>&1"), 0);
  }
  void TearDown() override {
    if (!home_.empty()) vgsupport::remove_tree(home_);
    vgtest::fault_c_allocations(false);
  }

  // Writes a drawing with mkdrawing into the folder DWG of drive C; its path.
  std::string drawing(const std::string& name, const std::string& args) {
    const std::string dir = drive_c_ + "/DWG";
    mkdir(dir.c_str(), 0700);
    const std::string path = dir + "/" + name;
    EXPECT_EQ(vgsupport::run_shell(kBin + "/mkdrawing " + args + " '" + path + "' >/dev/null 2>&1"), 0);
    return path;
  }

  std::string home_, drive_c_;
};

// ---- the first open ----------------------------------------------------------------

// What a child's import came to.
struct Outcome {
  HRESULT hr = S_OK;
  int32_t status = 0;  // the result's status (0: not set)
  std::string message;
  int32_t rcode = 0;  // the load failure kept (0: none)
};

// One import of `path` through the plug-in's entries, the nth nothrow
// allocation of it made to answer null (0: none).
Outcome import(const std::string& path, int64_t nth) {
  vghost::Recorder rec;
  rec.keep_records(false);
  IUnknown* app = vghost::create_application(&rec, false);
  IUnknown* result = vghost::create_result(&rec);
  const std::u16string wide(path.begin(), path.end());
  BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (nth > 0) vgtest::fail_nothrow_allocation(nth);
  IClassFactory* factory = nullptr;
  ILM_Importer* importer = nullptr;
  Outcome o;
  o.hr = DllGetClassObject(vortagraph::CLSID_VortagraphImpl, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(o.hr)) {
    o.hr = factory->CreateInstance(nullptr, IID_ILM_Importer, reinterpret_cast<void**>(&importer));
    factory->Release();
  }
  if (SUCCEEDED(o.hr)) {
    o.hr = importer->ImportFile(name, app, result);
    importer->Release();
  }
  vgtest::clear_allocation_fault();
  SysFreeString(name);
  app->Release();
  result->Release();
  o.status = rec.status ? *rec.status : 0;
  o.message = std::string(rec.message.begin(), rec.message.end());
  int32_t status = 0;
  if (VortagraphLoadFailure(&o.rcode, &status) != 1) o.rcode = 0;
  return o;
}

// The points of the first-open sweep below: a first import makes some
// hundred nothrow allocations.
constexpr int64_t kFirstOpenPoints = 12;

// A class factory of the drawing store whose nothrow allocation answers
// null (the object, its factory, the object it aggregates) in the import's
// first open: the open fails on memory, the fault recorded, and the store's
// status ("no attributes": not a drafting file) is not kept as the load's.
// The nothrow allocations of a first import are swept; one that fails the
// import without a load status the reader kept (which names its own cause)
// says out of memory.
TEST_F(StoreMemory, StoreFactoryOutOfMemoryInTheFirstOpenIsSaidAsMemory) {
  const std::string path = drawing("TEXT.VGD", "--lines 2 --chars 20");
  const std::string counted = home_ + "/counted";
  ASSERT_EQ(in_child([&] {
              CoInitialize(nullptr);
              const int64_t before = vgtest::nothrow_allocation_count();
              if (import(path, 0).status != 0) return 1;
              std::FILE* f = std::fopen(counted.c_str(), "w");
              std::fprintf(f, "%lld", static_cast<long long>(vgtest::nothrow_allocation_count() - before));
              std::fclose(f);
              return 0;
            }),
            0);
  const int64_t count = std::atoll(vgsupport::read_file(counted).c_str());
  ASSERT_GT(count, 4);
  const std::string said = home_ + "/said";
  for (const int64_t n : vgtest::spread_points(1, count, kFirstOpenPoints)) {
    SCOPED_TRACE("nothrow allocation " + std::to_string(n) + " of " + std::to_string(count));
    const int rc = in_child([&] {
      CoInitialize(nullptr);
      const Outcome o = import(path, n);
      std::FILE* f = std::fopen(said.c_str(), "w");
      std::fprintf(f, "hr %08X status %d load %d: %s", unsigned(o.hr), int(o.status), int(o.rcode), o.message.c_str());
      std::fclose(f);
      if (o.rcode == 1014 || o.rcode == 1020) return 1;  // the volume or the drawing blamed
      if (o.status != 0 && o.rcode == 0 && o.message.find("out of memory") == std::string::npos) return 2;
      return 0;
    });
    EXPECT_EQ(rc, 0) << vgsupport::read_file(said);
  }
}

// An import after a sound one (the store's objects made and kept, the
// kernel started), with each of its nothrow allocations in turn answering
// null: those of the store's open for reading among them (the record of
// its drawing handle), whose "no memory" the client took for a failing
// store (load status 1015, reader status 99). An import that fails says out
// of memory and keeps no load failure; one that goes on keeps none either.
// The sound import runs once, in a child; each point runs in a child of it.
// Each point costs an import: every third point is swept in a test of its
// own.
constexpr int kImportSlices = 3;

class EveryNothrowAllocationOfAnImportThatFailsItIsSaidAsMemory : public StoreMemory,
                                                                   public ::testing::WithParamInterface<int> {};

TEST_P(EveryNothrowAllocationOfAnImportThatFailsItIsSaidAsMemory, InTheSlice) {
  const std::string path = drawing("TEXT.VGD", "--lines 2 --chars 20");
  const std::string said = home_ + "/said";
  const int rc = in_child([&] {
    CoInitialize(nullptr);
    if (import(path, 0).status != 0) return 1;
    const int64_t before = vgtest::nothrow_allocation_count();
    if (import(path, 0).status != 0) return 1;
    const int64_t count = vgtest::nothrow_allocation_count() - before;
    if (count < 4) return 2;
    std::string wrong;
    for (int64_t n = 1 + GetParam(); n <= count; n += kImportSlices) {
      const int point = in_child([&] {
        const Outcome o = import(path, n);
        const bool failed = o.status != 0;
        if (o.rcode == 0 && (!failed || o.message.find("out of memory") != std::string::npos)) return 0;
        std::FILE* f = std::fopen(said.c_str(), "w");
        std::fprintf(f, "hr %08X status %d load %d: %s", unsigned(o.hr), int(o.status), int(o.rcode),
                     o.message.c_str());
        std::fclose(f);
        return 1;
      });
      if (point != 0)
        wrong += "nothrow allocation " + std::to_string(n) + " of " + std::to_string(count) + ": exit " +
                 std::to_string(point) + ": " + vgsupport::read_file(said) + "\n";
    }
    std::FILE* f = std::fopen(said.c_str(), "w");
    std::fputs(wrong.c_str(), f);
    std::fclose(f);
    return wrong.empty() ? 0 : 3;
  });
  EXPECT_EQ(rc, 0) << vgsupport::read_file(said);
}

INSTANTIATE_TEST_SUITE_P(StoreMemory, EveryNothrowAllocationOfAnImportThatFailsItIsSaidAsMemory,
                         ::testing::Range(0, kImportSlices));

// ---- a status of the store that is not memory ----------------------------------------

// A drawing in application-data mode (its areas as records, as the store's
// compression leaves it) cut short: the store answers the compression
// information of its record past the end with the status it also gives
// memory that ran out. The import fails on the drawing, with its load
// status kept, never on memory, and no machine's cause is noted, which
// vghost would say in place of the drawing's ("out of memory: free memory").
TEST_F(StoreMemory, ARecordPastTheEndOfADrawingCutShortIsNotSaidAsMemory) {
  const std::string dir = drive_c_ + "/DWG";
  mkdir(dir.c_str(), 0700);
  const std::string path = dir + "/CUT.VGD";
  ASSERT_EQ(vgsupport::run_shell(kBin + "/mkv3fixture --apl-mode --lines 5 '" + path + "' >/dev/null"), 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  ASSERT_EQ(truncate(path.c_str(), st.st_size - 200), 0);  // the data area's record and part of the header area's
  const std::string said = home_ + "/said";
  const int rc = in_child([&] {
    CoInitialize(nullptr);
    const Outcome o = import(path, 0);
    const vghost::Cause machine = vghost::machine_cause();
    if (std::FILE* f = std::fopen(said.c_str(), "w")) {
      std::fprintf(f, "status %d load status %d: %s; the machine's cause: %s", int(o.status), int(o.rcode),
                   o.message.c_str(), machine.words.c_str());
      std::fclose(f);
    }
    return o.status != 0 && o.rcode != 0 && machine.exit == vghost::kExitOk &&
                   o.message.find("out of memory") == std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(rc, 0) << vgsupport::read_file(said);
}

// ---- the store's calls of an overlay drawing's loads --------------------------------

// The store's calls of one kind in one load of an overlay drawing's import:
// the drawing itself (load 1) or its first member (load 2).
struct LoadCallCase {
  const char* name;
  StoreCall call;
  int32_t load;
};

class EveryAllocationOfTheStoresCallsInALoadThatFailsIsSaidAsMemory
    : public StoreMemory,
      public ::testing::WithParamInterface<LoadCallCase> {};

// An import of an overlay drawing after a sound one (the kernel started, the
// store's objects made), with each allocation of the window failing in turn
// (the C allocations among them, such as those of the array the store
// answers its information packet in): the import says out of memory, or
// goes on; it keeps no load status (not "a drawing the kernel cannot read",
// 1018, which vghost says with the advice to go back to an earlier copy)
// and no member failure, and the machine's cause vghost says, where one was
// noted, is memory. The sound import runs once, in a child; each point runs
// in a child of it.
TEST_P(EveryAllocationOfTheStoresCallsInALoadThatFailsIsSaidAsMemory, InTheWindow) {
  const LoadCallCase& c = GetParam();
  const std::string path = drawing("OVL.VGD", "--overlay 2");
  const std::string said = home_ + "/said";
  auto say = [&](const std::string& text) {
    if (std::FILE* f = std::fopen(said.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
  };
  // The import with the window's allocation `fail_at` failing (0: none).
  auto import_aimed = [&](int64_t fail_at) {
    load_calls::loads = 0;
    load_calls::load = c.load;
    load_calls::call = c.call;
    load_calls::fail_at = fail_at;
    load_calls::counted = 0;
    load_calls::made = false;
    return import(path, 0);
  };
  constexpr int kNotMade = 9;  // the fault was not made (past the window's last allocation)
  const int rc = in_child([&] {
    CoInitialize(nullptr);
    if (import(path, 0).status != 0) return 1;
    // The window's allocations, and the drawings the first two loads named.
    const Outcome sound = import_aimed(0);
    const int64_t count = load_calls::counted;
    const std::string loads = std::string(load_calls::names[0]) + " " + load_calls::names[1];
    if (sound.status != 0 || loads != "OVL.VGD OVL-1.VGD" || count == 0) {
      say("the sound import: status " + std::to_string(sound.status) + ", loads " + loads + ", " +
          std::to_string(count) + " allocations in the window");
      return 2;
    }
    std::string wrong;
    int made = 0;
    for (int64_t n = 1; n <= count; ++n) {
      const int point = in_child([&] {
        const Outcome o = import_aimed(n);
        if (!load_calls::made) return kNotMade;
        char member[256] = "";
        int32_t why = 0;
        const bool member_failed = VortagraphMemberFailure(member, sizeof member, &why) == 1;
        const vghost::Cause machine = vghost::machine_cause();
        if (o.rcode == 0 && !member_failed &&
            (o.status == 0 || o.message.find("out of memory") != std::string::npos) &&
            (machine.exit == vghost::kExitOk || machine.words.rfind("out of memory", 0) == 0))
          return 0;
        say("status " + std::to_string(o.status) + ", load status " + std::to_string(o.rcode) +
            (member_failed ? ", member " + std::string(member) + " failed" : std::string()) + ": \"" + o.message +
            "\"; the machine's cause: \"" + machine.words + "\"");
        return 1;
      });
      made += point == 0 || point == 1;
      if (point != 0 && point != kNotMade)
        wrong += "allocation " + std::to_string(n) + " of " + std::to_string(count) + ": exit " +
                 std::to_string(point) + ": " + vgsupport::read_file(said) + "\n";
    }
    if (made == 0) wrong += "no fault was made in the window\n";
    say(wrong);
    return wrong.empty() ? 0 : 3;
  });
  EXPECT_EQ(rc, 0) << vgsupport::read_file(said);
}

INSTANTIATE_TEST_SUITE_P(
    StoreMemory, EveryAllocationOfTheStoresCallsInALoadThatFailsIsSaidAsMemory,
    ::testing::Values(LoadCallCase{"DrawingsAttributes", StoreCall::Attributes, 1},
                      LoadCallCase{"DrawingsInformationPacket", StoreCall::InformationPacket, 1},
                      LoadCallCase{"DrawingsFileAttributes", StoreCall::FileAttributes, 1},
                      LoadCallCase{"MembersAttributes", StoreCall::Attributes, 2},
                      LoadCallCase{"MembersInformationPacket", StoreCall::InformationPacket, 2},
                      LoadCallCase{"MembersFileAttributes", StoreCall::FileAttributes, 2}),
    [](const ::testing::TestParamInfo<LoadCallCase>& p) { return std::string(p.param.name); });

// The steps of the version look-up, each swept in a test of its own: the
// store's module found through the settings, then its version read from the
// module.
enum class LookUpStep { ModulePath, ModuleVersion };

// The points of each step's sweep.
constexpr int64_t kLookUpPoints = 12;

class VersionLookUpOutOfMemoryIsSaidAsMemory : public StoreMemory,
                                               public ::testing::WithParamInterface<LookUpStep> {};

// The version of the store, looked up afresh (the first look-up of a
// process), with an allocation that throws at points spread over a step of
// it: the server's version is answered, or memory is (VGSV_NOMEM, the
// memory-full flag raised), or the exception goes up to the kernel entry's
// guard; never the old version the look-up falls back to, which the data
// manager refuses as a server it cannot work with (the volume "cannot be
// reached").
TEST_P(VersionLookUpOutOfMemoryIsSaidAsMemory, InTheStep) {
  auto ask = [](int32_t* typ, int32_t* ver, int32_t* rev) {
    (void)C_subcore_msgflg(9);
    return C_com_ctl_getsvtp2("VGLOCAL", typ, ver, rev);
  };
  // The allocations of the whole look-up, and of its first step alone, each
  // in a fresh child.
  const std::string counted = home_ + "/counted";
  auto count_in_child = [&](const std::function<bool()>& body) -> int64_t {
    EXPECT_EQ(in_child([&] {
                CoInitialize(nullptr);
                const int64_t before = vgtest::allocation_count();
                if (!body()) return 1;
                std::FILE* f = std::fopen(counted.c_str(), "w");
                std::fprintf(f, "%lld", static_cast<long long>(vgtest::allocation_count() - before));
                std::fclose(f);
                return 0;
              }),
              0);
    return std::atoll(vgsupport::read_file(counted).c_str());
  };
  const int64_t count = count_in_child([&] {
    int32_t typ = 0, ver = 0, rev = 0;
    return ask(&typ, &ver, &rev) == 0 && typ == 13 && ver == 5 && rev == 21;
  });
  const int64_t path_count = count_in_child([] {
    char path[512];
    return S_utl_GetComponentPath("PkLIO.DwgC", path) == 0;
  });
  ASSERT_FALSE(HasFailure());
  ASSERT_GT(path_count, 0);
  ASSERT_GT(count, path_count);
  const bool first = GetParam() == LookUpStep::ModulePath;
  for (const int64_t n : vgtest::spread_points(first ? 1 : path_count + 1, first ? path_count : count,
                                               kLookUpPoints)) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count) + " (the module's path: " +
                 std::to_string(path_count) + ")");
    const int rc = in_child([&] {
      CoInitialize(nullptr);
      int32_t typ = 0, ver = 0, rev = 0;
      vgtest::fail_allocation(n);
      int32_t st = 0;
      try {
        st = ask(&typ, &ver, &rev);
      } catch (const std::bad_alloc&) {
        return 0;
      }
      vgtest::clear_allocation_fault();
      if (st == VGSV_NOMEM) return C_subcore_msgflg(5) == 1 ? 0 : 1;
      return st == 0 && typ == 13 && ver == 5 && rev == 21 ? 0 : 10 + ver;
    });
    EXPECT_EQ(rc, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(StoreMemory, VersionLookUpOutOfMemoryIsSaidAsMemory,
                         ::testing::Values(LookUpStep::ModulePath, LookUpStep::ModuleVersion),
                         [](const ::testing::TestParamInfo<LookUpStep>& p) {
                           return p.param == LookUpStep::ModulePath ? "ModulePath" : "ModuleVersion";
                         });

// ---- loading the modules ------------------------------------------------------------

// Loading a module the host loads (the importer, the kernel library, the
// local store) makes no C++ allocation: one in a static initializer that ran
// out of memory would end the host (an exception cannot leave the loader).
// (The dynamic loader's own allocations are its to fail, and dlopen then
// fails.)
TEST(ModuleLoad, AllocatesNothing) {
  for (const char* module : {"libZWKQDIMPORT1.so", "libVortagraph.so", "libPkLIO.so"}) {
    SCOPED_TRACE(module);
    const std::string path = kBin + "/" + module;
    const int rc = in_child([&] {
      const int64_t before = vgtest::new_allocation_count();
      if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) return 1;
      return vgtest::new_allocation_count() == before ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
  }
}

// ---- what a fault leaves behind ---------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
bool leaks_found() { return __lsan_do_recoverable_leak_check() != 0; }
#endif

// The steps whose faults are checked for what they leave behind, each in a
// test of its own.
enum class StepKind { HostName, StoreAttributes, DriveCheck, SystemFileList, StrokeFont };

// A step that allocates: its run (a status, 0 when it went well) and the
// release of what it keeps when it goes well (caches, a font).
struct Step {
  std::function<int32_t()> run;
  std::function<void()> release;
};

// The points of each step's sweep.
[[maybe_unused]] constexpr int64_t kStepPoints = 12;  // used only with LeakSanitizer

// The exit status of a child whose fault was never made (its point was past
// the step's last allocation in that process).
[[maybe_unused]] constexpr int kNoFault = 3;

class AFaultLeavesNothingBehind : public StoreMemory, public ::testing::WithParamInterface<StepKind> {
 protected:
  // The step of the test, what it needs set up first.
  Step step() {
    switch (GetParam()) {
      case StepKind::HostName:
        return {[] { return CHostNameStr("VGLOCAL, the local store").IsInvalid(); }, [] {}};
      case StepKind::StoreAttributes:
        drawing("A.VGD", "--lines 2");
        return {[this] { return C_com_dwg_c_attr("VGLOCAL", "C:\\DWG", "A.VGD", 1, passwd_, at_); },
                [] { C_com_ReleaseDwgCItf("VGLOCAL"); }};
      case StepKind::DriveCheck:
        device_.drvpath = drive_;
        return {[this] { return C_com_gfl_devcheck("VGLOCAL", &device_); }, [] { C_com_ReleaseGflItf("VGLOCAL"); }};
      case StepKind::SystemFileList: {
        // A long list of the system files imports made.
        char ledger[4096];
        EXPECT_EQ(vgw_host_path("C:\\vgimport_temp\\vgraph.own", ledger, sizeof ledger), 0u);
        ledger_ = ledger;
        return {[this] {
                  const std::string folder = ledger_.substr(0, ledger_.find_last_of('/'));
                  (void)mkdir(folder.c_str(), 0700);  // the last close removes it
                  std::FILE* f = std::fopen(ledger_.c_str(), "w");
                  if (f == nullptr) return int32_t(1);
                  for (int i = 0; i < 200; ++i) std::fprintf(f, "C:\\GONE\\FILE%d.SYS\r\n", i);
                  std::fclose(f);
                  return QDIMPORT_creat_vgraph() == 1 ? 0 : 1;
                },
                [] { (void)QDIMPORT_delete_vgraph(); }};
      }
      case StepKind::StrokeFont: {
        const std::string fonts = home_ + "/f";
        EXPECT_EQ(vgsupport::run_shell("mkdir -p '" + fonts + "/kst'"), 0);
        EXPECT_TRUE(kstfx::write_set(fonts + "/kst"));
        setenv("VG_DRIVE_F", fonts.c_str(), 1);
        return {[this] { return NLS_ninit_ReadKSTFont(&slot_, "F:\\kst"); },
                [this] {
                  (void)stclse_(&slot_.data.kst.waptr);
                  C_subcore_free(slot_.data.kst.kst_data);
                  slot_ = _DT_FONT{};
                }};
      }
    }
    return {};
  }

  char passwd_[9] = {}, at_[3] = {};
  char drive_[4] = "C:\\";
  TAG_VGSV_DEVCHK device_{};
  std::string ledger_;
  _DT_FONT slot_{};
};

// The step with an allocation that throws at points spread over it, each
// in a child: the step fails or goes on, then runs soundly, and nothing the
// faulted run allocated is left. Each child runs the step once soundly
// first, so that what the process keeps for good (the settings read, the
// store's module loaded) is not among the step's points. A sound run is
// checked for leaks once, in the child that counts the allocations; a
// faulted child only where its fault was made.
TEST_P(AFaultLeavesNothingBehind, InTheStep) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs LeakSanitizer (the sanitizer build)";
#else
  const Step s = step();
  ASSERT_FALSE(HasFailure());
  auto warm = [&] {
    CoInitialize(nullptr);
    if (s.run() != 0) return false;
    s.release();
    return true;
  };
  const std::string counted = home_ + "/counted";
  ASSERT_EQ(in_child([&] {
              if (!warm()) return 1;
              const int64_t before = vgtest::allocation_count();
              if (s.run() != 0) return 1;
              std::FILE* f = std::fopen(counted.c_str(), "w");
              std::fprintf(f, "%lld", static_cast<long long>(vgtest::allocation_count() - before));
              std::fclose(f);
              s.release();
              return leaks_found() ? 2 : 0;
            }),
            0);
  const int64_t count = std::atoll(vgsupport::read_file(counted).c_str());
  ASSERT_GT(count, 0);
  int faulted = 0;
  for (const int64_t n : vgtest::spread_points(1, count, kStepPoints)) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    const int rc = in_child([&] {
      if (!warm()) return 1;
      vgtest::fail_allocation(n);
      try {
        if (s.run() == 0) s.release();
      } catch (const std::bad_alloc&) {
      }
      const bool made = !vgtest::allocation_fault_pending();
      vgtest::clear_allocation_fault();
      if (s.run() != 0) return 1;
      s.release();
      if (!made) return kNoFault;
      return leaks_found() ? 2 : 0;
    });
    EXPECT_TRUE(rc == 0 || rc == kNoFault) << "exit " << rc;
    faulted += rc == 0;
  }
  EXPECT_GT(faulted, 0) << "no fault was made in the step";
#endif
}

INSTANTIATE_TEST_SUITE_P(StoreMemory, AFaultLeavesNothingBehind,
                         ::testing::Values(StepKind::HostName, StepKind::StoreAttributes, StepKind::DriveCheck,
                                           StepKind::SystemFileList, StepKind::StrokeFont),
                         [](const ::testing::TestParamInfo<StepKind>& p) {
                           switch (p.param) {
                             case StepKind::HostName: return "HostName";
                             case StepKind::StoreAttributes: return "StoreAttributes";
                             case StepKind::DriveCheck: return "DriveCheck";
                             case StepKind::SystemFileList: return "SystemFileList";
                             case StepKind::StrokeFont: return "StrokeFont";
                           }
                           return "Unknown";
                         });

}  // namespace
