// SPDX-License-Identifier: Apache-2.0
// Platform calls counted per call: the counts of a known request, and the
// counts of every call against what the stand-ins' own logs saw it do.
#include <gtest/gtest.h>

#include <hostplatform/DeviceRoot.h>
#include <hostplatform/LogControl.h>
#include <hostplatform/PlatformCosts.h>

#include <string>
#include <vector>

#include "DeviceTree.h"
#include "Report.h"
#include "Scenario.h"
#include "Session.h"

namespace tolphost {
namespace {

using hostplatform::PlatformCall;

std::vector<CallRecord> play(const std::string& scenarioName) {
  const Scenario scenario = loadScenario(std::string(TOLP_SESSIONS_DIR) + "/" + scenarioName);
  WorkingDevice device(TOLP_SAMPLE_DEVICE, false);
  hostplatform::setDeviceRoot(device.root());
  hostplatform::setAndroidLogOutput("none");
  RunOptions run;
  run.pluginPath = TOLP_PLUGIN_SO;
  run.deviceRoot = device.root();
  std::vector<CallRecord> records;
  run.onRecord = [&](const CallRecord& r) { records.push_back(r); };
  ReportOptions report;
  report.quiet = true;
  report.jsonPath = "/dev/null";  // asks for the side effects; never written
  Reporter reporter(report);
  Session session(scenario, run, reporter);
  EXPECT_EQ(session.run(), 0);
  hostplatform::resetDeviceRoot();
  return records;
}

size_t effectsStartingWith(const CallRecord& r, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& e : r.effects) n += e.rfind(prefix, 0) == 0;
  return n;
}

class CostsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { records = new std::vector<CallRecord>(play("third-party-app.json")); }
  static void TearDownTestSuite() { delete records; }
  static std::vector<CallRecord>* records;
};
std::vector<CallRecord>* CostsTest::records = nullptr;

// The first request of a 3rd-party app: three provider parameters read, four
// values published on the event board, four package-policy queries.
TEST_F(CostsTest, FirstRequestOfAThirdPartyApp) {
  const CallRecord* first = nullptr;
  for (const CallRecord& r : *records)
    if (r.stage == 7) {
      first = &r;
      break;
    }
  ASSERT_NE(first, nullptr);
  const auto& c = first->platform;
  EXPECT_EQ(c[PlatformCall::Binder], 3u);
  EXPECT_EQ(c[PlatformCall::EventStore], 4u);
  EXPECT_EQ(c[PlatformCall::PackageQuery], 4u);
  EXPECT_EQ(c[PlatformCall::FileOpen] + c[PlatformCall::FileRead] + c[PlatformCall::FileWrite], 0u);
  EXPECT_EQ(c[PlatformCall::SensorDriver], 0u);
  EXPECT_EQ(c.ns, 0) << "the stand-ins time themselves only when asked";
}

// Every call's counts agree with the side effects the stand-ins logged for
// it: a bracket missing or counted twice shows here.
TEST_F(CostsTest, CountsMatchTheStandInsLogsForEveryCall) {
  size_t checked = 0;
  for (const CallRecord& r : *records) {
    if (r.ns < 0) continue;
    SCOPED_TRACE(r.where + " " + r.title);
    EXPECT_EQ(r.platform[PlatformCall::EventStore], effectsStartingWith(r, "event store "));
    EXPECT_EQ(r.platform[PlatformCall::PackageQuery], effectsStartingWith(r, "package query "));
    EXPECT_EQ(r.platform[PlatformCall::PropertyWrite], effectsStartingWith(r, "property_set "));
    EXPECT_GE(r.platform[PlatformCall::Binder], effectsStartingWith(r, "provider "));
    checked += r.platform.total() > 0;
  }
  EXPECT_GT(checked, 10u);
}

TEST(PlatformCallTiming, TimesOnlyTheOutermostCallAndOnlyWhenOn) {
  using hostplatform::PlatformCallScope;
  const auto start = hostplatform::platformCosts();
  {
    const PlatformCallScope outer(PlatformCall::Binder);
    const PlatformCallScope inner(PlatformCall::FileRead);  // the stand-in's own file, not the plug-in's
    EXPECT_TRUE(hostplatform::inPlatformCall());
  }
  EXPECT_FALSE(hostplatform::inPlatformCall());
  auto d = hostplatform::platformCostsSince(start);
  EXPECT_EQ(d[PlatformCall::Binder], 1u);
  EXPECT_EQ(d[PlatformCall::FileRead], 0u);
  EXPECT_EQ(d.ns, 0);
  hostplatform::setPlatformCallTiming(true);
  { const PlatformCallScope call(PlatformCall::Other); }
  hostplatform::setPlatformCallTiming(false);
  d = hostplatform::platformCostsSince(start);
  EXPECT_EQ(d.total(), 2u);
  EXPECT_GT(d.ns, 0);
}

}  // namespace
}  // namespace tolphost
