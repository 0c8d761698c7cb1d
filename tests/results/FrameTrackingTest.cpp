// SPDX-License-Identifier: Apache-2.0
// Stage 9 frame tracking: accumulation per frame and camera, forgetting a
// frame after its last parts, the bound on unfinished frames, and the
// ROI-remosaic feedback decided from what has been accumulated.
#include <hostplatform/MetadataCounters.h>

#include "ResultFixture.h"
#include "RtParamsAccess.h"

namespace tolp {
namespace {

using test::put;

class FrameTrackingTest : public test::ResultTest {
 protected:
  size_t tracked() { return RtState::frameCount(*rt); }
  std::optional<ReqInfo> frame(uint32_t n) { return RtState::frame(*rt, n); }
};

TEST_F(FrameTrackingTest, FrameIsForgottenAfterBothLastParts) {
  NSCam::IMetadata app1, hal1, app2, hal2;
  put<int32_t>(hal1, TAG_HAL_SENSOR_ID, {2});
  deliver(100, -1, &app1, &hal1);
  ASSERT_TRUE(frame(100).has_value());
  EXPECT_EQ(meta::get<int32_t>(frame(100)->frames.at(-1).halMeta.get(), TAG_HAL_SENSOR_ID, 0), 2);
  EXPECT_EQ(lines("frameNo 100 camId -1 m_FrameStates 1, isLast(0/0)").size(), 1u);

  deliver(100, -1, &app2, &hal2, 1, 1);
  EXPECT_FALSE(frame(100).has_value());
  EXPECT_EQ(lines("frameNo 100 camId -1 m_FrameStates 1, isLast(1/1)").size(), 1u);
}

TEST_F(FrameTrackingTest, OnlyTheValueOneIsLast) {
  struct Case {
    uint8_t appLast, halLast;
    bool kept;
  };
  const Case cases[] = {{1, 0, true}, {0, 1, true}, {2, 1, true}, {1, 2, true}, {255, 255, true}, {1, 1, false}};
  uint32_t n = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.appLast) + "/" + std::to_string(c.halLast));
    NSCam::IMetadata app, hal;
    deliver(++n, -1, &app, &hal, c.appLast, c.halLast);
    ASSERT_EQ(frame(n).has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(frame(n)->isLastApp, c.appLast);
      EXPECT_EQ(frame(n)->isLastHal, c.halLast);
    }
  }
}

TEST_F(FrameTrackingTest, NullAppPartStillTracksTheHalPart) {
  NSCam::IMetadata app, hal;
  deliver(7, -1, &app, nullptr, 1, 1);  // app last; no HAL part
  ASSERT_TRUE(frame(7).has_value());
  EXPECT_EQ(frame(7)->isLastHal, 0);
  deliver(7, -1, nullptr, &hal, 0, 1);
  EXPECT_FALSE(frame(7).has_value());  // the HAL flag reached 1 and the frame was forgotten
  EXPECT_EQ(lines("frameNo 7 appMetaInfo.pMetadata is nullptr, skip override flow").size(), 1u);

  // Null meta-info records are logged and treated as parts without metadata.
  ResultParam p{};
  p.stage = STAGE_RESULT_ZRC_OVERRIDE;
  p.frameNo = 8;
  rt->resultZRCOverride(p);
  EXPECT_EQ(lines("frameNo 8 appMetaInfo is nullptr").size(), 1u);
  EXPECT_EQ(tracked(), 1u);
}

TEST_F(FrameTrackingTest, LatePhysicalPartialStartsANewRecord) {
  NSCam::IMetadata app, hal, physApp, physHal;
  deliver(30, -1, &app, &hal, 1, 1);
  EXPECT_FALSE(frame(30).has_value());
  put<int32_t>(physHal, TAG_HAL_SENSOR_ID, {0});
  deliver(30, 0, &physApp, &physHal);
  ASSERT_TRUE(frame(30).has_value());
  EXPECT_EQ(frame(30)->frames.count(0), 1u);
  EXPECT_EQ(frame(30)->frames.count(-1), 0u);
}

TEST_F(FrameTrackingTest, AtMost64UnfinishedFramesAreKept) {
  for (uint32_t n = 1000; n < 1065; ++n) {
    NSCam::IMetadata app, hal;
    deliver(n, -1, &app, &hal);
  }
  EXPECT_EQ(tracked(), kMaxTrackedFrames);
  EXPECT_FALSE(frame(1000).has_value());
  EXPECT_TRUE(frame(1001).has_value());
  EXPECT_TRUE(frame(1064).has_value());
  EXPECT_EQ(lines("frameNo 1000 dropped from result tracking without its last parts (1 dropped so far)").size(), 1u);

  // Dropping goes on every frame; the warning does not.
  for (uint32_t n = 1065; n < 1265; ++n) {
    NSCam::IMetadata app, hal;
    deliver(n, -1, &app, &hal);
  }
  EXPECT_EQ(tracked(), kMaxTrackedFrames);
  EXPECT_EQ(lines("dropped from result tracking").size(), 3u);  // the 1st, 101st and 201st drop

  // A frame that completes normally is unaffected by the bound.
  NSCam::IMetadata app, hal;
  deliver(1100, -1, &app, &hal, 1, 1);  // long dropped: a new record, completed at once
  EXPECT_EQ(tracked(), kMaxTrackedFrames);
  EXPECT_FALSE(frame(1100).has_value());
}

