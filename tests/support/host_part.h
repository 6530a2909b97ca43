// A host application made as an importer makes it, for tests that fill the
// stand-in host's recorder through its interfaces and read back what vghost
// writes of it.
#pragma once
#include <cstdio>
#include <initializer_list>
#include <string>

#include "com/oleauto.h"
#include "host/lmhost.h"
#include "hostmodel.h"

namespace vgsupport {

// A host application with one part and one sheet of the current document,
// made as the importer makes them; the tests add views and lists to it.
struct HostPart {
  vghost::Recorder rec;
  IUnknown* app = nullptr;
  ILM_PartBuilder* builder = nullptr;
  ILM_ImportProgress* progress = nullptr;
  ILM_Document* doc = nullptr;
  ILM_Part* part = nullptr;
  ILM_Sheet* sheet = nullptr;
  ILM_SheetCollection* sheets = nullptr;
  ILM_ViewCollection* views = nullptr;

  // False when a host call failed.
  bool make() {
    app = vghost::create_application(&rec, false);
    return app->QueryInterface(IID_ILM_PartBuilder, reinterpret_cast<void**>(&builder)) == S_OK &&
           app->QueryInterface(IID_ILM_ImportProgress, reinterpret_cast<void**>(&progress)) == S_OK &&
           progress->GetCurrentDocument(&doc) == S_OK && builder->CreatePart(&part) == S_OK &&
           part->CreateSheet(&sheet) == S_OK && part->GetSheetCollection(&sheets) == S_OK &&
           sheet->GetViewCollection(&views) == S_OK;
  }
  // Attaches the sheet and hands the part over.
  bool finish() { return add(sheets, sheet) == S_OK && builder->AddPart(part) == S_OK; }
  ~HostPart() {
    for (IUnknown* u : std::initializer_list<IUnknown*>{views, sheets, sheet, part, doc, progress, builder, app})
      if (u) u->Release();
  }

  template <class Collection>
  static HRESULT add(Collection* collection, IUnknown* item) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = item;
    return collection->Add(v);
  }
};

// Everything written to f, which is then closed.
inline std::string take_file(std::FILE* f) {
  std::string got(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  got.resize(std::fread(got.data(), 1, got.size(), f));
  std::fclose(f);
  return got;
}

}  // namespace vgsupport
