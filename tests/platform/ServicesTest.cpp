// SPDX-License-Identifier: Apache-2.0
#include <android/binder_manager.h>
#include <devfs/DevicePath.h>
#include <hostplatform/DeviceNodes.h>
#include <hostplatform/Sensors.h>
#include <hostplatform/Services.h>
#include <hostplatform/VendorTags.h>
#include <mtkcam/utils/metadata/VendorTagDescriptor.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <stdexcept>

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

// The services file lists only the camera provider, so the lookup of the other service gives null
// and the conversion passes that null on.
TEST_F(ServicesTest, DefaultRegistryComesFromTheDeviceFiles) {
  EXPECT_EQ(IQcode::fromBinder(ndk::SpAIBinder(AServiceManager_checkService(hostplatform::qcodeInstance().c_str()))),
            nullptr);
  const std::string name = std::string(IZeluCameraProvider::descriptor) + "/default";
  auto provider = IZeluCameraProvider::fromBinder(ndk::SpAIBinder(AServiceManager_getService(name.c_str())));
  ASSERT_NE(provider, nullptr);

  int32_t value = 1;
  // The parameter file gives key 20 the value 0x14; hexadecimal is accepted and yields 20.
  EXPECT_TRUE(provider->getParameter(20, &value).isOk());
  EXPECT_EQ(value, 20);
  value = 1;
  // Key 27 is not in the parameter file, so the get fails.
  EXPECT_FALSE(provider->getParameter(27, &value).isOk());
  EXPECT_EQ(value, 1) << "a failed get leaves the caller's preset";

  // The failed lookup is logged too, in order, and the name built by hand above equals
  // cameraProviderInstance().
  EXPECT_EQ(hostplatform::serviceLookups(),
            (std::vector<std::string>{hostplatform::qcodeInstance(), hostplatform::cameraProviderInstance()}));
}

TEST_F(ServicesTest, InstalledFakesAreReachedThroughBindersAndRecordCalls) {
  auto qcode = hostplatform::installFakeQcode();
  auto found = IQcode::fromBinder(ndk::SpAIBinder(AServiceManager_checkService(hostplatform::qcodeInstance().c_str())));
  // Conversion returns the installed object itself, so what is called through the binder can be
  // inspected on the fake.
  ASSERT_EQ(found, qcode);
  found->trackEvent("N87", "N87|10001", "&c_pre_max_fps_tp:30&c_max_fps_tp:25");
  ASSERT_EQ(qcode->reports().size(), 1u);
  EXPECT_EQ(qcode->reports()[0].payload, "&c_pre_max_fps_tp:30&c_max_fps_tp:25");

  // A binder of one interface does not convert to another.
  EXPECT_EQ(IZeluCameraProvider::fromBinder(qcode->asBinder()), nullptr);
  EXPECT_EQ(IQcode::fromBinder(ndk::SpAIBinder()), nullptr);

  ndk::SpAIBinder binder = qcode->asBinder();
  ndk::SpAIBinder copy = binder;  // reference counting is exercised under the sanitizers
  // Empties the registry only. The copied handle still converts to the same object, while a new
  // lookup finds nothing.
  hostplatform::clearServices();
  EXPECT_EQ(IQcode::fromBinder(copy), qcode) << "a handle keeps its service alive";
  EXPECT_EQ(AServiceManager_checkService(hostplatform::qcodeInstance().c_str()), nullptr);
}

// A read succeeds only when the sensor is enabled and has a sample. Light has a sample in the file
// but starts disabled; acceleration gets enabled but has no sample.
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

  // Replaces the file's sample for a sensor that is already enabled, and the next read sees it.
  hostplatform::setSensorSample(NSCam::Utils::SENSOR_TYPE_LIGHT, {7.0f});
  provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data);
  EXPECT_FLOAT_EQ(data.data[0], 7.0f);

  provider->enableSensor(NSCam::Utils::SENSOR_TYPE_ACCELERATION, 20, 0);
  EXPECT_FALSE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_ACCELERATION, data)) << "no sample yet";
  provider->disableSensor(NSCam::Utils::SENSOR_TYPE_LIGHT);
  EXPECT_FALSE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data));

  // Destroying the provider is itself logged. The log lives outside the provider, so it can be
  // read afterwards, with Create first and Destroy last.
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

