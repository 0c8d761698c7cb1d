// SPDX-License-Identifier: Apache-2.0
// The image-sensor list: handles on the described sensors and the driver
// commands answered from their data.
#include "hostplatform/SensorList.h"
#include <hostplatform/PlatformCosts.h>

#include <mtkcam/drv/IHalSensor.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "BoundedLog.h"
#include "CameraDescriptionState.h"

namespace hostplatform {

namespace {

// The bytes delivered and the size reported are separate, so a reply can claim more or less than
// it carries. framedOtp keeps the two equal, while setSensorOtpReply takes both as given.
struct OtpReply {
  std::vector<uint8_t> bytes;  // what lands in the caller's buffer
  size_t reportedSize;
  int32_t sensorType;
  OtpBuffer buffer = OtpBuffer::Caller;
  // OtpBuffer::Driver: the driver's own copy of bytes, alive until reset.
  std::shared_ptr<std::vector<uint8_t>> driverBytes;
};

// Both parts replace the described values together: an override with supported false still
// supplies info to the PDAF info command.
struct PdOverride {
  NSCam::SensorPDInfo info;
  bool supported;
};

// Each part is optional and set on its own, so overriding the OTP reply leaves the described PDAF
// data in force, and the other way round.
struct SensorOverride {
  std::optional<OtpReply> otp;
  std::optional<PdOverride> pd;
};

// One instance serves the list, its handles and the control functions; the mutex guards all the
// other fields. It is not recursive, so resolve(), which locks it, must not be called with it
// held.
struct State {
  std::mutex mutex;
  std::map<int32_t, SensorOverride> overrides;
  bool available = true;
  bool creationFails = false;
  detail::BoundedLog<SensorCommandCall> commands{4096};
  // Kept apart from the log: it grows by one with each sendCommand and returns to zero only in
  // resetSensorList.
  uint64_t commandTotal = 0;
  // Driver buffers handed out; kept until reset so that a caller still
  // reading one is never left with freed memory.
  std::vector<std::shared_ptr<std::vector<uint8_t>>> driverBuffers;
  SensorHandleStats stats;
};

State& state() {
  static State s;
  return s;
}

// The driver's view of one sensor at the moment of a call.
struct ResolvedSensor {
  uint32_t devIdx = 0;
  std::optional<OtpReply> otp;
  bool pdSupported = false;
  std::optional<NSCam::SensorPDInfo> pdInfo;
};

// Puts a two-byte count in host byte order before the data and reports the framed size. Three data
// bytes give five bytes with count 3; empty data gives two zero bytes. Data beyond 65535 bytes is
// cut, since the count could not express it.
OtpReply framedOtp(const std::vector<uint8_t>& data, int32_t sensorType) {
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(data.size(), 0xffff));
  OtpReply reply{std::vector<uint8_t>(2 + count), size_t{2} + count, sensorType, OtpBuffer::Caller, nullptr};
  std::memcpy(reply.bytes.data(), &count, sizeof count);
  std::copy_n(data.begin(), count, reply.bytes.begin() + 2);
  return reply;
}

// Description data of a camera's sensor (a logical camera without a sensor
// of its own uses its first member's), with the overrides applied.
std::optional<ResolvedSensor> resolve(int32_t index) {
  // Copied out of the callback, because the description is only referenced for the duration of
  // that call.
  std::optional<SensorDescription> described;
  detail::withCameraDescription([&](const DeviceDescription& d) {
    auto it = d.cameras.find(index);
    if (it == d.cameras.end()) return;
    if (it->second.sensor) {
      described = it->second.sensor;
    } else if (!it->second.members.empty()) {
      // Only one step is followed: if the first member is absent or has no sensor, the later
      // members are not tried.
      auto master = d.cameras.find(it->second.members.front());
      if (master != d.cameras.end()) described = master->second.sensor;
    }
  });
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto over = s.overrides.find(index);
  // An override alone is enough to make a sensor exist, even with no description behind it.
  if (!described && over == s.overrides.end()) return std::nullopt;
  ResolvedSensor r;
  if (described) {
    r.devIdx = described->devIdx;
    if (!described->otp.empty()) r.otp = framedOtp(described->otp, described->otpSensorType);
    r.pdSupported = described->pdSupported;
    r.pdInfo = described->pdInfo;
  } else {
    // A sensor known only by its override gets the bit of its index, so index 2 gives 4. Indexes
    // outside 0 to 31 get 0, as a shift by them would be undefined.
    r.devIdx = index >= 0 && index < 32 ? 1u << index : 0;
  }
  // Overrides are looked up under the requested index, so one set on a member does not reach the
  // logical camera that borrows its description.
  if (over != s.overrides.end()) {
    if (over->second.otp) r.otp = over->second.otp;
    if (over->second.pd) {
      r.pdInfo = over->second.pd->info;
      r.pdSupported = over->second.pd->supported;
    }
  }
  return r;
}

// arg2 points to the caller's buffer pointer and arg3 to a size that is read as capacity and
// written as result; both are required. arg1 may be null, in which case the sensor type is not
// returned.
int answerOtp(const ResolvedSensor& r, uintptr_t arg1, uintptr_t arg2, uintptr_t arg3, bool& replaced) {
  auto* bufferPtr = reinterpret_cast<uint8_t**>(arg2);
  auto* size = reinterpret_cast<size_t*>(arg3);
  if (!bufferPtr || !size) return -1;
  if (!r.otp) {
    *size = 0;
    return -1;
  }
  if (auto* type = reinterpret_cast<int32_t*>(arg1)) *type = r.otp->sensorType;
  switch (r.otp->buffer) {
    case OtpBuffer::Caller:
      // The copy stops at the caller's capacity, but the reported size is still returned in full:
      // with room for 4 of 10 bytes, 4 are copied and 10 reported. A null buffer gets the size
      // alone.
      if (*bufferPtr) std::copy_n(r.otp->bytes.begin(), std::min(r.otp->bytes.size(), *size), *bufferPtr);
      break;
    case OtpBuffer::Driver:
      *bufferPtr = r.otp->driverBytes->data();
      // Tells the command log that the caller's pointer no longer refers to its own buffer.
      replaced = true;
      break;
    case OtpBuffer::Null:
      *bufferPtr = nullptr;
      replaced = true;
      break;
  }
  *size = r.otp->reportedSize;
  return 0;
}

// Returns 0 when answered and -1 for an unknown command, a null output pointer or data the sensor
// does not have. The capacity query succeeds for an unsupported sensor too, with the answer 0.
int answerCommand(const ResolvedSensor& r, uint32_t cmd, uintptr_t arg1, uintptr_t arg2, uintptr_t arg3,
                  bool& replaced) {
  switch (cmd) {
    case NSCam::SENSOR_CMD_GET_REMOSAIC_OTP_DATA: return answerOtp(r, arg1, arg2, arg3, replaced);
    case NSCam::SENSOR_CMD_GET_PDAF_CAPACITY: {
      auto* answer = reinterpret_cast<int32_t*>(arg2);
      if (!answer) return -1;
      *answer = r.pdSupported ? 1 : 0;
      return 0;
    }
    case NSCam::SENSOR_CMD_GET_PDAF_INFO: {
      auto* info = reinterpret_cast<NSCam::SensorPDInfo*>(arg2);
      if (!info || !r.pdInfo) return -1;
      *info = *r.pdInfo;
      return 0;
    }
    default: return -1;
  }
}

class HostHalSensor final : public NSCam::IHalSensor {
 public:
  explicit HostHalSensor(int32_t index) : mIndex(index) {}

