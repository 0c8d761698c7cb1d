// SPDX-License-Identifier: Apache-2.0
// A whole camera session under load, driven as the camera HAL drives it: the
// library loaded with dlopen, the plug-in made by the exported factories, and
// every stage called through the raw slots of its virtual table, from the
// host's threads at once. Short by default; TOLP_STRESS_SECONDS=N runs longer.
//
// The session is a LOG video session of a front multi-camera: every
// configuration refills the LOG crop cache and records the streams' physical
// cameras while requests read both and record the sensors' ready states; the
// results carry the zoom ratios and lens data that every result thread folds
// into the shared zoom and view-angle state; more cameras are registered
// while the others stream; cached HAL results are read while others are
// cached.
// So every lock of the plug-in guards state that two of these threads really
// share, and dropping one shows in the ThreadSanitizer build within the
// default length.
//
// It checks the answers the host relies on (blob sizes, the SFR record
// address, whole HAL cache slots, LOG crops from one whole configuration) and
// that completed frames are forgotten. Data races and memory errors are left
// to the sanitizer builds that run it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <hostplatform/CameraDevices.h>
#include <hostplatform/LogControl.h>

#include <TolpIntf.h>
#include <TolpTags.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostCalls.h"
#include "ResultPartial.h"

namespace {

using namespace tolp;
namespace host = tolp::test::host;
using NSCam::IMetadata;

constexpr uint32_t kFpsRange = MTK_CONTROL_AE_TARGET_FPS_RANGE;
constexpr uint32_t kAfRegions = ANDROID_CONTROL_AF_REGIONS;
constexpr uint32_t kZoomRatio = ANDROID_CONTROL_ZOOM_RATIO;
constexpr uint32_t kHalSensorId = TAG_HAL_SENSOR_ID;
constexpr uint32_t kActiveArray = TAG_SENSOR_ACTIVE_ARRAY_REGION;
constexpr uint32_t kCropRegions = TAG_STREAM_CROP_REGIONS;
// Two private tags the HAL cache check writes into every cached result.
constexpr uint32_t kMarkA = 0x7fff0001;
constexpr uint32_t kMarkB = 0x7fff0002;

constexpr size_t k3ADebugSize = 392448;
constexpr size_t kTuningSize = 3145728;
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

int stressSeconds() {
  const char* env = std::getenv("TOLP_STRESS_SECONDS");
  const int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 2;
}

struct Library {
  void* handle = nullptr;
  TolpPlatform* (*create)() = nullptr;
  void (*destroy)(TolpPlatform*) = nullptr;
  std::shared_ptr<TolpPlatform> (*createIns)() = nullptr;
  IMetadata (*getHalmeta)(uint32_t) = nullptr;

  Library() {
    handle = dlopen(TOLP_PLUGIN_SO, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    create = reinterpret_cast<decltype(create)>(dlsym(handle, "createTolpPlatformObj"));
    destroy = reinterpret_cast<decltype(destroy)>(dlsym(handle, "destroyTolpPlatformObj"));
    createIns = reinterpret_cast<decltype(createIns)>(dlsym(handle, "_ZN4tolp9createInsEv"));
    getHalmeta = reinterpret_cast<decltype(getHalmeta)>(dlsym(handle, "_ZN4tolp12TolpPostProc17GetHalmetaByIndexEj"));
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
};

// A blob with guard bytes on both sides, so a write past the host's size shows.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size) : mSize(size), mBytes(size + 2 * kGuard, kGuardByte) {}
  uint8_t* data() { return mBytes.data() + kGuard; }
  bool guardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (mBytes[i] != kGuardByte || mBytes[kGuard + mSize + i] != kGuardByte) return false;
    return true;
  }

