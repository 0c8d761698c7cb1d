// SPDX-License-Identifier: Apache-2.0
#include "TolpConfigRules.h"

#include <algorithm>
#include <cmath>

#include "TolpMeta.h"
#include "TolpTags.h"
#include "TolpUtils.h"

namespace tolp {

namespace {

// w / h equals the aspect num / den, as the platform compares it (in double,
// to a millionth). A zero height has no aspect.
bool hasAspect(uint32_t width, uint32_t height, double num, double den) {
  if (height == 0) return false;
  const double r = static_cast<double>(width) / static_cast<double>(height);
  // The tolerance absorbs only the rounding of the two divisions, so near misses fail: 1440 x 1080
  // is 4:3, while 1364 x 1024 (1.33203) is off by about 0.0013 and is not.
  return std::fabs(r - num / den) < 0.000001;
}

}  // namespace

uint32_t camTypeCode(std::optional<uint8_t> workType) {
  if (!workType) return 1;
  switch (*workType) {
    case SENSOR_WORK_TYPE_MASTER: return 1;
    case SENSOR_WORK_TYPE_TELE: return 2;
    case SENSOR_WORK_TYPE_TELE3X: return 3;
    case SENSOR_WORK_TYPE_TELE3P5X: return 4;
    case SENSOR_WORK_TYPE_TELE4X: return 5;
    case SENSOR_WORK_TYPE_TELE5X: return 6;
    case SENSOR_WORK_TYPE_AUXMAIN: return 7;
    default: return 0;
  }
}

std::vector<int32_t> uniquePhysicalIds(const std::vector<mcam::Stream>& streams) {
  std::vector<int32_t> ids;
  for (const mcam::Stream& s : streams) {
    if (s.physicalCameraId < 0) continue;
    // The linear search keeps the order of first appearance: streams with ids 2, -1, 4, 2 give {2,
    // 4}.
    if (std::find(ids.begin(), ids.end(), s.physicalCameraId) == ids.end()) ids.push_back(s.physicalCameraId);
  }
  return ids;
}

uint8_t faceDetectStrategy(bool secureCamera, int32_t forceMtkFd) {
  // The switch is tested first, so it also decides for sessions that are not secure; 0 or a
  // negative value leaves the choice to secureCamera.
  if (forceMtkFd >= 1) return 0;
  return secureCamera ? 0 : 1;
}

int32_t bokehSessionId(const NSCam::IMetadata* session) {
  int32_t id = -1;
  if (meta::tryGet<int32_t>(session, TAG_BOKEH_SESSION_ID, id)) return id;
  if (meta::tryGet<int32_t>(session, TAG_BOKEH_SESSION_ID_ALT, id)) return id;
  // Returns the literal rather than id, so the result does not depend on what a failed lookup
  // leaves in id.
  return -1;
}

bool aiShutterMode(int32_t uiMode) { return uiMode == 3 || uiMode == 12 || uiMode == 51 || uiMode == 69; }

std::vector<int32_t> messagingAppCaptureHint(uint32_t width, uint32_t height) {
  if (hasAspect(width, height, 4, 3)) return {2, 1280, 960};
  return {2};
}

std::optional<std::vector<int32_t>> generalCaptureHint(uint32_t width, uint32_t height) {
  // Tested before the aspects, so a 2560 x 1920 stream gets no hint at all, which differs from the
  // bare {2} a narrower stream of another aspect gets.
  if (width > 2559) return std::nullopt;
  if (hasAspect(width, height, 4, 3)) return std::vector<int32_t>{2, 2560, 1920};
  if (hasAspect(width, height, 16, 9)) return std::vector<int32_t>{2, 2560, 1440};
  return std::vector<int32_t>{2};
}

bool squareHfrRule(std::optional<int32_t> selector, int32_t maxFps, int32_t uiMode) {
  // The selector is tested for presence before it is dereferenced; an empty one makes the rule
  // false.
  return selector && *selector == 3 && maxFps == 120 && uiMode == 35;
}

std::optional<EisMargins> eisMarginRatio(const NSCam::IMetadata* session) {
  float h = 0;
  if (!meta::tryGet<float>(session, TAG_EIS_RATIO_H, h)) return std::nullopt;
  // A missing vertical ratio therefore gives a vertical margin of 1, not 0: a horizontal ratio of
  // 0.75 alone yields margins 0.25 and 1.
  const float v = meta::get<float>(session, TAG_EIS_RATIO_V, 0.0f);
  return EisMargins{1.0f - h, 1.0f - v};
}

P1Size limitP1To4K(int32_t maxFps, int32_t sensorWidth, int32_t /*sensorHeight*/, int32_t userWidth,
                   int32_t userHeight) {
  // Past this line sensorWidth is above 3840, so the division below cannot be by zero.
  if (maxFps < 100 || sensorWidth <= 3840 || userWidth != sensorWidth) return {userWidth, userHeight, false};
  const float q = static_cast<float>(userHeight) / static_cast<float>(static_cast<uint32_t>(sensorWidth)) * 3840.0f;
  const double half = static_cast<double>(q) / 2.0;
  // Rounding the half and then doubling is what makes the height even: 4080 x 2296 scales to about
  // 2160.94, its half 1080.47 rounds to 1080, and the height becomes 2160 instead of 2161.
  const int32_t height = static_cast<int32_t>(std::round(half) * 2.0);
  return {3840, height, true};
}

P1Size raiseP1ToSensor(int32_t sensorWidth, int32_t sensorHeight, int32_t userWidth, int32_t userHeight) {
  // Both sides must be smaller: on a 4000 x 3000 sensor, 2000 x 1500 is raised but 2000 x 3000
  // stays as proposed.
  if (userWidth < sensorWidth && userHeight < sensorHeight) return {sensorWidth, sensorHeight, true};
  return {userWidth, userHeight, false};
}

}  // namespace tolp
