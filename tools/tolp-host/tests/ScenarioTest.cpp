// SPDX-License-Identifier: Apache-2.0
// Whole scenarios: defaults, the accepted spellings, and where errors point.
#include <gtest/gtest.h>

#include <cmath>

#include "Scenario.h"
#include "TolpIntf.h"
#include "TolpTags.h"

namespace tolphost {
namespace {

// JSON texts are given to parseScenario(), and either the Scenario it returns or the ScenarioError
// it throws is checked. The accepting tests look at defaults, at the different ways to write a
// value, and at the difference between a member left out and one set to null. The refusing tests
// compare the path of the offending member, the message, or both. The second argument, "s.json",
// is only the name that errors carry.
TEST(Scenario, DefaultsFollowAPlainPreviewSession) {
  const Scenario s = parseScenario(R"({
      "config": {},
      "requests": [ {"camId": 2}, {"frame": 10}, {"results": [{}]} ] })",
                                   "s.json");
  EXPECT_TRUE(s.open);
  EXPECT_TRUE(s.flush);
  EXPECT_TRUE(s.close);
  EXPECT_EQ(s.repeat, 1);
  EXPECT_EQ(s.config.stages, (std::vector<int32_t>{3, 4, 5, 6}));
  ASSERT_EQ(s.requests.size(), 3u);
  EXPECT_EQ(s.requests[0].frame, 0u);
  EXPECT_EQ(s.requests[0].cameraId, 2);  // follows camId
  EXPECT_EQ(s.requests[1].frame, 10u);
  EXPECT_EQ(s.requests[2].frame, 11u);  // one after the previous request
  EXPECT_EQ(s.requests[2].stages, (std::vector<int32_t>{tolp::STAGE_REQUEST_META}));
  ASSERT_EQ(s.requests[2].results.size(), 1u);
  const ResultPart& r = s.requests[2].results[0];
  EXPECT_EQ(r.path, "requests[2].results[0]");
  EXPECT_FALSE(r.frame.has_value());
  EXPECT_EQ(r.stages, (std::vector<int32_t>{tolp::STAGE_RESULT_ZRC_OVERRIDE, tolp::STAGE_RESULT_HAL_META}));
  EXPECT_TRUE(r.app.present);
  EXPECT_FALSE(r.appIsLast);
}

