// SPDX-License-Identifier: Apache-2.0
// The HAL's camera-device module: which sensors make up each camera.
//
// Usage:
//   auto factory = reinterpret_cast<NSCam::CameraDeviceModuleFactory>(
//       getMtkcamModuleFactory(MTKCAM_MODULE_ID_CAMERA_DEVICE));
//   NSCam::ICameraDeviceModule* module = factory ? factory() : nullptr;
// The module lives for the whole process; callers never delete it.
#pragma once

#include <cstdint>
#include <vector>

#include <mtkcam/module/module.h>

namespace NSCam {

class ICameraDeviceModule {
 public:
  // Member sensor ids of a camera: the sensors that stream for it (for a
  // physical camera just its own id). Empty for an unknown camera.
  virtual std::vector<int32_t> getSensorId(int32_t cameraId) const = 0;
  // Physical camera ids that an app may address inside a logical camera.
  // Empty for an unknown camera.
  virtual std::vector<int32_t> getPhysicalId(int32_t cameraId) const = 0;
  // Whether the camera is a logical multi-camera whose member sensors stream
  // together. False for an unknown camera.
  virtual bool supportsLogicalMultiCam(int32_t cameraId) const = 0;

 protected:
  virtual ~ICameraDeviceModule() = default;
};

using CameraDeviceModuleFactory = ICameraDeviceModule* (*)();

}  // namespace NSCam
