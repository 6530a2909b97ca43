// The plug-in and the kernel over the life of a host process: a host that
// imports many drawings one after the other through the plug-in's entries
// (class factory, ImportFile) must get from each exactly what a fresh
// process gets, also after an import that ran out of memory anywhere in its
// open or its view walk, and the plug-in's C entries never let an exception
// out.
//
// The test main puts the kernel's data back between tests, which would hide
// state that one import leaves for the next; so every import here runs in a
// child forked from this process, which itself never imports: each child
// starts as a fresh process does, and its imports follow each other with
// nothing put back between them. The records a fresh process gets come from
// a child that imports each drawing first.
//
// Faults: the program carries the allocation fault hook (alloc_faults.h)
// for C++ allocations, and the kernel's allocator has its own
// (vgk_subcore_fail_after). The program is linked with the kernel's
// allocator, the entries that start each phase of an import and the steps
// of the kernel's start-up wrapped (-Wl,--wrap, see CMakeLists.txt), so
// that a child counts the kernel's allocations and notes where each phase
// of its first import starts and where each step of its start-up ends.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "alloc_faults.h"
#include "child.h"
#include "cfinfo.h"
#include "cfrec.h"
#include "com/combase.h"
#include "drfprm.h"
#include "dwgfile.h"
#include "hostmodel.h"
#include "kzinit.h"
#include "nls_ninit.h"
#include "qdimport.h"
#include "registrar.h"
#include "report.h"
#include "win/registry.h"
#include "subcore.h"
#include "sysfile.h"
#include "sysfiles.h"
#include "win/machinefault.h"
#include "vgtest_env.h"
#include "vortagraph.h"
#include "test_paths.h"

struct VGK_TIFF_CALLS;  // the TIFF library's calls (kernel/raster/tifflib.h)
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
extern "C" HRESULT DllCanUnloadNow();
extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();
extern "C" int32_t VortagraphNotDrawn(int32_t* counts, int32_t n);

namespace {

using vgsupport::read_file;

const std::string kBin = VG_BIN_DIR;

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The exit status of a child whose body ended well but that left memory
// unreachable: the leak checker's report went to standard error.
constexpr int kLeaked = vgsupport::kChildLeaked;

// Set in a child whose body found nothing a leak could come from (an armed
// fault that was never made: its imports were sound ones, which a child of
// their own checks).
bool no_leak_to_check = false;

// Runs body in a forked child (vgsupport::in_child), its leaks checked
// unless no_leak_to_check.
int in_child(const std::function<int()>& body) { return vgsupport::in_child(body, !no_leak_to_check); }

// Where a fault is injected into an import.
enum class Fault {
  none,
  thrown,       // a C++ allocation throws std::bad_alloc
  nothrow_null, // a C++ nothrow allocation answers null
  kernel_null   // the kernel's allocator answers null
};

// The kernel allocator's allocations made so far (C_subcore_malloc and
// C_subcore_realloc, wrapped below).
int64_t kernel_allocations = 0;

// The allocations of the fault's kind made so far.
int64_t allocations(Fault f) {
  if (f == Fault::thrown) return vgtest::allocation_count();
  if (f == Fault::nothrow_null) return vgtest::nothrow_allocation_count();
  return kernel_allocations;
}

// The phases of an import, in the order they start. The open is cut in two
// by the kernel's start-up, which the first open of a process runs.
enum Phase { kOpen, kStartUp, kLoad, kViewWalk, kClose, kPhases };
const char* const kPhaseNames[kPhases] = {"open", "start-up", "open after the start-up", "view walk", "close"};

// The steps of the kernel's start-up that the marks note the end of (its
// system files read, the drafting parameters preset, the data manager
// started, its system files read and its work volume found, the system
// files set up, the language and font start-up, the drawing-file extension
// handed over): eight in a start-up, some also run inside another.
constexpr int kStartUpSteps = 8;
constexpr int kMaxStartUpSteps = 16;

// Where the phases of an import start, and where the steps of its start-up
// end, in allocations of one kind from the import's start (-1: not
// reached); noted by the wrapped entries while an import is marked. (Fixed
// arrays: the marks allocate nothing.)
struct PhaseMarks {
  Fault kind = Fault::none;
  int64_t from = 0;
  bool marking = false;
  int64_t at[kPhases] = {};
  int steps = 0;
  int64_t step_end[kMaxStartUpSteps] = {};
} phase_marks;

// Where the drawing's load and its raster's load start, where the
// raster's load ends and where the close turns to the work files and the
// model in an import (-1: not reached), noted as the phases are: the steps
// of a raster drawing's open and close.
struct RasterMarks {
  int64_t load = -1, raster = -1, raster_end = -1, work_files = -1;
} raster_marks;

void start_marking(Fault kind) {
  phase_marks = PhaseMarks{};
  raster_marks = RasterMarks{};
  phase_marks.kind = kind;
  phase_marks.from = allocations(kind);
  phase_marks.marking = true;
  std::fill(std::begin(phase_marks.at), std::end(phase_marks.at), -1);
  phase_marks.at[kOpen] = 0;
}

void mark(Phase p) {
  if (phase_marks.marking && phase_marks.at[p] < 0)
    phase_marks.at[p] = allocations(phase_marks.kind) - phase_marks.from;
}

void mark_raster(int64_t RasterMarks::*at) {
  if (phase_marks.marking && raster_marks.*at < 0)
    raster_marks.*at = allocations(phase_marks.kind) - phase_marks.from;
}

// Notes the end of a step of the start-up, while the start-up runs.
void mark_step_end() {
  PhaseMarks& m = phase_marks;
  if (m.marking && m.at[kStartUp] >= 0 && m.at[kLoad] < 0 && m.steps < kMaxStartUpSteps)
    m.step_end[m.steps++] = allocations(m.kind) - m.from;
}

}  // namespace

