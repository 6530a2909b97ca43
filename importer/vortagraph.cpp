// VortagraphImpl: the object, its description and options, CheckFile and
// Setup, and the import driver ImportFile: open the drafting file through
// the import front end, build one host part with one sheet per drawing,
// hand each drawing's views over (handover.cpp), report progress, close the
// file.
//
// Reads the local store's class keys of the settings store (and sets their
// threading model); the import front end's state through its functions.
// Invariants: once QDIMPORT_OpenDraftFile was called, every exit of
// ImportFile calls QDIMPORT_CloseDraftFile. No C++ exception leaves
// ImportFile, and an internal fault of the kernel library (which its
// entries turn into a failed call) ends the import: either is reported as
// status 1 with a message naming the cause.
#include "vortagraph.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

#include "comref.h"
#include "qdbind.h"
#include "vgk_guard.h"
#include "win/acpname.h"
#include "win/codepage.h"
#include "win/registry.h"

namespace vortagraph {

namespace {

// The five classes of the local drawing store whose in-process server keys
// get the threading model "Apartment" before every import.
constexpr const char* kStoreClassKeys[5] = {
    "CLSID\\{A4326ED5-A6DC-11D2-8AEA-0004ACFD060D}\\InprocServer32",  // PkGfl
    "CLSID\\{A4326ED6-A6DC-11D2-8AEA-0004ACFD060D}\\InprocServer32",  // PkDwgC
    "CLSID\\{A4326ED7-A6DC-11D2-8AEA-0004ACFD060D}\\InprocServer32",  // PkAplC
    "CLSID\\{A4326EE9-A6DC-11D2-8AEA-0004ACFD060D}\\InprocServer32",  // PkParC
    "CLSID\\{A4326EEA-A6DC-11D2-8AEA-0004ACFD060D}\\InprocServer32",  // PkDwgM
};

constexpr std::u16string_view kUpgradeTitle = u"Upgrade of Client required";
constexpr std::u16string_view kUpgradeMessage =
    u"The Client needs to support the QPX technology. Please upgrade to Lumetra Professional 2004 V2";
constexpr std::u16string_view kOpenFailure = u"Unable to open file";
constexpr std::u16string_view kImportFailure = u"Import failed";

void fix_store_threading() {
  static const char kApartment[] = "Apartment";
  for (const char* key : kStoreClassKeys) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) continue;
    (void)RegSetValueExA(k, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(kApartment),
                         sizeof kApartment);
    RegCloseKey(k);
  }
}

// The file name as a byte string of the process's ANSI code page;
// characters the code page lacks become '?' and clear *exact.
std::string ansi_of(BSTR text, bool* exact = nullptr) {
  return vgw::acp_from_utf16(text, static_cast<int>(SysStringLen(text)), exact);
}

// The message for a file name that the code page cannot hold.
std::u16string unrepresentable_name_message(BSTR file_name) {
  const std::string name = vgw::utf8_from_utf16(file_name, static_cast<int>(SysStringLen(file_name)));
  std::u16string message;
  (void)vgw::utf16_from_utf8(vgw::unrepresentable_name_message(name), &message);
  return message;
}

// For a host name (one that begins with '/'; `acp` in the code page), the
// message that the kernel would open another file for it, or that its
// folder or name is longer than the drawing store holds; empty when the
// kernel opens the file named, and for a name in Windows form, whose
// backslashes are its separators (the kernel refuses one too long itself).
std::u16string host_name_message(BSTR file_name, const std::string& acp) {
  const std::string name = vgw::utf8_from_utf16(file_name, static_cast<int>(SysStringLen(file_name)));
  std::string opened, words;
  if (!name.empty() && name[0] == '/')
    words = vgw::opens_another_file(name, &opened) ? vgw::another_file_message(name, opened)
                                                   : vgw::store_length_refusal(name, acp);
  std::u16string message;
  (void)vgw::utf16_from_utf8(words, &message);
  return message;
}

// A drawing name (at most 20 bytes of the ANSI code page) as wide text.
std::u16string wide_name_of(const char* name) {
  const int n = static_cast<int>(strnlen(name, 20));
  if (n == 0) return std::u16string();
  const int size = MultiByteToWideChar(CP_ACP, 0, name, n, nullptr, 0);
  if (size <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_ACP, 0, name, n, out.data(), size);
  return out;
}

HRESULT report(ILM_ImportResult* result, int32_t status, std::u16string_view title, std::u16string_view message,
               bool status_first) {
  if (!result) return E_POINTER;
  Bstr t(title), m(message);
  if (!t.ok() || !m.ok()) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  if (status_first && FAILED(hr = result->SetStatus(status))) return hr;
  if (FAILED(hr = result->SetTitle(t.get()))) return hr;
  if (FAILED(hr = result->SetMessage(m.get()))) return hr;
  if (!status_first) hr = result->SetStatus(status);
  return hr;
}

