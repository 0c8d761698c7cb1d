// SPDX-License-Identifier: Apache-2.0
#include "HostRecords.h"

#include <cstring>

#include "HostCalls.h"
#include "TolpPostProc.h"
#include "TolpTags.h"

namespace tolp {
namespace test {

namespace {

using NSCam::IMetadata;
using NSCam::MINT32;
using NSCam::MUINT8;

// Clears padding as well as fields and overwrites default member values. This suits records of
// plain values and pointers only: memset would wipe the internals of a class member, so request(),
// whose record holds an IMetadata by value, value-initialises instead.
template <class R>
R zeroed() {
  R r;
  std::memset(static_cast<void*>(&r), 0, sizeof(r));
  return r;
}

mcam::Stream stream(int32_t id, uint32_t w, uint32_t h, int32_t format) {
  mcam::Stream s;
  s.id = id;
  s.width = w;
  s.height = h;
  s.format = format;
  return s;
}

}  // namespace

HostRecords::HostRecords() : debugBuf(TolpPostProc::k3ADebugInfoSize), tuningBuf(TolpPostProc::kTuningDataSize) {
  IMetadata::setEntry<MUINT8>(&staticMeta, ZELU_SENSOR_WORK_TYPE, 0);
  IMetadata::setEntry<MINT32>(&staticMeta, TAG_JPEG_MAX_SIZE, 1 << 20);
  IMetadata::setEntry<NSCam::MRect>(&staticMeta, TAG_SENSOR_ACTIVE_ARRAY_REGION, NSCam::MRect(0, 0, 4000, 3000));
  for (IMetadata* m : {&appMeta, &appResult}) {
    IMetadata::IEntry fps(MTK_CONTROL_AE_TARGET_FPS_RANGE);
    fps.push_back(30, NSCam::Type2Type<MINT32>());
    fps.push_back(30, NSCam::Type2Type<MINT32>());
    m->update(fps.tag(), fps);
    IMetadata::setEntry<NSCam::MFLOAT>(m, ANDROID_CONTROL_ZOOM_RATIO, 1.0f);
    IMetadata::setEntry<MINT32>(m, TAG_CURRENT_UI_MODE, 0);
  }
  for (IMetadata* m : {&halMeta, &halResult, &p1Meta}) {
    IMetadata::setEntry<MINT32>(m, TAG_HAL_SENSOR_ID, 0);
    IMetadata::setEntry<NSCam::MSize>(m, TAG_HAL_SENSOR_SIZE, NSCam::MSize(4000, 3000));
  }
  streams.streams = {stream(0, 1920, 1080, 0x22), stream(1, 4000, 3000, 0x21)};
  streams.sessionParams = appMeta;
  // Has to follow the two assignments above, so that the log configuration starts with the same
  // streams and session parameters; as an object of its own it can then be changed separately.
  logStreams = streams;
  appInfo.pMetadata = &appResult;
  appInfo.isLast = true;
  halInfo.pMetadata = &halResult;
  halInfo.isLast = true;
}

void HostRecords::start(TolpPlatform& plugin) {
  InitParam i = init();
  host::init(plugin, i);
  OpenParam o{};
  o.stage = STAGE_OPEN;
  host::open(plugin, o);
  ConfigParam c = config(STAGE_CONFIG_SESSION_PARAMS);
  host::config(plugin, c);
}

InitParam HostRecords::init() {
  InitParam r = zeroed<InitParam>();
  r.stage = STAGE_INIT_STATIC_METADATA;
  r.logicalId = cameraId;
  r.pStaticMeta = &staticMeta;
  return r;
}

ConfigParam HostRecords::config(int32_t stage) {
  ConfigParam r = zeroed<ConfigParam>();
  r.stage = stage;
  r.logicalId = cameraId;
  r.configPtr = &streams;
  r.pLogStreamConfig = &logStreams;
  r.fastAecCameraId = cameraId;
  r.sensorWidth = 4000;
  r.sensorHeight = 3000;
  r.pP1Meta = &p1Meta;
  r.pUserWidth = &userWidth;
  r.pUserHeight = &userHeight;
  return r;
}

RequestParam HostRecords::request(int32_t stage) {
  RequestParam r{};
  r.stage = stage;
  r.pExifInfo = &exif;
  r.pAppMeta = &appMeta;
  r.pHalMeta = &halMeta;
  r.camId = static_cast<int8_t>(cameraId);
  r.frameNo = frameNo;
  r.cameraId = cameraId;
  r.p3ADebugBuf = debugBuf.data();
  r.pTuningBuf = tuningBuf.data();
  r.instantResult.metadata = halResult;
  r.vseInfo.streamSizes[0] = NSCam::MSize(1920, 1080);
  return r;
}

ResultParam HostRecords::result(int32_t stage) {
  ResultParam r = zeroed<ResultParam>();
  r.stage = stage;
  // Both branches become void*, so the compiler can't catch a mix-up: stage 12 takes the bare
  // metadata here, the other stages a ResultMetaInfo that points to it.
  r.appMetaInfo = stage == STAGE_RESULT_HAL_META ? static_cast<void*>(&halResult) : static_cast<void*>(&appInfo);
  r.halMetaInfo = &halInfo;
  r.camId = static_cast<int8_t>(cameraId);
  r.frameNo = frameNo;
  // 99 lies outside the 0 to 15 that the stress test accepts, so an index the plug-in did not
  // write stands out.
  r.halmetaIndex = 99;
  return r;
}

}  // namespace test
}  // namespace tolp
