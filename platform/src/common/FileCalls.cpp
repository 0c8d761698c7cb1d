// SPDX-License-Identifier: Apache-2.0
// The C library's file calls the plug-in makes, counted as platform calls.
//
// These definitions take the place of the C library's for every caller in
// the process (this library is loaded before it), and do the system call
// themselves. The C library's own internal use (stdio, the stand-ins'
// streams) does not come here; a call made inside another platform call
// counts as part of that one.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>

#include <hostplatform/FileWrites.h>
#include <hostplatform/PlatformCosts.h>

namespace {

using hostplatform::PlatformCall;
using hostplatform::PlatformCallScope;

long openFile(const char* path, int flags, va_list args) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) mode = static_cast<mode_t>(va_arg(args, int));
  const PlatformCallScope platformCall(PlatformCall::FileOpen);
  const long fd = syscall(SYS_openat, AT_FDCWD, path, flags, mode);
  hostplatform::noteFileOpened(static_cast<int>(fd), path, flags);
  return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const long fd = openFile(path, flags, args);
  va_end(args);
  return static_cast<int>(fd);
}

// The large-file names are the same calls on a 64-bit system.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

ssize_t read(int fd, void* buf, size_t count) {
  const PlatformCallScope platformCall(PlatformCall::FileRead);
  return syscall(SYS_read, fd, buf, count);
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  const PlatformCallScope platformCall(PlatformCall::FileRead);
  return syscall(SYS_pread64, fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off_t offset) __attribute__((alias("pread")));

ssize_t write(int fd, const void* buf, size_t count) {
  const PlatformCallScope platformCall(PlatformCall::FileWrite);
  const long n = syscall(SYS_write, fd, buf, count);
  if (n > 0) hostplatform::noteFileWritten(fd, buf, static_cast<size_t>(n));
  return n;
}

}  // extern "C"
