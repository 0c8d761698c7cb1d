// SPDX-License-Identifier: Apache-2.0
// The result path on the stand-ins: a store with debug lines captured, every
// result-side stand-in reset, and builders for partial results.
#pragma once

#include <gtest/gtest.h>
#include <hostplatform/CameraDevices.h>
#include <hostplatform/EisDebug.h>
#include <hostplatform/FaceDetection.h>
#include <hostplatform/SensorList.h>

#include <memory>
#include <string>
#include <vector>

#include "PluginFixture.h"
#include "ResultPartial.h"
#include "TolpMeta.h"
#include "TolpRtParams.h"
#include "TolpTags.h"

namespace tolp {
namespace test {

inline void resetResultPlatform() {
  resetPlatform();
  hostplatform::resetSensorList();
  hostplatform::resetCameraDevices();
  hostplatform::resetFaceDetection();
  hostplatform::resetEisDebug();
  hostplatform::resetPreIsp();
}

class ResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetResultPlatform();
    log = std::make_unique<LogCapture>(hostplatform::ULogSettings{5, 0x101000, 1});
    rt = std::make_unique<TolpRtParams>();
  }
  void TearDown() override {
    rt.reset();
    log.reset();
  }
  void deliver(uint32_t frameNo, int8_t camId, NSCam::IMetadata* app, NSCam::IMetadata* hal, uint8_t appLast = 0,
               uint8_t halLast = 0) {
    Partial p(frameNo, camId, app, hal, appLast, halLast);
    rt->resultZRCOverride(p.param);
  }
  // Lines of the Android log since the last clearLines() that contain text.
  std::vector<std::string> lines(const std::string& text) {
    for (auto& l : log->android()) mSeen.push_back(std::move(l.text));
    std::vector<std::string> out;
    for (const std::string& l : mSeen)
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
  void clearLines() {
    log->android();
    mSeen.clear();
  }

  std::unique_ptr<LogCapture> log;
  std::unique_ptr<TolpRtParams> rt;

 private:
  std::vector<std::string> mSeen;
};

template <class T>
void put(NSCam::IMetadata& m, uint32_t tag, std::initializer_list<T> items) {
  meta::setAll(&m, tag, std::vector<T>(items));
}

}  // namespace test
}  // namespace tolp
