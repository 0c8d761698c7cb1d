// SPDX-License-Identifier: Apache-2.0
// The fold front multi-camera through stages 3 and 13: master front sensor
// 2, auxiliary main front sensor 5, the posture from provider key 30.
#include <gtest/gtest.h>

#include <set>

#include "RtParamsAccess.h"
#include "StreamConfigFixture.h"

namespace tolp {
namespace test {
namespace {

using Pairs = std::set<std::pair<int32_t, int32_t>>;

class FoldMultiCamTest : public StreamConfigTest {
 protected:
  void SetUp() override {
    // The base set-up must come first: it resets the camera devices, which would discard a camera
    // described before it.
    StreamConfigTest::SetUp();
    hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
    describeCamera(20, {2, 5});
    staticMeta(20, SENSOR_WORK_TYPE_FRONTMULTICAMERA);
    staticMeta(2, SENSOR_WORK_TYPE_MASTER);
    staticMeta(5, SENSOR_WORK_TYPE_AUXMAIN);
    addStream(1920, 1080, 2);
    addStream(1920, 1080, 5);
  }

  // Stage 13 with the sensor result the platform reports; answers the
  // request's application metadata.
  NSCam::IMetadata request(std::vector<int32_t> reported, NSCam::IMetadata app = {}) {
    RequestParam p{};
    p.stage = STAGE_REQUEST_SENSOR_RESULT;
    // The plug-in writes into this function's own copy, so the caller's metadata stays unchanged
    // and the result is what is returned.
    p.pAppMeta = &app;
    meta::set<int32_t>(&p.instantResult.metadata, TAG_HAL_SENSOR_ID, 5);  // another burst entry, ignored
    // An empty list leaves the tag out entirely instead of storing an entry without items.
    if (!reported.empty()) meta::setAll<int32_t>(&p.instantResult.metadata, TAG_SENSOR_ACTIVE_RESULT, reported);
    plugin->request(p);
    return app;
  }