extern "C" {
void* __real_C_subcore_malloc(int32_t size);
void* __real_C_subcore_realloc(void* ptr, int32_t size);
int32_t __real_vgk_startup_run(_kz_convert* request);
int32_t __real_QDIMPORT_GetFirstView(_qdimport_view* view);
int32_t __real_QDIMPORT_CloseDraftFile(int32_t mno);

// Counted as the fault injection counts them: a negative size is refused
// before it.
void* __wrap_C_subcore_malloc(int32_t size) {
  if (size >= 0) ++kernel_allocations;
  return __real_C_subcore_malloc(size);
}
void* __wrap_C_subcore_realloc(void* ptr, int32_t size) {
  if (size >= 0) ++kernel_allocations;
  return __real_C_subcore_realloc(ptr, size);
}
int32_t __wrap_vgk_startup_run(_kz_convert* request) {
  mark(kStartUp);
  const int32_t rc = __real_vgk_startup_run(request);
  mark(kLoad);
  return rc;
}
int32_t __wrap_QDIMPORT_GetFirstView(_qdimport_view* view) {
  mark(kViewWalk);
  return __real_QDIMPORT_GetFirstView(view);
}
int32_t __wrap_QDIMPORT_CloseDraftFile(int32_t mno) {
  mark(kClose);
  return __real_QDIMPORT_CloseDraftFile(mno);
}

// The loads of a drawing and of its raster image, and the close of the
// import's work files.
int32_t __real_QDIMPORT_delete_stroktab(void);
int32_t __wrap_QDIMPORT_delete_stroktab(void) {
  mark_raster(&RasterMarks::work_files);
  return __real_QDIMPORT_delete_stroktab();
}
int32_t __real_KZ_QDDModel_CallModel(_kz_convert_file* cf);
int32_t __real_C_raster_rstrread(int32_t fsys, int32_t mno, const char* host, const char* vol, const char* group,
                                 const char* user, const char* dwgid);
int32_t __wrap_KZ_QDDModel_CallModel(_kz_convert_file* cf) {
  mark_raster(&RasterMarks::load);
  return __real_KZ_QDDModel_CallModel(cf);
}
int32_t __wrap_C_raster_rstrread(int32_t fsys, int32_t mno, const char* host, const char* vol, const char* group,
                                 const char* user, const char* dwgid) {
  mark_raster(&RasterMarks::raster);
  const int32_t rc = __real_C_raster_rstrread(fsys, mno, host, vol, group, user, dwgid);
  mark_raster(&RasterMarks::raster_end);
  return rc;
}

// The TIFF library's load: while fail_tiff_load is set, the next load runs
// with no descriptor to be had (the soft limit of open files at the lowest
// free one), as in a host that holds as many files as it may.
bool fail_tiff_load = false;
const VGK_TIFF_CALLS* __real__Z8vgk_tiffv(void);
const VGK_TIFF_CALLS* __wrap__Z8vgk_tiffv(void) {
  if (!fail_tiff_load) return __real__Z8vgk_tiffv();
  fail_tiff_load = false;
  rlimit was{};
  const int lowest = dup(STDIN_FILENO);
  if (lowest < 0 || getrlimit(RLIMIT_NOFILE, &was) != 0) std::abort();
  close(lowest);
  const rlimit none{rlim_t(lowest), was.rlim_max};
  if (setrlimit(RLIMIT_NOFILE, &none) != 0) std::abort();
  const VGK_TIFF_CALLS* calls = __real__Z8vgk_tiffv();
  if (setrlimit(RLIMIT_NOFILE, &was) != 0) std::abort();
  return calls;
}

// The steps of the start-up (KZ_Init_SysFile).
int32_t __real_CFU_init_ReadFileData(int32_t id);
void __real_C_vgprst(int32_t option, int32_t* status);
int32_t __real_IDMINI_idm_initial(void);
int32_t __real_CFU_init_InitSystemFile(int32_t id, const esys_db* table, int32_t count);
int32_t __real_NLS_ninit_SystemInitialize(void);
int32_t __real_C_drm_cfsext_os(const char* s);
int32_t __real_IDMINI_idm_cfinfo_cfgwvol(void);

int32_t __wrap_CFU_init_ReadFileData(int32_t id) {
  const int32_t rc = __real_CFU_init_ReadFileData(id);
  mark_step_end();
  return rc;
}
void __wrap_C_vgprst(int32_t option, int32_t* status) {
  __real_C_vgprst(option, status);
  mark_step_end();
}
int32_t __wrap_IDMINI_idm_initial(void) {
  const int32_t rc = __real_IDMINI_idm_initial();
  mark_step_end();
  return rc;
}
int32_t __wrap_CFU_init_InitSystemFile(int32_t id, const esys_db* table, int32_t count) {
  const int32_t rc = __real_CFU_init_InitSystemFile(id, table, count);
  mark_step_end();
  return rc;
}
int32_t __wrap_NLS_ninit_SystemInitialize(void) {
  const int32_t rc = __real_NLS_ninit_SystemInitialize();
  mark_step_end();
  return rc;
}
int32_t __wrap_C_drm_cfsext_os(const char* s) {
  const int32_t rc = __real_C_drm_cfsext_os(s);
  mark_step_end();
  return rc;
}
int32_t __wrap_IDMINI_idm_cfinfo_cfgwvol(void) {
  const int32_t rc = __real_IDMINI_idm_cfinfo_cfgwvol();
  mark_step_end();
  return rc;
}
}

