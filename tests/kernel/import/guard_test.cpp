// No C++ exception leaves the library's entries: an allocation made to
// throw inside the view walk fails the walk's call (result 0), the fault is
// kept in words for vgk_take_fault, and the next call works again.
//
// The program replaces the global allocation functions (its own binary, so
// no other test sees them): armed, the next allocation throws the chosen
// exception once.
#include "import_fixture.h"

#include "vgk_guard.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

namespace {

enum class Throw { none, bad_alloc, length_error, runtime_error };
Throw armed = Throw::none;

void* allocate(std::size_t n) {
  const Throw t = armed;
  armed = Throw::none;  // once: the exception's own allocations must not throw
  switch (t) {
    case Throw::bad_alloc: throw std::bad_alloc();
    case Throw::length_error: throw std::length_error("vector::_M_default_append");
    case Throw::runtime_error: throw std::runtime_error("injected");
    case Throw::none: break;
  }
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST_F(ImportModel, AnExceptionInsideTheViewWalkFailsTheCallWithItsCause) {
  struct Case {
    Throw what;
    const char* words;
  } cases[] = {
      {Throw::bad_alloc, "out of memory in QDIMPORT_GetFirstView"},
      {Throw::length_error, "a size out of range (vector::_M_default_append) in QDIMPORT_GetFirstView"},
      {Throw::runtime_error, "an internal error (injected) in QDIMPORT_GetFirstView"},
  };
  line();
  char words[200] = "";
  ASSERT_EQ(vgk_take_fault(words, sizeof words), 0);
  for (const Case& c : cases) {
    _qdimport_view view{};
    armed = c.what;
    const int32_t walked = QDIMPORT_GetFirstView(&view);
    const bool thrown = armed == Throw::none;
    armed = Throw::none;
    ASSERT_TRUE(thrown) << c.words << ": the walk allocated nothing";
    EXPECT_EQ(walked, 0) << c.words;
    ASSERT_EQ(vgk_take_fault(words, sizeof words), 1) << c.words;
    EXPECT_STREQ(words, c.words);
    EXPECT_EQ(vgk_take_fault(words, sizeof words), 0) << "taken once";
    // The walk works again.
    EXPECT_EQ(QDIMPORT_GetFirstView(&view), 1) << c.words;
    segmentinfo s{};
    EXPECT_EQ(QDIMPORT_GetFirstSegment(&view, &s), 1) << c.words;
    EXPECT_EQ(vgk_take_fault(words, sizeof words), 0);
  }
}
