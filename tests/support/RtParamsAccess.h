// SPDX-License-Identifier: Apache-2.0
// Test access to the runtime store's private state.
//
// Reads copy a member out under the lock that guards it, for state no host
// call shows. Plants are the one place where tests set state that no host
// call can make (a configured camera without configuring one, a reading
// before open, a policy entry taken away); each names the member it sets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "TolpRtParams.h"

namespace tolp {

struct TolpRtParamsAccess {
  // --- fixed at construction ---
  static void* tuningLib(const TolpRtParams& r) { return r.mTuningSelectLib; }
  static ApplyTuningPolicyFn applyTuningPolicy(const TolpRtParams& r) { return r.mApplyTuningPolicy; }
  static bool hasTuningSelector(const TolpRtParams& r) { return r.mTuningSelector != nullptr; }
  static bool hasAETuningSelector(const TolpRtParams& r) { return r.mAETuningSelector != nullptr; }
  static int32_t tuningSelectorEnable(const TolpRtParams& r) { return r.mTuningSelectorEnable; }
  static std::vector<float> faecCctLuxRange(const TolpRtParams& r) {
    return {std::begin(r.mFaecCctLuxRange), std::end(r.mFaecCctLuxRange)};
  }
  static int32_t darkEnvironmentLux(const TolpRtParams& r) { return r.mDarkEnvironmentLux; }
  static int32_t faecEnable(const TolpRtParams& r) { return r.mFaecEnable; }
  static const UiZoomRatioMap& uiZoomRatioMap(const TolpRtParams& r) { return r.mUiZoomRatioMap; }
  static const SFRData& sfrData(const TolpRtParams& r) { return r.mSFRData; }

  // --- configuration state ---
  static int32_t logicalId(const TolpRtParams& r) { return r.m_logicalId; }
  static int32_t bokehSessionId(const TolpRtParams& r) { return r.mBokehSessionId; }
  static bool sensorSwitchState(const TolpRtParams& r) { return r.mSensorSwitchState; }
  static bool isSecureCamera(const TolpRtParams& r) { return r.mIsSecureCamera; }
  static int32_t lastPhysicalMasterId(const TolpRtParams& r) { return r.mLastPhysicalMasterId; }
  static std::map<uint32_t, uint32_t> camTypeSensorIdMap(const TolpRtParams& r) {
    ReaderLock lock(r.mConfigMutex);
    return r.mCamTypeSensorIdMap;
  }
  static std::vector<int32_t> configPhysicalId(const TolpRtParams& r) {
    ReaderLock lock(r.mConfigMutex);
    return r.mConfigPhysicalId;
  }
  static std::unordered_map<uint32_t, int32_t> sensorActiveMap(const TolpRtParams& r) {
    ReaderLock lock(r.mConfigMutex);
    return r.m_sensorActiveMap;
  }
  static StaticMetaMap staticMetaMap(const TolpRtParams& r) {
    ReaderLock lock(r.mConfigMutex);
    return r.mStaticMetaMap;
  }
  static int32_t lastMaxFps(const TolpRtParams& r) { return r.mLastMaxFps; }

  // --- frame tracking ---
  static size_t frameCount(TolpRtParams& r) {
    MutexLock lock(r.mFrameStatesMutex);
    return r.m_FrameStates.size();
  }
  static std::optional<ReqInfo> frame(TolpRtParams& r, uint32_t frameNo) {
    MutexLock lock(r.mFrameStatesMutex);
    auto it = r.m_FrameStates.find(frameNo);
    if (it == r.m_FrameStates.end()) return std::nullopt;
    return it->second;
  }

