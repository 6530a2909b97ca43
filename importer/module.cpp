// The plug-in module: class factory, unload test, self-registration of the
// class (ProgIDs, application identifier, type library) and its
// registration with the host's importer registrar.
//
// Module state: the counts of live objects and of server locks; the module
// may unload when both are 0.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "com/combase.h"
#include "com/modversion.h"
#include "comref.h"
#include "qdbind.h"
#include "vgk_guard.h"
#include "vortagraph.h"
#include "win/codepage.h"
#include "win/loader.h"

VG_MODULE_VERSION(5, 2, 1, 0);

namespace vortagraph {

namespace {

std::atomic<int32_t> g_objects{0};
std::atomic<int32_t> g_locks{0};

// A C entry's work: its HRESULT, or, when it throws, E_OUTOFMEMORY for
// memory that ran out and E_UNEXPECTED for any other fault.
template <class Body>
HRESULT guarded_entry(Body&& body) noexcept {
  return vgk::guarded(std::forward<Body>(body), [](const vgk::Fault& f) noexcept {
    return f.out_of_memory ? E_OUTOFMEMORY : E_UNEXPECTED;
  });
}

class ClassFactory final : public IClassFactory {
 public:
  ClassFactory() { module_object_created(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const int32_t n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The constructor builds the object's strings, which can run out of
    // memory as well: then nothing of the object is left.
    return guarded_entry([&] {
      auto* object = new VortagraphImpl;
      object->AddRef();
      const HRESULT hr = object->QueryInterface(riid, ppv);
      object->Release();
      return hr;
    });
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) ++g_locks;
    else --g_locks;
    return S_OK;
  }

 private:
  ~ClassFactory() { module_object_destroyed(); }
  int32_t refs_ = 0;
};

const VgComClassReg kClass = {
    &CLSID_VortagraphImpl,      "VortagraphImpl Class", "Vortagraph.VortagraphImpl.1", "Vortagraph.VortagraphImpl",
    "Apartment",                &APPID_Vortagraph,      &LIBID_VortagraphLib,
};
constexpr const char* kAppName = "Vortagraph";
constexpr const char* kModuleFileName = "Vortagraph.DLL";
constexpr const char* kTypeLibVersion = "1.0";
constexpr const char* kTypeLibName = "VortagraphLib";

bool module_path(std::string* path) {
  HMODULE self = nullptr;
  char buf[4096];
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&module_path), &self))
    return false;
  const DWORD n = GetModuleFileNameA(self, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return false;
  path->assign(buf, n);
  return true;
}

std::u16string wide_of(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

// A name of the code page as UTF-8 in `out` (as it is when it cannot be
// converted), cut to `size` bytes, never inside a character.
void put_utf8(const char* text, char* out, int32_t size) {
  if (!out || size <= 0) return;
  std::string utf8 = text;
  const int n = static_cast<int>(std::strlen(text));
  const int wide = n ? MultiByteToWideChar(CP_ACP, 0, text, n, nullptr, 0) : 0;
  if (wide > 0) {
    std::u16string w(static_cast<size_t>(wide), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, n, w.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      utf8.assign(static_cast<size_t>(bytes), '\0');
      WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    }
  }
  size_t keep = std::min(utf8.size(), static_cast<size_t>(size) - 1);
  if (keep < utf8.size())
    while (keep > 0 && (static_cast<unsigned char>(utf8[keep]) & 0xC0) == 0x80) --keep;
  std::memcpy(out, utf8.data(), keep);
  out[keep] = '\0';
}

}  // namespace

void module_object_created() { ++g_objects; }
void module_object_destroyed() { --g_objects; }

// Registers the importer and each of its extensions with the host's registrar.
static HRESULT register_with_host(ILM_ImporterRegistry* registry) {
  const Bstr name(wide_of(kImporterName));
  const Bstr clsid(wide_of(kClsidText));
  if (!name.ok() || !clsid.ok()) return E_OUTOFMEMORY;
  VARIANT_BOOL done = VARIANT_FALSE;
  HRESULT hr = registry->RegisterImporter(name.get(), clsid.get(), &done);
  if (FAILED(hr)) return hr;
  const std::u16string list = wide_of(kExtensions);
  std::u16string_view rest = list;
  for (std::u16string_view ext = next_extension(rest); !ext.empty(); ext = next_extension(rest)) {
    const Bstr b(ext);
    if (!b.ok()) return E_OUTOFMEMORY;
    if (FAILED(hr = registry->RegisterExtension(name.get(), b.get(), &done))) return hr;
  }
  return S_OK;
}

}  // namespace vortagraph

