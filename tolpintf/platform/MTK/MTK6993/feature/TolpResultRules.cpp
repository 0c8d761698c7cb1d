// SPDX-License-Identifier: Apache-2.0
#include "TolpResultRules.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tolp {
namespace result {

namespace {

// Little-endian fields of platform records, read without alignment
// assumptions.
template <class T>
T readAt(const uint8_t* base, size_t offset) {
  T v;
  // Copying the bytes avoids both a misaligned access and an aliasing violation; the offset must
  // leave room for the whole value.
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}

template <class T>
void writeAt(uint8_t* base, size_t offset, T v) {
  std::memcpy(base + offset, &v, sizeof v);
}

// Positions in the face-detection record.
constexpr size_t kFaceCountAt = 1;
constexpr size_t kFaceBlocksAt = 4;
constexpr size_t kFaceBlockBytes = 90;
constexpr size_t kFaceValueAAt = 8;
constexpr size_t kFaceValueBAt = 10;
constexpr size_t kFaceBoxesAt = 29296;
constexpr size_t kFaceValueCAt = 29608;
constexpr size_t kFaceValueDAt = 29668;
constexpr size_t kFaceValueEAt = 29728;
static_assert(kFaceValueEAt + 4 * size_t{kMaxFeedbackFaces} <= kFaceRecordBytes);
static_assert(kFaceBlocksAt + kFaceBlockBytes * size_t{kMaxFeedbackFaces} <= kFaceBoxesAt);

int32_t difference(int32_t to, int32_t from) {
  // Platform values: wrap instead of overflowing.
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

}  // namespace

// Works without exceptions: " 12ab" gives 12, while "+" or an empty text gives nothing.
std::optional<int32_t> parseSensorIdText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digitsFrom = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Lets 2147483648 through because it is the magnitude of the int32 minimum; the check after
    // the sign is applied then refuses it for positive numbers. Testing at every digit also stops
    // a long text before the 64-bit value can overflow.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (i == digitsFrom) return std::nullopt;
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The range test comes first because shifting by a negative or too large amount is undefined.
bool isRoiRemosaicScenario(int32_t scenario) {
  // 5, 6, 10, 13, 14, 23 and 24.
  return scenario >= 0 && scenario < 25 && ((0x1806460u >> scenario) & 1u) != 0;
}

// Counts consecutive partials with a practically unchanged ratio. Starting from 0, the sixth such
// partial brings the count to 6 and sets the flag. A changed ratio or a NaN restarts from 0.
ZoomDoneStep nextZoomDone(float ratio, float last, int32_t count) {
  const float diff = std::fabs(ratio - last);
  if (static_cast<double>(diff) < 1e-6) {
    // Stops at the maximum instead of overflowing during a long steady zoom.
    if (count < std::numeric_limits<int32_t>::max()) ++count;
  } else {
    count = 0;
  }
  return {count, count > 5 ? 1 : 0};
}

// Uses twice the arctangent of half the size over the focal length: a width of 36 at focal length
// 18 gives 90 degrees. Zero is refused first since the focal length is a divisor.
std::optional<ViewAngles> viewAngles(float width, float height, float focal) {
  for (float v : {width, height, focal})
    if (v == 0.0f || !std::isfinite(v)) return std::nullopt;
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  const double f = focal;
  return ViewAngles{static_cast<float>(2.0 * std::atan(width / (2.0 * f)) * kDegrees),
                    static_cast<float>(2.0 * std::atan(height / (2.0 * f)) * kDegrees)};
}

// The count is one unsigned byte, so it cannot be negative; 200 is cut to 10.
int feedbackFaceCount(const uint8_t* record) {
  const int count = record[kFaceCountAt];
  return count < kMaxFeedbackFaces ? count : kMaxFeedbackFaces;
}

std::array<int32_t, kFaceRectValues> faceRect(const uint8_t* record, int i) {
  const size_t block = kFaceBlocksAt + kFaceBlockBytes * static_cast<size_t>(i);
  std::array<int32_t, kFaceRectValues> rect{};
  for (size_t k = 0; k < kFaceRectValues; ++k) rect[k] = readAt<int16_t>(record, block + 2 * k);
  return rect;
}

// Combines the face's 90-byte block with its entries in separate arrays, 16 bytes per box and 4
// per other value. The box is stored as corners but leaves as position and size: left 100 and
// right 300 give 100 and 200. The last item is 1 for face 0 only. Consumers rely on position, so
// the order must stay.
std::array<int32_t, kFaceInfoValues> faceInfoRow(const uint8_t* record, int i) {
  const size_t n = static_cast<size_t>(i);
  const size_t block = kFaceBlocksAt + kFaceBlockBytes * n;
  const std::array<int32_t, kFaceRectValues> rect = faceRect(record, i);
  const size_t box = kFaceBoxesAt + 16 * n;
  const int32_t left = readAt<int32_t>(record, box);
  const int32_t top = readAt<int32_t>(record, box + 4);
  const int32_t right = readAt<int32_t>(record, box + 8);
  const int32_t bottom = readAt<int32_t>(record, box + 12);
  return {readAt<int16_t>(record, block + kFaceValueBAt),
          rect[0],
          rect[1],
          rect[2],
          rect[3],
          readAt<int32_t>(record, kFaceValueCAt + 4 * n),
          readAt<int32_t>(record, kFaceValueDAt + 4 * n),
          readAt<int32_t>(record, kFaceValueEAt + 4 * n),
          readAt<int16_t>(record, block + kFaceValueAAt),
          left,
          top,
          difference(right, left),
          difference(bottom, top),
          i == 0 ? 1 : 0};
}

PdLayout buildPdLayout(const NSCam::SensorPDInfo& info, int32_t bufferType) {
  PdLayout out{};
  const int32_t count = info.pairCount;
  out.clamped = count < 0 || count > kMaxPdPairs;
  out.pairCount = count < 0 ? 0 : (count > kMaxPdPairs ? kMaxPdPairs : count);
  uint8_t* b = out.bytes.data();
  writeAt<int32_t>(b, 0, info.info[2]);
  writeAt<int32_t>(b, 4, info.info[3]);
  writeAt<int32_t>(b, 8, info.info[0]);
  writeAt<int32_t>(b, 12, info.info[1]);
  writeAt<int32_t>(b, 16, 2 * out.pairCount);
  for (int32_t k = 0; k < out.pairCount; ++k) {
    const size_t at = 20 + 16 * static_cast<size_t>(k);
    writeAt<int32_t>(b, at, info.left[k][0]);
    writeAt<int32_t>(b, at + 4, info.left[k][1]);
    writeAt<int32_t>(b, at + 8, info.right[k][0]);
    writeAt<int32_t>(b, at + 12, info.right[k][1]);
  }
  for (size_t at : {size_t{2068}, size_t{2072}, size_t{2076}}) writeAt<int32_t>(b, at, bufferType);
  return out;
}

bool needsPdLayout(int32_t bufferType, int32_t compensation) {
  return bufferType == 2 || bufferType == 4 || bufferType == 18 || (bufferType == 1 && compensation == 0);
}

// The size tests precede the read, since the prefix takes two bytes and returned - 2 would wrap
// for a smaller size. With 10 bytes returned, a prefix of 8 is accepted and 9 is too large. A zero
// prefix is Ok with nothing to publish.
OtpPayload remosaicPayload(const uint8_t* data, size_t returned, size_t allocated) {
  if (!data) return {OtpStatus::NullBuffer, 0, 0, 0};
  if (returned > allocated || returned < 2) return {OtpStatus::SizeMismatch, 0, 0, 0};
  const uint16_t prefix = readAt<uint16_t>(data, 0);
  if (prefix > returned - 2) return {OtpStatus::PrefixTooLarge, prefix, 0, 0};
  return {OtpStatus::Ok, prefix, 2, prefix};
}

// Needs no terminator: the end of the items or the 127-byte limit also stops it.
std::string sensorNameText(const std::vector<uint8_t>& items) {
  std::string name;
  for (size_t i = 0; i < items.size() && i < 127 && items[i] != 0; ++i) name.push_back(static_cast<char>(items[i]));
  return name;
}

}  // namespace result
}  // namespace tolp
