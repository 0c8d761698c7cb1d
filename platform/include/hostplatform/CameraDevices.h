// SPDX-License-Identifier: Apache-2.0
// Control API: the device's cameras, as the camera-device module, the
// stereo-setting provider and the sensor list report them.
//
// Default: the camera description file "/vendor/etc/camera/cameras.json"
// under the device root, read on first use. Format:
//   {
//     "logicalDeviceId": 3,                 // StereoSettingProvider::getLogicalDeviceID, -1 when absent
//     "cameras": [
//       { "id": 0,                          // camera id (required, unique, >= 0)
//         "facing": "back",                 // "back", "front" or "external" (informative)
//         "workType": 0,                    // ZELU_SENSOR_WORK_TYPE of the camera, -1 when absent
//         "members": [0],                   // member sensor ids; default [id]
//         "physicalIds": [0],               // physical ids; default = members
//         "logicalMultiCam": false,         // the module's support query; default false
//         "zoomRange": [1.0, 10.0],         // default []
//         "zoomSteps": [1.0],               // default []
//         "sensor": {                       // the camera's own sensor (optional)
//           "name": "S5KHP9_QM7101",        // driver name with project suffix
//           "devIdx": 1,                    // driver device index (one bit); default 1 << id
//           "otpSensorType": 0,             // sensor type answered with the OTP data
//           "otpFile": "/vendor/etc/camera/otp/x.bin",  // device path: remosaic calibration bytes
//           "pdSupported": true,            // PD capability answer; default: "pdInfo" present
//           "pdInfo": { "info": [a, b, c, d],            // layout values 0 to 3
//                       "pairs": [[lx, ly, rx, ry], ...] } // at most 16
//         } } ] }
// A logical camera without its own "sensor" answers sensor queries with the
// sensor of its first member. Thread-safe.
#pragma once

#include <hostplatform/CallTag.h>
#include <hostplatform/LogCursor.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <mtkcam/drv/IHalSensor.h>

namespace hostplatform {

struct SensorDescription {
  std::string name;
  uint32_t devIdx = 0;
  int32_t otpSensorType = 0;
  std::vector<uint8_t> otp;  // calibration bytes, without the length prefix
  bool pdSupported = false;
  std::optional<NSCam::SensorPDInfo> pdInfo;
};

struct CameraDescription {
  int32_t id = -1;
  std::string facing;
  int32_t workType = -1;
  std::vector<int32_t> members;
  std::vector<int32_t> physicalIds;
  bool logicalMultiCam = false;
  std::vector<float> zoomRange;
  std::vector<float> zoomSteps;
  std::optional<SensorDescription> sensor;
};

struct DeviceDescription {
  int32_t logicalDeviceId = -1;
  std::map<int32_t, CameraDescription> cameras;
};

// Parses a description text. Device paths ("otpFile") are resolved under the
// device root. On an error returns nullopt and sets *error (when given) to
// the reason; a missing OTP file is an error too.
std::optional<DeviceDescription> parseCameraDescription(const std::string& jsonText, std::string* error = nullptr);

// The description in effect: the file (empty when missing or invalid) with
// the overrides below applied.
DeviceDescription cameraDescription();
// Why the file could not be used ("" when it was read).
std::string cameraDescriptionError();

// Reads this host file instead of the device root's (empty: back to the default).
void setCameraDescriptionFile(std::string hostPath);
// Replaces (or adds) one camera.
void setCamera(CameraDescription camera);
// Makes a camera unknown.
void removeCamera(int32_t id);
void setLogicalDeviceId(int32_t id);

// Faults: getMtkcamModuleFactory(MTKCAM_MODULE_ID_CAMERA_DEVICE) answers null
// (factory false), or the factory answers a null module (module false).
void setCameraModuleAvailability(bool factory, bool module);

struct CameraModuleCall {
  enum Kind { SensorIds, PhysicalIds, SupportsMultiCam, ZoomRange, LogicalDeviceId, ZoomSteps } kind;
  int32_t cameraId;  // -1 for LogicalDeviceId
  uint64_t call = callTag();
};
// Module and stereo-provider queries since the last reset (the latest 4096).
std::vector<CameraModuleCall> cameraModuleCalls();
LogSince<CameraModuleCall> cameraModuleCallsSince(uint64_t cursor);
// Queries since the last reset, including those no longer in cameraModuleCalls().
size_t cameraModuleCallCount();

// Drops overrides, faults and the call log; the file is read anew on next use.
void resetCameraDevices();

}  // namespace hostplatform
