// SPDX-License-Identifier: Apache-2.0
// Configuration-time operations of the runtime parameter store (stages 3
// and 5). They run on the host's configuration thread; what they leave for
// requests and results is published under mConfigMutex or in atomics, and
// the lock is never held across the module, the provider, the event manager
// or the package policy.
#include <cutils/properties.h>
#include <mtkcam/module/ICameraDeviceModule.h>

#include "TolpAppIdentity.h"
#include "TolpCameraModule.h"
#include "TolpConfigRules.h"
#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpRtParams.h"
#include "TolpStreamRules.h"
#include "TolpTags.h"
#include "TolpUtils.h"

namespace tolp {

namespace {

// Member sensors of a camera as the camera-device module reports them;
// empty when the module is unavailable.
std::vector<uint32_t> memberSensorsOf(int32_t cameraId) {
  // The camera-device module can be absent, so the list may come back empty; callers take that as
  // "no member information", not as a failure.
  NSCam::ICameraDeviceModule* module = cameraDeviceModule();
  if (!module) return {};
  std::vector<uint32_t> ids;
  for (int32_t id : module->getSensorId(cameraId)) ids.push_back(static_cast<uint32_t>(id));
  return ids;
}

// Item 0 of a numeric entry read as a 32-bit integer, whatever its item type.
int32_t firstItemAsInt32(const NSCam::IMetadata* m, uint32_t tag) {
  // A null buffer reads as 0, which looks the same as a stored 0, so updateSessionParams tests for
  // the tag with meta::has before it calls this.
  return m ? m->entryFor(tag).itemAt(0, NSCam::Type2Type<int32_t>()) : 0;
}

}  // namespace

// The preset is both the starting value and the fallback: with no provider it comes back
// unchanged, otherwise the result is whatever getParameter left in value.
int32_t queryProviderParam(int32_t id, int32_t preset) {
  int32_t value = preset;
  if (auto provider = GetIZeluCameraProvider()) provider->getParameter(id, &value);
  return value;
}

// The result has three states that callers treat differently. A camera with no entry, or a null
// one, leaves stored false; an entry without the work type tag sets stored but leaves workType
// empty; otherwise both are set. The lock covers only the map lookup, so the metadata object
// itself must stay alive after the lock is released.
TolpRtParams::WorkTypeLookup TolpRtParams::workTypeOf(int32_t cameraId, const char* fn) const {
  WorkTypeLookup out;
  const NSCam::IMetadata* m = nullptr;
  {
    ReaderLock lock(mConfigMutex);
    auto it = mStaticMetaMap.find(cameraId);
    if (it == mStaticMetaMap.end()) return out;
    m = it->second;
  }
  if (!m) {
    TOLP_LOGE_FN(fn, "static metadata of camera %d is null", cameraId);
    return out;
  }
  out.stored = true;
  uint8_t type = 0;
  if (meta::tryGet<uint8_t>(m, ZELU_SENSOR_WORK_TYPE, type)) out.workType = type;
  return out;
}

// Margins and active size are copied under one reader lock, matching the single writer block in
// updateConfigInfoForAEAFRegion, so they belong to the same configuration. Check hasActiveSize
// before using activeSize, since a sensor may have no entry.
TolpRtParams::EisRegionGeometry TolpRtParams::eisRegionGeometry(int32_t sensorId) const {
  EisRegionGeometry g;
  ReaderLock lock(mConfigMutex);
  g.marginH = mEisMarginRatio[0];
  g.marginV = mEisMarginRatio[1];
  auto it = mSensorActiveSizeMap.find(sensorId);
  if (it != mSensorActiveSizeMap.end()) {
    g.hasActiveSize = true;
    g.activeSize = it->second;
  }
  return g;
}

void TolpRtParams::configSessionParamsOverride(ConfigParam& param) {
  // Stored before anything else because updateCaptureConfigInfo reads it back later in this call,
  // and the focal length and EXIF code reads it for results. The local copy keeps the rest of this
  // method on one value.
  m_logicalId = static_cast<int32_t>(param.logicalId);
  const int32_t logicalId = m_logicalId;
  mcam::StreamConfiguration* config = param.configPtr;
  NSCam::IMetadata* sessionParams = config ? &config->sessionParams : nullptr;

  std::vector<uint32_t> sensorIds = memberSensorsOf(logicalId);
  // With an empty member list the rebuild is skipped, and mCamTypeSensorIdMap keeps the codes of
  // the previous configuration.
  if (!sensorIds.empty()) getSensorIds(sensorIds, param.logicalId);

  const WorkTypeLookup camera = workTypeOf(logicalId, __func__);
  // A camera without stored metadata is no error here and goes on to the session steps. Stored
  // metadata without a work type ends the whole configuration, with the session parameters still
  // untouched.
  if (camera.stored) {
    if (!camera.workType) {
      TOLP_LOGE("[FrontMC]:sensor_worktype_entry is null");
      return;
    }
    TOLP_LOGV("[FrontMC]:camType(%d), sensorId(%d)", *camera.workType, logicalId);
    if (*camera.workType == SENSOR_WORK_TYPE_FRONTMULTICAMERA) {
      // Declared outside the config check so that a null configuration publishes an empty list,
      // replacing the ids left by the previous session.
      std::vector<int32_t> ids;
      if (!config) {
        TOLP_LOGE("[FrontMC]: configparam.configPtr  is nullptr");
      } else {
        ids = uniquePhysicalIds(config->streams);
        for (int32_t id : ids) TOLP_LOGD("[FrontMC]: mConfigPhysicalId is %d", id);
      }
      // The list is already complete at this point, so the writer lock is held just for the move.
      WriterLock lock(mConfigMutex);
      mConfigPhysicalId = std::move(ids);
    }
  }

  if (!config) {
    // The front multi-camera branch has said so already.
    if (!camera.workType || *camera.workType != SENSOR_WORK_TYPE_FRONTMULTICAMERA)
      TOLP_LOGE("configparam.configPtr is nullptr");
    return;
  }
  // From here on sessionParams is non-null and points into *config, so a tag written by one step
  // is visible to the later ones through either argument.
  updateFoldMultiCamTag(sessionParams, true);
  updateCaptureSessionInfo(sessionParams);
  updateCaptureConfigInfo(*config, sensorIds);
  updateSessionParams(sessionParams);
  updateEisEnable(sessionParams);
  set3rdAppPipReserveMode(sessionParams, 0);
  updateStreamUsecase(config);
  updateConfigInfoForAEAFRegion(config, sensorIds);
}

// The list is taken by value: the configuration hands over its own copy.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void TolpRtParams::getSensorIds(std::vector<uint32_t> sensorIds, uint8_t logicalId) {
  // The new map is built aside and swapped in whole at the end, so readers see either the old
  // codes or the new ones. If the logical camera has no stored metadata, the map that is published
  // is empty.
  std::map<uint32_t, uint32_t> codes;
  bool logicalStored = false;
  {
    // Released before the loop because workTypeOf takes mConfigMutex itself; keeping it here would
    // lock the mutex twice on one thread.
    ReaderLock lock(mConfigMutex);
    logicalStored = mStaticMetaMap.count(logicalId) != 0;
  }
  if (logicalStored) {
    for (uint32_t id : sensorIds) {
      const WorkTypeLookup sensor = workTypeOf(static_cast<int32_t>(id), __func__);
      // A sensor without stored metadata gets no entry at all, while one that has metadata but no
      // work type still gets the code that camTypeCode gives for an empty value.
      if (!sensor.stored) continue;
      if (!sensor.workType) TOLP_LOGD("sensor_worktype_entry is null");
      codes.emplace(id, camTypeCode(sensor.workType));  // an id seen twice keeps its first code
    }
  }
  WriterLock lock(mConfigMutex);
  mCamTypeSensorIdMap = std::move(codes);
}

