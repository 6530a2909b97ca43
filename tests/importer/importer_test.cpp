// The importer plug-in: the import driver and the hand-over run end to end
// through vghost (against the scripted front end libqdscript.so), and the
// registration, options, descriptions and host mappings in process.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "com/combase.h"
#include "hostmodel.h"
#include "registrar.h"
#include "report.h"
#include "terminal_run.h"
#include "vgtest_env.h"
#include "qdbind.h"
#include "vortagraph.h"
#include "win/acpname.h"
#include "test_paths.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
extern "C" HRESULT DllCanUnloadNow();

using namespace vortagraph;

// The texts the plug-in and the host make for each other (BSTRs), made to
// fail one at a time: the nth from the arming on answers null, as it does
// when memory runs out (linked with --wrap=SysAllocStringLen).
namespace {
bool g_bstrs_counted = false;
int g_bstr_fail_at = 0;  // 0: none
int g_bstrs = 0;         // made while counted
}  // namespace
extern "C" BSTR __real_SysAllocStringLen(const OLECHAR* text, UINT n);
extern "C" BSTR __wrap_SysAllocStringLen(const OLECHAR* text, UINT n) {
  if (g_bstrs_counted && ++g_bstrs == g_bstr_fail_at) return nullptr;
  return __real_SysAllocStringLen(text, n);
}

namespace {

using vgsupport::read_file;

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// A private VG_HOME with the scripted plug-in registered through vghost.
class Vghost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::make_temp_dir("importer.");
    ASSERT_FALSE(dir_.empty());
    setenv("VG_HOME", (dir_ + "/home").c_str(), 1);
    setenv("QDSCRIPT_LOG", (dir_ + "/calls.log").c_str(), 1);
    ASSERT_EQ(run("register " + std::string(VG_BIN_DIR) + "/" + plugin()), 0);
  }
  // The plug-in module registered.
  virtual std::string plugin() const { return "libVortagraphScripted.so"; }

  // vghost's exit status; its standard output is kept in out_.
  int run(const std::string& args) {
    const std::string out = dir_ + "/stdout.txt";
    const int rc = vgsupport::run_shell(std::string(VG_BIN_DIR) + "/vghost " + args + " >'" + out + "' 2>&1");
    out_ = read_file(out);
    return rc;
  }

  // Imports a drafting file holding the script; returns vghost's exit status.
  int import(const std::string& name, const std::string& script, const std::string& extra = "") {
    const std::string file = dir_ + "/" + name;
    if (!script.empty()) write_file(file, script);
    std::remove((dir_ + "/calls.log").c_str());
    const int rc = run("import '" + file + "' --dump '" + dir_ + "/dump.txt' " + extra);
    dump_ = read_file(dir_ + "/dump.txt");
    calls_ = read_file(dir_ + "/calls.log");
    return rc;
  }

  std::string dir_, out_, dump_, calls_;
};

// The try of a repair vghost suggests for the damaged drawing `path`,
// after the command that tests it (the member's words and ")" follow).
std::string repair_try(const std::string& path) {
  return " (a repair may give back part of it: " + VG_BIN_DIR + "/vgmdltst --repair --out NEW.VGD " + path +
         " tries one, and saves a copy only where the reader takes the repaired model; a try often saves nothing and "
         "seldom gives back the whole drawing";
}

const char* kOneDrawing =
    "drawing\n"
    "view PV\n"
    "seg 0 0 10 0 3 255 0 128\n"
    "seg 1 2 3 4 118 0 0 0\n"
    "ply 1003 10 20 30 5 0 0 1 0 1 1 0 1 0.5 0.25\n"
    "view SV\n";

}  // namespace

TEST_F(Vghost, FileWithoutOverlayTableBecomesOnePart) {
  ASSERT_EQ(import("PLAN.VGD", kOneDrawing), 0) << out_;
  EXPECT_EQ(dump_,
            "PROGRESS Importing \n"
            "FRACTION 0\n"
            "FRACTION 1\n"
            "PART PLAN\n"
            "SHEET PLAN\n"
            "VIEW View\n"
            "SEG 1 0 0.501960814 1 0 0 10 0\n"
            "SEG 0 0 0 2 1 2 3 4\n"
            "PLY 0.0392156877 0.0784313753 0.117647067 0 5 0 0 1 0 1 1 0 1 0.5 0.25\n"
            "VIEW View\n"
            "RESULT - |\n");
  EXPECT_EQ(calls_,
            "open " + dir_ + "/PLAN.VGD\nfirstinfo\nfirstview\nnextview\nnextview\nnext 1\nclose 0\n");
}

TEST_F(Vghost, OverlayMembersBecomeOnePartEach) {
  const char* script =
      "mno 1\ncount 3\ninfo ASSY\ninfo M1\ninfo M2\n"
      "drawing\nview A1\nseg 0 0 1 1 0 0 0 0\n"
      "drawing\nview A2\nseg 2 2 3 3 0 0 0 0\n";
  ASSERT_EQ(import("ASSY.VGD", script), 0) << out_;
  EXPECT_EQ(dump_,
            "PROGRESS Importing ASSY\n"
            "FRACTION 0\n"
            "FRACTION 0.333333343\n"
            "PART ASSY\nSHEET ASSY\nVIEW View\nSEG 0 0 0 0 0 0 1 1\n"
            "FRACTION 0.666666687\n"
            "PART ASSY\nSHEET ASSY\nVIEW View\nSEG 0 0 0 0 2 2 3 3\n"
            "RESULT - |\n");
  EXPECT_NE(calls_.find("nextinfo\nfirstview"), std::string::npos) << calls_;
  EXPECT_NE(calls_.find("next 1\n"), std::string::npos);
  EXPECT_NE(calls_.find("next 2\nclose 1\n"), std::string::npos) << calls_;
}

TEST_F(Vghost, MemberThatCannotBeLoadedEndsTheImport) {
  const char* script =
      "mno 1\ncount 4\ninfo ASSY\ninfo M1\ninfo M2\ninfo M3\n"
      "drawing\nview A1\n"
      "drawing\nloadfail\nview A2\n"
      "drawing\nview A3\n";
  ASSERT_EQ(import("ASSY.VGD", script), 0) << out_;
  EXPECT_EQ(dump_,
            "PROGRESS Importing ASSY\nFRACTION 0\nFRACTION 0.25\n"
            "PART ASSY\nSHEET ASSY\nVIEW View\n"
            "RESULT - |\n");
  EXPECT_NE(calls_.find("close 1\n"), std::string::npos);
}

TEST_F(Vghost, FilesThatCannotBeOpenedAreReported) {
  struct Case {
    const char* script;
    int exit;
    const char* failed;  // the dump's last line
  } cases[] = {
      {"", 3, "FAILED 3 no such file"},
      // A cause the plug-in does not say: what the importer reported.
      {"open fail\ndrawing\nview PV\n", 1,
       "FAILED 1 title \"Unable to open file\", message \"Unable to open file\", status 1"},
  };
  for (const Case& c : cases) {
    const char* script = c.script;
    ASSERT_EQ(import(*script ? "BAD.VGD" : "MISSING.VGD", script), c.exit) << script << out_;
    EXPECT_EQ(dump_, "RESULT 1 Unable to open file|Unable to open file\n" + std::string(c.failed) + "\n") << script;
    EXPECT_NE(out_.find("ImportFile returned 0x00000000"), std::string::npos) << out_;
    EXPECT_NE(calls_.find("close 0\n"), std::string::npos) << calls_;
  }
}

// Work files that cannot be written keep the result the host shows, and
// vghost says on standard error why and where; other failures to open do
// not say it.
TEST_F(Vghost, WorkFilesThatCannotBeWrittenAreSaidOnStandardError) {
  ASSERT_EQ(import("FULL.VGD", "open workfail /media/full/vgimport_temp/p7 28\n"), 9) << out_;
  EXPECT_EQ(dump_, "RESULT 1 Unable to open file|Unable to open file\n"
                   "FAILED 9 the import's work files could not be written: No space left on device (an import "
                   "needs about 1.5 MB free there)\n");
  EXPECT_NE(out_.find("vghost: the import's work files could not be written in /media/full/vgimport_temp/p7: " +
                      std::string(std::strerror(28))),
            std::string::npos)
      << out_;
  ASSERT_EQ(import("BAD.VGD", "open fail\n"), 1) << out_;
  EXPECT_EQ(out_.find("work files"), std::string::npos) << out_;
}

