// SPDX-License-Identifier: Apache-2.0
// UI zoom ratios from the HAL camera configuration file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include <map>

#include "ConfigTestSupport.h"
#include "HALConfigParser.h"

namespace {

using configtest::kError;
using configtest::kInfo;
using configtest::kWarning;
using configtest::LogCapture;
using configtest::Message;
using configtest::TempDir;
using tolp::UiZoomRatioMap;

// Checks how the zoom ratio parser turns a document into a map from work type to ratio text, and
// what it logs on the way. Small builders assemble the XML, and a table pairs each document with
// the expected map and the exact message list. Maps usually start with a leftover entry, which
// shows whether the parser cleared them or left them alone. Further tests cover the map's load
// factor, files that cannot be loaded and the path shown in messages.
constexpr const char* kFn = "loadHALCameraConfig";

// Copies the entries into an ordered map so that they can be compared directly with the expected
// tables.
std::map<std::string, std::vector<std::string>> sorted(const UiZoomRatioMap& m) { return {m.begin(), m.end()}; }

// Nothing is escaped, which lets a case pass character references such as "&#51;" through to the
// parser.
std::string item(const std::string& type, const std::string& ratio) {
  return "<ITEM><SENSOR_WORK_TYPE value=\"" + type + "\"/><UI_ZOOMRATIO value=\"" + ratio + "\"/></ITEM>";
}

std::string document(const std::string& defaultConfigBody) {
  return "<HALCameraConfig><UI_ZOOMRATIO_PAIRS><defaultConfig>" + defaultConfigBody +
         "</defaultConfig></UI_ZOOMRATIO_PAIRS></HALCameraConfig>";
}

struct Case {
  const char* name;
  std::string xml;
  std::map<std::string, std::vector<std::string>> expected;  // out starts as {"stale": ["9"]}
  // Compared as a whole and in order, so additional log lines fail the case too.
  std::vector<Message> messages;
};

// An entry that none of the documents contains. If it survives, the parser did not touch the map.
const std::map<std::string, std::vector<std::string>> kStale = {{"stale", {"9"}}};

// The map is cleared once UI_ZOOMRATIO_PAIRS is found directly below the root, even if no
// defaultConfig follows; without that element the old content stays. Each item logs a line,
// including a repeated work type whose ratio is not stored: TELE with 3.0 and then 4.0 keeps "3.0"
// but logs both. The map keeps the ratio as text and only the log shows it as a number, so "wide"
// is stored as it is and logged as 0.000000. Each missing value logs "failed" and counts as empty
// text.
std::vector<Case> cases() {
  return {
      {"FirstItemOfAWorkTypeWins",
       document(item("SENSOR_WORK_TYPE_TELE", "3.0") + item("SENSOR_WORK_TYPE_TELE5X", "5.0") +
                item("SENSOR_WORK_TYPE_TELE", "4.0")),
       {{"SENSOR_WORK_TYPE_TELE", {"3.0"}}, {"SENSOR_WORK_TYPE_TELE5X", {"5.0"}}},
       {{kInfo, "UI_ZOOMRATIO_PAIRS: SENSOR_WORK_TYPE_TELE -> 3.000000"},
        {kInfo, "UI_ZOOMRATIO_PAIRS: SENSOR_WORK_TYPE_TELE5X -> 5.000000"},
        {kInfo, "UI_ZOOMRATIO_PAIRS: SENSOR_WORK_TYPE_TELE -> 4.000000"}}},
      {"MissingRatioStoresEmptyText",
       document("<ITEM><SENSOR_WORK_TYPE value=\"SENSOR_WORK_TYPE_TELE\"/></ITEM>"),
       {{"SENSOR_WORK_TYPE_TELE", {""}}},
       {{kError, "failed"}, {kInfo, "UI_ZOOMRATIO_PAIRS: SENSOR_WORK_TYPE_TELE -> 0.000000"}}},
      {"RatioElementWithoutValue",
       document("<ITEM><SENSOR_WORK_TYPE value=\"SENSOR_WORK_TYPE_TELE\"/><UI_ZOOMRATIO v=\"3\"/></ITEM>"),
       {{"SENSOR_WORK_TYPE_TELE", {""}}},
       {{kError, "failed"}, {kInfo, "UI_ZOOMRATIO_PAIRS: SENSOR_WORK_TYPE_TELE -> 0.000000"}}},
      {"MissingWorkTypeUsesEmptyKeyOnce",
       document("<ITEM><UI_ZOOMRATIO value=\"2.0\"/></ITEM><ITEM><UI_ZOOMRATIO value=\"7.0\"/></ITEM>"),
       {{"", {"2.0"}}},
       {{kError, "failed"},
        {kInfo, "UI_ZOOMRATIO_PAIRS:  -> 2.000000"},
        {kError, "failed"},
        {kInfo, "UI_ZOOMRATIO_PAIRS:  -> 7.000000"}}},
      {"EmptyItemLogsTwoFailures",
       document("<ITEM/>"),
       {{"", {""}}},
       {{kError, "failed"}, {kError, "failed"}, {kInfo, "UI_ZOOMRATIO_PAIRS:  -> 0.000000"}}},
      {"RatioThatIsNoNumberStaysText",
       document(item("SENSOR_WORK_TYPE_MICRO", "wide")),
       {{"SENSOR_WORK_TYPE_MICRO", {"wide"}}},
       {{kInfo, "UI_ZOOMRATIO_PAIRS: SENSOR_WORK_TYPE_MICRO -> 0.000000"}}},
      {"EntitiesAreResolved",
       document(item("SENSOR_WORK_TYPE_&#84;ELE", "&#51;.5")),
       {{"SENSOR_WORK_TYPE_TELE", {"3.5"}}},
       {{kInfo, "UI_ZOOMRATIO_PAIRS: SENSOR_WORK_TYPE_TELE -> 3.500000"}}},
      {"WhitespaceInValuesIsKept",
       document(item(" SENSOR_WORK_TYPE_TELE", " 3.0 ")),
       {{" SENSOR_WORK_TYPE_TELE", {" 3.0 "}}},
       {{kInfo, "UI_ZOOMRATIO_PAIRS:  SENSOR_WORK_TYPE_TELE -> 3.000000"}}},
      {"OnlyFirstDefaultConfigAndDirectItemsCount",
       "<r><UI_ZOOMRATIO_PAIRS><other>" + item("A", "1") + "</other><defaultConfig>" + item("B", "2") + "<group>" +
           item("C", "3") + "</group></defaultConfig><defaultConfig>" + item("D", "4") +
           "</defaultConfig></UI_ZOOMRATIO_PAIRS></r>",
       {{"B", {"2"}}},
       {{kInfo, "UI_ZOOMRATIO_PAIRS: B -> 2.000000"}}},
      {"EmptyDefaultConfig", document(""), {}, {}},
      {"NoDefaultConfig", "<r><UI_ZOOMRATIO_PAIRS/></r>", {}, {}},
      {"NoPairsKeepsPreviousContent",
       "<r><defaultConfig>" + item("A", "1") + "</defaultConfig></r>",
       kStale,
       {{kWarning, "Cannot found UI_ZOOMRATIO_PAIRS"}}},
      {"PairsBelowTheRootOnly",
       "<r><x><UI_ZOOMRATIO_PAIRS/></x></r>",
       kStale,
       {{kWarning, "Cannot found UI_ZOOMRATIO_PAIRS"}}},
      {"NoRootElement", "<?xml version=\"1.0\"?><!-- nothing here -->", kStale, {{kWarning, "Cannot found root"}}},
  };
}

TEST(HALCameraConfigParse, CasesTable) {
  TempDir dir;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(std::string(c.name) + ".xml", c.xml);
    UiZoomRatioMap out(kStale.begin(), kStale.end());
    LogCapture log;
    // True in every row, even without a root element: only a document that cannot be loaded makes
    // the parser return false.
    EXPECT_TRUE(tolp::halconfig::parseHALCameraConfig(path, out));
    EXPECT_EQ(sorted(out), c.expected);
    EXPECT_EQ(log.take(kFn), c.messages);
  }
}

