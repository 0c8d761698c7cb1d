// SPDX-License-Identifier: Apache-2.0
// Control API: the file writes of calls made side by side.
//
// A stand-in sees which call it serves (the call tag, hostplatform/CallTag.h),
// a file does not: when several threads call the plug-in at once, what a
// file holds afterwards cannot say which call wrote what. The interposed
// open() and write() therefore note, for a thread with a call tag set, the
// path each descriptor opened for writing names and the bytes written to
// it, one entry per write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <hostplatform/CallTag.h>
#include <hostplatform/LogCursor.h>

namespace hostplatform {

struct FileWrite {
  std::string path;   // as given to open()
  std::string bytes;  // the first kFileWriteBytesKept of them
  size_t size = 0;    // bytes written
  uint64_t call = callTag();
};
constexpr size_t kFileWriteBytesKept = 64 * 1024;
constexpr size_t kFileWriteLogCapacity = 4096;

// The latest writes (at most kFileWriteLogCapacity), oldest first.
LogSince<FileWrite> fileWritesSince(uint64_t cursor);

// Called by the interposed file calls; they do nothing on a thread without
// a call tag.
void noteFileOpened(int fd, const char* path, int flags);
void noteFileWritten(int fd, const void* bytes, size_t size);

}  // namespace hostplatform