// Numbers, names and short forms that mean the same have to end in the same fields, so this test
// puts many of them into one document and checks the converted values.
TEST(Scenario, AcceptedSpellings) {
  const Scenario s = parseScenario(R"({
      "platform": { "properties": {"a.b": 1, "c.d": "x"}, "provider": {"27": 3}, "sensors": {"19": 80},
                    "json": {"tuning.json": {"k": [1]}},
                    "services": {"qcode": "absent", "provider": "late", "sensor": "present"},
                    "sensorReads": {"19": [80, "failed", "NaN", [1, 2]]},
                    "nodes": {"/proc/n": 250, "/proc/m": {"fault": "symlink"}} },
      "config": { "stages": ["stage_config_p1_size", "CONFIG_FAST_AEC"],
                  "streams": [{"id": 1, "direction": "input", "size": [640, 480], "format": "BLOB"}] },
      "requests": [ { "hal": null, "stages": ["STAGE_QUERY_TUNING_DATA_SIZE"],
                      "results": [ {"isLast": true}, {"isLast": {"hal": true}} ] } ],
      "repeat": 4 })",
                                   "s.json");
  // The number 1 is stored as the text "1", and the pairs keep the order of the document.
  EXPECT_EQ(s.platform.properties, (std::vector<std::pair<std::string, std::string>>{{"a.b", "1"}, {"c.d", "x"}}));
  EXPECT_EQ(s.platform.providerParams, (std::vector<std::pair<int32_t, int32_t>>{{27, 3}}));
  ASSERT_EQ(s.platform.sensorSamples.size(), 1u);
  // A single number stands for a list of one value here, as it does for the first of the sensor
  // reads below.
  EXPECT_EQ(s.platform.sensorSamples[0].second, std::vector<float>{80.0f});
  ASSERT_EQ(s.platform.jsonFiles.size(), 1u);
  // The embedded document is kept as JSON text, written without the spaces it had in the scenario.
  EXPECT_EQ(s.platform.jsonFiles[0].second, R"({"k":[1]})");
  EXPECT_EQ(s.platform.services, (std::vector<std::pair<std::string, std::string>>{
                                     {"qcode", "absent"}, {"provider", "late"}, {"sensor", "present"}}));
  ASSERT_EQ(s.platform.sensorReads.size(), 1u);
  const auto& reads = s.platform.sensorReads[0].second;
  ASSERT_EQ(reads.size(), 4u);
  // The four reads are the four accepted forms: a number, "failed" for a read that does not
  // succeed, "NaN" for a read that succeeds with that value, and a list of several values.
  EXPECT_EQ(reads[0].values, std::vector<float>{80.0f});
  EXPECT_FALSE(reads[1].ok);
  // NaN is not equal to itself, so it has to be tested with isnan(). at() throws if the read has
  // no value, where [] would be undefined.
  EXPECT_TRUE(reads[2].ok && std::isnan(reads[2].values.at(0)));
  EXPECT_EQ(reads[3].values, (std::vector<float>{1.0f, 2.0f}));
  ASSERT_EQ(s.platform.nodes.size(), 2u);
  // A node is given either as its content, where the number 250 becomes text, or as an object
  // naming a fault.
  EXPECT_EQ(s.platform.nodes[0].text, "250");
  EXPECT_EQ(s.platform.nodes[1].fault, "symlink");
  // Stage names are accepted in lower case and without the STAGE_ prefix.
  EXPECT_EQ(s.config.stages, (std::vector<int32_t>{tolp::STAGE_CONFIG_P1_SIZE, tolp::STAGE_CONFIG_FAST_AEC}));
  ASSERT_EQ(s.config.streams.size(), 1u);
  EXPECT_EQ(s.config.streams[0].direction, 1);
  // 0x21 is Android's BLOB pixel format, so formats can be written by name.
  EXPECT_EQ(s.config.streams[0].format, 0x21);
  EXPECT_EQ(s.config.streams[0].physicalCameraId, -1);
  EXPECT_FALSE(s.requests[0].hal.present);
  EXPECT_EQ(s.requests[0].stages, (std::vector<int32_t>{tolp::STAGE_QUERY_TUNING_DATA_SIZE}));
  // A plain true sets the flag for both app and hal. The object form sets only the sides it names,
  // so {"hal": true} leaves app unset.
  EXPECT_TRUE(s.requests[0].results[0].appIsLast && s.requests[0].results[0].halIsLast);
  EXPECT_FALSE(s.requests[0].results[1].appIsLast);
  EXPECT_TRUE(s.requests[0].results[1].halIsLast);
  EXPECT_EQ(s.repeat, 4);
}

// The fold posture is a shorthand: deviceState 4 has to arrive as the provider parameter 30 with
// the value 4, the same kind of pair that "provider" fills directly.
TEST(Scenario, FoldPostureAndCameraDevices) {
  const Scenario s = parseScenario(R"({
      "platform": { "deviceState": 4,
                    "cameraDevices": [{"id": 20, "workType": 34, "members": [1, 5]}, {"id": 5}] } })",
                                   "s.json");
  EXPECT_EQ(s.platform.providerParams, (std::vector<std::pair<int32_t, int32_t>>{{30, 4}}));
  ASSERT_EQ(s.platform.cameraDevices.size(), 2u);
  // Device 5 is written second but comes out first, so code that indexes this list can't rely on
  // the order of the document.
  EXPECT_EQ(s.platform.cameraDevices[0].id, 5);
  // A device without "members" has itself as its only member.
  EXPECT_EQ(s.platform.cameraDevices[0].members, std::vector<int32_t>{5});
  EXPECT_EQ(s.platform.cameraDevices[1].workType, 34);
  EXPECT_EQ(s.platform.cameraDevices[1].members, (std::vector<int32_t>{1, 5}));
}