// Why the kernel could not load the drawing, as the plug-in says it: the
// load's status words put into words, with an exit status per class; memory
// the reader ran out of, as the machine's cause.
TEST_F(Vghost, LoadFailuresAreSaidInWords) {
  struct Case {
    const char* script;
    int exit;
    const char* words;
  } cases[] = {
      {"open loadfail 1015 31\n", 8,
       "a damaged drawing: shorter than its header says, or its words cannot be put in order (load status 1015, "
       "reader status 31)"},
      {"open loadfail 1015 900\n", 8, "a damaged drawing: its raster images cannot be read"},
      {"open loadfail 1015 50\n", 7, "a version-2 drafting file (read only from a drawing store)"},
      {"open loadfail 1018 0\n", 7, "not a drafting file (load status 1018)"},
      // (A reader that ran out of memory is the machine's cause, said with what to do.)
      {"open loadfail 1015 200\n", 1,
       "out of memory (in the drawing's load): free memory, or raise the process's address-space limit (ulimit -v)"},
      {"open loadfail 1015 777\n", 8, "a damaged drawing: the kernel could not read it (load status 1015, reader "
                                      "status 777)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import("BAD.VGD", c.script), c.exit) << c.script << out_;
    EXPECT_NE(out_.find("vghost: " + dir_ + "/BAD.VGD was not imported by VORTAGRAPH: " + c.words), std::string::npos)
        << out_;
    EXPECT_NE(dump_.find("\nFAILED " + std::to_string(c.exit) + " " + c.words), std::string::npos) << dump_;
  }
}

TEST_F(Vghost, OldHostGetsTheUpgradeMessage) {
  ASSERT_EQ(import("PLAN.VGD", kOneDrawing, "--old-host"), 1) << out_;
  EXPECT_EQ(dump_.substr(0, dump_.find('\n') + 1),
            "RESULT 1 Upgrade of Client required|The Client needs to support the QPX technology. Please upgrade to "
            "Lumetra Professional 2004 V2\n");
  EXPECT_NE(out_.find("ImportFile returned 0x00000000"), std::string::npos) << out_;
  EXPECT_EQ(calls_, "");  // the file is never opened
}

TEST_F(Vghost, FailingHostCallEndsTheImportWithItsResult) {
  const char* failing[] = {
      "ImportProgress.GetCurrentDocument#2", "ImportProgress.SetProgressText", "ImportProgress.SetProgressFraction#2",
      "PartBuilder.CreatePart",            "PartBuilder.AddPart",            "Part.CreateSheet",
      "Part.GetSheetCollection",           "SheetCollection.Add",            "Document.CreateView",
      "View.SetName",                      "Document.CreateGeometryList",    "View.GetGeometryCollection",
      "GeometryCollection.Add",            "GeometryList.AddSegment#2",      "GeometryList.AddPolyline",
      "Sheet.GetViewCollection",           "ViewCollection.Add#2",
  };
  for (const char* call : failing) {
    EXPECT_EQ(import("PLAN.VGD", kOneDrawing, std::string("--fail ") + call + "=0x80070057"), 1) << call;
    EXPECT_NE(out_.find("ImportFile returned 0x80070057"), std::string::npos) << call << "\n" << out_;
    EXPECT_NE(calls_.find("close 0\n"), std::string::npos) << call << "\n" << calls_;
    EXPECT_EQ(dump_.find("PART"), std::string::npos) << call;  // the part was never added
  }
  // Before the open nothing is opened or closed.
  EXPECT_EQ(import("PLAN.VGD", kOneDrawing, "--fail ImportProgress.GetCurrentDocument=0x80070057"), 1);
  EXPECT_NE(out_.find("ImportFile returned 0x80070057"), std::string::npos) << out_;
  EXPECT_EQ(calls_, "");
}

TEST_F(Vghost, FailingNameSettingsAreIgnored) {
  for (const char* call : {"Part.SetName", "Sheet.SetName"}) {
    import("PLAN.VGD", kOneDrawing, std::string("--fail ") + call + "=0x80004005");
    EXPECT_NE(out_.find("ImportFile returned 0x00000000"), std::string::npos) << call << "\n" << out_;
    EXPECT_NE(dump_.find("SEG 0 0 0 2 1 2 3 4"), std::string::npos) << call;
  }
}

TEST_F(Vghost, FailureReportThatFailsEndsWithItsResult) {
  import("MISSING.VGD", "", "--fail ImportResult.SetTitle=0x8000FFFF");
  EXPECT_NE(out_.find("ImportFile returned 0x8000FFFF"), std::string::npos) << out_;
  EXPECT_NE(calls_.find("close 0\n"), std::string::npos);
}

// An internal fault of the import front end fails the import with its
// cause and never aborts the host: a call the kernel's guard failed (result
// 0 with the fault kept), or one that let a C++ exception through. No part
// of the failed drawing is added, and the file is closed.
TEST_F(Vghost, InternalFaultsFailTheImportWithTheirCause) {
  struct Case {
    const char* fault;
    const char* result;  // the dump's result line
    const char* returned;
  } cases[] = {
      {"fault open", "RESULT 1 Unable to open file|Unable to open file: out of memory in QDIMPORT_OpenDraftFile",
       "0x00000000"},
      {"fault firstview", "RESULT 1 Import failed|Import failed: out of memory in QDIMPORT_GetFirstView",
       "0x00000000"},
      {"throw open", "RESULT 1 Import failed|Import failed: out of memory", "0x8007000E"},
      {"throw firstview", "RESULT 1 Import failed|Import failed: out of memory", "0x8007000E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import("PLAN.VGD", std::string(c.fault) + "\n" + kOneDrawing), 1) << c.fault << "\n" << out_;
    EXPECT_NE(dump_.find(std::string(c.result) + "\n"), std::string::npos) << c.fault << "\n" << dump_;
    EXPECT_NE(out_.find(std::string("ImportFile returned ") + c.returned), std::string::npos) << c.fault << out_;
    EXPECT_EQ(dump_.find("PART"), std::string::npos) << c.fault;
    EXPECT_NE(calls_.find("close 0\n"), std::string::npos) << c.fault << "\n" << calls_;
  }
}

// ---- in process --------------------------------------------------------------------------

namespace {

class InProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::fresh_home("importer.");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_VortagraphImpl, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ILM_PrivateImport, reinterpret_cast<void**>(&priv_)), S_OK);
    factory->Release();
    ASSERT_EQ(priv_->QueryInterface(IID_ILM_Importer, reinterpret_cast<void**>(&importer_)), S_OK);
  }
  void TearDown() override {
    if (importer_) importer_->Release();
    if (priv_) priv_->Release();
    CoUninitialize();
  }

  void set_options(const std::u16string& text) {
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    EXPECT_EQ(priv_->SetImportOptions(b), S_OK);
    SysFreeString(b);
  }
  std::u16string option(const std::u16string& key, const std::u16string& fallback = u"<unset>") {
    std::u16string v = fallback;
    static_cast<VortagraphImpl*>(priv_)->lookup_option(key, &v);
    return v;
  }

  std::string dir_;
  ILM_PrivateImport* priv_ = nullptr;
  ILM_Importer* importer_ = nullptr;
};

std::string narrow(BSTR b) { return std::string(b, b + SysStringLen(b)); }

}  // namespace

TEST_F(InProcess, OptionsAccumulateAsKeyValuePairs) {
  set_options(u"A:1;B:2");
  set_options(u"A:3");
  EXPECT_EQ(option(u"A"), u"3");
  EXPECT_EQ(option(u"B"), u"2");
  set_options(u"K:x:y;");
  EXPECT_EQ(option(u"K"), u"x:y");
  set_options(u"L");
  EXPECT_EQ(option(u"L"), u"");
  set_options(u"");
  EXPECT_EQ(priv_->SetImportOptions(nullptr), S_OK);
  EXPECT_EQ(option(u"a"), u"<unset>");  // case matters; an absent key leaves the value alone
  // Keys and values of any length.
  const std::u16string long_key(1000, u'k'), long_value(5000, u'v');
  set_options(long_key + u":" + long_value + u";Z:1");
  EXPECT_EQ(option(long_key), long_value);
  EXPECT_EQ(option(u"Z"), u"1");
}

