// SPDX-License-Identifier: Apache-2.0
// Stage 3's stream-level steps: capture-size hints, platform EIS, the
// picture-in-picture reserve mode, stream usecases, EIS margins and sensor
// active sizes.
#include <gtest/gtest.h>

#include "RtParamsAccess.h"
#include "StreamConfigFixture.h"

namespace tolp {
namespace test {
namespace {

using Hint = std::vector<int32_t>;

class CaptureStreamTest : public StreamConfigTest {
 protected:
  Hint hint() { return meta::getAll<int32_t>(&session(), TAG_CAPTURE_CONFIG_INFO); }
  void captureConfig() { rt().updateCaptureConfigInfo(streams, {}); }
  // A session the square rule applies to when maxFps is 120.
  void squareSession(int32_t maxFps) {
    meta::setAll<int32_t>(&session(), MTK_CONTROL_AE_TARGET_FPS_RANGE, {30, maxFps});
    meta::set<int32_t>(&session(), TAG_CURRENT_UI_MODE, 35);
    meta::set<int32_t>(&session(), TAG_CAPTURE_CONFIG_SELECTOR, 3);
  }
};

TEST_F(CaptureStreamTest, MessagingAppHints) {
  hostplatform::seedEvent("APP_NAME", "Whatsapp");
  addStream(640, 480);
  captureConfig();
  EXPECT_EQ(hint(), (Hint{2, 1280, 960}));

  streams.streams.clear();
  session().clear();
  addStream(640, 360);
  captureConfig();
  EXPECT_EQ(hint(), (Hint{2}));

  // Any other name takes the general branch.
  hostplatform::seedEvent("APP_NAME", "Whatsapp2");
  streams.streams.clear();
  session().clear();
  addStream(640, 480);
  captureConfig();
  EXPECT_EQ(hint(), (Hint{2, 2560, 1920}));
}

TEST_F(CaptureStreamTest, MakersOwnCameraGetsOnlyTheSquareRule) {
  hostplatform::seedEvent("APP_TYPE", "zeluCamera");
  addStream(1920, 1080);
  captureConfig();
  EXPECT_TRUE(hint().empty());

  squareSession(120);
  addStream(1080, 1080);
  captureConfig();
  EXPECT_EQ(hint(), (Hint{2, 1280, 1280}));
}

TEST_F(CaptureStreamTest, GeneralBranchByWorkTypeOfTheConfiguredCamera) {
  staticMeta(0, SENSOR_WORK_TYPE_MASTER);
  staticMeta(4, SENSOR_WORK_TYPE_TELE);
  addStream(4000, 3000);  // wider than 2559: skipped
  addStream(1920, 1080);
  RtState::plant(rt()).logicalId(0);
  captureConfig();
  EXPECT_EQ(hint(), (Hint{2, 2560, 1440}));

  session().clear();
  RtState::plant(rt()).logicalId(4);
  captureConfig();
  EXPECT_TRUE(hint().empty());
}

TEST_F(CaptureStreamTest, SquareRuleNeedsExactly120Fps) {
  addStream(1080, 1080);
  addStream(1920, 1080);  // the general hint of this stream comes last before the square rule
  squareSession(120);
  captureConfig();
  EXPECT_EQ(hint(), (Hint{2, 1280, 1280}));

  squareSession(119);
  captureConfig();
  EXPECT_EQ(hint(), (Hint{2, 2560, 1440}));
}

TEST_F(CaptureStreamTest, MissingWorkTypeEndsTheWalkKeepingTheHintSoFar) {
  hostplatform::seedEvent("APP_NAME", "Whatsapp");
  staticMeta(3, -1);
  RtState::plant(rt()).logicalId(3);
  addStream(640, 480);
  addStream(1920, 1080);
  squareSession(120);
  addStream(1080, 1080);
  captureConfig();
  EXPECT_EQ(hint(), (Hint{2, 1280, 960}));
  EXPECT_TRUE(log->androidHas("sensor_worktype_entry is null"));
}

TEST_F(CaptureStreamTest, PlatformEisOffUnlessExemptOrDefaultBuild) {
  auto eisWritten = [&](const char* app) {
    session().clear();
    hostplatform::seedEvent("APP_TYPE", app);
    rt().updateEisEnable(&session());
    return meta::has(&session(), ANDROID_CONTROL_VIDEO_STABILIZATION_MODE);
  };
  hostplatform::setProperty("ro.zelu.os.version", "ZeluOS 14.0");
  EXPECT_TRUE(eisWritten("com.tencent.mm"));
  EXPECT_EQ(meta::get<uint8_t>(&session(), ANDROID_CONTROL_VIDEO_STABILIZATION_MODE, 9), 0);
  EXPECT_FALSE(eisWritten("com.ss.android.ugc.aweme"));  // the policy exempts it
  hostplatform::clearProperty("ro.zelu.os.version");
  EXPECT_FALSE(eisWritten("com.tencent.mm"));
  hostplatform::setProperty("ro.zelu.os.version", "default");
  EXPECT_FALSE(eisWritten("com.tencent.mm"));
}

TEST_F(CaptureStreamTest, PipReserveModeByAppName) {
  hostplatform::seedEvent("APP_NAME", "Whatsapp");
  rt().set3rdAppPipReserveMode(&session(), 0);
  EXPECT_EQ(meta::getAll<int32_t>(&session(), MTK_STREAMING_FEATURE_PIP_RESERVE_MODE), (Hint{1}));
  session().clear();
  hostplatform::seedEvent("APP_NAME", "Telegram");
  rt().set3rdAppPipReserveMode(&session(), 0);
  EXPECT_FALSE(meta::has(&session(), MTK_STREAMING_FEATURE_PIP_RESERVE_MODE));
}

// Only a session of UI mode 51 at 61 fps or more changes a usecase and logs
// the streams; a missing or empty mode is no mode 51.
TEST_F(CaptureStreamTest, HighFrameRateUsecaseRule) {
  enum class Mode { Absent, Empty, Set };
  const struct Case {
    Mode mode;
    int32_t uiMode, maxFps;
    int64_t usecase;
  } cases[] = {{Mode::Set, 51, 60, 1},    {Mode::Set, 51, 61, 0},   {Mode::Set, 50, 120, 1},
               {Mode::Absent, 0, 120, 1}, {Mode::Empty, 0, 120, 1}, {Mode::Set, -1, 120, 1}};
  verboseLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.mode) << "/" << c.uiMode << "/" << c.maxFps);
    streams.streams.clear();
    session().clear();
    addStream(1920, 1080, -1, 17, 1);
    addStream(1920, 1080, -1, 34, 1);
    if (c.mode == Mode::Set) meta::set<int32_t>(&session(), TAG_CURRENT_UI_MODE, c.uiMode);
    if (c.mode == Mode::Empty) session().update(TAG_CURRENT_UI_MODE, NSCam::IMetadata::IEntry(TAG_CURRENT_UI_MODE));
    meta::setAll<int32_t>(&session(), MTK_CONTROL_AE_TARGET_FPS_RANGE, {30, c.maxFps});
    (void)log->android();
    rt().updateStreamUsecase(&streams);
    EXPECT_EQ(streams.streams[0].usecase, c.usecase);
    EXPECT_EQ(streams.streams[1].usecase, 1);
    std::vector<std::string> lines;
    for (const auto& l : log->android())
      if (l.text.find("stream format") != std::string::npos) lines.push_back(l.text);
    if (c.usecase == 0) {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_NE(lines[0].find("stream format 17 size 1920/1080 usecase 0"), std::string::npos);
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
  rt().updateStreamUsecase(nullptr);
}

TEST_F(CaptureStreamTest, EisMarginsAndActiveSizes) {
  NSCam::IMetadata& s0 = staticMeta(0, 0);
  meta::set(&s0, TAG_SENSOR_ACTIVE_ARRAY_REGION, NSCam::MRect(0, 0, 4000, 3000));
  staticMeta(2, 1);  // no active array: no size
  std::vector<uint32_t> members{0, 2, 9};
  meta::set<float>(&session(), TAG_EIS_RATIO_H, 0.8f);
  meta::set<float>(&session(), TAG_EIS_RATIO_V, 0.9f);
  rt().updateConfigInfoForAEAFRegion(&streams, members);
  auto g = rt().eisRegionGeometry(0);
  EXPECT_EQ(g.marginH, 1.0f - 0.8f);
  EXPECT_EQ(g.marginV, 1.0f - 0.9f);
  ASSERT_TRUE(g.hasActiveSize);
  EXPECT_EQ(g.activeSize, NSCam::MSize(4000, 3000));
  EXPECT_FALSE(rt().eisRegionGeometry(2).hasActiveSize);

  // Kept on purpose: only the horizontal ratio gives a vertical margin of 1,
  // and a sensor keeps its first active size.
  session().remove(TAG_EIS_RATIO_V);
  meta::set(&s0, TAG_SENSOR_ACTIVE_ARRAY_REGION, NSCam::MRect(8, 8, 3000, 2000));
  rt().updateConfigInfoForAEAFRegion(&streams, members);
  g = rt().eisRegionGeometry(0);
  EXPECT_EQ(g.marginH, 1.0f - 0.8f);
  EXPECT_EQ(g.marginV, 1.0f);
  EXPECT_EQ(g.activeSize, NSCam::MSize(4000, 3000));

  // Without the horizontal ratio the margins drop to 0 and no size is read.
  session().clear();
  NSCam::IMetadata& s2 = staticMeta(2, 1);
  meta::set(&s2, TAG_SENSOR_ACTIVE_ARRAY_REGION, NSCam::MRect(0, 0, 100, 100));
  rt().updateConfigInfoForAEAFRegion(&streams, members);
  g = rt().eisRegionGeometry(2);
  EXPECT_EQ(g.marginH, 0.0f);
  EXPECT_EQ(g.marginV, 0.0f);
  EXPECT_FALSE(g.hasActiveSize);
}

}  // namespace
}  // namespace test
}  // namespace tolp
