// SPDX-License-Identifier: Apache-2.0
// The global operator new and delete of a benchmark program that watches the
// heap: include it in one source file of the program, which defines the two
// functions below. The program's replacements serve the plug-in and the
// stand-ins too (their references to operator new bind to the executable's).
#pragma once

#include <cstddef>
#include <new>

namespace tolpbench {
// Allocates n bytes (throws std::bad_alloc when it cannot) / frees them.
void* countedAllocate(std::size_t n);
void countedFree(void* p) noexcept;
}  // namespace tolpbench

void* operator new(std::size_t n) { return tolpbench::countedAllocate(n); }
void* operator new[](std::size_t n) { return tolpbench::countedAllocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return tolpbench::countedAllocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { tolpbench::countedFree(p); }
void operator delete[](void* p) noexcept { tolpbench::countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { tolpbench::countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { tolpbench::countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tolpbench::countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tolpbench::countedFree(p); }