// The map arrives with a load factor limit of 4, and the parser has to bring it back to 1. With 40
// entries the table then needs at least 40 buckets, which the last check confirms through the
// actual load factor.
TEST(HALCameraConfigParse, MapKeepsMaxLoadFactorOne) {
  TempDir dir;
  std::string items;
  for (int i = 0; i < 40; ++i) items += item("T" + std::to_string(i), "1");
  UiZoomRatioMap out;
  out.max_load_factor(4.0f);
  ASSERT_TRUE(tolp::halconfig::parseHALCameraConfig(dir.write("many.xml", document(items)), out));
  EXPECT_EQ(out.size(), 40u);
  EXPECT_FLOAT_EQ(out.max_load_factor(), 1.0f);
  EXPECT_LE(out.load_factor(), 1.0f);
}

TEST(HALCameraConfigParse, UnloadableFileFailsWithTheReason) {
  TempDir dir;
  struct Bad {
    const char* name;
    std::string path;
    // Only the start is compared, so "Error=XML_ERROR" matches any error name that begins with it.
    const char* reason;  // the error text after "failed to load PATH: "
  };
  const std::vector<Bad> bad = {
      {"missing", dir.root() + "/absent.xml", "No such file or directory"},
      {"empty", dir.write("empty.xml", ""), "Error=XML_ERROR_EMPTY_DOCUMENT"},
      {"unclosed", dir.write("unclosed.xml", "<r><UI_ZOOMRATIO_PAIRS>"), "Error=XML_ERROR"},
      {"duplicate attribute", dir.write("markup.xml", "<r a=\"1\" a=\"2\"/>"), "Error=XML_ERROR"},
      {"FIFO", dir.fifo("fifo.xml"), "not a regular file (a FIFO)"},
      {"link to /dev/zero", dir.link("zero.xml", "/dev/zero"), "not a regular file (a character device)"},
      {"folder", dir.folder("folder.xml"), "not a regular file (a folder)"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    UiZoomRatioMap out(kStale.begin(), kStale.end());
    LogCapture log;
    // Guards against a reader that waits for a FIFO's writer or keeps reading /dev/zero.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tolp::halconfig::parseHALCameraConfig(b.path, out));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // A failed load must leave the caller's map exactly as it was, unlike a document that loads
    // and has an empty defaultConfig.
    EXPECT_EQ(sorted(out), kStale);
    const auto messages = log.take(kFn);
    // Just the error: the info line with the function's name comes from loadHALCameraConfigInto,
    // not from the parser called here.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].priority, kError);
    EXPECT_THAT(messages[0].text, ::testing::StartsWith("failed to load " + b.path + ": " + b.reason));
  }
}

// The optional third argument replaces the real path in messages. The file is looked for under the
// first path, but the error has to name the device path.
TEST(HALCameraConfigParse, MessagesNameTheShownPath) {
  LogCapture log;
  UiZoomRatioMap out;
  EXPECT_FALSE(
      tolp::halconfig::parseHALCameraConfig("/nonexistent/dir/x.xml", out, "/odm/etc/camera/HALCameraConfig.xml"));
  const auto messages = log.take(kFn);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0].text, ::testing::StartsWith("failed to load /odm/etc/camera/HALCameraConfig.xml: "));
}

}  // namespace
