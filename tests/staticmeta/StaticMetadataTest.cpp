// SPDX-License-Identifier: Apache-2.0
// Stage 1 on the stand-ins: what the customiser writes into a camera's
// static metadata, what it logs, and what it leaves alone.
#include <android/log.h>
#include <gtest/gtest.h>
#include <hostplatform/CameraDevices.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/Properties.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include "HostCalls.h"
#include "HostRecords.h"
#include "PluginFixture.h"
#include "TolpMeta.h"
#include "TolpStaticMetadata.h"
#include "TolpTags.h"

namespace tolp {
namespace {

using NSCam::IMetadata;

// Runs the static-metadata customiser against a simulated platform and checks the tags it writes,
// the log lines it emits and how it takes and releases its JSON files. A test sets properties,
// JSON contents or a camera description, builds metadata with staticMeta, passes it through init
// or straight to updateEisConfigs, and then reads tags and log back. The simulated platform is
// shared state, so the fixture resets it around each test and the loops reset the parts they
// change. The last two tests go through the plugin instead, to check which metadata pointer is
// stored per camera, also while another thread is configuring.
constexpr const char* kConfig = "StaticProjectConfig.json";
constexpr const char* kEis = "EIS_Status.json";
// Preset value of a tag before a run. Reading it back proves that the tag was left alone, which an
// absent tag could not show.
constexpr int32_t kUnchanged = 777;

// Works on the characters of the string only; the closing zero is added on request because the
// name tags carry one and the master select range does not.
std::vector<uint8_t> bytes(const std::string& s, bool terminated) {
  std::vector<uint8_t> out(s.begin(), s.end());
  if (terminated) out.push_back(0);
  return out;
}

// Tags are unsigned while the key lists hold signed 32-bit items, so expected lists need the same
// conversion.
int32_t key(uint32_t tag) { return static_cast<int32_t>(tag); }

// Whether a log text is `before`, a line number, then `after` (the whole rest
// when `whole`, else its start).
bool withLineNumber(const std::string& text, const std::string& before, const std::string& after, bool whole) {
  // A text shorter than the prefix compares unequal here, so the substr below never starts past
  // the end.
  if (text.compare(0, before.size(), before) != 0) return false;
  size_t at = before.size();
  const size_t digits = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  // At least one digit is required. For "updateEisConfigs(42):get" with the prefix
  // "updateEisConfigs(" the digits are 42 and the rest is "):get". The number itself is not
  // compared, so the tests survive lines being added to the source.
  if (at == digits) return false;
  const std::string rest = text.substr(at);
  return whole ? rest == after : rest.compare(0, after.size(), after) == 0;
}

// Whether the tag has an entry, an empty one included.
bool present(const IMetadata& m, uint32_t tag) {
  bool found = false;
  // The result is accumulated with "or", since a later entry with another tag must not reset an
  // earlier match.
  m.burstRead([&](uint32_t t, const IMetadata::IEntry&) { found = found || t == tag; });
  return found;
}

// Static metadata of a camera with a work type (none when negative).
IMetadata staticMeta(int workType) {
  IMetadata m;
  // A negative work type leaves the entry out altogether, which is a different case from an
  // unknown type such as 18.
  if (workType >= 0) meta::set<uint8_t>(&m, ZELU_SENSOR_WORK_TYPE, static_cast<uint8_t>(workType));
  return m;
}

// Fixture for calling the customiser directly. It owns the log capture and one customiser object,
// and puts the simulated platform back to its defaults before and after each test, so a test may
// change properties, files and cameras without cleaning up.
class StaticMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetPlatform();
    // Debug on, so the facility's lines show next to the direct ones.
    log = std::make_unique<test::LogCapture>(hostplatform::ULogSettings{6, 0x101000, 1});
  }
  void TearDown() override {
    // The capture goes first, so its destructor still runs on the platform state of the test and
    // not after the reset.
    log.reset();
    test::resetPlatform();
  }

  // Calls the stage 1 entry of the customiser without the plugin in between. The metadata is
  // passed by pointer and changed in place, so the caller's object holds the result afterwards.
  void init(IMetadata& m, uint8_t cameraId = 0) {
    InitParam p{};
    p.stage = STAGE_INIT_STATIC_METADATA;
    p.logicalId = cameraId;
    p.pStaticMeta = &m;
    sm.initTolpStaticMetadata(p);
  }

