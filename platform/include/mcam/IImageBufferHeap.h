// SPDX-License-Identifier: Apache-2.0
// Image buffers of the camera HAL: a heap owns the memory, image buffers are
// views on it that software locks to reach the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <mtkcam/utils/metadata/IMetadata.h>

namespace mcam {

class IImageBufferAllocator {
 public:
  // Allocation request. Formats are four-character codes (e.g. 0x32315659,
  // "YV12"). The heap is linear: plane 0 spans the whole allocation, which is
  // bufStridesInBytes[0] (imgSize.w when 0) times imgSize.h bytes.
  struct ImgParam {
    int32_t imgFormat = 0;
    NSCam::MSize imgSize;
    size_t bufStridesInBytes[3] = {0, 0, 0};
    size_t bufBoundaryInBytes[3] = {0, 0, 0};

    ImgParam() = default;
    ImgParam(int32_t format, NSCam::MSize size) : imgFormat(format), imgSize(size) {}
  };
};

// Software usage bits for lockBuf.
enum ImageBufferUsage : uint32_t {
  eBUFFER_USAGE_SW_READ_OFTEN = 0x3,
  eBUFFER_USAGE_SW_WRITE_OFTEN = 0x30,
};

class IImageBuffer {
 public:
  // Maps the buffer for the given usage under a caller name; false when it
  // is already locked or the usage asks for no software access.
  virtual bool lockBuf(const char* callerName, uint32_t usage) = 0;
  // Undoes lockBuf of the same caller; false when that caller holds no lock.
  virtual bool unlockBuf(const char* callerName) = 0;
  // Virtual address of a plane while locked, 0 otherwise (and for planes
  // the buffer does not have).
  virtual uintptr_t getBufVA(size_t planeIndex) const = 0;
  // Bytes of a plane (0 for planes the buffer does not have).
  virtual size_t getBufSizeInBytes(size_t planeIndex) const = 0;
  virtual size_t getPlaneCount() const = 0;
  virtual int32_t getImgFormat() const = 0;
  virtual NSCam::MSize getImgSize() const = 0;

  virtual ~IImageBuffer() = default;
};

class IImageBufferHeap {
 public:
  // A new image buffer on the whole heap; dropping the pointer releases it.
  // Null when the heap cannot hand out another.
  virtual std::shared_ptr<IImageBuffer> createImageBuffer() = 0;
  virtual size_t getBufSizeInBytes(size_t planeIndex) const = 0;
  virtual int32_t getImgFormat() const = 0;
  virtual NSCam::MSize getImgSize() const = 0;

  virtual ~IImageBufferHeap() = default;
};

class IImageBufferHeapFactory {
 public:
  // Allocates a zero-filled heap. callerName and bufName label it in the
  // platform's bookkeeping; enableLog asks for allocation logs. Null when
  // the allocation fails or the parameters describe no memory.
  static std::shared_ptr<IImageBufferHeap> create(const char* callerName, const char* bufName,
                                                  const IImageBufferAllocator::ImgParam& param, bool enableLog);
};

}  // namespace mcam
