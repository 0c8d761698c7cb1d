// SPDX-License-Identifier: Apache-2.0
// Per-result operations of the runtime parameter store (stage 9): frame
// tracking, the maker's result values and face feedback. The sensor
// calibration data is in TolpRtParamsSensor.cpp.
//
// Runs on the host's results threads, several at once. Frame tracking holds
// mFrameStatesMutex; the rest runs unlocked except for the short sections
// under mResultStateMutex. No lock is held across a platform call.
#include <mtkcam/fd/IFDContainer.h>
#include <mtkcam/feature/eis/EISDebugCache.h>
#include <preisp/PreISPUtil.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpResultRules.h"
#include "TolpRtParams.h"
#include "TolpTags.h"

namespace tolp {

namespace {

using NSCam::IMetadata;

constexpr int32_t kFdContainerOption = 1;
// The check starts with this frame itself, as the comparison in gc1Test includes it.
constexpr uint32_t kGc1FirstFrame = 61;
constexpr size_t kEisFrameDebugBytes = 2160;
constexpr size_t kEisVideoDebugBytes = 44;
constexpr uint64_t kDropWarningEvery = 100;
// updateResultMeta reads the struct as raw bytes: 0 to 2159 for the frame part and 2160 to 2203
// for the video part. A struct under 2204 bytes would be read past its end, so the build stops
// instead.
static_assert(sizeof(NSCam::Feature::DebugInfo) >= kEisFrameDebugBytes + kEisVideoDebugBytes);
// Face records are also read by byte offset, so the platform's type must be at least as large as
// the range the rules cover.
static_assert(sizeof(NSCam::FDRecord) >= result::kFaceRecordBytes);

// The sensor that produced a frame, from its accumulated HAL metadata.
int32_t masterIdOf(const IMetadata* hal) {
  // Read in place: an id's few digits fit the string's own room.
  const meta::Items<uint8_t> digits = meta::items<uint8_t>(hal, MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID);
  if (digits.empty()) {
    TOLP_LOGD_FN("updateLastPartialMeta", "MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID is null");
    return meta::get<int32_t>(hal, TAG_HAL_SENSOR_ID, -1);
  }
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) text.push_back(static_cast<char>(digits[i]));
  const std::optional<int32_t> id = result::parseSensorIdText(text);
  if (!id) {
    TOLP_LOGD_FN("updateLastPartialMeta", "MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID \"%s\" is not a sensor id",
                 text.c_str());
    return -1;
  }
  return *id;
}

// The pre-ISP GC1 check of results after frame 60, and its verdict.
void gc1Test(uint32_t frameNo, IMetadata* app, const char* fn) {
  if (frameNo >= kGc1FirstFrame) {
    if (PreISPUtil* util = PreISPUtil::getInstance()) util->ABPTestForGC1(app);
  }
  // The verdict is looked up for early frames too, and it is just logged: a missing one changes
  // nothing in the result.
  int32_t verdict = 0;
  if (meta::tryGet<int32_t>(app, ZELU_FEEDBACK_GC1CRCTOOLINGTEST, verdict))
    TOLP_LOGD_FN(fn, "query gc1crResult test:%d --- ZeluParameterUpdater", verdict);
  else
    TOLP_LOGD_FN(fn, "ZELU_FEEDBACK_GC1CRCTOOLINGTEST is null --- ZeluParameterUpdater");
}

constexpr const char* kRegionFn = "updateResultRegion";

// The standard face rectangles as the maker's feedback list (left, top,
// width, height per face).
void feedbackFaceRectangles(int frame, IMetadata* app) {
  meta::NewEntry<int32_t> values(TAG_FEEDBACK_FACE_RECTANGLES);
  {
    // Read in place; the view goes before the write, which would otherwise
    // copy the result's table.
    const meta::Items<NSCam::MRect> rects = meta::items<NSCam::MRect>(app, ANDROID_STATISTICS_FACE_RECTANGLES);
    if (rects.empty()) {
      TOLP_LOGD_FN(kRegionFn, "No available face rectangles for frameNo[%d]", frame);
      return;
    }
    for (size_t i = 0; i < rects.size(); ++i) {
      const NSCam::MRect r = rects[i];
      for (int32_t v : {r.p.x, r.p.y, r.s.w, r.s.h}) values.add(v);
      TOLP_LOGD_FN(kRegionFn, "update frameNo[%d], feedback face rectangles[%x]:(%d, %d, %d, %d)", frame,
                   static_cast<unsigned>(i), r.p.x, r.p.y, r.s.w, r.s.h);
    }
  }
  values.storeIn(app);
}

// The standard face landmarks, in whole groups of six (a partial group at
// the end is left out).
void feedbackFaceLandmarks(int frame, IMetadata* app) {
  meta::NewEntry<int32_t> values(TAG_FEEDBACK_FACE_LANDMARKS);
  {
    const meta::Items<int32_t> landmarks = meta::items<int32_t>(app, ANDROID_STATISTICS_FACE_LANDMARKS);
    if (landmarks.empty()) {
      TOLP_LOGD_FN(kRegionFn, "No available face landmarks for frameNo[%d]", frame);
      return;
    }
    for (size_t g = 0; g < landmarks.size() / 6; ++g) {
      int32_t l[6];
      for (size_t k = 0; k < 6; ++k) {
        l[k] = landmarks[g * 6 + k];
        values.add(l[k]);
      }
      TOLP_LOGD_FN(kRegionFn, "update frameNo[%d], feedback face landmarks[%x]:(%d, %d, %d, %d, %d, %d)", frame,
                   static_cast<unsigned>(g), l[0], l[1], l[2], l[3], l[4], l[5]);
    }
  }
  values.storeIn(app);
}

// The latest face-detection record's faces, which replace the rectangles
// of the standard tags when there are any.
void feedbackFaceDetection(int frame, IMetadata* app) {
  const std::shared_ptr<NSCam::IFDContainer> container =
      NSCam::IFDContainer::createInstance(result::kPlatformUser, kFdContainerOption);
  if (!container) {
    TOLP_LOGE_FN(kRegionFn, "frameNo[%d] no face-detection container", frame);
    return;
  }
  const std::vector<NSCam::FDRecord*> records = container->queryLock();
  // Hand the list back on every path, exceptions included.
  struct Unlock {
    NSCam::IFDContainer& c;
    const std::vector<NSCam::FDRecord*>& r;
    ~Unlock() {
      try {
        c.queryUnlock(r);
      } catch (...) {
        TOLP_LOGE_FN(kRegionFn, "face-detection container failed to unlock");
      }
    }
  } unlock{*container, records};
  if (records.empty()) {
    TOLP_LOGD_FN(kRegionFn, "FD size:%lu", static_cast<unsigned long>(records.size()));
    return;
  }
  const auto* record = reinterpret_cast<const uint8_t*>(records.back());
  if (!record) {
    TOLP_LOGW_FN(kRegionFn, "fdData is not found");
    return;
  }
  TOLP_LOGD_FN(kRegionFn, "Number_of_faces:%d", record[1]);
  const int faces = result::feedbackFaceCount(record);
  meta::NewEntry<int32_t> rectValues(TAG_FEEDBACK_FACE_RECTANGLES), infoValues(TAG_FEEDBACK_FACE_INFO);
  for (int i = 0; i < faces; ++i) {
    const auto rect = result::faceRect(record, i);
    for (int32_t v : rect) rectValues.add(v);
    for (int32_t v : result::faceInfoRow(record, i)) infoValues.add(v);
    TOLP_LOGD_FN(kRegionFn, "update feedback face rectangles[%x]:(%d, %d, %d, %d)", static_cast<unsigned>(i), rect[0],
                 rect[1], rect[2], rect[3]);
  }
  rectValues.storeIn(app);
  infoValues.storeIn(app);
}

}  // namespace