 private:
  size_t mSize;
  std::vector<uint8_t> mBytes;
};

template <class T>
void setAll(IMetadata& m, uint32_t tag, std::initializer_list<T> values) {
  IMetadata::IEntry e(tag);
  for (const T& v : values) e.push_back(v, NSCam::Type2Type<T>());
  m.update(tag, e);
}

std::vector<float> floatsOf(const IMetadata& m, uint32_t tag) {
  const IMetadata::IEntry e = m.entryFor(tag);
  std::vector<float> out;
  for (size_t i = 0; i < e.count(); ++i) out.push_back(e.itemAt(i, NSCam::Type2Type<float>()));
  return out;
}

IMetadata staticMetadata(int32_t workType) {
  IMetadata m;
  IMetadata::setEntry<uint8_t>(&m, ZELU_SENSOR_WORK_TYPE, static_cast<uint8_t>(workType));
  IMetadata::setEntry<NSCam::MRect>(&m, kActiveArray, NSCam::MRect(0, 0, 4000, 3000));
  // With these the results of the configured camera compute view angles.
  setAll<float>(m, ANDROID_SENSOR_INFO_PHYSICAL_SIZE, {6.4f, 4.8f});
  setAll<float>(m, ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS, {5.2f});
  return m;
}

IMetadata requestMetadata(uint32_t frame) {
  IMetadata m;
  IMetadata::IEntry fps(kFpsRange);
  fps.push_back(frame % 2 ? 30 : 15, NSCam::Type2Type<int32_t>());
  fps.push_back(frame % 3 ? 30 : 60, NSCam::Type2Type<int32_t>());
  m.update(kFpsRange, fps);
  IMetadata::IEntry regions(kAfRegions);
  for (int32_t v : {1001, 800, 2000, 1600, 1}) regions.push_back(v, NSCam::Type2Type<int32_t>());
  m.update(kAfRegions, regions);
  IMetadata::setEntry<float>(&m, kZoomRatio, 1.0f + static_cast<float>(frame % 7) * 0.25f);
  return m;
}

// The LOG streams every configuration declares, and the crop each of them gets
// from a warp ratio (the same for all: they share one output size).
constexpr int32_t kLogStreams[] = {1, 2, 3};
struct LogCrop {
  float warpRatio, x, y, w, h;
};
constexpr LogCrop kLogCrops[] = {{0.8f, 0, 300, 3200, 1800}, {0.9f, 0, 337.5f, 3600, 2025}};

// What a LOG request adds: the flag, a sensor-side crop and the per-stream
// crop list that stage 11 rewrites from the cache.
void addLogRequest(IMetadata& app, IMetadata& hal) {
  IMetadata::setEntry<int32_t>(&app, TAG_LOG_CUSTOM_FLAGS, 0x20);
  setAll<int32_t>(app, TAG_SENSOR_SCENARIO_PAIRS, {0, 23, 2, 23});
  IMetadata::IEntry regions(kCropRegions);
  for (int32_t id : kLogStreams)
    for (float v : {static_cast<float>(id), 0.0f, 0.0f, 1920.0f, 1080.0f})
      regions.push_back(v, NSCam::Type2Type<float>());
  app.update(kCropRegions, regions);
  IMetadata::setEntry<NSCam::MSize>(&hal, TAG_HAL_SENSOR_SIZE, NSCam::MSize(4000, 3000));
  setAll<int64_t>(hal, TAG_P1_CROP, {1, 0, 0, 2000, 1500});
}

// A request's crop list either is empty (no warp cached) or crops every LOG
// stream from one and the same configuration: a request never sees a cache
// half refilled, nor an entry half written.
bool wholeLogCrops(const std::vector<float>& list) {
  const auto near = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
  if (list.empty()) return true;
  if (list.size() != 5 * std::size(kLogStreams)) return false;
  for (const LogCrop& c : kLogCrops) {
    bool all = true;
    for (size_t i = 0; i < std::size(kLogStreams); ++i) {
      const float* g = &list[5 * i];
      all = all && g[0] == static_cast<float>(kLogStreams[i]) && near(g[1], c.x) && near(g[2], c.y) &&
            near(g[3], c.w) && near(g[4], c.h);
    }
    if (all) return true;
  }
  return false;
}

struct Session {
  Library& lib;
  TolpPlatform* plugin;
  std::vector<IMetadata> statics;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::atomic<void*> sfrAddress{nullptr};
  std::atomic<uint32_t> nextFrame{1000};
  std::atomic<uint64_t> halResults{0};
  // Cameras registered while the others stream; only their thread touches
  // them (the plug-in keeps their addresses).
  std::deque<IMetadata> spareStatics;
  // What the run did, for its closing line.
  std::atomic<uint64_t> captures{0}, previews{0}, partials{0}, configurations{0}, lifecycles{0}, secondObjects{0},
      spareCameras{0}, cacheReads{0};
  // Requests that got LOG crops or a fold master, and logical results that
  // got view angles: the shared state those come from was reached.
  std::atomic<uint64_t> logCropped{0}, viewAngles{0}, foldDecisions{0};

