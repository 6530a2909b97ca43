// Test-only importer module for vghost: class TestImporter implements
// ILM_Importer; ImportFile reads a small script from the file it is given
// and makes the host calls it names, the same calls (and in the same order)
// the real importer makes:
//   progress TEXT        ImportProgress.SetProgressText
//   fraction F           ImportProgress.SetProgressFraction
//   part NAME            PartBuilder.CreatePart, Part.CreateSheet,
//                        Part.GetSheetCollection + SheetCollection.Add,
//                        Part.SetName, Sheet.SetName
//   view NAME            Document.CreateView, View.SetName,
//                        Document.CreateGeometryList,
//                        View.GetGeometryCollection + GeometryCollection.Add
//   seg R G B LT X1 Y1 X2 Y2          GeometryList.AddSegment
//   ply R G B LT N X1 Y1 ... XN YN    GeometryList.AddPolyline (z = 0.0)
//   endview              Sheet.GetViewCollection + ViewCollection.Add
//   endpart              PartBuilder.AddPart
//   status N / title T / message M    ImportResult slots
//   reserved             a placeholder slot of the document
//   segs N               N segments (i 0 i+1 1, i from 0) on the current list
//   sleep MS             waits MS milliseconds (a long import)
//   waitfile PATH        waits until PATH exists (an import the test holds)
//   rename FROM TO       renames the file FROM to TO (a name changed while
//                        the outputs are open; no blanks in either)
//   say TEXT             writes the line TEXT to standard output (as the
//                        kernel writes its traces)
//   allocations PATH     writes to PATH the count of the host's allocations
//                        so far (a host with the allocation fault hook)
// A failing host call ends the import with its HRESULT. A host without the
// part builder gets the upgrade title and message and status 1.
// DllRegisterServer registers the class and the importer "VGTEST" for the
// extension ".VGT" with the host's registrar.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "com/combase.h"
#include "com/comobject.h"
#include "com/modversion.h"
#include "com/oleauto.h"
#include "host/lmhost.h"
#include "win/loader.h"

VG_MODULE_VERSION(1, 0, 0, 0);

namespace {

const CLSID CLSID_TestImporter = {0x3C1E7A90, 0x41B2, 0x4D0F, {0x9A, 0x3E, 0x6B, 0x7C, 0x8D, 0x9E, 0xAF, 0x01}};

int g_objects = 0;

BSTR bstr_of(const std::string& s) {
  std::u16string w(s.begin(), s.end());  // scripts are ASCII
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

std::string rest_of(std::istringstream& in) {
  std::string r;
  std::getline(in, r);
  if (!r.empty() && r[0] == ' ') r.erase(0, 1);
  return r;
}

// Adds an object to a collection as a VARIANT of type VT_UNKNOWN.
template <class C>
HRESULT add_unknown(C* collection, IUnknown* item) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = item;
  item->AddRef();
  HRESULT hr = collection->Add(v);
  VariantClear(&v);
  return hr;
}

struct Session {
  ILM_ImportResult* result = nullptr;
  ILM_ImportProgress* progress = nullptr;
  ILM_PartBuilder* builder = nullptr;
  ILM_Document* document = nullptr;
  ILM_Part* part = nullptr;
  ILM_Sheet* sheet = nullptr;
  ILM_View* view = nullptr;
  ILM_GeometryList* list = nullptr;
  ~Session() {
    release(list);
    release(view);
    release(sheet);
    release(part);
    release(document);
    release(builder);
    release(progress);
    release(result);
  }

  HRESULT text_call(HRESULT (ILM_ImportResult::*fn)(BSTR), const std::string& s) {
    if (!result) return E_POINTER;
    BSTR b = bstr_of(s);
    HRESULT hr = (result->*fn)(b);
    SysFreeString(b);
    return hr;
  }