TEST_F(InProcess, ModuleUnloadsOnlyWithoutObjectsAndLocks) {
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // the fixture's object is alive
  importer_->Release();
  importer_ = nullptr;
  priv_->Release();
  priv_ = nullptr;
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_VortagraphImpl, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  ASSERT_EQ(DllGetClassObject(CLSID_VortagraphImpl, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  void* obj = nullptr;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &obj), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &obj), E_NOINTERFACE);
  factory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  EXPECT_EQ(DllGetClassObject(GUID_NULL, IID_IClassFactory, &obj), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(InProcess, IdentityAndDescriptions) {
  int32_t id = 0;
  EXPECT_EQ(priv_->GetID(&id), S_OK);
  EXPECT_EQ(id, 30);
  BSTR t = nullptr, d = nullptr, e = nullptr;
  ASSERT_EQ(priv_->GetDescriptionExt(&t, &d, &e), S_OK);
  EXPECT_EQ(narrow(t), "Vortagraph");
  EXPECT_EQ(narrow(d), "Vortagraph Files Importer");
  EXPECT_EQ(narrow(e), "Lumetra Importer for Vortagraph  4 files .VG");
  SysFreeString(t);
  SysFreeString(d);
  SysFreeString(e);
}

TEST_F(InProcess, CheckFileAndSetupReportSuccess) {
  vghost::Recorder rec;
  IUnknown* result = vghost::create_result(&rec);
  BSTR name = SysAllocString(u"/nowhere/X.VGD");
  EXPECT_EQ(importer_->CheckFile(name, result), S_OK);
  ASSERT_TRUE(rec.status.has_value());
  EXPECT_EQ(*rec.status, 0);
  rec.status.reset();
  EXPECT_EQ(importer_->Setup(result), S_OK);
  EXPECT_EQ(rec.status.value_or(-1), 0);
  EXPECT_EQ(importer_->CheckFile(name, nullptr), S_OK);
  EXPECT_EQ(importer_->Setup(nullptr), S_OK);
  vghost::FailSwitch f;
  f.call = "ImportResult.SetStatus";
  f.hr = E_UNEXPECTED;
  rec.set_fail(f);
  EXPECT_EQ(importer_->CheckFile(name, result), E_UNEXPECTED);
  SysFreeString(name);
  result->Release();
}

// The plug-in opens a file only by a name the code page holds character
// for character, whichever host calls it: a name with a character the code
// page lacks, or holds only as another (under 932 the yen sign as 0x5C, a
// folder separator, and the overline as '~'; under 1361 the won sign as
// 0x5C), is not opened, and the result names the character and a code page
// that holds the name. Nor is a host name for which the kernel would open
// another file: one with a backslash, a folder separator to it
// ("/d/a\b.VGD" would open /d/a/b.VGD), or one whose folder or name is
// longer than the drawing store holds (its length and the limit said).
TEST_F(InProcess, ANameTheCodePageCannotHoldIsNotOpened) {
  const std::string calls = dir_ + "/calls.log";
  setenv("QDSCRIPT_LOG", calls.c_str(), 1);
  const auto choose = [](const char* page) {
    return ". Choose a code page that holds every character of the name with the setting VG_CODEPAGE, for example " +
           std::string(page) + ", or rename the file.";
  };
  const std::string long_name = std::string(37, 'N') + ".VGD";
  const std::string yen = "\"\xC2\xA5\" (U+00A5), which the import would read as \"\\\" (U+005C)";
  struct Case {
    const char* code_page;
    std::string name, message;
  } const cases[] = {
      {"932", "/d/\xC4\x80.VGD",
       "The file name \"/d/\xC4\x80.VGD\" has a character that code page 932 cannot hold: \"\xC4\x80\" (U+0100)" +
           choose("1257")},
      {"932", "/d/a\xC2\xA5" "b.VGD",
       "The file name \"/d/a\xC2\xA5" "b.VGD\" has a character that code page 932 cannot hold: " + yen +
           choose("1252")},
      {"932", "/d/x\xC2\xA5..\xC2\xA5y.VGD",
       "The file name \"/d/x\xC2\xA5..\xC2\xA5y.VGD\" has a character that code page 932 cannot hold: " + yen +
           choose("1252")},
      {"932", "/d/a\xE2\x80\xBE" "b.VGD",
       "The file name \"/d/a\xE2\x80\xBE" "b.VGD\" has a character that code page 932 cannot hold: "
       "\"\xE2\x80\xBE\" (U+203E), which the import would read as \"~\" (U+007E)" + choose("65001")},
      {"1361", "/d/a\xE2\x82\xA9" "b.VGD",
       "The file name \"/d/a\xE2\x82\xA9" "b.VGD\" has a character that code page 1361 cannot hold: "
       "\"\xE2\x82\xA9\" (U+20A9), which the import would read as \"\\\" (U+005C)" + choose("65001")},
      {"932", "/d/a\\b.VGD",
       "the name \"/d/a\\b.VGD\" holds a backslash, which separates folders to the import: it would open /d/a/b.VGD "
       "in its place. Rename the file."},
      {"932", "/d/" + long_name,
       "the file name \"" + long_name + "\" is 41 characters long with its extension, more than the 40 the drawing "
       "store holds. Rename the file."},
      {"932", "/" + std::string(254, 'f') + "/x.VGD",
       "the folder \"/" + std::string(254, 'f') + "\" is 255 characters long, more than the 254 the drawing store "
       "holds. Move the file to a folder with a shorter path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("VG_CODEPAGE", c.code_page, 1);
    vghost::Recorder rec;
    IUnknown* app = vghost::create_application(&rec, false);
    IUnknown* result = vghost::create_result(&rec);
    std::u16string wide;
    ASSERT_TRUE(vgw::utf16_from_utf8(c.name, &wide));
    BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    EXPECT_EQ(importer_->ImportFile(b, app, result), S_OK);
    SysFreeString(b);
    app->Release();
    result->Release();
    EXPECT_EQ(rec.status.value_or(0), 1);
    EXPECT_EQ(rec.title, "Unable to open file");
    EXPECT_EQ(rec.message, c.message);
  }
  EXPECT_NE(access(calls.c_str(), F_OK), 0);  // the front end was not asked to open anything
  unsetenv("QDSCRIPT_LOG");
  unsetenv("VG_CODEPAGE");
}

// A text the import hands the host (the progress text, a part's, sheet's
// or view's name) that cannot be made for want of memory fails the import:
// what the host gets is the sound import's, or a failure, never a part or
// view with a blank name in place of its own.
TEST_F(InProcess, ATextThatCannotBeMadeFailsTheImport) {
  const std::string file = dir_ + "/PLAN.VGD";
  write_file(file, "drawing\nview PV\nseg 0 0 1 1 0 0 0 0\nview PV2\nseg 2 2 3 3 0 0 0 0\n");
  std::u16string wide;
  ASSERT_TRUE(vgw::utf16_from_utf8(file, &wide));
  // The dump of an import with the nth text failing (0: none), and how it ended.
  const auto import = [&](int nth, HRESULT* hr) {
    vghost::Recorder rec;
    IUnknown* app = vghost::create_application(&rec, false);
    IUnknown* result = vghost::create_result(&rec);
    BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    g_bstrs = 0;
    g_bstr_fail_at = nth;
    g_bstrs_counted = true;
    *hr = importer_->ImportFile(b, app, result);
    g_bstrs_counted = false;
    SysFreeString(b);
    app->Release();
    result->Release();
    std::FILE* f = std::tmpfile();
    vghost::write_dump(rec, f);
    std::rewind(f);
    std::string dump;
    for (int c; (c = std::fgetc(f)) != EOF;) dump += char(c);
    std::fclose(f);
    return std::make_pair(dump, g_bstrs);
  };
  HRESULT hr = S_OK;
  const auto [sound, texts] = import(0, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_NE(sound.find("PART PLAN\n"), std::string::npos) << sound;
  ASSERT_GT(texts, 2);
  for (int nth = 1; nth <= texts; ++nth) {
    const std::string dump = import(nth, &hr).first;
    const bool failed = FAILED(hr) || dump.find("RESULT 1 ") != std::string::npos;
    EXPECT_TRUE(dump == sound || failed) << "text " << nth << " of " << texts << ":\n" << dump;
    for (const char* blank : {"PART \n", "SHEET \n", "VIEW \n", "PROGRESS \n"})
      EXPECT_EQ(dump.find(blank), std::string::npos) << "text " << nth << ":\n" << dump;
  }
}

TEST_F(InProcess, RegistrationWithoutTheHostRegistrarStillRegistersTheClass) {
  EXPECT_EQ(DllRegisterServer(), REGDB_E_CLASSNOTREG);
  char path[1024];
  EXPECT_EQ(vgcom_class_module_path(CLSID_VortagraphImpl, path, sizeof path), S_OK);
  CLSID by_progid{};
  EXPECT_EQ(CLSIDFromProgID(u"Vortagraph.VortagraphImpl", &by_progid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(by_progid, CLSID_VortagraphImpl));
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(vgcom_class_module_path(CLSID_VortagraphImpl, path, sizeof path), REGDB_E_CLASSNOTREG);
}

TEST_F(InProcess, RegistrationWithTheHostRegistrar) {
  DWORD cookie = 0;
  ASSERT_EQ(vghost::registrar_register(&cookie), S_OK);
  EXPECT_EQ(DllRegisterServer(), S_OK);
  CoRevokeClassObject(cookie);
  std::string name;
  CLSID clsid{};
  ASSERT_EQ(vghost::registrar_find(".VGD", &name, &clsid), S_OK);
  EXPECT_EQ(name, "VORTAGRAPH");
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_VortagraphImpl));
}

TEST(HostMappings, StyleCodesBecomeLineTypes) {
  struct Case {
    int32_t code, type;
  } cases[] = {{3, 1},   {4, 1},   {101, 1}, {106, 1}, {118, 2}, {5, 3},   {110, 3}, {114, 3},  {6, 4},
               {107, 4}, {109, 4}, {117, 4}, {7, 5},   {9, 5},   {115, 6}, {116, 6}, {0, 0},    {1, 0},
               {2, 0},   {8, 0},   {10, 0},  {100, 0}, {119, 0}, {-3, 0},  {1003, 0}, {2118, 0}};
  for (const Case& c : cases) EXPECT_EQ(line_type_of(c.code), c.type) << c.code;
}

TEST(HostMappings, ColoursScaleToUnitFloats) {
  EXPECT_EQ(colour_of(255), 1.0f);
  EXPECT_EQ(colour_of(0), 0.0f);
  EXPECT_NEAR(colour_of(128), 0.50196, 1e-5);
}

TEST(HostMappings, BaseNamesAndExtensionLists) {
  struct Case {
    std::u16string path, name;
  } cases[] = {{u"/a/b/PLAN.VGD", u"PLAN"}, {u"C:\\dwg\\ASSY.v1.VGD", u"ASSY.v1"}, {u"C:NOEXT", u"NOEXT"},
               {u"/a.b/NOEXT", u"NOEXT"},   {u"/a/.VGD", u""}};
  for (const Case& c : cases) EXPECT_EQ(base_name_of(c.path), c.name);

  std::vector<std::u16string> got;
  std::u16string_view list = u".VGD";
  for (auto e = next_extension(list); !e.empty(); e = next_extension(list)) got.emplace_back(e);
  EXPECT_EQ(got, std::vector<std::u16string>({u".VGD"}));
  got.clear();
  list = u".A.B";
  for (auto e = next_extension(list); !e.empty(); e = next_extension(list)) got.emplace_back(e);
  EXPECT_EQ(got, std::vector<std::u16string>({u".A", u".B"}));
}

// A file is a drafting file to a host that must not write over one by any
// one of its fixed marks, whatever follows them: the start of a version-3
// file in either byte order, cut to its preamble's first two words, or with
// its drawing type damaged; a whole header record with the preamble
// damaged; a version-2 record. Text, or a preamble whose header record
// length is read in the wrong byte order, holds none.
TEST(DrawingHead, AFileIsKnownByAnyOfItsMarks) {
  // The first 420 bytes of a version-3 file as written: its total length
  // and header record length (400) big-endian, its drawing type "30".
  std::vector<uint8_t> big(420, 0);
  big[2] = 0x20;
  big[6] = 0x01;
  big[7] = 0x90;
  big[80] = '3';
  big[81] = '0';
  std::vector<uint8_t> little = big, type_damaged = big, preamble_damaged = big, wrong_order = big;
  little[0] = 0x80;  // the little-endian mark
  little[4] = 0x90;
  little[5] = 0x01;
  little[6] = little[7] = 0;
  type_damaged[80] = '#';
  preamble_damaged[6] = 0xFF;
  wrong_order[0] = 0x80;
  std::vector<uint8_t> v2(60, 0);
  v2[1] = 1;
  std::memcpy(&v2[54], "ZWK VG", 6);
  const std::string words(420, 'x');
  const std::vector<uint8_t> text(words.begin(), words.end());
  struct Case {
    const char* what;
    const std::vector<uint8_t>& head;
    int32_t n;
    bool drawing;
  } cases[] = {
      {"whole", big, 420, true},
      {"little-endian", little, 420, true},
      {"cut to 8 bytes", big, 8, true},
      {"cut to 7 bytes", big, 7, false},
      {"little-endian, cut to 8 bytes", little, 8, true},
      {"its drawing type damaged", type_damaged, 420, true},
      {"its preamble damaged", preamble_damaged, 420, true},
      {"its preamble damaged, cut short", preamble_damaged, 300, false},
      {"its length in the wrong byte order, cut short", wrong_order, 300, false},
      {"a version-2 record", v2, 60, true},
      {"text", text, 420, false},
  };
  for (const Case& c : cases) EXPECT_EQ(vortagraph::qd::drawing_head(c.head.data(), c.n), c.drawing) << c.what;
}

// The plug-in as built against the kernel library reports files it cannot
// open. A file that holds the text of the scripted front end, not a
// drawing, is no drafting file, which the open says before it reaches for
// the store, as it says a missing file; a drawing the kernel cannot load,
// as the local store is not registered here, is said with the module to
// register.
TEST_F(Vghost, PluginWithTheKernelLibraryReportsFilesItCannotOpen) {
  const std::string bin = VG_BIN_DIR;
  ASSERT_EQ(run("register " + bin + "/libVortagraph.so"), 0) << out_;
  ASSERT_EQ(import("PLAN.VGD", kOneDrawing), 7) << out_;
  EXPECT_EQ(dump_, "RESULT 1 Unable to open file|Unable to open file\n"
                   "FAILED 7 not a drafting file (the drawing store finds no drawing attributes in it) (load status "
                   "1020)\n");
  EXPECT_NE(out_.find("ImportFile returned 0x00000000"), std::string::npos) << out_;
  EXPECT_EQ(calls_, "");  // the scripted front end is not involved
  ASSERT_EQ(vgsupport::run_shell("ASAN_OPTIONS=detect_leaks=0 '" + bin + "/mkdrawing' --lines 3 '" + dir_ +
                                 "/LINES.VGD' >/dev/null"),
            0);
  ASSERT_EQ(import("LINES.VGD", ""), 1) << out_;
  EXPECT_EQ(dump_, "RESULT 1 Unable to open file|Unable to open file\n"
                   "FAILED 1 the local drawing store is not registered, so its volume cannot be reached (load "
                   "status 1014); register it first: " + bin + "/vghost register " + bin + "/libPkLIO.so\n");
}

// The path reaches the front end in the ANSI code page; a name with a
// character the code page lacks is not opened: vghost says why and what to
// do before anything is done (the plug-in's own refusal, for any host, is
// tested in process).
TEST_F(Vghost, PathOutsideTheAnsiCodePageGetsItsMessage) {
  setenv("VG_CODEPAGE", "932", 1);
  ASSERT_EQ(import("\xC4\x80.VGD", kOneDrawing), 1) << out_;  // U+0100
  EXPECT_EQ(out_, "vghost: " + dir_ + "/\xC4\x80.VGD was not imported: The file name \"" + dir_ +
                      "/\xC4\x80.VGD\" has a character that code page 932 cannot hold: \"\xC4\x80\" (U+0100). "
                      "Choose a code page that holds every character of the name with the setting VG_CODEPAGE, for "
                      "example 1257, or rename the file. Nothing was written.\n");
  EXPECT_EQ(dump_, "");
  EXPECT_EQ(calls_, "");  // the front end is not asked to open anything
  // Under a code page that has the character the front end is asked to
  // open the name in that code page.
  setenv("VG_CODEPAGE", "1250", 1);  // Central European: U+0102 is 0xC3
  (void)import("\xC4\x82.VGD", kOneDrawing);
  EXPECT_NE(calls_.find("open " + dir_ + "/\xC3.VGD\n"), std::string::npos) << calls_;
}

// The drawing name of the progress text is read in the ANSI code page.
TEST_F(Vghost, ProgressTextCarriesTheDrawingNameOfAnOverlayFile) {
  setenv("VG_CODEPAGE", "932", 1);
  const std::string script = "mno 1\ncount 2\ninfo \x90\x7D\x96\xCA\ninfo M1\ndrawing\nview A1\n";
  ASSERT_EQ(import("ASSY.VGD", script), 0) << out_;
  EXPECT_EQ(dump_.substr(0, dump_.find('\n')), "PROGRESS Importing \xE5\x9B\xB3\xE9\x9D\xA2");  // 図面
}

// The plug-in with the kernel library and the local store, on drawings with
// overlay members, in dwg/ (the file a link leads to in elsewhere/).
namespace {

class OverlayMembers : public Vghost {
 protected:
  std::string plugin() const override { return "libVortagraph.so"; }
  void SetUp() override {
    Vghost::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(run("register " + bin_ + "/libPkLIO.so"), 0) << out_;
    dwg_ = dir_ + "/dwg";
    ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && mkdir dwg elsewhere dwg/FOLDER.VGD && '" + bin_ +
                                   "/mkroadfix' dwg/PLATE.VGD 1 2 0 && '" + bin_ +
                                   "/mkroadfix' elsewhere/BOLT.VGD 1 2 0 && ln -s '" + dir_ +
                                   "/elsewhere/BOLT.VGD' dwg/OUT.VGD && echo 'not a drawing' >dwg/TEXT.VGD && "
                                   ": >dwg/EMPTY.VGD && cp dwg/PLATE.VGD dwg/LOCKED.VGD && chmod 0 dwg/LOCKED.VGD"),
              0);
  }
  void TearDown() override { (void)vgsupport::run_shell("chmod 600 '" + dwg_ + "/LOCKED.VGD' 2>/dev/null"); }

  // Writes dwg/ASSY.VGD with the members (mkroadfix's words).
  void assembly(const std::string& members) {
    ASSERT_EQ(vgsupport::run_shell("'" + bin_ + "/mkroadfix' '" + dwg_ + "/ASSY.VGD' 1 3 0 " + members), 0);
  }

  const std::string bin_ = VG_BIN_DIR;
  std::string dwg_;
};

// A member that cannot be loaded.
struct MemberCase {
  const char* name;
  const char* members;
  int exit;
  const char* said;
  bool said_with_folder;  // the words end with the drawing's folder
};

const MemberCase kMemberCases[] = {
    {"Missing", "ASSY MISSING PLATE", 3, "its overlay member MISSING.VGD is missing: no such file in ", true},
    {"LinkOut", "ASSY OUT PLATE", 5,
     "its overlay member OUT.VGD was refused: a link that leads out of the drawing's folder ", true},
    {"NameWithAPath", "ASSY SUB/PART PLATE", 5,
     "its overlay member SUB/PART was refused: a name with a path (a member is a file of the drawing's own "
     "folder)", false},
    {"NotADrawing", "ASSY TEXT PLATE", 7, "its overlay member TEXT.VGD could not be loaded: not a drafting file",
     false},
    {"Empty", "ASSY EMPTY PLATE", 6, "its overlay member EMPTY.VGD could not be loaded: an empty file", false},
    {"Folder", "ASSY FOLDER PLATE", 4, "its overlay member FOLDER.VGD could not be loaded: a directory, not a file",
     false},
    {"Unreadable", "ASSY LOCKED PLATE", 5, "its overlay member LOCKED.VGD could not be loaded: no permission to read it",
     false},
    {"MissingAfterADrawing", "ASSY PLATE MISSING", 0,
     "its overlay member MISSING.VGD is missing: no such file in ", true},
    {"EmptyAfterADrawing", "ASSY PLATE EMPTY", 0, "its overlay member EMPTY.VGD could not be loaded: an empty file",
     false},
    // A control byte of the drawing's member name is not written out.
    {"ControlByteInTheName", "ASSY PLATE \"$(printf 'BELL\\007')\"", 0,
     "its overlay member BELL?.VGD is missing: no such file in ", true},
};

void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.members; }

