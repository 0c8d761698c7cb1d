// SPDX-License-Identifier: Apache-2.0
// Sensor service: one process-wide table of latest samples per type, shared
// by every provider, plus a call log. Guarded by one mutex.
#include <hostplatform/PlatformCosts.h>
#include <hostplatform/Sensors.h>
#include <mtkcam/utils/sensor/SensorProvider.h>

#include "../camera/BoundedLog.h"
#include "../common/DeviceFiles.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

namespace {

// Serves sensor reads from a shared service while each provider keeps its own mask of enabled
// types. A read passes the provider's mask first, then takes the next scripted answer for that
// type, or the latest sample when no script is left. Samples are seeded from a file on first need
// and can be replaced or erased by the hostplatform functions, which also expose the logged calls
// and counters. Methods ending in Locked expect the mutex to be held; log() takes it itself, so
// calling log() under the lock would deadlock.
constexpr const char* kSamplesFile = "/vendor/etc/sensors/samples.txt";
// Each type is one bit of a provider's mask; the bound also keeps the shift 1u << type defined.
constexpr uint32_t kTypeCount = 32;

using hostplatform::SensorCall;
using NSCam::Utils::SensorData;

SensorData makeSample(uint32_t type, const std::vector<float>& values) {
  SensorData sample{};
  // Surplus values are dropped and absent ones stay zero from the initialisation above.
  const size_t n = std::min(values.size(), sizeof(sample.data) / sizeof(sample.data[0]));
  for (size_t i = 0; i < n; ++i) sample.data[i] = values[i];
  sample.type = type;
  return sample;
}

struct SensorService {
  std::mutex mutex;
  bool seeded = false;
  bool creationFails = false;
  int live = 0;
  std::map<uint32_t, SensorData> samples;
  std::map<uint32_t, std::deque<hostplatform::ScriptedRead>> scripts;
  std::map<uint32_t, int> enables, disables;
  hostplatform::detail::BoundedLog<SensorCall> calls{hostplatform::kSensorLogCapacity};
  size_t callCount = 0;

  // Caller holds mutex.
  void seedLocked() {
    if (seeded) return;
    seeded = true;
    for (const std::string& line : hostplatform::detail::readConfigLines(kSamplesFile)) {
      const std::vector<std::string> f = hostplatform::detail::splitFields(line);
      if (f.empty()) continue;
      std::vector<float> values;
      // Field 0 is the type and the rest are its values: fields 4, 0.5, 2 store data[0] = 0.5 and
      // data[1] = 2 under type 4. Text that is not a number reads as 0.
      for (size_t i = 1; i < f.size(); ++i) values.push_back(std::strtof(f[i].c_str(), nullptr));
      const auto type = static_cast<uint32_t>(std::strtoul(f[0].c_str(), nullptr, 0));
      samples[type] = makeSample(type, values);
    }
  }

  // Caller holds mutex.
  void logLocked(SensorCall call) {
    // Counts attempts per type across providers, including those that were refused.
    if (call.kind == SensorCall::Enable) ++enables[call.type];
    if (call.kind == SensorCall::Disable) ++disables[call.type];
    calls.add(std::move(call));
    // Rises by one per logged call, whatever the log itself retains.
    ++callCount;
  }

  void log(SensorCall call) {
    std::lock_guard<std::mutex> lock(mutex);
    logLocked(std::move(call));
  }

  // The answer of one read of an enabled type; caller holds mutex.
  bool readLocked(uint32_t type, SensorData& data) {
    seedLocked();
    auto script = scripts.find(type);
    if (script != scripts.end() && !script->second.empty()) {
      const hostplatform::ScriptedRead next = script->second.front();
      script->second.pop_front();
      // A scripted failure leaves data untouched and does not fall back to the stored sample.
      // Either way the entry is used up.
      if (next.ok) data = makeSample(type, next.values);
      return next.ok;
    }
    auto it = samples.find(type);
    if (it == samples.end()) return false;
    data = it->second;
    return true;
  }
};

SensorService& service() {
  static SensorService* s = new SensorService;  // outlives every static user
  return *s;
}

}  // namespace

