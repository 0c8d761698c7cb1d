// SPDX-License-Identifier: Apache-2.0
// SFR limits from the SFR data configuration file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include <limits>
#include <stdexcept>
#include <string>

#include "ConfigTestSupport.h"
#include "HALConfigParser.h"

namespace {

using configtest::kDebug;
using configtest::kError;
using configtest::LogCapture;
using configtest::Message;
using configtest::TempDir;
using tolp::ActionRulesMap;

// Checks how parseSFRDataConfig reads a list of whole SFR limits and a map of actions with nested
// zoom ranges and rules. Both outputs are passed in with old content, so the tests can tell
// clearing, keeping and replacing apart. The list comes first: if it is bad, the call fails and no
// action is read. A document without a root still succeeds but clears only the actions, and a file
// that cannot be loaded changes neither output.
constexpr const char* kFn = "loadSFRdataConfig";
// The largest finite float, which is the upper bound of a range without a usable max. A later
// check compares it with numeric_limits, so the literal cannot drift.
constexpr float kFloatMax = 3.40282347e+38f;

// Holds one call's return value, both outputs and its log messages, so a test can check them after
// the capture has ended.
struct Parsed {
  bool ok = false;
  ActionRulesMap actions;
  std::vector<int32_t> whole;
  std::vector<Message> messages;
};

Parsed parse(const TempDir& dir, const std::string& name, const std::string& xml, std::vector<int32_t> whole = {}) {
  Parsed p;
  p.whole = std::move(whole);
  p.actions["stale"].type = "stale";
  LogCapture log;
  p.ok = tolp::halconfig::parseSFRDataConfig(dir.write(name, xml), p.actions, p.whole);
  p.messages = log.take(kFn);
  return p;
}

TEST(SFRDataConfigParse, WholeSFRCalculationTable) {
  struct Case {
    const char* name;
    const char* element;  // the WholeSFRCalculation element, or "" for none
    std::vector<int32_t> whole;
    bool ok;
    std::vector<Message> messages;
  };
  // The messages carry std::stoi's own text, which each standard library words its own way.
  const auto stoiError = [](const char* text) -> std::string {
    try {
      std::stoi(text);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  const Message invalid{kError, "Invalid argument when converting substring to integer: " + stoiError("x")};
  const Message range{kError, "out of range when converting substring to integer: " + stoiError("2147483648")};
  const std::vector<Case> cases = {
      {"list", "<WholeSFRCalculation value=\"10,20,30\"/>", {10, 20, 30}, true, {}},
      {"leadingSpace", "<WholeSFRCalculation value=\" 7\"/>", {7}, true, {}},
      {"trailingLetters", "<WholeSFRCalculation value=\"5x\"/>", {5}, true, {}},
      {"signsAndSpaces", "<WholeSFRCalculation value=\"-5, +6 ,0\"/>", {-5, 6, 0}, true, {}},
      {"emptyPiece", "<WholeSFRCalculation value=\"1,,3\"/>", {1}, false, {invalid}},
      {"trailingComma", "<WholeSFRCalculation value=\"1,2,\"/>", {1, 2}, false, {invalid}},
      {"letters", "<WholeSFRCalculation value=\"a,1\"/>", {}, false, {invalid}},
      {"emptyValue", "<WholeSFRCalculation value=\"\"/>", {}, false, {invalid}},
      {"noValue", "<WholeSFRCalculation/>", {}, false, {invalid}},
      {"absent", "", {}, false, {invalid}},
      {"tooLarge", "<WholeSFRCalculation value=\"4,2147483648\"/>", {4}, false, {range}},
      {"intLimits", "<WholeSFRCalculation value=\"2147483647,-2147483648\"/>", {2147483647, -2147483647 - 1}, true, {}},
      {"onlyFirstElementCounts", "<WholeSFRCalculation value=\"1\"/><WholeSFRCalculation value=\"x\"/>", {1}, true, {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = std::string("<SFRDataConfig>") + c.element +
                            "<Action type=\"preview\"><ZoomRange min=\"1\"/></Action></SFRDataConfig>";
    const Parsed p = parse(dir, std::string(c.name) + ".xml", xml, {42});
    EXPECT_EQ(p.ok, c.ok);
    EXPECT_EQ(p.whole, c.whole);
    EXPECT_EQ(p.messages, c.messages);
    // A bad list stops the loading before any action is read.
    EXPECT_EQ(p.actions.count("preview"), c.ok ? 1u : 0u);
    EXPECT_EQ(p.actions.count("stale"), 0u);
  }
}

TEST(SFRDataConfigParse, ActionsAndTheirRules) {
  // Mixes valid input with input that must be skipped or fall back to a default: unconvertible
  // flags and numbers, an unknown element between rules, an action without a type, a nested action
  // and a repeated type.
  const std::string xml = R"(<?xml version="1.0"?>
<SFRDataConfig>
  <WholeSFRCalculation value="1"/>
  <Action type="both">
    <ZoomRange min="1" max="2"/>
    <AIGC enabled="true">
      <SensorScenario isHexSensorScenario="true" isQuadSensorScenario="0" isBayerSensorScenario="maybe">
        <ZoomRange min="0.6" max="1.0"><Rule pSFRlimit_max="900"/></ZoomRange>
        <ZoomRange min="1.0" max="2.0"/>
      </SensorScenario>
      <SensorScenario/>
    </AIGC>
    <AIGC enabled="yes"/>
  </Action>
  <Action type="dup"><ZoomRange min="1"/></Action>
  <Action type="plain">
    <ZoomRange/>
    <ZoomRange min="2.5" max="abc">
      <Rule pSFRlimit_max="abc" pSFRlimit_min="300" pblur_VH_min="-10" pblur_VH_max="60"
            pWholeSFRlimit_max="0.85" pWholeSFRlimit_min="2e-1" slider="0.5"/>
      <Rule slider="fast"/>
      <Other/>
      <Rule pSFRlimit_min="7"/>
    </ZoomRange>
  </Action>
  <Action><ZoomRange min="9"/></Action>
  <Action type="dup"><ZoomRange min="2"/><ZoomRange min="3"/></Action>
  <Group><Action type="nested"/></Group>
</SFRDataConfig>)";
  TempDir dir;
  const Parsed p = parse(dir, "actions.xml", xml);
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.messages.empty());
  ASSERT_EQ(p.actions.size(), 3u);  // both, dup, plain; untyped and nested ones are not read
  EXPECT_FLOAT_EQ(p.actions.max_load_factor(), 1.0f);

  const tolp::ActionRules& both = p.actions.at("both");
  EXPECT_EQ(both.type, "both");
  EXPECT_TRUE(both.zoomRanges.empty()) << "AIGC rules replace the action's own zoom ranges";
  ASSERT_EQ(both.aigcRules.size(), 2u);
  EXPECT_EQ(both.aigcRules[0].enabled, std::optional<bool>(true));
  // "yes" does not convert to a flag, so the entry is kept with its state unknown. "true" and "0"
  // do convert.
  EXPECT_EQ(both.aigcRules[1].enabled, std::nullopt);
  ASSERT_EQ(both.aigcRules[0].sensorScenarios.size(), 2u);
  const tolp::SeamlessRules& scenario = both.aigcRules[0].sensorScenarios[0];
  EXPECT_EQ(scenario.isHexSensorScenario, std::optional<bool>(true));
  EXPECT_EQ(scenario.isQuadSensorScenario, std::optional<bool>(false));
  EXPECT_EQ(scenario.isBayerSensorScenario, std::nullopt);
  ASSERT_EQ(scenario.zoomRanges.size(), 2u);
  EXPECT_FLOAT_EQ(scenario.zoomRanges[0].min, 0.6f);
  EXPECT_FLOAT_EQ(scenario.zoomRanges[1].min, 1.0f);
  ASSERT_EQ(scenario.zoomRanges[0].rules.size(), 1u);
  EXPECT_EQ(scenario.zoomRanges[0].rules[0].pSFRlimit_max, std::optional<int32_t>(900));
  const tolp::SeamlessRules& bare = both.aigcRules[0].sensorScenarios[1];
  // Tests whether the optionals hold a value, not which one, so a flag set to false would fail
  // here as well.
  EXPECT_FALSE(bare.isHexSensorScenario || bare.isQuadSensorScenario || bare.isBayerSensorScenario);
  EXPECT_TRUE(bare.zoomRanges.empty());

  const tolp::ActionRules& dup = p.actions.at("dup");
  // The earlier range with min 1 is gone: the second action replaces the first instead of adding
  // to it, leaving two ranges, not three.
  ASSERT_EQ(dup.zoomRanges.size(), 2u) << "the later action of a type wins";
  EXPECT_FLOAT_EQ(dup.zoomRanges[0].min, 2.0f);
  EXPECT_FLOAT_EQ(dup.zoomRanges[1].min, 3.0f);

  const tolp::ActionRules& plain = p.actions.at("plain");
  EXPECT_TRUE(plain.aigcRules.empty());
  ASSERT_EQ(plain.zoomRanges.size(), 2u);
  // A ZoomRange without attributes covers 0 up to the largest float. The values are defaults, not
  // results of arithmetic, so exact comparison is right.
  EXPECT_EQ(plain.zoomRanges[0].min, 0.0f);
  EXPECT_EQ(plain.zoomRanges[0].max, kFloatMax);
  EXPECT_EQ(plain.zoomRanges[0].max, std::numeric_limits<float>::max());
  EXPECT_FLOAT_EQ(plain.zoomRanges[1].min, 2.5f);
  EXPECT_EQ(plain.zoomRanges[1].max, kFloatMax) << "a max that does not convert keeps the default";
  const auto& rules = plain.zoomRanges[1].rules;
  // The unknown element between the second and third rule is passed over without ending the list.
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].pSFRlimit_max, std::nullopt);
  EXPECT_EQ(rules[0].pSFRlimit_min, std::optional<int32_t>(300));
  EXPECT_EQ(rules[0].pblur_VH_min, std::optional<int32_t>(-10));
  EXPECT_EQ(rules[0].pblur_VH_max, std::optional<int32_t>(60));
  // Must hold before the two optionals are dereferenced below.
  ASSERT_TRUE(rules[0].pWholeSFRlimit_max && rules[0].pWholeSFRlimit_min);
  EXPECT_FLOAT_EQ(*rules[0].pWholeSFRlimit_max, 0.85f);
  EXPECT_FLOAT_EQ(*rules[0].pWholeSFRlimit_min, 0.2f);
  EXPECT_FLOAT_EQ(rules[0].slider, 0.5f);
  // slider is a plain float, so unlike the optional limits it cannot show that "fast" failed to
  // convert; it reads as 0.
  EXPECT_EQ(rules[1].slider, 0.0f);
  EXPECT_FALSE(rules[1].pSFRlimit_max || rules[1].pSFRlimit_min || rules[1].pblur_VH_min || rules[1].pblur_VH_max ||
               rules[1].pWholeSFRlimit_max || rules[1].pWholeSFRlimit_min);
  EXPECT_EQ(rules[2].pSFRlimit_min, std::optional<int32_t>(7));
}

// The one case where the outputs differ: the actions are emptied, but the list keeps 42 because it
// is not reached. The result is true, with only a debug line.
TEST(SFRDataConfigParse, DocumentWithoutRootReadsNothing) {
  TempDir dir;
  const Parsed p = parse(dir, "noroot.xml", "<?xml version=\"1.0\"?><!-- nothing -->", {42});
  EXPECT_TRUE(p.ok);
  EXPECT_TRUE(p.actions.empty());
  EXPECT_EQ(p.whole, std::vector<int32_t>({42}));
  EXPECT_EQ(p.messages, std::vector<Message>({{kDebug, "rootnode is nullptr!!"}}));
}

TEST(SFRDataConfigParse, UnloadableFileLeavesEverythingAsItWas) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> bad = {
      {dir.root() + "/absent.xml", "No such file or directory"},
      {dir.fifo("fifo.xml"), "not a regular file (a FIFO)"},
      {dir.link("zero.xml", "/dev/zero"), "not a regular file (a character device)"},
      {dir.folder("folder.xml"), "not a regular file (a folder)"},
  };
  for (const auto& [path, reason] : bad) {
    SCOPED_TRACE(path);
    // Filled by hand because parse() writes a file first, and these paths must stay absent or
    // special.
    Parsed p;
    p.whole = {42};
    p.actions["stale"].type = "stale";
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tolp::halconfig::parseSFRDataConfig(path, p.actions, p.whole));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(p.whole, std::vector<int32_t>({42}));
    EXPECT_EQ(p.actions.count("stale"), 1u);
    const auto messages = log.take(kFn);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].priority, kError);
    // The whole text is compared, since these reasons carry no further detail after them.
    EXPECT_EQ(messages[0].text, "failed to load " + path + ": " + reason);
  }
}

}  // namespace
