// SPDX-License-Identifier: Apache-2.0
// Construction, destruction and lifecycle of the runtime parameter store.
#include "TolpRtParams.h"

#include <android/binder_manager.h>
#include <cjson/cJSON.h>
#include <cutils/properties.h>
#include <dlfcn.h>
#include <unistd.h>
#include <zelu/ZeluJsonResourceManager.h>

#include <cstdlib>

#include "HALConfigParser.h"
#include "TolpAppIdentity.h"
#include "TolpDevicePath.h"
#include "TolpGuard.h"
#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpTags.h"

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
  // Several callers may look up at once: the first provider stored stays,
  // and one whose lookup failed meanwhile takes it instead of emptying the
  // cache again.
  if (!found) return std::atomic_load(&cached);
  std::shared_ptr<IZeluCameraProvider> empty;
  if (!std::atomic_compare_exchange_strong(&cached, &empty, found)) return empty;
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
  // The loader would wait for ever on a FIFO in the library's place and
  // kills the process on a cut-off copy, so only a whole library of this
  // build is handed on; anything else counts as no library, silently.
  const std::string tuningLib = devicePath(kTuningSelectLib);
  if (isLoadableLibrary(tuningLib)) mTuningSelectLib = dlopen(tuningLib.c_str(), RTLD_LAZY | RTLD_GLOBAL);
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
  ReaderLock lock(mConfigMutex);
  auto it = mStaticMetaMap.find(cameraId);
  return it == mStaticMetaMap.end() ? nullptr : it->second;
}

bool TolpRtParams::findStaticMeta(int32_t cameraId, const NSCam::IMetadata*& meta) const {
  ReaderLock lock(mConfigMutex);
  auto it = mStaticMetaMap.find(cameraId);
  if (it == mStaticMetaMap.end()) return false;
  meta = it->second;
  return true;
}

void TolpRtParams::storeStaticMeta(int32_t cameraId, const NSCam::IMetadata* meta) {
  WriterLock lock(mConfigMutex);
  mStaticMetaMap[cameraId] = meta;
}

std::shared_ptr<NSCam::Utils::SensorProvider> TolpRtParams::sensorProvider() const {
  ReaderLock lock(mSensorMutex);
  return mSensorProvider;
}

float TolpRtParams::getCCTlux() try {
  const std::shared_ptr<NSCam::Utils::SensorProvider> provider = sensorProvider();
  if (!provider) return -1.0f;
  // The read's status is not looked at: a failed read leaves the zeroed record.
  NSCam::Utils::SensorData sample{};
  provider->getLatestSensorData(NSCam::Utils::SENSOR_TYPE_LIGHT, sample);
  return sample.data[0];
}
TOLP_ENTRY_CATCH(-1.0f)

void TolpRtParams::sampleLightAtFlush() {
  if (mFaecEnable != 0) mPreCCTlux = getCCTlux();
}

void TolpRtParams::zeluCameraFlush() try { sampleLightAtFlush(); }
TOLP_ENTRY_CATCH()

namespace {

constexpr const char* kQcodeInstance = "vendor.zelu.hardware.qcode.IQcode/default";
constexpr int32_t kSfrCameraId = 3;
constexpr uint32_t kSensorIntervalMs = 20;
constexpr int32_t kCaptureStateBusyBits = 0x26;
constexpr const char* kOpenName = "zeluCameraOpen";

}  // namespace

void TolpRtParams::zeluCameraOpen() {
  // Replaced at every open, also by null when the service is not running.
  setEventService(IQcode::fromBinder(ndk::SpAIBinder(AServiceManager_checkService(kQcodeInstance))));
  startSensors();
  refreshSfrData();
}

void TolpRtParams::startSensors() {
  std::shared_ptr<NSCam::Utils::SensorProvider> provider = sensorProvider();
  if (!provider) {
    // Created outside the lock; a provider another open installed meanwhile wins.
    std::shared_ptr<NSCam::Utils::SensorProvider> created = NSCam::Utils::SensorProvider::createInstance("tolp");
    WriterLock lock(mSensorMutex);
    if (!mSensorProvider) mSensorProvider = std::move(created);
    provider = mSensorProvider;
  }
  if (!provider) return;
  provider->enableSensor(NSCam::Utils::SENSOR_TYPE_LIGHT, kSensorIntervalMs, 0);
  provider->enableSensor(NSCam::Utils::SENSOR_TYPE_ACCELERATION, kSensorIntervalMs, 0);
}

