// SPDX-License-Identifier: Apache-2.0
// Static metadata of each camera, rewritten once when the host builds its
// characteristics. Most lines here go straight to the Android log, whatever
// the log settings: the characteristics are built once per boot and these
// lines are what a bring-up engineer reads.
#include "TolpStaticMetadata.h"

#include <android/log.h>
#include <cjson/cJSON.h>
#include <cutils/properties.h>
#include <stereo/StereoSettingProvider.h>
#include <zelu/ZeluJsonResourceManager.h>

#include "TolpAppIdentity.h"
#include "TolpCameraModule.h"
#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpStaticMetaRules.h"
#include "TolpTags.h"

namespace tolp {

namespace {

using NSCam::IMetadata;

constexpr const char* kEisStatusJson = "EIS_Status.json";

// One product JSON file taken from the resource manager for a scope and
// released when the scope ends, on every path. The EIS file is released
// even when it was not available; the manager tolerates that.
class ProductJson {
 public:
  // The name is kept as a pointer, not copied, so it must outlive the object; the callers pass
  // constants.
  ProductJson(const char* name, bool releaseWhenAbsent)
      : mName(name),
        mRoot(android::ZeluJsonResourceManager::getInstance(nullptr)->getJsonByName(name)),
        mReleaseWhenAbsent(releaseWhenAbsent) {}
  // Release uses the same name as the lookup. Pointers obtained through root() or member() belong
  // to the manager's tree and must not be used after this point.
  ~ProductJson() {
    if (mRoot || mReleaseWhenAbsent) android::ZeluJsonResourceManager::getInstance(nullptr)->releaseJson(mName);
  }
  // A copy would release the same file a second time, so each lookup stays paired with one
  // destructor.
  ProductJson(const ProductJson&) = delete;
  ProductJson& operator=(const ProductJson&) = delete;

  const cJSON* root() const { return mRoot; }
  const cJSON* member(const char* key) const { return cJSON_GetObjectItemCaseSensitive(mRoot, key); }

