// SPDX-License-Identifier: Apache-2.0
// Control API: what the sample tuning-policy library does.
//
// The library "vendor/lib64/libnqf_tuningselect.so" under the device root is
// built from platform/sample/nqf_tuningselect.cpp. Its applyTuningPolicy
// writes one int32 item into the request settings:
//   tag 0x90030172 (kSampleTuningPolicyTag) =
//       mode * 10000 + camIdNotOne * 1000 + providerValue (wrapping)
// so a test or the replay tool sees that the policy ran and with what.
// A variant built from the same source throws std::runtime_error from
// applyTuningPolicy instead; tests load it from the build folder (its path
// is the compile definition TOLP_THROWING_TUNING_LIB of the test programs).
#pragma once

#include <cstdint>

namespace hostplatform {

constexpr uint32_t kSampleTuningPolicyTag = 0x90030172u;

constexpr int32_t sampleTuningPolicyValue(int32_t mode, int32_t camIdNotOne, int32_t providerValue) {
  return static_cast<int32_t>(static_cast<uint32_t>(mode) * 10000u + static_cast<uint32_t>(camIdNotOne) * 1000u +
                              static_cast<uint32_t>(providerValue));
}

}  // namespace hostplatform