void TolpRtParams::updateSessionParams(NSCam::IMetadata* sessionParams) {
  mSensorSwitchState = false;

  // The default of 0 is written just when the tag is absent, so a mode chosen by the application
  // survives. This comes before bokehSessionId, which therefore reads parameters that already hold
  // the tag.
  if (!meta::has(sessionParams, MTK_CONTROL_EXTENDED_SCENE_MODE)) {
    TOLP_LOGD("config update MTK_CONTROL_EXTENDED_SCENE_MODE");
    meta::set<uint8_t>(sessionParams, MTK_CONTROL_EXTENDED_SCENE_MODE, 0);
  } else {
    TOLP_LOGD("ExtendSceneMode is %d", firstItemAsInt32(sessionParams, MTK_CONTROL_EXTENDED_SCENE_MODE));
  }

  mBokehSessionId = bokehSessionId(sessionParams);
  const int32_t appType = queryProviderParam(kProviderAppType, 0);
  TOLP_LOGD("mBokehSessionId is %d AppType:%d", mBokehSessionId.load(), appType);

  // A session that does not say keeps the previous session's answer.
  if (meta::has(sessionParams, TAG_SECURE_CAMERA))
    mIsSecureCamera = firstItemAsInt32(sessionParams, TAG_SECURE_CAMERA) != 0;
  // Read once into a local so that the strategy and the log line below describe the same state.
  const bool secure = mIsSecureCamera;
  const int32_t forceMtkFd = property_get_int32("vendor.debug.camera.usemtkfd", 0);
  const uint8_t strategy = faceDetectStrategy(secure, forceMtkFd);
  meta::append<uint8_t>(sessionParams, MTK_FACE_FEATURE_DETECT_STRATEGY, &strategy, 1);
  TOLP_LOGD("update MTK_FACE_FEATURE_DETECT_STRATEGY %d isSecureCamera %d isForceUseMTKFD %d", strategy, secure,
            forceMtkFd);

  int32_t uiMode = 0;
  // The tag is only ever switched on here; in other modes, or with no mode given, whatever the
  // session already holds is left alone.
  if (meta::tryGet<int32_t>(sessionParams, TAG_CURRENT_UI_MODE, uiMode) && aiShutterMode(uiMode)) {
    meta::set<uint8_t>(sessionParams, TAG_AI_SHUTTER_ENABLE, 1);
    TOLP_LOGD("enable ai shutter");
  }
}

