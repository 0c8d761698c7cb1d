// SPDX-License-Identifier: Apache-2.0
// Resets every camera stand-in and points them at the sample device.
#pragma once

#include <hostplatform/CameraDevices.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/FaceDetection.h>
#include <hostplatform/ImageBuffers.h>
#include <hostplatform/SensorList.h>

#include <gtest/gtest.h>

class CameraPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostplatform::setDeviceRoot(TOLP_SAMPLE_DEVICE);
    resetAll();
  }
  void TearDown() override {
    resetAll();
    hostplatform::resetDeviceRoot();
  }

 private:
  // Runs before and after a test body, so a withheld container, a failing lock or a configured
  // sensor reply cannot leak into the next test. TearDown runs even when an ASSERT ends the body
  // early.
  static void resetAll() {
    hostplatform::resetCameraDevices();
    hostplatform::resetSensorList();
    hostplatform::resetFaceDetection();
    hostplatform::resetImageBuffers();
    hostplatform::resetPackUtil();
  }
};
