// Fixed-width types used by every kernel header. A 32-bit quantity of the
// system is int32_t/uint32_t, a 16-bit one int16_t/uint16_t; "long" of the
// original system is always 32 bits and never the host's long.
#pragma once
#include <cstdint>
#include <cstddef>

// A name of the kernel's interface: exported from the kernel library, which
// hides every other name in the builds without the tests.
#define VGK_API extern "C" [[gnu::visibility("default")]]