namespace {

// Arms the fault at the nth allocation of its kind from now (0: none).
void arm(Fault f, int64_t nth) {
  if (nth <= 0) return;
  if (f == Fault::thrown) vgtest::fail_allocation(nth);
  if (f == Fault::nothrow_null) vgtest::fail_nothrow_allocation(nth);
  if (f == Fault::kernel_null) vgk_subcore_fail_after(int32_t(nth));
}

// Disarms the fault; whether it was made.
bool disarm(Fault f) {
  switch (f) {
    case Fault::none: return false;
    case Fault::thrown:
    case Fault::nothrow_null: {
      const bool made = !vgtest::allocation_fault_pending();
      vgtest::clear_allocation_fault();
      return made;
    }
    case Fault::kernel_null:
      vgk_subcore_fail_after(0);
      return C_subcore_msgflg(5) == 1;  // memory-full: raised only by a failed allocation
  }
  return false;
}

// What one import said of its fault: whether it was made, the
// allocations of the fault's kind the import made, where each phase
// started (-1: not reached) and where each step of the start-up ended.
struct FaultReport {
  bool made = false;
  int64_t allocations = 0;
  int64_t phase_at[kPhases] = {};
  std::vector<int64_t> startup_step_end;
  RasterMarks raster;
};

// One import through the plug-in's entries as a host makes it: a new
// importer object from the class factory, ImportFile with the stand-in
// host's objects; the fault, when one is given, armed across these calls
// at their nth allocation of its kind (0: counted but not armed), and what
// came of it in *report. The host's dump of the import (what it received,
// the elements left undrawn, the result), after a first line with
// ImportFile's HRESULT.
std::string import(const std::string& path, const std::string& spool_dir, Fault fault = Fault::none,
                   int64_t nth = 0, FaultReport* report = nullptr) {
  vghost::Recorder rec;
  rec.keep_records(true, spool_dir);
  IUnknown* app = vghost::create_application(&rec, false);
  IUnknown* result = vghost::create_result(&rec);
  const std::u16string wide(path.begin(), path.end());
  BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));

  if (report) start_marking(fault);
  arm(fault, nth);
  IClassFactory* factory = nullptr;
  ILM_Importer* importer = nullptr;
  HRESULT hr = DllGetClassObject(vortagraph::CLSID_VortagraphImpl, IID_IClassFactory,
                                 reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr)) {
    hr = factory->CreateInstance(nullptr, IID_ILM_Importer, reinterpret_cast<void**>(&importer));
    factory->Release();
  }
  if (SUCCEEDED(hr)) {
    hr = importer->ImportFile(name, app, result);
    importer->Release();
  }
  const bool fault_made = disarm(fault);
  if (report) {
    phase_marks.marking = false;
    report->made = fault_made;
    report->allocations = allocations(fault) - phase_marks.from;
    std::copy(std::begin(phase_marks.at), std::end(phase_marks.at), report->phase_at);
    report->startup_step_end.assign(phase_marks.step_end, phase_marks.step_end + phase_marks.steps);
    report->raster = raster_marks;
  }

  SysFreeString(name);
  app->Release();
  result->Release();
  int32_t counts[4] = {};
  if (VortagraphNotDrawn(counts, 4) > 0) rec.not_drawn = {counts[0], counts[1], counts[2], counts[3]};

  char head[64];
  std::snprintf(head, sizeof head, "ImportFile 0x%08" PRIX32 "\n", static_cast<uint32_t>(hr));
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (!out) return "no memory for the dump\n";
  const bool written = vghost::write_dump(rec, out);
  std::fclose(out);
  std::string dump = std::string(head) + (written ? text : "the dump could not be written\n");
  std::free(text);
  return dump;
}

// Where two dumps part: "" when they are the same, else the first line
// that differs in each and their lengths in lines (a dump runs to thousands
// of lines).
std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
  size_t at = 0, line = 1;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    if (got[at] == '\n') ++line;
    ++at;
  }
  auto line_at = [&](const std::string& s) {
    const size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
    return s.substr(from, s.find('\n', from) - from);
  };
  return "line " + std::to_string(line) + " is \"" + line_at(got) + "\" in place of \"" + line_at(want) +
         "\" (" + std::to_string(lines(got)) + " lines in place of " + std::to_string(lines(want)) + ")";
}

