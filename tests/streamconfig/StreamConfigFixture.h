// SPDX-License-Identifier: Apache-2.0
// Fixture of the stream-configuration tests: the plug-in on the stand-ins,
// cameras described to the camera-device module, static metadata stored as
// stage 1 stores it, and a stream configuration to hand to stage 3.
#pragma once

#include <hostplatform/CameraDevices.h>
#include <hostplatform/EventBoard.h>
#include <hostplatform/Properties.h>
#include <hostplatform/Services.h>

#include <map>
#include <memory>
#include <vector>

#include "PluginFixture.h"
#include "RtParamsAccess.h"
#include "TolpMeta.h"
#include "TolpRtParams.h"
#include "TolpTags.h"
#include "TolpUtils.h"

namespace tolp {
namespace test {

class StreamConfigTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    hostplatform::resetCameraDevices();
    // The plug-in keeps the first provider it finds for the whole process;
    // drive that one and put it back to the sample device's answers.
    provider = std::dynamic_pointer_cast<hostplatform::FakeZeluCameraProvider>(GetIZeluCameraProvider());
    ASSERT_NE(provider, nullptr);
    provider->setThrows(false);
    for (int32_t id : {1, 30, 62}) {
      provider->setGetFails(id, false);
      provider->setValue(id, 0);
    }
    provider->clearCalls();
  }

  // Debug and verbose lines on (the previous capture is ended first, so
  // that its restore does not switch this one off).
  void verboseLog() {
    log.reset();
    log = std::make_unique<LogCapture>(hostplatform::ULogSettings{6, 0xFFFFFFFF, 0x3});
  }

  // A camera the module knows, with its member sensors.
  void describeCamera(int32_t id, std::vector<int32_t> members) {
    hostplatform::CameraDescription c;
    c.id = id;
    c.members = members;
    c.physicalIds = members;
    hostplatform::setCamera(c);
  }

  // Static metadata of a camera (work type -1: none), stored as stage 1 does.
  NSCam::IMetadata& staticMeta(int32_t id, int32_t workType) {
    NSCam::IMetadata& m = statics[id];
    m.clear();
    if (workType >= 0) meta::set<uint8_t>(&m, ZELU_SENSOR_WORK_TYPE, static_cast<uint8_t>(workType));
    rt().storeStaticMeta(id, &m);
    return m;
  }

  void addStream(uint32_t w, uint32_t h, int32_t physicalId = -1, int32_t format = 34, int64_t usecase = 0) {
    mcam::Stream s;
    s.id = static_cast<int32_t>(streams.streams.size());
    s.width = w;
    s.height = h;
    s.format = format;
    s.usecase = usecase;
    s.physicalCameraId = physicalId;
    streams.streams.push_back(s);
  }

  // Stage 3 through the dispatcher.
  void configure(uint8_t logicalId, bool withConfig = true) {
    ConfigParam p{};
    p.logicalId = logicalId;
    p.stage = STAGE_CONFIG_SESSION_PARAMS;
    p.configPtr = withConfig ? &streams : nullptr;
    plugin->config(p);
  }

  NSCam::IMetadata& session() { return streams.sessionParams; }

  std::map<uint32_t, uint32_t> camTypes() { return RtState::camTypeSensorIdMap(rt()); }
  std::vector<int32_t> configPhysicalIds() { return RtState::configPhysicalId(rt()); }

  std::shared_ptr<hostplatform::FakeZeluCameraProvider> provider;
  std::map<int32_t, NSCam::IMetadata> statics;
  mcam::StreamConfiguration streams;
};

}  // namespace test
}  // namespace tolp
