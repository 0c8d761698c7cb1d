// SPDX-License-Identifier: Apache-2.0
// Platform sensor service: per-user provider of the latest sensor samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace NSCam {
namespace Utils {

// Sensor type codes as the platform numbers them (only the ones in use).
enum eSensorType : uint32_t {
  SENSOR_TYPE_ACCELERATION = 0,  // three floats: x, y, z
  SENSOR_TYPE_LIGHT = 19,        // data[0] is the ambient light in lux
};

// One sample. Callers zero-fill it before a read.
struct SensorData {
  float data[16];     // first: the sample values
  int64_t timestamp;  // nanoseconds
  uint32_t type;      // eSensorType of the sample
  uint32_t reserved;
};

class SensorProvider {
 public:
  // A provider for the named user, or null when the sensor service refuses.
  static std::shared_ptr<SensorProvider> createInstance(const char* user);

  // Starts delivering samples of type at the given interval (ms) and batch
  // latency (ms). Returns false for an unknown type.
  bool enableSensor(eSensorType type, uint32_t intervalMs, uint32_t latencyMs = 0);
  bool disableSensor(eSensorType type);

  // Copies the latest sample of an enabled sensor type into data; returns
  // false (data untouched) when the type is not enabled here or no sample
  // exists yet.
  bool getLatestSensorData(eSensorType type, SensorData& data);

  const std::string& user() const { return mUser; }

  explicit SensorProvider(std::string user);
  ~SensorProvider();
  SensorProvider(const SensorProvider&) = delete;
  SensorProvider& operator=(const SensorProvider&) = delete;

 private:
  std::string mUser;
  // One bit per type below 32; atomic because result threads read while a
  // later open may enable again.
  std::atomic<uint32_t> mEnabledMask{0};
};

}  // namespace Utils
}  // namespace NSCam
