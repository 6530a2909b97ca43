// The component catalog stand-in: the in-process class COMAdminCatalog of the
// module VGCatalog (libVGCatalog.so), with its collections and objects (see
// comadmin.h for what it offers).
//
// State: $VG_HOME/catalog/catalog.db, tables
//   objects(id, parent, collection, key)   parent 0 for "Applications"
//   props(object, name, fold, value)       fold: the name without ASCII case
// A collection object holds the objects it populated or added; an object
// holds its properties in memory and marks the changed ones.
// Invariants:
//  1. The stored form of a "Password" is its salted hash; the password
//     itself lives only for the length of put_Value.
//  2. SaveChanges writes in one transaction: all of a collection's changes
//     are stored, or none.
//  3. The module may be unloaded when no object lives and no lock is held.
#include <sys/random.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "com/combase.h"
#include "com/comadmin.h"
#include "win/codepage.h"
#include "win/internal.h"
#include "win/loader.h"
#include "win/secret.h"
#include "win/standin.h"
#include "win/statedb.h"

// C linkage keeps the entry points' names unmangled and default visibility exports them, so a
// loader can look up DllGetClassObject and the others by plain name.
#define VGCAT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Counts live catalogs, collections, objects and factories through their constructors and
// destructors. DllCanUnloadNow reads it together with g_locks, so a new class handed out by this
// module must count itself here too.
std::atomic<int32_t> g_objects{0};
std::atomic<int32_t> g_locks{0};

constexpr const char* kFailSetting = "VG_CATALOG_FAIL";
constexpr const char* kPasswordShown = "********";

// Applied through open_db on each open, hence IF NOT EXISTS. The primary key (object, fold) allows
// one row per property whatever the case of its name, and SaveChanges relies on it to replace a
// value instead of adding a second row.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS objects(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " collection TEXT NOT NULL, key TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS props(object INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
    " value TEXT NOT NULL, PRIMARY KEY(object, fold));";

vgw::StateDb open_db() { return vgw::StateDb("catalog", "catalog.db", kSchema); }

// The collections offered and the collection whose objects hold them.
struct CollectionRow {
  const char* name;
  const char* parent;  // "" at the top
};
// Each row permits one step down the tree: "Components" can be opened from "Applications", but not
// from the catalog itself or from another "Components".
const CollectionRow kCollections[] = {
    {"Applications", ""},
    {"Components", "Applications"},
    {"SubscriptionsForComponent", "Components"},
};

bool collection_offered(const std::string& name, const std::string& parent) {
  for (const CollectionRow& row : kCollections)
    if (name == row.name && parent == row.parent) return true;
  return false;
}

// Uses the length stored in the BSTR instead of looking for a terminator, so embedded NULs
// survive. A null BSTR has length 0 and gives an empty string. The first conversion call measures,
// the second fills.
std::string utf8_of(BSTR b) {
  UINT n = SysStringLen(b);
  if (n == 0) return std::string();
  int len = WideCharToMultiByte(CP_UTF8, 0, b, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(CP_UTF8, 0, b, static_cast<int>(n), out.data(), len, nullptr, nullptr);
  return out;
}

// The caller owns the resulting BSTR and frees it with VariantClear. Empty text still gives a
// VT_BSTR of length 0, which differs from the VT_EMPTY left behind when the allocation fails.
HRESULT put_text(VARIANT* out, const std::string& text) {
  if (!out) return E_POINTER;
  VariantInit(out);
  int len = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(len > 0 ? len : 0));
  if (!b) return E_OUTOFMEMORY;
  if (len > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), b, len);
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return S_OK;
}

// Records a call; returns hr.
HRESULT logged(HRESULT hr, const char* call, const std::string& name, const std::string& detail = "") {
  // "0x", eight hex digits and the terminator take 11 bytes; E_FAIL, for example, is recorded as
  // 0x80004005.
  char num[16];
  std::snprintf(num, sizeof num, "0x%08X", static_cast<unsigned>(hr));
  vgw_standin_log(call, name.c_str(), 0, num, detail.c_str());
  return hr;
}

// Callers ask this before they touch the database or their items, so a failure requested through
// the setting leaves the state as it was.
bool fails(const char* call, const std::string& name) {
  return vgw_standin_fails(kFailSetting, call, name.c_str()) != FALSE;
}

