// Interfaces of the host viewer that the importer plug-in calls, the
// importer's own interfaces that the host calls, and the host's importer
// registrar. Declared once here so that the plug-in (importer/) and the
// stand-in host (host/) agree to the vtable slot.
//
// Invariants:
//  1. Slots are counted from 0 with the three IUnknown slots first; each
//     interface declares every slot up to the highest one called. Slots
//     without a known meaning are placeholders named ReservedN (N = slot);
//     the stand-in host answers them with E_NOTIMPL, and nobody calls them.
//  2. The host's 32-bit "long" is int32_t; floats stay float, point arrays
//     are doubles. Text crosses as BSTR; the callee never frees a BSTR it is
//     given, the caller frees an out BSTR.
//  3. VARIANT arguments are passed by value and stay owned by the caller; a
//     callee that keeps what they hold copies it (VariantCopy).
//  4. No virtual destructors.
#pragma once
#include "com/comtypes.h"
#include "com/oleauto.h"

#define VG_HOST_RESERVED(n) virtual HRESULT Reserved##n() = 0;

struct ILM_Document;
struct ILM_View;
struct ILM_Part;
struct ILM_Sheet;
struct ILM_SheetCollection;
struct ILM_ViewCollection;
struct ILM_GeometryList;
struct ILM_GeometryCollection;

// ---- Result and progress ------------------------------------------------------

// {D90057ED-29BA-45A9-A285-144F9888E25E}
extern "C" const IID IID_ILM_ImportResult;
struct ILM_ImportResult : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  VG_HOST_RESERVED(7)
  virtual HRESULT SetStatus(int32_t status) = 0;  // 8: 0 success, 1 failure
  VG_HOST_RESERVED(9)
  virtual HRESULT SetTitle(BSTR title) = 0;       // 10
  VG_HOST_RESERVED(11)
  virtual HRESULT SetMessage(BSTR message) = 0;   // 12
};

// {B404AA0F-8AF2-4AF1-997D-0DA97FD4955D}
extern "C" const IID IID_ILM_ImportProgress;
struct ILM_ImportProgress : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  VG_HOST_RESERVED(7)
  VG_HOST_RESERVED(8)
  virtual HRESULT GetCurrentDocument(ILM_Document** document) = 0;  // 9
  VG_HOST_RESERVED(10)
  virtual HRESULT SetProgressText(BSTR text) = 0;                  // 11
  virtual HRESULT SetProgressFraction(float fraction) = 0;         // 12
};

// ---- Parts and sheets -----------------------------------------------------------

// {2CA21403-6BE7-4B82-A925-44062C35DAA3}
extern "C" const IID IID_ILM_PartBuilder;
struct ILM_PartBuilder : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  VG_HOST_RESERVED(7)
  virtual HRESULT CreatePart(ILM_Part** part) = 0;  // 8
  virtual HRESULT AddPart(ILM_Part* part) = 0;      // 9
};

// {32EE829C-DF36-4F3A-A740-D4561AAB1852}
extern "C" const IID IID_ILM_Part;
struct ILM_Part : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  virtual HRESULT GetSheetCollection(ILM_SheetCollection** sheets) = 0;  // 7
  VG_HOST_RESERVED(8)
  virtual HRESULT SetName(BSTR name) = 0;                               // 9
  VG_HOST_RESERVED(10)
  VG_HOST_RESERVED(11)
  VG_HOST_RESERVED(12)
  VG_HOST_RESERVED(13)
  virtual HRESULT CreateSheet(ILM_Sheet** sheet) = 0;                   // 14
};

// {8EBA1F4A-137C-4FDA-861B-3339FAE2DBAB}
extern "C" const IID IID_ILM_Sheet;
struct ILM_Sheet : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  virtual HRESULT GetViewCollection(ILM_ViewCollection** views) = 0;  // 7
  VG_HOST_RESERVED(8)
  virtual HRESULT SetName(BSTR name) = 0;                             // 9
};

// {F36BF882-028C-448D-A39F-E573A1462DD7}
extern "C" const IID IID_ILM_SheetCollection;
struct ILM_SheetCollection : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  VG_HOST_RESERVED(7)
  VG_HOST_RESERVED(8)
  VG_HOST_RESERVED(9)
  virtual HRESULT Add(VARIANT item) = 0;  // 10: VT_UNKNOWN holding the sheet
};

// ---- Documents, views and geometry ----------------------------------------------

