// SPDX-License-Identifier: Apache-2.0
// The sample device tree is what the replay tool and the integration tests
// run on: its files must load through the stand-ins.
#include <cutils/properties.h>
#include <devfs/DevicePath.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/Properties.h>
#include <hostplatform/TuningPolicy.h>
#include <mcam/CaptureRequest.h>
#include <zelu/ZeluJsonResourceManager.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Loads the sample device's JSON files, properties and tuning library through the same calls that
// the plug-in uses. The constructor saves the current root, points the process at the sample tree
// and only then resets the JSON and property state, so that both are filled from the sample's
// files. The destructor resets them again and puts the saved root back, because later tests in the
// same process share it.
class SampleDeviceTest : public ::testing::Test {
 protected:
  SampleDeviceTest() : mPrevious(hostplatform::deviceRoot()) {
    hostplatform::setDeviceRoot(TOLP_SAMPLE_DEVICE);
    hostplatform::resetJsonResources();
    hostplatform::resetProperties();
  }
  ~SampleDeviceTest() override {
    hostplatform::resetJsonResources();
    hostplatform::resetProperties();
    hostplatform::setDeviceRoot(mPrevious);
  }

 private:
  std::string mPrevious;
};

TEST_F(SampleDeviceTest, ProductJsonFilesParse) {
  auto manager = android::ZeluJsonResourceManager::getInstance();
  for (const char* name : {"tuning.json", "AEtuning.json", "StaticProjectConfig.json", "EIS_Status.json"}) {
    EXPECT_NE(manager->getJsonByName(name), nullptr) << name;
    manager->releaseJson(name);
  }
  // The root stays held while its keys are looked up, as the items belong to it, and is released
  // after the loop.
  const cJSON* config = manager->getJsonByName("StaticProjectConfig.json");
  ASSERT_NE(config, nullptr);
  for (const char* key : {"FaecCctLuxRange", "DarkEnvironMentRange", "zeluFaecEnable", "SFRDataEnable"})
    EXPECT_TRUE(cJSON_IsArray(cJSON_GetObjectItem(config, key))) << key;
  manager->releaseJson("StaticProjectConfig.json");

  EXPECT_TRUE(manager->isnon3rdCameraPkg("zeluCamera"));
  // Confirms that the gets and releases above were balanced.
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
}

TEST_F(SampleDeviceTest, PropertiesFileIsRead) {
  EXPECT_EQ(property_get_int32("vendor.debug.nqf.tuningselector", 0), 1);
  char value[PROPERTY_VALUE_MAX];
  // The sample's version text is left open: it only has to be non-empty and different from the
  // default.
  EXPECT_GT(property_get("ro.zelu.os.version", value, "default"), 0);
  EXPECT_STRNE(value, "default");
}

TEST_F(SampleDeviceTest, TuningPolicyLibraryLoadsAndMarksTheSettings) {
  void* lib = dlopen(devfs::path("vendor/lib64/libnqf_tuningselect.so").c_str(), RTLD_LAZY | RTLD_GLOBAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Fn = int32_t (*)(mcam::CaptureRequest*, int32_t, int32_t, int32_t);
  // dlsym returns an untyped pointer, so neither compiler nor loader checks this signature. It
  // must be kept in step with the library's function by hand.
  auto apply = reinterpret_cast<Fn>(dlsym(lib, "applyTuningPolicy"));
  ASSERT_NE(apply, nullptr);

  mcam::CaptureRequest request;
  // Gives the request one unrelated setting, to show later that the library adds its own tag
  // without removing what was there.
  request.settings.update(0x10005, [] {
    NSCam::IMetadata::IEntry e(0x10005);
    e.push_back(30, NSCam::Type2Type<int32_t>());
    return e;
  }());
  apply(&request, 3, 1, 7);
  const auto entry = request.settings.entryFor(hostplatform::kSampleTuningPolicyTag);
  ASSERT_EQ(entry.count(), 1u);
  // The three arguments 3, 1 and 7 come back as the single value 31007.
  EXPECT_EQ(entry.itemAt(0, NSCam::Type2Type<int32_t>()), 31007);
  EXPECT_EQ(request.settings.entryFor(0x10005).count(), 1u) << "other settings untouched";
  // Closed last, since apply points into the library and must not be called after this.
  dlclose(lib);
}

}  // namespace