  // The expected counts of the looping tests start afresh in each case although one capture serves
  // the whole loop. A test that asks several questions about one run therefore takes the lines
  // once and keeps them.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& l : log->android()) out.push_back(l.text);
    return out;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static size_t countOf(const std::vector<std::string>& lines, const std::string& text) {
    size_t n = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    for (const auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }

  // Gets and releases of one JSON file since the last reset.
  static std::pair<int, int> getsAndReleases(const std::string& name) {
    // A call that is not a Get counts as a release. The totals are compared apart from the
    // reference counts, since a release after a failed get shows only here.
    int gets = 0, releases = 0;
    for (const auto& c : hostplatform::jsonCalls()) {
      if (c.name != name) continue;
      (c.kind == hostplatform::JsonCall::Get ? gets : releases)++;
    }
    return {gets, releases};
  }

  // Held by pointer so that a test can swap in a capture with other log settings. It has to be
  // reset before the new one is made: a plain assignment would construct the new capture while the
  // old one is still alive and destroy the old one last.
  std::unique_ptr<test::LogCapture> log;
  TolpStaticMetadata sm;
};

TEST_F(StaticMetadataTest, JpegMaxSizeIsTheLargestBlobSize) {
  struct Case {
    const char* yuv420Property;  // null: unset (default 1)
    std::vector<int32_t> configs;
    int32_t expected;
    size_t sizeLines;
  };
  // Each whole group that starts with 33 logs one size line, so the fourth case logs three lines
  // although only the largest size is stored. Property "0" selects the formula with 2 bytes per
  // pixel: 12000000 x 2 + 524280 = 24524280.
  const Case cases[] = {
      {nullptr, {33, 4000, 3000, 0, 33, 1920, 1080, 0}, 23024280, 2},
      {"1", {33, 4000, 3000, 0, 33, 1920, 1080, 0}, 23024280, 2},
      {"0", {33, 4000, 3000, 0, 33, 1920, 1080, 0}, 24524280, 2},
      {"1", {33, 1920, 1080, 1, 33, 4000, 3000, 0, 33, 640, 480, 0}, 23024280, 3},
      {"1", {34, 4000, 3000, 0, 35, 1920, 1080, 0}, kUnchanged, 0},  // no BLOB
      {"1", {33, 4000, 3000}, kUnchanged, 0},                        // not a whole quadruple
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.configs));
    // Properties outlive a case, so an unset one must be cleared explicitly or a value from an
    // earlier case would stay in force.
    if (c.yuv420Property)
      hostplatform::setProperty("vendor.debug.camera.Jpeg.YUV420.support", c.yuv420Property);
    else
      hostplatform::clearProperty("vendor.debug.camera.Jpeg.YUV420.support");
    IMetadata m = staticMeta(0);
    meta::set<int32_t>(&m, TAG_JPEG_MAX_SIZE, kUnchanged);
    meta::setAll(&m, TAG_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, c.configs);
    init(m);
    // Comparing the whole list shows that the size replaces the preset value; had it been
    // appended, the list would hold two items.
    EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_JPEG_MAX_SIZE), std::vector<int32_t>{c.expected});
    EXPECT_EQ(countOf(lines(), "updateDataJpegMaxSize() jpegMaxSize:"), c.sizeLines);
  }
}

TEST_F(StaticMetadataTest, OnlyQm7102BoardsSetTheZoomFactorProperty) {
  struct Case {
    const char* pcb;  // null: unset, read as "0"
    bool sets;
  };
  for (const Case c : {Case{"HW_QM7102", true}, Case{"HW_QM7102_PVT", true}, Case{"HW_QM7101_EVT", false},
                       Case{"HW_QM710", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.pcb ? c.pcb : "(unset)");
    // Starts the record of property writes afresh as well; without this the second matching board
    // would see the write of the first one too.
    hostplatform::resetProperties();
    if (c.pcb)
      hostplatform::setProperty("ro.boot.zelu.hardware.pcb.detect", c.pcb);
    else
      hostplatform::clearProperty("ro.boot.zelu.hardware.pcb.detect");
    IMetadata m = staticMeta(0);
    init(m);
    // Holds what the customiser wrote. The board name set by the test itself a few lines up is not
    // expected among the calls.
    const auto calls = hostplatform::propertySetCalls();
    if (c.sets) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].key, "persist.zelu.camera.max_optical_zoom_factor");
      EXPECT_EQ(calls[0].value, "6");
    } else {
      EXPECT_TRUE(calls.empty());
    }
    EXPECT_TRUE(has(lines(), std::string("zelu_test pcb.detect = ") + (c.pcb ? c.pcb : "0")));
  }
}

