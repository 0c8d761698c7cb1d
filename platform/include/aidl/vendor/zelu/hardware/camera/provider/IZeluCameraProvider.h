// SPDX-License-Identifier: Apache-2.0
// The device maker's camera-provider service: a table of 32-bit parameters
// addressed by id.
#pragma once

#include <android/binder_interface_utils.h>

#include <cstdint>
#include <memory>

namespace aidl::vendor::zelu::hardware::camera::provider {

class IZeluCameraProvider : public ndk::ICInterface {
 public:
  // "vendor.zelu.hardware.camera.provider.IZeluCameraProvider"; the default
  // instance is the descriptor followed by "/default".
  static const char* descriptor;

  static std::shared_ptr<IZeluCameraProvider> fromBinder(const ndk::SpAIBinder& binder);

  // Writes the parameter's value to *value when the call succeeds; leaves it
  // untouched otherwise.
  virtual ndk::ScopedAStatus getParameter(int32_t id, int32_t* value) = 0;

  // Sets the parameter; *result receives the service's result code.
  virtual ndk::ScopedAStatus setParameter(int32_t id, int32_t value, int32_t* result) = 0;
};

}  // namespace aidl::vendor::zelu::hardware::camera::provider
