// SPDX-License-Identifier: Apache-2.0
// Host unified logger: the platform-wide log settings and a writer that keeps
// lines for tests and the replay tool (and optionally appends them to a file).
#include <hostplatform/PlatformCosts.h>
#include <mtkcam/utils/std/ULog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "hostplatform/LogControl.h"

namespace hostplatform {
void recordULogLine(ULogLine line);
}

namespace NSCam {
namespace Utils {
namespace ULog {

namespace {
ULogger gLogger;

uint32_t envOr(const char* name, uint32_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 0)) : fallback;
}
}  // namespace

// Device defaults: info and above, Android log only. The environment
// variables let a developer turn on debug lines without code.
uint32_t ULogger::sDetailsLevel = envOr("TOLP_ULOG_LEVEL", 3);
uint32_t ULogger::sNormalDetailsMask = envOr("TOLP_ULOG_MASK", 0);
uint32_t ULogger::sMode = envOr("TOLP_ULOG_MODE", 1);
ULogger* ULogger::sULogger = &gLogger;

void ULogger::write(uint32_t moduleId, const char* tag, int level, const char* text, int length) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::LogWrite);
  hostplatform::ULogLine line{moduleId, tag ? tag : "", level, text ? text : "", length, 0, {}};
  static FILE* file = [] {
    const char* path = std::getenv("TOLP_ULOG_FILE");
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  if (file) {
    static std::mutex fileMutex;
    std::lock_guard<std::mutex> lock(fileMutex);
    std::fprintf(file, "[%06x] %s L%d: %s\n", moduleId, line.tag.c_str(), level, line.text.c_str());
    std::fflush(file);
  }
  hostplatform::recordULogLine(std::move(line));
}

}  // namespace ULog
}  // namespace Utils
}  // namespace NSCam
