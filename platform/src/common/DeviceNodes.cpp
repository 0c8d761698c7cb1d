// SPDX-License-Identifier: Apache-2.0
#include <devfs/DevicePath.h>
#include <hostplatform/DeviceNodes.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "DeviceFiles.h"

namespace hostplatform {

namespace {

namespace fs = std::filesystem;

// Clears whatever stands at the node's path and makes its folder; answers
// the host path.
fs::path prepare(const std::string& devicePath) {
  const fs::path file = devfs::path(devicePath);
  std::error_code ec;
  fs::remove_all(file, ec);
  // The symlink fault leaves its target beside the node, and removing the link does not remove
  // that file.
  fs::remove(file.string() + ".target", ec);
  fs::create_directories(file.parent_path(), ec);
  return file;
}

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

void setDeviceNode(const std::string& devicePath, const std::string& text) { writeText(prepare(devicePath), text); }

bool setDeviceNodeFault(const std::string& devicePath, NodeFault fault) {
  const fs::path file = prepare(devicePath);
  std::error_code ec;
  switch (fault) {
    case NodeFault::Missing: return true;
    case NodeFault::Symlink: {
      const fs::path target = file.string() + ".target";
      writeText(target, "250");
      // The target is a bare file name, which the system resolves from the link's own folder.
      fs::create_symlink(target.filename(), file, ec);
      return !ec;
    }
    case NodeFault::Directory: return fs::create_directory(file, ec);
    case NodeFault::Fifo: return ::mkfifo(file.c_str(), 0666) == 0;
    // On Linux, device 1:7 is /dev/full: it opens normally but writes fail with ENOSPC. Creating
    // it needs privilege, without which this returns false.
    case NodeFault::WriteFails: return ::mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  }
  return false;
}

std::optional<std::string> deviceNodeText(const std::string& devicePath) {
  const fs::path file = devfs::path(devicePath);
  std::error_code ec;
  // symlink_status does not follow links, so a planted link gives nothing, even when its target is
  // readable.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
  return detail::readHostFile(file.string());
}

}  // namespace hostplatform
