// SPDX-License-Identifier: Apache-2.0
#include <mtkcam/drv/IHalSensor.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "CameraFixture.h"

namespace {

using NSCam::IHalSensor;
using NSCam::IHalSensorList;

// Result of one OTP command, as a caller sees it.
struct OtpAnswer {
  int result;
  int32_t sensorType;
  size_t size;
  std::vector<uint8_t> buffer;  // the caller's buffer, guard bytes included
};

// Spare bytes placed behind the capacity that the command is told about. They start as 0xAB, so a
// write that runs past the capacity lands in memory the test owns and shows up as a changed byte.
constexpr size_t kGuard = 16;

// Every handle is opened under the caller name "tolp" and has to be given back with
// destroyInstance under that name. The two query helpers do this themselves; a test that calls
// open() directly must do it before it ends.
class SensorListTest : public CameraPlatformTest {
 protected:
  // Yields nullptr for an index without a sensor, and also while sensor creation is set to fail.
  IHalSensor* open(uint32_t index) { return IHalSensorList::get()->createSensor("tolp", index); }

  // Sends command 0x4014 with a size that works both ways: it goes in as the capacity and comes
  // back as the size of the answer. A caller can therefore compare a.size with the capacity it
  // passed to notice a cut-off answer.
  OtpAnswer queryOtp(uint32_t index, size_t capacity) {
    IHalSensor* sensor = open(index);
    EXPECT_NE(sensor, nullptr);
    OtpAnswer a{-1, 0, capacity, std::vector<uint8_t>(capacity + kGuard, 0xAB)};
    // The command takes the address of a pointer to the buffer, not the buffer itself, so the
    // pointer needs a variable of its own.
    uint8_t* buffer = a.buffer.data();
    a.result = sensor->sendCommand(IHalSensorList::get()->querySensorDevIdx(index), 0x4014,
                                   reinterpret_cast<uintptr_t>(&a.sensorType), reinterpret_cast<uintptr_t>(&buffer),
                                   reinterpret_cast<uintptr_t>(&a.size));
    sensor->destroyInstance("tolp");
    return a;
  }

  // Returns what command 0x400d wrote for scenario 1. The answer starts at 0 and the command's
  // result is not looked at, so a sensor that leaves the answer alone counts as having no PD.
  int32_t pdCapability(uint32_t index) {
    IHalSensor* sensor = open(index);
    int32_t scenario = 1, answer = 0;
    sensor->sendCommand(IHalSensorList::get()->querySensorDevIdx(index), 0x400d, reinterpret_cast<uintptr_t>(&scenario),
                        reinterpret_cast<uintptr_t>(&answer), 0);
    sensor->destroyInstance("tolp");
    return answer;
  }
};

// Reads a whole file of the sample device. The path is appended as it is and so needs its leading
// slash; a file that cannot be opened gives an empty vector, which the caller's size check
// catches.
std::vector<uint8_t> sampleFile(const char* relative) {
  std::ifstream in(std::string(TOLP_SAMPLE_DEVICE) + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The answer is a two-byte length followed by the calibration bytes: 2 + 9216 = 9218, exactly the
// capacity offered here.
TEST_F(SensorListTest, OtpCommandFramesTheCalibrationBytes) {
  const auto file = sampleFile("/vendor/etc/camera/otp/S5KHP9_QM7101.bin");
  ASSERT_EQ(file.size(), 9216u);
  // The logical camera answers with its master sensor's data.
  for (uint32_t index : {0u, 3u}) {
    const OtpAnswer a = queryOtp(index, 9218);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.sensorType, 1);
    EXPECT_EQ(a.size, 9218u);
    uint16_t prefix = 0;
    std::memcpy(&prefix, a.buffer.data(), 2);
    EXPECT_EQ(prefix, 9216);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), a.buffer.begin() + 2));
    // Index 9218 is the first guard byte, so even an answer that fills the buffer completely must
    // stop there.
    EXPECT_EQ(a.buffer[9218], 0xAB);
  }
  // Sensor 3 maps to device index 1, the same index that the PD test uses for commands to sensor
  // 0.
  EXPECT_EQ(IHalSensorList::get()->querySensorDevIdx(3), 1u);
  EXPECT_EQ(IHalSensorList::get()->querySensorDevIdx(4), 16u);
}