// Every pointer of a host record can be made null, so such calls replay.
TEST(Scenario, NullForEveryPointer) {
  const Scenario s = parseScenario(R"({
      "cameras": [ {"logicalId": 0, "static": null}, {"logicalId": 1} ],
      "config": { "streams": null, "logStreamConfig": null, "p1Meta": null, "userSize": [640, null] },
      "requests": [ { "app": null, "hal": null, "exif": null, "buffers": {"debug": null, "tuning": null},
                      "results": [ {"app": null, "hal": null, "appInfo": null, "halInfo": null}, {} ] },
                    {} ] })",
                                   "s.json");
  EXPECT_FALSE(s.cameras[0].staticMeta.present);
  EXPECT_TRUE(s.cameras[1].staticMeta.present);
  EXPECT_TRUE(s.config.streamsNull);
  EXPECT_TRUE(s.config.logStreamNull);
  EXPECT_FALSE(s.config.p1Meta.present);
  // The two halves of userSize are separate pointers, each with its own flag: [640, null] keeps
  // the width and makes only the height null.
  EXPECT_FALSE(s.config.userWidthNull);
  EXPECT_EQ(s.config.userWidth, 640);
  EXPECT_TRUE(s.config.userHeightNull);
  const Request& rq = s.requests[0];
  EXPECT_FALSE(rq.app.present);
  EXPECT_FALSE(rq.hal.present);
  EXPECT_TRUE(rq.exifNull && rq.debugBufNull && rq.tuningBufNull);
  const ResultPart& r = rq.results[0];
  EXPECT_FALSE(r.app.present || r.hal.present);
  EXPECT_TRUE(r.appInfoNull && r.halInfoNull);
  // An empty object is not the same as nulls. Members left out give records that are present, so a
  // null pointer happens only where the scenario asks for one.
  const ResultPart& plain = rq.results[1];
  EXPECT_TRUE(plain.app.present && plain.hal.present);
  EXPECT_FALSE(plain.appInfoNull || plain.halInfoNull);
  const Request& other = s.requests[1];
  EXPECT_FALSE(other.exifNull || other.debugBufNull || other.tuningBufNull);
  // One null in place of the pair reaches the height as well.
  EXPECT_TRUE(parseScenario(R"({"config": {"userSize": null}})", "s.json").config.userHeightNull);

  // The LOG stream's pointer: the configuration itself, or a copy of it.
  const Configuration copy = parseScenario(R"({"config": {"logStreamConfig": "copy"}})", "s.json").config;
  // "copy", "same" and null are three separate cases, so "copy" must not set the null flag, and
  // "same" sets neither flag. Any other word, such as "other", is refused.
  EXPECT_TRUE(copy.logStreamCopy && !copy.logStreamNull);
  const Configuration same = parseScenario(R"({"config": {"logStreamConfig": "same"}})", "s.json").config;
  EXPECT_FALSE(same.logStreamCopy || same.logStreamNull);
  EXPECT_THROW(parseScenario(R"({"config": {"logStreamConfig": "other"}})", "s.json"), ScenarioError);
}

