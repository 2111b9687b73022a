// Skips a test that needs what a WebAssembly module under node lacks (threads, fork, a C
// library's calls to wrap, locales, the operating system's limits), with the reason.
#pragma once

#include <gtest/gtest.h>

#if defined(__EMSCRIPTEN__)
#define TAVO_SKIP_IN_WASM(reason) GTEST_SKIP() << "not in WebAssembly: " << (reason)
#else
#define TAVO_SKIP_IN_WASM(reason) static_cast<void>(0)
#endif
