// SPDX-License-Identifier: Apache-2.0
#include <mtkcam/module/ICameraDeviceModule.h>
#include <stereo/StereoSettingProvider.h>

#include <fstream>

#include "CameraFixture.h"

namespace {

using hostplatform::CameraModuleCall;
using hostplatform::parseCameraDescription;

// Checks how a JSON camera description is parsed and how the camera module and
// StereoSettingProvider answer from it. Some tests parse text directly with
// parseCameraDescription; the others go through the shared description, which the fixture resets
// around each test and which setters can override. The helper looks the factory up anew on each
// call and turns a missing factory into a null module, so tests that use its result directly need
// the module to be available.
NSCam::ICameraDeviceModule* module() {
  auto factory = reinterpret_cast<NSCam::CameraDeviceModuleFactory>(getMtkcamModuleFactory(0x30001));
  return factory ? factory() : nullptr;
}

using CameraDescriptionTest = CameraPlatformTest;

TEST_F(CameraDescriptionTest, SampleDeviceDescribesLogicalBackCameraAndItsMembers) {
  EXPECT_EQ(hostplatform::cameraDescriptionError(), "");
  const auto d = hostplatform::cameraDescription();
  EXPECT_EQ(d.logicalDeviceId, 3);
  ASSERT_EQ(d.cameras.size(), 6u);
  const auto& logical = d.cameras.at(3);
  EXPECT_EQ(logical.members, (std::vector<int32_t>{0, 2, 4}));
  EXPECT_TRUE(logical.logicalMultiCam);
  EXPECT_FALSE(logical.sensor.has_value());
  const auto& master = d.cameras.at(0);
  ASSERT_TRUE(master.sensor.has_value());
  EXPECT_EQ(master.sensor->name, "S5KHP9_QM7101");
  EXPECT_EQ(master.sensor->otp.size(), 9216u);  // fits the 9218-byte remosaic buffer with its prefix
  EXPECT_TRUE(master.sensor->pdSupported);
  EXPECT_EQ(d.cameras.at(1).facing, "front");
}

TEST_F(CameraDescriptionTest, DefaultsOfOmittedFields) {
  // Camera 5 gives only an id and a PD record, and camera 6 only an id and members, so the values
  // checked below that the text does not state are defaults.
  const auto d = parseCameraDescription(R"({"cameras": [{"id": 5, "sensor": {"pdInfo": {"info": [1, 2, 3, 4]}}},
                                                        {"id": 6, "members": [5, 7]}]})");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->logicalDeviceId, -1);
  const auto& c5 = d->cameras.at(5);
  // A camera without a members list is its own single member, and its physical ids follow suit.
  EXPECT_EQ(c5.members, std::vector<int32_t>{5});
  EXPECT_EQ(c5.physicalIds, std::vector<int32_t>{5});
  EXPECT_EQ(c5.workType, -1);
  EXPECT_FALSE(c5.logicalMultiCam);
  // The default device index is a bit mask made from the id: 1 shifted left by 5 gives 32 for
  // camera 5.
  EXPECT_EQ(c5.sensor->devIdx, 1u << 5);
  EXPECT_TRUE(c5.sensor->pdSupported);  // implied by a PD record
  EXPECT_EQ(c5.sensor->pdInfo->pairCount, 0);
  // Omitted physical ids are taken from members; 7 is kept although no camera 7 is described, so
  // parsing does not demand that members exist.
  EXPECT_EQ(d->cameras.at(6).physicalIds, (std::vector<int32_t>{5, 7}));
}

TEST_F(CameraDescriptionTest, RejectsMalformedDescriptions) {
  // The reason is only a fragment of the expected message, so wording around it may change freely,
  // but the fragment itself must stay in the parser's error.
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {"{", "not valid JSON"},
      {"[]", "top level"},
      {"{}", "cameras is missing"},
      {R"({"cameras": [{"facing": "back"}]})", "no id"},
      {R"({"cameras": [{"id": 1.5}]})", "integer"},
      {R"({"cameras": [{"id": -2}]})", "negative"},
      {R"({"cameras": [{"id": 1}, {"id": 1}]})", "described twice"},
      {R"({"cameras": [{"id": 1, "members": 1}]})", "members must be an array"},
      {R"({"cameras": [{"id": 1, "workType": 300}]})", "workType"},
      {R"({"cameras": [{"id": 1, "zoomSteps": ["x"]}]})", "numbers"},
      {R"({"cameras": [{"id": 1, "sensor": {"pdInfo": {"info": [1, 2, 3]}}}]})", "4 integers"},
      {R"({"cameras": [{"id": 1, "sensor": {"pdInfo": {"info": [1, 2, 3, 4], "pairs": [[1, 2, 3]]}}}]})", "4 integers"},
      {R"({"cameras": [{"id": 1, "sensor": {"otpFile": "/vendor/etc/camera/otp/none.bin"}}]})", "cannot be read"},
  };
  for (const Case& c : cases) {
    // A fresh string for each case keeps an earlier message from satisfying a later check.
    std::string error;
    EXPECT_FALSE(parseCameraDescription(c.json, &error).has_value()) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " gave: " << error;
  }
}

