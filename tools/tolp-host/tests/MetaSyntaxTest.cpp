// SPDX-License-Identifier: Apache-2.0
// Scenario metadata syntax and how metadata is printed and compared.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <hostplatform/DeviceRoot.h>
#include <hostplatform/VendorTags.h>

#include <memory>
#include <set>
#include <string>

#include "AndroidTags.h"
#include "MetaFormat.h"
#include "MetaJson.h"
#include "Report.h"
#include "Scenario.h"

namespace tolphost {
namespace {

using NSCam::IMetadata;
using NSCam::Type2Type;

// Reads small pieces of scenario JSON into metadata and compares the result in its printed form,
// so that parser, type tables and formatter are checked against each other. Bad input has to raise
// a ScenarioError with the path of the faulty node and a message saying what was expected. The
// vendor tag tests also go through whole scenarios and the process-wide tag registry, which must
// be reset afterwards. The remaining tests cover how two metadata sets are compared and how
// latencies and durations are summarised for reports.
const std::string kFile = "test.json";

IMetadata parse(const std::string& json) {
  // The smart pointer frees the cJSON tree even when parseMetadata throws, as the error tests make
  // it do. JsonNode takes a bare pointer, so the tree has to live until parsing is over.
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(json.c_str()), cJSON_Delete);
  if (!root) ADD_FAILURE() << "bad test JSON: " << json;
  // "app" is the root of the reported paths, so a fault in TAG_FOO is reported at app.TAG_FOO.
  return parseMetadata(JsonNode(root.get(), "app", kFile));
}

// Prints type, count and values, so an entry stored with the wrong type fails even if its numbers
// look right.
std::string formatted(const IMetadata& m, uint32_t tag) { return formatEntry(m.entryFor(tag)); }

struct SyntaxCase {
  const char* json;
  uint32_t tag;
  const char* printed;
};

TEST(MetaSyntax, ValuesAreReadWithTheCatalogueType) {
  // The tag's type decides how the JSON is grouped: four numbers are one rect, and two nested
  // groups, as arrays or objects, are two. Text for a byte tag becomes its characters, "0x10" is
  // read as 16, and fill 7 with count 3 gives 7 7 7. An id without a known type has to name one,
  // as in {"i32": [5, 6]}.
  const SyntaxCase cases[] = {
      {R"({"TAG_SENSOR_ACTIVE_ARRAY_REGION": [0, 0, 4000, 3000]})", tolp::TAG_SENSOR_ACTIVE_ARRAY_REGION,
       "rect[1] (0,0,4000,3000)"},
      {R"({"TAG_SENSOR_ACTIVE_ARRAY_REGION": [[0, 0, 1, 1], {"x": 1, "y": 2, "w": 3, "h": 4}]})",
       tolp::TAG_SENSOR_ACTIVE_ARRAY_REGION, "rect[2] (0,0,1,1) (1,2,3,4)"},
      {R"({"TAG_HAL_SENSOR_SIZE": [4000, 3000]})", tolp::TAG_HAL_SENSOR_SIZE, "size[1] 4000x3000"},
      {R"({"TAG_SENSOR_NAME": "imx766"})", tolp::TAG_SENSOR_NAME, "u8[6] \"imx766\""},
      {R"({"ZELU_SENSOR_WORK_TYPE": [18]})", tolp::ZELU_SENSOR_WORK_TYPE, "u8[1] 18"},
      {R"({"ZELU_PARAMETER_REMOSAICOTPDATA": {"hex": "00 ff 10"}})", tolp::ZELU_PARAMETER_REMOSAICOTPDATA,
       "mem[1] bytes[3] 00 ff 10"},
      {R"({"TAG_PDAF_INFO": {"fill": 7, "count": 3}})", tolp::TAG_PDAF_INFO, "u8[3] 7 7 7"},
      {R"({"TAG_CAPTURE_TIME_MS": "0x10"})", tolp::TAG_CAPTURE_TIME_MS, "i64[1] 16"},
      {R"({"TAG_CAPTURE_TIME_MS": 1700000000000})", tolp::TAG_CAPTURE_TIME_MS, "i64[1] 1700000000000"},
      {R"({"ANDROID_CONTROL_ZOOM_RATIO": [1.5, 2]})", tolp::ANDROID_CONTROL_ZOOM_RATIO, "float[2] 1.5 2"},
      {R"({"COM_ZELU_TeleSfrData": 0.125})", tolp::COM_ZELU_TeleSfrData, "double[1] 0.125"},
      {R"({"MTK_3A_EXIF_METADATA": {"TAG_3A_EXIF_ISO": 100}})", tolp::MTK_3A_EXIF_METADATA,
       "meta[1] {TAG_3A_EXIF_ISO i32[1] 100}"},
      {R"({"0x90030172": {"i32": [5, 6]}})", 0x90030172u, "i32[2] 5 6"},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(formatted(parse(c.json), c.tag), c.printed);
  }
}

TEST(MetaSyntax, StandardTagsByDottedNameEnumNameAndRational) {
  // A flat pair is one rational, so [7, 8] is 7/8, while [[1, 2], "-3/4"] is two. Value names and
  // plain numbers may be mixed in one list. Face rectangles come as corners, so 10 20 110 220 is
  // stored as (10,20,100,200); the active array keeps its four numbers.
  const SyntaxCase cases[] = {
      {R"({"android.control.aeMode": "ON"})", 0x00010003u, "u8[1] ON (1)"},
      {R"({"android.lens.facing": ["BACK"]})", 0x00080005u, "u8[1] BACK (1)"},
      {R"({"android.lens.facing": [0, "EXTERNAL"]})", 0x00080005u, "u8[2] FRONT (0) EXTERNAL (2)"},
      {R"({"android.sensor.orientation": 90})", 0x000E000Eu, "i32[1] 90"},
      {R"({"android.sensor.info.exposureTimeRange": [100, "0x10"]})", 0x000F0003u, "i64[2] 100 16"},
      {R"({"android.sensor.baseGainFactor": "1/3"})", 0x000E000Bu, "rational[1] 1/3"},
      {R"({"android.colorCorrection.transform": [[1, 2], "-3/4"]})", 0x00000001u, "rational[2] 1/2 -3/4"},
      {R"({"0x80fe0000": {"rational": [7, 8]}})", 0x80fe0000u, "rational[1] 7/8"},
      // Catalogue types win: the active array item for item, face rectangles from their corners.
      {R"({"android.sensor.info.activeArraySize": [8, 16, 4000, 3000]})", tolp::TAG_SENSOR_ACTIVE_ARRAY_REGION,
       "rect[1] (8,16,4000,3000)"},
      {R"({"android.statistics.faceRectangles": [10, 20, 110, 220, 0, 0, 5, 5]})",
       tolp::ANDROID_STATISTICS_FACE_RECTANGLES, "rect[2] (10,20,100,200) (0,0,5,5)"},
      // A catalogue name keeps its own syntax, with the enum names as well.
      {R"({"ANDROID_CONTROL_VIDEO_STABILIZATION_MODE": "ON"})", tolp::ANDROID_CONTROL_VIDEO_STABILIZATION_MODE,
       "u8[1] ON (1)"},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(formatted(parse(c.json), c.tag), c.printed);
  }
  // Reports name standard tags the catalogue does not.
  EXPECT_EQ(tagName(0x00010003u), "android.control.aeMode");
  // The catalogue's name comes first when both tables know the tag.
  EXPECT_EQ(tagName(tolp::ANDROID_CONTROL_ZOOM_RATIO), "ANDROID_CONTROL_ZOOM_RATIO");
  // A tag neither table knows prints as its id, padded to eight upper-case digits.
  EXPECT_EQ(tagName(0x00ff0000u), "0x00FF0000");
}

TEST(AndroidTags, TheTableIsWholeAndAgreesWithTheCatalogue) {
  const std::vector<AndroidTag>& tags = androidTags();
  // The exact count catches a row lost or added by accident; a deliberate change to the table has
  // to update it.
  EXPECT_EQ(tags.size(), 322u);
  std::set<uint32_t> ids;
  std::set<std::string> names;
  for (const AndroidTag& t : tags) {
    // insert reports false for a value already in the set. Ids and names are both checked because
    // tags are looked up by either, and a duplicate would make one of the rows unreachable.
    EXPECT_TRUE(ids.insert(t.id).second) << t.name;
    EXPECT_TRUE(names.insert(t.name).second) << t.name;
  }
  EXPECT_EQ(androidTag(0x00010003u)->enums.size(), 7u);
  EXPECT_EQ(*enumValue(*androidTag("android.lens.facing"), "EXTERNAL"), 2);
  // A standard tag the catalogue types otherwise must be one that converts.
  for (const tolp::TagInfo& c : tolp::kTagCatalogue)
    if (const AndroidTag* a = androidTag(c.value)) {
      // Where the two tables disagree on a type, the tag has to be one the parser converts to
      // rects; otherwise values in Android's layout would be stored as the wrong type.
      EXPECT_TRUE(sameItemType(c.type, a->type) || convertsToRects(c.value)) << c.name << " / " << a->name;
    }
}

TEST(MetaSyntax, ScenarioVendorTagsNameTagsWithTheirType) {
  // The declarations give the types for names used elsewhere in the same scenario. 5000000000 does
  // not fit 32 bits, so it reads correctly only as the declared int64. The second tag is written
  // with the "vendor:" prefix, which leads to the same declaration.
  const Scenario s = parseScenario(R"({
    "platform": {"vendorTags": {"org.x.section.big": {"id": "0x80ff0000", "type": "int64"},
                                "org.x.section.ratio": {"id": "0x80ff0001", "type": "rational"}}},
    "cameras": [{"logicalId": 0, "static": {"org.x.section.big": 5000000000, "vendor:org.x.section.ratio": "1/2"}}]})",
                                   kFile);
  ASSERT_EQ(s.vendorTags.size(), 2u);
  // The full name is split at its last dot, since the section itself contains dots.
  EXPECT_EQ(s.vendorTags[0].section, "org.x.section");
  EXPECT_EQ(s.vendorTags[0].name, "big");
  EXPECT_EQ(formatted(s.cameras[0].staticMeta.meta, 0x80ff0000u), "i64[1] 5000000000");
  EXPECT_EQ(formatted(s.cameras[0].staticMeta.meta, 0x80ff0001u), "rational[1] 1/2");
  // The path must match exactly, the message in part. Among the cases, two names with one id are
  // refused at the second name, and a declaration inside a request is refused because vendor tags
  // have to be known before the plug-in starts.
  const struct {
    const char* json;
    const char* path;
    const char* message;
  } bad[] = {
      {R"({"platform": {"vendorTags": {"nodots": {"id": 1, "type": "byte"}}}})", "platform.vendorTags.nodots",
       "SECTION.NAME"},
      {R"({"platform": {"vendorTags": {"a.b": {"id": 1, "type": "short"}}}})", "platform.vendorTags.a.b.type",
       "\"rational\""},
      {R"({"platform": {"vendorTags": {"a.b": {"id": 1, "type": "byte"}, "a.c": {"id": 1, "type": "byte"}}}})",
       "platform.vendorTags.a.c", "is also a.b"},
      {R"({"requests": [{"platform": {"vendorTags": {}}}]})", "requests[0].platform.vendorTags", "before the plug-in"},
      // Without the declaration the name is unknown.
      {R"({"cameras": [{"logicalId": 0, "static": {"org.x.section.big": 1}}]})", "cameras[0].static.org.x.section.big",
       "unknown tag name"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.json);
    try {
      parseScenario(c.json, kFile);
      ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
      EXPECT_EQ(e.path(), c.path) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Declared over the device's vendor_tags.txt: the device's own entry again
// is no clash, one of its names or ids for another tag is.
TEST(MetaSyntax, DeclaredVendorTagsClashWithTheDevicesOnlyWhereTheyDiffer) {
  // The root is set before the reset, so that the registry starts afresh with the sample device's
  // entries and not with what an earlier test left.
  hostplatform::setDeviceRoot(TOLP_SAMPLE_DEVICE);
  hostplatform::resetVendorTags();
  // Makes a list of one byte tag, so that the calls below differ in section, name and id alone.
  const auto declared = [](const char* section, const char* name, uint32_t id) {
    return std::vector<VendorTagDecl>{{section, name, id, AndroidType::Byte}};
  };
  std::string error;
  // Same section, name and id as the device's own entry: a repeat, not a clash.
  EXPECT_TRUE(registerVendorTags(declared("com.zelu.control.feature", "ZeluSensorWorkType", 0x9008003f), error));
  EXPECT_TRUE(registerVendorTags(declared("org.x", "new", 0x80ff0000), error));
  // A known name with a new id is refused, and the message shows the device's entry with the id it
  // already has.
  EXPECT_FALSE(registerVendorTags(declared("com.zelu.control.feature", "ZeluSensorWorkType", 0x80ff0001), error));
  EXPECT_NE(error.find("the device's vendor_tags.txt entry com.zelu.control.feature.ZeluSensorWorkType (0x9008003f)"),
            std::string::npos)
      << error;
  // The opposite case: a new name for an id the device already uses.
  EXPECT_FALSE(registerVendorTags(declared("org.x", "other", 0x9008003f), error));
  EXPECT_NE(error.find("platform.vendorTags.org.x.other (0x9008003f) clashes"), std::string::npos) << error;
  // Both settings are shared by the whole process; leaving them would let the sample device's tags
  // reach later tests.
  hostplatform::resetVendorTags();
  hostplatform::resetDeviceRoot();
}

// The path is compared in full; it includes the index of a bad list item, as in
// app.TAG_CURRENT_UI_MODE[1].
struct ErrorCase {
  const char* json;
  const char* path;
  const char* message;  // part of the message
};

TEST(MetaSyntax, ErrorsNameThePathAndWhatWasExpected) {
  // The numbers sit just outside their ranges: 4294967296 is 2 to the power 32, one more than 32
  // bits hold, and -1 is below the byte range 0 to 255. Near misses such as TAG_CURRENT_UI_MOD
  // must suggest the real name, and a fault in nested metadata must carry the outer tag in its
  // path.
  const ErrorCase cases[] = {
      {R"({"TAG_FOO": 1})", "app.TAG_FOO", "unknown tag name \"TAG_FOO\""},
      {R"({"TAG_CURRENT_UI_MOD": 1})", "app.TAG_CURRENT_UI_MOD", "did you mean TAG_CURRENT_UI_MODE?"},
      {R"({"TAG_CUSTOM_SESSION_KEY": 1})", "app.TAG_CUSTOM_SESSION_KEY", "key-list tag"},
      {R"({"TAG_HAL_SENSOR_SIZE": [1, 2, 3]})", "app.TAG_HAL_SENSOR_SIZE", "expected [w, h]"},
      {R"({"TAG_CURRENT_UI_MODE": 1.5})", "app.TAG_CURRENT_UI_MODE", "expected an integer"},
      {R"({"TAG_CURRENT_UI_MODE": [1, 4294967296]})", "app.TAG_CURRENT_UI_MODE[1]", "expected an integer"},
      {R"({"ZELU_SENSOR_WORK_TYPE": -1})", "app.ZELU_SENSOR_WORK_TYPE", "in [0, 255]"},
      {R"({"ANDROID_CONTROL_ZOOM_RATIO": "2x"})", "app.ANDROID_CONTROL_ZOOM_RATIO", "expected a number"},
      {R"({"TAG_PDAF_INFO": {"hex": "zz"}})", "app.TAG_PDAF_INFO.hex", "hexadecimal digits"},
      {R"({"TAG_PDAF_INFO": {"fill": 1}})", "app.TAG_PDAF_INFO", "missing member \"count\""},
      {R"({"MTK_3A_EXIF_METADATA": {"TAG_BAR": 1}})", "app.MTK_3A_EXIF_METADATA.TAG_BAR", "unknown tag name"},
      {R"({"0x1": {"text": "a"}})", "app.0x1", "unknown item type \"text\""},
      {R"({"0x1": 5})", "app.0x1", "typed value"},
      {R"({"android.control.aeMode": "ONN"})", "app.android.control.aeMode",
       "is not a value of android.control.aeMode (expected one of: OFF, ON, ON_AUTO_FLASH,"},
      {R"({"android.lens.facing": ["BACK", "SIDE"]})", "app.android.lens.facing[1]", "FRONT, BACK, EXTERNAL)"},
      {R"({"android.control.aeMod": 1})", "app.android.control.aeMod", "did you mean android.control.aeMode?"},
      {R"({"android.sensor.baseGainFactor": "1/"})", "app.android.sensor.baseGainFactor", "\"n/d\""},
      {R"({"android.sensor.baseGainFactor": [1, 2, 3]})", "app.android.sensor.baseGainFactor", "\"n/d\""},
      {R"({"android.statistics.faceRectangles": [1, 2, 3]})", "app.android.statistics.faceRectangles",
       "not groups of four"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      parse(c.json);
      // Reached when nothing was thrown. It records the failure and lets the loop go on to the
      // next case.
      ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
      EXPECT_EQ(e.path(), c.path);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // The message has to begin with file and path, for example "test.json: app.TAG_FOO: ", so
      // that it is complete when printed alone.
      EXPECT_EQ(std::string(e.what()).rfind(kFile + ": " + c.path + ": ", 0), 0u) << e.what();
    }
  }
}

TEST(MetaFormat, LongByteArraysAreSummarisedWithAHash) {
  IMetadata::IEntry e(tolp::TAG_PDAF_INFO);
  std::vector<uint8_t> bytes;
  // The cast wraps at 256, so the bytes run 00 to ff again and again and the printed start is 00
  // to 07.
  for (int i = 0; i < 2080; ++i) bytes.push_back(static_cast<uint8_t>(i));
  for (uint8_t b : bytes) e.push_back(b, Type2Type<uint8_t>());
  // The first eight bytes look the same for many arrays; the count and the hash over the whole
  // array are what tell two of them apart.
  EXPECT_EQ(formatEntry(e), "u8[2080] 00 01 02 03 04 05 06 07 ... (fnv " + fnvHex(bytes.data(), bytes.size()) + ")");
  // Leaving out just the last byte, far behind the printed ones, must change the hash.
  EXPECT_NE(fnvHex(bytes.data(), bytes.size()), fnvHex(bytes.data(), bytes.size() - 1));

  IMetadata::IEntry text(tolp::TAG_SENSOR_NAME);
  // The closing zero counts as an item, hence u8[4], and is printed after the quotes so that "abc"
  // with and without it can be told apart.
  for (uint8_t b : {'a', 'b', 'c', '\0'}) text.push_back(b, Type2Type<uint8_t>());
  EXPECT_EQ(formatEntry(text), "u8[4] \"abc\"\\0");
}

TEST(MetaDiff, ReportsAddedRemovedChangedAndNestedTagsInTagOrder) {
  const IMetadata before = parse(R"({
      "TAG_CURRENT_UI_MODE": 1,
      "ANDROID_CONTROL_ZOOM_RATIO": 1.0,
      "TAG_SFR_LEVEL": 3,
      "MTK_3A_EXIF_METADATA": {"TAG_3A_EXIF_ISO": 100, "TAG_HAL_SENSOR_ID": 0}})");
  const IMetadata after = parse(R"({
      "TAG_CURRENT_UI_MODE": 1,
      "ANDROID_CONTROL_ZOOM_RATIO": [2.0, 1.0],
      "TAG_EIS_MODE": 4,
      "MTK_3A_EXIF_METADATA": {"TAG_3A_EXIF_ISO": 200, "TAG_HAL_SENSOR_ID": 0}})");
  const std::vector<Delta> d = diffMetadata(before, after);
  // Four differences: the unchanged UI mode and the unchanged nested sensor id give none. ASSERT
  // guards the indexing below.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].what, "ANDROID_CONTROL_ZOOM_RATIO");
  EXPECT_EQ(d[0].before, "float[1] 1");
  EXPECT_EQ(d[0].after, "float[2] 2 1");
  // The order follows the tag ids, not the order in the JSON, and puts the removed tag before the
  // added one here.
  EXPECT_EQ(d[1].what, "TAG_SFR_LEVEL");
  EXPECT_EQ(d[1].after, "");  // removed
  EXPECT_EQ(d[2].what, "TAG_EIS_MODE");
  EXPECT_EQ(d[2].before, "");  // added
  // Nested metadata is compared tag by tag, so the delta names the inner tag with its path instead
  // of printing both blocks whole.
  EXPECT_EQ(d[3].what, "MTK_3A_EXIF_METADATA.TAG_3A_EXIF_ISO");
  EXPECT_EQ(d[3].before, "i32[1] 100");
  EXPECT_EQ(d[3].after, "i32[1] 200");
  EXPECT_TRUE(diffMetadata(after, after).empty());
}

