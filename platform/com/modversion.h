// The version resource of a module. A module declares its version with
// VG_MODULE_VERSION(major, minor, build, revision), which exports the data
// symbol vg_module_version; the version-information functions below read it
// from a module file as data (the module is not loaded and none of its code
// runs) and answer the usual queries:
//   "\"                                      fixed information (VS_FIXEDFILEINFO)
//   "\VarFileInfo\Translation"               one language/code-page pair 0x0409/0x04B0
//   "\StringFileInfo\040904B0\ProductVersion" and "...\FileVersion"
//                                            the text "major, minor, build, revision"
// Failures set the thread's last error: ERROR_FILE_NOT_FOUND (no such
// file), ERROR_ACCESS_DENIED, ERROR_BAD_FORMAT (not a shared library of this
// machine, or one whose version symbol lies outside it),
// ERROR_RESOURCE_TYPE_NOT_FOUND (a module without a version),
// ERROR_NOT_ENOUGH_MEMORY.
#pragma once
#include "com/comtypes.h"

#define VG_MODULE_VERSION_MAGIC 0x56475652u  // "VGVR"

struct VgModuleVersion {
  uint32_t magic;         // VG_MODULE_VERSION_MAGIC
  uint16_t version[4];    // major, minor, build, revision (file and product version)
};

#define VG_MODULE_VERSION(a, b, c, d)                                                         \
  extern "C" __attribute__((visibility("default"))) const VgModuleVersion vg_module_version = \
      {VG_MODULE_VERSION_MAGIC, {(a), (b), (c), (d)}}

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// Size of the version information of a file, 0 on failure (last error set).
// *lpdwHandle (may be null) is set to 0.
extern "C" DWORD GetFileVersionInfoSizeA(const char* lptstrFilename, DWORD* lpdwHandle);
// Copies the version information into lpData (dwLen bytes at least the
// size above); FALSE on failure (last error set).
extern "C" BOOL GetFileVersionInfoA(const char* lptstrFilename, DWORD dwHandle, DWORD dwLen, void* lpData);
// Points *lplpBuffer into pBlock at the value of lpSubBlock and sets *puLen
// (characters for texts including the terminator, bytes otherwise); FALSE
// when the block has no such value.
extern "C" BOOL VerQueryValueA(const void* pBlock, const char* lpSubBlock, void** lplpBuffer, UINT* puLen);

// Our helper: the version of the module registered for a class (its
// InprocServer32 path). S_OK, REGDB_E_CLASSNOTREG, or HRESULT_FROM_WIN32 of
// the version-information failure.
extern "C" HRESULT vgcom_class_module_version(REFCLSID clsid, VgModuleVersion* out);
