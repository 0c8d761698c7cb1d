// SPDX-License-Identifier: Apache-2.0
// The camera description file and the control API over it.
#include "hostplatform/CameraDevices.h"

#include <cjson/cJSON.h>
#include <devfs/DevicePath.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <set>

#include "../common/DeviceFiles.h"
#include "BoundedLog.h"
#include "CameraDescriptionState.h"
#include "hostplatform/SensorList.h"

namespace hostplatform {

namespace {

// Passed through devfs::path before opening, unlike a path set by setCameraDescriptionFile, which
// is used as given.
constexpr const char* kDescriptionFile = "/vendor/etc/camera/cameras.json";

// Parse failures carry their reason up to parseCameraDescription.
struct ParseError {
  std::string what;
};

// Unwinds out of the nested parse helpers in one step; only parseCameraDescription catches
// ParseError, so the helpers must run beneath it.
[[noreturn]] void fail(const std::string& what) { throw ParseError{what}; }

// Keeps the cast in toInt within range: 3 and 3.0 pass, while 3.5 and 3000000000 do not.
bool isIntegral(const cJSON* item) {
  return cJSON_IsNumber(item) && std::floor(item->valuedouble) == item->valuedouble &&
         std::fabs(item->valuedouble) <= 2147483647.0;
}

int32_t toInt(const cJSON* item, const std::string& what) {
  if (!isIntegral(item)) fail(what + " must be an integer");
  return static_cast<int32_t>(item->valuedouble);
}

const cJSON* member(const cJSON* object, const char* key) { return cJSON_GetObjectItemCaseSensitive(object, key); }

// The fallback covers only a missing key. A key that is present with the wrong type, JSON null
// included, fails the parse.
int32_t intOr(const cJSON* object, const char* key, int32_t fallback, const std::string& ctx) {
  const cJSON* item = member(object, key);
  return item ? toInt(item, ctx + key) : fallback;
}

bool boolOr(const cJSON* object, const char* key, bool fallback, const std::string& ctx) {
  const cJSON* item = member(object, key);
  if (!item) return fallback;
  if (!cJSON_IsBool(item)) fail(ctx + key + " must be true or false");
  return cJSON_IsTrue(item);
}

// Null means the key is missing, which callers can tell apart from an empty array.
const cJSON* arrayOrNull(const cJSON* object, const char* key, const std::string& ctx) {
  const cJSON* item = member(object, key);
  if (item && !cJSON_IsArray(item)) fail(ctx + key + " must be an array");
  return item;
}

// A null array gives an empty list, since cJSON_ArrayForEach runs no rounds on null.
std::vector<int32_t> intList(const cJSON* array, const std::string& what) {
  std::vector<int32_t> out;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, array) out.push_back(toInt(item, what + " items"));
  return out;
}

std::vector<float> floatList(const cJSON* object, const char* key, const std::string& ctx) {
  std::vector<float> out;
  const cJSON* array = arrayOrNull(object, key, ctx);
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, array) {
    if (!cJSON_IsNumber(item)) fail(ctx + key + " items must be numbers");
    out.push_back(static_cast<float>(item->valuedouble));
  }
  return out;
}

// The info list must hold exactly four integers. A missing pairs key gives no pairs, but each pair
// listed must also hold four integers, and at most 16 are accepted.
NSCam::SensorPDInfo parsePdInfo(const cJSON* pd, const std::string& ctx) {
  if (!cJSON_IsObject(pd)) fail(ctx + "pdInfo must be an object");
  const cJSON* infoArray = arrayOrNull(pd, "info", ctx + "pdInfo.");
  const std::vector<int32_t> info = intList(infoArray, ctx + "pdInfo.info");
  if (info.size() != 4) fail(ctx + "pdInfo.info must hold 4 integers");
  std::vector<std::vector<int32_t>> pairs;
  const cJSON* pair = nullptr;
  cJSON_ArrayForEach(pair, arrayOrNull(pd, "pairs", ctx + "pdInfo.")) {
    if (!cJSON_IsArray(pair)) fail(ctx + "pdInfo.pairs items must be arrays");
    pairs.push_back(intList(pair, ctx + "pdInfo.pairs"));
    if (pairs.back().size() != 4) fail(ctx + "pdInfo.pairs items must hold 4 integers");
  }
  if (pairs.size() > 16) fail(ctx + "pdInfo.pairs holds more than 16 pairs");
  const int32_t values[4] = {info[0], info[1], info[2], info[3]};
  return makeSensorPdInfo(values, pairs);
}

