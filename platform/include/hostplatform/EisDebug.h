// SPDX-License-Identifier: Apache-2.0
// Control API: the EIS debug cache and the pre-ISP utility.
// Thread-safe.
#pragma once

#include <cstdint>
#include <optional>

#include <mtkcam/feature/eis/EISDebugCache.h>

namespace hostplatform {

// The record getDebugInfo answers; until one is set it answers false.
void setEisDebugInfo(const NSCam::Feature::DebugInfo& info);
void clearEisDebugInfo();
int eisDebugQueries();  // getDebugInfo calls since the last reset
void resetEisDebug();

// Verdict that ABPTestForGC1 writes as ZELU_FEEDBACK_GC1CRCTOOLINGTEST;
// nullopt (the default): it writes nothing.
void setGc1TestResult(std::optional<int32_t> verdict);
int gc1TestCalls();  // ABPTestForGC1 calls since the last reset
void resetPreIsp();

}  // namespace hostplatform
