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

// Calls the runtime's stream steps directly on the fixture's streams and session. The steps write
// their results into the session or the streams, so a test that runs a step twice clears what the
// first run left wherever it could be mistaken for the second result.
class CaptureStreamTest : public StreamConfigTest {
 protected:
  // Empty when no hint was written, so an empty result means the step left the session without
  // one.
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
  // The app's own hint turns 640x480 into 1280x960. The 640x360 stream below gets the leading 2
  // without any size, which is not the same as no hint at all.
  EXPECT_EQ(hint(), (Hint{2, 1280, 960}));

  streams.streams.clear();
  session().clear();
  addStream(640, 360);
  captureConfig();
  EXPECT_EQ(hint(), (Hint{2}));

  // Any other name takes the general branch.
  hostplatform::seedEvent("APP_NAME", "Whatsapp2");
  // The name has to match in full. With one character more, the same 640x480 stream gets 2560x1920
  // from the general branch.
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

  // The ordinary 1920x1080 stream is still in the list, so the hint that now appears comes from
  // the square stream together with the session settings.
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

  // The session isn't cleared here: the new hint has to replace the square one, not be added to
  // it.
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
    // Starts each try from an empty session, so a mode found afterwards was written by this call.
    session().clear();
    hostplatform::seedEvent("APP_TYPE", app);
    rt().updateEisEnable(&session());
    return meta::has(&session(), ANDROID_CONTROL_VIDEO_STABILIZATION_MODE);
  };
  hostplatform::setProperty("ro.zelu.os.version", "ZeluOS 14.0");
  EXPECT_TRUE(eisWritten("com.tencent.mm"));
  // The default 9 can't be mistaken for the written 0, which means off.
  EXPECT_EQ(meta::get<uint8_t>(&session(), ANDROID_CONTROL_VIDEO_STABILIZATION_MODE, 9), 0);
  EXPECT_FALSE(eisWritten("com.ss.android.ugc.aweme"));  // the policy exempts it
  // An unset version behaves like "default": the mode isn't touched, even for an app that had it
  // switched off above.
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

TEST_F(CaptureStreamTest, HighFrameRateUsecaseRule) {
  addStream(1920, 1080, -1, 17, 1);
  addStream(1920, 1080, -1, 34, 1);
  meta::set<int32_t>(&session(), TAG_CURRENT_UI_MODE, 51);
  meta::setAll<int32_t>(&session(), MTK_CONTROL_AE_TARGET_FPS_RANGE, {30, 60});
  rt().updateStreamUsecase(&streams);
  // The limit is exclusive: a top rate of 60 changes nothing, while 61 sets the usecase of the
  // first stream to 0 and leaves the second at 1.
  EXPECT_EQ(streams.streams[0].usecase, 1);
  meta::setAll<int32_t>(&session(), MTK_CONTROL_AE_TARGET_FPS_RANGE, {30, 61});
  rt().updateStreamUsecase(&streams);
  EXPECT_EQ(streams.streams[0].usecase, 0);
  EXPECT_EQ(streams.streams[1].usecase, 1);
  // Has no expectation of its own; a null stream list just has to come back without a crash.
  rt().updateStreamUsecase(nullptr);
}

TEST_F(CaptureStreamTest, EisMarginsAndActiveSizes) {
  NSCam::IMetadata& s0 = staticMeta(0, 0);
  meta::set(&s0, TAG_SENSOR_ACTIVE_ARRAY_REGION, NSCam::MRect(0, 0, 4000, 3000));
  staticMeta(2, 1);  // no active array: no size
  // Sensor 9 has no metadata set up in this test and sensor 2 has no active array; neither may
  // disturb the size of sensor 0.
  std::vector<uint32_t> members{0, 2, 9};
  meta::set<float>(&session(), TAG_EIS_RATIO_H, 0.8f);
  meta::set<float>(&session(), TAG_EIS_RATIO_V, 0.9f);
  rt().updateConfigInfoForAEAFRegion(&streams, members);
  auto g = rt().eisRegionGeometry(0);
  // Written as the same float subtraction the margin stands for, because 1.0f - 0.8f isn't exactly
  // 0.2f and the comparison is exact.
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
  // Sensor 2 is used because it has no size so far; sensor 0 would still show its first one. It
  // now has an active array, so the absent size can be put down to the missing ratio.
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
