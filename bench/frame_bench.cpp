// SPDX-License-Identifier: Apache-2.0
// What one frame costs the host: the stages a frame of a camera session goes
// through (request 7, 10, 11 and 13, three partial results at stage 9, the
// HAL result at stage 12), called through the vtable of the dlopen'd plug-in
// on the sample device with logging off (only error lines pass the gate, and
// the frame carries every tag the stages read, so none is logged), on a frame
// with no zoom transition.
//
// Reported next to two references measured in the same run: the 120 fps
// frame budget (8.33 ms), and one real copy of the frame's request metadata
// (a copy that is then written, so its table is copied, as a plug-in copy
// would be). The same frame with 400-entry partial results (app and HAL)
// shows what the metadata's size costs: stage 9 per partial at 400 entries
// against 100 (target <= 1.5), and the 400-entry frame's share of a 120 fps
// frame (target <= 0.1 %). Lines "figure NAME VALUE" are for bench/figures.sh.
#include <benchmark/benchmark.h>
#include <hostplatform/MetadataCounters.h>
#include <hostplatform/PlatformCosts.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchPlugin.h"
#include "TolpTags.h"

namespace {

using NSCam::IMetadata;
using tolpbench::hostRecord;

constexpr double kFrameNs120 = 1e9 / 120.0;

template <class T>
void put(IMetadata& m, uint32_t tag, std::initializer_list<T> items) {
  IMetadata::IEntry e(tag);
  for (const T& v : items) e.push_back(v, NSCam::Type2Type<T>());
  m.update(tag, e);
}

// A request of a rear preview at zoom 2.0: the tags the stages read, among
// the host's own, all present (a missing one is logged, which a real
// session's frame does not pay).
IMetadata requestMetadata() {
  IMetadata m = tolpbench::halMetadata(40);
  put<float>(m, tolp::ANDROID_CONTROL_ZOOM_RATIO, {2.0f});
  put<int32_t>(m, tolp::TAG_CURRENT_UI_MODE, {0});
  put<int32_t>(m, tolp::TAG_MULTI_CAM_TYPE, {0});
  put<int32_t>(m, tolp::MTK_SENSOR_SENSITIVITY, {100});
  put<int32_t>(m, tolp::TAG_MTKSAT_ENABLE, {0});
  put<float>(m, tolp::TAG_ZSAT_ZOOM_RATIO, {2.0f});
  put<int32_t>(m, tolp::MTK_CONTROL_AE_TARGET_FPS_RANGE, {30, 30});
  put<int32_t>(m, tolp::ANDROID_CONTROL_AF_REGIONS, {1001, 800, 2000, 1600, 1});
  put<int32_t>(m, tolp::ANDROID_CONTROL_AE_REGIONS, {1001, 800, 2000, 1600, 1});
  put<int32_t>(m, tolp::TAG_EIS_MODE, {1});
  return m;
}

// A partial result of the logical camera with a steady zoom ratio.
IMetadata resultMetadata(size_t entries) {
  IMetadata m = tolpbench::halMetadata(entries);
  put<float>(m, tolp::ANDROID_CONTROL_ZOOM_RATIO, {2.0f});
  put<float>(m, tolp::TAG_ZSAT_ZOOM_RATIO, {2.0f});
  put<float>(m, tolp::MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO, {2.0f});
  put<int32_t>(m, tolp::TAG_HAL_SENSOR_ID, {0});
  put<int32_t>(m, tolp::TAG_CURRENT_UI_MODE, {0});
  put<int32_t>(m, tolp::TAG_MULTI_CAM_TYPE, {0});
  return m;
}

// HAL metadata of a request or a partial result, with the 3A EXIF record
// the EXIF steps read.
IMetadata halWithExif(size_t entries) {
  IMetadata m = tolpbench::halMetadata(entries);
  put<int32_t>(m, tolp::TAG_HAL_MASTER_ID, {0});
  IMetadata exif;
  put<int32_t>(exif, tolp::TAG_3A_EXIF_ISO, {100});
  put<IMetadata>(m, tolp::MTK_3A_EXIF_METADATA, {exif});
  return m;
}

// Per stage: time and container counts summed over the frames of the
// breakdown pass.
struct StageTotals {
  double ns = 0;
  double platformNs = 0;  // inside platform calls (the stand-ins time themselves in the breakdown)
  hostplatform::MetadataCounts meta{};
  size_t calls = 0;
};
using Breakdown = std::map<int32_t, StageTotals>;

// Runs call() and, with a breakdown, adds its time and counts to the stage's row.
template <class F>
void measured(Breakdown* b, int32_t stage, F&& call) {
  if (!b) {
    call();
    return;
  }
  const hostplatform::MetadataCounts start = hostplatform::metadataCounts();
  const hostplatform::PlatformCosts platformStart = hostplatform::platformCosts();
  const auto t0 = tolpbench::Clock::now();
  call();
  const auto t1 = tolpbench::Clock::now();
  const hostplatform::MetadataCounts d = hostplatform::metadataCountsSince(start);
  StageTotals& t = (*b)[stage];
  t.ns += tolpbench::seconds(t0, t1) * 1e9;
  t.platformNs += static_cast<double>(hostplatform::platformCostsSince(platformStart).ns);
  t.meta.entryCopiesOut += d.entryCopiesOut;
  t.meta.itemAllocs += d.itemAllocs;
  t.meta.tableCopies += d.tableCopies;
  t.meta.metadataCopies += d.metadataCopies;
  t.meta.entryStores += d.entryStores;
  ++t.calls;
}

struct Frame {
  tolpbench::Session session;
  IMetadata staticMeta, app, hal, results[3], resultHal[3], halResult;
  mcam::StreamConfiguration config;
  exifAPP1Info_s exif{};
  tolp::RequestParam request{};
  tolp::ResultMetaInfo appInfo[3]{}, halInfo[3]{};
  tolp::ResultParam result{};
  uint32_t frameNo = 1000;

