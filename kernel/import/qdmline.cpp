// Multi-line converter of the import front end: a multi-line element (type
// 21, an open chain of straight segments) becomes one polyline of its
// vertices, or, when it carries hidden pieces, one polyline per visible or
// hidden stretch found by the position walk (segment k from vertex k to
// vertex k + 1 is bay k; the whole element is the range (1, 0) to (m - 1, 1)).
//
// Reads the element store; appends polyline records (qdimport.h); changes
// the element's header line style only for the length of a hidden stretch.
//
// Invariants:
//   1. The vertex count is the block's first double; it is used only when it
//      is a whole number from 2 to the vertices the block holds, so no read
//      leaves the element's block and a count claiming more draws nothing.
//   2. A range is drawn only when both its bays lie in 1 .. m - 1.
#include "ckarith.h"
#include "qdconvert.h"
#include "qdconv_int.h"
#include "qdimport.h"
#include "elmstore.h"
#include "subcore.h"

#include <cmath>

namespace {

constexpr int32_t kMultiLineSubtype = 3;  // positions compare as on a line-spline
constexpr int32_t kStackVertices = 64;    // vertices read without an allocation

ELMPTR as_elm(const int32_t* ptr) { return ELMPTR{ptr[0], ptr[1]}; }

int32_t vertex_count(ELMPTR e) { return qdconv::multiline_vertices(e); }

// The m vertices of a multi-line as x, y pairs: on the stack for short
// chains, else one kernel allocation for the element.
class Vertices {
 public:
  Vertices(ELMPTR e, int32_t m) {
    if (m > kStackVertices) {
      const int32_t bytes = vgk_alloc_bytes(m, 2 * sizeof(double));  // m is read from the element
      heap_ = bytes < 0 ? nullptr : static_cast<double*>(C_subcore_malloc(bytes));
      if (heap_ == nullptr) return;
    }
    xy_ = heap_ != nullptr ? heap_ : stack_;
    if (C_mgqry_retrve(e, 2 * m, 1, xy_) != 0) xy_ = nullptr;
  }
  ~Vertices() { C_subcore_free(heap_); }
  Vertices(const Vertices&) = delete;
  Vertices& operator=(const Vertices&) = delete;
  // Null when the vertices could not be read.
  const double* xy() const { return xy_; }

 private:
  double stack_[2 * kStackVertices];
  double* heap_ = nullptr;
  double* xy_ = nullptr;
};

// Point at u along segment k (1-based) of the vertices v: the vertex itself
// at u 0 and 1.
void along(const double* v, int32_t k, double u, double* out) {
  const double* a = v + 2 * (k - 1);
  const double* b = a + 2;
  if (u == 0.0 || u == 1.0) {
    out[0] = u == 0.0 ? a[0] : b[0];
    out[1] = u == 0.0 ? a[1] : b[1];
    return;
  }
  out[0] = (1.0 - u) * a[0] + u * b[0];
  out[1] = (1.0 - u) * a[1] + u * b[1];
}

// Appends the run from (bay1, u1) to (bay2, u2), which lies in one pass
// along the chain, as one polyline of bay2 - bay1 + 2 points.
int32_t draw_run(const int32_t* ptr, const double* v, int32_t bay1, double u1, int32_t bay2, double u2) {
  if (!(bay1 < bay2 || (bay1 == bay2 && u1 < u2))) return 1;
  const int32_t n = bay2 - bay1 + 2;
  double stack[2 * kStackVertices];
  const int32_t bytes = vgk_alloc_bytes(n, 2 * sizeof(double));
  double* pts = n <= kStackVertices ? stack : bytes < 0 ? nullptr : static_cast<double*>(C_subcore_malloc(bytes));
  if (pts == nullptr) return 0;
  along(v, bay1, u1, pts);
  for (int32_t k = bay1; k <= bay2; ++k) along(v, k, (k == bay2 && u2 < 1.0) ? u2 : 1.0, pts + 2 * (k - bay1 + 1));
  const int32_t st = QDIMPORT_set_polyline(ptr, n, pts);
  if (pts != stack) C_subcore_free(pts);
  return st == 0 ? 1 : 0;
}

// The walk's range drawing, in its argument order.
int32_t walk_draw(const int32_t* ptr, int32_t nbays, int32_t bay1, double u1, int32_t bay2, double u2, double offset) {
  return QDIMPORT_local_mlinedata(ptr, nbays, bay1, bay2, u1, u2, offset);
}

}  // namespace

