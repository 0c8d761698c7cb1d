// SPDX-License-Identifier: Apache-2.0
#include "TolpStreamRules.h"

#include <cutils/properties.h>
#include <zelu/ZeluJsonResourceManager.h>

#include <cstring>

#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {

// Holds two rules that edit camera settings in place: one lowers the usecase of certain streams in
// a high-frame-rate session, the other forces the video stabilisation mode to 0 for an app. Both
// test their conditions first and change nothing when one fails.
void applyHfrUsecaseRule(mcam::StreamConfiguration& config, const char* fn) {
  const NSCam::IMetadata* session = &config.sessionParams;
  if (meta::get<int32_t>(session, TAG_CURRENT_UI_MODE, -1) != 51) return;
  // Item 1 is the upper end of the range: 30 to 60 stops here, 60 to 120 goes on, and an absent
  // tag counts as 0.
  if (meta::get<int32_t>(session, MTK_CONTROL_AE_TARGET_FPS_RANGE, 0, 1) < 61) return;
  for (mcam::Stream& s : config.streams) {
    if (s.format == 17 && s.usecase == 1) s.usecase = 0;
    TOLP_LOGD_FN(fn, "stream format %d size %d/%d usecase %d", s.format, static_cast<int>(s.width),
                 static_cast<int>(s.height), static_cast<int>(s.usecase));
  }
}

bool applyPlatformEisRule(NSCam::IMetadata* meta, const std::string& app, const char* fn, const char* message) {
  if (!meta) return false;
  char version[PROPERTY_VALUE_MAX] = {};
  property_get("ro.zelu.os.version", version, "default");
  if (android::ZeluJsonResourceManager::getInstance(nullptr)->isdisablePlatformEisFor3rdPartyPkg(app)) return false;
  // An unset property also reads as "default", so such a build is left alone.
  if (std::strcmp(version, "default") == 0) return false;
  meta::set<uint8_t>(meta, ANDROID_CONTROL_VIDEO_STABILIZATION_MODE, 0);
  TOLP_LOGD_FN(fn, "%s", message);
  return true;
}

}  // namespace tolp
