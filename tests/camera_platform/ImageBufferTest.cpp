// SPDX-License-Identifier: Apache-2.0
#include <mcam/IImageBufferHeap.h>
#include <pack/IPackUtil.h>

#include <cstring>

#include "CameraFixture.h"

namespace {

using ImageBufferTest = CameraPlatformTest;

// Exercises image buffer heaps and the pack utility that writes into them. Heaps are created one
// row high and as wide as the wanted byte count, and their memory is reached as a client would:
// create a buffer, lock it, use its address, then unlock it under the same name. Several pack
// tests first fill the heap with a marker value, so that bytes the utility wrote can be told from
// bytes it left alone.
std::shared_ptr<mcam::IImageBufferHeap> tuningHeap(int32_t bytes) {
  return mcam::IImageBufferHeapFactory::create("HALIFUT", "UNKNOWN",
                                               mcam::IImageBufferAllocator::ImgParam(0x32315659, {bytes, 1}), true);
}

// The bytes of a heap, read as a platform client would.
std::vector<uint8_t> heapBytes(mcam::IImageBufferHeap& heap) {
  auto buffer = heap.createImageBuffer();
  EXPECT_TRUE(buffer->lockBuf("reader", 0x60033));
  const auto* va = reinterpret_cast<const uint8_t*>(buffer->getBufVA(0));
  // The bytes are copied out before unlocking, because getBufVA gives 0 once the lock is gone.
  std::vector<uint8_t> out(va, va + buffer->getBufSizeInBytes(0));
  buffer->unlockBuf("reader");
  return out;
}

// Fills a heap with one byte value, as a platform client would write it (a
// new heap's memory is left as the allocator gave it).
void fillHeap(mcam::IImageBufferHeap& heap, uint8_t value) {
  auto buffer = heap.createImageBuffer();
  // A failed ASSERT leaves only this helper, not the test that called it, though the test is still
  // marked as failed.
  ASSERT_TRUE(buffer->lockBuf("writer", 0x60033));
  std::memset(reinterpret_cast<void*>(buffer->getBufVA(0)), value, buffer->getBufSizeInBytes(0));
  buffer->unlockBuf("writer");
}

TEST_F(ImageBufferTest, BuffersMapTheHeapOnlyWhileLocked) {
  auto heap = tuningHeap(3145728);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->getBufSizeInBytes(0), 3145728u);
  auto buffer = heap->createImageBuffer();
  EXPECT_EQ(buffer->getBufVA(0), 0u);
  EXPECT_FALSE(buffer->lockBuf("ZELUtuningdata", 0x60000));  // no software access asked
  ASSERT_TRUE(buffer->lockBuf("ZELUtuningdata", 0x60033));
  // A buffer that is already locked refuses a second lock, even under the same name.
  EXPECT_FALSE(buffer->lockBuf("ZELUtuningdata", 0x60033));
  EXPECT_NE(buffer->getBufVA(0), 0u);
  // The heap has a single plane, so index 1 has no address even while locked.
  EXPECT_EQ(buffer->getBufVA(1), 0u);
  EXPECT_EQ(hostplatform::lockedImageBuffers(), 1);
  // Unlocking under another name is refused and leaves the lock in place, as the successful unlock
  // after it shows.
  EXPECT_FALSE(buffer->unlockBuf("someone else"));
  EXPECT_TRUE(buffer->unlockBuf("ZELUtuningdata"));
  EXPECT_EQ(buffer->getBufVA(0), 0u);
  buffer.reset();
  EXPECT_EQ(hostplatform::liveImageBuffers(), 0);
  heap.reset();
  EXPECT_EQ(hostplatform::liveHeaps(), 0);

  const auto created = hostplatform::heapCreations();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].callerName, "HALIFUT");
  EXPECT_EQ(created[0].format, 0x32315659);
  EXPECT_EQ(created[0].size.w, 3145728);
}

TEST_F(ImageBufferTest, HeapCreationFailures) {
  EXPECT_EQ(tuningHeap(0), nullptr);
  hostplatform::setHeapCreationFails(true);
  EXPECT_EQ(tuningHeap(16), nullptr);
  // A failed creation is recorded as well, with ok set to false.
  EXPECT_FALSE(hostplatform::heapCreations().back().ok);
}