// With 100 payload bytes the framed answer is 102 bytes, but only 50 fit. The size still reports
// 102, byte 49 is the last one written and byte 50 is untouched.
TEST_F(SensorListTest, OversizedAnswerReportsItsSizeButStaysInTheBuffer) {
  hostplatform::setSensorOtp(2, std::vector<uint8_t>(100, 0x11), 3);
  const OtpAnswer a = queryOtp(2, 50);
  EXPECT_EQ(a.size, 102u);
  EXPECT_EQ(a.sensorType, 3);
  EXPECT_EQ(a.buffer[49], 0x11);
  EXPECT_EQ(a.buffer[50], 0xAB);  // nothing past the capacity

  // Here the reply is given byte for byte and its size separately. 0xE8 0x03 is 1000 in
  // little-endian order, so the claimed size is 1000 + 2 = 1002 although only four bytes exist.
  hostplatform::setSensorOtpReply(2, {0xE8, 0x03, 7, 7}, 1002);
  const OtpAnswer raw = queryOtp(2, 2000);
  EXPECT_EQ(raw.size, 1002u);
  EXPECT_EQ(raw.buffer[1], 0x03);
  EXPECT_EQ(raw.buffer[4], 0xAB);  // only the given bytes are written
}

// The size must change from the offered 64 to 0, so that a caller who looks only at the size also
// sees that there is no data.
TEST_F(SensorListTest, SensorWithoutCalibrationDataAnswersSizeZero) {
  const OtpAnswer a = queryOtp(1, 64);
  EXPECT_LT(a.result, 0);
  EXPECT_EQ(a.size, 0u);
  EXPECT_EQ(a.buffer[0], 0xAB);
}

TEST_F(SensorListTest, PdCommandsAnswerCapabilityAndLayout) {
  EXPECT_EQ(pdCapability(0), 1);
  EXPECT_EQ(pdCapability(4), 0);  // the tele's sensor mode has no PD
  EXPECT_EQ(pdCapability(1), 0);

  IHalSensor* sensor = open(0);
  int32_t scenario = 1;
  NSCam::SensorPDInfo info;
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(
      sensor->sendCommand(1, 0x2009, reinterpret_cast<uintptr_t>(&scenario), reinterpret_cast<uintptr_t>(&info), 0), 0);
  EXPECT_EQ(info.info[0], 16);
  EXPECT_EQ(info.info[3], 24);
  EXPECT_EQ(info.pairCount, 4);
  EXPECT_EQ(info.left[1][0], 44);
  EXPECT_EQ(info.right[3][1], 51);
  sensor->destroyInstance("tolp");

  const int32_t values[4] = {5, 6, 7, 8};
  // Sensor 1 answered 0 above; giving it PD info must turn the same query into a 1.
  hostplatform::setSensorPdInfo(1, hostplatform::makeSensorPdInfo(values, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_EQ(pdCapability(1), 1);

  const auto calls = hostplatform::sensorCommands();
  // Calling back() on an empty vector is undefined, so this check has to stop the test first.
  ASSERT_FALSE(calls.empty());
  // The last recorded command is the one pdCapability(1) just sent, with scenario 1 as its first
  // argument and device index 2 for sensor 1.
  EXPECT_EQ(calls.back().cmd, 0x400du);
  EXPECT_EQ(calls.back().arg1Value, 1);
  EXPECT_EQ(calls.back().devIdx, 2u);
}

TEST_F(SensorListTest, CommandsFailForUnknownCommandsAndForeignDeviceIndex) {
  IHalSensor* sensor = open(0);
  // The answer starts at 7 because neither 0 nor 1, the two capability answers, could then be
  // mistaken for an untouched value.
  int32_t scenario = 1, answer = 7;
  // The handle belongs to sensor 0, whose device index is 1. Index 2 is sensor 1's, so the command
  // must fail without writing an answer.
  EXPECT_LT(
      sensor->sendCommand(2, 0x400d, reinterpret_cast<uintptr_t>(&scenario), reinterpret_cast<uintptr_t>(&answer), 0),
      0);
  EXPECT_EQ(answer, 7);
  EXPECT_LT(sensor->sendCommand(1, 0x1234, 0, 0, 0), 0);
  sensor->destroyInstance("tolp");
}

// The failed open(9) must not count: only the two successful handles appear in created, and live
// falls back to 0 once both are destroyed.
TEST_F(SensorListTest, HandlesAreCountedAndFaultsApply) {
  EXPECT_EQ(open(9), nullptr);
  IHalSensor* a = open(0);
  IHalSensor* b = open(3);
  EXPECT_EQ(hostplatform::sensorHandleStats().live, 2);
  a->destroyInstance("tolp");
  b->destroyInstance("tolp");
  const auto stats = hostplatform::sensorHandleStats();
  EXPECT_EQ(stats.created, 2);
  EXPECT_EQ(stats.live, 0);
  EXPECT_EQ(stats.callers.back(), "tolp");

  hostplatform::setSensorCreationFails(true);
  EXPECT_EQ(open(0), nullptr);
  // From here on get() returns nullptr, so open() can no longer be called in this test because it
  // would dereference that pointer.
  hostplatform::setSensorListAvailable(false);
  EXPECT_EQ(IHalSensorList::get(), nullptr);
}

}  // namespace
