// SPDX-License-Identifier: Apache-2.0
// RAII helpers of the NDK binder API: owned binder handle, call status.
#pragma once

#include <android/binder_ibinder.h>

#include <cstdint>
#include <utility>

namespace ndk {

// Owns one strong reference on a binder handle (or null).
class SpAIBinder {
 public:
  SpAIBinder() = default;
  explicit SpAIBinder(AIBinder* binder) : mBinder(binder) {}
  SpAIBinder(const SpAIBinder& other) : mBinder(other.mBinder) {
    if (mBinder) AIBinder_incStrong(mBinder);
  }
  SpAIBinder(SpAIBinder&& other) noexcept : mBinder(std::exchange(other.mBinder, nullptr)) {}
  SpAIBinder& operator=(SpAIBinder other) noexcept {
    std::swap(mBinder, other.mBinder);
    return *this;
  }
  ~SpAIBinder() {
    if (mBinder) AIBinder_decStrong(mBinder);
  }

  AIBinder* get() const { return mBinder; }

 private:
  AIBinder* mBinder = nullptr;
};

// Result of a binder call.
class ScopedAStatus {
 public:
  static constexpr int32_t STATUS_OK = 0;
  static constexpr int32_t STATUS_UNKNOWN_TRANSACTION = -74;
  static constexpr int32_t STATUS_BAD_VALUE = -22;

  ScopedAStatus() = default;
  static ScopedAStatus ok() { return ScopedAStatus(); }
  static ScopedAStatus fromStatus(int32_t status) { return ScopedAStatus(status); }

  bool isOk() const { return mStatus == STATUS_OK; }
  int32_t getStatus() const { return mStatus; }

 private:
  explicit ScopedAStatus(int32_t status) : mStatus(status) {}
  int32_t mStatus = STATUS_OK;
};

}  // namespace ndk