// Vertex count m of the element (invariant 1), or 0.
int32_t qdconv::multiline_vertices(ELMPTR e) {
  const int64_t held = (int64_t(C_mgqry_getdleng(e)) / 2 - 1) / 2;
  double m = 0.0;
  if (held < 2 || C_mgqry_retrve(e, 1, 0, &m) != 0) return 0;
  if (!(m >= 2.0 && m <= double(held)) || m != std::trunc(m)) return 0;
  return int32_t(m);
}

int32_t QDIMPORT_creatml(const int32_t* ptr) {
  if (ptr == nullptr) return 0;
  const int32_t m = vertex_count(as_elm(ptr));
  if (m == 0) return 0;
  if (QDIMPORT_hdutl_gethdnum(ptr) >= 1) {
    qdconv::Pieces pieces;
    if (qdconv::read_pieces(ptr, QD_HD_REC_SPLINE, &pieces) != 0) return 0;
    if (pieces.count >= 1) {
      const double range[4] = {1.0, 0.0, double(m - 1), 1.0};
      return QDIMPORT_hdutl_poswalk(ptr, kMultiLineSubtype, m - 1, range, pieces.count, pieces.words,
                                    QDIMPORT_hdutl_elmhdstyle(ptr), 0.0, walk_draw);
    }
    // No whole piece record: the multi-line is converted whole.
  }
  return QDIMPORT_local_creatml(ptr);
}

int32_t QDIMPORT_local_creatml(const int32_t* ptr) {
  if (ptr == nullptr) return 0;
  const ELMPTR e = as_elm(ptr);
  const int32_t m = vertex_count(e);
  if (m == 0) return 0;
  const Vertices v(e, m);
  if (v.xy() == nullptr) return 0;
  return QDIMPORT_set_polyline(ptr, m, v.xy()) == 0 ? 1 : 0;
}

int32_t QDIMPORT_local_mlinedata(const int32_t* ptr, int32_t /*nbays*/, int32_t bay1, int32_t bay2, double u1,
                                 double u2, double /*offset*/) {
  if (ptr == nullptr) return 0;
  const ELMPTR e = as_elm(ptr);
  const int32_t m = vertex_count(e);  // the element's own segment count n = m - 1 rules
  const int32_t n = m - 1;
  if (m == 0) return 0;
  if (bay1 < 1 || bay1 > n || bay2 < 1 || bay2 > n) return 0;
  if (!(u1 >= 0.0 && u1 <= 1.0 && u2 >= 0.0 && u2 <= 1.0) || double(bay1) + u1 == double(bay2) + u2) return 0;
  if (u1 == 1.0) {
    bay1 = bay1 == n ? 1 : bay1 + 1;
    u1 = 0.0;
  }
  if (u2 == 0.0) {
    bay2 = bay2 == 1 ? n : bay2 - 1;
    u2 = 1.0;
  }
  const Vertices v(e, m);
  if (v.xy() == nullptr) return 0;
  if (bay1 > bay2 || (bay1 == bay2 && u1 > u2)) {
    const int32_t first = draw_run(ptr, v.xy(), bay1, u1, n, 1.0);
    const int32_t second = draw_run(ptr, v.xy(), 1, 0.0, bay2, u2);
    return first == 1 && second == 1 ? 1 : 0;
  }
  return draw_run(ptr, v.xy(), bay1, u1, bay2, u2);
}
