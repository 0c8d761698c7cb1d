// What one frame costs the host: the stages a frame of a camera session goes
// through (request 7, 10, 11 and 13, three partial results at stage 9, the
// HAL result at stage 12), called through the vtable of the dlopen'd plug-in
// on the sample device with logging off, on a frame with no zoom transition.
//
// Reported next to two references measured in the same run: the 120 fps
// frame budget (8.33 ms), and one real copy of the frame's request metadata
// (a copy that is then written, so its table is copied, as a plug-in copy
// would be).
#include <benchmark/benchmark.h>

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
// the host's own.
IMetadata requestMetadata() {
  IMetadata m = tolpbench::halMetadata(40);
  put<float>(m, tolp::ANDROID_CONTROL_ZOOM_RATIO, {2.0f});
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
  put<int32_t>(m, tolp::TAG_HAL_SENSOR_ID, {0});
  return m;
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

  Frame() {
    put<uint8_t>(staticMeta, tolp::ZELU_SENSOR_WORK_TYPE, {0});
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
    hal = tolpbench::halMetadata(30);
    for (int k = 0; k < 3; ++k) {
      results[k] = resultMetadata(50);
      resultHal[k] = tolpbench::halMetadata(20);
    }
    halResult = tolpbench::halMetadata(100);
    request.pExifInfo = &exif;
    request.pAppMeta = &app;
    request.pHalMeta = &hal;
    request.camId = 0;
    request.vseInfo.streamSizes[1] = NSCam::MSize(1920, 1080);
    IMetadata::setEntry<int32_t>(&request.instantResult.metadata, tolp::TAG_HAL_SENSOR_ID, 0);
  }

  void run() {
    ++frameNo;
    request.frameNo = frameNo;
    for (int32_t stage : {tolp::STAGE_REQUEST_META, tolp::STAGE_REQUEST_STD_EXIF, tolp::STAGE_REQUEST_CAPTURE_META,
                          tolp::STAGE_REQUEST_SENSOR_RESULT}) {
      request.stage = stage;
      session.plugin().request(request);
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
      session.plugin().result(result);
    }
    result = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_HAL_META);
    result.appMetaInfo = &halResult;
    session.plugin().result(result);
  }
};

void BM_frame(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) {
    frame.run();
    benchmark::ClobberMemory();
  }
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
    const double frame = mNs["frame"], copy = mNs["request_metadata_copy"];
    if (frame <= 0 || copy <= 0) return;
    std::printf(
        "\nper-frame cost %.0f ns: %.4f%% of a 120 fps frame (target <= 0.1%%), %.1f request-metadata copies "
        "(one copy %.0f ns; target <= 20)\n",
        frame, 100.0 * frame / kFrameNs120, frame / copy, copy);
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> mNs;
};

}  // namespace

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("frame", BM_frame);
  benchmark::RegisterBenchmark("request_metadata_copy", BM_request_metadata_copy);
  FrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