TEST_F(StaticMetadataTest, SampleProductRewritesTheMasterCamera) {
  IMetadata m = staticMeta(0);
  // The session list already holds one of the tags that will be added, which makes the repeated
  // entry visible. The result and characteristics lists are not preset, so their additions must
  // create them.
  const std::vector<int32_t> requestKeys{0x10004}, sessionKeys{key(TAG_EIS_MODE)};
  meta::setAll(&m, MTK_REQUEST_AVAILABLE_REQUEST_KEYS, requestKeys);
  meta::setAll(&m, MTK_REQUEST_AVAILABLE_SESSION_KEYS, sessionKeys);
  meta::set<int64_t>(&m, TAG_HAL_CAPACITY, 7);
  meta::setAll(&m, TAG_CAMERA_WORK_TYPE_NAME, bytes("Old", true));
  init(m);

  // Key lists: a tag already listed is listed again, on purpose.
  EXPECT_EQ(meta::getAll<int32_t>(&m, MTK_REQUEST_AVAILABLE_SESSION_KEYS),
            (std::vector<int32_t>{key(TAG_EIS_MODE), key(TAG_EIS_MODE), key(TAG_CUSTOM_SESSION_KEY)}));
  // The session tags are added to the request list too, ahead of the request list's own tag, and
  // the entry that was there keeps its place in front.
  EXPECT_EQ(meta::getAll<int32_t>(&m, MTK_REQUEST_AVAILABLE_REQUEST_KEYS),
            (std::vector<int32_t>{0x10004, key(TAG_EIS_MODE), key(TAG_CUSTOM_SESSION_KEY),
                                  key(TAG_MULTI_CAM_REQUEST_RESULT_KEY)}));
  EXPECT_EQ(meta::getAll<int32_t>(&m, MTK_REQUEST_AVAILABLE_RESULT_KEYS),
            (std::vector<int32_t>{key(TAG_PLATFORM_RESULT_KEY), key(TAG_MULTI_CAM_REQUEST_RESULT_KEY)}));
  EXPECT_EQ(meta::getAll<int32_t>(&m, MTK_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS),
            (std::vector<int32_t>{key(TAG_SAT_MASTER_SELECT_RANGE), key(TAG_CUSTOM_CHARACTERISTIC_KEY)}));

  // The name and the capability word are appended to what was there, on
  // purpose: never replaced.
  std::vector<uint8_t> name = bytes("Old", true);
  const std::vector<uint8_t> master = bytes("Master", true);
  name.insert(name.end(), master.begin(), master.end());
  EXPECT_EQ(meta::getAll<uint8_t>(&m, TAG_CAMERA_WORK_TYPE_NAME), name);
  // The preset 7 stays in front and the word for version 2 follows it.
  EXPECT_EQ(meta::getAll<int64_t>(&m, TAG_HAL_CAPACITY), (std::vector<int64_t>{7, 0x1000000000000040}));

  // Camera 0 of the sample device: steps [1], range [1, 10]; no terminator.
  EXPECT_EQ(meta::getAll<uint8_t>(&m, TAG_SAT_MASTER_SELECT_RANGE), bytes("1,Master,10", false));

  // Feature switches of the sample product file, in their three forms.
  EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_SUPPORT_MICRO_CAMERA), std::vector<int32_t>{1});
  EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_SUPPORT_GIMBAL), std::vector<int32_t>{0});
  EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_CURRENT_MODE_VERSION), std::vector<int32_t>{3});
  EXPECT_EQ(meta::getAll<uint8_t>(&m, TAG_APP_DISTORTION_CORRECTION), bytes("wide", true));
  // The number lists below are stored without the last element of their JSON array, the same rule
  // that allButLast follows.
  EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_AI_LUT_LIST), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_CAPTURE_HDR_TYPES), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(meta::getAll<float>(&m, TAG_SNAP_DOF), (std::vector<float>{1.4f, 2.8f}));

  EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_EIS_CONFIG), (std::vector<int32_t>{1, 2, 3}));
  // A physical camera: no multi-camera tags.
  EXPECT_FALSE(meta::has(&m, TAG_LOGICAL_MULTI_SENSOR_FLAG));
  EXPECT_FALSE(meta::has(&m, TAG_PHYSICAL_CAMERA_IDS));

  // No file may stay referenced after the run. The product file is taken twice, once for the
  // capability word and once for the feature switches, and the EIS file once.
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
  EXPECT_EQ(getsAndReleases(kConfig), std::make_pair(2, 2));
  EXPECT_EQ(getsAndReleases(kEis), std::make_pair(1, 1));
}

