// SPDX-License-Identifier: Apache-2.0
// The interface between the camera HAL (the host) and libtolp_platform.so:
// stage codes, the host records as the host lays them out, the TolpPlatform
// class the host calls through its virtual table, and the factories.
//
// The byte positions below are the host's; every one the plug-in relies on
// is pinned with a static_assert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <exif/exifAPP1Info.h>
#include <mcam/InstantResult.h>
#include <mcam/StreamConfiguration.h>
#include <mtkcam/utils/metadata/IMetadata.h>
#include <vse/vseParam.h>

#define TOLP_EXPORT __attribute__((visibility("default")))

namespace tolp {

enum Stage : int32_t {
  STAGE_INIT_STATIC_METADATA = 1,
  STAGE_OPEN = 2,
  STAGE_CONFIG_SESSION_PARAMS = 3,
  STAGE_CONFIG_FAST_AEC = 4,
  STAGE_CONFIG_P1_SIZE = 5,
  STAGE_CONFIG_LOG_STREAM = 6,
  STAGE_REQUEST_META = 7,
  STAGE_REQUEST_SFR_DATA = 8,
  STAGE_RESULT_ZRC_OVERRIDE = 9,
  STAGE_REQUEST_STD_EXIF = 10,
  STAGE_REQUEST_CAPTURE_META = 11,
  STAGE_RESULT_HAL_META = 12,
  STAGE_REQUEST_SENSOR_RESULT = 13,
  STAGE_REQUEST_3A_DEBUG_INFO = 14,
  STAGE_QUERY_3A_DEBUG_SIZE = 15,
  STAGE_REQUEST_TUNING_DATA = 16,
  STAGE_QUERY_TUNING_DATA_SIZE = 17,
  STAGE_FLUSH = 18,
  STAGE_CLOSE = 19,
};

using GetTagFunc = std::function<const void*(const void* meta, const char* section, const char* tagName)>;
using SetTagIntFunc = std::function<void(void* meta, const char* section, const char* tagName, unsigned char count,
                                         std::vector<int> values)>;
using SetTagFloatFunc = std::function<void(void* meta, const char* section, const char* tagName, unsigned char count,
                                           std::vector<float> values)>;

// The host reserves 48 bytes for each callable.
constexpr size_t kCallbackSlotSize = 48;
static_assert(sizeof(GetTagFunc) <= kCallbackSlotSize);

struct RegisterInfo {
  uint8_t hostFields0[4];
  int32_t type;  // 1: hostHandle is set; 2: fill the three callables
  uint8_t hostFields1[24];
  GetTagFunc getTagFunc;
  uint8_t getTagFuncSlot[kCallbackSlotSize - sizeof(GetTagFunc)];
  SetTagIntFunc setTagIntFunc;
  uint8_t setTagIntFuncSlot[kCallbackSlotSize - sizeof(SetTagIntFunc)];
  SetTagFloatFunc setTagFloatFunc;
  uint8_t setTagFloatFuncSlot[kCallbackSlotSize - sizeof(SetTagFloatFunc)];
  uint8_t hostFields2[8];
  void* hostHandle;
};

struct InitParam {
  uint8_t logicalId;
  uint8_t hostFields0[15];
  int32_t stage;
  uint8_t hostFields1[12];
  NSCam::IMetadata* pStaticMeta;
};

// Records whose only field the plug-in reads is the stage.
struct StageOnlyParam {
  uint8_t logicalId;
  uint8_t hostFields0[15];
  int32_t stage;
  uint8_t hostFields1[12];
};
struct OpenParam : StageOnlyParam {};
struct FlushParam : StageOnlyParam {};
struct CloseParam : StageOnlyParam {};

struct ConfigParam {
  uint8_t logicalId;
  uint8_t hostFields0[15];
  int32_t stage;
  uint8_t hostFields1[12];
  mcam::StreamConfiguration* configPtr;
  uint8_t hostFields2[8];
  mcam::StreamConfiguration* pLogStreamConfig;
  bool fastAecEnabled;
  uint8_t hostFields3[3];
  int32_t fastAecCameraId;
  int32_t sensorWidth;
  int32_t sensorHeight;
  const void* pP1Meta;  // an NSCam::IMetadata
  int32_t* pUserWidth;
  int32_t* pUserHeight;
};

struct RequestParam {
  uint8_t hostFields0[16];
  int32_t stage;
  uint8_t hostFields1[4];
  exifAPP1Info_s* pExifInfo;
  NSCam::IMetadata* pAppMeta;
  NSCam::IMetadata* pHalMeta;
  int8_t camId;
  uint8_t hostFields2[3];
  uint32_t frameNo;
  int32_t cameraId;
  uint8_t hostFields3[4];
  uint8_t* p3ADebugBuf;
  size_t debugInfoSize;
  uint8_t* pTuningBuf;
  size_t tuningDataSize;
  void* pSFRData;
  mcam::InstantResult instantResult;
  uint8_t hostFields4[200 - sizeof(mcam::InstantResult)];
  vseParam vseInfo;
};

// The host's meta-info record of one partial result.
struct ResultMetaInfo {
  NSCam::IMetadata* pMetadata;
  uint8_t hostFields0[4];
  // 1 on the last part of its kind for the frame. A byte, not a bool: the
  // host may store other values, and only 1 means last.
  uint8_t isLast;
  uint8_t hostFields1[3];
};

struct ResultParam {
  uint8_t hostFields0[16];
  int32_t stage;
  uint8_t hostFields1[12];
  // Stage 9: a ResultMetaInfo*; stage 12: the NSCam::IMetadata* of the HAL result.
  void* appMetaInfo;
  ResultMetaInfo* halMetaInfo;
  int8_t camId;
  uint8_t hostFields2[3];
  uint32_t frameNo;
  uint32_t halmetaIndex;
};

// The records hold library types (std::function, IMetadata), so they are not
// standard-layout; their layout is still fixed by the ABI, which is what the
// host relies on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(RegisterInfo, type) == 4);
static_assert(offsetof(RegisterInfo, getTagFunc) == 32);
static_assert(offsetof(RegisterInfo, setTagIntFunc) == 80);
static_assert(offsetof(RegisterInfo, setTagFloatFunc) == 128);
static_assert(offsetof(RegisterInfo, hostHandle) == 184);

static_assert(offsetof(InitParam, logicalId) == 0);
static_assert(offsetof(InitParam, stage) == 16);
static_assert(offsetof(InitParam, pStaticMeta) == 32);
static_assert(offsetof(StageOnlyParam, stage) == 16);
static_assert(sizeof(OpenParam) == sizeof(StageOnlyParam));

static_assert(offsetof(ConfigParam, logicalId) == 0);
static_assert(offsetof(ConfigParam, stage) == 16);
static_assert(offsetof(ConfigParam, configPtr) == 32);
static_assert(offsetof(ConfigParam, pLogStreamConfig) == 48);
static_assert(offsetof(ConfigParam, fastAecEnabled) == 56);
static_assert(sizeof(bool) == 1);
static_assert(offsetof(ConfigParam, fastAecCameraId) == 60);
static_assert(offsetof(ConfigParam, sensorWidth) == 64);
static_assert(offsetof(ConfigParam, sensorHeight) == 68);
static_assert(offsetof(ConfigParam, pP1Meta) == 72);
static_assert(offsetof(ConfigParam, pUserWidth) == 80);
static_assert(offsetof(ConfigParam, pUserHeight) == 88);

static_assert(offsetof(RequestParam, stage) == 16);
static_assert(offsetof(RequestParam, pExifInfo) == 24);
static_assert(offsetof(RequestParam, pAppMeta) == 32);
static_assert(offsetof(RequestParam, pHalMeta) == 40);
static_assert(offsetof(RequestParam, camId) == 48);
static_assert(offsetof(RequestParam, frameNo) == 52);
static_assert(offsetof(RequestParam, cameraId) == 56);
static_assert(offsetof(RequestParam, p3ADebugBuf) == 64);
static_assert(offsetof(RequestParam, debugInfoSize) == 72);
static_assert(offsetof(RequestParam, pTuningBuf) == 80);
static_assert(offsetof(RequestParam, tuningDataSize) == 88);
static_assert(offsetof(RequestParam, pSFRData) == 96);
static_assert(offsetof(RequestParam, instantResult) == 104);
static_assert(offsetof(RequestParam, vseInfo) == 304);

static_assert(offsetof(ResultMetaInfo, pMetadata) == 0);
static_assert(offsetof(ResultMetaInfo, isLast) == 12);
static_assert(sizeof(ResultMetaInfo::isLast) == 1);
static_assert(offsetof(ResultParam, stage) == 16);
static_assert(offsetof(ResultParam, appMetaInfo) == 32);
static_assert(offsetof(ResultParam, halMetaInfo) == 40);
static_assert(offsetof(ResultParam, camId) == 48);
static_assert(offsetof(ResultParam, frameNo) == 52);
static_assert(offsetof(ResultParam, halmetaIndex) == 56);
#pragma GCC diagnostic pop

class TolpStaticMetadata;
class TolpRtParams;
class TolpStdExif;
class TolpPostProc;

// One object serves the whole camera session. The host calls the virtual
// operations below, in this slot order, from its own threads; each acts on
// the record's stage and ignores stages it does not handle.
class TOLP_EXPORT TolpPlatform : public std::enable_shared_from_this<TolpPlatform> {
 public:
  TolpPlatform();
  virtual ~TolpPlatform();

  virtual void registerCB(RegisterInfo& info);
  virtual void notify();
  virtual void init(InitParam& param);
  virtual void open(OpenParam& param);
  virtual void config(ConfigParam& param);
  virtual void request(RequestParam& param);
  virtual void result(ResultParam& param);
  virtual void flush(FlushParam& param);
  virtual void close(CloseParam& param);

  TolpPlatform(const TolpPlatform&) = delete;
  TolpPlatform& operator=(const TolpPlatform&) = delete;

 private:
  friend struct TolpPlatformAccess;  // lets tests look inside

  void* mHostHandle = nullptr;  // opaque; never dereferenced
  std::shared_ptr<TolpStaticMetadata> mStaticMetadata;
  std::shared_ptr<TolpRtParams> mRtParams;
  std::shared_ptr<TolpStdExif> mStdExif;
  std::shared_ptr<TolpPostProc> mPostProc;
};

TOLP_EXPORT std::shared_ptr<TolpPlatform> createIns();

}  // namespace tolp

extern "C" {
TOLP_EXPORT tolp::TolpPlatform* createTolpPlatformObj();
TOLP_EXPORT void destroyTolpPlatformObj(tolp::TolpPlatform* obj);
}
