// Control API: the sensor service.
//
// Default samples come from "<device root>/vendor/etc/sensors/samples.txt":
// lines "type v0 [v1 ...]", e.g. "19 120.5" for a light sensor reading 120.5
// lux. Thread-safe.
#pragma once

#include <mtkcam/utils/sensor/SensorProvider.h>

#include <string>
#include <vector>

namespace hostplatform {

// createInstance answers null while set.
void setSensorProviderCreationFails(bool fails);

// Latest sample of a type (values fill data[] from the front, the rest 0).
void setSensorSample(uint32_t type, const std::vector<float>& values);
void setSensorRecord(uint32_t type, const NSCam::Utils::SensorData& sample);
void clearSensorSample(uint32_t type);

struct SensorCall {
  enum Kind { Create, Enable, Disable, Read, Destroy } kind;
  std::string user;
  uint32_t type;        // Enable, Disable, Read
  uint32_t intervalMs;  // Enable
  uint32_t latencyMs;   // Enable
  bool ok;              // what the call answered (Create: a provider was made)
};

// Every call since the last reset, in order. Reads are logged too.
std::vector<SensorCall> sensorCalls();

// Providers currently alive.
int liveSensorProviders();

// Forgets samples, faults and the call log; samples are reread from the file.
void resetSensors();

}  // namespace hostplatform