TEST_F(StaticMetadataTest, WorkTypeDecidesHowFarTheRewriteGoes) {
  struct Case {
    int workType;  // -1: no work-type entry
    bool rangeAndFeatures;
    bool eis;
    const char* message;
  };
  // The work type is looked up in two separate tables. Type 1 has a name but no EIS entry, so only
  // the EIS tag is missing. Type 18 has no name and ends the rewrite early. A missing entry costs
  // the name and the EIS tag but lets the range, the capability word and the switches through.
  const Case cases[] = {
      {29, true, true, nullptr},
      {1, true, false, "get error camera work type 1!"},  // named here, not in the EIS table
      // No text: stop right after the key lists, on purpose.
      {18, false, false, "updateDataCustom() get error camera work type 18!"},
      {-1, true, false, "updateDataCustom() get vendortag ZELU_SENSOR_WORK_TYPE fail!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workType);
    IMetadata m = staticMeta(c.workType);
    meta::setAll(&m, TAG_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, std::vector<int32_t>{33, 4000, 3000, 0});
    init(m);
    const auto logged = lines();
    if (c.message) {
      EXPECT_TRUE(has(logged, c.message));
    }
    // The JPEG size and the key lists are expected in all cases, since both are written before the
    // work type can stop anything.
    EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_JPEG_MAX_SIZE), std::vector<int32_t>{23024280});
    EXPECT_EQ(meta::getAll<int32_t>(&m, MTK_REQUEST_AVAILABLE_SESSION_KEYS).size(), 2u);
    // The name needs an entry and a text for it, so it is missing for -1 and for 18, although only
    // 18 also loses the range and the switches.
    EXPECT_EQ(meta::has(&m, TAG_CAMERA_WORK_TYPE_NAME), c.workType >= 0 && c.workType != 18);
    EXPECT_EQ(meta::has(&m, TAG_SAT_MASTER_SELECT_RANGE), c.rangeAndFeatures);
    EXPECT_EQ(meta::has(&m, TAG_HAL_CAPACITY), c.rangeAndFeatures);
    EXPECT_EQ(meta::has(&m, TAG_SUPPORT_NQF), c.rangeAndFeatures);
    EXPECT_EQ(meta::has(&m, TAG_EIS_CONFIG), c.eis);
  }
}

TEST_F(StaticMetadataTest, MasterSelectRangeFollowsTheStereoSettings) {
  struct Case {
    std::vector<float> steps, range;
    const char* text;
  };
  const Case cases[] = {
      {{0.6f, 1.0f, 2.0f, 5.0f}, {0.6f, 20.0f}, "0.6,Wide1,Master2,Tele5,Tele5x,20"},
      {{0.6f, 1.0f, 3.0f}, {}, "0.6,Wide1,Master3,,3"},
      {{}, {}, ",0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from the sample camera and changes only the zoom data, so the rest of the description
    // stays valid for the other steps.
    hostplatform::CameraDescription cam = hostplatform::cameraDescription().cameras.at(0);
    cam.zoomSteps = c.steps;
    cam.zoomRange = c.range;
    hostplatform::setCamera(cam);
    IMetadata m = staticMeta(0);
    init(m);
    // The stored bytes carry no terminating zero, unlike the camera name.
    EXPECT_EQ(meta::getAll<uint8_t>(&m, TAG_SAT_MASTER_SELECT_RANGE), bytes(c.text, false));
    EXPECT_TRUE(has(lines(), std::string("range: ") + c.text));
  }
}

TEST_F(StaticMetadataTest, HalVersionSelectsTheCapabilityWord) {
  struct Case {
    const char* halVersion;  // JSON text of the member; null: absent
    std::vector<int64_t> capacity;
    const char* message;
  };
  // Only the first element of the array selects the word, so "[4, 0]" gives the word of version 4.
  // The logged number is the word in decimal: 0x1000000000000040 is 1152921504606846976 + 64 =
  // 1152921504606847040. A missing member is accepted without a message, one of the wrong kind is
  // reported.
  const Case cases[] = {
      {"[2]", {5, 0x1000000000000040}, "product found in HalVersionMap, hal capacity 1152921504606847040"},
      {"[4, 0]", {5, 0x1000000000000100}, nullptr},
      {"[3]", {5}, "updateDataCustom("},  // followed by the line number
      {nullptr, {5}, nullptr},
      {"2", {5}, "halVersion is not an array starting with a number, skipped"},
      {"[]", {5}, "halVersion is not an array starting with a number, skipped"},
      {"[\"2\"]", {5}, "halVersion is not an array starting with a number, skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halVersion ? c.halVersion : "(absent)");
    hostplatform::resetJsonResources();
    // The outer brace is left open here and closed when the content is set, so the member can be
    // added in between. For "[2]" the file reads {"featureConfig": {"SupportNqf": [1]},
    // "halVersion": [2]}.
    std::string json = R"({"featureConfig": {"SupportNqf": [1]})";
    if (c.halVersion) json += std::string(R"(, "halVersion": )") + c.halVersion;
    hostplatform::setJsonContent(kConfig, json + "}");
    IMetadata m = staticMeta(0);
    // The preset 5 tells the outcomes apart: a known version gives two items, a skipped one leaves
    // the single 5.
    meta::set<int64_t>(&m, TAG_HAL_CAPACITY, 5);
    init(m);
    EXPECT_EQ(meta::getAll<int64_t>(&m, TAG_HAL_CAPACITY), c.capacity);
    EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_SUPPORT_NQF), std::vector<int32_t>{1})
        << "the feature switches are written all the same";
    const auto logged = lines();
    if (c.message) {
      EXPECT_TRUE(has(logged, c.message));
    }
    // The table can only hold the start of this message because a line number follows, so the
    // remainder is checked here. The null test is needed since a std::string cannot be built from
    // null.
    if (std::string(c.halVersion ? c.halVersion : "") == "[3]") {
      EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& l) {
        return withLineNumber(l, "updateDataCustom(", "):can't found 3 in HalVersionMap", false);
      }));
    }
  }
}

