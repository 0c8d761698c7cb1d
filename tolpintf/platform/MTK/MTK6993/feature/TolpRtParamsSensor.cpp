// SPDX-License-Identifier: Apache-2.0
// Sensor calibration data of the result path (stage 9, results threads):
// the remosaic OTP data of the logical camera and the phase-detection layout
// of a physical one, both read through the sensor driver. Holds no lock of
// the store: each call opens its own sensor handle.
#include <mtkcam/drv/IHalSensor.h>

#include <memory>
#include <new>

#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpResultRules.h"
#include "TolpRtParams.h"
#include "TolpTags.h"

namespace tolp {

namespace {

using NSCam::IMetadata;

// A sensor handle, destroyed on every path out of the operation that made it.
struct SensorHandleRelease {
  void operator()(NSCam::IHalSensor* s) const { s->destroyInstance(result::kPlatformUser); }
};
using SensorHandle = std::unique_ptr<NSCam::IHalSensor, SensorHandleRelease>;

// The sensor list and a handle on `index`, with the errors both calibration
// steps log (under their own names).
SensorHandle openSensor(int32_t index, const char* fn, uint32_t& devIdx) {
  NSCam::IHalSensorList* list = NSCam::IHalSensorList::get();
  if (!list) {
    TOLP_LOGE_FN(fn, "pHalSensorList == NULL");
    return nullptr;
  }
  SensorHandle sensor(list->createSensor(result::kPlatformUser, static_cast<uint32_t>(index)));
  if (!sensor) {
    TOLP_LOGE_FN(fn, "pIHalSensor is NULL");
    return nullptr;
  }
  devIdx = list->querySensorDevIdx(static_cast<uint32_t>(index));
  return sensor;
}

int sendSensorCommand(NSCam::IHalSensor& sensor, uint32_t devIdx, uint32_t cmd, void* arg1, void* arg2, void* arg3) {
  return sensor.sendCommand(devIdx, cmd, reinterpret_cast<uintptr_t>(arg1), reinterpret_cast<uintptr_t>(arg2),
                            reinterpret_cast<uintptr_t>(arg3));
}

}  // namespace

int32_t TolpRtParams::updateRemosaicEeprom(int32_t cameraId, NSCam::IMetadata* app, int32_t size) {
  uint32_t devIdx = 0;
  const SensorHandle sensor = openSensor(cameraId, __func__, devIdx);
  if (!sensor) return -1;
  TOLP_LOGD("DEBUG openid %d  queryId %d", cameraId, static_cast<int>(devIdx));

  const size_t allocated = size > 0 ? static_cast<size_t>(size) : 0;
  std::unique_ptr<uint8_t[]> buffer(allocated ? new (std::nothrow) uint8_t[allocated]() : nullptr);
  if (!buffer) {
    TOLP_LOGE("malloc buffer fail");
    return -1;
  }
  TOLP_LOGD("alloc temp buffer bufferType(%d) addr(%p) size(%zu)", 0, static_cast<void*>(buffer.get()), allocated);

  // The driver may answer with a buffer of its own: read from whatever
  // pointer comes back, and release only ours.
  int32_t sensorType = 0;
  uint8_t* data = buffer.get();
  size_t returned = allocated;
  sendSensorCommand(*sensor, devIdx, NSCam::SENSOR_CMD_GET_REMOSAIC_OTP_DATA, &sensorType, &data, &returned);
  TOLP_LOGD("query sensor type(%d) addr(%p) size(%zu).", sensorType, static_cast<void*>(data), returned);

  const result::OtpPayload payload = result::remosaicPayload(data, returned, allocated);
  switch (payload.status) {
    case result::OtpStatus::Ok: break;
    case result::OtpStatus::NullBuffer: TOLP_LOGE("sensor returned no buffer, size(%zu)", returned); return -1;
    case result::OtpStatus::SizeMismatch:
      TOLP_LOGE("buffer size not match: return size(%zu+2) need smaller than alloc size(%zu) ", returned, allocated);
      return -1;
    case result::OtpStatus::PrefixTooLarge:
      TOLP_LOGE("remosaic data num(%d) exceeds return size(%zu) minus 2", payload.prefix, returned);
      return -1;
  }
  TOLP_LOGD("memcpy dst addr(%p) src addr(%p) size(%zu) num(%d).", static_cast<void*>(data),
            static_cast<void*>(data + payload.offset), returned, payload.prefix);
  if (payload.count != 0) {
    meta::setByteArray(app, ZELU_PARAMETER_REMOSAICOTPDATA, data + payload.offset, payload.count);
    IMetadata::Memory check;
    if (meta::tryGet(app, ZELU_PARAMETER_REMOSAICOTPDATA, check) && check.size() == payload.count)
      TOLP_LOGD("get ZELU_PARAMETER_REMOSAICOTPDATA");
    else
      TOLP_LOGE("cannot get ZELU_PARAMETER_REMOSAICOTPDATA");
  }
  return 0;
}

int32_t TolpRtParams::updateSensorPdafInfo(int32_t sensorId, int32_t compensation, int32_t bufferType,
                                           NSCam::IMetadata* app) {
  NSCam::SensorPDInfo info{};
  uint32_t devIdx = 0;
  const SensorHandle sensor = openSensor(sensorId, __func__, devIdx);
  if (!sensor) return -1;

  int32_t scenario = 1;
  int32_t supported = 0;
  sendSensorCommand(*sensor, devIdx, NSCam::SENSOR_CMD_GET_PDAF_CAPACITY, &scenario, &supported, nullptr);
  int32_t status = -1;
  int32_t pairCount = 0;
  if (supported != 0) {
    sendSensorCommand(*sensor, devIdx, NSCam::SENSOR_CMD_GET_PDAF_INFO, &scenario, &info, nullptr);
    const result::PdLayout layout = result::buildPdLayout(info, bufferType);
    pairCount = info.pairCount;
    if (layout.clamped)
      TOLP_LOGW("pdaf pair count %d out of 0..%d, publishing %d", info.pairCount, result::kMaxPdPairs,
                layout.pairCount);
    TOLP_LOGD("PDAF_STATS_DATA_SIZE %d.", static_cast<int>(result::kPdLayoutBytes));
    status = meta::setBytes(app, TAG_PDAF_INFO, layout.bytes);
  }
  TOLP_LOGD("pdaf openid %d queryId %d isPDComp %d bSensorModeSupportPD %d PDAFInfo %d %d, %d %d, %d. ret = %d",
            sensorId, static_cast<int>(devIdx), compensation, supported, info.info[2], info.info[3], info.info[0],
            info.info[1], pairCount, status);
  return status;
}

}  // namespace tolp
