// SPDX-License-Identifier: Apache-2.0
// The private device copy a session plays on.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "DeviceTree.h"

namespace {

namespace fs = std::filesystem;
using tolphost::WorkingDevice;

class DeviceTreeTest : public ::testing::Test {
 protected:
  DeviceTreeTest() {
    std::string pattern = (fs::temp_directory_path() / "tolp-devtree-XXXXXX").string();
    base = mkdtemp(pattern.data());
    source = base / "device";
    fs::create_directories(source / "odm/etc");
    std::ofstream(source / "odm/etc/a.xml") << "<a/>";
    ::mkfifo((source / "odm/etc/fifo.xml").c_str(), 0600);
    fs::create_symlink("/dev/zero", source / "odm/etc/zero.json");
    fs::create_directory_symlink("/proc", source / "linked-proc");
  }
  ~DeviceTreeTest() override {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  fs::path base, source;
};

TEST_F(DeviceTreeTest, CopyIsRealAndLeavesTheSourceAlone) {
  std::string root;
  {
    WorkingDevice device(source.string(), false);
    root = device.root();
    const fs::path copy = root;
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy.filename(), "device");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy / "odm/etc/a.xml")));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(copy / "odm/etc/fifo.xml")));
    EXPECT_EQ(fs::read_symlink(copy / "odm/etc/zero.json"), "/dev/zero") << "links are copied, never followed";
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(copy / "linked-proc")));
    EXPECT_TRUE(device.written().empty());

    fs::create_directories(copy / "proc/node");
    std::ofstream(copy / "proc/node/value") << "12";
    std::ofstream(copy / "odm/etc/a.xml") << "<changed/>";
    fs::remove(copy / "odm/etc/fifo.xml");
    EXPECT_EQ(device.written(), (std::vector<std::string>{"/odm/etc/a.xml: 10 bytes", "/proc/node/value: 2 bytes"}));
    EXPECT_FALSE(fs::exists(source / "proc"));
    std::ifstream in(source / "odm/etc/a.xml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<a/>");
  }
  EXPECT_FALSE(fs::exists(root)) << "the copy is removed with the session";
}

TEST_F(DeviceTreeTest, InPlaceWritesAreReported) {
  WorkingDevice device(source.string(), true);
  EXPECT_EQ(device.root(), source.string());
  std::ofstream(source / "odm/etc/new.txt") << "x";
  EXPECT_EQ(device.written(), (std::vector<std::string>{"/odm/etc/new.txt: 1 bytes"}));
}

}  // namespace