// Whether a dump is of an import that failed (the importer said so, or
// ImportFile returned a failure).
bool failed(const std::string& dump) {
  return dump.rfind("ImportFile 0x00000000\n", 0) != 0 || dump.find("\nRESULT 1 ") != std::string::npos;
}

class HostProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    vgsupport::clear_drive_settings();
    dir_ = vgsupport::make_temp_dir("process.");
    ASSERT_FALSE(dir_.empty());
    setenv("VG_HOME", (dir_ + "/home").c_str(), 1);
    ASSERT_EQ(vgsupport::run_shell("mkdir -p '" + dir_ + "/home' '" + dir_ + "/out'"), 0);
    ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kBin + "/libPkLIO.so >/dev/null 2>&1"), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) vgsupport::remove_tree(dir_);
  }

  // Writes a drawing with mkdrawing; its path.
  std::string drawing(const std::string& name, const std::string& args) {
    const std::string path = dir_ + "/" + name;
    EXPECT_EQ(vgsupport::run_shell(kBin + "/mkdrawing " + args + " '" + path + "' >/dev/null 2>&1"), 0) << name;
    return path;
  }

  // Imports the drawings one after the other in one fresh process, the
  // fault armed at the nth allocation of its kind in the first import (0:
  // counted but not armed), what came of it in *report; the dumps, in order
  // ("" for an import the process never made).
  std::vector<std::string> imports_in_child(const std::vector<std::string>& paths, Fault fault = Fault::none,
                                            int64_t nth = 0, FaultReport* report = nullptr) {
    const std::string out = dir_ + "/out/";
    for (size_t i = 0; i < paths.size(); ++i) std::remove((out + std::to_string(i)).c_str());
    std::remove((out + "report").c_str());
    const int rc = in_child([&] {
      if (CoInitialize(nullptr) != S_OK) return 2;
      FaultReport first;
      for (size_t i = 0; i < paths.size(); ++i)
        write_text(out + std::to_string(i), i == 0 ? import(paths[i], dir_, fault, nth, &first)
                                                   : import(paths[i], dir_));
      std::string words = std::to_string(first.made) + " " + std::to_string(first.allocations);
      for (const int64_t at : first.phase_at) words += " " + std::to_string(at);
      words += " " + std::to_string(first.startup_step_end.size());
      for (const int64_t end : first.startup_step_end) words += " " + std::to_string(end);
      write_text(out + "report", words);
      no_leak_to_check = nth > 0 && !first.made;
      return 0;
    });
    EXPECT_EQ(rc, 0) << (rc == kLeaked ? "the host process left memory unreachable (the leak checker's report "
                                         "is above)"
                                       : "the host process did not end normally");
    if (report) {
      std::istringstream words(read_file(out + "report"));
      words >> report->made >> report->allocations;
      for (int64_t& at : report->phase_at) words >> at;
      size_t steps = 0;
      words >> steps;
      report->startup_step_end.assign(steps, 0);
      for (int64_t& end : report->startup_step_end) words >> end;
      EXPECT_TRUE(words) << "the host process did not say what came of its first import";
    }
    std::vector<std::string> dumps;
    for (size_t i = 0; i < paths.size(); ++i) dumps.push_back(read_file(out + std::to_string(i)));
    return dumps;
  }

  // What a fresh process gets from each drawing.
  std::vector<std::string> fresh(const std::vector<std::string>& paths) {
    std::vector<std::string> dumps;
    for (const std::string& p : paths) dumps.push_back(imports_in_child({p}).at(0));
    return dumps;
  }

  std::string dir_;
};

// A text drawing, so that a start-up that left out the fonts shows.
void expect_sound_text(const std::string& dump) {
  ASSERT_FALSE(failed(dump)) << dump;
  EXPECT_NE(dump.find("\nSEG "), std::string::npos) << dump;
}

}  // namespace