// Returns an empty string when the system gives fewer random bytes than a GUID needs; Add turns
// that into E_FAIL instead of storing an object under a bad key.
std::string new_key() {
  GUID g;
  if (getrandom(&g, sizeof g, 0) != static_cast<ssize_t>(sizeof g)) return std::string();
  // Keeps the low 12 bits and forces the version digit: 0xABCD becomes 0x4BCD. The next line sets
  // the top two bits of Data4[0] to binary 10, so 0xFF becomes 0xBF.
  g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);  // a random (version 4) identifier
  g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);
  char text[39];
  vgcom_guid_to_text(g, text);
  return text;
}

// The IUnknown and placeholder IDispatch slots of the catalog's objects,
// counted for the module's unloading.
template <class D, class Itf, const IID& Iid>
class CatalogUnknown : public Itf {
 public:
  CatalogUnknown() { ++g_objects; }
  virtual ~CatalogUnknown() { --g_objects; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Answers to three identities: IUnknown, IDispatch and the class's own interface. All get the
    // same pointer, since Itf is the single base that carries them.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) && !IsEqualIID(riid, Iid))
      return E_NOINTERFACE;
    *ppv = static_cast<Itf*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    // D is the concrete class that derives from this template; the object may be gone after this
    // line, so the count is returned from the local n.
    if (n == 0) delete static_cast<D*>(this);
    return n;
  }
  HRESULT DispatchReserved3() override { return E_NOTIMPL; }
  HRESULT DispatchReserved4() override { return E_NOTIMPL; }
  HRESULT DispatchReserved5() override { return E_NOTIMPL; }
  HRESULT DispatchReserved6() override { return E_NOTIMPL; }

 private:
  // Starts at 1 for the creator. GetCollection passes that first reference straight to its caller,
  // while CreateInstance drops it once QueryInterface has taken one of its own.
  ULONG refs_ = 1;
};

struct Prop {
  std::string name;
  std::string fold;
  std::string value;  // the hash for a password
  // Set by put_Value, and cleared by SaveChanges only after the commit; properties read by
  // Populate start out clean.
  bool dirty = false;
};

// One catalog entry with its properties in memory. Its methods never reach the database: the
// owning collection loads it in Populate and writes it in SaveChanges, using id_, key_ and props_
// directly.
class CatalogObject final : public CatalogUnknown<CatalogObject, ICatalogObject, IID_ICatalogObject> {
 public:
  CatalogObject(int64_t id, std::string key) : id_(id), key_(std::move(key)) {}

  HRESULT get_Value(BSTR prop_name, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    if (fails("get_Value", name())) return E_FAIL;
    const Prop* p = find(vgw::fold_name(utf8_of(prop_name)));
    // A property that was never set is not an error: the caller gets S_OK and VT_EMPTY. For a
    // password this tells "none set" from "set", which shows as the mask.
    if (!p) return S_OK;
    return put_text(out, p->fold == "PASSWORD" ? std::string(kPasswordShown) : p->value);
  }

  HRESULT put_Value(BSTR prop_name, VARIANT val) override {
    std::string pname = utf8_of(prop_name);
    std::string fold = vgw::fold_name(pname);
    bool secret = fold == "PASSWORD";
    // A value of another type leaves text empty, so the log detail of a type mismatch reads
    // "Name=" with nothing after it.
    std::string text = val.vt == VT_BSTR ? utf8_of(val.bstrVal) : std::string();
    // The log detail carries "(given)" in place of a password, so the text of the password does
    // not reach the call log.
    std::string detail = pname + "=" + (secret ? std::string("(given)") : text);
    // Taken before the change, so the call that first sets the name is logged under an empty one,
    // and a rename under the old one.
    std::string object = name();
    if (fails("put_Value", object)) return logged(E_FAIL, "put_Value", object, detail);
    if (pname.empty()) return logged(E_INVALIDARG, "put_Value", object, detail);
    if (val.vt != VT_BSTR) return logged(DISP_E_TYPEMISMATCH, "put_Value", object, detail);
    std::string stored = secret ? vgw_secret_hash(text.c_str()) : text;
    // Must follow the hashing, which reads text. explicit_bzero is used because a plain memset on
    // a buffer that is not read again may be optimised away.
    if (secret) explicit_bzero(text.data(), text.size());
    // An empty hash means hashing failed. Returning before set() keeps the previously stored
    // value.
    if (secret && stored.empty()) return logged(E_FAIL, "put_Value", object, detail);
    set(pname, fold, stored, true);
    return logged(S_OK, "put_Value", object, detail);
  }

  HRESULT get_Key(VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    if (fails("get_Key", name())) return E_FAIL;
    return put_text(out, key_);
  }

  HRESULT get_Name(VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    if (fails("get_Name", name())) return E_FAIL;
    return put_text(out, name());
  }

