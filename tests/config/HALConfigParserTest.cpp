// SPDX-License-Identifier: Apache-2.0
// The process-wide parser on the sample device, and the copies each
// runtime parameter store takes of it.
#include <gtest/gtest.h>
#include <hostplatform/DeviceRoot.h>

#include <algorithm>
#include <map>

#include "ConfigTestSupport.h"
#include "HALConfigParser.h"

namespace {

using configtest::kDebug;
using configtest::LogCapture;
using configtest::Message;

// Checks that the process-wide parser loads the sample device's configuration and that the copy
// functions replace the configuration part of a destination completely. The device root is set
// before the parser is first asked for, since one instance then serves all callers. Destinations
// start with stale entries, so a merge instead of a replacement would be noticed. The zoom ratio
// copy is also tested alone on small maps, together with the lines it logs.
TEST(HALConfigParserSingleton, ReadsTheSampleDeviceAndHandsOutCopies) {
  hostplatform::setDeviceRoot(TOLP_SAMPLE_DEVICE);
  const tolp::HALConfigParser& parser = tolp::HALConfigParser::getInstance();
  EXPECT_EQ(&parser, &tolp::HALConfigParser::getInstance());
  EXPECT_EQ(parser.mUiZoomRatioMap.at("SENSOR_WORK_TYPE_TELE"), std::vector<std::string>({"3.0"}));
  EXPECT_EQ(parser.mUiZoomRatioMap.at("SENSOR_WORK_TYPE_TELE5X"), std::vector<std::string>({"5.0"}));
  EXPECT_EQ(parser.mUiZoomRatioMap.at("SENSOR_WORK_TYPE_SLAVEWIDE"), std::vector<std::string>({"0.6"}));
  EXPECT_FALSE(parser.mWholeSFRCalculation.empty());
  ASSERT_FALSE(parser.mActionRulesMap.empty());
  // The sample has to contain both kinds of action, with AIGC rules and with plain zoom ranges,
  // but they may be different entries.
  const bool someAigc = std::any_of(parser.mActionRulesMap.begin(), parser.mActionRulesMap.end(),
                                    [](const auto& kv) { return !kv.second.aigcRules.empty(); });
  const bool somePlain = std::any_of(parser.mActionRulesMap.begin(), parser.mActionRulesMap.end(),
                                     [](const auto& kv) { return !kv.second.zoomRanges.empty(); });
  EXPECT_TRUE(someAigc && somePlain);

  std::unordered_map<std::string, std::vector<std::string>> zoom = {{"stale", {"1"}}};
  tolp::copyUiZoomRatioMap(zoom);
  EXPECT_EQ(zoom, parser.mUiZoomRatioMap);

  tolp::SFRData data;
  // Fields of both kinds are filled: 5 and true must survive the copy, while 99 and the stale
  // action must vanish.
  data.ghostSfrData = {5};
  data.mSFRDataEnable = true;
  data.wholeSFRCalculation = {99};
  data.actionRules["stale"].type = "stale";
  tolp::copySFRDataConfig(data);
  EXPECT_EQ(data.wholeSFRCalculation, parser.mWholeSFRCalculation);
  EXPECT_EQ(data.actionRules.size(), parser.mActionRulesMap.size());
  EXPECT_EQ(data.actionRules.count("stale"), 0u);
  EXPECT_FLOAT_EQ(data.actionRules.max_load_factor(), 1.0f);
  EXPECT_EQ(data.ghostSfrData, std::vector<int32_t>({5})) << "only the configuration part is replaced";
  EXPECT_TRUE(data.mSFRDataEnable);
}

// One line per entry, in name order: the table's own order is the standard
// library's hash order, which differs between libstdc++ and libc++.
TEST(UiZoomRatioCopy, OneDebugLinePerEntryByName) {
  const tolp::UiZoomRatioMap src = {{"SENSOR_WORK_TYPE_MASTER", {"1.0"}}, {"SENSOR_WORK_TYPE_SLAVEWIDE", {"0.6"}},
                                    {"SENSOR_WORK_TYPE_TELE", {"3.0"}},   {"SENSOR_WORK_TYPE_TELE5X", {"5.0"}},
                                    {"SENSOR_WORK_TYPE_MICRO", {"1.0"}},  {"SENSOR_WORK_TYPE_PORTRAIT", {"2.0"}}};
  tolp::UiZoomRatioMap dst = {{"stale", {"1"}}};
  dst.max_load_factor(3.0f);
  LogCapture log;
  tolp::halconfig::copyUiZoomRatioMap(src, dst);
  EXPECT_EQ(dst, src);
  EXPECT_FLOAT_EQ(dst.max_load_factor(), 1.0f);
  std::vector<Message> expected;
  for (const char* line :
       {"SENSOR_WORK_TYPE_MASTER, uiZoomRatio: 1.0", "SENSOR_WORK_TYPE_MICRO, uiZoomRatio: 1.0",
        "SENSOR_WORK_TYPE_PORTRAIT, uiZoomRatio: 2.0", "SENSOR_WORK_TYPE_SLAVEWIDE, uiZoomRatio: 0.6",
        "SENSOR_WORK_TYPE_TELE, uiZoomRatio: 3.0", "SENSOR_WORK_TYPE_TELE5X, uiZoomRatio: 5.0"})
    expected.push_back({kDebug, std::string("uiZoomRatioMap sensorWorkType: ") + line});
  EXPECT_EQ(log.take("loadUiZoomRatioMap"), expected);
}

TEST(UiZoomRatioCopy, EmptySourceLogsNothing) {
  tolp::UiZoomRatioMap dst = {{"stale", {"1"}}};
  LogCapture log;
  tolp::halconfig::copyUiZoomRatioMap({}, dst);
  EXPECT_TRUE(dst.empty());
  EXPECT_TRUE(log.take("loadUiZoomRatioMap").empty());
}

}  // namespace
