// SPDX-License-Identifier: Apache-2.0
// Decisions of stream configuration (stages 3 and 5), as small pure
// functions: they take values, return values and touch no state, so the
// configuration operations only gather inputs, call these and write.
#pragma once

#include <mcam/StreamConfiguration.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tolp {

// Camera type code of a member sensor from its work type (nullopt: the
// sensor's static metadata has none): master or missing 1, tele 2, tele 3x 3,
// tele 3.5x 4, tele 4x 5, tele 5x 6, auxiliary main 7, anything else 0.
uint32_t camTypeCode(std::optional<uint8_t> workType);

// Camera type codes the fold multi-camera looks for.
constexpr uint32_t kCamTypeMasterFront = 1;
constexpr uint32_t kCamTypeAuxMainFront = 7;

// Physical camera ids of the streams, in stream order, each once; negative
// ids (no physical camera) are left out.
std::vector<int32_t> uniquePhysicalIds(const std::vector<mcam::Stream>& streams);

// Face-detection strategy appended to the session: 0 (the platform's face
// detection) for secure sessions or when the debug switch forces it, else 1.
uint8_t faceDetectStrategy(bool secureCamera, int32_t forceMtkFd);

// Bokeh session id of the session: TAG_BOKEH_SESSION_ID, else
// TAG_BOKEH_SESSION_ID_ALT, else -1.
int32_t bokehSessionId(const NSCam::IMetadata* session);

// UI modes whose sessions switch the AI shutter on.
bool aiShutterMode(int32_t uiMode);

// Capture-size hint (TAG_CAPTURE_CONFIG_INFO) for one stream of the messaging
// app (only asked for streams at most 640 wide): (2), plus 1280 x 960 for 4:3.
std::vector<int32_t> messagingAppCaptureHint(uint32_t width, uint32_t height);
// Hint for one stream of the general branch: nullopt for streams wider than
// 2559; else (2), plus 2560 x 1920 for 4:3 or 2560 x 1440 for 16:9.
std::optional<std::vector<int32_t>> generalCaptureHint(uint32_t width, uint32_t height);
// The square high-frame-rate rule: capture-config selector 3 with a 120 fps
// session in UI mode 35 gives 1080 x 1080 streams the hint (2, 1280, 1280).
bool squareHfrRule(std::optional<int32_t> selector, int32_t maxFps, int32_t uiMode);
inline std::vector<int32_t> squareHfrCaptureHint() { return {2, 1280, 1280}; }

// EIS margin ratios (horizontal, vertical) of a session: 1 - TAG_EIS_RATIO_H
// and 1 - TAG_EIS_RATIO_V (the vertical ratio counting as 0 when absent);
// nullopt without a horizontal ratio, in which case the margins are 0.
struct EisMargins {
  float horizontal = 0;
  float vertical = 0;
};
std::optional<EisMargins> eisMarginRatio(const NSCam::IMetadata* session);

// P1 output size.
struct P1Size {
  int32_t width = 0;
  int32_t height = 0;
  bool changed = false;
};
// High-frame-rate sessions (100 fps or more) on a sensor wider than 4K whose
// proposed width is the sensor's own: width 3840, height scaled in float and
// rounded to an even number (halves away from zero).
P1Size limitP1To4K(int32_t maxFps, int32_t sensorWidth, int32_t sensorHeight, int32_t userWidth, int32_t userHeight);
// Raise to the full sensor size when both proposed sides are smaller.
P1Size raiseP1ToSensor(int32_t sensorWidth, int32_t sensorHeight, int32_t userWidth, int32_t userHeight);

}  // namespace tolp
