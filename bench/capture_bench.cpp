// SPDX-License-Identifier: Apache-2.0
// Capture stages as the host pays them (the plug-in loaded with dlopen,
// calls through the vtable, the sample device), each against the physical
// limit measured in the same run:
//   stage 14 against one memcpy of the 392448-byte blob ("x_memcpy",
//     target 1.3);
//   stage 16 against the stand-in's pack pass, the two metadata copies of
//     the pack record and a memcpy of the packed bytes ("x_reference",
//     target 1.2);
//   stage 16 with a 3 MiB tuning pack, the plug-in's part alone (the call
//     less the time inside the platform calls it makes: the pack utility,
//     the heap, the buffer lock), against one memcpy of 3 MiB ("x_memcpy",
//     target 2; "figure stage16_3MiB_vs_memcpy" for bench/figures.sh);
//   the AWB merge of stage 11 against one memcpy of the debug block
//     ("x_memcpy", target 3);
//   stage 10 and the LOG request crop of stage 11 against 2 us.
// Only the call is timed; the host's records are put back between calls.
// Counters: "met" is 1 when the target holds.
#include <benchmark/benchmark.h>
#include <hostplatform/EventBoard.h>
#include <hostplatform/ImageBuffers.h>
#include <hostplatform/PlatformCosts.h>
#include <mcam/IImageBufferHeap.h>
#include <pack/IPackUtil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchPlugin.h"
#include "TolpMeta.h"
#include "TolpPostProc.h"
#include "TolpTags.h"

namespace {

using NSCam::IMetadata;
using tolpbench::Clock;
using tolpbench::hostRecord;
using tolpbench::seconds;
using tolpbench::Session;
using tolpbench::timeCalls;

// Mean ns of `work` over n runs.
template <class Work>
double meanNs(int n, Work work) {
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) work();
  return seconds(t0, Clock::now()) * 1e9 / n;
}

void ratio(benchmark::State& state, const char* name, double ns, double referenceNs, double target) {
  state.counters["reference_ns"] = referenceNs;
  state.counters[name] = ns / referenceNs;
  state.counters["target"] = target;
  state.counters["met"] = ns <= target * referenceNs ? 1 : 0;
}

// Figures of the last run of each case, printed after the table.
std::map<std::string, double>& figures() {
  static std::map<std::string, double> f;
  return f;
}

void absolute(benchmark::State& state, double ns, double targetNs) {
  state.counters["target_ns"] = targetNs;
  state.counters["met"] = ns <= targetNs ? 1 : 0;
}

