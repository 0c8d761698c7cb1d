// SPDX-License-Identifier: Apache-2.0
// The 35 mm equivalent focal length of a shot: the master sensor's own 35 mm
// length times the zoom ratio, on the SAT and front paths first divided by
// the sensor's base ratio from the UI zoom-ratio map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "HALConfigParser.h"
#include "TolpUtils.h"

namespace tolp {
namespace focal {

// The first ratio text of a work type read as a number the way std::stod
// reads it in the C locale (leading white space, a sign, hexadecimal and
// exponent forms allowed, trailing text ignored), but whatever the process's
// locale and without exceptions; nothing when the name is absent, its list is
// empty, or the text is not a finite number above 0.
std::optional<double> uiZoomRatio(const UiZoomRatioMap& map, const std::string& workType);
// The same for a work type, by its enumName, without building the name.
std::optional<double> uiZoomRatio(const UiZoomRatioMap& map, ZELU_SENSOR_WORKTYPE workType);

struct FocalInputs {
  float baseLength = 0;   // the master sensor's 35 mm length; 0 when unknown
  float zoomRatio = -1;   // the app's zoom ratio; -1 when unknown
  int32_t multiType = 0;  // 2 selects the SAT path
  int32_t sensorType = 255;
  int32_t masterId = 0;  // 6 and 7 are the front sensors
};

// The focal length in whole millimetres (0 for a length that is not
// positive, saturated above uint32). Logs its steps under `fn`.
uint32_t focalLengthMm(const FocalInputs& in, const UiZoomRatioMap& map, const char* fn);

// floor of a length as uint32: NaN and lengths at or below 0 give 0, lengths
// beyond uint32 give its maximum.
uint32_t wholeMillimetres(float length);

}  // namespace focal
}  // namespace tolp