// Invalid JSON is located and explained.
TEST(Scenario, InvalidJsonSaysWhy) {
  // The texts are std::string because one of them holds a NUL byte, which would end a C string
  // early; that one is built with an explicit length of 4 for the same reason. Lines and columns
  // count from 1. For a text cut off in a value the column is one past the end: {"requests": [ has
  // 14 characters, so 15. For an unfinished string it is the first character after the opening
  // quote.
  const struct {
    std::string json;
    const char* message;
  } cases[] = {
      {R"({"requests": [)", "s.json: invalid JSON at line 1, column 15: the text ends inside a value (truncated?)"},
      {std::string(1001, '[') + std::string(1001, ']'),
       "s.json: invalid JSON at line 1, column 1001: arrays and objects nested deeper than 1000 levels"},
      {"{}\n]", "s.json: invalid JSON at line 2, column 1: text after the end of the JSON value"},
      {"{\"open\": tru}", "s.json: invalid JSON at line 1, column 10: unexpected character 't'"},
      {"{\n  \"requests\": [ { \"description\": \"abc",
       "s.json: invalid JSON at line 2, column 35: the text ends inside a string (truncated?)"},
      {"{\"desc\\\"r", "s.json: invalid JSON at line 1, column 3: the text ends inside a string (truncated?)"},
      // A quote left out earlier leaves the end inside a string too; the
      // parser stops before it, at the real mistake.
      {"{\"a\": \"abc, \"b\": 1}", "s.json: invalid JSON at line 1, column 14: unexpected character 'b'"},
      {" \n", "s.json: invalid JSON at line 1, column 1: the file is empty"},
      {std::string("{}\0{", 4), "s.json: invalid JSON at line 1, column 3: a NUL byte (not a text file?)"},
  };
  for (const auto& c : cases) {
    // Shortened, since the nesting case alone is 2002 brackets long.
    SCOPED_TRACE(c.json.substr(0, 40));
    try {
      parseScenario(c.json, "s.json");
      ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
      // The message is compared in full, so a change of wording, line or column has to be made
      // here too.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Answers and flags that contradict the rest of the document have to be kept as written, so that a
// scenario can replay a platform that gives such answers.
TEST(Scenario, ResultSideAnswersAndLastFlagBytes) {
  const Scenario s = parseScenario(R"({
      "platform": { "eisDebug": true, "gc1": null,
                    "faces": [ null, {"faces": [{"rect": [1, 2, 3, 4], "box": [5, 6, 7, 8], "angles": [9, 10, 11]}],
                                      "count": 12} ],
                    "sensorOtp": {"3": {"prefix": 1000, "returnedSize": 1, "buffer": "driver"}},
                    "sensorPd": {"0": {"supported": false, "info": [1, 2, 3, 4], "pairs": [[1, 2, 3, 4]],
                                       "pairCount": 40}},
                    "nodes": {"/proc/zelu_idpa/misc_dev/camera": "250"} },
      "requests": [ { "results": [ {"camId": 0, "isLast": {"app": 2, "hal": 1}}, {"isLast": {"app": true}} ] } ] })",
                                   "s.json");
  const ResultPlatformAnswers& a = s.platform.results;
  EXPECT_EQ(a.eisDebug, true);
  // gc1 was given as null, which is recorded as given but without a value. That differs from
  // leaving it out.
  EXPECT_TRUE(a.gc1Given);
  EXPECT_FALSE(a.gc1);
  ASSERT_TRUE(a.faces);
  ASSERT_EQ(a.faces->size(), 2u);
  EXPECT_FALSE((*a.faces)[0].present);
  // The stated count is stored beside the list and not derived from it: 12 here, with a single
  // face given. pairCount below works the same way, with 40 against one pair.
  EXPECT_EQ((*a.faces)[1].count, 12);
  EXPECT_EQ((*a.faces)[1].faces[0].box[3], 8);
  ASSERT_EQ(a.sensorOtp.size(), 1u);
  EXPECT_EQ(a.sensorOtp[0].index, 3);
  EXPECT_EQ(a.sensorOtp[0].bytes, 1000u);  // follows the prefix
  // returnedSize is also independent of the buffer: 1, although the buffer holds 1000 bytes.
  EXPECT_EQ(a.sensorOtp[0].returnedSize, 1u);
  EXPECT_EQ(a.sensorOtp[0].buffer, "driver");
  ASSERT_EQ(a.sensorPd.size(), 1u);
  EXPECT_EQ(a.sensorPd[0].pairCount, 40);
  EXPECT_FALSE(a.sensorPd[0].supported);
  const ResultPart& physical = s.requests[0].results[0];
  EXPECT_EQ(physical.camId, 0);
  // The flag keeps its number, 2, and is not reduced to true. Written as a boolean it becomes 1,
  // and a side that is not named is 0.
  EXPECT_EQ(physical.appIsLast, 2);
  EXPECT_EQ(physical.halIsLast, 1);
  EXPECT_EQ(s.requests[0].results[1].appIsLast, 1);
  EXPECT_EQ(s.requests[0].results[1].halIsLast, 0);
}

// The scenario is refused at `path`, with `message` in the text.
void expectRefused(const std::string& json, const std::string& path, const std::string& message) {
  // Puts the JSON into any failure below, since many cases share these checks.
  SCOPED_TRACE(json);
  try {
    parseScenario(json, "s.json");
    ADD_FAILURE() << "accepted";
  } catch (const ScenarioError& e) {
    // The path has to match exactly, while the message further down only has to contain the given
    // text.
    EXPECT_EQ(e.path(), path) << e.what();
    EXPECT_EQ(e.file(), "s.json");
    EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
  }
}

TEST(Scenario, ErrorsPointIntoTheDocument) {
  // A path joins member names with dots and list positions in brackets. A wrong value is reported
  // at itself, but a missing member at the object that lacks it, as in cameras[0]. Names go in
  // unchanged, so a node gives platform.nodes./proc/n.fault. Some cases are near misses of
  // accepted ones: "nan" for "NaN", "late" for the sensor service where the provider may have it,
  // and 256 for a last flag where 2 is allowed. A member given twice is an error, not a silent
  // choice of one.
  const struct {
    const char* json;
    const char* path;
  } cases[] = {
      {R"({"cameras": [{"static": {}}]})", "cameras[0]"},  // logicalId missing
      {R"({"config": {"streams": [{"id": 0}]}})", "config.streams[0]"},
      {R"({"config": {"userSize": [1]}})", "config.userSize"},
      {R"({"requests": [{}, {"camId": 200}]})", "requests[1].camId"},
      {R"({"requests": [{"vse": {"x": [1, 1]}}]})", "requests[0].vse.x"},
      {R"({"requests": [{"results": [{"isLast": 1}]}]})", "requests[0].results[0].isLast"},
      {R"({"requests": [{"results": [{"isLast": {"app": 256}}]}]})", "requests[0].results[0].isLast.app"},
      {R"({"platform": {"eisDebug": 1}})", "platform.eisDebug"},
      {R"({"platform": {"sensorOtp": {"3": {"buffer": "mine"}}}})", "platform.sensorOtp.3.buffer"},
      {R"({"platform": {"sensorPd": {"x": {}}}})", "platform.sensorPd.x"},
      {R"({"platform": {"sensors": {"light": 1}}})", "platform.sensors.light"},
      {R"({"platform": {"services": {"qcode": "gone"}}})", "platform.services.qcode"},
      {R"({"platform": {"services": {"sensor": "late"}}})", "platform.services.sensor"},
      {R"({"platform": {"services": {"binder": "absent"}}})", "platform.services.binder"},
      {R"({"platform": {"sensorReads": {"19": ["nan"]}}})", "platform.sensorReads.19[0]"},
      {R"({"platform": {"nodes": {"proc/n": "1"}}})", "platform.nodes.proc/n"},
      {R"({"platform": {"nodes": {"/proc/n": {"fault": "busy"}}}})", "platform.nodes./proc/n.fault"},
      {R"({"platform": {"cameraDevices": [{"id": -2}]}})", "platform.cameraDevices"},
      {R"({"platform": {"cameraDevices": {"id": 1}}})", "platform.cameraDevices"},
      {R"({"requests": [{"platform": {"deviceState": "open"}}]})", "requests[0].platform.deviceState"},
      {R"({"requests": {}})", "requests"},
      {R"([])", ""},
      {R"({"requests": [{"exif": 3}]})", "requests[0].exif"},
      {R"({"requests": [{"buffers": {"debug": 1}}]})", "requests[0].buffers.debug"},
      {R"({"requests": [{"results": [{"halInfo": false}]}]})", "requests[0].results[0].halInfo"},
      {R"({"config": {"userSize": [null, "x"]}})", "config.userSize[1]"},
      {R"({"config": {"streams": {}}})", "config.streams"},
      {R"({"config": {"open": 1, "open": 2}})", "config.open"},
      {R"({"requests": [{}, {"app": {"A": 1, "A": 2}}]})", "requests[1].app.A"},
  };
  for (const auto& c : cases) expectRefused(c.json, c.path, "");
}

}  // namespace
}  // namespace tolphost

