// SPDX-License-Identifier: Apache-2.0
// Stage 3: the configured camera, its member sensors and the session
// parameter rewrites, through the dispatcher on the stand-ins.
#include <gtest/gtest.h>
#include <hostplatform/JsonResources.h>

#include "RtParamsAccess.h"
#include "StreamConfigFixture.h"

namespace tolp {
namespace test {
namespace {

using NSCam::IMetadata;

// Prepares cameras, static metadata and streams, runs the session parameter stage through
// configure(), then reads the results from the session metadata, the runtime parameters and the
// log. Descriptions and static metadata must be in place before configure(), which looks them up.
// The session metadata is one object for the whole test and can gain items with each run, so tests
// clear it before checking a fresh result. Runtime state such as the secure flag, the camera types
// and the physical ids outlives a single configuration, and several tests rely on that.
class SessionOverrideTest : public StreamConfigTest {};

TEST_F(SessionOverrideTest, MemberSensorsGetTheirCameraTypes) {
  describeCamera(10, {0, 2, 3, 4, 6, 7});
  staticMeta(10, SENSOR_WORK_TYPE_MULTICAMERA);
  staticMeta(0, SENSOR_WORK_TYPE_MASTER);
  staticMeta(2, SENSOR_WORK_TYPE_TELE);
  staticMeta(3, -1);  // no work type: counted as master
  staticMeta(4, SENSOR_WORK_TYPE_TELE5X);
  staticMeta(6, SENSOR_WORK_TYPE_DEPTH);
  // 7 has no static metadata: left out
  configure(10);
  EXPECT_EQ(RtState::logicalId(rt()), 10);
  EXPECT_EQ(camTypes(), (std::map<uint32_t, uint32_t>{{0, 1}, {2, 2}, {3, 1}, {4, 6}, {6, 0}}));
}

// Kept on purpose: the table survives a configuration whose member sensors
// are unknown, and only then.
TEST_F(SessionOverrideTest, CameraTypesKeptOnlyWithoutMemberSensors) {
  describeCamera(10, {0, 2});
  describeCamera(11, {});
  describeCamera(12, {2});
  staticMeta(10, 29);
  staticMeta(11, 29);
  staticMeta(12, 29);
  staticMeta(0, SENSOR_WORK_TYPE_MASTER);
  staticMeta(2, SENSOR_WORK_TYPE_TELE);
  configure(10);
  const auto full = camTypes();
  // Guards the comparisons below: with an empty table, "unchanged" would hold without proving
  // anything.
  ASSERT_EQ(full.size(), 2u);

  configure(11);  // the module reports no member sensors
  EXPECT_EQ(camTypes(), full);
  // Each of the two availability switches is turned off in turn; either one alone leaves the
  // members unknown and the table as it was.
  hostplatform::setCameraModuleAvailability(false, true);
  configure(12);
  EXPECT_EQ(camTypes(), full);
  hostplatform::setCameraModuleAvailability(true, false);
  configure(12);
  EXPECT_EQ(camTypes(), full);
  hostplatform::setCameraModuleAvailability(true, true);
  // With the members known again the table is replaced, not merged: sensor 0 disappears because
  // camera 12 does not have it.
  configure(12);
  EXPECT_EQ(camTypes(), (std::map<uint32_t, uint32_t>{{2, 2}}));
}

TEST_F(SessionOverrideTest, CameraWithoutWorkTypeChangesNoSessionParameter) {
  staticMeta(5, -1);
  addStream(1920, 1080);
  meta::set<int32_t>(&session(), TAG_CURRENT_UI_MODE, 51);
  const IMetadata before = session();
  configure(5);
  EXPECT_EQ(session(), before);
  EXPECT_EQ(RtState::logicalId(rt()), 5);
  EXPECT_TRUE(log->androidHas("[FrontMC]:sensor_worktype_entry is null"));
}

TEST_F(SessionOverrideTest, CameraWithoutStaticMetadataRunsEveryLaterStep) {
  hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
  addStream(1920, 1080);
  meta::set<int32_t>(&session(), TAG_CURRENT_UI_MODE, 51);
  meta::set<float>(&session(), TAG_EIS_RATIO_H, 0.8f);
  // Camera 6 has no stored static metadata at all. Unlike metadata that merely lacks a work type,
  // this does not end the stage.
  configure(6);
  // The fallback values passed to the reads here differ from the expected ones, so a tag that was
  // never written fails the check.
  EXPECT_EQ(meta::get<int64_t>(&session(), TAG_CALLBACK_RULE, -1), 19);  // capture session info
  EXPECT_EQ(meta::getAll<int32_t>(&session(), TAG_CAPTURE_CONFIG_INFO), (std::vector<int32_t>{2, 2560, 1440}));
  EXPECT_EQ(meta::get<uint8_t>(&session(), MTK_CONTROL_EXTENDED_SCENE_MODE, 9), 0);  // session params
  EXPECT_EQ(meta::get<uint8_t>(&session(), TAG_AI_SHUTTER_ENABLE, 0), 1);
  EXPECT_EQ(meta::get<uint8_t>(&session(), ANDROID_CONTROL_VIDEO_STABILIZATION_MODE, 9), 0);  // EIS
  EXPECT_FLOAT_EQ(rt().eisRegionGeometry(0).marginH, 1.0f - 0.8f);                            // margins
}

TEST_F(SessionOverrideTest, NullConfigurationStopsAfterTheCameraIsRecorded) {
  verboseLog();
  staticMeta(7, SENSOR_WORK_TYPE_MASTER);
  configure(7, false);
  EXPECT_EQ(RtState::logicalId(rt()), 7);
  std::string text;
  for (const auto& l : log->android()) text += l.text + "\n";
  EXPECT_NE(text.find("configparam.configPtr is nullptr"), std::string::npos);
  EXPECT_EQ(text.find("eis margin ratio"), std::string::npos);
}

TEST_F(SessionOverrideTest, FrontMultiCameraCollectsPhysicalIdsOnce) {
  verboseLog();
  staticMeta(20, SENSOR_WORK_TYPE_FRONTMULTICAMERA);
  for (int32_t id : {-1, 4, 4, 5}) addStream(1920, 1080, id);
  configure(20);
  EXPECT_EQ(configPhysicalIds(), (std::vector<int32_t>{4, 5}));
  // Four streams must lead to two lines, matching the two ids kept: -1 and the second 4 add none.
  int lines = 0;
  for (const auto& l : log->android())
    if (l.text.find("[FrontMC]: mConfigPhysicalId is") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 2);

  // Kept on purpose: another camera leaves the front multi-camera's ids.
  staticMeta(0, SENSOR_WORK_TYPE_MASTER);
  configure(0);
  EXPECT_EQ(configPhysicalIds(), (std::vector<int32_t>{4, 5}));

  // A front multi-camera without a configuration empties them.
  configure(20, false);
  // Unlike the switch to another camera above, this run clears the ids even though it has no
  // streams to read.
  EXPECT_TRUE(configPhysicalIds().empty());
  EXPECT_TRUE(log->androidHas("[FrontMC]: configparam.configPtr  is nullptr"));
}

TEST_F(SessionOverrideTest, ExtendedSceneModeAndBokehSession) {
  configure(1);
  EXPECT_EQ(meta::getAll<uint8_t>(&session(), MTK_CONTROL_EXTENDED_SCENE_MODE), (std::vector<uint8_t>{0}));
  EXPECT_EQ(RtState::bokehSessionId(rt()), -1);

  session().clear();
  meta::set<uint8_t>(&session(), MTK_CONTROL_EXTENDED_SCENE_MODE, 2);
  meta::set<int32_t>(&session(), TAG_BOKEH_SESSION_ID_ALT, 7);
  RtState::plant(rt()).sensorSwitchState(true);
  configure(1);
  EXPECT_EQ(meta::get<uint8_t>(&session(), MTK_CONTROL_EXTENDED_SCENE_MODE, 0), 2);
  EXPECT_EQ(RtState::bokehSessionId(rt()), 7);
  EXPECT_FALSE(RtState::sensorSwitchState(rt()));
}

TEST_F(SessionOverrideTest, SecureCameraAndForcedPlatformFaceDetection) {
  auto strategies = [&] { return meta::getAll<uint8_t>(&session(), MTK_FACE_FEATURE_DETECT_STRATEGY); };
  meta::set<int32_t>(&session(), TAG_SECURE_CAMERA, 1);
  configure(1);
  EXPECT_EQ(strategies(), (std::vector<uint8_t>{0}));
  EXPECT_TRUE(RtState::isSecureCamera(rt()));

  // Kept on purpose: a session that does not say stays secure, and the
  // strategy is appended to what the session carries.
  session().clear();
  meta::set<uint8_t>(&session(), MTK_FACE_FEATURE_DETECT_STRATEGY, 1);
  configure(1);
  EXPECT_EQ(strategies(), (std::vector<uint8_t>{1, 0}));

  session().clear();
  meta::set<int32_t>(&session(), TAG_SECURE_CAMERA, 0);
  configure(1);
  EXPECT_EQ(strategies(), (std::vector<uint8_t>{1}));
  EXPECT_FALSE(RtState::isSecureCamera(rt()));

  hostplatform::setProperty("vendor.debug.camera.usemtkfd", "1");
  session().clear();
  configure(1);
  EXPECT_EQ(strategies(), (std::vector<uint8_t>{0}));
}

TEST_F(SessionOverrideTest, AiShutterModes) {
  meta::set<int32_t>(&session(), TAG_CURRENT_UI_MODE, 51);
  configure(1);
  EXPECT_EQ(meta::getAll<uint8_t>(&session(), TAG_AI_SHUTTER_ENABLE), (std::vector<uint8_t>{1}));
  // Without this the tag written by the first run would still be there and the check for its
  // absence would fail.
  session().clear();
  meta::set<int32_t>(&session(), TAG_CURRENT_UI_MODE, 50);
  configure(1);
  EXPECT_FALSE(meta::has(&session(), TAG_AI_SHUTTER_ENABLE));
}

TEST_F(SessionOverrideTest, CallbackRuleForThePackagesThePolicyNames) {
  // With the property unset, the rule falls back to 19.
  hostplatform::clearProperty("vendor.debug.callbackRule");
  hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
  configure(1);
  EXPECT_EQ(meta::getAll<int64_t>(&session(), TAG_CALLBACK_RULE), (std::vector<int64_t>{19}));

  // The value needs more than 32 bits: cut to 32 it would read 0x17, which is 23, so parsing and
  // storage must both be 64-bit.
  hostplatform::setProperty("vendor.debug.callbackRule", "0x100000017");
  session().clear();
  configure(1);
  EXPECT_EQ(meta::get<int64_t>(&session(), TAG_CALLBACK_RULE, 0), 0x100000017LL);

  // The property is still set, so the missing tag shows that the package decides first and the
  // property only changes the value.
  hostplatform::seedEvent("APP_TYPE", "com.other.app");
  session().clear();
  configure(1);
  EXPECT_FALSE(meta::has(&session(), TAG_CALLBACK_RULE));
}

TEST_F(SessionOverrideTest, AppTypeComesFromProviderKeyOne) {
  verboseLog();
  provider->setValue(1, 4);
  configure(1);
  EXPECT_TRUE(log->androidHas("mBokehSessionId is -1 AppType:4"));
  // The provider still holds 4, but a failed read must give 0 and not the value from the previous
  // configuration.
  provider->setGetFails(1, true);
  configure(1);
  EXPECT_TRUE(log->androidHas("mBokehSessionId is -1 AppType:0"));
}

}  // namespace
}  // namespace test
}  // namespace tolp
