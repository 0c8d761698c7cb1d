// SPDX-License-Identifier: Apache-2.0
// Requests on several host threads while configuration records new EIS
// geometry: no torn margins, no rehash under a reader, and no maximum
// frame-rate change reported twice. Meant for the tsan preset as well.
#include <mcam/StreamConfiguration.h>

#include <atomic>
#include <thread>

#include "RequestFixture.h"
#include "RtParamsAccess.h"
#include "TolpRequestRules.h"

namespace tolp {
namespace test {
namespace {

TEST_F(RequestTest, RequestsOnSeveralThreadsWhileConfigurationChanges) {
  auto qcode = installService();
  hostplatform::seedEvent("maxFps_25fps", "TRUE");
  // Sensor 0 and a hundred more, each with an active array, so that the
  // size map grows (and rehashes) while requests read it.
  NSCam::IMetadata sensorStatic;
  meta::set<NSCam::MRect>(&sensorStatic, TAG_SENSOR_ACTIVE_ARRAY_REGION, NSCam::MRect(0, 0, 4000, 3000));
  std::vector<uint32_t> sensors = {0};
  rt().storeStaticMeta(0, &sensorStatic);
  for (uint32_t id = 100; id < 200; ++id) rt().storeStaticMeta(static_cast<int32_t>(id), &sensorStatic);
  mcam::StreamConfiguration first, second;
  meta::set<float>(&first.sessionParams, TAG_EIS_RATIO_H, 0.875f);
  meta::set<float>(&first.sessionParams, TAG_EIS_RATIO_V, 0.75f);
  meta::set<float>(&second.sessionParams, TAG_EIS_RATIO_H, 0.8f);
  meta::set<float>(&second.sessionParams, TAG_EIS_RATIO_V, 0.9f);
  rt().updateConfigInfoForAEAFRegion(&first, sensors);
  const std::vector<int32_t> region = {1001, 800, 2000, 1600, 1};
  const NSCam::MSize active(4000, 3000);
  const std::vector<int32_t> mappedFirst = *mapRegions(region, 1.0f - 0.875f, 1.0f - 0.75f, active);
  const std::vector<int32_t> mappedSecond = *mapRegions(region, 1.0f - 0.8f, 1.0f - 0.9f, active);
  std::atomic<bool> stop{false};
  std::thread configuration([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      std::vector<uint32_t> ids = {0, 100 + i % 100};
      rt().updateConfigInfoForAEAFRegion(i % 2 ? &second : &first, ids);
    }
  });
  constexpr int kThreads = 4, kRequests = 400;
  std::vector<std::thread> requests;
  for (int t = 0; t < kThreads; ++t) {
    requests.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        NSCam::IMetadata app;
        put<int32_t>(app, MTK_CONTROL_AE_TARGET_FPS_RANGE, {15, (i + t) % 2 ? 30 : 20});
        put<int32_t>(app, ANDROID_CONTROL_AF_REGIONS, region);
        requestMeta(&app, 0, static_cast<uint32_t>(i));
        const auto mapped = meta::getAll<int32_t>(&app, ANDROID_CONTROL_AF_REGIONS);
        // One of the two geometries, never a mix of both.
        EXPECT_TRUE(mapped == mappedFirst || mapped == mappedSecond);
      }
    });
  }
  for (std::thread& t : requests) t.join();
  stop = true;
  configuration.join();

  for (const auto& r : qcode->reports()) {
    EXPECT_TRUE(r.payload == "&c_pre_max_fps_tp:20&c_max_fps_tp:25" ||
                r.payload == "&c_pre_max_fps_tp:25&c_max_fps_tp:20")
        << r.payload;
  }
  const int32_t last = RtState::lastMaxFps(rt());
  EXPECT_TRUE(last == 20 || last == 25);
}

}  // namespace
}  // namespace test
}  // namespace tolp
