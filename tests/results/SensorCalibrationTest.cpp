// SPDX-License-Identifier: Apache-2.0
// Calibration data through the sensor driver: the remosaic OTP bytes and the
// phase-detection layout, with the driver's odd answers.
#include <cstring>

#include "ResultFixture.h"

namespace tolp {
namespace {

using hostplatform::OtpBuffer;

// Scripts the sensor driver's answer in the host platform, runs the calibration updates of the
// runtime parameters against it, and checks the status, the tag left in the metadata and the log
// lines. The scripted answer must be in place before the update runs, and the log is cleared just
// before it in the table tests because lines are counted exactly. Each test ends with a count of
// live sensor handles, so error paths have to release theirs as well.
constexpr int32_t kCamera = 3;
constexpr int32_t kAlloc = 9218;

// The total must be at least 2, since the prefix is copied over the first two bytes. The rest
// follows a changing pattern, so a payload copied from the wrong offset fails the comparison.
std::vector<uint8_t> framed(uint16_t prefix, size_t total) {
  std::vector<uint8_t> b(total);
  for (size_t i = 0; i < total; ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
  std::memcpy(b.data(), &prefix, 2);
  return b;
}

class SensorCalibrationTest : public test::ResultTest {
 protected:
  void TearDown() override {
    // Checked before the base class tears down, while the state the test left is still untouched
    // by that step.
    EXPECT_EQ(hostplatform::sensorHandleStats().live, 0);  // every handle destroyed
    ResultTest::TearDown();
  }
};

TEST_F(SensorCalibrationTest, RemosaicPayloadFromTheDriversAnswer) {
  struct Case {
    const char* name;
    uint16_t prefix;
    size_t bytes, returned;
    OtpBuffer buffer;
    int32_t status;
    size_t published;  // 0: the tag is not written
    const char* error;
  };
  // Success does not imply a tag: prefix 0 returns status 0 and publishes nothing. The failing
  // rows must also leave the tag unwritten, besides logging their reason once.
  const Case cases[] = {
      {"prefix 0", 0, 100, 100, OtpBuffer::Caller, 0, 0, nullptr},
      {"prefix 1000 in 1002", 1000, 1002, 1002, OtpBuffer::Caller, 0, 1000, nullptr},
      {"returned alloc+1", 10, kAlloc + 1, kAlloc + 1, OtpBuffer::Caller, -1, 0, "buffer size not match"},
      {"returned 1", 0, 2, 1, OtpBuffer::Caller, -1, 0, "buffer size not match"},
      {"returned 0", 0, 2, 0, OtpBuffer::Caller, -1, 0, "buffer size not match"},
      {"prefix 1000 in 1001", 1000, 1001, 1001, OtpBuffer::Caller, -1, 0, "exceeds return size"},
      {"driver's own buffer", 600, 602, 602, OtpBuffer::Driver, 0, 600, nullptr},
      {"driver's null buffer", 600, 602, 602, OtpBuffer::Null, -1, 0, "sensor returned no buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = framed(c.prefix, c.bytes);
    hostplatform::setSensorOtpReply(kCamera, bytes, c.returned, 0, c.buffer);
    NSCam::IMetadata app;
    clearLines();
    EXPECT_EQ(rt->updateRemosaicEeprom(kCamera, &app, kAlloc), c.status);
    NSCam::IMetadata::Memory otp;
    ASSERT_EQ(meta::tryGet(&app, ZELU_PARAMETER_REMOSAICOTPDATA, otp), c.published != 0);
    if (c.published) {
      ASSERT_EQ(otp.size(), c.published);
      // The published data starts behind the two-byte prefix, so a prefix of 1000 yields bytes 2
      // to 1001 of the driver's answer.
      EXPECT_EQ(std::memcmp(otp.array(), bytes.data() + 2, c.published), 0);
      EXPECT_EQ(lines("get ZELU_PARAMETER_REMOSAICOTPDATA").size(), 1u);
    }
    if (c.error) {
      EXPECT_EQ(lines(c.error).size(), 1u);
    }
    // The null buffer counts as replaced too: the flag tells that the driver changed the pointer,
    // not that the new one is usable.
    EXPECT_EQ(hostplatform::sensorCommands().back().bufferReplaced, c.buffer != OtpBuffer::Caller);
  }
}

TEST_F(SensorCalibrationTest, NoSensorNoCalibration) {
  NSCam::IMetadata app;
  hostplatform::setSensorListAvailable(false);
  EXPECT_EQ(rt->updateRemosaicEeprom(kCamera, &app, kAlloc), -1);
  EXPECT_EQ(rt->updateSensorPdafInfo(0, 0, 2, &app), -1);
  EXPECT_EQ(lines("pHalSensorList == NULL").size(), 2u);
  // The list has to be back before the second half, or the calls would stop at the missing list
  // and never reach sensor creation.
  hostplatform::setSensorListAvailable(true);
  hostplatform::setSensorCreationFails(true);
  EXPECT_EQ(rt->updateRemosaicEeprom(kCamera, &app, kAlloc), -1);
  EXPECT_EQ(rt->updateSensorPdafInfo(0, 0, 2, &app), -1);
  EXPECT_EQ(lines("pIHalSensor is NULL").size(), 2u);
  // The same metadata went through all four failures, so one check covers them.
  EXPECT_TRUE(app.isEmpty());
}

int32_t layoutInt(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

TEST_F(SensorCalibrationTest, PdLayoutFromTheDriver) {
  struct Case {
    const char* name;
    bool supported;
    int32_t pairCount;
    int32_t status;
    int32_t published;  // pairs in the layout; -1: no tag
  };
  // A count of 40 is no error: the layout is published with 16 pairs, the status stays 0 and the
  // clamp is logged. A mode without PD fails and writes no tag.
  const Case cases[] = {
      {"pair count 2", true, 2, 0, 2},
      {"pair count 40", true, 40, 0, 16},
      {"mode without PD", false, 2, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int32_t>> pairs;
    for (int k = 0; k < 16; ++k) pairs.push_back({k + 1, k + 2, k + 3, k + 4});
    NSCam::SensorPDInfo info = hostplatform::makeSensorPdInfo({5, 6, 7, 8}, pairs);
    info.pairCount = c.pairCount;
    hostplatform::setSensorPdInfo(0, info, c.supported);
    NSCam::IMetadata app;
    clearLines();
    EXPECT_EQ(rt->updateSensorPdafInfo(0, 1, 18, &app), c.status);
    const std::vector<uint8_t> layout = meta::getAll<uint8_t>(&app, TAG_PDAF_INFO);
    if (c.published < 0) {
      EXPECT_TRUE(layout.empty());
      EXPECT_EQ(lines("bSensorModeSupportPD 0 PDAFInfo 0 0, 0 0, 0. ret = -1").size(), 1u);
      continue;
    }
    // The size is asserted first because the reads below use fixed offsets up to 2076 plus four
    // bytes, with no bounds check.
    ASSERT_EQ(layout.size(), 2080u);
    EXPECT_EQ(layoutInt(layout, 0), 7);
    EXPECT_EQ(layoutInt(layout, 8), 5);
    EXPECT_EQ(layoutInt(layout, 16), 2 * c.published);
    // Pair k starts with k + 1, so the first value of the last pair equals the number of pairs:
    // with 16 pairs, offset 260 holds 16.
    EXPECT_EQ(layoutInt(layout, 20 + 16 * (c.published - 1)), c.published);
    for (size_t at = 20 + 16 * static_cast<size_t>(c.published); at < 2068; ++at) ASSERT_EQ(layout[at], 0) << at;
    // The third argument of the update comes back in the three closing ints.
    for (size_t at : {2068, 2072, 2076}) EXPECT_EQ(layoutInt(layout, at), 18);
    EXPECT_EQ(lines("PDAF_STATS_DATA_SIZE 2080.").size(), 1u);
    EXPECT_EQ(lines("out of 0..16").size(), c.pairCount > 16 ? 1u : 0u);
  }
}

}  // namespace
}  // namespace tolp
