// vghost driven end to end with the test importer module (testimporter.cpp):
// registration through the host's registrar, the recorded dump of an
// import, the old-host and failing-call switches, the SVG; and the
// registrar's refusals of names that would reach other keys.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "com/combase.h"
#include "host/lmhost.h"
#include "registrar.h"
#include "report.h"
#include "vgtest_env.h"
#include "win/registry.h"

namespace {

const std::string kBin = VG_BIN_DIR;

class VgHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::fresh_home("vghost");
    ASSERT_FALSE(dir_.empty());
  }

  // Runs vghost with the arguments; returns its exit code, stdout+stderr in *out.
  int vghost(const std::string& args, std::string* out = nullptr) {
    std::string log = dir_ + "/out.txt";
    std::string cmd = "'" + kBin + "/vghost' " + args + " >'" + log + "' 2>&1";
    int st = std::system(cmd.c_str());
    if (out) *out = slurp(log);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  // Runs vghost with its standard output and standard error apart.
  int vghost(const std::string& args, std::string* out, std::string* err) {
    std::string cmd = "'" + kBin + "/vghost' " + args + " >'" + dir_ + "/o.txt' 2>'" + dir_ + "/e.txt'";
    int st = std::system(cmd.c_str());
    *out = slurp(dir_ + "/o.txt");
    *err = slurp(dir_ + "/e.txt");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  static std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string write(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << text;
    return p;
  }

  void register_importer() {
    std::string out;
    ASSERT_EQ(vghost("register '" + kBin + "/libvgtestimp.so'", &out), 0) << out;
  }

  std::string dir_;
};

const char* const kScript =
    "progress Importing DRAW1\n"
    "fraction 0\n"
    "part DRAW1\n"
    "view View\n"
    "seg 1 0 0.501960814 1 0 0 10 5.5\n"
    "seg 0 0 0 0 -1e-3 2 3 4\n"
    "ply 0 0.5 1 3 3 0 0 1.25 0.1 2 0\n"
    "endview\n"
    "view Hidden\n"  // made but never attached to the sheet
    "seg 1 1 1 0 0 0 1 1\n"
    "view View\n"
    "endview\n"
    "fraction 0.5\n"
    "endpart\n"
    "part DRAW2\n"
    "endpart\n"
    "fraction 1\n";

const char* const kDump =
    "PROGRESS Importing DRAW1\n"
    "FRACTION 0\n"
    "FRACTION 0.5\n"
    "PART DRAW1\n"
    "SHEET DRAW1\n"
    "VIEW View\n"
    "SEG 1 0 0.501960814 1 0 0 10 5.5\n"
    "SEG 0 0 0 0 -0.00100000005 2 3 4\n"
    "PLY 0 0.5 1 3 3 0 0 1.25 0.10000000000000001 2 0\n"
    "VIEW View\n"
    "PART DRAW2\n"
    "SHEET DRAW2\n"
    "FRACTION 1\n"
    "RESULT - |\n";

TEST_F(VgHost, HelpAndUsage) {
  std::string out, err;
  for (const char* h : {"--help", "-h"}) {
    EXPECT_EQ(vghost(h, &out, &err), 0) << h;
    for (const char* item : {"register MODULE", "import FILE", "--dump", "--svg", "VG_HOME", "VG_DRIVE_",
                             "VG_CODEPAGE", "before the first import"})
      EXPECT_NE(out.find(item), std::string::npos) << item << "\n" << out;
  }
  // Without arguments the same text is the usage error.
  EXPECT_EQ(vghost("", &out, &err), 2);
  EXPECT_NE(err.find("VG_CODEPAGE"), std::string::npos) << err;
  EXPECT_EQ(vghost("import a.VGD b.VGD", &out, &err), 2);
  EXPECT_NE(err.find("usage: vghost register MODULE"), std::string::npos) << err;
}

TEST_F(VgHost, NoImporterForTheExtension) {
  std::string out, err;
  // Nothing registered: says so and how to register the modules.
  EXPECT_EQ(vghost("import '" + dir_ + "/x.VGD'", &out, &err), 2);
  EXPECT_NE(err.find("no importer handles \".VGD\": nothing is registered"), std::string::npos) << err;
  EXPECT_NE(err.find("/vghost register " + kBin + "/libPkLIO.so"), std::string::npos) << err;
  EXPECT_NE(err.find("/vghost register " + kBin + "/libVortagraph.so"), std::string::npos) << err;
  register_importer();
  EXPECT_EQ(vghost("import '" + dir_ + "/x.VGD'", &out, &err), 2);  // registered for .VGT only
  EXPECT_NE(err.find("no importer handles \".VGD\""), std::string::npos) << err;
  EXPECT_EQ(err.find("nothing is registered"), std::string::npos) << err;
  EXPECT_EQ(vghost("import x", &out), 2);
  EXPECT_NE(out.find("no importer handles \"\""), std::string::npos) << out;
}

// White strokes (the drafting system's colour for a dark screen) are drawn
// black on the SVG's white page; the dump keeps the colour handed over.
TEST_F(VgHost, WhiteStrokesAreDrawnBlackOnTheWhitePage) {
  register_importer();
  std::string file = write("white.VGT",
                           "part W\nview View\nseg 1 1 1 0 0 0 10 0\nseg 1 0 0 0 0 1 10 1\nendview\nendpart\n");
  std::string out;
  ASSERT_EQ(vghost("import '" + file + "' --dump '" + dir_ + "/w.txt' --svg '" + dir_ + "/w.svg'", &out), 0) << out;
  const std::string svg = slurp(dir_ + "/w.svg");
  EXPECT_NE(svg.find("stroke=\"rgb(0,0,0)\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke=\"rgb(255,0,0)\""), std::string::npos) << svg;
  EXPECT_EQ(svg.find("stroke=\"rgb(255,255,255)\""), std::string::npos) << svg;
  EXPECT_NE(slurp(dir_ + "/w.txt").find("SEG 1 1 1 0 0 0 10 0"), std::string::npos);
}

TEST_F(VgHost, DumpListsExactlyWhatWasHandedOver) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  std::string out;
  ASSERT_EQ(vghost("import '" + file + "' --dump '" + dir_ + "/d.txt' --svg '" + dir_ + "/d.svg'", &out), 0) << out;
  EXPECT_EQ(slurp(dir_ + "/d.txt"), kDump);
  EXPECT_NE(out.find("part 1 \"DRAW1\": 1 sheet(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("view \"View\": 2 segment(s), 1 polyline(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("ImportFile returned 0x00000000"), std::string::npos) << out;
  std::string svg = slurp(dir_ + "/d.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"rgb(255,0,128)\""), std::string::npos);
  // Views are numbered in their captions; strokes and dashes are given in
  // the panel's drawing units (one pixel is 1/scale), not left to
  // "non-scaling" strokes that common viewers ignore.
  EXPECT_NE(svg.find("sheet &quot;DRAW1&quot; / view 1 &quot;View&quot;"), std::string::npos) << svg;
  EXPECT_NE(svg.find("sheet &quot;DRAW1&quot; / view 2 &quot;View&quot;"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("vector-effect"), std::string::npos);
  const size_t m = svg.find("matrix(");
  ASSERT_NE(m, std::string::npos);
  const double scale = std::strtod(svg.c_str() + m + 7, nullptr);
  ASSERT_GT(scale, 1.0);
  auto units = [&](double px) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", px / scale);
    return std::string(b);
  };
  EXPECT_NE(svg.find("stroke-width=\"" + units(1) + "\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke-dasharray=\"" + units(8) + " " + units(4) + "\""), std::string::npos) << svg;  // type 1
  EXPECT_NE(svg.find("<polyline points=\"0,0 1.25,0.1 2,0\""), std::string::npos);
  EXPECT_EQ(svg.find("Hidden"), std::string::npos);
  // The extension is found without regard to case.
  std::string lower = write("draw2.vgt", "part P\nendpart\n");
  EXPECT_EQ(vghost("import '" + lower + "'", &out), 0) << out;
}

TEST_F(VgHost, FailingHostCallReturnsItsHresultToTheImporter) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  std::string out;
  struct Case {
    const char* fail;
    const char* returned;
    const char* dump;  // nothing was added before the failure: no part
  } cases[] = {
      {"GeometryList.AddSegment#2=0x8007000E", "0x8007000E", "PROGRESS Importing DRAW1\nFRACTION 0\nRESULT - |\n"},
      {"Document.CreateView=0x80004005", "0x80004005", "PROGRESS Importing DRAW1\nFRACTION 0\nRESULT - |\n"},
      {"ViewCollection.Add#2=0x80070057", "0x80070057", "PROGRESS Importing DRAW1\nFRACTION 0\nRESULT - |\n"},
      {"PartBuilder.AddPart=0x80004001", "0x80004001",
       "PROGRESS Importing DRAW1\nFRACTION 0\nFRACTION 0.5\nRESULT - |\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vghost("import '" + file + "' --dump '" + dir_ + "/f.txt' --fail " + c.fail, &out), 1) << c.fail;
    EXPECT_NE(out.find(std::string("ImportFile returned ") + c.returned), std::string::npos) << out;
    EXPECT_NE(out.find("failed host call: "), std::string::npos) << out;
    EXPECT_EQ(slurp(dir_ + "/f.txt"), c.dump) << c.fail;
  }
  // A reserved slot answers E_NOTIMPL.
  std::string res = write("res.VGT", "reserved\n");
  EXPECT_EQ(vghost("import '" + res + "'", &out), 1);
  EXPECT_NE(out.find("ImportFile returned 0x80004001"), std::string::npos) << out;
  EXPECT_NE(out.find("failed host call: Document.Reserved20"), std::string::npos) << out;
  // Bad switches are refused before anything runs.
  EXPECT_EQ(vghost("import '" + file + "' --fail Nothing.Here=1", &out), 2);
  EXPECT_EQ(vghost("import '" + file + "' --fail Part.SetName#0=0x80004005", &out), 2);
  EXPECT_EQ(vghost("import '" + file + "' --fail Part.SetName=zz", &out), 2);
}

TEST_F(VgHost, OldHostAndReportedFailures) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  std::string out;
  EXPECT_EQ(vghost("import '" + file + "' --old-host --dump '" + dir_ + "/o.txt'", &out), 1) << out;
  EXPECT_EQ(slurp(dir_ + "/o.txt"),
            "RESULT 1 Upgrade of Client required|The Client needs to support the QPX technology. Please upgrade "
            "to Lumetra Professional 2004 V2\n");
  EXPECT_NE(out.find("ImportFile returned 0x00000000"), std::string::npos) << out;
  EXPECT_EQ(vghost("import '" + dir_ + "/missing.VGT' --dump '" + dir_ + "/m.txt'", &out), 1) << out;
  EXPECT_EQ(slurp(dir_ + "/m.txt"), "RESULT 1 Unable to open file|Unable to open file\n");
}

