// SPDX-License-Identifier: Apache-2.0
// The two capture blobs the host stores with the picture: the six-block 3A
// debug info and the packed tuning data.
#include <mcam/IImageBufferHeap.h>
#include <pack/IPackUtil.h>

#include <algorithm>
#include <cstring>

#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpPostProc.h"
#include "TolpTags.h"

namespace tolp {

namespace {

constexpr size_t kBlockSize = 0xFF80;  // header word + data area
constexpr size_t kBlockData = kBlockSize - 4;
static_assert(6 * kBlockSize == TolpPostProc::k3ADebugInfoSize, "six blocks fill the 3A debug info");

constexpr uint32_t kAwbHeader = 0x7EFFE9FF;
constexpr uint32_t kAfHeader = 0x7EFFEAFF;
constexpr uint32_t kAecHeader = 0x7EFFEBFF;
constexpr uint32_t kOisHeader = 0x7EFFECFF;

// Where the fixed parts sit in the debug EXIF block, and where the first
// size word is; the later sizes follow their variable blocks.
constexpr size_t kAwb1Src = 4;
constexpr size_t kAwb2Src = 65411;
constexpr size_t kAf1Src = 130818;
constexpr size_t kAf2SizeAt = 196223;

constexpr uint32_t kTuningFormat = 0x32315659;
constexpr const char* kTuningLockName = "ZELUtuningdata";
constexpr uint32_t kTuningLockUsage = 0x60033;

// Input bytes; those past the end read as 0.
struct Input {
  const uint8_t* e;
  size_t n;
  uint32_t byteAt(size_t i) const { return i < n ? e[i] : 0; }
  uint32_t sizeAt(size_t i) const { return byteAt(i) | byteAt(i + 1) << 8; }
};

// Writes one whole output block: its header, up to `size` bytes of E from
// `src` (cut to the data area and to what E holds), zero after them.
void fillBlock(uint8_t* block, uint32_t header, const Input& in, size_t src, size_t size) {
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(header >> (8 * i));
  size_t copied = std::min(size, kBlockData);
  copied = src < in.n ? std::min(copied, in.n - src) : 0;
  if (copied) std::memcpy(block + 4, in.e + src, copied);
  std::memset(block + 4 + copied, 0, kBlockData - copied);
}

}  // namespace

namespace postproc {

DebugInfoSizes assemble3ADebugInfo(const uint8_t* e, size_t n, uint8_t* out, const char* log) {
  const Input in{e, e ? n : 0};
  uint8_t* const awb1 = out;
  uint8_t* const awb2 = out + kBlockSize;
  uint8_t* const af1 = out + 2 * kBlockSize;
  uint8_t* const af2 = out + 3 * kBlockSize;
  uint8_t* const aec = out + 4 * kBlockSize;
  uint8_t* const ois = out + 5 * kBlockSize;
  const auto on = [log] { return log != nullptr; };

  fillBlock(awb1, kAwbHeader, in, kAwb1Src, kBlockData);
  fillBlock(awb2, kAwbHeader, in, kAwb2Src, kBlockData);
  if (on())
    TOLP_LOGD_FN(log, "AWB EXIF DEBUG INFO, [%d, %d], [%d, %d], %d, %d, %d, %d, %d, %d, %d", awb1[0], awb1[1], awb1[2],
                 awb1[3], awb1[4], awb1[5], awb2[0], awb2[1], awb2[2], awb2[3], awb2[4]);
  fillBlock(af1, kAfHeader, in, kAf1Src, kBlockData);
  if (on())
    TOLP_LOGD_FN(log, "AF EXIF DEBUG INFO, [%d, %d], [%d, %d], %d, %d, %d", af1[0], af1[1], af1[2], af1[3], af1[4],
                 af1[5], af1[6]);

  DebugInfoSizes sizes;
  size_t at = kAf2SizeAt;
  sizes.af = in.sizeAt(at);
  if (on()) TOLP_LOGD_FN(log, "AF EXIF DEBUG SIZE %d", static_cast<int>(sizes.af));
  fillBlock(af2, kAfHeader, in, at + 2, sizes.af);
  if (on())
    TOLP_LOGD_FN(log, "AF EXIF DEBUG INFO, [%d, %d], [%d, %d], %d, %d, %d", af2[0], af2[1], af2[2], af2[3], af2[4],
                 af2[5], af2[6]);
  // Each variable block is followed by one byte that is not copied, then the
  // next block's size word.
  at += 2 + sizes.af + 1;
  sizes.aec = in.sizeAt(at);
  if (on()) TOLP_LOGD_FN(log, "AEC EXIF DEBUG SIZE %d", static_cast<int>(sizes.aec));
  fillBlock(aec, kAecHeader, in, at + 2, sizes.aec);
  if (on())
    TOLP_LOGD_FN(log, "AEC EXIF DEBUG INFO, [%d, %d], [%d, %d], %d, %d, %d, %d, %d", aec[0], aec[1], aec[2], aec[3],
                 aec[4], aec[5], aec[6], aec[7], aec[8]);
  at += 2 + sizes.aec + 1;
  sizes.ois = in.sizeAt(at);
  fillBlock(ois, kOisHeader, in, at + 2, sizes.ois);
  if (on())
    TOLP_LOGD_FN(log, "OIS EXIF DEBUG INFO, [%d, %d], [%d, %d], %d, %d, %d, %d, %d", ois[0], ois[1], ois[2], ois[3],
                 ois[4], ois[5], ois[6], ois[7], ois[8]);
  return sizes;
}

}  // namespace postproc

bool TolpPostProc::set3ADebugInfo(unsigned char* buffer, NSCam::IMetadata* meta) {
  if (!buffer || !meta) return false;
  // Assembled straight into the host's buffer: every byte is written exactly
  // once, so the result equals building it aside and copying it over.
  const meta::Bytes e = meta::bytes(meta, MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO);
  postproc::assemble3ADebugInfo(e.data(), e.size(), buffer, __func__);
  return true;
}

namespace {

// Copies up to `total` packed bytes from the heap into the host buffer
// (never more than the buffer or the locked plane holds).
void copyPacked(mcam::IImageBufferHeap& heap, int32_t total, unsigned char* buffer) {
  size_t n = static_cast<size_t>(total);
  if (n > TolpPostProc::kTuningDataSize) {
    TOLP_LOGE_FN("setTuningDataBuffer", "pack reported %d bytes, more than the %u the buffer holds", total,
                 TolpPostProc::kTuningDataSize);
    n = TolpPostProc::kTuningDataSize;
  }
  const std::shared_ptr<mcam::IImageBuffer> image = heap.createImageBuffer();
  if (!image) {
    TOLP_LOGE_FN("setTuningDataBuffer", "cannot create the tuning-data image buffer");
    return;
  }
  if (!image->lockBuf(kTuningLockName, kTuningLockUsage)) {
    TOLP_LOGE_FN("setTuningDataBuffer", "cannot lock the tuning-data image buffer");
    return;
  }
  // The platform hands the plane's virtual address over as an integer.
  const auto* va = reinterpret_cast<const uint8_t*>(image->getBufVA(0));  // NOLINT(performance-no-int-to-ptr)
  const size_t plane = va ? image->getBufSizeInBytes(0) : 0;
  if (plane < n) {
    TOLP_LOGE_FN("setTuningDataBuffer", "tuning-data plane holds %zu of %zu packed bytes", plane, n);
    n = plane;
  }
  if (n) std::memcpy(buffer, va, n);
  image->unlockBuf(kTuningLockName);
}

}  // namespace

bool TolpPostProc::setTuningDataBuffer(unsigned char* buffer, NSCam::IMetadata* app, NSCam::IMetadata* hal) {
  if (!buffer || !app || !hal) {
    TOLP_LOGD("metadata or buffer nullptr for gen tuningdata!");
    return false;
  }
  const std::shared_ptr<IPackUtil> packer = getIPackUtilWrapper();
  PackInputParam in;
  in.appMeta = *app;
  in.halMeta = *hal;
  in.tags = {0x00070006, 0x800B0006};
  const mcam::IImageBufferAllocator::ImgParam params(static_cast<int32_t>(kTuningFormat),
                                                     NSCam::MSize(static_cast<int32_t>(kTuningDataSize), 1));
  const std::shared_ptr<mcam::IImageBufferHeap> heap =
      mcam::IImageBufferHeapFactory::create("HALIFUT", "UNKNOWN", params, true);
  if (!heap) {
    TOLP_LOGE("cannot create the tuning-data heap");
    return true;
  }
  int32_t totalPackSize = 0;
  if (packer) packer->pack(in, heap, &totalPackSize);
  if (totalPackSize >= 1)
    copyPacked(*heap, totalPackSize, buffer);
  else
    TOLP_LOGD("Failed to copy tuning data: pBuffer is null or totalPackSize is 0");
  return true;
}

}  // namespace tolp
