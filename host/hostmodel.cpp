// The stand-in host viewer's objects (see hostmodel.h). Each class answers
// IUnknown, its own ILM_* interface and a private identity interface that
// lets the host's collections recognise its own objects.
#include "hostmodel.h"
#include "outcome.h"

#include <cerrno>
#include <new>
#include <utility>

namespace vghost {

namespace {

// Private identity interfaces: QueryInterface with one of these returns the
// host's own object of that class (with a reference), never a foreign one.
const IID IID_VgHostPart = {0x6A0F3C11, 0x2D4E, 0x4B71, {0x9E, 0x10, 0x51, 0x7A, 0x3B, 0x22, 0xC4, 0x01}};
// The four identity IDs after the part's differ from it only in their last byte. A new class that
// must be recognised by item_of needs a value of its own here.
const IID IID_VgHostSheet = {0x6A0F3C11, 0x2D4E, 0x4B71, {0x9E, 0x10, 0x51, 0x7A, 0x3B, 0x22, 0xC4, 0x02}};
const IID IID_VgHostView = {0x6A0F3C11, 0x2D4E, 0x4B71, {0x9E, 0x10, 0x51, 0x7A, 0x3B, 0x22, 0xC4, 0x03}};
const IID IID_VgHostGeometryList = {0x6A0F3C11, 0x2D4E, 0x4B71, {0x9E, 0x10, 0x51, 0x7A, 0x3B, 0x22, 0xC4, 0x04}};
// Shared by the classes that are not looked up by identity: the three collections, the document
// and the import result. It cannot tell these apart, so item_of must not be used with one of them:
// the cast there would accept an object of another class.
const IID IID_VgHostOther = {0x6A0F3C11, 0x2D4E, 0x4B71, {0x9E, 0x10, 0x51, 0x7A, 0x3B, 0x22, 0xC4, 0x05}};

// The names is_known_call accepts. Each is the object's name, a dot and the method, spelled
// exactly as the methods pass them to enter, since the failure switch compares the whole text. The
// reserved slots are absent because they answer without going through enter. A method added with a
// call to enter needs its entry here too.
const char* const KNOWN_CALLS[] = {
    "ImportResult.SetStatus",        "ImportResult.SetTitle",         "ImportResult.SetMessage",
    "ImportProgress.GetCurrentDocument", "ImportProgress.SetProgressText", "ImportProgress.SetProgressFraction",
    "PartBuilder.CreatePart",        "PartBuilder.AddPart",           "Part.GetSheetCollection",
    "Part.SetName",                  "Part.CreateSheet",              "Sheet.GetViewCollection",
    "Sheet.SetName",                 "SheetCollection.Add",           "Document.CreateView",
    "Document.CreateGeometryList",   "View.SetName",                  "View.GetGeometryCollection",
    "ViewCollection.Add",            "GeometryList.AddSegment",       "GeometryList.AddPolyline",
    "GeometryCollection.Add",
};

// Base of every single-interface host object. D provides kName and kIdentity.
template <class D, class Itf>
class Obj : public Itf {
 public:
  // The recorder is held as a plain pointer without a reference, so it must outlive any call made
  // on the object.
  explicit Obj(Recorder* rec) : rec_(rec) {}
  // The interface and the identity answer with differently typed pointers to the same object. The
  // identity answer is a D* turned into void*, so the receiver must cast it back to exactly D, as
  // item_of and AddPart do.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, D::interface_id())) {
      *ppv = static_cast<Itf*>(this);
    } else if (IsEqualIID(riid, D::identity_id())) {
      *ppv = static_cast<D*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // Reached only when an interface was found; a refused request leaves *ppv null and the count
    // unchanged.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    // The cast to D makes the derived destructor run, which releases the children or items the
    // object holds. Nothing may touch the object after this, which is why the count is returned
    // from the local n.
    if (n == 0) delete static_cast<D*>(this);
    return n;
  }