void TolpRtParams::refreshSfrData() {
  const NSCam::IMetadata* meta = nullptr;
  if (!findStaticMeta(kSfrCameraId, meta)) return;  // the earlier data stays
  // Logged as open's own lines.
  if (!meta) TOLP_LOGE_FN(kOpenName, "static metadata of camera %d is null", kSfrCameraId);
  // Built aside and swapped in, so the record the host reads by layout is
  // changed in as short a window as possible.
  const std::vector<uint8_t> ghostItems = meta::getAll<uint8_t>(meta, COM_ZELU_GhostSfrData);
  std::vector<int32_t> ghost(ghostItems.begin(), ghostItems.end());
  if (meta && ghost.empty()) TOLP_LOGE_FN(kOpenName, "not find COM_ZELU_GhostSfrData this tag");
  std::vector<double> tele = meta::getAll<double>(meta, COM_ZELU_TeleSfrData);
  if (meta && tele.empty()) TOLP_LOGE_FN(kOpenName, "not find COM_ZELU_TeleSfrData this tag");
  mSFRData.ghostSfrData.swap(ghost);
  mSFRData.teleSfrData.swap(tele);
}

void TolpRtParams::zeluCameraClose() {
  const std::shared_ptr<IZeluCameraProvider> provider = GetIZeluCameraProvider();
  if (provider) {
    // A failing provider must not keep close from stopping the sensors.
    guarded(__func__, [&] {
      int32_t value = 1;  // stays when the get fails
      provider->getParameter(kProviderCaptureState, &value);
      int32_t result = 0;
      if ((value & 0xff & kCaptureStateBusyBits) != 0) provider->setParameter(kProviderCaptureState, 1, &result);
      provider->setParameter(kProviderCameraActive, 0, &result);
    });
  }
  // The lux reading takes the shared lock itself: before the exclusive one.
  zeluCameraFlush();
  stopSensors();
  mLastFastAecCamId = -1;
  resetIdpaNode();
}

void TolpRtParams::stopSensors() {
  std::shared_ptr<NSCam::Utils::SensorProvider> provider;
  {
    WriterLock lock(mSensorMutex);
    provider.swap(mSensorProvider);
  }
  // Readers that copied the provider keep it alive until they are done; the
  // sensors are stopped outside the lock.
  if (!provider) return;
  provider->disableSensor(NSCam::Utils::SENSOR_TYPE_LIGHT);
  provider->disableSensor(NSCam::Utils::SENSOR_TYPE_ACCELERATION);
}

namespace {

void realPause(uint32_t micros) { usleep(micros); }

std::atomic<FastAecPauseFn> gFastAecPause{realPause};

constexpr uint32_t kFastAecPauseMicros = 20000;

}  // namespace

FastAecPauseFn setFastAecPause(FastAecPauseFn pause) { return gFastAecPause.exchange(pause ? pause : realPause); }

bool patternModeIsZero(const std::string& text) {
  // As atoi reads it (leading integer, no end check), but defined when the
  // number does not fit: strtol clamps it, which is non-zero.
  return std::strtol(text.c_str(), nullptr, 10) == 0;
}

bool fastAecLightChanged(float pre, float cur, float dark, const float (&range)[4]) {
  if (!(cur >= 0.0f)) return false;  // no reading (negative or NaN)
  if (pre == 0.0f) return true;
  const float rise = (cur - pre) / pre;
  const float drop = (pre - cur) / pre;
  if (pre <= dark) return rise > range[0] || drop > range[1];
  return drop > range[2] || rise > range[3];
}

bool TolpRtParams::enableFastAEC(int32_t camId) {
  const int32_t enabled = property_get_int32("vendor.debug.fastaec.enable", 1);
  const std::string pattern = eventText("PATTERN_MODE");

  bool result = false;
  const int32_t lastCamId = mLastFastAecCamId.load();
  if (mFaecEnable != 0 && enabled != 0 && (camId != lastCamId || lastCamId == -1)) {
    gFastAecPause.load()(kFastAecPauseMicros);
    const float cur = getCCTlux();
    mCurCCTlux = cur;
    const float pre = mPreCCTlux.load();
    TOLP_LOGD("Pre_CCTlux: %f , Cur_CCTlux: %f", pre, cur);
    if (fastAecLightChanged(pre, cur, static_cast<float>(mDarkEnvironmentLux), mFaecCctLuxRange))
      result = patternModeIsZero(pattern);
  }
  mLastFastAecCamId = camId;
  return result;
}

}  // namespace tolp
