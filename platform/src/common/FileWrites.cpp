// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/FileWrites.h>

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "../camera/BoundedLog.h"

namespace hostplatform {

namespace {

struct Opened {
  std::string path;
  uint64_t call = 0;
};

struct State {
  std::mutex mutex;
  // Descriptors a tagged call opened for writing. A descriptor closed and
  // reused by a later call is noted anew when that call opens it; one it
  // reuses unnoted still carries the old call's tag, which no other call has.
  std::map<int, Opened> opened;
  detail::BoundedLog<FileWrite> writes{kFileWriteLogCapacity};
};

State& state() {
  static State* s = new State;  // outlives every static user of the file calls
  return *s;
}

template <class F>
auto locked(F&& f) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return f(s);
}

}  // namespace

void noteFileOpened(int fd, const char* path, int flags) {
  const uint64_t call = callTag();
  if (call == 0 || fd < 0 || path == nullptr) return;
  locked([&](State& s) {
    if ((flags & O_ACCMODE) == O_RDONLY)
      s.opened.erase(fd);
    else
      s.opened[fd] = {path, call};
  });
}

void noteFileWritten(int fd, const void* bytes, size_t size) {
  const uint64_t call = callTag();
  if (call == 0) return;
  locked([&](State& s) {
    auto it = s.opened.find(fd);
    if (it == s.opened.end() || it->second.call != call) return;
    const char* const p = static_cast<const char*>(bytes);
    s.writes.add({it->second.path, std::string(p, p + std::min(size, kFileWriteBytesKept)), size, call});
  });
}

LogSince<FileWrite> fileWritesSince(uint64_t cursor) {
  return locked([&](State& s) { return s.writes.since(cursor); });
}

}  // namespace hostplatform
