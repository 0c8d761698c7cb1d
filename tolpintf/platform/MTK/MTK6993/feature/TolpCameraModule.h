// SPDX-License-Identifier: Apache-2.0
// The HAL's camera-device module, as configuration and stage 1 ask it.
#pragma once

#include <mtkcam/module/ICameraDeviceModule.h>

namespace tolp {

// The module, or null when the HAL has no factory or no module. The module
// lives for the whole process and is never deleted.
inline NSCam::ICameraDeviceModule* cameraDeviceModule() {
  auto factory =
      reinterpret_cast<NSCam::CameraDeviceModuleFactory>(getMtkcamModuleFactory(MTKCAM_MODULE_ID_CAMERA_DEVICE));
  return factory ? factory() : nullptr;
}

}  // namespace tolp
