// SPDX-License-Identifier: Apache-2.0
// Cost of each implemented stage as the host pays it: libtolp_platform.so
// loaded with dlopen, the object made by the exported factory, every call
// through the vtable, on the sample device. Also the plug-in's construction
// with all sample files, and a disabled debug line.
//
// After the usual table the program prints each case's time per call next
// to its target and as a share of a 30 fps and a 120 fps frame.
//
// Stages 7 and 11 are also given as a ratio to one copy of the same request
// metadata, measured in the same run (request_meta_copy), next to their
// target ratio; the region and crop arithmetic has its own cases.
//
// New stages: add a row to stageCases().
#include <benchmark/benchmark.h>

#include <hostplatform/EventBoard.h>
#include <mcam/StreamConfiguration.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPlugin.h"
#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpRequestRules.h"
#include "TolpTags.h"
#include "TolpUtils.h"

namespace {

using tolpbench::hostRecord;
using tolpbench::Session;

constexpr double kFrameNs30 = 1e9 / 30.0;
constexpr double kFrameNs120 = 1e9 / 120.0;

// What one case needs besides the plug-in: the host's records and metadata,
// kept alive across iterations as the host keeps its own.
struct Host {
  tolp::RequestParam request{};
  tolp::ResultParam result{};
  tolp::FlushParam flush{};
  NSCam::IMetadata halMeta;
  NSCam::IMetadata appMeta;
  NSCam::IMetadata staticMeta;
  mcam::StreamConfiguration streams;
};

struct StageCase {
  const char* name;
  double targetNs;  // 0: no target
  // Prepares the records once and returns the call that one iteration makes.
  std::function<std::function<void()>(Session&, Host&)> prepare;
  double targetCopies = 0;        // 0: no ratio to the request metadata copy
  bool withoutPolicyLib = false;  // the session is made on a device without the tuning-policy library
};

// A request's app metadata: 60 entries of the usual shapes plus what the
// request pass reads (frame-rate range, regions, EIS mode, IC ratio, SFR
// source, zoom).
NSCam::IMetadata requestMetadata() {
  using namespace tolp;
  NSCam::IMetadata m = tolpbench::halMetadata(60);
  meta::setAll<int32_t>(&m, MTK_CONTROL_AE_TARGET_FPS_RANGE, {15, 30});
  meta::setAll<int32_t>(&m, ANDROID_CONTROL_AF_REGIONS, {1001, 800, 2000, 1600, 1});
  meta::setAll<int32_t>(&m, ANDROID_CONTROL_AE_REGIONS, {1001, 800, 2000, 1600, 1});
  meta::set<int32_t>(&m, TAG_EIS_MODE, 1);
  meta::set<int32_t>(&m, TAG_IC_RATIO_INFO, 0x60);
  meta::set<int32_t>(&m, TAG_IC_RATIO_ENABLE, 1);
  meta::setAll<float>(&m, TAG_SFR_LEVEL_SOURCE, {0, 0, 0, 0.125f});
  meta::set<float>(&m, ANDROID_CONTROL_ZOOM_RATIO, 2.0f);
  return m;
}

// Stage 1 for one camera of the given work type (active array 4000 x 3000),
// then stage 3 configuring it with EIS margins (0.125, 0.25).
void configureCamera(Session& s, Host& h, uint8_t logicalId, uint8_t workType) {
  using namespace tolp;
  meta::set<uint8_t>(&h.staticMeta, ZELU_SENSOR_WORK_TYPE, workType);
  meta::set<NSCam::MRect>(&h.staticMeta, TAG_SENSOR_ACTIVE_ARRAY_REGION, NSCam::MRect(0, 0, 4000, 3000));
  InitParam init{};
  init.logicalId = logicalId;
  init.stage = STAGE_INIT_STATIC_METADATA;
  init.pStaticMeta = &h.staticMeta;
  s.plugin().init(init);
  meta::set<float>(&h.streams.sessionParams, TAG_EIS_RATIO_H, 0.875f);
  meta::set<float>(&h.streams.sessionParams, TAG_EIS_RATIO_V, 0.75f);
  ConfigParam config{};
  config.logicalId = logicalId;
  config.stage = STAGE_CONFIG_SESSION_PARAMS;
  config.configPtr = &h.streams;
  s.plugin().config(config);
}

// Stage 7 on the back camera, as a 3rd-party app's request.
std::function<void()> requestMetaCall(Session& s, Host& h) {
  configureCamera(s, h, 0, tolp::SENSOR_WORK_TYPE_MASTER);
  h.appMeta = requestMetadata();
  h.request = hostRecord<tolp::RequestParam>(tolp::STAGE_REQUEST_META);
  h.request.pAppMeta = &h.appMeta;
  return [&s, &h] { s.plugin().request(h.request); };
}

// Stage 11 of another app on the front multi-camera, zoom 2, two streams.
std::function<void()> captureMetaCall(Session& s, Host& h) {
  configureCamera(s, h, 1, tolp::SENSOR_WORK_TYPE_FRONTMULTICAMERA);
  hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
  h.appMeta = requestMetadata();
  tolp::meta::set<int32_t>(&h.halMeta, tolp::TAG_HAL_SENSOR_ID, 1);
  tolp::meta::setAll<int64_t>(&h.halMeta, tolp::TAG_P1_CROP, {0, 0, 0, 4000, 3000});
  h.request = hostRecord<tolp::RequestParam>(tolp::STAGE_REQUEST_CAPTURE_META);
  h.request.pAppMeta = &h.appMeta;
  h.request.pHalMeta = &h.halMeta;
  h.request.vseInfo.streamSizes = {{1, NSCam::MSize(1920, 1080)}, {2, NSCam::MSize(4000, 3000)}};
  return [&s, &h] { s.plugin().request(h.request); };
}

// A copy of the sample device without the tuning-policy library, made once.
const std::string& deviceWithoutPolicyLib() {
  static const std::string root = [] {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/tolp-bench-device-XXXXXX";
    if (!mkdtemp(tmpl)) std::exit(2);
    fs::copy(TOLP_SAMPLE_DEVICE, tmpl, fs::copy_options::recursive);
    fs::remove(fs::path(tmpl) / "vendor/lib64/libnqf_tuningselect.so");
    return std::string(tmpl);
  }();
  return root;
}

std::function<void()> requestCall(Session& s, Host& h, int32_t stage) {
  h.request = hostRecord<tolp::RequestParam>(stage);
  return [&s, &h] { s.plugin().request(h.request); };
}

std::vector<StageCase> stageCases() {
  return {
      {"stage08_request_sfr_data", 20,
       [](Session& s, Host& h) { return requestCall(s, h, tolp::STAGE_REQUEST_SFR_DATA); }},
      {"stage12_result_hal_meta_100", 2000,
       [](Session& s, Host& h) {
         h.halMeta = tolpbench::halMetadata(100);
         h.result = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_HAL_META);
         h.result.appMetaInfo = &h.halMeta;
         return std::function<void()>([&s, &h] { s.plugin().result(h.result); });
       }},
      // As the host runs it: each frame's HAL result is a new object, so the
      // time includes the host writing one entry into a table that the cache
      // still shares (a full copy) and the cache dropping its oldest slot.
      {"stage12_result_hal_meta_100_per_frame", 2000,
       [](Session& s, Host& h) {
         h.halMeta = tolpbench::halMetadata(100);
         h.result = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_HAL_META);
         h.result.appMetaInfo = &h.halMeta;
         return std::function<void()>([&s, &h, frame = 0]() mutable {
           NSCam::IMetadata::setEntry<NSCam::MINT32>(&h.halMeta, 0x80000000u, ++frame);
           s.plugin().result(h.result);
         });
       }},
      {"stage15_query_3a_debug_size", 20,
       [](Session& s, Host& h) { return requestCall(s, h, tolp::STAGE_QUERY_3A_DEBUG_SIZE); }},
      {"stage17_query_tuning_data_size", 20,
       [](Session& s, Host& h) { return requestCall(s, h, tolp::STAGE_QUERY_TUNING_DATA_SIZE); }},
      {"stage07_request_meta", 0, requestMetaCall, 3},
      {"stage07_request_meta_no_policy_lib", 0, requestMetaCall, 3, true},
      {"stage11_capture_meta_two_vse_streams", 0, captureMetaCall, 0},
      {"stage11_capture_meta_two_vse_streams_no_policy_lib", 0, captureMetaCall, 0, true},
      {"stage18_flush", 0,
       [](Session& s, Host& h) {
         h.flush = hostRecord<tolp::FlushParam>(tolp::STAGE_FLUSH);
         return std::function<void()>([&s, &h] { s.plugin().flush(h.flush); });
       }},
  };
}