TEST_F(StaticMetadataTest, FeatureValuesOfAnUnexpectedKindAreSkipped) {
  struct Case {
    const char* feature;  // one "featureConfig" member
    uint32_t tag;
    bool written;
    std::vector<int32_t> ints;  // expected items of a 32-bit tag
  };
  // A single-number switch takes the first element and ignores the rest. A list switch drops its
  // last element, so "[5]" becomes an empty list that is still written. One element that is not a
  // number rejects the whole list: [1, "x", 0] stores nothing, not even the 1.
  const Case cases[] = {
      {R"("SupportNqf": [4, 9])", TAG_SUPPORT_NQF, true, {4}},
      {R"("SupportNqf": 1)", TAG_SUPPORT_NQF, false, {}},
      {R"("SupportNqf": [])", TAG_SUPPORT_NQF, false, {}},
      {R"("SupportNqf": ["1"])", TAG_SUPPORT_NQF, false, {}},
      {R"("SupportAILut": [5])", TAG_AI_LUT_LIST, true, {}},  // an empty list is still written
      {R"("SupportAILut": [])", TAG_AI_LUT_LIST, true, {}},
      {R"("SupportAILut": [1, "x", 0])", TAG_AI_LUT_LIST, false, {}},
      {R"("SupportAPPDistortionCorrection": [3])", TAG_APP_DISTORTION_CORRECTION, false, {}},
      {R"("SupportAPPDistortionCorrection": [])", TAG_APP_DISTORTION_CORRECTION, false, {}},
      {R"("SnapDoF": {"a": 1})", TAG_SNAP_DOF, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    hostplatform::resetJsonResources();
    hostplatform::setJsonContent(kConfig, std::string(R"({"featureConfig": {)") + c.feature + "}}");
    IMetadata m = staticMeta(0);
    init(m);
    // Uses present because a list switch may be written with no items, which has to count as
    // written.
    EXPECT_EQ(present(m, c.tag), c.written);
    // The distortion tag holds bytes, so it must not be read as 32-bit items.
    if (c.written && c.tag != TAG_APP_DISTORTION_CORRECTION) {
      EXPECT_EQ(meta::getAll<int32_t>(&m, c.tag), c.ints);
    }
    // Works in both directions: a rejected value must be reported, and an accepted one must not
    // leave such a line. The file has no halVersion member, and its absence logs nothing that
    // could be mistaken for one.
    EXPECT_EQ(has(lines(), ", skipped"), !c.written);
    EXPECT_TRUE(meta::has(&m, TAG_EIS_CONFIG)) << "the EIS step follows whatever the switches held";
  }
}

TEST_F(StaticMetadataTest, MissingProductFileStopsBeforeTheEisStepButMissingSwitchesDoNot) {
  // The range is written before the product file is first needed, so it is still there. The failed
  // get at the capability step ends the run, hence one get, no release and no request for the EIS
  // file.
  hostplatform::hideJson(kConfig);
  IMetadata m = staticMeta(0);
  init(m);
  EXPECT_TRUE(meta::has(&m, TAG_SAT_MASTER_SELECT_RANGE));
  EXPECT_FALSE(meta::has(&m, TAG_HAL_CAPACITY));
  EXPECT_FALSE(meta::has(&m, TAG_EIS_CONFIG));  // deliberate: returns at the capability step
  EXPECT_EQ(getsAndReleases(kConfig), std::make_pair(1, 0)) << "nothing to release after a failed get";
  EXPECT_EQ(getsAndReleases(kEis), std::make_pair(0, 0));

  // Brings the file back and restarts the call record, so the counts below belong to the second
  // run alone.
  hostplatform::resetJsonResources();
  // The file has a version but no "featureConfig" member. It is still taken and released twice,
  // and the EIS step still runs.
  hostplatform::setJsonContent(kConfig, R"({"halVersion": [0]})");
  IMetadata n = staticMeta(0);
  init(n);
  EXPECT_EQ(meta::getAll<int32_t>(&n, TAG_EIS_CONFIG), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(getsAndReleases(kConfig), std::make_pair(2, 2));
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
}

TEST_F(StaticMetadataTest, LogicalMultiCameraIds) {
  struct Case {
    std::vector<int32_t> members, physicalIds;
    bool support;
    bool flag;
    std::vector<uint8_t> ids;          // empty: not written
    std::vector<int32_t> addedToKeys;  // after the step-1 additions
  };
  const int32_t flagKey = key(TAG_LOGICAL_MULTI_SENSOR_FLAG), idsKey = key(TAG_PHYSICAL_CAMERA_IDS);
  // The flag depends on the support setting and on more than one member: with members {2} it is
  // missing even though support is on. The ids depend on the list of physical ids alone, so they
  // are written without support in the second case, and left out in the third where that list has
  // a single id.
  const Case cases[] = {
      {{2, 3}, {2, 3}, true, true, {'2', 0, '3', 0}, {flagKey, idsKey}},
      {{2, 3}, {2, 3}, false, false, {'2', 0, '3', 0}, {idsKey}},
      // The flag is written, but its key reaches the list only together
      // with the physical ids (deliberate).
      {{2, 3}, {2}, true, true, {}, {}},
      {{2}, {2}, true, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.physicalIds));
    // A fresh description, not a copy of a sample camera, so only the fields set here matter. Its
    // id has to match the id given to init below.
    hostplatform::CameraDescription cam;
    cam.id = 7;
    cam.members = c.members;
    cam.physicalIds = c.physicalIds;
    cam.logicalMultiCam = c.support;
    hostplatform::setCamera(cam);
    IMetadata m = staticMeta(29);
    init(m, 7);
    EXPECT_EQ(meta::has(&m, TAG_LOGICAL_MULTI_SENSOR_FLAG), c.flag);
    if (c.flag) {
      EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_LOGICAL_MULTI_SENSOR_FLAG), std::vector<int32_t>{1});
    }
    // Where no ids are expected the tag was never set, and reading it gives an empty list that
    // equals the empty expectation.
    EXPECT_EQ(meta::getAll<uint8_t>(&m, TAG_PHYSICAL_CAMERA_IDS), c.ids);
    // The two keys of the first step come before the multi-camera keys, so the order of the steps
    // is checked along with the content.
    std::vector<int32_t> keys{key(TAG_SAT_MASTER_SELECT_RANGE), key(TAG_CUSTOM_CHARACTERISTIC_KEY)};
    keys.insert(keys.end(), c.addedToKeys.begin(), c.addedToKeys.end());
    EXPECT_EQ(meta::getAll<int32_t>(&m, MTK_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS), keys);
  }
}