// Many drawings, each imported several times, in one process: every import
// gets what a fresh process gets.
TEST_F(HostProcess, ManyImportsInOneProcessEachGetWhatAFreshProcessGets) {
  const std::vector<std::string> kinds = {drawing("NOTES.VGD", "--notes"), drawing("KANJI.VGD", "--texts 1"),
                                          drawing("SAMPLE.VGD", ""), drawing("ASSY.VGD", "--overlay 2")};
  const std::vector<std::string> once = fresh(kinds);
  for (size_t i = 0; i < 2; ++i) expect_sound_text(once[i]);
  std::vector<std::string> paths;
  for (int round = 0; round < 3; ++round) paths.insert(paths.end(), kinds.begin(), kinds.end());
  const std::vector<std::string> got = imports_in_child(paths);
  for (size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(difference(got[i], once[i % kinds.size()]), "") << "import " << i + 1;
}

// The elements left undrawn are counted per import: a drawing without any
// after one with a raster image says none.
TEST_F(HostProcess, UndrawnElementsAreCountedPerImport) {
  const std::string raster = drawing("RASTER.VGD", "--raster scanner");
  const std::string plain = drawing("SAMPLE.VGD", "");
  const std::vector<std::string> once = fresh({raster, plain});
  ASSERT_NE(once[0].find("\nNOTDRAWN 1 0 0 1 0\n"), std::string::npos) << once[0];
  ASSERT_EQ(once[1].find("NOTDRAWN"), std::string::npos) << once[1];
  const std::vector<std::string> got = imports_in_child({raster, plain, raster});
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(difference(got[i], once[i % 2]), "") << "import " << i + 1;
}

// A work file that could not be made is said for the load that failed on
// it: every load starts with none noted, the load of an overlay member as
// much as the open's.
TEST_F(HostProcess, EachLoadStartsWithNoWorkFileFailureNoted) {
  const std::string parent = drawing("ASSY.VGD", "--overlay 2");
  const int rc = in_child([&] {
    if (CoInitialize(nullptr) != S_OK) return 2;
    int32_t index = 0, count = 0;
    drawinginfo info{};
    if (QDIMPORT_OpenDraftFile(parent.c_str(), &index, &count, &info) != 1) return 3;
    SYS_workfile_failed("C:\\EARLIER", EACCES);  // noted before the member's load
    int32_t next = 0;
    const bool loaded = QDIMPORT_GetNextDrawing(parent.c_str(), index, &next, &info) == 1;
    const bool stale = QDIMPORT_GetWorkFileFailure(nullptr, 0, nullptr) == 1;
    (void)QDIMPORT_CloseDraftFile(index);
    return !loaded ? 4 : stale ? 5 : 0;
  });
  EXPECT_EQ(rc, 0) << "4: the member did not load; 5: the member's load said a failure noted before it";
}

// A library loaded on first use that could not be loaded for a cause that
// passes (the TIFF library, at a little-endian TIFF raster's load, while the
// process could open no more files) fails that import with that cause
// noted, and is loaded again at the next import of the same host process,
// which gets what a fresh process gets.
TEST_F(HostProcess, ALibraryThatCouldNotBeLoadedForAPassingCauseIsLoadedAtTheNextImport) {
  const std::string tiff = drawing("TIFF.VGD", "--little --raster tiff");
  const std::string once = fresh({tiff}).at(0);
  ASSERT_FALSE(failed(once)) << once;
  const std::string out = dir_ + "/out/";
  const int rc = in_child([&] {
    if (CoInitialize(nullptr) != S_OK) return 2;
    fail_tiff_load = true;
    write_text(out + "0", import(tiff, dir_));
    char words[512] = "";
    write_text(out + "cause", std::to_string(vgw_machine_fault(words, sizeof words)) + " " + words);
    if (fail_tiff_load) return 3;  // the library was never asked for
    write_text(out + "1", import(tiff, dir_));
    return 0;
  });
  ASSERT_EQ(rc, 0) << "3: the import did not load the TIFF library";
  EXPECT_TRUE(failed(read_file(out + "0"))) << read_file(out + "0");
  const std::string cause = read_file(out + "cause");
  EXPECT_EQ(cause.rfind(std::to_string(VGW_MACHINE_DESCRIPTORS) + " the TIFF library", 0), 0u) << cause;
  EXPECT_EQ(difference(read_file(out + "1"), once), "") << "the import after the fault";
}

// A fault of one kind in one phase of the first import: each phase of the
// sweep is a test of its own.
class FirstImportFault : public HostProcess, public ::testing::WithParamInterface<std::tuple<Fault, Phase>> {};

namespace {

// The phase of an import its nth allocation falls in, by where the phases
// started in it.
Phase phase_of(int64_t nth, const FaultReport& r) {
  Phase in = kOpen;
  for (int p = kOpen; p < kPhases; ++p)
    if (r.phase_at[p] >= 0 && r.phase_at[p] < nth) in = Phase(p);
  return in;
}

// The allocations of a phase of the import counted: its first and its last
// (first > last when the phase makes none of the kind).
std::pair<int64_t, int64_t> phase_span(Phase p, const FaultReport& counted) {
  return {counted.phase_at[p] + 1, p + 1 < kPhases ? counted.phase_at[p + 1] : counted.allocations};
}

// The fault points of a phase of the import counted: kPointsPerPhase
// allocations spread evenly from its first to its last, and in the
// start-up also the first allocation after each of its steps.
constexpr int64_t kPointsPerPhase = 4;

std::vector<int64_t> fault_points(Phase p, const FaultReport& counted) {
  const auto [first, last] = phase_span(p, counted);
  std::vector<int64_t> points = vgtest::spread_points(first, last, kPointsPerPhase);
  if (p == kStartUp)
    for (const int64_t end : counted.startup_step_end)
      if (end < counted.allocations) points.push_back(end + 1);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace

// A first import that runs out of memory at any point of its open (the
// kernel's start-up among it), its view walk or its close leaves nothing
// half built: the import after it in the same process gets what a fresh
// process gets, texts included; and, under the leak checker, loses no
// memory.
TEST_P(FirstImportFault, LeavesNothingForTheImportsAfterIt) {
  const auto [fault, phase] = GetParam();
  const std::string text = drawing("TEXT.VGD", "--lines 2 --chars 100");
  const std::string kanji = drawing("KANJI.VGD", "--texts 1");
  // A fresh process's import of each, the first counting the allocations of
  // the fault's kind in each phase. (The very first import of the home
  // makes its settings too: the count is taken after it, as the sweep's
  // imports find the home.)
  std::vector<std::string> once(2);
  once[1] = imports_in_child({kanji}).at(0);
  FaultReport counted;
  once[0] = imports_in_child({text}, fault, 0, &counted).at(0);
  for (const std::string& d : once) expect_sound_text(d);
  const int64_t made = counted.allocations;
  std::string phases;
  for (int p = kOpen; p < kPhases; ++p) {
    ASSERT_GE(counted.phase_at[p], 0) << "the import never reached its " << kPhaseNames[p];
    phases += std::string(p == kOpen ? "" : ", ") + kPhaseNames[p] + " from " + std::to_string(counted.phase_at[p]);
  }
  ASSERT_GT(made, 0) << "the first import allocated nothing";
  if (phase == kStartUp) {
    ASSERT_GE(counted.startup_step_end.size(), size_t(kStartUpSteps)) << "a step of the start-up was not noted";
  }

  bool reached = false;
  for (const int64_t n : fault_points(phase, counted)) {
    SCOPED_TRACE("fault at allocation " + std::to_string(n) + " of " + std::to_string(made) + " (" + phases + ")");
    FaultReport got;
    const std::vector<std::string> dumps = imports_in_child({text, kanji}, fault, n, &got);
    // The count varies from process to process (the lengths of paths that
    // hold the process id; on a busy machine the close's work with the
    // shared files): a point may be past this child's last allocation, or
    // fall in the next phase. Such a point faults nothing, or another
    // phase, and the import is whole or failed; that the phase was faulted
    // is checked at the end.
    if (got.made && phase_of(n, got) == phase) reached = true;
    // A C++ allocation that fails fails the import, or costs it nothing.
    // (The kernel's allocator failing in the view walk costs the records of
    // the element that asked, and the walk goes on.)
    if (fault != Fault::kernel_null) {
      EXPECT_TRUE(dumps[0] == once[0] || failed(dumps[0])) << difference(dumps[0], once[0]);
    }
    EXPECT_EQ(difference(dumps[1], once[1]), "");
  }
  // The phase was hit, when it allocates.
  const auto [first, last] = phase_span(phase, counted);
  EXPECT_TRUE(reached || first > last) << "no fault was made in the " << kPhaseNames[phase] << " (" << phases << ")";
}

namespace {

std::string first_import_fault_name(const ::testing::TestParamInfo<std::tuple<Fault, Phase>>& p) {
  const Fault f = std::get<0>(p.param);
  const char* const phase[kPhases] = {"InTheOpen", "InTheStartUp", "InTheLoad", "InTheViewWalk", "InTheClose"};
  return std::string(f == Fault::thrown         ? "Throws"
                     : f == Fault::nothrow_null ? "NothrowAnswersNull"
                                                : "KernelAllocatorFails") +
         phase[std::get<1>(p.param)];
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Allocation, FirstImportFault,
                         ::testing::Combine(::testing::Values(Fault::thrown, Fault::nothrow_null, Fault::kernel_null),
                                            ::testing::Values(kOpen, kStartUp, kLoad, kViewWalk, kClose)),
                         first_import_fault_name);

// The plug-in's C entries under an allocation that throws at each of their
// points in turn: none lets the exception out.
class PluginEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("entries.");
    ASSERT_FALSE(home_.empty());
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    if (!home_.empty()) vgsupport::remove_tree(home_);
  }
  std::string home_;
};

// An importer object that cannot be made for lack of memory is
// E_OUTOFMEMORY with no object and nothing counted: the module can still
// unload.
TEST_F(PluginEntries, CreateInstanceOutOfMemoryMakesNothing) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(vortagraph::CLSID_VortagraphImpl, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)),
            S_OK);
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    ILM_Importer* importer = reinterpret_cast<ILM_Importer*>(&n);  // must come back null
    vgtest::fail_allocation(n);
    const HRESULT hr = factory->CreateInstance(nullptr, IID_ILM_Importer, reinterpret_cast<void**>(&importer));
    const bool made = !vgtest::allocation_fault_pending();
    vgtest::clear_allocation_fault();
    if (!made) {
      ASSERT_EQ(hr, S_OK);
      importer->Release();
      ASSERT_GT(n, 1) << "the object allocated nothing";
      break;
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(importer, nullptr);
  }
  factory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// A registration that runs out of memory is E_OUTOFMEMORY or, when only the
