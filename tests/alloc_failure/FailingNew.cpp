// SPDX-License-Identifier: Apache-2.0
#include "FailingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing_new {
namespace {
std::atomic<long> gCountdown{0};
std::atomic<long> gFailures{0};

bool shouldFail() {
  if (gCountdown.load(std::memory_order_relaxed) <= 0) return false;
  // With 3 armed, the calls see 3, 2 and 1, and the third fails. Racing threads may push the count
  // below zero, but just one sees 1.
  if (gCountdown.fetch_sub(1, std::memory_order_relaxed) != 1) return false;
  gFailures.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void* allocate(std::size_t n) {
  if (shouldFail()) throw std::bad_alloc();
  // malloc(0) may return null, which would pass for exhaustion.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* allocateNoThrow(std::size_t n) noexcept {
  if (shouldFail()) return nullptr;
  return std::malloc(n ? n : 1);
}
}  // namespace

void failAllocation(long n) {
  gFailures.store(0);
  gCountdown.store(n);
}
void disarm() { gCountdown.store(0); }
long failures() { return gFailures.load(); }

}  // namespace failing_new

void* operator new(std::size_t n) { return failing_new::allocate(n); }
void* operator new[](std::size_t n) { return failing_new::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return failing_new::allocateNoThrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return failing_new::allocateNoThrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
