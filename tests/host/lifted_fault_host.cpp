// vghost_lifted_fault: a host process that imports one drawing twice
// through the registered importer, as a viewer that runs for days does:
// the first import under a fault of the machine, the second once the fault
// is lifted, which must get what a sound import gets.
//
//   vghost_lifted_fault DRAWING FIRST SECOND FAULT [VALUE...]
//
// writes the dump of each import (its first line ImportFile's HRESULT, or
// what stopped the host) to FIRST and SECOND. FAULT:
//   none
//   address-space KIB  the address space may grow KIB beyond what the
//                      process holds (ulimit -v)
//   open-files N       at most N files open (ulimit -n)
//   new N, c N         the Nth C++ allocation (operator new), or the Nth
//                      C or C++ allocation, of the first import fails; with
//                      N 0, the count of the first import's allocations is
//                      written on standard output
//   library DIR        the files of DIR (a folder on LD_LIBRARY_PATH) are
//                      removed before the second import
//   module FROM TO     the classes served by the module FROM are pointed
//                      back at TO before the second import
// Exit status 0 when both imports were made, whatever they got; 2 bad usage.
#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "alloc_faults.h"
#include "hostmodel.h"
#include "library_faults.h"
#include "registrar.h"
#include "report.h"
#include "vgtest_env.h"

namespace {

// One import as vghost makes it: the importer the settings store names for
// the drawing's extension, created anew; the host's dump of what it got.
std::string import(const std::string& path, const std::string& folder) {
  std::string importer_name;
  CLSID clsid;
  HRESULT hr = vghost::registrar_find(".VGD", &importer_name, &clsid);
  ILM_Importer* importer = nullptr;
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ILM_Importer, reinterpret_cast<void**>(&importer));
  vghost::Recorder rec;
  rec.keep_records(true, folder);
  if (SUCCEEDED(hr)) {
    IUnknown* app = vghost::create_application(&rec, false);
    IUnknown* result = vghost::create_result(&rec);
    const std::u16string wide = vghost::utf16_of(path);
    BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    hr = importer->ImportFile(name, app, result);
    SysFreeString(name);
    importer->Release();
    app->Release();
    result->Release();
  }
  char head[64];
  std::snprintf(head, sizeof head, "ImportFile 0x%08" PRIX32 "\n", static_cast<uint32_t>(hr));
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (!out) throw std::bad_alloc();
  const bool written = vghost::write_dump(rec, out);
  // (The stream's last growth, at its close, may fail for memory too: then
  // its text is not to be had.)
  if (std::fclose(out) != 0 || text == nullptr) {
    std::free(text);
    throw std::bad_alloc();
  }
  std::string dump = std::string(head) + (written ? text : "the dump could not be written\n");
  std::free(text);
  return dump;
}

// The first import, its failures outside the importer said as the dump.
std::string first_import(const std::string& path, const std::string& folder) {
  try {
    return import(path, folder);
  } catch (const std::bad_alloc&) {
    return "host: out of memory\n";
  } catch (const std::exception& e) {
    return std::string("host: ") + e.what() + "\n";
  }
}

// The address space the process holds, in KiB.
int64_t address_space_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::atoll(line.c_str() + 7);
  return 0;
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: vghost_lifted_fault DRAWING FIRST SECOND FAULT [VALUE...]\n", stderr);
    return 2;
  }
  const std::string drawing = argv[1], fault = argv[4];
  const std::string folder = ".";  // where the records are kept during an import
  const char* value = argc > 5 ? argv[5] : "0";
  const int64_t n = std::atoll(value);
  if (CoInitialize(nullptr) != S_OK) return 2;

  rlimit was{};
  const int resource = fault == "address-space" ? RLIMIT_AS : RLIMIT_NOFILE;
  getrlimit(resource, &was);
  if (fault == "address-space" || fault == "open-files") {
    rlimit limit = was;
    limit.rlim_cur = rlim_t(fault == "open-files" ? n : (address_space_kib() + n) * 1024);
    if (setrlimit(resource, &limit) != 0) return 2;
  }
  if (fault == "c") vgtest::fault_c_allocations(true);
  const int64_t before = vgtest::allocation_count();
  if (const char* trace = std::getenv("VGTEST_FAULT_TRACE"); trace && n > 0) vgtest::trace_failing_allocation(trace);
  if ((fault == "c" || fault == "new") && n > 0) vgtest::fail_allocation(n);
  const std::string first = first_import(drawing, folder);

  // The fault lifted.
  vgtest::clear_allocation_fault();
  vgtest::fault_c_allocations(false);
  if (fault == "c" || fault == "new") std::printf("%" PRId64 "\n", vgtest::allocation_count() - before);
  if (fault == "address-space" || fault == "open-files") setrlimit(resource, &was);
  if (fault == "library")
    for (const std::string& name : vgsupport::names_in(value)) std::remove((std::string(value) + "/" + name).c_str());
  if (fault == "module" && (argc < 7 || vgsupport::point_classes_at(argv[5], argv[6]) == 0)) return 2;

  const std::string second = first_import(drawing, folder);
  CoUninitialize();
  return write(argv[2], first) && write(argv[3], second) ? 0 : 2;
}