 protected:
  // Records the call as a failure under a name built from class and slot, such as
  // "View.Reserved3", so that a caller using a slot the host does not implement shows up in the
  // recorder's list.
  HRESULT reserved(int slot) {
    return rec_->failed((std::string(D::kName) + ".Reserved" + std::to_string(slot)).c_str(), E_NOTIMPL);
  }
  // Each method calls this before it checks arguments or changes anything, so a call switched to
  // fail leaves the object as it was.
  HRESULT enter(const char* method) { return rec_->enter(D::kName, method); }
  HRESULT fail(const char* method, HRESULT hr) {
    return rec_->failed((std::string(D::kName) + "." + method).c_str(), hr);
  }
  // A call that stores a text: *dst = the BSTR as UTF-8.
  HRESULT set_text(const char* method, BSTR text, std::string* dst) {
    // On a switched failure the earlier text stays; otherwise a later call replaces it.
    HRESULT hr = enter(method);
    if (FAILED(hr)) return hr;
    *dst = utf8_of_bstr(text);
    return S_OK;
  }
  // A call that hands out a child object the caller keeps (with a reference).
  template <class T, class I>
  HRESULT hand_out(const char* method, T* child, I** out) {
    HRESULT hr = enter(method);
    if (FAILED(hr)) return hr;
    if (!out) return fail(method, E_POINTER);
    // The parent keeps its own reference and the caller gets a second one, so the child can
    // outlive its parent when the caller releases it later.
    child->AddRef();
    *out = child;
    return S_OK;
  }
  // A call that creates a new host object of class T for the caller.
  template <class T, class I>
  HRESULT create(const char* method, I** out) {
    // No AddRef follows the creation: an object starts with a count of 1, and that reference is
    // the caller's. When memory runs out *out is null and the failure is recorded.
    HRESULT hr = enter(method);
    if (FAILED(hr)) return hr;
    if (!out) return fail(method, E_POINTER);
    *out = new (std::nothrow) T(rec_);
    return *out ? S_OK : fail(method, E_OUTOFMEMORY);
  }
  Recorder* rec_;
  // Starts at 1 for whoever created the object: a parent for its collection, or the client for
  // what create hands out.
  ULONG refs_ = 1;
};

// Defines the answer for one reserved slot; n gives both the method's name and the number in the
// recorded text. Slots 0 to 2 are those of IUnknown, so the lists start at 3, and a number missing
// from a class's list belongs to a named method. The this-> is needed inside the Collection
// template, where the base depends on the template parameters.
#define RESERVED(n) \
  HRESULT Reserved##n() override { return this->reserved(n); }

// Converts a host-owned object pointer held in a VARIANT to the host's own
// object of class T (with a reference), or fails.
template <class T>
HRESULT item_of(const VARIANT& v, T** out) {
  *out = nullptr;
  // Only VT_UNKNOWN is accepted; a VARIANT holding VT_DISPATCH is refused even if its object is
  // one of the host's.
  if (v.vt != VT_UNKNOWN) return E_INVALIDARG;
  if (!v.punkVal) return E_POINTER;
  void* p = nullptr;
  // An object that does not know the identity refuses it, and so does a host object of another
  // class, such as a sheet offered to a view collection. On success the reference taken here
  // passes to the caller of item_of.
  if (FAILED(v.punkVal->QueryInterface(T::identity_id(), &p)) || !p) return E_INVALIDARG;
  *out = static_cast<T*>(p);
  return S_OK;
}

template <class T>
void release_all(std::vector<T*>& items) {
  // Gives back the one reference held for each entry; an object listed twice is released twice,
  // matching its two Adds.
  for (T* t : items) t->Release();
  items.clear();
}

}  // namespace

// ---- Geometry ---------------------------------------------------------------------

