// SPDX-License-Identifier: Apache-2.0
// Factories and stage dispatch. The dispatcher only forwards: each stage goes
// to the component operation that owns the work, and only what the host
// expects back is written into the record.
#include "TolpPlatform.h"

#include <exception>
#include <new>

#include "TolpGuard.h"
#include "TolpLog.h"

namespace tolp {

// Each component is made here and none is replaced before the destructor, so the stage methods
// dereference them without null checks. If an allocation throws, no object comes to exist and the
// factories below answer null.
TolpPlatform::TolpPlatform()
    : mStaticMetadata(std::make_shared<TolpStaticMetadata>()),
      mRtParams(std::make_shared<TolpRtParams>()),
      mStdExif(std::make_shared<TolpStdExif>()),
      mPostProc(std::make_shared<TolpPostProc>()) {}

TolpPlatform::~TolpPlatform() {
  // Components are released in this written order instead of the order that member destruction
  // would give. Each reset drops only this object's reference, so a component that is also held
  // elsewhere lives on.
  guarded("~TolpPlatform", [this] {
    mStaticMetadata.reset();
    mRtParams.reset();
    mStdExif.reset();
    mPostProc.reset();
    mHostHandle = nullptr;
  });
}

void TolpPlatform::registerCB(RegisterInfo& info) {
  TOLP_LOGD("TolpPlatform::registerCB");
  guarded(__func__, [&] {
    // Type 2 goes to the PlatformPFN singleton, which is shared beyond this object, while type 1
    // keeps the handle in this instance only. Other types are ignored.
    if (info.type == 2)
      PlatformPFN::getInstance().doRegisterCB(info);
    else if (info.type == 1)
      mHostHandle = info.hostHandle;
  });
}

void TolpPlatform::notify() { TOLP_LOGD("TolpPlatform::notify"); }

void TolpPlatform::init(InitParam& param) {
  TOLP_LOGD("TolpPlatform::init");
  if (param.stage != STAGE_INIT_STATIC_METADATA) return;
  guarded(__func__, [&] {
    // The record passes through initTolpStaticMetadata first, so storeStaticMeta receives
    // pStaticMeta as that call leaves it. Keep the order.
    mStaticMetadata->initTolpStaticMetadata(param);
    mRtParams->storeStaticMeta(static_cast<int32_t>(param.logicalId), param.pStaticMeta);
  });
}

void TolpPlatform::open(OpenParam& param) {
  TOLP_LOGD("TolpPlatform::open");
  if (param.stage != STAGE_OPEN) return;
  guarded(__func__, [&] { mRtParams->zeluCameraOpen(); });
}

void TolpPlatform::config(ConfigParam& param) {
  TOLP_LOGD("TolpPlatform::config");
  guarded(__func__, [&] {
    switch (param.stage) {
      case STAGE_CONFIG_SESSION_PARAMS: mRtParams->configSessionParamsOverride(param); break;
      case STAGE_CONFIG_FAST_AEC: param.fastAecEnabled = mRtParams->enableFastAEC(param.fastAecCameraId); break;
      case STAGE_CONFIG_P1_SIZE:
        mRtParams->updateP1Size(param.pP1Meta, param.sensorWidth, param.sensorHeight, param.pUserWidth,
                                param.pUserHeight);
        break;
      case STAGE_CONFIG_LOG_STREAM:
        // Both calls work on the same stream configuration. The crops are taken before the usecase
        // rule runs, because LOG streams are picked by their usecase.
        mPostProc->getWarpCropForLOG(param.pLogStreamConfig);
        mPostProc->updateStreamUsecase(param.pLogStreamConfig);
        break;
      default: break;
    }
  });
}

void TolpPlatform::request(RequestParam& param) {
  TOLP_LOGD("TolpPlatform::request");
  guarded(__func__, [&] {
    TolpRtParams& rt = *mRtParams;
    TolpPostProc& pp = *mPostProc;
    switch (param.stage) {
      case STAGE_REQUEST_META:
        rt.updateRequestMetaNQF(param.pAppMeta, param.frameNo, static_cast<int>(param.camId));
        break;
      case STAGE_REQUEST_SFR_DATA: rt.getSFRData(param); break;
      case STAGE_REQUEST_STD_EXIF: {
        const int32_t focal = static_cast<int32_t>(rt.getZeluFocalLength(param.pAppMeta, param.pHalMeta));
        mStdExif->updateCustomStdExif(param.pExifInfo, param.pAppMeta, param.pHalMeta, focal);
        break;
      }
      case STAGE_REQUEST_CAPTURE_META: {
        // Five calls in this order: the tuning policy for the capture's
        // camera (no request-side camera id), the AWB feedback and AISA
        // dumps, the custom EXIF switch, the LOG crops, then the front
        // multi-camera crops, which replace the LOG crops when both apply.
        constexpr int kNoRequestCamId = -1;
        rt.updateTuningKeyWithJson(param.pAppMeta, param.frameNo, param.cameraId, kNoRequestCamId);
        pp.updateZeluAWBCapture(param.frameNo, param.pAppMeta, param.pHalMeta, param.cameraId);
        pp.updateCustomExifEnable(param.pAppMeta, nullptr);
        pp.updateRequestCropForLOG(param.frameNo, param.pAppMeta, param.pHalMeta);
        rt.updateFrontMutliCamVseCrop(&param.vseInfo, param.pAppMeta, param.pHalMeta, param.frameNo, param.cameraId);
        break;
      }
      case STAGE_REQUEST_SENSOR_RESULT: rt.updateSensorResult(param.pAppMeta, param.instantResult); break;
      case STAGE_REQUEST_3A_DEBUG_INFO: pp.set3ADebugInfo(param.p3ADebugBuf, param.pAppMeta); break;
      case STAGE_QUERY_3A_DEBUG_SIZE: param.debugInfoSize = pp.get3ADebugInfoSize(); break;
      case STAGE_REQUEST_TUNING_DATA: pp.setTuningDataBuffer(param.pTuningBuf, param.pAppMeta, param.pHalMeta); break;
      case STAGE_QUERY_TUNING_DATA_SIZE: param.tuningDataSize = TolpPostProc::kTuningDataSize; break;
      default: break;
    }
  });
}

void TolpPlatform::result(ResultParam& param) {
  TOLP_LOGD("TolpPlatform::result");
  guarded(__func__, [&] {
    switch (param.stage) {
      case STAGE_RESULT_ZRC_OVERRIDE: mRtParams->resultZRCOverride(param); break;
      case STAGE_RESULT_HAL_META: {
        const auto* hal = static_cast<const NSCam::IMetadata*>(param.appMetaInfo);
        if (!hal) {
          TOLP_LOGE_FN("result", "no HAL result metadata");
          break;
        }
        // A failed insertion answers no slot; the record then keeps its index.
        const uint32_t slot = TolpPostProc::InsertToHalmetaMap(*hal);
        if (slot < TolpPostProc::kHalmetaSlots) param.halmetaIndex = slot;
        break;
      }
      default: break;
    }
  });
}

void TolpPlatform::flush(FlushParam& param) {
  if (param.stage == STAGE_FLUSH) {
    guarded(__func__, [&] { mRtParams->sampleLightAtFlush(); });
  }
  TOLP_LOGD("TolpPlatform::flush");
}

void TolpPlatform::close(CloseParam& param) {
  TOLP_LOGD("TolpPlatform::close");
  if (param.stage != STAGE_CLOSE) return;
  guarded(__func__, [&] { mRtParams->zeluCameraClose(); });
}

std::shared_ptr<TolpPlatform> createIns() {
  try {
    return std::make_shared<TolpPlatform>();
  } catch (const std::exception& e) {
    TOLP_LOGE("cannot create the plug-in: %s", e.what());
  } catch (...) {
    TOLP_LOGE("cannot create the plug-in");
  }
  return nullptr;
}

}  // namespace tolp

// The caller owns the raw pointer and gives it back through destroyTolpPlatformObj, so that
// allocation and deletion both happen in this library. Exceptions are turned into null because
// they must not cross the C interface.
extern "C" tolp::TolpPlatform* createTolpPlatformObj() {
  try {
    return new tolp::TolpPlatform();
  } catch (const std::exception& e) {
    TOLP_LOGE("cannot create the plug-in: %s", e.what());
  } catch (...) {
    TOLP_LOGE("cannot create the plug-in");
  }
  return nullptr;
}

extern "C" void destroyTolpPlatformObj(tolp::TolpPlatform* obj) {
  // Pass only pointers from createTolpPlatformObj. An object from createIns belongs to its
  // shared_ptr and would be destroyed twice.
  if (obj) delete obj;
}
