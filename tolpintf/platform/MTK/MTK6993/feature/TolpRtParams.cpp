// Construction, destruction and lifecycle of the runtime parameter store.
#include "TolpRtParams.h"

#include <android/binder_manager.h>
#include <cjson/cJSON.h>
#include <cutils/properties.h>
#include <dlfcn.h>
#include <zelu/ZeluJsonResourceManager.h>
#include "TolpDevicePath.h"

#include "HALConfigParser.h"
#include "TolpGuard.h"
#include "TolpLog.h"

namespace tolp {

using aidl::vendor::zelu::hardware::camera::provider::IZeluCameraProvider;
using aidl::vendor::zelu::hardware::qcode::IQcode;

std::shared_ptr<IQcode> service;

std::shared_ptr<IQcode> eventService() { return std::atomic_load(&service); }

void setEventService(std::shared_ptr<IQcode> s) { std::atomic_store(&service, std::move(s)); }

std::shared_ptr<IZeluCameraProvider> GetIZeluCameraProvider() {
  static std::shared_ptr<IZeluCameraProvider> cached;
  std::shared_ptr<IZeluCameraProvider> found = std::atomic_load(&cached);
  if (found) return found;
  const std::string name = std::string(IZeluCameraProvider::descriptor) + "/" + "default";
  found = IZeluCameraProvider::fromBinder(ndk::SpAIBinder(AServiceManager_getService(name.c_str())));
  std::atomic_store(&cached, found);
  return found;
}

const std::map<std::string, int> SWREMOSAIC_OTP_BUFFER_SIZE = {
    {"S5KHP9_QM7101", 9218},      {"S5KHP9_QM7102", 9218},      {"S5KHP9_QM7103", 9218},
    {"S5KHP9ULTRA_QM7101", 9218}, {"S5KHPB_QM7104", 9218},      {"S5KHPB2ND_QM7104", 9218},
    {"S5KJN1WIDE_QM7101", 8898},  {"S5KJN1WIDE_QM7102", 8898},  {"S5KJN1WIDE_QM7103", 8898},
    {"S5KJN1WIDE_QM7104", 8898},  {"S5KJN1FRONT_QM7101", 8898}, {"S5KJN1FRONT_QM7102", 8898},
    {"S5KJN1FRONT_QM7104", 8898}, {"S5KHP5_QM7105", 17896},     {"S5KJN1_QM7105", 16081},
    {"GC16B3C_QM7105", 5216},     {"GC16B3C_QM7106", 5216},
};

namespace {

constexpr const char* kTuningJson = "tuning.json";
constexpr const char* kAETuningJson = "AEtuning.json";
constexpr const char* kStaticProjectConfigJson = "StaticProjectConfig.json";
constexpr const char* kTuningSelectLib = "vendor/lib64/libnqf_tuningselect.so";

using android::ZeluJsonResourceManager;

cJSON* jsonByName(const char* name) { return ZeluJsonResourceManager::getInstance()->getJsonByName(name); }

// The numbers of a top-level array, when it holds at least `count` of them;
// a shorter or mistyped array leaves the caller's values untouched.
bool readNumbers(const cJSON* root, const char* key, size_t count, double* out) {
  const cJSON* array = cJSON_GetObjectItemCaseSensitive(root, key);
  if (!cJSON_IsArray(array) || cJSON_GetArraySize(array) < static_cast<int>(count)) return false;
  for (size_t i = 0; i < count; ++i) {
    const cJSON* item = cJSON_GetArrayItem(array, static_cast<int>(i));
    if (!cJSON_IsNumber(item)) return false;
    out[i] = item->valuedouble;
  }
  return true;
}

bool readInt(const cJSON* root, const char* key, int32_t& out) {
  const cJSON* array = cJSON_GetObjectItemCaseSensitive(root, key);
  const cJSON* item = cJSON_IsArray(array) ? cJSON_GetArrayItem(array, 0) : nullptr;
  if (!cJSON_IsNumber(item)) return false;
  out = item->valueint;
  return true;
}

}  // namespace

TolpRtParams::TolpRtParams() {
  mStaticMetaMap.max_load_factor(1.0f);
  mUiZoomRatioMap.max_load_factor(1.0f);
  m_sensorActiveMap.max_load_factor(1.0f);
  mSensorActiveSizeMap.max_load_factor(1.0f);
  mSFRData.actionRules.max_load_factor(1.0f);

  cJSON* tuningRoot = jsonByName(kTuningJson);
  cJSON* aeRoot = jsonByName(kAETuningJson);
  if (tuningRoot) mTuningSelector = std::make_shared<ZeluTuningFileSelector>(tuningRoot, 1);
  if (aeRoot)
    mAETuningSelector = std::make_shared<ZeluTuningFileSelector>(aeRoot, 1);
  else
    TOLP_LOGE("AEroot is NULL");

  readStaticProjectConfig();

  // Resolved under the device root, never against the working directory.
  mTuningSelectLib = dlopen(devicePath(kTuningSelectLib).c_str(), RTLD_LAZY | RTLD_GLOBAL);
  mApplyTuningPolicy = reinterpret_cast<ApplyTuningPolicyFn>(dlsym(mTuningSelectLib, "applyTuningPolicy"));

  loadUiZoomRatioMap();
  loadSFRDataConfigMap();

  mTuningSelectorEnable = property_get_int32("vendor.debug.nqf.tuningselector", 1);
}

void TolpRtParams::readStaticProjectConfig() {
  const cJSON* root = jsonByName(kStaticProjectConfigJson);
  if (!root) return;
  double lux[4];
  if (readNumbers(root, "FaecCctLuxRange", 4, lux))
    for (int i = 0; i < 4; ++i) mFaecCctLuxRange[i] = static_cast<float>(lux[i]);
  readInt(root, "DarkEnvironMentRange", mDarkEnvironmentLux);
  readInt(root, "zeluFaecEnable", mFaecEnable);
  int32_t sfrEnable = 0;
  if (readInt(root, "SFRDataEnable", sfrEnable)) mSFRData.mSFRDataEnable = sfrEnable != 0;
}

TolpRtParams::~TolpRtParams() {
  try {
    for (const char* name : {kTuningJson, kAETuningJson, kStaticProjectConfigJson})
      ZeluJsonResourceManager::getInstance()->releaseJson(name);
  } catch (const std::exception& e) {
    TOLP_LOGE("unexpected exception: %s", e.what());
  }
  if (mTuningSelectLib) dlclose(mTuningSelectLib);
}

void TolpRtParams::loadUiZoomRatioMap() { copyUiZoomRatioMap(mUiZoomRatioMap); }

void TolpRtParams::loadSFRDataConfigMap() { copySFRDataConfig(mSFRData); }

void TolpRtParams::setSensorSwitchstate(bool on) try { mSensorSwitchState = on; }
TOLP_ENTRY_CATCH()

void TolpRtParams::getSFRData(RequestParam& p) try { p.pSFRData = &mSFRData; }
TOLP_ENTRY_CATCH()

const NSCam::IMetadata* TolpRtParams::staticMetaOf(int32_t cameraId) const {
  std::shared_lock<std::shared_mutex> lock(mConfigMutex);
  auto it = mStaticMetaMap.find(cameraId);
  return it == mStaticMetaMap.end() ? nullptr : it->second;
}

bool TolpRtParams::findStaticMeta(int32_t cameraId, const NSCam::IMetadata*& meta) const {
  std::shared_lock<std::shared_mutex> lock(mConfigMutex);
  auto it = mStaticMetaMap.find(cameraId);
  if (it == mStaticMetaMap.end()) return false;
  meta = it->second;
  return true;
}

void TolpRtParams::storeStaticMeta(int32_t cameraId, const NSCam::IMetadata* meta) {
  std::unique_lock<std::shared_mutex> lock(mConfigMutex);
  mStaticMetaMap[cameraId] = meta;
}

float TolpRtParams::getCCTlux() try {
  std::shared_ptr<NSCam::Utils::SensorProvider> provider;
  {
    std::shared_lock<std::shared_mutex> lock(mSensorMutex);
    provider = mSensorProvider;
  }
  if (!provider) return -1.0f;
  NSCam::Utils::SensorData sample{};
  provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, sample);
  return sample.data[0];
}
TOLP_ENTRY_CATCH(-1.0f)

void TolpRtParams::zeluCameraFlush() try {
  if (mFaecEnable != 0) mPreCCTlux = getCCTlux();
}
TOLP_ENTRY_CATCH()

void TolpRtParams::zeluCameraOpen() {}

void TolpRtParams::zeluCameraClose() {}

bool TolpRtParams::enableFastAEC(int32_t /*camId*/) { return false; }

}  // namespace tolp