std::map<std::string, double>& targets() {
  static std::map<std::string, double> t;
  return t;
}

// Cases reported as a ratio to request_meta_copy; value: the target ratio (0: none).
std::map<std::string, double>& copyRatioCases() {
  static std::map<std::string, double> t;
  return t;
}
constexpr const char* kCopyReference = "request_meta_copy";

void registerStage(const StageCase& c) {
  targets()[c.name] = c.targetNs;
  if (c.targetCopies > 0 || std::string(c.name).rfind("stage11", 0) == 0) copyRatioCases()[c.name] = c.targetCopies;
  benchmark::RegisterBenchmark(c.name, [c](benchmark::State& state) {
    if (c.withoutPolicyLib) hostplatform::setDeviceRoot(deviceWithoutPolicyLib());
    Session session;
    if (c.withoutPolicyLib) hostplatform::setDeviceRoot(TOLP_SAMPLE_DEVICE);
    Host host;
    const std::function<void()> call = c.prepare(session, host);
    for (auto _ : state) {
      call();
      benchmark::ClobberMemory();
    }
  });
}

// Construction only (destruction is not timed): TolpRtParams reads the JSON
// product files and loads the tuning-policy library every time; the XML
// files are read once per process, so the first construction happens before
// timing starts, as the host's process has long done it too.
void BM_construct_plugin(benchmark::State& state) {
  const tolpbench::Plugin& plugin = tolpbench::Plugin::get();
  plugin.destroy(plugin.create());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tolp::TolpPlatform* obj = plugin.create();
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(obj);
    plugin.destroy(obj);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

// The reference of the request stages: one copy of the request metadata
// that is then written (so the copy is a real one, not a shared table).
void BM_request_meta_copy(benchmark::State& state) {
  const NSCam::IMetadata request = requestMetadata();
  for (auto _ : state) {
    NSCam::IMetadata copy(request);
    tolp::meta::set<int32_t>(&copy, tolp::TAG_SFR_LEVEL, 0);
    benchmark::DoNotOptimize(copy);
  }
}

// The arithmetic of stage 7's regions and stage 11's crops, alone.
void BM_region_mapping(benchmark::State& state) {
  const std::vector<int32_t> region = {1001, 800, 2000, 1600, 1};
  for (auto _ : state) {
    auto mapped = tolp::mapRegions(region, 0.125f, 0.25f, NSCam::MSize(4000, 3000));
    benchmark::DoNotOptimize(mapped);
  }
}

void BM_front_zoom_crop(benchmark::State& state) {
  float ratio = 2.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ratio);
    auto crop = tolp::frontZoomCrop(0, 0, 4000, 3000, ratio, NSCam::MSize(1920, 1080));
    benchmark::DoNotOptimize(crop);
  }
}

