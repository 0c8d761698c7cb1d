// SPDX-License-Identifier: Apache-2.0
// The request pass's arithmetic and decisions, as tables of cases.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "TolpRequestRules.h"

namespace tolp {
namespace {

// Calls the request pass's rule functions directly and compares what they return with values
// worked out by hand, without a camera, a store or metadata. Most tests hold a local table of
// cases and run one loop over it, with a trace naming the case so that a failure can be found.
// Optional results stand for "write nothing", so the loops check for presence before they look at
// the content. The functions keep no state: where one depends on an earlier call, as the max-fps
// report does, the test passes the previous value in. The two constants are the ends at which the
// float conversions and region maths saturate.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(RequestRules, AppFpsLimit) {
  struct Case {
    int32_t currentMax, limit;
    bool hint;
    std::optional<FpsRange> range;
  };
  const Case cases[] = {
      {30, 20, true, FpsRange{5, 20}},
      {0, 20, true, FpsRange{5, 20}},  // no range in the request
      {20, 20, true, std::nullopt},
      {15, 20, true, std::nullopt},
      {-1, 10, true, FpsRange{5, 10}},
      {30, 25, true, FpsRange{5, 25}},
      {30, 5, true, FpsRange{5, 5}},
      // Below 5 the minimum follows the limit, so it never passes the maximum.
      {30, 3, true, FpsRange{3, 3}},
      {30, 2, true, FpsRange{2, 2}},
      {30, 1, false, std::nullopt},
      {30, 26, false, std::nullopt},
      {30, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "max " << c.currentMax << " limit " << c.limit);
    const AppFpsLimit got = appFpsLimit(c.currentMax, c.limit);
    EXPECT_EQ(got.writeHint, c.hint);
    ASSERT_EQ(got.range.has_value(), c.range.has_value());
    if (c.range) {
      EXPECT_EQ(got.range->min, c.range->min);
      EXPECT_EQ(got.range->max, c.range->max);
      EXPECT_LE(got.range->min, got.range->max);
    }
  }
}

// The 25 cap lowers the maximum to 25, and is refused if 25 lies outside the range: 30-60 starts
// above it and 10-20 ends below it. The 100 cap then looks at the result of that step and applies
// only to a fixed range, where minimum equals maximum. So 25-30 with both caps becomes 25-25 and
// then 100-100, while 20-30 stops at 20-25.
TEST(RequestRules, AntiBandingCaps) {
  using R = AntiBanding::Rule25;
  struct Case {
    FpsRange in;
    bool cap25, cap100;
    R rule25;
    bool applied100, rewrite;
    FpsRange out;
  };
  const Case cases[] = {
      {{15, 30}, true, false, R::Applied, false, true, {15, 25}},
      {{30, 60}, true, false, R::Refused, false, false, {30, 60}},
      {{10, 20}, true, false, R::Refused, false, false, {10, 20}},
      {{25, 25}, true, false, R::Applied, false, true, {25, 25}},  // rewritten although unchanged
      {{25, 30}, true, true, R::Applied, true, true, {100, 100}},
      {{30, 30}, false, true, R::Off, true, true, {100, 100}},
      {{20, 30}, true, true, R::Applied, false, true, {20, 25}},
      {{15, 30}, false, false, R::Off, false, false, {15, 30}},
      {{15, 30}, false, true, R::Off, false, false, {15, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.in.min << ", " << c.in.max << ") 25:" << c.cap25
                                    << " 100:" << c.cap100);
    const AntiBanding got = antiBandingCaps(c.in, c.cap25, c.cap100);
    EXPECT_EQ(got.rule25, c.rule25);
    EXPECT_EQ(got.applied100, c.applied100);
    // rewrite() is true when either cap was applied, even if the numbers stay the same, so it
    // can't be replaced by comparing the ranges.
    EXPECT_EQ(got.rewrite(), c.rewrite);
    EXPECT_EQ(got.range.min, c.out.min);
    EXPECT_EQ(got.range.max, c.out.max);
  }
}

TEST(RequestRules, MaxFpsReportOverFourRequests) {
  // The maxima 30, 30, 25, 30 with the service there: the first is only
  // remembered, the second is no change, then two reports.
  int32_t last = 0;
  std::vector<std::string> payloads;
  for (int32_t max : {30, 30, 25, 30}) {
    const MaxFpsReport r = maxFpsReport(last, max, true);
    if (r.payload) payloads.push_back(*r.payload);
    last = r.newLastMax;
  }
  EXPECT_EQ(payloads,
            (std::vector<std::string>{"&c_pre_max_fps_tp:30&c_max_fps_tp:25", "&c_pre_max_fps_tp:25&c_max_fps_tp:30"}));
  EXPECT_EQ(last, 30);
}

TEST(RequestRules, MaxFpsReportDecision) {
  struct Case {
    int32_t last, max;
    bool service;
    int32_t newLast;
    const char* payload;  // null: no report
  };
  const Case cases[] = {
      {0, 30, true, 30, nullptr},
      {30, 30, true, 30, nullptr},
      {30, 25, true, 25, "&c_pre_max_fps_tp:30&c_max_fps_tp:25"},
      {30, 25, false, 30, nullptr},  // without the service nothing moves
      {0, 30, false, 0, nullptr},
      {25, 100, true, 100, "&c_pre_max_fps_tp:25&c_max_fps_tp:100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.last << " -> " << c.max << " service " << c.service);
    const MaxFpsReport r = maxFpsReport(c.last, c.max, c.service);
    EXPECT_EQ(r.newLastMax, c.newLast);
    ASSERT_EQ(r.payload.has_value(), c.payload != nullptr);
    if (c.payload) {
      EXPECT_EQ(*r.payload, c.payload);
    }
  }
}

TEST(RequestRules, SfrLevel) {
  struct Case {
    bool enable;
    std::optional<std::vector<float>> source;
    int32_t level;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {true, std::nullopt, 0},
      {false, std::nullopt, 255},
      {true, std::vector<float>{0, 0, 0, 0.125f}, 13},  // 12.5 rounds away from zero
      {false, std::vector<float>{0, 0, 0, -0.125f}, -13},
      {true, std::vector<float>{0, 0, 0, 0.145f}, 14},  // 0.145f * 100.0 is 14.4999...
      {true, std::vector<float>{9, 9, 9, 0.5f, 7}, 50},
      {false, std::vector<float>{1, 2, 3}, 0},  // a missing item 3 counts as 0
      {false, std::vector<float>{}, 0},
      {true, std::vector<float>{0, 0, 0, nan}, 0},
      {true, std::vector<float>{0, 0, 0, 1e12f}, kMax},
      {true, std::vector<float>{0, 0, 0, -1e12f}, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "enable " << c.enable << " items "
                                    << (c.source ? static_cast<int>(c.source->size()) : -1));
    // An absent source goes in as a null pointer and an empty one as a pointer to an empty vector.
    // The two must stay apart: with enable false the first gives 255 and the second 0.
    EXPECT_EQ(sfrLevel(c.enable, c.source ? &*c.source : nullptr), c.level);
  }
}

// The ratio is bits 5 and 6 of info, taken only when enable is above 0: 0x60 gives 3, 0x40 gives
// 2, and 0x1f has neither bit and gives 0. A negative info gives 0 as well, although -1 has both
// bits set, so the sign has to be tested before the bits.
TEST(RequestRules, IcRatio) {
  struct Case {
    int32_t info, enable, ratio;
  };
  const Case cases[] = {{0x60, 1, 3}, {0x60, -1, 0}, {0x60, 0, 0}, {0x20, 1, 1},
                        {0x7f, 5, 3}, {-1, 1, 0},    {0x40, 1, 2}, {0x1f, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.info << " enable " << c.enable);
    EXPECT_EQ(icRatio(c.info, c.enable), c.ratio);
  }
}

// A plain cast of NaN or of an out-of-range double to an integer is undefined in C++, so these
// helpers settle such input first: NaN becomes 0 and large values stop at kMax or kMin. Truncation
// goes toward zero (-1.9 to -1), rounding takes halves away from zero (-2.5 to -3).
TEST(RequestRules, FloatToIntegerConversionsAreDefined) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(truncToInt32(nan), 0);
  EXPECT_EQ(truncToInt32(3e9), kMax);
  EXPECT_EQ(truncToInt32(-3e9), kMin);
  EXPECT_EQ(truncToInt32(-1.9), -1);
  EXPECT_EQ(truncToInt32(std::numeric_limits<double>::infinity()), kMax);
  EXPECT_EQ(roundToInt32(-2.5), -3);
  EXPECT_EQ(roundToInt32(nan), 0);
}

TEST(RequestRules, RegionMarginsUsable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float mx, my;
    bool usable;
  };
  const Case cases[] = {{0.125f, 0.25f, true}, {0.0f, 0.3f, true},  {0.2f, 0.0f, true},   {0.0f, 0.0f, false},
                        {0.2f, 1.0f, false},   {1.2f, 0.1f, false}, {-0.2f, 0.1f, false}, {nan, 0.1f, false},
                        {0.1f, inf, false},    {0.999f, 0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mx << ", " << c.my);
    EXPECT_EQ(regionMarginsUsable(c.mx, c.my), c.usable);
  }
}

TEST(RequestRules, MapRegions) {
  const NSCam::MSize active(4000, 3000);
  using V = std::vector<int32_t>;
  struct Case {
    const char* what;
    V in;
    std::optional<V> out;
  };
  const Case cases[] = {
      // dx = 250, dy = 375; 0.875 * 1001 = 875.875 truncates to 875.
      {"one region", {1001, 800, 2000, 1600, 1}, V{1125, 975, 2000, 1575, 1}},
      {"two regions", {1001, 800, 2000, 1600, 1, 8, 4, 16, 8, 3}, V{1125, 975, 2000, 1575, 1, 257, 378, 264, 381, 3}},
      {"x-min 0", {0, 800, 2000, 1600, 1}, std::nullopt},
      {"x-max 0", {1001, 800, 0, 1600, 1}, std::nullopt},
      {"second region starts at 0",
       {1001, 800, 2000, 1600, 1, 0, 0, 4000, 3000, 1},
       V{1125, 975, 2000, 1575, 1, 0, 0, 4000, 3000, 1}},
      {"short: missing items are 0", {1001, 800, 2000}, V{1125, 975, 2000, 375, 0}},
      {"items past the last whole group are dropped", {1001, 800, 2000, 1600, 1, 7, 7}, V{1125, 975, 2000, 1575, 1}},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mapRegions(c.in, 0.125f, 0.25f, active), c.out);
  }
}

