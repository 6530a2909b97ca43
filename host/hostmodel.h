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
#include <algorithm>
#include <atomic>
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

namespace vghost {

class Part;
class Sheet;
class View;
class GeometryList;
class Document;

// Append-only store of trivially copyable items in blocks that never move:
// a list of a million segments grows without copying what it holds, and
// every item stays where it was put until the store is destroyed.
template <class T>
class AppendStore {
 public:
  AppendStore() = default;
  AppendStore(const AppendStore&) = delete;
  AppendStore& operator=(const AppendStore&) = delete;
  ~AppendStore() {
    for (const Block& b : blocks_) ::operator delete(b.data);
  }

  // Room for n (> 0) contiguous items at the end; throws std::bad_alloc.
  T* append(size_t n) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < n) add_block(n);
    Block& b = blocks_.back();
    T* p = b.data + b.used;
    b.used += n;
    size_ += n;
    return p;
  }
  size_t size() const { return size_; }

  class const_iterator {
   public:
    const_iterator(const AppendStore* s, size_t block) : s_(s), block_(block) { skip_empty(); }
    const T& operator*() const { return s_->blocks_[block_].data[at_]; }
    const T* operator->() const { return &**this; }
    const_iterator& operator++() {
      ++at_;
      skip_empty();
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return block_ != o.block_ || at_ != o.at_; }

   private:
    void skip_empty() {
      while (block_ < s_->blocks_.size() && at_ == s_->blocks_[block_].used) {
        ++block_;
        at_ = 0;
      }
    }
    const AppendStore* s_;
    size_t block_;
    size_t at_ = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, blocks_.size()); }

 private:
  struct Block {
    T* data;
    size_t used, capacity;
  };
  // Blocks double from a few items up to kLargest (small lists stay small);
  // a run longer than that gets a block of its own size.
  static constexpr size_t kSmallest = 16;
  static constexpr size_t kLargest = (size_t(1) << 21) / sizeof(T);
  void add_block(size_t n) {
    size_t capacity = blocks_.empty() ? kSmallest : std::min(2 * blocks_.back().capacity, kLargest);
    capacity = std::max(capacity, n);
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(Block{static_cast<T*>(::operator new(capacity * sizeof(T))), 0, capacity});
  }
  std::vector<Block> blocks_;
  size_t size_ = 0;
};

// One entry of a geometry list, in the order received: a segment's end
// points, or where the list keeps a polyline's points.
struct Geometry {
  struct Ends {
    float x1, y1, x2, y2;
  };
  struct Points {
    const double* xy;  // count x, y pairs (the 0.0 z dropped), in the list's point store
    size_t count;
  };
  bool is_polyline;
  float r, g, b;
  int32_t reserved;
  int32_t line_type;
  union {
    Ends ends;      // segment
    Points points;  // polyline
  };
};
using GeometryItems = AppendStore<Geometry>;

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
  // The same for the call "object.method" (no text built unless a switch is set).
  HRESULT enter(std::string_view object, std::string_view method) {
    return fail_.call.empty() ? S_OK : enter_switched(object, method);
  }
  // Records that a call failed with hr (returns hr).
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

 private:
  HRESULT enter_switched(std::string_view object, std::string_view method);

  FailSwitch fail_;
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
const GeometryItems& list_items(const GeometryList* g);
size_t list_polylines(const GeometryList* g);  // how many of its items are polylines

// UTF-16 -> UTF-8 (unpaired surrogates become U+FFFD); null is "".
std::string utf8_of(const char16_t* s, size_t n);
std::string utf8_of_bstr(BSTR b);
// UTF-8 -> UTF-16 (bad bytes become U+FFFD).
std::u16string utf16_of(const std::string& s);

}  // namespace vghost
