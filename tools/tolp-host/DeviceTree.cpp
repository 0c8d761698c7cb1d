// SPDX-License-Identifier: Apache-2.0
#include "DeviceTree.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tolphost {

namespace fs = std::filesystem;

namespace {

// One lstat per entry: links are not followed, and the size and time come
// with the type.
bool regularFileState(const std::string& hostPath, DeviceFileState& out) {
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.size = static_cast<uintmax_t>(st.st_size);
  out.stamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace

void snapshotDevicePath(const std::string& root, const std::string& devicePath, DeviceSnapshot& out) {
  if (root.empty() || root == "/") return;  // never walk the real system
  const std::string top = root + devicePath;
  DeviceFileState s;
  if (regularFileState(top, s)) {
    out[devicePath] = s;
    return;
  }
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(top, ec))) return;
  for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink(ec) || it->is_directory(ec)) continue;
    if (regularFileState(it->path().string(), s)) out["/" + it->path().lexically_relative(root).generic_string()] = s;
  }
}

DeviceSnapshot snapshotDevice(const std::string& root) {
  DeviceSnapshot out;
  snapshotDevicePath(root, "", out);
  return out;
}

namespace {

constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

}  // namespace

DeviceWatch::DeviceWatch(const std::string& root) : mRoot(root) {
  if (root.empty() || root == "/") return;
  mFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (mFd >= 0 && !watchTree("")) {
    ::close(mFd);
    mFd = -1;
  }
}

DeviceWatch::~DeviceWatch() {
  if (mFd >= 0) ::close(mFd);
}

namespace {

// Calls f with the device path of dir and of every folder below it (links
// not followed). Only folder entries are looked at, by their type from the
// listing itself, so a tree of many files costs little more than reading its
// folders.
template <class F>
bool forEachFolder(const std::string& root, const std::string& dir, F&& f) {
  if (!f(dir)) return false;
  DIR* d = ::opendir((root + dir).c_str());
  if (!d) return true;  // gone again, or not a folder: nothing below it
  std::vector<std::string> below;
  while (const struct dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) continue;
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      folder = ::lstat((root + dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder) below.push_back(dir + "/" + e->d_name);
  }
  ::closedir(d);
  for (const std::string& sub : below)
    if (!forEachFolder(root, sub, f)) return false;
  return true;
}

}  // namespace

bool DeviceWatch::watchTree(const std::string& dir) {
  return forEachFolder(mRoot, dir, [&](const std::string& devicePath) {
    const int wd = ::inotify_add_watch(mFd, (mRoot + devicePath).c_str(), kWatchedEvents);
    if (wd < 0) return errno == ENOENT || errno == ENOTDIR;  // gone again already: nothing to watch
    mFolders[wd] = devicePath;
    return true;
  });
}

std::optional<std::set<std::string>> DeviceWatch::changes() {
  std::set<std::string> touched;
  bool lost = !ok();
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(mFd, buf, sizeof(buf));
    if (n <= 0) break;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at < n;) {
      // The header copied out, not cast: nothing here relies on the buffer's alignment.
      struct inotify_event ev;
      std::memcpy(&ev, buf + at, sizeof ev);
      const char* const name = buf + at + sizeof ev;
      at += static_cast<ssize_t>(sizeof ev + ev.len);
      if (ev.mask & (IN_Q_OVERFLOW | IN_MOVE_SELF)) {
        lost = true;  // events dropped, or a folder's path is no longer the one kept
        continue;
      }
      auto folder = mFolders.find(ev.wd);
      if (folder == mFolders.end()) continue;
      if (ev.mask & IN_IGNORED) {
        mFolders.erase(folder);
        continue;
      }
      const std::string path = ev.len ? folder->second + "/" + name : folder->second;
      touched.insert(path);
      // A folder that appears brings what was written into it before its
      // watch was set up: the caller looks at the whole of it.
      if ((ev.mask & IN_ISDIR) && (ev.mask & (IN_CREATE | IN_MOVED_TO)) && !watchTree(path)) lost = true;
    }
  }
  if (!lost) return touched;
  // Start afresh: every folder there now is watched (a watch set twice is
  // the same watch).
  if (!watchTree("")) {
    ::close(mFd);
    mFd = -1;
    mFolders.clear();
  }
  return std::nullopt;
}

void copyDeviceTree(const std::string& source, const std::string& target) {
  std::error_code ec;
  if (!fs::create_directory(target, ec) || ec)
    throw std::runtime_error("cannot create " + target + ": " + ec.message());
  const auto fail = [](const fs::path& p, const std::error_code& e) {
    throw std::runtime_error("cannot copy " + p.string() + ": " + e.message());
  };
  auto it = fs::recursive_directory_iterator(source, ec);
  if (ec) fail(source, ec);
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) fail(it->path(), ec);
    const fs::path to = fs::path(target) / it->path().lexically_relative(source);
    const fs::file_status st = it->symlink_status(ec);
    if (fs::is_symlink(st)) {
      fs::copy_symlink(it->path(), to, ec);
    } else if (fs::is_directory(st)) {
      fs::create_directory(to, ec);
    } else if (fs::is_regular_file(st)) {
      // The time kept, so that an untouched copy reads as its source does.
      fs::copy_file(it->path(), to, ec);
      if (!ec) fs::last_write_time(to, fs::last_write_time(it->path(), ec), ec);
    } else if (fs::is_fifo(st)) {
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
      fs::remove_all(mTemp, ec);
      throw;
    }
  }
  mStart = snapshotDevice(mRoot);
}

WorkingDevice::~WorkingDevice() {
  std::error_code ec;
  if (!mTemp.empty()) fs::remove_all(mTemp, ec);
}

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
