// Helper process of the shared-buffer tests: creates and occupies a shared
// buffer through the registered PkLIO module, reports "held" by creating a
// file, waits until a release file appears, then liberates the buffer.
// Usage: pklio_shrholder <dir> <buffer name> <held file> <release file>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "pklio_int.h"

static bool host_exists(const char* p) {
  struct stat st;
  return stat(p, &st) == 0;
}

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  if (FAILED(CoInitialize(nullptr))) return 3;
  IPkGfl* gfl = nullptr;
  if (FAILED(CoCreateInstance(CLSID_PkGfl, nullptr, CLSCTX_INPROC_SERVER, IID_IPkGfl,
                              reinterpret_cast<void**>(&gfl))))
    return 4;
  BSTR host = pk_bstr("HOLDER"), dir = pk_bstr(argv[1]), name = pk_bstr(argv[2]);
  int16_t h = 0, result = 0, st = -1;
  gfl->SharebufCreate(host, dir, name, 10, 0, &h, &result, &st);
  if (st != 0) return 10 + st;
  int16_t mac = 0, mdl = 0;
  VARIANT when;
  VariantInit(&when);
  uint32_t addr = 0;
  BSTR holder = nullptr;
  gfl->SharebufOccupy(h, 0, 1, 0, &mac, &mdl, &when, &addr, &holder, &st);
  VariantClear(&when);
  SysFreeString(holder);
  if (st != 0) return 20;
  FILE* f = std::fopen(argv[3], "w");
  if (f) std::fclose(f);
  for (int i = 0; i < 3000 && !host_exists(argv[4]); ++i) usleep(10000);
  gfl->SharebufLiberate(h, &st);
  int rc = st == 0 ? 0 : 30;
  gfl->SharebufDestroy(h, 1, &st);
  SysFreeString(host);
  SysFreeString(dir);
  SysFreeString(name);
  gfl->Release();
  CoUninitialize();
  return rc;
}