// Makes one logged lookup per call and converts the result, giving null when the service is not
// found.
std::shared_ptr<IZeluCameraProvider> lookUpProvider() {
  return IZeluCameraProvider::fromBinder(
      ndk::SpAIBinder(AServiceManager_getService(hostplatform::cameraProviderInstance().c_str())));
}

TEST_F(ServicesTest, AServiceStartingLateIsFoundFromItsLaterLookups) {
  // The service is registered but hidden from one lookup, so the first attempt fails and the later
  // ones succeed.
  hostplatform::hideServiceForLookups(hostplatform::cameraProviderInstance(), 1);
  EXPECT_EQ(lookUpProvider(), nullptr);
  EXPECT_NE(lookUpProvider(), nullptr);
  EXPECT_NE(lookUpProvider(), nullptr);

  // The lookup log keeps its latest entries; the count keeps going.
  for (size_t i = 0; i < hostplatform::kServiceLogCapacity; ++i) lookUpProvider();
  EXPECT_EQ(hostplatform::serviceLookups().size(), hostplatform::kServiceLogCapacity);
  // The three lookups before the loop are added to the kServiceLogCapacity made in it.
  EXPECT_EQ(hostplatform::serviceLookupCount(), hostplatform::kServiceLogCapacity + 3);
  hostplatform::resetServices();
  EXPECT_EQ(hostplatform::serviceLookupCount(), 0u);
}

// A failed get reports an error status and leaves the output alone, while a throwing call raises
// std::runtime_error. Turning the get fault off again brings back the value set before it, 4.
TEST_F(ServicesTest, ProviderFaultsLeaveThePresetOrThrow) {
  auto fake = hostplatform::installFakeCameraProvider();
  fake->setValue(27, 4);
  int32_t value = 1;
  fake->setGetFails(27, true);
  EXPECT_FALSE(fake->getParameter(27, &value).isOk());
  EXPECT_EQ(value, 1);
  fake->setGetFails(27, false);
  EXPECT_TRUE(fake->getParameter(27, &value).isOk());
  EXPECT_EQ(value, 4);

  fake->setThrows(true);
  int32_t result = 0;
  EXPECT_THROW(fake->setParameter(47, 0, &result), std::runtime_error);
  EXPECT_FALSE(fake->value(47).has_value()) << "a throwing set writes nothing";
  const auto calls = fake->calls();
  // The failed get, the good get and the throwing set are counted. The calls that configure the
  // fake are not, and the set is logged as not ok although it never returned.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_FALSE(calls[2].ok);
  EXPECT_EQ(fake->callCount(), 3u);
}

// Scripted reads are used up one per call, in order, and come before the stored sample. Once they
// are spent, the fourth read gets 250.5 from the device file.
TEST_F(ServicesTest, ScriptedSensorReadsComeFirstAndCallsAreCounted) {
  auto provider = SensorProvider::createInstance("tolp");
  ASSERT_NE(provider, nullptr);
  provider->enableSensor(NSCam::Utils::SENSOR_TYPE_LIGHT, 20, 0);
  // Enabled twice on purpose: the enable count goes by calls, not by changes of state, and must be
  // 2 below. A single disable is then enough to stop the reads.
  provider->enableSensor(NSCam::Utils::SENSOR_TYPE_LIGHT, 20, 0);
  hostplatform::scriptSensorReads(NSCam::Utils::SENSOR_TYPE_LIGHT, {{true, {80.0f}}, {false, {}}, {true, {NAN}}});

  SensorData data{};
  EXPECT_TRUE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data));
  EXPECT_EQ(data.data[0], 80.0f);
  // A marker value, so that the scripted failure can be seen to leave the record as it was.
  data.data[0] = -3.0f;
  EXPECT_FALSE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data));
  EXPECT_EQ(data.data[0], -3.0f) << "a failed read leaves the record";
  EXPECT_TRUE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data));
  // NaN is unequal even to itself, so a comparison with EXPECT_EQ could not pass here.
  EXPECT_TRUE(std::isnan(data.data[0]));
  EXPECT_TRUE(provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data));
  EXPECT_EQ(data.data[0], 250.5f) << "after the script, the latest sample";
  EXPECT_EQ(hostplatform::sensorCalls().back().value, 250.5f);

  provider->disableSensor(NSCam::Utils::SENSOR_TYPE_LIGHT);
  EXPECT_EQ(hostplatform::sensorEnableCount(NSCam::Utils::SENSOR_TYPE_LIGHT), 2);
  EXPECT_EQ(hostplatform::sensorDisableCount(NSCam::Utils::SENSOR_TYPE_LIGHT), 1);
  EXPECT_EQ(hostplatform::sensorEnableCount(NSCam::Utils::SENSOR_TYPE_ACCELERATION), 0);

  // The sensor is disabled by now, so these reads fail, yet they are still logged and counted.
  for (size_t i = 0; i < hostplatform::kSensorLogCapacity; ++i)
    provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, data);
  EXPECT_EQ(hostplatform::sensorCalls().size(), hostplatform::kSensorLogCapacity);
  // The 8 earlier calls are one create, two enables, four reads and one disable.
  EXPECT_EQ(hostplatform::sensorCallCount(), hostplatform::kSensorLogCapacity + 8);
}

