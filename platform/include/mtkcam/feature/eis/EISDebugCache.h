// SPDX-License-Identifier: Apache-2.0
// The EIS engine's cache of its latest debug record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NSCam {
namespace Feature {

// EIS debug record (2208 bytes).
struct DebugInfo {
  uint8_t frameDebugData[2160];  // per-frame warp debug data
  uint8_t videoDebugData[44];    // per-video-session debug data
  uint8_t reserved[4];
};
static_assert(offsetof(DebugInfo, frameDebugData) == 0);
static_assert(offsetof(DebugInfo, videoDebugData) == 2160);
static_assert(sizeof(DebugInfo) == 2208);

class EISDebugCache {
 public:
  using DebugInfo = ::NSCam::Feature::DebugInfo;

  // The process-wide cache (never null).
  static EISDebugCache* getInstance();

  // Copies the latest debug record into info. False (info untouched) when
  // the EIS engine has not produced one.
  virtual bool getDebugInfo(DebugInfo& info) = 0;

 protected:
  virtual ~EISDebugCache() = default;
};

}  // namespace Feature
}  // namespace NSCam