TEST_F(StaticMetadataTest, AbsentCameraModuleSkipsTheMultiCameraStep) {
  // One of the two is missing at a time, so each has to be checked on its own before the camera
  // module is used.
  for (const auto& [factory, module] : {std::make_pair(false, true), std::make_pair(true, false)}) {
    SCOPED_TRACE(factory);
    hostplatform::setCameraModuleAvailability(factory, module);
    IMetadata m = staticMeta(29);
    init(m, 3);
    EXPECT_FALSE(meta::has(&m, TAG_LOGICAL_MULTI_SENSOR_FLAG));
    EXPECT_FALSE(meta::has(&m, TAG_PHYSICAL_CAMERA_IDS));
    // Only the multi-camera step is given up; the EIS step that comes later still writes its tag.
    EXPECT_TRUE(meta::has(&m, TAG_EIS_CONFIG));
  }
}

TEST_F(StaticMetadataTest, EisConfigurationOfTheWorkType) {
  struct Case {
    int workType;
    const char* file;              // null: file missing
    std::vector<int32_t> configs;  // empty: tag left as it was
    std::vector<const char*> messages;
    bool fileAsked;
  };
  // The key into the file is the EIS camera type, not the work-type name: type 29 reads "SAT" and
  // ignores "Master". The text "a" is stored as 0 and keeps its place, giving {1, 0}. Types
  // without an EIS entry, and metadata without a work type, give up before the file is requested.
  const Case cases[] = {
      {0,
       R"({"Master": [[1, 2], [3]]})",
       {1, 2, 3},
       {"cameratype=Master,value=1,i=0,j=0", "cameratype=Master,value=2,i=0,j=1", "cameratype=Master,value=3,i=1,j=0",
        "eis config eisconfig[2]=3", "eis config ok"},
       true},
      {0, R"({"Master": [[1, "a"]]})", {1, 0}, {"eis config ok"}, true},
      {29, R"({"SAT": [[4]], "Master": [[1]]})", {4}, {"cameratype=SAT,value=4,i=0,j=0"}, true},
      {0, R"({"Wide": [[1]]})", {}, {"no config for camera=Master", "eis config error"}, true},
      {0, nullptr, {}, {"eis config file not found", "eis config error"}, true},
      {0, R"({"Master": []})", {}, {"eis config error"}, true},
      {0, R"({"Master": 5})", {}, {"EIS configuration of Master is not an array, skipped", "eis config error"}, true},
      {1, R"({"Master": [[1]]})", {}, {"updateEisConfigs("}, false},
      {-1, R"({"Master": [[1]]})", {}, {"get vendortag ZELU_SENSOR_WORK_TYPE fail!"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workType << " " << (c.file ? c.file : "(missing)"));
    // Also clears the record of gets and releases, so the pair compared below counts this case
    // only.
    hostplatform::resetJsonResources();
    if (c.file)
      hostplatform::setJsonContent(kEis, c.file);
    else
      hostplatform::hideJson(kEis);
    IMetadata m = staticMeta(c.workType);
    const std::vector<int32_t> before{kUnchanged};
    meta::setAll(&m, TAG_EIS_CONFIG, before);
    // Calls the step directly, so neither the product file nor the other steps add to the log and
    // the counts.
    sm.updateEisConfigs(&m);
    // On success the new values replace the preset one. On failure the old value stays; the tag is
    // neither emptied nor removed.
    EXPECT_EQ(meta::getAll<int32_t>(&m, TAG_EIS_CONFIG), c.configs.empty() ? before : c.configs);
    const auto logged = lines();
    for (const char* text : c.messages) EXPECT_TRUE(has(logged, text)) << text;
    // Taken and released in pairs; also released after a failed get.
    EXPECT_EQ(getsAndReleases(kEis), c.fileAsked ? std::make_pair(1, 1) : std::make_pair(0, 0));
    EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
  }
}

TEST_F(StaticMetadataTest, LinesGoToTheAndroidLogInTheirOwnForms) {
  log.reset();
  // With these settings the facility drops debug lines, so a debug line that still shows up must
  // have gone straight to the Android log.
  log = std::make_unique<test::LogCapture>(hostplatform::ULogSettings{0, 0, 1});  // errors only
  hostplatform::setJsonContent(kConfig, R"({"halVersion": [2]})");
  // Type 1 has a name but no EIS entry, so a single run gives both the direct lines of the rewrite
  // and an error line through the facility.
  IMetadata m = staticMeta(1);
  meta::setAll(&m, TAG_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, std::vector<int32_t>{33, 1920, 1080, 0});
  init(m);
  // Kept in a local variable because find returns pointers into it; the vector must not change
  // while they are in use.
  std::vector<hostplatform::AndroidLogLine> logged = log->android();
  auto find = [&](const std::string& before, const std::string& after,
                  bool whole = true) -> const hostplatform::AndroidLogLine* {
    for (const auto& l : logged)
      if (withLineNumber(l.text, before, after, whole)) return &l;
    return nullptr;
  };
  // Straight to the Android log, whatever the settings, at debug priority.
  const auto* direct = find("TolpStaticMetadata.cpp:", " updateDataCustom() set sat master select range");
  // An ASSERT, since the checks after it dereference the pointer.
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->priority, ANDROID_LOG_DEBUG);
  EXPECT_EQ(direct->tag, "tolp");
  EXPECT_NE(find("TolpStaticMetadata.cpp:", " updateDataJpegMaxSize() jpegMaxSize:4412280"), nullptr);
  // Through the facility with the "func(line):" form: debug is gated off.
  for (const auto& l : logged) EXPECT_EQ(l.text.find("product found in HalVersionMap"), std::string::npos);
  const auto* eisError =
      find("updateEisConfigs(", "):get error camera work type 1! (updateEisConfigs)", /*whole=*/false);
  ASSERT_NE(eisError, nullptr);
  EXPECT_EQ(eisError->priority, ANDROID_LOG_ERROR);
}

