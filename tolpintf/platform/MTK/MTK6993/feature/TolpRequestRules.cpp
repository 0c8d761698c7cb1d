// SPDX-License-Identifier: Apache-2.0
#include "TolpRequestRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolp {

namespace {

// Turns values read from a request into the values to write back, holding no state between calls:
// what must be remembered, such as the last maximum frame rate, is passed in and returned. Float
// results become integers through truncToInt32, which saturates where a plain cast would be
// undefined. Region lists are first brought to whole groups of five, then mapped group by group in
// place, with mapRegions doing both steps on a copy. An empty optional tells the caller that there
// is nothing to write.
constexpr double kInt32Min = static_cast<double>(std::numeric_limits<int32_t>::min());
constexpr double kInt32Max = static_cast<double>(std::numeric_limits<int32_t>::max());

// Takes 64 bits so that the sum of two int32 values cannot overflow before it is clamped.
int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t truncToInt32(double v) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast.
  if (std::isnan(v)) return 0;
  if (v <= kInt32Min) return std::numeric_limits<int32_t>::min();
  if (v >= kInt32Max) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int32_t roundToInt32(double v) { return truncToInt32(std::round(v)); }

AppFpsLimit appFpsLimit(int32_t currentMax, int32_t limit) {
  AppFpsLimit out;
  if (limit < 2 || limit > 25) return out;
  out.writeHint = true;
  // With limit 20, a current maximum of 30 gives (5, 20), while 15 only sets the hint. Limit 3
  // gives (3, 3).
  if (currentMax < 1 || currentMax > limit) out.range = FpsRange{std::min(5, limit), limit};
  return out;
}

AntiBanding antiBandingCaps(FpsRange range, bool cap25, bool cap100) {
  AntiBanding out;
  out.range = range;
  if (cap25) {
    // A minimum above 25 would end up over the lowered maximum, so (30, 30) is refused while (15,
    // 30) becomes (15, 25).
    if (range.max >= 25 && range.min <= 25) {
      out.rule25 = AntiBanding::Rule25::Applied;
      out.range.max = 25;
    } else {
      out.rule25 = AntiBanding::Rule25::Refused;
    }
  }
  // Compares the request's own minimum with the maximum the 25 fps rule left.
  if (cap100 && range.min == out.range.max) {
    out.applied100 = true;
    out.range = FpsRange{100, 100};
  }
  return out;
}

std::string maxFpsPayload(int32_t previous, int32_t max) {
  return "&c_pre_max_fps_tp:" + std::to_string(previous) + "&c_max_fps_tp:" + std::to_string(max);
}

MaxFpsReport maxFpsReport(int32_t lastMax, int32_t max, bool servicePresent) {
  MaxFpsReport out;
  out.newLastMax = lastMax;
  // The old maximum is kept while the service is away, so a change from 30 to 60 in that time is
  // still reported once it is back.
  if (!servicePresent || max == lastMax) return out;
  if (lastMax != 0) out.payload = maxFpsPayload(lastMax, max);
  out.newLastMax = max;
  return out;
}

int32_t sfrLevel(bool sfrDataEnable, const std::vector<float>* source) {
  if (!source) return sfrDataEnable ? 0 : 255;
  // A source with fewer than four items gives level 0, not the 255 of a missing source. An item of
  // 0.55 gives 55.
  const float item3 = source->size() > 3 ? (*source)[3] : 0.0f;
  return roundToInt32(static_cast<double>(item3) * 100.0);
}

// For example, info 77 gives 77 >> 5 = 2.
int32_t icRatio(int32_t info, int32_t enable) { return (enable > 0 && info > 0) ? (info >> 5) & 3 : 0; }

bool regionMarginsUsable(float mx, float my) {
  const auto inRange = [](float v) { return std::isfinite(v) && v >= 0.0f && v < 1.0f; };
  return inRange(mx) && inRange(my) && (mx > 0.0f || my > 0.0f);
}

void mapRegion(const int32_t in[5], float mx, float my, NSCam::MSize active, int32_t out[5]) {
  const float w = static_cast<float>(active.w), h = static_cast<float>(active.h);
  // Shrinking by 1 - margin and shifting by half the margin leaves the centre in place. With mx
  // 0.25 and width 4000, dx is 500: x 1000 maps to 750 + 500 = 1250, and x 2000 stays 2000.
  const int64_t dx = truncToInt32(mx * w * 0.5f);
  const int64_t dy = truncToInt32(my * h * 0.5f);
  const float sx = 1.0f - mx, sy = 1.0f - my;
  out[0] = saturate(truncToInt32(sx * static_cast<float>(in[0])) + dx);
  out[1] = saturate(truncToInt32(sy * static_cast<float>(in[1])) + dy);
  out[2] = saturate(truncToInt32(sx * static_cast<float>(in[2])) + dx);
  out[3] = saturate(truncToInt32(sy * static_cast<float>(in[3])) + dy);
  out[4] = in[4];
}

size_t regionListSize(size_t items) {
  if (items == 0) return 0;
  // 3 items are padded to 5, and 12 are cut to 10.
  return items < 5 ? 5 : items / 5 * 5;
}

bool mapRegionsInPlace(int32_t* list, size_t n, float mx, float my, NSCam::MSize active) {
  bool mapped = false;
  for (size_t i = 0; i + 5 <= n; i += 5) {
    int32_t* region = list + i;
    // Only the x values are tested; a region with a y of 0 is still mapped.
    if (region[0] == 0 || region[2] == 0) continue;
    const int32_t in[5] = {region[0], region[1], region[2], region[3], region[4]};
    mapRegion(in, mx, my, active, region);
    mapped = true;
  }
  return mapped;
}

std::optional<std::vector<int32_t>> mapRegions(const std::vector<int32_t>& items, float mx, float my,
                                               NSCam::MSize active) {
  std::vector<int32_t> out(regionListSize(items.size()), 0);
  std::copy_n(items.begin(), std::min(items.size(), out.size()), out.begin());
  if (!mapRegionsInPlace(out.data(), out.size(), mx, my, active)) return std::nullopt;
  return out;
}

std::optional<ZoomCrop> frontZoomCrop(int32_t x1, int32_t y1, int32_t width, int32_t height, float ratio,
                                      NSCam::MSize stream) {
  // The negated test refuses a NaN ratio as well.
  if (!(ratio >= 1.0f)) return std::nullopt;
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  const float X = static_cast<float>(x1), Y = static_cast<float>(y1);
  ZoomCrop c;
  c.w = W / ratio;
  c.h = H / ratio;
  c.x = X + (W - c.w) * 0.5f;
  c.y = Y + (H - c.h) * 0.5f;
  if (stream.w >= 1 && stream.h >= 1) {
    c.fitted = true;
    c.targetAspect = static_cast<float>(stream.w) / static_cast<float>(stream.h);
    c.currentAspect = c.w / c.h;
    // The fit only shortens one side and centres it again in the full P1 crop. A 4000x3000 crop at
    // ratio 2 is 2000x1500; for a 1920x1080 stream its height drops to 1125 and y becomes Y +
    // 937.5. currentAspect keeps the value from before the fit.
    if (std::fabs(c.targetAspect - c.currentAspect) > 0.01f) {
      if (c.currentAspect > c.targetAspect) {
        c.w = c.targetAspect * c.h;
        c.x = X + (W - c.w) * 0.5f;
      } else {
        c.h = c.w / c.targetAspect;
        c.y = Y + (H - c.h) * 0.5f;
      }
    }
  }
  return c;
}

}  // namespace tolp