using namespace vortagraph;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_VortagraphImpl)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory;
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  // The module's own registration; its result does not decide the call's.
  // The call answers with the host registrar: the failure to create it (a
  // system without the host), or a failed registration with it; else the
  // creation's success. Memory that runs out on the way is E_OUTOFMEMORY;
  // a later call registers what this one did not.
  return guarded_entry([] {
    std::string path;
    if (module_path(&path)) {
      (void)vgcom_register_appid(APPID_Vortagraph, kAppName, kModuleFileName);
      (void)vgcom_register_class(&kClass, path.c_str(), true);
      (void)vgcom_register_typelib(LIBID_VortagraphLib, kTypeLibVersion, kTypeLibName, path.c_str());
    }
    ILM_ImporterRegistry* registry = nullptr;
    const HRESULT created = CoCreateInstance(CLSID_ILM_ImporterRegistry, nullptr, CLSCTX_ALL,
                                             IID_ILM_ImporterRegistry, reinterpret_cast<void**>(&registry));
    if (SUCCEEDED(created) && registry) {
      struct Releaser {
        ILM_ImporterRegistry* r;
        ~Releaser() { r->Release(); }
      } releaser{registry};
      const HRESULT hr = register_with_host(registry);
      if (FAILED(hr)) return hr;
    }
    return created;
  });
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return guarded_entry([] {
    HRESULT hr = vgcom_unregister_class(&kClass);
    const HRESULT app = vgcom_unregister_appid(APPID_Vortagraph, kModuleFileName);
    const HRESULT lib = vgcom_unregister_typelib(LIBID_VortagraphLib, kTypeLibVersion);
    if (SUCCEEDED(hr)) hr = FAILED(app) ? app : lib;
    return hr;
  });
}

// For a host that can say more than the result's title and message: 1 when
// the latest import could not open its file because the import front end's
// work files could not be written (a full disk, a folder that cannot be
// written), with their folder's host path (cut to size) and the host's error
// number; else 0.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphWorkFileFailure(char* folder, int32_t size,
                                                                                   int32_t* error) {
  return qd::work_file_failure(folder, size, error) ? 1 : 0;
}

// For a host that must not write over a drawing: 1 when a file that begins
// with the `n` bytes `head` (its first 420, or all of a shorter file) holds
// a drafting file's fixed marks, whole, damaged or cut short; else 0.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphDrawingHead(const uint8_t* head, int32_t n) {
  return head && n > 0 && qd::drawing_head(head, n) ? 1 : 0;
}

// For a host that can say more than the result's title and message: 1 when
// the latest import could not open its file because another import held
// the import mutex past the wait, with who holds it (cut to size); else 0.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphMutexFailure(char* holder, int32_t size) {
  return qd::mutex_failure(holder, size) ? 1 : 0;
}

// For a host that can say more than the result's title and message: 1 when
// the latest import could not load its drawing, with the load's status word
// (1015 the read failed, 1018 not a drawing the kernel reads, ...) in rcode
// and, for a failed read, the reader's status (31 damaged, 50 not version 3,
// ...) in status; else 0.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphLoadFailure(int32_t* rcode, int32_t* status) {
  return qd::load_failure(rcode, status) ? 1 : 0;
}

// For a host that can say more than the result's title and message: when
// the load VortagraphLoadFailure reports refused its drawing as damaged,
// what the reader found damaged, in its words (cut to size): its code (1
// and up), else 0 with "".
extern "C" __attribute__((visibility("default"))) int32_t VortagraphLoadDamage(char* words, int32_t size) {
  return qd::load_damage(words, size);
}