// Reports an internal fault: status 1, the title, and as the message the
// title and what the fault was ("Import failed: out of memory in ...").
// Allocates nothing but the texts handed to the host.
HRESULT report_fault(ILM_ImportResult* result, std::u16string_view title, const char* words) noexcept {
  char16_t text[400];
  size_t n = 0;
  auto add = [&](char16_t c) {
    if (n < std::size(text)) text[n++] = c;
  };
  for (char16_t c : title) add(c);
  for (const char* p = ": "; *p; ++p) add(char16_t(*p));
  for (const char* p = words; p && *p; ++p) add(char16_t(static_cast<unsigned char>(*p)));
  return report(result, 1, title, std::u16string_view(text, n), true);
}

}  // namespace

// ---- small services -----------------------------------------------------------------

std::u16string base_name_of(const std::u16string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == u'\\' || path[i] == u'/' || (i == 1 && path[i] == u':')) start = i + 1;
  std::u16string name = path.substr(start);
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

std::u16string_view next_extension(std::u16string_view& list) {
  while (!list.empty()) {
    const size_t cut = list.find(u'.', 1);
    const std::u16string_view piece = list.substr(0, cut);
    list.remove_prefix(cut == std::u16string_view::npos ? list.size() : cut);
    if (!piece.empty()) return piece;
  }
  return std::u16string_view();
}

void parse_options(const char16_t* text, size_t n, Options* options) {
  size_t p = 0;
  while (p < n) {
    size_t e = p;
    while (e < n && text[e] != u':') ++e;
    std::u16string key(text + p, e - p);
    p = e < n ? e + 1 : e;
    e = p;
    while (e < n && text[e] != u';') ++e;
    std::u16string value(text + p, e - p);
    p = e < n ? e + 1 : e;
    (*options)[std::move(key)] = std::move(value);
  }
}

// ---- object -------------------------------------------------------------------------

VortagraphImpl::VortagraphImpl() { module_object_created(); }

VortagraphImpl::~VortagraphImpl() {
  release(geometry_list_);
  release(view_);
  release(document_);
  release(sheet_);
  release(progress_);
  options_.clear();
  module_object_destroyed();
}