// A debug line with debug logging off: the gate alone. The clobber makes
// the gate reread the settings every time, as it would between real work.
void BM_disabled_debug_log(benchmark::State& state) {
  int frame = 0;
  for (auto _ : state) {
    TOLP_LOGD("frame %d", frame);
    benchmark::ClobberMemory();
    ++frame;
  }
  benchmark::DoNotOptimize(frame);
}

// The console table, then one line per case: time per call, its target,
// and its share of a frame.
class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      mRows.push_back({r.benchmark_name(), r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations)});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %12s %10s %4s %16s %16s\n", "case", "ns/call", "target ns", "met", "of 30fps frame",
                "of 120fps frame");
    for (const Row& row : mRows) {
      const auto t = targets().find(baseName(row.name));
      const double target = t == targets().end() ? 0 : t->second;
      char targetText[32] = "-";
      if (target > 0) std::snprintf(targetText, sizeof targetText, "%.0f", target);
      std::printf("%-40s %12.1f %10s %4s %15.3g%% %15.3g%%\n", row.name.c_str(), row.ns, targetText,
                  target <= 0        ? "-"
                  : row.ns <= target ? "yes"
                                     : "NO",
                  100.0 * row.ns / kFrameNs30, 100.0 * row.ns / kFrameNs120);
    }
    double reference = 0;
    for (const Row& row : mRows)
      if (baseName(row.name) == kCopyReference) reference = row.ns;
    if (reference > 0) {
      std::printf("\n%-52s %14s %13s %4s\n", "case", "request copies", "target copies", "met");
      for (const Row& row : mRows) {
        const auto c = copyRatioCases().find(baseName(row.name));
        if (c == copyRatioCases().end()) continue;
        const double ratio = row.ns / reference;
        char targetText[32] = "-";
        if (c->second > 0) std::snprintf(targetText, sizeof targetText, "%.0f", c->second);
        std::printf("%-52s %14.2f %13s %4s\n", row.name.c_str(), ratio, targetText,
                    c->second <= 0       ? "-"
                    : ratio <= c->second ? "yes"
                                         : "NO");
      }
    }
    std::fflush(stdout);
  }

 private:
  struct Row {
    std::string name;
    double ns;
  };
  // "name/manual_time" and the like -> "name".
  static std::string baseName(const std::string& n) { return n.substr(0, n.find('/')); }
  std::vector<Row> mRows;
};

}  // namespace

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  for (const StageCase& c : stageCases()) registerStage(c);
  targets()["construct_plugin"] = 5e6;
  benchmark::RegisterBenchmark("construct_plugin", BM_construct_plugin)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kCopyReference, BM_request_meta_copy);
  targets()["region_mapping"] = 100;
  benchmark::RegisterBenchmark("region_mapping", BM_region_mapping);
  targets()["front_zoom_crop"] = 100;
  benchmark::RegisterBenchmark("front_zoom_crop", BM_front_zoom_crop);
  targets()["disabled_debug_log"] = 2;
  benchmark::RegisterBenchmark("disabled_debug_log", BM_disabled_debug_log);

  BudgetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(deviceWithoutPolicyLib(), ec);
  return 0;
}
