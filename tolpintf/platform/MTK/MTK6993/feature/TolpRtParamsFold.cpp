// SPDX-License-Identifier: Apache-2.0
// Fold multi-camera: the physical master of the foldable front multi-camera
// and the sensors' ready state from the instant result. Runs at
// configuration (stage 3) and for every request (stage 13); the maps it
// reads are guarded by mConfigMutex, the last master is an atomic.
#include "TolpAppIdentity.h"
#include "TolpConfigRules.h"
#include "TolpFoldRules.h"
#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpRtParams.h"
#include "TolpTags.h"
#include "TolpUtils.h"

namespace tolp {

// Takes the sensors' ready states out of an instant result and turns them into the physical master
// and status tags that go into the metadata. Each entry passes through onSensorResultEntry, which
// merges id and status pairs into m_sensorActiveMap. Then updateFoldMultiCamTag weighs that map
// with the device state, the configured ids and the last master in decideFoldMaster, and writes
// the outcome. The read comes first so that the decision can use the states this result brought.
void TolpRtParams::updateSensorResult(NSCam::IMetadata* meta, mcam::InstantResult& result) {
  result.metadata.burstRead(
      [this](uint32_t tag, const NSCam::IMetadata::IEntry& entry) { return onSensorResultEntry(tag, entry); });
  updateFoldMultiCamTag(meta, false);
}

NSCam::MERROR TolpRtParams::onSensorResultEntry(uint32_t tag, const NSCam::IMetadata::IEntry& entry) {
  // Unrelated, mistyped and too short entries return 0 just as a stored one does, so they are
  // skipped without an error.
  if (tag != TAG_SENSOR_ACTIVE_RESULT || entry.type() != NSCam::IMetadata::TYPE_MINT32) return 0;
  const size_t n = entry.count();
  if (n < 2) return 0;
  // The pairs are read from the entry in place, once under the lock and
  // once for the log after it.
  const auto idAt = [&](size_t i) { return static_cast<uint32_t>(entry.itemAt(i, NSCam::Type2Type<int32_t>())); };
  const auto statusAt = [&](size_t i) { return entry.itemAt(i + 1, NSCam::Type2Type<int32_t>()); };
  {
    WriterLock lock(mConfigMutex);
    // Sensors the entry does not name keep their earlier status, and a repeated id keeps its last
    // one. An odd item at the end is ignored: with n = 5 the loop takes i = 0 and 2 and leaves
    // item 4.
    for (size_t i = 0; i + 1 < n; i += 2) m_sensorActiveMap[idAt(i)] = statusAt(i);
  }
  for (size_t i = 0; i + 1 < n; i += 2)
    TOLP_LOG_AT(::tolp::log::Level::Debug, ::tolp::log::Prefix::None, "updateSensorResult",
                "[%s] [%s]  [FrontMC]: m_sensorActiveMap[%d]:%d", "updateSensorResult", "updateSensorResult",
                static_cast<int>(idAt(i)), statusAt(i));
  return 0;
}

// Searches the map backwards, from type code to sensor id; the first match wins and -1 means none.
// It takes mConfigMutex itself, so call it without holding that lock.
int32_t TolpRtParams::getsensorIdFromCamType(uint32_t camType) {
  {
    ReaderLock lock(mConfigMutex);
    for (const auto& [id, code] : mCamTypeSensorIdMap)
      if (code == camType) return static_cast<int32_t>(id);
  }
  TOLP_LOGE("can not found sensorId by camType:%d", static_cast<int>(camType));
  return -1;
}

// A camera with no stored record is no error: it yields true with type 0. Only a record without a
// work type yields false, which makes the callers stop.
bool TolpRtParams::frontCameraType(const WorkTypeLookup& camera, const char* fn, int32_t& camType) {
  camType = 0;
  if (!camera.stored) return true;
  if (!camera.workType) {
    TOLP_LOGE_FN(fn, "[FrontMC]:sensor_worktype_entry is null");
    return false;
  }
  camType = *camera.workType;
  return true;
}

void TolpRtParams::updateFoldMultiCamTag(NSCam::IMetadata* meta, bool stage) {
  if (!meta) {
    TOLP_LOGE("[FrontMC]: meta is nullptr");
    return;
  }
  const int32_t logicalId = m_logicalId;
  int32_t camType = 0;
  const WorkTypeLookup camera = workTypeOf(logicalId, __func__);
  if (!frontCameraType(camera, __func__, camType)) return;
  if (camera.stored) TOLP_LOGD("[FrontMC]:camType(%d), sensorId(%d)", camType, logicalId);

  const std::string app = eventText("APP_TYPE");
  TOLP_LOGD("[FrontMC]: curAppType:%s, m_logicalId:%d stage:%d", app.c_str(), logicalId, stage);
  // The app name must match in full here, while updateFrontMutliCamVseCrop compares only the
  // prefix.
  if (camType != SENSOR_WORK_TYPE_FRONTMULTICAMERA || app == kZeluCameraApp) {
    TOLP_LOGD("[FrontMC]: not fold multiCam AppType:%s, logicalId:%d, camType:%d", app.c_str(), logicalId, camType);
    return;
  }

  const int32_t m = getsensorIdFromCamType(kCamTypeMasterFront);
  const int32_t a = getsensorIdFromCamType(kCamTypeAuxMainFront);
  // Leaving here keeps both the tags and mLastPhysicalMasterId as they were.
  if (m < 0 || a < 0) {
    TOLP_LOG_RAW(::tolp::log::Level::Error, "[%s] [%s]  [FrontMC]: get error sensorId masterFront:%d, auxMainFront:%d",
                 __func__, __func__, m, a);
    return;
  }

  // Queried before the lock below, so that mConfigMutex is not held during the provider call.
  const int32_t deviceState = queryProviderParam(kProviderDeviceState, 0);
  TOLP_LOGD("[FrontMC]: curdevicestate:%d", deviceState);

  FoldDecision d;
  {
    // The input carries addresses of guarded maps, so the decision has to be made before this lock
    // goes; d is declared outside to outlive it.
    ReaderLock lock(mConfigMutex);
    FoldInput in;
    in.configuration = stage;
    in.deviceState = deviceState;
    in.configuredIds = guardedAddress(mConfigPhysicalId);
    in.masterFront = m;
    in.auxMainFront = a;
    in.lastMaster = mLastPhysicalMasterId;
    in.sensorActive = guardedAddress(m_sensorActiveMap);
    d = decideFoldMaster(in);
  }
  mLastPhysicalMasterId = d.lastMaster;

  // An unknown device state is only logged: the decided master and statuses are still written
  // below.
  if (d.unknownDeviceState) {
    if (stage)
      TOLP_LOG_RAW(::tolp::log::Level::Error, "[%s] [%s]  [FrontMC]: valid devicestate:%d", __func__, __func__,
                   deviceState);
    else
      TOLP_LOGE("[FrontMC]: valid devicestate:%d", deviceState);
  }
  if (d.writeSwitchState) meta::set<uint8_t>(meta, TAG_MASTER_SWITCH_STATE, 0);
  if (stage)
    TOLP_LOG_RAW(::tolp::log::Level::Debug, "[%s] [%s]  [FrontMC]: update physicalMasterId:%d mLastPhysicalMasterId:%d",
                 __func__, __func__, d.master, d.lastMaster);
  else
    TOLP_LOGD("[FrontMC]: update physicalMasterId:%d, mLastPhysicalMasterId:%d", d.master, d.lastMaster);

  meta::append<int32_t>(meta, TAG_PHYSICAL_MASTER_ID, &d.master, 1);
  // Sized for a full status list at two integers per sensor. n counts integers, not pairs, so two
  // sensors give n = 4 and only those four are appended.
  int32_t pairs[2 * std::tuple_size<decltype(d.status.items)>::value];
  size_t n = 0;
  for (const auto& [id, status] : d.status) {
    pairs[n++] = id;
    pairs[n++] = status;
    TOLP_LOGD("[FrontMC]: update sensorId:%d, Status:%d", id, status);
  }
  meta::append<int32_t>(meta, TAG_SENSOR_ACTIVE_STATUS, pairs, n);
}

}  // namespace tolp