  int sendCommand(uint32_t devIdx, uintptr_t cmd, uintptr_t arg1, uintptr_t arg2, uintptr_t arg3) override {
    const PlatformCallScope platformCall(PlatformCall::SensorDriver);
    SensorCommandCall call{mIndex, devIdx, static_cast<uint32_t>(cmd), 0, 0, -1, false};
    if (arg1) call.arg1Value = *reinterpret_cast<const int32_t*>(arg1);
    if (cmd == NSCam::SENSOR_CMD_GET_REMOSAIC_OTP_DATA && arg3) call.arg3Value = *reinterpret_cast<const size_t*>(arg3);
    const auto sensor = resolve(mIndex);
    // The driver only serves the device index that belongs to the handle.
    if (sensor && sensor->devIdx == devIdx)
      call.result = answerCommand(*sensor, call.cmd, arg1, arg2, arg3, call.bufferReplaced);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.commands.add(call);
    ++s.commandTotal;
    return call.result;
  }

  void destroyInstance(const char* /*callerName*/) override {
    const PlatformCallScope platformCall(PlatformCall::SensorDriver);
    {
      State& s = state();
      std::lock_guard<std::mutex> lock(s.mutex);
      ++s.stats.destroyed;
      --s.stats.live;
    }
    delete this;
  }

