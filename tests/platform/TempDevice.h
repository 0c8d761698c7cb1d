// SPDX-License-Identifier: Apache-2.0
// A throw-away device root for the stand-in tests: files written on demand,
// the root made current for the test and restored afterwards.
#pragma once

#include <hostplatform/DeviceRoot.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

class TempDevice {
 public:
  TempDevice() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolp-device-XXXXXX").string();
    mRoot = mkdtemp(pattern.data());
    mPrevious = hostplatform::deviceRoot();
    hostplatform::setDeviceRoot(mRoot.string());
  }
  ~TempDevice() {
    hostplatform::setDeviceRoot(mPrevious);
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  // Writes a file at a device path ("/odm/..." or "odm/...").
  void write(const std::string& devicePath, const std::string& text) const {
    const std::filesystem::path file = mRoot / std::filesystem::path(devicePath).relative_path();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  std::string root() const { return mRoot.string(); }

 private:
  std::filesystem::path mRoot;
  std::string mPrevious;
};