// The work-type lines of the two steps differ on purpose: the name step's
// lines go straight to the Android log ("get vendortag ... fail!" at debug
// there), the EIS step's twins and the capability error go through the
// facility at error level with the "func(line):" form.
TEST_F(StaticMetadataTest, WorkTypeAndCapabilityLinesKeepTheirLevelsAndForms) {
  struct Case {
    int workType;  // -1: no work-type entry
    const char* halVersion;
    const char* before;  // the text up to the line number
    const char* after;   // the rest (direct lines), or its start (facility lines end in the error suffix)
    int priority;
  };
  // The first two cases run the same setup and look for the two forms of the missing work type,
  // one line from the name step and one from the EIS step. Version 3 needs a valid work type
  // beside it, as an unnamed one would end the run before the capability step.
  const Case cases[] = {
      {-1, "[2]", "TolpStaticMetadata.cpp:", " updateDataCustom() get vendortag ZELU_SENSOR_WORK_TYPE fail!",
       ANDROID_LOG_DEBUG},
      {-1, "[2]", "updateEisConfigs(", "):get vendortag ZELU_SENSOR_WORK_TYPE fail! (updateEisConfigs){#",
       ANDROID_LOG_ERROR},
      {18, "[2]", "TolpStaticMetadata.cpp:", " updateDataCustom() get error camera work type 18!", ANDROID_LOG_ERROR},
      {0, "[3]", "updateDataCustom(", "):can't found 3 in HalVersionMap (updateDataCustom){#", ANDROID_LOG_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workType << " " << c.after);
    log.reset();
    // The capture is renewed for each case, after the old one is gone, so the count below cannot
    // include lines of an earlier case.
    log = std::make_unique<test::LogCapture>(hostplatform::ULogSettings{0, 0, 1});  // errors only
    hostplatform::resetJsonResources();
    hostplatform::setJsonContent(kConfig, std::string(R"({"halVersion": )") + c.halVersion + "}");
    IMetadata m = staticMeta(c.workType);
    init(m);
    // Direct lines end with the listed text and are compared whole. Facility lines carry a suffix
    // of which only the start is listed, so for them a match of the beginning is enough.
    const bool direct = std::string(c.before) == "TolpStaticMetadata.cpp:";
    int found = 0;
    for (const auto& l : log->android()) {
      if (!withLineNumber(l.text, c.before, c.after, direct)) continue;
      ++found;
      EXPECT_EQ(l.priority, c.priority);
      EXPECT_EQ(l.tag, "tolp");
    }
    // Exactly one match is wanted: the message must not be missing, and must not be logged twice
    // in the same form.
    EXPECT_EQ(found, 1);
  }
}