void TolpRtParams::resultZRCOverride(ResultParam& param) {
  const uint32_t frameNo = param.frameNo;
  // The host's 8-bit camera id is signed: -1 names the logical camera.
  const int32_t camId = param.camId;  // NOLINT(bugprone-signed-char-misuse)
  const auto* appInfo = static_cast<const ResultMetaInfo*>(param.appMetaInfo);
  const ResultMetaInfo* halInfo = param.halMetaInfo;
  if (!appInfo) TOLP_LOGE("frameNo %u appMetaInfo is nullptr", frameNo);
  if (!halInfo) TOLP_LOGE("frameNo %u halMetaInfo is nullptr", frameNo);
  IMetadata* app = appInfo ? appInfo->pMetadata : nullptr;
  IMetadata* hal = halInfo ? halInfo->pMetadata : nullptr;
  {
    MutexLock lock(mFrameStatesMutex);
    auto [it, started] = frameRecordLocked(frameNo);
    ReqInfo& info = it->second;
    if (started) info.arrival = ++mFrameArrivals;
    FrameMetadata& frame = cameraRecordLocked(info, camId);
    if (app) {
      accumulateTracked(*frame.appMeta, *app, false);
      info.isLastApp = appInfo->isLast;
    }
    if (hal) {
      accumulateTracked(*frame.halMeta, *hal, true);
      info.isLastHal = halInfo->isLast;
    }
    TOLP_LOGD("frameNo %d camId %d m_FrameStates %ld, isLast(%d/%d)", static_cast<int>(frameNo), camId,
              static_cast<long>(m_FrameStates.size()), info.isLastApp, info.isLastHal);
    updateLastPartialMeta(frameNo, info, app, hal, camId);
    if (info.isLastApp == 1 && info.isLastHal == 1) forgetFrameLocked(it);
    dropUnfinishedFramesLocked();
  }
  if (!app) {
    TOLP_LOGE("frameNo %d appMetaInfo.pMetadata is nullptr, skip override flow", static_cast<int>(frameNo));
    return;
  }
  updatePartialMeta(frameNo, app, hal, camId);
}