// For a host that can say more than what it was handed: the elements the
// latest import did not hand over because it never draws them, by cause
// (counts[0] marked parts, [1] parts of kind 30, [2] raster images, [3]
// elements of unknown kinds; `n` the counts the caller has room for); their
// total.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphNotDrawn(int32_t* counts, int32_t n) {
  return qd::not_drawn(counts, n);
}

// For a host that can say more than the result's title and message: 1 when
// the latest import's open, or the load of its next drawing, failed on an
// overlay member, with the member's file name in UTF-8 (cut to size, never
// inside a character) and the cause (1 no such file in the drawing's
// folder, 2 a name with a path, 3 a link that leads out of it, 4
// its load failed: VortagraphLoadFailure says why); else 0.
static int32_t member_failure_utf8(char* name, int32_t size, int32_t* cause) {
  char member[1025] = "";
  int32_t why = 0;
  if (!qd::member_failure(member, sizeof member, &why)) return 0;
  if (cause) *cause = why;
  put_utf8(member, name, size);
  return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t VortagraphMemberFailure(char* name, int32_t size,
                                                                                 int32_t* cause) {
  // The name's conversion can run out of memory: then nothing is said.
  return vgk::guarded([&] { return member_failure_utf8(name, size, cause); },
                      [](const vgk::Fault&) noexcept { return int32_t(0); });
}

// For a host that must not write over the import's inputs: 1 when the
// latest import has at least index + 1 overlay member files (every member
// file the drawing's overlay table names, read or not, and every one a load
// read), with file `index`'s host path (cut to size) and the device and
// inode numbers it had when kept (both 0: a member missing from the
// drawing's folder, the path a load looks for, without letter case); else 0.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphMemberFile(int32_t index, char* path, int32_t size,
                                                                              uint64_t* device, uint64_t* inode) {
  return qd::member_file(index, path, size, device, inode) ? 1 : 0;
}

// For a host that can show more than the progress the importer reports: 1
// while the import waits for another import that holds the import mutex,
// with who holds it (cut to size: "<object file> is held by process P of
// user U") and the longest the wait lasts in milliseconds; else 0. A host
// may ask from another thread while ImportFile runs.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphMutexWait(char* holder, int32_t size,
                                                                              int32_t* at_most_ms) {
  return qd::mutex_wait(holder, size, at_most_ms) ? 1 : 0;
}

// For a host that can say more than what it was handed: the drawings of the
// latest import that are damaged (the model as loaded fails the reader's
// check, or it holds elements but handed over no view, and those
// VortagraphDamageWalk and VortagraphDamageModel describe); for the first of
// them its file name in UTF-8 (cut to size, never inside a character), what
// the check finds (0 nothing; 1 to 6 as the reader's damage causes) and in
// words, and the elements it holds when it handed over no view (else 0).
// (damaged_utf8: drawing `index` of them, its record in the host's terms,
// the name in UTF-8 given last, as its conversion can run out of memory;
// false when there is none.)
static bool damaged_utf8(int32_t index, char* name, int32_t name_size, int32_t* check, char* words,
                         int32_t words_size, int32_t* elements, int32_t* walk_views, int32_t* unreached) {
  qdimport_damage d{};
  const bool there = qd::damaged_drawing(index, &d);
  if (words && words_size > 0) std::snprintf(words, size_t(words_size), "%s", d.words);
  if (check) *check = d.check;
  if (elements) *elements = d.elements;
  if (walk_views) *walk_views = d.walk_views;
  if (unreached) *unreached = d.unreached;
  put_utf8(d.name, name, name_size);
  return there;
}

static int32_t damage_utf8(char* name, int32_t name_size, int32_t* check, char* words, int32_t words_size,
                           int32_t* elements) {
  (void)damaged_utf8(0, name, name_size, check, words, words_size, elements, nullptr, nullptr);
  return qd::damage(nullptr);
}

extern "C" __attribute__((visibility("default"))) int32_t VortagraphDamage(char* name, int32_t name_size,
                                                                           int32_t* check, char* words,
                                                                           int32_t words_size, int32_t* elements) {
  // The name's conversion can run out of memory: then the drawings are
  // still counted, and none is named.
  if (name && name_size > 0) name[0] = '\0';
  return vgk::guarded([&] { return damage_utf8(name, name_size, check, words, words_size, elements); },
                      [](const vgk::Fault&) noexcept { return qd::damage(nullptr); });
}