namespace NSCam::Utils {

std::shared_ptr<SensorProvider> SensorProvider::createInstance(const char* user) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::SensorProvider);
  const std::string name = user ? user : "";
  SensorService& s = service();
  bool fails = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    fails = s.creationFails;
  }
  s.log({SensorCall::Create, name, 0, 0, 0, !fails});
  return fails ? nullptr : std::make_shared<SensorProvider>(name);
}

SensorProvider::SensorProvider(std::string user) : mUser(std::move(user)) {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.live;
}

SensorProvider::~SensorProvider() {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::SensorProvider);
  SensorService& s = service();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.live;
  }
  s.log({SensorCall::Destroy, mUser, 0, 0, 0, true});
}

bool SensorProvider::enableSensor(eSensorType type, uint32_t intervalMs, uint32_t latencyMs) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::SensorProvider);
  const bool ok = type < kTypeCount;
  if (ok) mEnabledMask.fetch_or(1u << type);
  service().log({SensorCall::Enable, mUser, type, intervalMs, latencyMs, ok});
  return ok;
}

bool SensorProvider::disableSensor(eSensorType type) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::SensorProvider);
  const bool ok = type < kTypeCount && (mEnabledMask.fetch_and(~(1u << type)) & (1u << type));
  service().log({SensorCall::Disable, mUser, type, 0, 0, ok});
  return ok;
}

bool SensorProvider::getLatestSensorData(eSensorType type, SensorData& data) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::SensorProvider);
  const bool enabled = type < kTypeCount && (mEnabledMask.load() & (1u << type));
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  const bool ok = enabled && s.readLocked(type, data);
  s.logLocked({SensorCall::Read, mUser, type, 0, 0, ok, ok ? data.data[0] : 0.0f});
  return ok;
}

}  // namespace NSCam::Utils

namespace hostplatform {

void setSensorProviderCreationFails(bool fails) {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.creationFails = fails;
}

void setSensorRecord(uint32_t type, const NSCam::Utils::SensorData& sample) {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Seeding first keeps a later seed from overwriting this sample with the file's value.
  s.seedLocked();
  s.samples[type] = sample;
}

void setSensorSample(uint32_t type, const std::vector<float>& values) {
  // No lock is taken here because setSensorRecord() takes it.
  setSensorRecord(type, makeSample(type, values));
}

void clearSensorSample(uint32_t type) {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Otherwise the next read would seed the erased type again from the file. Scripted answers for
  // the type are unaffected.
  s.seedLocked();
  s.samples.erase(type);
}

void scriptSensorReads(uint32_t type, const std::vector<ScriptedRead>& reads) {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Replaces what was left of an earlier script; an empty list returns the type to its stored
  // sample.
  s.scripts[type].assign(reads.begin(), reads.end());
}

std::vector<SensorCall> sensorCalls() {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls.snapshot();
}

LogSince<SensorCall> sensorCallsSince(uint64_t cursor) {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls.since(cursor);
}

size_t sensorCallCount() {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.callCount;
}

int sensorEnableCount(uint32_t type) {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  // find() avoids adding a zero entry for a type that was never enabled.
  auto it = s.enables.find(type);
  return it == s.enables.end() ? 0 : it->second;
}

int sensorDisableCount(uint32_t type) {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.disables.find(type);
  return it == s.disables.end() ? 0 : it->second;
}

int liveSensorProviders() {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.live;
}

void resetSensors() {
  SensorService& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  // live is left alone: existing providers still decrement it when destroyed, so zeroing it with
  // one alive would end at -1. Their enabled masks also survive the reset.
  s.seeded = false;
  s.creationFails = false;
  s.samples.clear();
  s.scripts.clear();
  s.enables.clear();
  s.disables.clear();
  s.calls.clear();
  s.callCount = 0;
}

}  // namespace hostplatform
