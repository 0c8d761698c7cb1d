// SPDX-License-Identifier: Apache-2.0
#include "DeviceTree.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "TempFolder.h"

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
  if (!fs::create_directory(target, ec) || ec) throw std::runtime_error(target + ": cannot create: " + ec.message());
  const auto fail = [](const fs::path& p, const std::error_code& e) {
    throw std::runtime_error(p.string() + ": cannot copy: " + e.message());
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

namespace {

std::string withErrno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool writableMemoryFolder(const char* dir) {
  struct statfs fsInfo {};
  return dir && *dir && ::statfs(dir, &fsInfo) == 0 && (fsInfo.f_type == TMPFS_MAGIC || fsInfo.f_type == RAMFS_MAGIC) &&
         ::access(dir, W_OK | X_OK) == 0;
}

// One write, as the kernel wants the id maps written.
bool writeWhole(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  return !out.fail();
}

// Gives the calling thread a mount namespace of its own (once), from which
// no mount propagates out and into which none propagates. Root needs nothing
// more; another user first gets a user namespace in which it keeps its own
// ids, where the system allows one and before the process starts threads
// (and only where mayUseUserNs: a user namespace maps only the user's own
// ids, so an overlay in it cannot copy up a file of anyone else's).
// "" when done, else why not; userNs tells whether a user namespace was made.
std::string privateMounts(bool mayUseUserNs, bool& userNs) {
  thread_local std::optional<std::string> tResult;
  thread_local bool tUserNs = false;
  if (!tResult) {
    tResult = "";
    if (::unshare(CLONE_NEWNS) != 0) {
      const int asRoot = errno;
      const uid_t uid = ::geteuid();
      const gid_t gid = ::getegid();
      if (!mayUseUserNs) {
        tResult.reset();  // another folder, the user's own, may still get one
        return std::string("cannot make a private mount namespace: ") + std::strerror(asRoot) +
               "; and the device folder is not the user's own, which a user namespace would need";
      }
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        tResult = std::string("cannot make a private mount namespace: ") + std::strerror(asRoot) +
                  (errno == EINVAL ? "; nor a user namespace once threads run" : "; nor a user namespace: ") +
                  (errno == EINVAL ? "" : std::strerror(errno));
      } else if (!writeWhole("/proc/self/setgroups", "deny") ||
                 !writeWhole("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
                 !writeWhole("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        tResult = "cannot map the user's ids into a user namespace";
      } else {
        tUserNs = true;
      }
    }
    if (tResult->empty() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      tResult = withErrno("cannot make the mounts private");
  }
  userNs = tUserNs;
  return *tResult;
}

// The name the working folder keeps from the source, which the report shows.
fs::path deviceName(const std::string& source) {
  const fs::path name = fs::path(source).lexically_normal().parent_path().filename();
  const fs::path base = fs::path(source).filename();
  return !base.empty() ? base : !name.empty() ? name : fs::path("device");
}

// What an overlay marks a folder with when its lower content is hidden
// (removed and made anew) or comes from elsewhere (renamed); the prefix is
// "trusted." for root's mounts and "user." for a user namespace's.
bool replacesLower(const std::string& hostPath) {
  char value[8];
  for (const char* name : {"trusted.overlay.opaque", "user.overlay.opaque"})
    if (::lgetxattr(hostPath.c_str(), name, value, sizeof value) == 1 && value[0] == 'y') return true;
  for (const char* name : {"trusted.overlay.redirect", "user.overlay.redirect"})
    if (::lgetxattr(hostPath.c_str(), name, nullptr, 0) >= 0) return true;
  return false;
}

// "PATH: N bytes" for files created or changed from start to now, then
// "PATH: removed".
std::vector<std::string> writtenBetween(const DeviceSnapshot& start, const DeviceSnapshot& now) {
  std::vector<std::string> out;
  for (const auto& [path, state] : now) {
    auto it = start.find(path);
    if (it == start.end() || it->second != state) out.push_back(path + ": " + std::to_string(state.size) + " bytes");
  }
  for (const auto& [path, state] : start)
    if (!now.count(path)) out.push_back(path + ": removed");
  return out;
}

}  // namespace

std::vector<std::string> layerFolders() {
  std::vector<std::string> out;
  for (const char* dir : {static_cast<const char*>(std::getenv("XDG_RUNTIME_DIR")), "/dev/shm"})
    if (writableMemoryFolder(dir) && std::find(out.begin(), out.end(), dir) == out.end()) out.push_back(dir);
  std::error_code ec;
  const std::string temp = fs::temp_directory_path(ec).string();
  if (!ec && std::find(out.begin(), out.end(), temp) == out.end()) out.push_back(temp);
  return out;
}

std::vector<std::string> mergedChanges(const std::string& upper) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(upper, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = "/" + it->path().lexically_relative(upper).generic_string();
    if (!it->is_directory(ec) || it->is_symlink(ec)) {
      out.push_back(path);
    } else if (replacesLower(it->path().string())) {
      out.push_back(path);
      it.disable_recursion_pending();  // what is below it is looked at with it
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

WorkingDevice::WorkingDevice(const std::string& source, bool inPlace, bool tryMerge) : mSource(source) {
  if (inPlace) {
    mRoot = source;
    mStart = snapshotDevice(mRoot);
    return;
  }
  mNotice = tryMerge ? merge(source) : "a merged view was not asked for";
  if (mNotice.empty()) {
    mView = DeviceView::Merged;
    return;
  }
  copy(source);
}

std::string WorkingDevice::merge(const std::string& source) {
  bool userNs = false;
  struct stat st {};
  const bool own = ::stat(source.c_str(), &st) == 0 && st.st_uid == ::geteuid() && st.st_gid == ::getegid();
  if (std::string why = privateMounts(own, userNs); !why.empty()) return why;
  if (userNs && !own) return "the device folder is not the user's own, which a user namespace would need";
  std::string why = "no folder for the layers";
  for (const std::string& folder : layerFolders()) {
    why = mountIn(folder, source, userNs);
    if (why.empty()) break;
  }
  return why;
}

std::string WorkingDevice::mountIn(const std::string& folder, const std::string& source, bool userNs) {
  try {
    mTemp = makeTempFolder(folder, "tolp-host", "the device layers");
  } catch (const std::exception& e) {
    return e.what();
  }
  // The overlay's options are separated by commas and its lower folders by
  // colons: the source is named through a link in a folder of plain names.
  const std::string lower = mTemp + "/lower", work = mTemp + "/work";
  mUpper = mTemp + "/upper";
  mRoot = (fs::path(mTemp) / "view" / deviceName(source)).string();
  const std::string options =
      "lowerdir=" + lower + ",upperdir=" + mUpper + ",workdir=" + work + (userNs ? ",userxattr" : "");
  std::error_code ec;
  std::string why;
  if (mTemp.find_first_of(",:\\ \t\n") != std::string::npos) {
    why = "the layer folder " + mTemp + " has a character the overlay's options cannot hold";
  } else {
    fs::create_symlink(source, lower, ec);
    if (!ec) fs::create_directory(mUpper, ec);
    if (!ec) fs::create_directory(work, ec);
    if (!ec) fs::create_directories(mRoot, ec);
    if (ec)
      why = "cannot prepare the layers in " + mTemp + ": " + ec.message();
    else if (::mount("overlay", mRoot.c_str(), "overlay", 0, options.c_str()) != 0)
      why = withErrno("cannot mount an overlay with its layers in " + folder);
  }
  if (!why.empty()) {
    fs::remove_all(mTemp, ec);
    mTemp.clear();
    mUpper.clear();
  }
  return why;
}

void WorkingDevice::copy(const std::string& source) {
  mView = DeviceView::Copy;
  std::error_code ec;
  mTemp = makeTempFolder(temporaryFolder(), "tolp-host", "the device copy");
  mRoot = (fs::path(mTemp) / deviceName(source)).string();
  try {
    copyDeviceTree(source, mRoot);
  } catch (...) {
    fs::remove_all(mTemp, ec);
    throw;
  }
  mStart = snapshotDevice(mRoot);
}

WorkingDevice::~WorkingDevice() {
  std::error_code ec;
  if (mTemp.empty()) return;
  if (mView == DeviceView::Merged && ::umount2(mRoot.c_str(), MNT_DETACH) != 0) {
    // Still mounted: removing through the view would only hide the source.
    for (const char* layer : {"/upper", "/work", "/lower"}) fs::remove_all(mTemp + layer, ec);
    return;
  }
  fs::remove_all(mTemp, ec);
}

std::vector<std::string> WorkingDevice::written() const {
  if (mView != DeviceView::Merged) return writtenBetween(mStart, snapshotDevice(mRoot));
  // What the upper folder holds is all that can differ from the source.
  DeviceSnapshot start, now;
  std::string under;  // the last path taken: what is below it came with it
  for (const std::string& path : mergedChanges(mUpper)) {
    if (!under.empty() && path.compare(0, under.size() + 1, under + "/") == 0) continue;
    under = path;
    snapshotDevicePath(mSource, path, start);
    snapshotDevicePath(mRoot, path, now);
  }
  return writtenBetween(start, now);
}

}  // namespace tolphost