// A host may number each session's frames from 0 again: the stale frames a
// session left behind go first, not the new session's low numbers.
TEST_F(FrameTrackingTest, NewSessionAfterUnfinishedFramesAccumulates) {
  for (uint32_t n = 1000; n < 1064; ++n) {
    NSCam::IMetadata app, hal;
    deliver(n, -1, &app, &hal);
  }
  rt->zeluCameraClose();
  rt->zeluCameraOpen();
  ASSERT_EQ(tracked(), kMaxTrackedFrames);  // flush and close keep the map
  for (uint32_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    NSCam::IMetadata app1, hal1, app2, hal2;
    meta::setAll<uint8_t>(&hal1, MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID, {'2'});
    deliver(n, -1, &app1, &hal1);
    EXPECT_LE(tracked(), kMaxTrackedFrames);
    ASSERT_TRUE(frame(n).has_value());
    put<int32_t>(app2, TAG_SENSOR_SCENARIO_PAIRS, {2, 5});
    deliver(n, -1, &app2, &hal2, 1, 1);
    EXPECT_EQ(meta::get<int32_t>(&app2, ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW, 0), 1);
    EXPECT_FALSE(frame(n).has_value());  // completed, erased at once
  }
  // The first of the new frames pushed out the earliest stale one; the
  // others found room as the completed frames left.
  EXPECT_FALSE(frame(1000).has_value());
  EXPECT_TRUE(frame(1001).has_value());
  EXPECT_EQ(tracked(), kMaxTrackedFrames - 1);
  EXPECT_EQ(lines("frameNo 1000 dropped from result tracking without its last parts (1 dropped so far)").size(), 1u);
  EXPECT_EQ(lines("dropped from result tracking").size(), 1u);
}

// The first partial brings the camera ids and the second the list of id and scenario pairs, so the
// feedback can only come from accumulated data. The id is the active id read as text ('2', '1' is
// 21), else the HAL sensor id, else -1. Text that isn't a number gives -1 and does not fall back
// to the HAL id. Scenarios 1 to 24 count: 24 is written, 0 and 25 are not. A list of odd length is
// ignored as a whole, even if its first pair would match.
TEST_F(FrameTrackingTest, RoiRemosaicFeedbackFromTheAccumulation) {
  struct Case {
    const char* name;
    std::vector<uint8_t> activeId;  // HAL, first partial; empty: absent
    std::vector<int32_t> halSensorId;
    std::vector<int32_t> pairs;  // app, second partial
    bool written;
    const char* logged;
  };
  const Case cases[] = {
      {"active id 21", {'2', '1'}, {}, {21, 13}, true, "masterId 21 sensorScenario 13 sensormode 3"},
      {"pairs 0,5,2,13 for 2", {'2'}, {}, {0, 5, 2, 13}, true, "masterId 2 sensorScenario 13"},
      {"pairs 0,5,2,13 for 0", {'0'}, {}, {0, 5, 2, 13}, true, "masterId 0 sensorScenario 5"},
      {"odd pair count", {'0'}, {}, {0, 5, 2}, false, nullptr},
      {"scenario 24", {}, {4}, {4, 24}, true, "masterId 4 sensorScenario 24"},
      {"scenario 25", {}, {4}, {4, 25}, false, nullptr},
      {"scenario 0", {}, {4}, {4, 0}, false, nullptr},
      {"no id at all", {}, {}, {-1, 5}, true, "masterId -1 sensorScenario 5"},
      {"id text not a number", {'x', '1'}, {1}, {1, 5, -1, 6}, true, "masterId -1 sensorScenario 6"},
  };
  uint32_t n = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    NSCam::IMetadata app1, hal1, app2, hal2;
    if (!c.activeId.empty()) meta::setAll(&hal1, MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID, c.activeId);
    if (!c.halSensorId.empty()) meta::setAll(&hal1, TAG_HAL_SENSOR_ID, c.halSensorId);
    deliver(n, -1, &app1, &hal1);
    // There is no pair list yet, so nothing can be decided from the id alone.
    EXPECT_FALSE(meta::has(&app1, ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW));
    meta::setAll(&app2, TAG_SENSOR_SCENARIO_PAIRS, c.pairs);
    put<int32_t>(hal2, TAG_P1_SENSOR_MODE, {3});
    // Leaves only the second partial's lines for the count below.
    clearLines();
    deliver(n, -1, &app2, &hal2, 1, 1);
    EXPECT_EQ(meta::get<int32_t>(&app2, ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW, 0), c.written ? 1 : 0);
    if (c.logged) {
      EXPECT_EQ(lines(c.logged).size(), 1u);
    }
  }
  // An absent id logs why the HAL sensor id is used.
  NSCam::IMetadata app, hal;
  clearLines();
  deliver(600, -1, &app, &hal, 1, 1);
  EXPECT_EQ(lines("MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID is null").size(), 1u);
}

