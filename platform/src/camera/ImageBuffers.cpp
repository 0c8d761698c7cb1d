// SPDX-License-Identifier: Apache-2.0
// Image-buffer heaps in host memory and the tuning-data pack utility.
#include "hostplatform/ImageBuffers.h"

#include <hostplatform/PlatformCosts.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "BoundedLog.h"

namespace hostplatform {

namespace {

// Software access bits of a lock usage; a lock without them maps nothing.
constexpr uint32_t kSoftwareUsageMask = 0xff;
// One GiB, checked before anything is allocated.
constexpr size_t kMaxHeapBytes = size_t{1} << 30;
// Marks the pack utility's own locks, which lockBuf exempts from the injected lock fault.
constexpr const char* kPackCaller = "HostPackUtil";

// Guarded by the mutex and reached through locked. The live and locked counts follow real objects,
// so the reset functions leave them alone.
struct State {
  std::mutex mutex;
  bool heapCreationFails = false;
  size_t heapShortfall = 0;
  bool bufferCreationFails = false;
  bool lockFails = false;
  detail::BoundedLog<HeapCreation> heaps{4096};
  detail::BoundedLog<BufferLockCall> locks{4096};
  int liveHeaps = 0;
  int liveBuffers = 0;
  int lockedBuffers = 0;
  bool packAvailable = true;
  // Shared with a pack call in progress, which writes it out unlocked.
  std::shared_ptr<const std::vector<uint8_t>> packOutput;
  std::optional<int32_t> packReported;
  detail::BoundedLog<PackCall> packCalls{4096};
};

State& state() {
  static State s;
  return s;
}

// Runs f under the state lock.
template <class F>
auto locked(F&& f) {
  // The mutex is not recursive, so f must not call locked again, nor create or destroy a heap or
  // buffer, as those call it too. The result is returned by value, so nothing refers to the state
  // after the unlock.
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return f(s);
}

// Has to be owned by a shared_ptr, because makeBuffer hands shared_from_this to each buffer.
class HostHeap final : public mcam::IImageBufferHeap, public std::enable_shared_from_this<HostHeap> {
 public:
  HostHeap(const mcam::IImageBufferAllocator::ImgParam& p, size_t bytes)
      // Left uninitialised, as a device's buffer allocator leaves it: the
      // pack utility writes what it hands over.
      : mFormat(p.imgFormat), mSize(p.imgSize), mMemory(new uint8_t[bytes]), mBytes(bytes) {
    locked([](State& s) { return ++s.liveHeaps; });
  }
  ~HostHeap() override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    locked([](State& s) { return --s.liveHeaps; });
    // Freed here and not by the member's own destructor, which would run only after platformCall
    // has ended.
    mMemory.reset();
  }

  std::shared_ptr<mcam::IImageBuffer> createImageBuffer() override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    return makeBuffer(true);
  }
  // The injected faults are the clients' troubles, not the pack utility's.
  std::shared_ptr<mcam::IImageBuffer> makeBuffer(bool faults);
  // The heap has a single plane. The size is what was really allocated, after any shortfall.
  size_t getBufSizeInBytes(size_t plane) const override { return plane == 0 ? mBytes : 0; }
  int32_t getImgFormat() const override { return mFormat; }
  NSCam::MSize getImgSize() const override { return mSize; }
  uint8_t* memory() { return mMemory.get(); }

 private:
  int32_t mFormat;
  NSCam::MSize mSize;
  std::unique_ptr<uint8_t[]> mMemory;
  size_t mBytes;
};

