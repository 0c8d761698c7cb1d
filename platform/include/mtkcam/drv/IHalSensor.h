// SPDX-License-Identifier: Apache-2.0
// The platform's image-sensor driver interface: the sensor list, per-sensor
// handles, the driver commands the plug-in sends and the records they fill.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NSCam {

// Driver commands (sendCommand's cmd). Argument conventions:
//  SENSOR_CMD_GET_REMOSAIC_OTP_DATA: arg1 int32_t* sensor type (filled),
//    arg2 uint8_t** buffer (the caller's buffer; the driver writes into it),
//    arg3 size_t* capacity on entry, the driver's data size on return. The
//    data starts with a uint16_t count N (host byte order) and N bytes follow;
//    the returned size counts the two prefix bytes. A returned size above the
//    capacity means the caller's buffer was too small (only the capacity was
//    written). Without calibration data the size returned is 0.
//  SENSOR_CMD_GET_PDAF_CAPACITY: arg1 int32_t* sensor scenario, arg2
//    int32_t* answer (non-zero: the scenario delivers PD data), arg3 unused.
//  SENSOR_CMD_GET_PDAF_INFO: arg1 int32_t* sensor scenario, arg2
//    SensorPDInfo*, arg3 unused.
enum SensorCommand : uint32_t {
  SENSOR_CMD_GET_PDAF_INFO = 0x2009,
  SENSOR_CMD_GET_PDAF_CAPACITY = 0x400d,
  SENSOR_CMD_GET_REMOSAIC_OTP_DATA = 0x4014,
};

// Phase-detection pixel layout as the sensor driver reports it (1204 bytes).
struct SensorPDInfo {
  int32_t info[4];           // 0: driver's layout values 0 to 3
  int32_t pairCount;         // 16: number of valid entries of left/right
  int32_t driverFields0[2];  // 20
  int32_t left[16][2];       // 28: PD pixel pairs, left pixels (x, y)
  int32_t right[16][2];      // 156: right pixels (x, y)
  uint8_t driverFields1[920];
};
static_assert(offsetof(SensorPDInfo, info) == 0);
static_assert(offsetof(SensorPDInfo, pairCount) == 16);
static_assert(offsetof(SensorPDInfo, left) == 28);
static_assert(offsetof(SensorPDInfo, right) == 156);
static_assert(sizeof(SensorPDInfo) == 1204);

// Phase-detection layout published to apps in the 8-bit tag TAG_PDAF_INFO
// (2080 bytes, host byte order). Entry k interleaves the left pixel (x, y)
// and the right pixel (x, y) at 20 + 16 * k.
struct PDAFLayoutInfo {
  int32_t info2;          // 0
  int32_t info3;          // 4
  int32_t info0;          // 8
  int32_t info1;          // 12
  int32_t pixelCount;     // 16: twice the pair count
  int32_t pairs[128][4];  // 20: left x, left y, right x, right y; zero after the last
  int32_t bufferType[3];  // 2068: the PD buffer type, three times
};
static_assert(offsetof(PDAFLayoutInfo, info2) == 0);
static_assert(offsetof(PDAFLayoutInfo, info3) == 4);
static_assert(offsetof(PDAFLayoutInfo, info0) == 8);
static_assert(offsetof(PDAFLayoutInfo, info1) == 12);
static_assert(offsetof(PDAFLayoutInfo, pixelCount) == 16);
static_assert(offsetof(PDAFLayoutInfo, pairs) == 20);
static_assert(offsetof(PDAFLayoutInfo, pairs[1]) == 36);
static_assert(offsetof(PDAFLayoutInfo, pairs[0][2]) == 28);
static_assert(offsetof(PDAFLayoutInfo, bufferType) == 2068);
static_assert(sizeof(PDAFLayoutInfo) == 2080);

// One opened sensor. Obtained from IHalSensorList::createSensor and given back
// with destroyInstance (which deletes the handle).
class IHalSensor {
 public:
  // Sends a driver command (SensorCommand) to the sensor of device index
  // devIdx. Answers 0 on success, negative when the command failed or is
  // unknown (the pointed-to values are then left as they were).
  virtual int sendCommand(uint32_t devIdx, uintptr_t cmd, uintptr_t arg1, uintptr_t arg2, uintptr_t arg3) = 0;
  virtual void destroyInstance(const char* callerName) = 0;

 protected:
  virtual ~IHalSensor() = default;
};

class IHalSensorList {
 public:
  // The process-wide list; null when the sensor driver is unavailable.
  static IHalSensorList* get();

  // A handle on the sensor of a camera (physical camera id, or a logical
  // camera id, which opens its master sensor); null for an unknown index.
  virtual IHalSensor* createSensor(const char* callerName, uint32_t index) = 0;
  // The driver's device index of a camera's sensor (a one-bit mask); 0 for
  // an unknown index.
  virtual uint32_t querySensorDevIdx(uint32_t index) const = 0;

 protected:
  virtual ~IHalSensorList() = default;
};

}  // namespace NSCam