// module's own registration (whose result does not count) lost it, S_OK;
// the next registration completes it. (Every registration writes the
// settings store through to the disk: the points are spread over the
// call's allocations.)
TEST_F(PluginEntries, RegistrationOutOfMemoryIsReportedAndCompletedByTheNext) {
  DWORD cookie = 0;
  ASSERT_EQ(vghost::registrar_register(&cookie), S_OK);
  // Takes away what a registration wrote: the class, and the host's own
  // keys, which a host would keep.
  auto unregister = [] {
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    (void)RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Lumetra");
  };
  const int64_t before = vgtest::allocation_count();
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const int64_t count = vgtest::allocation_count() - before;
  unregister();

  bool any_out_of_memory = false;
  std::vector<int64_t> points;
  for (int64_t n = 1; n < count; n += std::max<int64_t>(1, count / 6)) points.push_back(n);
  points.push_back(count);  // the registrar's, at the end
  for (const int64_t n : points) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    vgtest::fail_allocation(n);
    const HRESULT hr = DllRegisterServer();
    ASSERT_FALSE(vgtest::allocation_fault_pending());
    EXPECT_TRUE(hr == E_OUTOFMEMORY || hr == S_OK) << std::hex << hr;
    any_out_of_memory = any_out_of_memory || hr == E_OUTOFMEMORY;
    ASSERT_EQ(DllRegisterServer(), S_OK);
    char path[1024];
    EXPECT_EQ(vgcom_class_module_path(vortagraph::CLSID_VortagraphImpl, path, sizeof path), S_OK);
    std::string name;
    CLSID clsid{};
    EXPECT_EQ(vghost::registrar_find(".VGD", &name, &clsid), S_OK);
    EXPECT_EQ(name, "VORTAGRAPH");
    unregister();
  }
  EXPECT_TRUE(any_out_of_memory);
  CoRevokeClassObject(cookie);
}