// {25FD7F92-63F8-431B-A422-E1B110A4191F}
extern "C" const IID IID_ILM_Document;
struct ILM_Document : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  virtual HRESULT CreateView(ILM_View** view) = 0;  // 7
  VG_HOST_RESERVED(8)
  VG_HOST_RESERVED(9)
  VG_HOST_RESERVED(10)
  VG_HOST_RESERVED(11)
  VG_HOST_RESERVED(12)
  VG_HOST_RESERVED(13)
  VG_HOST_RESERVED(14)
  VG_HOST_RESERVED(15)
  VG_HOST_RESERVED(16)
  VG_HOST_RESERVED(17)
  VG_HOST_RESERVED(18)
  VG_HOST_RESERVED(19)
  VG_HOST_RESERVED(20)
  VG_HOST_RESERVED(21)
  VG_HOST_RESERVED(22)
  VG_HOST_RESERVED(23)
  VG_HOST_RESERVED(24)
  VG_HOST_RESERVED(25)
  VG_HOST_RESERVED(26)
  VG_HOST_RESERVED(27)
  VG_HOST_RESERVED(28)
  VG_HOST_RESERVED(29)
  VG_HOST_RESERVED(30)
  VG_HOST_RESERVED(31)
  VG_HOST_RESERVED(32)
  VG_HOST_RESERVED(33)
  VG_HOST_RESERVED(34)
  VG_HOST_RESERVED(35)
  VG_HOST_RESERVED(36)
  virtual HRESULT CreateGeometryList(ILM_GeometryList** list) = 0;  // 37
};

// {52483A96-770F-4822-9C2C-468919835AED}
extern "C" const IID IID_ILM_View;
struct ILM_View : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  VG_HOST_RESERVED(7)
  virtual HRESULT SetName(BSTR name) = 0;                                       // 8
  virtual HRESULT GetGeometryCollection(ILM_GeometryCollection** geometry) = 0;  // 9
};

// {9660F25B-917C-4A7A-814B-0C372612A63D}
extern "C" const IID IID_ILM_ViewCollection;
struct ILM_ViewCollection : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  VG_HOST_RESERVED(7)
  VG_HOST_RESERVED(8)
  VG_HOST_RESERVED(9)
  virtual HRESULT Add(VARIANT item) = 0;  // 10: VT_UNKNOWN holding the view
};

// {2C65813B-5362-4C7B-A269-092CD46084DA}
extern "C" const IID IID_ILM_GeometryList;
struct ILM_GeometryList : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  // 7: colour 0..1, a reserved 0, line type 0..6, end points in drawing units
  virtual HRESULT AddSegment(float red, float green, float blue, int32_t reserved, int32_t line_type, float x1,
                             float y1, float x2, float y2) = 0;
  // 8: points holds 3 * count doubles (x, y, 0.0 per point)
  virtual HRESULT AddPolyline(float red, float green, float blue, int32_t reserved, int32_t line_type,
                              double* points, int32_t count) = 0;
};

// {48409F3C-D668-47BF-9B89-F7A6CD9BDE5E}
extern "C" const IID IID_ILM_GeometryCollection;
struct ILM_GeometryCollection : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  VG_HOST_RESERVED(7)
  VG_HOST_RESERVED(8)
  VG_HOST_RESERVED(9)
  virtual HRESULT Add(VARIANT item) = 0;  // 10: VT_UNKNOWN holding a geometry list
};

// ---- Importer registrar -----------------------------------------------------------

// Class {C43F87B3-5E1F-489E-B77F-A49BB60140B3}, interface {B6428E26-1C01-4C9B-9500-D81B33B6FB3A}
extern "C" const CLSID CLSID_ILM_ImporterRegistry;
extern "C" const IID IID_ILM_ImporterRegistry;
struct ILM_ImporterRegistry : IUnknown {
  VG_HOST_RESERVED(3)
  VG_HOST_RESERVED(4)
  VG_HOST_RESERVED(5)
  VG_HOST_RESERVED(6)
  VG_HOST_RESERVED(7)
  VG_HOST_RESERVED(8)
  VG_HOST_RESERVED(9)
  VG_HOST_RESERVED(10)
  VG_HOST_RESERVED(11)
  VG_HOST_RESERVED(12)
  VG_HOST_RESERVED(13)
  VG_HOST_RESERVED(14)
  VG_HOST_RESERVED(15)
  VG_HOST_RESERVED(16)
  // 17: importer name and its class id as braced text
  virtual HRESULT RegisterImporter(BSTR importer_name, BSTR clsid_text, VARIANT_BOOL* result) = 0;
  VG_HOST_RESERVED(18)
  // 19: importer name and one extension with its leading dot
  virtual HRESULT RegisterExtension(BSTR importer_name, BSTR extension, VARIANT_BOOL* result) = 0;
};

// ---- The importer's interfaces (implemented by the plug-in) -----------------------

// {9B22ACB5-C0F3-40AA-82D5-210502AC82FC}
extern "C" const IID IID_ILM_Importer;
struct ILM_Importer : IUnknown {
  virtual HRESULT CheckFile(BSTR file_name, IUnknown* result) = 0;                 // 3
  virtual HRESULT ImportFile(BSTR file_name, IUnknown* app, IUnknown* result) = 0;  // 4
  virtual HRESULT Setup(IUnknown* result) = 0;                                    // 5
};

// {136029FC-8FF6-4F38-B5B0-6344ABE3E9F7}
extern "C" const IID IID_ILM_PrivateImport;
struct ILM_PrivateImport : IUnknown {
  virtual HRESULT GetID(int32_t* id) = 0;                                                     // 3
  virtual HRESULT SetImportOptions(BSTR options) = 0;                                         // 4
  virtual HRESULT GetDescriptionExt(BSTR* title, BSTR* description, BSTR* extended) = 0;  // 5
};
