// Memory that runs out where the import meets the drawing store and its
// version look-up, and what an allocation that throws leaves behind.
//
// The drawing store answers memory that ran out (a class factory whose
// nothrow allocation answered null, a version look-up that could not read
// the module) as memory, never as the drawing's or the volume's fault; the
// import then says out of memory. An allocation that throws anywhere in
// the store's calls or the font start-up frees what was allocated before
// it: each case runs once in a child process with the fault at one of its
// allocations, then soundly, and LeakSanitizer finds nothing left.
//
// Every faulted step runs in a child forked from this process, which itself
// never imports nor makes the store's calls (the kernel and the store cache
// their first answers for the process).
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
#include "com/combase.h"
#include "hostmodel.h"
#include "kzinit.h"
#include "kst_fixture.h"
#include "nls_ninit.h"
#include "nls_strk.h"
#include "pkitf.h"
#include "storeclient/comclnt.h"
#include "subcore.h"
#include "vgsvstat.h"
#include "vgtest_env.h"
#include "vortagraph.h"
#include "win/paths.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
extern "C" int32_t VortagraphLoadFailure(int32_t* rcode, int32_t* status);

namespace {

const std::string kBin = VG_BIN_DIR;

// Runs body in a forked child; its exit status, or 128 + the signal that
// ended it.
int in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int rc = 99;  // the body threw: the child must never go back into the test
    try {
      rc = body();
    } catch (...) {
    }
    _exit(rc);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

class StoreMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("memory.");
    ASSERT_FALSE(home_.empty());
    drive_c_ = vgsupport::make_drive_c(home_);
    // Registered by another process: this one never opens the settings
    // store, whose connection a child would otherwise inherit and drop.
    ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kBin + "/libPkLIO.so >/dev/null 2>&1"), 0);
  }
  void TearDown() override {
    if (!home_.empty()) vgsupport::remove_tree(home_);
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

// A class factory of the drawing store whose nothrow allocation answers
// null (the object, its factory, the object it aggregates) in the import's
// first open: the open fails on memory, the fault recorded, and the store's
// status ("no attributes": not a drafting file) is not kept as the load's.
// Every nothrow allocation of a first import is visited; one that fails the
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
  for (int64_t n = 1; n <= count; ++n) {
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

// The version of the store, looked up afresh (the first look-up of a
// process), with an allocation that throws at each of its points: the
// server's version is answered, or memory is (VGSV_NOMEM, the memory-full
// flag raised), or the exception goes up to the kernel entry's guard; never
// the old version the look-up falls back to, which the data manager refuses
// as a server it cannot work with (the volume "cannot be reached").
TEST_F(StoreMemory, VersionLookUpOutOfMemoryIsSaidAsMemory) {
  const std::string counted = home_ + "/counted";
  auto ask = [](int32_t* typ, int32_t* ver, int32_t* rev) {
    (void)C_subcore_msgflg(9);
    return C_com_ctl_getsvtp2("VGLOCAL", typ, ver, rev);
  };
  ASSERT_EQ(in_child([&] {
              CoInitialize(nullptr);
              int32_t typ = 0, ver = 0, rev = 0;
              const int64_t before = vgtest::allocation_count();
              if (ask(&typ, &ver, &rev) != 0 || typ != 13 || ver != 5 || rev != 21) return 1;
              std::FILE* f = std::fopen(counted.c_str(), "w");
              std::fprintf(f, "%lld", static_cast<long long>(vgtest::allocation_count() - before));
              std::fclose(f);
              return 0;
            }),
            0);
  const int64_t count = std::atoll(vgsupport::read_file(counted).c_str());
  ASSERT_GT(count, 0);
  for (int64_t n = 1; n <= count; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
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

// ---- loading the modules ------------------------------------------------------------

// Loading a module the host loads (the importer, the kernel library, the
// local store) makes no allocation: one in a static initializer that ran out
// of memory would end the host (an exception cannot leave the loader).
TEST(ModuleLoad, AllocatesNothing) {
  for (const char* module : {"libZWKQDIMPORT1.so", "libVortagraph.so", "libPkLIO.so"}) {
    SCOPED_TRACE(module);
    const std::string path = kBin + "/" + module;
    const int rc = in_child([&] {
      const int64_t before = vgtest::allocation_count();
      if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) return 1;
      return vgtest::allocation_count() == before ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
  }
}

// ---- what a fault leaves behind ---------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
bool leaks_found() { return __lsan_do_recoverable_leak_check() != 0; }
#endif

// A step that allocates: its run (a status, 0 when it went well), the
// release of what it keeps when it goes well (caches, a font), and whether
// every one of its allocations is a point of its own (else a dozen spread
// over them: a step whose allocation at risk comes before all of them).
struct Step {
  const char* what;
  std::function<int32_t()> run;
  std::function<void()> release;
  bool every_point = true;
};

// Each step with an allocation that throws at each of its points in turn, in
// a child: the step fails or goes on, then runs soundly, and nothing the
// faulted run allocated is left. Each child runs the step once soundly
// first, so that what the process keeps for good (the settings read, the
// store's module loaded) is not among the step's points.
TEST_F(StoreMemory, AFaultLeavesNothingBehind) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs LeakSanitizer (the sanitizer build)";
#else
  drawing("A.VGD", "--lines 2");
  const std::string fonts = home_ + "/f";
  ASSERT_EQ(vgsupport::run_shell("mkdir -p '" + fonts + "/kst'"), 0);
  ASSERT_TRUE(kstfx::write_set(fonts + "/kst"));
  setenv("VG_DRIVE_F", fonts.c_str(), 1);
  char passwd[9] = {}, at[3] = {};
  _DT_FONT slot{};
  TAG_VGSV_DEVCHK device{};
  char drive[] = "C:\\";
  device.drvpath = drive;
  char ledger[4096];
  ASSERT_EQ(vgw_host_path("C:\\vgimport_temp\\vgraph.own", ledger, sizeof ledger), 0u);
  const std::string ledger_folder = std::string(ledger).substr(0, std::string(ledger).find_last_of('/'));
  const std::vector<Step> steps = {
      {"a host name", [] { return CHostNameStr("VGLOCAL, the local store").IsInvalid(); }, [] {}},
      {"the drawing store's attributes of a drawing",
       [&] { return C_com_dwg_c_attr("VGLOCAL", "C:\\DWG", "A.VGD", 1, passwd, at); },
       [] { C_com_ReleaseDwgCItf("VGLOCAL"); }},
      {"the drawing store's check of a drive", [&] { return C_com_gfl_devcheck("VGLOCAL", &device); },
       [] { C_com_ReleaseGflItf("VGLOCAL"); }},
      {"the list of the system files imports made (a long one)",
       [&] {
         (void)mkdir(ledger_folder.c_str(), 0700);  // the last close removes it
         std::FILE* f = std::fopen(ledger, "w");
         if (f == nullptr) return int32_t(1);
         for (int i = 0; i < 200; ++i) std::fprintf(f, "C:\\GONE\\FILE%d.SYS\r\n", i);
         std::fclose(f);
         return QDIMPORT_creat_vgraph() == 1 ? 0 : 1;
       },
       [] { (void)QDIMPORT_delete_vgraph(); }, false},
      {"the stroke font's read", [&] { return NLS_ninit_ReadKSTFont(&slot, "F:\\kst"); },
       [&] {
         (void)stclse_(&slot.data.kst.waptr);
         C_subcore_free(slot.data.kst.kst_data);
         slot = _DT_FONT{};
       },
       false},
  };
  const std::string counted = home_ + "/counted";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    auto warm = [&] {
      CoInitialize(nullptr);
      if (step.run() != 0) return false;
      step.release();
      return true;
    };
    ASSERT_EQ(in_child([&] {
                if (!warm()) return 1;
                const int64_t before = vgtest::allocation_count();
                if (step.run() != 0) return 1;
                std::FILE* f = std::fopen(counted.c_str(), "w");
                std::fprintf(f, "%lld", static_cast<long long>(vgtest::allocation_count() - before));
                std::fclose(f);
                step.release();
                return leaks_found() ? 2 : 0;
              }),
              0);
    const int64_t count = std::atoll(vgsupport::read_file(counted).c_str());
    ASSERT_GT(count, 0);
    const int64_t stride = step.every_point ? 1 : std::max<int64_t>(1, count / 12);
    for (int64_t n = 1; n <= count; n += stride) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
      EXPECT_EQ(in_child([&] {
                  if (!warm()) return 1;
                  vgtest::fail_allocation(n);
                  try {
                    if (step.run() == 0) step.release();
                  } catch (const std::bad_alloc&) {
                  }
                  vgtest::clear_allocation_fault();
                  if (step.run() != 0) return 1;
                  step.release();
                  return leaks_found() ? 2 : 0;
                }),
                0);
    }
  }
#endif
}

}  // namespace