SensorDescription parseSensor(const cJSON* s, int32_t cameraId, const std::string& ctx) {
  if (!cJSON_IsObject(s)) fail(ctx + "sensor must be an object");
  const std::string sctx = ctx + "sensor.";
  SensorDescription sensor;
  const cJSON* name = member(s, "name");
  if (name && !cJSON_IsString(name)) fail(sctx + "name must be a text");
  if (name) sensor.name = name->valuestring;
  // By default each camera gets its own bit: camera 0 gives 1, camera 2 gives 4. Ids from 32 up
  // have no bit left and get 0, as shifting that far would be undefined. The bit for camera 31
  // passes through a negative int32_t and comes back as 0x80000000 in the cast below.
  const int32_t fallbackDev = cameraId < 32 ? static_cast<int32_t>(1u << cameraId) : 0;
  sensor.devIdx = static_cast<uint32_t>(intOr(s, "devIdx", fallbackDev, sctx));
  sensor.otpSensorType = intOr(s, "otpSensorType", 0, sctx);
  if (const cJSON* otp = member(s, "otpFile")) {
    if (!cJSON_IsString(otp)) fail(sctx + "otpFile must be a text");
    const auto bytes = detail::readHostFile(devfs::path(otp->valuestring));
    // An OTP file that is named but unreadable fails the whole description instead of leaving the
    // data empty.
    if (!bytes) fail(sctx + "otpFile " + otp->valuestring + " cannot be read");
    sensor.otp.assign(bytes->begin(), bytes->end());
  }
  if (const cJSON* pd = member(s, "pdInfo")) sensor.pdInfo = parsePdInfo(pd, sctx);
  // Must follow the pdInfo step, because the default is whether pdInfo was given. An explicit
  // pdSupported wins either way.
  sensor.pdSupported = boolOr(s, "pdSupported", sensor.pdInfo.has_value(), sctx);
  return sensor;
}

// Parses the id first, since each later error message is prefixed with it, as in "camera 3:
// sensor.devIdx must be an integer".
CameraDescription parseCamera(const cJSON* c) {
  if (!cJSON_IsObject(c)) fail("cameras items must be objects");
  const cJSON* id = member(c, "id");
  if (!id) fail("a camera has no id");
  CameraDescription cam;
  cam.id = toInt(id, "camera id");
  if (cam.id < 0) fail("camera id must not be negative");
  const std::string ctx = "camera " + std::to_string(cam.id) + ": ";
  if (const cJSON* facing = member(c, "facing")) {
    if (!cJSON_IsString(facing)) fail(ctx + "facing must be a text");
    cam.facing = facing->valuestring;
  }
  cam.workType = intOr(c, "workType", -1, ctx);
  if (cam.workType < -1 || cam.workType > 255) fail(ctx + "workType must be -1 or 0 to 255");
  const cJSON* members = arrayOrNull(c, "members", ctx);
  // Only a missing key falls back to the camera itself; an empty array stays empty.
  cam.members = members ? intList(members, ctx + "members") : std::vector<int32_t>{cam.id};
  const cJSON* physical = arrayOrNull(c, "physicalIds", ctx);
  // Falls back to the members settled just above, so members [0, 2] without physicalIds gives
  // physical ids [0, 2] too.
  cam.physicalIds = physical ? intList(physical, ctx + "physicalIds") : cam.members;
  cam.logicalMultiCam = boolOr(c, "logicalMultiCam", false, ctx);
  cam.zoomRange = floatList(c, "zoomRange", ctx);
  cam.zoomSteps = floatList(c, "zoomSteps", ctx);
  if (const cJSON* sensor = member(c, "sensor")) cam.sensor = parseSensor(sensor, cam.id, ctx);
  return cam;
}

// Holds the file's content, the overrides from the control API and the merged result apart, so
// that the file can be reloaded without losing the overrides. The mutex guards every field.
struct State {
  std::mutex mutex;
  bool loaded = false;
  // Set whenever an input of effective changes, and cleared once effective is rebuilt.
  bool dirty = true;
  std::string fileOverride;
  DeviceDescription fromFile;
  std::string fileError;
  std::map<int32_t, std::optional<CameraDescription>> overrides;  // nullopt: removed
  std::optional<int32_t> logicalDeviceId;
  bool factoryAvailable = true;
  bool moduleAvailable = true;
  detail::BoundedLog<CameraModuleCall> calls{4096};
  DeviceDescription effective;
};

// Built on first use, so the control API can also be called from another file's static
// initialiser.
State& state() {
  static State s;
  return s;
}

// Requires the mutex to be held. Loads at most once until loaded is cleared again.
void loadLocked(State& s) {
  if (s.loaded) return;
  // Set before the attempt, so a missing or broken file is not read again on each query; its error
  // stays until the next reload.
  s.loaded = true;
  s.dirty = true;
  // Dropped first, so a failed load leaves no cameras from the file used before.
  s.fromFile = {};
  const std::string path = s.fileOverride.empty() ? devfs::path(kDescriptionFile) : s.fileOverride;
  const auto text = detail::readHostFile(path);
  if (!text) {
    s.fileError = path + " cannot be read";
    return;
  }
  std::string error;
  if (auto parsed = parseCameraDescription(*text, &error)) {
    s.fromFile = std::move(*parsed);
    s.fileError.clear();
  } else {
    s.fileError = path + ": " + error;
  }
}

