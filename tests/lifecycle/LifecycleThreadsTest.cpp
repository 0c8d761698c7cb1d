// SPDX-License-Identifier: Apache-2.0
// Open, flush and close on one host thread while configuration, request and
// result threads use what they start and stop. Run under ThreadSanitizer.
#include <hostplatform/Sensors.h>
#include <hostplatform/Services.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LifecycleFixture.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {
namespace test {
namespace {

TEST_F(LifecycleTest, ReadersNeverMeetAHalfReplacedServiceOrProvider) {
  setNode("250");
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // configuration
    for (int i = 0; !stop; ++i) rt().enableFastAEC(i % 3);
  });
  threads.emplace_back([&] {  // requests
    while (!stop) {
      if (auto provider = GetIZeluCameraProvider()) {
        int32_t value = 0;
        provider->getParameter(37, &value);
      }
      if (auto qcode = eventService()) qcode->trackEvent("N87", "N87|10001", "&c_max_fps_tp:30");
    }
  });
  threads.emplace_back([&] {  // results of the logical camera
    for (int i = 0; !stop; ++i) {
      NSCam::IMetadata app;
      meta::set<float>(&app, TAG_ZSAT_ZOOM_RATIO, (i / 2) % 2 ? 2.0f : 1.0f);
      rt().updateZoomIdpa(&app);
      rt().getCCTlux();
    }
  });
  FlushParam flush{};
  flush.stage = STAGE_FLUSH;
  for (int i = 0; i < 200; ++i) {
    rt().zeluCameraOpen();
    plugin->flush(flush);
    rt().zeluCameraFlush();
    rt().zeluCameraClose();
  }
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(rt().sensorProvider(), nullptr);
  EXPECT_EQ(hostplatform::liveSensorProviders(), 0);
  EXPECT_EQ(hostplatform::sensorEnableCount(NSCam::Utils::SENSOR_TYPE_LIGHT), 200);
  EXPECT_EQ(hostplatform::sensorDisableCount(NSCam::Utils::SENSOR_TYPE_LIGHT), 200);
}

// A lookup that fails slowly (as a device's does while the provider is not
// running) while another caller finds the provider: the provider found is
// kept, also after it leaves the registry, and the slow caller gets it too.
TEST_F(LifecycleTest, ALookupFailingLateKeepsTheProviderFoundMeanwhile) {
  const std::string instance = hostplatform::cameraProviderInstance();
  hostplatform::hideServiceForLookups(instance, 2);
  if (GetIZeluCameraProvider()) GTEST_SKIP() << "an earlier test of this process found it";
  hostplatform::setFailedGetServiceWait(std::chrono::milliseconds(300));
  const size_t before = hostplatform::serviceLookupCount();
  std::shared_ptr<aidl::vendor::zelu::hardware::camera::provider::IZeluCameraProvider> slow;
  std::thread late([&] { slow = GetIZeluCameraProvider(); });
  while (hostplatform::serviceLookupCount() == before) std::this_thread::yield();
  const auto found = GetIZeluCameraProvider();
  ASSERT_NE(found, nullptr);
  hostplatform::removeService(instance);
  late.join();
  EXPECT_EQ(slow, found);
  EXPECT_EQ(GetIZeluCameraProvider(), found);
}

}  // namespace
}  // namespace test
}  // namespace tolp