void TolpRtParams::dropUnfinishedFramesLocked() {
  // Frames whose last parts never came (flush, errors, dropped partials):
  // the one that started earliest goes, so that the map stays bounded over a
  // long session and a new session's low frame numbers are not taken for
  // stale ones. The scan is over at most kMaxTrackedFrames + 1 entries.
  while (m_FrameStates.size() > kMaxTrackedFrames) {
    auto oldest = m_FrameStates.begin();
    for (auto it = m_FrameStates.begin(); it != m_FrameStates.end(); ++it)
      if (it->second.arrival < oldest->second.arrival) oldest = it;
    const uint32_t dropped = oldest->first;
    m_FrameStates.erase(oldest);
    // After an erase a late partial starts a record that may never complete,
    // so this can happen on every frame: warn on the first and every 100th.
    if (++mDroppedFrames % kDropWarningEvery == 1)
      TOLP_LOGW("frameNo %u dropped from result tracking without its last parts (%llu dropped so far)", dropped,
                static_cast<unsigned long long>(mDroppedFrames));
  }
}

// Decides from the metadata accumulated so far, since the sensor id and the scenario list may have
// come in different parts, but writes the flag into the app metadata of the current part. It runs
// under the lock of resultZRCOverride because info refers to the shared map.
void TolpRtParams::updateLastPartialMeta(uint32_t frameNo, const ReqInfo& info, NSCam::IMetadata* app,
                                         const NSCam::IMetadata* hal, int32_t camId) {
  if (!app) return;
  auto it = info.frames.find(camId);
  if (it == info.frames.end()) return;
  const FrameMetadata& frame = it->second;
  const int32_t masterId = masterIdOf(frame.halMeta.get());
  const int32_t scenario = getSensorScenario(frame.appMeta.get(), masterId);
  // Taken from the current part and used for the log alone, so a missing mode does not affect the
  // flag.
  const int32_t sensorMode = meta::get<int32_t>(hal, TAG_P1_SENSOR_MODE, 0);
  if (!result::isRoiRemosaicScenario(scenario)) return;
  meta::set<int32_t>(app, ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW, 1);
  TOLP_LOGD("set ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW 1, frameNo %d masterId %d sensorScenario %d sensormode %d",
            static_cast<int>(frameNo), masterId, scenario, sensorMode);
}

