// The importer plug-in's COM class VortagraphImpl: the host's importer
// interface ILM_Importer (CheckFile, ImportFile, Setup) and the private
// interface ILM_PrivateImport (GetID, SetImportOptions, GetDescriptionExt),
// with the importer's description and options.
//
// Invariants:
//   1. The five host interface pointers (progress, sheet, document, view,
//      geometry list) are either null or hold one reference of the object;
//      a new one replaces (and releases) the old one; the destructor
//      releases them in the order geometry list, view, document, sheet,
//      progress.
//   2. One ImportFile runs at a time per process (the import front end's
//      state is process-global); the class is apartment-threaded.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "com/combase.h"
#include "com/oleauto.h"
#include "host/lmhost.h"
#include "qdimport.h"

namespace vortagraph {

// {7C63489F-A406-4D55-A0A8-A48171E434B9}
static const CLSID CLSID_VortagraphImpl = {
    0x7C63489F, 0xA406, 0x4D55, {0xA0, 0xA8, 0xA4, 0x81, 0x71, 0xE4, 0x34, 0xB9}};
// Application identifier {5EC22ADE-F9A4-4FA0-BCA6-002DC6AA99A5}.
static const GUID APPID_Vortagraph = {0x5EC22ADE, 0xF9A4, 0x4FA0, {0xBC, 0xA6, 0x00, 0x2D, 0xC6, 0xAA, 0x99, 0xA5}};
// Type library VortagraphLib {2D713725-64A7-4B46-8540-FD6D0EF4704F}, 1.0.
static const GUID LIBID_VortagraphLib = {0x2D713725, 0x64A7, 0x4B46, {0x85, 0x40, 0xFD, 0x6D, 0x0E, 0xF4, 0x70, 0x4F}};

constexpr const char* kClsidText = "{7C63489F-A406-4D55-A0A8-A48171E434B9}";
constexpr const char* kImporterName = "VORTAGRAPH";  // registered with the host
constexpr const char* kExtensions = ".VGD";           // extension list, a dot before each
constexpr int32_t kImporterId = 30;

// Host line type (0..6) of a drafting style code. (Inline, as colour_of:
// both run for every record handed over.)
inline int32_t line_type_of(int32_t stipple) {
  if (stipple == 3 || stipple == 4 || (stipple >= 101 && stipple <= 106)) return 1;
  if (stipple == 118) return 2;
  if (stipple == 5 || (stipple >= 110 && stipple <= 114)) return 3;
  if (stipple == 6 || (stipple >= 107 && stipple <= 109) || stipple == 117) return 4;
  if (stipple == 7 || stipple == 9) return 5;
  if (stipple == 115 || stipple == 116) return 6;
  return 0;
}
// Colour component 0..255 as the host's 0..1 float.
inline float colour_of(int32_t component) {
  constexpr float kInverse255 = 0.003921569f;  // the single-precision value nearest 1/255
  return static_cast<float>(component) * kInverse255;
}
// Name part of a path (without directory and extension), split as the C
// run-time's wide path split does: '\', '/' and a drive colon end the
// directory, the last dot of the rest starts the extension.
std::u16string base_name_of(const std::u16string& path);
// The extensions of a list written with a dot before each, each with its dot.
std::u16string_view next_extension(std::u16string_view& list);

// Options map: keys and values of any length, compared code unit by code unit.
using Options = std::map<std::u16string, std::u16string>;
// Parses "key:value;key:value..." into the map (replacing existing keys).
void parse_options(const char16_t* text, size_t length, Options* options);

// Module bookkeeping (module.cpp).
void module_object_created();
void module_object_destroyed();

class VortagraphImpl final : public ILM_PrivateImport, public ILM_Importer {
 public:
  VortagraphImpl();
  VortagraphImpl(const VortagraphImpl&) = delete;
  VortagraphImpl& operator=(const VortagraphImpl&) = delete;

  // IUnknown (shared by both interfaces).
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ILM_Importer.
  HRESULT CheckFile(BSTR file_name, IUnknown* result) override;
  HRESULT ImportFile(BSTR file_name, IUnknown* app, IUnknown* result) override;
  HRESULT Setup(IUnknown* result) override;

  // ILM_PrivateImport.
  HRESULT GetID(int32_t* id) override;
  HRESULT SetImportOptions(BSTR options) override;
  HRESULT GetDescriptionExt(BSTR* title, BSTR* description, BSTR* extended) override;

  // Option lookup: true with the value stored for key; false (value
  // untouched) when the key is absent.
  bool lookup_option(const std::u16string& key, std::u16string* value) const;

 private:
  ~VortagraphImpl();

  // Hand-over of one drawing's views to the host (handover.cpp).
  HRESULT hand_over_views();
  HRESULT hand_over_view(const _qdimport_view& view, ILM_Sheet* sheet);
  HRESULT hand_over_segment(const segmentinfo& segment, ILM_GeometryList* list);
  HRESULT hand_over_polyline(const polylineinfo& polyline, ILM_GeometryList* list);

  // ImportFile's work; it may throw, ImportFile catches.
  HRESULT import_file(BSTR file_name, IUnknown* app, IUnknown* result, ILM_ImportResult* res);
  HRESULT import_drawings(BSTR file_name, ILM_PartBuilder* builder, int32_t index, int32_t count,
                          drawinginfo* info);
  // Whether a library call of this import ended on an internal fault; its
  // words are then in kernel_fault_.
  bool kernel_faulted();
  HRESULT set_result_status(IUnknown* result);

  int32_t refs_ = 0;
  const int32_t importer_id_ = kImporterId;
  const std::u16string short_name_ = u"VORTAGRAPH";
  const std::u16string title_ = u"Vortagraph";
  const std::u16string description_ = u"Vortagraph Files Importer";
  const std::u16string extended_description_ = u"Lumetra Importer for Vortagraph  4 files .VG";
  Options options_;
  ILM_ImportProgress* progress_ = nullptr;
  ILM_Sheet* sheet_ = nullptr;
  ILM_Document* document_ = nullptr;
  ILM_View* view_ = nullptr;
  ILM_GeometryList* geometry_list_ = nullptr;
  std::vector<double> polyline_points_;  // x, y, 0.0 per point of the polyline being handed over
  char kernel_fault_[320] = "";          // the library's fault of this import, once taken
};

}  // namespace vortagraph
