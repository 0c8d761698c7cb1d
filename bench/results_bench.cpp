// SPDX-License-Identifier: Apache-2.0
// Stage 9 (partial results) as the host pays it, through the exported
// factory and the vtable, against one copy of the partial's metadata
// measured in the same run.
//
// Each iteration hands the plug-in a fresh partial of 50 tags (the host's
// own copy, as it does for every partial), with both last flags set, so the
// frame is tracked and forgotten again. Constant target zoom ratio (no node
// I/O), remosaic mode 0, logging off. Target: stage 9 costs at most 4 copies.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "BenchPlugin.h"
#include "TolpTags.h"

namespace {

using NSCam::IMetadata;
using tolpbench::hostRecord;

constexpr size_t kPartialTags = 50;
constexpr double kTargetCopies = 4.0;

// A partial result's metadata of kPartialTags entries.
IMetadata partialMetadata() {
  IMetadata m = tolpbench::halMetadata(kPartialTags - 2);
  IMetadata::setEntry<NSCam::MFLOAT>(&m, tolp::MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO, 2.0f);
  IMetadata::setEntry<NSCam::MINT32>(&m, tolp::TAG_REMOSAIC_MODE, 0);
  return m;
}

// The session the partials belong to: the logical camera 3 and its physical
// camera 0 described at stage 1 and configured.
struct ResultSession {
  explicit ResultSession(int32_t pdBufferType) {
    IMetadata::setEntry<NSCam::MFLOAT>(&logicalStatic, tolp::ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS, 5.0f);
    IMetadata::IEntry size(tolp::ANDROID_SENSOR_INFO_PHYSICAL_SIZE);
    size.push_back(6.4f, NSCam::Type2Type<NSCam::MFLOAT>());
    size.push_back(4.8f, NSCam::Type2Type<NSCam::MFLOAT>());
    logicalStatic.update(size.tag(), size);
    IMetadata::setEntry<NSCam::MINT32>(&physicalStatic, tolp::COM_ZELU_PDBUFFERTYPE, pdBufferType);
    IMetadata::setEntry<NSCam::MINT32>(&physicalStatic, tolp::COM_ZELU_ISPDCOMPENSATION, 0);
    for (auto [id, meta] : {std::pair<uint8_t, IMetadata*>{3, &logicalStatic}, {0, &physicalStatic}}) {
      tolp::InitParam init = hostRecord<tolp::InitParam>(tolp::STAGE_INIT_STATIC_METADATA);
      init.logicalId = id;
      init.pStaticMeta = meta;
      session.plugin().init(init);
    }
    tolp::ConfigParam config = hostRecord<tolp::ConfigParam>(tolp::STAGE_CONFIG_SESSION_PARAMS);
    config.logicalId = 3;
    config.configPtr = &streams;
    session.plugin().config(config);
  }
  // The plug-in keeps the static metadata pointers: they outlive the session.
  IMetadata logicalStatic, physicalStatic;
  mcam::StreamConfiguration streams;
  tolpbench::Session session;
};

std::map<std::string, double>& nsPerCall() {
  static std::map<std::string, double> r;
  return r;
}

// The reference: the host's copy of the partial, made writable as the
// plug-in's first write makes it (copy on write).
void BM_copy_of_partial(benchmark::State& state) {
  const IMetadata tmpl = partialMetadata();
  for (auto _ : state) {
    IMetadata app = tmpl;
    IMetadata::setEntry<NSCam::MINT32>(&app, tolp::TAG_ZOOM_DONE, 0);
    benchmark::DoNotOptimize(app);
  }
}

void stage9(benchmark::State& state, int8_t camId, int32_t pdBufferType) {
  ResultSession s(pdBufferType);
  const IMetadata tmpl = partialMetadata();
  IMetadata halTmpl;
  IMetadata::setEntry<NSCam::MINT32>(&halTmpl, tolp::TAG_HAL_SENSOR_ID, camId < 0 ? 0 : camId);
  uint32_t frame = 0;
  for (auto _ : state) {
    IMetadata app = tmpl, hal = halTmpl;
    tolp::ResultMetaInfo appInfo{}, halInfo{};
    appInfo.pMetadata = &app;
    appInfo.isLast = 1;
    halInfo.pMetadata = &hal;
    halInfo.isLast = 1;
    tolp::ResultParam r = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_ZRC_OVERRIDE);
    r.appMetaInfo = &appInfo;
    r.halMetaInfo = &halInfo;
    r.camId = camId;
    r.frameNo = ++frame;
    s.session.plugin().result(r);
    benchmark::DoNotOptimize(app);
  }
}

void BM_stage09_logical(benchmark::State& state) { stage9(state, -1, 3); }
void BM_stage09_physical(benchmark::State& state) { stage9(state, 0, 3); }
void BM_stage09_physical_pd(benchmark::State& state) { stage9(state, 0, 2); }

BENCHMARK(BM_copy_of_partial);
BENCHMARK(BM_stage09_logical);
BENCHMARK(BM_stage09_physical);
BENCHMARK(BM_stage09_physical_pd);

// The console table, then each stage-9 case as copies of the partial (the
// stage's own cost: the host's copy in the loop is taken off).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration && r.iterations > 0)
        nsPerCall()[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double copy = nsPerCall()["BM_copy_of_partial"];
    std::printf("\n%-28s %12s %10s %8s %4s\n", "case", "ns/call", "copies", "target", "met");
    for (const auto& [name, ns] : nsPerCall()) {
      if (name == "BM_copy_of_partial" || copy <= 0) continue;
      const double copies = (ns - copy) / copy;
      std::printf("%-28s %12.1f %10.2f %8.1f %4s\n", name.c_str(), ns, copies, kTargetCopies,
                  name == "BM_stage09_physical_pd" ? "-"
                  : copies <= kTargetCopies        ? "yes"
                                                   : "NO");
    }
    std::printf(
        "(reference: one copy of a %zu-tag partial, %.1f ns; physical_pd adds two sensor driver commands "
        "and the 2080-byte PD layout, without a target)\n",
        kPartialTags, copy);
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  hostplatform::setULogSettings({0, 0, 0});  // logging off
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