class OverlayMembersThatCannotBeLoadedAreNamedWithTheirCause : public OverlayMembers,
                                                               public ::testing::WithParamInterface<MemberCase> {};

}  // namespace

// A member that cannot be loaded is named with the cause and exit status
// its file would get alone (missing, empty, a directory, no permission, not
// a drawing) or why it was refused (a name with a path, a link out of the
// drawing's folder), whether the open loads it (the import fails) or the
// next drawing does (the drawings before it stay imported, and the summary
// line says that the import is partial and how many drawings were handed
// over).
TEST_P(OverlayMembersThatCannotBeLoadedAreNamedWithTheirCause, Case) {
  const MemberCase& c = GetParam();
  if (geteuid() == 0 && std::string(c.members).find("LOCKED") != std::string::npos)
    GTEST_SKIP() << "root reads every file: no member is unreadable";
  const std::string said = c.said + (c.said_with_folder ? dwg_ : "");
  assembly(c.members);
  EXPECT_EQ(import("dwg/ASSY.VGD", ""), c.exit) << c.members << "\n" << out_;
  EXPECT_NE(out_.find(said), std::string::npos) << c.members << "\n" << out_;
  if (c.exit != 0) {
    EXPECT_NE(dump_.find("\nFAILED " + std::to_string(c.exit) + " " + said), std::string::npos) << dump_;
    return;
  }
  EXPECT_NE(out_.find("vghost: " + dwg_ + "/ASSY.VGD imported in part by "), std::string::npos) << out_;
  EXPECT_NE(out_.find("}: the import is partial, 1 drawing handed over, then " + said + "\n"), std::string::npos)
      << out_;
  EXPECT_NE(out_.find("vghost: the import of " + dwg_ + "/ASSY.VGD stopped early: " + said +
                      "; the drawings before it were imported"),
            std::string::npos)
      << out_;
  const size_t part = dump_.find("PART ASSY\n");  // PLATE's, and no other
  EXPECT_TRUE(part != std::string::npos && dump_.find("PART ASSY\n", part + 1) == std::string::npos) << dump_;
  // A script reading the dump tells a partial import from a whole one.
  EXPECT_NE(dump_.find("\nPARTIAL 1 " + said + "\nRESULT - |\n"), std::string::npos) << dump_;
}

INSTANTIATE_TEST_SUITE_P(Vghost, OverlayMembersThatCannotBeLoadedAreNamedWithTheirCause,
                         ::testing::ValuesIn(kMemberCases),
                         [](const ::testing::TestParamInfo<MemberCase>& p) { return p.param.name; });