  // --- result and zoom state ---
  struct ZoomState {
    float lastZoomRatio = 0;
    int32_t isZoomState = 0;
    float horizontalViewAngle = 0;
    int32_t targetRatioCount = 0;
  };
  static ZoomState zoom(TolpRtParams& r) {
    MutexLock lock(r.mResultStateMutex);
    return {r.mLastZoomRatio, r.mIsZoomState, r.mHorizontalViewAngle, r.mTargetRatioCount};
  }
  // The node value a zoom saved, when it saved one (waits for a node step
  // in progress).
  static std::optional<int32_t> savedIdpaValue(TolpRtParams& r) {
    MutexLock lock(r.mIdpaNodeMutex);
    if (!r.mZoomIdpaSaved) return std::nullopt;
    return r.mZoomIdpaOrigValue;
  }
  // Display-power node steps decided so far.
  static uint64_t idpaStepsDecided(const TolpRtParams& r) { return r.mIdpaNextTicket.load(); }
  static float lastFocalLength(const TolpRtParams& r) { return r.mLastFocalLength; }

  // --- lifecycle and sensors ---
  static float preCCTlux(const TolpRtParams& r) { return r.mPreCCTlux; }
  static float curCCTlux(const TolpRtParams& r) { return r.mCurCCTlux; }
  static int32_t lastFastAecCamId(const TolpRtParams& r) { return r.mLastFastAecCamId; }

  // --- plants ---
  class Plant {
   public:
    explicit Plant(TolpRtParams& r) : mR(r) {}
    Plant& logicalId(int32_t id) {
      mR.m_logicalId = id;
      return *this;
    }
    Plant& sensorSwitchState(bool on) {
      mR.mSensorSwitchState = on;
      return *this;
    }
    Plant& faecEnable(int32_t on) {
      mR.mFaecEnable = on;
      return *this;
    }
    Plant& preCCTlux(float lux) {
      mR.mPreCCTlux = lux;
      return *this;
    }
    Plant& lastFastAecCamId(int32_t id) {
      mR.mLastFastAecCamId = id;
      return *this;
    }
    Plant& lastZoomRatio(float ratio) {
      MutexLock lock(mR.mResultStateMutex);
      mR.mLastZoomRatio = ratio;
      return *this;
    }
    Plant& applyTuningPolicy(ApplyTuningPolicyFn fn) {
      mR.mApplyTuningPolicy = fn;
      return *this;
    }
    Plant& tuningSelectorEnable(int32_t on) {
      mR.mTuningSelectorEnable = on;
      return *this;
    }
    Plant& noTuningSelector() {
      mR.mTuningSelector.reset();
      return *this;
    }
    Plant& sfrDataEnable(bool on) {
      mR.mSFRData.mSFRDataEnable = on;
      return *this;
    }
    Plant& sfrData(std::vector<int32_t> ghost, std::vector<double> tele) {
      mR.mSFRData.ghostSfrData = std::move(ghost);
      mR.mSFRData.teleSfrData = std::move(tele);
      return *this;
    }
    Plant& uiZoomRatioMap(UiZoomRatioMap map) {
      mR.mUiZoomRatioMap = std::move(map);
      return *this;
    }
    // EIS margins and one sensor's active size, as configuration records them.
    Plant& eisGeometry(float marginH, float marginV, int32_t sensorId, NSCam::MSize active) {
      WriterLock lock(mR.mConfigMutex);
      mR.mEisMarginRatio[0] = marginH;
      mR.mEisMarginRatio[1] = marginV;
      mR.mSensorActiveSizeMap[sensorId] = active;
      mR.mWarnedEisMargins = TolpRtParams::kNoMarginWarning;
      return *this;
    }
    // A sensor provider without open (null takes it away).
    Plant& sensorProvider(std::shared_ptr<NSCam::Utils::SensorProvider> provider) {
      WriterLock lock(mR.mSensorMutex);
      mR.mSensorProvider = std::move(provider);
      return *this;
    }

   private:
    TolpRtParams& mR;
  };
  static Plant plant(TolpRtParams& r) { return Plant(r); }
};

using RtState = TolpRtParamsAccess;

}  // namespace tolp
