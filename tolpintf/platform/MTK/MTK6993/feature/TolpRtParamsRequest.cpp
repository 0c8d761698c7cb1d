// SPDX-License-Identifier: Apache-2.0
// Per-request operations of the runtime parameter store: the request pass of
// stage 7 (scene mode, app policies, tuning policy, event-manager values,
// frame-rate caps, SFR level, regions) and the front multi-camera crop of
// stage 11. Requests come on several host threads: what configuration
// writes is read under mConfigMutex, single values are atomics, and no lock
// is held while the event manager, a binder service or the tuning policy runs.
#include <mcam/CaptureRequest.h>
#include <mtkcam/utils/hw/ATMsEventMgr.h>

#include <cstring>
#include <exception>
#include <vector>

#include "TolpAppIdentity.h"
#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpRequestRules.h"
#include "TolpRtParams.h"
#include "TolpStreamRules.h"
#include "TolpTags.h"
#include "TolpUtils.h"

namespace tolp {

namespace {

using NSCam::ATMsEventMgr;
using NSCam::IMetadata;

constexpr const char* kRequestFn = "updateRequestMetaNQF";
constexpr const char* kRegionFn = "translateRegionOnRequestMeta";

// What the frame-rate limit hint says when the provider's limit capped a
// third-party app's range.
constexpr int32_t kAppFpsLimitHint = 43;

void storeEvent(const char* key, int32_t value) { ATMsEventMgr::getInstance().store(key, std::to_string(value)); }

// The maker's camera app and its variants ("zeluCamera2") share the first
// ten characters.
bool isMakerCameraApp(const std::string& app) {
  return app.compare(0, std::strlen(kZeluCameraApp), kZeluCameraApp) == 0;
}

// One integer parameter of the maker's camera provider into `value`, which
// keeps its preset when the provider is absent or does not answer. The
// provider is the maker's code: whatever it throws stays here.
void queryProvider(const char* fn, int32_t id, int32_t& value) {
  try {
    value = queryProviderParam(id, value);
  } catch (const std::exception& e) {
    TOLP_LOGE_FN(fn, "camera provider query %d failed: %s", id, e.what());
  } catch (...) {
    TOLP_LOGE_FN(fn, "camera provider query %d failed", id);
  }
}

bool readFpsRange(const IMetadata* meta, FpsRange& range) {
  if (!meta::has(meta, MTK_CONTROL_AE_TARGET_FPS_RANGE)) return false;
  range.min = meta::get<int32_t>(meta, MTK_CONTROL_AE_TARGET_FPS_RANGE, 0, 0);
  range.max = meta::get<int32_t>(meta, MTK_CONTROL_AE_TARGET_FPS_RANGE, 0, 1);
  return true;
}

void writeFpsRange(IMetadata* meta, FpsRange range) {
  const int32_t items[2] = {range.min, range.max};
  meta::setAll(meta, MTK_CONTROL_AE_TARGET_FPS_RANGE, items, 2);
}

uint64_t marginBits(float mx, float my) {
  uint32_t a, b;
  std::memcpy(&a, &mx, sizeof a);
  std::memcpy(&b, &my, sizeof b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

}  // namespace

void TolpRtParams::updateRequestMetaNQF(IMetadata* meta, uint32_t frameNo, int camId) {
  if (!meta) {
    TOLP_LOGE("request metadata is null");
    return;
  }
  // Requests that do not name an extended scene mode get the plain one.
  if (!meta::has(meta, MTK_CONTROL_EXTENDED_SCENE_MODE)) {
    TOLP_LOGD("request update MTK_CONTROL_EXTENDED_SCENE_MODE");
    meta::set<uint8_t>(meta, MTK_CONTROL_EXTENDED_SCENE_MODE, 0);
  }
  // The foreground app's policies first, then the tuning policy, which may
  // rewrite what they set.
  update3rdpartyAppControlMeta(meta, frameNo);
  if (mTuningSelector || mAETuningSelector) updateTuningKeyWithJson(meta, frameNo, -1, camId);

  // Values that other camera components read from the event manager.
  int32_t deblur = 1;
  queryProvider(__func__, kProviderDeblur, deblur);
  storeEvent("ZELU_DEBLUR", deblur);
  storeEvent("EIS_MODE", meta::get<int32_t>(meta, TAG_EIS_MODE, -1));
  storeEvent("IC_RATIO", icRatio(meta::get<int32_t>(meta, TAG_IC_RATIO_INFO, -1),
                                 meta::get<int32_t>(meta, TAG_IC_RATIO_ENABLE, -1)));

  // Anti-banding caps on the frame-rate range, and the usage report when the
  // maximum frame rate changes.
  int32_t maxFps = 0;
  FpsRange range;
  if (!readFpsRange(meta, range)) {
    // One line: in a call over several lines gcc and clang see different __LINE__s.
    static constexpr char kNoRange[] = "MTK_CONTROL_AE_TARGET_FPS_RANGE is Null!!! ";
    TOLP_LOG_RAW(::tolp::log::Level::Debug, "[%s] [%s:%d] %s", __func__, __func__, __LINE__, kNoRange);
  } else {
    // Read one after the other, as the two rules run.
    const bool cap25 = eventText("maxFps_25fps") == "TRUE";
    const bool cap100 = eventText("maxFps_100fps") == "TRUE";
    const AntiBanding caps = antiBandingCaps(range, cap25, cap100);
    if (caps.rule25 == AntiBanding::Rule25::Applied)
      TOLP_LOG_RAW(::tolp::log::Level::Debug, "[%s] zelu ae deband reset maxFps:25fps\n", __func__);
    else if (caps.rule25 == AntiBanding::Rule25::Refused)
      TOLP_LOG_RAW(::tolp::log::Level::Info,
                   "[%s] zelu ae deband reset maxFps failed, because of curFpsMax < tarFpsMax: %d/%d\n", __func__,
                   range.max, 25);
    if (caps.applied100)
      TOLP_LOG_RAW(::tolp::log::Level::Debug, "[%s] zelu ae deband reset maxFps and minFps: both 100fps\n", __func__);
    if (caps.rewrite()) writeFpsRange(meta, caps.range);
    maxFps = caps.range.max;
    reportMaxFps(maxFps);
  }
  // The maximum that went out (0 without a range), for the event manager.
  storeEvent("MTK_FPS", maxFps);
  TOLP_LOGD("MTK_MULTI_CAM_FEATURE_MODE is %d", meta::get<int32_t>(meta, MTK_MULTI_CAM_FEATURE_MODE, -1));

  // The SFR level, on every request.
  std::vector<float> source;
  const bool hasSource = meta::has(meta, TAG_SFR_LEVEL_SOURCE);
  if (hasSource) source = meta::getAll<float>(meta, TAG_SFR_LEVEL_SOURCE);
  meta::set<int32_t>(meta, TAG_SFR_LEVEL, sfrLevel(mSFRData.mSFRDataEnable, hasSource ? &source : nullptr));

  // AF and AE regions into the EIS-cropped area of the sensor.
  translateRegionOnRequestMeta(meta, camId);
}

void TolpRtParams::reportMaxFps(int32_t maxFps) {
  const auto qcode = eventService();
  if (!qcode) {
    TOLP_LOGD_FN(kRequestFn, "Failed to get QCode service");
    return;
  }
  // Requests of several threads meet here: only the one that moves the last
  // maximum on reports that change.
  int32_t last = mLastMaxFps.load();
  MaxFpsReport report;
  do {
    report = maxFpsReport(last, maxFps, true);
    if (report.newLastMax == last) return;
  } while (!mLastMaxFps.compare_exchange_weak(last, report.newLastMax));
  if (!report.payload) return;
  TOLP_LOGD_FN(kRequestFn, "track event N87|10001 : %s", report.payload->c_str());
  try {
    (void)qcode->trackEvent("N87", "N87|10001", *report.payload);
  } catch (const std::exception& e) {
    TOLP_LOGE_FN(kRequestFn, "event report failed: %s", e.what());
  } catch (...) {
    TOLP_LOGE_FN(kRequestFn, "event report failed");
  }
}

void TolpRtParams::update3rdpartyAppControlMeta(IMetadata* meta, uint32_t /*frameNo*/) {
  if (!meta) {
    TOLP_LOGE("request metadata is null");
    return;
  }
  const std::string app = eventText("APP_TYPE");

  FpsRange range;
  const bool hasRange = readFpsRange(meta, range);
  if (!hasRange)
    TOLP_LOGE("can not get MTK_CONTROL_AE_TARGET_FPS_RANGE");
  else
    TOLP_LOGV("get MTK_CONTROL_AE_TARGET_FPS_RANGE minFps: %d, maxFps: %d", range.min, range.max);

  if (!packagePolicy()->islimitBroadcastAppFpsConfigPkg(app)) {
    int32_t limit = 0;
    queryProvider(__func__, kProviderFpsLimit, limit);
    const AppFpsLimit applied = appFpsLimit(hasRange ? range.max : 0, limit);
    if (applied.range) writeFpsRange(meta, *applied.range);
    if (applied.writeHint) meta::set<int32_t>(meta, TAG_APP_FPS_LIMIT_HINT, kAppFpsLimitHint);
    TOLP_LOGV("after limit minFps: %d, maxFps: %d", meta::get<int32_t>(meta, MTK_CONTROL_AE_TARGET_FPS_RANGE, 0, 0),
              meta::get<int32_t>(meta, MTK_CONTROL_AE_TARGET_FPS_RANGE, 0, 1));
  }

  if (packagePolicy()->isenableFdFullModePkg(app)) {
    meta::set<uint8_t>(meta, ANDROID_STATISTICS_FACE_DETECT_MODE, 2);
    TOLP_LOGD("3rd party open FD");
  }
  applyPlatformEisRule(meta, app, __func__, "3rd party disable platform eis");
  if (packagePolicy()->isEnablePlatformOisFor3rdParty(app)) {
    meta::set<uint8_t>(meta, ANDROID_LENS_OPTICAL_STABILIZATION_MODE, 1);
    TOLP_LOGD("3rd party enable platform ois");
  }
}

void TolpRtParams::updateTuningKeyWithJson(IMetadata* meta, uint32_t frameNo, int cameraId, int camId) {
  if (!mTuningSelector) {
    TOLP_LOGE("mTuningSelector is null");
    return;
  }
  if (!meta) return;
  if (meta::get<int32_t>(meta, TAG_TUNING_POLICY_SKIP, 0) == 1 && mTuningSelectorEnable == 1) return;

  int32_t providerValue = 0;
  queryProvider(__func__, kProviderAppType, providerValue);

  mcam::CaptureRequest record;
  record.settings = *meta;
  if (!mApplyTuningPolicy) return;
  const int32_t mode = cameraId == 2 ? 3 : 0;
  const int32_t camIdNotOne = camId != 1 ? 1 : 0;
  // The policy is the maker's library: what it throws leaves the request as
  // it was.
  try {
    (void)mApplyTuningPolicy(&record, mode, camIdNotOne, providerValue);
  } catch (const std::exception& e) {
    TOLP_LOGE("request(%u) tuning policy failed: %s", frameNo, e.what());
    return;
  } catch (...) {
    TOLP_LOGE("request(%u) tuning policy failed", frameNo);
    return;
  }
  *meta = std::move(record.settings);
  TOLP_LOGD("request(%d) apply platform tuning", static_cast<int>(frameNo));
}

void TolpRtParams::translateRegionOnRequestMeta(IMetadata* meta, int sensorId) {
  if (!meta::has(meta, ANDROID_CONTROL_AF_REGIONS) && !meta::has(meta, ANDROID_CONTROL_AE_REGIONS)) return;
  const EisRegionGeometry g = eisRegionGeometry(sensorId);
  if (g.marginH == 0.0f && g.marginV == 0.0f) return;  // no EIS crop
  if (!regionMarginsUsable(g.marginH, g.marginV)) {
    // A ratio of 1 or more, a negative or a NaN one would collapse, mirror
    // or push the regions off the array.
    const uint64_t bits = marginBits(g.marginH, g.marginV);
    if (mWarnedEisMargins.exchange(bits) != bits)
      TOLP_LOGW("eis margin ratio (%f, %f) out of range, AE/AF regions left unchanged", g.marginH, g.marginV);
    return;
  }
  translateRegionTag(meta, ANDROID_CONTROL_AF_REGIONS, g);
  translateRegionTag(meta, ANDROID_CONTROL_AE_REGIONS, g);
}

void TolpRtParams::translateRegionTag(IMetadata* meta, uint32_t tag, const EisRegionGeometry& g) {
  if (!g.hasActiveSize) return;
  StackFirst<int32_t, size_t{8} * 5> room;  // a request names a few regions
  int32_t* list = nullptr;
  size_t n = 0;
  {
    // The view goes before the write, which would otherwise copy the table.
    const meta::Items<int32_t> items = meta::items<int32_t>(meta, tag);
    n = regionListSize(items.size());
    list = room.take(n);
    for (size_t i = 0; i < n; ++i) list[i] = i < items.size() ? items[i] : 0;
  }
  if (!mapRegionsInPlace(list, n, g.marginH, g.marginV, g.activeSize)) return;
  meta::setAll(meta, tag, list, n);
  for (size_t i = 0; i + 5 <= n; i += 5) {
    const int32_t* r = list + i;
    TOLP_LOGD_FN(kRegionFn, "update AE/AF region to (%d %d %d %d %d), percent = (%f, %f)", r[0], r[1], r[2], r[3], r[4],
                 g.marginH, g.marginV);
  }
}

void TolpRtParams::updateFrontMutliCamVseCrop(vseParam* vse, IMetadata* app, IMetadata* hal, uint32_t frameNo,
                                              int cameraId) {
  if (!vse || !app || !hal) {
    TOLP_LOGE("[FrontMC]: meta is nullptr");
    return;
  }
  const int32_t logicalId = m_logicalId.load();
  int32_t camType = 0;
  const WorkTypeLookup camera = workTypeOf(logicalId, __func__);
  if (!frontCameraType(camera, __func__, camType)) return;
  if (camera.stored) TOLP_LOGD("[FrontMC]:camType: %d, logicalId: %d", camType, logicalId);
  const std::string appType = eventText("APP_TYPE");
  if (cameraId != 0 || camType != SENSOR_WORK_TYPE_FRONTMULTICAMERA || isMakerCameraApp(appType)) return;

  int32_t sensorId = 0;
  float ratio = 0;
  if (!meta::tryGet<int32_t>(hal, TAG_HAL_SENSOR_ID, sensorId) ||
      !meta::tryGet<float>(app, ANDROID_CONTROL_ZOOM_RATIO, ratio))
    return;
  TOLP_LOGD("[FrontMC]:frameNo:%d, check get cameraId: %d, check get userRatio: %.2f", static_cast<int>(frameNo),
            sensorId, ratio);

  int32_t p1[5];
  for (size_t i = 0; i < 5; ++i) p1[i] = static_cast<int32_t>(meta::get<int64_t>(hal, TAG_P1_CROP, 0, i));
  meta::NewEntry<float> crops(TAG_STREAM_CROP_REGIONS);
  for (const auto& [streamId, size] : vse->streamSizes) {
    TOLP_LOGD("[FrontMC]:frameNo:%d, p1Crop:(%d,%d,%d,%d,%d)", static_cast<int>(frameNo), p1[0], p1[1], p1[2], p1[3],
              p1[4]);
    if (p1[3] == 0 || p1[4] == 0) return;  // no usable sensor crop: the old list stays
    const auto crop = frontZoomCrop(p1[1], p1[2], p1[3], p1[4], ratio, size);
    if (!crop) continue;
    if (crop->fitted)
      TOLP_LOGV("[FrontMC]:targetAspectRatio:%.2f, currentAspectRatio:%.2f", crop->targetAspect, crop->currentAspect);
    for (float item : {static_cast<float>(streamId), crop->x, crop->y, crop->w, crop->h}) crops.add(item);
    TOLP_LOGD("[FrontMC]:[streamID:0x%x]frameNo:%d, after center crop with ratio %.2f: (%.2f,%.2f,%.2f,%.2f)",
              static_cast<unsigned>(streamId), static_cast<int>(frameNo), ratio, crop->x, crop->y, crop->w, crop->h);
  }
  crops.storeIn(app);
}

}  // namespace tolp
