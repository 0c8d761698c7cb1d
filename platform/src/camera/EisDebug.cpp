// SPDX-License-Identifier: Apache-2.0
// The EIS debug cache and the pre-ISP utility: answers set by the control API.
#include "hostplatform/EisDebug.h"
#include <hostplatform/PlatformCosts.h>

#include <preisp/PreISPUtil.h>

#include <mutex>

namespace hostplatform {

namespace {

// ZELU_FEEDBACK_GC1CRCTOOLINGTEST: the verdict tag of the GC1 check.
constexpr uint32_t kGc1VerdictTag = 0x900d00bb;

// Two independent halves, the EIS cache and the GC1 check, share one mutex; each has its own
// reset, which leaves the other alone.
struct State {
  std::mutex mutex;
  std::optional<NSCam::Feature::DebugInfo> eisInfo;
  int eisQueries = 0;
  std::optional<int32_t> gc1Verdict;
  int gc1Calls = 0;
};

State& state() {
  static State s;
  return s;
}

class HostEISDebugCache final : public NSCam::Feature::EISDebugCache {
 public:
  bool getDebugInfo(DebugInfo& info) override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counted before the check, so queries that find nothing show up in eisDebugQueries too.
    ++s.eisQueries;
    // The caller's info is left as it was when nothing has been set.
    if (!s.eisInfo) return false;
    // Copied, not consumed: the same answer is given until it is replaced or cleared.
    info = *s.eisInfo;
    return true;
  }
};

class HostPreISPUtil final : public PreISPUtil {
 public:
  // Takes the verdict under the lock and writes it after releasing it, so the caller's metadata is
  // never touched with the state locked. The call is counted even when appMeta is null.
  void ABPTestForGC1(NSCam::IMetadata* appMeta) override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    std::optional<int32_t> verdict;
    {
      State& s = state();
      std::lock_guard<std::mutex> lock(s.mutex);
      ++s.gc1Calls;
      verdict = s.gc1Verdict;
    }
    // Without a verdict the tag is not written at all, so a client can tell "no result" from a
    // result of 0.
    if (appMeta && verdict) NSCam::IMetadata::setEntry<NSCam::MINT32>(appMeta, kGc1VerdictTag, *verdict);
  }
};

}  // namespace

void setEisDebugInfo(const NSCam::Feature::DebugInfo& info) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.eisInfo = info;
}

void clearEisDebugInfo() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.eisInfo.reset();
}

int eisDebugQueries() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.eisQueries;
}

void resetEisDebug() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.eisInfo.reset();
  s.eisQueries = 0;
}

// Passing nullopt goes back to writing no tag, but keeps the call count, unlike resetPreIsp.
void setGc1TestResult(std::optional<int32_t> verdict) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.gc1Verdict = verdict;
}

int gc1TestCalls() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.gc1Calls;
}

void resetPreIsp() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.gc1Verdict.reset();
  s.gc1Calls = 0;
}

}  // namespace hostplatform

// One static instance, built on the first call and owned here, so callers must not delete it.
NSCam::Feature::EISDebugCache* NSCam::Feature::EISDebugCache::getInstance() {
  static hostplatform::HostEISDebugCache cache;
  return &cache;
}

PreISPUtil* PreISPUtil::getInstance() {
  static hostplatform::HostPreISPUtil util;
  return &util;
}
