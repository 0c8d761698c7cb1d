// SPDX-License-Identifier: Apache-2.0
// Partials of interleaved frames from several host threads at once, while
// another thread opens, flushes and closes (so the sensor provider the
// logical results read comes and goes): no data race (run it under TSan),
// and every frame that completed is forgotten.
#include <atomic>
#include <thread>

#include "ResultFixture.h"
#include "RtParamsAccess.h"

namespace tolp {
namespace {

using test::put;

class ResultThreadsTest : public test::PluginTest {};

TEST_F(ResultThreadsTest, EightResultThreadsAgainstFlushAndClose) {
  test::resetResultPlatform();
  NSCam::IMetadata logicalStatic;
  put<float>(logicalStatic, ANDROID_SENSOR_INFO_PHYSICAL_SIZE, {6.4f, 4.8f});
  put<float>(logicalStatic, ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS, {5.0f});
  rt().storeStaticMeta(3, &logicalStatic);
  RtState::plant(rt()).logicalId(3);

  constexpr int kThreads = 8;
  // Rounds of at most kMaxTrackedFrames frames, so that no unfinished frame
  // is dropped at the bound however the threads are scheduled.
  constexpr uint32_t kRounds = 6;
  constexpr uint32_t kFramesPerRound = kMaxTrackedFrames;
  std::atomic<bool> done{false};
  // Each frame comes as two partials on two different threads: the app part
  // (last of its kind) and the HAL part (last of its kind), in either order.
  const auto deliver = [&](int t, uint32_t first) {
    for (uint32_t f = first; f < first + kFramesPerRound; ++f) {
      const int owner = static_cast<int>(f % kThreads);
      const bool appPart = owner == t;
      const bool halPart = (owner + 1) % kThreads == t;
      if (!appPart && !halPart) continue;
      NSCam::IMetadata app, hal;
      put<float>(app, MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO, {1.0f + static_cast<float>(f % 3)});
      put<int32_t>(app, TAG_SENSOR_SCENARIO_PAIRS, {0, 5});
      put<int32_t>(hal, TAG_HAL_SENSOR_ID, {0});
      test::Partial p(f, static_cast<int8_t>(f % 4 == 0 ? 0 : -1), appPart ? &app : nullptr, halPart ? &hal : nullptr,
                      1, 1);
      plugin->result(p.param);
    }
  };
  std::thread lifecycle([&] {
    while (!done.load()) {
      OpenParam open{};
      open.stage = STAGE_OPEN;
      plugin->open(open);
      FlushParam flush{};
      flush.stage = STAGE_FLUSH;
      plugin->flush(flush);
      CloseParam close{};
      close.stage = STAGE_CLOSE;
      plugin->close(close);
      std::this_thread::yield();
    }
  });
  for (uint32_t round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(deliver, t, round * kFramesPerRound);
    for (std::thread& t : threads) t.join();
  }
  done = true;
  lifecycle.join();

  EXPECT_EQ(RtState::frameCount(rt()), 0u);
}

}  // namespace
}  // namespace tolp
