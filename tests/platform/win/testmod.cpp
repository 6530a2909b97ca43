// A small module for the loader tests.
#include <cstdint>
extern "C" __attribute__((visibility("default"))) int32_t vgw_testmod_answer(void) { return 42; }
extern "C" __attribute__((visibility("default"))) const void* vgw_testmod_self(void) {
  return reinterpret_cast<const void*>(&vgw_testmod_answer);
}
// A call of the C library, so that the module needs it in every build (the
// tests of a needed library that is missing rename that need).
extern "C" __attribute__((visibility("default"))) unsigned long vgw_testmod_length(const char* text) {
  return __builtin_strlen(text);
}
