// SPDX-License-Identifier: Apache-2.0
// A replay scenario: the camera session the tool plays, as read from its JSON
// file. Everything is validated while parsing, so a scenario that loads runs
// without further checks.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <exif/exifAPP1Info.h>
#include <hostplatform/CameraDevices.h>
#include <hostplatform/Sensors.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include "AndroidTags.h"

namespace tolphost {

// A scenario that cannot be played: where (file and JSON path, e.g.
// "requests[2].app.TAG_FOO") and what was expected there.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(const std::string& file, const std::string& path, const std::string& what);
  const std::string& file() const { return mFile; }
  const std::string& path() const { return mPath; }

 private:
  std::string mFile;
  std::string mPath;
};

// The pack utility and image-buffer heaps of the tuning blob: what pack
// writes (a pattern of `size` bytes, byte i = first + i), what it reports,
// and the faults of the heaps and buffers.
struct PackAnswers {
  bool available = true;
  std::optional<size_t> size;  // nullopt: the utility's own output
  uint8_t first = 0;
  std::optional<int32_t> reports;
  size_t heapShortfall = 0;
  bool heapFails = false;
  bool bufferFails = false;
  bool lockFails = false;
};

// Result-side stand-in answers (see ScenarioResultPlatform.cpp).
// One face of a face-detection record.
struct Face {
  int16_t rect[4] = {0, 0, 0, 0};
  int16_t score = 0;
  int16_t id = 0;
  int32_t box[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int32_t angles[3] = {0, 0, 0};  // roll, yaw, pitch
};
// One stored face-detection record; absent: an empty slot (a null entry).
struct FaceRecord {
  bool present = true;
  std::optional<int32_t> count;  // default: the number of faces given
  std::vector<Face> faces;
};
// The sensor driver's answer to the remosaic OTP command of one camera.
struct OtpAnswer {
  int32_t index = 0;
  uint16_t prefix = 0;      // the length prefix N
  size_t bytes = 0;         // data bytes after the prefix (default N)
  size_t returnedSize = 0;  // default 2 + bytes
  int32_t sensorType = 0;
  std::string buffer = "caller";  // "caller", "driver" (its own buffer) or "null"
};
// The phase-detection answers of one sensor.
struct PdAnswer {
  int32_t index = 0;
  bool supported = true;
  int32_t info[4] = {0, 0, 0, 0};
  std::vector<std::vector<int32_t>> pairs;  // left x, left y, right x, right y
  std::optional<int32_t> pairCount;         // default: the number of pairs
};
struct ResultPlatformAnswers {
  std::optional<bool> eisDebug;  // true: a patterned record; false: no record
  bool gc1Given = false;
  std::optional<int32_t> gc1;                    // the GC1 verdict; null: none
  std::optional<std::vector<FaceRecord>> faces;  // replaces the stored records
  std::vector<OtpAnswer> sensorOtp;
  std::vector<PdAnswer> sensorPd;
  bool empty() const;
};

// Answers the stand-ins give the plug-in, applied before the session (top
// level) or before a request's stages (per request).
struct PlatformAnswers {
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::pair<int32_t, int32_t>> providerParams;
  std::vector<std::pair<uint32_t, std::vector<float>>> sensorSamples;
  std::vector<std::pair<std::string, std::vector<std::string>>> packagePolicy;
  std::vector<std::pair<std::string, std::string>> jsonFiles;  // product file name -> JSON text
  // "qcode", "provider" or "sensor" -> "present", "absent" or "late" (found
  // from the second lookup on; not for "sensor").
  std::vector<std::pair<std::string, std::string>> services;
  // Sensor type -> answers of its next reads, ahead of the latest sample.
  std::vector<std::pair<uint32_t, std::vector<hostplatform::ScriptedRead>>> sensorReads;
  // Device path of a kernel node -> its text, or a fault ("missing",
  // "symlink", "directory", "fifo", "writeFails") in place of the node.
  struct Node {
    std::string path;
    std::string text;
    std::string fault;  // empty: a regular file holding text
  };
  std::vector<Node> nodes;
  // Cameras described to the camera-device module in place of (or besides)
  // the device's camera description file.
  std::vector<hostplatform::CameraDescription> cameraDevices;
  std::optional<PackAnswers> pack;
  ResultPlatformAnswers results;
  bool empty() const;
};

// A metadata object handed to the plug-in; absent (JSON null) means a null
// pointer. Every other pointer a host record carries can be made null as
// well (a `...Null` flag below), so such calls can be replayed.
struct MetaArg {
  bool present = true;
  NSCam::IMetadata meta;
};

// A camera whose static metadata stage 1 is handed.
struct Camera {
  std::string path;
  uint8_t logicalId = 0;
  MetaArg staticMeta;  // pStaticMeta
};

// One stream of a stream configuration.
struct Stream {
  int32_t id = 0;
  int32_t direction = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t format = 0;
  int32_t dataSpace = 0;
  uint64_t usage = 0;
  int64_t usecase = 0;
  int32_t physicalCameraId = -1;
};

// A stream configuration and what stages 3 to 6 are handed with it.
struct Configuration {
  bool present = false;
  uint8_t logicalId = 0;
  uint64_t operationMode = 0;
  std::vector<Stream> streams;
  bool streamsNull = false;    // configPtr
  bool logStreamNull = false;  // pLogStreamConfig
  bool logStreamCopy = false;  // pLogStreamConfig points at a copy of the configuration, not at it
  NSCam::IMetadata sessionParams;
  std::vector<int32_t> stages;
  int32_t fastAecCameraId = 0;
  int32_t sensorWidth = 0;
  int32_t sensorHeight = 0;
  int32_t userWidth = 0;
  int32_t userHeight = 0;
  bool userWidthNull = false;   // pUserWidth
  bool userHeightNull = false;  // pUserHeight
  MetaArg p1Meta;               // pP1Meta
};

// One partial result of a request, handed to the result stages.
struct ResultPart {
  std::string path;
  std::optional<uint32_t> frame;  // default: the request's
  std::optional<int8_t> camId;    // default: the request's
  MetaArg app;
  MetaArg hal;
  bool appInfoNull = false;  // the meta-info records themselves
  bool halInfoNull = false;
  uint8_t appIsLast = 0;  // the host's byte: 1 is last, other values are not
  uint8_t halIsLast = 0;
  std::vector<int32_t> stages;
};

// A blob buffer of stage 14 or 16 as the host allocates it: its size (by
// default the size answered at stage 15 / 17, else the usual one) and the
// guard bytes the tool puts before and after it to catch stray writes.
struct BlobBuffer {
  std::optional<size_t> size;
  size_t guard = 64;
};

// One request: its metadata and records, its stages and its partial results.
struct Request {
  std::string path;
  std::optional<Configuration> reconfigure;  // played before this request
  uint32_t frame = 0;
  int8_t camId = 0;
  int32_t cameraId = 0;
  MetaArg app;
  MetaArg hal;
  bool exifNull = false;       // pExifInfo
  bool debugBufNull = false;   // p3ADebugBuf
  bool tuningBufNull = false;  // pTuningBuf
  std::vector<int32_t> stages;
  NSCam::IMetadata instantMeta;
  int32_t instantSensorId = -1;
  std::vector<std::pair<int32_t, NSCam::MSize>> vseSizes;
  exifAPP1Info_s exif{};  // the EXIF record as the host fills it
  BlobBuffer debugBuffer;
  BlobBuffer tuningBuffer;
  PlatformAnswers platform;
  std::vector<ResultPart> results;
  // A physical camera's settings of this request (by its id), as a phone's
  // tag monitor logs them; kept, not handed to the plug-in, whose request
  // record carries the logical camera's only.
  std::vector<std::pair<int32_t, NSCam::IMetadata>> physicalApp;
};

// A vendor tag the scenario declares (platform.vendorTags), registered before
// the plug-in is loaded, beside the device's vendor_tags.txt.
struct VendorTagDecl {
  std::string section;  // "org.x.section" of "org.x.section.name"
  std::string name;
  uint32_t id = 0;
  AndroidType type = AndroidType::Int32;
};

struct Scenario {
  std::string file;
  std::string description;
  std::vector<VendorTagDecl> vendorTags;
  PlatformAnswers platform;
  std::vector<Camera> cameras;
  bool open = true;
  Configuration config;
  std::vector<Request> requests;
  bool flush = true;
  bool close = true;
  int repeat = 1;
};

// "0x80000000", as vendor tag ids are shown.
std::string hexId(uint32_t id);

// Registers the scenario's vendor tags with the stand-in descriptor, over the
// device's vendor_tags.txt (read from the current device root). False, with
// both names in `error`, when a name or an id is already the device's.
bool registerVendorTags(const std::vector<VendorTagDecl>& tags, std::string& error);

class JsonNode;
// The result-side members of "platform" ("eisDebug", "gc1", "faces",
// "sensorOtp", "sensorPd").
void parseResultPlatform(const JsonNode& platform, ResultPlatformAnswers& out);

// Reads and validates a scenario file; throws ScenarioError.
Scenario loadScenario(const std::string& file);
// The same for a text already read; `file` is only used in messages.
Scenario parseScenario(const std::string& text, const std::string& file);

}  // namespace tolphost
