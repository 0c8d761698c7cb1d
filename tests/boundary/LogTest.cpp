// SPDX-License-Identifier: Apache-2.0
// Level gates, routing and formatting of the logging facility.
#include <gtest/gtest.h>

#include <string>

#include "PluginFixture.h"
#include "TolpLog.h"
#include "TolpUtils.h"

namespace tolp {
namespace {

using test::LogCapture;

// The calls run in the order d, i, w, e, v, and each message is just its level's letter, so the
// strings built by levelsOf read in this order. Renaming this function also breaks the Android
// overload of levelsOf, which measures the prefix by that name.
void logOneOfEach() {
  TOLP_LOGD("d");
  TOLP_LOGI("i");
  TOLP_LOGW("w");
  TOLP_LOGE("e");
  TOLP_LOGV("v");
}

// Letters of the levels that reached a sink, in logging order.
std::string levelsOf(const std::vector<hostplatform::AndroidLogLine>& lines) {
  std::string s;
  // The letter is read right after the 30-character name prefix, not from the end, because error
  // lines on the Android log carry a suffix. A line shorter than the prefix makes substr throw.
  for (const auto& l : lines) s += l.text.substr(std::string("[logOneOfEach] [logOneOfEach] ").size(), 1);
  return s;
}
std::string levelsOf(const std::vector<hostplatform::ULogLine>& lines) {
  std::string s;
  // Here the last character is the letter: the location route adds text in front of the message
  // and nothing behind it.
  for (const auto& l : lines) s += l.text.substr(l.text.size() - 1, 1);
  return s;
}

TEST(LogTest, GatesAndRoutes) {
  struct Case {
    uint32_t level, mask, mode;
    const char* android;
    const char* ulog;
  };
  // Mode bit 0x1 selects the Android log, 0x2 and 0x8 the plain unified route, 0x40 the route with
  // a location prefix. So 0x4A, which is 0x40 + 0x8 + 0x2, gives two copies of a line and not
  // three. Level 0 still lets errors through.
  const Case cases[] = {
      {4, 0x101000, 0x1, "iwe", ""},   {5, 0x100000, 0x1, "iwe", ""},   // mask lacks 0x1000: no debug
      {5, 0x101000, 0x1, "diwe", ""},  {6, 0x101000, 0x1, "diwe", ""},  // verbose never on the Android log
      {6, 0x101000, 0x2, "", "diwev"}, {0, 0, 0x1, "e", ""},           {2, 0, 0x8, "", "we"},
      {6, 0x101000, 0x0, "", ""},      {3, 0, 0x4A, "", "iiwwee"},  // both unified-logger routes: each line twice
      {3, 0, 0x4B, "iwe", "iiwwee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " mask " << c.mask << " mode " << c.mode);
    LogCapture log({c.level, c.mask, c.mode});
    logOneOfEach();
    EXPECT_EQ(levelsOf(log.android()), c.android);
    EXPECT_EQ(levelsOf(log.ulog()), c.ulog);
  }
}

// A named function gives the expected texts a stable name; inside a TEST body the function name
// would be TestBody.
void logAnError() { TOLP_LOGE("bad %d", 7); }

TEST(LogTest, ErrorSuffixOnlyOnTheAndroidLogAndLocationPrefixOnTheSecondRoute) {
  LogCapture log({3, 0, 0x43});
  logAnError();
  const auto android = log.android();
  ASSERT_EQ(android.size(), 1u);
  EXPECT_EQ(android[0].priority, ANDROID_LOG_ERROR);
  EXPECT_EQ(android[0].tag, "tolp");
  // The expected text stops at "{#" because the source line number follows, and it moves with
  // edits to this file.
  const std::string expected = "[logAnError] [logAnError] bad 7 (logAnError){#";
  EXPECT_EQ(android[0].text.rfind(expected, 0), 0u) << android[0].text;
  EXPECT_NE(android[0].text.find(":" __FILE__ "}"), std::string::npos) << "full source path";

  const auto ulog = log.ulog();
  ASSERT_EQ(ulog.size(), 2u);
  EXPECT_EQ(ulog[0].text, "[logAnError] [logAnError] bad 7");
  EXPECT_EQ(ulog[0].length, static_cast<int>(ulog[0].text.size()));
  EXPECT_EQ(ulog[0].moduleId, 0x101006u);
  EXPECT_EQ(ulog[0].level, 1);
  EXPECT_EQ(ulog[1].text.rfind("LogTest.cpp:", 0), 0u) << ulog[1].text;
  EXPECT_NE(ulog[1].text.find(" logAnError() [logAnError] [logAnError] bad 7"), std::string::npos);
  // Both routes report 31, the size of the message alone, although the second text is longer.
  EXPECT_EQ(ulog[1].length, static_cast<int>(std::string("[logAnError] [logAnError] bad 7").size()))
      << "the location prefix is not counted";
}

void logStatic() { TOLP_SLOGI("x=%d", 1); }

TEST(LogTest, StaticMetadataPrefixForm) {
  LogCapture log({3, 0, 0x41});
  logStatic();
  const auto android = log.android();
  ASSERT_EQ(android.size(), 1u);
  EXPECT_EQ(android[0].text.rfind("logStatic(", 0), 0u);
  EXPECT_NE(android[0].text.find("):x=1"), std::string::npos);
  const auto ulog = log.ulog();
  // Mode 0x41 lacks 0x2, so the location route delivers the single line.
  ASSERT_EQ(ulog.size(), 1u);
  EXPECT_NE(ulog[0].text.find(" logStatic() x=1"), std::string::npos) << ulog[0].text;
}

TEST(LogTest, LongLinesAreCutAt1023InTheUnifiedLoggerOnly) {
  LogCapture log({3, 0, 0x43});
  const std::string longText(3000, 'x');
  TOLP_LOGI("%s", longText.c_str());
  const auto android = log.android();
  ASSERT_EQ(android.size(), 1u);
  EXPECT_GT(android[0].text.size(), 3000u);
  const auto ulog = log.ulog();
  ASSERT_EQ(ulog.size(), 2u);
  for (const auto& l : ulog) {
    EXPECT_LE(l.text.size(), 1023u);
    EXPECT_LE(l.length, 1023);
  }
  EXPECT_EQ(ulog[0].text.size(), 1023u);
  EXPECT_EQ(ulog[0].length, 1023);
  // The location line reports the part of the message that fits after its
  // location prefix.
  EXPECT_EQ(ulog[1].text.size(), 1023u);
  const std::string location = " TestBody() ";
  const size_t prefix = ulog[1].text.find(location);
  ASSERT_NE(prefix, std::string::npos) << ulog[1].text.substr(0, 80);
  EXPECT_EQ(ulog[1].length, static_cast<int>(1023 - (prefix + location.size())));
}

int evaluations = 0;
int countEvaluation() { return ++evaluations; }

TEST(LogTest, ArgumentsAreNotEvaluatedBehindAClosedGate) {
  LogCapture log({3, 0, 0x1});
  // The counter is global, so it is reset here to keep a repeated run from starting above zero.
  evaluations = 0;
  TOLP_LOGD("%d", countEvaluation());
  EXPECT_EQ(evaluations, 0);
  TOLP_LOGI("%d", countEvaluation());
  EXPECT_EQ(evaluations, 1);
}

TEST(LogTest, SensorWorkTypeNames) {
  using TolpUtils::enumName;
  EXPECT_EQ(enumName(SENSOR_WORK_TYPE_MASTER), "SENSOR_WORK_TYPE_MASTER");
  EXPECT_EQ(enumName(SENSOR_WORK_TYPE_TELE), "SENSOR_WORK_TYPE_TELE");
  EXPECT_EQ(enumName(static_cast<ZELU_SENSOR_WORKTYPE>(35)), "SENSOR_WORK_TYPE_SATEXTERNAL");
  EXPECT_EQ(enumName(static_cast<ZELU_SENSOR_WORKTYPE>(36)), "UNKNOWN(36)");
  EXPECT_EQ(enumName(static_cast<ZELU_SENSOR_WORKTYPE>(-1)), "UNKNOWN(-1)");
  // The names made once for lookups: the same texts, none outside the table.
  for (int32_t v = -1; v <= 36; ++v) {
    const auto type = static_cast<ZELU_SENSOR_WORKTYPE>(v);
    const std::string* name = TolpUtils::sensorWorkTypeName(type);
    if (v < 0 || v > 35) {
      EXPECT_EQ(name, nullptr) << v;
      continue;
    }
    ASSERT_NE(name, nullptr) << v;
    EXPECT_EQ(*name, enumName(type));
    EXPECT_EQ(TolpUtils::sensorWorkTypeName(type), name) << "one string per type";
  }
}

}  // namespace
}  // namespace tolp
