// SPDX-License-Identifier: Apache-2.0
#include "TolpDevicePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "TolpLoadableLibrary.h"

namespace tolp {

namespace {

// The folder every device path is placed under: "" for the device's own "/".
std::string deviceRoot() {
#ifdef TOLP_HOST_BUILD
  // Read on every call: tests and the replay tool may point it elsewhere
  // between sessions, and file accesses are rare (construction, open, dumps).
  const char* env = std::getenv("TOLP_DEVICE_ROOT");
  std::string root = env ? env : "";
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
#else
  return std::string();
#endif
}

}  // namespace

std::string devicePath(const std::string& path) {
  std::string out = deviceRoot();
  size_t start = path.compare(0, 2, "./") == 0 ? 2 : 0;
  if (start >= path.size() || path[start] != '/') out += '/';
  out.append(path, start, std::string::npos);
  return out;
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
    if (mFd >= 0) ::close(mFd);
  }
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
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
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
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::string("read failed: ") + std::strerror(errno);
      break;
    }
    if (n == 0) return true;
    if (out.size() + static_cast<size_t>(n) > cap) {
      reason = "larger than the " + std::to_string(cap) + "-byte limit";
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  out.clear();
  return false;
}

bool isLoadableLibrary(const std::string& path) { return loadableLibraryProblem(path).empty(); }

}  // namespace tolp
