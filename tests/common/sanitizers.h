#pragma once
// TESSORIN_TEST_ASAN is defined when the test is built with AddressSanitizer (g++ or clang),
// for checks that must differ there: capped address space, leak checks, resident sizes.

#if defined(__SANITIZE_ADDRESS__)
#define TESSORIN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSORIN_TEST_ASAN 1
#endif
#endif
