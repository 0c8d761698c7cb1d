// SPDX-License-Identifier: Apache-2.0
// A device root of a test's own, for tests whose plug-in writes device files:
// every top-level folder of the sample device is linked in, except "proc" and
// "data", which are real (empty) folders here, so nodes and dumps land in the
// overlay and never in the source tree.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tolp {
namespace test {

class DeviceOverlay {
 public:
  DeviceOverlay() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "tolp-overlay-XXXXXX").string();
    mRoot = mkdtemp(pattern.data());
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(TOLP_SAMPLE_DEVICE, ec)) {
      const std::string name = e.path().filename().string();
      if (name != "proc" && name != "data") fs::create_directory_symlink(e.path(), mRoot / name, ec);
    }
    fs::create_directories(mRoot / "proc", ec);
    fs::create_directories(mRoot / "data", ec);
  }
  ~DeviceOverlay() {
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);  // removes the links, not what they point to
  }
  DeviceOverlay(const DeviceOverlay&) = delete;
  DeviceOverlay& operator=(const DeviceOverlay&) = delete;

  std::string root() const { return mRoot.string(); }

 private:
  std::filesystem::path mRoot;
};

}  // namespace test
}  // namespace tolp