  // Camera 4 is the front multi-camera whose members are the master (0) and
  // the auxiliary main (5) front sensors: its configurations record the
  // streams' physical cameras, and its requests decide the fold master from
  // them and from the sensors' ready states.
  Session(Library& l, TolpPlatform* p) : lib(l), plugin(p) {
    for (int32_t type : {0, 5, 10, 11, 34, 33}) statics.push_back(staticMetadata(type));
  }

  void fail() { failures.fetch_add(1, std::memory_order_relaxed); }

  void initCameras(TolpPlatform* p) {
    RegisterInfo reg{};
    reg.type = 2;
    host::registerCB(*p, reg);
    for (size_t i = 0; i < statics.size(); ++i) {
      InitParam init{};
      init.logicalId = static_cast<uint8_t>(i);
      init.stage = STAGE_INIT_STATIC_METADATA;
      init.pStaticMeta = &statics[i];
      host::callStage(*p, init);
    }
  }

  // One request's worth of stages, in an order a HAL uses. A preview asks
  // for no blobs, no EXIF and no SFR record, so it comes round far more often.
  void request(TolpPlatform* p, uint32_t frame, int8_t camId, GuardedBuffer& debug, GuardedBuffer& tuning,
               bool capture = true) {
    static const std::vector<int32_t> kCaptureStages = stagesOf(StageOp::request);
    static const std::vector<int32_t> kPreviewStages = {STAGE_REQUEST_META, STAGE_REQUEST_CAPTURE_META,
                                                        STAGE_REQUEST_SENSOR_RESULT};
    (capture ? captures : previews).fetch_add(1, std::memory_order_relaxed);
    IMetadata app = requestMetadata(frame);
    IMetadata hal;
    IMetadata::setEntry<int32_t>(&hal, kHalSensorId, camId < 0 ? 0 : camId);
    addLogRequest(app, hal);
    exifAPP1Info_s exif{};
    RequestParam r{};
    r.pExifInfo = &exif;
    r.pAppMeta = &app;
    r.pHalMeta = &hal;
    r.camId = camId;
    r.frameNo = frame;
    r.cameraId = camId < 0 ? 0 : camId;
    r.p3ADebugBuf = debug.data();
    r.pTuningBuf = tuning.data();
    r.vseInfo.streamSizes[1] = NSCam::MSize(1920, 1080);
    IMetadata::setEntry<int32_t>(&r.instantResult.metadata, kHalSensorId, 2);
    // Sensors' ready states, which every request thread records.
    setAll<int32_t>(r.instantResult.metadata, TAG_SENSOR_ACTIVE_RESULT, {0, 1, 5, static_cast<int32_t>(frame % 2)});
    for (int32_t stage : capture ? kCaptureStages : kPreviewStages) {
      r.stage = stage;
      host::callStage(*p, r);
      // Camera 0 may be the front multi-camera, whose own crops replace the
      // LOG ones at the same stage.
      if (stage != STAGE_REQUEST_CAPTURE_META || r.cameraId == 0) continue;
      const std::vector<float> crops = floatsOf(app, kCropRegions);
      if (!wholeLogCrops(crops)) fail();
      if (!crops.empty()) logCropped.fetch_add(1, std::memory_order_relaxed);
    }
    if (app.entryFor(TAG_PHYSICAL_MASTER_ID).count() != 0) foldDecisions.fetch_add(1, std::memory_order_relaxed);
    if (!capture) return;
    if (r.debugInfoSize != k3ADebugSize || r.tuningDataSize != kTuningSize) fail();
    if (!debug.guardsIntact() || !tuning.guardsIntact()) fail();
    if (p == plugin) {
      void* expected = nullptr;
      if (!sfrAddress.compare_exchange_strong(expected, r.pSFRData) && expected != r.pSFRData) fail();
    }
    if (r.pSFRData == nullptr) fail();
  }

