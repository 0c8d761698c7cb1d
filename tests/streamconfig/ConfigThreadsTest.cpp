// SPDX-License-Identifier: Apache-2.0
// A configuration thread reconfigures the fold front multi-camera while
// request threads read the margins, the active sizes and the sensor maps
// and report sensor results. Meant for the tsan preset; elsewhere it checks
// that every reader sees a margin pair of one configuration.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "StreamConfigFixture.h"

namespace tolp {
namespace test {
namespace {

class ConfigThreadsTest : public StreamConfigTest {};

TEST_F(ConfigThreadsTest, RequestsReadWhileConfigurationRewrites) {
  hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
  describeCamera(20, {2, 5});
  staticMeta(20, SENSOR_WORK_TYPE_FRONTMULTICAMERA);
  NSCam::IMetadata& s2 = staticMeta(2, SENSOR_WORK_TYPE_MASTER);
  meta::set(&s2, TAG_SENSOR_ACTIVE_ARRAY_REGION, NSCam::MRect(0, 0, 4000, 3000));
  staticMeta(5, SENSOR_WORK_TYPE_AUXMAIN);
  addStream(1920, 1080, 2);
  addStream(1920, 1080, 5);

  // Two configurations with their own margin pair; a request must never see
  // the horizontal margin of one with the vertical margin of the other.
  const float ratios[2][2] = {{0.8f, 0.9f}, {0.5f, 0.75f}};
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};

  std::vector<std::thread> requests;
  for (int t = 0; t < 3; ++t) {
    requests.emplace_back([&, t] {
      while (!stop.load()) {
        const auto g = rt().eisRegionGeometry(2);
        const bool first = g.marginH == 1.0f - ratios[0][0] && g.marginV == 1.0f - ratios[0][1];
        const bool second = g.marginH == 1.0f - ratios[1][0] && g.marginV == 1.0f - ratios[1][1];
        const bool initial = g.marginH == 0.0f && g.marginV == 0.0f;
        if (!first && !second && !initial) ++torn;
        RequestParam p{};
        p.stage = STAGE_REQUEST_SENSOR_RESULT;
        NSCam::IMetadata app;
        p.pAppMeta = &app;
        meta::setAll<int32_t>(&p.instantResult.metadata, TAG_SENSOR_ACTIVE_RESULT, {5, t % 2, 2 + t, 1});
        plugin->request(p);
        rt().getsensorIdFromCamType(7);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    const float* r = ratios[i % 2];
    meta::set<float>(&session(), TAG_EIS_RATIO_H, r[0]);
    meta::set<float>(&session(), TAG_EIS_RATIO_V, r[1]);
    configure(20);
  }
  stop = true;
  for (std::thread& t : requests) t.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace test
}  // namespace tolp
