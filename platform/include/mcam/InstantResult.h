// SPDX-License-Identifier: Apache-2.0
// Early per-sensor result the camera HAL hands along with a request.
#pragma once

#include <cstddef>
#include <cstdint>

#include <mtkcam/utils/metadata/IMetadata.h>

namespace mcam {

struct InstantResult {
  NSCam::IMetadata metadata;  // first member: read by burst read
  uint32_t frameNumber = 0;
  int32_t sensorId = -1;
};
static_assert(offsetof(InstantResult, metadata) == 0);
// The host's request record reserves 200 bytes for it (before its vseParam).
static_assert(sizeof(InstantResult) <= 200);

}  // namespace mcam