TEST_F(CameraDescriptionTest, RejectsMoreThanSixteenPdPairs) {
  std::string pairs;
  // Seventeen pairs is one past the limit; the comma goes before each pair but the first, which
  // keeps the JSON valid so that only the count can be refused.
  for (int i = 0; i < 17; ++i) pairs += std::string(i ? "," : "") + "[1, 2, 3, 4]";
  std::string error;
  EXPECT_FALSE(parseCameraDescription(
      R"({"cameras": [{"id": 1, "sensor": {"pdInfo": {"info": [1, 2, 3, 4], "pairs": [)" + pairs + "]}}}]}", &error));
  EXPECT_NE(error.find("16"), std::string::npos) << error;
}

TEST_F(CameraDescriptionTest, ModuleAnswersFromTheDescription) {
  // The factory lookup depends on the number passed: 0x30001 is answered, 0x30002 is not.
  EXPECT_EQ(getMtkcamModuleFactory(0x30002), nullptr);
  NSCam::ICameraDeviceModule* m = module();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getSensorId(3), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(m->getPhysicalId(3), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_TRUE(m->supportsLogicalMultiCam(3));
  EXPECT_EQ(m->getSensorId(1), std::vector<int32_t>{1});
  EXPECT_FALSE(m->supportsLogicalMultiCam(1));
  // An undescribed camera gives an empty list and false, not an error.
  EXPECT_TRUE(m->getSensorId(9).empty());
  EXPECT_FALSE(m->supportsLogicalMultiCam(9));

  EXPECT_EQ(StereoSettingProvider::getLogicalDeviceID(), 3);
  EXPECT_EQ(StereoSettingProvider::getMulticamZoomRange(3), (std::vector<float>{0.6f, 20.0f}));
  EXPECT_EQ(StereoSettingProvider::getMulticamZoomSteps(3, 3), (std::vector<float>{0.6f, 1.0f, 3.0f}));
  EXPECT_TRUE(StereoSettingProvider::getMulticamZoomSteps(9, 3).empty());

  const auto calls = hostplatform::cameraModuleCalls();
  ASSERT_FALSE(calls.empty());
  // The log starts with the getSensorId(3) call above, so looking up the factory and creating the
  // module leave no entry ahead of it.
  EXPECT_EQ(calls.front().kind, CameraModuleCall::SensorIds);
  EXPECT_EQ(calls.front().cameraId, 3);
  EXPECT_EQ(hostplatform::cameraModuleCallCount(), calls.size());
}

TEST_F(CameraDescriptionTest, OverridesAndFaults) {
  // This is a copy, so the edits take effect only once setCamera stores them under the same id.
  auto cam = hostplatform::cameraDescription().cameras.at(3);
  cam.physicalIds = {2, 3};
  cam.zoomSteps = {0.6f, 1.0f, 2.0f, 5.0f};
  hostplatform::setCamera(cam);
  hostplatform::removeCamera(4);
  hostplatform::setLogicalDeviceId(7);
  EXPECT_EQ(module()->getPhysicalId(3), (std::vector<int32_t>{2, 3}));
  // Camera 4 no longer answers for itself, even though the record of camera 3 still names it as a
  // member.
  EXPECT_TRUE(module()->getSensorId(4).empty());
  EXPECT_EQ(StereoSettingProvider::getMulticamZoomSteps(3, 7).size(), 4u);
  EXPECT_EQ(StereoSettingProvider::getLogicalDeviceID(), 7);

  // The two flags fail at different stages: with the second one false the factory is found but
  // returns a null module, and with the first one false the lookup itself returns null.
  hostplatform::setCameraModuleAvailability(true, false);
  auto factory = reinterpret_cast<NSCam::CameraDeviceModuleFactory>(getMtkcamModuleFactory(0x30001));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory(), nullptr);
  hostplatform::setCameraModuleAvailability(false, true);
  EXPECT_EQ(getMtkcamModuleFactory(0x30001), nullptr);

  // The reset must undo all of the above at once: the edited camera 3, the removed camera 4 and
  // the withheld factory.
  hostplatform::resetCameraDevices();
  EXPECT_EQ(module()->getPhysicalId(3), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(module()->getSensorId(4), std::vector<int32_t>{4});
}

TEST_F(CameraDescriptionTest, MissingOrBrokenFileLeavesNoCameras) {
  const std::string path = ::testing::TempDir() + "camplat_cameras.json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the description is read from it.
  std::ofstream(path) << R"({"cameras": [{"id": "zero"}]})";
  hostplatform::setCameraDescriptionFile(path);
  EXPECT_NE(hostplatform::cameraDescriptionError().find("integer"), std::string::npos);
  // A refused file still leaves a usable module; it just knows no cameras, and the logical device
  // id falls back to -1.
  EXPECT_TRUE(module()->getSensorId(0).empty());
  EXPECT_EQ(StereoSettingProvider::getLogicalDeviceID(), -1);

  hostplatform::setCameraDescriptionFile(path + ".missing");
  EXPECT_NE(hostplatform::cameraDescriptionError().find("cannot be read"), std::string::npos);
  EXPECT_TRUE(hostplatform::cameraDescription().cameras.empty());
}

}  // namespace
