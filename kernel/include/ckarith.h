// Checked arithmetic for counts, lengths, offsets and pointers that come
// from a drafting file or from a record made from one.
//
// Such a value may be anything, so every sum or product that sizes a buffer
// or bounds an index is formed here, exactly, before it is compared: a
// result that does not fit answers false (or -1) instead of wrapping round
// and passing the check. Use these, not plain + and *, wherever a value read
// from a file meets a size or a bound.
#pragma once
#include <cstdint>
#include <limits>

// *r = a + b; false when the exact sum does not fit T (*r is then unusable).
template <class T, class A, class B>
inline bool vgk_add_ok(A a, B b, T* r) {
  return !__builtin_add_overflow(a, b, r);
}

// *r = a * b; false when the exact product does not fit T.
template <class T, class A, class B>
inline bool vgk_mul_ok(A a, B b, T* r) {
  return !__builtin_mul_overflow(a, b, r);
}

// true when the n items from index at lie inside [0, size): at >= 0,
// n >= 0 and at + n <= size, computed without overflow.
inline bool vgk_span_in(int64_t at, int64_t n, int64_t size) {
  int64_t end = 0;
  return at >= 0 && n >= 0 && vgk_add_ok(at, n, &end) && end <= size;
}

// Bytes of n items of `each` bytes as a kernel allocation size (the
// allocator takes an int32_t): -1 when n or each is negative or the product
// does not fit.
inline int32_t vgk_alloc_bytes(int64_t n, int64_t each) {
  int64_t bytes = 0;
  if (n < 0 || each < 0 || !vgk_mul_ok(n, each, &bytes) || bytes > std::numeric_limits<int32_t>::max()) return -1;
  return int32_t(bytes);
}
