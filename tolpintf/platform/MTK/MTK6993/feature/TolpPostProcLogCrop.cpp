// SPDX-License-Identifier: Apache-2.0
// LOG-format crops: warp crops per stream at configuration, per-stream
// request crops from them, and the high-frame-rate usecase rule.
#include <algorithm>
#include <cmath>
#include <utility>

#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpPostProc.h"
#include "TolpStreamRules.h"
#include "TolpTags.h"
#include "TolpUtils.h"

namespace tolp {

namespace postproc {

// At configuration, the warp ratios of a LOG session become one centred crop per qualifying output
// stream, cached by stream id. Each LOG request then looks up the ids of its crop tag in that
// cache and gets the tag rewritten with crops that match the stream's aspect and carry the zoom
// still to apply. The two passes share the map and its in-use marker under one mutex, and the
// marker tells the next LOG configuration whether to start from an empty map. Configuration has to
// come first, since a request only finds streams that are already cached.
NSCam::MSize logReferenceSize(const std::vector<mcam::Stream>& streams) {
  const mcam::Stream* widest = nullptr;
  for (const mcam::Stream& s : streams)
    if (s.direction == mcam::STREAM_INPUT && (!widest || s.width > widest->width)) widest = &s;
  if (!widest) return NSCam::MSize(0, 0);
  return NSCam::MSize(static_cast<int32_t>(widest->width), static_cast<int32_t>(widest->height));
}

bool isLogStream(const mcam::Stream& s) {
  return s.direction == mcam::STREAM_OUTPUT && (s.usecase == 1 || s.usecase == 3);
}

LogCropInfo warpCropOf(float ratioX, float ratioY, NSCam::MSize ref, const mcam::Stream& s) {
  // The reference size came from uint32 widths: convert as unsigned.
  const float refW = static_cast<float>(static_cast<uint32_t>(ref.w));
  const float refH = static_cast<float>(static_cast<uint32_t>(ref.h));
  LogCropInfo c;
  c.isRecord = s.usecase == 3;
  // The ratio is the part of the reference that is kept, and half of the rest goes on each side:
  // ratio 0.75 of a width of 4000 gives cropWidth 3000 and cropX 500.
  c.cropWidth = ratioX * refW;
  c.cropHeight = ratioY * refH;
  c.cropX = (refW - c.cropWidth) * 0.5f;
  c.cropY = (refH - c.cropHeight) * 0.5f;
  c.outputWidth = static_cast<float>(s.width);
  c.outputHeight = static_cast<float>(s.height);
  return c;
}

int32_t logSensorScenario(const meta::Items<int32_t>& pairs, int32_t sensorId) {
  int32_t scenario = -1;
  if (pairs.size() % 2 != 0) return scenario;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2)
    if (pairs[i] == sensorId) scenario = pairs[i + 1];
  return scenario;
}

std::optional<LogZoom> logZoomOf(float userRatio, float sensorWidth, float p1Width) {
  // Written as negated comparisons so that a NaN width is refused too, before it can reach the
  // divisions.
  if (!(sensorWidth > 0) || !(p1Width > 0)) return std::nullopt;
  LogZoom z;
  z.preZoomRatio = sensorWidth / p1Width;
  // For example, sensor width 8000 over P1 width 4000 gives a ratio of 2, so a user ratio of 6
  // leaves 6 / (2 * 2) = 1.5 to apply.
  z.zoom = userRatio / (kLogPreZoomFactor * z.preZoomRatio);
  return z;
}

LogStreamCrop logStreamCrop(const LogCropInfo& info, float zoom) {
  float w = info.cropWidth, h = info.cropHeight;
  const float outW = info.outputWidth, outH = info.outputHeight;
  // Compares the aspects by cross-multiplying, so a zero output side needs no division here; the
  // side that is too long is then shortened. A 3200x2400 crop for a 1920x1080 stream keeps its
  // width and gets height 1080 * 3200 / 1920 = 1800.
  if (outW * h > outH * w)
    h = outH * w / outW;
  else if (outW * h < outH * w)
    w = outW * h / outH;
  if (zoom > 1.0f) {
    w /= zoom;
    h /= zoom;
  }
  LogStreamCrop c;
  c.w = w;
  c.h = h;
  // Offsets count from the corner of the warp crop, as cropX and cropY are not added. Continuing
  // with 3200x1800 and zoom 2, the crop is 1600x900 at (800, 750).
  c.x = std::max((info.cropWidth - w) * 0.5f, 0.0f);
  c.y = std::max((info.cropHeight - h) * 0.5f, 0.0f);
  return c;
}

std::optional<int32_t> streamIdOf(float item) {
  // -2^31 and 2^31 are exact in float; every float in between truncates
  // into int32.
  if (!std::isfinite(item) || item < -2147483648.0f || item >= 2147483648.0f) return std::nullopt;
  return static_cast<int32_t>(item);
}

}  // namespace postproc

