// SPDX-License-Identifier: Apache-2.0
#include "TolpDevicePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "TolpLoadableLibrary.h"

namespace tolp {

namespace {

// The folder every device path is placed under: "" for the device's own "/".
std::string_view deviceRoot() {
#ifdef TOLP_HOST_BUILD
  // Read on every call: tests and the replay tool may point it elsewhere
  // between sessions.
  const char* env = std::getenv("TOLP_DEVICE_ROOT");
  // An unset variable counts as an empty root. Trailing slashes are dropped because the tail
  // brings its own: "/tmp/dev/" and "/odm/a" join to "/tmp/dev/odm/a".
  std::string_view root = env ? env : "";
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  // The view points into the environment's own storage, so it must be used before the variable is
  // changed.
  return root;
#else
  return {};
#endif
}

// What follows the root: the path without a leading "./", after a '/' of
// its own when it does not start with one.
struct PathTail {
  // A view into the caller's path, which must outlive this record.
  std::string_view rest;
  bool slash;
};
PathTail tailOf(std::string_view path) {
  // Only one "./" is removed: "./odm/a" leaves "odm/a" with slash set, "/odm/a" stays whole with
  // slash clear, and an empty path becomes "/".
  if (path.compare(0, 2, "./") == 0) path.remove_prefix(2);
  return {path, path.empty() || path.front() != '/'};
}

}  // namespace

std::string devicePath(const std::string& path) {
  const std::string_view root = deviceRoot();
  const PathTail tail = tailOf(path);
  std::string out;
  out.reserve(root.size() + (tail.slash ? 1 : 0) + tail.rest.size());
  out.append(root);
  if (tail.slash) out += '/';
  out.append(tail.rest);
  return out;
}

const char* devicePath(const char* path, DevicePathBuffer& buffer) {
  const std::string_view root = deviceRoot();
  const PathTail tail = tailOf(path);
  const size_t length = root.size() + (tail.slash ? 1 : 0) + tail.rest.size();
  // The >= keeps one byte for the terminating null. The test comes before any copying, so a path
  // that is too long leaves the buffer untouched.
  if (length >= buffer.size()) return nullptr;
  char* at = std::copy(root.begin(), root.end(), buffer.data());
  if (tail.slash) *at++ = '/';
  at = std::copy(tail.rest.begin(), tail.rest.end(), at);
  *at = '\0';
  return buffer.data();
}

namespace {

const char* fileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

std::string notRegularReason(mode_t mode) { return std::string("not a regular file (") + fileKind(mode) + ")"; }

// Closes the descriptor on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : mFd(fd) {}
  ~FileDescriptor() {
    // A failed open leaves a negative descriptor here, and there is nothing to close.
    if (mFd >= 0) ::close(mFd);
  }
  // Not copyable, since two owners would close the same descriptor twice.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return mFd; }

 private:
  int mFd;
};

}  // namespace

bool readDeviceFile(const std::string& path, size_t cap, std::string& out, std::string& reason) {
  out.clear();
  reason.clear();
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the file type
  // can be checked.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the type checked belongs to the very
  // file read below, even if the path is replaced meanwhile.
  if (::fstat(file.get(), &st) != 0) {
    reason = std::string("cannot stat: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = notRegularReason(st.st_mode);
    return false;
  }
  char buf[16 * 1024];
  while (true) {
    const ssize_t n = ::read(file.get(), buf, sizeof(buf));
    // A signal interrupted the read before any data arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::string("read failed: ") + std::strerror(errno);
      break;
    }
    // Reaching the end of the file is the only way to succeed; an empty file succeeds with out
    // empty.
    if (n == 0) return true;
    // Tested before appending, so out never grows beyond cap: a file of exactly cap bytes passes,
    // one byte more fails.
    if (out.size() + static_cast<size_t>(n) > cap) {
      reason = "larger than the " + std::to_string(cap) + "-byte limit";
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  // Both breaks arrive here with reason set; dropping what was read so far keeps a partial file
  // from being taken for a whole one.
  out.clear();
  return false;
}

bool isLoadableLibrary(const std::string& path) { return loadableLibraryProblem(path).empty(); }

}  // namespace tolp
