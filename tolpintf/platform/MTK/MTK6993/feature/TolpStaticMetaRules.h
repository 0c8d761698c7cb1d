// SPDX-License-Identifier: Apache-2.0
// Value rules of the static-metadata customiser: JPEG buffer size, zoom-step
// text, HAL capability, work-type names, id and text bytes, EIS flattening.
// Pure functions, so the tables and the arithmetic are tested directly.
#pragma once

#include <cjson/cJSON.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolp {

// Product HAL version to the HAL capability word. Built at library load,
// only read afterwards.
extern const std::unordered_map<int32_t, int64_t> HalVersionMap;

namespace staticmeta {

// Stream configuration format code of JPEG (BLOB) outputs.
constexpr int32_t kFormatBlob = 33;

// JPEG buffer size of one width x height output. Computed wide and
// saturated to the int32 range, so sensors above 143 165 576 pixels give
// INT32_MAX rather than an overflowed size.
int32_t jpegMaxSize(int32_t yuv420Support, int32_t width, int32_t height);

// The largest jpegMaxSize over the BLOB entries of a stream-configuration
// list (format, width, height, direction quadruples; a trailing partial
// quadruple is ignored). nullopt when there is no BLOB entry. `sizeOf` is
// called for every BLOB entry, in order.
template <class SizeOf>
std::optional<int32_t> largestBlobSize(const std::vector<int32_t>& configs, SizeOf&& sizeOf) {
  std::optional<int32_t> largest;
  for (size_t i = 0; i + 3 < configs.size(); i += 4) {
    if (configs[i] != kFormatBlob) continue;
    const int32_t size = sizeOf(configs[i + 1], configs[i + 2]);
    if (!largest) largest = 0;
    if (size > *largest) largest = size;
  }
  return largest;
}

// Boards whose pcb.detect text starts with "HW_QM7102" cap the optical zoom.
bool capsOpticalZoom(const char* pcbDetect);

// Name written to the camera work-type name tag; null for a work type
// without one.
const char* workTypeName(uint32_t workType);

// Camera-type key of the EIS configuration file; null for a work type
// without one. A separate table from workTypeName: the two differ.
const char* eisCameraTypeName(uint32_t workType);

// A zoom value as default float formatting prints it (six significant
// digits, no trailing zeros): 0.6 -> "0.6", 1 -> "1".
std::string zoomText(float value);

// Master-select range text: every step followed by "," and the step's camera
// name when it has one, then "," and the last range value (the last step when
// the range is empty, 0 when both are).
std::string masterSelectRangeText(const std::vector<float>& zoomSteps, const std::vector<float>& zoomRange);

// HAL capability word of a product HAL version.
std::optional<int64_t> halCapacityOf(int32_t halVersion);

// Every element except the last (empty for zero or one element): list
// switches end in a terminator value.
template <class T>
std::vector<T> allButLast(const std::vector<T>& items) {
  if (items.size() < 2) return {};
  return std::vector<T>(items.begin(), items.end() - 1);
}

// A text as 8-bit items, with or without a terminating zero.
std::vector<uint8_t> textBytes(const std::string& text, bool terminated);

// Physical camera ids as 8-bit items: each id's decimal text and a zero.
std::vector<uint8_t> physicalIdBytes(const std::vector<int32_t>& ids);

// One value of an EIS configuration with its place in the arrays.
struct EisValue {
  int32_t value;
  int i;
  int j;
};

// Flattens an array of integer arrays, outer first. Items that are not
// numbers count as 0; elements that are not arrays contribute nothing.
// nullopt when `arrays` is not an array.
std::optional<std::vector<EisValue>> flattenEisConfigs(const cJSON* arrays);

}  // namespace staticmeta
}  // namespace tolp