int32_t TolpRtParams::getSensorScenario(const NSCam::IMetadata* meta, int32_t sensorId) {
  const meta::Items<int32_t> pairs = meta::items<int32_t>(meta, TAG_SENSOR_SCENARIO_PAIRS);
  if (pairs.empty() || pairs.size() % 2 != 0) return 0;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2)
    if (pairs[i] == sensorId) return pairs[i + 1];
  return 0;
}

void TolpRtParams::updatePartialMeta(uint32_t frameNo, NSCam::IMetadata* app, const NSCam::IMetadata* hal,
                                     int32_t camId) {
  updateResultRegion(frameNo, app);
  updateExifInfo(frameNo, app, hal);
  if (camId == -1)
    updateResultMeta(frameNo, app, hal);
  else
    updatePhysicalResultMeta(frameNo, app, hal, camId);

  float ratio = 0;
  if (!meta::tryGet<float>(app, MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO, ratio)) {
    TOLP_LOGI("no tag: MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO");
    return;
  }
  float last = 0;
  result::ZoomDoneStep step{};
  {
    MutexLock lock(mResultStateMutex);
    last = mLastTargetRatio;
    step = result::nextZoomDone(ratio, last, mTargetRatioCount);
    mTargetRatioCount = step.count;
    mLastTargetRatio = ratio;
  }
  TOLP_LOGI("targetRatio %.6f LasttargetRatio %.6f Count %d", ratio, last, step.count);
  meta::set<int32_t>(app, TAG_ZOOM_DONE, step.done);
  TOLP_LOGI("zoomDone:%d", step.done);
}