// A failed import says why on standard error in one line, claims no
// success and writes no SVG; the dump still records what the host got.
TEST_F(VgHost, FailedImportSaysWhyAndWritesNoSvg) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  struct Case {
    std::string args, why;
  } cases[] = {
      {"'" + dir_ + "/missing.VGT'", "title \"Unable to open file\", message \"Unable to open file\", status 1"},
      {"'" + file + "' --fail GeometryList.AddSegment=0x8007000E",
       "ImportFile returned 0x8007000E; failed host call GeometryList.AddSegment"},
  };
  for (const Case& c : cases) {
    std::remove((dir_ + "/f.svg").c_str());
    std::string out, err;
    EXPECT_EQ(vghost("import " + c.args + " --svg '" + dir_ + "/f.svg' --dump '" + dir_ + "/f.txt'", &out, &err), 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("was not imported by VGTEST: " + c.why), std::string::npos) << err;
    EXPECT_EQ(out.find("imported by"), std::string::npos) << out;
    EXPECT_FALSE(exists(dir_ + "/f.svg")) << c.args;
    EXPECT_TRUE(exists(dir_ + "/f.txt")) << c.args;
  }
}

TEST_F(VgHost, OutputsToAMissingFolderSayWhy) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  for (const char* sw : {"--svg", "--dump"}) {
    std::string out, err;
    EXPECT_EQ(vghost("import '" + file + "' " + sw + " '" + dir_ + "/none/x.out'", &out, &err), 1) << sw;
    EXPECT_NE(err.find("cannot write " + dir_ + "/none/x.out: No such file or directory"), std::string::npos) << err;
  }
}