TEST_F(StaticMetadataTest, BareEisLinesCarryNoPrefix) {
  log.reset();
  log = std::make_unique<test::LogCapture>(hostplatform::ULogSettings{0, 0, 1});
  hostplatform::setJsonContent(kEis, R"({"Master": [[1]]})");
  // Camera type "Master" with a single value makes the step log three lines: the value with its
  // indexes, the flattened item and the final state.
  IMetadata m = staticMeta(0);
  sm.updateEisConfigs(&m);
  std::vector<std::string> texts;
  for (const auto& l : log->android()) texts.push_back(l.text);
  // The full list is compared, so a prefix, a line number, another line or another order would
  // fail. The lines appear although the facility lets only errors through.
  EXPECT_EQ(texts, (std::vector<std::string>{"cameratype=Master,value=1,i=0,j=0", "eis config eisconfig[0]=1",
                                             "eis config ok"}));
}

// Goes through the plugin's own init, which also stores the metadata pointer per camera. That
// store is not reached when the customiser is called directly as in the fixture above.
class StaticMetadataStageTest : public test::PluginTest {};

TEST_F(StaticMetadataStageTest, NullStaticMetadataIsLoggedAndStoredOverTheOldEntry) {
  IMetadata m = staticMeta(0);
  InitParam p{};
  p.stage = STAGE_INIT_STATIC_METADATA;
  p.logicalId = 5;
  p.pStaticMeta = &m;
  plugin->init(p);
  // The stored value is the address of the caller's object, not a copy, so the metadata has to
  // outlive its use by the plugin.
  EXPECT_EQ(rt().staticMetaOf(5), &m);
  EXPECT_TRUE(meta::has(&m, TAG_SAT_MASTER_SELECT_RANGE));

  // The same camera id is used again, so the null must overwrite the stored pointer. Skipping the
  // store for null would leave the address of the earlier metadata in the map.
  p.pStaticMeta = nullptr;
  plugin->init(p);
  EXPECT_EQ(rt().staticMetaOf(5), nullptr) << "no stale pointer survives";
  EXPECT_TRUE(log->androidHas("static metadata of camera 5 is null"));
}

// Stage 1 stores each camera's metadata, null ones included, while the
// session configuration reads the map on another host thread: the map grows
// and rehashes under the reader. Meant for the tsan preset as well.
TEST_F(StaticMetadataStageTest, StoresWhileConfigurationReadsTheMap) {
  test::HostRecords host;
  host.start(*plugin);
  constexpr int kCameras = 96;
  // Sized once and never resized, since the plugin keeps the addresses of the elements until the
  // end of the test.
  std::vector<IMetadata> statics(kCameras);
  // Odd ids get work type 0 and even ids 29, so the run covers physical and multi-camera types
  // alike.
  for (int id = 0; id < kCameras; ++id) statics[id] = staticMeta(id % 2 ? 0 : 29);
  std::atomic<bool> done{false};
  // The reader repeats the session configuration until told to stop, so it overlaps with the
  // stores below. The host object and the plugin are captured by reference and must outlive the
  // thread.
  std::thread configuration([&] {
    while (!done.load()) {
      ConfigParam c = host.config(STAGE_CONFIG_SESSION_PARAMS);
      test::host::config(*plugin, c);
    }
  });
  for (int id = 1; id < kCameras; ++id) {
    InitParam p{};
    p.stage = STAGE_INIT_STATIC_METADATA;
    p.logicalId = static_cast<uint8_t>(id);
    // Ids divisible by 3 store null: camera 3 gets null, camera 4 gets the address of statics[4].
    // Camera 0 is left out of the loop.
    p.pStaticMeta = id % 3 ? &statics[id] : nullptr;
    test::host::init(*plugin, p);
  }
  done = true;
  // The join comes before the checks so the map is read with no other thread running. No ASSERT
  // may return between the thread's start and this line, because destroying a joinable std::thread
  // terminates the program.
  configuration.join();
  for (int id = 1; id < kCameras; ++id) {
    SCOPED_TRACE(id);
    // Looks up each id again after all stores, so an entry lost or mixed up while the map grew
    // would show here.
    EXPECT_EQ(rt().staticMetaOf(id), id % 3 ? &statics[id] : nullptr);
  }
}

}  // namespace
}  // namespace tolp