// Requires the mutex to be held, and the reference is valid only that long. Merges only when
// dirty: the file's cameras first, then the overrides on top, so an override replaces a whole
// camera and does not mix its fields with the file's.
const DeviceDescription& effectiveLocked(State& s) {
  loadLocked(s);
  if (s.dirty) {
    s.effective = s.fromFile;
    for (const auto& [id, cam] : s.overrides) {
      if (cam) {
        s.effective.cameras[id] = *cam;
      } else {
        s.effective.cameras.erase(id);
      }
    }
    // Applied last, so a set id wins over the file's.
    if (s.logicalDeviceId) s.effective.logicalDeviceId = *s.logicalDeviceId;
    s.dirty = false;
  }
  return s.effective;
}

}  // namespace

// All or nothing: one bad camera discards the entire description. It must not take the state lock,
// because loadLocked calls it with that lock held. On success error is left untouched.
std::optional<DeviceDescription> parseCameraDescription(const std::string& jsonText, std::string* error) {
  // Owns the parsed tree, so it is freed on the throwing paths as well.
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(jsonText.c_str()), cJSON_Delete);
  try {
    if (!root) fail("not valid JSON");
    if (!cJSON_IsObject(root.get())) fail("the top level must be an object");
    DeviceDescription device;
    device.logicalDeviceId = intOr(root.get(), "logicalDeviceId", -1, "");
    const cJSON* cameras = arrayOrNull(root.get(), "cameras", "");
    if (!cameras) fail("cameras is missing");
    const cJSON* c = nullptr;
    cJSON_ArrayForEach(c, cameras) {
      CameraDescription cam = parseCamera(c);
      // Copied out because the message below still needs the id after cam has been moved.
      const int32_t id = cam.id;
      if (!device.cameras.emplace(id, std::move(cam)).second) {
        fail("camera " + std::to_string(id) + " is described twice");
      }
    }
    return device;
  } catch (const ParseError& e) {
    if (error) *error = e.what;
    return std::nullopt;
  }
}

// Returns a copy, so the caller can read it without the lock while others change the description.
DeviceDescription cameraDescription() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return effectiveLocked(s);
}

// Triggers the load itself, so the answer is right even before any query. An empty text means the
// file was loaded.
std::string cameraDescriptionError() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  loadLocked(s);
  return s.fileError;
}

// An empty path goes back to the default file. Nothing is read here; the next query does that, so
// setting the same path again picks up an edited file.
void setCameraDescriptionFile(std::string hostPath) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fileOverride = std::move(hostPath);
  s.loaded = false;
}

void setCamera(CameraDescription camera) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int32_t id = camera.id;
  s.overrides[id] = std::move(camera);
  s.dirty = true;
}

void removeCamera(int32_t id) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Stored as an empty override, not just erased from the map, so that a camera from the file is
  // hidden too and stays hidden over a reload.
  s.overrides[id] = std::nullopt;
  s.dirty = true;
}

void setLogicalDeviceId(int32_t id) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.logicalDeviceId = id;
  s.dirty = true;
}

// Independent of the description, so nothing is marked dirty.
void setCameraModuleAvailability(bool factory, bool module) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.factoryAvailable = factory;
  s.moduleAvailable = module;
}

std::vector<CameraModuleCall> cameraModuleCalls() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls.snapshot();
}

LogSince<CameraModuleCall> cameraModuleCallsSince(uint64_t cursor) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls.since(cursor);
}

// Counts dropped entries too: after 5000 calls this gives 5000, while cameraModuleCalls holds the
// latest 4096.
size_t cameraModuleCallCount() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls.total();
}

void resetCameraDevices() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Clearing loaded is enough to rebuild effective, because loadLocked sets dirty on its next run.
  s.loaded = false;
  s.fileOverride.clear();
  s.overrides.clear();
  s.logicalDeviceId.reset();
  s.factoryAvailable = true;
  s.moduleAvailable = true;
  s.calls.clear();
}

namespace detail {

void withCameraDescription(const std::function<void(const DeviceDescription&)>& f) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The mutex stays held while f runs, so an f that calls logCameraModuleCall, for instance, would
  // deadlock.
  f(effectiveLocked(s));
}

void logCameraModuleCall(CameraModuleCall::Kind kind, int32_t cameraId) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.add({kind, cameraId});
}

bool cameraModuleFactoryAvailable() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.factoryAvailable;
}

bool cameraModuleAvailable() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.moduleAvailable;
}

}  // namespace detail

}  // namespace hostplatform