class GeometryList final : public Obj<GeometryList, ILM_GeometryList> {
 public:
  static constexpr const char* kName = "GeometryList";
  static const IID& interface_id() { return IID_ILM_GeometryList; }
  static const IID& identity_id() { return IID_VgHostGeometryList; }
  using Obj::Obj;
  RESERVED(3) RESERVED(4) RESERVED(5) RESERVED(6)
  HRESULT AddSegment(float red, float green, float blue, int32_t reserved, int32_t line_type, float x1, float y1,
                     float x2, float y2) override {
    (void)reserved;
    HRESULT hr = enter("AddSegment");
    if (FAILED(hr)) return hr;
    // The record goes to the spool before the extent and the counts change, so a segment that
    // could not be kept is not counted. When the recorder keeps no records this step is skipped,
    // and the extent and counts are still maintained.
    if (rec_->keeps_records() &&
        !rec_->spool().add_segment(&runs, red, green, blue, line_type, x1, y1, x2, y2))
      return fail("AddSegment", spool_failure());
    extent.add(x1, y1);
    extent.add(x2, y2);
    ++segments;
    rec_->count_record();
    return S_OK;
  }
  HRESULT AddPolyline(float red, float green, float blue, int32_t reserved, int32_t line_type, double* points,
                      int32_t count) override {
    (void)reserved;
    HRESULT hr = enter("AddPolyline");
    if (FAILED(hr)) return hr;
    if (count < 0) return fail("AddPolyline", E_INVALIDARG);
    // A null pointer is allowed with a count of 0: such a polyline is recorded and counted but
    // leaves the extent unchanged.
    if (count > 0 && !points) return fail("AddPolyline", E_POINTER);
    const size_t n = static_cast<size_t>(count);
    // spool_failure is evaluated as an argument, before fail builds its text, so errno is read
    // before further allocations could change it.
    if (rec_->keeps_records() && !rec_->spool().add_polyline(&runs, red, green, blue, line_type, points, n))
      return fail("AddPolyline", spool_failure());
    // Points are three doubles apart and only the first two enter the extent: with a count of 2,
    // indexes 0, 1, 3 and 4 are read. The caller's array must therefore hold 3 * count values.
    for (size_t i = 0; i < n; ++i) extent.add(points[3 * i], points[3 * i + 1]);
    ++polylines;
    rec_->count_record();
    return S_OK;
  }
  // Filled by the spool as records are added and needed again by list_records, which reads them
  // back through the same recorder's spool.
  SpoolRuns runs;  // where its records are kept
  Extent extent;
  size_t segments = 0, polylines = 0;

 private:
  // The answer to a record that could not be kept (errno says why): a full
  // disk, no memory, or a failure.
  static HRESULT spool_failure() {
    switch (errno) {
      case ENOSPC:
      case EDQUOT: return HRESULT(0x80070070u);  // the disk is full
      case ENOMEM: return E_OUTOFMEMORY;
      default: return E_FAIL;
    }
  }
};

// Collections of one kind of host object, filled through slot 10.
template <class D, class Itf, class Item>
class Collection : public Obj<D, Itf> {
 public:
  using Obj<D, Itf>::Obj;
  // Releases the items while the vector still exists; each is deleted here only if no one else
  // holds a reference.
  ~Collection() { release_all(items); }
  RESERVED(3) RESERVED(4) RESERVED(5) RESERVED(6) RESERVED(7) RESERVED(8) RESERVED(9)
  HRESULT Add(VARIANT item) override {
    HRESULT hr = this->enter("Add");
    if (FAILED(hr)) return hr;
    Item* it = nullptr;
    // From here on this method owns a reference to the item and must either store it or release
    // it.
    hr = item_of(item, &it);
    if (FAILED(hr)) return this->fail("Add", hr);
    try {
      // The reference moves into the vector without another AddRef. Duplicates are not looked for:
      // adding the same object twice lists it twice, with two references.
      items.push_back(it);
    } catch (const std::bad_alloc&) {
      // Without this release an item that found no room would never reach a count of 0.
      it->Release();
      return this->fail("Add", E_OUTOFMEMORY);
    }
    return S_OK;
  }
  std::vector<Item*> items;
};

class GeometryCollection final : public Collection<GeometryCollection, ILM_GeometryCollection, GeometryList> {
 public:
  static constexpr const char* kName = "GeometryCollection";
  static const IID& interface_id() { return IID_ILM_GeometryCollection; }
  static const IID& identity_id() { return IID_VgHostOther; }
  using Collection::Collection;
};

// ---- Views, sheets and parts ---------------------------------------------------------

