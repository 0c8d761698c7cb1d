// SPDX-License-Identifier: Apache-2.0
// Camera open and close: the event service, the sensors, the SFR data of
// camera 3, the camera provider's parameters and the display-power node.
#include <android/binder_manager.h>
#include <hostplatform/Sensors.h>
#include <hostplatform/Services.h>

#include <vector>

#include "LifecycleFixture.h"
#include "RtParamsAccess.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {
namespace test {
namespace {

using hostplatform::ProviderCall;
using NSCam::Utils::SENSOR_TYPE_ACCELERATION;
using NSCam::Utils::SENSOR_TYPE_LIGHT;

// Drives the plug-in through its open and close entry points on fake services and sensors, then
// checks what those calls left behind. Each test plants state or faults first, runs open or close,
// and reads the result from the fakes, from RtState or from the captured log. The camera provider
// outlives a test because the library caches it, so faults put on it have to be taken off again.
class OpenCloseTest : public LifecycleTest {
 protected:
  void open() {
    OpenParam p{};
    p.stage = STAGE_OPEN;
    plugin->open(p);
  }
  void close() {
    CloseParam p{};
    p.stage = STAGE_CLOSE;
    plugin->close(p);
  }
};

// Three opens see the service present, gone and present again. The middle one must store null over
// the earlier pointer, and the last shows that a null result does not stick.
TEST_F(OpenCloseTest, OpenReplacesTheEventServiceEvenByNull) {
  auto qcode = hostplatform::installFakeQcode();
  open();
  EXPECT_EQ(eventService(), qcode);
  hostplatform::removeService(hostplatform::qcodeInstance());
  open();
  EXPECT_EQ(eventService(), nullptr) << "an earlier open's service is not kept";
  hostplatform::installFakeQcode();
  open();
  EXPECT_NE(eventService(), nullptr);
}

// Two opens create one provider but enable each sensor twice, so an open on top of an open repeats
// the enable calls and not the creation.
TEST_F(OpenCloseTest, OpenStartsBothSensorsAndKeepsAnExistingProvider) {
  open();
  const auto first = rt().sensorProvider();
  ASSERT_NE(first, nullptr);
  open();
  EXPECT_EQ(rt().sensorProvider(), first) << "a second open keeps the provider";
  EXPECT_EQ(hostplatform::liveSensorProviders(), 1);
  EXPECT_EQ(hostplatform::sensorEnableCount(SENSOR_TYPE_LIGHT), 2);
  EXPECT_EQ(hostplatform::sensorEnableCount(SENSOR_TYPE_ACCELERATION), 2);
  int creates = 0;
  for (const auto& c : hostplatform::sensorCalls()) {
    creates += c.kind == hostplatform::SensorCall::Create;
    if (c.kind == hostplatform::SensorCall::Enable) {
      // Checked for all four enable calls, two sensors in each of two opens.
      EXPECT_EQ(c.intervalMs, 20u);
      EXPECT_EQ(c.latencyMs, 0u);
    }
  }
  EXPECT_EQ(creates, 1);
  // Call 0 is the creation of the provider, so index 1 is the first enable.
  EXPECT_EQ(hostplatform::sensorCalls().at(1).type, SENSOR_TYPE_LIGHT) << "light first";
  EXPECT_EQ(rt().getCCTlux(), 120.5f) << "the sample device's light";
}

// With no provider to ask, the light reading falls back to -1, and close must skip the disable
// calls instead of using a null provider.
TEST_F(OpenCloseTest, WithoutASensorProviderNothingIsEnabledAndLuxIsMinusOne) {
  hostplatform::setSensorProviderCreationFails(true);
  open();
  EXPECT_EQ(rt().sensorProvider(), nullptr);
  EXPECT_EQ(hostplatform::sensorEnableCount(SENSOR_TYPE_LIGHT), 0);
  EXPECT_EQ(rt().getCCTlux(), -1.0f);
  close();
  EXPECT_EQ(hostplatform::sensorDisableCount(SENSOR_TYPE_LIGHT), 0);
}

// Three outcomes are told apart: camera 3 unknown keeps the old data, camera 3 with the tags
// replaces it, and camera 3 without them, or with null metadata, empties it.
TEST_F(OpenCloseTest, OpenCopiesTheSfrDataOfCamera3) {
  const std::vector<int32_t> earlierGhost{7};
  const std::vector<double> earlierTele{9.5};
  RtState::plant(rt()).sfrData(earlierGhost, earlierTele);
  NSCam::IMetadata other;
  meta::setAll<uint8_t>(&other, COM_ZELU_GhostSfrData, {1, 2});
  rt().storeStaticMeta(0, &other);
  open();
  EXPECT_EQ(RtState::sfrData(rt()).ghostSfrData, earlierGhost) << "no camera 3: the data stays";
  EXPECT_EQ(RtState::sfrData(rt()).teleSfrData, earlierTele);
  // This call also uses up the log lines so far, so the later counts start from here.
  EXPECT_EQ(linesWith("not find"), 0);

  NSCam::IMetadata cam3;
  // The bytes are widened to int32 unsigned: 200 and 255 must not turn into -56 and -1. In the
  // doubles, 1e300 would be lost if a value passed through a float.
  meta::setAll<uint8_t>(&cam3, COM_ZELU_GhostSfrData, {10, 200, 255});
  meta::setAll<double>(&cam3, COM_ZELU_TeleSfrData, {0.5, 0.75, 1e300});
  rt().storeStaticMeta(3, &cam3);
  open();
  EXPECT_EQ(RtState::sfrData(rt()).ghostSfrData, (std::vector<int32_t>{10, 200, 255}));
  EXPECT_EQ(RtState::sfrData(rt()).teleSfrData, (std::vector<double>{0.5, 0.75, 1e300}));

  // Camera 3 without the two tags, then with a null pointer: both emptied.
  NSCam::IMetadata bare;
  rt().storeStaticMeta(3, &bare);
  open();
  EXPECT_TRUE(RtState::sfrData(rt()).ghostSfrData.empty());
  EXPECT_TRUE(RtState::sfrData(rt()).teleSfrData.empty());
  EXPECT_EQ(linesWith("not find COM_ZELU_GhostSfrData this tag"), 1);
  // The check above used up the previous open's log lines, so the message for the second tag needs
  // another open.
  RtState::plant(rt()).sfrData(earlierGhost, {});
  open();
  EXPECT_EQ(linesWith("not find COM_ZELU_TeleSfrData this tag"), 1);
  rt().storeStaticMeta(3, nullptr);
  // Data is planted again because the opens before left both lists empty, and an emptying could
  // not be seen.
  RtState::plant(rt()).sfrData(earlierGhost, {});
  open();
  EXPECT_TRUE(RtState::sfrData(rt()).ghostSfrData.empty());
  EXPECT_EQ(linesWith("static metadata of camera 3 is null"), 1);
}

// Close first reads parameter 27 and sets it back to 1 only for some values: 4 and 0x102 do so,
// while 8, 0x100 and a failed read do not. Parameter 47 is set to 0 in every case, which makes
// three calls with the reset and two without.
TEST_F(OpenCloseTest, CloseTellsTheProviderByTheCaptureState) {
  auto provider = cameraProvider();
  ASSERT_NE(provider, nullptr);
  const struct {
    int32_t value;
    bool getFails;
    bool resets27;
  } cases[] = {{4, false, true}, {8, false, false}, {0x102, false, true}, {0x100, false, false}, {4, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    provider->setValue(27, c.value);
    provider->setGetFails(27, c.getFails);
    provider->clearCalls();
    close();
    const std::vector<ProviderCall> calls = provider->calls();
    ASSERT_EQ(calls.size(), c.resets27 ? 3u : 2u);
    EXPECT_EQ(calls[0].kind, ProviderCall::Get);
    EXPECT_EQ(calls[0].id, 27);
    if (c.resets27) {
      EXPECT_EQ(calls[1].kind, ProviderCall::Set);
      EXPECT_EQ(calls[1].id, 27);
      EXPECT_EQ(calls[1].value, 1);
    }
    EXPECT_EQ(calls.back().kind, ProviderCall::Set);
    EXPECT_EQ(calls.back().id, 47);
    EXPECT_EQ(calls.back().value, 0);
  }
  // The last case leaves the read failing, and the cached provider would carry that into later
  // tests.
  provider->setGetFails(27, false);
}

TEST_F(OpenCloseTest, CloseStopsTheSensorsAfterKeepingTheLightAndResetsTheNode) {
  setNode("250");
  RtState::plant(rt()).lastFastAecCamId(2);
  open();
  // A weak pointer, since a shared one would keep the provider alive and hide whether close
  // released it.
  const std::weak_ptr<NSCam::Utils::SensorProvider> provider = rt().sensorProvider();
  // Changed after open, so a kept value of 64 can only have been read during close, before the
  // sensor was disabled.
  hostplatform::setSensorSample(SENSOR_TYPE_LIGHT, {64.0f});
  close();
  EXPECT_EQ(RtState::preCCTlux(rt()), 64.0f) << "read while the sensor still ran";
  EXPECT_EQ(rt().sensorProvider(), nullptr);
  EXPECT_TRUE(provider.expired());
  EXPECT_EQ(hostplatform::sensorDisableCount(SENSOR_TYPE_LIGHT), 1);
  EXPECT_EQ(hostplatform::sensorDisableCount(SENSOR_TYPE_ACCELERATION), 1);
  EXPECT_EQ(RtState::lastFastAecCamId(rt()), -1);
  EXPECT_EQ(node(), "0");

  // A second close finds no sensors, and still resets the rest.
  setNode("5");
  RtState::plant(rt()).lastFastAecCamId(1);
  close();
  EXPECT_EQ(hostplatform::sensorDisableCount(SENSOR_TYPE_LIGHT), 1);
  EXPECT_EQ(RtState::lastFastAecCamId(rt()), -1);
  EXPECT_EQ(node(), "0");
  EXPECT_EQ(RtState::preCCTlux(rt()), -1.0f) << "fast AEC is on in the sample device: no provider reads -1";
}

// The exception from the provider must be caught and logged once inside close, so that the sensors
// are still released and the node still goes back to 0.
TEST_F(OpenCloseTest, AThrowingProviderDoesNotKeepCloseFromTheRest) {
  auto provider = cameraProvider();
  ASSERT_NE(provider, nullptr);
  setNode("250");
  open();
  provider->setThrows(true);
  close();
  provider->setThrows(false);
  EXPECT_EQ(rt().sensorProvider(), nullptr);
  EXPECT_EQ(hostplatform::sensorDisableCount(SENSOR_TYPE_LIGHT), 1);
  EXPECT_EQ(node(), "0");
  EXPECT_EQ(linesWith("unexpected exception: camera provider failed"), 1);
}

// A failed lookup must not be cached, while a successful one must be. The test needs a process in
// which nobody has found the provider yet; an unchanged lookup count shows that the cache
// answered, and the test is skipped.
TEST_F(OpenCloseTest, AProviderStartingLateIsFoundAtTheNextLookupAndThenKept) {
  hostplatform::hideServiceForLookups(hostplatform::cameraProviderInstance(), 1);
  const size_t before = hostplatform::serviceLookupCount();
  const auto first = GetIZeluCameraProvider();
  if (hostplatform::serviceLookupCount() == before) GTEST_SKIP() << "an earlier test of this process found it";
  EXPECT_EQ(first, nullptr);
  const auto second = GetIZeluCameraProvider();
  EXPECT_NE(second, nullptr);
  // This empties the registry and restarts the lookup count, so the 0 below proves that the
  // pointer came from the cache.
  hostplatform::clearServices();
  EXPECT_EQ(GetIZeluCameraProvider(), second) << "once found, never looked up again";
  EXPECT_EQ(hostplatform::serviceLookupCount(), 0u);
}

}  // namespace
}  // namespace test
}  // namespace tolp
