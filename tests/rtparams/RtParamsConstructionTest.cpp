// Building and tearing down the runtime parameter store from the device's
// JSON product files, tuning-policy library and properties.
#include <gtest/gtest.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/Properties.h>
#include <hostplatform/Sensors.h>
#include <android/log.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "HALConfigParser.h"
#include "PluginFixture.h"

namespace tolp {
namespace {

// Puts product files, properties or a whole device folder in place, builds a runtime parameter
// store and reads its fields. The constructor does the loading, so an input has to be set before
// the object exists; a change made later is seen by the next object. Destroying the object gives
// back its JSON roots, which is why several tests use an inner scope or a smart pointer to fix
// that moment. The fixture resets the platform before each of its tests, while the tests outside
// it must do so themselves if they depend on it.
class RtParamsConstructionTest : public ::testing::Test {
 protected:
  void SetUp() override { test::resetPlatform(); }
  test::LogCapture log;
};

TEST_F(RtParamsConstructionTest, StaticProjectConfigValues) {
  struct Case {
    const char* json;
    bool sfrEnable;
    float lux[4];
    int32_t dark;
    int32_t faec;
  };
  // Any non-zero number enables SFR data, so 2 counts as true. The lux range is taken whole or not
  // at all: three values leave all four at 0. The dark range contributes its first entry, 40 out
  // of [40, 99]. The text "1" is not a number and leaves 0, and so does a file whose top level is
  // an array.
  const Case cases[] = {
      {R"({"SFRDataEnable": [0]})", false, {0, 0, 0, 0}, 0, 0},
      {R"({"SFRDataEnable": [2]})", true, {0, 0, 0, 0}, 0, 0},
      {R"({"FaecCctLuxRange": [0.5, 0.25, 1.5, 2.5]})", false, {0.5f, 0.25f, 1.5f, 2.5f}, 0, 0},
      {R"({"FaecCctLuxRange": [0.5, 0.25, 1.5]})", false, {0, 0, 0, 0}, 0, 0},  // short: kept
      {R"({"DarkEnvironMentRange": [40, 99], "zeluFaecEnable": [1]})", false, {0, 0, 0, 0}, 40, 1},
      {R"({"DarkEnvironMentRange": [], "zeluFaecEnable": ["1"]})", false, {0, 0, 0, 0}, 0, 0},
      {R"([1, 2])", false, {0, 0, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    hostplatform::setJsonContent("StaticProjectConfig.json", c.json);
    TolpRtParams rt;
    EXPECT_EQ(rt.mSFRData.mSFRDataEnable, c.sfrEnable);
    // Exact comparison works here because 0.5, 0.25, 1.5 and 2.5 have exact float forms.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rt.mFaecCctLuxRange[i], c.lux[i]) << i;
    EXPECT_EQ(rt.mDarkEnvironmentLux, c.dark);
    EXPECT_EQ(rt.mFaecEnable, c.faec);
  }
}

TEST_F(RtParamsConstructionTest, SampleDeviceBuildsEverySelectorAndLoadsThePolicyLibrary) {
  TolpRtParams rt;
  EXPECT_TRUE(rt.mTuningSelector);
  EXPECT_TRUE(rt.mAETuningSelector);
  // The handle and the function taken from the library are checked apart, since a library can load
  // and still lack the symbol.
  EXPECT_NE(rt.mTuningSelectLib, nullptr);
  EXPECT_NE(rt.mApplyTuningPolicy, nullptr);
  EXPECT_EQ(rt.mTuningSelectorEnable, 1);
  EXPECT_EQ(rt.m_logicalId, -1);
  EXPECT_EQ(rt.mLastFastAecCamId, -1);
  EXPECT_FALSE(log.androidHas("AEroot is NULL"));
}

TEST_F(RtParamsConstructionTest, MissingFilesLeaveDefaults) {
  hostplatform::hideJson("tuning.json");
  hostplatform::hideJson("AEtuning.json");
  hostplatform::hideJson("StaticProjectConfig.json");
  hostplatform::setProperty("vendor.debug.nqf.tuningselector", "0");
  {
    TolpRtParams rt;
    EXPECT_FALSE(rt.mTuningSelector);
    EXPECT_FALSE(rt.mAETuningSelector);
    EXPECT_EQ(rt.mFaecEnable, 0);
    EXPECT_FALSE(rt.mSFRData.mSFRDataEnable);
    EXPECT_EQ(rt.mTuningSelectorEnable, 0);
    std::vector<std::string> errors;
    // Collects everything from warning level up, so a message about one of the other hidden files
    // would raise the count above one and fail.
    for (const auto& l : log.android())
      if (l.priority >= ANDROID_LOG_WARN) errors.push_back(l.text);
    ASSERT_EQ(errors.size(), 1u) << "only the AE file is worth a message";
    // A reverse search limited to position 0 is a prefix test: it gives 0 when the text starts
    // with these words.
    EXPECT_EQ(errors[0].rfind("[TolpRtParams] [TolpRtParams] AEroot is NULL", 0), 0u);
  }

  // Without fast AEC the flush stage reads no light sensor.
  auto plugin = createIns();
  // The sensor record is reset after the plugin is built, so the empty call list below speaks for
  // the flush alone.
  hostplatform::resetSensors();
  FlushParam f{};
  f.stage = STAGE_FLUSH;
  plugin->flush(f);
  EXPECT_TRUE(hostplatform::sensorCalls().empty());
  EXPECT_EQ(TolpPlatformAccess::rt(*plugin).mPreCCTlux, 0.0f);
}

// Product files that are not files (a FIFO, a link to /dev/zero, a folder)
// count as missing: construction finishes at once with the defaults.
TEST_F(RtParamsConstructionTest, ProductFilesThatAreNotFilesLeaveDefaults) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "tolp-rtparams-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so from here on the variable holds the
  // real folder path.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path json = fs::path(pattern) / "odm/etc/camera/json";
  fs::create_directories(json);
  // Opening a FIFO for reading waits for a writer, and reading /dev/zero never reaches an end, so
  // the loader has to look at the kind of file before it opens or reads it.
  ASSERT_EQ(::mkfifo((json / "tuning.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", json / "AEtuning.json");
  fs::create_directories(json / "StaticProjectConfig.json");
  hostplatform::setDeviceRoot(pattern);
  {
    const auto start = std::chrono::steady_clock::now();
    TolpRtParams rt;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(rt.mTuningSelector);
    EXPECT_FALSE(rt.mAETuningSelector);
    EXPECT_EQ(rt.mFaecEnable, 0);
    EXPECT_FALSE(rt.mSFRData.mSFRDataEnable);
    EXPECT_TRUE(log.androidHas("AEroot is NULL"));
  }
  // Stands outside the scope, because only after the store is destroyed must no JSON root be held.
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
  // The platform is pointed away from the temporary folder before that folder is deleted.
  test::resetPlatform();
  fs::remove_all(pattern);
}

// The tuning-policy library's place holding something else: the loader is
// never handed it (it would wait for ever on a FIFO), the error names the
// path and why; a missing library is no message, as before.
TEST_F(RtParamsConstructionTest, ATuningLibraryThatIsNotAFileIsNotLoaded) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    // Receives the full library path and puts the obstacle there; the row for a missing library
    // leaves the place empty.
    std::function<void(const fs::path&)> make;
    const char* reason;  // null: no message
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file (a FIFO)"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file (a character device)"},
      {"folder", [](const fs::path& p) { fs::create_directories(p); }, "not a regular file (a folder)"},
      {"missing", [](const fs::path&) {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pattern = (fs::temp_directory_path() / "tolp-tuninglib-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path lib = fs::path(pattern) / "vendor/lib64/libnqf_tuningselect.so";
    // Creates the parent folders only, since the last path element belongs to the row's own
    // callback.
    fs::create_directories(lib.parent_path());
    c.make(lib);
    hostplatform::setDeviceRoot(pattern);
    log.android();
    {
      const auto start = std::chrono::steady_clock::now();
      TolpRtParams rt;
      // The bound covers construction alone, as the clock starts after the folder and the obstacle
      // are ready.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
      EXPECT_EQ(rt.mTuningSelectLib, nullptr);
    }
    // With no reason given, the shorter text is searched for, so a load error with any path or
    // wording after it would fail the row.
    const std::string expected = c.reason ? "cannot load " + lib.string() + ": " + c.reason : "cannot load";
    EXPECT_EQ(log.androidHas(expected), c.reason != nullptr) << expected;
    test::resetPlatform();
    fs::remove_all(pattern);
  }
}

TEST_F(RtParamsConstructionTest, DestructionReleasesEveryRootAndEachObjectReloads) {
  hostplatform::setJsonContent("StaticProjectConfig.json", R"({"zeluFaecEnable": [1]})");
  auto first = std::make_unique<TolpRtParams>();
  EXPECT_EQ(first->mFaecEnable, 1);
  EXPECT_FALSE(hostplatform::jsonReferenceCounts().empty());
  // Destroys the first store while the test goes on, so the release can be checked before the
  // second one is built.
  first.reset();
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());

  hostplatform::setJsonContent("StaticProjectConfig.json", R"({"zeluFaecEnable": [0]})");
  auto second = std::make_unique<TolpRtParams>();
  // A value cached from the first object would still be 1, so 0 tells a fresh read from a stale
  // one.
  EXPECT_EQ(second->mFaecEnable, 0) << "a second object reads the JSON files again";
  second.reset();
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
}

TEST_F(RtParamsConstructionTest, ConfigurationFilesAreReadOncePerProcess) {
  log = test::LogCapture({3, 0, 1});
  TolpRtParams first;
  // Whether the files are read at this point depends on earlier tests in the same process, so the
  // answer is not asserted. The check on the second object holds in either case.
  const bool readNow = log.androidHas("loadHALCameraConfig");
  TolpRtParams second;
  EXPECT_FALSE(log.androidHas("loadHALCameraConfig")) << "the second object reuses what the first read";
  (void)readNow;
  // Equal maps show that the second object got the same ratios although it did not read the files;
  // the next check rules out two empty maps.
  EXPECT_EQ(first.mUiZoomRatioMap, second.mUiZoomRatioMap);
  EXPECT_FALSE(first.mUiZoomRatioMap.empty()) << "the sample device has UI zoom ratios";
  EXPECT_EQ(first.mUiZoomRatioMap.max_load_factor(), 1.0f);
  EXPECT_EQ(first.mSFRData.actionRules.max_load_factor(), 1.0f);
}

TEST_F(RtParamsConstructionTest, PolicyLibraryIsLoadedFromTheDeviceRootOnly) {
  hostplatform::setDeviceRoot(TOLP_TEST_DATA "/empty-device");
  TolpRtParams rt;
  // A device root without the library must give a null handle, not a copy found through the
  // loader's usual search path.
  EXPECT_EQ(rt.mTuningSelectLib, nullptr);
}

TEST(RemosaicOtpSizesTest, KnownSensors) {
  EXPECT_EQ(SWREMOSAIC_OTP_BUFFER_SIZE.size(), 17u);
  // at() throws for an unknown name, so a renamed key fails the test instead of yielding a zero
  // size. The part after the underscore belongs to the key.
  EXPECT_EQ(SWREMOSAIC_OTP_BUFFER_SIZE.at("S5KHP5_QM7105"), 17896);
  EXPECT_EQ(SWREMOSAIC_OTP_BUFFER_SIZE.at("GC16B3C_QM7105"), 5216);
  EXPECT_EQ(SWREMOSAIC_OTP_BUFFER_SIZE.at("GC16B3C_QM7106"), 5216);
  EXPECT_EQ(SWREMOSAIC_OTP_BUFFER_SIZE.at("S5KJN1_QM7105"), 16081);
}

TEST(HostCallableTest, SensorSwitchStateAndSfrAddress) {
  // This test has no fixture, so it resets the platform itself before building the store.
  test::resetPlatform();
  TolpRtParams rt;
  rt.setSensorSwitchstate(true);
  EXPECT_TRUE(rt.mSensorSwitchState);
  RequestParam p{};
  rt.getSFRData(p);
  // The request receives the address of the store's own member, not a copy, so the pointer is
  // valid only while the store lives.
  EXPECT_EQ(p.pSFRData, &rt.mSFRData);
  EXPECT_EQ(rt.getCCTlux(), -1.0f) << "no provider before open";
}

}  // namespace
}  // namespace tolp