  void requestThread(int8_t camId, bool capture) {
    GuardedBuffer debug(k3ADebugSize), tuning(kTuningSize);
    while (!stop.load(std::memory_order_relaxed))
      request(plugin, nextFrame.fetch_add(1), camId, debug, tuning, capture);
  }

  // One partial result of a frame from one camera (stage 9).
  void partial(uint32_t frame, int8_t camId, bool last) {
    IMetadata app = requestMetadata(frame);
    // The zoom ratios hold for a few frames, then change: results enter and
    // leave the zoom state and count zoom-done frames.
    const float zoom = 1.0f + static_cast<float>(frame / 4 % 3);
    IMetadata::setEntry<float>(&app, MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO, zoom);
    IMetadata::setEntry<float>(&app, TAG_ZSAT_ZOOM_RATIO, zoom);
    IMetadata::setEntry<int32_t>(&app, TAG_MTKSAT_ENABLE, static_cast<int32_t>(frame % 2));
    IMetadata hal;
    IMetadata::setEntry<int32_t>(&hal, kHalSensorId, camId < 0 ? 0 : camId);
    test::Partial p(frame, camId, &app, &hal, last, last);
    host::callStage(*plugin, p.param);
    partials.fetch_add(1, std::memory_order_relaxed);
    float angle = 0;
    if (camId < 0 && IMetadata::getEntry<float>(&app, TAG_HORIZONTAL_VIEW_ANGLE, angle))
      viewAngles.fetch_add(1, std::memory_order_relaxed);
  }

  // Partials of interleaved frames for the logical and a physical camera;
  // every tenth frame never gets its last parts. Returns the first frame it
  // did not play.
  uint32_t resultThread(uint32_t first, uint32_t step) {
    uint32_t frame = first;
    for (; !stop.load(std::memory_order_relaxed); frame += step) {
      const bool complete = frame % 10 != 0;
      for (int part = 0; part < 3; ++part)
        for (int8_t camId : {int8_t(-1), int8_t(2)}) partial(frame, camId, complete && part == 2 && camId == 2);
      cacheHalResult(frame);
    }
    return frame;
  }

  // Stage 12: every slot the plug-in hands back holds one whole result.
  void cacheHalResult(uint32_t frame) {
    IMetadata hal;
    for (uint32_t tag = 0; tag < 16; ++tag)
      IMetadata::setEntry<int32_t>(&hal, 0x7ffe0000 + tag, static_cast<int32_t>(tag));
    IMetadata::setEntry<int32_t>(&hal, kMarkA, static_cast<int32_t>(frame));
    IMetadata::setEntry<int32_t>(&hal, kMarkB, static_cast<int32_t>(frame));
    ResultParam r{};
    r.stage = STAGE_RESULT_HAL_META;
    r.appMetaInfo = &hal;
    r.halmetaIndex = 0xffffffffu;
    host::callStage(*plugin, r);
    if (r.halmetaIndex >= 16) return fail();
    if (!wholeHalResult(lib.getHalmeta(r.halmetaIndex))) fail();
    halResults.fetch_add(1, std::memory_order_relaxed);
  }

