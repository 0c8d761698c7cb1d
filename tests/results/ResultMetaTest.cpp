// SPDX-License-Identifier: Apache-2.0
// The maker's values added to every partial: zoom-done, and for the logical
// camera EIS debug data, the GC1 test, remosaic calibration data, view
// angles and the sensor sample; for a physical camera the PD layout.
#include <hostplatform/Sensors.h>

#include <cstring>

#include "ResultFixture.h"
#include "RtParamsAccess.h"

namespace tolp {
namespace {

using test::put;

class ResultMetaTest : public test::ResultTest {
 protected:
  void SetUp() override {
    ResultTest::SetUp();
    meta::setAll(&logicalStatic, TAG_SENSOR_NAME, std::vector<uint8_t>(kSensor, kSensor + sizeof kSensor - 1));
    put<int32_t>(logicalStatic, TAG_REMOSAIC_TYPE, {1});
    put<float>(logicalStatic, ANDROID_SENSOR_INFO_PHYSICAL_SIZE, {6.4f, 4.8f});
    put<float>(logicalStatic, ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS, {5.0f});
    rt->storeStaticMeta(3, &logicalStatic);
    RtState::plant(*rt).logicalId(3);
  }
  size_t commands(uint32_t cmd) {
    size_t n = 0;
    for (const auto& c : hostplatform::sensorCommands()) n += c.cmd == cmd;
    return n;
  }
  static constexpr char kSensor[] = "S5KHP9_QM7101";
  NSCam::IMetadata logicalStatic;
};

TEST_F(ResultMetaTest, EisDebugRecordIsSplit) {
  NSCam::Feature::DebugInfo info;
  auto* bytes = reinterpret_cast<uint8_t*>(&info);
  // The pattern repeats every 256 bytes and 2160 is not a multiple of 256, so the two parts start
  // differently: byte 0 is 3 and byte 2160 is 19. A video part copied from the wrong place would
  // be noticed.
  for (size_t i = 0; i < sizeof info; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  hostplatform::setEisDebugInfo(info);
  NSCam::IMetadata app;
  rt->updatePartialMeta(1, &app, nullptr, -1);
  NSCam::IMetadata::Memory frame, video;
  ASSERT_TRUE(meta::tryGet(&app, TAG_EIS_FRAME_DEBUG_DATA, frame));
  ASSERT_TRUE(meta::tryGet(&app, TAG_EIS_VIDEO_DEBUG_DATA, video));
  ASSERT_EQ(frame.size(), 2160u);
  ASSERT_EQ(video.size(), 44u);
  EXPECT_EQ(std::memcmp(frame.array(), bytes, 2160), 0);
  EXPECT_EQ(std::memcmp(video.array(), bytes + 2160, 44), 0);

  NSCam::IMetadata physical;
  rt->updatePartialMeta(1, &physical, nullptr, 0);
  // The debug record is still set at this point, so it is the camera id that keeps the tag away.
  EXPECT_FALSE(meta::has(&physical, TAG_EIS_FRAME_DEBUG_DATA));

  hostplatform::clearEisDebugInfo();
  NSCam::IMetadata none;
  rt->updatePartialMeta(2, &none, nullptr, -1);
  EXPECT_FALSE(meta::has(&none, TAG_EIS_FRAME_DEBUG_DATA));
  EXPECT_FALSE(meta::has(&none, TAG_EIS_VIDEO_DEBUG_DATA));
}

// The test is queried only for frame numbers above 60, for logical and physical cameras alike:
// frame 60 makes no call and logs the result as null, frame 61 makes one.
TEST_F(ResultMetaTest, Gc1TestAfterFrame60) {
  hostplatform::setGc1TestResult(7);
  for (int32_t camId : {-1, 0}) {
    SCOPED_TRACE(camId);
    // Puts the call count back to 0 for the second camera; the result has to be set again after
    // it.
    hostplatform::resetPreIsp();
    hostplatform::setGc1TestResult(7);
    NSCam::IMetadata at60, at61;
    clearLines();
    rt->updatePartialMeta(60, &at60, nullptr, camId);
    EXPECT_EQ(hostplatform::gc1TestCalls(), 0);
    EXPECT_EQ(lines("ZELU_FEEDBACK_GC1CRCTOOLINGTEST is null --- ZeluParameterUpdater").size(), 1u);
    rt->updatePartialMeta(61, &at61, nullptr, camId);
    EXPECT_EQ(hostplatform::gc1TestCalls(), 1);
    EXPECT_EQ(lines("query gc1crResult test:7 --- ZeluParameterUpdater").size(), 1u);
  }
}

TEST_F(ResultMetaTest, RemosaicCalibrationOnlyForModesOneAndThree) {
  for (int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    hostplatform::resetSensorList();
    NSCam::IMetadata app;
    put<int32_t>(app, TAG_REMOSAIC_MODE, {mode});
    rt->updatePartialMeta(5, &app, nullptr, -1);
    const bool fetched = mode == 1 || mode == 3;
    EXPECT_EQ(commands(NSCam::SENSOR_CMD_GET_REMOSAIC_OTP_DATA), fetched ? 1u : 0u);
    NSCam::IMetadata::Memory otp;
    EXPECT_EQ(meta::tryGet(&app, ZELU_PARAMETER_REMOSAICOTPDATA, otp), fetched);
    if (fetched) {
      // The sample device's calibration file of camera 3's master sensor.
      EXPECT_EQ(otp.size(), 9216u);
      const auto calls = hostplatform::sensorCommands();
      EXPECT_EQ(calls.back().index, 3);
      // The buffer asked for is two bytes larger than the 9216 bytes that end up in the tag.
      EXPECT_EQ(calls.back().arg3Value, 9218u);
    }
    // View angles whatever the mode.
    EXPECT_NEAR(meta::get<float>(&app, TAG_HORIZONTAL_VIEW_ANGLE, 0), 65.24f, 0.01f);
    EXPECT_NEAR(meta::get<float>(&app, TAG_VERTICAL_VIEW_ANGLE, 0), 51.28f, 0.01f);
  }
  // Every sensor handle opened during the loop has been given back.
  EXPECT_EQ(hostplatform::sensorHandleStats().live, 0);
}

TEST_F(ResultMetaTest, SensorNameMissingFromTheTable) {
  meta::setAll<uint8_t>(&logicalStatic, TAG_SENSOR_NAME, {'N', 'O', 'N', 'E'});
  NSCam::IMetadata app;
  put<int32_t>(app, TAG_REMOSAIC_MODE, {1});
  rt->updatePartialMeta(5, &app, nullptr, -1);
  EXPECT_EQ(lines("please check sensorName NONE SWREMOSAIC_OTP_BUFFER_SIZE").size(), 1u);
  EXPECT_EQ(commands(NSCam::SENSOR_CMD_GET_REMOSAIC_OTP_DATA), 0u);
  // Looking up an unknown name must not add it to the shared table, as operator[] on a map would.
  EXPECT_EQ(SWREMOSAIC_OTP_BUFFER_SIZE.count("NONE"), 0u);

  // Without a remosaic type the step is skipped altogether.
  logicalStatic.remove(TAG_REMOSAIC_TYPE);
  NSCam::IMetadata again;
  put<int32_t>(again, TAG_REMOSAIC_MODE, {1});
  clearLines();
  rt->updatePartialMeta(6, &again, nullptr, -1);
  EXPECT_TRUE(lines("please check sensorName").empty());
}

TEST_F(ResultMetaTest, ViewAnglesNeedSizeAndFocalLength) {
  NSCam::IMetadata first;
  rt->updatePartialMeta(1, &first, nullptr, -1);
  ASSERT_TRUE(meta::has(&first, TAG_HORIZONTAL_VIEW_ANGLE));
  const float kept = RtState::zoom(*rt).horizontalViewAngle;

  struct Case {
    const char* name;
    std::vector<float> size, focal;
  };
  const Case cases[] = {{"no focal length", {6.4f, 4.8f}, {}},
                        {"one size item", {6.4f}, {5.0f}},
                        {"zero focal length", {6.4f, 4.8f}, {0.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logicalStatic.remove(ANDROID_SENSOR_INFO_PHYSICAL_SIZE);
    logicalStatic.remove(ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS);
    if (!c.size.empty()) meta::setAll(&logicalStatic, ANDROID_SENSOR_INFO_PHYSICAL_SIZE, c.size);
    if (!c.focal.empty()) meta::setAll(&logicalStatic, ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS, c.focal);
    NSCam::IMetadata app;
    rt->updatePartialMeta(2, &app, nullptr, -1);
    EXPECT_FALSE(meta::has(&app, TAG_HORIZONTAL_VIEW_ANGLE));
    EXPECT_FALSE(meta::has(&app, TAG_VERTICAL_VIEW_ANGLE));
    EXPECT_EQ(RtState::zoom(*rt).horizontalViewAngle, kept);
  }
  // Without the logical camera's static metadata: no angles, nothing fails.
  RtState::plant(*rt).logicalId(9);
  NSCam::IMetadata app;
  rt->updatePartialMeta(3, &app, nullptr, -1);
  EXPECT_FALSE(meta::has(&app, TAG_HORIZONTAL_VIEW_ANGLE));
}

TEST_F(ResultMetaTest, SensorSampleSumOnlyWithAProvider) {
  NSCam::IMetadata closed;
  rt->updatePartialMeta(1, &closed, nullptr, -1);
  EXPECT_FALSE(meta::has(&closed, TAG_SENSOR_SAMPLE_SUM));

  auto provider = NSCam::Utils::SensorProvider::createInstance("tolp");
  ASSERT_TRUE(provider);
  provider->enableSensor(NSCam::Utils::SENSOR_TYPE_ACCELERATION, 33);
  hostplatform::setSensorSample(0, {0.5f, 9.25f, 0.125f, 100.0f});
  RtState::plant(*rt).sensorProvider(provider);
  NSCam::IMetadata open;
  rt->updatePartialMeta(2, &open, nullptr, -1);
  EXPECT_EQ(meta::get<float>(&open, TAG_SENSOR_SAMPLE_SUM, -1), 9.875f);

  NSCam::IMetadata physical;
  rt->updatePartialMeta(3, &physical, nullptr, 0);
  EXPECT_FALSE(meta::has(&physical, TAG_SENSOR_SAMPLE_SUM));
}

TEST_F(ResultMetaTest, ZoomDoneCountsEqualTargetRatiosOfEveryCamera) {
  const auto partial = [&](std::optional<float> ratio, int32_t camId) {
    NSCam::IMetadata app;
    if (ratio) put<float>(app, MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO, {*ratio});
    rt->updatePartialMeta(10, &app, nullptr, camId);
    return meta::get<int32_t>(&app, TAG_ZOOM_DONE, -1);
  };
  EXPECT_EQ(partial(1.0f, -1), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(partial(2.0f, i % 2 ? 0 : -1), 0) << i;
    EXPECT_EQ(RtState::zoom(*rt).targetRatioCount, i);
    if (i == 3) {
      EXPECT_EQ(partial(std::nullopt, -1), -1);  // neither resets nor advances
    }
  }
  EXPECT_EQ(lines("no tag: MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO").size(), 1u);
  EXPECT_EQ(partial(2.0f, -1), 1);  // the seventh
  EXPECT_EQ(lines("targetRatio 2.000000 LasttargetRatio 2.000000 Count 6").size(), 1u);
  EXPECT_EQ(partial(2.0f, 0), 1);
  EXPECT_EQ(partial(1.5f, -1), 0);
  EXPECT_EQ(RtState::zoom(*rt).targetRatioCount, 0);
}

// Whether the layout is fetched depends on buffer type and compensation together: type 1 is
// fetched with compensation 0 but not with 1, type 2 is fetched with 1, and type 3 is not fetched.
// A missing compensation is logged but does not stop type 18, while a missing type stops the
// fetch.
TEST_F(ResultMetaTest, PhysicalCameraPdLayoutByBufferType) {
  struct Case {
    std::optional<int32_t> type, comp;
    bool fetched;
    const char* error;
  };
  const Case cases[] = {
      {1, 0, true, nullptr},
      {1, 1, false, nullptr},
      {2, 1, true, nullptr},
      {3, 0, false, nullptr},
      {18, std::nullopt, true, "preview Get Meta :COM_ZELU_ISPDCOMPENSATION Error"},
      {std::nullopt, 0, false, "preview Get Meta :COM_ZELU_PDBUFFERTYPE Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.value_or(-1) * 10 + c.comp.value_or(-1));
    hostplatform::resetSensorList();
    NSCam::IMetadata physStatic;
    if (c.type) put<int32_t>(physStatic, COM_ZELU_PDBUFFERTYPE, {*c.type});
    if (c.comp) put<int32_t>(physStatic, COM_ZELU_ISPDCOMPENSATION, {*c.comp});
    rt->storeStaticMeta(0, &physStatic);
    NSCam::IMetadata app, hal;
    // The HAL part names the sensor whose static metadata is looked up, here the one just stored
    // under 0.
    put<int32_t>(hal, TAG_HAL_SENSOR_ID, {0});
    clearLines();
    rt->updatePartialMeta(12, &app, &hal, 0);
    EXPECT_EQ(commands(NSCam::SENSOR_CMD_GET_PDAF_CAPACITY), c.fetched ? 1u : 0u);
    EXPECT_EQ(meta::has(&app, TAG_PDAF_INFO), c.fetched);
    if (c.error) {
      EXPECT_EQ(lines(c.error).size(), 1u);
    }
  }
  // A sensor without static metadata, or no HAL part: nothing is asked.
  hostplatform::resetSensorList();
  NSCam::IMetadata app, hal;
  put<int32_t>(hal, TAG_HAL_SENSOR_ID, {42});
  // No static metadata is stored for sensor 42, so neither its buffer type nor its compensation
  // can be read.
  rt->updatePartialMeta(12, &app, &hal, 42);
  rt->updatePartialMeta(12, &app, nullptr, 0);
  EXPECT_TRUE(hostplatform::sensorCommands().empty());
}

}  // namespace
}  // namespace tolp