// A later part replaces what an earlier one gave for the same tag, even
// with an empty entry; a part without the tag leaves it. A finished frame's
// records are reused, and the next frame starts from nothing.
TEST_F(FrameTrackingTest, LaterPartsReplaceTrackedEntriesAndNewFramesStartEmpty) {
  struct Case {
    const char* name;
    bool secondHasId;          // the second HAL part carries the active id...
    std::vector<uint8_t> id2;  // ...with these items (empty: an empty entry)
    const char* logged;
  };
  const Case cases[] = {
      {"absent in the second part: the first part's id", false, {}, "masterId 2 sensorScenario 13"},
      {"replaced by the second part", true, {'4'}, "masterId 4 sensorScenario 24"},
      {"emptied by the second part: the HAL sensor id", true, {}, "masterId 7 sensorScenario 5"},
  };
  uint32_t n = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    NSCam::IMetadata app1, hal1, app2, hal2, app3, hal3;
    meta::setAll<uint8_t>(&hal1, MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID, {'2'});
    put<int32_t>(hal1, TAG_HAL_SENSOR_ID, {7});
    put<int32_t>(app1, TAG_SENSOR_SCENARIO_PAIRS, {2, 13, 4, 24, 7, 5});
    deliver(n, -1, &app1, &hal1);
    if (c.secondHasId) {
      NSCam::IMetadata::IEntry e(MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID);
      for (uint8_t v : c.id2) e.push_back(v, NSCam::Type2Type<NSCam::MUINT8>());
      hal2.update(e.tag(), e);
    }
    deliver(n, -1, &app2, &hal2);
    clearLines();
    deliver(n, -1, &app3, &hal3, 1, 1);
    EXPECT_EQ(lines(c.logged).size(), 1u);
    EXPECT_EQ(meta::get<int32_t>(&app3, ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW, 0), 1);
    EXPECT_FALSE(frame(n).has_value());
  }
  // The next frame reuses the records of the last one but none of its
  // entries: no id, no scenario list, nothing written.
  NSCam::IMetadata app, hal;
  deliver(800, -1, &app, &hal);
  ASSERT_TRUE(frame(800).has_value());
  EXPECT_EQ(frame(800)->frames.size(), 1u);
  EXPECT_TRUE(frame(800)->frames.at(-1).halMeta->isEmpty());
  EXPECT_TRUE(frame(800)->frames.at(-1).appMeta->isEmpty());
  EXPECT_EQ(frame(800)->isLastApp, 0);
  EXPECT_FALSE(meta::has(&app, ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW));
}

// Tracking a partial costs the same whatever its size: the host's table is
// neither copied nor shared, so the plug-in's own writes to it clone nothing.
TEST_F(FrameTrackingTest, TrackingNeitherCopiesNorSharesTheHostsPart) {
  NSCam::IMetadata app, hal;
  for (uint32_t tag = 0x80000000u; tag < 0x80000000u + 200; ++tag) {
    NSCam::IMetadata::setEntry<int32_t>(&app, tag, 1);
    NSCam::IMetadata::setEntry<int32_t>(&hal, tag, 1);
  }
  put<int32_t>(hal, TAG_HAL_SENSOR_ID, {0});
  const hostplatform::MetadataCounts before = hostplatform::metadataCounts();
  deliver(900, -1, &app, &hal);
  const hostplatform::MetadataCounts d = hostplatform::metadataCountsSince(before);
  EXPECT_EQ(d.tableCopies, 0u);
  EXPECT_EQ(d.metadataCopies, 0u);
}

TEST_F(FrameTrackingTest, CamerasOfAFrameAccumulateApart) {
  NSCam::IMetadata logicalHal, physApp, physHal;
  meta::setAll<uint8_t>(&logicalHal, MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID, {'2'});
  NSCam::IMetadata logicalApp;
  deliver(40, -1, &logicalApp, &logicalHal);
  // The physical camera's scenario list does not see the logical camera's id.
  put<int32_t>(physApp, TAG_SENSOR_SCENARIO_PAIRS, {2, 13});
  deliver(40, 2, &physApp, &physHal);
  EXPECT_FALSE(meta::has(&physApp, ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW));
  ASSERT_TRUE(frame(40).has_value());
  EXPECT_EQ(frame(40)->frames.size(), 2u);
}

TEST_F(FrameTrackingTest, StageNineThroughTheDispatcher) {
  auto plugin = createIns();
  ASSERT_NE(plugin, nullptr);
  TolpRtParams& store = TolpPlatformAccess::rt(*plugin);
  NSCam::IMetadata app, hal;
  put<int32_t>(app, TAG_SENSOR_SCENARIO_PAIRS, {-1, 10});
  test::Partial p(9, -1, &app, &hal, 1, 0);
  plugin->result(p.param);
  EXPECT_EQ(meta::get<int32_t>(&app, ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW, 0), 1);
  EXPECT_EQ(RtState::frameCount(store), 1u);
}

}  // namespace
}  // namespace tolp
