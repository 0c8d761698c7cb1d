// SPDX-License-Identifier: Apache-2.0
// The camera-device module and the stereo-setting provider, answered from the
// camera description.
#include <hostplatform/PlatformCosts.h>
#include <mtkcam/module/ICameraDeviceModule.h>
#include <stereo/StereoSettingProvider.h>

#include "CameraDescriptionState.h"

namespace hostplatform::detail {
namespace {

// Field of a described camera, or a default when the camera is unknown.
template <class T, class Get>
T cameraField(int32_t cameraId, CameraModuleCall::Kind kind, Get get) {
  // Shared path of the per-camera queries: the call is logged first, even for an unknown id, and
  // then the field is read. The two steps take the description's lock one after the other, because
  // that lock is not recursive.
  const PlatformCallScope platformCall(PlatformCall::Other);
  logCameraModuleCall(kind, cameraId);
  // An unknown camera answers with this empty value, an empty list or false, just as a described
  // camera with nothing in that field does.
  T out{};
  withCameraDescription([&](const DeviceDescription& d) {
    auto it = d.cameras.find(cameraId);
    // Runs under the description's lock, so get must hand back a copy and not a reference into the
    // description.
    if (it != d.cameras.end()) out = get(it->second);
  });
  return out;
}

class HostCameraDeviceModule final : public NSCam::ICameraDeviceModule {
 public:
  // A camera described without members answers with its own id, so camera 3 gives {3}.
  std::vector<int32_t> getSensorId(int32_t cameraId) const override {
    return cameraField<std::vector<int32_t>>(cameraId, CameraModuleCall::SensorIds,
                                             [](const CameraDescription& c) { return c.members; });
  }
  std::vector<int32_t> getPhysicalId(int32_t cameraId) const override {
    return cameraField<std::vector<int32_t>>(cameraId, CameraModuleCall::PhysicalIds,
                                             [](const CameraDescription& c) { return c.physicalIds; });
  }
  // Reports the described flag alone; a camera with several members still answers false unless the
  // flag is set.
  bool supportsLogicalMultiCam(int32_t cameraId) const override {
    return cameraField<bool>(cameraId, CameraModuleCall::SupportsMultiCam,
                             [](const CameraDescription& c) { return c.logicalMultiCam; });
  }
};

// Checks the module switch on each call, so a factory pointer fetched earlier can still start or
// stop yielding null. The module is a static that the caller must not delete.
NSCam::ICameraDeviceModule* cameraDeviceModuleFactory() {
  static HostCameraDeviceModule module;
  return cameraModuleAvailable() ? &module : nullptr;
}

}  // namespace
}  // namespace hostplatform::detail

// Hands out the address of the factory function, not the module: the caller casts it back to
// CameraDeviceModuleFactory and calls it. Another module id, or the factory switch being off,
// gives null.
extern "C" void* getMtkcamModuleFactory(uint32_t moduleId) {
  using hostplatform::detail::cameraModuleFactoryAvailable;
  if (moduleId != MTKCAM_MODULE_ID_CAMERA_DEVICE || !cameraModuleFactoryAvailable()) return nullptr;
  // The typed variable lets the compiler check the factory's signature before the cast to void*
  // erases it.
  NSCam::CameraDeviceModuleFactory factory = &hostplatform::detail::cameraDeviceModuleFactory;
  return reinterpret_cast<void*>(factory);
}

std::vector<float> StereoSettingProvider::getMulticamZoomRange(int32_t cameraId) {
  using namespace hostplatform;
  return detail::cameraField<std::vector<float>>(cameraId, CameraModuleCall::ZoomRange,
                                                 [](const CameraDescription& c) { return c.zoomRange; });
}

int32_t StereoSettingProvider::getLogicalDeviceID() {
  using namespace hostplatform;
  const PlatformCallScope platformCall(PlatformCall::Other);
  // This query concerns no single camera, so -1 is logged as the camera id.
  detail::logCameraModuleCall(CameraModuleCall::LogicalDeviceId, -1);
  int32_t id = -1;
  detail::withCameraDescription([&](const DeviceDescription& d) { id = d.logicalDeviceId; });
  return id;
}

// The second argument is ignored; the steps depend on cameraId alone.
std::vector<float> StereoSettingProvider::getMulticamZoomSteps(int32_t cameraId, int32_t /*logicalDeviceId*/) {
  using namespace hostplatform;
  return detail::cameraField<std::vector<float>>(cameraId, CameraModuleCall::ZoomSteps,
                                                 [](const CameraDescription& c) { return c.zoomSteps; });
}