void TolpRtParams::updateResultMeta(uint32_t frameNo, NSCam::IMetadata* app, const NSCam::IMetadata* /*hal*/) {
  // The EIS debug data of the latest frame, as two byte arrays.
  if (NSCam::Feature::EISDebugCache* cache = NSCam::Feature::EISDebugCache::getInstance()) {
    NSCam::Feature::DebugInfo info{};
    if (cache->getDebugInfo(info)) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
      if (!meta::setByteArray(app, TAG_EIS_FRAME_DEBUG_DATA, bytes, kEisFrameDebugBytes))
        TOLP_LOGE("MTKEIS_VIDEO_DEBUG Failed to copy frame debug data EISDebugCache::getInstance() %p",
                  static_cast<void*>(cache));
      if (!meta::setByteArray(app, TAG_EIS_VIDEO_DEBUG_DATA, bytes + kEisFrameDebugBytes, kEisVideoDebugBytes))
        TOLP_LOGE("MTKEIS_VIDEO_DEBUG Failed to copy video debug data EISDebugCache::getInstance() %p",
                  static_cast<void*>(cache));
    }
  }
  gc1Test(frameNo, app, __func__);
  // Remosaic calibration data and view angles come from the logical camera's
  // static metadata.
  const int32_t remosaicMode = meta::get<int32_t>(app, TAG_REMOSAIC_MODE, 0);
  const int32_t logicalId = m_logicalId.load();
  if (const IMetadata* stat = staticMetaOf(logicalId)) {
    int32_t remosaicType = 0;
    if ((remosaicMode == 1 || remosaicMode == 3) && meta::tryGet<int32_t>(stat, TAG_REMOSAIC_TYPE, remosaicType)) {
      TOLP_LOGD("remosaicType %d", remosaicType);
      const std::string name = result::sensorNameText(meta::getAll<uint8_t>(stat, TAG_SENSOR_NAME));
      auto found = SWREMOSAIC_OTP_BUFFER_SIZE.find(name);
      const int size = found == SWREMOSAIC_OTP_BUFFER_SIZE.end() ? 0 : found->second;
      TOLP_LOGD("sensorName %s size %d", name.c_str(), size);
      if (size != 0)
        updateRemosaicEeprom(logicalId, app, size);
      else
        TOLP_LOGE("please check sensorName %s SWREMOSAIC_OTP_BUFFER_SIZE", name.c_str());
    }
    float width = 0, height = 0, focal = 0;
    const bool present = meta::tryGet<float>(stat, ANDROID_SENSOR_INFO_PHYSICAL_SIZE, width, 0) &&
                         meta::tryGet<float>(stat, ANDROID_SENSOR_INFO_PHYSICAL_SIZE, height, 1) &&
                         meta::tryGet<float>(stat, ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS, focal, 0);
    const std::optional<result::ViewAngles> angles = present ? result::viewAngles(width, height, focal) : std::nullopt;
    if (angles) {
      {
        MutexLock lock(mResultStateMutex);
        mHorizontalViewAngle = angles->horizontal;
        mVerticalViewAngle = angles->vertical;
      }
      meta::set<float>(app, TAG_HORIZONTAL_VIEW_ANGLE, angles->horizontal);
      meta::set<float>(app, TAG_VERTICAL_VIEW_ANGLE, angles->vertical);
    } else {
      TOLP_LOGD("no view angles: physical size or focal length missing or zero in camera %d", logicalId);
    }
  }
  // The accelerometer's latest sample, from a copy of the provider taken
  // under the shared lock: close may drop the provider meanwhile, the copy
  // keeps it alive.
  if (const std::shared_ptr<NSCam::Utils::SensorProvider> provider = sensorProvider()) {
    NSCam::Utils::SensorData sample{};
    provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_ACCELERATION, sample);
    const float sum = sample.data[0] + sample.data[1] + sample.data[2];
    meta::set<float>(app, TAG_SENSOR_SAMPLE_SUM, sum);
  }
  // The display-power node follows the zoom (takes its own locks).
  updateZoomIdpa(app);
}

// The static metadata is found through the HAL sensor id of this part, not through the camera id
// passed in. No static metadata for that id ends the step after the GC1 test.
void TolpRtParams::updatePhysicalResultMeta(uint32_t frameNo, NSCam::IMetadata* app, const NSCam::IMetadata* hal,
                                            int32_t /*camId*/) {
  gc1Test(frameNo, app, __func__);
  const int32_t sensorId = meta::get<int32_t>(hal, TAG_HAL_SENSOR_ID, -1);
  const IMetadata* stat = staticMetaOf(sensorId);
  if (!stat) return;
  int32_t compensation = 0;
  // A missing compensation counts as 0 and the step goes on, whereas a missing buffer type ends
  // it, because the layout is built from that type.
  if (!meta::tryGet<int32_t>(stat, COM_ZELU_ISPDCOMPENSATION, compensation)) {
    TOLP_LOGE("preview Get Meta :COM_ZELU_ISPDCOMPENSATION Error");
    compensation = 0;
  }
  int32_t bufferType = 0;
  if (!meta::tryGet<int32_t>(stat, COM_ZELU_PDBUFFERTYPE, bufferType)) {
    TOLP_LOGE("preview Get Meta :COM_ZELU_PDBUFFERTYPE Error");
    return;
  }
  // Checked before the call, so the sensor is not opened for types that need no layout.
  if (result::needsPdLayout(bufferType, compensation)) updateSensorPdafInfo(sensorId, compensation, bufferType, app);
}

