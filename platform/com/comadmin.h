// The component (COM+) administration catalog, as far as the service
// utility uses it: the catalog object, its collections and their objects.
// Declared once here for the catalog stand-in (the module VGCatalog,
// catalog.cpp) and its callers.
//
// The catalog stand-in keeps applications, their components and the
// components' event subscriptions in $VG_HOME/catalog/catalog.db
// (owner-only). Objects have string properties; "Name" names an object, its
// key is a class-identifier text given when it is added. A "Password" is kept
// only as a salted one-way hash and reads back as "********". A collection
// reads the stored objects with Populate; Add makes a new object in memory
// and SaveChanges stores what was added or changed in that collection.
// Collections: "Applications" at the top; below an application (by its key)
// "Components"; below a component "SubscriptionsForComponent".
// ShutdownApplication is recorded only: nothing runs.
//
// Calls are recorded in the stand-ins' call log (win/standin.h). The setting
// VG_CATALOG_FAIL makes a call fail with E_FAIL: "CoCreateInstance" (the
// creation of the catalog), or a call name with the object it is made for
// ("ShutdownApplication:<application>", "Populate:<collection>",
// "put_Value:<object name>" ...).
//
// Identifiers are our own; no other catalog is spoken to.
#pragma once
#include "com/comtypes.h"
#include "com/oleauto.h"

#ifndef DISP_E_TYPEMISMATCH
#define DISP_E_TYPEMISMATCH VG_HR(0x80020005u)
#endif
// The object named by a key or name does not exist in the catalog.
#define COMADMIN_E_OBJECT_DOES_NOT_EXIST VG_HR(0x80110809u)

// The base of the catalog's interfaces. Its four late-binding slots (3 to 6)
// are placeholders: late binding is not offered, they answer E_NOTIMPL.
// {00020400-0000-0000-C000-000000000046}
extern "C" const IID IID_IDispatch;
struct IDispatch : IUnknown {
  virtual HRESULT DispatchReserved3() = 0;
  virtual HRESULT DispatchReserved4() = 0;
  virtual HRESULT DispatchReserved5() = 0;
  virtual HRESULT DispatchReserved6() = 0;
};

// {D1A5546B-6C62-4326-97D9-73AC9308E707}
extern "C" const CLSID CLSID_COMAdminCatalog;

// {B90DE6EE-AF0F-4831-8C1D-A29318475E16}
extern "C" const IID IID_ICOMAdminCatalog;
struct ICOMAdminCatalog : IDispatch {
  // A top-level collection ("Applications"); unknown names: E_INVALIDARG.
  virtual HRESULT GetCollection(BSTR bstrCollName, IDispatch** ppCatalogCollection) = 0;
  virtual HRESULT ShutdownApplication(BSTR bstrApplIdOrName) = 0;
};

// {B6057CB2-5567-47CF-A888-31135DC99B41}
extern "C" const IID IID_ICatalogCollection;
struct ICatalogCollection : IDispatch {
  // Index 0 to Count - 1; else E_INVALIDARG.
  virtual HRESULT get_Item(int32_t lIndex, IDispatch** ppCatalogObject) = 0;
  virtual HRESULT get_Count(int32_t* plObjectCount) = 0;
  virtual HRESULT Add(IDispatch** ppCatalogObject) = 0;
  // Drops what the collection holds and reads the stored objects.
  virtual HRESULT Populate() = 0;
  // Stores the objects added and the properties changed since the last
  // Populate or SaveChanges; *pcChanges (may be null) is the number of
  // objects written.
  virtual HRESULT SaveChanges(int32_t* pcChanges) = 0;
  // The named collection below the stored object of this collection whose
  // key is varObjectKey (a string): COMADMIN_E_OBJECT_DOES_NOT_EXIST when
  // there is none, E_INVALIDARG for a collection name not offered there.
  virtual HRESULT GetCollection(BSTR bstrCollName, VARIANT varObjectKey, IDispatch** ppCatalogCollection) = 0;
};

// {BC075B6E-0DE4-4813-BEA7-21FFEBDB1525}
extern "C" const IID IID_ICatalogObject;
struct ICatalogObject : IDispatch {
  // A string property, VT_EMPTY when it was never set.
  virtual HRESULT get_Value(BSTR bstrPropName, VARIANT* pvarRetVal) = 0;
  // Only string values (else DISP_E_TYPEMISMATCH).
  virtual HRESULT put_Value(BSTR bstrPropName, VARIANT val) = 0;
  virtual HRESULT get_Key(VARIANT* pvarRetVal) = 0;
  virtual HRESULT get_Name(VARIANT* pvarRetVal) = 0;
};
