// Requests on several host threads while configuration records new EIS
// geometry: no torn margins, no rehash under a reader, and no maximum
// frame-rate change reported twice. Meant for the tsan preset as well.
#include <atomic>
#include <thread>

#include "RequestFixture.h"

namespace tolp {
namespace test {
namespace {

TEST_F(RequestTest, RequestsOnSeveralThreadsWhileConfigurationChanges) {
  auto qcode = installService();
  hostplatform::seedEvent("maxFps_25fps", "TRUE");
  recordEisGeometry(0.125f, 0.25f, 0, NSCam::MSize(4000, 3000));
  std::atomic<bool> stop{false};
  std::thread configuration([&] {
    for (int32_t i = 0; !stop.load(); ++i) {
      // Alternate between two geometries and keep adding sensors, so that
      // the size map rehashes while requests read it.
      std::unique_lock<std::shared_mutex> lock(rt().mConfigMutex);
      rt().mEisMarginRatio[0] = i % 2 ? 0.2f : 0.125f;
      rt().mEisMarginRatio[1] = i % 2 ? 0.1f : 0.25f;
      rt().mSensorActiveSizeMap[100 + i % 5000] = NSCam::MSize(4000, 3000);
    }
  });
  constexpr int kThreads = 4, kRequests = 400;
  std::vector<std::thread> requests;
  for (int t = 0; t < kThreads; ++t) {
    requests.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        NSCam::IMetadata app;
        put<int32_t>(app, MTK_CONTROL_AE_TARGET_FPS_RANGE, {15, (i + t) % 2 ? 30 : 20});
        put<int32_t>(app, ANDROID_CONTROL_AF_REGIONS, {1001, 800, 2000, 1600, 1});
        requestMeta(&app, 0, static_cast<uint32_t>(i));
        const auto region = meta::getAll<int32_t>(&app, ANDROID_CONTROL_AF_REGIONS);
        // One of the two geometries, never a mix of both.
        const bool first = region == std::vector<int32_t>{1125, 975, 2000, 1575, 1};
        const bool second = region == std::vector<int32_t>{1200, 870, 2000, 1590, 1};
        EXPECT_TRUE(first || second);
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
  const int32_t last = rt().mLastMaxFps.load();
  EXPECT_TRUE(last == 20 || last == 25);
}

}  // namespace
}  // namespace test
}  // namespace tolp
