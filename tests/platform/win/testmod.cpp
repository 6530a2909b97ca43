// A small module for the loader tests.
#include <cstdint>
extern "C" __attribute__((visibility("default"))) int32_t vgw_testmod_answer(void) { return 42; }
extern "C" __attribute__((visibility("default"))) const void* vgw_testmod_self(void) {
  return reinterpret_cast<const void*>(&vgw_testmod_answer);
}
