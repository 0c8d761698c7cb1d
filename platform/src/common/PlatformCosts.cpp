// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/PlatformCosts.h>

#include <time.h>

#include <atomic>

namespace hostplatform {

namespace {

// Plain thread-locals (no constructor), so that reading them from an
// interposed C library call is safe at any point of a thread's life.
thread_local PlatformCosts tCosts;
thread_local int tDepth = 0;
std::atomic<bool> gTiming{false};

int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

const char* platformCallName(PlatformCall kind) {
  switch (kind) {
    case PlatformCall::Binder: return "binder";
    case PlatformCall::EventStore: return "eventStores";
    case PlatformCall::EventRead: return "eventReads";
    case PlatformCall::PackageQuery: return "packageQueries";
    case PlatformCall::PropertyRead: return "propertyReads";
    case PlatformCall::PropertyWrite: return "propertyWrites";
    case PlatformCall::FileOpen: return "fileOpens";
    case PlatformCall::FileRead: return "fileReads";
    case PlatformCall::FileWrite: return "fileWrites";
    case PlatformCall::SensorProvider: return "sensorProvider";
    case PlatformCall::SensorDriver: return "sensorDriver";
    case PlatformCall::LogWrite: return "logWrites";
    case PlatformCall::Other: return "other";
    case PlatformCall::Count: break;
  }
  return "?";
}

uint64_t PlatformCosts::total() const {
  uint64_t n = 0;
  for (uint64_t c : calls) n += c;
  return n;
}

PlatformCosts& PlatformCosts::operator+=(const PlatformCosts& other) {
  for (size_t i = 0; i < kPlatformCallKinds; ++i) calls[i] += other.calls[i];
  ns += other.ns;
  return *this;
}

void setPlatformCallTiming(bool on) { gTiming.store(on, std::memory_order_relaxed); }
bool platformCallTiming() { return gTiming.load(std::memory_order_relaxed); }

PlatformCosts platformCosts() { return tCosts; }

PlatformCosts platformCostsSince(const PlatformCosts& start) {
  PlatformCosts d = tCosts;
  for (size_t i = 0; i < kPlatformCallKinds; ++i) d.calls[i] -= start.calls[i];
  d.ns -= start.ns;
  return d;
}

bool inPlatformCall() { return tDepth > 0; }

PlatformCallScope::PlatformCallScope(PlatformCall kind) {
  if (tDepth++ > 0) return;
  ++tCosts.calls[static_cast<size_t>(kind)];
  if (gTiming.load(std::memory_order_relaxed)) mStart = nowNs();
}

PlatformCallScope::~PlatformCallScope() {
  if (--tDepth > 0 || mStart < 0) return;
  tCosts.ns += nowNs() - mStart;
}

}  // namespace hostplatform
