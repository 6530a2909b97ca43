// The stand-in host viewer's object model: the application, result,
// document, part, sheet, view, collection and geometry-list objects that an
// importer is handed, and the recorder that keeps what it was given.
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
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "com/combase.h"
#include "com/oleauto.h"
#include "host/lmhost.h"

namespace vghost {

class Part;
class Sheet;
class View;
class GeometryList;
class Document;

// One entry of a geometry list, in the order received.
struct Geometry {
  bool is_polyline;
  float r, g, b;
  int32_t reserved;
  int32_t line_type;
  float x1, y1, x2, y2;        // segment
  std::vector<double> points;  // polyline: x, y pairs (the 0.0 z dropped)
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
  // S_OK, or the injected failure for this call.
  HRESULT enter(const char* call);
  // Records that a call failed with hr (returns hr).
  HRESULT failed(const char* call, HRESULT hr);

  bool any_call_failed() const { return !failures_.empty(); }
  const std::vector<std::string>& failures() const { return failures_; }

  void add_event(Event e) { events_.push_back(std::move(e)); }
  const std::vector<Event>& events() const { return events_; }

  Document* document();  // the current document (created on first use, no reference added)

  std::optional<int32_t> status;
  std::string title;
  std::string message;

 private:
  FailSwitch fail_;
  int fail_seen_ = 0;
  std::vector<std::string> failures_;
  std::vector<Event> events_;
  Document* document_ = nullptr;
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
const std::vector<Geometry>& list_items(const GeometryList* g);

// UTF-16 -> UTF-8 (unpaired surrogates become U+FFFD); null is "".
std::string utf8_of(const char16_t* s, size_t n);
std::string utf8_of_bstr(BSTR b);
// UTF-8 -> UTF-16 (bad bytes become U+FFFD).
std::u16string utf16_of(const std::string& s);

}  // namespace vghost
