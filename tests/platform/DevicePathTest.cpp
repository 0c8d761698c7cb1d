// SPDX-License-Identifier: Apache-2.0
#include <devfs/DevicePath.h>
#include <hostplatform/DeviceRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks how a device path is joined to a configurable root, and where that root is kept. The
// tests set the root, through setDeviceRoot or directly in the environment, and then look at what
// devfs::path makes of it. The root is process-wide state, so TearDown resets it after a test to
// keep an override from reaching the next one.
class DevicePathTest : public ::testing::Test {
 protected:
  void TearDown() override { hostplatform::resetDeviceRoot(); }
};

struct PathCase {
  const char* root;
  const char* devicePath;
  const char* expected;
};

TEST_F(DevicePathTest, ResolvesAbsoluteAndRelativePathsUnderTheRoot) {
  // An empty root acts like "/", a missing leading slash is added, a leading "./" is dropped and
  // trailing slashes on the root collapse: "/tmp/dev//" with "proc/x" gives "/tmp/dev/proc/x". A
  // relative root stays relative.
  const PathCase cases[] = {
      {"/", "/odm/etc/camera/HALCameraConfig.xml", "/odm/etc/camera/HALCameraConfig.xml"},
      {"/", "odm/etc/camera/xmlfiles/SFRDataConfig.xml", "/odm/etc/camera/xmlfiles/SFRDataConfig.xml"},
      {"/", "vendor/lib64/libnqf_tuningselect.so", "/vendor/lib64/libnqf_tuningselect.so"},
      {"", "/proc/zelu_idpa/misc_dev/camera", "/proc/zelu_idpa/misc_dev/camera"},
      {"/tmp/dev", "/odm/etc/camera/HALCameraConfig.xml", "/tmp/dev/odm/etc/camera/HALCameraConfig.xml"},
      {"/tmp/dev", "vendor/lib64/libnqf_tuningselect.so", "/tmp/dev/vendor/lib64/libnqf_tuningselect.so"},
      {"/tmp/dev", "./data/vendor/aisaCapmap", "/tmp/dev/data/vendor/aisaCapmap"},
      {"/tmp/dev/", "/proc/x", "/tmp/dev/proc/x"},
      {"/tmp/dev//", "proc/x", "/tmp/dev/proc/x"},
      {"examples/device", "/odm/x", "examples/device/odm/x"},
  };
  for (const PathCase& c : cases) {
    hostplatform::setDeviceRoot(c.root);
    EXPECT_EQ(devfs::path(c.devicePath), c.expected) << "root '" << c.root << "' path " << c.devicePath;
  }
}

// The plug-in reads the root from the environment on its own, so the stand-ins
// keep it there too: both always agree on where the device is.
TEST_F(DevicePathTest, RootLivesInTheEnvironmentAndResetRestoresTheStartValue) {
  const char* saved = std::getenv("TOLP_DEVICE_ROOT");
  // Copied at once, because the pointer from getenv may go stale when setenv changes the variable
  // below.
  const std::string start = saved ? saved : "";

  // Set without going through the API, so deviceRoot() must pick up the change itself and trim the
  // trailing slash.
  setenv("TOLP_DEVICE_ROOT", "/env/root/", 1);
  EXPECT_EQ(hostplatform::deviceRoot(), "/env/root");
  EXPECT_EQ(devfs::path("/vendor/build.prop"), "/env/root/vendor/build.prop");

  hostplatform::setDeviceRoot("/override");
  EXPECT_STREQ(std::getenv("TOLP_DEVICE_ROOT"), "/override");
  EXPECT_EQ(devfs::path("/vendor/build.prop"), "/override/vendor/build.prop");

  hostplatform::resetDeviceRoot();
  const char* now = std::getenv("TOLP_DEVICE_ROOT");
  // An unset variable and an empty one count as the same start value.
  EXPECT_EQ(std::string(now ? now : ""), start);
}

}  // namespace
