// SPDX-License-Identifier: Apache-2.0
// Stage 11's per-stream zoom crops of the front multi-camera, through the
// dispatcher.
#include <hostplatform/EventBoard.h>

#include <mcam/StreamConfiguration.h>
#include <algorithm>
#include <array>
#include <functional>

#include "RequestFixture.h"
#include "RtParamsAccess.h"
#include "TolpUtils.h"

namespace tolp {
namespace test {
namespace {

using NSCam::IMetadata;
using Group = std::array<float, 5>;

class FrontMultiCamTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    RtState::plant(rt()).applyTuningPolicy(nullptr);  // stage 11 runs it first; not under test here
    arrange();
  }

  // A front multi-camera of work type 34, another app, zoom 2.0, two streams.
  void arrange() {
    staticMeta.clear();
    app.clear();
    hal.clear();
    meta::set<uint8_t>(&staticMeta, ZELU_SENSOR_WORK_TYPE, SENSOR_WORK_TYPE_FRONTMULTICAMERA);
    rt().storeStaticMeta(1, &staticMeta);
    RtState::plant(rt()).logicalId(1);  // as configuration leaves it
    hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
    meta::set<float>(&app, ANDROID_CONTROL_ZOOM_RATIO, 2.0f);
    meta::set<int32_t>(&hal, TAG_HAL_SENSOR_ID, 4);
    p1Crop({0, 0, 0, 4000, 3000});
    vse.streamSizes = {{1, NSCam::MSize(1920, 1080)}, {2, NSCam::MSize(4000, 3000)}};
  }

  // Five numbers, of which the second and third are the offset and the last two the size: {0, 100,
  // 50, 4000, 3000} starts at (100, 50).
  void p1Crop(std::vector<int64_t> items) { meta::setAll(&hal, TAG_P1_CROP, items); }

  void captureMeta(int32_t cameraId = 0) {
    RequestParam p{};
    p.stage = STAGE_REQUEST_CAPTURE_META;
    p.pAppMeta = &app;
    p.pHalMeta = &hal;
    p.cameraId = cameraId;
    p.frameNo = 7;
    p.vseInfo = vse;
    plugin->request(p);
  }

  // The crop list as groups, in stream-id order (the map has no order).
  std::vector<Group> crops() const {
    const auto items = meta::getAll<float>(&app, TAG_STREAM_CROP_REGIONS);
    std::vector<Group> out;
    // A group is stream id, x, y, width and height. An incomplete group at the end is left out.
    for (size_t i = 0; i + 5 <= items.size(); i += 5)
      out.push_back({items[i], items[i + 1], items[i + 2], items[i + 3], items[i + 4]});
    std::sort(out.begin(), out.end());
    return out;
  }

