// The in-process COM runtime: per-thread initialisation, class lookup
// through the settings store, class objects a process provides itself,
// GUID text, task memory and the helpers of self-registration.
//
// Class lookup: the module of a class is the default value of
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32. It is loaded once (the
// loader maps "X.dll" to libX.so/X.so), its DllGetClassObject is asked for
// the class factory, and it stays loaded until CoFreeUnusedLibraries (also
// run by the last CoUninitialize of the process) finds that its
// DllCanUnloadNow answers S_OK. Class objects registered with
// CoRegisterClassObject are found before the settings store is consulted.
//
// Invariants:
//  1. Creation and class-object calls fail with CO_E_NOTINITIALIZED on a
//     thread where CoInitialize(Ex) has not been called (or has been undone).
//  2. A module is never unloaded while its DllCanUnloadNow says S_FALSE.
//  3. There is no marshalling and no out-of-process server: every object is
//     used directly by the thread that holds it.
#pragma once
#include "com/comtypes.h"
#include "win/registry.h"

// Class contexts.
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// CoInitializeEx models and CoRegisterClassObject flags.
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define REGCLS_SINGLEUSE 0u
#define REGCLS_MULTIPLEUSE 1u

// Initialisation: S_OK for the first call on a thread, S_FALSE for a nested
// one. CoUninitialize undoes one call; the last one of the thread revokes the
// class objects the thread registered, and the last one of the process frees
// the modules whose DllCanUnloadNow allows it.
extern "C" HRESULT CoInitialize(void* pvReserved);
extern "C" HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
extern "C" void CoUninitialize();

// Creates an object of a class. ppv must not be null (E_POINTER); *ppv is
// null on failure. Failures: CO_E_NOTINITIALIZED, REGDB_E_CLASSNOTREG (no
// class key, no module path or no context served), the module's load
// failure as HRESULT_FROM_WIN32 of the loader's error (ERROR_MOD_NOT_FOUND
// for a missing file), CO_E_ERRORINDLL (no DllGetClassObject), or whatever
// the module's DllGetClassObject and the factory's CreateInstance return
// (the outer unknown is passed through to the factory as it is).
extern "C" HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
extern "C" HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);

// Class objects provided by the running process. The object gets one
// reference while registered. Cookies are never 0. Unknown cookie:
// CO_E_OBJNOTREG.
extern "C" HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                                         DWORD* lpdwRegister);
extern "C" HRESULT CoRevokeClassObject(DWORD dwRegister);

// Unloads every module loaded by the runtime whose DllCanUnloadNow answers
// S_OK (modules that do not export it stay loaded).
extern "C" void CoFreeUnusedLibraries();

// ProgID -> class id through HKCR\<ProgID>\CLSID. Unknown ProgID:
// CO_E_CLASSSTRING; a class id text that does not parse: CO_E_CLASSSTRING.
extern "C" HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of either case).
// Anything else: CO_E_CLASSSTRING.
extern "C" HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
extern "C" HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);
// Writes the 38-character braced upper-case form and its terminator; returns
// the number of characters written including the terminator, 0 when cchMax
// is below 39.
extern "C" int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

extern "C" void* CoTaskMemAlloc(size_t cb);
extern "C" void* CoTaskMemRealloc(void* pv, size_t cb);
extern "C" void CoTaskMemFree(void* pv);

// ---- Our own helpers ----------------------------------------------------------

// The braced upper-case text of a GUID in a byte buffer of 39 characters.
extern "C" void vgcom_guid_to_text(REFGUID guid, char out[39]);
// Parses the braced form; false when the text is not exactly that form.
extern "C" bool vgcom_guid_from_text(const char* text, GUID* out);

// One class of a module for self-registration. Every text may be null (that
// key or value is then not written), except clsid.
struct VgComClassReg {
  const CLSID* clsid;
  const char* friendly_name;     // default value of CLSID\{clsid} and of both ProgID keys
  const char* prog_id;           // e.g. "Lib.Class.1"
  const char* vi_prog_id;        // version-independent, e.g. "Lib.Class"; its CurVer names prog_id
  const char* threading_model;   // "ThreadingModel" value of InprocServer32, e.g. "Apartment"
  const GUID* app_id;            // "AppID" value of the class key
  const GUID* type_lib;          // "TypeLib" subkey of the class key
};

// Writes, under HKEY_CLASSES_ROOT:
//   CLSID\{clsid} = friendly name [AppID = {appid}]
//     InprocServer32 = module_path [ThreadingModel = ...]
//     ProgID = prog_id, VersionIndependentProgID = vi_prog_id, TypeLib = {libid}
//   <vi_prog_id> = friendly name, CLSID = {clsid}, CurVer = prog_id
//   <prog_id> = friendly name, CLSID = {clsid}
// With replace_class_key the class key is removed first when it exists.
// Returns S_OK, E_INVALIDARG for a null class id or module path, or
// SELFREG_E_CLASS when a key or value could not be written.
extern "C" HRESULT vgcom_register_class(const VgComClassReg* reg, const char* module_path, bool replace_class_key);
// Removes what vgcom_register_class wrote: when the class key has a
// "LocalServer32" subkey only its "InprocServer32" subkey goes, otherwise the
// class key and both ProgID keys go with all their subkeys. Keys that do not
// exist are no error. Returns S_OK or SELFREG_E_CLASS.
extern "C" HRESULT vgcom_unregister_class(const VgComClassReg* reg);
// AppID\{appid} = name; AppID\<module_file_name> with the value AppID = {appid}.
extern "C" HRESULT vgcom_register_appid(REFGUID app_id, const char* name, const char* module_file_name);
extern "C" HRESULT vgcom_unregister_appid(REFGUID app_id, const char* module_file_name);
// TypeLib\{libid}\<version> = name, with the subkeys "0\win32" = module_path,
// "FLAGS" = "0" and "HELPDIR" = the module's directory.
extern "C" HRESULT vgcom_register_typelib(REFGUID lib_id, const char* version, const char* name,
                                          const char* module_path);
extern "C" HRESULT vgcom_unregister_typelib(REFGUID lib_id, const char* version);
// Deletes a key and all its subkeys, depth first. A missing key is no error
// (ERROR_SUCCESS); otherwise the registry's error code.
extern "C" LONG vgcom_delete_key_tree(HKEY root, const char* subkey);
// The module path registered for a class (default value of its
// InprocServer32 key) into buf; S_OK, REGDB_E_CLASSNOTREG, or E_INVALIDARG
// when the buffer is too small.
extern "C" HRESULT vgcom_class_module_path(REFCLSID clsid, char* buf, size_t buf_len);
