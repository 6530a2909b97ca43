// VGTEST_LEAK_CHECK is defined where the build runs the address sanitizer,
// whose leak checker and run-time calls the test support may use.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VGTEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VGTEST_LEAK_CHECK 1
#endif
#endif