// Keeps its heap alive through mHeap, so a client may drop the heap and go on using the buffer.
// Several buffers of one heap share its memory, but each has its own lock.
class HostImageBuffer final : public mcam::IImageBuffer {
 public:
  explicit HostImageBuffer(std::shared_ptr<HostHeap> heap) : mHeap(std::move(heap)) {
    locked([](State& s) { return ++s.liveBuffers; });
  }
  ~HostImageBuffer() override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    // A buffer destroyed while locked gives its count back; otherwise lockedImageBuffers would
    // stay too high. No unlock call is logged for it.
    const bool wasLocked = !mLockedBy.empty();
    locked([&](State& s) {
      if (wasLocked) --s.lockedBuffers;
      return --s.liveBuffers;
    });
  }

  // Succeeds only when no fault applies, the buffer is unlocked, the caller is named and a
  // software access bit is set. A usage of 0x100 alone is refused, since 0x100 & 0xff is 0.
  // Refused calls are logged as well.
  bool lockBuf(const char* callerName, uint32_t usage) override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    const std::string caller = callerName ? callerName : "";
    const bool fault = caller != kPackCaller && locked([](State& s) { return s.lockFails; });
    const bool ok = !fault && mLockedBy.empty() && !caller.empty() && (usage & kSoftwareUsageMask) != 0;
    if (ok) mLockedBy = caller;
    locked([&](State& s) {
      if (ok) ++s.lockedBuffers;
      s.locks.add({true, caller, usage, ok});
      return ok;
    });
    return ok;
  }

  bool unlockBuf(const char* callerName) override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    const std::string caller = callerName ? callerName : "";
    // The name must match the one that locked. The first test matters for a null or empty name,
    // which would otherwise equal the empty mLockedBy of an unlocked buffer and push lockedBuffers
    // below zero.
    const bool ok = !mLockedBy.empty() && mLockedBy == caller;
    if (ok) mLockedBy.clear();
    locked([&](State& s) {
      if (ok) --s.lockedBuffers;
      s.locks.add({false, caller, 0, ok});
      return ok;
    });
    return ok;
  }

  // Gives 0 unless the buffer is locked, so a client that skips lockBuf gets no address.
  uintptr_t getBufVA(size_t plane) const override {
    return plane == 0 && !mLockedBy.empty() ? reinterpret_cast<uintptr_t>(mHeap->memory()) : 0;
  }
  size_t getBufSizeInBytes(size_t plane) const override { return mHeap->getBufSizeInBytes(plane); }
  size_t getPlaneCount() const override { return 1; }
  int32_t getImgFormat() const override { return mHeap->getImgFormat(); }
  NSCam::MSize getImgSize() const override { return mHeap->getImgSize(); }

 private:
  std::shared_ptr<HostHeap> mHeap;
  std::string mLockedBy;  // empty while unlocked
};

// Defined down here because it needs HostImageBuffer to be complete. Only calls with faults set
// can be refused.
std::shared_ptr<mcam::IImageBuffer> HostHeap::makeBuffer(bool faults) {
  if (faults && locked([](State& s) { return s.bufferCreationFails; })) return nullptr;
  return std::make_shared<HostImageBuffer>(shared_from_this());
}

size_t itemBytes(int type) {
  switch (type) {
    case NSCam::IMetadata::TYPE_MUINT8: return sizeof(NSCam::MUINT8);
    case NSCam::IMetadata::TYPE_MINT32: return sizeof(NSCam::MINT32);
    case NSCam::IMetadata::TYPE_MINT64: return sizeof(NSCam::MINT64);
    case NSCam::IMetadata::TYPE_MFLOAT: return sizeof(NSCam::MFLOAT);
    case NSCam::IMetadata::TYPE_MDOUBLE: return sizeof(NSCam::MDOUBLE);
    case NSCam::IMetadata::TYPE_MRect: return sizeof(NSCam::MRect);
    case NSCam::IMetadata::TYPE_MSize: return sizeof(NSCam::MSize);
    // Other types have no known item size, so entryBytes gives no bytes for them; TYPE_Memory is
    // handled there separately.
    default: return 0;
  }
}

void appendWord(std::vector<uint8_t>& out, uint32_t word) {
  const size_t at = out.size();
  out.resize(at + sizeof word);
  // Written in the host's byte order. The copy avoids an unaligned store, since at need not be a
  // multiple of four.
  std::memcpy(out.data() + at, &word, sizeof word);
}

// Flattens an entry's items: three MINT32 values give 12 bytes. Memory items are joined without
// their single lengths, so only the total size can be read back.
std::vector<uint8_t> entryBytes(const NSCam::IMetadata::IEntry& entry) {
  std::vector<uint8_t> bytes;
  if (entry.type() == NSCam::IMetadata::TYPE_Memory) {
    for (size_t i = 0; i < entry.count(); ++i) {
      const auto m = entry.itemAt(i, NSCam::Type2Type<NSCam::IMetadata::Memory>());
      if (m.size() > 0) bytes.insert(bytes.end(), m.array(), m.array() + m.size());
    }
  } else if (const size_t n = itemBytes(entry.type()) * entry.count(); n > 0 && entry.data()) {
    const auto* p = static_cast<const uint8_t*>(entry.data());
    bytes.assign(p, p + n);
  }
  return bytes;
}