namespace tolphost {
namespace {

// Values the JSON reader or a cast would otherwise change silently.
TEST(Scenario, OutOfRangeNumbersAndBadEscapesAreErrors) {
  // 9223372036854775808 is 2 to the 63rd, one more than a signed 64-bit integer holds, and
  // 0x8000000000000000 is the same number in hex. A double can't tell it from the largest valid
  // value, because 9223372036854775807 rounds to it, so the check can't rest on a double alone.
  // For a bad member name the path stops at the object that holds it, platform.events.
  const struct {
    const char* json;
    const char* path;
    const char* message;
  } cases[] = {
      {R"({"platform": {"properties": {"vendor.debug.fastaec.enable": 1e308}}})",
       "platform.properties.vendor.debug.fastaec.enable", "within the 64-bit integer range"},
      {R"({"platform": {"events": {"APP_TYPE": 18446744073709551616}}})", "platform.events.APP_TYPE",
       "within the 64-bit integer range"},
      {R"({"platform": {"events": {"APP_TYPE": 9223372036854775808}}})", "platform.events.APP_TYPE",
       "within the 64-bit integer range"},
      {R"({"config": {"streams": [{"id": 0, "size": [1, 1], "usecase": 9223372036854775808}]}})",
       "config.streams[0].usecase", "expected an integer in [-9223372036854775808, 9223372036854775807]"},
      {R"({"config": {"streams": [{"id": 0, "size": [1, 1], "usecase": "0x8000000000000000"}]}})",
       "config.streams[0].usecase", "expected an integer in"},
      {R"({"platform": {"provider": {"99999999999999999999": 1}}})", "platform.provider.99999999999999999999",
       "must be an integer"},
      {R"({"description": "\uZZZZ"})", "description", "four hexadecimal digits, got \"\\uZZZZ\""},
      {R"({"requests": [{"stages": ["REQUEST_META\u0000X"]}]})", "requests[0].stages[0]", "\\u0000"},
      {R"({"platform": {"events": {"A\u0000": "1"}}})", "platform.events", "\\u0000"},
      {R"({"requests": [{"frame": 1e999999999}]})", "requests[0].frame", "the number 1e999999999 is too large"},
  };
  for (const auto& c : cases) expectRefused(c.json, c.path, c.message);
  // The extreme values that fit still pass.
  const Scenario s = parseScenario(
      R"({"platform": {"events": {"A": -9223372036854775808}},
          "config": {"streams": [{"id": 0, "size": [1, 1], "usecase": "0x7fffffffffffffff"}]}})",
      "s.json");
  // The smallest 64-bit integer comes through digit for digit, and so does the largest one below,
  // written as a hex string.
  EXPECT_EQ(s.platform.events[0].second, "-9223372036854775808");
  EXPECT_EQ(s.config.streams[0].usecase, INT64_MAX);
}