TEST_F(ImageBufferTest, DefaultPackSerialisesTheListedTags) {
  PackInputParam in;
  NSCam::IMetadata::setEntry<NSCam::MINT32>(&in.appMeta, 0x00070006, 90);
  NSCam::IMetadata::setEntry<NSCam::MUINT8>(&in.halMeta, 0x800B0006, 3);
  NSCam::IMetadata::setEntry<NSCam::MINT32>(&in.halMeta, 0x00070006, 1);  // app value wins
  NSCam::IMetadata::setEntry<NSCam::MINT32>(&in.appMeta, 0x1234, 5);      // not listed
  in.tags = {0x800B0006, 0x00070006, 0x42};                               // 0x42 absent

  auto heap = tuningHeap(4096);
  fillHeap(*heap, 0xEE);
  int32_t total = 0;
  ASSERT_EQ(getIPackUtilWrapper()->pack(in, heap, &total), 0);
  // After the first word comes the number of tags found, 2, as 0x42 is absent. Each entry then
  // holds tag, source (0 for app, 1 for HAL), type, item count, byte size and value, in ascending
  // tag order although the request lists them the other way round.
  const uint32_t expectedWords[] = {0x454E5554, 2,  0x00070006, 0, NSCam::IMetadata::TYPE_MINT32, 1,
                                    4,          90, 0x800B0006, 1, NSCam::IMetadata::TYPE_MUINT8, 1,
                                    1};
  // The 13 words take 52 bytes and the one-byte value 3 follows without padding, so the total is
  // 53.
  ASSERT_EQ(total, static_cast<int32_t>(sizeof expectedWords + 1));
  const auto bytes = heapBytes(*heap);
  EXPECT_EQ(std::memcmp(bytes.data(), expectedWords, sizeof expectedWords), 0);
  EXPECT_EQ(bytes[sizeof expectedWords], 3);
  EXPECT_EQ(bytes[sizeof expectedWords + 1], 0xEE);  // nothing written past the output
  EXPECT_EQ(hostplatform::defaultPackBytes(in).size(), static_cast<size_t>(total));
  EXPECT_EQ(hostplatform::lockedImageBuffers(), 0);
}

TEST_F(ImageBufferTest, ConfiguredPackOutputIsCutToTheHeap) {
  // The output of 100 bytes exceeds the heap's 64, so both the bytes written and the reported size
  // stop at 64.
  hostplatform::setPackOutput(std::vector<uint8_t>(100, 0x5A));
  auto heap = tuningHeap(64);
  int32_t total = 0;
  getIPackUtilWrapper()->pack({}, heap, &total);
  EXPECT_EQ(total, 64);
  EXPECT_EQ(heapBytes(*heap), std::vector<uint8_t>(64, 0x5A));

  hostplatform::setPackOutput({});
  // A nonzero start value proves that an empty output really sets the total to 0.
  total = 7;
  getIPackUtilWrapper()->pack({}, heap, &total);
  EXPECT_EQ(total, 0);
  EXPECT_LT(getIPackUtilWrapper()->pack({}, nullptr, &total), 0);
  // The call with a null heap failed but is still logged, which makes three.
  EXPECT_EQ(hostplatform::packCalls().size(), 3u);

  hostplatform::setPackUtilAvailable(false);
  EXPECT_EQ(getIPackUtilWrapper(), nullptr);
}

// A size reported past what was written shows zeros up to that size (and
// the heap's end), whatever the memory held; the rest is left alone.
TEST_F(ImageBufferTest, ReportedSizePastTheOutputReadsAsZeros) {
  // The pattern rises by one per byte from 0x10, so its tenth and last byte is 0x19; bytes 10 to
  // 39 must then be zero and byte 40 still the marker.
  hostplatform::setPackPattern(10, 0x10);
  hostplatform::setPackReportedSize(40);
  auto heap = tuningHeap(64);
  fillHeap(*heap, 0xEE);
  int32_t total = 0;
  ASSERT_EQ(getIPackUtilWrapper()->pack({}, heap, &total), 0);
  EXPECT_EQ(total, 40);
  const auto bytes = heapBytes(*heap);
  EXPECT_EQ(bytes[9], 0x19);
  for (size_t i = 10; i < 40; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[40], 0xEE);
}

// The faults hit the heap's clients; the pack utility still writes, so a
// client sees a packed heap it cannot read.
TEST_F(ImageBufferTest, ClientFaultsAndOddPackAnswers) {
  hostplatform::setPackPattern(300, 0xF0);
  hostplatform::setPackReportedSize(5000);
  // The shortfall is taken off the requested size, leaving a heap of 256 bytes, too small for the
  // 300-byte pattern.
  hostplatform::setHeapShortfall(3145728 - 256);
  auto heap = tuningHeap(3145728);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->getBufSizeInBytes(0), 256u);
  hostplatform::setBufferLockFails(true);
  int32_t total = 0;
  ASSERT_EQ(getIPackUtilWrapper()->pack({}, heap, &total), 0);
  EXPECT_EQ(total, 5000) << "reported, not written";
  auto buffer = heap->createImageBuffer();
  EXPECT_FALSE(buffer->lockBuf("ZELUtuningdata", 0x60033));
  // The fault must be lifted first, since heapBytes needs a lock of its own to read the heap.
  hostplatform::setBufferLockFails(false);
  const auto bytes = heapBytes(*heap);
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(bytes[0], 0xF0);
  // The pattern wraps at a byte: 0xF0 + 255 is 495, which leaves 239, or 0xEF.
  EXPECT_EQ(bytes[255], static_cast<uint8_t>(0xF0 + 255));
  hostplatform::setImageBufferCreationFails(true);
  EXPECT_EQ(heap->createImageBuffer(), nullptr);
  EXPECT_EQ(hostplatform::packCallCount(), 1u);
  EXPECT_EQ(hostplatform::packCalls().back().totalPackSize, 5000);
  EXPECT_GE(hostplatform::bufferLockCallCount(), 3u);
  EXPECT_EQ(hostplatform::heapCreationCount(), 1u);
}

}  // namespace