  static Pairs statusPairs(const NSCam::IMetadata& m) {
    const auto items = meta::getAll<int32_t>(&m, TAG_SENSOR_ACTIVE_STATUS);
    Pairs out;
    for (size_t i = 0; i + 1 < items.size(); i += 2) out.emplace(items[i], items[i + 1]);
    return out;
  }
  static std::vector<int32_t> masters(const NSCam::IMetadata& m) {
    return meta::getAll<int32_t>(&m, TAG_PHYSICAL_MASTER_ID);
  }
  std::unordered_map<uint32_t, int32_t> active() { return RtState::sensorActiveMap(rt()); }
};

TEST_F(FoldMultiCamTest, MasterSwitchesWhenTheOtherSensorIsReady) {
  configure(20);
  EXPECT_EQ(masters(session()), (std::vector<int32_t>{2}));
  EXPECT_EQ(statusPairs(session()), (Pairs{{2, 0}, {5, 1}}));
  EXPECT_FALSE(meta::has(&session(), TAG_MASTER_SWITCH_STATE));
  EXPECT_EQ(RtState::lastPhysicalMasterId(rt()), 2);

  provider->setValue(30, 4);
  // Not ready yet: the old master stays and both sensors are asked on.
  NSCam::IMetadata app = request({5, 0});
  EXPECT_EQ(masters(app), (std::vector<int32_t>{2}));
  EXPECT_EQ(statusPairs(app), (Pairs{{5, 0}, {2, 0}}));
  EXPECT_EQ(meta::getAll<uint8_t>(&app, TAG_MASTER_SWITCH_STATE), (std::vector<uint8_t>{0}));

  app = request({5, 1});
  EXPECT_EQ(masters(app), (std::vector<int32_t>{5}));
  EXPECT_EQ(statusPairs(app), (Pairs{{5, 0}, {2, 1}}));
  EXPECT_TRUE(meta::has(&app, TAG_MASTER_SWITCH_STATE));
  EXPECT_EQ(RtState::lastPhysicalMasterId(rt()), 5);

  app = request({5, 1});
  EXPECT_EQ(masters(app), (std::vector<int32_t>{5}));
  EXPECT_FALSE(meta::has(&app, TAG_MASTER_SWITCH_STATE));
}

TEST_F(FoldMultiCamTest, ExistingItemsAreExtended) {
  configure(20);
  NSCam::IMetadata app;
  // The 7 stands for an item the application already carries; master 2 must be added behind it,
  // not replace it.
  meta::set<int32_t>(&app, TAG_PHYSICAL_MASTER_ID, 7);
  app = request({}, app);
  EXPECT_EQ(masters(app), (std::vector<int32_t>{7, 2}));
}

TEST_F(FoldMultiCamTest, OnlyOtherAppsOnTheFrontMultiCamera) {
  hostplatform::seedEvent("APP_TYPE", "zeluCamera");
  configure(20);
  EXPECT_FALSE(meta::has(&session(), TAG_PHYSICAL_MASTER_ID));
  const NSCam::IMetadata own = request({5, 1});
  EXPECT_FALSE(meta::has(&own, TAG_PHYSICAL_MASTER_ID));

  hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
  // With the application allowed again, the camera's work type is now the one condition that
  // fails.
  staticMeta(20, SENSOR_WORK_TYPE_MULTICAMERA);
  configure(20);
  EXPECT_FALSE(meta::has(&session(), TAG_PHYSICAL_MASTER_ID));
  const NSCam::IMetadata other = request({5, 1});
  EXPECT_FALSE(meta::has(&other, TAG_SENSOR_ACTIVE_STATUS));
}

TEST_F(FoldMultiCamTest, MissingSensorOfEitherTypeWritesNothing) {
  // As a tele sensor, 5 gets camera type 2, so the lookup for type 7 finds nothing and yields -1.
  staticMeta(5, SENSOR_WORK_TYPE_TELE);
  configure(20);
  EXPECT_FALSE(meta::has(&session(), TAG_PHYSICAL_MASTER_ID));
  std::string text;
  for (const auto& l : log->android()) text += l.text + "\n";
  EXPECT_NE(text.find("can not found sensorId by camType:7"), std::string::npos);
  EXPECT_NE(text.find("[updateFoldMultiCamTag] [updateFoldMultiCamTag]  [FrontMC]: get error sensorId masterFront:2, "
                      "auxMainFront:-1"),
            std::string::npos);
  EXPECT_EQ(rt().getsensorIdFromCamType(2), 5);
}

TEST_F(FoldMultiCamTest, SensorResultRecordsWholePairsOnly) {
  // The trailing 5 has no value and is ignored. No configuration has run here, so recording does
  // not depend on one.
  request({2, 1, 5});
  EXPECT_EQ(active(), (std::unordered_map<uint32_t, int32_t>{{2, 1}}));
  // A lone id records nothing, and the earlier entry for sensor 2 survives.
  request({7});
  EXPECT_EQ(active().size(), 1u);
  request({5, 5, 2, 0});
  EXPECT_EQ(active(), (std::unordered_map<uint32_t, int32_t>{{2, 0}, {5, 5}}));
}

TEST_F(FoldMultiCamTest, NullMetadataAndUnknownPosture) {
  configure(20);
  RequestParam p{};
  p.stage = STAGE_REQUEST_SENSOR_RESULT;
  plugin->request(p);
  EXPECT_TRUE(log->androidHas("[FrontMC]: meta is nullptr"));

  provider->setValue(30, 2);
  // Sensor 5 reports ready, yet an unknown posture gives no target: the last master 2 stays and
  // both sensors get status 0.
  const NSCam::IMetadata app = request({5, 1});
  EXPECT_TRUE(log->androidHas("[FrontMC]: valid devicestate:2"));
  EXPECT_EQ(masters(app), (std::vector<int32_t>{2}));
  EXPECT_EQ(statusPairs(app), (Pairs{{2, 0}, {5, 0}}));
}

}  // namespace
}  // namespace test
}  // namespace tolp