TEST_F(VgHost, RegistrarRefusesNamesThatLeaveItsKeys) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(vghost::registrar_register(&cookie), S_OK);
  ILM_ImporterRegistry* reg = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ILM_ImporterRegistry, nullptr, CLSCTX_ALL, IID_ILM_ImporterRegistry,
                             reinterpret_cast<void**>(&reg)),
            S_OK);
  struct Case {
    const char16_t* name;
    const char16_t* second;  // class id text or extension
    bool is_extension;
    HRESULT expected;
  } cases[] = {
      {u"VORTAGRAPH", u"{7C63489F-A406-4D55-A0A8-A48171E434B9}", false, S_OK},
      {u"VORTAGRAPH", u".VGD", true, S_OK},
      {u"..\\..\\Classes", u"{7C63489F-A406-4D55-A0A8-A48171E434B9}", false, E_INVALIDARG},
      {u"", u"{7C63489F-A406-4D55-A0A8-A48171E434B9}", false, E_INVALIDARG},
      {u"X", u"7C63489F", false, E_INVALIDARG},
      {u"X", u"VGD", true, E_INVALIDARG},
      {u"X", u".V\\G", true, E_INVALIDARG},
      {u"X", u".", true, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    BSTR a = SysAllocString(c.name);
    BSTR b = SysAllocString(c.second);
    VARIANT_BOOL ok = 7;
    HRESULT hr = c.is_extension ? reg->RegisterExtension(a, b, &ok) : reg->RegisterImporter(a, b, &ok);
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(ok, c.expected == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    SysFreeString(a);
    SysFreeString(b);
  }
  std::string name;
  CLSID clsid;
  ASSERT_EQ(vghost::registrar_find(".vgd", &name, &clsid), S_OK);
  EXPECT_EQ(name, "VORTAGRAPH");
  char text[39];
  vgcom_guid_to_text(clsid, text);
  EXPECT_STREQ(text, "{7C63489F-A406-4D55-A0A8-A48171E434B9}");
  EXPECT_EQ(vghost::registrar_find(".VGT", &name, &clsid), REGDB_E_CLASSNOTREG);
  reg->Release();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  CoUninitialize();
}

TEST(HostModel, DumpKeepsOneItemALineAndRefusesForeignObjects) {
  vghost::Recorder rec;
  IUnknown* app = vghost::create_application(&rec, false);
  ILM_PartBuilder* builder = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_ILM_PartBuilder, reinterpret_cast<void**>(&builder)), S_OK);
  ILM_Part* part = nullptr;
  ASSERT_EQ(builder->CreatePart(&part), S_OK);
  BSTR name = SysAllocString(u"a\nb\u56f3");
  EXPECT_EQ(part->SetName(name), S_OK);
  SysFreeString(name);
  // A sheet collection takes only the host's own sheets.
  ILM_SheetCollection* sheets = nullptr;
  ASSERT_EQ(part->GetSheetCollection(&sheets), S_OK);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = part;  // a part is not a sheet
  EXPECT_EQ(sheets->Add(v), E_INVALIDARG);
  v.vt = VT_I4;
  EXPECT_EQ(sheets->Add(v), E_INVALIDARG);
  sheets->Release();
  EXPECT_TRUE(rec.any_call_failed());
  EXPECT_EQ(builder->AddPart(part), S_OK);
  part->Release();
  builder->Release();
  app->Release();
  rec.status = 0;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  vghost::write_dump(rec, f);
  std::rewind(f);
  char buf[256] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "PART a?b\xe5\x9b\xb3\nRESULT 0 |\n");
}


