// SPDX-License-Identifier: Apache-2.0
// Host Android log: logcat "threadtime" lines on stderr or in a file, and an
// in-memory capture for tests and the replay tool.
#include <android/log.h>
#include <hostplatform/PlatformCosts.h>
#include <mtkcam/utils/std/ULog.h>

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "hostplatform/LogControl.h"

namespace hostplatform {
namespace {

// Holds the output stream, the priority threshold and the two capture buffers, all behind one
// mutex. __android_log_print formats its text and hands it to __android_log_write, which stamps
// the line once, captures it if asked and prints it if the threshold allows. Lines from the
// unified logger arrive through recordULogLine and are only captured here. Both paths draw from
// the same sequence counter under the lock, so lines taken from the two buffers can be merged back
// into one order.
struct LogState {
  std::mutex mutex;
  FILE* out = stderr;
  // True only for a file opened here, so that stderr is never closed.
  bool ownsOut = false;
  int minPriority = ANDROID_LOG_VERBOSE;
  bool capture = false;
  std::vector<AndroidLogLine> androidLines;
  std::vector<ULogLine> ulogLines;
  uint64_t seq = 0;  // shared by both logs

  LogState() {
    // Without the variable, output stays on stderr.
    if (const char* env = std::getenv("TOLP_LOGCAT")) openOutput(env);
  }
  ~LogState() { closeOutput(); }

  void closeOutput() {
    if (ownsOut && out) std::fclose(out);
    out = nullptr;
    ownsOut = false;
  }
  void openOutput(const std::string& where) {
    // Closes a previously opened file first, or its handle would be lost when out is replaced.
    closeOutput();
    if (where == "stderr" || where.empty()) {
      out = stderr;
    } else if (where == "none") {
      out = nullptr;
    } else {
      // If the file cannot be opened, out is null and nothing is printed, but capture still works.
      out = std::fopen(where.c_str(), "a");
      ownsOut = out != nullptr;
    }
  }
};

LogState& state() {
  static LogState s;
  return s;
}

char priorityLetter(int prio) {
  // Indexed by priority: 2 gives V, 6 gives E and 8 gives S, while 0 and 1 give a question mark.
  // The range check keeps other values from indexing outside the string.
  static const char kLetters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

}  // namespace

LogStamp logStampNow() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return {static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec, static_cast<int>(getpid()),
          static_cast<int>(syscall(SYS_gettid))};
}

std::string formatThreadtime(int priority, const std::string& tag, const std::string& text) {
  return formatThreadtime(priority, tag, text, logStampNow());
}

std::string formatThreadtime(int priority, const std::string& tag, const std::string& text, const LogStamp& at) {
  // The stamp is in microseconds: 1234567 splits into second 1 and, further down, millisecond 234.
  const time_t seconds = static_cast<time_t>(at.timeUs / 1000000);
  struct tm tmv;
  localtime_r(&seconds, &tmv);
  char head[64];
  std::snprintf(head, sizeof(head), "%02d-%02d %02d:%02d:%02d.%03d %5d %5d %c ", tmv.tm_mon + 1, tmv.tm_mday,
                tmv.tm_hour, tmv.tm_min, tmv.tm_sec, static_cast<int>(at.timeUs % 1000000 / 1000), at.pid, at.tid,
                priorityLetter(priority));
  std::string line(head);
  line += tag;
  // Short tags are padded to eight columns, so "Cam" gets five spaces; longer tags are kept whole.
  if (tag.size() < 8) line.append(8 - tag.size(), ' ');
  line += ": ";
  line += text;
  return line;
}

void setAndroidLogOutput(const std::string& where) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.openOutput(where);
}

void setAndroidLogMinPriority(int priority) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.minPriority = priority;
}

void setLogCapture(bool on) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.capture = on;
  // Switching capture off discards lines not yet taken. The sequence counter is not reset, so
  // numbers keep rising across captures.
  if (!on) {
    s.androidLines.clear();
    s.ulogLines.clear();
  }
}

std::vector<AndroidLogLine> takeAndroidLogLines() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<AndroidLogLine> out;
  // Swapping with an empty vector hands over the lines without copying and leaves the buffer
  // empty, so each line is returned once.
  out.swap(s.androidLines);
  return out;
}

std::vector<ULogLine> takeULogLines() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<ULogLine> out;
  out.swap(s.ulogLines);
  return out;
}

ULogSettings ulogSettings() {
  using NSCam::Utils::ULog::ULogger;
  return {ULogger::sDetailsLevel, ULogger::sNormalDetailsMask, ULogger::sMode};
}

void setULogSettings(const ULogSettings& v) {
  using NSCam::Utils::ULog::ULogger;
  ULogger::sDetailsLevel = v.detailsLevel;
  ULogger::sNormalDetailsMask = v.normalDetailsMask;
  ULogger::sMode = v.mode;
}

void recordULogLine(ULogLine line) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.capture) return;
  // Sequence and stamp are set here, replacing whatever the caller put in, so numbering follows
  // the order in the buffer.
  line.seq = ++s.seq;
  line.stamp = logStampNow();
  s.ulogLines.push_back(std::move(line));
}

}  // namespace hostplatform

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::LogWrite);
  using namespace hostplatform;
  LogState& s = state();
  const std::string t = tag ? tag : "";
  const std::string msg = text ? text : "";
  std::lock_guard<std::mutex> lock(s.mutex);
  // The threshold applies to printing alone; capture takes lines of every priority.
  const bool shown = s.out && prio >= s.minPriority;
  // One stamp serves both the captured and the printed line, and the system calls are skipped when
  // neither is wanted.
  const LogStamp now = s.capture || shown ? logStampNow() : LogStamp{};
  if (s.capture) s.androidLines.push_back({prio, t, msg, ++s.seq, now});
  if (shown) {
    const std::string line = formatThreadtime(prio, t, msg, now);
    std::fprintf(s.out, "%s\n", line.c_str());
    // Flushed line by line, so a log file is up to date even if the process then aborts.
    std::fflush(s.out);
  }
  return 1;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::LogWrite);
  char stackBuf[1024];
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf uses up ap, so a second pass over the arguments needs its own copy.
  va_copy(ap2, ap);
  const int n = std::vsnprintf(stackBuf, sizeof(stackBuf), fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return -1;
  }
  // Logcat keeps up to about 4 KB of a message; longer text is cut there.
  constexpr int kMaxPayload = 4068;
  std::string text;
  // The result excludes the terminator: 1023 characters still fit the stack buffer, 1024 do not.
  if (n < static_cast<int>(sizeof(stackBuf))) {
    text.assign(stackBuf, n);
  } else {
    text.resize(n);
    // The size includes the terminator, which lands on the string's own closing null.
    std::vsnprintf(&text[0], n + 1, fmt, ap2);
    // Formatting needs the full length first; a text of 5000 characters is then cut to 4068.
    if (n > kMaxPayload) text.resize(kMaxPayload);
  }
  va_end(ap2);
  return __android_log_write(prio, tag, text.c_str());
}
