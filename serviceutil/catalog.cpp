// LMSUtil's operations on the component catalog: shut the importer's
// applications down, set the account they run under, and add the storage
// events subscription to the sink component.
#include <cstring>
#include <string>

#include "com/combase.h"
#include "com/comadmin.h"
#include "lmsutil.h"
#include "win/acpname.h"
#include "win/codepage.h"

namespace {

const char16_t kEngineApp[] = u"LMIMporterEngine";
const char16_t kPublisherApp[] = u"AsyncPublisher";
const char16_t kEventsApp[] = u"LMStorageEvents";
const char* const kSinkPart = "AsyncPublisherSink";
const char16_t kSubscription[] = u"LME10P";
const char16_t kInterfaceId[] = u"{E06C4E8D-2069-34F1-9DE7-1628C775C1B3}";
const char16_t kEventClassId[] = u"{69443F8E-1B84-3AC4-9CE1-1B2D6DE08D69}";
const char16_t kInteractiveUser[] = u"Interactive User";

// Holds one interface pointer; released with the object.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  void** out() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// A string variant, freed with the object; wipe() overwrites its text first.
class Text {
 public:
  explicit Text(const char16_t* s) {
    VariantInit(&v_);
    v_.vt = VT_BSTR;
    v_.bstrVal = SysAllocString(s);
  }
  // From a command-line word: UTF-8, as the system's programs take their
  // words here; a word that is not UTF-8 is read in the ANSI code page.
  explicit Text(const std::string& s) {
    VariantInit(&v_);
    v_.vt = VT_BSTR;
    // Straight into the string, which wipe() clears: a password leaves no
    // other copy.
    const int len = static_cast<int>(s.size());
    UINT page = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(page, flags, s.data(), len, nullptr, 0);
    if (n <= 0) {
      page = CP_ACP;
      flags = 0;
      n = MultiByteToWideChar(page, flags, s.data(), len, nullptr, 0);
    }
    v_.bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n : 0));
    if (v_.bstrVal && n > 0) MultiByteToWideChar(page, flags, s.data(), len, v_.bstrVal, n);
  }
  ~Text() { VariantClear(&v_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  bool ok() const { return v_.bstrVal != nullptr; }
  BSTR bstr() const { return v_.bstrVal; }
  const VARIANT& var() const { return v_; }
  void wipe() {
    if (v_.bstrVal) std::memset(v_.bstrVal, 0, SysStringByteLen(v_.bstrVal));
  }

 private:
  VARIANT v_;
};

// A variant filled by a callee, cleared with the object.
struct Value {
  VARIANT v;
  Value() { VariantInit(&v); }
  ~Value() { VariantClear(&v); }
  bool is_text() const { return v.vt == VT_BSTR; }
};

// A catalog text as UTF-8, the form LMSUtil prints.
std::string text_of(BSTR b) { return vgw::utf8_from_utf16(b, static_cast<int>(SysStringLen(b))); }

std::string name_of(const char16_t* s) {
  Text t(s);
  return text_of(t.bstr());
}

// Exact comparison, length included.
bool same_text(const VARIANT& v, const char16_t* s) {
  if (v.vt != VT_BSTR) return false;
  size_t n = std::char_traits<char16_t>::length(s);
  return SysStringLen(v.bstrVal) == n && std::char_traits<char16_t>::compare(v.bstrVal, s, n) == 0;
}

// Comparison of identifier texts without ASCII case.
bool same_identifier(const VARIANT& v, const char16_t* s) {
  if (v.vt != VT_BSTR) return false;
  size_t n = std::char_traits<char16_t>::length(s);
  if (SysStringLen(v.bstrVal) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char16_t a = v.bstrVal[i], b = s[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// One walk over the catalog on behalf of a verb: each helper reports its
// failure and returns false.
class Session {
 public:
  // A quiet session only looks: its failures are not reported.
  explicit Session(LmsRun& run, bool quiet = false) : run_(run), quiet_(quiet) {}

  bool create() {
    HRESULT hr = CoCreateInstance(CLSID_COMAdminCatalog, nullptr,
                                  CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                  IID_ICOMAdminCatalog, catalog_.out());
    return check(hr, "CoCreateInstance", "COMAdminCatalog");
  }

  bool shutdown(const char16_t* application) {
    Text name(application);
    return check(name.ok() ? catalog_->ShutdownApplication(name.bstr()) : E_OUTOFMEMORY, "ShutdownApplication",
                 name_of(application));
  }

  // A populated top-level collection.
  bool top_collection(const char16_t* name, Ref<ICatalogCollection>* out) {
    Text text(name);
    Ref<IDispatch> disp;
    HRESULT hr = text.ok() ? catalog_->GetCollection(text.bstr(), reinterpret_cast<IDispatch**>(disp.out()))
                           : E_OUTOFMEMORY;
    return check(hr, "GetCollection", name_of(name)) && as_collection(disp, name, out) &&
           populate(*out, name);
  }

  // The collection below the object with `key` in `parent`, populated.
  bool sub_collection(ICatalogCollection* parent, const char16_t* name, const VARIANT& key,
                      Ref<ICatalogCollection>* out) {
    Text text(name);
    Ref<IDispatch> disp;
    HRESULT hr = text.ok() ? parent->GetCollection(text.bstr(), key, reinterpret_cast<IDispatch**>(disp.out()))
                           : E_OUTOFMEMORY;
    return check(hr, "GetCollection", name_of(name)) && as_collection(disp, name, out) &&
           populate(*out, name);
  }

  bool count(ICatalogCollection* coll, const char16_t* name, int32_t* n) {
    *n = 0;
    return check(coll->get_Count(n), "get_Count", name_of(name));
  }

  bool item(ICatalogCollection* coll, const char16_t* name, int32_t index, Ref<ICatalogObject>* out) {
    Ref<IDispatch> disp;
    if (!check(coll->get_Item(index, reinterpret_cast<IDispatch**>(disp.out())), "get_Item", name_of(name)))
      return false;
    return check(disp->QueryInterface(IID_ICatalogObject, out->out()), "QueryInterface", name_of(name));
  }

  bool name(ICatalogObject* obj, const char16_t* coll, Value* out) {
    return check(obj->get_Name(&out->v), "get_Name", name_of(coll));
  }

  bool key(ICatalogObject* obj, const std::string& name, Value* out) {
    return check(obj->get_Key(&out->v), "get_Key", name);
  }

  bool get(ICatalogObject* obj, const std::string& name, const char16_t* prop, Value* out) {
    Text p(prop);
    return check(p.ok() ? obj->get_Value(p.bstr(), &out->v) : E_OUTOFMEMORY, "get_Value", name);
  }

  bool put(ICatalogObject* obj, const std::string& name, const char16_t* prop, const Text& value) {
    Text p(prop);
    HRESULT hr = p.ok() && value.ok() ? obj->put_Value(p.bstr(), value.var()) : E_OUTOFMEMORY;
    return check(hr, "put_Value", name + " " + name_of(prop));
  }

  bool save(ICatalogCollection* coll, const char16_t* name) {
    int32_t changes = 0;
    return check(coll->SaveChanges(&changes), "SaveChanges", name_of(name));
  }

  bool check(HRESULT hr, const char* call, const std::string& name) {
    if (SUCCEEDED(hr)) return true;
    if (!quiet_) run_.fail_hr(call, name, hr);
    return false;
  }

 private:
  bool as_collection(Ref<IDispatch>& disp, const char16_t* name, Ref<ICatalogCollection>* out) {
    return check(disp->QueryInterface(IID_ICatalogCollection, out->out()), "QueryInterface", name_of(name));
  }
  bool populate(Ref<ICatalogCollection>& coll, const char16_t* name) {
    return check(coll->Populate(), "Populate", name_of(name));
  }

  LmsRun& run_;
  bool quiet_;
  Ref<ICOMAdminCatalog> catalog_;
};

// The first object of coll whose name satisfies match; false (reported)
// when a call fails, *found false when there is none.
template <class Match>
bool find_object(Session& s, ICatalogCollection* coll, const char16_t* coll_name, Match match,
                 Ref<ICatalogObject>* out, Value* key, bool* found) {
  *found = false;
  int32_t n = 0;
  if (!s.count(coll, coll_name, &n)) return false;
  for (int32_t i = 0; i < n; ++i) {
    Ref<ICatalogObject> obj;
    Value name;
    if (!s.item(coll, coll_name, i, &obj) || !s.name(obj.get(), coll_name, &name)) return false;
    if (!match(name.v)) continue;
    *found = true;
    std::string text = name.is_text() ? text_of(name.v.bstrVal) : std::string();
    if (!s.key(obj.get(), text, key)) return false;
    *out->out() = obj.get();
    obj->AddRef();
    return true;
  }
  return true;
}

}  // namespace

// Whether the catalog holds an application of that name; true when the
// catalog cannot be read, so that a shutdown asked for is never said undone.
bool application_listed(LmsRun& run, const char16_t* app) {
  Session s(run, true);
  Ref<ICatalogCollection> apps;
  Ref<ICatalogObject> obj;
  Value key;
  bool found = false;
  auto named = [app](const VARIANT& name) { return same_text(name, app); };
  if (!s.create() || !s.top_collection(u"Applications", &apps) ||
      !find_object(s, apps.get(), u"Applications", named, &obj, &key, &found))
    return true;
  return found;
}

bool shutdownApplications(LmsRun& run) {
  LmsStep step(run, "shut down the applications");
  Session s(run);
  if (!(s.create() && s.shutdown(kEngineApp) && s.shutdown(kPublisherApp))) return false;
  // The catalog takes a shutdown of an application it does not hold; only
  // those it holds are said to be shut down.
  std::string names;
  int listed = 0;
  for (const char16_t* app : {kEngineApp, kPublisherApp}) {
    if (!application_listed(run, app)) continue;
    names += (listed++ ? "\" and \"" : "\"") + name_of(app);
  }
  if (listed)
    run.did(std::string(listed == 1 ? "shut down the application " : "shut down the applications ") + names + "\"");
  else
    run.found("no application \"" + name_of(kEngineApp) + "\" or \"" + name_of(kPublisherApp) +
            "\" in the catalog");
  return true;
}

bool addEventSubscription(LmsRun& run) {
  LmsStep step(run, "add the subscription \"" + name_of(kSubscription) + "\"");
  Session s(run);
  Ref<ICatalogCollection> apps, components, subscriptions;
  if (!s.create() || !s.top_collection(u"Applications", &apps)) return false;

  Ref<ICatalogObject> app, sink;
  Value app_key, sink_key;
  bool found = false;
  auto is_events_app = [](const VARIANT& name) { return same_text(name, kEventsApp); };
  if (!find_object(s, apps.get(), u"Applications", is_events_app, &app, &app_key, &found)) return false;
  if (!found) {
    run.fail_text("no application \"LMStorageEvents\" in the catalog");
    return false;
  }
  if (!s.sub_collection(apps.get(), u"Components", app_key.v, &components)) return false;
  auto is_sink = [](const VARIANT& name) {
    return name.vt == VT_BSTR && text_of(name.bstrVal).find(kSinkPart) != std::string::npos;
  };
  if (!find_object(s, components.get(), u"Components", is_sink, &sink, &sink_key, &found)) return false;
  if (!found) {
    run.fail_text("no component \"*AsyncPublisherSink*\" in the application \"LMStorageEvents\"");
    return false;
  }
  if (!s.sub_collection(components.get(), u"SubscriptionsForComponent", sink_key.v, &subscriptions)) return false;

  // A second subscription to the same events would deliver each one twice.
  int32_t n = 0;
  if (!s.count(subscriptions.get(), u"SubscriptionsForComponent", &n)) return false;
  for (int32_t i = 0; i < n; ++i) {
    Ref<ICatalogObject> sub;
    Value name, itf, cls;
    if (!s.item(subscriptions.get(), u"SubscriptionsForComponent", i, &sub) ||
        !s.name(sub.get(), u"SubscriptionsForComponent", &name))
      return false;
    if (!same_text(name.v, kSubscription)) continue;
    if (!s.get(sub.get(), "LME10P", u"InterfaceID", &itf) || !s.get(sub.get(), "LME10P", u"EventCLSID", &cls))
      return false;
    if (same_identifier(itf.v, kInterfaceId) && same_identifier(cls.v, kEventClassId)) {
      run.found("the subscription \"" + name_of(kSubscription) + "\" exists already");
      return true;
    }
  }

  Ref<IDispatch> disp;
  Ref<ICatalogObject> sub;
  if (!s.check(subscriptions->Add(reinterpret_cast<IDispatch**>(disp.out())), "Add", "SubscriptionsForComponent") ||
      !s.check(disp->QueryInterface(IID_ICatalogObject, sub.out()), "QueryInterface", "SubscriptionsForComponent"))
    return false;
  Text name(kSubscription), itf(kInterfaceId), cls(kEventClassId);
  if (!(s.put(sub.get(), "LME10P", u"Name", name) && s.put(sub.get(), "LME10P", u"InterfaceID", itf) &&
        s.put(sub.get(), "LME10P", u"EventCLSID", cls) && s.save(subscriptions.get(), u"SubscriptionsForComponent")))
    return false;
  run.did("added the subscription \"" + name_of(kSubscription) + "\" to \"" + name_of(kEventsApp) + "\"");
  return true;
}

bool setApplicationsUser(LmsRun& run, const LmsAccount& account) {
  LmsStep step(run, "set the applications' account");
  Session s(run);
  Ref<ICatalogCollection> apps;
  if (!s.create() || !s.top_collection(u"Applications", &apps)) return false;
  int32_t n = 0;
  if (!s.count(apps.get(), u"Applications", &n)) return false;
  Text identity = account.given ? Text(account.text) : Text(kInteractiveUser);
  bool set[2] = {false, false};  // kEngineApp, kPublisherApp
  for (int32_t i = 0; i < n; ++i) {
    Ref<ICatalogObject> app;
    Value name;
    if (!s.item(apps.get(), u"Applications", i, &app) || !s.name(app.get(), u"Applications", &name)) return false;
    const bool engine = same_text(name.v, kEngineApp);
    if (!engine && !same_text(name.v, kPublisherApp)) continue;
    set[engine ? 0 : 1] = true;
    std::string app_name = text_of(name.v.bstrVal);
    if (!s.put(app.get(), app_name, u"Identity", identity)) return false;
    if (account.given) {
      Text password(account.password);
      bool ok = s.put(app.get(), app_name, u"Password", password);
      password.wipe();
      if (!ok) return false;
    }
  }
  // Without the applications there is no account to set; the shutdown
  // step has said that they are not in the catalog.
  if (!set[0] && !set[1]) return true;
  if (!s.save(apps.get(), u"Applications")) return false;
  const std::string names =
      set[0] && set[1] ? "the applications \"" + name_of(kEngineApp) + "\" and \"" + name_of(kPublisherApp) + "\""
                       : "the application \"" + name_of(set[0] ? kEngineApp : kPublisherApp) + "\"";
  run.did("set the account of " + names + " to " + (account.given ? account.text : name_of(kInteractiveUser)));
  return true;
}
