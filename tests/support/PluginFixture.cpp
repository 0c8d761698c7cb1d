// SPDX-License-Identifier: Apache-2.0
#include "PluginFixture.h"

#include <hostplatform/CameraDevices.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/EventBoard.h>
#include <hostplatform/ImageBuffers.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/Properties.h>
#include <hostplatform/Sensors.h>
#include <hostplatform/Services.h>
#include <hostplatform/VendorTags.h>

namespace tolp {
namespace test {

void resetPlatform(const std::string& deviceRoot) {
  hostplatform::setDeviceRoot(deviceRoot);
  hostplatform::resetProperties();
  hostplatform::clearEvents();
  hostplatform::resetJsonResources();
  hostplatform::resetSensors();
  hostplatform::resetServices();
  hostplatform::resetVendorTags();
  hostplatform::resetImageBuffers();
  hostplatform::resetPackUtil();
  hostplatform::resetCameraDevices();
}

// The old settings are saved in the initialiser list, before the body overwrites them.
LogCapture::LogCapture(hostplatform::ULogSettings settings) : mSaved(hostplatform::ulogSettings()) {
  hostplatform::setULogSettings(settings);
  hostplatform::setAndroidLogOutput("none");
  hostplatform::setLogCapture(true);
}

LogCapture::~LogCapture() {
  hostplatform::setLogCapture(false);
  hostplatform::setULogSettings(mSaved);
}

bool LogCapture::androidHas(const std::string& text) {
  // android() takes the captured lines away, so a later search sees only what was logged since.
  for (const auto& l : android())
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

void PluginTest::SetUp() {
  resetPlatform();
  log = std::make_unique<LogCapture>();
  plugin = createIns();
  ASSERT_NE(plugin, nullptr);
}

void PluginTest::TearDown() {
  plugin.reset();
  log.reset();
}

}  // namespace test
}  // namespace tolp
