// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/HostFiles.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hostplatform {

namespace {

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// Closes the descriptor on each return path of the reader.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

HostFileStatus readHostFile(const std::string& hostPath, std::string& out, std::string& reason, size_t cap) {
  out.clear();
  reason.clear();
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  const Fd file{::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    const int err = errno;
    reason = std::strerror(err);
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist and counts
    // as missing.
    return err == ENOENT || err == ENOTDIR ? HostFileStatus::Missing : HostFileStatus::Refused;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    reason = std::string("cannot stat: ") + std::strerror(errno);
    return HostFileStatus::Refused;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = std::string("not a regular file (") + kindOf(st.st_mode) + ")";
    return HostFileStatus::Refused;
  }
  char buf[64 * 1024];
  while (true) {
    const ssize_t n = ::read(file.fd, buf, sizeof(buf));
    // A signal interrupted the read before any data arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::string("read failed: ") + std::strerror(errno);
      out.clear();
      return HostFileStatus::Refused;
    }
    if (n == 0) return HostFileStatus::Ok;
    // Checked before appending, so out never exceeds the cap. A file of exactly cap bytes passes;
    // one byte more is refused.
    if (out.size() + static_cast<size_t>(n) > cap) {
      reason = "larger than the " + std::to_string(cap) + "-byte limit";
      out.clear();
      return HostFileStatus::Refused;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace hostplatform
