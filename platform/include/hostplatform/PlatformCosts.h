// SPDX-License-Identifier: Apache-2.0
// What the plug-in asked of the platform on the calling thread: the platform
// calls the stand-ins served, counted by kind, and (while timing is on) the
// time spent inside them. On a device these calls are binder transactions,
// property-service reads, driver commands and file system calls; they, more
// than the plug-in's own arithmetic, decide what a frame costs there. The
// counts do not depend on the machine; the times do.
//
// Host only. Counting is always on (a per-thread increment); timing costs two
// clock reads per call and is off until setPlatformCallTiming(true).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hostplatform {

enum class PlatformCall : uint8_t {
  Binder,          // a provider or event-service call, or a service lookup
  EventStore,      // event-manager store
  EventRead,       // event-manager read
  PackageQuery,    // package-policy query of the JSON resource manager
  PropertyRead,    // property_get, property_get_int32/_int64
  PropertyWrite,   // property_set
  FileOpen,        // open() by the plug-in
  FileRead,        // read()/pread() by the plug-in
  FileWrite,       // write() by the plug-in
  SensorProvider,  // sensor-provider create, enable, disable, sample read
  SensorDriver,    // sensor-list and sensor-handle calls (driver commands)
  LogWrite,        // a line handed to the Android log
  Other,           // the remaining platform services (buffers, pack utility, face data, ...)
  Count
};
constexpr size_t kPlatformCallKinds = static_cast<size_t>(PlatformCall::Count);

// The name used in reports and JSON keys ("binder", "eventStores", ...).
const char* platformCallName(PlatformCall kind);

struct PlatformCosts {
  std::array<uint64_t, kPlatformCallKinds> calls{};
  int64_t ns = 0;  // time inside platform calls; 0 while timing is off

  uint64_t operator[](PlatformCall kind) const { return calls[static_cast<size_t>(kind)]; }
  uint64_t total() const;
  PlatformCosts& operator+=(const PlatformCosts& other);
};

// Process-wide switch for the timing (the counts are always kept).
void setPlatformCallTiming(bool on);
bool platformCallTiming();

// The calling thread's totals since it started, and the difference since a
// reading taken before.
PlatformCosts platformCosts();
PlatformCosts platformCostsSince(const PlatformCosts& start);

// True while the calling thread is inside a platform call (benchmarks that
// count the plug-in's own heap allocations pause while this holds).
bool inPlatformCall();

// Brackets one platform call in a stand-in. Only the outermost bracket of a
// thread counts and times: a stand-in that uses another (a lookup that reads
// its list file) is one call of the outer kind.
class PlatformCallScope {
 public:
  explicit PlatformCallScope(PlatformCall kind);
  ~PlatformCallScope();
  PlatformCallScope(const PlatformCallScope&) = delete;
  PlatformCallScope& operator=(const PlatformCallScope&) = delete;

 private:
  int64_t mStart = -1;  // clock at entry, -1 when not timed
};

}  // namespace hostplatform
