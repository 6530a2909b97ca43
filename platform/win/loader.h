// Dynamic loading of the Windows stand-ins.
//
// LoadLibraryA takes a Windows-form or native path, or a bare name. A name
// "X.dll" (or "X" without extension) is looked for as "X.dll", "libX.so" and
// "X.so" in the same directory. A bare name is searched in the directory of
// the running program, then in the current directory, then by the host's
// loader (LD_LIBRARY_PATH, system directories).
// A file found is read before it is loaded: one that is no whole shared
// object of this machine (not ELF, another machine's, not ET_DYN, cut
// short inside its headers or its segments) is not handed to the host's
// loader.
// Errors: ERROR_MOD_NOT_FOUND (no such file), ERROR_BAD_EXE_FORMAT (found but
// not loadable: damaged, or a library it needs is missing or cannot be
// loaded), ERROR_NOT_ENOUGH_MEMORY, ERROR_TOO_MANY_OPEN_FILES (by the
// loader's words), ERROR_PROC_NOT_FOUND (GetProcAddress), ERROR_INVALID_HANDLE.
// A failed LoadLibraryA notes its cause in the record of the machine's
// faults (machinefault.h) with the loader's words, the module named: memory,
// open files, or a module that cannot be loaded (also a path that names no
// file; a bare name found nowhere is only looked for, and noted as nothing).
#pragma once
#include "wintypes.h"

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

VGW_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
VGW_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
VGW_API BOOL FreeLibrary(HMODULE hLibModule);
// hModule null: the running program. The path is in Windows form when it lies
// under a drive's directory, else native. Returns the length copied; a buffer
// too small gets the path cut (terminated), nSize and ERROR_INSUFFICIENT_BUFFER.
VGW_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// lpModuleName null: the running program. No reference is added.
VGW_API HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, lpModuleName is an address
// inside the module (how a module finds its own handle).
VGW_API BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);

// The cause of a failed dlopen of the module `module` (a path, or null), by
// the loader's words `said` (dlerror's; null when even they were lost, which
// only memory does): VGW_MACHINE_MEMORY where its allocations or mappings
// ran out, VGW_MACHINE_DESCRIPTORS where its opens did, and
// VGW_MACHINE_LIBRARY for a module or a library it needs that is missing,
// damaged (segments that claim more than the machine has), or on a file
// system mounted noexec.
VGW_API int32_t vgw_loader_failure_cause(const char* said, const char* module);