// ---- A raster drawing's open and close, an allocation failing at each ----------------

namespace {

// The steps of a raster drawing's import, in order: what the open does
// before the drawing's load (its shared and work files), the drawing's
// load up to its raster image, the raster's load (its work file, the
// picture made of it), the rest of the open, the view walk, and the close:
// of the shared files, then of the work files and the model (the raster's
// work file with it).
enum RasterStep {
  kPreparation,
  kDrawingLoad,
  kRasterLoad,
  kAfterTheRaster,
  kTheViewWalk,
  kTheClose,
  kTheCloseOfTheModel,
  kRasterSteps
};
const char* const kRasterStepNames[kRasterSteps] = {
    "preparation",      "drawing load", "raster load", "rest of the open", "view walk", "close of the shared files",
    "close of the model"};

// Where each step starts in an import counted (in allocations from its
// start); -1 when it was not reached.
std::vector<int64_t> raster_step_starts(const FaultReport& r) {
  return {0,
          r.raster.load,
          r.raster.raster,
          r.raster.raster_end,
          r.phase_at[kViewWalk],
          r.phase_at[kClose],
          r.raster.work_files};
}

// The step an import's nth allocation falls in.
RasterStep raster_step_of(int64_t nth, const FaultReport& r) {
  const std::vector<int64_t> at = raster_step_starts(r);
  RasterStep in = kPreparation;
  for (int s = kPreparation; s < kRasterSteps; ++s)
    if (at[size_t(s)] >= 0 && at[size_t(s)] < nth) in = RasterStep(s);
  return in;
}

// Every file under a folder, by its path.
std::vector<std::string> files_under(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_directory()) files.push_back(it->path().string().substr(dir.size()));
  std::sort(files.begin(), files.end());
  return files;
}

// One sweep: a drawing (mkdrawing's arguments), the kind of fault and the
// steps whose every allocation fails in turn.
struct RasterSweep {
  const char* name;
  const char* drawing;
  Fault fault;
  std::vector<RasterStep> steps;
};

void PrintTo(const RasterSweep& sweep, std::ostream* os) { *os << sweep.name; }

}  // namespace

// A host process imports a raster drawing again and again, each import
// with an allocation failing at the next allocation of its open or its
// close: no import crashes, hangs or loses memory, each gets what a fresh
// process gets or fails, and none leaves a file in the home (its raster
// work file, the import's shared and work files) but a close that failed
// (what it leaves the next import removes); the import after the sweep
// gets what the process's first import got, and the home holds what it
// held before the sweep.
class RasterImportFault : public HostProcess, public ::testing::WithParamInterface<RasterSweep> {};