 private:
  const char* mName;
  const cJSON* mRoot;
  bool mReleaseWhenAbsent;
};

// The four key lists and the tags the maker's features add to each.
struct KeyListAddition {
  // Names the metadata entry that is both read and written back by updateDataCustom.
  uint32_t list;
  std::vector<uint32_t> tags;
  const char* message;
};

// The characteristics entry matters beyond its own write: updateDataCustom keeps that extended
// list for writeLogicalMultiCamera, which adds to it again.
const KeyListAddition kKeyListAdditions[] = {
    {MTK_REQUEST_AVAILABLE_SESSION_KEYS,
     {TAG_EIS_MODE, TAG_CUSTOM_SESSION_KEY},
     "set custom entry for MTK_REQUEST_AVAILABLE_SESSION_KEYS!"},
    {MTK_REQUEST_AVAILABLE_REQUEST_KEYS,
     {TAG_EIS_MODE, TAG_CUSTOM_SESSION_KEY, TAG_MULTI_CAM_REQUEST_RESULT_KEY},
     "set custom entry for MTK_REQUEST_AVAILABLE_REQUEST_KEYS!"},
    {MTK_REQUEST_AVAILABLE_RESULT_KEYS,
     {TAG_PLATFORM_RESULT_KEY, TAG_MULTI_CAM_REQUEST_RESULT_KEY},
     "set custom entry for MTK_REQUEST_AVAILABLE_RESULT_KEYS!"},
    {MTK_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS,
     {TAG_SAT_MASTER_SELECT_RANGE, TAG_CUSTOM_CHARACTERISTIC_KEY},
     "set custom entry for MTK_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS!"},
};

// How a "featureConfig" value becomes a tag: the first element as one
// 32-bit item, the first element's text with a zero, or every element but
// the last (the list's terminator) as 32-bit or float items.
enum class FeatureForm { First, Text, IntList, FloatList };

// The key is matched case-sensitively inside "featureConfig", and the form decides which JSON
// element types writeFeatureSwitch accepts.
struct FeatureSwitch {
  const char* key;
  uint32_t tag;
  FeatureForm form;
};

// A new switch needs only a row here, provided its form fits the tag's item type: First and
// IntList write int32, Text writes bytes, FloatList writes floats.
constexpr FeatureSwitch kFeatureSwitches[] = {
    {"SupportMicroCamera", TAG_SUPPORT_MICRO_CAMERA, FeatureForm::First},
    {"SupportSatPip", TAG_SUPPORT_SAT_PIP, FeatureForm::First},
    {"SupportGimbal", TAG_SUPPORT_GIMBAL, FeatureForm::First},
    {"SupportFilmFormat", TAG_SUPPORT_FILM_FORMAT, FeatureForm::First},
    {"SupportVsyncRender", TAG_SUPPORT_VSYNC_RENDER, FeatureForm::First},
    {"SupportWeatherTuning", TAG_SUPPORT_WEATHER_TUNING, FeatureForm::First},
    {"SupportNqf", TAG_SUPPORT_NQF, FeatureForm::First},
    {"SupportRefocusHALRotate", TAG_SUPPORT_REFOCUS_HAL_ROTATE, FeatureForm::First},
    {"SupportCurrentModeVersion", TAG_CURRENT_MODE_VERSION, FeatureForm::First},
    {"SupportFrontVideo2PassMCNR", TAG_SUPPORT_FRONT_VIDEO_2PASS_MCNR, FeatureForm::First},
    {"SupportFrontAndBackSensorSwitch", TAG_SUPPORT_FRONT_BACK_SENSOR_SWITCH, FeatureForm::First},
    {"SupportVideoModeVersion", TAG_VIDEO_MODE_VERSION, FeatureForm::First},
    {"SupportSetZeluHidlZoomTag", TAG_SUPPORT_SET_HIDL_ZOOM_TAG, FeatureForm::First},
    {"SupportAppEquivalentFocalLength", TAG_SUPPORT_APP_EQUIVALENT_FOCAL_LENGTH, FeatureForm::First},
    {"SupportAECtrlMoonAnimation", TAG_SUPPORT_AE_CTRL_MOON_ANIMATION, FeatureForm::First},
    {"SupportDynamicAFBC", TAG_SUPPORT_DYNAMIC_AFBC, FeatureForm::First},
    {"SupportAPPDistortionCorrection", TAG_APP_DISTORTION_CORRECTION, FeatureForm::Text},
    {"SupportAILut", TAG_AI_LUT_LIST, FeatureForm::IntList},
    {"CaptureHDRType", TAG_CAPTURE_HDR_TYPES, FeatureForm::IntList},
    {"SupportVideoFeatureModeVersion", TAG_VIDEO_FEATURE_MODE_VERSION, FeatureForm::First},
    {"SnapDoF", TAG_SNAP_DOF, FeatureForm::FloatList},
};

// Writes one feature switch; answers why the value was skipped, or null
// when it was written.
const char* writeFeatureSwitch(IMetadata* meta, const FeatureSwitch& sw, const cJSON* value) {
  if (!cJSON_IsArray(value)) return "not an array";
  const cJSON* first = cJSON_GetArrayItem(value, 0);
  // Declared outside the switch because cJSON_ArrayForEach assigns to an existing variable; both
  // list forms share it.
  const cJSON* item = nullptr;
  switch (sw.form) {
    case FeatureForm::First:
      if (!first) return "empty array";
      if (!cJSON_IsNumber(first)) return "first element is not a number";
      // Only element 0 counts, and valueint drops any fraction: [2.7, 9] writes 2.
      meta::set<int32_t>(meta, sw.tag, first->valueint);
      return nullptr;
    case FeatureForm::Text:
      if (!first) return "empty array";
      if (!cJSON_IsString(first)) return "first element is not a text";
      meta::setAll(meta, sw.tag, staticmeta::textBytes(first->valuestring, true));
      return nullptr;
    case FeatureForm::IntList: {
      std::vector<int32_t> items;
      cJSON_ArrayForEach(item, value) {
        // Elements are collected before anything is written, so one bad element leaves the tag
        // untouched. The terminator is checked as well and must also be a number.
        if (!cJSON_IsNumber(item)) return "an element is not a number";
        items.push_back(item->valueint);
      }
      // [1, 2, 255] writes 1 and 2. A list of one element or none passes an empty vector on and
      // still counts as written.
      meta::setAll(meta, sw.tag, staticmeta::allButLast(items));
      return nullptr;
    }
    case FeatureForm::FloatList: {
      std::vector<float> items;
      cJSON_ArrayForEach(item, value) {
        if (!cJSON_IsNumber(item)) return "an element is not a number";
        // Taken from valuedouble because valueint would cut the fraction: [1.4, 2.8, 0] must give
        // 1.4 and 2.8.
        items.push_back(static_cast<float>(item->valuedouble));
      }
      meta::setAll(meta, sw.tag, staticmeta::allButLast(items));
      return nullptr;
    }
  }
  // Every named form returns inside the switch, so only a value outside the enum gets here.
  return "unknown form";
}

// The product's HAL capability word, appended to the capacity tag.
// Answers false when the product file is not available.
bool appendHalCapacity(IMetadata* meta, const char* fn) {
  // The file is looked up for this step alone and released on return; writeFeatureSwitches fetches
  // it again for itself.
  ProductJson config(kStaticProjectConfigJson, false);
  if (!config.root()) return false;
  if (const cJSON* halVersion = config.member("halVersion")) {
    // A wrong type and an empty array both end as a null or non-number first element, which the
    // single cJSON_IsNumber test below catches.
    const cJSON* first = cJSON_IsArray(halVersion) ? cJSON_GetArrayItem(halVersion, 0) : nullptr;
    if (!cJSON_IsNumber(first)) {
      TOLP_SLOGW_FN(fn, "halVersion is not an array starting with a number, skipped");
    } else if (const auto capacity = staticmeta::halCapacityOf(first->valueint)) {
      TOLP_SLOGD_FN(fn, "product found in HalVersionMap, hal capacity %ld", static_cast<long>(*capacity));
      meta::append<int64_t>(meta, TAG_HAL_CAPACITY, &*capacity, 1);
    } else {
      // An unknown version adds no capability word, but the function still answers true, so
      // updateDataCustom carries on with the later steps.
      TOLP_SLOGE_FN(fn, "can't found %d in HalVersionMap", first->valueint);
    }
  }
  return true;
}

// The feature switches of "featureConfig". Answers false when the
// product file is not available.
bool writeFeatureSwitches(IMetadata* meta, const char* fn) {
  ProductJson config(kStaticProjectConfigJson, false);
  if (!config.root()) return false;
  const cJSON* features = config.member("featureConfig");
  // A wrong type is reported while a missing object is silent. Both answer true, since false would
  // make the caller skip the EIS and multi-camera steps.
  if (features && !cJSON_IsObject(features)) {
    TOLP_SLOGW_FN(fn, "featureConfig is not an object, skipped");
    return true;
  }
  if (!features) return true;
  for (const FeatureSwitch& sw : kFeatureSwitches) {
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(features, sw.key);
    if (!value) continue;
    // A rejected value costs only its own tag; the loop goes on with the next switch.
    if (const char* problem = writeFeatureSwitch(meta, sw, value))
      TOLP_SLOGW_FN(fn, "featureConfig %s: %s, skipped", sw.key, problem);
  }
  return true;
}

// The logical multi-camera flag and physical ids. The flag's key
// joins the characteristics list only when the physical ids write it back.
void writeLogicalMultiCamera(IMetadata* meta, int32_t cameraId, std::vector<int32_t> characteristicsKeys) {
  NSCam::ICameraDeviceModule* module = cameraDeviceModule();
  if (!module) return;
  // Two sensors alone are not enough: the module must also report logical multi-camera support for
  // this id.
  if (module->getSensorId(cameraId).size() >= 2 && module->supportsLogicalMultiCam(cameraId)) {
    meta::set<int32_t>(meta, TAG_LOGICAL_MULTI_SENSOR_FLAG, 1);
    characteristicsKeys.push_back(static_cast<int32_t>(TAG_LOGICAL_MULTI_SENSOR_FLAG));
  }
  const std::vector<int32_t> physicalIds = module->getPhysicalId(cameraId);
  // With fewer than two physical ids the function ends here; a flag set above stays in the
  // metadata, while its key was added only to the local list.
  if (physicalIds.size() < 2) return;
  meta::setAll(meta, TAG_PHYSICAL_CAMERA_IDS, staticmeta::physicalIdBytes(physicalIds));
  characteristicsKeys.push_back(static_cast<int32_t>(TAG_PHYSICAL_CAMERA_IDS));
  // Writes the whole list, not just the additions, so the parameter must arrive with the keys
  // updateDataCustom has already stored.
  meta::setAll(meta, MTK_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS, characteristicsKeys);
}

}  // namespace

// Handles the JPEG size and the board property first, then collects the zoom data and passes it to
// updateDataCustom for the remaining tags. A null metadata pointer ends it before any property is
// read or set.
void TolpStaticMetadata::initTolpStaticMetadata(InitParam& param) {
  const int32_t cameraId = param.logicalId;
  IMetadata* meta = param.pStaticMeta;
  if (!meta) {
    TOLP_ALOG_DIRECT(ANDROID_LOG_ERROR, "static metadata of camera %d is null", cameraId);
    return;
  }

  // An unset property counts as 1, which selects the smaller of the two size formulas.
  const int32_t yuv420Support = property_get_int32("vendor.debug.camera.Jpeg.YUV420.support", 1);
  // The lambda runs once per BLOB entry, so the log shows each candidate size and not just the
  // winner. The running maximum starts at 0, so a negative size cannot win.
  const auto jpegSize = staticmeta::largestBlobSize(
      meta::getAll<int32_t>(meta, TAG_SCALER_AVAILABLE_STREAM_CONFIGURATIONS),
      [&](int32_t w, int32_t h) { return updateDataJpegMaxSize(yuv420Support, NSCam::MSize(w, h)); });
  // Without a BLOB entry there is no size, and the tag is left as it was.
  if (jpegSize) meta::set<int32_t>(meta, TAG_JPEG_MAX_SIZE, *jpegSize);

  // property_get expects room for PROPERTY_VALUE_MAX characters. If the property is unset the
  // buffer holds "0", which does not match the board prefix.
  char pcbDetect[PROPERTY_VALUE_MAX];
  property_get("ro.boot.zelu.hardware.pcb.detect", pcbDetect, "0");
  TOLP_ALOG_DIRECT(ANDROID_LOG_DEBUG, "zelu_test pcb.detect = %s", pcbDetect);
  // This is a system property rather than a tag of this camera, and Android keeps persist
  // properties across reboots.
  if (staticmeta::capsOpticalZoom(pcbDetect)) property_set("persist.zelu.camera.max_optical_zoom_factor", "6");

  std::vector<float> zoomRange = StereoSettingProvider::getMulticamZoomRange(cameraId);
  const int32_t logicalDeviceId = StereoSettingProvider::getLogicalDeviceID();
  std::vector<float> zoomSteps = StereoSettingProvider::getMulticamZoomSteps(cameraId, logicalDeviceId);
  updateDataCustom(meta, cameraId, std::move(zoomRange), std::move(zoomSteps));
}

int32_t TolpStaticMetadata::updateDataJpegMaxSize(int32_t yuv420Support, NSCam::MSize size) {
  const int32_t jpegMaxSize = staticmeta::jpegMaxSize(yuv420Support, size.w, size.h);
  TOLP_ALOG_DIRECT(ANDROID_LOG_DEBUG, "jpegMaxSize:%d", jpegMaxSize);
  return jpegMaxSize;
}

// The zoom lists come by value: stage 1 hands over its own copies.
void TolpStaticMetadata::updateDataCustom(
    IMetadata* meta, int32_t cameraId,
    std::vector<float> zoomRange,    // NOLINT(performance-unnecessary-value-param)
    std::vector<float> zoomSteps) {  // NOLINT(performance-unnecessary-value-param)
  if (!meta) return;

  // No duplicate check: a tag already listed is listed again.
  std::vector<int32_t> characteristicsKeys;
  for (const KeyListAddition& add : kKeyListAdditions) {
    std::vector<int32_t> keys = meta::getAll<int32_t>(meta, add.list);
    for (const uint32_t tag : add.tags) keys.push_back(static_cast<int32_t>(tag));
    meta::setAll(meta, add.list, keys);
    TOLP_ALOG_DIRECT(ANDROID_LOG_DEBUG, "%s", add.message);
    if (add.list == MTK_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS) characteristicsKeys = std::move(keys);
  }

  uint8_t workType = 0;
  if (!meta::tryGet<uint8_t>(meta, ZELU_SENSOR_WORK_TYPE, workType)) {
    TOLP_ALOG_DIRECT(ANDROID_LOG_DEBUG, "get vendortag ZELU_SENSOR_WORK_TYPE fail!");
  } else if (const char* name = staticmeta::workTypeName(workType)) {
    meta::append(meta, TAG_CAMERA_WORK_TYPE_NAME, staticmeta::textBytes(name, true));
  } else {
    TOLP_ALOG_DIRECT(ANDROID_LOG_ERROR, "get error camera work type %d!", workType);
    return;
  }

  TOLP_ALOG_DIRECT(ANDROID_LOG_DEBUG, "set sat master select range");
  const std::string range = staticmeta::masterSelectRangeText(zoomSteps, zoomRange);
  TOLP_ALOG_DIRECT(ANDROID_LOG_DEBUG, "range: %s", range.c_str());
  meta::setAll(meta, TAG_SAT_MASTER_SELECT_RANGE, staticmeta::textBytes(range, false));

  if (!appendHalCapacity(meta, __func__)) return;
  if (!writeFeatureSwitches(meta, __func__)) return;
  // Also without "featureConfig": the EIS file stands on its own.
  updateEisConfigs(meta);

  writeLogicalMultiCamera(meta, cameraId, std::move(characteristicsKeys));
}

// Looks up the camera's EIS key and stores its values as one list. Each failure returns from here
// only, so the caller still goes on to the multi-camera step.
void TolpStaticMetadata::updateEisConfigs(IMetadata* meta) {
  uint8_t workType = 0;
  if (!meta::tryGet<uint8_t>(meta, ZELU_SENSOR_WORK_TYPE, workType)) {
    TOLP_SLOGE("get vendortag ZELU_SENSOR_WORK_TYPE fail!");
    return;
  }
  // Uses the EIS table, so a work type that has a name tag, such as SENSOR_WORK_TYPE_DEPTH, can
  // still end here without a key.
  const char* cameraType = staticmeta::eisCameraTypeName(workType);
  if (!cameraType) {
    TOLP_SLOGE("get error camera work type %d!", workType);
    return;
  }
  std::vector<int32_t> configs;
  getEisConfigsByCameraType(cameraType, configs);
  // An empty list stands for a missing file, a missing key, a value that is not an array, or
  // arrays without elements; the tag is then left alone.
  if (configs.empty()) {
    TOLP_ALOG_BARE(ANDROID_LOG_DEBUG, "eis config error");
    return;
  }
  for (size_t i = 0; i < configs.size(); ++i)
    TOLP_ALOG_BARE(ANDROID_LOG_DEBUG, "eis config eisconfig[%d]=%d", static_cast<int>(i), configs[i]);
  // The nesting is lost in the tag: [[1,2],[3]] is stored as 1, 2, 3, and only the log lines of
  // getEisConfigsByCameraType show the original indices.
  meta::setAll(meta, TAG_EIS_CONFIG, configs);
  TOLP_ALOG_BARE(ANDROID_LOG_DEBUG, "eis config ok");
}

// The camera-type name comes by value, a copy of the table's text.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void TolpStaticMetadata::getEisConfigsByCameraType(std::string cameraType, std::vector<int32_t>& configs) {
  ProductJson eis(kEisStatusJson, true);
  if (!eis.root()) {
    TOLP_ALOG_BARE(ANDROID_LOG_DEBUG, "eis config file not found");
    return;
  }
  // The returned pointer lies inside the tree held by eis, which stays alive until the function
  // returns; flattenEisConfigs copies the numbers out.
  const cJSON* arrays = eis.member(cameraType.c_str());
  if (!arrays) {
    TOLP_ALOG_BARE(ANDROID_LOG_DEBUG, "no config for camera=%s", cameraType.c_str());
    return;
  }
  const auto values = staticmeta::flattenEisConfigs(arrays);
  if (!values) {
    TOLP_SLOGW("EIS configuration of %s is not an array, skipped", cameraType.c_str());
    return;
  }
  for (const staticmeta::EisValue& v : *values) {
    configs.push_back(v.value);
    TOLP_ALOG_BARE(ANDROID_LOG_DEBUG, "cameratype=%s,value=%d,i=%d,j=%d", cameraType.c_str(), v.value, v.i, v.j);
  }
}

}  // namespace tolp
