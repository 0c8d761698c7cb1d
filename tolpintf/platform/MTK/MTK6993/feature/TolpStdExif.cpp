// SPDX-License-Identifier: Apache-2.0
#include "TolpStdExif.h"

#include <cutils/properties.h>
#include <mtkcam/utils/hw/ATMsEventMgr.h>
#include <zelu/ZeluJsonResourceManager.h>

#include <cstring>
#include <string>

#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {

namespace stdexif {

// Fills selected fields of a capture's EXIF record in place. updateCustomStdExif drives the work:
// it asks getu4FNumber for the F-number, rewrites the focal length, status and exposure time, then
// picks a device name with deviceNameOf and stores it with writeDeviceName. Nothing is kept
// between calls.
const char* deviceNameOf(const char* internetName, const char* marketName, const char* watermark) {
  for (const char* name : {internetName, marketName, watermark})
    if (name && std::strcmp(name, "0") != 0) return name;
  return nullptr;
}

// Zeroing the whole field first supplies the terminator: at most 31 bytes are copied, so the last
// byte stays 0 and a 40-character name keeps its first 31. A null name leaves the field blank.
void writeDeviceName(char (&field)[32], const char* name) {
  std::memset(field, 0, sizeof(field));
  if (name) std::memcpy(field, name, strnlen(name, sizeof(field) - 1));
}

}  // namespace stdexif

uint32_t TolpStdExif::getu4FNumber(const NSCam::IMetadata* app) {
  const int32_t level = meta::get<int32_t>(app, TAG_BOKEH_DOF_LEVEL, 0);
  // 0 is also the default for an absent tag, and it makes the caller keep the record's F-number. A
  // level of 28 gives 280.
  if (level == 0) return 0;
  // Computed unsigned: a level the app got wrong wraps instead of
  // overflowing.
  const uint32_t fNumber = static_cast<uint32_t>(level) * 10u;
  TOLP_LOGD("getu4FNumber %d", static_cast<int>(fNumber));
  return fNumber;
}

void TolpStdExif::updateCustomStdExif(exifAPP1Info_s* exif, NSCam::IMetadata* app, NSCam::IMetadata* /*unused*/,
                                      int32_t focalLength) {
  if (!exif) {
    TOLP_LOGE("no EXIF record to fill");
    return;
  }
  if (const uint32_t fNumber = getu4FNumber(app)) {
    exif->u4FNumber = fNumber;
    TOLP_LOGD("dualcam Bokeh mode, dof_level is %d", static_cast<int>(fNumber));
  }
  exif->u2FocalLength35mm = static_cast<uint16_t>(static_cast<uint32_t>(focalLength));
  const int32_t status = meta::get<int32_t>(app, TAG_GTR_STATUS, 0);
  TOLP_LOGD("gtrdebug: gtrstatus %d", status);
  exif->u4GtrStatus = static_cast<uint32_t>(status);
  // Cut in place: 33333333 becomes 33333000, and a second pass would change nothing.
  exif->u4ExposureTime = stdexif::cutExposureTime(exif->u4ExposureTime);

  std::string appType;
  NSCam::ATMsEventMgr::getInstance().read("APP_TYPE", appType);
  char internet[PROPERTY_VALUE_MAX] = {}, market[PROPERTY_VALUE_MAX] = {}, watermark[PROPERTY_VALUE_MAX] = {};
  // The "0" default is the marker deviceNameOf skips, so an unset property falls through to the
  // next one.
  property_get("ro.zelu.internet.name", internet, "0");
  property_get("ro.zelu.market.name", market, "0");
  property_get("ro.zelu.camera.watermark", watermark, "0");
  TOLP_LOGD("property: internet(%s) market(%s)  releaseName(%s)", internet, market, watermark);
  const auto policy = android::ZeluJsonResourceManager::getInstance(nullptr);
  if (policy && policy->isnon3rdCameraPkg(appType)) {
    if (const char* name = stdexif::deviceNameOf(internet, market, watermark))
      stdexif::writeDeviceName(exif->strDeviceName, name);
  }
  TOLP_LOGD("updateCustomStdExif done.");
}

}  // namespace tolp
