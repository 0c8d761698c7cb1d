// SPDX-License-Identifier: Apache-2.0
// Pure rules of the result path (stage 9): values in, values out, so that
// each can be checked against a table of cases.
#pragma once

#include <mtkcam/drv/IHalSensor.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolp {
namespace result {

// The user name the result path gives the sensor list and the face-detection
// container.
constexpr const char* kPlatformUser = "tolp";

// The sensor id in the active-physical-id text: leading white space and a
// sign are accepted, parsing stops at the first non-digit. Nullopt when the
// text does not start with a number or the number does not fit in int32.
std::optional<int32_t> parseSensorIdText(std::string_view text);

// Sensor scenarios that make a preview ROI-remosaic.
bool isRoiRemosaicScenario(int32_t scenario);

// One step of the zoom-done counter: the counter after a partial carrying
// `ratio` when the previous ratio was `last`, and the flag to publish.
struct ZoomDoneStep {
  int32_t count;
  int32_t done;
};
ZoomDoneStep nextZoomDone(float ratio, float last, int32_t count);

// Horizontal and vertical view angles in degrees from the physical sensor
// size (mm) and the focal length (mm); nullopt when any input is zero or
// not finite.
struct ViewAngles {
  float horizontal;
  float vertical;
};
std::optional<ViewAngles> viewAngles(float width, float height, float focal);

// The face-detection record, read by byte position (the platform owns its
// layout); every read stays within kFaceRecordBytes.
constexpr size_t kFaceRecordBytes = 29788;
constexpr int kMaxFeedbackFaces = 10;
constexpr size_t kFaceRectValues = 4;
constexpr size_t kFaceInfoValues = 14;
// Faces to read: the record's count, at most kMaxFeedbackFaces.
int feedbackFaceCount(const uint8_t* record);
// Face i (below kMaxFeedbackFaces): its rectangle and its information row.
std::array<int32_t, kFaceRectValues> faceRect(const uint8_t* record, int i);
std::array<int32_t, kFaceInfoValues> faceInfoRow(const uint8_t* record, int i);

// Phase-detection layout published in TAG_PDAF_INFO.
constexpr size_t kPdLayoutBytes = 2080;
constexpr int32_t kMaxPdPairs = 16;
struct PdLayout {
  std::array<uint8_t, kPdLayoutBytes> bytes;
  int32_t pairCount;  // the pairs written (the driver's count clamped to 0..16)
  bool clamped;       // the driver's count was outside 0..16
};
PdLayout buildPdLayout(const NSCam::SensorPDInfo& info, int32_t bufferType);
// Buffer types whose sensor delivers the PD layout (type 1 only without
// compensation).
bool needsPdLayout(int32_t bufferType, int32_t compensation);

// The calibration bytes inside the driver's answer to the OTP command:
// `data` as the driver returned it, `returned` its returned size, `allocated`
// the buffer size handed in. On Ok, [offset, offset + count) of data is
// what to publish.
enum class OtpStatus { Ok, NullBuffer, SizeMismatch, PrefixTooLarge };
struct OtpPayload {
  OtpStatus status;
  uint16_t prefix;  // the length prefix N (0 unless read)
  size_t offset;
  size_t count;
};
OtpPayload remosaicPayload(const uint8_t* data, size_t returned, size_t allocated);

// The sensor name of TAG_SENSOR_NAME items: at most 127 bytes, up to the
// first zero byte.
std::string sensorNameText(const std::vector<uint8_t>& items);

}  // namespace result
}  // namespace tolp
