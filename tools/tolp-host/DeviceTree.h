// SPDX-License-Identifier: Apache-2.0
// The device folder a session plays on. By default the session gets a
// private copy of the folder it is given, so the plug-in's writes (proc
// nodes, dumps) never land in the original; the files written are reported.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolphost {

// What is known of one regular file without reading it.
struct DeviceFileState {
  uintmax_t size = 0;
  int64_t stamp = 0;  // modification time
  bool operator==(const DeviceFileState& o) const { return size == o.size && stamp == o.stamp; }
  bool operator!=(const DeviceFileState& o) const { return !(*this == o); }
};

// Regular files below root by device path ("/proc/..."). Links and other
// special files are left out: they are not followed.
using DeviceSnapshot = std::map<std::string, DeviceFileState>;
DeviceSnapshot snapshotDevice(const std::string& root);
// The regular files at and below one device path (a file or a folder).
void snapshotDevicePath(const std::string& root, const std::string& devicePath, DeviceSnapshot& out);

// Tells which entries below a device folder were created, written, removed
// or moved, without walking the tree: an inotify watch on every folder, set
// up once, with folders that appear later added as they appear. Where
// inotify cannot be used, or a folder cannot be watched, ok() is false and
// the caller walks instead.
class DeviceWatch {
 public:
  explicit DeviceWatch(const std::string& root);
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  bool ok() const { return mFd >= 0; }
  // Device paths ("/proc/node") touched since the last call, folders
  // included (their whole content may have changed); nullopt when events
  // were lost (the kernel's queue overflowed, a watched folder moved): the
  // caller then walks the tree once, and the watch goes on from there.
  std::optional<std::set<std::string>> changes();

 private:
  // Watches dir (a device path) and every folder below it; false when one
  // cannot be watched.
  bool watchTree(const std::string& dir);
  std::string mRoot;
  int mFd = -1;
  std::map<int, std::string> mFolders;  // watch descriptor -> device path of the folder
};

class WorkingDevice {
 public:
  // Copies source into a fresh temporary folder, or, with inPlace, plays on
  // source itself. Throws std::runtime_error when the copy cannot be made.
  WorkingDevice(const std::string& source, bool inPlace);
  ~WorkingDevice();
  WorkingDevice(const WorkingDevice&) = delete;
  WorkingDevice& operator=(const WorkingDevice&) = delete;

  // The folder the plug-in sees as the device's "/".
  const std::string& root() const { return mRoot; }
  // Files created, changed or removed since the start: "PATH: N bytes"
  // (created or changed) or "PATH: removed".
  std::vector<std::string> written() const;

 private:
  std::string mRoot;
  std::string mTemp;  // the temporary folder to remove; empty in place
  DeviceSnapshot mStart;
};

// A copy of every entry below source in target (which must not exist): folders,
// regular files (with their modification times), symbolic links as links
// (never followed) and FIFOs as new FIFOs; sockets and device nodes are
// skipped. Throws std::runtime_error.
void copyDeviceTree(const std::string& source, const std::string& target);

}  // namespace tolphost