  // The name is itself a property, looked up by its folded form, so it is empty until the client
  // or Populate sets it.
  std::string name() const {
    const Prop* p = find("NAME");
    return p ? p->value : std::string();
  }
  // Matches on fold, so setting "name" after "Name" changes the one entry and keeps its first
  // spelling.
  void set(const std::string& pname, const std::string& fold, const std::string& value, bool dirty) {
    for (Prop& p : props_)
      if (p.fold == fold) {
        p.value = value;
        // A mark once set stays set here; passing false cannot hide a change that still has to be
        // saved.
        p.dirty = p.dirty || dirty;
        return;
      }
    props_.push_back(Prop{pname, fold, value, dirty});
  }

  int64_t id_;  // 0 until stored
  const std::string key_;
  std::vector<Prop> props_;

 private:
  const Prop* find(const std::string& fold) const {
    for (const Prop& p : props_)
      if (p.fold == fold) return &p;
    return nullptr;
  }
};

// A working copy of the stored objects with one parent and one collection name. It starts empty:
// the client calls Populate to read or Add to create, edits the objects, then calls SaveChanges.
// It owns one reference to each item, which clear() gives back.
class CatalogCollection final
    : public CatalogUnknown<CatalogCollection, ICatalogCollection, IID_ICatalogCollection> {
 public:
  CatalogCollection(std::string name, int64_t parent) : name_(std::move(name)), parent_(parent) {}
  ~CatalogCollection() override { clear(); }

  HRESULT get_Item(int32_t index, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (fails("get_Item", name_)) return E_FAIL;
    // The index is zero-based: with 3 items, 0 to 2 are valid and 3 gives E_INVALIDARG.
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_INVALIDARG;
    // The added reference belongs to the caller; the collection keeps its own.
    items_[index]->AddRef();
    *out = items_[index];
    return S_OK;
  }

  HRESULT get_Count(int32_t* out) override {
    if (!out) return E_POINTER;
    if (fails("get_Count", name_)) return E_FAIL;
    *out = static_cast<int32_t>(items_.size());
    return S_OK;
  }

  HRESULT Add(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (fails("Add", name_)) return logged(E_FAIL, "Add", name_);
    std::string key = new_key();
    if (key.empty()) return logged(E_FAIL, "Add", name_);
    // Id 0 marks the object as not yet stored, which makes SaveChanges insert it even if no
    // property is ever set.
    auto* obj = new (std::nothrow) CatalogObject(0, key);
    if (!obj) return logged(E_OUTOFMEMORY, "Add", name_);
    items_.push_back(obj);
    // The first reference now belongs to items_, so the caller needs a second one.
    obj->AddRef();
    *out = obj;
    return logged(S_OK, "Add", name_, key);
  }

  HRESULT Populate() override {
    if (fails("Populate", name_)) return logged(E_FAIL, "Populate", name_);
    vgw::StateDb db = open_db();
    vgw::StateTxn txn(db, false);
    // The LEFT JOIN keeps objects without properties, which come back as one row with null
    // property columns. ORDER BY o.id puts the rows of an object next to each other, as the
    // grouping in the loop requires.
    vgw::StateStmt q(db, "SELECT o.id, o.key, p.name, p.fold, p.value FROM objects o"
                         " LEFT JOIN props p ON p.object = o.id"
                         " WHERE o.parent = ? AND o.collection = ? ORDER BY o.id");
    if (!txn.ok() || !q.ok()) return logged(E_FAIL, "Populate", name_);
    q.bind(1, parent_).bind(2, name_);
    std::vector<CatalogObject*> read;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
      int64_t id = q.i64(0);
      // A new id starts a new object: rows with ids 4, 4, 7 give two objects, the first with two
      // properties.
      if (read.empty() || read.back()->id_ != id) {
        auto* obj = new (std::nothrow) CatalogObject(id, q.text(1));
        // Leaves rc at SQLITE_ROW, so the check after the loop treats the failed allocation like a
        // read error.
        if (!obj) break;
        read.push_back(obj);
      }
      if (!q.text(3).empty()) read.back()->set(q.text(2), q.text(3), q.text(4), false);
    }
    if (rc != SQLITE_DONE) {
      // Releases the partly read list. items_ has not been touched yet, so a failed Populate keeps
      // the collection's earlier contents.
      for (CatalogObject* obj : read) obj->Release();
      return logged(E_FAIL, "Populate", name_);
    }
    // Additions and edits not yet saved are dropped from the collection here. An object the client
    // still holds lives on through its own reference, but this collection no longer saves it.
    clear();
    items_ = std::move(read);
    return logged(S_OK, "Populate", name_, std::to_string(items_.size()) + " objects");
  }

  HRESULT SaveChanges(int32_t* changes) override {
    if (changes) *changes = 0;
    if (fails("SaveChanges", name_)) return logged(E_FAIL, "SaveChanges", name_);
    vgw::StateDb db = open_db();
    vgw::StateTxn txn(db, true);
    if (!txn.ok()) return logged(E_FAIL, "SaveChanges", name_);
    int32_t written = 0;
    // New ids wait here until the commit succeeds. If they went into the objects at once, a failed
    // save would leave objects that look stored, and a retry would skip their INSERT.
    std::vector<int64_t> new_ids(items_.size(), 0);
    for (size_t i = 0; i < items_.size(); ++i) {
      CatalogObject* obj = items_[i];
      int64_t id = obj->id_;
      // The result counts objects, not properties. One new object without properties, one with two
      // changed properties and one untouched object give 2.
      bool changed = id == 0;
      if (id == 0) {
        vgw::StateStmt ins(db, "INSERT INTO objects(parent, collection, key) VALUES(?, ?, ?)");
        ins.bind(1, parent_).bind(2, name_).bind(3, obj->key_);
        if (!ins.run()) return logged(E_FAIL, "SaveChanges", name_);
        id = new_ids[i] = sqlite3_last_insert_rowid(db.get());
      }
      for (const Prop& p : obj->props_) {
        if (!p.dirty) continue;
        changed = true;
        // REPLACE acts on the (object, fold) key, so an existing property is overwritten and a new
        // one inserted by the same statement.
        vgw::StateStmt up(db, "INSERT OR REPLACE INTO props(object, name, fold, value) VALUES(?, ?, ?, ?)");
        up.bind(1, id).bind(2, p.name).bind(3, p.fold).bind(4, p.value);
        if (!up.run()) return logged(E_FAIL, "SaveChanges", name_);
      }
      if (changed) ++written;
    }
    if (!txn.commit()) return logged(E_FAIL, "SaveChanges", name_);
    // Reached only after the commit. The objects now take their ids and lose their marks, so a
    // second SaveChanges without edits writes nothing and reports 0.
    for (size_t i = 0; i < items_.size(); ++i) {
      if (new_ids[i]) items_[i]->id_ = new_ids[i];
      for (Prop& p : items_[i]->props_) p.dirty = false;
    }
    if (changes) *changes = written;
    return logged(S_OK, "SaveChanges", name_, std::to_string(written) + " objects");
  }

  HRESULT GetCollection(BSTR coll_name, VARIANT key, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string child = utf8_of(coll_name);
    std::string key_text = key.vt == VT_BSTR ? utf8_of(key.bstrVal) : std::string();
    if (fails("GetCollection", child)) return logged(E_FAIL, "GetCollection", child, key_text);
    if (!collection_offered(child, name_)) return logged(E_INVALIDARG, "GetCollection", child, key_text);
    if (key.vt != VT_BSTR) return logged(DISP_E_TYPEMISMATCH, "GetCollection", child, key_text);
    vgw::StateDb db = open_db();
    vgw::StateStmt q(db, "SELECT id FROM objects WHERE parent = ? AND collection = ? AND key = ?");
    if (!q.ok()) return logged(E_FAIL, "GetCollection", child, key_text);
    // Looks in the database, not in items_: an object that was added but not yet saved is reported
    // as nonexistent, so SaveChanges has to come before opening its child collections.
    q.bind(1, parent_).bind(2, name_).bind(3, key_text);
    int rc = q.step();
    if (rc == SQLITE_DONE) return logged(COMADMIN_E_OBJECT_DOES_NOT_EXIST, "GetCollection", child, key_text);
    if (rc != SQLITE_ROW) return logged(E_FAIL, "GetCollection", child, key_text);
    // The row id of the object found becomes the parent of the child collection. The collection is
    // returned empty, and its first reference passes to the caller.
    auto* coll = new (std::nothrow) CatalogCollection(child, q.i64(0));
    if (!coll) return logged(E_OUTOFMEMORY, "GetCollection", child, key_text);
    *out = coll;
    return logged(S_OK, "GetCollection", child, key_text);
  }

 private:
  void clear() {
    for (CatalogObject* obj : items_) obj->Release();
    items_.clear();
  }

  const std::string name_;
  const int64_t parent_;
  std::vector<CatalogObject*> items_;
};

