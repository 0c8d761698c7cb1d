// SPDX-License-Identifier: Apache-2.0
// The plug-in on a device overlay of its own (the display-power node is
// written there), with the debug log captured and the fast-AEC pause
// replaced by a counter.
#pragma once

#include <gtest/gtest.h>
#include <hostplatform/DeviceNodes.h>
#include <hostplatform/Services.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceOverlay.h"
#include "PluginFixture.h"

namespace tolp {
namespace test {

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetPlatform(overlay.root());
    log = std::make_unique<LogCapture>(hostplatform::ULogSettings{6, 0xffffffff, 1});
    pauses = 0;
    mPreviousPause = setFastAecPause(countPause);
    plugin = createIns();
    ASSERT_NE(plugin, nullptr);
  }
  void TearDown() override {
    plugin.reset();
    setFastAecPause(mPreviousPause);
    log.reset();
    resetPlatform();
  }

  TolpRtParams& rt() { return TolpPlatformAccess::rt(*plugin); }

  // The camera provider as the plug-in holds it: the lookup is cached for
  // the life of the library, so tests steer the object the plug-in has.
  static std::shared_ptr<hostplatform::FakeZeluCameraProvider> cameraProvider() {
    return std::dynamic_pointer_cast<hostplatform::FakeZeluCameraProvider>(GetIZeluCameraProvider());
  }
  static void setNode(const std::string& text) { hostplatform::setDeviceNode(hostplatform::kIdpaNode, text); }
  static std::optional<std::string> node() { return hostplatform::deviceNodeText(hostplatform::kIdpaNode); }

  // Android log lines since the last call that contain text.
  int linesWith(const std::string& text) { return count(log->android(), text); }
  static int count(const std::vector<hostplatform::AndroidLogLine>& lines, const std::string& text) {
    int n = 0;
    for (const auto& l : lines) n += l.text.find(text) != std::string::npos;
    return n;
  }

  static void countPause(uint32_t micros) {
    lastPauseMicros = micros;
    ++pauses;
  }
  static inline std::atomic<int> pauses{0};
  static inline std::atomic<uint32_t> lastPauseMicros{0};

  DeviceOverlay overlay;
  std::unique_ptr<LogCapture> log;
  std::shared_ptr<TolpPlatform> plugin;

 private:
  FastAecPauseFn mPreviousPause = nullptr;
};

}  // namespace test
}  // namespace tolp