void TolpRtParams::updateResultRegion(uint32_t frameNo, NSCam::IMetadata* app) {
  const int frame = static_cast<int>(frameNo);
  feedbackFaceRectangles(frame, app);
  feedbackFaceLandmarks(frame, app);
  feedbackFaceDetection(frame, app);
}

// Frame-tracking records: the tracked entries and the reuse of records.

namespace {

// The only entries of a camera's accumulated parts that the frame tracking
// reads: merging whole parts would cost every partial in proportion to its
// size, and share the host's table so that the first write to it clones it.
constexpr uint32_t kTrackedAppTags[] = {TAG_SENSOR_SCENARIO_PAIRS};
constexpr uint32_t kTrackedHalTags[] = {MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID, TAG_HAL_SENSOR_ID};

template <size_t N>
void accumulateTags(IMetadata& into, const IMetadata& part, const uint32_t (&tags)[N]) {
  for (uint32_t tag : tags) {
    const IMetadata::IEntry entry = part.entryFor(tag);
    // An empty entry replaces, as with `+=`; an absent tag leaves the record alone.
    if (entry.isEmpty() && !meta::hasEntry(part, tag)) continue;
    into.update(tag, entry);
  }
}

// Empties a record for the next frame. Holding only tracked entries, it
// keeps its table, so the next frame's entries go in without a new one.
template <size_t N>
void emptyForReuse(IMetadata& record, const uint32_t (&tags)[N]) {
  for (uint32_t tag : tags) record.remove(tag);
  if (!record.isEmpty()) record.clear();
}

}  // namespace

void TolpRtParams::accumulateTracked(IMetadata& into, const IMetadata& part, bool halPart) {
  if (halPart)
    accumulateTags(into, part, kTrackedHalTags);
  else
    accumulateTags(into, part, kTrackedAppTags);
}

std::pair<FrameStates::iterator, bool> TolpRtParams::frameRecordLocked(uint32_t frameNo) {
  auto it = m_FrameStates.find(frameNo);
  if (it != m_FrameStates.end()) return {it, false};
  if (mSpareFrame.empty()) return m_FrameStates.try_emplace(frameNo);
  mSpareFrame.key() = frameNo;
  return {m_FrameStates.insert(std::move(mSpareFrame)).position, true};
}

FrameMetadata& TolpRtParams::cameraRecordLocked(ReqInfo& info, int32_t camId) {
  auto it = info.frames.find(camId);
  if (it != info.frames.end()) return it->second;
  if (mSpareCameras.empty()) return info.frames[camId];
  CameraRecords::node_type node = std::move(mSpareCameras.back());
  mSpareCameras.pop_back();
  node.key() = camId;
  return info.frames.insert(std::move(node)).position->second;
}

void TolpRtParams::forgetFrameLocked(FrameStates::iterator it) {
  FrameStates::node_type node = m_FrameStates.extract(it);
  ReqInfo& info = node.mapped();
  if (mSpareCameras.capacity() < kSpareCameraRecords) mSpareCameras.reserve(kSpareCameraRecords);
  while (!info.frames.empty() && mSpareCameras.size() < kSpareCameraRecords) {
    CameraRecords::node_type camera = info.frames.extract(info.frames.begin());
    FrameMetadata& m = camera.mapped();
    // A record someone else still holds is not reused (only tests look).
    if (m.appMeta.use_count() == 1 && m.halMeta.use_count() == 1) {
      emptyForReuse(*m.appMeta, kTrackedAppTags);
      emptyForReuse(*m.halMeta, kTrackedHalTags);
      mSpareCameras.push_back(std::move(camera));
    }
  }
  info.frames.clear();
  if (!mSpareFrame.empty()) return;
  info.isLastApp = info.isLastHal = 0;
  info.arrival = 0;
  mSpareFrame = std::move(node);
}

}  // namespace tolp
