// SPDX-License-Identifier: Apache-2.0
// Arithmetic and decisions of the request pass, as pure functions: frame-rate
// limits and caps, the maximum-frame-rate report, the SFR level, the IC
// ratio, the region mapping into the EIS-cropped area and the front
// multi-camera zoom crop. They take values and return values; the request
// operations read the metadata, call these and write the results back.
#pragma once

#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolp {

struct FpsRange {
  int32_t min = 0;
  int32_t max = 0;
};

// Float to int32 toward zero, without undefined behaviour: NaN gives 0 and
// values past the int32 range give the nearest bound.
int32_t truncToInt32(double v);
// The same, rounding to the nearest integer with halves away from zero.
int32_t roundToInt32(double v);

// Frame-rate limit a provider gives a 3rd-party app. `range` is the request's
// range when `hasRange`; an absent range counts as maximum 0. A limit in
// 2..25 always sets the limit hint and, when the current maximum is below 1
// or above the limit, a new range (min(5, limit), limit), so that the
// minimum never exceeds the maximum for limits below 5.
struct AppFpsLimit {
  bool writeHint = false;
  std::optional<FpsRange> range;  // the range to write, if any
};
AppFpsLimit appFpsLimit(int32_t currentMax, int32_t limit);

// Anti-banding caps on the request's range, as switched on by the event
// manager's "maxFps_25fps" and "maxFps_100fps".
struct AntiBanding {
  enum class Rule25 { Off, Applied, Refused };
  Rule25 rule25 = Rule25::Off;
  bool applied100 = false;
  FpsRange range;  // the range after both rules
  // The range must be rewritten (the 25 fps rule rewrites even an unchanged range).
  bool rewrite() const { return rule25 == Rule25::Applied || applied100; }
};
AntiBanding antiBandingCaps(FpsRange range, bool cap25, bool cap100);

// The report of a changed maximum frame rate. `lastMax` is the last maximum
// seen while the event service was there (0 for none yet). Without the
// service nothing changes; the first maximum is remembered, not reported.
struct MaxFpsReport {
  int32_t newLastMax = 0;
  std::optional<std::string> payload;  // the report to send, if any
};
MaxFpsReport maxFpsReport(int32_t lastMax, int32_t max, bool servicePresent);
// "&c_pre_max_fps_tp:<previous>&c_max_fps_tp:<max>".
std::string maxFpsPayload(int32_t previous, int32_t max);

// SFR level: 0 with SFR data enabled, 255 without; a source tag replaces it
// by its item 3 (0 when the tag has fewer items) times 100, rounded.
int32_t sfrLevel(bool sfrDataEnable, const std::vector<float>* source);

// IC ratio: bits 5..6 of the info when both values are above 0, else 0.
int32_t icRatio(int32_t info, int32_t enable);

// EIS margins (horizontal, vertical) that regions may be mapped with: both
// finite and in [0, 1), and at least one above 0.
bool regionMarginsUsable(float mx, float my);
// One region's x-min, y-min, x-max, y-max, weight mapped into the EIS-cropped
// area of a sensor of the given active size.
void mapRegion(const int32_t in[5], float mx, float my, NSCam::MSize active, int32_t out[5]);
// Every region of a region tag. Below five items the one region is read
// with missing items as 0; from five items on, each whole group of five is
// mapped in order (items after the last whole group are dropped). A region
// whose x-min or x-max is 0 stays as it was. Answers nothing when no region
// would change, so the tag is left untouched.
std::optional<std::vector<int32_t>> mapRegions(const std::vector<int32_t>& items, float mx, float my,
                                               NSCam::MSize active);
// The same in place, for a list already cut or padded to regionListSize of
// the tag's items: false when no region would change.
size_t regionListSize(size_t items);
bool mapRegionsInPlace(int32_t* list, size_t n, float mx, float my, NSCam::MSize active);

// Centred zoom crop of the front multi-camera: the P1 crop (x, y, width,
// height) scaled by 1/ratio about its centre, then fitted to the stream's
// aspect ratio when the stream has a size. Nothing for a ratio below 1.
struct ZoomCrop {
  float x = 0, y = 0, w = 0, h = 0;
  bool fitted = false;  // the stream size was usable for an aspect fit
  float targetAspect = 0, currentAspect = 0;
};
std::optional<ZoomCrop> frontZoomCrop(int32_t x1, int32_t y1, int32_t width, int32_t height, float ratio,
                                      NSCam::MSize stream);

}  // namespace tolp
