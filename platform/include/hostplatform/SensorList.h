// SPDX-License-Identifier: Apache-2.0
// Control API: the image-sensor list and its driver commands.
//
// Sensor data defaults come from the camera description (CameraDevices.h);
// the setters here override it per camera id (the index the plug-in opens).
// Thread-safe.
#pragma once

#include <hostplatform/CallTag.h>
#include <hostplatform/LogCursor.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <mtkcam/drv/IHalSensor.h>

namespace hostplatform {

// Remosaic calibration bytes (the driver adds the uint16 length prefix).
void setSensorOtp(int32_t index, std::vector<uint8_t> data, int32_t sensorType = 0);
// Where the driver puts its answer to the OTP command: into the caller's
// buffer; into a buffer of its own, whose address replaces the caller's
// pointer (the caller's buffer is left untouched); or nowhere, replacing the
// caller's pointer with null.
enum class OtpBuffer { Caller, Driver, Null };
// Exact driver answer to the OTP command: these bytes are written into the
// buffer (the caller's only as far as it holds) and reportedSize is returned
// as the size; used to model oversized or inconsistent driver answers.
void setSensorOtpReply(int32_t index, std::vector<uint8_t> rawBytes, size_t reportedSize, int32_t sensorType = 0,
                       OtpBuffer buffer = OtpBuffer::Caller);
// PD layout and the capability answer (supported false answers 0).
void setSensorPdInfo(int32_t index, const NSCam::SensorPDInfo& info, bool supported = true);
// Builds a PD record from layout values and (left x, left y, right x, right y) pairs.
NSCam::SensorPDInfo makeSensorPdInfo(const int32_t (&info)[4], const std::vector<std::vector<int32_t>>& pairs);

// Faults.
void setSensorListAvailable(bool available);  // IHalSensorList::get() answers null
void setSensorCreationFails(bool fails);      // createSensor answers null

struct SensorCommandCall {
  int32_t index;    // camera id the handle was created for
  uint32_t devIdx;  // device index passed
  uint32_t cmd;
  int32_t arg1Value;  // *arg1 on entry (0 when null)
  size_t arg3Value;   // OTP: capacity on entry; 0 otherwise
  int result;
  bool bufferReplaced = false;  // OTP: the driver replaced the caller's buffer pointer
  uint64_t call = callTag();
};
// Commands since the last reset (the latest 4096), and how many in all.
std::vector<SensorCommandCall> sensorCommands();
LogSince<SensorCommandCall> sensorCommandsSince(uint64_t cursor);
uint64_t sensorCommandTotal();

struct SensorHandleStats {
  int created = 0;
  int destroyed = 0;
  int live = 0;
  std::vector<std::string> callers;  // createSensor caller names, in order (latest 64)
};
SensorHandleStats sensorHandleStats();

// Drops overrides, faults, the command log and the handle counts.
void resetSensorList();

}  // namespace hostplatform