class View final : public Obj<View, ILM_View> {
 public:
  static constexpr const char* kName = "View";
  static const IID& interface_id() { return IID_ILM_View; }
  static const IID& identity_id() { return IID_VgHostView; }
  // The collection is made with the view and its first reference belongs to the view, so the
  // geometry pointer stays valid for the view's whole life. Sheet and Part hold their collections
  // in the same way.
  explicit View(Recorder* rec) : Obj(rec), geometry(new GeometryCollection(rec)) {}
  ~View() { geometry->Release(); }
  RESERVED(3) RESERVED(4) RESERVED(5) RESERVED(6) RESERVED(7)
  HRESULT SetName(BSTR n) override { return set_text("SetName", n, &name); }
  HRESULT GetGeometryCollection(ILM_GeometryCollection** out) override {
    return hand_out("GetGeometryCollection", geometry, out);
  }
  std::string name;
  GeometryCollection* geometry;
};

class ViewCollection final : public Collection<ViewCollection, ILM_ViewCollection, View> {
 public:
  static constexpr const char* kName = "ViewCollection";
  static const IID& interface_id() { return IID_ILM_ViewCollection; }
  static const IID& identity_id() { return IID_VgHostOther; }
  using Collection::Collection;
};

class Sheet final : public Obj<Sheet, ILM_Sheet> {
 public:
  static constexpr const char* kName = "Sheet";
  static const IID& interface_id() { return IID_ILM_Sheet; }
  static const IID& identity_id() { return IID_VgHostSheet; }
  explicit Sheet(Recorder* rec) : Obj(rec), views(new ViewCollection(rec)) {}
  ~Sheet() { views->Release(); }
  // Slots 7 and 9 are absent here because named methods fill the gaps.
  RESERVED(3) RESERVED(4) RESERVED(5) RESERVED(6) RESERVED(8)
  HRESULT GetViewCollection(ILM_ViewCollection** out) override { return hand_out("GetViewCollection", views, out); }
  HRESULT SetName(BSTR n) override { return set_text("SetName", n, &name); }
  std::string name;
  ViewCollection* views;
};

class SheetCollection final : public Collection<SheetCollection, ILM_SheetCollection, Sheet> {
 public:
  static constexpr const char* kName = "SheetCollection";
  static const IID& interface_id() { return IID_ILM_SheetCollection; }
  static const IID& identity_id() { return IID_VgHostOther; }
  using Collection::Collection;
};

class Part final : public Obj<Part, ILM_Part> {
 public:
  static constexpr const char* kName = "Part";
  static const IID& interface_id() { return IID_ILM_Part; }
  static const IID& identity_id() { return IID_VgHostPart; }
  explicit Part(Recorder* rec) : Obj(rec), sheets(new SheetCollection(rec)) {}
  ~Part() { sheets->Release(); }
  RESERVED(3) RESERVED(4) RESERVED(5) RESERVED(6) RESERVED(8) RESERVED(10) RESERVED(11) RESERVED(12) RESERVED(13)
  HRESULT GetSheetCollection(ILM_SheetCollection** out) override {
    return hand_out("GetSheetCollection", sheets, out);
  }
  HRESULT SetName(BSTR n) override { return set_text("SetName", n, &name); }
  HRESULT CreateSheet(ILM_Sheet** out) override { return create<Sheet>("CreateSheet", out); }
  std::string name;
  SheetCollection* sheets;
};

class Document final : public Obj<Document, ILM_Document> {
 public:
  static constexpr const char* kName = "Document";
  static const IID& interface_id() { return IID_ILM_Document; }
  static const IID& identity_id() { return IID_VgHostOther; }
  using Obj::Obj;
  RESERVED(3) RESERVED(4) RESERVED(5) RESERVED(6)
  RESERVED(8) RESERVED(9) RESERVED(10) RESERVED(11) RESERVED(12) RESERVED(13) RESERVED(14) RESERVED(15)
  RESERVED(16) RESERVED(17) RESERVED(18) RESERVED(19) RESERVED(20) RESERVED(21) RESERVED(22) RESERVED(23)
  RESERVED(24) RESERVED(25) RESERVED(26) RESERVED(27) RESERVED(28) RESERVED(29) RESERVED(30) RESERVED(31)
  RESERVED(32) RESERVED(33) RESERVED(34) RESERVED(35) RESERVED(36)
  HRESULT CreateView(ILM_View** out) override {
    const HRESULT hr = create<View>("CreateView", out);
    // Counted only after success, and at creation, not when the view is added to a collection: a
    // view that is created and then dropped still counts in the progress.
    if (SUCCEEDED(hr)) rec_->count_view();
    return hr;
  }
  HRESULT CreateGeometryList(ILM_GeometryList** out) override {
    return create<GeometryList>("CreateGeometryList", out);
  }
};