// The root object. It holds no data of its own and leads to the top-level collection, from which
// the client works downwards.
class Catalog final : public CatalogUnknown<Catalog, ICOMAdminCatalog, IID_ICOMAdminCatalog> {
 public:
  HRESULT GetCollection(BSTR coll_name, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string name = utf8_of(coll_name);
    if (fails("GetCollection", name)) return logged(E_FAIL, "GetCollection", name);
    if (!collection_offered(name, "")) return logged(E_INVALIDARG, "GetCollection", name);
    // Parent 0 is the value stored for top-level objects; SQLite's automatic row ids start at 1,
    // so it does not collide with a real object.
    auto* coll = new (std::nothrow) CatalogCollection(name, 0);
    if (!coll) return logged(E_OUTOFMEMORY, "GetCollection", name);
    *out = coll;
    return logged(S_OK, "GetCollection", name);
  }

  // Nothing runs under the stand-in, so there is nothing to end: the call
  // is recorded.
  HRESULT ShutdownApplication(BSTR application) override {
    std::string name = utf8_of(application);
    return logged(fails("ShutdownApplication", name) ? E_FAIL : S_OK, "ShutdownApplication", name);
  }
};

// Creates catalogs for COM activation. It repeats the reference counting of CatalogUnknown because
// it implements IClassFactory and has no IDispatch slots.
class CatalogFactory final : public IClassFactory {
 public:
  CatalogFactory() { ++g_objects; }
  ~CatalogFactory() { --g_objects; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (fails("CoCreateInstance", "COMAdminCatalog")) return logged(E_FAIL, "CoCreateInstance", "COMAdminCatalog");
    // Opens the database once as a trial, so an unusable store shows up at creation and not first
    // in a later Populate or SaveChanges.
    if (!open_db().ok()) return logged(E_FAIL, "CoCreateInstance", "COMAdminCatalog");
    auto* cat = new (std::nothrow) Catalog;
    if (!cat) return E_OUTOFMEMORY;
    HRESULT hr = cat->QueryInterface(riid, ppv);
    // Drops the creation reference. After a successful QueryInterface the caller's reference
    // remains; after a failed one the catalog is destroyed here.
    cat->Release();
    return logged(hr, "CoCreateInstance", "COMAdminCatalog");
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      ++g_locks;
    else
      --g_locks;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// Besides describing the class for registration, its address serves module_path as a location
// known to lie inside this module.
const VgComClassReg kReg = {&CLSID_COMAdminCatalog, "COMAdminCatalog Class", nullptr, nullptr, "Both", nullptr,
                            nullptr};

bool module_path(char* out, DWORD size) {
  HMODULE self = nullptr;
  // Looks the module up by an address within it, which finds this library and not the host
  // program. UNCHANGED_REFCOUNT means there is no handle to free afterwards.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&kReg), &self))
    return false;
  DWORD n = GetModuleFileNameA(self, out, size);
  // A result equal to size means the path was cut off; it is refused so that no truncated path
  // gets registered.
  return n > 0 && n < size;
}

}  // namespace

VGCAT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_COMAdminCatalog)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* f = new (std::nothrow) CatalogFactory;
  if (!f) return E_OUTOFMEMORY;
  HRESULT hr = f->QueryInterface(riid, ppv);
  // The same pattern as in CreateInstance: the factory survives only if QueryInterface took a
  // reference for the caller.
  f->Release();
  return hr;
}

