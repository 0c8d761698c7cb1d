// SPDX-License-Identifier: Apache-2.0
// Building and tearing down the runtime parameter store from the device's
// JSON product files, tuning-policy library and properties.
#include <android/log.h>
#include <gtest/gtest.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/Properties.h>
#include <hostplatform/Sensors.h>

#include <elf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "HALConfigParser.h"
#include "PluginFixture.h"
#include "RtParamsAccess.h"

namespace tolp {
namespace {

#if defined(__aarch64__)
constexpr uint16_t kBuildElfMachine = EM_AARCH64;
#else
constexpr uint16_t kBuildElfMachine = EM_X86_64;
#endif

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
    EXPECT_EQ(RtState::sfrData(rt).mSFRDataEnable, c.sfrEnable);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RtState::faecCctLuxRange(rt)[i], c.lux[i]) << i;
    EXPECT_EQ(RtState::darkEnvironmentLux(rt), c.dark);
    EXPECT_EQ(RtState::faecEnable(rt), c.faec);
  }
}

TEST_F(RtParamsConstructionTest, SampleDeviceBuildsEverySelectorAndLoadsThePolicyLibrary) {
  TolpRtParams rt;
  EXPECT_TRUE(RtState::hasTuningSelector(rt));
  EXPECT_TRUE(RtState::hasAETuningSelector(rt));
  EXPECT_NE(RtState::tuningLib(rt), nullptr);
  EXPECT_NE(RtState::applyTuningPolicy(rt), nullptr);
  EXPECT_EQ(RtState::tuningSelectorEnable(rt), 1);
  EXPECT_EQ(RtState::logicalId(rt), -1);
  EXPECT_EQ(RtState::lastFastAecCamId(rt), -1);
  EXPECT_FALSE(log.androidHas("AEroot is NULL"));
}

TEST_F(RtParamsConstructionTest, MissingFilesLeaveDefaults) {
  hostplatform::hideJson("tuning.json");
  hostplatform::hideJson("AEtuning.json");
  hostplatform::hideJson("StaticProjectConfig.json");
  hostplatform::setProperty("vendor.debug.nqf.tuningselector", "0");
  {
    TolpRtParams rt;
    EXPECT_FALSE(RtState::hasTuningSelector(rt));
    EXPECT_FALSE(RtState::hasAETuningSelector(rt));
    EXPECT_EQ(RtState::faecEnable(rt), 0);
    EXPECT_FALSE(RtState::sfrData(rt).mSFRDataEnable);
    EXPECT_EQ(RtState::tuningSelectorEnable(rt), 0);
    std::vector<std::string> errors;
    for (const auto& l : log.android())
      if (l.priority >= ANDROID_LOG_WARN) errors.push_back(l.text);
    ASSERT_EQ(errors.size(), 1u) << "only the AE file is worth a message";
    EXPECT_EQ(errors[0].rfind("[TolpRtParams] [TolpRtParams] AEroot is NULL", 0), 0u);
  }

  // Without fast AEC the flush stage reads no light sensor.
  auto plugin = createIns();
  hostplatform::resetSensors();
  FlushParam f{};
  f.stage = STAGE_FLUSH;
  plugin->flush(f);
  EXPECT_TRUE(hostplatform::sensorCalls().empty());
  EXPECT_EQ(RtState::preCCTlux(TolpPlatformAccess::rt(*plugin)), 0.0f);
}

