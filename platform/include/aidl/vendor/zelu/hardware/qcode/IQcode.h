// SPDX-License-Identifier: Apache-2.0
// The device maker's event-reporting service.
#pragma once

#include <android/binder_interface_utils.h>

#include <memory>
#include <string>

namespace aidl::vendor::zelu::hardware::qcode {

class IQcode : public ndk::ICInterface {
 public:
  // "vendor.zelu.hardware.qcode.IQcode"; the default instance is
  // "vendor.zelu.hardware.qcode.IQcode/default".
  static const char* descriptor;

  static std::shared_ptr<IQcode> fromBinder(const ndk::SpAIBinder& binder);

  // Reports one usage event: module id (e.g. "N87"), event id (e.g.
  // "N87|10001") and the payload text ("&key:value..." pairs).
  virtual ndk::ScopedAStatus trackEvent(const std::string& moduleId, const std::string& eventId,
                                        const std::string& payload) = 0;
};

}  // namespace aidl::vendor::zelu::hardware::qcode