 private:
  int32_t mIndex;
};

class HostHalSensorList final : public NSCam::IHalSensorList {
 public:
  NSCam::IHalSensor* createSensor(const char* callerName, uint32_t index) override {
    const PlatformCallScope platformCall(PlatformCall::SensorDriver);
    const int32_t id = static_cast<int32_t>(index);
    const bool known = resolve(id).has_value();
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.stats.callers.size() == 64) s.stats.callers.erase(s.stats.callers.begin());
    s.stats.callers.push_back(callerName ? callerName : "");
    if (!known || s.creationFails) return nullptr;
    ++s.stats.created;
    ++s.stats.live;
    return new HostHalSensor(id);
  }

  uint32_t querySensorDevIdx(uint32_t index) const override {
    const PlatformCallScope platformCall(PlatformCall::SensorDriver);
    const auto sensor = resolve(static_cast<int32_t>(index));
    return sensor ? sensor->devIdx : 0;
  }
};

}  // namespace

void setSensorOtp(int32_t index, std::vector<uint8_t> data, int32_t sensorType) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.overrides[index].otp = framedOtp(data, sensorType);
}

void setSensorOtpReply(int32_t index, std::vector<uint8_t> rawBytes, size_t reportedSize, int32_t sensorType,
                       OtpBuffer buffer) {
  OtpReply reply{std::move(rawBytes), reportedSize, sensorType, buffer, nullptr};
  // Only this mode needs separate storage, because the caller receives a pointer into it rather
  // than a copy.
  if (buffer == OtpBuffer::Driver) {
    // The driver's buffer holds at least what it claims to have returned.
    reply.driverBytes = std::make_shared<std::vector<uint8_t>>(reply.bytes);
    // The growth is zero-filled: 4 raw bytes with a reported size of 10 give a 10-byte buffer, so
    // a caller that trusts the size stays inside it.
    reply.driverBytes->resize(std::max(reply.driverBytes->size(), reportedSize));
  }
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // This second owner keeps the buffer alive when a later call replaces the override.
  if (reply.driverBytes) s.driverBuffers.push_back(reply.driverBytes);
  s.overrides[index].otp = std::move(reply);
}

void setSensorPdInfo(int32_t index, const NSCam::SensorPDInfo& info, bool supported) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.overrides[index].pd = PdOverride{info, supported};
}

// Each pair lists left x, left y, right x, right y in that order, so {10, 20, 30, 40} gives left
// (10, 20) and right (30, 40). Values missing from a short pair become 0, and pairs after the
// sixteenth are dropped.
NSCam::SensorPDInfo makeSensorPdInfo(const int32_t (&info)[4], const std::vector<std::vector<int32_t>>& pairs) {
  NSCam::SensorPDInfo pd;
  std::memset(&pd, 0, sizeof pd);
  std::copy_n(info, 4, pd.info);
  const size_t count = std::min<size_t>(pairs.size(), 16);
  pd.pairCount = static_cast<int32_t>(count);
  for (size_t k = 0; k < count; ++k) {
    const auto at = [&](size_t i) { return i < pairs[k].size() ? pairs[k][i] : 0; };
    pd.left[k][0] = at(0);
    pd.left[k][1] = at(1);
    pd.right[k][0] = at(2);
    pd.right[k][1] = at(3);
  }
  return pd;
}

// Affects later calls to get() only; a list pointer obtained earlier keeps working.
void setSensorListAvailable(bool available) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.available = available;
}

void setSensorCreationFails(bool fails) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.creationFails = fails;
}

LogSince<SensorCommandCall> sensorCommandsSince(uint64_t cursor) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.commands.since(cursor);
}

std::vector<SensorCommandCall> sensorCommands() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.commands.snapshot();
}

uint64_t sensorCommandTotal() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.commandTotal;
}

SensorHandleStats sensorHandleStats() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.stats;
}

// Returns everything to the starting state except the count of live handles. Pointers to driver
// buffers must no longer be used after this.
void resetSensorList() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.overrides.clear();
  s.available = true;
  s.creationFails = false;
  s.commands.clear();
  s.commandTotal = 0;
  s.driverBuffers.clear();
  // With two handles out, zeroing this would take it to -2 once both were destroyed.
  const int live = s.stats.live;  // handles still out keep counting down
  s.stats = {};
  s.stats.live = live;
}

}  // namespace hostplatform

NSCam::IHalSensorList* NSCam::IHalSensorList::get() {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::SensorDriver);
  static hostplatform::HostHalSensorList list;
  hostplatform::State& s = hostplatform::state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.available ? &list : nullptr;
}