class HostPackUtil final : public IPackUtil {
 public:
  // Fills the heap with the set output, or with the default bytes when none is set, and reports
  // the size. Without a heap or a totalPackSize it answers -1 and writes nothing, but the call is
  // still logged.
  int32_t pack(const PackInputParam& in, const std::shared_ptr<mcam::IImageBufferHeap>& heap,
               int32_t* totalPackSize) override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    PackCall call{in.tags, in.appMeta.count(), in.halMeta.count(), heap ? heap->getBufSizeInBytes(0) : 0, 0};
    int32_t status = -1;
    if (heap && totalPackSize) {
      // The bytes go into the heap once, straight from where they are.
      std::shared_ptr<const std::vector<uint8_t>> bytes = locked([](State& s) { return s.packOutput; });
      // Tests the pointer, not the size, so an output set to an empty vector writes nothing and
      // does not fall back. Holding the shared pointer keeps the bytes alive if another thread
      // replaces the output meanwhile.
      if (!bytes) bytes = std::make_shared<const std::vector<uint8_t>>(defaultPackBytes(in));
      const int32_t written = write(*heap, *bytes);
      call.totalPackSize = locked([](State& s) { return s.packReported; }).value_or(written);
      // A size reported past what was written shows zeros there, not
      // whatever the heap's memory held.
      zeroTail(*heap, written, call.totalPackSize);
      *totalPackSize = call.totalPackSize;
      // Success even if nothing could be written; the reported size then is 0 unless one was set.
      status = 0;
    }
    locked([&](State& s) {
      s.packCalls.add(call);
      return 0;
    });
    return status;
  }

 private:
  // Writes through an image buffer, as a platform client must; answers the
  // bytes written.
  static int32_t write(mcam::IImageBufferHeap& heap, const std::vector<uint8_t>& bytes) {
    // Output larger than the heap is cut off at its end.
    const size_t n = std::min(bytes.size(), heap.getBufSizeInBytes(0));
    if (n == 0) return 0;
    auto* host = dynamic_cast<HostHeap*>(&heap);
    // A heap made here gives a buffer past the injected creation fault; any other implementation
    // goes through its public method.
    auto buffer = host ? host->makeBuffer(false) : heap.createImageBuffer();
    if (!buffer || !buffer->lockBuf(kPackCaller, mcam::eBUFFER_USAGE_SW_WRITE_OFTEN)) return 0;
    std::memcpy(reinterpret_cast<void*>(buffer->getBufVA(0)), bytes.data(), n);
    buffer->unlockBuf(kPackCaller);
    return static_cast<int32_t>(n);
  }

  // Clears from written up to reported, clamped to the heap: with 100 written, 120 reported and
  // 200 allocated, bytes 100 to 119 become zero. Negative sizes count as 0. Heaps of another
  // implementation are left alone, as memory() is not part of the interface.
  static void zeroTail(mcam::IImageBufferHeap& heap, int32_t written, int32_t reported) {
    auto* host = dynamic_cast<HostHeap*>(&heap);
    const size_t size = heap.getBufSizeInBytes(0);
    const size_t from = static_cast<size_t>(std::max(written, 0));
    const size_t to = std::min(static_cast<size_t>(std::max(reported, 0)), size);
    if (host && to > from) std::memset(host->memory() + from, 0, to - from);
  }
};

}  // namespace