TEST(Scenario, ErrorsQuoteAtMostAboutEightyCharacters) {
  // 1 << 20 is 1048576 characters, so a message that quoted the name in full even once would be
  // over a megabyte long.
  const std::string name(1 << 20, 'A');
  const std::string scenarios[] = {
      "{\"" + name + "\": 1}",                                 // an unknown member, in the path and the message
      "{\"platform\": {\"events\": {\"" + name + "\": []}}}",  // a path through a long name
      "{\"repeat\": \"" + name + "\"}",                        // a long string value described
      "{\"description\": \"\\u00" + std::string(1 << 20, 'x') + "\"}",  // a bad escape in a long string
  };
  for (const std::string& json : scenarios) {
    try {
      parseScenario(json, "s.json");
      ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
      const std::string what = e.what();
      // 600 leaves room for a shortened quote in both the path and the message, with the wording
      // around them.
      EXPECT_LT(what.size(), 600u) << what.substr(0, 300);
      EXPECT_NE(what.find("... (10485"), std::string::npos) << what.substr(0, 300);
    }
  }
}

// The members a recorded capture needs: pack settings, a new configuration in the middle of a
// session, EXIF fields, buffer sizes and metadata given as bytes.
TEST(Scenario, CaptureMembers) {
  const Scenario s = parseScenario(R"({
      "platform": { "pack": { "size": 16, "first": 3, "reports": 99, "lockFails": true } },
      "requests": [ {
        "config": { "streams": [ { "id": 4, "size": [640, 480] } ], "stages": ["CONFIG_LOG_STREAM"] },
        "exif": { "fill": 255, "u4ExposureTime": 33333333, "strDeviceName": "Phone" },
        "buffers": { "debug": { "size": 100, "guard": 8 }, "tuning": {} },
        "app": { "ZELU_FEEDBACK_AISAINFO": { "fill": 1, "size": 6, "patch": { "0": "aa bb", "0x4": [7] } } } } ] })",
                                   "s.json");
  ASSERT_TRUE(s.platform.pack);
  EXPECT_EQ(s.platform.pack->size, 16u);
  // The number of reports is kept as given, 99, though the pack is only 16 in size.
  EXPECT_EQ(s.platform.pack->reports, 99);
  EXPECT_TRUE(s.platform.pack->lockFails);
  const Request& r = s.requests[0];
  // A "config" inside a request is optional, and its presence is what asks for the
  // reconfiguration, so it is checked before it is read.
  ASSERT_TRUE(r.reconfigure);
  EXPECT_EQ(r.reconfigure->streams.at(0).id, 4);
  EXPECT_EQ(r.reconfigure->stages, (std::vector<int32_t>{tolp::STAGE_CONFIG_LOG_STREAM}));
  EXPECT_EQ(r.exif.u4ExposureTime, 33333333u);
  // "fill" sets the bytes of the record first and the named fields are written over it. A field
  // that is not named therefore reads as four bytes of 255, 0xFFFFFFFF, whatever the byte order.
  EXPECT_EQ(r.exif.u4FNumber, 0xFFFFFFFFu);
  EXPECT_STREQ(r.exif.strDeviceName, "Phone");
  EXPECT_EQ(r.debugBuffer.size, 100u);
  EXPECT_EQ(r.debugBuffer.guard, 8u);
  // An empty object leaves the size unset, which is different from a size of 0.
  EXPECT_FALSE(r.tuningBuffer.size);
  std::vector<uint8_t> aisa;
  NSCam::IMetadata::Storage::readEntries(r.app.meta, tolp::ZELU_FEEDBACK_AISAINFO, aisa);
  // Six bytes are filled with 1, then patched: aa bb at offset 0 and 7 at offset 0x4, giving aa bb
  // 01 01 07 01. Offsets may be decimal or hex, and the bytes hex text or a list of numbers.
  EXPECT_EQ(aisa, (std::vector<uint8_t>{0xaa, 0xbb, 1, 1, 7, 1}));
}

