// SPDX-License-Identifier: Apache-2.0
// Capture post-processing: the process-wide HAL metadata cache, AWB capture
// data, LOG-format crops, and the 3A debug and tuning blobs.
#pragma once

#include <mcam/StreamConfiguration.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "TolpIntf.h"
#include "TolpMeta.h"
#include "TolpThreadSafety.h"

namespace tolp {

// Warp crop of one LOG stream, computed at configuration: the crop inside the
// reference (input) size, and the stream's own size.
struct LogCropInfo {
  bool isRecord = false;
  float cropX = 0;
  float cropY = 0;
  float cropWidth = 0;
  float cropHeight = 0;
  float outputWidth = 0;
  float outputHeight = 0;
};

// One group of TAG_STREAM_CROP_REGIONS without its stream id.
struct LogStreamCrop {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
};

// The zoom still to apply on top of the sensor-side crop.
struct LogZoom {
  float preZoomRatio = 0;
  float zoom = 0;
};

// Block sizes as the debug EXIF block records them (before any cut).
struct DebugInfoSizes {
  uint32_t af = 0;
  uint32_t aec = 0;
  uint32_t ois = 0;
};

namespace postproc {

// --- pure functions (no state; the tests call them directly) ---

constexpr size_t kAisaMapSize = 6144;
constexpr const char* kAisaDumpDir = "/data/vendor/aisaCapmap";
constexpr size_t kAisaPathSize = 200;
constexpr size_t kAwbFrameCounterIndex = 40650;  // in the feedback; +1 in the block
constexpr uint32_t kLogCropFlag = 0x20;
constexpr int32_t kLogSensorScenario = 23;
constexpr float kLogPreZoomFactor = 2.0f;

// How many of n feedback bytes go over a debug EXIF block of blockSize
// items: from the block's byte 1 on (byte 0 keeps its value), never past its
// end, so a long feedback neither extends the block nor writes beyond it.
size_t awbFeedbackBytes(size_t n, size_t blockSize);

// The two AISA maps from the tag's c items: semantic = first half, person =
// second half, each cut to kAisaMapSize and zero-filled after the data (an
// odd last item is ignored).
void splitAisaMaps(const uint8_t* items, size_t c, uint8_t* semantic, uint8_t* person);

// "%Y%m%d_%H%M%S" of the local time of second ms / 1000.
std::string aisaTimeText(int64_t ms);

// Device paths of the semantic and person dumps: time-stamped when the
// capture time is known, by frame number otherwise. An empty path means the
// name did not fit the path buffer.
struct AisaDumpNames {
  std::string semantic;
  std::string person;
};
AisaDumpNames aisaDumpNames(bool hasTime, const std::string& timeText, uint32_t frameNo);

// Reference size of the warp: the widest input stream (first of equal
// widths), (0, 0) without one.
NSCam::MSize logReferenceSize(const std::vector<mcam::Stream>& streams);
// Whether a stream gets a LOG crop (output, usecase 1 or 3).
bool isLogStream(const mcam::Stream& s);
// The warp crop of one LOG stream, centred in the reference size.
LogCropInfo warpCropOf(float ratioX, float ratioY, NSCam::MSize ref, const mcam::Stream& s);

// Scenario of a sensor in (sensor id, scenario) pairs: the last match, -1
// when there is none or the list has an odd length.
int32_t logSensorScenario(const meta::Items<int32_t>& pairs, int32_t sensorId);
// The zoom left after the sensor-side crop; nothing when either width is not
// positive (the request's crops are then left as they are).
std::optional<LogZoom> logZoomOf(float userRatio, float sensorWidth, float p1Width);
// The crop of one cached stream: fitted to its aspect, divided by a zoom
// above 1, centred in the warp crop.
LogStreamCrop logStreamCrop(const LogCropInfo& info, float zoom);
// A stream id item as int32, truncated toward zero; nothing for NaN,
// infinities and values outside int32.
std::optional<int32_t> streamIdOf(float item);

// Assembles the six-block 3A debug info from the debug EXIF block E (n
// bytes) into out (k3ADebugInfoSize bytes), writing every output byte once:
// copied data where E has it, the header words, zero elsewhere. Answers the
// recorded variable-block sizes. `log` names the operation for the block
// messages; null writes no lines.
DebugInfoSizes assemble3ADebugInfo(const uint8_t* e, size_t n, uint8_t* out, const char* log);

}  // namespace postproc

class TolpPostProc {
 public:
  // HAL metadata cache: a ring of 16 slots shared by every camera of the
  // process. Both calls hold the cache mutex for their whole work; any host
  // thread may call them.
  // Insertion answers kNoHalmetaSlot when it cannot store the metadata.
  TOLP_EXPORT static uint32_t InsertToHalmetaMap(NSCam::IMetadata meta);
  TOLP_EXPORT static NSCam::IMetadata GetHalmetaByIndex(uint32_t index);
  TOLP_EXPORT static std::unordered_map<uint32_t, NSCam::IMetadata> halmetaMap GUARDED_BY(sHalmetaMutex);
  TOLP_EXPORT static uint32_t halmetaIdx GUARDED_BY(sHalmetaMutex);

  TolpPostProc();

  // Stage 6 (configuration thread). Fills the LOG crop cache from a LOG
  // session's streams (emptying it first when a request has used it).
  void getWarpCropForLOG(mcam::StreamConfiguration* config);
  // Stage 6: the high-frame-rate usecase rule; no state.
  void updateStreamUsecase(mcam::StreamConfiguration* config);

  // Stage 11 (request thread). Camera 2 only: merges the AWB feedback into
  // the custom debug EXIF (app result and HAL metadata) and dumps the AISA
  // maps under the device root. No state.
  void updateZeluAWBCapture(uint32_t frameNo, NSCam::IMetadata* app, NSCam::IMetadata* hal, int cameraId);
  // Stage 11: switches the custom 3A EXIF on for policy packages. No state.
  void updateCustomExifEnable(NSCam::IMetadata* meta, NSCam::IMetadata* unused);
  // Stage 11: rewrites the request's per-stream crops from the LOG cache
  // (read under mLogCropMutex); marks the cache as used.
  void updateRequestCropForLOG(uint32_t frameNo, NSCam::IMetadata* app, NSCam::IMetadata* hal);

  // Stages 14 to 17 (request thread). No state.
  bool set3ADebugInfo(unsigned char* buffer, NSCam::IMetadata* meta);
  uint32_t get3ADebugInfoSize() const { return k3ADebugInfoSize; }
  bool setTuningDataBuffer(unsigned char* buffer, NSCam::IMetadata* app, NSCam::IMetadata* hal);

  // Blob sizes answered at stages 15 and 17.
  static constexpr uint32_t k3ADebugInfoSize = 0x5FD00;
  static constexpr uint32_t kTuningDataSize = 0x300000;
  static constexpr uint32_t kHalmetaSlots = 16;
  static constexpr uint32_t kNoHalmetaSlot = kHalmetaSlots;  // names no slot

 private:
  friend struct TolpPostProcAccess;  // lets tests look inside

  // Guards mLogCropMap and mLogCropInUse. Stage 6 (configuration) writes
  // them, stage 11 (requests) reads the map and marks it used.
  Mutex mLogCropMutex;
  std::unordered_map<int32_t, LogCropInfo> mLogCropMap GUARDED_BY(mLogCropMutex);
  // 0 until the first LOG request after a configuration; then the number of
  // cached entries at that moment.
  int32_t mLogCropInUse GUARDED_BY(mLogCropMutex) = 0;
  // Guards the HAL metadata cache.
  static Mutex sHalmetaMutex;
};

}  // namespace tolp