void TolpRtParams::updateCaptureSessionInfo(NSCam::IMetadata* sessionParams) {
  const std::string app = eventText("APP_TYPE");
  // The rule is 19 unless the debug property overrides it, and it reaches the session only for
  // packages the policy accepts.
  const int64_t rule = property_get_int64("vendor.debug.callbackRule", 19);
  if (packagePolicy()->isenableCallBackRulePkg(app)) meta::set<int64_t>(sessionParams, TAG_CALLBACK_RULE, rule);
}

// The member-sensor list comes by value, as configuration hands it to every
// stream step; this one does not use it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void TolpRtParams::updateCaptureConfigInfo(mcam::StreamConfiguration& config, std::vector<uint32_t> /*sensorIds*/) {
  NSCam::IMetadata* session = &config.sessionParams;
  const std::string name = eventText("APP_NAME");
  const std::string app = eventText("APP_TYPE");
  // This pass is skipped for kZeluCameraApp, but the square high-frame-rate check after it runs
  // for every application.
  if (app != kZeluCameraApp) {
    std::optional<WorkTypeLookup> camera;  // looked up once, when a stream first needs it
    const int32_t logicalId = m_logicalId;
    for (const mcam::Stream& s : config.streams) {
      // Such narrow streams take the messaging hint without consulting the camera's work type: a
      // 640x480 stream stops here, while a 1280x720 stream of the same application goes on to the
      // general rule.
      if (name == "Whatsapp" && s.width <= 640) {
        meta::setAll<int32_t>(session, TAG_CAPTURE_CONFIG_INFO, messagingAppCaptureHint(s.width, s.height));
        continue;
      }
      if (!camera) camera = workTypeOf(logicalId, __func__);
      // A camera with stored metadata must be a master or front multi-camera to get the general
      // hint; one without stored metadata is not filtered. A missing work type leaves the method,
      // so the square check below is skipped too.
      if (camera->stored) {
        if (!camera->workType) {
          TOLP_LOGE("sensor_worktype_entry is null");
          return;
        }
        TOLP_LOGD("camType(%d), sensorId(%d)", *camera->workType, logicalId);
        if (*camera->workType != SENSOR_WORK_TYPE_MASTER && *camera->workType != SENSOR_WORK_TYPE_FRONTMULTICAMERA)
          continue;
      }
      if (auto hint = generalCaptureHint(s.width, s.height))
        meta::setAll<int32_t>(session, TAG_CAPTURE_CONFIG_INFO, *hint);
    }
  }

  // Index 1 of the range is its upper bound, so a range of 30 to 120 gives 120, and a missing
  // range gives 0.
  const int32_t maxFps = meta::get<int32_t>(session, MTK_CONTROL_AE_TARGET_FPS_RANGE, 0, 1);
  const int32_t mode = meta::get<int32_t>(session, TAG_CURRENT_UI_MODE, -1);
  // Kept optional so that squareHfrRule can tell an absent selector from one that is present with
  // the value 0.
  std::optional<int32_t> selector;
  int32_t value = 0;
  if (meta::tryGet<int32_t>(session, TAG_CAPTURE_CONFIG_SELECTOR, value)) selector = value;
  if (!squareHfrRule(selector, maxFps, mode)) return;
  for (const mcam::Stream& s : config.streams)
    if (s.width == 1080 && s.height == 1080)
      meta::setAll<int32_t>(session, TAG_CAPTURE_CONFIG_INFO, squareHfrCaptureHint());
}

