// SPDX-License-Identifier: Apache-2.0
#include "TolpLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tolp {
namespace log {

namespace {

int androidPriority(Level level) {
  switch (level) {
    case Level::Debug: return ANDROID_LOG_DEBUG;
    case Level::Info: return ANDROID_LOG_INFO;
    case Level::Warning: return ANDROID_LOG_WARN;
    case Level::Error: return ANDROID_LOG_ERROR;
    case Level::Verbose: return ANDROID_LOG_VERBOSE;
  }
  return ANDROID_LOG_DEBUG;
}

int ulogLevel(Level level) {
  switch (level) {
    case Level::Debug: return 5;
    case Level::Info: return 3;
    case Level::Warning: return 2;
    case Level::Error: return 1;
    case Level::Verbose: return 6;
  }
  return 5;
}

// Formats the prefix and the message into buf; returns what snprintf-style
// formatting reports (the untruncated length, or negative on error).
int formatMessage(char* buf, size_t size, Prefix prefix, const char* func, int line, const char* fmt, va_list ap) {
  int head = 0;
  switch (prefix) {
    case Prefix::FuncFunc: head = std::snprintf(buf, size, "[%s] [%s] ", func, func); break;
    case Prefix::FuncLine: head = std::snprintf(buf, size, "%s(%d):", func, line); break;
    case Prefix::None:
      head = 0;
      if (size) buf[0] = '\0';
      break;
  }
  if (head < 0) return head;
  const size_t used = static_cast<size_t>(head) < size ? static_cast<size_t>(head) : size;
  va_list copy;
  va_copy(copy, ap);
  const int body = std::vsnprintf(buf + used, size - used, fmt, copy);
  va_end(copy);
  if (body < 0) return body;
  return head + body;
}

// The writer is told how many bytes the buffer holds, never more than what
// survived the cut at 1023.
int clampToBuffer(int length, size_t available) {
  return static_cast<size_t>(length) < available ? length : static_cast<int>(available);
}

}  // namespace

const char* baseName(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

namespace {

void writeLine(Level level, Prefix prefix, const char* func, int line, const char* file, const char* fmt, va_list ap) {
  using NSCam::Utils::ULog::ULogger;

  if (level != Level::Verbose && (ULogger::sMode & kModeAndroid)) {
    // The Android log takes the whole text (it applies its own limit).
    char small[kBufferSize];
    int n = formatMessage(small, sizeof(small), prefix, func, line, fmt, ap);
    if (n >= 0) {
      std::unique_ptr<char[]> big;
      const char* text = small;
      if (static_cast<size_t>(n) >= sizeof(small)) {
        const size_t size = static_cast<size_t>(n) + 1;
        big.reset(new char[size]);
        n = formatMessage(big.get(), size, prefix, func, line, fmt, ap);
        text = big.get();
      }
      if (n >= 0) {
        if (level == Level::Error)
          __android_log_print(androidPriority(level), kTag, "%s (%s){#%d:%s}", text, func, line, file);
        else
          __android_log_print(androidPriority(level), kTag, "%s", text);
      }
    }
  }

  if ((ULogger::sMode & kModeULogger) && ULogger::sULogger) {
    std::unique_ptr<char[]> buf(new char[kBufferSize]);
    const int n = formatMessage(buf.get(), kBufferSize, prefix, func, line, fmt, ap);
    if (n >= 0) {
      buf[kBufferSize - 1] = '\0';
      ULogger::sULogger->write(kModuleId, kTag, ulogLevel(level), buf.get(), clampToBuffer(n, kBufferSize - 1));
    }
  }

  if ((ULogger::sMode & kModeULoggerWithLocation) && ULogger::sULogger) {
    char buf[kBufferSize];
    std::memset(buf, 0, sizeof(buf));
    int loc = std::snprintf(buf, sizeof(buf), "%s:%d %s() ", baseName(file), line, func);
    if (loc >= 0) {
      const size_t used = static_cast<size_t>(loc) < sizeof(buf) ? static_cast<size_t>(loc) : sizeof(buf) - 1;
      // The location already names the function, so the static-metadata
      // "func(line):" form is dropped here.
      const Prefix body = prefix == Prefix::FuncLine ? Prefix::None : prefix;
      const int n = formatMessage(buf + used, sizeof(buf) - used, body, func, line, fmt, ap);
      if (n >= 0) {
        buf[kBufferSize - 1] = '\0';
        ULogger::sULogger->write(kModuleId, kTag, ulogLevel(level), buf, clampToBuffer(n, kBufferSize - 1 - used));
      }
    }
  }
}

}  // namespace

void write(Level level, Prefix prefix, const char* func, int line, const char* file, const char* fmt, ...) noexcept {
  va_list ap;
  va_start(ap, fmt);
  // A line that cannot be written (no memory for its buffer, a failing sink)
  // is dropped; the caller goes on.
  try {
    writeLine(level, prefix, func, line, file, fmt, ap);
  } catch (...) {
  }
  va_end(ap);
}

}  // namespace log
}  // namespace tolp
