// SPDX-License-Identifier: Apache-2.0
// Every heap allocation of a benchmark program, seen: malloc, calloc,
// realloc, aligned_alloc, posix_memalign and the global operator new are
// defined in the executable, so they serve the plug-in, the stand-ins and the
// C and C++ libraries they use (their references bind to the executable's
// definitions). Each forwards to the allocator that comes next in the lookup
// order: glibc's, or one preloaded in front of it (LD_PRELOAD of Scudo, say),
// which is then the one that is timed.
//
// Include it in one source file of the program, which defines
// tolpbench::onAllocation; call tolpbench::startHeapReports() in main once
// the program is ready to be told.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace tolpbench {

enum class HeapCall : uint8_t { New, Malloc, Calloc, Realloc, Count };
constexpr size_t kHeapCalls = static_cast<size_t>(HeapCall::Count);

inline const char* heapCallName(HeapCall c) {
  switch (c) {
    case HeapCall::New: return "new";
    case HeapCall::Malloc: return "malloc";
    case HeapCall::Calloc: return "calloc";
    case HeapCall::Realloc: return "realloc";
    case HeapCall::Count: break;
  }
  return "?";
}

// Told of each allocation after startHeapReports(), on the allocating thread.
// What it allocates itself is not reported (it may use the heap freely).
void onAllocation(HeapCall call) noexcept;

namespace heap_detail {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using AlignedAllocFn = void* (*)(size_t, size_t);
using PosixMemalignFn = int (*)(void**, size_t, size_t);

inline MallocFn gMalloc = nullptr;
inline CallocFn gCalloc = nullptr;
inline ReallocFn gRealloc = nullptr;
inline FreeFn gFree = nullptr;
inline AlignedAllocFn gAlignedAlloc = nullptr;
inline PosixMemalignFn gPosixMemalign = nullptr;
inline std::atomic<bool> gReporting{false};
inline bool gResolving = false;
inline thread_local bool tInReport = false;

// What the loader asks for while the next allocator is being looked up
// (dlsym allocates) comes from here, and is never given back.
alignas(std::max_align_t) inline unsigned char gArena[64 * 1024];
inline size_t gArenaUsed = 0;

inline bool inArena(const void* p) {
  const auto* c = static_cast<const unsigned char*>(p);
  return c >= gArena && c < gArena + sizeof(gArena);
}

inline void* arenaAllocate(size_t n) {
  const size_t step = (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  if (step > sizeof(gArena) - gArenaUsed) return nullptr;
  void* p = gArena + gArenaUsed;
  gArenaUsed += step;
  return p;
}

// The first allocation of the process comes before any other thread, so the
// look-up needs no lock.
inline bool resolve() {
  if (gMalloc) return true;
  if (gResolving) return false;
  gResolving = true;
  gCalloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  gRealloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  gFree = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  gAlignedAlloc = reinterpret_cast<AlignedAllocFn>(dlsym(RTLD_NEXT, "aligned_alloc"));
  gPosixMemalign = reinterpret_cast<PosixMemalignFn>(dlsym(RTLD_NEXT, "posix_memalign"));
  gMalloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  gResolving = false;
  return gMalloc != nullptr;
}

inline void report(HeapCall call) {
  if (!gReporting.load(std::memory_order_relaxed) || tInReport) return;
  tInReport = true;
  onAllocation(call);
  tInReport = false;
}

inline void* newBlock(size_t n) {
  report(HeapCall::New);
  void* p = resolve() ? gMalloc(n ? n : 1) : arenaAllocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace heap_detail

inline void startHeapReports() { heap_detail::gReporting.store(true); }

// The allocator the program's allocations go to, by the file that defines it
// ("libc.so.6", "libclang_rt.scudo_standalone-x86_64.so", ...).
inline const char* heapAllocatorFile() {
  Dl_info info{};
  if (!heap_detail::resolve() || !dladdr(reinterpret_cast<void*>(heap_detail::gMalloc), &info) || !info.dli_fname)
    return "?";
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash ? slash + 1 : info.dli_fname;
}

}  // namespace tolpbench

extern "C" {
void* malloc(size_t n) noexcept {
  using namespace tolpbench::heap_detail;
  if (!resolve()) return arenaAllocate(n);
  report(tolpbench::HeapCall::Malloc);
  return gMalloc(n);
}
void* calloc(size_t count, size_t size) noexcept {
  using namespace tolpbench::heap_detail;
  if (!resolve()) {
    if (size && count > SIZE_MAX / size) return nullptr;
    return arenaAllocate(count * size);  // the arena is zero and never reused
  }
  report(tolpbench::HeapCall::Calloc);
  return gCalloc(count, size);
}
void* realloc(void* p, size_t n) noexcept {
  using namespace tolpbench::heap_detail;
  if (!resolve()) return nullptr;
  report(tolpbench::HeapCall::Realloc);
  if (inArena(p)) {
    void* q = gMalloc(n);
    const size_t room = static_cast<size_t>(gArena + sizeof(gArena) - static_cast<unsigned char*>(p));
    if (q) std::memcpy(q, p, n < room ? n : room);
    return q;
  }
  return gRealloc(p, n);
}
void free(void* p) noexcept {
  using namespace tolpbench::heap_detail;
  if (!p || inArena(p)) return;
  if (resolve()) gFree(p);
}
void* aligned_alloc(size_t alignment, size_t n) noexcept {
  using namespace tolpbench::heap_detail;
  if (!resolve()) return nullptr;
  report(tolpbench::HeapCall::Malloc);
  return gAlignedAlloc(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
  using namespace tolpbench::heap_detail;
  if (!resolve()) return 12;  // ENOMEM
  report(tolpbench::HeapCall::Malloc);
  return gPosixMemalign(out, alignment, n);
}
}

void* operator new(std::size_t n) { return tolpbench::heap_detail::newBlock(n); }
void* operator new[](std::size_t n) { return tolpbench::heap_detail::newBlock(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return tolpbench::heap_detail::newBlock(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
