// The plug-in's one stateful object: everything one stage leaves for a later
// one. Created and destroyed with TolpPlatform; the host calls its operations
// through the stage dispatch, and a few of them directly.
//
// Locking: mSensorMutex guards mSensorProvider (shared while the result path
// uses it, exclusive while close releases it); mFrameStatesMutex guards
// m_FrameStates. Every other member is written without a lock: the host does
// not run configuration, requests and results of one camera against the same
// fields at the same time.
#pragma once

#include <aidl/vendor/zelu/hardware/qcode/IQcode.h>
#include <mtkcam/utils/metadata/IMetadata.h>
#include <mtkcam/utils/sensor/SensorProvider.h>
#include <zelu/ZeluTuningFileSelector.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "HALConfigParser.h"
#include "SFRRules.h"
#include "TolpIntf.h"

namespace tolp {

// The maker's tuning-policy entry "applyTuningPolicy": the capture-request
// record carrying the settings, then mode, camIdNotOne and providerValue.
using ApplyTuningPolicyFn = int32_t (*)(void* request, int32_t mode, int32_t camIdNotOne, int32_t providerValue);

// Per-frame result bookkeeping (filled by the result path).
struct FrameMetadata {
  NSCam::IMetadata appMeta;
  NSCam::IMetadata halMeta;
};
struct ReqInfo {
  std::map<int32_t, FrameMetadata> cameras;
};

using StaticMetaMap = std::unordered_map<int32_t, const NSCam::IMetadata*>;

class TolpRtParams {
 public:
  TolpRtParams();
  ~TolpRtParams();
  TolpRtParams(const TolpRtParams&) = delete;
  TolpRtParams& operator=(const TolpRtParams&) = delete;

  // Host-callable (exported). Nothing in the plug-in calls setSensorSwitchstate.
  TOLP_EXPORT void setSensorSwitchstate(bool on);
  // Hands the host the address of mSFRData (stage 8).
  TOLP_EXPORT void getSFRData(RequestParam& p);
  // Current lux reading; -1.0 without a sensor provider.
  TOLP_EXPORT float getCCTlux();
  // Keeps the lux reading for the next fast-AEC decision when fast AEC is on.
  TOLP_EXPORT void zeluCameraFlush();

  // Lifecycle (stages 2 and 19).
  void zeluCameraOpen();
  void zeluCameraClose();

  // Configuration (stages 3 to 5).
  void configSessionParamsOverride(ConfigParam& param);
  bool enableFastAEC(int32_t camId);
  void updateP1Size(const void* p1Meta, int32_t sensorWidth, int32_t sensorHeight, int32_t* userWidth,
                    int32_t* userHeight);

  // Requests (stages 7, 10, 11, 13).
  void updateRequestMetaNQF(NSCam::IMetadata* meta, uint32_t frameNo, int camId);
  void updateTuningKeyWithJson(NSCam::IMetadata* meta, uint32_t frameNo, int cameraId, int camId);
  uint32_t getZeluFocalLength(const NSCam::IMetadata* app, const NSCam::IMetadata* hal);
  void updateFrontMutliCamVseCrop(vseParam* vse, NSCam::IMetadata* app, NSCam::IMetadata* hal, uint32_t frameNo,
                                  int cameraId);
  void updateSensorResult(NSCam::IMetadata* meta, mcam::InstantResult& result);
  // One entry of the instant result's burst read; answers the read's status.
  NSCam::MERROR onSensorResultEntry(uint32_t tag, const NSCam::IMetadata::IEntry& entry);
  void updateFoldMultiCamTag(NSCam::IMetadata* meta, bool stage);

  // Results (stage 9).
  void resultZRCOverride(ResultParam& param);

  // Configuration copied from the process-wide parser at construction.
  void loadUiZoomRatioMap();
  void loadSFRDataConfigMap();

 private:
  friend class TolpPlatform;
  friend struct TolpRtParamsAccess;  // lets tests look inside

  void readStaticProjectConfig();

 public:
  int32_t mBokehSessionId = -1;
  bool mSensorSwitchState = false;
  std::map<uint32_t, uint32_t> mCamTypeSensorIdMap;
  bool mIsSecureCamera = false;
  std::vector<int32_t> mConfigPhysicalId;
  void* mTuningSelectLib = nullptr;
  ApplyTuningPolicyFn mApplyTuningPolicy = nullptr;
  std::shared_ptr<ZeluTuningFileSelector> mTuningSelector;
  std::shared_ptr<ZeluTuningFileSelector> mAETuningSelector;
  int32_t mTuningSelectorEnable = 1;
  float mHorizontalViewAngle = 0;
  float mVerticalViewAngle = 0;
  float mLastFocalLength = 0;
  int32_t m_logicalId = -1;
  int32_t mLastPhysicalMasterId = -1;
  float mPreCCTlux = 0;
  float mCurCCTlux = 0;
  float mFaecCctLuxRange[4] = {0, 0, 0, 0};
  int32_t mDarkEnvironmentLux = 0;
  int32_t mFaecEnable = 0;
  float mLastTargetRatio = 0;
  int32_t mTargetRatioCount = 0;
  float mLastZoomRatio = 0;
  int32_t mZoomIdpaOrigValue = 0;
  int32_t mIsZoomState = 0;
  std::shared_ptr<NSCam::Utils::SensorProvider> mSensorProvider;
  int32_t mLastFastAecCamId = -1;
  StaticMetaMap mStaticMetaMap;
  UiZoomRatioMap mUiZoomRatioMap;
  int32_t mLastMaxFps = 0;
  std::shared_mutex mSensorMutex;
  std::mutex mFrameStatesMutex;
  std::map<uint32_t, ReqInfo> m_FrameStates;
  std::unordered_map<uint32_t, int32_t> m_sensorActiveMap;
  float mEisMarginRatio[2] = {0, 0};
  std::unordered_map<int32_t, NSCam::MSize> mSensorActiveSizeMap;
  SFRData mSFRData;
};

// Process-wide data of this component.
extern std::shared_ptr<aidl::vendor::zelu::hardware::qcode::IQcode> service;
// Sensor-and-project name to the size of its software-remosaic OTP data.
extern const std::map<std::string, int> SWREMOSAIC_OTP_BUFFER_SIZE;

}  // namespace tolp