// How each node fault meets the plain file calls the plug-in makes.
TEST_F(ServicesTest, NodeFaultsMeetTheFileCalls) {
  const std::string path = devfs::path(hostplatform::kIdpaNode);
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The helper
  // closes what it opened and reports only whether the open worked.
  const auto opens = [&](int flags) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  };
  hostplatform::setDeviceNode(hostplatform::kIdpaNode, "250");
  EXPECT_EQ(hostplatform::deviceNodeText(hostplatform::kIdpaNode), "250");
  // O_TRUNC may empty the node, which is why its text is compared before this open.
  EXPECT_TRUE(opens(O_WRONLY | O_TRUNC));

  ASSERT_TRUE(hostplatform::setDeviceNodeFault(hostplatform::kIdpaNode, hostplatform::NodeFault::Missing));
  EXPECT_FALSE(opens(O_RDONLY));
  EXPECT_FALSE(hostplatform::deviceNodeText(hostplatform::kIdpaNode));

  ASSERT_TRUE(hostplatform::setDeviceNodeFault(hostplatform::kIdpaNode, hostplatform::NodeFault::Symlink));
  EXPECT_FALSE(opens(O_RDONLY));
  // The same path without O_NOFOLLOW opens, which shows that the flag caused the failure above and
  // not a broken link.
  const int followed = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(followed, 0) << "the link itself leads to a readable file";
  if (followed >= 0) ::close(followed);

  ASSERT_TRUE(hostplatform::setDeviceNodeFault(hostplatform::kIdpaNode, hostplatform::NodeFault::Directory));
  // Opened for writing, because a folder can be opened with O_RDONLY and the fault would not show.
  EXPECT_FALSE(opens(O_WRONLY));

  // This fault needs a device file, which an ordinary user may not be allowed to create. The rest
  // of the test is then skipped rather than failed.
  if (!hostplatform::setDeviceNodeFault(hostplatform::kIdpaNode, hostplatform::NodeFault::WriteFails))
    GTEST_SKIP() << "no right to create device files here";
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  // With this fault the open still succeeds and the error appears only at the write.
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "0", 1), -1);
  ::close(fd);
  hostplatform::setDeviceNode(hostplatform::kIdpaNode, "7");
  EXPECT_EQ(hostplatform::deviceNodeText(hostplatform::kIdpaNode), "7") << "a node replaces the fault";
}

TEST_F(ServicesTest, VendorTagsResolveFromTheFileAndTheControlApi) {
  auto descriptor = NSCam::getVendorTagDescriptor();
  EXPECT_EQ(descriptor->getTagId("com.zelu.sfr", "GhostSfrData"), 0x90080032u);
  EXPECT_EQ(descriptor->getTagId("com.zelu.sfr", "Unknown"), NSCam::VendorTagDescriptor::UNKNOWN_TAG);
  // The malformed second line of the tag file is passed over, and the lookup of an unknown name
  // adds no entry, so one tag remains.
  EXPECT_EQ(descriptor->size(), 1u);
  hostplatform::addVendorTag("com.zelu.sfr", "TeleSfrData", 0x9008004c);
  // The descriptor is fetched again after the tag was added, so the check does not depend on the
  // one obtained earlier.
  EXPECT_EQ(NSCam::getVendorTagDescriptor()->getTagId("com.zelu.sfr", "TeleSfrData"), 0x9008004cu);
}

}  // namespace
