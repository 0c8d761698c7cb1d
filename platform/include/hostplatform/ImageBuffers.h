// SPDX-License-Identifier: Apache-2.0
// Control API: image-buffer heaps and the tuning-data pack utility.
//
// The default pack utility writes, for every tag of the input's tag set in
// ascending order that the app metadata (else the HAL metadata) carries, a
// record of five uint32 words (tag, source 0 app / 1 HAL, item type, item
// count, byte count) followed by the items' bytes (numeric, rect and size
// items as arrays; Memory items concatenated; nested metadata contributes
// no bytes), all after a header of the uint32 words 0x454E5554 ("TUNE") and
// the record count. Output beyond the heap is cut off. Thread-safe.
#pragma once

#include <hostplatform/CallTag.h>
#include <hostplatform/LogCursor.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <mcam/IImageBufferHeap.h>
#include <pack/IPackUtil.h>

namespace hostplatform {

// Fault: IImageBufferHeapFactory::create answers null.
void setHeapCreationFails(bool fails);

struct HeapCreation {
  std::string callerName;
  std::string bufName;
  int32_t format;
  NSCam::MSize size;
  bool enableLog;
  bool ok;
  uint64_t call = callTag();
};
std::vector<HeapCreation> heapCreations();  // since the last reset (latest 4096)
LogSince<HeapCreation> heapCreationsSince(uint64_t cursor);
size_t heapCreationCount();  // all since the last reset
// Fault: heaps hand out this many bytes fewer than asked (plane 0 smaller
// than the parameters describe; never below 0 bytes).
void setHeapShortfall(size_t bytes);
// Fault: IImageBufferHeap::createImageBuffer answers null (to the heap's
// clients; the stand-in pack utility still writes).
void setImageBufferCreationFails(bool fails);
// Fault: IImageBuffer::lockBuf fails for every caller but the stand-in pack
// utility (the call is still logged).
void setBufferLockFails(bool fails);

struct BufferLockCall {
  bool lock;  // false: unlock
  std::string callerName;
  uint32_t usage;  // 0 for unlock
  bool ok;
};
std::vector<BufferLockCall> bufferLockCalls();  // since the last reset (latest 4096)
size_t bufferLockCallCount();                   // all since the last reset

int liveHeaps();
int liveImageBuffers();
int lockedImageBuffers();
void resetImageBuffers();

// Fault: getIPackUtilWrapper answers null.
void setPackUtilAvailable(bool available);
// Bytes the pack utility writes instead of its default output.
void setPackOutput(std::vector<uint8_t> bytes);
void clearPackOutput();
// Pattern output: `bytes` bytes, byte i = (first + i) mod 256 (0 bytes: the
// utility writes nothing).
void setPackPattern(size_t bytes, uint8_t first);
// Odd answers: the size pack reports instead of the bytes it wrote (for
// example more than the heap holds). nullopt: report what was written.
void setPackReportedSize(std::optional<int32_t> reported);
// The default output for an input (what pack writes without setPackOutput).
std::vector<uint8_t> defaultPackBytes(const PackInputParam& in);

struct PackCall {
  std::set<uint32_t> tags;
  size_t appEntries;
  size_t halEntries;
  size_t heapBytes;       // 0 when no heap was given
  int32_t totalPackSize;  // what was reported
  uint64_t call = callTag();
};
std::vector<PackCall> packCalls();  // since the last reset (latest 4096)
LogSince<PackCall> packCallsSince(uint64_t cursor);
size_t packCallCount();  // all since the last reset
void resetPackUtil();

}  // namespace hostplatform
