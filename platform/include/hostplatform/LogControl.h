// SPDX-License-Identifier: Apache-2.0
// Control API of the host log stand-ins: where logcat lines go, and capture
// sinks that tests and the replay tool read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostplatform {

// When and on which thread a line was written, for its logcat head.
struct LogStamp {
  int64_t timeUs = 0;  // wall clock, microseconds since the epoch
  int pid = 0;
  int tid = 0;
};

// seq numbers the lines of both logs in the order they were written.
struct AndroidLogLine {
  int priority;
  std::string tag;
  std::string text;
  uint64_t seq = 0;
  LogStamp stamp;
};

struct ULogLine {
  uint32_t moduleId;
  std::string tag;
  int level;
  std::string text;  // the bytes of the buffer up to its terminating zero
  int length;        // the length the writer was given
  uint64_t seq = 0;
  LogStamp stamp;
};

// Android log output: "stderr" (default), "none", or a file path (appended).
// The environment variable TOLP_LOGCAT sets the initial choice.
void setAndroidLogOutput(const std::string& where);
// Minimum priority printed to the output (captures see every line). Default 2.
void setAndroidLogMinPriority(int priority);
// Formats a line as logcat's "threadtime" format does: written now on this
// thread, or at a stamp taken when it was written.
std::string formatThreadtime(int priority, const std::string& tag, const std::string& text);
std::string formatThreadtime(int priority, const std::string& tag, const std::string& text, const LogStamp& at);
LogStamp logStampNow();

// Capture: while on, every line is also kept in memory.
void setLogCapture(bool on);
std::vector<AndroidLogLine> takeAndroidLogLines();
std::vector<ULogLine> takeULogLines();

// Unified-logger settings (the static members of ULogger), for convenience.
struct ULogSettings {
  uint32_t detailsLevel;
  uint32_t normalDetailsMask;
  uint32_t mode;
};
ULogSettings ulogSettings();
void setULogSettings(const ULogSettings& s);

}  // namespace hostplatform