  HRESULT line(const std::string& text) {
    std::istringstream in(text);
    in.exceptions(std::ios::badbit);  // memory that runs out is no shorter line
    std::string cmd;
    in >> cmd;
    HRESULT hr = S_OK;
    if (cmd.empty() || cmd[0] == '#') return S_OK;
    if (cmd == "progress") {
      BSTR b = bstr_of(rest_of(in));
      hr = progress->SetProgressText(b);
      SysFreeString(b);
    } else if (cmd == "fraction") {
      float f = 0;
      in >> f;
      hr = progress->SetProgressFraction(f);
    } else if (cmd == "part") {
      std::string name = rest_of(in);
      release(sheet);
      release(part);
      if (FAILED(hr = builder->CreatePart(&part))) return hr;
      if (!part) return E_POINTER;
      if (FAILED(hr = part->CreateSheet(&sheet))) return hr;
      if (!sheet) return E_POINTER;
      ILM_SheetCollection* sheets = nullptr;
      if (FAILED(hr = part->GetSheetCollection(&sheets))) return hr;
      if (!sheets) return E_POINTER;
      hr = add_unknown(sheets, sheet);
      sheets->Release();
      if (FAILED(hr)) return hr;
      BSTR b = bstr_of(name);
      hr = part->SetName(b);
      if (SUCCEEDED(hr)) hr = sheet->SetName(b);
      SysFreeString(b);
    } else if (cmd == "view") {
      std::string name = rest_of(in);
      release(list);
      release(view);
      if (FAILED(hr = document->CreateView(&view))) return hr;
      if (!view) return E_POINTER;
      BSTR b = bstr_of(name);
      hr = view->SetName(b);
      SysFreeString(b);
      if (FAILED(hr)) return hr;
      if (FAILED(hr = document->CreateGeometryList(&list))) return hr;
      if (!list) return E_POINTER;
      ILM_GeometryCollection* geometry = nullptr;
      if (FAILED(hr = view->GetGeometryCollection(&geometry))) return hr;
      if (!geometry) return E_POINTER;
      hr = add_unknown(geometry, list);
      geometry->Release();
    } else if (cmd == "seg") {
      float r, g, b, x1, y1, x2, y2;
      int32_t lt;
      in >> r >> g >> b >> lt >> x1 >> y1 >> x2 >> y2;
      if (!list) return E_POINTER;
      hr = list->AddSegment(r, g, b, 0, lt, x1, y1, x2, y2);
    } else if (cmd == "ply") {
      float r, g, b;
      int32_t lt, n;
      in >> r >> g >> b >> lt >> n;
      if (!list || n < 0) return E_POINTER;
      std::vector<double> pts(3 * static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) in >> pts[3 * i] >> pts[3 * i + 1];
      hr = list->AddPolyline(r, g, b, 0, lt, pts.data(), n);
    } else if (cmd == "endview") {
      if (!sheet || !view) return E_POINTER;
      ILM_ViewCollection* views = nullptr;
      if (FAILED(hr = sheet->GetViewCollection(&views))) return hr;
      if (!views) return E_POINTER;
      hr = add_unknown(views, view);
      views->Release();
      release(list);
      release(view);
    } else if (cmd == "endpart") {
      if (!part) return E_POINTER;
      hr = builder->AddPart(part);
      release(sheet);
      release(part);
    } else if (cmd == "status") {
      int32_t s = 0;
      in >> s;
      hr = result ? result->SetStatus(s) : E_POINTER;
    } else if (cmd == "title") {
      hr = text_call(&ILM_ImportResult::SetTitle, rest_of(in));
    } else if (cmd == "message") {
      hr = text_call(&ILM_ImportResult::SetMessage, rest_of(in));
    } else if (cmd == "segs") {
      long n = 0;
      in >> n;
      if (!list) return E_POINTER;
      for (long i = 0; i < n && SUCCEEDED(hr); ++i)
        hr = list->AddSegment(0, 0, 0, 0, 0, float(i), 0, float(i + 1), 1);
    } else if (cmd == "sleep") {
      long ms = 0;
      in >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (cmd == "waitfile") {
      const std::string path = rest_of(in);
      while (access(path.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (cmd == "rename") {
      std::string from, to;
      in >> from >> to;
      if (std::rename(from.c_str(), to.c_str()) != 0) hr = E_FAIL;
    } else if (cmd == "say") {
      std::printf("%s\n", rest_of(in).c_str());  // as the kernel writes its traces
    } else if (cmd == "allocations") {
      auto count = reinterpret_cast<int64_t (*)()>(dlsym(RTLD_DEFAULT, "vgtest_allocation_count"));
      if (!count) return E_NOTIMPL;
      std::ofstream(rest_of(in)) << count();
    } else if (cmd == "reserved") {
      hr = document->Reserved20();
    } else {
      hr = E_INVALIDARG;
    }
    return hr;
  }
};

class TestImporter final : public VgComObject<TestImporter, ILM_Importer, IID_ILM_Importer> {
 public:
  TestImporter() { ++g_objects; }
  ~TestImporter() { --g_objects; }
  HRESULT CheckFile(BSTR, IUnknown*) override { return S_OK; }
  HRESULT Setup(IUnknown*) override { return S_OK; }

  HRESULT ImportFile(BSTR file_name, IUnknown* app, IUnknown* result) override {
    if (!app || !result) return E_POINTER;
    Session s;
    result->QueryInterface(IID_ILM_ImportResult, reinterpret_cast<void**>(&s.result));
    HRESULT hr = app->QueryInterface(IID_ILM_ImportProgress, reinterpret_cast<void**>(&s.progress));
    if (FAILED(hr)) return hr;
    if (FAILED(hr = s.progress->GetCurrentDocument(&s.document))) return hr;
    if (!s.document) return E_POINTER;
    if (app->QueryInterface(IID_ILM_PartBuilder, reinterpret_cast<void**>(&s.builder)) == E_NOINTERFACE) {
      if (FAILED(hr = s.text_call(&ILM_ImportResult::SetTitle, "Upgrade of Client required"))) return hr;
      if (FAILED(hr = s.text_call(&ILM_ImportResult::SetMessage, "The Client needs to support the QPX technology. "
                                                                 "Please upgrade to Lumetra Professional 2004 V2")))
        return hr;
      return s.result->SetStatus(1);
    }
    std::string path;
    for (UINT i = 0; i < SysStringLen(file_name); ++i) path.push_back(static_cast<char>(file_name[i]));
    std::ifstream in(path);
    in.exceptions(std::ios::badbit);  // memory that runs out is no script that ended early
    if (!in) {
      if (FAILED(hr = s.result->SetStatus(1))) return hr;
      if (FAILED(hr = s.text_call(&ILM_ImportResult::SetTitle, "Unable to open file"))) return hr;
      return s.text_call(&ILM_ImportResult::SetMessage, "Unable to open file");
    }
    std::string line;
    while (std::getline(in, line))
      if (FAILED(hr = s.line(line))) return hr;
    return S_OK;
  }
};

using Factory = VgComFactory<TestImporter>;

const VgComClassReg CLASS = {&CLSID_TestImporter, "Vortagraph test importer", "VgTest.Importer.1",
                             "VgTest.Importer", "Apartment", nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_TestImporter)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* f = new (std::nothrow) Factory;
  if (!f) return E_OUTOFMEMORY;
  HRESULT hr = f->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  HMODULE self = nullptr;
  char path[1024];
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&DllCanUnloadNow), &self) ||
      GetModuleFileNameA(self, path, sizeof path) == 0)
    return E_FAIL;
  vgcom_register_class(&CLASS, path, true);
  ILM_ImporterRegistry* reg = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ILM_ImporterRegistry, nullptr, CLSCTX_ALL, IID_ILM_ImporterRegistry,
                                reinterpret_cast<void**>(&reg));
  if (FAILED(hr)) return hr;
  char text[39];
  vgcom_guid_to_text(CLSID_TestImporter, text);
  BSTR name = bstr_of("VGTEST");
  BSTR clsid = bstr_of(text);
  BSTR ext = bstr_of(".VGT");
  VARIANT_BOOL ok = VARIANT_FALSE;
  HRESULT r = reg->RegisterImporter(name, clsid, &ok);
  if (SUCCEEDED(r)) r = reg->RegisterExtension(name, ext, &ok);
  SysFreeString(name);
  SysFreeString(clsid);
  SysFreeString(ext);
  reg->Release();
  return FAILED(r) ? r : hr;
}
