// SPDX-License-Identifier: Apache-2.0
// The foreground application as the platform's event manager and the
// maker's package policy know it.
#pragma once

#include <mtkcam/utils/hw/ATMsEventMgr.h>
#include <zelu/ZeluJsonResourceManager.h>

#include <memory>
#include <string>

namespace tolp {

// The product file of the project's switches, read by construction and by
// the static metadata.
constexpr const char* kStaticProjectConfigJson = "StaticProjectConfig.json";

// The maker's own camera app identifies itself with this "APP_TYPE" text.
constexpr const char* kZeluCameraApp = "zeluCamera";

// The event manager's text under key ("APP_TYPE", "APP_NAME", ...); empty
// when nothing is stored. Any thread; hold no lock across it.
inline std::string eventText(const char* key) {
  std::string value;
  NSCam::ATMsEventMgr::getInstance().read(key, value);
  return value;
}

// The package-policy manager for one query (asked anew each time, dropped
// after the query).
inline std::shared_ptr<android::ZeluJsonResourceManager> packagePolicy() {
  return android::ZeluJsonResourceManager::getInstance(nullptr);
}

}  // namespace tolp
