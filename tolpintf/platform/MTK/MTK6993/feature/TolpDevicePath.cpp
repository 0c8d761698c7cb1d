// SPDX-License-Identifier: Apache-2.0
#include "TolpDevicePath.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tolp {

namespace {

// The folder every device path is placed under: "" for the device's own "/".
std::string_view deviceRoot() {
#ifdef TOLP_HOST_BUILD
  // Read on every call: tests and the replay tool may point it elsewhere
  // between sessions.
  const char* env = std::getenv("TOLP_DEVICE_ROOT");
  std::string_view root = env ? env : "";
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  return root;
#else
  return {};
#endif
}

// What follows the root: the path without a leading "./", after a '/' of
// its own when it does not start with one.
struct PathTail {
  std::string_view rest;
  bool slash;
};
PathTail tailOf(std::string_view path) {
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

namespace {

#if defined(__LP64__)
using ElfHeader = Elf64_Ehdr;
using ElfProgramHeader = Elf64_Phdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ElfProgramHeader = Elf32_Phdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kElfData = ELFDATA2LSB;
#else
constexpr unsigned char kElfData = ELFDATA2MSB;
#endif
#if defined(__aarch64__)
constexpr uint16_t kElfMachine = EM_AARCH64;
#elif defined(__x86_64__)
constexpr uint16_t kElfMachine = EM_X86_64;
#elif defined(__arm__)
constexpr uint16_t kElfMachine = EM_ARM;
#elif defined(__i386__)
constexpr uint16_t kElfMachine = EM_386;
#elif defined(__riscv)
constexpr uint16_t kElfMachine = EM_RISCV;
#else
#error "no ELF machine for this architecture"
#endif
// More program headers than any real library has.
constexpr size_t kMaxProgramHeaders = 256;

bool readAt(int fd, void* out, size_t n, uint64_t offset) {
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Whether [offset, offset + size) lies within a file of fileSize bytes.
bool withinFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

bool isLoadableLibrary(const std::string& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return false;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  ElfHeader header{};
  if (!readAt(file.get(), &header, sizeof(header), 0)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kElfClass ||
      header.e_ident[EI_DATA] != kElfData || header.e_type != ET_DYN || header.e_machine != kElfMachine)
    return false;
  if (header.e_phentsize != sizeof(ElfProgramHeader) || header.e_phnum == 0 || header.e_phnum > kMaxProgramHeaders)
    return false;
  if (!withinFile(header.e_phoff, uint64_t{header.e_phnum} * sizeof(ElfProgramHeader), fileSize)) return false;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    ElfProgramHeader segment{};
    if (!readAt(file.get(), &segment, sizeof(segment), header.e_phoff + uint64_t{i} * sizeof(segment))) return false;
    if (segment.p_type == PT_LOAD && !withinFile(segment.p_offset, segment.p_filesz, fileSize)) return false;
  }
  return true;
}

}  // namespace tolp
