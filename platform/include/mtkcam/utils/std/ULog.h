// SPDX-License-Identifier: Apache-2.0
// Unified logger of the camera platform: run-time log settings shared by all
// camera components, and the writer behind them.
#pragma once

#include <cstdint>

namespace NSCam {
namespace Utils {
namespace ULog {

class ULogger {
 public:
  // Verbosity threshold, module mask and destination bits, owned by the
  // platform; components only read them.
  static uint32_t sDetailsLevel;
  static uint32_t sNormalDetailsMask;
  static uint32_t sMode;
  static ULogger* sULogger;

  // Writes one formatted line of `length` bytes for module `moduleId`.
  void write(uint32_t moduleId, const char* tag, int level, const char* text, int length);
};

}  // namespace ULog
}  // namespace Utils
}  // namespace NSCam