  // The host reads cached results on a thread of its own while the result
  // threads fill the ring; once every slot has been filled, each is whole.
  void cacheReaderThread() {
    for (uint32_t slot = 0; !stop.load(std::memory_order_relaxed); slot = (slot + 1) % 16) {
      if (halResults.load(std::memory_order_relaxed) < 16) {
        std::this_thread::yield();
        continue;
      }
      if (!wholeHalResult(lib.getHalmeta(slot))) fail();
      cacheReads.fetch_add(1, std::memory_order_relaxed);
      if (slot == 15) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static bool wholeHalResult(const IMetadata& cached) {
    int32_t a = -1, b = -2;
    return IMetadata::getEntry<int32_t>(&cached, kMarkA, a) && IMetadata::getEntry<int32_t>(&cached, kMarkB, b) &&
           a == b && cached.count() == 18;
  }

  void configThread() {
    for (uint32_t round = 0; !stop.load(std::memory_order_relaxed); ++round) {
      mcam::StreamConfiguration config;
      for (int32_t id = 0; id < 4; ++id) {
        mcam::Stream s;
        s.id = id;
        s.width = id == 0 ? 4000 : 1920;
        s.height = id == 0 ? 3000 : 1080;
        s.format = id == 3 ? 17 : 35;
        s.usecase = id == 3 ? 1 : 3;
        s.direction = id == 0 ? mcam::STREAM_INPUT : mcam::STREAM_OUTPUT;
        if (id == 1 || id == 2) s.physicalCameraId = id == 1 ? 0 : 5;
        config.streams.push_back(s);
      }
      IMetadata::setEntry<float>(&config.sessionParams, TAG_EIS_RATIO_H, round % 2 ? 0.8f : 0.9f);
      IMetadata::setEntry<float>(&config.sessionParams, TAG_EIS_RATIO_V, 0.9f);
      // A LOG session. Every fourth configuration has no warp ratio: it
      // empties a cache that requests have used.
      IMetadata::setEntry<int32_t>(&config.sessionParams, TAG_LOG_CUSTOM_FLAGS, 0x21);
      const float warp = kLogCrops[round % 2].warpRatio;
      if (round % 4 != 3) setAll<float>(config.sessionParams, TAG_WARP_RATIO, {warp, warp});
      IMetadata p1;
      IMetadata::setEntry<int32_t>(&p1, kFpsRange, 120);
      int32_t width = 8192, height = 6144;
      ConfigParam c{};
      c.logicalId = static_cast<uint8_t>(round % 2 ? 0 : 4);
      c.configPtr = &config;
      c.pLogStreamConfig = &config;
      c.fastAecCameraId = static_cast<int32_t>(round % 3);
      c.sensorWidth = 8192;
      c.sensorHeight = 6144;
      c.pP1Meta = &p1;
      c.pUserWidth = &width;
      c.pUserHeight = &height;
      for (int32_t stage : stagesOf(StageOp::config)) {
        c.stage = stage;
        host::callStage(*plugin, c);
      }
      configurations.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Stage 1 for more cameras (ids that nothing else uses) while the others
  // stream.
  void registrationThread() {
    constexpr uint64_t kSpares = 64;
    for (uint64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
      if (n < kSpares) spareStatics.push_back(staticMetadata(0));
      InitParam init{};
      init.logicalId = static_cast<uint8_t>(statics.size() + n % kSpares);
      init.stage = STAGE_INIT_STATIC_METADATA;
      init.pStaticMeta = &spareStatics[n % kSpares];
      host::callStage(*plugin, init);
      spareCameras.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void lifecycleThread() {
    while (!stop.load(std::memory_order_relaxed)) {
      OpenParam o{};
      o.stage = STAGE_OPEN;
      host::callStage(*plugin, o);
      FlushParam f{};
      f.stage = STAGE_FLUSH;
      host::callStage(*plugin, f);
      CloseParam c{};
      c.stage = STAGE_CLOSE;
      host::callStage(*plugin, c);
      lifecycles.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A second plug-in object created, used and destroyed while the first runs.
  void secondObjectThread() {
    GuardedBuffer debug(k3ADebugSize), tuning(kTuningSize);
    while (!stop.load(std::memory_order_relaxed)) {
      std::shared_ptr<TolpPlatform> other = lib.createIns ? lib.createIns() : nullptr;
      if (!other) return fail();
      initCameras(other.get());
      for (uint32_t i = 0; i < 4; ++i) request(other.get(), 1 + i, -1, debug, tuning);
      secondObjects.fetch_add(1, std::memory_order_relaxed);
    }
  }
};

// The number of frames the plug-in still tracks, from its result log line.
long trackedFrames(TolpPlatform* plugin, uint32_t frame) {
  hostplatform::setULogSettings({5, 0x101000, 1});
  hostplatform::setLogCapture(true);
  hostplatform::takeAndroidLogLines();
  IMetadata app, hal;
  test::Partial p(frame, -1, &app, &hal);
  host::callStage(*plugin, p.param);
  long count = -1;
  const std::string marker = "m_FrameStates ";
  for (const auto& line : hostplatform::takeAndroidLogLines()) {
    const size_t at = line.text.find(marker);
    if (at != std::string::npos) count = std::strtol(line.text.c_str() + at + marker.size(), nullptr, 10);
  }
  hostplatform::setLogCapture(false);
  return count;
}

TEST(SessionStress, EveryHostThreadAtOnce) {
  Library lib;
  ASSERT_TRUE(lib.handle) << dlerror();
  ASSERT_TRUE(lib.create && lib.destroy && lib.createIns && lib.getHalmeta);
  hostplatform::setAndroidLogOutput("none");
  hostplatform::setULogSettings({3, 0, 1});
  hostplatform::CameraDescription frontMulti = hostplatform::cameraDescription().cameras[4];
  frontMulti.id = 4;
  frontMulti.members = frontMulti.physicalIds = {0, 5};
  hostplatform::setCamera(frontMulti);

  TolpPlatform* plugin = lib.create();
  ASSERT_TRUE(plugin);
  {
    Session s(lib, plugin);
    s.initCameras(plugin);

    std::vector<std::thread> threads;
    for (int8_t camId : {int8_t(-1), int8_t(0), int8_t(2)})
      threads.emplace_back([&s, camId] { s.requestThread(camId, true); });
    for (int8_t camId : {int8_t(0), int8_t(2)}) threads.emplace_back([&s, camId] { s.requestThread(camId, false); });
    // Each result thread writes only its own slot; it is read after the join.
    std::vector<uint32_t> resultEnd(3, 0);
    for (uint32_t t = 0; t < 3; ++t)
      threads.emplace_back([&s, &resultEnd, t] { resultEnd[t] = s.resultThread(1 + t, 3); });
    threads.emplace_back([&s] { s.configThread(); });
    threads.emplace_back([&s] { s.lifecycleThread(); });
    threads.emplace_back([&s] { s.registrationThread(); });
    threads.emplace_back([&s] { s.cacheReaderThread(); });
    threads.emplace_back([&s] { s.secondObjectThread(); });

    std::this_thread::sleep_for(std::chrono::seconds(stressSeconds()));
    s.stop = true;
    for (auto& t : threads) t.join();

    using Count = std::pair<const std::atomic<uint64_t>*, const char*>;
    const Count counts[] = {{&s.captures, "captures"},
                            {&s.previews, "previews"},
                            {&s.partials, "partial results"},
                            {&s.configurations, "configurations"},
                            {&s.lifecycles, "open-flush-close"},
                            {&s.spareCameras, "cameras registered meanwhile"},
                            {&s.secondObjects, "second plug-ins"},
                            {&s.cacheReads, "cached results read meanwhile"},
                            {&s.logCropped, "LOG-cropped requests"},
                            {&s.foldDecisions, "fold decisions"},
                            {&s.viewAngles, "results with view angles"}};
    std::string line = "stress: " + std::to_string(stressSeconds()) + " s:";
    for (const auto& [count, what] : counts) line += " " + std::to_string(count->load()) + " " + what + ",";
    line.back() = '\n';
    std::fputs(line.c_str(), stdout);
    EXPECT_EQ(s.failures.load(), 0) << "an answer the host relies on was wrong";
    EXPECT_NE(s.sfrAddress.load(), nullptr);
    EXPECT_GT(s.logCropped.load(), 0u) << "no request got LOG crops: stage 6 and 11 never shared the cache";
    EXPECT_GT(s.viewAngles.load(), 0u) << "no logical result got view angles";
    EXPECT_GT(s.foldDecisions.load(), 0u) << "no request of the front multi-camera got a fold master";

    // While unfinished frames pile up, the plug-in keeps a bounded number.
    const long piled = trackedFrames(plugin, 0xfffffff0u);
    EXPECT_GE(piled, 1) << "the plug-in's frame log line was not seen";
    EXPECT_LE(piled, 65);

    // Once the never-completed frames (every tenth) get their last parts too,
    // nothing of the run is tracked any more: only the probe's own frame.
    const uint32_t end = *std::max_element(resultEnd.begin(), resultEnd.end());
    for (uint32_t frame = 10; frame < end; frame += 10) s.partial(frame, -1, true);
    s.partial(0xfffffff0u, -1, true);
    EXPECT_EQ(trackedFrames(plugin, 0xfffffff1u), 1) << "completed frames are still tracked";
  }
  lib.destroy(plugin);
  hostplatform::resetCameraDevices();
}

}  // namespace
