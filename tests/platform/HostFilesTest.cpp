// SPDX-License-Identifier: Apache-2.0
// The stand-ins' file reader: only regular files, read to the end up to the
// cap whatever size they report, and never a wait.
#include <hostplatform/HostFiles.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "TempDevice.h"

namespace {

namespace fs = std::filesystem;
using hostplatform::HostFileStatus;
using hostplatform::readHostFile;

// Runs readHostFile over regular files, links, missing paths and special files, and checks the
// status, the content and the reason text together. TempDevice supplies a scratch folder for the
// files, and one test reads a live proc file instead. A refused or missing file must leave an
// empty output and a reason, while a good read leaves the reason empty.
TEST(HostFiles, ReadsRegularFilesAndRefusesTheRest) {
  TempDevice device;
  const fs::path root = device.root();
  device.write("/plain.txt", "a\nb\n");
  device.write("/empty.txt", "");
  // A plain blocking open of a FIFO for reading waits until a writer appears, and there is none
  // here.
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  // Reading this device never reaches an end. The link also shows that the type check applies to
  // the target, as link-to-plain does for the accepted case.
  fs::create_symlink("/dev/zero", root / "zero");
  fs::create_directories(root / "folder");
  fs::create_symlink(root / "plain.txt", root / "link-to-plain");
  struct Case {
    const char* name;
    HostFileStatus status;
    const char* content;
    const char* reason;
  };
  const Case cases[] = {
      {"plain.txt", HostFileStatus::Ok, "a\nb\n", ""},
      {"empty.txt", HostFileStatus::Ok, "", ""},
      {"link-to-plain", HostFileStatus::Ok, "a\nb\n", ""},
      {"absent", HostFileStatus::Missing, "", "No such file or directory"},
      {"plain.txt/below", HostFileStatus::Missing, "", "Not a directory"},
      {"fifo", HostFileStatus::Refused, "", "not a regular file (a FIFO)"},
      {"zero", HostFileStatus::Refused, "", "not a regular file (a character device)"},
      {"folder", HostFileStatus::Refused, "", "not a regular file (a folder)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old text must be gone after the call, even when nothing could be read.
    std::string out = "stale", reason;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readHostFile((root / c.name).string(), out, reason), c.status);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(out, c.content);
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(HostFiles, CapIsEnforcedOnWhatIsRead) {
  TempDevice device;
  device.write("/big", std::string(100, 'x'));
  std::string out, reason;
  // The limit is inclusive: 100 bytes pass with a cap of 100, and the same file is refused with
  // 99, without handing back the part that would have fitted.
  EXPECT_EQ(readHostFile(device.root() + "/big", out, reason, 100), HostFileStatus::Ok);
  EXPECT_EQ(out.size(), 100u);
  EXPECT_EQ(readHostFile(device.root() + "/big", out, reason, 99), HostFileStatus::Refused);
  EXPECT_EQ(reason, "larger than the 99-byte limit");
  EXPECT_TRUE(out.empty());
}

// Proc files report size 0 and still have content.
TEST(HostFiles, ReportedSizeIsNotTrusted) {
  std::string out, reason;
  ASSERT_EQ(readHostFile("/proc/self/status", out, reason), HostFileStatus::Ok) << reason;
  EXPECT_NE(out.find("Name:"), std::string::npos);
}

}  // namespace