// Product files that are not files (a FIFO, a link to /dev/zero, a folder)
// count as missing: construction finishes at once with the defaults.
TEST_F(RtParamsConstructionTest, ProductFilesThatAreNotFilesLeaveDefaults) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "tolp-rtparams-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path json = fs::path(pattern) / "odm/etc/camera/json";
  fs::create_directories(json);
  ASSERT_EQ(::mkfifo((json / "tuning.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", json / "AEtuning.json");
  fs::create_directories(json / "StaticProjectConfig.json");
  hostplatform::setDeviceRoot(pattern);
  {
    const auto start = std::chrono::steady_clock::now();
    TolpRtParams rt;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(RtState::hasTuningSelector(rt));
    EXPECT_FALSE(RtState::hasAETuningSelector(rt));
    EXPECT_EQ(RtState::faecEnable(rt), 0);
    EXPECT_FALSE(RtState::sfrData(rt).mSFRDataEnable);
    EXPECT_TRUE(log.androidHas("AEroot is NULL"));
  }
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
  test::resetPlatform();
  fs::remove_all(pattern);
}

// The tuning-policy library's place holding anything but a whole library of
// this build: the loader is never handed it (it would wait for ever on a
// FIFO and fault the process on a cut-off copy), nothing is logged, as for a
// missing library, and the entry is still looked up (and not found).
TEST_F(RtParamsConstructionTest, OnlyAWholeLibraryOfThisBuildIsLoaded) {
  namespace fs = std::filesystem;
  std::ifstream in(std::string(TOLP_SAMPLE_DEVICE) + "/vendor/lib64/libnqf_tuningselect.so", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), 8192u);
  const auto write = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
  // Where the library's loaded segments end: lld packs a small library's
  // into its first page, GNU ld spreads them over pages of their own, so a
  // fixed cut would fall in the debug sections of one and not the other.
  const auto loadedEnd = [&good] {
    Elf64_Ehdr header;
    std::memcpy(&header, good.data(), sizeof(header));
    uint64_t end = 0;
    for (size_t i = 0; i < header.e_phnum; ++i) {
      Elf64_Phdr segment;
      std::memcpy(&segment, good.data() + header.e_phoff + i * sizeof(segment), sizeof(segment));
      if (segment.p_type == PT_LOAD) end = std::max<uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    return static_cast<size_t>(end);
  };
  const auto otherMachine = [&good] {
    std::string bytes = good;
    const uint16_t machine = EM_AARCH64 == kBuildElfMachine ? EM_X86_64 : EM_AARCH64;
    std::memcpy(&bytes[offsetof(Elf64_Ehdr, e_machine)], &machine, sizeof(machine));
    return bytes;
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool loaded;
  };
  const Case cases[] = {
      {"good library", [&](const fs::path& p) { write(p, good); }, true},
      {"one byte short of its loaded segments", [&](const fs::path& p) { write(p, good.substr(0, loadedEnd() - 1)); },
       false},
      {"only the 64-byte header", [&](const fs::path& p) { write(p, good.substr(0, 64)); }, false},
      {"another architecture", [&](const fs::path& p) { write(p, otherMachine()); }, false},
      {"text file", [&](const fs::path& p) { write(p, "INPUT(libnqf_tuningselect.so.1)\n"); }, false},
      {"empty file", [&](const fs::path& p) { write(p, ""); }, false},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
      {"folder", [](const fs::path& p) { fs::create_directories(p); }, false},
      {"missing", [](const fs::path&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pattern = (fs::temp_directory_path() / "tolp-tuninglib-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path lib = fs::path(pattern) / "vendor/lib64/libnqf_tuningselect.so";
    fs::create_directories(lib.parent_path());
    c.make(lib);
    hostplatform::setDeviceRoot(pattern);
    log.android();
    {
      const auto start = std::chrono::steady_clock::now();
      TolpRtParams rt;
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
      EXPECT_EQ(RtState::tuningLib(rt) != nullptr, c.loaded);
      EXPECT_EQ(RtState::applyTuningPolicy(rt) != nullptr, c.loaded);
    }
    EXPECT_FALSE(log.androidHas("libnqf_tuningselect"));
    test::resetPlatform();
    fs::remove_all(pattern);
  }
}

TEST_F(RtParamsConstructionTest, DestructionReleasesEveryRootAndEachObjectReloads) {
  hostplatform::setJsonContent("StaticProjectConfig.json", R"({"zeluFaecEnable": [1]})");
  auto first = std::make_unique<TolpRtParams>();
  EXPECT_EQ(RtState::faecEnable(*first), 1);
  EXPECT_FALSE(hostplatform::jsonReferenceCounts().empty());
  first.reset();
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());

  hostplatform::setJsonContent("StaticProjectConfig.json", R"({"zeluFaecEnable": [0]})");
  auto second = std::make_unique<TolpRtParams>();
  EXPECT_EQ(RtState::faecEnable(*second), 0) << "a second object reads the JSON files again";
  second.reset();
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
}

TEST_F(RtParamsConstructionTest, ConfigurationFilesAreReadOncePerProcess) {
  log = test::LogCapture({3, 0, 1});
  TolpRtParams first;
  const bool readNow = log.androidHas("loadHALCameraConfig");
  TolpRtParams second;
  EXPECT_FALSE(log.androidHas("loadHALCameraConfig")) << "the second object reuses what the first read";
  (void)readNow;
  EXPECT_EQ(RtState::uiZoomRatioMap(first), RtState::uiZoomRatioMap(second));
  EXPECT_FALSE(RtState::uiZoomRatioMap(first).empty()) << "the sample device has UI zoom ratios";
  EXPECT_EQ(RtState::uiZoomRatioMap(first).max_load_factor(), 1.0f);
  EXPECT_EQ(RtState::sfrData(first).actionRules.max_load_factor(), 1.0f);
}

TEST_F(RtParamsConstructionTest, PolicyLibraryIsLoadedFromTheDeviceRootOnly) {
  hostplatform::setDeviceRoot(TOLP_TEST_DATA "/empty-device");
  TolpRtParams rt;
  EXPECT_EQ(RtState::tuningLib(rt), nullptr);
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
  test::resetPlatform();
  TolpRtParams rt;
  rt.setSensorSwitchstate(true);
  EXPECT_TRUE(RtState::sensorSwitchState(rt));
  RequestParam p{};
  rt.getSFRData(p);
  EXPECT_EQ(p.pSFRData, &RtState::sfrData(rt));
  EXPECT_EQ(rt.getCCTlux(), -1.0f) << "no provider before open";
}

}  // namespace
}  // namespace tolp