  // storeStaticMeta() gets the address of staticMeta, and two tests change the set after that, so
  // it has to live as long as the test.
  IMetadata staticMeta, app, hal;
  vseParam vse;
};

TEST_F(FrontMultiCamTest, EachStreamGetsACentredCropFittedToItsAspect) {
  verboseLog();
  captureMeta();
  EXPECT_EQ(crops(), (std::vector<Group>{{1, 1000, 937.5f, 2000, 1125}, {2, 1000, 750, 2000, 1500}}));
  const auto lines = log->android();
  EXPECT_EQ(count(lines, "[FrontMC]:camType: 34, logicalId: 1"), 1u);
  EXPECT_EQ(count(lines, "[FrontMC]:frameNo:7, check get cameraId: 4, check get userRatio: 2.00"), 1u);
  EXPECT_EQ(count(lines, "[FrontMC]:frameNo:7, p1Crop:(0,0,0,4000,3000)"), 2u);
  EXPECT_EQ(count(lines,
                  "[FrontMC]:[streamID:0x1]frameNo:7, after center crop with ratio 2.00: "
                  "(1000.00,937.50,2000.00,1125.00)"),
            1u);
}

TEST_F(FrontMultiCamTest, CropsFollowTheP1CropOffset) {
  p1Crop({0, 100, 50, 4000, 3000});
  vse.streamSizes = {{5, NSCam::MSize(1920, 1080)}};
  captureMeta();
  // The offset is added to the centred position: 1000 + 100 and 937.5 + 50.
  EXPECT_EQ(crops(), (std::vector<Group>{{5, 1100, 987.5f, 2000, 1125}}));
}

TEST_F(FrontMultiCamTest, EmptyListWhenEveryStreamIsSkippedOrThereIsNone) {
  meta::setAll<float>(&app, TAG_STREAM_CROP_REGIONS, {9, 1, 2, 3, 4});
  meta::set<float>(&app, ANDROID_CONTROL_ZOOM_RATIO, 0.8f);
  // The crop tag is already in this count, so removing it instead of emptying it would leave one
  // entry fewer.
  const size_t entries = app.count();
  captureMeta();
  EXPECT_EQ(app.count(), entries) << "the list is written, empty";
  EXPECT_EQ(app.entryFor(TAG_STREAM_CROP_REGIONS).count(), 0u);

  meta::setAll<float>(&app, TAG_STREAM_CROP_REGIONS, {9, 1, 2, 3, 4});
  meta::set<float>(&app, ANDROID_CONTROL_ZOOM_RATIO, 2.0f);
  vse.streamSizes.clear();
  captureMeta();
  EXPECT_EQ(app.entryFor(TAG_STREAM_CROP_REGIONS).count(), 0u);
}

TEST_F(FrontMultiCamTest, NoChangeOutsideTheFeature) {
  const std::vector<float> old = {9, 1, 2, 3, 4};
  struct Case {
    const char* what;
    std::function<void()> setUp;
    int32_t cameraId;
  };
  const Case cases[] = {
      {"P1 crop of width 0",
       [this] {
         p1Crop({0, 0, 0, 0, 3000});
       },
       0},
      {"maker's app", [] { hostplatform::seedEvent("APP_TYPE", "zeluCamera"); }, 0},
      {"a variant of the maker's app", [] { hostplatform::seedEvent("APP_TYPE", "zeluCamera2"); }, 0},
      {"another camera id", [] {}, 1},
      {"another work type", [this] { meta::set<uint8_t>(&staticMeta, ZELU_SENSOR_WORK_TYPE, SENSOR_WORK_TYPE_MASTER); },
       0},
      {"no zoom ratio", [this] { app.remove(ANDROID_CONTROL_ZOOM_RATIO); }, 0},
      {"no sensor id", [this] { hal.remove(TAG_HAL_SENSOR_ID); }, 0},
      {"no configured camera", [this] { RtState::plant(rt()).logicalId(5); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arrange();
    meta::setAll(&app, TAG_STREAM_CROP_REGIONS, old);
    c.setUp();
    captureMeta(c.cameraId);
    EXPECT_EQ(meta::getAll<float>(&app, TAG_STREAM_CROP_REGIONS), old);
  }
}

TEST_F(FrontMultiCamTest, MissingWorkTypeIsLogged) {
  staticMeta.remove(ZELU_SENSOR_WORK_TYPE);
  captureMeta();
  EXPECT_TRUE(log->androidHas("[FrontMC]:sensor_worktype_entry is null"));
  EXPECT_FALSE(meta::has(&app, TAG_STREAM_CROP_REGIONS));
}

// Stage 11 runs the LOG crop before the front multi-camera crop, and both
// write the crop list: when both apply, the host sees the front crop's.
TEST_F(FrontMultiCamTest, FrontCropComesAfterTheLogCrop) {
  mcam::StreamConfiguration logConfig;
  meta::set<int32_t>(&logConfig.sessionParams, TAG_LOG_CUSTOM_FLAGS, 0x20);
  meta::setAll<float>(&logConfig.sessionParams, TAG_WARP_RATIO, {0.8f, 0.8f});
  mcam::Stream input, preview;
  input.id = 0;
  input.direction = 1;
  input.width = 4000;
  input.height = 3000;
  preview.id = 1;
  preview.width = 1920;
  preview.height = 1080;
  preview.usecase = 1;
  logConfig.streams = {input, preview};
  ConfigParam config{};
  config.stage = STAGE_CONFIG_LOG_STREAM;
  config.pLogStreamConfig = &logConfig;
  plugin->config(config);

  meta::set<int32_t>(&app, TAG_LOG_CUSTOM_FLAGS, 0x20);
  meta::setAll<int32_t>(&app, TAG_SENSOR_SCENARIO_PAIRS, {4, 23});
  meta::set<NSCam::MSize>(&hal, TAG_HAL_SENSOR_SIZE, NSCam::MSize(4000, 3000));
  p1Crop({1, 1, 1, 4000, 3000});
  vse.streamSizes = {{1, NSCam::MSize(1920, 1080)}};
  // Kept before the first capture writes to app, so that both captures start from the same
  // request.
  const IMetadata request = app;

  // The maker's app gets no front crop: the LOG crop's list stays.
  hostplatform::seedEvent("APP_TYPE", "zeluCamera");
  meta::setAll<float>(&app, TAG_STREAM_CROP_REGIONS, {1, 0, 0, 1920, 1080});
  captureMeta();
  const std::vector<Group> logCrop = crops();
  EXPECT_NE(logCrop, (std::vector<Group>{{1, 0, 0, 1920, 1080}})) << "the LOG crop applies";

  hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
  app = request;
  meta::setAll<float>(&app, TAG_STREAM_CROP_REGIONS, {1, 0, 0, 1920, 1080});
  captureMeta();
  // 1 + 1000 and 1 + 937.5: the crop is computed from the P1 crop, not from the list the LOG crop
  // wrote just before.
  EXPECT_EQ(crops(), (std::vector<Group>{{1, 1001, 938.5f, 2000, 1125}}));
  // If the two lists were equal, the check above could not tell which crop wrote last.
  EXPECT_NE(crops(), logCrop);
}

}  // namespace
}  // namespace test
}  // namespace tolp