void TolpPostProc::getWarpCropForLOG(mcam::StreamConfiguration* config) {
  if (!config) return;
  const NSCam::IMetadata* session = &config->sessionParams;
  int32_t flags = 0;
  if (!meta::tryGet(session, TAG_LOG_CUSTOM_FLAGS, flags) ||
      (static_cast<uint32_t>(flags) & postproc::kLogCropFlag) == 0)
    return;
  float ratioX = 1.0f, ratioY = 1.0f;
  const bool haveRatio =
      meta::tryGet(session, TAG_WARP_RATIO, ratioX, 0) && meta::tryGet(session, TAG_WARP_RATIO, ratioY, 1);

  // Built first and put in under one hold, so that a request never sees a
  // half-filled cache.
  std::vector<std::pair<int32_t, LogCropInfo>> entries;
  // Without both ratios no entries are built, but the block below still runs and empties a cache
  // that requests have used.
  if (haveRatio) {
    const NSCam::MSize ref = postproc::logReferenceSize(config->streams);
    for (const mcam::Stream& s : config->streams)
      if (postproc::isLogStream(s)) entries.emplace_back(s.id, postproc::warpCropOf(ratioX, ratioY, ref, s));
  }
  {
    MutexLock lock(mLogCropMutex);
    // Until a LOG request sets the marker, successive configurations add up: an id seen again is
    // overwritten and the others stay.
    if (mLogCropInUse != 0) {
      mLogCropMap.clear();
      mLogCropInUse = 0;
    }
    for (const auto& [id, info] : entries) mLogCropMap[id] = info;
  }
  for (const auto& [id, c] : entries)
    TOLP_LOGD("LOGCustom [streamId:%d] isRecord:%d warpRatio:%.2f,%.2f warpCrop:%.2f,%.2f(%.2f*%.2f) outputsize(%d*%d)",
              id, c.isRecord ? 1 : 0, ratioX, ratioY, c.cropX, c.cropY, c.cropWidth, c.cropHeight,
              static_cast<int>(c.outputWidth), static_cast<int>(c.outputHeight));
}

void TolpPostProc::updateStreamUsecase(mcam::StreamConfiguration* config) {
  if (config) applyHfrUsecaseRule(*config, __func__);
}

void TolpPostProc::updateRequestCropForLOG(uint32_t frameNo, NSCam::IMetadata* app, NSCam::IMetadata* hal) {
  int32_t flags = 0;
  if (!meta::tryGet(app, TAG_LOG_CUSTOM_FLAGS, flags) || (static_cast<uint32_t>(flags) & postproc::kLogCropFlag) == 0)
    return;
  {
    MutexLock lock(mLogCropMutex);
    // Marked before the checks below, so a request that returns early still counts as use. With an
    // empty map the marker stays 0.
    if (mLogCropInUse == 0) mLogCropInUse = static_cast<int32_t>(mLogCropMap.size());
  }
  int32_t sensorId = 0;
  if (!meta::tryGet(hal, TAG_HAL_SENSOR_ID, sensorId)) return;
  const int32_t scenario = postproc::logSensorScenario(meta::items<int32_t>(app, TAG_SENSOR_SCENARIO_PAIRS), sensorId);
  float userRatio = 0;
  NSCam::MSize sensorSize;
  if (!meta::tryGet(app, ANDROID_CONTROL_ZOOM_RATIO, userRatio) ||
      !meta::tryGet(hal, TAG_HAL_SENSOR_SIZE, sensorSize) || !meta::has(app, TAG_STREAM_CROP_REGIONS) ||
      scenario != postproc::kLogSensorScenario)
    return;

  int32_t p1[4];
  for (size_t i = 0; i < 4; ++i)
    p1[i] = static_cast<int32_t>(static_cast<uint32_t>(meta::get<int64_t>(hal, TAG_P1_CROP, 0, i)));
  // Only the first three items are tested here; a zero or negative p1[3], the width, is refused by
  // logZoomOf.
  if (p1[0] == 0 && p1[1] == 0 && p1[2] == 0) return;
  const std::optional<LogZoom> zoom =
      postproc::logZoomOf(userRatio, static_cast<float>(sensorSize.w), static_cast<float>(p1[3]));
  if (!zoom) return;

  StackFirst<std::pair<int32_t, LogStreamCrop>, 16> room;  // a request names a handful of streams
  std::pair<int32_t, LogStreamCrop>* crops = nullptr;
  size_t count = 0;
  {
    // The view of the request's crops goes before the crops are written
    // back, so that the write does not copy the request's table.
    const meta::Items<float> regions = meta::items<float>(app, TAG_STREAM_CROP_REGIONS);
    // Rounds up because the loop also visits an incomplete last group: 12 items start groups at 0,
    // 5 and 10, and (12 + 4) / 5 gives the 3 slots needed.
    crops = room.take((regions.size() + 4) / 5);
    MutexLock lock(mLogCropMutex);
    for (size_t i = 0; i < regions.size(); i += 5) {
      const std::optional<int32_t> id = postproc::streamIdOf(regions[i]);
      if (!id) continue;
      auto it = mLogCropMap.find(*id);
      // Only the id of a group is read; its old rectangle has no influence. Groups whose id is not
      // cached are left out of the new tag.
      if (it != mLogCropMap.end()) crops[count++] = {*id, postproc::logStreamCrop(it->second, zoom->zoom)};
    }
  }
  meta::NewEntry<float> out(TAG_STREAM_CROP_REGIONS);
  for (size_t k = 0; k < count; ++k) {
    const auto& [id, c] = crops[k];
    // The id goes back to float without loss, as it was truncated from a float.
    for (float item : {static_cast<float>(id), c.x, c.y, c.w, c.h}) out.add(item);
    TOLP_LOGD(
        "LOGCustom [frameNo:%d][streamID:0x%x] updateCrop:%.2f,%.2f(%.2f*%.2f) preZoomFactor:%.2f preZoomRatio:%.2f "
        "userRatio:%.2f",
        static_cast<int>(frameNo), static_cast<unsigned>(id), c.x, c.y, c.w, c.h, postproc::kLogPreZoomFactor,
        zoom->preZoomRatio, userRatio);
  }
  out.storeIn(app);
}

}  // namespace tolp