TEST(Scenario, CaptureMemberErrors) {
  // A patch must fit into the size: two bytes at offset 3 would need 5, but there are 4. The
  // device name is 34 characters long where 31 are allowed. A misspelt member such as u4Exposure
  // is refused by name, and debugBuf and tuningBuf are answered with the spelling that works under
  // "buffers".
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"requests": [{"app": {"ZELU_FEEDBACK_AISAINFO": {"size": 4, "patch": {"3": "01 02"}}}}]})", "runs past"},
      {R"({"requests": [{"app": {"ZELU_FEEDBACK_AISAINFO": {"size": 4, "patch": {"x": "01"}}}}]})", "not a number"},
      {R"({"requests": [{"exif": {"strDeviceName": "0123456789012345678901234567890123"}}]})", "at most 31"},
      {R"({"requests": [{"exif": {"u4Exposure": 1}}]})", "u4Exposure"},
      {R"({"requests": [{"buffers": {"blob": {}}}]})", "blob"},
      {R"({"requests": [{"debugBuf": null}]})",
       "requests[0].debugBuf: unknown member \"debugBuf\" (the buffer is "
       "\"buffers\": {\"debug\": ...}; null there for a null pointer)"},
      {R"({"requests": [{"tuningBuf": {}}]})", "\"buffers\": {\"tuning\": ...}"},
      {R"({"platform": {"pack": {"bytes": 3}}})", "bytes"},
  };
  for (const auto& c : cases) {
    try {
      parseScenario(c.json, "s.json");
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const ScenarioError& e) {
      // Only a part of the text is compared, so most of these messages can be reworded as long as
      // they still name the member or the reason.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tolphost
