// SPDX-License-Identifier: Apache-2.0
// Focal length and the EXIF values of results and captures.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "TolpFocalLength.h"
#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpRtParams.h"
#include "TolpTags.h"
#include "TolpUtils.h"

namespace tolp {

namespace focal {

// Yields a ratio that is finite and above zero, or nothing, so focalLengthMm can divide by it
// without further checks. Only the first string listed for the work type is read.
std::optional<double> uiZoomRatio(const UiZoomRatioMap& map, const std::string& workType) {
  auto it = map.find(workType);
  if (it == map.end() || it->second.empty()) return std::nullopt;
  const char* const text = it->second.front().c_str();
  // Read in the C locale, whatever the host's: a ratio is written with '.'.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  // Cleared first because strtod_l sets errno on a range error but does not reset it on success.
  errno = 0;
  const double value = cLocale ? strtod_l(text, &end, cLocale) : 0;
  // If the locale could not be created, end is still null and the result is empty. Text after the
  // number is accepted, so "1.5x" gives 1.5, while "x", "0", "-2" and "1e999" are all refused.
  if (!end || end == text || errno == ERANGE || !std::isfinite(value) || !(value > 0)) return std::nullopt;
  return value;
}

// The name from sensorWorkTypeName takes precedence as the map key; the enumerator's own name is
// used when there is none.
std::optional<double> uiZoomRatio(const UiZoomRatioMap& map, ZELU_SENSOR_WORKTYPE workType) {
  if (const std::string* name = TolpUtils::sensorWorkTypeName(workType)) return uiZoomRatio(map, *name);
  return uiZoomRatio(map, TolpUtils::enumName(workType));
}

uint32_t wholeMillimetres(float length) {
  // Written as a negation so that NaN also gives 0.
  if (!(length > 0)) return 0;
  // This is 2 to the power 32; converting a float that large to uint32_t is undefined, so the
  // result is capped. Below it the fraction is dropped: 26.9 gives 26.
  if (length >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(std::floor(length));
}

// Turns the zoom ratio into one relative to the master sensor, then scales its base length. With
// multiType 2, a zoom of 6, a base ratio of 3 and a base length of 70, the factor is 2 and the
// result 140. If no base ratio is found, the zoom is used undivided.
uint32_t focalLengthMm(const FocalInputs& in, const UiZoomRatioMap& map, const char* fn) {
  float ratio = in.zoomRatio;
  if (in.multiType == 2) {
    TOLP_LOGD_FN(fn, "sat: ori ratio %f", ratio);
    if (const std::optional<double> base = uiZoomRatio(map, static_cast<ZELU_SENSOR_WORKTYPE>(in.sensorType)))
      ratio = static_cast<float>(static_cast<double>(ratio) / *base);
    else
      TOLP_LOGE_FN(fn, "Err sensorType!");
    TOLP_LOGD_FN(fn, "sat: after ratio %f", ratio);
  }
  // This is independent of the multiType step, so for these masters the ratio can be divided
  // twice.
  if (in.masterId == 6 || in.masterId == 7) {
    TOLP_LOGD_FN(fn, "Front: ori ratio %f", ratio);
    if (const std::optional<double> base = uiZoomRatio(map, ZELU_SENSOR_WORKTYPE::SENSOR_WORK_TYPE_AUXMAIN))
      ratio = static_cast<float>(static_cast<double>(ratio) / *base);
    else
      TOLP_LOGD_FN(fn, "no need the zoomratio of sensor");
    TOLP_LOGD_FN(fn, "Front: after ratio %f", ratio);
  }
  // A missing zoom arrives as -1 and stays negative through the divisions, so the base length is
  // then returned unscaled.
  const float effective = ratio > 0 ? ratio : 1.0f;
  const float length = in.baseLength * effective;
  TOLP_LOGD_FN(fn, "oriLength (%f), final result (%f) cameratype(%d) zoom_ratio(%f)", in.baseLength, length,
               in.sensorType, effective);
  return wholeMillimetres(length);
}

}  // namespace focal

// Returns 0 when the multi-camera type, the master's metadata or its base length is missing;
// updateExifInfo takes 0 as "no new value".
uint32_t TolpRtParams::getZeluFocalLength(const NSCam::IMetadata* app, const NSCam::IMetadata* hal) {
  if (!meta::has(app, TAG_CURRENT_UI_MODE)) TOLP_LOGE("cannot get currentUiMode!");
  focal::FocalInputs in;
  if (!meta::tryGet(app, TAG_MULTI_CAM_TYPE, in.multiType)) {
    TOLP_LOGE("cannot get multiType!");
    return 0;
  }
  // Serves the log line alone, so a failed lookup is reported but does not stop the calculation.
  int32_t logicalType = 255;
  const NSCam::IMetadata* logical = nullptr;
  if (!findStaticMeta(m_logicalId.load(), logical)) {
    TOLP_LOGE("cannot get logical meta");
  } else if (uint8_t t = 0; meta::tryGet(logical, ZELU_SENSOR_WORK_TYPE, t)) {
    logicalType = t;
  } else {
    TOLP_LOGE("cannot get logical_type");
  }
  if (!meta::tryGet(hal, TAG_HAL_MASTER_ID, in.masterId)) {
    TOLP_LOGE("cannot get masterId!");
    in.masterId = 0;
  }
  TOLP_LOGD("Camera 35mm focal masterId: %d, logical_type %d, multiType %d", in.masterId, logicalType, in.multiType);
  const NSCam::IMetadata* master = nullptr;
  if (!findStaticMeta(in.masterId, master)) {
    TOLP_LOGE("pMetadataProvider.get() == NULL, cameraId: %d", in.masterId);
    return 0;
  }
  if (!meta::tryGet(master, TAG_SENSOR_35MM_FOCAL_LENGTH, in.baseLength)) {
    TOLP_LOGE("cannot get sensor 35mm lenght");
    in.baseLength = 0;
  }
  if (!meta::tryGet(app, TAG_ZSAT_ZOOM_RATIO, in.zoomRatio)) {
    TOLP_LOGE("cannot get zoomratio");
    in.zoomRatio = -1;
  }
  // The type matters to the result just for multiType 2, where it selects the base ratio.
  if (uint8_t t = 0; meta::tryGet(master, ZELU_SENSOR_WORK_TYPE, t)) {
    in.sensorType = t;
  } else {
    TOLP_LOGE("cannot get sensorType");
  }
  return focal::focalLengthMm(in, mUiZoomRatioMap, __func__);
}

void TolpRtParams::updateExifInfo(uint32_t frameNo, NSCam::IMetadata* app, const NSCam::IMetadata* hal) {
  if (!hal) {
    TOLP_LOGE("Invalid metadata pointers: halmeta=%p", static_cast<const void*>(hal));
    return;
  }
  float length = 0;
  if (const uint32_t mm = getZeluFocalLength(app, hal)) {
    length = static_cast<float>(mm);
    mLastFocalLength.store(length);
  } else {
    // When this frame gives no length, the last good one is repeated so that the tag does not drop
    // out between results.
    length = mLastFocalLength.load();
  }
  if (length > 0) meta::set<float>(app, TAG_FOCAL_LENGTH_35MM, length);

  NSCam::IMetadata exif;
  if (!meta::tryGet(hal, MTK_3A_EXIF_METADATA, exif)) TOLP_LOGW("no tag: MTK_3A_EXIF_METADATA");
  int32_t iso = 0;
  // The 3A value is preferred, and the application's sensitivity is read just when that is
  // missing. With neither, no ISO is written, but the focal length set above stays.
  if (!meta::tryGet(&exif, TAG_3A_EXIF_ISO, iso) && !meta::tryGet(app, MTK_SENSOR_SENSITIVITY, iso)) {
    TOLP_LOGW("miss in Hal find APP MTK_SENSOR_SENSITIVITY : %d", 0);
    return;
  }
  meta::set<int32_t>(app, TAG_RESULT_ISO, iso);
  TOLP_LOGI("update isoGian %d, logicalId %d, frameNo %d", iso, m_logicalId.load(), static_cast<int>(frameNo));
}

}  // namespace tolp
