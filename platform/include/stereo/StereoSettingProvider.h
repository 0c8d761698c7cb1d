// SPDX-License-Identifier: Apache-2.0
// Multi-camera zoom settings of the platform's stereo/SAT stack.
#pragma once

#include <cstdint>
#include <vector>

class StereoSettingProvider {
 public:
  // Zoom range of a camera, ascending (minimum first, maximum last). Empty
  // for a camera without one.
  static std::vector<float> getMulticamZoomRange(int32_t cameraId);
  // The logical multi-camera device of the platform, -1 when there is none.
  static int32_t getLogicalDeviceID();
  // Zoom ratios at which a camera's multi-camera zoom changes master sensor,
  // ascending. The logical device id names the multi-camera device the
  // steps belong to; a camera without steps answers an empty list.
  static std::vector<float> getMulticamZoomSteps(int32_t cameraId, int32_t logicalDeviceId);
};