// ---- Application and result ----------------------------------------------------------

namespace {

class ImportResult final : public Obj<ImportResult, ILM_ImportResult> {
 public:
  static constexpr const char* kName = "ImportResult";
  static const IID& interface_id() { return IID_ILM_ImportResult; }
  static const IID& identity_id() { return IID_VgHostOther; }
  using Obj::Obj;
  RESERVED(3) RESERVED(4) RESERVED(5) RESERVED(6) RESERVED(7) RESERVED(9) RESERVED(11)
  HRESULT SetStatus(int32_t status) override {
    HRESULT hr = enter("SetStatus");
    if (FAILED(hr)) return hr;
    // Status, title and message are written into the recorder, not into this object, so they can
    // still be read after the result has been released. The last value set wins.
    rec_->status = status;
    return S_OK;
  }
  HRESULT SetTitle(BSTR t) override { return set_text("SetTitle", t, &rec_->title); }
  HRESULT SetMessage(BSTR m) override { return set_text("SetMessage", m, &rec_->message); }
};

// The application object: progress (with the current document) and, for a
// current host, the part builder.
class Application final : public ILM_ImportProgress, public ILM_PartBuilder {
 public:
  Application(Recorder* rec, bool old_host) : rec_(rec), old_host_(old_host) {}

  // IUnknown is answered with the ImportProgress pointer, the same one create_application returns,
  // so comparing IUnknown pointers identifies the object, as COM requires. An old host refuses the
  // part builder, which leaves a client only the road through the current document.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ILM_ImportProgress))
      *ppv = static_cast<ILM_ImportProgress*>(this);
    else if (IsEqualIID(riid, IID_ILM_PartBuilder) && !old_host_)
      *ppv = static_cast<ILM_PartBuilder*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // ILM_ImportProgress (slots 3..8 and 10 reserved) and ILM_PartBuilder
  // (slots 3..7 reserved) share the reserved names of slots 3 to 7; one
  // answer serves both.
  HRESULT Reserved3() override { return rec_->failed("Application.Reserved3", E_NOTIMPL); }
  HRESULT Reserved4() override { return rec_->failed("Application.Reserved4", E_NOTIMPL); }
  HRESULT Reserved5() override { return rec_->failed("Application.Reserved5", E_NOTIMPL); }
  HRESULT Reserved6() override { return rec_->failed("Application.Reserved6", E_NOTIMPL); }
  HRESULT Reserved7() override { return rec_->failed("Application.Reserved7", E_NOTIMPL); }
  HRESULT Reserved8() override { return rec_->failed("ImportProgress.Reserved8", E_NOTIMPL); }
  HRESULT Reserved10() override { return rec_->failed("ImportProgress.Reserved10", E_NOTIMPL); }

