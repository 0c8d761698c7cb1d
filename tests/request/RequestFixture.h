// SPDX-License-Identifier: Apache-2.0
// The plug-in on the sample device, ready for request stages: the camera
// provider the plug-in has cached (reset to the sample answers), an event
// service, the EIS geometry configuration would have recorded, and helpers
// to send stages 7 and 11 through the dispatcher.
#pragma once

#include <hostplatform/EventBoard.h>
#include <hostplatform/Services.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "PluginFixture.h"
#include "RtParamsAccess.h"
#include "TolpMeta.h"
#include "TolpRtParams.h"
#include "TolpTags.h"

namespace tolp {
namespace test {

class RequestTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // The plug-in keeps the first provider it finds for the whole process,
    // so tests steer that one.
    provider = std::dynamic_pointer_cast<hostplatform::FakeZeluCameraProvider>(GetIZeluCameraProvider());
    ASSERT_NE(provider, nullptr) << "the sample device runs the camera provider";
    provider->setThrows(false);
    for (int32_t id : {1, 20, 37}) provider->setGetFails(id, false);
    provider->setValue(1, 0);
    provider->setValue(20, 0);
    provider->setValue(37, 1);
    provider->clearCalls();
  }
  void TearDown() override {
    setEventService(nullptr);
    PluginTest::TearDown();
  }

  // Debug and verbose lines on.
  void verboseLog() {
    log.reset();
    log = std::make_unique<LogCapture>(hostplatform::ULogSettings{6, 0x101000, 1});
  }

  std::shared_ptr<hostplatform::FakeQcode> installService() {
    auto qcode = std::make_shared<hostplatform::FakeQcode>();
    setEventService(qcode);
    return qcode;
  }

  // What stream configuration records for the regions.
  void recordEisGeometry(float mx, float my, int32_t sensorId, NSCam::MSize active) {
    RtState::plant(rt()).eisGeometry(mx, my, sensorId, active);
  }

  void requestMeta(NSCam::IMetadata* app, int8_t camId = 0, uint32_t frame = 100) {
    RequestParam p{};
    p.stage = STAGE_REQUEST_META;
    p.pAppMeta = app;
    p.camId = camId;
    p.frameNo = frame;
    plugin->request(p);
  }

  std::string event(const std::string& key) {
    const auto all = hostplatform::eventSnapshot();
    auto it = all.find(key);
    return it == all.end() ? "<none>" : it->second;
  }

  // Android lines containing text.
  size_t count(const std::vector<hostplatform::AndroidLogLine>& lines, const std::string& text) {
    size_t n = 0;
    for (const auto& l : lines) n += l.text.find(text) != std::string::npos;
    return n;
  }

  std::shared_ptr<hostplatform::FakeZeluCameraProvider> provider;
};

template <class T>
void put(NSCam::IMetadata& m, uint32_t tag, std::vector<T> items) {
  meta::setAll(&m, tag, items);
}

}  // namespace test
}  // namespace tolp
