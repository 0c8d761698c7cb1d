// SPDX-License-Identifier: Apache-2.0
// Real-world and hostile XML through both parsers: no crash, and a document
// that does not load is reported with the parser's own error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ConfigTestSupport.h"
#include "HALConfigParser.h"

namespace {

namespace fs = std::filesystem;
using configtest::kError;
using configtest::LogCapture;
using configtest::Message;
using configtest::TempDir;

// Both parsers' results and messages for the document at path.
struct Outcome {
  // False only for a document that does not load; one without any camera settings still gives
  // true.
  bool halOk;
  bool sfrOk;
  std::vector<Message> hal;
  std::vector<Message> sfr;
};

// take() empties the whole log and keeps only the lines of the function it is asked for. Each
// parser's messages therefore have to be taken before the next parser runs, or they would be lost.
Outcome parseBoth(const std::string& path) {
  Outcome o;
  LogCapture log;
  tolp::UiZoomRatioMap zoom;
  o.halOk = tolp::halconfig::parseHALCameraConfig(path, zoom);
  o.hal = log.take("loadHALCameraConfig");
  tolp::ActionRulesMap actions;
  std::vector<int32_t> whole;
  o.sfrOk = tolp::halconfig::parseSFRDataConfig(path, actions, whole);
  o.sfr = log.take("loadSFRdataConfig");
  return o;
}

// Compares only the start of the text, so whatever the parser adds after the error name is left
// open. The ASSERT leaves just this helper; the calling test goes on.
void expectLoadError(const std::vector<Message>& messages, const std::string& path, const std::string& errorName) {
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].priority, kError);
  EXPECT_THAT(messages[0].text, ::testing::StartsWith("failed to load " + path + ": Error=" + errorName));
}

TEST(ConfigCorpus, EveryFileParsesOrFailsCleanly) {
  const fs::path folder = fs::path(TOLP_SOURCE_DIR) / ".." / "shared" / "corpora" / "tinyxml2";
  // GTEST_SKIP returns from the test, so a checkout without the corpus is reported as skipped, not
  // failed.
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;
  // Documents that must not load, and why.
  const std::map<std::string, std::string> failing = {
      {"empty.xml", "XML_ERROR_EMPTY_DOCUMENT"},
      {"xmltest-4636783552757760.xml", "XML_ELEMENT_DEPTH_EXCEEDED"},
      {"xmltest-5330.xml", "XML_ELEMENT_DEPTH_EXCEEDED"},
      {"xmltest-5720541257269248.xml", "XML_ELEMENT_DEPTH_EXCEEDED"},
  };
  int xmlFiles = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".xml") continue;
    ++xmlFiles;
    const std::string name = entry.path().filename().string();
    const std::string path = entry.path().string();
    SCOPED_TRACE(name);
    const Outcome o = parseBoth(path);
    const auto it = failing.find(name);
    if (it != failing.end()) {
      EXPECT_FALSE(o.halOk);
      EXPECT_FALSE(o.sfrOk);
      expectLoadError(o.hal, path, it->second);
      expectLoadError(o.sfr, path, it->second);
    } else {
      // Loads, but none of these is a camera configuration.
      EXPECT_TRUE(o.halOk);
      // The HAL parser may warn about missing elements but must not log an error. The SFR parser
      // may reject the content, so its result is not checked, only that the document did load.
      for (const Message& m : o.hal) EXPECT_NE(m.priority, kError) << m.text;
      for (const Message& m : o.sfr) EXPECT_THAT(m.text, ::testing::Not(::testing::StartsWith("failed to load")));
    }
  }
  // Without this, a folder holding no .xml files would pass without testing anything.
  EXPECT_GT(xmlFiles, 0);
}

TEST(ConfigCorpus, NestingDepthLimit) {
  TempDir dir;
  // The root is level 1 and depth - 1 nested elements follow, so nested(50) holds 49 of them and
  // its innermost element is at level 50. The WholeSFRCalculation value is there so that the SFR
  // parser has something valid to accept.
  auto nested = [](int depth) {
    std::string s = "<SFRDataConfig><WholeSFRCalculation value=\"3\"/>";
    for (int i = 1; i < depth; ++i) s += "<a>";
    for (int i = 1; i < depth; ++i) s += "</a>";
    return s + "</SFRDataConfig>";
  };
  const std::string shallow = dir.write("shallow.xml", nested(50));
  const Outcome ok = parseBoth(shallow);
  EXPECT_TRUE(ok.halOk);
  EXPECT_TRUE(ok.sfrOk);
  // Well formed like the shallow one, so depth is the only thing that can make it fail.
  const std::string deep = dir.write("deep.xml", nested(5000));
  const Outcome bad = parseBoth(deep);
  EXPECT_FALSE(bad.halOk);
  EXPECT_FALSE(bad.sfrOk);
  expectLoadError(bad.hal, deep, "XML_ELEMENT_DEPTH_EXCEEDED");
  expectLoadError(bad.sfr, deep, "XML_ELEMENT_DEPTH_EXCEEDED");
}

}  // namespace