// A whole import says nothing of a part. A member named with a double-byte
// character whose second byte is 0x5C (Shift-JIS 0x95 0x5C, U+8868) is a
// file of the folder like any other, not a name with a path.
TEST_F(OverlayMembers, AWholeImportSaysNothingOfAPart) {
  assembly("ASSY PLATE");
  EXPECT_EQ(import("dwg/ASSY.VGD", ""), 0) << out_;
  EXPECT_NE(out_.find("vghost: " + dwg_ + "/ASSY.VGD imported by "), std::string::npos) << out_;
  EXPECT_EQ(out_.find("partial"), std::string::npos) << out_;
  EXPECT_EQ(dump_.find("PARTIAL"), std::string::npos) << dump_;
  ASSERT_EQ(vgsupport::run_shell("cd '" + dwg_ + "' && cp PLATE.VGD \"$(printf '\\350\\241\\250')\".VGD && '" +
                                 bin_ + "/mkroadfix' ASSY.VGD 1 3 0 ASSY PLATE \"$(printf '\\225\\\\')\""),
            0);
  EXPECT_EQ(import("dwg/ASSY.VGD", ""), 0) << out_;
  EXPECT_EQ(out_.find("partial"), std::string::npos) << out_;
  const size_t first = dump_.find("PART ASSY\n");
  EXPECT_TRUE(first != std::string::npos && dump_.find("PART ASSY\n", first + 1) != std::string::npos) << dump_;
}

// The elements the import does not draw are counted by cause: the parts
// drawing's marked part and part of kind 30, the sample's raster image, and
// an element of a type the kernel does not know (the scripted front end's
// counts show the words for each cause). Standard error and the summary say
// so, the dump has one line for it; a drawing with none says nothing.
TEST_F(Vghost, ElementsNotDrawnAreCountedAndSaid) {
  ASSERT_EQ(import("PLAN.VGD", std::string(kOneDrawing) + "notdrawn 2 0 1 0\n"), 0) << out_;
  EXPECT_NE(dump_.find("\nNOTDRAWN 3 2 0 1 0\nRESULT - |\n"), std::string::npos) << dump_;
  EXPECT_NE(out_.find("\n3 elements not drawn: 2 marked parts, 1 raster image\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("vghost: " + dir_ + "/PLAN.VGD: 3 elements not drawn: 2 marked parts, 1 raster image "
                      "(the import does not draw them)\n"),
            std::string::npos)
      << out_;
  ASSERT_EQ(import("PLAN.VGD", std::string(kOneDrawing) + "notdrawn 0 1 0 1\n"), 0) << out_;
  EXPECT_NE(out_.find("\n2 elements not drawn: 1 part of kind 30, 1 element of an unknown kind\n"), std::string::npos)
      << out_;
  ASSERT_EQ(import("PLAN.VGD", kOneDrawing), 0) << out_;
  EXPECT_EQ(dump_.find("NOTDRAWN"), std::string::npos) << dump_;
  EXPECT_EQ(out_.find("not drawn"), std::string::npos) << out_;

  // The kernel's own counts, drawings written by mkdrawing.
  const std::string bin = VG_BIN_DIR;
  ASSERT_EQ(run("register " + bin + "/libPkLIO.so"), 0) << out_;
  ASSERT_EQ(run("register " + bin + "/libVortagraph.so"), 0) << out_;
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && ASAN_OPTIONS=detect_leaks=0 '" + bin +
                                 "/mkdrawing' --parts PARTS.VGD && ASAN_OPTIONS=detect_leaks=0 '" + bin +
                                 "/mkdrawing' --raster tiff RASTER.VGD && ASAN_OPTIONS=detect_leaks=0 '" + bin +
                                 "/mkdrawing' --lines 3 PLAIN.VGD"),
            0);
  struct Case {
    const char* file;
    const char* line;
    const char* words;
  } cases[] = {
      {"PARTS.VGD", "NOTDRAWN 2 1 1 0 0", "2 elements not drawn: 1 marked part, 1 part of kind 30"},
      {"RASTER.VGD", "NOTDRAWN 1 0 0 1 0", "1 element not drawn: 1 raster image"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(import(c.file, ""), 0) << c.file << "\n" << out_;
    EXPECT_NE(dump_.find(std::string("\n") + c.line + "\nRESULT "), std::string::npos) << c.file << "\n" << dump_;
    EXPECT_NE(out_.find(std::string("\n") + c.words + "\n"), std::string::npos) << c.file << "\n" << out_;
  }
  ASSERT_EQ(import("PLAIN.VGD", ""), 0) << out_;
  EXPECT_EQ(dump_.find("NOTDRAWN"), std::string::npos) << dump_;
  EXPECT_EQ(out_.find("not drawn"), std::string::npos) << out_;
}

// Drive C set read-only: the import's work files cannot be made there, and
// vghost says so (not a missing file or a full disk).
TEST_F(Vghost, ReadOnlyDriveCIsNamedAsTheCause) {
  const std::string bin = VG_BIN_DIR;
  ASSERT_EQ(run("register " + bin + "/libPkLIO.so"), 0) << out_;
  ASSERT_EQ(run("register " + bin + "/libVortagraph.so"), 0) << out_;
  ASSERT_EQ(vgsupport::run_shell("'" + bin + "/mkroadfix' '" + dir_ + "/PLATE.VGD' 1 2 0"), 0);
  setenv("VG_DRIVE_C_READONLY", "1", 1);
  const int rc = import("PLATE.VGD", "");
  unsetenv("VG_DRIVE_C_READONLY");
  EXPECT_EQ(rc, 9) << out_;
  EXPECT_NE(dump_.find("FAILED 9 the import's work files could not be written: drive C is read-only "
                       "(VG_DRIVE_C_READONLY=1)\n"),
            std::string::npos)
      << dump_;
  EXPECT_EQ(out_.find("1.5 MB"), std::string::npos) << out_;
}

// Drawings the kernel's reader refuses as damaged, through the plug-in with
// the kernel library and the local store: vghost names what the reader
// found (as the integrity test does), with exit status 8, for the file
// itself and for an overlay member; a drawing cut short keeps the words of
// a short read. One of them has a header-area size word of 1 without the
// application-data record that asks for: damaged, not a failing store.
// Where vgmdltst can test the drawing (it reads the damage the reader
// refuses as the file holds it: not a missing record, nor a drawing cut
// short), the command that tests it and the try of a repair (a copy saved
// only where the reader takes it) follow; for a member, that the overlay
// uses the copy only under the member's name.
TEST_F(Vghost, DamagedDrawingsAreNamedByWhatTheReaderFound) {
  const std::string bin = VG_BIN_DIR;
  const std::string fixtures = std::string(VG_TEST_FIXTURES) + "/damaged/";
  ASSERT_EQ(run("register " + bin + "/libPkLIO.so"), 0) << out_;
  ASSERT_EQ(run("register " + bin + "/libVortagraph.so"), 0) << out_;
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && cp '" + fixtures + "area-size-one.VGD' SIZE1.VGD && cp '" +
                                 fixtures + "attrib-len-intmin.VGD' BLOCK.VGD && cp '" + fixtures +
                                 "raster-asread-short-total.VGD' RASTER.VGD && '" + bin +
                                 "/mkroadfix' PLATE.VGD 1 2 0 && head -c 600 PLATE.VGD >SHORT.VGD && '" + bin +
                                 "/mkroadfix' ASSY.VGD 1 3 0 ASSY BLOCK PLATE && chmod 644 *.VGD"),
            0);
  const std::string codes = " (load status 1015, reader status 31)";
  struct Case {
    const char* file;
    std::string said;
    const char* tested;  // the file vgmdltst can test, null: none
    const char* member;  // what follows the repair command
  } cases[] = {
      {"SIZE1.VGD",
       "a damaged drawing: an area's size word is 1 (the area kept as an application-data record), but the "
       "drawing has no such record" + codes,
       nullptr, ""},
      {"BLOCK.VGD", "a damaged drawing: a data block a header names ends past the data area" + codes, "BLOCK.VGD",
       ""},
      {"ASSY.VGD",
       "its overlay member BLOCK.VGD could not be loaded: a damaged drawing: a data block a header names ends "
       "past the data area" + codes,
       "BLOCK.VGD", "; the overlay uses the copy only under the member's name, BLOCK.VGD"},
      {"SHORT.VGD", "a damaged drawing: shorter than its header says, or its words cannot be put in order" + codes,
       nullptr, ""},
      {"RASTER.VGD", "a damaged drawing: its areas run past the length its preamble gives" + codes, "RASTER.VGD", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import(c.file, ""), 8) << c.file << "\n" << out_;
    EXPECT_NE(out_.find("vghost: " + dir_ + "/" + c.file + " was not imported by VORTAGRAPH: " + c.said + " (title"),
              std::string::npos)
        << c.file << "\n" << out_;
    EXPECT_NE(dump_.find("\nFAILED 8 " + c.said + "\n"), std::string::npos) << c.file << "\n" << dump_;
    if (c.tested == nullptr) {
      EXPECT_EQ(out_.find("vgmdltst"), std::string::npos) << c.file << "\n" << out_;
      continue;
    }
    const std::string tested = dir_ + "/" + c.tested;
    EXPECT_NE(out_.find("\nvghost: " + dir_ + "/" + c.file + ": test it with " + bin + "/vgmdltst " + tested +
                        repair_try(tested) + c.member + ")\n"),
              std::string::npos)
        << c.file << "\n" << out_;
  }
  // A member refused after the first ends the import there (exit 0), and
  // gets the same advice.
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && '" + bin + "/mkroadfix' LATE.VGD 1 3 0 LATE PLATE BLOCK"), 0);
  EXPECT_EQ(import("LATE.VGD", ""), 0) << out_;
  const std::string block = dir_ + "/BLOCK.VGD";
  EXPECT_NE(out_.find("\nvghost: " + dir_ + "/LATE.VGD: test it with " + bin + "/vgmdltst " + block +
                      repair_try(block) + "; the overlay uses the copy only under the member's name, BLOCK.VGD)\n"),
            std::string::npos)
      << out_;
}