  explicit Frame(size_t resultEntries = 50, size_t resultHalEntries = 20) {
    put<uint8_t>(staticMeta, tolp::ZELU_SENSOR_WORK_TYPE, {0});
    put<float>(staticMeta, tolp::TAG_SENSOR_35MM_FOCAL_LENGTH, {26.0f});
    IMetadata::setEntry<NSCam::MRect>(&staticMeta, tolp::TAG_SENSOR_ACTIVE_ARRAY_REGION,
                                      NSCam::MRect(0, 0, 4000, 3000));
    tolp::InitParam init = hostRecord<tolp::InitParam>(tolp::STAGE_INIT_STATIC_METADATA);
    init.pStaticMeta = &staticMeta;
    session.plugin().init(init);

    for (int32_t id = 0; id < 3; ++id) {
      mcam::Stream s;
      s.id = id;
      s.width = id ? 1920 : 4000;
      s.height = id ? 1080 : 3000;
      s.format = 35;
      s.usecase = id ? 1 : 0;
      config.streams.push_back(s);
    }
    put<float>(config.sessionParams, tolp::TAG_EIS_RATIO_H, {0.8f});
    put<float>(config.sessionParams, tolp::TAG_EIS_RATIO_V, {0.8f});
    tolp::ConfigParam c = hostRecord<tolp::ConfigParam>(tolp::STAGE_CONFIG_SESSION_PARAMS);
    c.configPtr = &config;
    session.plugin().config(c);

    app = requestMetadata();
    hal = halWithExif(30);
    for (int k = 0; k < 3; ++k) {
      results[k] = resultMetadata(resultEntries);
      resultHal[k] = halWithExif(resultHalEntries);
    }
    halResult = tolpbench::halMetadata(100);
    request.pExifInfo = &exif;
    request.pAppMeta = &app;
    request.pHalMeta = &hal;
    request.camId = 0;
    request.vseInfo.streamSizes[1] = NSCam::MSize(1920, 1080);
    IMetadata::setEntry<int32_t>(&request.instantResult.metadata, tolp::TAG_HAL_SENSOR_ID, 0);
  }

  void run(Breakdown* b = nullptr) {
    ++frameNo;
    request.frameNo = frameNo;
    for (int32_t stage : {tolp::STAGE_REQUEST_META, tolp::STAGE_REQUEST_STD_EXIF, tolp::STAGE_REQUEST_CAPTURE_META,
                          tolp::STAGE_REQUEST_SENSOR_RESULT}) {
      request.stage = stage;
      measured(b, stage, [&] { session.plugin().request(request); });
    }
    for (int k = 0; k < 3; ++k) {
      appInfo[k].pMetadata = &results[k];
      appInfo[k].isLast = k == 2;
      halInfo[k].pMetadata = &resultHal[k];
      halInfo[k].isLast = k == 2;
      result = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_ZRC_OVERRIDE);
      result.appMetaInfo = &appInfo[k];
      result.halMetaInfo = &halInfo[k];
      result.camId = -1;
      result.frameNo = frameNo;
      measured(b, tolp::STAGE_RESULT_ZRC_OVERRIDE, [&] { session.plugin().result(result); });
    }
    result = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_HAL_META);
    result.appMetaInfo = &halResult;
    measured(b, tolp::STAGE_RESULT_HAL_META, [&] { session.plugin().result(result); });
  }
};

