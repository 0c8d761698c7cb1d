// SPDX-License-Identifier: Apache-2.0
// Fast AEC: the light-change decision, the pattern mode, and when the light
// is read at all.
#include <hostplatform/EventBoard.h>
#include <hostplatform/Properties.h>
#include <hostplatform/Sensors.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "LifecycleFixture.h"
#include "RtParamsAccess.h"

namespace tolp {
namespace test {
namespace {

using NSCam::Utils::SENSOR_TYPE_LIGHT;

// The 0.5 pair limits changes from a dark start and the 0.3 pair changes from a bright one. Both
// values of a pair are equal, so these cases do not show which one is for a rise and which for a
// drop.
constexpr float kRange[4] = {0.5f, 0.5f, 0.3f, 0.3f};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(FastAecDecision, LightChange) {
  const struct {
    float pre, cur;
    bool changed;
  } cases[] = {
      {40, 70, true},                       // dark, rise 0.75
      {40, 55, false},                      // dark, rise 0.375
      {200, 120, true},                     // bright, drop 0.4
      {200, 250, false},                    // bright, rise 0.25
      {0, 10, true},                        // nothing earlier
      {0, 0, true},       {50, 75, false},  // 50 is still dark; rise exactly 0.5
      {50, 10, true},                       // dark, drop 0.8
      {200, 140, false},                    // drop exactly 0.3
      {200, 261, true},                     // rise 0.305
      {51, 20, true},                       // just above dark: drop 0.61 against 0.3
      {100, -1, false},                     // no reading
      {100, kNaN, false}, {kNaN, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pre << " -> " << c.cur);
    EXPECT_EQ(fastAecLightChanged(c.pre, c.cur, 50.0f, kRange), c.changed);
  }
}

TEST(FastAecDecision, PatternModeReadsTheLeadingInteger) {
  const struct {
    const char* text;
    bool zero;
  } cases[] = {{"", true},
               {"0", true},
               {"1", false},
               {" 0", true},
               {"abc", true},
               {"0x5", true},
               {"-0", true},
               {"12abc", false},
               {"  -3", false},
               {"4294967296", false},
               {"99999999999999999999", false},
               {"-99999999999999999999", false}};
  for (const auto& c : cases) EXPECT_EQ(patternModeIsZero(c.text), c.zero) << '"' << c.text << '"';
}

class FastAecTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    // The base SetUp has to run first, because it creates the plug-in that is opened here.
    OpenParam p{};
    p.stage = STAGE_OPEN;
    plugin->open(p);  // light sensor running
    hostplatform::seedEvent("PATTERN_MODE", "0");
  }
  bool configure(int32_t camId) {
    ConfigParam p{};
    p.stage = STAGE_CONFIG_FAST_AEC;
    p.fastAecCameraId = camId;
    plugin->config(p);
    return p.fastAecEnabled;
  }
};

TEST_F(FastAecTest, AnswersFromTheLightBeforeAndNowOncePerCamera) {
  // The sample device: thresholds (0.5, 0.5, 0.3, 0.3), dark 50, feature on.
  const struct {
    float pre, cur;
    const char* pattern;
    bool answer;
  } cases[] = {{40, 70, "0", true},    {40, 55, "0", false}, {200, 120, "0", true},
               {200, 120, "1", false}, {0, 10, "", true},    {200, 250, "0", false}};
  int32_t camId = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pre << " -> " << c.cur << " pattern " << c.pattern);
    RtState::plant(rt()).preCCTlux(c.pre);
    hostplatform::setSensorSample(SENSOR_TYPE_LIGHT, {c.cur});
    hostplatform::seedEvent("PATTERN_MODE", c.pattern);
    pauses = 0;
    EXPECT_EQ(configure(++camId), c.answer);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(lastPauseMicros, 20000u);
    EXPECT_EQ(RtState::curCCTlux(rt()), c.cur);
    EXPECT_EQ(RtState::lastFastAecCamId(rt()), camId);
  }
  EXPECT_EQ(linesWith("Pre_CCTlux: 200.000000 , Cur_CCTlux: 250.000000"), 1);

  // The same camera again: no pause, no reading, no.
  RtState::plant(rt()).preCCTlux(0);
  const size_t reads = hostplatform::sensorCallCount();
  pauses = 0;
  EXPECT_FALSE(configure(camId));
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(hostplatform::sensorCallCount(), reads);
  // After close the same camera is asked about afresh.
  CloseParam close{};
  close.stage = STAGE_CLOSE;
  plugin->close(close);
  EXPECT_FALSE(configure(camId)) << "no provider after close";
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(RtState::curCCTlux(rt()), -1.0f);
}

TEST_F(FastAecTest, SwitchedOffAnswersNoWithoutReadingButStillNotesTheCamera) {
  RtState::plant(rt()).preCCTlux(0);
  RtState::plant(rt()).faecEnable(0);
  EXPECT_FALSE(configure(4));
  EXPECT_EQ(RtState::lastFastAecCamId(rt()), 4);
  RtState::plant(rt()).faecEnable(1);
  hostplatform::setProperty("vendor.debug.fastaec.enable", "0");
  EXPECT_FALSE(configure(5));
  EXPECT_EQ(RtState::lastFastAecCamId(rt()), 5);
  EXPECT_EQ(pauses, 0);
  hostplatform::setProperty("vendor.debug.fastaec.enable", "1");
  EXPECT_TRUE(configure(6));
}

TEST_F(FastAecTest, FailedAndNaNReads) {
  // A failed read leaves the zeroed record: 0 lux, a drop from 200.
  RtState::plant(rt()).preCCTlux(200);
  hostplatform::scriptSensorReads(SENSOR_TYPE_LIGHT, {{false, {}}, {true, {kNaN}}});
  EXPECT_TRUE(configure(1));
  EXPECT_EQ(RtState::curCCTlux(rt()), 0.0f);
  EXPECT_FALSE(configure(2));
  EXPECT_TRUE(std::isnan(RtState::curCCTlux(rt())));
}

TEST_F(FastAecTest, TheRealPauseSleeps) {
  // A null function brings back the real pause. TearDown reinstalls the function that was set
  // before the test, so this does not reach later tests.
  setFastAecPause(nullptr);
  const auto start = std::chrono::steady_clock::now();
  configure(1);
  // Just the lower bound is checked, since a sleep may last longer on a busy machine.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace test
}  // namespace tolp