TEST_P(RasterImportFault, EveryAllocationOfItsOpenAndClose) {
  const RasterSweep& sweep = GetParam();
  const std::string path = drawing("RASTER.VGD", sweep.drawing);
  const std::string home = dir_ + "/home";
  const std::string out = dir_ + "/out/sweep";
  const int rc = in_child([&] {
    if (CoInitialize(nullptr) != S_OK) return 2;
    std::ostringstream said;
    int problems = 0;
    auto problem = [&](const std::string& what) {
      if (++problems <= 8) said << what << "\n";
    };
    // The process's first import (it starts the kernel), then imports that
    // count the allocations of the fault's kind in each step until two
    // counts agree: what the kernel keeps for the next import (the room of
    // the tables its passes remember) makes the first imports allocate
    // more than the later ones, where the faults fall.
    const std::string fresh = import(path, dir_);
    FaultReport counted;
    std::string again;
    std::vector<int64_t> starts, previous;
    for (int round = 0; round < 8 && (round < 2 || starts != previous); ++round) {
      previous = starts;
      counted = FaultReport{};
      again = import(path, dir_, sweep.fault, 0, &counted);
      starts = raster_step_starts(counted);
      starts.push_back(counted.allocations);
    }
    starts.pop_back();
    if (failed(fresh)) problem("the drawing does not import");
    if (again != fresh) problem("the second import differs: " + difference(again, fresh));
    for (const int64_t at : starts)
      if (at < 0) problem("the import did not reach each of its steps");
    const std::vector<std::string> before = files_under(home);

    int64_t points = 0;
    bool reached[kRasterSteps] = {};
    for (const RasterStep step : sweep.steps) {
      const int64_t first = starts[size_t(step)] + 1;
      const int64_t last = step + 1 < kRasterSteps ? starts[size_t(step) + 1] : counted.allocations;
      for (int64_t n = first; n <= last; ++n, ++points) {
        FaultReport got;
        const std::string dump = import(path, dir_, sweep.fault, n, &got);
        // The count varies a little from process to process and import to
        // import (paths that hold the process id; threads): the step the
        // fault fell in is the one this import's marks say.
        const RasterStep in = raster_step_of(n, got);
        if (got.made) reached[in] = true;
        const std::string where = "the fault at allocation " + std::to_string(n) + " (" +
                                  (got.made ? kRasterStepNames[in] : "none made") + ")";
        if (dump != fresh && !failed(dump)) problem(where + " changed the import: " + difference(dump, fresh));
        if (got.made && in >= kTheClose) continue;
        std::string left;
        for (const std::string& f : files_under(home))
          if (!std::binary_search(before.begin(), before.end(), f)) left += " " + f;
        if (!left.empty()) problem(where + " left" + left);
      }
    }
    const std::string after = import(path, dir_);
    if (after != fresh) problem("the import after the sweep differs: " + difference(after, fresh));
    if (files_under(home) != before) problem("the home holds other files after the sweep");
    for (const RasterStep step : sweep.steps)
      if (!reached[step] && starts[size_t(step)] + 1 <= (step + 1 < kRasterSteps ? starts[size_t(step) + 1]
                                                                                 : counted.allocations))
        problem(std::string("no fault was made in the ") + kRasterStepNames[step]);
    write_text(out, std::to_string(points) + "\n" + said.str() +
                        (problems > 8 ? "... " + std::to_string(problems) + " problems in all\n" : ""));
    return 0;
  });
  EXPECT_EQ(rc, 0) << (rc == kLeaked ? "the host process left memory unreachable (the leak checker's report is above)"
                                     : "the host process did not end normally");
  const std::string said = read_file(out);
  EXPECT_EQ(said.substr(said.find('\n') + 1), "");
  RecordProperty("fault_points", said.substr(0, said.find('\n')));
}

namespace {

const RasterSweep kRasterSweeps[] = {
    // A sole scanner raster: the load makes it a picture and deletes its
    // work file. Every allocation of the open and of the close.
    {"ScannerThrowsInThePreparation", "--raster scanner", Fault::thrown, {kPreparation}},
    {"ScannerThrowsInTheDrawingLoad", "--raster scanner", Fault::thrown, {kDrawingLoad}},
    {"ScannerThrowsInTheRasterLoad", "--raster scanner", Fault::thrown, {kRasterLoad}},
    {"ScannerThrowsInTheRestOfTheOpen", "--raster scanner", Fault::thrown, {kAfterTheRaster}},
    {"ScannerThrowsInTheCloseOfTheSharedFiles", "--raster scanner", Fault::thrown, {kTheClose}},
    {"ScannerThrowsInTheCloseOfTheModel", "--raster scanner", Fault::thrown, {kTheCloseOfTheModel}},
    {"ScannerNothrowAnswersNull", "--raster scanner", Fault::nothrow_null,
     {kPreparation, kDrawingLoad, kRasterLoad, kAfterTheRaster, kTheClose, kTheCloseOfTheModel}},
    {"ScannerKernelAllocatorFails", "--raster scanner", Fault::kernel_null,
     {kPreparation, kDrawingLoad, kRasterLoad, kAfterTheRaster, kTheClose, kTheCloseOfTheModel}},
    // A little-endian TIFF raster, made a picture too: its raster load.
    {"LittleTiffThrowsInTheRasterLoad", "--little --raster tiff", Fault::thrown, {kRasterLoad}},
    // A raster of no format the load converts stays, and its work file with
    // it until the close deletes it.
    {"KeptRasterThrowsInTheRasterLoad", "--raster other", Fault::thrown, {kRasterLoad}},
    {"KeptRasterThrowsInTheCloseOfTheModel", "--raster other", Fault::thrown, {kTheCloseOfTheModel}},
    {"KeptRasterNothrowAnswersNull", "--raster other", Fault::nothrow_null, {kRasterLoad, kTheCloseOfTheModel}},
    {"KeptRasterKernelAllocatorFails", "--raster other", Fault::kernel_null, {kRasterLoad, kTheCloseOfTheModel}},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Allocation, RasterImportFault, ::testing::ValuesIn(kRasterSweeps),
                         [](const ::testing::TestParamInfo<RasterSweep>& p) { return std::string(p.param.name); });
