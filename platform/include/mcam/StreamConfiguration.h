// SPDX-License-Identifier: Apache-2.0
// Platform stream records, as the camera HAL lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <mtkcam/utils/metadata/IMetadata.h>

namespace mcam {

// Fixed-layout records for a set of camera streams: a StreamConfiguration owns its Stream entries
// by value, and the asserts after each struct stop the build if an edit moves a checked field.
enum StreamDirection : int32_t { STREAM_OUTPUT = 0, STREAM_INPUT = 1 };

struct Stream {
  int32_t id = 0;
  int32_t direction = STREAM_OUTPUT;  // 0 output, 1 input
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t format = 0;  // Android pixel format code
  int32_t dataSpace = 0;
  uint64_t usage = 0;
  int32_t rotation = 0;
  int32_t reserved0 = 0;
  int32_t physicalCameraId = -1;  // negative for none
  // Fills offsets 44 to 87, so usecase lands on 88, already 8-byte aligned without padding.
  uint8_t hostFields0[44] = {};
  int64_t usecase = 0;
  // Runs from offset 96 to 296; the total is also the stride between elements of the streams
  // vector.
  uint8_t hostFields1[200] = {};
};
static_assert(offsetof(Stream, id) == 0);
static_assert(offsetof(Stream, direction) == 4);
static_assert(offsetof(Stream, width) == 8);
static_assert(offsetof(Stream, height) == 12);
static_assert(offsetof(Stream, format) == 16);
static_assert(offsetof(Stream, physicalCameraId) == 40);
static_assert(offsetof(Stream, usecase) == 88);
static_assert(sizeof(Stream) == 296);

struct StreamConfiguration {
  std::vector<Stream> streams;
  uint64_t operationMode = 0;
  NSCam::IMetadata sessionParams;
};
static_assert(offsetof(StreamConfiguration, streams) == 0);
// The 8 is operationMode; the vector's size stays symbolic because it depends on the standard
// library.
static_assert(offsetof(StreamConfiguration, sessionParams) == sizeof(std::vector<Stream>) + 8);

}  // namespace mcam