// A drawing found damaged is said on standard error with the vgmdltst
// command that tests its own file, in the summary and in the dump's
// DAMAGED line before its RESULT, and the
// run exits 8; what was handed over is written as for a success, and the
// dump ends with the FAILED line of a failed run. A repair is suggested,
// as a try, for what the reader's check finds and for a walk that meets
// damage, not for a drawing damaged only in giving no view (no step of the
// repair gives it a view), and for an overlay member under the member's
// name; with several damaged drawings, each on its own. The words and the
// DAMAGEDWALK line tell elements not reached from every element reached
// and from a count not known ("?"), and name the views whose walk met
// damage that the importer names (the first 8 of them and how many more).
TEST_F(Vghost, DamagedDrawingsAreSaidWithWhatToDo) {
  const std::string bin = VG_BIN_DIR;
  struct Case {
    const char* damage;  // the script's lines
    const char* dumped;  // the dump's lines
    std::string words;
    const char* tested;  // the file vgmdltst is to test
    const char* repair;  // what follows the command that saves a repaired copy; null: no such command
  } cases[] = {
      {"damage 1 5 0 PLAN.VGD a directory list names an element outside the header area\ndamagewalk 0 0",
       "DAMAGED 1 5 0 PLAN.VGD\nDAMAGEDWALK 0 0",
       "a damaged drawing: the model as loaded fails the reader's check (a directory list names an element outside "
       "the header area); every element was reached",
       "PLAN.VGD", ")"},
      {"damage 1 0 57 PLAN.VGD -\ndamagewalk 0 57", "DAMAGED 1 0 57 PLAN.VGD\nDAMAGEDWALK 0 57",
       "a damaged drawing: it hands over no view of its 57 elements", "PLAN.VGD", nullptr},
      {"damage 1 1 1 M2.VGD its header area is not whole headers\ndamagewalk 0 1", "DAMAGED 1 1 1 M2.VGD\nDAMAGEDWALK 0 1",
       "its overlay member M2.VGD is a damaged drawing: the model as loaded fails the reader's check (its header "
       "area is not whole headers), and it hands over no view of its 1 element",
       "M2.VGD", "; the overlay uses the copy only under the member's name, M2.VGD)"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 1 16", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 1 16",
       "a damaged drawing: the walk of 1 view meets damage and cannot reach 16 elements", "PLAN.VGD", ")"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 1 0", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 1 0",
       "a damaged drawing: the walk of 1 view meets damage, but every element was reached", "PLAN.VGD", ")"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 2 ?", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 2 ?",
       "a damaged drawing: the walks of 2 views meet damage (how many elements it cannot reach is not known)",
       "PLAN.VGD", ")"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 1 16\ndamageviews 1 3", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 1 16 1 3",
       "a damaged drawing: the walk of 1 view meets damage (part 1, view 3) and cannot reach 16 elements", "PLAN.VGD",
       ")"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 4 2\ndamageviews 2 4 0 6 0",
       "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 4 2 2 4 0 6 0",
       "a damaged drawing: the walks of 4 views meet damage (part 2, views 4, 6 and 2 view-list entries that name no "
       "view) and cannot reach 2 elements",
       "PLAN.VGD", ")"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 2 0\ndamageviews 1 0 5", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 2 0 1 0 5",
       "a damaged drawing: the walks of 2 views meet damage (part 1, view 5 and a view-list entry that names no view), "
       "but every element was reached",
       "PLAN.VGD", ")"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 1200 5\ndamageviews 1 1 2 3 4 5 6 7 8",
       "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 1200 5 1 1 2 3 4 5 6 7 8",
       "a damaged drawing: the walks of 1200 views meet damage (part 1, views 1, 2, 3, 4, 5, 6, 7, 8 and 1192 "
       "more) and cannot reach 5 elements",
       "PLAN.VGD", ")"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 0 1", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 0 1",
       "a damaged drawing: its import cannot reach 1 element", "PLAN.VGD", nullptr},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 0 ?\ndamagemodel 6 its model header holds 1e-300 units per inch",
       "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 0 ?",
       "a damaged drawing: its model header holds 1e-300 units per inch; how many elements its import could not "
       "reach is not known",
       "PLAN.VGD", nullptr},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 0 ?", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 0 ?",
       "a damaged drawing: its import cannot reach some of its elements (how many is not known)", "PLAN.VGD",
       nullptr},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 0 ?\ndamagemodel 1 its first element is not a model header",
       "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 0 ?",
       "a damaged drawing: its first element is not a model header; how many elements its import could not reach is "
       "not known",
       "PLAN.VGD", nullptr},
      {"damage 1 4 0 PLAN.VGD a data block a header names ends past the data area\ndamagewalk 0 3\n"
       "damagemodel 3 its model header holds the precision flag 513",
       "DAMAGED 1 4 0 PLAN.VGD\nDAMAGEDWALK 0 3",
       "a damaged drawing: the model as loaded fails the reader's check (a data block a header names ends past the "
       "data area), and its model header holds the precision flag 513, and its import cannot reach 3 elements",
       "PLAN.VGD", ")"},
      // Of the elements not reached, those drawn whole without their
      // hidden-line pieces and those drawn twice are said as such, never
      // as every element reached.
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 1 1\ndamagedrawn 1 0", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 1 1\nDAMAGEDDRAWN 1 1 0",
       "a damaged drawing: the walk of 1 view meets damage, and 1 element was drawn whole, without the hidden-line "
       "pieces a damaged block keeps from it",
       "PLAN.VGD", ")"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 0 1\ndamagedrawn 0 1", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 0 1\nDAMAGEDDRAWN 1 0 1",
       "a damaged drawing: 1 element was drawn twice", "PLAN.VGD", nullptr},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 2 6\ndamagedrawn 2 1", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 2 6\nDAMAGEDDRAWN 1 2 1",
       "a damaged drawing: the walks of 2 views meet damage and cannot reach 3 elements, and 2 more were drawn "
       "whole, without the hidden-line pieces damaged blocks keep from them, and 1 more was drawn twice",
       "PLAN.VGD", ")"},
      {"damage 1 0 0 PLAN.VGD -\ndamagewalk 0 ?\ndamagedrawn 0 2", "DAMAGED 1 0 0 PLAN.VGD\nDAMAGEDWALK 0 ?\nDAMAGEDDRAWN 1 0 2",
       "a damaged drawing: its import cannot reach some of its elements (how many is not known), and 2 elements "
       "were drawn twice",
       "PLAN.VGD", nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(import("PLAN.VGD", std::string(kOneDrawing) + c.damage + "\n"), 8) << c.damage << "\n" << out_;
    EXPECT_NE(dump_.find("\nSEG 0 0 0 2 1 2 3 4\n"), std::string::npos) << dump_;  // what was handed over
    EXPECT_NE(dump_.find("\n" + std::string(c.dumped) + "\nRESULT - |\nFAILED 8 " + c.words + "\n"),
              std::string::npos)
        << dump_;
    EXPECT_NE(out_.find("\n" + c.words + "; test it with vgmdltst\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("\nFAILED (exit 8): " + c.words + "\n"), std::string::npos) << out_;
    const std::string tested = dir_ + "/" + c.tested;
    const std::string repair = c.repair == nullptr ? std::string() : repair_try(tested) + c.repair;
    EXPECT_NE(out_.find("vghost: " + dir_ + "/PLAN.VGD: " + c.words + "; test it with " + bin + "/vgmdltst " +
                        tested + repair + "\n"),
              std::string::npos)
        << out_;
  }
  // Several: each gets its own words and advice (the repair's try for the
  // second, whose check fails, and the third, whose walk meets damage; not
  // for the first, without view), and a DAMAGEDALSO line after the first's
  // lines gives each other's values, its walk's included; then a
  // DAMAGEDDRAWN line each for those that drew elements whole without their
  // hidden-line pieces or twice.
  ASSERT_EQ(import("PLAN.VGD", std::string(kOneDrawing) +
                                   "damage 3 0 4 M1.VGD -\ndamagewalk 0 4\n"
                                   "damaged 5 0 2 7 M2.VGD a directory list names an element outside the header area\n"
                                   "damaged 0 0 1 3 M3.VGD -\ndamagedrawn 1 0\n"),
            8)
      << out_;
  const std::string first = "its overlay member M1.VGD is a damaged drawing: it hands over no view of its 4 elements",
                    second = "its overlay member M2.VGD is a damaged drawing: the model as loaded fails the reader's "
                             "check (a directory list names an element outside the header area), and the walks of 2 "
                             "views meet damage and cannot reach 7 elements",
                    third = "its overlay member M3.VGD is a damaged drawing: the walk of 1 view meets damage and "
                            "cannot reach 2 elements, and 1 more was drawn whole, without the hidden-line pieces a "
                            "damaged block keeps from it";
  EXPECT_NE(dump_.find("\nDAMAGED 3 0 4 M1.VGD\nDAMAGEDWALK 0 4\nDAMAGEDALSO 2 5 0 2 7 M2.VGD\nDAMAGEDALSO 3 0 0 1 3 M3.VGD\n"
                       "DAMAGEDDRAWN 3 1 0\nRESULT - |\nFAILED 8 " + first + "; " + second + "; " + third + "\n"),
            std::string::npos)
      << dump_;
  const std::string said = "\nvghost: " + dir_ + "/PLAN.VGD: ", tool = " test it with " + bin + "/vgmdltst " + dir_;
  EXPECT_NE(out_.find(said + first + ";" + tool + "/M1.VGD" + said + second + ";" + tool + "/M2.VGD" +
                      repair_try(dir_ + "/M2.VGD") + "; the overlay uses the copy only under the member's name, M2.VGD)" +
                      said + third + ";" + tool + "/M3.VGD" + repair_try(dir_ + "/M3.VGD") +
                      "; the overlay uses the copy only under the member's name, M3.VGD)\n"),
            std::string::npos)
      << out_;

  // A drawing found sound says nothing of it.
  ASSERT_EQ(import("PLAN.VGD", kOneDrawing), 0) << out_;
  EXPECT_EQ(dump_.find("DAMAGED"), std::string::npos) << dump_;
  EXPECT_EQ(out_.find("damaged"), std::string::npos) << out_;
}

// bitflip-notes-le.VGD: one bit flipped in the view list's data pointer.
// The kernel loads it, but its model fails the reader's own check and no
// view of its elements is found: once imported as nothing, exit 0 and not a
// word; now a damaged drawing (exit 8), with vgmdltst named.
TEST_F(Vghost, BitflipNotesLeIsADamagedDrawing) {
  const std::string bin = VG_BIN_DIR;
  ASSERT_EQ(run("register " + bin + "/libPkLIO.so"), 0) << out_;
  ASSERT_EQ(run("register " + bin + "/libVortagraph.so"), 0) << out_;
  ASSERT_EQ(vgsupport::run_shell("cp '" + std::string(VG_TEST_FIXTURES) + "/damaged/bitflip-notes-le.VGD' '" + dir_ +
                                 "/BITFLIP.VGD'"),
            0);
  ASSERT_EQ(import("BITFLIP.VGD", "", "--svg '" + dir_ + "/bitflip.svg'"), 8) << out_;
  // (The check's cause in the reader's own words.)
  const std::string words = "a damaged drawing: the model as loaded fails the reader's check (";
  const std::string no_view = "), and it hands over no view of its 17 elements";
  const std::string said = "vghost: " + dir_ + "/BITFLIP.VGD: " + words;
  const size_t line = out_.find(said);
  ASSERT_NE(line, std::string::npos) << out_;
  const size_t end = out_.find('\n', line);
  EXPECT_NE(out_.substr(line, end - line).find(no_view + "; test it with " + bin + "/vgmdltst " + dir_ +
                                               "/BITFLIP.VGD"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("\nFAILED (exit 8): " + words), std::string::npos) << out_;
  EXPECT_NE(dump_.find("\nPART BITFLIP\nSHEET BITFLIP\nDAMAGED 1 4 17 BITFLIP.VGD\nDAMAGEDWALK 0 17\nRESULT - |\nFAILED 8 " +
                       words),
            std::string::npos)
      << dump_;  // a data block past the data area; no view
  EXPECT_NE(read_file(dir_ + "/bitflip.svg").find("no views"), std::string::npos);  // written, as it was handed over
}

// The drawing's file name and an overlay member's name are made fit for
// where each line goes, on every line: their control bytes as '?' on any
// output (the summary's first line and the line of elements not drawn once
// printed the file name as it was), and on a terminal also C1 controls (a
// member name of code page 28591 with the byte 0x9B reaches vghost as
// U+009B, which a terminal takes for CSI).
TEST_F(Vghost, NamesAreMadePrintableOnEveryLine) {
  setenv("VG_CODEPAGE", "28591", 1);
  const std::string name = "E\x1b[2J\rCR\nLF\x7f.VGD", shown = dir_ + "/E?[2J?CR?LF?.VGD";
  const std::string script = "mno 1\ncount 3\ninfo ASSY\ninfo M1\ninfo M2\n"
                             "drawing\nview A1\nseg 0 0 1 1 0 0 0 0\nnotdrawn 1 0 0 0\n"
                             "drawing\nmemberfail M\x9b" "2.VGD 1 1015 1\nview A2\n";
  ASSERT_EQ(import(name, script), 0) << out_;
  for (const char bad : {'\x1b', '\r', '\x7f'}) EXPECT_EQ(out_.find(bad), std::string::npos) << out_;
  EXPECT_NE(out_.find("vghost: " + shown + " imported in part by VORTAGRAPH "), std::string::npos) << out_;
  EXPECT_NE(out_.find("the import is partial, 1 drawing handed over, then its overlay member M\xc2\x9b" "2.VGD is "
                      "missing"),
            std::string::npos)
      << out_;  // in a file a C1 character is text
  EXPECT_NE(out_.find("vghost: " + shown + ": 1 element not drawn: 1 marked part (the import does not draw them)\n"),
            std::string::npos)
      << out_;

  // On a terminal (without the progress line, which has escapes of its own).
  int st = 0;
  const std::string terminal =
      vgsupport::run_on_terminal({std::string(VG_BIN_DIR) + "/vghost", "import", dir_ + "/" + name, "--quiet"}, &st);
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 0) << terminal;
  for (const char bad : {'\x1b', '\x7f', '\x9b'}) EXPECT_EQ(terminal.find(bad), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("vghost: " + shown + " imported in part by VORTAGRAPH "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("then its overlay member M?2.VGD is missing"), std::string::npos) << terminal;
}

// A drawing whose view walk meets damage (one bit flipped in a chain
// pointer of the notes view): what the walk reached is handed over and
// drawn, and it is a damaged drawing (exit 8) whose words say how many
// elements the walk could not reach. The suggested commands name the file
// as a shell needs it (a folder and a name with blanks and a '$'): pasted,
// the first has vgmdltst test that drawing, the second try its repair. No
// repair is suggested for a drawing that gives no view, to which no step
// of the repair gives a view.
TEST_F(Vghost, AViewWalkThatMeetsDamageIsADamagedDrawing) {
  const std::string bin = VG_BIN_DIR, fixtures = std::string(VG_TEST_FIXTURES) + "/damaged/";
  ASSERT_EQ(run("register " + bin + "/libPkLIO.so"), 0) << out_;
  ASSERT_EQ(run("register " + bin + "/libVortagraph.so"), 0) << out_;
  const std::string name = "my dir/bit flip $x.VGD", path = dir_ + "/" + name;
  ASSERT_EQ(vgsupport::run_shell("mkdir '" + dir_ + "/my dir' && cp '" + fixtures + "bitflip-notes-chain.VGD' '" + path +
                                 "' && cp '" + fixtures + "dims-payload-noview.VGD' '" + dir_ +
                                 "/NOVIEW.VGD'"),
            0);
  ASSERT_EQ(import(name, "", "--svg '" + dir_ + "/walk.svg'"), 8) << out_;
  const std::string words =
      "a damaged drawing: the walk of 1 view meets damage (part 1, view 2) and cannot reach 16 elements";
  EXPECT_NE(dump_.find("\nDAMAGED 1 0 0 bit flip $x.VGD\nDAMAGEDWALK 1 16 1 2\nRESULT - |\nFAILED 8 " + words + "\n"),
            std::string::npos)
      << dump_;
  size_t segments = 0;
  for (size_t at = dump_.find("\nSEG "); at != std::string::npos; at = dump_.find("\nSEG ", at + 1)) ++segments;
  EXPECT_EQ(segments, 68u);  // what the walk reached
  EXPECT_NE(read_file(dir_ + "/walk.svg").find("<svg"), std::string::npos);
  const std::string said = "vghost: " + path + ": " + words + "; test it with ";
  const size_t at = out_.find(said);
  ASSERT_NE(at, std::string::npos) << out_;
  const std::string advice = out_.substr(at + said.size(), out_.find('\n', at) - at - said.size());
  const std::string try_said = " (a repair may give back part of it: ", tries = " tries one, ";
  const size_t try_at = advice.find(try_said), tries_at = advice.find(tries);
  ASSERT_TRUE(try_at != std::string::npos && tries_at != std::string::npos) << advice;
  const std::string command = advice.substr(0, try_at),
                    repair = advice.substr(try_at + try_said.size(), tries_at - try_at - try_said.size());
  EXPECT_EQ(command, bin + "/vgmdltst '" + path + "'");
  EXPECT_EQ(vgsupport::run_shell(command + " >'" + dir_ + "/pasted.txt' 2>&1"), 1);  // errors found
  EXPECT_NE(read_file(dir_ + "/pasted.txt").find("INVALID DOWN PTR"), std::string::npos)
      << read_file(dir_ + "/pasted.txt");
  EXPECT_EQ(repair, bin + "/vgmdltst --repair --out NEW.VGD '" + path + "'");
  (void)vgsupport::run_shell("cd '" + dir_ + "' && " + repair + " >pasted.txt 2>&1");
  EXPECT_NE(read_file(dir_ + "/pasted.txt").find("\nTEST AFTER REPAIR\n"), std::string::npos)
      << read_file(dir_ + "/pasted.txt");  // the repair of that drawing ran

  ASSERT_EQ(import("NOVIEW.VGD", ""), 8) << out_;
  EXPECT_NE(out_.find("vghost: " + dir_ +
                      "/NOVIEW.VGD: a damaged drawing: it hands over no view of its 9 elements; "
                      "test it with " + bin + "/vgmdltst " + dir_ + "/NOVIEW.VGD\n"),
            std::string::npos)
      << out_;
}

// A view the walk could not draw whole is named, as the SVG's captions
// name views (its part and its number in the part's sheet), in the words
// and at the end of the dump's DAMAGEDWALK line, and its frame in the SVG
// is red and says that its walk met damage: the sample's view 11, which
// hands over nothing, was drawn as the same "(empty)" frame as a sound
// empty view, and no word said which view it was; so is a view that drew
// part of its elements, an overlay's second member's, whose sound empty
// view keeps its grey "(empty)" frame.
TEST_F(Vghost, AViewWhoseWalkMetDamageIsNamedAndMarkedInTheSvg) {
  const std::string bin = VG_BIN_DIR, fixtures = std::string(VG_TEST_FIXTURES) + "/damaged/";
  ASSERT_EQ(run("register " + bin + "/libPkLIO.so"), 0) << out_;
  ASSERT_EQ(run("register " + bin + "/libVortagraph.so"), 0) << out_;
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && cp '" + fixtures + "bitflip-sample-view11.VGD' V11.VGD && " +
                                 "ASAN_OPTIONS=detect_leaks=0 '" + bin +
                                 "/mkdrawing' --overlay 2 ASSY.VGD >/dev/null && cp '" + fixtures +
                                 "bitflip-notes-chain.VGD' ASSY-2.VGD"),
            0);
  // The frame that follows the caption of `view` in `svg`, and the line after it.
  const auto frame_of = [](const std::string& svg, const std::string& view) {
    const size_t caption = svg.find(">" + view);
    const size_t frame = svg.find("\n<rect ", caption);
    if (caption == std::string::npos || frame == std::string::npos) return std::string();
    const size_t end = svg.find('\n', svg.find('\n', frame + 1) + 1);
    return svg.substr(caption, end - caption);
  };
  const auto count = [](const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  };
  const std::string red = "fill=\"none\" stroke=\"#c00\"/>";
  struct Case {
    const char* file;
    std::string words, walk, view;  // the damaged view's caption, up to its scale
    bool drawn;                     // it drew part of its elements
    size_t empty;                   // the sound empty views
  } const cases[] = {
      {"V11.VGD", "a damaged drawing: the walk of 1 view meets damage (part 1, view 11) and cannot reach 4 elements",
       "DAMAGEDWALK 1 4 1 11", "part 1 &quot;V11&quot; / sheet &quot;V11&quot; / view 11 &quot;View&quot;", false,
       0},
      {"ASSY.VGD",
       "its overlay member ASSY-2.VGD is a damaged drawing: the walk of 1 view meets damage (part 2, view 2) and "
       "cannot reach 16 elements",
       "DAMAGEDWALK 1 16 2 2", "part 2 / sheet &quot;ASSY&quot; / view 2 &quot;View&quot;", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(import(c.file, "", "--svg '" + dir_ + "/d.svg'"), 8) << out_;
    EXPECT_NE(dump_.find("\n" + c.walk + "\nRESULT - |\nFAILED 8 " + c.words + "\n"), std::string::npos) << dump_;
    EXPECT_NE(out_.find("vghost: " + dir_ + "/" + c.file + ": " + c.words + "; test it with "), std::string::npos)
        << out_;
    const std::string svg = read_file(dir_ + "/d.svg");
    const std::string frame = frame_of(svg, c.view);
    EXPECT_NE(frame.find(red), std::string::npos) << frame;
    EXPECT_EQ(frame.find("(empty)"), std::string::npos) << frame;
    EXPECT_EQ(frame.find("(nothing drawn: its walk met damage)") == std::string::npos, c.drawn) << frame;
    EXPECT_EQ(frame.find(" px per drawing unit; its walk met damage</text>") != std::string::npos, c.drawn) << frame;
    EXPECT_EQ(count(svg, red), 1u);  // every other view in its grey frame
    EXPECT_EQ(count(svg, "(empty)"), c.empty);
  }
}

// Damage met on roads other than a view's chains (a part holder's data
// pointer, the preamble's header-area offset, the model header's word
// naming the symbol list) was not said at all, a walk that met damage but
// reached every element was said as one that reached nothing, and an
// element met that could not be read (a text's data pointer), or a units
// per inch no drawing holds, was said to be reached: the words and the
// dump's DAMAGEDWALK line say how many elements were not reached, that
// every one was, or that it is not known ("?"); exit 8, and what was
// handed over is kept and drawn. A line drawn whole, as one solid segment
// without its hidden-line pieces (460 of 464 records), was said to reach
// every element, and a mark's line drawn twice (once on its own, without
// its end marks: 128 of 129) was not said at all: the DAMAGEDDRAWN line and
// the words say them as such.
TEST_F(Vghost, WhatADamagedDrawingLostIsSaid) {
  const std::string bin = VG_BIN_DIR, fixtures = std::string(VG_TEST_FIXTURES) + "/damaged/";
  ASSERT_EQ(run("register " + bin + "/libPkLIO.so"), 0) << out_;
  ASSERT_EQ(run("register " + bin + "/libVortagraph.so"), 0) << out_;
  struct Case {
    const char* fixture;
    const char* walk;  // the DAMAGEDWALK line
    const char* words;
    size_t records;
  } cases[] = {
      {"bitflip-notes-viewlist-no-loss.VGD", "DAMAGEDWALK 1 0 1 1",
       "the walk of 1 view meets damage (part 1, view 1), but every element was reached", 700},
      {"bitflip-parts-holder-ptr-lost.VGD", "DAMAGEDWALK 0 5", "its import cannot reach 5 elements", 4},
      {"bitflip-notes-headerarea-all-lost.VGD", "DAMAGEDWALK 0 ?",
       "its first element is not a model header; how many elements its import could not reach is not known", 0},
      {"bitflip-notes-textptr-78lost.VGD", "DAMAGEDWALK 1 1 1 2",
       "the walk of 1 view meets damage (part 1, view 2) and cannot reach 1 element", 622},
      {"bitflip-marks-upi-93-lost.VGD", "DAMAGEDWALK 0 ?",
       "its model header holds 1.41292e-307 units per inch, which no drawing holds; how many elements its import "
       "could not reach is not known",
       36},
      {"bitflip-parts-symlist-2lost.VGD", "DAMAGEDWALK 0 4", "its import cannot reach 4 elements", 6},
      {"bitflip-sample-lineowner-drawn-whole.VGD", "DAMAGEDWALK 1 1 1 3\nDAMAGEDDRAWN 1 1 0",
       "the walk of 1 view meets damage (part 1, view 3), and 1 element was drawn whole, without the hidden-line pieces a damaged "
       "block keeps from it",
       460},
      {"marks-set-member-zero-drawn-twice.VGD", "DAMAGEDWALK 0 1\nDAMAGEDDRAWN 1 0 1", "1 element was drawn twice", 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ASSERT_EQ(vgsupport::run_shell("cp '" + fixtures + c.fixture + "' '" + dir_ + "/D.VGD'"), 0);
    ASSERT_EQ(import("D.VGD", "", "--svg '" + dir_ + "/d.svg'"), 8) << out_;
    const std::string words = std::string("a damaged drawing: ") + c.words;
    EXPECT_NE(dump_.find("\nDAMAGED 1 0 0 D.VGD\n" + std::string(c.walk) + "\nRESULT - |\nFAILED 8 " + words + "\n"),
              std::string::npos)
        << dump_;
    EXPECT_NE(out_.find("vghost: " + dir_ + "/D.VGD: " + words + "; test it with "), std::string::npos) << out_;
    size_t records = 0;
    for (const char* kind : {"\nSEG ", "\nPLY "})
      for (size_t at = dump_.find(kind); at != std::string::npos; at = dump_.find(kind, at + 1)) ++records;
    EXPECT_EQ(records, c.records);
    EXPECT_NE(read_file(dir_ + "/d.svg").find("<svg"), std::string::npos);  // what was handed over, drawn
  }
}

// An overlay whose members are damaged each in its own way (mkdrawing
// --overlay 3, its members replaced by damaged drawings): member 1's walk
// meets damage, member 2 hands over no view, member 3 is refused, which
// ends the import. Every damaged member is named with its cause and the
// command that tests its own file: on standard error a line each, in the
// summary a line each, and in the dump, whose DAMAGED and DAMAGEDWALK lines
// keep their shape for the first while a DAMAGEDALSO line gives the
// second; the FAILED lines give the causes of both. (Only the first was
// named, "the first of 2 damaged drawings", and member 2 nowhere.)
TEST_F(Vghost, EveryDamagedOverlayMemberIsNamed) {
  const std::string bin = VG_BIN_DIR, fixtures = std::string(VG_TEST_FIXTURES) + "/damaged/";
  ASSERT_EQ(run("register " + bin + "/libPkLIO.so"), 0) << out_;
  ASSERT_EQ(run("register " + bin + "/libVortagraph.so"), 0) << out_;
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && ASAN_OPTIONS=detect_leaks=0 '" + bin +
                                 "/mkdrawing' --overlay 3 ASSY.VGD >/dev/null && cp '" + fixtures +
                                 "bitflip-notes-chain.VGD' ASSY-1.VGD && cp '" + fixtures +
                                 "dims-payload-noview.VGD' ASSY-2.VGD && cp '" + fixtures +
                                 "attrib-len-intmin.VGD' ASSY-3.VGD"),
            0);
  ASSERT_EQ(import("ASSY.VGD", ""), 8) << out_;
  const std::string walk = "its overlay member ASSY-1.VGD is a damaged drawing: the walk of 1 view meets damage "
                           "(part 1, view 2) and cannot reach 16 elements",
                    no_view = "its overlay member ASSY-2.VGD is a damaged drawing: it hands over no view of its 9 "
                              "elements",
                    refused = "its overlay member ASSY-3.VGD could not be loaded: a damaged drawing: a data block a "
                              "header names ends past the data area (load status 1015, reader status 31)";
  const std::string file = "vghost: " + dir_ + "/ASSY.VGD: ";
  const std::string member1 = dir_ + "/ASSY-1.VGD";
  EXPECT_NE(out_.find("\n" + file + walk + "; test it with " + bin + "/vgmdltst " + member1 + repair_try(member1) +
                      "; the overlay uses the copy only under the member's name, ASSY-1.VGD)\n" + file + no_view +
                      "; test it with " + bin + "/vgmdltst " + dir_ + "/ASSY-2.VGD\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("\nvghost: the import of " + dir_ + "/ASSY.VGD stopped early: " + refused), std::string::npos)
      << out_;
  EXPECT_NE(out_.find("\n" + walk + "; test it with vgmdltst\n" + no_view + "; test it with vgmdltst\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("\nFAILED (exit 8): " + walk + "; " + no_view + "\n"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("first of"), std::string::npos) << out_;
  EXPECT_NE(dump_.find("\nPARTIAL 2 " + refused + "\nDAMAGED 2 0 0 ASSY-1.VGD\nDAMAGEDWALK 1 16 1 2\n"
                       "DAMAGEDALSO 2 0 9 0 9 ASSY-2.VGD\nRESULT - |\nFAILED 8 " + walk + "; " + no_view + "\n"),
            std::string::npos)
      << dump_;
}