// A list keeps every item, in the order received, across the blocks it grows
// by: long runs of segments, polylines between them, one polyline longer
// than any block, one without points.
TEST(HostModel, GeometryListKeepsLongRunsInOrder) {
  vghost::Recorder rec;
  IUnknown* app = vghost::create_application(&rec, false);
  ILM_PartBuilder* builder = nullptr;
  ILM_ImportProgress* progress = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_ILM_PartBuilder, reinterpret_cast<void**>(&builder)), S_OK);
  ASSERT_EQ(app->QueryInterface(IID_ILM_ImportProgress, reinterpret_cast<void**>(&progress)), S_OK);
  ILM_Document* doc = nullptr;
  ILM_Part* part = nullptr;
  ILM_Sheet* sheet = nullptr;
  ILM_SheetCollection* sheets = nullptr;
  ILM_View* view = nullptr;
  ILM_ViewCollection* views = nullptr;
  ILM_GeometryCollection* lists = nullptr;
  ILM_GeometryList* list = nullptr;
  ASSERT_EQ(progress->GetCurrentDocument(&doc), S_OK);
  ASSERT_EQ(builder->CreatePart(&part), S_OK);
  ASSERT_EQ(part->CreateSheet(&sheet), S_OK);
  ASSERT_EQ(part->GetSheetCollection(&sheets), S_OK);
  ASSERT_EQ(doc->CreateView(&view), S_OK);
  ASSERT_EQ(view->GetGeometryCollection(&lists), S_OK);
  ASSERT_EQ(doc->CreateGeometryList(&list), S_OK);
  auto add = [](auto* collection, IUnknown* item) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = item;
    return collection->Add(v);
  };
  ASSERT_EQ(add(lists, list), S_OK);

  std::string expected = "PART \nSHEET \nVIEW \n";
  char line[160];
  std::vector<double> points;
  auto polyline = [&](int n, double base) {
    points.assign(3 * static_cast<size_t>(n), 0.0);
    snprintf(line, sizeof line, "PLY 0 0.5 1 2 %d", n);
    expected += line;
    for (int k = 0; k < n; ++k) {
      points[3 * k] = base + k;
      points[3 * k + 1] = -0.25 * k;
      snprintf(line, sizeof line, " %.17g %.17g", points[3 * k], points[3 * k + 1]);
      expected += line;
    }
    expected += '\n';
    return list->AddPolyline(0.0f, 0.5f, 1.0f, 0, 2, points.data(), n);
  };
  constexpr int kSegments = 120000;  // more than two of the largest blocks
  for (int i = 0; i < kSegments; ++i) {
    const float c = static_cast<float>(i % 5) / 4.0f;
    ASSERT_EQ(list->AddSegment(c, 1.0f - c, 0.0f, i % 3, i % 7, static_cast<float>(i), -1.5f, 0.25f,
                               static_cast<float>(i) * 2),
              S_OK);
    snprintf(line, sizeof line, "SEG %.9g %.9g 0 %d %.9g -1.5 0.25 %.9g\n", c, 1.0f - c, i % 7,
             static_cast<float>(i), static_cast<float>(i) * 2);
    expected += line;
    if (i % 25000 == 0) {
      ASSERT_EQ(polyline(3 + i / 25000, i), S_OK);
    }
  }
  ASSERT_EQ(polyline(0, 0), S_OK);
  ASSERT_EQ(polyline(150000, 7), S_OK);  // more points than a block holds
  expected += "RESULT - |\n";

  ASSERT_EQ(sheet->GetViewCollection(&views), S_OK);
  ASSERT_EQ(add(views, view), S_OK);
  ASSERT_EQ(add(sheets, sheet), S_OK);
  ASSERT_EQ(builder->AddPart(part), S_OK);
  for (IUnknown* u : std::initializer_list<IUnknown*>{list, lists, views, view, sheets, sheet, part, doc, progress,
                                                      builder, app})
    u->Release();

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  vghost::write_summary(rec, f);
  vghost::write_dump(rec, f);
  std::string got(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  ASSERT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
  std::fclose(f);
  const std::string summary = "part 1 \"\": 1 sheet(s)\n  sheet \"\": 1 view(s)\n    view \"\": 120000 segment(s), 7 polyline(s)\n";
  ASSERT_EQ(got.compare(0, summary.size(), summary), 0) << got.substr(0, 200);
  const size_t dump = got.find("PART ");
  ASSERT_NE(dump, std::string::npos);
  EXPECT_TRUE(got.compare(dump, std::string::npos, expected) == 0);  // (too long to print)
  EXPECT_FALSE(rec.any_call_failed());
}

}  // namespace
