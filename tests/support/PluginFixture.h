// SPDX-License-Identifier: Apache-2.0
// Shared test fixture: the plug-in on the stand-ins, with the sample device
// as its device root, every stand-in reset, and the log captured.
#pragma once

#include <gtest/gtest.h>
#include <hostplatform/LogControl.h>

#include <memory>
#include <string>
#include <vector>

#include "TolpPlatform.h"

namespace tolp {

struct TolpPlatformAccess {
  static TolpRtParams& rt(TolpPlatform& p) { return *p.mRtParams; }
  static TolpPostProc& pp(TolpPlatform& p) { return *p.mPostProc; }
  static void* hostHandle(TolpPlatform& p) { return p.mHostHandle; }
};

namespace test {

// Resets every stand-in to its device-root default.
void resetPlatform(const std::string& deviceRoot = TOLP_SAMPLE_DEVICE);

// Log settings for a test; restored by LogCapture's destructor.
class LogCapture {
 public:
  explicit LogCapture(hostplatform::ULogSettings settings = {3, 0, 1});
  ~LogCapture();
  std::vector<hostplatform::AndroidLogLine> android() { return hostplatform::takeAndroidLogLines(); }
  std::vector<hostplatform::ULogLine> ulog() { return hostplatform::takeULogLines(); }
  // True when some Android line contains text.
  bool androidHas(const std::string& text);

 private:
  hostplatform::ULogSettings mSaved;
};

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TolpRtParams& rt() { return TolpPlatformAccess::rt(*plugin); }

  std::unique_ptr<LogCapture> log;
  std::shared_ptr<TolpPlatform> plugin;
};

}  // namespace test
}  // namespace tolp