// For a host that can say more than what it was handed: damaged drawing
// `index` (0 the first, in the order the import found them) of those
// VortagraphDamage counts: 1 with its file name in UTF-8 (cut to size, never
// inside a character), what the reader's check finds in its model (0
// nothing, else the cause's number) and in words, its elements when it
// handed over no view (else 0), the views whose walk met damage and the
// elements of those views the walks could not reach, as far as known; 0
// (every value cleared) when `index` is not below their number. When the
// name's conversion runs out of memory, the drawing is given without name.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphDamagedDrawing(
    int32_t index, char* name, int32_t name_size, int32_t* check, char* words, int32_t words_size, int32_t* elements,
    int32_t* walk_views, int32_t* unreached) {
  if (name && name_size > 0) name[0] = '\0';
  return vgk::guarded(
      [&] {
        return damaged_utf8(index, name, name_size, check, words, words_size, elements, walk_views, unreached) ? 1
                                                                                                                : 0;
      },
      [&](const vgk::Fault&) noexcept {
        if (name && name_size > 0) name[0] = '\0';
        return qd::damaged_drawing(index, nullptr) ? 1 : 0;
      });
}

// For a host that can say more of the first damaged drawing (the one
// VortagraphDamage names): the views whose walk met damage (a pointer that
// names no element of the kind expected, a chain that leaves its view, an
// element that cannot be read) and the elements its import should have
// reached but did not (of its views, and of the details, part holders and
// symbol definitions its instances name; all of them when it handed over no
// view): 0 when it reached every one, -1 when that is not known; returns
// the damaged drawings.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphDamageWalk(int32_t* views, int32_t* unreached) {
  qdimport_damage first{};
  const int32_t drawings = qd::damage(&first);
  if (views) *views = first.walk_views;
  if (unreached) *unreached = drawings > 0 ? first.unreached : 0;
  return drawings;
}

// For a host that can say more of damaged drawing `index` (as
// VortagraphDamagedDrawing counts them): which views met damage in their
// walk, as the host received them: *part (when given) the drawing's part,
// 1 for the first part the import handed over, and views[0 .. size) (when
// given) the first of those views in the order met (at most 8; its
// walk_views counts them all), each by its number among the views of that
// part's sheet, 1 the first, or 0 for a word of the drawing's view list
// that names no view (no view is handed over for it). Returns how many
// views it names, or -1 (*part 0) when `index` is not below their number.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphDamageViews(int32_t index, int32_t* part,
                                                                                int32_t* views, int32_t size) {
  return qd::damaged_views(index, part, views, size);
}

// For a host that can say more of damaged drawing `index` (as
// VortagraphDamagedDrawing counts them): what its model header holds that
// no sound model holds, as a code (0 nothing; 1 it is no model header, 2 its
// block is too short, 3 the precision flag, 4 the units code, 5 the
// dimension standard, 6 units per inch) and in words with the value found
// (ASCII, cut to size); 1, or 0 (cleared) when `index` is not below their
// number.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphDamageModel(int32_t index, int32_t* model,
                                                                                char* words, int32_t size) {
  qdimport_damage drawing{};
  const bool there = qd::damaged_drawing(index, &drawing);
  if (model) *model = drawing.model;
  if (words && size > 0) std::snprintf(words, size_t(size), "%s", drawing.model_words);
  return there ? 1 : 0;
}

// For a host that can say more of damaged drawing `index` (as
// VortagraphDamagedDrawing counts them): of the elements its import did not
// reach, those drawn whole without the hidden-line pieces a damaged block
// keeps from them, and those drawn twice (on their own and as a compound's
// member); 1, or 0 (both cleared) when `index` is not below their number.
extern "C" __attribute__((visibility("default"))) int32_t VortagraphDamageDrawn(int32_t index, int32_t* drawn_short,
                                                                                int32_t* drawn_twice) {
  qdimport_damage drawing{};
  const bool there = qd::damaged_drawing(index, &drawing);
  if (drawn_short) *drawn_short = drawing.drawn_short;
  if (drawn_twice) *drawn_twice = drawing.drawn_twice;
  return there ? 1 : 0;
}
