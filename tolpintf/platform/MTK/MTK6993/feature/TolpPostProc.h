// Capture post-processing: the process-wide HAL metadata cache, AWB capture
// data, LOG-format crops, and the 3A debug and tuning blobs.
#pragma once

#include <mcam/StreamConfiguration.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "TolpIntf.h"

namespace tolp {

class TolpPostProc {
 public:
  // HAL metadata cache: a ring of 16 slots shared by every camera of the
  // process. Both calls hold the cache mutex for their whole work; any host
  // thread may call them.
  TOLP_EXPORT static uint32_t InsertToHalmetaMap(NSCam::IMetadata meta);
  TOLP_EXPORT static NSCam::IMetadata GetHalmetaByIndex(uint32_t index);
  TOLP_EXPORT static std::unordered_map<uint32_t, NSCam::IMetadata> halmetaMap;
  TOLP_EXPORT static uint32_t halmetaIdx;

  // Stage 6 (configuration thread).
  void getWarpCropForLOG(mcam::StreamConfiguration* config);
  void updateStreamUsecase(mcam::StreamConfiguration* config);

  // Stage 11 (request thread).
  void updateZeluAWBCapture(uint32_t frameNo, NSCam::IMetadata* app, NSCam::IMetadata* hal, int cameraId);
  void updateCustomExifEnable(NSCam::IMetadata* meta, NSCam::IMetadata* unused);
  void updateRequestCropForLOG(uint32_t frameNo, NSCam::IMetadata* app, NSCam::IMetadata* hal);

  // Stages 14 to 16 (request thread).
  bool set3ADebugInfo(unsigned char* buffer, NSCam::IMetadata* meta);
  uint32_t get3ADebugInfoSize() const { return k3ADebugInfoSize; }
  bool setTuningDataBuffer(unsigned char* buffer, NSCam::IMetadata* app, NSCam::IMetadata* hal);

  static constexpr uint32_t k3ADebugInfoSize = 0x5FD00;
  static constexpr uint32_t kHalmetaSlots = 16;

 private:
  std::mutex mLogCropMutex;  // guards the LOG crop cache
};

}  // namespace tolp