VGCAT_EXPORT HRESULT DllCanUnloadNow() { return g_objects == 0 && g_locks <= 0 ? S_OK : S_FALSE; }

VGCAT_EXPORT HRESULT DllRegisterServer() {
  char path[4096];
  if (!module_path(path, sizeof path)) return SELFREG_E_CLASS;
  return vgcom_register_class(&kReg, path, true);
}

VGCAT_EXPORT HRESULT DllUnregisterServer() { return vgcom_unregister_class(&kReg); }

// For tests: true when password matches the stored password of the
// application named `application`.
VGCAT_EXPORT bool vgcatalog_password_matches(const char* application, const char* password) {
  vgw::StateDb db = open_db();
  // Joins props twice, once to find the application by name and once for its hash, so an
  // application without a stored password yields no row and the result is false. The property name
  // is matched folded, but its value must match exactly.
  vgw::StateStmt q(db, "SELECT pw.value FROM objects o JOIN props n ON n.object = o.id AND n.fold = 'NAME'"
                       " JOIN props pw ON pw.object = o.id AND pw.fold = 'PASSWORD'"
                       " WHERE o.parent = 0 AND o.collection = 'Applications' AND n.value = ?");
  if (!q.ok() || !application) return false;
  q.bind(1, std::string(application));
  return q.step() == SQLITE_ROW && vgw_secret_matches(q.text(0).c_str(), password);
}