TEST(MetaDiff, ChangesHiddenByRoundingAreStillReported) {
  const IMetadata before = parse(R"({"COM_ZELU_TeleSfrData": 0.1})");
  const IMetadata after = parse(R"({"COM_ZELU_TeleSfrData": 0.10000000000001})");
  const std::vector<Delta> d = diffMetadata(before, after);
  ASSERT_EQ(d.size(), 1u);
  // Both numbers print as the same text, so the comparison has to use the stored values. Without
  // the added note the report would show a change from one text to the identical text.
  EXPECT_NE(d[0].after.find("differs beyond the printed digits"), std::string::npos);
}

TEST(Latency, MedianP99AndMax) {
  EXPECT_EQ(latencyOf({5, 1, 3}).median, 3);
  // With three samples the 99th percentile is the largest one: 0.99 * 3 is 2.97, rounded up to the
  // third in order.
  EXPECT_EQ(latencyOf({5, 1, 3}).p99, 5);
  std::vector<int64_t> hundred;
  // Filled from 100 down to 1, so the results are right only if latencyOf orders the samples
  // itself.
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  const Latency l = latencyOf(hundred);
  EXPECT_EQ(l.median, 50);  // (50 + 51) / 2, truncated
  // 0.99 * 100 picks the 99th sample in order, which is 99 and not the maximum.
  EXPECT_EQ(l.p99, 99);
  EXPECT_EQ(l.max, 100);
  // No samples give 0 instead of a read from an empty list.
  EXPECT_EQ(latencyOf({}).max, 0);
}

// The HTML page prints durations with its own code; both round ties up, where
// printf would round 561.25 down and the page's toFixed would round 561.05
// down (the double is a little under it).
TEST(Latency, DurationsRoundTiesUpOnBothSidesOfTheUnitChange) {
  // Tenths of a microsecond are used below 10 ms and hundredths of a millisecond from there on.
  // 561250 ns is 5612.5 tenths, which goes up to 561.3. The unit is chosen before rounding, so
  // 9999950 ns prints as 10000.0 us and not as 10.00 ms. A negative duration prints as zero.
  const struct {
    int64_t ns;
    const char* text;
  } cases[] = {
      {0, "0.0 us"},
      {1'150, "1.2 us"},
      {561'050, "561.1 us"},
      {561'249, "561.2 us"},
      {561'250, "561.3 us"},
      {9'999'949, "9999.9 us"},
      {9'999'950, "10000.0 us"},
      {10'000'000, "10.00 ms"},
      {12'345'000, "12.35 ms"},
      {1'000'004'999, "1000.00 ms"},
      {-5, "0.0 us"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.ns), c.text) << c.ns;
}

}  // namespace
}  // namespace tolphost
