// SPDX-License-Identifier: Apache-2.0
// Control API: the sensor service.
//
// Default samples come from "<device root>/vendor/etc/sensors/samples.txt":
// lines "type v0 [v1 ...]", e.g. "19 120.5" for a light sensor reading 120.5
// lux. Thread-safe.
#pragma once

#include <hostplatform/CallTag.h>
#include <hostplatform/LogCursor.h>

#include <mtkcam/utils/sensor/SensorProvider.h>

#include <cstddef>
#include <string>
#include <vector>

namespace hostplatform {

// createInstance answers null while set.
void setSensorProviderCreationFails(bool fails);

// Latest sample of a type (values fill data[] from the front, the rest 0).
void setSensorSample(uint32_t type, const std::vector<float>& values);
void setSensorRecord(uint32_t type, const NSCam::Utils::SensorData& sample);
void clearSensorSample(uint32_t type);

// Answers for the next reads of one sensor type, in order, ahead of the
// latest sample: a sample (values as for setSensorSample; NaN is a value
// like any other) or a failed read (the caller's record stays as it was).
struct ScriptedRead {
  bool ok = true;
  std::vector<float> values;
};
void scriptSensorReads(uint32_t type, const std::vector<ScriptedRead>& reads);

struct SensorCall {
  enum Kind { Create, Enable, Disable, Read, Destroy } kind;
  std::string user;
  uint32_t type;        // Enable, Disable, Read
  uint32_t intervalMs;  // Enable
  uint32_t latencyMs;   // Enable
  bool ok;              // what the call answered (Create: a provider was made)
  float value = 0;      // Read: the first value answered
  uint64_t call = callTag();
};

// The latest calls since the last reset (at most kSensorLogCapacity), in
// order. Reads are logged too.
constexpr size_t kSensorLogCapacity = 4096;
std::vector<SensorCall> sensorCalls();
LogSince<SensorCall> sensorCallsSince(uint64_t cursor);
// Every call since the last reset, including those no longer in the log.
size_t sensorCallCount();
// Enable and disable calls per sensor type since the last reset.
int sensorEnableCount(uint32_t type);
int sensorDisableCount(uint32_t type);

// Providers currently alive.
int liveSensorProviders();

// Forgets samples, faults and the call log; samples are reread from the file.
void resetSensors();

}  // namespace hostplatform