  HRESULT GetCurrentDocument(ILM_Document** out) override {
    HRESULT hr = rec_->enter("ImportProgress.GetCurrentDocument");
    if (FAILED(hr)) return hr;
    if (!out) return rec_->failed("ImportProgress.GetCurrentDocument", E_POINTER);
    // The recorder makes the document on the first request and returns the same one afterwards;
    // the AddRef below adds the caller's reference to the recorder's own.
    Document* d = rec_->document();
    if (!d) return rec_->failed("ImportProgress.GetCurrentDocument", E_OUTOFMEMORY);
    d->AddRef();
    *out = d;
    return S_OK;
  }
  HRESULT SetProgressText(BSTR text) override {
    HRESULT hr = rec_->enter("ImportProgress.SetProgressText");
    if (FAILED(hr)) return hr;
    Event e{Event::PROGRESS, utf8_of_bstr(text)};
    rec_->add_event(std::move(e));
    return S_OK;
  }
  HRESULT SetProgressFraction(float fraction) override {
    HRESULT hr = rec_->enter("ImportProgress.SetProgressFraction");
    if (FAILED(hr)) return hr;
    Event e{Event::FRACTION, {}, fraction};
    rec_->add_event(std::move(e));
    return S_OK;
  }
  HRESULT CreatePart(ILM_Part** out) override {
    HRESULT hr = rec_->enter("PartBuilder.CreatePart");
    if (FAILED(hr)) return hr;
    if (!out) return rec_->failed("PartBuilder.CreatePart", E_POINTER);
    *out = new (std::nothrow) Part(rec_);
    return *out ? S_OK : rec_->failed("PartBuilder.CreatePart", E_OUTOFMEMORY);
  }
  HRESULT AddPart(ILM_Part* part) override {
    HRESULT hr = rec_->enter("PartBuilder.AddPart");
    if (FAILED(hr)) return hr;
    if (!part) return rec_->failed("PartBuilder.AddPart", E_POINTER);
    void* p = nullptr;
    // Only a part of this host passes. The request also takes the reference that the event will
    // hold.
    if (FAILED(part->QueryInterface(IID_VgHostPart, &p)) || !p)
      return rec_->failed("PartBuilder.AddPart", E_INVALIDARG);
    // The event takes over the reference from QueryInterface, so there is no second AddRef; the
    // recorder's destructor gives it back. The client may therefore release its part right after
    // AddPart.
    Event e{Event::PART, {}, 0.0f, static_cast<Part*>(p)};
    rec_->add_event(std::move(e));
    return S_OK;
  }

 private:
  Recorder* rec_;
  bool old_host_;
  ULONG refs_ = 1;
};

}  // namespace

// ---- Recorder -------------------------------------------------------------------------

Recorder::Recorder() = default;

Recorder::~Recorder() {
  // Only PART events carry a part; for the others the pointer is null.
  for (Event& e : events_)
    if (e.part) e.part->Release();
  if (document_) document_->Release();
}

void Recorder::add_event(Event e) {
  if (e.kind == Event::PROGRESS || e.kind == Event::FRACTION) {
    // The lock covers progress_ alone, which progress() copies. The event list is appended to
    // outside it, so the lock gives no protection to a reader of the events.
    std::lock_guard<std::mutex> lock(progress_mutex_);
    if (e.kind == Event::PROGRESS) {
      progress_.has_text = true;
      progress_.text = e.text;
    } else {
      progress_.has_fraction = true;
      progress_.fraction = e.fraction;
    }
  }
  // Must come last: the move may empty e.text, which was copied into progress_ above.
  events_.push_back(std::move(e));
}

Recorder::Progress Recorder::progress() const {
  Progress p;
  {
    std::lock_guard<std::mutex> lock(progress_mutex_);
    p = progress_;
  }
  // The two counts are read outside the lock, each on its own, so they may be newer than the text
  // and fraction copied just before.
  p.views = views_.load(std::memory_order_relaxed);
  p.records = records_.load(std::memory_order_relaxed);
  return p;
}

HRESULT Recorder::enter(const char* call) {
  // The counter moves only when the name matches, because the tests before it stop the evaluation.
  // Counting from 0 with nth = 2, the first matching call passes, the second returns fail_.hr and
  // the third passes again, since the counter must equal nth.
  if (!fail_.call.empty() && fail_.call == call && ++fail_seen_ == fail_.nth) return failed(call, fail_.hr);
  return S_OK;
}

// Does the work of enter for a name given in two halves, comparing them in place without building
// the joined text. It advances the same counter.
HRESULT Recorder::enter_switched(std::string_view object, std::string_view method) {
  const std::string_view call = fail_.call;
  const size_t dot = object.size();
  // The length is compared first, so that call[dot] and the second substr stay in range. For
  // "View" and "SetName" the call must have 4 + 1 + 7 = 12 characters with the dot at index 4. An
  // empty switch never has the right length.
  if (call.size() != dot + 1 + method.size() || call.substr(0, dot) != object || call[dot] != '.' ||
      call.substr(dot + 1) != method)
    return S_OK;
  if (++fail_seen_ != fail_.nth) return S_OK;
  return failed(fail_.call.c_str(), fail_.hr);
}

HRESULT Recorder::failed(const char* call, HRESULT hr) {
  // Returns hr unchanged, so callers can record and return in one statement; a success code is
  // passed through without an entry.
  if (FAILED(hr)) failures_.push_back(failed_call_words(call, static_cast<uint32_t>(hr)));
  return hr;
}

