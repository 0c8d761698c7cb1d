/*
 * Prepares the folder tree a session works on and works out which of its regular files changed.
 * The constructor picks the root, copies the source there unless it plays in place, and only then
 * takes the starting snapshot. written() takes a second snapshot and compares the two maps by
 * path, so file contents are never read for the report. The destructor removes the temporary
 * folder, and the copy with it.
 */
#include "DeviceTree.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tolphost {

namespace fs = std::filesystem;

// Keys are relative to root with a leading slash: with root "/tmp/dev", the file "/tmp/dev/proc/a"
// is stored as "/proc/a". An unreadable root gives an empty map, not an exception.
DeviceSnapshot snapshotDevice(const std::string& root) {
  DeviceSnapshot out;
  if (root.empty() || root == "/") return out;  // never walk the real system
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // symlink_status looks at the link itself, so a link to a regular file is not counted as one.
    const fs::file_status st = it->symlink_status(ec);
    if (ec || !fs::is_regular_file(st)) continue;
    DeviceFileState s;
    s.size = it->file_size(ec);
    s.stamp = static_cast<int64_t>(fs::last_write_time(it->path(), ec).time_since_epoch().count());
    out["/" + it->path().lexically_relative(root).generic_string()] = s;
  }
  return out;
}

void copyDeviceTree(const std::string& source, const std::string& target) {
  std::error_code ec;
  // create_directory returns false for a folder that already exists, so a copy never merges into
  // an older tree. It makes one level only: the parent of target must exist.
  if (!fs::create_directory(target, ec) || ec)
    throw std::runtime_error("cannot create " + target + ": " + ec.message());
  const auto fail = [](const fs::path& p, const std::error_code& e) {
    throw std::runtime_error("cannot copy " + p.string() + ": " + e.message());
  };
  auto it = fs::recursive_directory_iterator(source, ec);
  if (ec) fail(source, ec);
  // The walk yields a folder before its contents, so each parent already exists in target when its
  // entries are copied.
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) fail(it->path(), ec);
    const fs::path to = fs::path(target) / it->path().lexically_relative(source);
    const fs::file_status st = it->symlink_status(ec);
    if (fs::is_symlink(st)) {
      fs::copy_symlink(it->path(), to, ec);
    } else if (fs::is_directory(st)) {
      fs::create_directory(to, ec);
    } else if (fs::is_regular_file(st)) {
      fs::copy_file(it->path(), to, ec);
    } else if (fs::is_fifo(st)) {
      // A FIFO has no stored contents to copy, so a new one is made with the same permission bits,
      // less the process umask. mkfifo reports through errno, which is moved into ec for the
      // shared check below.
      if (::mkfifo(to.c_str(), static_cast<mode_t>(st.permissions()) & 0777) != 0)
        ec = std::error_code(errno, std::generic_category());
    }
    if (ec) fail(it->path(), ec);
  }
}

WorkingDevice::WorkingDevice(const std::string& source, bool inPlace) {
  if (inPlace) {
    mRoot = source;
  } else {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tolp-host-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (ec || mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a temporary folder for the device copy");
    mTemp = pattern;
    // The copy keeps the folder's name, which the report shows.
    const fs::path name = fs::path(source).lexically_normal().parent_path().filename();
    const fs::path base = fs::path(source).filename();
    mRoot = (fs::path(mTemp) / (!base.empty() ? base : !name.empty() ? name : fs::path("device"))).string();
    try {
      copyDeviceTree(source, mRoot);
    } catch (...) {
      // The destructor does not run when the constructor throws, so the partial copy has to be
      // removed here.
      fs::remove_all(mTemp, ec);
      throw;
    }
  }
  // Taken from mRoot after the copy, because copied files get new modification times and would all
  // look changed against the source.
  mStart = snapshotDevice(mRoot);
}

WorkingDevice::~WorkingDevice() {
  std::error_code ec;
  // mTemp is empty in place, which keeps the caller's own folder from being deleted. Filesystem
  // errors go to ec and are ignored, so they do not throw out of the destructor.
  if (!mTemp.empty()) fs::remove_all(mTemp, ec);
}

// Created and changed files come first, then removed ones, each group in path order. A change
// shows as a different size or modification time, and a file created and removed again in between
// leaves no line.
std::vector<std::string> WorkingDevice::written() const {
  std::vector<std::string> out;
  const DeviceSnapshot now = snapshotDevice(mRoot);
  for (const auto& [path, state] : now) {
    auto it = mStart.find(path);
    if (it == mStart.end() || it->second != state) out.push_back(path + ": " + std::to_string(state.size) + " bytes");
  }
  for (const auto& [path, state] : mStart)
    if (!now.count(path)) out.push_back(path + ": removed");
  return out;
}

}  // namespace tolphost