TEST(RequestRules, MapRegionSaturatesInsteadOfOverflowing) {
  // 1 - 1e-9 is 1 in float, so x maps to itself (saturated) plus a shift of 1.
  const int32_t in[5] = {kMax, kMin, kMax, 1, 9};
  int32_t out[5];
  // The shift is kMax * 1e-9 / 2, about 1.07, which truncates to 1. Adding it to kMax would
  // overflow, so out[0] and out[2] stay at kMax, while kMin has room and moves up by one. The
  // fifth item is copied.
  mapRegion(in, 1e-9f, 1e-9f, NSCam::MSize(kMax, kMax), out);
  EXPECT_EQ(out[0], kMax);
  EXPECT_EQ(out[1], kMin + 1);
  EXPECT_EQ(out[2], kMax);
  EXPECT_EQ(out[4], 9);
}

TEST(RequestRules, FrontZoomCrop) {
  struct Case {
    const char* what;
    int32_t x1, y1, w, h;
    float ratio;
    NSCam::MSize stream;
    std::optional<std::array<float, 4>> crop;
  };
  const Case cases[] = {
      {"16:9 stream fits the height",
       0,
       0,
       4000,
       3000,
       2.0f,
       {1920, 1080},
       std::array<float, 4>{1000, 937.5f, 2000, 1125}},
      {"offset P1 crop", 100, 50, 4000, 3000, 2.0f, {1920, 1080}, std::array<float, 4>{1100, 987.5f, 2000, 1125}},
      {"same aspect: no fit", 0, 0, 4000, 3000, 2.0f, {4000, 3000}, std::array<float, 4>{1000, 750, 2000, 1500}},
      {"portrait stream fits the width",
       0,
       0,
       4000,
       3000,
       2.0f,
       {1080, 1920},
       std::array<float, 4>{1578.125f, 750, 843.75f, 1500}},
      {"stream without a size", 0, 0, 4000, 3000, 2.0f, {0, 0}, std::array<float, 4>{1000, 750, 2000, 1500}},
      {"ratio 1", 0, 0, 4000, 3000, 1.0f, {4000, 3000}, std::array<float, 4>{0, 0, 4000, 3000}},
      {"ratio below 1: skipped", 0, 0, 4000, 3000, 0.8f, {1920, 1080}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = frontZoomCrop(c.x1, c.y1, c.w, c.h, c.ratio, c.stream);
    ASSERT_EQ(got.has_value(), c.crop.has_value());
    if (!c.crop) continue;
    EXPECT_FLOAT_EQ(got->x, (*c.crop)[0]);
    EXPECT_FLOAT_EQ(got->y, (*c.crop)[1]);
    EXPECT_FLOAT_EQ(got->w, (*c.crop)[2]);
    EXPECT_FLOAT_EQ(got->h, (*c.crop)[3]);
  }
}

}  // namespace
}  // namespace tolp
