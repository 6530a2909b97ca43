// The stand-in host viewer's object model: the application, result,
// document, part, sheet, view, collection and geometry-list objects that an
// importer is handed, and the recorder that keeps what it was given. A
// geometry list holds no records in memory: it counts them, keeps their
// extent and, when the outputs need them, appends them to the recorder's
// spool file (spool.h) as they arrive.
//
// Invariants:
//  1. Every object is a COM object with an exact reference count; the
//     recorder holds references to the parts added to it, a part to its
//     sheet collection, collections to their items, so that releasing the
//     recorder frees the whole tree (there are no back references).
//  2. Every host call goes through Recorder::enter, which applies the test
//     switch "fail the N-th call of NAME with HRESULT" and remembers that a
//     call failed; any failing host call marks the import as failed.
//  3. Reserved (unnamed) slots answer E_NOTIMPL and count as failed calls.
#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/combase.h"
#include "com/oleauto.h"
#include "host/lmhost.h"
#include "spool.h"

namespace vghost {

class Part;
class Sheet;
class View;
class GeometryList;
class Document;

// The extent of a list's strokes (points that are not finite are left out).
struct Extent {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  void add(const Extent& e) {
    if (e.empty()) return;
    add(e.x0, e.y0);
    add(e.x1, e.y1);
  }
  bool empty() const { return !(x0 <= x1); }
};

// The elements an import did not hand over because the importer never
// draws them, by cause (what the importer module says after the import).
struct NotDrawn {
  int64_t marked_parts = 0;   // marked parts: not broken up
  int64_t kind30_parts = 0;   // parts of kind 30: not broken up
  int64_t rasters = 0;        // raster images: the host has no call for them
  int64_t unknown = 0;        // elements of types the importer does not know
  int64_t total() const { return marked_parts + kind30_parts + rasters + unknown; }
};

// A count of elements not reached that is not known (the kernel's
// QDIMPORT_UNREACHED_UNKNOWN).
constexpr int32_t kUnreachedUnknown = -1;

// The most views whose walk met damage the importer names of a drawing.
constexpr int32_t kDamagedViewsNamed = 8;

// A drawing of an import found damaged (what the importer module says
// after the import): a model as loaded that fails the reader's check or
// whose model header holds what no sound model holds, a drawing that holds
// elements but handed over no view, one whose view walk met damage, or one
// whose import did not reach elements it should have reached.
struct Damage {
  std::string name;         // its file's name
  bool member = false;      // an overlay member (not the file's own drawing)
  int32_t check = 0;        // what the reader's check finds in its model (0 nothing)
  std::string check_words;  // that in words
  int32_t elements = 0;     // its elements, when it handed over no view
  int32_t walk_views = 0;   // the views whose walk met damage (0 none)
  int32_t unreached = kUnreachedUnknown;  // the elements its import should have reached and did not
  int32_t model = 0;        // what its model header holds that no sound model holds (0 nothing)
  std::string model_words;  // that in words
  int32_t part = 0;         // its part among those handed over (1 the first; 0 not known)
  std::vector<int32_t> views;  // the first views whose walk met damage (at most kDamagedViewsNamed), by
                               // number in the part's sheet (1 the first; 0 a view-list entry that names no view)
  int32_t drawn_short = 0;  // of the elements not reached, those drawn whole without the hidden-line pieces a
                            // damaged block keeps from them
  int32_t drawn_twice = 0;  // of the elements not reached, those drawn twice
};

// An event of the import in the order it happened.
struct Event {
  enum Kind { PROGRESS, FRACTION, PART } kind;
  std::string text;       // PROGRESS
  float fraction = 0.0f;  // FRACTION
  Part* part = nullptr;   // PART (a reference held)
};

// Test switch: the N-th call (1-based) of the named host method fails.
struct FailSwitch {
  std::string call;  // e.g. "GeometryList.AddSegment"
  int nth = 1;
  HRESULT hr = E_FAIL;
};

class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void set_fail(const FailSwitch& f) { fail_ = f; }

  // Whether the segments and polylines received are kept for the outputs
  // (by default, in a temporary file in $TMPDIR or /tmp); without them only
  // their counts and extents are. Set before the import.
  void keep_records(bool keep, const std::string& folder = "") {
    keep_records_ = keep;
    spool_.set_folder(folder);
  }
  bool keeps_records() const { return keep_records_; }
  RecordSpool& spool() { return spool_; }
  const RecordSpool& spool() const { return spool_; }
  // S_OK, or the injected failure for this call.
  HRESULT enter(const char* call);
  // The same for the call "object.method" (no text built unless a switch is set).
  HRESULT enter(std::string_view object, std::string_view method) {
    return fail_.call.empty() ? S_OK : enter_switched(object, method);
  }
  // Records that a call failed with hr, named as failed_call_words says it
  // (returns hr).
  HRESULT failed(const char* call, HRESULT hr);

  bool any_call_failed() const { return !failures_.empty(); }
  const std::vector<std::string>& failures() const { return failures_; }

  void add_event(Event e);
  const std::vector<Event>& events() const { return events_; }

  // What has arrived so far, for a progress display on another thread: the
  // latest progress text and fraction, the views created and the segments
  // and polylines received.
  struct Progress {
    bool has_text = false, has_fraction = false;
    std::string text;
    float fraction = 0.0f;
    uint64_t views = 0, records = 0;
  };
  Progress progress() const;
  void count_view() { views_.fetch_add(1, std::memory_order_relaxed); }
  void count_record() { records_.fetch_add(1, std::memory_order_relaxed); }

  Document* document();  // the current document (created on first use, no reference added)

  std::optional<int32_t> status;
  std::string title;
  std::string message;
  NotDrawn not_drawn;
  std::vector<Damage> damage;  // every drawing found damaged, in the order the import found them
  std::string partial;  // why an import of overlay members ended early ("" when it did not)

 private:
  HRESULT enter_switched(std::string_view object, std::string_view method);

  FailSwitch fail_;
  bool keep_records_ = true;
  RecordSpool spool_;
  int fail_seen_ = 0;
  std::vector<std::string> failures_;
  std::vector<Event> events_;
  Document* document_ = nullptr;
  mutable std::mutex progress_mutex_;
  Progress progress_;  // text and fraction (under progress_mutex_)
  std::atomic<uint64_t> views_{0}, records_{0};
};

// Known host call names (for checking the test switch).
bool is_known_call(const std::string& name);

// Creates the application object (progress, current document and, unless
// old_host, the part builder) and the result object; each with one
// reference for the caller.
IUnknown* create_application(Recorder* rec, bool old_host);
IUnknown* create_result(Recorder* rec);

// Read access to the recorded tree (for the dump, the summary and the SVG).
const std::string& part_name(const Part* p);
std::vector<const Sheet*> part_sheets(const Part* p);
const std::string& sheet_name(const Sheet* s);
std::vector<const View*> sheet_views(const Sheet* s);
const std::string& view_name(const View* v);
std::vector<const GeometryList*> view_lists(const View* v);
size_t list_segments(const GeometryList* g);
size_t list_polylines(const GeometryList* g);
const Extent& list_extent(const GeometryList* g);
// Reads back a list's records in the order received (when they were kept).
RecordSpool::Reader list_records(const Recorder& rec, const GeometryList* g);

// UTF-16 -> UTF-8 (unpaired surrogates become U+FFFD); null is "".
std::string utf8_of(const char16_t* s, size_t n);
std::string utf8_of_bstr(BSTR b);
// UTF-8 -> UTF-16 (bad bytes become U+FFFD).
std::u16string utf16_of(const std::string& s);

}  // namespace vghost