// Writes a marker word and the record count, then for each tag found five words (tag, source,
// type, item count, byte size) and the item bytes. One tag with a single MINT32 gives 8 + 20 + 4 =
// 32 bytes.
std::vector<uint8_t> defaultPackBytes(const PackInputParam& in) {
  std::vector<uint8_t> body;
  uint32_t records = 0;
  for (uint32_t tag : in.tags) {
    uint32_t source = 0;
    NSCam::IMetadata::IEntry entry = in.appMeta.entryFor(tag);
    // App metadata wins; HAL metadata is asked only when it has no entry, and source tells which
    // was used (0 app, 1 HAL).
    if (entry.isEmpty()) {
      source = 1;
      entry = in.halMeta.entryFor(tag);
    }
    // A tag found in neither is skipped and not counted, so the record count can be smaller than
    // the number of tags.
    if (entry.isEmpty()) continue;
    const std::vector<uint8_t> items = entryBytes(entry);
    for (uint32_t word : {tag, source, static_cast<uint32_t>(entry.type()), static_cast<uint32_t>(entry.count()),
                          static_cast<uint32_t>(items.size())}) {
      appendWord(body, word);
    }
    body.insert(body.end(), items.begin(), items.end());
    ++records;
  }
  std::vector<uint8_t> out;
  // Reads as that text only with the low byte first, as on a little-endian host. The header comes
  // after the loop because the count is not known earlier.
  appendWord(out, 0x454E5554);  // "TUNE"
  appendWord(out, records);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void setHeapShortfall(size_t bytes) {
  // Affects heaps created from now on; existing ones keep their size.
  locked([&](State& s) { return s.heapShortfall = bytes; });
}

void setImageBufferCreationFails(bool fails) {
  locked([&](State& s) { return s.bufferCreationFails = fails; });
}

void setBufferLockFails(bool fails) {
  locked([&](State& s) { return s.lockFails = fails; });
}

size_t heapCreationCount() {
  return locked([](State& s) { return s.heaps.total(); });
}

size_t bufferLockCallCount() {
  return locked([](State& s) { return s.locks.total(); });
}

size_t packCallCount() {
  return locked([](State& s) { return s.packCalls.total(); });
}

void setPackPattern(size_t bytes, uint8_t first) {
  std::vector<uint8_t> out(bytes);
  // Wraps at 256: first 250 with 10 bytes gives 250 to 255, then 0 to 3.
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(first + i);
  setPackOutput(std::move(out));
}

// Changes only the size reported, not the bytes written. With nullopt, pack reports what it wrote.
void setPackReportedSize(std::optional<int32_t> reported) {
  locked([&](State& s) {
    s.packReported = reported;
    return 0;
  });
}

void setHeapCreationFails(bool fails) {
  locked([&](State& s) { return s.heapCreationFails = fails; });
}

LogSince<HeapCreation> heapCreationsSince(uint64_t cursor) {
  return locked([&](State& s) { return s.heaps.since(cursor); });
}

std::vector<HeapCreation> heapCreations() {
  return locked([](State& s) { return s.heaps.snapshot(); });
}

std::vector<BufferLockCall> bufferLockCalls() {
  return locked([](State& s) { return s.locks.snapshot(); });
}

int liveHeaps() {
  return locked([](State& s) { return s.liveHeaps; });
}

int liveImageBuffers() {
  return locked([](State& s) { return s.liveBuffers; });
}

int lockedImageBuffers() {
  return locked([](State& s) { return s.lockedBuffers; });
}

// Leaves the pack utility's settings to resetPackUtil. Heaps and buffers still held stay counted
// as live.
void resetImageBuffers() {
  locked([](State& s) {
    s.heapCreationFails = false;
    s.heapShortfall = 0;
    s.bufferCreationFails = false;
    s.lockFails = false;
    s.heaps.clear();
    s.locks.clear();
    return 0;
  });
}

void setPackUtilAvailable(bool available) {
  locked([&](State& s) { return s.packAvailable = available; });
}

void setPackOutput(std::vector<uint8_t> bytes) {
  locked([&](State& s) {
    // Makes a new vector and does not change the old one, which a running pack call may still be
    // reading.
    s.packOutput = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return 0;
  });
}

// Goes back to the default bytes, unlike setting an empty output, which makes pack write nothing.
void clearPackOutput() {
  locked([](State& s) {
    s.packOutput.reset();
    return 0;
  });
}

LogSince<PackCall> packCallsSince(uint64_t cursor) {
  return locked([&](State& s) { return s.packCalls.since(cursor); });
}

std::vector<PackCall> packCalls() {
  return locked([](State& s) { return s.packCalls.snapshot(); });
}

void resetPackUtil() {
  locked([](State& s) {
    s.packAvailable = true;
    s.packOutput.reset();
    s.packReported.reset();
    s.packCalls.clear();
    return 0;
  });
}

}  // namespace hostplatform

std::shared_ptr<mcam::IImageBufferHeap> mcam::IImageBufferHeapFactory::create(
    const char* callerName, const char* bufName, const IImageBufferAllocator::ImgParam& param, bool enableLog) {
  using namespace hostplatform;
  const PlatformCallScope platformCall(PlatformCall::Other);
  // A stride of 0 means one byte per pixel of width, so 4000 x 3000 asks for 12000000 bytes. Only
  // the first plane's stride is used.
  const size_t stride =
      param.bufStridesInBytes[0] ? param.bufStridesInBytes[0] : static_cast<size_t>(std::max(param.imgSize.w, 0));
  const size_t rows = static_cast<size_t>(std::max(param.imgSize.h, 0));
  // Dividing the limit avoids overflow in stride * rows, and the rows test before it keeps the
  // division from being by zero.
  const bool sane = param.imgSize.w > 0 && rows > 0 && stride <= kMaxHeapBytes / rows;
  const bool ok = sane && !locked([](State& s) { return s.heapCreationFails; });
  // Logged before the return below, so refused creations appear with ok false.
  locked([&](State& s) {
    s.heaps.add({callerName ? callerName : "", bufName ? bufName : "", param.imgFormat, param.imgSize, enableLog, ok});
    return 0;
  });
  if (!ok) return nullptr;
  const size_t asked = stride * rows;
  const size_t shortfall = locked([](State& s) { return s.heapShortfall; });
  // The shortfall is capped at the size asked for, so the subtraction cannot wrap; a heap of 0
  // bytes is possible. Built outside locked, because the HostHeap constructor takes the state lock
  // itself.
  return std::make_shared<HostHeap>(param, asked - std::min(shortfall, asked));
}

std::shared_ptr<IPackUtil> getIPackUtilWrapper() {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::Other);
  static const auto util = std::make_shared<hostplatform::HostPackUtil>();
  // Checked on each call, but a client that already holds the utility can go on using it after it
  // is made unavailable.
  return hostplatform::locked([](hostplatform::State& s) { return s.packAvailable; }) ? util : nullptr;
}