HRESULT VortagraphImpl::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ILM_PrivateImport))
    *ppv = static_cast<ILM_PrivateImport*>(this);
  else if (IsEqualIID(riid, IID_ILM_Importer))
    *ppv = static_cast<ILM_Importer*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG VortagraphImpl::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG VortagraphImpl::Release() {
  const int32_t n = --refs_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// ---- private import ---------------------------------------------------------------------

HRESULT VortagraphImpl::GetID(int32_t* id) {
  if (!id) return E_POINTER;
  *id = importer_id_;
  return S_OK;
}

HRESULT VortagraphImpl::GetDescriptionExt(BSTR* title, BSTR* description, BSTR* extended) {
  if (!title || !description || !extended) return E_POINTER;
  *title = SysAllocStringLen(title_.data(), static_cast<UINT>(title_.size()));
  *description = SysAllocStringLen(description_.data(), static_cast<UINT>(description_.size()));
  *extended = SysAllocStringLen(extended_description_.data(), static_cast<UINT>(extended_description_.size()));
  if (*title && *description && *extended) return S_OK;
  for (BSTR* b : {title, description, extended}) {
    SysFreeString(*b);
    *b = nullptr;
  }
  return E_OUTOFMEMORY;
}

HRESULT VortagraphImpl::SetImportOptions(BSTR options) {
  if (!options) return S_OK;
  try {
    parse_options(options, SysStringLen(options), &options_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

bool VortagraphImpl::lookup_option(const std::u16string& key, std::u16string* value) const {
  const auto it = options_.find(key);
  if (it == options_.end()) return false;
  *value = it->second;
  return true;
}

// ---- importer: check and set-up ------------------------------------------------------------

HRESULT VortagraphImpl::set_result_status(IUnknown* result) {
  if (!result) return S_OK;
  Ref<ILM_ImportResult> r;
  if (FAILED(result->QueryInterface(IID_ILM_ImportResult, r.out_void())) || !r) return S_OK;
  return r->SetStatus(0);
}

HRESULT VortagraphImpl::CheckFile(BSTR, IUnknown* result) { return set_result_status(result); }

// The about box needs a window system, which this platform does not have:
// Setup behaves as if the box had been closed with OK.
HRESULT VortagraphImpl::Setup(IUnknown* result) { return set_result_status(result); }

// ---- importer: the import driver ------------------------------------------------------------

HRESULT VortagraphImpl::ImportFile(BSTR file_name, IUnknown* app, IUnknown* result) {
  Ref<ILM_ImportResult> res;
  if (result) (void)result->QueryInterface(IID_ILM_ImportResult, res.out_void());
  // No C++ exception reaches the host: one thrown during the import (the
  // plug-in's own, or one a library call let through) fails it with its
  // cause; the file has been closed on the way out (import_file).
  return vgk::guarded([&] { return import_file(file_name, app, result, res.get()); },
                      [&](const vgk::Fault& f) noexcept {
                        release(sheet_);
                        (void)report_fault(res.get(), kImportFailure, f.words);
                        return f.out_of_memory ? E_OUTOFMEMORY : E_UNEXPECTED;
                      });
}

bool VortagraphImpl::kernel_faulted() {
  return kernel_fault_[0] != '\0' || qd::take_fault(kernel_fault_, sizeof kernel_fault_);
}

HRESULT VortagraphImpl::import_file(BSTR file_name, IUnknown* app, IUnknown* result, ILM_ImportResult* res) {
  fix_store_threading();
  if (!app) return E_POINTER;

  ILM_ImportProgress* progress = nullptr;
  HRESULT hr = app->QueryInterface(IID_ILM_ImportProgress, reinterpret_cast<void**>(&progress));
  if (FAILED(hr)) return hr;
  replace(progress_, progress);
  if (!progress_) return E_POINTER;
  ILM_Document* document = nullptr;
  hr = progress_->GetCurrentDocument(&document);
  if (FAILED(hr)) {
    if (document) document->Release();
    return hr;
  }
  replace(document_, document);

  Ref<ILM_PartBuilder> builder;
  hr = app->QueryInterface(IID_ILM_PartBuilder, builder.out_void());
  if (hr == E_NOINTERFACE || (SUCCEEDED(hr) && !builder)) {
    Ref<ILM_ImportResult> upgrade;
    if (result) (void)result->QueryInterface(IID_ILM_ImportResult, upgrade.out_void());
    return report(upgrade.get(), 1, kUpgradeTitle, kUpgradeMessage, false);
  }
  if (FAILED(hr)) return hr;

  bool exact = true;
  const std::string path = ansi_of(file_name, &exact);
  if (!exact) return report(res, 1, kOpenFailure, unrepresentable_name_message(file_name), true);
  // A host name must reach the very file it names, one the store holds.
  if (std::u16string refused = host_name_message(file_name, path); !refused.empty())
    return report(res, 1, kOpenFailure, refused, true);

  // A fault an earlier call left in the library is not this import's.
  kernel_fault_[0] = '\0';
  (void)qd::take_fault(kernel_fault_, sizeof kernel_fault_);
  kernel_fault_[0] = '\0';

  int32_t index = 0, count = 0;
  drawinginfo info{};
  // Once the open is called, every way out closes the file, an exception's too.
  struct Closer {
    const int32_t& index;
    ~Closer() { qd::close_file(index); }
  } closer{index};
  if (!qd::open_file(path.c_str(), &index, &count, &info)) {
    if (kernel_faulted()) return report_fault(res, kOpenFailure, kernel_fault_);
    return report(res, 1, kOpenFailure, kOpenFailure, true);
  }
  hr = import_drawings(file_name, builder.get(), index, count, &info);
  release(sheet_);
  if (FAILED(hr)) return hr;
  if (kernel_faulted()) return report_fault(res, kImportFailure, kernel_fault_);
  return S_OK;
}

HRESULT VortagraphImpl::import_drawings(BSTR file_name, ILM_PartBuilder* builder, int32_t index, int32_t count,
                                        drawinginfo* info) {
  const std::u16string name = count >= 1 ? wide_name_of(info->drawingPNFN) : std::u16string();
  HRESULT hr = S_OK;
  {
    Bstr text(u"Importing " + name);
    if (!text.ok()) return E_OUTOFMEMORY;
    if (FAILED(hr = progress_->SetProgressText(text.get()))) return hr;
  }
  if (FAILED(hr = progress_->SetProgressFraction(0.0f))) return hr;

  int32_t n = index == 0 ? 1 : index;
  qd::first_drawing_info(index, info);

  const std::u16string part_name =
      base_name_of(std::u16string(file_name ? file_name : u"", file_name ? SysStringLen(file_name) : 0));
  const float drawings = static_cast<float>(std::max(count, int32_t(1)));
  bool more = false;
  int32_t i = 1;
  do {
    Ref<ILM_Part> part;
    if (FAILED(hr = builder->CreatePart(part.out()))) return hr;
    if (!part) return E_POINTER;
    ILM_Sheet* sheet = nullptr;
    hr = part->CreateSheet(&sheet);
    replace(sheet_, sheet);
    if (FAILED(hr)) return hr;
    if (!sheet_) return E_POINTER;
    {
      Ref<ILM_SheetCollection> sheets;
      if (FAILED(hr = part->GetSheetCollection(sheets.out()))) return hr;
      if (!sheets) return E_POINTER;
      if (FAILED(hr = add_unknown(sheets.get(), sheet_))) return hr;
    }
    {
      Bstr b(part_name);
      if (!b.ok()) return E_OUTOFMEMORY;
      (void)part->SetName(b.get());
      (void)sheet_->SetName(b.get());
    }

    if (FAILED(hr = hand_over_views())) return hr;
    if (kernel_faulted()) return S_OK;  // the walk ended on a fault, which ImportFile reports

    const std::string path = ansi_of(file_name);
    more = qd::next_drawing(path.c_str(), n, &n, info);
    if (kernel_faulted()) return S_OK;
    if (FAILED(hr = progress_->SetProgressFraction(static_cast<float>(i) / drawings))) return hr;
    ++i;
    hr = builder->AddPart(part.get());
    part.reset();
    release(sheet_);
    if (FAILED(hr)) return hr;
  } while (more);
  return S_OK;
}

}  // namespace vortagraph
