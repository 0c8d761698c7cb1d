// SPDX-License-Identifier: Apache-2.0
// The device folder a session plays on. By default the session sees the
// folder it is given through a merged view whose upper layer takes every
// write (or, where no such view can be made, a private copy), so the
// plug-in's writes (proc nodes, dumps) never land in the original; the files
// written are reported.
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

// How a session's device folder is made from the one given.
enum class DeviceView {
  InPlace,  // the folder itself
  Merged,   // an overlay mount over it, in this thread's private mount namespace
  Copy,     // a whole copy of it
};

class WorkingDevice {
 public:
  // With inPlace, plays on source itself. Otherwise on a merged view of it
  // where one can be made (tryMerge), its upper folder on a memory file
  // system where there is one; else on a copy in the temporary folder, and
  // notice() says why. Throws std::runtime_error when neither can be made.
  WorkingDevice(const std::string& source, bool inPlace, bool tryMerge = true);
  ~WorkingDevice();
  WorkingDevice(const WorkingDevice&) = delete;
  WorkingDevice& operator=(const WorkingDevice&) = delete;

  // The folder the plug-in sees as the device's "/".
  const std::string& root() const { return mRoot; }
  DeviceView view() const { return mView; }
  // Why a merged view was not used ("" when it is, or in place).
  const std::string& notice() const { return mNotice; }
  // The folder every write below root lands in, by the same device paths:
  // the merged view's upper folder, else root itself.
  const std::string& changes() const { return mUpper.empty() ? mRoot : mUpper; }
  // Files created, changed or removed since the start: "PATH: N bytes"
  // (created or changed) or "PATH: removed".
  std::vector<std::string> written() const;

 private:
  // Mounts the merged view at mRoot; "" when done, else why not.
  std::string merge(const std::string& source);
  // The same with the layers in a new folder below folder.
  std::string mountIn(const std::string& folder, const std::string& source, bool userNs);
  void copy(const std::string& source);
  std::string mSource;
  std::string mRoot;
  std::string mTemp;   // the temporary folder to remove; empty in place
  std::string mUpper;  // the merged view's upper folder; empty for the other views
  DeviceView mView = DeviceView::InPlace;
  std::string mNotice;
  DeviceSnapshot mStart;  // not kept for a merged view: its start is the source
};

// The folders to try for a merged view's layers, in order: $XDG_RUNTIME_DIR
// and /dev/shm where they are writable memory file systems, then the
// temporary folder (an overlay takes an upper folder only on some file
// systems).
std::vector<std::string> layerFolders();

// The device paths below a merged view's upper folder that may differ from
// the lower one: every entry that is not a folder (files, links, FIFOs,
// whiteouts of removed entries) and every opaque folder (removed and made
// anew).
std::vector<std::string> mergedChanges(const std::string& upper);

// A copy of every entry below source in target (which must not exist): folders,
// regular files (with their modification times), symbolic links as links
// (never followed) and FIFOs as new FIFOs; sockets and device nodes are
// skipped. Throws std::runtime_error.
void copyDeviceTree(const std::string& source, const std::string& target);

}  // namespace tolphost
