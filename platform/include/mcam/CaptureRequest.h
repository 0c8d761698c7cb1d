// SPDX-License-Identifier: Apache-2.0
// Platform capture-request record of the mcam camera interface: what the
// pipeline hands to per-request policies (e.g. the maker's tuning policy).
#pragma once

#include <cstdint>
#include <vector>

#include <mtkcam/utils/metadata/IMetadata.h>

namespace mcam {

struct StreamBuffer {
  int32_t streamId = -1;
  uint64_t bufferId = 0;
  void* buffer = nullptr;  // platform image buffer, not owned
  int32_t status = 0;
  int32_t acquireFence = -1;
  int32_t releaseFence = -1;
};

struct PhysicalCameraSetting {
  int32_t physicalCameraId = -1;
  NSCam::IMetadata settings;
};

struct SubRequest {
  uint32_t subRequestId = 0;
  std::vector<StreamBuffer> inputBuffers;
  NSCam::IMetadata settings;
};

struct CaptureRequest {
  uint32_t requestNumber = 0;
  std::vector<StreamBuffer> inputBuffers;
  std::vector<StreamBuffer> outputBuffers;
  NSCam::IMetadata settings;     // application settings of the request
  NSCam::IMetadata halSettings;  // platform-private settings
  std::vector<PhysicalCameraSetting> physicalCameraSettings;
  std::vector<SubRequest> subRequests;
};

}  // namespace mcam