Document* Recorder::document() {
  // Stays null when memory runs out, so a later request tries again. The first reference is the
  // recorder's and is released in its destructor.
  if (!document_) document_ = new (std::nothrow) Document(this);
  return document_;
}

bool is_known_call(const std::string& name) {
  for (const char* c : KNOWN_CALLS)
    if (name == c) return true;
  return false;
}

IUnknown* create_application(Recorder* rec, bool old_host) {
  // The cast picks one of the two interface bases, since a direct conversion to IUnknown would be
  // ambiguous. The caller owns the single reference.
  return static_cast<ILM_ImportProgress*>(new Application(rec, old_host));
}

IUnknown* create_result(Recorder* rec) { return new ImportResult(rec); }

const std::string& part_name(const Part* p) { return p->name; }
// The pointers in the returned vector are borrowed, without references: they are valid only while
// the part holds the sheets. The same goes for sheet_views and view_lists.
std::vector<const Sheet*> part_sheets(const Part* p) { return {p->sheets->items.begin(), p->sheets->items.end()}; }
const std::string& sheet_name(const Sheet* s) { return s->name; }
std::vector<const View*> sheet_views(const Sheet* s) { return {s->views->items.begin(), s->views->items.end()}; }
const std::string& view_name(const View* v) { return v->name; }
std::vector<const GeometryList*> view_lists(const View* v) {
  return {v->geometry->items.begin(), v->geometry->items.end()};
}
size_t list_segments(const GeometryList* g) { return g->segments; }
size_t list_polylines(const GeometryList* g) { return g->polylines; }
const Extent& list_extent(const GeometryList* g) { return g->extent; }
RecordSpool::Reader list_records(const Recorder& rec, const GeometryList* g) {
  // rec must be the recorder the list was created with, because the runs describe places in that
  // recorder's spool.
  return RecordSpool::Reader(rec.spool(), g->runs);
}

// ---- Text ---------------------------------------------------------------------------------

std::string utf8_of(const char16_t* s, size_t n) {
  std::string out;
  if (!s) return out;
  // One byte per unit is only the least needed; text beyond ASCII makes the string grow.
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Joins a high and a low surrogate: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The extra step of i skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner, including a high one at the end of the text, becomes the
      // replacement character U+FFFD.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // U+3042 gives E3, 81, 82: the top 4 bits, then two groups of 6.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The length comes from the BSTR itself, so zero characters inside the text are kept; a null BSTR
// has length 0 and gives an empty string.
std::string utf8_of_bstr(BSTR b) { return utf8_of(b, SysStringLen(b)); }

std::u16string utf16_of(const std::string& s) {
  std::u16string out;
  size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<uint8_t>(s[i]);
    // Stays in force for a byte that cannot start a sequence, such as a lone continuation byte,
    // which is replaced and passed over alone.
    uint32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      // A sequence cut off by the end of the text fails here, before the loop could read past it.
      bool ok = i + len <= n;
      // Keeps the payload bits of the first byte: masks 1F, 0F and 07 for lengths 2, 3 and 4.
      uint32_t v = b & (0xFF >> (len + 1));
      for (size_t k = 1; ok && k < len; ++k) {
        auto cb = static_cast<uint8_t>(s[i + k]);
        if ((cb & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (cb & 0x3F);
      }
      static const uint32_t min_of_len[5] = {0, 0, 0x80, 0x800, 0x10000};
      // Refuses values written longer than needed, values above 10FFFF and surrogates. C0 80
      // decodes to 0, below the least value 0x80 of a two-byte form, and so is not taken as a zero
      // character.
      if (ok && v >= min_of_len[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        c = v;
      } else {
        // Only the first byte is given up, so decoding resumes at the next one: E3 followed by 'A'
        // gives U+FFFD and then 'A', and C0 80 gives two replacement characters.
        len = 1;
      }
    }
    if (c >= 0x10000) {
      // The reverse of the joining in utf8_of: for 0x1F600 the remainder is 0xF600, whose upper
      // part 0x3D gives D83D and whose lower 10 bits, 0x200, give DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += len;
  }
  return out;
}

}  // namespace vghost
