// SPDX-License-Identifier: Apache-2.0
#include "hostplatform/DumpDirectory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "hostplatform/DeviceRoot.h"

namespace hostplatform {

namespace fs = std::filesystem;

std::string hostPathOf(const std::string& devicePath) {
  std::string root = deviceRoot();
  // Avoids a double slash: root "/" with "/data/x" gives "/data/x".
  if (root == "/") root.clear();
  return root + (devicePath.empty() || devicePath.front() != '/' ? "/" : "") + devicePath;
}

bool arrangeDumpDirectory(const std::string& deviceDir, DumpDirState state) {
  const fs::path dir = hostPathOf(deviceDir);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ec) return false;
  fs::create_directories(dir.parent_path(), ec);
  if (ec) return false;
  switch (state) {
    case DumpDirState::Present: return fs::create_directory(dir, ec) && !ec;
    case DumpDirState::Missing: return true;
    case DumpDirState::NotWritable: {
      // A plain file in the folder's place makes creating files beneath it fail even for root,
      // which permission bits would not stop.
      std::ofstream(dir) << "not a directory\n";
      return fs::is_regular_file(dir, ec);
    }
  }
  return false;
}

bool plantSymlink(const std::string& deviceFile, const std::string& hostTarget) {
  const fs::path file = hostPathOf(deviceFile);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // Removes an existing link itself, not its target; create_symlink would fail on an occupied
  // path.
  fs::remove(file, ec);
  fs::create_symlink(hostTarget, file, ec);
  return !ec;
}

std::vector<std::pair<std::string, size_t>> dumpFiles(const std::string& deviceDir) {
  std::vector<std::pair<std::string, size_t>> out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(hostPathOf(deviceDir), ec)) {
    std::error_code sizeError;
    // is_regular_file follows links, so links need their own test to stay out of the list.
    if (e.is_regular_file(sizeError) && !e.is_symlink(sizeError))
      out.emplace_back(e.path().filename().string(), static_cast<size_t>(e.file_size(sizeError)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace hostplatform