void TolpRtParams::updateEisEnable(NSCam::IMetadata* sessionParams) {
  applyPlatformEisRule(sessionParams, eventText("APP_TYPE"), __func__, "3rd disable platform eis");
}

void TolpRtParams::set3rdAppPipReserveMode(NSCam::IMetadata* sessionParams, int32_t /*unused*/) {
  const std::string name = eventText("APP_NAME");
  // For packages the policy does not list, the session is left as it is; the mode is not reset to
  // 0.
  if (!packagePolicy()->ispipRawResourceChangePkg(name)) return;
  meta::set<int32_t>(sessionParams, MTK_STREAMING_FEATURE_PIP_RESERVE_MODE, 1);
  TOLP_LOGD("set MTK_STREAMING_FEATURE_PIP_RESERVE_MODE for app %s", name.c_str());
}

void TolpRtParams::updateStreamUsecase(mcam::StreamConfiguration* config) {
  if (config) applyHfrUsecaseRule(*config, __func__);
}

void TolpRtParams::updateConfigInfoForAEAFRegion(mcam::StreamConfiguration* config, std::vector<uint32_t>& sensorIds) {
  const std::optional<EisMargins> margins = eisMarginRatio(config ? &config->sessionParams : nullptr);
  // Sizes are collected first so that reading metadata and logging stay outside the writer lock.
  // When there are no margins, none are collected.
  std::vector<std::pair<int32_t, NSCam::MSize>> sizes;
  if (margins) {
    for (uint32_t sensor : sensorIds) {
      const int32_t id = static_cast<int32_t>(sensor);
      const NSCam::IMetadata* m = staticMetaOf(id);
      NSCam::MRect active;
      // A sensor without an active array region adds nothing, so unless an earlier configuration
      // stored its size, eisRegionGeometry reports none for it.
      if (!meta::tryGet<NSCam::MRect>(m, TAG_SENSOR_ACTIVE_ARRAY_REGION, active)) continue;
      sizes.emplace_back(id, active.s);
      TOLP_LOGD("sensorID %d active size(%d, %d, %d, %d)", id, active.p.x, active.p.y, active.s.w, active.s.h);
    }
  }
  // Without usable margins the defaults are published, so those of the previous session do not
  // linger. Sizes already in the map are not removed.
  const EisMargins m = margins.value_or(EisMargins{});
  {
    // Margins and sizes change together: a request sees the old pair or the new.
    WriterLock lock(mConfigMutex);
    mEisMarginRatio[0] = m.horizontal;
    mEisMarginRatio[1] = m.vertical;
    for (const auto& [id, size] : sizes) mSensorActiveSizeMap.emplace(id, size);  // the first size stays
  }
  mWarnedEisMargins = kNoMarginWarning;  // unusable new margins are warned about again
  TOLP_LOGD("eis margin ratio = (%1f, %1f)", m.horizontal, m.vertical);
}

// The user size is both input and output. It is first limited by frame rate, then, if the provider
// asks for it, raised towards the sensor size, so the second step works on the first one's result
// and has the last word.
void TolpRtParams::updateP1Size(const void* p1Meta, int32_t sensorWidth, int32_t sensorHeight, int32_t* userWidth,
                                int32_t* userHeight) {
  if (!userWidth || !userHeight) {
    TOLP_LOGE("P1 user size pointer is null");
    return;
  }
  // The cast is unchecked: callers must pass a pointer to NSCam::IMetadata.
  const auto* p1 = static_cast<const NSCam::IMetadata*>(p1Meta);
  const int32_t maxFps = meta::get<int32_t>(p1, MTK_CONTROL_AE_TARGET_FPS_RANGE, 0, 1);

  const int32_t h = *userHeight;
  const P1Size limited = limitP1To4K(maxFps, sensorWidth, sensorHeight, *userWidth, h);
  if (limited.changed) {
    *userWidth = limited.width;
    *userHeight = limited.height;
    TOLP_LOGD("force update P1F04KSize from (%dx%d) to (%dx%d), sensorsize(%dx%d)", sensorWidth, h, limited.width,
              limited.height, sensorWidth, sensorHeight);
  }

  // The provider is asked on every call, and any answer but 1, including the preset 0 when there
  // is no provider, leaves the size from the first step in place.
  if (queryProviderParam(kProviderFullSensorP1, 0) != 1) return;
  const P1Size raised = raiseP1ToSensor(sensorWidth, sensorHeight, *userWidth, *userHeight);
  *userWidth = raised.width;
  *userHeight = raised.height;
  TOLP_LOGD("change user_w:%d user_h:%d width:%d height:%d", *userWidth, *userHeight, sensorWidth, sensorHeight);
}

}  // namespace tolp