std::vector<uint8_t> patterned(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

// A full debug EXIF block: every variable block at its largest.
IMetadata debugExifRequest() {
  std::vector<uint8_t> e = patterned(196225 + 3 * (65404 + 3));
  size_t at = 196223;
  for (int i = 0; i < 3; ++i) {
    e[at] = 0x7C;  // 65404
    e[at + 1] = 0xFF;
    at += 2 + 65404 + 1;
  }
  IMetadata app = tolpbench::halMetadata(60);
  tolp::meta::setAll(&app, tolp::MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO, e);
  return app;
}

void BM_stage14_3a_debug_info(benchmark::State& state) {
  Session session;
  IMetadata app = debugExifRequest();
  std::vector<uint8_t> buffer(tolp::TolpPostProc::k3ADebugInfoSize), source = patterned(buffer.size());
  const double copyNs = meanNs(2000, [&] {
    std::memcpy(buffer.data(), source.data(), buffer.size());
    benchmark::ClobberMemory();
  });
  tolp::RequestParam p = hostRecord<tolp::RequestParam>(tolp::STAGE_REQUEST_3A_DEBUG_INFO);
  p.pAppMeta = &app;
  p.p3ADebugBuf = buffer.data();
  const double ns = timeCalls(
      state, [] {}, [&] { session.plugin().request(p); });
  ratio(state, "x_memcpy", ns, copyNs, 1.3);
}

void BM_stage16_tuning_data(benchmark::State& state) {
  Session session;
  IMetadata app = tolpbench::halMetadata(100), hal = tolpbench::halMetadata(300);
  constexpr size_t kPacked = 512 * 1024;
  hostplatform::setPackPattern(kPacked, 1);
  std::vector<uint8_t> buffer(tolp::TolpPostProc::kTuningDataSize);
  // The reference: the stand-in's own pack pass into a heap made once, the
  // two metadata copies of the pack record, and a memcpy of what it packed.
  const auto heap = mcam::IImageBufferHeapFactory::create(
      "bench", "UNKNOWN", mcam::IImageBufferAllocator::ImgParam(0x32315659, {3145728, 1}), false);
  const auto packer = getIPackUtilWrapper();
  const double referenceNs = meanNs(200, [&] {
    PackInputParam in;
    in.appMeta = app;
    in.halMeta = hal;
    in.tags = {0x00070006, 0x800B0006};
    int32_t total = 0;
    packer->pack(in, heap, &total);
    auto image = heap->createImageBuffer();
    image->lockBuf("bench", 0x60033);
    std::memcpy(buffer.data(), reinterpret_cast<const void*>(image->getBufVA(0)), static_cast<size_t>(total));
    image->unlockBuf("bench");
    benchmark::ClobberMemory();
  });
  // The same with a heap created per pass, as the stage must (the stand-in
  // leaves its 3 MiB uninitialised, as a device's allocator does).
  const double heapNs = meanNs(200, [&] {
    auto fresh = mcam::IImageBufferHeapFactory::create(
        "bench", "UNKNOWN", mcam::IImageBufferAllocator::ImgParam(0x32315659, {3145728, 1}), false);
    benchmark::DoNotOptimize(fresh.get());
  });
  tolp::RequestParam p = hostRecord<tolp::RequestParam>(tolp::STAGE_REQUEST_TUNING_DATA);
  p.pAppMeta = &app;
  p.pHalMeta = &hal;
  p.pTuningBuf = buffer.data();
  const double ns = timeCalls(
      state, [] {}, [&] { session.plugin().request(p); });
  ratio(state, "x_reference", ns, referenceNs, 1.2);
  state.counters["heap_ns"] = heapNs;
  state.counters["x_reference_with_heap"] = ns / (referenceNs + heapNs);
  hostplatform::resetPackUtil();
}

void BM_stage16_3MiB(benchmark::State& state) {
  Session session;
  IMetadata app = tolpbench::halMetadata(100), hal = tolpbench::halMetadata(300);
  hostplatform::setPackPattern(tolp::TolpPostProc::kTuningDataSize, 1);
  std::vector<uint8_t> buffer(tolp::TolpPostProc::kTuningDataSize), source = patterned(buffer.size());
  const double copyNs = meanNs(100, [&] {
    std::memcpy(buffer.data(), source.data(), buffer.size());
    benchmark::ClobberMemory();
  });
  tolp::RequestParam p = hostRecord<tolp::RequestParam>(tolp::STAGE_REQUEST_TUNING_DATA);
  p.pAppMeta = &app;
  p.pHalMeta = &hal;
  p.pTuningBuf = buffer.data();
  hostplatform::setPlatformCallTiming(true);
  const hostplatform::PlatformCosts start = hostplatform::platformCosts();
  const double ns = timeCalls(
      state, [] {}, [&] { session.plugin().request(p); });
  const hostplatform::PlatformCosts platform = hostplatform::platformCostsSince(start);
  hostplatform::setPlatformCallTiming(false);
  const double platformNs =
      state.iterations() ? static_cast<double>(platform.ns) / static_cast<double>(state.iterations()) : 0;
  ratio(state, "x_memcpy", ns - platformNs, copyNs, 2.0);
  state.counters["whole_x_memcpy"] = ns / copyNs;
  state.counters["platform_ns"] = platformNs;
  figures()["stage16_3MiB_vs_memcpy"] = (ns - platformNs) / copyNs;
  figures()["stage16_3MiB_whole_vs_memcpy"] = ns / copyNs;
  hostplatform::resetPackUtil();
}

void BM_stage11_awb_merge(benchmark::State& state) {
  tolp::TolpPostProc pp;
  constexpr size_t kBlock = 65536;
  IMetadata original = tolpbench::halMetadata(60);
  tolp::meta::set<int32_t>(&original, tolp::TAG_AWB_FEEDBACK_ENABLE, 1);
  tolp::meta::setAll(&original, tolp::ZELU_FEEDBACK_AWBDEBUGEXIF, patterned(kBlock - 1));
  IMetadata appResult;
  tolp::meta::setAll(&appResult, tolp::MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO, std::vector<uint8_t>(kBlock, 0));
  tolp::meta::set(&original, tolp::MTK_POSTPROC_APP_RESULT, appResult);
  std::vector<uint8_t> a = patterned(kBlock), b(kBlock);
  const double copyNs = meanNs(5000, [&] {
    std::memcpy(b.data(), a.data(), kBlock);
    benchmark::ClobberMemory();
  });
  IMetadata app, hal;
  const double ns = timeCalls(
      state,
      [&] {
        app = original;
        hal.clear();
      },
      [&] { pp.updateZeluAWBCapture(1, &app, &hal, 2); });
  ratio(state, "x_memcpy", ns, copyNs, 3.0);
}

void BM_stage10_std_exif(benchmark::State& state) {
  Session session;
  IMetadata master;
  tolp::meta::set<float>(&master, tolp::TAG_SENSOR_35MM_FOCAL_LENGTH, 24.0f);
  tolp::meta::set<uint8_t>(&master, tolp::ZELU_SENSOR_WORK_TYPE, 10);
  tolp::InitParam ip = hostRecord<tolp::InitParam>(tolp::STAGE_INIT_STATIC_METADATA);
  ip.logicalId = 2;
  ip.pStaticMeta = &master;
  session.plugin().init(ip);
  hostplatform::seedEvent("APP_TYPE", "zeluCamera");
  IMetadata app = tolpbench::halMetadata(60), hal = tolpbench::halMetadata(100);
  tolp::meta::set<int32_t>(&app, tolp::TAG_CURRENT_UI_MODE, 1);
  tolp::meta::set<int32_t>(&app, tolp::TAG_MULTI_CAM_TYPE, 2);
  tolp::meta::set<float>(&app, tolp::TAG_ZSAT_ZOOM_RATIO, 6.0f);
  tolp::meta::set<int32_t>(&app, tolp::TAG_BOKEH_DOF_LEVEL, 14);
  tolp::meta::set<int32_t>(&hal, tolp::TAG_HAL_MASTER_ID, 2);
  exifAPP1Info_s exif{};
  tolp::RequestParam p = hostRecord<tolp::RequestParam>(tolp::STAGE_REQUEST_STD_EXIF);
  p.pAppMeta = &app;
  p.pHalMeta = &hal;
  p.pExifInfo = &exif;
  const double ns = timeCalls(
      state, [&] { exif.u4ExposureTime = 33333333; }, [&] { session.plugin().request(p); });
  absolute(state, ns, 2000);
}

void BM_stage11_log_request_crop(benchmark::State& state) {
  tolp::TolpPostProc pp;
  mcam::StreamConfiguration config;
  for (int i = 0; i < 3; ++i) {
    mcam::Stream s;
    s.id = i;
    s.direction = i == 0 ? 1 : 0;
    s.width = i == 0 ? 4000 : 1920;
    s.height = i == 0 ? 3000 : 1080;
    s.usecase = i == 2 ? 3 : 1;
    config.streams.push_back(s);
  }
  tolp::meta::set<int32_t>(&config.sessionParams, tolp::TAG_LOG_CUSTOM_FLAGS, 0x20);
  tolp::meta::setAll<float>(&config.sessionParams, tolp::TAG_WARP_RATIO, {0.8f, 0.8f});
  pp.getWarpCropForLOG(&config);
  IMetadata original = tolpbench::halMetadata(60), hal = tolpbench::halMetadata(100);
  tolp::meta::set<int32_t>(&original, tolp::TAG_LOG_CUSTOM_FLAGS, 0x20);
  tolp::meta::setAll<int32_t>(&original, tolp::TAG_SENSOR_SCENARIO_PAIRS, {0, 23, 1, 5});
  tolp::meta::set<float>(&original, tolp::ANDROID_CONTROL_ZOOM_RATIO, 8.0f);
  tolp::meta::setAll<float>(&original, tolp::TAG_STREAM_CROP_REGIONS,
                            {1, 0, 0, 4000, 3000, 2, 0, 0, 4000, 3000, 7, 0, 0, 4000, 3000});
  tolp::meta::set<int32_t>(&hal, tolp::TAG_HAL_SENSOR_ID, 0);
  tolp::meta::set(&hal, tolp::TAG_HAL_SENSOR_SIZE, NSCam::MSize(4000, 3000));
  tolp::meta::setAll<int64_t>(&hal, tolp::TAG_P1_CROP, {1, 0, 0, 2000, 1500});
  IMetadata app;
  const double ns = timeCalls(
      state, [&] { app = original; }, [&] { pp.updateRequestCropForLOG(1, &app, &hal); });
  absolute(state, ns, 2000);
}

}  // namespace

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  benchmark::RegisterBenchmark("stage14_3a_debug_info", BM_stage14_3a_debug_info)->UseManualTime();
  benchmark::RegisterBenchmark("stage16_tuning_data", BM_stage16_tuning_data)->UseManualTime();
  benchmark::RegisterBenchmark("stage16_3MiB", BM_stage16_3MiB)->UseManualTime();
  benchmark::RegisterBenchmark("stage11_awb_merge", BM_stage11_awb_merge)->UseManualTime();
  benchmark::RegisterBenchmark("stage10_std_exif", BM_stage10_std_exif)->UseManualTime();
  benchmark::RegisterBenchmark("stage11_log_request_crop", BM_stage11_log_request_crop)->UseManualTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [name, value] : figures()) std::printf("figure %s %.4g\n", name.c_str(), value);
  benchmark::Shutdown();
  return 0;
}
