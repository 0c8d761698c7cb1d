// SPDX-License-Identifier: Apache-2.0
// The plug-in's own file reader, which the configuration loaders use.
#include <hostplatform/DeviceRoot.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "TolpDevicePath.h"

namespace {

using configtest::TempDir;

// Exercises the bounded file reader and the joining of device paths to the root. The reader either
// fills the output and leaves the reason empty, or fails with a reason and an empty output. It
// follows links and judges what they lead to, and each read has to return within a second even for
// a FIFO or an endless device. The path tests set the process-wide device root and compare the
// string form with the form that writes into a caller's buffer.
TEST(DeviceFile, ReadsRegularFilesOnlyAndNeverWaits) {
  TempDir dir;
  const std::string plain = dir.write("plain.xml", "<r/>");
  struct Case {
    const char* name;
    std::string path;
    bool ok;
    // Null where the bytes vary from run to run, as for the proc file; the test then only asks for
    // some content.
    const char* content;
    const char* reason;
  };
  // The files are created while this table is built. The proc entry reports size 0 yet has
  // content, so a reader that relied on the reported size would return nothing.
  const Case cases[] = {
      {"plain", plain, true, "<r/>", ""},
      {"empty", dir.write("empty.xml", ""), true, "", ""},
      {"link to a file", dir.link("link.xml", plain), true, "<r/>", ""},
      {"missing", dir.root() + "/absent.xml", false, "", "No such file or directory"},
      {"FIFO", dir.fifo("fifo.xml"), false, "", "not a regular file (a FIFO)"},
      {"link to /dev/zero", dir.link("zero.xml", "/dev/zero"), false, "", "not a regular file (a character device)"},
      {"folder", dir.folder("folder.xml"), false, "", "not a regular file (a folder)"},
      {"proc file (size 0)", "/proc/self/stat", true, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with old content so that a refused file must be seen to clear it.
    std::string out = "stale", reason;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tolp::readDeviceFile(c.path, tolp::kDeviceFileCap, out, reason), c.ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    if (c.content != nullptr)
      EXPECT_EQ(out, c.content);
    else
      EXPECT_FALSE(out.empty());
    EXPECT_EQ(reason, c.reason);
  }
}

// The cap is inclusive: 4096 bytes pass with a cap of 4096 and are refused with 4095. The second
// call reuses the string filled by the first, so the refusal also has to empty it.
TEST(DeviceFile, LargerThanTheCapIsRefused) {
  TempDir dir;
  const std::string path = dir.write("big.xml", std::string(4096, 'x'));
  std::string out, reason;
  EXPECT_TRUE(tolp::readDeviceFile(path, 4096, out, reason));
  EXPECT_FALSE(tolp::readDeviceFile(path, 4095, out, reason));
  EXPECT_EQ(reason, "larger than the 4095-byte limit");
  EXPECT_TRUE(out.empty());
}

// Both forms of a device path: the string one and the one built in the
// caller's buffer, which has to refuse what does not fit.
class DevicePath : public ::testing::Test {
 protected:
  void TearDown() override { hostplatform::resetDeviceRoot(); }
};

TEST_F(DevicePath, UnderTheRootInBothForms) {
  struct Case {
    const char* root;
    const char* path;
    const char* expected;
  };
  // Root and path are joined by exactly one slash. Slashes at the end of the root and a leading
  // "./" or slashes of the path are dropped, so ".//odm" gives "/dev-root/odm", and an empty root
  // still gives an absolute path.
  const Case cases[] = {
      {"/dev-root", "/proc/node", "/dev-root/proc/node"},
      {"/dev-root//", "/proc/node", "/dev-root/proc/node"},
      {"/dev-root", "odm/a.xml", "/dev-root/odm/a.xml"},
      {"/dev-root", "./vendor/x.so", "/dev-root/vendor/x.so"},
      {"/dev-root", ".//odm", "/dev-root/odm"},
      {"/dev-root", "./", "/dev-root/"},
      {"/dev-root", "", "/dev-root/"},
      {"", "odm/a", "/odm/a"},
      {"/", "/proc/node", "/proc/node"},
  };
  for (const Case& c : cases) {
    hostplatform::setDeviceRoot(c.root);
    tolp::DevicePathBuffer buffer;
    EXPECT_EQ(tolp::devicePath(c.path), c.expected) << c.root << " " << c.path;
    const char* inBuffer = tolp::devicePath(c.path, buffer);
    ASSERT_NE(inBuffer, nullptr) << c.root << " " << c.path;
    EXPECT_STREQ(inBuffer, c.expected);
  }
  tolp::DevicePathBuffer buffer;
  // For a buffer of N bytes the root has 1 + (N - 6) = N - 5 characters. Adding "/abc" makes N -
  // 1, which leaves one byte for the terminating zero; "/abcd" would need N + 1 bytes.
  const std::string root = "/" + std::string(buffer.size() - 6, 'r');
  hostplatform::setDeviceRoot(root);
  EXPECT_STREQ(tolp::devicePath("/abc", buffer), (root + "/abc").c_str()) << "the last byte that fits";
  EXPECT_EQ(tolp::devicePath("/abcd", buffer), nullptr) << "one byte too long";
}

}  // namespace
