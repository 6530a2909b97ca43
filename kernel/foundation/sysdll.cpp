// Dynamic libraries of the kernel's system services: load by name or path,
// find an exported symbol, unload, with the last result kept in dllError.
//
// Writes dllError (globals.cpp).
// Invariants:
//   1. dllError is 0 after every successful load or look-up and one of -1,
//      -2, -3, -4 after a failed one.
//   2. Nothing here is ever fed from a drawing file: callers pass names of
//      their own (converter and network libraries named in settings).
#include "sysmem.h"
#include "win/loader.h"

HMODULE SYS_mem_load(const char* path) {
  dllError = 0;
  HMODULE dll = path ? LoadLibraryA(path) : nullptr;
  if (dll) return dll;
  const DWORD err = path ? GetLastError() : DWORD(ERROR_MOD_NOT_FOUND);
  dllError = vgw_is_out_of_memory(err) ? -3 : err == ERROR_SHARING_VIOLATION ? -4 : -1;
  return nullptr;
}

void* SYS_mem_symfind(HMODULE dll, const char* name) {
  dllError = 0;
  FARPROC proc = (dll && name) ? GetProcAddress(dll, name) : nullptr;
  if (!proc) {
    dllError = -2;
    return nullptr;
  }
  return reinterpret_cast<void*>(proc);
}

int32_t SYS_mem_unload(HMODULE dll) { return dll ? FreeLibrary(dll) : 0; }

int32_t SYS_mem_error(void) { return dllError; }
