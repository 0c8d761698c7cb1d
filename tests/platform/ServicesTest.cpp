#include <android/binder_manager.h>
#include <hostplatform/Sensors.h>
#include <hostplatform/Services.h>
#include <hostplatform/VendorTags.h>
#include <mtkcam/utils/metadata/VendorTagDescriptor.h>

#include <gtest/gtest.h>

#include "TempDevice.h"

namespace {

using hostplatform::IQcode;
using hostplatform::IZeluCameraProvider;
using NSCam::Utils::SensorData;
using NSCam::Utils::SensorProvider;

class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    device.write("/vendor/etc/camera/services.txt",
                 "# running\nvendor.zelu.hardware.camera.provider.IZeluCameraProvider/default\n");
    device.write("/vendor/etc/camera/provider_params.txt", "37 0\n20 0x14\n");
    device.write("/vendor/etc/sensors/samples.txt", "19 250.5\n");
    device.write("/vendor/etc/camera/vendor_tags.txt", "com.zelu.sfr GhostSfrData 0x90080032\nbroken line\n");
    resetAll();
  }
  ~ServicesTest() override { resetAll(); }

  static void resetAll() {
    hostplatform::resetServices();
    hostplatform::resetSensors();
    hostplatform::resetVendorTags();
  }

  TempDevice device;
};

TEST_F(ServicesTest, DefaultRegistryComesFromTheDeviceFiles) {
  EXPECT_EQ(IQcode::fromBinder(ndk::SpAIBinder(AServiceManager_checkService(hostplatform::qcodeInstance().c_str()))),
            nullptr);
  const std::string name = std::string(IZeluCameraProvider::descriptor) + "/default";
  auto provider = IZeluCameraProvider::fromBinder(ndk::SpAIBinder(AServiceManager_getService(name.c_str())));
  ASSERT_NE(provider, nullptr);

  int32_t value = 1;
  EXPECT_TRUE(provider->getParameter(20, &value).isOk());
  EXPECT_EQ(value, 20);
  value = 1;
  EXPECT_FALSE(provider->getParameter(27, &value).isOk());
  EXPECT_EQ(value, 1) << "a failed get leaves the caller's preset";

  EXPECT_EQ(hostplatform::serviceLookups(),
            (std::vector<std::string>{hostplatform::qcodeInstance(), hostplatform::cameraProviderInstance()}));
}

TEST_F(ServicesTest, InstalledFakesAreReachedThroughBindersAndRecordCalls) {
  auto qcode = hostplatform::installFakeQcode();
  auto found = IQcode::fromBinder(ndk::SpAIBinder(AServiceManager_checkService(hostplatform::qcodeInstance().c_str())));
  ASSERT_EQ(found, qcode);
  found->trackEvent("N87", "N87|10001", "&c_pre_max_fps_tp:30&c_max_fps_tp:25");
  ASSERT_EQ(qcode->reports().size(), 1u);
  EXPECT_EQ(qcode->reports()[0].payload, "&c_pre_max_fps_tp:30&c_max_fps_tp:25");

  // A binder of one interface does not convert to another.
  EXPECT_EQ(IZeluCameraProvider::fromBinder(qcode->asBinder()), nullptr);
  EXPECT_EQ(IQcode::fromBinder(ndk::SpAIBinder()), nullptr);

  ndk::SpAIBinder binder = qcode->asBinder();
  ndk::SpAIBinder copy = binder;  // reference counting is exercised under the sanitizers
  hostplatform::clearServices();
  EXPECT_EQ(IQcode::fromBinder(copy), qcode) << "a handle keeps its service alive";
  EXPECT_EQ(AServiceManager_checkService(hostplatform::qcodeInstance().c_str()), nullptr);
}

TEST_F(ServicesTest, SensorSamplesNeedAnEnabledSensor) {
  auto provider = SensorProvider::createInstance("tolp");
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(hostplatform::liveSensorProviders(), 1);

  SensorData data{};
  EXPECT_FALSE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data));
  EXPECT_EQ(data.data[0], 0.0f);

  provider->enableSensor(NSCam::Utils::SENSOR_TYPE_LIGHT, 20, 0);
  EXPECT_TRUE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data));
  EXPECT_FLOAT_EQ(data.data[0], 250.5f);

  hostplatform::setSensorSample(NSCam::Utils::SENSOR_TYPE_LIGHT, {7.0f});
  provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data);
  EXPECT_FLOAT_EQ(data.data[0], 7.0f);

  provider->enableSensor(NSCam::Utils::SENSOR_TYPE_ACCELERATION, 20, 0);
  EXPECT_FALSE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_ACCELERATION, data)) << "no sample yet";
  provider->disableSensor(NSCam::Utils::SENSOR_TYPE_LIGHT);
  EXPECT_FALSE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data));

  provider.reset();
  EXPECT_EQ(hostplatform::liveSensorProviders(), 0);
  const auto calls = hostplatform::sensorCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().kind, hostplatform::SensorCall::Create);
  EXPECT_EQ(calls.front().user, "tolp");
  EXPECT_EQ(calls.back().kind, hostplatform::SensorCall::Destroy);

  hostplatform::setSensorProviderCreationFails(true);
  EXPECT_EQ(SensorProvider::createInstance("tolp"), nullptr);
}

TEST_F(ServicesTest, VendorTagsResolveFromTheFileAndTheControlApi) {
  auto descriptor = NSCam::getVendorTagDescriptor();
  EXPECT_EQ(descriptor->getTagId("com.zelu.sfr", "GhostSfrData"), 0x90080032u);
  EXPECT_EQ(descriptor->getTagId("com.zelu.sfr", "Unknown"), NSCam::VendorTagDescriptor::UNKNOWN_TAG);
  EXPECT_EQ(descriptor->size(), 1u);
  hostplatform::addVendorTag("com.zelu.sfr", "TeleSfrData", 0x9008004c);
  EXPECT_EQ(NSCam::getVendorTagDescriptor()->getTagId("com.zelu.sfr", "TeleSfrData"), 0x9008004cu);
}

}  // namespace