void BM_frame(benchmark::State& state) {
  Frame frame(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    frame.run();
    benchmark::ClobberMemory();
  }
}

// The frame once more, stage by stage, timed and counted per call. The
// clock reads around each call add a little to each row.
Breakdown breakdown(size_t resultEntries = 50, size_t resultHalEntries = 20) {
  Frame frame(resultEntries, resultHalEntries);
  for (int i = 0; i < 200; ++i) frame.run();
  Breakdown b;
  hostplatform::setPlatformCallTiming(true);
  for (int i = 0; i < 5000; ++i) frame.run(&b);
  hostplatform::setPlatformCallTiming(false);
  return b;
}

double perCall(const Breakdown& b, int32_t stage) {
  auto it = b.find(stage);
  return it == b.end() || it->second.calls == 0 ? 0 : it->second.ns / static_cast<double>(it->second.calls);
}

void printBreakdown(const Breakdown& b, double copyNs) {
  std::printf("\n%-5s %10s %10s %10s | per call: %8s %9s %8s %8s %8s\n", "stage", "ns/call", "platform", "copies",
              "copyout", "itemalloc", "tablecp", "metacp", "stores");
  for (const auto& [stage, t] : b) {
    const double n = static_cast<double>(t.calls);
    std::printf("%-5d %10.0f %10.0f %10.2f | per call: %8.2f %9.2f %8.2f %8.2f %8.2f\n", stage, t.ns / n,
                t.platformNs / n, t.ns / n / copyNs, t.meta.entryCopiesOut / n, t.meta.itemAllocs / n,
                t.meta.tableCopies / n, t.meta.metadataCopies / n, t.meta.entryStores / n);
  }
  std::fflush(stdout);
}

void BM_request_metadata_copy(benchmark::State& state) {
  const IMetadata app = requestMetadata();
  int32_t i = 0;
  for (auto _ : state) {
    IMetadata copy(app);
    IMetadata::setEntry<int32_t>(&copy, tolp::TAG_EIS_MODE, ++i);
    benchmark::DoNotOptimize(copy);
  }
}

class FrameReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration && r.iterations)
        mNs[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double frame = mNs["frame/50/20"], frame400 = mNs["frame/400/400"], copy = mNs["request_metadata_copy"];
    if (frame <= 0 || copy <= 0 || frame400 <= 0) return;
    std::printf(
        "\nper-frame cost %.0f ns: %.4f%% of a 120 fps frame (target <= 0.1%%), %.1f request-metadata copies "
        "(one copy %.0f ns; target <= 20)\n",
        frame, 100.0 * frame / kFrameNs120, frame / copy, copy);
    std::printf("frame with 400-entry partials %.0f ns: %.4f%% of a 120 fps frame (target <= 0.1%%)\n", frame400,
                100.0 * frame400 / kFrameNs120);
    printBreakdown(breakdown(), copy);
    // Stage 9 per partial with 100 and 400 entries in each part, each timed on
    // its own in the same run.
    const double at100 = perCall(breakdown(100, 100), tolp::STAGE_RESULT_ZRC_OVERRIDE);
    const double at400 = perCall(breakdown(400, 400), tolp::STAGE_RESULT_ZRC_OVERRIDE);
    std::printf("stage 9 per partial: %.0f ns at 100 entries, %.0f ns at 400: %.2f x (target <= 1.5)\n", at100, at400,
                at100 > 0 ? at400 / at100 : 0);
    std::printf("figure frame400_fraction_120fps %.6g\n", frame400 / kFrameNs120);
    if (at100 > 0) std::printf("figure stage9_400_vs_100 %.4g\n", at400 / at100);
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> mNs;
};

}  // namespace

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  // Logging off: only error lines pass the gate (and this frame logs none).
  hostplatform::ULogSettings quiet = hostplatform::ulogSettings();
  quiet.detailsLevel = 1;
  hostplatform::setULogSettings(quiet);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("frame", BM_frame)->Args({50, 20})->Args({400, 400});
  benchmark::RegisterBenchmark("request_metadata_copy", BM_request_metadata_copy);
  FrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
