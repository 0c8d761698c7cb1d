// The device folder a session plays on. By default the session gets a
// private copy of the folder it is given, so the plug-in's writes (proc
// nodes, dumps) never land in the original; the files written are reported.
#pragma once

#include <cstdint>
#include <map>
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
// regular files, symbolic links as links (never followed) and FIFOs as new
// FIFOs; sockets and device nodes are skipped. Throws std::runtime_error.
void copyDeviceTree(const std::string& source, const std::string& target);

}  // namespace tolphost
