// SPDX-License-Identifier: Apache-2.0
// Shared access to the camera description in effect, for the stand-ins that
// answer from it (camera-device module, stereo settings, sensor list).
#pragma once

#include <functional>

#include "hostplatform/CameraDevices.h"

namespace hostplatform::detail {

// Runs f on the description in effect under the description's lock (loading
// the file on first use). f must not call back into the control API.
void withCameraDescription(const std::function<void(const DeviceDescription&)>& f);

// Adds a query to the call log.
void logCameraModuleCall(CameraModuleCall::Kind kind, int32_t cameraId);

}  // namespace hostplatform::detail

namespace hostplatform::detail {
// Fault switches of setCameraModuleAvailability.
bool cameraModuleFactoryAvailable();
bool cameraModuleAvailable();
}  // namespace hostplatform::detail
