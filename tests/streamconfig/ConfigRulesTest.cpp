// SPDX-License-Identifier: Apache-2.0
// The pure decisions of stream configuration, as tables of cases.
#include <gtest/gtest.h>

#include "TolpConfigRules.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {
namespace {

using NSCam::IMetadata;

// Calls the stateless decision helpers directly with literal inputs or small metadata objects and
// compares what they return; no plug-in or fixture takes part. Helpers that read metadata are also
// given a null pointer, which must end in the same result as a missing tag. The tables place rows
// on both sides of a limit, such as 119, 120 and 121 fps, so a threshold that moves by one fails a
// row. Loops attach the case's values to the failure, because one expectation serves the whole
// table.
TEST(ConfigRulesTest, CamTypeCodeOfEveryWorkType) {
  struct Case {
    std::optional<uint8_t> workType;
    uint32_t code;
  };
  // An absent work type is coded like work type 0 and gives 1, while a present but unlisted one,
  // such as 5 or 255, gives 0. The two defaults must stay apart.
  const Case cases[] = {
      {std::nullopt, 1}, {0, 1}, {10, 2}, {25, 3}, {26, 4}, {27, 5},  {11, 6},
      {33, 7},           {5, 0}, {34, 0}, {1, 0},  {29, 0}, {255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workType ? std::to_string(*c.workType) : "absent");
    EXPECT_EQ(camTypeCode(c.workType), c.code);
  }
}

TEST(ConfigRulesTest, UniquePhysicalIdsKeepStreamOrderAndDropNone) {
  auto streams = [](std::initializer_list<int32_t> ids) {
    std::vector<mcam::Stream> out;
    for (int32_t id : ids) {
      mcam::Stream s;
      s.physicalCameraId = id;
      out.push_back(s);
    }
    return out;
  };
  EXPECT_EQ(uniquePhysicalIds(streams({-1, 4, 4, 5})), (std::vector<int32_t>{4, 5}));
  // Id 0 is a real sensor and stays; only negative ids are dropped. The first occurrence fixes the
  // place, so 5 stays ahead of 0 and the result is not sorted.
  EXPECT_EQ(uniquePhysicalIds(streams({5, 0, 5, -3, 0})), (std::vector<int32_t>{5, 0}));
  EXPECT_TRUE(uniquePhysicalIds(streams({-1, -1})).empty());
  EXPECT_TRUE(uniquePhysicalIds({}).empty());
}

TEST(ConfigRulesTest, FaceDetectStrategy) {
  struct Case {
    bool secure;
    int32_t force;
    uint8_t strategy;
  };
  // Strategy 1 needs a camera that is not secure and a force value of zero or less: 7 forces just
  // as 1 does, while -1 does not.
  const Case cases[] = {{false, 0, 1}, {true, 0, 0}, {false, 1, 0}, {false, 7, 0}, {true, 1, 0}, {false, -1, 1}};
  for (const Case& c : cases) EXPECT_EQ(faceDetectStrategy(c.secure, c.force), c.strategy) << c.secure << c.force;
}

TEST(ConfigRulesTest, BokehSessionIdFallsBackToTheAlternativeTagThenMinusOne) {
  IMetadata both, altOnly, none;
  meta::set<int32_t>(&both, TAG_BOKEH_SESSION_ID, 3);
  meta::set<int32_t>(&both, TAG_BOKEH_SESSION_ID_ALT, 7);
  meta::set<int32_t>(&altOnly, TAG_BOKEH_SESSION_ID_ALT, 7);
  // With both tags present the main one wins, so 3 hides the alternative 7.
  EXPECT_EQ(bokehSessionId(&both), 3);
  EXPECT_EQ(bokehSessionId(&altOnly), 7);
  EXPECT_EQ(bokehSessionId(&none), -1);
  EXPECT_EQ(bokehSessionId(nullptr), -1);
}

TEST(ConfigRulesTest, AiShutterModes) {
  for (int32_t mode : {3, 12, 51, 69}) EXPECT_TRUE(aiShutterMode(mode)) << mode;
  for (int32_t mode : {0, 1, 50, 52, 68, -1}) EXPECT_FALSE(aiShutterMode(mode)) << mode;
}

TEST(ConfigRulesTest, CaptureHints) {
  using V = std::vector<int32_t>;
  EXPECT_EQ(messagingAppCaptureHint(640, 480), (V{2, 1280, 960}));
  EXPECT_EQ(messagingAppCaptureHint(640, 360), (V{2}));
  EXPECT_EQ(messagingAppCaptureHint(320, 240), (V{2, 1280, 960}));
  // A height of 0 has no aspect ratio; the answer is the bare hint, as for a ratio that does not
  // match.
  EXPECT_EQ(messagingAppCaptureHint(640, 0), (V{2}));

  EXPECT_EQ(generalCaptureHint(4000, 3000), std::nullopt);  // wider than 2559
  EXPECT_EQ(generalCaptureHint(2560, 1920), std::nullopt);
  // 2559x1439 passes the width limit, but its ratio of about 1.7783 is not taken as 16:9 (1.7778),
  // so no size follows the leading 2.
  EXPECT_EQ(generalCaptureHint(2559, 1439), (V{2}));
  EXPECT_EQ(generalCaptureHint(1920, 1080), (V{2, 2560, 1440}));
  EXPECT_EQ(generalCaptureHint(1440, 1080), (V{2, 2560, 1920}));
  EXPECT_EQ(generalCaptureHint(1080, 1080), (V{2}));
  EXPECT_EQ(generalCaptureHint(1920, 0), (V{2}));
}

TEST(ConfigRulesTest, SquareHighFrameRateRule) {
  struct Case {
    std::optional<int32_t> selector;
    int32_t fps;
    int32_t mode;
    bool applies;
  };
  // All three conditions are equalities: 121 fps fails just as 119 does, and an absent selector
  // never matches.
  const Case cases[] = {
      {3, 120, 35, true},
      {3, 119, 35, false},
      {3, 121, 35, false},
      {2, 120, 35, false},
      {std::nullopt, 120, 35, false},
      {3, 120, 34, false},
  };
  for (const Case& c : cases) EXPECT_EQ(squareHfrRule(c.selector, c.fps, c.mode), c.applies) << c.fps << " " << c.mode;
}

TEST(ConfigRulesTest, EisMarginsAreComputedInFloat) {
  IMetadata both, horizontalOnly, verticalOnly;
  meta::set<float>(&both, TAG_EIS_RATIO_H, 0.8f);
  meta::set<float>(&both, TAG_EIS_RATIO_V, 0.9f);
  meta::set<float>(&horizontalOnly, TAG_EIS_RATIO_H, 0.8f);
  meta::set<float>(&verticalOnly, TAG_EIS_RATIO_V, 0.9f);

  const auto m = eisMarginRatio(&both);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->horizontal, 1.0f - 0.8f);
  EXPECT_EQ(m->vertical, 1.0f - 0.9f);
  EXPECT_NE(m->horizontal, 0.2f);  // single-precision rounding is kept, not tidied away

