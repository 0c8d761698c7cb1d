// SPDX-License-Identifier: Apache-2.0
// The device folder a session plays on: a merged view, a copy, in place.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "DeviceTree.h"

namespace {

namespace fs = std::filesystem;
using tolphost::DeviceView;
using tolphost::WorkingDevice;

// Every entry below dir (links not followed): its kind and mode, its bytes
// or link target, and its modification and change times.
std::map<std::string, std::string> fingerprint(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // lstat describes a link itself, not its target, so a changed link shows up and the walk never
    // depends on what /proc or /dev/zero holds at that moment.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::ostringstream line;
    // The mode includes the file type bits, so a file replaced by a FIFO differs even with equal
    // permissions. The change time also catches a chmod or a rewrite whose modification time was
    // put back. The access time is left out because reading a file may update it.
    line << std::oct << st.st_mode << std::dec << " m" << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " c"
         << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec << " ";
    if (S_ISLNK(st.st_mode)) {
      line << fs::read_symlink(e.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      // Opening is limited to regular files: opening a FIFO for reading would block until a writer
      // comes, and /dev/zero has no end.
      std::ifstream in(e.path(), std::ios::binary);
      line << in.rdbuf();
    }
    // The map sorts by relative path, so two fingerprints compare equal whatever order the
    // directory walk returned.
    out[e.path().lexically_relative(dir).string()] = line.str();
  }
  return out;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DeviceTreeTest : public ::testing::Test {
 protected:
  // The source holds what a careless copy would trip over: a FIFO, a link to an endless device and
  // a link to /proc. mkdtemp replaces the X's inside the buffer it is given, so the pattern has to
  // be a writable string.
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
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    // remove_all deletes links without following them.
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  fs::path base, source;
};

TEST_F(DeviceTreeTest, CopyIsRealAndLeavesTheSourceAlone) {
  // Declared outside the block so that the path can still be checked after the device object is
  // gone.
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
    // Entries are ordered by path, and sizes are those of the new contents: "<changed/>" is 10
    // bytes. The removed FIFO is not listed.
    EXPECT_EQ(device.written(), (std::vector<std::string>{"/odm/etc/a.xml: 10 bytes", "/proc/node/value: 2 bytes"}));
    EXPECT_FALSE(fs::exists(source / "proc"));
    std::ifstream in(source / "odm/etc/a.xml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<a/>");
  }
  EXPECT_FALSE(fs::exists(root)) << "the copy is removed with the session";
}

TEST_F(DeviceTreeTest, EveryViewShowsTheWritesAndLeavesTheSourceAsItWas) {
  // What the plug-in and the stand-ins do below the root: rewrite, create,
  // remove files and folders, replace a file with a FIFO or a link, rename.
  fs::create_directories(source / "vendor/firmware/old");
  std::ofstream(source / "vendor/firmware/old/blob.bin") << std::string(70000, 'B');
  std::ofstream(source / "vendor/firmware/keep.bin") << "keep";
  std::ofstream(source / "odm/etc/b.xml") << "<b/>";
  std::ofstream(source / "odm/etc/moved.txt") << "m";
  // Taken after the last setup write; a later write to the source would change its times and fail
  // the comparisons below.
  const auto before = fingerprint(source);
  struct Mode {
    const char* name;
    bool tryMerge;
  } modes[] = {{"merged view (or its fallback)", true}, {"copy", false}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    std::string root, layers;
    {
      WorkingDevice device(source.string(), false, mode.tryMerge);
      root = device.root();
      if (device.view() == DeviceView::Merged) {
        EXPECT_TRUE(device.notice().empty());
        // In a merged view the writes land in a folder apart from the root. Its parent is noted
        // now because the device object cannot be asked after the block; in a copy the string
        // stays empty and the last check is skipped.
        EXPECT_NE(device.changes(), root);
        layers = fs::path(device.changes()).parent_path().string();
      } else {
        EXPECT_EQ(device.view(), DeviceView::Copy);
        EXPECT_FALSE(device.notice().empty()) << "a fallback says why";
      }
      const fs::path r = root;
      EXPECT_EQ(r.filename(), "device");
      EXPECT_TRUE(device.written().empty());
      EXPECT_EQ(readText(r / "vendor/firmware/old/blob.bin").size(), 70000u);

      std::ofstream(r / "odm/etc/a.xml") << "<changed/>";
      fs::create_directories(r / "proc/node");
      std::ofstream(r / "proc/node/value") << "12";
      fs::remove_all(r / "vendor/firmware/old");
      fs::remove(r / "odm/etc/b.xml");
      ::mkfifo((r / "odm/etc/b.xml").c_str(), 0600);
      fs::remove(r / "odm/etc/zero.json");
      fs::create_symlink("/dev/null", r / "odm/etc/zero.json");
      fs::rename(r / "odm/etc/moved.txt", r / "odm/moved.txt");
      // Written files come first, then removed ones, each group by path. The rename counts as
      // both: a new 1-byte file and a removed one. b.xml is reported removed although a FIFO now
      // has its name, and the deleted folder appears through the file it held.
      EXPECT_EQ(device.written(),
                (std::vector<std::string>{"/odm/etc/a.xml: 10 bytes", "/odm/moved.txt: 1 bytes",
                                          "/proc/node/value: 2 bytes", "/odm/etc/b.xml: removed",
                                          "/odm/etc/moved.txt: removed", "/vendor/firmware/old/blob.bin: removed"}));
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(r / "odm/etc/b.xml")));
      EXPECT_EQ(fs::read_symlink(r / "odm/etc/zero.json"), "/dev/null");
      EXPECT_EQ(readText(r / "vendor/firmware/keep.bin"), "keep");
      // Checked while the view is still up and again after teardown, since either the writes or
      // the cleanup could touch the source.
      EXPECT_EQ(fingerprint(source), before);
    }
    EXPECT_FALSE(fs::exists(root)) << "the working folder is removed with the session";
    if (!layers.empty()) {
      EXPECT_FALSE(fs::exists(layers)) << "and so are the merged view's layers";
    }
    EXPECT_EQ(fingerprint(source), before);
  }
}

TEST_F(DeviceTreeTest, InPlaceWritesAreReported) {
  WorkingDevice device(source.string(), true);
  // In place, the root is the source folder itself, so the report has to come from comparing with
  // its state when the device object was made.
  EXPECT_EQ(device.root(), source.string());
  std::ofstream(source / "odm/etc/new.txt") << "x";
  EXPECT_EQ(device.written(), (std::vector<std::string>{"/odm/etc/new.txt: 1 bytes"}));
}

}  // namespace
