// SPDX-License-Identifier: Apache-2.0
// The plug-in's one logging facility.
//
// Every line passes a level gate on the platform's run-time settings first;
// the arguments are evaluated only when the gate passes, so a disabled debug
// line costs two integer comparisons. Lines then go to the Android log, to
// the unified logger, or to both, as the unified logger's mode bits say.
#pragma once

#include <android/log.h>
#include <mtkcam/utils/std/ULog.h>

#include <cstdint>
#include <string>

namespace tolp {
namespace log {

constexpr const char* kTag = "tolp";
constexpr uint32_t kModuleId = 0x101006;
constexpr uint32_t kDebugModuleMask = 0x101000;
constexpr size_t kBufferSize = 1024;

// Destination bits of ULogger::sMode.
constexpr uint32_t kModeAndroid = 0x1;
constexpr uint32_t kModeULogger = 0xA;
constexpr uint32_t kModeULoggerWithLocation = 0x40;

enum class Level { Debug, Info, Warning, Error, Verbose };

// How the message is introduced: "[func] [func] " (the usual form),
// "func(line):" (static-metadata code), or not at all (the message carries
// its own variant of the prefix).
enum class Prefix { FuncFunc, FuncLine, None };

inline bool enabled(Level level) {
  using NSCam::Utils::ULog::ULogger;
  switch (level) {
    case Level::Debug:
      return ULogger::sDetailsLevel >= 5 && (ULogger::sNormalDetailsMask & kDebugModuleMask) == kDebugModuleMask;
    case Level::Info: return ULogger::sDetailsLevel >= 3;
    case Level::Warning: return ULogger::sDetailsLevel >= 2;
    case Level::Error: return true;
    case Level::Verbose:
      return ULogger::sDetailsLevel >= 6 && (ULogger::sNormalDetailsMask & kDebugModuleMask) == kDebugModuleMask;
  }
  return false;
}

// Writes one line that has passed its gate. Never fails the caller: a
// formatting error drops the line for that destination only.
void write(Level level, Prefix prefix, const char* func, int line, const char* file, const char* fmt, ...) noexcept
    __attribute__((format(printf, 6, 7)));

// Text after the last '/' of a path (the whole path when there is none).
const char* baseName(const char* path);

}  // namespace log

}  // namespace tolp

#define TOLP_LOG_AT(level, prefix, func, fmt, ...)                                                                    \
  do {                                                                                                                \
    if (::tolp::log::enabled(level)) ::tolp::log::write(level, prefix, func, __LINE__, __FILE__, fmt, ##__VA_ARGS__); \
  } while (0)

// The usual lines, named after the calling function.
#define TOLP_LOGD(fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Debug, ::tolp::log::Prefix::FuncFunc, __func__, fmt, ##__VA_ARGS__)
#define TOLP_LOGI(fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Info, ::tolp::log::Prefix::FuncFunc, __func__, fmt, ##__VA_ARGS__)
#define TOLP_LOGW(fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Warning, ::tolp::log::Prefix::FuncFunc, __func__, fmt, ##__VA_ARGS__)
#define TOLP_LOGE(fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Error, ::tolp::log::Prefix::FuncFunc, __func__, fmt, ##__VA_ARGS__)
#define TOLP_LOGV(fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Verbose, ::tolp::log::Prefix::FuncFunc, __func__, fmt, ##__VA_ARGS__)

// Lines logged on behalf of a named operation from a helper function.
#define TOLP_LOGD_FN(func, fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Debug, ::tolp::log::Prefix::FuncFunc, func, fmt, ##__VA_ARGS__)
#define TOLP_LOGI_FN(func, fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Info, ::tolp::log::Prefix::FuncFunc, func, fmt, ##__VA_ARGS__)
#define TOLP_LOGW_FN(func, fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Warning, ::tolp::log::Prefix::FuncFunc, func, fmt, ##__VA_ARGS__)
#define TOLP_LOGE_FN(func, fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Error, ::tolp::log::Prefix::FuncFunc, func, fmt, ##__VA_ARGS__)

// Static-metadata code: "func(line):" prefix.
#define TOLP_SLOGD(fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Debug, ::tolp::log::Prefix::FuncLine, __func__, fmt, ##__VA_ARGS__)
#define TOLP_SLOGI(fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Info, ::tolp::log::Prefix::FuncLine, __func__, fmt, ##__VA_ARGS__)
#define TOLP_SLOGW(fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Warning, ::tolp::log::Prefix::FuncLine, __func__, fmt, ##__VA_ARGS__)
#define TOLP_SLOGE(fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Error, ::tolp::log::Prefix::FuncLine, __func__, fmt, ##__VA_ARGS__)
#define TOLP_SLOGD_FN(func, fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Debug, ::tolp::log::Prefix::FuncLine, func, fmt, ##__VA_ARGS__)
#define TOLP_SLOGW_FN(func, fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Warning, ::tolp::log::Prefix::FuncLine, func, fmt, ##__VA_ARGS__)
#define TOLP_SLOGE_FN(func, fmt, ...) \
  TOLP_LOG_AT(::tolp::log::Level::Error, ::tolp::log::Prefix::FuncLine, func, fmt, ##__VA_ARGS__)

// Messages that carry their own prefix variant (the format names its own
// function-name arguments).
#define TOLP_LOG_RAW(level, fmt, ...) TOLP_LOG_AT(level, ::tolp::log::Prefix::None, __func__, fmt, ##__VA_ARGS__)

// Lines that bypass the settings and go straight to the Android log, with
// the "file:line func() " location (the _FN form names the operation a helper
// logs for), or with no prefix at all (BARE).
#define TOLP_ALOG_DIRECT_FN(prio, func, fmt, ...)                                                                  \
  __android_log_print(prio, ::tolp::log::kTag, "%s:%d %s() " fmt, ::tolp::log::baseName(__FILE__), __LINE__, func, \
                      ##__VA_ARGS__)
#define TOLP_ALOG_DIRECT(prio, fmt, ...) TOLP_ALOG_DIRECT_FN(prio, __func__, fmt, ##__VA_ARGS__)
#define TOLP_ALOG_BARE(prio, fmt, ...) __android_log_print(prio, ::tolp::log::kTag, fmt, ##__VA_ARGS__)