  // Kept on purpose: without a vertical ratio the vertical margin is 1, a
  // margin the request path keeps from collapsing its regions.
  const auto h = eisMarginRatio(&horizontalOnly);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->horizontal, 1.0f - 0.8f);
  EXPECT_EQ(h->vertical, 1.0f);

  // The horizontal ratio is required: a vertical one alone yields no margins at all, not a pair
  // with a default.
  EXPECT_FALSE(eisMarginRatio(&verticalOnly));
  EXPECT_FALSE(eisMarginRatio(nullptr));
}

TEST(ConfigRulesTest, P1LimitTo4K) {
  struct Case {
    int32_t fps, sensorW, sensorH, userW, userH;
    int32_t outW, outH;
    bool changed;
  };
  // A limited size gets width 3840 and a height scaled in halves, then doubled, which keeps it
  // even: 5762 * 3840 / 7680 / 2 = 1440.5, rounded to 1441, gives 2882. The limit starts at 100
  // fps. The last row shows that a width above 3840 is not enough: 4096x3072 on an 8192x6144
  // sensor is left alone.
  const Case cases[] = {
      {120, 8192, 6144, 8192, 6144, 3840, 2880, true},
      {120, 8160, 6120, 8160, 6120, 3840, 2880, true},
      {100, 8000, 6000, 8000, 4500, 3840, 2160, true},
      {100, 7680, 5760, 7680, 5762, 3840, 2882, true},  // 1440.5 rounds away from zero
      {100, 5000, 3750, 5000, 3751, 3840, 2880, true},  // 1440.38 rounds down
      {99, 8192, 6144, 8192, 6144, 8192, 6144, false},
      {60, 8192, 6144, 8192, 6144, 8192, 6144, false},
      {120, 3840, 2160, 3840, 2160, 3840, 2160, false},
      {120, 8192, 6144, 4096, 3072, 4096, 3072, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps " + std::to_string(c.userW) + "x" + std::to_string(c.userH));
    const P1Size p = limitP1To4K(c.fps, c.sensorW, c.sensorH, c.userW, c.userH);
    EXPECT_EQ(p.width, c.outW);
    EXPECT_EQ(p.height, c.outH);
    EXPECT_EQ(p.changed, c.changed);
  }
}

TEST(ConfigRulesTest, P1RaiseToSensorNeedsBothSidesSmaller) {
  const P1Size raised = raiseP1ToSensor(8192, 6144, 3840, 2160);
  EXPECT_EQ(raised.width, 8192);
  EXPECT_EQ(raised.height, 6144);
  EXPECT_TRUE(raised.changed);
  const P1Size kept = raiseP1ToSensor(8192, 6144, 8192, 2160);
  EXPECT_EQ(kept.width, 8192);
  EXPECT_EQ(kept.height, 2160);
  EXPECT_FALSE(kept.changed);
  // An equal side does not count as smaller, so a matching height blocks the raise just as the
  // matching width does above.
  EXPECT_FALSE(raiseP1ToSensor(8192, 6144, 3840, 6144).changed);
}

}  // namespace
}  // namespace tolp
